/*
 * Feeds damaged or non-audio files to PlayerItem and AudioDecoder. Each must end in a state a
 * player can handle: failed with a reason, or ready with a length no longer than the intact audio,
 * and it must still play to its end. Workers are run by hand, so each item loads at a chosen
 * point. runUntilIdle then lets its result settle before status is checked. A last test checks
 * that a decoder gives back the rate and channel count it was asked for and can seek.
 */
#include "platform/media/AudioDecoder.h"
#include "platform/media/Player.h"
#include "platform/media/PlayerItem.h"

#include "support/AudioFixtures.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

using namespace zorvane;
using namespace zorvane::testing;

namespace {

// Reads the whole file as raw bytes; a file that cannot be opened gives an empty vector.
std::vector<char> readAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeAll(const std::filesystem::path& path, const std::vector<char>& bytes) {
    // The stream is a temporary, so it is closed and flushed at the end of this statement, before
    // any item opens the file.
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

class AudioFileDamageTest : public ::testing::Test {
  protected:
    // With manual workers, background loading runs only when runAll is called, which keeps each
    // check in a known order.
    TestEnvironment env{TestEnvironment::Options{.manualWorkers = true}};

    // Reads `bytes` as an item would, and checks the outcome is one a player can live with: failed with a
    // reason, or ready with a length no longer than the audio the file held.
    void expectHandled(const std::vector<char>& bytes, double wholeSeconds, const std::string& label) {
        // Every call rewrites the same file, so each check sees only the bytes it was given.
        auto path = env.documents() / "damaged.m4a";
        writeAll(path, bytes);
        auto item = std::make_shared<PlayerItem>(URL::fileURL(path.string()));
        env.workers().runAll();
        env.runUntilIdle();
        if (item->status() == PlayerItem::Status::failed) {
            ASSERT_TRUE(item->error().has_value()) << label;
            EXPECT_FALSE(item->error()->message.empty()) << label;
            // A failed item reports an indefinite duration rather than a guessed one.
            EXPECT_TRUE(item->duration().isIndefinite()) << label;
        } else {
            ASSERT_EQ(item->status(), PlayerItem::Status::readyToPlay) << label;
            EXPECT_GE(item->duration().seconds(), 0.0) << label;
            // Allows 0.2 seconds over the intact file's length before a damaged file's reported
            // length counts as too long.
            EXPECT_LE(item->duration().seconds(), wholeSeconds + 0.2) << label;
            // A damaged item still plays to its end on the clock.
            Player player(item);
            player.play();
            // Moving the clock 0.1 seconds past the reported end must leave the player stopped,
            // with rate 0.
            env.advance(item->duration().seconds() + 0.1);
            EXPECT_EQ(player.rate(), 0.0f) << label;
        }
        (void)item->assetDuration();
    }
};

TEST_F(AudioFileDamageTest, FilesThatAreNotAudioFailTheItemWithAReason) {
    struct Case {
        const char* label;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"text", "<html><body>404 Not Found</body></html>"},
        {"zeros", std::string(4096, '\0')},
        {"an MPEG-4 box header and nothing else", std::string("\0\0\0\x18"
                                                              "ftypM4A ",
                                                              12)},
    };
    for (const auto& c : cases) {
        auto path = env.documents() / "not-audio.m4a";
        writeAll(path, std::vector<char>(c.bytes.begin(), c.bytes.end()));
        auto item = std::make_shared<PlayerItem>(URL::fileURL(path.string()));
        env.workers().runAll();
        env.runUntilIdle();
        EXPECT_EQ(item->status(), PlayerItem::Status::failed) << c.label;
        EXPECT_TRUE(item->error().has_value()) << c.label;
        // For these inputs the asset's duration is NaN rather than zero.
        EXPECT_TRUE(std::isnan(item->assetDuration().seconds())) << c.label;
    }

    // Loading also fails for a URL on an unresolvable host and for a file under a folder that does
    // not exist.
    for (const char* url : {"https://example.invalid/voice.m4a", "file:///no/such/folder/voice.m4a"}) {
        auto item = std::make_shared<PlayerItem>(*URL::make(url));
        env.workers().runAll();
        env.runUntilIdle();
        EXPECT_EQ(item->status(), PlayerItem::Status::failed) << url;
    }
}

TEST_F(AudioFileDamageTest, TruncatedAndCorruptedFilesFailCleanlyOrPlayWhatTheyHold) {
    for (auto format : {AudioFileWriter::Format::aacM4A, AudioFileWriter::Format::mp3}) {
        auto whole = env.documents() / (format == AudioFileWriter::Format::mp3 ? "whole.mp3" : "whole.m4a");
        makeToneFile(whole, 1.0, format, 12000);
        const auto bytes = readAll(whole);
        ASSERT_GT(bytes.size(), 1000u);

        // Cut at every 1/32 of the file, and within the first bytes where the headers are.
        std::vector<std::size_t> cuts;
        // Cuts at 1/32 steps of the size: for a 3200-byte file, i = 1 gives 100 and i = 31 gives
        // 3100.
        for (std::size_t i = 1; i < 32; ++i)
            cuts.push_back(bytes.size() * i / 32);
        for (std::size_t n : {1, 4, 8, 12, 40, 100})
            cuts.push_back(n);
        for (auto cut : cuts)
            expectHandled(std::vector<char>(bytes.begin(), bytes.begin() + static_cast<long>(cut)), 1.0,
                          "cut at " + std::to_string(cut));

        // Bytes overwritten at random places, the same every run.
        std::mt19937 random(20261212);
        for (int round = 0; round < 24; ++round) {
            auto damaged = bytes;
            // The number of overwritten bytes cycles from 1 to 8: round 0 writes one, round 7
            // writes eight and round 8 writes one again. Each byte goes to a random position and
            // gets a random value cut to a char.
            for (int flips = 0; flips < 1 + round % 8; ++flips)
                damaged[random() % damaged.size()] = static_cast<char>(random());
            expectHandled(damaged, 1.0, "corruption round " + std::to_string(round));
        }
    }
}

TEST_F(AudioFileDamageTest, ADecoderReadsAToneBackAtTheRateAndChannelsAskedFor) {
    auto path = env.documents() / "tone.m4a";
    makeToneFile(path, 0.5);
    // Asks for 48000 Hz with two channels, and the decoder must report exactly those values back.
    auto decoder = AudioDecoder::open(path, 48000, 2);
    ASSERT_TRUE(decoder);
    EXPECT_EQ(decoder.value()->sampleRate(), 48000);
    EXPECT_EQ(decoder.value()->channels(), 2);
    std::vector<std::int16_t> samples;
    // read appends to samples and returns 0 at the end of the file, and the loop stops after 1000
    // reads at most. Dividing the size by 2 channels and 48000 Hz gives seconds, which should be
    // near the tone's 0.5.
    for (int reads = 0; reads < 1000; ++reads) {
        auto read = decoder.value()->read(samples, 4800);
        ASSERT_TRUE(read);
        if (read.value() == 0) break;
    }
    EXPECT_NEAR(static_cast<double>(samples.size()) / 2 / 48000, 0.5, 0.09);

    ASSERT_TRUE(decoder.value()->seek(0.25));
    // Cleared because read appends. After seeking to 0.25, a single large read must yield under
    // 0.4 seconds, so the first part of the tone was skipped.
    samples.clear();
    ASSERT_TRUE(decoder.value()->read(samples, 48000));
    EXPECT_LT(static_cast<double>(samples.size()) / 2 / 48000, 0.4);
}

} // namespace
