/*
 * Drives the two voice message cell types through a message table on a test run loop and clock. It
 * covers showing a row, formatting times, playing, pausing, seeking, reaching the end, reuse, and
 * downloading from a loopback server. Each test either writes a tone where the cell looks for its
 * local copy or scripts the server's answers. It then taps the play button, advances the test
 * environment's clock, and reads back the cell's labels, images, slider, player and timer. The
 * fixture records every play notification the cells post, so tests can check which names a tap
 * posts and in what order.
 */
#include "cells/AudioPlayerNoLoginUserTVCell.h"
#include "cells/AudioPlayerTVCell.h"
#include "cells/CellImages.h"
#include "cells/CellTestSupport.h"
#include "entry/WidgetFiles.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/media/AudioFileWriter.h"
#include "platform/media/Image.h"
#include "platform/media/PlayerItem.h"
#include "platform/runloop/Timer.h"
#include "platform/ui/Button.h"
#include "platform/ui/Slider.h"
#include "support/LoopbackServer.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace zorvane {
namespace {

using testing::MessageTable;
using testing::rowOf;

// Upper bound, in real seconds, on each runUntil wait. The clock-driven playback steps use
// env.advance instead, so only download workers and loopback sockets spend real time.
constexpr double wait = 10.0; // real seconds, for workers and sockets

// Builds a widget-sent file row with one m4a attachment at url and a stored duration of "0:02".
// The fixed timestamp, read in the fixture's en_US locale and UTC zone, is what the fill test sees
// as "05 Mar 24 2:07 PM". The tempChatId default lets single-row tests skip it, while rows shown
// together get distinct ids.
ConversationsByUUID voiceRow(std::string url, std::string tempChatId = "V-1") {
    return {.tempChatId = std::move(tempChatId),
            .timestamp = "2024-03-05T14:07:09",
            .type = "file",
            .isFromWidget = true,
            .voiceDuration = "0:02",
            .files = std::vector<FileDataModel>{{.url = std::move(url), .type = "m4a"}}};
}

// Locks the weak pointer without checking it, so the cell that owns the button must still be
// alive. Returns the normal-state image, which the tests compare against play2, pause2 or loading.
std::shared_ptr<const Image> imageOf(const std::weak_ptr<Button>& button) {
    return button.lock()->image(Control::normal);
}

// Puts a real tone of `seconds` where the cell keeps the audio of `url`.
void placeLocalCopy(const std::string& url, double seconds) {
    // Asks the cell class for the same local path it checks before downloading. A tone written
    // there makes the cell treat the audio as already downloaded, so no network is used.
    auto local = VoiceMessageCell::getLocalFileURL(*URL::make(url));
    ASSERT_TRUE(local);
    // The voice folder may not exist yet in a fresh environment, and writing the tone needs it.
    std::filesystem::create_directories(std::filesystem::path(local->path()).parent_path());
    ASSERT_TRUE(writeToneFile(local->path(), seconds, {}));
}

// Returns the bytes of a tone encoded in format, for a loopback server to use as a response body.
// The tone is always written to the same name in scratch, so each call overwrites the previous
// one.
std::string toneBytes(const testing::ScratchDirectory& scratch, AudioFileWriter::Format format, double seconds) {
    const auto path = scratch / "tone";
    // EXPECT rather than ASSERT because the helper returns a value. On failure the test carries on
    // and serves whatever bytes could be read, possibly none.
    EXPECT_TRUE(writeToneFile(path, seconds, {.format = format}));
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

class VoiceMessageCellsTest : public ::testing::Test {
  protected:
    // Registers one observer per play notification name, with no sender filter, and records only
    // the names in the order posted. The tokens are kept in observers so the registrations last
    // for the whole test.
    void SetUp() override {
        for (auto name : {VoiceMessageCell::playAudioTapped, VoiceMessageCell::playNoLoginAudioTapped})
            observers.push_back(NotificationCenter::defaultCenter().addObserver(
                std::string(name), nullptr, [this](const Notification& n) { posted.push_back(n.name); }));
    }

    // Runs the loop until the cell has a player item whose status has left unknown (ready or
    // failed), or until wait seconds pass. It returns false on time-out so callers can ASSERT on
    // it.
    bool ready(const std::shared_ptr<VoiceMessageCell>& cell) {
        return env.loop().runUntil(
            [&] { return cell->playerItem() && cell->playerItem()->status() != PlayerItem::Status::unknown; }, wait);
    }

    // en_US and UTC fix how the cell formats the row's timestamp, so the time label text is the
    // same on every machine.
    testing::TestEnvironment env{[] {
        testing::TestEnvironment::Options options;
        options.locale = "en_US";
        options.zone = "UTC";
        return options;
    }()};
    MessageTable messages;
    std::vector<std::string> posted;
    std::vector<ObserverToken> observers;
};

TEST_F(VoiceMessageCellsTest, TheSliderThumbIsARedCircleDrawnInCode) {
    auto thumb = VoiceMessageCell::createThumbImage({20, 20}, Color::systemRed());
    ASSERT_TRUE(thumb);
    EXPECT_EQ(thumb->size(), (Image::Size{20, 20}));
    const auto width = thumb->pixelWidth();
    // Four bytes per pixel, row-major: pixel (x, y) starts at byte (y * width + x) * 4. For a
    // 20-pixel-wide image, the centre (10, 10) starts at byte 840. The centre uses width for both
    // coordinates, which relies on the image being square.
    auto pixel = [&](std::uint32_t x, std::uint32_t y) { return &thumb->pixels()[(y * width + x) * 4]; };
    const auto* centre = pixel(width / 2, width / 2);
    // Byte 0 is read as red and byte 3 as alpha, so the centre is fully opaque red while the
    // corner is transparent.
    EXPECT_EQ(centre[0], 255);
    EXPECT_EQ(centre[3], 255);
    EXPECT_EQ(pixel(0, 0)[3], 0); // outside the circle

    // This address is never fetched. Showing the row only proves the cell installs a 20 by 20
    // thumb on its seek slider.
    messages.show({rowOf<AudioPlayerTVCell>(voiceRow("https://example.invalid/a.m4a"), std::int64_t{0})});
    auto cell = messages.cell<AudioPlayerTVCell>(0);
    auto slider = cell->seekBarSlider.lock();
    ASSERT_TRUE(slider->thumbImage(Control::normal));
    EXPECT_EQ(slider->thumbImage(Control::normal)->size(), (Image::Size{20, 20}));
}

TEST_F(VoiceMessageCellsTest, TimesAndDurations) {
    // Seconds are truncated, not rounded, so 65.9 is 1 minute 5 seconds. NaN gives 00:00, and
    // minutes never roll over into hours, so 3725 seconds is 62:05.
    EXPECT_EQ(VoiceMessageCell::formatTime(65.9), "01:05");
    EXPECT_EQ(VoiceMessageCell::formatTime(0), "00:00");
    EXPECT_EQ(VoiceMessageCell::formatTime(std::nan("")), "00:00");
    EXPECT_EQ(VoiceMessageCell::formatTime(3725), "62:05");
    // parseDuration reads minutes:seconds, so 1:05 is 65. Three parts or non-numbers give 0, while
    // an empty part between colons is passed over, so 1::05 is still 65.
    EXPECT_EQ(VoiceMessageCell::parseDuration("1:05"), 65);
    EXPECT_EQ(VoiceMessageCell::parseDuration("0:07"), 7);
    EXPECT_EQ(VoiceMessageCell::parseDuration("1:05:03"), 0);
    EXPECT_EQ(VoiceMessageCell::parseDuration("abc"), 0);
    EXPECT_EQ(VoiceMessageCell::parseDuration("1::05"), 65);
}

TEST_F(VoiceMessageCellsTest, FillShowsTheRowAndFindsItsLocalCopy) {
    const std::string url = "https://example.invalid/voice/a.m4a";
    // Only the first row's audio is placed, so one cell finds its copy and the other does not.
    placeLocalCopy(url, 1.0);
    auto agentRow = voiceRow("https://example.invalid/voice/other.m4a", "V-2");
    // Without a stored duration the agent cell shows 0:00.
    agentRow.voiceDuration = std::nullopt;
    messages.show({rowOf<AudioPlayerTVCell>(voiceRow(url), std::int64_t{0}),
                   rowOf<AudioPlayerNoLoginUserTVCell>(agentRow, std::int64_t{1}, std::string_view("Kestrel Tax"))});
    auto own = messages.cell<AudioPlayerTVCell>(0);
    auto agent = messages.cell<AudioPlayerNoLoginUserTVCell>(1);
    EXPECT_EQ(own->durationLabel.lock()->text(), "0:02");
    EXPECT_EQ(own->lblTIme.lock()->text(), "05 Mar 24 2:07 PM");
    EXPECT_EQ(own->ivFileStatus.lock()->image(), loadImageFromPodBundle("tick"));
    EXPECT_EQ(own->buttonPlay.lock()->tag(), 0);
    EXPECT_TRUE(own->isAudioDownloaded());
    EXPECT_EQ(agent->durationLabel.lock()->text(), "0:00");
    EXPECT_EQ(agent->labelNamee.lock()->text(), "Kestrel Tax");
    // No agent row carries delivery images.
    EXPECT_EQ(agent->ivFileStatus.lock()->image(), nullptr);
    EXPECT_FALSE(agent->isAudioDownloaded());
    // Each address has its own copy, in the customer's voice folder.
    ASSERT_TRUE(own->localFileURL() && agent->localFileURL());
    EXPECT_NE(own->localFileURL()->path(), agent->localFileURL()->path());
    // The two copies are distinct files, and both sit directly in the voice messages folder inside
    // the widget's own folder.
    EXPECT_EQ(std::filesystem::path(own->localFileURL()->path()).parent_path(),
              *ownWidgetFolder(FileManager::defaultManager(), voiceMessagesFolderName));
}

TEST_F(VoiceMessageCellsTest, PlaysPausesSeeksAndResetsAtTheEndOnTheClock) {
    const std::string url = "https://example.invalid/voice/a.m4a";
    // 1.5 seconds, so the end is reached within the clock steps below and the duration label shows
    // the truncation 1.5 -> 00:01.
    placeLocalCopy(url, 1.5);
    messages.show({rowOf<AudioPlayerTVCell>(voiceRow(url), std::int64_t{0})});
    auto cell = messages.cell<AudioPlayerTVCell>(0);
    auto slider = cell->seekBarSlider.lock();

    cell->buttonPlay.lock()->simulateTap();
    // One tap on this cell type posts both notifications, playAudioTapped first. The no-login cell
    // posts them in the opposite order.
    EXPECT_EQ(posted, (std::vector<std::string>{"playAudioTapped", "playNoLoginAudioTapped"}));
    // The player exists right after the tap because the local copy is present, so no download step
    // comes between.
    ASSERT_TRUE(cell->player());
    EXPECT_EQ(imageOf(cell->buttonPlay), loadImageFromPodBundle("pause2"));
    ASSERT_TRUE(ready(cell));
    EXPECT_EQ(cell->durationLabel.lock()->text(), "00:01");
    EXPECT_NEAR(slider->maximumValue(), 1.5, 0.05);

    // The timer moves the slider with playback. After 0.55 s on the test clock the position is
    // about 0.5, allowing slack for one timer step.
    env.advance(0.55);
    EXPECT_NEAR(slider->value(), 0.5, 0.06);
    env.advance(0.5);
    // 1.05 s played in total, truncated to 00:01.
    EXPECT_EQ(cell->currentTimeLabel.lock()->text(), "00:01");

    // The second tap pauses: the timer is dropped and the position stays put while the clock runs
    // on.
    cell->buttonPlay.lock()->simulateTap();
    EXPECT_EQ(imageOf(cell->buttonPlay), loadImageFromPodBundle("play2"));
    EXPECT_EQ(cell->timer(), nullptr);
    const double kept = cell->player()->currentTime().seconds();
    env.advance(1.0);
    EXPECT_DOUBLE_EQ(cell->player()->currentTime().seconds(), kept);

    // Dragging while paused moves the position and does not play.
    slider->userSlides(0.25f);
    env.runUntilIdle();
    EXPECT_NEAR(cell->player()->currentTime().seconds(), 0.25, 0.01);
    EXPECT_EQ(cell->player()->rate(), 0);

    // Resumes playing from 0.25 s.
    cell->buttonPlay.lock()->simulateTap();
    // Started twice without a pause: still one timer.
    auto first = cell->timer();
    // Starting the timer again invalidates the previous one, so two timers never run together.
    cell->startTimer();
    EXPECT_FALSE(first->isValid());
    // 1.5 s passes the remaining 1.25 s, so the end is reached and the cell resets. The image
    // returns to play, slider and current time go to 0, the duration is kept, the player stops and
    // the timer is gone.
    env.advance(1.5);
    EXPECT_EQ(imageOf(cell->buttonPlay), loadImageFromPodBundle("play2"));
    EXPECT_EQ(slider->value(), 0);
    EXPECT_EQ(cell->currentTimeLabel.lock()->text(), "00:00");
    EXPECT_EQ(cell->durationLabel.lock()->text(), "00:01");
    EXPECT_EQ(cell->player()->rate(), 0);
    EXPECT_EQ(cell->timer(), nullptr);
}

TEST_F(VoiceMessageCellsTest, OnlyOneVoiceMessagePlaysAndACellHearsOnlyItsOwnEnd) {
    const std::string a = "https://example.invalid/voice/a.m4a", b = "https://example.invalid/voice/b.mp3";
    // Three seconds for the first, so it is still playing when the second is tapped. One second
    // for the second, so it ends within the clock steps below.
    placeLocalCopy(a, 3.0);
    placeLocalCopy(b, 1.0);
    messages.show({rowOf<AudioPlayerTVCell>(voiceRow(a, "A"), std::int64_t{0}),
                   rowOf<AudioPlayerNoLoginUserTVCell>(voiceRow(b, "B"), std::int64_t{1}, std::string_view("Org"))});
    auto first = messages.cell<AudioPlayerTVCell>(0);
    auto second = messages.cell<AudioPlayerNoLoginUserTVCell>(1);
    // The chat screen's part: stop the cell tapped before.
    std::shared_ptr<VoiceMessageCell> current;
    // On each playAudioTapped, takes the sending cell from the notification object, whichever of
    // the two cell types it is. It stops the previously tapped cell if that is a different one.
    auto stopPrevious = NotificationCenter::defaultCenter().addObserver(
        "playAudioTapped", nullptr, [&](const Notification& n) {
            std::shared_ptr<VoiceMessageCell> tapped;
            if (auto own = n.object.as<std::shared_ptr<AudioPlayerTVCell>>()) tapped = *own;
            if (auto agent = n.object.as<std::shared_ptr<AudioPlayerNoLoginUserTVCell>>()) tapped = *agent;
            if (current && current != tapped) current->stopAudio();
            current = tapped;
        });

    first->buttonPlay.lock()->simulateTap();
    ASSERT_TRUE(ready(first));
    env.advance(0.5);
    posted.clear();
    second->buttonPlay.lock()->simulateTap();
    // The no-login cell posts its own name first. The observer above then runs on playAudioTapped
    // and stops the first cell.
    EXPECT_EQ(posted, (std::vector<std::string>{"playNoLoginAudioTapped", "playAudioTapped"}));
    ASSERT_TRUE(ready(second));
    EXPECT_EQ(first->player()->rate(), 0);
    // stopAudio rewinds to 0 as well as pausing.
    EXPECT_EQ(first->player()->currentTime().seconds(), 0);
    EXPECT_EQ(imageOf(first->buttonPlay), loadImageFromPodBundle("play2"));
    EXPECT_GT(second->player()->rate(), 0);

    // The second message ends; the first, paused mid-way after a new start, keeps its place.
    first->togglePlayPause();
    env.advance(0.3);
    first->togglePause();
    const double kept = first->player()->currentTime().seconds();
    EXPECT_GT(kept, 0);
    // The second's 1 s tone ends during this step, 1.3 s after the first was restarted. If the
    // first cell reacted to that end, it would reset to 0 and no longer match kept.
    env.advance(1.0);
    EXPECT_EQ(second->player()->rate(), 0);
    EXPECT_EQ(imageOf(second->buttonPlay), loadImageFromPodBundle("play2"));
    EXPECT_DOUBLE_EQ(first->player()->currentTime().seconds(), kept);
}

TEST_F(VoiceMessageCellsTest, AReusedCellDropsItsPlayer) {
    const std::string a = "https://example.invalid/voice/a.m4a";
    placeLocalCopy(a, 2.0);
    messages.show({rowOf<AudioPlayerTVCell>(voiceRow(a, "A"), std::int64_t{0})});
    auto cell = messages.cell<AudioPlayerTVCell>(0);
    cell->buttonPlay.lock()->simulateTap();
    ASSERT_TRUE(ready(cell));
    env.advance(0.5);

    // Forces the table to hand this cell out again. Showing a row whose audio has no local copy
    // must then find every trace of playback cleared.
    messages.table->forceReuse(cell);
    messages.show({rowOf<AudioPlayerTVCell>(voiceRow("https://example.invalid/voice/none.m4a", "N"), std::int64_t{0})});
    ASSERT_EQ(messages.cell<AudioPlayerTVCell>(0), cell);
    EXPECT_EQ(cell->player(), nullptr);
    EXPECT_FALSE(cell->hasPlayerObserver());
    EXPECT_EQ(cell->timer(), nullptr);
    EXPECT_FALSE(cell->isAudioDownloaded());
    EXPECT_EQ(imageOf(cell->buttonPlay), loadImageFromPodBundle("play2"));
    EXPECT_EQ(cell->seekBarSlider.lock()->value(), 0);
    EXPECT_EQ(cell->currentTimeLabel.lock()->text(), "00:00");
}

TEST_F(VoiceMessageCellsTest, DownloadsThenPlaysAndAFailedDownloadRestoresThePlayImage) {
    // Four scripted addresses: a real mp3 tone, a 404, a truncated reply and a 200 HTML page. Only
    // the first may count as a recording.
    testing::ScratchDirectory scratch;
    testing::LoopbackServer server;
    server.script("/voice/tone.mp3", testing::LoopbackServer::Scripted{
                                         .contentType = "audio/mpeg",
                                         .body = toneBytes(scratch, AudioFileWriter::Format::mp3, 1.0)});
    server.script("/voice/missing.m4a", testing::LoopbackServer::Scripted{.status = 404, .body = "<html>no</html>"});
    server.script("/voice/cut.m4a", testing::LoopbackServer::Scripted{
                                        .behaviour = testing::LoopbackServer::Scripted::Behaviour::truncate,
                                        .body = "abc"});
    // A proxy's sign-in page with "200" is not the recording either.
    server.script("/voice/page.m4a", testing::LoopbackServer::Scripted{.contentType = "text/html; charset=utf-8",
                                                                         .body = "<html>sign in</html>"});
    messages.show({rowOf<AudioPlayerTVCell>(voiceRow(server.url("/voice/tone.mp3"), "A"), std::int64_t{0}),
                   rowOf<AudioPlayerTVCell>(voiceRow(server.url("/voice/missing.m4a"), "B"), std::int64_t{1}),
                   rowOf<AudioPlayerTVCell>(voiceRow(server.url("/voice/cut.m4a"), "C"), std::int64_t{2}),
                   rowOf<AudioPlayerTVCell>(voiceRow(server.url("/voice/page.m4a"), "D"), std::int64_t{3})});
    auto good = messages.cell<AudioPlayerTVCell>(0);
    int failures = 0;
    // Each failing row reports through onDownloadFailed, so the loop below can wait for the
    // counter to move.
    for (int row : {1, 2, 3}) messages.cell<AudioPlayerTVCell>(row)->onDownloadFailed = [&] { ++failures; };

    good->buttonPlay.lock()->simulateTap();
    // While the download runs, the play button shows the loading image.
    EXPECT_EQ(imageOf(good->buttonPlay), loadImageFromPodBundle("loading"));
    // Waits in real time for the download worker; the player is created only once the copy has
    // been written.
    ASSERT_TRUE(env.loop().runUntil([&] { return good->player() != nullptr; }, wait));
    EXPECT_TRUE(good->isAudioDownloaded());
    EXPECT_TRUE(std::filesystem::is_regular_file(good->localFileURL()->path()));
    EXPECT_EQ(imageOf(good->buttonPlay), loadImageFromPodBundle("pause2"));
    ASSERT_TRUE(ready(good));
    EXPECT_EQ(good->playerItem()->status(), PlayerItem::Status::readyToPlay);

    // Each bad reply must leave the cell as if it had never been tapped, with no partial file left
    // at the local path.
    for (int row : {1, 2, 3}) {
        SCOPED_TRACE(row);
        auto bad = messages.cell<AudioPlayerTVCell>(row);
        const int before = failures;
        bad->buttonPlay.lock()->simulateTap();
        ASSERT_TRUE(env.loop().runUntil([&] { return failures > before; }, wait));
        EXPECT_EQ(imageOf(bad->buttonPlay), loadImageFromPodBundle("play2"));
        EXPECT_FALSE(bad->isAudioDownloaded());
        EXPECT_EQ(bad->player(), nullptr);
        EXPECT_FALSE(std::filesystem::exists(bad->localFileURL()->path()));
    }
    // The failed downloads are logged with this text.
    EXPECT_TRUE(env.logContains("Voice message not downloaded"));
}

TEST_F(VoiceMessageCellsTest, ALateDownloadDoesNotPlayAStoppedOrReusedCell) {
    testing::ScratchDirectory scratch;
    testing::LoopbackServer server;
    // Registered under the folder prefix; the request for late.m4a below is answered with an m4a
    // tone.
    server.script("/voice/", testing::LoopbackServer::Scripted{
                                 .contentType = "audio/mp4", .body = toneBytes(scratch, AudioFileWriter::Format::aacM4A, 1.0)});
    const std::string url = server.url("/voice/late.m4a");
    messages.show({rowOf<AudioPlayerTVCell>(voiceRow(url, "A"), std::int64_t{0})});
    auto cell = messages.cell<AudioPlayerTVCell>(0);
    cell->buttonPlay.lock()->simulateTap();
    cell->stopAudio(); // another voice message was tapped meanwhile

    const auto local = VoiceMessageCell::getLocalFileURL(*URL::make(url))->path();
    // The download still completes and writes its copy. What is checked is that its completion
    // does not start playback on the stopped cell.
    ASSERT_TRUE(env.loop().runUntil([&] { return std::filesystem::exists(local); }, wait));
    // Runs the loop for 0.2 s on a condition that never holds, giving the completion's posted work
    // time to run.
    env.loop().runUntil([] { return false; }, 0.2); // the completion's block reaches the loop
    EXPECT_EQ(cell->player(), nullptr);
    EXPECT_EQ(imageOf(cell->buttonPlay), loadImageFromPodBundle("play2"));

    // Only http and https are fetched.
    messages.show({rowOf<AudioPlayerTVCell>(voiceRow("file:///etc/passwd", "F"), std::int64_t{0})});
    // Tapping a row with a file address starts no player.
    cell->buttonPlay.lock()->simulateTap();
    EXPECT_EQ(cell->player(), nullptr);
    // The server has still served only the one earlier request.
    EXPECT_EQ(server.requestCount(), 1u);
}

} // namespace
} // namespace zorvane
