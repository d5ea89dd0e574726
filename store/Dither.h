// The dither noise table and the float-to-integer converters of the output path and the
// store's 16-bit pointers.
//
// The table holds 40000 single-precision values in units of 1/256 of a 16-bit step. A virtual
// sample pointer starts each page at a random entry (at most 8192) and indexes it by the element
// within the page; the output converters start each block of up to 20000 samples at a random
// entry. For the noise kinds the mean is moved to 128 (half a step), so a converter that adds
// the noise and shifts right by 8 rounds to the nearest value instead of down.
//
// The program asks for the table at start-up, but it is filled only when something first adds
// its noise (a dithering converter, a pointer that writes 16-bit pages, the generator), so an
// idle program keeps its 160 KB out of memory; that first fill may happen on any thread. It is
// built again when the user changes the dither settings (OK of the dither dialog); converters
// running meanwhile keep reading the old values.
#pragma once

#include <cstdint>

inline constexpr int32_t DitherTableSize = 40000;

extern float DitherTable[DitherTableSize];

// Settings DitherFlags: 1 no dither (plain rounding), 2 rectangular noise, 3 triangular noise.
enum : int32_t {
    DITHER_NONE = 1,
    DITHER_RECTANGULAR = 2,
    DITHER_TRIANGULAR = 3,
};

// Fills the table by the settings DitherFlags and DitherBits (noise amplitude 2^DitherBits x 128
// table units either side of the offset).
void BuildDitherTable();

// Has the table filled by the settings as they are then, the first time a user of the noise
// needs it (GetDitherTable or a dithering converter). Until then the table stays as it is, so
// a program that never asks keeps whatever it put there itself.
void BuildDitherTableWhenFirstUsed();

// The table, filled first if that was asked for and has not happened yet.
const float* GetDitherTable();

// A uniformly distributed integer 0..32767 (the noise generator of the table and the converters).
int32_t DitherRandom();

// Float samples (full scale 1.0, the store's scaling: a 24-bit value v is v / 2^23) to output
// words.
// 16 bits: n = x * 8388607 rounded to nearest, then half a step (128) away from zero and the
// shift by 8, toward zero, so that a negative value rounds as its positive mirror does and
// silence stays 0; with dither (DitherFlags 2 or 3) the table's noise, which carries the half
// step, is added before rounding and the shift floors. Each 16-bit value the store holds comes
// back as itself.
void FloatToPcm16(int16_t* out, const float* in, int32_t samples);
// Packed 3-byte samples; dither only when asked for (wider outputs lose nothing of 24-bit data,
// so the direct read of a project never dithers them). Denormal sources are flushed to 0.
void FloatToPcm24(uint8_t* out, const float* in, int32_t samples, bool dither);
// 32 bits: n = x * 1073741696 rounded, limited to -0x40000000..0x3FFF8000, stored doubled (full
// scale 1.0 gives 0x7FFF0000).
void FloatToPcm32(int32_t* out, const float* in, int32_t samples, bool dither);
