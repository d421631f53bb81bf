// The store's disk fills up while the chat is open, and later has room again: the screen goes on all the
// while. What the customer sends meanwhile is held by the customer's session: it goes out at once while the
// chat is online, or at the next join, and every screen of the session shows it on its way until the server
// has it; what the agent sends is shown, and stored by the catch-up after the next connection. Once there is
// room the store keeps everything, and the screen, the store and the server agree, also when the chat is
// opened again.

#include "scenarios/ChatScreenScenarioFixture.h"
#include "scenarios/RatingAndTopicsDriver.h"
#include "scenarios/ScreenDriver.h"
#include "platform/sqlite/Database.h"
#include "store/StoreConnection.h"
#include "support/WriteFaults.h"

#include <filesystem>
#include <iterator>

namespace zorvane::testing {
namespace {

class ChatScreenFullDiskTest : public ChatScreenScenarioTest {
  protected:
    void SetUp() override {
        ChatScreenScenarioTest::SetUp();
        // Connections opened before the faulty file system was there are opened again through it.
        StoreConnection::invalidateAll();
    }

    bool stored(std::int64_t id) {
        auto found = store().tryChechIfMessageExist(id);
        return found && *found;
    }

    // What the server holds, newest first, as the screen lists it; the same on the screen, drawn, and stored.
    void expectScreenStoreAndServerAgree() {
        std::vector<std::string> server, shown, drawn, kept;
        const auto history = serverHistory();
        for (auto it = history.rbegin(); it != history.rend(); ++it) server.push_back(it->content.value_or(""));
        for (const auto& row : screen->conversationArrayList) shown.push_back(row.content.value_or(""));
        for (const auto& row : ScreenDriver(*screen).messages()) drawn.push_back(row.text);
        for (const auto& row : store().getAllConversation(screen->conversationUuID))
            kept.push_back(row.content.value_or(""));
        EXPECT_EQ(shown, server);
        EXPECT_EQ(drawn, server);
        EXPECT_EQ(kept, server);
        EXPECT_TRUE(store().getAllUnSendNewChats().empty());
    }

    // The server stamps to the second: each message of the case comes in a second of its own.
    void nextSecondAfter(const ConversationsByUUID& message) {
        ASSERT_TRUE(waitUntil([&] { return utcSecondNow() > message.timestamp.value_or(""); }));
    }

    // The customer writes, the agent resolves, and the rating card is up.
    void openAndResolve() {
        auto& chat = openOnline();
        ScreenDriver(chat).send("Thanks, that is all");
        ASSERT_TRUE(
            waitUntil([&] { return !serverHistory().empty() && chat.conversationArrayList[0].id != 0; }));
        ASSERT_TRUE(server->resolveConversation(chat.conversationUuID).ok());
        ASSERT_TRUE(waitUntil([&] { return shownRatingScreen(chat) != nullptr; }));
        env.advance(ViewController::transitionDuration);
    }

    // The customer writes, the agent answers, then resolves, and the rating card is up. The agent answers
    // before the resolution, so that a catch-up brings the resolution's record too.
    void openAndResolveAfterTheAgentsAnswer() {
        auto& chat = openOnline();
        ScreenDriver(chat).send("Thanks, that is all");
        ASSERT_TRUE(waitUntil([&] { return chat.conversationArrayList.size() == 2; }));
        ASSERT_TRUE(server->resolveConversation(chat.conversationUuID).ok());
        ASSERT_TRUE(waitUntil([&] { return shownRatingScreen(chat) != nullptr; }));
        env.advance(ViewController::transitionDuration);
    }

    // The chat goes down and the disk fills; the customer writes `texts`, which the session holds.
    void holdWhileDownOnAFullDisk(const std::vector<std::string>& texts) {
        server->hub().agent().setEnabled(false);
        ScreenDriver person(openOnline());
        server->setHubOutage(true);
        ASSERT_TRUE(waitUntil([&] { return !isOnline(); }));
        faults.failEveryWrite(WriteFaults::Kind::full);
        for (const auto& text : texts) person.send(text);
    }

