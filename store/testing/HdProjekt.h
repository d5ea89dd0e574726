#pragma once
// A real hard-disk wave project for tests that need one on disk: its project file, channel files
// and overviews, written and closed again (the delete commands read the project file to find the
// others).
#include <cstdint>
#include <string>

#include "store/Projekt.h"
#include "store/ProjektFile.h"
#include "store/VPointer.h"

// Writes `name` (e.g. "Take.HDP") into `folder`: `frames` 16-bit frames in each of `channels`
// channel files of the layout `flags` gives (MEM_HD, with MEM_WAVEHEADER for WAV files), the
// first channel holding `value` throughout and every other one -value. True when written.
inline bool WriteHdProjekt(const std::string& folder, const char* name, int32_t frames, int32_t channels,
                           uint32_t flags, float value)
{
    NewProjektInfo r{};
    r.np_Kind = PK_WAVE;
    r.np_Length = frames;
    r.np_Bits = 16;
    r.np_Flags = flags;
    r.np_Count = channels;
    r.np_SampleRate = 44100;
    r.np_Name = name;
    r.np_Directory = folder.c_str();
    ProjektInfo* p = CreateProjekt(&r);
    if (!p)
        return false;
    if (value != 0.0f)
        for (int32_t channel = 0; channel < channels; ++channel) {
            VPointer* vp = CreateSamplePointer(GetProjektSample(p, channel), 0, VP_WRITE | VP_REBUILD, VP_HERE, 0);
            for (int32_t i = 0; i < frames; ++i)
                PutNextSample(vp, channel ? -value : value);
            FreeVPointer(vp, VP_HERE);
        }
    char path[kMaxPathChars];
    GetProjektPath(p, path);
    const bool written = SaveProjektFile(p, path, 0, 1) == 1;
    DeleteProjekt(p);
    return written;
}

// Writes `name` with 1000 mono 16-bit frames of silence into `folder`; true when written.
inline bool WriteHdProjekt(const std::string& folder, const char* name)
{
    return WriteHdProjekt(folder, name, 1000, 1, MEM_HD, 0.0f);
}
