/*
 * Moves stretches of a record to and from float spans through one virtual sample pointer, and
 * answers the width and channel questions needed around that. Both transfers step through all
 * values but the last and touch that one in place, so a stretch may end exactly at the record's
 * end.
 */
#include "effects/SampleBlocks.h"

#include "store/SampleInfo.h"
#include "store/ScopedVPointer.h"
#include "store/VPointer.h"

#include <algorithm>

int ReadValues(SampleInfo* record, int32_t position, std::span<float> out)
{
    // Has to come before the size() - 1 below, which would wrap to a huge count on an empty span.
    if (out.empty())
        return 1;
    ScopedVPointer vp(CreateSamplePointer(record, position, VP_READ, VP_HERE, 0));
    if (!vp)
        return 0;
    const size_t last = out.size() - 1;
    for (size_t i = 0; i < last; ++i)
        out[i] = GetNextSample(vp);
    // The last value is peeked: a step past the record's end would count an overrun.
    out[last] = PeekSample(vp);
    return 1;
}

int WriteValues(SampleInfo* record, int32_t position, std::span<const float> values, bool dithered)
{
    if (values.empty())
        return 1;
    ScopedVPointer vp(CreateSamplePointer(record, position, VP_WRITE | VP_REBUILD, VP_HERE, 0));
    if (!vp)
        return 0;
    const size_t last = values.size() - 1;
    if (dithered) {
        for (size_t i = 0; i < last; ++i)
            PutNextSampleDithered(vp, values[i]);
        PokeSampleDithered(vp, values[last]);
    } else {
        for (size_t i = 0; i < last; ++i)
            PutNextSample(vp, values[i]);
        PokeSample(vp, values[last]);
    }
    return 1;
}

bool IsFloatRecord(const SampleInfo* record)
{
    return record->si_BytesPerSample == 4;
}

float RecordMin(const SampleInfo* record)
{
    // Any width but one byte gets the 16-bit limits, float records included, so ask IsFloatRecord
    // first.
    return record->si_BytesPerSample == 1 ? -128.0f : -32768.0f;
}

float RecordMax(const SampleInfo* record)
{
    return record->si_BytesPerSample == 1 ? 127.0f : 32767.0f;
}

int32_t ValuesPerFrame(const SampleInfo* record)
{
    return record->si_Channels == 2 ? 2 : 1;
}
