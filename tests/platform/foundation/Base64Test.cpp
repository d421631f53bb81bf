#include "platform/foundation/Base64.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

using namespace zorvane;

namespace {

std::optional<std::string> text(const std::optional<Bytes>& bytes) {
    if (!bytes) return std::nullopt;
    return std::string(bytes->begin(), bytes->end());
}

} // namespace

TEST(Base64, EncodesWithPaddingAndNoLineBreaks) {
    const struct {
        std::string plain;
        const char* encoded;
    } cases[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
        {std::string("\xfb\xff\xbf", 3), "+/+/"}, // the two characters that differ from the URL alphabet
        {std::string("\0\0", 2), "AAA="},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.encoded);
        EXPECT_EQ(Base64::encode(c.plain), c.encoded);
        EXPECT_EQ(text(Base64::decode(c.encoded)), c.plain);
        EXPECT_EQ(text(Base64::decodeLenient(c.encoded)), c.plain);
    }
    const std::string longText(1000, 'x');
    const std::string encoded = Base64::encode(longText);
    EXPECT_EQ(encoded.find_first_of("\r\n"), std::string::npos);
    EXPECT_EQ(text(Base64::decode(encoded)), longText);
}

TEST(Base64, EveryByteValueRoundTrips) {
    Bytes all;
    for (int i = 0; i < 256; ++i) all.push_back(static_cast<std::uint8_t>(i));
    for (std::size_t length : {std::size_t{254}, std::size_t{255}, std::size_t{256}}) {
        const Bytes part(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(length));
        EXPECT_EQ(Base64::decode(Base64::encode(part)), part) << length;
    }
}

TEST(Base64, StrictAndLenientDecodingOfFlawedInput) {
    // nullopt means the decoding fails.
    const struct {
        const char* input;
        std::optional<std::string> strict;
        std::optional<std::string> lenient;
    } cases[] = {
        {"Zm9v\nYmFy", std::nullopt, "foobar"},   // line break
        {"Zm9v YmFy", std::nullopt, "foobar"},    // blank
        {"Zm9v\r\nYmE=", std::nullopt, "fooba"},  // CRLF
        {"Zm9v*YmFy", std::nullopt, "foobar"},    // stray symbol
        {"Zm9v-_==", std::nullopt, "foo"},        // the URL-safe alphabet is foreign here
        {"Zm8", std::nullopt, "fo"},              // missing padding
        {"Zg", std::nullopt, "f"},                // missing padding
        {"Zm8==", std::nullopt, "fo"},            // extra padding
        {"Zg=", std::nullopt, "f"},               // short padding
        {"Z===", std::nullopt, std::nullopt},     // one character cannot make a byte
        {"Z", std::nullopt, std::nullopt},        // ditto
        {"====", std::nullopt, ""},               // padding only
        {"Zg==Zg==", std::nullopt, "ff"},         // padding in the middle: two encodings in a row
        {"Zm=v", std::nullopt, std::nullopt},     // padding splits a group, leaving a single character
        {"=Zm9", std::nullopt, "fo"},             // leading padding
        {"Zm9v\xc3\xa9", std::nullopt, "foo"},    // non-ASCII
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(text(Base64::decode(c.input)), c.strict);
        EXPECT_EQ(text(Base64::decodeLenient(c.input)), c.lenient);
    }
    // An embedded NUL is a foreign character like any other.
    const std::string withNul("Zm9v\0YmFy", 9);
    EXPECT_EQ(text(Base64::decode(withNul)), std::nullopt);
    EXPECT_EQ(text(Base64::decodeLenient(withNul)), "foobar");
}
