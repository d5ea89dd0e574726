// The media layer's reading side: the sound of any file FFmpeg decodes (MP3, FLAC, Ogg
// Vorbis and Opus, AAC/M4A, the sound track of a video).
//
// A MediaDecoder opens one file, takes its best audio stream and hands out interleaved PCM in
// the form the decoder would give a sound card: 8-bit unsigned when the decoder delivers 8-bit
// samples, 16-bit signed little-endian otherwise (wider and floating samples are converted the
// way `ffmpeg -f s16le` converts them, so an import is sample for sample what that command
// writes). Sources with more than two channels are mixed down to stereo.
//
// Every file is outside input: a truncated, garbage or hostile file ends in a failed open or
// an early end of the stream with its reason in Error(), never in a crash. One thread at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

// What the decoder delivers.
struct MediaAudioFormat {
    int32_t ma_Channels = 0;     // 1 or 2
    int32_t ma_SampleRate = 0;
    int32_t ma_Bits = 16;        // 8 (unsigned) or 16 (signed)
    int32_t ma_BlockAlign = 0;   // bytes of one frame
    int64_t ma_Duration = 0;     // 100-ns units; 0 with ma_NoDuration
    bool ma_NoDuration = true;   // the container gives no duration
    bool ma_Seekable = false;
    std::string ma_CodecName;    // e.g. "mp3", "flac"
};

// The decoder itself lives in the media module (platform/MediaModule.h), loaded when the first
// media file is opened: Open fails with the module's reason when it cannot be loaded.
class MediaDecoder {
public:
    virtual ~MediaDecoder() = default;
    MediaDecoder(const MediaDecoder&) = delete;
    MediaDecoder& operator=(const MediaDecoder&) = delete;

    // Opens the file and its audio stream and decodes up to the first samples (a file that
    // opens but gives no sound fails here). Null on failure, with the reason in *error.
    // `wholeFile`: the file is read once from its start to its end as fast as it can be (an
    // import): the decoder then runs on up to four threads.
    static std::unique_ptr<MediaDecoder> Open(const std::string& path, std::string* error = nullptr,
                                              bool wholeFile = false);

    const MediaAudioFormat& Format() const { return m_format; }
    // The duration in sample frames (rounded down), 0 without a duration.
    virtual int64_t DurationFrames() const = 0;

    // Copies the next decoded bytes (whole frames) into buffer: the number of bytes, 0 at the
    // end of the stream, -1 after a decoding failure (Error() tells).
    virtual int32_t Read(uint8_t* buffer, int32_t capacity) = 0;
    // Moves the stream so that the next Read starts at sample frame `frame` (from the stream's
    // start): to the key point before it, decoding on and dropping what lies before. False when
    // the file cannot seek (the position is then undefined: open it anew).
    virtual bool SeekToFrame(int64_t frame) = 0;

    const std::string& Error() const { return m_error; }

protected:
    MediaDecoder() = default;

    MediaAudioFormat m_format;
    std::string m_error;
};

// 1 when the file opens as media with an audio stream that decodes.
int ProbeMediaFile(const std::string& path);

// The play time in milliseconds of the file's first video stream (its start plus its length),
// -1 when the file does not open or has no video stream.
int64_t MediaVideoLengthMs(const std::string& path);

// Writes a new AVI at outPath with the video streams of videoPath copied packet for packet and
// the sound of the PCM WAV file wavPath as its audio stream; the shorter of the two sets the
// length. The way for sound whose format the AVI's own audio chunks cannot take. Empty on
// success, else the reason (nothing is left at outPath then).
std::string RemuxVideoWithSound(const std::string& videoPath, const std::string& wavPath, const std::string& outPath);

// The number of streams of any kind in a media file, -1 when it does not open.
int32_t MediaStreamCount(const std::string& path);
