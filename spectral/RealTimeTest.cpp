#include "spectral/RealTimeTest.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "effects/RealTimeTest.h"
#include "engine/EngineHooks.h"
#include "engine/Units.h"
#include "spectral/Dehisser.h"
#include "spectral/FftFilter.h"
#include "store/Lists.h"
#include "store/Projekt.h"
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

void FftFilterTestBuffer(PU* unit)
{
    AdvanceTestBuffer(unit);
}

void NoiseRemovalTestBuffer(PU* unit)
{
    AdvanceTestBuffer(unit);
}

int DehisserTestBufferRun(PU* unit)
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
    ApplyFftFilter(project, project, 1, 1, kFxDehisser);
    const float* rt = FftRtOutput();
    if (!rt)
        return 1;
    for (int32_t i = 0; i < values; ++i) {
        // The engine limits its output to the 16-bit range already; the guard only keeps a
        // stray value from becoming an undefined conversion.
        const float v = rt[i];
        out[i] = std::isfinite(v) ? static_cast<int16_t>(std::clamp(v, -32768.0f, 32767.0f)) : 0;
    }
    return 1;
}

void DehisserTestBuffer(PU* unit)
{
    DehisserTestBufferRun(unit);
}
