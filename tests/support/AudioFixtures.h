#pragma once

#include "platform/foundation/URL.h"
#include "platform/media/AudioFileWriter.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace zorvane::testing {

// A real audio file of a sine tone, made by the test with FFmpeg (AAC in .m4a, or MP3), and its file URL.
inline URL makeToneFile(const std::filesystem::path& path, double seconds,
                        AudioFileWriter::Format format = AudioFileWriter::Format::aacM4A,
                        int sampleRate = 12000) {
    auto written =
        writeToneFile(path, seconds, AudioFileWriter::Options{.format = format, .sampleRate = sampleRate});
    EXPECT_TRUE(written) << (written ? std::string() : written.error().message);
    return URL::fileURL(path.string());
}

} // namespace zorvane::testing
