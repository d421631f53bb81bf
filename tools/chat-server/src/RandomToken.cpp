/*
 * Turns OpenSSL random bytes into two lower-case hex digits per byte; a zero count or a generator
 * failure gives no value.
 */
#include "RandomToken.h"

#include <openssl/rand.h>

#include <vector>

namespace zorvane::chatserver {

std::optional<std::string> RandomToken::hex(std::size_t byteCount) {
    std::vector<unsigned char> bytes(byteCount);
    if (byteCount == 0 || RAND_bytes(bytes.data(), static_cast<int>(byteCount)) != 1) return std::nullopt;
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(byteCount * 2);
    for (unsigned char b : bytes) {
        // High nibble first: byte 0xa7 gives "a7".
        text.push_back(digits[b >> 4]);
        text.push_back(digits[b & 0x0f]);
    }
    return text;
}

} // namespace zorvane::chatserver
