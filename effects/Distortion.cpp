/*
 * Shapes sample magnitudes along a drive curve and turns buffer peaks into dB readings.
 * MakeDistortionShape supplies the constants; the table fill and both direct forms then each
 * evaluate the curve themselves, so a change to its formula has to be made in all three. The table
 * builders hand ownership of the buffer over through their return value. On the level side a peak
 * passes through PeakDb into SetLevelDisplay, which applies the last limits before storing it.
 */
#include "effects/Distortion.h"

#include "effects/DynamicsParams.h"
#include "store/Alloc.h"
#include "store/MixTypes.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

DistortionShape MakeDistortionShape(int32_t drive, int32_t thresholdDb, bool fullScale16)
{
    DistortionShape s;
    s.sh_A = static_cast<float>(std::pow(10.0, drive * 0.01));
    s.sh_B = static_cast<float>(std::pow(10.0, thresholdDb * 0.05));
    if (fullScale16)
        s.sh_B *= 32768.0f;
    // Dividing by the gain makes the linear part reach exactly B at the knee, where the upper part
    // takes over. Drive 50 and threshold -6 dB in float units give A = 3.162, B = 0.501 and K =
    // 0.158.
    s.sh_K = s.sh_B / s.sh_A;
    s.sh_L = static_cast<float>((100 - drive) * 0.01);
    s.sh_S = static_cast<float>(drive * 0.01);
    // Negative drive uses only the two weights below, so the threshold has no effect there. They
    // add up to 1, which maps full scale onto itself.
    const int32_t m = -drive;
    s.sh_L2 = static_cast<float>((100 - m) * 0.01);
    s.sh_S2 = static_cast<float>(m * 0.01);
    return s;
}

void FillDistortionTable(int16_t* table, int32_t drive, int32_t thresholdDb)
{
    const DistortionShape s = MakeDistortionShape(drive, thresholdDb, true);
    if (drive > 0) {
        double k = s.sh_K;
        // A knee beyond the table falls back to this fixed point (not full scale), as the curve
        // always had it.
        if (k > 32767.0 || k < 0.0)
            k = 23767.0;
        for (int32_t i = 0; i < k && i < kDistortionTableSize; ++i)
            table[i] = static_cast<int16_t>(std::min(static_cast<double>(float(i) * s.sh_A), 32767.0));
        // At i = k the 0.01 under the root and the 0.1 after it cancel, so y starts from B.
        // Because k is truncated here, a fractional knee such as 5193.4 has entry 5193 written by
        // the linear loop and then again by this one.
        for (int32_t i = static_cast<int32_t>(k); i < kDistortionTableSize; ++i) {
            const double y = s.sh_B + (i - k) * s.sh_L
                             + s.sh_S * 32700.0 * (std::sqrt((i - k) / (32768.0 - k) + 0.01) - 0.1);
            table[i] = static_cast<int16_t>(std::min(y, 32767.0));
        }
    } else if (drive < 0) {
        for (int32_t i = 0; i < kDistortionTableSize; ++i) {
            // Drive -50 at i = 16384 gives 0.5 * 32768 * 0.25 + 0.5 * 16384 = 12288, three
            // quarters of the input.
            const double r = i / 32768.0;
            table[i] = static_cast<int16_t>(s.sh_S2 * 32768.0 * r * r + s.sh_L2 * double(i));
        }
    }
}

int16_t* BuildSectionCompressorCurve(int32_t drive, int32_t thresholdDb, int16_t* curve)
{
    // The caller must replace its old pointer with the result, since after drive 0 the old memory
    // is gone. Size and memory type have to match those of the allocation below.
    if (drive == 0) {
        if (curve)
            MyFreeGlobalPtr(curve, kDistortionTableBytes, MT_WorkBuffer);
        return nullptr;
    }
    if (!curve)
        curve = static_cast<int16_t*>(MyAllocGlobalPtr(kDistortionTableBytes, MT_WorkBuffer));
    if (curve)
        FillDistortionTable(curve, drive, thresholdDb);
    return curve;
}

void BuildCompressorCurve(DynamicsParams* params)
{
    if (!params)
        return;
    params->dp_DistTable = BuildSectionCompressorCurve(params->dp_DistLevel,
                                                       params->dp_DistThreshold,
                                                       params->dp_DistTable);
}

void FreeCompressorCurve(DynamicsParams* params)
{
    // Drive 0 selects the freeing path, whose null result clears the pointer.
    if (params)
        params->dp_DistTable = BuildSectionCompressorCurve(0, 0, params->dp_DistTable);
}

