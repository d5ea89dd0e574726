#pragma once
// The effect engines' record tests run on real channel records: a RAM wave project of the given
// width filled with values (interleaved when stereo), and the values of a record read back.
#include <cstdint>
#include <string>
#include <vector>

#include "store/Lists.h"
#include "store/Projekt.h"
#include "store/SampleInfo.h"
#include "store/VPointer.h"

inline SampleInfo* MakeValueRecord(const std::string& folder, const std::string& name,
                                   const std::vector<float>& values, int bits = 16, bool stereo = false)
{
    NewProjektInfo r{};
    r.np_Length = static_cast<int32_t>(values.size()) / (stereo ? 2 : 1);
    r.np_Bits = bits;
    r.np_Flags = MEM_RAM | (stereo ? uint32_t(MEM_STEREO) : 0u);
    r.np_Count = 1;
    r.np_Name = name.c_str();
    r.np_Directory = folder.c_str();
    r.np_Kind = PK_WAVE;
    r.np_SampleRate = 44100;
    r.np_FirstFlaggedTrack = 100;
    ProjektInfo* p = CreateProjekt(&r);
    if (!p)
        return nullptr;
    SampleInfo* record = ListFirst<SampleInfo>(&p->pi_Samples);
    VPointer* vp = CreateSamplePointer(record, 0, VP_WRITE, VP_HERE, 0);
    for (float v : values)
        PutNextSample(vp, v);
    FreeVPointer(vp, VP_HERE);
    return record;
}

inline std::vector<float> ReadValueRecord(SampleInfo* record)
{
    std::vector<float> v(static_cast<size_t>(record->si_Length));
    VPointer* vp = CreateSamplePointer(record, 0, VP_READ, VP_HERE, 0);
    for (float& x : v)
        x = GetNextSample(vp);
    FreeVPointer(vp, VP_HERE);
    return v;
}
