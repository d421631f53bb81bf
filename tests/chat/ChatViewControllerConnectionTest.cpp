#include "ChatScreenFixture.h"
#include "cells/ConversationTableViewCellNoLoginUser.h"

#include "chat/ChatHubConnectionDelegate.h"
#include "platform/hub/HubLogLevel.h"
#include "platform/runloop/Timer.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/View.h"
#include "toolkit/EventBus.h"

namespace zorvane {
namespace {

using testing::ChatScreenTest;

std::string labelText(const std::weak_ptr<Label>& label) {
    auto shown = label.lock();
    return shown && shown->text() ? *shown->text() : "<none>";
}

bool isHidden(const std::weak_ptr<View>& view) { return view.lock()->isHidden(); }

// Answers the screen's first history page with one agent message of server id `id` (none for 0).
void answerFirstPage(testing::StubApiClient& api, std::int64_t id) {
    ASSERT_FALSE(api.historyRequests.empty());
    ASSERT_EQ(api.historyRequests.back().pageNumber, 1);
    std::vector<ConversationsByUUID> rows;
    if (id != 0)
        rows.push_back({.id = id,
                        .customerId = 12,
                        .content = "on page 1",
                        .timestamp = "2024-03-05T07:30:00",
                        .type = "text",
                        .conversationUid = "CONV",
                        .isSeen = true});
    api.historyRequests.back().onSuccess(
        WebResponseConversationByUUID{.isSuccess = true, .totalPages = 1, .result = std::move(rows)});
}

TEST_F(ChatScreenTest, StartUpShowsTheStoredConversationNewestFirstAndAsksForTheChannelsToken) {
    store->saveChatIntoData(true, 1, {.id = 1, .tempChatId = "a", .content = "older", .conversationUid = "CONV"});
    store->saveChatIntoData(true, 1, {.id = 2, .tempChatId = "b", .content = "newer", .conversationUid = "CONV"});
    store->saveChatIntoData(true, 1, {.id = 3, .tempChatId = "c", .content = "elsewhere", .conversationUid = "X"});
    auto& chat = open();

    EXPECT_EQ(chat.conversationUuID, "CONV");
    EXPECT_EQ(chat.cusId, 12);
    EXPECT_EQ(chat.customerName, "Ayla");
    EXPECT_EQ(rowContents(), (std::vector<std::string>{"newer", "older"}));
    auto table = chat.chatTableView.lock();
    EXPECT_EQ(table->transform(), AffineTransform::scale(1, -1));
    EXPECT_EQ(table->numberOfRows(), 2);
    auto cell = table->cellForRow(IndexPath(0, 0));
    ASSERT_TRUE(cell);
    auto agentCell = std::dynamic_pointer_cast<ConversationTableViewCellNoLoginUser>(cell);
    ASSERT_TRUE(agentCell);
    EXPECT_EQ(agentCell->lblMessage.lock()->text(), "newer");
    EXPECT_FALSE(chat.isLoading);
    EXPECT_EQ(labelText(chat.lblCompanyName), "Acme");
    EXPECT_EQ(labelText(chat.lbl_timedetail), "Typically replies in 15 minutes");
    ASSERT_EQ(api->tokenRequests.size(), 1u);
    EXPECT_EQ(api->tokenRequests[0].channelId, "CHANNEL");
    EXPECT_FALSE(chat.chatHubConnection);
    // Every message cell's nib is in the library's bundle.
    EXPECT_FALSE(logMentions("Cell nib not in the bundle yet"));
}

TEST_F(ChatScreenTest, WithoutAStoredConversationTheScreenMakesItsOwnIdentifierNeverThePlaceholder) {
    CustomUserDefaultChat::sheard().saveConversationUuID(std::nullopt);
    auto& chat = open();
    EXPECT_NE(chat.conversationUuID, ChatViewController::placeholderConversationUuID);
    EXPECT_EQ(chat.conversationUuID, "00000000-0000-4000-8000-000000000001");
    EXPECT_EQ(CustomUserDefaultChat::sheard().getConversationUuID(), chat.conversationUuID);
}

TEST_F(ChatScreenTest, TheTokenBuildsAndStartsTheHubConnectionAndTheOpenAnnouncesTheCustomer) {
    auto& chat = open();
    auto hub = connect("TOKEN-1");
    ASSERT_TRUE(hub);
    const auto& configuration = hub->configuration();
    EXPECT_EQ(configuration.url, chat.serverUrl);
    EXPECT_TRUE(configuration.url.ends_with("chatHub"));
    EXPECT_EQ(configuration.minimumLogLevel, HubLogLevel::warning);
    EXPECT_EQ(configuration.reconnectDelays, (std::vector<double>{0, 2, 10, 30}));
    EXPECT_EQ(configuration.delegate.lock(), chat.chatHubConnectionDelegate);
    EXPECT_EQ(hub->accessToken(), "TOKEN-1");
    EXPECT_EQ(hub->startCount(), 1);
    EXPECT_EQ(CustomUserDefaultChat::sheard().getChatToken(), "TOKEN-1");

    hub->open("CID-1");
    EXPECT_TRUE(isHidden(chat.uiViewReconnection) || labelText(chat.lblReconnecting) == "Connected");
    EXPECT_EQ(hub->callTexts(),
              (std::vector<std::string>{R"(invoke CustomerJoinedFromMobile ["CHANNEL",12,"FCM",5])"}));
    EXPECT_EQ(CustomUserDefaultChat::sheard().getsaveConnectionId(), "CID-1");
    hub->completeInvocation();
    env.runUntilIdle();
    EXPECT_TRUE(logMentions("Broadcast invocation completed without errors"));
    EXPECT_FALSE(logMentions("CID-1"));
    EXPECT_FALSE(logMentions("TOKEN-1"));
}

// A token reply without a token, or a failed request, makes no connection: the banner says the screen is
// reconnecting, and the token is asked again after five seconds, then ten.
TEST_F(ChatScreenTest, AFailedOrEmptyTokenReplyShowsTheBannerAndIsAskedAgainWithAGrowingDelay) {
    auto& chat = open();
    api->tokenRequests.back().onSuccess(WebResponnse{.isSuccess = true, .message = "No token today", .result = ""});
    EXPECT_EQ(hubs.made().size(), 0u);
    EXPECT_FALSE(isHidden(chat.uiViewReconnection));
    EXPECT_EQ(labelText(chat.lblReconnecting), "Reconnecting..");
    EXPECT_TRUE(logMentions("Access token request gave no token (the server says: No token today)"));
    env.advance(4.9);
    EXPECT_EQ(api->tokenRequests.size(), 1u);
    env.advance(0.1);
    ASSERT_EQ(api->tokenRequests.size(), 2u);
    api->tokenRequests.back().onFailure(std::string("Optional(500)"));
    env.advance(9.9);
    EXPECT_EQ(api->tokenRequests.size(), 2u);
    env.advance(0.1);
    ASSERT_EQ(api->tokenRequests.size(), 3u);
    EXPECT_TRUE(logMentions("Access token request failed: Optional(500)"));
    EXPECT_FALSE(isHidden(chat.uiViewReconnection));
    connect()->open("CID-1");
    EXPECT_EQ(labelText(chat.lblReconnecting), "Connected");
    env.advance(ChatViewController::connectedBannerDelay);
    EXPECT_TRUE(isHidden(chat.uiViewReconnection));
}

TEST_F(ChatScreenTest, AFailedOpenOrACloseRestartsOnceAfterFiveSecondsAndEveryReopenResynchronises) {
    auto& chat = open();
    auto hub = connect();
    hub->failToOpen();
    EXPECT_EQ(labelText(chat.lblReconnecting), "Reconnecting..");
    EXPECT_FALSE(isHidden(chat.uiViewReconnection));
    env.advance(4.9);
    EXPECT_EQ(hub->startCount(), 1);
    env.advance(0.1);
    EXPECT_EQ(hub->startCount(), 2);
    // History page 1 answers while the hub will not open: the first join catches up from its newest message.
    answerFirstPage(*api, 40);
    hub->open("CID-1");
    EXPECT_EQ(hub->callTexts(),
              (std::vector<std::string>{R"(invoke CustomerJoinedFromMobile ["CHANNEL",12,"FCM",5])",
                                        R"(invoke SyncMessages [12,40,"CID-1"])"}));
    hub->completeInvocation();
    env.advance(2);
    EXPECT_TRUE(isHidden(chat.uiViewReconnection));
    hub->clearCalls();
    // It stays up: the restart after its close waits five seconds again.
    env.advance(HubConnectionInterface::stableConnectionSeconds);

    // The sync starts from the last id received before the loss, whatever is stored meanwhile.
    CustomUserDefaultChat::sheard().setLastMessageId(77);
    hub->close();
    EXPECT_EQ(labelText(chat.lblReconnecting), "Reconnecting..");
    EXPECT_FALSE(isHidden(chat.uiViewReconnection));
    env.advance(5);
    EXPECT_EQ(hub->startCount(), 3);
    CustomUserDefaultChat::sheard().setLastMessageId(90);
    hub->open("CID-2");
    EXPECT_EQ(labelText(chat.lblReconnecting), "Connected");
    EXPECT_EQ(hub->callTexts(),
              (std::vector<std::string>{R"(invoke CustomerJoinedFromMobile ["CHANNEL",12,"FCM",5])",
                                        R"(invoke SyncMessages [12,77,"CID-2"])"}));
    env.advance(1.4);
    EXPECT_FALSE(isHidden(chat.uiViewReconnection));
    env.advance(0.1);
    EXPECT_TRUE(isHidden(chat.uiViewReconnection));
    env.advance(30);
    EXPECT_EQ(hub->startCount(), 3); // the open cancelled nothing else pending
}

// A connection that closes within 30 s of opening, whatever the reason (a message the server keeps sending
// that ends the connection, a drop right after the handshake), doubles the wait of the next restart up to a
// minute; only a connection that stayed up 30 s starts the back-off over at 5 s.
TEST_F(ChatScreenTest, RestartsAfterShortLivedConnectionsBackOffUpToAMinuteUntilOneStaysUp) {
    open();
    auto hub = connectAndOpen("CID-1");
    const Error tooLarge{ErrorKind::dataCorrupted, "A hub message is larger than the limit of 1048576 bytes."};
    const Error lost{ErrorKind::network, "The connection was lost."};
    struct Step {
        Error reason;
        double upFor;
        double wait;
    };
    const Step steps[] = {{tooLarge, 0, 5}, {lost, 0, 10},     {tooLarge, 29, 20}, {lost, 1, 40},
                          {lost, 0, 60},    {tooLarge, 0, 60}, {tooLarge, 30, 5},  {lost, 0, 10}};
    for (const auto& step : steps) {
        SCOPED_TRACE(step.wait);
        env.advance(step.upFor);
        const int starts = hub->startCount();
        hub->close(step.reason);
        env.advance(step.wait - 0.1);
        EXPECT_EQ(hub->startCount(), starts);
        env.advance(0.1);
        ASSERT_EQ(hub->startCount(), starts + 1);
        hub->open("CID-2");
        hub->completeInvocation();
    }
}

// Once the hub client has given up, a failed open, a refused negotiation, a failed token request and a close
// all wait on one back-off, five seconds doubling up to a minute; only a connection that stayed up 30 s
// starts it over, and then its first new token goes at once. Before, a hub refusing every token was asked
// about 36 times a second, and a refused open every 10 s for ever.
TEST_F(ChatScreenTest, EveryWayBackWaitsOnOneBackOffThatOnlyAConnectionThatStayedUpStartsOver) {
    auto& chat = open();
    enum class Event { closes, closesRefused, failsToOpen, refusedAtOpen, tokenFails };
    struct Step {
        Event event;
        double upFor; // how long the connection is open before a close
        double wait;  // before the next start or token request
    };
    const Step steps[] = {{Event::closes, 0, 5},         {Event::failsToOpen, 0, 10},   {Event::refusedAtOpen, 0, 20},
                          {Event::tokenFails, 0, 40},    {Event::refusedAtOpen, 0, 60}, {Event::failsToOpen, 0, 60},
                          {Event::closesRefused, 30, 0}, {Event::refusedAtOpen, 0, 5},  {Event::tokenFails, 0, 10},
                          {Event::closes, 29, 20},       {Event::closes, 30, 5}};
    const auto attempts = [&] {
        std::size_t count = api->tokenRequests.size();
        for (const auto& made : hubs.made()) count += static_cast<std::size_t>(made->startCount());
        return count;
    };
    auto hub = connect();
    bool tokenAsked = false;
    int tokens = 0;
    for (const auto& step : steps) {
        SCOPED_TRACE(static_cast<int>(&step - steps));
        if (tokenAsked && step.event != Event::tokenFails) hub = connect("TOKEN-" + std::to_string(++tokens));
        if (step.event == Event::closes || step.event == Event::closesRefused) {
            hub->open("CID");
            hub->completeInvocation();
            env.advance(step.upFor);
        }
        const auto before = attempts();
        const auto tokensBefore = api->tokenRequests.size();
        switch (step.event) {
        case Event::closes: hub->close(Error{ErrorKind::network, "The connection was lost."}); break;
        case Event::closesRefused:
            hub->close(Error{ErrorKind::http, "Reconnecting gave up after 4 attempts: Negotiate answered with status 401."});
            break;
        case Event::failsToOpen: hub->failToOpen({ErrorKind::http, "Negotiate answered with status 503."}); break;
        case Event::refusedAtOpen: hub->failToOpen({ErrorKind::http, "Negotiate answered with status 401."}); break;
        case Event::tokenFails: api->tokenRequests.back().onFailure(std::string("Optional(503)")); break;
        }
        EXPECT_FALSE(isHidden(chat.uiViewReconnection));
        EXPECT_EQ(labelText(chat.lblReconnecting), "Reconnecting..");
        if (step.wait > 0) {
            env.advance(step.wait - 0.1);
            EXPECT_EQ(attempts(), before);
            env.advance(0.1);
        }
        ASSERT_EQ(attempts(), before + 1);
        tokenAsked = api->tokenRequests.size() > tokensBefore;
    }
}

// Every join catches up on what came while no connection was open, the first one too: it may open long after
// the history page (a refused negotiation, a large page). Only with nothing stored and page 1 still to come
// is that page the catch-up.
struct FirstJoinCase {
    const char* name;
    std::int64_t storedBefore; // the newest server id stored by an earlier opening (0: none)
    std::optional<std::int64_t> pageBeforeTheJoin; // page 1 answers before the join, with this id (0: empty)
    std::vector<std::string> calls;
};

class ChatFirstJoinTest : public ChatScreenTest, public ::testing::WithParamInterface<FirstJoinCase> {};

TEST_P(ChatFirstJoinTest, TheFirstJoinCatchesUpFromTheNewestStoredMessage) {
    const auto& c = GetParam();
    if (c.storedBefore != 0)
        store->saveChatIntoData(true, 1,
                                {.id = c.storedBefore,
                                 .content = "before",
                                 .type = "text",
                                 .conversationUid = "CONV",
                                 .isSeen = true});
    open();
    auto hub = connect();
    if (c.pageBeforeTheJoin) answerFirstPage(*api, *c.pageBeforeTheJoin);
    hub->open("CID-1");
    std::vector<std::string> expected{R"(invoke CustomerJoinedFromMobile ["CHANNEL",12,"FCM",5])"};
    expected.insert(expected.end(), c.calls.begin(), c.calls.end());
    EXPECT_EQ(hub->callTexts(), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Openings, ChatFirstJoinTest,
    ::testing::Values(FirstJoinCase{"NothingStoredAndThePageToCome", 0, std::nullopt, {}},
                      FirstJoinCase{"AnEmptyPageFirst", 0, 0, {R"(invoke SyncMessages [12,0,"CID-1"])"}},
                      FirstJoinCase{"ThePageFirst", 30, 40, {R"(invoke SyncMessages [12,30,"CID-1"])"}},
                      FirstJoinCase{"StoredBeforeAndThePageToCome",
                                    30,
                                    std::nullopt,
                                    {R"(invoke SyncMessages [12,30,"CID-1"])"}}),
    [](const auto& info) { return std::string(info.param.name); });

// A join before the customer's id is known (a new customer, whose first page is empty) names no customer 0 to
// catch up on. The catch-up goes once the id is known (the acknowledgement of the customer's first message),
// on that connection, from where the store stood at the join, whatever has been stored since: what came
// between the page and the join is not missed.
TEST_F(ChatScreenTest, AJoinBeforeTheCustomersIdIsKnownCatchesUpOnceItIs) {
    CustomUserDefaultChat::sheard().saveCustomerId(std::optional<std::int64_t>());
    open();
    auto hub = connect();
    answerFirstPage(*api, 0);
    hub->open("CID-1");
    EXPECT_EQ(hub->callTexts(),
              (std::vector<std::string>{R"(invoke CustomerJoinedFromMobile ["CHANNEL",0,"FCM",5])"}));
    hub->completeInvocation();
    env.runUntilIdle();
    screen->sendNewChat("text", "hello", {}, "T1", "CONV", "CHANNEL", "FCM", true);
    CustomUserDefaultChat::sheard().setLastMessageId(501);
    hub->clearCalls();
    hub->receive("NewChatReceiver", R"({"id":501,"tempChatId":"T1","conversationUid":"CONV","customerId":31,
        "groupId":4,"customerName":"Ayla","type":"text","content":"hello","isFromWidget":true,
        "timestamp":"2024-03-05T14:07:09"})");
    const auto calls = hub->callTexts();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), R"(invoke SyncMessages [31,0,"CID-1"])"), 1)
        << ::testing::PrintToString(calls);
}

