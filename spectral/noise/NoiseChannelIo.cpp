// One channel of a record as floats.

#include "spectral/noise/NoiseChannelIo.h"

#include <algorithm>
#include <cstring>

#include "store/SampleInfo.h"
#include "store/ScopedVPointer.h"
#include "store/VPointer.h"

// Moves one channel of a sample record to or from a float array, counting in frames while the
// record counts in elements. Reading and writing take the same course: Inside clips the request to
// the frames ChannelFrames reports, a sample pointer is set on the first element, and the loop
// advances by `stride` elements per frame. A request wholly outside the channel succeeds without
// making a pointer.
int32_t ChannelFrames(const SampleInfo* record, int32_t stride)
{
    if (!record || stride <= 0)
        return 0;
    return record->si_Length / stride;
}

namespace {

// The part of [first, first + count) that lies inside the channel: [from, to).
void Inside(const SampleInfo* record, int64_t first, int32_t count, int32_t stride, int64_t* from, int64_t* to)
{
    const int64_t frames = ChannelFrames(record, stride);
    *from = std::max<int64_t>(first, 0);
    *to = std::min<int64_t>(first + count, frames);
}

} // namespace

bool ReadChannelValues(SampleInfo* record, int64_t first, int32_t count, int32_t stride, int32_t offset,
                       float scale, float* out)
{
    // Must precede the memset, where a negative count cast to size_t would become a huge length.
    if (count <= 0)
        return true;
    std::memset(out, 0, sizeof(float) * static_cast<size_t>(count));
    if (!record)
        return false;
    int64_t from = 0, to = 0;
    Inside(record, first, count, stride, &from, &to);
    if (from >= to)
        return true;
    ScopedVPointer vp(CreateSamplePointer(record, static_cast<int32_t>(from * stride + offset), VP_READ, VP_HERE, 0));
    if (!vp)
        return false;
    const int64_t lastElement = record->si_Length - 1;
    for (int64_t f = from; f < to; ++f) {
        // Indexing by f - first keeps clipped requests aligned: with first = -3, frame 0 lands in
        // out[3] and the three values before it stay 0.
        out[f - first] = PeekSample(vp) * scale;
        // Never step past the record's last value.
        const int64_t next = (f + 1) * stride + offset;
        if (f + 1 < to && next <= lastElement)
            for (int32_t s = 0; s < stride; ++s)
                SkipSample(vp);
    }
    return true;
}

bool WriteChannelValues(SampleInfo* record, int64_t first, int32_t count, int32_t stride, int32_t offset,
                        const float* values)
{
    if (!record)
        return false;
    int64_t from = 0, to = 0;
    Inside(record, first, count, stride, &from, &to);
    if (from >= to)
        return true;
    ScopedVPointer vp(
        CreateSamplePointer(record, static_cast<int32_t>(from * stride + offset), VP_READ | VP_WRITE | VP_REBUILD, VP_HERE, 0));
    if (!vp)
        return false;
    const int64_t lastElement = record->si_Length - 1;
    for (int64_t f = from; f < to; ++f) {
        PokeSample(vp, values[f - first]);
        const int64_t next = (f + 1) * stride + offset;
        if (f + 1 < to && next <= lastElement)
            for (int32_t s = 0; s < stride; ++s)
                SkipSample(vp);
    }
    return true;
}
