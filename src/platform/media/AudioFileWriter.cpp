/*
 * Encodes interleaved 16-bit samples to AAC in an MP4 (ipod) container or to MP3 with FFmpeg.
 * create validates the options, opens the encoder in its first listed sample format, adds a
 * stream, and builds a converter that changes only the sample format. It then allocates a FIFO,
 * opens the file and writes the header. write converts each block into the FIFO and encodes whole
 * encoder-sized frames. finish encodes the remainder, flushes the encoder, writes the trailer and
 * closes the file. Calls go create, any number of write, then finish; writes after finish fail.
 */
#include "platform/media/AudioFileWriter.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
#include <libavutil/log.h>
#include <libswresample/swresample.h>
}

#include "platform/media/CaptureSource.h"

#include <algorithm>
#include <string>
#include <vector>

namespace zorvane {

namespace {

std::string describe(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

// A code of 0 means there is no FFmpeg code to describe.
Error writeError(const std::string& message, int code) {
    return Error{ErrorKind::io, code ? message + ": " + describe(code) : message};
}

} // namespace

struct AudioFileWriter::Impl {
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    AVStream* stream = nullptr;
    SwrContext* converter = nullptr;
    AVAudioFifo* fifo = nullptr;
    AVFrame* frame = av_frame_alloc();
    AVPacket* packet = av_packet_alloc();
    int channels = 1;
    // Frames accepted after conversion, including those still waiting in fifo.
    std::int64_t written = 0;
    // Next frame's timestamp in samples, matching the codec time base of 1/sampleRate.
    std::int64_t nextPts = 0;
    bool headerWritten = false;
    bool finished = false;

    ~Impl() {
        // Closes the file if finish did not. The free functions accept null, so a partly built
        // Impl from a failed create is released by the same code.
        if (format && format->pb) avio_closep(&format->pb);
        avformat_free_context(format);
        avcodec_free_context(&codec);
        swr_free(&converter);
        if (fifo) av_audio_fifo_free(fifo);
        av_frame_free(&frame);
        av_packet_free(&packet);
    }

    // Hands `input` (null: the end) to the encoder and writes every packet it gives back.
    Result<void> encode(AVFrame* input) {
        if (int sent = avcodec_send_frame(codec, input); sent < 0)
            return writeError("The audio does not encode", sent);
        for (;;) {
            int received = avcodec_receive_packet(codec, packet);
            // EAGAIN means the encoder wants more input; EOF means it is fully flushed after a
            // null frame.
            if (received == AVERROR(EAGAIN) || received == AVERROR_EOF) return Result<void>::success();
            if (received < 0) return writeError("The audio does not encode", received);
            // The muxer may change stream->time_base when it writes the header, so timestamps are
            // converted from the codec's base.
            av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
            packet->stream_index = stream->index;
            int wrote = av_interleaved_write_frame(format, packet);
            if (wrote < 0) return writeError("The audio file cannot be written", wrote);
        }
    }

