// WAV metadata: markers, ranges, loop, INFO texts and the time-signature block.

#include "store/RecordCopy.h"
#include "store/WavMeta.h"

#include <cstdio>
#include <cstring>
#include <unordered_map>
#include <utility>
#include <vector>

#include "store/FileErrors.h"
#include "store/FilePrim.h"
#include "store/PlayList.h"
#include "store/Projekt.h"
#include "store/RiffWalk.h"
#include "store/SampleInfo.h"

namespace {

// These codes are compared with what Le32 reads from the file, so their first character is the
// lowest byte. An id is four characters long, which is why "cue " carries its blank.
constexpr FOURCC kWave = FourCC("WAVE");
constexpr FOURCC kSmpl = FourCC("smpl");
constexpr FOURCC kCue = FourCC("cue ");
constexpr FOURCC kAdtl = FourCC("adtl");
constexpr FOURCC kLabl = FourCC("labl");
constexpr FOURCC kLtxt = FourCC("ltxt");
constexpr FOURCC kInfo = FourCC("INFO");
constexpr FOURCC kLpkt = FourCC("lpkt");
constexpr FOURCC kData = FourCC("data");

// Names of markers and ranges hold this many bytes and the terminator.
constexpr int32_t kNameBytes = 29;
// A cue chunk may claim millions of points; markers are kept sorted one by one, so
// a file could make opening take hours. No real file has nearly this many.
constexpr int32_t kMaxCuePoints = 16384;

// Reads four characters without looking for a terminator, so each tag in kInfoTags must have at
// least that many.
FOURCC TagId(const char* tag) { return MakeFourCC(tag[0], tag[1], tag[2], tag[3]); }

// Creates a chunk of known size with its header, or a list; 0 or the error shown.
int32_t CreateChunk(MMFile* file, ChunkInfo* chunk, FOURCC id, FOURCC listType)
{
    *chunk = ChunkInfo{};
    // A list type other than 0 decides for a list, and `id` is then not used. Either way the chunk
    // stays open until AscendChunk closes it.
    if (listType) {
        chunk->ck_Type = listType;
        return MMCreateChunk(file, chunk, MM_CREATELIST);
    }
    chunk->ck_Id = id;
    return MMCreateChunk(file, chunk, 0);
}

// True only when the whole count was written; a partial write counts as a failure.
bool WriteBytes(MMFile* file, const void* data, int32_t count, const char* path)
{
    return WriteFileChecked(file, data, count, path, 1) == count;
}

// Takes 64 bits so that a large file value, or a position plus a length, arrives here without
// wrapping. The result lies in [0, pi_Length]: with a length of 1000, 4294967295 becomes 1000, one
// past the last frame.
int32_t ClampPosition(int64_t position, const ProjektInfo* project)
{
    if (position < 0)
        return 0;
    return position > project->pi_Length ? project->pi_Length : int32_t(position);
}

// Lookups by cue id for one read: the first entry with each id, as the linear
// search would find it, without a search per label.
struct CueIndex {
    // The pointers are borrowed: the entries belong to the project's lists and must stay there
    // while the index is in use.
    std::unordered_map<int32_t, PlayListEntry*> markers;
    std::unordered_map<int32_t, PlayListEntry*> ranges;
};

// Turns each 24-byte cue record into a marker of the project and files it under its cue id, so
// that ReadAdtlList can later name it or build a range from it.
void ReadCuePoints(ProjektInfo* project, MMFile* file, const RiffChunkPos& chunk, CueIndex& index)
{
    if (chunk.rc_Avail < 4)
        return;
    uint8_t countBytes[4];
    if (ReadAt(file, chunk.rc_Data, countBytes, 4) != 4)
        return;
    int64_t count = Le32(countBytes);
    // The claimed count is cut to the records that are present: with 100 bytes available, (100 -
    // 4) / 24 leaves 4, whatever the chunk says.
    const int64_t fit = (chunk.rc_Avail - 4) / 24;
    if (count > fit)
        count = fit;
    if (count > kMaxCuePoints)
        count = kMaxCuePoints;
    // Allocated only after both limits, so a false count cannot ask for more than 16384 * 24 =
    // 393216 bytes.
    std::vector<uint8_t> points(size_t(count) * 24);
    // All records are read at once; a short read creates no marker at all rather than some from
    // incomplete data.
    if (count <= 0 || ReadAt(file, chunk.rc_Data + 4, points.data(), int32_t(points.size())) != int32_t(points.size()))
        return;
    for (int64_t i = 0; i < count; ++i) {
        const uint8_t* p = points.data() + i * 24;
        const int32_t id = int32_t(Le32(p));
        char name[16];
        // The id as a decimal number is the name until a label replaces it. The longest,
        // "-2147483648", has 11 characters and fits.
        std::snprintf(name, sizeof name, "%ld", static_cast<long>(id));
        RangeEntryDesc desc{};
        // A marker is an entry whose left and right are equal. The position is taken from offset 4
        // of the record, where WriteWaveInfoChunks puts it too.
        desc.rd_Left = desc.rd_Right = ClampPosition(Le32(p + 4), project);
        desc.rd_Name = name;
        PlayListEntry* marker = NewCursorEntry(project, &desc);
        if (!marker)
            return;
        marker->pl_CueId = id;
        // emplace keeps an entry that is already there. A second marker with the same id still
        // joins the project, but labels go to the first.
        index.markers.emplace(id, marker);
    }
}

// Walks the sub-chunks of an INFO list and stores each text whose id is in kInfoTags under that
// tag's slot; other ids are passed over.
void ReadInfoList(ProjektInfo* project, MMFile* file, int64_t from, int64_t end)
{
    RiffWalker walk{file, from, end, false};
    RiffChunkPos sub;
    while (NextRiffChunk(walk, sub)) {
        if (sub.rc_Size == 0 || sub.rc_Avail <= 0)
            continue;
        for (int slot = 0; slot < kInfoTextCount; ++slot) {
            if (sub.rc_Id != TagId(kInfoTags[slot]))
                continue;
            uint8_t bytes[kMaxMetaTextBytes];
            const int32_t want = sub.rc_Avail < kMaxMetaTextBytes ? int32_t(sub.rc_Avail) : kMaxMetaTextBytes;
            const int32_t got = ReadAt(file, sub.rc_Data, bytes, want);
            // One byte of the file can become three in UTF-8 (0x80, the euro sign, becomes E2 82
            // AC), so three times the input plus the terminator holds every text uncut.
            char text[kMaxMetaTextBytes * 3 + 1];
            FileTextToUtf8(bytes, got, text, int32_t(sizeof text));
            SetProjektInfoText(project, slot, text);
            break;
        }
    }
}

// Gives markers their names (labl) and makes ranges from markers that have a length (ltxt). Both
// find their marker through the index, so they take effect only for cue points read before this
// list.
void ReadAdtlList(ProjektInfo* project, MMFile* file, int64_t from, int64_t end, CueIndex& index)
{
    // The first sample's value limits become the vertical extent of the new ranges; without a
    // sample it is 0 to 0.
    SampleInfo* first = GetProjektSample(project, 0);
    RiffWalker walk{file, from, end, false};
    RiffChunkPos sub;
    while (NextRiffChunk(walk, sub)) {
        if (sub.rc_Id == kLabl && sub.rc_Avail >= 4) {
            uint8_t bytes[4 + kMaxMetaTextBytes];
            const int32_t want = sub.rc_Avail < int64_t(sizeof bytes) ? int32_t(sub.rc_Avail) : int32_t(sizeof bytes);
            const int32_t got = ReadAt(file, sub.rc_Data, bytes, want);
            // Without the four bytes of the cue id the label cannot be assigned.
            if (got < 4)
                continue;
            const int32_t id = int32_t(Le32(bytes));
            auto m = index.markers.find(id);
            if (m != index.markers.end())
                FileTextToUtf8(bytes + 4, got - 4, m->second->pl_Name, kNameBytes + 1);
            // A range made earlier from this cue point holds its own copy of the name, so it is
            // renamed as well. The name thus comes out the same whether labl or ltxt stands first.
            auto r = index.ranges.find(id);
            if (r != index.ranges.end())
                FileTextToUtf8(bytes + 4, got - 4, r->second->pl_Name, kNameBytes + 1);
        } else if (sub.rc_Id == kLtxt && sub.rc_Avail >= 8) {
            uint8_t bytes[8];
            if (ReadAt(file, sub.rc_Data, bytes, 8) != 8)
                continue;
            const int32_t id = int32_t(Le32(bytes));
            auto m = index.markers.find(id);
            if (m == index.markers.end())
                continue;
            const PlayListEntry* marker = m->second;
            RangeEntryDesc desc{};
            desc.rd_Left = marker->pl_Left;
            // The file holds a length, not an end. Left 900 and length 300 in a project of 1000
            // frames give a right of 1000; the sum is made in 64 bits so that it cannot overflow
            // before it is clamped.
            desc.rd_Right = ClampPosition(int64_t(marker->pl_Left) + Le32(bytes + 4), project);
            desc.rd_Bottom = first ? first->si_MinValue : 0;
            desc.rd_Top = first ? first->si_MaxValue : 0;
            desc.rd_Name = marker->pl_Name;
            PlayListEntry* range = NewRangeEntry(project, &desc);
            // Ends this list only; ReadWaveInfoChunks goes on with the next chunk.
            if (!range)
                return;
            range->pl_CueId = id;
            index.ranges.emplace(id, range);
        }
    }
}

// Takes the project's current range from a sampler chunk: a 36-byte header with the loop count at
// offset 28, then 24 bytes per loop.
void ReadSamplerLoop(ProjektInfo* project, MMFile* file, const RiffChunkPos& chunk)
{
    uint8_t header[36];
    if (chunk.rc_Avail < 36 || ReadAt(file, chunk.rc_Data, header, 36) != 36)
        return;
    int64_t loops = Le32(header + 28);
    // A count larger than the chunk has room for is cut, so "last" means the last loop present: 5
    // claimed with 108 bytes available gives (108 - 36) / 24 = 3, read at offset 36 + 2 * 24 = 84.
    const int64_t fit = (chunk.rc_Avail - 36) / 24;
    if (loops > fit)
        loops = fit;
    // The last loop wins: only it needs to be read.
    if (loops <= 0)
        return;
    uint8_t loop[24];
    if (ReadAt(file, chunk.rc_Data + 36 + (loops - 1) * 24, loop, 24) != 24)
        return;
    int32_t left = ClampPosition(Le32(loop + 8), project);
    int32_t right = ClampPosition(Le32(loop + 12), project);
    // Keeps left <= right when the file has the loop's ends the wrong way round.
    if (right < left)
        std::swap(left, right);
    project->pi_RangeInfo.ri_Left = left;
    project->pi_RangeInfo.ri_Right = right;
}

} // namespace