    WriteFaults faults{env.documents().path().string()};
};

TEST_F(ChatScreenFullDiskTest, WhatComesWhileTheDiskIsFullIsShownSentAndKeptOnceThereIsRoom) {
    server->hub().agent().setEnabled(false);
    auto& chat = openOnline();
    ScreenDriver person(chat);
    person.send("Before the disk filled up");
    ASSERT_TRUE(waitUntil([&] { return serverHistory().size() == 1 && chat.conversationArrayList[0].id != 0; }));
    nextSecondAfter(serverHistory()[0]);
    const auto syncPoint = CustomUserDefaultChat::sheard().getLastMessageId();
    const auto onServer = [&](const std::string& text) {
        return std::ranges::count_if(serverHistory(), [&](const auto& m) { return m.content == text; });
    };

    // Online: it goes at once, though the store cannot keep it.
    faults.failEveryWrite(WriteFaults::Kind::full);
    const std::string sentAtOnce = "Written while the disk is full";
    person.send(sentAtOnce);
    ASSERT_TRUE(person.message(sentAtOnce)) << "the text is not shown";
    EXPECT_NE(person.message(sentAtOnce)->delivery, DrawnMessage::Delivery::failed);
    ASSERT_TRUE(advanceUntil([&] { return onServer(sentAtOnce) == 1; }, 10)) << "the text did not go out";
    // The conversation read again from the store (an out-of-order merge does so) still shows it.
    chat.getAllConversationLocally();
    EXPECT_EQ(person.count(sentAtOnce), 1u) << "gone with the store's reading";
    const auto missed = server->injectAgentMessage({chat.conversationUuID, "Sent while the disk was full"});
    ASSERT_TRUE(missed);
    ASSERT_TRUE(advanceUntil([&] { return chat.conversationArrayList.indexOfId(missed->id).has_value(); }, 10))
        << "the agent's message is not shown";
    EXPECT_FALSE(stored(missed->id));
    EXPECT_EQ(CustomUserDefaultChat::sheard().getLastMessageId(), syncPoint);
    nextSecondAfter(*missed);

    // Offline: it waits on its way, on this screen and on the next one the customer opens, and goes at the join.
    server->setHubOutage(true);
    ASSERT_TRUE(waitUntil([&] { return !isOnline(); }));
    const std::string whileDown = "Written while the disk is full and the chat is down";
    person.send(whileDown);
    ASSERT_TRUE(person.message(whileDown));
    EXPECT_EQ(person.message(whileDown)->delivery, DrawnMessage::Delivery::sending);
    ASSERT_NO_FATAL_FAILURE(closeAndLetGo());
    openScreen();
    ScreenDriver next(*screen);
    ASSERT_TRUE(next.message(whileDown)) << "a new screen of the customer's does not show it";
    EXPECT_EQ(next.message(whileDown)->delivery, DrawnMessage::Delivery::sending);
    EXPECT_EQ(next.count(sentAtOnce), 1u);
    server->setHubOutage(false);
    ASSERT_TRUE(advanceUntil([&] { return isOnline(); }, 90));
    ASSERT_TRUE(advanceUntil([&] { return onServer(whileDown) == 1; }, 10)) << "the join did not send it";
    letTimePass(3);
    EXPECT_EQ(onServer(sentAtOnce), 1);
    EXPECT_EQ(onServer(whileDown), 1);
    EXPECT_LT(CustomUserDefaultChat::sheard().getLastMessageId(), missed->id);

    // Room again: the next connection's catch-up brings what the store lacks, and the sync point past it.
    faults.heal();
    server->dropHubConnections();
    ASSERT_TRUE(advanceUntil([&] { return stored(missed->id); }, 90)) << "the catch-up did not store it";
    ASSERT_TRUE(advanceUntil([&] { return isOnline(); }, 90));
    // The retry that stores what was held moves the sync point just after its commit, on its own thread.
    EXPECT_TRUE(waitUntil(
        [&] { return CustomUserDefaultChat::sheard().getLastMessageId() == serverHistory().back().id; }))
        << "the sync point is at " << CustomUserDefaultChat::sheard().getLastMessageId();
    for (int opening = 0; opening < 2; ++opening) {
        SCOPED_TRACE(opening);
        reopen();
        expectScreenStoreAndServerAgree();
        EXPECT_EQ(ScreenDriver(*screen).count(sentAtOnce), 1u);
        EXPECT_EQ(ScreenDriver(*screen).count(whileDown), 1u);
    }
}

// The chat is down and the disk full: what the customer writes is held. The disk gets room again and nothing
// else is written: the store keeps the texts by itself, so that a process started afresh (as after a kill) has
// them, and they go out once at the next join.
TEST_F(ChatScreenFullDiskTest, TextsHeldWhileTheChatIsDownAreKeptByThemselvesOnceTheDiskHasRoom) {
    const std::vector<std::string> texts{"First while all is down", "Second while all is down"};
    ASSERT_NO_FATAL_FAILURE(holdWhileDownOnAFullDisk(texts));
    ScreenDriver person(*screen);
    // As a process started afresh reads the file: the texts' rows and their queued copies.
    const auto keptInTheFile = [&] {
        Database file(store().databasePath);
        if (!file.open()) return std::int64_t{-1};
        auto rows = file.executeQuery(
            "SELECT (SELECT COUNT(*) FROM CUSTOMERCONVERSATIONS WHERE content IN (?, ?)) + "
            "(SELECT COUNT(*) FROM UNSENDNEWCHATMESSAGE WHERE message IN (?, ?))",
            {Value(texts[0]), Value(texts[1]), Value(texts[0]), Value(texts[1])});
        return rows && rows->next() ? rows->int64(0).value_or(-1) : std::int64_t{-1};
    };
    letTimePass(3);
    EXPECT_EQ(keptInTheFile(), 0);
    EXPECT_EQ(store().unkeptSends().size(), 2u) << "no longer held while the disk is full";

    faults.heal();
    ASSERT_TRUE(advanceUntil([&] { return keptInTheFile() == 4; }, 60)) << "not kept by themselves";
    // Let go of by the commit's own end, on the store's thread, just after the file shows them.
    EXPECT_TRUE(advanceUntil([&] { return store().unkeptSends().empty(); }, 10));
    for (const auto& text : texts) EXPECT_EQ(person.message(text)->delivery, DrawnMessage::Delivery::sending);

    server->setHubOutage(false);
    ASSERT_TRUE(advanceUntil([&] { return isOnline(); }, 90));
    const auto onServer = [&](const std::string& text) {
        return std::ranges::count_if(serverHistory(), [&](const auto& m) { return m.content == text; });
    };
    ASSERT_TRUE(advanceUntil([&] { return onServer(texts[0]) == 1 && onServer(texts[1]) == 1; }, 10));
    letTimePass(3);
    for (int opening = 0; opening < 2; ++opening) {
        SCOPED_TRACE(opening);
        reopen();
        expectScreenStoreAndServerAgree();
    }
}

// What settles a held text (the join's flush reply, or its echo) comes with the disk still full, or once it has
// room again and before the store's retry has written what the session holds: the retry runs on the manual clock,
// so the scenario waits in real time alone from the disk's healing until that answer is handled.
class ChatScreenFullDiskSettlingTest : public ChatScreenFullDiskTest, public ::testing::WithParamInterface<bool> {
  protected:
    bool roomWhileHeld() const { return GetParam(); }
    // Waits until `done` holds: in real time alone once the disk has room, on the manual clock otherwise.
    bool settledWithin(const std::function<bool()>& done, double seconds) {
        return roomWhileHeld() ? waitUntil(done) : advanceUntil(done, seconds);
    }
};

// Texts held while the chat is down and the disk full go with the join's flush; its reply settles them, so the
// next flushes do not carry them again, whether the disk stays full or has room by the time the reply comes, and
// they stay delivered. A reopened screen shows each once, delivered.
TEST_P(ChatScreenFullDiskSettlingTest, HeldTextsTheJoinsFlushDeliveredAreNotSentAgain) {
    const std::vector<std::string> texts{"Held for the join, first", "Held for the join, second"};
    ASSERT_NO_FATAL_FAILURE(holdWhileDownOnAFullDisk(texts));
    auto& chat = *screen;
    if (roomWhileHeld()) server->state().messageFaults().hold("BulkNewChat");
    server->setHubOutage(false);
    ASSERT_TRUE(advanceUntil([&] { return isOnline() && (!roomWhileHeld() || server->hub().heldCount() == 1); }, 90))
        << "no flush at the join";
    if (roomWhileHeld()) {
        faults.heal();
        server->hub().releaseHeld("BulkNewChat");
    }
    const auto delivered = [&] {
        return std::ranges::all_of(texts, [&](const std::string& text) {
            return std::ranges::any_of(chat.conversationArrayList,
                                       [&](const ConversationsByUUID& row) { return row.content == text && row.id != 0; });
        });
    };
    ASSERT_TRUE(settledWithin(delivered, 10)) << "the join's flush did not deliver them";
    letTimePass(4 * static_cast<int>(ChatViewController::unsentFlushInterval));
    for (int opening = 0; opening < 2; ++opening) {
        SCOPED_TRACE(opening);
        if (opening > 0) reopen();
        for (const auto& text : texts) {
            EXPECT_EQ(timesSent(text), 1u) << text << ": sent again by the flushes";
            EXPECT_EQ(serverCount(screen->conversationUuID, text), 1u);
            const auto shown = ScreenDriver(*screen).message(text);
            ASSERT_TRUE(shown) << text;
            EXPECT_EQ(ScreenDriver(*screen).count(text), 1u) << text;
            EXPECT_TRUE(shown->delivery == DrawnMessage::Delivery::delivered ||
                        shown->delivery == DrawnMessage::Delivery::read)
                << text << " drawn " << deliveryName(shown->delivery);
        }
    }
}

// A text held on a full disk goes out, and its connection drops before the server answers; the next
// connection's flush waits at the server. The server takes the first send, and its echo comes on the new
// connection: that settles the text, and no later flush sends it again, whether the disk stays full or has room
// by the time the echo comes.
TEST_P(ChatScreenFullDiskSettlingTest, AHeldTextSettledByItsEchoIsNotSentAgain) {
    server->hub().agent().setEnabled(false);
    auto& chat = openOnline();
    ScreenDriver person(chat);
    faults.failEveryWrite(WriteFaults::Kind::full);
    auto& messages = server->state().messageFaults();
    messages.hold("NewChat");
    const std::string text = "Answered only by its echo";
    person.send(text);
    ASSERT_TRUE(waitUntil([&] { return server->hub().heldCount() == 1; })) << "not sent";
    messages.hold("BulkNewChat");
    const auto joinsBefore = joins();
    server->dropHubConnections();
    ASSERT_TRUE(advanceUntil([&] { return isOnline() && joins() > joinsBefore && server->hub().heldCount() == 2; }, 90))
        << "no flush on the next connection";
    if (roomWhileHeld()) faults.heal();
    server->hub().releaseHeld("NewChat");
    const auto delivered = [&] {
        const auto shown = person.message(text);
        return shown && (shown->delivery == DrawnMessage::Delivery::delivered ||
                         shown->delivery == DrawnMessage::Delivery::read);
    };
    ASSERT_TRUE(settledWithin(delivered, 10)) << "the echo did not settle it";
    letTimePass(4 * static_cast<int>(ChatViewController::unsentFlushInterval));
    EXPECT_EQ(timesSent(text), 2u) << "sent again after its echo (the first send and the join's flush are all)";
    server->hub().releaseHeld("BulkNewChat");
    letTimePass(3);
    EXPECT_TRUE(delivered());
    EXPECT_EQ(serverCount(chat.conversationUuID, text), 1u);
    EXPECT_EQ(person.count(text), 1u);
}

INSTANTIATE_TEST_SUITE_P(Disks, ChatScreenFullDiskSettlingTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "RoomWhileTheAnswerIsHeld" : "StaysFull"; });

// The chat is down. Large texts are typed while the disk has no room for them and short ones while it has:
// the large ones are held, the short ones stored. The join's flush sends them in the order they were typed,
// whether the session still holds the large ones by then or the store has taken them since.
class ChatScreenTypedOrderTest : public ChatScreenFullDiskTest, public ::testing::WithParamInterface<bool> {};

TEST_P(ChatScreenTypedOrderTest, TextsHeldAmongStoredOnesGoOutInTheOrderTheyWereTyped) {
    const bool keptBeforeTheJoin = GetParam();
    server->hub().agent().setEnabled(false);
    ScreenDriver person(openOnline());
    server->setHubOutage(true);
    ASSERT_TRUE(waitUntil([&] { return !isOnline(); }));
    // The flush carries them all in one message, which the hub takes up to 1 MiB.
    const std::vector<std::string> texts{std::string(200 << 10, 'a'), "Short, after the first",
                                         std::string(600 << 10, 'b'), "Short, after the second"};
    for (const auto& text : texts) {
        // Room for the short ones only.
        if (text.size() > (100 << 10))
            faults.failEveryWrite(WriteFaults::Kind::full);
        else
            faults.heal();
        person.send(text);
    }
    ASSERT_EQ(store().unkeptSends().size(), 2u) << "the large texts are not held";
    if (keptBeforeTheJoin) {
        faults.heal();
        ASSERT_TRUE(advanceUntil([&] { return store().unkeptSends().empty(); }, 10)) << "not kept";
    } else {
        faults.failEveryWrite(WriteFaults::Kind::full);
    }

    server->setHubOutage(false);
    const auto allSent = [&] {
        return std::ranges::all_of(texts, [&](const auto& text) { return timesSent(text) > 0; });
    };
    ASSERT_TRUE(advanceUntil([&] { return isOnline() && allSent(); }, 90)) << "not all sent at the join";
    // Each text by its place among those typed, in the order the server first received it.
    std::vector<std::size_t> received;
    for (const auto& entry : server->state().sendsReceived().entries()) {
        if (entry.kind != chatserver::SendsReceived::Entry::Kind::hub || entry.method == "SendPrivateMessage")
            continue;
        for (std::size_t typed = 0; typed < texts.size(); ++typed)
            if (entry.content.is(texts[typed]) && std::ranges::find(received, typed) == received.end())
                received.push_back(typed);
    }
    EXPECT_EQ(received, (std::vector<std::size_t>{0, 1, 2, 3}));
}

INSTANTIATE_TEST_SUITE_P(Disks, ChatScreenTypedOrderTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "KeptBeforeTheJoin" : "HeldAtTheJoin"; });

