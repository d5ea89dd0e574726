// The FFT noise reduction: profile, subtraction, the three precisions, fades and presets.

#include "spectral/noise/NoiseReduction.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "effects/EffectLauncher.h"
#include "platform/Fft.h"
#include "platform/Profile.h"
#include "spectral/noise/NoiseChannelIo.h"
#include "platform/ProfileNumbers.h"
#include "spectral/SpectralParams.h"
#include "store/Lists.h"
#include "store/Lookup.h"
#include "store/Messages.h"
#include "store/Overview.h"
#include "store/Projekt.h"
#include "store/ProjektViews.h"
#include "store/SampleInfo.h"
#include "store/VPointer.h"

namespace {

// Escape or the progress dialog's "Abbruch" asked the running pass to stop.
bool StopAsked()
{
    CheckUserAbortSimple();
    return ContinueFlag != 1;
}

// LastPrecision 10 and LastN -1 equal no real precision (0 to 2) or transform size, so
// UpdateRelearnFlag asks for learning on the first run. Fields not set here start at zero.
DenoiseSettingsRecord ProgramStartSettings()
{
    DenoiseSettingsRecord d{};
    d.FirstUse = 1;
    d.LastPrecision = 10;
    d.LastN = -1;
    d.Res = 2;
    d.N = 8192;
    d.Stren = 2;
    d.Strength = 4;
    d.Precision = 1;
    d.FadeIn = 1;
    std::snprintf(d.PreselectedName, sizeof d.PreselectedName, "%s", "NoiseSample");
    return d;
}

} // namespace

DenoiseSettingsRecord DenoiseSettings = ProgramStartSettings();
// Noise power per bin, n / 2 + 1 values a side. It outlives a run so that the next one with the
// same noise, size and precision can skip learning.
NoiseProfileArrays ReductionProfile;

namespace {

constexpr int IdsNoiseTooShortLower = 200;  // "... oder \nwählen Sie eine niedrigere Auflösung!"
constexpr int IdsNoiseTooShort = 201;
constexpr int IdsAnalysingNoise = 205;      // "Analysiere Rauschen..."
constexpr int IdsRemovingNoise = 206;       // "Enferne Rauschen..."
constexpr int IdsNoNoiseSample = 207;       // "Es ist keine Rauschprobe selektiert!"
constexpr int IdsBitDepthsDiffer = 288;
constexpr float kTwoPi = 6.2831852f;
constexpr float kPi = 3.14159f;
// Values held per block by ChannelReader and ChannelWriter, so a long range passes through with
// 256 KiB of floats on either side.
constexpr int32_t kChunk = 65536;

// How a project stores its channels. Both entries of rec are set for kind 1; the other kinds use
// rec[0] alone, and an empty project leaves even that null, which ApplyNoiseReduction tests.
struct Layout {
    int kind;  // 0 M1, 1 M2, 2 ST
    SampleInfo* rec[2];
};

Layout LayoutOf(ProjektInfo* p)
{
    Layout l{0, {nullptr, nullptr}};
    int i = 0;
    for (SampleInfo* s : ListItems<SampleInfo>(p->pi_Samples)) {
        if (i < 2)
            l.rec[i] = s;
        ++i;
    }
    // The number of records decides before si_Channels is looked at: two or more give kind 1, with
    // the first two kept.
    if (i >= 2)
        l.kind = 1;
    else if (l.rec[0] && l.rec[0]->si_Channels == 2)
        l.kind = 2;
    return l;
}

// Symmetric window, 0 at j = 0 and j = n - 1 and close to 1 in the middle; n must be at least 2 or
// the division is by zero. Two copies shifted by n / 2 add up to nearly 1, which the overlap-add
// in NoiseReduceChannel relies on.
float Hann(int32_t j, int32_t n)
{
    return 0.5f * (1.0f - std::cos(static_cast<float>(j) * kTwoPi / static_cast<float>(n - 1)));
}

// The prototypes of the filter bank: analysis a (sum 2, or scaled so that the taps beside the
// centre sum 2 with `besideCentre`) and synthesis s, each of 2I + 1 taps around index I.
void MakePrototypes(int32_t n, bool besideCentre, std::vector<float>* a, std::vector<float>* s)
{
    const int32_t I = n - 1;
    const int32_t R = n / 4;
    a->assign(static_cast<size_t>(2 * I + 1), 0.0f);
    // Points at the centre tap, so the loops can index from -I to I, with ac[-I] being the first
    // element.
    float* ac = a->data() + I;
    MakeHammingWindow(ac, I);
    // Shapes the window with a sinc that falls to zero at k = n. The centre is left out because
    // the formula would divide by zero there, and its limit is 1 anyway.
    for (int32_t k = 1; k <= I; ++k) {
        const float f = static_cast<float>(n) * std::sin(kPi * k / static_cast<float>(n)) / (kPi * k);
        ac[k] *= f;
        ac[-k] *= f;
    }
    double sum = 0.0, beside = 0.0;
    for (int32_t k = -I; k <= I; ++k) {
        sum += ac[k];
        if (k != 0)
            beside += ac[k];
    }
    if (s) {
        s->assign(static_cast<size_t>(2 * I + 1), 0.0f);
        float* sc = s->data() + I;
        MakeHammingWindow(sc, I);
        // The synthesis sinc is four times narrower: its zeros lie near multiples of R, for n =
        // 8192 at 2048, 4096 and so on.
        for (int32_t k = 1; k <= I; ++k) {
            const float f = static_cast<float>(R) * std::sin(kPi * k / static_cast<float>(R)) / (kPi * k);
            sc[k] *= f;
            sc[-k] *= f;
        }
        // Counterweight to the scaling of the analysis taps below: they are multiplied by 2 / sum
        // and these by sum / 2, so the gain of the pair stays the same. It needs the sum of the
        // unscaled taps, hence its place before that step.
        for (float& v : *s)
            v = static_cast<float>(v * (sum / 2.0));
    }
    // The learner's prototype takes its scale from the taps beside the centre, but every tap,
    // the centre too, is scaled by it: a centre left at 1 against side taps of about 2 / n would
    // weigh the frame's middle sample alone about n times, and the profile would stand some
    // 28 dB (2048 points) to 34 dB (8192) above the noise the processing frames hold.
    const double d = besideCentre ? beside : sum;
    // Taps that sum to zero stay unscaled instead of being divided by zero.
    if (d != 0.0) {
        for (int32_t k = -I; k <= I; ++k)
            ac[k] = static_cast<float>(ac[k] * (2.0 / d));
    }
}

// Reads a channel ahead in chunks, value by value.
struct ChannelReader {
    SampleInfo* rec = nullptr;
    int32_t stride = 1, offset = 0;
    int64_t next = 0;   // next frame to read
    int64_t limit = 0;  // values after this many are zeros
    int64_t taken = 0;
    std::vector<float> buf;
    size_t pos = 0;
    bool ok = true;
    // Hands out one value per call and refills the buffer when it runs dry. A refill asks for no
    // more than is left up to `limit`; after that the result is 0 without touching the record,
    // which lets a filter run out its tail.
    float Next()
    {
        if (taken >= limit) {
            ++taken;
            return 0.0f;
        }
        if (pos >= buf.size()) {
            const int32_t count = static_cast<int32_t>(std::min<int64_t>(kChunk, limit - taken));
            buf.assign(static_cast<size_t>(count), 0.0f);
            // A failed read leaves zeros in the buffer and clears ok for good; the pass runs on
            // and its owner checks ok at the end.
            ok &= ReadChannelValues(rec, next, count, stride, offset, 1.0f, buf.data());
            next += count;
            pos = 0;
        }
        ++taken;
        return buf[pos++];
    }
};

// Writes a channel in chunks from a start frame on.
struct ChannelWriter {
    // Values wait in buf, and `at` is the frame its first value belongs to. The owner has to call
    // Flush once more at the end, or the last partial block is lost.
    SampleInfo* rec = nullptr;
    int32_t stride = 1, offset = 0;
    int64_t at = 0;
    std::vector<float> buf;
    bool ok = true;
    void Put(float v)
    {
        buf.push_back(v);
        if (buf.size() >= static_cast<size_t>(kChunk))
            Flush();
    }
    void Skip()
    {
        // Pending values must go out before `at` moves, or they would be stored one frame too
        // late.
        Flush();
        ++at;
    }
    void Flush()
    {
        if (buf.empty())
            return;
        ok &= WriteChannelValues(rec, at, static_cast<int32_t>(buf.size()), stride, offset, buf.data());
        at += static_cast<int64_t>(buf.size());
        buf.clear();
    }
};

} // namespace

