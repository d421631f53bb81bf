#pragma once

#include <filesystem>
#include <functional>
#include <memory>

namespace zorvane {

// Where a player's sound goes. The player keeps time on the main loop's clock and tells its output where to
// play from; the output only makes the sound, on a thread of its own, and never reports back, so playback
// looks the same to the widget with or without a sound device.
class AudioOutput {
  public:
    using Factory = std::function<std::unique_ptr<AudioOutput>()>;

    virtual ~AudioOutput() = default;
    // Sounds the file from `position` seconds at `rate` (> 0), replacing whatever this output sounded.
    virtual void start(const std::filesystem::path& file, double position, double rate) = 0;
    // Silences the output at once; safe when nothing sounds.
    virtual void stop() = 0;

    // A new output for one player, from the installed factory. By default: ALSA when the machine has a
    // playback device and the main loop runs on the real clock; otherwise none (null), and playback is
    // silent.
    static std::unique_ptr<AudioOutput> make();
    // Replaces the factory (tests) and returns the previous one; null restores the default.
    static Factory installFactory(Factory factory);
};

} // namespace zorvane