// A text is kept with its queued copy; the disk fills before the server answers, so neither the answer nor the
// echo can be written: the echo's row is held and written once there is room, and its queued copy leaves with
// it. The text is sent once, through the flushes and two openings after.
TEST_F(ChatScreenFullDiskTest, AnOwnTextWhoseEchoIsWrittenLateLeavesTheQueueWithIt) {
    server->hub().agent().setEnabled(false);
    auto& chat = openOnline();
    ScreenDriver person(chat);
    server->state().messageFaults().hold("NewChat");
    const std::string text = "Echoed onto a full disk";
    person.send(text);
    ASSERT_TRUE(waitUntil([&] { return server->hub().heldCount() == 1; })) << "not sent";
    ASSERT_EQ(store().getAllUnSendNewChats().size(), 1u) << "not queued while there was room";
    faults.failEveryWrite(WriteFaults::Kind::full);
    server->hub().releaseHeld("NewChat");
    const auto echoed = [&] {
        return std::ranges::any_of(chat.conversationArrayList,
                                   [&](const ConversationsByUUID& row) { return row.content == text && row.id != 0; });
    };
    ASSERT_TRUE(advanceUntil(echoed, 10)) << "no echo";
    letTimePass(2);
    faults.heal();
    const auto keptOnce = [&] {
        const auto rows = store().getAllConversation(chat.conversationUuID);
        return rows.size() == 1 && rows[0].id != 0 && store().getAllUnSendNewChats().empty();
    };
    ASSERT_TRUE(advanceUntil(keptOnce, 60)) << "the echo's row is not written, or its queued copy stays";
    letTimePass(3 * static_cast<int>(ChatViewController::unsentFlushInterval));
    for (int opening = 0; opening < 2; ++opening) {
        SCOPED_TRACE(opening);
        reopen();
        letTimePass(static_cast<int>(ChatViewController::unsentFlushInterval) + 1);
        expectScreenStoreAndServerAgree();
        EXPECT_EQ(timesSent(text), 1u) << "sent again";
    }
}

