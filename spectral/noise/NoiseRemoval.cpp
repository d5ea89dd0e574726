// The noise removal's profile, its spectral block and its runs.

#include "spectral/noise/NoiseRemoval.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "effects/EffectLauncher.h"
#include "platform/Fft.h"
#include "platform/Profile.h"
#include "spectral/noise/Dehisser.h"
#include "spectral/fft/FftFilter.h"
#include "spectral/fft/FftFilterApply.h"
#include "spectral/noise/NoiseChannelIo.h"
#include "platform/ProfileNumbers.h"
#include "spectral/RealTimeTest.h"
#include "spectral/SpectralParams.h"
#include "store/Lists.h"
#include "store/Lookup.h"
#include "store/Messages.h"
#include "store/Projekt.h"
#include "store/SampleInfo.h"
#include "store/VPointer.h"

namespace {

// Everything not set here starts at zero, StrengthFine included, and 5.0 is what
// SetStrengthFromFine makes of fine 0: (0 + 20) * 0.25. ProfileDirty 1 together with LearnedIndex
// -100 marks the profile as not learned yet.
NoiseRemovalState ProgramStartState()
{
    NoiseRemovalState s{};
    std::snprintf(s.NoiseName, sizeof s.NoiseName, "%s", "NoiseSample");
    s.Res = 2;
    s.Resolution = 4096;
    s.FilterPrecision = 3;
    s.FilterPrecisionRt = 3;
    s.Strength = 4;
    s.Stren = 2;
    s.Presnoise = 3;
    s.Presaudio = 1;
    s.NoiseStrength = 5.0f;
    s.LearnedIndex = -100;
    s.ProfileDirty = 1;
    return s;
}

// Attack, Release and Smooth start at zero, so the spectral block takes its shortest path, without
// gate or smoothing, until a preset or the first-open defaults fill them. Mix 40 is the value that
// selects the plain gain multiply.
NoiseRemovalParams ProgramStartParams()
{
    NoiseRemovalParams p{};
    p.GateBase = -65;
    p.Mix = 40;
    return p;
}

} // namespace

NoiseRemovalParams NoiseParams = ProgramStartParams();
NoiseRemovalState NoiseState = ProgramStartState();
// In mode 2 no noise sample is used: learning is skipped and the block subtracts one fixed amount
// from each bin. NoiseRunMatchesLast compares the mode too.
int32_t NoiseRemovalMode = 1;
int32_t NoiseBuffersReady = 0;
ProjektInfo* NoiseSampleProject = nullptr;
NoiseLastRun LastNoiseRun;

namespace {

constexpr int IdsAnalysingNoise = 205;  // "Analysiere Rauschen..."
// Each work buffer: 36768 bytes of floats, room for the spectrum of 8192 points.
constexpr int32_t kBufferFloats = 36768 / 4;
// Caps how many frames per channel are learned from, which bounds both the memory for the stream
// copy and the time of the analysis.
constexpr int32_t kMaxNoiseCount = 250000;
constexpr float kPi = 3.14159f;
constexpr int kIdsNoiseTooShortLower = 200;  // "... oder \nwählen Sie eine niedrigere Auflösung!"
constexpr int kIdsNoiseTooShort = 201;       // "Die Rauschprobe ist nicht lang genug. ..."
constexpr int kIdsAnalyse = 312;             // "Analysiere"

// The three profiles must stay first and in this order, because NoiseProfile adds its argument
// 0..2 to kProfileLeft. A new buffer goes before kBufferCount, and allocation and freeing then
// cover it without further changes.
enum Buffer : int {
    kProfileLeft = 0,
    kProfileRight,
    kProfileMean,
    kSpectrumCopy,
    kTimeStateFirst,
    kTimeStateSecond,
    kGains,
    kScratch,
    kResidual,
    kBufferCount
};
// Either all pointers are set, with NoiseBuffersReady 1, or all are null. Code that tests the flag
// or a single pointer relies on this.
float* gBuffers[kBufferCount] = {};

float* Buf(Buffer b)
{
    return gBuffers[b];
}

int32_t Resolution()
{
    return NoiseState.Resolution;
}

// The analysis window length L and hop H of an analysis mode at n points.
void AnalysisShape(int32_t mode, int32_t n, int32_t c, int32_t* L, int32_t* H, int32_t* T)
{
    // L sets the window, H the step between frames, and T only the length of the progress bar.
    // With n = 4096 and c = 249856, mode 3 gives L = 4096, H = 4097 / 3 = 1365 and T = 183 - 1 =
    // 182. Mode 8 gives L = 16384 and H = 2048, a window four times the transform size, which the
    // analysis folds back into n points.
    switch (mode) {
    case 10:
        *L = 3 * n / 2 - 1;
        *H = (*L + 1) / 2;
        *T = 2 * c / *L - 1;
        break;
    case 3:
        *L = n;
        *H = (n + 1) / 3;
        *T = 3 * c / n - 1;
        break;
    case 4:
        *L = n - 1;
        *H = n / 4;
        *T = 4 * c / (n - 1) - 1;
        break;
    case 7:
        *L = 4 * n;
        *H = (4 * n + 1) / 7;
        *T = 7 * c / (4 * n) - 1;
        break;
    case 2:
    case 8:
        *L = 4 * n;
        *H = (4 * n + 1) / 8;
        *T = 8 * c / (4 * n) - 1;
        break;
    default:
        // No control chooses another mode; a window of 2n - 1 with a quarter-length hop.
        *L = 2 * n - 1;
        *H = n / 4;
        *T = 4 * c / n;
        break;
    }
}

// Zero and negative values have no logarithm. The very low result places them under the limits
// that GateIsolatedBins compares with.
double LevelDb(double v)
{
    return v > 0.0 ? 20.0 * std::log10(v) : -1.0e9;
}

// The noise project's first and second channel record.
SampleInfo* Record(ProjektInfo* p, int index)
{
    int i = 0;
    for (SampleInfo* s : ListItems<SampleInfo>(p->pi_Samples))
        if (i++ == index)
            return s;
    return nullptr;
}

int32_t RecordCount(ProjektInfo* p)
{
    int32_t n = 0;
    for (SampleInfo* s : ListItems<SampleInfo>(p->pi_Samples)) {
        (void)s;
        ++n;
    }
    return n;
}

// Clears the whole buffers rather than n / 2 values, so a later run at a larger resolution does
// not find old gains in the upper bins.
void ClearTimeStates()
{
    for (Buffer b : {kTimeStateFirst, kTimeStateSecond})
        if (gBuffers[b])
            std::fill(gBuffers[b], gBuffers[b] + kBufferFloats, 0.0f);
}

// The engine's settings for a noise-removal run.
void LoadEngineSettings()
{
    // The working parameters are shared with the other spectral effects, so the noise removal's
    // own values have to be put in before ApplyFftFilter runs.
    SpectralFilterParams& p = WorkingSpectralParams.p;
    p.Resolution = Resolution();
    p.Filter_Precision = NoiseState.FilterPrecision;
    p.Filter_Precision_Realtime = NoiseState.FilterPrecisionRt;
    p.Vol = 100.0f;
}

} // namespace

