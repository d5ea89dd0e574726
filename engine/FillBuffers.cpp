/*
 * Works out which samples a unit plays, steps it through them buffer by buffer, and writes a
 * project's cached pages out. ComputePlayRange sets the range and position that FillOutputBuffer
 * then advances, so it has to run first. The fill clears its target buffer and moves the position;
 * pu_EndState records that a stop mode has reached its end.
 */
#include "engine/FillBuffers.h"

#include <algorithm>
#include <cstring>

#include "engine/Units.h"
#include "store/Settings.h"
#include "store/PageCache.h"
#include "store/PlayList.h"
#include "store/Projekt.h"

int ComputePlayRange(PU* unit)
{
    ProjektInfo* project = unit ? unit->pu_Projekt : nullptr;
    if (!project)
        return 0;
    const int32_t l = project->pi_RangeInfo.ri_Left;
    const int32_t r = project->pi_RangeInfo.ri_Right;
    const int32_t n = project->pi_Length;
    const int32_t p = Settings.PreRollSamples;
    const bool reverse = (unit->pu_PlayMode & PM_REVERSE) != 0;
    // The direction bit is removed because the modes below are compared by equality.
    const int32_t mode = unit->pu_PlayMode & ~PM_REVERSE;
    int32_t s, e;
    if (mode & PM_OUTSIDE) {
        s = reverse ? std::max(l, r) : 0;
        e = reverse ? n : std::min(l, r);
    } else if (mode == PM_WHOLE) {
        s = 0;
        e = n;
    } else if (mode == PM_PRELISTEN) {
        s = l;
        e = std::min(l + p, n);
    } else if (mode == PM_POSTLISTEN) {
        s = std::max(l, r);
        e = std::min(r + p, n);
    } else if (mode == PM_PREROLL || mode == PM_SKIP_RANGE) {
        // Clamped at the project start: with the range at 1000 and a pre-roll of 4000, playback
        // runs from 0 to 1000.
        s = std::max(l - p, 0);
        e = std::min(l, r);
    } else if (mode == PM_PREROLL_END) {
        s = std::max(r - p, 0);
        e = r;
    } else {
        s = std::min(l, r);
        e = std::max(l, r);
    }
    // An empty range means a bare cursor: forward plays from it to the project end, or the whole
    // project if it is already there; reverse covers 0 up to it.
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
    // A position inside the range is kept. The end itself counts as outside, since nothing is left
    // to play forward from it.
    if (unit->pu_Position >= unit->pu_RangeEnd || unit->pu_Position < unit->pu_RangeStart)
        unit->pu_Position = reverse ? unit->pu_RangeEnd : unit->pu_RangeStart;
    return unit->pu_RangeEnd > unit->pu_RangeStart ? 1 : 0;
}

int FillOutputBuffer(PU* unit, int, int32_t index, int32_t)
{
    if (!unit || !unit->pu_Projekt)
        return 0;
    unit->pu_ReadFrames = unit->pu_Frames;
    unit->pu_WriteIndex = 0;
    // The first fill after a preload (pu_Current 100) starts the ring at buffer 0.
    if (++unit->pu_Current >= unit->pu_Count)
        unit->pu_Current = 0;
    if (uint8_t* target = unit->pu_Data[unit->pu_Current])
        std::memset(target, 0, static_cast<size_t>(unit->pu_Bytes));

    // Forward through the range: on past its end in a stop mode (silence from there on), else
    // round the loop.
    if (unit->pu_EndState == END_PLAYING) {
        const int32_t left = unit->pu_RangeEnd - unit->pu_Position;
        const int32_t want = unit->pu_ReadFrames;
        // Strictly greater, so a buffer that ends exactly on the range end already stops or wraps
        // in this call.
        if (left > want) {
            unit->pu_Position += want;
        } else if (unit->pu_PlayMode & PM_STOP_MODES) {
            unit->pu_Position = unit->pu_RangeEnd;
            unit->pu_EndState = END_SILENCE;
        } else {
            const int32_t len = unit->pu_RangeEnd - unit->pu_RangeStart;
            // With range 1000 to 5000, position 4800 and 500 frames wanted, 200 remain, so the
            // position becomes 1300. The modulo covers loops shorter than one buffer.
            unit->pu_Position = len > 0 ? unit->pu_RangeStart + (want - left) % len : unit->pu_RangeStart;
        }
    }
    // This index picks the instance and is separate from the ring position pu_Current.
    if (index >= 0 && index < MaxUnitBuffers && unit->pu_Instances[index])
        unit->pu_Instances[index]->wi_Frames = unit->pu_ReadFrames;
    return 1;
}

void FlushProjectPages(ProjektInfo* project)
{
    if (!project)
        return;
    if (project->pi_Kind == PK_VIP) {
        // A VIP's objects can refer to different samples, so each object's sample is checked for
        // MEM_HD by itself.
        for (SampleInfo* track : ListItems<SampleInfo>(project->pi_Samples))
            for (PlayListEntry* object : ListItems<PlayListEntry>(track->si_Objects))
                if (object->pl_Sample && (object->pl_Sample->si_Flags & MEM_HD))
                    WriteAllPagesForSI(object->pl_Sample);
        return;
    }
    // For other kinds the first sample's flag decides for the whole project; without a sample
    // nothing is written.
    SampleInfo* first = GetProjektSample(project, 0);
    if (first && (first->si_Flags & MEM_HD))
        WriteAllPagesForProjekt(project);
}
