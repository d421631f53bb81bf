// The store's disk fills up while the chat is open, and later has room again: the screen goes on all the
// while. What the customer sends meanwhile is shown failed with its resend (it is neither stored nor sent,
// and so never left "sending" with nothing to send it again); what the agent sends is shown, and stored by
// the catch-up after the next connection. Once there is room the resend delivers the text once, and the
// screen, the store and the server agree, also when the chat is opened again.

#include "scenarios/ChatScreenScenarioFixture.h"
#include "scenarios/RatingAndTopicsDriver.h"
#include "scenarios/ScreenDriver.h"
#include "store/StoreConnection.h"
#include "support/WriteFaults.h"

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

    WriteFaults faults{env.documents().path().string()};
};

TEST_F(ChatScreenFullDiskTest, WhatComesWhileTheDiskIsFullIsShownAndKeptOnceThereIsRoom) {
    server->hub().agent().setEnabled(false);
    auto& chat = openOnline();
    ScreenDriver person(chat);
    person.send("Before the disk filled up");
    ASSERT_TRUE(waitUntil([&] { return serverHistory().size() == 1 && chat.conversationArrayList[0].id != 0; }));
    nextSecondAfter(serverHistory()[0]);
    const auto syncPoint = CustomUserDefaultChat::sheard().getLastMessageId();

    faults.failEveryWrite(WriteFaults::Kind::full);
    const std::string unkept = "Written while the disk is full";
    person.send(unkept);
    const auto failed = person.message(unkept);
    ASSERT_TRUE(failed) << "the text is not shown";
    EXPECT_EQ(failed->delivery, DrawnMessage::Delivery::failed);
    EXPECT_TRUE(failed->canResend);
    // The conversation read again from the store (an out-of-order merge does so) still shows it, with its
    // resend.
    chat.getAllConversationLocally();
    const auto reread = person.message(unkept);
    ASSERT_TRUE(reread) << "gone with the store's reading";
    EXPECT_EQ(reread->delivery, DrawnMessage::Delivery::failed);
    EXPECT_TRUE(reread->canResend);
    const auto missed = server->injectAgentMessage({chat.conversationUuID, "Sent while the disk was full"});
    ASSERT_TRUE(missed);
    ASSERT_TRUE(advanceUntil([&] { return chat.conversationArrayList.indexOfId(missed->id).has_value(); }, 10))
        << "the agent's message is not shown";
    letTimePass(3);
    EXPECT_EQ(serverHistory().size(), 2u) << "the text the store could not keep went out";
    EXPECT_FALSE(stored(missed->id));
    EXPECT_EQ(CustomUserDefaultChat::sheard().getLastMessageId(), syncPoint);
    nextSecondAfter(*missed);

    // Room again: the resend keeps the text and sends it, once. Its acknowledgement is stored; the sync
    // point stays below the agent's message, which only the store lacks.
    faults.heal();
    ASSERT_TRUE(person.tapResend(unkept));
    ASSERT_TRUE(advanceUntil([&] { return serverHistory().size() == 3 && store().getAllUnSendNewChats().empty(); }, 10));
    const auto delivered = serverHistory().back();
    EXPECT_EQ(delivered.content, unkept);
    ASSERT_TRUE(advanceUntil([&] { return stored(delivered.id); }, 10));
    EXPECT_FALSE(stored(missed->id));
    EXPECT_LT(CustomUserDefaultChat::sheard().getLastMessageId(), missed->id);

    // The next connection's catch-up brings the agent's message into the store, and the sync point past it.
    server->dropHubConnections();
    ASSERT_TRUE(advanceUntil([&] { return stored(missed->id); }, 90)) << "the catch-up did not store it";
    ASSERT_TRUE(advanceUntil([&] { return isOnline(); }, 90));
    EXPECT_EQ(CustomUserDefaultChat::sheard().getLastMessageId(), delivered.id);
    expectScreenStoreAndServerAgree();
    EXPECT_EQ(person.count(unkept), 1u);

    for (int opening = 0; opening < 2; ++opening) {
        SCOPED_TRACE(opening);
        reopen();
        expectScreenStoreAndServerAgree();
    }
}

// A rating given while the disk is full cannot be kept for a later send. With the hub up it goes at once
// and the server's record carries it, shown at every opening; with the hub down it is said not sent and its
// row shows no stars: stars are never shown for a rating neither kept nor sent.
class ChatScreenFullDiskRatingTest : public ChatScreenFullDiskTest, public ::testing::WithParamInterface<bool> {};

TEST_P(ChatScreenFullDiskRatingTest, ARatingGivenWhileTheDiskIsFullIsSentAtOnceOrSaidNotSent) {
    const bool hubUp = GetParam();
    ASSERT_NO_FATAL_FAILURE(openAndResolve());
    auto& chat = *screen;
    if (!hubUp) {
        server->setHubOutage(true);
        ASSERT_TRUE(waitUntil([&] { return !isOnline(); }));
    }

    faults.failEveryWrite(WriteFaults::Kind::full);
    answerRatingScreen(*shownRatingScreen(chat), 4, "Kept nowhere");
    env.advance(ViewController::transitionDuration);
    EXPECT_TRUE(store().getAllPendingFeedbacks().empty());
    const auto isResolution = [](const ConversationsByUUID& row) { return row.type == "system"; };
    if (hubUp) {
        ASSERT_TRUE(waitUntil([&] { return server->state().feedbacksReceived() == 1; }));
        const auto history = serverHistory();
        const auto record = std::ranges::find_if(history, isResolution);
        ASSERT_NE(record, history.end());
        EXPECT_EQ(record->rating, 4);
        EXPECT_EQ(record->feedback, "Kept nowhere");
        EXPECT_TRUE(chat.takeRatingsNotSent().empty());
    } else {
        const auto notSent = chat.takeRatingsNotSent();
        ASSERT_EQ(notSent.size(), 1u) << "the customer is not told the rating was not sent";
        EXPECT_EQ(notSent[0].rating, 4);
        for (const auto& row : chat.conversationArrayList)
            if (isResolution(row)) EXPECT_EQ(row.rating.value_or(0), 0) << "stars shown for a rating not sent";
        faults.heal();
        server->setHubOutage(false);
        ASSERT_TRUE(advanceUntil([&] { return isOnline(); }, 90));
        letTimePass(3);
        EXPECT_EQ(server->state().feedbacksReceived(), 0u);
    }
    faults.heal();

    // Room again: the store holds what the server holds, its stars or none, at every opening.
    for (int opening = 0; opening < 2; ++opening) {
        SCOPED_TRACE(opening);
        reopen();
        const auto stored = [&] { return store().getAllConversation(screen->conversationUuID); };
        ASSERT_TRUE(advanceUntil([&] { return std::ranges::count_if(stored(), isResolution) == 1; }, 10));
        const std::vector<ConversationsByUUID> shown(screen->conversationArrayList.begin(),
                                                     screen->conversationArrayList.end());
        for (const auto& rows : {stored(), shown}) {
            const auto row = std::ranges::find_if(rows, isResolution);
            ASSERT_NE(row, rows.end());
            EXPECT_EQ(row->rating.value_or(0), hubUp ? 4 : 0);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(HubUpOrDown, ChatScreenFullDiskRatingTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "HubUp" : "HubDown"; });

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

} // namespace
} // namespace zorvane::testing
