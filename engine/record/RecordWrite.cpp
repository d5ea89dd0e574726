#include "engine/record/RecordWrite.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine/record/InputUnits.h"
#include "engine/kernels/Kernels.h"
#include "engine/play/PlayClock.h"
#include "engine/play/PlayCycle.h"
#include "engine/play/Units.h"
#include "store/FilePrim.h"
#include "store/Conv.h"
#include "store/Lists.h"
#include "store/Overview.h"
#include "store/PlayList.h"
#include "store/Projekt.h"
#include "store/ProjektViews.h"
#include "store/SampleFile.h"
#include "store/ChannelFiles.h"
#include "store/SampleBlocks.h"
#include "store/SampleInfo.h"
#include "store/ScopedVPointer.h"
#include "store/Settings.h"
#include "store/SystemBase.h"
#include "store/VPointer.h"

RecordTakeHooks gRecordTakeHooks;

namespace {

constexpr int32_t PeakBlock = 128;
constexpr uint32_t PlayModeStopAtEnd = 0x8;

inline int32_t Load24(const uint8_t* p)
{
    return static_cast<int32_t>(static_cast<uint32_t>(p[0]) << 8 | static_cast<uint32_t>(p[1]) << 16 |
                                static_cast<uint32_t>(p[2]) << 24) >> 8;
}

inline void Store24(uint8_t* p, int32_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
}

inline int32_t LoadDevice(const uint8_t* p, int32_t format)
{
    if (format == RECFORMAT_24)
        return Load24(p);
    if (format == RECFORMAT_32) {
        int32_t v;
        std::memcpy(&v, p, 4);
        return v;
    }
    int16_t v;
    std::memcpy(&v, p, 2);
    return v;
}

inline int32_t DeviceBytes(int32_t format)
{
    return format == RECFORMAT_24 ? 3 : format == RECFORMAT_32 ? 4 : 2;
}

// Stores one device value in a target layout.
inline void StoreTarget(uint8_t* out, int32_t v, int32_t format, int32_t targetBytes)
{
    if (targetBytes == 4) {
        const float scale = format == RECFORMAT_16 ? 1.0f / 32768.0f
                            : format == RECFORMAT_24 ? 1.0f / 8388608.0f
                                                     : 1.0f / 2147483648.0f;
        const float f = static_cast<float>(v) * scale;
        std::memcpy(out, &f, 4);
    } else if (targetBytes == 3) {
        Store24(out, format == RECFORMAT_16 ? v * 256 : format == RECFORMAT_32 ? (v >> 8) : v);
    } else {
        const int16_t s = static_cast<int16_t>(format == RECFORMAT_16 ? v
                                               : format == RECFORMAT_24 ? (v >> 8) : (v >> 16));
        std::memcpy(out, &s, 2);
    }
}

inline int32_t Meter16(int32_t v)
{
    return v < 0 ? (v == -32768 ? 32767 : -v) : v;
}

bool IsHardDisk(const RU* unit)
{
    return (unit->ru_Flags & MEM_HD) != 0;
}

// Writes bytes of target values behind what the record's channel file holds. Whole values that
// reached the disk before a short write are counted; the result says whether all did.
bool WriteToChannelFile(SampleInfo* sample, const uint8_t* data, int32_t bytes, int64_t position,
                        int32_t* written)
{
    *written = 0;
    SampleFile* file = sample ? sample->si_Extension : nullptr;
    if (!file || !file->sf_File)
        return false;
    if (SeekFile(file->sf_File, file->sf_DataOffset + position, SeekFromStart) < 0)
        return false;
    file->sf_Changed = 1;
    const int32_t got = WriteFileChecked(file->sf_File, data, bytes, file->sf_Path, 1);
    *written = got < 0 ? 0 : got;
    return got == bytes;
}

// One value of a target layout as the record holds it in memory: 16-bit values as they are,
// packed 24-bit values as the store's floats, floats as they are.
inline float MemoryValue(const uint8_t* p, int32_t targetBytes)
{
    if (targetBytes == 2) {
        int16_t v;
        std::memcpy(&v, p, 2);
        return v;
    }
    if (targetBytes == 3)
        return Int24ToFloat(Load24(p));
    float f;
    std::memcpy(&f, p, 4);
    return f;
}

// The overview value of one channel's extremes, by the builder's rule: integer data limits the
// magnitude of the minimum to the record's largest value, float data does not.
inline float GroupPeak(float hi, float lo, int32_t targetBytes, float maxValue)
{
    return targetBytes == 2 ? std::max(hi, std::min(-lo, maxValue)) : std::max(hi, -lo);
}

// Folds the values [from, to) of the record into the extremes of target t's open group; they
// lie before what the recording writes (an earlier take's tail). false when they could not be
// read.
bool SeedGroup(RU* unit, int t, SampleInfo* sample, int32_t from, int32_t to)
{
    const int32_t channels = RecordChannels(sample);
    const int32_t bps = sample->si_BytesPerSample;
    if (to <= from)
        return true;
    if (sample->si_Length < to || (bps != 2 && bps != 4))
        return false;
    ScopedVPointer p(CreateVPointer(sample, from, VP_READ, bps, VP_HERE, 0));
    if (!p)
        return false;
    bool ok = true;
    for (int32_t i = from; i < to; ++i) {
        if (p->vp_Pos >= p->vp_BlockEnd && !NextPage(p)) {
            ok = false;
            break;
        }
        const float v = MemoryValue(p->vp_Pos, bps);
        const int c = channels == 2 ? (i & 1) : 0;
        unit->ru_GroupHi[t][c] = std::max(unit->ru_GroupHi[t][c], v);
        unit->ru_GroupLo[t][c] = std::min(unit->ru_GroupLo[t][c], v);
        p->vp_Pos += bps;
    }
    if (p->vp_Pos >= p->vp_BlockEnd && p->vp_BlockEnd > p->vp_BlockStart)
        p->vp_Pos = p->vp_BlockEnd - p->vp_ElemSize;
    return ok;
}

// Writes n overview values of level 1 from value index first on, in the level's own width.
bool PutOverviewValues(SampleInfo* level1, int32_t first, const float* peaks, int32_t n)
{
    const int32_t bps = level1->si_BytesPerSample;
    if (n <= 0)
        return true;
    if (bps != 2 && bps != 4)
        return false;
    ScopedVPointer p(CreateVPointer(level1, first, VP_WRITE, bps, VP_HERE, 0));
    if (!p)
        return false;
    bool ok = true;
    for (int32_t i = 0; i < n; ++i) {
        if (p->vp_Pos >= p->vp_BlockEnd && !NextPage(p)) {
            ok = false;
            break;
        }
        if (bps == 2) {
            const int16_t v = static_cast<int16_t>(peaks[i]);
            std::memcpy(p->vp_Pos, &v, 2);
        } else {
            std::memcpy(p->vp_Pos, &peaks[i], 4);
        }
        p->vp_Pos += bps;
    }
    if (p->vp_Pos >= p->vp_BlockEnd && p->vp_BlockEnd > p->vp_BlockStart)
        p->vp_Pos = p->vp_BlockEnd - p->vp_ElemSize;
    return ok;
}

// A hard-disk target's first overview level follows the recording: the peaks come from the
// values just written (no read-back of the channel file), each group that the buffer completes
// gets its value, and the level grows with the channel as the store sizes it (length / 128), so
// a window draws the take while it is recorded and the finished recording needs only the second
// level built. The values are those a full rebuild gives. `start` is the record's value position
// of data. false when the overview could not be grown or written.
bool FollowOverview(RU* unit, int t, SampleInfo* sample, const uint8_t* data, int32_t values,
                    int32_t targetBytes, int32_t start)
{
    SampleInfo* level1 = sample->si_SubSample;
    if (!level1 || values <= 0)
        return true;
    const int32_t channels = RecordChannels(sample);
    const int32_t group = PeakBlock * channels;
    const float maxValue = static_cast<float>(sample->si_MaxValue);
    bool ok = true;
    // An earlier tail that cannot be read leaves its group's value short, not the recording.
    bool whole = true;
    if (unit->ru_GroupEnd[t] != start || start % group == 0) {
        for (int c = 0; c < 2; ++c)
            unit->ru_GroupHi[t][c] = unit->ru_GroupLo[t][c] = 0.0f;
        whole = SeedGroup(unit, t, sample, start - start % group, start);
    }
    const int32_t end = start + values;
    // The level holds length / 128 values; a stereo record's last half pair stays unbuilt.
    if (level1->si_Length < end / kOverviewRatio && !SetSampleSize(level1, end / kOverviewRatio))
        ok = false;
    float peaks[512];
    const int32_t room = static_cast<int32_t>(std::size(peaks));
    int32_t n = 0;
    int32_t next = start / group * channels; // level-1 index of the next value to write
    int32_t i = 0;
    while (i < values && ok) {
        const int32_t at = start + i;
        if (at % group == 0 && targetBytes == 2 && values - i >= group) {
            // Whole 16-bit groups go through the builders' own scan, straight from the buffer.
            const int32_t groups = std::min((values - i) / group, (room - n) / channels);
            ScanOverviewGroups16(reinterpret_cast<const int16_t*>(data + static_cast<size_t>(i) * 2), groups, channels,
                                 maxValue, peaks + n);
            n += groups * channels;
            i += groups * group;
        } else {
            // The values up to the next group boundary fold into the open group's extremes.
            const int32_t stop = std::min(values, i + group - at % group);
            for (; i < stop; ++i) {
                const float v = MemoryValue(data + static_cast<size_t>(i) * targetBytes, targetBytes);
                const int c = channels == 2 ? ((start + i) & 1) : 0;
                unit->ru_GroupHi[t][c] = std::max(unit->ru_GroupHi[t][c], v);
                unit->ru_GroupLo[t][c] = std::min(unit->ru_GroupLo[t][c], v);
            }
            if ((start + i) % group != 0)
                break;
            for (int32_t k = 0; k < channels; ++k) {
                peaks[n++] = GroupPeak(unit->ru_GroupHi[t][k], unit->ru_GroupLo[t][k], targetBytes, maxValue);
                unit->ru_GroupHi[t][k] = unit->ru_GroupLo[t][k] = 0.0f;
            }
        }
        if (n + channels > room) {
            ok = PutOverviewValues(level1, next, peaks, n);
            next += n;
            n = 0;
        }
    }
    if (ok)
        ok = PutOverviewValues(level1, next, peaks, n);
    unit->ru_GroupEnd[t] = ok ? end : -1;
    unit->ru_PeakBytesWritten[t] = static_cast<int64_t>(end / kOverviewRatio) * level1->si_BytesPerSample;
    if ((!ok || !whole) && level1->si_Extension)
        level1->si_Extension->sf_OverviewComplete = 0;
    return ok;
}

// Puts bytes of target values into target t; counts what went in. 1 when all did.
int PutTarget(RU* unit, int t, const uint8_t* data, int32_t bytes, int32_t targetBytes)
{
    SampleInfo* sample = unit->ru_Sample[t];
    int32_t written = 0;
    bool ok;
    if (IsHardDisk(unit)) {
        // The record grows before its samples go in: a window draws the take while it is
        // recorded, and chunks behind the samples of a wave file (a LIST chunk, say) move out of
        // the way first instead of being written over. What did not reach the disk goes again.
        const int32_t grown = unit->ru_SampleLength[t] + bytes / targetBytes;
        if (sample->si_Length < grown && !SetSampleSize(sample, grown))
            return 0;
        ok = WriteToChannelFile(sample, data, bytes, unit->ru_BytesWritten[t], &written);
        if (!ok) {
            const int32_t whole = written - written % (targetBytes * RecordChannels(sample));
            SetSampleSize(sample, unit->ru_SampleLength[t] + whole / targetBytes);
        }
    } else {
        ok = AppendToRamSample(sample, data, bytes, unit->ru_BytesWritten[t]) == 1;
        written = ok ? bytes : 0;
    }
    // Only whole frames count: a partial frame at the end of a full disk is dropped.
    const int32_t channels = RecordChannels(sample);
    written -= written % (targetBytes * channels);
    const int64_t before = unit->ru_BytesWritten[t];
    unit->ru_BytesWritten[t] += written;
    // The header follows the recording from its first buffer on and then once a second of
    // recorded sound, so that a run killed while it records leaves a file that declares all
    // but the last second at most (never the empty header it started with).
    if (IsHardDisk(unit) && written > 0) {
        const int64_t second = int64_t(targetBytes) * channels * std::max(sample->si_SampleRate, 1);
        if ((before == 0 || before / second != unit->ru_BytesWritten[t] / second) &&
            !PutRecordingHeader(sample, unit->ru_BytesWritten[t]))
            ok = false;
    }
    const int32_t values = written / targetBytes;
    unit->ru_SampleLength[t] += values;
    unit->ru_ProjektPos[t] += values / channels;
    // A RAM target's first overview level follows the recording group by group (the builder
    // widens to the group the last buffer left unfinished), so a long take needs no full scan
    // at its end to be drawn.
    if (!IsHardDisk(unit) && values > 0)
        BuildSubSample(sample, unit->ru_SampleLength[t] - values, values, 0);
    else if (values > 0 && !FollowOverview(unit, t, sample, data, values, targetBytes, unit->ru_SampleLength[t] - values))
        ok = false;
    return ok ? 1 : 0;
}

// The rate-converted or the plain buffer, in device values.
const uint8_t* SourceOf(RU* unit, const uint8_t* data, int32_t* bytes)
{
    const double ratio = RecordConvRatio;
    if (!ConvertsRate(ratio)) {
        unit->ru_CarryFrames = 0;
        return data;
    }
    *bytes = ConvertRecordRate(unit, data, *bytes, ratio);
    return unit->ru_ConvOut;
}

constexpr uint32_t TrackArmed = 0x100;

bool PunchMarkers(ProjektInfo* vip, int32_t* in, int32_t* out)
{
    *in = -1;
    *out = -1;
    for (PlayListEntry* m : ListItems<PlayListEntry>(vip->pi_Markers)) {
        if ((m->pl_Flags & CURSOR_PUNCHIN) && *in < 0)
            *in = m->pl_Left;
        if ((m->pl_Flags & CURSOR_PUNCHOUT) && *out < 0)
            *out = m->pl_Left;
    }
    return *in >= 0;
}

} // namespace

