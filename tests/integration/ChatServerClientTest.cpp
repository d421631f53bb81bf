// The REST client against the local chat server, in this process on a free loopback port.

#include "integration/ClientFixture.h"

#include "ChatServer.h"

#include "client/FileDownloader.h"
#include "platform/foundation/Base64.h"
#include "platform/foundation/FileManager.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace zorvane::testing {
namespace {

using chatserver::ChatSeed;
using chatserver::ChatServer;

// Each test starts its own loopback server and points the shared client at it; tests that need a
// token call signIn first.
class ChatServerClientTest : public ClientTest {
  protected:
    void SetUp() override {
        const auto bound = server.start(0);
        ASSERT_TRUE(bound.ok()) << bound.error().description();
        pointClientAt(server.baseUrl());
    }
    void TearDown() override { server.stop(); }

    // A chat token issued by the server for the default channel, stored as the widget stores it.
    std::string signIn() {
        // An empty token is stored when the reply carries no result, so the calls that follow run
        // with that empty token.
        Calls<WebResponnse> calls;
        ApiClient::sheard().getAccessTokenByChannelId(channel, onSuccess(calls), onFailure(calls));
        EXPECT_TRUE(waitFor(calls));
        EXPECT_EQ(calls.outcome(), "success");
        const std::string token = calls.reply && calls.reply->result ? *calls.reply->result : std::string();
        // Stored where the client reads its bearer token, so the calls that follow are authorised
        // with it.
        CustomUserDefaultChat::sheard().saveChatToken(token);
        return token;
    }

