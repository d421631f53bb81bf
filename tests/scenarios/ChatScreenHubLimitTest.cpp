// Texts against a hub server's limit on one hub message (the local chat server's, lowered where a case says so):
// the queue goes out in calls within what a server can be expected to take, in the order typed; a text the
// server will not take is shown failed with why, offers no resend, and holds back nothing typed after it; a
// connection dropped without the server's close fails nothing. What the widget sends is counted on its hub
// connection, beside what the server keeps.
#include "scenarios/ChatScreenScenarioFixture.h"
#include "scenarios/ScreenDriver.h"
#include "platform/hub/HubProtocol.h"
#include "support/ObservedHubConnection.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zorvane::testing {
namespace {

// A text of `bytes` bytes that starts with `name`, so that each reads apart from the others.
std::string textOf(const std::string& name, std::size_t bytes) {
    std::string text = name + " ";
    text.resize(std::max(bytes, text.size()), 'x');
    return text;
}

class ChatScreenHubLimitTest : public ChatScreenScenarioTest {
  protected:
    // What the common hub server takes in one message by default: no call of several messages passes it.
    static constexpr std::size_t budget = 32 * 1024;

    // The server's limit on one hub message.
    virtual std::size_t hubLimit() const { return 1024 * 1024; }
    chatserver::ServerConfig serverConfig() const override {
        // No agent: the conversation is the customer's texts alone.
        auto config = quietConfig(false);
        config.hubMaxMessageBytes = hubLimit();
        return config;
    }

    // One hub call carrying the customer's messages, as it went on the wire.
    struct Call {
        std::string method;
        std::vector<std::string> texts;
        std::size_t bytes = 0;
    };
    std::shared_ptr<std::vector<Call>> calls = std::make_shared<std::vector<Call>>();

    // Shows the screen with a hub connection that notes each call carrying the customer's messages.
    ChatViewController& openObserved() {
        screen = ChatViewController::instantiate(ChatServices({.hubConnectionFactory = ObservedHubConnection::factory(
            [calls = calls](const std::string& method, const boost::json::array& arguments) {
                if (method != "NewChat" && method != "BulkNewChat") return;
                Call call{method, {}, HubProtocol::invocation(method, arguments, std::nullopt).size() + 1};
                for (auto& message : sentMessages(method, arguments)) call.texts.push_back(std::move(message.text));
                calls->push_back(std::move(call));
            })}));
        EXPECT_TRUE(screen);
        window->setRootViewController(screen);
        window->makeKeyAndVisible();
        (void)screen->view();
        return *screen;
    }
    void openObservedOnline() {
        openObserved();
        ASSERT_TRUE(advanceUntil([&] { return isOnline(); }, 10)) << "the screen did not come online";
    }
    void reopenObserved() {
        ASSERT_NO_FATAL_FAILURE(closeAndLetGo());
        ASSERT_NO_FATAL_FAILURE(openObservedOnline());
        ASSERT_TRUE(waitUntil([&] { return !screen->isLoading && screen->totalpages > 0; }));
        env.runUntilIdle();
    }

    // The times the widget sent `text` on its hub connection, repeats included.
    std::size_t timesSentByWidget(const std::string& text) const {
        std::size_t times = 0;
        for (const auto& call : *calls) times += static_cast<std::size_t>(std::ranges::count(call.texts, text));
        return times;
    }
    // No call carried several messages past the budget: only a text alone over it went over it.
    void expectCallsWithinTheBudget() const {
        for (const auto& call : *calls)
            if (call.texts.size() > 1) EXPECT_LE(call.bytes, budget) << call.method << " of " << call.texts.size();
    }

    std::optional<DrawnMessage> drawn(const std::string& text) { return ScreenDriver(*screen).message(text); }
    bool drawnDelivered(const std::string& text) {
        const auto shown = drawn(text);
        return shown && (shown->delivery == DrawnMessage::Delivery::delivered ||
                         shown->delivery == DrawnMessage::Delivery::read);
    }
    bool drawnFailed(const std::string& text) {
        const auto shown = drawn(text);
        return shown && shown->delivery == DrawnMessage::Delivery::failed;
    }

    // The texts of `texts` the server holds, in its order, each as often as it holds it.
    std::vector<std::string> heldByServer(const std::vector<std::string>& texts) {
        std::vector<std::string> held;
        for (const auto& message : serverHistory())
            if (std::ranges::count(texts, message.content.value_or(""))) held.push_back(message.content.value_or(""));
        return held;
    }

