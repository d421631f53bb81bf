// A host numbers the chat screen's rows by the whole conversation (olderMessagesNotShown() and
// isConversationMessage()): each message the server keeps, and each of the customer's own still on its way,
// has one number, the same on every opening; the greeting shown outside the hours has its number from the
// moment it is shown, as does the screen's own resolution row, which counts as the server's record of the
// resolution; the rows only the screen shows (the topics prompt) have none and move no number.

#include "scenarios/ChatScreenScenarioFixture.h"
#include "scenarios/RatingAndTopicsDriver.h"
#include "scenarios/ScreenDriver.h"

#include "platform/ui/TableViewCell.h"

#include "cells/MessageCellTexts.h"

#include <algorithm>
#include <cctype>
#include <chrono>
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
    // Before the choice: the greeting goes out with it, and is counted from now on.
    EXPECT_TRUE(unnumbered().empty()) << unnumbered().front();
    EXPECT_EQ(numbered().size(), serverNumbered().size() + 1);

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
    // Its echo gives the greeting the server's time as well as its id: the drawn row shows the server's time.
    const auto history = serverHistory();
    const auto sent = std::find_if(history.begin(), history.end(),
                                   [&](const auto& m) { return m.content == seed.outsideHoursMessage; });
    ASSERT_NE(sent, history.end());
    const auto greeting = screen->conversationArrayList.indexOfId(sent->id);
    ASSERT_TRUE(greeting);
    EXPECT_EQ(screen->conversationArrayList[*greeting].timestamp, sent->timestamp);
    const auto drawn = ScreenDriver(*screen).messages();
    const auto drawnGreeting = std::find_if(drawn.begin(), drawn.end(), [&](const DrawnMessage& m) {
        return m.text == seed.outsideHoursMessage;
    });
    ASSERT_NE(drawnGreeting, drawn.end());
    EXPECT_EQ(drawnGreeting->time, messageTimeText(*sent));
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
    // Written instead of a choice, the text opens the conversation without the greeting, which is then the
    // screen's own.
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

// Outside the hours, with no topics to choose: the greeting shown goes out before the customer's first text,
// and has its number from the moment it is shown. The server refuses it: its row fails and keeps that number,
// at every opening, with the text after it numbered next.
TEST_F(ChatScreenNumbersTest, AGreetingTheServerRefusedKeepsTheNumberItWasShownWith) {
    auto seed = serverSeed();
    seed.topics.clear();
    ASSERT_NO_FATAL_FAILURE(startServer(onTheDevicesClock(serverConfig()), 0, seed));
    server->state().messageFaults().refuseContent(seed.outsideHoursMessage);
    const auto customer = server->state().openCustomer(customerEmail, firstConversationUid, customerName);
    ASSERT_TRUE(customer);
    ASSERT_TRUE(server->state().addCustomerMessage({customer->conversationUid, "message 1"}));
    ASSERT_TRUE(server->resolveConversation(customer->conversationUid).ok());
    CustomUserDefaultChat::sheard().saveCustomerId(customer->customerId);
    letTimePass(2);
    auto& chat = openOnline();
    auto shown = serverNumbered();
    shown.emplace_back(static_cast<std::int64_t>(shown.size()) + 1, seed.outsideHoursMessage);
    ASSERT_TRUE(waitUntil([&] { return numbered() == shown && !chat.isLoading; }));
    EXPECT_TRUE(unnumbered().empty()) << unnumbered().front();

    letTimePass(2);
    ScreenDriver(chat).send("Is anyone there?");
    const auto greetingFailed = [&] {
        return std::any_of(chat.conversationArrayList.begin(), chat.conversationArrayList.end(),
                           [&](const ConversationsByUUID& row) {
                               return row.content == seed.outsideHoursMessage && row.isFailed == true;
                           });
    };
    const auto answered = [&] {
        const auto history = serverHistory();
        return !history.empty() && history.back().isFromWidget != true &&
               chat.conversationArrayList.indexOfId(history.back().id).has_value() &&
               store().getAllUnSendNewChats().empty();
    };
    ASSERT_TRUE(advanceUntil([&] { return greetingFailed() && answered(); }, 30, 0.25));
    env.runUntilIdle();
    const auto failed = std::find_if(chat.conversationArrayList.begin(), chat.conversationArrayList.end(),
                                     [&](const ConversationsByUUID& row) { return row.content == seed.outsideHoursMessage; });
    ASSERT_NE(failed, chat.conversationArrayList.end());
    EXPECT_NE(failed->isFromWidget, true);
    const auto after = numbered();
    ASSERT_EQ(after.size(), shown.size() + 2);
    EXPECT_EQ(after[shown.size() - 1], shown.back()) << "the refused greeting lost its number";
    EXPECT_EQ(after[shown.size()].second, "Is anyone there?");
    EXPECT_TRUE(unnumbered().empty()) << unnumbered().front();
    for (int opening = 0; opening < 2; ++opening) {
        SCOPED_TRACE(opening);
        reopen();
        ASSERT_TRUE(waitUntil([&] { return numbered() == after; }));
    }
}

