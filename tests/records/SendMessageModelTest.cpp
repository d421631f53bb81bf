/*
 * Tests SendMessageModel: voiceDuration is its only required key and the only field set in a
 * default record, while every other field is optional and written only when present. The
 * textFollowUp payload sets 24 of the 25 fields and serves both as decoding input and as the
 * expected encoding, so a change in a field's kind or key spelling breaks several tests at once.
 * Failure tables pin the decoder's reading order and the exact key spellings the record accepts.
 */
#include "records/SendMessageModel.h"

#include "RecordTestSupport.h"

#include <gtest/gtest.h>

using namespace zorvane;
using namespace zorvane::recordtest;

namespace {

// A text follow-up as it goes out: every field but groupName is set.
constexpr std::string_view textFollowUp = R"({
    "tempChatId": "8C1F6B9E", "customerId": 12, "agentId": 0, "conversationUid": "c-uid",
    "conversationDetailId": 0, "conversationId": "c-uid", "groupId": 3, "message": "Hello",
    "receiverConnectionId": "hub-conn", "receiverName": "Acme", "type": "text", "isFromWidget": false,
    "isResolved": false, "conversationType": "text", "documentOrignalname": "", "documentName": "",
    "documentType": "", "icon": "", "pageId": "", "pageName": "", "timezone": "Asia/Karachi", "caption": "",
    "voiceDuration": "", "timestamp": "2024-05-01T10:00:00"
})";

// A default record encodes to voiceDuration alone, and decoding that text gives back a record that
// matches the default field by field, absent fields included.
TEST(SendMessageModelTest, EmptyRecordWritesOnlyVoiceDuration) {
    EXPECT_TRUE(encodesTo(SendMessageModel{}, R"({"voiceDuration":""})"));
    auto back = decodeOk<SendMessageModel>(R"({"voiceDuration":""})");
    ASSERT_TRUE(back);
    EXPECT_EQ(firstDifference(*back, SendMessageModel{}), "");
    EXPECT_EQ(presentFields(*back), std::vector<std::string>{"voiceDuration"});
}

// All 25 fields are swept; the base payload supplies voiceDuration because decoding requires that
// key.
TEST(SendMessageModelTest, EveryKeyTakesOnlyItsOwnKind) {
    EXPECT_EQ(fieldNames<SendMessageModel>().size(), 25u);
    expectKeyKinds<SendMessageModel>(R"({"voiceDuration":""})", {{"tempChatId", Kind::text},
                                                                 {"customerId", Kind::integer},
                                                                 {"agentId", Kind::integer},
                                                                 {"conversationUid", Kind::text},
                                                                 {"conversationDetailId", Kind::integer},
                                                                 {"conversationId", Kind::text},
                                                                 {"groupId", Kind::integer},
                                                                 {"groupName", Kind::text},
                                                                 {"message", Kind::text},
                                                                 {"receiverConnectionId", Kind::text},
                                                                 {"receiverName", Kind::text},
                                                                 {"type", Kind::text},
                                                                 {"isFromWidget", Kind::boolean},
                                                                 {"isResolved", Kind::boolean},
                                                                 {"conversationType", Kind::text},
                                                                 {"documentOrignalname", Kind::text},
                                                                 {"documentName", Kind::text},
                                                                 {"documentType", Kind::text},
                                                                 {"icon", Kind::text},
                                                                 {"pageId", Kind::text},
                                                                 {"pageName", Kind::text},
                                                                 {"timezone", Kind::text},
                                                                 {"caption", Kind::text},
                                                                 {"voiceDuration", Kind::text},
                                                                 {"timestamp", Kind::text}});
}

// Unlike RecieveMessage, voiceDuration has no fallback here: a missing key reports keyNotFound and
// null reports valueNotFound. The mixed cases show that caption is read before voiceDuration,
// voiceDuration before timestamp, and tempChatId before conversationId.
TEST(SendMessageModelTest, BadPayloadsFailAtTheFirstKeyInReadingOrder) {
    expectFailures<SendMessageModel>({
        {"{}", "voiceDuration", ErrorKind::keyNotFound},
        {R"({"voiceDuration":null})", "voiceDuration", ErrorKind::valueNotFound},
        {R"({"voiceDuration":7})", "voiceDuration"},
        // The conversation id is text in this record.
        {R"({"voiceDuration":"","conversationId":77})", "conversationId"},
        {R"({"voiceDuration":"","conversationDetailId":"0"})", "conversationDetailId"},
        {R"({"voiceDuration":"","isResolved":0})", "isResolved"},
        {R"({"timestamp":1,"voiceDuration":2,"caption":3})", "caption"},
        {R"({"timestamp":1})", "voiceDuration", ErrorKind::keyNotFound},
        {R"({"conversationId":7,"tempChatId":7})", "tempChatId"},
        {R"([{"voiceDuration":""}])", ""},
    });
}

// Decoding and then encoding the follow-up leaves every value as given: zero integers and empty
// text are written, not dropped, and only the absent groupName is left out.
TEST(SendMessageModelTest, FollowUpWritesZeroEmptyTextAndTextConversationId) {
    auto followUp = decodeOk<SendMessageModel>(textFollowUp);
    ASSERT_TRUE(followUp);
    EXPECT_EQ(presentFields(*followUp).size(), 24u);
    EXPECT_FALSE(followUp->groupName.has_value());
    EXPECT_TRUE(encodesTo(*followUp, textFollowUp));

    // encodeValue yields a JSON value rather than text, so the kind of each member can be checked:
    // conversationId must stay a string while conversationDetailId is an int64.
    auto encoded = json::encodeValue(*followUp);
    ASSERT_TRUE(encoded.ok());
    const auto& object = encoded->as_object();
    EXPECT_TRUE(object.at("conversationId").is_string());
    EXPECT_TRUE(object.at("conversationDetailId").is_int64());
    EXPECT_EQ(object.at("conversationDetailId").as_int64(), 0);
    // The record writes its own spellings, so the near misses conversationUId and
    // documentOriginalName never appear in the output.
    EXPECT_FALSE(object.contains("groupName"));
    EXPECT_FALSE(object.contains("conversationUId"));
    EXPECT_FALSE(object.contains("documentOriginalName"));
}

// conversationUId, documentOriginalName, documentOrignalName, tempChatID and Icon each differ from
// a field's key by case or letters, so all are ignored and only voiceDuration is present.
TEST(SendMessageModelTest, KeysOfOtherRecordsAreIgnored) {
    auto decoded = decodeOk<SendMessageModel>(
        R"({"voiceDuration":"","conversationUId":"u","documentOriginalName":"d","documentOrignalName":"e",
            "tempChatID":"t","Icon":""})");
    ASSERT_TRUE(decoded);
    EXPECT_EQ(presentFields(*decoded), std::vector<std::string>{"voiceDuration"});
}

// Round trips cover the default record, a partly filled one holding zero and empty values, and the
// decoded follow-up. Each must come back with no field differing and encode to the same JSON.
TEST(SendMessageModelTest, RecordsRoundTripFieldForField) {
    expectRoundTrip(SendMessageModel{});
    expectRoundTrip(SendMessageModel{.conversationDetailId = 0,
                                     .conversationId = "c-uid",
                                     .type = "file",
                                     .isFromWidget = true,
                                     .conversationType = "multimedia",
                                     .documentOrignalname = "A.pdf",
                                     .icon = "",
                                     .voiceDuration = "0:12"});
    auto followUp = decodeOk<SendMessageModel>(textFollowUp);
    ASSERT_TRUE(followUp);
    expectRoundTrip(*followUp);
}

} // namespace
