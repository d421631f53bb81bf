/*
 * Drives the chat screen's attachment flow against the fixture's stub REST client, recording hub
 * and real store. Picking queues files. Send stores and shows their rows, a worker stores their
 * content, and then one upload carries the batch. Each file the server confirms is sent on the hub
 * as a "file" message, and the others are marked failed on screen and in the store. Worker queues
 * run only when a test says so, which lets tests place worker steps between loop steps and hub
 * events to stage races with echoes, receipts and catch-ups.
 */
#include "ChatScreenFixture.h"

#include "chat/UploadsInFlight.h"
#include "platform/foundation/Base64.h"
#include "platform/ui/Button.h"
#include "toolkit/EventBus.h"

#include <boost/json/parse.hpp>

namespace zorvane {
namespace {

class ChatAttachmentsTest : public testing::ChatScreenTest {
  protected:
    // With manual workers, worker jobs wait for env.workers().runAll(), so a test can look at the
    // state between a send and the content being stored.
    ChatAttachmentsTest() : ChatScreenTest({.manualWorkers = true}) {}

    // Picks files named by their ids, as a source would; `captions` gives the preview's caption per id.
    void pick(const std::vector<std::string>& ids, const std::map<std::string, std::string>& captions = {}) {
        // Each id gets its own file name and content in the fixture's conversation "CONV". A
        // caption, if given, becomes the attachment entry's message before the screen receives it.
        for (const auto& id : ids) {
            auto attachment = makePendingAttachment(
                {.fileName = id + ".png", .mimeType = "image/png", .base64 = content(id)}, id, "CONV");
            if (auto caption = captions.find(id); caption != captions.end()) attachment.entry.message = caption->second;
            screen->addPendingAttachment(attachment);
        }
    }
    // The content differs per id, so a test can tell whose bytes reached a row or an upload item.
    static std::string content(const std::string& id) { return Base64::encode("\x89PNG\r\n\x1A\n of " + id); }
    // The rows are built and stored on a worker, then shown and uploaded on the loop.
    void previewSend() {
        // The screen listens on the event bus for this name; posting it does what the preview's
        // Send does.
        EventBus::shared().post("CalledAfterSelectedPreviewSend");
        settle();
    }
    // An upload's outcome is stored on a worker, then shown and sent on the loop.
    void settle() {
        // Workers run before the loop because the worker jobs queue the loop steps that show and
        // send results. In the other order those steps would stay pending.
        env.workers().runAll();
        env.runUntilIdle();
    }

