#include "OrganisationRepliesFixture.h"

#include "chat/TopicsCollectionViewCell.h"
#include "platform/ui/Button.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/Control.h"
#include "platform/ui/View.h"

#include <set>

namespace zorvane {
namespace {

using Sent = std::vector<std::vector<std::string>>;

constexpr const char* welcomeText = "We are closed, we answer tomorrow.";
const std::string prompt(ChatViewController::topicsMenuPrompt);

class ChatTopicsTest : public testing::OrganisationRepliesTest {
  protected:
    static TopicDataModelClass billing() {
        auto t = topic(7, "Billing", "Billing team here.");
        t.groupId = 44;
        t.isGroupAssigned = true;
        t.customText = "Replies in 5 minutes";
        return t;
    }
    // Topics loaded with the panel open (no conversation open) and the welcome row shown.
    std::shared_ptr<testing::RecordingHubConnection>
    openWithTopics(bool status = true, const std::string& welcome = welcomeText) {
        open();
        auto hub = connectAndOpen();
        answerVerdictAndTopics(welcome, status, {billing(), topic(8, "Orders")});
        return hub;
    }
    void choose(int item) { screen->uiCvTopics.lock()->userSelectsItem(IndexPath::forItem(item)); }
    void tapMenu() { screen->btnTopicMenu.lock()->sendActions(Control::touchUpInside); }
};

TEST_F(ChatTopicsTest, TheCollectionShowsEachTopicAsAChipSizedToItsName) {
    openWithTopics();
    auto& topics = *screen->uiCvTopics.lock();
    EXPECT_EQ(screen->numberOfItems(topics, 0), 2);
    auto cell = std::dynamic_pointer_cast<TopicsCollectionViewCell>(
        screen->cellForItem(topics, IndexPath::forItem(1)));
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->lblTopicName.lock()->text(), "Orders");
    const auto size = screen->sizeForItem(topics, *topics.collectionViewLayout(), IndexPath::forItem(1));
    EXPECT_EQ(size.height, 30);
    EXPECT_GT(size.width, 30);

    // Another collection gets nothing from the screen.
    CollectionView other;
    EXPECT_EQ(screen->numberOfItems(other, 0), 0);
    EXPECT_FALSE(std::dynamic_pointer_cast<TopicsCollectionViewCell>(
        screen->cellForItem(other, IndexPath::forItem(0))));
    EXPECT_EQ(screen->sizeForItem(other, *topics.collectionViewLayout(), IndexPath::forItem(0)).width, 0);
    screen->didSelectItem(other, IndexPath::forItem(0));
    EXPECT_FALSE(screen->isTopicSelect);
}

TEST_F(ChatTopicsTest,
       AChoiceWithNoConversationOpenSendsTheWelcomeRowThenTheNameAndTheTopicsWelcomeHalfASecondAfterTheName) {
    auto hub = openWithTopics();
    const auto welcomeId = screen->temppChatIdWelcomeMessage;
    choose(0);

    EXPECT_TRUE(screen->isTopicSelect);
    EXPECT_FALSE(screen->isTopicSecondTimeSelect);
    EXPECT_EQ(screen->topicId, "7");
    EXPECT_EQ(screen->groupId, 44);
    EXPECT_EQ(screen->topicMessage, "Billing team here.");
    EXPECT_EQ(screen->lbl_timedetail.lock()->text(), "Replies in 5 minutes");
    EXPECT_TRUE(screen->uiViewTopics.lock()->isHidden());
    EXPECT_FALSE(screen->uiViewTypingAndTopicsLayout.lock()->isHidden());
    EXPECT_FALSE(screen->btnTopicMenu.lock()->isHidden());
    // The welcome text goes out under its local row's id: no second row, and the row stays the
    // organisation's.
    EXPECT_EQ(newChats(*hub), (Sent{{"welcomeMessage", welcomeText, welcomeId}}));
    EXPECT_EQ(rowContents(), (std::vector<std::string>{welcomeText}));
    ASSERT_TRUE(storedRow(welcomeId));
    EXPECT_EQ(storedRow(welcomeId)->isFromWidget, false);

    hub->clearCalls();
    acknowledge(*hub, welcomeId);
    const auto afterAck = newChats(*hub);
    ASSERT_EQ(afterAck.size(), 1u);
    EXPECT_EQ(afterAck[0][0], "text");
    EXPECT_EQ(afterAck[0][1], "Billing");
    EXPECT_FALSE(screen->isTopicSelect);

    // The topic's welcome text waits for the server to take the name: a refused name takes it back unsent.
    env.advance(1);
    EXPECT_EQ(newChats(*hub).size(), 1u);
    acknowledge(*hub, afterAck[0][2]);
    env.advance(0.4);
    EXPECT_EQ(newChats(*hub).size(), 1u);
    env.advance(0.1);
    const auto afterDelay = newChats(*hub);
    ASSERT_EQ(afterDelay.size(), 2u);
    EXPECT_EQ(afterDelay[1][0], "welcomeMessage");
    EXPECT_EQ(afterDelay[1][1], "Billing team here.");
    EXPECT_EQ(rowContents().front(), "Billing team here.");
    ASSERT_TRUE(storedRow(afterDelay[1][2]));
    EXPECT_EQ(storedRow(afterDelay[1][2])->isFromWidget, false);
    EXPECT_EQ(screen->topicId, "0");
    EXPECT_EQ(screen->topicMessage, "");

    // Every welcome or prompt row has an id of its own.
    std::set<std::string> ids{welcomeId, afterAck[0][2], afterDelay[1][2]};
    EXPECT_EQ(ids.size(), 3u);

    // Chosen again once a rating has set the flag again: the welcome text goes out under a new id.
    hub->clearCalls();
    CustomUserDefaultChat::sheard().saveIsResolved(true);
    choose(0);
    const auto again = newChats(*hub);
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(again[0][0], "welcomeMessage");
    EXPECT_FALSE(again[0][2].empty());
    EXPECT_EQ(ids.count(again[0][2]), 0u);
}

TEST_F(ChatTopicsTest,
       AChoiceInAnOpenConversationSendsTheNameAndOnlyTheTopicsWelcomeOneSecondAfterItsAcknowledgement) {
    auto hub = openWithTopics(false);
    choose(0);
    EXPECT_TRUE(screen->isTopicSecondTimeSelect);
    const auto sent = newChats(*hub);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0][0], "text");
    EXPECT_EQ(sent[0][1], "Billing");

    hub->clearCalls();
    acknowledge(*hub, sent[0][2]);
    env.advance(0.9);
    EXPECT_TRUE(newChats(*hub).empty());
    env.advance(0.1);
    const auto later = newChats(*hub);
    ASSERT_EQ(later.size(), 1u);
    EXPECT_EQ(later[0][1], "Billing team here.");

    // Sent once: the step does nothing more until a topic is chosen again.
    screen->sendWelcomeMessageTopic();
    EXPECT_EQ(newChats(*hub).size(), 1u);
}

