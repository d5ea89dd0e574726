/*
 * Converts samples by a factor x, the number of output frames per input frame. LinearKernel
 * interpolates in fixed point and ResampleFiltered adds a low-pass from BuildResampleTable.
 * EffectResample runs the filter between two existing projects with the global settings.
 * InterpolateToNewProjekt makes a new project instead: MakeRateCopy creates it, calls back to have
 * it filled, deletes it when that fails, and finally puts it in its place.
 */
#include "effects/ResampleKernels.h"

#include "edit/PositionUpdate.h"
#include "effects/EffectLauncher.h"
#include "effects/SampleReader.h"
#include "engine/play/OutputUnits.h"
#include "platform/Files.h"
#include "platform/Riff.h"
#include "store/Export.h"
#include "store/FilePrim.h"
#include "store/FileErrors.h"
#include "store/Internal.h"
#include "store/Lists.h"
#include "store/Messages.h"
#include "store/OpenFiles.h"
#include "store/Overview.h"
#include "store/PageCache.h"
#include "store/PlayList.h"
#include "store/Projekt.h"
#include "store/ProjektOps.h"
#include "store/ProjektViews.h"
#include "store/RecordCopy.h"
#include "store/SampleInfo.h"
#include "store/ScopedVPointer.h"
#include "store/TrackView.h"
#include "store/VPointer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

ResampleParamSet CurrentResampleParams{};
ResampleParamSet SavedResampleParams{};
int32_t ResampleActionGlobal = 0;
int32_t SpliceSegmentLength = 0;

// Compares with the settings of the last SaveResampleParams call, which the conversions here make
// after their work.
int SameResampleParams()
{
    const ResampleParamSet& a = CurrentResampleParams;
    const ResampleParamSet& b = SavedResampleParams;
    return a.rp_Method == b.rp_Method && a.rp_BlockIndex == b.rp_BlockIndex && a.rp_Factor == b.rp_Factor &&
           a.rp_EffectiveFactor == b.rp_EffectiveFactor && a.rp_Taps == b.rp_Taps && a.rp_Action == b.rp_Action;
}

void SaveResampleParams()
{
    SavedResampleParams = CurrentResampleParams;
}

namespace {

// One source frame in units of phase: the low 20 bits hold the position between two frames.
constexpr uint32_t kPhaseOne = 1u << 20;

// The fixed-point linear kernel over `frames` output frames of k values each.
void LinearKernel(SampleInfo* src, SampleInfo* dst, int32_t a, int32_t b, int32_t c, double x, int32_t frames)
{
    if (!src || !dst || x <= 0.0 || frames <= 0 || b <= a)
        return;
    const int32_t k = RecordChannels(src);
    SampleReader in(src, a * k, b * k, VP_HERE);
    ScopedVPointer out(CreateSamplePointer(dst, c * k, VP_WRITE | VP_REBUILD, VP_HERE, 0));
    if (!in.Ok() || !out)
        return;
    StartProgress(in.Pointer(), a * k, b * k, IdsResampleProgress);
    // The advance in the source per output frame: x = 2 gives 524288, half a frame, and x = 0.5
    // gives 2097152, two frames. The fraction is cut off, which loses less than one frame over a
    // million output frames.
    const uint32_t step = static_cast<uint32_t>(static_cast<int64_t>((1.0 / x) * kPhaseOne));
    // Past the range's end each channel repeats its own last value; the reader would repeat the
    // last one read, which for a pair is the right channel's.
    int64_t unread = int64_t{b - a} * k;
    auto next = [&](int32_t own) {
        if (unread <= 0)
            return own;
        --unread;
        return static_cast<int32_t>(in.Next());
    };
    int32_t prev[2] = {0, 0}, cur[2] = {0, 0};
    // The range holds at least one frame, so the fallback 0 isn't used here. With a range of
    // exactly one frame, cur repeats prev.
    for (int32_t ch = 0; ch < k; ++ch)
        prev[ch] = next(0);
    for (int32_t ch = 0; ch < k; ++ch)
        cur[ch] = next(prev[ch]);
    uint32_t phase = 0;
    const int32_t last = dst->si_Length - 1;
    int32_t written = c * k;
    for (int32_t j = 0; j < frames; ++j) {
        // After an abort this is made the last pass: one more frame is written and the loop ends
        // by its own condition.
        if (!ContinueFlag)
            j = frames - 1;
        // The phase moves before the first output, so output j lies at source position (j + 1) /
        // x: with x = 2 the first value is halfway between frames 0 and 1, and the second is frame
        // 1.
        phase += step;
        // A loop and not a single test, because with x below 1 one output frame passes several
        // source frames.
        while (phase >= kPhaseOne) {
            phase -= kPhaseOne;
            for (int32_t ch = 0; ch < k; ++ch) {
                prev[ch] = cur[ch];
                cur[ch] = next(cur[ch]);
            }
        }
        // Cut from 20 to 15 bits so that the product below fits 32 bits: the widest 16-bit
        // difference, 65535, times 32767 is just under the limit. Halfway between 100 and 200 the
        // fraction is 16384, and the result is 150.
        const int32_t fraction = static_cast<int32_t>(phase >> 5);
        for (int32_t ch = 0; ch < k; ++ch) {
            const int32_t v = prev[ch] + (((cur[ch] - prev[ch]) * fraction) >> 15);
            // The last value of the record is stored without a step past its end.
            if (written >= last)
                PokeSample(out, static_cast<float>(v));
            else
                PutNextSample(out, static_cast<float>(v));
            ++written;
        }
    }
}

} // namespace

