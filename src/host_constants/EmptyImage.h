#pragma once

#include "host_constants/RawValues.h"

#include <array>
#include <string_view>

namespace zorvane {

// Names of empty-state and placeholder images; none of them is among the library's own images.
enum class EmptyImage { promoCodeEmpty, favEmpty, cartEmpty, orderEmpty, restaurantEmpty };

template <> struct RawValues<EmptyImage> : RawValueDefaults {
    using Raw = std::string_view;
    static constexpr std::string_view typeName = "EmptyImage";
    static constexpr bool jsonCoded = true;
    static constexpr std::array<RawCase<EmptyImage, Raw>, 5> cases{{
        {EmptyImage::promoCodeEmpty, "ic_promo_empty"},
        {EmptyImage::favEmpty, "ic_empty_fav"},
        {EmptyImage::cartEmpty, "ic_cart_empty"},
        {EmptyImage::orderEmpty, "ic_order_empty"},
        {EmptyImage::restaurantEmpty, "restaurant_placeholder"},
    }};
};

} // namespace zorvane
