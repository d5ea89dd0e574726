/*
 * Shifts one edge of the current range to the nearest sign change of the first record in a chosen
 * direction. MoveRangeToZeroCrossing converts the edges from frames to value positions, lets one
 * of the two finders scan from the edge, corrects the finder's offset and converts back. The
 * finders return positions displaced by one frame or more, so a result is not an edge until the
 * caller has subtracted c or added 2c.
 */
#include "effects/ZeroCrossings.h"

#include "edit/RangesMarkers.h"
#include "store/Lists.h"
#include "store/Projekt.h"
#include "store/SampleInfo.h"
#include "store/ScopedVPointer.h"
#include "store/VPointer.h"

#include <algorithm>
#include <utility>

namespace {

int32_t ValuesPerFrame(const SampleInfo* record)
{
    return ChannelsOfFlags(record->si_Flags);
}

// The other sign; from zero every non-zero value counts, toward zero none does.
bool SignChanges(float from, float to)
{
    return (from >= 0.0f && to < 0.0f) || (from <= 0.0f && to > 0.0f);
}

} // namespace

int32_t FindNextZeroCrossing(SampleInfo* record, int32_t p)
{
    if (!record)
        return p;
    const int32_t c = ValuesPerFrame(record);
    const int32_t len = record->si_Length;
    if (p < 0 || p >= len)
        return p + c;
    ScopedVPointer vp(CreateSamplePointer(record, p, VP_READ, VP_HERE, 0));
    if (!vp)
        return p + c;
    const float s0 = PeekSample(vp);
    int32_t result = len;
    // Never step past the last value: a pointer pushed beyond the record counts overruns.
    for (int32_t q = p; q + c < len;) {
        // Stepping a whole frame keeps the comparison on the channel it started with.
        for (int32_t i = 0; i < c; ++i)
            GetNextSample(vp);
        q += c;
        if (SignChanges(s0, PeekSample(vp))) {
            result = q + c;
            break;
        }
    }
    return result;
}

int32_t FindPrevZeroCrossing(SampleInfo* record, int32_t p)
{
    if (!record)
        return p;
    const int32_t c = ValuesPerFrame(record);
    if (p - c < 0)
        return -2 * c;
    if (p - c >= record->si_Length)
        return p - 2 * c;
    ScopedVPointer vp(CreateSamplePointer(record, p - c, VP_READ, VP_HERE, 0));
    if (!vp)
        return -2 * c;
    const float s0 = PeekSample(vp);
    int32_t result = -2 * c;
    for (int32_t q = p - c; q - c >= 0;) {
        for (int32_t i = 0; i < c; ++i)
            GetPrevSample(vp);
        q -= c;
        if (SignChanges(s0, PeekSample(vp))) {
            result = q - c;
            break;
        }
    }
    return result;
}

void MoveRangeToZeroCrossing(ProjektInfo* project, int mode)
{
    if (!project || project->pi_Kind != PK_WAVE || project->pi_Length <= 0)
        return;
    SampleInfo* record = ListFirst<SampleInfo>(&project->pi_Samples);
    if (!record)
        return;
    const int32_t c = ValuesPerFrame(record);
    RangeInfo r = project->pi_RangeInfo;
    // The edges may be stored in either order, and the products are 64-bit because a stereo edge
    // doubles.
    int64_t lo = int64_t(c) * std::min(r.ri_Left, r.ri_Right);
    int64_t hi = int64_t(c) * std::max(r.ri_Left, r.ri_Right);
    auto at = [](int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
    switch (mode) {
    case 0:
        // In mono, with the edge at 100 and the sign change at 107, the finder returns 108 and the
        // edge becomes 107.
        hi = int64_t(FindNextZeroCrossing(record, at(hi))) - c;
        break;
    case 1:
        lo = int64_t(FindNextZeroCrossing(record, at(lo))) - c;
        break;
    case 2:
        // In mono, with the edge at 100, the scan compares against value 99; if the other sign was
        // last seen at 92, the finder returns 91 and the edge becomes 93.
        hi = int64_t(FindPrevZeroCrossing(record, at(hi))) + 2 * c;
        break;
    case 3:
        lo = int64_t(FindPrevZeroCrossing(record, at(lo))) + 2 * c;
        break;
    default:
        return;
    }
    // A moved edge can pass the other one, for instance an end searched backward beyond the start.
    if (hi < lo)
        std::swap(lo, hi);
    r.ri_Left = at(std::clamp<int64_t>(lo / c, 0, project->pi_Length));
    r.ri_Right = at(std::clamp<int64_t>(hi / c, 0, project->pi_Length));
    ChangeProjektRange(project, r, 1);
}
