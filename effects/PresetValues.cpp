/*
 * Turns one INI entry into a checked number in two steps: ReadPresetNumber parses the text and
 * sorts it into missing, bad or good, and ReadPresetValue then applies the caller's limits.
 */
#include "effects/PresetValues.h"

#include "platform/Profile.h"

#include <cctype>
#include <cmath>
#include <cstdlib>

PresetRead ReadPresetNumber(const char* section, const char* key, const char* path, double* out)
{
    char text[100];
    ProfileGetString(section, key, "", text, sizeof text, path);
    const char* p = text;
    while (std::isspace(static_cast<unsigned char>(*p)))
        ++p;
    if (!*p)
        return PresetRead::Missing;
    char* end = nullptr;
    const double v = std::strtod(p, &end);
    if (end == p)
        return PresetRead::Bad;
    while (std::isspace(static_cast<unsigned char>(*end)))
        ++end;
    // strtod stops at the first character it can't use, so "12x" fails here; it also accepts "inf"
    // and "nan", which isfinite refuses.
    if (*end || !std::isfinite(v))
        return PresetRead::Bad;
    *out = v;
    return PresetRead::Ok;
}

bool ReadPresetValue(const char* section, const char* key, const char* path, double lo, double hi, bool whole,
                     double* value)
{
    double v = 0.0;
    switch (ReadPresetNumber(section, key, path, &v)) {
    case PresetRead::Missing:
        return true;
    case PresetRead::Bad:
        return false;
    case PresetRead::Ok:
        break;
    }
    // Both limits are themselves allowed.
    if (v < lo || v > hi || (whole && v != std::trunc(v)))
        return false;
    *value = v;
    return true;
}
