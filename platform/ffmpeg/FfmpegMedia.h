// The media module's own classes: the media layer's interfaces implemented with FFmpeg. Only
// the module's sources include this (and FFmpeg's headers); the program reaches them through
// the module's table (platform/MediaModule.h).
#pragma once

#include "platform/MediaDecoder.h"
#include "platform/MediaEncoder.h"
#include "platform/VideoFrames.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// Objects come from Open, as the constructor is private.
class FfmpegDecoder final : public MediaDecoder {
public:
    ~FfmpegDecoder() override;

    static std::unique_ptr<MediaDecoder> Open(const std::string& path, std::string* error, bool wholeFile);

    int64_t DurationFrames() const override;
    int32_t Read(uint8_t* buffer, int32_t capacity) override;
    bool SeekToFrame(int64_t frame) override;

private:
    FfmpegDecoder();
    bool Refill();

    // Only declared here, which keeps FFmpeg's types out of this header. The destructor must be
    // defined where State is complete, because unique_ptr deletes it there.
    struct State;
    std::unique_ptr<State> m_state;
};

// One object writes one file: Create, any number of Write calls, then Finish. Destroying it
// without a successful Finish deletes the file.
class FfmpegEncoder final : public MediaEncoder {
public:
    ~FfmpegEncoder() override;

    // The channels, rate and bits describe the input, which must be 8 or 16 bits with one or two
    // channels. Zero channels or rate in output means the same as the input. On failure it returns
    // null and, if error is given, stores the reason there.
    static std::unique_ptr<MediaEncoder> Create(const std::string& path, const std::string& encoder,
                                                const MediaEncoderFormat& output, int32_t channels, int32_t rate,
                                                int32_t bits, std::string* error);

    bool Write(const uint8_t* data, int32_t bytes) override;
    // Needed for a valid file, since the last samples and the trailer are written here.
    bool Finish() override;

private:
    FfmpegEncoder();
    // Sends full frames only, unless flush asks for the remainder too.
    bool EncodeFifo(bool flush);
    bool Drain();

    struct State;
    std::unique_ptr<State> m_state;
};

class FfmpegVideoReader final : public VideoFrameReader {
public:
    ~FfmpegVideoReader() override;

    static std::unique_ptr<VideoFrameReader> Open(const std::string& path, std::string* error);

    bool FrameAt(int64_t ms, int32_t width, int32_t height, VideoPicture& picture) override;

private:
    FfmpegVideoReader();
    bool DecodeUpTo(int64_t pts);
    bool Convert(int32_t width, int32_t height, VideoPicture& picture);

    struct State;
    std::unique_ptr<State> m_state;
};

// The free functions of MediaDecoder.h and MediaEncoder.h, as the module does them.
int64_t FfmpegVideoLengthMs(const std::string& path);
std::string FfmpegRemuxVideoWithSound(const std::string& videoPath, const std::string& wavPath,
                                      const std::string& outPath);
int32_t FfmpegStreamCount(const std::string& path);
std::vector<MediaEncoderEntry> FfmpegListAudioEncoders();
// The rate and channels are the source's; the entries returned can be passed to Create as output.
std::vector<MediaEncoderFormat> FfmpegEncoderFormats(const std::string& encoder, int32_t rate, int32_t channels);
std::string FfmpegEncoderFileExtension(const std::string& encoder);
