/*
 * Checks decode and encode for structs listed with BOOST_DESCRIBE_STRUCT. Members are read in the
 * order they are listed. Optional members may be absent or null, but a non-optional one must be
 * present and non-null. Each failure carries a kind and the path of the value that failed. Records
 * whose traits set constructedWhole are built through their constructor, so const members can be
 * filled. Encoding omits empty optionals and refuses numbers that are not finite. Its text must
 * match serialize run over encodeValue's tree, byte for byte.
 */
#include "platform/json/RecordCoder.h"
#include "support/JsonAssertions.h"

#include <boost/describe/class.hpp>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace zorvane;
using zorvane::testing::jsonEquals;

namespace {

// Every member is optional, so an empty object decodes to a Leaf and a default Leaf encodes as {}.
struct Leaf {
    std::optional<std::string> name;
    std::optional<bool> flag;
};
// The described list is both the set of keys the coder knows and the order in which it reads them.
BOOST_DESCRIBE_STRUCT(Leaf, (), (name, flag))

struct Sample {
    // Not optional, so it is written even when it is zero, and a null value fails with
    // valueNotFound.
    std::int64_t id = 0;
    std::optional<std::int64_t> count;
    std::optional<std::string> text;
    std::optional<bool> on;
    std::optional<Date> when;
    std::optional<std::vector<Leaf>> leaves;
    // A missing key fails as keyNotFound and a null value as valueNotFound. Encoding always writes
    // it, even when it is empty.
    std::string required;
};
BOOST_DESCRIBE_STRUCT(Sample, (), (id, count, text, on, when, leaves, required))

struct Fixed {
    // Its const members cannot be assigned once the object exists, which is why its traits below
    // ask for construction from the decoded members.
    Fixed(std::optional<std::int64_t> a, std::optional<std::string> b) : a(a), b(std::move(b)) {}
    const std::optional<std::int64_t> a;
    const std::optional<std::string> b;
};
BOOST_DESCRIBE_STRUCT(Fixed, (), (a, b))

struct Holder {
    std::optional<Fixed> fixed;
    std::vector<Fixed> list;
};
BOOST_DESCRIBE_STRUCT(Holder, (), (fixed, list))

struct Content {
    std::optional<SharedText> content;
    std::optional<std::vector<std::optional<std::string>>> parts;
    std::optional<double> ratio;
};
BOOST_DESCRIBE_STRUCT(Content, (), (content, parts, ratio))

struct Snake {
    std::optional<std::string> tokenExpireDate;
    std::optional<std::string> token;
};
BOOST_DESCRIBE_STRUCT(Snake, (), (tokenExpireDate, token))

} // namespace

// Inherits every default and overrides only constructedWhole. Decoding therefore collects each
// member first, then calls the two-argument constructor, and an absent member arrives as nullopt.
template <> struct zorvane::json::CodingTraits<Fixed> : zorvane::json::DefaultCodingTraits {
    static constexpr bool constructedWhole = true;
};