// Texts --------------------------------------------------------------------------------

void FileTextToUtf8(const uint8_t* bytes, int32_t count, char* out, int32_t size)
{
    // Converts in two passes: the first decides whether the whole text is UTF-8, the second copies
    // it or translates it from Windows-1252. With no room even for the terminator, `out` stays
    // untouched.
    if (size <= 0)
        return;
    // The text ends at the first zero byte or at `count`; a count of zero or less gives an empty
    // text.
    int32_t n = 0;
    while (n < count && bytes[n])
        ++n;
    // Valid UTF-8?
    bool utf8 = true;
    for (int32_t i = 0; i < n && utf8;) {
        // The lead byte says how many continuation bytes must follow; -1 marks a byte that cannot
        // start a character. In 4D E4 72, E4 asks for two more but only one is left, so the text
        // is read as Windows-1252 and gives "Mär".
        const uint8_t c = bytes[i];
        const int32_t more = c < 0x80 ? 0 : (c >= 0xC2 && c <= 0xDF) ? 1 : (c >= 0xE0 && c <= 0xEF) ? 2
                           : (c >= 0xF0 && c <= 0xF4) ? 3 : -1;
        if (more < 0 || i + more > n - 1) {
            utf8 = false;
            break;
        }
        for (int32_t k = 1; k <= more; ++k)
            if ((bytes[i + k] & 0xC0) != 0x80)
                utf8 = false;
        i += more + 1;
    }
    // Windows-1252 at 0x80..0x9F; the rest of the high half is Latin-1.
    static constexpr uint16_t kHigh[32] = {
        0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD, 0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178};
    int32_t o = 0;
    for (int32_t i = 0; i < n;) {
        char piece[4];
        int32_t len = 0;
        if (utf8) {
            const uint8_t c = bytes[i];
            len = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
            std::memcpy(piece, bytes + i, size_t(len));
            i += len;
        } else {
            const uint8_t c = bytes[i++];
            // The five bytes without a character in Windows-1252 come out as U+FFFD. No value
            // exceeds 16 bits, so three UTF-8 bytes are enough below.
            const uint32_t u = c < 0x80 ? c : c < 0xA0 ? kHigh[c - 0x80] : c;
            if (u < 0x80) {
                piece[0] = char(u);
                len = 1;
            } else if (u < 0x800) {
                piece[0] = char(0xC0 | (u >> 6));
                piece[1] = char(0x80 | (u & 0x3F));
                len = 2;
            } else {
                piece[0] = char(0xE0 | (u >> 12));
                piece[1] = char(0x80 | ((u >> 6) & 0x3F));
                piece[2] = char(0x80 | (u & 0x3F));
                len = 3;
            }
        }
        // Stops before a character that would not fit whole, so none is cut in half. With size 30
        // and 28 bytes written, a two-byte character is left out, and the last place stays free
        // for the terminator.
        if (o + len > size - 1)
            break;
        std::memcpy(out + o, piece, size_t(len));
        o += len;
    }
    out[o] = '\0';
}

