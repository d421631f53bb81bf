/*
 * Pins down the JSON contract of the ConversationsByUUID message record and of the two payloads
 * that carry lists of it. Decoding requires only id, and every other field is optional, with null
 * counting as absent. Encoding writes only present fields. A default record therefore carries id
 * and four fields with initial values, while an absent field writes no key at all. Errors report
 * their kind and the dotted, indexed path of the first bad key in declaration order.
 */
#include "records/ConversationsByUUID.h"

#include "RecordTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace zorvane;
using namespace zorvane::recordtest;

namespace {

// Every key of a message, each present and not null.
constexpr std::string_view fullMessage = R"({
    "id": 42, "customerId": 7, "customerConnectionId": "conn-1", "customerEmail": "a@example.com",
    "toUserId": 3, "agentId": 4, "status": 1, "tempChatId": "8C1F6B9E-1111-4A6B-9A3D-0123456789AB",
    "fromUserId": 5, "groupId": 6, "conversationId": 77, "content": "Hello", "timestamp": "2024-05-01T10:00:00",
    "sender": "Agent", "receiver": "Customer", "type": "file", "source": "Mobile_IOS", "groupName": "Support",
    "forwardedTo": 0, "tiggerevent": 2, "customerName": "Ann", "conversationUid": "c-uid",
    "isAgentReplied": true, "isResolved": false, "isFromWidget": true, "isPrivate": false,
    "childConversationCount": 0, "conversationType": "multimedia", "pageId": "", "pageName": "",
    "base64Image": "", "fileLocalUri": "file:///tmp/a.png", "isRecordUpdated": false,
    "isNewMessageReceive": true, "isDownloading": false, "isSeen": true, "isUpdateStatus": true,
    "isShowLocalFiles": false, "isNotNewChat": false, "isWelcomeMessage": false, "caption": "cap",
    "isFailed": false, "isReceived": true, "topicId": 0, "createdOn": 86400.5, "topicMessage": "",
    "rating": 5, "feedback": "Great", "voiceDuration": "0:07", "isFeedback": true,
    "files": [{"url": "https://example.com/a.png", "type": "png"}, {}]
})";

// id is not optional and encodes as 0. The other four hold initial values, and resetting them
// leaves only id.
constexpr std::string_view emptyRecordJson =
    R"({"id":0,"isFromWidget":false,"base64Image":"","isFailed":false,"isReceived":false})";

TEST(ConversationsByUUIDTest, EmptyRecordEncodesItsFiveInitialValuesAndDecodesBack) {
    EXPECT_TRUE(encodesTo(ConversationsByUUID{}, emptyRecordJson));

    auto back = decodeOk<ConversationsByUUID>(emptyRecordJson);
    ASSERT_TRUE(back);
    // An empty difference string means every field matches.
    EXPECT_EQ(firstDifference(*back, ConversationsByUUID{}), "");

    // Initial values serve construction only: a decoded record without those keys has them absent.
    auto onlyId = decodeOk<ConversationsByUUID>(R"({"id":0})");
    ASSERT_TRUE(onlyId);
    // firstDifference names the first field that differs and how it differs. Here that is
    // isFromWidget, the first of the initialised optionals in declaration order.
    EXPECT_EQ(firstDifference(*onlyId, ConversationsByUUID{}), "isFromWidget: absent, then present");
    // Re-encoding writes only id, because the four are absent.
    EXPECT_TRUE(encodesTo(*onlyId, R"({"id":0})"));
}

TEST(ConversationsByUUIDTest, AnObjectWithOnlyIdLeavesAllFiftyOtherFieldsAbsent) {
    auto decoded = decodeOk<ConversationsByUUID>(R"({"id":7})");
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->id, 7);
    EXPECT_EQ(presentFields(*decoded), std::vector<std::string>{"id"});
    // 51 fields: the 50 keys of the kinds test plus the files list.
    EXPECT_EQ(fieldNames<ConversationsByUUID>().size(), 51u);

    auto nulls = decodeOk<ConversationsByUUID>(
        R"({"id":7,"isFromWidget":null,"base64Image":null,"isFailed":null,"isReceived":null,"files":null})");
    ASSERT_TRUE(nulls);
    EXPECT_EQ(presentFields(*nulls), std::vector<std::string>{"id"});
}