// Besides emptying the vectors this asks for their memory back. Clearing `present` makes the next
// UpdateRelearnFlag demand learning and NoiseReduceChannel allocate anew.
void FreeReductionProfile()
{
    ReductionProfile.L.clear();
    ReductionProfile.L.shrink_to_fit();
    ReductionProfile.R.clear();
    ReductionProfile.R.shrink_to_fit();
    ReductionProfile.bins = 0;
    ReductionProfile.present = false;
}

void ResetDenoiseSettings()
{
    DenoiseSettings = ProgramStartSettings();
    FreeReductionProfile();
}

// Sets the main values again but, unlike ResetDenoiseSettings, keeps the fine strength, the names
// and the learned profile. LastPrecision 10 still matches no precision, so that profile is not
// reused, and a noise name already chosen stays.
void SetDenoiseFirstUseDefaults()
{
    DenoiseSettingsRecord& d = DenoiseSettings;
    d.Res = 2;
    d.N = 8192;
    d.Stren = 2;
    d.Strength = 4;
    d.Precision = 1;
    d.FadeIn = 1;
    d.PresetState = 3;
    d.Relearn = 1;
    d.LastPrecision = 10;
    if (d.PreselectedName[0] == '\0')
        std::snprintf(d.PreselectedName, kDenoiseNameChars, "%s", kNoiseSampleName);
}

int32_t DenoiseSizeOfRes(int32_t res)
{
    switch (res) {
    case 1: return 2048;
    case 3: return 16384;
    // Covers 2 and any unexpected code as well.
    default: return 8192;
    }
}

float DenoiseAttenuation()
{
    const DenoiseSettingsRecord& d = DenoiseSettings;
    if (d.StrengthFine >= 0)
        return static_cast<float>(d.Strength) + static_cast<float>(d.StrengthFine) * 0.15015015f;
    return static_cast<float>(d.Strength) + static_cast<float>(d.StrengthFine) * 0.081103005f;
}