int SetInfoText(ProjektInfo* project, int index, const char* text)
{
    return SetProjektInfoText(project, index, text);
}

// A null text is what removes the entry.
void DeleteInfoText(ProjektInfo* project, int index) { SetProjektInfoText(project, index, nullptr); }

void FreeInfoTexts(ProjektInfo* project) { FreeProjektInfoTexts(project); }

// Returns 1 when written, 0 when there is no text and hence no chunk, and -1 on failure.
// WriteWaveInfoChunks must tell the last two apart, because an empty slot is normal.
int WriteInfoSubChunk(MMFile* file, const char* text, FOURCC id)
{
    if (!text || !*text)
        return 0;
    ChunkInfo chunk;
    int32_t error = CreateChunk(file, &chunk, id, 0);
    // WriteWaveInfoChunks returns ShowFileError's result as its own failure value 0; here one less
    // is needed, so that the caller's test for a negative result sees the error.
    if (error)
        return ShowFileError(error, MMGetPath(file)) - 1;
    // The terminator is part of the chunk and counts in its size.
    const int32_t bytes = int32_t(std::strlen(text) + 1);
    if (WriteFileChecked(file, text, bytes, MMGetPath(file), 1) != bytes)
        return -1;
    error = AscendChunk(file, &chunk, 0);
    if (error)
        return ShowFileError(error, MMGetPath(file)) - 1;
    return 1;
}