    const ConversationsByUUID* row(const std::string& id) const {
        // Rows are looked up by tempChatId, not by position, because new rows go in at the front:
        // picks A, B show as B.png, A.png.
        const auto index = screen->conversationArrayList.indexOfTempChatId(id);
        return index ? &screen->conversationArrayList[*index] : nullptr;
    }
    bool storedFailed(const std::string& id) const {
        // Stops at the first stored row with that id. A missing row, or an unset isFailed, counts
        // as not failed.
        for (const auto& stored : store->getAllConversation("CONV"))
            if (stored.tempChatId == id) return stored.isFailed == true;
        return false;
    }
    // tempChatIds of the "file" messages sent on the hub.
    static std::vector<std::string> fileMessages(const testing::RecordingHubConnection& hub) {
        std::vector<std::string> ids;
        for (const auto& call : hub.calls()) {
            if (call.method != "NewChat") continue;
            const auto arguments = boost::json::parse(call.arguments);
            const auto& record = arguments.as_array()[0].as_object();
            // Text NewChat calls on the same hub are skipped. The record must have "type" and
            // "tempChatId" fields, or at() throws.
            if (record.at("type") == "file") ids.emplace_back(record.at("tempChatId").as_string());
        }
        return ids;
    }
    // A document "F1" stored and shown with its content, and the server's echo of it (id 41), whose store write
    // waits for the workers.
    void echoOfAStoredDocument(ChatViewController& chat, testing::RecordingHubConnection& hub) {
        // Stored and appended the way the screen does after its own send. The server then echoes
        // the document with id 41, and the store write for that echo is a worker job, left pending
        // for the caller.
        ConversationsByUUID sent{.customerId = 12, .tempChatId = "F1", .content = "a.pdf",
                                 .timestamp = "2024-03-05T14:07:09", .type = "file", .conversationUid = "CONV",
                                 .isFromWidget = true, .fileLocalUri = SharedText("JVBERi0xLjQ=")};
        store->saveChatIntoData(false, 1, sent);
        chat.appendNewChatMessage(sent, false);
        hub.receive("ReceiveMessage", R"({"id":41,"tempChatId":"F1","content":"a.pdf","type":"file",
            "conversationUid":"CONV","isFromWidget":true,"timestamp":"2024-03-05T14:07:09"})");
    }
    // Lists each given id as uploaded under a derived stored name. isSuccess is separate so a
    // reply can name files and still report failure.
    static MultiFilesResponseModel reply(bool isSuccess, const std::vector<std::string>& ids) {
        std::vector<UploadNewFilesData> result;
        for (const auto& id : ids)
            result.push_back({.documentName = id + "-stored.png", .documentType = "image/png", .tempChatId = id,
                              .documentOrignalName = id + ".png"});
        return MultiFilesResponseModel(1, isSuccess, "", result);
    }
};

// Send with nothing picked adds no rows. Leaving the preview clears both pick lists, so a later
// Send still adds no rows and uploads nothing.
TEST_F(ChatAttachmentsTest, NothingPickedChangesNothingAndLeavingThePreviewDropsThePicks) {
    auto& chat = open();
    previewSend();
    EXPECT_TRUE(chat.conversationArrayList.empty());
    pick({"A", "B"});
    EventBus::shared().post("CalledAfterSelectedPreviewUnSend");
    EXPECT_TRUE(chat.filesNames.empty());
    EXPECT_TRUE(chat.fileUploadArrayList.empty());
    previewSend();
    EXPECT_TRUE(chat.conversationArrayList.empty());
    EXPECT_TRUE(api->uploadRequests.empty());
}

TEST_F(ChatAttachmentsTest, TheRowsAreStoredAndShownAtSendAndUploadedOnceTheirContentIsStored) {
    auto& chat = open();
    pick({"A", "B"});
    // Posted without settling, so the checks below see the state as soon as Send returns, before
    // any worker job runs.
    EventBus::shared().post("CalledAfterSelectedPreviewSend");
    // In the store and on the screen when Send returns, with their uploads recorded as under way.
    EXPECT_EQ(store->getAllConversation("CONV").size(), 2u) << "not stored at Send";
    EXPECT_EQ(rowContents(), (std::vector<std::string>{"B.png", "A.png"}));
    EXPECT_EQ(store->getUploadsInFlight("CONV"), (std::vector<std::string>{"A", "B"}));
    env.runUntilIdle();
    // The loop alone does not upload: the request waits for the worker that stores the content.
    EXPECT_TRUE(api->uploadRequests.empty()) << "uploaded before the worker stored the content";
    EXPECT_TRUE(chat.filesNames.empty()) << "a pick made now is a send of its own";
    env.workers().runAll();
    env.runUntilIdle();
    EXPECT_EQ(rowContents(), (std::vector<std::string>{"B.png", "A.png"}));
    ASSERT_EQ(api->uploadRequests.size(), 1u);
    EXPECT_EQ(api->uploadRequests[0].files.size(), 2u);
    EXPECT_EQ(row("A")->fileLocalUri, content("A"));
    // The content picked is held once: the row, its file entry and the upload read the same characters.
    const auto& uploaded = api->uploadRequests[0].files;
    const auto item = std::find_if(uploaded.begin(), uploaded.end(), [](const UploadFilesDataModel& file) {
        return file.tempChatID == "A";
    });
    ASSERT_NE(item, uploaded.end());
    // sharesWith checks for the same underlying text, not just equal text. The row, its first file
    // entry and the upload item must not each hold a copy.
    EXPECT_TRUE(row("A")->fileLocalUri->sharesWith(*item->file));
    ASSERT_TRUE(row("A")->files && !row("A")->files->empty());
    EXPECT_TRUE(row("A")->files->front().fileLocalUri->sharesWith(*item->file));
}

TEST_F(ChatAttachmentsTest, OfflineThePickedFilesAreShownAndMarkedFailedAtOnce) {
    auto& chat = open();
    // The fixture's network check reads this flag on every call, so the change takes effect at the
    // next send.
    networkReachable = false;
    pick({"A", "B", "C"});
    previewSend();
    EXPECT_EQ(rowContents(), (std::vector<std::string>{"C.png", "B.png", "A.png"}));
    // Shown failed at once; stored so by the worker that stored the rows.
    env.workers().runAll();
    for (const std::string id : {"A", "B", "C"}) {
        SCOPED_TRACE(id);
        ASSERT_TRUE(row(id));
        EXPECT_EQ(row(id)->isFailed, true);
        EXPECT_EQ(row(id)->type, "file");
        EXPECT_EQ(row(id)->fileLocalUri, content(id));
        EXPECT_TRUE(storedFailed(id));
    }
    // Offline, no upload starts, so no in-flight record remains to fail these rows again at a
    // later opening.
    EXPECT_TRUE(store->getUploadsInFlight("CONV").empty());
    EXPECT_TRUE(api->uploadRequests.empty());
    EXPECT_TRUE(chat.filesNames.empty());
    EXPECT_TRUE(chat.fileUploadArrayList.empty());
}

TEST_F(ChatAttachmentsTest, AResendTappedWhileTheOfflineFailureIsStoredKeepsItsUploadUnderWay) {
    auto& chat = open();
    auto hub = connectAndOpen();
    networkReachable = false;
    pick({"A"});
    // The tap below lands between the failure shown on screen and its pending store write. That
    // write must not clear the in-flight record the resend adds, or overwrite the resent row as
    // failed.
    previewSend(); // shown failed; its failure not stored yet
    ASSERT_EQ(row("A")->isFailed, true);
    networkReachable = true;
    // True means a resend started for that row.
    EXPECT_TRUE(chat.reuploadAttachment("A"));
    settle();
    ASSERT_EQ(api->uploadRequests.size(), 1u);
    // The upload under way keeps its record: a process that dies now fails the row at the next opening.
    EXPECT_EQ(store->getUploadsInFlight("CONV"), (std::vector<std::string>{"A"}));
    api->uploadRequests[0].onSuccess(reply(true, {"A"}));
    settle();
    EXPECT_EQ(row("A")->isFailed, false);
    EXPECT_FALSE(storedFailed("A"));
    EXPECT_TRUE(store->getUploadsInFlight("CONV").empty());
    EXPECT_EQ(fileMessages(*hub), (std::vector<std::string>{"A"}));
}

// A read receipt for id 41 arrives while the write that gives row F1 its id 41 is still a pending
// worker job. The receipt must still land on that row, and the row's stored content must survive.
TEST_F(ChatAttachmentsTest, AReceiptOfADocumentWhoseEchoIsStillBeingStoredIsKept) {
    auto& chat = open();
    auto hub = connectAndOpen();
    echoOfAStoredDocument(chat, *hub);
    hub->receive("ReadReceiptListener", R"({"conversationUId":"CONV","conversationDetailId":41,"isSeen":true})");
    env.workers().runAll();
    env.runUntilIdle();
    const auto rows = store->getAllConversation("CONV");
    const auto row = std::find_if(rows.begin(), rows.end(), [](const auto& r) { return r.tempChatId == "F1"; });
    ASSERT_NE(row, rows.end());
    EXPECT_EQ(row->id, 41);
    EXPECT_EQ(row->isSeen, true);
    EXPECT_EQ(row->fileLocalUri, SharedText("JVBERi0xLjQ="));
}

TEST_F(ChatAttachmentsTest, ACatchUpThatComesWhileADocumentsEchoIsBeingStoredIsStoredWholeAfterIt) {
    auto& settings = CustomUserDefaultChat::sheard();
    // The sync point is set below the echo, so ids 41 and up count as new.
    settings.setLastMessageId(40);
    auto& chat = open();
    auto hub = connectAndOpen();
    echoOfAStoredDocument(chat, *hub);
    // Two catch-ups while the echo's row is written: the agent's answer, the document again, and a later one.
    hub->receive("SyncMessagesListener", R"({"listConversationVM":[
        {"id":41,"tempChatId":"F1","content":"a.pdf","type":"file","conversationUid":"CONV","isFromWidget":true,
         "timestamp":"2024-03-05T14:07:09"},
        {"id":42,"content":"got it","type":"text","conversationUid":"CONV","timestamp":"2024-03-05T14:07:20"}]})");
    hub->receive("SyncMessagesListener", R"({"listConversationVM":[
        {"id":43,"content":"anything else?","type":"text","conversationUid":"CONV","timestamp":"2024-03-05T14:07:30"}]})");
    settle();
    std::map<std::int64_t, int> storedIds;
    for (const auto& stored : store->getAllConversation("CONV")) ++storedIds[stored.id];
    // Id 41 arrives both as the echo and in the first catch-up but is stored once. 42 and 43 are
    // stored once each, and the sync point moves to the highest id, 43.
    EXPECT_EQ(storedIds, (std::map<std::int64_t, int>{{41, 1}, {42, 1}, {43, 1}}));
    // Shown newest first.
    EXPECT_EQ(rowContents(), (std::vector<std::string>{"anything else?", "got it", "a.pdf"}));
    EXPECT_EQ(settings.getLastMessageId(), 43);
    const auto rows = store->getAllConversation("CONV");
    const auto document = std::find_if(rows.begin(), rows.end(), [](const auto& r) { return r.id == 41; });
    ASSERT_NE(document, rows.end());
    EXPECT_EQ(document->fileLocalUri, SharedText("JVBERi0xLjQ="));
}

