/*
 * Finds quiet stretches in the selected range and brackets them with a marker pair "S" and "E".
 * MarkSilence takes the undo copy, then sends every 16-bit or float record to the scan for its
 * element type, with frame positions turned into value positions. The scan judges whole blocks by
 * their peak, so apart from the range start, markers fall on block boundaries.
 */
#include "effects/SilenceScan.h"

#include "edit/SaveAs.h"
#include "edit/WaveEdits.h"
#include "effects/SampleBlocks.h"
#include "store/Lists.h"
#include "store/PlayList.h"
#include "store/Projekt.h"
#include "store/ProjektViews.h"
#include "store/RecordCopy.h"
#include "store/SampleInfo.h"
#include "store/ScopedVPointer.h"
#include "store/VPointer.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr int32_t kSilenceUndoCode = 55;

void SetMarker(ProjektInfo* project, int32_t at, const char* name)
{
    const RangeEntryDesc desc{at, at, 0, 0, name};
    NewCursorEntry(project, &desc);
}

// Element access straight on the pointer's block: the scan reads every value of long ranges,
// so it walks a block's memory as the pointer would and crosses blocks through it.
template <class T>
int32_t Scan(ProjektInfo* project, SampleInfo* record, int32_t start, int32_t end, float threshold,
             int32_t minimum)
{
    // A missing record gives end 0 here, so the checks below can rely on end lying within the
    // record.
    end = std::min(end, record ? record->si_Length : 0);
    if (!project || !record || record->si_Length == 0 || start < 0 || start >= end)
        return 0;
    ScopedVPointer vp(CreateSamplePointer(record, start, VP_READ, VP_HERE, 0));
    if (!vp)
        return 0;
    StartProgress(vp, start, end, IdsSilenceScan);
    const int32_t c = ValuesPerFrame(record);
    int32_t made = 0;
    // The first value alone sets the starting state; the blocks are counted from the value after
    // it.
    bool quiet = std::fabs(static_cast<float>(*reinterpret_cast<const T*>(vp->vp_Pos))) < threshold;
    int32_t quietStart = start;
    int32_t pos = start + 1;
    if (pos < end)
        SkipSample(vp);
    while (pos < end && ContinueFlag) {
        const int32_t n = std::min(kSilenceBlock, end - pos);
        float peak = 0.0f;
        bool stuck = false;
        for (int32_t done = 0; done < n;) {
            const auto* p = reinterpret_cast<const T*>(vp->vp_Pos);
            // Values left in the pointer's block, the current one included; a scan block may span
            // several of them.
            const int32_t room = static_cast<int32_t>((vp->vp_BlockEnd - vp->vp_Pos) / int32_t(sizeof(T)));
            const int32_t take = std::min(n - done, room);
            for (int32_t k = 0; k < take; ++k)
                peak = std::max(peak, std::fabs(static_cast<float>(p[k])));
            done += take;
            // Onto the next value, never past the record's last one.
            if (pos + done >= end)
                break;
            if (take < room) {
                vp->vp_Pos += take * int32_t(sizeof(T));
            } else if (!NextPage(vp)) {
                // Without a next page the partly read block is dropped, so its incomplete peak
                // decides nothing.
                stuck = true;
                break;
            }
        }
        if (stuck)
            break;
        pos += n;
        // A peak equal to the threshold changes neither state. Markers are set only when a louder
        // block ends the run.
        if (quiet && peak > threshold) {
            quiet = false;
            // The length counts values, not frames, and pos already lies behind the loud block.
            // With c = 2, a run from value 200 to 1200 measures 1000 and is marked at frames 100
            // and 600.
            if (pos - quietStart > minimum) {
                SetMarker(project, quietStart / c, "S");
                SetMarker(project, pos / c, "E");
                made += 2;
            }
        } else if (!quiet && peak < threshold) {
            quiet = true;
            quietStart = pos;
        }
    }
    EndProgress();
    return made;
}

} // namespace

int32_t FindSilence16(ProjektInfo* project, SampleInfo* record, int32_t start, int32_t end, int32_t, int32_t,
                      int32_t threshold, int32_t minimum)
{
    if (!record || record->si_BytesPerSample != 2)
        return 0;
    return Scan<int16_t>(project, record, start, end, static_cast<float>(threshold), minimum);
}

int32_t FindSilenceFloat(ProjektInfo* project, SampleInfo* record, int32_t start, int32_t end, int32_t, int32_t,
                         int32_t threshold, int32_t minimum)
{
    if (!record || record->si_BytesPerSample != 4)
        return 0;
    // Float samples are compared on a scale where 32768 becomes 1.0, so a threshold of 16384 turns
    // into 0.5.
    return Scan<float>(project, record, start, end, static_cast<float>(threshold / 32768.0), minimum);
}

int32_t MarkSilence(ProjektInfo* project)
{
    if (!project || project->pi_Length == 0)
        return 0;
    const int32_t l = project->pi_RangeInfo.ri_Left, r = project->pi_RangeInfo.ri_Right;
    if (l == r) {
        MsgNeedRange();
        return -1;
    }
    // The copy precedes the first marker, so a failure here returns with the project's markers
    // unchanged.
    if (!TakeUndoCopy(project, l, r, l, r, 1, kSilenceUndoCode))
        return -1;
    std::vector<SampleInfo*> records;
    for (SampleInfo* s : ListItems<SampleInfo>(project->pi_Samples))
        records.push_back(s);
    int32_t made = 0;
    const int32_t count = static_cast<int32_t>(records.size());
    for (int32_t i = 0; i < count; ++i) {
        SampleInfo* s = records[i];
        const int32_t c = ValuesPerFrame(s);
        if (s->si_BytesPerSample == 2)
            made += FindSilence16(project, s, l * c, r * c, i, count, kSilenceThreshold, kSilenceMinimum);
        else if (s->si_BytesPerSample == 4)
            made += FindSilenceFloat(project, s, l * c, r * c, i, count, kSilenceThreshold, kSilenceMinimum);
    }
    // An Escape during one record also keeps the scans of the later ones from running, as they
    // test the same flag. It is set again only after the last record; markers made before the stop
    // remain and are counted.
    ContinueFlag = 1;
    ProjektViews().MarkersChanged(project);
    ++project->pi_Changes;
    return made;
}
