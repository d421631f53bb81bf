#pragma once

#include "platform/foundation/Bytes.h"

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace zorvane {

// Base64 with the RFC 4648 alphabet ("A–Z a–z 0–9 + /") and "=" padding.
class Base64 {
  public:
    // Always padded, never broken into lines.
    static std::string encode(std::span<const std::uint8_t> bytes);
    static std::string encode(std::string_view bytes);

    // Strict: the length is a multiple of four, "=" appears only as the final one or two characters, and
    // nothing outside the alphabet (blanks and line breaks included) is accepted.
    static std::optional<Bytes> decode(std::string_view text);

    // Lenient: characters outside the alphabet are skipped; "=" closes the current group, so missing or
    // extra padding is tolerated and concatenated encodings decode as one. A group left with a single
    // character cannot form a byte and fails.
    static std::optional<Bytes> decodeLenient(std::string_view text);
};

} // namespace zorvane
