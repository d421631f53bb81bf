#include "ChatScreenFixture.h"

#include "chat/RateUsVC.h"
#include "platform/ui/Button.h"
#include "platform/ui/StarRatingView.h"
#include "records/RecieveMessage.h"

#include <algorithm>

namespace zorvane {
namespace {

using testing::ChatScreenTest;

class ChatReceivingTest : public ChatScreenTest {
  protected:
    std::vector<ConversationsByUUID> stored() { return store->getAllConversation("CONV"); }

    // A conversation with one agent message, open on `hub`; the calls so far are cleared.
    void withOneAgentMessage(testing::RecordingHubConnection& hub) {
        hub.receive("ReceiveMessage", R"({"id":70,"content":"Done!","type":"text","conversationUid":"CONV"})");
        hub.clearCalls();
    }
    static void receiveStatus(testing::RecordingHubConnection& hub, bool isResolved, const std::string& uid,
                              std::int64_t resolutionId = 700) {
        hub.receive("ConversationStatusListener",
                    R"({"agentName":"A","notifyMessage":"","timestamp":"2024-03-05T14:07:09","isResolved":)" +
                        std::string(isResolved ? "true" : "false") + R"(,"conversationUid":")" + uid +
                        R"(","conversationId":)" + std::to_string(resolutionId) + "}");
    }

    // Answers every history page-1 request so far with the server's resolution row `resolutionId` (0: an
    // empty page), carrying `rating` (0: none).
    void answerFirstPages(std::int64_t resolutionId, std::int64_t rating) {
        auto requests = std::move(api->historyRequests);
        api->historyRequests.clear();
        ConversationsByUUID record{.id = resolutionId,
                                   .customerId = 12,
                                   .timestamp = "2024-03-05T14:07:09",
                                   .type = "system",
                                   .conversationUid = "CONV",
                                   .isResolved = true};
        if (rating != 0) {
            record.rating = rating;
            record.feedback = "as given";
            record.isFeedback = true;
        }
        std::vector<ConversationsByUUID> page;
        if (resolutionId != 0) page.push_back(record);
        for (auto& request : requests)
            if (request.pageNumber == 1)
                request.onSuccess(WebResponseConversationByUUID{.isSuccess = true, .totalPages = 1, .result = page});
        env.runUntilIdle();
    }

    static std::size_t feedbackCalls(const testing::RecordingHubConnection& hub) {
        const auto calls = hub.callTexts();
        return static_cast<std::size_t>(std::count_if(calls.begin(), calls.end(), [](const std::string& call) {
            return call.find(" ConversationFeedback ") != std::string::npos;
        }));
    }
};

TEST_F(ChatReceivingTest, TheEchoReplacesTheProvisionalRowInPlaceAndLeavesTheQueue) {
    auto& chat = open();
    auto hub = connectAndOpen();
    chat.sendNewChat("text", "hello", {}, "T1", "CONV", "CHANNEL", "FCM", true);
    chat.sendNewChat("text", "later", {}, "T2", "CONV", "CHANNEL", "FCM", true);
    hub->clearCalls();
    hub->receive("ReceiveMessage", R"({"id":301,"tempChatId":"T1","content":"hello","type":"text",
        "conversationUid":"CONV","isFromWidget":true})");

    EXPECT_EQ(rowContents(), (std::vector<std::string>{"later", "hello"}));
    const auto& echoed = chat.conversationArrayList[1];
    EXPECT_EQ(echoed.id, 301);
    EXPECT_EQ(echoed.isUpdateStatus, true);
    EXPECT_EQ(echoed.tempChatId, "T1");
    EXPECT_EQ(store->getAllUnSendNewChats().size(), 1u);
    const auto rows = stored();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(std::count_if(rows.begin(), rows.end(), [](const auto& row) { return row.id == 301; }), 1);
    EXPECT_TRUE(hub->callTexts().empty()); // the customer's own message gets no receipt
}