void Resample16Linear(SampleInfo* src, SampleInfo* dst, double x)
{
    if (!src || !dst)
        return;
    const int32_t k = RecordChannels(src);
    LinearKernel(src, dst, 0, src->si_Length / k, 0, x, dst->si_Length / k);
}

void Resample8Linear(SampleInfo* src, SampleInfo* dst, double x)
{
    Resample16Linear(src, dst, x);
}

void Resample16LinearRange(SampleInfo* src, SampleInfo* dst, int32_t a, int32_t b, int32_t c, double x)
{
    if (!src)
        return;
    const int32_t k = RecordChannels(src);
    // Counted in values first, then cut to whole frames by the division: 5 stereo frames at x =
    // 1.5 give 15 values and so 7 frames.
    const int32_t values = static_cast<int32_t>(static_cast<double>(k) * (b - a) * x);
    LinearKernel(src, dst, a, b, c, x, values / k);
}

// Fills taps + 1 entries, symmetric about entry taps / 2, with sin(t) / t. theta sets the cutoff,
// in radians per tap; a smaller one widens the curve and lets less of the high frequencies
// through.
void BuildResampleTable(float* table, int32_t taps, float theta)
{
    const int32_t n = taps / 2;
    // With an odd count the last entry is not set below and must be 0: 5 taps fill entries 0 to 4,
    // and entry 5 stays empty.
    std::fill(table, table + taps + 1, 0.0f);
    // sin(t) / t tends to 1 at t = 0, where the formula itself would divide by zero.
    table[n] = 1.0f;
    for (int32_t j = 1; j <= n; ++j) {
        const float t = theta * static_cast<float>(j);
        const float v = std::sin(t) / t;
        table[n - j] = v;
        table[n + j] = v;
    }
    // Scaled so that the entries add up to 1, whatever theta and the number of taps are.
    float sum = 0.0f;
    for (int32_t i = 0; i <= taps; ++i)
        sum += table[i];
    if (sum != 0.0f)
        for (int32_t i = 0; i <= taps; ++i)
            table[i] /= sum;
}

namespace {

// One channel's filter ring: the newest value at `pos`, older ones behind it.
struct FilterRing {
    // Must be sized before the first Push. ResampleFiltered gives it one slot more than there are
    // taps, so Filter never meets a slot twice.
    std::vector<float> slots;
    int32_t pos = 0;

    void Push(float v)
    {
        // The position moves first and the value is stored after, so pos points at the newest
        // value between calls, which is where Filter begins.
        pos = pos + 1 == static_cast<int32_t>(slots.size()) ? 0 : pos + 1;
        slots[size_t(pos)] = v;
    }
    // Sum over k = 0..taps-1 of table[k] x (the value k steps before the newest).
    float Filter(const float* table, int32_t taps) const
    {
        const int32_t size = static_cast<int32_t>(slots.size());
        float sum = 0.0f;
        int32_t at = pos;
        for (int32_t k = 0; k < taps; ++k) {
            sum += table[k] * slots[size_t(at)];
            at = at == 0 ? size - 1 : at - 1;
        }
        return sum;
    }
};

// Reads the source on from frame a, one frame at a time; past the record's end silence.
struct FrameSource {
    SampleReader in;
    int32_t k;
    // Reads on to the end of the record and not just to the end of the range, so the filter sees
    // the real sound behind the range when there is any.
    FrameSource(SampleInfo* s, int32_t a, int32_t k) : in(s, a * k, s->si_Length, VP_HERE), k(k) {}
    void Next(float* v)
    {
        for (int32_t ch = 0; ch < k; ++ch)
            v[ch] = in.NextOrSilence();
    }
};

} // namespace