    const std::string channel = ChatSeed::standard().channels.front();
    ChatServer server;
};

TEST_F(ChatServerClientTest, TokenIsIssuedForTheChannelAndNeverPrinted) {
    const std::string token = signIn();
    ASSERT_FALSE(token.empty());
    EXPECT_TRUE(server.state().acceptsToken(token));
    EXPECT_EQ(server.state().channelOfToken(token), channel);
    // The base URL ends in a slash, so the logged request URL is only found if the client adds no
    // second one.
    EXPECT_TRUE(logContains(server.baseUrl() + "api/ChatHub/GetAccessToken")) << "exactly one / before api";
    EXPECT_FALSE(logContains(token)) << "the reply body carries the token";

    Calls<WebResponnse> unknown;
    ApiClient::sheard().getAccessTokenByChannelId("no-such-channel", onSuccess(unknown), onFailure(unknown));
    ASSERT_TRUE(waitFor(unknown));
    // An unknown channel gets an HTTP 200 reply whose isSuccess is false; the client reports that
    // as a failure carrying the status text.
    EXPECT_EQ(unknown.outcome(), "Optional(200)") << "isSuccess false fails with the reply's status";
}

TEST_F(ChatServerClientTest, HistoryOpensTheCustomerNamedByAnAddressWithPlusAndAt) {
    signIn();
    // In a query string an unencoded '+' can be read as a space, so looking the customer up by the
    // exact address shows it travelled intact.
    const std::string email = "ann+support@example.com";
    Calls<WebResponseConversationByUUID> calls;
    // Page 1 of size 15, with no conversation id and customer id 0, so the server resolves the
    // customer by email alone.
    ApiClient::sheard().getCustomerConversationsByEmail(1, 15, "", 0, email, onSuccess(calls), onFailure(calls));
    ASSERT_TRUE(waitFor(calls));
    ASSERT_EQ(calls.outcome(), "success");
    EXPECT_EQ(calls.total(), 1);
    // Both callbacks ran on the main loop.
    EXPECT_FALSE(calls.offMain);

    const auto customer = server.state().findByEmail(email);
    ASSERT_TRUE(customer.has_value()) << "the address arrived unchanged";
    EXPECT_EQ(calls.reply->id, customer->customerId);
    EXPECT_EQ(calls.reply->pageNumber, 1);
    EXPECT_EQ(calls.reply->pageSize, 15);
    ASSERT_TRUE(calls.reply->result.has_value());
    EXPECT_FALSE(logContains(email)) << "the query (and the reply) stay out of the log";
}

TEST_F(ChatServerClientTest, TopicsOrganisationAndBusinessHoursDecodeTheServersRecords) {
    signIn();
    const ChatSeed seed = ChatSeed::standard();

    Calls<WebResponseForTopics> topics;
    ApiClient::sheard().getTopicByEmail("ann@example.com", onSuccess(topics), onFailure(topics));
    Calls<WebResponseForOrganization> organisation;
    ApiClient::sheard().getOrganizationApi(onSuccess(organisation), onFailure(organisation));
    // Wednesday 10:30 UTC is inside the seeded hours, Sunday is closed.
    Calls<WebResponseBusinessHours> open, closed;
    // The day argument follows the date: 3 for Wednesday, 0 for Sunday.
    ApiClient::sheard().getIsValidateBusinessHourApi("2024-01-03 10:30:00", 3, onSuccess(open), onFailure(open));
    ApiClient::sheard().getIsValidateBusinessHourApi("2024-01-07 10:30:00", 0, onSuccess(closed), onFailure(closed));

    // The four requests run concurrently; once all have answered, running the loop until idle lets
    // a duplicate callback show up in the totals checked at the end.
    ASSERT_TRUE(waitUntil([&] { return topics.total() && organisation.total() && open.total() && closed.total(); }));
    env.runUntilIdle();
    ASSERT_EQ(topics.outcome(), "success");
    ASSERT_TRUE(topics.reply->result.has_value());
    // Equal sizes also guarantee that index 1 exists for the next check.
    ASSERT_EQ(topics.reply->result->topicList.size(), seed.topics.size());
    EXPECT_EQ(topics.reply->result->topicList[1].name, seed.topics[1].name);

    ASSERT_EQ(organisation.outcome(), "success");
    EXPECT_EQ(organisation.reply->result->orgName, seed.organisation.orgName);

    ASSERT_EQ(open.outcome(), "success");
    EXPECT_EQ(open.reply->result->isOnline, true);
    ASSERT_EQ(closed.outcome(), "success");
    EXPECT_EQ(closed.reply->result->isOnline, false);
    EXPECT_EQ(closed.reply->result->message, seed.outsideHoursMessage);
    for (int total : {topics.total(), organisation.total(), open.total(), closed.total()}) EXPECT_EQ(total, 1);
}

TEST_F(ChatServerClientTest, UploadedFileCanBeDownloadedUnderTheServersName) {
    signIn();
    const auto& documents = env.documents();

    std::string content(3000, '\0');
    // 31 is odd, so i*31 % 256 runs through all 256 byte values, NUL included, in every block of
    // 256 (i=1 gives 31, i=9 gives 279 % 256 = 23); this exercises binary data through Base64 and
    // back.
    for (std::size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>(i * 31 % 256);
    std::vector<UploadFilesDataModel> files{
        {.tempChatID = "temp-1", .file = Base64::encode(content), .fileName = "report.pdf",
         .contentType = "application/pdf", .conversationUId = "", .caption = "Q3"},
        {.tempChatID = "temp-2", .file = Base64::encode(std::string_view("second")), .fileName = "b.txt",
         .contentType = "text/plain"},
    };
    Calls<MultiFilesResponseModel> upload;
    ApiClient::sheard().uploadFilesNew(files, onSuccess(upload), onFailure(upload));
    ASSERT_TRUE(waitFor(upload));
    ASSERT_EQ(upload.outcome(), "success");
    ASSERT_TRUE(upload.reply->result.has_value());
    ASSERT_EQ(upload.reply->result->size(), 2u);
    const auto& stored = upload.reply->result->front();
    EXPECT_EQ(stored.tempChatId, "temp-1");
    EXPECT_EQ(stored.documentOrignalName, "report.pdf");
    EXPECT_EQ(stored.caption, "Q3");
    // The second file was sent without a caption and comes back with none.
    EXPECT_EQ(upload.reply->result->at(1).caption, std::nullopt);
    ASSERT_TRUE(stored.documentName.has_value());

    // Downloads by the name the server stored the file under, and saves it as report.pdf in the
    // documents folder.
    FileDownloader().DownlondFromUrl("report.pdf", server.state().fileUrl(*stored.documentName));
    ASSERT_TRUE(waitUntil([&] { return logContains("Successfully downloaded. Status code: 200"); }));
    // Drains the loop after the success line so the saved file is complete before it is read.
    env.runUntilIdle();
    const auto saved = FileManager::defaultManager().contents(documents / "report.pdf");
    ASSERT_TRUE(saved.has_value());
    EXPECT_EQ(std::string(saved->begin(), saved->end()), content);
}

TEST_F(ChatServerClientTest, EveryBearerCallWithATokenTheServerNeverIssuedFailsWith401) {
    // A token this server never issued; there is no sign-in in this test.
    CustomUserDefaultChat::sheard().saveChatToken("not-a-token-of-this-server");
    Calls<WebResponseConversationByUUID> history;
    Calls<WebResponseForTopics> topics;
    Calls<WebResponseForOrganization> organisation;
    Calls<WebResponseBusinessHours> hours;
    Calls<MultiFilesResponseModel> upload;
    auto& client = ApiClient::sheard();
    client.getCustomerConversationsByEmail(1, 15, "", 0, "ann@example.com", onSuccess(history), onFailure(history));
    client.getTopicByEmail("ann@example.com", onSuccess(topics), onFailure(topics));
    client.getOrganizationApi(onSuccess(organisation), onFailure(organisation));
    client.getIsValidateBusinessHourApi("2024-01-03 10:30:00", 3, onSuccess(hours), onFailure(hours));
    // "aGk=" is the Base64 of "hi".
    client.uploadFilesNew({{.file = "aGk=", .fileName = "a.txt"}}, onSuccess(upload), onFailure(upload));
    ASSERT_TRUE(waitUntil(
        [&] { return history.total() && topics.total() && organisation.total() && hours.total() && upload.total(); }));
    env.runUntilIdle();
    EXPECT_EQ(history.outcome(), "Optional(401)");
    EXPECT_EQ(topics.outcome(), "Optional(401)");
    EXPECT_EQ(organisation.outcome(), "Optional(401)");
    EXPECT_EQ(hours.outcome(), "Optional(401)");
    EXPECT_EQ(upload.outcome(), "Optional(401)");
    // Every call's callbacks ran exactly once.
    for (int total : {history.total(), topics.total(), organisation.total(), hours.total(), upload.total()})
        EXPECT_EQ(total, 1);
    // The rejected upload left no bytes on the server.
    EXPECT_EQ(server.state().storedFileBytes(), 0u);
}

} // namespace
} // namespace zorvane::testing