bool ConvertsRate(double ratio)
{
    return ratio > 1.00001 || (ratio < 0.99999 && ratio > 0.49999);
}

int32_t RecordTargetBytes(const SampleInfo* record, uint32_t unitFlags)
{
    if (!record || record->si_Bits <= 16)
        return 2;
    if (record->si_Bits == 24 && (unitFlags & MEM_HD))
        return 3;
    return 4;
}

int32_t ConvertRecordSamples(const uint8_t* in, int32_t count, int32_t format, int32_t targetBytes,
                             uint8_t* out)
{
    const int32_t inBytes = DeviceBytes(format);
    for (int32_t i = 0; i < count; ++i)
        StoreTarget(out + static_cast<size_t>(i) * targetBytes, LoadDevice(in + static_cast<size_t>(i) * inBytes, format),
                    format, targetBytes);
    return count * targetBytes;
}

int32_t ScanPeak(const uint8_t* data, int32_t count, int32_t bytes, int32_t step, int32_t offset)
{
    // The true peak of the block: the largest absolute value, whichever sign it has.
    int32_t peak = 0;
    for (int32_t i = offset; i < count; i += step) {
        const uint8_t* p = data + static_cast<size_t>(i) * bytes;
        int32_t v;
        if (bytes == 2) {
            int16_t s;
            std::memcpy(&s, p, 2);
            v = Meter16(s);
        } else if (bytes == 3) {
            const int32_t s = Load24(p);
            v = (s < 0 ? -s : s) / 256;
        } else {
            float f;
            std::memcpy(&f, p, 4);
            const float a = f < 0 ? -f : f;
            v = static_cast<int32_t>(std::min(a, 1.0f) * 32512.0f);
        }
        peak = std::max(peak, std::min(v, 32767));
    }
    return peak;
}

