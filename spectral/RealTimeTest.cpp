#include "spectral/RealTimeTest.h"

#include "effects/RealTimeTest.h"
#include "engine/EngineHooks.h"

void FftFilterTestBuffer(PU* unit)
{
    AdvanceTestBuffer(unit);
}

void NoiseRemovalTestBuffer(PU* unit)
{
    AdvanceTestBuffer(unit);
}

void DehisserTestBuffer(PU* unit)
{
    AdvanceTestBuffer(unit);
}

void InstallSpectralEngineHooks()
{
    gEngineHooks.FftFilterTestBuffer = &FftFilterTestBuffer;
    gEngineHooks.NoiseRemovalTestBuffer = &NoiseRemovalTestBuffer;
    gEngineHooks.DehisserTestBuffer = &DehisserTestBuffer;
}
