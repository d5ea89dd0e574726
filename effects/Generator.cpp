/*
 * Fills the records of a project with a computed waveform. FillGeneratorProjekt calls GenerateWave
 * for each channel record; that picks a closure for the waveform and hands it to WriteFrames,
 * which calls it once per frame and stores the result. The square, triangle and sawtooth closures
 * keep a running phase between calls, so they depend on being called in frame order. ContinueFlag
 * ends the work early, and a stopped project is deleted.
 */
#include "effects/Generator.h"

#include "effects/EffectServices.h"
#include "effects/SampleBlocks.h"
#include "engine/play/OutputUnits.h"
#include "store/Dither.h"
#include "store/Internal.h"
#include "store/Lists.h"
#include "store/Overview.h"
#include "store/Projekt.h"
#include "store/SampleInfo.h"
#include "store/ScopedVPointer.h"
#include "store/VPointer.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

GeneratorSettings gGeneratorSettings;

namespace {

constexpr int kEmptyProgressCaption = 17;  // a string id without text: the caption stays empty

// Writes frames values, each twice for an interleaved record. value(i) gives the unscaled
// value of frame i; dithered values are rounded with the pointer's dither noise.
template <class Value>
void WriteFrames(SampleInfo* record, bool dithered, Value&& value)
{
    const int32_t c = ValuesPerFrame(record);
    const int32_t total = record->si_Length;
    if (total <= 0)
        return;
    ScopedVPointer vp(CreateSamplePointer(record, 0, VP_READ | VP_WRITE | VP_REBUILD, VP_HERE, 0));
    if (!vp)
        return;
    StartProgress(vp, 0, total, kEmptyProgressCaption);
    const int32_t frames = total / c;
    int32_t written = 0;
    for (int32_t i = 0; i < frames && ContinueFlag; ++i) {
        const float v = value(i);
        for (int32_t k = 0; k < c; ++k) {
            if (dithered)
                PokeSampleDithered(vp, v);
            else
                PokeSample(vp, v);
            // The last value is written in place: a step from it would leave the record.
            if (++written < total)
                SkipSample(vp);
        }
    }
    EndProgress();
}

} // namespace

double LimitGeneratorFrequency(double frequency, int32_t rate)
{
    const int32_t half = rate / 2;
    return frequency >= half ? half - 1 : frequency;
}

// Bits 0x80 and 0x40 tell stereo from mono, 0x22 and 0x01 hard disk from RAM. A storage value
// other than 2 counts as RAM.
uint32_t GeneratorStorageFlags(int32_t storage, int32_t channels)
{
    if (storage == 2)
        return channels == 2 ? 0xA2u : 0x62u;
    return channels == 2 ? 0x81u : 0x41u;
}

void GenerateWave(ProjektInfo* project, SampleInfo* record, int32_t waveform, double frequency)
{
    if (!project || !record || frequency <= 0.0)
        return;
    const int32_t rate = GetProjectRate(project);
    const double a = record->si_MaxValue > 32768 ? 1.0 : 32767.0;
    // The period in frames, 44.1 for 1000 Hz at a rate of 44100. The counters below take off at
    // most one period (the square half of one) per frame, so the frequency must not exceed half
    // the rate.
    const double p = rate / frequency;
    const double g = std::pow(10.0, gGeneratorSettings.gs_Level * 0.05);
    const bool isFloat = IsFloatRecord(record);
    switch (waveform) {
    case WAVE_SQUARE: {
        double acc = 0.0;
        bool high = true;
        WriteFrames(record, true, [&](int32_t) {
            acc += 1.0;
            // Keeping the remainder instead of restarting at 0 holds the average pitch: with p at
            // 44.1 the 23rd frame passes 22.05 and starts the low half at 0.95.
            if (acc > p / 2) {
                acc -= p / 2;
                high = !high;
            }
            return static_cast<float>((high ? a : -a) * g);
        });
        break;
    }
    case WAVE_TRIANGLE: {
        double acc = 0.0;
        WriteFrames(record, true, [&](int32_t) {
            acc += 1.0;
            if (acc > p)
                acc -= p;
            // The ramp from 0 to 4a is folded twice, and the second fold works on the result of
            // the first: at three quarters of the period 3a becomes -a, at the end 4a becomes -2a
            // and then 0.
            double v = 4.0 * a * acc / p;
            if (v > a)
                v = 2.0 * a - v;
            if (v < -a)
                v = -2.0 * a - v;
            return static_cast<float>(v * g);
        });
        break;
    }
    case WAVE_SINE: {
        if (!isFloat) {
            WriteFrames(record, true, [&](int32_t i) {
                return static_cast<float>(std::sin(6.283185307 * i / p) * g * 32768.0);
            });
            break;
        }
        // A float record gets the output's dither noise on a 2^24 scale, read on from a random
        // start in the first 20000 entries of the table and started afresh when it runs past.
        const float* noise = GetDitherTable();
        // Gives 0 to 20000 inclusive, so the table must reach index 20000.
        auto start = [] { return (std::rand() & 0x7fff) * 20000 / 32767; };
        int32_t at = start();
        WriteFrames(record, true, [&](int32_t i) {
            const double n = noise[at];
            if (++at > 20000)
                at = start();
            return static_cast<float>((g * std::sin(6.283185307 * i / p) * 16777216.0 + n) / 16777216.0);
        });
        break;
    }
    case WAVE_SAW_UP:
    case WAVE_SAW_DOWN: {
        double acc = 0.0;
        const double sign = waveform == WAVE_SAW_DOWN ? -1.0 : 1.0;
        WriteFrames(record, true, [&](int32_t) {
            const double v = (acc * 2.0 * a / p - a) * sign;
            acc = acc > p ? acc + 1.0 - p : acc + 1.0;
            // The counter runs a little past p before it wraps: with p at 44.1 it reaches 45,
            // where the ramp stands at 1.04a, and at 0 dB the clamp cuts that back to a.
            return static_cast<float>(std::clamp(v * g, -a, a));
        });
        break;
    }
    case WAVE_NOISE:
        WriteFrames(record, false, [&](int32_t) {
            // The 15 random bits are centred so that 0 and 32767 map to exactly -1 and 1 before
            // scaling.
            const int r = std::rand() & 0x7fff;
            return static_cast<float>((r - 16383.5) * 2.0 / 32767.0 * a * g);
        });
        break;
    default:
        break;
    }
}

int FillGeneratorProjekt(ProjektInfo* project, int32_t waveform, double frequency)
{
    if (!project)
        return 0;
    std::vector<SampleInfo*> records;
    for (SampleInfo* s : ListItems<SampleInfo>(project->pi_Samples))
        records.push_back(s);
    for (SampleInfo* s : records) {
        if (!ContinueFlag)
            break;
        GenerateWave(project, s, waveform, frequency);
    }
    if (!ContinueFlag) {
        // The project must not be touched after this call, neither here nor by the caller.
        CloseAndDeleteProjekt(project);
        return 0;
    }
    ++project->pi_Changes;
    BuildAllSubSamples(project, 1);
    EffectRedraw(project);
    EffectSave(project);
    return 1;
}
