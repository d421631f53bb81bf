/*
 * Decodes one audio stream of a local file with FFmpeg into interleaved signed 16-bit samples.
 * open restricts protocol, containers, codecs, probe size and stream count, picks the best audio
 * stream, discards the others and fixes the output rate and layout. Impl::nextFrame drives
 * FFmpeg's send/receive loop one decoded frame at a time, and prepareResampler rebuilds the
 * converter whenever a frame's rate, format or layout changes. read converts frames until it has
 * enough, seek repositions and resets that state, and measure sums frame durations without
 * converting.
 */
#include "platform/media/AudioDecoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/dict.h>
#include <libavutil/error.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <string>
#include <system_error>

namespace zorvane {

namespace {

// Audio containers and codecs a voice message or an audio attachment comes in; anything else is refused
// before a demuxer or decoder for it runs.
constexpr const char* allowedFormats = "mov,mp3,aac,wav,ogg,flac,matroska";
// Compared with the decoder that av_find_best_stream picks, before any codec context is opened.
constexpr std::array allowedCodecs = {AV_CODEC_ID_AAC,       AV_CODEC_ID_MP3,       AV_CODEC_ID_MP2,
                                      AV_CODEC_ID_OPUS,      AV_CODEC_ID_VORBIS,    AV_CODEC_ID_FLAC,
                                      AV_CODEC_ID_ALAC,      AV_CODEC_ID_PCM_S16LE, AV_CODEC_ID_PCM_S16BE,
                                      AV_CODEC_ID_PCM_S24LE, AV_CODEC_ID_PCM_F32LE, AV_CODEC_ID_PCM_U8};
// Damaged packets in a row after which a file counts as undecodable rather than damaged in places.
constexpr int maximumConsecutiveFailures = 200;

// An FFmpeg error code as text, appended to error messages.
std::string describe(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

Error decodeError(const std::string& message) {
    return Error{ErrorKind::dataCorrupted, message};
}

// FFmpeg logs every damaged packet on stderr by default; the decoder reports failures as values instead.
void quietFFmpegLogs() {
    static const bool once = [] {
        av_log_set_level(AV_LOG_QUIET);
        return true;
    }();
    (void)once;
}

} // namespace

struct AudioDecoder::Impl {
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    SwrContext* resampler = nullptr;
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    // Index of the chosen audio stream in format; packets of every other stream are released
    // unread.
    int stream = -1;
    int outRate = 0;
    AVChannelLayout outLayout{};
    // Stays NaN unless the container or the stream header states a positive duration.
    double declared = std::numeric_limits<double>::quiet_NaN();
    bool flushed = false; // the decoder was told the input ended
    // Set once the decoder is drained; nextFrame then returns false without reading further.
    bool ended = false;
    // Source samples decoded over the decoder's life, seeks included; zero at the end means
    // nothing decoded.
    std::int64_t framesDecoded = 0;
    // What the resampler was set up for; a stream may change its format midway.
    int inRate = 0;
    int inFormat = -1;
    AVChannelLayout inLayout{};

    // The FFmpeg free functions accept null pointers, so a partly opened Impl is torn down by the
    // same code.
    ~Impl() {
        swr_free(&resampler);
        avcodec_free_context(&codec);
        avformat_close_input(&format);
        av_packet_free(&packet);
        av_frame_free(&frame);
        av_channel_layout_uninit(&outLayout);
        av_channel_layout_uninit(&inLayout);
    }

    // The next decoded frame in `frame`; false at the end of the audio.
    Result<bool> nextFrame() {
        // Counts receive and send errors together within one call. The count resets only when a
        // call returns, so 200 errors without a good frame end the call.
        int failures = 0;
        while (!ended) {
            // Decoded frames are taken first; a packet is read only when the decoder answers
            // EAGAIN, meaning it needs input.
            int received = avcodec_receive_frame(codec, frame);
            if (received == 0) {
                // Frames without samples or rate cannot be resampled or timed (measure divides by
                // the rate), so they are skipped.
                if (frame->nb_samples <= 0 || frame->sample_rate <= 0) continue;
                framesDecoded += frame->nb_samples;
                return true;
            }
            if (received == AVERROR_EOF) break;
            if (received != AVERROR(EAGAIN)) {
                if (++failures > maximumConsecutiveFailures) return decodeError("The audio does not decode");
                continue;
            }
            // After the flush there is no more input, so the loop ends instead of reading again.
            if (flushed) break;
            int read = av_read_frame(format, packet);
            if (read < 0) {
                // The end of the file, or a file cut short: what decoded so far is the audio.
                avcodec_send_packet(codec, nullptr);
                flushed = true;
                continue;
            }
            // Packets of discarded streams are released without being sent.
            if (packet->stream_index == stream) {
                int sent = avcodec_send_packet(codec, packet);
                if (sent < 0 && sent != AVERROR(EAGAIN) && ++failures > maximumConsecutiveFailures) {
                    av_packet_unref(packet);
                    return decodeError("The audio does not decode: " + describe(sent));
                }
            }
            av_packet_unref(packet);
        }
        ended = true;
        // An empty or wholly damaged file fails here rather than reading as zero-length audio.
        if (framesDecoded == 0) return decodeError("The file holds no audio that decodes");
        return false;
    }