TEST_F(ChatReceivingTest, AnAgentsReplyGoesOnTopAndIsMarkedSeenOnceItsReceiptHasGoneOut) {
    auto& chat = open();
    auto hub = connectAndOpen();
    hub->receive("ReceiveMessage", R"({"id":88,"content":"Hi, how can I help?","type":"text",
        "conversationUid":"CONV","isFromWidget":false})");
    EXPECT_EQ(rowContents(), (std::vector<std::string>{"Hi, how can I help?"}));
    EXPECT_EQ(hub->callTexts(), (std::vector<std::string>{
                                    R"(send ReadReceipt [{"conversationUId":"CONV","id":12,"conversationDetailId":88,)"
                                    R"("isSeen":true,"callerAppType":5}])"}));
    EXPECT_EQ(chat.conversationArrayList[0].isSeen, true);
    ASSERT_EQ(stored().size(), 1u);
    EXPECT_EQ(stored()[0].isSeen, true);
}

TEST_F(ChatReceivingTest, WithoutAConnectionTheReceiptStaysToBeSentAndTheRowUnseen) {
    auto& chat = open();
    RecieveMessage message{.id = 90, .content = "Are you there?", .type = "text", .conversationUid = "CONV",
                           .isFromWidget = false};
    NotificationCenter::defaultCenter().post("callReceiveMessageInBG", {}, UserInfo{{"Message", message}});
    ASSERT_EQ(rowContents(), (std::vector<std::string>{"Are you there?"}));
    EXPECT_NE(chat.conversationArrayList[0].isSeen, true);
}

TEST_F(ChatReceivingTest, MessagesThatAreNotShownAreNotShown) {
    auto& chat = open();
    auto hub = connectAndOpen();
    hub->receive("ReceiveMessage", R"({"id":5,"content":"elsewhere","type":"text","conversationUid":"OTHER"})");
    hub->receive("ReceiveMessage", R"({"content":"no conversation","type":"text"})");
    EXPECT_TRUE(hub->callTexts().empty());

    hub->receive("ReceiveMessage", R"({"id":6,"content":"We are online","type":"text","conversationUid":"CONV"})");
    EXPECT_EQ(hub->calls().size(), 1u); // acknowledged all the same
    EXPECT_EQ(hub->calls()[0].method, "ReadReceipt");

    hub->receive("ReceiveMessage", R"({"id":7,"tempChatId":"W1","content":"Welcome","type":"welcomeMessage",
        "conversationUid":"CONV"})");
    EXPECT_TRUE(chat.conversationArrayList.empty());
    const auto rows = stored();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].content, "Welcome");
}

TEST_F(ChatReceivingTest, OnlyTheEchoOfAFileMessageSettlesItsOwnAttachments) {
    auto& chat = open();
    auto hub = connectAndOpen();
    chat.uploadFilesData = {{.documentName = "a.png", .tempChatId = "F1"}, {.documentName = "b.png", .tempChatId = "F2"}};
    chat.fileUploadArrayList = {{.tempChatID = "F1"}, {.tempChatID = "F2"}};
    hub->receive("ReceiveMessage", R"({"id":40,"content":"reply","type":"text","conversationUid":"CONV"})");
    EXPECT_EQ(chat.uploadFilesData.size(), 2u);
    hub->receive("ReceiveMessage", R"({"id":41,"tempChatId":"F1","content":"a.png","type":"file",
        "conversationUid":"CONV","isFromWidget":true})");
    ASSERT_EQ(chat.uploadFilesData.size(), 1u);
    EXPECT_EQ(chat.uploadFilesData[0].tempChatId, "F2");
    ASSERT_EQ(chat.fileUploadArrayList.size(), 1u);
    EXPECT_EQ(chat.fileUploadArrayList[0].tempChatID, "F2");
}

TEST_F(ChatReceivingTest, AReceiptOfTheCustomersOwnMessageMarksItSeenAndOthersChangeNothing) {
    auto& chat = open();
    auto hub = connectAndOpen();
    chat.sendNewChat("text", "mine", {}, "T1", "CONV", "CHANNEL", "FCM", true);
    hub->receive("ReceiveMessage", R"({"id":31,"tempChatId":"T1","content":"mine","type":"text",
        "conversationUid":"CONV","isFromWidget":true})");
    hub->receive("ReceiveMessage", R"({"id":32,"content":"theirs","type":"text","conversationUid":"CONV",
        "isSeen":true})");
    for (const auto* receipt : {R"({"conversationUId":"OTHER","conversationDetailId":31,"isSeen":true})",
                                R"({"conversationUId":"CONV","conversationDetailId":0,"isSeen":true})",
                                R"({"conversationUId":"CONV","conversationDetailId":32,"isSeen":true})",
                                R"({"conversationUId":"CONV","conversationDetailId":999,"isSeen":true})"})
        hub->receive("ReadReceiptListener", receipt);
    EXPECT_NE(chat.conversationArrayList[1].isSeen, true);

    hub->receive("ReadReceiptListener", R"({"conversationUId":"CONV","conversationDetailId":31,"isSeen":true})");
    const auto& seen = chat.conversationArrayList[1];
    EXPECT_EQ(seen.id, 31);
    EXPECT_EQ(seen.isSeen, true);
    EXPECT_EQ(seen.isUpdateStatus, true);
    EXPECT_EQ(seen.tempChatId, "T1");
    EXPECT_EQ(chat.conversationArrayList.size(), 2u);
    const auto rows = stored();
    const auto row = std::find_if(rows.begin(), rows.end(), [](const auto& r) { return r.id == 31; });
    ASSERT_NE(row, rows.end());
    EXPECT_EQ(row->isSeen, true);
}

