// The convolution: overlap-add FFT convolution of a range with another project's samples.

#include "spectral/room/Convolution.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#define ZUB_AVX2_KERNELS 1
#endif

#include "effects/EffectLauncher.h"
#include "engine/kernels/CpuInfo.h"
#include "platform/Fft.h"
#include "platform/Profile.h"
#include "spectral/ChannelStream.h"
#include "platform/ProfileNumbers.h"
#include "store/Lists.h"
#include "store/Lookup.h"
#include "store/Messages.h"
#include "store/Overview.h"
#include "store/Projekt.h"
#include "store/ProjektViews.h"
#include "store/SampleInfo.h"
#include "store/VPointer.h"

// Shared settings: ApplyConvolution takes the gain and share from here, and ConvolutionEngine
// takes the name of the impulse project.
ConvolutionSettings Convolution;

namespace {

constexpr const char* kPresetSection = "Convolution";
// The factor of every bin product: the float nearest to 0.000002.
constexpr float kProductScale = 0.000002f;

// A buffer set freed on every way out.
struct FftBuffers {
    float* x = nullptr;
    float* h = nullptr;
    float* o = nullptr;
    float* d = nullptr;
    ~FftBuffers()
    {
        FreeFftBuffer(x);
        FreeFftBuffer(h);
        FreeFftBuffer(o);
        FreeFftBuffer(d);
    }
};

// Copies the record pointers into a vector so that channels can be picked by index. The records
// still belong to the project.
std::vector<SampleInfo*> Records(ProjektInfo* project)
{
    std::vector<SampleInfo*> out;
    for (SampleInfo* s : ListItems<SampleInfo>(project->pi_Samples))
        out.push_back(s);
    return out;
}

// What both channel passes have in common, handed through RunChannelPasses as its untyped context:
// gain in dB, share in percent.
struct ConvolutionPass {
    int32_t start;
    int32_t count;
    int16_t gain;
    int32_t share;
};

int ConvolutionPassOf(const ChannelWalk& target, const ChannelWalk& impulse, int32_t number, void* context)
{
    const auto* c = static_cast<const ConvolutionPass*>(context);
    // si_Length counts the samples of all channels together, so an interleaved stereo record of
    // 96000 samples gives an impulse of 48000 per channel.
    const int32_t n = impulse.cw_Record->si_Length / impulse.cw_Record->si_Channels;
    return ConvolveRange(target, impulse, c->start, c->count, n, number, 0, c->gain, c->share);
}

#ifdef ZUB_AVX2_KERNELS
// Four bins a register: the real parts are multiplied by h, the imaginary parts by h with its
// halves swapped, and fmaddsub subtracts in the even lanes and adds in the odd ones.
__attribute__((target("avx2,fma"))) int32_t MultiplySpectraAvx2(float* x, const float* h, int32_t pairs,
                                                                 float scale)
{
    const __m256 s = _mm256_set1_ps(scale);
    int32_t k = 0;
    for (; k + 4 <= pairs; k += 4) {
        const __m256 xv = _mm256_loadu_ps(x + 2 * k), hv = _mm256_loadu_ps(h + 2 * k);
        const __m256 re = _mm256_moveldup_ps(xv), im = _mm256_movehdup_ps(xv);
        const __m256 swapped = _mm256_permute_ps(hv, 0xB1);
        const __m256 product = _mm256_fmaddsub_ps(re, hv, _mm256_mul_ps(im, swapped));
        _mm256_storeu_ps(x + 2 * k, _mm256_mul_ps(product, s));
    }
    // The first pair not yet multiplied. With 1025 pairs the loop ends at 1024 and the caller's
    // scalar loop does the last one.
    return k;
}
#endif

} // namespace

void MultiplySpectra(float* x, const float* h, int32_t bins, float scale, bool avx2)
{
    // A real transform of 2 x bins points has bins + 1 complex values, both end bins included, so
    // x and h must each hold 2 x bins + 2 floats.
    const int32_t pairs = bins + 1;
    int32_t k = 0;
#ifdef ZUB_AVX2_KERNELS
    if (avx2 && CpuAvx2Fma == 1)
        k = MultiplySpectraAvx2(x, h, pairs, scale);
#else
    (void)avx2;
#endif
    for (; k < pairs; ++k) {
        const float xr = x[2 * k], xi = x[2 * k + 1];
        const float hr = h[2 * k], hi = h[2 * k + 1];
        x[2 * k] = (xr * hr - xi * hi) * scale;
        x[2 * k + 1] = (xr * hi + xi * hr) * scale;
    }
}

