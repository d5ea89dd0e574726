#pragma once
// The interpolating resampler kernels: they change the number of samples of a channel by a
// factor x (new length = old length x x) while keeping the signal's shape.
//
// Two families: the linear kernels of the integer formats work in fixed point (a 20-bit phase,
// a 15-bit interpolation fraction) and reproduce the same values on every machine; the
// filtered kernels combine linear interpolation with a sinc low-pass of T taps in float and
// take any element width. Every kernel reads and writes through virtual sample pointers, so RAM
// and hard-disk projects alike are processed a page at a time, with the store's progress
// display and Escape check; a cleared ContinueFlag ends a kernel after the current output and
// leaves the rest of the destination as it was.
//
// A record holds one channel (k = 1) or an interleaved pair (k = 2); positions are frames, a
// kernel multiplies them by k, and a pair keeps one phase for both sides.
//
// The resample globals (factor, action, splice segment length) and ResampleParamSet are shared
// by the time/pitch dialog, the DSP 4 dialog and every engine of this family; they live for the
// program's run. GUI thread only.

#include "edit/WaveEdits.h"

#include <cstdint>
#include <functional>

struct ProjektInfo;
struct SampleInfo;

// The parameters of the last run of a resampling, time-stretching or pitch-shifting engine:
// the dialog's Test compares the current set with the saved one to decide between replaying the
// existing preview and rendering a new one.
struct ResampleParamSet {
    int32_t rp_Method;        // stretch method: 1 splice, 2 phase vocoder
    int32_t rp_BlockIndex;    // vocoder block-size choice 0..4
    float rp_Factor;          // the dialog's factor
    float rp_EffectiveFactor; // 1 / factor for pitch shifting, else the factor
    int32_t rp_Taps;          // anti-aliasing taps: 0 (off) or 24 (on)
    int32_t rp_Action;        // the dialog's action 0..3
};

extern ResampleParamSet CurrentResampleParams;
extern ResampleParamSet SavedResampleParams;

// Actions of the time/pitch dialog.
enum ResampleAction : int32_t {
    RESAMPLE_RATE = 0,      // resampling that changes the rate
    RESAMPLE_LENGTH = 1,    // resampling: length and pitch change together
    RESAMPLE_PITCH = 2,     // pitch shifting
    RESAMPLE_STRETCH = 3,   // time stretching
};

// The action chosen last (0 at start) and the splice segment length in samples (0 at start;
// the dialog turns a confirmed 0 into 1000). The factor is StretchFactor of the launcher.
extern int32_t ResampleActionGlobal;
extern int32_t SpliceSegmentLength;

// 1 when all six current values equal the saved ones (floats compared exactly).
int SameResampleParams();
void SaveResampleParams();

// Progress over [first, end) of the source pointer's record.
inline constexpr int IdsResampleProgress = 61302;  // "Beim Resampling / Timestretching"
inline constexpr int IdsStretchProgress = 61404;   // "Beim Berechnen des Time-Stretching..."

// Linear kernels (fixed point). Output sample j is the source value at (j + 1) / x,
// interpolated between the two source samples around it; reads past the source's end repeat
// its last sample.
// Whole channel from 0 into the destination from 0, as many values as the destination holds.
void Resample16Linear(SampleInfo* src, SampleInfo* dst, double x);
void Resample8Linear(SampleInfo* src, SampleInfo* dst, double x);
// Frames [a, b) into the destination from frame c: int(k x (b - a) x x) values.
void Resample16LinearRange(SampleInfo* src, SampleInfo* dst, int32_t a, int32_t b, int32_t c, double x);

