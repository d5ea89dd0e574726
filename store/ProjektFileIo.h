#pragma once
// The chunk calls the project-file writers and readers share: each failure is reported
// once where it happens (the buffered-file error box or the store's read and write
// messages), and the caller only passes the failure on.

#include <algorithm>
#include <cstdint>

#include "platform/Files.h"
#include "platform/Riff.h"
#include "store/FilePrim.h"
#include "store/ProjektChunks.h"
#include "store/RiffWalk.h"
#include "store/ChannelFiles.h"

namespace projektio {

inline bool Create(MMFile* f, ChunkInfo& ck, FOURCC id, uint32_t size, uint32_t flags = 0)
{
    ck = ChunkInfo{};
    if (flags & (MM_CREATERIFF | MM_CREATELIST))
        ck.ck_Type = id;
    else
        ck.ck_Id = id;
    ck.ck_Size = size;
    const int32_t error = MMCreateChunk(f, &ck, flags);
    if (error) {
        ShowMMIOError(error);
        return false;
    }
    return true;
}

inline bool Ascend(MMFile* f, ChunkInfo& ck)
{
    const int32_t error = MMAscend(f, &ck, 0);
    if (error) {
        ShowMMIOError(error);
        return false;
    }
    return true;
}

inline bool Put(MMFile* f, const void* data, int32_t count, const char* path)
{
    return WriteFileChecked(f, data, count, path, 1) == count;
}

inline bool PutBytesChunk(MMFile* f, const char* path, FOURCC id, const void* data, int32_t count)
{
    ChunkInfo ck;
    return Create(f, ck, id, uint32_t(count)) && Put(f, data, count, path) && Ascend(f, ck);
}

template <size_t N>
bool PutChunk(MMFile* f, const char* path, FOURCC id, const ChunkImage<N>& image)
{
    return PutBytesChunk(f, path, id, image.b, int32_t(N));
}

// Reads min(chunk size, count) bytes of a chunk into out (whose defaults the caller set).
// False after the read message when the file holds less than the chunk promises.
inline bool ReadChunkBytes(MMFile* f, const char* path, const RiffChunkPos& c, void* out, int32_t count)
{
    const int32_t n = int32_t(std::min<uint64_t>(c.rc_Size, uint64_t(count)));
    if (MMSeek(f, c.rc_Data, FileBegin) != c.rc_Data)
        return false;
    return ReadFileChecked(f, out, n, path, 1) == n;
}

template <size_t N>
bool ReadChunk(MMFile* f, const char* path, const RiffChunkPos& c, ChunkImage<N>& image)
{
    return ReadChunkBytes(f, path, c, image.b, int32_t(N));
}

// The walk over the children of the LIST chunk c; false when it has no list type.
inline bool OpenList(MMFile* f, const RiffChunkPos& c, FOURCC* type, RiffWalker* inner)
{
    uint8_t t[4];
    if (c.rc_Avail < 4 || ReadAt(f, c.rc_Data, t, 4) != 4)
        return false;
    *type = Le32(t);
    inner->rw_File = f;
    inner->rw_Pos = c.rc_Data + 4;
    inner->rw_Limit = c.rc_Data + c.rc_Avail;
    inner->rw_BigEndian = false;
    return true;
}

} // namespace projektio