// Scale for the noise power in SubtractNoiseSpectrum. An attenuation of 4 becomes 10 for precision
// 0, 6 for precision 1 and 8 for precision 2.
float DenoiseFactor(int32_t precision)
{
    const float a = DenoiseAttenuation();
    switch (precision) {
    case 0: return a * 2.5f;
    case 2: return a * 2.0f;
    default: return a * 1.5f;
    }
}

// Compares the present choice with what the last run noted, so it must be called before
// NoiseReduceChannel overwrites the Last fields. A noise whose samples changed under the same name
// goes unnoticed here; the fingerprint catches that later.
void UpdateRelearnFlag()
{
    DenoiseSettingsRecord& d = DenoiseSettings;
    const bool same = ReductionProfile.present && d.Precision == d.LastPrecision && d.N == d.LastN &&
                      strcasecmp(d.CurrentName, d.LastName) == 0;
    d.Relearn = same ? 0 : 1;
}

namespace {

struct PresetRow {
    int16_t precision, res, stren;
};
// Row i belongs to button i + 1. Strength and N are not listed, since both follow from stren and
// res.
constexpr PresetRow kPresetRows[4] = {{0, 1, 2}, {1, 2, 1}, {1, 2, 2}, {2, 1, 2}};

int16_t StrengthOfStren(int32_t stren)
{
    return stren == 1 ? 2 : stren == 3 ? 9 : 4;
}

} // namespace

// Finds the button whose row equals the current settings, or 0 for none. A fine strength other
// than zero rules out all of them, because the buttons set it to 0.
int16_t MatchingDenoisePreset(double dialogFine)
{
    const DenoiseSettingsRecord& d = DenoiseSettings;
    if (dialogFine != 0.0)
        return 0;
    for (int i = 0; i < 4; ++i)
        if (kPresetRows[i].precision == d.Precision && kPresetRows[i].res == d.Res && kPresetRows[i].stren == d.Stren)
            return static_cast<int16_t>(i + 1);
    return 0;
}

// Also sets the derived N and Strength, so the record stays consistent without a further call.
// FadeIn is left as the user had it, and a number outside 1 to 4 changes nothing.
void ApplyDenoisePresetButton(int button)
{
    if (button < 1 || button > 4)
        return;
    const PresetRow& r = kPresetRows[button - 1];
    DenoiseSettingsRecord& d = DenoiseSettings;
    d.Precision = r.precision;
    d.Res = r.res;
    d.N = DenoiseSizeOfRes(r.res);
    d.Stren = r.stren;
    d.Strength = StrengthOfStren(r.stren);
    d.StrengthFine = 0;
}

// Spectral subtraction on powers, in place. The frame needs n + 2 floats, because the spectrum is
// n / 2 + 1 pairs of real and imaginary part, and the profile needs n / 2 + 1 entries.
void SubtractNoiseSpectrum(float* frame, int32_t n, const float* profile, float factor)
{
    RealFftForward(frame, n);
    const int32_t H = n / 2;
    for (int32_t k = 0; k <= H; ++k) {
        const float re = frame[2 * k], im = frame[2 * k + 1];
        const float P = re * re + im * im;
        // With P = 9 and factor 6, a profile value of 1 leaves power 3, so the bin shrinks to 0.58
        // of its size; a profile value of 2 gives -3, and the bin is silenced.
        const float d = P - factor * profile[k];
        const float mag = d >= 0.0f ? std::sqrt(d) : 0.0f;
        if (P > 0.0f) {
            // cos and sin of the bin's phase are re / |X| and im / |X|.
            const float scale = mag / std::sqrt(P);
            frame[2 * k] = re * scale;
            frame[2 * k + 1] = im * scale;
        } else {
            // A bin of phase 0.
            frame[2 * k] = mag;
            frame[2 * k + 1] = 0.0f;
        }
    }
    CcsFftInverse(frame, n);
}

