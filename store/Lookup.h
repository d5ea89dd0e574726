#pragma once
// Project lookups.
//
// The store keeps its internal projects in the same two lists as the user's projects
// (sb_Projekts for wave projects, sb_PLProjekts for VIPs) and finds them by name:
// "Clip" (the clipboard of wave ranges), "VirtClip" (the clipboard of VIP objects),
// "Preview" (effect previews render into it) and "NoiseSample" (the noise print of the
// noise reduction). Names are compared without regard to case. The questions which
// VIPs use a wave project and the redraw of those VIPs after a wave project changed
// live here too. GUI thread only.

#include <cstdint>

struct ProjektInfo;
struct SampleInfo;

// The names of the internal projects.
inline constexpr const char* kClipName = "Clip";
inline constexpr const char* kVirtClipName = "VirtClip";
inline constexpr const char* kPreviewName = "Preview";
inline constexpr const char* kNoiseSampleName = "NoiseSample";

// Which lists FindProjektByName searches (wave projects first).
enum : int32_t {
    LOOKUP_WAVE = 1,
    LOOKUP_VIP = 2,
};

// The first open project whose name equals `name` without regard to case, searching
// the wave projects (lists bit LOOKUP_WAVE) and then the VIPs (LOOKUP_VIP); null when none.
ProjektInfo* FindProjektByName(const char* name, int32_t lists);
// "Clip" for kind 1, "VirtClip" for kind 2, else null.
ProjektInfo* FindClipProjekt(int32_t kind);
ProjektInfo* FindPreviewProjekt();
ProjektInfo* FindNoiseSampleProjekt();

// 1 when an object on any track of the VIP has the wave project as its source; the
// second counts only selected objects.
int IsProjektUsedByVip(const ProjektInfo* vip, const ProjektInfo* wave);
int IsProjektUsedBySelectedObject(const ProjektInfo* vip, const ProjektInfo* wave);

// For a wave project only: redraws every open VIP that uses it and, with countChange,
// raises that VIP's change counter by one. Called after every change of a wave
// project's samples.
void RedrawVipsUsingProjekt(ProjektInfo* wave, int countChange);

// The index of a channel record in its project's list; -1 after the internal error
// "No SI in FindSampleInfoNum" when it is not there.
int32_t FindSampleInfoNum(const ProjektInfo* project, const SampleInfo* record);
