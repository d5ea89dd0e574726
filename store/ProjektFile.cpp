// Project files: the container, the wave-project kinds, the shared chunks and the reader.

#include "store/ProjektFile.h"

#include "store/ChangeMarks.h"
#include "store/OldFormats.h"

#include "platform/Text.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <strings.h>
#include <vector>

#include "platform/Drives.h"
#include "platform/Files.h"
#include "platform/StringTable.h"
#include "store/Conv.h"
#include "store/Export.h"
#include "store/FileErrors.h"
#include "store/FilePrim.h"
#include "store/FileType.h"
#include "store/Internal.h"
#include "store/Lookup.h"
#include "store/MixTypes.h"
#include "store/Messages.h"
#include "store/OpenFiles.h"
#include "store/Overview.h"
#include "store/PageCache.h"
#include "store/Paths.h"
#include "store/PlayList.h"
#include "store/ProjektChunks.h"
#include "store/ProjektFileIo.h"
#include "store/ProjektOps.h"
#include "store/Projekt.h"
#include "store/ProjektParticipants.h"
#include "store/ProjektViews.h"
#include "store/RiffWalk.h"
#include "store/StoredRecords.h"
#include "store/ChannelFiles.h"
#include "store/SampleBlocks.h"
#include "store/SampleFile.h"
#include "store/SampleInfo.h"
#include "store/SampleOps.h"
#include "store/SystemBase.h"
#include "store/TrackView.h"
#include "store/VipChunks.h"
#include "store/WavFile.h"
#include "store/WavMeta.h"
#include "store/VipUndoBase.h"

using namespace projektio;

