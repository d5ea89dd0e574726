/*
 * Turns a dB level into a symmetric vertical extent of the project's current range. Both functions
 * scale the first record's maximum by the level, change top and bottom in a copy of the range,
 * apply that copy and then store the resulting range as the previous one.
 */
#include "effects/ThresholdLines.h"

#include "edit/RangesMarkers.h"
#include "store/Lists.h"
#include "store/Projekt.h"
#include "store/SampleInfo.h"

#include <cmath>

void ShowThresholdLines(ProjektInfo* project, int32_t levelDb)
{
    if (!project || project->pi_Kind != PK_WAVE)
        return;
    const SampleInfo* first = ListFirst<SampleInfo>(&project->pi_Samples);
    if (!first)
        return;
    // The factor 0.05 is 1/20, the amplitude form of dB: -20 dB of a maximum of 32767 gives
    // 3276.7, cut to 3276.
    const int32_t level = static_cast<int32_t>(std::pow(10.0, levelDb * 0.05) * first->si_MaxValue);
    RangeInfo r = project->pi_RangeInfo;
    r.ri_Top = level;
    r.ri_Bottom = -level;
    ChangeProjektRange(project, r, 1);
    project->pi_PrevRangeInfo = project->pi_RangeInfo;
}

void ShowDeclipThreshold(ProjektInfo* project, double levelDb)
{
    if (!project || (project->pi_Kind != PK_WAVE && project->pi_Kind != PK_VIP))
        return;
    const SampleInfo* first = ListFirst<SampleInfo>(&project->pi_Samples);
    if (!first)
        return;
    const int32_t level = static_cast<int32_t>(std::pow(10.0, levelDb * 0.05) * first->si_MaxValue);
    RangeInfo r = project->pi_RangeInfo;
    r.ri_Top = level;
    r.ri_Bottom = -level;
    ChangeProjektRange(project, r, 1);
    project->pi_PrevRangeInfo = project->pi_RangeInfo;
}
