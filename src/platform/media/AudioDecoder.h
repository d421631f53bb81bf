#pragma once

#include "platform/foundation/Result.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

namespace zorvane {

// Reads the audio of a local file with FFmpeg into 16-bit interleaved samples. Files come from the network,
// so it is hardened: only local files, a short list of audio containers and codecs, a bounded header probe,
// and every failure of a damaged or hostile file reported as an error, never a crash or an endless read.
class AudioDecoder {
  public:
    // Samples come out at `sampleRate` with `channels`; 0 keeps the source's rate and channel count (at most
    // two).
    static Result<std::unique_ptr<AudioDecoder>> open(const std::filesystem::path& path, int sampleRate = 0,
                                                      int channels = 0);
    ~AudioDecoder();
    AudioDecoder(const AudioDecoder&) = delete;
    AudioDecoder& operator=(const AudioDecoder&) = delete;

    int sampleRate() const;
    int channels() const;
    // The length the container states, in seconds; NaN when it states none.
    double declaredSeconds() const;

    // Appends up to about `frames` decoded frames to `samples`; 0 at the end of the audio. A damaged packet
    // is skipped; a file that yields nothing decodable fails.
    Result<std::size_t> read(std::vector<std::int16_t>& samples, std::size_t frames);
    // Goes to `seconds` from the start (the next read starts there, or just before).
    Result<void> seek(double seconds);

    // Decodes the whole file and returns the seconds of audio in it, stopping early when `cancelled` becomes
    // true (an error) or after `maximumSeconds`.
    static Result<double> measure(const std::filesystem::path& path, double maximumSeconds,
                                  const std::atomic<bool>* cancelled = nullptr);

  private:
    struct Impl;
    explicit AudioDecoder(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

} // namespace zorvane
