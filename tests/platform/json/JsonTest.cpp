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
    auto bad = json::parse("not json", true);
    ASSERT_FALSE(bad.ok());
    EXPECT_EQ(bad.error().kind, ErrorKind::dataCorrupted);
}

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
    EXPECT_EQ(json::sanitizeUtf8("a\xE2\x82" "b"), "a\xEF\xBF\xBD\xEF\xBF\xBD" "b");
}