namespace {

// The two text fields of a source record lie back to back: the folder in bytes 0 to 129, the name
// in 130 to 257. The 16-bit kind word follows at 258, which makes the 260 bytes that
// ResolveSourceFile takes.
constexpr int32_t kFolderField = 130;
constexpr int32_t kNameField = 128;
// Longest info text taken from a file, in bytes. ReadInfoList sizes its stack buffers from it, so
// a longer text is cut here and does not overrun them.
constexpr int32_t kMaxInfoRead = 400;

// Texts that the string table may lack; the built-in ones stand in.
const char* TextOf(int id, const char* fallback)
{
    // An entry that exists but is empty counts as lacking too, so a message box does not come up
    // blank.
    const char* text = FindStringById(id);
    return text && *text ? text : fallback;
}
void EnsureString(int id, const char* fallback)
{
    // A text that is already registered stays, so a translated table wins over the built-in German
    // text.
    if (!FindStringById(id))
        RegisterString(id, fallback);
}

// Folders in which a missing wave project of each kind was last found during this run (0 HD,
// 1 RAM).
char g_FoundFolder[2][kMaxPathChars];

// Writing -----------------------------------------------------------------------------------

int32_t ViewWord(float v) { return int32_t(std::clamp(double(v), -2147483648.0, 2147483647.0)); }

// Fills the header that ReadWaveHeader takes apart again; the offsets in both must change
// together. Format values come from the first track, and a project without tracks is described as
// 16 bit.
void BuildWaveHeader(ProjektInfo* p, WaveHeaderImage& h)
{
    SampleInfo* first = GetProjektSample(p, 0);
    h.PutI64(0, p->pi_Length);
    h.PutI32(8, p->pi_Mode);
    const int32_t bits = first ? first->si_Bits : 16;
    // The bit depth is stored twice. A 32-bit project writes 24 here and 32 at offset 32, while a
    // 24-bit one writes 24 in both places. The reader trusts offset 32 when it is not zero, and
    // only without it turns a 24 found here into 32.
    h.PutI32(12, bits == 32 ? 24 : bits);
    h.PutI32(16, first ? first->si_BytesPerSample : p->pi_BytesPerSample);
    h.PutI32(24, p->pi_SampleRate);
    h.Put32(28, p->pi_StorageFlags);
    h.PutI32(32, bits);
}

// Used for whole VIPs and, under another chunk id, for object files. ReadVipHeader reads the same
// offsets.
void BuildVipHeader(const ProjektInfo* project, VipHeaderImage& h)
{
    h.PutI64(0, project->pi_Length);
    h.PutI32(8, project->pi_Mode);
    h.PutI32(12, project->pi_Template);
    h.PutI32(16, project->pi_SampleRate);
    // ReadVipHeader refuses a file that has 1 in this word.
    h.PutI32(20, 2);
}

// An HD project whose channel file keeps an extension of its own (a raw image opened where it
// lies) names it, so the project opens on that file again rather than on a ".S0" beside it.
bool BuildChannelExtension(ProjektInfo* p, ChannelExtensionImage& e)
{
    SampleInfo* first = GetProjektSample(p, 0);
    // Without the extension flag, with a wave header, or without an extension record there is no
    // name to store. False then means that no chunk is wanted, not that something failed.
    if (!first || !(first->si_Flags & MEM_EXTTEXT) || (first->si_Flags & MEM_WAVEHEADER) || !first->si_Extension)
        return false;
    const char* path0 = first->si_Extension->sf_Path;
    const char* slash = std::strrchr(path0, '/');
    const char* name = slash ? slash + 1 : path0;
    // The dot is looked for behind the last slash, so one in a folder name does not count, and a
    // leading dot does not start an extension. "/a.b/take.img" gives "img", while "/a.b/take" and
    // "/a.b/.img" give an empty text.
    const char* dot = std::strrchr(name, '.');
    e.PutText(0, kChannelExtensionBytes, dot && dot != name ? dot + 1 : "");
    return true;
}

// Puts each record into the file as a chunk of its own.
class ChunkWriter final : public RecordSink {
public:
    // Both pointers are borrowed: the file and the path must outlive the writer, which neither
    // copies nor closes them.
    ChunkWriter(MMFile* file, const char* path) : m_file(file), m_path(path) {}
    bool Record(FOURCC id, const void* bytes, size_t size) override
    {
        return PutBytesChunk(m_file, m_path, id, bytes, int32_t(size));
    }

private:
    MMFile* m_file;
    const char* m_path;
};

int WriteWaveHeader(ProjektInfo* p, MMFile* f, const char* path, FOURCC id)
{
    WaveHeaderImage h;
    BuildWaveHeader(p, h);
    return PutChunk(f, path, id, h);
}

int WriteChannelExtension(ProjektInfo* p, MMFile* f, const char* path)
{
    ChannelExtensionImage e;
    // Having no extension to store is a success, so the chain of writers in WriteHdpFile goes on.
    if (!BuildChannelExtension(p, e))
        return 1;
    return PutChunk(f, path, kIdChxt, e);
}

// The shared tail of every project kind after its own chunks: ranges, markers, memories, the
// project record.
int WriteCommonLists(ProjektInfo* p, MMFile* f, const char* path)
{
    // The first failure ends the chain. The project record comes last of the four, so when the
    // file is read back, the markers are already in the project when ApplyProjectRecord announces
    // them.
    return WriteRangeList(p, path, f) && WriteMarkerList(p, path, f) && WriteViewMemories(p, path, f) &&
           WriteProjectRecordChunk(p, path, f);
}

int OpenForm(MMFile* f, ChunkInfo& form)
{
    // The form stays open after this call. The writers put their chunks into it and close it with
    // Ascend as their last step.
    return Create(f, form, kFormZELN, 0, MM_CREATERIFF) ? 1 : 0;
}

// Reading -----------------------------------------------------------------------------------

struct Reader {
    const char* path = nullptr;
    MMFile* file = nullptr;
    // Handed on to the project that the header chunk creates.
    int showWindow = 1;
    ProjektInfo* project = nullptr; // the project the chunks fill
    bool created = false;           // made by this read: closed again when the read fails
    bool stop = false;              // an open HD project was found: it is the result
    bool failed = false;
    // Counted up by ResolveSourceFile for a source the user was asked about, even if it was then
    // found in another folder.
    int32_t missing = 0;
    // The open VIP that takes the objects of an object file; null when a project file is read.
    // ReadFormChild makes it the current project at the object header and leaves created false, so
    // a failed read does not close it.
    ProjektInfo* targetVip = nullptr;
    FOURCC cutChunk = 0;            // the first chunk the file holds only part of
    FOURCC cutList = 0;             // its list type when it is a list
};

template <size_t N>
bool ReadImage(Reader& r, const RiffChunkPos& c, ChunkImage<N>& image)
{
    return ReadChunk(r.file, r.path, c, image);
}

bool OpenList(Reader& r, const RiffChunkPos& c, FOURCC* type, RiffWalker* inner)
{
    return projektio::OpenList(r.file, c, type, inner);
}

void CloseCreated(Reader& r)
{
    // A VIP that was already open before the read is not this read's to close.
    if (!r.created || !r.project)
        return;
    ProjektInfo* p = r.project;
    // The reader lets go of the project before the close, which may delete the record.
    r.project = nullptr;
    r.created = false;
    // Nothing was written to the channel files of a half-read project; its files are the
    // user's and must stay, and so must its project file: the close saves nothing.
    p->pi_TempFlags &= ~TMP_TEMPORARY;
    // These flags and the zero change count have to be set before the close, because it is the
    // close that would otherwise ask or save.
    p->pi_ProjektFlags |= PF_READONLY | PF_READONLY2;
    p->pi_Changes = 0;
    ProjektViews().CloseProjekt(p);
}

void CloseOpenedSince(const std::vector<ProjektInfo*>& before)
{
    // Closes the wave projects that are in the list now but were not there when the snapshot was
    // taken. Those the user had open before keep their place.
    ProjektInfo* p = ListFirst<ProjektInfo>(&SysBase->sb_Projekts);
    while (p) {
        // The successor is fetched first, because the close can take the record out of the list
        // and delete it.
        ProjektInfo* next = ListNext(p);
        if (std::find(before.begin(), before.end(), p) == before.end())
            ProjektViews().CloseProjekt(p);
        p = next;
    }
}

// A project read from a file that holds only part of a chunk: the user learns what is
// missing, and a save over the file keeps the damaged file beside it.
void ReportDamagedRead(Reader& r)
{
    // KeepDamagedFile looks for this flag at the next save, and SaveProjektFile clears it once a
    // save has succeeded.
    r.project->pi_TempFlags |= TMP_DAMAGED;
    EnsureString(IdsDamagedProjektFile,
                 "Die Projektdatei\n%s\nist beschädigt und wurde nicht ganz gelesen: %s und alles, was in der "
                 "Datei danach stand, fehlen im Projekt.\nWird das Projekt gespeichert, bleibt die beschädigte "
                 "Datei als\n%s\nerhalten.");
    struct Part {
        FOURCC id;
        int text;
        const char* fallback;
    };
    const Part parts[] = {
        {kListRngs, IdsPartRanges, "die Bereiche"},
        {kListCrss, IdsPartMarkers, "die Marker"},
        {kListStvl, IdsPartViews, "die gespeicherten Ansichten"},
        {kListInfo, IdsPartTexts, "die Texte"},
        {kIdPROI, IdsPartSettings, "die Projekt-Einstellungen"},
    };
    // Lists share one chunk id, so for them the list type tells which part is missing: a cut list
    // of type kListCrss is reported as the markers. If the file ends before the type could be
    // read, cutList is 0, matches no entry, and the general text is used.
    const FOURCC what = r.cutChunk == FOURCC_LIST ? r.cutList : r.cutChunk;
    int partId = IdsPartOther;
    const char* part = "ein Teil der Daten";
    for (const Part& p : parts)
        if (p.id == what) {
            partId = p.text;
            part = p.fallback;
        }
    EnsureString(partId, part);
    const std::string kept = std::string(r.path) + kDamagedFileSuffix;
    // Room for the two paths and the part name inside the sentence. A longer translation is cut by
    // snprintf and does not run over.
    char text[3 * kMaxPathChars + 600];
    std::snprintf(text, sizeof text, TextOf(IdsDamagedProjektFile, ""), r.path, TextOf(partId, part),
                  kept.c_str());
    MsgBoxText(text);
}

void SetUpNewView(ProjektInfo* p)
{
    // A plain starting view of one section without a grid. It holds for files that carry no
    // project record; otherwise ApplyProjectRecord overwrites these fields later in the read.
    p->pi_Displays = 1;
    p->pi_ActiveDisplay = 0;
    p->pi_GridShown = 0;
    MarkActiveDisplaySection(p);
    ResetViewRanges(p);
}

void ResetSourceIndices()
{
    // -1 means that the file being read does not name this project. Numbers left by an earlier
    // read or save would otherwise tie a source number of the new file to the wrong project.
    for (ProjektInfo* p : ListItems<ProjektInfo>(SysBase->sb_Projekts))
        p->pi_SourceIndex = -1;
}

// The channel file's own extension an HD project file names ("chxt"), found among the form's
// chunks before the project is made on it; false when the file names none.
bool FindChannelExtension(Reader& r, char* out, size_t size)
{
    // The project is created while the header chunk is handled, but the extension lies in a later
    // chunk. This makes a walk of its own over the form and leaves the caller's walker where it
    // is.
    uint8_t head[12];
    if (ReadAt(r.file, 0, head, 12) != 12 || Le32(head) != FOURCC_RIFF)
        return false;
    RiffWalker walk;
    walk.rw_File = r.file;
    walk.rw_Pos = 12;
    // The size in the RIFF header leaves out the 8 bytes of id and size, hence the addition. A
    // header size of 1000 gives a limit of 1008, but in a file cut down to 600 bytes the walk ends
    // at 600.
    walk.rw_Limit = std::min<int64_t>(int64_t(Le32(head + 4)) + 8, MMGetSize(r.file));
    RiffChunkPos c;
    while (NextRiffChunk(walk, c)) {
        if (c.rc_Id != kIdChxt)
            continue;
        ChannelExtensionImage e;
        if (!ReadChunk(r.file, r.path, c, e))
            return false;
        FileTextToUtf8(e.b, kChannelExtensionBytes, out, int32_t(size));
        // Only a plain extension: anything that would lead the name elsewhere is not one.
        return !std::strpbrk(out, "/\\") && std::strcmp(out, ".") != 0 && std::strcmp(out, "..") != 0;
    }
    return false;
}

bool ReadWaveHeader(Reader& r, const RiffChunkPos& c, bool ram)
{
    // Checks the header, then either finds the project already open or creates it, so that the
    // later chunks have something to fill. A true result without a project is possible when the
    // creation fails.
    WaveHeaderImage h;
    h.PutI64(0, 44100);
    h.PutI32(8, 1);
    h.PutI32(24, 44100);
    if (!ReadImage(r, c, h))
        return false;
    const int64_t length = h.I64(0);
    const int32_t channels = h.I32(8);
    const int32_t realBits = h.I32(32);
    const int32_t headerBits = h.I32(12);
    // The full depth at offset 32 wins. If it is 0, the word at offset 12 decides: 24 there means
    // 32-bit values, while 8 and 16 are taken as they stand.
    const int32_t bits = realBits ? realBits : headerBits == 24 ? 32 : headerBits;
    const int32_t rate = h.I32(24);
    // Only three bits of the stored flags are kept. Whether the project lives in memory or on disk
    // follows from the chunk id, so a damaged word cannot turn one kind into the other.
    uint32_t flags = (h.U32(28) & 0xE0) | (ram ? MEM_RAM : MEM_HD | MEM_EXISTING);
    char extension[kChannelExtensionBytes + 1] = "";
    // The stored flag alone is not enough: without a usable extension in the file, the project is
    // opened as an ordinary one on its usual channel file.
    if (!ram && (h.U32(28) & MEM_EXTTEXT) && !(flags & MEM_WAVEHEADER) &&
        FindChannelExtension(r, extension, sizeof extension))
        flags |= MEM_EXTTEXT;
    const bool bitsOk = bits == 8 || bits == 16 || bits == 24 || bits == 32;
    // Zero length is allowed, an empty project being a valid one. The upper bound of 1,073,741,823
    // keeps twice the length within 32 bits, and checking it here makes the narrowing to int32_t
    // further down lossless.
    bool valid = channels >= 1 && channels <= kMaxWaveChannels && bitsOk && length >= 0 &&
                 length <= INT32_MAX / 2 && rate > 0;
    if (valid && ram) {
        // The samples of a RAM project are in this file: a header that promises more than the
        // file holds is broken, not a reason to allocate gigabytes.
        const int64_t values = length * ChannelsOfFlags(flags) * channels;
        valid = values * BytesPerSample(bits == 32 ? 24 : bits) <= MMGetSize(r.file);
    }
    if (!valid) {
        MsgBoxId(IdsWrongFileFormat, MB_OK);
        return false;
    }
    char folder[kMaxPathChars];
    char name[kMaxPathChars];
    SplitFolderAndName(r.path, folder, name);
    NewProjektInfo request{};
    request.np_Length = int32_t(length);
    request.np_Bits = bits;
    request.np_Flags = flags;
    request.np_Count = channels;
    request.np_Name = name;
    request.np_Directory = folder;
    request.np_Kind = PK_WAVE;
    request.np_ShowWindow = r.showWindow;
    request.np_SampleRate = rate;
    request.np_FirstFlaggedTrack = channels;
    request.np_Tempo = 120.0;
    request.np_PPQ = 384;
    if (flags & MEM_EXTTEXT)
        request.np_ExtText = extension;
    // An HD project that is already open is the result as it stands. stop ends the chunk loop at
    // once, so its ranges, markers and settings, perhaps changed by the user, are not filled a
    // second time from the file.
    if (!ram) {
        if (ProjektInfo* open = FindWaveProjekt(&request)) {
            r.project = open;
            r.stop = true;
            return true;
        }
    }
    ProjektInfo* p = CreateProjektForFile(&request);
    if (!p)
        return true; // the chunk is skipped; the lists that need a project end the read
    r.project = p;
    r.created = true;
    SetUpNewView(p);
    // The project has a file, so SaveVIPChecked accepts objects that use it.
    p->pi_Saved = 1;
    return true;
}

bool ReadVipHeader(Reader& r, const RiffChunkPos& c)
{
    // The VIP counterpart of ReadWaveHeader. It creates the empty VIP with its tracks; sources,
    // tracks and objects come from later chunks.
    VipHeaderImage h;
    h.PutI64(0, 44100);
    h.PutI32(8, 2);
    h.PutI32(12, 9);
    h.PutI32(16, 44100);
    if (!ReadImage(r, c, h))
        return false;
    if (h.I32(20) == 1) {
        char text[200];
        std::snprintf(text, sizeof text, "This is not a %s file!", "Zubrano");
        MsgBoxText(text);
        return false;
    }
    const int64_t length = h.I64(0);
    const int32_t tracks = h.I32(8);
    const int32_t rate = h.I32(16);
    // The tracks are created from this count, so it is bounded before the request is made. The
    // length may go up to the full 32-bit maximum here, twice what a wave project allows.
    if (length < 0 || length > INT32_MAX || tracks < 1 || tracks > kMaxVipTracks || rate <= 0) {
        MsgBoxId(IdsWrongFileFormat, MB_OK);
        return false;
    }
    char folder[kMaxPathChars];
    char name[kMaxPathChars];
    SplitFolderAndName(r.path, folder, name);
    NewProjektInfo request{};
    request.np_Length = int32_t(length);
    request.np_Bits = 16;
    request.np_Flags = MEM_RAM;
    request.np_Count = tracks;
    request.np_Name = name;
    request.np_Directory = folder;
    request.np_Kind = PK_VIP;
    request.np_ShowWindow = r.showWindow;
    request.np_SampleRate = rate;
    request.np_FirstFlaggedTrack = tracks;
    request.np_Template = 9;
    request.np_Tempo = 120.0;
    request.np_PPQ = 384;
    ProjektInfo* p = CreateProjektForFile(&request);
    if (!p)
        return true;
    r.project = p;
    r.created = true;
    p->pi_Template = 9;
    SetUpNewView(p);
    return true;
}

bool ReadRamData(Reader& r, const RiffChunkPos& c)
{
    ProjektInfo* p = r.project;
    // A data chunk means samples only for a RAM wave project; for the others it is passed over
    // without failing the read.
    if (!p || p->pi_Kind != PK_WAVE || !(p->pi_StorageFlags & MEM_RAM))
        return true;
    // The sum over the tracks is compared with what the chunk really holds before the first track
    // is read. Two tracks of 1000 values at 2 bytes need 4000 bytes; with 3000 available, the read
    // stops with a message and no track is half filled.
    int64_t need = 0;
    for (SampleInfo* s : ListItems<SampleInfo>(p->pi_Samples))
        need += int64_t(s->si_Length) * s->si_BytesPerSample;
    // The tracks are then read one after another from the current file position, in the list order
    // in which WriteRapFile wrote them.
    if (MMSeek(r.file, c.rc_Data, FileBegin) != c.rc_Data)
        return false;
    if (need > c.rc_Avail) {
        char text[kMaxPathChars + 100];
        std::snprintf(text, sizeof text, GetFileMessageText(IdsFileReadFailed), r.path, long(need),
                      long(c.rc_Avail));
        MsgBoxText(text);
        return false;
    }
    for (SampleInfo* s : ListItems<SampleInfo>(p->pi_Samples))
        if (!ReadSampleData8or16(s, r.file, r.path, CONV_NONE))
            return false;
    // Runs after the last track is in memory, since it works over the whole length of the project.
    // An empty project has no range to build.
    if (p->pi_Length > 0)
        BuildSubSamplesForRange(p, 0, p->pi_Length);
    return true;
}

bool ReadProi(Reader& r, const RiffChunkPos& c)
{
    ProjektInfo* p = r.project;
    if (!p)
        return true;
    ProiImage image;
    image.PutI32(536, 1);
    if (!ReadImage(r, c, image))
        return false;
    ApplyProjectRecord(p, image.b);
    // This has to come after ApplyProjectRecord, which replaces the project flags with those of
    // the file and would wipe out the protection set here.
    if (p->pi_Kind == PK_WAVE && (p->pi_StorageFlags & MEM_HD) && IsCDRomPath(r.path)) {
        p->pi_ProjektFlags |= PF_READONLY | PF_READONLY2;
        for (SampleInfo* s : ListItems<SampleInfo>(p->pi_Samples))
            s->si_TrackFlags |= TF_READONLY;
    }
    p->pi_Saved = 1;
    if (p->pi_Kind == PK_VIP)
        DeferUndoBase(p, IdsVipLaden);
    ProjektViews().BringToTop(p);
    return true;
}

bool ReadRangeList(Reader& r, RiffWalker& walk)
{
    // Each range is appended in file order, so the list comes back as it was written. Chunks of
    // other kinds inside the list are skipped.
    RiffChunkPos c;
    while (NextRiffChunk(walk, c)) {
        if (c.rc_Id != kIdRnge)
            continue;
        RangeRecordImage e;
        // Set before the read, as the value for a record that brings no original track.
        e.PutI32(76, -1);
        if (!ReadImage(r, c, e))
            return false;
        char name[kPlNameChars];
        FileTextToUtf8(e.b + 40, 32, name, int32_t(sizeof name));
        PlayListEntry* entry = AppendRangeEntry(r.project, int32_t(e.I64(0)), int32_t(e.I64(8)), e.I32(16),
                                                e.I32(20), name);
        if (!entry)
            return false;
        entry->pl_KeptWord = e.I32(72);
        entry->pl_OrigTrack = e.I32(76);
        // The position is written as one 64-bit value and put together here from two halves, the
        // low one first. A low word of 5 and a high word of 1 give 4,294,967,301.
        entry->pl_OrigPos = int64_t(e.U32(80)) | int64_t(e.U32(84)) << 32;
    }
    return true;
}

bool ReadMarkerList(Reader& r, RiffWalker& walk)
{
    // Follows the layout of EmitMarkerRecords. Flags and ISRC are put in after the insertion,
    // because InsertMarkerEntry takes no more than the position and the name.
    RiffChunkPos c;
    while (NextRiffChunk(walk, c)) {
        if (c.rc_Id != kIdCrsr)
            continue;
        MarkerRecordImage m;
        if (!ReadImage(r, c, m))
            return false;
        char name[kPlNameChars];
        FileTextToUtf8(m.b + 12, 30, name, int32_t(sizeof name));
        PlayListEntry* marker = InsertMarkerEntry(r.project, int32_t(m.I64(0)), name);
        if (!marker)
            return false;
        marker->pl_Flags = m.U32(8);
        FileTextToUtf8(m.b + 42, 22, marker->pl_ISRC, int32_t(sizeof marker->pl_ISRC));
    }
    return true;
}

bool ReadMemories(Reader& r, RiffWalker& walk)
{
    RiffChunkPos c;
    while (NextRiffChunk(walk, c)) {
        if (c.rc_Id != kIdStve)
            continue;
        MemoryRecordImage m;
        if (!ReadImage(r, c, m))
            return false;
        // Both numbers come from the file and index fixed arrays, so they are checked before use.
        // WriteViewMemories writes 0 to 2 for the first and 0 to 3 for the second; anything else
        // fails the whole read.
        const int32_t s = m.I32(0);
        const int32_t k = m.I32(4);
        if (s < 0 || s > 2 || k < 0 || k > 3)
            return false;
        // Five track words start at byte 8 and five zoom words at byte 28. For w = 2 that is bytes
        // 16 and 36.
        for (int w = 0; w < 5; ++w) {
            r.project->pi_TrackMemories[s][k][w] = m.I32(8 + 4 * size_t(w));
            r.project->pi_ZoomMemories[s][k][w] = m.I32(28 + 4 * size_t(w));
        }
    }
    return true;
}

bool ReadInfoList(Reader& r, RiffWalker& walk)
{
    RiffChunkPos c;
    while (NextRiffChunk(walk, c)) {
        // The slot is the tag's place in kInfoTags. An unknown tag or an empty chunk is skipped,
        // and the project keeps the text it has.
        int slot = -1;
        for (int i = 0; i < kInfoTextCount; ++i)
            if (c.rc_Id == MakeFourCC(kInfoTags[i][0], kInfoTags[i][1], kInfoTags[i][2], kInfoTags[i][3]))
                slot = i;
        if (slot < 0 || c.rc_Size == 0)
            continue;
        uint8_t bytes[kMaxInfoRead];
        // The smallest of three sizes counts: what the chunk claims, what the buffer takes and
        // what the file holds. A chunk that claims 1000 bytes with 250 left in the file is read as
        // 250.
        const int32_t n = int32_t(std::min<int64_t>(std::min<uint64_t>(c.rc_Size, kMaxInfoRead), c.rc_Avail));
        const int32_t got = ReadAt(r.file, c.rc_Data, bytes, n);
        // Three bytes for each byte read and one for the end: 400 bytes of file text have room for
        // 1200 bytes of UTF-8.
        char text[kMaxInfoRead * 3 + 1];
        FileTextToUtf8(bytes, got, text, int32_t(sizeof text));
        SetProjektInfoText(r.project, slot, text);
    }
    return true;
}

bool ReadPhysList(Reader& r, RiffWalker& walk)
{
    // Opens the VIP's sources and numbers them by their place among the file records. The old
    // numbers must be gone first.
    ResetSourceIndices();
    int32_t index = 0;
    RiffChunkPos c;
    while (NextRiffChunk(walk, c)) {
        if (c.rc_Id != kIdFile)
            continue;
        FileRecordImage f;
        if (!ReadImage(r, c, f))
            return false;
        // The number goes up even for a source the user skips, so the ones behind it keep the
        // numbers they had when the file was written. False comes back when the user cancels, and
        // that ends the whole read.
        if (!ResolveSourceFile(r.project, f.b, r.path, index++, &r.missing))
            return false;
    }
    return true;
}

// One child of the form.
bool ReadFormChild(Reader& r, const RiffChunkPos& c)
{
    // Sends a chunk to its reader. The order in the file matters: a header has to come before the
    // lists, because it supplies the project they fill. False ends the read as failed, while a
    // chunk nobody knows returns true and is passed over.
    const FOURCC id = c.rc_Id;
    // A second header is ignored, so the project that is being filled cannot be swapped in the
    // middle of the file.
    if (id == kIdSHDP || id == kIdSRAP)
        return r.project ? true : ReadWaveHeader(r, c, id == kIdSRAP);
    if (id == kIdSVIP)
        return r.project ? true : ReadVipHeader(r, c);
    // An object file makes no project of its own. If it was opened without a target VIP, project
    // stays null and the first list behind this chunk ends the read.
    if (id == kIdSOBJ) {
        if (!r.project) {
            r.project = r.targetVip;
            r.created = false;
        }
        return true;
    }
    if (id == kIdData)
        return ReadRamData(r, c);
    if (id == kIdPROI)
        return ReadProi(r, c);
    if (id == FOURCC_LIST) {
        FOURCC type = 0;
        RiffWalker inner;
        // A list has nothing to go into before a header was accepted. This is also where a read
        // ends whose project could not be created.
        if (!OpenList(r, c, &type, &inner) || !r.project)
            return false;
        if (type == kListRngs)
            return ReadRangeList(r, inner);
        if (type == kListCrss)
            return ReadMarkerList(r, inner);
        if (type == kListStvl)
            return ReadMemories(r, inner);
        if (type == kListInfo)
            return ReadInfoList(r, inner);
        if (type == kListPhys)
            return ReadPhysList(r, inner);
        // Tracks and objects belong to VIPs; in a wave project the list is skipped as if it had
        // been read.
        if (type == kListTrks)
            return r.project->pi_Kind != PK_VIP || ReadTrackList(r.path, r.file, inner, r.project);
        if (type == kListObjs) {
            if (r.project->pi_Kind != PK_VIP)
                return true;
            return ReadObjectFileList(r.path, r.file, inner, r.project);
        }
        return true;
    }
    if (r.project && r.project->pi_Kind == PK_VIP && IsMasterChunk(id))
        return ReadMasterChunk(r.path, r.file, c, r.project);
    return true;
}

} // namespace

