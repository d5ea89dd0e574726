#pragma once
// The fixed-size records of project files as byte images.
//
// Every record is an array of exactly the bytes the file holds, filled and read through
// explicit little-endian accessors at the offsets of the format, so no host layout, padding
// or pointer ever reaches a file. Texts are written zero-padded and always terminated inside
// their field, cut at a character boundary; reading stops at the field's end whatever the
// file holds.

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/Riff.h"

template <size_t N>
struct ChunkImage {
    uint8_t b[N] = {};

    static constexpr int32_t Size() { return int32_t(N); }
    void Put16(size_t at, uint32_t v) { b[at] = uint8_t(v); b[at + 1] = uint8_t(v >> 8); }
    void Put32(size_t at, uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            b[at + size_t(i)] = uint8_t(v >> (8 * i));
    }
    void Put64(size_t at, uint64_t v)
    {
        for (int i = 0; i < 8; ++i)
            b[at + size_t(i)] = uint8_t(v >> (8 * i));
    }
    void PutI32(size_t at, int32_t v) { Put32(at, uint32_t(v)); }
    void PutI64(size_t at, int64_t v) { Put64(at, uint64_t(v)); }
    void PutF32(size_t at, float v)
    {
        uint32_t bits;
        std::memcpy(&bits, &v, 4);
        Put32(at, bits);
    }
    void PutF64(size_t at, double v)
    {
        uint64_t bits;
        std::memcpy(&bits, &v, 8);
        Put64(at, bits);
    }
    // The text into a field of `width` bytes: at most width - 1 bytes of it, never a cut
    // UTF-8 sequence, the rest zeros.
    void PutText(size_t at, size_t width, const char* text)
    {
        std::memset(b + at, 0, width);
        if (!text || width == 0)
            return;
        size_t n = std::strlen(text);
        if (n > width - 1) {
            n = width - 1;
            while (n > 0 && (uint8_t(text[n]) & 0xC0) == 0x80)
                --n;
        }
        std::memcpy(b + at, text, n);
    }
    void PutBytes(size_t at, const void* data, size_t count) { std::memcpy(b + at, data, count); }

    uint16_t U16(size_t at) const { return uint16_t(b[at] | b[at + 1] << 8); }
    uint32_t U32(size_t at) const
    {
        return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
    }
    uint64_t U64(size_t at) const { return uint64_t(U32(at)) | uint64_t(U32(at + 4)) << 32; }
    int16_t I16(size_t at) const { return int16_t(U16(at)); }
    int32_t I32(size_t at) const { return int32_t(U32(at)); }
    int64_t I64(size_t at) const { return int64_t(U64(at)); }
    float F32(size_t at) const
    {
        const uint32_t bits = U32(at);
        float v;
        std::memcpy(&v, &bits, 4);
        return v;
    }
    double F64(size_t at) const
    {
        const uint64_t bits = U64(at);
        double v;
        std::memcpy(&v, &bits, 8);
        return v;
    }
    void GetBytes(size_t at, void* out, size_t count) const { std::memcpy(out, b + at, count); }
};

// Sizes of the records.
inline constexpr int32_t kWaveHeaderBytes = 40;   // "SHDP", "SRAP"
inline constexpr int32_t kVipHeaderBytes = 24;    // "SVIP", "SOBJ"
inline constexpr int32_t kFileRecordBytes = 260;  // "file"
inline constexpr int32_t kRangeRecordBytes = 88;  // "rnge"
inline constexpr int32_t kMarkerRecordBytes = 64; // "crsr"
inline constexpr int32_t kMemoryRecordBytes = 48; // "stve"
inline constexpr int32_t kProiBytes = 688;        // "PROI"
inline constexpr int32_t kTrackInfoBytes = 120;   // "trci"
inline constexpr int32_t kTrackInfoCreateBytes = 428;
inline constexpr int32_t kCurvePointBytes = 24;   // "rubb"
inline constexpr int32_t kObjectRecordBytes = 176; // "objc"
inline constexpr int32_t kObjectEqBytes = 72;     // "oequ"
inline constexpr int32_t kObjectDynamicsBytes = 104; // "ocmp"
inline constexpr int32_t kMasterCurveBytes = 4096; // "fffi"
inline constexpr int32_t kTrackRecordNameBytes = 260; // "trcn"
inline constexpr int32_t kChannelExtensionBytes = 32; // "chxt"

