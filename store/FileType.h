#pragma once
// What a file is, by its content.
//
// Every road by which a file reaches the program (open commands, drops, the command
// line, sessions, partner requests, impulse files, CD extraction) first asks
// GetFileType. It answers with a small file type code and leaves what it found of a
// wave file in two program-wide records: OldWaveHeader (the seven words that the
// legacy project format stores and the loaders read) and LastAudioData (where the
// samples lie and how they are laid out, which the seven words cannot say: the data
// offset, 64-bit sizes cut to the file, byte order, float or integer).
//
// Detection and loading must follow each other with no other detection between
// them, since both records are overwritten by every call. GUI thread only.
//
// The readers never trust a size in a header: a chunk that claims more than the file
// holds is cut to the file, a chunk walk never leaves the file, and a file whose
// header is broken is reported once and rejected (type 0), never taken for raw data.

#include <cstdint>

#include "platform/Riff.h"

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

extern OldWaveHeaderRecord OldWaveHeader;

// Where the samples of the last WAV or AIFF file detected lie, and their layout.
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
extern AudioDataFacts LastAudioData;

// The file (its name as found on disk) whose empty "data" chunk the last detection
// reported with message 61316, so that opening that file's channel right after the
// detection does not report it a second time; empty when the last detection reported
// none. Every detection sets or clears it.
extern char EmptyDataReportedFile[260];

// 1 when the last detection told the user why the file cannot be used (a WAV header error
// box), so the caller does not add a second box ("Falsches Datei-Format!") for the same
// failure. Every detection sets or clears it.
extern int32_t FileTypeReported;
// While set, the detection shows none of its boxes (FileTypeReported still says whether it
// would have): a caller that only picks the road to a reader, which detects the file again
// and reports, keeps the user from seeing one failure twice.
extern int32_t FileTypeQuiet;

// The media framework's probe (subsystem 8): 1 when it can read the file. Asked only
// for files that none of the program's own readers recognises: a RIFF WAVE, RIFF ZELN,
// FORM AIFF/AIFC or ZELN file never reaches it, so it cannot claim them. Null: no
// media framework.
extern int (*CanImportMediaFile)(const char* path);

// The file type of an open file (position anywhere); path is for the media probe.
// Fills OldWaveHeader and LastAudioData; reports header errors of WAV files. The file
// position afterwards is undefined, except after 32 and 37 (behind the 28-byte
// header) and after 40 and 43 (at the first sample byte).
int32_t GetFileType(MMFile* file, const char* path);
// The RIFF part: 100..103, 40, 44, or 0. *riffForm (may be null) is set when the
// file is a RIFF WAVE or ZELN form, so a 0 means "ours, but unusable".
int32_t ReadRiffFileType(MMFile* file, int* riffForm = nullptr);
// 43 for an uncompressed AIFF or AIFF-C file, the file left at its first sample
// byte; else 0.
int32_t ReadAiffHeader(MMFile* file);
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
