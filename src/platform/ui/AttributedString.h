#pragma once

#include "platform/ui/TextAttributes.h"
#include "platform/ui/TextRange.h"

#include <string>
#include <vector>

namespace zorvane {

// Text with styled runs. Runs cover the text without gaps; ranges are UTF-8 bytes.
class AttributedString {
  public:
    struct Run {
        TextRange range;
        TextAttributes attributes;
        friend bool operator==(const Run&, const Run&) = default;
    };

    AttributedString() = default;
    explicit AttributedString(std::string text, TextAttributes attributes = {});

    const std::string& string() const { return text_; }
    std::size_t length() const { return text_.size(); }
    const std::vector<Run>& runs() const { return runs_; }
    TextAttributes attributesAt(std::size_t index) const;

    void append(const AttributedString& other);
    // Merges `attributes` over the range, splitting runs at its ends.
    void addAttributes(const TextAttributes& attributes, TextRange range);

    friend bool operator==(const AttributedString&, const AttributedString&) = default;

  private:
    void splitAt(std::size_t index);

    std::string text_;
    std::vector<Run> runs_;
};

} // namespace zorvane
