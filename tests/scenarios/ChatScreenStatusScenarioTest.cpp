// A rating with its feedback and a topic choice with its welcome rows, each through the drawn controls and
// across what interrupts them: a server that loses the feedback or never answers a text, an answer gone
// stale on its way, a hub that is down while they are sent, a screen closed mid-way, a new screen after an
// abandoned one, reopening and (for a topic choice) the host's log-out with the chat still shown; then the
// forced log-out. Every case ends by opening the screen twice more and
// comparing the screen, the store and the server.

#include "scenarios/ChatScreenScenarioFixture.h"
#include "scenarios/RatingAndTopicsDriver.h"
#include "scenarios/ScreenDriver.h"

#include "cells/SystemsTVCell.h"
#include "platform/foundation/UUID.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Control.h"
#include "platform/ui/Label.h"
#include "platform/ui/StarRatingView.h"
#include "platform/ui/TableView.h"
#include "store/StoreConnection.h"
#include "support/WriteFaults.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>

namespace zorvane::testing {
namespace {

enum class Event {
    success,
    refused,
    refusedAfterAFlushTookPart,
    refusedAfterTheWelcomeDelay,
    nameNeverAnswered,
    nameAcknowledgedWithoutEchoWelcomeRefused,
    chosenWhileTheJoinIsPending,
    overtakenByANewerResolution,
    resolvedAnswerStaleOnArrival,
    hubDownWhileSending,
    closedMidWay,
    newScreenAfterAbandoned,
    reopenedTwice,
    loggedOutMidWay,
    loggedOutAfterTheChatClosed
};

const char* nameOf(Event event) {
    switch (event) {
    case Event::success:
        return "success";
    case Event::refused:
        return "refused";
    case Event::refusedAfterAFlushTookPart:
        return "refused after a flush took part of it";
    case Event::refusedAfterTheWelcomeDelay:
        return "refused after the welcome text's delay";
    case Event::nameNeverAnswered:
        return "the topic's name never answered";
    case Event::nameAcknowledgedWithoutEchoWelcomeRefused:
        return "the name acknowledged without an echo, the welcome text refused";
    case Event::chosenWhileTheJoinIsPending:
        return "chosen while the join is pending";
    case Event::overtakenByANewerResolution:
        return "overtaken by a newer resolution";
    case Event::resolvedAnswerStaleOnArrival:
        return "a \"resolved\" answer stale on arrival";
    case Event::hubDownWhileSending:
        return "hub down while sending";
    case Event::closedMidWay:
        return "screen closed mid-way";
    case Event::newScreenAfterAbandoned:
        return "new screen after an abandoned one";
    case Event::reopenedTwice:
        return "reopened twice";
    case Event::loggedOutMidWay:
        return "logged out mid-way, the chat (and any rating screen) still shown";
    case Event::loggedOutAfterTheChatClosed:
        return "logged out with the rating screen still open after the chat closed";
    }
    return "?";
}

template <class Rows, class Match> long countOf(const Rows& rows, Match match) {
    return static_cast<long>(std::count_if(rows.begin(), rows.end(), match));
}

class ChatScreenStatusScenarioTest : public ChatScreenScenarioTest {
  protected:
    std::string textOfBanner() const {
        auto label = screen ? screen->lblReconnecting.lock() : nullptr;
        return label && label->text() ? *label->text() : "";
    }

    // Closes the screen as the host does and waits until the server has seen it go.
    void closeScreen() {
        screen->close();
        ASSERT_TRUE(waitUntil([&] { return server->hubConnectionCount() == 0; }));
        window->setRootViewController(nullptr);
        screen.reset();
    }

    // The process ends without the screen closing first: whatever it had not stored is gone. The hub is
    // down meanwhile, so that nothing in flight reaches the server either.
    void abandonScreen() {
        window->setRootViewController(nullptr);
        screen.reset();
        env.runUntilIdle();
    }

    // Opens the screen and waits for its first history page to be merged.
    ChatViewController& reopen() {
        const auto joinsBefore = joins();
        auto& chat = openOnline();
        EXPECT_TRUE(
            waitUntil([&] { return joins() > joinsBefore && chat.totalpages > 0 && !chat.isLoading; }));
        env.runUntilIdle();
        if (afterEachOpening) afterEachOpening();
        return chat;
    }

    // What every opening from now on must show.
    std::function<void()> afterEachOpening;

    void closeAndOpenTwice() {
        for (int opening = 0; opening < 2; ++opening) {
            closeScreen();
            reopen();
        }
    }

    // A conversation with one message, resolved by the agent: the rating card is shown.
    std::shared_ptr<RateUsVC> resolveAndShowRating() {
        auto& chat = openOnline();
        ScreenDriver(chat).send("Thanks, that is all");
        EXPECT_TRUE(waitUntil([&] { return chat.conversationArrayList.size() == 2; }));
        EXPECT_TRUE(server->resolveConversation(chat.conversationUuID).ok());
        EXPECT_TRUE(waitUntil([&] { return shownRatingScreen(chat) != nullptr; }));
        // The status names the conversation by its number, which is no id of its rows.
        const auto conversation = server->state().findByConversationUid(chat.conversationUuID);
        EXPECT_TRUE(conversation);
        if (conversation) EXPECT_EQ(chat.conversationStatusChangeModel.conversationId, conversation->conversationId);
        for (const auto& row : serverHistory()) EXPECT_NE(row.id, chat.conversationStatusChangeModel.conversationId);
        env.advance(ViewController::transitionDuration);
        return shownRatingScreen(chat);
    }

    void submit(RateUsVC& rate) {
        answerRatingScreen(rate, 4, "Quick and helpful");
        env.advance(ViewController::transitionDuration);
    }

    bool serverHasRating() {
        const auto history = serverHistory();
        return std::any_of(history.begin(), history.end(),
                           [](const auto& m) { return m.type == "system" && m.rating == 4; });
    }

    // The server holds the rating and its answer has reached the widget: nothing is left to send again.
    bool ratingTaken() { return serverHasRating() && store().getAllPendingFeedbacks().empty(); }

    // The agent resolves and the customer rates; the server holds the rating unanswered.
    void rateWithTheAnswerHeld() {
        auto rate = resolveAndShowRating();
        ASSERT_TRUE(rate);
        server->state().messageFaults().hold("ConversationFeedback");
        submit(*rate);
        ASSERT_TRUE(waitUntil([&] { return server->hub().heldCount() == 1; })) << "the rating did not go";
    }

    // The held catch-up answers: the rating goes, and the resolution is rated once at every later opening.
    void releaseTheCatchUpAndExpectRatedOnce() {
        server->state().messageFaults().release("SyncMessages");
        server->hub().releaseHeld("SyncMessages");
        ASSERT_TRUE(advanceUntil([&] { return ratingTaken(); }, 30)) << "the rating did not go after the catch-up";
        closeAndOpenTwice();
        const auto isRated = [](const ConversationsByUUID& row) { return row.type == "system" && row.rating == 4; };
        EXPECT_EQ(countOf(serverHistory(), isRated), 1);
        EXPECT_EQ(countOf(store().getAllConversation(screen->conversationUuID), isRated), 1);
        EXPECT_EQ(countOf(screen->conversationArrayList, isRated), 1);
        expectNothingPending();
    }

    // The server logs the customer out: the "Logout" alert is shown and the connection ends. The clock then
    // runs well past the screen's 5 s restart, the rejoin, the flush and the client's own delays: nothing
    // comes back, and the banner never says "Reconnecting..". The alert's OK closes the chat, and the host
    // lets it go.
    void forceLogOutThenTapOk(ChatViewController& chat) {
        const auto joinsBefore = joins();
        ASSERT_EQ(server->forceLogout("Signed in on another device"), 1u);
        ASSERT_TRUE(waitUntil([&] { return chat.presentedViewController() != nullptr; }));
        auto alert = std::dynamic_pointer_cast<AlertController>(chat.presentedViewController());
        ASSERT_TRUE(alert);
        EXPECT_EQ(alert->titleLabel()->text(), "Logout");
        ASSERT_TRUE(waitUntil([&] { return server->hubConnectionCount() == 0; }));
        for (int second = 0; second < 12; ++second) {
            env.advance(1);
            env.loop().runUntil([] { return false; }, 0.02);
        }
        EXPECT_EQ(server->hubConnectionCount(), 0u);
        EXPECT_EQ(joins(), joinsBefore);
        EXPECT_NE(textOfBanner(), "Reconnecting..");

        ASSERT_TRUE(alert->tap("OK"));
        env.advance(ViewController::transitionDuration * 2);
        EXPECT_TRUE(chat.isClosed());
        window->setRootViewController(nullptr);
        screen.reset();
    }

    // The resolution rows drawn now.
    std::vector<std::shared_ptr<SystemsTVCell>> drawnResolutions() {
        std::vector<std::shared_ptr<SystemsTVCell>> drawn;
        for (const auto& cell : screen->chatTableView.lock()->visibleCells())
            if (auto system = std::dynamic_pointer_cast<SystemsTVCell>(cell)) drawn.push_back(system);
        return drawn;
    }

