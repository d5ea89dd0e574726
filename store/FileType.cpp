// File type detection and the header readers of WAV and AIFF files.

#include "store/FileType.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "platform/Files.h"
#include "store/MediaImportHook.h"
#include "store/Messages.h"
#include "store/RiffWalk.h"

int32_t WaveHeaderParses = 0;
int (*CanImportMediaFile)(const char* path) = nullptr;
MediaImportEntry ImportMediaFileHook = nullptr;

namespace {

constexpr FOURCC kWave = FourCC("WAVE");
constexpr FOURCC kZeln = FourCC("ZELN");
constexpr FOURCC kFmt = FourCC("fmt ");
constexpr FOURCC kData = FourCC("data");
constexpr FOURCC kForm = FourCC("FORM");
constexpr FOURCC kAiff = FourCC("AIFF");
constexpr FOURCC kAifc = FourCC("AIFC");
constexpr FOURCC kComm = FourCC("COMM");
constexpr FOURCC kSsnd = FourCC("SSND");

constexpr uint16_t kTagPcm = 1;
constexpr uint16_t kTagFloat = 3;
constexpr uint16_t kTagMpeg = 0x50;
constexpr uint16_t kTagExtensible = 0xFFFE;

// What ReadRiffFileType tells GetFileType beside its code.
enum : int {
    RiffNotOurs = 0,
    RiffWaveOtherCodec = 1, // a WAVE form in a format only the media framework may read
    RiffBroken = 2,         // a WAVE or ZELN form that is reported and rejected
};

// The tail every standard WAVE_FORMAT_EXTENSIBLE sub-format GUID shares after its
// two-byte format tag.
constexpr uint8_t kSubFormatTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                        0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

int64_t FileSize(MMFile* file)
{
    const int64_t size = MMGetSize(file);
    return size < 0 ? 0 : size;
}

// The end of a form whose header declares `declared` body bytes: its own end, or
// the file's end when the form claims more than the file has, or claims nothing at
// all (a recorder that stopped before it wrote its sizes).
int64_t FormLimit(int64_t declared, int64_t fileSize, int64_t minimum)
{
    const int64_t end = 8 + declared;
    if (end < minimum || end > fileSize)
        return fileSize;
    return end;
}

// Whether path names one of the program's own raw sample dumps (".DMP", written by the raw
// export): headerless samples, which no media framework reads.
bool IsOwnDumpName(const char* path)
{
    const char* slash = std::strrchr(path, '/');
    const char* dot = std::strrchr(path, '.');
    return dot && (!slash || dot > slash) && strcasecmp(dot, ".DMP") == 0;
}

bool IsPrintableId(FOURCC id)
{
    for (int i = 0; i < 4; ++i) {
        const uint8_t c = uint8_t(id >> (8 * i));
        if (c < 0x20 || c > 0x7E)
            return false;
    }
    return true;
}

// Whether the bytes from `from` to `limit` are a clean chain of chunks (or nothing).
// A data chunk that declares 0 bytes is taken as empty when this holds; otherwise a
// recorder left its size open and the samples run to the end.
bool ChunksFollowCleanly(MMFile* file, int64_t from, int64_t limit)
{
    RiffWalker walk{file, from, limit, false};
    RiffChunkPos chunk;
    int64_t reached = from;
    while (NextRiffChunk(walk, chunk)) {
        if (!IsPrintableId(chunk.rc_Id) || chunk.rc_Data + int64_t(chunk.rc_Size) > limit)
            return false;
        reached = chunk.rc_Next < limit ? chunk.rc_Next : limit;
    }
    return reached == limit;
}

// Whether the bytes behind a data chunk that declares samples are more samples rather than
// chunks: something follows the chunk and does not start with a chunk id. A recorder updates
// its sizes now and then while it writes, so a run killed in between leaves samples behind the
// size it declared.
bool SamplesFollowData(MMFile* file, const RiffChunkPos& data, int64_t fileSize)
{
    if (data.rc_Size == 0 || data.rc_Avail < int64_t(data.rc_Size) || data.rc_Next >= fileSize)
        return false;
    uint8_t id[4] = {};
    const int64_t have = fileSize - data.rc_Next;
    if (have >= 4 && ReadAt(file, data.rc_Next, id, 4) != 4)
        return false;
    return have < 4 || !IsPrintableId(Le32(id));
}

// Reads the "fmt " chunk into the facts record. 1, or 0 with the message to report.
int ReadWaveFormat(MMFile* file, const RiffChunkPos& fmt, uint16_t* tag, FileTypeInfo& info)
{
    uint8_t body[40] = {};
    const int32_t want = fmt.rc_Size < sizeof body ? int32_t(fmt.rc_Size) : int32_t(sizeof body);
    // A chunk cut off by the end of the file, or too short for the fields every
    // format has, cannot be read.
    if (fmt.rc_Avail < int64_t(fmt.rc_Size) || want < 16 || ReadAt(file, fmt.rc_Data, body, want) != want) {
        info.ft_Report = IdsWavFormatShort;
        return 0;
    }
    std::memcpy(info.ft_Wav.wl_FmtHead, body, sizeof info.ft_Wav.wl_FmtHead);
    *tag = Le16(body);
    AudioDataFacts& d = info.ft_Data;
    d.ad_Channels = Le16(body + 2);
    d.ad_SampleRate = int32_t(Le32(body + 4) > INT32_MAX ? 0 : Le32(body + 4));
    const int32_t blockAlign = Le16(body + 12);
    d.ad_Bits = Le16(body + 14);
    if (*tag == kTagExtensible) {
        // The real format is the first two bytes of the sub-format GUID; anything
        // else than the standard GUID family is a codec we do not read.
        if (want >= 40 && Le16(body + 16) >= 22 && std::memcmp(body + 26, kSubFormatTail, 14) == 0)
            *tag = Le16(body + 24);
        else
            *tag = 0;
    }
    d.ad_FormatTag = *tag;
    d.ad_ContainerBytes = d.ad_Channels > 0 ? blockAlign / d.ad_Channels : 0;
    return 1;
}

// WAV and project files --------------------------------------------------------------

// The RIFF part: 100..103, 40, 44, or 0. `form` says whether the file is a RIFF WAVE or
// ZELN form, so a 0 can mean "ours, but unusable".
int32_t ReadRiffFileType(MMFile* file, int& form, FileTypeInfo& info)
{
    form = RiffNotOurs;
    uint8_t head[12];
    if (ReadAt(file, 0, head, 12) != 12 || Le32(head) != FOURCC_RIFF)
        return FT_UNKNOWN;
    const FOURCC type = Le32(head + 8);
    const int64_t fileSize = FileSize(file);
    const int64_t limit = FormLimit(Le32(head + 4), fileSize, 12);
    RiffWalker walk{file, 12, limit, false};
    RiffChunkPos chunk;

    if (type == kZeln) {
        form = RiffBroken;
        while (NextRiffChunk(walk, chunk)) {
            if (chunk.rc_Id == FourCC("SVIP"))
                return FT_VIPFILE;
            if (chunk.rc_Id == FourCC("SHDP"))
                return FT_HDPFILE;
            if (chunk.rc_Id == FourCC("SRAP"))
                return FT_RAPFILE;
            if (chunk.rc_Id == FourCC("SOBJ"))
                return FT_OBJFILE;
        }
        return FT_UNKNOWN;
    }
    if (type != kWave)
        return FT_UNKNOWN;

    form = RiffBroken;
    ++WaveHeaderParses;
    info.ft_Data = AudioDataFacts{};
    info.ft_Wav.wl_RiffSize = Le32(head + 4);
    RiffChunkPos fmt{}, data{};
    bool haveFmt = false, haveData = false;
    // Chunks may stand in any order; the first of each kind counts.
    auto walkChunks = [&] {
        while (NextRiffChunk(walk, chunk)) {
            if (chunk.rc_Id == kFmt && !haveFmt) {
                fmt = chunk;
                haveFmt = true;
            } else if (chunk.rc_Id == kData && !haveData) {
                data = chunk;
                haveData = true;
            } else if (chunk.rc_Id == FourCC("fact") && !(info.ft_Chunks & FTC_FACT) && chunk.rc_Avail >= 4) {
                info.ft_Wav.wl_FactData = chunk.rc_Data;
                info.ft_Chunks |= FTC_FACT;
            }
        }
    };
    walkChunks();
    // A form that ends before the file may be a recording whose header was written before
    // its samples (a take killed early still says 36): what the form lacks is looked for
    // up to the end of the file, and a data chunk it cuts off keeps what the file holds.
    if (limit < fileSize) {
        if (!haveFmt || !haveData) {
            walk.rw_Limit = fileSize;
            walkChunks();
        }
        if (haveData && data.rc_Avail < int64_t(data.rc_Size)) {
            const int64_t room = fileSize - data.rc_Data;
            data.rc_Avail = int64_t(data.rc_Size) < room ? int64_t(data.rc_Size) : room;
        }
    }
    if (haveFmt) {
        info.ft_Chunks |= FTC_FMT;
        info.ft_Wav.wl_Fmt = fmt;
    }
    if (haveData) {
        info.ft_Chunks |= FTC_DATA;
        info.ft_Wav.wl_Data = data;
    }
    if (!haveFmt) {
        info.ft_Report = IdsWavInvalid;
        return FT_UNKNOWN;
    }
    uint16_t tag = 0;
    if (!ReadWaveFormat(file, fmt, &tag, info))
        return FT_UNKNOWN;
    if (tag == kTagMpeg)
        return FT_MPEG;
    if (tag != kTagPcm && tag != kTagFloat) {
        form = RiffWaveOtherCodec;
        return FT_UNKNOWN;
    }
    if (!haveData) {
        info.ft_Report = IdsWavNoDataChunk;
        return FT_UNKNOWN;
    }

    AudioDataFacts& d = info.ft_Data;
    d.ad_Offset = data.rc_Data;
    int64_t bytes = data.rc_Avail;
    if (data.rc_Size == 0) {
        d.ad_EmptyData = 1;
        // Samples run to the end of the file (not of the form, which a recorder killed
        // before its first size update declares empty) only when what follows is not a
        // clean run of chunks: metadata behind an empty data chunk is no audio.
        const bool chunksInForm = limit > data.rc_Data && ChunksFollowCleanly(file, data.rc_Data, limit);
        bytes = chunksInForm || ChunksFollowCleanly(file, data.rc_Data, fileSize) ? 0 : fileSize - data.rc_Data;
    } else if (SamplesFollowData(file, data, fileSize)) {
        // A recorder that was stopped between two updates of its sizes: what it wrote after
        // the last one runs to the end of the file.
        bytes = fileSize - data.rc_Data;
    }
    const int64_t frame = int64_t(d.ad_ContainerBytes) * d.ad_Channels;
    if (frame > 0)
        bytes -= bytes % frame;
    d.ad_Bytes = bytes;
    // A recording whose samples were found opens without a word: only a file that
    // really holds none is told so.
    if (data.rc_Size == 0 && bytes == 0)
        info.ft_Report = IdsWavEmptyData;

    OldWaveHeaderRecord& h = info.ft_Header;
    h.ow_Format = FT_WAV;
    h.ow_Bits = d.ad_Bits;
    h.ow_Channels = d.ad_Channels;
    h.ow_Length = int32_t(bytes > INT32_MAX ? INT32_MAX : bytes);
    h.ow_SampleRate = d.ad_SampleRate;
    h.ow_Flags = 0x20 | (d.ad_Channels == 1 ? 0x40 : d.ad_Channels == 2 ? 0x80 : 0);
    MMSeek(file, d.ad_Offset, FileBegin);
    form = RiffNotOurs;
    return FT_WAV;
}

} // namespace

