/*
 * Decodes the audio of a media file to interleaved 8- or 16-bit PCM through FFmpeg, and adds
 * helpers that measure a video, count streams and join a video with a sound in an AVI file. Open
 * sets up the demuxer and decoder, fixes the output format and decodes the first samples. Read
 * hands out the pending bytes and calls Refill when they are used up; Refill moves packets into
 * the decoder and converts the frames that come out. SeekToFrame repositions the demuxer and
 * leaves a target, up to which Refill drops samples. These methods share one State, and a failure
 * ends decoding until a seek.
 */
#include "platform/ffmpeg/FfmpegMedia.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

namespace {

constexpr unsigned kWholeFileThreads = 4;

std::string AvText(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

} // namespace

// Owns the FFmpeg objects of one decoder. The pointers start as null and the free functions in the
// destructor accept null, so Open can give up at any step and what exists by then is released.
struct FfmpegDecoder::State {
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    SwrContext* resampler = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    int stream = -1;
    bool inputDone = false;   // the demuxer ran dry; the decoder is being drained
    bool decoderDone = false; // nothing more comes out
    std::vector<uint8_t> pending;
    // Byte offset of the first unread byte in `pending`; when it reaches the size, the buffer is
    // used up.
    size_t pendingAt = 0;
    int64_t nextFrame = 0; // the sample frame the next decoded frame starts at, as far as known
    int64_t skipTo = -1;   // after a seek: frames before this one are dropped
    int inChannels = 0;    // the frames' layout the resampler was made for
    int inFormat = -1;

    ~State()
    {
        swr_free(&resampler);
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&codec);
        avformat_close_input(&format);
    }
};

FfmpegDecoder::FfmpegDecoder() : m_state(std::make_unique<State>()) {}
// Defined here, where State is complete, because destroying the owned State needs its full
// definition.
FfmpegDecoder::~FfmpegDecoder() = default;