void BufferPeaks(const uint8_t* data, int32_t values, int32_t bytes, int32_t channels, int32_t* peaks,
                 int32_t maxBlocks, int32_t level[2])
{
    channels = channels == 2 ? 2 : 1;
    const int32_t frames = values / channels;
    level[0] = level[1] = 0;
    int32_t n = 0;
    for (int32_t start = 0; start < frames && n < maxBlocks; start += PeakBlock, ++n) {
        const int32_t count = std::min(PeakBlock, frames - start) * channels;
        const uint8_t* block = data + static_cast<size_t>(start) * channels * bytes;
        int32_t peak[2] = {0, 0};
        int32_t i = 0;
#if defined(__SSE2__)
        if (bytes == 2) {
            // Eight magnitudes a step (0 - v saturates, so -32768 reads as 32767); a block starts
            // on a whole frame, so the even lanes hold the left channel and the odd the right.
            const __m128i zero = _mm_setzero_si128();
            __m128i m = zero;
            for (; i + 8 <= count; i += 8) {
                const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + static_cast<size_t>(i) * 2));
                m = _mm_max_epi16(m, _mm_max_epi16(v, _mm_subs_epi16(zero, v)));
            }
            m = _mm_max_epi16(m, _mm_shuffle_epi32(m, _MM_SHUFFLE(1, 0, 3, 2)));
            m = _mm_max_epi16(m, _mm_shuffle_epi32(m, _MM_SHUFFLE(2, 3, 0, 1)));
            if (channels == 1)
                m = _mm_max_epi16(m, _mm_srli_epi32(m, 16));
            const auto lanes = static_cast<uint32_t>(_mm_cvtsi128_si32(m));
            peak[0] = static_cast<int16_t>(lanes);
            peak[1] = channels == 2 ? static_cast<int16_t>(lanes >> 16) : 0;
        }
