#pragma once

#include <string_view>

namespace zorvane {

// The host product's contact e-mail address (a reserved placeholder domain: the real address is the host's).
struct EmailTo {
    static constexpr std::string_view Email = "support@example.invalid";
};

} // namespace zorvane
