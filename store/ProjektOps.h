// Operations on whole projects.
//
// GUI thread only.
#pragma once

struct ProjektInfo;

// Renames the wave projects of a new VIP (one still named "NEW.VIP" or "NEW_LR.VIP") after the
// VIP's new name; any other VIP gives 1 at once. Renaming project files is not built yet: a
// new VIP's wave projects keep their names, and the result is 1 so the VIP itself can still be
// saved under its new name.
int RenameVipWaveProjekte(ProjektInfo* vip, const char* newPath);
