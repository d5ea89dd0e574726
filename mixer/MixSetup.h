// Mixer set-ups (*.mix): the complete mix of a VIP in an INI-style text file, with a companion
// file (the name plus "x") that holds the master filter curve. Levels are kept as fader steps,
// percentages and plain numbers, so a set-up round-trips what the user set as nearly as those
// integer fields allow; the file's first line says so.
//
// A save writes the whole file in one replace, so an interrupted save leaves the old file.
//
// GUI thread only.
#pragma once

#include <cstdint>

struct DynamicsSection;
struct EchoSection;
struct MixEqBands;
struct ProjektInfo;

// With the file dialog: the number of tracks written / the result of the final refresh; 0 when
// the dialog was cancelled. A set-up that could not be written is told in a box (-1).
int SaveVipMixFile(ProjektInfo* project);
int LoadVipMixFile(ProjektInfo* project);
// The same on a given file, written in one replace; -1 (no box) when it could not be written,
// and the file is then as it was.
int SaveVipMixFileTo(ProjektInfo* project, const char* file);
int LoadVipMixFileFrom(ProjektInfo* project, const char* file);

void WriteEqSection(const char* section, const char* file, const MixEqBands* eq);
void WriteDynamicsSection(const char* section, const char* file, const DynamicsSection* dynamics);
void WriteEchoSection(const char* section, const char* file, const EchoSection* echo);
void ReadEqSection(const char* section, const char* file, MixEqBands* eq);
void ReadTrackDynamicsSection(const char* section, const char* file, DynamicsSection* dynamics);
void ReadMasterDynamicsSection(const char* section, const char* file, DynamicsSection* dynamics);
