/*
 * Turns the settings of a DynamicsSection into the fields of a gain law and runs audio through
 * that law. UpdateDynamicsStateFor derives knees, slope, levels and block lengths, which GainFor
 * and the kernels then read. RunBlock sets its gain from peaks that have already been output,
 * while RunLookahead feeds the detector m samples early so the gain can move before a peak
 * arrives. Both work on a DetectorState copy and write it back, so peak, gain, step and countdown
 * carry over from one buffer to the next. The last functions link the multiband bands to the
 * master ratio and pass them on.
 */
#include "engine/kernels/Dynamics.h"

#include <algorithm>
#include <cmath>

#include "engine/kernels/MixKernels.h"
#include "engine/mix/MixRecords.h"
#include "engine/play/OutputUnits.h"
#include "engine/play/PlayControl.h"
#include "engine/play/PlayCycle.h"
#include "engine/EngineHooks.h"
#include "engine/mix/LevelFeed.h"
#include "engine/master/Multiband.h"
#include "store/Projekt.h"

#if defined(__x86_64__) || defined(__i386__)
#define ZUB_X86 1
#include <emmintrin.h>
#endif

namespace {

// Set-up files can hold a ratio of 0; every formula divides by it.
inline double UsableRatio(float ratio)
{
    // The comparison is also false for NaN, so a NaN ratio counts as 1 too.
    return ratio > 0.0f ? ratio : 1.0;
}

// The gain law on the section's derived fields for level a (relative) and peak p (sample units).
inline double GainFor(const DynamicsSection& s, double a, double p)
{
    // A ds_Gate of -100 or below switches the gate off. The test uses the peak in sample units
    // because ds_GateLevel already contains the full scale, unlike the relative level a.
    if (s.ds_Gate > -100.0f && p < s.ds_GateLevel)
        return 0.0;
    double gain;
    const double kneeIn = s.ds_KneeIn;
    if (a > kneeIn) {
        switch (s.ds_Typ) {
        case 3:
        case 5:
            // Holds the output level at the knee: with kneeIn 0.5, a level of 0.8 gets gain 0.625
            // and 0.8 * 0.625 = 0.5.
            gain = kneeIn / a;
            break;
        case 7: {
            // As in the gain line of the other types, a knee at full scale must not divide by 0.
            double span = 1.0 - kneeIn;
            if (std::fabs(span) < 0.00001)
                span = 0.00001;
            gain = (kneeIn + (a - kneeIn) / (span * UsableRatio(s.ds_Ratio))) / a;
            break;
        }
        default:
            // The line gives an output level, and dividing by a makes it a gain. It runs from the
            // knee to about full scale. For type 2 with a threshold level of 0.5 and ratio 2,
            // slope is about 1.5 and intercept -0.5, so level 0.75 becomes 0.625, a gain of 0.83.
            gain = (s.ds_Slope * a + s.ds_Intercept) / a;
            break;
        }
    } else {
        gain = s.ds_LowGain;
    }
    if (s.ds_Typ == 5)
        gain *= s.ds_MakeUp;
    return gain;
}

// Where the block and look-ahead kernels keep a section while they run.
struct DetectorState {
    DynamicsSection s; // parameters and derived fields
    // The peak belongs to the detection block in progress and lastPeak to the one before. Dividing
    // a peak by fullScale gives the relative level the gain law expects.
    double peak, lastPeak, gain, step, fullScale;
    // Samples left in the current detection block. It survives between calls, so detection blocks
    // need not line up with buffers.
    int32_t countdown;
    double attack, release;
    int32_t blockLength;

    DetectorState(const DynamicsSection& section, double scale)
        : s(section), peak(section.ds_Peak), lastPeak(section.ds_LastPeak), gain(section.ds_Gain),
          step(section.ds_GainStep), fullScale(scale), countdown(section.ds_BlockCountdown),
          // A section that was never updated has zero lengths; one sample keeps the detector
          // turning instead of counting down forever.
          attack(std::max(1.0f, section.ds_AttackLength)),
          release(std::max(1.0f, section.ds_ReleaseLength)),
          blockLength(std::max(1, section.ds_BlockLength))
    {
    }

