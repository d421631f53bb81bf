#pragma once

#include <string>
#include <string_view>

namespace zorvane {

// The SHA-256 digest of `text` as 64 lowercase hexadecimal digits: a file name that stands for a text (an
// address, which may hold a token) without carrying it.
std::string sha256Hex(std::string_view text);

} // namespace zorvane
