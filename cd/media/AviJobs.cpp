/*
 * Extracts the PCM sound of an AVI file into WAV files, exchanges it for sound of the same format,
 * or writes a new AVI with another WAV's sound. The jobs start from ReadAviHeader, which fills an
 * AviHeaderInfo and has AviSizesFit refuse sizes that do not add up; later searches use its RIFF
 * chunk as their parent. Extraction and exchange visit the "movi" chunks through WalkMovi, while
 * AviAudioCopy rebuilds header list, "movi" and index in file order and goes back once to finish
 * the main header. Jobs that produce an AVI write a temporary file and commit it last.
 */
#include "cd/media/AviJobs.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "platform/FileReplacement.h"
#include "platform/Files.h"
#include "store/OpenFiles.h"

namespace {

constexpr uint32_t kPiece = 65520; // the most one read or write moves
constexpr uint32_t kHasIndex = 0x10;
constexpr FOURCC kAvi = FourCC("AVI ");
constexpr FOURCC kHdrl = FourCC("hdrl");
constexpr FOURCC kAvih = FourCC("avih");
constexpr FOURCC kStrl = FourCC("strl");
constexpr FOURCC kStrh = FourCC("strh");
constexpr FOURCC kStrf = FourCC("strf");
constexpr FOURCC kMovi = FourCC("movi");
constexpr FOURCC kRec = FourCC("rec ");
constexpr FOURCC kIdx1 = FourCC("idx1");
constexpr FOURCC kJunk = FourCC("JUNK");
constexpr FOURCC kIndx = FourCC("indx");
constexpr FOURCC kAuds = FourCC("auds");
constexpr FOURCC kVids = FourCC("vids");
constexpr FOURCC kWave = FourCC("WAVE");
constexpr FOURCC kFmt = FourCC("fmt ");
constexpr FOURCC kData = FourCC("data");

// Built from single bytes, so the value does not depend on the host's byte order; AVI and WAV
// store their numbers little-endian.
uint32_t Le32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
uint16_t Le16(const uint8_t* p)
{
    return uint16_t(p[0] | p[1] << 8);
}
void Put32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(v >> (8 * i));
}
void Put16(uint8_t* p, uint16_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}

// Closes inputs and abandoned outputs, where the close result does not matter. Where it does, the
// jobs call release() and check MMClose themselves, since a write error may surface as late as
// that.
struct FileCloser {
    void operator()(MMFile* f) const
    {
        if (f)
            MMClose(f);
    }
};
using MMHandle = std::unique_ptr<MMFile, FileCloser>;

// One index entry.
struct IndexEntry {
    FOURCC ie_Id;
    uint32_t ie_Flags;
    uint32_t ie_Offset;
    uint32_t ie_Size;
};

bool ReadAll(MMFile* f, void* buffer, uint32_t count)
{
    return MMRead(f, buffer, int32_t(count)) == int32_t(count);
}

bool WriteAll(MMFile* f, const void* data, uint32_t count)
{
    return MMWrite(f, data, int32_t(count)) == int32_t(count);
}

// Copies count bytes from the source's position to the target's, in pieces.
bool CopyBytes(MMFile* from, MMFile* to, uint32_t count)
{
    std::vector<uint8_t> piece(std::min(count, kPiece));
    while (count > 0) {
        const uint32_t n = std::min(count, kPiece);
        if (!ReadAll(from, piece.data(), n) || !WriteAll(to, piece.data(), n))
            return false;
        count -= n;
    }
    return true;
}

// The silence of one frame: 0x80 for 8-bit, zeros for 16-bit, per channel.
std::vector<uint8_t> SilencePattern(const AviWaveFormat& f)
{
    // Gives 4 zero bytes for 16-bit stereo and one 0x80 for 8-bit mono, as unsigned 8-bit samples
    // have their middle there. The lower bounds of 1 keep the pattern from being empty, since
    // WriteSilence divides by its size.
    const uint32_t bytes = std::max<uint32_t>(1, f.wf_BitsPerSample / 8) * std::max<uint16_t>(1, f.wf_Channels);
    return std::vector<uint8_t>(bytes, f.wf_BitsPerSample == 8 ? 0x80 : 0x00);
}

// Writes count bytes of silence in pieces filled with whole patterns.
bool WriteSilence(MMFile* to, uint32_t count, const std::vector<uint8_t>& pattern)
{
    // Rounded down so that a full piece ends on a pattern boundary and the same buffer can be
    // written again: a 32-byte pattern gives 65504 bytes instead of 65520.
    const uint32_t whole = kPiece - kPiece % uint32_t(pattern.size());
    std::vector<uint8_t> piece(std::min(count, whole));
    for (size_t i = 0; i < piece.size(); ++i)
        piece[i] = pattern[i % pattern.size()];
    while (count > 0) {
        const uint32_t n = std::min(count, whole);
        if (!WriteAll(to, piece.data(), n))
            return false;
        count -= n;
    }
    return true;
}

// Writes `size` bytes: first what the WAV still has, then silence.
bool WriteFromWav(MMFile* wav, uint32_t& wavLeft, MMFile* to, uint32_t size, const std::vector<uint8_t>& silence)
{
    // wavLeft belongs to the caller and carries over from chunk to chunk, so the sound runs on
    // without a gap. A chunk of 1000 bytes with 300 left takes those 300, then 700 of silence;
    // later chunks are silent throughout.
    const uint32_t fromWav = std::min(size, wavLeft);
    if (fromWav && !CopyBytes(wav, to, fromWav))
        return false;
    wavLeft -= fromWav;
    return WriteSilence(to, size - fromWav, silence);
}

// Opens a WAV file at its "data" body: the format chunk and the data size.
int32_t OpenWav(const char* path, MMHandle& wav, std::vector<uint8_t>& format, uint32_t& dataBytes)
{
    wav.reset(MMOpen(path, MM_READ));
    if (!wav)
        return AVI_WAV_CANNOT_OPEN;
    ChunkInfo riff;
    riff.ck_Type = kWave;
    if (MMDescend(wav.get(), &riff, nullptr, MM_FINDRIFF) != MM_NOERROR)
        return AVI_WAV_BAD;
    ChunkInfo fmt;
    fmt.ck_Id = kFmt;
    // The format chunk is read whole, extension bytes included, because the copy job writes it
    // back as the stream's format. The limit of 4096 keeps a damaged size from asking for a huge
    // buffer.
    if (MMDescend(wav.get(), &fmt, &riff, MM_FINDCHUNK) != MM_NOERROR || fmt.ck_Size > 4096)
        return AVI_WAV_BAD;
    format.resize(fmt.ck_Size);
    if (!ReadAll(wav.get(), format.data(), fmt.ck_Size))
        return AVI_WAV_BAD;
    // Leaves "fmt " so that the search for "data" goes on behind it.
    MMAscend(wav.get(), &fmt);
    ChunkInfo data;
    data.ck_Id = kData;
    if (MMDescend(wav.get(), &data, &riff, MM_FINDCHUNK) != MM_NOERROR)
        return AVI_WAV_BAD;
    // A declared size larger than what the file holds is cut to the bytes present, so CopyBytes
    // does not run past the end. With 500 bytes left and 800 declared, dataBytes is 500.
    const int64_t left = MMGetSize(wav.get()) - data.ck_DataOffset;
    dataBytes = uint32_t(std::clamp<int64_t>(left, 0, data.ck_Size));
    return AVI_OK;
}

