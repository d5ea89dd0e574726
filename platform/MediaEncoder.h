// The media layer's writing side: interleaved PCM (16-bit signed or 8-bit unsigned) written
// through one of FFmpeg's audio encoders into a file.
//
// The compressors a user may choose are the audio encoders present in the FFmpeg on the
// machine (PCM variants, FLAC, MP3, Vorbis, Opus, AAC, ...), each offered with the formats it
// can write (rate, channels, average bytes per second). PCM and the codecs a WAV file can hold
// are written into a WAV file; the others into their own container (".flac", ".mp3", ".ogg",
// ".opus", ".m4a"), which carries the encoder's delay so that a reader gets back exactly the
// samples that went in. One thread at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// One encoder as the selection lists it.
struct MediaEncoderEntry {
    std::string me_Name;         // FFmpeg's name ("flac", "libmp3lame", ...): the key
    std::string me_FriendlyName; // what the list shows
};

// One output format of an encoder.
struct MediaEncoderFormat {
    int32_t mf_SampleRate = 0;
    int32_t mf_Channels = 0;
    int32_t mf_AvgBytesPerSec = 0; // the bit rate / 8 for lossy codecs, the PCM rate otherwise
    bool mf_Lossy = false;
};

// The audio encoders of this machine, in FFmpeg's order; experimental and hardware ones are
// left out.
std::vector<MediaEncoderEntry> ListAudioEncoders();
// The formats an encoder offers for a source of `rate` and `channels` (1 or 2): its rates
// (the source's first when the encoder takes it), the source's channel count, and for lossy
// codecs a row of bit rates. Empty for an unknown encoder.
std::vector<MediaEncoderFormat> EncoderFormats(const std::string& encoder, int32_t rate, int32_t channels);
// The file extension (without the dot) the encoder's output is written with: "wav" when a WAV
// file holds it without losing its timing, else its own container's.
std::string EncoderFileExtension(const std::string& encoder);

// The encoder itself lives in the media module (platform/MediaModule.h): without it the list
// of encoders is empty and Create fails with the module's reason.
class MediaEncoder {
public:
    virtual ~MediaEncoder() = default;
    MediaEncoder(const MediaEncoder&) = delete;
    MediaEncoder& operator=(const MediaEncoder&) = delete;

    // Creates the file at path (the container is chosen from its extension) for PCM input of
    // `channels`, `rate` and `bits` (8 unsigned or 16 signed), encoded by `encoder` (empty:
    // PCM of the input's width into a WAV file) in the output format. Null on failure with the
    // reason in *error; nothing is left at path then.
    static std::unique_ptr<MediaEncoder> Create(const std::string& path, const std::string& encoder,
                                                const MediaEncoderFormat& output, int32_t channels, int32_t rate,
                                                int32_t bits, std::string* error = nullptr);

    // Encodes interleaved input bytes (whole frames). False after a failure (Error()).
    virtual bool Write(const uint8_t* data, int32_t bytes) = 0;
    // Flushes the encoder and closes the file. False after a failure.
    virtual bool Finish() = 0;
    // PCM bytes handed to Write so far.
    int64_t InputBytes() const { return m_inputBytes; }
    const std::string& Error() const { return m_error; }

protected:
    MediaEncoder() = default;

    int64_t m_inputBytes = 0;
    std::string m_error;
};
