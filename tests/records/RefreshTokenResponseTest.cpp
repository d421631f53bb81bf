/*
 * Tests RefreshTokenResponse and its nested RefreshTokenResponseData token block: the JSON written
 * for default records, which key decoding requires, the strict kind of each key, and snake-case
 * key conversion chosen through DecodeOptions. Most decoding checks run twice, once with default
 * options and once with snakeCase, which shows that both readers agree on payloads whose keys
 * contain no underscore. A reply read with conversion is encoded with the record's own camel-case
 * keys, not with the snake-case keys it was read from.
 */
#include "records/RefreshTokenResponse.h"

#include "RecordTestSupport.h"

#include <gtest/gtest.h>

using namespace zorvane;
using namespace zorvane::recordtest;

namespace {

// The token-refresh reader converts snake-case keys.
const json::DecodeOptions snakeCase{json::KeyDecoding::convertFromSnakeCase};

// A default RefreshTokenResponse writes message as empty text and response as an empty object but
// leaves out code, so message starts with a value while code starts absent. Every field of the
// token block starts absent and writes nothing.
TEST(RefreshTokenResponseTest, EmptyRecordsEncodeTheirInitialValues) {
    EXPECT_TRUE(encodesTo(RefreshTokenResponse{}, R"({"message":"","response":{}})"));
    EXPECT_TRUE(encodesTo(RefreshTokenResponseData{}, "{}"));

    // Designated initialisation of code alone keeps the other defaults, so message is still empty
    // text and response is still empty.
    const RefreshTokenResponse leftOut{.code = 1};
    EXPECT_EQ(leftOut.message, "");
    EXPECT_TRUE(presentFields(leftOut.response).empty());
    EXPECT_TRUE(encodesTo(leftOut, R"({"code":1,"message":"","response":{}})"));

    // Setting message to nullopt checks that an absent message stays absent through encoding and
    // decoding instead of returning as its initial empty text; an empty refreshTokenExpireDate
    // survives as well.
    expectRoundTrip(RefreshTokenResponse{});
    expectRoundTrip(RefreshTokenResponse{
        .code = 1,
        .message = std::nullopt,
        .response = {.token = "t", .tokenExpireDate = "2030-01-01", .refreshToken = "r", .refreshTokenExpireDate = ""}});
}

// The empty-text message is only an initial value: decoding without the key, or with null, leaves
// message absent under either option set.
TEST(RefreshTokenResponseTest, DecodedMessageIsAbsentWithoutItsKey) {
    for (const json::DecodeOptions& options : {json::DecodeOptions{}, snakeCase}) {
        for (std::string_view payload : {R"({"response":{}})", R"({"message":null,"response":{}})"}) {
            SCOPED_TRACE(payload);
            auto decoded = decodeOk<RefreshTokenResponse>(payload, options);
            ASSERT_TRUE(decoded);
            EXPECT_FALSE(decoded->code.has_value());
            EXPECT_FALSE(decoded->message.has_value());
            EXPECT_TRUE(presentFields(decoded->response).empty());
        }
    }
}

// response is the only required key here: a missing key reports keyNotFound and null reports
// valueNotFound, while code and message may be missing. A fractional number, or 1e19 (beyond the
// int64 range), fails for code.
TEST(RefreshTokenResponseTest, ResponseIsRequiredAndKindsAreStrict) {
    for (const json::DecodeOptions& options : {json::DecodeOptions{}, snakeCase}) {
        expectFailures<RefreshTokenResponse>(
            {
                {"{}", "response", ErrorKind::keyNotFound},
                {R"({"code":1})", "response", ErrorKind::keyNotFound},
                {R"({"code":1,"response":null})", "response", ErrorKind::valueNotFound},
                {R"({"code":"1","response":{}})", "code"},
                {R"({"code":true,"response":{}})", "code"},
                {R"({"code":1.5,"response":{}})", "code"},
                {R"({"code":1e19,"response":{}})", "code"},
                {R"({"message":5,"response":{}})", "message"},
                {R"({"response":[]})", "response"},
                {R"({"response":"token"})", "response"},
                {R"({"response":{"token":5}})", "response.token"},
                // "code", "message", "response", in that order.
                {R"({"response":null,"message":1,"code":"1"})", "code"},
                {R"({"response":null,"message":1})", "message"},
                {R"([{"response":{}}])", ""},
            },
            options);
    }
    // With conversion on, the error path names the record's field, refreshTokenExpireDate, not the
    // snake-case key found in the payload.
    expectFailures<RefreshTokenResponse>({{R"({"response":{"refresh_token_expire_date":false}})",
                                           "response.refreshTokenExpireDate"}},
                                         snakeCase);
    expectKeyKinds<RefreshTokenResponseData>("{}", {{"token", Kind::text},
                                                    {"tokenExpireDate", Kind::text},
                                                    {"refreshToken", Kind::text},
                                                    {"refreshTokenExpireDate", Kind::text}});
    // code and message contain no underscore, so with conversion on they pass through unchanged
    // and are swept under their own names.
    expectKeyKinds<RefreshTokenResponse>(R"({"response":{}})", {{"code", Kind::integer}, {"message", Kind::text}},
                                         snakeCase);
}

// A case counts as filled when all four token fields are present. Otherwise at most the plain
// token key can match, and refreshToken must stay absent.
TEST(RefreshTokenResponseTest, SnakeCaseKeysFillTheTokenBlock) {
    const struct {
        const char* response;
        bool filled;
    } cases[] = {
        {R"({"token":"t","token_expire_date":"t","refresh_token":"t","refresh_token_expire_date":"t"})", true},
        {R"({"token":"t","tokenExpireDate":"t","refreshToken":"t","refreshTokenExpireDate":"t"})", true},
        // Parts are case-normalised after splitting at underscores.
        {R"({"TOKEN":"t"})", false},
        {R"({"_token":"t","token_":"t"})", false},
        {R"({"token":"t","Token_Expire_Date":"t","REFRESH_TOKEN":"t","refresh__token_expire_DATE":"t"})", true},
        // Without an underscore a key passes unchanged and must match exactly.
        {R"({"token":"t","tokenexpiredate":"t","refreshtoken":"t","RefreshTokenExpireDate":"t"})", false},
    };
    // Each snippet becomes the value of response in an object that also holds code 1.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.response);
        auto decoded = decodeOk<RefreshTokenResponse>(std::string(R"({"code":1,"response":)") + c.response + "}",
                                                      snakeCase);
        ASSERT_TRUE(decoded);
        const auto present = presentFields(decoded->response);
        if (c.filled) {
            EXPECT_EQ(present.size(), 4u);
        } else {
            EXPECT_LE(present.size(), 1u);
            EXPECT_FALSE(decoded->response.refreshToken.has_value());
        }
    }

