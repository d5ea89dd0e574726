/*
 * Produces one output buffer per call by walking a wave project's play range and copying its
 * samples. FillOutputBuffer advances the ring, picks the speed and calls ReadForward or
 * ReadReverse, which move pu_Position and pu_WriteIndex and have ReadChannelsDirect and ReadDirect
 * fill the channel buffers in the unit's sample layout. It then joins the channels, reverses,
 * resamples and sums to mono, in that order; a VIP is handed to the track mixer instead. The range
 * from ComputePlayRange must be set before the readers run, and the readers call it again when a
 * play mode moves on to its next part. FlushProjectPages and ReopenChannelFiles prepare the
 * channel files, since the reads here bypass the page cache.
 */
#include "engine/play/FillBuffers.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "store/Dither.h"
#include "engine/kernels/Kernels.h"
#include "engine/play/PlayClock.h"
#include "engine/play/PlayCycle.h"
#include "engine/play/Units.h"
#include "engine/mix/VipMix.h"
#include "platform/Files.h"
#include "platform/UiBridge.h"
#include "store/Settings.h"
#include "store/Alloc.h"
#include "store/Conv.h"
#include "store/FilePrim.h"
#include "store/Messages.h"
#include "store/PageCache.h"
#include "store/PlayList.h"
#include "store/Projekt.h"
#include "store/SampleFile.h"
#include "store/SystemBase.h"
#include "store/SampleBlocks.h"

int32_t PlayEndReached = 0;
// Keeps the sign of the speed. VIP fills leave it unchanged, because they return before the speed
// is worked out.
double QuantisedPlaySpeed = 1.0;

namespace {

// 64 bits wide so that rounding file offsets to sectors is done in 64-bit arithmetic.
constexpr int64_t SectorSize = 512;

int32_t OutBytes(const PU* unit)
{
    // Must agree with the widths ConvertToOutput writes: the readers compute their byte offsets in
    // the channel buffers from it.
    return unit->pu_Kernel == KERNEL_PACKED24 ? 3 : unit->pu_Kernel == KERNEL_32 ? 4 : 2;
}

SampleInfo* ChannelRecord(const PU* unit, int32_t k)
{
    return unit->pu_Projekt ? GetProjektSample(unit->pu_Projekt, k) : nullptr;
}

// Channel records the unit reads (at most two: a stereo pair or one record).
int32_t RecordCount(const PU* unit)
{
    // A project may have more channels than two, and pu_EndChannel takes its full count; the clamp
    // keeps the loops inside the two entries of pu_ChannelBuffers.
    return std::clamp(unit->pu_EndChannel - unit->pu_FirstChannel, 0, 2);
}

// Temporary buffers of file reads (memory type 12), given back at the end of the read.
struct TempBuffer {
    // The allocation can fail and leaves data null, so users test it before reading. The size is
    // kept because the free call needs the same byte count again.
    explicit TempBuffer(int32_t bytes) : size(bytes), data(static_cast<uint8_t*>(MyAllocGlobalPtr(bytes, MT_WorkBuffer))) {}
    ~TempBuffer()
    {
        if (data)
            MyFreeGlobalPtr(data, size, MT_WorkBuffer);
    }
    // A copy would free the same memory a second time.
    TempBuffer(const TempBuffer&) = delete;
    TempBuffer& operator=(const TempBuffer&) = delete;
    int32_t size;
    uint8_t* data;
};

// Samples of one record's memory or file form into the output layout.
void ConvertToOutput(const PU* unit, const SampleInfo* record, const uint8_t* source, bool fromFile, void* out,
                     int32_t count)
{
    const int32_t bits = std::clamp(record->si_Bits, 1, 16);
    // Takes a left-justified 16-bit value and widens it at the low end, so the level is the same
    // in each layout: 0x1234 becomes the bytes 00 34 12 in packed 24-bit and 0x12340000 in 32-bit.
    // The shift runs on an unsigned value because v may be negative.
    auto store16 = [&](int32_t i, int32_t v) {
        switch (unit->pu_Kernel) {
        case KERNEL_PACKED24: {
            auto* o = static_cast<uint8_t*>(out) + 3 * i;
            o[0] = 0;
            o[1] = static_cast<uint8_t>(v);
            o[2] = static_cast<uint8_t>(v >> 8);
            break;
        }
        case KERNEL_32:
            static_cast<int32_t*>(out)[i] = static_cast<int32_t>(static_cast<uint32_t>(v) << 16);
            break;
        default:
            static_cast<int16_t*>(out)[i] = static_cast<int16_t>(v);
            break;
        }
    };
    if (record->si_BytesPerSample == 1) {
        // Channel files keep 8-bit data unsigned, memory signed; both become left-justified words.
        for (int32_t i = 0; i < count; ++i) {
            // An 8-bit file byte of 192 becomes 64 and, shifted by 8, 16384; the same sample in
            // memory is already the signed value 64.
            const int32_t v = fromFile ? static_cast<int32_t>(source[i]) - 128 : static_cast<int8_t>(source[i]);
            store16(i, static_cast<int16_t>(static_cast<uint32_t>(v) << (16 - std::min(bits, 8))));
        }
    } else if (record->si_BytesPerSample == 2) {
        const auto* s = reinterpret_cast<const int16_t*>(source);
        // Samples narrower than 16 bits sit in the low bits: for 12 bits the shift is 4, so 2047
        // becomes 32752.
        const int32_t shift = 16 - bits;
        for (int32_t i = 0; i < count; ++i) {
            int16_t v;
            std::memcpy(&v, s + i, 2);
            store16(i, static_cast<int16_t>(static_cast<uint32_t>(v) << shift));
        }
    } else {
        // A width other than 1 or 2 bytes is taken as float, and the kernel functions convert the
        // whole run at once.
        const auto* f = reinterpret_cast<const float*>(source);
        switch (unit->pu_Kernel) {
        case KERNEL_PACKED24:
            FloatToPcm24(static_cast<uint8_t*>(out), f, count, false);
            break;
        case KERNEL_32:
            FloatToPcm32(static_cast<int32_t*>(out), f, count, false);
            break;
        default:
            FloatToPcm16(static_cast<int16_t*>(out), f, count);
            break;
        }
    }
}

} // namespace

