// The journal of the steps that change a user's own audio file in place.

#include "store/WavJournal.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <set>
#include <utility>
#include <string>
#include <vector>

#include <climits>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/Files.h"
#include "platform/Riff.h"
#include "platform/StringTable.h"
#include "store/Crc32c.h"
#include "store/FileErrors.h"
#include "store/Internal.h"
#include "store/FilePrim.h"
#include "store/Lists.h"
#include "store/Messages.h"
#include "store/Overview.h"
#include "store/PageCache.h"
#include "store/Projekt.h"
#include "store/RecordFileBits.h"
#include "store/SampleFile.h"
#include "store/SampleBlocks.h"
#include "store/SampleInfo.h"
#include "store/VPointer.h"

namespace {

constexpr char kMagic[8] = {'Z', 'U', 'B', 'J', 'R', 'N', 'L', 0};
// Bytes copied per read and write. Not more: from 256 KiB a buffered write may have the kernel
// gather a large block of page-cache memory, which on a fragmented machine costs several times
// the copy.
constexpr int64_t kCopyBytes = 128 << 10;

// The sums of the two versions: FNV-1a byte by byte (version 1), CRC-32C (version 2).
uint32_t Fnv(uint32_t sum, const uint8_t* data, int64_t n)
{
    for (int64_t i = 0; i < n; ++i)
        sum = (sum ^ data[i]) * 16777619u;
    return sum;
}
constexpr uint32_t kFnvStart = 2166136261u;
constexpr int32_t kVersion = 2;
constexpr int32_t kMoveVersion = 3;
constexpr int32_t kForwardVersion = 4;
constexpr int64_t kMoveRecordAt = int64_t(sizeof(WavJournalHead));
constexpr int64_t kFinishRecordAt = kMoveRecordAt + int64_t(sizeof(WavJournalMove));
constexpr int64_t kLimit = int64_t(1) << 32;  // a RIFF file ends below 4 GB

uint32_t SumStart(int32_t version)
{
    return version == 1 ? kFnvStart : 0;
}

uint32_t Sum(int32_t version, uint32_t sum, const uint8_t* data, int64_t n)
{
    return version == 1 ? Fnv(sum, data, n) : Crc32c(sum, data, size_t(n));
}

int64_t HeadSize(int32_t version)
{
    return version == 1 ? int64_t(kWavJournalHeadV1) : int64_t(sizeof(WavJournalHead));
}

bool HasMove(int32_t version)
{
    return version == kMoveVersion || version == kForwardVersion;
}

// Where the saved bytes start: behind the head, behind the move record of versions 3 and 4 and
// the finish record of version 4.
int64_t SavedFrom(int32_t version)
{
    return HeadSize(version) + (HasMove(version) ? int64_t(sizeof(WavJournalMove)) : 0) +
           (version == kForwardVersion ? int64_t(sizeof(WavJournalFinish)) : 0);
}

// The saved stretches of a journal, in the order their bytes follow the head.
struct Span {
    int64_t at, bytes;
};
std::vector<Span> Spans(const WavJournalHead& h)
{
    return {{0, h.wj_HeadBytes}, {h.wj_From, h.wj_To - h.wj_From}, {h.wj_TailFrom, h.wj_FileSize - h.wj_TailFrom}};
}

// Channel files that are audio files of their own (a WAV, a raw file opened in place), which
// other programs read and the user keeps; the overview levels are the program's own.
bool Journaled(const SampleInfo* s, bool every = false)
{
    return s->si_Extension && s->si_SubLevel == 0 && !(s->si_Flags & MEM_RAM) &&
           (every || (s->si_Flags & (MEM_WAVEHEADER | MEM_WAVEMONO | MEM_EXTTEXT))) &&
           !(s->si_TrackFlags & TF_READONLY);
}

std::string Text(int id, const char* fallback)
{
    const char* t = FindStringById(id);
    return t && *t ? t : fallback;
}

void Tell(int id, const char* fallback, const char* name)
{
    const std::string format = Text(id, fallback);
    std::vector<char> text(format.size() + std::strlen(name) + 16);
    std::snprintf(text.data(), text.size(), format.c_str(), name);
    MsgBoxText(text.data());
}

// The chunks of a move: the first ones move the start of the bytes for a move towards the
// start of the file, their end for one towards its end, so no chunk reads what an earlier one
// wrote.
int64_t ChunkCount(const WavJournalMove& m)
{
    return m.wm_Bytes <= 0 || m.wm_Chunk <= 0 ? 0 : (m.wm_Bytes + m.wm_Chunk - 1) / m.wm_Chunk;
}

Span ChunkOf(const WavJournalMove& m, int64_t j)
{
    const int64_t a = j * m.wm_Chunk, b = std::min(m.wm_Bytes, a + m.wm_Chunk);
    return m.wm_Target < m.wm_Source ? Span{a, b - a} : Span{m.wm_Bytes - b, b - a};
}

uint32_t MoveSum(const WavJournalMove& m)
{
    return Crc32c(0, &m, offsetof(WavJournalMove, wm_Moving));
}

bool MoveValid(const WavJournalMove& m, const WavJournalHead& h)
{
    auto inFile = [](int64_t v) { return v >= 0 && v <= kLimit; };
    if (m.wm_Sum != MoveSum(m) || !inFile(m.wm_Source) || !inFile(m.wm_Target) || !inFile(m.wm_Bytes) ||
        !inFile(m.wm_Chunk))
        return false;
    const int64_t distance = m.wm_Target > m.wm_Source ? m.wm_Target - m.wm_Source : m.wm_Source - m.wm_Target;
    const bool chunks = m.wm_Bytes == 0 || (m.wm_Chunk > 0 && m.wm_Chunk <= distance);
    return chunks && m.wm_Source >= h.wj_HeadBytes && m.wm_Target >= h.wj_HeadBytes &&
           m.wm_Source + m.wm_Bytes <= h.wj_FileSize && m.wm_Target + m.wm_Bytes <= kLimit &&
           ChunkCount(m) <= kWavMoveMaxChunks && m.wm_Moving >= -1 && m.wm_Moving <= ChunkCount(m);
}

// Copies n bytes within one file between two stretches that do not overlap. Every piece starts
// on its way to the disk as soon as it is written: the sync that ends a chunk then waits only
// for the last ones, and the disk writes while the next pieces are read.
// `overview`, when given, sees every piece as it lands.
bool CopyWithin(OsFile* file, int64_t from, int64_t to, int64_t n, std::vector<uint8_t>& buffer,
                OverviewStream* overview = nullptr)
{
    while (n > 0) {
        const int64_t want = std::min(n, int64_t(buffer.size()));
        if (FileReadAt(file, from, buffer.data(), want) != want || FileWriteAt(file, to, buffer.data(), want) != want)
            return false;
        FileStartWriteback(file, to, want);
        if (overview)
            overview->Feed(buffer.data(), want);
        from += want;
        to += want;
        n -= want;
    }
    return true;
}

// Puts back the old bytes of [at, at + n) that were moved away: they stand at their new place.
bool RestoreMoved(OsFile* file, const WavJournalMove& m, int64_t at, int64_t n, std::vector<uint8_t>& buffer)
{
    const int64_t from = std::max(at, m.wm_Source), to = std::min(at + n, m.wm_Source + m.wm_Bytes);
    return to <= from || CopyWithin(file, from + (m.wm_Target - m.wm_Source), from, to - from, buffer);
}

// The progress record on the disk.
bool SetMoving(OsFile* journal, WavJournalMove& m, int64_t moving)
{
    m.wm_Moving = moving;
    const int64_t at = kMoveRecordAt + int64_t(offsetof(WavJournalMove, wm_Moving));
    return FileWriteAt(journal, at, &moving, 8) == 8 && FileSync(journal);
}

// The move chunk by chunk, each on the disk before the record names the next; at the end the
// record says that all are moved. A move towards the start writes its target from the first
// byte to the last, so `overview` can follow it.
bool MoveForward(OsFile* file, OsFile* journal, WavJournalMove& m, OverviewStream* overview = nullptr)
{
    std::vector<uint8_t> buffer(size_t(std::min<int64_t>(std::max<int64_t>(m.wm_Chunk, 1), int64_t(4) << 20)));
    const int64_t n = ChunkCount(m);
    if (m.wm_Target > m.wm_Source)
        overview = nullptr;
    for (int64_t j = 0; j < n; ++j) {
        const Span c = ChunkOf(m, j);
        if (!SetMoving(journal, m, j) ||
            !CopyWithin(file, m.wm_Source + c.at, m.wm_Target + c.at, c.bytes, buffer, overview) ||
            !FileSync(file))
            return false;
    }
    return SetMoving(journal, m, n);
}

// Takes the move back from the chunk the record names down to the first, each chunk on the
// disk before the record names the one before it, so a stop on the way leaves a record that
// still says what to do. Once every chunk was moved, the step may have written over the bytes
// the move had read (a delete cuts the file behind them): they come back first.
// keepFirst leaves the record on the first chunk (a move the next open would finish, whose
// dropped frames are not yet back: the first chunk wrote over them).
bool MoveBack(OsFile* file, OsFile* journal, WavJournalMove& m, bool keepFirst = false)
{
    std::vector<uint8_t> buffer(size_t(std::min<int64_t>(std::max<int64_t>(m.wm_Chunk, 1), int64_t(4) << 20)));
    const int64_t n = ChunkCount(m);
    for (int64_t j = m.wm_Moving; j >= 0; --j) {
        bool ok;
        if (j >= n) {
            // The moved bytes' old place that is not part of their new place.
            const int64_t from = m.wm_Target < m.wm_Source ? std::max(m.wm_Source, m.wm_Target + m.wm_Bytes)
                                                           : m.wm_Source;
            const int64_t to = m.wm_Target < m.wm_Source ? m.wm_Source + m.wm_Bytes
                                                         : std::min(m.wm_Target, m.wm_Source + m.wm_Bytes);
            ok = RestoreMoved(file, m, from, std::max<int64_t>(0, to - from), buffer);
        } else {
            const Span c = ChunkOf(m, j);
            ok = RestoreMoved(file, m, m.wm_Target + c.at, c.bytes, buffer);
        }
        if (!ok || !FileSync(file) || ((j > 0 || !keepFirst) && !SetMoving(journal, m, j - 1)))
            return false;
    }
    return true;
}

// The move record of a complete version 3 journal, checked; false for any other journal.
bool ReadMove(OsFile* journal, const WavJournalHead& h, WavJournalMove* out)
{
    if (!HasMove(h.wj_Version))
        return false;
    WavJournalMove m{};
    if (FileReadAt(journal, kMoveRecordAt, &m, int64_t(sizeof m)) != int64_t(sizeof m) || !MoveValid(m, h))
        return false;
    *out = m;
    return true;
}

// Copies n bytes of `from` at `at` to `to` at `toPos`; the sum follows them.
bool CopyBytes(OsFile* from, int64_t at, OsFile* to, int64_t toPos, int64_t n, uint32_t* sum)
{
    std::vector<uint8_t> buffer(size_t(std::min(n, kCopyBytes)));
    while (n > 0) {
        const int64_t want = std::min(n, int64_t(buffer.size()));
        if (FileReadAt(from, at, buffer.data(), want) != want)
            return false;
        if (sum)
            *sum = Crc32c(*sum, buffer.data(), size_t(want));
        if (FileWriteAt(to, toPos, buffer.data(), want) != want)
            return false;
        at += want;
        toPos += want;
        n -= want;
    }
    return true;
}

uint32_t FinishSum(const WavJournalFinish& f)
{
    return Crc32c(0, &f, offsetof(WavJournalFinish, wf_Sum));
}

// A finish record that fits its journal: the sizes it writes lie in the saved header, the samples
// end where the move's bytes end, the chunks behind them follow the pad byte.
bool FinishValid(const WavJournalFinish& f, const WavJournalMove& m, const WavJournalHead& h)
{
    const int64_t tailBytes = h.wj_FileSize - h.wj_TailFrom;
    return f.wf_Sum == FinishSum(f) && m.wm_Target < m.wm_Source && f.wf_DataSizeAt >= 8 &&
           f.wf_DataSizeAt + 4 <= h.wj_HeadBytes &&
           (f.wf_FactAt == 0 || (f.wf_FactAt >= 12 && f.wf_FactAt + 4 <= h.wj_HeadBytes)) &&
           f.wf_DataBytes == m.wm_Target + m.wm_Bytes - h.wj_HeadBytes && f.wf_DataBytes >= 0 &&
           f.wf_TailAt == h.wj_HeadBytes + f.wf_DataBytes + (f.wf_DataBytes & 1) &&
           f.wf_FileSize == f.wf_TailAt + tailBytes && f.wf_FileSize <= h.wj_FileSize && h.wj_From == h.wj_To &&
           m.wm_Source + m.wm_Bytes == h.wj_TailFrom;
}

bool PutLe32At(OsFile* file, int64_t at, uint64_t value)
{
    const uint32_t v = uint32_t(std::min<uint64_t>(value, UINT32_MAX));
    const uint8_t le[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
    return FileWriteAt(file, at, le, 4) == 4;
}

// Finishes a delete stopped on its way: the chunks from the one the record names on (each on the
// disk before the record names the next), then the saved chunks behind the samples at their new
// place, the header with the new sizes, the new length. Every write lands where the finished
// file has it, so a finish stopped on the way can run again.
bool FinishForward(OsFile* file, OsFile* journal, const WavJournalHead& h, WavJournalMove& m,
                   const WavJournalFinish& f)
{
    std::vector<uint8_t> buffer(size_t(std::min<int64_t>(std::max<int64_t>(m.wm_Chunk, 1), int64_t(4) << 20)));
    const int64_t n = ChunkCount(m);
    for (int64_t j = std::max<int64_t>(m.wm_Moving, 0); j < n; ++j) {
        const Span c = ChunkOf(m, j);
        if (!SetMoving(journal, m, j) || !CopyWithin(file, m.wm_Source + c.at, m.wm_Target + c.at, c.bytes, buffer) ||
            !FileSync(file))
            return false;
    }
    if (m.wm_Moving != n && !SetMoving(journal, m, n))
        return false;
    const int64_t saved = SavedFrom(h.wj_Version);
    const int64_t tailBytes = h.wj_FileSize - h.wj_TailFrom;
    const int64_t dataEnd = h.wj_HeadBytes + f.wf_DataBytes;
    const uint8_t pad = 0;
    return CopyBytes(journal, saved + h.wj_HeadBytes + (h.wj_To - h.wj_From), file, f.wf_TailAt, tailBytes, nullptr) &&
           (f.wf_TailAt == dataEnd || FileWriteAt(file, dataEnd, &pad, 1) == 1) &&
           FileSetSize(file, f.wf_FileSize) && CopyBytes(journal, saved, file, 0, h.wj_HeadBytes, nullptr) &&
           PutLe32At(file, f.wf_DataSizeAt, uint64_t(f.wf_DataBytes)) &&
           PutLe32At(file, 4, uint64_t(f.wf_FileSize - 8)) &&
           (f.wf_FactAt == 0 || PutLe32At(file, f.wf_FactAt, f.wf_Frames)) && FileSync(file);
}

// Writes the journal of one file: the head (not yet complete), the saved stretches, the head
// marked complete, then a sync. to < 0: everything from `from` to the end of
// the file is saved. A move's journal holds its record (version 3), and with a finish record
// version 4. False leaves no journal behind. `at` writes it under another name than the
// journal's (to put it in the journal's place when complete).
bool WriteJournal(const char* file, int64_t headBytes, int64_t from, int64_t to, int64_t tailFrom, int32_t step,
                  const WavJournalMove* move = nullptr, const WavJournalFinish* finish = nullptr,
                  const char* at = nullptr)
{
    const std::string journal = at ? std::string(at) : WavJournalPath(file);
    const char* path = journal.c_str();
    OsFile* in = FileOpen(file, FileAccessRead);
    if (!in)
        return false;
    WavJournalHead h{};
    std::memcpy(h.wj_Magic, kMagic, sizeof kMagic);
    h.wj_Version = move ? (finish ? kForwardVersion : kMoveVersion) : kVersion;
    h.wj_Step = step;
    h.wj_FileSize = FileGetSize(in);
    h.wj_HeadBytes = std::min(headBytes, h.wj_FileSize);
    h.wj_From = std::clamp(from, h.wj_HeadBytes, h.wj_FileSize);
    h.wj_To = to < 0 ? h.wj_FileSize : std::clamp(to, h.wj_From, h.wj_FileSize);
    h.wj_TailFrom = to < 0 ? h.wj_FileSize : std::clamp(tailFrom, h.wj_To, h.wj_FileSize);
    const char* slash = std::strrchr(file, '/');
    const char* name = slash ? slash + 1 : file;
    std::memcpy(h.wj_Name, name, std::min(std::strlen(name), sizeof h.wj_Name - 1));
    OsFile* out = h.wj_FileSize >= 0 ? FileCreate(path) : nullptr;
    bool ok = out != nullptr;
    uint32_t sum = SumStart(kVersion);
    const int64_t body = int64_t(sizeof h);
    ok = ok && FileWriteAt(out, 0, &h, body) == body;
    if (move) {
        WavJournalMove m = *move;
        m.wm_Moving = -1;
        m.wm_Sum = MoveSum(m);
        ok = ok && FileWriteAt(out, body, &m, int64_t(sizeof m)) == int64_t(sizeof m);
    }
    if (move && finish) {
        WavJournalFinish f = *finish;
        f.wf_Sum = FinishSum(f);
        ok = ok && FileWriteAt(out, kFinishRecordAt, &f, int64_t(sizeof f)) == int64_t(sizeof f);
    }
    int64_t saved = SavedFrom(h.wj_Version);
    for (const Span& span : Spans(h)) {
        ok = ok && CopyBytes(in, span.at, out, saved, span.bytes, &sum);
        saved += span.bytes;
    }
    // One sync for the whole journal: the step changes the file only once it returned, so a
    // journal the disk holds only in part (a power cut during the sync) belongs to a file still
    // untouched; its length or its sum then tells it from a whole one.
    h.wj_Sum = sum;
    h.wj_Complete = kWavJournalComplete;
    ok = ok && FileWriteAt(out, 0, &h, body) == body && FileSync(out);
    FileClose(in);
    if (out)
        FileClose(out);
    if (!ok)
        FileDelete(path);
    return ok;
}

// The folder of `file` (as spelled on disk).
std::string FolderOf(const char* file)
{
    const std::string path = FileResolveCase(file);
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

// Whether new files can be made in the folder of `file`.
bool FolderTakesFiles(const char* file)
{
    return FileFolderWritable(FolderOf(file).c_str()) != 0;
}

// Why new files cannot be made in the folder of `file`.
FolderRefusal RefusalOfFolder(const char* file)
{
    return FileFolderRefusal(FolderOf(file).c_str());
}

std::vector<SampleInfo*> JournaledChannels(ProjektInfo* project, bool every = false)
{
    std::vector<SampleInfo*> out;
    if (!project || (project->pi_ProjektFlags & PF_READONLY))
        return out;
    for (SampleInfo* s : ListItems<SampleInfo>(project->pi_Samples))
        if (Journaled(s, every))
            out.push_back(s);
    return out;
}

void DeleteJournal(const SampleInfo* s)
{
    const std::string path = WavJournalPath(s->si_Extension->sf_Path);
    if (FileExists(path.c_str()))
        FileDelete(path.c_str());
}

// Whether a journal file stands at `path` that is not marked as the journal of a step that
// ended (kWavJournalEnded).
bool JournalStandsAt(const std::string& path)
{
    if (!FileExists(path.c_str()))
        return false;
    uint32_t complete = 0;
    OsFile* journal = FileOpen(path.c_str(), FileAccessRead);
    const bool read = journal && FileReadAt(journal, int64_t(offsetof(WavJournalHead, wj_Complete)), &complete,
                                            int64_t(sizeof complete)) == int64_t(sizeof complete);
    if (journal)
        FileClose(journal);
    return !read || complete != kWavJournalEnded;
}

// Ends the journal of a step that is whole: it goes, or, where it cannot go (a folder that
// refuses the removal, a failing disk), it is marked as the journal of a step that ended
// (wj_Complete, written and forced onto the disk), which the next open deletes without putting
// anything back. False when neither could be done: the journal is still complete then, and the
// next open would take the step back.
bool EndJournal(const SampleInfo* s)
{
    const std::string path = WavJournalPath(s->si_Extension->sf_Path);
    if (!FileExists(path.c_str()) || FileDelete(path.c_str()))
        return true;
    OsFile* journal = FileOpen(path.c_str(), FileAccessReadWrite);
    const uint32_t ended = kWavJournalEnded;
    const int64_t at = int64_t(offsetof(WavJournalHead, wj_Complete));
    const bool marked = journal && FileWriteAt(journal, at, &ended, int64_t(sizeof ended)) == int64_t(sizeof ended) &&
                        FileSync(journal);
    if (journal)
        FileClose(journal);
    return marked;
}

// Puts the bytes a complete journal saved back into the file and cuts it to its old length:
// 1 put back (the journal is gone), 0 no complete journal (one never completed is deleted: the
// step had not yet touched the file), -1 a journal that could not be applied (it stays).
// A version 4 journal whose move had begun finishes the step instead (2) when `mayFinish`;
// otherwise (while the program runs, the project showing the old state) it stays for the next
// open (-1).
int PutJournalBack(const char* file, bool mayFinish)
{
    const std::string journalPath = WavJournalPath(file);
    const char* path = journalPath.c_str();
    if (!FileExists(path))
        return 0;
    // Read and write: a move is taken back chunk by chunk with its record.
    OsFile* journal = FileOpen(path, FileAccessReadWrite);
    if (!journal)
        journal = FileOpen(path, FileAccessRead);
    if (!journal)
        return 0;
    uint8_t image[sizeof(WavJournalHead)] = {};
    const int64_t journalBytes = FileGetSize(journal);
    const int64_t got = FileReadAt(journal, 0, image, std::min<int64_t>(int64_t(sizeof image), journalBytes));
    WavJournalHead h{};
    const int valid = got > 0 && ParseWavJournalHead(image, size_t(got), journalBytes, &h);
    if (!valid) {
        FileClose(journal);
        FileDelete(path);
        return 0;
    }
    const int64_t body = SavedFrom(h.wj_Version);
    WavJournalMove move{};
    WavJournalFinish finish{};
    if ((HasMove(h.wj_Version) && !ReadMove(journal, h, &move)) ||
        (h.wj_Version == kForwardVersion &&
         (FileReadAt(journal, kFinishRecordAt, &finish, int64_t(sizeof finish)) != int64_t(sizeof finish) ||
          !FinishValid(finish, move, h)))) {
        FileClose(journal);
        return -1;
    }
    const bool forward = h.wj_Version == kForwardVersion && move.wm_Moving >= 0;
    if (forward && !mayFinish) {
        FileClose(journal);
        return -1;
    }
    // The sum first, so a damaged journal never writes over the file.
    uint32_t sum = SumStart(h.wj_Version);
    {
        std::vector<uint8_t> buffer(static_cast<size_t>(kCopyBytes));
        int64_t at = body;
        int64_t left = journalBytes - body;
        bool read = true;
        while (read && left > 0) {
            const int64_t want = std::min(left, kCopyBytes);
            read = FileReadAt(journal, at, buffer.data(), want) == want;
            sum = Sum(h.wj_Version, sum, buffer.data(), want);
            at += want;
            left -= want;
        }
        if (!read)
            sum = ~h.wj_Sum;
    }
    OsFile* target = sum == h.wj_Sum ? FileOpen(file, FileAccessReadWrite) : nullptr;
    bool ok = target != nullptr;
    if (forward) {
        ok = ok && FinishForward(target, journal, h, move, finish);
        if (target)
            FileClose(target);
        FileClose(journal);
        if (!ok)
            return -1;
        FileDelete(path);
        return 2;
    }
    // The moved bytes go back before anything else: the saved stretches cover what they read.
    if (ok && h.wj_Version == kMoveVersion)
        ok = MoveBack(target, journal, move);
    int64_t at = body;
    for (const Span& span : Spans(h)) {
        ok = ok && CopyBytes(journal, at, target, span.at, span.bytes, nullptr);
        at += span.bytes;
    }
    ok = ok && FileSetSize(target, h.wj_FileSize) && FileSync(target);
    if (target)
        FileClose(target);
    FileClose(journal);
    if (!ok)
        return -1;
    FileDelete(path);
    return 1;
}

// What a step may change in memory about the files it journals, as it was when the step
// began: the lengths and the places of the chunks around the samples.
struct SavedChannel {
    int32_t length = 0;
    int32_t bits = 0;  // a step that rewrites the file's layout gives the record other bits
    ChunkInfo riff{}, fmt{}, data{};
    int64_t tailOffset = 0, tailBytes = 0, factOffset = 0;
    WavJournalMove move{};  // a move step's record as its journal holds it
    WavJournalFinish finish{};  // and how the step ends, for a journal of version 4
};
struct SavedStep {
    int32_t length = 0;
    int64_t failures = 0;  // FileChangeFailureCount once the journals were on the disk
    std::vector<std::pair<SampleInfo*, SavedChannel>> channels;
    std::optional<WavMove> move;  // a move step's move, in frames
    bool moved = false;           // and whether the files stand moved
    bool everyFile = false;       // a step that rewrites the files' layout (WJ_EVERY_FILE)
    int32_t kind = WJ_EDIT;
    bool forward = false;         // the journals are of version 4: they hold no dropped frames
    ProjektInfo* kept = nullptr;  // where the dropped frames are kept meanwhile (from frame 0)
};
std::map<const ProjektInfo*, SavedStep>& Steps()
{
    static std::map<const ProjektInfo*, SavedStep> steps;
    return steps;
}

// The channel of the copy that keeps a version 4 step's dropped frames for its i-th channel.
SampleInfo* KeptChannel(const SavedStep& step, size_t i)
{
    if (!step.forward || !step.kept)
        return nullptr;
    size_t n = 0;
    for (SampleInfo* k : ListItems<SampleInfo>(step.kept->pi_Samples))
        if (n++ == i)
            return k;
    return nullptr;
}

void Remember(ProjektInfo* project, const std::vector<SampleInfo*>& channels, const std::vector<WavJournalMove>& moves,
              const WavMove* move, const std::vector<WavJournalFinish>& finishes, int32_t kind, bool everyFile)
{
    SavedStep step;
    step.everyFile = everyFile;
    step.kind = kind;
    step.forward = !finishes.empty() && finishes.size() == moves.size();
    if (move && moves.size() == channels.size())
        step.move = *move;
    step.length = project->pi_Length;
    for (SampleInfo* s : channels) {
        const SampleFile* f = s->si_Extension;
        SavedChannel c;
        c.length = s->si_Length;
        c.bits = s->si_Bits;
        c.riff = f->sf_RiffChunk;
        c.fmt = f->sf_FmtChunk;
        c.data = f->sf_DataChunk;
        c.tailOffset = f->sf_TailOffset;
        c.tailBytes = f->sf_TailBytes;
        c.factOffset = f->sf_FactOffset;
        if (step.move)
            c.move = moves[step.channels.size()];
        if (step.move && step.forward)
            c.finish = finishes[step.channels.size()];
        step.channels.emplace_back(s, c);
    }
    step.failures = FileChangeFailureCount();
    Steps()[project] = std::move(step);
}

// The record forgets what its pages held, so the next visit reads the file as it is now.
void ForgetPages(SampleInfo* s)
{
    DropDirtyPagesForSI(s);
    FreeAllPagesForSI(s);
    for (BlockEntry* b : ListItems<BlockEntry>(s->si_BlockList))
        b->be_Flags &= ~BE_OVERWRITE;
}

int64_t FrameBytes(const SampleInfo* s)
{
    return int64_t(std::max(1, s->si_Channels)) * s->si_FileBytesPerSample;
}

// The move records of a move step, one a channel, or none when the step journals as any
// other: a channel that is not an audio file of its own, two channels in one file, a journal
// left by an earlier step, a move by a short distance before a long stretch (more chunks, each
// forced onto the disk, would cost more than saving the stretch).
std::vector<WavJournalMove> MoveRecords(ProjektInfo* project, const std::vector<SampleInfo*>& channels,
                                        const WavMove* move)
{
    std::vector<WavJournalMove> out;
    size_t all = 0;
    for (SampleInfo* s : ListItems<SampleInfo>(project->pi_Samples))
        all += s != nullptr;
    if (!move || move->frames < 0 || move->from < 0 || move->to < 0 || move->from == move->to ||
        channels.size() != all)
        return out;
    std::set<std::string> files;
    for (const SampleInfo* s : channels) {
        const SampleFile* f = s->si_Extension;
        // Each file moves once.
        if (!files.insert(FileResolveCase(f->sf_Path)).second)
            return {};
        const int64_t frame = FrameBytes(s);
        WavJournalMove m{};
        m.wm_Source = int64_t(f->sf_DataOffset) + int64_t(move->from) * frame;
        m.wm_Target = int64_t(f->sf_DataOffset) + int64_t(move->to) * frame;
        m.wm_Bytes = int64_t(move->frames) * frame;
        const int64_t distance = std::abs(m.wm_Target - m.wm_Source);
        m.wm_Chunk = std::max<int64_t>(1, std::min(distance, WavMoveChunkBytes));
        const int64_t dataEnd = int64_t(f->sf_DataOffset) + int64_t(s->si_Length) * s->si_FileBytesPerSample;
        if (m.wm_Source + m.wm_Bytes > dataEnd || ChunkCount(m) > kWavMoveMaxChunks ||
            JournalStandsAt(WavJournalPath(f->sf_Path)))
            return {};
        m.wm_Moving = -1;
        m.wm_Sum = MoveSum(m);
        out.push_back(m);
    }
    return out;
}

// How a delete's file ends, for a journal of version 4; false when the file is not one the
// finish record can describe (its sizes, chunks or format are not what the step writes back, or
// the move does not take everything behind the range): the step then journals the dropped frames.
bool FinishRecord(const SampleInfo* s, const WavJournalMove& m, WavJournalFinish* out)
{
    const SampleFile* f = s->si_Extension;
    if (!(s->si_Flags & MEM_WAVEHEADER) || m.wm_Target >= m.wm_Source || f->sf_DataOffset < 12)
        return false;
    OsFile* in = FileOpen(f->sf_Path, FileAccessRead);
    if (!in)
        return false;
    const int64_t fileSize = FileGetSize(in);
    FileClose(in);
    const int64_t dataOffset = f->sf_DataOffset;
    const int64_t dataBytes = int64_t(s->si_Length) * s->si_FileBytesPerSample;
    const int64_t dataEnd = dataOffset + dataBytes;
    const int64_t pad = dataBytes & 1;
    const bool tailFits = f->sf_TailBytes > 0
                              ? f->sf_TailOffset == dataEnd + pad && f->sf_TailOffset + f->sf_TailBytes == fileSize
                              : fileSize == dataEnd + pad;
    const PcmWaveFormat& w = f->sf_Format;
    if (int64_t(f->sf_DataChunk.ck_DataOffset) != dataOffset || int64_t(f->sf_DataChunk.ck_Size) != dataBytes ||
        int64_t(f->sf_RiffChunk.ck_Size) + 8 != fileSize || !tailFits || f->sf_FmtChunk.ck_DataOffset >= dataOffset ||
        (f->sf_FactOffset != 0 && f->sf_FactOffset + 4 > dataOffset) || m.wm_Source + m.wm_Bytes != dataEnd ||
        w.wf_SamplesPerSec != uint32_t(s->si_SampleRate) || w.wf_Channels != s->si_Channels ||
        w.wf_BitsPerSample != s->si_Bits)
        return false;
    WavJournalFinish r{};
    r.wf_DataSizeAt = dataOffset - 4;
    r.wf_DataBytes = dataBytes - (m.wm_Source - m.wm_Target);
    r.wf_TailAt = dataOffset + r.wf_DataBytes + (r.wf_DataBytes & 1);
    r.wf_FileSize = r.wf_TailAt + (f->sf_TailBytes > 0 ? f->sf_TailBytes : 0);
    r.wf_FactAt = f->sf_FactOffset;
    r.wf_Frames = uint32_t(r.wf_DataBytes / FrameBytes(s));
    r.wf_Sum = FinishSum(r);
    *out = r;
    return true;
}

// Writes the dropped frames of a move back into their place in the file, from the record that
// keeps them (from its frame 0 on): what its pages hold, in the file's own sample format.
bool WriteKeptFrames(OsFile* file, const SampleInfo* s, SampleInfo* kept, const WavJournalMove& m)
{
    const int32_t elem = s->si_BytesPerSample, fileBytes = s->si_FileBytesPerSample;
    const bool packed24 = fileBytes == 3 && elem == 4;
    if (!kept || kept->si_BytesPerSample != elem || (!packed24 && fileBytes != elem) || elem <= 0)
        return false;
    const int64_t values = (m.wm_Source - m.wm_Target) / fileBytes;
    if (values <= 0)
        return true;
    if (values > kept->si_Length)
        return false;
    const int32_t abortCheck = AbortCheckOn;
    AbortCheckOn = 0;
    VPointer* vp = CreateVPointer(kept, 0, VP_READ, elem, VP_HERE, 0);
    bool ok = vp != nullptr;
    std::vector<uint8_t> out;
    int64_t at = m.wm_Target;
    for (int64_t left = values; ok && left > 0;) {
        const int64_t n = std::min<int64_t>(left, (vp->vp_BlockEnd - vp->vp_Pos) / elem);
        if (n <= 0) {
            ok = false;
            break;
        }
        out.resize(size_t(n * elem));
        if (packed24) {
            FloatToPacked24(reinterpret_cast<const float*>(vp->vp_Pos), out.data(), int32_t(n * elem));
        } else {
            std::memcpy(out.data(), vp->vp_Pos, size_t(n * elem));
            // The pages hold 8-bit samples signed, the file unsigned.
            if (elem == 1)
                for (uint8_t& b : out)
                    b ^= 0x80;
        }
        ok = FileWriteAt(file, at, out.data(), n * fileBytes) == n * fileBytes;
        at += n * fileBytes;
        left -= n;
        vp->vp_Pos += n * elem;
        if (ok && left > 0)
            ok = NextPage(vp) != 0;
    }
    FreeVPointer(vp, VP_HERE);
    AbortCheckOn = abortCheck;
    return ok;
}

// Takes a move back; a version 4 move (`kept` names where its dropped frames are) puts them back
// from there once every chunk is back, before the record says that nothing is moved: until then
// the next open would finish the step.
bool MoveBackWith(OsFile* file, OsFile* journal, WavJournalMove& m, const SampleInfo* s, SampleInfo* kept)
{
    if (!kept || m.wm_Moving < 0)
        return MoveBack(file, journal, m);
    return MoveBack(file, journal, m, true) && WriteKeptFrames(file, s, kept, m) && FileSync(file) &&
           SetMoving(journal, m, -1);
}

// Moves (or moves back) one channel file with its journal's record; `overview` follows a move
// towards the start.
bool MoveFile(const SampleInfo* s, WavJournalMove& m, bool back, SampleInfo* kept, OverviewStream* overview = nullptr)
{
    const SampleFile* f = s->si_Extension;
    const std::string journalPath = WavJournalPath(f->sf_Path);
    OsFile* file = FileOpen(f->sf_Path, FileAccessReadWrite);
    OsFile* journal = file ? FileOpen(journalPath.c_str(), FileAccessReadWrite) : nullptr;
    bool ok = journal != nullptr;
    if (ok && !back) {
        ok = MoveForward(file, journal, m, overview);
        // A move that stopped half way goes back at once: what the step does next (a delete cuts
        // the file behind the moved bytes) would otherwise cut bytes that stand nowhere else.
        if (!ok)
            MoveBackWith(file, journal, m, s, kept);
    } else if (ok) {
        ok = MoveBackWith(file, journal, m, s, kept);
    }
    if (journal)
        FileClose(journal);
    if (file)
        FileClose(file);
    return ok;
}

}  // namespace

int WavJournalStands(const char* file)
{
    return file && JournalStandsAt(WavJournalPath(file)) ? 1 : 0;
}

std::string WavJournalPath(const char* file)
{
    // Named after the file as it is spelled on disk, whatever spelling the project uses for it.
    return FileResolveCase(file ? file : "") + ".zjr";
}

int ParseWavJournalHead(const uint8_t* data, size_t size, int64_t journalBytes, WavJournalHead* out)
{
    if (!data || !out || size < kWavJournalHeadV1)
        return 0;
    WavJournalHead h{};
    std::memcpy(&h, data, kWavJournalHeadV1);
    if ((h.wj_Version == kVersion || HasMove(h.wj_Version)) && size >= sizeof h)
        std::memcpy(&h, data, sizeof h);
    h.wj_Name[sizeof h.wj_Name - 1] = 0;
    if (h.wj_Version == 1)
        h.wj_To = h.wj_TailFrom = h.wj_FileSize;
    *out = h;
    if (std::memcmp(h.wj_Magic, kMagic, sizeof kMagic) != 0 || h.wj_Complete != kWavJournalComplete)
        return 0;
    if (h.wj_Version != 1 && !((h.wj_Version == kVersion || HasMove(h.wj_Version)) && size >= sizeof h))
        return 0;
    // A RIFF file ends below 4 GB: a head that names more would grow the file on the way back.
    if (h.wj_FileSize < 0 || h.wj_FileSize > (int64_t(1) << 32) || h.wj_HeadBytes < 0 ||
        h.wj_HeadBytes > h.wj_From || h.wj_From > h.wj_To || h.wj_To > h.wj_TailFrom ||
        h.wj_TailFrom > h.wj_FileSize)
        return 0;
    const int64_t saved = h.wj_HeadBytes + (h.wj_To - h.wj_From) + (h.wj_FileSize - h.wj_TailFrom);
    return journalBytes - SavedFrom(h.wj_Version) == saved ? 1 : 0;
}

const char* InPlaceFileOf(const ProjektInfo* project)
{
    const std::vector<SampleInfo*> channels = JournaledChannels(const_cast<ProjektInfo*>(project));
    return channels.empty() ? nullptr : channels.front()->si_Extension->sf_Path;
}

int BeginWavStep(ProjektInfo* project, int32_t fromFrame, int32_t step, int32_t toFrame, const WavMove* move)
{
    const bool everyFile = (step & WJ_EVERY_FILE) != 0;
    const std::vector<SampleInfo*> channels = JournaledChannels(project, everyFile);
    step &= ~WJ_EVERY_FILE;
    if (channels.empty() || WavJournalsOffForMeasuring)
        return 1;
    // The journal saves what is on the disk: what only the pages hold goes there first.
    bool ok = WriteAllPagesForProjekt(project) != 0;
    const std::vector<WavJournalMove> moves = ok ? MoveRecords(project, channels, move) : std::vector<WavJournalMove>{};
    // A delete whose files end as the finish record says journals no samples: the step says
    // where it keeps them (KeepDroppedFrames) before it moves, or the move saves them first.
    std::vector<WavJournalFinish> finishes;
    for (size_t i = 0; i < moves.size(); ++i) {
        WavJournalFinish r{};
        if (!FinishRecord(channels[i], moves[i], &r)) {
            finishes.clear();
            break;
        }
        finishes.push_back(r);
    }
    std::vector<const SampleInfo*> written;
    const SampleInfo* failed = channels.front();
    for (SampleInfo* s : channels) {
        const SampleFile* f = s->si_Extension;
        const std::string path = WavJournalPath(f->sf_Path);
        // Listed for the next start first: a step the start could not put back does not begin.
        if (ok && !NoteJournaledFile(f->sf_Path)) {
            ok = false;
            failed = s;
        }
        // A journal of a step that could not be finished is older and still says how the
        // file was before it: it stays and covers this step too. One of a step that ended (it
        // could not be deleted) gives way to this step's.
        if (!ok || JournalStandsAt(path))
            continue;
        const int64_t frameBytes = int64_t(std::max(1, s->si_Channels)) * s->si_FileBytesPerSample;
        const int64_t from = int64_t(f->sf_DataOffset) + int64_t(std::max(0, fromFrame)) * frameBytes;
        // A step that keeps the length overwrites its stretch and, when it writes the header,
        // possibly what stands behind the samples: those are saved, the rest stays as it is.
        const int64_t dataEnd = int64_t(f->sf_DataOffset) + int64_t(s->si_Length) * s->si_FileBytesPerSample;
        const int64_t to = toFrame < 0 ? -1 : int64_t(f->sf_DataOffset) + int64_t(toFrame) * frameBytes;
        if (!moves.empty()) {
            // A move saves only what it drops: a delete the stretch it takes out, an insert
            // nothing but what stands behind the samples.
            const WavJournalMove& m = moves[written.size()];
            const bool drops = m.wm_Target < m.wm_Source && finishes.empty();
            const int64_t dropFrom = drops ? m.wm_Target : dataEnd;
            const int64_t dropTo = drops ? m.wm_Source : dataEnd;
            ok = WriteJournal(f->sf_Path, f->sf_DataOffset, dropFrom, dropTo, dataEnd, step, &m,
                              finishes.empty() ? nullptr : &finishes[written.size()]);
        } else {
            ok = WriteJournal(f->sf_Path, f->sf_DataOffset, from, to, dataEnd, step);
        }
        if (ok)
            written.push_back(s);
        else
            failed = s;
    }
    if (ok) {
        Remember(project, channels, moves, move, finishes, step, everyFile);
        return 1;
    }
    for (const SampleInfo* s : written)
        DeleteJournal(s);
    if (HoldFileError(MMERR_CANNOTWRITE, failed->si_Extension->sf_Path))
        return 0;
    // A write-protected folder, or one the user may not write in, is no full disk: the user can
    // do something about each, but only when told which.
    const std::string onDisk = FileResolveCase(failed->si_Extension->sf_Path);
    if (RefusalOfFolder(onDisk.c_str()) == FolderNoPermission) {
        Tell(IdsJournalFolderNoPermission,
             "Die Datei\n%s\nkann nicht bearbeitet werden: in ihrem Ordner fehlt die Schreibberechtigung, und "
             "die Sicherungskopie für die Bearbeitung wird neben der Datei angelegt.\nDie Bearbeitung wurde "
             "nicht ausgeführt.",
             onDisk.c_str());
        return 0;
    }
    if (!FolderTakesFiles(failed->si_Extension->sf_Path)) {
        Tell(IdsJournalFolderLocked,
             "Die Datei\n%s\nkann nicht bearbeitet werden: ihr Ordner ist schreibgeschützt, und die "
             "Sicherungskopie für die Bearbeitung wird neben der Datei angelegt.\nDie Bearbeitung wurde nicht "
             "ausgeführt.",
             FileResolveCase(failed->si_Extension->sf_Path).c_str());
        return 0;
    }
    Tell(IdsJournalFailed,
         "Die Sicherungskopie für die Bearbeitung von\n%s\nkonnte nicht geschrieben werden (ist die Festplatte "
         "voll?).\nDie Bearbeitung wurde nicht ausgeführt.",
         failed->si_Extension->sf_Path);
    return 0;
}

void KeepDroppedFrames(ProjektInfo* project, ProjektInfo* copy, int32_t from, int32_t to)
{
    const auto found = Steps().find(project);
    if (found == Steps().end() || !copy || !found->second.forward || found->second.moved || !found->second.move)
        return;
    SavedStep& step = found->second;
    const WavMove& m = *step.move;
    if (m.to != from || m.from != to || m.to >= m.from)
        return;
    // The copy holds the frames in the project's own layout and format, channel by channel.
    std::vector<SampleInfo*> kept;
    for (SampleInfo* k : ListItems<SampleInfo>(copy->pi_Samples))
        kept.push_back(k);
    if (kept.size() != step.channels.size())
        return;
    for (size_t i = 0; i < kept.size(); ++i) {
        const SampleInfo* s = step.channels[i].first;
        const int32_t width = std::max(1, s->si_Channels);
        if (kept[i]->si_BytesPerSample != s->si_BytesPerSample || std::max(1, kept[i]->si_Channels) != width ||
            kept[i]->si_Length < (to - from) * width)
            return;
    }
    step.kept = copy;
}

int MoveJournaledFrames(ProjektInfo* project, int32_t from, int32_t to, int32_t frames)
{
    const auto found = Steps().find(project);
    if (found == Steps().end() || !found->second.move)
        return -1;
    SavedStep& step = found->second;
    const WavMove m = *step.move;
    const bool forward = !step.moved && m.from == from && m.to == to && m.frames == frames;
    const bool back = step.moved && m.from == to && m.to == from && m.frames == frames;
    if (!forward && !back)
        return -1;
    bool ok = true;
    // Dropped frames that are kept nowhere else go into the journals before the move writes over
    // them: each journal is written anew, with them, beside the old one and then put in its place.
    if (forward && step.forward && !step.kept) {
        for (auto& [s, c] : step.channels) {
            const SampleFile* f = s->si_Extension;
            const std::string journal = WavJournalPath(f->sf_Path), fresh = journal + ".new";
            const int64_t dataEnd = int64_t(f->sf_DataOffset) + int64_t(s->si_Length) * s->si_FileBytesPerSample;
            ok = ok &&
                 WriteJournal(f->sf_Path, f->sf_DataOffset, c.move.wm_Target, c.move.wm_Source, dataEnd,
                              step.kind, &c.move, nullptr, fresh.c_str()) &&
                 FileReplace(fresh.c_str(), journal.c_str());
        }
        if (!ok)
            return 0;
        step.forward = false;
    }
    size_t index = 0;
    for (auto& [s, c] : step.channels) {
        SampleFile* f = s->si_Extension;
        // The move reads the file: what only the pages hold goes there first, and the pages
        // are read anew afterwards.
        ok = WriteAllPagesForSI(s) != 0 && ok;
        ForgetPages(s);
        if (f->sf_File)
            MMFlush(f->sf_File);
        const int64_t w = std::max(1, s->si_Channels);
        // A move towards the start has every moved value in hand once: the overview of where
        // it writes is built from them, when the file holds the values as the pages do.
        std::optional<OverviewStream> overview;
        if (forward && to < from && s->si_FileBytesPerSample == s->si_BytesPerSample)
            overview.emplace(s, int64_t(to) * w, (int64_t(to) + frames) * w);
        ok = ok && MoveFile(s, c.move, back, KeptChannel(step, index++),
                            overview && overview->Usable() ? &*overview : nullptr);
        f->sf_Changed = 1;
        if (f->sf_File)
            MMFlush(f->sf_File);
        // The overview of what now stands where the move wrote (the stream left the groups at
        // its two ends to be built from the file).
        const int32_t first = back ? std::min(from, to) : to;
        const int32_t end = back ? std::max(from, to) + frames : to + frames;
        if (ok && overview && overview->Complete()) {
            overview.reset();
            BuildSubSample(s, int32_t(first * w), 1, 0);
            BuildSubSample(s, int32_t(end * w - 1), 1, 0);
        } else {
            overview.reset();
            BuildSubSample(s, int32_t(first * w), int32_t((end - first) * w), 0);
        }
        BuildWholeSubSample(s, 0);
    }
    // A move that failed went back where it could.
    step.moved = forward && ok;
    return ok ? 1 : 0;
}

int EndWavStep(ProjektInfo* project)
{
    // The files the step began with (a step on every channel file journals more than the
    // audio files of their own).
    const auto begun = Steps().find(project);
    const std::vector<SampleInfo*> channels =
        JournaledChannels(project, begun != Steps().end() && begun->second.everyFile);
    if (channels.empty())
        return 1;
    if (!WriteAllPagesForProjekt(project))
        return 0;
    for (SampleInfo* s : channels)
        if (s->si_Extension->sf_File && MMSync(s->si_Extension->sf_File) != MM_NOERROR)
            return 0;
    // A page written back in passing (to make room in the cache) or a header write whose
    // result nobody checked may have failed during the step: the file is then not what the
    // project shows, whatever the last writes say.
    const auto saved = Steps().find(project);
    if (saved != Steps().end() && FileChangeFailureCount() != saved->second.failures)
        return 0;
    // The step is whole once no journal of it can take it back. A first journal that can be
    // neither removed nor marked leaves the step to be taken back while the program runs, from
    // its journals, all still there; once one has ended, the others are ended as far as they
    // can be.
    bool first = true;
    for (SampleInfo* s : channels) {
        if (!EndJournal(s) && first)
            return 0;
        first = false;
    }
    if (saved != Steps().end())
        Steps().erase(saved);
    return 1;
}

int RollBackWavStep(ProjektInfo* project)
{
    const auto found = Steps().find(project);
    if (found == Steps().end())
        return 0;
    const SavedStep saved = std::move(found->second);
    Steps().erase(found);
    bool ok = true;
    const char* named = nullptr;
    std::vector<SampleInfo*> relaid;
    {
        QuietFileWriteErrors quiet;
        size_t index = 0;
        for (const auto& [s, c] : saved.channels) {
            SampleInfo* kept = KeptChannel(saved, index++);
            SampleFile* f = s->si_Extension;
            if (!f)
                continue;
            ForgetPages(s);
            if (s->si_SubSample)
                ForgetPages(s->si_SubSample);
            // The file's old layout comes back with its bytes.
            if (c.bits && (s->si_Bits != c.bits || saved.everyFile)) {
                for (SampleInfo* level = s; level; level = level->si_SubSample)
                    SetSampleFormat(level, c.bits, level->si_BytesPerSample);
                relaid.push_back(s);
            }
            // Moved bytes go back before the record's old length may cut the file behind them.
            if (saved.move && c.move.wm_Moving >= 0) {
                if (f->sf_File)
                    MMFlush(f->sf_File);
                SavedChannel moved = c;
                ok = MoveFile(s, moved.move, true, kept) && ok;
            }
            // The record takes its old length first (that may cut or grow the file), then the
            // journal puts back every byte of the file as it was, its length too.
            // A length change the step left half done cut the blocks but not the length.
            const BlockEntry* last = FindLastBlockEntry(s);
            s->si_Length = last ? last->be_End : 0;
            SetSampleSize(s, c.length);
            f->sf_RiffChunk = c.riff;
            f->sf_FmtChunk = c.fmt;
            f->sf_DataChunk = c.data;
            f->sf_TailOffset = c.tailOffset;
            f->sf_TailBytes = c.tailBytes;
            f->sf_FactOffset = c.factOffset;
            ok = PutJournalBack(f->sf_Path, false) == 1 && ok;
            if (f->sf_File)
                MMFlush(f->sf_File);
            f->sf_FailShown = 0;
            if (!named)
                named = f->sf_Path;
        }
        project->pi_Length = saved.length;
        // An overview file of the other width is sized and built anew from the channel.
        for (SampleInfo* s : relaid) {
            SampleInfo* level1 = s->si_SubSample;
            SampleFile* own = level1 ? level1->si_Extension : nullptr;
            if (own && own->sf_File)
                SetFileSize(&own->sf_File, int64_t(level1->si_Length) * level1->si_FileBytesPerSample + own->sf_DataOffset,
                            own->sf_Path);
            if (level1)
                BuildSubSample(s, 0, s->si_Length, 0);
        }
        if (const OverviewBuildFn build = CurrentOverviewBuild())
            for (const auto& [s, c] : saved.channels)
                if (s->si_SubSample)
                    build(s->si_SubSample, 0, s->si_SubSample->si_Length, 0);
    }
    if (named)
        ShowFileError(MMERR_CANNOTWRITE, named);
    if (!ok && named)
        Tell(IdsJournalNotApplied,
             "Die Datei\n%s\nwurde bei einer unterbrochenen Bearbeitung verändert und konnte nicht "
             "wiederhergestellt werden.\nDie Sicherungskopie liegt daneben (Endung .zjr).",
             named);
    return ok ? 1 : 0;
}

int RecoverWavJournalQuietly(const char* file)
{
    if (!file)
        return 0;
    // A journal being written anew when the program ended (the one it was to replace stands).
    const std::string fresh = WavJournalPath(file) + ".new";
    if (FileExists(fresh.c_str()))
        FileDelete(fresh.c_str());
    return PutJournalBack(file, true);
}

int RecoverWavJournal(const char* file)
{
    if (!file)
        return 0;
    const int put = RecoverWavJournalQuietly(file);
    if (put < 0) {
        // Told once a session: the opens of a project reach its files by more than one road.
        static std::set<std::string> told;
        if (!told.insert(FileResolveCase(file)).second)
            return -1;
        Tell(IdsJournalNotApplied,
             "Die Datei\n%s\nwurde bei einer unterbrochenen Bearbeitung verändert und konnte nicht "
             "wiederhergestellt werden.\nDie Sicherungskopie liegt daneben (Endung .zjr).",
             file);
        return -1;
    }
    if (put == 0)
        return 0;
    if (put == 2) {
        Tell(IdsJournalFinished,
             "Die Bearbeitung der Datei\n%s\nwurde unterbrochen, als das Programm endete.\nSie wurde beim Öffnen "
             "zu Ende geführt.",
             file);
        return 2;
    }
    Tell(IdsJournalRecovered,
         "Die Bearbeitung der Datei\n%s\nwurde unterbrochen, als das Programm endete.\nDie Datei wurde auf den "
         "Stand vor dieser Bearbeitung zurückgesetzt.",
         file);
    return 1;
}

// The list of edited files ------------------------------------------------------------------
//
// A text file in the program's folder of the state folder, one line "J <file>" for each file
// a step was journaled for in this run, the file's path absolute, its folder without links and
// every part as the disk spells it. Lines are only added (each forced onto the disk before the
// journal is written), never taken out: a listed file whose journal is gone needs nothing.

namespace {

constexpr char kEditedList[] = "edited.lst";
constexpr int64_t kEditedListMaxBytes = int64_t(4) << 20;

std::vector<std::pair<std::string, int>> gPutBackAtStart;

// A file's path as the list names it: absolute, its folder resolved without links, its
// name as the disk spells it. Empty when the folder cannot be resolved.
std::string ListedSpelling(const char* file)
{
    const std::string onDisk = FileResolveCase(file);
    const size_t slash = onDisk.rfind('/');
    if (slash == std::string::npos || slash + 1 >= onDisk.size())
        return {};
    char real[PATH_MAX];
    if (!::realpath(slash == 0 ? "/" : onDisk.substr(0, slash).c_str(), real))
        return {};
    return std::string(real) + (std::strcmp(real, "/") == 0 ? "" : "/") + onDisk.substr(slash + 1);
}

// The files a program's list names (at most kEditedListMaxBytes of it are read; a list that is
// no regular file names nothing).
std::vector<std::string> ListedFiles(const std::string& folder)
{
    const std::string path = folder + (folder.empty() || folder.back() == '/' ? "" : "/") + kEditedList;
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return {};
    struct stat st {};
    std::string text;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= kEditedListMaxBytes) {
        text.resize(size_t(st.st_size));
        size_t got = 0;
        while (got < text.size()) {
            const ssize_t n = ::read(fd, text.data() + got, text.size() - got);
            if (n <= 0)
                break;
            got += size_t(n);
        }
        text.resize(got);
    }
    ::close(fd);
    return ParseEditedFilesList(text);
}

} // namespace

std::vector<std::string> ParseEditedFilesList(std::string_view text)
{
    std::vector<std::string> files;
    for (size_t at = 0; at < text.size();) {
        const size_t end = text.find('\n', at);
        if (end == std::string_view::npos)
            break; // a line cut by a kill names nothing
        const std::string_view line = text.substr(at, end - at);
        at = end + 1;
        if (line.size() > 3 && line[0] == 'J' && line[1] == ' ' && line[2] == '/' &&
            line.find_first_of(std::string_view("\r\0", 2)) == std::string_view::npos)
            files.emplace_back(line.substr(2));
    }
    return files;
}

bool NoteJournaledFile(const char* file)
{
    static pid_t notedBy = 0;
    static std::set<std::string> noted;
    if (notedBy != ::getpid()) {
        // A forked child has a folder of its own, which names nothing yet.
        noted.clear();
        notedBy = ::getpid();
    }
    if (!file)
        return true;
    const std::string path = ListedSpelling(file);
    if (path.empty() || path.find_first_of("\r\n") != std::string::npos || noted.count(path))
        return true;
    const std::string folder = GetOwnStateFolder();
    if (folder.empty())
        return false;
    // Through the file layer, as the journal is: the line is on the disk before the journal.
    const std::string list = folder + kEditedList;
    const bool fresh = !FileExists(list.c_str());
    OsFile* out = fresh ? FileCreate(list.c_str()) : FileOpen(list.c_str(), FileAccessReadWrite);
    if (!out)
        return false;
    const std::string line = "J " + path + "\n";
    const int64_t at = FileGetSize(out);
    bool ok = at >= 0 && FileWriteAt(out, at, line.data(), int64_t(line.size())) == int64_t(line.size()) &&
              FileSync(out);
    ok = FileClose(out) && ok;
    if (ok && fresh)
        ok = FileSyncFolder(folder.c_str()) != 0;
    if (ok)
        noted.insert(path);
    return ok;
}

void PutBackInterruptedWavEdits()
{
    std::set<std::string> live;
    VisitProgramStateFolders([&](const std::string& folder, bool runs) {
        for (const std::string& file : ListedFiles(folder)) {
            if (runs) {
                live.insert(file);
                continue;
            }
            // A file a running program edits is its own; one already put back needs nothing.
            if (live.count(file) || !FileExists(WavJournalPath(file.c_str()).c_str()))
                continue;
            struct stat st {};
            if (::lstat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || ListedSpelling(file.c_str()) != file)
                continue;
            const int put = RecoverWavJournalQuietly(file.c_str());
            if (put != 0)
                gPutBackAtStart.emplace_back(file, put);
            // A journal that could not be applied stays beside the file: this program lists it
            // now, so that a start after it tries again should it end without its next open.
            if (put < 0)
                NoteJournaledFile(file.c_str());
            live.insert(file); // listed by two ended programs: once
        }
    });
}

std::vector<std::pair<std::string, int>> TakeWavsPutBackAtStart()
{
    std::vector<std::pair<std::string, int>> files;
    files.swap(gPutBackAtStart);
    return files;
}