// Writing ------------------------------------------------------------------------------------

bool EmitRangeRecords(ProjektInfo* project, RecordSink& sink)
{
    // The record layout that ReadRangeList expects. The records go to a sink rather than straight
    // to the file, so the same bytes can be put elsewhere; ChunkWriter is the sink used for
    // saving.
    for (PlayListEntry* e : ListItems<PlayListEntry>(project->pi_Ranges)) {
        RangeRecordImage r;
        r.PutI64(0, e->pl_From);
        r.PutI64(8, e->pl_To);
        r.PutI32(16, e->pl_Low);
        r.PutI32(20, e->pl_High);
        r.PutText(40, 32, e->pl_Name);
        r.PutI32(72, e->pl_KeptWord);
        r.PutI32(76, e->pl_OrigTrack);
        r.Put64(80, uint64_t(e->pl_OrigPos));
        if (!sink.Record(kIdRnge, r.b, sizeof r.b))
            return false;
    }
    return true;
}

bool EmitMarkerRecords(ProjektInfo* project, RecordSink& sink)
{
    for (PlayListEntry* m : ListItems<PlayListEntry>(project->pi_Markers)) {
        MarkerRecordImage r;
        r.PutI64(0, m->pl_Left);
        r.Put32(8, m->pl_Flags);
        r.PutText(12, 30, m->pl_Name);
        // The code may fill its field to the last character without an end mark, so it is copied
        // into a buffer one longer and closed there before it is treated as text.
        char isrc[kIsrcChars + 1];
        std::memcpy(isrc, m->pl_ISRC, kIsrcChars);
        isrc[kIsrcChars] = '\0';
        r.PutText(42, 22, isrc);
        if (!sink.Record(kIdCrsr, r.b, sizeof r.b))
            return false;
    }
    return true;
}