// Values other than 1 and 3 give 4096, so the result is a power of two that fits the work buffers
// whatever comes in.
int32_t NoiseResolutionOfRes(int32_t res)
{
    switch (res) {
    case 1: return 2048;
    case 3: return 8192;
    default: return 4096;
    }
}

// The last run's values lie in two places: Attack, Release, Smooth and Mix in the Saved fields of
// NoiseParams, the rest in LastNoiseRun. ApplyNoiseRemoval writes both after a run that is not
// real-time, so a new setting must be added there as well as here.
bool NoiseRunMatchesLast()
{
    const NoiseRemovalParams& p = NoiseParams;
    const NoiseRemovalState& s = NoiseState;
    const NoiseLastRun& l = LastNoiseRun;
    return l.Strength == s.Strength && l.FilterPrecision == s.FilterPrecision && l.StrengthFine == s.StrengthFine &&
           l.Res == s.Res && p.Attack == p.SavedAttack && p.Release == p.SavedRelease && p.Smooth == p.SavedSmooth &&
           p.Mix == p.SavedMix && l.Resolution == s.Resolution && l.Mode == NoiseRemovalMode &&
           l.NoiseIndex == s.NoiseIndex;
}

// May be called repeatedly: with the buffers in place it returns 1 and keeps the learned profiles.
// On a failed allocation it gives back what it had taken and returns 0, with NoiseBuffersReady
// still 0.
int AllocNoiseRtBuffers()
{
    if (NoiseBuffersReady)
        return 1;
    for (float*& b : gBuffers) {
        b = AllocFftBuffer(kBufferFloats);
        if (!b) {
            // All or none.
            for (float*& f : gBuffers) {
                FreeFftBuffer(f);
                f = nullptr;
            }
            return 0;
        }
    }
    NoiseBuffersReady = 1;
    // Fresh profiles hold nothing: whatever was learned before must be learned again.
    NoiseState.LearnedResolution = -100;
    // The flag alone would not last, since CheckNoiseProfileCurrent works it out again from the
    // Learned fields. The -100 above, which equals none of 2048, 4096 and 8192, makes that check
    // ask for learning as well.
    NoiseState.ProfileDirty = 1;
    return 1;
}

// After this the pointers from NoiseProfile and NoiseTimeState are no longer valid, and the next
// run has to allocate and learn again.
void FreeNoiseRtBuffers()
{
    if (!NoiseBuffersReady)
        return;
    for (float*& b : gBuffers) {
        FreeFftBuffer(b);
        b = nullptr;
    }
    NoiseBuffersReady = 0;
    // The learned profiles go with the buffers.
    NoiseState.LearnedResolution = -100;
    NoiseState.ProfileDirty = 1;
}

float* NoiseProfile(int which)
{
    if (which < 0 || which > 2)
        return nullptr;
    return gBuffers[kProfileLeft + which];
}

// Channel 1 has its own state and other numbers share the first one. The two must stay apart,
// since each holds the gains of the previous block of its channel.
float* NoiseTimeState(int channel)
{
    return gBuffers[channel == 1 ? kTimeStateSecond : kTimeStateFirst];
}

// Must run before LearnNoiseProfile, which overwrites the Learned fields with the current
// settings; afterwards the comparison would find them equal. Both precisions count, because the
// analysis uses one or the other depending on whether the engine runs in real time.
void CheckNoiseProfileCurrent()
{
    const NoiseRemovalState& s = NoiseState;
    const bool same = s.LearnedPrecision == s.FilterPrecision && s.LearnedPrecisionRt == s.FilterPrecisionRt &&
                      s.LearnedResolution == s.Resolution && s.LearnedIndex == s.NoiseIndex;
    NoiseState.ProfileDirty = same ? 0 : 1;
}

void ClearNoiseProfile(float* profile)
{
    if (profile)
        std::fill(profile, profile + Resolution() / 2, 0.0f);
}

void AverageNoiseProfiles()
{
    float* l = Buf(kProfileLeft);
    float* r = Buf(kProfileRight);
    float* m = Buf(kProfileMean);
    if (!l || !r || !m)
        return;
    for (int32_t k = 0; k < Resolution() / 2; ++k)
        m[k] = (r[k] + l[k]) * 0.5f;
}

// A mono noise sample is learned once, into the mean. The stage reads the left or right profile by
// channel, so both need the copy. The stereo cases go the other way, from left and right to the
// mean through AverageNoiseProfiles.
void SpreadMeanProfile()
{
    float* l = Buf(kProfileLeft);
    float* r = Buf(kProfileRight);
    float* m = Buf(kProfileMean);
    if (!l || !r || !m)
        return;
    std::copy(m, m + Resolution() / 2, l);
    std::copy(m, m + Resolution() / 2, r);
}

// Records the settings the profile belongs to and analyses only when ProfileDirty is 1. The flag
// is left standing on purpose of the second channel: a stereo noise calls this twice, and the
// right profile has to be learned as well. The check at the next run then finds the settings equal
// and clears it.
int LearnNoiseProfile(SampleInfo* noise, int32_t noiseCount, float* profile, int32_t step, int32_t offset)
{
    if (NoiseRemovalMode == 2)
        return 1;
    NoiseRemovalState& s = NoiseState;
    s.LearnedResolution = s.Resolution;
    s.LearnedPrecision = s.FilterPrecision;
    s.LearnedPrecisionRt = s.FilterPrecisionRt;
    s.LearnedIndex = s.NoiseIndex;
    std::memcpy(s.LearnedName, s.NoiseName, sizeof s.LearnedName);
    if (s.ProfileDirty == 1) {
        // The analysis adds its powers to what the array holds, so it must start from zero.
        ClearNoiseProfile(profile);
        if (!AnalyseNoiseSpectrumWola(noise, noiseCount, profile, step, offset))
            return 0;
    }
    return 1;
}

