/*
 * Turns PCM input into a compressed or plain audio file through FFmpeg, and lists which encoders
 * and output formats can be chosen for that. Create opens the codec, the container, the file and
 * the resampler. Write then converts each block to the encoder's sample format and queues it in a
 * FIFO, EncodeFifo cuts the queue into encoder frames, and Drain moves finished packets into the
 * container. Finish pushes out what each stage still holds and writes the trailer, so it has to
 * come after the last Write. All stages share one State, whose destructor deletes the file unless
 * Finish succeeded.
 */
#include "platform/ffmpeg/FfmpegMedia.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <cstdio>

namespace {

// av_strerror writes a generic text even for a code it does not know, so the result is usable in
// every error message.
std::string AvText(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

// Relies on the order of FFmpeg's codec IDs: the PCM ones open the audio range and ADPCM_IMA_QT is
// the first one after them. ADPCM therefore does not count as PCM.
bool IsPcm(AVCodecID id)
{
    return id >= AV_CODEC_ID_FIRST_AUDIO && id < AV_CODEC_ID_ADPCM_IMA_QT;
}

// The container of an encoder's output: a WAV file for PCM and the codecs it holds without
// losing their timing, the codec's own container for the others.
const char* ContainerOf(AVCodecID id)
{
    switch (id) {
    case AV_CODEC_ID_FLAC:
        return "flac";
    case AV_CODEC_ID_MP3:
        return "mp3";
    case AV_CODEC_ID_VORBIS:
    case AV_CODEC_ID_SPEEX:  // a WAV file of Speex reads back as a fraction of its length
        return "ogg";
    case AV_CODEC_ID_OPUS:
        return "opus";
    case AV_CODEC_ID_AAC:
        return "m4a";
    default:
        break;
    }
    const AVOutputFormat* wav = av_guess_format("wav", nullptr, nullptr);
    // Only a definite 1 is accepted. Zero means the codec does not fit, and a negative result
    // means the muxer cannot tell; both end in nullptr, which makes Usable reject the encoder.
    if (wav && avformat_query_codec(wav, id, FF_COMPLIANCE_NORMAL) == 1)
        return "wav";
    return nullptr;
}

std::vector<int32_t> BitRatesOf(AVCodecID id)
{
    switch (id) {
    case AV_CODEC_ID_MP3:
        return {96000, 128000, 160000, 192000, 256000, 320000};
    case AV_CODEC_ID_OPUS:
        return {64000, 96000, 128000, 160000, 192000, 256000};
    case AV_CODEC_ID_VORBIS:
        return {96000, 128000, 160000, 192000, 256000, 320000};
    default:
        return {96000, 128000, 160000, 192000, 256000};
    }
}

// Accepts null, so the result of a lookup by name can be passed in directly. An encoder without a
// container from ContainerOf is refused, which is why Create can use that name unchecked.
bool Usable(const AVCodec* c)
{
    return c && c->type == AVMEDIA_TYPE_AUDIO && av_codec_is_encoder(c) &&
           !(c->capabilities & (AV_CODEC_CAP_EXPERIMENTAL | AV_CODEC_CAP_HARDWARE)) && ContainerOf(c->id);
}

// The order of the wanted list decides, not the order in which the codec lists its formats: a
// codec offering FLTP and S16 gets S16. The input width matters only when the codec publishes no
// list.
AVSampleFormat PickSampleFormat(const AVCodec* c, int32_t bits)
{
    if (!c->sample_fmts)
        return bits == 8 ? AV_SAMPLE_FMT_U8 : AV_SAMPLE_FMT_S16;
    const AVSampleFormat wanted[] = {AV_SAMPLE_FMT_S16, AV_SAMPLE_FMT_S16P, AV_SAMPLE_FMT_FLTP, AV_SAMPLE_FMT_FLT};
    for (AVSampleFormat w : wanted)
        for (const AVSampleFormat* f = c->sample_fmts; *f != AV_SAMPLE_FMT_NONE; ++f)
            if (*f == w)
                return w;
    // Reached by codecs with none of the wanted formats: pcm_u8 lists only U8 and so gets U8.
    return c->sample_fmts[0];
}

} // namespace

std::vector<MediaEncoderEntry> FfmpegListAudioEncoders()
{
    std::vector<MediaEncoderEntry> list;
    void* it = nullptr;
    while (const AVCodec* c = av_codec_iterate(&it)) {
        if (!Usable(c))
            continue;
        list.push_back({c->name, c->long_name ? c->long_name : c->name});
    }
    return list;
}

// Gives an empty list for an unusable encoder, a rate of zero or less, or anything but one or two
// channels. Otherwise there is one output rate, with several entries for a lossy codec and a
// single one for the rest.
std::vector<MediaEncoderFormat> FfmpegEncoderFormats(const std::string& encoder, int32_t rate, int32_t channels)
{
    std::vector<MediaEncoderFormat> out;
    const AVCodec* c = avcodec_find_encoder_by_name(encoder.c_str());
    if (!Usable(c) || rate <= 0 || channels < 1 || channels > 2)
        return out;
    std::vector<int32_t> rates;
    if (!c->supported_samplerates) {
        rates.push_back(rate);
    } else {
        bool takesRate = false;
        // FFmpeg ends the rate list with a zero, which stops this loop and the two below.
        for (const int* r = c->supported_samplerates; *r; ++r)
            takesRate = takesRate || *r == rate;
        if (takesRate) {
            rates.push_back(rate);
        } else {
            // The nearest rate above the source's, or the highest there is.
            int32_t best = 0;
            // With 24000 and 48000 on offer, a source at 44100 gets 48000. A source at 96000 finds
            // nothing above it, best stays 0, and the second loop picks 48000 as the highest.
            for (const int* r = c->supported_samplerates; *r; ++r)
                if (*r > rate && (best == 0 || *r < best))
                    best = *r;
            if (best == 0)
                for (const int* r = c->supported_samplerates; *r; ++r)
                    best = std::max(best, int32_t(*r));
            rates.push_back(best);
        }
    }
    const bool lossy = !IsPcm(c->id) && c->id != AV_CODEC_ID_FLAC && c->id != AV_CODEC_ID_WAVPACK &&
                       c->id != AV_CODEC_ID_ALAC && c->id != AV_CODEC_ID_TTA;
    for (int32_t r : rates) {
        if (lossy) {
            // Formats carry bytes per second, so 128000 bits become 16000 here and Create
            // multiplies by 8 to get 128000 back.
            for (int32_t bitRate : BitRatesOf(c->id))
                out.push_back({r, channels, bitRate / 8, true});
        } else {
            int bytes = av_get_bits_per_sample(c->id) / 8;
            // Codecs without a fixed sample width, such as FLAC, report 0 bits and are counted as
            // 16-bit. Stereo at 44100 then gives 44100 * 2 * 2 = 176400, the uncompressed rate;
            // Create does not use it because the entry is not lossy.
            if (bytes <= 0)
                bytes = 2;
            out.push_back({r, channels, r * channels * bytes, false});
        }
    }
    return out;
}

// Falls back to "wav" for a name FFmpeg does not know.
std::string FfmpegEncoderFileExtension(const std::string& encoder)
{
    const AVCodec* c = avcodec_find_encoder_by_name(encoder.c_str());
    const char* container = c ? ContainerOf(c->id) : nullptr;
    return container ? container : "wav";
}

// Everything one encoding owns. Members start out null, so the destructor can run after Create
// stopped at any step.
struct FfmpegEncoder::State {
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    SwrContext* resampler = nullptr;
    AVAudioFifo* fifo = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    // Owned by format and freed with it.
    AVStream* stream = nullptr;
    // Samples per channel handed to the encoder at a time.
    int frameSize = 0;
    int inBlockAlign = 0;
    // Position of the next frame, counted in output samples because the codec's time base is 1 /
    // output rate.
    int64_t pts = 0;
    bool headerWritten = false;
    bool finished = false;
    // Stays empty until the file has been opened for writing; the destructor removes only a file
    // named here.
    std::string path;