// The server refuses a text the store could not keep: it is failed with its resend, and stays so through the
// flushes and the next join once the server takes texts again; only its resend sends it, once. Once there is
// room, the store keeps it as the server has it.
TEST_F(ChatScreenFullDiskTest, ARefusedTextTheStoreCouldNotKeepGoesOnlyWithItsResend) {
    server->hub().agent().setEnabled(false);
    auto& chat = openOnline();
    ScreenDriver person(chat);
    faults.failEveryWrite(WriteFaults::Kind::full);
    server->state().messageFaults().refuseTexts("101");
    const std::string text = "Refused while the disk is full";
    person.send(text);
    ASSERT_TRUE(advanceUntil([&] { return person.message(text) && person.message(text)->canResend; }, 5))
        << "not shown failed";
    server->state().messageFaults().refuseTexts(std::nullopt);
    const auto onServer = [&] {
        return std::ranges::count_if(serverHistory(), [&](const auto& m) { return m.content == text; });
    };
    // Neither the flushes nor the next join send it by themselves.
    letTimePass(3 * static_cast<int>(ChatViewController::unsentFlushInterval));
    const auto joinsBefore = joins();
    server->dropHubConnections();
    ASSERT_TRUE(advanceUntil([&] { return isOnline() && joins() > joinsBefore; }, 90));
    letTimePass(static_cast<int>(ChatViewController::unsentFlushInterval) + 2);
    EXPECT_EQ(onServer(), 0) << "a failed text went out by itself";
    ASSERT_TRUE(person.message(text));
    EXPECT_EQ(person.message(text)->delivery, DrawnMessage::Delivery::failed);

    ASSERT_TRUE(person.tapResend(text));
    ASSERT_TRUE(advanceUntil([&] { return onServer() == 1; }, 5)) << "the resend did not send it";
    faults.heal();
    for (int opening = 0; opening < 2; ++opening) {
        SCOPED_TRACE(opening);
        reopen();
        ASSERT_TRUE(advanceUntil([&] { return store().getAllConversation(screen->conversationUuID).size() == 1; }, 10));
        expectScreenStoreAndServerAgree();
    }
    EXPECT_EQ(onServer(), 1);
}

// A rating given while the disk is full cannot be kept for a later send. With the hub up it goes at once
// and the server's record carries it, shown at every opening; with the hub down, or with the connection gone
// before the server answered it, or before the join's catch-up answered (which may bring a later resolution it
// would then rate), it is said not sent and its row shows no stars: stars are never shown for a rating neither
// kept nor sent.
enum class RatingRoute { hubUp, hubDown, droppedBeforeItsAnswer, beforeTheCatchUpAnswered };

class ChatScreenFullDiskRatingTest : public ChatScreenFullDiskTest, public ::testing::WithParamInterface<RatingRoute> {};

TEST_P(ChatScreenFullDiskRatingTest, ARatingGivenWhileTheDiskIsFullIsSentAtOnceOrSaidNotSent) {
    const bool taken = GetParam() == RatingRoute::hubUp;
    ASSERT_NO_FATAL_FAILURE(openAndResolve());
    auto& chat = *screen;
    if (GetParam() == RatingRoute::hubDown) {
        server->setHubOutage(true);
        ASSERT_TRUE(waitUntil([&] { return !isOnline(); }));
    }
    if (GetParam() == RatingRoute::droppedBeforeItsAnswer) server->state().messageFaults().hold("ConversationFeedback");
    if (GetParam() == RatingRoute::beforeTheCatchUpAnswered) {
        server->state().messageFaults().hold("SyncMessages");
        const auto joinsBefore = joins();
        server->dropHubConnections();
        ASSERT_TRUE(advanceUntil([&] { return joins() > joinsBefore && server->hub().heldCount() == 1; }, 90))
            << "no catch-up asked";
    }

    faults.failEveryWrite(WriteFaults::Kind::full);
    answerRatingScreen(*shownRatingScreen(chat), 4, "Kept nowhere");
    env.advance(ViewController::transitionDuration);
    EXPECT_TRUE(store().getAllPendingFeedbacks().empty());
    if (GetParam() == RatingRoute::droppedBeforeItsAnswer) {
        ASSERT_TRUE(waitUntil([&] { return server->hub().heldCount() == 1; })) << "the rating did not go";
        server->setHubOutage(true);
        ASSERT_TRUE(waitUntil([&] { return !isOnline(); }));
    }
    const auto isResolution = [](const ConversationsByUUID& row) { return row.type == "system"; };
    if (taken) {
        ASSERT_TRUE(waitUntil([&] { return server->state().feedbacksReceived() == 1; }));
        const auto history = serverHistory();
        const auto record = std::ranges::find_if(history, isResolution);
        ASSERT_NE(record, history.end());
        EXPECT_EQ(record->rating, 4);
        EXPECT_EQ(record->feedback, "Kept nowhere");
        EXPECT_TRUE(chat.takeRatingsNotSent().empty());
    } else {
        std::vector<DatabaseChat::RatingNotSent> notSent;
        ASSERT_TRUE(advanceUntil(
            [&] {
                std::ranges::move(chat.takeRatingsNotSent(), std::back_inserter(notSent));
                return !notSent.empty();
            },
            5));
        ASSERT_EQ(notSent.size(), 1u) << "the customer is not told the rating was not sent";
        EXPECT_EQ(notSent[0].rating, 4);
        for (const auto& row : chat.conversationArrayList)
            if (isResolution(row)) EXPECT_EQ(row.rating.value_or(0), 0) << "stars shown for a rating not sent";
        faults.heal();
        server->setHubOutage(false);
        ASSERT_TRUE(advanceUntil([&] { return isOnline(); }, 90));
        letTimePass(3);
        if (GetParam() == RatingRoute::beforeTheCatchUpAnswered) {
            server->state().messageFaults().release("SyncMessages");
            server->hub().releaseHeld("SyncMessages");
        }
        letTimePass(3);
        EXPECT_EQ(server->state().feedbacksReceived(), 0u);
    }
    faults.heal();

    // Room again: the store holds what the server holds, its stars or none, at every opening.
    for (int opening = 0; opening < 2; ++opening) {
        SCOPED_TRACE(opening);
        reopen();
        const auto stored = [&] { return store().getAllConversation(screen->conversationUuID); };
        const auto shown = [&] {
            return std::vector<ConversationsByUUID>(screen->conversationArrayList.begin(),
                                                    screen->conversationArrayList.end());
        };
        const auto starsOf = [&](const std::vector<ConversationsByUUID>& rows) -> std::optional<std::int64_t> {
            const auto row = std::ranges::find_if(rows, isResolution);
            if (row == rows.end()) return std::nullopt;
            return row->rating.value_or(0);
        };
        // The server's record of it may come with the join's catch-up, after page 1.
        const std::optional<std::int64_t> expected = taken ? 4 : 0;
        ASSERT_TRUE(advanceUntil(
            [&] {
                return std::ranges::count_if(stored(), isResolution) == 1 && starsOf(stored()) == expected &&
                       starsOf(shown()) == expected;
            },
            10));
        letTimePass(2);
        EXPECT_EQ(starsOf(stored()), expected);
        EXPECT_EQ(starsOf(shown()), expected);
    }
}

