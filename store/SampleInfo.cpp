// Sample records: creating, sizing and deleting them in RAM and in channel files.

#include "store/ProjektParticipants.h"
#include "store/RecordCopy.h"
#include "store/ChannelFiles.h"
#include "store/SampleBlocks.h"
#include "store/SampleFileNames.h"
#include "store/SampleInfo.h"
#include "store/SampleOps.h"

#include "platform/Files.h"
#include "platform/Text.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>
#include <strings.h>

#include "store/Alloc.h"
#include "store/Conv.h"
#include "store/FileErrors.h"
#include "store/FilePrim.h"
#include "store/FileType.h"
#include "store/Messages.h"
#include "store/Overview.h"
#include "store/PageCache.h"
#include "store/PlayList.h"
#include "store/Projekt.h"
#include "store/RecordFileBits.h"
#include "store/RiffWalk.h"
#include "store/SampleFile.h"
#include "store/WavJournal.h"
#include "store/SystemBase.h"
#include "store/VipChunks.h"

namespace {

constexpr FOURCC kWave = FourCC("WAVE");
constexpr FOURCC kFmt = FourCC("fmt ");
constexpr FOURCC kData = FourCC("data");
constexpr FOURCC kFact = FourCC("fact");

// Message ids of the channel-file checks.
constexpr int IdsNoValidWav = 61232;      // "Das ist keine gültige WAV-Datei!"
constexpr int IdsFormatReadError = 61392; // "Fehler beim Lesen des  Format-Chunk!"
constexpr int IdsNotPcm = 61315;          // "Die Datei ist keine PCM-Datei!"
constexpr int IdsNoDataChunk = 61391;     // "WAV-Datei hat keinen Data-Chunk !"
constexpr int IdsNoSampleData = 61316;    // "Die Datei enthält keine Sample Daten!"
constexpr int IdsCopyChannel = 61303;     // progress text of CopyChannel

constexpr uint16_t kTagPcm = 1;
constexpr uint16_t kTagFloat = 3;
constexpr uint16_t kTagExtensible = 0xFFFE;
// A WAVE_FORMAT_EXTENSIBLE "fmt " body: the 16 plain bytes, cbSize, valid bits,
// channel mask and the 16-byte sub-format GUID.
constexpr int32_t kExtensibleBytes = 40;
// The tail every standard sub-format GUID shares after its two-byte format tag.
constexpr uint8_t kSubFormatTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                        0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

// The format a "fmt " body (got bytes of it) stands for: its tag, or for an
// extensible header the tag in its sub-format GUID; 0 for a GUID of another family.
uint16_t EffectiveFormatTag(const uint8_t* body, int32_t got)
{
    const uint16_t tag = Le16(body);
    if (tag != kTagExtensible)
        return tag;
    if (got >= kExtensibleBytes && Le16(body + 16) >= 22 &&
        std::memcmp(body + 26, kSubFormatTail, sizeof kSubFormatTail) == 0)
        return Le16(body + 24);
    return 0;
}

// The samples of one full block.
int32_t SamplesPerPage(int32_t bytesPerSample) { return kPageSize / bytesPerSample; }

// The name part of a path and the length of its stem (the name without its
// extension; a leading dot starts no extension).
const char* NamePart(const char* path)
{
    const char* name = path;
    for (const char* p = path; *p; ++p)
        if (*p == '/' || *p == '\\')
            name = p + 1;
    return name;
}
size_t StemLength(const char* name)
{
    const char* dot = std::strrchr(name, '.');
    return dot && dot != name ? size_t(dot - name) : std::strlen(name);
}

bool EndsWithSeparator(const char* folder)
{
    const size_t n = std::strlen(folder);
    return n > 0 && (folder[n - 1] == '/' || folder[n - 1] == '\\' || folder[n - 1] == ':');
}

// The channel file's extension of MakeSampleFileName(FromPath) without a text.
void SampleExtension(char* out, size_t size, int32_t index, uint32_t flags, int32_t count)
{
    if (flags & MEM_WAVEHEADER) {
        if (count == 1)
            std::snprintf(out, size, "WAV");
        else
            std::snprintf(out, size, "WA%1lx", static_cast<unsigned long>(index));
    } else {
        std::snprintf(out, size, "S%1lx", static_cast<unsigned long>(index));
    }
}

// Replaces the extension of the path's name (or appends one).
void ReplaceExtension(const char* path, const char* extension, char* out)
{
    const char* name = NamePart(path);
    const size_t keep = size_t(name - path) + StemLength(name);
    std::snprintf(out, kMaxPathChars, "%.*s.%s", static_cast<int>(keep), path, extension);
}

// Blocks -------------------------------------------------------------------------

BlockEntry* LastBlock(SampleInfo* sample)
{
    return IsListEmpty(&sample->si_BlockList) ? nullptr
                                              : FromNode<BlockEntry>(ListTailPred(&sample->si_BlockList));
}

// Frees the memory of a RAM block (nothing for a file block).
void FreeBlockMemory(BlockEntry* block)
{
    if ((block->be_Flags & BE_OWNMEMORY) && block->be_Data)
        MyFreeGlobalPtr(block->be_Data, block->be_Bytes, MT_SampleMemory);
    block->be_Data = nullptr;
}

// Sample memory of `bytes` bytes for a RAM block. New samples are silence: a
// record that grows (a longer project, a recording cut short) must not play
// whatever the memory held before.
uint8_t* AllocBlockMemory(int32_t bytes)
{
    auto* memory = static_cast<uint8_t*>(MyAllocGlobalPtr(bytes, MT_SampleMemory));
    if (memory)
        std::memset(memory, 0, size_t(bytes));
    return memory;
}

// A page that held a block that no longer exists must neither be written back nor
// be found again for a new block with the same bounds: it is made clean and free.
void ForgetBlockPage(SampleInfo* sample, BlockEntry* block)
{
    if (PageEntry* page = FindPageOfBlock(sample, block)) {
        page->pe_Flags = 0;
        page->pe_Sample = nullptr;
        page->pe_Block = nullptr;
    }
    block->be_Page = nullptr;
    block->be_Data = nullptr;
}

PageEntry* ResidentPage(SampleInfo* sample, BlockEntry* block) { return FindPageOfBlock(sample, block); }

// Appends blocks for `length` samples after the record's last full block: with
// memory (RAM) or without (file-backed). 1; 0 when memory is short (the allocator
// has reported); -1 when no block entry could be had (`entryFailText` reported, as
// a box or an internal error). The blocks made so far stay; the caller drops them.
int AppendBlocks(SampleInfo* sample, int64_t length, int32_t bytesPerSample, bool ram,
                 const char* entryFailText, bool entryFailIsBox)
{
    const int32_t perPage = SamplesPerPage(bytesPerSample);
    int64_t start = sample->si_Length;
    const int64_t end = start + length;
    while (start < end) {
        const int32_t samples = int32_t(end - start < perPage ? end - start : perPage);
        BlockEntry* block = CreateBlockEntry();
        if (!block) {
            if (entryFailIsBox)
                MsgBoxText(entryFailText);
            else
                INTERNAL_ERROR(entryFailText);
            return -1;
        }
        block->be_Bytes = samples * bytesPerSample;
        block->be_Start = int32_t(start);
        block->be_End = int32_t(start + samples);
        block->be_PhysStart = start * bytesPerSample;
        if (ram) {
            block->be_Data = AllocBlockMemory(block->be_Bytes);
            if (!block->be_Data) {
                FreeBlockEntry(block);
                return 0;
            }
            block->be_Flags = BE_OWNMEMORY;
        }
        AddTail(&sample->si_BlockList, ToNode(block));
        ++sample->si_Blocks;
        sample->si_Length = block->be_End;
        start += samples;
    }
    return 1;
}

// Gives every block back (RAM memory freed) and empties the record.
void ReleaseAllBlocks(SampleInfo* sample)
{
    while (Node* node = RemHead(&sample->si_BlockList)) {
        auto* block = FromNode<BlockEntry>(node);
        FreeBlockMemory(block);
        FreeBlockEntry(block);
    }
    sample->si_Blocks = 0;
    sample->si_Length = 0;
}

void SetLayout(SampleInfo* sample, uint32_t flags)
{
    sample->si_Flags = flags & ~MEM_EXISTING;
    sample->si_Channels = ChannelsOfFlags(flags);
}

// Closes and frees the channel file record of a record (no header update).
void DropSampleFile(SampleInfo* sample)
{
    SampleFile* file = sample->si_Extension;
    if (!file)
        return;
    if (file->sf_File)
        Close(file->sf_File);
    // The playback's unbuffered handle goes with the record.
    if (file->sf_DirectFile)
        FileClose(file->sf_DirectFile);
    MyFreeGlobalPtr(file, sizeof(SampleFile), MT_SampleFile);
    sample->si_Extension = nullptr;
}

SampleFile* NewSampleFile(const char* path)
{
    auto* file = static_cast<SampleFile*>(MyAllocGlobalPtr(sizeof(SampleFile), MT_SampleFile));
    if (!file)
        return nullptr;
    new (file) SampleFile{};
    CopyText(file->sf_Path, sizeof(file->sf_Path), path);
    return file;
}

// Writes the data chunk's and the form's sizes for `dataBytes` samples and a file
// ending at `formEnd`, each only when it differs. 1, or 0 after the message; a failure
// puts both old sizes back, so the header never holds one size of each.
int PutHeaderSizes(SampleFile* file, int64_t dataBytes, int64_t formEnd)
{
    MMFile* mm = file->sf_File;
    const uint32_t dataSize = uint32_t(dataBytes > int64_t(UINT32_MAX) ? UINT32_MAX : dataBytes);
    const uint32_t formSize = uint32_t(formEnd - 8 > int64_t(UINT32_MAX) ? UINT32_MAX : formEnd - 8);
    const uint32_t oldData = file->sf_DataChunk.ck_Size;
    const uint32_t oldForm = file->sf_RiffChunk.ck_Size;
    const int64_t dataAt = int64_t(file->sf_DataChunk.ck_DataOffset) - 4;
    auto put = [&](int64_t at, uint32_t value, int report) {
        uint8_t le[4];
        PutLe32(le, value);
        return SeekFile(mm, at, SeekFromStart) == at && WriteFileChecked(mm, le, 4, file->sf_Path, report) == 4;
    };
    if ((dataSize != oldData && !put(dataAt, dataSize, 1)) || (formSize != oldForm && !put(4, formSize, 1))) {
        put(dataAt, oldData, 0);
        put(4, oldForm, 0);
        return 0;
    }
    file->sf_DataChunk.ck_Size = dataSize;
    file->sf_RiffChunk.ck_Size = formSize;
    return 1;
}

// Gives a WAV file opened in place `dataBytes` bytes of samples while keeping the
// chunks behind them: they move to start right behind the data and its pad byte, and
// the header's data and form sizes follow. 1, or 0 after the message of the write that
// failed.
//
// The chunks are the user's (texts, markers of other programs), so the file on disk
// is the old one or the new one at every step a write can fail: what lies beyond the
// old end is written first (a full disk or a file-size limit stops the move there, and
// the file is cut back to the old one); only then are the bytes inside the old file
// overwritten and the header switched, and a failure of any of these puts the few
// bytes it overwrote back; the file is cut last. (A wave file stays below 2 GB, so the
// chunks fit one buffer.)
int MoveTailChunks(SampleFile* file, int64_t dataBytes)
{
    MMFile* mm = file->sf_File;
    const int64_t dataEnd = file->sf_DataOffset + dataBytes;
    const int64_t oldTail = file->sf_TailOffset;
    const int64_t tailBytes = file->sf_TailBytes;
    const int64_t newTail = dataEnd + (dataBytes & 1);
    if (newTail == oldTail)
        return 1;
    const int64_t oldSize = MMGetSize(mm);
    if (oldSize < oldTail + tailBytes || tailBytes > INT32_MAX - 16)
        return ShowFileError(MMERR_CANNOTREAD, file->sf_Path);
    const int64_t newEnd = newTail + tailBytes;
    file->sf_Changed = 1;

    // The new bytes from the end of the samples on: the pad byte and the chunks.
    std::vector<uint8_t> fresh;
    // Inside the old file the move overwrites [lo, hi): the chunks' new place and, when
    // the samples grow, the old place that becomes silence. Never more than the chunks
    // and a byte, so the old bytes are kept for a failure.
    const int64_t lo = dataEnd < oldTail ? dataEnd : oldTail;
    const int64_t hi = newEnd < oldSize ? newEnd : oldSize;
    std::vector<uint8_t> saved, inside;
    try {
        fresh.assign(size_t(newEnd - dataEnd), 0);
        if (hi > lo) {
            saved.resize(size_t(hi - lo));
            inside.assign(size_t(hi - lo), 0);
        }
    } catch (const std::bad_alloc&) {
        return ShowFileError(MMERR_OUTOFMEMORY, file->sf_Path);
    }
    const char* path = file->sf_Path;
    if (ReadAt(mm, oldTail, fresh.data() + (newTail - dataEnd), int32_t(tailBytes)) != tailBytes ||
        (hi > lo && ReadAt(mm, lo, saved.data(), int32_t(hi - lo)) != hi - lo))
        return ShowFileError(MMERR_CANNOTREAD, path);
    for (int64_t at = dataEnd > lo ? dataEnd : lo; at < hi; ++at)
        inside[size_t(at - lo)] = fresh[size_t(at - dataEnd)];

    const uint32_t oldDataSize = file->sf_DataChunk.ck_Size;
    const uint32_t oldFormSize = file->sf_RiffChunk.ck_Size;
    auto writeAt = [&](int64_t at, const void* bytes, int64_t count, int report) {
        return count <= 0 || (SeekFile(mm, at, SeekFromStart) == at &&
                              WriteFileChecked(mm, bytes, int32_t(count), path, report) == count);
    };
    // Back to the old file after a failure inside it.
    auto restore = [&]() {
        writeAt(lo, saved.data(), int64_t(saved.size()), 0);
        MMSetSize(mm, oldSize);
        uint8_t le[4];
        PutLe32(le, oldDataSize);
        writeAt(int64_t(file->sf_DataChunk.ck_DataOffset) - 4, le, 4, 0);
        PutLe32(le, oldFormSize);
        writeAt(4, le, 4, 0);
        file->sf_DataChunk.ck_Size = oldDataSize;
        file->sf_RiffChunk.ck_Size = oldFormSize;
        return 0;
    };

    // 1. Beyond the old end (the file grows): the old file stays as it is before it.
    if (newEnd > oldSize) {
        const int64_t from = dataEnd > oldSize ? dataEnd : oldSize;
        if (!writeAt(from, fresh.data() + (from - dataEnd), newEnd - from, 1)) {
            MMSetSize(mm, oldSize);
            return 0;
        }
    }
    // 2. Inside the old file.
    if (hi > lo && !writeAt(lo, inside.data(), hi - lo, 1))
        return restore();
    // 3. The header: from here on the file is the new one.
    if (!PutHeaderSizes(file, dataBytes, newEnd))
        return restore();
    // 4. What the old file had beyond the new end goes.
    if (newEnd < oldSize && !MMSetSize(mm, newEnd)) {
        ShowFileError(MMERR_CANNOTWRITE, path);
        return restore();
    }
    // A "fmt " or "fact" chunk behind the data moved with the others.
    if (file->sf_FmtChunk.ck_DataOffset >= oldTail)
        file->sf_FmtChunk.ck_DataOffset = uint32_t(file->sf_FmtChunk.ck_DataOffset + (newTail - oldTail));
    if (file->sf_FactOffset >= oldTail)
        file->sf_FactOffset += newTail - oldTail;
    file->sf_TailOffset = newTail;
    return 1;
}

// 8-bit channel files hold unsigned samples, so the bytes a grown file gets must be 0x80 to
// read back as silence (the file system fills with zeros, which are full negative scale).
int FillUnsignedSilence(SampleInfo* sample, int64_t fromSample, int64_t toSample)
{
    SampleFile* file = sample->si_Extension;
    const int64_t bps = sample->si_FileBytesPerSample;
    int64_t position = file->sf_DataOffset + fromSample * bps;
    int64_t remaining = (toSample - fromSample) * bps;
    if (remaining <= 0)
        return 1;
    file->sf_Changed = 1;
    uint8_t silence[16384];
    std::memset(silence, 0x80, sizeof silence);
    if (SeekFile(file->sf_File, position, SeekFromStart) != position)
        return 0;
    while (remaining > 0) {
        const int32_t n = int32_t(remaining < int64_t(sizeof silence) ? remaining : int64_t(sizeof silence));
        if (WriteFileChecked(file->sf_File, silence, n, file->sf_Path, 1) != n)
            return 0;
        remaining -= n;
    }
    return 1;
}

// Sets the channel file's size for `length` samples; 1 when it took that size.
int SetChannelFileSize(SampleInfo* sample, int64_t length)
{
    SampleFile* file = sample->si_Extension;
    file->sf_Changed = 1;
    if (file->sf_TailBytes > 0)
        return MoveTailChunks(file, length * sample->si_FileBytesPerSample);
    const int64_t wanted = length * sample->si_FileBytesPerSample + file->sf_DataOffset;
    SeekFile(file->sf_File, 0, SeekFromStart);
    return SetFileSize(&file->sf_File, wanted, file->sf_Path) == wanted;
}

// Brings the "fmt " chunk in line with the record. A chunk that already says what
// the record holds is left as it is (an extensible one keeps its channel mask and
// valid bits); otherwise it is rewritten in its own form: the 16 plain bytes, and for
// an extensible header also the valid bits, the sub-format and, when the channel
// count changed, the channel mask. 1, or 0 after the message.
int WriteFormatChunk(SampleInfo* sample)
{
    SampleFile* file = sample->si_Extension;
    const uint16_t channels = uint16_t(sample->si_Channels);
    const uint16_t bytes = sample->si_Bits == 32 ? 4 : sample->si_Bits == 24 ? 3
                                                       : uint16_t(sample->si_BytesPerSample);
    const uint16_t tag = sample->si_Bits == 32 ? kTagFloat : kTagPcm;
    const uint32_t rate = uint32_t(sample->si_SampleRate);
    const uint16_t blockAlign = uint16_t(channels * bytes);
    const int64_t offset = file->sf_FmtChunk.ck_DataOffset;

    uint8_t body[kExtensibleBytes] = {};
    const int32_t size = file->sf_FmtChunk.ck_Size < uint32_t(kExtensibleBytes)
                             ? int32_t(file->sf_FmtChunk.ck_Size) : kExtensibleBytes;
    const int32_t got = ReadAt(file->sf_File, offset, body, size);
    const bool extensible = got == kExtensibleBytes && Le16(body) == kTagExtensible &&
                            EffectiveFormatTag(body, got) != 0;
    if (got >= int32_t(sizeof(PcmWaveFormat)) && EffectiveFormatTag(body, got) == tag &&
        Le16(body + 2) == channels && Le32(body + 4) == rate && Le16(body + 12) == blockAlign &&
        Le16(body + 14) == uint16_t(sample->si_Bits)) {
        std::memcpy(&file->sf_Format, body, sizeof(PcmWaveFormat));
        return 1;
    }

    const uint16_t oldChannels = Le16(body + 2);
    PutLe16(body, extensible ? kTagExtensible : tag);
    PutLe16(body + 2, channels);
    PutLe32(body + 4, rate);
    PutLe32(body + 8, uint32_t(channels) * rate * bytes);
    PutLe16(body + 12, blockAlign);
    PutLe16(body + 14, uint16_t(sample->si_Bits));
    int32_t write = int32_t(sizeof(PcmWaveFormat));
    if (extensible) {
        PutLe16(body + 18, uint16_t(sample->si_Bits));
        if (oldChannels != channels)
            PutLe32(body + 20, channels == 1 ? 0x4u : channels == 2 ? 0x3u : 0u);
        PutLe16(body + 24, tag);
        std::memcpy(body + 26, kSubFormatTail, sizeof kSubFormatTail);
        write = kExtensibleBytes;
    }
    std::memcpy(&file->sf_Format, body, sizeof(PcmWaveFormat));
    if (SeekFile(file->sf_File, offset, SeekFromStart) != offset) {
        MsgBoxText("Seek error");
        return 0;
    }
    if (MMWrite(file->sf_File, body, write) != write)
        return ShowFileError(MMERR_CANNOTWRITE, file->sf_Path);
    return 1;
}

// New channel file.
int FileSampleInfo(SampleInfo* sample, const char* path, int64_t length, int32_t bits,
                   uint32_t flags)
{
    SampleFile* file = NewSampleFile(path);
    if (!file) {
        INTERNAL_ERROR("Error in FileSampleInfo");
        return 0;
    }
    file->sf_File = OpenMMFile(file->sf_Path, MM_CREATE | MM_READWRITE, 1);
    if (!file->sf_File) {
        MyFreeGlobalPtr(file, sizeof(SampleFile), MT_SampleFile);
        sample->si_Extension = nullptr;
        return 0;
    }
    file->sf_Changed = 1;
    sample->si_Extension = file;

    SetLayout(sample, flags);
    const int32_t bytesPerSample = BytesPerSample(bits);
    if (!bytesPerSample ||
        AppendBlocks(sample, length, bytesPerSample, false, "No BlockEntry in AllocSampleMem", true) != 1)
        return 0;
    SetSampleFormat(sample, bits, bytesPerSample);
    file->sf_DataOffset = 0;
    SeekFile(file->sf_File, 0, SeekFromStart);

    if (flags & MEM_WAVEHEADER) {
        file->sf_RiffChunk = ChunkInfo{};
        file->sf_RiffChunk.ck_Type = kWave;
        int32_t error = MMCreateChunk(file->sf_File, &file->sf_RiffChunk, MM_CREATERIFF);
        if (error)
            return ShowFileError(error, file->sf_Path);
        file->sf_FmtChunk = ChunkInfo{};
        file->sf_FmtChunk.ck_Id = kFmt;
        file->sf_FmtChunk.ck_Size = sizeof(PcmWaveFormat);
        error = MMCreateChunk(file->sf_File, &file->sf_FmtChunk, 0);
        if (error)
            return ShowFileError(error, file->sf_Path);
        // Placeholders: FinishWaveHeader writes the real format and sizes.
        const uint16_t channels = (flags & MEM_STEREO) ? 2 : (flags & MEM_WAVEMONO) ? 1 : 0;
        const uint32_t frameBytes = uint32_t(sample->si_FileBytesPerSample) * channels;
        PcmWaveFormat& f = file->sf_Format;
        f.wf_FormatTag = 1;
        f.wf_Channels = channels;
        f.wf_SamplesPerSec = 22000;
        f.wf_AvgBytesPerSec = frameBytes * 22000;
        f.wf_BlockAlign = uint16_t(frameBytes);
        f.wf_BitsPerSample = uint16_t(bits);
        if (MMWrite(file->sf_File, &f, sizeof f) != int32_t(sizeof f))
            return ShowFileError(MMERR_CANNOTWRITE, file->sf_Path);
        error = MMAscend(file->sf_File, &file->sf_FmtChunk, 0);
        if (error)
            return ShowFileError(error, file->sf_Path);
        file->sf_DataChunk = ChunkInfo{};
        file->sf_DataChunk.ck_Id = kData;
        error = MMCreateChunk(file->sf_File, &file->sf_DataChunk, 0);
        if (error)
            return ShowFileError(error, file->sf_Path);
        file->sf_DataOffset = int32_t(file->sf_DataChunk.ck_DataOffset);
    }

    if (!SetChannelFileSize(sample, length)) {
        DropSampleFile(sample);
        return 0;
    }
    return 1;
}

// Existing channel file.
int OpenSampleFile(SampleInfo* sample, const char* path, int64_t length, int32_t bits,
                   uint32_t flags, int report, const WavChunkLayout* detected)
{
    SampleFile* file = NewSampleFile(path);
    if (!file) {
        INTERNAL_ERROR("No SI->si_Extension");
        return 0;
    }
    // A channel file that is an audio file of its own (the WAV a hard-disk project edits, which
    // the project file names) may have an edit that a crash cut off: it is put back first,
    // whichever project file leads to it. So may any channel file whose layout a step was
    // rewriting (WJ_EVERY_FILE).
    RecoverWavJournal(file->sf_Path);
    file->sf_File = OpenMMFile(file->sf_Path, MM_READWRITE, report);
    if (!file->sf_File) {
        MyFreeGlobalPtr(file, sizeof(SampleFile), MT_SampleFile);
        return 0;
    }
    sample->si_Extension = file;
    file->sf_Found = 1;

    SetLayout(sample, flags);
    const int32_t bytesPerSample = BytesPerSample(bits);
    if (!bytesPerSample ||
        AppendBlocks(sample, length, bytesPerSample, false, "No BlockEntry in AllocSampleMem", true) != 1)
        return 0;
    SetSampleFormat(sample, bits, bytesPerSample);
    SeekFile(file->sf_File, 0, SeekFromStart);
    if (!(flags & MEM_WAVEHEADER))
        return 1;

    // Files from other programs put their chunks in any order and do not always say
    // how long the form is (a recorder that stopped early leaves size 0): the chunks
    // are walked, bounded by the form and never beyond the end of the file, as the
    // file type detection walks them.
    MMFile* mm = file->sf_File;
    const int64_t fileSize = MMGetSize(mm);
    RiffChunkPos fmt{}, data{};
    uint32_t riffSize = 0;
    if (detected) {
        // The detection that let this file be opened has walked its chunks and checked
        // them; they are taken as it found them.
        riffSize = detected->wl_RiffSize;
        fmt = detected->wl_Fmt;
        data = detected->wl_Data;
        file->sf_FactOffset = detected->wl_FactData;
        std::memcpy(&file->sf_Format, detected->wl_FmtHead, sizeof(PcmWaveFormat));
    } else {
        ++WaveHeaderParses;
        uint8_t head[12];
        if (ReadAt(mm, 0, head, 12) != 12 || Le32(head) != FOURCC_RIFF || Le32(head + 8) != kWave)
            return ShowFileError(MMERR_CHUNKNOTFOUND, file->sf_Path);
        riffSize = Le32(head + 4);
        const int64_t formEnd = 8 + int64_t(riffSize);
        const int64_t limit = formEnd < 12 || formEnd > fileSize ? fileSize : formEnd;
        RiffWalker walk{mm, 12, limit, false};
        RiffChunkPos chunk;
        bool haveFmt = false, haveData = false;
        while (NextRiffChunk(walk, chunk)) {
            if (chunk.rc_Id == kFmt && !haveFmt) {
                fmt = chunk;
                haveFmt = true;
            } else if (chunk.rc_Id == kData && !haveData) {
                data = chunk;
                haveData = true;
            } else if (chunk.rc_Id == kFact && !file->sf_FactOffset && chunk.rc_Avail >= 4) {
                file->sf_FactOffset = chunk.rc_Data;
            }
        }
        if (!haveFmt) {
            MsgBoxId(IdsNoValidWav, MB_OK);
            return 0;
        }
        // The record keeps the first 16 bytes; an extensible header is read whole for
        // its sub-format, which says whether the samples are integers or floats.
        uint8_t body[kExtensibleBytes] = {};
        const int64_t want = fmt.rc_Avail < kExtensibleBytes ? fmt.rc_Avail : kExtensibleBytes;
        const int32_t got = ReadAt(mm, fmt.rc_Data, body, int32_t(want));
        if (got < int32_t(sizeof(PcmWaveFormat))) {
            MsgBoxId(IdsFormatReadError, MB_OK);
            return 0;
        }
        std::memcpy(&file->sf_Format, body, sizeof(PcmWaveFormat));
        const uint16_t tag = EffectiveFormatTag(body, got);
        if (tag != kTagPcm && tag != kTagFloat) {
            MsgBoxId(IdsNotPcm, MB_OK);
            return 0;
        }
        if (!haveData) {
            MsgBoxId(IdsNoDataChunk, MB_OK);
            return 0;
        }
    }
    file->sf_RiffChunk = ChunkInfo{FOURCC_RIFF, riffSize, kWave, 8, 0};
    file->sf_FmtChunk = ChunkInfo{kFmt, fmt.rc_Size, 0, uint32_t(fmt.rc_Data), 0};
    file->sf_DataChunk = ChunkInfo{kData, data.rc_Size, 0, uint32_t(data.rc_Data), 0};
    file->sf_DataOffset = int32_t(data.rc_Data);

    // What follows the samples stays in the file. A data chunk that declares 0 bytes
    // is either empty, with chunks behind it, or a recording whose samples run to the
    // end of the file (the length the detection found says which). One that declares
    // fewer bytes than the record takes is a recording killed between two updates of its
    // sizes: its samples run to the end of the file as well.
    const bool shortSizes = data.rc_Size > 0 && length * sample->si_FileBytesPerSample > int64_t(data.rc_Size);
    int64_t tail = data.rc_Next;
    if (data.rc_Size == 0 || shortSizes)
        tail = length > 0 ? fileSize : data.rc_Data;
    if (tail < fileSize) {
        file->sf_TailOffset = tail;
        file->sf_TailBytes = fileSize - tail;
    }

    // A form that ends before the samples do is a recording killed before its sizes
    // caught up: closing writes them.
    const bool shortForm = 8 + int64_t(riffSize) < data.rc_Data + length * sample->si_FileBytesPerSample;
    if (shortSizes || shortForm)
        file->sf_Changed = 1;
    if (data.rc_Size == 0) {
        // A recording that never closed its data chunk: closing writes its sizes.
        if (length > 0)
            file->sf_Changed = 1;
        // The detection that let the file be opened has said this already; samples found
        // behind the empty chunk are no cause for it.
        if (!detected && length == 0)
            MsgBoxId(IdsNoSampleData, MB_OK);
    }
    return 1;
}

// Undoes a failed creation: blocks, memory and the channel file record.
void ReleaseFailedSample(SampleInfo* sample)
{
    ReleaseAllBlocks(sample);
    DropSampleFile(sample);
}

void FreeSampleRecord(SampleInfo* sample)
{
    ForgetTrackRecordName(sample);
    MyFreeGlobalPtr(sample, sizeof(SampleInfo), MT_SampleInfo);
}

} // namespace