void ApplyDistortion16(const DynamicsSection* section, int16_t* samples, int32_t count)
{
    if (!section || !samples || count <= 0 || section->ds_Distortion == 0)
        return;
    const int32_t d = section->ds_Distortion;
    const DistortionShape s = MakeDistortionShape(d, section->ds_DistDB, true);
    // Unlike the table, the direct form keeps a knee beyond full scale as it is.
    const double k = s.sh_K;
    for (int32_t i = 0; i < count; ++i) {
        const int32_t x = samples[i];
        const double sign = x > 0 ? 1.0 : -1.0;
        // The curve works on magnitudes and the sign returns at the end. x is 32 bits wide so that
        // -32768 has a magnitude, 32768.
        const double a = std::abs(x);
        double y;
        if (d > 0 && a < k)
            y = std::min(a * s.sh_A, 32767.0);
        else if (d > 0)
            y = std::min(s.sh_B + (a - k) * s.sh_L
                             + s.sh_S * 32700.0 * (std::sqrt((a - k) / (32768.0 - k) + 0.01) - 0.1),
                         32767.0);
        else
            y = s.sh_S2 * 32768.0 * (a / 32768.0) * (a / 32768.0) + s.sh_L2 * a;
        samples[i] = static_cast<int16_t>(std::clamp(std::trunc(sign * y), -32768.0, 32767.0));
    }
}

void ApplyDistortionFloat(const DynamicsSection* section, float* samples, int32_t count)
{
    if (!section || !samples || count <= 0 || section->ds_Distortion == 0)
        return;
    const int32_t d = section->ds_Distortion;
    const DistortionShape s = MakeDistortionShape(d, section->ds_DistDB, false);
    // With full scale at 1.0 the root term needs no 32700 factor; otherwise this is the curve of
    // the 16-bit form.
    const double k = s.sh_K;
    for (int32_t i = 0; i < count; ++i) {
        const double x = samples[i];
        const double sign = x > 0 ? 1.0 : -1.0;
        const double a = std::fabs(x);
        double y;
        if (d > 0 && a < k)
            y = std::min(a * s.sh_A, 1.0);
        else if (d > 0)
            y = std::min(s.sh_B + (a - k) * s.sh_L
                             + s.sh_S * (std::sqrt((a - k) / (1.0 - k) + 0.01) - 0.1),
                         1.0);
        else
            y = s.sh_S2 * a * a + s.sh_L2 * a;
        samples[i] = static_cast<float>(sign * y);
    }
}

int32_t PeakAbs16(const int16_t* samples, int32_t count)
{
    int32_t lo = samples[0], hi = samples[0];
    for (int32_t i = 1; i < count; ++i) {
        lo = std::min<int32_t>(lo, samples[i]);
        hi = std::max<int32_t>(hi, samples[i]);
    }
    // Capped so that the loudest negative sample reads 0 dB against 32767, like the loudest
    // positive one.
    if (lo == -32768)
        return 32767;
    return std::max(hi, -lo);
}

float PeakAbsFloat(const float* samples, int32_t count)
{
    float peak = 0.0f;
    // The running peak stands first in std::max, so a NaN sample compares false and is passed
    // over.
    for (int32_t i = 0; i < count; ++i)
        peak = std::max(peak, std::fabs(samples[i]));
    return peak;
}

float PeakDb(double peak, double fullScale)
{
    // The negated comparisons also send NaN to the floor. A peak of 16384 against 32767 gives
    // about -6.0 dB.
    if (!(peak > 0.0) || !(fullScale > 0.0))
        return kLevelFloorDb;
    return std::max(kLevelFloorDb, static_cast<float>(20.0 * std::log10(peak / fullScale)));
}

void SetLevelDisplay(LevelDisplay* display, double db)
{
    // An infinite peak gets through PeakDb as infinity and is turned into the floor here.
    if (display && display->ld_X != 0)
        display->ld_Level = std::isfinite(db) ? std::max(kLevelFloorDb, static_cast<float>(db)) : kLevelFloorDb;
}

void PeakDb16(LevelDisplay* display, const int16_t* samples, int32_t count)
{
    if (samples && count >= 1)
        SetLevelDisplay(display, PeakDb(PeakAbs16(samples, count), 32767.0));
}

void PeakDbFloat(LevelDisplay* display, const float* samples, int32_t count)
{
    if (samples && count >= 1)
        SetLevelDisplay(display, PeakDb(PeakAbsFloat(samples, count), 1.0));
}

void PeakDbFloatScaled(LevelDisplay* display, const float* samples, int32_t count, double scale)
{
    // Scaling the one peak equals scaling each sample, and fabs lets a negative scale work too.
    if (samples && count >= 1)
        SetLevelDisplay(display, PeakDb(PeakAbsFloat(samples, count) * std::fabs(scale), 1.0));
}

std::string LevelDisplayText(float db)
{
    // Rounding comes before the zero test: -0.04 becomes -0.0 here, which compares equal to 0.0
    // and loses its sign below.
    double shown = std::round(static_cast<double>(db) * 10.0) / 10.0;
    if (shown == 0.0)
        shown = 0.0; // drops the sign of -0.0
    char text[32];
    std::snprintf(text, sizeof text, "%.1f dB", shown);
    return text;
}
