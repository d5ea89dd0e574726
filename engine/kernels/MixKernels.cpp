/*
 * Scales, mixes, mutes and meters interleaved stereo buffers in place, over exactly the counts and
 * strides the caller gives. The 16-bit gain and cross-feed record clipping in global counters that
 * grow from call to call, so a caller zeroes them with ResetOverloadCounters before a buffer and
 * reads them after it. Silencing and metering each have a 16-bit and a float version behind a
 * chooser that reads OutputResolution, where 2 selects float. Peaks travel through the caller's
 * variables, so one measurement can span several calls.
 */
#include "engine/kernels/MixKernels.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "engine/kernels/CpuInfo.h"
#include "engine/play/OutputUnits.h"
#include "engine/play/PlayControl.h"
#include "store/Projekt.h"

int32_t OverloadLeft = 0;
int32_t OverloadRight = 0;
int32_t OverloadEither = 0;
EchoParameters ClassicEchoParameters = {};

void ResetOverloadCounters()
{
    OverloadLeft = OverloadRight = OverloadEither = 0;
}

namespace {

// A value exactly at 32767 or -32768 passes uncounted, so the counter tells clamped samples, not
// merely loud ones.
inline int16_t Saturate16(int32_t v, int32_t& counter)
{
    if (v > 32767) {
        ++counter;
        return 32767;
    }
    if (v < -32768) {
        ++counter;
        return -32768;
    }
    return static_cast<int16_t>(v);
}

} // namespace

bool IsTinyFloat(float v)
{
    return (std::bit_cast<uint32_t>(v) & 0x7F000000u) == 0;
}

void Crossfeed16(int16_t* buf, int32_t n, int32_t c, int32_t stride)
{
    // Within this range right * c stays within 2^30 and fits 32 bits. With c = 16384, left 30000
    // and right 10000, the left lane becomes 30000 + 5000 = 35000, stored as 32767 with one count
    // on OverloadLeft.
    c = std::clamp(c, -32768, 32767);
    for (int32_t i = 0; i < n; ++i, buf += stride) {
        const int32_t left = buf[0], right = buf[1];
        buf[0] = Saturate16(left + ((right * c) >> 15), OverloadLeft);
        buf[1] = Saturate16(right + ((left * c) >> 15), OverloadRight);
    }
}

void CrossfeedFloat(float* buf, int32_t n, float p, int32_t stride)
{
    const float e = p * 0.01f;
    for (int32_t i = 0; i < n; ++i, buf += stride) {
        const float left = buf[0], right = buf[1];
        buf[0] = left + e * right;
        buf[1] = right + e * left;
    }
    ResetFpu();
}

void Gain16(int16_t* buf, int32_t n, int32_t g, int32_t step)
{
    for (int32_t i = 0; i < n; ++i, buf += step) {
        // A gain above 65536 can push the product past 32 bits. With g = 131072 a sample of 20000
        // becomes 40000, stored as 32767 and counted. The shift rounds down, so -1 at half gain
        // stays -1.
        const int64_t v = (static_cast<int64_t>(*buf) * g) >> 16;
        if (v > 32767) {
            *buf = 32767;
            ++OverloadEither;
        } else if (v < -32768) {
            *buf = -32768;
            ++OverloadEither;
        } else {
            *buf = static_cast<int16_t>(v);
        }
    }
}

void GainFloat(float* buf, int32_t n, float gain, int32_t step)
{
    for (int32_t i = 0; i < n; ++i, buf += step) {
        // Arithmetic on denormals can be very slow, so they are flushed before the product.
        const float s = IsTinyFloat(*buf) ? 0.0f : *buf;
        *buf = s * gain;
    }
}

void SilenceLane16(int16_t* buf, int32_t lane, int32_t n, int32_t byteStride)
{
    // The lane offset counts samples while the stride counts bytes, hence the byte pointer.
    auto* p = reinterpret_cast<unsigned char*>(buf + lane);
    const int16_t zero = 0;
    for (int32_t i = 0; i < n; ++i, p += byteStride)
        std::memcpy(p, &zero, sizeof zero);
}

