/*
 * Converts a window size and played sample buffers into pixel coordinates for a waveform trace and
 * a stereo correlator. ScopeBufferValues yields the signed 16-bit values that the trigger search
 * and the two pixel functions work on. Those pixel functions divide by the scales
 * ComputeScopeGeometry sets, so it has to succeed before their results fit the window.
 */
#include "engine/display/Scope.h"

#include <algorithm>
#include <cstring>

bool ComputeScopeGeometry(ScopeGeometry& g, int32_t clientRight, int32_t clientBottom)
{
    const int32_t right = (clientRight - 10) / 10 * 10;
    const int32_t bottom = (clientBottom - 10) / 10 * 10;
    // Both edges are multiples of 10, so half the plot's height and width are at least 5.
    if (bottom <= 50 || right <= 10)
        return false;
    g.Right = right;
    g.Bottom = bottom;
    g.GridX = (right - 10) / 10;
    g.GridY = (bottom - 50) / 10;
    g.CenterY = (bottom - 50) / 2 + 50;
    // Sized for the sum left + right: with Bottom 350 the half height is 150 and the divisor 436,
    // so 65534 lands 150 rows from the centre. The minimum of 1 keeps it a valid divisor.
    g.YScale = std::max(65536 / ((bottom - 50) / 2), 1);
    g.CenterX = (right - 10) / 2 + 10;
    g.XScale = std::max(65536 / ((right - 10) / 2), 1);
    return true;
}

int32_t ScopeBufferValues(const void* data, int32_t frames, int32_t bits, bool raw16, int16_t* out)
{
    const int32_t n = std::clamp(frames, 0, ScopeMaxValues) / 2;
    if (!data)
        return 0;
    const auto* bytes = static_cast<const uint8_t*>(data);
    for (int32_t i = 0; i < 2 * n; ++i) {
        if (raw16 || bits == 16) {
            std::memcpy(&out[i], bytes + 2 * i, 2);
        } else if (bits == 24) {
            out[i] = static_cast<int16_t>(bytes[3 * i + 1] | bytes[3 * i + 2] << 8);
        } else {
            int32_t v = 0;
            std::memcpy(&v, bytes + 4 * i, 4);
            out[i] = static_cast<int16_t>(v >> 16);
        }
    }
    return n;
}

int32_t FindScopeTrigger(const int16_t* values, int32_t count)
{
    const int32_t limit = std::min(count, ScopeTriggerSearch);
    int32_t i = 0;
    while (i < limit && values[i] >= 0)
        ++i;
    // For 5, -3, 0, 4, 6 the first loop stops at index 1 and this one at 3, so the result is 4.
    while (i < limit && values[i] <= 0)
        ++i;
    if (i >= limit)
        return -1;
    return i + 1 < count ? i + 1 : -1;
}

void ScopeCorrelatorPoint(const ScopeGeometry& g, int32_t left, int32_t right, int32_t* x, int32_t* y)
{
    *x = (right - left) / g.XScale + g.CenterX;
    *y = g.CenterY - (left + right) / g.YScale;
}

int32_t ScopeWaveY(const ScopeGeometry& g, int32_t value)
{
    return value / g.YScale + g.CenterY;
}
