// Sample layouts, conversions and the whole-project sample readers and writers.

#include "store/Conv.h"

#include <algorithm>
#include <cstring>

#include "store/Alloc.h"
#include "store/FilePrim.h"
#include "store/Messages.h"
#include "store/PageCache.h"
#include "store/PlayList.h"
#include "store/Projekt.h"
#include "store/SampleInfo.h"
#include "store/VPointer.h"

namespace {

// Writer only: floats to 20-bit values right-justified in three bytes (the mirror of
// the 20-bit reader, so a 20-bit file written and read back keeps its values).
constexpr int32_t CONV_PACK20 = 4;

// A work buffer of the temporary memory type, freed on every way out.
class WorkBuffer {
public:
    explicit WorkBuffer(int32_t bytes)
        : m_bytes(bytes), m_data(static_cast<uint8_t*>(MyAllocGlobalPtr(bytes, MT_WorkBuffer)))
    {
    }
    ~WorkBuffer()
    {
        if (m_data)
            MyFreeGlobalPtr(m_data, m_bytes, MT_WorkBuffer);
    }
    WorkBuffer(const WorkBuffer&) = delete;
    WorkBuffer& operator=(const WorkBuffer&) = delete;
    uint8_t* get() const { return m_data; }
    explicit operator bool() const { return m_data != nullptr; }

private:
    int32_t m_bytes;
    uint8_t* m_data;
};

// Drives the progress display by blocks and ends it on every way out.
class BlockProgress {
public:
    BlockProgress(int32_t blocks, int textId) { StartProgressGlobal(0, blocks, textId); }
    ~BlockProgress() { StopProgress(); }
    BlockProgress(const BlockProgress&) = delete;
    BlockProgress& operator=(const BlockProgress&) = delete;
    // Steps the display; false when the user confirmed an abort.
    bool Step(int32_t done)
    {
        SetProgress(done);
        CheckUserAbortSimple();
        return ContinueFlag != 0;
    }
};

bool IsFileBacked(const SampleInfo* record) { return !(record->si_Flags & MEM_RAM); }

// The block's samples in memory form (8-bit signed, 16-bit words, floats) in `out`.
// The file-backed record's pages were written back before, so the file holds the
// current samples.
bool LoadBlock(SampleInfo* record, BlockEntry* block, uint8_t* out)
{
    if (block->be_Flags & BE_OWNMEMORY) {
        if (!block->be_Data) {
            INTERNAL_ERROR("No memory in RAM block");
            return false;
        }
        std::memcpy(out, block->be_Data, size_t(block->be_Bytes));
        return true;
    }
    if (!ReadPosition(record, out, block->be_Bytes, block->be_PhysStart))
        return false;
    if (record->si_BytesPerSample == 1)
        FlipSign8(out, block->be_Bytes);
    return true;
}

// Stores a block given in memory form: into its own memory, or through the channel
// file (8-bit data unsigned, 24-bit data packed).
bool StoreBlock(SampleInfo* record, BlockEntry* block, uint8_t* data)
{
    if (block->be_Flags & BE_OWNMEMORY) {
        if (data != block->be_Data)
            std::memcpy(block->be_Data, data, size_t(block->be_Bytes));
        return true;
    }
    if (record->si_BytesPerSample == 1)
        FlipSign8(data, block->be_Bytes);
    return WritePosition(record, data, block->be_Bytes, block->be_PhysStart, 1) != 0;
}

// Before a record's blocks are read from or written to its channel file directly:
// dirty pages go to the file, and (for writing into the record) no page may keep a
// copy that the direct write makes stale.
bool PrepareFileRecord(SampleInfo* record, bool dropPages)
{
    if (!IsFileBacked(record))
        return true;
    if (!WriteAllPagesForSI(record))
        return false;
    return !dropPages || FreeAllPagesForSI(record);
}

// Floats to 20-bit values in three bytes; in place like FloatToPacked24.
void FloatToPacked20(const float* floats, uint8_t* packed, int32_t bytes)
{
    const int32_t count = bytes / 4;
    for (int32_t i = 0; i < count; ++i) {
        float x;
        std::memcpy(&x, floats + i, sizeof x);
        const int32_t v = FloatToIntSample(x, 20);
        packed[3 * i] = uint8_t(v);
        packed[3 * i + 1] = uint8_t(v >> 8);
        packed[3 * i + 2] = uint8_t(v >> 16);
    }
}

// Applies a writer conversion to `bytes` bytes in memory form; returns the bytes to write.
int32_t ConvertForWrite(uint8_t* data, int32_t bytes, int32_t conversion)
{
    switch (conversion) {
    case CONV_FLIPSIGN:
        FlipSign8(data, bytes);
        return bytes;
    case CONV_SWAP:
        SwapBytes16(data, bytes);
        return bytes;
    case CONV_PACK24:
        FloatToPacked24(reinterpret_cast<const float*>(data), data, bytes);
        return bytes / 4 * 3;
    case CONV_PACK20:
        FloatToPacked20(reinterpret_cast<const float*>(data), data, bytes);
        return bytes / 4 * 3;
    default:
        return bytes;
    }
}

// The interleaving modes: both records' blocks in step, `out` gets the file bytes.
int32_t InterleaveForWrite(int32_t mode, const uint8_t* left, const uint8_t* right, uint8_t* out,
                           int32_t bytes)
{
    switch (mode) {
    case SLM_STEREO16:
        InterleaveStereo16Plain(reinterpret_cast<uint16_t*>(out), reinterpret_cast<const uint16_t*>(left),
                                reinterpret_cast<const uint16_t*>(right), bytes);
        return 2 * bytes;
    case SLM_STEREO16BE:
        InterleaveStereo16Swapped(reinterpret_cast<uint16_t*>(out), reinterpret_cast<const uint16_t*>(left),
                                  reinterpret_cast<const uint16_t*>(right), bytes);
        return 2 * bytes;
    case SLM_STEREO8:
        InterleaveBytes(left, right, out, bytes);
        return 2 * bytes;
    case SLM_STEREO8U:
        InterleaveBytesFlipSign(left, right, out, bytes);
        return 2 * bytes;
    case SLM_STEREOFLOAT:
    case SLM_STEREO24:
    case SLM_STEREO20:
        InterleaveStereo32(reinterpret_cast<uint32_t*>(out), reinterpret_cast<const uint32_t*>(left),
                           reinterpret_cast<const uint32_t*>(right), bytes / 2);
        if (mode == SLM_STEREO24)
            return ConvertForWrite(out, 2 * bytes, CONV_PACK24);
        if (mode == SLM_STEREO20)
            return ConvertForWrite(out, 2 * bytes, CONV_PACK20);
        return 2 * bytes;
    default:
        return 0;
    }
}

// The conversion that writes an interleaving mode from a record that already holds
// both channels interleaved.
int32_t InterleavedRecordConversion(int32_t mode)
{
    switch (mode) {
    case SLM_STEREO16BE:
        return CONV_SWAP;
    case SLM_STEREO8U:
        return CONV_FLIPSIGN;
    case SLM_STEREO24:
        return CONV_PACK24;
    case SLM_STEREO20:
        return CONV_PACK20;
    default:
        return CONV_NONE;
    }
}

int WriteTwoRecords(SampleInfo* left, SampleInfo* right, MMFile* file, const char* path, int32_t mode)
{
    if (left->si_Blocks != right->si_Blocks || left->si_BytesPerSample != right->si_BytesPerSample) {
        INTERNAL_ERROR("Channels differ in WriteSampleData");
        return 0;
    }
    if (!PrepareFileRecord(left, false) || !PrepareFileRecord(right, false))
        return 0;
    WorkBuffer leftBuffer(kPageSize);
    WorkBuffer rightBuffer(kPageSize);
    WorkBuffer out(2 * kPageSize);
    if (!leftBuffer || !rightBuffer || !out)
        return 0;

    BlockProgress progress(left->si_Blocks, IdsWritingSamples);
    BlockEntry* a = ListFirst<BlockEntry>(&left->si_BlockList);
    BlockEntry* b = ListFirst<BlockEntry>(&right->si_BlockList);
    for (int32_t done = 1; a && b; a = ListNext(a), b = ListNext(b), ++done) {
        if (a->be_Bytes != b->be_Bytes) {
            INTERNAL_ERROR("Blocks differ in WriteSampleData");
            return 0;
        }
        if (!LoadBlock(left, a, leftBuffer.get()) || !LoadBlock(right, b, rightBuffer.get()))
            return 0;
        const int32_t bytes = InterleaveForWrite(mode, leftBuffer.get(), rightBuffer.get(), out.get(), a->be_Bytes);
        if (WriteFileChecked(file, out.get(), bytes, path, 1) != bytes)
            return 0;
        if (!progress.Step(done))
            break;
    }
    return 1;
}

int WriteOneRecord(SampleInfo* record, MMFile* file, const char* path, int32_t conversion)
{
    if (!PrepareFileRecord(record, false))
        return 0;
    WorkBuffer buffer(kPageSize);
    if (!buffer)
        return 0;
    BlockProgress progress(record->si_Blocks, IdsWritingSamples);
    int32_t done = 0;
    for (BlockEntry* block : ListItems<BlockEntry>(record->si_BlockList)) {
        if (!LoadBlock(record, block, buffer.get()))
            return 0;
        const int32_t bytes = ConvertForWrite(buffer.get(), block->be_Bytes, conversion);
        if (WriteFileChecked(file, buffer.get(), bytes, path, 1) != bytes)
            return 0;
        if (!progress.Step(++done))
            break;
    }
    return 1;
}

} // namespace

