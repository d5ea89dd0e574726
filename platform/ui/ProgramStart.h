// Starting another program with an argument list, never through a shell: each argument reaches
// the program as it is (blanks, quotes and '$' included). GUI thread only.
#pragma once

#include <QString>
#include <QStringList>

// Starts program detached. Returns the platform's program-start result: 33 when it runs, else
// 2 (no such file), 3 (its folder does not exist), 5 (not executable: a folder, or no right to
// run it), 11 (the system cannot run it), 0 (any other failure). A program name without '/' is
// looked for along PATH.
int StartDetachedProgram(const QString& program, const QStringList& arguments);
