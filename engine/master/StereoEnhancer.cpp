// The master chain's multiband stereo enhancer: crossover design, band split and the per-band
// width and pan kernel.

#include "engine/master/StereoEnhancer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

#include "engine/kernels/FirDesign.h"
#include "engine/master/WorkBlocks.h"
#include "store/Alloc.h"

EnhancerWork gEnhancer;

namespace {

constexpr int32_t kBlockLength = 2 * kMaxEnhancerBlockFrames;  // floats
constexpr int32_t kBlocks = 3 + 3 + 3 + 1 + 3 + 3;  // input/primer/output, current, previous, rest, look-ahead, rings

struct QualitySpec {
    double ripple;  // pass band, dB
    double stop;    // stop band, dB
};
constexpr QualitySpec kQualities[4] = {{0.2, -30.0}, {0.1, -35.0}, {0.1, -45.0}, {0.05, -75.0}};

// The size that has to be handed back when ew_Memory is freed; the two are set and cleared
// together.
int32_t gMemoryBytes = 0;

// Each filter's own delay, its centre tap: the complements subtract the low band from the input
// delayed by exactly this, so low + high is the delayed input and high is the true complement.
int32_t BassDelay()
{
    return gEnhancer.ew_BassTaps / 2;
}

int32_t MiddleDelay()
{
    return gEnhancer.ew_MiddleTaps / 2;
}

// Makes bass, middle and top: the rest after the bass is split once more, and its complement is
// the top. The three add up to the source delayed by both filter delays. The bass is delayed in
// place last, because the first complement needs it undelayed.
void Split(EnhancerWork& w, int32_t n, const float* source, float* const* bands)
{
    float* a = w.ew_Scratch[0];
    float* b = w.ew_Scratch[1];
    FirFilterBandBlock(n, source, bands[0], a, b, &w.ew_Filters[0], 1.0f);
    ComplementBandBlock(n, source, bands[0], w.ew_Rest, BassDelay(), w.ew_Ring[0], 1.0f);
    FirFilterBandBlock(n, w.ew_Rest, bands[1], a, b, &w.ew_Filters[1], 1.0f);
    ComplementBandBlock(n, w.ew_Rest, bands[1], bands[2], MiddleDelay(), w.ew_Ring[1], 1.0f);
    DelayFloatBlock(n, bands[0], MiddleDelay(), w.ew_Ring[2], 1.0f);
}

// Writes full blocks, so the buffers must exist, and the filters must already point at their
// histories.
void ClearRings(EnhancerWork& w)
{
    for (float* ring : w.ew_Ring)
        std::fill(ring, ring + kBlockLength, 0.0f);
    ClearBandFilterHistory(&w.ew_Filters[0]);
    ClearBandFilterHistory(&w.ew_Filters[1]);
}

} // namespace

int AllocRtFxBuffers()
{
    EnhancerWork& w = gEnhancer;
    if (w.ew_Memory)
        return 1;
    // Must equal what the Take calls below hand out: 16 plain blocks and two scratch blocks with
    // room for a filter's length more.
    const int64_t floats = int64_t{kBlocks} * kBlockLength + 2 * (int64_t{kBlockLength} + kBandFilterFloats);
    WorkBlocks blocks = AllocWorkBlocks(floats);
    if (!blocks.wb_Memory)
        return 0;
    w.ew_BlockLength = kBlockLength;
    w.ew_Input = blocks.Take(kBlockLength);
    w.ew_Primer = blocks.Take(kBlockLength);
    w.ew_Output = blocks.Take(kBlockLength);
    for (float*& block : w.ew_Current)
        block = blocks.Take(kBlockLength);
    for (float*& block : w.ew_Previous)
        block = blocks.Take(kBlockLength);
    w.ew_Rest = blocks.Take(kBlockLength);
    for (float*& block : w.ew_Lookahead)
        block = blocks.Take(kBlockLength);
    for (float*& block : w.ew_Ring)
        block = blocks.Take(kBlockLength);
    for (float*& block : w.ew_Scratch)
        block = blocks.Take(kBlockLength + kBandFilterFloats);
    w.ew_Memory = blocks.wb_Memory;
    gMemoryBytes = blocks.wb_Bytes;
    // New blocks hold no earlier signal, so RunMasterEnhancer has to design and prime again.
    w.ew_Designed = 0;
    return 1;
}

void FreeRtFxBuffers()
{
    EnhancerWork& w = gEnhancer;
    // Cleared even when there is nothing to free, which makes the next RunMasterEnhancer call take
    // its settings afresh.
    w.ew_Designed = 0;
    if (!w.ew_Memory)
        return;
    MyFreeGlobalPtr(w.ew_Memory, gMemoryBytes, MT_WorkBuffer);
    w.ew_Memory = nullptr;
    gMemoryBytes = 0;
    w.ew_BlockLength = 0;
}