// Buffer conversions ------------------------------------------------------------------

void FlipSign8(uint8_t* buffer, int32_t n)
{
    for (int32_t i = 0; i < n; ++i)
        buffer[i] ^= 0x80;
}

void SwapBytes16(uint8_t* buffer, int32_t bytes)
{
    for (int32_t i = 0; i + 1 < bytes; i += 2)
        std::swap(buffer[i], buffer[i + 1]);
}

void Packed24ToFloat(float* floats, const uint8_t* packed, int32_t bytes)
{
    if (bytes <= 0)
        return;
    const int32_t whole = bytes / 3;
    for (int32_t i = 0; i < whole; ++i) {
        const uint8_t* p = packed + 3 * i;
        const int32_t v = int32_t(uint32_t(p[0]) << 8 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 24) >> 8;
        floats[i] = Int24ToFloat(v);
    }
    if (const int32_t rest = bytes % 3) {
        uint8_t last[3] = {0, 0, 0};
        std::memcpy(last, packed + 3 * whole, size_t(rest));
        const int32_t v = int32_t(uint32_t(last[0]) << 8 | uint32_t(last[1]) << 16 | uint32_t(last[2]) << 24) >> 8;
        floats[whole] = Int24ToFloat(v);
    }
}

void Unpack24ToFloat(uint8_t* buffer, int32_t bytes)
{
    // Walking forward never overwrites a packed sample still to be read: float i ends at
    // byte 4i + 4, packed sample i + 1 starts at bytes / 4 + 3i + 3 >= 4i + 4 while
    // i < bytes / 4.
    const int32_t count = bytes / 4;
    const uint8_t* in = buffer + count;
    for (int32_t i = 0; i < count; ++i) {
        const uint8_t* p = in + 3 * i;
        const int32_t v = int32_t(uint32_t(p[0]) << 8 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 24) >> 8;
        const float f = Int24ToFloat(v);
        std::memcpy(buffer + 4 * i, &f, sizeof f);
    }
}

