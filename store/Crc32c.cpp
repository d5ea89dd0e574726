// CRC-32C with the processor's instruction or a table.

#include "store/Crc32c.h"

#include <array>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <nmmintrin.h>
#define ZUB_CRC32C_X86 1
#endif

namespace {

constexpr uint32_t kPolynomial = 0x82F63B78u;  // reflected Castagnoli

// Entry i is what eight shift steps leave of the byte i, lowest bit first. For i = 0x80 seven
// shifts bring the bit down to 1 and the eighth turns it into kPolynomial itself.
constexpr std::array<uint32_t, 256> MakeTable()
{
    std::array<uint32_t, 256> t{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i;
        for (int k = 0; k < 8; ++k)
            c = (c >> 1) ^ ((c & 1) ? kPolynomial : 0);
        t[i] = c;
    }
    return t;
}
constexpr std::array<uint32_t, 256> kTable = MakeTable();

#ifdef ZUB_CRC32C_X86
// The target attribute allows the instruction in this function alone, so call it only after
// HasInstruction has returned true.
__attribute__((target("sse4.2"))) uint32_t Hardware(uint32_t crc, const uint8_t* p, size_t n)
{
    uint64_t c = ~crc;
    for (; n >= 8; n -= 8, p += 8) {
        uint64_t v;
        // The copy reads eight bytes from any address, aligned or not.
        std::memcpy(&v, p, 8);
        c = _mm_crc32_u64(c, v);
    }
    uint32_t c32 = uint32_t(c);
    for (; n > 0; --n, ++p)
        c32 = _mm_crc32_u8(c32, *p);
    return ~c32;
}

bool HasInstruction()
{
    static const bool has = __builtin_cpu_supports("sse4.2");
    return has;
}
#endif

}  // namespace

uint32_t Crc32cPortable(uint32_t crc, const void* data, size_t size)
{
    const uint8_t* p = static_cast<const uint8_t*>(data);
    // The inversion here and the one on return cancel between calls, so a sum passed back in
    // continues as if the data were one piece, and size 0 returns crc unchanged.
    uint32_t c = ~crc;
    for (size_t i = 0; i < size; ++i)
        c = kTable[(c ^ p[i]) & 0xFF] ^ (c >> 8);
    return ~c;
}

bool Crc32cUsesInstruction()
{
#ifdef ZUB_CRC32C_X86
    return HasInstruction();
#else
    return false;
#endif
}

uint32_t Crc32c(uint32_t crc, const void* data, size_t size)
{
#ifdef ZUB_CRC32C_X86
    if (HasInstruction())
        return Hardware(crc, static_cast<const uint8_t*>(data), size);
#endif
    return Crc32cPortable(crc, data, size);
}
