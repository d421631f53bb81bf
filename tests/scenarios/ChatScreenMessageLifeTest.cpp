// The life of what the customer sends, wherever it is interrupted: each kind of message, sent through the
// screen as a person does, meets each event (the server takes it, refuses it, never answers it or leaves
// it out of the bulk reply; the hub is down; the screen closes while it is in flight; a new screen opens
// over an abandoned one; the screen is reopened twice). Every case ends by opening the screen twice more
// and finds the screen, the store and the server agreeing: each message once, nothing left sending, and
// anything failed drawn with a resend button that delivers it once.

#include "scenarios/ChatScreenScenarioFixture.h"
#include "scenarios/ScreenDriver.h"

#include "platform/net/NetworkReachability.h"
#include "platform/net/ReachabilityProvider.h"

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace zorvane::testing {
namespace {

using Delivery = DrawnMessage::Delivery;

// A kind of message the customer can send: how a person sends one, and the text it is drawn and kept
// under. Other kinds (a rating, a topic choice, a document, a photo, a voice message) are rows of their
// own with their own way of sending.
struct MessageKind {
    const char* name;
    std::function<std::string(ScreenDriver&, const std::string& label)> send;
};

const MessageKind textMessage{"Text", [](ScreenDriver& screen, const std::string& label) {
                                  const auto text = "A text, " + label;
                                  screen.send(text);
                                  return text;
                              }};

enum class Event {
    success,
    refused101,
    refused102,
    neverAnswered,
    leftOutOfBulkReply,
    hubDownWhileSending,
    screenClosedMidway,
    newScreenAfterAbandonedOne,
    reopenedTwice,
};

struct Case {
    MessageKind kind;
    Event event;
    const char* eventName;
};

class AlwaysReachable : public ReachabilityProvider {
  public:
    std::optional<std::uint32_t> flags() override { return NetworkReachability::reachable; }
};

class ChatScreenMessageLife : public ChatScreenScenarioTest {
  protected:
    void SetUp() override {
        ChatScreenScenarioTest::SetUp();
        env.useReachability(std::make_shared<AlwaysReachable>());
    }

    void TearDown() override {
        for (auto& left : abandoned) left->close();
        ChatScreenScenarioTest::TearDown();
        abandoned.clear();
    }

    ScreenDriver drive() { return ScreenDriver(*screen); }
    chatserver::MessageFaults& faults() { return server->state().messageFaults(); }

    bool connected() const {
        return screen && screen->chatHubConnection &&
               screen->chatHubConnection->state() == HubConnectionState::connected;
    }

    // A new screen over the same store; with the hub up, it waits for the new screen's join.
    void openScreen() {
        const auto joinsBefore = joins();
        screen = ChatViewController::instantiate();
        ASSERT_TRUE(screen);
        window->setRootViewController(screen);
        window->makeKeyAndVisible();
        (void)screen->view();
        if (!server->hub().inOutage()) {
            ASSERT_TRUE(advanceUntil([&] { return connected() && joins() > joinsBefore; }, 30))
                << "the screen did not come online";
        }
        env.runUntilIdle();
    }

    void closeScreen() {
        conversationUid = screen->conversationUuID;
        screen->close();
        ASSERT_TRUE(waitUntil([&] { return server->hubConnectionCount() <= liveAbandoned(); }));
        window->setRootViewController(nullptr);
        screen.reset();
    }

    void reopen() {
        ASSERT_NO_FATAL_FAILURE(closeScreen());
        ASSERT_NO_FATAL_FAILURE(openScreen());
    }

    // The host shows a new screen without closing the old one, which goes on living unseen.
    void abandonAndOpenAnother() {
        abandoned.push_back(std::move(screen));
        window->setRootViewController(nullptr);
        ASSERT_NO_FATAL_FAILURE(openScreen());
    }

    std::size_t liveAbandoned() const {
        return static_cast<std::size_t>(std::count_if(abandoned.begin(), abandoned.end(), [](const auto& left) {
            return left->chatHubConnection && left->chatHubConnection->state() == HubConnectionState::connected;
        }));
    }

    void takeHubDown() {
        server->setHubOutage(true);
        ASSERT_TRUE(waitUntil([&] { return !connected(); }));
    }

    bool drawnAs(const std::string& text, std::initializer_list<Delivery> states) {
        const auto shown = drive().message(text);
        return shown && std::find(states.begin(), states.end(), shown->delivery) != states.end();
    }
    bool delivered(const std::string& text) { return drawnAs(text, {Delivery::delivered, Delivery::read}); }
    bool failed(const std::string& text) { return drawnAs(text, {Delivery::failed}); }

    std::vector<ConversationsByUUID> storedWith(const std::string& text) {
        std::vector<ConversationsByUUID> rows;
        for (const auto& row : store().getAllConversation(screen->conversationUuID))
            if (row.content == text) rows.push_back(row);
        return rows;
    }
    std::vector<ConversationsByUUID> serverWith(const std::string& text) {
        std::vector<ConversationsByUUID> rows;
        // Between screens, the conversation the last one spoke in.
        const auto uid = screen ? screen->conversationUuID : conversationUid;
        for (const auto& row : server->state().messagesAfter(uid, 0))
            if (row.content == text && row.isFromWidget == true) rows.push_back(row);
        return rows;
    }

    // The event of the case, met by one message of the case's kind; the message's text.
    std::string meet(const Case& c) {
        auto screenNow = drive();
        switch (c.event) {
        case Event::success: {
            const auto text = c.kind.send(screenNow, "taken at once");
            EXPECT_TRUE(waitUntil([&] { return delivered(text); }));
            return text;
        }
        case Event::refused101:
        case Event::refused102: {
            faults().refuseTexts(c.event == Event::refused101 ? "101" : "102");
            const auto text = c.kind.send(screenNow, "refused");
            EXPECT_TRUE(waitUntil([&] { return failed(text); })) << "a refused message is shown failed";
            EXPECT_TRUE(drive().message(text)->canResend);
            faults().refuseTexts(std::nullopt);
            return text;
        }
        case Event::neverAnswered: {
            faults().ignoreTexts(true);
            const auto text = c.kind.send(screenNow, "never answered");
            // Three flushes on the open connection go unanswered; then it is failed, not sent for ever.
            EXPECT_TRUE(advanceUntil([&] { return failed(text); }, 5 * ChatViewController::unsentFlushInterval));
            faults().ignoreTexts(false);
            return text;
        }
        case Event::leftOutOfBulkReply: {
            takeHubDown();
            const auto text = c.kind.send(screenNow, "left out");
            faults().leaveTextsOutOfBulk(true);
            server->setHubOutage(false);
            EXPECT_TRUE(advanceUntil([&] { return failed(text); }, 120));
            faults().leaveTextsOutOfBulk(false);
            return text;
        }
        case Event::hubDownWhileSending: {
            takeHubDown();
            const auto text = c.kind.send(screenNow, "written offline");
            // Without a connection it stays on its way, however long that lasts.
            for (int second = 0; second < 45; ++second) env.advance(1);
            EXPECT_TRUE(drawnAs(text, {Delivery::sending}));
            EXPECT_EQ(store().getAllUnSendNewChats().size(), 1u);
            server->setHubOutage(false);
            EXPECT_TRUE(advanceUntil([&] { return delivered(text); }, 90));
            return text;
        }
        case Event::screenClosedMidway: {
            faults().hold("NewChat");
            const auto text = c.kind.send(screenNow, "closed mid-way");
            EXPECT_TRUE(waitUntil([&] { return server->hub().heldCount() == 1; }));
            closeScreen();
            // The server takes it after the screen has gone.
            server->hub().releaseHeld("NewChat");
            EXPECT_TRUE(waitUntil([&] { return serverWith(text).size() == 1; }));
            openScreen();
            return text;
        }
        case Event::newScreenAfterAbandonedOne: {
            faults().hold("NewChat");
            const auto text = c.kind.send(screenNow, "abandoned");
            EXPECT_TRUE(waitUntil([&] { return server->hub().heldCount() == 1; }));
            abandonAndOpenAnother();
            server->hub().releaseHeld("NewChat");
            EXPECT_TRUE(advanceUntil([&] { return delivered(text); }, 30));
            return text;
        }
        case Event::reopenedTwice: {
            takeHubDown();
            const auto text = c.kind.send(screenNow, "across two openings");
            reopen();
            reopen();
            EXPECT_TRUE(drawnAs(text, {Delivery::sending}));
            server->setHubOutage(false);
            EXPECT_TRUE(advanceUntil([&] { return delivered(text); }, 90));
            return text;
        }
        }
        return {};
    }

    // The screen, the store and the server hold the message once, delivered, under one provisional id.
    void expectAgreeing(const std::string& text) {
        SCOPED_TRACE(text);
        EXPECT_EQ(drive().count(text), 1u) << "drawn once";
        EXPECT_TRUE(delivered(text)) << "drawn "
                                     << deliveryName(drive().message(text).value_or(DrawnMessage{}).delivery);
        const auto stored = storedWith(text);
        const auto onServer = serverWith(text);
        ASSERT_EQ(stored.size(), 1u) << "stored once";
        ASSERT_EQ(onServer.size(), 1u) << "on the server once";
        EXPECT_EQ(stored[0].tempChatId, onServer[0].tempChatId);
        EXPECT_EQ(stored[0].id, onServer[0].id);
        EXPECT_NE(stored[0].isFailed, true);
        EXPECT_TRUE(store().getAllUnSendNewChats().empty()) << "nothing left queued";
    }

    std::vector<std::shared_ptr<ChatViewController>> abandoned;
    std::string conversationUid;
};

class ChatScreenMessageLifeTest : public ChatScreenMessageLife, public ::testing::WithParamInterface<Case> {};

TEST_P(ChatScreenMessageLifeTest, EndsOnceOnTheScreenInTheStoreAndOnTheServer) {
    const auto& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(openScreen());
    const auto text = meet(c);
    ASSERT_FALSE(HasFailure());
    for (auto& left : abandoned) left->close();

    // Opened twice more: nothing is left on its way, and a failed message offers a resend that delivers it.
    ASSERT_NO_FATAL_FAILURE(reopen());
    ASSERT_NO_FATAL_FAILURE(reopen());
    ASSERT_TRUE(advanceUntil([&] { return !drawnAs(text, {Delivery::sending}); }, 60)) << "still sending";
    const auto shown = drive().message(text);
    ASSERT_TRUE(shown) << "not drawn";
    if (shown->delivery == Delivery::failed) {
        ASSERT_TRUE(shown->canResend) << "failed without a resend";
        ASSERT_TRUE(drive().tapResend(text));
        ASSERT_TRUE(waitUntil([&] { return delivered(text); }));
    }
    // The agent's answers may still be coming in; the customer's message is settled.
    ASSERT_TRUE(waitUntil([&] { return serverWith(text).size() == 1 && storedWith(text).size() == 1; }));
    expectAgreeing(text);
    ASSERT_NO_FATAL_FAILURE(reopen());
    expectAgreeing(text);
}

std::string caseName(const ::testing::TestParamInfo<Case>& info) {
    return std::string(info.param.kind.name) + "_" + info.param.eventName;
}

INSTANTIATE_TEST_SUITE_P(
    Messages, ChatScreenMessageLifeTest,
    ::testing::Values(Case{textMessage, Event::success, "Success"}, Case{textMessage, Event::refused101, "Refused101"},
                      Case{textMessage, Event::refused102, "Refused102"},
                      Case{textMessage, Event::neverAnswered, "NeverAnswered"},
                      Case{textMessage, Event::leftOutOfBulkReply, "LeftOutOfTheBulkReply"},
                      Case{textMessage, Event::hubDownWhileSending, "HubDownWhileSending"},
                      Case{textMessage, Event::screenClosedMidway, "ScreenClosedMidway"},
                      Case{textMessage, Event::newScreenAfterAbandonedOne, "NewScreenAfterAnAbandonedOne"},
                      Case{textMessage, Event::reopenedTwice, "ReopenedTwice"}),
    caseName);

// The customer's own text reading exactly as the agent's "We are online" is still the customer's message.
using ChatScreenOwnWordsTest = ChatScreenMessageLife;

TEST_F(ChatScreenOwnWordsTest, ACustomerTextReadingWeAreOnlineIsDeliveredLikeAnyOther) {
    ASSERT_NO_FATAL_FAILURE(openScreen());
    drive().send("We are online");
    ASSERT_TRUE(waitUntil([&] { return delivered("We are online"); }));
    ASSERT_TRUE(waitUntil([&] { return storedWith("We are online").size() == 1; }));
    expectAgreeing("We are online");
    ASSERT_NO_FATAL_FAILURE(reopen());
    expectAgreeing("We are online");
}

} // namespace
} // namespace zorvane::testing
