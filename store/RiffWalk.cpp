// The bounded chunk walk of the readers of foreign files.

#include "store/RiffWalk.h"

#include "platform/Files.h"

int32_t ReadAt(MMFile* file, int64_t offset, void* buffer, int32_t count)
{
    if (!file || offset < 0 || count < 0)
        return 0;
    if (MMSeek(file, offset, FileBegin) != offset)
        return 0;
    const int32_t got = MMRead(file, buffer, count);
    return got < 0 ? 0 : got;
}

bool NextRiffChunk(RiffWalker& walk, RiffChunkPos& chunk)
{
    if (walk.rw_Pos < 0 || walk.rw_Pos + 8 > walk.rw_Limit)
        return false;
    uint8_t header[8];
    if (ReadAt(walk.rw_File, walk.rw_Pos, header, 8) != 8)
        return false;
    chunk.rc_Id = Le32(header);
    chunk.rc_Size = walk.rw_BigEndian ? Be32(header + 4) : Le32(header + 4);
    chunk.rc_Data = walk.rw_Pos + 8;
    const int64_t room = walk.rw_Limit - chunk.rc_Data;
    chunk.rc_Avail = int64_t(chunk.rc_Size) < room ? int64_t(chunk.rc_Size) : room;
    chunk.rc_Next = chunk.rc_Data + int64_t(chunk.rc_Size) + int64_t(chunk.rc_Size & 1);
    // Careless writers leave out the pad byte after an odd body. Where the byte that
    // should be the pad is not zero and starts what reads as a chunk id, that id is
    // the next chunk: stepping over it would lose the chunk and every one behind it.
    if ((chunk.rc_Size & 1) && chunk.rc_Next + 7 <= walk.rw_Limit) {
        uint8_t id[4];
        if (ReadAt(walk.rw_File, chunk.rc_Next - 1, id, 4) == 4 && id[0] != 0) {
            bool printable = true;
            for (uint8_t c : id)
                printable = printable && c >= 0x20 && c <= 0x7E;
            if (printable)
                chunk.rc_Next -= 1;
        }
    }
    walk.rw_Pos = chunk.rc_Next;
    return true;
}
