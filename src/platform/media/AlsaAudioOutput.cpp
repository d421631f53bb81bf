/*
 * Plays a local audio file on an ALSA device from a background thread. start stops any earlier
 * playback, then runs sound on a new thread. That thread opens an AudioDecoder resampled for the
 * device, opens the device as 16-bit stereo at 48 kHz, and writes blocks until the audio ends or
 * the shared stopping_ flag is set. stop sets that flag and joins the thread. deviceAvailable
 * probes each device name once and caches the answer.
 */
#include "platform/media/AlsaAudioOutput.h"

#include "platform/media/AudioDecoder.h"

#include "platform/media/AlsaSupport.h"

#include <alsa/asoundlib.h>

#include <cmath>
#include <map>
#include <mutex>
#include <vector>

namespace zorvane {

namespace {

// Fixed device rate and channel count; the decoder converts the file's audio to them.
constexpr unsigned deviceRate = 48000;
constexpr int deviceChannels = 2;

// Opens with ALSA's soft resampling allowed and 100 ms latency. Any failure returns null, and a
// handle that opened but took no parameters is closed first.
snd_pcm_t* openPlayback(const std::string& device, int mode) {
    silenceAlsaErrors();
    snd_pcm_t* pcm = nullptr;
    if (snd_pcm_open(&pcm, device.c_str(), SND_PCM_STREAM_PLAYBACK, mode) < 0) return nullptr;
    if (snd_pcm_set_params(pcm, SND_PCM_FORMAT_S16, SND_PCM_ACCESS_RW_INTERLEAVED, deviceChannels, deviceRate,
                           1, 100000) < 0) {
        snd_pcm_close(pcm);
        return nullptr;
    }
    return pcm;
}

// Plays `file` from `position` until it ends or `stopping` is set; every failure just ends the sound.
void sound(const std::string& device, const std::filesystem::path& file, double position, double rate,
           const std::atomic<bool>& stopping) {
    // A faster rate is played as a lower output rate of the decoder, so the device consumes it faster.
    int decodeRate = static_cast<int>(std::lround(deviceRate / std::max(rate, 0.01)));
    // Example: rate 2 gives 24000, so one second of audio yields 24000 frames, which the 48 kHz
    // device plays in half a second; rate 0.5 gives 96000. The clamp keeps extreme rates between
    // 1000 and 384000.
    auto decoder = AudioDecoder::open(file, std::clamp(decodeRate, 1000, 384000), deviceChannels);
    if (!decoder || (position > 0 && !decoder.value()->seek(position))) return;
    snd_pcm_t* pcm = openPlayback(device, 0);
    if (!pcm) return;
    std::vector<std::int16_t> samples;
    while (!stopping) {
        samples.clear();
        // 2400 frames is 50 ms of device time. read appends to the vector, hence the clear above.
        auto read = decoder.value()->read(samples, 2400);
        if (!read || read.value() == 0) break;
        const std::int16_t* data = samples.data();
        snd_pcm_uframes_t left = read.value();
        // writei may accept fewer frames than asked, so the rest is sent from where it stopped. An
        // underrun is recovered silently and the write retried; a failed recovery leaves this
        // block.
        while (left > 0 && !stopping) {
            snd_pcm_sframes_t wrote = snd_pcm_writei(pcm, data, left);
            if (wrote < 0) {
                if (snd_pcm_recover(pcm, static_cast<int>(wrote), 1) < 0) break;
                continue;
            }
            // Advance in samples, each frame holding deviceChannels of them.
            data += wrote * deviceChannels;
            left -= static_cast<snd_pcm_uframes_t>(wrote);
        }
    }
    // On stop, buffered audio is dropped so the join in stop returns quickly. At the natural end
    // it is drained so the tail is heard.
    if (stopping)
        snd_pcm_drop(pcm);
    else
        snd_pcm_drain(pcm);
    snd_pcm_close(pcm);
}

} // namespace

AlsaAudioOutput::~AlsaAudioOutput() {
    stop();
}

void AlsaAudioOutput::start(const std::filesystem::path& file, double position, double rate) {
    // Joining the old thread before clearing the flag keeps that thread from seeing false and
    // playing on.
    stop();
    stopping_ = false;
    thread_ = std::thread(
        [this, device = device_, file, position, rate] { sound(device, file, position, rate, stopping_); });
}

void AlsaAudioOutput::stop() {
    stopping_ = true;
    if (thread_.joinable()) thread_.join();
}

bool AlsaAudioOutput::deviceAvailable(const std::string& device) {
    static std::mutex mutex;
    static std::map<std::string, bool> known;
    std::lock_guard lock(mutex);
    if (auto found = known.find(device); found != known.end()) return found->second;
    // Non-blocking, so a device held by another program answers at once instead of waiting. A
    // negative answer is cached as well and stays for the process.
    snd_pcm_t* pcm = openPlayback(device, SND_PCM_NONBLOCK);
    if (pcm) snd_pcm_close(pcm);
    return known[device] = pcm != nullptr;
}

} // namespace zorvane