TEST(ConversationsByUUIDTest, EveryKeyTakesOnlyItsOwnKind) {
    // Each pair maps a key to the one value kind it accepts, starting from the smallest valid
    // payload. files is not listed here because the attachment test covers it.
    expectKeyKinds<ConversationsByUUID>(
        R"({"id":1})",
        {{"id", Kind::integer},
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
         {"tiggerevent", Kind::integer},
         {"customerName", Kind::text},
         {"conversationUid", Kind::text},
         {"isAgentReplied", Kind::boolean},
         {"isResolved", Kind::boolean},
         {"isFromWidget", Kind::boolean},
         {"isPrivate", Kind::boolean},
         {"childConversationCount", Kind::integer},
         {"conversationType", Kind::text},
         {"pageId", Kind::text},
         {"pageName", Kind::text},
         {"base64Image", Kind::text},
         {"fileLocalUri", Kind::text},
         {"isRecordUpdated", Kind::boolean},
         {"isNewMessageReceive", Kind::boolean},
         {"isDownloading", Kind::boolean},
         {"isSeen", Kind::boolean},
         {"isUpdateStatus", Kind::boolean},
         {"isShowLocalFiles", Kind::boolean},
         {"isNotNewChat", Kind::boolean},
         {"isWelcomeMessage", Kind::boolean},
         {"caption", Kind::text},
         {"isFailed", Kind::boolean},
         {"isReceived", Kind::boolean},
         {"topicId", Kind::integer},
         {"createdOn", Kind::date},
         {"topicMessage", Kind::text},
         {"rating", Kind::integer},
         {"feedback", Kind::text},
         {"voiceDuration", Kind::text},
         {"isFeedback", Kind::boolean}});
}

TEST(ConversationsByUUIDTest, BadPayloadsFailAtTheFirstKeyInReadingOrder) {
    // Each case gives a payload, the expected error path and, optionally, the kind, and an empty
    // path means the top-level value was wrong. The value -9223372036854775809 is one below the
    // int64 minimum, so it does not fit id. In the mixed case the error is at customerId and not
    // at files or rating, because customerId is declared before them and files comes last.
    expectFailures<ConversationsByUUID>({
        {"{}", "id", ErrorKind::keyNotFound},
        {R"({"id":null})", "id", ErrorKind::valueNotFound},
        {R"({"id":"7"})", "id"},
        {R"({"id":7.5})", "id"},
        {R"({"id":-9223372036854775809})", "id"},
        {R"({"id":1,"isSeen":1})", "isSeen"},
        {R"({"id":1,"rating":4.5})", "rating"},
        {R"({"id":1,"topicId":"3"})", "topicId"},
        {R"({"id":1,"isResolved":0})", "isResolved"},
        {R"({"id":1,"createdOn":"2024-05-01T10:00:00"})", "createdOn"},
        // Declaration order decides, not the order of the members in the text.
        {R"({"files":5,"rating":"x","id":1,"customerId":true})", "customerId"},
        {R"({"isFeedback":1,"voiceDuration":2,"id":1})", "voiceDuration"},
        {R"({"customerId":"x","id":"y"})", "id"},
        {R"([{"id":1}])", ""},
        {"7", ""},
    });
}

TEST(ConversationsByUUIDTest, AttachmentListIsAbsentEmptyOrFullyDecoded) {
    // The attachment list has three states: null gives no list, [] an empty list, and [{}] one
    // file with no fields present.
    auto none = decodeOk<ConversationsByUUID>(R"({"id":1,"files":null})");
    ASSERT_TRUE(none);
    EXPECT_FALSE(none->files.has_value());

    auto empty = decodeOk<ConversationsByUUID>(R"({"id":1,"files":[]})");
    ASSERT_TRUE(empty);
    ASSERT_TRUE(empty->files.has_value());
    EXPECT_TRUE(empty->files->empty());

    auto one = decodeOk<ConversationsByUUID>(R"({"id":1,"files":[{}]})");
    ASSERT_TRUE(one);
    ASSERT_EQ(one->files->size(), 1u);
    EXPECT_TRUE(presentFields(one->files->front()).empty());

    // Element errors carry the index, and nested fields append their own key, as in
    // files[1].isLocalFile. A null element is valueNotFound, not an absent file.
    expectFailures<ConversationsByUUID>({
        {R"({"id":1,"files":{}})", "files"},
        {R"({"id":1,"files":"x"})", "files"},
        {R"({"id":1,"files":[null]})", "files[0]", ErrorKind::valueNotFound},
        {R"({"id":1,"files":[{},"x"]})", "files[1]"},
        {R"({"id":1,"files":[{},{"url":"u","isLocalFile":1}]})", "files[1].isLocalFile"},
    });
}

