/*
 * Runs the dynamics processor on a project for two uses: a destructive run over a range, and one
 * buffer at a time for the test playback. Both hand the project's first sample record to
 * DynamicsProcess; a non-null output pointer there selects the test. Gain and previous peak stay
 * in the parameter record between calls, so consecutive test buffers join without a gain jump.
 */
#include "effects/DynamicsEffect.h"

#include "effects/Distortion.h"
#include "effects/DynamicsProcess.h"
#include "effects/EffectServices.h"
#include "effects/SampleBlocks.h"
#include "effects/RealTimeTest.h"
#include "engine/play/OutputUnits.h"
#include "engine/play/Units.h"
#include "store/Lists.h"
#include "store/Overview.h"
#include "store/Projekt.h"
#include "store/SampleInfo.h"
#include "store/VPointer.h"

DynamicsParams gDynamicsParams;

int ApplyDynamics(ProjektInfo* project, DynamicsParams& params, int32_t first, int32_t frames,
                  int32_t destination)
{
    if (!project)
        return 0;
    AbortCheckOn = 1;
    // Must be nonzero before the run, because the block loop tests it before each block and would
    // otherwise process nothing.
    ContinueFlag = 1;
    SampleInfo* record = ListFirst<SampleInfo>(&project->pi_Samples);
    SampleInfo* partner = record ? ListNext<SampleInfo>(record) : nullptr;
    const int result =
        record ? DynamicsProcess(params, record, partner, first, frames, destination, nullptr, GetProjectRate(project))
               : -1;
    FreeCompressorCurve(&params);
    // Kept across the overview rebuild, so that callers still see whether the run itself was
    // stopped.
    const int32_t cont = ContinueFlag;
    BuildAllSubSamples(project, 1);
    ContinueFlag = cont;
    AbortCheckOn = 0;
    ++project->pi_Changes;
    EffectRedraw(project);
    EffectRedrawVips(project, 0);
    EffectSave(project);
    // A stopped run or an empty range also counts as 1; a project without records gives 0.
    return result == 1 ? 1 : 0;
}

int DynamicsTestBuffer(PU* unit)
{
    if (!unit || !unit->pu_Projekt)
        return 0;
    AdvanceTestBuffer(unit);
    // Start of the buffer to fill: position 4096 with 1024 frames gives 3072.
    const int32_t position = unit->pu_Position - unit->pu_Frames;
    SampleInfo* record = ListFirst<SampleInfo>(&unit->pu_Projekt->pi_Samples);
    auto* out = reinterpret_cast<int16_t*>(unit->pu_Data[unit->pu_Current]);
    if (!record || !out || position < 0)
        return 1;
    // The buffer holds as many frames as the unit's channels allow of the record's channels.
    const int32_t frames = unit->pu_Bytes / 2 / ValuesPerFrame(record);
    DynamicsProcess(gDynamicsParams, record, nullptr, position, frames, position, out,
                    GetProjectRate(unit->pu_Projekt));
    return 1;
}
