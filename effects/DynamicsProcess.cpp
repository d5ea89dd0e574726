#include "effects/DynamicsProcess.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// The make-up gain of type 5.
double LimiterMakeUp(const DynamicsParams& p)
{
    return 1.0 / std::pow(10.0, (p.dp_Threshold + 2.0) * 0.05);
}

double Peak(std::span<const float> v)
{
    double peak = 0.0;
    for (float x : v)
        peak = std::max(peak, static_cast<double>(std::fabs(x)));
    return peak;
}

float Distort(const int16_t* table, float x, double fs)
{
    double y = std::clamp(static_cast<double>(x), -fs, fs);
    const bool isFloat = fs == 1.0;
    if (isFloat)
        y *= 32767.0;
    const int32_t index = std::min(static_cast<int32_t>(std::fabs(y)), 32767);
    y = y >= 0.0 ? table[index] : -table[index];
    if (isFloat)
        y /= 32767.0;
    return static_cast<float>(y);
}

} // namespace

double DynamicsFullScale(int32_t maxValue)
{
    return maxValue > 32768 ? 1.0 : 32767.0;
}

double DynamicsThreshold(const DynamicsParams& p)
{
    if (p.dp_Type == DYN_LIMITER && p.dp_Threshold == 0.0f)
        return std::pow(10.0, -0.05);
    return std::pow(10.0, p.dp_Threshold * 0.05);
}

double DynamicsTypeGain(const DynamicsParams& p, double peak, double fullScale)
{
    const double v = peak / fullScale;
    const double t = DynamicsThreshold(p);
    const double ratio = p.dp_Ratio;
    double knee = t, x = t;
    switch (p.dp_Type) {
    case DYN_COMP_MAX: knee = t / ratio; break;
    case DYN_EXPANDER: x = t / ratio; break;
    case DYN_GATE:
    case DYN_DISTORTION: knee = 1.0; x = 1.0; break;
    default: break;
    }
    // 1.00001 keeps the slope finite when the knee sits at full scale.
    const double k = (1.0 - x) / (1.00001 - knee);
    switch (p.dp_Type) {
    case DYN_COMP_MAX: return v <= knee ? ratio : (k * v + 1.0 - k) / v;
    case DYN_EXPANDER: return v <= knee ? 1.0 / ratio : (k * v + 1.0 - k) / v;
    case DYN_LIMITER: return v <= knee ? 1.0 : knee / v;
    case DYN_GATE: return v <= knee ? 1.0 : (k * v + 1.0 - k) / v;
    case DYN_LIMITER100: return v <= knee ? LimiterMakeUp(p) : LimiterMakeUp(p) * knee / v;
    case DYN_DISTORTION: return v <= knee ? 1.0 : 1.0 / v;
    case DYN_COMPRESSOR: return v <= knee ? 1.0 : (knee + (v - knee) / ((1.0 - knee) * ratio)) / v;
    default: return 1.0;
    }
}

double DynamicsTargetGain(const DynamicsParams& p, double peak, double fullScale)
{
    if (p.dp_Gate > -100 && peak < std::pow(10.0, p.dp_Gate * 0.05) * fullScale)
        return 0.0;
    return DynamicsTypeGain(p, peak, fullScale);
}

DynamicsTimes DynamicsBlockTimes(const DynamicsParams& p, int32_t channels, double rate)
{
    DynamicsTimes t;
    t.dt_Attack = static_cast<float>(channels * rate * p.dp_Attack * 0.001);
    t.dt_Release = static_cast<float>(channels * rate * p.dp_Release * 0.001);
    // Times shorter than one value (0.1 ms at a low rate) would make empty blocks that never
    // advance; a block and a ramp take at least one value.
    t.dt_Block = std::max(1, static_cast<int32_t>(std::min(t.dt_Attack, t.dt_Release)));
    t.dt_Attack = std::max(t.dt_Attack, 1.0f);
    t.dt_Release = std::max(t.dt_Release, 1.0f);
    return t;
}

