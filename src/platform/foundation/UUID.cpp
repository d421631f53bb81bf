/*
 * Makes, parses and prints 128-bit identifiers. make() copies whichever generator is installed and
 * calls it, falling back to random(), which fills 16 bytes from OpenSSL and stamps the version-4
 * bits. setGenerator swaps in a replacement and returns the previous one, and countingGenerator
 * builds deterministic generators over a shared atomic counter. fromString and uuidString convert
 * between the bytes and the dashed hex text.
 */
#include "platform/foundation/UUID.h"

#include <openssl/rand.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <mutex>

namespace zorvane {

namespace {

std::mutex& generatorMutex() {
    static std::mutex mutex;
    return mutex;
}

UUID::Generator& installedGenerator() {
    static UUID::Generator generator;
    return generator;
}

// Marks the identifier as version 4 (random), RFC 4122 variant.
void setVersion4(UUID::Storage& bytes) {
    // Keeps the low nibble of byte 6 and forces its high nibble to 4, and keeps the low six bits
    // of byte 8 while forcing the top two to binary 10; for example 0xFF becomes 0x4F and 0xBF.
    bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40);
    bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool isDashPosition(std::size_t i) { return i == 8 || i == 13 || i == 18 || i == 23; }

} // namespace

UUID UUID::make() {
    Generator generator;
    {
        std::lock_guard lock(generatorMutex());
        // The generator is copied and called only after the lock is released, so a generator may
        // itself call make() or setGenerator() without blocking on this mutex.
        generator = installedGenerator();
    }
    return generator ? generator() : random();
}

UUID UUID::random() {
    Storage bytes{};
    // Without entropy an identifier could repeat and merge two conversations' records; there is no
    // sensible way to continue.
    if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1) std::abort();
    setVersion4(bytes);
    return UUID(bytes);
}

std::optional<UUID> UUID::fromString(std::string_view text) {
    if (text.size() != 36) return std::nullopt;
    Storage bytes{};
    std::size_t byte = 0;
    // With the length fixed at 36, dashes sit at 8, 13, 18 and 23 and every other position starts
    // a hex pair, giving 4+2+2+2+6 = 16 bytes; a pair never starts at 35.
    for (std::size_t i = 0; i < text.size();) {
        if (isDashPosition(i)) {
            if (text[i] != '-') return std::nullopt;
            ++i;
            continue;
        }
        const int high = hexValue(text[i]);
        const int low = hexValue(text[i + 1]);
        if (high < 0 || low < 0 || isDashPosition(i + 1)) return std::nullopt;
        bytes[byte++] = static_cast<std::uint8_t>(high * 16 + low);
        i += 2;
    }
    return UUID(bytes);
}

UUID::Generator UUID::setGenerator(Generator generator) {
    std::lock_guard lock(generatorMutex());
    std::swap(installedGenerator(), generator);
    return generator;
}

UUID::Generator UUID::countingGenerator(std::uint64_t first) {
    auto next = std::make_shared<std::atomic<std::uint64_t>>(first);
    return [next] {
        const std::uint64_t n = next->fetch_add(1);
        Storage bytes{};
        // The counter is written big-endian into bytes 8 to 15, so n = 1 sets byte 15 to 0x01;
        // setVersion4 then sets byte 6 to 0x40 and byte 8 to 0x80.
        for (int i = 0; i < 8; ++i) bytes[15 - i] = static_cast<std::uint8_t>(n >> (8 * i));
        setVersion4(bytes);
        return UUID(bytes);
    };
}

std::string UUID::uuidString() const {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(36);
    for (std::size_t i = 0; i < bytes_.size(); ++i) {
        // Dashes before bytes 4, 6, 8 and 10 give the 8-4-4-4-12 grouping.
        if (i == 4 || i == 6 || i == 8 || i == 10) text += '-';
        text += digits[bytes_[i] >> 4];
        text += digits[bytes_[i] & 0x0F];
    }
    return text;
}

} // namespace zorvane