#endif
        for (int32_t c = 0; c < channels; ++c) {
            peak[c] = std::max(peak[c], ScanPeak(block + static_cast<size_t>(i) * bytes, count - i, bytes, channels, c));
            peaks[n * channels + c] = peak[c];
            level[c] = std::max(level[c], peak[c]);
        }
    }
    if (channels == 1)
        level[1] = level[0];
}

int32_t ConvertRecordRate(RU* unit, const uint8_t* data, int32_t bytes, double ratio)
{
    const int32_t channels = std::max(unit->ru_DeviceChannels, 1);
    const int32_t f = unit->ru_BytesPerSample * channels;
    const int32_t carried = unit->ru_CarryFrames;
    const int32_t available = carried + bytes / f;
    std::memcpy(unit->ru_ConvIn, unit->ru_Carry, static_cast<size_t>(carried) * f);
    std::memcpy(unit->ru_ConvIn + static_cast<size_t>(carried) * f, data, static_cast<size_t>(bytes));
    // Output frames whose interpolation stays within the frames at hand: the last output reads
    // the frame after the one it consumed.
    int32_t outFrames = static_cast<int32_t>((available - 1) / ratio);
    outFrames = std::max(outFrames, 0);
    const uint32_t step = static_cast<uint32_t>(ratio * 65536.0);
    int32_t consumed = 0;
    if (unit->ru_Format == RECFORMAT_16) {
        Resample16State& st = unit->ru_Resample16;
        st.rs_Source = reinterpret_cast<const int16_t*>(unit->ru_ConvIn);
        st.rs_Target = reinterpret_cast<int16_t*>(unit->ru_ConvOut);
        if (channels == 2)
            ResampleStereo16(st, outFrames * 2, step);
        else
            ResampleMono16(st, outFrames, step);
        consumed = static_cast<int32_t>((st.rs_Source - reinterpret_cast<const int16_t*>(unit->ru_ConvIn)) / channels);
    } else {
        Resample24State& st = unit->ru_Resample24;
        st.rs_Source = unit->ru_ConvIn;
        st.rs_Target = unit->ru_ConvOut;
        const bool packed = unit->ru_Format == RECFORMAT_24;
        if (channels == 2)
            packed ? ResampleStereo24(st, outFrames * 2, step) : ResampleStereo32(st, outFrames * 2, step);
        else
            packed ? ResampleMono24(st, outFrames * 2, step) : ResampleMono32(st, outFrames * 2, step);
        consumed = static_cast<int32_t>((st.rs_Source - unit->ru_ConvIn) / f);
    }
    int32_t carry = available - consumed;
    carry = std::clamp(carry, 0, static_cast<int32_t>(sizeof unit->ru_Carry) / f);
    std::memcpy(unit->ru_Carry, unit->ru_ConvIn + static_cast<size_t>(available - carry) * f,
                static_cast<size_t>(carry) * f);
    unit->ru_CarryFrames = carry;
    return outFrames * f;
}

