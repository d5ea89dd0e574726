/*
 * Delivers single pictures from a file's best video stream, decoded with libavcodec and scaled to
 * 32-bit RGB with libswscale. Open sets up demuxer and decoder and decodes a first frame; FrameAt
 * then seeks if needed, lets DecodeUpTo advance to the wanted time and has Convert fill the
 * picture. They share State, which keeps two neighbouring frames so that requests moving forward
 * go on from the last one. State counts time in the stream's time base, callers in milliseconds.
 */
#include "platform/ffmpeg/FfmpegMedia.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cmath>

namespace {

// Further ahead than this a seek is cheaper than decoding on.
constexpr int64_t SeekAheadMs = 3000;

} // namespace

struct FfmpegVideoReader::State {
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* held = nullptr;  // the last frame at or before the time asked for
    AVFrame* ahead = nullptr; // the frame decoded after it, when there is one
    bool heldValid = false;
    bool aheadValid = false;
    bool inputDone = false;
    bool decoderDone = false;
    SwsContext* scaler = nullptr;
    int stream = -1;
    AVRational timeBase{1, 1000};
    int64_t start = 0;

    // Each of these calls accepts a null pointer, so a State that Open left half built is released
    // the same way as a complete one.
    ~State()
    {
        sws_freeContext(scaler);
        av_frame_free(&held);
        av_frame_free(&ahead);
        av_packet_free(&packet);
        avcodec_free_context(&codec);
        avformat_close_input(&format);
    }

    int64_t FramePts(const AVFrame* f) const
    {
        // A frame without any timestamp counts as lying at the start of the stream.
        const int64_t pts = f->best_effort_timestamp != AV_NOPTS_VALUE ? f->best_effort_timestamp : f->pts;
        return pts == AV_NOPTS_VALUE ? start : pts;
    }

    // The next decoded frame into `out`; false at the end or on a failure.
    bool Next(AVFrame* out)
    {
        while (!decoderDone) {
            const int rc = avcodec_receive_frame(codec, out);
            if (rc == 0)
                return true;
            // EAGAIN means the decoder wants more input; any other code, the end of the stream
            // included, finishes decoding until the next Seek.
            if (rc != AVERROR(EAGAIN)) {
                decoderDone = true;
                break;
            }
            if (inputDone) {
                decoderDone = true;
                break;
            }
            // Feed the decoder the next packet of our stream (or the drain at the end).
            for (;;) {
                const int read = av_read_frame(format, packet);
                if (read < 0) {
                    inputDone = true;
                    // A null packet starts the drain: the frames still buffered in the decoder
                    // come out on the next turns of the outer loop.
                    avcodec_send_packet(codec, nullptr);
                    break;
                }
                if (packet->stream_index != stream) {
                    av_packet_unref(packet);
                    continue;
                }
                const int sent = avcodec_send_packet(codec, packet);
                av_packet_unref(packet);
                // A damaged packet is passed over and decoding goes on with the next one; other
                // errors end it.
                if (sent < 0 && sent != AVERROR(EAGAIN) && sent != AVERROR_INVALIDDATA) {
                    decoderDone = true;
                    return false;
                }
                break;
            }
        }
        return false;
    }

    void Seek(int64_t pts)
    {
        av_seek_frame(format, stream, pts, AVSEEK_FLAG_BACKWARD);
        // The decoder still holds frames from the old position, and after a drain it takes no
        // packets until it is flushed. Both frames and both end flags belong to the old position
        // too, so they are reset with it.
        avcodec_flush_buffers(codec);
        heldValid = aheadValid = false;
        inputDone = decoderDone = false;
    }
};

FfmpegVideoReader::FfmpegVideoReader() : m_state(std::make_unique<State>()) {}
// Defaulted here and not in the class, because unique_ptr needs the complete State to delete it.
FfmpegVideoReader::~FfmpegVideoReader() = default;

