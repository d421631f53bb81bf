#include "platform/media/AudioRecorder.h"

#include "platform/media/AlsaCaptureSource.h"
#include "platform/media/AudioDecoder.h"
#include "platform/media/CaptureSource.h"
#include "platform/media/PlayerItem.h"

#include "support/LiveCaptureSource.h"
#include "support/ScopedFileSizeLimit.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <thread>

using namespace zorvane;
using namespace zorvane::testing;

namespace {

// The capture thread is real: wait on the loop for what it posts, with a bound in real time.
constexpr double captureWait = 60.0;

using LiveSource = LiveCaptureSource;

class AudioRecorderTest : public ::testing::Test {
  protected:
    TestEnvironment env{TestEnvironment::Options{.manualWorkers = true}};
    URL url = URL::fileURL((env.documents() / "recording_20240315_142507.m4a").string());
    AudioRecorder::Settings voice{.formatID = AudioRecorder::formatMPEG4AAC,
                                  .sampleRate = 12000,
                                  .numberOfChannels = 1,
                                  .encoderAudioQuality = static_cast<int>(AudioRecorder::Quality::high)};

    std::shared_ptr<AudioRecorder> recorder(std::shared_ptr<CaptureSource> source = nullptr) {
        auto made = AudioRecorder::make(url, voice, std::move(source));
        EXPECT_TRUE(made) << (made ? "" : made.error().message);
        return made ? made.value() : nullptr;
    }
};

TEST_F(AudioRecorderTest, AToneRecordedIntoAnM4AReadsBackWithItsLengthRateAndChannels) {
    // Through the installed factory, as the chat screen's recorder gets its source.
    CaptureSource::installFactory([] { return std::make_shared<ToneCaptureSource>(3.0); });
    auto rec = recorder();
    ASSERT_TRUE(rec->record());
    EXPECT_TRUE(rec->isRecording());
    EXPECT_TRUE(rec->record()) << "recording already";
    // The tone ends by itself; the recorder finishes the file and says so on the main loop.
    ASSERT_TRUE(env.loop().runUntil([&] { return !rec->isRecording(); }, captureWait));
    EXPECT_FALSE(rec->lastError().has_value());
    rec->stop();

    auto decoder = AudioDecoder::open(url.path());
    ASSERT_TRUE(decoder) << decoder.error().message;
    EXPECT_EQ(decoder.value()->sampleRate(), 12000);
    EXPECT_EQ(decoder.value()->channels(), 1);

    auto item = std::make_shared<PlayerItem>(url);
    env.workers().runAll();
    env.runUntilIdle();
    ASSERT_EQ(item->status(), PlayerItem::Status::readyToPlay);
    EXPECT_NEAR(item->duration().seconds(), 3.0, 0.09);
    EXPECT_NEAR(item->assetDuration().seconds(), 3.0, 0.09);
}

TEST_F(AudioRecorderTest, StopFinishesTheFileAtOnceAndARecordAgainReplacesIt) {
    auto source = std::make_shared<LiveSource>();
    auto rec = recorder(source);
    for (double seconds : {1.0, 0.5}) {
        source->reset(seconds);
        ASSERT_TRUE(rec->record());
        ASSERT_TRUE(env.loop().runUntil([&] { return source->spoken(); }, captureWait));
        EXPECT_TRUE(rec->isRecording()) << "a live source does not end";
        rec->stop();
        EXPECT_FALSE(rec->isRecording());
        EXPECT_FALSE(rec->lastError().has_value());
        rec->stop(); // twice is harmless

        // The file is whole as soon as stop returns, and holds what was said (plus the silence after it).
        auto measured = AudioDecoder::measure(url.path(), 60.0);
        ASSERT_TRUE(measured) << measured.error().message;
        EXPECT_GE(measured.value(), seconds - 0.09);
        EXPECT_LT(measured.value(), seconds + 10.0);
    }
}

// A recording from the installed source (a one-second tone) that ends by itself, kept whole.
void expectRecordsASecondWhole(AudioRecorder& rec, const URL& url, MainLoop& loop) {
    ASSERT_TRUE(rec.record());
    ASSERT_TRUE(loop.runUntil([&] { return !rec.isRecording(); }, captureWait));
    EXPECT_FALSE(rec.lastError().has_value());
    EXPECT_FALSE(rec.lostRecording());
    auto measured = AudioDecoder::measure(url.path(), 60.0);
    ASSERT_TRUE(measured) << measured.error().message;
    EXPECT_NEAR(measured.value(), 1.0, 0.09);
}

// A file that cannot be written whole, whether while the sound comes or as the recording finishes, is removed
// and said; once there is room again the same recorder records whole.
TEST_F(AudioRecorderTest, AFileThatCannotBeWrittenWholeIsRemovedAndSaidAndRecordingWorksAgainOnceThereIsRoom) {
    const struct {
        const char* label;
        std::size_t roomInBytes;
        bool stoppedByTheCustomer;
    } cases[] = {
        // A long tone fills the writer's buffer, whose write fails while capturing.
        {"while recording", 16 * 1024, false},
        // The sound so far fits in the buffer; the file's end cannot be written at stop.
        {"at stop", 200, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        std::shared_ptr<CaptureSource> next;
        auto live = std::make_shared<LiveSource>(0.5);
        if (c.stoppedByTheCustomer) next = live;
        else next = std::make_shared<ToneCaptureSource>(60.0);
        CaptureSource::installFactory([&] { return next; });
        auto rec = recorder();
        {
            ScopedFileSizeLimit full(c.roomInBytes);
            ASSERT_TRUE(rec->record());
            if (c.stoppedByTheCustomer) {
                ASSERT_TRUE(env.loop().runUntil([&] { return live->spoken(); }, captureWait));
                rec->stop();
            } else {
                ASSERT_TRUE(env.loop().runUntil([&] { return !rec->isRecording(); }, captureWait));
            }
        }
        EXPECT_FALSE(rec->isRecording());
        EXPECT_TRUE(rec->lostRecording());
        ASSERT_TRUE(rec->lastError().has_value());
        EXPECT_NE(rec->lastError()->message.find("cannot be"), std::string::npos) << rec->lastError()->message;
        EXPECT_FALSE(std::filesystem::exists(url.path())) << "nothing cut short is left to pass for a recording";

        next = std::make_shared<ToneCaptureSource>(1.0);
        expectRecordsASecondWhole(*rec, url, env.loop());
        std::filesystem::remove(url.path());
    }
}

TEST_F(AudioRecorderTest, AStartWhoseFileCannotBeMadeFailsLeavesNothingAndTheNextStartAfterHealingRecords) {
    const auto folder = env.documents() / "Recordings";
    std::filesystem::create_directory(folder);
    url = URL::fileURL((folder / "recording_20240315_142507.m4a").string());
    CaptureSource::installFactory([] { return std::make_shared<ToneCaptureSource>(1.0); });
    auto rec = recorder();
    // The folder goes between the recorder's making and its start; a file stands where it was.
    std::filesystem::remove(folder);
    std::ofstream(folder) << "not a folder";
    EXPECT_FALSE(rec->record());
    EXPECT_FALSE(rec->isRecording());
    EXPECT_TRUE(rec->lostRecording());
    ASSERT_TRUE(rec->lastError().has_value());
    EXPECT_EQ(rec->lastError()->message.rfind("The audio file cannot be created", 0), 0u) << rec->lastError()->message;

    std::filesystem::remove(folder);
    std::filesystem::create_directory(folder);
    expectRecordsASecondWhole(*rec, url, env.loop());
}

TEST_F(AudioRecorderTest, WithoutAMicrophoneRecordFailsWithAClearMessage) {
    auto rec = recorder(std::make_shared<AlsaCaptureSource>("zorvane_no_such_microphone"));
    EXPECT_FALSE(rec->record());
    EXPECT_FALSE(rec->isRecording());
    ASSERT_TRUE(rec->lastError().has_value());
    EXPECT_EQ(rec->lastError()->message.rfind("No microphone is available", 0), 0u)
        << rec->lastError()->message;
    EXPECT_FALSE(std::filesystem::exists(url.path())) << "nothing is written";

    // The machine's default device, where it has none (CI).
    if (!std::filesystem::exists("/dev/snd")) {
        auto fallback = recorder();
        EXPECT_FALSE(fallback->record());
        ASSERT_TRUE(fallback->lastError().has_value());
        EXPECT_NE(fallback->lastError()->message.find("No microphone is available"), std::string::npos);
    }
}

TEST_F(AudioRecorderTest, SettingsAndPlacesTheEncoderCannotServeAreRefused) {
    struct Case {
        const char* label;
        AudioRecorder::Settings settings;
        URL url;
    } cases[] = {
        {"linear PCM", {.formatID = 0x6c70636d}, url},
        {"rate too low", {.sampleRate = 4000}, url},
        {"three channels", {.numberOfChannels = 3}, url},
        {"quality out of range", {.encoderAudioQuality = 200}, url},
        {"remote URL", {}, *URL::make("https://example.invalid/voice.m4a")},
        {"missing folder", {}, URL::fileURL((env.documents() / "missing" / "voice.m4a").string())},
    };
    for (const auto& c : cases)
        EXPECT_FALSE(AudioRecorder::make(c.url, c.settings)) << c.label;
    EXPECT_TRUE(AudioRecorder::make(url, voice));
}

} // namespace
