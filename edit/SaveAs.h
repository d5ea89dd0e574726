// Writing a wave project, or its current range, into a new project file.
//
// Both copy the samples into a new project, which cannot be done yet: they report that and
// fail, so the save commands that call them leave the project as it was.
//
// GUI thread only.
#pragma once

struct ProjektInfo;

// Makes a new HD wave project at path with the samples, named ranges, markers and curves of
// the HD wave project, re-points every VIP object that used it and closes the old one
// (checkSpace: ask first when the drive is short of space). 1 or 0. Not built yet: copying the
// samples into the new project, so always 0.
int SaveWaveProjectAs(ProjektInfo* project, const char* path, int checkSpace, int a, int b);

// Writes the current range of a wave project into a new HD or RAM wave-project file at path.
// 1 or 0. Not built yet: copying the range's samples into the new project, so always 0.
int SaveRangeAsProject(ProjektInfo* project, const char* path);

// Message 61266 "Diese Funktion benötigt einen markierten Bereich!".
void MsgNeedRange();