// Works only on its arguments and leaves gEnhancer alone. The caller's arrays must have room for
// the largest tap counts.
void EnhancerCrossoverTaps(const EnhancerSettings& s, int32_t rate, float* bass, int32_t* bassTaps, float* middle,
                           int32_t* middleTaps)
{
    if (rate <= 0)
        rate = 44100;
    double f1 = static_cast<double>(s.en_Freq1) / rate;
    const double f2 = static_cast<double>(s.en_Freq2) / rate;
    // A lower crossover above the upper one is pulled down to it: 3000 and 2000 Hz become 2000 and
    // 2000.
    if (f2 < f1)
        f1 = f2;
    const QualitySpec& q = kQualities[std::clamp(s.en_Quality, 1, 4) - 1];
    // Every quality sets the transition control to 15.
    const double flatness = 15.0;
    const double dp = std::pow(10.0, q.ripple * 0.05) - 1.0;
    const double ds = std::pow(10.0, q.stop * 0.05);
    // The edges lie a factor of 22.63 apart with the crossover in their arithmetic middle: 1000 Hz
    // passes up to about 85 Hz and stops from about 1915 Hz.
    const double a = std::pow(std::pow(2.0, 1.0 / 12.0), 12.0 * (flatness * 0.25 + 0.75));
    const double b = (a - 1.0) * 0.5 + 1.0;
    double p1 = f1 / b, s1 = a * p1;
    double p2 = f2 / b, s2 = a * p2;
    // The minimum width bounds the length of the bass filter; at 44100 Hz it applies to crossovers
    // below about 229 Hz.
    s1 = std::max(s1, p1 + 0.0095);
    s1 = std::min(s1, 0.476);
    s2 = std::min(s2, 0.476);
    p1 = std::max(p1, 1e-7);
    // With an upper crossover of 0 Hz the pass edge is 0 and this keeps the width positive. The
    // estimate is then some 14 million taps at quality 1, which still fits the integer, and the
    // clamp brings it down to the cap.
    s2 = std::max(s2, 1e-7);
    const double reach = std::log10(1.0 / (ds * dp * 10.0));
    auto taps = [&](double pass, double stop, int32_t cap) {
        int32_t n = stop > pass ? static_cast<int32_t>(reach / (stop - pass) * 2.0 / 3.0) : cap;
        if (n % 2 == 0)
            --n;
        return std::clamp(n, 1, cap);
    };
    *bassTaps = taps(p1, s1, kMaxEnhancerBassTaps);
    *middleTaps = taps(p2, s2, kMaxEnhancerMiddleTaps);
    DesignLowpassFir(bass, *bassTaps, static_cast<float>(p1), static_cast<float>(s1));
    DesignLowpassFir(middle, *middleTaps, static_cast<float>(p2), static_cast<float>(s2));
}

void DesignEnhancerCrossover(int32_t rate)
{
    EnhancerWork& w = gEnhancer;
    EnhancerSettings& s = w.ew_Settings;
    if (rate <= 0)
        rate = 44100;
    for (int k = 0; k < 2; ++k) {
        w.ew_Filters[k].bf_Taps = w.ew_FilterTaps[k];
        w.ew_Filters[k].bf_History[0] = w.ew_History[k][0];
        w.ew_Filters[k].bf_History[1] = w.ew_History[k][1];
    }
    // Only with the flag at 1 are new taps computed; otherwise the taps and counts already in
    // gEnhancer are used. If both counts are 0 there is nothing to set up and the function ends
    // early.
    if (s.en_TwoChannelFlag == 1) {
        for (auto& taps : w.ew_Taps)
            std::fill(std::begin(taps), std::end(taps), 0.0f);
        s.en_FilterFlatness = 15.0f;
        EnhancerCrossoverTaps(s, rate, w.ew_Taps[0], &w.ew_BassTaps, w.ew_Taps[1], &w.ew_MiddleTaps);
    }
    if (w.ew_BassTaps == 0 && w.ew_MiddleTaps == 0)
        return;
    SetBandFilterTaps(&w.ew_Filters[0], w.ew_Taps[0], std::max(w.ew_BassTaps, 1));
    SetBandFilterTaps(&w.ew_Filters[1], w.ew_Taps[1], std::max(w.ew_MiddleTaps, 1));
    // Signal left over from the old filters must not run into the new ones.
    if (w.ew_Memory)
        ClearRings(w);
    // No block length is 0, so the next block primes the pipeline again.
    w.ew_Frames = 0;
}

int32_t EnhancerBandDelay()
{
    return BassDelay() + MiddleDelay();
}