    // Unknown keys, both at the top level and inside the token block, are skipped without error
    // even with conversion on.
    auto reply = decodeOk<RefreshTokenResponse>(R"({"code":1,"message":"OK","extra_key":1,"response":{
        "token":"access","token_expire_date":"2030-01-01T00:00:00","refresh_token":"refresh",
        "refresh_token_expire_date":"2030-02-01T00:00:00","unknown_member":{"a_b":1}}})",
                                                snakeCase);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->code, 1);
    EXPECT_EQ(reply->message, "OK");
    EXPECT_EQ(reply->response.token, "access");
    EXPECT_EQ(reply->response.tokenExpireDate, "2030-01-01T00:00:00");
    EXPECT_EQ(reply->response.refreshToken, "refresh");
    EXPECT_EQ(reply->response.refreshTokenExpireDate, "2030-02-01T00:00:00");
    // Encoding writes the record's own keys.
    EXPECT_TRUE(encodesTo(*reply, R"({"code":1,"message":"OK","response":{"token":"access",
        "tokenExpireDate":"2030-01-01T00:00:00","refreshToken":"refresh",
        "refreshTokenExpireDate":"2030-02-01T00:00:00"}})"));

    // Without the conversion, snake-case keys are unknown members.
    auto plain = decodeOk<RefreshTokenResponse>(R"({"response":{"refresh_token":"r"}})");
    ASSERT_TRUE(plain);
    EXPECT_FALSE(plain->response.refreshToken.has_value());
}

} // namespace