// Convolves one channel in place by overlap-add: each block of m samples is padded to 2m,
// multiplied with the impulse's spectrum and transformed back. Its first half plus the tail kept
// from the previous block is written, its second half becomes the next tail. The range keeps its
// length, so the tail after the last sample is dropped. A result of 0 means that a sample stream
// could not be opened.
int ConvolveRange(const ChannelWalk& target, const ChannelWalk& impulse, int32_t start, int32_t count,
                  int32_t impulseLength, int32_t, int32_t, int16_t gain, int32_t share)
{
    const int32_t n = std::min(impulseLength, kImpulseLimit);
    if (count <= 0 || n <= 0 || !target.cw_Record || !impulse.cw_Record)
        return 1;
    // The block length m is the smallest power of two not below n; the transform has 2m points
    // (at least the smallest size the transforms take, which only pads with zeros).
    int32_t m = 2;
    while (m < n)
        m *= 2;
    m = std::max(m, kFftMinSize / 2);
    // m input samples and n <= m impulse samples give at most 2m - 1 output samples, so nothing
    // wraps around in the circular product. An impulse of 3000 samples needs m of at least 4096
    // and a transform of at least 8192 points.
    const int32_t size = 2 * m;
    // The gain is applied to the impulse before its transform, so it scales only the convolved
    // part: -10 dB gives a factor of about 0.316. The dry share is independent of it, 50 giving
    // 0.5.
    const float g = static_cast<float>(std::pow(10.0, gain * 0.05));
    const float dry = static_cast<float>(share) * 0.01f;

    FftBuffers b;
    b.x = AllocFftBuffer(size + 4);
    b.h = AllocFftBuffer(size + 4);
    // The first block adds this tail before anything has been copied into it, and b.h is filled
    // only up to n, so both depend on AllocFftBuffer returning zeroed memory.
    b.o = AllocFftBuffer(m + 1);
    if (share)
        b.d = AllocFftBuffer(m + 4);
    if (!b.x || !b.h || !b.o || (share && !b.d))
        return 1;

    {
        ChannelStream in(impulse.cw_Record, impulse.cw_Step, impulse.cw_Offset, 0, n, VP_READ);
        if (!in.Ok())
            return 0;
        for (int32_t i = 0; i < n; ++i)
            b.h[i] = in.Read() * g;
    }
    if (!RealFftForward(b.h, size))
        return 1;

    // Reader and writer walk the same samples. A block must be read completely before its place is
    // overwritten, and the next one is read only after that.
    ChannelStream reader(target.cw_Record, target.cw_Step, target.cw_Offset, start, count, VP_READ);
    ChannelStream writer(target.cw_Record, target.cw_Step, target.cw_Offset, start, count,
                         VP_READ | VP_WRITE | VP_REBUILD);
    if (!reader.Ok() || !writer.Ok())
        return 0;
    StartProgressGlobal(0, count, IdsConvolutionProgress);
    int32_t read = 0, written = 0;
    auto readBlock = [&] {
        const int32_t len = std::min(m, count - read);
        for (int32_t k = 0; k < len; ++k)
            b.x[k] = reader.Read();
        // Clears the rest of a short last block, the padding half and the two extra floats of the
        // spectrum, since b.x still holds the previous block's inverse transform.
        std::fill(b.x + len, b.x + size + 2, 0.0f);
        if (b.d)
            std::memcpy(b.d, b.x, sizeof(float) * static_cast<size_t>(m));
        read += len;
    };
    readBlock();
    // The flag is tested only between blocks, so a block once begun is written whole. After an
    // abort the samples before that point stay convolved and the rest are unchanged.
    while (written < count && ContinueFlag) {
        SetProgress(written);
        RealFftForward(b.x, size);
        CheckUserAbort(writer.Pointer());
        MultiplySpectra(b.x, b.h, m, kProductScale, true);
        CcsFftInverse(b.x, size);
        // With m = 4096 and a count of 10000 the blocks write 4096, 4096 and 1808 samples.
        const int32_t len = std::min(m, count - written);
        for (int32_t k = 0; k < len; ++k) {
            const float y = b.o[k] + b.x[k];
            writer.Write(b.d ? y + dry * b.d[k] : y);
        }
        written += len;
        std::memcpy(b.o, b.x + m, sizeof(float) * static_cast<size_t>(m));
        if (written < count)
            readBlock();
    }
    EndProgress();
    return 1;
}