void FloatToPacked24(const float* floats, uint8_t* packed, int32_t bytes)
{
    // In place the packed sample i (bytes 3i..3i+2) never reaches float i + 1.
    const int32_t count = bytes / 4;
    const auto* in = reinterpret_cast<const uint8_t*>(floats);
    for (int32_t i = 0; i < count; ++i) {
        float x;
        std::memcpy(&x, in + 4 * i, sizeof x);
        const int32_t v = FloatToInt24(x);
        packed[3 * i] = uint8_t(v);
        packed[3 * i + 1] = uint8_t(v >> 8);
        packed[3 * i + 2] = uint8_t(v >> 16);
    }
}

void ScaleFloats16(float* floats, int32_t n)
{
    for (int32_t i = 0; i < n; ++i)
        floats[i] *= 16.0f;
}

void InterleaveBytes(const uint8_t* left, const uint8_t* right, uint8_t* out, int32_t n)
{
    for (int32_t i = 0; i < n; ++i) {
        out[2 * i] = left[i];
        out[2 * i + 1] = right[i];
    }
}

void InterleaveBytesFlipSign(const uint8_t* left, const uint8_t* right, uint8_t* out, int32_t n)
{
    for (int32_t i = 0; i < n; ++i) {
        out[2 * i] = uint8_t(left[i] ^ 0x80);
        out[2 * i + 1] = uint8_t(right[i] ^ 0x80);
    }
}

