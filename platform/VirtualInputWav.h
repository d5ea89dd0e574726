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
