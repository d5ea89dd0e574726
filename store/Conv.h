#pragma once
// Sample layouts and conversions.
//
// Samples live in memory in one form and in files in several others. In memory 8-bit
// samples are signed bytes, 16-bit samples signed words, and everything wider (24-bit
// data and 32-bit float) is 32-bit float with full scale at +-1.0. The store's own
// channel files keep 8-bit data unsigned (value + 128) and 24-bit data packed in three
// little-endian bytes. Imported and exported files add big-endian words, interleaved
// stereo and 20-bit data right-justified in three bytes.
//
// Integers and floats meet at one scale everywhere: an n-bit value v is the float
// v / 2^(n-1), and a float goes back by multiplying with 2^(n-1) and rounding to the
// nearest integer, limited to the n-bit range. Both directions are exact inverses for
// every integer value, so 16- and 24-bit data survive any number of trips through
// float memory unchanged, and a float that lies between two steps lands on the nearer.
// Every conversion here and in the page cache should use these helpers.
//
// The whole-project readers and writers move all samples of a project's channel
// records between an open file and the records, block by block, in one of the sample
// layout modes below. They never touch sample data through virtual pointers: RAM
// blocks are read from their memory and file-backed blocks go through one page-sized
// work buffer. GUI thread only.

#include <cmath>
#include <cstdint>
#if defined(__SSE__)
#include <xmmintrin.h>
#endif

#include "platform/Riff.h"

struct ProjektInfo;
struct SampleInfo;

// Shared scalings -------------------------------------------------------------------

// v / 2^(bits-1): the float of an integer sample of `bits` bits (8..24).
inline float IntSampleToFloat(int32_t v, int32_t bits)
{
    return static_cast<float>(std::ldexp(static_cast<double>(v), -(bits - 1)));
}
// A value in integer units rounded to the nearest integer (halves to even) and
// limited to lo..hi; NaN gives 0. The one rounding rule of every float-to-integer
// store: the scalings below and the 8- and 16-bit stores of the virtual pointers.
// Adding and taking away 1.5 * 2^52 rounds exactly like nearbyint in the default
// rounding mode, without a library call in the per-sample loops.
inline int32_t RoundToIntSample(double v, int32_t lo, int32_t hi)
{
    if (v != v)
        return 0;
    if (v >= hi)
        return hi;
    if (v <= lo)
        return lo;
    constexpr double kRoundShift = 6755399441055744.0; // 1.5 * 2^52
    return static_cast<int32_t>((v + kRoundShift) - kRoundShift);
}
// The same rule in single precision, for ranges within +-2^22 (the 8- and 16-bit
// stores of the virtual pointers, once per sample of every effect). The processor's
// rounding conversion rounds halves to even in the default mode, as nearbyint does;
// elsewhere 1.5 * 2^23 does in a float what 1.5 * 2^52 does in a double. Every float
// of that range is exact, so both forms give the integer the double form gives.
inline int32_t RoundToIntSample(float v, int32_t lo, int32_t hi)
{
    if (v != v)
        return 0;
    if (v >= static_cast<float>(hi))
        return hi;
    if (v <= static_cast<float>(lo))
        return lo;
#if defined(__SSE__)
    return _mm_cvtss_si32(_mm_set_ss(v));
#else
    constexpr float kRoundShift = 12582912.0f; // 1.5 * 2^23
    return static_cast<int32_t>((v + kRoundShift) - kRoundShift);
#endif
}
// x * 2^(bits-1) rounded to the nearest integer, limited to the bits' range; NaN
// gives 0.
inline int32_t FloatToIntSample(float x, int32_t bits)
{
    const int32_t half = int32_t(1) << (bits - 1);
    return RoundToIntSample(static_cast<double>(x) * static_cast<double>(half), -half, half - 1);
}
// The 24-bit pair, which the packed forms use.
inline float Int24ToFloat(int32_t v) { return static_cast<float>(v) * (1.0f / 8388608.0f); }
inline int32_t FloatToInt24(float x) { return FloatToIntSample(x, 24); }

// Sample layout modes: how samples lie in a file.
enum SampleLayoutMode : int32_t {
    SLM_RAM_ONE = 6,          // project file data: the first record in memory form
    SLM_RAM_TWO = 7,          // project file data: first and second record in memory form
    SLM_STEREO16 = 10,        // 16-bit little-endian, two interleaved channels
    SLM_MONO16 = 11,          // 16-bit little-endian, one channel
    SLM_STEREO8 = 12,         // 8-bit signed, two interleaved channels
    SLM_MONO8 = 13,           // 8-bit signed, one channel
    SLM_STEREO16BE = 14,      // 16-bit big-endian, two interleaved channels
    SLM_MONO16BE = 15,        // 16-bit big-endian, one channel
    SLM_STEREO8U = 16,        // 8-bit unsigned, two interleaved channels
    SLM_MONO8U = 17,          // 8-bit unsigned, one channel
    SLM_STEREOFLOAT = 18,     // 32-bit IEEE float, two interleaved channels
    SLM_MONOFLOAT = 19,       // 32-bit IEEE float, one channel
    SLM_STEREO16BE_AIFF = 24, // 16-bit big-endian, two interleaved channels, from AIFF
    SLM_STEREO24 = 27,        // 24-bit packed little-endian, two interleaved channels
    SLM_MONO24 = 28,          // 24-bit packed, one channel
    SLM_STEREO20 = 29,        // 20-bit right-justified in 3 bytes, two channels
    SLM_MONO20 = 30,          // 20-bit right-justified in 3 bytes, one channel
};

