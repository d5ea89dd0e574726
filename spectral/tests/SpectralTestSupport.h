/*
 * Fills a new RAM wave project from a function and reads samples back as floats, both walking a
 * sample pointer from position 0 in the same interleaved order, so a test can compare the two
 * directly.
 */
#pragma once
// Wave projects for the spectral tests: a RAM project of mono or interleaved stereo 16-bit
// samples filled from a function, and its samples read back.

#include <cstdint>
#include <functional>
#include <vector>

#include "store/Projekt.h"
#include "store/SampleInfo.h"
#include "store/VPointer.h"

// Calls value with the frame first and the channel second, and returns null when the project
// cannot be created.
inline ProjektInfo* MakeWave(int32_t frames, int channels, const std::function<float(int32_t, int)>& value,
                             int32_t rate = 44100)
{
    NewProjektInfo r{};
    r.np_Length = frames;
    r.np_Bits = 16;
    r.np_Flags = channels == 2 ? (MEM_RAM | MEM_STEREO) : static_cast<uint32_t>(MEM_RAM);
    r.np_Count = 1;
    r.np_Name = "Spectral.RAP";
    r.np_Directory = "/tmp";
    r.np_Kind = PK_WAVE;
    r.np_SampleRate = rate;
    ProjektInfo* p = CreateProjekt(&r);
    if (!p)
        return nullptr;
    SampleInfo* s = ListFirst<SampleInfo>(&p->pi_Samples);
    VPointer* vp = CreateSamplePointer(s, 0, VP_READ | VP_WRITE, VP_HERE, 0);
    for (int32_t i = 0; i < s->si_Length; ++i) {
        // With two channels, index 5 is frame 2, channel 1.
        const float v = value(i / channels, i % channels);
        // The last value is poked, so the pointer is not asked to step past the end.
        if (i + 1 < s->si_Length)
            PutNextSample(vp, v);
        else
            PokeSample(vp, v);
    }
    FreeVPointer(vp, VP_HERE);
    return p;
}

inline std::vector<float> ReadSamples(SampleInfo* s)
{
    // One float per stored value: stereo frame i lands at 2*i and 2*i+1.
    std::vector<float> out(static_cast<size_t>(s->si_Length));
    VPointer* vp = CreateSamplePointer(s, 0, VP_READ, VP_HERE, 0);
    for (int32_t i = 0; i < s->si_Length; ++i)
        out[static_cast<size_t>(i)] = (i + 1 < s->si_Length) ? GetNextSample(vp) : PeekSample(vp);
    FreeVPointer(vp, VP_HERE);
    return out;
}