INSTANTIATE_TEST_SUITE_P(Routes, ChatScreenFullDiskRatingTest,
                         ::testing::Values(RatingRoute::hubUp, RatingRoute::hubDown,
                                           RatingRoute::droppedBeforeItsAnswer,
                                           RatingRoute::beforeTheCatchUpAnswered),
                         [](const auto& info) {
                             switch (info.param) {
                             case RatingRoute::hubUp: return "HubUp";
                             case RatingRoute::hubDown: return "HubDown";
                             case RatingRoute::droppedBeforeItsAnswer: return "DroppedBeforeItsAnswer";
                             case RatingRoute::beforeTheCatchUpAnswered: return "BeforeTheCatchUpAnswered";
                             }
                             return "";
                         });

// A rating the store could not keep goes from memory; its screen goes (the host lets go of it) before the
// server answers, and the connection then fails it: the customer is told it was not sent by the next screen of
// theirs, once, and no row shows its stars.
TEST_F(ChatScreenFullDiskTest, ARatingFromMemoryFailingAfterItsScreenWentIsSaidNotSentByTheNext) {
    ASSERT_NO_FATAL_FAILURE(openAndResolve());
    server->state().messageFaults().hold("ConversationFeedback");
    faults.failEveryWrite(WriteFaults::Kind::full);
    answerRatingScreen(*shownRatingScreen(*screen), 4, "Kept nowhere");
    env.advance(ViewController::transitionDuration);
    ASSERT_TRUE(waitUntil([&] { return server->hub().heldCount() == 1; })) << "the rating did not go";
    EXPECT_TRUE(store().getAllPendingFeedbacks().empty());
    window->setRootViewController(nullptr);
    screen.reset();
    env.runUntilIdle();
    server->dropHubConnections();
    ASSERT_TRUE(waitUntil([&] { return server->hubConnectionCount() == 0; }));
    env.runUntilIdle();
    faults.heal();
    server->state().messageFaults().release("ConversationFeedback");

    for (int opening = 0; opening < 2; ++opening) {
        SCOPED_TRACE(opening);
        if (opening > 0) ASSERT_NO_FATAL_FAILURE(closeAndLetGo());
        openOnline();
        letTimePass(2);
        const auto notSent = screen->takeRatingsNotSent();
        if (opening > 0) {
            EXPECT_TRUE(notSent.empty()) << "told again";
        } else {
            ASSERT_EQ(notSent.size(), 1u) << "the customer is not told the rating was not sent";
            EXPECT_EQ(notSent[0].rating, 4);
        }
        for (const auto& row : screen->conversationArrayList)
            EXPECT_EQ(row.rating.value_or(0), 0) << "stars shown for a rating not sent";
    }
}

// The agent resolves, the customer closes the chat while the rating card stays up, and answers it with the disk
// full and the hub down: nothing can keep it or send it, so the customer is told it was not sent, by the next
// screen of theirs, and no row shows its stars. A text the store could not keep waits in the session meanwhile.
// A log-out takes all of it: the next customer's screens, store and connection get none of it.
class ChatScreenFullDiskSessionTest : public ChatScreenFullDiskTest, public ::testing::WithParamInterface<bool> {};

