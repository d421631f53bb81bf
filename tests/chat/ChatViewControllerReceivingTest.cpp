#include "ChatScreenFixture.h"

#include "chat/RateUsVC.h"
#include "entry/CustomerSession.h"
#include "platform/ui/Button.h"
#include "platform/ui/StarRatingView.h"
#include "records/RecieveMessage.h"
#include "store/StoreConnection.h"
#include "support/CommitsRefused.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>
#include <tuple>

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
    // The conversation's number, as a status names it: the same as the agent's message's id, which the
    // resolution's row must not take.
    static constexpr std::int64_t conversationNumber = 70;
    static constexpr const char* resolvedAt = "2024-03-05T14:07:09";

    static void receiveStatus(testing::RecordingHubConnection& hub, bool isResolved, const std::string& uid,
                              const std::string& timestamp = resolvedAt) {
        hub.receive("ConversationStatusListener",
                    R"({"agentName":"A","notifyMessage":"","timestamp":")" + timestamp + R"(","isResolved":)" +
                        std::string(isResolved ? "true" : "false") + R"(,"conversationUid":")" + uid +
                        R"(","conversationId":)" + std::to_string(conversationNumber) + "}");
    }

    // Answers every history page-1 request so far with the server's record `recordId` of the resolution at
    // `resolvedAt` (0: an empty page), carrying `rating` (0: none).
    void answerFirstPages(std::int64_t recordId, std::int64_t rating) {
        auto requests = std::move(api->historyRequests);
        api->historyRequests.clear();
        ConversationsByUUID record{.id = recordId,
                                   .customerId = 12,
                                   .conversationId = conversationNumber,
                                   .timestamp = resolvedAt,
                                   .type = "system",
                                   .conversationUid = "CONV",
                                   .isResolved = true};
        if (rating != 0) {
            record.rating = rating;
            record.feedback = "as given";
            record.isFeedback = true;
        }
        std::vector<ConversationsByUUID> page;
        if (recordId != 0) page.push_back(record);
        for (auto& request : requests)
            if (request.pageNumber == 1)
                request.onSuccess(WebResponseConversationByUUID{.isSuccess = true, .totalPages = 1, .result = page});
        env.runUntilIdle();
    }

    // The connection on `hub` drops and opens again as `id`: where its catch-up starts.
    std::int64_t syncFromAfterDrop(testing::RecordingHubConnection& hub, const std::string& id) {
        hub.close();
        env.advance(60); // the longest wait before a restart
        hub.clearCalls();
        hub.open(id);
        hub.completeInvocation();
        env.runUntilIdle();
        for (const auto& call : hub.calls())
            if (call.method == "SyncMessages")
                return boost::json::parse(call.arguments).as_array()[1].to_number<std::int64_t>();
        ADD_FAILURE() << "no sync after the drop";
        return -1;
    }

    // Another thread writes to the store (a row of a document's content, written whole) from its making until
    // `finish`.
    class OtherThreadWrite {
      public:
        explicit OtherThreadWrite(const std::string& path)
            : writer_([this, path] {
                  Database* db = StoreConnection::acquire(path);
                  std::optional<StoreWriteScope> scope;
                  if (db) scope.emplace(*db);
                  std::unique_lock lock(mutex_);
                  writing_ = true;
                  changed_.notify_all();
                  // Bounded: a loop that waited for this write would otherwise never give it back its turn.
                  gaveUpWaiting_ = !db || !changed_.wait_for(lock, std::chrono::seconds(10), [&] { return done_; });
              }) {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [&] { return writing_; });
        }
        ~OtherThreadWrite() { (void)finish(); }
        // Ends the write; false when it had to give up waiting for its end (the loop waited for it).
        bool finish() {
            if (!writer_.joinable()) return !gaveUpWaiting_;
            {
                std::lock_guard lock(mutex_);
                done_ = true;
            }
            changed_.notify_all();
            writer_.join();
            return !gaveUpWaiting_;
        }

      private:
        std::mutex mutex_;
        std::condition_variable changed_;
        bool writing_ = false, done_ = false, gaveUpWaiting_ = false;
        std::thread writer_;
    };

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
    EXPECT_EQ(hub->callTexts(),
              (std::vector<std::string>{
                  R"(invoke ReadReceipt [{"conversationUId":"CONV","id":12,"conversationDetailId":88,)"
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

// The server places the first text it takes of a customer it did not know in the conversation it keeps for
// them: the flush's reply answers the row there, and the screen follows, with what else waits of theirs; a
// reply item of no message of this screen's moves nothing.
TEST_F(ChatReceivingTest, ABulkReplyPlacingTheTextInTheCustomersConversationTakesTheScreenThere) {
    auto& chat = open();
    chat.sendNewChat("text", "one", {}, "T1", "CONV", "CHANNEL", "FCM", true);
    chat.sendNewChat("text", "two", {}, "T2", "CONV", "CHANNEL", "FCM", true);
    auto hub = connectAndOpen();
    hub->receive("BulkNewChatListener", R"({"conversationVMList":[
        {"id":52,"tempChatId":"X9","content":"not ours","type":"text","conversationUid":"OTHER","customerId":99}]})");
    EXPECT_EQ(chat.conversationUuID, "CONV");
    hub->receive("BulkNewChatListener", R"({"conversationVMList":[
        {"id":51,"tempChatId":"T1","content":"one","type":"text","conversationUid":"THEIRS","customerId":12,
         "isFromWidget":true}]})");
    EXPECT_EQ(chat.conversationUuID, "THEIRS");
    EXPECT_EQ(CustomUserDefaultChat::sheard().getConversationUuID(), "THEIRS");
    ASSERT_EQ(rowContents(), (std::vector<std::string>{"two", "one"}));
    EXPECT_EQ(chat.conversationArrayList[1].id, 51) << "the text shows sent";
    const auto queued = store->getAllUnSendNewChats();
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_EQ(queued[0].conversationUId, "THEIRS") << "what else waits goes where the server keeps theirs";
    EXPECT_EQ(store->getAllConversation("THEIRS").size(), 2u);
    hub->clearCalls();
    env.advance(10);
    ASSERT_EQ(hub->calls().size(), 1u);
    const auto sent = boost::json::parse(hub->calls()[0].arguments).as_array()[0].as_array()[0].as_object();
    EXPECT_EQ(sent.at("tempChatId").as_string(), "T2");
    EXPECT_EQ(sent.at("conversationUId").as_string(), "THEIRS");
    EXPECT_EQ(sent.at("customerId").to_number<std::int64_t>(), 12);
}

