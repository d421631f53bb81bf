#pragma once

#include "platform/media/AudioOutput.h"

#include <atomic>
#include <string>
#include <thread>

namespace zorvane {

// Sound through ALSA's default playback device: a thread decodes the file from the given position and writes
// it to the device, which paces it; a rate other than 1 is played by resampling (pitch follows speed).
class AlsaAudioOutput final : public AudioOutput {
  public:
    explicit AlsaAudioOutput(std::string device = "default") : device_(std::move(device)) {}
    ~AlsaAudioOutput() override;

    void start(const std::filesystem::path& file, double position, double rate) override;
    void stop() override;

    // Whether the device opens for playback (checked without sound, once per process and device name).
    static bool deviceAvailable(const std::string& device = "default");

  private:
    std::string device_;
    std::thread thread_;
    std::atomic<bool> stopping_{false};
};

} // namespace zorvane
