/*
 * Decodes and encodes each record type from the records headers once, as a quick check that all of
 * them build and link against the json layer. Only a few results are asserted. The rest only have
 * to run, and the encoded text and one error message are printed to standard output for reading.
 */
#include "records/ConversationsByUUID.h"
#include "records/Conversations.h"
#include "records/NewChatMessage.h"
#include "records/ReadReceiptRequest.h"
#include "records/RecieveMessage.h"
#include "records/RefreshTokenResponse.h"
#include "records/SendMessageModel.h"
#include "records/UploadFilesData.h"
#include "records/UploadFilesDataModel.h"
#include "records/UserChatSettingModel.h"
#include "records/WebResponseForOrganization.h"
#include "records/WebResponseForTopics.h"
#include "records/WebResponnse.h"

#include <gtest/gtest.h>

using namespace zorvane;

TEST(Smoke, RoundTrip) {
    auto r = json::decode<ConversationsByUUID>(R"({"id":7,"files":[{"url":"x"}],"createdOn":86400.5})");
    ASSERT_TRUE(r.ok()) << r.error().message;
    EXPECT_EQ(r->id, 7);
    auto e = json::encode(*r);
    ASSERT_TRUE(e.ok());
    std::cout << *e << "\n";
    // The second row's "id" is text, not a number, so decoding the whole envelope is expected to
    // fail rather than drop that one row.
    auto bad = json::decode<WebResponseConversationByUUID>(R"({"result":[{"id":1},{"id":"x"}]})");
    ASSERT_FALSE(bad.ok());
    std::cout << bad.error().message << "\n";
    auto m = json::decode<MultiFilesResponseModel>(R"({"isSuccess":true,"result":[{}]})");
    ASSERT_TRUE(m.ok());
    auto u = json::decode<UserChatSettingWebresponse>(R"({"response":{"customerId":"a"}})");
    ASSERT_TRUE(u.ok());
    std::cout << *json::encode(*u) << "\n";
    auto rm = json::decode<RecieveMessage>("{}");
    ASSERT_TRUE(rm.ok());
    // With convertFromSnakeCase, the payload key "refresh_token" is matched to the refreshToken
    // field, as the next assertion checks.
    auto rt = json::decode<RefreshTokenResponse>(R"({"response":{"refresh_token":"a"}})", {json::KeyDecoding::convertFromSnakeCase});
    ASSERT_TRUE(rt.ok());
    EXPECT_EQ(rt->response.refreshToken, "a");
    // From here on the results are discarded. These calls only have to decode empty objects and
    // encode default-built records without stopping the test.
    json::decode<Conversations>("{}");
    json::decode<WebResponseForTopics>("{}");
    json::decode<WebResponseForOrganization>("{}");
    json::decode<WebResonseUploadFile>("{}");
    json::encode(SendMessageModel{}); json::encode(NewChatMessage{}); json::encode(files{});
    json::encode(ReadReceiptRequest{}); json::encode(WebResponseNew<files>{}); json::encode(FileUploadData{});
}
