/*
 * Checks the JSON coding of four request and listener records that differ mainly in which keys are
 * required. ReadReceiptRequest is fully optional and writes only the fields that are set.
 * TypingIndicatorListenerModel requires its first three keys, and
 * ConversationStatusListenerDataModel requires all six. ResolveFeedBackRequest requires all five
 * keys and always writes them. The records spell the conversation key differently, conversationUId
 * or conversationUid, and each record matches only its own spelling.
 */
#include "records/ReadReceiptRequest.h"

#include "RecordTestSupport.h"

#include <gtest/gtest.h>

using namespace zorvane;
using namespace zorvane::recordtest;

namespace {

// This is a complete, valid status payload. Later cases change one member at a time, or drop one,
// starting from it.
constexpr std::string_view statusChange =
    R"({"agentName":"Bob","notifyMessage":"Resolved","timestamp":"2024-05-01T10:00:00","isResolved":true,
        "conversationUid":"c-uid","conversationId":77})";

TEST(ReadReceiptRequestTest, ReceiptIsAllOptional) {
    EXPECT_TRUE(encodesTo(ReadReceiptRequest{}, "{}"));
    auto empty = decodeOk<ReadReceiptRequest>("{}");
    ASSERT_TRUE(empty);
    EXPECT_TRUE(presentFields(*empty).empty());

    ReadReceiptRequest sent;
    sent.conversationUId = "c-uid";
    sent.id = 12;
    sent.conversationDetailId = 901;
    sent.isSeen = true;
    sent.callerAppType = 5;
    EXPECT_TRUE(encodesTo(sent, R"({"conversationUId":"c-uid","id":12,"conversationDetailId":901,"isSeen":true,
                                    "callerAppType":5})"));
    expectRoundTrip(sent);

    // A field set to false or 0 is present, so it is written even though the value is false or
    // zero.
    EXPECT_TRUE(encodesTo(ReadReceiptRequest{.isSeen = false}, R"({"isSeen":false})"));
    EXPECT_TRUE(encodesTo(ReadReceiptRequest{.id = 0}, R"({"id":0})"));
}

TEST(ReadReceiptRequestTest, ReceiptKeysAndKinds) {
    expectKeyKinds<ReadReceiptRequest>("{}", {{"conversationUId", Kind::text},
                                              {"id", Kind::integer},
                                              {"conversationDetailId", Kind::integer},
                                              {"isSeen", Kind::boolean},
                                              {"callerAppType", Kind::integer}});

    // The lowercase-d spelling belongs to other records, so here it is ignored and conversationUId
    // stays absent.
    auto otherKey = decodeOk<ReadReceiptRequest>(R"({"conversationUid":"c-uid","isSeen":true})");
    ASSERT_TRUE(otherKey);
    EXPECT_FALSE(otherKey->conversationUId.has_value());
    EXPECT_EQ(otherKey->isSeen, true);

    // id is read before isSeen, and isSeen before callerAppType. So each case reports the earlier
    // field even when the text lists a later bad key first.
    expectFailures<ReadReceiptRequest>({
        {R"({"isSeen":1,"id":"12"})", "id"},
        {R"({"callerAppType":5.5,"isSeen":"true"})", "isSeen"},
        {R"([{}])", ""},
    });
}

TEST(ReadReceiptRequestTest, TypingNoticeRequiresItsFirstThreeKeys) {
    // The required fields are written with their defaults, "" and 0, while the empty optional
    // callerAppType is left out.
    EXPECT_TRUE(encodesTo(TypingIndicatorListenerModel{}, R"({"conversationUId":"","name":"","id":0})"));

    auto noCaller = decodeOk<TypingIndicatorListenerModel>(R"({"conversationUId":"c","name":"Ann","id":12})");
    ASSERT_TRUE(noCaller);
    EXPECT_FALSE(noCaller->callerAppType.has_value());
    EXPECT_EQ(noCaller->name, "Ann");

    expectKeyKinds<TypingIndicatorListenerModel>(R"({"conversationUId":"","name":"","id":0})",
                                                 {{"conversationUId", Kind::text},
                                                  {"name", Kind::text},
                                                  {"id", Kind::integer},
                                                  {"callerAppType", Kind::integer}});

    // These cases check the required keys one by one in reading order. A key with the other letter
    // case counts as missing. callerAppType is optional, but it still rejects a string.
    expectFailures<TypingIndicatorListenerModel>({
        {"{}", "conversationUId", ErrorKind::keyNotFound},
        {R"({"conversationUid":"c","name":"Ann","id":12})", "conversationUId", ErrorKind::keyNotFound},
        {R"({"conversationUId":"c","id":12})", "name", ErrorKind::keyNotFound},
        {R"({"conversationUId":"c","name":null,"id":12})", "name", ErrorKind::valueNotFound},
        {R"({"conversationUId":"c","name":"Ann"})", "id", ErrorKind::keyNotFound},
        {R"({"conversationUId":"c","name":"Ann","id":12,"callerAppType":"5"})", "callerAppType"},
    });

    expectRoundTrip(TypingIndicatorListenerModel{.conversationUId = "c", .name = "Ann", .id = 12, .callerAppType = 5});
}

