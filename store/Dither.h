// The dither noise table of the real-time and offline 16-bit stores.
//
// 40000 single-precision values in units of 1/256 of the least significant bit. A
// virtual sample pointer starts each page at a random entry (at most 8192) and indexes
// it by the element within the page, so a table of 8192 + 16384 entries would do; the
// rest gives the random starts room. For the noise kinds the mean is moved to 128 (half
// an LSB), so a store that adds the noise and shifts right by 8 rounds to the nearest
// value instead of down.
//
// Built at start-up and again when the dither settings change; GUI thread only.
#pragma once

#include <cstdint>

inline constexpr int32_t DitherTableSize = 40000;

// The kinds of noise the setting DitherFlags selects.
enum DitherKind : int32_t {
    DITHER_NONE = 1,        // zeros
    DITHER_RECTANGULAR = 2, // rectangular noise
    DITHER_TRIANGULAR = 3,  // triangular noise (the start value)
};

extern float DitherTable[DitherTableSize];

// Fills the table by the settings DitherFlags (a DitherKind) and DitherBits (amplitude
// 2^DitherBits / 128).
void BuildDitherTable();

// The table as the store's pointers see it.
const float* GetDitherTable();
