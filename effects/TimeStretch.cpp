/*
 * Stretches records by splicing or through the phase vocoder, and shifts pitch by stretching and
 * then resampling. The two effect engines walk source and target records in pairs and hand each
 * pair to StretchRecord, which picks the method from CurrentResampleParams; the splice wrappers
 * all end in SpliceKernel. Positions are passed as frames, while the splice kernel converts them
 * to sample values and counts in those. The pitch shift needs the stretched material of its first
 * pass before its resampling pass can start.
 */
#include "effects/TimeStretch.h"

#include "effects/EffectLauncher.h"
#include "effects/PhaseVocoder.h"
#include "effects/ResampleKernels.h"
#include "engine/play/OutputUnits.h"
#include "store/Crossfade.h"
#include "store/Lists.h"
#include "store/Overview.h"
#include "store/Projekt.h"
#include "store/SampleInfo.h"
#include "store/ScopedVPointer.h"
#include "store/VPointer.h"

#include <algorithm>

namespace {

constexpr int64_t kOne = int64_t{1} << 20;
constexpr double kMostStretch = 250.0;

void Crossfade(int32_t elemSize, VPointer* fadeOut, VPointer* fadeIn, VPointer* writer, int32_t count)
{
    switch (elemSize) {
    case 1: CrossfadeByteSamples(fadeOut, fadeIn, writer, count); break;
    case 2: CrossfadeShortSamples(fadeOut, fadeIn, writer, count); break;
    default: CrossfadeFloatSamples(fadeOut, fadeIn, writer, count); break;
    }
}

// range: the range kernels' tail filling; otherwise the 8-bit whole-channel behaviour (stop
// where a splice would leave the source, no tail).
void SpliceKernel(SampleInfo* src, SampleInfo* dst, int32_t a, int32_t b, int32_t c, double x, int32_t segment,
                  bool range, int progressText)
{
    // Written as !(x > 0.0) so that a NaN factor is refused along with zero and negative ones.
    if (!src || !dst || !(x > 0.0) || x > kMostStretch || b <= a)
        return;
    const int32_t k = RecordChannels(src);
    const int32_t N = k * (b - a);
    // The range form truncates to whole frames before multiplying by k: 1001 stereo frames at x =
    // 1.5 give 2 * 1501 = 3002 values, where 2002 * 1.5 = 3003 would split a frame.
    const int32_t E = range ? k * static_cast<int32_t>((b - a) * x) : std::min(dst->si_Length - c * k,
                                                                                 static_cast<int32_t>(N * x));
    if (E <= 0)
        return;
    const int32_t baseIn = a * k, baseOut = c * k;
    // A negative segment would never splice: it counts as 0.
    const int64_t d = int64_t{std::max(segment, 0)} * k;
    const int64_t xf = static_cast<int64_t>(x * kOne);
    const bool lengthen = xf > kOne;
    // The debt per value: lengthening by 1.25 leaves 0.25 to repeat for each value copied,
    // shortening by 0.8 leaves 1 / 0.8 - 1 = 0.25 to skip for each value written. At x = 1 it is 0
    // and no splice happens.
    const int64_t inc = lengthen ? xf - kOne : static_cast<int64_t>(kOne / x) - kOne;
    ScopedVPointer r(CreateSamplePointer(src, baseIn, VP_READ, VP_HERE, 0));
    ScopedVPointer s(CreateSamplePointer(src, baseIn, VP_READ, VP_HERE, 0));
    ScopedVPointer q(CreateSamplePointer(dst, baseOut, VP_WRITE | VP_REBUILD, VP_HERE, 0));
    if (!r || !s || !q)
        return;
    StartProgress(r, baseIn, baseIn + N, progressText);
    // Taken from the source and used for the output too, so both records must hold the same sample
    // format.
    const int32_t elem = r->vp_ElemSize;
    uint64_t acc = 0;  // 20 fractional bits
    int64_t h = 0;     // pending splice length in values
    // Whole values go to h and the fraction stays in acc, so rounding does not build up: at a debt
    // of 0.25, four mono values raise h by 1.
    auto owe = [&](int64_t times) {
        acc += static_cast<uint64_t>(inc * times);
        h += static_cast<int64_t>(acc >> 20);
        acc &= static_cast<uint64_t>(kOne - 1);
    };
    int32_t i = 0, o = 0;
    while (i < N && o < E && ContinueFlag) {
        if (h > d) {
            int64_t hs = std::min<int64_t>(h, E - o);
            if (!lengthen) {
                if (!range && i + 2 * h > N)
                    break;
                // The skipped stretch and the one faded in both lie inside the source.
                hs = std::min<int64_t>(hs, (N - i) / 2);
            } else {
                // The repeated stretch starts at i - n, which must not lie before the range's
                // start.
                hs = std::min<int64_t>(hs, i);
            }
            // An odd length would swap left and right in an interleaved record.
            if (k == 2)
                hs &= ~int64_t{1};
            // A length cut to 0 falls through to the plain copy, which keeps h and moves i on.
            if (hs > 0) {
                const int32_t n = static_cast<int32_t>(hs);
                if (!lengthen) {
                    MovePointer(s, baseIn + i + n);
                    Crossfade(elem, r, s, q, n);
                    // 2n values are consumed for n written, which pays off n owed values. With i =
                    // 1000 and n = 100 the fade mixes 1000..1099 with 1100..1199 and copying
                    // resumes at 1200.
                    i += 2 * n;
                    if (i < N)
                        MovePointer(r, baseIn + i);
                    h = 0;
                    // The n values just written incur a debt of their own; whatever a limit cut
                    // from the splice is dropped with h.
                    owe(n);
                } else {
                    // The last n values are heard again: fade from the source at i into the
                    // stretch before it, then go on from i.
                    MovePointer(s, baseIn + i - n);
                    Crossfade(elem, r, s, q, n);
                    MovePointer(r, baseIn + i);
                    h = 0;
                    owe(k);
                }
                o += n;
                continue;
            }
        }
        for (int32_t ch = 0; ch < k; ++ch)
            PutNextSample(q, GetNextSample(r));
        i += k;
        o += k;
        owe(k);
    }
    // The output ends with the source's last values: the rest is filled from the source's end
    // through a crossfade with what was written last (repeated when the source is shorter than
    // the rest).
    while (range && o < E && ContinueFlag) {
        const int32_t len = std::min(E - o, N);
        // The limits o and N - len keep the fade from starting before the output's or the source's
        // first value. With N = 1000, E - o = 100 and d = 20, the last 20 written values are
        // replaced by a fade from source 980..999 to 880..899, then 900..999 end the output.
        int32_t dd = static_cast<int32_t>(std::min<int64_t>({d, o, N - len}));
        if (k == 2)
            dd &= ~1;
        MovePointer(q, baseOut + o - dd);
        MovePointer(s, baseIn + N - len - dd);
        if (dd > 0) {
            MovePointer(r, baseIn + N - dd);
            Crossfade(elem, r, s, q, dd);
        }
        for (int32_t j = 0; j < len; ++j)
            PutNextSample(q, GetNextSample(s));
        o += len;
    }
    // The written values' last page goes back before the overview is built over them.
    r.Reset();
    s.Reset();
    q.Reset();
    // Covers all E values, also those left unwritten by a cleared ContinueFlag or the 8-bit form.
    BuildSubSample(dst, baseOut, E, 0);
}

} // namespace