// The customer's two texts, T1 typed before T2, which the server places in two conversations.
class TwoConversationsFixture : public ChatReceivingTest {
  protected:
    using Placed = std::vector<std::pair<std::string, std::string>>; // (provisional id, conversation)

    const std::map<std::string, std::pair<std::string, std::int64_t>> texts{{"T1", {"one", 51}},
                                                                            {"T2", {"two", 52}}};

    // The server's record of text `id` in `conversation`, as its answers carry it.
    std::string serverRecord(const std::string& id, const std::string& conversation) const {
        const auto& [content, serverId] = texts.at(id);
        return R"({"id":)" + std::to_string(serverId) + R"(,"tempChatId":")" + id + R"(","content":")" + content +
               R"(","type":"text","conversationUid":")" + conversation +
               R"(","customerId":12,"groupId":1,"customerName":"Ayla","isFromWidget":true})";
    }

    // Each text is settled with its server id where the server put it and shows delivered; the screen is in
    // `customersNow`; nothing is queued or sent again, and a later process shows neither failed nor sends
    // either again.
    void expectSettled(std::shared_ptr<testing::RecordingHubConnection> hub, const Placed& placed,
                       const std::string& customersNow) {
        EXPECT_EQ(screen->conversationUuID, customersNow);
        EXPECT_EQ(CustomUserDefaultChat::sheard().getConversationUuID(), customersNow);
        // The newer is shown where the customer is; the older, where it is shown, shows sent too.
        EXPECT_TRUE(std::ranges::count(rowContents(), "two")) << "the newer text is shown";
        for (const auto& row : screen->conversationArrayList) {
            EXPECT_EQ(row.id, texts.at(row.tempChatId.value_or("")).second)
                << row.content.value_or("") << " shows sent";
            EXPECT_EQ(row.isUpdateStatus, true);
            EXPECT_NE(row.isFailed, true);
        }
        settledWhereTheServerPutThem(placed);
        sendsNothing(*hub);

        asALaterProcess();
        hub = connectAndOpen();
        EXPECT_EQ(screen->conversationUuID, customersNow);
        EXPECT_FALSE(screen->conversationArrayList.empty());
        for (const auto& row : screen->conversationArrayList) {
            EXPECT_NE(row.id, 0) << row.content.value_or("") << " shows sent";
            EXPECT_NE(row.isFailed, true) << row.content.value_or("") << " offers no resend";
        }
        settledWhereTheServerPutThem(placed);
        sendsNothing(*hub);
    }

  private:
    void settledWhereTheServerPutThem(const Placed& placed) {
        for (const auto& [id, conversation] : placed) {
            const auto rows = store->getAllConversation(conversation);
            const auto row = std::ranges::find(rows, std::optional<std::string>(id), &ConversationsByUUID::tempChatId);
            if (row == rows.end()) {
                ADD_FAILURE() << id << " is not stored in " << conversation;
                continue;
            }
            EXPECT_EQ(row->id, texts.at(id).second) << id;
            EXPECT_NE(row->isFailed, true) << id;
        }
        EXPECT_TRUE(store->getAllUnSendNewChats().empty());
    }

    void sendsNothing(testing::RecordingHubConnection& hub) {
        hub.clearCalls();
        env.advance(10);
        for (const auto& call : hub.calls()) {
            EXPECT_NE(call.method, "BulkNewChat");
            EXPECT_NE(call.method, "NewChat");
        }
    }
};

