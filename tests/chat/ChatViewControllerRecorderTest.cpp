#include "VoiceRecordingFixture.h"

#include "platform/media/AlsaCaptureSource.h"
#include "platform/ui/ImageView.h"
#include "store/StoreConnection.h"
#include "support/ScopedFileSizeLimit.h"

#include <fstream>

namespace zorvane {
namespace {

using Category = AudioSession::Category;

class ChatRecorderTest : public testing::VoiceRecordingTest {
  protected:
    // The panel as the customer sees it: shown, recording, clock text.
    void expectPanel(bool shown, bool recording, const std::string& clockText) {
        EXPECT_EQ(!isHidden(screen->recordingView), shown);
        EXPECT_EQ(screen->isRecordingAudio(), recording);
        EXPECT_EQ(clock(), clockText);
    }
};

TEST_F(ChatRecorderTest, TheMicrophoneAsksFirstThenRecordsIntoANamedFileWithAClockOfWholeSeconds) {
    open();
    session->setAnswerOnRequest(true);
    tap("\xF0\x9F\x8E\xA4");
    EXPECT_EQ(session->permissionRequests(), 1);
    EXPECT_FALSE(screen->audioRecorder) << "nothing records before the answer";
    env.runUntilIdle();

    expectPanel(true, true, "00:00");
    EXPECT_TRUE(isHidden(screen->viewRecord));
    EXPECT_FALSE(isHidden(screen->viewSendAudio));
    EXPECT_EQ(session->category(), Category::playAndRecord);
    EXPECT_TRUE(session->isActive());
    EXPECT_EQ(recordingNames(), std::vector<std::string>{"recording_20240315_142507.m4a"});
    EXPECT_EQ(screen->audioRecorder->settings().sampleRate, 12000);
    EXPECT_EQ(screen->audioRecorder->settings().numberOfChannels, 1);

    struct Tick {
        double at;
        const char* shows;
    };
    double now = 0;
    for (const auto& tick : {Tick{0.5, "00:00"}, Tick{1, "00:01"}, Tick{59, "00:59"}, Tick{60, "01:00"},
                             Tick{3600, "60:00"}}) {
        env.advance(tick.at - now);
        now = tick.at;
        EXPECT_EQ(clock(), tick.shows) << "at " << tick.at << " s";
    }
    EXPECT_EQ(screen->seconds, 3600);
}

TEST_F(ChatRecorderTest, ThePanelsOtherOutletsAreItsOwnButtonsAndImages) {
    open();
    auto panel = screen->recordingView.lock();
    ASSERT_TRUE(panel);
    auto inPanel = [&](const std::shared_ptr<View>& view) {
        for (auto up = view; up; up = up->superview())
            if (up == panel) return true;
        return false;
    };
    const struct {
        std::shared_ptr<Button> button;
        const char* title;
    } buttons[] = {{screen->btnStopResumee.lock(), "Stop"},
                   {screen->buttonDelete.lock(), "Delete"},
                   {screen->buttonSendAudio.lock(), "Send"}};
    for (const auto& b : buttons) {
        ASSERT_TRUE(b.button) << b.title;
        EXPECT_EQ(b.button->currentTitle(), b.title);
        EXPECT_TRUE(inPanel(b.button)) << b.title;
    }
    EXPECT_EQ(screen->btnStopResumee.lock()->superview(), screen->viewStop.lock());
    for (const auto& image : {screen->imagePlay, screen->imageStop, screen->imageDelete}) {
        ASSERT_TRUE(image.lock());
        EXPECT_TRUE(inPanel(image.lock()));
    }
}

TEST_F(ChatRecorderTest, StopKeepsTheClockAndLetsTheSessionGoRecordAgainMakesANewFileDeleteClosesThePanel) {
    open();
    tapMicrophone();
    env.advance(7);
    tap("Stop");
    expectPanel(true, false, "00:07");
    EXPECT_FALSE(screen->audioRecorder);
    EXPECT_EQ(screen->btnPlayPause.lock()->currentTitle(), "Record");
    EXPECT_EQ(session->activations(), (std::vector<bool>{true, false}));
    env.advance(5);
    EXPECT_EQ(clock(), "00:07") << "a stopped clock does not tick";

    // Record again, within the same second as another start: both recordings keep files of their own.
    tap("Record");
    env.runUntilIdle();
    expectPanel(true, true, "00:00");
    tap("Stop");
    tapMicrophone();
    EXPECT_EQ(recordingNames(),
              (std::vector<std::string>{"recording_20240315_142507.m4a", "recording_20240315_142519.m4a",
                                        "recording_20240315_142519_2.m4a"}));
    EXPECT_EQ(session->permissionRequests(), 3);

    env.advance(2);
    tap("Delete");
    expectPanel(false, false, "00:00");
    EXPECT_EQ(screen->voiceDuration, "00:02");
    EXPECT_FALSE(session->isActive());
    // Nothing is left to send.
    tap("Send");
    settleWork();
    EXPECT_TRUE(api->uploadRequests.empty());
    EXPECT_TRUE(screen->conversationArrayList.empty());
}

// A recording's name is no other owner's: a customer who records within the second a visitor recorded (whose
// folder joins theirs once they take the visitor's store) gets a name of their own, still the recorder's.
TEST_F(ChatRecorderTest, RecordingsOfOneSecondByTwoOwnersHaveNamesOfTheirOwn) {
    open();
    tapMicrophone();
    tap("Stop");
    const auto visitors = recordingNames();
    ASSERT_EQ(visitors.size(), 1u);
    const auto visitorsFolder = recordings();
    const std::string email = "omar@example.test";
    CustomUserDefaultChat::sheard().saveCustomerEmail(email);
    ASSERT_TRUE(markStoreTakenFromVisitor(FileManager::defaultManager(), CustomUserDefaultChat::addressDigest(email)));
    ASSERT_NE(recordings(), visitorsFolder);

    tap("Record");
    env.runUntilIdle();
    tap("Stop");
    const auto customers = recordingNames();
    ASSERT_EQ(customers.size(), 1u);
    EXPECT_NE(customers.front(), visitors.front());
    EXPECT_TRUE(customers.front().starts_with("recording_20240315_142507") && customers.front().ends_with(".m4a"))
        << customers.front();
    CustomUserDefaultChat::sheard().saveCustomerEmail(std::nullopt);
}

TEST_F(ChatRecorderTest, TheMicrophoneStopsARunningRecordingAndClosingTheScreenEndsOne) {
    open();
    tapMicrophone();
    env.advance(3);
    tapMicrophone();
    expectPanel(true, false, "00:03");

    screen->recordButtonTapped();
    expectPanel(true, true, "00:00");
    EXPECT_EQ(session->permissionRequests(), 2) << "the plain toggle asks nothing";
    screen->close();
    EXPECT_FALSE(screen->audioRecorder);
    EXPECT_FALSE(session->isActive());
    env.advance(3);
    EXPECT_EQ(clock(), "00:00");
}

TEST_F(ChatRecorderTest, ARefusedPermissionIsExplainedEachTimeAndNothingRecords) {
    open();
    session->setAnswerOnRequest(false);
    for (int attempt = 1; attempt <= 2; ++attempt) {
        SCOPED_TRACE(attempt);
        tapMicrophone();
        auto alert = std::dynamic_pointer_cast<AlertController>(screen->presentedViewController());
        ASSERT_TRUE(alert);
        EXPECT_EQ(alert->alertTitle(), "Microphone Permission Denied");
        EXPECT_EQ(alert->message(), "Please enable microphone access in Settings.");
        ASSERT_EQ(alert->actions().size(), 1u);
        EXPECT_EQ(alert->actions()[0]->title(), "Allow");
        EXPECT_TRUE(alert->tap("Allow"));
        env.advance(1); // the dismissal's animation
        EXPECT_FALSE(screen->presentedViewController());
        expectPanel(false, false, "00:00");
        EXPECT_EQ(session->permissionRequests(), attempt);
    }
    EXPECT_TRUE(session->activations().empty());
    EXPECT_TRUE(recordingNames().empty());
}

TEST_F(ChatRecorderTest, AStartThatFailsIsShownAndLeavesNoRecorderClockOrActiveSession) {
    open();
    const auto noMicrophone = [] { return std::make_shared<AlsaCaptureSource>("zorvane_no_such_microphone"); };
    const auto deviceSays = noMicrophone()->open(12000, 1);
    ASSERT_FALSE(deviceSays);
    struct Case {
        const char* label;
        std::function<void()> arrange;
        std::string reason;
    };
    const std::vector<Case> cases{
        {"category", [&] { session->setCategoryError(Error{ErrorKind::io, "category refused"}); }, "category refused"},
        {"activation", [&] { session->setActivationError(Error{ErrorKind::io, "activation refused"}); },
         "activation refused"},
        {"no microphone", [&] { makeSource = noMicrophone; }, deviceSays.error().message},
        // A file stands where the recordings' folder goes, as an unusable folder does.
        {"no folder for the file",
         [&] {
             makeSource = [] { return std::make_shared<ToneCaptureSource>(1.0); };
             std::filesystem::remove_all(recordings());
             std::ofstream(recordings()) << "not a folder";
         },
         "The folder for the recording does not exist"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        c.arrange();
        tapMicrophone();
        EXPECT_TRUE(windowShows("The recording could not be started: " + c.reason));
        EXPECT_FALSE(screen->audioRecorder);
        EXPECT_FALSE(session->isActive());
        env.advance(2);
        EXPECT_EQ(clock(), "00:00") << "no clock runs";
        session->setCategoryError(std::nullopt);
        session->setActivationError(std::nullopt);
        env.advance(10); // the toast goes
    }
    EXPECT_TRUE(recordingNames().empty());

    // Once the folder can be made, recording starts.
    std::filesystem::remove(recordings());
    tapMicrophone();
    EXPECT_TRUE(screen->isRecordingAudio());
    EXPECT_EQ(recordingNames().size(), 1u);
}

// A microphone that delivers a little sound and then fails, as an unplugged device does.
class UnpluggedSource final : public CaptureSource {
  public:
    Result<void> open(int sampleRate, int channels) override { return tone_.open(sampleRate, channels); }
    Result<std::size_t> read(std::int16_t* buffer, std::size_t frames) override {
        auto read = tone_.read(buffer, frames);
        if (!read || read.value() > 0) return read;
        return Error{ErrorKind::io, "the device was unplugged"};
    }
    void close() override {}

  private:
    ToneCaptureSource tone_{0.5};
};

TEST_F(ChatRecorderTest, AMicrophoneThatFailsWhileRecordingEndsTheRecordingWithAMessageAndKeepsWhatItCaptured) {
    makeSource = [] { return std::make_shared<UnpluggedSource>(); };
    open();
    tapMicrophone();
    auto recorder = screen->audioRecorder;
    ASSERT_TRUE(recorder);
    // The capture thread is real: its end reaches the loop within a bound in real time.
    ASSERT_TRUE(env.loop().runUntil([&] { return !recorder->isRecording(); }, 60.0));
    env.advance(1);
    EXPECT_TRUE(windowShows("The recording stopped: the device was unplugged"));
    expectPanel(true, false, "00:00");
    EXPECT_FALSE(session->isActive());
    env.advance(3);
    EXPECT_EQ(clock(), "00:00") << "the clock stopped with the recording";

    tap("Send");
    settleWork();
    ASSERT_EQ(api->uploadRequests.size(), 1u);
    EXPECT_EQ(api->uploadRequests[0].files.at(0).fileName, "recording_20240315_142507.m4a");
}

// A recording whose file cannot be written whole (the disk fills while it runs, or as it is finished) is said on
// the panel and never sent cut short, however the customer ends it; once there is room again, recording and
// sending work as before.
TEST_F(ChatRecorderTest, ARecordingWhoseFileCannotBeWrittenIsSaidNotSentAndRecordingWorksOnceThereIsRoom) {
    const struct {
        const char* label;
        // The disk fills while the sound comes in (a long tone), or only at the file's end (a short recording
        // the customer stops while the disk is full).
        bool fillsWhileRecording;
        // The customer taps Send before the clock's tick says anything.
        bool sendAtOnce;
    } cases[] = {
        {"full while recording, said at the tick", true, false},
        {"full while recording, Send at once", true, true},
        {"full at Stop", false, false},
    };
    std::shared_ptr<CaptureSource> next;
    makeSource = [&] { return next; };
    open();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        auto live = std::make_shared<testing::LiveCaptureSource>(0.5);
        if (c.fillsWhileRecording) next = std::make_shared<ToneCaptureSource>(60.0);
        else next = live;
        std::shared_ptr<AudioRecorder> recorder;
        {
            testing::ScopedFileSizeLimit full(c.fillsWhileRecording ? 16 * 1024 : 200);
            tapMicrophone();
            recorder = screen->audioRecorder;
            ASSERT_TRUE(recorder);
            if (c.fillsWhileRecording) {
                // The capture thread is real: its end reaches the loop within a bound in real time.
                ASSERT_TRUE(env.loop().runUntil([&] { return !recorder->isRecording(); }, 60.0));
            } else {
                ASSERT_TRUE(env.loop().runUntil([&] { return live->spoken(); }, 60.0));
                tap("Stop");
            }
        }
        ASSERT_TRUE(recorder->lastError());
        const auto said = "The recording could not be kept: " + recorder->lastError()->message;
        if (!c.sendAtOnce) {
            env.advance(1);
            EXPECT_TRUE(windowShows(said));
            expectPanel(true, false, "00:00");
            EXPECT_FALSE(session->isActive());
        }
        tap("Send");
        settleWork();
        if (c.sendAtOnce) EXPECT_TRUE(windowShows(said));
        EXPECT_TRUE(api->uploadRequests.empty()) << "nothing cut short is sent";
        EXPECT_TRUE(screen->conversationArrayList.empty());
        EXPECT_TRUE(recordingNames().empty()) << "the partial file is removed";
        env.advance(10); // the toast goes
    }

    // Room again: a recording is kept and sent whole.
    next = std::make_shared<testing::LiveCaptureSource>(0.5);
    tapMicrophone();
    ASSERT_TRUE(screen->audioRecorder);
    env.advance(2);
    tap("Send");
    settleWork();
    ASSERT_EQ(api->uploadRequests.size(), 1u);
    EXPECT_EQ(api->uploadRequests[0].files.at(0).fileName, recordingNames().at(0));
    EXPECT_EQ(screen->conversationArrayList.size(), 1u);
}

// What earlier runs left in the recordings folder, as the next start of the chat screen finds it: a recording a
// kill cut short before its Send, which nothing names, goes (on a worker: the folder holds every voice message
// the customer sent). A recording that something may still send or play stays: a stored row waiting for its
// upload, a delivered message that plays from it, a queued message, an uploaded file's record. So do the one this
// run records and any file the recorder did not name.
TEST_F(ChatRecorderTest, AScreenStartingRemovesTheRecordingsEarlierRunsLeftThatNothingNames) {
    std::filesystem::create_directories(recordings());
    const struct {
        const char* what;
        std::string name;
        // Stores what names the recording, if anything.
        std::function<void(const std::string& name)> nameIt;
        bool stays;
    } cases[] = {
        {"cut short by a kill", "recording_20240314_090000.m4a", [](const std::string&) {}, false},
        {"its stored row waits for its upload", "recording_20240314_090100.m4a",
         [&](const std::string& name) {
             ConversationsByUUID row{.tempChatId = "upload-waits", .content = "", .type = "file",
                                     .conversationUid = "CONV", .isFromWidget = true};
             row.files = std::vector<FileDataModel>{
                 {.url = URL::fileURL((recordings() / name).string()).absoluteString(), .isLocalFile = true}};
             store->saveChatIntoData(false, 1, row);
         },
         true},
        {"a delivered message plays from it", "recording_20240314_090200.m4a",
         [&](const std::string& name) {
             store->saveChatIntoData(true, 1, {.id = 5001, .content = name, .type = "file", .conversationUid = "CONV",
                                               .isFromWidget = true});
         },
         true},
        {"a queued message", "recording_20240314_090300.m4a",
         [&](const std::string& name) {
             store->SaveNewChatTemprory(1, {.tempChatId = "queued", .conversationUId = "CONV", .type = "file",
                                            .documentOrignalname = name});
         },
         true},
        {"an uploaded file's record", "recording_20240314_090400.m4a",
         [&](const std::string& name) {
             store->saveUploadedFile({.documentName = "5f1c.m4a", .tempChatId = "uploaded", .documentOrignalName = name});
         },
         true},
        {"not the recorder's", "notes.m4a", [](const std::string&) {}, true},
    };
    for (const auto& c : cases) {
        std::ofstream(recordings() / c.name) << "an earlier run's";
        c.nameIt(c.name);
    }

    open();
    tapMicrophone();
    ASSERT_TRUE(screen->audioRecorder);
    const std::filesystem::path underWay = screen->audioRecorder->url().path();
    settleWork();
    for (const auto& c : cases) EXPECT_EQ(std::filesystem::exists(recordings() / c.name), c.stays) << c.what;
    EXPECT_TRUE(std::filesystem::exists(underWay)) << "the recording under way went";
}

// A store that cannot answer (its file is no database) cannot say what names a recording: every one stays.
TEST_F(ChatRecorderTest, AStoreThatCannotAnswerKeepsEveryRecording) {
    std::filesystem::create_directories(recordings());
    const std::vector<std::string> names{"recording_20240314_090000.m4a", "recording_20240314_090100.m4a"};
    for (const auto& name : names) std::ofstream(recordings() / name) << "an earlier run's";
    StoreConnection::invalidateAll();
    std::ofstream(store->databasePath, std::ios::binary | std::ios::trunc) << std::string(8192, 'x');

    open();
    settleWork();
    for (const auto& name : names) EXPECT_TRUE(std::filesystem::exists(recordings() / name)) << name;
}

} // namespace
} // namespace zorvane