TEST_P(ChatScreenFullDiskSessionTest, WhatTheSessionHoldsReachesItsNextScreenAndNeverTheNextCustomer) {
    const bool logOut = GetParam();
    auto& chat = openOnline();
    ScreenDriver(chat).send("Thanks, that is all");
    ASSERT_TRUE(waitUntil([&] { return !serverHistory().empty() && chat.conversationArrayList[0].id != 0; }));
    const auto conversation = chat.conversationUuID;
    ASSERT_TRUE(server->resolveConversation(conversation).ok());
    ASSERT_TRUE(waitUntil([&] { return shownRatingScreen(chat) != nullptr; }));
    env.advance(ViewController::transitionDuration);
    const auto rate = shownRatingScreen(chat);
    server->setHubOutage(true);
    ASSERT_TRUE(waitUntil([&] { return !isOnline(); }));
    faults.failEveryWrite(WriteFaults::Kind::full);
    const std::string held = "Held while the disk is full";
    ScreenDriver(chat).send(held);

    ASSERT_NO_FATAL_FAILURE(closeAndLetGo());
    answerRatingScreen(*rate, 4, "Not kept");
    env.advance(ViewController::transitionDuration);
    EXPECT_TRUE(env.logContains("the rating could not be stored; not sent"));

    if (logOut) {
        Kestrune::shared().logOutUser();
        signInAnotherCustomer();
    }
    faults.heal();
    server->setHubOutage(false);
    const auto feedbacks = server->state().feedbacksReceived();
    for (int opening = 0; opening < 2; ++opening) {
        SCOPED_TRACE(opening);
        if (opening > 0) ASSERT_NO_FATAL_FAILURE(closeAndLetGo());
        openOnline();
        letTimePass(2);
        const auto notSent = screen->takeRatingsNotSent();
        if (logOut || opening > 0) {
            EXPECT_TRUE(notSent.empty()) << "told again, or told the next customer";
        } else {
            ASSERT_EQ(notSent.size(), 1u) << "the customer is not told the rating was not sent";
            EXPECT_EQ(notSent[0].rating, 4);
            EXPECT_EQ(notSent[0].feedback, "Not kept");
        }
        for (const auto& row : screen->conversationArrayList) {
            EXPECT_EQ(row.rating.value_or(0), 0) << "stars shown for a rating not sent";
            if (logOut) EXPECT_NE(row.content, held) << "the last customer's text is shown to the next";
        }
        EXPECT_TRUE(store().getAllPendingFeedbacks().empty());
    }
    letTimePass(3);
    EXPECT_EQ(server->state().feedbacksReceived(), feedbacks);
    const auto onServer = [&](const std::string& uid) {
        const auto history = server->state().messagesAfter(uid, 0);
        return std::ranges::count_if(history, [&](const auto& m) { return m.content == held; });
    };
    if (logOut) {
        EXPECT_EQ(onServer(conversation), 0) << "sent for the customer who left";
        EXPECT_EQ(onServer(screen->conversationUuID), 0) << "sent into the next customer's conversation";
        for (const auto& row : store().getAllConversation(conversation)) EXPECT_NE(row.content, held);
        EXPECT_TRUE(store().getAllUnSendNewChats().empty());
    } else {
        // The held text went at the first join and the store keeps it.
        ASSERT_TRUE(advanceUntil([&] { return onServer(conversation) == 1; }, 30)) << "the held text was lost";
        reopen();
        EXPECT_EQ(ScreenDriver(*screen).count(held), 1u);
        const auto stored = store().getAllConversation(conversation);
        EXPECT_EQ(std::ranges::count_if(stored, [&](const auto& m) { return m.content == held; }), 1);
    }
}

INSTANTIATE_TEST_SUITE_P(KeptOrLoggedOut, ChatScreenFullDiskSessionTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "LoggedOut" : "SameCustomer"; });

// A rating waits for the hub; when it comes back the disk is full, and the join's catch-up brings the record
// of the very resolution it rates, which the store cannot keep. Its own record overtakes nothing: the rating
// goes, and the server's record carries its stars.
TEST_F(ChatScreenFullDiskTest, ARatingWhoseOwnResolutionCameInACatchUpTheDiskKeptOutIsSent) {
    ASSERT_NO_FATAL_FAILURE(openAndResolveAfterTheAgentsAnswer());
    server->setHubOutage(true);
    ASSERT_TRUE(waitUntil([&] { return !isOnline(); }));
    answerRatingScreen(*shownRatingScreen(*screen), 4, "For this resolution");
    env.advance(ViewController::transitionDuration);
    ASSERT_EQ(store().getAllPendingFeedbacks().size(), 1u);

    faults.failEveryWrite(WriteFaults::Kind::full);
    const auto joinsBefore = joins();
    server->setHubOutage(false);
    ASSERT_TRUE(advanceUntil([&] { return isOnline() && joins() > joinsBefore; }, 90));
    ASSERT_TRUE(advanceUntil([&] { return server->state().feedbacksReceived() == 1; }, 10))
        << "dropped as if its own resolution overtook it";
    letTimePass(3);
    EXPECT_TRUE(screen->takeRatingsNotSent().empty()) << "told it was not sent";
    const auto history = serverHistory();
    const auto record = std::ranges::find_if(history, [](const auto& row) { return row.type == "system"; });
    ASSERT_NE(record, history.end());
    EXPECT_EQ(record->rating, 4);
    EXPECT_EQ(record->feedback, "For this resolution");
}

// A message read while the disk is full is held by the session: every screen opened before there is room
// shows it at once, before the server's page has come, and once, after.
TEST_F(ChatScreenFullDiskTest, AMessageReadWhileTheDiskIsFullIsOnEveryScreenOpenedBeforeThereIsRoom) {
    server->hub().agent().setEnabled(false);
    auto& chat = openOnline();
    faults.failEveryWrite(WriteFaults::Kind::full);
    const std::string text = "Read while the disk is full";
    const auto read = server->injectAgentMessage({chat.conversationUuID, text});
    ASSERT_TRUE(read);
    ASSERT_TRUE(advanceUntil([&] { return chat.conversationArrayList.indexOfId(read->id).has_value(); }, 10));
    letTimePass(2);
    ASSERT_FALSE(stored(read->id));
    for (int opening = 0; opening < 2; ++opening) {
        SCOPED_TRACE(opening);
        server->router().holdPath(historyPath);
        ASSERT_NO_FATAL_FAILURE(closeAndLetGo());
        openScreen();
        env.runUntilIdle();
        EXPECT_EQ(ScreenDriver(*screen).count(text), 1u) << "not shown before the server's page";
        server->router().releasePath(historyPath);
        ASSERT_TRUE(waitUntil([&] { return isOnline(); }));
        letTimePass(2);
        EXPECT_EQ(ScreenDriver(*screen).count(text), 1u) << "not shown once after the server's page";
    }
}