void ReportPlayReadError(const SampleInfo* record)
{
    // A null record or one without a file gives an empty path; snprintf cuts a longer text to the
    // array.
    char text[400];
    std::snprintf(text, sizeof text, "Lese-Fehler beim Abspielen: %s",
                  record && record->si_Extension ? record->si_Extension->sf_Path : "");
    GetUiBridge().SetStatusText(0, text);
}

// Works out a half-open range [start, end) from the mode, replaces an empty one, then moves
// pu_Position only if it lies outside. PreLoadAOU and ReadForward use this by setting the position
// to -1, which forces a fresh start at the new range's beginning.
int ComputePlayRange(PU* unit)
{
    ProjektInfo* project = unit ? unit->pu_Projekt : nullptr;
    if (!project)
        return 0;
    // The reverse bit follows the sign of the speed; an empty range (the cursor) moves to where
    // the play turns, so the turn is heard from there.
    const bool reverseBit = (unit->pu_PlayMode & PM_REVERSE) != 0;
    // A speed of 0 matches neither case, so a stopped play keeps its direction.
    if ((PlaySpeed < 0 && !reverseBit) || (PlaySpeed > 0 && reverseBit)) {
        RangeInfo& range = project->pi_RangeInfo;
        if (range.ri_Left == range.ri_Right)
            range.ri_Left = range.ri_Right = std::clamp(unit->pu_Position, 0, project->pi_Length);
        unit->pu_PlayMode ^= PM_REVERSE;
        // The project's word gets the same direction, because the next open copies pi_PlayMode
        // into the unit.
        project->pi_PlayMode = (project->pi_PlayMode & ~PM_REVERSE) | (unit->pu_PlayMode & PM_REVERSE);
    }
    const int32_t l = project->pi_RangeInfo.ri_Left;
    const int32_t r = project->pi_RangeInfo.ri_Right;
    const int32_t n = project->pi_Length;
    const int32_t p = Settings.PreRollSamples;
    const bool reverse = (unit->pu_PlayMode & PM_REVERSE) != 0;
    const int32_t mode = unit->pu_PlayMode & ~PM_REVERSE;
    int32_t s, e;
    // Tested as a bit, so it may be combined with other modes, and it takes precedence. Forward
    // play runs from 0 up to the marked range, reverse play from the project's end down to it; the
    // readers then clear the bit and compute the range again.
    if (mode & PM_OUTSIDE) {
        s = reverse ? std::max(l, r) : 0;
        e = reverse ? n : std::min(l, r);
    } else if (mode == PM_WHOLE) {
        // From here on the modes are compared as whole words without the reverse bit. PM_WHOLE
        // together with PM_ONCE therefore does not match here and falls through to the marked
        // range in the last branch.
        s = 0;
        e = n;
    } else if (mode == PM_PRELISTEN) {
        s = l;
        e = std::min(l + p, n);
    } else if (mode == PM_POSTLISTEN) {
        s = std::max(l, r);
        e = std::min(r + p, n);
    } else if (mode == PM_PREROLL || mode == PM_SKIP_RANGE) {
        // With a range of 1000 to 2000 and a pre-roll of 300 this gives 700 to 1000. PM_SKIP_RANGE
        // starts with the same stretch, and ReadForward later switches it to PM_POSTLISTEN.
        s = std::max(l - p, 0);
        e = std::min(l, r);
    } else if (mode == PM_PREROLL_END) {
        s = std::max(r - p, 0);
        e = r;
    } else {
        s = std::min(l, r);
        e = std::max(l, r);
    }
    // An empty range is a cursor. At 500 in a project of 2000 frames, forward play gets 500 to
    // 2000 and reverse play 0 to 500. A cursor at the edge the play runs towards leaves nothing to
    // play, so the whole project is taken.
    if (s == e) {
        if (reverse) {
            unit->pu_RangeStart = 0;
            unit->pu_RangeEnd = e ? e : n;
        } else if (e != n) {
            unit->pu_RangeStart = e;
            unit->pu_RangeEnd = n;
        } else {
            unit->pu_RangeStart = 0;
            unit->pu_RangeEnd = n;
        }
    } else {
        unit->pu_RangeStart = s;
        unit->pu_RangeEnd = e;
    }
    // A reverse play that has reached the range start stands exactly there: that is inside, or
    // a range of whole buffers would start over instead of ending.
    const bool outside = unit->pu_Position >= unit->pu_RangeEnd || unit->pu_Position < unit->pu_RangeStart;
    // In reverse the position is the upper edge of what is still to be read, so the range end is
    // its starting point.
    if (outside)
        unit->pu_Position = reverse ? unit->pu_RangeEnd : unit->pu_RangeStart;
    return unit->pu_RangeEnd > unit->pu_RangeStart ? 1 : 0;
}