namespace {

// kind defaults to typeMismatch, so only the failing cases of another kind need to name one.
struct KindCase {
    const char* json;
    bool ok;
    ErrorKind kind = ErrorKind::typeMismatch;
};

TEST(RecordCoder, IntegersComeOnlyFromWholeNumbersInRange) {
    // A number is accepted when its value is whole and fits in std::int64_t, whatever its
    // spelling. So "7.0" gives 7, "1e3" gives 1000 and "-0.0" gives 0. But "1e19" is over
    // 9223372036854775807, and a string or boolean is never converted.
    const KindCase cases[] = {
        {"7", true},
        {"7.0", true},
        {"1e3", true},
        {"-0.0", true},
        {"9223372036854775807", true},
        {"-9223372036854775808", true},
        {"7.5", false},
        {"\"7\"", false},
        {"true", false},
        {"9223372036854775808", false},
        {"-9223372036854775809", false},
        {"1e19", false},
        {"9007199254740991.0", true},
        // Past 2^53 a double no longer tells neighbouring integers apart: refused rather than misread.
        {"9007199254740993.0", false},
        {"9223372036854775807.0", false},
        {"1e400", false},
        {"[]", false},
        {"null", false, ErrorKind::valueNotFound},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        // Every case sits in an object whose required member is already valid, so the only
        // possible failure is at path "id".
        auto r = json::decode<Sample>(std::string(R"({"required":"","id":)") + c.json + "}");
        ASSERT_EQ(r.ok(), c.ok) << (r.ok() ? "" : r.error().message);
        if (!c.ok) {
            EXPECT_EQ(r.error().kind, c.kind);
            EXPECT_EQ(r.error().path, "id");
        }
    }
    EXPECT_EQ(json::decode<Sample>(R"({"required":"","id":1e3})")->id, 1000);
    EXPECT_EQ(json::decode<Sample>(R"({"required":"","id":-9223372036854775808})")->id,
              std::numeric_limits<std::int64_t>::min());
}

TEST(RecordCoder, BooleansTextsAndDatesAreStrict) {
    // Booleans accept only true and false, and texts only strings. A Date comes only from a finite
    // number of seconds, never from a date string. The elements of leaves must be objects, and a
    // null element is refused.
    const struct {
        const char* member;
        bool ok;
    } cases[] = {
        {R"("on":true)", true},       {R"("on":false)", true},     {R"("on":1)", false},
        {R"("on":"true")", false},    {R"("text":"")", true},       {R"("text":5)", false},
        {R"("text":["a"])", false},   {R"("text":{})", false},      {R"("when":0)", true},
        {R"("when":86400.5)", true},  {R"("when":-1)", true},       {R"("when":"2024-05-01T10:00:00")", false},
        {R"("when":1e999)", false},   {R"("leaves":[])", true},     {R"("leaves":{})", false},
        {R"("leaves":[null])", false}, {R"("leaves":["x"])", false}, {R"("leaves":[{}])", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.member);
        auto r = json::decode<Sample>(std::string(R"({"id":1,"required":"x",)") + c.member + "}");
        EXPECT_EQ(r.ok(), c.ok) << (r.ok() ? "" : r.error().message);
    }
    auto r = json::decode<Sample>(R"({"id":1,"required":"x","when":86400.5})");
    ASSERT_TRUE(r.ok());
    // The fraction survives: 86400.5 seconds decodes to a Date reporting exactly 86400.5.
    EXPECT_EQ(r->when->timeIntervalSinceReferenceDate(), 86400.5);
}

TEST(RecordCoder, MissingAndNullFollowTheFieldsRule) {
    // Null on an optional member leaves it empty. An empty string and false count as present
    // values, and an absent member stays empty too.
    auto r = json::decode<Sample>(R"({"id":3,"required":"","count":null,"text":"","on":false})");
    ASSERT_TRUE(r.ok());
    EXPECT_FALSE(r->count.has_value());
    EXPECT_EQ(r->text, "");
    EXPECT_EQ(r->on, false);
    EXPECT_FALSE(r->leaves.has_value());

    auto missing = json::decode<Sample>(R"({"id":3})");
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error().kind, ErrorKind::keyNotFound);
    EXPECT_EQ(missing.error().path, "required");

    auto null = json::decode<Sample>(R"({"id":3,"required":null})");
    ASSERT_FALSE(null.ok());
    EXPECT_EQ(null.error().kind, ErrorKind::valueNotFound);
}

TEST(RecordCoder, FirstFailureInReadingOrderNamesItsPath) {
    // "count" is read before "text", whatever the order of the members in the text.
    auto r = json::decode<Sample>(R"({"text":1,"count":"x","id":1,"required":""})");
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().path, "count");

    // A path joins array indices in brackets and member names with dots. The failing flag is
    // element 1 of leaves inside element 1 of the array, and the message repeats that path.
    auto nested = json::decode<std::vector<Sample>>(
        R"([{"id":1,"required":""},{"id":2,"required":"","leaves":[{},{"flag":1}]}])");
    ASSERT_FALSE(nested.ok());
    EXPECT_EQ(nested.error().path, "[1].leaves[1].flag");
    EXPECT_NE(nested.error().message.find("[1].leaves[1].flag"), std::string::npos);

    // A null where a non-optional element is expected fails at the element's own index.
    auto nullElement = json::decode<std::vector<Sample>>(R"([{"id":1,"required":""},null])");
    ASSERT_FALSE(nullElement.ok());
    EXPECT_EQ(nullElement.error().kind, ErrorKind::valueNotFound);
    EXPECT_EQ(nullElement.error().path, "[1]");
}