// The store holds the customer's last conversation, and the server (started afresh) knows the customer under
// a new one. The chat opens on a full disk: the new conversation's page cannot be stored, and is shown as the
// server sent it, with none of the last conversation's rows among its own, at this opening and the next.
TEST_F(ChatScreenFullDiskTest, AnUnstoredPageOfANewConversationShowsNoneOfTheLastOnesRows) {
    server->hub().agent().setEnabled(false);
    const std::string last = "Written in the last conversation";
    ScreenDriver(openOnline()).send(last);
    ASSERT_TRUE(waitUntil([&] { return serverHistory().size() == 1 && screen->conversationArrayList[0].id != 0; }));
    ASSERT_NO_FATAL_FAILURE(closeAndLetGo());
    ASSERT_NO_FATAL_FAILURE(startServer(serverConfig(), 0, serverSeed()));
    server->hub().agent().setEnabled(false);
    // Its ids start again: another customer's messages take the ones the last conversation's rows have.
    const auto other = server->state().openCustomer("someone-else@example.test");
    ASSERT_TRUE(other);
    for (int n = 0; n < 3; ++n) ASSERT_TRUE(server->state().addAgentMessage({other->conversationUid, "elsewhere"}));
    const auto customer = server->state().openCustomer(customerEmail, UUID::make().uuidString(), customerName);
    ASSERT_TRUE(customer);
    ASSERT_NE(customer->conversationUid, firstConversationUid);
    const std::vector<std::string> next{"First of the new conversation", "Second of the new conversation"};
    for (const auto& text : next) ASSERT_TRUE(server->state().addAgentMessage({customer->conversationUid, text}));

    faults.failEveryWrite(WriteFaults::Kind::full);
    const auto drawn = [&] {
        std::vector<std::string> texts;
        for (const auto& row : ScreenDriver(*screen).messages()) texts.push_back(row.text);
        return texts;
    };
    // Once the new conversation's page is shown, it is all that is shown.
    const auto expectOnlyTheNewConversation = [&](const char* when) {
        SCOPED_TRACE(when);
        ASSERT_TRUE(waitUntil([&] {
            const auto shown = drawn();
            return std::ranges::count(shown, next[0]) > 0 && std::ranges::count(shown, next[1]) > 0;
        })) << "the page is not shown";
        env.runUntilIdle();
        EXPECT_EQ(drawn(), (std::vector<std::string>{next[1], next[0]}));
        EXPECT_EQ(screen->conversationUuID, customer->conversationUid);
    };
    for (int opening = 0; opening < 2; ++opening) {
        SCOPED_TRACE(opening);
        if (opening > 0) ASSERT_NO_FATAL_FAILURE(closeAndLetGo());
        // The page first, with the hub down; then online, after the join's catch-up.
        server->setHubOutage(true);
        openScreen();
        ASSERT_NO_FATAL_FAILURE(expectOnlyTheNewConversation("its page shown"));
        server->setHubOutage(false);
        ASSERT_TRUE(advanceUntil([&] { return isOnline(); }, 90));
        letTimePass(2);
        ASSERT_NO_FATAL_FAILURE(expectOnlyTheNewConversation("online"));
    }
}

// The disk fills as a rating reaches the server: the server takes it, and the widget cannot record that.
// The server's record of the resolution carries the rating from then on: no later join sends it again, and
// the row keeps its stars.
TEST_F(ChatScreenFullDiskTest, ARatingTheServerTookWhileTheDiskWasFullIsNotSentAgain) {
    ASSERT_NO_FATAL_FAILURE(openAndResolve());
    auto& chat = *screen;
    server->state().messageFaults().hold("ConversationFeedback");
    answerRatingScreen(*shownRatingScreen(chat), 4, "Counted once");
    env.advance(ViewController::transitionDuration);
    ASSERT_TRUE(waitUntil([&] { return server->hub().heldCount() == 1; }));
    ASSERT_EQ(store().getAllPendingFeedbacks().size(), 1u);

    faults.failEveryWrite(WriteFaults::Kind::full);
    server->hub().releaseHeld("ConversationFeedback");
    ASSERT_TRUE(waitUntil([&] { return server->state().feedbacksReceived() == 1; }));
    letTimePass(3);
    faults.heal();

    const auto isResolution = [](const ConversationsByUUID& row) { return row.type == "system"; };
    const auto expectTakenOnce = [&] {
        letTimePass(10);
        EXPECT_EQ(server->state().feedbacksReceived(), 1u) << "the rating went again";
        EXPECT_TRUE(store().getAllPendingFeedbacks().empty());
        const auto rows = store().getAllConversation(screen->conversationUuID);
        const auto row = std::ranges::find_if(rows, isResolution);
        ASSERT_NE(row, rows.end());
        EXPECT_EQ(row->rating.value_or(0), 4);
        EXPECT_TRUE(screen->takeRatingsNotSent().empty());
    };
    // The next join: after a drop, and at each opening.
    const auto before = joins();
    server->dropHubConnections();
    ASSERT_TRUE(advanceUntil([&] { return isOnline() && joins() > before; }, 90));
    expectTakenOnce();
    for (int opening = 0; opening < 2; ++opening) {
        SCOPED_TRACE(opening);
        reopen();
        expectTakenOnce();
    }
}

// The chat is opened again while the disk is full: history page 1 cannot be stored, and is shown as the server
// sent it (the agent's texts there, the customer's delivered ones drawn delivered), each message numbered as
// the server counts it, with nothing said to lie above the first; the same at the next opening, and the store
// keeps it all once there is room. The disk fills after the store kept the first messages, or before the
// store could ever be made.
enum class DiskFilled { midRun, beforeTheStoreWasMade };

class ChatScreenFullDiskReopeningTest : public ChatScreenFullDiskTest,
                                        public ::testing::WithParamInterface<DiskFilled> {};

