#pragma once
// The overview builder.
//
// Project windows draw zoomed-out waveforms from overview peaks. Every channel record
// of a wave project has a level-1 overview record (si_SubSample) of the same format
// with one value per kOverviewRatio (128) samples, and that record a level-2 record
// with one value per 128 level-1 values. A value is the largest magnitude of its group:
// the larger of the group's maximum and the magnitude of its minimum, both starting at
// 0; for integer data the magnitude of the minimum is limited to the format's largest
// value (-32768 gives 32767), for float data it is not limited. An interleaved stereo
// record keeps left and right apart: its overview holds pairs, one per 128 frames.
//
// A level-1 value exists only for a whole group (level 1 holds length / 128 values):
// the short group at the end of a record has no value.
//
// Level 1 is kept current page by page by pointers in rebuild mode (store/VPointer.h).
// The builders here run after bulk work (loading, importing, effects, conversions,
// undo, rendering), and they alone rebuild level 2. For a hard-disk wave project
// level 1 is a file-backed record whose channel file is the overview file beside the
// project ("<name>.H<channel>", MakeSubSampleFileName); it is written back by the page
// cache like any channel file, and reused when a project is opened again and its size
// fits (CreateProjekt).
//
// Every builder widens the interval it is given to whole groups, so an edit of a few
// samples anywhere recomputes each overview value it touched, on both levels.
//
// The builders walk pages through virtual sample pointers, one page of each record at
// a time, so any length fits in the fixed page cache; within a page the peak scan
// works on the page memory directly. GUI thread only.

#include <cstdint>

struct ProjektInfo;
struct SampleInfo;
struct VPointer;

// Progress text of the builders.
inline constexpr int IdsBuildingOverview = 61314;

// Recomputes the overview values of `record` (a channel, or a level-1 record for its
// level 2) for the samples [start, start + count), widened to whole groups and cut to
// the record. Dispatches on the memory width (1, 2 or 4 bytes; any other width does
// nothing and gives 1). 0 when the record has no overview record, its overview record
// is empty, or a pointer could not be had (the overview is then left as it was); 1
// otherwise (also after an abort by the user, which leaves the rest as it was).
int BuildSubSample(SampleInfo* record, int32_t start, int32_t count, int showProgress);

// The builders per width, mono and interleaved stereo; same contract as BuildSubSample
// for a record of that width and layout.
int BuildSubSample8(SampleInfo* record, int32_t start, int32_t count, int showProgress);
int BuildSubSample8Stereo(SampleInfo* record, int32_t start, int32_t count, int showProgress);
int BuildSubSample16(SampleInfo* record, int32_t start, int32_t count, int showProgress);
int BuildSubSample16Stereo(SampleInfo* record, int32_t start, int32_t count, int showProgress);
int BuildSubSampleFloat(SampleInfo* record, int32_t start, int32_t count, int showProgress);
int BuildSubSampleFloatStereo(SampleInfo* record, int32_t start, int32_t count, int showProgress);

// Both levels of every channel of a wave project for the frames [start, start + count),
// with progress and Escape. Sets ContinueFlag and AbortCheckOn for its run and clears
// AbortCheckOn at the end. 1 when every level was rebuilt, 0 for no wave project, a
// failed builder or an abort.
int BuildSubSamplesForRange(ProjektInfo* project, int32_t start, int32_t count);
// The whole level 2 of one channel record from its level 1.
int BuildWholeSubSample(SampleInfo* record, int showProgress);
// BuildWholeSubSample for every channel record; the number of channel records.
int32_t BuildAllSubSamples(ProjektInfo* project, int showProgress);

// The level-1 overview of a stretch of a record built from its samples as a writer streams them
// past, in the record's memory format and in order, so a job that holds them anyway (a move
// straight in the file) need not read them back. Only the groups that lie wholly inside the
// stretch [firstValue, endValue) get values; the caller builds the partial groups at its ends
// (BuildSubSample on them). Usable() is false for a record without an overview or of a width
// the scan does not take: the caller then builds the whole stretch afterwards.
class OverviewStream {
public:
    OverviewStream(SampleInfo* record, int64_t firstValue, int64_t endValue);
    ~OverviewStream();
    OverviewStream(const OverviewStream&) = delete;
    OverviewStream& operator=(const OverviewStream&) = delete;

    bool Usable() const { return m_out != nullptr; }
    // The next `bytes` bytes of the stretch (any split, even inside a value). false once a page
    // of the overview could not be had; the stream then takes nothing more.
    bool Feed(const void* data, int64_t bytes);
    // Whether every whole group of the stretch got its value.
    bool Complete() const;

private:
    bool ScanRun(const uint8_t* data, int64_t groups);

    SampleInfo* m_record;
    VPointer* m_out = nullptr;
    int64_t m_skip = 0;          // bytes before the first whole group
    int64_t m_groupBytes = 0;
    int64_t m_groupsLeft = 0;    // whole groups still to come
    int32_t m_channels = 1;
    alignas(16) uint8_t m_spill[2 * 128 * 4];  // a group split between two feeds
    int64_t m_spilled = 0;
};

// The peak of `count` 16-bit samples read through a pointer, across page boundaries;
// the pointer ends behind them (on the last sample at the record's end).
int32_t GetBlockPeak16(VPointer* pointer, int32_t count);

// The overview values of `groups` whole groups of 16-bit samples that lie one after the
// other at d (for two channels left and right apart, 2 x groups values), with the scan the
// builders use; the writers' per-page rebuild takes it too.
void ScanOverviewGroups16(const int16_t* d, int32_t groups, int32_t channels, float maxValue, float* peaks);

// The widest vector unit the 16-bit peak scan may use: 2 AVX2 (where the processor has
// it), 1 SSE2, 0 plain code. 2 at start; tests narrow it to hold each path against the
// others.
extern int32_t OverviewScanWidth;

// The builder that opening an existing hard-disk project and a wave undo step run to
// rebuild an overview: BuildSubSample, or what a ScopedOverviewBuild put in for its scope
// (null: the overview stays as made).
using OverviewBuildFn = int (*)(SampleInfo* record, int32_t start, int32_t count, int showProgress);
OverviewBuildFn CurrentOverviewBuild();

// Replaces that builder for a scope: a float file opened as a 24-bit project builds its
// overview only once its records are float, and a test leaves the build out (null) or
// counts it. Scopes nest.
class ScopedOverviewBuild {
public:
    explicit ScopedOverviewBuild(OverviewBuildFn build);
    ~ScopedOverviewBuild();
    ScopedOverviewBuild(const ScopedOverviewBuild&) = delete;
    ScopedOverviewBuild& operator=(const ScopedOverviewBuild&) = delete;

private:
    OverviewBuildFn m_previous;
};