    ~State()
    {
        av_audio_fifo_free(fifo);
        swr_free(&resampler);
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&codec);
        if (format) {
            if (!(format->oformat->flags & AVFMT_NOFILE))
                avio_closep(&format->pb);
            avformat_free_context(format);
        }
        // Comes after the close above, since Windows does not delete a file that is still open
        // this way.
        if (!finished && !path.empty())
            std::remove(path.c_str());
    }
};

FfmpegEncoder::FfmpegEncoder() : m_state(std::make_unique<State>()) {}
FfmpegEncoder::~FfmpegEncoder() = default;

std::unique_ptr<MediaEncoder> FfmpegEncoder::Create(const std::string& path, const std::string& encoder,
                                                   const MediaEncoderFormat& output, int32_t channels, int32_t rate,
                                                   int32_t bits, std::string* error)
{
    // Sets the log level for the whole process, not just for this encoder.
    av_log_set_level(AV_LOG_QUIET);
    std::unique_ptr<FfmpegEncoder> e(new FfmpegEncoder());
    State& s = *e->m_state;
    // Returning nullptr also destroys e, so its State releases whatever had been built so far.
    auto fail = [&](const std::string& why) -> std::unique_ptr<MediaEncoder> {
        if (error)
            *error = why;
        return nullptr;
    };
    if ((bits != 8 && bits != 16) || channels < 1 || channels > 2 || rate <= 0)
        return fail("unsupported input format");
    // Without a name the output is plain PCM of the input's own width.
    const std::string name = encoder.empty() ? (bits == 8 ? "pcm_u8" : "pcm_s16le") : encoder;
    const AVCodec* c = avcodec_find_encoder_by_name(name.c_str());
    if (!Usable(c))
        return fail("no such encoder: " + name);
    const int outChannels = output.mf_Channels > 0 ? output.mf_Channels : channels;
    const int outRate = output.mf_SampleRate > 0 ? output.mf_SampleRate : rate;
    // The muxer that writes m4a files is registered in FFmpeg as "ipod", so the extension cannot
    // be used as its name.
    int rc = avformat_alloc_output_context2(&s.format, nullptr, ContainerOf(c->id) == std::string("m4a") ? "ipod"
                                                                : ContainerOf(c->id),
                                            path.c_str());
    if (rc < 0 || !s.format)
        return fail("no container: " + AvText(rc));
    s.codec = avcodec_alloc_context3(c);
    if (!s.codec)
        return fail("out of memory");
    s.codec->sample_fmt = PickSampleFormat(c, bits);
    s.codec->sample_rate = outRate;
    av_channel_layout_default(&s.codec->ch_layout, outChannels);
    s.codec->time_base = AVRational{1, outRate};
    if (output.mf_Lossy && output.mf_AvgBytesPerSec > 0)
        s.codec->bit_rate = int64_t(output.mf_AvgBytesPerSec) * 8;
    // Such containers keep the codec's setup data in their own header. The flag must be set before
    // avcodec_open2, which produces that data, and the parameters are copied to the stream only
    // afterwards.
    if (s.format->oformat->flags & AVFMT_GLOBALHEADER)
        s.codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    rc = avcodec_open2(s.codec, c, nullptr);
    if (rc < 0)
        return fail("encoder does not open: " + AvText(rc));
    s.stream = avformat_new_stream(s.format, nullptr);
    if (!s.stream || avcodec_parameters_from_context(s.stream->codecpar, s.codec) < 0)
        return fail("no stream");
    s.stream->time_base = s.codec->time_base;
    rc = avio_open(&s.format->pb, path.c_str(), AVIO_FLAG_WRITE);
    if (rc < 0)
        return fail("cannot create the file: " + AvText(rc));
    // Set only once the open has succeeded, so a failure before this point leaves a file already
    // at that path alone.
    s.path = path;
    rc = avformat_write_header(s.format, nullptr);
    if (rc < 0)
        return fail("cannot write the header: " + AvText(rc));
    s.headerWritten = true;

    AVChannelLayout in = {};
    av_channel_layout_default(&in, channels);
    rc = swr_alloc_set_opts2(&s.resampler, &s.codec->ch_layout, s.codec->sample_fmt, outRate, &in,
                             bits == 8 ? AV_SAMPLE_FMT_U8 : AV_SAMPLE_FMT_S16, rate, 0, nullptr);
    av_channel_layout_uninit(&in);
    if (rc < 0 || swr_init(s.resampler) < 0)
        return fail("no conversion");
    // Codecs with a fixed frame size must get exactly that many samples per frame, except for the
    // last one. The others take any count and are fed 4096 at a time.
    s.frameSize = s.codec->frame_size > 0 && !(c->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE)
                      ? s.codec->frame_size
                      : 4096;
    // The size is only a start, as av_audio_fifo_write enlarges the queue when needed.
    s.fifo = av_audio_fifo_alloc(s.codec->sample_fmt, outChannels, s.frameSize * 2);
    s.frame = av_frame_alloc();
    s.packet = av_packet_alloc();
    if (!s.fifo || !s.frame || !s.packet)
        return fail("out of memory");
    s.inBlockAlign = channels * bits / 8;
    return e;
}

