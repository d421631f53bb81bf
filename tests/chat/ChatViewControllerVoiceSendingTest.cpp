/*
 * Drives the chat screen's voice-message path on a fixture with a real capture thread and a clock
 * the test moves. Tapping the microphone makes a recorder, Send stores a row with its duration at
 * once, an upload follows in queued work, and only the upload's success lets a "NewChat" hub call
 * go out. The tests cover both entry points that take recordings (getAudioFile and
 * sendAudioMessage), a decode of the produced file, a stopped recording sent beside picked files,
 * resending after each kind of failure, and the five-file limit. Upload replies are fed in by hand
 * through each recorded request's callbacks, and settleWork runs the queued work between steps.
 */
#include "VoiceRecordingFixture.h"

#include "platform/foundation/Base64.h"
#include "platform/media/AudioDecoder.h"
#include "platform/ui/TextView.h"

#include <fstream>
#include <functional>

namespace zorvane {
namespace {

// The capture thread is real: wait on the loop for what it posts, with a bound in real time.
constexpr double captureWait = 60.0;

// Adds helpers shared by the voice tests: recording and sending in one step, a server reply that
// keeps one file, a reader of the fields of sent NewChat calls, and the newest row of the screen's
// list.
class ChatVoiceSendingTest : public testing::VoiceRecordingTest {
  protected:
    // Records for `seconds` on the clock, then taps Send.
    void recordAndSend(double seconds) {
        tapMicrophone();
        // Tapping the microphone must have made a recorder; without one, the advance and Send
        // below would test nothing.
        ASSERT_TRUE(screen->audioRecorder);
        env.advance(seconds);
        tap("Send");
        // Runs the queued work so the stored row and the upload request exist when the test looks
        // for them.
        settleWork();
    }
    // Builds a successful upload reply keeping one file under tempChatId `id`, with `name` as its
    // original name and a "stored-" prefix on its stored name.
    static MultiFilesResponseModel stored(const std::string& id, const std::string& name) {
        std::vector<UploadNewFilesData> result{{.documentName = "stored-" + name,
                                                .documentType = "application/mp4",
                                                .tempChatId = id,
                                                .documentOrignalName = name}};
        return MultiFilesResponseModel(1, true, "", result);
    }
    // (type, tempChatId, voiceDuration) of every "NewChat" sent so far.
    static std::vector<std::vector<std::string>> newChats(const testing::RecordingHubConnection& hub) {
        return newChatFields(hub, {"type", "tempChatId", "voiceDuration"});
    }
    // Index 0 is the newest row, so this is the message sent last.
    const ConversationsByUUID& newestRow() const { return screen->conversationArrayList[0]; }
};

TEST_F(ChatVoiceSendingTest, GetAudioFileMakesPendingEntriesAndSendAudioMessageStoresAndSendsOnlyTheRecordings) {
    open();
    auto hub = connectAndOpen();
    std::filesystem::create_directories(recordings());
    // Writes a small file into the recordings folder and returns its file URL, so the send has
    // real bytes to read.
    const auto recordingAt = [&](const std::string& name) {
        std::ofstream(recordings() / name, std::ios::binary) << "recorded " << name;
        return URL::fileURL((recordings() / name).string());
    };
    // A document waits for its preview's Send; a recording's Send does not take it.
    screen->addPendingAttachment({.entry = {.fileName = "waiting.pdf", .mimeType = "application/pdf",
                                            .tempChatId = "DOC", .fileLocalUri = SharedText("JVBERg==")},
                                  .item = {.tempChatID = "DOC", .file = SharedText("JVBERg==")}});
    // Finds a stored row of the conversation by its content, which for a file row is the file
    // name.
    const auto storedRow = [&](const std::string& name) -> std::optional<ConversationsByUUID> {
        for (auto& row : store->getAllConversation("CONV"))
            if (row.content == name) return row;
        return std::nullopt;
    };
    struct Case {
        const char* label;
        std::function<void()> send;
        std::string name;
        std::string duration;
    };
    // Each case sends one recording through a different entry point: the first takes its duration
    // from screen->voiceDuration, the second from its argument.
    const Case cases[] = {
        {"getAudioFile, with the clock text of the panel",
         [&] {
             screen->voiceDuration = "00:05";
             screen->getAudioFile({recordingAt("first.m4a")});
         },
         "first.m4a", "00:05"},
        {"sendAudioMessage, with the duration it is given",
         [&] {
             screen->addPendingAttachment(
                 {.entry = {.fileName = "second.m4a", .mimeType = "application/mp4",
                            .url = SharedText(recordingAt("second.m4a").absoluteString()), .tempChatId = "REC"},
                  .item = {.tempChatID = "REC", .contentType = "application/mp4", .conversationUId = "CONV"}});
             screen->sendAudioMessage("00:09");
         },
         "second.m4a", "00:09"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Cleared for each case so the size checks below count only this case's upload.
        api->uploadRequests.clear();
        c.send();
        // Stored at once with its duration and its upload's record, before its recording is read.
        const auto row = storedRow(c.name);
        ASSERT_TRUE(row) << "not stored by the send";
        EXPECT_EQ(row->voiceDuration, c.duration);
        // A recording's row keeps no fileLocalUri, unlike the document, which carries its base64
        // text there.
        EXPECT_TRUE(row->fileLocalUri.value_or(SharedText()).empty());
        // Exactly one upload is in flight, keyed by the new row's tempChatId; the waiting document
        // is not among them.
        EXPECT_EQ(store->getUploadsInFlight("CONV"), std::vector<std::string>{row->tempChatId.value_or("")});
        // The waiting document stays pending, alone.
        ASSERT_EQ(screen->filesNames.size(), 1u);
        EXPECT_EQ(screen->filesNames[0].tempChatId, "DOC");
        ASSERT_EQ(screen->fileUploadArrayList.size(), 1u);
        EXPECT_EQ(screen->fileUploadArrayList[0].tempChatID, "DOC");
        settleWork();
        // The upload exists only once the queued work has run, and it carries the recording alone,
        // not the waiting document.
        ASSERT_EQ(api->uploadRequests.size(), 1u);
        ASSERT_EQ(api->uploadRequests[0].files.size(), 1u);
        EXPECT_EQ(api->uploadRequests[0].files[0].fileName, c.name);
        // Feeding this success reply is what releases the hub send checked next.
        api->uploadRequests[0].onSuccess(stored(row->tempChatId.value_or(""), c.name));
        settleWork();
        const auto sent = newChats(*hub);
        ASSERT_FALSE(sent.empty());
        // The last NewChat is this file, under the row's tempChatId and with the same duration the
        // row was stored with.
        EXPECT_EQ(sent.back(), (std::vector<std::string>{"file", row->tempChatId.value_or(""), c.duration}));
    }
    // With no recording pending, nothing is sent.
    api->uploadRequests.clear();
    // The second case used up its pending recording and the document is not one, so nothing is
    // uploaded and the document stays.
    screen->sendAudioMessage("00:01");
    settleWork();
    EXPECT_TRUE(api->uploadRequests.empty());
    EXPECT_EQ(screen->filesNames.size(), 1u);
}

TEST_F(ChatVoiceSendingTest, ARecordedToneIsARealM4AAndGoesUpAsOneVoiceMessageWithItsDuration) {
    // The tone source yields two seconds of sound, so the file's decoded length can be checked
    // against 2.0.
    makeSource = [] { return std::make_shared<ToneCaptureSource>(2.0); };
    open();
    auto hub = connectAndOpen();
    tapMicrophone();
    auto recorder = screen->audioRecorder;
    ASSERT_TRUE(recorder);
    // Waits on the loop, up to captureWait seconds of real time, for the capture thread to stop
    // the recorder.
    ASSERT_TRUE(env.loop().runUntil([&] { return !recorder->isRecording(); }, captureWait));
    // Moves the screen's clock two seconds so voiceDuration reads "00:02".
    env.advance(2);
    tap("Send");
    EXPECT_TRUE(isHidden(screen->recordingView));
    // After Send the panel's clock text is reset to "00:00" while voiceDuration keeps the recorded
    // length.
    EXPECT_EQ(clock(), "00:00");
    EXPECT_EQ(screen->voiceDuration, "00:02");
    EXPECT_FALSE(session->isActive()) << "the session is let go after recording";
    settleWork();

    // The recorder names its file after the fixture clock's time, which gives this name.
    const auto file = recordings() / "recording_20240315_142507.m4a";
    auto decoder = AudioDecoder::open(file);
    ASSERT_TRUE(decoder) << decoder.error().message;
    EXPECT_EQ(decoder.value()->sampleRate(), 12000);
    EXPECT_EQ(decoder.value()->channels(), 1);
    // measure returns the decoded length in seconds; the check allows 0.09 s either side of the
    // tone's two seconds.
    auto length = AudioDecoder::measure(file, 60.0);
    ASSERT_TRUE(length) << length.error().message;
    EXPECT_NEAR(length.value(), 2.0, 0.09);

    ASSERT_EQ(api->uploadRequests.size(), 1u);
    const auto& upload = api->uploadRequests.back();
    ASSERT_EQ(upload.files.size(), 1u);
    const auto& item = upload.files[0];
    const auto id = item.tempChatID.value_or("");
    EXPECT_FALSE(id.empty());
    EXPECT_EQ(item.fileName, "recording_20240315_142507.m4a");
    EXPECT_EQ(item.contentType, "application/mp4");
    EXPECT_EQ(item.conversationUId, "CONV");
    EXPECT_EQ(item.caption, "");
    // The upload body is the file in base64; decoding it must give back exactly the bytes on disk.
    const auto bytes = Base64::decodeLenient(item.file.value_or(""));
    ASSERT_TRUE(bytes);
    EXPECT_EQ(*bytes, *FileManager::defaultManager().contents(file));

    // Only the voice row is in the list; no welcome or other row exists in this test.
    ASSERT_EQ(screen->conversationArrayList.size(), 1u);
    const auto& row = newestRow();
    EXPECT_EQ(row.tempChatId, id);
    EXPECT_EQ(row.type, "file");
    EXPECT_EQ(row.content, "recording_20240315_142507.m4a");
    EXPECT_EQ(row.voiceDuration, "00:02");
    ASSERT_TRUE(row.files && row.files->size() == 1u);
    EXPECT_EQ(row.files->front().type, "application/mp4");
    // The row's single file refers to the local recording by its file URL.
    EXPECT_EQ(row.files->front().url, URL::fileURL(file.string()).absoluteString());
    EXPECT_TRUE(screen->filesNames.empty() && screen->fileUploadArrayList.empty());

    // The server keeps the file: the voice message goes out with its duration; a later text has none.
    upload.onSuccess(stored(id, "recording_20240315_142507.m4a"));
    settleWork();
    auto input = screen->msgTextField.lock();
    input->userTypes("hello");
    // A text sent after the voice message must not carry the voice duration over.
    screen->sendButton.lock()->simulateTap();
    const auto sent = newChats(*hub);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0], (std::vector<std::string>{"file", id, "00:02"}));
    EXPECT_EQ(sent[1][0], "text");
    // Index 2 is voiceDuration, in the order newChats asks for the fields.
    EXPECT_EQ(sent[1][2], "");
}

TEST_F(ChatVoiceSendingTest, AStoppedRecordingIsSentAloneAndLeavesPickedFilesPending) {
    open();
    // A picked image waits as a pending attachment before the recording starts.
    auto picked = makePendingAttachment({.fileName = "a.png", .mimeType = "image/png", .base64 = "iVBORw0KGgo="},
                                        "PICK", "CONV");
    screen->addPendingAttachment(picked);
    tapMicrophone();
    env.advance(3);
    // Stop ends the recording at three seconds; the four further seconds before Send do not count
    // toward its duration.
    tap("Stop");
    env.advance(4);
    tap("Send");
    settleWork();

    ASSERT_EQ(api->uploadRequests.size(), 1u);
    const auto& upload = api->uploadRequests.back();
    ASSERT_EQ(upload.files.size(), 1u);
    EXPECT_EQ(upload.files[0].fileName, "recording_20240315_142507.m4a");
    // Only the recording becomes a row; the picked image is neither uploaded nor listed.
    EXPECT_EQ(rowContents(), std::vector<std::string>{"recording_20240315_142507.m4a"});
    EXPECT_EQ(newestRow().voiceDuration, "00:03");
    ASSERT_EQ(screen->filesNames.size(), 1u);
    EXPECT_EQ(screen->filesNames[0].tempChatId, "PICK");
    EXPECT_EQ(screen->fileUploadArrayList.size(), 1u);

    // Sending again with nothing recorded sends nothing more.
    tap("Send");
    settleWork();
    EXPECT_EQ(api->uploadRequests.size(), 1u);
}

TEST_F(ChatVoiceSendingTest, AFailedVoiceMessageCanBeSentAgainWithItsDuration) {
    open();
    auto hub = connectAndOpen();
    // Each case makes the first send fail in its own way: no network during the send, a failure
    // reply, or a success reply that keeps no file.
    struct Case {
        const char* label;
        std::function<void()> fail;
    };
    const std::vector<Case> cases{
        {"offline", [&] { networkReachable = false; }},
        {"upload fails", [&] { api->uploadRequests.back().onFailure(std::string("Optional(500)")); }},
        {"not kept", [&] { api->uploadRequests.back().onSuccess(MultiFilesResponseModel(1, false, "", std::vector<UploadNewFilesData>{})); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        api->uploadRequests.clear();
        hub->clearCalls();
        // Offline has to be set before recording so the send itself finds no network; the other
        // two cases fail the upload that send made.
        if (std::string(c.label) == "offline") c.fail();
        recordAndSend(4);
        if (std::string(c.label) != "offline") c.fail();
        settleWork();
        const auto id = newestRow().tempChatId.value_or("");
        // Both the list row and the stored row are marked failed, and no NewChat went out.
        EXPECT_EQ(newestRow().isFailed, true);
        bool storedFailed = false;
        for (const auto& row : store->getAllConversation("CONV"))
            if (row.tempChatId == id) storedFailed = row.isFailed == true;
        EXPECT_TRUE(storedFailed);
        EXPECT_TRUE(newChats(*hub).empty());

        // The network is back before the retry so the resend can upload.
        networkReachable = true;
        api->uploadRequests.clear();
        // reuploadAttachment must accept the failed row's tempChatId.
        ASSERT_TRUE(screen->reuploadAttachment(id));
        // Runs the worker tasks and then the loop until idle, so the retried upload request is
        // recorded.
        env.workers().runAll();
        env.runUntilIdle();
        ASSERT_EQ(api->uploadRequests.size(), 1u);
        const auto& again = api->uploadRequests.back();
        ASSERT_EQ(again.files.size(), 1u);
        // The retry reuses the same tempChatId and is still sent as audio.
        EXPECT_EQ(again.files[0].tempChatID, id);
        EXPECT_EQ(again.files[0].contentType, "application/mp4");
        again.onSuccess(stored(id, again.files[0].fileName.value_or("")));
        settleWork();
        // Exactly one NewChat follows the retry, with the four seconds recorded at first.
        EXPECT_EQ(newChats(*hub), (std::vector<std::vector<std::string>>{{"file", id, "00:04"}}));
    }
}

TEST_F(ChatVoiceSendingTest, MoreThanFiveRecordingsAreRefusedWithAMessageAndAnUnreadableOneIsLogged) {
    open();
    // Six URLs to one missing file; only their count matters for this first call.
    std::vector<URL> six(6, URL::fileURL((recordings() / "none.m4a").string()));
    screen->getAudioFile(six);
    settleWork();
    // More than five recordings are refused with an alert before any file is read.
    EXPECT_TRUE(windowShows("Please send up to 5 voice messages at a time"));
    EXPECT_TRUE(api->uploadRequests.empty());

    // A single URL passes the count check, but the file does not exist, so the read fails, is
    // logged, and makes no row and no upload.
    screen->getAudioFile({six[0]});
    settleWork();
    EXPECT_TRUE(logMentions("Error reading file data: "));
    EXPECT_TRUE(api->uploadRequests.empty());
    EXPECT_TRUE(screen->conversationArrayList.empty());
}

} // namespace
} // namespace zorvane
