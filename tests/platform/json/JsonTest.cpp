/*
 * Checks the low-level JSON helpers one behaviour at a time. Parsing refuses a bare top-level
 * value unless its second argument allows fragments. Snake-case keys become camel case, and UTF-8
 * is both checked and repaired. serializedSize must predict exactly how long serialize's output
 * will be.
 */
#include "platform/json/Json.h"

#include <gtest/gtest.h>

using namespace zorvane;

TEST(Json, ParseAcceptsBareValuesOnlyAsFragments) {
    EXPECT_TRUE(json::parse("{}").ok());
    EXPECT_TRUE(json::parse("[1]").ok());
    for (const char* bare : {"\"text\"", "7", "true", "null"}) {
        SCOPED_TRACE(bare);
        EXPECT_FALSE(json::parse(bare).ok());
        EXPECT_TRUE(json::parse(bare, true).ok());
    }
    // Allowing fragments does not loosen the grammar: text that is no JSON value at all still
    // fails as dataCorrupted.
    auto bad = json::parse("not json", true);
    ASSERT_FALSE(bad.ok());
    EXPECT_EQ(bad.error().kind, ErrorKind::dataCorrupted);
}

// Only underscores between letters are removed, and a run of them counts as one. Leading and
// trailing runs stay as they are. A key with no underscore is returned unchanged, while one with
// underscores is lowered first: "Refresh_toKEN" gives "refreshToken".
TEST(Json, SnakeCaseConversion) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"token_expire_date", "tokenExpireDate"},
        {"refresh_token", "refreshToken"},
        {"code", "code"},
        {"refreshToken", "refreshToken"},
        {"_leading", "_leading"},
        {"trailing__", "trailing__"},
        {"__a_b__", "__aB__"},
        {"a__b", "aB"},
        {"REFRESH_TOKEN", "refreshToken"},
        {"Refresh_toKEN", "refreshToken"},
        {"___", "___"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(json::convertFromSnakeCase(c.in), c.out) << c.in;
}

TEST(Json, Utf8Validation) {
    EXPECT_TRUE(json::isValidUtf8("plain \xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"));
    for (const char* bad : {"\xff", "\xC0\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xE2\x82"}) {
        EXPECT_FALSE(json::isValidUtf8(bad));
    }
    // Repair replaces instead of dropping: the two bytes of the cut-off sequence each become one
    // three-byte replacement sequence, and the text around them is kept.
    EXPECT_EQ(json::sanitizeUtf8("a\xE2\x82" "b"), "a\xEF\xBF\xBD\xEF\xBF\xBD" "b");
}

TEST(Json, SerializedSizeIsTheLengthOfTheCompactText) {
    const char* texts[] = {
        R"({})",
        R"([])",
        R"([null,true,false,0,-7,9223372036854775807,-9223372036854775808,18446744073709551615,0.5,-1.25e-300])",
        R"({"plain":"text","quotes":"say \"hi\"","slashes":"a\\b/c","controls":"\b\f\n\r\t\u0001\u001f\u007f"})",
        R"({"non-ascii \u00e9":"caf\u00e9 \u2603 \ud83d\ude00","nested":[[{"a":[]}],{"b":{"c":null}}]})",
        R"([{"message":"line one\nline two","tempChatId":"5D1F","isFromWidget":true,"id":0,"topicId":null}])",
    };
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        const auto value = json::parse(text);
        ASSERT_TRUE(value.ok());
        // Escapes, the extreme 64-bit integers, tiny exponents and escaped non-ASCII characters
        // each have to count exactly the bytes serialize writes for them.
        EXPECT_EQ(json::serializedSize(*value), json::serialize(*value).size());
    }
}
