/*
 * Checks NewChatMessage's JSON coding. id and voiceDuration are required and are always written,
 * with initial values 0 and "". Every other key is optional and is written only when present.
 * Decoding matches keys letter for letter and reads fields in declaration order, so each failure
 * names the first bad field in that order. createdOn is a date coded as a number, and lists of
 * messages encode as JSON arrays in element order.
 */
#include "records/NewChatMessage.h"

#include "RecordTestSupport.h"

#include <gtest/gtest.h>

using namespace zorvane;
using namespace zorvane::recordtest;

namespace {

// Holds all 34 keys, each with a value of the right kind. It is decoded to fill every field, and
// it is also the expected output when that record is encoded again.
constexpr std::string_view fullMessage = R"({
    "id": 0, "tempChatId": "8C1F6B9E-1111-4A6B-9A3D-0123456789AB", "customerId": 12, "name": "Ann",
    "cnic": "12345-1234567-1", "contactNo": "+92300", "emailaddress": "ann@example.com", "sender": "Ann",
    "agentId": 0, "groupId": 0, "message": "Hello", "source": "Mobile_IOS", "conversationUId": "c-uid",
    "isResolved": false, "isWelcomeMessage": false, "connectionId": "hub-conn", "isFromWidget": true,
    "ipAddress": "127.0.0.1", "notifyMessage": "", "channelid": "chan", "type": "text",
    "documentOrignalname": "", "documentName": "", "documentType": "", "mobileToken": "push",
    "timezone": "Asia/Karachi", "caption": "", "fileUri": "file:///tmp/x", "topicId": 3,
    "topicMessage": "Billing", "createdOn": 0, "timestamp": "2024-05-01T10:00:00", "voiceDuration": "",
    "callerAppType": 5
})";

TEST(NewChatMessageTest, EmptyRecordWritesOnlyIdAndVoiceDuration) {
    EXPECT_TRUE(encodesTo(NewChatMessage{}, R"({"id":0,"voiceDuration":""})"));
    auto back = decodeOk<NewChatMessage>(R"({"id":0,"voiceDuration":""})");
    ASSERT_TRUE(back);
    // An empty string means no field differs, so decoding the minimal payload gives back the
    // default record.
    EXPECT_EQ(firstDifference(*back, NewChatMessage{}), "");

    // Arguments left out take their initial values.
    const NewChatMessage queued{.tempChatId = "t", .message = "hi"};
    EXPECT_EQ(queued.id, 0);
    EXPECT_EQ(queued.voiceDuration, "");
    // The designated initializer sets only tempChatId and message. Because id and voiceDuration
    // are never absent, they are listed too, in declaration order.
    EXPECT_EQ(presentFields(queued), (std::vector<std::string>{"id", "tempChatId", "message", "voiceDuration"}));
}

TEST(NewChatMessageTest, EveryKeyTakesOnlyItsOwnKind) {
    EXPECT_EQ(fieldNames<NewChatMessage>().size(), 34u);
    // The base payload must carry both required keys, or every probe would fail on those keys
    // first.
    expectKeyKinds<NewChatMessage>(R"({"id":0,"voiceDuration":""})", {{"id", Kind::integer},
                                                                       {"tempChatId", Kind::text},
                                                                       {"customerId", Kind::integer},
                                                                       {"name", Kind::text},
                                                                       {"cnic", Kind::text},
                                                                       {"contactNo", Kind::text},
                                                                       {"emailaddress", Kind::text},
                                                                       {"sender", Kind::text},
                                                                       {"agentId", Kind::integer},
                                                                       {"groupId", Kind::integer},
                                                                       {"message", Kind::text},
                                                                       {"source", Kind::text},
                                                                       {"conversationUId", Kind::text},
                                                                       {"isResolved", Kind::boolean},
                                                                       {"isWelcomeMessage", Kind::boolean},
                                                                       {"connectionId", Kind::text},
                                                                       {"isFromWidget", Kind::boolean},
                                                                       {"ipAddress", Kind::text},
                                                                       {"notifyMessage", Kind::text},
                                                                       {"channelid", Kind::text},
                                                                       {"type", Kind::text},
                                                                       {"documentOrignalname", Kind::text},
                                                                       {"documentName", Kind::text},
                                                                       {"documentType", Kind::text},
                                                                       {"mobileToken", Kind::text},
                                                                       {"timezone", Kind::text},
                                                                       {"caption", Kind::text},
                                                                       {"fileUri", Kind::text},
                                                                       {"topicId", Kind::integer},
                                                                       {"topicMessage", Kind::text},
                                                                       {"createdOn", Kind::date},
                                                                       {"timestamp", Kind::text},
                                                                       {"voiceDuration", Kind::text},
                                                                       {"callerAppType", Kind::integer}});
}

