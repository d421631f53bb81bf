/*
 * Tests of how the chat screen sends messages and what it does with the answers. A text or file
 * goes through sendNewChat to a recording hub connection as a NewChat call, and is also stored and
 * queued until a NewChatReceiver acknowledgement names its temp id. The join and each flush
 * interval send whatever is still queued as one BulkNewChat call, and a message left unanswered
 * through several flushes is marked failed. An acknowledgement may adopt the server's identifiers
 * and always triggers a SendPrivateMessage follow-up. Time moves only through env.advance, and
 * hub->clearCalls between phases makes each call count cover just that phase.
 */
#include "ChatScreenFixture.h"

#include "entry/WidgetFiles.h"
#include "platform/foundation/FileManager.h"
#include "platform/json/RecordCoder.h"
#include "records/RecieveMessage.h"

#include <boost/json/parse.hpp>

#include <algorithm>
#include <functional>
#include <iterator>

namespace zorvane {
namespace {

using testing::ChatScreenTest;

// The JSON arguments of a recorded call.
boost::json::array argumentsOf(const testing::RecordingHubConnection::Call& call) {
    // The recorded argument text is parsed as JSON and must be an array at the top level; as_array
    // throws otherwise, which fails the test instead of letting it count the wrong thing.
    return boost::json::parse(call.arguments).as_array();
}

// Adds helpers that turn the screen's sends, the store's queue and the stored rows into plain
// vectors, so each test can compare ordered lists.
class ChatSendingTest : public ChatScreenTest {
  protected:
    // Uses the screen's own conversation, channel and token, an empty file list and true as the
    // last argument, so a caller chooses only the type, the text and the temp id.
    void sendText(const std::string& text, const std::string& tempChatId, const std::string& type = "text") {
        screen->sendNewChat(type, text, {}, tempChatId, screen->conversationUuID, screen->channelId,
                            screen->fcmtoken, true);
    }
    // The store's unsent queue, in store order, as temp ids; a missing id becomes the empty string
    // so it still counts. Tests that do not sort the result rely on that order.
    std::vector<std::string> queuedTempChatIds() {
        std::vector<std::string> ids;
        for (const auto& message : store->getAllUnSendNewChats()) ids.push_back(message.tempChatId.value_or(""));
        return ids;
    }
    // Contents of the rows stored under conversation "CONV", with a missing content read as the
    // empty string.
    std::vector<std::string> storedContents() {
        std::vector<std::string> contents;
        for (const auto& row : store->getAllConversation("CONV")) contents.push_back(row.content.value_or(""));
        return contents;
    }
};

// With an open connection a text makes exactly one hub call. It is also shown, stored and queued
// as pending until an acknowledgement comes.
TEST_F(ChatSendingTest, ATextGoesOutAsNewChatAndWaitsAsAPendingRowInTheListTheStoreAndTheQueue) {
    open();
    auto hub = connectAndOpen("CID");
    sendText("hello", "T1");

    ASSERT_EQ(hub->calls().size(), 1u);
    EXPECT_EQ(hub->calls()[0].method, "NewChat");
    const auto arguments = argumentsOf(hub->calls()[0]);
    ASSERT_EQ(arguments.size(), 2u);
    // NewChat takes two arguments: the message record first, then the flag true.
    EXPECT_EQ(arguments[1], boost::json::value(true));
    const auto& record = arguments[0].as_object();
    EXPECT_EQ(record.at("tempChatId"), "T1");
    EXPECT_EQ(record.at("message"), "hello");
    EXPECT_EQ(record.at("source"), "Mobile_IOS");
    EXPECT_EQ(record.at("connectionId"), "CID");
    EXPECT_EQ(record.at("customerId"), 12);
    EXPECT_EQ(record.at("name"), "Ayla");
    EXPECT_EQ(record.at("topicId"), 0);
    EXPECT_EQ(record.at("isWelcomeMessage"), false);
    EXPECT_EQ(record.at("callerAppType"), 5);
    EXPECT_EQ(record.at("mobileToken"), "FCM");

    ASSERT_EQ(rowContents(), (std::vector<std::string>{"hello"}));
    const auto& row = screen->conversationArrayList[0];
    EXPECT_EQ(row.tempChatId, "T1");
    // A pending row is marked as not a new chat and not yet status-updated.
    EXPECT_EQ(row.isNotNewChat, true);
    EXPECT_EQ(row.isUpdateStatus, false);
    EXPECT_EQ(storedContents(), (std::vector<std::string>{"hello"}));
    EXPECT_EQ(queuedTempChatIds(), (std::vector<std::string>{"T1"}));
    EXPECT_FALSE(CustomUserDefaultChat::sheard().getIsResolved());
    // The message text must never reach the log.
    EXPECT_FALSE(logMentions("hello"));
}

TEST_F(ChatSendingTest, WhatIsSentWithoutAConnectionIsQueuedAndFlushedEveryTenSecondsOnceConnected) {
    open();
    // Four sends with no connection. The empty text goes nowhere, the welcome message is queued
    // but not shown, and the file is queued under its own temp id F1, since the send's temp id
    // argument is empty.
    sendText("", "T0");                         // an empty text is not sent
    sendText("offline", "T1");                  // shown, stored and queued
    sendText("welcome", "T2", "welcomeMessage"); // queued and stored, not shown
    screen->sendNewChat("file", "", {{.documentName = "d.pdf", .documentType = "application/pdf", .tempChatId = "F1",
                                      .documentOrignalName = "My.pdf"}},
                        "", "CONV", "CHANNEL", "FCM", true);
    EXPECT_EQ(rowContents(), (std::vector<std::string>{"offline"}));
    auto queued = queuedTempChatIds();
    // Sorted because only the set of queued ids is asserted here, not their order.
    std::sort(queued.begin(), queued.end());
    EXPECT_EQ(queued, (std::vector<std::string>{"F1", "T1", "T2"}));

    // The flush timer fires with no connection, so nothing is sent and nothing is counted.
    env.advance(10); // no connection yet: nothing to send on
    auto hub = connect();
    hub->open("CID");
    // Completing the join is what flushes the queue: one BulkNewChat call whose single argument is
    // an array of all three queued messages.
    ASSERT_TRUE(hub->completeInvocation()); // the join: the queue goes at once, in one call
    env.runUntilIdle();
    // Filters the recorded calls again on each use, so the result always reflects the calls made
    // so far.
    const auto bulkCall = [&] {
        std::vector<testing::RecordingHubConnection::Call> bulk;
        std::ranges::copy_if(hub->calls(), std::back_inserter(bulk),
                             [](const auto& call) { return call.method == "BulkNewChat"; });
        return bulk;
    };
    ASSERT_EQ(bulkCall().size(), 1u);
    ASSERT_EQ(argumentsOf(bulkCall()[0]).size(), 1u);
    EXPECT_EQ(argumentsOf(bulkCall()[0])[0].as_array().size(), 3u);
    // Cleared so the counts below cover only the flushes after the join.
    hub->clearCalls();
    // Unanswered, it is left to its answer through the next flush, and sent again by the one after.
    env.advance(10);
    // The first flush after the join leaves the bulk alone, giving it one interval to be answered.
    EXPECT_TRUE(hub->callTexts().empty());
    env.advance(9.9);
    EXPECT_TRUE(hub->callTexts().empty());
    // 19.9 s after the clear nothing has gone; at exactly 20 s the second flush sends all three
    // again. The boundary therefore falls exactly on the interval.
    env.advance(0.1);
    ASSERT_EQ(hub->calls().size(), 1u);
    EXPECT_EQ(hub->calls()[0].method, "BulkNewChat");
    const auto arguments = argumentsOf(hub->calls()[0]);
    ASSERT_EQ(arguments.size(), 1u);
    EXPECT_EQ(arguments[0].as_array().size(), 3u);

    // Emptying the queue directly shows that a flush with nothing queued makes no call.
    store->deleteUnSendNewChats();
    hub->clearCalls();
    env.advance(10);
    EXPECT_TRUE(hub->callTexts().empty()); // an empty queue sends nothing
}

// A visitor's queued text names no customer, nor does a pending rating: each is the store's owner's, as whose the
// store is says, never whoever is presented when it goes. They go at the join, the text under the presented
// customer's address, only where the store is theirs or anyone's (a visitor's that nobody took); where another
// customer took it, nothing of it goes.
TEST_F(ChatSendingTest, AVisitorsQueuedTextAndRatingGoOnlyForTheStoresOwner) {
    // Each case marks whose the store is, then checks whether the visitor's queued text and
    // pending rating go at the join.
    const auto& files = FileManager::defaultManager();
    const auto presented = CustomUserDefaultChat::addressDigest("ayla@example.com");
    const auto another = CustomUserDefaultChat::addressDigest("omar@example.test");
    const struct {
        const char* whose;
        std::function<bool()> mark;
        bool goes;
    } cases[] = {
        {"anyone's", [&] { return markStoreFor(files, {}); }, true},
        {"the presented customer's", [&] { return markStoreFor(files, presented); }, true},
        {"taken from the visitor by another customer", [&] { return markStoreTakenFromVisitor(files, another); },
         false},
        {"another customer's", [&] { return markStoreFor(files, another); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.whose);
        // The store is re-marked for each case; if marking fails, the case cannot mean anything,
        // so it stops.
        ASSERT_TRUE(c.mark());
        NewChatMessage left;
        left.tempChatId = "V1";
        left.message = "Left by the visitor";
        // An empty address is what makes this queued text the visitor's rather than any
        // customer's.
        left.emailaddress = "";
        left.conversationUId = "CONV";
        left.type = "text";
        store->SaveNewChatTemprory(1, left);
        store->savePendingFeedback({.conversationUid = "CONV", .feedback = "Left by the visitor", .callerAppType = 4,
                                    .rating = 4, .isSatisfied = true});
        open();
        auto hub = connect();
        hub->open("CID");
        ASSERT_TRUE(hub->completeInvocation());
        env.runUntilIdle();
        // The join's first page answers: a rating may go.
        for (auto& request : std::exchange(api->historyRequests, {}))
            request.onSuccess(WebResponseConversationByUUID{.isSuccess = true, .totalPages = 1, .result = {}});
        env.runUntilIdle();
        // Counts ConversationFeedback calls by projecting each recorded call onto its method.
        EXPECT_EQ(std::ranges::count(hub->calls(), "ConversationFeedback", &testing::RecordingHubConnection::Call::method),
                  c.goes ? 1 : 0);
        // Collects the address sent with the visitor's text in each BulkNewChat. It must be the
        // presented customer's address where the text goes, and absent where it does not.
        std::vector<std::string> addresses;
        for (const auto& call : hub->calls()) {
            if (call.method != "BulkNewChat") continue;
            const auto arguments = argumentsOf(call);
            for (const auto& item : arguments[0].as_array())
                if (item.as_object().at("message") == "Left by the visitor")
                    addresses.emplace_back(item.as_object().at("emailaddress").as_string());
        }
        EXPECT_EQ(addresses, c.goes ? std::vector<std::string>{"ayla@example.com"} : std::vector<std::string>{});
        // The screen is closed, dropped and given time, and the queue and pending ratings are
        // emptied, so the next case starts without them.
        screen->close();
        screen.reset();
        env.advance(60);
        store->deleteUnSendNewChats();
        for (const auto& pending : store->getAllPendingFeedbacks()) store->deletePendingFeedback(pending.key);
    }
}

// With a connection, files go out as one NewChat call each, in the order given.
TEST_F(ChatSendingTest, UploadedFilesGoOutOneNewChatEachAndAreNotShownAgain) {
    open();
    auto hub = connectAndOpen();
    screen->sendNewChat("file", "", {{.documentName = "a.png", .documentType = "image/png", .tempChatId = "F1"},
                                     {.documentName = "b.pdf", .documentType = "application/pdf", .tempChatId = "F2",
                                      .documentOrignalName = "B.pdf", .caption = "see"}},
                        "", "CONV", "CHANNEL", "FCM", true);
    ASSERT_EQ(hub->calls().size(), 2u);
    const auto first = argumentsOf(hub->calls()[0])[0].as_object();
    const auto second = argumentsOf(hub->calls()[1])[0].as_object();
    EXPECT_EQ(first.at("tempChatId"), "F1");
    // A file without an original name sends no message key, and its original name falls back to
    // the document name.
    EXPECT_FALSE(first.contains("message"));
    EXPECT_EQ(first.at("documentOrignalname"), "a.png");
    // A file with an original name sends that name as the message, along with its caption and
    // type.
    EXPECT_EQ(second.at("message"), "B.pdf");
    EXPECT_EQ(second.at("caption"), "see");
    EXPECT_EQ(second.at("documentType"), "application/pdf");
    // Files add no row to the list.
    EXPECT_TRUE(screen->conversationArrayList.empty());
    // Each stays queued until the server answers for it, so that a process ending now loses neither.
    EXPECT_EQ(queuedTempChatIds(), (std::vector<std::string>{"F1", "F2"}));
}

// An acknowledgement for the pending T1 empties the queue and makes the screen adopt the server's
// conversation, customer, group and name.
TEST_F(ChatSendingTest, AnAcknowledgementAdoptsTheServersIdentifiersAndFollowsUpWithTheSameKind) {
    open();
    auto hub = connectAndOpen();
    sendText("hello", "T1");
    hub->clearCalls();
    hub->receive("NewChatReceiver", R"({"id":501,"tempChatId":"T1","conversationUid":"SERVER-CONV","customerId":99,
        "groupId":4,"customerName":"Ayla K","type":"text","content":"hello","isFromWidget":true,
        "timestamp":"2024-03-05T14:07:09"})");

    EXPECT_TRUE(queuedTempChatIds().empty());
    EXPECT_EQ(screen->conversationUuID, "SERVER-CONV");
    EXPECT_EQ(screen->cusId, 99);
    EXPECT_EQ(screen->groupId, 4);
    EXPECT_EQ(screen->customerName, "Ayla K");
    EXPECT_EQ(screen->tempChatId, "T1");
    // The adopted customer id is also saved for later screens.
    EXPECT_EQ(CustomUserDefaultChat::sheard().getCustomerID(), 99);
    ASSERT_EQ(hub->calls().size(), 1u);
    EXPECT_EQ(hub->calls()[0].method, "SendPrivateMessage");
    const auto followUp = argumentsOf(hub->calls()[0])[0].as_object();
    EXPECT_EQ(followUp.at("type"), "text");
    EXPECT_EQ(followUp.at("message"), "hello");
    // The follow-up ties itself to the acknowledged message through its server id and to the
    // adopted conversation.
    EXPECT_EQ(followUp.at("conversationDetailId"), 501);
    EXPECT_EQ(followUp.at("conversationId"), "SERVER-CONV");
    EXPECT_EQ(followUp.at("receiverName"), "Ayla K");
    EXPECT_EQ(followUp.at("conversationType"), "text");
}

TEST_F(ChatSendingTest, AcknowledgementsThatMustNotChangeTheConversationDoNot) {
    open();
    auto hub = connectAndOpen();
    sendText("one", "T1");
    sendText("two", "T2");
    sendText("three", "T3");
    hub->clearCalls();
    // Counts log lines that contain the given text anywhere.
    const auto linesContaining = [&](const std::string& part) {
        const auto lines = log.lines();
        return static_cast<std::size_t>(std::count_if(lines.begin(), lines.end(), [&](const std::string& line) {
            return line.find(part) != std::string::npos;
        }));
    };
    // Failed means failed in both places: the row in the list and the row stored under "CONV".
    const auto failedRow = [&](const std::string& id) {
        const auto index = screen->conversationArrayList.indexOfTempChatId(id);
        const auto stored = store->getAllConversation("CONV");
        const auto row = std::find_if(stored.begin(), stored.end(),
                                      [&](const ConversationsByUUID& r) { return r.tempChatId == id; });
        return index && screen->conversationArrayList[*index].isFailed == true && row != stored.end() &&
               row->isFailed == true;
    };

    // No conversation id, or an error code other than the refusals: the server is not known to hold the
    // message. It leaves the queue and its row is failed, to be sent again; a line names it; the
    // conversation stays.
    hub->receive("NewChatReceiver", R"({"tempChatId":"T1","conversationUid":""})");
    hub->receive("NewChatReceiver", R"({"tempChatId":"T3","errorCode":"500","conversationUid":"CONV"})");
    // After T1 (empty conversation id) and T3 (error code 500), only T2 is still queued.
    EXPECT_EQ(queuedTempChatIds(), (std::vector<std::string>{"T2"}));
    EXPECT_TRUE(failedRow("T1"));
    EXPECT_TRUE(failedRow("T3"));
    EXPECT_EQ(linesContaining("names no conversation"), 1u);
    EXPECT_EQ(linesContaining("error code 500"), 1u);
    EXPECT_EQ(screen->conversationUuID, "CONV");
    EXPECT_TRUE(hub->calls().empty()) << "no follow-up for a message the server does not hold";
    // An empty error code is no error.
    hub->receive("NewChatReceiver", R"({"tempChatId":"T2","errorCode":"","conversationUid":"CONV","customerId":12,
        "groupId":1,"customerName":"x","type":"text","content":"two","isFromWidget":true})");
    // An empty error code is success: T2 leaves the queue and is not failed.
    EXPECT_TRUE(queuedTempChatIds().empty());
    EXPECT_FALSE(failedRow("T2"));
    hub->clearCalls();
    // T4 gives the refusal below a pending message; its NewChat call is cleared right away.
    sendText("two again", "T4");
    hub->clearCalls();