// Adds up the power spectra of windowed frames and divides by the number of whole hops. The sums
// go on top of what `profile` holds, so the caller must clear it first.
int LearnReductionProfile(SampleInfo* noise, int32_t noiseLength, int32_t stride, int32_t offset, int32_t n,
                          int32_t precision, float* profile)
{
    const int32_t hop = precision == 0 ? n : n / 2;
    const int32_t H = n / 2;
    const int32_t m = noiseLength / hop;
    const int32_t needed = precision == 0 ? 6 : 3;
    // With enough hops the uneven rest is dropped, otherwise all of it is used. For n = 8192 and
    // precision 1 the hop is 4096: 20000 values give m = 4, 16384 analysed and 4 frames, while
    // 6200 give m = 1, all 6200 analysed, a remainder of 2104 and 2 frames.
    const int32_t analysed = m >= needed ? m * hop : noiseLength;
    const int32_t remainder = analysed - m * hop;
    const int32_t frames = m + (remainder != 0 ? 1 : 0);
    StartProgressGlobal(0, std::max(m, 1), IdsAnalysingNoise);
    std::vector<float> frame(static_cast<size_t>(n) + 2);
    std::vector<float> part;
    for (int32_t j = 0; j < frames; ++j) {
        const int64_t start = static_cast<int64_t>(j) * hop;
        bool ok;
        if (n + start < analysed) {
            ok = ReadChannelValues(noise, start, n, stride, offset, 1.0f, frame.data());
        } else {
            std::fill(frame.begin(), frame.end(), 0.0f);
            // Values left from this frame's start. In the 20000 example the frame at 8192 still
            // has a full 8192, the one at 12288 only 4096.
            const int32_t r = static_cast<int32_t>(analysed - start);
            if (r >= n) {
                ok = ReadChannelValues(noise, start, n, stride, offset, 1.0f, frame.data());
            } else {
                part.assign(static_cast<size_t>(std::max(r, 0)), 0.0f);
                ok = ReadChannelValues(noise, start, r, stride, offset, 1.0f, part.data());
                // A short rest is repeated until the frame is full; padding with zeros would make
                // the noise look weaker than it is.
                if (r > 0)
                    for (int32_t i = 0; i < n; ++i)
                        frame[static_cast<size_t>(i)] = part[static_cast<size_t>(i % r)];
            }
        }
        if (!ok) {
            EndProgress();
            return 0;
        }
        for (int32_t i = 0; i < n; ++i)
            frame[static_cast<size_t>(i)] *= Hann(i, n);
        SetProgress(j);
        RealFftForward(frame.data(), n);
        for (int32_t k = 0; k <= H; ++k)
            profile[k] += frame[2 * k] * frame[2 * k] + frame[2 * k + 1] * frame[2 * k + 1];
    }
    // Divided by the whole hops, not the frames summed; a noise shorter than a hop keeps its
    // one frame's power.
    if (m > 0)
        for (int32_t k = 0; k <= H; ++k)
            profile[k] /= static_cast<float>(m);
    EndProgress();
    return 1;
}

// Learns through the same analysis filter and hop that NoiseReduceFilterBank uses, so that the
// profile describes the frames found there. As in LearnReductionProfile, `profile` must come in
// cleared.
int LearnReductionProfileFilterBank(SampleInfo* noise, int32_t noiseLength, int32_t stride, int32_t offset, int32_t n,
                                    float* profile)
{
    const int32_t H = n / 2;
    const int32_t R = n / 4;
    const int32_t I = n - 1;
    const int32_t analysed = noiseLength / H >= 2 ? H * (noiseLength / H) : noiseLength;
    std::vector<float> a;
    MakePrototypes(n, true, &a, nullptr);
    const float* ac = a.data() + I;
    // One value less than `analysed` is read; the extra element keeps the vector from being empty,
    // and the loop below stops at `real`.
    std::vector<float> x(static_cast<size_t>(std::max(analysed - 1, 0)) + 1, 0.0f);
    if (!ReadChannelValues(noise, 0, std::max(analysed - 1, 0), stride, offset, 1.0f, x.data()))
        return 0;
    const int64_t real = std::max(analysed - 1, 0);
    StartProgressGlobal(0, 4 * analysed / n + 8, IdsAnalysingNoise);
    std::vector<float> frame(static_cast<size_t>(n) + 2);
    std::vector<float> power(static_cast<size_t>(H) + 1);
    int32_t divisor = 0;
    for (int64_t h = 0;; ++h) {
        // Centre of the filter, trailing the newest value by I. The loop runs on past the end of
        // the noise until the filter has left it by a good margin.
        const int64_t c = h * R - I;
        if (c > static_cast<int64_t>(analysed) + n - 1)
            break;
        const int64_t read = 1 + h * R;
        std::fill(frame.begin(), frame.end(), 0.0f);
        for (int64_t i = std::max<int64_t>(c - I, 0); i <= c + I; ++i) {
            if (i >= real || i >= read)
                break;
            // The 2n - 1 weighted values are folded into n points. Taking i modulo n ties each
            // value's place to its absolute index, so all hops share one time origin.
            frame[static_cast<size_t>(i % n)] += x[static_cast<size_t>(i)] * ac[i - c];
        }
        FftPowerSpectrum(frame.data(), n, power.data());
        // Bin H is left out, so its entry keeps the caller's 0 and nothing is subtracted there
        // later.
        for (int32_t k = 0; k < H; ++k)
            profile[k] += power[static_cast<size_t>(k)];
        // Fixed at the first hop that comes within three values of the end; later hops still add
        // power but do not count. With n = 8192 and 8192 values analysed, this happens at h = 4,
        // so 12 summed frames are divided by 5.
        if (divisor == 0 && read + 3 > analysed)
            divisor = static_cast<int32_t>(h + 1);
        SetProgress(static_cast<int32_t>(h));
    }
    if (divisor > 0)
        for (int32_t k = 0; k < H; ++k)
            profile[k] /= static_cast<float>(divisor);
    EndProgress();
    return 1;
}

// Cheap mark of the noise's content: the sum of up to 1100 values spaced a 1200th of its length
// apart. For 50000 frames the step is 41 and the last value comes from frame 45100. A null record
// or a failed read gives 0.
float NoiseSampleFingerprint(SampleInfo* noise, int32_t noiseLength, int32_t stride, int32_t offset)
{
    if (!noise)
        return 0.0f;
    const int32_t step = static_cast<int32_t>(std::floor(static_cast<float>(noiseLength) * 0.00083333335f));
    const int32_t frames = ChannelFrames(noise, stride);
    float sum = 0.0f;
    float value = 0.0f;
    for (int32_t i = 1; i <= 1100; ++i) {
        const int64_t at = static_cast<int64_t>(i) * step;
        if (at >= frames)
            break;
        if (!ReadChannelValues(noise, at, 1, stride, offset, 1.0f, &value)) {
            EndProgress();
            return 0.0f;
        }
        sum += value;
    }
    return sum;
}