    // Leaves the level in ds_Level, where DynamicsGain can read it after StoreBack. The gate
    // always sees the current peak, even when the level passed in comes from lastPeak.
    double Target(double level)
    {
        s.ds_Level = static_cast<float>(level);
        return GainFor(s, level, peak);
    }

    // The whole section is overwritten, including ds_Level and ds_FirstBlock, so anything written
    // to the original section while a kernel runs is lost.
    void StoreBack(DynamicsSection& section)
    {
        s.ds_Peak = static_cast<float>(peak);
        s.ds_LastPeak = static_cast<float>(lastPeak);
        s.ds_Gain = static_cast<float>(gain);
        s.ds_GainStep = static_cast<float>(step);
        s.ds_BlockCountdown = countdown;
        section = s;
    }
};

// A block plays with the step chosen at the end of the block before, so the gain reacts only after
// a peak has passed. In the linked case both channels share one peak and one gain, which keeps
// their balance.
template <typename Sample>
void RunBlock(DynamicsSection* section, Sample* buf, int32_t n, bool linked)
{
    if (n < 1)
        return;
    constexpr bool is16 = sizeof(Sample) == 2;
    DetectorState d(*section, is16 ? 32767.0 : 1.0);
    const int32_t count = linked ? 2 * n : n;
    const int32_t stride = linked ? 1 : 2;
    int32_t& overloads = linked ? OverloadEither : OverloadLeft;

    double lo = -32768.0, hi = 32767.0;
    const bool limiter = d.s.ds_Typ == 3;
    if (limiter) {
        if constexpr (is16) {
            // For type 3 the clamp sits at the knee and catches peaks that pass before the gain
            // has come down. With ds_KneeIn 0.5, v is trunc(16383.5) = 16383.
            const double v = std::trunc(32767.0 * d.s.ds_KneeIn);
            lo = std::max(-v, -32768.0);
            hi = std::min(v, 32767.0);
        } else {
            lo = -d.s.ds_KneeIn;
            hi = d.s.ds_KneeIn;
        }
    }

    const int32_t loInt = static_cast<int32_t>(lo), hiInt = static_cast<int32_t>(hi);
    // One sample: detect, apply the gain, clamp and store. Returns nothing; peak and overloads
    // accumulate in the references.
    auto process = [&](Sample* q, double gain, double& peak) {
        const double x = static_cast<double>(*q);
        peak = std::max(peak, std::fabs(x));
        double y = x * gain;
        if constexpr (is16) {
            // Anything this far out is clamped anyway; the bound keeps the rounding defined.
            const int32_t r = RoundToInt32(std::clamp(y, -65536.0, 65536.0));
            // The count uses the clamp limits, so for type 3 a sample above the knee counts even
            // though it would fit 16 bits.
            overloads += (r > hiInt) + (r < loInt);
            *q = static_cast<int16_t>(std::clamp(r, loInt, hiInt));
        } else {
            if (limiter)
                y = std::clamp(y, lo, hi);
            *q = static_cast<float>(y);
        }
    };

    double targetSum = 0.0;
    int32_t blocks = 0;
    Sample* p = buf;
    // A countdown of 0 would make the run length 0, and the loop would never advance.
    if (d.countdown < 1)
        d.countdown = 1;
    for (int32_t i = 0; i < count;) {
        // Up to the end of the detection block the step is constant: the gain of sample j of the
        // run is gain + j * step, computed in two interleaved chains so that neither the gain nor
        // the peak waits for the sample before.
        const int32_t run = std::min(d.countdown, count - i);
        // The even chain takes over the peak so far, so the odd one can start at 0 until both are
        // joined after the run. With gain 1.0, step -0.01 and a run of 3, the even chain applies
        // 1.0 and 0.98, the odd one 0.99, and the next run starts at 0.97.
        double gainEven = d.gain, gainOdd = d.gain + d.step, peakEven = d.peak, peakOdd = 0.0;
        const double twoSteps = 2.0 * d.step;
        int32_t j = 0;
#ifdef ZUB_X86
        if constexpr (is16) {
            // The same two chains side by side in one register, with the same arithmetic: the
            // conversions to and from 16 bits are most of the work here.
            __m128d gains = _mm_setr_pd(gainEven, gainOdd), peaks = _mm_setr_pd(peakEven, peakOdd);
            // Only the sign bit is set in -0.0, so the and-not below strips the sign and leaves
            // the absolute value.
            const __m128d advance = _mm_set1_pd(twoSteps), sign = _mm_set1_pd(-0.0);
            const __m128d bound = _mm_set1_pd(65536.0), minusBound = _mm_set1_pd(-65536.0);
            const __m128i loV = _mm_set1_epi32(loInt), hiV = _mm_set1_epi32(hiInt);
            const __m128i lo16 = _mm_set1_epi16(static_cast<int16_t>(loInt));
            const __m128i hi16 = _mm_set1_epi16(static_cast<int16_t>(hiInt));
            __m128i clamps = _mm_setzero_si128();
            for (; j + 1 < run; j += 2, p += 2 * stride) {
                const __m128d x = _mm_cvtepi32_pd(_mm_setr_epi32(p[0], p[stride], 0, 0));
                peaks = _mm_max_pd(peaks, _mm_andnot_pd(sign, x));
                __m128d y = _mm_mul_pd(x, gains);
                gains = _mm_add_pd(gains, advance);
                // Without the bounds, a value too large for 32 bits would convert to the most
                // negative integer, and a loud positive sample would come out at the lower limit.
                y = _mm_min_pd(_mm_max_pd(y, minusBound), bound);
                const __m128i r = _mm_cvtpd_epi32(y);
                // A true comparison is -1 in its lane, so subtracting the mask adds one per
                // clamped sample. It must look at the 32-bit values, because the packing below
                // saturates them.
                clamps = _mm_sub_epi32(clamps, _mm_or_si128(_mm_cmpgt_epi32(r, hiV), _mm_cmplt_epi32(r, loV)));
                // Packing turns 40000 into 32767 before the limits apply. The low 32 bits then
                // hold both finished samples.
                const __m128i words = _mm_min_epi16(_mm_max_epi16(_mm_packs_epi32(r, r), lo16), hi16);
                const uint32_t both = static_cast<uint32_t>(_mm_cvtsi128_si32(words));
                p[0] = static_cast<int16_t>(both & 0xFFFF);
                p[stride] = static_cast<int16_t>(both >> 16);
            }
            alignas(16) double lanes[2];
            _mm_store_pd(lanes, gains);
            gainEven = lanes[0];
            gainOdd = lanes[1];
            _mm_store_pd(lanes, peaks);
            peakEven = lanes[0];
            peakOdd = lanes[1];
            alignas(16) int32_t counted[4];
            _mm_store_si128(reinterpret_cast<__m128i*>(counted), clamps);
            overloads += counted[0] + counted[1];
        }
#endif
        // After the vector loop no pairs are left, so 16-bit samples on x86 pass straight to the
        // odd last sample below.
        for (; j + 1 < run; j += 2, p += 2 * stride) {
            process(p, gainEven, peakEven);
            process(p + stride, gainOdd, peakOdd);
            gainEven += twoSteps;
            gainOdd += twoSteps;
        }
        if (j < run) {
            process(p, gainEven, peakEven);
            p += stride;
        }
        d.gain += run * d.step;
        d.peak = std::max(peakEven, peakOdd);
        i += run;
        d.countdown -= run;
        if (d.countdown <= 0) {
            d.countdown = d.blockLength;
            const double target = d.Target(d.peak / d.fullScale);
            // The step is spread over the attack or release length, not the block. With block and
            // attack 100, a move from 1.0 to 0.5 gets step -0.005 and arrives at the block's end;
            // with release 1000, each block covers a tenth of the remaining distance.
            d.step = (target - d.gain) / (d.peak > d.lastPeak ? d.attack : d.release);
            d.lastPeak = d.peak;
            d.peak = 0.0;
            targetSum += target;
            ++blocks;
        }
    }
    d.StoreBack(*section);
    // The meter shows the mean of the target gains. A buffer in which no detection block ended
    // leaves the previous reading in place.
    if (section->ds_MeterFlag == 1 && blocks > 0) {
        MixLevelFeed.lf_DynamicsSection = section;
        MixLevelFeed.lf_DynamicsGain = targetSum / blocks;
    }
}

// One detector step of the look-ahead kernels on a sample the output will reach m samples later.
inline void DetectAhead(DetectorState& d, double z)
{
    d.peak = std::max(d.peak, std::fabs(z));
    if (--d.countdown > 0)
        return;
    d.countdown = d.blockLength;
    // The release step aims at the previous block's peak, so recovery starts one block late while
    // a rise acts at once. After peaks 0.9, 0.2, 0.2, the second block end still aims for the gain
    // of 0.9 and only the third for that of 0.2.
    double target = d.Target(d.lastPeak / d.fullScale);
    d.step = (target - d.gain) / d.release;
    if (d.peak > d.lastPeak) {
        target = d.Target(d.peak / d.fullScale);
        d.step = (target - d.gain) / d.attack;
    }
    if (std::fabs(d.step) < 1e-30)
        d.step = 0.0;
    // Once priming is done, this field holds the peak before the newest one. Peaks are never
    // negative, so it cannot turn into the -1.0 mark again.
    d.s.ds_FirstBlock = static_cast<float>(d.lastPeak);
    d.lastPeak = d.peak;
    d.peak = 0.0;
}

// The look-ahead walk shared by the limiter kernels and the multiband band kernel. `detect`
// scales what the detector sees, `outputGain` what is stored; store(position, value) writes one
// output sample; the return value is the sum of the gains applied to the last m samples.
template <typename Sample, typename Store>
double RunLookahead(DetectorState& d, Sample* buf, const Sample* next, int32_t n, int32_t m,
                    double detect, double outputGain, Store store)
{
    const int32_t count = 2 * n;
    auto nextSample = [&](int32_t j) { return next ? static_cast<double>(next[j]) : 0.0; };
    // Priming runs the detector over the first m samples so that sample 0 already gets a gain
    // shaped by what follows. Later calls skip it because the call before has read those samples
    // through `next`; if `next` were not the buffer that really follows, its first m samples would
    // escape the detector.
    if (d.s.ds_FirstBlock == -1.0f) {
        d.s.ds_FirstBlock = 0.0f;
        for (int32_t i = 0; i < m; ++i) {
            DetectAhead(d, detect * static_cast<double>(buf[i]));
            d.gain += d.step;
        }
    }
    // The detector reads ahead of the write position, so storing in place never alters what it
    // sees. With n = 512 and m = 200, this loop outputs samples 0 to 823 and detects 200 to 1023;
    // the second outputs 824 to 1023 and detects next[0] to next[199].
    for (int32_t i = 0; i < count - m; ++i) {
        DetectAhead(d, detect * static_cast<double>(buf[i + m]));
        const double y = static_cast<double>(buf[i]) * d.gain * outputGain;
        d.gain += d.step;
        store(i, y);
    }
    double gainSum = 0.0;
    for (int32_t j = 0; j < m; ++j) {
        DetectAhead(d, detect * nextSample(j));
        const int32_t i = count - m + j;
        const double y = static_cast<double>(buf[i]) * d.gain * outputGain;
        gainSum += d.gain;
        d.gain += d.step;
        store(i, y);
    }
    return gainSum;
}

int32_t LookaheadDistance(const DetectorState& d, int32_t n)
{
    // A peak may wait one block to be noticed, and the gain then needs the attack length to come
    // down; when attack is the shorter time, two blocks cover both. The cap of 2n keeps reads
    // inside `next`, and 64 bits keep the doubling from overflowing.
    return static_cast<int32_t>(std::min<int64_t>(2 * int64_t{d.blockLength}, 2 * int64_t{n}));
}

void ReportLookaheadGains(DynamicsSection* section, double gainSum, int32_t m)
{
    if (section->ds_MeterFlag == 1 && m > 0) {
        MixLevelFeed.lf_LookaheadSection = section;
        MixLevelFeed.lf_LookaheadGain = gainSum / m;
    }
}

} // namespace

