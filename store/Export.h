// Saving a wave project under its own name.
//
// GUI thread only.
#pragma once

struct ProjektInfo;

// Saves the project to its own folder and name as a project file (SaveProjektFile); after a
// hard-disk project was saved the partner programs hear of it. The save's result: 1 or 0.
int SaveProjekt(ProjektInfo* project);
