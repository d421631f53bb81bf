/*
 * Records interleaved 16-bit samples from an ALSA capture device. open replaces any earlier handle
 * and sets format, rate and channels. read performs blocking reads and recovers from overruns or
 * suspends. close releases the handle, and the destructor calls it too.
 */
#include "platform/media/AlsaCaptureSource.h"

#include "platform/media/AlsaSupport.h"

#include <alsa/asoundlib.h>

#include <cerrno>

namespace zorvane {

namespace {

// pcm_ is stored untyped so the header needs no ALSA include; this restores the type.
snd_pcm_t* handle(void* pcm) {
    return static_cast<snd_pcm_t*>(pcm);
}

} // namespace

AlsaCaptureSource::~AlsaCaptureSource() {
    close();
}

Result<void> AlsaCaptureSource::open(int sampleRate, int channels) {
    silenceAlsaErrors();
    // A second open releases the earlier handle instead of leaking it.
    close();
    snd_pcm_t* pcm = nullptr;
    if (int opened = snd_pcm_open(&pcm, device_.c_str(), SND_PCM_STREAM_CAPTURE, 0); opened < 0)
        return Error{ErrorKind::io, std::string("No microphone is available: the audio capture device \"") +
                                        device_ + "\" cannot be opened (" + snd_strerror(opened) + ")"};
    // A tenth of a second of latency: a stop waits at most about that long for the read under way.
    int set =
        snd_pcm_set_params(pcm, SND_PCM_FORMAT_S16, SND_PCM_ACCESS_RW_INTERLEAVED,
                           static_cast<unsigned>(channels), static_cast<unsigned>(sampleRate), 1, 100000);
    if (set < 0) {
        snd_pcm_close(pcm);
        return Error{ErrorKind::io, std::string("The microphone does not record at these settings (") +
                                        snd_strerror(set) + ")"};
    }
    pcm_ = pcm;
    channels_ = channels;
    return Result<void>::success();
}

Result<std::size_t> AlsaCaptureSource::read(std::int16_t* buffer, std::size_t frames) {
    if (!pcm_) return Error{ErrorKind::invalidValue, "The microphone was not opened"};
    // At most three tries, each failure recovered silently before the next. A device that keeps
    // failing therefore ends in an error rather than a loop.
    for (int attempt = 0; attempt < 3; ++attempt) {
        snd_pcm_sframes_t got = snd_pcm_readi(handle(pcm_), buffer, frames);
        // May be fewer frames than asked for.
        if (got >= 0) return static_cast<std::size_t>(got);
        // An overrun (the reader was late) or a suspend: recover and read again.
        if (snd_pcm_recover(handle(pcm_), static_cast<int>(got), 1) < 0)
            return Error{ErrorKind::io,
                         std::string("The microphone stopped: ") + snd_strerror(static_cast<int>(got))};
    }
    return Error{ErrorKind::io, "The microphone keeps failing"};
}

void AlsaCaptureSource::close() {
    if (pcm_) snd_pcm_close(handle(pcm_));
    // Cleared so a later read reports the device as not opened and a second close does nothing.
    pcm_ = nullptr;
}

} // namespace zorvane