TEST_F(ChatScreenTest, AfterTheClientsOwnReconnectTheCustomerRejoinsAndResynchronisesOneSecondLater) {
    auto& chat = open();
    auto hub = connectAndOpen("CID-1");
    hub->willReconnect();
    EXPECT_EQ(labelText(chat.lblReconnecting), "Reconnecting..");
    hub->reconnect("CID-2");
    EXPECT_EQ(labelText(chat.lblReconnecting), "Connected");
    env.advance(0.9);
    EXPECT_TRUE(hub->callTexts().empty());
    env.advance(0.1);
    EXPECT_EQ(hub->callTexts(),
              (std::vector<std::string>{R"(invoke CustomerJoinedFromMobile ["CHANNEL",12,"FCM",5])",
                                        R"(invoke SyncMessages [12,0,"CID-2"])"}));
    EXPECT_EQ(CustomUserDefaultChat::sheard().getsaveConnectionId(), "CID-2");
}

TEST_F(ChatScreenTest, AReconnectWhileAnotherScreenCoversTheChatRestartsTheUnsentFlush) {
    auto& chat = open();
    auto hub = connectAndOpen("CID-1");
    auto cover = std::make_shared<ViewController>();
    cover->setModalPresentationStyle(ModalPresentationStyle::fullScreen);
    ASSERT_TRUE(chat.present(cover, false));
    env.runUntilIdle();
    ASSERT_FALSE(chat.timerDatabase && chat.timerDatabase->isValid()) << "a covered chat does not flush";

    hub->willReconnect();
    chat.sendNewChat("text", "while covered", {}, "T1", chat.conversationUuID, chat.channelId, chat.fcmtoken, true);
    hub->reconnect("CID-2");
    env.advance(ChatViewController::rejoinDelay);
    ASSERT_TRUE(hub->completeInvocation());
    // The server leaves the join's flush unanswered: the restarted timer leaves it to its answer through one
    // interval and sends the queue again at the next.
    hub->clearCalls();
    env.advance(ChatViewController::unsentFlushInterval);
    EXPECT_TRUE(hub->calls().empty());
    env.advance(ChatViewController::unsentFlushInterval);
    ASSERT_EQ(hub->calls().size(), 1u);
    EXPECT_EQ(hub->calls()[0].method, "BulkNewChat");
}

