// Texts against a hub server's limit on one hub message (the local chat server's, lowered where a case says so):
// the queue goes out in calls within what a server can be expected to take, in the order typed; a text the
// server will not take is shown failed with why, offers no resend, and holds back nothing typed after it; a
// connection dropped without the server's close fails nothing. What the widget sends is counted on its hub
// connection, beside what the server keeps.
#include "scenarios/ChatScreenScenarioFixture.h"
#include "scenarios/RatingAndTopicsDriver.h"
#include "scenarios/ScreenDriver.h"
#include "platform/hub/HubProtocol.h"
#include "support/ObservedHubConnection.h"
#include "support/StallingProxy.h"

#include <algorithm>
#include <chrono>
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
    // The connections the server closed at a message over its limit so far (a text sent again on the same
    // connection before its close came down is not another cut).
    std::size_t cutsAtTheLimit() const {
        return static_cast<std::size_t>(std::ranges::count_if(log.lines(), [](const std::string& line) {
            return line.starts_with("[hub]") && (line.find("exceeds the maximum size") != std::string::npos ||
                                                 line.find("(code 1009)") != std::string::npos);
        }));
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

// One text over the server's limit typed online (a little over it, and 5 MB), then a short one: the long one
// is failed with the server's words after at most two connections cut for it, and the short one is delivered
// at the latest at the join after the second; nothing of it goes out again, and two more openings show the
// same.
TEST_F(ChatScreenHubLimitTest, ATextOverTheServersLimitFailsWithWhyAndHoldsBackNoTextTypedAfterIt) {
    ASSERT_NO_FATAL_FAILURE(openObservedOnline());
    const std::string words = "The message exceeds the maximum size of 1048576 bytes";
    std::vector<std::string> delivered;
    std::vector<std::string> refused;
    for (const std::size_t bytes : {hubLimit() + 100 * 1024, std::size_t{5} * 1024 * 1024}) {
        SCOPED_TRACE(bytes);
        ASSERT_TRUE(advanceUntil([&] { return isOnline(); }, 60));
        const auto tooLong = textOf("Too long " + std::to_string(bytes), bytes);
        const auto after = "Typed after the long one of " + std::to_string(bytes);
        const auto joinsAtTyping = joins();
        const auto cutsBefore = cutsAtTheLimit();
        ScreenDriver driver(*screen);
        driver.send(tooLong);
        driver.send(after);
        ASSERT_TRUE(advanceUntil([&] { return drawnDelivered(after) && drawnFailed(tooLong); }, 60));
        EXPECT_LE(joins(), joinsAtTyping + 2) << "the short one waited past the join after the second cut";
        letTimePass(60);
        EXPECT_LE(cutsAtTheLimit() - cutsBefore, 2u) << "more than two connections cut for it";
        delivered.push_back(after);
        refused.push_back(tooLong);
        expectOutcome(delivered, refused, words);
    }
    for (int opening = 0; opening < 2; ++opening) {
        SCOPED_TRACE(opening);
        const auto sentBefore = timesSentByWidget(refused.back());
        ASSERT_NO_FATAL_FAILURE(reopenObserved());
        letTimePass(15);
        expectOutcome(delivered, refused, words);
        EXPECT_EQ(timesSentByWidget(refused.back()), sentBefore) << "sent again";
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

// Texts over the limit, alone or among queued ones: typed online, or queued while the hub is away, each
// followed by a short one. The long one fails with the server's words after at most two connections cut for
// it; the short ones are delivered once, in order.
TEST_F(ChatScreenSmallHubLimitTest, TextsFarOverTheLimitFailAloneWhetherTypedOnlineOrQueued) {
    struct Case {
        const char* name;
        std::size_t bytes;
        bool queued;
    };
    const Case cases[] = {
        {"200 KB online", 200 * 1024, false},
        {"5 MB online", 5 * 1024 * 1024, false},
        {"200 KB queued", 200 * 1024, true},
        {"5 MB queued", 5 * 1024 * 1024, true},
    };
    ASSERT_NO_FATAL_FAILURE(openObservedOnline());
    std::vector<std::string> delivered;
    std::vector<std::string> refused;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(advanceUntil([&] { return isOnline(); }, 120));
        const auto tooLong = textOf(c.name, c.bytes);
        const auto after = std::string(c.name) + ": typed after it";
        const auto cutsBefore = cutsAtTheLimit();
        if (c.queued) {
            server->setHubOutage(true);
            ASSERT_TRUE(advanceUntil([&] { return !isOnline(); }, 10));
        }
        ScreenDriver(*screen).send(tooLong);
        ScreenDriver(*screen).send(after);
        if (c.queued) server->setHubOutage(false);
        ASSERT_TRUE(advanceUntil([&] { return drawnDelivered(after) && drawnFailed(tooLong); }, 240));
        letTimePass(15);
        EXPECT_LE(cutsAtTheLimit() - cutsBefore, 2u) << "more than two connections cut for it";
        delivered.push_back(after);
        refused.push_back(tooLong);
        expectOutcome(delivered, refused, "The message exceeds the maximum size of 32768 bytes");
    }
}

// The server answers the join's catch-up late, or never, and closes at a text over its limit: the text is judged
// on its own call all the same (the catch-up written ahead of it at every join changes nothing), failed with why
// within two or three cuts, and the short texts typed after it are delivered once, in order, in the same run.
TEST_F(ChatScreenSmallHubLimitTest, ACatchUpAnsweredLateOrNeverHidesNoCutAtALongText) {
    struct Case {
        const char* name;
        bool queued;
        // Every this many seconds the catch-ups held so far are answered; 0: never.
        int answeredAfter;
    };
    const Case cases[] = {
        {"queued, the catch-up never answered", true, 0},
        {"queued, the catch-up answered 4 s late", true, 4},
        {"typed online, the catch-up never answered", false, 0},
    };
    ASSERT_NO_FATAL_FAILURE(openObservedOnline());
    std::vector<std::string> delivered;
    std::vector<std::string> refused;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(advanceUntil([&] { return isOnline(); }, 120));
        server->state().messageFaults().hold("SyncMessages");
        const auto tooLong = textOf(std::string(c.name) + ": 40 KB", 40 * 1000);
        const std::vector<std::string> after{std::string(c.name) + ": first after it",
                                             std::string(c.name) + ": second after it"};
        const auto cutsBefore = cutsAtTheLimit();
        if (c.queued) {
            server->setHubOutage(true);
            ASSERT_TRUE(advanceUntil([&] { return !isOnline(); }, 10));
        }
        ScreenDriver(*screen).send(tooLong);
        for (const auto& text : after) ScreenDriver(*screen).send(text);
        if (c.queued) server->setHubOutage(false);
        const auto settled = [&] {
            return drawnFailed(tooLong) &&
                   std::ranges::all_of(after, [&](const std::string& text) { return drawnDelivered(text); });
        };
        bool done = false;
        for (int second = 1; second <= 120 && !done; ++second) {
            letTimePass(1);
            if (c.answeredAfter && second % c.answeredAfter == 0) server->hub().releaseHeld("SyncMessages", true);
            done = settled();
        }
        EXPECT_TRUE(done || waitUntil(settled)) << "not settled in the same run";
        EXPECT_LE(cutsAtTheLimit() - cutsBefore, 3u) << "more than three connections cut for it";
        server->state().messageFaults().release("SyncMessages");
        server->hub().releaseHeld("SyncMessages");
        letTimePass(5);
        delivered.insert(delivered.end(), after.begin(), after.end());
        refused.push_back(tooLong);
        expectOutcome(delivered, refused, "The message exceeds the maximum size of 32768 bytes");
    }
}

// Forty short texts queued while the hub is away, against a server that takes no more than 4 KiB in one hub
// message: each is delivered once, in order, however the calls must be cut to pass.
class ChatScreenTinyHubLimitTest : public ChatScreenHubLimitTest {
  protected:
    std::size_t hubLimit() const override { return 4 * 1024; }

    // What a refused text's reason carries of the server's words.
    virtual std::string serverWords() const { return "4096 bytes"; }

    void expectFortyQueuedTextsDelivered(std::size_t bytes) {
        ASSERT_NO_FATAL_FAILURE(openObservedOnline());
        server->setHubOutage(true);
        ASSERT_TRUE(advanceUntil([&] { return !isOnline(); }, 10));
        std::vector<std::string> texts;
        for (int i = 0; i < 40; ++i)
            texts.push_back(textOf("Queued " + std::to_string(i), bytes));
        for (const auto& text : texts)
            ScreenDriver(*screen).send(text);
        const auto cutsBefore = cutsAtTheLimit();
        server->setHubOutage(false);
        ASSERT_TRUE(advanceUntil(
            [&] {
                return std::ranges::all_of(texts, [&](const std::string& text) { return drawnDelivered(text); });
            },
            600));
        letTimePass(15);
        expectOutcome(texts, {}, "");
        // Each call cut is halved: a few connections, not one a text.
        EXPECT_LE(cutsAtTheLimit() - cutsBefore, 3u);
    }

    // Texts over the limit (up to four) before short ones, typed online or queued with the hub away, and the
    // chat opened again between: each short one is delivered once within 30 s of being typed, and each text
    // over the limit fails with why.
    void expectShortTextsWithinHalfAMinute() {
        ASSERT_NO_FATAL_FAILURE(openObservedOnline());
        std::vector<std::string> delivered;
        std::vector<std::string> refused;
        int round = 0;
        for (const bool queued : {false, true}) {
            SCOPED_TRACE(queued ? "queued" : "online");
            if (queued) {
                ASSERT_NO_FATAL_FAILURE(reopenObserved());
            }
            for (const std::size_t bytes :
                 {std::size_t{4200}, std::size_t{9000}, std::size_t{33000}, std::size_t{4200}}) {
                SCOPED_TRACE(bytes);
                ++round;
                const auto tooLong = textOf("Over the limit #" + std::to_string(round), bytes);
                const auto shortOne = "Short after #" + std::to_string(round);
                if (queued) {
                    server->setHubOutage(true);
                    ASSERT_TRUE(advanceUntil([&] { return !isOnline(); }, 10));
                }
                ScreenDriver(*screen).send(tooLong);
                ScreenDriver(*screen).send(shortOne);
                if (queued) {
                    // Counted from when the chat is back: how soon the hub client finds its way back is its own.
                    server->setHubOutage(false);
                    ASSERT_TRUE(advanceUntil([&] { return isOnline() || drawnDelivered(shortOne); }, 60));
                }
                EXPECT_TRUE(advanceUntil([&] { return drawnDelivered(shortOne); }, 30)) << "not within 30 s";
                ASSERT_TRUE(advanceUntil([&] { return drawnFailed(tooLong); }, 60));
                delivered.push_back(shortOne);
                refused.push_back(tooLong);
            }
        }
        letTimePass(15);
        expectOutcome(delivered, refused, serverWords());
    }
};

TEST_F(ChatScreenTinyHubLimitTest, FortyQueuedTextsAreEachDeliveredOnceInOrder) {
    expectFortyQueuedTextsDelivered(200);
}

// A close that the widget's own text caused grows no wait before the next connection.
TEST_F(ChatScreenTinyHubLimitTest, ShortTextsAreDeliveredWithinHalfAMinuteWhateverWentOverTheLimitBeforeThem) {
    expectShortTextsWithinHalfAMinute();
}

// The same server closing the WebSocket for a message too big (1009), naming no size, as a server whose
// WebSocket layer keeps the limit does: a call of several is halved as at any other end, and the customer's own
// text cut no longer wait before the next connection, whichever way the hub client comes back.
class ChatScreenTooBigCloseTest : public ChatScreenTinyHubLimitTest {
  protected:
    chatserver::ServerConfig serverConfig() const override {
        auto config = ChatScreenTinyHubLimitTest::serverConfig();
        config.hubRefusesWithTooBigClose = true;
        return config;
    }
    std::string serverWords() const override { return "WebSocket close code 1009"; }
};

TEST_F(ChatScreenTooBigCloseTest, FortyQueuedTextsOfSevenHundredBytesCostAFewCuts) {
    expectFortyQueuedTextsDelivered(700);
}

TEST_F(ChatScreenTooBigCloseTest, ShortTextsAreDeliveredWithinHalfAMinuteWhateverWentOverTheLimitBeforeThem) {
    expectShortTextsWithinHalfAMinute();
}

// Texts of 3,000 to 20,000 characters, each followed by a short one, all queued while the hub was away: the calls
// cut one after another while the queue finds its way are the texts' own doing, and cost no growing waits; every
// short text is delivered within 30 s of the chat being back.
TEST_F(ChatScreenTooBigCloseTest, AQueueOfLongAndShortTextsCutOneAfterAnotherCostsSeconds) {
    ASSERT_NO_FATAL_FAILURE(openObservedOnline());
    server->setHubOutage(true);
    ASSERT_TRUE(advanceUntil([&] { return !isOnline(); }, 10));
    std::vector<std::string> shortOnes;
    std::vector<std::string> longOnes;
    for (const std::size_t bytes : {std::size_t{3000}, std::size_t{9000}, std::size_t{14000}, std::size_t{20000}}) {
        longOnes.push_back(textOf("Long of " + std::to_string(bytes), bytes));
        shortOnes.push_back("Short after " + std::to_string(bytes));
        ScreenDriver(*screen).send(longOnes.back());
        ScreenDriver(*screen).send(shortOnes.back());
    }
    server->setHubOutage(false);
    ASSERT_TRUE(advanceUntil([&] { return isOnline(); }, 60));
    EXPECT_TRUE(advanceUntil(
        [&] {
            return std::ranges::all_of(shortOnes, [&](const std::string& text) { return drawnDelivered(text); });
        },
        30))
        << "not within 30 s";
    ASSERT_TRUE(advanceUntil(
        [&] {
            return std::ranges::all_of(longOnes, [&](const std::string& text) {
                return drawnDelivered(text) || drawnFailed(text);
            });
        },
        120));
    letTimePass(15);
    // The one under the limit is delivered; the others fail with why.
    std::vector<std::string> delivered{longOnes.front()};
    for (const auto& text : shortOnes) delivered.push_back(text);
    std::vector<std::string> refused(longOnes.begin() + 1, longOnes.end());
    ScreenDriver driver(*screen);
    for (const auto& text : delivered) EXPECT_TRUE(drawnDelivered(text)) << text.substr(0, 20);
    for (const auto& text : refused) EXPECT_TRUE(drawnFailed(text)) << text.substr(0, 20);
    EXPECT_TRUE(store().getAllUnSendNewChats().empty()) << "something is still queued";
}

// What ends a connection at something else than a text fails no text: the server's time-out while the way up
// stalls, and the server's close at a rating too long for it. The way to the server goes through a proxy that
// can hold what the widget writes while what the server writes still comes down.
class ChatScreenNoTextAtFaultTest : public ChatScreenHubLimitTest {
  protected:
    std::size_t hubLimit() const override { return 32 * 1024; }
    chatserver::ServerConfig serverConfig() const override {
        auto config = ChatScreenHubLimitTest::serverConfig();
        // The widget's pings come every 15 s of the manual clock, well within this while the scenario
        // advances it.
        config.hubClientTimeout = std::chrono::seconds(4);
        config.hubKeepAliveInterval = std::chrono::milliseconds(500);
        return config;
    }
    void SetUp() override {
        ChatScreenHubLimitTest::SetUp();
        proxy = std::make_unique<StallingProxy>(port);
        pointClientAt("http://127.0.0.1:" + std::to_string(proxy->port()) + "/");
    }
    void TearDown() override {
        if (proxy) proxy->stallUp(false);
        ChatScreenHubLimitTest::TearDown();
        proxy.reset();
    }
    bool connected() const {
        return screen && screen->chatHubConnection &&
               screen->chatHubConnection->state() == HubConnectionState::connected;
    }
    std::unique_ptr<StallingProxy> proxy;
};

TEST_F(ChatScreenNoTextAtFaultTest, TheServersTimeOutWhileTheWayUpStallsFailsNothing) {
    ASSERT_NO_FATAL_FAILURE(openObservedOnline());
    const std::string before = "Delivered before the stall";
    ScreenDriver(*screen).send(before);
    ASSERT_TRUE(advanceUntil([&] { return drawnDelivered(before); }, 10));
    std::vector<std::string> delivered{before};
    for (int stall = 0; stall < 2; ++stall) {
        SCOPED_TRACE(stall);
        const auto text = "Sent while the way up stalls #" + std::to_string(stall);
        proxy->stallUp(true);
        ScreenDriver(*screen).send(text);
        // In real time: the server hears nothing and closes with its time-out, which comes down.
        ASSERT_TRUE(env.loop().runUntil([&] { return !connected(); }, 30)) << "the server did not time out";
        EXPECT_TRUE(env.logContains("Server timeout elapsed")) << "not the server's time-out";
        EXPECT_FALSE(drawnFailed(text));
        proxy->stallUp(false);
        ASSERT_TRUE(advanceUntil([&] { return drawnDelivered(text); }, 180));
        letTimePass(15);
        delivered.push_back(text);
        expectOutcome(delivered, {}, "");
    }
}

TEST_F(ChatScreenNoTextAtFaultTest, ARatingTooLongForTheServerHoldsBackNoText) {
    ASSERT_NO_FATAL_FAILURE(openObservedOnline());
    const std::string first = "Thanks, that is all";
    ScreenDriver(*screen).send(first);
    ASSERT_TRUE(advanceUntil([&] { return drawnDelivered(first); }, 10));
    ASSERT_TRUE(server->resolveConversation(screen->conversationUuID).ok());
    ASSERT_TRUE(advanceUntil([&] { return shownRatingScreen(*screen) != nullptr; }, 10));
    env.advance(ViewController::transitionDuration);
    auto rate = shownRatingScreen(*screen);
    ASSERT_TRUE(rate);
    answerRatingScreen(*rate, 2, std::string(40 * 1024, 'r'));
    std::vector<std::string> texts{first, "Sent at once after the rating"};
    ScreenDriver(*screen).send(texts.back());
    ASSERT_TRUE(env.loop().runUntil([&] { return !connected(); }, 10))
        << "the server did not close at the rating";
    for (int i = 0; i < 3; ++i) {
        texts.push_back("Typed while the chat comes back #" + std::to_string(i));
        ScreenDriver(*screen).send(texts.back());
        letTimePass(2);
    }
    ASSERT_TRUE(advanceUntil(
        [&] {
            return store().getAllPendingFeedbacks().empty() &&
                   std::ranges::all_of(texts, [&](const std::string& text) { return drawnDelivered(text); });
        },
        600));
    letTimePass(30);
    expectOutcome(texts, {}, "");
    EXPECT_TRUE(env.logContains("not sent again")) << "the rating was not given up after its sends";
}

} // namespace
} // namespace zorvane::testing
