#pragma once

#include "platform/foundation/Result.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

namespace zorvane {

// Where a recorder's samples come from: the microphone, or a generator in tests. A recorder opens its source
// on the thread that starts recording (so a missing device fails the start at once), then reads and closes it
// on its own capture thread; a source is never used from two threads at a time.
class CaptureSource {
  public:
    using Factory = std::function<std::shared_ptr<CaptureSource>()>;

    virtual ~CaptureSource() = default;
    // Prepares 16-bit interleaved samples at `sampleRate` with `channels`; an error says why not (no device).
    virtual Result<void> open(int sampleRate, int channels) = 0;
    // Waits for samples (a device: at most about a tenth of a second) and reads up to `frames` frames into
    // `buffer` (frames x channels samples). 0 means the source has ended; a live device never ends.
    virtual Result<std::size_t> read(std::int16_t* buffer, std::size_t frames) = 0;
    virtual void close() = 0;

    // A source for a new recording, from the installed factory: the default microphone through ALSA.
    static std::shared_ptr<CaptureSource> make();
    // Replaces the factory (tests, hosts) and returns the previous one; null restores the microphone.
    static Factory installFactory(Factory factory);
};

// A sine tone of a given length, delivered as fast as it is read, then the end: a recording of it is as long
// as the tone, whatever the machine's speed.
class ToneCaptureSource final : public CaptureSource {
  public:
    explicit ToneCaptureSource(double seconds, double frequency = 440.0, double amplitude = 0.5)
        : seconds_(seconds), frequency_(frequency), amplitude_(amplitude) {}

    Result<void> open(int sampleRate, int channels) override;
    Result<std::size_t> read(std::int16_t* buffer, std::size_t frames) override;
    void close() override {}

  private:
    double seconds_;
    double frequency_;
    double amplitude_;
    int sampleRate_ = 0;
    int channels_ = 0;
    std::size_t total_ = 0;
    std::size_t produced_ = 0;
};

} // namespace zorvane
