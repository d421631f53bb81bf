/*
 * Defines Constants' constructor, which moves its argument into countryCode, and string(), which
 * returns one function-local static built by default.
 */
#include "host_constants/Constants.h"

#include <utility>

namespace zorvane {

Constants::Constants(std::string countryCode) : countryCode(std::move(countryCode)) {}

const Constants& Constants::string() {
    static const Constants shared;
    return shared;
}

} // namespace zorvane
