// String-table texts for callers that keep a text only briefly.

#include <cstdio>

#include "edit/EditServices.h"
#include "platform/StringTable.h"

const char* GetResString(int id)
{
    // One program-wide buffer, as callers expect: the text is valid until the next call.
    static char buffer[1024];
    std::snprintf(buffer, sizeof buffer, "%s", GetStringById(id));
    return buffer;
}