    // Nothing waits in the queue or for a connection, and no row of the customer's is still sending.
    void expectNothingPending() {
        EXPECT_TRUE(store().getAllUnSendNewChats().empty());
        EXPECT_TRUE(store().getAllPendingFeedbacks().empty());
        for (const auto& shown : screen->conversationArrayList) {
            EXPECT_NE(shown.id, 0) << "still sending: " << shown.content.value_or("") << " "
                                   << shown.type.value_or("");
            EXPECT_NE(shown.isFailed, true) << shown.content.value_or("");
        }
        EXPECT_EQ(screen->chatTableView.lock()->numberOfRows(),
                  static_cast<int>(screen->conversationArrayList.size()));
    }
};

// ---- a rating with its feedback ----

class RatingScenarioTest : public ChatScreenStatusScenarioTest, public ::testing::WithParamInterface<Event> {
  protected:
    // The resolution is one row on the screen, in the store and on the server; the rating given is shown
    // and stored, and the server carries it, having received it `sends` times.
    void expectOneRatedResolution(std::size_t sends = 1) {
        const auto isResolution = [](const ConversationsByUUID& row) { return row.type == "system"; };
        const auto history = serverHistory();
        ASSERT_EQ(countOf(history, isResolution), 1);
        const auto record = *std::find_if(history.begin(), history.end(), isResolution);
        EXPECT_EQ(record.rating, 4);
        EXPECT_EQ(record.feedback, "Quick and helpful");
        EXPECT_EQ(server->state().feedbacksReceived(), sends);

        const auto& shown = screen->conversationArrayList;
        ASSERT_EQ(countOf(shown, isResolution), 1);
        const auto stored = store().getAllConversation(screen->conversationUuID);
        ASSERT_EQ(countOf(stored, isResolution), 1);
        for (const auto* row : {&*std::find_if(shown.begin(), shown.end(), isResolution),
                                &*std::find_if(stored.begin(), stored.end(), isResolution)}) {
            EXPECT_EQ(row->id, record.id) << "the server's record took the screen's own row's place";
            EXPECT_EQ(row->rating, 4);
            EXPECT_EQ(row->feedback, "Quick and helpful");
        }
        EXPECT_EQ(shown.size(), history.size());
        EXPECT_EQ(stored.size(), history.size());
        expectNothingPending();
        expectDrawnRating();
    }

    // Drawn once, with the stars and the words given.
    void expectDrawnRating() {
        const auto drawn = drawnResolutions();
        ASSERT_EQ(drawn.size(), 1u);
        EXPECT_EQ(drawn[0]->viewRating.lock()->rating(), 4);
        EXPECT_EQ(drawn[0]->labelFeedback.lock()->text(), "Quick and helpful");
    }

    // From the moment it is given, every opening shows the rating.
    void submitAndShowAtEachOpening(RateUsVC& rate) {
        submit(rate);
        afterEachOpening = [this] { expectDrawnRating(); };
    }

    // The host logs the customer out while the rating screen is up (over the open chat, or alone once the
    // chat has closed), and the customer answers it afterwards: a line, and nothing of it in the next
    // customer's store or on the server, through the next customer's openings.
    void expectNothingOfTheRatingAfterTheLogOut(RateUsVC& rate, bool chatClosedFirst) {
        const auto leaving = screen->conversationUuID;
        if (chatClosedFirst) ASSERT_NO_FATAL_FAILURE(closeScreen());
        CustomUserDefaultChat::sheard().logOutChatUser();
        submit(rate);
        if (screen) ASSERT_NO_FATAL_FAILURE(closeScreen());
        const auto lines = log.lines();
        EXPECT_EQ(countOf(lines, [](const std::string& line) {
                      return line.find("answered after the customer logged out") != std::string::npos;
                  }),
                  1);
        EXPECT_TRUE(store().getAllPendingFeedbacks().empty()) << "kept in the next customer's store";
        EXPECT_TRUE(store().getAllConversation(leaving).empty()) << "written into the next customer's store";

        // The next customer signs in, writes, and opens the chat twice more.
        auto& settings = CustomUserDefaultChat::sheard();
        settings.saveChannelId(channel);
        settings.saveConversationUuID(UUID::make().uuidString());
        settings.saveCustomerEmail("next@example.test");
        settings.saveCustomerName("Next Customer");
        settings.saveOrganizationName("Zorvane Support");
        auto& next = openOnline();
        ScreenDriver(next).send("I am the next customer");
        ASSERT_TRUE(waitUntil([&] { return serverHistory().size() == 2 && next.conversationArrayList.size() == 2; }));
        afterEachOpening = nullptr;
        closeAndOpenTwice();

        const auto isResolution = [](const ConversationsByUUID& row) { return row.type == "system"; };
        EXPECT_EQ(server->state().feedbacksReceived(), 0u) << "sent after the log-out";
        for (const auto& row : server->state().messagesAfter(leaving, 0))
            if (isResolution(row)) EXPECT_NE(row.isFeedback, true) << "the left conversation was rated";
        EXPECT_EQ(countOf(serverHistory(), isResolution), 0);
        EXPECT_EQ(countOf(screen->conversationArrayList, isResolution), 0);
        EXPECT_EQ(countOf(store().getAllConversation(screen->conversationUuID), isResolution), 0);
        EXPECT_TRUE(store().getAllConversation(leaving).empty());
        EXPECT_EQ(screen->conversationArrayList.size(), serverHistory().size());
        EXPECT_TRUE(drawnResolutions().empty());
        expectNothingPending();
    }
};

TEST_P(RatingScenarioTest, TheRatingIsStoredAtOnceReachesTheServerAndStaysOneRow) {
    const Event event = GetParam();
    SCOPED_TRACE(nameOf(event));
    auto rate = resolveAndShowRating();
    ASSERT_TRUE(rate);
    std::size_t sends = 1;

    switch (event) {
    case Event::success:
    case Event::reopenedTwice:
        submitAndShowAtEachOpening(*rate);
        ASSERT_TRUE(waitUntil([&] { return ratingTaken(); }));
        if (event == Event::reopenedTwice) closeAndOpenTwice();
        break;
    case Event::refused:
        // The server answers the feedback with an error: the rating stays pending and the customer's stars
        // stay; the next join sends it again.
        server->state().setRefusesFeedback(true);
        submitAndShowAtEachOpening(*rate);
        ASSERT_TRUE(waitUntil([&] { return env.logContains("sent again at the next join"); }));
        for (int second = 0; second < 30; ++second) env.advance(1);
        ASSERT_TRUE(waitUntil([&] { return !screen->isLoading; }));
        EXPECT_EQ(server->state().feedbacksReceived(), 1u) << "sent again within the join";
        EXPECT_EQ(store().getAllPendingFeedbacks().size(), 1u) << "settled while the server refused it";
        server->state().setRefusesFeedback(false);
        closeScreen();
        reopen();
        ASSERT_TRUE(advanceUntil([&] { return ratingTaken(); }, 30));
        sends = 2;
        break;
    case Event::hubDownWhileSending: {
        server->setHubOutage(true);
        ASSERT_TRUE(waitUntil([&] { return textOfBanner() == "Reconnecting.."; }));
        submitAndShowAtEachOpening(*rate);
        // On the stored row at once, and kept for the connection.
        const auto stored = store().getAllConversation(screen->conversationUuID);
        EXPECT_EQ(countOf(stored, [](const auto& r) { return r.type == "system" && r.rating == 4; }), 1);
        EXPECT_EQ(store().getAllPendingFeedbacks().size(), 1u);
        server->setHubOutage(false);
        ASSERT_TRUE(advanceUntil([&] { return ratingTaken(); }, 90));
        break;
    }
    case Event::closedMidWay:
        // The chat closes while the card is still up; the customer answers afterwards.
        screen->close();
        submitAndShowAtEachOpening(*rate);
        EXPECT_EQ(store().getAllPendingFeedbacks().size(), 1u);
        ASSERT_TRUE(waitUntil([&] { return server->hubConnectionCount() == 0; }));
        window->setRootViewController(nullptr);
        screen.reset();
        reopen();
        ASSERT_TRUE(waitUntil([&] { return ratingTaken(); }));
        break;
    case Event::newScreenAfterAbandoned:
        server->setHubOutage(true);
        ASSERT_TRUE(waitUntil([&] { return textOfBanner() == "Reconnecting.."; }));
        submitAndShowAtEachOpening(*rate);
        abandonScreen();
        server->setHubOutage(false);
        reopen();
        ASSERT_TRUE(waitUntil([&] { return ratingTaken(); }));
        break;
    case Event::overtakenByANewerResolution: {
        // Given while the hub is down; the agent resolves again before it can go out. The rating names no
        // resolution, so sent now it would rate the newer one: it is dropped with a line, and the row it was
        // given on stays, without the stars the server never got.
        server->setHubOutage(true);
        ASSERT_TRUE(waitUntil([&] { return textOfBanner() == "Reconnecting.."; }));
        submit(*rate);
        // A later resolution is one of a later time.
        const auto firstResolvedAt = screen->conversationStatusChangeModel.timestamp;
        ASSERT_TRUE(waitUntil([&] { return utcSecondNow() > firstResolvedAt; }));
        ASSERT_TRUE(server->resolveConversation(screen->conversationUuID).ok());
        server->setHubOutage(false);
        const auto isResolution = [](const ConversationsByUUID& row) { return row.type == "system"; };
        ASSERT_TRUE(advanceUntil([&] { return store().getAllPendingFeedbacks().empty(); }, 90));
        for (int second = 0; second < 30; ++second) env.advance(1);
        closeAndOpenTwice();
        EXPECT_EQ(server->state().feedbacksReceived(), 0u);
        const auto history = serverHistory();
        ASSERT_EQ(countOf(history, isResolution), 2);
        for (const auto& row : history)
            if (isResolution(row)) EXPECT_NE(row.isFeedback, true) << row.id;
        const auto lines = log.lines();
        EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
            return line.find("a newer resolution has come") != std::string::npos;
        }));
        // The first resolution stays one row, and shows no stars, in the store and on the screen.
        const auto first = *std::find_if(history.begin(), history.end(), isResolution);
        const auto stored = store().getAllConversation(screen->conversationUuID);
        ASSERT_EQ(countOf(stored, isResolution), 2);
        for (const auto& rows : {stored, std::vector<ConversationsByUUID>(screen->conversationArrayList.begin(),
                                                                          screen->conversationArrayList.end())}) {
            const auto rated = std::find_if(rows.begin(), rows.end(), [&](const auto& row) { return row.id == first.id; });
            ASSERT_NE(rated, rows.end());
            EXPECT_EQ(rated->rating.value_or(0), 0);
            EXPECT_FALSE(rated->feedback);
        }
        for (const auto& cell : drawnResolutions())
            EXPECT_EQ(cell->viewRating.lock()->rating(), 0);
        expectNothingPending();
        return;
    }
    case Event::loggedOutMidWay:
    case Event::loggedOutAfterTheChatClosed:
        return expectNothingOfTheRatingAfterTheLogOut(*rate, event == Event::loggedOutAfterTheChatClosed);
    case Event::refusedAfterAFlushTookPart:
    case Event::refusedAfterTheWelcomeDelay:
    case Event::nameNeverAnswered:
    case Event::nameAcknowledgedWithoutEchoWelcomeRefused:
    case Event::chosenWhileTheJoinIsPending:
    case Event::resolvedAnswerStaleOnArrival:
        FAIL() << "an event of a topic choice only";
    }
    closeAndOpenTwice();
    expectOneRatedResolution(sends);
}