    // Makes resampler convert the current frame's rate, format and layout to S16 at outRate in
    // outLayout. An existing one is reused only when all three match what it was built for.
    Result<void> prepareResampler() {
        AVChannelLayout layout{};
        // A layout with no channels or an unspecified order is replaced by the default layout for
        // its count (mono at least), which the resampler can use.
        if (frame->ch_layout.nb_channels > 0 && frame->ch_layout.order != AV_CHANNEL_ORDER_UNSPEC)
            av_channel_layout_copy(&layout, &frame->ch_layout);
        else
            av_channel_layout_default(&layout, std::max(1, frame->ch_layout.nb_channels));
        if (resampler && inRate == frame->sample_rate && inFormat == frame->format &&
            av_channel_layout_compare(&inLayout, &layout) == 0) {
            av_channel_layout_uninit(&layout);
            return Result<void>::success();
        }
        swr_free(&resampler);
        av_channel_layout_uninit(&inLayout);
        // inLayout takes over the copy made above; it is uninited at the next change or in the
        // destructor.
        inLayout = layout;
        inRate = frame->sample_rate;
        inFormat = frame->format;
        int made = swr_alloc_set_opts2(&resampler, &outLayout, AV_SAMPLE_FMT_S16, outRate, &inLayout,
                                       static_cast<AVSampleFormat>(inFormat), inRate, 0, nullptr);
        if (made < 0 || swr_init(resampler) < 0) {
            swr_free(&resampler);
            return decodeError("The audio's sample format cannot be converted");
        }
        return Result<void>::success();
    }
};

AudioDecoder::AudioDecoder(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
AudioDecoder::~AudioDecoder() = default;

// A path that is not a regular file fails with io, anything the file's content causes with
// dataCorrupted, and an allocation failure with other.
Result<std::unique_ptr<AudioDecoder>> AudioDecoder::open(const std::filesystem::path& path, int sampleRate,
                                                         int channels) {
    quietFFmpegLogs();
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error))
        return Error{ErrorKind::io, "No audio file at " + path.string()};

    auto impl = std::make_unique<Impl>();
    if (!impl->packet || !impl->frame) return Error{ErrorKind::other, "Out of memory"};
    AVDictionary* options = nullptr;
    // Only these demuxers may be probed, and only the file protocol opened.
    av_dict_set(&options, "format_whitelist", allowedFormats, 0);
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    // Header probing is bounded to 1 MiB of data and 5 s of media (analyzeduration is in
    // microseconds), with at most 16 streams.
    av_dict_set(&options, "probesize", "1048576", 0);
    av_dict_set(&options, "analyzeduration", "5000000", 0);
    av_dict_set(&options, "max_streams", "16", 0);
    // "file:" keeps a name with a colon from being read as another protocol.
    std::string name = "file:" + path.string();
    int opened = avformat_open_input(&impl->format, name.c_str(), nullptr, &options);
    av_dict_free(&options);
    if (opened < 0) return decodeError("Not an audio file that can be read: " + describe(opened));
    if (int found = avformat_find_stream_info(impl->format, nullptr); found < 0)
        return decodeError("The audio file's streams cannot be read: " + describe(found));

    const AVCodec* decoder = nullptr;
    // Also hands back the decoder for that stream; a negative index means no audio stream or no
    // decoder for it.
    impl->stream = av_find_best_stream(impl->format, AVMEDIA_TYPE_AUDIO, -1, -1, &decoder, 0);
    if (impl->stream < 0 || !decoder) return decodeError("The file holds no audio stream");
    AVStream* stream = impl->format->streams[impl->stream];
    if (std::find(allowedCodecs.begin(), allowedCodecs.end(), decoder->id) == allowedCodecs.end())
        return decodeError(std::string("Audio in ") + decoder->name + " is not played");
    // Discarded streams are not demuxed.
    for (unsigned i = 0; i < impl->format->nb_streams; ++i)
        if (static_cast<int>(i) != impl->stream) impl->format->streams[i]->discard = AVDISCARD_ALL;

    impl->codec = avcodec_alloc_context3(decoder);
    if (!impl->codec) return Error{ErrorKind::other, "Out of memory"};
    if (avcodec_parameters_to_context(impl->codec, stream->codecpar) < 0 ||
        avcodec_open2(impl->codec, decoder, nullptr) < 0)
        return decodeError("The audio decoder does not accept this file");
    int sourceRate = impl->codec->sample_rate;
    int sourceChannels = impl->codec->ch_layout.nb_channels;
    // Checked on the source as the opened codec reports it, before any output is configured.
    if (sourceRate < 1000 || sourceRate > 384000 || sourceChannels < 1 || sourceChannels > 16)
        return decodeError("The audio's sample rate or channel count is out of range");