// Sizes ----------------------------------------------------------------------------

int32_t BytesPerSample(int32_t bits)
{
    if (bits < 0 || bits > 32) {
        INTERNAL_ERROR("Bad bit resolution");
        return 0;
    }
    return bits <= 8 ? 1 : bits <= 16 ? 2 : 4;
}

int32_t FileBytesPerSample(int32_t bits)
{
    if (bits < 0 || bits > 32) {
        INTERNAL_ERROR("Bad bit resolution");
        return 0;
    }
    return bits < 9 ? 1 : bits <= 16 ? 2 : bits <= 24 ? 3 : 4;
}

// Users ----------------------------------------------------------------------------

SampleInfo* LockSample(SampleInfo* sample)
{
    if (sample)
        ++sample->si_Users;
    return sample;
}

void UnLockSample(SampleInfo* sample)
{
    if (!sample)
        return;
    if (--sample->si_Users < 0)
        INTERNAL_ERROR("Negative SI->si_Users in UnLockSample");
}

int IsProjektSampleUsed(const ProjektInfo* project)
{
    if (!project)
        return 0;
    for (SampleInfo* s : ListItems<SampleInfo>(project->pi_Samples))
        if (s->si_Users > 0)
            return 1;
    return 0;
}

// File names -------------------------------------------------------------------------