// Must run after every frame sent, or the encoder may refuse the next one. EAGAIN means it wants
// more input, and EOF that it has been flushed and emptied; both are normal ends.
bool FfmpegEncoder::Drain()
{
    State& s = *m_state;
    for (;;) {
        const int rc = avcodec_receive_packet(s.codec, s.packet);
        if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF)
            return true;
        if (rc < 0) {
            m_error = "encoding failed: " + AvText(rc);
            return false;
        }
        // The muxer may have replaced the stream's time base when the header was written, so
        // packet times are converted from the codec's.
        av_packet_rescale_ts(s.packet, s.codec->time_base, s.stream->time_base);
        s.packet->stream_index = s.stream->index;
        const int w = av_interleaved_write_frame(s.format, s.packet);
        av_packet_unref(s.packet);
        if (w < 0) {
            m_error = "write failed: " + AvText(w);
            return false;
        }
    }
}

// With a frame size of 1024 and 2500 samples queued, two frames go out at pts 0 and 1024, and 452
// samples wait for the next call. With flush set they go out as a short last frame at pts 2048.
bool FfmpegEncoder::EncodeFifo(bool flush)
{
    State& s = *m_state;
    while (av_audio_fifo_size(s.fifo) >= s.frameSize || (flush && av_audio_fifo_size(s.fifo) > 0)) {
        const int n = std::min(av_audio_fifo_size(s.fifo), s.frameSize);
        // The encoder may still hold a reference to the previous samples, so each frame gets a new
        // buffer instead of overwriting the old one.
        av_frame_unref(s.frame);
        s.frame->nb_samples = n;
        s.frame->format = s.codec->sample_fmt;
        s.frame->sample_rate = s.codec->sample_rate;
        av_channel_layout_copy(&s.frame->ch_layout, &s.codec->ch_layout);
        if (av_frame_get_buffer(s.frame, 0) < 0) {
            m_error = "out of memory";
            return false;
        }
        if (av_audio_fifo_read(s.fifo, reinterpret_cast<void**>(s.frame->data), n) != n) {
            m_error = "buffer failure";
            return false;
        }
        s.frame->pts = s.pts;
        s.pts += n;
        const int rc = avcodec_send_frame(s.codec, s.frame);
        if (rc < 0) {
            m_error = "encoding failed: " + AvText(rc);
            return false;
        }
        if (!Drain())
            return false;
    }
    return true;
}

