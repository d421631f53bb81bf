// A host numbers the chat screen's rows by the whole conversation (olderMessagesNotShown() and
// isConversationMessage()): each message the server keeps, and each of the customer's own still on its way,
// has one number, the same on every opening, while the screen's own rows (the greeting shown outside the
// hours, the topics prompt) have none and move no number.

#include "scenarios/ChatScreenScenarioFixture.h"
#include "scenarios/RatingAndTopicsDriver.h"
#include "scenarios/ScreenDriver.h"

#include "platform/ui/TableViewCell.h"

#include <algorithm>
#include <utility>

namespace zorvane::testing {
namespace {

// The standard organisation: its hours are over at the test clock's time, and it offers topics.
class ChatScreenNumbersTest : public ChatScreenScenarioTest {
  protected:
    chatserver::ChatSeed serverSeed() const override { return chatserver::ChatSeed::standard(); }

    // The conversation's messages the screen shows, oldest first, each with the number a host gives it.
    std::vector<std::pair<std::int64_t, std::string>> numbered() {
        std::vector<std::pair<std::int64_t, std::string>> messages;
        std::int64_t number = screen->olderMessagesNotShown().value_or(0);
        for (std::size_t index = screen->conversationArrayList.size(); index-- > 0;)
            if (screen->isConversationMessage(index))
                messages.emplace_back(++number, screen->conversationArrayList[index].content.value_or(""));
        return messages;
    }

    // The texts of the rows that have no number.
    std::vector<std::string> unnumbered() {
        std::vector<std::string> texts;
        for (std::size_t index = 0; index < screen->conversationArrayList.size(); ++index)
            if (!screen->isConversationMessage(index))
                texts.push_back(screen->conversationArrayList[index].content.value_or(""));
        return texts;
    }

    // The server's messages of the conversation, oldest first, numbered from 1.
    std::vector<std::pair<std::int64_t, std::string>> serverNumbered() {
        std::vector<std::pair<std::int64_t, std::string>> messages;
        for (const auto& message : serverHistory())
            messages.emplace_back(static_cast<std::int64_t>(messages.size()) + 1, message.content.value_or(""));
        return messages;
    }

    // The customer's last conversation was resolved, with `earlier` messages before it: the screen greets
    // outside the hours and offers the topics.
    void openWithTopicsOffered(int earlier) {
        const auto customer = server->state().openCustomer(customerEmail, firstConversationUid, customerName);
        ASSERT_TRUE(customer);
        for (int n = 1; n <= earlier; ++n) {
            const auto text = "message " + std::to_string(n);
            if (n % 2) ASSERT_TRUE(server->state().addCustomerMessage({customer->conversationUid, text}));
            else ASSERT_TRUE(server->state().addAgentMessage({customer->conversationUid, text}));
        }
        ASSERT_TRUE(server->resolveConversation(customer->conversationUid).ok());
        CustomUserDefaultChat::sheard().saveCustomerId(customer->customerId);
        auto& chat = openOnline();
        ASSERT_TRUE(waitUntil([&] { return topicChip(chat, seed.topics.front().name.value_or("")).has_value(); }));
        env.runUntilIdle();
    }

