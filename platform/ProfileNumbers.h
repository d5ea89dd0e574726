#pragma once
// Reading numbers out of INI presets and state files (the spectral effects', the master filter's,
// the stereo enhancer's), which are copied between machines and edited by hand: a value is taken
// only when its whole text is a number.

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

// A whole number and nothing else (the profile layer has dropped the blanks around it).
inline bool ParseWholeValue(const std::string& text, int32_t* value)
{
    if (text.empty())
        return false;
    errno = 0;
    char* end = nullptr;
    const long v = std::strtol(text.c_str(), &end, 10);
    if (errno == ERANGE || end == text.c_str() || *end != '\0')
        return false;
    if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max())
        return false;
    *value = static_cast<int32_t>(v);
    return true;
}

// A finite decimal number and nothing else.
inline bool ParseRealValue(const std::string& text, double* value)
{
    if (text.empty())
        return false;
    errno = 0;
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    if (errno == ERANGE || end == text.c_str() || *end != '\0' || !std::isfinite(v))
        return false;
    *value = v;
    return true;
}