// Returns the first match in list order, or null. Ids are not lasting: WriteWaveInfoChunks numbers
// the markers anew.
PlayListEntry* FindCursorEntryByCueId(ProjektInfo* project, int32_t id)
{
    if (!project)
        return nullptr;
    for (PlayListEntry* e : ListItems<PlayListEntry>(project->pi_Markers))
        if (e->pl_CueId == id)
            return e;
    return nullptr;
}

// The same search over the ranges, whose ids ReadAdtlList copies from their cue points.
PlayListEntry* FindRangeEntryByCueId(ProjektInfo* project, int32_t id)
{
    if (!project)
        return nullptr;
    for (PlayListEntry* e : ListItems<PlayListEntry>(project->pi_Ranges))
        if (e->pl_CueId == id)
            return e;
    return nullptr;
}

// Chunks -----------------------------------------------------------------------------------

int64_t GetFilePos(MMFile* file) { return MMTell(file); }

int32_t AscendChunk(MMFile* file, ChunkInfo* chunk, uint32_t flags)
{
    // Chunks made by MMCreateChunk carry MM_DIRTY: the ascent measures and patches.
    return MMAscend(file, chunk, flags);
}

// Writing ------------------------------------------------------------------------------------

int WriteWaveInfoChunks(ProjektInfo* project, MMFile* file, const char* path, int withMarkers)
{
    // Writes the chunks one after another at the file's current position, each one created, filled
    // and closed before the next. The first failure ends it with what was written so far left in
    // the file. Without `withMarkers` only the INFO list and the lpkt block are written.
    if (!project || !file)
        return 0;
    ChunkInfo chunk;
    int32_t error = 0;
    if (withMarkers) {
        // Sampler chunk: one forward loop over the current range.
        uint8_t smpl[60] = {};
        // The loop count. The 60 bytes are the 36-byte header and one 24-byte loop, at the offsets
        // ReadSamplerLoop reads.
        PutLe32(smpl + 28, 1);
        PutLe32(smpl + 36 + 8, uint32_t(project->pi_RangeInfo.ri_Left));
        PutLe32(smpl + 36 + 12, uint32_t(project->pi_RangeInfo.ri_Right));
        if ((error = CreateChunk(file, &chunk, kSmpl, 0)) != 0)
            return ShowFileError(error, path);
        if (!WriteBytes(file, smpl, sizeof smpl, path))
            return 0;
        if ((error = AscendChunk(file, &chunk, 0)) != 0)
            return ShowFileError(error, path);

        // One cue point per marker; the marker's index becomes its cue id.
        if ((error = CreateChunk(file, &chunk, kCue, 0)) != 0)
            return ShowFileError(error, path);
        // pi_MarkerCount only sets the first size; the list itself decides. The buffer grows if
        // the list is longer and is trimmed below, so the chunk's size and its count always match
        // the records written: 3 markers give 4 + 3 * 24 = 76 bytes.
        std::vector<uint8_t> cue(4 + size_t(project->pi_MarkerCount) * 24);
        int32_t count = 0;
        for (PlayListEntry* marker : ListItems<PlayListEntry>(project->pi_Markers)) {
            if (4 + size_t(count + 1) * 24 > cue.size())
                cue.resize(4 + size_t(count + 1) * 24);
            uint8_t* p = cue.data() + 4 + size_t(count) * 24;
            // This changes the project: ids read from a file are replaced by 0, 1, 2 and so on.
            // The labels below use the new ids, so this loop must run before them.
            marker->pl_CueId = count;
            PutLe32(p, uint32_t(count));
            PutLe32(p + 4, uint32_t(marker->pl_Left));
            PutLe32(p + 8, kData);
            PutLe32(p + 12, 0);
            PutLe32(p + 16, 0);
            PutLe32(p + 20, uint32_t(marker->pl_Left));
            ++count;
        }
        cue.resize(4 + size_t(count) * 24);
        PutLe32(cue.data(), uint32_t(count));
        if (!WriteBytes(file, cue.data(), int32_t(cue.size()), path))
            return 0;
        if ((error = AscendChunk(file, &chunk, 0)) != 0)
            return ShowFileError(error, path);

        // The list stays open while its labels are created and closed inside it, and is closed
        // last, when its full length is known.
        ChunkInfo list;
        if ((error = CreateChunk(file, &list, 0, kAdtl)) != 0)
            return ShowFileError(error, path);
        for (PlayListEntry* marker : ListItems<PlayListEntry>(project->pi_Markers)) {
            if ((error = CreateChunk(file, &chunk, kLabl, 0)) != 0)
                return ShowFileError(error, path);
            uint8_t id[4];
            PutLe32(id, uint32_t(marker->pl_CueId));
            // The limit keeps the length inside the array even for a name without a terminator;
            // the zero is written separately. "Intro" gives a chunk of 4 + 5 + 1 = 10 bytes.
            const int32_t nameBytes = int32_t(strnlen(marker->pl_Name, sizeof marker->pl_Name - 1));
            const char zero = 0;
            if (!WriteBytes(file, id, 4, path) || !WriteBytes(file, marker->pl_Name, nameBytes, path) ||
                !WriteBytes(file, &zero, 1, path))
                return 0;
            if ((error = AscendChunk(file, &chunk, 0)) != 0)
                return ShowFileError(error, path);
        }
        if ((error = AscendChunk(file, &list, 0)) != 0)
            return ShowFileError(error, path);
    }

    // The list is written even when every text is empty; it then holds no sub-chunks.
    ChunkInfo info;
    if ((error = CreateChunk(file, &info, 0, kInfo)) != 0)
        return ShowFileError(error, path);
    for (int slot = 0; slot < kInfoTextCount; ++slot)
        if (WriteInfoSubChunk(file, project->pi_InfoTexts[slot], TagId(kInfoTags[slot])) < 0)
            return 0;
    if ((error = AscendChunk(file, &info, 0)) != 0)
        return ShowFileError(error, path);

    uint8_t lpkt[kLpktBytes];
    // Works on a copy, so the project's block stays as it was read. Only bytes 20 to 31 are set
    // anew; the others go back to the file unchanged.
    std::memcpy(lpkt, project->pi_WaveLpkt, sizeof lpkt);
    PutLe32(lpkt + 20, 0);
    PutLe32(lpkt + 24, uint32_t(project->pi_BeatsPerBar));
    PutLe32(lpkt + 28, uint32_t(project->pi_BeatUnit));
    if ((error = CreateChunk(file, &chunk, kLpkt, 0)) != 0)
        return ShowFileError(error, path);
    if (!WriteBytes(file, lpkt, sizeof lpkt, path))
        return 0;
    if ((error = AscendChunk(file, &chunk, 0)) != 0)
        return ShowFileError(error, path);
    return 1;
}

