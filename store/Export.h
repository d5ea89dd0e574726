// Saving a project under its own name.
//
// GUI thread only.
#pragma once

#include <cstdint>

struct ProjektInfo;

// The bit of a wave project's pi_ProjektFlags that makes it a target of the running recording
// (edit/RecordTakes.h): its files are written as the recording goes, its project file once the
// recording has ended.
inline constexpr uint32_t PF_RECORDTARGET = 0x200;

// Saves the project to its own folder and name as a project file (SaveProjektFile); after a
// hard-disk project was saved the partner programs hear of it. The save's result: 1 or 0.
int SaveProjekt(ProjektInfo* project, int report = 1);
// Saves under the project's own folder and name by kind: a VIP by the VIP writer (which gets
// report), a wave project that is a WAV file by the WAV writer, any other wave project as its
// project file. On success the change counter is cleared and the windows hear that the title changed. a and b have
// no effect.
int SaveProjektByKind(ProjektInfo* project, int a, int b, int report);
// After an edit: an HD wave project is saved (its changes cleared on success); a RAM wave
// project only collects its changes. 0 for null or a VIP.
int SaveWaveProjekt(ProjektInfo* project);
// A hard-disk wave project's files are the project after every step, and closing one saves it
// without asking: one that differs from its files has its project file written now, so it is
// not marked with a change that closing would not ask about. Any other project is left alone,
// and so is a target of the running recording until the recording ends. A write that fails is
// told once: the project stays marked, a step that changes nothing of what its file stores
// tries nothing, and one that does tries again without a box (NoteFailedWrite) until a write
// succeeds. While the write waits for the disk, played buffers are filled again
// (FileDiskWait), so a step during playback causes no drop-out.
void SaveWhereFilesDiffer(ProjektInfo* project);
