#include "store/Dither.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <iterator>
#include <mutex>

#include "store/Settings.h"

float DitherTable[DitherTableSize];

namespace {

uint32_t RandomState = 0x2545F491u;

// Set by BuildDitherTableWhenFirstUsed, cleared by the fill; the lock keeps two first users on
// different threads from filling it at once.
std::atomic<bool> TablePending{false};
std::mutex TableLock;

void FillDitherTable();

void EnsureDitherTable()
{
    if (!TablePending.load(std::memory_order_acquire))
        return;
    const std::lock_guard<std::mutex> lock(TableLock);
    if (TablePending.load(std::memory_order_relaxed)) {
        FillDitherTable();
        TablePending.store(false, std::memory_order_release);
    }
}

// Round half away from zero of a double, limited to lo..hi.
inline int64_t RoundClip(double v, int64_t lo, int64_t hi)
{
    if (v != v)
        return 0;
    const double r = std::round(v);
    return r <= static_cast<double>(lo) ? lo : r >= static_cast<double>(hi) ? hi : static_cast<int64_t>(r);
}

// A denormal (exponent bits all zero) is flushed, so the scaling never meets one.
inline float Flush(float x)
{
    uint32_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    return (bits & 0x7F800000u) == 0 ? 0.0f : x;
}

inline bool Dithering()
{
    if (Settings.DitherFlags != DITHER_RECTANGULAR && Settings.DitherFlags != DITHER_TRIANGULAR)
        return false;
    EnsureDitherTable();
    return true;
}

// A start in the table for a block of up to 20000 samples.
inline int32_t BlockStart()
{
    return DitherRandom() * 20000 / 32767;
}

constexpr double Scale24 = 8388608.0; // 2^23: the store's scale of 24-bit data
// The 16-bit output's scale before its shift by 8: full scale is 8388607, so a value a hair
// above a rounding half of the store's 2^23 scale falls to the lower step.
constexpr double Scale16 = 8388607.0;
// The 32-bit output is built as a 31-bit value doubled, limited to 0x3FFF8000 at the top: full
// scale leaves the converter as 0x7FFF0000, with headroom for the output's own arithmetic.
constexpr double Scale32 = 1073741696.0;
constexpr int64_t Low32 = -0x40000000;
constexpr int64_t High32 = 0x3FFF8000;

// The processor's round to nearest (halves to even), limited to lo..hi.
inline int64_t NearestClip(double v, int64_t lo, int64_t hi)
{
    if (v != v)
        return 0;
    const double r = std::nearbyint(v);
    return r <= static_cast<double>(lo) ? lo : r >= static_cast<double>(hi) ? hi : static_cast<int64_t>(r);
}

} // namespace

int32_t DitherRandom()
{
    // xorshift32: any uniform generator gives the same distribution.
    RandomState ^= RandomState << 13;
    RandomState ^= RandomState >> 17;
    RandomState ^= RandomState << 5;
    return static_cast<int32_t>(RandomState >> 17);
}

namespace {

void FillDitherTable()
{
    const int32_t kind = Settings.DitherFlags;
    const float amplitude = static_cast<float>(std::pow(2.0, static_cast<double>(Settings.DitherBits)) / 128.0);
    if (kind != DITHER_RECTANGULAR && kind != DITHER_TRIANGULAR) {
        std::fill(std::begin(DitherTable), std::end(DitherTable), 0.0f);
        return;
    }
    double sum = 0.0;
    for (float& value : DitherTable) {
        const int32_t noise = kind == DITHER_RECTANGULAR ? DitherRandom() - 16384
                                                         : DitherRandom() + DitherRandom() - 32768;
        value = static_cast<float>(noise) * amplitude * (kind == DITHER_TRIANGULAR ? 0.5f : 1.0f);
        sum += value;
    }
    // The mean goes and the rounding offset comes: the converters' shift by 8 rounds to nearest.
    const float shift = static_cast<float>(sum * 0.000025 - 128.0);
    for (float& value : DitherTable)
        value -= shift;
}

} // namespace

void BuildDitherTable()
{
    const std::lock_guard<std::mutex> lock(TableLock);
    FillDitherTable();
    TablePending.store(false, std::memory_order_release);
}

void BuildDitherTableWhenFirstUsed() { TablePending.store(true, std::memory_order_release); }

const float* GetDitherTable()
{
    EnsureDitherTable();
    return DitherTable;
}

void FloatToPcm16(int16_t* out, const float* in, int32_t samples)
{
    if (!Dithering()) {
        for (int32_t i = 0; i < samples; ++i) {
            const int64_t n = NearestClip(static_cast<double>(Flush(in[i])) * Scale16, -(int64_t{1} << 40), int64_t{1} << 40);
            const int64_t s = n >= 0 ? (n + 128) >> 8 : -((-n + 128) >> 8);
            out[i] = static_cast<int16_t>(std::clamp<int64_t>(s, -32768, 32767));
        }
        return;
    }
    for (int32_t done = 0; done < samples;) {
        const int32_t block = std::min(samples - done, 20000);
        const float* noise = DitherTable + BlockStart();
        for (int32_t k = 0; k < block; ++k) {
            const double v = static_cast<double>(Flush(in[done + k])) * Scale16 + noise[k];
            const int64_t n = NearestClip(v, -(int64_t{1} << 40), int64_t{1} << 40);
            out[done + k] = static_cast<int16_t>(std::clamp<int64_t>(n >> 8, -32768, 32767));
        }
        done += block;
    }
}

void FloatToPcm24(uint8_t* out, const float* in, int32_t samples, bool dither)
{
    dither = dither && Dithering();
    int32_t start = 0;
    for (int32_t k = 0; k < samples; ++k) {
        if (dither && k % 20000 == 0)
            start = BlockStart();
        double v = static_cast<double>(Flush(in[k])) * Scale24;
        if (dither) // the table's rounding offset belongs to the 16-bit shift, not here
            v += (DitherTable[start + k % 20000] - 128.0) / 256.0;
        const int32_t n = static_cast<int32_t>(RoundClip(v, -8388608, 8388607));
        out[3 * k] = static_cast<uint8_t>(n);
        out[3 * k + 1] = static_cast<uint8_t>(n >> 8);
        out[3 * k + 2] = static_cast<uint8_t>(n >> 16);
    }
}

void FloatToPcm32(int32_t* out, const float* in, int32_t samples, bool dither)
{
    dither = dither && Dithering();
    int32_t start = 0;
    for (int32_t k = 0; k < samples; ++k) {
        if (dither && k % 20000 == 0)
            start = BlockStart();
        double v = static_cast<double>(Flush(in[k])) * Scale32;
        if (dither)
            v += (DitherTable[start + k % 20000] - 128.0) / 256.0;
        out[k] = static_cast<int32_t>(NearestClip(v, Low32, High32) * 2);
    }
}