// Takes whole sample blocks: with 4-byte blocks, 10 bytes count as 2 frames and the last 2 bytes
// are not kept for the next call. Once an error text is set or Finish has succeeded, it refuses
// further data.
bool FfmpegEncoder::Write(const uint8_t* data, int32_t bytes)
{
    State& s = *m_state;
    if (s.finished || !m_error.empty())
        return false;
    const int frames = bytes / s.inBlockAlign;
    if (frames <= 0)
        return true;
    m_inputBytes += int64_t(frames) * s.inBlockAlign;
    // An upper bound that includes samples the resampler has kept back; swr_convert returns the
    // number really produced.
    const int room = swr_get_out_samples(s.resampler, frames);
    if (room < 0)
        return false;
    uint8_t** planes = nullptr;
    int lineSize = 0;
    if (av_samples_alloc_array_and_samples(&planes, &lineSize, s.codec->ch_layout.nb_channels, room + 16,
                                           s.codec->sample_fmt, 0) < 0) {
        m_error = "out of memory";
        return false;
    }
    const uint8_t* in[1] = {data};
    const int got = swr_convert(s.resampler, planes, room + 16, in, frames);
    bool ok = got >= 0 && av_audio_fifo_write(s.fifo, reinterpret_cast<void**>(planes), got) == got;
    // The samples are one allocation and the pointer array another, so both are freed, samples
    // first.
    av_freep(&planes[0]);
    av_freep(&planes);
    if (!ok) {
        m_error = "conversion failed";
        return false;
    }
    return EncodeFifo(false);
}

// Empties the stages in the order the data passes them: resampler, FIFO, encoder, container. After
// a success, further calls only repeat the result.
bool FfmpegEncoder::Finish()
{
    State& s = *m_state;
    if (s.finished)
        return m_error.empty();
    bool ok = m_error.empty();
    if (ok) {
        // What the resampler still holds.
        const int room = swr_get_out_samples(s.resampler, 0);
        if (room > 0) {
            uint8_t** planes = nullptr;
            int lineSize = 0;
            if (av_samples_alloc_array_and_samples(&planes, &lineSize, s.codec->ch_layout.nb_channels, room,
                                                   s.codec->sample_fmt, 0) >= 0) {
                const int got = swr_convert(s.resampler, planes, room, nullptr, 0);
                if (got > 0)
                    av_audio_fifo_write(s.fifo, reinterpret_cast<void**>(planes), got);
                av_freep(&planes[0]);
                av_freep(&planes);
            }
        }
        ok = EncodeFifo(true);
    }
    if (ok) {
        // A null frame tells the encoder that no more input follows, so Drain receives its delayed
        // packets until EOF.
        avcodec_send_frame(s.codec, nullptr);
        ok = Drain();
    }
    if (ok) {
        const int rc = av_write_trailer(s.format);
        if (rc < 0) {
            m_error = "cannot finish the file: " + AvText(rc);
            ok = false;
        }
    }
    if (ok && !(s.format->oformat->flags & AVFMT_NOFILE)) {
        // Output is buffered, so a failed write, for instance on a full disk, may show only here.
        // It has to be read before the close, which clears pb.
        if (s.format->pb && s.format->pb->error < 0) {
            m_error = "write failed";
            ok = false;
        }
        avio_closep(&s.format->pb);
    }
    // After a failure this stays false, and the destructor deletes the incomplete file.
    s.finished = ok;
    return ok;
}