void MakeSampleFileName(const char* folder, const char* projectFile, int32_t index, char* out,
                        uint32_t flags, int32_t count, const char* extText)
{
    const char* name = NamePart(projectFile);
    char extension[64];
    if ((flags & MEM_EXTTEXT) && !(flags & MEM_WAVEHEADER))
        CopyText(extension, sizeof extension, extText);
    else
        SampleExtension(extension, sizeof extension, index, flags, count);
    // A file without an extension (a raw dump named "take") gets no dot either.
    std::snprintf(out, kMaxPathChars, "%s%s%.*s%s%s", folder, EndsWithSeparator(folder) ? "" : "/",
                  static_cast<int>(StemLength(name)), name, *extension ? "." : "", extension);
}

void MakeSubSampleFileName(const char* folder, const char* projectFile, int32_t index, char* out)
{
    const char* name = NamePart(projectFile);
    std::snprintf(out, kMaxPathChars, "%s%s%.*s.H%1lx", folder,
                  EndsWithSeparator(folder) ? "" : "/", static_cast<int>(StemLength(name)), name,
                  static_cast<unsigned long>(index));
}

void MakeSampleFileNameFromPath(const char* path, int32_t index, char* out, uint32_t flags,
                                int32_t count)
{
    char extension[16];
    SampleExtension(extension, sizeof extension, index, flags, count);
    ReplaceExtension(path, extension, out);
}