TEST_F(ChatReceivingTest, TheBulkReplySettlesOnlyTheMessagesItNamesAndTheFlushGoesOn) {
    auto& chat = open();
    chat.sendNewChat("text", "one", {}, "T1", "CONV", "CHANNEL", "FCM", true);
    chat.sendNewChat("text", "two", {}, "T2", "CONV", "CHANNEL", "FCM", true);
    auto hub = connectAndOpen();
    hub->receive("BulkNewChatListener", R"({"conversationVMList":[
        {"id":51,"tempChatId":"T1","content":"one","type":"text","conversationUid":"CONV","isFromWidget":true},
        {"id":52,"tempChatId":"X9","content":"not ours","type":"text","conversationUid":"OTHER"}]})");
    EXPECT_EQ(rowContents(), (std::vector<std::string>{"two", "one"}));
    EXPECT_EQ(chat.conversationArrayList[1].id, 51);
    EXPECT_EQ(chat.conversationArrayList[1].tempChatId, "T1");
    EXPECT_EQ(chat.conversationArrayList[1].isUpdateStatus, true);
    const auto queued = store->getAllUnSendNewChats();
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_EQ(queued[0].tempChatId, "T2");
    hub->clearCalls();
    env.advance(10);
    ASSERT_EQ(hub->calls().size(), 1u);
    EXPECT_EQ(hub->calls()[0].method, "BulkNewChat");
}

// The store keeps each bulk item as the server sent it, the fields the shown row leaves out included, and the
// agent's read receipts then change its read state alone: a welcome row stays on the organisation's side.
TEST_F(ChatReceivingTest, TheBulkReplyIsStoredAsTheServerSentItAndReceiptsChangeOnlyItsReadState) {
    auto& chat = open();
    chat.sendNewChat("text", "one", {}, "T1", "CONV", "CHANNEL", "FCM", true);
    chat.sendNewChat("text", "two", {}, "T2", "CONV", "CHANNEL", "FCM", true);
    chat.sendNewChat("welcomeMessage", "Billing", {}, "W1", "CONV", "CHANNEL", "FCM", true);
    auto hub = connectAndOpen();
    hub->receive("BulkNewChatListener", R"({"conversationVMList":[
        {"id":51,"tempChatId":"T1","content":"one","type":"text","conversationUid":"CONV","isFromWidget":true,
         "source":"widget","status":2,"conversationId":501,"customerEmail":"ayla@example.com","isWelcomeMessage":false},
        {"id":52,"tempChatId":"T2","content":"two","type":"text","conversationUid":"CONV","isFromWidget":true,
         "source":"widget","status":2,"conversationId":501,"customerEmail":"ayla@example.com","isWelcomeMessage":true},
        {"id":53,"tempChatId":"W1","content":"Billing","type":"welcomeMessage","conversationUid":"CONV",
         "isFromWidget":true,"source":"widget","status":2,"conversationId":501,"customerEmail":"ayla@example.com",
         "isWelcomeMessage":true}]})");
    EXPECT_EQ(rowContents(), (std::vector<std::string>{"Billing", "two", "one"}));
    for (const bool receipts : {false, true}) {
        SCOPED_TRACE(receipts ? "after the receipts" : "as flushed");
        if (receipts)
            for (const auto* id : {"51", "52", "53"})
                hub->receive("ReadReceiptListener",
                             std::string(R"({"conversationUId":"CONV","conversationDetailId":)") + id + R"(,"isSeen":true})");
        const auto rows = stored();
        ASSERT_EQ(rows.size(), 3u);
        for (const auto& row : rows) {
            SCOPED_TRACE(row.id);
            EXPECT_EQ(row.source, "widget");
            EXPECT_EQ(row.status, 2);
            EXPECT_EQ(row.conversationId, 501);
            EXPECT_EQ(row.customerEmail, "ayla@example.com");
            EXPECT_EQ(row.isWelcomeMessage, row.id != 51);
            EXPECT_EQ(row.isFromWidget, row.id == 51) << "a welcome row is the organisation's";
            if (receipts) EXPECT_EQ(row.isSeen, true);
        }
    }
}