    // A message this screen is not waiting for cannot switch the conversation; the server still gets the
    // follow-up that posts it.
    hub->receive("NewChatReceiver", R"({"tempChatId":"UNKNOWN","conversationUid":"ELSEWHERE","customerId":5,
        "groupId":1,"customerName":"x","type":"text","content":"x","isFromWidget":true})");
    // An unknown temp id changes neither the conversation nor the customer id. It still gets one
    // follow-up carrying the acknowledgement's own conversation.
    EXPECT_EQ(screen->conversationUuID, "CONV");
    EXPECT_EQ(screen->cusId, 12);
    ASSERT_EQ(hub->calls().size(), 1u);
    EXPECT_EQ(hub->calls()[0].method, "SendPrivateMessage");
    EXPECT_EQ(argumentsOf(hub->calls()[0])[0].as_object().at("conversationUid"), "ELSEWHERE");
    hub->clearCalls();

    // Refused: the row is marked failed so that it can be sent again, and leaves the queue.
    hub->receive("NewChatReceiver", R"({"tempChatId":"T4","errorCode":"101","errorCodeDescription":"Too long"})");
    // A refusal, here code 101, empties the queue, fails the row and keeps the conversation.
    EXPECT_TRUE(queuedTempChatIds().empty());
    EXPECT_TRUE(failedRow("T4"));
    EXPECT_EQ(screen->conversationUuID, "CONV");
}