// Fades the range where it lies within Z frames of the project's start or end; a range further
// inside is left alone. Each fade is half a Hann curve, and it gets shorter the further the range
// stays from that edge.
void DenoiseEdgeFades(SampleInfo* target, int32_t S, int32_t L, int32_t PL, int32_t stride, int32_t offset,
                      int32_t Z, int32_t writeEnd)
{
    std::vector<float> v;
    if (S <= Z) {
        // For S = 0 and Z = 4096 the first 2048 values rise from 0 to nearly 1; for S = 3096 only
        // 500 do; at S = Z nothing is left to fade.
        const int32_t F = Z - S;
        const int32_t count = F / 2;
        if (count > 0 && F > 1) {
            v.assign(static_cast<size_t>(count), 0.0f);
            ReadChannelValues(target, S, count, stride, offset, 1.0f, v.data());
            for (int32_t i = 0; i < count; ++i)
                v[static_cast<size_t>(i)] *=
                    0.5f * (1.0f - std::cos(static_cast<float>(i) * kTwoPi / static_cast<float>(F - 1)));
            WriteChannelValues(target, S, count, stride, offset, v.data());
        }
    }
    if (static_cast<int64_t>(S) + L > static_cast<int64_t>(PL) - Z) {
        // The same measure at the other end: a range reaching exactly to PL gives F = Z, so its
        // last Z / 2 values fall towards 0.
        const int32_t F = Z - PL + S + L;
        const int32_t g = F / 2;
        if (g > 0 && F > 1) {
            const int64_t first = static_cast<int64_t>(S) + L - g + 1;
            v.assign(static_cast<size_t>(g), 0.0f);
            ReadChannelValues(target, first, g, stride, offset, 1.0f, v.data());
            for (int32_t j = 0; j < g; ++j)
                v[static_cast<size_t>(j)] *=
                    0.5f * (1.0f - std::cos(static_cast<float>(g + j) * kTwoPi / static_cast<float>(F - 1)));
            // The curve is laid out in full, but what would land at or after writeEnd is cut off.
            const int32_t inside = static_cast<int32_t>(std::clamp<int64_t>(writeEnd - first, 0, g));
            WriteChannelValues(target, first, inside, stride, offset, v.data());
        }
    }
}

// Runs the range through the filter bank as a stream, reading and writing the same record. This
// works because output is stored only for indices well behind the newest input, so a frame has
// been read before it is overwritten. On success the progress display stays open for the caller to
// close.
int NoiseReduceFilterBank(SampleInfo* target, int32_t S, int32_t L, int32_t PL, int32_t stride, int32_t offset,
                          int32_t n, const float* profile, float factor)
{
    (void)PL;
    const int32_t R = n / 4;
    const int32_t I = n - 1;
    const int32_t T = 2 * n - 1;
    // Lead-in before S, so that the filters are already filled with real signal when the range
    // begins. It is cut short near the start of the project: S = 100 gives W = 100.
    const int32_t W = std::min(S, T);
    // A hop touches 2n - 1 neighbouring indices, so four times that leaves no two live values in
    // the same slot.
    const int64_t ring = 4 * static_cast<int64_t>(T);
    std::vector<float> a, s;
    MakePrototypes(n, false, &a, &s);
    const float* ac = a.data() + I;
    const float* sc = s.data() + I;
    std::vector<float> xin(static_cast<size_t>(ring), 0.0f), out(static_cast<size_t>(ring), 0.0f);
    std::vector<float> frame(static_cast<size_t>(n) + 2);
    const int64_t inputEnd = static_cast<int64_t>(W) + L - 1;  // values read, zeros after
    const int64_t lastOut = static_cast<int64_t>(W) + L - 2;
    ChannelReader reader;
    reader.rec = target;
    reader.stride = stride;
    reader.offset = offset;
    reader.next = static_cast<int64_t>(S) - W;
    reader.limit = inputEnd;
    ChannelWriter writer;
    writer.rec = target;
    writer.stride = stride;
    writer.offset = offset;
    writer.at = static_cast<int64_t>(S) - W;
    StartProgressGlobal(0, 4 * L / n + 16, IdsRemovingNoise);
    int64_t read = 0;
    int64_t emitted = 0;
    for (int64_t h = 0; emitted <= lastOut; ++h) {
        // One value at first and R from then on puts the newest index at h * R, which is exactly c
        // + I, the filter's right end.
        const int64_t take = h == 0 ? 1 : R;
        for (int64_t t = 0; t < take; ++t) {
            xin[static_cast<size_t>(read % ring)] = reader.Next();
            ++read;
        }
        const int64_t c = h * R - I;
        std::fill(frame.begin(), frame.end(), 0.0f);
        const int64_t from = std::max<int64_t>(c - I, 0);
        for (int64_t i = from; i <= c + I; ++i)
            frame[static_cast<size_t>(i % n)] += xin[static_cast<size_t>(i % ring)] * ac[i - c];
        SubtractNoiseSpectrum(frame.data(), n, profile, factor);
        // The cleaned frame is treated as repeating every n values, weighted by the synthesis taps
        // and added to what earlier hops left in the ring.
        for (int64_t i = from; i <= c + I; ++i)
            out[static_cast<size_t>(i % ring)] += sc[i - c] * frame[static_cast<size_t>(i % n)];
        // Output indices that no later hop reaches.
        for (int64_t k = 0; k < R && emitted < h * R - 2 * I && emitted <= lastOut; ++k) {
            float& slot = out[static_cast<size_t>(emitted % ring)];
            // Lead-in results are discarded, but Skip still moves the writer on, so output index
            // and frame stay in step.
            if (emitted > W)
                writer.Put(slot);
            else
                writer.Skip();
            // Cleared for its next use, since the ring is only ever added to.
            slot = 0.0f;
            ++emitted;
        }
        if (c < inputEnd + n)
            SetProgress(static_cast<int32_t>(h));
        // Stopping drops the values still waiting in the writer, while blocks already flushed
        // remain in the target.
        if (StopAsked()) {
            EndProgress();
            return 0;
        }
    }
    writer.Flush();
    if (!reader.ok || !writer.ok) {
        EndProgress();
        return 0;
    }
    return 1;
}