void MakeSubSampleFileNameFromPath(const char* path, int32_t index, char* out)
{
    char extension[16];
    std::snprintf(extension, sizeof extension, "H%1lx", static_cast<unsigned long>(index));
    ReplaceExtension(path, extension, out);
}

// Format and messages --------------------------------------------------------------

void SetSampleFormat(SampleInfo* sample, int32_t bits, int32_t bytesPerSample)
{
    sample->si_BytesPerSample = bytesPerSample;
    sample->si_FileBytesPerSample = bits == 24 ? 3 : bytesPerSample;
    sample->si_Bits = bits;
    if (bits >= 24) {
        // Wide data is float in memory, shown and clipped in 24-bit units.
        sample->si_MinValue = -8388608;
        sample->si_MaxValue = 8388607;
    } else {
        const int32_t half = bits > 0 ? int32_t(1) << (bits - 1) : 1;
        sample->si_MinValue = -half;
        sample->si_MaxValue = half - 1;
    }
}

int ShowFileError(int32_t code, const char* path)
{
    // A write that failed (a full disk, a file-size limit) is told in the program's words with
    // the file it concerns; the codes' own texts say nothing a user can act on. Any other error
    // keeps its code's text and names the file, so a damaged or foreign file can be found.
    if (HoldFileError(code, path))
        return 0;
    if (!path || !*path)
        return ShowMMIOError(code);
    const bool write = code == MMERR_CANNOTWRITE || code == MMERR_CANNOTEXPAND || code == MMERR_CANNOTCLOSE;
    if (!write) {
        std::vector<char> text(std::strlen(path) + 200);
        std::snprintf(text.data(), text.size(), GetFileMessageText(IdsFileErrorNamed), MMIOErrorText(code), path);
        MsgBoxText(text.data());
        return 0;
    }
    if (QuietFileWriteErrors::On())
        return 0;
    ShowFileMessage(IdsFileNotWritten, path);
    return 0;
}