TEST(RecordCoder, TopLevelAndMalformedInput) {
    // Unparsable text, including invalid UTF-8 inside a string, is dataCorrupted. Well-formed JSON
    // of the wrong shape is typeMismatch, and a top-level null is valueNotFound. Every failure
    // comes with a non-empty message.
    const struct {
        const char* text;
        ErrorKind kind;
    } cases[] = {
        {"", ErrorKind::dataCorrupted},
        {"{", ErrorKind::dataCorrupted},
        {"{\"id\":1,}", ErrorKind::dataCorrupted},
        {"\"\xff\"", ErrorKind::dataCorrupted},
        {"[]", ErrorKind::typeMismatch},
        {"7", ErrorKind::typeMismatch},
        {"null", ErrorKind::valueNotFound},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto r = json::decode<Sample>(c.text);
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(r.error().kind, c.kind);
        EXPECT_FALSE(r.error().message.empty());
    }
}

TEST(RecordCoder, EncodingWritesPresentFieldsOnlyAndNeverNull) {
    // count and required are empty here: count is left out and required is written as "". Date(0)
    // is written as the number 0, and a default Leaf is written as {}.
    Sample s{.id = 0, .text = "", .on = false, .when = Date(0), .leaves = std::vector<Leaf>{Leaf{}, Leaf{.flag = true}}};
    auto text = json::encode(s);
    ASSERT_TRUE(text.ok());
    EXPECT_TRUE(jsonEquals(*text, R"({"id":0,"text":"","on":false,"when":0,"leaves":[{},{"flag":true}],"required":""})"));
    EXPECT_TRUE(jsonEquals(*json::encode(Sample{.when = Date(86400.5)}), R"({"id":0,"when":86400.5,"required":""})"));
    EXPECT_TRUE(jsonEquals(*json::encode(std::vector<Leaf>{}), "[]"));
}

TEST(RecordCoder, EncodingReplacesInvalidUtf8AndRefusesNonFiniteNumbers) {
    // Encoding repairs invalid UTF-8 rather than failing: the stray byte turns into the
    // replacement sequence and the bytes on either side stay.
    auto text = json::encode(Leaf{.name = std::string("a\xff" "b")});
    ASSERT_TRUE(text.ok());
    EXPECT_TRUE(jsonEquals(*text, "{\"name\":\"a\xEF\xBF\xBD" "b\"}"));

    // The first element encodes fine. The infinite Date in the second makes the whole call fail,
    // with a path that names that element's member.
    auto inf = json::encode(std::vector<Sample>{Sample{}, Sample{.when = Date(std::numeric_limits<double>::infinity())}});
    ASSERT_FALSE(inf.ok());
    EXPECT_EQ(inf.error().kind, ErrorKind::invalidValue);
    EXPECT_EQ(inf.error().path, "[1].when");
}

TEST(RecordCoder, RecordsMadeWholeAreBuiltFromTheirConstructor) {
    // Both the optional member and each list element go through Fixed's constructor. The empty
    // object {} yields a Fixed whose two members are nullopt, and encoding writes the same text
    // back.
    auto r = json::decode<Holder>(R"({"fixed":{"a":1,"b":"x"},"list":[{"b":"y"},{}]})");
    ASSERT_TRUE(r.ok()) << r.error().message;
    EXPECT_EQ(r->fixed->a, 1);
    EXPECT_EQ(r->fixed->b, "x");
    ASSERT_EQ(r->list.size(), 2u);
    EXPECT_EQ(r->list[0].b, "y");
    EXPECT_FALSE(r->list[1].a.has_value());
    EXPECT_TRUE(jsonEquals(*json::encode(*r), R"({"fixed":{"a":1,"b":"x"},"list":[{"b":"y"},{}]})"));

    // A type error found while gathering a constructor's arguments still names the member's own
    // path.
    auto bad = json::decode<Fixed>(R"({"a":1.5})");
    ASSERT_FALSE(bad.ok());
    EXPECT_EQ(bad.error().path, "a");
    EXPECT_EQ(json::decode<Fixed>("{}")->a, std::nullopt);
}

