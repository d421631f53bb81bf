#pragma once

#include "host_constants/NamedText.h"

#include <array>
#include <string_view>

// The members of BUSINESSINCORPORATION, in declaration order.
#define ZORVANE_BUSINESSINCORPORATION_TEXTS(text) \
    text(AopPartnership, "AOP/Partnership NTN") \
    text(SoleProprietorNTN, "Sole Proprietor NTN") \
    text(AddBusinesstoNTN, "Add Business to NTN") \
    text(RemoveBusinessFrom, "Remove Business From NTN")

namespace zorvane {

// The host application's business-registration services.
struct BUSINESSINCORPORATION {
    ZORVANE_BUSINESSINCORPORATION_TEXTS(ZORVANE_TEXT_CONSTANT)

    static constexpr auto members = std::to_array<NamedText>({ZORVANE_BUSINESSINCORPORATION_TEXTS(ZORVANE_TEXT_ROW)});
};

} // namespace zorvane
