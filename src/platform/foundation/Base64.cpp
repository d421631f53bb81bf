/*
 * Encodes bytes to padded Base64 text and decodes it back, either strictly or leniently. Both
 * decoders turn characters into 6-bit values through one compile-time lookup table and collect
 * them in groups of four. appendGroup then turns a full or partial group into three, two or one
 * bytes. The encoder works three bytes at a time and pads a final one or two bytes with '='.
 */
#include "platform/foundation/Base64.h"

#include <array>

namespace zorvane {

namespace {

constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr int notInAlphabet = -1;

// Every byte outside the alphabet maps to -1, '=' included, so each decoder has to deal with
// padding before looking a character up.
constexpr std::array<int, 256> makeDecodeTable() {
    std::array<int, 256> table{};
    for (auto& entry : table) entry = notInAlphabet;
    for (int i = 0; i < 64; ++i) table[static_cast<unsigned char>(alphabet[i])] = i;
    return table;
}

constexpr auto decodeTable = makeDecodeTable();

int sextet(char c) { return decodeTable[static_cast<unsigned char>(c)]; }

// Appends the bytes of a group of 2, 3 or 4 sextets (a group of 1 carries no whole byte).
void appendGroup(Bytes& out, const int* s, int count) {
    // Example: the sextets 19, 22, 5 and 46 ("TWFu") give the bits 0x4D616E, which become the
    // bytes 'M', 'a' and 'n'.
    const std::uint32_t bits = (static_cast<std::uint32_t>(s[0]) << 18) | (static_cast<std::uint32_t>(s[1]) << 12) |
                               (count > 2 ? static_cast<std::uint32_t>(s[2]) << 6 : 0u) |
                               (count > 3 ? static_cast<std::uint32_t>(s[3]) : 0u);
    out.push_back(static_cast<std::uint8_t>(bits >> 16));
    if (count > 2) out.push_back(static_cast<std::uint8_t>(bits >> 8));
    if (count > 3) out.push_back(static_cast<std::uint8_t>(bits));
}

} // namespace

std::string Base64::encode(std::span<const std::uint8_t> bytes) {
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        const std::uint32_t bits = (std::uint32_t{bytes[i]} << 16) | (std::uint32_t{bytes[i + 1]} << 8) | bytes[i + 2];
        out += alphabet[(bits >> 18) & 63];
        out += alphabet[(bits >> 12) & 63];
        out += alphabet[(bits >> 6) & 63];
        out += alphabet[bits & 63];
    }
    const std::size_t rest = bytes.size() - i;
    if (rest > 0) {
        // With one leftover byte, only two characters carry data: 0xFF gives "/w==".
        const std::uint32_t bits = (std::uint32_t{bytes[i]} << 16) | (rest > 1 ? std::uint32_t{bytes[i + 1]} << 8 : 0u);
        out += alphabet[(bits >> 18) & 63];
        out += alphabet[(bits >> 12) & 63];
        out += rest > 1 ? alphabet[(bits >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

std::string Base64::encode(std::string_view bytes) {
    return encode(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

std::optional<Bytes> Base64::decode(std::string_view text) {
    if (text.size() % 4 != 0) return std::nullopt;
    std::size_t padding = 0;
    // Only the last two characters are looked at, so an '=' earlier in the text stays in the body
    // and fails the alphabet check below. text[size-2] is in range because a non-empty text whose
    // length is a multiple of four has at least four characters.
    if (!text.empty() && text.back() == '=') padding = (text[text.size() - 2] == '=') ? 2 : 1;
    const std::string_view body = text.substr(0, text.size() - padding);
    Bytes out;
    out.reserve(text.size() / 4 * 3);
    int group[4];
    int count = 0;
    for (char c : body) {
        const int value = sextet(c);
        if (value == notInAlphabet) return std::nullopt; // stray "=", blank, line break, other alphabets
        group[count++] = value;
        if (count == 4) {
            appendGroup(out, group, 4);
            count = 0;
        }
    }
    if (count > 0) appendGroup(out, group, count); // 2 or 3, guaranteed by the length and padding checks
    return out;
}

std::optional<Bytes> Base64::decodeLenient(std::string_view text) {
    Bytes out;
    out.reserve(text.size() / 4 * 3);
    int group[4];
    int count = 0;
    for (char c : text) {
        if (c == '=') {
            // A lone sextet before '=' holds only six bits, less than a byte, so the input is
            // refused.
            if (count == 1) return std::nullopt;
            if (count > 1) appendGroup(out, group, count);
            count = 0;
            continue;
        }
        const int value = sextet(c);
        if (value == notInAlphabet) continue;
        group[count++] = value;
        if (count == 4) {
            appendGroup(out, group, 4);
            count = 0;
        }
    }
    if (count == 1) return std::nullopt;
    if (count > 1) appendGroup(out, group, count);
    return out;
}

} // namespace zorvane