// Conversions of the block readers and writers.
enum : int32_t {
    CONV_NONE = 0,
    CONV_FLIPSIGN = 1,
    CONV_SWAP = 2,
    CONV_PACK24 = 3,  // writer only
};

// String ids of the progress texts.
inline constexpr int IdsReadingSamples = 61317;
inline constexpr int IdsWritingSamples = 61318;

// Buffer conversions ----------------------------------------------------------------
// Each byte minus 128 (modulo 256): signed and unsigned 8-bit forms into each other.
void FlipSign8(uint8_t* buffer, int32_t n);
// Swaps the two bytes of each of bytes / 2 words.
void SwapBytes16(uint8_t* buffer, int32_t bytes);
// (bytes + 2) / 3 samples of three little-endian bytes (a signed 24-bit v each) to v / 2^23.
// A last sample with fewer than three bytes is read as if the missing bytes were 0.
void Packed24ToFloat(float* floats, const uint8_t* packed, int32_t bytes);
// In place: bytes / 4 packed samples that lie at byte offset bytes / 4 of the same
// buffer become bytes / 4 floats at its start.
void Unpack24ToFloat(uint8_t* buffer, int32_t bytes);
// bytes / 4 floats to packed 24 bits (FloatToInt24), exactly three bytes per sample.
// Works in place (packed may equal floats).
void FloatToPacked24(const float* floats, uint8_t* packed, int32_t bytes);
// Multiplies n floats by 16: 20-bit values held right-justified in 24 bits become full scale.
void ScaleFloats16(float* floats, int32_t n);
// out = L0 R0 L1 R1 ... for n pairs of bytes.
void InterleaveBytes(const uint8_t* left, const uint8_t* right, uint8_t* out, int32_t n);
// The same with each byte minus 128.
void InterleaveBytesFlipSign(const uint8_t* left, const uint8_t* right, uint8_t* out, int32_t n);
// 16-bit pairs (left first), until `words` output words are written; the swapped
// variant swaps both bytes of every word.
void InterleaveStereo16Plain(uint16_t* out, const uint16_t* left, const uint16_t* right, int32_t words);
void InterleaveStereo16Swapped(uint16_t* out, const uint16_t* left, const uint16_t* right, int32_t words);
// 32-bit pairs copied bit for bit, until `words` output words are written.
void InterleaveStereo32(uint32_t* out, const uint32_t* left, const uint32_t* right, int32_t words);

// Small buffer functions --------------------------------------------------------------
// Over n >= 1 samples: the larger of the maximum and the magnitude of the minimum; a
// minimum of -32768 gives 32767. 0 for n < 1.
int32_t GetPeak16(const int16_t* buffer, int32_t n);
// Over words / 2 interleaved pairs: the four extremes (maxima start at -32768, minima at 32767).
void GetStereoPeaks(const int16_t* buffer, int32_t words, int16_t* maxLeft, int16_t* minLeft,
                    int16_t* maxRight, int16_t* minRight);
// Widening to 16 bits, shifted left by 16 - the record's bits.
void ByteSamplesToShort(const SampleInfo* record, const int8_t* src, int16_t* dst, int32_t n);
void UnsignedByteSamplesToShort(const SampleInfo* record, const uint8_t* src, int16_t* dst, int32_t n);
void ShortSamplesToShort(const SampleInfo* record, const int16_t* src, int16_t* dst, int32_t n);
// 1 when playback must read this project from disk (see the rule in Conv.cpp).
int ProjektNeedsDiskBuffer(const ProjektInfo* project);

// Whole records and projects ----------------------------------------------------------
// All return 1 on success and 0 when a transfer came short (reported by the file
// functions), a work buffer could not be had or the mode is unknown. A user abort
// (Escape confirmed) stops between blocks and is no failure: what was moved stays.

// One record, block by block, at the file's current position. The writer converts
// with CONV_NONE, CONV_FLIPSIGN, CONV_SWAP or CONV_PACK24 (floats to packed 24 bits);
// the reader mirrors the first three.
int WriteSampleBlocks(SampleInfo* record, MMFile* file, const char* path, int32_t conversion);
int ReadSampleData8or16(SampleInfo* record, MMFile* file, const char* path, int32_t conversion);
// Packed 24-bit (bits 24) or 20-bit (bits 20) data into a float record.
int ReadSampleData24(SampleInfo* record, MMFile* file, const char* path, int32_t bits);

// All samples of the project's first record (and, for the two-record modes, of its
// second) in the given layout mode.
int WriteSampleData(ProjektInfo* project, MMFile* file, int32_t mode, const char* path);
// Samples from the file into the project's first record, filling its blocks in order.
int ReadSampleData(ProjektInfo* project, MMFile* file, int32_t mode, const char* path);