// A text, the agent's answer, a resolution answered on the rating card, and the agent's next text: the screen's
// own resolution row counts as the server's record of the resolution, and the record keeps its number when it
// takes the row's place, whether the rating was skipped, refused by the server (sent again at the next
// opening) or given. A record stamped past the tolerance pairs with no own row: it is the one the server
// counts, and the own row, which the server's history will never hold, gives its number up when it comes.
struct ResolutionNumbersCase {
    const char* name;
    enum class Answer { skip, refused, rate } answer;
    std::chrono::milliseconds recordOffset;
};

class ResolutionNumbersTest : public ChatScreenNumbersTest,
                              public ::testing::WithParamInterface<ResolutionNumbersCase> {
  protected:
    chatserver::ChatSeed serverSeed() const override { return ChatScreenScenarioTest::serverSeed(); }
    chatserver::ServerConfig serverConfig() const override {
        auto config = ChatScreenScenarioTest::serverConfig();
        config.resolutionRecordOffset = GetParam().recordOffset;
        return config;
    }
};

TEST_P(ResolutionNumbersTest, TheOwnResolutionRowCountsAsTheRecordItStandsFor) {
    const auto& c = GetParam();
    SCOPED_TRACE(c.name);
    ASSERT_NO_FATAL_FAILURE(startServer(onTheDevicesClock(serverConfig()), 0, serverSeed()));
    auto& chat = openOnline();
    ScreenDriver(chat).send("Where is my parcel?");
    ASSERT_TRUE(waitUntil([&] { return serverHistory().size() == 2 && chat.conversationArrayList.size() == 2; }));
    letTimePass(2);
    ASSERT_TRUE(server->resolveConversation(chat.conversationUuID).ok());
    ASSERT_TRUE(waitUntil([&] { return shownRatingScreen(chat) != nullptr; }));
    env.advance(ViewController::transitionDuration);
    if (c.answer == ResolutionNumbersCase::Answer::refused) server->state().setRefusesFeedback(true);
    answerRatingScreen(*shownRatingScreen(chat), 4, "Kind", c.answer == ResolutionNumbersCase::Answer::skip);
    env.advance(ViewController::transitionDuration);
    if (c.answer == ResolutionNumbersCase::Answer::refused)
        ASSERT_TRUE(waitUntil([&] { return env.logContains("sent again at the next join"); }));
    env.runUntilIdle();
    server->state().setRefusesFeedback(false);
    letTimePass(2);
    const auto later = server->injectAgentMessage({chat.conversationUuID, "Written after the rating"});
    ASSERT_TRUE(later);
    ASSERT_TRUE(waitUntil([&] { return chat.conversationArrayList.indexOfId(later->id).has_value() && !chat.isLoading; }));
    env.runUntilIdle();

    // The conversation's four messages, numbered as the screen shows them.
    const auto history = serverHistory();
    ASSERT_EQ(history.size(), 4u);
    ASSERT_EQ(history[2].type, "system");
    const auto words = history[2].content.value_or("");
    const std::vector<std::pair<std::int64_t, std::string>> live{{1, "Where is my parcel?"},
                                                                 {2, history[1].content.value_or("")},
                                                                 {3, words},
                                                                 {4, "Written after the rating"}};
    EXPECT_EQ(numbered(), live);
    EXPECT_TRUE(unnumbered().empty()) << unnumbered().front();

    // Stamped past the tolerance, the record stands after the later text, by its time.
    const bool pairs = c.recordOffset <= std::chrono::seconds(30);
    const auto reopened = pairs ? live
                                : std::vector<std::pair<std::int64_t, std::string>>{live[0], live[1],
                                                                                    {3, live[3].second},
                                                                                    {4, words}};
    for (int opening = 0; opening < 2; ++opening) {
        SCOPED_TRACE(opening);
        reopen();
        ASSERT_TRUE(waitUntil([&] { return numbered() == reopened; }));
        if (pairs) EXPECT_TRUE(unnumbered().empty()) << unnumbered().front();
        else EXPECT_EQ(unnumbered(), std::vector<std::string>{words}) << "the own row the record did not take";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Answers, ResolutionNumbersTest,
    ::testing::Values(
        ResolutionNumbersCase{"skipped", ResolutionNumbersCase::Answer::skip, std::chrono::milliseconds(1400)},
        ResolutionNumbersCase{"refused", ResolutionNumbersCase::Answer::refused, std::chrono::milliseconds(0)},
        ResolutionNumbersCase{"given", ResolutionNumbersCase::Answer::rate, std::chrono::milliseconds(0)},
        ResolutionNumbersCase{"skipped, the record stamped past the tolerance",
                              ResolutionNumbersCase::Answer::skip, std::chrono::milliseconds(31000)}),
    [](const auto& info) {
        std::string name;
        for (const char* c = info.param.name; *c; ++c)
            if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
        return name;
    });

} // namespace
} // namespace zorvane::testing