TEST(ConversationsByUUIDTest, CreatedOnIsSecondsSinceTheReferenceDate) {
    auto zero = decodeOk<ConversationsByUUID>(R"({"id":1,"createdOn":0})");
    ASSERT_TRUE(zero);
    // Date(0) is the reference date itself, and Date holds seconds measured from it.
    EXPECT_EQ(zero->createdOn, Date(0));

    auto later = decodeOk<ConversationsByUUID>(R"({"id":1,"createdOn":86400.5})");
    ASSERT_TRUE(later);
    // By this check the reference date lies 978307200 seconds after the 1970 epoch, so 86400.5
    // maps to that sum.
    EXPECT_EQ(later->createdOn, Date::fromTimeIntervalSince1970(978307200.0 + 86400.5));

    ConversationsByUUID atReference;
    atReference.createdOn = Date::fromTimeIntervalSince1970(978307200.0);
    auto encoded = json::encodeValue(atReference);
    ASSERT_TRUE(encoded.ok());
    const auto& createdOn = encoded->as_object().at("createdOn");
    // A whole number of seconds, here 0 at the reference date, is written as a JSON integer and
    // not as a fraction.
    EXPECT_TRUE(createdOn.is_int64()) << json::serialize(createdOn);
    // A fractional value keeps its fraction, and the default fields are written alongside it.
    EXPECT_TRUE(encodesTo(ConversationsByUUID{.createdOn = Date(86400.5)},
                          R"({"id":0,"isFromWidget":false,"base64Image":"","isFailed":false,"isReceived":false,
                              "createdOn":86400.5})"));
}

TEST(ConversationsByUUIDTest, PresentFalseZeroAndEmptyTextAreWritten) {
    ConversationsByUUID record;
    record.id = 0;
    record.isResolved = false;
    record.topicId = 0;
    record.content = "";
    record.files = std::vector<FileDataModel>{};
    // Present values are written even when they are false, zero or empty, next to the four initial
    // values.
    EXPECT_TRUE(encodesTo(record, R"({"id":0,"isFromWidget":false,"base64Image":"","isFailed":false,
        "isReceived":false,"isResolved":false,"topicId":0,"content":"","files":[]})"));

    // Absent fields write no key at all, never null.
    ConversationsByUUID cleared;
    cleared.isFromWidget.reset();
    cleared.base64Image.reset();
    cleared.isFailed.reset();
    cleared.isReceived.reset();
    EXPECT_TRUE(encodesTo(cleared, R"({"id":0})"));
}

TEST(ConversationsByUUIDTest, KeysOfOtherRecordsAreIgnored) {
    // Unknown keys are skipped without error and dropped on re-encoding. This includes case
    // variants of real keys such as ID and IsSeen.
    auto decoded = decodeOk<ConversationsByUUID>(
        R"({"id":1,"conversationUId":"u","tempChatID":"t","errorCode":"101","ID":2,"IsSeen":true,
            "documentOriginalName":"d","channelId":"c"})");
    ASSERT_TRUE(decoded);
    EXPECT_EQ(presentFields(*decoded), std::vector<std::string>{"id"});
    EXPECT_TRUE(encodesTo(*decoded, R"({"id":1})"));
}

TEST(ConversationsByUUIDTest, DecodingThenEncodingKeepsExactlyThePresentListedMembers) {
    auto full = decodeOk<ConversationsByUUID>(fullMessage);
    ASSERT_TRUE(full);
    // The full sample sets all 51 fields, so encoding reproduces it key for key.
    EXPECT_EQ(presentFields(*full).size(), 51u);
    EXPECT_TRUE(encodesTo(*full, fullMessage));
    expectRoundTrip(*full);

    // Unlisted members are dropped and nulls are never written back.
    auto partial = decodeOk<ConversationsByUUID>(
        R"({"id":3,"content":"hi","rating":null,"unknown":{"a":1},"files":[{"url":"u","extra":1}]})");
    ASSERT_TRUE(partial);
    // The unknown object and the file's extra key are dropped, and the null rating is not written
    // back.
    EXPECT_TRUE(encodesTo(*partial, R"({"id":3,"content":"hi","files":[{"url":"u"}]})"));
}

TEST(ConversationsByUUIDTest, MemberwiseRecordRoundTripsFieldForField) {
    expectRoundTrip(ConversationsByUUID{});
    // Edge values: the int64 extremes, non-ASCII text with a quote and a newline, an explicit
    // nullopt, a present false, a negative fractional date, empty text, and a file with one field
    // set.
    expectRoundTrip(ConversationsByUUID{.id = std::numeric_limits<std::int64_t>::min(),
                                        .customerId = std::numeric_limits<std::int64_t>::max(),
                                        .content = "مرحبا \"quoted\" \n line",
                                        .isFromWidget = std::nullopt,
                                        .isSeen = false,
                                        .createdOn = Date(-12.25),
                                        .voiceDuration = "",
                                        .files = std::vector<FileDataModel>{FileDataModel{.isLocalFile = false}}});
}