void SilenceLaneFloat(float* buf, int32_t lane, int32_t n, int32_t byteStride)
{
    auto* p = reinterpret_cast<unsigned char*>(buf + lane);
    const float zero = 0.0f;
    for (int32_t i = 0; i < n; ++i, p += byteStride)
        std::memcpy(p, &zero, sizeof zero);
}

void SilenceLane(void* buf, int32_t lane, int32_t n, int32_t byteStride)
{
    // A 16-bit stereo frame of 4 bytes corresponds to 8 bytes of floats.
    if (OutputResolution == 2)
        SilenceLaneFloat(static_cast<float*>(buf), lane, n, byteStride * 2);
    else
        SilenceLane16(static_cast<int16_t*>(buf), lane, n, byteStride);
}

void PeakPair16(const int16_t* buf, int32_t n, int32_t* peakL, int32_t* peakR, int32_t extraBytes)
{
    // The minima start at the negated old peaks, so a negative sample counts only if it exceeds
    // them in magnitude.
    int32_t maxL = *peakL, minL = -*peakL, maxR = *peakR, minR = -*peakR;
    auto* p = reinterpret_cast<const unsigned char*>(buf);
    for (int32_t i = 0; i < n; ++i, p += 4 + extraBytes) {
        int16_t left, right;
        std::memcpy(&left, p, 2);
        std::memcpy(&right, p + 2, 2);
        maxL = std::max<int32_t>(maxL, left);
        minL = std::min<int32_t>(minL, left);
        maxR = std::max<int32_t>(maxR, right);
        minR = std::min<int32_t>(minR, right);
    }
    // Without this limit a sample of -32768 would give a peak of 32768, one above the 16-bit
    // range.
    minL = std::max(minL, -32767);
    minR = std::max(minR, -32767);
    *peakL = std::max(std::abs(maxL), std::abs(minL));
    *peakR = std::max(std::abs(maxR), std::abs(minR));
}

void PeakPairFloat(const float* buf, int32_t n, int32_t* peakL, int32_t* peakR)
{
    if (n <= 1)
        return;
    float left = static_cast<float>(*peakL) / 32768.0f, right = static_cast<float>(*peakR) / 32768.0f;
    // A NaN sample fails the comparison inside std::max, which then keeps the peak so far.
    for (int32_t i = 0; i < n; ++i, buf += 2) {
        if (!IsTinyFloat(buf[0]))
            left = std::max(left, std::fabs(buf[0]));
        if (!IsTinyFloat(buf[1]))
            right = std::max(right, std::fabs(buf[1]));
    }
    // A wild float must not make the meter value undefined.
    *peakL = static_cast<int32_t>(std::min(left * 32768.0f, 2147483520.0f));
    *peakR = static_cast<int32_t>(std::min(right * 32768.0f, 2147483520.0f));
}

void PeakPair(const void* buf, int32_t n, int32_t* peakL, int32_t* peakR, int32_t extraBytes)
{
    if (OutputResolution == 2)
        PeakPairFloat(static_cast<const float*>(buf), n, peakL, peakR);
    else
        PeakPair16(static_cast<const int16_t*>(buf), n, peakL, peakR, extraBytes);
}

void SetEchoParameters(int32_t delayMs, int32_t percentage, int32_t extra)
{
    // Twice the frame rate counts interleaved values per second: 250 ms at 44100 gives 250 * 88200
    // / 1000 = 22050.
    const int64_t rate2 = CurrentProjekt ? int64_t{CurrentProjekt->pi_SampleRate} * 2 : 88200;
    ClassicEchoParameters.ep_Delay = delayMs;
    ClassicEchoParameters.ep_DelaySamples = static_cast<int32_t>(int64_t{delayMs} * rate2 / 1000);
    ClassicEchoParameters.ep_Level = percentage * 16384 / 100;
    ClassicEchoParameters.ep_Extra = extra;
}