// A new PCM WAV file with its "data" chunk open.
struct WavOut {
    // riff and data stay open while samples are written; CloseWav needs these same records to
    // finish them.
    MMHandle file;
    ChunkInfo riff;
    ChunkInfo data;
};

bool CreateWav(const std::string& path, const AviWaveFormat& f, WavOut& out)
{
    out.file.reset(MMOpen(path.c_str(), MM_WRITE | MM_CREATE));
    if (!out.file)
        return false;
    out.riff = {};
    out.riff.ck_Type = kWave;
    if (MMCreateChunk(out.file.get(), &out.riff, MM_CREATERIFF) != MM_NOERROR)
        return false;
    ChunkInfo fmt;
    fmt.ck_Id = kFmt;
    fmt.ck_Size = 16;
    uint8_t b[16];
    Put16(b, 1);
    Put16(b + 2, f.wf_Channels);
    Put32(b + 4, f.wf_SamplesPerSec);
    Put32(b + 8, f.wf_SamplesPerSec * f.wf_BlockAlign);
    Put16(b + 12, f.wf_BlockAlign);
    Put16(b + 14, f.wf_BitsPerSample);
    if (MMCreateChunk(out.file.get(), &fmt, 0) != MM_NOERROR || !WriteAll(out.file.get(), b, 16) ||
        MMAscend(out.file.get(), &fmt) != MM_NOERROR)
        return false;
    out.data = {};
    out.data.ck_Id = kData;
    return MMCreateChunk(out.file.get(), &out.data, 0) == MM_NOERROR;
}

bool CloseWav(WavOut& out)
{
    if (!out.file)
        return false;
    // The inner chunk is left before the outer one. The file is closed even when that failed,
    // because MMClose stands first in the return expression, and release() keeps the handle from
    // closing it again.
    const bool ok = MMAscend(out.file.get(), &out.data) == MM_NOERROR &&
                    MMAscend(out.file.get(), &out.riff) == MM_NOERROR;
    return MMClose(out.file.release()) == MM_NOERROR && ok;
}

// The longest frame time a video may declare (ten seconds): the jobs make one sound chunk of
// that length per frame.
constexpr uint32_t kMaxMicroSecPerFrame = 10000000;
// How deep lists may nest ("RIFF" > "movi" > "rec " and the like need three).
constexpr int kMaxListDepth = 4;

// Whether every chunk between begin and end lies inside it (a list's chunks inside the list),
// counting into *chunks the chunks seen. A chunk's pad byte may reach one past the end.
bool ChunksFit(MMFile* file, int64_t begin, int64_t end, int depth, uint64_t* chunks)
{
    // Works on raw headers with its own seeks, so the caller's position is lost and has to be set
    // again.
    int64_t at = begin;
    while (at + 8 <= end) {
        uint8_t head[12];
        if (MMSeek(file, at, FileBegin) != at || !ReadAll(file, head, 8))
            return false;
        const FOURCC id = Le32(head);
        const int64_t size = Le32(head + 4);
        if (at + 8 + size > end)
            return false;
        ++*chunks;
        if (id == FOURCC_LIST || id == FOURCC_RIFF) {
            // A list's chunks begin after its 8-byte header and 4-byte type code, hence at + 12
            // and the least size of 4. The depth limit also bounds the recursion.
            if (size < 4 || depth >= kMaxListDepth || !ChunksFit(file, at + 12, at + 8 + size, depth + 1, chunks))
                return false;
        }
        // Chunks start on even offsets: a size of 5 advances 8 + 5 + 1 = 14 bytes. The pad byte is
        // not part of the size, which is why the walk may finish at end + 1.
        at += 8 + size + (size & 1);
    }
    return at <= end + 1;
}

// A damaged AVI is refused before anything is written: every chunk lies inside the file and
// its list, the main header's figures fit what the file holds, and every index entry points
// inside the movie list. Without these checks one size field at an extreme makes a job write
// gigabytes of copied or silent sound.
bool AviSizesFit(MMFile* file, const AviHeaderInfo& info)
{
    const int64_t fileSize = MMGetSize(file);
    const int64_t riffEnd = int64_t(info.ah_Riff.ck_DataOffset) + info.ah_Riff.ck_Size;
    uint64_t chunks = 0;
    if (fileSize < 12 || riffEnd > fileSize || !ChunksFit(file, 0, fileSize, 0, &chunks))
        return false;
    const uint32_t usPerFrame = info.MicroSecPerFrame();
    // Offset 24 holds the stream count. It must match the lists read, and since ReadAviHeader
    // stops at 100, a file that declares more is refused here.
    const uint32_t streams = Le32(info.ah_MainHeader + 24);
    if (usPerFrame > kMaxMicroSecPerFrame || streams != info.ah_Streams.size() || info.TotalFrames() > chunks)
        return false;
    // The index: whole entries, each inside "movi" (offsets from its type code or from the
    // file's start), no more of them than chunks in the file.
    MMSeek(file, int64_t(info.ah_Riff.ck_DataOffset) + 4, FileBegin);
    ChunkInfo movi;
    movi.ck_Type = kMovi;
    if (MMDescend(file, &movi, &info.ah_Riff, MM_FINDLIST) != MM_NOERROR)
        return true; // no movie list: the jobs refuse the file on their own
    // ck_DataOffset of a list is the position of its type code, the point that relative index
    // offsets count from.
    const uint64_t moviType = movi.ck_DataOffset;
    const uint64_t moviEnd = uint64_t(movi.ck_DataOffset) + movi.ck_Size;
    MMAscend(file, &movi);
    ChunkInfo idx;
    idx.ck_Id = kIdx1;
    if (MMDescend(file, &idx, &info.ah_Riff, MM_FINDCHUNK) != MM_NOERROR)
        return true;
    // An entry is 16 bytes: id, flags, offset and size. The chunk count caps the entries and
    // thereby the buffer allocated below.
    if (idx.ck_Size % 16 != 0 || idx.ck_Size / 16 > chunks)
        return false;
    std::vector<uint8_t> raw(idx.ck_Size);
    if (!raw.empty() && !ReadAll(file, raw.data(), uint32_t(raw.size())))
        return false;
    // The first entry decides for the whole index. With the type code at 2048, a first offset of 4
    // is relative and one of 2052 counts from the file's start. ReadOldIndex uses the same test.
    const bool fromFileStart = raw.size() >= 16 && Le32(raw.data() + 8) >= moviType;
    for (size_t k = 0; k < raw.size(); k += 16) {
        const uint64_t offset = Le32(&raw[k + 8]) + (fromFileStart ? 0 : moviType);
        const uint64_t size = Le32(&raw[k + 12]);
        // The 8 is the chunk header that the offset points at; the size in the entry leaves it
        // out.
        if (offset < moviType || offset + 8 + size > moviEnd)
            return false;
    }
    return true;
}

