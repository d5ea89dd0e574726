// Start-up and shut-down of the sample store.
#pragma once

#include <string>


// Start value of sb_MaxPages until the settings reader replaces it with Special/MaxBlockNumber.
constexpr int32_t PrimStartMaxPages = 8;
// Height of the extra strip above the tracks.
constexpr int32_t PrimStripHeight = 15;

// Creates and fills the root record (SysBase), gives the store's settings their start values and
// counts the wave devices.
// Returns 1, or 0 when there is no memory for the record or its first two pages (SysBase is then
// null and start-up ends). Shows no message of its own: a failed allocation has already reported.
int InitPrim();

// Frees every page of the cache and the root record and clears SysBase.
void ExitPrim();

// The program's own folder, '/'-separated and ending in '/'.
std::string GetProgramFolder();
// The tutorial and RAP folders of a program folder ("<folder>Tutorial/", "<folder>RAP/").
std::string MakeTutorialFolder(const std::string& programFolder);
std::string MakeRapFolder(const std::string& programFolder);
