// The FFT filter block engine, the short-overlap engine and the spectrum analysis.

#include "spectral/fft/FftFilter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>
#if defined(__SSE2__) && defined(__GNUC__)
#include <immintrin.h>
#endif

#include "platform/Fft.h"
#include "spectral/SpectralParams.h"
#include "store/Messages.h"
#include "store/SampleInfo.h"
#include "store/ScopedVPointer.h"
#include "store/VPointer.h"

// Filters ranges of sample records in the frequency domain, offline back into the records or in
// real time into an output ring, and measures spectra for the curves. FftFilterRange picks the
// path: analysis, the windowed filter bank for precision codes from 3 up, or the short-overlap
// engine below that. In the bank, samples pass from the input ring through Analysis, SpectralStage
// and Synthesis to a normalised release. The paths share one engine object, one control block and
// the working parameters, so runs must not overlap. Real-time runs keep rings and positions
// between calls until a restart is asked for.
int32_t MasterFilterHoldsEngine = 0;

namespace {

// In floats, so 65536 stereo pairs. The length is even, so a pair read from an even index does not
// straddle the end.
constexpr int32_t kRtRing = 131072;
// Serves both as the constant input of the calibration and as the output gain, so it cancels out:
// a steady input comes back at its own level.
constexpr float kCalibrationLevel = 100000.0f;
constexpr int IdsFiltering = 61313;  // "Beim Filtern"
constexpr int IdsAnalysing = 312;    // "Analysiere"

// Indexed by effect mode and filled by SetSpectralStage. An empty entry means the frame passes
// through unchanged; the FFT filter's own stage is FilterFrame and needs no entry.
SpectralStageFn gStages[4] = {nullptr, nullptr, nullptr, nullptr};
FftEngineControl gControl;

struct Engine {
    // N is the transform size, L the window length, H the step between blocks, e half the window,
    // R = 4L the ring length and c the spare blocks a real-time call allows for. With N = 4096 and
    // code 8: L = 8192, H = 2048, e = 4095, R = 32768.
    int32_t N = 0, code = 0, L = 0, H = 0, e = 0, c = 0, R = 0;
    float D = 0.0f;
    int32_t W = 0;
    int32_t bufN = 0;       // the N the block buffers were made for
    int32_t bufL = 0;
    // Both rings are addressed by stream position modulo R. The input ring holds samples, the
    // other collects the overlapping synthesis output until it is released.
    float* inRing[2] = {nullptr, nullptr};
    float* olaRing[2] = {nullptr, nullptr};
    float* norm = nullptr;
    float* frame[2] = {nullptr, nullptr};
    float* scratch[2] = {nullptr, nullptr};
    float* released[2] = {nullptr, nullptr}; // the values a block releases, before they are written
    // The two bases own the memory; ana and syn below point into their middle so that negative
    // indices work, and must not be freed.
    float* anaBase = nullptr;
    float* synBase = nullptr;
    float* ana = nullptr;   // centre of the window (index -e .. e)
    float* syn = nullptr;
    float* masterRing = nullptr;
    float* rtRing = nullptr;
    float* rtOut = nullptr;
    // Positions in floats, not frames, within the fixed-size rings.
    int32_t masterRead = 0, masterWrite = 0;
    int32_t rtRead = 0, rtWrite = 0;
    // Stream positions: f and s are the centres of the current analysis and synthesis windows,
    // readCount the values put into the input ring, outRead the next position to release. They can
    // be negative at the start, so ring cells are found through Cell.
    int64_t f = 0, s = 0, readCount = 0, outRead = 0;
    int32_t relCount = 0;
    // 2 while a complete set of block buffers exists, -2 otherwise; set-up looks at it to decide
    // whether to allocate.
    int32_t buffersFlag = -2;
    int32_t running = 0;
    // The precision code of the last real-time call, -1 before the first; a change of code forces
    // a restart.
    int32_t lastRtCode = -1;
    // Whole blocks' worth of output left in the real-time ring after the last buffer was handed
    // out. The next call runs that many blocks fewer.
    int32_t backlog = 0;
    int32_t rtCount = 0;
    int32_t lastPlayPos = 0;
    int32_t blocks = 0;
    int32_t readChannelOffset = 0;
    // Short-overlap engine.
    float* soFrame = nullptr;
    float* soScratch[2] = {nullptr, nullptr};
    float* soOut = nullptr;
    float* soTail[2] = {nullptr, nullptr};
    int32_t soN = 0;
    // Its real-time run: the last N values read of each channel, the stream position of the next
    // value read (0 is the first value after a restart), how many stream positions lie before
    // the range start (their output is not played), and the code the run was set up for.
    float* soIn[2] = {nullptr, nullptr};
    int64_t soStream = 0;
    int32_t soBack = 0;
    int32_t soCode = -1;
};
Engine gE;

// The per-value loops of the bank, four or eight values a step where the processor can. Each
// step is a product and then a sum or quotient, never fused, so every value is the one the
// plain loop gives.
#if defined(__SSE2__) && defined(__GNUC__)
__attribute__((target("avx2"))) void MulAddAvx2(float* dst, const float* a, const float* b, int32_t n)
{
    // This function is compiled for AVX2 whatever the build's own target is, so it may be called
    // only after kHaveAvx2 has been found true.
    int32_t k = 0;
    for (; k + 8 <= n; k += 8)
        _mm256_storeu_ps(dst + k, _mm256_add_ps(_mm256_loadu_ps(dst + k),
                                                _mm256_mul_ps(_mm256_loadu_ps(a + k), _mm256_loadu_ps(b + k))));
    for (; k < n; ++k)
        dst[k] += a[k] * b[k];
}

const bool kHaveAvx2 = __builtin_cpu_supports("avx2");
#endif

// dst[k] += a[k] x b[k] for k below n.
void MulAdd(float* __restrict dst, const float* __restrict a, const float* __restrict b, int32_t n)
{
    // The pointers are declared not to alias, so dst must not overlap a or b. Callers split their
    // runs at the ring's and the frame's ends to get plain contiguous ranges.
    int32_t k = 0;
#if defined(__SSE2__) && defined(__GNUC__)
    if (kHaveAvx2) {
        MulAddAvx2(dst, a, b, n);
        return;
    }
    for (; k + 4 <= n; k += 4)
        _mm_storeu_ps(dst + k, _mm_add_ps(_mm_loadu_ps(dst + k), _mm_mul_ps(_mm_loadu_ps(a + k), _mm_loadu_ps(b + k))));
#endif
    for (; k < n; ++k)
        dst[k] += a[k] * b[k];
}

// out[k] = gain x ola[k] / (norm[k], or `fallback` where that is 0), and ola[k] = 0.
void Release(float* __restrict out, float* __restrict ola, const float* __restrict norm, float gain, float fallback,
             int32_t n)
{
    int32_t k = 0;
#if defined(__SSE2__) && defined(__GNUC__)
    const __m128 g = _mm_set1_ps(gain);
    const __m128 f = _mm_set1_ps(fallback);
    const __m128 zero = _mm_setzero_ps();
    for (; k + 4 <= n; k += 4) {
        const __m128 d0 = _mm_loadu_ps(norm + k);
        // The comparison gives a mask of all ones where norm is not 0; the next line uses it to
        // choose between norm and the fallback without a branch, so a zero entry does not become a
        // divisor.
        const __m128 used = _mm_cmpneq_ps(d0, zero);
        const __m128 d = _mm_or_ps(_mm_and_ps(used, d0), _mm_andnot_ps(used, f));
        _mm_storeu_ps(out + k, _mm_div_ps(_mm_mul_ps(g, _mm_loadu_ps(ola + k)), d));
        _mm_storeu_ps(ola + k, zero);
    }
#endif
    for (; k < n; ++k) {
        const float d = norm[k] != 0.0f ? norm[k] : fallback;
        // With a gain of 100000 and a calibrated sum of 100000, an accumulated 500 comes out as
        // 500; where the windows add up to less, the smaller divisor lifts the value back.
        out[k] = gain * ola[k] / d;
        // The cell is used again R positions later by an addition, so a value left here would
        // sound a second time.
        ola[k] = 0.0f;
    }
}

// frame[2k] and frame[2k + 1] (a bin's two parts) times gain[k], for k below half.
void ScaleBins(float* __restrict frame, const float* __restrict gain, int32_t half)
{
    int32_t k = 0;
#if defined(__SSE2__) && defined(__GNUC__)
    for (; k + 4 <= half; k += 4) {
        const __m128 g = _mm_loadu_ps(gain + k);
        float* f = frame + 2 * k;
        // Each gain is doubled (g0 g0 g1 g1) to line up with the real and imaginary parts lying
        // side by side in the frame.
        _mm_storeu_ps(f, _mm_mul_ps(_mm_loadu_ps(f), _mm_unpacklo_ps(g, g)));
        _mm_storeu_ps(f + 4, _mm_mul_ps(_mm_loadu_ps(f + 4), _mm_unpackhi_ps(g, g)));
    }
#endif
    for (; k < half; ++k) {
        frame[2 * k] *= gain[k];
        frame[2 * k + 1] *= gain[k];
    }
}

// Ring cell of a stream position. The % operator keeps the sign, and positions before the stream's
// start are negative: -8190 in a ring of 32768 gives cell 24578.
inline int32_t Cell(int64_t n, int32_t r)
{
    int64_t m = n % r;
    return static_cast<int32_t>(m < 0 ? m + r : m);
}

// Releases what depends on N and L. The real-time rings have a fixed size and stay. The centre
// pointers are cleared with their bases, and the flag makes the next set-up allocate anew.
void FreeBlockBuffers()
{
    for (int ch = 0; ch < 2; ++ch) {
        FreeFftBuffer(gE.inRing[ch]);
        FreeFftBuffer(gE.olaRing[ch]);
        FreeFftBuffer(gE.frame[ch]);
        FreeFftBuffer(gE.scratch[ch]);
        FreeFftBuffer(gE.released[ch]);
        gE.inRing[ch] = gE.olaRing[ch] = gE.frame[ch] = gE.scratch[ch] = gE.released[ch] = nullptr;
    }
    FreeFftBuffer(gE.norm);
    FreeFftBuffer(gE.anaBase);
    FreeFftBuffer(gE.synBase);
    gE.norm = gE.anaBase = gE.synBase = gE.ana = gE.syn = nullptr;
    gE.bufN = gE.bufL = 0;
    gE.buffersFlag = -2;
}

// Frees the fixed-size rings. A pointer obtained earlier from FftRtOutput is invalid afterwards.
void FreeRtBuffers()
{
    FreeFftBuffer(gE.masterRing);
    FreeFftBuffer(gE.rtRing);
    FreeFftBuffer(gE.rtOut);
    gE.masterRing = gE.rtRing = gE.rtOut = nullptr;
    gE.masterRead = gE.masterWrite = gE.rtRead = gE.rtWrite = 0;
}

void FreeShortOverlapBuffers()
{
    FreeFftBuffer(gE.soFrame);
    FreeFftBuffer(gE.soOut);
    for (int ch = 0; ch < 2; ++ch) {
        FreeFftBuffer(gE.soScratch[ch]);
        FreeFftBuffer(gE.soTail[ch]);
        FreeFftBuffer(gE.soIn[ch]);
        gE.soScratch[ch] = gE.soTail[ch] = gE.soIn[ch] = nullptr;
    }
    gE.soFrame = gE.soOut = nullptr;
    gE.soN = 0;
    // With the tails and inputs gone, a running test cannot continue; the invalid code makes the
    // next real-time call start its stream afresh.
    gE.soCode = -1;
}

// The short-overlap engine's work buffers for N = n (kept when they are of that size already).
bool AllocShortOverlapBuffers(int32_t n)
{
    if (gE.soN == n)
        return true;
    FreeShortOverlapBuffers();
    // Two floats more than the block: the transform of n real values has n / 2 + 1 complex bins,
    // stored in place.
    gE.soFrame = AllocFftBuffer(n + 2);
    gE.soOut = AllocFftBuffer(n);
    bool ok = gE.soFrame && gE.soOut;
    // All buffers are requested before the result is judged, so a partial failure is undone in one
    // place.
    for (int ch = 0; ch < 2; ++ch) {
        gE.soScratch[ch] = AllocFftBuffer(n / 2 + 1);
        gE.soTail[ch] = AllocFftBuffer(n);
        gE.soIn[ch] = AllocFftBuffer(n);
        ok = ok && gE.soScratch[ch] && gE.soTail[ch] && gE.soIn[ch];
    }
    if (!ok) {
        FreeShortOverlapBuffers();
        return false;
    }
    gE.soN = n;
    return true;
}

bool AllocBlockBuffers()
{
    FreeBlockBuffers();
    const int32_t n = gE.N;
    // Four window lengths leave room for the spread of a window around its centre plus the 2L
    // positions by which real-time output trails.
    const int64_t ring = 4LL * gE.L;
    for (int ch = 0; ch < 2; ++ch) {
        gE.inRing[ch] = AllocFftBuffer(ring);
        gE.olaRing[ch] = AllocFftBuffer(ring);
        gE.frame[ch] = AllocFftBuffer(n + 2);
        gE.scratch[ch] = AllocFftBuffer(n + 2);
        gE.released[ch] = AllocFftBuffer(n + 2);
    }
    gE.norm = AllocFftBuffer(ring);
    // A window has 2e + 1 points. The longest one in the precision table, 4N, gives e = 2N - 1 and
    // thus 4N - 1 points, which fits.
    gE.anaBase = AllocFftBuffer(4LL * n + 1);
    gE.synBase = AllocFftBuffer(4LL * n + 1);
    // The real-time buffers do not depend on N, so they are made once and kept over changes of
    // resolution.
    if (!gE.masterRing)
        gE.masterRing = AllocFftBuffer(kRtRing);
    if (!gE.rtRing)
        gE.rtRing = AllocFftBuffer(kRtRing);
    if (!gE.rtOut)
        gE.rtOut = AllocFftBuffer(kRtRing);
    bool ok = gE.norm && gE.anaBase && gE.synBase && gE.masterRing && gE.rtRing && gE.rtOut;
    for (int ch = 0; ch < 2; ++ch)
        ok = ok && gE.inRing[ch] && gE.olaRing[ch] && gE.frame[ch] && gE.scratch[ch] && gE.released[ch];
    if (!ok) {
        FreeBlockBuffers();
        return false;
    }
    gE.bufN = n;
    gE.bufL = gE.L;
    gE.buffersFlag = 2;
    return true;
}

void ClearRings()
{
    const size_t ring = static_cast<size_t>(gE.R) * sizeof(float);
    for (int ch = 0; ch < 2; ++ch) {
        std::memset(gE.inRing[ch], 0, ring);
        std::memset(gE.olaRing[ch], 0, ring);
    }
}

// The analysis window: Hamming times N sin(i pi/N) / (i pi), scaled to sum to 2; the synthesis
// window the same with H in the sinc factor, times half the analysis window's unscaled sum.
void MakeFilterBankWindows()
{
    // Needs N, H and e to be set and both bases allocated, and has to run before the calibration,
    // which measures these windows.
    const int32_t e = gE.e;
    gE.ana = gE.anaBase + e;
    gE.syn = gE.synBase + e;
    MakeHammingWindow(gE.ana, e);
    MakeHammingWindow(gE.syn, e);
    constexpr double pi = 3.14159;
    // The centre is left out because the factor would be 0 / 0 there. Its limit is 1, so the
    // Hamming value stands.
    for (int32_t i = 1; i <= e; ++i) {
        const double a = gE.N * std::sin(i * pi / gE.N) / (i * pi);
        const double b = gE.H * std::sin(i * pi / gE.H) / (i * pi);
        gE.ana[i] = gE.ana[-i] = static_cast<float>(gE.ana[i] * a);
        gE.syn[i] = gE.syn[-i] = static_cast<float>(gE.syn[i] * b);
    }
    double sum = 0.0;
    for (int32_t i = -e; i <= e; ++i)
        sum += gE.ana[i];
    const float scale = static_cast<float>(2.0 / sum);
    for (int32_t i = -e; i <= e; ++i)
        gE.ana[i] *= scale;
    // The two scales are each other's inverse, so what the analysis window loses the synthesis
    // window restores: a sum of 4096 gives 2 / 4096 and 2048.
    const float synScale = static_cast<float>(sum / 2.0);
    for (int32_t i = -e; i <= e; ++i)
        gE.syn[i] *= synScale;
}

// Weights the samples around f and folds them into the frame by position modulo N. A window longer
// than N puts several samples into one cell: with N = 4096 and L = 8192, 8190 values go into 4096
// cells. Using absolute positions keeps successive frames aligned with the stream.
void Analysis(int ch)
{
    float* fr = gE.frame[ch];
    std::memset(fr, 0, (static_cast<size_t>(gE.N) + 2) * sizeof(float));
    const float* in = gE.inRing[ch];
    // Masking replaces a modulo because N is a power of two, and it is right for negative
    // positions too: -8190 & 4095 is 2.
    const int32_t mask = gE.N - 1;
    const int64_t n0 = gE.f - gE.e;
    int32_t ci = Cell(n0, gE.R);
    int32_t fi = static_cast<int32_t>(n0 & mask);
    const float* w = gE.ana - gE.e;
    const int32_t taps = 2 * gE.e;
    // In runs within which neither the ring nor the frame wraps: plain multiply-adds, in the
    // same order per value as one tap after the other.
    for (int32_t t = 0; t < taps;) {
        // The longest stretch before the window ends, the ring wraps or the frame wraps, whichever
        // comes first.
        const int32_t run = std::min({taps - t, gE.R - ci, gE.N - fi});
        MulAdd(fr + fi, in + ci, w + t, run);
        t += run;
        ci += run;
        if (ci == gE.R)
            ci = 0;
        fi = (fi + run) & mask;
    }
}

// The reverse of Analysis: the frame is repeated periodically under the synthesis window and added
// into the output ring around s. It adds rather than stores because neighbouring blocks overlap;
// ReleaseValues empties the cells once they are finished.
void Synthesis(int ch)
{
    const float* fr = gE.frame[ch];
    float* ola = gE.olaRing[ch];
    const int32_t mask = gE.N - 1;
    const int64_t n0 = gE.s - gE.e;
    int32_t ci = Cell(n0, gE.R);
    int32_t fi = static_cast<int32_t>(n0 & mask);
    const float* w = gE.syn - gE.e;
    const int32_t taps = 2 * gE.e;
    for (int32_t t = 0; t < taps;) {
        const int32_t run = std::min({taps - t, gE.R - ci, gE.N - fi});
        MulAdd(ola + ci, fr + fi, w + t, run);
        t += run;
        ci += run;
        if (ci == gE.R)
            ci = 0;
        fi = (fi + run) & mask;
    }
}

// The gain of a curve set at bin k.
inline float SetGain(const CurveSet& c, int32_t k, int32_t editMode)
{
    if (editMode == 2)
        return c.FilterCurve[k];
    // In the other edit modes the gain is the wanted level over the analysed one, so 50 over 200
    // gives 0.25. A bin without a level has no ratio and keeps a gain of 1.
    const float spectrum = c.SpectrumCurve[k];
    return spectrum > 0.0f ? c.TargetCurve[k] / spectrum : 1.0f;
}

inline const float* PeakCurve(const CurveSet& c, int32_t editMode)
{
    return editMode == 2 ? c.FilterCurve : c.TargetCurve;
}

// Finds the highest point, leaving out bin 0 and the bins next to the top. The comparison is
// strict, so the lowest of equal peaks wins, and a curve with nothing above 0 gives 0.
int32_t PeakBin(const float* curve, int32_t half)
{
    int32_t best = 0;
    float bestValue = 0.0f;
    for (int32_t k = 1; k <= half - 6; ++k)
        if (curve[k] > bestValue) {
            bestValue = curve[k];
            best = k;
        }
    return best;
}

// The FFT filter's spectral stage on one frame.
void FilterFrame(float* frame, int32_t n)
{
    // Takes the frame as time values and leaves time values on all paths, because the synthesis
    // and the short-overlap fades work on those.
    const SpectralParams& w = WorkingSpectralParams;
    RealFftForward(frame, n);
    const int32_t editMode = w.p.Edit_Mode;
    // Without curves of this size there is nothing to apply.
    const bool curves = w.s.CurvesValid && w.s.ResolutionInUse == n;
    // The two transforms undo each other, so the block passes unchanged. The size check also keeps
    // the loops below from reading curves made for another N.
    if ((editMode != 2 && editMode != 3) || !curves) {
        CcsFftInverse(frame, n);
        return;
    }
    // The gains cover the bins below N / 2; that last bin keeps its level.
    const int32_t half = n / 2;
    const CurveSet* sets = w.s.Curves;
    if (w.p.Mode == 1 && editMode == 2) {
        ScaleBins(frame, sets[0].FilterCurve, half);
    } else if (w.p.Mode == 1) {
        for (int32_t k = 0; k < half; ++k) {
            const float g = SetGain(sets[0], k, editMode);
            frame[2 * k] *= g;
            frame[2 * k + 1] *= g;
        }
    } else {
        // The morph's clock counts blocks and is raised before use, so the block after a reset to
        // 1 works with 2. SpectralStage and ShortOverlapBlock step it back for the second channel.
        const float t = ++WorkingSpectralParams.s.MorphFrame;
        const float T = w.s.RunFrameCount > 0.0f ? w.s.RunFrameCount : 1.0f;
        const CurveSet& gs = sets[1];
        const CurveSet& ge = sets[2];
        int32_t sigma = 0;
        const int32_t morph = w.p.Morph_Mode;
        if (morph == 2 || morph == 3) {
            const int32_t ps = PeakBin(PeakCurve(gs, editMode), half);
            const int32_t pe = PeakBin(PeakCurve(ge, editMode), half);
            // Shifts by the peaks' distance in proportion to the time gone by, rounded to whole
            // bins. With peaks at 100 and 60, T = 200 and t = 50: 200 / 40 = 5, 50 / 5 = 10 bins.
            // Equal peaks need no shift and would divide by zero.
            if (ps != pe)
                sigma = static_cast<int32_t>(std::floor(t / (T / static_cast<float>(ps - pe)) + 0.5f));
        }
        for (int32_t k = 0; k < half; ++k) {
            const float s0 = SetGain(gs, k, editMode);
            const int32_t shifted = k + sigma;
            const bool inside = shifted > 0 && shifted < half;
            float g;
            // Mode 2 fades from the start gain to the shifted end curve, or towards 1 where the
            // shift leaves the spectrum. Mode 3 moves the start curve without fading. The rest
            // fade bin by bin: from 1.0 to 0.5 with t = 50 and T = 200 gives 0.875.
            if (morph == 2)
                g = inside ? s0 + t * (SetGain(ge, shifted, editMode) - s0) / T : s0 + t * (1.0f - s0) / T;
            else if (morph == 3)
                g = inside ? SetGain(gs, shifted, editMode) : s0;
            else  // 1, and 4 (no control of its own: morphs directly)
                g = s0 + t * (SetGain(ge, k, editMode) - s0) / T;
            frame[2 * k] *= g;
            frame[2 * k + 1] *= g;
        }
    }
    CcsFftInverse(frame, n);
}

void SpectralStage(int32_t effectMode, int ch, int channels)
{
    float* fr = gE.frame[ch];
    if (effectMode == kFxFftFilter) {
        // Both channels of a block use the same morph frame.
        if (ch == 1 && channels == 2 && WorkingSpectralParams.p.Mode != 1)
            WorkingSpectralParams.s.MorphFrame -= 1.0f;
        FilterFrame(fr, gE.N);
        return;
    }
    // A stage is handed time values and must leave time values, so it does both transforms itself.
    // It gets the channel number and both scratch buffers. The mask keeps the index inside the
    // table.
    if (SpectralStageFn stage = gStages[effectMode & 3]) {
        stage(fr, gE.N, ch, gE.scratch[0], gE.scratch[1]);
        return;
    }
    RealFftForward(fr, gE.N);
    CcsFftInverse(fr, gE.N);
}

// The block engine's sources and sinks for one run.
struct Io {
    SampleInfo* rec[2] = {nullptr, nullptr};
    ScopedVPointer rp[2];
    ScopedVPointer wp[2];
    int32_t channels = 1;
    int32_t stride = 1;
    int32_t interleaved = 0;
    // Counted in single values up to the record's end, not the range's, so the bank can take in
    // the real sound behind the range.
    int32_t readLeft = 0;    // values the read pointer(s) may still give
    int32_t writeLeft = 0;   // values the write pointer(s) may still take
    // Float records are brought to the 16-bit scale on input, so the stages and curves see the
    // same levels for each format.
    float inScale = 1.0f;
    float gain = kCalibrationLevel;
    int64_t u = 0;           // pre-roll
    int64_t length = 0;
    int32_t master = 0;
    int32_t rtLayout = 2;
    int32_t rtChannels = 1;  // channels processed in real time
    void Free()
    {
        for (int i = 0; i < 2; ++i) {
            rp[i].Reset();
            wp[i].Reset();
        }
    }
};

inline float ReadOne(VPointer* p, int32_t& left)
{
    // Behind the record's end the input is silence, so the bank can run on and let its last blocks
    // ring out.
    if (left <= 0)
        return 0.0f;
    --left;
    // The last value is read without stepping past the record's end.
    if (left == 0)
        return PeekSample(p);
    return GetNextSample(p);
}

// `count` values through the pointer into dst (each times scale), the same
// values that many ReadOne calls give: the pointer's block is read a run at a time, and the
// last value the pointer may give is read without stepping past the record's end.
void ReadRun(VPointer* p, int32_t& left, float* dst, int32_t count, float scale)
{
    for (int32_t i = 0; i < count;) {
        const int32_t elem = p ? p->vp_ElemSize : 0;
        // Values of these sizes are read straight from the mapped block. Other sizes, or no
        // pointer, give 0 here and go through ReadOne.
        const int32_t inBlock = elem == 1 || elem == 2 || elem == 4
                                    ? static_cast<int32_t>((p->vp_BlockEnd - p->vp_Pos) / elem)
                                    : 0;
        // One value is held back from the direct copy so that ReadOne can take the record's last
        // one. With 10 asked, 4 left and a large block, 3 are copied, 1 is read singly and 6 are
        // zeros.
        const int32_t m = std::min({count - i, left - 1, inBlock});
        if (m <= 0) {
            dst[i] = ReadOne(p, left) * scale;
            ++i;
            continue;
        }
        float* out = dst + i;
        if (elem == 2) {
            const auto* in = reinterpret_cast<const int16_t*>(p->vp_Pos);
            for (int32_t j = 0; j < m; ++j)
                out[j] = static_cast<float>(in[j]) * scale;
        } else if (elem == 4) {
            const auto* in = reinterpret_cast<const float*>(p->vp_Pos);
            for (int32_t j = 0; j < m; ++j)
                out[j] = in[j] * scale;
        } else {
            const auto* in = reinterpret_cast<const int8_t*>(p->vp_Pos);
            for (int32_t j = 0; j < m; ++j)
                out[j] = static_cast<float>(in[j]) * scale;
        }
        p->vp_Pos += static_cast<size_t>(m) * elem;
        left -= m;
        i += m;
        // The position must not stay at the block's end, because the next direct read would find
        // nothing there.
        if (p->vp_Pos >= p->vp_BlockEnd)
            NextPage(p);
    }
}

void InputOffline(Io& io)
{
    int32_t cell = Cell(gE.readCount, gE.R);
    for (int32_t i = 0; i < gE.H;) {
        // In runs within which the ring does not wrap.
        const int32_t run = std::min(gE.H - i, gE.R - cell);
        float* ring0 = gE.inRing[0] + cell;
        if (io.interleaved) {
            // Both values of a frame, the second to the second ring or nowhere.
            static thread_local std::vector<float> frames;
            frames.resize(static_cast<size_t>(run) * 2);
            ReadRun(io.rp[0], io.readLeft, frames.data(), 2 * run, io.inScale);
            if (io.channels == 2) {
                float* ring1 = gE.inRing[1] + cell;
                for (int32_t j = 0; j < run; ++j) {
                    ring0[j] = frames[2 * static_cast<size_t>(j)];
                    ring1[j] = frames[2 * static_cast<size_t>(j) + 1];
                }
            } else {
                for (int32_t j = 0; j < run; ++j)
                    ring0[j] = frames[2 * static_cast<size_t>(j)];
            }
        } else if (io.channels == 2) {
            // Both channels may give as many values as the second still may.
            int32_t left = io.readLeft;
            ReadRun(io.rp[0], left, ring0, run, io.inScale);
            ReadRun(io.rp[1], io.readLeft, gE.inRing[1] + cell, run, io.inScale);
        } else {
            ReadRun(io.rp[0], io.readLeft, ring0, run, io.inScale);
        }
        i += run;
        cell += run;
        if (cell == gE.R)
            cell = 0;
    }
    gE.readCount += gE.H;
}

void InputMaster()
{
    // Takes one hop of stereo pairs from the master ring whether or not that much has arrived, so
    // FftMasterInput has to supply the values beforehand.
    for (int32_t i = 0; i < gE.H; ++i) {
        const int32_t cell = Cell(gE.readCount + i, gE.R);
        gE.inRing[0][cell] = gE.masterRing[gE.masterRead];
        gE.inRing[1][cell] = gE.masterRing[gE.masterRead + 1];
        gE.masterRead = (gE.masterRead + 2) % kRtRing;
    }
    gE.readCount += gE.H;
}

// Test playback: the engine reads the project's current range itself and loops with it.
void InputRealTime(Io& io)
{
    FftEngineControl& c = gControl;
    for (int32_t i = 0; i < gE.H; ++i) {
        // At the range's end the reading goes back to its start and the morph begins again with
        // it. This can happen in the middle of a block, hence the test for each frame.
        if (c.rangeLength > 0 && gE.rtCount >= c.rangeLength) {
            gE.rtCount = 0;
            WorkingSpectralParams.s.MorphFrame = 1.0f;
        }
        const int64_t frame = static_cast<int64_t>(c.rangeStart) + gE.rtCount;
        ++gE.rtCount;
        float l = 0.0f, r = 0.0f;
        if (io.interleaved) {
            const int64_t at = frame * 2;
            // Both values of the frame must lie in the record; otherwise the frame stays silent.
            // The pointer is set anew for each frame because the loop can jump.
            if (at + 1 < io.rec[0]->si_Length && MovePointer(io.rp[0], static_cast<int32_t>(at))) {
                l = GetNextSample(io.rp[0]);
                r = PeekSample(io.rp[0]);
            }
        } else {
            if (frame < io.rec[0]->si_Length && MovePointer(io.rp[0], static_cast<int32_t>(frame)))
                l = PeekSample(io.rp[0]);
            if (io.rec[1] && frame < io.rec[1]->si_Length && MovePointer(io.rp[1], static_cast<int32_t>(frame)))
                r = PeekSample(io.rp[1]);
            else
                r = l;
        }
        l *= io.inScale;
        r *= io.inScale;
        const int32_t cell = Cell(gE.readCount + i, gE.R);
        // Layout 2 keeps both channels, 1 mixes them at half level each, and the others let
        // through the one chosen by testChannel. In the last two cases a single ring is filled and
        // processed.
        if (io.rtLayout == 2) {
            gE.inRing[0][cell] = l;
            gE.inRing[1][cell] = r;
        } else if (io.rtLayout == 1) {
            gE.inRing[0][cell] = 0.5f * (l + r);
        } else {
            gE.inRing[0][cell] = c.testChannel ? r : l;
        }
    }
    gE.readCount += gE.H;
}

// The calibrated values of the next `count` ring cells of each channel into gE.released, the
// cells emptied: in runs within which the ring does not wrap.
void ReleaseValues(int channels, int32_t count, float gain)
{
    // The windows' overlap repeats with each hop, so one hop of calibrated values serves for all
    // releases. It is taken from the middle of the calibration: with L = 8192 and H = 2048,
    // entries 10240 to 12287.
    const float* norm = gE.norm + gE.L + gE.H;
    for (int ch = 0; ch < channels; ++ch) {
        int32_t cell = Cell(gE.outRead, gE.R);
        for (int32_t j = 0; j < count;) {
            const int32_t run = std::min(count - j, gE.R - cell);
            Release(gE.released[ch] + j, gE.olaRing[ch] + cell, norm + j, gain, kCalibrationLevel, run);
            j += run;
            // A release is at most one hop and the ring is far longer, so a second run can only
            // begin at the ring's start.
            cell = 0;
        }
    }
}

// n values as 16-bit words by the store's one rounding rule (RoundToIntSample): NaN gives 0,
// the range's ends clip, the rest rounds to the nearest integer, halves to even.
void StoreWords(int16_t* __restrict out, const float* __restrict in, int32_t n)
{
    int32_t k = 0;
#if defined(__SSE2__) && defined(__GNUC__)
    const __m128 lo = _mm_set1_ps(-32768.0f);
    const __m128 hi = _mm_set1_ps(32767.0f);
    auto word = [&](__m128 v) {
        // A NaN is unequal to itself, so its mask is zero and turns it into 0. Clipping comes
        // before the conversion, because a float beyond the 32-bit range would convert to the
        // lowest integer.
        v = _mm_and_ps(v, _mm_cmpord_ps(v, v));
        return _mm_cvtps_epi32(_mm_min_ps(_mm_max_ps(v, lo), hi));
    };
    for (; k + 8 <= n; k += 8) {
        const __m128i a = word(_mm_loadu_ps(in + k));
        const __m128i b = word(_mm_loadu_ps(in + k + 4));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + k), _mm_packs_epi32(a, b));
    }
