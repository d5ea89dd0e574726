// Buffered file I/O with RIFF chunks: the stand-in for the Windows multimedia file calls
// (open, read, write, seek, descend, ascend, create chunk, close) through which the
// store reads and writes project, channel, overview, wave and other files.
//
// A RIFF file is a tree of chunks: a four-character id, a 32-bit little-endian size and
// the body, followed by a zero pad byte when the size is odd. "RIFF" and "LIST" chunks
// begin their body with a four-character form or list type, followed by sub-chunks.
// Writers that do not know a chunk's size in advance create it with size 0: the chunk
// record remembers that its size is open (MM_DIRTY) and the ascent measures the chunk,
// patches the header and writes the pad byte.
//
// Results follow the Windows calls: reads and writes return the bytes moved or -1,
// seeks the new position or -1, chunk calls 0 (MM_NOERROR) or an MMERR_ code.
// Positions are 64-bit; chunk sizes and data offsets are 32-bit as in the format.
#pragma once

#include <cstdint>
#include <string>

struct MMFile; // a buffered file handle

using FOURCC = uint32_t;

constexpr FOURCC MakeFourCC(char a, char b, char c, char d)
{
    return uint32_t(uint8_t(a)) | uint32_t(uint8_t(b)) << 8 | uint32_t(uint8_t(c)) << 16 |
           uint32_t(uint8_t(d)) << 24;
}
// FourCC("fmt ") -- exactly four characters.
constexpr FOURCC FourCC(const char (&s)[5]) { return MakeFourCC(s[0], s[1], s[2], s[3]); }
// The four characters of a code, for messages and tests.
std::string FourCCText(FOURCC code);

inline constexpr FOURCC FOURCC_RIFF = FourCC("RIFF");
inline constexpr FOURCC FOURCC_LIST = FourCC("LIST");

// One chunk that the caller is inside of (the MMCKINFO of the Windows calls).
struct ChunkInfo {
    FOURCC ck_Id = 0;          // chunk id
    uint32_t ck_Size = 0;      // body size (for RIFF/LIST including the form type)
    FOURCC ck_Type = 0;        // form or list type of a RIFF/LIST chunk
    uint32_t ck_DataOffset = 0; // file offset of the body (of the form type for RIFF/LIST)
    uint32_t ck_Flags = 0;     // MM_DIRTY while the size is still to be fixed
};

// Open modes (the values of the Windows flags; the program passes them around as numbers).
enum : uint32_t {
    MM_READ = 0x0,
    MM_WRITE = 0x1,
    MM_READWRITE = 0x2,
    MM_DENYNONE = 0x40,     // sharing: accepted and ignored (no file locks here)
    MM_CREATE = 0x1000,     // create, or empty an existing file
    MM_EXIST = 0x4000,      // only ask whether the file exists (see MMOpen)
    MM_ALLOCBUF = 0x10000,  // accepted; every handle is buffered
};

// Flags of MMDescend / MMCreateChunk and of ChunkInfo::ck_Flags.
enum : uint32_t {
    MM_FINDCHUNK = 0x10,   // descend: look for ck_Id
    MM_FINDRIFF = 0x20,    // descend: look for a RIFF chunk of form type ck_Type
    MM_FINDLIST = 0x40,    // descend: look for a LIST chunk of list type ck_Type
    MM_CREATERIFF = 0x20,  // create: a RIFF chunk of form type ck_Type
    MM_CREATELIST = 0x40,  // create: a LIST chunk of list type ck_Type
    MM_DIRTY = 0x10000000, // chunk record: the size must be fixed on ascent
};

// Results of the chunk calls and error codes of MMOpen (the Windows numbers, which the
// store's error box turns into its texts).
enum : int32_t {
    MM_NOERROR = 0,
    MMERR_FILENOTFOUND = 257,
    MMERR_OUTOFMEMORY = 258,
    MMERR_CANNOTOPEN = 259,
    MMERR_CANNOTCLOSE = 260,
    MMERR_CANNOTREAD = 261,
    MMERR_CANNOTWRITE = 262,
    MMERR_CANNOTSEEK = 263,
    MMERR_CANNOTEXPAND = 264,
    MMERR_CHUNKNOTFOUND = 265,
    MMERR_UNBUFFERED = 266,
};