TEST_F(ChatScreenTest, ARefusedTokenFetchesANewOneBeforeTheNextStart) {
    auto& chat = open();
    auto first = connect("OLD");
    first->failToOpen({ErrorKind::http, "Negotiate answered with status 401."});
    ASSERT_EQ(api->tokenRequests.size(), 2u);
    env.advance(10);
    EXPECT_EQ(first->startCount(), 1); // no restart with the refused token

    auto second = connect("NEW");
    ASSERT_NE(second, first);
    EXPECT_EQ(second->accessToken(), "NEW");
    EXPECT_EQ(second->startCount(), 1);
    EXPECT_EQ(chat.chatHubConnection, second);
    // The old connection's listeners are gone.
    const auto before = chat.conversationUuID;
    first->receive("NewChatReceiver", R"({"tempChatId":"t","conversationUid":"OTHER"})");
    EXPECT_EQ(chat.conversationUuID, before);
}

TEST_F(ChatScreenTest, TypingNoticesOfThisConversationShowTheLineAndTheLatestKeepsItForThreeSeconds) {
    auto& chat = open();
    auto hub = connectAndOpen();
    hub->receive("TypingIndicatorListener", R"({"conversationUId":"OTHER","name":"n","id":1})");
    EXPECT_EQ(labelText(chat.lbl_timedetail), "Typically replies in 15 minutes");
    hub->receive("TypingIndicatorListener", R"({"conversationUId":"CONV","name":"n","id":1})");
    EXPECT_EQ(labelText(chat.lbl_timedetail), "typing...");
    env.advance(2);
    hub->receive("TypingIndicatorListener", R"({"conversationUId":"CONV","name":"n","id":1})");
    env.advance(2.9);
    EXPECT_EQ(labelText(chat.lbl_timedetail), "typing...");
    env.advance(0.1);
    EXPECT_EQ(labelText(chat.lbl_timedetail), "Typically replies in 15 minutes");
}

