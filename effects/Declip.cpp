/*
 * Finds runs of samples beyond a clip level and replaces them with a cubic curve drawn through
 * samples on both sides. ApplyDeclip resets DeclipScale and DeclipRepairCount, then runs Declip
 * over the records to measure the curves and lower the level, and after that DeclipRepair to write
 * the curves. Both passes scan through ScanChannel and ScanBlocks, which feed DeclipScanner::Step
 * and call back for each finished curve. gDeclipSettings steers the scan, and clearing
 * ContinueFlag ends the loops early.
 */
#include "effects/Declip.h"

#include "effects/EffectLauncher.h"
#include "effects/EffectServices.h"
#include "effects/PresetValues.h"
#include "effects/SampleBlocks.h"
#include "platform/Profile.h"
#include "platform/UiBridge.h"
#include "store/Lists.h"
#include "store/Overview.h"
#include "store/Projekt.h"
#include "store/SampleInfo.h"
#include "store/ScopedVPointer.h"
#include "store/VPointer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

DeclipSettings gDeclipSettings;
// The smallest factor found since ApplyDeclip set it to 1.0. Declip lowers it and DeclipRepair
// reads it, so the reset must come before both.
double DeclipScale = 1.0;
int32_t DeclipRepairCount = 0;

namespace {

constexpr const char* kSetupSection = "Declipping";

// Full scale in the record's own sample units; the clip level and the peak measurement both build
// on it.
double FullScale(const SampleInfo* record)
{
    return record->si_MaxValue > 32768 ? 1.0 : 32767.0;
}

double ClipValue(const SampleInfo* record)
{
    // Converts decibels to a linear level: -6 dB gives 0.501, which is about 16422 at a full scale
    // of 32767.
    return std::pow(10.0, gDeclipSettings.ds_ClipLevel * 0.05) * FullScale(record);
}

DeclipScanner MakeScanner(double clip)
{
    DeclipScanner s;
    s.dc_Clip = clip;
    s.dc_MinRun = gDeclipSettings.ds_MinRun;
    // SteadyCheck writes dc_Window[dc_Steady], so the clamp also keeps that index within bounds.
    s.dc_Steady = std::clamp(gDeclipSettings.ds_Steady, 1, kDeclipMaxSteady);
    return s;
}

// Scans one channel of the record (half 0 or 1 of an interleaved record, 0 of a mono one) over
// frames [start, start + frames) and hands every reconstruction to found(run start, n, values).
// The values of one channel straight from the pointer's blocks: long ranges are read at the
// speed of a plain walk, and a sample inside the clip level costs a compare and the history's
// shift. Returns at the channel's last value without stepping past it.
template <class T, int C, class Found>
void ScanBlocks(VPointer* vp, int32_t n, DeclipScanner& s, Found& found)
{
    const float clip = static_cast<float>(s.dc_Clip);
    int32_t i = 0;
    while (i < n && ContinueFlag) {
        const auto* p = reinterpret_cast<const T*>(vp->vp_Pos);
        const int32_t room = static_cast<int32_t>((vp->vp_BlockEnd - vp->vp_Pos) / int32_t(sizeof(T)));
        // Counts this channel's values in the block, rounded up: with 5 values left and C = 2 they
        // sit at 0, 2 and 4, so take is 3.
        const int32_t take = std::min(n - i, (room + C - 1) / C);
        for (int32_t k = 0; k < take;) {
            if (s.dc_State == 0) {
                // Inside the clip level: only the history moves, kept in registers.
                float p0 = s.dc_P0, p1 = s.dc_P1, p2 = s.dc_P2;
                for (; k < take; ++k) {
                    const float x = static_cast<float>(p[k * C]);
                    // Written as a negation so that a NaN leaves the loop too and goes to Step.
                    // The loop must treat the history exactly as state 0 of Step does.
                    if (!(x >= -clip && x <= clip))
                        break;
                    p2 = p1;
                    p1 = p0;
                    p0 = x;
                }
                s.dc_P0 = p0;
                s.dc_P1 = p1;
                s.dc_P2 = p2;
                if (k >= take)
                    break;
            }
            // Step returns the curve's length when one is finished, otherwise 0. The values lie in
            // the scanner's buffer, which the next curve overwrites, so found has to use them at
            // once.
            if (const int32_t made = s.Step(i + k, static_cast<float>(p[k * C])))
                found(s.dc_RunStart, made, s.dc_Buffer);
            ++k;
        }
        i += take;
        if (i >= n)
            break;
        // On to this channel's next value: the rest of the block, then what lies beyond it.
        const int32_t step = take * C;
        // In the example above step is 6 and room 5: the next value lies in the following block,
        // after skipping 6 - 5 = 1 value of the other channel.
        if (step < room) {
            vp->vp_Pos += step * int32_t(sizeof(T));
            continue;
        }
        if (!NextPage(vp))
            break;
        vp->vp_Pos += (step - room) * int32_t(sizeof(T));
    }
}

template <class Found>
void ScanChannel(SampleInfo* record, int32_t start, int32_t frames, int32_t half, double clip, int textId,
                 Found&& found)
{
    const int32_t c = ValuesPerFrame(record);
    const int32_t from = start * c + half;
    // Computed in 64 bits and cut at the record's length, so a range reaching past the end is
    // shortened.
    const int32_t end = std::min<int64_t>(int64_t(start + frames) * c, record->si_Length);
    if (from >= end || (record->si_BytesPerSample != 2 && record->si_BytesPerSample != 4))
        return;
    ScopedVPointer vp(CreateSamplePointer(record, from, VP_READ, VP_HERE, 0));
    if (!vp)
        return;
    StartProgress(vp, from, end, textId);
    // A new scanner for each call, so no history or open run passes from one channel to the next.
    auto scanner = std::make_unique<DeclipScanner>(MakeScanner(clip));
    // Rounded up for the last partial frame: from 1 to 200 with c = 2 gives (199 + 1) / 2 = 100
    // values.
    const int32_t n = (end - from + c - 1) / c;
    const bool wide = record->si_BytesPerSample == 4;
    if (c == 2)
        wide ? ScanBlocks<float, 2>(vp, n, *scanner, found) : ScanBlocks<int16_t, 2>(vp, n, *scanner, found);
    else
        wide ? ScanBlocks<float, 1>(vp, n, *scanner, found) : ScanBlocks<int16_t, 1>(vp, n, *scanner, found);
    EndProgress();
}

} // namespace