// Opens the AVI and descends to its "movi" list. AVI_OK, or a result.
int32_t OpenAviAtMovi(MMFile* file, AviHeaderInfo& info, ChunkInfo& movi)
{
    if (ReadAviHeader(file, info) != AVI_OK)
        return AVI_BAD_STRUCTURE;
    // ReadAviHeader leaves the position somewhere further on; the search has to restart just after
    // the "AVI " type code, 4 bytes into the RIFF body.
    MMSeek(file, int64_t(info.ah_Riff.ck_DataOffset) + 4, FileBegin);
    movi = {};
    movi.ck_Type = kMovi;
    if (MMDescend(file, &movi, &info.ah_Riff, MM_FINDLIST) != MM_NOERROR)
        return AVI_BAD_STRUCTURE;
    return AVI_OK;
}

// Calls visit(chunk, insideRec) for each chunk of "movi" in file order, looking into LIST
// groups ("rec " and any other list type) and leaving each chunk afterwards. visit returns false
// to stop; then so does the walk.
template <class Visit>
bool WalkMovi(MMFile* file, const ChunkInfo& movi, Visit visit)
{
    // visit gets a chunk with the file at its body and may read or write there; MMAscend then
    // moves past whatever it left untouched. Lists are opened one level deep, so a list inside a
    // group is handed to visit as a chunk. When visit stops the walk, the file stays where visit
    // left it.
    ChunkInfo ck;
    while (MMDescend(file, &ck, &movi, 0) == MM_NOERROR) {
        if (ck.ck_Id == FOURCC_LIST) {
            ChunkInfo inner;
            while (MMDescend(file, &inner, &ck, 0) == MM_NOERROR) {
                if (!visit(inner, ck.ck_Type == kRec))
                    return false;
                MMAscend(file, &inner);
            }
        } else if (!visit(ck, false)) {
            return false;
        }
        MMAscend(file, &ck);
    }
    return true;
}

} // namespace

int AviJobMessageId(int32_t result)
{
    switch (result) {
    case AVI_NOT_PCM:
        return IdsAviNotPcm;
    case AVI_INCOMPATIBLE:
        return IdsAviIncompatible;
    case AVI_NO_AUDIO_CHUNKS:
        return IdsAviNoAudioData;
    case AVI_BAD_STRUCTURE:
        return IdsWrongFileFormat;
    default:
        return 0;
    }
}

bool IsPcmFormat(const std::vector<uint8_t>& formatChunk)
{
    // 14 bytes are the common part of a wave format, up to and including the block size; tag 1 is
    // PCM. Formats with another tag, the extensible one included, are not accepted even when they
    // carry plain samples.
    return formatChunk.size() > 13 && Le16(formatChunk.data()) == 1;
}

AviWaveFormat ParseWaveFormat(const std::vector<uint8_t>& c)
{
    AviWaveFormat f;
    if (c.size() < 14)
        return f;
    f.wf_Tag = Le16(c.data());
    f.wf_Channels = Le16(c.data() + 2);
    f.wf_SamplesPerSec = Le32(c.data() + 4);
    f.wf_AvgBytesPerSec = Le32(c.data() + 8);
    f.wf_BlockAlign = Le16(c.data() + 12);
    // The 14-byte form has no bits field, so the value becomes 0 and AviExtractAudioJob then
    // refuses it.
    f.wf_BitsPerSample = c.size() >= 16 ? Le16(c.data() + 14) : 0;
    return f;
}

bool CompatibleFormats(const AviWaveFormat& a, const AviWaveFormat& b)
{
    // The replace job puts WAV bytes into existing chunks without converting them, so these fields
    // have to agree.
    return a.wf_Tag == b.wf_Tag && a.wf_Channels == b.wf_Channels && a.wf_BitsPerSample == b.wf_BitsPerSample &&
           a.wf_SamplesPerSec == b.wf_SamplesPerSec;
}

uint32_t AviHeaderInfo::MicroSecPerFrame() const { return Le32(ah_MainHeader); }
uint32_t AviHeaderInfo::Flags() const { return Le32(ah_MainHeader + 12); }
uint32_t AviHeaderInfo::TotalFrames() const { return Le32(ah_MainHeader + 16); }
uint32_t AviHeaderInfo::InitialFrames() const { return Le32(ah_MainHeader + 20); }
uint32_t AviHeaderInfo::AudioLength() const
{
    // Offset 32 of the stream header is its length, which for PCM counts sample frames; times the
    // block size it gives bytes for the progress range.
    return ah_Audio >= 0 ? Le32(ah_Streams[size_t(ah_Audio)].as_Header + 32) : 0;
}
AviWaveFormat AviHeaderInfo::AudioFormat() const
{
    return ah_Audio >= 0 ? ParseWaveFormat(ah_Streams[size_t(ah_Audio)].as_Format) : AviWaveFormat{};
}

FOURCC AviAudioChunkId(int32_t stream)
{
    // Stream 1 gives "01wb". One digit is enough because ReadAviHeader picks the audio stream from
    // the first ten and AviAudioCopy refuses an index above 9.
    return MakeFourCC('0', char('0' + (stream % 10)), 'w', 'b');
}

