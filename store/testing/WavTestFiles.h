#pragma once
// Generated audio files for the tests of detection, opening, importing and the WAV
// writer: a byte builder for RIFF and AIFF files with every quirk the readers must
// survive, a deterministic test signal, and complete WAV files; with the shared store fixture
// (store/testing/StoreFixture.h).

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>
#include <unistd.h>

#include "platform/StringTable.h"
#include "store/testing/StoreFixture.h"
#include "platform/testing/TestUiBridge.h"
#include "store/Settings.h"
#include "store/Alloc.h"
#include "store/FileType.h"
#include "store/Internal.h"
#include "store/OpenFiles.h"
#include "store/Prim.h"
#include "store/Projekt.h"
#include "store/SampleInfo.h"
#include "store/SystemBase.h"
#include "store/VPointer.h"

namespace wavtest {

namespace fs = std::filesystem;

// Little- and big-endian byte building.
struct Bytes {
    std::vector<uint8_t> b;
    Bytes& Tag(const char* t)
    {
        // Byte by byte: g++ 12 warns wrongly about a ranged insert of four bytes here.
        for (int i = 0; i < 4; ++i)
            b.push_back(uint8_t(t[i]));
        return *this;
    }
    Bytes& U8(uint32_t v) { b.push_back(uint8_t(v)); return *this; }
    Bytes& Le16(uint32_t v) { return U8(v).U8(v >> 8); }
    Bytes& Le24(uint32_t v) { return U8(v).U8(v >> 8).U8(v >> 16); }
    Bytes& Le32(uint32_t v) { return Le16(v).Le16(v >> 16); }
    Bytes& Be16(uint32_t v) { return U8(v >> 8).U8(v); }
    Bytes& Be24(uint32_t v) { return U8(v >> 16).U8(v >> 8).U8(v); }
    Bytes& Be32(uint32_t v) { return Be16(v >> 16).Be16(v); }
    Bytes& Raw(const std::vector<uint8_t>& v) { b.insert(b.end(), v.begin(), v.end()); return *this; }
    Bytes& Text(const std::string& s, bool zero = true)
    {
        b.insert(b.end(), s.begin(), s.end());
        if (zero)
            b.push_back(0);
        return *this;
    }
    size_t size() const { return b.size(); }
};

// A RIFF chunk: id, size (declared as given, or the body's), body, pad byte.
inline Bytes Chunk(const char* id, const Bytes& body, int64_t declared = -1, bool pad = true)
{
    Bytes c;
    c.Tag(id).Le32(uint32_t(declared < 0 ? body.size() : uint64_t(declared))).Raw(body.b);
    if (pad && (body.size() & 1))
        c.U8(0);
    return c;
}
inline Bytes List(const char* type, const Bytes& body)
{
    Bytes b;
    b.Tag(type).Raw(body.b);
    return Chunk("LIST", b);
}
inline Bytes Riff(const char* form, const Bytes& body, int64_t declared = -1)
{
    Bytes r;
    r.Tag("RIFF").Le32(uint32_t(declared < 0 ? body.size() + 4 : uint64_t(declared))).Tag(form).Raw(body.b);
    return r;
}
// AIFF chunks are big-endian and padded to even.
inline Bytes AiffChunk(const char* id, const Bytes& body, int64_t declared = -1)
{
    Bytes c;
    c.Tag(id).Be32(uint32_t(declared < 0 ? body.size() : uint64_t(declared))).Raw(body.b);
    if (body.size() & 1)
        c.U8(0);
    return c;
}
inline Bytes Form(const char* type, const Bytes& body)
{
    Bytes f;
    f.Tag("FORM").Be32(uint32_t(body.size() + 4)).Tag(type).Raw(body.b);
    return f;
}
// The 80-bit extended form of a sample rate.
inline Bytes Extended(double rate)
{
    Bytes b;
    int exponent = 0;
    const double m = std::frexp(rate, &exponent); // rate = m * 2^exponent, 0.5 <= m < 1
    const uint64_t mantissa = uint64_t(std::ldexp(m, 64));
    b.Be16(uint32_t(exponent - 1 + 16383)).Be32(uint32_t(mantissa >> 32)).Be32(uint32_t(mantissa));
    return b;
}

// Sample formats of the test files.
enum class Fmt { U8, S8, S16, S24, S32, F32 };

inline int ContainerBytes(Fmt f)
{
    switch (f) {
    case Fmt::U8: case Fmt::S8: return 1;
    case Fmt::S16: return 2;
    case Fmt::S24: return 3;
    default: return 4;
    }
}

// The test signal: covers both ends of every integer range and varies by channel.
inline int64_t IntValue(Fmt f, int64_t i, int ch)
{
    const int bits = f == Fmt::S16 ? 16 : f == Fmt::S24 ? 24 : f == Fmt::S32 ? 32 : 8;
    const int64_t span = int64_t(1) << bits;
    if (i == 0)
        return ch ? span / 2 - 1 : -span / 2;
    return ((i * 104729 + ch * 7919) % span) - span / 2;
}
inline float FloatValue(int64_t i, int ch)
{
    if (i == 0)
        return ch ? 1.0f : -1.0f;
    return float(((i * 37 + ch * 11) % 2001) - 1000) / 1000.5f;
}

// The bytes of one sample in a file.
inline void PutSample(Bytes& out, Fmt f, int64_t i, int ch, bool bigEndian)
{
    switch (f) {
    case Fmt::U8: out.U8(uint32_t(IntValue(f, i, ch) + 128)); break;
    case Fmt::S8: out.U8(uint32_t(IntValue(f, i, ch))); break;
    case Fmt::S16: bigEndian ? out.Be16(uint32_t(IntValue(f, i, ch))) : out.Le16(uint32_t(IntValue(f, i, ch))); break;
    case Fmt::S24: bigEndian ? out.Be24(uint32_t(IntValue(f, i, ch))) : out.Le24(uint32_t(IntValue(f, i, ch))); break;
    case Fmt::S32: bigEndian ? out.Be32(uint32_t(IntValue(f, i, ch))) : out.Le32(uint32_t(IntValue(f, i, ch))); break;
    case Fmt::F32: {
        float v = FloatValue(i, ch);
        uint32_t bits;
        std::memcpy(&bits, &v, 4);
        bigEndian ? out.Be32(bits) : out.Le32(bits);
        break;
    }
    }
}
inline Bytes Samples(Fmt f, int channels, int64_t frames, bool bigEndian = false)
{
    Bytes b;
    for (int64_t i = 0; i < frames; ++i)
        for (int ch = 0; ch < channels; ++ch)
            PutSample(b, f, i, ch, bigEndian);
    return b;
}
// The value a project record holds for a file sample (8/16-bit integers, floats with
// full scale 1.0 for wider data).
inline float MemoryValue(Fmt f, int64_t i, int ch)
{
    switch (f) {
    case Fmt::U8: case Fmt::S8: case Fmt::S16: return float(IntValue(f, i, ch));
    case Fmt::S24: return float(double(IntValue(f, i, ch)) / 8388608.0);
    case Fmt::S32: return float(double(IntValue(f, i, ch)) / 2147483648.0);
    default: return FloatValue(i, ch);
    }
}

// A "fmt " body.
inline Bytes FmtBody(int tag, int channels, int rate, int bits, int container, bool extensible)
{
    Bytes b;
    b.Le16(extensible ? 0xFFFE : tag).Le16(channels).Le32(rate).Le32(rate * channels * container)
        .Le16(channels * container).Le16(bits);
    if (extensible) {
        b.Le16(22).Le16(bits).Le32(channels == 1 ? 0x4 : 0x3).Le16(tag);
        const uint8_t tail[14] = {0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xAA, 0, 0x38, 0x9B, 0x71};
        b.b.insert(b.b.end(), tail, tail + 14);
    }
    return b;
}

// A plain PCM WAV file: a "fmt " chunk and the sample bytes as its "data" chunk.
inline Bytes PcmWav(int channels, int rate, int bits, const Bytes& data)
{
    Bytes body;
    body.Raw(Chunk("fmt ", FmtBody(1, channels, rate, bits, (bits + 7) / 8, false)).b).Raw(Chunk("data", data).b);
    return Riff("WAVE", body);
}
// A 16-bit PCM WAV file of `frames` frames of the test signal.
inline Bytes TestWav(int channels, int rate, int64_t frames)
{
    return PcmWav(channels, rate, 16, Samples(Fmt::S16, channels, frames));
}

inline void WriteFile(const fs::path& p, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}
inline std::vector<uint8_t> ReadFile(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A 32-bit float WAV file (format 3) of interleaved samples.
inline void WriteFloatWav(const fs::path& p, const std::vector<float>& samples, int channels, int rate = 44100)
{
    Bytes data;
    for (float v : samples) {
        uint32_t bits;
        std::memcpy(&bits, &v, 4);
        data.Le32(bits);
    }
    Bytes body;
    body.Raw(Chunk("fmt ", FmtBody(3, channels, rate, 32, 4, false)).b).Raw(Chunk("data", data).b);
    WriteFile(p, Riff("WAVE", body).b);
}
// The floats of a WAV file's "data" chunk; empty when there is none or it runs past the end.
inline std::vector<float> ReadFloatWav(const fs::path& p)
{
    const std::vector<uint8_t> all = ReadFile(p);
    for (size_t at = 12; at + 8 <= all.size();) {
        uint32_t size = 0;
        std::memcpy(&size, all.data() + at + 4, 4);
        if (std::memcmp(all.data() + at, "data", 4) == 0) {
            if (at + 8 + size > all.size())
                return {};
            std::vector<float> v(size / 4);
            std::memcpy(v.data(), all.data() + at + 8, v.size() * 4);
            return v;
        }
        at += 8 + size + (size & 1);
    }
    return {};
}

// Every value of a record, through a virtual pointer.
inline std::vector<float> RecordValues(SampleInfo* record)
{
    std::vector<float> values;
    if (!record || record->si_Length <= 0)
        return values;
    VPointer* vp = CreateSamplePointer(record, 0, VP_READ, VP_HERE, 0);
    if (!vp)
        return values;
    values.reserve(size_t(record->si_Length));
    for (int32_t i = 0; i < record->si_Length; ++i)
        values.push_back(GetNextSample(vp));
    FreeVPointer(vp, VP_HERE);
    return values;
}

} // namespace wavtest