    // Each of `delivered` is drawn once, delivered, and the server holds them once each in this order; each of
    // `refused` is drawn once, failed, without a resend, with why, and the server holds none of them.
    void expectOutcome(const std::vector<std::string>& delivered, const std::vector<std::string>& refused,
                       const std::string& serverWords) {
        ScreenDriver driver(*screen);
        for (const auto& text : delivered) {
            SCOPED_TRACE(text.substr(0, 16));
            EXPECT_EQ(driver.count(text), 1u);
            EXPECT_TRUE(drawnDelivered(text));
        }
        EXPECT_TRUE(heldByServer(delivered) == delivered) << "not on the server once each, in the order typed";
        for (const auto& text : refused) {
            SCOPED_TRACE(text.substr(0, 16));
            EXPECT_EQ(driver.count(text), 1u);
            const auto shown = drawn(text);
            ASSERT_TRUE(shown);
            EXPECT_EQ(shown->delivery, DrawnMessage::Delivery::failed);
            EXPECT_FALSE(shown->canResend) << "a resend that cannot help";
            EXPECT_EQ(serverCount(screen->conversationUuID, text), 0u);
            const auto index = std::ranges::find_if(screen->conversationArrayList, [&](const ConversationsByUUID& row) {
                return row.content == text;
            });
            ASSERT_NE(index, screen->conversationArrayList.end());
            const auto why = screen->textRefusal(index->tempChatId.value_or(""));
            ASSERT_TRUE(why);
            EXPECT_TRUE(why->cause.starts_with("too long for the server")) << why->cause;
            EXPECT_NE(why->cause.find(serverWords), std::string::npos) << why->cause;
        }
        EXPECT_TRUE(store().getAllUnSendNewChats().empty()) << "something is still queued";
    }
};

// One text over the server's limit typed online, then a short one: the short one is delivered at the latest at
// the next join after it, the long one failed with the server's words, after at most two connections cut for
// it; nothing of it goes out again, and two more openings show the same.
TEST_F(ChatScreenHubLimitTest, ATextOverTheServersLimitFailsWithWhyAndHoldsBackNoTextTypedAfterIt) {
    ASSERT_NO_FATAL_FAILURE(openObservedOnline());
    const auto tooLong = textOf("Too long", hubLimit() + 100 * 1024);
    const std::string after = "Typed after the long one";
    const auto joinsAtTyping = joins();
    ScreenDriver driver(*screen);
    driver.send(tooLong);
    driver.send(after);
    ASSERT_TRUE(advanceUntil([&] { return drawnDelivered(after) && drawnFailed(tooLong); }, 60));
    EXPECT_LE(joins(), joinsAtTyping + 1) << "the short one waited past the next join";
    letTimePass(60);
    EXPECT_LE(timesSentByWidget(tooLong), 2u) << "more than two connections cut for it";
    const std::string words = "The message exceeds the maximum size of 1048576 bytes";
    expectOutcome({after}, {tooLong}, words);
    for (int opening = 0; opening < 2; ++opening) {
        SCOPED_TRACE(opening);
        const auto sentBefore = timesSentByWidget(tooLong);
        ASSERT_NO_FATAL_FAILURE(reopenObserved());
        letTimePass(15);
        expectOutcome({after}, {tooLong}, words);
        EXPECT_EQ(timesSentByWidget(tooLong), sentBefore) << "sent again";
    }
}

// Texts the server takes one by one but not together: queued while the hub is away, then a short one once it is
// back; or all typed while the chat opens, before its join. Each is delivered once, in the order typed, in calls
// within the budget.
TEST_F(ChatScreenHubLimitTest, TextsTheServerTakesOneByOneButNotTogetherAreEachDeliveredOnceInOrder) {
    enum class When { hubAway, beforeTheJoin };
    struct Case {
        const char* name;
        std::vector<std::size_t> sizes;
        When when;
    };
    const Case cases[] = {
        {"200 KB and 900 KB while the hub is away", {200 * 1024, 900 * 1024}, When::hubAway},
        {"four of 300 KB while the hub is away", {300 * 1024, 300 * 1024, 300 * 1024, 300 * 1024}, When::hubAway},
        {"200 KB and 900 KB before the join", {200 * 1024, 900 * 1024}, When::beforeTheJoin},
        {"four of 300 KB before the join", {300 * 1024, 300 * 1024, 300 * 1024, 300 * 1024}, When::beforeTheJoin},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> texts;
        for (std::size_t i = 0; i < c.sizes.size(); ++i)
            texts.push_back(textOf(std::string(c.name) + " #" + std::to_string(i), c.sizes[i]));
        texts.push_back(std::string(c.name) + ": a short one");
        if (c.when == When::hubAway) {
            if (!screen) ASSERT_NO_FATAL_FAILURE(openObservedOnline());
            server->setHubOutage(true);
            ASSERT_TRUE(advanceUntil([&] { return !isOnline(); }, 10));
            for (std::size_t i = 0; i + 1 < texts.size(); ++i) ScreenDriver(*screen).send(texts[i]);
            server->setHubOutage(false);
            // The short one once the hub is back.
            ASSERT_TRUE(advanceUntil([&] { return isOnline(); }, 90));
            ScreenDriver(*screen).send(texts.back());
        } else {
            if (screen) ASSERT_NO_FATAL_FAILURE(closeAndLetGo());
            openObserved();
            ASSERT_FALSE(isOnline());
            for (const auto& text : texts) ScreenDriver(*screen).send(text);
        }
        ASSERT_TRUE(advanceUntil([&] {
            return std::ranges::all_of(texts, [&](const std::string& text) { return drawnDelivered(text); });
        }, 120));
        letTimePass(15);
        for (const auto& text : texts) EXPECT_GE(timesSentByWidget(text), 1u);
        expectCallsWithinTheBudget();
        expectOutcome(texts, {}, "");
    }
}

// A connection dropped without the server's close (a network cut) right after texts went out live fails
// nothing: the next join sends again what is unanswered, and each text the server takes alone is delivered once.
TEST_F(ChatScreenHubLimitTest, ADropWithoutTheServersCloseRightAfterASendFailsNothing) {
    ASSERT_NO_FATAL_FAILURE(openObservedOnline());
    struct Case {
        const char* name;
        std::vector<std::size_t> sizes;
    };
    const Case cases[] = {
        {"a short one", {64}},
        {"one of 200 KB", {200 * 1024}},
        {"200 KB and 900 KB", {200 * 1024, 900 * 1024}},
        {"four of 300 KB", {300 * 1024, 300 * 1024, 300 * 1024, 300 * 1024}},
    };
    std::vector<std::string> all;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(advanceUntil([&] { return isOnline(); }, 60));
        std::vector<std::string> texts;
        for (std::size_t i = 0; i < c.sizes.size(); ++i)
            texts.push_back(textOf(std::string(c.name) + " #" + std::to_string(i), c.sizes[i]));
        for (const auto& text : texts) ScreenDriver(*screen).send(text);
        server->dropHubConnections();
        all.insert(all.end(), texts.begin(), texts.end());
        ASSERT_TRUE(advanceUntil([&] {
            return std::ranges::all_of(texts, [&](const std::string& text) { return drawnDelivered(text); });
        }, 90));
        letTimePass(15);
        expectCallsWithinTheBudget();
        expectOutcome(all, {}, "");
    }
}