// Filtered kernels (any element width): frames [a, b) into the destination from frame c,
// int((b - a) x x) frames, each value stored dithered. Down is for x below 1 (the low-pass runs
// at the source rate), Up for x of 1 and above (it runs at the destination rate). taps of 0 or
// less count as 1, which reduces them to linear interpolation. Output j is centred on source
// position j / x, so x = 1 gives the input back; the source before the range counts as
// silence, the source after it is read on to the record's end.
void ResampleFilteredDown(SampleInfo* src, SampleInfo* dst, int32_t a, int32_t b, int32_t c, double x, int32_t taps);
void ResampleFilteredUp(SampleInfo* src, SampleInfo* dst, int32_t a, int32_t b, int32_t c, double x, int32_t taps);
// The same with the output frame count given (the pitch shift wants exactly the range back).
void ResampleFiltered(SampleInfo* src, SampleInfo* dst, int32_t a, int32_t b, int32_t c, double x, int32_t taps,
                      int32_t frames);

// The coefficient table of the filtered kernels: taps + 1 values, sin(theta j) / (theta j)
// around the centre taps / 2, divided by their sum; theta = 3.1415926 x x (down) or / x (up).
void BuildResampleTable(float* table, int32_t taps, float theta);

// Engine of effect type 17: every channel record of the target resampled by StretchFactor from
// [a, b) of the source's record to c, with the current anti-aliasing taps. Always 1.
int EffectResample(ProjektInfo* target, ProjektInfo* source, int32_t a, int32_t b, int32_t c);

// The frames an effect would process: a wave project's range, a VIP's first selected object's
// source stretch; and the rate of that data.
int32_t GetEffectRangeLength(const ProjektInfo* project);
int32_t GetEffectSourceRate(const ProjektInfo* project);

// A new project (with its window) holding the whole source resampled by x = new rate / old
// rate: linear for 8- and 16-bit data with taps 0, else filtered with `taps`. Ranges, markers
// and views follow; the new project takes newRate. Null after message 61240 when no project can
// be made, and null when the user aborted (the half-built project is closed and its files
// deleted).
ProjektInfo* InterpolateToNewProjekt(ProjektInfo* source, double x, const char* name, const char* folder,
                                     int32_t taps, int32_t newRate);

// Pieces of the new-project conversions (this one, the polyphase converter, the DSP 4 dialog).
// A new project through the window protocol with the source's format, `frames` long, at `rate`
// (0: the source's), or null after message 61240. The rate is the target's from its start, so
// its WAV header carries it whenever the file is written.
ProjektInfo* CreateResampleTarget(ProjektInfo* source, int32_t frames, const char* name, const char* folder,
                                  int32_t rate = 0);
// The samplerate conversion's new project, at `rate`: a hard-disk one is made under the
// temporary name of a project that takes the place of the files of `name` in `folder` once it is
// whole (store/OpenFiles.h BeginTemporaryProjekt), and PlaceRateTarget puts it there
// (PlaceTemporaryProjekt): its samples, its WAV header (sizes and rate) and its project file go
// onto the disk first, so a kill or a full disk leaves the files of that name as they were or the
// whole new project, and the files read right at once. PlaceRateTarget returns the project, or
// null after one box naming the user's project file, the project closed. A RAM project is made
// under `name` at once.
ProjektInfo* CreateRateTarget(ProjektInfo* source, int32_t frames, const char* name, const char* folder,
                              int32_t rate);
ProjektInfo* PlaceRateTarget(ProjektInfo* target, const char* name, const char* folder);
// The whole of such a copy: creates the target, lets `fill` fill it (false: aborted, nothing
// made) and places it. A write that fails on the way is told once, naming the project asked for,
// after the copy and its files are gone. The project in its place, or null.
ProjektInfo* MakeRateCopy(ProjektInfo* source, int32_t frames, const char* name, const char* folder, int32_t rate,
                          const std::function<bool(ProjektInfo*)>& fill);
// Displays and view ranges of the new project from the source's.
void CopyResampleViews(ProjektInfo* source, ProjektInfo* target);
// Overview, ranges and markers (positions scaled by x), the rate and the title.
void FinishResampleTarget(ProjektInfo* source, ProjektInfo* target, double x, int32_t newRate);