using WaveHeaderImage = ChunkImage<kWaveHeaderBytes>;
using VipHeaderImage = ChunkImage<kVipHeaderBytes>;
using FileRecordImage = ChunkImage<kFileRecordBytes>;
using RangeRecordImage = ChunkImage<kRangeRecordBytes>;
using MarkerRecordImage = ChunkImage<kMarkerRecordBytes>;
using MemoryRecordImage = ChunkImage<kMemoryRecordBytes>;
using ProiImage = ChunkImage<kProiBytes>;
using TrackInfoImage = ChunkImage<kTrackInfoBytes>;
using CurvePointImage = ChunkImage<kCurvePointBytes>;
using ObjectRecordImage = ChunkImage<kObjectRecordBytes>;
using ObjectEqImage = ChunkImage<kObjectEqBytes>;
using ObjectDynamicsImage = ChunkImage<kObjectDynamicsBytes>;
// A track's own record file name (name and extension, zero-terminated in the field).
using TrackRecordNameImage = ChunkImage<kTrackRecordNameBytes>;
static_assert(sizeof(TrackRecordNameImage) == 260, "record name chunk size");
// The extension of an HD project's channel file when it is the file's own (a raw file opened in
// place keeps its ".bin"): the text, zero-terminated in the field.
using ChannelExtensionImage = ChunkImage<kChannelExtensionBytes>;
static_assert(sizeof(ChannelExtensionImage) == 32, "channel extension chunk size");
static_assert(sizeof(WaveHeaderImage) == 40 && sizeof(VipHeaderImage) == 24, "header chunk sizes");
static_assert(sizeof(FileRecordImage) == 260 && sizeof(RangeRecordImage) == 88, "list record sizes");
static_assert(sizeof(MarkerRecordImage) == 64 && sizeof(MemoryRecordImage) == 48, "list record sizes");
static_assert(sizeof(ProiImage) == 688, "project record size");
static_assert(sizeof(TrackInfoImage) == 120 && sizeof(CurvePointImage) == 24, "track record sizes");
static_assert(sizeof(ObjectRecordImage) == 176 && sizeof(ObjectEqImage) == 72 &&
                  sizeof(ObjectDynamicsImage) == 104,
              "object record sizes");

// Chunk ids.
inline constexpr FOURCC kFormZELN = FourCC("ZELN");
inline constexpr FOURCC kIdSHDP = FourCC("SHDP");
inline constexpr FOURCC kIdSRAP = FourCC("SRAP");
inline constexpr FOURCC kIdSVIP = FourCC("SVIP");
inline constexpr FOURCC kIdSOBJ = FourCC("SOBJ");
inline constexpr FOURCC kIdChxt = FourCC("chxt");
inline constexpr FOURCC kIdData = FourCC("data");
inline constexpr FOURCC kIdPROI = FourCC("PROI");
inline constexpr FOURCC kIdFile = FourCC("file");
inline constexpr FOURCC kIdRnge = FourCC("rnge");
inline constexpr FOURCC kIdCrsr = FourCC("crsr");
inline constexpr FOURCC kIdStve = FourCC("stve");
inline constexpr FOURCC kListPhys = FourCC("phys");
inline constexpr FOURCC kListRngs = FourCC("rngs");
inline constexpr FOURCC kListCrss = FourCC("crss");
inline constexpr FOURCC kListStvl = FourCC("stvl");
inline constexpr FOURCC kListInfo = FourCC("INFO");
inline constexpr FOURCC kListTrks = FourCC("trks");
inline constexpr FOURCC kListTrck = FourCC("trck");
inline constexpr FOURCC kListObjs = FourCC("objs");