int ShowMMIOError(int32_t code)
{
    if (HoldFileError(code, nullptr))
        return 0;
    MsgBoxText(MMIOErrorText(code));
    return 0;
}

const char* MMIOErrorText(int32_t code)
{
    const char* text;
    switch (code) {
    case 257: text = "MIOERROR:\tFILENOTFOUND"; break;
    case 258: text = "MIOERROR:\tOUTOFMEMORY"; break;
    case 259: text = "MIOERROR:\tCANNOTOPEN"; break;
    case 260: text = "MIOERROR:\tCANNOTCLOSE"; break;
    case 261: text = "MIOERROR:\tCANNOTREAD"; break;
    case 262: text = "MIOERROR: CANNOTWRITE"; break;
    case 263: text = "MIOERROR:\tCANNOTSEEK"; break;
    case 264: text = "MIOERROR:\tCANNOTEXPAND"; break;
    case 265: text = "MIOERROR:\tCHUNKNOTFOUND"; break;
    case 266: text = "MIOERROR:\tUNBUFFERED"; break;
    default: text = "MIOERROR:\tUNKNOWN"; break;
    }
    return text;
}

int PutRecordingHeader(SampleInfo* sample, int64_t dataBytes)
{
    if (!sample || !(sample->si_Flags & MEM_WAVEHEADER) || (sample->si_TrackFlags & TF_READONLY))
        return 1;
    SampleFile* file = sample->si_Extension;
    if (!file || !file->sf_File || file->sf_TailBytes > 0 || dataBytes <= int64_t(file->sf_DataChunk.ck_Size))
        return 1;
    if (sample->si_SampleRate > 0 && !WriteFormatChunk(sample))
        return 0;
    return PutHeaderSizes(file, dataBytes, file->sf_DataOffset + dataBytes + (dataBytes & 1));
}

int FinishWaveHeader(SampleInfo* sample)
{
    if (!sample || !(sample->si_Flags & MEM_WAVEHEADER) || (sample->si_TrackFlags & TF_READONLY))
        return 1;
    SampleFile* file = sample->si_Extension;
    if (!file || !file->sf_File)
        return 0;
    // Unchanged samples: the header stays as the file's writer left it (a pad byte
    // left out, a part of a frame, sizes and fields of its own); only a format the
    // project changed (its rate) is written.
    if (!file->sf_Changed) {
        const PcmWaveFormat& f = file->sf_Format;
        if (f.wf_SamplesPerSec == uint32_t(sample->si_SampleRate) && f.wf_Channels == sample->si_Channels &&
            f.wf_BitsPerSample == sample->si_Bits)
            return 1;
        return WriteFormatChunk(sample);
    }
    const int64_t dataBytes = int64_t(sample->si_FileBytesPerSample) * sample->si_Length;
    const int64_t end = dataBytes + file->sf_DataOffset;
    // A failed seek means the file is not what the record thinks: stop before writing.
    if (SeekFile(file->sf_File, end, SeekFromStart) != end) {
        MsgBoxText("Seek error");
        return 0;
    }
    // The chunks behind the samples start right behind them (a file opened in place
    // whose data chunk held a part of a frame more than the record).
    if (file->sf_TailBytes > 0 && !MoveTailChunks(file, dataBytes))
        return 0;
    // The form covers every chunk of the file: those behind the samples too, which
    // this program's metadata and other programs' chunks may be.
    const int64_t formEnd = file->sf_TailBytes > 0 ? file->sf_TailOffset + file->sf_TailBytes
                                                   : end + (dataBytes & 1);
    const int64_t oldDataBytes = file->sf_DataChunk.ck_Size;
    const int64_t oldFormEnd = int64_t(file->sf_RiffChunk.ck_Size) + 8;
    if (!PutHeaderSizes(file, dataBytes, formEnd))
        return 0;
    if (file->sf_TailBytes == 0 && (dataBytes & 1)) {
        // The pad byte comes after the sizes: a file left without it reads as the same
        // samples, while a pad byte under a header that still says "to the end of the file"
        // would be read as one more sample. A failure puts the old sizes back.
        const uint8_t pad = 0;
        if (SeekFile(file->sf_File, end, SeekFromStart) != end ||
            WriteFileChecked(file->sf_File, &pad, 1, file->sf_Path, 1) != 1) {
            MMSetSize(file->sf_File, end);
            PutHeaderSizes(file, oldDataBytes, oldFormEnd);
            return 0;
        }
    }
    file->sf_DataChunk.ck_Flags &= ~MM_DIRTY;
    file->sf_RiffChunk.ck_Flags &= ~MM_DIRTY;

    if (file->sf_FactOffset > 0) {
        const uint32_t frames = uint32_t(sample->si_Length / (sample->si_Channels > 0 ? sample->si_Channels : 1));
        uint8_t le[4];
        if (ReadAt(file->sf_File, file->sf_FactOffset, le, 4) == 4 && Le32(le) != frames) {
            PutLe32(le, frames);
            if (SeekFile(file->sf_File, file->sf_FactOffset, SeekFromStart) != file->sf_FactOffset ||
                MMWrite(file->sf_File, le, 4) != 4)
                return ShowFileError(MMERR_CANNOTWRITE, file->sf_Path);
        }
    }
    return WriteFormatChunk(sample);
}

namespace {

// The seal's bytes: "ZSEL", version 1, source file size and modification time (64-bit),
// the channel's length, bits and channels, the overview's length (all little-endian).
void MakeSeal(uint8_t* seal, int64_t sourceSize, int64_t sourceTime, int32_t length, int32_t bits,
              int32_t channels, int32_t overviewLength)
{
    std::memcpy(seal, "ZSEL", 4);
    PutLe32(seal + 4, 1);
    PutLe32(seal + 8, uint32_t(uint64_t(sourceSize)));
    PutLe32(seal + 12, uint32_t(uint64_t(sourceSize) >> 32));
    PutLe32(seal + 16, uint32_t(uint64_t(sourceTime)));
    PutLe32(seal + 20, uint32_t(uint64_t(sourceTime) >> 32));
    PutLe32(seal + 24, uint32_t(length));
    PutLe32(seal + 28, uint32_t(bits));
    PutLe32(seal + 32, uint32_t(channels));
    PutLe32(seal + 36, uint32_t(overviewLength));
}

int64_t OverviewBytes(const SampleInfo* level1)
{
    return int64_t(level1->si_Length) * level1->si_FileBytesPerSample;
}

} // namespace