void UpdateDynamicsStateFor(DynamicsSection* section, double rate, double fullScale, bool playing)
{
    DynamicsSection& s = *section;
    // Without the hook the old curve stays, and the DistortionCurve functions leave the audio
    // alone while it is null.
    if (s.ds_Distortion != 0 && gEngineHooks.BuildCompressorCurve)
        s.ds_DistCurve = gEngineHooks.BuildCompressorCurve(s.ds_Distortion, s.ds_DistDB, s.ds_DistCurve);
    // During playback the gain and step are kept, so a changed setting causes no jump; only the
    // countdown restarts. When stopped, this also erases a pending -1.0 mark, so priming has to be
    // requested after this call.
    if (!playing) {
        s.ds_Peak = s.ds_LastPeak = s.ds_FirstBlock = 0.0f;
        s.ds_Gain = 1.0f;
        s.ds_GainStep = 0.0f;
    }
    // 0 ms means one sample: a zero length would divide the step by zero.
    s.ds_AttackLength = std::max(1.0f, static_cast<float>(rate * s.ds_Attack * 2.0 * 0.001));
    // Lengths count interleaved stereo samples, hence the factor 2: 10 ms at 44100 Hz is 882.
    s.ds_ReleaseLength = std::max(1.0f, static_cast<float>(rate * s.ds_Release * 2.0 * 0.001));
    // Times from a set-up file may be absurd; the block length must still fit its field.
    s.ds_BlockLength =
        static_cast<int32_t>(std::min({s.ds_AttackLength, s.ds_ReleaseLength, 1.0e9f}));
    s.ds_BlockCountdown = s.ds_BlockLength;

    const double T = std::pow(10.0, s.ds_Thres * 0.05);
    s.ds_ThresLevel = static_cast<float>(T * fullScale);
    const double ratio = UsableRatio(s.ds_Ratio);
    double lowGain = 1.0, kneeOut = 1.0, kneeIn = 1.0;
    // For types 1 and 2, lowGain * kneeIn equals kneeOut, so the gain does not jump at the knee.
    // With T = 0.5 and ratio 2, type 1 doubles levels up to 0.25 and type 2 halves those up to
    // 0.5.
    switch (s.ds_Typ) {
    case 1:
        lowGain = ratio;
        kneeOut = T;
        kneeIn = T / ratio;
        break;
    case 2:
        lowGain = 1.0 / ratio;
        kneeOut = T / ratio;
        kneeIn = T;
        break;
    case 3:
    case 5:
    case 7:
        lowGain = 1.0;
        kneeOut = kneeIn = T;
        // A level held at the threshold times this make-up gives 10^-0.005 = 0.989, which is 0.1
        // dB below full scale for any threshold.
        if (s.ds_Typ == 5)
            s.ds_MakeUp = static_cast<float>(1.0 / std::pow(10.0, (s.ds_Thres + 0.1) * 0.05));
        break;
    default: // 4, 6: the gain line is flat
        break;
    }
    s.ds_LowGain = static_cast<float>(lowGain);
    s.ds_KneeOut = static_cast<float>(kneeOut);
    s.ds_KneeIn = static_cast<float>(kneeIn);
    // The extra 0.00001 keeps the divisor from being 0 when kneeIn is 1. With both knees at 1 the
    // slope is 0 and the intercept 1, so levels up to full scale keep gain 1.
    const double slope = (1.0 - kneeOut) / (1.00001 - kneeIn);
    s.ds_Slope = static_cast<float>(slope);
    s.ds_Intercept = static_cast<float>(1.0 - slope);
    s.ds_GateLevel = static_cast<float>(std::pow(10.0, s.ds_Gate * 0.05) * fullScale);
}

