/*
 * Runs the ALSA playback and capture classes against ALSA's null device, so they get real device
 * handles without sound hardware. Playback must accept a new start while sound is under way,
 * repeated stops, and a missing file. A recorder built on a capture source must record, stop and
 * leave its file on disk.
 */
#include "platform/media/AlsaAudioOutput.h"
#include "platform/media/AlsaCaptureSource.h"
#include "platform/media/AudioDecoder.h"
#include "platform/media/AudioRecorder.h"

#include "support/AudioFixtures.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

using namespace zorvane;
using namespace zorvane::testing;

namespace {

// ALSA's "null" device takes and gives samples without hardware, so the device paths run on any machine.
constexpr const char* nullDevice = "null";

TEST(AlsaDeviceTest, OutputSoundsAFileFromAPositionAndStopsAtOnce) {
    TestEnvironment env;
    // Availability is looked up by device name: the null device is found and an unknown name is
    // not.
    EXPECT_TRUE(AlsaAudioOutput::deviceAvailable(nullDevice));
    EXPECT_FALSE(AlsaAudioOutput::deviceAvailable("zorvane_no_such_speaker"));

    auto tone = makeToneFile(env.documents() / "tone.m4a", 1.0);
    AlsaAudioOutput output(nullDevice);
    output.start(tone.path(), 0.5, 1.0);
    output.start(tone.path(), 0.0, 2.0); // replaces the sound under way
    output.stop();
    // A second stop with nothing playing must be harmless.
    output.stop();
    output.start(env.documents() / "missing.m4a", 0.0, 1.0); // nothing to sound: the thread just ends
}

TEST(AlsaDeviceTest, RecorderCapturesFromADeviceUntilStopped) {
    TestEnvironment env;
    auto url = URL::fileURL((env.documents() / "recording.m4a").string());
    auto recorder = AudioRecorder::make(url, {}, std::make_shared<AlsaCaptureSource>(nullDevice));
    ASSERT_TRUE(recorder);
    // On failure the recorder's last error explains why.
    ASSERT_TRUE(recorder.value()->record()) << recorder.value()->lastError()->message;
    EXPECT_TRUE(recorder.value()->isRecording());
    recorder.value()->stop();
    EXPECT_FALSE(recorder.value()->isRecording());
    // Stopping cleanly leaves no error behind, and the recording file already exists on disk.
    EXPECT_FALSE(recorder.value()->lastError().has_value());
    EXPECT_TRUE(std::filesystem::exists(url.path()));
}

} // namespace