int IsOverviewFileReusable(const SampleInfo* sample, const char* path)
{
    if (!sample || sample->si_FileBytesPerSample <= 0 || sample->si_Channels <= 0 || !sample->si_Extension)
        return 0;
    const char* source = sample->si_Extension->sf_Path;
    char name[kMaxPathChars];
    CopyText(name, sizeof name, path);
    MMFile* file = OpenMMFile(name, MM_READ, 0);
    if (!file)
        return 0;
    const int64_t size = MMGetSize(file);
    // The overview's values: one per kOverviewRatio frames, per channel.
    const int64_t values = int64_t(sample->si_Length) / sample->si_Channels / kOverviewRatio * sample->si_Channels;
    const int64_t bytes = values * sample->si_FileBytesPerSample;
    uint8_t seal[kOverviewSealBytes] = {};
    const bool sized = size == bytes + kOverviewSealBytes &&
                       ReadAt(file, bytes, seal, kOverviewSealBytes) == kOverviewSealBytes;
    Close(file);
    if (!sized)
        return 0;
    uint8_t want[kOverviewSealBytes];
    MakeSeal(want, sample->si_Extension->sf_File ? MMGetSize(sample->si_Extension->sf_File) : -1,
             FileGetModTime(source), sample->si_Length, sample->si_Bits, sample->si_Channels, int32_t(values));
    return std::memcmp(seal, want, sizeof want) == 0 ? 1 : 0;
}

int UnsealOverviewFile(SampleInfo* level1)
{
    SampleFile* file = level1 ? level1->si_Extension : nullptr;
    if (!file || !file->sf_File)
        return 0;
    return MMSetSize(file->sf_File, OverviewBytes(level1));
}

int SealOverviewFile(SampleInfo* level1, const char* sourcePath, int32_t length, int32_t bits, int32_t channels)
{
    SampleFile* file = level1 ? level1->si_Extension : nullptr;
    if (!file || !file->sf_File || !file->sf_OverviewComplete || !MMIsWritable(file->sf_File))
        return 0;
    for (PageEntry* p : ListItems<PageEntry>(SysBase->sb_Pages))
        if (p->pe_Sample == level1 && (p->pe_Flags & PE_DIRTY))
            return 0;
    const int64_t bytes = OverviewBytes(level1);
    OsFile* source = FileOpen(sourcePath, FileAccessRead);
    const int64_t sourceSize = source ? FileGetSize(source) : -1;
    if (source)
        FileClose(source);
    if (sourceSize < 0 || MMGetSize(file->sf_File) != bytes)
        return 0;
    uint8_t seal[kOverviewSealBytes];
    MakeSeal(seal, sourceSize, FileGetModTime(sourcePath), length, bits, channels, level1->si_Length);
    // Silent: a seal that could not be written only costs a rebuild next time.
    if (SeekFile(file->sf_File, bytes, SeekFromStart) != bytes ||
        MMWrite(file->sf_File, seal, kOverviewSealBytes) != kOverviewSealBytes) {
        MMSetSize(file->sf_File, bytes);
        return 0;
    }
    return 1;
}

// Memory --------------------------------------------------------------------------

int AllocSampleMem(SampleInfo* sample, int32_t length, int32_t bits, uint32_t flags)
{
    SetLayout(sample, flags);
    const int32_t bytesPerSample = BytesPerSample(bits);
    if (!bytesPerSample)
        return 0;
    if (AppendBlocks(sample, length, bytesPerSample, true, "No BE in AllocSampleMem", false) != 1) {
        ReleaseAllBlocks(sample);
        return 0;
    }
    SetSampleFormat(sample, bits, bytesPerSample);
    return 1;
}

int FreeSampleMem(SampleInfo* sample)
{
    if (!sample)
        return 0;
    if (sample->si_Extension) {
        FinishWaveHeader(sample);
        DropSampleFile(sample);
    }
    ReleaseAllBlocks(sample);
    return 1;
}

// Creating and deleting ------------------------------------------------------------

SampleInfo* CreateSample(const NewProjektInfo* request, const char* path, int report)
{
    auto* sample = static_cast<SampleInfo*>(MyAllocGlobalPtr(sizeof(SampleInfo), MT_SampleInfo));
    if (!sample) {
        INTERNAL_ERROR("No SI in CreateSample");
        return nullptr;
    }
    new (sample) SampleInfo{};
    sample->si_Volume = 32767;
    sample->si_Pan = 0;
    NewList(&sample->si_BlockList);
    NewList(&sample->si_VPointers);
    NewList(&sample->si_Objects);
    NewList(&sample->si_UsageMarks);
    NewList(&sample->si_VolumeCurve);
    NewList(&sample->si_PanCurve);
    sample->si_TrackFlags = TF_DEFAULT;
    sample->si_RecordInput = 4;

    const uint32_t flags = request->np_Flags;
    const int64_t length = int64_t(request->np_Length) * ChannelsOfFlags(flags);
    int ok = 0;
    if (length < 0 || length > INT32_MAX) {
        INTERNAL_ERROR("Bad length in CreateSample");
    } else {
        switch (flags & ~kStorageLayoutFlags) {
        case MEM_RAM:
            ok = AllocSampleMem(sample, int32_t(length), request->np_Bits, flags);
            break;
        case MEM_HD:
            ok = FileSampleInfo(sample, path, length, request->np_Bits, flags);
            break;
        case MEM_HD | MEM_EXISTING:
            ok = OpenSampleFile(sample, path, length, request->np_Bits, flags, report, request->np_WavLayout);
            break;
        default:
            break;
        }
    }
    if (!ok) {
        ReleaseFailedSample(sample);
        FreeSampleRecord(sample);
        return nullptr;
    }
    return sample;
}

int DeleteSample(ProjektInfo* project, SampleInfo* sample)
{
    if (!sample) {
        INTERNAL_ERROR("No SampleInfo in DeleteSample");
        return 0;
    }
    if (SampleFile* file = sample->si_Extension) {
        // A channel of a read-only project is never written; its overview is, where
        // its file can be. What cannot be written (or failed, which was reported)
        // is let go: the pages go back without a further word.
        const bool channelOfReadOnly = project && (project->pi_ProjektFlags & PF_READONLY) && sample->si_SubLevel == 0;
        const bool writable = file->sf_File && MMIsWritable(file->sf_File) &&
                              !(sample->si_TrackFlags & TF_READONLY) && !channelOfReadOnly;
        if (!writable || !WriteAllPagesForSI(sample))
            DropDirtyPagesForSI(sample);
        FreeAllPagesForSI(sample);
    }
    FreePlayListCounted(&sample->si_Objects, &sample->si_ObjectCount);
    FreePlayListCounted(&sample->si_UsageMarks, &sample->si_UsageMarkCount);
    FreeTrackCurves(sample);
    // A VIP track's mix record is the engine's; it goes with the track.
    if (sample->si_MixTrack)
        NotifyTrackRemoving(project, sample);
    FreeSampleMem(sample);
    FreeSampleRecord(sample);
    return 1;
}

int DeleteOneSample(ProjektInfo* project, SampleInfo* sample)
{
    if (!sample) {
        INTERNAL_ERROR("List Error in DeleteOneSample");
        return 0;
    }
    SampleInfo* level1 = sample->si_SubSample;
    char source[kMaxPathChars] = "";
    if (sample->si_Extension)
        CopyText(source, sizeof source, sample->si_Extension->sf_Path);
    const int32_t length = sample->si_Length, bits = sample->si_Bits, channels = sample->si_Channels;
    // The channel is closed first, so that the seal of its overview names the channel
    // file's final size and time.
    const int result = DeleteSample(project, sample);
    if (level1) {
        if (level1->si_SubSample)
            DeleteSample(project, level1->si_SubSample);
        if (*source && level1->si_Extension && MMIsWritable(level1->si_Extension->sf_File) &&
            WriteAllPagesForSI(level1))
            SealOverviewFile(level1, source, length, bits, channels);
        DeleteSample(project, level1);
    }
    return result;
}

// Sizing --------------------------------------------------------------------------

BlockEntry* FindBlockEntry(SampleInfo* sample, int32_t position)
{
    if (!sample || position < 0 || position >= sample->si_Length)
        return nullptr;
    // Blocks are in sample order; walk from the nearer end of the list.
    if (position >= sample->si_Length / 2) {
        for (Node* n = ListTailPred(&sample->si_BlockList); n->ln_Pred; n = n->ln_Pred) {
            auto* block = FromNode<BlockEntry>(n);
            if (block->be_Start <= position)
                return position < block->be_End ? block : nullptr;
        }
        return nullptr;
    }
    for (BlockEntry* block : ListItems<BlockEntry>(sample->si_BlockList))
        if (position < block->be_End)
            return position >= block->be_Start ? block : nullptr;
    return nullptr;
}

