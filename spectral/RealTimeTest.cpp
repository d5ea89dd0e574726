#include "spectral/RealTimeTest.h"

#include "effects/RealTimeTest.h"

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