// Counts and positions are sample values, not frames: a caller with an interleaved stereo record
// doubles both. On failure part of the output may already be written.
int ReadDirect(PU* unit, int32_t count, SampleInfo* record, void* buffer, int64_t position, int32_t)
{
    if (count <= 0)
        return 1;
    if (!unit || !unit->pu_Projekt || !record || !buffer)
        return 0;
    const int32_t memBytes = std::max(record->si_BytesPerSample, 1);
    if (record->si_Flags & MEM_HD) {
        SampleFile* file = record->si_Extension;
        if (!file)
            return 0;
        const int32_t bytes = count * memBytes;
        TempBuffer temp(bytes + 2048);
        if (!temp.data)
            return 0;
        // The two handles differ on failure. The unbuffered result is not tested, so play goes on;
        // a failed seek or short read on the ordinary handle returns 0, which ends the fill.
        // ReadUnbuffered also expects its position in memory bytes, not file bytes.
        if (file->sf_DirectFile) {
            // A failed unbuffered read has already written silence and said so.
            ReadUnbuffered(record, temp.data, bytes, position * memBytes);
        } else {
            if (!file->sf_File)
                return 0;
            const int32_t fileBps = std::max(record->si_FileBytesPerSample, 1);
            // The offset counts in file width, which may differ from memory width: sample 1000 of
            // a 24-bit file with data at byte 44 lies at 44 + 3000 = 3044.
            const int64_t offset = file->sf_DataOffset + position * fileBps;
            const int32_t fileBytes = count * fileBps;
            // Packed 24-bit data goes to the end of the buffer, leaving the gap that widening in
            // place needs. Four samples take 12 of 16 bytes and start at byte 4, so writing floats
            // from the front does not run over samples not yet read.
            uint8_t* into = fileBps == 3 ? temp.data + bytes - fileBytes : temp.data;
            if (SeekFile(file->sf_File, offset, SeekFromStart) != offset ||
                ReadFileChecked(file->sf_File, into, fileBytes, file->sf_Path, 1) != fileBytes)
                return 0;
            if (fileBps == 3 && memBytes == 4)
                Unpack24ToFloat(temp.data, bytes);
        }
        ConvertToOutput(unit, record, temp.data, true, buffer, count);
        return 1;
    }
    // RAM: block by block from the one that holds the position.
    BlockEntry* block = FindBlockEntry(record, static_cast<int32_t>(position));
    auto* out = static_cast<uint8_t*>(buffer);
    const int32_t outBytes = OutBytes(unit);
    int32_t done = 0;
    while (done < count) {
        if (!block || !block->be_Data)
            return 0;
        // The chain must be gapless: a block that does not hold the next wanted position fails the
        // read.
        const int64_t at = position + done;
        if (at < block->be_Start || at >= block->be_End)
            return 0;
        // A request that crosses a block edge is split: 200 values from 4000 with a block ending
        // at 4096 take 96 here and 104 from the next block.
        const int32_t take = static_cast<int32_t>(std::min<int64_t>(count - done, block->be_End - at));
        ConvertToOutput(unit, record, block->be_Data + (at - block->be_Start) * memBytes, false,
                        out + int64_t{done} * outBytes, take);
        done += take;
        block = ListNext(block);
    }
    return 1;
}

