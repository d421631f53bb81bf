/*
 * Tests the playback timing of Player and PlayerItem on a manual clock with manual workers, using
 * real tone files made by the fixtures. An item reads its file on a worker, so each test calls
 * finishReads to run that read and deliver its result before the item is ready. After that, the
 * player's clock, periodic observers, seek completions and end-of-item notifications move only as
 * the test advances the environment. A recording sound output captures the start and stop calls
 * the player makes, and the last test checks that no output is made in this environment.
 */
#include "platform/media/Player.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/media/AudioOutput.h"
#include "platform/media/PlayerItem.h"
#include "platform/runloop/DispatchQueue.h"

#include "support/AudioFixtures.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace zorvane;
using namespace zorvane::testing;

namespace {

// Length of the generated tone; several tests derive end times from it.
constexpr double toneSeconds = 2.0;
// AAC frames are 1024 samples (85 ms at 12 kHz); the decoded length may differ from the tone by part of one.
constexpr double lengthTolerance = 0.09;
// 0.1 s at nanosecond timescale, the interval of each periodic observer in these tests.
const MediaTime tenthOfASecond = MediaTime::fromSeconds(0.1, MediaTime::nanosecondTimescale);

// What the player told its sound output, one line per call.
class RecordingOutput final : public AudioOutput {
  public:
    // Holds a reference to the caller's vector, which must outlive the output.
    explicit RecordingOutput(std::vector<std::string>& calls) : calls_(calls) {}
    // Logs only the file name, so expected lines do not depend on the documents directory;
    // std::to_string prints six decimals, as in "start tone.m4a at 1.000000 x1.000000".
    void start(const std::filesystem::path& file, double position, double rate) override {
        calls_.push_back("start " + file.filename().string() + " at " + std::to_string(position) + " x" +
                         std::to_string(rate));
    }
    void stop() override { calls_.push_back("stop"); }

  private:
    std::vector<std::string>& calls_;
};

class PlayerTest : public ::testing::Test {
  protected:
    // Workers run only when runAll is called, so a PlayerItem stays unread until finishReads.
    TestEnvironment env{TestEnvironment::Options{.manualWorkers = true}};
    // Depends on env being declared first, since members are built in declaration order.
    URL tone = makeToneFile(env.documents() / "tone.m4a", toneSeconds);

    // Runs the item's read on the worker and delivers its result.
    void finishReads() {
        // The worker read runs first and posts its result to the main loop, which runUntilIdle
        // then delivers; in the other order the result would stay queued.
        env.workers().runAll();
        env.runUntilIdle();
    }

    std::shared_ptr<PlayerItem> readyItem(const URL& url) {
        auto item = std::make_shared<PlayerItem>(url);
        finishReads();
        EXPECT_EQ(item->status(), PlayerItem::Status::readyToPlay);
        return item;
    }

