#pragma once
// The raw values of a channel record as a plain array, for tests that check sample data against
// a model: 8- and 16-bit values as integers, float values as their bit patterns (so a model
// compares exactly).

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "store/SampleBlocks.h"
#include "store/SampleInfo.h"
#include "store/VPointer.h"

using ChannelValues = std::vector<int32_t>;

inline ChannelValues ReadChannel(SampleInfo* s)
{
    ChannelValues out(static_cast<size_t>(s->si_Length));
    const int32_t elem = s->si_BytesPerSample;
    if (out.empty())
        return out;
    VPointer* p = CreateVPointer(s, 0, VP_READ, elem, VP_HERE, 0);
    if (!p) {
        ADD_FAILURE() << "no pointer";
        return out;
    }
    for (size_t i = 0; i < out.size(); ++i) {
        if (p->vp_Pos >= p->vp_BlockEnd && !NextPage(p)) {
            ADD_FAILURE() << "page change failed at " << i;
            break;
        }
        int32_t v = 0;
        if (elem == 1) {
            v = int8_t(*p->vp_Pos);
        } else if (elem == 2) {
            int16_t x;
            std::memcpy(&x, p->vp_Pos, 2);
            v = x;
        } else {
            std::memcpy(&v, p->vp_Pos, 4);
        }
        out[i] = v;
        p->vp_Pos += elem;
    }
    FreeVPointer(p, VP_HERE);
    return out;
}

// Sets the record to the values' length and writes them.
inline void WriteChannel(SampleInfo* s, const ChannelValues& values)
{
    ASSERT_TRUE(SetSampleSize(s, int32_t(values.size())));
    if (values.empty())
        return;
    const int32_t elem = s->si_BytesPerSample;
    VPointer* p = CreateVPointer(s, 0, VP_WRITE | VP_REBUILD, elem, VP_HERE, 0);
    ASSERT_NE(p, nullptr);
    for (size_t i = 0; i < values.size(); ++i) {
        if (p->vp_Pos >= p->vp_BlockEnd) {
            ASSERT_TRUE(NextPage(p));
        }
        const int32_t v = values[i];
        if (elem == 1) {
            *reinterpret_cast<int8_t*>(p->vp_Pos) = int8_t(v);
        } else if (elem == 2) {
            const int16_t x = int16_t(v);
            std::memcpy(p->vp_Pos, &x, 2);
        } else {
            std::memcpy(p->vp_Pos, &v, 4);
        }
        p->vp_Pos += elem;
    }
    FreeVPointer(p, VP_HERE);
}

// n values that differ from position to position and with the seed, in the element size's
// range; 4-byte values are floats that a 24-bit channel file keeps exactly.
inline ChannelValues TestRamp(int32_t n, int32_t seed, int32_t elem)
{
    ChannelValues v(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i) {
        int32_t x = (i * 7 + seed * 13) % 251 - 125;
        if (elem == 2)
            x *= 200;
        if (elem == 4) {
            const float f = float(x) / 128.0f;
            std::memcpy(&x, &f, 4);
        }
        v[size_t(i)] = x;
    }
    return v;
}

// A value of the element size as the channel stores it (floats as bits).
inline int32_t TestValue(float x, int32_t elem)
{
    if (elem != 4)
        return int32_t(x);
    int32_t bits;
    std::memcpy(&bits, &x, 4);
    return bits;
}