INSTANTIATE_TEST_SUITE_P(Events, RatingScenarioTest,
                         ::testing::Values(Event::success, Event::refused, Event::hubDownWhileSending,
                                           Event::closedMidWay, Event::newScreenAfterAbandoned,
                                           Event::reopenedTwice, Event::overtakenByANewerResolution,
                                           Event::loggedOutMidWay, Event::loggedOutAfterTheChatClosed));

// ---- the server's record of a resolution, stamped by a clock of its own ----

enum class Then {
    nothingMore,
    aLaterResolutionSeenOnlyAfterARestart,
    aSecondResolutionInTheSameSecond,
    // The rating is given while the hub is down, and the catch-up drops it unsent: the server's record comes
    // stamped past the tolerance, or a later resolution's record comes with its own.
    droppedByALateRecord,
    droppedByALaterResolution,
    // Before the rating: the agent writes 5 s after the resolution, and the server takes no rating until the
    // next opening.
    anAgentMessageWhileTheRatingWaits,
    // Before the rating: the connection drops, and the catch-up after it brings the resolution's record.
    itsRecordCaughtUpBeforeTheRating,
    // The server puts stars on its record (the rating given, or another one) and the connection drops before
    // the rating's answer; the catch-up brings the record with them, and a later resolution drops the rating
    // still pending.
    takenWithItsAnswerLost,
    ratedElsewhereWhileItsAnswerWasLost
};

struct StampCase {
    const char* name;
    std::chrono::milliseconds offset; // of the record's stamp from the time its status carries
    Then then;
};

class ResolutionStampScenarioTest : public ChatScreenStatusScenarioTest,
                                    public ::testing::WithParamInterface<StampCase> {
  protected:
    chatserver::ServerConfig serverConfig() const override {
        auto config = ChatScreenStatusScenarioTest::serverConfig();
        config.resolutionRecordOffset = GetParam().offset;
        config.wallClock = [now = serverNow] {
            return std::chrono::system_clock::time_point(std::chrono::milliseconds(now->load()));
        };
        return config;
    }

    // The server's wall clock, a tenth into a second, moved by the case alone.
    std::shared_ptr<std::atomic<std::int64_t>> serverNow = std::make_shared<std::atomic<std::int64_t>>(
        std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now()).time_since_epoch() /
            std::chrono::milliseconds(1) +
        100);

    static bool isResolution(const ConversationsByUUID& row) { return row.type == "system"; }

    std::vector<ConversationsByUUID> serverResolutions() {
        std::vector<ConversationsByUUID> records;
        for (const auto& row : serverHistory())
            if (isResolution(row)) records.push_back(row);
        return records;
    }

    // Every record the server keeps of a resolution is shown under its id, and no page is on its way.
    bool everyResolutionShown() {
        const auto records = serverResolutions();
        return !screen->isLoading && std::all_of(records.begin(), records.end(), [&](const auto& record) {
            return screen->conversationArrayList.indexOfId(record.id).has_value();
        });
    }

    // The agent writes 5 s after the resolution while the rating screen is up; the server takes no rating.
    // The rating given then shows on the resolution's row, which stays where the store lists it, above the
    // later message (below it in the table's order, newest first), as long as the rating waits; the next
    // opening sends it.
    void rateAfterALaterAgentMessageWhileTheServerTakesNoRating(RateUsVC& rate) {
        *serverNow += 5000;
        const auto later =
            server->injectAgentMessage({screen->conversationUuID, "Written after the resolution"});
        ASSERT_TRUE(later);
        ASSERT_TRUE(
            waitUntil([&] { return screen->conversationArrayList.indexOfId(later->id).has_value(); }));
        server->state().setRefusesFeedback(true);
        submit(rate);
        ASSERT_TRUE(waitUntil([&] { return env.logContains("sent again at the next join"); }));
        env.runUntilIdle();
        const auto& shown = screen->conversationArrayList;
        ASSERT_GE(shown.size(), 2u);
        EXPECT_EQ(shown[0].id, later->id);
        EXPECT_TRUE(isResolution(shown[1]));
        EXPECT_EQ(shown[1].rating, 4);
        expectShownInStoreOrder();
        const auto table = screen->chatTableView.lock();
        EXPECT_TRUE(std::dynamic_pointer_cast<SystemsTVCell>(table->cellForRow(IndexPath(1, 0))))
            << "the resolution is not drawn below the later message";
        server->state().setRefusesFeedback(false);
        closeScreen();
        reopen();
        ASSERT_TRUE(advanceUntil([&] { return ratingTaken(); }, 30));
    }

    // The connection drops while the rating screen is up; the catch-up after the reconnection stores and
    // shows the server's record of the resolution. The rating given then goes onto that row: the resolution
    // stays one row.
    void rateAfterTheCatchUpBroughtTheRecord(RateUsVC& rate) {
        ASSERT_GE(server->dropHubConnections(), 1u);
        ASSERT_TRUE(
            advanceUntil([&] { return everyResolutionShown() && serverResolutions().size() == 1; }, 60));
        env.runUntilIdle();
        submit(rate);
        env.runUntilIdle();
        EXPECT_EQ(countOf(screen->conversationArrayList, isResolution), 1)
            << "the record and the own row shown";
        expectShownInStoreOrder();
    }

    // The server holds the rating's call unanswered and puts `stars` on its record of the resolution; the
    // connection drops, and the catch-up after it shows the record with them. The agent resolves again: the
    // rating still pending is dropped, and the stars of the server's record stay, live and at every opening.
    // Only a rating that no record of the server carries is told as not sent.
    void rateThenALaterResolutionDropsTheRatingTheRecordCarries(RateUsVC& rate, std::int64_t stars) {
        server->state().messageFaults().hold("ConversationFeedback");
        submit(rate);
        ASSERT_TRUE(waitUntil([&] { return server->hub().heldCount() == 1; }));
        const auto feedback = stars == 4 ? std::string("Quick and helpful") : std::string("Rated elsewhere");
        ASSERT_TRUE(server->state().recordFeedback(screen->conversationUuID, stars, feedback));
        const auto record = serverResolutions().front();
        ASSERT_GE(server->dropHubConnections(), 1u);
        const auto shownWithStars = [&] {
            const auto index = screen->conversationArrayList.indexOfId(record.id);
            return index && screen->conversationArrayList[*index].rating == stars && !screen->isLoading;
        };
        ASSERT_TRUE(advanceUntil([&] { return isOnline() && shownWithStars(); }, 60));
        env.runUntilIdle();
        EXPECT_TRUE(screen->takeRatingsNotSent().empty());
        *serverNow += 2000;
        ASSERT_TRUE(server->resolveConversation(screen->conversationUuID).ok());
        ASSERT_TRUE(waitUntil([&] { return store().getAllPendingFeedbacks().empty(); }));
        env.runUntilIdle();
        const auto notSent = screen->takeRatingsNotSent();
        if (stars == 4) {
            EXPECT_TRUE(notSent.empty()) << "told as not sent, though the server's record carries it";
        } else {
            ASSERT_EQ(notSent.size(), 1u);
            EXPECT_EQ(notSent[0].rating, 4);
            EXPECT_FALSE(notSent[0].starsTaken);
        }
        EXPECT_TRUE(shownWithStars()) << "the stars of the server's record were taken off the screen's row";
        const auto stored = store().getAllConversation(screen->conversationUuID);
        const auto kept = std::find_if(stored.begin(), stored.end(), [&](const auto& row) { return row.id == record.id; });
        ASSERT_NE(kept, stored.end());
        EXPECT_EQ(kept->rating, stars) << "the stars of the server's record were taken off the stored row";
        const auto drawn = drawnResolutions();
        EXPECT_TRUE(std::any_of(drawn.begin(), drawn.end(), [&](const auto& cell) {
            return cell->viewRating.lock()->rating() == static_cast<double>(stars);
        }));
        // The later resolution's card goes unanswered.
        ASSERT_TRUE(waitUntil([&] { return shownRatingScreen(*screen) != nullptr; }));
        closeScreen();
        reopen();
    }

    // The server's records of the resolutions, oldest first, carry `stars` (0: none); the screen and the
    // store show each as one row with those stars, and the table draws them. `ownRowsUnpaired`: the screen's
    // own rows no record took, each shown without stars beside them.
    void expectResolutions(const std::vector<std::int64_t>& stars, std::size_t ownRowsUnpaired = 0) {
        expectShownInStoreOrder();
        const auto records = serverResolutions();
        ASSERT_EQ(records.size(), stars.size());
        const std::vector<ConversationsByUUID> shown(screen->conversationArrayList.begin(),
                                                     screen->conversationArrayList.end());
        const auto stored = store().getAllConversation(screen->conversationUuID);
        for (const auto* rows : {&shown, &stored}) {
            EXPECT_EQ(rows->size(), serverHistory().size() + ownRowsUnpaired);
            EXPECT_EQ(countOf(*rows, isResolution), static_cast<long>(stars.size() + ownRowsUnpaired));
            EXPECT_EQ(countOf(*rows, [](const auto& r) { return r.id == 0; }),
                      static_cast<long>(ownRowsUnpaired));
            for (const auto& row : *rows)
                if (row.id == 0) EXPECT_EQ(row.rating.value_or(0), 0) << "an own row shows stars never sent";
            for (std::size_t at = 0; at < records.size(); ++at) {
                SCOPED_TRACE(records[at].id);
                EXPECT_EQ(records[at].rating.value_or(0), stars[at]);
                const auto row = std::find_if(rows->begin(), rows->end(),
                                              [&](const auto& r) { return r.id == records[at].id; });
                ASSERT_NE(row, rows->end());
                EXPECT_EQ(row->rating.value_or(0), stars[at]);
            }
        }
        std::vector<std::int64_t> drawn;
        for (const auto& cell : drawnResolutions())
            drawn.push_back(static_cast<std::int64_t>(cell->viewRating.lock()->rating()));
        auto expected = stars;
        expected.insert(expected.end(), ownRowsUnpaired, 0);
        std::sort(drawn.begin(), drawn.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(drawn, expected);
        EXPECT_TRUE(store().getAllUnSendNewChats().empty());
        EXPECT_TRUE(store().getAllPendingFeedbacks().empty());
        if (ownRowsUnpaired == 0) expectNothingPending();
    }
};