// Slides a long window over the noise, folds each windowed stretch into n points, adds up the
// power spectra and leaves an averaged magnitude per bin. The caller supplies a cleared profile of
// at least n / 2 floats. Returns 0 for a missing argument, an unsupported size or a failed read.
int AnalyseNoiseSpectrumWola(SampleInfo* noise, int32_t noiseCount, float* profile, int32_t step, int32_t offset)
{
    const int32_t n = Resolution();
    if (!noise || !profile || !IsFftSize(n))
        return 0;
    const int32_t half = n / 2;
    int32_t c = std::max(noiseCount, 0);
    // Rounds down to whole half frames once there are at least two: 250000 values at n = 4096
    // become 122 * 2048 = 249856. A shorter sample keeps its length.
    if (c / half >= 2)
        c = half * (c / half);
    const int32_t mode = FftEngine().realTime ? NoiseState.FilterPrecisionRt : NoiseState.FilterPrecision;
    int32_t L = 0, H = 0, T = 0;
    AnalysisShape(mode, n, c, &L, &H, &T);
    const int32_t M = (L - 1) / 2;
    StartProgressGlobal(0, std::max(T + 8, 1), IdsAnalysingNoise);

    // The window: Hamming times n sin(i pi / n) / (i pi), scaled so that the taps sum to 2.
    std::vector<float> window(static_cast<size_t>(2 * M + 1));
    float* centre = window.data() + M;
    MakeHammingWindow(centre, M);
    // Starts at 1 because the factor divides by i. Its limit at i = 0 is 1, so the centre tap is
    // right as it stands. Writing both sides in one step keeps the window symmetric.
    for (int32_t i = 1; i <= M; ++i) {
        const float f = static_cast<float>(n) * std::sin(static_cast<float>(i) * kPi / static_cast<float>(n)) /
                        (static_cast<float>(i) * kPi);
        centre[i] *= f;
        centre[-i] *= f;
    }
    double sum = 0.0;
    for (float w : window)
        sum += w;
    if (sum > 0.0)
        for (float& w : window)
            w = static_cast<float>(w * (2.0 / sum));

    // The stream: the first c - 1 values of the channel, zeros after them.
    const int32_t real = std::max(c - 1, 0);
    // One element more than is read, so the vector is not empty even when there is no noise, and
    // x.data() can be passed on.
    std::vector<float> x(static_cast<size_t>(real) + 1, 0.0f);
    const float scale = noise->si_BytesPerSample == 4 ? 32768.0f : 1.0f;
    if (!ReadChannelValues(noise, 0, real, step, offset, scale, x.data())) {
        EndProgress();
        return 0;
    }
    std::vector<float> frame(static_cast<size_t>(n) + 2);
    std::vector<float> power(static_cast<size_t>(half) + 1);
    int32_t F = 0;
    // Each frame ends at sample h * H and reaches 2 * M samples back, so the first one holds a
    // single real sample. The loop runs on past the end of the noise until the window's centre
    // lies more than L / 2 beyond it; positions outside the stream are skipped and count as zeros.
    for (int64_t h = 0;; ++h) {
        const int64_t reference = h * H - M;
        if (reference > static_cast<int64_t>(c) + L / 2)
            break;
        const int64_t read = 1 + h * H;  // samples read once this frame has taken its hop
        std::fill(frame.begin(), frame.end(), 0.0f);
        const int64_t first = h * H - 2 * M;
        for (int32_t t = 0; t <= 2 * M; ++t) {
            const int64_t i = first + t;
            if (i < 0 || i >= real || i >= read)
                continue;
            // The slot comes from the position in the stream, not in the frame. That only rotates
            // the frame, which leaves its power spectrum unchanged. With a window longer than n
            // several samples share a slot: 16383 taps go into 4096 slots in mode 8.
            frame[static_cast<size_t>(i % n)] += x[static_cast<size_t>(i)] * window[static_cast<size_t>(t)];
        }
        if (!FftPowerSpectrum(frame.data(), n, power.data()))
            break;
        for (int32_t k = 0; k < half; ++k)
            profile[k] += power[static_cast<size_t>(k)];
        // Fixes the divisor at the first frame that reaches the end of the noise. With c = 249856
        // and H = 1365 that is h = 184, so F = 185. The frames after it still add their power but
        // are no longer counted.
        if (F == 0 && read + 3 > c)
            F = static_cast<int32_t>(h + 1);
        SetProgress(static_cast<int32_t>(h));
    }
    // Without a whole frame the summed powers stay as they are.
    if (F > 0)
        for (int32_t k = 0; k < half; ++k)
            profile[k] = std::sqrt(3.0f * profile[k] / static_cast<float>(F));
    EndProgress();
    return 1;
}

