// Saving a project under its own name.
//
// GUI thread only.
#pragma once

struct ProjektInfo;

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
// not marked with a change that closing would not ask about. Any other project is left alone.
void SaveWhereFilesDiffer(ProjektInfo* project);
