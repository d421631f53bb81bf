/*
 * Tests UserChatSettingModel, which holds customerId and conversionUUID as optional text, and the
 * UserChatSettingWebresponse reply that wraps it with code and message. Both records are built
 * whole through constructors that take nullopt for an absent field. Both decode missing and null
 * keys as absent and keep present empty strings. Both report the first wrongly typed key in their
 * reading order.
 */
#include "records/UserChatSettingModel.h"

#include "RecordTestSupport.h"

#include <gtest/gtest.h>

using namespace zorvane;
using namespace zorvane::recordtest;

namespace {

TEST(UserChatSettingModelTest, SettingIsMadeWholeAndWritesOnlyPresentKeys) {
    // Arguments are customerId, then conversionUUID. An empty customerId is present and is written
    // as "".
    EXPECT_TRUE(encodesTo(UserChatSettingModel(std::nullopt, std::nullopt), "{}"));
    EXPECT_TRUE(encodesTo(UserChatSettingModel("42", std::nullopt), R"({"customerId":"42"})"));
    EXPECT_TRUE(encodesTo(UserChatSettingModel("", "c-uuid"), R"({"customerId":"","conversionUUID":"c-uuid"})"));
    expectRoundTrip(UserChatSettingModel("42", "c-uuid"));
    expectRoundTrip(UserChatSettingModel(std::nullopt, ""));
}

TEST(UserChatSettingModelTest, SettingDecodesEachKeyAsOptionalText) {
    // Missing keys and explicit nulls give the same result: no field present.
    for (std::string_view payload : {"{}", R"({"customerId":null,"conversionUUID":null})"}) {
        SCOPED_TRACE(payload);
        auto decoded = decodeOk<UserChatSettingModel>(payload);
        ASSERT_TRUE(decoded);
        EXPECT_TRUE(presentFields(*decoded).empty());
    }
    auto emptyId = decodeOk<UserChatSettingModel>(R"({"customerId":""})");
    ASSERT_TRUE(emptyId);
    EXPECT_EQ(emptyId->customerId, "");
    EXPECT_TRUE(encodesTo(*emptyId, R"({"customerId":""})"));

    // Only "conversionUUID" is a key of this record.
    auto otherKeys = decodeOk<UserChatSettingModel>(R"({"conversationUUID":"x","conversionUuid":"y","CustomerId":"z"})");
    ASSERT_TRUE(otherKeys);
    EXPECT_TRUE(presentFields(*otherKeys).empty());

    expectKeyKinds<UserChatSettingModel>("{}", {{"customerId", Kind::text}, {"conversionUUID", Kind::text}});
    // With both keys numbers, the error names "customerId", which is read before conversionUUID
    // whatever the payload order. A top-level array or false fails with an empty path.
    expectFailures<UserChatSettingModel>({
        {R"({"customerId":42})", "customerId"},
        {R"({"conversionUUID":1,"customerId":2})", "customerId"},
        {R"(["42"])", ""},
        {"false", ""},
    });
}

TEST(UserChatSettingModelTest, ReplyDecodesAllOptionalFieldsAndItsNestedSetting) {
    for (std::string_view payload : {"{}", R"({"code":null,"response":null,"message":null})"}) {
        SCOPED_TRACE(payload);
        auto decoded = decodeOk<UserChatSettingWebresponse>(payload);
        ASSERT_TRUE(decoded);
        EXPECT_TRUE(presentFields(*decoded).empty());
        EXPECT_TRUE(encodesTo(*decoded, "{}"));
    }

    // An empty response object is a present setting with no fields and is written back as "{}". A
    // null response, by contrast, is absent.
    auto emptySetting = decodeOk<UserChatSettingWebresponse>(R"({"response":{}})");
    ASSERT_TRUE(emptySetting);
    ASSERT_TRUE(emptySetting->response.has_value());
    EXPECT_TRUE(presentFields(*emptySetting->response).empty());
    EXPECT_TRUE(encodesTo(*emptySetting, R"({"response":{}})"));

    // The unknown keys "extra" (inside response) and "more" (at the top) are ignored on decode and
    // do not appear in the encoding.
    auto full = decodeOk<UserChatSettingWebresponse>(
        R"({"code":200,"response":{"customerId":"42","conversionUUID":"c","extra":1},"message":"OK","more":[]})");
    ASSERT_TRUE(full);
    EXPECT_EQ(full->code, 200);
    EXPECT_EQ(full->response->customerId, "42");
    EXPECT_EQ(full->response->conversionUUID, "c");
    EXPECT_EQ(full->message, "OK");
    EXPECT_TRUE(encodesTo(*full, R"({"code":200,"response":{"customerId":"42","conversionUUID":"c"},"message":"OK"})"));
    expectRoundTrip(*full);

    expectKeyKinds<UserChatSettingWebresponse>("{}", {{"code", Kind::integer}, {"message", Kind::text}});
}

TEST(UserChatSettingModelTest, ReplyFailsAtTheFirstKeyInReadingOrder) {
    // code must be an integer: both the text "200" and 1.5 fail. response must be an object, and a
    // bad inner key is reported as "response.customerId".
    expectFailures<UserChatSettingWebresponse>({
        {R"({"code":"200"})", "code"},
        {R"({"code":1.5})", "code"},
        {R"({"response":"x"})", "response"},
        {R"({"response":[]})", "response"},
        {R"({"response":{"customerId":42}})", "response.customerId"},
        // "code", then "response", then "message".
        {R"({"message":1,"code":"200"})", "code"},
        {R"({"message":1,"response":{"conversionUUID":false}})", "response.conversionUUID"},
        {R"({"message":1,"response":{}})", "message"},
        {R"([{"code":200}])", ""},
        {"7", ""},
    });
}

TEST(UserChatSettingModelTest, ReplyIsMadeWholeFromItsThreeArguments) {
    EXPECT_TRUE(encodesTo(UserChatSettingWebresponse(std::nullopt, std::nullopt, std::nullopt), "{}"));
    // Constructor order is code, response, message. Code 0 and an empty message are present and
    // written, and the nested setting writes only its conversionUUID.
    const UserChatSettingWebresponse reply(0, UserChatSettingModel(std::nullopt, "c"), "");
    EXPECT_TRUE(encodesTo(reply, R"({"code":0,"response":{"conversionUUID":"c"},"message":""})"));
    expectRoundTrip(reply);
}

} // namespace