std::unique_ptr<VideoFrameReader> FfmpegVideoReader::Open(const std::string& path, std::string* error)
{
    av_log_set_level(AV_LOG_QUIET);
    std::unique_ptr<FfmpegVideoReader> r(new FfmpegVideoReader());
    State& s = *r->m_state;
    // Returning from here destroys the reader and with it whatever State has opened so far.
    auto fail = [&](const char* why) -> std::unique_ptr<VideoFrameReader> {
        if (error)
            *error = why;
        return nullptr;
    };
    if (avformat_open_input(&s.format, path.c_str(), nullptr, nullptr) < 0)
        return fail("cannot open");
    if (avformat_find_stream_info(s.format, nullptr) < 0)
        return fail("no stream information");
    const AVCodec* codec = nullptr;
    s.stream = av_find_best_stream(s.format, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
    if (s.stream < 0 || !codec)
        return fail("no video stream");
    AVStream* st = s.format->streams[s.stream];
    s.codec = avcodec_alloc_context3(codec);
    if (!s.codec || avcodec_parameters_to_context(s.codec, st->codecpar) < 0)
        return fail("no decoder");
    s.codec->pkt_timebase = st->time_base;
    s.codec->thread_count = 1;
    if (avcodec_open2(s.codec, codec, nullptr) < 0)
        return fail("decoder does not open");
    if (s.codec->width <= 0 || s.codec->height <= 0 || s.codec->width > 16384 || s.codec->height > 16384)
        return fail("no picture size");
    s.packet = av_packet_alloc();
    s.held = av_frame_alloc();
    s.ahead = av_frame_alloc();
    if (!s.packet || !s.held || !s.ahead)
        return fail("out of memory");
    s.timeBase = st->time_base.num > 0 && st->time_base.den > 0 ? st->time_base : AVRational{1, 1000};
    s.start = st->start_time != AV_NOPTS_VALUE ? st->start_time : 0;
    r->m_width = s.codec->width;
    r->m_height = s.codec->height;
    const AVRational rate = st->avg_frame_rate.num > 0 ? st->avg_frame_rate : st->r_frame_rate;
    r->m_rate = rate.num > 0 && rate.den > 0 ? av_q2d(rate) : 0;
    // The length is the end time counted from zero, not from the first frame: a duration of 90000
    // and a start of 9000 at 1/90000 give 1100 ms. The container's duration, used otherwise, is in
    // microseconds.
    if (st->duration != AV_NOPTS_VALUE && st->duration > 0)
        r->m_lengthMs = av_rescale_q(st->duration + s.start, s.timeBase, AVRational{1, 1000});
    else if (s.format->duration != AV_NOPTS_VALUE && s.format->duration > 0)
        r->m_lengthMs = s.format->duration / 1000;
    // The first frame must decode, or the file is no use as a video.
    if (!s.Next(s.held))
        return fail("no frame decodes");
    s.heldValid = true;
    return r;
}

// Moves held forward to the last frame at or before pts and keeps the one after it in ahead for
// the next call. With frames at 0, 40 and 80 and pts 50, 40 moves into held, 80 is decoded into
// ahead and ends the loop, and the result is true. False means held is missing or later than pts.
bool FfmpegVideoReader::DecodeUpTo(int64_t pts)
{
    State& s = *m_state;
    for (;;) {
        if (!s.aheadValid) {
            // With no further frame to decode, the last one stands for all later times.
            if (!s.Next(s.ahead))
                return s.heldValid && s.FramePts(s.held) <= pts;
            s.aheadValid = true;
        }
        // After a seek both are empty, so the first decoded frame becomes held and the loop
        // fetches its successor.
        if (!s.heldValid) {
            std::swap(s.held, s.ahead);
            s.heldValid = true;
            s.aheadValid = false;
            continue;
        }
        if (s.FramePts(s.ahead) > pts)
            return s.FramePts(s.held) <= pts;
        std::swap(s.held, s.ahead);
        s.aheadValid = false;
    }
}

bool FfmpegVideoReader::FrameAt(int64_t ms, int32_t width, int32_t height, VideoPicture& picture)
{
    State& s = *m_state;
    // A length of zero sets no upper limit here; the end then shows only in decoding.
    if (ms < 0 || (m_lengthMs > 0 && ms >= m_lengthMs))
        return false;
    const int64_t pts = av_rescale_q(ms, AVRational{1, 1000}, s.timeBase);
    if (pts < s.start)
        return false;
    const int64_t heldPts = s.heldValid ? s.FramePts(s.held) : INT64_MIN;
    const int64_t heldMs = s.heldValid ? av_rescale_q(heldPts, s.timeBase, AVRational{1, 1000}) : 0;
    // Decoding only runs forward, so an earlier time needs a seek. With held at 2000 ms, a request
    // for 5000 ms still decodes on, one for 5001 ms seeks.
    if (!s.heldValid || pts < heldPts || ms - heldMs > SeekAheadMs)
        s.Seek(pts);
    if (!DecodeUpTo(pts))
        return false;
    return Convert(width, height, picture);
}

bool FfmpegVideoReader::Convert(int32_t width, int32_t height, VideoPicture& picture)
{
    State& s = *m_state;
    const AVFrame* f = s.held;
    // A width or height of zero or less asks for the frame's own size, and then both given values
    // are replaced.
    if (width <= 0 || height <= 0) {
        width = f->width;
        height = f->height;
    }
    if (width <= 0 || height <= 0 || width > 16384 || height > 16384)
        return false;
    const int64_t pts = s.FramePts(f);
    picture.vp_StartMs = av_rescale_q(pts, s.timeBase, AVRational{1, 1000});
    // The index is derived from time, not counted: 3600 units after the start at 1/90000 and 25
    // frames a second give 0.04 * 25 = 1. Without a known rate it is -1.
    picture.vp_FrameIndex =
        m_rate > 0 ? int64_t(std::llround(double(pts - s.start) * av_q2d(s.timeBase) * m_rate)) : -1;
    // Returns the old context while sizes and format stay the same and otherwise frees it for a
    // new one, so the result must replace the stored pointer.
    s.scaler = sws_getCachedContext(s.scaler, f->width, f->height, AVPixelFormat(f->format), width, height,
                                    AV_PIX_FMT_RGB32, SWS_BICUBIC, nullptr, nullptr, nullptr);
    if (!s.scaler)
        return false;
    picture.vp_Width = width;
    picture.vp_Height = height;
    picture.vp_Pixels.assign(size_t(width) * size_t(height), 0);
    uint8_t* planes[4] = {reinterpret_cast<uint8_t*>(picture.vp_Pixels.data()), nullptr, nullptr, nullptr};
    // Four bytes a pixel without padding, matching the vector: a width of 640 gives rows of 2560
    // bytes.
    int strides[4] = {width * 4, 0, 0, 0};
    if (sws_scale(s.scaler, f->data, f->linesize, 0, f->height, planes, strides) <= 0)
        return false;
    // Forces the top byte, the alpha, to opaque: 0x00102030 becomes 0xff102030.
    for (uint32_t& p : picture.vp_Pixels)
        p |= 0xff000000u;
    return true;
}