// Newton's divided differences for the cubic through four points, evaluated at x = 0 to n - 1. Two
// equal x values would divide by zero, so out is then left untouched.
void DeclipCubic(float* out, int32_t n, double x1, double y1, double x2, double y2, double x3, double y3,
                 double x4, double y4)
{
    if (x1 == x2 || x2 == x3 || x1 == x3 || x3 == x4 || x2 == x4 || x1 == x4)
        return;
    const double o = (y1 - y2) / (x1 - x2);
    const double t = (y2 - y3) / (x2 - x3);
    const double u = (o - t) / (x1 - x3);
    const double f = (u - (t - (y3 - y4) / (x3 - x4)) / (x2 - x4)) / (x1 - x4);
    for (int32_t j = 0; j < n && ContinueFlag; ++j)
        out[j] = static_cast<float>(y1 + (o + (u + f * (j - x3)) * (j - x2)) * (j - x1));
}

// Tells whether the signal is clearly on its way back from the clip level. The last dc_Steady + 1
// values must fall strictly if the sample before the run was positive, or rise strictly if it was
// negative; after a zero the first value passes. On failure the window moves up by one place. With
// dc_Steady 1 and a positive start, {0, 20000} fails, and a following 15000 makes {20000, 15000},
// which passes.
bool DeclipScanner::SteadyCheck(float x)
{
    const int32_t n = dc_Steady;
    dc_Window[n] = x;
    bool ok = true;
    if (dc_P0 > 0.0f) {
        for (int32_t k = 0; k < n && ok; ++k)
            ok = dc_Window[k] > dc_Window[k + 1];
    } else if (dc_P0 < 0.0f) {
        for (int32_t k = 0; k < n && ok; ++k)
            ok = dc_Window[k] < dc_Window[k + 1];
    }
    if (!ok)
        for (int32_t k = 0; k < n; ++k)
            dc_Window[k] = dc_Window[k + 1];
    return ok;
}