// A missing required key is keyNotFound and a null required key is valueNotFound. A wrong kind,
// such as "0" or 0.5 for id, is a plain type error. createdOn accepts only a number, so date text
// fails.
TEST(NewChatMessageTest, BadPayloadsFailAtTheFirstKeyInReadingOrder) {
    expectFailures<NewChatMessage>({
        {"{}", "id", ErrorKind::keyNotFound},
        {R"({"id":1})", "voiceDuration", ErrorKind::keyNotFound},
        {R"({"voiceDuration":""})", "id", ErrorKind::keyNotFound},
        {R"({"id":null,"voiceDuration":""})", "id", ErrorKind::valueNotFound},
        {R"({"id":1,"voiceDuration":null})", "voiceDuration", ErrorKind::valueNotFound},
        {R"({"id":"0","voiceDuration":""})", "id"},
        {R"({"id":0.5,"voiceDuration":""})", "id"},
        {R"({"id":0,"voiceDuration":"","topicId":"3"})", "topicId"},
        {R"({"id":0,"voiceDuration":"","isResolved":0})", "isResolved"},
        {R"({"id":0,"voiceDuration":"","createdOn":"2024-05-01T10:00:00"})", "createdOn"},
        // "createdOn" comes before "voiceDuration", which comes before "callerAppType".
        {R"({"id":0,"callerAppType":"5","voiceDuration":1,"createdOn":true})", "createdOn"},
        {R"({"id":0,"callerAppType":"5","voiceDuration":1})", "voiceDuration"},
        {R"({"callerAppType":"5"})", "id", ErrorKind::keyNotFound},
        {R"([{"id":0,"voiceDuration":""}])", ""},
    });
}

TEST(NewChatMessageTest, PresentFalseZeroAndEmptyTextAreWritten) {
    NewChatMessage message;
    message.isResolved = false;
    message.notifyMessage = "";
    message.topicId = 0;
    // false, empty text and zero are written once set, because presence is tracked separately from
    // the value.
    EXPECT_TRUE(encodesTo(message, R"({"id":0,"voiceDuration":"","isResolved":false,"notifyMessage":"","topicId":0})"));

    NewChatMessage dated;
    dated.createdOn = Date::fromTimeIntervalSince1970(978307200.0);
    // The encoder writes createdOn as a number, and this instant, 978307200 seconds after 1970, is
    // written as 0.
    EXPECT_TRUE(encodesTo(dated, R"({"id":0,"voiceDuration":"","createdOn":0})"));
}

TEST(NewChatMessageTest, KeysMatchLetterForLetter) {
    // Each of these keys differs from a real one only by letter case or spelling, so none fills a
    // field. Only the two required keys end up present.
    auto decoded = decodeOk<NewChatMessage>(
        R"({"id":0,"voiceDuration":"","conversationUid":"a","channelId":"b","emailAddress":"c",
            "documentOriginalName":"d","documentOrignalName":"e","tempChatID":"f","Name":"g"})");
    ASSERT_TRUE(decoded);
    EXPECT_EQ(presentFields(*decoded), (std::vector<std::string>{"id", "voiceDuration"}));

    auto full = decodeOk<NewChatMessage>(fullMessage);
    ASSERT_TRUE(full);
    // The full payload fills all 34 fields, so presentFields reports every one of them.
    EXPECT_EQ(presentFields(*full).size(), 34u);
    EXPECT_TRUE(encodesTo(*full, fullMessage));
}

TEST(NewChatMessageTest, ListsEncodeAsArraysInOrderAndRecordsRoundTrip) {
    const std::vector<NewChatMessage> bulk{NewChatMessage{.tempChatId = "first", .voiceDuration = "0:03"},
                                           NewChatMessage{.tempChatId = "second"}};
    // The second element has no voiceDuration set, so its initial "" is written.
    EXPECT_TRUE(encodesTo(bulk, R"([{"id":0,"tempChatId":"first","voiceDuration":"0:03"},
                                    {"id":0,"tempChatId":"second","voiceDuration":""}])"));
    EXPECT_TRUE(encodesTo(std::vector<NewChatMessage>{}, "[]"));

    expectRoundTrip(NewChatMessage{});
    auto full = decodeOk<NewChatMessage>(fullMessage);
    ASSERT_TRUE(full);
    expectRoundTrip(*full);
    // The round trip also covers a negative id and a fractional date value.
    expectRoundTrip(NewChatMessage{.id = -1, .isFromWidget = true, .createdOn = Date(1.5), .callerAppType = 5});
}

} // namespace
