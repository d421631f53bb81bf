#pragma once

#include <cstddef>

namespace zorvane {

// A range of text in UTF-8 bytes.
struct TextRange {
    std::size_t location = 0;
    std::size_t length = 0;

    constexpr std::size_t end() const { return location + length; }
    friend constexpr bool operator==(const TextRange&, const TextRange&) = default;
};

} // namespace zorvane
