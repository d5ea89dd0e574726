// Project files: writing a project to its file by kind.
//
// The project-file writers are not built yet. SaveProjektFile says so and fails, so every save
// path reports a failed save instead of pretending one; callers keep their unsaved state and
// every file as it is. SaveVIPChecked already makes the checks that come before writing a VIP.
//
// GUI thread only.
#pragma once

struct ProjektInfo;

// Writes the project to path by its kind (force: write a read-only HD project too; report:
// report an open failure). 1 on success, 0 otherwise; for now always 0, with the message
// ProjektFileNotWritableText when report is set.
int SaveProjektFile(ProjektInfo* project, const char* path, int force, int report);

// Saves a VIP to its own path after checking that every object's source wave project has a
// file of its own. A project that is not a VIP is refused ("Nur mit wirklichem Projekt!" when
// report is set); an unsaved source gives "Projekt nicht gespeichert" and nothing is written.
int SaveVIPChecked(ProjektInfo* project, int report);

// Shown while project files cannot be written yet (%s: the path).
inline constexpr const char* ProjektFileNotWritableText =
    "Das Projekt kann nicht gespeichert werden:\n%s\nProjektdateien können noch nicht geschrieben werden.";
