/*
 * Tests how json::decode reads a RecieveMessage: which fields an empty or all-null object leaves
 * present, the empty-text fallback of voiceDuration, the strict JSON kind each key accepts, how
 * the files list decodes, and the error path reported for the first bad key. Each test goes
 * through the shared helpers decodeOk, presentFields, expectFailures and expectKeyKinds, so a
 * failure becomes a gtest failure with the payload shown in a scoped trace. The failure tables
 * also pin the order in which the decoder reads keys, which is not the order of keys in the
 * payload text.
 */
#include "records/RecieveMessage.h"

#include "RecordTestSupport.h"

#include <gtest/gtest.h>

using namespace zorvane;
using namespace zorvane::recordtest;

namespace {

// An empty object leaves every optional field absent; voiceDuration alone is filled, with empty
// text, so presentFields lists only that name.
TEST(RecieveMessageTest, EmptyObjectDecodesWithOnlyTheVoiceDurationFallback) {
    auto decoded = decodeOk<RecieveMessage>("{}");
    ASSERT_TRUE(decoded);
    EXPECT_EQ(presentFields(*decoded), std::vector<std::string>{"voiceDuration"});
    EXPECT_EQ(decoded->voiceDuration, "");
    // The initial empty list does not survive decoding.
    EXPECT_FALSE(decoded->files.has_value());
    EXPECT_FALSE(decoded->isSeen.has_value());
    // The 25 keys swept in EveryKeyTakesOnlyItsOwnKind plus files and isSeen make 27 public
    // described fields, so adding or removing a field breaks this count.
    EXPECT_EQ(fieldNames<RecieveMessage>().size(), 27u);

    // Explicit nulls act like missing keys, voiceDuration included, which again falls back to
    // empty text.
    auto allNull = decodeOk<RecieveMessage>(R"({"id":null,"tempChatId":null,"isFromWidget":null,
        "voiceDuration":null,"files":null,"whatsAppCanReply":null})");
    ASSERT_TRUE(allNull);
    EXPECT_EQ(presentFields(*allNull), std::vector<std::string>{"voiceDuration"});
    EXPECT_EQ(allNull->voiceDuration, "");
}

// Only a missing key or null gives the fallback; present text, even empty, is kept as given.
TEST(RecieveMessageTest, VoiceDurationFallbackCoversOnlyMissingAndNull) {
    const struct {
        const char* json;
        const char* expected;
    } accepted[] = {
        {"{}", ""},
        {R"({"voiceDuration":null})", ""},
        {R"({"voiceDuration":""})", ""},
        {R"({"voiceDuration":"0:42"})", "0:42"},
    };
    for (const auto& c : accepted) {
        SCOPED_TRACE(c.json);
        auto decoded = decodeOk<RecieveMessage>(c.json);
        ASSERT_TRUE(decoded);
        EXPECT_EQ(decoded->voiceDuration, c.expected);
    }
    // A value of another kind is not replaced by the fallback; it fails with typeMismatch, the
    // default kind of Failing, at the path voiceDuration.
    expectFailures<RecieveMessage>({
        {R"({"voiceDuration":42})", "voiceDuration"},
        {R"({"voiceDuration":false})", "voiceDuration"},
        {R"({"voiceDuration":["0:42"]})", "voiceDuration"},
    });
}

// isSeen is never read from the payload: whatever the key holds, even a value of the wrong kind,
// decoding succeeds and the field stays absent.
TEST(RecieveMessageTest, IsSeenHasNoKey) {
    const char* payloads[] = {R"({"isSeen":true})", R"({"isSeen":false})", R"({"isSeen":"not even a Boolean"})"};
    for (const char* payload : payloads) {
        SCOPED_TRACE(payload);
        auto decoded = decodeOk<RecieveMessage>(payload);
        ASSERT_TRUE(decoded);
        EXPECT_FALSE(decoded->isSeen.has_value());
    }
}

// Each listed key gets values of its own kind, which must decode and fill the field, and values of
// other kinds, which must fail with typeMismatch at that key. For an integer key, for example,
// "7.0" decodes but "7.5" and "1e19" fail. files and isSeen are left out because other tests cover
// them.
TEST(RecieveMessageTest, EveryKeyTakesOnlyItsOwnKind) {
    expectKeyKinds<RecieveMessage>("{}", {{"id", Kind::integer},
                                          {"toUserId", Kind::integer},
                                          {"fromUserId", Kind::integer},
                                          {"groupId", Kind::integer},
                                          {"groupName", Kind::text},
                                          {"tempChatId", Kind::text},
                                          {"sender", Kind::text},
                                          {"content", Kind::text},
                                          {"type", Kind::text},
                                          {"forwardedTo", Kind::integer},
                                          {"customerId", Kind::integer},
                                          {"customerName", Kind::text},
                                          {"agentId", Kind::integer},
                                          {"receiver", Kind::text},
                                          {"timestamp", Kind::text},
                                          {"conversationUid", Kind::text},
                                          {"isFromWidget", Kind::boolean},
                                          {"isPrivate", Kind::boolean},
                                          {"tiggerevent", Kind::integer},
                                          {"pageId", Kind::text},
                                          {"pageName", Kind::text},
                                          {"caption", Kind::text},
                                          {"voiceDuration", Kind::text},
                                          {"source", Kind::text},
                                          {"whatsAppCanReply", Kind::boolean}});
}