    // Current time in seconds, as a double for near comparisons.
    double now(const Player& player) { return player.currentTime().seconds(); }
};

TEST_F(PlayerTest, ItemDurationIsIndefiniteUntilTheFileIsReadThenTheDecodedLength) {
    auto item = std::make_shared<PlayerItem>(tone);
    std::vector<double> seen;
    // The observer is called once at registration with the current value, then once per change.
    auto token = item->observeDuration([&](MediaTime duration) { seen.push_back(duration.seconds()); });

    EXPECT_EQ(item->status(), PlayerItem::Status::unknown);
    EXPECT_TRUE(item->duration().isIndefinite());
    EXPECT_TRUE(std::isnan(item->duration().seconds()));
    ASSERT_EQ(seen.size(), 1u); // the initial value
    EXPECT_TRUE(std::isnan(seen[0]));
    // The container's own statement is there before the read, from the file's header.
    EXPECT_NEAR(item->assetDuration().seconds(), toneSeconds, lengthTolerance);

    finishReads();
    EXPECT_EQ(item->status(), PlayerItem::Status::readyToPlay);
    EXPECT_NEAR(item->duration().seconds(), toneSeconds, lengthTolerance);
    ASSERT_EQ(seen.size(), 2u); // and the new one, once
    EXPECT_EQ(seen[1], item->duration().seconds());
    // After the read, the asset duration equals the decoded duration exactly; before it, it was
    // only within tolerance.
    EXPECT_EQ(item->assetDuration(), item->duration());

    // Resetting the token unregisters the first observer, so the count of 3 below comes from the
    // new observer's immediate call alone.
    token.reset();
    auto again = item->observeDuration([&](MediaTime duration) { seen.push_back(duration.seconds()); });
    EXPECT_EQ(seen.size(), 3u); // a late observer gets the known value at once
}

TEST_F(PlayerTest, MP3FilesMadeFromATonePlayForTheirLength) {
    // Written as MP3 at a 22050 sample rate, unlike the fixture's AAC tone.
    auto item =
        readyItem(makeToneFile(env.documents() / "tone.mp3", 1.5, AudioFileWriter::Format::mp3, 22050));
    // MP3 frames are 1152 samples, and the encoder pads the start.
    EXPECT_NEAR(item->duration().seconds(), 1.5, 0.12);
}

TEST_F(PlayerTest, PeriodicObserverFollowsPlaybackEveryTenthOfASecond) {
    Player player(readyItem(tone));
    std::vector<double> times;
    auto token = player.addPeriodicTimeObserver(tenthOfASecond, DispatchQueue::main(),
                                                [&](MediaTime time) { times.push_back(time.seconds()); });
    // A full second before play gives no calls, since the player is paused at rate 0.
    env.advance(1.0);
    EXPECT_TRUE(times.empty()) << "nothing moves before play";
    EXPECT_EQ(player.rate(), 0.0f);

    player.play();
    // rate() reads 1 as soon as play() returns, even though the observer has not yet been called.
    EXPECT_EQ(player.rate(), 1.0f);
    EXPECT_TRUE(times.empty()) << "the start is announced after play() returns";
    env.runUntilIdle();
    ASSERT_EQ(times.size(), 1u);
    EXPECT_EQ(times[0], 0.0);

    // One second at 0.1 s intervals adds ten calls, at 0.1 through 1.0, for 11 in all.
    env.advance(1.0);
    ASSERT_EQ(times.size(), 11u);
    for (std::size_t i = 1; i < times.size(); ++i)
        EXPECT_NEAR(times[i], 0.1 * static_cast<double>(i), 1e-6);
    EXPECT_NEAR(now(player), 1.0, 1e-6);

    // Pausing adds one announcement at the paused time, 12 in all; later advances add nothing.
    player.pause();
    env.runUntilIdle();
    EXPECT_EQ(times.size(), 12u) << "the stop is announced";
    env.advance(1.0);
    EXPECT_EQ(times.size(), 12u);
    EXPECT_NEAR(now(player), 1.0, 1e-6) << "paused time stands still";

    // A removed observer gets no more calls: after 0.5 s more of play the count stays 12 while the
    // time reaches 1.5.
    player.removeTimeObserver(token);
    player.removeTimeObserver(token); // twice is harmless
    player.play();
    env.advance(0.5);
    EXPECT_EQ(times.size(), 12u);
    EXPECT_NEAR(now(player), 1.5, 1e-6);
}

TEST_F(PlayerTest, SeekAndRateMoveTheCurrentTime) {
    Player player(readyItem(tone));
    std::vector<double> times;
    player.addPeriodicTimeObserver(tenthOfASecond, DispatchQueue::main(),
                                   [&](MediaTime time) { times.push_back(time.seconds()); });
    std::vector<bool> completions;
    // MediaTime{300, 600} is 300/600 = 0.5 s; the current time jumps at once, while the completion
    // and the announcement wait for the loop.
    player.seek(MediaTime{300, 600}, [&](bool finished) { completions.push_back(finished); });
    EXPECT_DOUBLE_EQ(now(player), 0.5);
    env.runUntilIdle();
    EXPECT_EQ(completions, std::vector<bool>{true});
    EXPECT_EQ(times, std::vector<double>{0.5}) << "a jump is announced";

    // At rate 2, 0.25 s of clock time moves the playhead 0.5 s, from 0.5 to 1.0.
    player.setRate(2.0f);
    env.advance(0.25);
    EXPECT_NEAR(now(player), 1.0, 1e-6);

    // A seek replaced by a later one completes with false.
    player.seek(MediaTime{60, 600}, [&](bool finished) { completions.push_back(finished); });
    player.seek(MediaTime::zero(), [&](bool finished) { completions.push_back(finished); });
    EXPECT_EQ(now(player), 0.0);
    EXPECT_EQ(player.rate(), 2.0f) << "a seek keeps the rate";
    env.runUntilIdle();
    // The first seek had already finished with true; of the two later ones, the replaced seek gets
    // false and the last gets true.
    EXPECT_EQ(completions, (std::vector<bool>{true, false, true}));

    player.pause();
    // 600*60 over 600 is 60 s, far past the tone, so the time is clamped to the item's duration.
    player.seek(MediaTime{600 * 60, 600});
    EXPECT_DOUBLE_EQ(now(player), player.currentItem()->duration().seconds()) << "clamped to the end";
    player.seek(MediaTime::invalid());
    EXPECT_DOUBLE_EQ(now(player), player.currentItem()->duration().seconds()) << "an invalid time is ignored";
}

TEST_F(PlayerTest, EndOfItemIsPostedOnceAndPlaybackStopsThere) {
    auto item = readyItem(tone);
    Player player(item);
    int ends = 0;
    // Passing item as the object limits deliveries to that item's end notifications.
    auto observer = NotificationCenter::defaultCenter().addObserver(
        PlayerItem::didPlayToEndTimeNotification, item.get(), [&](const Notification& notification) {
            ++ends;
            EXPECT_EQ(notification.object.identity(), item.get());
        });
    // An item that is not playing does not end.
    auto other = readyItem(tone);
    int otherEnds = 0;
    auto otherObserver = NotificationCenter::defaultCenter().addObserver(
        PlayerItem::didPlayToEndTimeNotification, other.get(), [&](const Notification&) { ++otherEnds; });

    player.play();
    // Stops 0.05 s short of the end, so nothing is posted yet; the next 0.1 s crosses the end.
    env.advance(item->duration().seconds() - 0.05);
    EXPECT_EQ(ends, 0);
    env.advance(0.1);
    EXPECT_EQ(ends, 1);
    EXPECT_EQ(player.rate(), 0.0f);
    // The playhead stays exactly at the duration, and five more seconds post nothing more.
    EXPECT_DOUBLE_EQ(now(player), item->duration().seconds());
    env.advance(5.0);
    EXPECT_EQ(ends, 1);

    // Rewound and played again, it ends again, once more.
    player.seek(MediaTime::zero());
    player.play();
    env.advance(toneSeconds + 1.0);
    EXPECT_EQ(ends, 2);
    EXPECT_EQ(otherEnds, 0);
}

TEST_F(PlayerTest, PlayBeforeTheReadStartsTheClockOnlyOnceTheItemIsReady) {
    auto item = std::make_shared<PlayerItem>(tone);
    Player player(item);
    std::vector<double> times;
    player.addPeriodicTimeObserver(tenthOfASecond, DispatchQueue::main(),
                                   [&](MediaTime time) { times.push_back(time.seconds()); });
    // play() before the read leaves the player waiting: a second of clock time neither moves the
    // time nor calls the observer.
    player.play();
    env.advance(1.0);
    EXPECT_EQ(now(player), 0.0);
    EXPECT_TRUE(times.empty());

    // Once the item is ready the clock starts, and its start at 0 is announced.
    finishReads();
    EXPECT_EQ(times, std::vector<double>{0.0});
    env.advance(0.3);
    EXPECT_NEAR(now(player), 0.3, 1e-6);
    // 0.3 s adds calls at 0.1, 0.2 and 0.3, for 4 with the start.
    EXPECT_EQ(times.size(), 4u);
}

TEST_F(PlayerTest, ReplacingTheItemStartsItFromZeroAndTheOldOneNeverEnds) {
    auto first = readyItem(tone);
    auto second = readyItem(makeToneFile(env.documents() / "short.m4a", 0.5));
    Player player(first);
    std::vector<const void*> ended;
    // A null object receives end notifications from any item, so ended collects whichever item
    // finishes.
    auto observer = NotificationCenter::defaultCenter().addObserver(
        PlayerItem::didPlayToEndTimeNotification, nullptr,
        [&](const Notification& notification) { ended.push_back(notification.object.identity()); });
    player.play();
    env.advance(1.0);
    // The replacement starts from 0 and keeps rate 1; the first item, left at 1 s, never posts its
    // end.
    player.replaceCurrentItem(second);
    EXPECT_EQ(player.currentItem(), second);
    EXPECT_EQ(now(player), 0.0);
    EXPECT_EQ(player.rate(), 1.0f);
    // Three seconds cover the 0.5 s second item, which ends once.
    env.advance(3.0);
    EXPECT_EQ(ended, std::vector<const void*>{second.get()});

    // With no item, the current time is zero.
    player.replaceCurrentItem(nullptr);
    EXPECT_EQ(player.currentTime(), MediaTime::zero());
}

TEST_F(PlayerTest, NothingIsDeliveredAfterThePlayerIsGone) {
    auto item = readyItem(tone);
    int calls = 0;
    int ends = 0;
    auto observer = NotificationCenter::defaultCenter().addObserver(
        PlayerItem::didPlayToEndTimeNotification, nullptr, [&](const Notification&) { ++ends; });
    {
        // The player is destroyed at the end of this block with playback running, an observer
        // added and a seek pending.
        Player player(item);
        player.addPeriodicTimeObserver(tenthOfASecond, DispatchQueue::main(), [&](MediaTime) { ++calls; });
        player.play();
        player.seek(MediaTime::zero(), [&](bool) { ++calls; });
    }
    // Advancing past the tone's end delivers none of the seek completion, the periodic calls or an
    // end notification.
    env.advance(toneSeconds + 1.0);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(ends, 0);
}

TEST_F(PlayerTest, SoundOutputFollowsPlayPauseAndSeek) {
    std::vector<std::string> calls;
    // With this factory the player creates a RecordingOutput, so each start and stop is logged
    // into calls.
    AudioOutput::installFactory([&] { return std::make_unique<RecordingOutput>(calls); });
    Player player(readyItem(tone));
    player.play();
    env.advance(0.5);
    // Seeking to 600/600 = 1 s while playing restarts the output at 1.0; the second pause adds no
    // second stop.
    player.seek(MediaTime{600, 600});
    player.pause();
    player.pause();
    EXPECT_EQ(calls, (std::vector<std::string>{"start tone.m4a at 0.000000 x1.000000",
                                               "start tone.m4a at 1.000000 x1.000000", "stop"}));
    player.play();
    // Playing from 1 s for the whole tone length passes the end.
    env.advance(toneSeconds);
    EXPECT_EQ(calls.back(), "stop") << "the end silences the output";
}

TEST_F(PlayerTest, WithoutASoundDeviceOrOnTheManualClockPlaybackIsSilent) {
    // In this test environment AudioOutput::make yields null, so no output is made.
    EXPECT_EQ(AudioOutput::make(), nullptr);
}

} // namespace