TEST_F(ChatAttachmentsTest, ACatchUpOfALostConnectionThatWaitedForAnEchoLeavesTheCatchUpToTheRejoin) {
    auto& settings = CustomUserDefaultChat::sheard();
    settings.setLastMessageId(40);
    auto& chat = open();
    auto hub = connectAndOpen();
    ASSERT_FALSE(api->historyRequests.empty());
    // An empty history page, so the screen's history load adds no rows of its own.
    api->historyRequests.back().onSuccess(WebResponseConversationByUUID{
        .isSuccess = true, .totalPages = 1, .result = std::vector<ConversationsByUUID>{}});
    echoOfAStoredDocument(chat, *hub);
    hub->receive("SyncMessagesListener", R"({"listConversationVM":[
        {"id":42,"content":"got it","type":"text","conversationUid":"CONV","timestamp":"2024-03-05T14:07:20"}]})");
    // The connection is lost and opened again before the echo's write comes back.
    hub->clearCalls();
    hub->close();
    env.advance(60);
    hub->open("CID-2");
    hub->completeInvocation();
    env.runUntilIdle();
    const auto calls = hub->callTexts();
    // The rejoin asks for a catch-up from the unchanged sync point: customer 12, last id 40, and
    // the new connection id.
    EXPECT_NE(std::find(calls.begin(), calls.end(), R"(invoke SyncMessages [12,40,"CID-2"])"), calls.end());
    settle();
    // A live message of the new connection leaves the sync point while its catch-up is owed.
    hub->receive("ReceiveMessage", R"({"id":50,"content":"live","type":"text","conversationUid":"CONV",
        "isSeen":true,"timestamp":"2024-03-05T14:09:00"})");
    settle();
    EXPECT_EQ(settings.getLastMessageId(), 40) << "the lost connection's reply ended the rejoin's catch-up";
    hub->receive("SyncMessagesListener", R"({"listConversationVM":[
        {"id":42,"content":"got it","type":"text","conversationUid":"CONV","timestamp":"2024-03-05T14:07:20"},
        {"id":43,"content":"anything else?","type":"text","conversationUid":"CONV","timestamp":"2024-03-05T14:07:30"}]})");
    settle();
    std::map<std::int64_t, int> storedIds;
    for (const auto& stored : store->getAllConversation("CONV")) ++storedIds[stored.id];
    // Id 42 arrives in both catch-ups and is stored once. The live id 50 is kept and becomes the
    // sync point once the rejoin's own catch-up has been stored.
    EXPECT_EQ(storedIds, (std::map<std::int64_t, int>{{41, 1}, {42, 1}, {43, 1}, {50, 1}}));
    EXPECT_EQ(settings.getLastMessageId(), 50);
}

