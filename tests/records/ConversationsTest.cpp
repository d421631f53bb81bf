/*
 * Checks how Conversations decodes from JSON text: every one of its keys is optional, null counts
 * the same as a missing key, and each key accepts only one JSON kind. Decoding reads the fields in
 * a fixed order and stops at the first bad one, whatever order the keys have in the text. The
 * attachment list "files" is decoded element by element into file records. Keys that differ only
 * in letter case, or that belong to other payloads, are skipped without error.
 */
#include "records/Conversations.h"

#include "RecordTestSupport.h"

#include <gtest/gtest.h>

using namespace zorvane;
using namespace zorvane::recordtest;

namespace {

TEST(ConversationsTest, EmptyOrAllNullObjectLeavesAllFieldsAbsent) {
    auto empty = decodeOk<Conversations>("{}");
    ASSERT_TRUE(empty);
    EXPECT_TRUE(presentFields(*empty).empty());
    // The kind list in the next test has 33 entries. The 34th field is "files", a list that is
    // tested on its own further down.
    EXPECT_EQ(fieldNames<Conversations>().size(), 34u);

    std::string allNull = "{";
    for (const std::string& key : fieldNames<Conversations>()) {
        // After the opening brace the string has size 1, so the first key gets no comma and every
        // later key gets one. This gives {"id":null,"customerId":null,...} with one null member
        // per field name.
        allNull += (allNull.size() > 1 ? ",\"" : "\"") + key + "\":null";
    }
    allNull += "}";
    auto nulls = decodeOk<Conversations>(allNull);
    ASSERT_TRUE(nulls);
    EXPECT_TRUE(presentFields(*nulls).empty());
}

// The first argument is the base payload that the helper checks each key against. "{}" is enough
// here because Conversations has no required key.
TEST(ConversationsTest, EveryKeyTakesOnlyItsOwnKind) {
    expectKeyKinds<Conversations>("{}", {{"id", Kind::integer},
                                         {"customerId", Kind::integer},
                                         {"customerConnectionId", Kind::text},
                                         {"customerEmail", Kind::text},
                                         {"toUserId", Kind::integer},
                                         {"agentId", Kind::integer},
                                         {"status", Kind::integer},
                                         {"tempChatId", Kind::text},
                                         {"fromUserId", Kind::integer},
                                         {"groupId", Kind::integer},
                                         {"conversationId", Kind::integer},
                                         {"content", Kind::text},
                                         {"timestamp", Kind::text},
                                         {"sender", Kind::text},
                                         {"receiver", Kind::text},
                                         {"type", Kind::text},
                                         {"source", Kind::text},
                                         {"groupName", Kind::text},
                                         {"forwardedTo", Kind::integer},
                                         {"customerName", Kind::text},
                                         {"conversationUid", Kind::text},
                                         {"isAgentReplied", Kind::boolean},
                                         {"isResolved", Kind::boolean},
                                         {"isFromWidget", Kind::boolean},
                                         {"childConversationCount", Kind::integer},
                                         {"conversationType", Kind::text},
                                         {"isRecordUpdated", Kind::boolean},
                                         {"isNewMessageReceive", Kind::boolean},
                                         {"caption", Kind::text},
                                         {"rating", Kind::integer},
                                         {"feedback", Kind::text},
                                         {"errorCode", Kind::text},
                                         {"errorCodeDescription", Kind::text}});
}

// errorCode must be a JSON string even when its text is numeric. rating must be a whole number,
// and booleans accept neither 1 nor "true".
TEST(ConversationsTest, ErrorCodeIsTextAndRatingAnInteger) {
    auto failed = decodeOk<Conversations>(R"({"errorCode":"101","errorCodeDescription":"Channel is inactive"})");
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->errorCode, "101");
    EXPECT_EQ(failed->errorCodeDescription, "Channel is inactive");

    auto rated = decodeOk<Conversations>(R"({"rating":5})");
    ASSERT_TRUE(rated);
    EXPECT_EQ(rated->rating, 5);

    expectFailures<Conversations>({
        {R"({"errorCode":101})", "errorCode"},
        {R"({"rating":4.5})", "rating"},
        {R"({"rating":"5"})", "rating"},
        {R"({"isFromWidget":1})", "isFromWidget"},
        {R"({"isFromWidget":"true"})", "isFromWidget"},
    });
}

