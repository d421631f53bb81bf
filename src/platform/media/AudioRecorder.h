#pragma once

#include "platform/foundation/Result.h"
#include "platform/foundation/URL.h"

#include <cstdint>
#include <memory>
#include <optional>

namespace zorvane {

class CaptureSource;

// Records from a capture source into an AAC file in an MPEG-4 container (.m4a), with FFmpeg. Capture and
// encoding run on a thread of the recorder's own; what the widget observes (`isRecording`, `lastError`)
// changes on the main loop. `stop` finishes the file before it returns, so it can be read at once.
//
// Without a microphone, `record` fails and `lastError` says "No microphone is available: ..."; tests install
// a `ToneCaptureSource` (or hand one to `make`) and record through the same path.
class AudioRecorder {
  public:
    // The format code of MPEG-4 AAC, the four characters 'a' 'a' 'c' ' '.
    static constexpr std::uint32_t formatMPEG4AAC = 0x61616320;
    // Encoder quality on the platform's scale; higher means a higher bit rate.
    enum class Quality : int { min = 0, low = 0x20, medium = 0x40, high = 0x60, max = 0x7F };

    struct Settings {
        std::uint32_t formatID = formatMPEG4AAC;
        double sampleRate = 12000;
        int numberOfChannels = 1;
        int encoderAudioQuality = static_cast<int>(Quality::high);
    };

    // Checks the settings (AAC only, 8000 to 48000 Hz, one or two channels, quality 0 to 127) and that `url`
    // is a file URL in an existing folder; nothing is written until `record`. Without `source` the recorder
    // takes one from `CaptureSource::make()` at each start.
    static Result<std::shared_ptr<AudioRecorder>> make(URL url, Settings settings,
                                                       std::shared_ptr<CaptureSource> source = nullptr);
    ~AudioRecorder();
    AudioRecorder(const AudioRecorder&) = delete;
    AudioRecorder& operator=(const AudioRecorder&) = delete;

    // Starts recording into the file (made anew, replacing a previous recording); true when it started, true
    // at once while recording already. False when the source or the file cannot be opened: see `lastError`.
    bool record();
    // Stops capturing and finishes the file; does nothing when not recording.
    void stop();
    // True from a successful `record` until `stop`, or until the source ends or fails (then the file is
    // finished as far as it got, and `lastError` tells a failure).
    bool isRecording() const;
    const URL& url() const;
    const Settings& settings() const;
    // Why the last start failed or the last recording ended early; none after a clean one.
    std::optional<Error> lastError() const;
    // True when the file of the last start or recording could not be written whole (a full disk, an unusable
    // folder): the file was removed, so that nothing cut short passes for a recording, and `lastError` says
    // why. A later `record` tries afresh.
    bool lostRecording() const;

  private:
    struct State;
    explicit AudioRecorder(std::shared_ptr<State> state);
    std::shared_ptr<State> state_;
};

} // namespace zorvane
