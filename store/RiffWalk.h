#pragma once
// A bounded walk over the chunks of a RIFF or AIFF form, for the readers of files
// that other programs wrote.
//
// The platform's descend call trusts the sizes it reads; files from elsewhere lie
// (a recorder that crashed leaves size 0 or 0xFFFFFFFF, a truncated download keeps
// its full sizes). This walk never reads past its limit (the form's end cut to the
// file's end), gives each chunk the bytes it really has (rc_Avail), steps over odd
// sizes with their pad byte, and stops at a header that does not fit.

#include <cstdint>

#include "platform/Riff.h"

struct RiffChunkPos {
    FOURCC rc_Id = 0;
    uint32_t rc_Size = 0;  // as declared
    int64_t rc_Data = 0;   // file offset of the body
    int64_t rc_Avail = 0;  // body bytes inside the limit: min(size, limit - data)
    int64_t rc_Next = 0;   // where the next header starts (behind the pad byte, or right
                           // behind an odd body whose writer left the pad out)
};

struct RiffWalker {
    MMFile* rw_File = nullptr;
    int64_t rw_Pos = 0;     // next header
    int64_t rw_Limit = 0;   // end of the form, never beyond the file
    bool rw_BigEndian = false; // AIFF sizes
};

// The next chunk header inside the walk's limit; false when none fits.
bool NextRiffChunk(RiffWalker& walk, RiffChunkPos& chunk);

// Reads up to count bytes at an offset; the bytes read (short at the end of file).
int32_t ReadAt(MMFile* file, int64_t offset, void* buffer, int32_t count);

inline uint32_t Le32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
inline uint16_t Le16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
inline uint32_t Be32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]); }
inline uint16_t Be16(const uint8_t* p) { return uint16_t(p[0] << 8 | p[1]); }
inline void PutLe32(uint8_t* p, uint32_t v) { p[0] = uint8_t(v); p[1] = uint8_t(v >> 8); p[2] = uint8_t(v >> 16); p[3] = uint8_t(v >> 24); }
inline void PutLe16(uint8_t* p, uint16_t v) { p[0] = uint8_t(v); p[1] = uint8_t(v >> 8); }