void UpdateDynamicsState(DynamicsSection* section)
{
    const double rate =
        CurrentProjekt && CurrentProjekt->pi_SampleRate > 0 ? CurrentProjekt->pi_SampleRate : 44100;
    const double fullScale = OutputResolution == 2 ? 1.0 : 32767.0;
    UpdateDynamicsStateFor(section, rate, fullScale, PlayActive != 0);
}

float DynamicsGain(const DynamicsSection* section)
{
    return static_cast<float>(GainFor(*section, section->ds_Level, section->ds_Peak));
}

void DynamicsBlock16Linked(DynamicsSection* section, int16_t* buf, int32_t n, int32_t)
{
    RunBlock(section, buf, n, true);
}

void DynamicsBlockFloatLinked(DynamicsSection* section, float* buf, int32_t n, int32_t)
{
    RunBlock(section, buf, n, true);
}

void DynamicsBlock16Lane(DynamicsSection* section, int16_t* buf, int32_t n, int32_t)
{
    RunBlock(section, buf, n, false);
}

void DynamicsBlockFloatLane(DynamicsSection* section, float* buf, int32_t n, int32_t)
{
    RunBlock(section, buf, n, false);
}

void LookaheadDynamics16(DynamicsSection* section, int16_t* buf, const int16_t* next, int32_t n,
                         int32_t)
{
    if (n < 1)
        return;
    DetectorState d(*section, 32767.0);
    double lo = -32768.0, hi = 32767.0;
    if (d.s.ds_Typ == 3) {
        // At a threshold of -6 dB the power is about 16422.4, so v is 16422 and the output range
        // is -16422 to 16423.
        const double v = std::trunc(std::pow(10.0, (d.s.ds_Thres + 90.3087336) * 0.05));
        lo = std::max(-v, -32768.0);
        hi = std::min(v + 1.0, 32767.0);
    }
    const int32_t m = LookaheadDistance(d, n);
    const double gainSum = RunLookahead(d, buf, next, n, m, 1.0, 1.0, [&](int32_t i, double y) {
        // Clamping comes first so the value fits 16 bits. Unlike RunBlock, this drops the fraction
        // and counts no overloads.
        buf[i] = static_cast<int16_t>(std::trunc(std::clamp(y, lo, hi)));
    });
    d.StoreBack(*section);
    ReportLookaheadGains(section, gainSum, m);
}

