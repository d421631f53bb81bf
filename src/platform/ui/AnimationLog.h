#pragma once

#include "platform/ui/AnimationOptions.h"

#include <string>
#include <vector>

namespace zorvane {

// Every animation started, in order, for tests: what the screen asked for, read back without a display.
class AnimationLog {
  public:
    enum class Kind { animate, spring, transition, layer };

    struct Entry {
        Kind kind = Kind::animate;
        double duration = 0;
        double delay = 0;
        AnimationOptions options = 0;
        double damping = 0;  // spring only
        double velocity = 0; // spring only
        // The clock's uptime when the animation was asked for.
        double startUptime = 0;
        // The layer animation's key path, or the class name of a transition's view.
        std::string detail;
    };

    static AnimationLog& shared();

    void record(Entry entry) { entries_.push_back(std::move(entry)); }
    const std::vector<Entry>& entries() const { return entries_; }
    void clear() { entries_.clear(); }

  private:
    std::vector<Entry> entries_;
};

} // namespace zorvane
