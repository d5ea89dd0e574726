// Whether the program is being ended from outside: a logout's or a shut-down's stop signal, or
// the SIGHUP of a closed terminal. From then on nobody answers a question: the boxes are answered
// unseen, and what a question would throw away (a take just recorded) is kept instead.
// Set once by the shell's stop-signal handler; GUI thread only.
#pragma once

bool ProgramIsEnding();
void SetProgramIsEnding(bool ending);