TEST_F(ChatTopicsTest, AChoiceKeepsItsFollowUpsQueuedAndARefusedChoiceLeavesNothingButTheMenu) {
    auto hub = openWithTopics(false);
    choose(0);
    const auto sent = newChats(*hub);
    ASSERT_EQ(sent.size(), 1u);
    // The topic's welcome text is stored and queued with the choice, for a flush if no acknowledgement comes.
    const auto queued = store->getAllUnSendNewChats();
    ASSERT_EQ(queued.size(), 2u);
    EXPECT_EQ(queued[0].message, "Billing");
    EXPECT_EQ(queued[1].message, "Billing team here.");
    EXPECT_EQ(storedRows().size(), 2u);

    hub->receive("NewChatReceiver",
                 R"({"tempChatId":")" + sent[0][2] + R"(","errorCode":"102","errorCodeDescription":"Refused"})");
    EXPECT_TRUE(store->getAllUnSendNewChats().empty());
    EXPECT_TRUE(storedRows().empty()) << "no failed row for a topic";
    EXPECT_TRUE(rowContents().empty());
    EXPECT_FALSE(screen->uiViewTopics.lock()->isHidden());
    EXPECT_TRUE(screen->uiViewTypingAndTopicsLayout.lock()->isHidden());
    env.advance(2);
    EXPECT_EQ(newChats(*hub).size(), 1u);

    // Offered again, the menu works as before.
    choose(1);
    EXPECT_EQ(newChats(*hub).back()[1], "Orders");
}

// A second topic chosen through the menu while the first still waits: a refusal of the first withdraws the
// first's texts only, and the second goes on, its texts kept, with no menu offered over it.
TEST_F(ChatTopicsTest, ARefusalOfAnEarlierChoiceLeavesTheLaterChoiceGoingOn) {
    auto hub = openWithTopics(false);
    choose(0);
    tapMenu();
    choose(1);
    const auto sent = newChats(*hub);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[1][1], "Orders");
    ASSERT_EQ(store->getAllUnSendNewChats().size(), 3u) << "Billing, its welcome text, Orders";

    hub->receive("NewChatReceiver",
                 R"({"tempChatId":")" + sent[0][2] + R"(","errorCode":"102","errorCodeDescription":"Refused"})");
    const auto queued = store->getAllUnSendNewChats();
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_EQ(queued[0].message, "Orders");
    EXPECT_EQ(rowContents(), (std::vector<std::string>{"Orders", prompt}));
    for (const auto& row : storedRows()) EXPECT_NE(row.isFailed, true) << row.content.value_or("");
    EXPECT_TRUE(screen->uiViewTopics.lock()->isHidden()) << "the menu offered over the choice on its way";

    // The later choice's own refusal withdraws it in turn and offers the menu.
    hub->receive("NewChatReceiver",
                 R"({"tempChatId":")" + sent[1][2] + R"(","errorCode":"102","errorCodeDescription":"Refused"})");
    EXPECT_TRUE(store->getAllUnSendNewChats().empty());
    EXPECT_FALSE(screen->uiViewTopics.lock()->isHidden());
}

