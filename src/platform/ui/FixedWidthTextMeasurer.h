#pragma once

#include "platform/ui/TextMeasurer.h"

namespace zorvane {

// Every character (code point) is `advance` em wide and a line is `Font::lineHeight()` high, so tests can
// predict every size. Text wraps at spaces, or inside a word longer than the line; "\n" breaks a line.
class FixedWidthTextMeasurer final : public TextMeasurer {
  public:
    explicit FixedWidthTextMeasurer(double advance = 0.5) : advance_(advance) {}

    Size size(std::string_view text, const Font& font, Size maxSize, int lines) const override;

    double advance() const { return advance_; }

  private:
    double advance_;
};

} // namespace zorvane