// Cleans one channel: notes what this run uses, decides whether the noise must be learned, learns
// it if so, filters the range and fades its edges. It returns 0 when the noise is too short, an
// access fails or the user stops, and the target may then be partly processed.
int NoiseReduceChannel(SampleInfo* target, SampleInfo* noise, int32_t S, int32_t L, int32_t noiseLength, int32_t PL,
                       int32_t channelIndex, int32_t channelCount, int32_t noiseStride, int32_t targetStride,
                       int32_t noiseOffset, int32_t targetOffset, int32_t writeEnd)
{
    if (writeEnd < 0)
        writeEnd = S + L;
    (void)channelCount;
    DenoiseSettingsRecord& d = DenoiseSettings;
    const int32_t N = d.N;
    const int32_t H = N / 2;
    // A right side has its own profile and fingerprint, so two channels with different noise do
    // not overwrite each other's.
    const bool useRight = channelIndex == 1 || noiseOffset == 1;
    // 1. Bookkeeping.
    const bool reallocate = ReductionProfile.bins != H + 1 || d.Precision != d.LastPrecision;
    // Only after `reallocate` has been worked out, which needs the old value. The second channel
    // then finds equal precisions and does not wipe the profile the first one learned.
    d.LastPrecision = d.Precision;
    d.LastN = N;
    std::memcpy(d.LastName, d.CurrentName, sizeof d.LastName);
    d.LastSelection = d.Selection;
    // 2. Fingerprint.
    const float fingerprint = NoiseSampleFingerprint(noise, noiseLength, noiseStride, noiseOffset);
    float& stored = useRight ? d.FingerprintR : d.FingerprintL;
    // Sets Relearn without clearing it anywhere in this function, so once the first channel has
    // asked for learning the second learns its side too.
    if (fingerprint != stored)
        d.Relearn = 1;
    stored = fingerprint;
    // 3. Profile storage.
    if (!ReductionProfile.present || reallocate) {
        ReductionProfile.L.assign(static_cast<size_t>(H) + 1, 0.0f);
        ReductionProfile.R.assign(static_cast<size_t>(H) + 1, 0.0f);
        ReductionProfile.bins = H + 1;
        ReductionProfile.present = true;
    }
    std::vector<float>& profile = useRight ? ReductionProfile.R : ReductionProfile.L;
    // 4. Length check.
    const int32_t minimum = d.Precision == 2 ? N / 2 : 3 * N / 4;
    // For N = 8192 that is 4096 values at precision 2 and 6144 otherwise. At 2048, the smallest
    // size, the message does not suggest a lower resolution.
    if (noiseLength < minimum) {
        MsgBoxId(N == 2048 ? IdsNoiseTooShort : IdsNoiseTooShortLower, MB_OK);
        return 0;
    }
    // 5. Factor.
    d.Factor = DenoiseFactor(d.Precision);
    // 7. Learning.
    if (d.Relearn) {
        // Both learners add to the array, so an old profile would otherwise leak into the new one.
        std::fill(profile.begin(), profile.end(), 0.0f);
        const int ok = d.Precision == 2
                           ? LearnReductionProfileFilterBank(noise, noiseLength, noiseStride, noiseOffset, N, profile.data())
                           : LearnReductionProfile(noise, noiseLength, noiseStride, noiseOffset, N, d.Precision,
                                                   profile.data());
        if (!ok)
            return 0;
    }
    // 8. The range.
    int result = 1;
    if (d.Precision == 2) {
        result = NoiseReduceFilterBank(target, S, L, PL, targetStride, targetOffset, N, profile.data(), d.Factor);
    } else {
        const bool normal = d.Precision == 1;
        const int32_t hop = normal ? H : N;
        // Precision 1 starts a full frame early so that the overlap is filled by the time F
        // reaches S. With S = 100000, L = 50000 and N = 8192 the frames start at 91808, 95904,
        // 100000 and so on, 17 in all; precision 0 has no overlap and starts at S itself.
        const int64_t F0 = normal ? static_cast<int64_t>(S) - N : S;
        const int32_t frames = normal ? 2 * (L + 2 * N) / N + 1 : L / N + 1;
        std::vector<float> frame(static_cast<size_t>(N) + 2), overlap(static_cast<size_t>(H), 0.0f),
            output(static_cast<size_t>(H));
        std::vector<float> window;
        if (normal) {
            window.resize(static_cast<size_t>(N));
            for (int32_t j = 0; j < N; ++j)
                window[static_cast<size_t>(j)] = Hann(j, N);
        }
        StartProgressGlobal(0, std::max(normal ? 2 * (L + 2 * N) / N : L / N, 1), IdsRemovingNoise);
        // The last frame written: S + L, but never past the effect's range.
        const int64_t lastFrame = std::min<int64_t>(static_cast<int64_t>(S) + L, static_cast<int64_t>(writeEnd) - 1);
        for (int32_t j = 0; j < frames; ++j) {
            const int64_t F = F0 + static_cast<int64_t>(j) * hop;
            // A frame that cannot be read keeps what the frame held before.
            ReadChannelValues(target, F, N, targetStride, targetOffset, 1.0f, frame.data());
            if (normal)
                for (int32_t i = 0; i < N; ++i)
                    frame[static_cast<size_t>(i)] *= window[static_cast<size_t>(i)];
            SubtractNoiseSpectrum(frame.data(), N, profile.data(), d.Factor);
            const float* values = frame.data();
            int32_t count = N;
            if (normal) {
                // The first half of this frame joins the second half of the previous one, and its
                // own second half waits for the next. Only F to F + H - 1 is then written, and the
                // next frame reads from F + H on, so it still sees unprocessed samples.
                for (int32_t i = 0; i < H; ++i) {
                    output[static_cast<size_t>(i)] = frame[static_cast<size_t>(i)] + overlap[static_cast<size_t>(i)];
                    overlap[static_cast<size_t>(i)] = frame[static_cast<size_t>(H + i)];
                }
                values = output.data();
                count = H;
            }
            // Frames before S only feed the overlap. At the end the block is cut: in the example
            // with writeEnd = 150000, the frame at 149152 writes 848 values instead of 4096.
            if (F >= S && F <= lastFrame + 1) {
                const int32_t write = static_cast<int32_t>(std::min<int64_t>(count, lastFrame - F + 1));
                if (write > 0 && !WriteChannelValues(target, F, write, targetStride, targetOffset, values)) {
                    EndProgress();
                    return 0;
                }
            }
            SetProgress(j);
            // Blocks written so far stay in the target when the user stops.
            if (StopAsked()) {
                EndProgress();
                return 0;
            }
        }
    }
    if (!result)
        return 0;
    // 9. Fades.
    if (d.FadeIn == 1) {
        // The zone follows the precision: for N = 8192 it is 8192, 4096 or 2048 frames for
        // precision 0, 1 and 2.
        const int32_t zone = d.Precision == 0 ? N : d.Precision == 1 ? H : N / 4;
        DenoiseEdgeFades(target, S, L, PL, targetStride, targetOffset, zone, writeEnd);
    }
    EndProgress();
    return 1;
}