// Adds magnitude spectra into the curve of the current mode. For a pair, channel 0 clears the
// curve and leaves raw sums, and channel 1 adds to them and scales the result, so the two calls
// must come in that order. Cases that cannot be analysed return 1 and leave the curve alone; 0
// means that reading failed.
int AnalyseNoiseSpectrum(SampleInfo* record, int32_t start, int32_t length, int32_t projectLength,
                         int32_t channelIndex, int32_t channelCount, int32_t stride, int32_t offset)
{
    SpectralParams& w = WorkingSpectralParams;
    const int32_t n = Resolution();
    if (!record || n < 16 || (n & (n - 1)) != 0)
        return 1;
    // Asked on channel 0 only, so a stereo sample brings one message. At 2048, the lowest size,
    // the text without the advice to choose a lower resolution is used. The analysis then goes on
    // with repeated samples.
    if (projectLength < n && channelIndex == 0)
        MsgBoxId(n == 2048 ? kIdsNoiseTooShort : kIdsNoiseTooShortLower, MB_OK);
    ResizeFilterCurves();
    const int setIndex = std::clamp<int>(w.p.Mode, 1, 3) - 1;
    float* spectrum = w.s.Curves[setIndex].SpectrumCurve;
    // The curves must have been sized for exactly n, or the loops below would run past them.
    // AnalyseNoiseForDisplay sets the working resolution beforehand for this reason.
    if (!w.s.CurvesValid || !spectrum || w.s.ResolutionInUse != n)
        return 1;
    const int32_t half = n / 2;
    const bool pair = channelCount == 2;
    const bool accumulate = pair && channelIndex == 0;
    if (!(pair && channelIndex == 1))
        std::fill(spectrum, spectrum + half + 1, 0.0f);
    int32_t hop = n, frames = length / n;
    bool restFrame = false;
    // With n = 4096 and length = 10000 the default case gives 2 frames, and as these are fewer
    // than 6 the remaining 1808 samples get a third. Case 1 gives hop 2048 and 4 frames, which is
    // enough to go without the rest frame.
    switch (w.p.Analyse_Precision) {
    case 1:
        hop = n / 2;
        frames = static_cast<int32_t>(2LL * length / n);
        restFrame = frames < 3;
        break;
    case 2:
        hop = n / 8;
        frames = static_cast<int32_t>(8LL * length / n);
        restFrame = true;
        break;
    default:
        restFrame = frames < 6;
        break;
    }
    const int32_t rest = length - frames * hop;
    const int32_t total = frames + (rest > 0 && restFrame ? 1 : 0);
    const float scale = record->si_BytesPerSample == 4 ? 32768.0f : 1.0f;
    std::vector<float> frame(static_cast<size_t>(n) + 2);
    std::vector<float> part;
    StartProgressGlobal(0, std::max(frames, 1), kIdsAnalyse);
    for (int32_t j = 0; j < total; ++j) {
        const int64_t first = static_cast<int64_t>(start) + static_cast<int64_t>(j) * hop;
        // The limit is the end of the project, not of the analysed stretch, so an overlapping last
        // frame may read on past start + length. Near the end fewer than n samples remain, down to
        // none, and an empty frame stays at zero.
        const int64_t have = std::clamp<int64_t>(projectLength - first, 0, n);
        std::fill(frame.begin(), frame.end(), 0.0f);
        bool ok;
        if (have == n) {
            ok = ReadChannelValues(record, first, n, stride, offset, scale, frame.data());
        } else {
            // The samples up to the end, repeated over the frame.
            part.assign(static_cast<size_t>(have), 0.0f);
            ok = ReadChannelValues(record, first, static_cast<int32_t>(have), stride, offset, scale, part.data());
            if (have > 0)
                for (int32_t i = 0; i < n; ++i)
                    frame[static_cast<size_t>(i)] = part[static_cast<size_t>(i % have)];
        }
        if (!ok) {
            EndProgress();
            return 0;
        }
        // The Hann window falls to zero at both ends of the frame, which lessens the leakage
        // between bins. It is applied after the repetition, so a filled-up frame is shaped over
        // its full length too.
        if (w.p.Analyse_Accuracy == 2)
            for (int32_t i = 0; i < n; ++i)
                frame[static_cast<size_t>(i)] *=
                    0.5f * (1.0f - std::cos(2.0f * 3.14159265f * static_cast<float>(i) / static_cast<float>(n - 1)));
        RealFftForward(frame.data(), n);
        for (int32_t k = 0; k < half; ++k)
            spectrum[k] += std::sqrt(frame[2 * k] * frame[2 * k] + frame[2 * k + 1] * frame[2 * k + 1]);
        SetProgress(j);
    }
    // Keeps the bins above zero. The floor applies to the raw sums, so after scaling it lies much
    // lower: with 4 frames at n = 4096 it becomes 1 / 4 * 100 / 4096, about 0.006.
    for (int32_t k = 0; k < half; ++k)
        spectrum[k] = std::max(spectrum[k], 1.0f);
    // The first channel of a pair stops here with its sums. Otherwise the sums become a mean, and
    // with Channels 3 the divisor is doubled because both channels went into the same curve.
    if (!accumulate) {
        // The rest frame is not counted; without a whole frame the sums stay as they are.
        const int32_t divisor = w.p.Channels == 3 ? 2 * frames : frames;
        for (int32_t k = 0; k <= half; ++k) {
            if (divisor > 0)
                spectrum[k] /= static_cast<float>(divisor);
            spectrum[k] *= 100.0f / static_cast<float>(n);
        }
    }
    EndProgress();
    return 1;
}

int AnalyseNoiseForDisplay(ProjektInfo* project, float seconds)
{
    if (!project || !NoiseBuffersReady)
        return 1;
    SampleInfo* first = ListFirst<SampleInfo>(&project->pi_Samples);
    if (!first)
        return 1;
    SampleInfo* second = ListNext(first);
    const bool interleaved = first->si_Channels == 2;
    const int32_t stride = interleaved ? 2 : 1;
    const int32_t PL = ChannelFrames(first, stride);
    const int32_t rate = project->pi_SampleRate > 0 ? project->pi_SampleRate : 44100;
    const double wanted = static_cast<double>(seconds) * rate;
    int32_t start = 0, length;
    // Mode 2 takes the beginning and mode 3 the stretch before the right edge of the range, each
    // at most half the channel; the default takes twice the time from the beginning. For one
    // second at 44100 and a channel of 60000 frames this gives 30000, 30000 and 60000 frames.
    switch (WorkingSpectralParams.p.Mode) {
    case 2:
        length = static_cast<int32_t>(std::min<double>(PL / 2, wanted));
        break;
    case 3:
        length = static_cast<int32_t>(std::min<double>(PL / 2, wanted));
        start = std::max(0, project->pi_RangeInfo.ri_Right - length);
        break;
    default:
        length = static_cast<int32_t>(std::min<double>(PL, 2.0 * wanted));
        break;
    }
    // The display curves follow the noise removal's size.
    WorkingSpectralParams.p.Resolution = Resolution();
    ResizeFilterCurves();
    // One record with two channels is read with stride 2 and offsets 0 and 1; two records are read
    // with stride 1 each. The second call depends on the first having succeeded, since it adds to
    // that call's sums.
    if (interleaved)
        return AnalyseNoiseSpectrum(first, start, length, PL, 0, 2, 2, 0) &&
               AnalyseNoiseSpectrum(first, start, length, PL, 1, 2, 2, 1);
    if (second)
        return AnalyseNoiseSpectrum(first, start, length, PL, 0, 2, 1, 0) &&
               AnalyseNoiseSpectrum(second, start, length, PL, 1, 2, 1, 0);
    return AnalyseNoiseSpectrum(first, start, length, PL, 0, 1, 1, 0);
}