// When ReceiveMessage echoes the message first, the later acknowledgement still gets its follow-up
// but adopts none of its identifiers.
TEST_F(ChatSendingTest, AnAcknowledgementAfterTheEchoFollowsUpWithoutAdoptingItsIdentifiers) {
    open();
    auto hub = connectAndOpen();
    sendText("hello", "T1");
    // This server echoes before it acknowledges: the row is no longer pending when the acknowledgement comes.
    hub->receive("ReceiveMessage", R"({"id":501,"tempChatId":"T1","conversationUid":"CONV","customerId":12,
        "type":"text","content":"hello","isFromWidget":true})");
    hub->clearCalls();
    hub->receive("NewChatReceiver", R"({"id":501,"tempChatId":"T1","conversationUid":"SERVER-CONV","customerId":99,
        "groupId":4,"customerName":"Ayla K","type":"text","content":"hello","isFromWidget":true})");
    ASSERT_EQ(hub->calls().size(), 1u);
    EXPECT_EQ(hub->calls()[0].method, "SendPrivateMessage");
    EXPECT_EQ(argumentsOf(hub->calls()[0])[0].as_object().at("message"), "hello");
    EXPECT_EQ(screen->conversationUuID, "CONV");
    EXPECT_EQ(screen->cusId, 12);
}