// Leaves pu_Position alone, so the callers move it themselves, before or after the read as their
// direction needs. The unnamed last argument is not used: the data lands in the channel buffers.
int ReadChannelsDirect(PU* unit, int32_t frames, int32_t index, void*)
{
    if (frames > 0) {
        const int32_t outBytes = OutBytes(unit);
        for (int32_t k = 0; k < RecordCount(unit); ++k) {
            SampleInfo* record = ChannelRecord(unit, unit->pu_FirstChannel + k);
            uint8_t* buffer = unit->pu_ChannelBuffers[k];
            if (!record || !buffer)
                return 0;
            // A stereo record holds both sides interleaved, so frame 1000 is sample value 2000,
            // and the write offset doubles too.
            const int32_t c = record->si_Channels > 1 ? 2 : 1;
            if (!ReadDirect(unit, frames * c, record, buffer + int64_t{unit->pu_WriteIndex} * c * outBytes,
                            int64_t{unit->pu_Position} * c, index))
                return 0;
        }
    }
    // Moved once, after all the records are read, since each of them must start at the same frame.
    unit->pu_WriteIndex += std::max(frames, 0);
    return 1;
}

// Fills the buffer up to pu_ReadFrames, crossing the range end where necessary. The loop runs
// again only when PM_SKIP_RANGE goes on to its second part.
int ReadForward(PU* unit, int32_t index, void* target)
{
    if (unit->pu_EndState != END_PLAYING) {
        SilenceUnitFrames(unit, unit->pu_ReadFrames - unit->pu_WriteIndex);
        return READ_WRAPPED;
    }
    for (;;) {
        const int32_t left = unit->pu_RangeEnd - unit->pu_Position;
        const int32_t room = unit->pu_ReadFrames - unit->pu_WriteIndex;
        // A range that ends exactly with the buffer is not handled here but below, so the stop or
        // the jump back happens in this fill and the next one finds a valid position.
        if (left > room) {
            if (!ReadChannelsDirect(unit, room, index, target))
                return READ_FAILED;
            unit->pu_Position += room;
            QueueScrubPositions(unit, unit->pu_Position - unit->pu_ReadFrames, unit->pu_ReadFrames);
            return READ_ADVANCED;
        }
        if (left > 0) {
            if (!ReadChannelsDirect(unit, left, index, target))
                return READ_FAILED;
            QueueScrubPositions(unit, unit->pu_Position, left);
            unit->pu_Position += left;
        }
        const int32_t missing = unit->pu_ReadFrames - unit->pu_WriteIndex;
        // The stretch before the marked range is done. Without the bit the new range is normally
        // the marked one, and play goes on there unless a stop bit is also set.
        if (unit->pu_PlayMode & PM_OUTSIDE) {
            unit->pu_PlayMode &= ~PM_OUTSIDE;
            if (!ComputePlayRange(unit))
                return READ_FAILED;
        }
        if (unit->pu_PlayMode & PM_SKIP_RANGE) {
            // The pre-roll before the range has played: on with the post-roll after it.
            unit->pu_Position = -1;
            // Overwrites the whole word. For a range of 1000 to 2000, a pre-roll of 300 and a
            // 512-frame buffer, the first pass reads 300 frames from 700 and the next pass fills
            // the other 212 from 2000. PM_POSTLISTEN is a stop mode, so the second part ends the
            // play.
            unit->pu_PlayMode = PM_POSTLISTEN;
            if (!ComputePlayRange(unit))
                return READ_FAILED;
            if (unit->pu_EndState == END_PLAYING)
                continue;
        }
        if (unit->pu_PlayMode & PM_STOP_MODES) {
            PlayEndReached = 1;
            // Later fills see this state at the top and write only silence.
            unit->pu_EndState = END_SILENCE;
            SilenceUnitFrames(unit, missing);
            return READ_WRAPPED;
        }
        PlayEndReached = 0;
        unit->pu_Position = unit->pu_RangeStart;
        const int32_t len = unit->pu_RangeEnd - unit->pu_RangeStart;
        // With nothing missing, the position already stands at the range start for the next fill.
        if (len <= 0 || missing <= 0)
            return READ_WRAPPED;
        const int32_t k = missing / len;
        if (k == 0) {
            if (!ReadChannelsDirect(unit, missing, index, target))
                return READ_FAILED;
            QueueScrubPositions(unit, unit->pu_Position, missing);
            unit->pu_Position += missing;
        } else {
            // A range shorter than the rest of the buffer: read it once and repeat it.
            const int32_t at = unit->pu_WriteIndex;
            // With a range of 100 frames and 250 missing, k is 2: 100 frames are read, the other
            // 150 are copied from them, and the position ends 250 - 200 = 50 frames into the
            // range.
            if (!ReadChannelsDirect(unit, len, index, target))
                return READ_FAILED;
            ShiftUnitFrames(unit, missing - len, at, at + len);
            // ReadChannelsDirect counted only the frames it read; the copied ones are added here.
            unit->pu_WriteIndex = at + missing;
            QueueScrubPositions(unit, unit->pu_RangeStart, missing);
            unit->pu_Position = unit->pu_RangeStart + missing - k * len;
        }
        return READ_WRAPPED;
    }
}