// The rating given on the screen reaches the server once, on the resolution it was given for, and every
// resolution is one row with its own stars at every opening, however the server stamps its record: at the
// status's time, a second and a half or three seconds after it, a second before it; with a later resolution
// that only the history brings after a restart; with a second resolution in the same second. A rating that
// the catch-up drops unsent (its record stamped past the tolerance, or a later resolution come meanwhile)
// shows on no row, and the host is told once; the row it was given on stays. A rating the server took, its
// answer lost, that a later resolution drops keeps the stars of the server's record, and is not told as unsent;
// one dropped while the record carries a rating given elsewhere is told, and the record's stars stay.
TEST_P(ResolutionStampScenarioTest, TheRatingReachesTheServerOnceOnItsOwnResolution) {
    const auto& c = GetParam();
    SCOPED_TRACE(c.name);
    auto rate = resolveAndShowRating();
    ASSERT_TRUE(rate);
    const bool dropped = c.then == Then::droppedByALateRecord || c.then == Then::droppedByALaterResolution;
    if (dropped) {
        server->setHubOutage(true);
        ASSERT_TRUE(waitUntil([&] { return textOfBanner() == "Reconnecting.."; }));
    }
    const bool takenElsewhere =
        c.then == Then::takenWithItsAnswerLost || c.then == Then::ratedElsewhereWhileItsAnswerWasLost;
    const std::int64_t recordStars = c.then == Then::ratedElsewhereWhileItsAnswerWasLost ? 2 : 4;
    if (takenElsewhere)
        ASSERT_NO_FATAL_FAILURE(rateThenALaterResolutionDropsTheRatingTheRecordCarries(*rate, recordStars));
    else if (c.then == Then::anAgentMessageWhileTheRatingWaits)
        ASSERT_NO_FATAL_FAILURE(rateAfterALaterAgentMessageWhileTheServerTakesNoRating(*rate));
    else if (c.then == Then::itsRecordCaughtUpBeforeTheRating)
        ASSERT_NO_FATAL_FAILURE(rateAfterTheCatchUpBroughtTheRecord(*rate));
    else
        submit(*rate);
    if (!dropped && !takenElsewhere) ASSERT_TRUE(waitUntil([&] { return ratingTaken() && everyResolutionShown(); }));
    std::vector<std::int64_t> stars{dropped ? 0 : takenElsewhere ? recordStars : 4};
    // Each rating sent, refused or taken (one held unanswered is neither).
    std::size_t feedbacks = dropped || takenElsewhere ? 0 : 1;
    std::size_t ownRowsUnpaired = 0;
    // The catch-up after the hub comes back drops the rating, with its line.
    const auto catchUpDropsTheRating = [&] {
        server->setHubOutage(false);
        ASSERT_TRUE(advanceUntil(
            [&] { return store().getAllPendingFeedbacks().empty() && isOnline() && everyResolutionShown(); },
            90));
        env.runUntilIdle();
        const auto notSent = screen->takeRatingsNotSent();
        ASSERT_EQ(notSent.size(), 1u);
        EXPECT_EQ(notSent[0].resolvedAt, screen->conversationStatusChangeModel.timestamp);
        EXPECT_EQ(notSent[0].why, "a newer resolution has come");
        EXPECT_TRUE(env.logContains("a newer resolution has come; the rating of the resolution at " +
                                    notSent[0].resolvedAt + " is not sent"));
    };
    switch (c.then) {
    case Then::nothingMore:
    case Then::itsRecordCaughtUpBeforeTheRating:
        break;
    case Then::anAgentMessageWhileTheRatingWaits:
        feedbacks = 2;
        break;
    case Then::aLaterResolutionSeenOnlyAfterARestart:
        closeScreen();
        *serverNow += 1000;
        ASSERT_TRUE(server->resolveConversation(firstConversationUid).ok());
        reopen();
        stars.push_back(0);
        break;
    case Then::aSecondResolutionInTheSameSecond: {
        ASSERT_TRUE(server->resolveConversation(screen->conversationUuID).ok());
        ASSERT_TRUE(waitUntil([&] { return shownRatingScreen(*screen) != nullptr; }));
        env.advance(ViewController::transitionDuration);
        auto second = shownRatingScreen(*screen);
        ASSERT_TRUE(second);
        answerRatingScreen(*second, 2, "Second one");
        env.advance(ViewController::transitionDuration);
        ASSERT_TRUE(waitUntil([&] {
            return server->state().feedbacksReceived() == 2 && store().getAllPendingFeedbacks().empty() &&
                   serverResolutions().size() == 2 && everyResolutionShown();
        }));
        const auto records = serverResolutions();
        ASSERT_EQ(records[0].timestamp, records[1].timestamp);
        stars.push_back(2);
        feedbacks = 2;
        break;
    }
    case Then::takenWithItsAnswerLost:
    case Then::ratedElsewhereWhileItsAnswerWasLost:
        stars.push_back(0);
        break;
    case Then::droppedByALateRecord:
        ASSERT_NO_FATAL_FAILURE(catchUpDropsTheRating());
        ownRowsUnpaired = 1;
        break;
    case Then::droppedByALaterResolution:
        // No rating screen comes for it: the hub is down.
        *serverNow += 2000;
        ASSERT_TRUE(server->resolveConversation(screen->conversationUuID).ok());
        ASSERT_NO_FATAL_FAILURE(catchUpDropsTheRating());
        stars.push_back(0);
        break;
    }
    ASSERT_TRUE(waitUntil([&] { return everyResolutionShown(); }));
    env.runUntilIdle();
    expectResolutions(stars, ownRowsUnpaired);
    afterEachOpening = [&] { expectResolutions(stars, ownRowsUnpaired); };
    closeAndOpenTwice();
    EXPECT_EQ(server->state().feedbacksReceived(), feedbacks);
    if (dropped) EXPECT_TRUE(screen->takeRatingsNotSent().empty()) << "told again at an opening";
}