// Writes the scaled spectrum into FilterCurve and leaves SpectrumCurve as it is, so the curve can
// be drawn again for each new strength without the factors piling up or the noise being analysed
// again.
void UpdateNoiseDisplayCurve()
{
    SpectralParams& w = WorkingSpectralParams;
    ResizeFilterCurves();
    const CurveSet& set = w.s.Curves[kCurveStatic];
    if (!w.s.CurvesValid || !set.SpectrumCurve || !set.FilterCurve)
        return;
    const int32_t n = w.s.ResolutionInUse;
    for (int32_t k = 0; k < n / 2; ++k)
        set.FilterCurve[k] = set.SpectrumCurve[k] * NoiseState.NoiseStrength;
    if (NoiseParams.Smooth > 0) {
        std::vector<float> scratch(static_cast<size_t>(n / 2) + 2);
        SmoothCurveAcross(set.FilterCurve, scratch.data(), n, NoiseParams.Smooth);
    }
}

// Closes single bins and pairs of bins that are open between closed neighbours and whose residual
// is weak, as such lone peaks are heard as musical noise. The tests read the copy T, so closing
// one bin does not change the verdict on the next.
void GateIsolatedBins(float* G, float* T, const float* R, int32_t n)
{
    const int32_t half = n / 2;
    std::copy(G, G + half, T);
    double base;
    if (n >= 8192)
        base = NoiseParams.GateBase + NoiseParams.Smooth;
    else if (n >= 4096)
        base = NoiseParams.GateBase + NoiseParams.Smooth - 15;
    else
        base = -1000.0;
    constexpr float kOff = 0.00001f, kOn = 0.00002f;
    // Each step looks at bins j - 2 to j + 1, which is why the loop ends at half - 2. The
    // candidate is bin j - 1, or j - 1 and j for a pair.
    for (int32_t j = n / 64 + 1; j <= half - 2; ++j) {
        if (j < 2)
            continue;
        const bool pair = T[j + 1] <= kOff && T[j] > kOn && T[j - 1] > kOn && T[j - 2] <= kOff;
        if (pair) {
            if (LevelDb(R[j - 1] + 0.5 * R[j]) < base + 85.0)
                G[j - 1] = G[j] = kOff;
        } else if (T[j] <= kOff && T[j - 1] > kOn && T[j - 2] <= kOff) {
            if (LevelDb(R[j - 1]) < base + 90.0)
                G[j - 1] = kOff;
        }
    }
    // The top two bins and the lowest keep their gains.
    for (int32_t k = std::max(half - 2, 0); k < half; ++k)
        G[k] = T[k];
    for (int32_t k = 0; k < std::min(n / 64, half); ++k)
        G[k] = T[k];
}

namespace {

// The running-window smoothing shared by the gains and the display curve. first: bins in the
// first window; later: bins of each later window; shared: a later window begins with the bin
// the previous one closed at; divisor of the sum; startBin: where the first line starts (at 0);
// restore: bins 0..restore get their values back.
void SmoothAcross(float* G, float* T, int32_t half, int32_t first, int32_t later, bool shared, float divisor,
                  int32_t b, int32_t startBin, int32_t restore)
{
    std::copy(G, G + half, T);
    int32_t prevBin = startBin;
    float prevValue = 0.0f;
    double sum = 0.0;
    int32_t held = 0;
    int32_t want = first;
    for (int32_t i = 0; i < half; ++i) {
        sum += T[i];
        ++held;
        if (held < want)
            continue;
        // With b = 2 from SmoothGainsAcross, the second window holds bins 4 to 7 and closes at i =
        // 7. Its mean goes to bin 7 - 2 = 5, and bins 3 and 4 lie on the line from the first mean
        // at bin 2. Bins after the last closed window keep their input values.
        const float mean = static_cast<float>(sum / divisor);
        const int32_t m = i - (b / 2 + 1);
        if (m >= 0 && m < half) {
            // The loop runs only when m is more than one above prevBin, so the division by m -
            // prevBin cannot meet zero, even while prevBin still holds a startBin beyond the first
            // means.
            for (int32_t j = prevBin + 1; j < m; ++j)
                G[j] = prevValue + (mean - prevValue) * static_cast<float>(j - prevBin) / static_cast<float>(m - prevBin);
            G[m] = mean;
            prevBin = m;
            prevValue = mean;
        }
        want = later;
        if (shared) {
            sum = T[i];
            held = 1;
        } else {
            sum = 0.0;
            held = 0;
        }
    }
    for (int32_t k = 0; k <= std::min(restore, half - 1); ++k)
        G[k] = T[k];
}

} // namespace

void SmoothGainsAcross(float* G, float* T, int32_t n, int32_t b)
{
    if (b < 1)
        return;
    SmoothAcross(G, T, n / 2, 2 * b + 1, 2 * b, true, static_cast<float>(2 * b), b, 10, n / 128);
}

void SmoothCurveAcross(float* curve, float* T, int32_t n, int32_t b)
{
    if (b < 1)
        return;
    SmoothAcross(curve, T, n / 2, b + 1, b, false, static_cast<float>(b), b, b - 1, n / 64);
}

// A rising gain is slowed by Release, a falling one by Attack. With Release 10 a gain going from 0
// to 1 reaches 1 - 10 / 102, about 0.90, in the first block; with Attack 1 a drop from 1 to 0
// reaches 0.01. Dividing by 102 keeps the factor below 1 at Release 100, so an opening gain still
// moves.
void SmoothGainsOverTime(float* G, float* state, int32_t n)
{
    const float attack = NoiseParams.Attack / 100.0f;
    const float release = NoiseParams.Release / 102.0f;
    for (int32_t k = 0; k < n / 2; ++k) {
        const float g = G[k];
        const float p = state[k];
        const float a = g >= p ? release : attack;
        const float v = a * p + (1.0f - a) * g;
        G[k] = v;
        state[k] = v;
    }
}