BlockEntry* FindLastBlockEntry(SampleInfo* sample)
{
    if (!sample)
        return nullptr;
    if (sample->si_Blocks < 0) {
        INTERNAL_ERROR("Negativ SI->si_Blocks FindLastBlockEntry");
        return nullptr;
    }
    if (sample->si_Blocks == 0)
        return nullptr;
    return LastBlock(sample);
}

int SetSampleSizeSub(SampleInfo* sample, int32_t newLength)
{
    BlockEntry* block = FindBlockEntry(sample, newLength);
    if (!block) {
        INTERNAL_ERROR("No FindBlockRntry in SetSampleSizeSub");
        return 0;
    }
    const bool file = sample->si_Extension != nullptr;
    const int32_t bps = sample->si_BytesPerSample;

    BlockEntry* firstGone = block;
    if (newLength != block->be_Start) {
        const int32_t bytes = (newLength - block->be_Start) * bps;
        if (block->be_Flags & BE_OWNMEMORY) {
            uint8_t* memory = AllocBlockMemory(bytes);
            if (!memory)
                return 0;
            std::memcpy(memory, block->be_Data, size_t(bytes));
            FreeBlockMemory(block);
            block->be_Data = memory;
        } else if (PageEntry* page = ResidentPage(sample, block)) {
            page->pe_End = newLength;
            page->pe_PhysEnd = page->pe_PhysStart + bytes;
        }
        block->be_Bytes = bytes;
        block->be_End = newLength;
        firstGone = ListNext(block);
    }

    while (firstGone) {
        BlockEntry* next = ListNext(firstGone);
        if (file)
            ForgetBlockPage(sample, firstGone);
        FreeBlockMemory(firstGone);
        RemoveNode(ToNode(firstGone));
        FreeBlockEntry(firstGone);
        --sample->si_Blocks;
        firstGone = next;
    }

    if (file && !SetChannelFileSize(sample, newLength))
        return 0;
    sample->si_Length = newLength;
    return 1;
}

int SetSampleSizeAdd(SampleInfo* sample, int32_t newLength)
{
    const int32_t bps = sample->si_BytesPerSample;
    const bool file = sample->si_Extension != nullptr;
    const int32_t fileLength = sample->si_Length; // what the channel file holds now
    if (bps <= 0)
        return 0;
    int64_t needed = int64_t(newLength - sample->si_Length) * bps;

    BlockEntry* last = FindLastBlockEntry(sample);
    if (last && last->be_Bytes < kPageSize && needed > 0) {
        const int32_t grow = int32_t(needed < kPageSize - last->be_Bytes ? needed
                                                                         : kPageSize - last->be_Bytes);
        const int32_t newBytes = last->be_Bytes + grow;
        if (file) {
            if (PageEntry* page = ResidentPage(sample, last)) {
                if (page->pe_Users > 0)
                    INTERNAL_ERROR("Page used in SetSampleSizeAdd");
                if (page->pe_Flags & PE_DIRTY)
                    WriteDirtyPages(page);
                if (page->pe_Flags & PE_DIRTY) {
                    INTERNAL_ERROR("Page not written in SetSampleSizeAdd");
                    return 0;
                }
                ForgetBlockPage(sample, last);
            }
        } else {
            uint8_t* memory = AllocBlockMemory(newBytes);
            if (!memory) {
                INTERNAL_ERROR("Not enough memory in SetSampleSizeAdd");
                return 0;
            }
            std::memcpy(memory, last->be_Data, size_t(last->be_Bytes));
            FreeBlockMemory(last);
            last->be_Data = memory;
        }
        last->be_Bytes = newBytes;
        last->be_End = last->be_Start + newBytes / bps;
        sample->si_Length = last->be_End;
        needed -= grow;
    }

    const int32_t before = sample->si_Length;
    if (needed > 0) {
        const int appended = AppendBlocks(sample, needed / bps, bps, !file, "No BE in SetSampleSizeAdd", false);
        if (appended != 1) {
            if (appended == 0)
                INTERNAL_ERROR("Not enough memory in SetSampleSizeAdd");
            // Back to the length before the blocks of this step.
            while (sample->si_Length > before) {
                BlockEntry* tail = LastBlock(sample);
                RemoveNode(ToNode(tail));
                sample->si_Length = tail->be_Start;
                FreeBlockMemory(tail);
                FreeBlockEntry(tail);
                --sample->si_Blocks;
            }
            if (file)
                SetChannelFileSize(sample, sample->si_Length);
            return 0;
        }
    }

    if (file && !SetChannelFileSize(sample, newLength))
        return 0;
    if (file && sample->si_Bits == 8 && !FillUnsignedSilence(sample, fileLength, newLength))
        return 0;
    sample->si_Length = newLength;
    return 1;
}

int SetSampleSize(SampleInfo* sample, int32_t newLength)
{
    if (!sample)
        return 0;
    if (newLength < 0) {
        INTERNAL_ERROR("NewSize<0 in SetSampleSize");
        return 0;
    }
    int result = 1;
    if (newLength > sample->si_Length)
        result = SetSampleSizeAdd(sample, newLength);
    else if (newLength < sample->si_Length)
        result = SetSampleSizeSub(sample, newLength);
    if (sample->si_SubSample)
        SetSampleSize(sample->si_SubSample, newLength / kOverviewRatio);
    return result;
}

// Labels, curves, lookups -------------------------------------------------------------

void SetChannelLabel(SampleInfo* sample, int32_t index)
{
    sample->si_LabelIndex = index;
    const long shown = long(index) + 1;
    char* out = sample->si_ChannelLabel;
    const size_t size = sizeof sample->si_ChannelLabel;
    if (sample->si_Flags & MEM_STEREO)
        std::snprintf(out, size, "S: %2ld", shown);
    else if (sample->si_Flags & MEM_MONO)
        std::snprintf(out, size, "M: %2ld", shown);
    else if (sample->si_Flags & MEM_LEFT)
        std::snprintf(out, size, "L: %2ld", shown);
    else if (sample->si_Flags & MEM_RIGHT)
        std::snprintf(out, size, "R: %2ld", shown);
    else
        std::snprintf(out, size, "Igitt: %2ld", long(index));
}

void FreeTrackCurves(SampleInfo* sample)
{
    if (!sample)
        return;
    // Curve points hold no lock on anything.
    while (Node* n = RemHead(&sample->si_VolumeCurve))
        FreePlayListEntry(FromNode<PlayListEntry>(n));
    while (Node* n = RemHead(&sample->si_PanCurve))
        FreePlayListEntry(FromNode<PlayListEntry>(n));
    sample->si_VolumeCurveCount = 0;
    sample->si_PanCurveCount = 0;
}

ProjektInfo* FindWaveProjekt(const NewProjektInfo* request)
{
    if (!request || !SysBase || !request->np_Name)
        return nullptr;
    const char* wanted = request->np_Name;
    const size_t wantedStem = StemLength(wanted);
    const char* folder = request->np_Directory ? request->np_Directory : "";
    size_t folderLength = std::strlen(folder);
    while (folderLength > 1 && (folder[folderLength - 1] == '/' || folder[folderLength - 1] == '\\'))
        --folderLength;
    for (ProjektInfo* p : ListItems<ProjektInfo>(SysBase->sb_Projekts)) {
        size_t dirLength = std::strlen(p->pi_Directory);
        while (dirLength > 1 && (p->pi_Directory[dirLength - 1] == '/' ||
                                 p->pi_Directory[dirLength - 1] == '\\'))
            --dirLength;
        if (dirLength != folderLength || strncasecmp(p->pi_Directory, folder, dirLength) != 0)
            continue;
        if (strcasecmp(p->pi_Name, wanted) == 0)
            return p;
        // "clip.hdp" names the internal project "clip".
        if (std::strlen(p->pi_Name) == wantedStem && strncasecmp(p->pi_Name, wanted, wantedStem) == 0)
            return p;
    }
    return nullptr;
}

