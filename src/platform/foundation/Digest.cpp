/*
 * Hashes the text with OpenSSL's one-shot EVP_Digest using SHA-256, then writes each digest byte
 * as two lowercase hex digits, high nibble first.
 */
#include "platform/foundation/Digest.h"

#include <openssl/evp.h>

namespace zorvane {

std::string sha256Hex(std::string_view text) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(text.data(), text.size(), digest, &length, EVP_sha256(), nullptr);
    static constexpr char hex[] = "0123456789abcdef";
    std::string out;
    out.reserve(std::size_t{length} * 2);
    for (unsigned int i = 0; i < length; ++i) {
        out += hex[digest[i] >> 4];
        out += hex[digest[i] & 0xF];
    }
    return out;
}

} // namespace zorvane
