#pragma once

#include "platform/ui/Color.h"
#include "platform/ui/Font.h"

#include <optional>
#include <string>

namespace zorvane {

// The styling of a run of attributed text; unset members take the view's own values.
struct TextAttributes {
    std::optional<Font> font;
    std::optional<Color> foregroundColor;
    std::optional<Color> backgroundColor;
    std::optional<double> kern;
    std::optional<std::string> link;
    bool underline = false;
    bool strikethrough = false;

    // `other`'s set members over ours.
    TextAttributes merged(const TextAttributes& other) const {
        TextAttributes r = *this;
        if (other.font) r.font = other.font;
        if (other.foregroundColor) r.foregroundColor = other.foregroundColor;
        if (other.backgroundColor) r.backgroundColor = other.backgroundColor;
        if (other.kern) r.kern = other.kern;
        if (other.link) r.link = other.link;
        r.underline = r.underline || other.underline;
        r.strikethrough = r.strikethrough || other.strikethrough;
        return r;
    }

    friend bool operator==(const TextAttributes&, const TextAttributes&) = default;
};

} // namespace zorvane
