/*
 * Measures text for a fixed-advance font. It splits the text on newlines, wraps each paragraph
 * greedily by character count, and caps the line count by lines and by the height of maxSize. The
 * size comes from the widest kept line and the line count, both rounded up.
 */
#include "platform/ui/FixedWidthTextMeasurer.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace zorvane {
namespace {

// Code points of UTF-8 text: continuation bytes do not start a character.
std::size_t characterCount(std::string_view text) {
    return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
}

} // namespace

Size FixedWidthTextMeasurer::size(std::string_view text, const Font& font, Size maxSize, int lines) const {
    const double charWidth = font.pointSize() * advance_;
    const double lineHeight = font.lineHeight();
    if (text.empty() || charWidth <= 0) return {0, 0};
    // A width that is zero, negative or infinite means no wrapping. Otherwise at least one
    // character fits; for example, width 55 at 12 pt with advance 0.5 gives a char width of 6 and
    // 9 characters per line.
    const std::size_t perLine = maxSize.width > 0 && std::isfinite(maxSize.width)
                                    ? std::max<std::size_t>(1, static_cast<std::size_t>(maxSize.width / charWidth))
                                    : static_cast<std::size_t>(-1);

    // Greedy wrapping of each paragraph; widths are counted in characters.
    std::vector<std::size_t> widths;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view paragraph = text.substr(start, end - start);
        std::size_t line = 0;
        bool any = false;
        std::size_t pos = 0;
        while (pos <= paragraph.size()) {
            std::size_t space = paragraph.find(' ', pos);
            if (space == std::string_view::npos) space = paragraph.size();
            std::size_t word = characterCount(paragraph.substr(pos, space - pos));
            // A word after another word on the line needs one more character for the space; for
            // example, a line of 4 plus a word of 3 needs 8.
            std::size_t needed = (line > 0 ? line + 1 : 0) + word;
            if (needed <= perLine) {
                line = needed;
            } else {
                // The line is flushed unless the word is the paragraph's first, so a first
                // overlong word pushes no empty line.
                if (line > 0 || any) widths.push_back(line);
                while (word > perLine) { // a word longer than a line breaks inside
                    widths.push_back(perLine);
                    word -= perLine;
                }
                line = word;
            }
            any = true;
            if (space == paragraph.size()) break;
            pos = space + 1;
        }
        widths.push_back(line);
        if (end == text.size()) break;
        start = end + 1;
    }

    std::size_t count = widths.size();
    if (lines > 0) count = std::min<std::size_t>(count, static_cast<std::size_t>(lines));
    if (maxSize.height > 0 && std::isfinite(maxSize.height))
        count = std::min(count, std::max<std::size_t>(1, static_cast<std::size_t>(maxSize.height / lineHeight)));
    // widths always holds at least one entry and count stays at least 1, so this range is never
    // empty.
    std::size_t widest = *std::max_element(widths.begin(), widths.begin() + static_cast<long>(count));
    return {std::ceil(static_cast<double>(widest) * charWidth), std::ceil(static_cast<double>(count) * lineHeight)};
}

} // namespace zorvane