#endif
    for (; k < n; ++k)
        out[k] = static_cast<int16_t>(RoundToIntSample(in[k], -32768, 32767));
}

// `count` values of src through the pointer, as that many PutNextSample calls put them, a run
// of the pointer's block at a time; with `pokeLast` the last one is put without stepping past
// the record's end.
void WriteRun(VPointer* p, const float* src, int32_t count, bool pokeLast)
{
    if (!p)
        return;
    // PutNextSample moves on after writing, so with pokeLast the final value is held back for
    // PokeSample below.
    const int32_t stepped = pokeLast ? count - 1 : count;
    for (int32_t i = 0; i < stepped;) {
        const int32_t elem = p->vp_ElemSize;
        const int32_t inBlock = elem == 1 || elem == 2 || elem == 4
                                    ? static_cast<int32_t>((p->vp_BlockEnd - p->vp_Pos) / elem)
                                    : 0;
        const int32_t m = std::min(stepped - i, inBlock);
        if (m <= 0) {
            PutNextSample(p, src[i]);
            ++i;
            continue;
        }
        const float* in = src + i;
        if (elem == 2) {
            StoreWords(reinterpret_cast<int16_t*>(p->vp_Pos), in, m);
        } else if (elem == 4) {
            // Float records take the values as they are, without rounding or clipping; the gain
            // has already brought them back to the record's scale.
            std::memcpy(p->vp_Pos, in, static_cast<size_t>(m) * sizeof(float));
        } else {
            auto* out = reinterpret_cast<int8_t*>(p->vp_Pos);
            for (int32_t j = 0; j < m; ++j)
                out[j] = static_cast<int8_t>(RoundToIntSample(in[j], -128, 127));
        }
        p->vp_Pos += static_cast<size_t>(m) * elem;
        i += m;
        if (p->vp_Pos >= p->vp_BlockEnd)
            NextPage(p);
    }
    if (pokeLast && count > 0)
        PokeSample(p, src[count - 1]);
}

