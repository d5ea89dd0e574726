#include "platform/Riff.h"

#include "platform/Files.h"

#include <algorithm>
#include <climits>
#include <string>
#include <cstring>
#include <vector>

// Reads go through one window of the file so that the many small record reads of the
// project-file readers cost few system calls. Writes go straight to the file (and into
// the window where it overlaps), so a full disk shows up as a short write at the call
// that wrote, where the caller reports it, not later at a flush nobody checks. A handle
// asked to buffer its writes (MMBufferWrites: a whole new file written front to back and
// checked once at its end) gathers them in one run instead; a failed write-out makes every
// later write, the sync and the close fail.
struct MMFile {
    OsFile* file = nullptr;
    bool writable = false;
    int64_t pos = 0;
    std::vector<unsigned char> window;
    int64_t windowStart = 0;
    int64_t windowValid = 0; // bytes of `window` that mirror the file
    bool buffered = false;
    bool writeFailed = false;
    std::vector<unsigned char> pending; // bytes not yet in the file, from pendingStart on
    int64_t pendingStart = 0;
    // The run written out last: it goes to the disk once the next run is out, since the
    // sizes of the chunks that end in the next run are still patched into it.
    int64_t lastRunStart = 0;
    int64_t lastRunBytes = 0;
    // MMWriteBehind: the bytes before behindFrom have been handed to the disk; writtenEnd is
    // the furthest byte written.
    bool writeBehind = false;
    int64_t behindFrom = 0;
    int64_t writtenEnd = 0;
};