// A reply that places the customer's two queued texts in two conversations, in the order it lists them, and
// the conversation the screen then follows: the newer text's, whichever the reply names first.
struct TwoConversations {
    const char* what;
    std::vector<std::pair<std::string, std::string>> placed; // (provisional id, conversation), in the reply's order
    const char* customersNow;
};

void PrintTo(const TwoConversations& c, std::ostream* os) { *os << c.what; }

class ChatReplyInTwoConversationsTest : public TwoConversationsFixture,
                                        public ::testing::WithParamInterface<TwoConversations> {};

// Each text the reply answers is settled with its server id where the server put it and shows delivered;
// the screen follows the conversation the customer is in now; nothing is queued again, and a later process
// shows neither failed nor sends either again.
TEST_P(ChatReplyInTwoConversationsTest, SettlesEachTextWhereTheServerPutItAndFollowsTheNewer) {
    const auto& c = GetParam();
    auto& chat = open();
    chat.sendNewChat("text", "one", {}, "T1", "CONV", "CHANNEL", "FCM", true);
    chat.sendNewChat("text", "two", {}, "T2", "CONV", "CHANNEL", "FCM", true);
    auto hub = connectAndOpen();
    std::string items;
    for (const auto& [id, conversation] : c.placed)
        items += std::string(items.empty() ? "" : ",") + serverRecord(id, conversation);
    hub->receive("BulkNewChatListener", R"({"conversationVMList":[)" + items + "]}");
    env.runUntilIdle();

    EXPECT_EQ(rowContents(), (std::vector<std::string>{"two", "one"}));
    expectSettled(hub, c.placed, c.customersNow);
}

INSTANTIATE_TEST_SUITE_P(
    Replies, ChatReplyInTwoConversationsTest,
    ::testing::Values(TwoConversations{"InTheOrderTyped", {{"T1", "FIRST"}, {"T2", "SECOND"}}, "SECOND"},
                      TwoConversations{"TheConversationsSwapped", {{"T1", "SECOND"}, {"T2", "FIRST"}}, "FIRST"},
                      TwoConversations{"TheNewerNamedFirst", {{"T2", "SECOND"}, {"T1", "FIRST"}}, "SECOND"}),
    [](const auto& info) { return std::string(info.param.what); });

// How the server answers one text of the customer's: its acknowledgement, its echo, a flush's reply naming it
// alone, or its row in the catch-up after a rejoin.
enum class HowAnswered { acknowledgement, echo, flushReply, catchUp };

// Answers that place T1 and T2 in two conversations, one at a time, in the order they come.
struct AnswersOneByOne {
    const char* what;
    std::vector<std::tuple<HowAnswered, std::string, std::string>> answers; // (how, provisional id, conversation)
    const char* customersNow;
};

void PrintTo(const AnswersOneByOne& c, std::ostream* os) { *os << c.what; }

class ChatAnswersInTwoConversationsTest : public TwoConversationsFixture,
                                          public ::testing::WithParamInterface<AnswersOneByOne> {};

// Whatever answers each text, and in whichever order, each is settled with its server id where the server put
// it, and the screen is where the newer went: an answer about the older, however late, does not take it back.
TEST_P(ChatAnswersInTwoConversationsTest, SettleEachTextWhereTheServerPutItAndLeaveTheScreenWithTheNewer) {
    const auto& c = GetParam();
    auto& chat = open();
    auto hub = connectAndOpen();
    chat.sendNewChat("text", "one", {}, "T1", "CONV", "CHANNEL", "FCM", true);
    chat.sendNewChat("text", "two", {}, "T2", "CONV", "CHANNEL", "FCM", true);
    env.runUntilIdle();
    Placed placed;
    for (const auto& [how, id, conversation] : c.answers) {
        placed.emplace_back(id, conversation);
        const auto record = serverRecord(id, conversation);
        switch (how) {
        case HowAnswered::acknowledgement: hub->receive("NewChatReceiver", record); break;
        case HowAnswered::echo: hub->receive("ReceiveMessage", record); break;
        case HowAnswered::flushReply: hub->receive("BulkNewChatListener", R"({"conversationVMList":[)" + record + "]}"); break;
        case HowAnswered::catchUp:
            (void)syncFromAfterDrop(*hub, "CID");
            hub->receive("SyncMessagesListener", R"({"listConversationVM":[)" + record + "]}");
            break;
        }
        env.runUntilIdle();
    }

    expectSettled(hub, placed, c.customersNow);
}

