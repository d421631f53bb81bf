#pragma once

#include "platform/ui/Font.h"
#include "platform/ui/Size.h"

#include <memory>
#include <string_view>

namespace zorvane {

// Measures laid-out text. Injected, because nothing here rasterises glyphs: tests and the headless build
// use a fixed-width measurer, a host may install one backed by real fonts.
class TextMeasurer {
  public:
    virtual ~TextMeasurer() = default;

    // The size `text` needs in `font`, wrapped to `maxSize.width` and cut to `lines` lines (0 = no limit)
    // and to as many lines as fit in `maxSize.height`.
    virtual Size size(std::string_view text, const Font& font, Size maxSize, int lines) const = 0;

    // The measurer labels and text views use; a fixed-width one until another is installed.
    static const TextMeasurer& shared();
    // Installs `measurer` and returns the previous one; null restores the fixed-width default.
    static std::shared_ptr<const TextMeasurer> install(std::shared_ptr<const TextMeasurer> measurer);
};

} // namespace zorvane