void ResampleFiltered(SampleInfo* src, SampleInfo* dst, int32_t a, int32_t b, int32_t c, double x, int32_t taps,
                      int32_t frames)
{
    if (!src || !dst || x <= 0.0 || frames <= 0 || b <= a)
        return;
    // Zero taps count as one. The table is then 1 and 0, the filter passes values unchanged, and
    // plain interpolation is left.
    const int32_t T = taps <= 0 ? 1 : taps;
    const int32_t n = T / 2;
    const int32_t k = RecordChannels(src);
    const bool up = x >= 1.0;
    std::vector<float> table(size_t(T) + 1);
    // The cutoff is the lower of the two Nyquist limits, seen at the rate the filter runs at.
    // Upwards that is the destination rate, so x = 2 gives half of pi; downwards it is the source
    // rate, so x = 0.5 gives the same.
    BuildResampleTable(table.data(), T, up ? static_cast<float>(3.1415926 / x) : static_cast<float>(3.1415926 * x));
    FilterRing ring[2];
    // The zeros stand for silence before the first source value.
    for (FilterRing& r : ring)
        r.slots.assign(size_t(T) + 1, 0.0f);
    FrameSource in(src, a, k);
    ScopedVPointer out(CreateSamplePointer(dst, c * k, VP_WRITE | VP_REBUILD, VP_HERE, 0));
    if (!in.in.Ok() || !out)
        return;
    StartProgress(in.in.Pointer(), a * k, b * k, IdsResampleProgress);
    const int32_t last = dst->si_Length - 1;
    int32_t written = c * k;
    // Keeps the same rule for the record's last value as LinearKernel, but stores with dither.
    auto put = [&](float v) {
        if (written >= last)
            PokeSampleDithered(out, v);
        else
            PutNextSampleDithered(out, v);
        ++written;
    };
    const float step = static_cast<float>(1.0 / x);
    float value[2];
    if (up) {
        // The filter runs at the destination rate over the linearly interpolated source: the
        // stream u[m] is the source at m / x; output j is the filtered value centred on u[j],
        // so the ring runs n values ahead of the output.
        float J[2] = {0, 0}, K[2] = {0, 0};
        // Read once for the start pair below: after the second read J holds source frame a and K
        // the frame after it.
        in.Next(K);
        float F = 0.0f;
        // u[m] for m = 0, 1, ... pushed in order.
        auto pushNext = [&] {
            for (int32_t ch = 0; ch < k; ++ch)
                ring[ch].Push(J[ch] + (K[ch] - J[ch]) * F);
            // The value is pushed before F moves, so u[0] is exactly the first source frame. With
            // x = 2 the stream is frame 0, the middle of 0 and 1, frame 1 and so on.
            F += step;
            // step is at most 1 here, so one push moves on by no more than one source frame.
            while (F >= 1.0f) {
                F -= 1.0f;
                for (int32_t ch = 0; ch < k; ++ch)
                    J[ch] = K[ch];
                in.Next(value);
                for (int32_t ch = 0; ch < k; ++ch)
                    K[ch] = value[ch];
            }
        };
        // J starts as the source's first value, K as its second.
        for (int32_t ch = 0; ch < k; ++ch)
            J[ch] = K[ch];
        in.Next(value);
        for (int32_t ch = 0; ch < k; ++ch)
            K[ch] = value[ch];
        // The newest value of the ring must be u[j + n] for the centre tap n to sit on u[j];
        // the values before u[0] are silence.
        const int32_t lead = n;
        // With 8 taps, n is 4: these pushes bring u[0] to u[3], and the first output pushes u[4],
        // so tap 4 sits on u[0].
        for (int32_t i = 0; i < lead; ++i)
            pushNext();
        for (int32_t j = 0; j < frames; ++j) {
            if (!ContinueFlag)
                j = frames - 1;
            pushNext();
            for (int32_t ch = 0; ch < k; ++ch)
                put(ring[ch].Filter(table.data(), T));
        }
    } else {
        // The filter runs at the source rate: v[i] is the low-passed source centred on source
        // frame i; output j interpolates v at j / x.
        const int32_t lead = n;
        int32_t filtered = -1;  // the index of the newest filtered value D
        float B[2] = {0, 0}, D[2] = {0, 0};
        // Leaves two neighbouring filtered values: D with the index filtered and B with the one
        // before it. The output is interpolated between these two.
        auto advance = [&] {
            for (int32_t ch = 0; ch < k; ++ch)
                B[ch] = D[ch];
            in.Next(value);
            for (int32_t ch = 0; ch < k; ++ch) {
                ring[ch].Push(value[ch]);
                D[ch] = ring[ch].Filter(table.data(), T);
            }
            ++filtered;
        };
        // Only fills the ring. With 8 taps it takes frames 0 to 3, and the advance below adds
        // frame 4, which puts the centre tap on frame 0.
        for (int32_t i = 0; i < lead; ++i) {
            in.Next(value);
            for (int32_t ch = 0; ch < k; ++ch)
                ring[ch].Push(value[ch]);
        }
        advance();  // D = v[0]
        double position = 0.0;
        for (int32_t j = 0; j < frames; ++j) {
            if (!ContinueFlag)
                j = frames - 1;
            // Multiplied afresh for each output and not summed up, so rounding errors don't pile
            // up over a long record.
            position = j * static_cast<double>(step);
            const int32_t whole = static_cast<int32_t>(position);
            // Brings D to v[whole + 1], and so B to v[whole]. With x = 0.4, output 1 lies at 2.5:
            // D moves on to v[3], B is v[2], and f is one half.
            while (filtered < whole + 1)
                advance();
            const float f = static_cast<float>(position - whole);
            for (int32_t ch = 0; ch < k; ++ch)
                put(B[ch] + (D[ch] - B[ch]) * f);
        }
    }
}