INSTANTIATE_TEST_SUITE_P(
    Answers, ChatAnswersInTwoConversationsTest,
    ::testing::Values(
        AnswersOneByOne{"AcknowledgedInTheOrderTypedThenEchoed",
                        {{HowAnswered::acknowledgement, "T1", "FIRST"},
                         {HowAnswered::acknowledgement, "T2", "SECOND"},
                         {HowAnswered::echo, "T1", "FIRST"},
                         {HowAnswered::echo, "T2", "SECOND"}},
                        "SECOND"},
        AnswersOneByOne{"AcknowledgedAndNeverEchoed",
                        {{HowAnswered::acknowledgement, "T1", "FIRST"}, {HowAnswered::acknowledgement, "T2", "SECOND"}},
                        "SECOND"},
        AnswersOneByOne{"TheOlderAcknowledgedLate",
                        {{HowAnswered::acknowledgement, "T2", "SECOND"},
                         {HowAnswered::echo, "T2", "SECOND"},
                         {HowAnswered::acknowledgement, "T1", "FIRST"},
                         {HowAnswered::echo, "T1", "FIRST"}},
                        "SECOND"},
        AnswersOneByOne{"AcknowledgedInConversationsSwapped",
                        {{HowAnswered::acknowledgement, "T1", "SECOND"},
                         {HowAnswered::acknowledgement, "T2", "FIRST"},
                         {HowAnswered::echo, "T2", "FIRST"},
                         {HowAnswered::echo, "T1", "SECOND"}},
                        "FIRST"},
        AnswersOneByOne{"EchoedInTheOrderTyped", {{HowAnswered::echo, "T1", "FIRST"}, {HowAnswered::echo, "T2", "SECOND"}},
                        "SECOND"},
        AnswersOneByOne{"TheOlderEchoedLate", {{HowAnswered::echo, "T2", "SECOND"}, {HowAnswered::echo, "T1", "FIRST"}},
                        "SECOND"},
        AnswersOneByOne{"CaughtUpInTheOrderTyped",
                        {{HowAnswered::catchUp, "T1", "FIRST"}, {HowAnswered::catchUp, "T2", "SECOND"}}, "SECOND"},
        AnswersOneByOne{"TheOlderCaughtUpLate", {{HowAnswered::catchUp, "T2", "SECOND"}, {HowAnswered::catchUp, "T1", "FIRST"}},
                        "SECOND"},
        AnswersOneByOne{"TheOlderInAFlushReplyAfterTheNewerWasAcknowledged",
                        {{HowAnswered::acknowledgement, "T2", "SECOND"}, {HowAnswered::flushReply, "T1", "FIRST"}}, "SECOND"},
        AnswersOneByOne{"TheOlderCaughtUpAfterTheNewerWasAcknowledged",
                        {{HowAnswered::acknowledgement, "T2", "SECOND"}, {HowAnswered::catchUp, "T1", "FIRST"}}, "SECOND"}),
    [](const auto& info) { return std::string(info.param.what); });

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

// Another thread writing (a row of a document's content, written whole) does not hold the loop: a catch-up that
// comes meanwhile is stored, in order with the next one, once that write has ended.
TEST_F(ChatReceivingTest, ACatchUpThatComesWhileAnotherThreadWritesWaitsForItWithoutHoldingTheLoop) {
    auto& settings = CustomUserDefaultChat::sheard();
    settings.setLastMessageId(50);
    open();
    auto hub = connectAndOpen();
    const auto item = [](int id) {
        return R"({"id":)" + std::to_string(id) + R"(,"content":"missed )" + std::to_string(id) +
               R"(","type":"text","conversationUid":"CONV","timestamp":"2024-03-05T07:)" + std::to_string(id - 20) +
               R"(:00"})";
    };
    {
        OtherThreadWrite write(store->databasePath);
        hub->receive("SyncMessagesListener", R"({"listConversationVM":[)" + item(61) + "]}");
        hub->receive("SyncMessagesListener", R"({"listConversationVM":[)" + item(62) + "]}");
        EXPECT_TRUE(write.finish()) << "the loop waited for the other thread's write";
    }
    env.runUntilIdle();
    EXPECT_EQ(rowContents(), (std::vector<std::string>{"missed 62", "missed 61"}));
    EXPECT_EQ(stored().size(), 2u);
    EXPECT_EQ(settings.getLastMessageId(), 62);
}