TEST_F(ChatTopicsTest, EmptyTextsAreNotSentAndAClosedScreenRunsNoDelayedStep) {
    // No welcome text: the choice opens the conversation with the topic's name instead of an empty message.
    auto hub = openWithTopics(true, "");
    choose(1);
    const auto sent = newChats(*hub);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0][0], "text");
    EXPECT_EQ(sent[0][1], "Orders");
    EXPECT_TRUE(screen->isTopicSecondTimeSelect);

    // "Orders" has no welcome text: nothing follows the acknowledgement.
    hub->clearCalls();
    acknowledge(*hub, sent[0][2]);
    env.advance(2);
    EXPECT_TRUE(newChats(*hub).empty());

    // A topic without a name sends nothing, and a closed screen sends no topic welcome.
    screen->topicsArrayList[1].name.reset();
    screen->topicsArrayList[1].message = "Orders team here.";
    screen->uiCvTopics.lock()->userSelectsItem(IndexPath::forItem(1));
    EXPECT_TRUE(newChats(*hub).empty());
    choose(0);
    const auto billingSent = newChats(*hub);
    ASSERT_EQ(billingSent.size(), 1u);
    acknowledge(*hub, billingSent[0][2]);
    screen->close();
    env.advance(2);
    EXPECT_EQ(newChats(*hub).size(), 1u);
}

TEST_F(ChatTopicsTest, TheMenuButtonReopensThePanelAndShowsThePromptOnceAsALocalRow) {
    open();
    tapMenu(); // no topics: nothing
    EXPECT_TRUE(screen->conversationArrayList.empty());

    auto hub = connectAndOpen();
    answerVerdictAndTopics(welcomeText, false, {billing()});
    tapMenu();
    EXPECT_FALSE(screen->uiViewTopics.lock()->isHidden());
    EXPECT_TRUE(screen->uiViewTypingAndTopicsLayout.lock()->isHidden());
    const auto promptId = screen->tempChatIdTopicWelcomeMsg;
    tapMenu();
    EXPECT_EQ(rowContents(), (std::vector<std::string>{prompt}));
    EXPECT_EQ(screen->conversationArrayList[0].tempChatId, promptId);
    EXPECT_EQ(screen->conversationArrayList[0].isFromWidget, false);
    EXPECT_FALSE(storedRow(promptId));
    EXPECT_TRUE(
        screen->checkLastMessageTopicSelect("PLEASE select your desired option from menu to chat with our "
                                            "representative."));

    // After another newest row the prompt comes again, under a new id.
    screen->sendNewChat("text", "hi", {}, "T1", "CONV", "CHANNEL", "FCM", true);
    tapMenu();
    EXPECT_EQ(rowContents(), (std::vector<std::string>{prompt, "hi", prompt}));
    EXPECT_NE(screen->tempChatIdTopicWelcomeMsg, promptId);
    EXPECT_FALSE(screen->tempChatIdTopicWelcomeMsg.empty());
}

TEST_F(ChatTopicsTest, TheAcknowledgementSendsThePromptUnderItsRowsIdOnlyOnceAndAlwaysUnderAnIdOfItsOwn) {
    auto hub = openWithTopics(false);
    tapMenu();
    const auto promptId = screen->tempChatIdTopicWelcomeMsg;
    choose(0);
    const auto first = newChats(*hub);
    ASSERT_EQ(first.size(), 1u);
    hub->clearCalls();
    // The flag set again meanwhile (the rating screen's answer): the acknowledgement sends the prompt.
    CustomUserDefaultChat::sheard().saveIsResolved(true);
    acknowledge(*hub, first[0][2]);
    const auto sent = newChats(*hub);
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent[0], (std::vector<std::string>{"welcomeMessage", prompt, promptId}));

    // The next prompt send, with no local prompt row waiting, goes under a fresh id.
    env.advance(2);
    hub->clearCalls();
    choose(0);
    const auto second = newChats(*hub);
    ASSERT_EQ(second.size(), 1u);
    hub->clearCalls();
    CustomUserDefaultChat::sheard().saveIsResolved(true);
    storeAgentMessage(950, "Agent", "2099-01-01T10:00:00");
    acknowledge(*hub, second[0][2]);
    const auto again = newChats(*hub);
    ASSERT_FALSE(again.empty());
    EXPECT_EQ(again[0][1], prompt);
    EXPECT_FALSE(again[0][2].empty());
    EXPECT_NE(again[0][2], promptId);
}

} // namespace
} // namespace zorvane
