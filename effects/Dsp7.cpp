/*
 * Runs a range of 16-bit samples through a bank of delay lines and writes the averaged result
 * back, or into a test buffer. Dsp7Process does the work for both callers: the project command
 * passes it a range for each record, while the test path first stores its position and count in
 * the global settings, which are read whenever an output buffer is given. Delay state is local to
 * a call, so each record and each test buffer starts with empty lines.
 */
#include "effects/Dsp7.h"

#include "edit/SaveAs.h"
#include "effects/EffectServices.h"
#include "effects/RealTimeTest.h"
#include "effects/SampleBlocks.h"
#include "effects/SampleReader.h"
#include "engine/play/Units.h"
#include "store/Lists.h"
#include "store/Overview.h"
#include "store/Projekt.h"
#include "store/SampleInfo.h"
#include "store/ScopedVPointer.h"
#include "store/VPointer.h"

#include <algorithm>
#include <cmath>
#include <vector>

Dsp7Settings gDsp7Settings;

namespace {

constexpr int IdsFiltering = 61313;  // "Beim Filtern"

} // namespace

void Dsp7Lengths(int32_t base, int32_t* lengths)
{
    lengths[0] = base;
    for (int k = 1; k < kDsp7Lines; ++k)
        lengths[k] = static_cast<int32_t>((k * 0.045454545454545456 + 1.0) * base);
}

void Dsp7Gains(float feedback, const int32_t* lengths, float* gains)
{
    gains[0] = feedback;
    for (int k = 1; k < kDsp7Lines; ++k) {
        // A longer line goes round less often, so its gain is lowered to decay at the same pace.
        // fabs is needed because a negative base with a fractional exponent gives NaN. For
        // feedback 0.9595 and lengths 277 and 185 this is 0.940, stored as 0.964; for -0.9595 it
        // is stored as -0.916, as the offset is added after the sign.
        const double m = std::pow(std::fabs(static_cast<double>(feedback)), static_cast<double>(lengths[k]) / lengths[0]);
        gains[k] = static_cast<float>((feedback < 0.0f ? -m : m) + 0.024);
    }
}

bool Dsp7SettingsValid(const Dsp7Settings& s)
{
    // These limits keep the line indices inside the arrays, the lengths above zero for the
    // divisions and ring indices, and last - first above zero for the mix factor.
    return s.d7_Base >= 1 && s.d7_First >= 0 && s.d7_First < s.d7_Last && s.d7_Last <= kDsp7Lines &&
           s.d7_Mode >= 1 && s.d7_Mode <= 3 && std::isfinite(s.d7_Feedback);
}