int AppendToRamSample(SampleInfo* sample, const void* data, int32_t bytes, int64_t position)
{
    if (!sample)
        return 0;
    const int32_t bps = sample->si_BytesPerSample;
    if (bps != 2 && bps != 4)
        return 0;
    const int32_t start = static_cast<int32_t>(position / bps);
    const int32_t count = bytes / bps;
    if (count <= 0)
        return 1;
    if (!SetSampleSize(sample, start + count))
        return 0;
    ScopedVPointer p(CreateVPointer(sample, start, VP_WRITE, bps, VP_HERE, 0));
    if (!p)
        return 0;
    const auto* in = static_cast<const uint8_t*>(data);
    int ok = 1;
    for (int32_t i = 0; i < count; ++i) {
        if (p->vp_Pos >= p->vp_BlockEnd && !NextPage(p)) {
            ok = 0;
            break;
        }
        std::memcpy(p->vp_Pos, in + static_cast<size_t>(i) * bps, static_cast<size_t>(bps));
        p->vp_Pos += bps;
    }
    return ok;
}

void UpdateTrackInputLevels(RU* unit)
{
    ProjektInfo* vip = unit ? unit->ru_Vip : nullptr;
    if (!vip)
        return;
    const int32_t l = unit->ru_Level[0];
    const int32_t r = unit->ru_Level[1];
    for (int t = 0; t < 2 && t < std::max<int32_t>(unit->ru_TargetCount, 1); ++t) {
        if (!unit->ru_TargetOn[t])
            continue;
        const int32_t index = unit->ru_Track[t];
        SampleInfo* track = GetProjektSample(vip, index);
        if (!track)
            continue;
        // Which of the unit's levels feed the track follows what it takes of the device.
        switch (track->si_RecordInput) {
        case 1: track->si_MeterState[0] = l; break;
        case 2: track->si_MeterState[1] = t == 1 ? r : l; break;
        case 8: track->si_MeterState[0] = std::max(l, r); break;
        default:
            track->si_MeterState[0] = l;
            track->si_MeterState[1] = r;
            break;
        }
    }
    // The header meters take these levels when the input unit draws its record meters
    // (DrawRecordMeters), once per buffer.
}