void DynamicsProcessValues(DynamicsParams& p, std::span<float> values, std::span<float> partner,
                           int32_t channels, double rate, double fs, std::span<int16_t> testOutput,
                           const int32_t* keepGoing)
{
    const DynamicsTimes times = DynamicsBlockTimes(p, channels, rate);
    const int64_t blockLen = times.dt_Block;
    const bool test = !testOutput.empty();
    const bool paired = !partner.empty() && partner.size() == values.size();
    const int16_t* table = p.dp_DistLevel != 0 ? p.dp_DistTable : nullptr;

    int64_t f = static_cast<int64_t>(values.size());
    int64_t d = f;
    size_t scan = 0, pos = 0;
    double gain = p.dp_Gain, step = 0.0, prevPeak = p.dp_PrevPeak;

    auto scanPeak = [&](size_t n) {
        double peak = Peak(values.subspan(scan, n));
        if (paired)
            peak = std::max(peak, Peak(partner.subspan(scan, n)));
        scan += n;
        return peak;
    };

    if (p.dp_Reset) {
        const size_t n = static_cast<size_t>(std::min(blockLen, f));
        const double peak = scanPeak(n);
        gain = DynamicsTypeGain(p, peak, fs);
        prevPeak = peak;
        p.dp_Reset = 0;
        d = f - blockLen;
    }

    while (f > 0 && (!keepGoing || *keepGoing)) {
        if (d > 0) {
            const size_t n = static_cast<size_t>(std::min(blockLen, d));
            const double peak = scanPeak(n);
            const double target = DynamicsTargetGain(p, peak, fs);
            step = (target - gain) / (peak > prevPeak ? times.dt_Attack : times.dt_Release);
            prevPeak = peak;
        }
        const size_t n = static_cast<size_t>(std::min(blockLen, f));
        const double blockGain = gain;
        for (size_t i = 0; i < n; ++i) {
            float x = values[pos + i];
            if (!p.dp_Bypass) {
                x = static_cast<float>(x * gain);
                if (table)
                    x = Distort(table, x, fs);
            }
            gain += step;
            if (test) {
                double y = std::clamp(static_cast<double>(x), -fs, fs);
                if (fs == 1.0)
                    y *= 32767.0;
                testOutput[pos + i] = static_cast<int16_t>(y);
            } else {
                values[pos + i] = x;
            }
        }
        if (paired && !test) {
            double g = blockGain;
            for (size_t i = 0; i < n; ++i) {
                float x = partner[pos + i];
                if (!p.dp_Bypass) {
                    x = static_cast<float>(x * g);
                    if (table)
                        x = Distort(table, x, fs);
                }
                g += step;
                partner[pos + i] = x;
            }
        }
        pos += n;
        f -= blockLen;
        d -= blockLen;
    }
    p.dp_Gain = static_cast<float>(gain);
    p.dp_PrevPeak = static_cast<float>(prevPeak);
}

void CheckDynamicsPreset(DynamicsParams& p, int16_t currentType)
{
    if (p.dp_Type < DYN_COMP_MAX || p.dp_Type > DYN_COMPRESSOR)
        p.dp_Type = currentType;
    auto finite = [](float v, float fallback) { return std::isfinite(v) ? v : fallback; };
    p.dp_Threshold = std::clamp(finite(p.dp_Threshold, 0.0f), -60.0f, 0.0f);
    // Type 5 ignores the ratio; its button sets 100, which must survive a round trip.
    const float maxRatio = p.dp_Type == DYN_LIMITER ? 20.0f : p.dp_Type == DYN_LIMITER100 ? 100.0f : 10.0f;
    p.dp_Ratio = std::clamp(std::fabs(finite(p.dp_Ratio, 1.0f)), 1.0f, maxRatio);
    p.dp_Gate = std::clamp<int16_t>(p.dp_Gate, -100, 0);
    p.dp_Attack = std::clamp(finite(p.dp_Attack, 20.0f), 0.1f, 10000.0f);
    p.dp_Release = std::clamp(finite(p.dp_Release, 100.0f), 0.1f, 10000.0f);
    p.dp_DistLevel = std::clamp(p.dp_DistLevel, -100, 100);
    p.dp_DistThreshold = std::clamp(p.dp_DistThreshold, -100, 0);
}
