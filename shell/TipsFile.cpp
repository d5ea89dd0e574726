/*
 * Finds the next tip by reading lines from the file's current place and wrapping to the start at
 * its end.
 */
#include "shell/TipsFile.h"

#include <cstdint>

bool SeekTipPosition(FILE* file, int32_t position)
{
    return file && position >= 0 && std::fseek(file, position, SEEK_SET) == 0;
}

TipRead ReadNextTip(FILE* file, std::string* tip, int32_t* position)
{
    if (!file)
        return TIP_READ_NONE;
    char line[kTipLine];
    // Two ends are allowed: the first finishes the part after the starting place, the second a
    // whole pass, so tips before that place are found too.
    for (int wraps = 0; wraps < 2;) {
        if (!std::fgets(line, sizeof line, file)) {
            ++wraps;
            std::clearerr(file);
            if (std::fseek(file, 0, SEEK_SET) != 0)
                return TIP_READ_ERROR;
            continue;
        }
        if (line[0] == ' ' || line[0] == '\t' || line[0] == '\n' || line[0] == '\r' || line[0] == ';' || !line[0])
            continue;
        const long after = std::ftell(file);
        if (after < 0 || after > INT32_MAX)
            return TIP_READ_ERROR;
        *tip = line;
        *position = static_cast<int32_t>(after);
        return TIP_READ_OK;
    }
    return TIP_READ_NONE;
}
