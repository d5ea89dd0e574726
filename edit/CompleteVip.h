// "Speichere komplettes VIP nach...": a VIP and every wave project its objects play gathered into
// one folder. RAM wave projects are saved there, HD wave projects copied there (the VIP's
// objects then play the copies, and the old projects close), then the VIP and its comment file
// are written there, so the folder opens on its own on another machine.
//
// GUI thread only.
#pragma once

struct ProjektInfo;

// Compares two folder texts after each lost one trailing separator (the texts change in place):
// 0 when equal, else -1 or 1 by the first differing byte (unsigned, case-sensitive).
int SameFolder(char* a, char* b);

// Gathers the VIP into the folder (which exists). 1, or 0 when refused, when the user declined
// for want of room, or when the VIP could not be saved (the wave projects saved or copied so far
// stay in the folder, and the VIP's folder already points there).
int MoveVIPToDirectory(ProjektInfo* vip, const char* folder);

// Command 33203: the folder dialog (starting in the folder of HD wave projects); a folder that
// does not exist is made after the user agreed. 1 when the VIP was gathered, else 0.
int SaveCompleteVIPTo(ProjektInfo* vip);
