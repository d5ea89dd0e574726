// The sound track of an AVI video at the RIFF level: taken out into WAV files, replaced by a
// rendered WAV, or written with the video into a new AVI with a rebuilt index.
//
// The three jobs run on a worker thread behind a progress dialog; they touch no project and no
// window, only the files named, and report through an AviJobProgress (range, advance, cancel).
// All reading and writing goes through the platform's RIFF layer (platform/Riff.h); nothing of a
// media library writes these bytes. Chunk copies and silence go out in pieces of at most 65520
// bytes. A job returns one of the AviJobResult codes; AviJobMessageId names the message a code
// calls for.
//
// The AVI pieces used: RIFF "AVI ", LIST "hdrl" with "avih" (56 bytes) and one LIST "strl" per
// stream ("strh", 64 bytes read and written, and "strf", for audio a WAVEFORMAT), LIST "movi"
// with the chunks directly in it or in LIST "rec " groups, and "idx1" (16-byte entries: id,
// flags, offset of the chunk header from the "movi" type code, data size). An audio chunk of
// stream n is "0nwb" (streams 0..9).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/Riff.h"

// Results of the jobs.
enum AviJobResult : int32_t {
    AVI_OK = 0,
    AVI_CANNOT_OPEN = 1,     // the AVI cannot be opened
    AVI_BAD_STRUCTURE = 2,   // not an AVI, or no header list, main header, movie list or index
    AVI_WAV_CANNOT_OPEN = 3,
    AVI_WAV_BAD = 4,         // not a RIFF "WAVE" file, or no "fmt " or "data"
    AVI_CANNOT_WRITE = 5,    // the new file cannot be created or written
    AVI_NO_AUDIO = 6,        // the AVI has no audio stream
    AVI_NOT_PCM = 7,
    AVI_CANCELLED = 8,
    AVI_INCOMPATIBLE = 9,    // the WAV's format is not the AVI's
    AVI_NO_AUDIO_CHUNKS = 10,
};

// The message a result calls for (0: none).
int AviJobMessageId(int32_t result);
inline constexpr int IdsAviNotPcm = 297;         // "Diese Datei ist keine PCM-Datei!"
inline constexpr int IdsAviIncompatible = 296;   // "Die WAV-Datei und die Video-Datei sind nicht kompatibel, ..."
inline constexpr int IdsAviNoAudioData = 299;    // "Es wurden keine Audio-Daten aus dem Video geholt! "
inline constexpr int IdsAviNoAudioTrack = 113;   // "Diese AVI-Datei hat keine Audiospur"

// The worker's side of the progress record.
class AviJobProgress {
public:
    virtual ~AviJobProgress() = default;
    virtual void SetRange(uint32_t low, uint32_t high) = 0;
    virtual void Advance(uint32_t delta) = 0;
    virtual bool IsCancelled() const = 0;
};

// A WAVEFORMAT's fields.
struct AviWaveFormat {
    uint16_t wf_Tag = 0;
    uint16_t wf_Channels = 0;
    uint32_t wf_SamplesPerSec = 0;
    uint32_t wf_AvgBytesPerSec = 0;
    uint16_t wf_BlockAlign = 0;
    uint16_t wf_BitsPerSample = 0;
};
// PCM: a format chunk longer than 13 bytes with tag 1.
bool IsPcmFormat(const std::vector<uint8_t>& formatChunk);
AviWaveFormat ParseWaveFormat(const std::vector<uint8_t>& formatChunk);
// Tag, channels, bits and rate equal.
bool CompatibleFormats(const AviWaveFormat& a, const AviWaveFormat& b);

// One stream of the header list.
struct AviStreamInfo {
    FOURCC as_Type = 0;              // "vids", "auds", ...
    uint8_t as_Header[64] = {};      // "strh" (zero-filled past a shorter chunk)
    std::vector<uint8_t> as_Format;  // "strf"
    uint32_t as_ListOffset = 0;      // file offset of the "strl" LIST header
    uint32_t as_ListSize = 0;        // its body size
};

// What the jobs read of an AVI's header list.
struct AviHeaderInfo {
    uint8_t ah_MainHeader[56] = {};
    std::vector<AviStreamInfo> ah_Streams;
    int32_t ah_Audio = -1;  // the first "auds" stream, -1: none
    ChunkInfo ah_Riff;

    uint32_t MicroSecPerFrame() const;
    uint32_t Flags() const;
    uint32_t TotalFrames() const;
    uint32_t InitialFrames() const;
    // The "strh" length of the audio stream (0 without one).
    uint32_t AudioLength() const;
    AviWaveFormat AudioFormat() const;
};

// Reads RIFF "AVI ", "hdrl", "avih" and the stream lists from an open file. AVI_OK or
// AVI_BAD_STRUCTURE. The position afterwards is undefined.
int32_t ReadAviHeader(MMFile* file, AviHeaderInfo& info);
// Opens the file and checks it as `ProbeAviAudio` does: 1 with an audio stream, 0 without
// (*noAudio true then when it is an AVI that has none), 0 for no AVI.
int ProbeAviAudio(const char* path, bool* noAudio = nullptr);
// The audio chunk id of stream n ("0nwb").
FOURCC AviAudioChunkId(int32_t stream);

// Job 1: the AVI's PCM audio into one new WAV file (channelFiles has one path) or, for a
// stereo stream split into two channels, two mono WAV files (two paths: left, right).
int32_t AviExtractAudioJob(const char* aviPath, const std::vector<std::string>& channelFiles,
                           AviJobProgress& progress);
// Job 2: every audio chunk of the AVI rewritten with the WAV's samples (silence after the WAV
// ends); sizes, headers and index stay. The AVI changes as a whole: the chunks are written
// into a copy beside it (FileReplacement) that replaces it when complete, so a
// cancel, a failure or a kill leaves the AVI as it was.
int32_t AviReplaceAudioJob(const char* aviPath, const char* wavPath, AviJobProgress& progress);
// Job 3: a new AVI from the source's video and the WAV's sound, with a rebuilt index and a
// patched main header. The copy is written beside newPath and takes its name only when
// complete; a failure or a cancel leaves an older file of that name as it was.
//
// Every job first checks the AVI's chunk sizes and counts against the file's size and its
// index (ReadAviHeader); a damaged AVI gives AVI_BAD_STRUCTURE before anything is written.
int32_t AviCopyWithAudioJob(const char* sourcePath, const char* newPath, const char* wavPath,
                            AviJobProgress& progress);

// The figures of a copy's new audio stream (as its "strh" carries them).
struct AviNewAudio {
    uint32_t na_SamplesPerFrame = 0;  // (us per frame / 1000) x rate / 1000
    uint32_t na_BytesPerFrame = 0;
    uint8_t na_Header[64] = {};
};
AviNewAudio MakeNewAudioHeader(const AviHeaderInfo& source, const AviWaveFormat& wav);
// The size of a rewritten audio chunk: (old size / old block align) x new block align x new
// rate / old rate, left to right.
uint32_t NewAudioChunkSize(uint32_t oldSize, const AviWaveFormat& oldFormat, const AviWaveFormat& newFormat);
