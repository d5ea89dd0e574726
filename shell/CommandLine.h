// The program's command line: files to open, each optionally followed by "/REGION:start,length"
// selecting a range in the project that file opened.
//
//   zubrano song.hdp /REGION:44100,88200 take2.wav
//
// A first argument "-e" (or "/E", any letter case) opens nothing: the desktop starts the program
// that way when it wants an empty workplace. The arguments are visited in order with a current
// project that starts empty; a "/REGION:" argument applies to the current project, any other
// argument is a file whose project becomes the current one (null when it did not open).
//
// GUI thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct ProjektInfo;

// Whether the first argument is the "open nothing" switch: '-' or '/' followed by 'e' or 'E'.
// Without arguments nothing is opened either, so that counts too. An absolute path that happens
// to begin with "/e" ("/etc/...", "/export/...") is a file, not the switch.
bool CommandLineOpensNothing(const std::vector<std::string>& args);

// Whether the argument begins with "/REGION:" (any letter case); when it does, the numbers:
// start is the decimal number after the prefix, length the decimal number after the first
// comma (0, "to the end", when there is no comma). Numbers are read as the C library's atol
// does (leading blanks, an optional sign, digits; nothing readable gives 0).
bool ParseRegionArgument(const std::string& arg, int64_t* start, int64_t* length);

// Fits a requested region into a project of projectLength samples: a start at or beyond the end
// (or before 0) becomes 0; a length of 0 or less, or one that runs past the end, becomes the
// rest of the project. Gives the range's first and end sample.
void FitRegionToProjekt(int32_t projectLength, int64_t start, int64_t length, int32_t* left,
                        int32_t* right);

// The long, absolute form of a command-line path: relative paths are taken from the current
// folder; "." and ".." components are resolved; the components that exist are spelled as on
// disk (found without regard to case). Components need not exist.
std::string ExpandLongFileName(const std::string& path);

// What processing the command line does to the rest of the program; the application object
// fills it with the shell's open and zoom functions, tests with their own.
struct CommandLineActions {
    // Opens a file as OpenFileByType(path, show window 1, report errors 1) does; null when the
    // file did not open (the opener has reported why).
    ProjektInfo* (*OpenFile)(const char* path) = nullptr;
    // Brings the range [left, right) of the project into view. Null: the range is only set.
    void (*ShowRange)(ProjektInfo* project, int32_t left, int32_t right) = nullptr;
};

// Visits the arguments (without the program name) in order, opening files and applying regions.
// Every project opened gets TMP_FROMOUTSIDE in pi_TempFlags. Returns the number of projects
// opened; the new-VIP-at-start rule asks whether it was 0.
int ProcessCommandLine(const std::vector<std::string>& args, const CommandLineActions& actions);