int32_t ReadAviHeader(MMFile* file, AviHeaderInfo& info)
{
    // Clears info first, so nothing of an earlier file stays, and starts at the file's beginning
    // whatever was read before.
    info = AviHeaderInfo{};
    MMSeek(file, 0, FileBegin);
    info.ah_Riff.ck_Type = kAvi;
    if (MMDescend(file, &info.ah_Riff, nullptr, MM_FINDRIFF) != MM_NOERROR)
        return AVI_BAD_STRUCTURE;
    ChunkInfo hdrl;
    hdrl.ck_Type = kHdrl;
    if (MMDescend(file, &hdrl, &info.ah_Riff, MM_FINDLIST) != MM_NOERROR)
        return AVI_BAD_STRUCTURE;
    ChunkInfo avih;
    avih.ck_Id = kAvih;
    if (MMDescend(file, &avih, &hdrl, MM_FINDCHUNK) != MM_NOERROR || avih.ck_Size < 56 ||
        !ReadAll(file, info.ah_MainHeader, 56))
        return AVI_BAD_STRUCTURE;
    MMAscend(file, &avih);
    ChunkInfo strl;
    strl.ck_Type = kStrl;
    while (info.ah_Streams.size() < 100 && MMDescend(file, &strl, &hdrl, MM_FINDLIST) == MM_NOERROR) {
        AviStreamInfo s;
        // Steps back over the 8-byte header, so CopyStreamList can seek here and descend into the
        // list again.
        s.as_ListOffset = strl.ck_DataOffset - 8;
        s.as_ListSize = strl.ck_Size;
        ChunkInfo ck;
        while (MMDescend(file, &ck, &strl, 0) == MM_NOERROR) {
            if (ck.ck_Id == kStrh) {
                const uint32_t n = std::min<uint32_t>(ck.ck_Size, 64);
                if (!ReadAll(file, s.as_Header, n))
                    return AVI_BAD_STRUCTURE;
                s.as_Type = Le32(s.as_Header);
            } else if (ck.ck_Id == kStrf && ck.ck_Size <= 1 << 20 && s.as_Format.empty()) {
                // The first format chunk of a stream counts. One over 1 MB is passed over, so
                // as_Format can stay empty, and IsPcmFormat then says no.
                s.as_Format.resize(ck.ck_Size);
                if (!ReadAll(file, s.as_Format.data(), ck.ck_Size))
                    return AVI_BAD_STRUCTURE;
            }
            MMAscend(file, &ck);
        }
        MMAscend(file, &strl);
        // The first audio stream becomes the one the jobs work on; streams from the eleventh on
        // cannot be named by a one-digit chunk id.
        if (s.as_Type == kAuds && info.ah_Audio < 0 && info.ah_Streams.size() < 10)
            info.ah_Audio = int32_t(info.ah_Streams.size());
        info.ah_Streams.push_back(std::move(s));
        // MMDescend has filled the record with the list just left, so the next search needs a
        // fresh one with the type set again.
        strl = {};
        strl.ck_Type = kStrl;
    }
    return AviSizesFit(file, info) ? AVI_OK : AVI_BAD_STRUCTURE;
}

int ProbeAviAudio(const char* path, bool* noAudio)
{
    if (noAudio)
        *noAudio = false;
    MMHandle file(MMOpen(path, MM_READ));
    if (!file)
        return 0;
    AviHeaderInfo info;
    if (ReadAviHeader(file.get(), info) != AVI_OK)
        return 0;
    // noAudio separates a readable AVI without sound from a file that could not be opened or
    // parsed; both return 0.
    if (info.ah_Audio < 0) {
        if (noAudio)
            *noAudio = true;
        return 0;
    }
    return 1;
}

int32_t AviExtractAudioJob(const char* aviPath, const std::vector<std::string>& channelFiles,
                           AviJobProgress& progress)
{
    if (channelFiles.empty() || channelFiles.size() > 2)
        return AVI_CANNOT_WRITE;
    MMHandle avi(MMOpen(aviPath, MM_READ));
    if (!avi)
        return AVI_CANNOT_OPEN;
    AviHeaderInfo info;
    ChunkInfo movi;
    if (const int32_t r = OpenAviAtMovi(avi.get(), info, movi); r != AVI_OK)
        return r;
    if (info.ah_Audio < 0)
        return AVI_BAD_STRUCTURE;
    if (!IsPcmFormat(info.ah_Streams[size_t(info.ah_Audio)].as_Format))
        return AVI_NOT_PCM;
    const AviWaveFormat f = info.AudioFormat();
    const uint32_t sampleBytes = f.wf_BitsPerSample / 8;
    // Two names do not split mono or multichannel sound: the first file then gets all channels and
    // the second is not created.
    const bool split = channelFiles.size() == 2 && f.wf_Channels == 2;
    // The split copies fixed sample positions out of a frame, so a stereo frame must be exactly
    // two samples wide.
    if (f.wf_BlockAlign == 0 || sampleBytes == 0 || (split && f.wf_BlockAlign != 2 * sampleBytes))
        return AVI_NOT_PCM;
    WavOut out[2];
    AviWaveFormat channelFormat = f;
    if (split) {
        // Each file of a split is mono: 16-bit stereo with 4-byte frames becomes frames of 2
        // bytes, from which CreateWav also derives the byte rate.
        channelFormat.wf_Channels = 1;
        channelFormat.wf_BlockAlign = uint16_t(sampleBytes);
    }
    for (size_t i = 0; i < (split ? 2u : 1u); ++i)
        if (!CreateWav(channelFiles[i], channelFormat, out[i]))
            return AVI_CANNOT_WRITE;
    progress.SetRange(0, uint32_t(std::min<uint64_t>(uint64_t(f.wf_BlockAlign) * info.AudioLength(), UINT32_MAX)));
    const FOURCC audioId = AviAudioChunkId(info.ah_Audio);
    bool found = false;
    bool failed = false;
    std::vector<uint8_t> piece(kPiece - kPiece % f.wf_BlockAlign);
    std::vector<uint8_t> left, right;
    // The walk's own result is ignored: a stop may mean failure or cancelling, and failed and
    // IsCancelled tell the two apart afterwards.
    WalkMovi(avi.get(), movi, [&](const ChunkInfo& ck, bool) {
        if (ck.ck_Id != audioId)
            return true;
        found = true;
        uint32_t size = ck.ck_Size;
        while (size > 0) {
            const uint32_t n = std::min<uint32_t>(size, uint32_t(piece.size()));
            if (!ReadAll(avi.get(), piece.data(), n)) {
                failed = true;
                return false;
            }
            if (!split) {
                failed = !WriteAll(out[0].file.get(), piece.data(), n);
            } else {
                // Interleaved left and right samples become two runs. A piece of 65520 bytes with
                // 4-byte frames holds 16380 frames, giving 32760 bytes per side. Bytes after the
                // last whole frame are dropped.
                const uint32_t frames = n / f.wf_BlockAlign;
                left.resize(frames * sampleBytes);
                right.resize(frames * sampleBytes);
                for (uint32_t k = 0; k < frames; ++k) {
                    std::memcpy(&left[k * sampleBytes], &piece[k * f.wf_BlockAlign], sampleBytes);
                    std::memcpy(&right[k * sampleBytes], &piece[k * f.wf_BlockAlign + sampleBytes], sampleBytes);
                }
                failed = !WriteAll(out[0].file.get(), left.data(), uint32_t(left.size())) ||
                         !WriteAll(out[1].file.get(), right.data(), uint32_t(right.size()));
            }
            if (failed)
                return false;
            size -= n;
        }
        progress.Advance(ck.ck_Size);
        return !progress.IsCancelled();
    });
    // Runs after failure and cancelling too. Without a split the second entry has no file, hence
    // the test.
    for (WavOut& o : out)
        if (o.file && !CloseWav(o))
            failed = true;
    if (progress.IsCancelled())
        return AVI_CANCELLED;
    if (failed)
        return AVI_CANNOT_WRITE;
    return found ? AVI_OK : AVI_NO_AUDIO_CHUNKS;
}

