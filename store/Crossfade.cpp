/*
 * Mixes the start of a clip into a stretch of the target through three sequential pointers: two
 * readers, one on each record, and a writer over the stretch that the first reader covers.
 * CrossfadeSample makes the pointers, picks the loop by the clip's element size, then releases
 * them before it rebuilds the target's overview. Both integer sizes share one loop; any other size
 * takes the float loop.
 */
#include "store/Crossfade.h"

#include "store/Overview.h"
#include "store/SampleInfo.h"
#include "store/ScopedVPointer.h"
#include "store/VPointer.h"

namespace {

// The integer loop of 8- and 16-bit data: the gains are 32-bit fractions of 2^31 of which the
// upper 16 bits multiply, so target + clip gain never exceed 1.0 and the sum stays in range.
void CrossfadeIntegerSamples(VPointer* fadeOut, VPointer* fadeIn, VPointer* writer, int32_t count)
{
    if (count <= 0)
        return;
    // The division drops the remainder, but both gains move by the same step, so their sum stays
    // exactly 2^31. For count 4 the step is 0x20000000.
    const uint32_t step = 0x80000000u / uint32_t(count);
    uint32_t outGain = 0x80000000u;
    uint32_t inGain = 0;
    for (int32_t i = 0; i < count && ContinueFlag == 1; ++i) {
        const int32_t a = int32_t(GetNextSample(fadeOut));
        const int32_t b = int32_t(GetNextSample(fadeIn));
        // With count 4, a = 1000 and b = -1000, the second sample has gains 24576 and 8192:
        // 16384000 >> 15 gives 500.
        const int32_t mixed = (a * int32_t(outGain >> 16) + b * int32_t(inGain >> 16)) >> 15;
        PutNextSample(writer, float(mixed));
        outGain -= step;
        inGain += step;
    }
}

} // namespace

void CrossfadeShortSamples(VPointer* fadeOut, VPointer* fadeIn, VPointer* writer, int32_t count)
{
    CrossfadeIntegerSamples(fadeOut, fadeIn, writer, count);
}

void CrossfadeByteSamples(VPointer* fadeOut, VPointer* fadeIn, VPointer* writer, int32_t count)
{
    CrossfadeIntegerSamples(fadeOut, fadeIn, writer, count);
}

void CrossfadeFloatSamples(VPointer* fadeOut, VPointer* fadeIn, VPointer* writer, int32_t count)
{
    if (count <= 0)
        return;
    const float step = 1.0f / float(count);
    float outGain = 1.0f;
    float inGain = 0.0f;
    for (int32_t i = 0; i < count && ContinueFlag == 1; ++i) {
        const float a = GetNextSample(fadeOut);
        const float b = GetNextSample(fadeIn);
        PutNextSample(writer, a * outGain + b * inGain);
        outGain -= step;
        inGain += step;
    }
}

int CrossfadeSample(SampleInfo* clip, SampleInfo* target, int32_t position, int32_t count)
{
    if (!clip || !target)
        return 0;
    // Nothing to fade counts as success, and no pointer is made.
    if (count == 0)
        return 1;
    const int32_t elem = clip->si_BytesPerSample;
    ScopedVPointer fadeOut(CreateVPointer(target, position, VP_READ, elem, VP_HERE, 0));
    ScopedVPointer fadeIn(CreateVPointer(clip, 0, VP_READ, elem, VP_HERE, 0));
    ScopedVPointer writer(CreateVPointer(target, position, VP_WRITE | VP_REBUILD, elem, VP_HERE, 0));
    const bool ok = fadeOut && fadeIn && writer;
    if (ok) {
        switch (elem) {
        case 1:
            CrossfadeByteSamples(fadeOut, fadeIn, writer, count);
            break;
        case 2:
            CrossfadeShortSamples(fadeOut, fadeIn, writer, count);
            break;
        default:
            CrossfadeFloatSamples(fadeOut, fadeIn, writer, count);
            break;
        }
    }
    // The crossfade's last page goes back before the overview is built over it.
    writer.Reset();
    fadeIn.Reset();
    fadeOut.Reset();
    if (ok && target->si_SubSample)
        BuildWholeSubSample(target, 0);
    // A fade that ContinueFlag stopped early also returns 1; the samples written until then stay
    // mixed.
    return ok ? 1 : 0;
}