// An empty array gives a present but empty list, unlike a missing key; each element decodes as its
// own record, so {} yields an element with no present fields.
TEST(RecieveMessageTest, AttachmentListIsAbsentEmptyOrFullyDecoded) {
    auto empty = decodeOk<RecieveMessage>(R"({"files":[]})");
    ASSERT_TRUE(empty);
    ASSERT_TRUE(empty->files.has_value());
    EXPECT_TRUE(empty->files->empty());

    auto two = decodeOk<RecieveMessage>(R"({"type":"file","files":[{"url":"a","isLocalFile":false},{}]})");
    ASSERT_TRUE(two);
    ASSERT_EQ(two->files->size(), 2u);
    EXPECT_EQ((*two->files)[0].url, "a");
    EXPECT_EQ((*two->files)[0].isLocalFile, false);
    EXPECT_TRUE(presentFields((*two->files)[1]).empty());
}

// Error paths join nested keys with dots and list indices with brackets, as in
// files[1].isLocalFile. A null list element reports valueNotFound, and a top-level array, string
// or null fails at the empty path. The mixed cases also show that files is read after
// whatsAppCanReply, so a bad files value is reported only when every key read before it is well
// formed.
TEST(RecieveMessageTest, BadPayloadsFailAtTheFirstKeyInReadingOrder) {
    expectFailures<RecieveMessage>({
        {R"({"id":"7"})", "id"},
        {R"({"id":7.5})", "id"},
        {R"({"isFromWidget":1})", "isFromWidget"},
        {R"({"files":{}})", "files"},
        {R"({"files":[null]})", "files[0]", ErrorKind::valueNotFound},
        {R"({"files":[{},{"isLocalFile":"true"}]})", "files[1].isLocalFile"},
        // Reading order, not text order: "id" first, "caption" before "voiceDuration", "source" before
        // "whatsAppCanReply".
        {R"({"files":5,"id":"x"})", "id"},
        {R"({"voiceDuration":5,"caption":1})", "caption"},
        {R"({"whatsAppCanReply":1,"source":5})", "source"},
        {R"({"files":"x","whatsAppCanReply":1})", "whatsAppCanReply"},
        {R"([{"id":1}])", ""},
        {R"("message")", ""},
        {"null", "", ErrorKind::valueNotFound},
    });
}

// Keys must match exactly: conversationUId and tempChatID differ from conversationUid and
// tempChatId only by case, so they are skipped like any unknown key, without error.
TEST(RecieveMessageTest, KeysOfOtherPayloadsAreIgnored) {
    auto decoded = decodeOk<RecieveMessage>(
        R"({"conversationUId":"u","tempChatID":"t","errorCode":"101","Content":"c","createdOn":"x"})");
    ASSERT_TRUE(decoded);
    EXPECT_EQ(presentFields(*decoded), std::vector<std::string>{"voiceDuration"});
}

// An echo payload decodes with each value unchanged; zero and false are kept as present values,
// and a key the payload lacks, such as agentId, stays absent.
TEST(RecieveMessageTest, EchoOfAnOwnMessageKeepsItsValues) {
    auto echo = decodeOk<RecieveMessage>(R"({"id":901,"tempChatId":"8C1F6B9E","content":"Hello","type":"text",
        "customerId":12,"timestamp":"2024-05-01T10:00:00","conversationUid":"c-uid","isFromWidget":true,
        "voiceDuration":"","files":[],"tiggerevent":0,"whatsAppCanReply":false})");
    ASSERT_TRUE(echo);
    EXPECT_EQ(echo->id, 901);
    EXPECT_EQ(echo->tempChatId, "8C1F6B9E");
    EXPECT_EQ(echo->content, "Hello");
    EXPECT_EQ(echo->customerId, 12);
    EXPECT_EQ(echo->conversationUid, "c-uid");
    EXPECT_EQ(echo->isFromWidget, true);
    EXPECT_EQ(echo->tiggerevent, 0);
    EXPECT_EQ(echo->whatsAppCanReply, false);
    EXPECT_FALSE(echo->agentId.has_value());
}

} // namespace