int CopyChannel(ProjektInfo* project, SampleInfo* from, SampleInfo* to)
{
    if (!project || !from || !to)
        return 0;
    if (project->pi_Kind == PK_VIP)
        CopyTrackObjects(from, to, 0, from->si_Length);
    else
        CopySampleRange(from, to, 0, 0, from->si_Length, IdsCopyChannel);
    if (from->si_SubSample) {
        if (!to->si_SubSample)
            return 0;
        CopySampleRange(from->si_SubSample, to->si_SubSample, 0, 0, from->si_SubSample->si_Length,
                        IdsCopyChannel);
    }
    return 1;
}

SampleInfo* CreateSampleWithSubSamples(ProjektInfo* project, SampleInfo* model, int32_t index)
{
    if (!project || !model)
        return nullptr;
    char path[kMaxPathChars];
    char overview[kMaxPathChars];
    MakeSampleFileName(project->pi_Directory, project->pi_Name, index, path,
                       project->pi_StorageFlags, project->pi_Mode, "");
    MakeSubSampleFileName(project->pi_Directory, project->pi_Name, index, overview);
    return CreateSampleWithSubSamplesAt(model, path, overview);
}

SampleInfo* CreateSampleWithSubSamplesAt(SampleInfo* model, const char* path, const char* overview, int existing)
{
    if (!model || !path || !overview)
        return nullptr;
    NewProjektInfo request{};
    request.np_Bits = model->si_Bits;
    request.np_Flags = existing ? model->si_Flags | MEM_EXISTING : model->si_Flags & ~MEM_EXISTING;
    // The model's length counts values; the request counts frames.
    request.np_Length = model->si_Length / (model->si_Channels > 0 ? model->si_Channels : 1);
    SampleInfo* sample = CreateSample(&request, path, 1);
    if (!sample)
        return nullptr;
    sample->si_SampleRate = model->si_SampleRate;
    SampleInfo* level1 = model->si_SubSample;
    if (!level1)
        return sample;

    // Both levels are made empty and then sized with the channel below, so a copy of the
    // model's overview (CopyChannel) or a write in rebuild mode finds room for every value.
    NewProjektInfo sub{};
    sub.np_Bits = level1->si_Bits;
    sub.np_Flags = level1->si_Flags;
    SampleInfo* made1 = CreateSample(&sub, overview, 1);
    SampleInfo* made2 = nullptr;
    if (made1) {
        made1->si_SubLevel = 1;
        made1->si_SampleRate = model->si_SampleRate;
        NewProjektInfo sub2{};
        sub2.np_Bits = level1->si_Bits;
        sub2.np_Flags = MEM_RAM | (level1->si_Flags & MEM_STEREO);
        made2 = CreateSample(&sub2, "", 0);
    }
    if (!made1 || !made2) {
        // New records of no project yet: nothing of a project is told of their going.
        if (made1)
            DeleteSample(nullptr, made1);
        DeleteSample(nullptr, sample);
        return nullptr;
    }
    made2->si_SubLevel = 2;
    made2->si_SampleRate = model->si_SampleRate;
    made1->si_SubSample = made2;
    sample->si_SubSample = made1;
    if (!SetSampleSize(sample, sample->si_Length)) {
        DeleteOneSample(nullptr, sample);
        return nullptr;
    }
    return sample;
}

// Channel files that change their layout ---------------------------------------------------

namespace {

constexpr int64_t kRelayoutValues = 65536;  // values one run of the rewrite converts

// The record and its overview levels take `bits` (the memory width stays 4 bytes).
void SetRecordChainBits(SampleInfo* sample, int32_t bits)
{
    for (SampleInfo* level = sample; level; level = level->si_SubSample)
        SetSampleFormat(level, bits, level->si_BytesPerSample);
}

// The record forgets what its pages held, so the next visit reads the file as it is now.
void ForgetRecordPages(SampleInfo* sample)
{
    DropDirtyPagesForSI(sample);
    FreeAllPagesForSI(sample);
    for (BlockEntry* b : ListItems<BlockEntry>(sample->si_BlockList))
        b->be_Flags &= ~BE_OVERWRITE;
}

// Rewrites the `values` samples of a channel file from `fromBytes` (3 or 4) to `toBytes` a
// value in place. A growing file is walked from its end down, a shrinking one from its start
// up, so no run writes over a value that is still to be read.
bool RelayoutSamples(SampleFile* file, int64_t values, int32_t fromBytes, int32_t toBytes)
{
    MMFile* mm = file->sf_File;
    const int64_t at = file->sf_DataOffset;
    const bool grows = toBytes > fromBytes;
    std::vector<uint8_t> buffer(size_t(kRelayoutValues) * 4);
    for (int64_t done = 0; done < values;) {
        const int64_t n = std::min(kRelayoutValues, values - done);
        const int64_t first = grows ? values - done - n : done;
        uint8_t* mem = buffer.data();
        const int32_t inBytes = int32_t(n * fromBytes);
        if (fromBytes == 3) {
            // The packed values go behind the place of the first n floats (Unpack24ToFloat).
            if (ReadAt(mm, at + first * 3, mem + n, inBytes) != inBytes)
                return ShowFileError(MMERR_CANNOTREAD, file->sf_Path) != 0;
            Unpack24ToFloat(mem, int32_t(n * 4));
        } else {
            if (ReadAt(mm, at + first * 4, mem, inBytes) != inBytes)
                return ShowFileError(MMERR_CANNOTREAD, file->sf_Path) != 0;
            FloatToPacked24(reinterpret_cast<const float*>(mem), mem, int32_t(n * 4));
        }
        const int32_t outBytes = int32_t(n * toBytes);
        const int64_t to = at + first * toBytes;
        if (SeekFile(mm, to, SeekFromStart) != to || WriteFileChecked(mm, mem, outBytes, file->sf_Path, 1) != outBytes)
            return false;
        done += n;
    }
    return true;
}

// The file's length for `dataBytes` of samples: the chunks behind them move along, a file
// without any ends with the samples (FinishWaveHeader adds a pad byte).
bool FitSamples(SampleFile* file, int64_t dataBytes)
{
    if (file->sf_TailBytes > 0)
        return MoveTailChunks(file, dataBytes) != 0;
    const int64_t size = file->sf_DataOffset + dataBytes;
    return SetFileSize(&file->sf_File, size, file->sf_Path) == size;
}

}  // namespace

int ChangeRecordFileBits(SampleInfo* sample, int32_t bits)
{
    if (!sample || sample->si_BytesPerSample != 4 || (bits != 24 && bits != 32))
        return 0;
    SampleFile* file = sample->si_Extension;
    const int32_t fromBytes = sample->si_FileBytesPerSample;
    const int32_t toBytes = FileBytesPerSample(bits);
    if (!file || !file->sf_File || fromBytes == toBytes || (fromBytes != 3 && fromBytes != 4)) {
        SetRecordChainBits(sample, bits);
        return 1;
    }
    // What only the pages hold goes to the file in its old layout first; the pages are read
    // anew from the new one.
    if (!WriteAllPagesForSI(sample))
        return 0;
    ForgetRecordPages(sample);
    MMFlush(file->sf_File);
    file->sf_Changed = 1;
    const int64_t values = sample->si_Length;
    const int64_t newBytes = values * toBytes;
    bool ok = toBytes > fromBytes ? FitSamples(file, newBytes) && RelayoutSamples(file, values, fromBytes, toBytes)
                                  : RelayoutSamples(file, values, fromBytes, toBytes) && FitSamples(file, newBytes);
    MMFlush(file->sf_File);
    SetRecordChainBits(sample, bits);
    ok = ok && FinishWaveHeader(sample);
    // The overview file holds the channel's width too: it is sized for it and built anew.
    for (SampleInfo* level = sample->si_SubSample; level; level = level->si_SubSample) {
        SampleFile* own = level->si_Extension;
        if (!own || !own->sf_File)
            continue;
        ForgetRecordPages(level);
        const int64_t size = int64_t(level->si_Length) * level->si_FileBytesPerSample + own->sf_DataOffset;
        SetFileSize(&own->sf_File, size, own->sf_Path);
        own->sf_OverviewComplete = 0;
    }
    if (sample->si_SubSample && BuildSubSample(sample, 0, sample->si_Length, 0) && sample->si_SubSample->si_Extension)
        sample->si_SubSample->si_Extension->sf_OverviewComplete = 1;
    BuildWholeSubSample(sample, 0);
    return ok ? 1 : 0;
}
