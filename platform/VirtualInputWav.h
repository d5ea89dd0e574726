// The WAV files a virtual input plays (chosen by the user in "System..."): PCM of 8, 16, 24 or
// 32 bits in any number of channels, read whole. Samples come interleaved as 32-bit values with
// the file's bits at the top, so that a device at least as wide as the file records the file's
// values exactly.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct VirtualInputWav {
    std::vector<int32_t> samples;
    int channels = 0;
};

// False for anything that is not such a file (nothing is kept then).
bool ReadVirtualInputWav(const uint8_t* bytes, size_t size, VirtualInputWav& wav);

// Where such a file's samples lie, read in place: `frames` whole frames of `channels` values of
// `bits` bits (8-bit unsigned, wider signed, little-endian) from `data` on.
struct VirtualInputWavData {
    const uint8_t* data = nullptr;
    size_t frames = 0;
    int channels = 0;
    int bits = 0;

    // Value i (frame x channels + channel) with the file's bits at the top, as in VirtualInputWav.
    int32_t Value(size_t i) const
    {
        const uint8_t* p = data + i * static_cast<size_t>(bits / 8);
        switch (bits) {
        case 8: return static_cast<int32_t>(static_cast<uint32_t>(p[0] ^ 0x80) << 24);
        case 16: return static_cast<int32_t>((uint32_t(p[0]) | uint32_t(p[1]) << 8) << 16);
        case 24: return static_cast<int32_t>((uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16) << 8);
        default:
            return static_cast<int32_t>(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 |
                                        uint32_t(p[3]) << 24);
        }
    }
};

// False for what ReadVirtualInputWav refuses.
bool FindVirtualInputWavData(const uint8_t* bytes, size_t size, VirtualInputWavData& found);