TEST_F(ChatReceivingTest, SyncItemsAddWhatIsMissingOnceAndIgnoreOtherConversations) {
    auto& chat = open();
    auto hub = connectAndOpen();
    hub->receive("ReceiveMessage", R"({"id":60,"content":"known","type":"text","conversationUid":"CONV","isSeen":true,)"
                                   R"("timestamp":"2024-03-05T07:08:09"})");
    const auto reply = R"({"listConversationVM":[
        {"id":60,"content":"known","type":"text","conversationUid":"CONV","timestamp":"2024-03-05T07:08:09"},
        {"id":61,"content":"missed","type":"text","conversationUid":"CONV","isFromWidget":false,
         "timestamp":"2024-03-05T07:08:10"},
        {"id":62,"content":"elsewhere","type":"text","conversationUid":"OTHER","timestamp":"2024-03-05T07:08:11"}]})";
    hub->receive("SyncMessagesListener", reply);
    hub->receive("SyncMessagesListener", reply);
    EXPECT_EQ(rowContents(), (std::vector<std::string>{"missed", "known"}));
    EXPECT_EQ(chat.conversationArrayList[0].isUpdateStatus, true);
    EXPECT_EQ(stored().size(), 2u);
}

// A message missed during a drop can be older than one shown since (a queued text flushed at the
// reconnect): the list keeps the order of time, as the store does.
TEST_F(ChatReceivingTest, ASyncItemOlderThanARowShownSinceTakesItsPlaceInTime) {
    open();
    auto hub = connectAndOpen();
    hub->receive("ReceiveMessage", R"({"id":60,"content":"before","type":"text","conversationUid":"CONV","isSeen":true,)"
                                   R"("timestamp":"2024-03-05T07:08:00"})");
    hub->receive("ReceiveMessage", R"({"id":62,"content":"flushed","type":"text","conversationUid":"CONV",)"
                                   R"("isFromWidget":true,"timestamp":"2024-03-05T07:08:20"})");
    hub->receive("SyncMessagesListener", R"({"listConversationVM":[
        {"id":61,"content":"missed","type":"text","conversationUid":"CONV","timestamp":"2024-03-05T07:08:10"},
        {"id":62,"content":"flushed","type":"text","conversationUid":"CONV","isFromWidget":true,
         "timestamp":"2024-03-05T07:08:20"}]})");
    EXPECT_EQ(rowContents(), (std::vector<std::string>{"flushed", "missed", "before"}));
    std::vector<std::string> storedContents;
    for (const auto& row : stored()) storedContents.push_back(row.content.value_or(""));
    EXPECT_EQ(storedContents, (std::vector<std::string>{"flushed", "missed", "before"}));
}