void LookaheadDynamicsFloat(DynamicsSection* section, float* buf, const float* next, int32_t n,
                            int32_t)
{
    if (n < 1)
        return;
    DetectorState d(*section, 1.0);
    // Here float output is limited to full scale for the other types as well, whereas RunBlock
    // clamps floats only for type 3.
    double lo = -1.0, hi = 1.0;
    if (d.s.ds_Typ == 3) {
        const double v = std::pow(10.0, (d.s.ds_Thres + 90.3087336) * 0.05);
        lo = std::max(-v, -32768.0) / 32768.0;
        hi = std::min(v, 32767.0) / 32767.0;
    }
    const int32_t m = LookaheadDistance(d, n);
    const double gainSum = RunLookahead(d, buf, next, n, m, 1.0, 1.0, [&](int32_t i, double y) {
        buf[i] = static_cast<float>(std::clamp(y, lo, hi));
    });
    d.StoreBack(*section);
    ReportLookaheadGains(section, gainSum, m);
}

void ProcessDynamicsBlock(DynamicsSection* section, float* signal, const float* next, int32_t n,
                          int32_t, float detectorScale, int32_t, int32_t noLookahead, int32_t band)
{
    if (n < 1)
        return;
    // The signal is in 16-bit scale, but in float mixing UpdateDynamicsState stores the gate level
    // for full scale 1.0. This must come before the copy into DetectorState, or the kernel would
    // use the old level and StoreBack would restore it.
    section->ds_GateLevel = static_cast<float>(std::pow(10.0, section->ds_Gate * 0.05) * 32767.0);
    DetectorState d(*section, 32767.0);
    // The volume is applied to the output only and never reaches the detector; 6 dB multiplies by
    // about 2.
    const double volume = d.s.ds_Typ == 7 ? std::pow(10.0, d.s.ds_Volband * 0.05) : 1.0;
    const int32_t m = noLookahead == 1 ? 0 : LookaheadDistance(d, n);
    const double gainSum =
        RunLookahead(d, signal, next, n, m, detectorScale, volume, [&](int32_t i, double y) {
            signal[i] = static_cast<float>(std::clamp(y, -32768.0, 32767.0));
        });
    d.StoreBack(*section);
    // The average needs a look-ahead stretch to average over.
    if (m > 0 && MixLevelFeed.lf_MultibandOn == 1 && band >= 1 && band <= 4) {
        const double average = gainSum / m;
        // A stretch that was gated throughout averages 0, whose logarithm is minus infinity, so
        // -100 is shown. An average of 0.5 shows as about -6 dB.
        MixLevelFeed.lf_BandGainDb[band - 1] = average > 0.0 ? 20.0 * std::log10(average) : -100.0;
    }
}

