#pragma once
// CRC-32C (Castagnoli), the check sum of the store's journals. The processor's crc32
// instruction does eight bytes a step where the machine has it (SSE 4.2, asked at run time);
// elsewhere a table does one byte a step. Both give the same sums.

#include <cstddef>
#include <cstdint>

// The sum of `size` bytes following the sum `crc` of the bytes before them (0 to start).
uint32_t Crc32c(uint32_t crc, const void* data, size_t size);
// The table's way alone, for the tests that compare the two.
uint32_t Crc32cPortable(uint32_t crc, const void* data, size_t size);
// Whether Crc32c uses the processor's instruction on this machine.
bool Crc32cUsesInstruction();