// Width 100 gives g = 0 and k = 1 and changes nothing; 0 gives both sides two thirds of l + r; 200
// subtracts the other side. With width 50, l = 300 and r = 100 become 291.7 and 208.3. Pan 100 is
// the centre: 150 halves the right gain, 50 the left. Both modes agree at the centre; off it, mode
// 0 scales the whole channel and the other only the mid part, leaving the side part in place.
void StereoBandKernel(float* block, int32_t n, float width, float pan, int32_t mode)
{
    const float g = (100.0f - width) * 0.01f;
    const float k = 1.0f - g * 0.33333334f;
    float gl = 1.0f, gr = 1.0f;
    if (pan > 100.0f)
        gr = 1.0f + (100.0f - pan) * 0.01f;
    else
        gl = pan * 0.01f;
    for (int32_t i = 0; i < n; ++i) {
        const float l = block[2 * i];
        const float r = block[2 * i + 1];
        if (mode == 0) {
            block[2 * i] = gl * k * (l + g * r);
            block[2 * i + 1] = gr * k * (r + g * l);
        } else {
            const float m = (l + r) * (1.0f + g) / 2.0f;
            const float s = (l - r) * (1.0f - g) / 2.0f;
            block[2 * i] = k * (gl * m + s);
            block[2 * i + 1] = k * (gr * m - s);
        }
    }
}

void ProcessStereoEnhancer(void* output, const void* input, int32_t n, bool isFloat, int32_t firstBlock)
{
    EnhancerWork& w = gEnhancer;
    const EnhancerSettings& s = w.ew_Settings;
    if (!w.ew_Memory || !output || !input || n <= 0 || 2 * int64_t{n} > w.ew_BlockLength || !w.ew_Filters[0].bf_Taps)
        return;
    const int32_t d = EnhancerBandDelay();
    // The one-block rings and the alignment need blocks longer than the split's delay.
    if (n <= d)
        return;
    const int32_t format = isFloat ? 1 : 0;
    // A value of 0 in firstBlock is what asks for priming, as does a new block length. The block
    // in output is then split as if it had been the previous input.
    if (!firstBlock || n != w.ew_Frames) {
        // After a change of length the rings hold signal laid out for the old one. A length of 0
        // means a fresh design, which has already cleared them.
        if (w.ew_Frames != 0 && n != w.ew_Frames)
            ClearRings(w);
        w.ew_Frames = n;
        ReadFloatBlock(w.ew_Primer, nullptr, nullptr, 0, output, 1, format, 0, n, 0, 0, 0);
        Split(w, n, w.ew_Primer, w.ew_Previous);
    }
    ReadFloatBlock(w.ew_Input, nullptr, nullptr, 0, input, 1, format, 0, n, 0, 0, 0);
    Split(w, n, w.ew_Input, w.ew_Current);
    AlignBandDelays(n, w.ew_Previous[0], w.ew_Previous[1], w.ew_Previous[2], nullptr, w.ew_Current[0],
                    w.ew_Current[1], w.ew_Current[2], nullptr, w.ew_Lookahead[0], w.ew_Lookahead[1],
                    w.ew_Lookahead[2], nullptr, d, d, d, 0);
    StereoBandKernel(w.ew_Previous[0], n, s.en_Stereo1, s.en_Pan1, s.en_EnhancerFlag);
    StereoBandKernel(w.ew_Previous[1], n, s.en_Stereo2, s.en_Pan2, s.en_EnhancerFlag);
    StereoBandKernel(w.ew_Previous[2], n, s.en_Stereo3, s.en_Pan3, s.en_EnhancerFlag);
    const bool solo = s.en_MuteFlag == 1;
    // Solo with a band number outside 1 to 3 leaves the caller's output as it is.
    const bool written = !solo || (s.en_MuteChannel >= 1 && s.en_MuteChannel <= 3);
    SumBands(w.ew_Output, w.ew_Previous[0], w.ew_Previous[1], w.ew_Previous[2], n, 0, s.en_MuteChannel,
             solo ? 1 : 0);
    // Done even when nothing is written, so that the next call finds an unbroken previous block.
    for (int k = 0; k < 3; ++k)
        CopyFloatBlock(n, w.ew_Current[k], w.ew_Previous[k]);
    if (written)
        WriteFloatBlock(w.ew_Output, nullptr, nullptr, 0, 0, 0, output, 1, format, 0, n, 0, 0, 0, 0.0f, 0);
}

void RunMasterEnhancer(const EnhancerSettings* settings, int32_t rate, void* output, const void* input, int32_t n,
                       bool isFloat)
{
    EnhancerWork& w = gEnhancer;
    if (!settings)
        return;
    // The settings are copied only here, so later changes to them wait until ew_Designed is 0
    // again. The width is the exception: with the two-channel flag set it is taken over on each
    // call as the middle band's width.
    if (!w.ew_Designed) {
        w.ew_Settings = *settings;
        if (!AllocRtFxBuffers())
            return;
        DesignEnhancerCrossover(rate);
    }
    if (w.ew_Settings.en_TwoChannelFlag == 1)
        w.ew_Settings.en_Stereo2 = static_cast<float>(settings->en_Width);
    if (!AllocRtFxBuffers())
        return;
    // ew_Designed is still 0 on the first call after a design, which primes the pipeline; it must
    // be set only afterwards.
    ProcessStereoEnhancer(output, input, n, isFloat, w.ew_Designed);
    w.ew_Designed = 1;
}
