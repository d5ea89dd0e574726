/*
 * Holds one flag without a lock, false at start; the last value set wins.
 */
#include "platform/ProgramEnding.h"

namespace {
bool gEnding = false;
} // namespace

bool ProgramIsEnding()
{
    return gEnding;
}

void SetProgramIsEnding(bool ending)
{
    gEnding = ending;
}
