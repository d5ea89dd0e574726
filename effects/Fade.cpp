#include "effects/Fade.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int32_t kPercentUnit = 1342177; // 2^27 / 100, truncated
constexpr double kUnit = 1.0 / 134217728.0; // 2^-27

} // namespace

FadeCurve FadeSetup(int32_t startPercent, int32_t endPercent, int32_t c)
{
    FadeCurve f;
    f.fc_Start = startPercent * kPercentUnit;
    f.fc_End = endPercent * kPercentUnit;
    f.fc_Characteristic = endPercent < startPercent ? -c : c;
    return f;
}

void Fade16(const FadeCurve& curve, std::span<int16_t> values, int32_t minValue, int32_t maxValue)
{
    if (values.empty())
        return;
    const double n = static_cast<double>(values.size());
    const double s0 = (static_cast<double>(curve.fc_End) - curve.fc_Start) * kUnit / n;
    double s = s0 * (curve.fc_Characteristic + 100) / 100.0;
    const double a = 2.0 * (s0 - s) / n;
    double g = curve.fc_Start * kUnit;
    for (int16_t& x : values) {
        const double y = std::trunc(x * g);
        x = static_cast<int16_t>(std::clamp(y, double(minValue), double(maxValue)));
        g += s;
        s += a;
    }
}

void FadeFloat(const FadeCurve& curve, std::span<float> values)
{
    if (values.empty())
        return;
    const float n = static_cast<float>(values.size());
    const float s0 = (static_cast<float>(curve.fc_End) - static_cast<float>(curve.fc_Start))
                     * static_cast<float>(kUnit) / n;
    float s = s0 * static_cast<float>(curve.fc_Characteristic + 100) / 100.0f;
    const float a = 2.0f * (s0 - s) / n;
    float g = static_cast<float>(curve.fc_Start) * static_cast<float>(kUnit);
    for (float& x : values) {
        x *= g;
        g += s;
        s += a;
    }
}

void Fade8(const FadeCurve& curve, std::span<int8_t> values, int32_t minValue, int32_t maxValue)
{
    if (values.empty())
        return;
    const int64_t n = static_cast<int64_t>(values.size());
    int b = 0;
    while ((int64_t{1} << b) <= n)
        ++b;
    const int64_t span = int64_t{curve.fc_End} - curve.fc_Start;
    const int64_t slope = static_cast<int64_t>(static_cast<double>(span) / n * double(int64_t{1} << b));
    int64_t s1 = static_cast<int64_t>((curve.fc_Characteristic + 100) * 0.01 * slope);
    const int64_t a = (2 * (slope - s1)) / n;
    int64_t g = curve.fc_Start;
    for (int8_t& x : values) {
        const int64_t y = ((g >> 16) * x) >> 11;
        x = static_cast<int8_t>(std::clamp<int64_t>(y, minValue, maxValue));
        g += s1 >> b;
        s1 += a;
    }
}