TEST_F(ChatReceivingTest, AResolutionAsksForARatingAndTheAnswerAddsTheSystemRow) {
    auto& chat = open();
    auto hub = connectAndOpen();
    withOneAgentMessage(*hub);
    receiveStatus(*hub, true, "OTHER");
    receiveStatus(*hub, false, "CONV");
    EXPECT_FALSE(chat.presentedViewController());
    receiveStatus(*hub, true, "CONV");
    auto rate = std::dynamic_pointer_cast<RateUsVC>(chat.presentedViewController());
    ASSERT_TRUE(rate);
    EXPECT_EQ(rate->delegate.lock().get(), static_cast<SendFeedbackProtocol*>(&chat));
    // The join's catch-up, the first page, has answered: a rating may go out.
    answerFirstPages(0, 0);
    hub->clearCalls();

    rate->delegate.lock()->sendFeedbackData(4, "great", false);
    EXPECT_EQ(hub->callTexts(), (std::vector<std::string>{R"(invoke ConversationFeedback [{"conversationUid":"CONV",)"
                                                          R"("feedback":"great","callerAppType":4,"rating":4,)"
                                                          R"("isSatisfied":true}])"}));
    EXPECT_TRUE(CustomUserDefaultChat::sheard().getIsResolved());
    ASSERT_EQ(chat.conversationArrayList.size(), 2u);
    const auto& system = chat.conversationArrayList[0];
    EXPECT_EQ(system.type, "system");
    EXPECT_EQ(system.id, 0);
    EXPECT_EQ(system.rating, 4);
    EXPECT_EQ(system.isFeedback, true);

    // Pending until the server's history shows the rating on the row it rates: the page asked for once the
    // server has taken it keeps it when it shows no rating; a sync that shows the rating ends it.
    ASSERT_TRUE(hub->completeInvocation());
    env.runUntilIdle();
    answerFirstPages(700, 0);
    EXPECT_EQ(store->getAllPendingFeedbacks().size(), 1u);
    hub->receive("SyncMessagesListener", R"({"listConversationVM":[{"id":700,"type":"system","isResolved":true,)"
                                         R"("conversationUid":"CONV","rating":4,"feedback":"great","isFeedback":true,)"
                                         R"("timestamp":"2024-03-05T14:07:09"}]})");
    EXPECT_TRUE(store->getAllPendingFeedbacks().empty());
    EXPECT_EQ(feedbackCalls(*hub), 1u);
}

TEST_F(ChatReceivingTest, FeedbackGivenWhileOfflineIsSentAfterTheReconnectsCatchUpAndAtEachJoinUntilShown) {
    auto& chat = open();
    auto hub = connectAndOpen();
    answerFirstPages(0, 0);
    withOneAgentMessage(*hub);
    receiveStatus(*hub, true, "CONV");
    hub->close();
    chat.sendFeedbackData(5, "thanks", false);
    EXPECT_TRUE(hub->callTexts().empty());
    // On the row at once, and kept in the store for the connection.
    EXPECT_EQ(chat.conversationArrayList[0].isFeedback, true);
    EXPECT_EQ(chat.conversationArrayList[0].rating, 5);
    EXPECT_EQ(chat.dbChatObj->getAllPendingFeedbacks().size(), 1u);

    // Each join sends it once its sync has answered, until the third send; the fourth join drops it with
    // a line. The row keeps the stars.
    for (int join = 1; join <= 4; ++join) {
        SCOPED_TRACE(join);
        env.advance(ChatViewController::maximumRetryDelay);
        hub->open("CID-" + std::to_string(join + 1));
        hub->completeInvocation();
        env.runUntilIdle();
        EXPECT_EQ(feedbackCalls(*hub), 0u) << "sent before the sync answered";
        hub->receive("SyncMessagesListener", R"({"listConversationVM":[]})");
        env.runUntilIdle();
        EXPECT_EQ(feedbackCalls(*hub), join <= 3 ? 1u : 0u);
        EXPECT_EQ(store->getAllPendingFeedbacks().size(), join <= 3 ? 1u : 0u);
        hub->close();
        hub->clearCalls();
    }
    const auto lines = log.lines();
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& line) { return line.find("not sent again") != std::string::npos; }),
              1);
    EXPECT_EQ(chat.conversationArrayList[0].rating, 5);
}

TEST_F(ChatReceivingTest, ARatingOvertakenByANewerResolutionIsDroppedWithALineAndTheRowKeepsItsStars) {
    auto& chat = open();
    auto hub = connectAndOpen();
    answerFirstPages(0, 0);
    withOneAgentMessage(*hub);
    receiveStatus(*hub, true, "CONV", 700);
    hub->close();
    chat.sendFeedbackData(5, "for the first", false);
    env.advance(5);
    hub->open("CID-2");
    hub->completeInvocation();
    // The sync brings a newer resolution: the rating names none, so it would rate that one.
    hub->receive("SyncMessagesListener", R"({"listConversationVM":[{"id":800,"type":"system","isResolved":true,)"
                                         R"("conversationUid":"CONV","timestamp":"2024-03-05T15:00:00"}]})");
    env.runUntilIdle();
    EXPECT_EQ(feedbackCalls(*hub), 0u);
    EXPECT_TRUE(store->getAllPendingFeedbacks().empty());
    const auto lines = log.lines();
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& line) { return line.find("a newer resolution") != std::string::npos; }),
              1);
    const auto rated = std::find_if(chat.conversationArrayList.begin(), chat.conversationArrayList.end(),
                                    [](const ConversationsByUUID& row) { return row.feedback == "for the first"; });
    ASSERT_NE(rated, chat.conversationArrayList.end());
    EXPECT_EQ(rated->rating, 5);
}