    const chatserver::ChatSeed seed = chatserver::ChatSeed::standard();
};

// A topic chosen from the drawn menu and a text typed and sent: the greeting that went out with the choice
// and the topic's welcome text are the server's messages from then on and numbered as the server keeps
// them, the topics prompt shown only here has no number, and every number names the same message on the
// screen, in the store and on the server, on two more openings. The server's clock is years ahead of the
// device's: a greeting shown stands where the server's time puts it once its echo comes.
TEST_F(ChatScreenNumbersTest, EveryMessageKeepsItsNumberAcrossOpeningsAndTheScreensOwnRowsHaveNone) {
    ASSERT_NO_FATAL_FAILURE(openWithTopicsOffered(0));
    // Before the choice: the greeting is the screen's own, the resolution the server's.
    EXPECT_EQ(unnumbered(), std::vector<std::string>{seed.outsideHoursMessage});
    EXPECT_EQ(numbered(), serverNumbered());

    ASSERT_TRUE(tapTopicChip(*screen, seed.topics.front().name.value_or("")));
    ASSERT_TRUE(advanceUntil(
        [&] {
            const auto history = serverHistory();
            return store().getAllUnSendNewChats().empty() &&
                   std::any_of(history.begin(), history.end(),
                               [&](const auto& m) { return m.content == seed.topics.front().message; });
        },
        30, 0.25));
    ScreenDriver(*screen).send("Is anyone there?");
    ASSERT_TRUE(waitUntil([&] {
        const auto history = serverHistory();
        return !history.empty() && history.back().isFromWidget != true &&
               std::any_of(history.begin(), history.end(), [](const auto& m) { return m.content == "Is anyone there?"; });
    }));
    ASSERT_TRUE(waitUntil([&] { return numbered() == serverNumbered(); }));
    expectStoredRowsShownInStoreOrder();
    const auto before = numbered();
    for (const auto& text : unnumbered()) EXPECT_EQ(store().getAllUnSendNewChats().size(), 0u) << text;

    for (int opening = 0; opening < 2; ++opening) {
        SCOPED_TRACE(opening);
        reopen();
        ASSERT_TRUE(waitUntil([&] { return numbered() == before; }));
        EXPECT_EQ(numbered(), serverNumbered());
        // Each number's message is the one the store keeps with the server's id.
        const auto stored = store().getAllConversation(screen->conversationUuID);
        for (const auto& message : before) {
            const auto count = std::count_if(stored.begin(), stored.end(), [&](const ConversationsByUUID& row) {
                return row.content == message.second && row.id != 0;
            });
            EXPECT_GE(count, 1) << "#" << message.first << " " << message.second;
        }
        // The drawn rows are the conversation's messages and nothing more once the prompt is gone.
        const auto drawn = ScreenDriver(*screen).messages();
        EXPECT_EQ(drawn.size(), screen->conversationArrayList.size());
        EXPECT_TRUE(unnumbered().empty()) << unnumbered().front();
    }
}

// Older pages load while the screen shows rows the server does not count: its greeting, and a text typed
// while the hub is down, still on its way. The messages older than the rows shown and the numbered rows make
// the whole conversation on every page: the server's forty and the text on its way. The text on its way has
// only the device's time, which places it after the server's messages on a device whose clock is right.
TEST_F(ChatScreenNumbersTest, OlderPagesCountOnlyTheServersRowsAsTheServersWhileProvisionalRowsAreShown) {
    ASSERT_NO_FATAL_FAILURE(startServer(onTheDevicesClock(serverConfig()), 0, serverSeed()));
    constexpr int earlier = 40;
    ASSERT_NO_FATAL_FAILURE(openWithTopicsOffered(earlier));
    ASSERT_GT(screen->totalpages, 1);
    const auto onServer = static_cast<std::int64_t>(serverHistory().size());
    server->setHubOutage(true);
    ASSERT_TRUE(waitUntil([&] { return !screen->isConversationOnline(); }));
    ScreenDriver(*screen).send("Written while the hub is down");
    ASSERT_TRUE(waitUntil([&] { return !store().getAllUnSendNewChats().empty(); }));
    EXPECT_EQ(unnumbered(), std::vector<std::string>{seed.outsideHoursMessage});

    for (int page = 0; page < 5 && screen->olderMessagesNotShown().value_or(0) > 0; ++page) {
        SCOPED_TRACE(page);
        screen->willDisplay(*screen->chatTableView.lock(), *std::make_shared<TableViewCell>(),
                            IndexPath(static_cast<int>(screen->conversationArrayList.size()) - 1, 0));
        ASSERT_TRUE(waitUntil([&] { return !screen->isLoading; }));
        const auto messages = numbered();
        ASSERT_FALSE(messages.empty());
        EXPECT_EQ(messages.back().first, onServer + 1) << "the newest, the text on its way, closes the count";
        EXPECT_EQ(messages.back().second, "Written while the hub is down");
        const auto fromServer = std::count_if(screen->conversationArrayList.begin(), screen->conversationArrayList.end(),
                                              [](const ConversationsByUUID& row) { return row.id != 0; });
        EXPECT_EQ(screen->olderMessagesNotShown().value_or(-1) + fromServer, onServer);
    }
    EXPECT_EQ(screen->olderMessagesNotShown(), 0);
    auto whole = serverNumbered();
    whole.emplace_back(onServer + 1, "Written while the hub is down");
    EXPECT_EQ(numbered(), whole);
    server->setHubOutage(false);
}

} // namespace
} // namespace zorvane::testing