// AIFF --------------------------------------------------------------------------------

double ExtendedToDouble(const uint8_t b[10])
{
    const int exponent = ((b[0] & 0x7F) << 8) | b[1];
    const uint32_t high = Be32(b + 2);
    const uint32_t low = Be32(b + 6);
    if ((exponent == 0 && high == 0 && low == 0) || exponent == 0x7FFF)
        return 0.0;
    double value = std::ldexp(double(high), exponent - 16383 - 31) +
                   std::ldexp(double(low), exponent - 16383 - 63);
    return (b[0] & 0x80) ? -value : value;
}

int32_t FindAiffChunk(MMFile* file, FOURCC id, int64_t formSize)
{
    RiffWalker walk{file, 12, FormLimit(formSize, FileSize(file), 12), true};
    RiffChunkPos chunk;
    while (NextRiffChunk(walk, chunk)) {
        if (chunk.rc_Id == id) {
            MMSeek(file, chunk.rc_Data, FileBegin);
            const int64_t even = chunk.rc_Avail + (chunk.rc_Avail & 1);
            return int32_t(even > INT32_MAX ? INT32_MAX : even);
        }
    }
    return 0;
}

namespace {

// 43 for an uncompressed AIFF or AIFF-C file, the file left at its first sample byte;
// else 0.
int32_t ReadAiffHeader(MMFile* file, FileTypeInfo& info)
{
    uint8_t head[12];
    if (ReadAt(file, 0, head, 12) != 12 || Le32(head) != kForm)
        return 0;
    const FOURCC type = Le32(head + 8);
    if (type != kAiff && type != kAifc)
        return 0;
    const int64_t fileSize = FileSize(file);
    const int64_t limit = FormLimit(Be32(head + 4), fileSize, 12);
    RiffWalker walk{file, 12, limit, true};
    RiffChunkPos chunk, comm{}, ssnd{};
    bool haveComm = false, haveSsnd = false;
    while (NextRiffChunk(walk, chunk)) {
        if (chunk.rc_Id == kComm && !haveComm) {
            comm = chunk;
            haveComm = true;
        } else if (chunk.rc_Id == kSsnd && !haveSsnd) {
            ssnd = chunk;
            haveSsnd = true;
        }
    }
    // An AIFF "COMM" chunk is exactly 18 bytes; AIFF-C appends the compression type
    // and its name.
    if (haveComm)
        info.ft_Chunks |= FTC_COMM;
    if (haveSsnd)
        info.ft_Chunks |= FTC_SSND;
    if (!haveComm || (type == kAiff && comm.rc_Size != 18) || (type == kAifc && comm.rc_Size < 22))
        return 0;
    uint8_t c[22] = {};
    const int32_t want = type == kAifc ? 22 : 18;
    if (comm.rc_Avail < want || ReadAt(file, comm.rc_Data, c, want) != want)
        return 0;
    bool bigEndian = true;
    if (type == kAifc) {
        const FOURCC compression = Le32(c + 18);
        if (compression == FourCC("sowt"))
            bigEndian = false;
        else if (compression != FourCC("NONE") && compression != FourCC("twos"))
            return 0;
    }
    const int32_t channels = int16_t(Be16(c));
    const uint32_t frames = Be32(c + 2);
    const int32_t bits = int16_t(Be16(c + 6));
    const double rate = ExtendedToDouble(c + 8);
    // Without channels or sample width there are no frames to count.
    if (channels < 1 || bits < 1 || bits > 32)
        return 0;
    if (!haveSsnd || ssnd.rc_Avail < 8)
        return 0;
    uint8_t offsets[8];
    if (ReadAt(file, ssnd.rc_Data, offsets, 8) != 8)
        return 0;
    // The offset word places the first sample frame behind padding (block-aligned
    // writers use it); the samples start there.
    const int64_t offset = Be32(offsets);
    const int64_t first = ssnd.rc_Data + 8 + offset;
    const int64_t room = ssnd.rc_Avail - 8 - offset;
    if (room < 0)
        return 0;

    AudioDataFacts& d = info.ft_Data;
    d = AudioDataFacts{};
    d.ad_FormatTag = kTagPcm;
    d.ad_Channels = channels;
    d.ad_Bits = bits;
    d.ad_ContainerBytes = (bits + 7) / 8;
    d.ad_BigEndian = bigEndian ? 1 : 0;
    d.ad_SampleRate = rate >= 1.0 && rate < 2147483647.0 ? int32_t(rate) : 0;
    d.ad_Offset = first;
    const int64_t frame = int64_t(d.ad_ContainerBytes) * (channels > 0 ? channels : 1);
    int64_t bytes = int64_t(frames) * frame;
    if (bytes > room)
        bytes = room - room % frame;
    d.ad_Bytes = bytes;

    OldWaveHeaderRecord& h = info.ft_Header;
    h.ow_Bits = bits;
    h.ow_BytesPerSample = bits / 8;
    h.ow_Channels = channels;
    const int64_t haveFrames = bytes / frame;
    h.ow_Length = int32_t(haveFrames > INT32_MAX ? INT32_MAX : haveFrames);
    h.ow_SampleRate = d.ad_SampleRate;
    h.ow_Flags = channels == 1 ? 0x40 : channels == 2 ? 0x80 : 0;
    MMSeek(file, first, FileBegin);
    return FT_AIFF;
}

// The type code of the file; what it finds goes into info.
int32_t DetectType(MMFile* file, const char* path, FileTypeInfo& info)

{
    if (!file)
        return FT_UNKNOWN;
    int riffForm = RiffNotOurs;
    const int32_t riff = ReadRiffFileType(file, riffForm, info);
    if (riff != FT_UNKNOWN)
        return riff;
    if (riffForm == RiffBroken)
        return FT_UNKNOWN;
    if (ReadAiffHeader(file, info) == FT_AIFF)
        return FT_AIFF;

    uint8_t head[12] = {};
    const int32_t got = ReadAt(file, 0, head, 12);
    const FOURCC first = got >= 4 ? Le32(head) : 0;
    const FOURCC third = got >= 12 ? Le32(head + 8) : 0;
    const bool riffOurs = first == FOURCC_RIFF && (third == kWave || third == kZeln);
    const bool aiff = first == kForm && (third == kAiff || third == kAifc);
    // Files of our own kinds are never handed to the media framework, with one
    // exception: a WAVE or AIFF-C form in a codec our readers do not decode. Every other
    // file is, whatever its name, except the program's own raw dumps.
    const bool askMedia = (!riffOurs && !aiff && first != kZeln && !(path && IsOwnDumpName(path))) ||
                          riffForm == RiffWaveOtherCodec || (aiff && third == kAifc);
    if (askMedia && CanImportMediaFile && path && CanImportMediaFile(path))
        return FT_MEDIA;

    if (got < 4)
        return FT_UNKNOWN;
    if (head[0] == 0xFF && (head[1] == 0xFD || head[1] == 0xFC))
        return FT_MPEG;
    if (first != kZeln) {
        // A RIFF WAVE or AIFF form that our readers turned down is broken, not raw data.
        return riffOurs || aiff ? FT_UNKNOWN : FT_RAW;
    }
    if (got < 8)
        return FT_UNKNOWN;
    const FOURCC kind = Le32(head + 4);
    if (kind == FourCC("ZUBH") || kind == FourCC("ZUBR")) {
        uint8_t raw[28];
        if (ReadAt(file, 8, raw, 28) != 28)
            return FT_UNKNOWN;
        int32_t words[7];
        for (int i = 0; i < 7; ++i)
            words[i] = int32_t(Le32(raw + 4 * i));
        info.ft_Header = {words[0], words[1], words[2], words[3], words[4], words[5], words[6]};
        MMSeek(file, 36, FileBegin);
        return kind == FourCC("ZUBH") ? FT_OLDHDWAVE : FT_OLDRAMWAVE;
    }
    if (kind == FourCC("PLAY"))
        return FT_OLDPLAYLIST;
    if (kind == FourCC("VIP "))
        return FT_OLDVIP;
    if (kind == FourCC("VIP2"))
        return FT_OLDVIP2;
    if (kind == FourCC("VIP3"))
        return FT_OLDVIP3;
    return FT_UNKNOWN;
}

} // namespace

// Detection ------------------------------------------------------------------------------

FileTypeInfo DetectFileType(MMFile* file, const char* path)
{
    FileTypeInfo info;
    info.ft_Type = DetectType(file, path, info);
    return info;
}

void ReportFileType(const FileTypeInfo& info)
{
    if (info.ft_Report)
        MsgBoxId(info.ft_Report, MB_OK);
}

int32_t GetFileType(MMFile* file, const char* path)
{
    const FileTypeInfo info = DetectFileType(file, path);
    ReportFileType(info);
    return info.ft_Type;
}
