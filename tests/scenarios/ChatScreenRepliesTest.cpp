// Replies that cost the customer at most the one item they cannot keep: a message the server keeps that is
// larger than the reply limit, arriving in the sync after a drop, live, and in the history page of the next
// opening, is left out with a line while the messages around it show; and messages the server sends without
// an id are kept like any other. Each case reads the drawn table, the store, the settings and the console,
// and opens the screen again.

#include "scenarios/ChatScreenScenarioFixture.h"
#include "scenarios/ScreenDriver.h"

#include <algorithm>
#include <string>
#include <vector>

namespace zorvane::testing {
namespace {

class ChatScreenRepliesTest : public ChatScreenScenarioTest {
  protected:
    void SetUp() override {
        ChatScreenScenarioTest::SetUp();
        const auto customer = server->state().openCustomer(customerEmail, firstConversationUid, customerName);
        ASSERT_TRUE(customer);
        CustomUserDefaultChat::sheard().saveCustomerId(customer->customerId);
        conversation = customer->conversationUid;
    }

    // The texts the table draws, newest first.
    std::vector<std::string> drawn() {
        std::vector<std::string> texts;
        for (const auto& message : ScreenDriver(*screen).messages()) texts.push_back(message.text);
        return texts;
    }

    std::vector<std::string> stored() {
        std::vector<std::string> texts;
        for (const auto& row : store().getAllConversation(screen->conversationUuID))
            texts.push_back(row.content.value_or(""));
        return texts;
    }

    std::size_t linesContaining(const std::string& text) const {
        std::size_t count = 0;
        for (const auto& line : log.lines()) count += line.find(text) != std::string::npos;
        return count;
    }

    // Opens the chat under a reply limit of 64 KiB, has the agent greet, then takes the hub down: what the
    // agent writes from now on comes in a second of its own (the server stamps to the second).
    ChatViewController& openGreetedThenDropped() {
        ChatViewController::setMaximumReplyBytesSetting(limit);
        auto& chat = openOnline();
        if (auto sent = server->injectAgentMessage({conversation, "Hello, how can we help?"})) greeting = *sent;
        EXPECT_TRUE(greeting);
        EXPECT_TRUE(waitUntil([&] { return greeting && chat.conversationArrayList.indexOfId(greeting->id).has_value(); }));
        env.runUntilIdle();
        EXPECT_TRUE(waitUntil([&] { return greeting && utcSecondNow() > greeting->timestamp.value_or(""); }));
        server->setHubOutage(true);
        EXPECT_TRUE(advanceUntil([&] { return chat.chatHubConnection->state() != HubConnectionState::connected; }, 5));
        return chat;
    }

    void TearDown() override {
        ChatViewController::setMaximumReplyBytesSetting(ChatViewController::defaultMaximumReplyBytes);
        ChatScreenScenarioTest::TearDown();
    }

    static constexpr std::size_t limit = 64 * 1024;
    std::optional<ConversationsByUUID> greeting;

    // The lines of a message left out of `what` ("a hub message", "a reply").
    std::size_t leftOutLines(std::int64_t id, const std::string& what) const {
        std::size_t count = 0;
        for (const auto& line : log.lines())
            count += line.find("Message " + std::to_string(id) + " of ") != std::string::npos &&
                     line.find(" bytes left out of " + what + ": ") != std::string::npos;
        return count;
    }