void OutputOffline(Io& io, int32_t count)
{
    // Done even when nothing of this stretch will be written, because the release also empties the
    // ring cells for later blocks.
    ReleaseValues(io.channels, count, io.gain);
    // Positions before the range belong to the pre-roll, those behind it are not written; the
    // range's last sample is written like every other.
    const int64_t from = std::clamp<int64_t>(io.u - gE.outRead, 0, count);
    const int64_t to = std::clamp<int64_t>(io.u + io.length - gE.outRead, from, count);
    const int32_t j0 = static_cast<int32_t>(from);
    int32_t n = static_cast<int32_t>(to - from);
    if (io.interleaved && io.channels == 2) {
        // Whole frames while two values are left; the very last value is put without a step.
        n = std::min(n, std::max(io.writeLeft, 0) / 2);
        if (n > 0) {
            static thread_local std::vector<float> frames;
            frames.resize(static_cast<size_t>(n) * 2);
            for (int32_t j = 0; j < n; ++j) {
                frames[2 * static_cast<size_t>(j)] = gE.released[0][j0 + j];
                frames[2 * static_cast<size_t>(j) + 1] = gE.released[1][j0 + j];
            }
            io.writeLeft -= 2 * n;
            WriteRun(io.wp[0], frames.data(), 2 * n, io.writeLeft == 0);
        }
    } else if (io.interleaved) {
        // One channel of an interleaved record: its value is replaced and the pointer then skips
        // two, which leaves the other channel's value untouched. No skip follows once the record
        // is used up.
        for (int32_t j = j0; j < j0 + n; ++j) {
            if (io.writeLeft < 1)
                break;
            PokeSample(io.wp[0], gE.released[0][j]);
            io.writeLeft -= 2;
            if (io.writeLeft > 0)
                SkipSamples(io.wp[0], 2);
        }
    } else {
        n = std::min(n, std::max(io.writeLeft, 0));
        if (n > 0) {
            // Reduced once for both channels, because writeLeft is the smaller of the two records'
            // remainders and they advance together.
            io.writeLeft -= n;
            for (int ch = 0; ch < io.channels; ++ch)
                WriteRun(io.wp[ch], gE.released[ch] + j0, n, io.writeLeft == 0);
        }
    }
    gE.outRead += count;
}