TEST_F(ChatReceivingTest, EveryRatingWaitsInTheStoreAndAnAnswerGivenAfterTheScreenWentIsKept) {
    auto& chat = open();
    auto hub = connectAndOpen();
    answerFirstPages(0, 0);
    withOneAgentMessage(*hub);
    hub->close();
    // Two resolutions rated while offline: the second does not take the first one's place.
    receiveStatus(*hub, true, "CONV", 700);
    chat.sendFeedbackData(5, "first", false);
    receiveStatus(*hub, true, "CONV", 700);
    chat.sendFeedbackData(3, "second", false);
    ASSERT_EQ(store->getAllPendingFeedbacks().size(), 2u);

    env.advance(5);
    hub->open("CID-2");
    hub->completeInvocation();
    hub->receive("SyncMessagesListener", R"({"listConversationVM":[]})");
    env.runUntilIdle();
    std::vector<std::string> feedbacks;
    for (const auto& call : hub->callTexts())
        if (call.find(" ConversationFeedback ") != std::string::npos) feedbacks.push_back(call);
    ASSERT_EQ(feedbacks.size(), 2u);
    EXPECT_NE(feedbacks[0].find("\"first\""), std::string::npos);
    EXPECT_NE(feedbacks[1].find("\"second\""), std::string::npos);
    EXPECT_EQ(store->getAllPendingFeedbacks().size(), 2u);

    // The chat screen goes while its rating card is held up elsewhere; the customer still answers.
    receiveStatus(*hub, true, "CONV", 701);
    auto rate = std::dynamic_pointer_cast<RateUsVC>(chat.presentedViewController());
    ASSERT_TRUE(rate);
    env.advance(ViewController::transitionDuration);
    const auto rowsBefore = stored().size();
    window->setRootViewController(nullptr);
    screen.reset();
    rate->ratingView.lock()->touch(1.6);
    rate->buttonSubmit.lock()->simulateTap();
    env.advance(ViewController::transitionDuration);
    const auto pending = store->getAllPendingFeedbacks();
    ASSERT_EQ(pending.size(), 3u);
    EXPECT_EQ(pending[2].request.rating, 2);
    EXPECT_EQ(pending[2].resolutionId, 701);
    const auto rows = stored();
    ASSERT_EQ(rows.size(), rowsBefore + 1);
    EXPECT_EQ(std::count_if(rows.begin(), rows.end(),
                            [](const auto& r) { return r.type == "system" && r.rating == 2; }),
              1);
}

// Given while the screen has gone, for a resolution whose record the store has already: the record takes
// the stars, so the next opening draws them on the one row.
TEST_F(ChatReceivingTest, AnAnswerGivenAfterTheScreenWentRatesTheStoredRecordOfItsResolution) {
    auto& chat = open();
    auto hub = connectAndOpen();
    answerFirstPages(700, 0);
    receiveStatus(*hub, true, "CONV", 700);
    auto rate = std::dynamic_pointer_cast<RateUsVC>(chat.presentedViewController());
    ASSERT_TRUE(rate);
    env.advance(ViewController::transitionDuration);
    window->setRootViewController(nullptr);
    screen.reset();
    rate->ratingView.lock()->touch(3.6);
    rate->buttonSubmit.lock()->simulateTap();
    env.advance(ViewController::transitionDuration);
    const auto rows = stored();
    ASSERT_EQ(std::count_if(rows.begin(), rows.end(), [](const auto& r) { return r.type == "system"; }), 1);
    const auto record = std::find_if(rows.begin(), rows.end(), [](const auto& r) { return r.type == "system"; });
    EXPECT_EQ(record->id, 700);
    EXPECT_EQ(record->rating, 4);

    auto& again = open();
    const auto shown = std::find_if(again.conversationArrayList.begin(), again.conversationArrayList.end(),
                                    [](const ConversationsByUUID& row) { return row.type == "system"; });
    ASSERT_NE(shown, again.conversationArrayList.end());
    EXPECT_EQ(shown->rating, 4);
}

} // namespace
} // namespace zorvane
