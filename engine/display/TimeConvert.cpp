#include "engine/display/TimeConvert.h"

#include "store/Projekt.h"

int64_t MsToSamples(const ProjektInfo* project, int64_t milliseconds)
{
    if (!project || project->pi_SampleRate <= 0)
        return 0;
    return static_cast<int64_t>(static_cast<double>(milliseconds) * project->pi_SampleRate * 0.001);
}

int64_t SamplesToMs(const ProjektInfo* project, int64_t samples)
{
    // A project without a rate has no time scale: no time rather than a division by zero.
    if (!project || project->pi_SampleRate <= 0)
        return 0;
    return samples * 1000 / project->pi_SampleRate;
}