INSTANTIATE_TEST_SUITE_P(
    Stamps, ResolutionStampScenarioTest,
    ::testing::Values(StampCase{"at the status's time", std::chrono::milliseconds(0), Then::nothingMore},
                      StampCase{"1.4 s after", std::chrono::milliseconds(1400), Then::nothingMore},
                      StampCase{"3 s after", std::chrono::milliseconds(3000), Then::nothingMore},
                      StampCase{"1 s before", std::chrono::milliseconds(-1000), Then::nothingMore},
                      StampCase{"a later resolution after a restart", std::chrono::milliseconds(1400),
                                Then::aLaterResolutionSeenOnlyAfterARestart},
                      StampCase{"two in one second", std::chrono::milliseconds(0),
                                Then::aSecondResolutionInTheSameSecond},
                      StampCase{"31 s after, the rating given while the hub is down",
                                std::chrono::milliseconds(31000), Then::droppedByALateRecord},
                      StampCase{"1.4 s after, a later resolution while the hub is down",
                                std::chrono::milliseconds(1400), Then::droppedByALaterResolution},
                      StampCase{"1.4 s after, an agent message 5 s after, the rating refused once",
                                std::chrono::milliseconds(1400), Then::anAgentMessageWhileTheRatingWaits},
                      StampCase{"3 s after, caught up before the rating", std::chrono::milliseconds(3000),
                                Then::itsRecordCaughtUpBeforeTheRating},
                      StampCase{"29 s before, caught up before the rating", std::chrono::milliseconds(-29000),
                                Then::itsRecordCaughtUpBeforeTheRating},
                      StampCase{"1.4 s after, taken with its answer lost, then a later resolution",
                                std::chrono::milliseconds(1400), Then::takenWithItsAnswerLost},
                      StampCase{"1.4 s after, rated elsewhere while its answer was lost, then a later resolution",
                                std::chrono::milliseconds(1400), Then::ratedElsewhereWhileItsAnswerWasLost}),
    [](const auto& info) {
        std::string name;
        for (const char* c = info.param.name; *c; ++c)
            if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
        return name;
    });

// ---- a topic choice with its welcome rows ----

class TopicChoiceScenario : public ChatScreenStatusScenarioTest {
  protected:
    // The standard organisation: its hours are over at the test clock's time, and it offers topics.
    chatserver::ChatSeed serverSeed() const override { return chatserver::ChatSeed::standard(); }

    const chatserver::ChatSeed seed = chatserver::ChatSeed::standard();
    const TopicDataModelClass& topic() const { return seed.topics.front(); }

    // The customer's last conversation was resolved: the screen greets and offers the topics.
    ChatViewController& openWithTopicsOffered() {
        const auto customer = server->state().openCustomer(customerEmail, firstConversationUid, customerName);
        EXPECT_TRUE(customer);
        EXPECT_TRUE(server->resolveConversation(customer->conversationUid).ok());
        CustomUserDefaultChat::sheard().saveCustomerId(customer->customerId);
        auto& chat = openOnline();
        EXPECT_TRUE(waitUntil([&] { return topicChip(chat, topic().name.value_or("")).has_value(); }));
        env.runUntilIdle();
        return chat;
    }

    void choose() { ASSERT_TRUE(tapTopicChip(*screen, topic().name.value_or(""))); }

    // The greeting, the topic's name and its welcome text are the three texts of a choice.
    std::vector<std::string> choiceTexts() const {
        return {seed.outsideHoursMessage, topic().name.value_or(""), topic().message.value_or("")};
    }

    // The choice's first live send, the greeting, waits on the server until released.
    void chooseWithTheGreetingHeld() {
        server->state().messageFaults().hold("NewChat");
        choose();
        ASSERT_TRUE(waitUntil([&] { return server->hub().heldCount() == 1; }));
    }

    // A refused choice offers the menu again.
    void waitForTheMenuAgain() {
        ASSERT_TRUE(waitUntil([&] { return topicChip(*screen, topic().name.value_or("")).has_value(); }));
        env.runUntilIdle();
    }

    bool menuButtonShown() const {
        auto button = screen->btnTopicMenu.lock();
        return button && !button->isHidden();
    }

    // The withdrawn choice left no failed row, no resend button and no queued text, and its name is gone.
    void expectTheNameWithdrawn() {
        for (const auto& drawn : ScreenDriver(*screen).messages()) {
            SCOPED_TRACE(drawn.text);
            EXPECT_NE(drawn.delivery, DrawnMessage::Delivery::failed);
            EXPECT_FALSE(drawn.canResend);
            EXPECT_NE(drawn.text, topic().name.value_or(""));
        }
        for (const auto& row : store().getAllConversation(screen->conversationUuID))
            EXPECT_NE(row.isFailed, true) << row.content.value_or("");
        EXPECT_TRUE(store().getAllUnSendNewChats().empty());
    }

    // What the server took of a withdrawn choice, its topic's welcome text, stays once, delivered.
    void expectTheWelcomeTextKept() {
        const auto welcomeText = [&](const auto& m) { return m.content == topic().message; };
        EXPECT_EQ(countOf(screen->conversationArrayList, welcomeText), 1);
        const auto stored = store().getAllConversation(screen->conversationUuID);
        ASSERT_EQ(countOf(stored, welcomeText), 1);
        EXPECT_NE(std::find_if(stored.begin(), stored.end(), welcomeText)->id, 0);
    }

    // Chosen again once the server takes texts.
    void chooseAgainOnceTextsAreTaken() {
        server->state().messageFaults().refuseTexts(std::nullopt);
        choose();
        ASSERT_TRUE(advanceUntil([&] { return serverHasChoice(); }, 5, 0.25));
    }

    bool serverHasChoice() {
        const auto history = serverHistory();
        for (const auto& text : choiceTexts())
            if (countOf(history, [&](const auto& m) { return m.content == text; }) == 0) return false;
        return true;
    }

    // Each text once on the server, on the screen and in the store, the welcome rows the organisation's.
    void expectChoiceOnce() {
        const auto history = serverHistory();
        const auto stored = store().getAllConversation(screen->conversationUuID);
        for (const auto& text : choiceTexts()) {
            SCOPED_TRACE(text);
            const auto same = [&](const ConversationsByUUID& row) { return row.content == text; };
            EXPECT_EQ(countOf(history, same), 1);
            EXPECT_EQ(countOf(screen->conversationArrayList, same), 1);
            ASSERT_EQ(countOf(stored, same), 1);
            const auto& row = *std::find_if(stored.begin(), stored.end(), same);
            EXPECT_NE(row.id, 0);
            if (row.type == "welcomeMessage") EXPECT_EQ(row.isFromWidget, false);
        }
        // Nothing more than the server holds: the previous resolution, the choice's texts, the agent's
        // answer.
        EXPECT_EQ(screen->conversationArrayList.size(), history.size());
        EXPECT_EQ(stored.size(), history.size());
        expectNothingPending();
    }

    // The host logs the customer out while the choice is on its way (its greeting held on the server), with
    // the chat still shown; the server takes the greeting afterwards, and the customer opens the menu and
    // chooses again on the shown chat. Nothing of the choice reaches the next customer's screen, store or
    // connection, on any opening; what waited and what was chosen after the log-out reach no server.
    void logOutMidWay() {
        ASSERT_NO_FATAL_FAILURE(chooseWithTheGreetingHeld());
        std::vector<std::string> items;
        for (const auto& item : store().getAllUnSendNewChats()) items.push_back(item.tempChatId.value_or(""));
        ASSERT_EQ(items.size(), 3u) << "the greeting, the topic's name and its welcome text";
        const auto leaving = screen->conversationUuID;
        const auto onServerBefore = serverHistory().size();
        logOutWithTheChatShown();
        server->hub().releaseHeld("NewChat");
        ASSERT_TRUE(waitUntil([&] { return serverHistory().size() > onServerBefore; })) << "the greeting, sent before";
        if (menuButtonShown()) screen->btnTopicMenu.lock()->sendActions(Control::touchUpInside);
        (void)tapTopicChip(*screen, topic().name.value_or(""));
        letTimePass(3 * static_cast<int>(ChatViewController::unsentFlushInterval));
        const auto onServer = [&](const std::string& uid, const std::string& id) {
            return server->state().messageWithTempChatId(uid, id).has_value();
        };
        const auto nothingOfTheCustomerWhoLeftStored = [&] {
            EXPECT_TRUE(store().getAllConversation(leaving).empty()) << "written into the next customer's store";
            EXPECT_TRUE(store().getAllUnSendNewChats().empty()) << "queued in the next customer's store";
            for (const auto& id : items) {
                SCOPED_TRACE(id);
                EXPECT_TRUE(store().getTopicChoiceItems(id).empty());
                EXPECT_EQ(onServer(leaving, id), id == items.front()) << "only the greeting went out, before";
            }
            EXPECT_EQ(serverHistory().size(), onServerBefore + 1) << "chosen again after the log-out";
        };
        nothingOfTheCustomerWhoLeftStored();

        // The next customer signs in and opens the chat three times, staying through several flushes.
        signInAnotherCustomer();
        for (int opening = 0; opening < 3; ++opening) {
            SCOPED_TRACE("opening " + std::to_string(opening));
            closeScreen();
            // A customer with no conversation yet: no history page to wait for.
            openOnline();
            ASSERT_NE(screen->conversationUuID, leaving);
            letTimePass(3 * static_cast<int>(ChatViewController::unsentFlushInterval));
            EXPECT_TRUE(store().getAllConversation(leaving).empty());
            for (const auto& id : items) {
                SCOPED_TRACE(id);
                EXPECT_FALSE(row(id)) << "shown to the next customer";
                EXPECT_TRUE(store().getTopicChoiceItems(id).empty());
                EXPECT_FALSE(onServer(screen->conversationUuID, id)) << "sent on the next customer's connection";
                EXPECT_EQ(onServer(leaving, id), id == items.front());
            }
            for (const auto& stored : store().getAllConversation(screen->conversationUuID))
                EXPECT_EQ(std::find(items.begin(), items.end(), stored.tempChatId.value_or("")), items.end());
        }
    }
};