    // Encodes whole encoder frames from the queue; with `all`, also the last partial one.
    Result<void> drain(bool all) {
        // An encoder without a fixed frame size (0) is fed 1024-sample frames.
        const int frameSize = codec->frame_size > 0 ? codec->frame_size : 1024;
        // Example with frameSize 1024: writing 1500 frames encodes one frame and leaves 476
        // queued. Another 1500 makes 1976, encodes one more and leaves 952.
        while (av_audio_fifo_size(fifo) >= frameSize || (all && av_audio_fifo_size(fifo) > 0)) {
            int count = std::min(frameSize, av_audio_fifo_size(fifo));
            // av_frame_get_buffer needs a frame without buffers, so the previous ones are released
            // first.
            av_frame_unref(frame);
            frame->nb_samples = count;
            frame->format = codec->sample_fmt;
            frame->sample_rate = codec->sample_rate;
            av_channel_layout_copy(&frame->ch_layout, &codec->ch_layout);
            if (int made = av_frame_get_buffer(frame, 0); made < 0) return writeError("Out of memory", made);
            if (av_audio_fifo_read(fifo, reinterpret_cast<void**>(frame->data), count) < count)
                return writeError("The audio queue failed", 0);
            // Timestamps count samples: 1024-sample frames get pts 0, 1024, 2048 and so on.
            frame->pts = nextPts;
            nextPts += count;
            if (auto encoded = encode(frame); !encoded) return encoded;
        }
        return Result<void>::success();
    }
};

AudioFileWriter::AudioFileWriter(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
AudioFileWriter::~AudioFileWriter() = default;

Result<std::unique_ptr<AudioFileWriter>> AudioFileWriter::create(const std::filesystem::path& path,
                                                                 Options options) {
    av_log_set_level(AV_LOG_QUIET);
    // Only 8 to 48 kHz, mono or stereo; the two fixed planes in write rely on at most two
    // channels.
    if (options.sampleRate < 8000 || options.sampleRate > 48000 || options.channels < 1 ||
        options.channels > 2)
        return Error{ErrorKind::invalidValue, "Unsupported sample rate or channel count"};
    auto impl = std::make_unique<Impl>();
    if (!impl->frame || !impl->packet) return Error{ErrorKind::other, "Out of memory"};
    impl->channels = options.channels;

    const bool aac = options.format == Format::aacM4A;
    // ipod is FFmpeg's muxer for MP4 audio files of the .m4a kind.
    const char* container = aac ? "ipod" : "mp3";
    const AVCodec* encoder =
        aac ? avcodec_find_encoder(AV_CODEC_ID_AAC) : avcodec_find_encoder_by_name("libmp3lame");
    if (!encoder) return Error{ErrorKind::other, aac ? "No AAC encoder" : "No MP3 encoder"};
    if (int made = avformat_alloc_output_context2(&impl->format, nullptr, container, nullptr); made < 0)
        return writeError("The audio container cannot be made", made);

    impl->codec = avcodec_alloc_context3(encoder);
    if (!impl->codec) return Error{ErrorKind::other, "Out of memory"};
    impl->codec->sample_rate = options.sampleRate;
    av_channel_layout_default(&impl->codec->ch_layout, options.channels);
    impl->codec->sample_fmt = encoder->sample_fmts ? encoder->sample_fmts[0] : AV_SAMPLE_FMT_FLTP;
    impl->codec->bit_rate = options.bitRate;
    impl->codec->time_base = AVRational{1, options.sampleRate};
    // Containers that keep codec setup in their header need it as extradata, which the encoder
    // produces only when this flag is set before it opens.
    if (impl->format->oformat->flags & AVFMT_GLOBALHEADER) impl->codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (int opened = avcodec_open2(impl->codec, encoder, nullptr); opened < 0)
        return writeError("The audio encoder does not accept these settings", opened);

    impl->stream = avformat_new_stream(impl->format, nullptr);
    if (!impl->stream) return Error{ErrorKind::other, "Out of memory"};
    impl->stream->time_base = impl->codec->time_base;
    // Copied after avcodec_open2 so the stream's parameters carry the opened encoder's setup.
    avcodec_parameters_from_context(impl->stream->codecpar, impl->codec);

    // Both sides share rate and layout, so only interleaved S16 is turned into the encoder's
    // sample format.
    if (swr_alloc_set_opts2(&impl->converter, &impl->codec->ch_layout, impl->codec->sample_fmt,
                            options.sampleRate, &impl->codec->ch_layout, AV_SAMPLE_FMT_S16,
                            options.sampleRate, 0, nullptr) < 0 ||
        swr_init(impl->converter) < 0)
        return Error{ErrorKind::other, "The audio converter cannot be made"};
    // 4096 frames is the starting capacity; writes grow it.
    impl->fifo = av_audio_fifo_alloc(impl->codec->sample_fmt, options.channels, 4096);
    if (!impl->fifo) return Error{ErrorKind::other, "Out of memory"};

    // "file:" keeps a colon in the name from selecting another protocol.
    std::string name = "file:" + path.string();
    if (int opened = avio_open(&impl->format->pb, name.c_str(), AVIO_FLAG_WRITE); opened < 0)
        return writeError("The audio file cannot be created", opened);
    // Any failure above returns early, and the Impl destructor releases what was made.
    if (int wrote = avformat_write_header(impl->format, nullptr); wrote < 0)
        return writeError("The audio file's header cannot be written", wrote);
    impl->headerWritten = true;
    return std::unique_ptr<AudioFileWriter>(new AudioFileWriter(std::move(impl)));
}

Result<void> AudioFileWriter::write(const std::int16_t* samples, std::size_t frames) {
    Impl& impl = *impl_;
    if (impl.finished) return Error{ErrorKind::invalidValue, "The audio file is already finished"};
    if (frames == 0) return Result<void>::success();
    // The encoder's sample format, planar or not: at most two planes.
    std::vector<std::uint8_t> planes[2];
    std::uint8_t* out[2] = {};
    int bytesPerSample = av_get_bytes_per_sample(impl.codec->sample_fmt);
    bool planar = av_sample_fmt_is_planar(impl.codec->sample_fmt);
    // Planar formats get one plane per channel of frames samples; packed formats get one plane of
    // frames × channels samples. For example, stereo planar float with 1000 frames gives two
    // 4000-byte planes.
    for (int p = 0; p < (planar ? impl.channels : 1); ++p) {
        planes[p].resize(frames * static_cast<std::size_t>(bytesPerSample) * (planar ? 1 : impl.channels));
        out[p] = planes[p].data();
    }
    const auto* in = reinterpret_cast<const std::uint8_t*>(samples);
    // The rates match, so output space equal to the input count holds the whole block.
    int converted = swr_convert(impl.converter, out, static_cast<int>(frames), &in, static_cast<int>(frames));
    if (converted < 0) return writeError("The samples cannot be converted", converted);
    if (av_audio_fifo_write(impl.fifo, reinterpret_cast<void**>(out), converted) < converted)
        return Error{ErrorKind::other, "Out of memory"};
    impl.written += converted;
    // Only whole encoder frames are encoded here; the tail waits in fifo for more samples or for
    // finish.
    return impl.drain(false);
}

Result<void> AudioFileWriter::finish() {
    Impl& impl = *impl_;
    if (impl.finished) return Result<void>::success();
    // Set first, so writes are refused from here on even if a later step fails, and a second call
    // returns at once.
    impl.finished = true;
    if (auto drained = impl.drain(true); !drained) return drained;
    // A null frame tells the encoder the input has ended, releasing the packets it still holds.
    if (auto flushed = impl.encode(nullptr); !flushed) return flushed;
    if (int wrote = av_write_trailer(impl.format); wrote < 0)
        return writeError("The audio file cannot be finished", wrote);
    // Closed here so an error in the last write surfaces; the destructor then finds pb null.
    if (int closed = avio_closep(&impl.format->pb); closed < 0)
        return writeError("The audio file cannot be closed", closed);
    return Result<void>::success();
}

std::int64_t AudioFileWriter::framesWritten() const {
    return impl_->written;
}

// Reads the tone in blocks of up to 1024 interleaved frames and writes each one. It stops when the
// source returns 0, then finishes the file.
Result<void> writeToneFile(const std::filesystem::path& path, double seconds,
                           AudioFileWriter::Options options, double frequency) {
    auto writer = AudioFileWriter::create(path, options);
    if (!writer) return writer.error();
    ToneCaptureSource tone(seconds, frequency);
    if (auto opened = tone.open(options.sampleRate, options.channels); !opened) return opened;
    std::vector<std::int16_t> buffer(1024 * static_cast<std::size_t>(options.channels));
    for (;;) {
        auto read = tone.read(buffer.data(), 1024);
        if (!read) return read.error();
        if (read.value() == 0) break;
        if (auto wrote = writer.value()->write(buffer.data(), read.value()); !wrote) return wrote;
    }
    return writer.value()->finish();
}

} // namespace zorvane