TEST(RecordCoder, SnakeCaseKeysAreConvertedBeforeMatching) {
    // With this option each key is converted by convertFromSnakeCase before it is matched.
    // Camel-case keys pass unchanged and upper-case snake keys are lowered. "tokenexpiredate" has
    // no underscore, so it stays as it is, matches nothing and is ignored rather than refused.
    const json::DecodeOptions snake{json::KeyDecoding::convertFromSnakeCase};
    auto r = json::decode<Snake>(R"({"token_expire_date":"d","token":"t"})", snake);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r->tokenExpireDate, "d");
    EXPECT_EQ(r->token, "t");
    EXPECT_EQ(json::decode<Snake>(R"({"tokenExpireDate":"d"})", snake)->tokenExpireDate, "d");
    EXPECT_EQ(json::decode<Snake>(R"({"TOKEN_EXPIRE_DATE":"d"})", snake)->tokenExpireDate, "d");
    EXPECT_FALSE(json::decode<Snake>(R"({"tokenexpiredate":"d"})", snake)->tokenExpireDate.has_value());
    // Without the conversion the snake-case key is just an unknown member.
    EXPECT_FALSE(json::decode<Snake>(R"({"token_expire_date":"d"})")->tokenExpireDate.has_value());
}

TEST(RecordCoder, WrittenTextIsTheSerializedTreeByteForByte) {
    std::string everyAscii;
    // All 128 ASCII codes, controls included, so every escape that serialize writes is exercised.
    for (int c = 0; c < 0x80; ++c) everyAscii.push_back(static_cast<char>(c));
    // The reference text comes from building the value tree first and then serializing it; encode
    // must give the same text without that step.
    const auto tree = [](const auto& value) { return json::serialize(*json::encodeValue(value)); };
    const auto check = [&](const auto& value) {
        const auto text = json::encode(value);
        ASSERT_TRUE(text.ok());
        EXPECT_EQ(*text, tree(value));
        const auto bytes = json::encodeBytes(value);
        ASSERT_TRUE(bytes.ok());
        EXPECT_EQ(std::string(bytes->begin(), bytes->end()), *text);
        EXPECT_EQ(bytes->capacity(), bytes->size()); // made once, at its size
    };
    const std::vector<std::string> texts{"", everyAscii, "\xC3\xA9t\xC3\xA9 \xF0\x9F\x98\x80 \xE2\x80\xA8",
                                         std::string("a\xff" "b\xC3", 4), "\"quoted\" \\ back/slash"};
    for (const auto& text : texts) {
        SCOPED_TRACE(text);
        check(Sample{.id = -7, .text = text, .leaves = std::vector<Leaf>{Leaf{.name = text}}, .required = text});
        check(Content{.content = SharedText(text), .parts = std::vector<std::optional<std::string>>{text, {}}});
    }
    // Includes negative zero, a huge magnitude and a fraction that needs many digits, written both
    // as a plain double and as a Date.
    for (const double number : {0.1, 1e300, -2.5, 3.0, -0.0, 123456789.125}) {
        SCOPED_TRACE(number);
        check(Content{.ratio = number});
        check(Sample{.when = Date(number)});
    }
    check(std::vector<Sample>{});
    check(Content{});
    // The bytes variant refuses a NaN just as encode refuses an infinity.
    EXPECT_FALSE(json::encodeBytes(Content{.ratio = std::nan("")}).ok());
}

TEST(RecordCoder, SharedTextIsCodedAsText) {
    // SharedText travels as a plain JSON string whose content is not interpreted. A number in its
    // place fails at path "content", and an absent member leaves the optional empty.
    const Content shared{.content = SharedText("c2hhcmVk")};
    EXPECT_TRUE(jsonEquals(*json::encode(shared), R"({"content":"c2hhcmVk"})"));
    auto back = json::decode<Content>(R"({"content":"YmFjaw=="})");
    ASSERT_TRUE(back.ok());
    EXPECT_EQ(back->content, "YmFjaw==");
    auto wrong = json::decode<Content>(R"({"content":5})");
    ASSERT_FALSE(wrong.ok());
    EXPECT_EQ(wrong.error().path, "content");
    EXPECT_FALSE(json::decode<Content>("{}")->content);
}

} // namespace