void OutputRealTime(const Io& io, int32_t count)
{
    const int channels = io.master ? 2 : io.rtChannels;
    ReleaseValues(channels, count, io.gain);
    for (int32_t j = 0; j < count; ++j) {
        for (int ch = 0; ch < channels; ++ch) {
            float v = gE.released[ch][j];
            // Test playback is clipped to the 16-bit range here; the master's values stay
            // unclipped floats.
            if (!io.master)
                v = std::clamp(v, -32768.0f, 32767.0f);
            gE.rtRing[gE.rtWrite] = v;
            gE.rtWrite = (gE.rtWrite + 1) % kRtRing;
        }
    }
    gE.outRead += count;
}

// Runs the bank on a constant input without transforms and keeps the released values as
// the normalisation of the output.
void CalibrateFilterBank(int channels)
{
    (void)channels;
    // One channel is enough, since both use the same windows. The ring stays filled with the
    // constant throughout, so whatever the released sums deviate from it is the windows' doing,
    // and dividing by them takes it out.
    for (int32_t i = 0; i < gE.R; ++i) {
        gE.inRing[0][i] = kCalibrationLevel;
        gE.olaRing[0][i] = 0.0f;
    }
    gE.f = gE.s = -gE.e;
    gE.outRead = 0;
    int32_t rel = 0;
    int32_t stored = 0;
    // The second condition ends the loop should the release count ever fall short of filling the
    // ring.
    while (stored < gE.R && gE.f <= 5LL * gE.L + gE.R) {
        Analysis(0);
        Synthesis(0);
        // As in the filter's main loop, `rel` was worked out after the previous step and is used
        // after this block has been added.
        for (int32_t j = 0; j < rel && stored < gE.R; ++j) {
            const int32_t cell = Cell(gE.outRead + j, gE.R);
            gE.norm[stored++] = gE.olaRing[0][cell];
            gE.olaRing[0][cell] = 0.0f;
        }
        gE.outRead += rel;
        gE.f += gE.H;
        gE.s += gE.H;
        rel = gE.s > gE.e + gE.H ? gE.H : (gE.s > gE.e ? static_cast<int32_t>(gE.s - gE.e) : 0);
    }
    // The constant must not be heard in the first real blocks. The positions have moved as well,
    // so StartPositions has to follow the calibration.
    ClearRings();
}

