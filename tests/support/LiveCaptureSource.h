#pragma once

#include "platform/media/CaptureSource.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <optional>
#include <thread>

namespace zorvane::testing {

// A microphone's pace after a tone: the tone at once, then silence a hundredth of a second at a time, as a
// device delivers it, until the recorder stops. It never ends by itself.
class LiveCaptureSource final : public CaptureSource {
  public:
    explicit LiveCaptureSource(double seconds = 0.0) { reset(seconds); }

    void reset(double seconds) {
        tone_.emplace(seconds);
        spoken_ = false;
    }
    // The tone has been read whole.
    bool spoken() const { return spoken_; }

    Result<void> open(int sampleRate, int channels) override {
        sampleRate_ = sampleRate;
        return tone_->open(sampleRate, channels);
    }
    Result<std::size_t> read(std::int16_t* buffer, std::size_t frames) override {
        auto read = tone_->read(buffer, frames);
        if (!read || read.value() > 0) return read;
        spoken_ = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::size_t silence = std::min<std::size_t>(frames, static_cast<std::size_t>(sampleRate_ / 100));
        std::fill(buffer, buffer + silence, std::int16_t{0});
        return silence;
    }
    void close() override {}

  private:
    std::optional<ToneCaptureSource> tone_;
    int sampleRate_ = 0;
    std::atomic<bool> spoken_{false};
};

} // namespace zorvane::testing
