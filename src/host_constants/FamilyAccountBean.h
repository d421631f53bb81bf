#pragma once

#include "host_constants/NamedText.h"

#include <array>
#include <string_view>

// The members of FamilyAccountBean, in declaration order.
#define ZORVANE_FAMILY_ACCOUNT_BEAN_TEXTS(text) \
    text(familyId, "2") \
    text(familyName, "Family account")

namespace zorvane {

// An identifier-and-name pair of the host application; the identifier is a text.
struct FamilyAccountBean {
    ZORVANE_FAMILY_ACCOUNT_BEAN_TEXTS(ZORVANE_TEXT_CONSTANT)

    static constexpr auto members = std::to_array<NamedText>({ZORVANE_FAMILY_ACCOUNT_BEAN_TEXTS(ZORVANE_TEXT_ROW)});
};

} // namespace zorvane