void InterleaveStereo16Plain(uint16_t* out, const uint16_t* left, const uint16_t* right, int32_t words)
{
    for (int32_t i = 0; 2 * i < words; ++i) {
        out[2 * i] = left[i];
        if (2 * i + 1 < words)
            out[2 * i + 1] = right[i];
    }
}

void InterleaveStereo16Swapped(uint16_t* out, const uint16_t* left, const uint16_t* right, int32_t words)
{
    auto swap = [](uint16_t w) { return uint16_t(w << 8 | w >> 8); };
    for (int32_t i = 0; 2 * i < words; ++i) {
        out[2 * i] = swap(left[i]);
        if (2 * i + 1 < words)
            out[2 * i + 1] = swap(right[i]);
    }
}

void InterleaveStereo32(uint32_t* out, const uint32_t* left, const uint32_t* right, int32_t words)
{
    for (int32_t i = 0; 2 * i < words; ++i) {
        out[2 * i] = left[i];
        if (2 * i + 1 < words)
            out[2 * i + 1] = right[i];
    }
}

// Small buffer functions ------------------------------------------------------------------

int32_t GetPeak16(const int16_t* buffer, int32_t n)
{
    int32_t hi = 0;
    int32_t lo = 0;
    for (int32_t i = 0; i < n; ++i) {
        hi = std::max<int32_t>(hi, buffer[i]);
        lo = std::min<int32_t>(lo, buffer[i]);
    }
    return std::max(hi, std::min(-lo, 32767));
}

void GetStereoPeaks(const int16_t* buffer, int32_t words, int16_t* maxLeft, int16_t* minLeft,
                    int16_t* maxRight, int16_t* minRight)
{
    int16_t maxL = -32768, minL = 32767, maxR = -32768, minR = 32767;
    for (int32_t i = 0; i + 1 < words; i += 2) {
        maxL = std::max(maxL, buffer[i]);
        minL = std::min(minL, buffer[i]);
        maxR = std::max(maxR, buffer[i + 1]);
        minR = std::min(minR, buffer[i + 1]);
    }
    *maxLeft = maxL;
    *minLeft = minL;
    *maxRight = maxR;
    *minRight = minR;
}

namespace {
int32_t WideningShift(const SampleInfo* record)
{
    const int32_t bits = record ? record->si_Bits : 16;
    return std::clamp(16 - bits, 0, 15);
}
} // namespace

void ByteSamplesToShort(const SampleInfo* record, const int8_t* src, int16_t* dst, int32_t n)
{
    const int32_t shift = WideningShift(record);
    for (int32_t i = 0; i < n; ++i)
        dst[i] = int16_t(int32_t(src[i]) * (1 << shift));
}

void UnsignedByteSamplesToShort(const SampleInfo* record, const uint8_t* src, int16_t* dst, int32_t n)
{
    const int32_t shift = WideningShift(record);
    for (int32_t i = 0; i < n; ++i)
        dst[i] = int16_t((int32_t(src[i]) - 128) * (1 << shift));
}

void ShortSamplesToShort(const SampleInfo* record, const int16_t* src, int16_t* dst, int32_t n)
{
    const int32_t shift = WideningShift(record);
    if (shift == 0) {
        std::memmove(dst, src, size_t(std::max(n, 0)) * sizeof(int16_t));
        return;
    }
    for (int32_t i = 0; i < n; ++i)
        dst[i] = int16_t(int32_t(src[i]) * (1 << shift));
}