int32_t AviReplaceAudioJob(const char* aviPath, const char* wavPath, AviJobProgress& progress)
{
    // The chunks are rewritten in a copy that replaces the AVI only when it is complete.
    FileReplacement replacement;
    if (!replacement.Begin(aviPath))
        return AVI_CANNOT_WRITE;
    const std::string temporary = replacement.TempPath();
    {
        // This block checks the inputs against the untouched source and makes a byte-for-byte
        // copy; its end closes the source and the WAV before the copy is reopened.
        MMHandle source(MMOpen(aviPath, MM_READ));
        if (!source)
            return AVI_CANNOT_OPEN;
        AviHeaderInfo info;
        if (ReadAviHeader(source.get(), info) != AVI_OK)
            return AVI_BAD_STRUCTURE;
        if (info.ah_Audio < 0)
            return AVI_NO_AUDIO;
        MMHandle wav;
        std::vector<uint8_t> format;
        uint32_t wavBytes = 0;
        if (const int32_t r = OpenWav(wavPath, wav, format, wavBytes); r != AVI_OK)
            return r;
        if (!IsPcmFormat(info.ah_Streams[size_t(info.ah_Audio)].as_Format))
            return AVI_NOT_PCM;
        if (!CompatibleFormats(info.AudioFormat(), ParseWaveFormat(format)))
            return AVI_INCOMPATIBLE;
        MMSeek(source.get(), 0, FileBegin);
        MMHandle copy(MMOpen(temporary.c_str(), MM_WRITE | MM_CREATE));
        if (!copy)
            return AVI_CANNOT_WRITE;
        // CopyBytes counts in 32 bits, so a file of 4 GB or more is refused. The copy is closed
        // with a check, as a late write error would otherwise go unnoticed.
        const int64_t size = MMGetSize(source.get());
        if (size < 0 || size > int64_t(UINT32_MAX) || !CopyBytes(source.get(), copy.get(), uint32_t(size)) ||
            MMClose(copy.release()) != MM_NOERROR)
            return AVI_CANNOT_WRITE;
    }
    int32_t result = AVI_OK;
    {
        // Opened for reading and writing, since chunk headers are read and chunk bodies
        // overwritten in the same file. The WAV is opened afresh, which puts it back at its first
        // sample.
        MMHandle avi(MMOpen(temporary.c_str(), MM_READWRITE));
        MMHandle wav;
        std::vector<uint8_t> format;
        uint32_t wavLeft = 0;
        AviHeaderInfo info;
        ChunkInfo movi;
        if (!avi)
            result = AVI_CANNOT_WRITE;
        else if (OpenWav(wavPath, wav, format, wavLeft) != AVI_OK)
            result = AVI_WAV_BAD;
        else if (OpenAviAtMovi(avi.get(), info, movi) != AVI_OK)
            result = AVI_BAD_STRUCTURE;
        if (result == AVI_OK) {
            const AviWaveFormat f = info.AudioFormat();
            const std::vector<uint8_t> silence = SilencePattern(f);
            progress.SetRange(0, uint32_t(std::min<uint64_t>(uint64_t(f.wf_BlockAlign) * info.AudioLength(), UINT32_MAX)));
            const FOURCC audioId = AviAudioChunkId(info.ah_Audio);
            bool failed = false;
            WalkMovi(avi.get(), movi, [&](const ChunkInfo& ck, bool) {
                if (ck.ck_Id != audioId)
                    return true;
                // Exactly ck_Size bytes are written, so the headers, chunk sizes and index of the
                // copy stay valid. A WAV longer than the old sound loses its end, a shorter one is
                // followed by silence.
                if (!WriteFromWav(wav.get(), wavLeft, avi.get(), ck.ck_Size, silence)) {
                    failed = true;
                    return false;
                }
                progress.Advance(ck.ck_Size);
                return !progress.IsCancelled();
            });
            if (failed)
                result = AVI_CANNOT_WRITE;
            else if (progress.IsCancelled())
                result = AVI_CANCELLED;
        }
        // The copy is closed whatever happened, and a close error changes the result only when all
        // had gone well before. Commit follows after this block, once the file is closed.
        if (avi && MMClose(avi.release()) != MM_NOERROR && result == AVI_OK)
            result = AVI_CANNOT_WRITE;
    }
    // An unfinished copy goes with the replacement.
    if (result == AVI_OK && !replacement.Commit())
        result = AVI_CANNOT_WRITE;
    return result;
}

AviNewAudio MakeNewAudioHeader(const AviHeaderInfo& source, const AviWaveFormat& wav)
{
    AviNewAudio a;
    // At 40000 microseconds per frame and 44100 Hz this is 40 * 44100 / 1000 = 1764 samples, and
    // with 4-byte frames na_BytesPerFrame is 7056. The frame time is taken in whole milliseconds.
    a.na_SamplesPerFrame = uint32_t(uint64_t(source.MicroSecPerFrame() / 1000) * wav.wf_SamplesPerSec / 1000);
    a.na_BytesPerFrame = a.na_SamplesPerFrame * wav.wf_BlockAlign;
    uint8_t* h = a.na_Header;
    Put32(h, kAuds);
    Put32(h + 4, 0);                      // handler
    Put32(h + 8, 0x100);                  // flags
    Put16(h + 12, 1);                     // priority
    Put16(h + 14, 1);                     // language
    Put32(h + 16, source.InitialFrames());
    Put32(h + 20, wav.wf_BlockAlign);     // scale
    // Rate divided by scale is the sample rate: 176400 / 4 = 44100.
    Put32(h + 24, uint32_t(wav.wf_BlockAlign) * wav.wf_SamplesPerSec); // rate
    Put32(h + 28, 0);                     // start
    // The length counts samples: 250 video frames of 1764 give 441000, ten seconds at 44100 Hz.
    Put32(h + 32, source.TotalFrames() * a.na_SamplesPerFrame);
    Put32(h + 36, a.na_SamplesPerFrame * wav.wf_BlockAlign);
    Put32(h + 40, 10000);                 // quality
    Put32(h + 44, wav.wf_BlockAlign);     // sample size
    return a;
}

