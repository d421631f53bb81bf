#pragma once

#include "platform/ui/ModalPresentationStyle.h"

#include <string>
#include <vector>

namespace zorvane {

// Every presentation and dismissal asked for, in order, accepted or refused: what a person would have seen
// slide in and out, read back by tests.
class PresentationLog {
  public:
    enum class Kind { present, dismiss, refused };

    struct Entry {
        Kind kind = Kind::present;
        std::string presenter; // class names
        std::string presented;
        ModalPresentationStyle style = ModalPresentationStyle::fullScreen;
        bool animated = false;
        double uptime = 0; // the clock when it was asked for
        friend bool operator==(const Entry&, const Entry&) = default;
    };

    static PresentationLog& shared();

    void record(Entry entry) { entries_.push_back(std::move(entry)); }
    const std::vector<Entry>& entries() const { return entries_; }
    void clear() { entries_.clear(); }

  private:
    std::vector<Entry> entries_;
};

} // namespace zorvane
