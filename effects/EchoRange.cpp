/*
 * Adds a decaying, repeating echo to samples in place, either on plain spans or on a record
 * through two sample pointers. EchoDelayFrames and CheckEchoRange count in frames, while the
 * kernels and EchoRecord count in single values, so the delay has to be multiplied by the channel
 * count in between. Integer samples are clamped, float samples are not.
 */
#include "effects/EchoRange.h"

#include "store/SampleInfo.h"
#include "store/ScopedVPointer.h"
#include "store/VPointer.h"

#include <algorithm>

namespace {

template <typename T>
void EchoInt(std::span<T> values, int32_t delayValues, int32_t decay, int32_t minValue,
             int32_t maxValue)
{
    // The sign is tested first, since a negative delay would turn into a huge size_t.
    if (delayValues < 0 || values.size() <= static_cast<size_t>(delayValues))
        return;
    // The read pointer trails the write pointer by the delay and passes over values that were
    // changed one delay earlier: that is what makes the echo repeat.
    for (size_t w = static_cast<size_t>(delayValues); w < values.size(); ++w) {
        const int64_t s = values[w - delayValues];
        // Multiplying before dividing keeps small values: 3 at 50 percent gives 150 / 100 = 1,
        // where dividing first would give 0. With a delay of 1 and a decay of 50, the values 1000,
        // 0, 0 become 1000, 500, 250.
        const int64_t d = values[w] + (s * decay) / 100;
        // Clamped in 64 bits before narrowing: 30000 + 20000 becomes 32767 with 16-bit limits
        // instead of wrapping. The limits must fit T, and minValue must not exceed maxValue.
        values[w] = static_cast<T>(std::clamp<int64_t>(d, minValue, maxValue));
    }
}

} // namespace

int32_t EchoDelayFrames(double rate, int32_t delayMs)
{
    // 22050 Hz and 5 ms give 110.25, so 110 frames.
    return static_cast<int32_t>(rate * delayMs / 1000.0);
}

int32_t CheckEchoRange(int64_t rangeFrames, int32_t delayFrames)
{
    // An equal length is refused too, because no value in the range would have a source one delay
    // earlier.
    return rangeFrames <= delayFrames ? kMsgRangeShorterThanDelay : 0;
}

void EchoValues16(std::span<int16_t> values, int32_t delayValues, int32_t decay, int32_t minValue,
                  int32_t maxValue)
{
    EchoInt(values, delayValues, decay, minValue, maxValue);
}

void EchoValues8(std::span<int8_t> values, int32_t delayValues, int32_t decay, int32_t minValue,
                 int32_t maxValue)
{
    EchoInt(values, delayValues, decay, minValue, maxValue);
}

void EchoValuesFloat(std::span<float> values, int32_t delayValues, int32_t decay)
{
    if (delayValues < 0 || values.size() <= static_cast<size_t>(delayValues))
        return;
    const float k = static_cast<float>(decay) * 0.01f;
    for (size_t w = static_cast<size_t>(delayValues); w < values.size(); ++w)
        values[w] = values[w] + values[w - delayValues] * k;
}

void EchoRecord(SampleInfo* record, int32_t writePos, int32_t readPos, int32_t count, int32_t decay)
{
    if (!record || count <= 0 || writePos < 0 || readPos < 0)
        return;
    // The later position sets the limit, so neither pointer runs past the end: length 1000, write
    // 900 and read 800 cut a count of 200 to 100.
    count = std::min(count, record->si_Length - std::max(writePos, readPos));
    if (count <= 0)
        return;
    ScopedVPointer r(CreateSamplePointer(record, readPos, VP_READ, VP_HERE, 0));
    ScopedVPointer w(r ? CreateSamplePointer(record, writePos, VP_READ | VP_WRITE | VP_REBUILD, VP_HERE, 0)
                       : nullptr);
    if (w) {
        StartProgress(w, writePos, writePos + count, kIdsEchoProgress);
        const bool isFloat = record->si_BytesPerSample == 4;
        // Without a usable value range in the record, the limits come from the sample width:
        // -128..127 for one byte, else -32768..32767.
        const bool limits = record->si_MaxValue > record->si_MinValue;
        const int64_t wide = record->si_BytesPerSample == 1 ? 128 : 32768;
        const int64_t lo = limits ? record->si_MinValue : -wide;
        const int64_t hi = limits ? record->si_MaxValue : wide - 1;
        const float k = static_cast<float>(decay) * 0.01f;
        for (int32_t i = 0; i < count && ContinueFlag; ++i) {
            const float s = GetNextSample(r);
            // Only peeked, so that the put below replaces this same value and then advances; both
            // pointers thus move one value per pass and keep their distance.
            const float d = PeekSample(w);
            if (isFloat) {
                PutNextSample(w, d + s * k);
            } else {
                const int64_t sum = static_cast<int64_t>(d) + (static_cast<int64_t>(s) * decay) / 100;
                PutNextSample(w, static_cast<float>(std::clamp(sum, lo, hi)));
            }
        }
    }
}
