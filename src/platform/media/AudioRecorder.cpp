/*
 * Runs a recording. make checks the settings and the file's folder. record opens the source and
 * the AAC writer on the calling thread, then hands both to a capture thread that reads and encodes
 * chunks until a stop is asked, the source ends or a step fails. stop sets a flag and joins the
 * thread. An end the thread meets by itself is posted to the main loop, where captureEnded joins
 * it and copies its outcome. A generation number ties each posted end to the start it came from,
 * and a file that could not be written whole is removed.
 */
#include "platform/media/AudioRecorder.h"

#include "platform/media/AudioFileWriter.h"
#include "platform/media/CaptureSource.h"
#include "platform/runloop/MainLoop.h"

#include <atomic>
#include <cmath>
#include <filesystem>
#include <thread>
#include <vector>

namespace zorvane {

namespace {

// Frames per read: a tenth of a second at the recorder's rates, so a stop is quick.
constexpr std::size_t chunkFrames = 1200;

// What the capture thread shares with the recorder; the recorder reads `error` only after joining it.
struct Capture {
    // Set only from the main loop; the thread checks it before each read, so a stop waits for at
    // most one read, and a set flag also keeps the thread from posting an end.
    std::atomic<bool> stopping{false};
    std::optional<Error> error;
    // The file could not be written whole and was removed.
    bool lost = false;
};

// What a writer that failed left behind goes: half a file must not pass for a recording.
void removePartialFile(const std::string& path) {
    // The error_code overload keeps a failed or needless removal from throwing; its outcome is
    // ignored.
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
}

// The platform's quality scale (0 to 127) as a bit rate: about one to three bits per sample.
std::int64_t bitRateFor(const AudioRecorder::Settings& settings) {
    // With the defaults, 12000 Hz mono at quality 96, this is 1 + 192/127 ≈ 2.51 bits per sample,
    // so about 30142 bits per second; quality 0 at 8000 Hz mono lands exactly on the 8000 floor.
    double bitsPerSample = 1.0 + 2.0 * settings.encoderAudioQuality / 127.0;
    return std::max<std::int64_t>(
        8000, std::llround(settings.sampleRate * settings.numberOfChannels * bitsPerSample));
}

} // namespace

struct AudioRecorder::State : std::enable_shared_from_this<State> {
    URL url;
    Settings settings;
    std::shared_ptr<CaptureSource> source; // the one given to make(), if any
    bool recording = false;
    std::optional<Error> lastError;
    bool lost = false;
    std::uint64_t generation = 0;
    std::shared_ptr<Capture> capture;
    std::thread thread;

    State(URL url, Settings settings, std::shared_ptr<CaptureSource> source)
        : url(std::move(url)), settings(settings), source(std::move(source)) {}
    // Destroying the state stops the capture thread and waits for it, and a stopped thread posts
    // nothing.
    ~State() { join(true); }

    void join(bool stopFirst) {
        if (capture && stopFirst) capture->stopping = true;
        if (thread.joinable()) thread.join();
    }