TEST_F(ChatSendingTest, ATextsFollowUpIsTextWhileUploadsOfAnotherMessageWait) {
    open();
    auto hub = connectAndOpen();
    // A pending upload for another temp id must not turn the text's follow-up into a file
    // follow-up.
    screen->uploadFilesData = {{.documentName = "z.png", .documentType = "image/png", .tempChatId = "OTHER"}};
    sendText("hello", "T1");
    hub->clearCalls();
    hub->receive("NewChatReceiver", R"({"id":8,"tempChatId":"T1","conversationUid":"CONV","customerId":12,"groupId":1,
        "customerName":"Ayla","type":"text","content":"hello","isFromWidget":true})");
    ASSERT_EQ(hub->calls().size(), 1u);
    const auto followUp = argumentsOf(hub->calls()[0])[0].as_object();
    EXPECT_EQ(followUp.at("type"), "text");
    EXPECT_EQ(followUp.at("message"), "hello");
    EXPECT_EQ(followUp.at("conversationType"), "text");
}

// The flush period comes from the controller's own constant, so these counts hold whatever its
// value is.
TEST_F(ChatSendingTest, AQueuedMessageUnansweredThroughThreeFlushesOnOneConnectionFailsAndIsNotSentAgain) {
    open();
    auto hub = connectAndOpen();
    sendText("hello", "T1");
    const auto flushes = [&] {
        return std::count_if(hub->calls().begin(), hub->calls().end(),
                             [](const auto& call) { return call.method == "BulkNewChat"; });
    };
    ASSERT_EQ(hub->calls().size(), 1u);
    ASSERT_EQ(hub->calls()[0].method, "NewChat") << "not sent at once";
    hub->clearCalls();
    // The first flush after it went leaves it to its answer; the next two send it again.
    env.advance(ChatViewController::unsentFlushInterval);
    EXPECT_EQ(flushes(), 0) << "sent again before it had a flush's interval to be answered";
    env.advance(2 * ChatViewController::unsentFlushInterval);
    // The second and third flushes each send it again, which makes two bulk calls.
    EXPECT_EQ(flushes(), 2);
    EXPECT_EQ(queuedTempChatIds(), (std::vector<std::string>{"T1"}));
    env.advance(ChatViewController::unsentFlushInterval);
    // The fourth flush fails the message instead: it leaves the queue, its row is marked failed,
    // and it is never flushed again.
    EXPECT_EQ(flushes(), 2) << "the fourth flush fails it instead";
    EXPECT_TRUE(queuedTempChatIds().empty());
    const auto index = screen->conversationArrayList.indexOfTempChatId("T1");
    ASSERT_TRUE(index);
    EXPECT_EQ(screen->conversationArrayList[*index].isFailed, true);
    env.advance(5 * ChatViewController::unsentFlushInterval);
    EXPECT_EQ(flushes(), 2);

    // Without a connection nothing counts: a queued message stays on its way.
    hub->willReconnect();
    sendText("offline", "T2");
    env.advance(10 * ChatViewController::unsentFlushInterval);
    EXPECT_EQ(queuedTempChatIds(), (std::vector<std::string>{"T2"}));
}