// Playback chooses its buffer size by this: a wave project plays from disk unless its
// first channel is in RAM; a VIP when some object's source is file-backed or a plain
// RAM channel (storage flags exactly RAM), whose separate channels playback reads as
// it reads channel files.
int ProjektNeedsDiskBuffer(const ProjektInfo* project)
{
    if (!project)
        return 0;
    if (project->pi_Kind != PK_VIP) {
        const SampleInfo* first = ListFirst<SampleInfo>(&project->pi_Samples);
        return first && !(first->si_Flags & MEM_RAM) ? 1 : 0;
    }
    for (SampleInfo* track : ListItems<SampleInfo>(project->pi_Samples))
        for (PlayListEntry* object : ListItems<PlayListEntry>(track->si_Objects)) {
            const SampleInfo* source = object->pl_Sample;
            if (!source)
                continue;
            if (source->si_Extension || !(source->si_Flags & MEM_RAM) || source->si_Flags == MEM_RAM)
                return 1;
        }
    return 0;
}

// Whole records ---------------------------------------------------------------------------

int WriteSampleBlocks(SampleInfo* record, MMFile* file, const char* path, int32_t conversion)
{
    if (!record || !file) {
        INTERNAL_ERROR("No SI in WriteSampleBlocks");
        return 0;
    }
    if (conversion == CONV_PACK24 && record->si_BytesPerSample != 4) {
        INTERNAL_ERROR("No float data in WriteSampleBlocks");
        return 0;
    }
    return WriteOneRecord(record, file, path, conversion);
}

namespace {

// Reads the record's blocks one after the other from the file: fill reads one block's
// bytes into target and converts them to the memory form; the block is then stored in
// its RAM memory or its page. 1 when every block was read (or the user stopped it
// between blocks), 0 on a failure.
template <class Fill>
int ReadBlocks(SampleInfo* record, Fill fill)
{
    if (!PrepareFileRecord(record, true))
        return 0;
    const bool fileBacked = IsFileBacked(record);
    WorkBuffer buffer(fileBacked ? kPageSize : 1);
    if (!buffer)
        return 0;
    BlockProgress progress(record->si_Blocks, IdsReadingSamples);
    int32_t done = 0;
    for (BlockEntry* block : ListItems<BlockEntry>(record->si_BlockList)) {
        uint8_t* target = (block->be_Flags & BE_OWNMEMORY) ? block->be_Data : buffer.get();
        if (!target || (target == buffer.get() && !fileBacked)) {
            INTERNAL_ERROR("No memory in RAM block");
            return 0;
        }
        if (!fill(target, block->be_Bytes) || !StoreBlock(record, block, target))
            return 0;
        if (!progress.Step(++done))
            break;
    }
    return 1;
}

} // namespace

int ReadSampleData8or16(SampleInfo* record, MMFile* file, const char* path, int32_t conversion)
{
    if (!record || !file) {
        INTERNAL_ERROR("No SI in ReadSampleData8or16");
        return 0;
    }
    return ReadBlocks(record, [&](uint8_t* target, int32_t bytes) {
        if (ReadFileChecked(file, target, bytes, path, 1) != bytes)
            return false;
        if (conversion == CONV_FLIPSIGN)
            FlipSign8(target, bytes);
        else if (conversion == CONV_SWAP)
            SwapBytes16(target, bytes);
        return true;
    });
}

int ReadSampleData24(SampleInfo* record, MMFile* file, const char* path, int32_t bits)
{
    if (!record || !file) {
        INTERNAL_ERROR("No SI in ReadSampleData24");
        return 0;
    }
    if (record->si_BytesPerSample != 4 || (bits != 24 && bits != 20)) {
        INTERNAL_ERROR("No float record in ReadSampleData24");
        return 0;
    }
    return ReadBlocks(record, [&](uint8_t* target, int32_t bytes) {
        // The packed bytes go to the top three quarters so the unpacking can run forward.
        const int32_t fileBytes = bytes / 4 * 3;
        if (ReadFileChecked(file, target + bytes / 4, fileBytes, path, 1) != fileBytes)
            return false;
        Unpack24ToFloat(target, bytes);
        if (bits == 20)
            ScaleFloats16(reinterpret_cast<float*>(target), bytes / 4);
        return true;
    });
}