int WriteOneTarget(RU* unit, const uint8_t* data, int32_t bytes, int)
{
    SampleInfo* sample = unit->ru_Sample[0];
    if (!sample)
        return 0;
    const uint8_t* source = SourceOf(unit, data, &bytes);
    const int32_t targetBytes = RecordTargetBytes(sample, unit->ru_Flags);
    const int32_t values = bytes / unit->ru_BytesPerSample;
    const uint8_t* out = source;
    int32_t outBytes = bytes;
    if (!(targetBytes == 2 && unit->ru_Format == RECFORMAT_16) &&
        !(targetBytes == 3 && unit->ru_Format == RECFORMAT_24)) {
        outBytes = ConvertRecordSamples(source, values, unit->ru_Format, targetBytes, unit->ru_Conv[0]);
        out = unit->ru_Conv[0];
    }
    const int32_t before = unit->ru_ProjektPos[0];
    const int ok = PutTarget(unit, 0, out, outBytes, targetBytes);
    unit->ru_RecordPos += unit->ru_ProjektPos[0] - before;

    const int32_t channels = RecordChannels(sample);
    int32_t level[2];
    BufferPeaks(out, outBytes / targetBytes, targetBytes, channels, reinterpret_cast<int32_t*>(unit->ru_Peaks[0]),
                unit->ru_PeakCount, level);
    unit->ru_Level[0] = level[0];
    unit->ru_Level[1] = level[1];
    UpdateTrackInputLevels(unit);
    return ok;
}

int WriteTwoTargets(RU* unit, const uint8_t* data, int32_t bytes, int)
{
    const int first = unit->ru_TargetOn[0] ? 0 : 1;
    SampleInfo* model = unit->ru_Sample[first];
    if (!model)
        return 0;
    const uint8_t* source = SourceOf(unit, data, &bytes);
    // Both targets share the first used target's width.
    const int32_t targetBytes = RecordTargetBytes(model, unit->ru_Flags);
    const int32_t frames = bytes / (unit->ru_BytesPerSample * 2);
    const int32_t inBytes = unit->ru_BytesPerSample;
    uint8_t* split[2] = {unit->ru_Conv[0], unit->ru_Conv[1]};
    for (int32_t i = 0; i < frames; ++i) {
        for (int c = 0; c < 2; ++c) {
            const int32_t v = LoadDevice(source + (static_cast<size_t>(i) * 2 + c) * inBytes, unit->ru_Format);
            StoreTarget(split[c] + static_cast<size_t>(i) * targetBytes, v, unit->ru_Format, targetBytes);
        }
    }
    int ok = 1;
    int32_t advanced = 0;
    for (int t = 0; t < 2; ++t) {
        if (!unit->ru_TargetOn[t] || !unit->ru_Sample[t])
            continue;
        const int32_t before = unit->ru_ProjektPos[t];
        if (!PutTarget(unit, t, split[t], frames * targetBytes, targetBytes))
            ok = 0;
        advanced = std::max(advanced, unit->ru_ProjektPos[t] - before);
        int32_t level[2];
        BufferPeaks(split[t], frames, targetBytes, 1, reinterpret_cast<int32_t*>(unit->ru_Peaks[t]), unit->ru_PeakCount,
                    level);
        unit->ru_Level[t] = level[0];
    }
    unit->ru_RecordPos += advanced;
    UpdateTrackInputLevels(unit);
    return ok;
}

