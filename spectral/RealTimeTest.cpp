#include "spectral/RealTimeTest.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "effects/RealTimeTest.h"
#include "engine/play/PlayCycle.h"
#include "engine/EngineHooks.h"
#include "engine/play/Units.h"
#include "spectral/noise/Dehisser.h"
#include "spectral/fft/FftFilter.h"
#include "spectral/fft/FftFilterApply.h"
#include "spectral/noise/NoiseRemoval.h"
#include "spectral/SpectralParams.h"
#include "store/Lists.h"
#include "store/Lookup.h"
#include "store/Projekt.h"
#include "store/SampleInfo.h"
#include "store/SystemBase.h"

namespace {

constexpr int32_t kRtOutputValues = 131072;

// The mixer's attenuation step of the first open VIP, 0 without one.
int32_t FirstVipAttenuation()
{
    if (!SysBase)
        return 0;
    for (ProjektInfo* p : ListItems<ProjektInfo>(SysBase->sb_Projekts))
        if (IsVip(p))
            return p->pi_MixAttenuation;
    return 0;
}

} // namespace

bool SpectralPreviewPlays()
{
    const ProjektInfo* preview = FindPreviewProjekt();
    return PlayActive && preview && AOUTable[0].pu_Mode == UNIT_PROJECT && AOUTable[0].pu_Projekt == preview;
}

bool IsMonoSource(const ProjektInfo* project)
{
    int32_t records = 0;
    const SampleInfo* first = nullptr;
    for (SampleInfo* r : ListItems<SampleInfo>(project->pi_Samples)) {
        if (!first)
            first = r;
        ++records;
    }
    return records == 1 && first && first->si_Channels == 1;
}

int32_t ArmSpectralTest(ProjektInfo* project, int32_t layout, int32_t channel, bool stereo)
{
    const SampleInfo* first = ListFirst<SampleInfo>(&project->pi_Samples);
    if (!first)
        return 0;
    int32_t records = 0;
    for (SampleInfo* r : ListItems<SampleInfo>(project->pi_Samples)) {
        (void)r;
        ++records;
    }
    FftEngineControl& ctl = FftEngine();
    ctl.realTime = 1;
    ctl.restartState = kRestartWanted;
    WorkingSpectralParams.s.MorphFrame = 1.0f;
    ctl.rangeStart = project->pi_RangeInfo.ri_Left;
    ctl.rangeLength = project->pi_RangeInfo.ri_Right - project->pi_RangeInfo.ri_Left;
    ctl.testLayout = layout;
    ctl.testChannel = channel;
    return stereo ? (records == 2 ? 2 : first->si_Channels) : 1;
}

void StoreTestOutput(const float* values, int16_t* out, int32_t count)
{
    for (int32_t i = 0; i < count; ++i) {
        // The engine limits its output to the 16-bit range already; the guard only keeps a
        // stray value from becoming an undefined conversion. The cast truncates toward zero.
        const float v = values[i];
        out[i] = std::isfinite(v) ? static_cast<int16_t>(std::clamp(v, -32768.0f, 32767.0f)) : 0;
    }
}

int SpectralTestBufferRun(PU* unit, int32_t engineMode)
{
    if (!unit || !unit->pu_Projekt || unit->pu_Count <= 0)
        return 0;
    ProjektInfo* project = unit->pu_Projekt;
    const int32_t position = unit->pu_Position;
    // The ring step, the buffer cleared and the position moved on by one buffer.
    AdvanceTestBuffer(unit);
    auto* out = reinterpret_cast<int16_t*>(unit->pu_Data[unit->pu_Current]);
    FftEngineControl& ctl = FftEngine();
    // Without a range to loop over the engine does not run, and its output would be an old one.
    if (!out || !ctl.realTime || ctl.rangeLength <= 0)
        return 1;
    // The engine's real-time output holds at most kRtOutputValues.
    const int32_t values = std::min(unit->pu_Bytes / 2, kRtOutputValues);
    ctl.playPosition = position;
    ctl.valuesPerBuffer = values;
    project->pi_MixAttenuation = FirstVipAttenuation();
    if (engineMode == kFxNoiseRemoval)
        ApplyNoiseRemoval(project, NoiseRemovalNoiseProject(), 1, 1);
    else
        ApplyFftFilter(project, project, 1, 1, engineMode);
    if (const float* rt = FftRtOutput())
        StoreTestOutput(rt, out, values);
    return 1;
}

void FftFilterTestBuffer(PU* unit)
{
    SpectralTestBufferRun(unit, kFxFftFilter);
}

void NoiseRemovalTestBuffer(PU* unit)
{
    NoiseRemovalTestBufferRun(unit);
}

int DehisserTestBufferRun(PU* unit)
{
    return SpectralTestBufferRun(unit, kFxDehisser);
}

void DehisserTestBuffer(PU* unit)
{
    DehisserTestBufferRun(unit);
}