TEST_F(ChatAttachmentsTest, EachUploadSendsWhatTheServerConfirmedAndMarksTheRestFailed) {
    struct Case {
        const char* name;
        std::optional<bool> isSuccess; // none: the request fails
        std::vector<std::string> named; // the reply's result, by file letter
        std::vector<std::string> sent;
    };
    // Only ids named in a successful reply are sent, whatever their order. A stray id such as Z
    // matches no pick and is ignored. A reply with isSuccess false, or a failed request, sends
    // nothing and leaves all three files failed.
    const Case cases[] = {
        {"all confirmed", true, {"A", "B", "C"}, {"A", "B", "C"}},
        {"short result, stray id", true, {"C", "Z", "A"}, {"A", "C"}},
        {"empty result", true, {}, {}},
        {"isSuccess false", false, {"A", "B", "C"}, {}},
        {"request failed", std::nullopt, {}, {}},
    };
    open();
    auto hub = connectAndOpen();
    int round = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Fresh ids each round, so the rows of earlier rounds do not answer for these.
        const auto id = [prefix = std::to_string(++round)](const std::string& letter) { return prefix + letter; };
        const auto ids = [&](const std::vector<std::string>& letters) {
            std::vector<std::string> out;
            for (const auto& letter : letters) out.push_back(id(letter));
            return out;
        };
        hub->clearCalls();
        pick(ids({"A", "B", "C"}));
        previewSend();
        ASSERT_EQ(api->uploadRequests.size(), 1u);
        EXPECT_TRUE(screen->filesNames.empty());
        // Moved out and the list cleared, so every round finds its single new request at index 0.
        auto request = std::move(api->uploadRequests.front());
        api->uploadRequests.clear();
        ASSERT_EQ(request.files.size(), 3u);
        if (c.isSuccess) request.onSuccess(reply(*c.isSuccess, ids(c.named)));
        else request.onFailure(std::string("Optional(401)"));
        settle();
        EXPECT_EQ(fileMessages(*hub), ids(c.sent));
        for (const auto& letter : {"A", "B", "C"}) {
            const bool wasSent = std::find(c.sent.begin(), c.sent.end(), letter) != c.sent.end();
            ASSERT_TRUE(row(id(letter)));
            // A row is failed, on screen and in the store, exactly when its file was not sent.
            EXPECT_EQ(row(id(letter))->isFailed == true, !wasSent) << letter;
            EXPECT_EQ(storedFailed(id(letter)), !wasSent) << letter;
        }
    }
}

