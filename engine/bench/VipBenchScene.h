/*
 * Builds repeatable test material in memory: MakeSource fills a wave project with pseudo-random
 * samples, and MakeVip lays out tracks whose objects all read from that one source. The source
 * must be made first and outlive the VIP, because every object keeps a pointer to it and a locked
 * sample. Both return null when CreateProjekt fails, and MakeVip expects a source that is not
 * null. They are not inline, so only one source file of a program can include this header.
 */
#pragma once
// The scene both VIP benchmarks mix: one stereo source of noise and a VIP of `tracks` stereo
// tracks, each with 10 objects with fades and a volume curve (plain: without them).
#include "engine/kernels/Dynamics.h"
#include "engine/kernels/EqBands.h"
#include "engine/play/FillBuffers.h"
#include "engine/mix/MixRecords.h"
#include "engine/play/OutputUnits.h"
#include "engine/play/PlayControl.h"
#include "engine/play/PlayLayouts.h"
#include "engine/mix/Render.h"
#include "engine/play/Units.h"
#include "platform/UiBridge.h"
#include "store/PlayList.h"
#include "store/Prim.h"
#include "store/Projekt.h"
#include "store/SampleInfo.h"
#include "store/SampleOps.h"
#include "store/Settings.h"
#include "store/SystemBase.h"

#include <cstdint>

namespace vipbench {

constexpr int32_t Rate = 44100;
constexpr int32_t Seconds = 10;
constexpr int32_t Length = Rate * Seconds;
constexpr int32_t ObjectsPerTrack = 10;

ProjektInfo* MakeSource()
{
    NewProjektInfo r{};
    r.np_Length = Length;
    r.np_Bits = 16;
    r.np_Flags = MEM_RAM | MEM_STEREO;
    r.np_Count = 1;
    r.np_Name = "Source.RAP";
    r.np_Directory = "/tmp/";
    r.np_Kind = PK_WAVE;
    r.np_SampleRate = Rate;
    ProjektInfo* p = CreateProjekt(&r);
    if (!p)
        return nullptr;
    // The fixed seed gives every run the same samples; x runs on across samples and blocks, so the
    // channels do not repeat each other.
    uint32_t x = 12345;
    for (SampleInfo* s : ListItems<SampleInfo>(p->pi_Samples))
        for (BlockEntry* b : ListItems<BlockEntry>(s->si_BlockList))
            for (int32_t i = 0; i < (b->be_End - b->be_Start); ++i) {
                x = x * 1664525u + 1013904223u;
                // The remainder is 0 to 11999 and the shift by 6000 makes it -6000 to 5999; the
                // first step gives x = 87628868, x >> 16 = 1337 and so the value -4663.
                reinterpret_cast<int16_t*>(b->be_Data)[i] = static_cast<int16_t>((x >> 16) % 12000) - 6000;
            }
    return p;
}

ProjektInfo* MakeVip(ProjektInfo* source, bool plain, int32_t tracks)
{
    NewProjektInfo r{};
    r.np_Length = Length;
    r.np_Bits = 16;
    r.np_Flags = MEM_RAM | MEM_STEREO;
    r.np_Count = tracks;
    r.np_Name = "Bench.VIP";
    r.np_Directory = "/tmp/";
    r.np_Kind = PK_VIP;
    r.np_SampleRate = Rate;
    r.np_Template = 1;
    r.np_FirstFlaggedTrack = 1000;
    ProjektInfo* vip = CreateProjekt(&r);
    if (!vip)
        return nullptr;
    vip->pi_Length = Length;
    SampleInfo* sourceRecord = GetProjektSample(source, 0);
    int32_t t = 0;
    for (SampleInfo* track : ListItems<SampleInfo>(vip->pi_Samples)) {
        track->si_Volume = plain ? 32767 : 20000 + t * 100;
        track->si_Pan = plain ? 0 : (t % 5) * 3000 - 6000;
        if (!plain) {
            track->si_TrackFlags |= 0x4000;
            for (int32_t k = 1; k <= 4; ++k) {
                PlayListEntry* p = CreatePlayListEntry(__FILE__, __LINE__);
                // Four points at 88200, 176400, 264600 and 352800 frames, appended in rising
                // order, alternate between 30000 and 5000.
                p->pl_Left = p->pl_Right = k * Length / 5;
                p->pl_Value = (k % 2) ? 30000 : 5000;
                AddTail(&track->si_VolumeCurve, ToNode(p));
                ++track->si_VolumeCurveCount;
            }
        }
        const int32_t span = Length / ObjectsPerTrack;
        for (int32_t k = 0; k < ObjectsPerTrack; ++k) {
            PlayListEntry* o = CreatePlayListEntry(__FILE__, __LINE__);
            o->pl_Sample = LockSample(sourceRecord);
            o->pl_Projekt = source;
            o->pl_Start = k * span;
            o->pl_End = (k + 1) * span;
            // The two multipliers spread the reads over the source, and the modulus keeps SrcStart
            // + span below Length: track 4, object 0 gives 418916 % 396900 = 22016.
            o->pl_SrcStart = (k * 7919 + t * 104729) % (Length - span);
            o->pl_SrcEnd = o->pl_SrcStart + span;
            if (!plain) {
                // The longest fades, 2900 + 3000 frames, fit well inside an object's 44100.
                o->pl_FadeIn = 2000 + 100 * k;
                o->pl_FadeOut = 3000;
                o->pl_Volume = 50000;
                o->pl_FadeInKind = static_cast<int8_t>(k * 10);
                o->pl_ObjFlags = (k % 2) ? OBJ_COSFADEOUT : 0;
            }
            AddTail(&track->si_Objects, ToNode(o));
            ++track->si_ObjectCount;
        }
        ++t;
    }
    return vip;
}

} // namespace vipbench