class TopicChoiceScenarioTest : public TopicChoiceScenario, public ::testing::WithParamInterface<Event> {};

TEST_P(TopicChoiceScenarioTest, TheChoiceAndItsTextsReachTheServerOnceWhateverInterruptsThem) {
    const Event event = GetParam();
    SCOPED_TRACE(nameOf(event));
    openWithTopicsOffered();

    switch (event) {
    case Event::success:
    case Event::reopenedTwice:
        choose();
        ASSERT_TRUE(advanceUntil([&] { return serverHasChoice(); }, 5, 0.25));
        if (event == Event::reopenedTwice) closeAndOpenTwice();
        break;
    case Event::chosenWhileTheJoinIsPending: {
        // The connection is back but its join has not completed: the choice waits in the queue like a text,
        // through a clock run past the flush, and goes out once the join is done.
        auto& faults = server->state().messageFaults();
        faults.hold("CustomerJoinedFromMobile");
        server->dropHubConnections();
        ASSERT_TRUE(advanceUntil(
            [&] {
                return server->hub().heldCount() == 1 && screen->chatHubConnection->state() == HubConnectionState::connected;
            },
            60, 0.25));
        const auto onServerBefore = serverHistory().size();
        choose();
        for (int second = 0; second < 2 * ChatViewController::unsentFlushInterval; ++second) {
            env.advance(1);
            env.loop().runUntil([] { return false; }, 0.02);
        }
        EXPECT_EQ(serverHistory().size(), onServerBefore) << "sent before the join completed";
        EXPECT_EQ(store().getAllUnSendNewChats().size(), 3u);
        server->hub().releaseHeld("CustomerJoinedFromMobile");
        ASSERT_TRUE(advanceUntil([&] { return serverHasChoice(); }, 30, 0.25));
        break;
    }
    case Event::nameAcknowledgedWithoutEchoWelcomeRefused: {
        // The server takes the greeting and the topic's name, acknowledging the name without echoing it, and
        // refuses the topic's welcome text: the choice is withdrawn, and the name the server holds stays, once,
        // on the screen and in the store.
        auto& faults = server->state().messageFaults();
        faults.withholdEchoes(true);
        faults.refuseContent(topic().message);
        choose();
        ASSERT_TRUE(advanceUntil([&] { return topicChip(*screen, topic().name.value_or("")).has_value(); }, 10, 0.25));
        env.runUntilIdle();
        const auto name = topic().name.value_or("");
        const auto isName = [&](const ConversationsByUUID& row) { return row.content == name; };
        EXPECT_EQ(ScreenDriver(*screen).count(name), 1u) << "the name the server took is withdrawn";
        EXPECT_EQ(countOf(store().getAllConversation(screen->conversationUuID), isName), 1);
        EXPECT_TRUE(store().getAllUnSendNewChats().empty());
        faults.withholdEchoes(false);
        faults.refuseContent(std::nullopt);
        ASSERT_TRUE(waitUntil([&] {
            return countOf(serverHistory(), [](const auto& m) { return m.type == "text" && m.isFromWidget != true; }) > 0;
        }));
        closeAndOpenTwice();
        // The greeting and the name once everywhere, with the server's ids; the refused welcome text nowhere.
        const auto history = serverHistory();
        const auto stored = store().getAllConversation(screen->conversationUuID);
        for (const auto& text : {seed.outsideHoursMessage, name}) {
            SCOPED_TRACE(text);
            const auto same = [&](const ConversationsByUUID& row) { return row.content == text; };
            EXPECT_EQ(countOf(history, same), 1);
            EXPECT_EQ(countOf(screen->conversationArrayList, same), 1);
            ASSERT_EQ(countOf(stored, same), 1);
            EXPECT_NE(std::find_if(stored.begin(), stored.end(), same)->id, 0);
        }
        const auto welcome = [&](const ConversationsByUUID& row) { return row.content == topic().message; };
        EXPECT_EQ(countOf(history, welcome), 0);
        EXPECT_EQ(countOf(stored, welcome), 0);
        EXPECT_EQ(countOf(screen->conversationArrayList, welcome), 0);
        EXPECT_EQ(screen->conversationArrayList.size(), history.size());
        expectNothingPending();
        return;
    }
    case Event::overtakenByANewerResolution:
    case Event::loggedOutAfterTheChatClosed:
        FAIL() << "an event of a rating only";
    case Event::refused: {
        // The server takes the greeting and refuses the topic's name: nothing of the choice is left failed
        // or queued, and the menu is offered again. The clock stands still meanwhile, so the refusal comes
        // before the topic's welcome text is due.
        server->state().messageFaults().refuseTexts("101");
        choose();
        ASSERT_NO_FATAL_FAILURE(waitForTheMenuAgain());
        expectTheNameWithdrawn();
        ASSERT_NO_FATAL_FAILURE(chooseAgainOnceTextsAreTaken());
        break;
    }
    case Event::refusedAfterAFlushTookPart: {
        // The greeting's live send is held; a flush meanwhile delivers the greeting and the topic's welcome
        // text and leaves the name out. The name then goes out live and is refused: what the server took
        // stays once on the screen and in the store, and choosing again does not send it a second time.
        auto& faults = server->state().messageFaults();
        faults.leaveTextsOutOfBulk(true);
        ASSERT_NO_FATAL_FAILURE(chooseWithTheGreetingHeld());
        const auto welcomeText = [&](const auto& m) { return m.content == topic().message; };
        ASSERT_TRUE(advanceUntil([&] { return countOf(serverHistory(), welcomeText) == 1; }, 15));
        faults.leaveTextsOutOfBulk(false);
        faults.refuseTexts("101");
        server->hub().releaseHeld("NewChat");
        ASSERT_NO_FATAL_FAILURE(waitForTheMenuAgain());
        ASSERT_NO_FATAL_FAILURE(expectTheWelcomeTextKept());
        EXPECT_TRUE(store().getAllUnSendNewChats().empty());
        ASSERT_NO_FATAL_FAILURE(chooseAgainOnceTextsAreTaken());
        break;
    }
    case Event::refusedAfterTheWelcomeDelay: {
        // The greeting goes through; the name its acknowledgement sends is held until the clock has passed
        // the welcome text's delay, and is then refused. The welcome text waited for the name, so choosing
        // again puts it on the server once.
        auto& faults = server->state().messageFaults();
        ASSERT_NO_FATAL_FAILURE(chooseWithTheGreetingHeld());
        // The greeting goes on and the server keeps holding what comes after it: the name.
        server->hub().releaseHeld("NewChat", true);
        const auto greeting = [&](const auto& m) { return m.content == seed.outsideHoursMessage; };
        ASSERT_TRUE(waitUntil([&] { return countOf(serverHistory(), greeting) == 1 && server->hub().heldCount() == 1; }));
        faults.refuseTexts("101");
        for (int second = 0; second < 3; ++second) {
            env.advance(1);
            env.loop().runUntil([] { return false; }, 0.02);
        }
        server->hub().releaseHeld("NewChat");
        ASSERT_NO_FATAL_FAILURE(waitForTheMenuAgain());
        EXPECT_TRUE(store().getAllUnSendNewChats().empty());
        ASSERT_NO_FATAL_FAILURE(chooseAgainOnceTextsAreTaken());
        break;
    }
    case Event::nameNeverAnswered: {
        // The greeting and the topic's welcome text are taken, the name never gets an answer, live or in
        // the flushes that follow. After three unanswered flushes the choice is withdrawn as a refused one
        // is: no failed row, the menu again, and what the server took stays.
        auto& faults = server->state().messageFaults();
        faults.ignoreTexts(true);
        choose();
        ASSERT_TRUE(advanceUntil([&] { return topicChip(*screen, topic().name.value_or("")).has_value(); }, 60));
        env.runUntilIdle();
        expectTheNameWithdrawn();
        ASSERT_NO_FATAL_FAILURE(expectTheWelcomeTextKept());
        faults.ignoreTexts(false);
        ASSERT_NO_FATAL_FAILURE(chooseAgainOnceTextsAreTaken());
        break;
    }
    case Event::resolvedAnswerStaleOnArrival: {
        // The choice waits in the queue, and the next screen asks whether the conversation is resolved
        // before its flush delivers the choice. The server answers "resolved", and the answer is held
        // until the flush has delivered: it opens no second greeting and no menu.
        server->setHubOutage(true);
        ASSERT_TRUE(waitUntil([&] { return textOfBanner() == "Reconnecting.."; }));
        choose();
        closeScreen();
        server->setHubOutage(false);
        server->state().messageFaults().hold("BulkNewChat");
        server->router().holdRepliesOf("/api/Topic");
        reopen();
        ASSERT_TRUE(waitUntil(
            [&] { return server->router().parkedReplyCount() == 1 && server->hub().heldCount() == 1; }));
        ASSERT_FALSE(menuButtonShown());
        server->hub().releaseHeld("BulkNewChat");
        ASSERT_TRUE(waitUntil([&] { return store().getAllUnSendNewChats().empty(); }));
        EXPECT_EQ(server->router().releaseRepliesOf("/api/Topic"), 1u);
        ASSERT_TRUE(waitUntil(
            [&] { return menuButtonShown() || topicChip(*screen, topic().name.value_or("")).has_value(); }));
        env.runUntilIdle();
        EXPECT_FALSE(topicChip(*screen, topic().name.value_or("")).has_value());
        EXPECT_TRUE(menuButtonShown());
        break;
    }
    case Event::hubDownWhileSending:
        server->setHubOutage(true);
        ASSERT_TRUE(waitUntil([&] { return textOfBanner() == "Reconnecting.."; }));
        choose();
        EXPECT_EQ(store().getAllUnSendNewChats().size(), 3u) << "the choice and its texts wait in the queue";
        server->setHubOutage(false);
        ASSERT_TRUE(advanceUntil([&] { return serverHasChoice(); }, 90));
        break;
    case Event::closedMidWay:
        // Closed in the same turn as the tap: the acknowledgement never reaches this screen.
        choose();
        closeScreen();
        reopen();
        ASSERT_TRUE(advanceUntil([&] { return serverHasChoice(); }, 30));
        break;
    case Event::newScreenAfterAbandoned:
        server->setHubOutage(true);
        ASSERT_TRUE(waitUntil([&] { return textOfBanner() == "Reconnecting.."; }));
        choose();
        abandonScreen();
        server->setHubOutage(false);
        reopen();
        ASSERT_TRUE(advanceUntil([&] { return serverHasChoice(); }, 30));
        break;
    case Event::loggedOutMidWay:
        return logOutMidWay();
    }
    // Lets the last acknowledgements and echoes settle, and the agent answer the topic's name, before the
    // screen goes: the comparison at the end counts that answer.
    ASSERT_TRUE(advanceUntil([&] { return store().getAllUnSendNewChats().empty(); }, 30));
    ASSERT_TRUE(waitUntil([&] {
        return countOf(serverHistory(), [](const auto& m) { return m.type == "text" && m.isFromWidget != true; }) > 0;
    }));
    closeAndOpenTwice();
    expectChoiceOnce();
}