namespace {

constexpr int64_t kWindowSize = 16384;
constexpr size_t kPendingSize = 256 * 1024;
// A handle that writes behind hands the disk its bytes in steps of this size, this far behind
// the furthest byte written (the last pages may still change).
constexpr int64_t kBehindStep = 4 << 20;
constexpr int64_t kBehindLag = 1 << 20;

void PutLE32(unsigned char* p, uint32_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}

uint32_t GetLE32(const unsigned char* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

int64_t WriteAtDirect(MMFile* f, int64_t position, const void* data, int64_t count);

// Puts the gathered writes into the file; false when that failed (and stays failed).
bool WritePending(MMFile* f)
{
    if (f->writeFailed)
        return false;
    if (f->pending.empty())
        return true;
    const int64_t count = int64_t(f->pending.size());
    const int64_t n = WriteAtDirect(f, f->pendingStart, f->pending.data(), count);
    f->pending.clear();
    if (n != count) {
        f->writeFailed = true;
        return false;
    }
    // The disk takes the runs while the writer makes the next ones, so the sync at the end
    // waits only for the last.
    FileStartWriteback(f->file, f->lastRunStart, f->lastRunBytes);
    f->lastRunStart = f->pendingStart;
    f->lastRunBytes = count;
    return true;
}

// Writes at a position without moving the handle's position, keeping the window true.
int64_t WriteAt(MMFile* f, int64_t position, const void* data, int64_t count)
{
    if (!f->buffered)
        return WriteAtDirect(f, position, data, count);
    if (f->writeFailed)
        return -1;
    const int64_t pendingEnd = f->pendingStart + int64_t(f->pending.size());
    // A header patched inside the gathered run: kept in memory.
    if (!f->pending.empty() && position >= f->pendingStart && position + count <= pendingEnd) {
        std::memcpy(f->pending.data() + (position - f->pendingStart), data, size_t(count));
        return count;
    }
    const auto* bytes = static_cast<const unsigned char*>(data);
    const bool appends = position == pendingEnd || f->pending.empty();
    if (appends) {
        if (f->pending.size() + size_t(count) > kPendingSize && !WritePending(f))
            return -1;
        if (f->pending.empty())
            f->pendingStart = position;
        if (size_t(count) < kPendingSize) {
            f->pending.insert(f->pending.end(), bytes, bytes + count);
            return count;
        }
    } else if (position < pendingEnd && position + count > f->pendingStart && !WritePending(f)) {
        return -1; // elsewhere (a form's size far behind) but over the gathered bytes
    }
    const int64_t n = WriteAtDirect(f, position, data, count);
    if (n != count)
        f->writeFailed = true;
    return n;
}

int64_t WriteAtDirect(MMFile* f, int64_t position, const void* data, int64_t count)
{
    int64_t n = FileWriteAt(f->file, position, data, count);
    if (n > 0 && f->writeBehind) {
        f->writtenEnd = std::max(f->writtenEnd, position + n);
        const int64_t upTo = f->writtenEnd - kBehindLag;
        if (upTo - f->behindFrom >= kBehindStep) {
            FileStartWriteback(f->file, f->behindFrom, upTo - f->behindFrom);
            f->behindFrom = upTo;
        }
    }
    if (n > 0) {
        int64_t lo = std::max(position, f->windowStart);
        int64_t hi = std::min(position + n, f->windowStart + f->windowValid);
        if (lo < hi)
            std::memcpy(f->window.data() + (lo - f->windowStart),
                        static_cast<const unsigned char*>(data) + (lo - position), size_t(hi - lo));
    }
    return n;
}

} // namespace

std::string FourCCText(FOURCC code)
{
    std::string s(4, ' ');
    for (int i = 0; i < 4; ++i)
        s[size_t(i)] = char((code >> (8 * i)) & 0xFF);
    return s;
}

int MMExists(const char* path) { return FileExists(path); }

namespace {

bool gCounting = false;
std::string gCountedFile;
int32_t gCountedOpens = 0;

} // namespace

ScopedOpenCounter::ScopedOpenCounter(const char* path)
{
    gCounting = true;
    gCountedFile = FileResolveCase(path);
    gCountedOpens = 0;
}

ScopedOpenCounter::~ScopedOpenCounter()
{
    gCounting = false;
    gCountedFile.clear();
}

int32_t ScopedOpenCounter::Opens() const
{
    return gCountedOpens;
}

MMFile* MMOpen(const char* path, uint32_t mode, int32_t* error)
{
    auto setError = [error](int32_t e) {
        if (error)
            *error = e;
    };
    if (mode & MM_EXIST) {
        setError(FileExists(path) ? MM_NOERROR : MMERR_FILENOTFOUND);
        return nullptr;
    }
    const uint32_t access = mode & 0x3;
    OsFile* file = nullptr;
    if (mode & MM_CREATE) {
        file = FileCreate(path);
    } else {
        uint32_t want = access == MM_WRITE       ? FileAccessWrite
                        : access == MM_READWRITE ? FileAccessReadWrite
                                                 : FileAccessRead;
        file = FileOpen(path, want);
    }
    if (!file) {
        setError(FileLastError() == FileErrNotFound ? MMERR_FILENOTFOUND : MMERR_CANNOTOPEN);
        return nullptr;
    }
    auto* f = new MMFile;
    f->file = file;
    f->writable = access != MM_READ && FileIsWritable(file);
    f->window.resize(size_t(kWindowSize));
    setError(MM_NOERROR);
    if (gCounting && FileResolveCase(path) == gCountedFile)
        ++gCountedOpens;
    return f;
}

int32_t MMClose(MMFile* file)
{
    if (!file)
        return MMERR_CANNOTCLOSE;
    const bool written = WritePending(file);
    int ok = FileClose(file->file);
    delete file;
    if (!written)
        return MMERR_CANNOTWRITE;
    return ok ? MM_NOERROR : MMERR_CANNOTCLOSE;
}

void MMBufferWrites(MMFile* file)
{
    if (!file)
        return;
    file->buffered = true;
    file->pending.reserve(kPendingSize);
}

void MMWriteBehind(MMFile* file)
{
    if (!file || !file->writable)
        return;
    file->writeBehind = true;
    file->behindFrom = 0;
    file->writtenEnd = 0;
}

int32_t MMFlush(MMFile* file)
{
    if (!file)
        return MMERR_CANNOTWRITE;
    // Forget the read window so that what other handles wrote meanwhile is read anew.
    file->windowValid = 0;
    return WritePending(file) ? MM_NOERROR : MMERR_CANNOTWRITE;
}

int32_t MMSync(MMFile* file)
{
    if (!file || !WritePending(file))
        return MMERR_CANNOTWRITE;
    return FileSync(file->file) ? MM_NOERROR : MMERR_CANNOTWRITE;
}

int32_t MMRead(MMFile* f, void* buffer, int32_t count)
{
    if (!f || count < 0 || !WritePending(f))
        return -1;
    auto* dst = static_cast<unsigned char*>(buffer);
    int64_t done = 0;
    while (done < count) {
        if (f->pos >= f->windowStart && f->pos < f->windowStart + f->windowValid) {
            int64_t n = std::min<int64_t>(count - done, f->windowStart + f->windowValid - f->pos);
            std::memcpy(dst + done, f->window.data() + (f->pos - f->windowStart), size_t(n));
            f->pos += n;
            done += n;
            continue;
        }
        int64_t remaining = count - done;
        if (remaining >= kWindowSize) {
            int64_t n = FileReadAt(f->file, f->pos, dst + done, remaining);
            if (n < 0)
                return done > 0 ? int32_t(done) : -1;
            f->pos += n;
            done += n;
            break;
        }
        int64_t n = FileReadAt(f->file, f->pos, f->window.data(), kWindowSize);
        if (n < 0) {
            f->windowValid = 0;
            return done > 0 ? int32_t(done) : -1;
        }
        f->windowStart = f->pos;
        f->windowValid = n;
        if (n == 0)
            break;
    }
    return int32_t(done);
}

int32_t MMWrite(MMFile* f, const void* data, int32_t count)
{
    if (!f || !f->writable || count < 0)
        return -1;
    if (count == 0)
        return 0;
    int64_t n = WriteAt(f, f->pos, data, count);
    if (n < 0)
        return -1;
    f->pos += n;
    return int32_t(n);
}

int64_t MMSeek(MMFile* f, int64_t offset, int origin)
{
    if (!f)
        return -1;
    int64_t base = 0;
    if (origin == FileCurrent) {
        base = f->pos;
    } else if (origin == FileEnd) {
        base = MMGetSize(f);
        if (base < 0)
            return -1;
    } else if (origin != FileBegin) {
        return -1;
    }
    int64_t target = base + offset;
    if (target < 0)
        return -1;
    f->pos = target;
    return target;
}

int64_t MMTell(MMFile* f) { return f ? f->pos : -1; }

int64_t MMGetSize(MMFile* f)
{
    if (!f || !WritePending(f))
        return -1;
    return FileGetSize(f->file);
}

int MMSetSize(MMFile* f, int64_t size)
{
    if (!f || !f->writable || size < 0 || !WritePending(f))
        return 0;
    if (!FileSetSize(f->file, size))
        return 0;
    if (f->windowStart + f->windowValid > size)
        f->windowValid = std::max<int64_t>(0, size - f->windowStart);
    return 1;
}

int MMIsWritable(MMFile* f) { return f && f->writable ? 1 : 0; }

const char* MMGetPath(MMFile* f) { return f ? FileGetPath(f->file) : ""; }

int32_t MMDescend(MMFile* f, ChunkInfo* chunk, const ChunkInfo* parent, uint32_t flags)
{
    if (!f || !chunk)
        return MMERR_CHUNKNOTFOUND;
    const FOURCC wantId = chunk->ck_Id;
    const FOURCC wantType = chunk->ck_Type;
    const int64_t end = parent ? int64_t(parent->ck_DataOffset) + int64_t(parent->ck_Size) : INT64_MAX;
    for (;;) {
        const int64_t start = f->pos;
        if (start + 8 > end)
            return MMERR_CHUNKNOTFOUND;
        unsigned char header[8];
        if (MMRead(f, header, 8) != 8)
            return MMERR_CHUNKNOTFOUND;
        const FOURCC id = GetLE32(header);
        const uint32_t size = GetLE32(header + 4);
        const int64_t dataOffset = start + 8;
        if (dataOffset > int64_t(UINT32_MAX))
            return MMERR_CHUNKNOTFOUND;
        FOURCC type = 0;
        const bool isForm = id == FOURCC_RIFF || id == FOURCC_LIST;
        if (isForm) {
            unsigned char t[4];
            if (MMRead(f, t, 4) != 4)
                return MMERR_CHUNKNOTFOUND;
            type = GetLE32(t);
        }
        bool match = true;
        if (flags & MM_FINDCHUNK)
            match = id == wantId;
        else if (flags & MM_FINDRIFF)
            match = id == FOURCC_RIFF && type == wantType;
        else if (flags & MM_FINDLIST)
            match = id == FOURCC_LIST && type == wantType;
        if (match) {
            chunk->ck_Id = id;
            chunk->ck_Size = size;
            chunk->ck_Type = type;
            chunk->ck_DataOffset = uint32_t(dataOffset);
            chunk->ck_Flags = 0;
            return MM_NOERROR;
        }
        MMSeek(f, dataOffset + int64_t(size) + int64_t(size & 1), FileBegin);
    }
}

int32_t MMAscend(MMFile* f, ChunkInfo* chunk, uint32_t)
{
    if (!f || !chunk)
        return MMERR_CANNOTSEEK;
    if (chunk->ck_Flags & MM_DIRTY) {
        if (!f->writable)
            return MMERR_CANNOTWRITE;
        const int64_t measured = f->pos - int64_t(chunk->ck_DataOffset);
        if (measured < 0)
            return MMERR_CANNOTSEEK;
        if (measured > int64_t(UINT32_MAX))
            return MMERR_CANNOTEXPAND;
        const uint32_t size = uint32_t(measured);
        if (size != chunk->ck_Size) {
            unsigned char le[4];
            PutLE32(le, size);
            if (WriteAt(f, int64_t(chunk->ck_DataOffset) - 4, le, 4) != 4)
                return MMERR_CANNOTWRITE;
            chunk->ck_Size = size;
        }
        if (size & 1) {
            const unsigned char pad = 0;
            if (WriteAt(f, int64_t(chunk->ck_DataOffset) + size, &pad, 1) != 1)
                return MMERR_CANNOTWRITE;
        }
        chunk->ck_Flags &= ~MM_DIRTY;
    }
    const int64_t after = int64_t(chunk->ck_DataOffset) + int64_t(chunk->ck_Size) + int64_t(chunk->ck_Size & 1);
    if (MMSeek(f, after, FileBegin) != after)
        return MMERR_CANNOTSEEK;
    return MM_NOERROR;
}

int32_t MMCreateChunk(MMFile* f, ChunkInfo* chunk, uint32_t flags)
{
    if (!f || !chunk || !f->writable)
        return MMERR_CANNOTWRITE;
    const int64_t start = f->pos;
    if (start + 12 > int64_t(UINT32_MAX))
        return MMERR_CANNOTEXPAND;
    if (flags & MM_CREATERIFF)
        chunk->ck_Id = FOURCC_RIFF;
    else if (flags & MM_CREATELIST)
        chunk->ck_Id = FOURCC_LIST;
    const bool isForm = chunk->ck_Id == FOURCC_RIFF || chunk->ck_Id == FOURCC_LIST;
    unsigned char header[12];
    PutLE32(header, chunk->ck_Id);
    PutLE32(header + 4, chunk->ck_Size);
    PutLE32(header + 8, chunk->ck_Type);
    const int32_t headerSize = isForm ? 12 : 8;
    if (MMWrite(f, header, headerSize) != headerSize) {
        MMSeek(f, start, FileBegin);
        return MMERR_CANNOTWRITE;
    }
    chunk->ck_DataOffset = uint32_t(start + 8);
    chunk->ck_Flags = MM_DIRTY;
    return MM_NOERROR;
}