// A catch-up waits for another thread's write; a live message comes and the connection is lost before the loop
// answers the catch-up. The live message leaves the sync point below what the catch-up held, so that the next
// connection's catch-up asks from the same point and brings it: shown and stored.
TEST_F(ChatReceivingTest, ALiveMessageLeavesTheSyncPointForACatchUpLostWhileItWaitedForAnotherWrite) {
    auto& settings = CustomUserDefaultChat::sheard();
    settings.setLastMessageId(50);
    open();
    auto hub = connectAndOpen();
    answerFirstPages(0, 0);
    hub->receive("SyncMessagesListener", R"({"listConversationVM":[]})");
    const auto message = [](int id, const std::string& content) {
        return R"({"id":)" + std::to_string(id) + R"(,"content":")" + content +
               R"(","type":"text","conversationUid":"CONV","isSeen":true,"timestamp":"2024-03-05T07:)" +
               std::to_string(id - 20) + R"(:00"})";
    };
    // What the server answers a catch-up from `from` with: its messages after that point.
    const auto catchUpFrom = [&](std::int64_t from) {
        std::string items;
        for (const auto& [id, content] : {std::pair{55, "missed"}, std::pair{60, "live"}})
            if (id > from) items += (items.empty() ? "" : ",") + message(id, content);
        return R"({"listConversationVM":[)" + items + "]}";
    };
    const auto from = syncFromAfterDrop(*hub, "CID-2");
    ASSERT_EQ(from, 50);
    {
        OtherThreadWrite write(store->databasePath);
        hub->receive("SyncMessagesListener", catchUpFrom(from));
        ASSERT_TRUE(write.finish()) << "the loop waited for the other thread's write";
    }
    // Before the loop has answered the waiting catch-up.
    hub->receive("ReceiveMessage", message(60, "live"));
    EXPECT_EQ(settings.getLastMessageId(), 50) << "a live message passed the waiting catch-up";
    const auto again = syncFromAfterDrop(*hub, "CID-3");
    EXPECT_EQ(again, 50);
    hub->receive("SyncMessagesListener", catchUpFrom(again));
    env.runUntilIdle();
    EXPECT_EQ(rowContents(), (std::vector<std::string>{"live", "missed"}));
    EXPECT_EQ(stored().size(), 2u);
    EXPECT_EQ(settings.getLastMessageId(), 60);
}

// While the first history page or the sync of a join is awaited, or could not be stored, what comes live
// leaves the sync point where it is: a message missed before it would be passed for good. A sync reply that
// could not be stored is shown all the same. Once the catch-up is stored, the point moves past what came live
// meanwhile.
TEST_F(ChatReceivingTest, LiveMessagesMoveTheSyncPointOnlyOnceTheCatchUpIsStored) {
    auto& settings = CustomUserDefaultChat::sheard();
    settings.setLastMessageId(50);
    open();
    auto hub = connectAndOpen();
    const auto live = [&](int id) {
        hub->receive("ReceiveMessage", R"({"id":)" + std::to_string(id) + R"(,"content":"live )" + std::to_string(id) +
                                           R"(","type":"text","conversationUid":"CONV","isSeen":true,)"
                                           R"("timestamp":"2024-03-05T07:)" + std::to_string(id - 20) + R"(:00"})");
    };
    live(60);
    EXPECT_EQ(settings.getLastMessageId(), 50) << "page 1 is awaited";
    ASSERT_FALSE(api->historyRequests.empty());
    ASSERT_EQ(api->historyRequests.back().pageNumber, 1);
    ConversationsByUUID older{.id = 55, .customerId = 12, .content = "on page 1", .timestamp = "2024-03-05T07:30:00",
                              .type = "text", .conversationUid = "CONV", .isSeen = true};
    api->historyRequests.back().onSuccess(
        WebResponseConversationByUUID{.isSuccess = true, .totalPages = 1, .result = std::vector{older}});
    EXPECT_EQ(settings.getLastMessageId(), 50) << "page 1 moved the sync point before the join's catch-up";
    hub->receive("SyncMessagesListener", R"({"listConversationVM":[]})");
    EXPECT_EQ(settings.getLastMessageId(), 60);

    // The connection drops and opens again: until its sync is stored, live messages leave the point.
    const auto dropAndOpen = [&](const std::string& id) {
        hub->close();
        env.advance(60); // the longest wait before a restart
        hub->open(id);
        hub->completeInvocation();
        env.runUntilIdle();
    };
    dropAndOpen("CID-2");
    live(70);
    EXPECT_EQ(settings.getLastMessageId(), 60);
    const std::string reply = R"({"listConversationVM":[
        {"id":65,"content":"missed","type":"text","conversationUid":"CONV","timestamp":"2024-03-05T07:45:00"}]})";
    {
        // A reader keeps the sync reply's commit from taking the file: nothing of it is kept.
        testing::CommitsRefused refused(store->databasePath);
        hub->receive("SyncMessagesListener", reply);
        // Answered once no other thread writes (the store's retry of what an earlier commit owed may).
        EXPECT_TRUE(env.loop().runUntil([&] { return rowContents().size() == 4; }, 10)) << "the reply was not answered";
    }
    EXPECT_EQ(settings.getLastMessageId(), 60) << "a reply whose commit failed moved the sync point";
    EXPECT_EQ(stored().size(), 3u);
    // What it brought is shown all the same, where its time puts it.
    EXPECT_EQ(rowContents(), (std::vector<std::string>{"live 70", "missed", "live 60", "on page 1"}));

    // The next loss's sync starts where the failed one did; once it is stored, the point passes both.
    hub->clearCalls();
    dropAndOpen("CID-3");
    const auto calls = hub->callTexts();
    EXPECT_NE(std::find(calls.begin(), calls.end(), R"(invoke SyncMessages [12,60,"CID-3"])"), calls.end());
    hub->receive("SyncMessagesListener", reply);
    // The store's retry of what the failed commit owed may be writing on its worker: the reply waits for it.
    EXPECT_TRUE(env.loop().runUntil([&] { return settings.getLastMessageId() == 70; }, 10))
        << "the sync point is at " << settings.getLastMessageId();
    EXPECT_EQ(stored().size(), 4u);
    EXPECT_EQ(rowContents(), (std::vector<std::string>{"live 70", "missed", "live 60", "on page 1"}));
}