TEST_F(ChatAttachmentsTest, CaptionsGoWithTheirOwnFilesOnlyAndAreNotCopiedOntoLaterTexts) {
    auto& chat = open();
    auto hub = connectAndOpen();
    // A stored "messageStr" value equal to A's caption. A later text message must not pick it up.
    UserDefaults::standard().set("look", "messageStr");
    pick({"A", "B"}, {{"A", "look"}});
    previewSend();
    ASSERT_EQ(api->uploadRequests.size(), 1u);
    const auto& files = api->uploadRequests[0].files;
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[0].caption, "look");
    EXPECT_FALSE(files[1].caption); // no caption key for a file without one
    EXPECT_EQ(row("A")->caption, "look");
    // On the row, a file without a caption has empty text rather than no value.
    EXPECT_EQ(row("B")->caption, "");

    chat.sendNewChat("text", "plain", {}, "T1", "CONV", "CHANNEL", "FCM", true);
    const auto arguments = boost::json::parse(hub->calls().back().arguments);
    const auto& record = arguments.as_array()[0].as_object();
    // The text sent after the captioned file carries an empty caption, not the stored value.
    EXPECT_EQ(record.at("caption"), "");
}

TEST_F(ChatAttachmentsTest, ThePreviewsHandBackGivesCaptionsByIdAndCannotAddOrDropFiles) {
    auto& chat = open();
    pick({"A", "B"});
    // The hand-back is matched to picks by tempChatId. B takes "for b", A keeps no message, and X
    // matches no pick, so it is dropped rather than added.
    chat.setUpdatedSelectedFiles({FileDataClass{.tempChatId = "B", .message = "for b"},
                                  FileDataClass{.fileName = "stray", .tempChatId = "X", .message = "stray"}});
    ASSERT_EQ(chat.filesNames.size(), 2u);
    EXPECT_FALSE(chat.filesNames[0].message);
    EXPECT_EQ(chat.filesNames[1].message, "for b");
    previewSend();
    const auto& files = api->uploadRequests.at(0).files;
    ASSERT_EQ(files.size(), 2u);
    EXPECT_FALSE(files[0].caption);
    EXPECT_EQ(files[1].caption, "for b");
}