void DistortionCurve16(const DynamicsSection* section, int16_t* buf, int32_t n, int32_t channels)
{
    const int16_t* curve = section->ds_DistCurve;
    if (!curve || n <= 0)
        return;
    const int32_t count = channels == 2 ? 2 * n : n;
    const int32_t stride = channels == 2 ? 1 : 2;
    for (int32_t i = 0; i < count; ++i, buf += stride) {
        // The curve holds magnitudes only and is mirrored for negative samples: -100 becomes
        // -curve[100]. Negating -32768 gives 32768, one past the last entry, so the index stops at
        // 32767.
        const int32_t c = *buf;
        // The curve may reach -32768, whose negation does not fit.
        *buf = c >= 0 ? curve[c]
                      : static_cast<int16_t>(std::min(-int32_t{curve[std::min(-c, 32767)]}, 32767));
    }
}

void DistortionCurveFloat(const DynamicsSection* section, float* buf, int32_t n, int32_t channels)
{
    const int16_t* curve = section->ds_DistCurve;
    if (!curve || n <= 0)
        return;
    const int32_t count = channels == 2 ? 2 * n : n;
    const int32_t stride = channels == 2 ? 1 : 2;
    for (int32_t i = 0; i < count; ++i, buf += stride) {
        // NaN would pass through the clamp and leave the integer conversion undefined, so it is
        // treated as silence.
        const double x = std::isnan(*buf) ? 0.0 : static_cast<double>(*buf);
        const int32_t k = RoundToInt32(std::clamp(x * 32767.0, -65536.0, 65536.0));
        // There is no interpolation: 0.25 scales to 8191.75 and uses entry 8192. Input beyond full
        // scale uses the last entry.
        const int32_t index = std::min(std::abs(k), 32767);
        const float value = static_cast<float>(curve[index]) / 32767.0f;
        *buf = k < 0 ? -value : value;
    }
}