bool EmitProjectRecord(ProjektInfo* project, RecordSink& sink)
{
    ProiImage r;
    BuildProjectRecord(project, r.b);
    return sink.Record(kIdPROI, r.b, sizeof r.b);
}

bool EmitHeaderRecords(ProjektInfo* project, RecordSink& sink)
{
    // Gives the header as records, with the same builders as the file writers. A wave project gets
    // the HD or the RAM id by its storage flag.
    if (project->pi_Kind == PK_VIP) {
        VipHeaderImage h;
        BuildVipHeader(project, h);
        return sink.Record(kIdSVIP, h.b, sizeof h.b);
    }
    WaveHeaderImage h;
    BuildWaveHeader(project, h);
    const bool hd = project->pi_StorageFlags & MEM_HD;
    if (!sink.Record(hd ? kIdSHDP : kIdSRAP, h.b, sizeof h.b))
        return false;
    ChannelExtensionImage e;
    // Only an HD project with a channel extension of its own adds this record. In the other cases
    // the function succeeds without it.
    return !hd || !BuildChannelExtension(project, e) || sink.Record(kIdChxt, e.b, sizeof e.b);
}

bool EmitFileRecord(const ProjektInfo* wave, RecordSink& sink)
{
    FileRecordImage f;
    char folder[kMaxPathChars];
    CopyText(folder, sizeof folder, wave->pi_Directory);
    size_t n = std::strlen(folder);
    // Trailing slashes are dropped, so "/music/" and "/music" are stored alike. The test for n > 1
    // keeps the root "/" from becoming an empty folder, which the reader would not search at all.
    while (n > 1 && folder[n - 1] == '/')
        folder[--n] = '\0';
    f.PutText(0, kFolderField, folder);
    f.PutText(130, kNameField, wave->pi_Name);
    // Tells ResolveSourceFile whether to look for a RAM or an HD project: 1 is RAM, other values
    // are HD.
    f.Put16(258, (wave->pi_StorageFlags & MEM_RAM) ? 1 : 0);
    return sink.Record(kIdFile, f.b, sizeof f.b);
}

// A list of one kind of record, each a chunk of its own.
static int WriteRecordList(ProjektInfo* project, const char* path, MMFile* file, FOURCC listId,
                           bool (*emit)(ProjektInfo*, RecordSink&))
{
    // The list is closed only when its records were all written. After a failure it stays open and
    // the caller has to give the file up, which the save functions do with AbortSafeSave.
    ChunkInfo list;
    if (!Create(file, list, listId, 0, MM_CREATELIST))
        return 0;
    ChunkWriter writer(file, path);
    return emit(project, writer) && Ascend(file, list) ? 1 : 0;
}

int WriteRangeList(ProjektInfo* project, const char* path, MMFile* file)
{
    return WriteRecordList(project, path, file, kListRngs, &EmitRangeRecords);
}

int WriteMarkerList(ProjektInfo* project, const char* path, MMFile* file)
{
    return WriteRecordList(project, path, file, kListCrss, &EmitMarkerRecords);
}

int WriteViewMemories(ProjektInfo* project, const char* path, MMFile* file)
{
    ChunkInfo list;
    if (!Create(file, list, kListStvl, 0, MM_CREATELIST))
        return 0;
    // Writes the full table of 3 times 4 entries, 12 records, each with its two indices in front.
    // The reader can therefore place a record without relying on the order.
    for (int s = 0; s < 3; ++s)
        for (int k = 0; k < 4; ++k) {
            MemoryRecordImage m;
            m.PutI32(0, s);
            m.PutI32(4, k);
            for (int w = 0; w < 5; ++w) {
                m.PutI32(8 + 4 * size_t(w), project->pi_TrackMemories[s][k][w]);
                m.PutI32(28 + 4 * size_t(w), project->pi_ZoomMemories[s][k][w]);
            }
            if (!PutChunk(file, path, kIdStve, m))
                return 0;
        }
    return Ascend(file, list) ? 1 : 0;
}

void BuildProjectRecord(const ProjektInfo* p, uint8_t out[688])
{
    // Lays the settings out at the offsets that ApplyProjectViewFields and ApplyProjectRecord
    // read. A field moved here must move there too, and files already written keep the old place.
    ProiImage r;
    r.PutI32(0, p->pi_Displays);
    r.PutI32(4, p->pi_ActiveDisplay);
    r.PutI32(8, p->pi_ObjectView);
    r.PutI32(12, p->pi_GridShown);
    r.PutI32(16, p->pi_VerticalLock);
    r.PutI32(20, p->pi_SampleRate);
    r.PutI32(24, p->pi_BeatsPerBar);
    r.PutI32(28, p->pi_BeatUnit);
    r.PutF32(32, float(p->pi_Tempo));
    r.PutI32(36, p->pi_PPQ);
    // The spacing is a double in memory and a whole number in the file, so 512.75 comes back as
    // 512. It is clamped first because converting a double outside the 32-bit range is undefined.
    r.PutI32(40, int32_t(std::clamp(p->pi_GridSpacing, -2147483648.0, 2147483647.0)));
    r.PutI32(44, p->pi_GridOffset);
    r.Put16(48, uint32_t(p->pi_GridOn));
    r.Put16(50, uint32_t(p->pi_GridMode));
    r.PutI32(52, p->pi_GridStyle);
    r.PutI32(56, p->pi_TimeUnit);
    r.PutI32(84, p->pi_MouseLinePos);
    // The views of the first track stand for the whole project; on reading, they are given to
    // every track. A project without tracks writes no views.
    if (const SampleInfo* first = ListFirst<SampleInfo>(&p->pi_Samples))
        for (int s = 0; s < 3; ++s) {
            const TrackSectionView& v = first->si_DisplayViews[s];
            // The three views start at bytes 88, 120 and 152. Each uses 24 of its 32 bytes.
            const size_t at = 88 + 32 * size_t(s);
            r.PutI32(at, ViewWord(v.tsv_TopValue));
            r.PutI32(at + 4, ViewWord(v.tsv_BottomValue));
            r.PutI64(at + 8, v.tsv_FirstSample);
            r.PutI64(at + 16, v.tsv_LastSample);
        }
    r.Put32(188, p->pi_ProjektFlags);
    r.PutI32(196, p->pi_CarriedWord);
    r.PutText(200, 260, p->pi_VideoFile);
    // Bit 0x4 is left out of the file, so it does not survive a save and a load.
    r.Put32(460, p->pi_VideoFlags & ~0x4u);
    r.PutI32(464, p->pi_VideoOffset);
    r.PutF64(472, p->pi_VideoFactor);
    r.PutI32(480, p->pi_Created[0]);
    // The time of writing is part of the record. Two records of an unchanged project can therefore
    // differ in this word.
    r.PutI32(484, int32_t(std::time(nullptr)));
    r.PutI32(488, p->pi_MixAttenuation);
    r.PutI32(492, p->pi_OutputCount);
    r.PutI32(496, p->pi_AutoFades);
    // A live mix master is packed as it stands now. Without one, the words kept from the last read
    // go back unchanged, so saving does not lose them.
    if (p->pi_MixMaster) {
        const MixMasterWords words = PackMixMasterWords(*p->pi_MixMaster);
        r.PutBytes(500, &words, sizeof words);
    } else {
        r.PutBytes(500, p->pi_MasterImage.mi_Words, kMixWordsBytes);
    }
    r.PutI32(536, p->pi_CDOptions);
    char catalog[sizeof p->pi_CDCatalog + 1];
    // The catalogue number may fill its array completely, hence the copy with an end mark of its
    // own.
    std::memcpy(catalog, p->pi_CDCatalog, sizeof p->pi_CDCatalog);
    catalog[sizeof p->pi_CDCatalog] = '\0';
    r.PutText(540, 16, catalog);
    r.PutText(556, 132, p->pi_CDTitle);
    std::memcpy(out, r.b, kProiBytes);
}