    // Example: a 6-channel 44.1 kHz file opened with 0 and 0 comes out as stereo at 44100 Hz.
    impl->outRate = sampleRate > 0 ? sampleRate : sourceRate;
    av_channel_layout_default(&impl->outLayout, channels > 0 ? channels : std::min(sourceChannels, 2));
    // Container duration is in AV_TIME_BASE units, so 3500000 gives 3.5 s. Otherwise the stream's
    // duration in its own time base is used, so 441000 at 1/44100 gives 10 s.
    if (impl->format->duration != AV_NOPTS_VALUE && impl->format->duration > 0)
        impl->declared = static_cast<double>(impl->format->duration) / AV_TIME_BASE;
    else if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0)
        impl->declared = static_cast<double>(stream->duration) * av_q2d(stream->time_base);
    return std::unique_ptr<AudioDecoder>(new AudioDecoder(std::move(impl)));
}

int AudioDecoder::sampleRate() const {
    return impl_->outRate;
}
int AudioDecoder::channels() const {
    return impl_->outLayout.nb_channels;
}
double AudioDecoder::declaredSeconds() const {
    return impl_->declared;
}

// Converts whole decoded frames, so the result may pass frames. At 44.1 kHz in and 48 kHz out,
// each 1024-sample frame gives about 1115 frames, and a request for 2400 returns after the third
// with roughly 3300.
Result<std::size_t> AudioDecoder::read(std::vector<std::int16_t>& samples, std::size_t frames) {
    const std::size_t channelCount = static_cast<std::size_t>(channels());
    std::size_t produced = 0;
    while (produced < frames) {
        auto next = impl_->nextFrame();
        if (!next) return next.error();
        if (!next.value()) {
            // Whatever the resampler still holds.
            if (!impl_->resampler) break;
            // At the end, the resampler's held samples are flushed by converting with no input.
            int pending = swr_get_out_samples(impl_->resampler, 0);
            if (pending <= 0) break;
            std::size_t start = samples.size();
            samples.resize(start + static_cast<std::size_t>(pending) * channelCount);
            // swr_convert takes byte pointers; interleaved S16 is a single plane.
            auto* out = reinterpret_cast<std::uint8_t*>(samples.data() + start);
            int converted = swr_convert(impl_->resampler, &out, pending, nullptr, 0);
            converted = std::max(converted, 0);
            samples.resize(start + static_cast<std::size_t>(converted) * channelCount);
            produced += static_cast<std::size_t>(converted);
            // Nothing more came out, so the audio has ended; produced may be below frames.
            if (converted == 0) break;
            continue;
        }
        if (auto ready = impl_->prepareResampler(); !ready) return ready.error();
        // An upper bound for this frame plus what the resampler holds. The vector grows by that
        // much and is trimmed to what was actually converted.
        int room = swr_get_out_samples(impl_->resampler, impl_->frame->nb_samples);
        if (room <= 0) continue;
        std::size_t start = samples.size();
        samples.resize(start + static_cast<std::size_t>(room) * channelCount);
        auto* out = reinterpret_cast<std::uint8_t*>(samples.data() + start);
        int converted = swr_convert(impl_->resampler, &out, room,
                                    const_cast<const std::uint8_t**>(impl_->frame->extended_data),
                                    impl_->frame->nb_samples);
        if (converted < 0) return decodeError("The audio's samples cannot be converted");
        samples.resize(start + static_cast<std::size_t>(converted) * channelCount);
        produced += static_cast<std::size_t>(converted);
    }
    return produced;
}

Result<void> AudioDecoder::seek(double seconds) {
    auto target = static_cast<std::int64_t>(std::max(0.0, seconds) * AV_TIME_BASE);
    // Stream -1 puts target in AV_TIME_BASE units, so 2.5 s becomes 2500000. A maximum of target
    // lets FFmpeg land at or before it, typically on a keyframe.
    if (int moved = avformat_seek_file(impl_->format, -1, INT64_MIN, target, target, 0); moved < 0)
        return Error{ErrorKind::io, "The audio cannot be positioned: " + describe(moved)};
    // Decoder state and buffered resampler samples belong to the old position. The resampler is
    // rebuilt by the next prepareResampler call.
    avcodec_flush_buffers(impl_->codec);
    swr_free(&impl_->resampler);
    impl_->flushed = false;
    impl_->ended = false;
    return Result<void>::success();
}

// Opens at the source rate and never resamples. Each frame adds nb_samples / sample_rate, so 1024
// samples at 48000 Hz add about 0.0213 s.
Result<double> AudioDecoder::measure(const std::filesystem::path& path, double maximumSeconds,
                                     const std::atomic<bool>* cancelled) {
    auto decoder = open(path);
    if (!decoder) return decoder.error();
    Impl& impl = *decoder.value()->impl_;
    double seconds = 0;
    // The limit is checked before each frame, so the sum can pass it by one frame; the min below
    // trims that.
    while (seconds < maximumSeconds) {
        // Cancellation is polled once per decoded frame.
        if (cancelled && cancelled->load()) return Error{ErrorKind::cancelled, "The read was cancelled"};
        auto next = impl.nextFrame();
        if (!next) return next.error();
        if (!next.value()) break;
        seconds += static_cast<double>(impl.frame->nb_samples) / impl.frame->sample_rate;
    }
    return std::min(seconds, maximumSeconds);
}

} // namespace zorvane