    std::string conversation;
};

TEST_F(ChatScreenRepliesTest, AKeptMessageOverTheReplyLimitCostsOnlyItselfInTheSyncAndInTheHistoryPage) {
    // The hub goes down; the agent writes meanwhile, one message over four times the limit between two others.
    auto& chat = openGreetedThenDropped();
    ASSERT_FALSE(HasFailure());
    const auto before = server->injectAgentMessage({conversation, "Missed before the long one"});
    const auto longOne = server->injectAgentMessage({conversation, std::string(4 * limit + 1, 'L')});
    const auto after = server->injectAgentMessage({conversation, "Missed after the long one"});
    ASSERT_TRUE(before && longOne && after);

    // The sync after the reconnect brings the two short ones; the long one is left out with a line.
    server->setHubOutage(false);
    ASSERT_TRUE(advanceUntil([&] { return chat.conversationArrayList.indexOfId(after->id).has_value(); }, 90));
    env.runUntilIdle();
    const std::vector<std::string> shown{"Missed after the long one", "Missed before the long one",
                                         "Hello, how can we help?"};
    EXPECT_EQ(drawn(), shown);
    EXPECT_EQ(stored(), shown);
    EXPECT_EQ(leftOutLines(longOne->id, "a hub message"), 1u);
    EXPECT_EQ(linesContaining("Refused a hub message"), 0u);
    EXPECT_EQ(CustomUserDefaultChat::sheard().getLastMessageId(), after->id);

    // Live messages go on as before.
    const auto live = server->injectAgentMessage({conversation, "Anything else?"});
    ASSERT_TRUE(live);
    ASSERT_TRUE(waitUntil([&] { return chat.conversationArrayList.indexOfId(live->id).has_value(); }));
    env.runUntilIdle();
    ASSERT_FALSE(drawn().empty());
    EXPECT_EQ(drawn().front(), "Anything else?");
    EXPECT_EQ(CustomUserDefaultChat::sheard().getLastMessageId(), live->id);
    std::vector<std::string> all{"Anything else?"};
    all.insert(all.end(), shown.begin(), shown.end());

    // A long one sent live is read through and refused whole, on the same connection; the newest history page
    // read instead leaves out both long ones with a line.
    const auto connectionId = chat.chatHubConnection->connectionId();
    const auto liveLong = server->injectAgentMessage({conversation, std::string(4 * limit + 1, 'M')});
    ASSERT_TRUE(liveLong);
    const auto leftOutOfPage = [&] {
        return std::min(leftOutLines(longOne->id, "a reply"), leftOutLines(liveLong->id, "a reply"));
    };
    ASSERT_TRUE(waitUntil([&] { return leftOutOfPage() == 1 && !chat.isLoading; }));
    env.runUntilIdle();
    EXPECT_EQ(linesContaining("Refused a hub message"), 1u);
    EXPECT_EQ(drawn(), all);
    EXPECT_EQ(stored(), all);
    EXPECT_EQ(CustomUserDefaultChat::sheard().getLastMessageId(), live->id);

    // The conversation goes on: the next message arrives on the same connection.
    const auto still = server->injectAgentMessage({conversation, "Still there?"});
    ASSERT_TRUE(still);
    ASSERT_TRUE(waitUntil([&] { return chat.conversationArrayList.indexOfId(still->id).has_value(); }));
    env.runUntilIdle();
    EXPECT_EQ(chat.chatHubConnection->connectionId(), connectionId);
    EXPECT_EQ(CustomUserDefaultChat::sheard().getLastMessageId(), still->id);
    all.insert(all.begin(), "Still there?");
    EXPECT_EQ(drawn(), all);
    EXPECT_EQ(stored(), all);

    // Opened again, history page 1 holds the long ones too: the page shows without them, with a line, twice.
    for (std::size_t opening = 1; opening <= 2; ++opening) {
        SCOPED_TRACE(opening);
        reopen();
        EXPECT_EQ(leftOutOfPage(), 1 + opening);
        EXPECT_EQ(linesContaining("History page request failed"), 0u);
        EXPECT_EQ(drawn(), all);
        EXPECT_EQ(stored(), all);
        EXPECT_EQ(screen->conversationArrayList.indexOfId(longOne->id), std::nullopt);
        EXPECT_EQ(screen->conversationArrayList.indexOfId(liveLong->id), std::nullopt);
    }
}

// Two messages kept during a drop, each under the reply limit but over it together, cost only the larger: the
// message after them shows in the sync, and a live one that comes while the sync is awaited does not move
// the sync point past them. The next openings' first pages show the same.
TEST_F(ChatScreenRepliesTest, TwoLongMessagesOverTheLimitTogetherHideNothingAfterThem) {
    // The hub goes down; the agent writes two long messages and a short one meanwhile.
    auto& chat = openGreetedThenDropped();
    ASSERT_FALSE(HasFailure());
    const std::int64_t syncPoint = CustomUserDefaultChat::sheard().getLastMessageId();
    ASSERT_EQ(syncPoint, greeting->id);
    const auto firstLong = server->injectAgentMessage({conversation, std::string(40 * 1024, 'A')});
    const auto secondLong = server->injectAgentMessage({conversation, std::string(40 * 1024 + 1, 'B')});
    const auto small = server->injectAgentMessage({conversation, "The small one after the long ones"});
    ASSERT_TRUE(firstLong && secondLong && small);
    ASSERT_TRUE(waitUntil([&] { return utcSecondNow() > small->timestamp.value_or(""); }));

    // The hub comes back with its sync held: a live message shows, but the sync point stays.
    server->state().messageFaults().hold("SyncMessages");
    server->setHubOutage(false);
    ASSERT_TRUE(advanceUntil([&] { return server->hub().heldCount() == 1; }, 90));
    const auto live = server->injectAgentMessage({conversation, "Anything else?"});
    ASSERT_TRUE(live);
    ASSERT_TRUE(waitUntil([&] { return chat.conversationArrayList.indexOfId(live->id).has_value(); }));
    env.runUntilIdle();
    EXPECT_EQ(CustomUserDefaultChat::sheard().getLastMessageId(), syncPoint);

    // The sync answers: the larger long one is left out with a line, the rest shows.
    server->hub().releaseHeld("SyncMessages");
    ASSERT_TRUE(waitUntil([&] { return chat.conversationArrayList.indexOfId(small->id).has_value(); }));
    env.runUntilIdle();
    const std::vector<std::string> shown{"Anything else?", "The small one after the long ones", std::string(40 * 1024, 'A'),
                                         "Hello, how can we help?"};
    EXPECT_EQ(drawn(), shown);
    EXPECT_EQ(stored(), shown);
    EXPECT_EQ(leftOutLines(secondLong->id, "a hub message"), 1u);
    EXPECT_EQ(linesContaining("Refused a hub message"), 0u);
    EXPECT_EQ(CustomUserDefaultChat::sheard().getLastMessageId(), live->id);

    // Opened again, page 1 leaves out the same one, with a line, and shows the rest, twice.
    for (std::size_t opening = 1; opening <= 2; ++opening) {
        SCOPED_TRACE(opening);
        reopen();
        EXPECT_EQ(leftOutLines(secondLong->id, "a reply"), opening);
        EXPECT_EQ(linesContaining("History page request failed"), 0u);
        EXPECT_EQ(drawn(), shown);
        EXPECT_EQ(stored(), shown);
        EXPECT_EQ(CustomUserDefaultChat::sheard().getLastMessageId(), live->id);
    }
}

TEST_F(ChatScreenRepliesTest, MessagesTheServerSendsWithoutAnIdAreShownStoredAndShownAgainAfterReopening) {
    auto& chat = openOnline();
    const auto numbered = server->injectAgentMessage({conversation, "With an id"});
    ASSERT_TRUE(numbered);
    ASSERT_TRUE(waitUntil([&] { return chat.conversationArrayList.size() == 1; }));
    const auto first = server->injectAgentMessage({.conversationUid = conversation, .content = "First without id",
                                                   .withoutId = true});
    ASSERT_TRUE(first);
    EXPECT_EQ(first->id, 0);
    ASSERT_TRUE(waitUntil([&] { return chat.conversationArrayList.size() == 2; }));
    // The second one is the one a store keyed by server id alone would take for the first.
    ASSERT_TRUE(server->injectAgentMessage({.conversationUid = conversation, .content = "Second without id",
                                            .withoutId = true}));
    ASSERT_TRUE(waitUntil([&] { return chat.conversationArrayList.size() == 3; }));
    env.runUntilIdle();

    const std::vector<std::string> shown{"Second without id", "First without id", "With an id"};
    EXPECT_EQ(drawn(), shown);
    EXPECT_EQ(stored(), shown);
    EXPECT_EQ(CustomUserDefaultChat::sheard().getLastMessageId(), numbered->id);
    for (int opening = 0; opening < 2; ++opening) {
        SCOPED_TRACE(opening);
        reopen();
        EXPECT_EQ(drawn(), shown);
        EXPECT_EQ(stored(), shown);
    }
}

} // namespace
} // namespace zorvane::testing