namespace {

// Links the band ratios to the master dynamics (all four, or only the band shown), brings the
// bands' derived fields up to date and hands them to the multiband engine.
void RefreshBandsOf(MixMaster* master)
{
    // The ratios have to be copied before the bands are updated, since their knees and slopes are
    // derived from them. A shown band outside 1 to 4 links nothing.
    const float ratio = master->mm_Dynamics.ds_Ratio;
    if (master->mm_Multiband.mb_LinkFlag == 1) {
        for (DynamicsSection& band : master->mm_Bands)
            band.ds_Ratio = ratio;
    } else {
        const int32_t shown = master->mm_Multiband.mb_Band;
        if (shown >= 1 && shown <= 4)
            master->mm_Bands[shown - 1].ds_Ratio = ratio;
    }
    for (DynamicsSection& band : master->mm_Bands)
        UpdateDynamicsState(&band);
    SetMultibandBands(master->mm_Bands);
}

} // namespace

void SetupMasterDynamicsOf(MixMaster* master, ProjektInfo* project)
{
    RefreshBandsOf(master);
    bool working = false;
    for (const DynamicsSection& band : master->mm_Bands)
        working = working || band.ds_Ratio != 1.0f;
    // Even on this early return the bands have been refreshed and handed over; only the buffers
    // and filters are left alone.
    if (!working)
        return;
    AllocMultibandBuffers();
    if (MultibandSettingsChanged())
        InitMultibandState(project && project->pi_SampleRate > 0 ? project->pi_SampleRate : 44100);
}

void SetupMasterDynamics(ProjektInfo* project)
{
    // Needs a current mix master, because its fields are read without a null check; `project` may
    // be null.
    SetupMasterDynamicsOf(CurrentMixMaster, project);
}

void RefreshMasterDynamicsBands()
{
    RefreshBandsOf(CurrentMixMaster);
}