int WriteProjectRecordChunk(ProjektInfo* project, const char* path, MMFile* file)
{
    ChunkWriter writer(file, path);
    return EmitProjectRecord(project, writer) ? 1 : 0;
}

void ApplyProjectViewFields(ProjektInfo* p, const uint8_t* bytes)
{
    // Only the first kProjectViewFieldBytes of the input are copied, so a caller need not have the
    // whole record. A field added here must lie within that part.
    ProiImage r;
    std::memcpy(r.b, bytes, kProjectViewFieldBytes);
    // The count is settled first because the active section is limited by it. A stored count of 2
    // with active section 5 gives section 1; a count of 0 becomes 1 with section 0.
    p->pi_Displays = std::clamp(r.I32(0), 1, 3);
    p->pi_ActiveDisplay = std::clamp(r.I32(4), 0, p->pi_Displays - 1);
    p->pi_ObjectView = r.I32(8) ? 1 : 0;
    p->pi_GridShown = r.I32(12) ? 1 : 0;
    p->pi_VerticalLock = r.I32(16) ? 1 : 0;
    // A damaged rate is not taken: the mix and the plug-ins multiply it by frame sizes.
    if (r.I32(20) >= kLowestFileRate && r.I32(20) <= kHighestFileRate)
        p->pi_SampleRate = r.I32(20);
    // Zero stands for a value that was not set and becomes the default, here 4/4 time and below
    // 384 for the resolution.
    p->pi_BeatsPerBar = r.I32(24) ? r.I32(24) : 4;
    p->pi_BeatUnit = r.I32(28) ? r.I32(28) : 4;
    const float tempo = r.F32(32);
    // Both comparisons are false for a value that is not a number, so a broken tempo falls back to
    // 120 along with zero, negative and huge ones.
    p->pi_Tempo = tempo > 0.0f && tempo < 100000.0f ? double(tempo) : 120.0;
    p->pi_PPQ = r.I32(36) ? r.I32(36) : 384;
    p->pi_GridSpacing = double(r.I32(40));
    p->pi_GridOffset = r.I32(44);
    p->pi_GridOn = r.I16(48);
    p->pi_GridMode = r.I16(50);
    p->pi_GridStyle = r.I32(52);
    p->pi_TimeUnit = r.I32(56);
    p->pi_MouseLinePos = r.I32(84);
}

void ApplyProjectRecord(ProjektInfo* p, const uint8_t bytes[688])
{
    // Takes over a whole record. Tracks must already exist, since views and write protection are
    // put into them.
    ProiImage r;
    std::memcpy(r.b, bytes, kProiBytes);
    ApplyProjectViewFields(p, bytes);
    for (SampleInfo* s : ListItems<SampleInfo>(p->pi_Samples))
        for (int d = 0; d < 3; ++d) {
            const size_t at = 88 + 32 * size_t(d);
            TrackSectionView& v = s->si_DisplayViews[d];
            v.tsv_TopValue = float(r.I32(at));
            v.tsv_BottomValue = float(r.I32(at + 4));
            // The file keeps 64-bit positions, of which the low 32 bits are taken, as positions in
            // a project are 32 bits wide.
            v.tsv_FirstSample = int32_t(r.U32(at + 8));
            v.tsv_LastSample = int32_t(r.U32(at + 16));
            // A view that shows no time or no values (the project file of a take, written when
            // the recording began with nothing in it) opens on the whole project instead.
            if (p->pi_Kind == PK_WAVE &&
                (v.tsv_LastSample <= v.tsv_FirstSample || v.tsv_TopValue <= v.tsv_BottomValue)) {
                // The value range comes from the track itself, so the replaced view fits its
                // sample format. VIP tracks are left as read.
                v.tsv_TopValue = float(s->si_MaxValue);
                v.tsv_BottomValue = float(s->si_MinValue);
                v.tsv_FirstSample = 0;
                v.tsv_LastSample = p->pi_Length;
            }
        }
    // Replaces the whole flag word, apart from bit 0x800, which is not taken from a file. Whatever
    // else a caller wants to set has to be set after this call.
    p->pi_ProjektFlags = r.U32(188) & ~0x800u;
    // The user's protection (0x10 alone) protects the channels as well as a file that could not
    // be opened for writing does.
    if (p->pi_ProjektFlags & PF_READONLY)
        for (SampleInfo* s : ListItems<SampleInfo>(p->pi_Samples))
            s->si_TrackFlags |= TF_READONLY;
    p->pi_CarriedWord = r.I32(196);
    FileTextToUtf8(r.b + 200, 260, p->pi_VideoFile, int32_t(sizeof p->pi_VideoFile));
    p->pi_VideoFlags = r.U32(460);
    p->pi_VideoOffset = r.I32(464);
    const double factor = r.F64(472);
    // A value that is not a number is unequal to itself; it becomes 1.0.
    p->pi_VideoFactor = factor == factor ? factor : 1.0;
    p->pi_Created[0] = r.I32(480);
    p->pi_Created[1] = r.I32(484);
    if (p->pi_VideoFlags & 0x1)
        p->pi_PlayMode |= 0x8;
    const int32_t selector = r.I32(488);
    p->pi_MixAttenuation = selector >= 0 && selector <= 3 ? selector : 0;
    if (p->pi_Kind == PK_VIP) {
        const int32_t outputs = r.I32(492);
        // The output units are made per output: a count no device set has is a broken file.
        p->pi_OutputCount = outputs >= 1 && outputs <= 64 ? outputs : 1;
    } else {
        p->pi_OutputCount = 1;
    }
    p->pi_AutoFades = r.I32(496) > 1 ? 0 : r.I32(496);
    // The raw words are kept even when there is a mix master, so that BuildProjectRecord has them
    // if it finds none at the next save.
    r.GetBytes(500, p->pi_MasterImage.mi_Words, kMixWordsBytes);
    if (p->pi_MixMaster) {
        MixMasterWords words;
        r.GetBytes(500, &words, sizeof words);
        UnpackMixMasterWords(words, p->pi_MixMaster);
    }
    p->pi_CDOptions = r.I32(536);
    char catalog[sizeof p->pi_CDCatalog + 1];
    FileTextToUtf8(r.b + 540, 16, catalog, int32_t(sizeof catalog));
    std::memset(p->pi_CDCatalog, 0, sizeof p->pi_CDCatalog);
    // One character less than the array holds is copied at most. After the clearing above, the
    // text therefore ends with a zero.
    std::memcpy(p->pi_CDCatalog, catalog, std::min(std::strlen(catalog), sizeof p->pi_CDCatalog - 1));
    FileTextToUtf8(r.b + 556, 132, p->pi_CDTitle, int32_t(sizeof p->pi_CDTitle));
    NotifyMarkersChanged(p);
    if (p->pi_Kind == PK_VIP)
        NotifyMixRecordsRead(p);
}

int WriteHdpFile(ProjektInfo* project, const char* path, MMFile* file, int force)
{
    // Success without writing, for a protected project that nobody forces. SaveProjektFile makes
    // the same test before it begins its safe save, so an empty file does not get placed on this
    // path.
    if (!force && (project->pi_ProjektFlags & PF_READONLY))
        return 1;
    ChunkInfo form;
    // The header goes first because the reader creates the project from it. The form is closed
    // last, after the chunks inside it.
    return OpenForm(file, form) && WriteWaveHeader(project, file, path, kIdSHDP) &&
           WriteChannelExtension(project, file, path) && WriteCommonLists(project, file, path) &&
           WriteWaveInfoChunks(project, file, path, 0) &&
           Ascend(file, form);
}