void StartPositions(bool realTime)
{
    gE.f = gE.s = -gE.e;
    gE.readCount = 0;
    // In real time the output starts 2L positions ahead of the first input, so each call can
    // release full hops from its first block on; the sound arrives that much later. Offline,
    // nothing is released until a position has received all its blocks.
    gE.outRead = realTime ? -2LL * gE.L : 0;
    gE.relCount = realTime ? gE.H : 0;
}

// The short-overlap engine's geometry for a code: the overlap V, how far the run starts before
// the range and how many positions it adds to the length (offline, and in real time where
// code 1 adds less and code 2 moves nothing), and the block count's factor.
struct ShortOverlapShape {
    int32_t v, back, added;
    double factor;
};
// For codes 0 and 1 the run starts one block step before the range, so the range's first values
// already lie in a complete overlap. With n = 4096, code 0 gives v = 512, back = 3584, added =
// 6144 and a factor of 1.25.
ShortOverlapShape ShapeOf(int32_t code, int32_t n, bool realTime)
{
    if (code == 0)
        return {n / 8, 7 * n / 8, 3 * n / 2, 1.25};
    if (code == 1)
        return {n / 4, 3 * n / 4, realTime ? 3 * n / 4 : 3 * n / 2, 1.5};
    return {n / 2, realTime ? 0 : n, realTime ? 0 : 2 * n, 2.0};
}

// One block of one channel in gE.soFrame (N values): the spectral stage on the block as it
// stands (rectangular framing), the linear fades over its first and last V values, the last
// block's tail added to its first V. Its first N - V values are then finished, and its last V
// become the channel's tail.
void ShortOverlapBlock(int32_t n, int32_t v, int ch, int32_t effectMode)
{
    float* frame = gE.soFrame;
    // Room for the transform's last bin, cleared so that nothing of an earlier block remains
    // there.
    frame[n] = frame[n + 1] = 0.0f;
    const SpectralParams& w = WorkingSpectralParams;
    if (effectMode == kFxFftFilter && (w.p.Mode == 1 || w.p.Morph_Mode != 4)) {
        // Both channels of a block use the same morph frame.
        if (ch == 1 && w.p.Mode != 1)
            WorkingSpectralParams.s.MorphFrame -= 1.0f;
        FilterFrame(frame, n);
    } else if (effectMode == kFxDehisser && gStages[kFxDehisser]) {
        gStages[kFxDehisser](frame, n, ch, gE.soScratch[0], gE.soScratch[1]);
    }
    // The noise removal and the peak morphing have no stage here: their blocks pass unchanged.
    const int32_t hop = n - v;
    float* tail = gE.soTail[ch];
    // The fade-in k / v meets the last block's fade-out (v - k) / v, and the two add up to 1: with
    // v = 512 and k = 128, 0.25 of the new block and 0.75 of the old. An unchanged signal
    // therefore passes at its level.
    for (int32_t k = 0; k < v; ++k)
        frame[k] *= static_cast<float>(k) / v;
    for (int32_t k = hop; k < n; ++k)
        frame[k] *= static_cast<float>(n - k) / v;
    for (int32_t k = 0; k < v; ++k)
        frame[k] += tail[k];
    std::memcpy(tail, frame + hop, static_cast<size_t>(v) * sizeof(float));
}

// The short-overlap engine in real time (a test playback). The stream it filters is the
// project's range from its left edge, looping with it, begun `back` positions before the range
// (code 0 and 1; those positions only fill the first overlap and are not played). Blocks run
// until the real-time output ring holds a buffer's worth; that worth goes to the real-time output.
int ShortOverlapRealTime(SampleInfo* first, SampleInfo* second, int32_t effectMode, int32_t start,
                         int32_t length, int32_t code, int32_t stride, int32_t layout)
{
    FftEngineControl& ctl = gControl;
    SpectralParams& w = WorkingSpectralParams;
    const int32_t n = w.p.Resolution;
    if (!IsFftSize(n) || length <= 0)
        return 1;
    const ShortOverlapShape shape = ShapeOf(code, n, true);
    const int32_t v = shape.v;
    const int32_t hop = n - v;
    if (!AllocShortOverlapBuffers(n))
        return 1;
    if (!gE.rtRing)
        gE.rtRing = AllocFftBuffer(kRtRing);
    if (!gE.rtOut)
        gE.rtOut = AllocFftBuffer(kRtRing);
    if (!gE.rtRing || !gE.rtOut)
        return 1;

    const bool interleaved = layout == 2 && stride == 2;
    SampleInfo* recs[2] = {first, interleaved ? nullptr : second};
    // A mono source is processed once and gives one value a frame, whatever layout was asked for.
    const bool monoSource = first->si_Channels == 1 && !recs[1];
    const int32_t testLayout = monoSource ? 2 : ctl.testLayout;
    const int chs = testLayout == 2 && !monoSource ? 2 : 1;
    const float inScale = first->si_BytesPerSample == 4 ? 32768.0f : 1.0f;
    const int64_t frames = interleaved ? first->si_Length / 2 : first->si_Length;

    ScopedVPointer rp[2];
    for (int r = 0; r < 2; ++r) {
        if (!recs[r])
            continue;
        rp[r].Reset(CreateSamplePointer(recs[r], 0, VP_READ, VP_HERE, 0));
        if (!rp[r])
            return 0;
    }
    // The value of a channel at a frame of the record; zero outside it.
    auto at = [&](int r, int64_t frame, int32_t offset) -> float {
        const int64_t end = interleaved ? frames : recs[r]->si_Length;
        if (!rp[r] || frame < 0 || frame >= end)
            return 0.0f;
        return MovePointer(rp[r], static_cast<int32_t>(frame * stride + offset)) ? PeekSample(rp[r]) * inScale : 0.0f;
    };
    // The next stream value of each processed channel into gE.soIn at index k.
    auto read = [&](int32_t k) {
        // Stream positions become record frames here. With start 5000, length 1000 and soBack
        // 3584, stream position 0 is frame 1416, and position 4584 is frame 5000 again.
        const int64_t offset = gE.soStream - gE.soBack;
        if (offset > 0 && offset % length == 0)
            w.s.MorphFrame = 1.0f;  // the filter starts again with the range
        const int64_t frame = offset < 0 ? start + offset : start + offset % length;
        ++gE.soStream;
        const float l = at(0, frame, 0);
        const float r = monoSource ? l : interleaved ? at(0, frame, 1) : (recs[1] ? at(1, frame, 0) : l);
        if (chs == 2) {
            gE.soIn[0][k] = l;
            gE.soIn[1][k] = r;
        } else if (testLayout == 1) {
            gE.soIn[0][k] = 0.5f * (l + r);
        } else {
            gE.soIn[0][k] = testLayout == 0 && ctl.testChannel ? r : l;
        }
    };

    // A new run, or one with another overlap, cannot use the old tails. Otherwise the tails, the
    // last input values and the position carry on from the previous call.
    if (ctl.restartState != kRestartRunning || gE.soCode != code) {
        for (int ch = 0; ch < 2; ++ch) {
            std::memset(gE.soTail[ch], 0, static_cast<size_t>(n) * sizeof(float));
            std::memset(gE.soIn[ch], 0, static_cast<size_t>(n) * sizeof(float));
        }
        gE.rtRead = gE.rtWrite = 0;
        gE.soStream = 0;
        gE.soBack = shape.back;
        gE.soCode = code;
        w.s.RunFrameCount = static_cast<float>(std::floor(shape.factor * (static_cast<double>(length) + shape.added) / n));
        w.s.MorphFrame = 1.0f;
        gE.lastPlayPos = ctl.playPosition;
        // The first block's overlap: the stream's first V values stand where a block keeps them.
        for (int32_t k = 0; k < v; ++k)
            read(hop + k);
        ctl.restartState = kRestartRunning;
    }
    // A morph restarts when the playback jumped back (only these two codes look).
    const int32_t asked = w.p.Filter_Precision_Realtime;
    // Looks at the code as set by the user, not at `code`, which FftFilterRange may have changed
    // from 0 to 2 for large blocks.
    if (w.p.Mode != 1 && (asked == 0 || asked == 2)) {
        if (ctl.playPosition < gE.lastPlayPos)
            w.s.MorphFrame = 1.0f;
        gE.lastPlayPos = ctl.playPosition;
    }

    // Leaves two block lengths free in the ring. A block can overshoot the wanted amount, and a
    // write position that caught up with the read position would look like an empty ring.
    const int32_t values = std::clamp(ctl.valuesPerBuffer, 0, kRtRing - 2 * n);
    auto fill = [] { return ((gE.rtWrite - gE.rtRead) % kRtRing + kRtRing) % kRtRing; };
    while (fill() < values) {
        for (int ch = 0; ch < chs; ++ch)
            std::memmove(gE.soIn[ch], gE.soIn[ch] + hop, static_cast<size_t>(v) * sizeof(float));
        // Stream position of the block's first value; the first V values of the block were read in
        // the round before.
        const int64_t blockStart = gE.soStream - v;
        for (int32_t k = v; k < n; ++k)
            read(k);
        for (int ch = 0; ch < chs; ++ch) {
            std::memcpy(gE.soFrame, gE.soIn[ch], static_cast<size_t>(n) * sizeof(float));
            ShortOverlapBlock(n, v, ch, effectMode);
            std::memcpy(gE.soOut, gE.soFrame, static_cast<size_t>(hop) * sizeof(float));
            // The channels' values interleave in the ring: each channel writes its own cells.
            int32_t cell = gE.rtWrite + ch;
            for (int32_t k = 0; k < hop; ++k) {
                // Positions before the range are worked out for their tail but not played. For
                // codes 0 and 1 this drops exactly the first block, since soBack equals the hop
                // there.
                if (blockStart + k < gE.soBack)
                    continue;
                gE.rtRing[cell % kRtRing] = std::clamp(gE.soOut[k], -32767.0f, 32767.0f);
                cell += chs;
            }
        }
        // The write position moves on once both channels are in the ring, by the same count the
        // inner loops stored.
        const int64_t played = std::clamp<int64_t>(blockStart + hop - gE.soBack, 0, hop);
        gE.rtWrite = static_cast<int32_t>((gE.rtWrite + played * chs) % kRtRing);
    }
    // What the last block produced beyond this buffer stays in the ring and shortens the next
    // call.
    for (int32_t i = 0; i < values; ++i) {
        gE.rtOut[i] = gE.rtRing[gE.rtRead];
        gE.rtRead = (gE.rtRead + 1) % kRtRing;
    }
    return 1;
}

