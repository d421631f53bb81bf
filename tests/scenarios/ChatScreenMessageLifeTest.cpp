// The life of what the customer sends, wherever it is interrupted: each kind of message, sent through the
// screen as a person does, meets each event (the server takes it, refuses it, never answers it or leaves
// it out of the bulk reply; the hub is down; the screen closes while it is in flight; a new screen opens
// over an abandoned one; the screen is reopened twice). Every case ends by opening the screen twice more
// and finds the screen, the store and the server agreeing: each message once, nothing left sending, and
// anything failed drawn with a resend button that delivers it once. A customer logged out mid-way, with the
// chat still shown, leaves nothing to the next customer.

#include "scenarios/ChatScreenScenarioFixture.h"
#include "scenarios/RatingAndTopicsDriver.h"
#include "scenarios/ScreenDriver.h"

#include "platform/net/NetworkReachability.h"
#include "platform/net/ReachabilityProvider.h"
#include "platform/ui/Control.h"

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
    // A topic chosen through the menu's chip, and taken by the server, before the message: the message then
    // carries the topic, and is no part of the choice.
    const char* topicChosenFirst = nullptr;
};

std::string sendText(ScreenDriver& screen, const std::string& label) {
    const auto text = "A text, " + label;
    screen.send(text);
    return text;
}

const MessageKind textMessage{"Text", sendText};
// A topic without a welcome text: the texts after it keep carrying its id.
const MessageKind textAfterTopicChoice{"TextAfterATopicChoice", sendText, "Something else"};