// A state machine fed one sample at a time. State 0 tracks the last three samples inside the
// level, state 1 counts a run beyond it, and state 2 waits for a steady return.
int32_t DeclipScanner::Step(int32_t i, float x)
{
    const double c = dc_Clip;
    switch (dc_State) {
    case 0:
        if (x >= -c && x <= c) {
            dc_P2 = dc_P1;
            dc_P1 = dc_P0;
            dc_P0 = x;
        } else {
            dc_RunStart = i;
            dc_RunLength = 1;
            dc_State = 1;
        }
        return 0;
    case 1:
        if (x > c || x < -c) {
            // The first sample of a run was counted in state 0, so this test first happens at the
            // second one: minimums of 0, 1 and 2 act alike.
            if (++dc_RunLength >= dc_MinRun)
                dc_State = 2;
        } else {
            dc_State = 0;
        }
        return 0;
    default:
        break;
    }
    // A sample at or beyond the level is rejected before SteadyCheck and does not enter the
    // window.
    if (std::fabs(x) >= c || !SteadyCheck(x))
        return 0;
    dc_State = 0;
    const int32_t n = i - dc_RunStart;
    // A run too long for a repair is given up; the state is already 0, so the search goes on.
    if (n > kDeclipMaxRun)
        return 0;
    // Positions count from the run's start. For a run starting at 100, x at 110 and dc_Steady 1, n
    // is 10 and x3 is 9: the curve passes through -3, -1, 9 and 10 and replaces samples 100 to
    // 109. An x3 at or before -1 would no longer lie after the point of dc_P0.
    const double x3 = n - dc_Steady;
    if (x3 <= -1.0)
        return 0;
    DeclipCubic(dc_Buffer, n, -3.0, dc_P2, -1.0, dc_P0, x3, dc_Window[0], n, x);
    std::fill(std::begin(dc_Window), std::end(dc_Window), 0.0f);
    return n;
}

void Declip(SampleInfo* record, int32_t start, int32_t frames)
{
    // Without the scale flag nothing is measured or lowered, and DeclipScale keeps its value.
    if (!record || !(gDeclipSettings.ds_Flags & kDeclipFlagScale) || frames <= 0)
        return;
    const double fs = FullScale(record);
    const double clip = ClipValue(record);
    const int32_t c = ValuesPerFrame(record);
    for (int32_t half = 0; half < c && ContinueFlag; ++half) {
        // Collects the largest magnitude among the channel's curves; nothing is written yet. With
        // a full scale of 32767, a peak of 40000 gives 32767 / 40000 * 0.999 = 0.818.
        double m = fs;
        ScanChannel(record, start, frames, half, clip, IdsDeclipPass1, [&m](int32_t, int32_t n, const float* v) {
            for (int32_t j = 0; j < n; ++j)
                m = std::max(m, static_cast<double>(std::fabs(v[j])));
        });
        // M starts at full scale, so the channel always loses a little headroom, also when no
        // repair would pass full scale.
        DeclipScale = std::min(DeclipScale, fs / m * 0.999);
    }
    if (DeclipScale >= 1.0 || !ContinueFlag)
        return;
    const int32_t from = start * c;
    const int32_t end = std::min<int64_t>(int64_t(start + frames) * c, record->si_Length);
    if (from >= end)
        return;
    ScopedVPointer vp(CreateSamplePointer(record, from, VP_READ | VP_WRITE | VP_REBUILD, VP_HERE, 0));
    if (!vp)
        return;
    StartProgress(vp, from, end, IdsDeclipPass2);
    const float scale = static_cast<float>(DeclipScale);
    for (int32_t i = from; i < end && ContinueFlag; ++i) {
        PokeSampleDithered(vp, PeekSample(vp) * scale);
        // Skipped after the last value, so the pointer does not move past the end of the range.
        if (i + 1 < end)
            SkipSample(vp);
    }
    EndProgress();
}