    // Runs on the main loop when the source ended or failed by itself.
    void captureEnded(std::uint64_t endedGeneration) {
        // A stale generation means a later record started a new thread, and recording false means
        // stop already joined the thread and took its outcome; either way the message is dropped.
        if (endedGeneration != generation || !recording) return;
        // The thread has left its loop and is about to return, so no stop flag is needed; the join
        // also makes its writes to capture visible here.
        join(false);
        recording = false;
        lastError = capture->error;
        lost = capture->lost;
    }
};

AudioRecorder::AudioRecorder(std::shared_ptr<State> state) : state_(std::move(state)) {}
AudioRecorder::~AudioRecorder() = default;

Result<std::shared_ptr<AudioRecorder>> AudioRecorder::make(URL url, Settings settings,
                                                           std::shared_ptr<CaptureSource> source) {
    if (settings.formatID != formatMPEG4AAC)
        return Error{ErrorKind::invalidValue, "Only AAC recordings are made"};
    if (!(settings.sampleRate >= 8000 && settings.sampleRate <= 48000))
        return Error{ErrorKind::invalidValue, "The sample rate must lie between 8000 and 48000 Hz"};
    if (settings.numberOfChannels < 1 || settings.numberOfChannels > 2)
        return Error{ErrorKind::invalidValue, "A recording has one or two channels"};
    if (settings.encoderAudioQuality < 0 || settings.encoderAudioQuality > 127)
        return Error{ErrorKind::invalidValue, "The encoder quality must lie between 0 and 127"};
    if (!url.isFileURL() || url.lastPathComponent().empty())
        return Error{ErrorKind::invalidValue, "A recording goes into a local file"};
    std::error_code error;
    if (!std::filesystem::is_directory(std::filesystem::path(url.path()).parent_path(), error))
        return Error{ErrorKind::io, "The folder for the recording does not exist"};
    auto state = std::make_shared<State>(std::move(url), settings, std::move(source));
    return std::shared_ptr<AudioRecorder>(new AudioRecorder(std::move(state)));
}

bool AudioRecorder::record() {
    State& state = *state_;
    if (state.recording) return true;
    // Reaps any earlier thread, because assigning a new std::thread over a joinable one calls
    // std::terminate.
    state.join(true);

    const int rate = static_cast<int>(std::lround(state.settings.sampleRate));
    const int channels = state.settings.numberOfChannels;
    auto source = state.source ? state.source : CaptureSource::make();
    state.lost = false;
    if (!source) {
        state.lastError = Error{ErrorKind::io, "No microphone is available"};
        return false;
    }
    if (auto opened = source->open(rate, channels); !opened) {
        state.lastError = opened.error();
        return false;
    }
    auto writer = AudioFileWriter::create(state.url.path(), AudioFileWriter::Options{
                                                                .format = AudioFileWriter::Format::aacM4A,
                                                                .sampleRate = rate,
                                                                .channels = channels,
                                                                .bitRate = bitRateFor(state.settings),
                                                            });
    // The source is already open, so it is closed again, and whatever create may have left at the
    // path is removed and counted as lost.
    if (!writer) {
        source->close();
        removePartialFile(state.url.path());
        state.lastError = writer.error();
        state.lost = true;
        return false;
    }

    state.lastError.reset();
    state.recording = true;
    // Each start gets its own Capture, so an old thread's flag or error cannot reach the new
    // recording.
    auto capture = state.capture = std::make_shared<Capture>();
    state.thread = std::thread([source, writer = std::move(writer).value(), capture, channels, path = state.url.path(),
                                weak = state_->weak_from_this(), generation = ++state.generation]() mutable {
        std::vector<std::int16_t> buffer(chunkFrames * static_cast<std::size_t>(channels));
        while (!capture->stopping) {
            auto read = source->read(buffer.data(), chunkFrames);
            if (!read) {
                capture->error = read.error();
                break;
            }
            // Zero frames means the source ended, as a ToneCaptureSource does after its length;
            // the file is still finished below.
            if (read.value() == 0) break;
            if (auto wrote = writer->write(buffer.data(), read.value()); !wrote) {
                capture->error = wrote.error();
                capture->lost = true;
                break;
            }
        }
        // Every way out of the loop closes the source and finishes the file, so stop returns with
        // a readable file.
        source->close();
        if (auto finished = writer->finish(); !finished) {
            // The file's own failure is the one that says what became of the recording.
            if (!capture->lost) capture->error = finished.error();
            capture->lost = true;
        }
        if (capture->lost) {
            // Dropping the writer closes the file before it is removed.
            writer.reset();
            removePartialFile(path);
        }
        // A stop asked for on the main loop joins this thread and needs no message.
        if (capture->stopping) return;
        MainLoop::shared().post([weak, generation] {
            if (auto state = weak.lock()) state->captureEnded(generation);
        });
    });
    return true;
}

void AudioRecorder::stop() {
    State& state = *state_;
    if (!state.recording) return;
    state.join(true);
    state.recording = false;
    // After the join the thread's error and lost flag are final, so they are copied without a
    // lock.
    state.lastError = state.capture->error;
    state.lost = state.capture->lost;
}

bool AudioRecorder::isRecording() const {
    return state_->recording;
}
const URL& AudioRecorder::url() const {
    return state_->url;
}
const AudioRecorder::Settings& AudioRecorder::settings() const {
    return state_->settings;
}
std::optional<Error> AudioRecorder::lastError() const {
    return state_->lastError;
}
bool AudioRecorder::lostRecording() const {
    return state_->lost;
}

} // namespace zorvane