// pu_Position is the upper edge of the frames still to play. Each stretch is read upwards from its
// lower edge, and FillOutputBuffer turns the whole buffer round afterwards, so what must be heard
// first belongs at the buffer's end.
int ReadReverse(PU* unit, int32_t index, void* target)
{
    if (unit->pu_EndState != END_PLAYING) {
        SilenceUnitFrames(unit, unit->pu_ReadFrames - unit->pu_WriteIndex);
        return READ_WRAPPED;
    }
    const int32_t avail = unit->pu_Position - unit->pu_RangeStart;
    if (avail >= unit->pu_ReadFrames) {
        QueueScrubPositions(unit, unit->pu_Position, unit->pu_ReadFrames);
        // Lowered before the read, because ReadChannelsDirect reads upwards from pu_Position.
        unit->pu_Position -= unit->pu_ReadFrames;
        return ReadChannelsDirect(unit, unit->pu_ReadFrames, index, target) ? READ_ADVANCED : READ_FAILED;
    }
    // The range start is reached within this buffer: its last frames (the buffer is reversed
    // afterwards) come from the range start, the first ones from the loop or silence.
    unit->pu_Position = unit->pu_RangeStart;
    QueueScrubPositions(unit, unit->pu_RangeStart + std::max(avail, 0), std::max(avail, 0));
    const int32_t missing = unit->pu_ReadFrames - std::max(avail, 0);
    // With 512 frames wanted and 200 left, the 200 go to frames 312 to 511 and are heard first
    // after the reversal. Frames 0 to 311 are filled below.
    unit->pu_WriteIndex = missing;
    if (avail > 0 && !ReadChannelsDirect(unit, avail, index, target))
        return READ_FAILED;
    const int32_t len = unit->pu_RangeEnd - unit->pu_RangeStart;
    // Only PM_ONCE or an empty range ends a reverse play; the other bits of PM_STOP_MODES apply to
    // forward play.
    if ((unit->pu_PlayMode & PM_ONCE) || len <= 0) {
        unit->pu_EndState = END_SILENCE;
        unit->pu_WriteIndex = 0;
        SilenceUnitFrames(unit, missing);
    } else {
        const int32_t k = missing / len;
        if (k > 0) {
            // The short range is read into the end of the gap and repeated towards the front. With
            // 100 frames and 250 missing, the read fills 150 to 249, the copy 0 to 149, and the
            // position becomes the range end + 200 - 250, 50 frames below the end.
            unit->pu_WriteIndex = missing - len;
            const int32_t save = unit->pu_Position;
            if (!ReadChannelsDirect(unit, len, index, target))
                return READ_FAILED;
            unit->pu_Position = save;
            ShiftUnitFramesBack(unit, missing - len, missing, missing - len);
            QueueScrubPositions(unit, unit->pu_RangeEnd, missing);
            unit->pu_Position = unit->pu_RangeEnd + k * len - missing;
        } else {
            unit->pu_WriteIndex = 0;
            QueueScrubPositions(unit, unit->pu_RangeEnd, missing);
            // The gap is shorter than the range, so it takes the range's last frames, which play
            // next after the jump to the range end.
            unit->pu_Position = unit->pu_RangeEnd - missing;
            if (!ReadChannelsDirect(unit, missing, index, target))
                return READ_FAILED;
        }
    }
    if (unit->pu_PlayMode & PM_OUTSIDE) {
        // Cleared only after this buffer is filled, so the new range takes effect with the next
        // fill.
        unit->pu_PlayMode &= ~PM_OUTSIDE;
        if (!ComputePlayRange(unit))
            return READ_FAILED;
    }
    return READ_WRAPPED;
}