TEST_F(ChatSendingTest, AFileAcknowledgementFollowsUpWithItsOwnUploads) {
    open();
    auto hub = connectAndOpen();
    // The acknowledgement names F1, so only F1's upload goes into the follow-up and OTHER's is
    // left waiting.
    screen->uploadFilesData = {{.documentName = "a.png", .documentType = "image/png", .tempChatId = "F1"},
                               {.documentName = "z.png", .documentType = "image/png", .tempChatId = "OTHER"}};
    hub->receive("NewChatReceiver", R"({"id":7,"tempChatId":"F1","conversationUid":"CONV","customerId":12,"groupId":1,
        "customerName":"Ayla","type":"text","content":"a.png","isFromWidget":true,
        "files":[{"documentName":"a.png","documentOriginalName":"A.png","type":"image/png"}]})");
    // The follow-up is a file of kind multimedia. Its message is the original name taken from the
    // acknowledgement's files, not the content text.
    ASSERT_EQ(hub->calls().size(), 1u);
    const auto followUp = argumentsOf(hub->calls()[0])[0].as_object();
    EXPECT_EQ(followUp.at("type"), "file");
    EXPECT_EQ(followUp.at("conversationType"), "multimedia");
    EXPECT_EQ(followUp.at("message"), "A.png");
    EXPECT_EQ(followUp.at("documentName"), "a.png");
}

} // namespace
} // namespace zorvane