TEST_P(ChatScreenFullDiskReopeningTest, APageThatCannotBeStoredIsShownAsTheServerSentItNumberedAsItCounts) {
    const bool neverMade = GetParam() == DiskFilled::beforeTheStoreWasMade;
    server->hub().agent().setEnabled(false);
    if (neverMade) {
        faults.failEveryWrite(WriteFaults::Kind::full);
        StoreConnection::invalidateAll();
        for (const char* suffix : {"", "-journal", "-wal", "-shm"})
            std::filesystem::remove(store().databasePath + suffix);
        store().CreateChatDatabase();
    }
    auto& chat = openOnline();
    ScreenDriver person(chat);
    // The customer and the agent write in turn, each message in a second of its own.
    const auto exchange = [&](int from, int to) {
        for (int n = from; n <= to; ++n) {
            const auto text = "message " + std::to_string(n);
            if (n % 2) {
                person.send(text);
            } else {
                ASSERT_TRUE(server->injectAgentMessage({chat.conversationUuID, text}));
            }
            ASSERT_TRUE(advanceUntil(
                [&] {
                    const auto history = serverHistory();
                    const auto shown = chat.conversationArrayList.indexOfId(history.empty() ? 0 : history.back().id);
                    return history.size() == static_cast<std::size_t>(n) && history.back().content == text && shown;
                },
                10))
                << text;
            ASSERT_NO_FATAL_FAILURE(nextSecondAfter(serverHistory().back()));
        }
    };
    ASSERT_NO_FATAL_FAILURE(exchange(1, 4));
    if (!neverMade) faults.failEveryWrite(WriteFaults::Kind::full);
    ASSERT_NO_FATAL_FAILURE(exchange(5, 9));
    const std::size_t keptBefore = neverMade ? 0 : 4;

    for (int opening = 0; opening < 2; ++opening) {
        SCOPED_TRACE(opening);
        reopen();
        letTimePass(2);
        std::vector<std::string> server, shown, drawn, kept;
        const auto history = serverHistory();
        for (auto it = history.rbegin(); it != history.rend(); ++it) server.push_back(it->content.value_or(""));
        for (const auto& row : screen->conversationArrayList) shown.push_back(row.content.value_or(""));
        const auto rows = ScreenDriver(*screen).messages();
        for (const auto& row : rows) {
            drawn.push_back(row.text);
            if (row.own)
                EXPECT_TRUE(row.delivery == DrawnMessage::Delivery::delivered ||
                            row.delivery == DrawnMessage::Delivery::read)
                    << row.text << " drawn " << deliveryName(row.delivery);
        }
        EXPECT_EQ(shown, server);
        EXPECT_EQ(drawn, server);
        // The store keeps what it had, oldest first in its order, and nothing more while the disk is full.
        for (const auto& row : store().getAllConversation(screen->conversationUuID))
            kept.push_back(row.content.value_or(""));
        EXPECT_EQ(kept, std::vector<std::string>(server.end() - static_cast<std::ptrdiff_t>(keptBefore), server.end()));
        // Numbered as the server counts: message n is #n, and none lies above the oldest.
        EXPECT_EQ(screen->olderMessagesNotShown().value_or(0), 0);
        std::int64_t number = screen->olderMessagesNotShown().value_or(0);
        for (std::size_t index = screen->conversationArrayList.size(); index-- > 0;) {
            ASSERT_TRUE(screen->isConversationMessage(index)) << shown[index];
            EXPECT_EQ(shown[index], "message " + std::to_string(++number));
        }
    }

    // Room again: the store keeps what the server has, at every opening.
    faults.heal();
    for (int opening = 0; opening < 2; ++opening) {
        SCOPED_TRACE(opening);
        reopen();
        ASSERT_TRUE(advanceUntil(
            [&] { return store().getAllConversation(screen->conversationUuID).size() == serverHistory().size(); }, 10));
        expectScreenStoreAndServerAgree();
    }
}

INSTANTIATE_TEST_SUITE_P(Disks, ChatScreenFullDiskReopeningTest,
                         ::testing::Values(DiskFilled::midRun, DiskFilled::beforeTheStoreWasMade),
                         [](const auto& info) {
                             return info.param == DiskFilled::midRun ? "FilledMidRun" : "FullBeforeTheStoreWasMade";
                         });

// A rating waits for the hub; meanwhile the agent writes and resolves again. When the hub comes back the join's
// catch-up brings the later resolution, whether or not the disk has room to keep it: sent now, the rating (which
// names no resolution) would land on the later one, so it is dropped as overtaken, and the customer is told.
// Nothing rates either resolution, at the server, in the store or on the screen, at every opening.
class ChatScreenOvertakenRatingTest : public ChatScreenFullDiskTest, public ::testing::WithParamInterface<bool> {};

TEST_P(ChatScreenOvertakenRatingTest, ARatingOvertakenByTheCatchUpIsNotSentWhetherOrNotTheStoreKeepsIt) {
    const bool diskFull = GetParam();
    ASSERT_NO_FATAL_FAILURE(openAndResolveAfterTheAgentsAnswer());
    const auto conversation = screen->conversationUuID;
    const auto firstResolvedAt = screen->conversationStatusChangeModel.timestamp;
    server->setHubOutage(true);
    ASSERT_TRUE(waitUntil([&] { return !isOnline(); }));
    answerRatingScreen(*shownRatingScreen(*screen), 4, "For the first resolution");
    env.advance(ViewController::transitionDuration);
    ASSERT_EQ(store().getAllPendingFeedbacks().size(), 1u);
    ASSERT_TRUE(waitUntil([&] { return utcSecondNow() > firstResolvedAt; }));
    ASSERT_TRUE(server->state().addAgentMessage({conversation, "One more thing"}));
    ASSERT_TRUE(server->resolveConversation(conversation).ok());

    std::vector<DatabaseChat::RatingNotSent> notSent;
    const auto collect = [&] { std::ranges::move(screen->takeRatingsNotSent(), std::back_inserter(notSent)); };
    if (diskFull) faults.failEveryWrite(WriteFaults::Kind::full);
    const auto joinsBefore = joins();
    server->setHubOutage(false);
    ASSERT_TRUE(advanceUntil([&] { return isOnline() && joins() > joinsBefore; }, 90));
    ASSERT_TRUE(advanceUntil([&] { return screen->conversationArrayList.size() >= 4; }, 10))
        << "the catch-up is not shown";
    letTimePass(5);
    EXPECT_EQ(server->state().feedbacksReceived(), 0u) << "the rating went on the later resolution";
    collect();
    faults.heal();

    const auto isResolution = [](const ConversationsByUUID& row) { return row.type == "system"; };
    const auto expectNoneRated = [&](const std::vector<ConversationsByUUID>& rows, const char* where) {
        for (const auto& row : rows)
            if (isResolution(row))
                EXPECT_EQ(row.rating.value_or(0), 0) << where << ": the resolution at " << row.timestamp.value_or("");
    };
    for (int opening = 0; opening < 2; ++opening) {
        SCOPED_TRACE(opening);
        collect();
        reopen();
        ASSERT_TRUE(advanceUntil([&] { return store().getAllPendingFeedbacks().empty(); }, 10));
        letTimePass(3);
        collect();
        EXPECT_EQ(server->state().feedbacksReceived(), 0u);
        const auto history = serverHistory();
        EXPECT_EQ(std::ranges::count_if(history, isResolution), 2);
        expectNoneRated(history, "server");
        const auto stored = store().getAllConversation(conversation);
        EXPECT_EQ(std::ranges::count_if(stored, isResolution), 2);
        expectNoneRated(stored, "store");
        expectNoneRated({screen->conversationArrayList.begin(), screen->conversationArrayList.end()}, "screen");
    }
    ASSERT_EQ(notSent.size(), 1u) << "the customer is not told once that the rating was not sent";
    EXPECT_EQ(notSent[0].rating, 4);
}

INSTANTIATE_TEST_SUITE_P(Disks, ChatScreenOvertakenRatingTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "DiskFull" : "Room"; });

} // namespace
} // namespace zorvane::testing