// Opens a file (name found without case) with MM_READ, MM_WRITE or MM_READWRITE, plus
// MM_CREATE to create or empty it. Null on failure, the reason in *error when given.
// MM_EXIST opens nothing: the result is always null and *error is MM_NOERROR when the
// file exists, MMERR_FILENOTFOUND when not (MMExists says the same directly).
MMFile* MMOpen(const char* path, uint32_t mode, int32_t* error = nullptr);
int MMExists(const char* path);

// Test seam: counts the successful opens of one file (its name found without case) for as
// long as it lives. One at a time.
class ScopedOpenCounter {
public:
    explicit ScopedOpenCounter(const char* path);
    ~ScopedOpenCounter();
    ScopedOpenCounter(const ScopedOpenCounter&) = delete;
    ScopedOpenCounter& operator=(const ScopedOpenCounter&) = delete;
    int32_t Opens() const;
};
// Writes the buffer back and closes; MM_NOERROR or MMERR_CANNOTWRITE (the handle is
// freed in any case). A null handle gives MMERR_CANNOTCLOSE.
int32_t MMClose(MMFile* file);

int32_t MMRead(MMFile* file, void* buffer, int32_t count);
int32_t MMWrite(MMFile* file, const void* data, int32_t count);
// origin: FileBegin / FileCurrent / FileEnd (SEEK_SET / SEEK_CUR / SEEK_END).
int64_t MMSeek(MMFile* file, int64_t offset, int origin);
int64_t MMTell(MMFile* file);
// Writes go to the file at once (a short write shows at the call); reads go through a
// window that sees every write of the same handle. MMFlush drops the window, so bytes
// that another handle wrote to the same file are read anew. MM_NOERROR, or
// MMERR_CANNOTWRITE for a null handle.
int32_t MMFlush(MMFile* file);
// From now on the handle gathers its writes and puts them into the file in large runs, for a
// file written whole from front to back: a failed write then shows at a later write, at
// MMFlush, MMSync or MMClose (every one of them fails from then on), so the writer must
// check the sync or the close before it trusts the file. Reads and size queries write the
// gathered bytes out first.
void MMBufferWrites(MMFile* file);
// From now on the handle's writes go onto the disk while the writer goes on, for a new file
// written from front to back and synced at its end (an import): each time the furthest byte
// written has moved a few megabytes on, the system is asked to start writing the part before
// it (FileStartWriteback), so the sync waits only for the last part. Reads, results and
// failures stay as they are; only the time the sync waits changes.
void MMWriteBehind(MMFile* file);
// Forces every write of the handle onto the disk (a save syncs before it replaces the old
// file). MM_NOERROR, or MMERR_CANNOTWRITE.
int32_t MMSync(MMFile* file);

// Length of the file, -1 on failure.
int64_t MMGetSize(MMFile* file);
// Sets the file's length; the position stays. 1 or 0.
int MMSetSize(MMFile* file, int64_t size);
// 1 when the handle may write.
int MMIsWritable(MMFile* file);
// The name the handle was opened under, as found on disk.
const char* MMGetPath(MMFile* file);

// Descends into the chunk at the current position (flags 0) or searches forward for the
// chunk that the flags ask for, within `parent` (null: up to the end of the file).
// Fills `chunk` and leaves the position at its body (after the form type of RIFF/LIST).
// MMERR_CHUNKNOTFOUND when no (complete) header is found.
int32_t MMDescend(MMFile* file, ChunkInfo* chunk, const ChunkInfo* parent, uint32_t flags);
// Leaves a chunk: a chunk with MM_DIRTY gets its measured size written into its header
// and a zero pad byte after an odd body; the position moves past the chunk and its pad.
int32_t MMAscend(MMFile* file, ChunkInfo* chunk, uint32_t flags = 0);
// Writes a chunk header at the current position with ck_Size as given (MM_CREATERIFF /
// MM_CREATELIST: id RIFF/LIST plus ck_Type), marks it MM_DIRTY and leaves the position
// at the body.
int32_t MMCreateChunk(MMFile* file, ChunkInfo* chunk, uint32_t flags);
