#pragma once

#include "platform/media/CaptureSource.h"

#include <string>

namespace zorvane {

// The microphone through ALSA's default capture device. Without one, `open` fails with a message that says
// so, which the recorder passes on.
class AlsaCaptureSource final : public CaptureSource {
  public:
    explicit AlsaCaptureSource(std::string device = "default") : device_(std::move(device)) {}
    ~AlsaCaptureSource() override;

    Result<void> open(int sampleRate, int channels) override;
    Result<std::size_t> read(std::int16_t* buffer, std::size_t frames) override;
    void close() override;

  private:
    std::string device_;
    void* pcm_ = nullptr; // snd_pcm_t
    int channels_ = 0;
};

} // namespace zorvane
