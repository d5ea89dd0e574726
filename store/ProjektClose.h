// Closing single projects and asking whether a project is still open.
//
// A project with a window is closed through its window (the shell's hook), so the user is
// asked as when the window's close box is pressed and may refuse; one without a window is
// deleted at once. GUI thread only.
#pragma once

struct ProjektInfo;

// Closes the project (its window, or DeleteProjekt without one). 1 when it is no longer open,
// 0 when it stayed open or the project is null.
int CloseProjekt(ProjektInfo* project);
// 1 while the record is one of the store's open wave projects (sb_Projekts).
int IsWaveProjektOpen(const ProjektInfo* project);
// 1 while the record is one of the store's open VIPs (sb_PLProjekts).
int IsVipOpen(const ProjektInfo* project);
