/*
 * Tests the WebResponseForOrganization and WebResponseBusinessHours envelopes and their result
 * records, OrganizationData and BusinessHourModel. One shared organization payload sets all eight
 * OrganizationData keys. It is placed inside an envelope through withMember, and is also decoded
 * on its own for an exact encode and round trip. The cases check that result can be absent,
 * present but empty, or full, and that keys match with exact case. They also check that any bad
 * inner value fails the whole reply with a "result." path.
 */
#include "records/WebResponseForOrganization.h"

#include "RecordTestSupport.h"

#include <gtest/gtest.h>

using namespace zorvane;
using namespace zorvane::recordtest;

namespace {

// The same text is the expected output of encoding the decoded record, so its keys appear in the
// order OrganizationData writes them. errorCode 0 is a present value.
constexpr std::string_view organization = R"({"id":4,"orgName":"acme","email":"help@acme.test","phone":"+1 555",
    "address":"1 Main St","displayname":"Acme Support","timezone":"Europe/Berlin","errorCode":0})";

TEST(WebResponseForOrganizationTest, ResultIsAbsentEmptyOrTheOrganization) {
    // Both a missing and a null result leave result absent in both envelopes.
    const char* withoutResult[] = {"{}", R"({"isSuccess":true,"result":null})"};
    for (const char* payload : withoutResult) {
        SCOPED_TRACE(payload);
        auto org = decodeOk<WebResponseForOrganization>(payload);
        ASSERT_TRUE(org);
        EXPECT_FALSE(org->result.has_value());
        auto hours = decodeOk<WebResponseBusinessHours>(payload);
        ASSERT_TRUE(hours);
        EXPECT_FALSE(hours->result.has_value());
    }
    auto emptyOrg = decodeOk<WebResponseForOrganization>(R"({"result":{}})");
    ASSERT_TRUE(emptyOrg);
    ASSERT_TRUE(emptyOrg->result.has_value());
    EXPECT_TRUE(presentFields(*emptyOrg->result).empty());
    auto emptyHours = decodeOk<WebResponseBusinessHours>(R"({"result":{}})");
    ASSERT_TRUE(emptyHours);
    ASSERT_TRUE(emptyHours->result.has_value());
    EXPECT_TRUE(presentFields(*emptyHours->result).empty());

    // As used here, withMember puts the organization text under "result" in the envelope text. The
    // unknown key is ignored, and all eight inner fields end up present.
    auto full = decodeOk<WebResponseForOrganization>(withMember(R"({"isSuccess":true,"unknown":[1]})", "result",
                                                                organization));
    ASSERT_TRUE(full);
    EXPECT_EQ(full->isSuccess, true);
    EXPECT_EQ(full->result->displayname, "Acme Support");
    EXPECT_EQ(full->result->orgName, "acme");
    EXPECT_EQ(presentFields(*full->result).size(), 8u);
}

TEST(WebResponseForOrganizationTest, TheTwoMessageKeysAreDifferentFields) {
    // The envelope's "message" and the result's "message" are separate fields, so each keeps its
    // own text.
    auto hours = decodeOk<WebResponseBusinessHours>(
        R"({"isSuccess":true,"message":"envelope","result":{"message":"We are closed","isOnline":false}})");
    ASSERT_TRUE(hours);
    EXPECT_EQ(hours->message, "envelope");
    EXPECT_EQ(hours->result->message, "We are closed");
    EXPECT_EQ(hours->result->isOnline, false);

    // An empty message is present, while a null isOnline is absent.
    auto nullOnline = decodeOk<WebResponseBusinessHours>(R"({"result":{"message":"","isOnline":null}})");
    ASSERT_TRUE(nullOnline);
    EXPECT_EQ(nullOnline->result->message, "");
    EXPECT_FALSE(nullOnline->result->isOnline.has_value());
}

TEST(WebResponseForOrganizationTest, InnerKeysAndKinds) {
    expectKeyKinds<OrganizationData>("{}", {{"id", Kind::integer},
                                            {"orgName", Kind::text},
                                            {"email", Kind::text},
                                            {"phone", Kind::text},
                                            {"address", Kind::text},
                                            {"displayname", Kind::text},
                                            {"timezone", Kind::text},
                                            {"errorCode", Kind::integer}});
    expectKeyKinds<BusinessHourModel>("{}", {{"message", Kind::text}, {"isOnline", Kind::boolean}});

    // "displayName", "DisplayName", "orgname" and "OrgName" differ in case from "displayname" and
    // "orgName", so none of them set a field.
    auto otherCase = decodeOk<OrganizationData>(R"({"displayName":"A","DisplayName":"B","orgname":"c","OrgName":"d"})");
    ASSERT_TRUE(otherCase);
    EXPECT_TRUE(presentFields(*otherCase).empty());
}

TEST(WebResponseForOrganizationTest, FailuresInsideResultFailTheWholeReply) {
    // With errorCode "x" and orgName 1, "result.orgName" is named because orgName is read first.
    // isSuccess 1 is named before the inner displayname error because isSuccess is read before
    // result.
    expectFailures<WebResponseForOrganization>({
        {R"({"result":[]})", "result"},
        {R"({"result":"acme"})", "result"},
        {R"({"result":{"id":"4"}})", "result.id"},
        {R"({"result":{"id":2.5}})", "result.id"},
        {R"({"result":{"errorCode":"0"}})", "result.errorCode"},
        {R"({"result":{"errorCode":2.5}})", "result.errorCode"},
        {R"({"result":{"errorCode":"x","orgName":1}})", "result.orgName"},
        {R"({"id":"1","result":{"displayname":5}})", "result.displayname"},
        {R"({"isSuccess":1,"result":{"displayname":5}})", "isSuccess"},
    });
    // isOnline takes only JSON booleans, so 1, "true" and "false" all fail. With isOnline 0 and
    // message 0, "result.message" is named, so message is read first.
    expectFailures<WebResponseBusinessHours>({
        {R"({"result":{"isOnline":1}})", "result.isOnline"},
        {R"({"result":{"isOnline":"true"}})", "result.isOnline"},
        {R"({"result":{"isOnline":"false"}})", "result.isOnline"},
        {R"({"result":{"isOnline":0,"message":0}})", "result.message"},
        {R"({"result":[{"isOnline":true}]})", "result"},
        {R"({"result":true})", "result"},
        {R"([{"result":{}}])", ""},
    });
}

TEST(WebResponseForOrganizationTest, InnerRecordsEncodeOnlyWhatIsPresentAndRoundTrip) {
    // Default-built inner records write nothing. An empty message and isOnline false are present
    // and are written.
    EXPECT_TRUE(encodesTo(OrganizationData{}, "{}"));
    EXPECT_TRUE(encodesTo(BusinessHourModel{}, "{}"));
    EXPECT_TRUE(encodesTo(BusinessHourModel{.message = "Closed"}, R"({"message":"Closed"})"));
    EXPECT_TRUE(encodesTo(BusinessHourModel{.message = "", .isOnline = false}, R"({"message":"","isOnline":false})"));

    auto full = decodeOk<OrganizationData>(organization);
    ASSERT_TRUE(full);
    EXPECT_TRUE(encodesTo(*full, organization));
    expectRoundTrip(*full);
    // A negative errorCode (-3) and an empty displayname survive the round trip unchanged.
    expectRoundTrip(OrganizationData{.id = 1, .displayname = "", .errorCode = -3});
    expectRoundTrip(BusinessHourModel{.isOnline = true});
}

} // namespace