TEST_F(ChatScreenTest, AForcedLogOutStopsTheConnectionAndForgetsTheTokenBeforeTheAlert) {
    auto& chat = open();
    auto hub = connectAndOpen();
    hub->receive("ForceLogoutListener", R"("")");
    EXPECT_FALSE(chat.presentedViewController());

    hub->receive("ForceLogoutListener", R"("Signed in elsewhere")");
    EXPECT_EQ(hub->stopCount(), 1);
    EXPECT_EQ(CustomUserDefaultChat::sheard().getChatToken(), "");
    auto alert = std::dynamic_pointer_cast<AlertController>(chat.presentedViewController());
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->alertTitle(), "Logout");
    EXPECT_EQ(alert->message(), "Signed in elsewhere");
    env.advance(1);
    EXPECT_TRUE(alert->tap("OK"));
    env.advance(1);
    EXPECT_TRUE(chat.isClosed());
}

TEST_F(ChatScreenTest, ClosingStopsEverythingAndTheScreenIsReleased) {
    open();
    auto hub = connectAndOpen();
    hub->receive("TypingIndicatorListener", R"({"conversationUId":"CONV","name":"n","id":1})");
    hub->close(); // a restart and a banner step are pending
    std::weak_ptr<ChatViewController> weak = screen;
    auto timer = screen->timerDatabase;
    screen->close();
    EXPECT_EQ(hub->stopCount(), 1);
    EXPECT_FALSE(timer->isValid());
    window->setRootViewController(nullptr);
    screen.reset();
    EXPECT_TRUE(weak.expired());

    hub->clearCalls();
    hub->receive("NewChatReceiver", R"({"tempChatId":"t","conversationUid":"OTHER"})");
    EventBus::shared().post("CalledAfterSelectedPreviewUnSend");
    env.advance(60);
    EXPECT_EQ(hub->startCount(), 1);
    EXPECT_TRUE(hub->callTexts().empty());
}

} // namespace
} // namespace zorvane
