// The source the engine's benchmarks read: 16-bit stereo noise at a quarter of full scale, so
// that many of them summed stay far from clipping and a peer that divides by its inputs has
// nothing to guard against.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

inline bool WriteNoiseWav(const std::string& path, int32_t frames, int32_t rate)
{
    FILE* out = std::fopen(path.c_str(), "wb");
    if (!out)
        return false;
    auto le = [&](uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i)
            std::fputc(int((v >> (8 * i)) & 0xFF), out);
    };
    const uint32_t dataBytes = uint32_t(frames) * 4;
    std::fwrite("RIFF", 1, 4, out);
    le(36 + dataBytes, 4);
    std::fwrite("WAVEfmt ", 1, 8, out);
    le(16, 4), le(1, 2), le(2, 2), le(uint32_t(rate), 4), le(uint32_t(rate) * 4, 4), le(4, 2), le(16, 2);
    std::fwrite("data", 1, 4, out);
    le(dataBytes, 4);
    std::vector<int16_t> block(size_t(frames) * 2);
    uint32_t x = 1;
    for (int16_t& v : block) {
        x = x * 1664525u + 1013904223u;
        v = int16_t(int16_t(x >> 16) / 4);
    }
    const bool whole = std::fwrite(block.data(), 2, block.size(), out) == block.size();
    return std::fclose(out) == 0 && whole;
}