uint32_t NewAudioChunkSize(uint32_t oldSize, const AviWaveFormat& o, const AviWaveFormat& n)
{
    // Covers a source without a usable audio format, where the divisions below would divide by
    // zero.
    if (o.wf_BlockAlign == 0 || o.wf_SamplesPerSec == 0)
        return 0;
    // Keeps the playing time of the old chunk: 882 bytes of 8-bit mono at 22050 Hz become 882 * 4
    // * 44100 / 22050 = 7056 bytes of 16-bit stereo at 44100 Hz.
    const uint64_t size = uint64_t(oldSize / o.wf_BlockAlign) * n.wf_BlockAlign * n.wf_SamplesPerSec / o.wf_SamplesPerSec;
    return uint32_t(std::min<uint64_t>(size, 0x7FFFFFF0));
}

namespace {

// One copy of an AVI file with the sound of a WAV file: the header list with the new audio
// stream, the "movi" list with the sound interleaved where the old one stood (or after each
// frame of the first video stream, for a source without sound), and a rebuilt "idx1".
class AviAudioCopy {
public:
    explicit AviAudioCopy(AviJobProgress& progress) : m_progress(progress) {}

    int32_t Run(const char* sourcePath, const char* newPath, const char* wavPath)
    {
        // The order matters. Writing the header list moves the source about, so the "movi" list is
        // looked up after it; the old index needs the position of that list; the new index and
        // m_largest are complete only after CopyMovi. Inputs are opened and checked before the
        // temporary file is created.
        if (const int32_t r = OpenSource(sourcePath); r != AVI_OK)
            return r;
        if (const int32_t r = OpenSound(wavPath); r != AVI_OK)
            return r;
        // Without old sound the new stream comes after the last one, so a file of two streams gets
        // index 2 and audio chunks named "02wb".
        m_added = m_info.ah_Audio < 0;
        m_audioIndex = m_added ? int32_t(m_info.ah_Streams.size()) : m_info.ah_Audio;
        if (m_audioIndex > 9)
            return AVI_BAD_STRUCTURE;
        m_oldFormat = m_info.AudioFormat();
        m_newAudio = MakeNewAudioHeader(m_info, m_format);
        m_silence = SilencePattern(m_format);

        // The copy is written whole beside its name and takes it only when complete: a kill, a
        // cancel or a full disk leaves a file of that name (the source itself, too) as it was.
        if (!m_replacement.Begin(newPath))
            return AVI_CANNOT_WRITE;
        m_out.reset(MMOpen(m_replacement.TempPath().c_str(), MM_WRITE | MM_CREATE));
        if (!m_out)
            return AVI_CANNOT_WRITE;
        m_riff.ck_Type = kAvi;
        Check(MMCreateChunk(m_out.get(), &m_riff, MM_CREATERIFF) == MM_NOERROR);
        WriteHeaderList();
        if (!m_ok)
            return AVI_CANNOT_WRITE;
        if (!FindSourceMovi())
            return AVI_BAD_STRUCTURE;
        ReadOldIndex();
        if (!CopyMovi()) {
            m_out.reset();
            return AVI_CANCELLED;
        }
        WriteIndex();
        FinishMainHeader();
        Check(MMAscend(m_out.get(), &m_riff) == MM_NOERROR);
        Check(MMClose(m_out.release()) == MM_NOERROR);
        if (m_ok)
            Check(m_replacement.Commit() == 1);
        return m_ok ? AVI_OK : AVI_CANNOT_WRITE;
    }

private:
    int32_t OpenSource(const char* path)
    {
        m_src.reset(MMOpen(path, MM_READ));
        if (!m_src)
            return AVI_CANNOT_OPEN;
        if (ReadAviHeader(m_src.get(), m_info) != AVI_OK)
            return AVI_BAD_STRUCTURE;
        return AVI_OK;
    }

    int32_t OpenSound(const char* path)
    {
        if (const int32_t r = OpenWav(path, m_wav, m_wavFormat, m_wavLeft); r != AVI_OK)
            return r;
        if (!IsPcmFormat(m_wavFormat))
            return AVI_NOT_PCM;
        m_format = ParseWaveFormat(m_wavFormat);
        // A block size of 0 would make every audio chunk of the copy empty.
        return m_format.wf_BlockAlign == 0 ? AVI_WAV_BAD : AVI_OK;
    }

    bool Check(bool step)
    {
        // m_ok stays false after the first failure. The argument is evaluated before the call, so
        // a later step still runs unless it is chained with && or guarded by a test of m_ok.
        m_ok = m_ok && step;
        return m_ok;
    }

    // "hdrl": the main header (its largest chunk filled in at the end), then the streams in
    // their order with the new audio stream in the old one's place or after the last.
    void WriteHeaderList()
    {
        MMFile* o = m_out.get();
        ChunkInfo hdrl;
        hdrl.ck_Type = kHdrl;
        Check(MMCreateChunk(o, &hdrl, MM_CREATELIST) == MM_NOERROR);
        std::memcpy(m_avih, m_info.ah_MainHeader, 56);
        Put32(m_avih + 24, uint32_t(m_info.ah_Streams.size() + (m_added ? 1 : 0)));
        Put32(m_avih + 12, m_info.Flags() | kHasIndex);
        ChunkInfo avihChunk;
        avihChunk.ck_Id = kAvih;
        avihChunk.ck_Size = 56;
        Check(MMCreateChunk(o, &avihChunk, 0) == MM_NOERROR);
        // The file stands at the body of "avih" now. FinishMainHeader returns to this position and
        // writes m_avih a second time, once m_largest is known.
        m_avihAt = MMTell(o);
        Check(WriteAll(o, m_avih, 56) && MMAscend(o, &avihChunk) == MM_NOERROR);
        for (size_t i = 0; i < m_info.ah_Streams.size() && m_ok; ++i) {
            if (int32_t(i) == m_info.ah_Audio)
                WriteAudioList();
            else
                CopyStreamList(m_info.ah_Streams[i]);
        }
        if (m_added && m_ok)
            WriteAudioList();
        Check(MMAscend(o, &hdrl) == MM_NOERROR);
    }

    void WriteAudioList()
    {
        MMFile* o = m_out.get();
        ChunkInfo list;
        list.ck_Type = kStrl;
        ChunkInfo strh;
        strh.ck_Id = kStrh;
        strh.ck_Size = 64;
        ChunkInfo strf;
        strf.ck_Id = kStrf;
        // The stream format is the WAV's own format chunk as it was read, extension bytes
        // included.
        strf.ck_Size = uint32_t(m_wavFormat.size());
        Check(MMCreateChunk(o, &list, MM_CREATELIST) == MM_NOERROR && MMCreateChunk(o, &strh, 0) == MM_NOERROR &&
              WriteAll(o, m_newAudio.na_Header, 64) && MMAscend(o, &strh) == MM_NOERROR &&
              MMCreateChunk(o, &strf, 0) == MM_NOERROR &&
              WriteAll(o, m_wavFormat.data(), uint32_t(m_wavFormat.size())) && MMAscend(o, &strf) == MM_NOERROR &&
              MMAscend(o, &list) == MM_NOERROR);
    }