// The server at the common hub server's default limit (32 KiB): forty texts of 1 KB queued while the hub is
// away, then one of 40 KB, then a short one. The forty and the short one are delivered once, in order, in calls
// within the limit; the one of 40 KB is failed with the server's words.
class ChatScreenSmallHubLimitTest : public ChatScreenHubLimitTest {
  protected:
    std::size_t hubLimit() const override { return 32 * 1024; }
};

TEST_F(ChatScreenSmallHubLimitTest, ATextOverTheLimitAmongQueuedOnesFailsAloneAndTheRestAreDeliveredInOrder) {
    ASSERT_NO_FATAL_FAILURE(openObservedOnline());
    server->setHubOutage(true);
    ASSERT_TRUE(advanceUntil([&] { return !isOnline(); }, 10));
    std::vector<std::string> delivered;
    for (int i = 0; i < 40; ++i) delivered.push_back(textOf("Queued " + std::to_string(i), 1024));
    const auto tooLong = textOf("Forty KB", 40 * 1024);
    ScreenDriver driver(*screen);
    for (const auto& text : delivered) driver.send(text);
    driver.send(tooLong);
    delivered.push_back("The short one after them");
    driver.send(delivered.back());
    server->setHubOutage(false);
    ASSERT_TRUE(advanceUntil([&] {
        return drawnFailed(tooLong) &&
               std::ranges::all_of(delivered, [&](const std::string& text) { return drawnDelivered(text); });
    }, 120));
    letTimePass(60);
    EXPECT_LE(timesSentByWidget(tooLong), 2u) << "more than two connections cut for it";
    expectCallsWithinTheBudget();
    for (const auto& call : *calls)
        if (!std::ranges::count(call.texts, tooLong)) EXPECT_LE(call.bytes, hubLimit()) << call.texts.size() << " messages";
    expectOutcome(delivered, {tooLong}, "The message exceeds the maximum size of 32768 bytes");
    ASSERT_NO_FATAL_FAILURE(reopenObserved());
    letTimePass(15);
    expectOutcome(delivered, {tooLong}, "The message exceeds the maximum size of 32768 bytes");
}

} // namespace
} // namespace zorvane::testing
