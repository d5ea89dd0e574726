#pragma once
// What a file is, by its content.
//
// Every road by which a file reaches the program (open commands, drops, the command
// line, sessions, partner requests, impulse files, CD extraction) first asks
// DetectFileType. It answers with a FileTypeInfo: the file type code, what it found of a
// wave file (the seven words of the legacy project header, where the samples lie and how
// they are laid out, the chunks of a WAV file) and the message a header error calls for.
// It shows nothing and keeps nothing: the caller hands the value on to the loader, and
// shows the message (ReportFileType) once, when it acts on the result. GetFileType is the
// short form for callers that only need the type: it detects and reports.
//
// The readers never trust a size in a header: a chunk that claims more than the file
// holds is cut to the file, a chunk walk never leaves the file, and a file whose
// header is broken is reported once and rejected (type 0), never taken for raw data.

#include <cstdint>

#include "platform/Riff.h"
#include "store/RiffWalk.h"

// File type codes (the result of GetFileType).
enum : int32_t {
    FT_UNKNOWN = 0,       // not recognised, or a header error
    FT_RAW = 2,           // raw sample data
    FT_OLDHDWAVE = 32,    // legacy hard-disk wave project ("ZELN" "ZUBH")
    FT_OLDPLAYLIST = 34,  // legacy play list ("ZELN" "PLAY")
    FT_OLDRAMWAVE = 37,   // legacy RAM wave project ("ZELN" "ZUBR")
    FT_WAV = 40,          // RIFF WAVE with PCM or IEEE float data
    FT_OLDVIP = 41,       // "ZELN" "VIP "
    FT_OLDVIP2 = 42,      // "ZELN" "VIP2"
    FT_AIFF = 43,         // AIFF or AIFF-C (uncompressed)
    FT_MPEG = 44,         // MPEG audio (in a WAV or a bare Layer II stream)
    FT_OLDVIP3 = 51,      // "ZELN" "VIP3"
    FT_VIPFILE = 100,     // RIFF ZELN holding "SVIP"
    FT_HDPFILE = 101,     // RIFF ZELN holding "SHDP"
    FT_RAPFILE = 102,     // RIFF ZELN holding "SRAP"
    FT_OBJFILE = 103,     // RIFF ZELN holding "SOBJ"
    FT_MEDIA = 104,       // anything else the media framework can read
};

// The shared header record: the exact 28-byte header of a legacy wave project file
// (little-endian words) and the place where the WAV, AIFF and raw readers leave what
// they found.
struct OldWaveHeaderRecord {
    int32_t ow_Format;          // 40 after a WAV, 2 for raw in place
    int32_t ow_Bits;
    int32_t ow_BytesPerSample;
    int32_t ow_Channels;
    int32_t ow_Length;          // WAV: data bytes; AIFF: frames; legacy: samples per channel
    int32_t ow_SampleRate;
    int32_t ow_Flags;           // storage flags 0x20, 0x40, 0x80
};
static_assert(sizeof(OldWaveHeaderRecord) == 28, "the legacy header is seven 32-bit words");

// Where the samples of a WAV or AIFF file lie, and their layout.
struct AudioDataFacts {
    int64_t ad_Offset;         // file offset of the first sample byte
    int64_t ad_Bytes;          // sample bytes, cut to the file and to whole frames
    int32_t ad_FormatTag;      // 1 PCM, 3 IEEE float (the sub-format of an extensible header)
    int32_t ad_Channels;
    int32_t ad_Bits;           // bits per sample as the header says
    int32_t ad_ContainerBytes; // bytes one sample takes in the file
    int32_t ad_BigEndian;      // AIFF (except "sowt")
    int32_t ad_SampleRate;
    int32_t ad_EmptyData;      // the data chunk declared 0 bytes
};

// The chunks of a WAV file as the detection found them. The channel file that opens the
// same file in place takes them instead of walking the chunks a second time.
struct WavChunkLayout {
    uint32_t wl_RiffSize;    // the form's declared size
    RiffChunkPos wl_Fmt;
    RiffChunkPos wl_Data;
    int64_t wl_FactData;     // body of the first "fact" chunk of at least 4 bytes; 0: none
    uint8_t wl_FmtHead[16];  // the first 16 bytes of the "fmt " chunk
};

// Chunks a detection found (ft_Chunks).
enum : uint32_t {
    FTC_FMT = 0x1,   // WAV "fmt "
    FTC_DATA = 0x2,  // WAV "data"
    FTC_FACT = 0x4,  // WAV "fact"
    FTC_COMM = 0x8,  // AIFF "COMM"
    FTC_SSND = 0x10, // AIFF "SSND"
};

// What a detection found.
struct FileTypeInfo {
    int32_t ft_Type = FT_UNKNOWN;
    // The legacy project header (FT_OLDHDWAVE, FT_OLDRAMWAVE), or the same seven words
    // summing up a WAV or AIFF file.
    OldWaveHeaderRecord ft_Header = {0, 8, 1, 1, 0, 44100, 0};
    AudioDataFacts ft_Data = {};  // FT_WAV, FT_AIFF
    uint32_t ft_Chunks = 0;
    WavChunkLayout ft_Wav = {};   // FT_WAV
    // The message id of a header error or an empty "data" chunk, 0 when there is nothing to
    // tell. The type of a broken header is FT_UNKNOWN; an empty data chunk still gives FT_WAV.
    int32_t ft_Report = 0;
};

// Test seam: every parse of a WAV header (the detection's and a channel file's own chunk
// walk) counts here.
extern int32_t WaveHeaderParses;

// The media framework's probe (subsystem 8): 1 when it can read the file. Asked about
// every file that none of the program's own readers recognises, whatever its name: a RIFF
// WAVE, RIFF ZELN, FORM AIFF/AIFC or ZELN file and the program's own raw dumps (".DMP")
// never reach it, so it cannot claim them. Null: no media framework.
extern int (*CanImportMediaFile)(const char* path);

// The file type of an open file (position anywhere) and what was found with it; path is
// for the media probe. Shows no message. The file position afterwards is undefined,
// except after a WAV or AIFF file (at its first sample byte).
FileTypeInfo DetectFileType(MMFile* file, const char* path);
// Shows the message the detection calls for, if any.
void ReportFileType(const FileTypeInfo& info);
// DetectFileType and ReportFileType; the type.
int32_t GetFileType(MMFile* file, const char* path);
// Walks the chunks of an AIFF form for id; the (even) size of the first chunk with
// it, the file positioned at its data, or 0.
int32_t FindAiffChunk(MMFile* file, FOURCC id, int64_t formSize);

// The 80-bit IEEE extended number of an AIFF "COMM" chunk (big-endian bytes) as a
// double: 0 for a zero or infinite/NaN exponent.
double ExtendedToDouble(const uint8_t bytes[10]);

// Message ids of the detection.
inline constexpr int IdsWavInvalid = 61232;       // "Das ist keine gültige WAV-Datei!"
inline constexpr int IdsWavFormatShort = 61392;  // "Fehler beim Lesen des  Format-Chunk!"
inline constexpr int IdsWavNoDataChunk = 61391;   // "WAV-Datei hat keinen Data-Chunk !"
inline constexpr int IdsWavEmptyData = 61316;    // "Die Datei enthält keine Sample Daten!"