// The direction follows from x inside ResampleFiltered, not from which of the two wrappers is
// called. The frame count is cut to a whole number.
void ResampleFilteredDown(SampleInfo* src, SampleInfo* dst, int32_t a, int32_t b, int32_t c, double x, int32_t taps)
{
    ResampleFiltered(src, dst, a, b, c, x, taps, static_cast<int32_t>((b - a) * x));
}

void ResampleFilteredUp(SampleInfo* src, SampleInfo* dst, int32_t a, int32_t b, int32_t c, double x, int32_t taps)
{
    ResampleFiltered(src, dst, a, b, c, x, taps, static_cast<int32_t>((b - a) * x));
}

// The target must already exist with records large enough for the result. The factor comes from
// the global StretchFactor and the taps from CurrentResampleParams, so both have to be set before
// the call.
int EffectResample(ProjektInfo* target, ProjektInfo* source, int32_t a, int32_t b, int32_t c)
{
    const double x = StretchFactor;
    SampleInfo* s = ListFirst<SampleInfo>(&source->pi_Samples);
    SampleInfo* d = ListFirst<SampleInfo>(&target->pi_Samples);
    // Source and target records are paired by their order, and the walk ends with the shorter
    // list.
    for (; s && d && ContinueFlag; s = ListNext<SampleInfo>(s), d = ListNext<SampleInfo>(d)) {
        if (x >= 1.0)
            ResampleFilteredUp(s, d, a, b, c, x, CurrentResampleParams.rp_Taps);
        else
            ResampleFilteredDown(s, d, a, b, c, x, CurrentResampleParams.rp_Taps);
    }
    SaveResampleParams();
    // The overview is built from the finished samples, so it comes after the loop.
    BuildAllSubSamples(target, 1);
    return 1;
}

namespace {

// First in the order of the tracks, then in the order of the objects on a track; null when nothing
// is selected.
const PlayListEntry* FirstSelected(const ProjektInfo* vip)
{
    for (SampleInfo* track : ListItems<SampleInfo>(vip->pi_Samples))
        for (PlayListEntry* object : ListItems<PlayListEntry>(track->si_Objects))
            if (object->pl_ObjFlags & OBJ_SELECTED)
                return object;
    return nullptr;
}

} // namespace

int32_t GetEffectRangeLength(const ProjektInfo* project)
{
    if (!project)
        return 0;
    if (IsVip(project)) {
        const PlayListEntry* o = FirstSelected(project);
        // The length of the selected object within its source, not on the VIP's own time line.
        return o ? o->pl_SrcEnd - o->pl_SrcStart : 0;
    }
    return project->pi_RangeInfo.ri_Right - project->pi_RangeInfo.ri_Left;
}

