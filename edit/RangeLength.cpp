/*
 * Lays the length of a stored range at the start of the project's current range. A number becomes
 * a name to look up, then a copy of the current range is changed and stored in one call before
 * playback restarts.
 */
#include "edit/RangeLength.h"

#include "edit/RangesMarkers.h"
#include "engine/play/PlayControl.h"
#include "store/Lists.h"
#include "store/PlayList.h"
#include "store/Projekt.h"
#include "store/SampleInfo.h"
#include "store/SystemBase.h"

#include <algorithm>
#include <cstdio>

namespace {

// A range entry with this flag keeps the current range's ends: only its value band applies.
constexpr uint32_t kEntryKeepsEnds = 0x40;

} // namespace

void RecallRangeLength(ProjektInfo* project, int32_t n)
{
    if (!project)
        return;
    char name[16];
    std::snprintf(name, sizeof name, "F%d", static_cast<int>(n));
    if (const PlayListEntry* entry = FindRangeByName(project, name))
        ApplyRangeLength(project, entry);
}

void ApplyRangeLength(ProjektInfo* project, const PlayListEntry* entry)
{
    if (!project || !entry)
        return;
    RangeInfo r = project->pi_RangeInfo;
    if (!(entry->pl_Flags & kEntryKeepsEnds)) {
        // The sum is made in 64 bits so it cannot wrap before the clamp. From left 1000, an entry
        // 200 to 700 gives right 1500, or 1200 in a project of 1200 frames.
        const int64_t right = int64_t(r.ri_Left) + (int64_t(entry->pl_Right) - entry->pl_Left);
        r.ri_Right = static_cast<int32_t>(std::clamp<int64_t>(right, INT32_MIN, project->pi_Length));
    }
    const SampleInfo* first = ListFirst<SampleInfo>(&project->pi_Samples);
    if (project->pi_VerticalLock && first) {
        r.ri_Bottom = first->si_MinValue;
        r.ri_Top = first->si_MaxValue;
    } else {
        r.ri_Bottom = entry->pl_Bottom;
        r.ri_Top = entry->pl_Top;
    }
    if (r.ri_StartChannel == -1 && r.ri_EndChannel == -1) {
        r.ri_StartChannel = 0;
        // A pi_Mode of 4 gives channels 0 to 3.
        r.ri_EndChannel = project->pi_Mode - 1;
    }
    ChangeProjektRange(project, r, 1);
    RestartPlay(project);
    if (SysBase)
        SysBase->sb_ActiveProjekt = project;
    project->pi_CurrentRange = nullptr;
}