// A message left out of a sync reply for its size is passed for good: the next sync starts after it instead
// of bringing it to be left out again. One left out that is older than a message kept changes nothing.
TEST_F(ChatReceivingTest, ASyncReplyPassesTheMessagesLeftOutOfItForTheirSize) {
    auto& settings = CustomUserDefaultChat::sheard();
    settings.setLastMessageId(50);
    open();
    auto hub = connectAndOpen();
    answerFirstPages(0, 0);
    const auto reply = [](std::vector<int> kept) {
        std::string items;
        for (const int id : kept)
            items += std::string(items.empty() ? "" : ",") + R"({"id":)" + std::to_string(id) + R"(,"content":"kept )" +
                     std::to_string(id) + R"(","type":"text","conversationUid":"CONV","timestamp":"2024-03-05T07:08:)" +
                     std::to_string(id - 50) + R"("})";
        return R"({"listConversationVM":[)" + items + "]}";
    };

    ASSERT_EQ(syncFromAfterDrop(*hub, "CID-2"), 50);
    hub->receive("SyncMessagesListener", reply({61}), {70});
    EXPECT_EQ(settings.getLastMessageId(), 70) << "the newest message, left out, was not passed";
    EXPECT_EQ(syncFromAfterDrop(*hub, "CID-3"), 70);

    hub->receive("SyncMessagesListener", reply({80}), {75});
    EXPECT_EQ(settings.getLastMessageId(), 80);
    hub->receive("SyncMessagesListener", reply({}), {78});
    EXPECT_EQ(settings.getLastMessageId(), 80) << "a message left out moved the sync point back";
    EXPECT_EQ(syncFromAfterDrop(*hub, "CID-4"), 80);
    // Of several left out, the newest is passed, whichever was left out first (the larger goes first).
    hub->receive("SyncMessagesListener", reply({}), {85, 90});
    EXPECT_EQ(settings.getLastMessageId(), 90);
    hub->receive("SyncMessagesListener", reply({}), {99, 95});
    EXPECT_EQ(settings.getLastMessageId(), 99);
    EXPECT_EQ(syncFromAfterDrop(*hub, "CID-5"), 99);
    EXPECT_EQ(rowContents(), (std::vector<std::string>{"kept 80", "kept 61"}));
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
    // The screen's own row, beside the agent's message whose id is the status's number: that message stays.
    ASSERT_EQ(chat.conversationArrayList.size(), 2u);
    const auto& system = chat.conversationArrayList[0];
    EXPECT_EQ(system.type, "system");
    EXPECT_EQ(system.id, 0);
    EXPECT_EQ(system.rating, 4);
    EXPECT_EQ(system.isFeedback, true);
    for (const auto& rows : {stored(), std::vector<ConversationsByUUID>(chat.conversationArrayList.begin(),
                                                                        chat.conversationArrayList.end())}) {
        const auto agent = std::find_if(rows.begin(), rows.end(), [](const auto& r) { return r.id == conversationNumber; });
        ASSERT_NE(agent, rows.end());
        EXPECT_EQ(agent->content, "Done!");
        EXPECT_EQ(agent->type, "text");
    }

    // Pending until the server answers the invocation; its answer settles it, and the page asked for then
    // brings the server's record of the resolution, which takes the own row's place with the stars on it.
    EXPECT_EQ(store->getAllPendingFeedbacks().size(), 1u);
    ASSERT_TRUE(hub->completeInvocationOf("ConversationFeedback"));
    env.runUntilIdle();
    EXPECT_TRUE(store->getAllPendingFeedbacks().empty());
    answerFirstPages(5001, 0);
    for (const auto& rows : {stored(), std::vector<ConversationsByUUID>(chat.conversationArrayList.begin(),
                                                                        chat.conversationArrayList.end())}) {
        ASSERT_EQ(std::count_if(rows.begin(), rows.end(), [](const auto& r) { return r.type == "system"; }), 1);
        const auto record = std::find_if(rows.begin(), rows.end(), [](const auto& r) { return r.type == "system"; });
        EXPECT_EQ(record->id, 5001);
        EXPECT_EQ(record->rating, 4);
        EXPECT_EQ(record->feedback, "great");
    }
    EXPECT_EQ(feedbackCalls(*hub), 1u);
}