std::unique_ptr<MediaDecoder> FfmpegDecoder::Open(const std::string& path, std::string* error, bool wholeFile)
{
    // This setting applies to FFmpeg in the whole process, not just to this decoder.
    av_log_set_level(AV_LOG_QUIET);
    std::unique_ptr<FfmpegDecoder> d(new FfmpegDecoder());
    State& s = *d->m_state;
    // Reports the reason, if the caller wants one, and returns null; `d` then goes out of scope
    // and closes what was opened.
    auto fail = [&](const std::string& why) -> std::unique_ptr<MediaDecoder> {
        if (error)
            *error = why;
        return nullptr;
    };
    int rc = avformat_open_input(&s.format, path.c_str(), nullptr, nullptr);
    if (rc < 0)
        return fail("cannot open: " + AvText(rc));
    rc = avformat_find_stream_info(s.format, nullptr);
    if (rc < 0)
        return fail("no stream information: " + AvText(rc));
    const AVCodec* codec = nullptr;
    s.stream = av_find_best_stream(s.format, AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
    if (s.stream < 0 || !codec)
        return fail("no audio stream");
    AVStream* st = s.format->streams[s.stream];
    s.codec = avcodec_alloc_context3(codec);
    if (!s.codec || avcodec_parameters_to_context(s.codec, st->codecpar) < 0)
        return fail("no decoder");
    // Tells the decoder the unit of the packet timestamps, which Refill later relies on to place
    // frames.
    s.codec->pkt_timebase = st->time_base;
    // A file read whole (an import) is decoded as fast as it can be: frames on up to four
    // threads. The stream's one reader (demuxing, conversion) keeps no more busy: further ones
    // mostly sleep and are woken frame by frame, which made a FLAC import half again as slow.
    // A look into a file or a sound that plays keeps one thread: nothing waits for frames
    // decoded ahead.
    s.codec->thread_count = wholeFile ? int(std::clamp(std::thread::hardware_concurrency(), 1u, kWholeFileThreads)) : 1;
    rc = avcodec_open2(s.codec, codec, nullptr);
    if (rc < 0)
        return fail("decoder does not open: " + AvText(rc));
    const int channels = s.codec->ch_layout.nb_channels;
    if (channels < 1 || channels > 64 || s.codec->sample_rate <= 0 || s.codec->sample_rate > 1000000)
        return fail("no usable audio format");
    // Lets the demuxer skip the data of the other streams. Refill still checks the stream index of
    // the packets it gets.
    for (unsigned i = 0; i < s.format->nb_streams; ++i)
        if (int(i) != s.stream)
            s.format->streams[i]->discard = AVDISCARD_ALL;

    MediaAudioFormat& f = d->m_format;
    // More than two channels are mixed down to stereo by the resampler; mono stays mono.
    f.ma_Channels = channels > 2 ? 2 : channels;
    f.ma_SampleRate = s.codec->sample_rate;
    // Planar and packed variants of a format are treated alike. Unsigned 8-bit sound stays 8-bit,
    // and every other format becomes 16-bit.
    const AVSampleFormat packed = av_get_packed_sample_fmt(s.codec->sample_fmt);
    f.ma_Bits = packed == AV_SAMPLE_FMT_U8 ? 8 : 16;
    f.ma_BlockAlign = f.ma_Channels * f.ma_Bits / 8;
    f.ma_CodecName = codec->name;
    // In units of 100 ns, 10,000,000 to the second. The stream's own length is preferred and the
    // container's is the fallback: 441000 units of 1/44100 s become 100,000,000.
    int64_t duration = AV_NOPTS_VALUE;
    if (st->duration != AV_NOPTS_VALUE && st->duration > 0)
        duration = av_rescale_q(st->duration, st->time_base, AVRational{1, 10000000});
    else if (s.format->duration != AV_NOPTS_VALUE && s.format->duration > 0)
        duration = av_rescale(s.format->duration, 10000000, AV_TIME_BASE);
    f.ma_NoDuration = duration == AV_NOPTS_VALUE || duration <= 0;
    f.ma_Duration = f.ma_NoDuration ? 0 : duration;
    f.ma_Seekable = s.format->pb && (s.format->pb->seekable & AVIO_SEEKABLE_NORMAL);

    s.packet = av_packet_alloc();
    s.frame = av_frame_alloc();
    if (!s.packet || !s.frame)
        return fail("out of memory");
    // Decoding starts here, so a file without usable sound is refused at once and not at the first
    // Read. The samples stay pending and are the first ones Read returns.
    if (!d->Refill() && s.pending.empty())
        return fail(d->m_error.empty() ? "no audio samples" : d->m_error);
    return d;
}

int64_t FfmpegDecoder::DurationFrames() const
{
    if (m_format.ma_NoDuration)
        return 0;
    // 2.5 s is 25,000,000 units, which at 44100 Hz gives 110250 frames. av_rescale keeps the
    // product from overflowing 64 bits.
    return av_rescale(m_format.ma_Duration, m_format.ma_SampleRate, 10000000);
}

// Decodes until at least one converted frame is pending; false at the end or after a failure.
bool FfmpegDecoder::Refill()
{
    // Whatever is still pending is thrown away, so this may be called only when the buffer is used
    // up. Each round first asks the decoder for a frame and feeds it a packet only if it has none.
    State& s = *m_state;
    s.pending.clear();
    s.pendingAt = 0;
    while (!s.decoderDone) {
        int rc = avcodec_receive_frame(s.codec, s.frame);
        if (rc == 0) {
            const int inChannels = s.frame->ch_layout.nb_channels;
            // The decoder's own layout follows each frame, so a change is measured against the
            // frames the resampler was made for: fed other planes, it reads past them.
            const bool changed = s.resampler ? inChannels != s.inChannels || s.frame->format != s.inFormat
                                             : inChannels != s.codec->ch_layout.nb_channels;
            if (changed || s.frame->sample_rate != m_format.ma_SampleRate || s.frame->nb_samples <= 0) {
                // A stream that changes its format in the middle is not followed.
                av_frame_unref(s.frame);
                m_error = "the audio format changes within the stream";
                // Marks the end so that later calls return false at once instead of decoding on.
                // Samples already handed out stay valid, and m_error keeps the reason for Read.
                s.decoderDone = true;
                return false;
            }
            if (!s.resampler) {
                AVChannelLayout out = {};
                av_channel_layout_default(&out, m_format.ma_Channels);
                AVChannelLayout in = {};
                // Such a frame has a channel count but no speaker order, so the usual layout for
                // that count is assumed.
                if (s.frame->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC)
                    av_channel_layout_default(&in, inChannels);
                else
                    av_channel_layout_copy(&in, &s.frame->ch_layout);
                const AVSampleFormat outFormat = m_format.ma_Bits == 8 ? AV_SAMPLE_FMT_U8 : AV_SAMPLE_FMT_S16;
                // Input and output rates are equal, as the test above has ensured, so only the
                // sample format and channels are converted. That is why room for nb_samples frames
                // is enough for the output.
                const int made = swr_alloc_set_opts2(&s.resampler, &out, outFormat, m_format.ma_SampleRate, &in,
                                                     AVSampleFormat(s.frame->format), s.frame->sample_rate, 0, nullptr);
                // A layout may own memory. The resampler keeps its own copy, so both are released
                // whether or not it was made.
                av_channel_layout_uninit(&in);
                av_channel_layout_uninit(&out);
                s.inChannels = inChannels;
                s.inFormat = s.frame->format;
                if (made < 0 || swr_init(s.resampler) < 0) {
                    av_frame_unref(s.frame);
                    m_error = "no conversion to PCM";
                    s.decoderDone = true;
                    return false;
                }
            }
            // Must be read before av_frame_unref below, which resets the frame's fields.
            const int64_t pts = s.frame->best_effort_timestamp;
            s.pending.resize(size_t(s.frame->nb_samples) * m_format.ma_BlockAlign);
            // The output format is packed, so there is a single plane holding the interleaved
            // channels.
            uint8_t* out[1] = {s.pending.data()};
            const int got = swr_convert(s.resampler, out, s.frame->nb_samples,
                                        const_cast<const uint8_t**>(s.frame->extended_data), s.frame->nb_samples);
            av_frame_unref(s.frame);
            if (got < 0) {
                m_error = "conversion failed";
                s.decoderDone = true;
                return false;
            }
            s.pending.resize(size_t(got) * m_format.ma_BlockAlign);
            // Without a timestamp the frame is taken to follow directly on the previous one.
            int64_t start = s.nextFrame;
            if (pts != AV_NOPTS_VALUE) {
                const AVStream* st = s.format->streams[s.stream];
                const int64_t origin = st->start_time != AV_NOPTS_VALUE ? st->start_time : 0;
                // Positions count from the stream's start time. With a time base of 1/1000, an
                // origin of 0 and a timestamp of 500, the frame starts at sample frame 22050 at
                // 44100 Hz.
                start = av_rescale_q(pts - origin, st->time_base, AVRational{1, m_format.ma_SampleRate});
            }
            s.nextFrame = start + got;
            if (s.skipTo >= 0) {
                // After a seek the decoder starts at a key point before the target.
                if (s.nextFrame <= s.skipTo) {
                    // Cleared so that dropped sound is not left behind for Read if the stream ends
                    // before the target.
                    s.pending.clear();
                    continue;
                }
                // With the target at 10000 and a frame covering 9500 to 10524, the first 500
                // frames are skipped, 2000 bytes in 16-bit stereo. If the frame starts after the
                // target, it is used from its beginning.
                if (start < s.skipTo)
                    s.pendingAt = size_t(s.skipTo - start) * size_t(m_format.ma_BlockAlign);
                s.skipTo = -1;
            }
            // A conversion may yield no samples; the loop then goes on, so that true always means
            // there is something to read.
            if (s.pendingAt < s.pending.size())
                return true;
            continue;
        }
        if (rc == AVERROR_EOF) {
            s.decoderDone = true;
            break;
        }
        // A damaged packet is skipped as a player would; the stream goes on. A decoder on
        // threads tells it here, with a later frame, rather than when the packet is sent.
        if (rc == AVERROR_INVALIDDATA)
            continue;
        // EAGAIN is no failure: the decoder wants another packet and the code below supplies it.
        if (rc != AVERROR(EAGAIN)) {
            m_error = "decoding failed: " + AvText(rc);
            s.decoderDone = true;
            return false;
        }
        // No more input can follow, so a decoder that still asks for some is finished. Without
        // this test the loop would try to read on past the end.
        if (s.inputDone) {
            s.decoderDone = true;
            break;
        }
        rc = av_read_frame(s.format, s.packet);
        if (rc < 0) {
            // The end of the file, or a truncated one: what was read so far is the sound.
            s.inputDone = true;
            // An empty packet starts draining: the decoder gives out the frames it still holds
            // back, which would otherwise be missing at the end of the sound.
            avcodec_send_packet(s.codec, nullptr);
            continue;
        }
        if (s.packet->stream_index == s.stream) {
            rc = avcodec_send_packet(s.codec, s.packet);
            // A damaged packet is skipped as a player would; the stream goes on.
            (void)rc;
        }
        // Needed for packets of other streams as well, since av_read_frame hands over a reference
        // each time.
        av_packet_unref(s.packet);
    }
    return false;
}

// Returns the bytes written, 0 at the end, or -1 after a failure. Samples decoded before a failure
// are delivered first; the -1 comes with the next call, which finds nothing more to write.
int32_t FfmpegDecoder::Read(uint8_t* buffer, int32_t capacity)
{
    State& s = *m_state;
    const int32_t block = m_format.ma_BlockAlign;
    // Cut to whole sample frames: 1003 bytes at 4 bytes a frame become 1000.
    capacity -= capacity % block;
    int32_t written = 0;
    while (written < capacity) {
        if (s.pendingAt >= s.pending.size()) {
            if (!Refill())
                break;
        }
        const size_t n = std::min(size_t(capacity - written), s.pending.size() - s.pendingAt);
        std::memcpy(buffer + written, s.pending.data() + s.pendingAt, n);
        s.pendingAt += n;
        written += int32_t(n);
    }
    if (written == 0 && !m_error.empty())
        return -1;
    return written;
}

bool FfmpegDecoder::SeekToFrame(int64_t frame)
{
    State& s = *m_state;
    frame = std::max<int64_t>(frame, 0);
    const AVStream* st = s.format->streams[s.stream];
    const int64_t origin = st->start_time != AV_NOPTS_VALUE ? st->start_time : 0;
    // The inverse of the calculation in Refill: from sample frames to the stream's time base,
    // shifted by its start time.
    const int64_t ts = origin + av_rescale_q(frame, AVRational{1, m_format.ma_SampleRate}, st->time_base);
    // The flag asks for a point at or before the target, so Refill can decode up to it. If the
    // seek fails, the state below is left as it was.
    if (av_seek_frame(s.format, s.stream, ts, AVSEEK_FLAG_BACKWARD) < 0)
        return false;
    // Drops frames held from the old position and makes a decoder that was already drained accept
    // packets again.
    avcodec_flush_buffers(s.codec);
    s.inputDone = false;
    s.decoderDone = false;
    s.pending.clear();
    s.pendingAt = 0;
    // Taken as the position if the first frames after the seek carry no timestamp; otherwise
    // Refill replaces it.
    s.nextFrame = frame;
    s.skipTo = frame;
    m_error.clear();
    return true;
}

// Returns -1 if the file cannot be read or has no video stream, and 0 if it has one of unknown
// length.
int64_t FfmpegVideoLengthMs(const std::string& path)
{
    av_log_set_level(AV_LOG_QUIET);
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0)
        return -1;
    int64_t ms = -1;
    if (avformat_find_stream_info(format, nullptr) >= 0) {
        const int index = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        if (index >= 0) {
            const AVStream* st = format->streams[index];
            int64_t end = 0;
            // The end of the picture on the file's time line, not just its length: a video that
            // starts at 500 ms and lasts 10 s gives 10500.
            if (st->duration != AV_NOPTS_VALUE && st->duration > 0)
                end = st->duration + (st->start_time != AV_NOPTS_VALUE ? st->start_time : 0);
            if (end > 0)
                ms = av_rescale_q(end, st->time_base, AVRational{1, 1000});
            else if (format->duration != AV_NOPTS_VALUE && format->duration > 0)
                ms = format->duration / 1000;
            else
                ms = 0;
        }
    }
    avformat_close_input(&format);
    return ms;
}