void SpliceStretchRange(SampleInfo* src, SampleInfo* dst, int32_t a, int32_t b, int32_t c, double x,
                        int32_t segment)
{
    const int text = src && src->si_BytesPerSample == 4 ? IdsResampleProgress : IdsStretchProgress;
    SpliceKernel(src, dst, a, b, c, x, segment, true, text);
}

void Stretch16SpliceRange(SampleInfo* src, SampleInfo* dst, int32_t a, int32_t b, int32_t c, double x)
{
    SpliceKernel(src, dst, a, b, c, x, SpliceSegmentLength, true, IdsStretchProgress);
}

void StretchFloatSpliceRange(SampleInfo* src, SampleInfo* dst, int32_t a, int32_t b, int32_t c, double x)
{
    SpliceKernel(src, dst, a, b, c, x, SpliceSegmentLength, true, IdsResampleProgress);
}

void Stretch8Splice(SampleInfo* src, SampleInfo* dst, double x)
{
    if (!src)
        return;
    const int32_t k = RecordChannels(src);
    SpliceKernel(src, dst, 0, src->si_Length / k, 0, x, SpliceSegmentLength, false, IdsStretchProgress);
}

void StretchRecord(ProjektInfo* source, SampleInfo* src, SampleInfo* dst, int32_t a, int32_t b, int32_t c,
                   double x)
{
    if (!src || !dst || dst->si_BytesPerSample == 1)
        return;
    if (CurrentResampleParams.rp_Method != 2) {
        SpliceStretchRange(src, dst, a, b, c, x, SpliceSegmentLength);
        return;
    }
    const int32_t rate = GetProjectRate(source);
    const int32_t block = CurrentResampleParams.rp_BlockIndex + 1;
    if (RecordChannels(src) == 2) {
        // An interleaved pair takes two passes that differ only in the last argument; the second
        // is skipped when the low 16 bits of the first result are zero.
        const uint32_t left = PhaseVocoderStretch(src, dst, 2 * (b - a), a, c, x, rate, block, 2, 0);
        if (left & 0xFFFF)
            PhaseVocoderStretch(src, dst, 2 * (b - a), a, c, x, rate, block, 2, 1);
    } else {
        PhaseVocoderStretch(src, dst, b - a, a, c, x, rate, block, 1, 0);
    }
}

