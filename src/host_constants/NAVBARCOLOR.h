#pragma once

#include "host_constants/NamedText.h"

#include <array>
#include <string_view>

// The members of NAVBARCOLOR, in declaration order.
#define ZORVANE_NAVBARCOLOR_TEXTS(text) \
    text(RedNav, "Red") \
    text(Default, "Default")

namespace zorvane {

// Names of the host application's navigation-bar colour schemes.
struct NAVBARCOLOR {
    ZORVANE_NAVBARCOLOR_TEXTS(ZORVANE_TEXT_CONSTANT)

    static constexpr auto members = std::to_array<NamedText>({ZORVANE_NAVBARCOLOR_TEXTS(ZORVANE_TEXT_ROW)});
};

} // namespace zorvane