// The expected path is the field read first in declaration order, not the first bad key in the
// text. For example, customerId is reported even though errorCode appears before it and is also
// wrong. A top-level array or number fails with an empty path.
TEST(ConversationsTest, FailsAtTheFirstKeyInItsReadingOrder) {
    expectFailures<Conversations>({
        {R"({"errorCode":101,"customerId":"7"})", "customerId"},
        // "isFromWidget" is read between "isResolved" and "childConversationCount".
        {R"({"childConversationCount":"x","isFromWidget":1})", "isFromWidget"},
        {R"({"isFromWidget":1,"isResolved":"no"})", "isResolved"},
        {R"({"conversationType":1,"childConversationCount":1.5,"isFromWidget":true})", "childConversationCount"},
        {R"({"files":[null],"errorCodeDescription":5})", "errorCodeDescription"},
        {R"([{"conversationUid":"c"}])", ""},
        {R"([])", ""},
        {"1", ""},
    });
}

// null leaves files absent, [] makes it present but empty, and [{}] gives one entry whose fields
// are all absent. A null element is valueNotFound at its index. A bad member inside an element is
// reported with the index and member name, as in files[1].documentName.
TEST(ConversationsTest, AttachmentListIsAbsentEmptyOrFullyDecoded) {
    auto none = decodeOk<Conversations>(R"({"files":null})");
    ASSERT_TRUE(none);
    EXPECT_FALSE(none->files.has_value());

    auto empty = decodeOk<Conversations>(R"({"files":[]})");
    ASSERT_TRUE(empty);
    ASSERT_TRUE(empty->files.has_value());
    EXPECT_TRUE(empty->files->empty());

    auto one = decodeOk<Conversations>(R"({"files":[{}]})");
    ASSERT_TRUE(one);
    ASSERT_EQ(one->files->size(), 1u);
    EXPECT_TRUE(presentFields(one->files->front()).empty());

    expectFailures<Conversations>({
        {R"({"files":[null]})", "files[0]", ErrorKind::valueNotFound},
        {R"({"files":[{"url":"u"},{"documentName":5}]})", "files[1].documentName"},
        {R"({"files":["u"]})", "files[0]"},
        {R"({"files":{}})", "files"},
    });
}

// Only exact key spellings match. conversationUId, tempChatID and ErrorCode differ from the real
// keys only in letter case, and message, connectionId and voiceDuration belong to other records.
// All of them are ignored, so nothing becomes present.
TEST(ConversationsTest, KeysOfOtherPayloadsAreIgnored) {
    auto decoded = decodeOk<Conversations>(
        R"({"conversationUId":"u","tempChatID":"t","message":"m","connectionId":"c","ErrorCode":"101",
            "voiceDuration":5})");
    ASSERT_TRUE(decoded);
    EXPECT_TRUE(presentFields(*decoded).empty());
}

// Zero and empty text are kept as present values, not treated as absent. Keys the payload leaves
// out, such as errorCode, stay empty.
TEST(ConversationsTest, AcknowledgementKeepsItsValues) {
    auto ack = decodeOk<Conversations>(R"({"id":901,"customerId":12,"agentId":0,"groupId":3,
        "tempChatId":"8C1F6B9E","conversationUid":"c-uid","customerName":"Ann","content":"Hello","type":"text",
        "timestamp":"2024-05-01T10:00:00","isFromWidget":true,"caption":"",
        "files":[{"documentName":"a.pdf","documentOriginalName":"A.pdf","type":"application/pdf"}]})");
    ASSERT_TRUE(ack);
    EXPECT_EQ(ack->id, 901);
    EXPECT_EQ(ack->agentId, 0);
    EXPECT_EQ(ack->groupId, 3);
    EXPECT_EQ(ack->conversationUid, "c-uid");
    EXPECT_EQ(ack->isFromWidget, true);
    EXPECT_EQ(ack->caption, "");
    ASSERT_EQ(ack->files->size(), 1u);
    EXPECT_EQ(ack->files->front().documentOriginalName, "A.pdf");
    EXPECT_FALSE(ack->errorCode.has_value());
}

} // namespace