int AdvanceRecordPosition(RU* unit, InputInstance* instance)
{
    int32_t n = unit->ru_BufferBytes / std::max(unit->ru_BytesPerSample, 1);
    if (unit->ru_Flags & MEM_STEREO)
        n /= 2;
    if (unit->ru_Targets == 2)
        n /= 2;
    if (ConvertsRate(RecordConvRatio))
        n = static_cast<int32_t>(n / RecordConvRatio);

    ProjektInfo* vip = unit->ru_Vip;
    if (vip && (Settings.Flags & RECFLAG_LIVE_INPUT)) {
        const int32_t slot = unit->ru_LiveWrite;
        if (unit->ru_LiveRing[slot])
            std::memcpy(unit->ru_LiveRing[slot], instance->ii_Data, static_cast<size_t>(unit->ru_BufferBytes));
        unit->ru_LiveWrite = (slot + 1) % std::clamp(Settings.BufferNumber, 1, MaxUnitBuffers);
        return 1;
    }
    if (!vip || !(Settings.Flags & RECFLAG_PUNCH_IN))
        return 0;

    const int32_t c = vip->pi_AutoFades
                          ? static_cast<int32_t>(vip->pi_SampleRate * Settings.CrossFadeTime * 0.001)
                          : 0;
    ++unit->ru_PunchBuffers;
    unit->ru_RangeLeft = vip->pi_RangeInfo.ri_Left;
    unit->ru_RangeRight = vip->pi_RangeInfo.ri_Right;
    if (unit->ru_RangeLeft == unit->ru_RangeRight)
        unit->ru_RangeRight = vip->pi_Length;
    int32_t in = -1, out = -1;
    const bool hasIn = PunchMarkers(vip, &in, &out);
    unit->ru_PunchIn = hasIn ? in - c / 2 : -1;
    if (hasIn)
        unit->ru_StartPos = unit->ru_PunchIn;
    unit->ru_PunchOut = out >= 0 ? out + c / 2 : -1;

    if (!hasIn || ((SysBase && SysBase->sb_PunchState == 1) && unit->ru_PunchState != 2)) {
        unit->ru_RecordPos += n;
        return 1;
    }
    if (unit->ru_PunchOut < 0)
        unit->ru_PunchOut = unit->ru_RangeRight;
    if (unit->ru_PunchIn < unit->ru_RangeLeft && unit->ru_PunchOut >= unit->ru_RangeLeft) {
        unit->ru_PunchIn = unit->ru_RangeLeft;
        unit->ru_StartPos = unit->ru_RangeLeft;
    }
    // A punch-out in the buffer that wraps with the looping playback lies before the wrap: with the
    // markers on the range's ends (punch out at the range end) the take is made in this buffer,
    // not missed for good because the position already went back to the range start.
    const int32_t unwrapped = unit->ru_RecordPos;
    if (unit->ru_RangeRight >= unit->ru_RecordPos && unit->ru_RangeRight < unit->ru_RecordPos + n &&
        !(static_cast<uint32_t>(vip->pi_PlayMode) & PlayModeStopAtEnd))
        unit->ru_RecordPos += unit->ru_RangeLeft - unit->ru_RangeRight;
    auto inBuffer = [n](int32_t pos, int32_t from) { return pos >= from && pos < from + n; };

    if (unit->ru_RecordPos + n >= unit->ru_PunchIn && unit->ru_PunchOut >= unit->ru_RecordPos) {
        if (unit->ru_PunchIn >= unit->ru_RecordPos && unit->ru_PunchIn < unit->ru_RecordPos + n &&
            unit->ru_PunchState == 1) {
            for (int t = 0; t < 2; ++t) {
                if (!unit->ru_TargetOn[t])
                    continue;
                unit->ru_Takes[t][0] = 0;
                unit->ru_PunchInPos[t] = unit->ru_ProjektPos[t] + (unit->ru_PunchIn - unit->ru_RecordPos);
                unit->ru_PunchOutPos[t] = unit->ru_ProjektPos[t];
            }
            unit->ru_PunchState = 2;
            ++unit->ru_PunchCount;
            SendDriverMonitorMessage(unit, 1);
        }
        for (int t = 0; t < 2; ++t)
            if (unit->ru_TargetOn[t])
                unit->ru_PunchOutPos[t] += n;
        const bool outHere = inBuffer(unit->ru_PunchOut, unit->ru_RecordPos) ||
                             (unwrapped != unit->ru_RecordPos && unit->ru_PunchOut <= unit->ru_RangeRight &&
                              inBuffer(unit->ru_PunchOut, unwrapped));
        if (!outHere)
            return 0;
        if (unit->ru_PunchState == 2) {
            for (int t = 0; t < 2; ++t)
                if (unit->ru_TargetOn[t])
                    unit->ru_PunchOutPos[t] = unit->ru_PunchInPos[t] + (unit->ru_PunchOut - unit->ru_PunchIn);
            if (gRecordTakeHooks.MakeTakes)
                gRecordTakeHooks.MakeTakes(unit);
            unit->ru_PunchState = 4;
            SendDriverMonitorMessage(unit, 0);
        }
        return 0;
    }
    unit->ru_RecordPos += n;
    return 1;
}

int WriteRecordBuffer(RU* unit, InputInstance* instance)
{
    if (!unit || !instance)
        return 0;
    RecordConvRatio = Record441Factor / (PlaySpeed != 0.0 ? PlaySpeed : 1.0);
    if (AdvanceRecordPosition(unit, instance))
        return 1;
    unit->ru_Level[0] = unit->ru_Level[1] = unit->ru_Level[2] = unit->ru_Level[3] = 0;
    if (unit->ru_BytesWritten[0] > MaxRecordFileBytes || unit->ru_BytesWritten[1] > MaxRecordFileBytes)
        return 0;
    const int32_t bytes = instance->ii_Header ? static_cast<int32_t>(instance->ii_Header->dwBytesRecorded)
                                              : unit->ru_BufferBytes;
    const int32_t f = unit->ru_BytesPerSample * std::max(unit->ru_DeviceChannels, 1);
    const int32_t whole = std::min(bytes, unit->ru_BufferBytes) / f * f;
    const int positioned = (Settings.Flags & RECFLAG_POSITIONED) != 0;
    return unit->ru_Targets == 1 ? WriteOneTarget(unit, instance->ii_Data, whole, positioned)
                                 : WriteTwoTargets(unit, instance->ii_Data, whole, positioned);
}

