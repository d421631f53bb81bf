#pragma once

#include "host_constants/NamedText.h"

#include <array>
#include <string_view>

// The members of BusinessTaxUploadBean, in declaration order.
#define ZORVANE_BUSINESS_TAX_UPLOAD_BEAN_TEXTS(text) \
    text(businessId, "2") \
    text(businessName, "Upload")

namespace zorvane {

// An identifier-and-name pair of the host application; the identifier is a text.
struct BusinessTaxUploadBean {
    ZORVANE_BUSINESS_TAX_UPLOAD_BEAN_TEXTS(ZORVANE_TEXT_CONSTANT)

    static constexpr auto members = std::to_array<NamedText>({ZORVANE_BUSINESS_TAX_UPLOAD_BEAN_TEXTS(ZORVANE_TEXT_ROW)});
};

} // namespace zorvane
