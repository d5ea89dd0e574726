// The messages for the start of another program (an external editor, the CD audio program):
// a result of 32 or more is a start, anything below a failure the user is told about.
//
// The results follow the platform's program start: 0 out of resources, 2 file not found, 3 path
// not found, 5 access denied, 11 not an executable, and the rarer ones of the table in the .cpp.
// A result below 32 that the table does not know shows the text of result 0.
#pragma once

inline constexpr int kWinExecOk = 33;
inline constexpr int kWinExecOutOfMemory = 0;
inline constexpr int kWinExecFileNotFound = 2;
inline constexpr int kWinExecPathNotFound = 3;
inline constexpr int kWinExecAccessDenied = 5;
inline constexpr int kWinExecBadFormat = 11;

// The string id shown for a failed start (0 for a success).
int WinExecErrorStringId(int result);
// Shows the message of a failed start; nothing for a success.
void ShowWinExecError(int result);