// Copies the compressed packets as they are, without encoding anything again. Returns an empty
// string on success and otherwise the reason; `error` also serves as the switch that makes the
// later steps pass by.
std::string FfmpegRemuxVideoWithSound(const std::string& videoPath, const std::string& wavPath, const std::string& outPath)
{
    av_log_set_level(AV_LOG_QUIET);
    AVFormatContext* video = nullptr;
    AVFormatContext* sound = nullptr;
    AVFormatContext* out = nullptr;
    std::string error;
    std::vector<int> map; // input video stream -> output stream, -1: dropped
    int soundOut = -1;
    // Copes with a job that stopped halfway, when some of the contexts are still null. The output
    // file is closed before its context is freed, because the context holds the only pointer to
    // it.
    auto cleanup = [&] {
        if (out) {
            if (out->pb)
                avio_closep(&out->pb);
            avformat_free_context(out);
        }
        avformat_close_input(&video);
        avformat_close_input(&sound);
    };
    if (avformat_open_input(&video, videoPath.c_str(), nullptr, nullptr) < 0 ||
        avformat_find_stream_info(video, nullptr) < 0)
        error = "the video does not open";
    else if (avformat_open_input(&sound, wavPath.c_str(), nullptr, nullptr) < 0 ||
             avformat_find_stream_info(sound, nullptr) < 0 || sound->nb_streams < 1 ||
             sound->streams[0]->codecpar->codec_type != AVMEDIA_TYPE_AUDIO)
        error = "the sound does not open";
    else if (avformat_alloc_output_context2(&out, nullptr, "avi", outPath.c_str()) < 0 || !out)
        error = "no AVI writer";
    if (error.empty()) {
        for (unsigned i = 0; i < video->nb_streams; ++i) {
            const AVStream* in = video->streams[i];
            if (in->codecpar->codec_type != AVMEDIA_TYPE_VIDEO) {
                // Dropped streams get an entry too, so that the map can be indexed by the input's
                // stream number.
                map.push_back(-1);
                continue;
            }
            AVStream* st = avformat_new_stream(out, nullptr);
            if (!st || avcodec_parameters_copy(st->codecpar, in->codecpar) < 0) {
                error = "no stream";
                break;
            }
            // The tag belongs to the source's container; zero lets the AVI muxer choose one that
            // fits.
            st->codecpar->codec_tag = 0;
            // Only a proposal: the muxer may replace it when the header is written, which is why
            // packets are rescaled to the output stream's final value below.
            st->time_base = in->time_base;
            st->avg_frame_rate = in->avg_frame_rate;
            map.push_back(st->index);
        }
    }
    if (error.empty()) {
        AVStream* st = avformat_new_stream(out, nullptr);
        if (!st || avcodec_parameters_copy(st->codecpar, sound->streams[0]->codecpar) < 0)
            error = "no stream";
        else {
            st->codecpar->codec_tag = 0;
            st->time_base = sound->streams[0]->time_base;
            soundOut = st->index;
        }
    }
    if (error.empty() && (avio_open(&out->pb, outPath.c_str(), AVIO_FLAG_WRITE) < 0 || avformat_write_header(out, nullptr) < 0))
        error = "cannot write " + outPath;
    AVPacket* packet = av_packet_alloc();
    // Video first, then the sound: the muxer interleaves them by time.
    for (int pass = 0; pass < 2 && error.empty() && packet; ++pass) {
        AVFormatContext* in = pass == 0 ? video : sound;
        while (error.empty() && av_read_frame(in, packet) >= 0) {
            // A stream that turns up only while packets are read has no entry in the map, and its
            // packets are dropped.
            const int target = pass == 0 ? (packet->stream_index < int(map.size()) ? map[size_t(packet->stream_index)] : -1)
                                         : (packet->stream_index == 0 ? soundOut : -1);
            if (target >= 0) {
                av_packet_rescale_ts(packet, in->streams[packet->stream_index]->time_base, out->streams[target]->time_base);
                packet->stream_index = target;
                // The byte position refers to the input file and means nothing in the output; -1
                // marks it as unknown.
                packet->pos = -1;
                // Takes over the packet's reference and leaves it blank, so the unref below does
                // no harm after it.
                if (av_interleaved_write_frame(out, packet) < 0)
                    error = "write failed";
            }
            av_packet_unref(packet);
        }
    }
    av_packet_free(&packet);
    if (error.empty() && av_write_trailer(out) < 0)
        error = "cannot finish " + outPath;
    // The output has to be closed before an unfinished file is removed.
    cleanup();
    if (!error.empty())
        std::remove(outPath.c_str());
    return error;
}

// Counts streams of every kind, not just sound. Returns -1 if the file does not open or cannot be
// analysed.
int32_t FfmpegStreamCount(const std::string& path)
{
    av_log_set_level(AV_LOG_QUIET);
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0)
        return -1;
    int32_t count = -1;
    if (avformat_find_stream_info(format, nullptr) >= 0)
        count = int32_t(format->nb_streams);
    avformat_close_input(&format);
    return count;
}
