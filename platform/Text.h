// Copying text into the fixed-size character fields that the program's records keep.
#pragma once

#include <cstddef>
#include <cstring>

// Copies text (null: empty) into out, which holds size bytes, cutting it if need be; the
// result is always terminated.
inline void CopyText(char* out, size_t size, const char* text)
{
    if (size == 0)
        return;
    const size_t n = text ? ::strnlen(text, size - 1) : 0;
    std::memcpy(out, text ? text : "", n);
    out[n] = 0;
}