// Transforms the frame in place, derives a gain per bin from magnitude and profile, refines the
// gains, applies them and transforms back. The frame needs n + 2 floats and mag n / 2. The gain,
// scratch and residual buffers are shared by the channels, and only timeState carries anything
// from one block to the next.
void NoiseRtProcessBlock(float* frame, int32_t n, float* mag, const float* profile, float* timeState)
{
    const int32_t half = n / 2;
    float* copy = Buf(kSpectrumCopy);
    float* G = Buf(kGains);
    float* T = Buf(kScratch);
    float* R = Buf(kResidual);
    if (!NoiseBuffersReady || !copy || n > 8192) {
        // Without its buffers the block passes the frame through unchanged.
        return;
    }
    WorkingSpectralParams.p.Vol = 100.0f;
    RealFftForward(frame, n);
    for (int32_t k = 0; k < half; ++k) {
        float& re = frame[2 * k];
        float& im = frame[2 * k + 1];
        // Exact zeros become tiny values, so that the division D / m below does not divide by zero
        // in a silent block.
        if (re == 0.0f)
            re = 0.0001f;
        if (im == 0.0f)
            im = 0.0001f;
        mag[k] = re * re + im * im;
    }
    nspsbSqrt1(mag, half);
    const float S = NoiseState.NoiseStrength;
    // At the middle strength S = 5 the profile is scaled by 0.5 * sqrt(5), about 1.12. Without a
    // profile the same s gives a fixed amount of 10^1.12 - 1, about 12.1, for each bin.
    const float s = 0.5f * std::sqrt(std::max(S, 0.0f));
    const bool withProfile = NoiseRemovalMode != 2 && profile;
    const float fixed = std::pow(10.0f, s) - 1.0f;
    const bool TS = NoiseParams.Attack > 0 || NoiseParams.Release > 0;
    const bool FS = NoiseParams.Smooth > 0;
    for (int32_t k = 0; k < half; ++k) {
        const float D = withProfile ? s * profile[k] : fixed;
        copy[2 * k] = frame[2 * k];
        copy[2 * k + 1] = frame[2 * k + 1];
        float m = mag[k];
        if (!TS && !FS) {
            G[k] = std::max(0.0f, 1.0f - D / m);
            continue;
        }
        if (m == 0.0f) {
            m = 1e-12f;
            if (TS)
                mag[k] = m;
        }
        float g = 1.0f - D / m;
        if (FS)
            R[k] = m - D;
        // The bin itself is lowered along with its gain. The smoothing steps may raise the gain
        // above zero again, and would then let the noise back through; this way only the 0.01
        // passes. The untouched values remain in copy for the mix.
        if (g <= 0.0f) {
            g = 0.0f;
            frame[2 * k] = frame[2 * k + 1] = 0.01f;
            if (FS)
                R[k] = 0.0f;
            if (TS)
                mag[k] = 0.01f;
        }
        G[k] = g;
    }
    // The gate comes first because it looks for bins that are fully closed, and both smoothing
    // steps blur that pattern. It also needs R, which is filled only when FS is set. Smooth 1
    // means the gate alone; smoothing across the bins starts at 2, with width Smooth - 1.
    if (FS)
        GateIsolatedBins(G, T, R, n);
    if (TS && timeState)
        SmoothGainsOverTime(G, timeState, n);
    if (NoiseParams.Smooth > 1)
        SmoothGainsAcross(G, T, n, NoiseParams.Smooth - 1);
    // 40 means no original signal at all. Other values are an attenuation in dB of the original
    // that is mixed in: 20 gives a = 0.1, so 0.9 of the cleaned and 0.1 of the original spectrum,
    // and 0 gives the original alone.
    if (NoiseParams.Mix == 40) {
        for (int32_t k = 0; k < half; ++k) {
            frame[2 * k] *= G[k];
            frame[2 * k + 1] *= G[k];
        }
    } else {
        const float a = std::pow(10.0f, -NoiseParams.Mix / 20.0f);
        for (int32_t k = 0; k < half; ++k) {
            frame[2 * k] = (1.0f - a) * G[k] * frame[2 * k] + a * copy[2 * k];
            frame[2 * k + 1] = (1.0f - a) * G[k] * frame[2 * k + 1] + a * copy[2 * k + 1];
        }
    }
    CcsFftInverse(frame, n);
}

void NoiseRemovalStage(float* frame, int32_t n, int32_t channel, float* scratch1, float*)
{
    // The block would return here without any transform, so the stage runs the forward and inverse
    // pair itself and the frame still passes through both.
    if (!NoiseBuffersReady || n > 8192) {
        RealFftForward(frame, n);
        CcsFftInverse(frame, n);
        return;
    }
    const float* profile = NoiseProfile(channel == 1 ? 1 : 0);
    NoiseRtProcessBlock(frame, n, scratch1, profile, NoiseTimeState(channel));
}

void InstallNoiseRemovalStage()
{
    SetSpectralStage(kFxNoiseRemoval, &NoiseRemovalStage);
}

// Makes sure of the buffers, brings the profiles up to date with the noise and filters the target
// in place. Allocation has to come before the profile check, since new buffers invalidate the
// profiles. Without a noise project, or in mode 2, the learning part is skipped.
int ApplyNoiseRemoval(ProjektInfo* target, ProjektInfo* noise, int32_t start, int32_t end)
{
    if (!target)
        return 0;
    // The block never runs without its buffers; a run without the dialog makes them here.
    if (!NoiseBuffersReady && !AllocNoiseRtBuffers())
        return 0;
    FftEngineControl& ctl = FftEngine();
    LoadEngineSettings();
    // A run starts from quiet gains: what an earlier run or test left would smear into it.
    if (!ctl.realTime || ctl.restartState != kRestartRunning)
        ClearTimeStates();
    if (noise && NoiseRemovalMode != 2) {
        CheckNoiseProfileCurrent();
        const int32_t count = std::min(noise->pi_Length, kMaxNoiseCount);
        SampleInfo* first = Record(noise, 0);
        const int32_t records = RecordCount(noise);
        // Three layouts are learned: one mono record, two records, and one interleaved record with
        // stride 2. With other layouts nothing is learned here.
        if (first && records == 1 && first->si_Channels == 1) {
            if (LearnNoiseProfile(first, count, Buf(kProfileMean), 1, 0))
                SpreadMeanProfile();
        } else if (first && records == 2) {
            if (LearnNoiseProfile(first, count, Buf(kProfileLeft), 1, 0))
                LearnNoiseProfile(Record(noise, 1), count, Buf(kProfileRight), 1, 0);
            AverageNoiseProfiles();
        } else if (first && records == 1 && first->si_Channels == 2) {
            if (LearnNoiseProfile(first, count, Buf(kProfileLeft), 2, 0))
                LearnNoiseProfile(first, count, Buf(kProfileRight), 2, 1);
            AverageNoiseProfiles();
        }
    }
    InstallNoiseRemovalStage();
    const int ok = ApplyFftFilter(target, target, start, end, kFxNoiseRemoval);
    // Real-time tests do not count as runs, so they leave the values alone that
    // NoiseRunMatchesLast compares with.
    if (!ctl.realTime) {
        NoiseParams.SavedAttack = NoiseParams.Attack;
        NoiseParams.SavedRelease = NoiseParams.Release;
        NoiseParams.SavedSmooth = NoiseParams.Smooth;
        NoiseParams.SavedMix = NoiseParams.Mix;
        LastNoiseRun.FilterPrecision = NoiseState.FilterPrecision;
        LastNoiseRun.Strength = NoiseState.Strength;
        LastNoiseRun.StrengthFine = NoiseState.StrengthFine;
        LastNoiseRun.Res = NoiseState.Res;
        LastNoiseRun.NoiseIndex = NoiseState.NoiseIndex;
        LastNoiseRun.Resolution = NoiseState.Resolution;
        LastNoiseRun.Mode = NoiseRemovalMode;
    }
    return ok;
}

