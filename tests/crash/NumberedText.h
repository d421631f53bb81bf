#pragma once
// The crash hosts write numbered texts ("Message 17", "Rating 3") and read the number back from what the
// screen, the store and the server hold afterwards.

#include <charconv>
#include <optional>
#include <string_view>
#include <system_error>

namespace zorvane::testing {

// The number after `prefix` when `text` is exactly the prefix and a number; none for any other text.
inline std::optional<int> numberAfter(std::string_view prefix, std::string_view text) {
    if (!text.starts_with(prefix)) return std::nullopt;
    int n = 0;
    const auto* end = text.data() + text.size();
    const auto [next, error] = std::from_chars(text.data() + prefix.size(), end, n);
    if (error != std::errc() || next != end || next == text.data() + prefix.size()) return std::nullopt;
    return n;
}

} // namespace zorvane::testing