int WriteRapFile(ProjektInfo* project, const char* path, MMFile* file)
{
    ChunkInfo form;
    if (!OpenForm(file, form) || !WriteWaveHeader(project, file, path, kIdSRAP))
        return 0;
    ChunkInfo data;
    if (!Create(file, data, kIdData, 0))
        return 0;
    // The tracks lie one after another in a single data chunk, without marks between them. The
    // reader finds the borders from the track lengths alone.
    for (SampleInfo* s : ListItems<SampleInfo>(project->pi_Samples)) {
        const int64_t values = int64_t(s->si_Channels) * project->pi_Length;
        // Each track must have exactly the size the header promises, or the following ones would
        // be read from the wrong place. With 2 channels and a project length of 1000, a track must
        // hold 2000 values; one that does not is resized in memory before it is written.
        if (values != s->si_Length && !SetSampleSize(s, int32_t(values)))
            return 0;
        if (!WriteSampleBlocks(s, file, path, CONV_NONE))
            return 0;
    }
    return Ascend(file, data) && WriteCommonLists(project, file, path) &&
           WriteWaveInfoChunks(project, file, path, 0) && Ascend(file, form);
}

int WriteVipFile(ProjektInfo* project, const char* path, MMFile* file, int report)
{
    ChunkInfo form;
    VipHeaderImage h;
    BuildVipHeader(project, h);
    // The form and the header chunk are created directly here, not through OpenForm and PutChunk,
    // so that report decides whether an error in creating them is shown.
    ChunkInfo ck{};
    ck.ck_Type = kFormZELN;
    int32_t error = MMCreateChunk(file, &ck, MM_CREATERIFF);
    if (!error) {
        // ck is used again for the header chunk, so the form's data is set aside for the closing
        // Ascend at the end.
        form = ck;
        ck = ChunkInfo{};
        ck.ck_Id = kIdSVIP;
        ck.ck_Size = kVipHeaderBytes;
        error = MMCreateChunk(file, &ck, 0);
    }
    if (error) {
        if (report)
            ShowFileError(error, path);
        return 0;
    }
    if (!Put(file, h.b, kVipHeaderBytes, path) || !Ascend(file, ck))
        return 0;
    // The source list comes before the tracks: writing it gives the wave projects their numbers,
    // and on reading the sources have to be open before the tracks are read.
    return WritePhysList(project, path, file, 1) && WriteTrackList(project, path, file) &&
           WriteCommonLists(project, file, path) && WriteMasterChunks(project, file, path) &&
           WriteWaveInfoChunks(project, file, path, 0) && Ascend(file, form);
}

int WriteObjFile(ProjektInfo* vip, const char* path, MMFile* file)
{
    ChunkInfo form;
    VipHeaderImage h;
    BuildVipHeader(vip, h);
    // The header of the whole VIP is written under the object id, which makes the reader use an
    // open VIP instead of creating one. The 0 limits the source list to wave projects that
    // selected objects use.
    if (!OpenForm(file, form) || !PutChunk(file, path, kIdSOBJ, h) || !WritePhysList(vip, path, file, 0))
        return 0;
    // Only selected objects are written, track by track. The first one that fails ends the save.
    for (SampleInfo* track : ListItems<SampleInfo>(vip->pi_Samples))
        for (PlayListEntry* object : ListItems<PlayListEntry>(track->si_Objects))
            if ((object->pl_ObjFlags & OBJ_SELECTED) && !WriteObjectChunks(vip, track, object, path, file))
                return 0;
    return Ascend(file, form) ? 1 : 0;
}

int WritePhysList(ProjektInfo* vip, const char* path, MMFile* file, int wholeVip)
{
    // Numbers the wave projects as it writes them. The numbers stay in pi_SourceIndex after the
    // call, so the list has to be written before anything that refers to a source by number.
    ChunkInfo list;
    if (!Create(file, list, kListPhys, 0, MM_CREATELIST))
        return 0;
    ChunkWriter writer(file, path);
    int32_t index = 0;
    for (ProjektInfo* wave : ListItems<ProjektInfo>(SysBase->sb_Projekts)) {
        // With wholeVip, use by any part of the VIP is enough. Without it, a selected object must
        // use the wave project.
        const bool listed = (wholeVip && IsProjektUsedByVip(vip, wave)) || IsProjektUsedBySelectedObject(vip, wave);
        if (!listed) {
            wave->pi_SourceIndex = -1;
            continue;
        }
        // The number counts listed projects only, just as ReadPhysList counts the records. With A,
        // B and C open and B unused, A gets 0, B gets -1 and C gets 1.
        wave->pi_SourceIndex = index++;
        if (!EmitFileRecord(wave, writer))
            return 0;
    }
    return Ascend(file, list) ? 1 : 0;
}

// Before a save replaces the damaged file its project was read from, that file gets a second
// name (or, where the file system has no links, a copy) with the damage suffix, so the replace
// leaves it there. 0 when it could not be kept (the save then stops).
static int KeepDamagedFile(ProjektInfo* project, const char* path)
{
    // A project read whole has nothing to keep. The flag is set by ReportDamagedRead.
    if (!(project->pi_TempFlags & TMP_DAMAGED))
        return 1;
    char own[kMaxPathChars];
    GetProjektPath(project, own);
    const std::string target = FileResolveCase(path);
    std::error_code ec;
    // A save under another name does not replace the damaged file, so it needs no second name.
    // Both paths are brought to the case found on disk, or the same file could look like two.
    if (FileResolveCase(own) != target || !std::filesystem::exists(target, ec))
        return 1;
    const std::string kept = target + kDamagedFileSuffix;
    // A hard link cannot be made over an existing name, so one kept by an earlier save goes first.
    // Its error is cleared, because there usually is no such file.
    std::filesystem::remove(kept, ec);
    ec.clear();
    std::filesystem::create_hard_link(target, kept, ec);
    if (ec) {
        ec.clear();
        std::filesystem::copy_file(target, kept, std::filesystem::copy_options::overwrite_existing, ec);
    }
    if (ec) {
        char text[kMaxPathChars + 200];
        std::snprintf(text, sizeof text, TextOf(IdsFileOpenFailed, "%s"), kept.c_str());
        MsgBoxText(text);
        return 0;
    }
    return 1;
}

// A VIP names its wave projects by their project files: each hard-disk one whose project file
// is not on disk yet (the BIN of a CUE import, a bounce, a copy, a take) is saved before the VIP,
// so that at no moment the VIP on disk names a file that is not there. 0 when one could not be
// saved (the VIP then stays as it was).
static int SaveNamedWaveProjekte(ProjektInfo* vip, int report)
{
    if (!SysBase)
        return 1;
    for (ProjektInfo* wave : ListItems<ProjektInfo>(SysBase->sb_Projekts)) {
        // RAM projects are passed over; SaveVIPChecked tells the user about those that have no
        // file yet. Projects this VIP does not use are left alone.
        if (wave->pi_Kind != PK_WAVE || !(wave->pi_StorageFlags & MEM_HD) || !IsProjektUsedByVip(vip, wave))
            continue;
        char own[kMaxPathChars];
        GetProjektPath(wave, own);
        if (FileExists(own))
            continue;
        // A WAV opened in place needs no project file: the VIP's reader takes the WAV of the
        // project's name beside it.
        char wav[kMaxPathChars];
        CopyText(wav, sizeof wav, own);
        SetExtWAV(wav, 1);
        const SampleInfo* first = GetProjektSample(wave, 0);
        // The WAV only counts when it really is the file this project's first track works on. A
        // stray WAV of the same name does not replace the project file.
        if (first && first->si_Extension && FileResolveCase(first->si_Extension->sf_Path) == FileResolveCase(wav))
            continue;
        if (!SaveProjekt(wave, report))
            return 0;
    }
    return 1;
}

int SaveProjektFile(ProjektInfo* project, const char* path, int force, int report)
{
    // Writes the new file beside the old one and puts it in place at the end, so a failure on the
    // way leaves the old file as it was. Which writer runs depends on the kind and the storage
    // flag.
    if (!project || !path)
        return 0;
    // A record under an audio file's name would take the place of that file, the project's own
    // channel file among them (names are found without case): refused, whoever asks.
    if (HasAudioFileExtension(path)) {
        if (report) {
            const char* fallback = "Die Projektdatei\n%s\nkann nicht geschrieben werden: der Name gehört einer Audio-Datei.";
            EnsureString(IdsProjektUnderAudioName, fallback);
            std::string text = TextOf(IdsProjektUnderAudioName, fallback);
            // The path is put in by hand, not through a fixed buffer, so its length does not
            // matter. A translation without the mark is shown without the path.
            if (const size_t at = text.find("%s"); at != std::string::npos)
                text.replace(at, 2, path);
            MsgBoxText(text.c_str());
        }
        return 0;
    }
    // This can save several other projects and comes before the VIP's own file is begun. If one of
    // them fails, the VIP has not been touched.
    if (project->pi_Kind == PK_VIP && !SaveNamedWaveProjekte(project, report))
        return 0;
    const bool hd = project->pi_Kind == PK_WAVE && (project->pi_StorageFlags & MEM_HD);
    // A protected project counts as saved. The test stands before the pages are written, so its
    // channel files are not changed either.
    if (hd && !force && (project->pi_ProjektFlags & PF_READONLY))
        return 1;
    // The channel files are brought up to date first. A new project file would otherwise describe
    // samples that are not on disk yet.
    if (hd && !WriteAllPagesForProjekt(project))
        return 0;
    SafeSave save;
    MMFile* file = BeginSafeSave(&save, path, report);
    if (!file)
        return 0;
    // Stays 0 for a kind with no writer, and the save is then given up.
    int result = 0;
    if (project->pi_Kind == PK_VIP)
        result = WriteVipFile(project, path, file, report);
    else if (hd)
        result = WriteHdpFile(project, path, file, force);
    else if (project->pi_Kind == PK_WAVE)
        result = WriteRapFile(project, path, file);
    // The order is important. The new file is complete before the damaged one gets its second
    // name, and that happens before the commit below takes its place.
    if (!result || !KeepDamagedFile(project, path)) {
        AbortSafeSave(&save);
        return 0;
    }
    // The first save of a project made in place of another's files takes their place in the
    // same placement: until its file is there they stay.
    const std::vector<std::string> replaced =
        project->pi_Kind == PK_WAVE ? FilesReplacedBySave(project, path) : std::vector<std::string>{};
    if (replaced.empty()) {
        if (!CommitSafeSave(&save, 1))
            return 0;
    } else {
        // Finishes the new file without placing it, because here the placement has to take the
        // replaced files away in the same step. An empty name means that it could not be finished.
        const std::string whole = ReadySafeSave(&save, 1);
        if (whole.empty() || !PlaceWholeFile(whole, path, replaced))
            return 0;
        ForgetReplacedAtSave(project);
    }
    // Both are set after the placement has succeeded. After a failed save, the damage flag is
    // still there and the next attempt keeps the damaged file again.
    project->pi_Saved = 1;
    project->pi_TempFlags &= ~TMP_DAMAGED;
    return 1;
}