int NoiseRemovalTestBufferRun(PU* unit)
{
    return SpectralTestBufferRun(unit, kFxNoiseRemoval);
}

ProjektInfo* NoiseRemovalNoiseProject()
{
    if (NoiseRemovalMode == 2)
        return nullptr;
    // By name: the pointer the dialog took may have been closed since.
    return FindProjektByName(NoiseState.NoiseName, LOOKUP_WAVE);
}

// Works on the copy when the run has one, otherwise on the source itself. The noise project is
// looked up again by name for each run.
int NoiseRemovalEngine(const EffectRun& run)
{
    ProjektInfo* p = run.er_OnCopy ? run.er_Dst : run.er_Src;
    const int ok = ApplyNoiseRemoval(p, NoiseRemovalNoiseProject(), run.er_Left, run.er_Right);
    // A range test over the mode values, so it depends on the preview modes lying side by side in
    // their declaration.
    const bool preview = run.er_Mode >= RUN_PREVIEW_COPY && run.er_Mode <= RUN_VIP_PREVIEW_RENDER;
    // Previews keep the buffers and with them the learned profiles, so the next preview can start
    // without learning again. A final run gives everything back.
    if (!preview) {
        FreeNoiseRtBuffers();
        FreeFftFilterRt();
    }
    return ok;
}

// Maps the fine range -20..20 to 0..10, with 5 in the middle. NoiseStrength is what the block
// reads, so this must follow each change of StrengthFine.
void SetStrengthFromFine()
{
    NoiseState.NoiseStrength = (NoiseState.StrengthFine + 20) * 0.25f;
}

// Keeps a noise name that is already set and leaves StrengthFine alone; the closing call therefore
// derives the strength from the fine value that stands.
void SetNoiseRemovalFirstOpenDefaults()
{
    NoiseRemovalState& s = NoiseState;
    s.FilterPrecisionRt = 8;
    s.FilterPrecision = 3;
    s.Presnoise = 3;
    s.Presaudio = 1;
    s.Strength = 4;
    s.Res = 2;
    s.Resolution = NoiseResolutionOfRes(2);
    s.Stren = 2;
    s.LearnedIndex = -100;
    NoiseParams.Mix = 40;
    NoiseParams.Smooth = 1;
    NoiseParams.Attack = 1;
    NoiseParams.Release = 10;
    NoiseParams.GateBase = -65;
    if (s.NoiseName[0] == '\0')
        std::snprintf(s.NoiseName, sizeof s.NoiseName, "%s", kNoiseSampleName);
    SetStrengthFromFine();
}

void ApplyNoisePreset()
{
    struct Row {
        int16_t res, precision, smooth, attack, release;
    };
    // [noise type][recording type]
    static constexpr Row kRows[5][2] = {
        {{1, 3, 1, 0, 0}, {2, 3, 1, 0, 0}},
        {{1, 3, 2, 2, 20}, {2, 3, 2, 2, 20}},
        {{1, 3, 2, 0, 0}, {2, 3, 2, 0, 0}},
        {{1, 3, 2, 10, 5}, {2, 3, 2, 15, 10}},
        {{1, 4, 3, 45, 15}, {2, 4, 3, 45, 15}},
    };
    NoiseRemovalState& s = NoiseState;
    const int noiseType = s.Presnoise, recording = s.Presaudio;
    // Preset files may hold noise type 5, which has no row here; the settings then stay as they
    // are.
    if (noiseType < 0 || noiseType > 4 || recording < 0 || recording > 1)
        return;
    // For example, noise type 3 with recording 1 gives Res 2, so 4096, precision 3, Smooth 2,
    // Attack 15 and Release 10. In each pair of rows recording 1 takes 4096 where recording 0
    // takes 2048.
    const Row& r = kRows[noiseType][recording];
    s.FilterPrecisionRt = 3;
    NoiseParams.GateBase = -65;
    s.Res = r.res;
    s.Resolution = NoiseResolutionOfRes(r.res);
    s.FilterPrecision = r.precision;
    NoiseParams.Smooth = r.smooth;
    NoiseParams.Attack = r.attack;
    NoiseParams.Release = r.release;
    if (noiseType == 0 && recording == 1)
        NoiseParams.Mix = 40;
}

// Presets ----------------------------------------------------------------------

namespace {

constexpr const char* kPresetSection = "Denoising";

// Reader and writer both walk this table, and the member pointer says which preset field a key
// belongs to. The reader checks a default against lo and hi just like a value from the file.
struct NrdKey {
    const char* name;
    int32_t NoiseRemovalPreset::*field;
    int32_t def;
    int32_t lo, hi;
};

// In the order the file holds them, with the value read when a key is missing.
constexpr NrdKey kNrdKeys[] = {
    {"Presaudio", &NoiseRemovalPreset::nr_Presaudio, 1, 0, 1},
    {"Presnoise", &NoiseRemovalPreset::nr_Presnoise, 1, 0, 5},
    {"PrecisionRT", &NoiseRemovalPreset::nr_PrecisionRt, 1, 3, 10},
    {"Precision", &NoiseRemovalPreset::nr_Precision, 1, 3, 10},
    {"StrengthFine", &NoiseRemovalPreset::nr_StrengthFine, 0, -20, 20},
    {"Strength", &NoiseRemovalPreset::nr_Strength, 4, 2, 9},
    {"Stren", &NoiseRemovalPreset::nr_Stren, 2, 1, 3},
    {"Res", &NoiseRemovalPreset::nr_Res, 2, 1, 3},
    {"Attack", &NoiseRemovalPreset::nr_Attack, 1, 0, 100},
    {"Release", &NoiseRemovalPreset::nr_Release, 10, 0, 100},
    {"Smooth", &NoiseRemovalPreset::nr_Smooth, 1, 0, 20},
    {"MixZub50", &NoiseRemovalPreset::nr_Mix, 40, 0, 100},
    {"Histo", &NoiseRemovalPreset::nr_Histo, 1, 1, 2},
    {"Scalex", &NoiseRemovalPreset::nr_Scalex, 1, 1, 2},
    {"Scaley", &NoiseRemovalPreset::nr_Scaley, 2, 1, 2},
};

} // namespace

