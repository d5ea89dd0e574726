/*
 * Sets numbered markers where sound returns after a long enough silence inside a wave project's
 * range. The scan walks the overview of the first channel record, where one value stands for
 * kOverviewRatio samples, and reads the samples themselves only where a silence ends, to place the
 * marker more finely. Both passes compare against the same threshold, converted once from dB.
 * Positions in the records count values, with a frame's channels side by side, while ranges and
 * markers count frames, so the channel count converts between them.
 */
#include "edit/SilenceMarkers.h"

#include "store/RecordCopy.h"
#include "edit/SaveAs.h"
#include "store/Lists.h"
#include "store/Projekt.h"
#include "store/ProjektViews.h"
#include "store/SampleInfo.h"
#include "store/ScopedVPointer.h"
#include "store/VPointer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {


SampleInfo* FirstChannel(const ProjektInfo* project)
{
    return project ? ListFirst<SampleInfo>(&project->pi_Samples) : nullptr;
}

// How many values from `position` on, up to and including the first louder than the threshold
// (all of them when none is).
int32_t ValuesUpToLoud(SampleInfo* channel, int32_t position, int32_t threshold)
{
    // Near the record's end fewer than kOverviewRatio values may be left. Without a loud one the
    // answer is still the full kOverviewRatio; -1 is kept for a pointer that could not be made.
    const int32_t n = std::min(kOverviewRatio, channel->si_Length - position);
    if (n <= 0)
        return kOverviewRatio;
    ScopedVPointer vp(CreateShortPointer(channel, position, VP_READ, VP_HERE, 0));
    if (!vp)
        return -1;
    int32_t read = kOverviewRatio;
    for (int32_t k = 0; k < n; ++k) {
        const float v = PeekSample(vp);
        if (std::fabs(v) > threshold) {
            read = k + 1;
            break;
        }
        // Never step past the last value: a pointer pushed beyond the record counts overruns.
        if (k + 1 < n)
            GetNextSample(vp);
    }
    return read;
}

} // namespace

// An amplitude ratio of 10^(dB/20) applied to the record's si_MaxValue and truncated: -20 dB with
// a maximum of 32767 gives 3276.
int32_t SilenceThresholdValue(const ProjektInfo* project, int32_t thresholdDb)
{
    const SampleInfo* first = FirstChannel(project);
    if (!first)
        return 0;
    return static_cast<int32_t>(std::pow(10.0, thresholdDb * 0.05) * first->si_MaxValue);
}

int32_t ScanSilenceForMarkers(ProjektInfo* project, const SilenceMarkerParams& params)
{
    if (!project || project->pi_Kind != PK_WAVE)
        return 0;
    SampleInfo* channel = FirstChannel(project);
    if (!channel || channel->si_BytesPerSample != 2 || !channel->si_SubSample)
        return 0;
    SampleInfo* overview = channel->si_SubSample;
    const int32_t threshold = SilenceThresholdValue(project, params.thresholdDb);
    const int64_t minLength = static_cast<int64_t>(project->pi_SampleRate * (params.minMs * 0.001));
    const int64_t c = ChannelsOfFlags(channel->si_Flags);
    const RangeInfo& r = project->pi_RangeInfo;
    const int64_t first = c * r.ri_Left / kOverviewRatio;
    int64_t count = (int64_t(r.ri_Right) - r.ri_Left) * c / kOverviewRatio;
    // A range too short to fill one overview value also ends here, because the division truncates.
    if (count <= 0) {
        MsgNeedRange();
        return 0;
    }
    if (first >= overview->si_Length)
        return 0;
    count = std::min<int64_t>(count, overview->si_Length - first);

    ScopedVPointer vp(CreateShortPointer(overview, static_cast<int32_t>(first), VP_READ, VP_HERE, 0));
    if (!vp)
        return 0;
    StartProgress(vp, static_cast<int32_t>(first), static_cast<int32_t>(first + count), kIdsSilenceScanProgress);
    uint32_t number = params.startNumber;
    int32_t made = 0;
    bool silent = false;
    int64_t run = 0;
    for (int64_t k = 0; k < count && ContinueFlag; ++k) {
        const int64_t i = first + k;
        const float v = PeekSample(vp);
        if (std::fabs(v) <= threshold) {
            silent = true;
            run += kOverviewRatio;
        } else if (silent) {
            if (run > minLength) {
                const int32_t j = ValuesUpToLoud(channel, static_cast<int32_t>(kOverviewRatio * i), threshold);
                if (j >= 0) {
                    char name[64];
                    // The prefix is cut to 40 characters so that the number always fits behind it
                    // in the buffer.
                    std::snprintf(name, sizeof name, "%.*s%lu", 40, params.prefix ? params.prefix : "",
                                  static_cast<unsigned long>(number));
                    // Back from values to frames: value 1000 of a two-channel record is frame 500.
                    const int32_t at = static_cast<int32_t>((kOverviewRatio * i + j) / c);
                    const RangeEntryDesc desc{at, at, 0, 0, name};
                    if (NewCursorEntry(project, &desc))
                        ++made;
                    ++number;
                }
            }
            silent = false;
            run = 0;
        }
        if (k + 1 < count)
            GetNextSample(vp);
    }
    // The markers are set one by one without a word to the windows: the marker bars show them
    // all at once.
    if (made)
        ProjektViews().MarkersChanged(project);
    return made;
}
