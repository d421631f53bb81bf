/*
 * Checks how WebResponseForTopics and its nested TopicDataModel and TopicDataModelClass decode
 * from JSON and encode back, using the shared record test helpers. A reply's result is optional.
 * Once result is present, topicList is required, while status and every topic field stay optional.
 * Unknown keys are skipped and key matching is case-sensitive. A failure is reported at the path
 * of the first bad value, in the order the decoder reads keys. Encoding writes only present
 * fields, so a decoded topic round-trips.
 */
#include "records/WebResponseForTopics.h"

#include "RecordTestSupport.h"

#include <gtest/gtest.h>

using namespace zorvane;
using namespace zorvane::recordtest;

namespace {

TEST(WebResponseForTopicsTest, ResultIsAbsentOrATopicModelWithItsList) {
    // A missing key, a bare reply and an explicit null all leave result empty, and none of them is
    // an error.
    const char* withoutResult[] = {"{}", R"({"isSuccess":true})", R"({"isSuccess":true,"result":null})"};
    for (const char* payload : withoutResult) {
        SCOPED_TRACE(payload);
        auto reply = decodeOk<WebResponseForTopics>(payload);
        ASSERT_TRUE(reply);
        EXPECT_FALSE(reply->result.has_value());
    }

    auto emptyList = decodeOk<WebResponseForTopics>(R"({"isSuccess":true,"result":{"topicList":[]}})");
    ASSERT_TRUE(emptyList);
    ASSERT_TRUE(emptyList->result.has_value());
    // Inside result only topicList is required, so status stays empty when it is left out.
    EXPECT_FALSE(emptyList->result->status.has_value());
    EXPECT_TRUE(emptyList->result->topicList.empty());

    // Unknown keys at both levels ("extra") are skipped, and a topic may carry any subset of its
    // fields, down to none.
    auto menu = decodeOk<WebResponseForTopics>(R"({"isSuccess":true,"message":"","id":1,"result":{"status":false,
        "topicList":[{"topicId":5,"name":"Billing","isGroupAssigned":true,"groupId":3},{"name":"Sales"},{}],
        "extra":1},"extra":{"a":[]}})");
    ASSERT_TRUE(menu);
    EXPECT_EQ(menu->result->status, false);
    const auto& topics = menu->result->topicList;
    ASSERT_EQ(topics.size(), 3u);
    EXPECT_EQ(topics[0].topicId, 5);
    EXPECT_EQ(topics[0].name, "Billing");
    EXPECT_EQ(topics[1].name, "Sales");
    EXPECT_TRUE(presentFields(topics[2]).empty());
}

TEST(WebResponseForTopicsTest, FailuresAnywhereFailTheWholeReply) {
    // Each entry gives the payload, the path where decoding must stop and, where it matters, the
    // error kind. A missing topicList is keyNotFound, while an explicit null is valueNotFound. A
    // null topic inside the list is reported at its index, here [1]. A top-level array fails at
    // the empty path.
    expectFailures<WebResponseForTopics>({
        {R"({"isSuccess":true,"result":{"status":true}})", "result.topicList", ErrorKind::keyNotFound},
        {R"({"isSuccess":true,"result":{"topicList":null}})", "result.topicList", ErrorKind::valueNotFound},
        {R"({"result":{"topicList":[{},null]}})", "result.topicList[1]", ErrorKind::valueNotFound},
        {R"({"result":{"topicList":["Billing"]}})", "result.topicList[0]"},
        {R"({"result":{"topicList":[{"topicId":"5"}]}})", "result.topicList[0].topicId"},
        {R"({"result":{"topicList":[{"topicId":5,"name":"a"},{"isActive":1}]}})", "result.topicList[1].isActive"},
        {R"({"result":{"topicList":{}}})", "result.topicList"},
        {R"({"result":[]})", "result"},
        {R"({"result":"topics"})", "result"},
        // "status" is read before "topicList"; "result" before "id".
        {R"({"result":{"topicList":5,"status":"x"}})", "result.status"},
        {R"({"id":"1","result":{"status":true}})", "result.topicList", ErrorKind::keyNotFound},
        {R"({"id":"1","result":{"topicList":[]}})", "id"},
        // Within a topic, declaration order.
        {R"({"result":{"topicList":[{"isActive":1,"botSchedule":"x","name":5}]}})", "result.topicList[0].name"},
        {R"([{"result":{"topicList":[]}}])", ""},
    });
}