// B is picked after A's upload has started. A's success must send only A and leave B waiting for
// its own Send, which then uploads B alone.
TEST_F(ChatAttachmentsTest, AFilePickedDuringAnUploadIsNeitherLostNorSentTwice) {
    auto& chat = open();
    auto hub = connectAndOpen();
    pick({"A"});
    previewSend();
    pick({"B"});
    api->uploadRequests[0].onSuccess(reply(true, {"A"}));
    settle();
    EXPECT_EQ(fileMessages(*hub), (std::vector<std::string>{"A"}));
    ASSERT_EQ(chat.fileUploadArrayList.size(), 1u);
    EXPECT_EQ(chat.fileUploadArrayList[0].tempChatID, "B");
    previewSend();
    ASSERT_EQ(api->uploadRequests.size(), 2u);
    ASSERT_EQ(api->uploadRequests[1].files.size(), 1u);
    EXPECT_EQ(api->uploadRequests[1].files[0].tempChatID, "B");
}

// No hub connection was opened, so the confirmed files wait in the store's unsent queue. They are
// sorted because queue order is not what this test checks.
TEST_F(ChatAttachmentsTest, UploadedFilesWithoutAHubConnectionWaitInTheQueue) {
    open();
    pick({"A", "B"});
    previewSend();
    api->uploadRequests[0].onSuccess(reply(true, {"A", "B"}));
    settle();
    std::vector<std::string> queued;
    for (const auto& message : store->getAllUnSendNewChats())
        if (message.type == "file") queued.push_back(message.tempChatId.value_or(""));
    std::sort(queued.begin(), queued.end());
    EXPECT_EQ(queued, (std::vector<std::string>{"A", "B"}));
}