INSTANTIATE_TEST_SUITE_P(Events, TopicChoiceScenarioTest,
                         ::testing::Values(Event::success, Event::refused, Event::refusedAfterAFlushTookPart,
                                           Event::refusedAfterTheWelcomeDelay, Event::nameNeverAnswered,
                                           Event::nameAcknowledgedWithoutEchoWelcomeRefused,
                                           Event::chosenWhileTheJoinIsPending,
                                           Event::resolvedAnswerStaleOnArrival, Event::hubDownWhileSending,
                                           Event::closedMidWay, Event::newScreenAfterAbandoned,
                                           Event::reopenedTwice, Event::loggedOutMidWay));

// Two topic choices made while the hub is down, the second through the menu's button after the first: each
// keeps its own texts. Once the hub is back both go out, each text once, in the order chosen, and the
// screen, the store and the server agree over two more openings; or, when the server never answers the
// topics' names, each choice is withdrawn as a refused one is, neither leaving a failed row.
class TopicChoicesOfflineTest : public TopicChoiceScenario {
  protected:
    // Chooses the first topic and then the second while the hub is down; the texts of both, in order.
    std::vector<std::string> chooseTwiceOffline() {
        openWithTopicsOffered();
        const auto& second = seed.topics[1];
        server->setHubOutage(true);
        EXPECT_TRUE(waitUntil([&] { return textOfBanner() == "Reconnecting.."; }));
        choose();
        EXPECT_TRUE(menuButtonShown());
        screen->btnTopicMenu.lock()->sendActions(Control::touchUpInside);
        EXPECT_TRUE(tapTopicChip(*screen, second.name.value_or("")));
        auto texts = choiceTexts();
        texts.push_back(second.name.value_or(""));
        texts.push_back(second.message.value_or(""));
        std::vector<std::string> queued;
        for (const auto& item : store().getAllUnSendNewChats()) queued.push_back(item.message.value_or(""));
        EXPECT_EQ(queued, texts) << "both choices wait in the queue, in order";
        return texts;
    }
};

class TopicChoiceOnAFullDiskTest : public TopicChoiceScenario {
  protected:
    void SetUp() override {
        TopicChoiceScenario::SetUp();
        // Connections opened before the faulty file system was there are opened again through it.
        StoreConnection::invalidateAll();
    }
    WriteFaults faults{env.documents().path().string()};
};

// The disk is full and the hub down when the customer chooses a topic: nothing of the choice can be queued, so
// the customer's session holds it. It is shown on its way, on this screen and on the next one the customer
// opens, goes out once at the join though the disk is still full, and once there is room the store keeps it.
TEST_F(TopicChoiceOnAFullDiskTest, AChoiceTheStoreCannotKeepIsHeldShownOnItsWayAndDeliveredOnce) {
    openWithTopicsOffered();
    server->setHubOutage(true);
    ASSERT_TRUE(waitUntil([&] { return textOfBanner() == "Reconnecting.."; }));
    faults.failEveryWrite(WriteFaults::Kind::full);
    choose();
    const auto name = topic().name.value_or("");
    // Its texts follow its acknowledgement on this screen, as they do when the store keeps them; nothing is failed.
    for (const auto& row : screen->conversationArrayList) EXPECT_NE(row.isFailed, true) << row.content.value_or("");
    closeScreen();
    openScreen();
    const auto shown = ScreenDriver(*screen).message(name);
    ASSERT_TRUE(shown) << "the next screen does not show the choice";
    EXPECT_EQ(shown->delivery, DrawnMessage::Delivery::sending);
    EXPECT_TRUE(store().getAllUnSendNewChats().empty());
    server->setHubOutage(false);
    ASSERT_TRUE(advanceUntil([&] { return isOnline(); }, 90));
    ASSERT_TRUE(advanceUntil([&] { return serverHasChoice(); }, 30)) << "the join did not send the choice";
    faults.heal();
    closeAndOpenTwice();
    expectChoiceOnce();
}

// The same with the hub up: the choice the session holds goes out at once from memory, before any flush, and
// once there is room the store keeps it.
TEST_F(TopicChoiceOnAFullDiskTest, AChoiceTheStoreCannotKeepGoesAtOnceWhileOnline) {
    openWithTopicsOffered();
    faults.failEveryWrite(WriteFaults::Kind::full);
    choose();
    ASSERT_TRUE(advanceUntil([&] { return serverHasChoice(); }, ChatViewController::unsentFlushInterval / 2, 0.25))
        << "the choice waited for a flush";
    faults.heal();
    closeAndOpenTwice();
    expectChoiceOnce();
}

TEST_F(TopicChoicesOfflineTest, TwoChoicesMadeOfflineBothGoOutOnceInOrder) {
    const auto texts = chooseTwiceOffline();
    server->setHubOutage(false);
    const auto onServer = [&] {
        std::vector<std::string> contents;
        for (const auto& row : serverHistory())
            if (std::find(texts.begin(), texts.end(), row.content.value_or("")) != texts.end())
                contents.push_back(row.content.value_or(""));
        return contents;
    };
    ASSERT_TRUE(advanceUntil([&] { return onServer().size() >= texts.size(); }, 90)) << "not delivered";
    ASSERT_TRUE(advanceUntil([&] { return store().getAllUnSendNewChats().empty(); }, 30));
    ASSERT_TRUE(waitUntil([&] {
        return countOf(serverHistory(), [](const auto& m) { return m.type == "text" && m.isFromWidget != true; }) > 0;
    }));
    closeAndOpenTwice();
    EXPECT_EQ(onServer(), texts) << "each text once, in the order chosen";
    const auto stored = store().getAllConversation(screen->conversationUuID);
    for (const auto& text : texts) {
        SCOPED_TRACE(text);
        const auto same = [&](const ConversationsByUUID& row) { return row.content == text; };
        EXPECT_EQ(countOf(screen->conversationArrayList, same), 1);
        ASSERT_EQ(countOf(stored, same), 1);
        EXPECT_NE(std::find_if(stored.begin(), stored.end(), same)->id, 0);
        EXPECT_NE(std::find_if(stored.begin(), stored.end(), same)->isFailed, true);
    }
    EXPECT_EQ(screen->conversationArrayList.size(), serverHistory().size());
    EXPECT_EQ(stored.size(), serverHistory().size());
    expectNothingPending();
}

