#pragma once
// A real hard-disk wave project for tests that need one on disk: its project file, channel file
// and overview, written and closed again (the delete commands read the project file to find the
// others).
#include <string>

#include "store/Projekt.h"
#include "store/ProjektFile.h"

// Writes `name` (e.g. "Take.HDP") with 1000 mono 16-bit frames into `folder`; true when written.
inline bool WriteHdProjekt(const std::string& folder, const char* name)
{
    NewProjektInfo r{};
    r.np_Kind = PK_WAVE;
    r.np_Length = 1000;
    r.np_Bits = 16;
    r.np_Flags = MEM_HD;
    r.np_Count = 1;
    r.np_SampleRate = 44100;
    r.np_Name = name;
    r.np_Directory = folder.c_str();
    ProjektInfo* p = CreateProjekt(&r);
    if (!p)
        return false;
    char path[kMaxPathChars];
    GetProjektPath(p, path);
    const bool written = SaveProjektFile(p, path, 0, 1) == 1;
    DeleteProjekt(p);
    return written;
}