// A rating pending for another conversation (the customer's earlier one) is no rating of this one.
TEST_F(ChatReceivingTest, APendingRatingGoesOutOnlyOnItsOwnConversationsScreen) {
    store->savePendingFeedback(ResolveFeedBackRequest{.conversationUid = "EARLIER", .feedback = "old",
                                                      .callerAppType = 4, .rating = 2, .isSatisfied = true},
                               resolvedAt);
    open();
    auto hub = connectAndOpen();
    answerFirstPages(0, 0);
    withOneAgentMessage(*hub);
    receiveStatus(*hub, true, "CONV");
    screen->sendFeedbackData(5, "this one", false);
    const auto calls = hub->callTexts();
    ASSERT_EQ(feedbackCalls(*hub), 1u);
    EXPECT_NE(calls.back().find("\"this one\""), std::string::npos);
    const auto pending = store->getAllPendingFeedbacks();
    ASSERT_EQ(pending.size(), 2u);
    EXPECT_EQ(pending[0].request.conversationUid, "EARLIER");
    EXPECT_EQ(pending[0].sends, 0);
}

TEST_F(ChatReceivingTest, FeedbackGivenWhileOfflineIsSentAfterTheReconnectsCatchUpAndAtEachJoinUntilAnswered) {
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

    // Each join sends it once its sync has answered, until the third send (each one lost with its
    // connection before an answer); the fourth join drops it with a line. The row keeps the stars.
    for (int join = 1; join <= 4; ++join) {
        SCOPED_TRACE(join);
        env.advance(ChatViewController::maximumRetryDelay);
        hub->open("CID-" + std::to_string(join + 1));
        hub->completeInvocation();
        env.runUntilIdle();
        EXPECT_EQ(feedbackCalls(*hub), 0u) << "sent before the sync answered";
        hub->receive("SyncMessagesListener", R"({"listConversationVM":[]})");
        env.runUntilIdle();
        if (join > 1) {
            // It went out before: the server's record may carry it by now, which a page 1 asked again tells.
            EXPECT_EQ(feedbackCalls(*hub), 0u) << "sent before page 1 answered";
            answerFirstPages(0, 0);
        }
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

TEST_F(ChatReceivingTest, ARatingOvertakenByANewerResolutionIsDroppedWithALineAndItsRowStaysWithoutStars) {
    auto& chat = open();
    auto hub = connectAndOpen();
    answerFirstPages(0, 0);
    withOneAgentMessage(*hub);
    receiveStatus(*hub, true, "CONV");
    hub->close();
    chat.sendFeedbackData(5, "for the first", false);
    env.advance(5);
    hub->open("CID-2");
    hub->completeInvocation();
    // The sync brings the record of this resolution, with the same time, and of a later one: the rating names
    // no resolution, so it would rate the later one.
    hub->receive("SyncMessagesListener", R"({"listConversationVM":[{"id":5001,"type":"system","isResolved":true,)"
                                         R"("conversationUid":"CONV","timestamp":"2024-03-05T14:07:09"},)"
                                         R"({"id":5002,"type":"system","isResolved":true,)"
                                         R"("conversationUid":"CONV","timestamp":"2024-03-05T15:00:00"}]})");
    env.runUntilIdle();
    EXPECT_EQ(feedbackCalls(*hub), 0u);
    EXPECT_TRUE(store->getAllPendingFeedbacks().empty());
    const auto lines = log.lines();
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& line) { return line.find("a newer resolution") != std::string::npos; }),
              1);
    // The stars were never sent: the row shows none, as the store keeps it, and the host is told once.
    const auto first = chat.conversationArrayList.indexOfId(5001);
    ASSERT_TRUE(first) << "the record of the rated resolution took the own row's place";
    EXPECT_EQ(chat.conversationArrayList[*first].rating.value_or(0), 0);
    EXPECT_FALSE(chat.conversationArrayList[*first].feedback);
    const auto rows = stored();
    const auto record = std::find_if(rows.begin(), rows.end(), [](const auto& row) { return row.id == 5001; });
    ASSERT_NE(record, rows.end());
    EXPECT_EQ(record->rating.value_or(0), 0);
    const auto notSent = chat.takeRatingsNotSent();
    ASSERT_EQ(notSent.size(), 1u);
    EXPECT_EQ(notSent[0].resolvedAt, "2024-03-05T14:07:09");
    EXPECT_EQ(notSent[0].why, "a newer resolution has come");
    EXPECT_TRUE(chat.takeRatingsNotSent().empty());
}