    // Copied chunk by chunk; a super index ("indx") points into the source's file and is left
    // out, so readers take the rebuilt "idx1".
    void CopyStreamList(const AviStreamInfo& s)
    {
        MMFile* o = m_out.get();
        ChunkInfo srcList;
        // as_ListOffset is the list's own header, so a plain descend without a parent opens it.
        // The source position is moved freely here; FindSourceMovi sets it again.
        MMSeek(m_src.get(), s.as_ListOffset, FileBegin);
        if (!Check(MMDescend(m_src.get(), &srcList, nullptr, 0) == MM_NOERROR))
            return;
        ChunkInfo list;
        list.ck_Type = kStrl;
        Check(MMCreateChunk(o, &list, MM_CREATELIST) == MM_NOERROR);
        ChunkInfo ck;
        while (m_ok && MMDescend(m_src.get(), &ck, &srcList, 0) == MM_NOERROR) {
            if (ck.ck_Id != kIndx) {
                ChunkInfo copy;
                copy.ck_Id = ck.ck_Id;
                copy.ck_Size = ck.ck_Size;
                Check(MMCreateChunk(o, &copy, 0) == MM_NOERROR && CopyBytes(m_src.get(), o, ck.ck_Size) &&
                      MMAscend(o, &copy) == MM_NOERROR);
            }
            MMAscend(m_src.get(), &ck);
        }
        Check(MMAscend(o, &list) == MM_NOERROR);
    }

    bool FindSourceMovi()
    {
        MMSeek(m_src.get(), int64_t(m_info.ah_Riff.ck_DataOffset) + 4, FileBegin);
        m_srcMovi.ck_Type = kMovi;
        if (MMDescend(m_src.get(), &m_srcMovi, &m_info.ah_Riff, MM_FINDLIST) != MM_NOERROR)
            return false;
        m_srcMoviType = m_srcMovi.ck_DataOffset;
        return true;
    }

    // The old index, with offsets from the "movi" type code; the source stays at the start of
    // its "movi" body.
    void ReadOldIndex()
    {
        if (!(m_info.Flags() & kHasIndex))
            return;
        MMFile* src = m_src.get();
        // Reading the index takes the file behind "movi"; this position brings it back for
        // CopyMovi.
        const int64_t back = MMTell(src);
        MMAscend(src, &m_srcMovi);
        ChunkInfo idx;
        idx.ck_Id = kIdx1;
        if (MMDescend(src, &idx, &m_info.ah_Riff, MM_FINDCHUNK) == MM_NOERROR) {
            const uint32_t count = std::min<uint32_t>(idx.ck_Size / 16, 1u << 24);
            std::vector<uint8_t> raw(size_t(count) * 16);
            if (ReadAll(src, raw.data(), uint32_t(raw.size()))) {
                m_oldIndex.resize(count);
                for (uint32_t k = 0; k < count; ++k) {
                    const uint8_t* e = &raw[size_t(k) * 16];
                    m_oldIndex[k] = {Le32(e), Le32(e + 4), Le32(e + 8), Le32(e + 12)};
                }
                // Some writers give offsets from the file's start.
                if (!m_oldIndex.empty() && m_oldIndex[0].ie_Offset >= m_srcMoviType)
                    for (IndexEntry& e : m_oldIndex)
                        e.ie_Offset -= m_srcMoviType;
            }
        }
        MMSeek(src, back, FileBegin);
    }

    // The "movi" list, chunk by chunk; false when cancelled.
    bool CopyMovi()
    {
        ChunkInfo movi;
        movi.ck_Type = kMovi;
        Check(MMCreateChunk(m_out.get(), &movi, MM_CREATELIST) == MM_NOERROR);
        m_moviType = movi.ck_DataOffset;
        m_progress.SetRange(
            0, uint32_t(std::min<uint64_t>(uint64_t(m_info.TotalFrames()) * m_newAudio.na_BytesPerFrame, UINT32_MAX)));
        m_oldAudioId = m_added ? 0 : AviAudioChunkId(m_info.ah_Audio);
        m_newAudioId = AviAudioChunkId(m_audioIndex);
        // A source without sound gets one audio chunk after each frame of its first video stream.
        for (size_t i = 0; i < m_info.ah_Streams.size() && m_firstVideo < 0; ++i)
            if (m_info.ah_Streams[i].as_Type == kVids && i < 10)
                m_firstVideo = int32_t(i);
        ChunkInfo ck;
        // A write error ends the loop through m_ok, and CopyMovi still returns true; Run reports
        // the error from m_ok. The result false is kept for cancelling.
        while (m_ok && MMDescend(m_src.get(), &ck, &m_srcMovi, 0) == MM_NOERROR) {
            if (ck.ck_Id == FOURCC_LIST && ck.ck_Type == kRec)
                CopyRecList(ck);
            else if (ck.ck_Id == FOURCC_LIST)
                CopyOtherList(ck);
            else
                CopyMoviChunk(ck);
            MMAscend(m_src.get(), &ck);
            if (m_progress.IsCancelled())
                return false;
        }
        Check(MMAscend(m_out.get(), &movi) == MM_NOERROR);
        return true;
    }

    // A "rec " list keeps its other chunks and gets one audio chunk of a frame's length.
    void CopyRecList(ChunkInfo& ck)
    {
        MMFile* o = m_out.get();
        // The list's entry goes in before those of its chunks, with size 0 until the list is
        // complete. It is remembered by index, not by reference, because the chunks push into the
        // same vector and may move its storage.
        const size_t listEntry = m_newIndex.size();
        ChunkInfo rec;
        rec.ck_Type = kRec;
        Check(MMCreateChunk(o, &rec, MM_CREATELIST) == MM_NOERROR);
        // ck_DataOffset - 8 is the start of the list's header. With the "movi" type code at 2048
        // and a header at 2052 the offset is 4, the value of a first chunk.
        const uint32_t recAt = rec.ck_DataOffset - 8 - m_moviType;
        m_newIndex.push_back({FourCC("rec "), 1, recAt, 0});
        ChunkInfo inner;
        while (m_ok && MMDescend(m_src.get(), &inner, &ck, 0) == MM_NOERROR) {
            // Old sound and padding are left out; one new audio chunk after the rest takes their
            // place, however many old ones there were.
            if (inner.ck_Id != m_oldAudioId && inner.ck_Id != kJunk)
                CopyChunk(inner);
            MMAscend(m_src.get(), &inner);
        }
        WriteAudioChunk(m_newAudio.na_BytesPerFrame);
        const int64_t end = MMTell(o);
        Check(MMAscend(o, &rec) == MM_NOERROR);
        // Measured from the type code, so the size counts its 4 bytes as well.
        const uint32_t recSize = uint32_t(end - rec.ck_DataOffset);
        m_newIndex[listEntry].ie_Size = recSize;
        m_largest = std::max(m_largest, recSize);
    }