// Pairs every target channel with a noise channel and runs NoiseReduceChannel on each. An empty
// range counts as success; a missing noise or differing bit depths bring a message and 0.
int ApplyNoiseReduction(ProjektInfo* target, ProjektInfo* noise, int32_t start, int32_t end)
{
    if (!target)
        return 0;
    if (!noise) {
        MsgBoxId(IdsNoNoiseSample, MB_OK);
        return 0;
    }
    const Layout t = LayoutOf(target);
    const Layout z = LayoutOf(noise);
    if (!t.rec[0] || !z.rec[0])
        return 0;
    if (t.rec[0]->si_Bits != z.rec[0]->si_Bits) {
        MsgBoxId(IdsBitDepthsDiffer, MB_OK);
        return 0;
    }
    // Has to come before the runs, which overwrite the Last fields it compares.
    UpdateRelearnFlag();
    const int32_t S = start, L = end - start;
    if (L <= 0)
        return 1;
    const int32_t PL = target->pi_Length;
    const int32_t NL = noise->pi_Length;
    const int32_t count = t.kind == 1 ? 2 : 1;
    // (target record, target stride, target offset, start) per run; noise likewise.
    struct Run {
        SampleInfo* rec;
        int32_t stride, offset, start;
        SampleInfo* nrec;
        int32_t nstride, noffset;
    };
    Run runs[2]{};
    int runCount = 0;
    // Chooses the noise for one side: an interleaved record is read with stride 2 and the side as
    // offset, two records give one each, and a mono noise gives its only record.
    auto noiseSide = [&](int which, SampleInfo** rec, int32_t* stride, int32_t* offset) {
        if (z.kind == 2) {
            *rec = z.rec[0];
            *stride = 2;
            *offset = which;
        } else {
            *rec = (z.kind == 1 && which == 1) ? z.rec[1] : z.rec[0];
            *stride = 1;
            *offset = 0;
        }
    };
    if (t.kind == 0) {
        runs[0] = {t.rec[0], 1, 0, S, nullptr, 1, 0};
        noiseSide(0, &runs[0].nrec, &runs[0].nstride, &runs[0].noffset);
        runCount = 1;
    } else {
        for (int c = 0; c < 2; ++c) {
            Run& r = runs[c];
            if (t.kind == 1)
                r = {t.rec[c], 1, 0, S, nullptr, 1, 0};
            else
                r = {t.rec[0], 2, c, c == 1 ? S + 1 : S, nullptr, 1, 0};
            // A mono noise serves both channels.
            noiseSide(z.kind == 0 ? 0 : c, &r.nrec, &r.nstride, &r.noffset);
        }
        runCount = 2;
    }
    int first = 0;
    for (int c = 0; c < runCount; ++c) {
        const Run& r = runs[c];
        // The end S + L is passed apart from the start, because the right side of an interleaved
        // target starts at S + 1 and would otherwise run past the range.
        const int ok = NoiseReduceChannel(r.rec, r.nrec, r.start, L, NL, PL, c, count, r.nstride, r.stride, r.noffset,
                                          r.offset, S + L);
        if (c == 0)
            first = ok;
        if (!ok)
            break;
    }
    // Depends on the first channel alone: if the second fails or is stopped, the first has already
    // changed the target, so its overviews and views still have to be brought up to date.
    if (first) {
        BuildAllSubSamples(target, 0);
        ProjektViews().ProjektChanged(target);
    }
    // With OkFlag set the profile is given up and the next run learns again; otherwise it stays
    // for reuse.
    if (DenoiseSettings.OkFlag && ReductionProfile.present)
        FreeReductionProfile();
    return first ? 1 : 0;
}

