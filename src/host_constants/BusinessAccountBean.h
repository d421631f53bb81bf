#pragma once

#include "host_constants/NamedText.h"

#include <array>
#include <string_view>

// The members of BusinessAccountBean, in declaration order.
#define ZORVANE_BUSINESS_ACCOUNT_BEAN_TEXTS(text) \
    text(businessId, "3") \
    text(businessName, "Business account")

namespace zorvane {

// An identifier-and-name pair of the host application; the identifier is a text.
struct BusinessAccountBean {
    ZORVANE_BUSINESS_ACCOUNT_BEAN_TEXTS(ZORVANE_TEXT_CONSTANT)

    static constexpr auto members = std::to_array<NamedText>({ZORVANE_BUSINESS_ACCOUNT_BEAN_TEXTS(ZORVANE_TEXT_ROW)});
};

} // namespace zorvane