NoiseRemovalPreset CurrentNoiseRemovalPreset()
{
    const NoiseRemovalState& s = NoiseState;
    const SpectralFilterParams& w = NoiseRemovalSpectralParams.p;
    NoiseRemovalPreset p{};
    p.nr_Presaudio = s.Presaudio;
    p.nr_Presnoise = s.Presnoise;
    p.nr_PrecisionRt = s.FilterPrecisionRt;
    p.nr_Precision = s.FilterPrecision;
    p.nr_StrengthFine = s.StrengthFine;
    p.nr_Strength = s.Strength;
    p.nr_Stren = s.Stren;
    p.nr_Res = s.Res;
    p.nr_Attack = NoiseParams.Attack;
    p.nr_Release = NoiseParams.Release;
    p.nr_Smooth = NoiseParams.Smooth;
    p.nr_Mix = NoiseParams.Mix;
    // The three display choices are reduced to 1 or 2, the range that ReadNoiseRemovalPreset
    // accepts, so a preset written from here is not refused for them.
    p.nr_Histo = w.Drawmode == 2 ? 2 : 1;
    p.nr_Scalex = w.Freq_lin_vs_log == 2 ? 2 : 1;
    p.nr_Scaley = w.dB_lin_vs_log == 1 ? 1 : 2;
    return p;
}

// Collects into a local preset and copies it out at the end, so a refused file leaves *out
// untouched. A missing key takes its default, but one that is no whole number or out of range
// refuses the whole file.
bool ReadNoiseRemovalPreset(const char* path, NoiseRemovalPreset* out)
{
    if (!path || !*path || !out)
        return false;
    NoiseRemovalPreset p{};
    int found = 0;
    for (const NrdKey& k : kNrdKeys) {
        const std::string text = ProfileGetString(kPresetSection, k.name, "", path);
        int32_t v = k.def;
        if (!text.empty()) {
            if (!ParseWholeValue(text, &v))
                return false;
            ++found;
        }
        // The short-overlap codes (0..2, and 1 where a file lacks the key) do not run in real
        // time; the noise removal's own overlap takes their place.
        if ((k.field == &NoiseRemovalPreset::nr_PrecisionRt || k.field == &NoiseRemovalPreset::nr_Precision) && v >= 0 &&
            v < 3)
            v = 3;
        if (v < k.lo || v > k.hi)
            return false;
        p.*k.field = v;
    }
    // A file with none of the keys would otherwise pass as a preset made of defaults.
    if (found == 0)
        return false;
    // The real-time analysis takes the modes the engine knows.
    PrecisionEntry e{};
    const int32_t n = NoiseResolutionOfRes(p.nr_Res);
    if (!LookUpPrecision(p.nr_PrecisionRt, n, &e) || p.nr_PrecisionRt < 3 || !LookUpPrecision(p.nr_Precision, n, &e) ||
        p.nr_Precision < 3)
        return false;
    const std::string mix = ProfileGetString(kPresetSection, "Mix", "", path);
    // When the file has a "Mix" key with a value other than 999, Mix becomes 40 whatever
    // "MixZub50" says. With no such key, or with 999, the "MixZub50" value stands.
    if (!mix.empty() && mix != "999")
        p.nr_Mix = 40;
    *out = p;
    return true;
}

// A failed key does not stop the loop, so ProfileEndBatch is reached in any case and closes the
// batch begun above. The result is 1 only when each step reported success.
int WriteNoiseRemovalPreset(const char* path, const NoiseRemovalPreset& preset)
{
    if (!path || !*path)
        return 0;
    ProfileBeginBatch(path);
    int ok = 1;
    for (const NrdKey& k : kNrdKeys)
        ok &= ProfileWriteInt(kPresetSection, k.name, preset.*k.field, path);
    ok &= ProfileEndBatch();
    return ok;
}

// Checks nothing itself and expects values that passed ReadNoiseRemovalPreset; those ranges lie
// within -20..100 and fit int16_t. Resolution is derived from Res and set in both places that hold
// it, and the strength is worked out last from the new fine value.
void ApplyNoiseRemovalPreset(const NoiseRemovalPreset& p)
{
    NoiseRemovalState& s = NoiseState;
    s.Presaudio = static_cast<int16_t>(p.nr_Presaudio);
    s.Presnoise = static_cast<int16_t>(p.nr_Presnoise);
    s.FilterPrecisionRt = static_cast<int16_t>(p.nr_PrecisionRt);
    s.FilterPrecision = static_cast<int16_t>(p.nr_Precision);
    s.StrengthFine = static_cast<int16_t>(p.nr_StrengthFine);
    s.Strength = static_cast<int16_t>(p.nr_Strength);
    s.Stren = static_cast<int16_t>(p.nr_Stren);
    s.Res = static_cast<int16_t>(p.nr_Res);
    s.Resolution = NoiseResolutionOfRes(p.nr_Res);
    NoiseParams.Attack = static_cast<int16_t>(p.nr_Attack);
    NoiseParams.Release = static_cast<int16_t>(p.nr_Release);
    NoiseParams.Smooth = static_cast<int16_t>(p.nr_Smooth);
    NoiseParams.Mix = static_cast<int16_t>(p.nr_Mix);
    SpectralFilterParams& w = NoiseRemovalSpectralParams.p;
    w.Drawmode = static_cast<int16_t>(p.nr_Histo);
    w.Freq_lin_vs_log = static_cast<int16_t>(p.nr_Scalex);
    w.dB_lin_vs_log = static_cast<int16_t>(p.nr_Scaley);
    w.Resolution = s.Resolution;
    SetStrengthFromFine();
}