namespace {

bool IsPlayed(const ProjektInfo* project)
{
    for (const PU& u : AOUTable)
        if (u.pu_Handle && u.pu_Projekt == project)
            return true;
    return false;
}

} // namespace

void FollowRecordedLength(RU* unit)
{
    if (!unit)
        return;
    for (int t = 0; t < 2; ++t) {
        ProjektInfo* p = unit->ru_TargetOn[t] ? unit->ru_Target[t] : nullptr;
        // A target that plays along keeps its length, so its playback ends where it started.
        if (!p || unit->ru_ProjektPos[t] <= p->pi_Length || IsPlayed(p))
            continue;
        const int32_t from = p->pi_Length;
        p->pi_Length = unit->ru_ProjektPos[t];
        ProjektViews().ShowWholeProjekt(p);
        ProjektViews().SamplesChanged(p, unit->ru_Sample[t], from, p->pi_Length);
        ProjektViews().TitleChanged(p); // the title shows the length
    }
}

PlayListEntry* FindMarkerByFlags(ProjektInfo* project, uint32_t bits)
{
    if (!project)
        return nullptr;
    for (PlayListEntry* m : ListItems<PlayListEntry>(project->pi_Markers))
        if (m->pl_Flags & bits)
            return m;
    return nullptr;
}

RU* TrackInputUnit(const SampleInfo* track)
{
    if (!track || track->si_RecordDevice < 0 || track->si_RecordDevice >= AIUCount)
        return nullptr;
    return &AIUTable[track->si_RecordDevice];
}

RU* GetRecordUnitForProject(ProjektInfo* project)
{
    if (IsWave(project))
        return &AIUTable[0];
    if (!IsVip(project))
        return nullptr;
    for (SampleInfo* track : ListItems<SampleInfo>(project->pi_Samples)) {
        if (!(track->si_TrackFlags & TrackArmed))
            continue;
        RU* u = TrackInputUnit(track);
        if (u && u->ru_First && u->ru_Vip == project)
            return u;
    }
    return AIUTable[0].ru_Vip == project ? &AIUTable[0] : nullptr;
}

void AdvanceLiveInput(ProjektInfo* vip, int32_t device)
{
    (void)device;
    if (!vip || !(Settings.Flags & RECFLAG_LIVE_INPUT))
        return;
    const int32_t ring = std::clamp(Settings.BufferNumber, 1, MaxUnitBuffers);
    for (SampleInfo* track : ListItems<SampleInfo>(vip->pi_Samples)) {
        if (!(track->si_TrackFlags & TrackArmed))
            continue;
        RU* u = TrackInputUnit(track);
        if (!u)
            continue;
        if (u->ru_LiveWrite != u->ru_LiveRead) {
            u->ru_LiveCurrent = u->ru_LiveRing[u->ru_LiveRead];
            u->ru_LiveRead = (u->ru_LiveRead + 1) % ring;
        } else {
            u->ru_LiveCurrent = nullptr;
        }
    }
}

bool PunchSilencesStretch(ProjektInfo* vip, const SampleInfo* track, int32_t start, int32_t count)
{
    if (!(Settings.Flags & RECFLAG_PUNCH_IN) || !track || !(track->si_TrackFlags & TrackArmed))
        return false;
    RU* u = GetRecordUnitForProject(vip);
    if (!u)
        return false;
    const PlayListEntry* inMarker = FindMarkerByFlags(u->ru_Vip, CURSOR_PUNCHIN);
    const PlayListEntry* outMarker = FindMarkerByFlags(u->ru_Vip, CURSOR_PUNCHOUT);
    int32_t in = inMarker ? inMarker->pl_Left : -1;
    if (in != -1 && u->ru_PunchIn < u->ru_RangeLeft && u->ru_RangeLeft <= u->ru_PunchOut)
        in = u->ru_RangeLeft;
    const int32_t out = outMarker && outMarker->pl_Left != -1 ? outMarker->pl_Left : u->ru_RangeRight;
    const bool inside = in < start && start + count < out;
    return inside && !(SysBase && SysBase->sb_PunchState == 1);
}
