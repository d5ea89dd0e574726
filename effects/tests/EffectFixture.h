/*
 * Starts the store for effect tests, builds wave projects in RAM and moves their samples in and
 * out as vectors of floats. A test can call Make, fill the project with Write and Pattern, mark
 * frames with SetRange, run an effect and compare Read with the Model it kept. A Model has one
 * Channel per sample record, so interleaved stereo gives a single Channel with left and right
 * alternating, while two mono records give two.
 */
#pragma once
// The store started with wave undo on, and wave projects of any width and channel layout whose
// samples a test writes and reads as floats (integers as their exact values).
#include "edit/EditHooks.h"
#include "store/Lists.h"
#include "store/Projekt.h"
#include "store/SampleInfo.h"
#include "store/Settings.h"
#include "store/VPointer.h"
#include "store/testing/StoreFixture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

// Channel layouts: one mono record, two mono records, one interleaved stereo record.
enum class Layout { Mono, TwoRecords, Interleaved };

using Channel = std::vector<float>;
using Model = std::vector<Channel>;

class EffectFixture : public StoreFixture {
protected:
    IEditWindows* savedEditWindows = nullptr;

    void SetUp() override
    {
        StoreFixture::SetUp();
        // Read once the base has started and put back after the base has closed, so nothing the
        // base does on the way down can replace the restored windows.
        savedEditWindows = InstalledEditWindows();
        Settings.UndoFlags = 3;
        Settings.PhysicalUndoLevels = 100;
    }
    void TearDown() override
    {
        StoreFixture::TearDown();
        SetEditWindows(savedEditWindows);
    }

    // A RAM wave project of `frames` frames; bits 32 is a float project.
    ProjektInfo* Make(const char* name, Layout layout, int32_t frames, int32_t bits)
    {
        NewProjektInfo r{};
        r.np_Length = frames;
        // A float project is created as 24 bits and then has si_Bits raised on each record.
        // Nothing else is changed, so the records keep the sample size they were created with.
        r.np_Bits = bits == 32 ? 24 : bits;
        r.np_Flags = MEM_RAM | (layout == Layout::Interleaved ? uint32_t(MEM_STEREO) : 0u);
        r.np_Count = layout == Layout::TwoRecords ? 2 : 1;
        r.np_Name = name;
        r.np_Directory = folder.c_str();
        r.np_Kind = PK_WAVE;
        r.np_SampleRate = 44100;
        r.np_FirstFlaggedTrack = 100;
        r.np_PPQ = 384;
        ProjektInfo* p = CreateProjekt(&r);
        if (p && bits == 32)
            for (SampleInfo* s : Chans(p))
                s->si_Bits = 32;
        if (p)
            p->pi_RangeInfo.ri_StartChannel = p->pi_RangeInfo.ri_EndChannel = -1;
        return p;
    }

public:
    // Public because test engines, which are free functions, call these helpers too. The pointers
    // belong to the project's list.
    static std::vector<SampleInfo*> Chans(ProjektInfo* p)
    {
        std::vector<SampleInfo*> v;
        for (SampleInfo* s : ListItems<SampleInfo>(p->pi_Samples))
            v.push_back(s);
        return v;
    }
    static Channel ReadChannel(SampleInfo* s)
    {
        // si_Length counts values: 1000 interleaved stereo frames give 2000.
        Channel out(s->si_Length);
        VPointer* vp = CreateSamplePointer(s, 0, VP_READ, VP_HERE, 0);
        for (float& v : out)
            v = GetNextSample(vp);
        FreeVPointer(vp, VP_HERE);
        return out;
    }
    static void WriteChannel(SampleInfo* s, const Channel& values)
    {
        VPointer* vp = CreateSamplePointer(s, 0, VP_WRITE | VP_REBUILD, VP_HERE, 0);
        for (float v : values)
            PutNextSample(vp, v);
        FreeVPointer(vp, VP_HERE);
    }
    static Model Read(ProjektInfo* p)
    {
        Model m;
        for (SampleInfo* s : Chans(p))
            m.push_back(ReadChannel(s));
        return m;
    }
    // The model needs a Channel for each record of the project, in list order.
    static void Write(ProjektInfo* p, const Model& m)
    {
        auto c = Chans(p);
        for (size_t i = 0; i < c.size(); ++i)
            WriteChannel(c[i], m[i]);
    }
protected:
    static void SetRange(ProjektInfo* p, int32_t l, int32_t r)
    {
        p->pi_RangeInfo.ri_Left = l;
        p->pi_RangeInfo.ri_Right = r;
    }
    // Values over the whole width of the format, both extremes included: a fixed pseudo-random
    // sequence per channel.
    static Model Pattern(ProjektInfo* p, uint32_t seed = 1)
    {
        Model m;
        for (SampleInfo* s : Chans(p)) {
            Channel c(s->si_Length);
            // The channel's number goes into the start value, so two records get different
            // sequences and a mix-up between them shows. Unsigned arithmetic wraps by definition.
            uint32_t x = seed * 2654435761u + 12345u * uint32_t(m.size() + 1);
            for (size_t i = 0; i < c.size(); ++i) {
                x = x * 1664525u + 1013904223u;
                // The results come from the upper bits, since the low bits of such a generator
                // repeat after short periods.
                if (s->si_BytesPerSample == 4)
                    c[i] = static_cast<float>(int32_t(x >> 8) % 1000000) / 1000000.0f;
                else if (s->si_BytesPerSample == 2)
                    c[i] = static_cast<float>(int16_t(x >> 16));
                else
                    c[i] = static_cast<float>(int8_t(x >> 24));
            }
            if (c.size() > 4) {
                const float lo = s->si_BytesPerSample == 4 ? -1.0f : (s->si_BytesPerSample == 2 ? -32768.0f : -128.0f);
                const float hi = s->si_BytesPerSample == 4 ? 1.0f : (s->si_BytesPerSample == 2 ? 32767.0f : 127.0f);
                // Both extremes sit side by side in the middle: 1000 values put them at 500 and
                // 501.
                c[c.size() / 2] = lo;
                c[c.size() / 2 + 1] = hi;
            }
            m.push_back(c);
        }
        return m;
    }
};