TEST_F(ChatReceivingTest, EveryRatingWaitsInTheStoreAndAnAnswerGivenAfterTheScreenWentIsKept) {
    auto& chat = open();
    auto hub = connectAndOpen();
    answerFirstPages(0, 0);
    withOneAgentMessage(*hub);
    hub->close();
    // Two resolutions rated while offline: the request names no resolution, so the first rating, sent now,
    // would rate the second resolution. The answer to the later status drops it with a line, in its commit.
    receiveStatus(*hub, true, "CONV");
    chat.sendFeedbackData(5, "first", false);
    receiveStatus(*hub, true, "CONV");
    chat.sendFeedbackData(3, "second", false);
    ASSERT_EQ(store->getAllPendingFeedbacks().size(), 1u);
    EXPECT_TRUE(env.logContains("a newer resolution has come"));

    env.advance(5);
    hub->open("CID-2");
    hub->completeInvocation();
    hub->receive("SyncMessagesListener", R"({"listConversationVM":[]})");
    env.runUntilIdle();
    std::vector<std::string> feedbacks;
    for (const auto& call : hub->callTexts())
        if (call.find(" ConversationFeedback ") != std::string::npos) feedbacks.push_back(call);
    ASSERT_EQ(feedbacks.size(), 1u);
    EXPECT_NE(feedbacks[0].find("\"second\""), std::string::npos);
    EXPECT_EQ(store->getAllPendingFeedbacks().size(), 1u);

    // The chat screen goes while its rating card is held up elsewhere; the customer still answers.
    receiveStatus(*hub, true, "CONV", "2024-03-05T16:00:00");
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
    ASSERT_EQ(pending.size(), 1u);
    EXPECT_EQ(pending[0].request.rating, 2);
    EXPECT_EQ(pending[0].resolvedAt, "2024-03-05T16:00:00");
    const auto rows = stored();
    ASSERT_EQ(rows.size(), rowsBefore + 1);
    EXPECT_EQ(std::count_if(rows.begin(), rows.end(),
                            [](const auto& r) { return r.type == "system" && r.rating == 2; }),
              1);
}

// The customer logs out while the rating screen is up; answered afterwards, over the chat screen or alone,
// it writes and sends nothing, and says so once.
TEST_F(ChatReceivingTest, ARatingAnsweredAfterTheCustomerSessionEndedIsNeitherKeptNorSent) {
    for (const bool chatGone : {false, true}) {
        SCOPED_TRACE(chatGone ? "the chat screen gone" : "the chat screen open");
        log.clear();
        auto& chat = open();
        auto hub = connectAndOpen();
        answerFirstPages(0, 0);
        withOneAgentMessage(*hub);
        receiveStatus(*hub, true, "CONV");
        auto rate = std::dynamic_pointer_cast<RateUsVC>(chat.presentedViewController());
        ASSERT_TRUE(rate);
        env.advance(ViewController::transitionDuration);
        const auto rowsBefore = stored().size();
        if (chatGone) {
            window->setRootViewController(nullptr);
            screen.reset();
        }
        CustomerSession::endCurrent();
        rate->ratingView.lock()->touch(3.6);
        rate->buttonSubmit.lock()->simulateTap();
        env.advance(ViewController::transitionDuration);
        EXPECT_TRUE(store->getAllPendingFeedbacks().empty());
        EXPECT_EQ(stored().size(), rowsBefore);
        EXPECT_EQ(feedbackCalls(*hub), 0u);
        if (screen) EXPECT_EQ(screen->conversationArrayList.size(), 1u);
        const auto lines = log.lines();
        EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                                [](const std::string& line) {
                                    return line.find("answered after the customer logged out") != std::string::npos;
                                }),
                  1);
        if (screen) screen->close();
        screen.reset();
        window->setRootViewController(nullptr);
    }
}

// Given while the screen has gone, for a resolution whose record the store has already: the record takes
// the stars, so the next opening draws them on the one row.
TEST_F(ChatReceivingTest, AnAnswerGivenAfterTheScreenWentRatesTheStoredRecordOfItsResolution) {
    auto& chat = open();
    auto hub = connectAndOpen();
    answerFirstPages(700, 0);
    receiveStatus(*hub, true, "CONV");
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