TEST(ReadReceiptRequestTest, StatusChangeRequiresAllSixKeys) {
    EXPECT_TRUE(encodesTo(ConversationStatusListenerDataModel{},
                          R"({"agentName":"","notifyMessage":"","timestamp":"","isResolved":false,
                              "conversationUid":"","conversationId":0})"));

    auto change = decodeOk<ConversationStatusListenerDataModel>(statusChange);
    ASSERT_TRUE(change);
    EXPECT_TRUE(change->isResolved);
    EXPECT_EQ(change->conversationId, 77);
    EXPECT_EQ(change->conversationUid, "c-uid");
    expectRoundTrip(*change);

    auto emptyTexts = decodeOk<ConversationStatusListenerDataModel>(
        withMember(withMember(statusChange, "agentName", R"("")"), "notifyMessage", R"("")"));
    ASSERT_TRUE(emptyTexts);
    EXPECT_EQ(emptyTexts->agentName, "");

    // Each pass removes one key from a fresh parse of the payload and re-serializes it. The decode
    // must then fail with keyNotFound at exactly that key.
    for (const std::string& key : fieldNames<ConversationStatusListenerDataModel>()) {
        SCOPED_TRACE(key);
        auto object = json::parse(statusChange);
        ASSERT_TRUE(object.ok());
        object->as_object().erase(key);
        auto missing = json::decode<ConversationStatusListenerDataModel>(json::serialize(*object));
        ASSERT_FALSE(missing.ok());
        EXPECT_EQ(missing.error().path, key);
        EXPECT_EQ(missing.error().kind, ErrorKind::keyNotFound);
    }

    expectKeyKinds<ConversationStatusListenerDataModel>(statusChange, {{"agentName", Kind::text},
                                                                       {"notifyMessage", Kind::text},
                                                                       {"timestamp", Kind::text},
                                                                       {"isResolved", Kind::boolean},
                                                                       {"conversationUid", Kind::text},
                                                                       {"conversationId", Kind::integer}});

    expectFailures<ConversationStatusListenerDataModel>({
        {R"({"agentName":"","notifyMessage":"","timestamp":"","isResolved":null,"conversationUid":"",
             "conversationId":0})",
         "isResolved", ErrorKind::valueNotFound},
        {R"({"agentName":"","notifyMessage":"","timestamp":"","isResolved":true,"conversationUId":"c",
             "conversationId":0})",
         "conversationUid", ErrorKind::keyNotFound},
        {R"({"agentName":"","notifyMessage":"","timestamp":"","isResolved":true,"conversationUid":"c",
             "conversationId":"77"})",
         "conversationId"},
        {R"({"conversationId":"77","agentName":1})", "agentName"},
    });
}

TEST(ReadReceiptRequestTest, FeedbackRequestAlwaysWritesAllFiveKeys) {
    // Defaults are written too: "", 0 and false all appear, since no field of this record is
    // optional.
    EXPECT_TRUE(encodesTo(ResolveFeedBackRequest{},
                          R"({"conversationUid":"","feedback":"","callerAppType":0,"rating":0,"isSatisfied":false})"));

    ResolveFeedBackRequest rating;
    rating.conversationUid = "c-uid";
    rating.feedback = "Thanks";
    rating.callerAppType = 4;
    rating.rating = 5;
    rating.isSatisfied = true;
    EXPECT_TRUE(encodesTo(rating, R"({"conversationUid":"c-uid","feedback":"Thanks","callerAppType":4,"rating":5,
                                      "isSatisfied":true})"));
    expectRoundTrip(rating);

    constexpr std::string_view complete =
        R"({"conversationUid":"c","feedback":"","callerAppType":4,"rating":3,"isSatisfied":true})";
    expectKeyKinds<ResolveFeedBackRequest>(complete, {{"conversationUid", Kind::text},
                                                      {"feedback", Kind::text},
                                                      {"callerAppType", Kind::integer},
                                                      {"rating", Kind::integer},
                                                      {"isSatisfied", Kind::boolean}});
    // Nulling any single key must fail with valueNotFound at that key. This shows null is not
    // accepted as absent for this record.
    for (const std::string& key : fieldNames<ResolveFeedBackRequest>()) {
        SCOPED_TRACE(key);
        auto nulled = json::decode<ResolveFeedBackRequest>(withMember(complete, key, "null"));
        ASSERT_FALSE(nulled.ok());
        EXPECT_EQ(nulled.error().path, key);
        EXPECT_EQ(nulled.error().kind, ErrorKind::valueNotFound);
    }
    // A fractional rating fails as a type error, and a missing isSatisfied fails as keyNotFound.
    expectFailures<ResolveFeedBackRequest>({
        {"{}", "conversationUid", ErrorKind::keyNotFound},
        {R"({"conversationUid":"c","feedback":"","callerAppType":4,"rating":4.5,"isSatisfied":true})", "rating"},
        {R"({"conversationUid":"c","feedback":"","callerAppType":4,"rating":4})", "isSatisfied",
         ErrorKind::keyNotFound},
    });
}

} // namespace
