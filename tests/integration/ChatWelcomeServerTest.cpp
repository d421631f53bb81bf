// The chat screen's organisation, business-hours and topics requests against the local chat server, in
// this process on a free loopback port (the hub connection is the recording one).

#include "integration/ClientFixture.h"

#include "ChatServer.h"

#include "chat/ChatViewController.h"
#include "platform/foundation/UUID.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/Label.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"
#include "store/DatabaseChat.h"
#include "support/RecordingHubConnection.h"

#include <gtest/gtest.h>

namespace zorvane::testing {
namespace {

using chatserver::ChatSeed;
using chatserver::ChatServer;

class ChatWelcomeServerTest : public ClientTest {
  protected:
    void SetUp() override {
        const auto bound = server.start(0);
        ASSERT_TRUE(bound.ok()) << bound.error().description();
        pointClientAt(server.baseUrl());
        store->CreateChatDatabase();
        auto& settings = CustomUserDefaultChat::sheard();
        settings.saveChannelId(seed.channels.front());
        settings.saveCustomerEmail(email);
        settings.saveCustomerName("Ann");
    }
    void TearDown() override {
        if (screen) screen->close();
        server.stop();
    }

    const ChatSeed seed = ChatSeed::standard();
    const std::string email = "ann@example.com";
    ChatServer server;
    std::shared_ptr<DatabaseChat> store = std::make_shared<DatabaseChat>();
    RecordingHubConnection::Factory hubs;
    std::shared_ptr<Window> window = std::make_shared<Window>(Rect{0, 0, 375, 667});
    std::shared_ptr<ChatViewController> screen;
};

TEST_F(ChatWelcomeServerTest, AResolvedCustomerOutsideHoursGetsTheHeaderTheWelcomeRowAndTheTopicsPanel) {
    // The customer's last conversation was resolved: no conversation is open.
    const auto customer = server.state().openCustomer(email);
    ASSERT_TRUE(customer);
    ASSERT_TRUE(server.state().resolveConversation(customer->conversationUid, "Resolved").ok());
    CustomUserDefaultChat::sheard().saveConversationUuID(customer->conversationUid);

    screen = ChatViewController::instantiate(ChatServices({
        .hubConnectionFactory = hubs.function(),
        .store = store,
        .uuidGenerator = UUID::countingGenerator(1),
    }));
    ASSERT_TRUE(screen);
    window->setRootViewController(screen);
    window->makeKeyAndVisible();
    (void)screen->view();
    const auto header = screen->lblCompanyName.lock();
    ASSERT_TRUE(waitUntil([&] { return header->text() == seed.organisation.displayname; }));
    EXPECT_EQ(CustomUserDefaultChat::sheard().getOrganizationName(), seed.organisation.orgName);

    // The first history page asks for the verdict; the test clock's evening is outside the seeded hours.
    ASSERT_TRUE(waitUntil([&] { return !screen->topicsArrayList.empty(); }));
    env.runUntilIdle();
    EXPECT_FALSE(screen->isOnline);
    EXPECT_EQ(screen->businessHoursMessage, seed.outsideHoursMessage);
    EXPECT_TRUE(CustomUserDefaultChat::sheard().getIsResolved());
    // The welcome row beside the stored history (the resolution's system row), where the store lists it: the
    // test clock's evening is years before the server's time, so below it.
    ASSERT_EQ(screen->conversationArrayList.size(), 2u);
    EXPECT_EQ(screen->conversationArrayList[1].content, seed.outsideHoursMessage);
    EXPECT_EQ(screen->conversationArrayList[0].type, "system");
    EXPECT_EQ(screen->conversationArrayList[1].isFromWidget, false);
    const auto stored = store->getAllConversation(customer->conversationUid);
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored[1].content, seed.outsideHoursMessage);
    EXPECT_FALSE(screen->uiViewTopics.lock()->isHidden());
    EXPECT_TRUE(screen->uiViewTypingAndTopicsLayout.lock()->isHidden());
    EXPECT_EQ(screen->uiCvTopics.lock()->numberOfItems(0), static_cast<int>(seed.topics.size()));
    EXPECT_FALSE(logContains(email));
}

} // namespace
} // namespace zorvane::testing
