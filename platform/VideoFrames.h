// The media layer's picture side: the frames of a video file, decoded by FFmpeg and converted by
// libswscale to 32-bit RGB (0xffRRGGBB per pixel in native byte order, the layout of a Qt
// RGB32 image), at the video's own size or scaled to a given one.
//
// A VideoFrameReader opens the first video stream of a file and answers "which picture is seen
// at time t": the last frame that starts at or before t (none before the first frame). Going
// forward it decodes on; going back or far ahead it seeks to the key frame before t. The
// frame last asked for is kept, so a player that polls the same time pays nothing.
//
// Every file is outside input: a truncated, garbage or hostile file ends in a failed open or
// no frame, never a crash. One thread at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct VideoPicture {
    int32_t vp_Width = 0;
    int32_t vp_Height = 0;
    std::vector<uint32_t> vp_Pixels; // rows top-down, vp_Width per row
    int64_t vp_FrameIndex = -1;      // the frame's number from the stream start
    int64_t vp_StartMs = 0;          // when it starts showing
};

// The reader itself lives in the media module (platform/MediaModule.h): without it Open fails
// with the module's reason.
class VideoFrameReader {
public:
    virtual ~VideoFrameReader() = default;
    VideoFrameReader(const VideoFrameReader&) = delete;
    VideoFrameReader& operator=(const VideoFrameReader&) = delete;

    // Opens the file's first video stream. Null when there is none or it does not decode, with
    // the reason in *error.
    static std::unique_ptr<VideoFrameReader> Open(const std::string& path, std::string* error = nullptr);

    int32_t Width() const { return m_width; }
    int32_t Height() const { return m_height; }
    // The stream's frame rate as frames per second (0 when the file does not say).
    double FrameRate() const { return m_rate; }
    // Its play time: start plus length, in ms.
    int64_t LengthMs() const { return m_lengthMs; }

    // The picture seen at `ms`, scaled to width x height (0, 0: the video's own size). False
    // when there is none (before the first frame, beyond the last one, or a decoding failure).
    virtual bool FrameAt(int64_t ms, int32_t width, int32_t height, VideoPicture& picture) = 0;

protected:
    VideoFrameReader() = default;

    int32_t m_width = 0;
    int32_t m_height = 0;
    double m_rate = 0;
    int64_t m_lengthMs = 0;
};