int32_t GetEffectSourceRate(const ProjektInfo* project)
{
    if (!project)
        return 0;
    if (IsVip(project)) {
        const PlayListEntry* o = FirstSelected(project);
        // An object's samples run at the rate of the project they come from, which can differ from
        // the VIP's. Without a selected object or a source the VIP's rate is used.
        return o && o->pl_Projekt ? GetProjectRate(o->pl_Projekt) : GetProjectRate(project);
    }
    return GetProjectRate(project);
}

ProjektInfo* CreateResampleTarget(ProjektInfo* source, int32_t frames, const char* name, const char* folder,
                                  int32_t rate)
{
    const SampleInfo* first = ListFirst<SampleInfo>(&source->pi_Samples);
    if (!first) {
        MsgBoxId(IdsCannotOpenProject, MB_OK);
        return nullptr;
    }
    NewProjektInfo r{};
    // The project is created with at least one frame; a length of 0 is set at the end, once it
    // exists.
    r.np_Length = std::max(frames, 1);
    // Creation gets 24 bits at most. The loop below then copies each source record's own figure,
    // so a higher one isn't lost.
    r.np_Bits = first->si_Bits > 24 ? 24 : first->si_Bits;
    r.np_Flags = first->si_Flags & (MEM_RAM | MEM_HD | MEM_WAVEHEADER | MEM_STEREO);
    r.np_Count = source->pi_Mode;
    r.np_Name = name;
    r.np_Directory = folder;
    r.np_Kind = source->pi_Kind;
    r.np_ShowWindow = 1;
    r.np_SampleRate = rate > 0 ? rate : source->pi_SampleRate;
    r.np_Tempo = source->pi_Tempo;
    r.np_PPQ = source->pi_PPQ;
    r.np_FirstFlaggedTrack = 100;
    ProjektInfo* target = ProjektViews().CreateProjektWindow(&r);
    if (!target) {
        // A write that failed on the way is told once by the step around the conversion.
        if (!HoldFileError(MMERR_CANNOTWRITE, name))
            MsgBoxId(IdsCannotOpenProject, MB_OK);
        return nullptr;
    }
    // A float source's records are float too.
    SampleInfo* t = ListFirst<SampleInfo>(&target->pi_Samples);
    for (const SampleInfo* s : ListItems<SampleInfo>(source->pi_Samples)) {
        if (!t)
            break;
        t->si_Bits = s->si_Bits;
        t = ListNext<SampleInfo>(t);
    }
    if (frames == 0)
        SetProjektLength(target, 0);
    return target;
}

ProjektInfo* CreateRateTarget(ProjektInfo* source, int32_t frames, const char* name, const char* folder,
                              int32_t rate)
{
    const SampleInfo* first = ListFirst<SampleInfo>(&source->pi_Samples);
    // A source that isn't on disk, or a copy without a name, is created directly. Otherwise the
    // copy grows under a temporary name, and PlaceRateTarget gives it the asked one when it is
    // complete.
    if (!first || !(first->si_Flags & MEM_HD) || !name)
        return CreateResampleTarget(source, frames, name, folder, rate);
    const std::string temporary = BeginTemporaryProjekt(folder, name);
    ProjektInfo* target = CreateResampleTarget(source, frames, temporary.c_str(), folder, rate);
    // What a creation that failed half-way made under the temporary name goes now.
    if (!target)
        RemoveTemporaryProjektFiles(folder, temporary.c_str());
    return target;
}

// A project that isn't on disk is returned as it is, and null stays null. When the placing fails
// the result is null, so the caller must not go on using target.
ProjektInfo* PlaceRateTarget(ProjektInfo* target, const char* name, const char* folder)
{
    if (!target || !(target->pi_StorageFlags & MEM_HD))
        return target;
    return PlaceTemporaryProjekt(target, folder ? folder : "", name ? name : "") ? target : nullptr;
}