// The short-overlap engine of precision codes 0 to 2, offline.
int ShortOverlapRange(SampleInfo* first, SampleInfo* second, int32_t effectMode, int32_t start,
                      int32_t length, int32_t code, int32_t channels, int32_t stride,
                      int32_t readOffset, int32_t writeOffset)
{
    const int32_t n = WorkingSpectralParams.p.Resolution;
    if (!IsFftSize(n))
        return 1;
    const ShortOverlapShape shape = ShapeOf(code, n, false);
    const int32_t v = shape.v;
    const int32_t hop = n - v;
    const int64_t s0 = static_cast<int64_t>(start) - shape.back;
    const int64_t len = static_cast<int64_t>(length) + shape.added;
    // Enough blocks to pass the range's end: 100000 values with n = 4096 and code 2 give (100000 +
    // 8192) x 2 / 4096, so 52 blocks of step 2048, beginning 4096 before the range.
    const int64_t blockCount = static_cast<int64_t>(std::floor(shape.factor * static_cast<double>(len) / n));
    if (!AllocShortOverlapBuffers(n))
        return 1;
    SampleInfo* recs[2] = {first, second};
    // Two separate records need a pointer pair each; an interleaved record serves both channels
    // through one pair and the offsets below.
    const int nrec = (stride == 1 && channels == 2 && second) ? 2 : 1;
    const int chs = (stride == 2 && channels == 2) ? 2 : (nrec == 2 ? 2 : 1);
    const float inScale = first->si_BytesPerSample == 4 ? 32768.0f : 1.0f;
    const float outScale = 1.0f / inScale;
    WorkingSpectralParams.s.RunFrameCount = static_cast<float>(blockCount);
    for (int ch = 0; ch < 2; ++ch)
        std::memset(gE.soTail[ch], 0, static_cast<size_t>(n) * sizeof(float));
    ScopedVPointer rp[2];
    ScopedVPointer wp[2];
    for (int r = 0; r < nrec; ++r) {
        rp[r].Reset(CreateSamplePointer(recs[r], 0, VP_READ, VP_HERE, 0));
        wp[r].Reset(CreateSamplePointer(recs[r], 0, VP_READ | VP_WRITE | VP_REBUILD, VP_HERE, 0));
        if (!rp[r] || !wp[r])
            return 0;
    }
    const int32_t frames = stride == 2 ? first->si_Length / 2 : first->si_Length;
    StartProgressGlobal(0, static_cast<int32_t>(blockCount), IdsFiltering);
    for (int64_t b = 0; b < blockCount && ContinueFlag; ++b) {
        SetProgress(static_cast<int32_t>(b));
        // The record is filtered in place. A block writes the values before at + hop and the next
        // one starts reading exactly there, so filtered values are not read again.
        const int64_t at = s0 + b * hop;
        for (int ch = 0; ch < chs; ++ch) {
            VPointer* p = rp[nrec == 2 ? ch : 0];
            const int32_t off = stride == 2 ? (chs == 2 ? ch : readOffset) : 0;
            for (int32_t k = 0; k < n; ++k) {
                const int64_t pos = at + k;
                float x = 0.0f;
                if (pos >= 0 && pos < frames && MovePointer(p, static_cast<int32_t>(pos * stride + off)))
                    x = PeekSample(p) * inScale;
                gE.soFrame[k] = x;
            }
            ShortOverlapBlock(n, v, ch, effectMode);
            VPointer* w = wp[nrec == 2 ? ch : 0];
            const int32_t woff = stride == 2 ? (chs == 2 ? ch : writeOffset) : 0;
            for (int32_t k = 0; k < hop; ++k) {
                const int64_t pos = at + k;
                // The lead-in and the blocks running past the end are computed, but just the range
                // itself is changed.
                if (pos < start || pos >= static_cast<int64_t>(start) + length || pos >= frames)
                    continue;
                if (MovePointer(w, static_cast<int32_t>(pos * stride + woff)))
                    PokeSample(w, gE.soFrame[k] * outScale);
            }
        }
    }
    EndProgress();
    for (int i = 0; i < 2; ++i) {
        rp[i].Reset();
        wp[i].Reset();
    }
    // These buffers are shared with a real-time test, whose next call will therefore begin again.
    FreeShortOverlapBuffers();
    return 1;
}

} // namespace

// The one control block for all runs. Callers set the effect, the range and the real-time fields
// here before calling FftFilterRange.
FftEngineControl& FftEngine()
{
    return gControl;
}

void SetSpectralStage(int32_t effectMode, SpectralStageFn stage)
{
    // Just these two effects take a stage from outside; other modes are ignored. A null stage
    // makes the effect pass sound unchanged.
    if (effectMode == kFxDehisser || effectMode == kFxNoiseRemoval)
        gStages[effectMode] = stage;
}

bool LookUpPrecision(int32_t code, int32_t n, PrecisionEntry* out)
{
    // Each entry holds the window length, the overlap divisor and the spare blocks. Code 10 with n
    // = 4096 gives L = 6143, D = 2 and a hop of 3072. The entry for code 2 can be looked up, but
    // FftFilterBlocks takes codes from 3 up.
    PrecisionEntry e{};
    switch (code) {
    case 10: e = {3 * n / 2 - 1, 2.0f, n > 8192 ? 2 : 3}; break;
    case 8: e = {2 * n, 4.0f, 2}; break;
    case 3: e = {n, 3.0f, 3}; break;
    case 4: e = {n - 1, 4.0f, 2}; break;
    case 2: e = {2 * n, 4.0f, 2}; break;
    case 5: e = {4 * n - 1, 7.0f, n > 8192 ? 2 : 3}; break;
    case 7: e = {4 * n, 8.0f, 3}; break;
    default: return false;
    }
    if (out)
        *out = e;
    return true;
}

int32_t PrecisionHop(const PrecisionEntry& entry)
{
    // The division is cut to whole samples: 8193 / 4 gives 2048, and 4097 / 3 gives 1365. The + 1
    // makes windows of n - 1 come out at an even fraction of n.
    return static_cast<int32_t>((entry.L + 1) / entry.D);
}

int32_t FilterPreRoll(int32_t start, int32_t L)
{
    // The bank is fed this many frames before the range so that it has settled when the range
    // begins. With L = 8192, a start below 131072 uses all the sound before it, a later one 32768
    // frames.
    return start < 16 * L ? start : 4 * L;
}

