/*
 * Builds a resampled or stretched copy of a wave project. The source's records and the target's
 * are walked in step, and the algorithm number, sample size and channel count pick the conversion
 * for each pair. Pitch shifting calls the same function once more on its own result, with the
 * inverse factor.
 */
#include "effects/Dsp4Resample.h"

#include "effects/PhaseVocoder.h"
#include "effects/ResampleKernels.h"
#include "effects/TimeStretch.h"
#include "engine/play/OutputUnits.h"
#include "store/Lists.h"
#include "store/Projekt.h"
#include "store/ProjektViews.h"
#include "store/SampleInfo.h"

int32_t Dsp4BlockChoice = 3;

ProjektInfo* ResamplePitchProject(ProjektInfo* source, double x, const char* name, int32_t algorithm)
{
    // Written as a negation so that a NaN factor is refused as well.
    if (!IsWave(source) || !(x > 0.0))
        return nullptr;
    const int32_t frames = static_cast<int32_t>(source->pi_Length * x);
    ProjektInfo* target = CreateResampleTarget(source, frames, name, source->pi_Directory);
    if (!target)
        return nullptr;
    CopyResampleViews(source, target);
    const int32_t rate = GetProjectRate(source);
    SampleInfo* d = ListFirst<SampleInfo>(&target->pi_Samples);
    for (SampleInfo* s : ListItems<SampleInfo>(source->pi_Samples)) {
        if (!d)
            break;
        const int32_t k = RecordChannels(s);
        // si_Length counts the values of all channels, so a stereo record of 88200 values has n =
        // 44100.
        const int32_t n = s->si_Length / k;
        if (algorithm >= 2) {
            if (s->si_BytesPerSample == 1) {
                Stretch8Splice(s, d, x);
            } else if (s->si_BytesPerSample == 4) {
                // Float data is not left empty: it takes the splice stretch.
                SpliceStretchRange(s, d, 0, n, 0, x, SpliceSegmentLength > 0 ? SpliceSegmentLength : 1000);
            } else if (k == 2) {
                // The second pass, with last argument 1, runs only when the low 16 bits of the
                // first pass's result are not zero.
                if (PhaseVocoderStretch(s, d, 2 * n, 0, 0, x, rate, Dsp4BlockChoice, 2, 0) & 0xFFFF)
                    PhaseVocoderStretch(s, d, 2 * n, 0, 0, x, rate, Dsp4BlockChoice, 2, 1);
            } else {
                PhaseVocoderStretch(s, d, n, 0, 0, x, rate, Dsp4BlockChoice, 1, 0);
            }
        } else if (s->si_BytesPerSample == 4) {
            ResampleFiltered(s, d, 0, n, 0, x, 32, d->si_Length / k);
        } else {
            Resample16Linear(s, d, x);
        }
        d = ListNext<SampleInfo>(d);
    }
    FinishResampleTarget(source, target, x, 0);
    target->pi_Saved = 0;
    // Algorithm 1 in the inner call ends the recursion after one level. That call comes before
    // this project's rate is multiplied, 44100 becoming 66150 for x = 1.5. The caller receives the
    // stretched project, not PITCHSHF.
    if (algorithm == 2) {
        // The stretched result goes back to the source's length at the source's rate.
        ResamplePitchProject(target, 1.0 / x, "PITCHSHF", 1);
        SetProjectRate(target, static_cast<int32_t>(x * rate));
    } else if (algorithm == 0) {
        SetProjectRate(target, static_cast<int32_t>(x * rate));
    }
    ProjektViews().TitleChanged(target);
    return target;
}
