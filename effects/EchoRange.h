#pragma once
// The destructive feedback echo of the echo command: every value is added, scaled by the decay
// percentage, to the value one delay later. Because the later value is read again after it was
// changed, the echo repeats with falling level until the range ends:
// y[k] = x[k] + y[k - D] * decay / 100 for k >= D, y = x before D.
//
// The kernels work on the values of one channel record's range in place; for an interleaved
// record the delay counts values (channels x frames), so each channel echoes into itself.
// The mixer's live echo (engine/kernels/Echo) runs on a ring buffer between play buffers and is a
// different effect. Any thread; no shared state.

#include <cstdint>
#include <span>

// "Der markierte Bereich ist kürzer als das Delay!"
inline constexpr int32_t kMsgRangeShorterThanDelay = 61353;

// D in frames: rate x delay / 1000, truncated.
int32_t EchoDelayFrames(double rate, int32_t delayMs);
// 0 when a range of rangeFrames can take an echo of delayFrames, else the message to show
// (a range not longer than the delay is refused).
int32_t CheckEchoRange(int64_t rangeFrames, int32_t delayFrames);

// delayValues = channels x D. 8- and 16-bit: (s x decay) / 100 in integers, truncated toward
// zero, the sum clamped; float: d + s x decay x 0.01. Nothing happens unless the span is longer
// than the delay.
void EchoValues16(std::span<int16_t> values, int32_t delayValues, int32_t decay, int32_t minValue,
                  int32_t maxValue);
void EchoValues8(std::span<int8_t> values, int32_t delayValues, int32_t decay, int32_t minValue,
                 int32_t maxValue);
void EchoValuesFloat(std::span<float> values, int32_t delayValues, int32_t decay);

struct SampleInfo;

// "Beim Bilden des Echos"
inline constexpr int kIdsEchoProgress = 61332;

// The echo on a channel record: for count values, the value at the read position (which trails
// the write position by the delay) is added, scaled, to the value at the write position; both
// positions advance by one value. Integer records clamp to their limits, float records do not.
// Stops when ContinueFlag is cleared. GUI thread only.
void EchoRecord(SampleInfo* record, int32_t writePos, int32_t readPos, int32_t count, int32_t decay);