TEST(ConversationsByUUIDTest, ListsEncodeAsArraysInOrder) {
    // Each element encodes on its own. The first omits isFromWidget and the second omits
    // base64Image, and an empty list is [].
    const std::vector<ConversationsByUUID> two{ConversationsByUUID{.id = 1, .isFromWidget = std::nullopt},
                                               ConversationsByUUID{.id = 2, .base64Image = std::nullopt}};
    EXPECT_TRUE(encodesTo(two, R"([{"id":1,"base64Image":"","isFailed":false,"isReceived":false},
                                   {"id":2,"isFromWidget":false,"isFailed":false,"isReceived":false}])"));
    EXPECT_TRUE(encodesTo(std::vector<ConversationsByUUID>{}, "[]"));
}

TEST(ConversationsByUUIDTest, EncoderErrorsReachTheCallerWithTheirPath) {
    const Date notANumber(std::numeric_limits<double>::quiet_NaN());
    // NaN has no JSON number form, so encoding fails with invalidValue at createdOn.
    auto single = json::encode(ConversationsByUUID{.createdOn = notANumber});
    ASSERT_FALSE(single.ok());
    EXPECT_EQ(single.error().kind, ErrorKind::invalidValue);
    EXPECT_EQ(single.error().path, "createdOn");

    auto inList = json::encode(QueueConversationModel{
        .listConversationVM = std::vector<ConversationsByUUID>{ConversationsByUUID{}, ConversationsByUUID{.createdOn = notANumber}}});
    ASSERT_FALSE(inList.ok());
    EXPECT_EQ(inList.error().path, "listConversationVM[1].createdOn");
}

TEST(ConversationsByUUIDTest, SyncPayloadListIsOptional) {
    // A missing list and a null list both decode as absent, and an absent list encodes as {}. An
    // empty list is kept and written back as [].
    auto empty = decodeOk<QueueConversationModel>("{}");
    ASSERT_TRUE(empty);
    EXPECT_FALSE(empty->listConversationVM.has_value());
    EXPECT_TRUE(encodesTo(QueueConversationModel{}, "{}"));

    auto null = decodeOk<QueueConversationModel>(R"({"listConversationVM":null})");
    ASSERT_TRUE(null);
    EXPECT_FALSE(null->listConversationVM.has_value());

    auto emptyList = decodeOk<QueueConversationModel>(R"({"listConversationVM":[]})");
    ASSERT_TRUE(emptyList);
    ASSERT_TRUE(emptyList->listConversationVM.has_value());
    EXPECT_TRUE(emptyList->listConversationVM->empty());
    EXPECT_TRUE(encodesTo(*emptyList, R"({"listConversationVM":[]})"));

    auto two = decodeOk<QueueConversationModel>(R"({"listConversationVM":[{"id":2},{"id":1,"content":"x"}]})");
    ASSERT_TRUE(two);
    ASSERT_EQ(two->listConversationVM->size(), 2u);
    EXPECT_EQ((*two->listConversationVM)[0].id, 2);
    EXPECT_EQ((*two->listConversationVM)[1].content, "x");
    expectRoundTrip(*two);

    // Element 1 fails because it lacks the required id. The null element, a wrong type inside a
    // file, a list given as an object and a top-level array each fail at their own path.
    expectFailures<QueueConversationModel>({
        {R"({"listConversationVM":[{"id":1},{"content":"no id"}]})", "listConversationVM[1].id",
         ErrorKind::keyNotFound},
        {R"({"listConversationVM":[{"id":1},null]})", "listConversationVM[1]", ErrorKind::valueNotFound},
        {R"({"listConversationVM":[{"id":1,"files":[{"url":5}]}]})", "listConversationVM[0].files[0].url"},
        {R"({"listConversationVM":{"id":1}})", "listConversationVM"},
        {"[]", ""},
    });
}

TEST(ConversationsByUUIDTest, BulkPayloadListIsRequired) {
    // This list is not optional, so a default value encodes as an empty array, and a missing or
    // null key fails to decode.
    EXPECT_TRUE(encodesTo(BulkConversationModel{}, R"({"conversationVMList":[]})"));

    auto empty = decodeOk<BulkConversationModel>(R"({"conversationVMList":[]})");
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->conversationVMList.empty());

    BulkConversationModel two{.conversationVMList = {ConversationsByUUID{.id = 1, .tempChatId = "a"},
                                                     ConversationsByUUID{.id = 2, .tempChatId = "b"}}};
    expectRoundTrip(two);

    // Key matching is case-sensitive: ConversationVMList does not count, so the required key is
    // reported missing.
    expectFailures<BulkConversationModel>({
        {"{}", "conversationVMList", ErrorKind::keyNotFound},
        {R"({"conversationVMList":null})", "conversationVMList", ErrorKind::valueNotFound},
        {R"({"conversationVMList":[{"id":1},{"id":"2"}]})", "conversationVMList[1].id"},
        {R"({"conversationVMList":[{"id":1},{}]})", "conversationVMList[1].id", ErrorKind::keyNotFound},
        {R"({"ConversationVMList":[]})", "conversationVMList", ErrorKind::keyNotFound},
    });
}

} // namespace