int EffectTimeStretch(ProjektInfo* target, ProjektInfo* source, int32_t a, int32_t b, int32_t c)
{
    const double x = StretchFactor;
    SampleInfo* s = ListFirst<SampleInfo>(&source->pi_Samples);
    SampleInfo* d = ListFirst<SampleInfo>(&target->pi_Samples);
    // Records are paired by list order and the shorter list ends the loop. After an abort the
    // parameters are still saved and the overviews built.
    for (; s && d && ContinueFlag; s = ListNext<SampleInfo>(s), d = ListNext<SampleInfo>(d))
        StretchRecord(source, s, d, a, b, c, x);
    SaveResampleParams();
    BuildAllSubSamples(target, 1);
    return 1;
}

int EffectPitchShift(ProjektInfo* target, ProjektInfo* source, int32_t a, int32_t b, int32_t c)
{
    const double x = StretchFactor;
    if (!(x > 0.0))
        return 1;
    const int32_t n = b - a;
    // Scratch room begins right behind the n output frames, so the resampling can read and write
    // the same record without the two areas overlapping. With c = 5000, n = 1000 and x = 0.5 the
    // stretch fills 6000..7999, and resampling by 0.5 brings it to 5000..5999.
    const int32_t q = c + n;
    SampleInfo* s = ListFirst<SampleInfo>(&source->pi_Samples);
    SampleInfo* d = ListFirst<SampleInfo>(&target->pi_Samples);
    for (; s && d && ContinueFlag; s = ListNext<SampleInfo>(s), d = ListNext<SampleInfo>(d))
        StretchRecord(source, s, d, a, b, q, 1.0 / x);
    // An end position, not a length: 6000 + 1000 / 0.5 = 8000 in the same example.
    const int32_t stretched = static_cast<int32_t>(q + n / x);
    for (SampleInfo* t : ListItems<SampleInfo>(target->pi_Samples)) {
        if (!ContinueFlag || t->si_BytesPerSample == 1)
            continue;
        // Exactly the range's length comes back, whatever the rounding of the stretch.
        ResampleFiltered(t, t, q, stretched, c, x, CurrentResampleParams.rp_Taps, n);
    }
    SaveResampleParams();
    BuildAllSubSamples(target, 1);
    return 1;
}
