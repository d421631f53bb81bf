// The chat screen's history paging with the real REST client against the local chat server, in this
// process on a free loopback port; the hub side is the recording connection.

#include "integration/ClientFixture.h"

#include "ChatServer.h"

#include "chat/ChatViewController.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/Window.h"
#include "store/DatabaseChat.h"
#include "support/RecordingHubConnection.h"

#include <boost/json/parse.hpp>
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace zorvane::testing {
namespace {

using chatserver::AgentMessage;
using chatserver::ChatSeed;
using chatserver::ChatServer;
using chatserver::CustomerMessage;

// The real client, noting which pages the screen asks for.
class PageNotingApiClient : public ApiClient {
  public:
    // Records the requested page number, then hands every argument and both callbacks unchanged to
    // the real client, so the screen's paging behaves exactly as in the app while the test sees
    // each request.
    void getCustomerConversationsByEmail(std::int64_t pageNumber, std::int64_t pageSize,
                                         const std::string& conversationUId, std::int64_t customerId,
                                         const std::string& email, Success<WebResponseConversationByUUID> onSuccess,
                                         Failure onFailure) override {
        // Recorded before the request is sent, so a page asked for twice shows up twice and a
        // request that later fails is still counted.
        pages.push_back(pageNumber);
        ApiClient::getCustomerConversationsByEmail(pageNumber, pageSize, conversationUId, customerId, email,
                                                   std::move(onSuccess), std::move(onFailure));
    }
    // Page numbers in the order the screen requested them, duplicates kept; the test compares this
    // whole sequence.
    std::vector<std::int64_t> pages;
};

// Each test gets its own loopback server, its own page-noting client and a freshly created chat
// database shared between the screen and the test.
class ChatScreenHistoryTest : public ClientTest {
  protected:
    void SetUp() override {
        // Port 0 lets the server bind any free loopback port; SetUp stops right there if binding
        // fails.
        const auto bound = server.start(0);
        ASSERT_TRUE(bound.ok()) << bound.error().description();
        pointClientAt(server.baseUrl());
        // Made only after pointClientAt, because the client fixes its REST root when it is made.
        api = std::make_shared<PageNotingApiClient>();
        store->CreateChatDatabase();
    }
    void TearDown() override {
        // The screen is still null when a test fails before opening it.
        if (screen) screen->close();
        screen.reset();
        server.stop();
    }

    // A customer whose conversation holds `count` messages, customer's and agent's by turns, oldest first.
    chatserver::ConversationRef customerWithHistory(int count) {
        const auto customer = server.state().openCustomer("ann@example.com", {}, "Ann");
        EXPECT_TRUE(customer.ok());
        // Odd numbers are the customer's and even numbers the agent's, so 40 messages give 20
        // agent messages, the 20 read receipts the test counts.
        for (int n = 1; n <= count; ++n) {
            const auto text = "message " + std::to_string(n);
            if (n % 2) EXPECT_TRUE(server.state().addCustomerMessage(CustomerMessage{customer->conversationUid, text}));
            else EXPECT_TRUE(server.state().addAgentMessage(AgentMessage{customer->conversationUid, text}));
        }
        return *customer;
    }

    // Writes this customer's channel, conversation, id and email into the shared settings before
    // the screen is made, then injects the recording hub factory, the page-noting client and the
    // test's store.
    ChatViewController& open(const chatserver::ConversationRef& customer) {
        auto& settings = CustomUserDefaultChat::sheard();
        settings.saveChannelId(ChatSeed::standard().channels.front());
        settings.saveConversationUuID(customer.conversationUid);
        settings.saveCustomerId(customer.customerId);
        settings.saveCustomerEmail(customer.email);
        screen = ChatViewController::instantiate(ChatServices({.hubConnectionFactory = hubs.function(),
                                                               .apiClient = api,
                                                               .store = store}));
        EXPECT_TRUE(screen);
        window->setRootViewController(screen);
        window->makeKeyAndVisible();
        (void)screen->view();
        return *screen;
    }

    // Scrolls to the oldest row until the screen asks for nothing more; bounded by the page count.
    void scrollThroughHistory(ChatViewController& chat) {
        // Ten rounds is far more than the three pages 40 messages take here, so a screen that
        // keeps requesting pages fails instead of looping forever.
        for (int attempt = 0; attempt < 10; ++attempt) {
            // The page count is read only after any page in flight has arrived, so a request that
            // is still loading is not taken for a new one.
            ASSERT_TRUE(waitUntil([&] { return !chat.isLoading; }));
            const auto before = api->pages.size();
            auto table = chat.chatTableView.lock();
            // Fakes the display of the last row, which holds the oldest message because the list
            // runs newest first; the cell is a throwaway.
            chat.willDisplay(*table, *std::make_shared<TableViewCell>(),
                             IndexPath(static_cast<int>(chat.conversationArrayList.size()) - 1, 0));
            // A scroll that triggers no request means the history is exhausted.
            if (api->pages.size() == before) return;
        }
        ADD_FAILURE() << "the screen kept asking for pages";
    }

    ChatServer server;
    std::shared_ptr<PageNotingApiClient> api;
    std::shared_ptr<DatabaseChat> store = std::make_shared<DatabaseChat>();
    RecordingHubConnection::Factory hubs;
    std::shared_ptr<Window> window = std::make_shared<Window>(Rect{0, 0, 375, 667});
    std::shared_ptr<ChatViewController> screen;
};

TEST_F(ChatScreenHistoryTest, ScrollingBringsTheWholeConversationOnceInOrderAndAcknowledgesTheAgentsMessages) {
    const auto customer = customerWithHistory(40);
    auto& chat = open(customer);
    // The factory only makes a hub connection once the screen starts it.
    ASSERT_TRUE(waitUntil([&] { return hubs.last() != nullptr; }));
    auto hub = hubs.last();
    hub->open("CID");
    hub->completeInvocation();
    // A positive page total means the first history page has arrived.
    ASSERT_TRUE(waitUntil([&] { return chat.totalpages > 0; }));
    scrollThroughHistory(chat);

    // Each of the three pages exactly once, in order, and no fourth page after the last.
    EXPECT_EQ(api->pages, (std::vector<std::int64_t>{1, 2, 3}));
    EXPECT_EQ(chat.totalpages, 3);
    ASSERT_EQ(chat.conversationArrayList.size(), 40u);
    std::vector<std::string> expected;
    // Newest first: "message 40" down to "message 1".
    for (int n = 40; n >= 1; --n) expected.push_back("message " + std::to_string(n));
    std::vector<std::string> shown;
    for (const auto& row : chat.conversationArrayList) shown.push_back(row.content.value_or(""));
    EXPECT_EQ(shown, expected);
    // The store holds each message once even though it received three pages.
    EXPECT_EQ(store->getAllConversation(customer.conversationUid).size(), 40u);

    std::multiset<std::int64_t> acknowledged;
    for (const auto& call : hub->calls()) {
        if (call.method != "ReadReceipt") continue;
        // The receipt is the first element of the invocation's JSON argument array.
        const auto receipt = boost::json::parse(call.arguments).as_array().at(0).as_object();
        acknowledged.insert(receipt.at("conversationDetailId").as_int64());
    }
    EXPECT_EQ(acknowledged.size(), 20u);
    // Twenty receipts with twenty distinct ids, so no agent message was acknowledged twice.
    EXPECT_EQ(std::set<std::int64_t>(acknowledged.begin(), acknowledged.end()).size(), 20u) << "each once";
    // isFromWidget is optional, so rows where it is absent are checked too.
    for (const auto& row : chat.conversationArrayList)
        if (row.isFromWidget != true) EXPECT_EQ(row.isSeen, true) << row.content.value_or("");
}

} // namespace
} // namespace zorvane::testing