TEST(WebResponseForTopicsTest, TopicKeysAndKinds) {
    // The count catches a field added to the topic without being listed in the kinds below.
    EXPECT_EQ(fieldNames<TopicDataModelClass>().size(), 13u);
    expectKeyKinds<TopicDataModelClass>("{}", {{"topicId", Kind::integer},
                                               {"channelId", Kind::text},
                                               {"groupId", Kind::integer},
                                               {"botId", Kind::integer},
                                               {"name", Kind::text},
                                               {"message", Kind::text},
                                               {"profilePic", Kind::text},
                                               {"isGroupAssigned", Kind::boolean},
                                               {"topicVisibility", Kind::integer},
                                               {"customText", Kind::text},
                                               {"isTriggerBot", Kind::boolean},
                                               {"botSchedule", Kind::integer},
                                               {"isActive", Kind::boolean}});
    // The base object carries the required topicList, so that only status is varied here.
    expectKeyKinds<TopicDataModel>(R"({"topicList":[]})", {{"status", Kind::boolean}});
    expectKeyKinds<WebResponseForTopics>("{}",
                                         {{"isSuccess", Kind::boolean}, {"message", Kind::text}, {"id", Kind::integer}});

    // Key matching is case-sensitive: differently cased names are treated as unknown keys and
    // dropped, not rejected.
    auto otherCase = decodeOk<TopicDataModelClass>(R"({"TopicId":5,"channelID":"c","ismessage":"m"})");
    ASSERT_TRUE(otherCase);
    EXPECT_TRUE(presentFields(*otherCase).empty());
}

TEST(WebResponseForTopicsTest, TopicRecordsEncodeOnlyWhatIsPresent) {
    // topicList is always written, even when empty, while an absent status is left out entirely.
    EXPECT_TRUE(encodesTo(TopicDataModel{}, R"({"topicList":[]})"));
    EXPECT_TRUE(encodesTo(TopicDataModelClass{}, "{}"));
    EXPECT_TRUE(encodesTo(TopicDataModel{.status = true, .topicList = {TopicDataModelClass{.name = "A"}, {}}},
                          R"({"status":true,"topicList":[{"name":"A"},{}]})"));

    // A decoded topic keeps exactly its present fields: false stays, null and unknown keys go.
    constexpr std::string_view topic = R"({"topicId":5,"channelId":"c","groupId":0,"botId":9,"name":"Billing",
        "message":"","profilePic":"p.png","isGroupAssigned":false,"topicVisibility":1,"customText":"",
        "isTriggerBot":true,"botSchedule":0,"isActive":false})";
    // Falsy values (false, 0, empty strings) still count as present, so all 13 fields survive and
    // re-encode to the same text.
    auto full = decodeOk<TopicDataModelClass>(topic);
    ASSERT_TRUE(full);
    EXPECT_EQ(presentFields(*full).size(), 13u);
    EXPECT_TRUE(encodesTo(*full, topic));
    expectRoundTrip(*full);

    // Both null and an unknown key leave nothing present, so only isActive is written back.
    auto sparse = decodeOk<TopicDataModelClass>(R"({"isActive":false,"name":null,"colour":"red"})");
    ASSERT_TRUE(sparse);
    EXPECT_TRUE(encodesTo(*sparse, R"({"isActive":false})"));

    // A list that mixes a full topic and an empty one must also survive an encode followed by a
    // decode.
    expectRoundTrip(TopicDataModel{.topicList = {*full, TopicDataModelClass{}}});
}

} // namespace