// Leaves the finished buffer in pu_Data at pu_Current. A return of 0 can come after the ring has
// already advanced, so a failed call is not without effect on the unit.
int FillOutputBuffer(PU* unit, int convert, int32_t index, int32_t)
{
    if (!unit || !unit->pu_Projekt)
        return 0;
    ProjektInfo* project = unit->pu_Projekt;
    // Set anew for each fill, because varispeed changes it below.
    unit->pu_ReadFrames = unit->pu_Frames;
    unit->pu_WriteIndex = 0;
    // The first fill after a preload (pu_Current 100) starts the ring at buffer 0.
    if (++unit->pu_Current >= unit->pu_Count)
        unit->pu_Current = 0;
    // The readers move pu_Position by the frames they read, which at varispeed is more than the
    // resampler uses; the start is kept to correct that.
    const int32_t remembered = unit->pu_Position;
    uint8_t* data = unit->pu_Data[unit->pu_Current];
    if (!data)
        return 0;

    if (project->pi_Kind == PK_VIP) {
        if (index >= 0 && index < MaxUnitBuffers && unit->pu_Instances[index])
            unit->pu_Instances[index]->wi_Frames = unit->pu_ReadFrames;
        return FillVipBuffer(unit, index);
    }

    // The buffers are sized for speeds up to 2 (the writers of PlaySpeed keep within it).
    const double speed = std::clamp(PlaySpeed, -2.0, 2.0);
    // Rounds to steps of 1/65536, the unit in which the resampler's step is counted: 0.3 becomes
    // 19661/65536, about 0.300003.
    const double q = std::round(speed * 65536.0) / 65536.0;
    QuantisedPlaySpeed = q;
    const double aq = std::fabs(q);
    // One step of the rounding is about 0.000015, wider than this band, so only a speed of exactly
    // 1 or -1 skips the resampler.
    const bool normal = aq >= 0.99999 && aq <= 1.00001;
    uint8_t* target = data;
    int32_t n = 0;
    if (!normal) {
        // The fraction of a source frame left by the last fill counts towards this one. Packed
        // 24-bit and 32-bit units share one resampler state.
        const uint32_t phase = unit->pu_Kernel == KERNEL_16 ? unit->pu_Resample16.rs_Phase : unit->pu_Resample24.rs_Phase;
        const int64_t step = std::llround(aq * 65536.0);
        // 1024 output frames at speed 1.5 with phase 0 need 1024 * 98304 / 65536 = 1536 source
        // frames, so 1537 are read.
        n = static_cast<int32_t>(std::llround(static_cast<double>(unit->pu_ReadFrames * step + phase) / 65536.0));
        unit->pu_ReadFrames = n + 1; // one frame more than the interpolation uses
        target = unit->pu_SpeedBuffer;
        if (!target)
            return 0;
    }

    const bool reverse = (unit->pu_PlayMode & PM_REVERSE) != 0;
    const int read = reverse ? ReadReverse(unit, index, target) : ReadForward(unit, index, target);
    if (read == READ_FAILED)
        return 0;
    if (!convert)
        return 1;

    const int32_t outBytes = OutBytes(unit);
    const int32_t frames = unit->pu_ReadFrames;
    SampleInfo* first = ChannelRecord(unit, unit->pu_FirstChannel);
    // A single record, or one that is already interleaved, needs only a copy; two mono records are
    // interleaved in the branch below.
    if (RecordCount(unit) == 1 || (first && first->si_Channels > 1)) {
        const int32_t c = first && first->si_Channels > 1 ? 2 : 1;
        if (unit->pu_ChannelBuffers[0])
            std::memcpy(target, unit->pu_ChannelBuffers[0], static_cast<size_t>(frames) * c * outBytes);
    } else if (RecordCount(unit) == 2 && unit->pu_ChannelBuffers[0] && unit->pu_ChannelBuffers[1]) {
        switch (unit->pu_Kernel) {
        case KERNEL_PACKED24:
            InterleaveStereo24(unit->pu_ChannelBuffers[0], unit->pu_ChannelBuffers[1], target, frames * 2);
            break;
        case KERNEL_32:
            InterleaveStereo32(reinterpret_cast<const int32_t*>(unit->pu_ChannelBuffers[0]),
                               reinterpret_cast<const int32_t*>(unit->pu_ChannelBuffers[1]),
                               reinterpret_cast<int32_t*>(target), frames * 2);
            break;
        default:
            InterleaveStereo16(reinterpret_cast<const int16_t*>(unit->pu_ChannelBuffers[0]),
                               reinterpret_cast<const int16_t*>(unit->pu_ChannelBuffers[1]),
                               reinterpret_cast<int16_t*>(target), frames * 2);
            break;
        }
    }

    // Data read forward from a lower position plays backwards.
    if (reverse)
        ReverseUnitBuffer(unit, target, normal ? unit->pu_Frames : n + 1);

    double covered = unit->pu_ReadFrames;
    if (!normal) {
        const int32_t v = ResampleInterp(unit, data, target, unit->pu_Frames * 2, aq, unit->pu_Channels);
        // The reader moved by n + 1 frames, the resampler used v. From 10000 with v = 1536 the
        // position is put back from 11537 to 11536, so the next fill does not skip a frame. After
        // a wrap the remembered position belongs to the stretch before the jump and cannot be
        // used.
        if (read == READ_ADVANCED)
            unit->pu_Position = reverse ? remembered - v : remembered + v;
        if (v != n) {
            char text[64];
            std::snprintf(text, sizeof text, "%ld %ld ", static_cast<long>(v), static_cast<long>(n));
            GetUiBridge().SetStatusText(0, text);
        }
        // The instance records source frames, not output frames: at speed 1.5 a 1024-frame buffer
        // covers about 1536 frames of the project.
        covered = v;
    }
    if (index >= 0 && index < MaxUnitBuffers && unit->pu_Instances[index])
        unit->pu_Instances[index]->wi_Frames = covered;

    // Runs last, on the finished data, so it costs the same at any speed. SumToMono16 is passed
    // twice the frame count, the other two the frame count itself.
    if ((project->pi_ProjektFlags & PF_MONO_OUTPUT) && unit->pu_Channels == 2) {
        switch (unit->pu_Kernel) {
        case KERNEL_PACKED24:
            SumToMono24(data, unit->pu_Frames);
            break;
        case KERNEL_32:
            SumToMono32(reinterpret_cast<int32_t*>(data), unit->pu_Frames);
            break;
        default:
            SumToMono16(reinterpret_cast<int16_t*>(data), unit->pu_Frames * 2);
            break;
        }
    }
    return 1;
}

