// Handing the current project's WAV file to another program ("Externes Programm 1/2..."): which
// projects qualify, the file's path and the program's arguments. The command itself (dialog,
// closing the project, starting the program) is shell/ui/dialogs/ExternalProgramDlg.h.
//
// GUI thread only.
#pragma once

#include <string>
#include <vector>

struct ProjektInfo;

// A hard-disk wave project that is one WAV file (a mono file, or a stereo file held as one
// interleaved record).
bool QualifiesForExternalProgram(const ProjektInfo* project);
// The WAV file's path: the project's folder and name; a name without a WAV extension gets
// ".WAV" (a name that has one in any case keeps it: the file system tells cases apart).
std::string ExternalProgramWavPath(const ProjektInfo* project);
// The program's arguments: the WAV path, then "/REGION:<start>,<length>" when the project has
// a range.
std::vector<std::string> ExternalProgramArguments(const ProjektInfo* project, const std::string& wavPath);

// The message for a project that does not qualify.
inline constexpr int IdsExternalProgramNeedsWav = 175;