void DeclipRepair(SampleInfo* record, int32_t start, int32_t frames)
{
    if (!record || frames <= 0)
        return;
    const int32_t c = ValuesPerFrame(record);
    // The level follows DeclipScale: 32000 at a scale of 0.5 becomes 16000.
    const double clip = ClipValue(record) * DeclipScale;
    for (int32_t half = 0; half < c && ContinueFlag; ++half) {
        // Opened at the first repair, so a channel without one gets no write pointer. It is
        // separate from the scan's pointer, whose position the repair must not move.
        ScopedVPointer writer;
        ScanChannel(record, start, frames, half, clip, IdsDeclipPass2,
                    [&](int32_t runStart, int32_t n, const float* v) {
                        const int32_t at = (start + runStart) * c + half;
                        if (!writer)
                            writer.Reset(CreateSamplePointer(record, at, VP_READ | VP_WRITE | VP_REBUILD, VP_HERE, 0));
                        else
                            MovePointer(writer, at);
                        if (!writer)
                            return;
                        // The run ends before the sample being read, so no step leaves the record.
                        for (int32_t j = 0; j < n; ++j) {
                            // Writing moves on by one value; in an interleaved record SkipSample
                            // then passes over the other channel's.
                            PutNextSampleDithered(writer, v[j]);
                            if (c == 2)
                                SkipSample(writer);
                        }
                        ++DeclipRepairCount;
                    });
    }
}

int ApplyDeclip(ProjektInfo* project, int32_t first, int32_t frames)
{
    if (!project)
        return 0;
    DeclipScale = 1.0;
    DeclipRepairCount = 0;
    std::vector<SampleInfo*> records;
    for (SampleInfo* s : ListItems<SampleInfo>(project->pi_Samples))
        records.push_back(s);
    // This loop ends before the repairs start, because a later record can still lower the
    // DeclipScale they read.
    for (SampleInfo* s : records) {
        if (!ContinueFlag)
            break;
        Declip(s, first, frames);
    }
    for (SampleInfo* s : records) {
        if (!ContinueFlag)
            break;
        DeclipRepair(s, first, frames);
    }
    // The flag is put back after the rebuild, so the caller still sees whether the run was
    // stopped. Rebuild, redraw and save also happen after a stop, since samples may have changed
    // by then.
    const int32_t cont = ContinueFlag;
    BuildAllSubSamples(project, 1);
    ContinueFlag = cont;
    AbortCheckOn = 0;
    EffectRedraw(project);
    EffectRedrawVips(project, 0);
    EffectSave(project);
    char text[64];
    std::snprintf(text, sizeof text, kClippingsText, static_cast<long>(DeclipRepairCount));
    GetUiBridge().SetStatusText(2, text);
    return 1;
}

int DeclipEngine(const EffectRun& run)
{
    // The right border is exclusive: 1000 to 5000 makes 4000 frames.
    return ApplyDeclip(run.er_Dst, run.er_Left, run.er_Right - run.er_Left);
}

bool ReadDeclipSetup(const char* path, DeclipSettings* out)
{
    // Values are read into locals first, so out stays untouched if one of the four reads fails.
    double minRun = 3, level = -0.1, steady = 1, flags = 1;
    if (!ReadPresetValue(kSetupSection, "Samples", path, 0, 30, true, &minRun) ||
        !ReadPresetValue(kSetupSection, "dB", path, -100, 100, false, &level) ||
        !ReadPresetValue(kSetupSection, "Smooth", path, 1, kDeclipMaxSteady, true, &steady) ||
        !ReadPresetValue(kSetupSection, "Flags", path, 0, 0x7fffffff, true, &flags))
        return false;
    out->ds_MinRun = static_cast<int32_t>(minRun);
    out->ds_ClipLevel = level;
    out->ds_Steady = static_cast<int32_t>(steady);
    out->ds_Flags = static_cast<int32_t>(flags);
    return true;
}

int WriteDeclipSetup(const char* path, const DeclipSettings& settings)
{
    ProfileBeginBatch(path);
    // The results are combined with &=, which does not short-circuit: after a failed write the
    // others still run and the batch is still closed.
    int ok = 1;
    ok &= ProfileWriteInt(kSetupSection, "Samples", settings.ds_MinRun, path);
    char level[64];
    std::snprintf(level, sizeof level, "%lf", settings.ds_ClipLevel);
    ok &= ProfileWriteString(kSetupSection, "dB", level, path);
    ok &= ProfileWriteInt(kSetupSection, "Smooth", settings.ds_Steady, path);
    ok &= ProfileWriteInt(kSetupSection, "Flags", settings.ds_Flags, path);
    ok &= ProfileEndBatch();
    return ok;
}
