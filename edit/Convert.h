// Changing how a wave project's samples are stored: the bit resolution ("Bitauflösung ändern...",
// "auf 16 Bit", "auf 24 Bit") and the channel layout and storage kind ("Speichern im Format...").
//
// Memory widths: 1 byte up to 8 bits, 2 bytes for 9 to 16 bits, 4 bytes (float) for 24 bits and
// the 32-bit float format. A record with fewer bits than its width holds its values
// right-justified (12 bits: -2048 .. 2047 in 16-bit words). A conversion that keeps the width
// works on the project itself, one that changes it writes a new project beside it: the source
// stays as it was until the user closes it. The store refuses to make a project of more than 24
// bits, so the float format is reached only in place, from 24 bits.
//
// The dialogs belong to the shell; these functions take what the user chose. GUI thread only.
#pragma once

#include <cstdint>

#include "store/SampleRuns.h"

struct ProjektInfo;

// Message ids.
inline constexpr int IdsConvertCannotOpen = 61240;  // "Es kann kein neues Projekt geöffnet werden!"
inline constexpr int IdsConvertSaveTitle = 61293;   // "Projekt speichern als..."
inline constexpr int IdsConvertHdFilter = 61262;
inline constexpr int IdsConvertRamFilter = 61263;
inline constexpr int IdsConvertProgress = 61305;    // "Beim Konvertieren"
inline constexpr int IdsBitChangeUndo = 44;         // the undo entry's text

// Bytes per value in memory of a record of `bits` (32: the float format).
int32_t MemoryWidthOfBits(int32_t bits);

// The value band of a record of `bits` after a conversion: -2^n .. 2^n - 1 with n = bits - 1,
// the float format counting as 24 bits.
void ValueRangeOfBits(int32_t bits, int32_t* minValue, int32_t* maxValue);

// The name a conversion into a new project proposes: the project's name with "_24b" (16 -> 24
// bits), "_flt" (16 bits -> another 4-byte format) or "_%ldb" of the target bits, and ".HDP".
void ProposeConvertName(const ProjektInfo* project, int32_t targetBits, char* out);

// Converts the project's samples to spec's target: in place when the widths are equal, else into
// a new project named by the user (file dialog 61293). The converted project (the same one in
// place), or null (cancelled, refused, or stopped by the user; a new project is then closed and
// its files deleted).
ProjektInfo* ConvertProjektBits(ProjektInfo* project, const SampleFormatSpec& spec);

// "Bitauflösung ändern..." after the dialog: bits 1..16 or 24. Nothing happens when the count is
// the project's own; an in-place change first saves an undo copy of the whole project. A
// hard-disk project going from the float format to 24 bits rewrites its channel files (values
// beyond full scale are limited to it there): the files, the undo copy and the project file
// change as one step, which a kill or a full disk takes back whole. The converted project or null.
ProjektInfo* ChangeBitResolutionTo(ProjektInfo* project, int32_t bits);

// which 0: to 16 bits ("auf 16 Bit"), 1: to the 32-bit float format ("auf 24 Bit"). Null when the
// project has that bit count already. A hard-disk project whose channel files change their layout
// (24 bits to float) saves an undo copy first, as "Bitauflösung ändern..." does.
ProjektInfo* ConvertProjektBitsQuick(ProjektInfo* project, int which);

// Channel layouts of "Speichern im Format...".
enum : int32_t {
    LAYOUT_MONO = 0,     // "1 Mono-Sample"
    LAYOUT_TWO_MONO = 1, // "2 Mono-Samples (L && R)"
    LAYOUT_STEREO = 2,   // "1 Stereo-Sample"
};
// The project's current layout: two records -> two mono, one interleaved record -> stereo, else
// mono.
int32_t CurrentChannelLayout(const ProjektInfo* project);

struct SaveFormatChoice {
    int32_t sfc_Layout;   // LAYOUT_*
    int32_t sfc_Hd;       // 1 hard disk, 0 RAM
    int32_t sfc_Wave;     // 1: the channel files are WAV files
};

// Saves the project as a new project of the chosen layout and storage: asks its name (61293 in
// the HD or RAM folder), checks the free space, transfers the samples, copies named ranges and
// markers and saves it. The new project, or null (cancelled, refused, no room, stopped: a new
// project is then closed and its files deleted). The source is never changed.
ProjektInfo* SaveInFormatAs(ProjektInfo* project, const SaveFormatChoice& choice);
// The same without the name dialog: the new project's full path is given.
ProjektInfo* SaveInFormatTo(ProjektInfo* project, const SaveFormatChoice& choice, const char* path);