int Dsp7Process(SampleInfo* record, int32_t start, int32_t end, int32_t, int32_t, int32_t, int16_t* output)
{
    const Dsp7Settings& set = gDsp7Settings;
    if (!record || record->si_BytesPerSample != 2 || !Dsp7SettingsValid(set))
        return 0;
    int32_t count = end - start;
    if (output) {
        start = set.d7_TestStart;
        count = set.d7_TestCount;
    }
    int32_t len[kDsp7Lines];
    float gain[kDsp7Lines];
    Dsp7Lengths(set.d7_Base, len);
    Dsp7Gains(set.d7_Feedback, len, gain);
    const int32_t l = len[kDsp7Lines - 1];
    // With l = 277 a count of 1000 leaves n = 446 steps, of which the first 277 only fill the
    // history and 169 give output. A count of 831 or less changes nothing and still returns 1.
    const int64_t n = int64_t(count) - 2 * int64_t(l);
    if (n <= l)
        return 1;
    std::vector<float> history(l, 0.0f);
    std::vector<std::vector<float>> lines(kDsp7Lines);
    for (int k = 0; k < kDsp7Lines; ++k)
        lines[k].assign(len[k], 0.0f);
    int32_t at[kDsp7Lines] = {};
    const float mix = 1.0f / static_cast<float>(set.d7_Last - set.d7_First);

    // Reading starts l values early so that step s = l falls on start. When that lies before the
    // record, the reader opens at 0 and the loop supplies silence without advancing it, which
    // keeps both in step.
    const int32_t readFrom = start - l;
    SampleReader reader(record, std::max(readFrom, 0), readFrom + static_cast<int32_t>(n), VP_HERE);
    ScopedVPointer writer;
    const int64_t outCount = n - l;
    if (!output) {
        if (start >= record->si_Length)
            return 1;
        writer.Reset(CreateSamplePointer(record, start, VP_READ | VP_WRITE, VP_HERE, 0));
        if (!writer || !reader.Ok())
            return 0;
        StartProgress(writer, start, start + static_cast<int32_t>(outCount), IdsFiltering);
    }
    const int32_t writeEnd = std::min<int64_t>(start + outCount, record->si_Length);
    float x_[kDsp7Lines];
    for (int64_t s = 0; s < n && ContinueFlag; ++s) {
        const int64_t position = readFrom + s;
        const float x = position < 0 ? 0.0f : reader.NextOrSilence();
        const int32_t h = static_cast<int32_t>(s % l);
        if (s < l) {
            history[h] = x;
            continue;
        }
        float* taps = x_;
        // The taps must be read before x is stored: for the longest line the index is h itself,
        // the slot about to be overwritten.
        for (int k = 0; k < kDsp7Lines; ++k)
            taps[k] = history[(h + l - len[k]) % l];
        history[h] = x;
        float sum = 0.0f;
        for (int k = set.d7_First; k < set.d7_Last; ++k) {
            // This slot was written len[k] steps ago, which makes the ring a delay of exactly that
            // length.
            const float y = lines[k][at[k]];
            float out = 0.0f;
            switch (set.d7_Mode) {
            case 1: {
                const float w = y * gain[k] + taps[k];
                taps[k] = w;
                out = w;
                break;
            }
            case 2: {
                const float w = y * gain[k] + taps[k];
                taps[k] = w;
                // Subtracting the undelayed input and scaling by 1 - g * g turns the comb into an
                // all-pass.
                out = w * (1.0f - gain[k] * gain[k]) - gain[k] * x;
                break;
            }
            default:
                out = taps[k];
                break;
            }
            sum += out * mix;
        }
        // Lines outside first .. last - 1 advance too, storing their plain delayed input.
        for (int k = 0; k < kDsp7Lines; ++k) {
            lines[k][at[k]] = taps[k];
            if (++at[k] >= len[k])
                at[k] = 0;
        }
        const float v = std::trunc(std::clamp(sum, -32768.0f, 32767.0f));
        const int64_t o = s - l;
        if (output) {
            output[o] = static_cast<int16_t>(v);
        } else if (start + o < writeEnd) {
            PokeSample(writer, v);
            // The pointer moves only when another value will follow, so it is not stepped past the
            // last one written.
            if (start + o + 1 < writeEnd)
                SkipSample(writer);
        }
    }
    if (writer)
        EndProgress();
    // A cancelled run also returns 1 and keeps the values written so far.
    return 1;
}

int Dsp7ApplyToProjekt(ProjektInfo* project)
{
    if (!project)
        return 0;
    const int32_t left = project->pi_RangeInfo.ri_Left, right = project->pi_RangeInfo.ri_Right;
    if (left == right) {
        MsgNeedRange();
        return 0;
    }
    AbortCheckOn = 1;
    // The loop below and Dsp7Process both stop on a cleared flag, so it has to be set before the
    // run.
    ContinueFlag = 1;
    std::vector<SampleInfo*> records;
    for (SampleInfo* s : ListItems<SampleInfo>(project->pi_Samples))
        records.push_back(s);
    const int32_t count = static_cast<int32_t>(records.size());
    for (int32_t i = 0; i < count && ContinueFlag; ++i) {
        const int32_t c = ValuesPerFrame(records[i]);
        // Range borders are frames and become value positions here. The result is ignored, so a
        // record that is refused does not stop the others.
        Dsp7Process(records[i], left * c, right * c, i, count, project->pi_SampleRate, nullptr);
    }
    AbortCheckOn = 0;
    ContinueFlag = 1;
    BuildSubSamplesForRange(project, left, right - left);
    EffectRedrawVips(project, 0);
    ++project->pi_Changes;
    EffectRedraw(project);
    return 1;
}

void Dsp7TestBuffer(PU* unit)
{
    if (!unit || !unit->pu_Projekt)
        return;
    AdvanceTestBuffer(unit);
    // AdvanceTestBuffer moved the position on already; this buffer starts a buffer earlier.
    const int32_t position = unit->pu_Position - unit->pu_Frames;
    SampleInfo* record = ListFirst<SampleInfo>(&unit->pu_Projekt->pi_Samples);
    auto* out = reinterpret_cast<int16_t*>(unit->pu_Data[unit->pu_Current]);
    if (!record || !out || position < 0)
        return;
    const int32_t c = ValuesPerFrame(record);
    gDsp7Settings.d7_TestStart = position * c;
    // Counted in 16-bit values and cut at the record's end; past the end it becomes 0 and the
    // buffer stays as it was.
    gDsp7Settings.d7_TestCount =
        std::max(0, std::min(unit->pu_Bytes / 2, record->si_Length - gDsp7Settings.d7_TestStart));
    Dsp7Process(record, 0, 0, 0, 1, 0, out);
}