ProjektInfo* MakeRateCopy(ProjektInfo* source, int32_t frames, const char* name, const char* folder, int32_t rate,
                          const std::function<bool(ProjektInfo*)>& fill)
{
    ProjektInfo* target = nullptr;
    bool writeFailed = false;
    {
        // The copy's writes go to files under a name the user never chose: one that fails (a
        // full disk) is told once, naming the project asked for, after the copy is gone.
        FileErrorHold hold;
        QuietFileWriteErrors quiet;
        // Not each failed write has to end in the hold, so the count of failures is compared as
        // well; either sign marks the copy as failed.
        const int64_t failuresBefore = FileChangeFailureCount();
        target = CreateRateTarget(source, frames, name, folder, rate);
        const bool filled = target && fill(target);
        writeFailed = hold.Failed() || FileChangeFailureCount() != failuresBefore;
        // A false from fill, as after an abort, removes the copy too, but only a failed write
        // leads to the message below.
        if (target && (!filled || writeFailed)) {
            CloseAndDeleteProjekt(target);
            target = nullptr;
        }
    }
    if (!target) {
        if (writeFailed) {
            std::string path = folder ? folder : "";
            if (!path.empty() && path.back() != '/')
                path += '/';
            ShowFileMessage(IdsFileNotWritten, (path + (name ? name : "")).c_str());
        }
        return nullptr;
    }
    return PlaceRateTarget(target, name, folder);
}

void CopyResampleViews(ProjektInfo* source, ProjektInfo* target)
{
    target->pi_Displays = source->pi_Displays;
    target->pi_TimeUnit = source->pi_TimeUnit;
    MarkActiveDisplaySection(target);
    ResetViewRanges(target);
}

namespace {

void CopyDisplayMappings(ProjektInfo* source, ProjektInfo* target)
{
    SampleInfo* t = ListFirst<SampleInfo>(&target->pi_Samples);
    for (const SampleInfo* s : ListItems<SampleInfo>(source->pi_Samples)) {
        if (!t)
            break;
        for (int i = 0; i < 3; ++i)
            CopySectionSettings(&t->si_DisplayViews[i], &s->si_DisplayViews[i]);
        t = ListNext<SampleInfo>(t);
    }
}

} // namespace

void FinishResampleTarget(ProjektInfo* source, ProjektInfo* target, double x, int32_t newRate)
{
    CopyDisplayMappings(source, target);
    BuildAllSubSamples(target, 1);
    target->pi_Changes = source->pi_Changes + 1;
    CopyRangeEntries(source, target, 0, source->pi_Length);
    CopyCursorEntries(source, target, 0, source->pi_Length + 1);
    // The ranges and cursors copied above still hold positions of the source, so the scaling has
    // to follow the copying: with x = 0.5, position 1000 becomes 500.
    UpdatePositionsAfterEdit(target, source->pi_Length, 0, 0, EDIT_SCALE, x, 0);
    ResetViewRanges(target);
    if (newRate > 0)
        SetProjectRate(target, newRate);
    ProjektViews().TitleChanged(target);
    ProjektViews().ProjektChanged(target);
}

ProjektInfo* InterpolateToNewProjekt(ProjektInfo* source, double x, const char* name, const char* folder,
                                     int32_t taps, int32_t newRate)
{
    if (!IsWave(source) || x <= 0.0)
        return nullptr;
    const int32_t frames = static_cast<int32_t>(source->pi_Length * x);
    // The lambda holds references to locals and parameters. That works because MakeRateCopy calls
    // it before returning and doesn't keep it.
    return MakeRateCopy(source, frames, name, folder, newRate, [&](ProjektInfo* target) {
        CopyResampleViews(source, target);
        SampleInfo* d = ListFirst<SampleInfo>(&target->pi_Samples);
        for (SampleInfo* s : ListItems<SampleInfo>(source->pi_Samples)) {
            if (!d || !ContinueFlag)
                break;
            const int32_t k = RecordChannels(s);
            // Float records always take the filtered path, because LinearKernel turns each value
            // into an integer and samples within ±1.0 would nearly all become 0. With 0 taps that
            // path only interpolates.
            const bool isFloat = s->si_BytesPerSample == 4;
            if (taps == 0 && !isFloat)
                LinearKernel(s, d, 0, s->si_Length / k, 0, x, d->si_Length / k);
            else
                ResampleFiltered(s, d, 0, s->si_Length / k, 0, x, taps, d->si_Length / k);
            d = ListNext<SampleInfo>(d);
        }
        // Returning false makes MakeRateCopy delete the half-filled copy, so an abort leaves no
        // new project and the saved settings stay as they were.
        if (!ContinueFlag)
            return false;
        target->pi_Saved = 0;
        FinishResampleTarget(source, target, x, newRate);
        SaveResampleParams();
        target->pi_Saved = 1;
        return true;
    });
}