int SaveVIPChecked(ProjektInfo* project, int report)
{
    EnsureString(IdsOnlyRealProjekt, "Nur mit wirklichem Projekt!");
    EnsureString(IdsProjektNotSaved, "Projekt nicht gespeichert");
    if (!project || project->pi_Kind != PK_VIP) {
        if (report)
            MsgBoxId(IdsOnlyRealProjekt, MB_OK);
        return 0;
    }
    // Goes through the objects of every track and stops at the first whose wave project is
    // unsaved, so the user hears of one at a time. Objects without a project are fine.
    for (SampleInfo* track : ListItems<SampleInfo>(project->pi_Samples))
        for (PlayListEntry* object : ListItems<PlayListEntry>(track->si_Objects))
            if (object->pl_Projekt && !object->pl_Projekt->pi_Saved) {
                // The user learns which of the VIP's wave projects to save first (a RAM take
                // has no file until it is saved).
                const char* fallback = "Projekt nicht gespeichert: das Wave-Projekt\n%s\nmuss zuerst gespeichert werden.";
                EnsureString(IdsSaveWaveFirst, fallback);
                char which[kMaxPathChars];
                GetProjektPath(object->pl_Projekt, which);
                std::string text = TextOf(IdsSaveWaveFirst, fallback);
                if (const size_t at = text.find("%s"); at != std::string::npos)
                    text.replace(at, 2, which);
                MsgBoxText(text.c_str());
                return 0;
            }
    char path[kMaxPathChars];
    // The VIP is saved under its own folder and name; no dialog is shown.
    if (!MakeFullPathTo(project->pi_Directory, project->pi_Name, path))
        return 0;
    return SaveProjektFile(project, path, 0, report);
}

// The object file the user picks in the VIP's folder, named after the VIP; 0 when cancelled.
static int AskObjectFilePath(const ProjektInfo* vip, char (&path)[kMaxPathChars], FileDialogKind kind)
{
    EnsureString(IdsFilterObj, "Objekt-Dateien  (*.obj)|*.obj|All Files (*.*)|*.*||");
    char folder[kMaxPathChars];
    char name[kMaxPathChars];
    CopyText(folder, sizeof folder, vip->pi_Directory);
    CopyText(name, sizeof name, vip->pi_Name);
    SetExtOBJ(name, 1);
    if (!FileDialogById(IdsSaveProjektAs, folder, name, IdsFilterObj, kind))
        return 0;
    // The dialog leaves the chosen path in the shared PathBuffer. It is copied at once, before
    // another dialog can overwrite it.
    CopyText(path, sizeof path, PathBuffer);
    return 1;
}

int SaveObjectFileCommand(ProjektInfo* vip)
{
    if (!vip || vip->pi_Kind != PK_VIP)
        return 0;
    char path[kMaxPathChars];
    if (!AskObjectFilePath(vip, path, FileDialogSave))
        return 0;
    // Set again after the dialog, since the user may have typed a name without the extension.
    SetExtOBJ(path, 1);
    SafeSave save;
    if (MMFile* file = BeginSafeSave(&save, path, 1)) {
        // An existing object file is replaced only by a complete new one; a write that fails is
        // dropped.
        if (WriteObjFile(vip, path, file))
            CommitSafeSave(&save, 1);
        else
            AbortSafeSave(&save);
    }
    return 1;
}

int LoadObjectFileCommand(ProjektInfo* vip)
{
    if (!vip || vip->pi_Kind != PK_VIP)
        return 1;
    char path[kMaxPathChars];
    if (!AskObjectFilePath(vip, path, FileDialogOpen))
        return 1;
    MMFile* file = OpenMMFile(path, MM_READ, 1);
    if (!file)
        return 1;
    // The type is taken from the content. A project file picked by mistake is not read into the
    // VIP.
    if (GetFileType(file, path) == FT_OBJFILE)
        LoadProjektFile(path, file, 1, vip);
    Close(file);
    return 1;
}

// Reading --------------------------------------------------------------------------------------

ProjektInfo* LoadProjektFile(const char* path, MMFile* file, int showWindow, ProjektInfo* targetVip)
{
    // Checks the form, walks its chunks once and fills the project that the header supplies. The
    // caller opens the file and closes it again, whatever comes back. Null means that the read
    // failed and what it had created was closed.
    if (!path || !file || !SysBase)
        return nullptr;
    Reader r;
    r.path = path;
    r.file = file;
    r.showWindow = showWindow;
    // A target that is not a VIP is dropped, as only a VIP can take objects.
    r.targetVip = targetVip && targetVip->pi_Kind == PK_VIP ? targetVip : nullptr;
    uint8_t head[12];
    if (MMSeek(file, 0, FileBegin) != 0 || ReadAt(file, 0, head, 12) != 12 || Le32(head) != FOURCC_RIFF ||
        Le32(head + 8) != kFormZELN) {
        ShowFileError(MMERR_CHUNKNOTFOUND, path);
        return nullptr;
    }
    // The wave projects open before the read: a VIP whose read fails (or is cancelled) leaves
    // none of the sources it opened behind.
    std::vector<ProjektInfo*> openBefore;
    for (ProjektInfo* p : ListItems<ProjektInfo>(SysBase->sb_Projekts))
        openBefore.push_back(p);
    RiffWalker walk;
    walk.rw_File = file;
    walk.rw_Pos = 12;
    walk.rw_Limit = std::min<int64_t>(int64_t(Le32(head + 4)) + 8, MMGetSize(file));
    RiffChunkPos c;
    while (!r.stop && NextRiffChunk(walk, c)) {
        // Only the first cut chunk is noted, since what lies behind it is missing as well. The
        // chunk is still handed to its reader, which takes what is there or fails.
        if (c.rc_Avail < int64_t(c.rc_Size) && !r.cutChunk) {
            r.cutChunk = c.rc_Id;
            uint8_t type[4];
            if (c.rc_Id == FOURCC_LIST && c.rc_Avail >= 4 && ReadAt(file, c.rc_Data, type, 4) == 4)
                r.cutList = Le32(type);
        }
        if (!ReadFormChild(r, c)) {
            r.failed = true;
            break;
        }
    }
    // The project was open before and nothing was read into it, so neither a damage report nor the
    // change notices apply.
    if (r.stop)
        return r.project;
    if (r.failed || !r.project) {
        // The half-read VIP goes first and the sources it opened follow, so no source is closed
        // while the VIP still uses it. With a target VIP the sources stay open, because objects
        // already read into it may need them.
        CloseCreated(r);
        if (!r.targetVip)
            CloseOpenedSince(openBefore);
        return nullptr;
    }
    // A damaged object file is not reported this way, as the flag would mark the target VIP's own
    // file as damaged.
    if (r.cutChunk && r.created)
        ReportDamagedRead(r);
    // The window was made before the tracks, objects and mix records were read into it: it draws
    // them now (else it showed empty tracks and 0 dB headers until it was resized).
    ProjektViews().ProjektChanged(r.project);
    NotifyProjektFileRead(r.project);
    // A project read whole is as its file has it; objects read into an open VIP are a change.
    if (r.created)
        NoteReadState(r.project);
    return r.project;
}

ProjektInfo* OpenProjektFile(const char* path, int /*showWindow*/)
{
    if (!path || !*path)
        return nullptr;
    char name[kMaxPathChars];
    CopyText(name, sizeof name, path);
    MMFile* file = OpenMMFile(name, MM_READ, 1);
    if (!file)
        return nullptr;
    // The format is decided by the content of the file, not by its extension. Wave projects are
    // not opened here and get the message for a wrong format.
    const int32_t type = GetFileType(file, name);
    ProjektInfo* project = nullptr;
    switch (type) {
    case FT_OLDPLAYLIST:
        // The older files are read from just behind their two tags.
        if (SeekFile(file, 8, SeekFromStart) == 8)
            project = ReadOldPlayList(name, file, 1);
        break;
    case FT_OLDVIP:
    case FT_OLDVIP2:
    case FT_OLDVIP3:
        // The source numbers are cleared for the kinds that name sources.
        ResetSourceIndices();
        if (SeekFile(file, 8, SeekFromStart) == 8)
            project = ReadOldVip(name, file, 1);
        break;
    case FT_VIPFILE:
        ResetSourceIndices();
        project = LoadProjektFile(name, file, 1, nullptr);
        break;
    default:
        MsgBoxId(IdsWrongFileFormat, MB_OK);
        break;
    }
    // Closed on every path, whether a project came out or not, before the recent files and the
    // notices are dealt with.
    Close(file);
    if (project) {
        ProjektViews().AddToRecentFileList(name);
        NotifyProjektOpened(project);
        NotifyMarkersChanged(project);
        NoteReadState(project);
    }
    return project;
}