// Pairs the channels and runs one pass for each target channel. Stereo may be two records or one
// interleaved record. A mono target uses only the impulse's first channel, and a mono impulse
// serves both target channels. Returns 0 when a project or its records are missing, otherwise 1 or
// 2; a failed first pass skips the second and gives 1.
int RunChannelPasses(ProjektInfo* target, ProjektInfo* impulse, RoomPass pass, void* context)
{
    if (!target || !impulse)
        return 0;
    const std::vector<SampleInfo*> t = Records(target), h = Records(impulse);
    if (t.empty() || h.empty())
        return 0;
    auto walk = [](SampleInfo* s, int32_t offset) {
        // An interleaved record is read with step 2 from the given offset; a mono record ignores
        // the offset.
        return ChannelWalk{s, s->si_Channels == 2 ? 2 : 1, s->si_Channels == 2 ? offset : 0};
    };
    const bool tStereo = t.size() >= 2 || t[0]->si_Channels == 2;
    const bool hStereo = h.size() >= 2 || h[0]->si_Channels == 2;
    auto tChannel = [&](int c) { return t.size() >= 2 ? walk(t[static_cast<size_t>(c)], 0) : walk(t[0], c); };
    auto hChannel = [&](int c) { return h.size() >= 2 ? walk(h[static_cast<size_t>(c)], 0) : walk(h[0], c); };
    if (!tStereo) {
        pass(walk(t[0], 0), hChannel(0), 1, context);
        return 1;
    }
    const ChannelWalk hl = hChannel(0), hr = hStereo ? hChannel(1) : hChannel(0);
    if (!pass(tChannel(0), hl, 1, context))
        return 1;
    pass(tChannel(1), hr, 2, context);
    return 2;
}

// Finds the impulse by name; an empty name or a single space counts as no choice. Temporary
// projects and those that are not wave projects are refused.
ProjektInfo* FindImpulseProjekt(const std::string& name)
{
    if (name.empty() || name == " ")
        return nullptr;
    ProjektInfo* p = FindProjektByName(name.c_str(), LOOKUP_WAVE);
    if (!p || p->pi_Kind != PK_WAVE || (p->pi_TempFlags & TMP_TEMPORARY))
        return nullptr;
    return p;
}

int ApplyConvolution(ProjektInfo* target, ProjektInfo* impulse, int32_t start, int32_t end)
{
    if (!target || !impulse)
        return 0;
    // The message does not stop the run: ConvolveRange uses the first kImpulseLimit samples of
    // each channel.
    if (impulse->pi_Length > kImpulseLimit)
        MsgBoxId(IdsImpulseTooLong, MB_OK);
    ConvolutionPass c{start, end - start, Convolution.cv_Gain, Convolution.cv_Share};
    const int passes = RunChannelPasses(target, impulse, ConvolutionPassOf, &c);
    // The samples were changed in place, so the overview data is rebuilt before the views are told
    // to redraw.
    BuildAllSubSamples(target, 0);
    ProjektViews().ProjektChanged(target);
    RedrawVipsUsingProjekt(target, 0);
    return passes > 0 ? 1 : 0;
}

int ConvolutionEngine(const EffectRun& run)
{
    ProjektInfo* p = run.er_OnCopy ? run.er_Dst : run.er_Src;
    ProjektInfo* impulse = FindImpulseProjekt(Convolution.cv_ImpulseName);
    if (!impulse) {
        MsgBoxId(IdsNoImpulseChosen, MB_OK);
        return 0;
    }
    return ApplyConvolution(p, impulse, run.er_Left, run.er_Right);
}

bool ReadConvolutionPreset(const char* path, int16_t* gain, int32_t* share)
{
    if (!path || !*path || !gain || !share)
        return false;
    const std::string db = ProfileGetString(kPresetSection, "db", "", path);
    const std::string orig = ProfileGetString(kPresetSection, "orig", "", path);
    if (db.empty() && orig.empty())
        return false;
    // A missing or empty key keeps its default as long as the other key is present: a file with
    // only db = 3 gives gain 3 and share 50.
    int32_t g = -10, s = 50;
    if (!db.empty() && !ParseWholeValue(db, &g))
        return false;
    if (!orig.empty() && !ParseWholeValue(orig, &s))
        return false;
    // Checked before the narrowing to 16 bits. The outputs are set only after both values pass, so
    // a refused file leaves them untouched.
    if (g < -40 || g > 20 || s < 0 || s > 100)
        return false;
    *gain = static_cast<int16_t>(g);
    *share = s;
    return true;
}

int WriteConvolutionPreset(const char* path, int16_t gain, int32_t share)
{
    if (!path || !*path)
        return 0;
    ProfileBeginBatch(path);
    int ok = ProfileWriteInt(kPresetSection, "db", gain, path);
    // Joined with & instead of a short-circuiting test, so the batch is ended even when a write
    // fails. The result is 1 only if every step returned an odd value such as 1.
    ok &= ProfileWriteInt(kPresetSection, "orig", share, path);
    ok &= ProfileEndBatch();
    return ok;
}