int FftFilterBlocks(SampleInfo* first, SampleInfo* second, int32_t effectMode, int32_t master,
                    int32_t pass, int32_t channels, int32_t length, int32_t start, int32_t recordLength,
                    int32_t stride, int32_t layout, int32_t writeChannelOffset)
{
    (void)pass;
    FftEngineControl& ctl = gControl;
    SpectralParams& w = WorkingSpectralParams;
    const bool realTime = master || ctl.realTime;
    if (master)
        layout = 2;
    const int32_t n = w.p.Resolution;
    const int32_t code = realTime ? w.p.Filter_Precision_Realtime : w.p.Filter_Precision;
    PrecisionEntry pe{};
    // An unsupported size or code gives 0, before any engine state has been touched.
    if (!IsFftSize(n) || !LookUpPrecision(code, n, &pe) || code < 3)
        return 0;
    // An offline run takes over the shared rings and positions, so a real-time run cannot go on
    // afterwards and has to be set up again.
    if (!realTime)
        ctl.restartState = kRestartIdle;
    const bool setup = !realTime || ctl.restartState != kRestartRunning;
    if (setup) {
        gE.N = n;
        gE.code = code;
        gE.L = pe.L;
        gE.D = pe.D;
        gE.c = pe.c;
        gE.H = PrecisionHop(pe);
        gE.e = (pe.L - 1) / 2;
        gE.R = 4 * pe.L;
        const int32_t runLength = realTime && !master ? ctl.rangeLength : length;
        // The block count a morph is spread over: 441000 frames with D = 4 and L = 8192 give 215 -
        // 1 = 214.
        gE.W = static_cast<int32_t>(std::floor(static_cast<double>(runLength) * gE.D / gE.L)) - 1;
        w.s.RunFrameCount = static_cast<float>(gE.W);
        const bool existed = gE.buffersFlag == 2;
        // A real-time restart at the same size keeps its buffers, while an offline run makes new
        // ones.
        if (!realTime || gE.bufN != n || gE.bufL != gE.L || !existed) {
            if (!AllocBlockBuffers())
                return 1;  // quietly: the range stays as it was
        }
        if (ctl.restartState == kRestartWanted || ctl.restartState == kRestartIdle || !existed) {
            gE.blocks = 0;
            gE.backlog = 0;
            gE.rtCount = 0;
            std::memset(gE.masterRing, 0, kRtRing * sizeof(float));
            std::memset(gE.rtRing, 0, kRtRing * sizeof(float));
            gE.masterRead = gE.masterWrite = gE.rtRead = gE.rtWrite = 0;
            ClearRings();
        }
        // The order matters: the calibration needs the finished windows and moves the positions,
        // which are then set for the real run.
        MakeFilterBankWindows();
        CalibrateFilterBank(channels);
        StartPositions(realTime);
        if (realTime) {
            ctl.restartState = kRestartRunning;
            w.s.MorphFrame = 1.0f;
        }
    }

    Io io;
    io.master = master;
    io.interleaved = (layout == 2 && stride == 2) ? 1 : 0;
    io.stride = stride;
    io.channels = master ? 2 : std::clamp(channels, 1, 2);
    // Without a second record there is no second channel to read, whatever the caller asked for.
    if (!io.interleaved && io.channels == 2 && !second)
        io.channels = 1;
    io.rec[0] = first;
    io.rec[1] = io.interleaved ? nullptr : second;
    const bool isFloat = first && first->si_BytesPerSample == 4;
    io.inScale = isFloat ? 32768.0f : 1.0f;
    // Float results are also divided by 32768 on the way back to their record: 100000 / 32768 =
    // 3.0517578125. In real time the output stays on the 16-bit scale.
    io.gain = (isFloat && !realTime) ? 3.0517578125f : kCalibrationLevel;
    int32_t blockLimit = 0;
    if (realTime) {
        io.rtLayout = ctl.testLayout;
        const bool monoSource = !master && first && first->si_Channels == 1 && !second;
        if (monoSource)
            io.rtLayout = 2;
        io.rtChannels = master ? 2 : (io.rtLayout == 2 ? (monoSource ? 1 : 2) : 1);
        io.channels = io.rtChannels;
        const int32_t values = master ? recordLength : ctl.valuesPerBuffer;
        // Blocks needed for one buffer, plus spares. For 16384 values, H = 2048 and c = 2 this is
        // 10; a stereo block yields two values a position, so 5 run. They leave 4096 values, a
        // backlog of 1, and the next call runs 4.
        const int32_t b = static_cast<int32_t>(static_cast<float>(values) / gE.H + gE.c);
        const bool half = master || (io.interleaved && io.rtLayout == 2);
        blockLimit = std::max(1, half ? static_cast<int32_t>(0.5f * b) - gE.backlog : b - 1 - gE.backlog);
        if (!master) {
            for (int r = 0; r < 2; ++r)
                if (io.rec[r]) {
                    io.rp[r].Reset(CreateSamplePointer(io.rec[r], 0, VP_READ, VP_HERE, 0));
                    if (!io.rp[r])
                        return 0;
                }
        }
    } else {
        // Reading begins the pre-roll's length before the range, while the write pointer waits at
        // the range's start until OutputOffline gets there.
        io.u = FilterPreRoll(start, gE.L);
        io.length = length;
        const int64_t from = (static_cast<int64_t>(start) - io.u) * stride + (io.interleaved ? 0 : 0);
        const int32_t readOffset = io.interleaved && io.channels == 1 ? gE.readChannelOffset : 0;
        const int32_t writeOffset = io.interleaved && io.channels == 1 ? writeChannelOffset : 0;
        (void)recordLength;
        for (int r = 0; r < 2; ++r)
            if (io.rec[r] && (r == 0 || io.channels == 2)) {
                const int32_t rfrom = static_cast<int32_t>(from + readOffset);
                const int32_t wfrom = static_cast<int32_t>(static_cast<int64_t>(start) * stride + writeOffset);
                io.rp[r].Reset(CreateSamplePointer(io.rec[r], rfrom, VP_READ, VP_HERE, 0));
                io.wp[r].Reset(CreateSamplePointer(io.rec[r], wfrom, VP_READ | VP_WRITE | VP_REBUILD, VP_HERE, 0));
                if (!io.rp[r] || !io.wp[r]) {
                    io.Free();
                    EndProgress();
                    return 0;
                }
                if (r == 0) {
                    io.readLeft = std::max<int32_t>(0, io.rec[0]->si_Length - rfrom);
                    io.writeLeft = std::max<int32_t>(0, io.rec[0]->si_Length - wfrom);
                }
            }
        if (io.channels == 2 && !io.interleaved && io.rec[1]) {
            // With separate records both channels stop at the shorter one.
            io.readLeft = std::min(io.readLeft, std::max<int32_t>(0, io.rec[1]->si_Length - static_cast<int32_t>(from)));
            io.writeLeft = std::min(io.writeLeft, std::max<int32_t>(0, io.rec[1]->si_Length - start));
        }
        StartProgressGlobal(0, std::max(gE.W, 1), IdsFiltering);
        w.s.MorphFrame = 1.0f;
    }

    const int chs = io.channels;
    int32_t runBlocks = 0;
    while (ContinueFlag) {
        ++gE.blocks;
        ++runBlocks;
        if (!realTime)
            SetProgress(gE.blocks);
        if (master)
            InputMaster();
        else if (realTime)
            InputRealTime(io);
        else
            InputOffline(io);
        for (int ch = 0; ch < chs; ++ch)
            Analysis(ch);
        for (int ch = 0; ch < chs; ++ch)
            SpectralStage(effectMode, ch, chs);
        // A stretch may be released only after this block has been added, since the block still
        // reaches into the oldest positions not yet given out.
        for (int ch = 0; ch < chs; ++ch)
            Synthesis(ch);
        if (realTime)
            OutputRealTime(io, gE.relCount);
        else
            OutputOffline(io, gE.relCount);
        gE.f += gE.H;
        gE.s += gE.H;
        // A position is finished once the next window starts behind it. With e = 4095 and H =
        // 2048, the first four blocks release nothing, the fifth releases 2 values and each later
        // one a full hop.
        if (!realTime)
            gE.relCount = gE.s > gE.e + gE.H ? gE.H : (gE.s > gE.e ? static_cast<int32_t>(gE.s - gE.e) : 0);
        // Runs well past the range, so that its last values have received all their overlapping
        // blocks and been released.
        if (!realTime && gE.f >= io.length + io.u + 8LL * gE.L)
            break;
        if (realTime && runBlocks >= blockLimit)
            break;
    }
    io.Free();
    if (realTime) {
        const int32_t values = master ? recordLength : ctl.valuesPerBuffer;
        for (int32_t i = 0; i < values && i < kRtRing; ++i) {
            gE.rtOut[i] = gE.rtRing[gE.rtRead];
            gE.rtRead = (gE.rtRead + 1) % kRtRing;
        }
        const int32_t fill = ((gE.rtWrite - gE.rtRead) % kRtRing + kRtRing) % kRtRing;
        // Anything up to one hop counts as no backlog. Beyond that, one block less than the whole
        // ones is credited, so some reserve stays in the ring.
        gE.backlog = fill <= gE.H ? 0 : fill / gE.H - 1;
    } else {
        EndProgress();
    }
    return 1;
}