int32_t PeekProjectHeader(const char* path, MMFile* file, int32_t what)
{
    // Looks into a file without creating a project. With what 1 it gives the number of channels or
    // tracks, with what 2 the storage flags of an HD project; 0 means not found or not applicable.
    if (!file)
        return 0;
    uint8_t head[12];
    if (ReadAt(file, 0, head, 12) != 12 || Le32(head) != FOURCC_RIFF || Le32(head + 8) != kFormZELN) {
        ShowFileError(MMERR_CHUNKNOTFOUND, path);
        return 0;
    }
    RiffWalker walk;
    walk.rw_File = file;
    walk.rw_Pos = 12;
    walk.rw_Limit = std::min<int64_t>(int64_t(Le32(head + 4)) + 8, MMGetSize(file));
    RiffChunkPos c;
    while (NextRiffChunk(walk, c)) {
        const bool wave = c.rc_Id == kIdSHDP || c.rc_Id == kIdSRAP;
        if (what == 1 && (wave || c.rc_Id == kIdSVIP)) {
            uint8_t b[12] = {};
            const int32_t n = ReadAt(file, c.rc_Data, b, int32_t(std::min<int64_t>(12, c.rc_Avail)));
            // A header too short for the count answers with the value its reader would start from:
            // 1 channel for a wave project, 2 tracks for a VIP.
            if (n < 12 || c.rc_Size < 12)
                return wave ? 1 : 2;
            return int32_t(Le32(b + 8));
        }
        if (what == 2 && c.rc_Id == kIdSHDP) {
            uint8_t b[32] = {};
            const int32_t n = ReadAt(file, c.rc_Data, b, int32_t(std::min<int64_t>(32, c.rc_Avail)));
            // The flag word fills bytes 28 to 31, so 32 bytes must be there.
            if (n < 32 || c.rc_Size < 32)
                return 0;
            return int32_t(Le32(b + 28));
        }
        // RAM projects and VIPs have no answer to this question, so the walk need not go on to the
        // end.
        if (what == 2 && (c.rc_Id == kIdSRAP || c.rc_Id == kIdSVIP))
            return 0;
    }
    return 0;
}

// Opens a file a VIP names as one of its sources: only a wave project or a WAV file, found by
// its content, never the VIP itself, a folder, or anything another reader would take.
ProjektInfo* OpenSourceByContent(ProjektInfo* vip, const char* path, int32_t wantKind)
{
    char own[kMaxPathChars];
    GetProjektPath(vip, own);
    // Only a plain file: a folder, a device or a pipe named in a file is never opened.
    std::error_code ec;
    const std::string resolved = FileResolveCase(path);
    // A VIP that names itself is refused here, before its file is opened.
    if (!std::filesystem::is_regular_file(resolved, ec) || FileResolveCase(own) == resolved)
        return nullptr;
    char name[kMaxPathChars];
    CopyText(name, sizeof name, path);
    // No message when this fails: ResolveSourceFile tries several places and asks the user only
    // when none of them worked.
    MMFile* file = OpenMMFile(name, MM_READ, 0);
    if (!file)
        return nullptr;
    const int32_t type = GetFileType(file, name);
    // The file was needed for its type alone; OpenWaveProjekt opens it again by name.
    Close(file);
    int32_t kind = 0;
    if (type == FT_HDPFILE || type == FT_OLDHDWAVE)
        kind = OPEN_HD_PROJEKT;
    else if (type == FT_RAPFILE || type == FT_OLDRAMWAVE)
        kind = OPEN_RAM_PROJEKT;
    else if (type == FT_WAV)
        kind = OPEN_WAV_IN_PLACE;
    // A wanted kind of 0 takes whatever was recognised. A wanted HD project is also satisfied by a
    // WAV, since that can be opened in place, but a wanted RAM project accepts nothing else.
    if (!kind || (wantKind && kind != wantKind && !(wantKind == OPEN_HD_PROJEKT && kind == OPEN_WAV_IN_PLACE)))
        return nullptr;
    return OpenWaveProjekt(name, 0, kind, 1, nullptr);
}

int ResolveSourceFile(ProjektInfo* vip, const uint8_t record[260], const char* path, int32_t index,
                      int32_t* missing, bool canCancel)
{
    (void)path;
    // Finds the wave project one record names and gives it the number index. It looks among the
    // open projects first, then in the recorded folder, the VIP's folder and the folder of the
    // last find, and asks the user at the end. 0 is returned when the user cancels; a skipped
    // source returns 1.
    FileRecordImage f;
    std::memcpy(f.b, record, kFileRecordBytes);
    char folder[kMaxPathChars];
    char name[kMaxPathChars];
    FileTextToUtf8(f.b, kFolderField, folder, int32_t(sizeof folder));
    FileTextToUtf8(f.b + 130, kNameField, name, int32_t(sizeof name));
    const bool ram = f.U16(258) == 1;
    const int32_t kind = ram ? OPEN_RAM_PROJEKT : OPEN_HD_PROJEKT;
    // A name with a folder part in it would reach outside the folders tried below.
    if (!name[0] || std::strchr(name, '/') || std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
        return 1;

    char candidate[kMaxPathChars];
    size_t n = std::strlen(folder);
    // Both kinds of slash are cut off the end, as the folder may have been written on another
    // system. A lone "/" stays.
    while (n > 1 && (folder[n - 1] == '/' || folder[n - 1] == '\\'))
        folder[--n] = '\0';
    // An open wave project counts only when it is the file the record names (or the file of
    // that name beside the VIP): another folder's project of the same name is another file.
    NewProjektInfo lookup{};
    lookup.np_Name = name;
    lookup.np_Directory = folder;
    ProjektInfo* found = folder[0] ? FindWaveProjekt(&lookup) : nullptr;
    if (!found) {
        lookup.np_Directory = vip->pi_Directory;
        found = FindWaveProjekt(&lookup);
    }
    // A WAV opened in place is named by its project's ".HDP" name, a file that is never written
    // while the WAV is only edited in place: where no such file lies in a folder, the WAV of
    // that name beside it is the source.
    auto openIn = [&](const char* where, int32_t wantKind) -> ProjektInfo* {
        if (!MakeFullPathTo(where, name, candidate))
            return nullptr;
        if (ProjektInfo* p = OpenSourceByContent(vip, candidate, wantKind))
            return p;
        std::error_code ec;
        // If the project file exists but could not be opened, the WAV is not put in its place
        // silently. For "Take.HDP" the reader tries "Take.WAV" only when no "Take.HDP" is there,
        // and for RAM projects it does not try at all.
        if (ram || std::filesystem::exists(FileResolveCase(candidate), ec))
            return nullptr;
        SetExtWAV(candidate, 1);
        return OpenSourceByContent(vip, candidate, wantKind);
    };
    // The recorded folder comes before the VIP's own. The second finds the sources of a VIP that
    // was moved together with them.
    if (!found && folder[0])
        found = openIn(folder, 0);
    if (!found)
        found = openIn(vip->pi_Directory, 0);
    const int slot = ram ? 1 : 0;
    // Here the kind has to match, unlike in the two folders above, since this folder was picked
    // for another source.
    if (!found && g_FoundFolder[slot][0])
        found = openIn(g_FoundFolder[slot], kind);

    bool asked = false;
    // Runs until a source is found, the user skips it or the user cancels.
    while (!found) {
        EnsureString(IdsSourceMissing,
                     "Eine Audio-Datei (Wave-Projekt) des virtuellen Projekts kann nicht geöffnet werden. Soll "
                     "sie in einem anderen Verzeichnis gesucht oder übersprungen werden?");
        EnsureString(IdsSuchen, "Suchen");
        EnsureString(IdsUeberspringen, "Überspringen");
        EnsureString(IdsAbbruch2, "Abbruch");
        asked = true;
        if (!canCancel) {
            // Escape skips, as the second button does.
            if (!AskUserText(TextOf(IdsSourceMissing, ""), IdsSuchen, IdsUeberspringen))
                break;
        } else {
            // "Abbruch" answers as Escape does; "Überspringen" has the middle button's answer.
            const int answer = AskUser3(TextOf(IdsSourceMissing, ""), IdsSuchen, IdsUeberspringen, IdsAbbruch2);
            if (answer == IDIGNORE)
                break;
            // The caller takes this 0 as the end of the read, so the whole VIP is given up.
            if (answer != IDOK)
                return 0;
        }
        char dialogFolder[kMaxPathChars];
        char dialogName[kMaxPathChars];
        CopyText(dialogFolder, sizeof dialogFolder, folder);
        CopyText(dialogName, sizeof dialogName, name);
        const int title = ram ? IdsLoadRamTitle : IdsLoadHdTitle;
        const int filter = ram ? IdsFilterRapFiles : IdsFilterHdpFiles;
        const int chosen = FileDialogById(title, dialogFolder, dialogName, filter);
        // Closing the file dialog without a choice leads back to the question, where the source
        // can still be skipped.
        if (!chosen)
            continue;
        char picked[kMaxPathChars];
        CopyText(picked, sizeof picked, PathBuffer);
        // A picked file of the wrong kind gives null, and the question comes again.
        found = OpenSourceByContent(vip, picked, kind);
        // The folder is remembered for this kind, so further sources that moved to the same place
        // are found without another question.
        if (found)
            SplitFolderAndName(picked, g_FoundFolder[slot], nullptr);
    }
    if (asked && missing)
        ++*missing;
    // A skipped source uses up its number without any project carrying it.
    if (found)
        found->pi_SourceIndex = index;
    return 1;
}