// OpenAOUForProject calls it before the first read; changes still held in dirty pages would
// otherwise not be heard. For a VIP the records come from the objects on its tracks, and a record
// used by several objects is passed on once for each.
void FlushProjectPages(ProjektInfo* project)
{
    if (!project)
        return;
    if (project->pi_Kind == PK_VIP) {
        for (SampleInfo* track : ListItems<SampleInfo>(project->pi_Samples))
            for (PlayListEntry* object : ListItems<PlayListEntry>(track->si_Objects))
                if (object->pl_Sample && (object->pl_Sample->si_Flags & MEM_HD))
                    WriteAllPagesForSI(object->pl_Sample);
        return;
    }
    // The first channel decides for the whole wave project.
    SampleInfo* first = GetProjektSample(project, 0);
    if (first && (first->si_Flags & MEM_HD))
        WriteAllPagesForProjekt(project);
}

// Stops at the first file that cannot be opened: files before it have new handles, those after it
// keep what they had.
int ReopenChannelFiles()
{
    if (!SysBase)
        return 1;
    for (ProjektInfo* project : ListItems<ProjektInfo>(SysBase->sb_Projekts)) {
        if (!(project->pi_StorageFlags & MEM_HD))
            continue;
        for (SampleInfo* record : ListItems<SampleInfo>(project->pi_Samples)) {
            SampleFile* file = record->si_Extension;
            if (!file)
                continue;
            if (file->sf_DirectFile) {
                FileClose(file->sf_DirectFile);
                // A null handle is what sends ReadDirect to the ordinary sf_File, so with the
                // setting off playback uses the buffered path.
                file->sf_DirectFile = nullptr;
                file->sf_SectorSize = 0;
            }
            if (Settings.Flags & FLAG_UNBUFFERED_PLAYBACK) {
                file->sf_DirectFile = FileOpen(file->sf_Path, FileAccessRead);
                if (!file->sf_DirectFile) {
                    MsgBoxText("FileError");
                    return 0;
                }
                file->sf_SectorSize = static_cast<int32_t>(SectorSize);
            }
        }
    }
    return 1;
}

