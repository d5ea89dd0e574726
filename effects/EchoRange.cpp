#include "effects/EchoRange.h"

#include <algorithm>

namespace {

template <typename T>
void EchoInt(std::span<T> values, int32_t delayValues, int32_t decay, int32_t minValue,
             int32_t maxValue)
{
    if (delayValues < 0 || values.size() <= static_cast<size_t>(delayValues))
        return;
    // The read pointer trails the write pointer by the delay and passes over values that were
    // changed one delay earlier: that is what makes the echo repeat.
    for (size_t w = static_cast<size_t>(delayValues); w < values.size(); ++w) {
        const int64_t s = values[w - delayValues];
        const int64_t d = values[w] + (s * decay) / 100;
        values[w] = static_cast<T>(std::clamp<int64_t>(d, minValue, maxValue));
    }
}

} // namespace

int32_t EchoDelayFrames(double rate, int32_t delayMs)
{
    return static_cast<int32_t>(rate * delayMs / 1000.0);
}

int32_t CheckEchoRange(int64_t rangeFrames, int32_t delayFrames)
{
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