// The copy is processed in place when there is one, else the source. The noise is looked up by
// name at each run, and a null result is left to ApplyNoiseReduction, which reports it.
int NoiseReductionEngine(const EffectRun& run)
{
    ProjektInfo* p = run.er_OnCopy ? run.er_Dst : run.er_Src;
    ProjektInfo* noise = FindProjektByName(DenoiseSettings.CurrentName, LOOKUP_WAVE);
    return ApplyNoiseReduction(p, noise, run.er_Left, run.er_Right);
}

// Presets ----------------------------------------------------------------------

namespace {

constexpr const char* kSection = "Denoising";

// One value of the preset file with its default and the inclusive range it must lie in. Unlike the
// dehisser's presets, a missing key takes this fixed default and not the current setting.
struct DenoiseKey {
    const char* name;
    int32_t DenoisePreset::*field;
    int32_t def, lo, hi;
};

// Each default lies inside its own range, so a missing key cannot fail the range check.
constexpr DenoiseKey kKeys[] = {
    {"Precision", &DenoisePreset::dp_Precision, 1, 0, 2},
    {"StrengthFine", &DenoisePreset::dp_StrengthFine, 0, -20, 20},
    {"Strength", &DenoisePreset::dp_Strength, 4, 2, 9},
    {"Stren", &DenoisePreset::dp_Stren, 2, 1, 3},
    {"Res", &DenoisePreset::dp_Res, 2, 1, 3},
    {"FadeIn", &DenoisePreset::dp_FadeIn, 1, 0, 1},
};

} // namespace

DenoisePreset CurrentDenoisePreset()
{
    const DenoiseSettingsRecord& d = DenoiseSettings;
    return {d.Precision, d.StrengthFine, d.Strength, d.Stren, d.Res, d.FadeIn};
}

bool ReadDenoisePreset(const char* path, DenoisePreset* out)
{
    if (!path || !*path || !out)
        return false;
    DenoisePreset p{};
    int found = 0;
    for (const DenoiseKey& k : kKeys) {
        const std::string text = ProfileGetString(kSection, k.name, "", path);
        int32_t v = k.def;
        if (!text.empty()) {
            if (!ParseWholeValue(text, &v))
                return false;
            // Counts the keys really present, since the defaults alone would make a file of
            // another kind look like a valid preset.
            ++found;
        }
        if (v < k.lo || v > k.hi)
            return false;
        p.*k.field = v;
    }
    // Strength goes with Stren: 2, 4 or 9.
    if (found == 0 || (p.dp_Strength != 2 && p.dp_Strength != 4 && p.dp_Strength != 9))
        return false;
    *out = p;
    return true;
}

int WriteDenoisePreset(const char* path, const DenoisePreset& preset)
{
    if (!path || !*path)
        return 0;
    ProfileBeginBatch(path);
    // Failures are gathered and do not end the loop, so the batch opened above is closed whatever
    // happens.
    int ok = 1;
    for (const DenoiseKey& k : kKeys)
        ok &= ProfileWriteInt(kSection, k.name, preset.*k.field, path);
    ok &= ProfileEndBatch();
    return ok;
}

void ApplyDenoisePreset(const DenoisePreset& p)
{
    DenoiseSettingsRecord& d = DenoiseSettings;
    d.Precision = static_cast<int16_t>(p.dp_Precision);
    d.StrengthFine = static_cast<int16_t>(p.dp_StrengthFine);
    d.Strength = static_cast<int16_t>(p.dp_Strength);
    d.Stren = static_cast<int16_t>(p.dp_Stren);
    d.Res = static_cast<int16_t>(p.dp_Res);
    // N is not stored in the preset, so it has to be derived here for the two to agree. Relearn
    // needs no change: UpdateRelearnFlag notices a different N or precision at the next run.
    d.N = DenoiseSizeOfRes(p.dp_Res);
    d.FadeIn = static_cast<int16_t>(p.dp_FadeIn);
}