// Converts a memory byte position into a file position, since floats in memory may be packed
// 24-bit samples in the file. On failure the whole output is zeroed, so the caller may use it
// whatever the result.
int ReadUnbuffered(SampleInfo* record, void* buffer, int32_t bytes, int64_t position)
{
    if (bytes <= 0)
        return 1;
    SampleFile* file = record ? record->si_Extension : nullptr;
    const int32_t memBps = record ? std::max(record->si_BytesPerSample, 1) : 1;
    const int32_t fileBps = record ? std::max(record->si_FileBytesPerSample, 1) : 1;
    if (!file || !file->sf_DirectFile) {
        std::memset(buffer, 0, static_cast<size_t>(bytes));
        ReportPlayReadError(record);
        return 0;
    }
    // Whole sectors around the wanted bytes, into a sector-aligned buffer, so the same read
    // works on a handle without system buffering.
    const int64_t samples = bytes / memBps;
    // 512 floats from memory byte 4000, in a 24-bit file with data at byte 44, start at 44 + 1000
    // * 3 = 3044 and end at 4580. Rounded to sectors, bytes 2560 to 4608 are read, and the wanted
    // data begins 484 bytes in.
    const int64_t start = file->sf_DataOffset + position / memBps * fileBps;
    const int64_t end = start + samples * fileBps;
    const int64_t alignedStart = start / SectorSize * SectorSize;
    const int64_t alignedEnd = (end + SectorSize - 1) / SectorSize * SectorSize;
    const int32_t span = static_cast<int32_t>(alignedEnd - alignedStart);
    // The extra sector leaves room to move the start up to the next 512-byte address.
    TempBuffer temp(span + static_cast<int32_t>(SectorSize));
    if (!temp.data) {
        std::memset(buffer, 0, static_cast<size_t>(bytes));
        ReportPlayReadError(record);
        return 0;
    }
    // An address 100 bytes past a boundary is moved by 412; the outer remainder makes the move 0
    // when it is already aligned.
    uint8_t* aligned = temp.data + (SectorSize - reinterpret_cast<uintptr_t>(temp.data) % SectorSize) % SectorSize;
    const int64_t got = FileReadAt(file->sf_DirectFile, alignedStart, aligned, span);
    // Compared with the end of the wanted bytes, not of the last sector, because the file may end
    // inside that sector.
    if (got < end - alignedStart) {
        std::memset(buffer, 0, static_cast<size_t>(bytes));
        ReportPlayReadError(record);
        return 0;
    }
    const uint8_t* wanted = aligned + (start - alignedStart);
    if (fileBps == 3 && memBps == 4) {
        auto* out = static_cast<uint8_t*>(buffer);
        const int32_t fileBytes = static_cast<int32_t>(samples * 3);
        // Placed at the end of the output for widening in place, as in ReadDirect.
        std::memcpy(out + bytes - fileBytes, wanted, static_cast<size_t>(fileBytes));
        Unpack24ToFloat(out, bytes);
    } else {
        std::memcpy(buffer, wanted, static_cast<size_t>(samples * fileBps));
    }
    return 1;
}