// Reading ------------------------------------------------------------------------------------

int ReadWaveInfoChunks(ProjektInfo* project, MMFile* file, const char* path)
{
    (void)path;
    // Needs pi_Length set beforehand, since positions are clamped to it: with a length of 0 every
    // marker would land at 0. Returns 0 only for missing arguments or a file without a RIFF/WAVE
    // head; a chunk that cannot be read is passed over and the result is still 1.
    if (!project || !file)
        return 0;
    uint8_t head[12];
    if (ReadAt(file, 0, head, 12) != 12 || Le32(head) != FOURCC_RIFF || Le32(head + 8) != kWave)
        return 0;
    const int64_t fileSize = MMGetSize(file) < 0 ? 0 : MMGetSize(file);
    // The RIFF size does not count the first 8 bytes: a field of 1000 means an end at 1008. If
    // that end lies inside the 12-byte head or beyond the file, the file's real length is used
    // instead.
    int64_t limit = 8 + int64_t(Le32(head + 4));
    if (limit < 12 || limit > fileSize)
        limit = fileSize;
    RiffWalker walk{file, 12, limit, false};
    RiffChunkPos chunk;
    // Lives for the whole walk, because cue points and the labels that refer to them stand in
    // different chunks.
    CueIndex index;
    while (NextRiffChunk(walk, chunk)) {
        if (chunk.rc_Id == kCue) {
            ReadCuePoints(project, file, chunk, index);
        } else if (chunk.rc_Id == FOURCC_LIST && chunk.rc_Avail >= 4) {
            uint8_t type[4];
            if (ReadAt(file, chunk.rc_Data, type, 4) != 4)
                continue;
            // The end comes from the bytes present, not from the declared size, so a list cut
            // short is walked only as far as it goes. The + 4 below steps over the list type.
            const int64_t end = chunk.rc_Data + chunk.rc_Avail;
            if (Le32(type) == kInfo)
                ReadInfoList(project, file, chunk.rc_Data + 4, end);
            else if (Le32(type) == kAdtl)
                ReadAdtlList(project, file, chunk.rc_Data + 4, end, index);
        } else if (chunk.rc_Id == kLpkt) {
            // A shorter chunk leaves the rest of the block zero rather than taking
            // the bytes of whatever follows it.
            std::memset(project->pi_WaveLpkt, 0, sizeof project->pi_WaveLpkt);
            const int32_t want = chunk.rc_Avail < kLpktBytes ? int32_t(chunk.rc_Avail) : kLpktBytes;
            ReadAt(file, chunk.rc_Data, project->pi_WaveLpkt, want);
        } else if (chunk.rc_Id == kSmpl) {
            // Each readable loop overwrites the range, so with several smpl chunks the last one
            // counts.
            ReadSamplerLoop(project, file, chunk);
        }
        // "plst" and every other chunk: skipped.
    }
    return 1;
}