// Whole projects ----------------------------------------------------------------------------

int WriteSampleData(ProjektInfo* project, MMFile* file, int32_t mode, const char* path)
{
    SampleInfo* first = project ? GetProjektSample(project, 0) : nullptr;
    if (!first || !file) {
        INTERNAL_ERROR("No SI in WriteSampleData");
        return 0;
    }
    switch (mode) {
    case SLM_RAM_ONE:
    case SLM_MONO16:
    case SLM_MONO8:
    case SLM_MONOFLOAT:
        return WriteSampleBlocks(first, file, path, CONV_NONE);
    case SLM_RAM_TWO: {
        SampleInfo* second = GetProjektSample(project, 1);
        if (!second) {
            INTERNAL_ERROR("No second SI in WriteSampleData");
            return 0;
        }
        return WriteSampleBlocks(first, file, path, CONV_NONE) &&
               WriteSampleBlocks(second, file, path, CONV_NONE);
    }
    case SLM_MONO16BE:
        return WriteSampleBlocks(first, file, path, CONV_SWAP);
    case SLM_MONO8U:
        return WriteSampleBlocks(first, file, path, CONV_FLIPSIGN);
    case SLM_MONO24:
        return WriteSampleBlocks(first, file, path, CONV_PACK24);
    case SLM_MONO20:
        if (first->si_BytesPerSample != 4) {
            INTERNAL_ERROR("No float data in WriteSampleData");
            return 0;
        }
        return WriteOneRecord(first, file, path, CONV_PACK20);
    case SLM_STEREO16:
    case SLM_STEREO16BE:
    case SLM_STEREO8:
    case SLM_STEREO8U:
    case SLM_STEREOFLOAT:
    case SLM_STEREO24:
    case SLM_STEREO20: {
        const bool floatMode = mode == SLM_STEREOFLOAT || mode == SLM_STEREO24 || mode == SLM_STEREO20;
        if (floatMode && first->si_BytesPerSample != 4) {
            INTERNAL_ERROR("No float data in WriteSampleData");
            return 0;
        }
        // A record that already holds both channels interleaved is written as it is.
        if (first->si_Channels == 2)
            return WriteOneRecord(first, file, path, InterleavedRecordConversion(mode));
        SampleInfo* second = GetProjektSample(project, 1);
        if (!second) {
            INTERNAL_ERROR("No second SI in WriteSampleData");
            return 0;
        }
        return WriteTwoRecords(first, second, file, path, mode);
    }
    default:
        INTERNAL_ERROR("NOT YET IMPLEMENTED");
        return 0;
    }
}

int ReadSampleData(ProjektInfo* project, MMFile* file, int32_t mode, const char* path)
{
    SampleInfo* first = project ? GetProjektSample(project, 0) : nullptr;
    if (!first || !file) {
        INTERNAL_ERROR("No SI in ReadSampleData");
        return 0;
    }
    switch (mode) {
    case SLM_RAM_ONE:
    case SLM_STEREO16:
    case SLM_MONO16:
    case SLM_STEREO8:
    case SLM_MONO8:
    case SLM_STEREOFLOAT:
    case SLM_MONOFLOAT:
        return ReadSampleData8or16(first, file, path, CONV_NONE);
    case SLM_STEREO16BE:
    case SLM_MONO16BE:
    case SLM_STEREO16BE_AIFF:
        return ReadSampleData8or16(first, file, path, CONV_SWAP);
    case SLM_STEREO8U:
    case SLM_MONO8U:
        return ReadSampleData8or16(first, file, path, CONV_FLIPSIGN);
    case SLM_STEREO24:
    case SLM_MONO24:
        return ReadSampleData24(first, file, path, 24);
    case SLM_STEREO20:
    case SLM_MONO20:
        return ReadSampleData24(first, file, path, 20);
    default:
        INTERNAL_ERROR("Modus nicht implementiert");
        return 0;
    }
}