TEST_F(TopicChoicesOfflineTest, TwoChoicesMadeOfflineWhoseNamesAreNeverAnsweredAreBothWithdrawn) {
    const auto texts = chooseTwiceOffline();
    ASSERT_FALSE(HasFailure());
    const std::vector<std::string> names{texts[1], texts[3]};
    // The greeting and the topics' welcome texts are taken; the names never get an answer, through the
    // flushes that follow the reconnection.
    server->state().messageFaults().ignoreTexts(true);
    server->setHubOutage(false);
    ASSERT_TRUE(advanceUntil([&] { return store().getAllUnSendNewChats().empty(); }, 120)) << "sent for ever";
    env.runUntilIdle();
    for (const auto& drawn : ScreenDriver(*screen).messages()) {
        SCOPED_TRACE(drawn.text);
        EXPECT_NE(drawn.delivery, DrawnMessage::Delivery::failed) << "a choice left a failed row";
        EXPECT_FALSE(drawn.canResend);
        EXPECT_EQ(std::find(names.begin(), names.end(), drawn.text), names.end()) << "a withdrawn name is shown";
    }
    for (const auto& name : names) EXPECT_TRUE(topicChip(*screen, name).has_value()) << "the menu is offered again";
    server->state().messageFaults().ignoreTexts(false);

    closeAndOpenTwice();
    const auto history = serverHistory();
    const auto stored = store().getAllConversation(screen->conversationUuID);
    for (const auto& name : names) {
        const auto same = [&](const ConversationsByUUID& row) { return row.content == name; };
        EXPECT_EQ(countOf(history, same), 0) << name;
        EXPECT_EQ(countOf(stored, same), 0) << name;
        EXPECT_EQ(countOf(screen->conversationArrayList, same), 0) << name;
    }
    EXPECT_EQ(screen->conversationArrayList.size(), history.size());
    EXPECT_EQ(stored.size(), history.size());
    expectNothingPending();
}

// A rating went out and its connection dropped before the server answered: the next join asks page 1 again and
// catches up, and the rating waits for both (the catch-up may show it taken, or overtaken); page 1 answering
// first does not send it. Once the catch-up has answered it goes, and the resolution is rated once.
TEST_F(ChatScreenStatusScenarioTest, ARatingWhoseAnswerWasLostWaitsForTheJoinsCatchUpAfterPageOne) {
    ASSERT_NO_FATAL_FAILURE(rateWithTheAnswerHeld());
    server->setHubOutage(true);
    ASSERT_TRUE(waitUntil([&] { return !isOnline(); }));
    ASSERT_EQ(store().getAllPendingFeedbacks().size(), 1u);
    server->state().messageFaults().release("ConversationFeedback");
    server->state().messageFaults().hold("SyncMessages");
    const auto received = server->state().feedbacksReceived();
    const auto joinsBefore = joins();
    const auto heldBefore = server->hub().heldCount();
    server->setHubOutage(false);
    ASSERT_TRUE(advanceUntil([&] { return joins() > joinsBefore && server->hub().heldCount() > heldBefore; }, 90))
        << "no catch-up asked";
    ASSERT_TRUE(advanceUntil([&] { return !screen->isLoading; }, 10));
    letTimePass(3);
    EXPECT_EQ(server->state().feedbacksReceived(), received) << "the rating went before the catch-up answered";

    ASSERT_NO_FATAL_FAILURE(releaseTheCatchUpAndExpectRatedOnce());
}

// The settings lost the customer's id: the join comes before page 1 names the customer, so its catch-up waits
// for the id and goes once page 1 has brought it. The pending rating waits for that catch-up too, not only for
// page 1; once the catch-up has answered it goes, and the resolution is rated once.
TEST_F(ChatScreenStatusScenarioTest, ARatingWaitsForACatchUpThatWaitedForTheCustomersId) {
    auto rate = resolveAndShowRating();
    ASSERT_TRUE(rate);
    server->setHubOutage(true);
    ASSERT_TRUE(waitUntil([&] { return !isOnline(); }));
    submit(*rate);
    ASSERT_EQ(store().getAllPendingFeedbacks().size(), 1u);
    closeScreen();
    CustomUserDefaultChat::sheard().saveCustomerId(0);
    server->setHubOutage(false);
    const std::string pageOne = "/api/Chat/GetCustomerConversationsByEmail";
    server->router().holdPath(pageOne);
    server->state().messageFaults().hold("SyncMessages");
    const auto heldBefore = server->hub().heldCount();
    openScreen();
    ASSERT_TRUE(advanceUntil([&] { return isOnline() && server->router().parkedCount() == 1; }, 30))
        << "the join did not come before page 1";
    letTimePass(2);
    server->router().releasePath(pageOne);
    ASSERT_TRUE(advanceUntil([&] { return server->hub().heldCount() > heldBefore; }, 10)) << "no catch-up asked";
    letTimePass(3);
    EXPECT_EQ(server->state().feedbacksReceived(), 0u) << "the rating went before the catch-up answered";

    ASSERT_NO_FATAL_FAILURE(releaseTheCatchUpAndExpectRatedOnce());
}

// A rating on its way when the host logs the customer out, with the chat still shown: the log-out ends the
// connection before the server answers, the rating goes with the customer's store, and the console line says
// so instead of promising it for the next join.
TEST_F(ChatScreenStatusScenarioTest, ARatingOnItsWayAtTheLogOutIsDroppedAndTheLineSaysSo) {
    ASSERT_NO_FATAL_FAILURE(rateWithTheAnswerHeld());
    logOutWithTheChatShown();
    ASSERT_TRUE(
        waitUntil([&] { return env.logContains("the customer has logged out: the rating is dropped"); }));
    EXPECT_FALSE(env.logContains("sent again at the next join"));
    server->hub().releaseHeld("ConversationFeedback");
    letTimePass(3);
    EXPECT_TRUE(store().getAllPendingFeedbacks().empty()) << "kept in the next customer's store";
}

// ---- the forced log-out ----

TEST_F(ChatScreenStatusScenarioTest, AForcedLogOutNeitherReconnectsNorShowsReconnectingAndOkClosesTheChat) {
    auto& chat = openOnline();
    ScreenDriver(chat).send("Before the log-out");
    ASSERT_TRUE(
        waitUntil([&] { return serverHistory().size() == 2 && chat.conversationArrayList.size() == 2; }));
    ASSERT_NO_FATAL_FAILURE(forceLogOutThenTapOk(chat));

    // The host presents the chat again: it connects and the conversation is whole.
    auto& again = reopen();
    EXPECT_EQ(again.conversationArrayList.size(), 2u);
    EXPECT_EQ(server->hubConnectionCount(), 1u);
    expectNothingPending();
}

// Logged out by the server while a text waits in the queue and a rating waits to be sent: both stay in the
// store, nothing goes out or reconnects under the ended session, and both reach the server once when the
// host presents the chat again.
TEST_F(ChatScreenStatusScenarioTest, AForcedLogOutKeepsAQueuedTextAndAPendingRatingForTheNextPresentation) {
    auto rate = resolveAndShowRating();
    ASSERT_TRUE(rate);
    auto& chat = *screen;
    const std::string queuedText = "One more thing";

    // The hub drops: the rating and a text typed meanwhile (behind the greeting that opens the next
    // conversation) wait in the store.
    server->setHubOutage(true);
    ASSERT_TRUE(waitUntil([&] { return textOfBanner() == "Reconnecting.."; }));
    submit(*rate);
    ScreenDriver(chat).send(queuedText);
    ASSERT_EQ(store().getAllPendingFeedbacks().size(), 1u);
    std::vector<std::string> queuedTexts;
    for (const auto& item : store().getAllUnSendNewChats()) queuedTexts.push_back(item.message.value_or(""));
    ASSERT_EQ(queuedTexts.back(), queuedText);

    // The hub is back and the connection opens again; the server logs the customer out before the rejoin
    // that would send them.
    server->setHubOutage(false);
    ASSERT_TRUE(advanceUntil([&] { return chat.chatHubConnection->state() == HubConnectionState::connected; }, 60,
                             0.25));
    ASSERT_EQ(store().getAllPendingFeedbacks().size(), 1u);
    ASSERT_NO_FATAL_FAILURE(forceLogOutThenTapOk(chat));

    // Nothing went out under the ended session; both wait in the store.
    EXPECT_EQ(server->state().feedbacksReceived(), 0u);
    EXPECT_EQ(store().getAllPendingFeedbacks().size(), 1u);
    std::vector<std::string> stillQueued;
    for (const auto& item : store().getAllUnSendNewChats()) stillQueued.push_back(item.message.value_or(""));
    EXPECT_EQ(stillQueued, queuedTexts);

    // The host presents the chat again, for the same customer: the rating and the texts go out, once each.
    reopen();
    const auto onServer = [&](const std::string& text) {
        return countOf(serverHistory(), [&](const auto& m) { return m.content == text; });
    };
    ASSERT_TRUE(advanceUntil([&] { return ratingTaken() && onServer(queuedText) == 1; }, 30));
    closeAndOpenTwice();
    for (const auto& text : queuedTexts) EXPECT_EQ(onServer(text), 1) << text;
    EXPECT_EQ(server->state().feedbacksReceived(), 1u);
    EXPECT_EQ(ScreenDriver(*screen).count(queuedText), 1u);
    expectNothingPending();
}

} // namespace
} // namespace zorvane::testing