enum class Event {
    success,
    refused101,
    refused102,
    neverAnswered,
    answeredWithAnotherCode,
    anotherCodeAfterItsAcknowledgement,
    answeredWithoutConversation,
    leftOutOfBulkReply,
    hubDownWhileSending,
    writtenOfflineBelowLaterMessages,
    screenClosedMidway,
    newScreenAfterAbandonedOne,
    reopenedTwice,
    loggedOutMidway,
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
            const auto shown = drive().message(text);
            EXPECT_TRUE(shown && shown->canResend);
            faults().refuseTexts(std::nullopt);
            return text;
        }
        case Event::answeredWithAnotherCode:
        case Event::answeredWithoutConversation: {
            // Neither taken nor refused as the widget knows: failed with a resend, and a line names why.
            const bool otherCode = c.event == Event::answeredWithAnotherCode;
            if (otherCode) faults().refuseTexts("500");
            else faults().answerTextsUnplaced(true);
            const auto text = c.kind.send(screenNow, otherCode ? "answered 500" : "answered unplaced");
            EXPECT_TRUE(waitUntil([&] { return failed(text); })) << "not left sending";
            const auto shown = drive().message(text);
            EXPECT_TRUE(shown && shown->canResend);
            EXPECT_TRUE(logged(otherCode ? "error code 500" : "names no conversation"));
            EXPECT_TRUE(store().getAllUnSendNewChats().empty());
            faults().refuseTexts(std::nullopt);
            faults().answerTextsUnplaced(false);
            return text;
        }
        case Event::anotherCodeAfterItsAcknowledgement: {
            // Taken and acknowledged; then the server answers it again with a code the widget does not know.
            // The server has the message: its row stays delivered.
            const auto text = c.kind.send(screenNow, "acknowledged, then answered 500");
            EXPECT_TRUE(waitUntil([&] { return delivered(text) && store().getAllUnSendNewChats().empty(); }));
            const auto stored = storedWith(text);
            EXPECT_EQ(stored.size(), 1u);
            if (stored.empty()) return text;
            const boost::json::object late{{"tempChatId", stored[0].tempChatId.value_or("")},
                                           {"errorCode", "500"},
                                           {"errorCodeDescription", "The message was not accepted."}};
            EXPECT_EQ(server->hub().pushBurst("NewChatReceiver", late, 1), 1u);
            EXPECT_TRUE(waitUntil([&] { return logged("error code 500"); })) << "the late answer never came";
            env.runUntilIdle();
            EXPECT_TRUE(delivered(text)) << "the late answer changed the row";
            EXPECT_NE(storedWith(text).at(0).isFailed, true);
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
        case Event::writtenOfflineBelowLaterMessages: {
            // The device's clock is behind the server's: the text written offline is older than the agent's
            // messages before it, and the store lists it below them, at the bottom of a conversation longer
            // than the table shows at once. The screen puts it there too and brings it into view; its echo
            // takes the server's time and goes above them.
            std::int64_t lastEarlier = 0;
            // The server opens a new customer's conversation at the first page, which may come after the join.
            EXPECT_TRUE(
                waitUntil([&] { return server->state().findByConversationUid(screen->conversationUuID).has_value(); }))
                << "the server has no conversation of the screen's";
            for (int message = 0; message < 15; ++message) {
                const auto injected =
                    server->injectAgentMessage({screen->conversationUuID, "Earlier " + std::to_string(message)});
                EXPECT_TRUE(injected) << "the agent's message " << message << " was not taken";
                if (!injected) return {};
                lastEarlier = injected->id;
            }
            EXPECT_TRUE(waitUntil([&] { return screen->conversationArrayList.indexOfId(lastEarlier).has_value(); }));
            takeHubDown();
            const auto text = c.kind.send(screenNow, "written offline below later messages");
            env.runUntilIdle();
            const auto index = indexShown(text);
            EXPECT_GT(index, indexShown("Earlier 0")) << "not where the store lists it";
            expectStoredRowsShownInStoreOrder();
            const auto visible = screen->chatTableView.lock()->indexPathsForVisibleRows();
            EXPECT_NE(std::find(visible.begin(), visible.end(), IndexPath(static_cast<int>(index), 0)),
                      visible.end())
                << "not scrolled into view";
            EXPECT_TRUE(drawnAs(text, {Delivery::sending}));
            server->setHubOutage(false);
            EXPECT_TRUE(advanceUntil([&] { return delivered(text); }, 90));
            env.runUntilIdle();
            EXPECT_LT(indexShown(text), indexShown("Earlier 14"));
            expectStoredRowsShownInStoreOrder();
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
        case Event::loggedOutMidway:
            ADD_FAILURE() << "a case of its own: loggedOutMidway";
            return {};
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

    // The index of the newest row shown with `text`; past the last when none is.
    std::size_t indexShown(const std::string& text) const {
        const auto& shown = screen->conversationArrayList;
        const auto row =
            std::find_if(shown.begin(), shown.end(), [&](const auto& r) { return r.content == text; });
        return static_cast<std::size_t>(row - shown.begin());
    }

    // The screen, the store and the server hold the message once, delivered, under one provisional id, and
    // the screen lists it where the store does.
    void expectAgreeing(const std::string& text) {
        SCOPED_TRACE(text);
        expectShownInStoreOrder();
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

    bool logged(const std::string& part) const {
        const auto lines = log.lines();
        return std::any_of(lines.begin(), lines.end(),
                           [&](const std::string& line) { return line.find(part) != std::string::npos; });
    }

    // Chooses `name` from the topics menu (opened with its button when it is not offered already) and waits
    // until the server has the topic's name.
    void chooseTopic(const std::string& name) {
        if (!topicChip(*screen, name)) {
            ASSERT_TRUE(waitUntil([&] {
                auto button = screen->btnTopicMenu.lock();
                return topicChip(*screen, name) || (button && !button->isHidden());
            }));
            if (!topicChip(*screen, name)) screen->btnTopicMenu.lock()->sendActions(Control::touchUpInside);
        }
        ASSERT_TRUE(tapTopicChip(*screen, name));
        ASSERT_TRUE(advanceUntil([&] { return serverWith(name).size() == 1; }, 30, 0.25));
        env.runUntilIdle();
    }

    // The host logs the customer out while their message is on its way, with the chat still shown; the server
    // takes the message afterwards and the agent answers it, and the customer types another into the shown
    // chat. Nothing of the customer who left reaches the next customer's screen, store or connection, on any
    // opening, and nothing typed after the log-out reaches the server at all.
    void meetLogOutMidway(const Case& c) {
        faults().hold("NewChat");
        auto driver = drive();
        const auto text = c.kind.send(driver, "logged out mid-way");
        ASSERT_TRUE(waitUntil([&] { return server->hub().heldCount() == 1; }));
        const auto leaving = screen->conversationUuID;
        logOutWithTheChatShown();
        server->hub().releaseHeld("NewChat");
        // Sent before the log-out: the server takes it; its answer and the agent's reach no one.
        ASSERT_TRUE(waitUntil([&] { return serverWith(text).size() == 1; }));
        const auto answer = server->injectAgentMessage({.conversationUid = leaving, .content = "Still there?"});
        ASSERT_TRUE(answer.ok());
        const auto typedAfter = c.kind.send(driver, "typed after the log-out");
        letTimePass(3 * static_cast<int>(ChatViewController::unsentFlushInterval));
        const auto contents = {text, typedAfter, std::string("Still there?")};
        const auto nothingOfTheCustomerWhoLeftStored = [&] {
            EXPECT_TRUE(store().getAllConversation(leaving).empty()) << "written into the next customer's store";
            EXPECT_TRUE(store().getAllUnSendNewChats().empty()) << "queued in the next customer's store";
            for (const auto& content : contents) EXPECT_TRUE(storedWith(content).empty()) << content;
            const auto onServer = [&](const std::string& content) {
                const auto rows = server->state().messagesAfter(leaving, 0);
                return std::count_if(rows.begin(), rows.end(), [&](const auto& row) { return row.content == content; });
            };
            EXPECT_EQ(onServer(text), 1) << "the message sent before the log-out";
            EXPECT_EQ(onServer(typedAfter), 0) << "sent for the customer who left";
        };
        nothingOfTheCustomerWhoLeftStored();

        // The next customer signs in and opens the chat three times, staying through several flushes.
        signInAnotherCustomer();
        for (int opening = 0; opening < 3; ++opening) {
            SCOPED_TRACE("opening " + std::to_string(opening));
            ASSERT_NO_FATAL_FAILURE(reopen());
            ASSERT_NE(screen->conversationUuID, leaving);
            letTimePass(3 * static_cast<int>(ChatViewController::unsentFlushInterval));
            nothingOfTheCustomerWhoLeftStored();
            for (const auto& content : contents) {
                EXPECT_EQ(drive().count(content), 0u) << "shown to the next customer: " << content;
                EXPECT_TRUE(serverWith(content).empty()) << "sent on the next customer's connection: " << content;
            }
        }
    }

    std::vector<std::shared_ptr<ChatViewController>> abandoned;
    std::string conversationUid;
};

class ChatScreenMessageLifeTest : public ChatScreenMessageLife, public ::testing::WithParamInterface<Case> {
  protected:
    chatserver::ChatSeed serverSeed() const override {
        auto seed = ChatScreenMessageLife::serverSeed();
        if (const char* topic = GetParam().kind.topicChosenFirst)
            for (const auto& offered : chatserver::ChatSeed::standard().topics)
                if (offered.name == topic) seed.topics.push_back(offered);
        return seed;
    }
};

TEST_P(ChatScreenMessageLifeTest, EndsOnceOnTheScreenInTheStoreAndOnTheServer) {
    const auto& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(openScreen());
    if (c.kind.topicChosenFirst) ASSERT_NO_FATAL_FAILURE(chooseTopic(c.kind.topicChosenFirst));
    if (c.event == Event::loggedOutMidway) return meetLogOutMidway(c);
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

std::vector<Case> kindsByEvents() {
    const std::pair<Event, const char*> events[] = {
        {Event::success, "Success"},
        {Event::refused101, "Refused101"},
        {Event::refused102, "Refused102"},
        {Event::neverAnswered, "NeverAnswered"},
        {Event::answeredWithAnotherCode, "AnsweredWithAnotherCode"},
        {Event::anotherCodeAfterItsAcknowledgement, "AnotherCodeAfterItsAcknowledgement"},
        {Event::answeredWithoutConversation, "AnsweredWithoutAConversation"},
        {Event::leftOutOfBulkReply, "LeftOutOfTheBulkReply"},
        {Event::hubDownWhileSending, "HubDownWhileSending"},
        {Event::writtenOfflineBelowLaterMessages, "WrittenOfflineBelowLaterMessages"},
        {Event::screenClosedMidway, "ScreenClosedMidway"},
        {Event::newScreenAfterAbandonedOne, "NewScreenAfterAnAbandonedOne"},
        {Event::reopenedTwice, "ReopenedTwice"},
        {Event::loggedOutMidway, "LoggedOutMidway"},
    };
    std::vector<Case> cases;
    for (const auto& kind : {textMessage, textAfterTopicChoice})
        for (const auto& [event, name] : events) cases.push_back(Case{kind, event, name});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Messages, ChatScreenMessageLifeTest, ::testing::ValuesIn(kindsByEvents()), caseName);

// A text the server takes but never answers, with the connection lost before each connection's second flush:
// the first flush on a new connection counts nothing against it among the flushes of one connection, but the
// widget cannot tell such a server from a connection that cannot carry the text, so the third loss in a row
// with its call the first unanswered fails it with why and a resend, and what was typed after it is not held
// back. Once the server answers again, the resend delivers it once.
using ChatScreenQueueAcrossConnectionsTest = ChatScreenMessageLife;

TEST_F(ChatScreenQueueAcrossConnectionsTest, ATextLostWithItsConnectionThreeTimesInARowFailsWithAResend) {
    ASSERT_NO_FATAL_FAILURE(openScreen());
    ASSERT_TRUE(advanceUntil([&] { return isOnline(); }, 30));
    faults().ignoreTexts(true);
    // Each connection's flush after its join is held on the server, where the test sees it come.
    faults().hold("BulkNewChat");
    auto driver = drive();
    const auto text = textMessage.send(driver, "across connections");
    // The server has read the text; the answers to what went before it (the typing notices) are on their way
    // back, and a moment of real time brings them, so that the first loss is one at the text's own call.
    ASSERT_TRUE(waitUntil([&] { return timesSent(text) == 1; }));
    env.loop().runUntil([] { return false; }, 0.3);
    int losses = 0;
    for (int connection = 1; connection <= 5 && !failed(text); ++connection) {
        SCOPED_TRACE(connection);
        server->dropHubConnections();
        ++losses;
        ASSERT_TRUE(advanceUntil([&] { return failed(text) || server->hub().heldCount() == 1; }, 90, 0.25))
            << "no flush after the join";
        if (failed(text)) break;
        // Taken and left unanswered; the connection goes before its next flush.
        server->hub().releaseHeld("BulkNewChat");
        faults().hold("BulkNewChat");
        EXPECT_TRUE(drawnAs(text, {Delivery::sending}));
    }
    ASSERT_TRUE(failed(text)) << "still on its way after five losses";
    // The first loss counts only if the answers to the typing notices before the text were back by then.
    EXPECT_GE(losses, 3) << "before the third loss in a row";
    EXPECT_LE(losses, 4) << "not at the third loss in a row at its own call";
    const auto shown = drive().message(text);
    ASSERT_TRUE(shown);
    EXPECT_TRUE(shown->canResend);
    const auto index = std::ranges::find_if(
        screen->conversationArrayList, [&](const ConversationsByUUID& row) { return row.content == text; });
    ASSERT_NE(index, screen->conversationArrayList.end());
    const auto tempChatId = index->tempChatId.value_or("");
    const auto why = screen->textFailure(tempChatId);
    ASSERT_TRUE(why);
    EXPECT_TRUE(why->cause.starts_with("the connection was lost each time it was sent")) << why->cause;
    EXPECT_TRUE(store().getAllUnSendNewChats().empty());

    faults().ignoreTexts(false);
    server->hub().releaseHeld("BulkNewChat");
    ASSERT_TRUE(drive().tapResend(text));
    ASSERT_TRUE(advanceUntil([&] { return delivered(text); }, 60));
    EXPECT_FALSE(screen->textFailure(tempChatId));
    ASSERT_NO_FATAL_FAILURE(reopen());
    ASSERT_NO_FATAL_FAILURE(reopen());
    ASSERT_TRUE(waitUntil([&] { return serverWith(text).size() == 1 && storedWith(text).size() == 1; }));
    expectAgreeing(text);
}

// A process that ended between two steps of a text's sending left its row with no server id, neither queued
// nor failed: the next opening shows it failed with a resend that delivers it once. The device's own rows
// without a server id (the greeting) are not failed.
using ChatScreenStrandedRowTest = ChatScreenMessageLife;

TEST_F(ChatScreenStrandedRowTest, AStrandedRowIsFailedAtTheNextOpeningAndItsResendDeliversItOnce) {
    ASSERT_NO_FATAL_FAILURE(openScreen());
    ASSERT_NO_FATAL_FAILURE(takeHubDown());
    auto driver = drive();
    const auto text = textMessage.send(driver, "stranded");
    ASSERT_EQ(store().getAllUnSendNewChats().size(), 1u);
    const auto stored = storedWith(text);
    ASSERT_EQ(stored.size(), 1u);
    ASSERT_NO_FATAL_FAILURE(closeScreen());
    // What the kill left: the row, and no queued copy.
    store().deleteUnSendNewChats();
    auto greeting = stored[0];
    greeting.tempChatId = "device-greeting";
    greeting.content = "A greeting of the device's own";
    greeting.type = "welcomeMessage";
    greeting.isFromWidget = false;
    store().saveChatIntoData(false, 1, greeting);
    server->setHubOutage(false);
    ASSERT_NO_FATAL_FAILURE(openScreen());

    ASSERT_TRUE(failed(text)) << "left sending";
    for (const auto& row : store().getAllConversation(screen->conversationUuID))
        if (row.tempChatId == "device-greeting") EXPECT_NE(row.isFailed, true);
    for (int second = 0; second < 3 * ChatViewController::unsentFlushInterval; ++second) {
        env.advance(1);
        env.loop().runUntil([] { return false; }, 0.02);
    }
    EXPECT_TRUE(serverWith(text).empty()) << "sent without the customer's resend";
    ASSERT_TRUE(drive().tapResend(text));
    ASSERT_TRUE(advanceUntil([&] { return delivered(text); }, 30));
    ASSERT_TRUE(waitUntil([&] { return serverWith(text).size() == 1 && storedWith(text).size() == 1; }));
    ASSERT_NO_FATAL_FAILURE(reopen());
    ASSERT_NO_FATAL_FAILURE(reopen());
    expectAgreeing(text);
}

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
