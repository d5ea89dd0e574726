// The program font's description: the platform's logical font, reduced to what the program
// stores in its settings (section "Font") and what the drawing layer needs to build a font.
#pragma once

#include <cstdint>

// All text is UTF-8; the face name is always terminated.
struct LogFont {
    int32_t lfHeight = 0;
    int32_t lfWeight = 0;
    uint8_t lfItalic = 0;
    uint8_t lfUnderline = 0;
    uint8_t lfPitchAndFamily = 0;
    char lfFaceName[32] = {};
};