    // Another list: its chunks are taken as if they stood directly in "movi".
    void CopyOtherList(ChunkInfo& ck)
    {
        ChunkInfo inner;
        while (m_ok && MMDescend(m_src.get(), &inner, &ck, 0) == MM_NOERROR) {
            if (!m_added && inner.ck_Id == m_oldAudioId)
                WriteAudioChunk(NewAudioChunkSize(inner.ck_Size, m_oldFormat, m_format));
            else
                CopyChunk(inner);
            MMAscend(m_src.get(), &inner);
        }
    }

    void CopyMoviChunk(const ChunkInfo& ck)
    {
        if (!m_added && ck.ck_Id == m_oldAudioId) {
            WriteAudioChunk(NewAudioChunkSize(ck.ck_Size, m_oldFormat, m_format));
            return;
        }
        CopyChunk(ck);
        const char* id = reinterpret_cast<const char*>(&ck.ck_Id);
        // For video stream 0 both "00db" and "00dc" match, as the last character is not tested.
        // The sound that follows has the length of one frame.
        if (m_added && m_firstVideo >= 0 && id[0] == '0' && id[1] == char('0' + m_firstVideo) && id[2] == 'd')
            WriteAudioChunk(m_newAudio.na_BytesPerFrame);
    }

    void WriteAudioChunk(uint32_t size)
    {
        MMFile* o = m_out.get();
        ChunkInfo ck;
        ck.ck_Id = m_newAudioId;
        ck.ck_Size = size;
        Check(MMCreateChunk(o, &ck, 0) == MM_NOERROR);
        const uint32_t at = ck.ck_DataOffset - 8 - m_moviType;
        Check(WriteFromWav(m_wav.get(), m_wavLeft, o, size, m_silence) && MMAscend(o, &ck) == MM_NOERROR);
        m_newIndex.push_back({m_newAudioId, 0, at, size});
        m_largest = std::max(m_largest, size);
        m_progress.Advance(size);
    }

    // Copies a chunk of the source and indexes it with its old entry's flags.
    void CopyChunk(const ChunkInfo& ck)
    {
        MMFile* o = m_out.get();
        const uint32_t oldAt = ck.ck_DataOffset - 8 - m_srcMoviType;
        ChunkInfo copy;
        copy.ck_Id = ck.ck_Id;
        copy.ck_Size = ck.ck_Size;
        Check(MMCreateChunk(o, &copy, 0) == MM_NOERROR);
        const uint32_t at = copy.ck_DataOffset - 8 - m_moviType;
        Check(CopyBytes(m_src.get(), o, ck.ck_Size) && MMAscend(o, &copy) == MM_NOERROR);
        // The search starts behind the last match, which suits an index in file order and avoids
        // rescanning it. A miss leaves m_search alone, so one chunk without an entry does not cost
        // the following ones theirs.
        for (size_t k = m_search; k < m_oldIndex.size(); ++k) {
            if (m_oldIndex[k].ie_Offset == oldAt) {
                m_newIndex.push_back({m_oldIndex[k].ie_Id, m_oldIndex[k].ie_Flags, at, ck.ck_Size});
                m_search = k + 1;
                break;
            }
        }
    }

    void WriteIndex()
    {
        if (m_newIndex.empty())
            return;
        MMFile* o = m_out.get();
        ChunkInfo idx;
        idx.ck_Id = kIdx1;
        idx.ck_Size = uint32_t(m_newIndex.size() * 16);
        Check(MMCreateChunk(o, &idx, 0) == MM_NOERROR);
        std::vector<uint8_t> raw(m_newIndex.size() * 16);
        for (size_t k = 0; k < m_newIndex.size(); ++k) {
            uint8_t* e = &raw[k * 16];
            Put32(e, m_newIndex[k].ie_Id);
            Put32(e + 4, m_newIndex[k].ie_Flags);
            Put32(e + 8, m_newIndex[k].ie_Offset);
            Put32(e + 12, m_newIndex[k].ie_Size);
        }
        Check(WriteAll(o, raw.data(), uint32_t(raw.size())) && MMAscend(o, &idx) == MM_NOERROR);
    }

    // The main header with the largest chunk the copy holds.
    void FinishMainHeader()
    {
        MMFile* o = m_out.get();
        const int64_t end = MMTell(o);
        const uint32_t msPerFrame = m_info.MicroSecPerFrame() / 1000;
        Put32(m_avih + 28, m_largest);
        // Field 4 is a data rate: with m_largest at 20000 and 40 ms per frame it becomes 500000
        // bytes per second. Frame times under 1 ms give 0 instead of a division by zero.
        Put32(m_avih + 4, msPerFrame ? uint32_t(uint64_t(m_largest) * 1000 / msPerFrame) : 0);
        Check(MMSeek(o, m_avihAt, FileBegin) == m_avihAt && WriteAll(o, m_avih, 56));
        // Back to the end of the copy, where Run closes the RIFF chunk next.
        MMSeek(o, end, FileBegin);
    }

    AviJobProgress& m_progress;
    MMHandle m_src;
    AviHeaderInfo m_info;
    MMHandle m_wav;
    std::vector<uint8_t> m_wavFormat;
    uint32_t m_wavLeft = 0;
    AviWaveFormat m_format;
    AviWaveFormat m_oldFormat;
    bool m_added = false;
    int32_t m_audioIndex = 0;
    AviNewAudio m_newAudio;
    std::vector<uint8_t> m_silence;
    // Declared before the copy's file, so an unfinished copy is closed before it is removed.
    FileReplacement m_replacement;
    MMHandle m_out;
    bool m_ok = true;
    ChunkInfo m_riff;
    uint8_t m_avih[56] = {};
    int64_t m_avihAt = 0;
    ChunkInfo m_srcMovi;
    // The positions of the "movi" type codes in source and copy; old and new index offsets count
    // from them.
    uint32_t m_srcMoviType = 0;
    uint32_t m_moviType = 0;
    std::vector<IndexEntry> m_oldIndex;
    std::vector<IndexEntry> m_newIndex;
    size_t m_search = 0;  // where the next copied chunk's old entry is looked for
    uint32_t m_largest = 0;
    FOURCC m_oldAudioId = 0;
    FOURCC m_newAudioId = 0;
    int32_t m_firstVideo = -1;
};

} // namespace

int32_t AviCopyWithAudioJob(const char* sourcePath, const char* newPath, const char* wavPath,
                            AviJobProgress& progress)
{
    // The object is a temporary that serves one run: its state starts from the member defaults,
    // and its files are closed before the job returns.
    return AviAudioCopy(progress).Run(sourcePath, newPath, wavPath);
}