int AnalyseSpectrum(SampleInfo* record, int32_t start, int32_t length, int32_t pass, int32_t channels,
                    int32_t stride, int32_t readChannelOffset)
{
    (void)pass;
    SpectralParams& w = WorkingSpectralParams;
    const int32_t n = w.p.Resolution;
    // The curves must have been made for this N, because the sums below go directly into them.
    if (!record || !IsFftSize(n) || !w.s.CurvesValid || w.s.ResolutionInUse != n)
        return 1;
    const int32_t mode = std::clamp<int32_t>(w.p.Mode, 1, 3) - 1;
    float* curve = w.s.Curves[mode].SpectrumCurve;
    const int32_t p = w.p.Analyse_Precision;
    int64_t frames, hop, rest;
    // Blocks lie end to end, overlap by half or overlap by seven eighths. The first two take up a
    // short remainder just when there are few blocks: 20000 frames with n = 4096 and precision 0
    // give 4 blocks and 3616 left, so a fifth is analysed.
    if (p == 0) {
        frames = length / n;
        hop = n;
        rest = frames < 6 ? length - frames * n : 0;
    } else if (p == 1) {
        frames = 2LL * length / n;
        hop = n / 2;
        rest = frames < 3 ? length - frames * (n / 2) : 0;
    } else {
        frames = 8LL * length / n;
        hop = n / 8;
        rest = length - frames * (n / 8);
    }
    float* buf = AllocFftBuffer(n + 2);
    if (!buf)
        return 1;
    ScopedVPointer vp(CreateSamplePointer(record, 0, VP_READ, VP_HERE, 0));
    if (!vp) {
        FreeFftBuffer(buf);
        return 0;
    }
    StartProgressGlobal(0, static_cast<int32_t>(std::max<int64_t>(frames, 1)), IdsAnalysing);
    const float scale = record->si_BytesPerSample == 4 ? 32768.0f : 1.0f;
    const int64_t total = frames + (rest > 0 ? 1 : 0);
    const int64_t recordFrames = record->si_Length / std::max(stride, 1);
    const int64_t end = std::min<int64_t>(static_cast<int64_t>(start) + length, recordFrames);
    // The window of "Töne" once for the run, and a frame's raw values read a page run at a time.
    std::vector<float> window;
    if (w.p.Analyse_Accuracy == 2) {
        window.resize(static_cast<size_t>(n));
        for (int32_t i = 0; i < n; ++i)
            window[static_cast<size_t>(i)] = static_cast<float>((1.0 - std::cos(2.0 * M_PI * i / (n - 1))) / 2.0);
    }
    std::vector<float> raw(static_cast<size_t>(n) * std::max(stride, 1));
    for (int64_t fr = 0; fr < total && ContinueFlag; ++fr) {
        SetProgress(static_cast<int32_t>(fr));
        const int64_t at = start + fr * hop;
        // How many of the block's frames lie in both the range and the record; the rest of the
        // block is filled with zeros.
        const int32_t avail = static_cast<int32_t>(std::clamp<int64_t>(end - at, 0, n));
        int32_t got = 0;
        if (avail > 0) {
            const int64_t first = at * stride + readChannelOffset;
            if (MovePointer(vp, static_cast<int32_t>(first))) {
                int32_t left = static_cast<int32_t>(std::min<int64_t>(static_cast<int64_t>(avail) * stride,
                                                                      record->si_Length - first));
                // Of an interleaved record the last frame's second value is not needed, and for
                // the right channel it would lie behind the wanted stretch.
                ReadRun(vp, left, raw.data(), avail * stride - (stride == 2 ? 1 : 0), scale);
                got = avail;
            }
        }
        for (int32_t i = 0; i < got; ++i)
            buf[i] = raw[static_cast<size_t>(i) * stride];
        std::fill(buf + got, buf + n + 2, 0.0f);
        if (!window.empty())
            for (int32_t i = 0; i < got; ++i)
                buf[i] *= window[static_cast<size_t>(i)];
        RealFftForward(buf, n);
        // Magnitudes are added, not complex values, so blocks do not cancel each other through
        // their phases.
        for (int32_t k = 0; k <= n / 2 && k < n; ++k)
            curve[k] += std::sqrt(buf[2 * k] * buf[2 * k] + buf[2 * k + 1] * buf[2 * k + 1]);
    }
    // No bin stays at zero, so the gains formed as target over spectrum have a divisor. The floor
    // applies to the sum, before scaling.
    for (int32_t k = 0; k <= n / 2 && k < n; ++k)
        curve[k] = std::max(curve[k], 1.0f);
    // With TwoPassAnalysis set the sums stay unscaled, so another pass can add to them. Otherwise
    // they become a mean: a sum of 819200 over 4 blocks with n = 4096 gives 5000.
    if (!w.s.TwoPassAnalysis) {
        const float div = static_cast<float>(std::max<int64_t>(frames, 1) * (w.p.Channels == 3 && channels == 2 ? 2 : 1));
        for (int32_t k = 0; k <= n / 2 && k < n; ++k)
            curve[k] = curve[k] / div / static_cast<float>(n) * 100.0f;
    }
    float maxLevel = w.s.MaxLevel;
    for (int32_t k = 1; k <= n / 2 - 3; ++k)
        maxLevel = std::max(maxLevel, curve[k]);
    w.s.MaxLevel = maxLevel;
    // Mode 1 starts the search for the minimum afresh from the maximum; the other modes extend the
    // extremes already found.
    if (mode == 0)
        w.s.MinLevel = maxLevel;
    for (int32_t k = 1; k <= n / 2 - 3; ++k)
        w.s.MinLevel = std::min(w.s.MinLevel, curve[k]);
    if (w.s.MaxLevel < w.s.MinLevel)
        w.s.MaxLevel = 2.0f * w.s.MinLevel;
    EndProgress();
    FreeFftBuffer(buf);
    return 1;
}

int FftFilterRange(int32_t action, SampleInfo* first, SampleInfo* second, int32_t start, int32_t length,
                   int32_t pass, int32_t channels, int32_t stride, int32_t layout,
                   int32_t readChannelOffset, int32_t writeChannelOffset)
{
    if (!first)
        return 1;
    FftEngineControl& ctl = gControl;
    SpectralParams& w = WorkingSpectralParams;
    // Tells FreeFftFilterRt to leave the work buffers alone while a run uses them, so each way out
    // from here has to clear it.
    gE.running = 1;
    gE.readChannelOffset = readChannelOffset;
    if (!ctl.realTime)
        w.s.MorphFrame = 1.0f;
    const int32_t n = w.p.Resolution;
    int result = 1;
    if (action == 0) {
        const int32_t mode = std::clamp<int32_t>(w.p.Mode, 1, 3) - 1;
        // The second pass of a two-channel analysis adds to what the first left.
        if (w.s.CurvesValid && w.s.ResolutionInUse == n && pass == 0)
            std::fill(w.s.Curves[mode].SpectrumCurve, w.s.Curves[mode].SpectrumCurve + n / 2, 0.0f);
        // At the two coarser precisions, larger blocks need at least three quarters of a block of
        // sound: 3072 frames for n = 4096. Below n = 2048 there is no such limit.
        if (w.p.Analyse_Precision <= 1 && length < 3 * n / 4 && n >= 2048) {
            MsgBoxText(n == 2048 ? "Sample or Range not long enough! Please increase the lenght! "
                                 : "Sample or Range not long enough! Please choose lower resolution or increase the lenght! ");
            gE.running = 0;
            return 1;
        }
        result = AnalyseSpectrum(first, start, length, pass, channels, stride, readChannelOffset);
        gE.running = 0;
        return result;
    }
    // The FFT filter does nothing while its curve store is missing (a failed allocation).
    if (ctl.effectMode == kFxFftFilter && (!w.s.CurvesValid || w.s.ResolutionInUse != n)) {
        gE.running = 0;
        return 1;
    }
    int32_t code = ctl.realTime ? w.p.Filter_Precision_Realtime : w.p.Filter_Precision;
    if (ctl.realTime) {
        // In real time the shortest overlap is kept for blocks up to 2048; larger ones run with
        // code 2, half a block.
        if (code == 0 && n > 2048)
            code = 2;
        // The codes differ in hop and overlap, so output already in the rings does not fit the new
        // one. The first call has no earlier code to compare with.
        if (code != gE.lastRtCode && gE.lastRtCode != -1)
            ctl.restartState = kRestartWanted;
        gE.lastRtCode = code;
    }
    if (code >= 3) {
        result = FftFilterBlocks(first, second, ctl.effectMode, 0, pass, channels, length, start,
                                 first->si_Length, stride, layout, writeChannelOffset);
    } else if (ctl.realTime) {
        result = ShortOverlapRealTime(first, second, ctl.effectMode, start, length, code, stride, layout);
    } else {
        result = ShortOverlapRange(first, second, ctl.effectMode, start, length, code, channels, stride,
                                   readChannelOffset, writeChannelOffset);
    }
    gE.running = 0;
    return result;
}

void FftMasterInput(const float* interleaved, int32_t frames)
{
    // The ring comes into being with the bank's first set-up, which also empties it; values
    // offered before that are dropped.
    if (!gE.masterRing || !interleaved)
        return;
    for (int32_t i = 0; i < 2 * frames; ++i) {
        gE.masterRing[gE.masterWrite] = interleaved[i];
        gE.masterWrite = (gE.masterWrite + 1) % kRtRing;
    }
}

// The buffer the last real-time call filled, null before the first allocation. The engine keeps
// ownership, and the next real-time call overwrites the contents.
const float* FftRtOutput()
{
    return gE.rtOut;
}

void FreeFftFilterRt()
{
    // While FirstUse is set, the call leaves everything as it is.
    if (WorkingSpectralParams.s.FirstUse)
        return;
    FreeFilterCurves();
    FreeSpectralRtBuffers();
    FreeRtBuffers();
    // A run in progress still works in these buffers, so they stay until a later call finds the
    // engine idle.
    if (!gE.running) {
        FreeBlockBuffers();
        FreeShortOverlapBuffers();
    }
    MasterFilterHoldsEngine = 0;
}
