#pragma once

#include "platform/foundation/Result.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>

namespace zorvane {

// Encodes 16-bit interleaved samples into an audio file with FFmpeg: AAC in an MPEG-4 container (.m4a), or
// MP3. Used by the recorder, and by tests that need real audio files made from a generated tone. Not shared
// between threads.
class AudioFileWriter {
  public:
    enum class Format { aacM4A, mp3 };
    struct Options {
        Format format = Format::aacM4A;
        int sampleRate = 12000;
        int channels = 1;
        std::int64_t bitRate = 32000;
    };

    // Creates (or truncates) the file and writes its header.
    static Result<std::unique_ptr<AudioFileWriter>> create(const std::filesystem::path& path,
                                                           Options options);
    // An unfinished file is closed as it is (a container that needs its trailer stays unreadable).
    ~AudioFileWriter();
    AudioFileWriter(const AudioFileWriter&) = delete;
    AudioFileWriter& operator=(const AudioFileWriter&) = delete;

    // `frames` frames of `channels` samples each.
    Result<void> write(const std::int16_t* samples, std::size_t frames);
    // Encodes what is buffered and writes the trailer; later writes fail.
    Result<void> finish();
    // Frames written so far.
    std::int64_t framesWritten() const;

  private:
    struct Impl;
    explicit AudioFileWriter(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

// Writes `seconds` of a sine tone into `path` (tests and tools make their audio fixtures with it).
Result<void> writeToneFile(const std::filesystem::path& path, double seconds,
                           AudioFileWriter::Options options, double frequency = 440.0);

} // namespace zorvane