TEST_F(ChatAttachmentsTest, AFailedRowIsUploadedAgainAfterARestartWithItsIdAndCaption) {
    open();
    networkReachable = false;
    pick({"A"}, {{"A", "look"}});
    previewSend();
    screen->close();
    // The row was stored as failed while offline; the new screen rebuilds it from the store.
    auto& chat = open(); // the failed row comes back from the store
    auto hub = connectAndOpen();
    networkReachable = true;
    ASSERT_TRUE(row("A"));
    ASSERT_EQ(row("A")->isFailed, true);
    Button button;
    // The reupload button finds its row through its tag, which holds the row's index in the list.
    button.setTag(static_cast<int>(*chat.conversationArrayList.indexOfTempChatId("A")));
    chat.btnReuploadTapped(button);
    // Read on a worker, then uploaded.
    EXPECT_TRUE(api->uploadRequests.empty());
    env.workers().runAll();
    env.runUntilIdle();
    ASSERT_EQ(api->uploadRequests.size(), 1u);
    const auto& item = api->uploadRequests[0].files.at(0);
    EXPECT_EQ(item.tempChatID, "A");
    // The upload item is rebuilt from the stored row: same id, content, name, type, conversation
    // and caption.
    EXPECT_EQ(item.file, content("A"));
    EXPECT_EQ(item.fileName, "A.png");
    EXPECT_EQ(item.contentType, "image/png");
    EXPECT_EQ(item.conversationUId, "CONV");
    EXPECT_EQ(item.caption, "look");
    api->uploadRequests[0].onFailure(std::nullopt);
    settle();
    // The same row can be resent again after a failed upload that carried no message.
    EXPECT_EQ(row("A")->isFailed, true); // failed again, and can be tried once more
    EXPECT_TRUE(chat.reuploadAttachment("A"));
    env.workers().runAll();
    env.runUntilIdle();
    ASSERT_EQ(api->uploadRequests.size(), 2u);
    api->uploadRequests[1].onSuccess(reply(true, {"A"}));
    settle();
    EXPECT_EQ(fileMessages(*hub), (std::vector<std::string>{"A"}));
}

TEST_F(ChatAttachmentsTest, ARowWithoutIdOrDecodableContentIsNotUploadedAgain) {
    auto& chat = open();
    const auto failedRow = [](std::optional<std::string> id, std::optional<std::string> content) {
        ConversationsByUUID row;
        row.tempChatId = std::move(id);
        row.fileLocalUri = std::move(content);
        row.type = "file";
        row.isFailed = true;
        row.files = std::vector<FileDataModel>{{.type = "application/pdf", .documentName = "d.pdf"}};
        return row;
    };
    chat.appendNewChatMessage(failedRow("", Base64::encode("pdf")), false);
    chat.appendNewChatMessage(failedRow("N", std::nullopt), false);
    chat.appendNewChatMessage(failedRow("U", "not base64!"), false);
    // A resend needs a non-empty tempChatId and content that is present. The empty id, "N" with no
    // content, and an unknown id are refused at once.
    EXPECT_FALSE(chat.reuploadAttachment(""));
    EXPECT_FALSE(chat.reuploadAttachment("N"));
    EXPECT_FALSE(chat.reuploadAttachment("missing"));
    // Content that does not decode is found out on the worker: the row stays failed and can be tapped again.
    chat.reuploadAttachment("U");
    env.workers().runAll();
    env.runUntilIdle();
    // The in-flight tracker drops U once decoding fails on the worker, so a later tap is not
    // refused as already running.
    EXPECT_FALSE(UploadsInFlight::current()->isRunning("U"));
    EXPECT_EQ(row("U")->isFailed, true);
    Button past;
    // Tag 3 is past the last of the three rows (indices 0 to 2): the tap starts no upload and
    // leaves the list unchanged.
    past.setTag(3);
    chat.btnReuploadTapped(past);
    EXPECT_TRUE(api->uploadRequests.empty());
    EXPECT_EQ(chat.conversationArrayList.size(), 3u);
}

} // namespace
} // namespace zorvane
