/*
 * Writes a VIP as an edit list in text and builds a new VIP from such a text. Both directions rely
 * on pi_SourceIndex in the shared project records: it is set to -1 throughout the store's list,
 * then the edit list's sources are numbered from 1, so the numbers hold only until the next export
 * or import. The reader goes over the lines twice, because the VIP needs the rate and track count
 * first and the objects need both that VIP and the opened sources.
 */
#include "store/Edl.h"

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <strings.h>
#include <vector>

#include "platform/Files.h"
#include "platform/Text.h"
#include "store/FilePrim.h"
#include "store/FileType.h"
#include "store/Lookup.h"
#include "store/Messages.h"
#include "store/OpenFiles.h"
#include "store/Paths.h"
#include "store/PlayList.h"
#include "store/Projekt.h"
#include "store/ProjektViews.h"
#include "store/SampleFile.h"
#include "store/SampleInfo.h"
#include "store/SampleOps.h"
#include "store/Settings.h"
#include "store/SystemBase.h"
#include "store/TrackView.h"
#include "store/VipChunks.h"

namespace {

constexpr const char* kHeader = "D-Vision Audio Project File Format Version 1.0";
constexpr int32_t kMinVipLength = 10000;
constexpr int32_t kMaxTracks = 64;  // the editing code's track limit
constexpr int kTrackNameChars = 31;
// A list is text: one far larger than any VIP's list is not one.
constexpr int64_t kMaxListBytes = 64 * 1024 * 1024;

void Append(std::string& out, const char* format, ...) __attribute__((format(printf, 2, 3)));
void Append(std::string& out, const char* format, ...)
{
    char line[1024];
    va_list args;
    va_start(args, format);
    // vsnprintf returns the length the whole text would have had, not what fitted: at 1500 the
    // buffer holds 1023 characters, and the min below keeps the append inside it.
    const int n = std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    if (n > 0)
        out.append(line, size_t(std::min<int>(n, int(sizeof line) - 1)));
}

// The path a source is named by: its first channel's file, or (a RAM project has none) its
// project file.
std::string SourcePath(const ProjektInfo* wave)
{
    const SampleInfo* first = ListFirst<SampleInfo>(&wave->pi_Samples);
    // The file as it lies on the disk, whatever case the record's name has.
    if (first && first->si_Extension && *first->si_Extension->sf_Path)
        return FileResolveCase(first->si_Extension->sf_Path);
    char path[kMaxPathChars];
    GetProjektPath(wave, path);
    return FileResolveCase(path);
}

// A right-aligned number of at least `width` characters: a longer one is written in full.
void Field(std::string& out, long value, int width)
{
    // Positions get 12 columns: the longest int32_t, -2147483648, takes 11, so a blank stays
    // between neighbours, which ParseObjectLine needs to tell them apart.
    Append(out, "%*ld", width, value);
}

// Keywords are compared without case and only over their own length.
bool StartsWith(const std::string& line, const char* keyword)
{
    const size_t n = std::strlen(keyword);
    return line.size() >= n && strncasecmp(line.c_str(), keyword, n) == 0;
}

// The number after the keyword (blanks skipped); false when there is none or it does not fit.
bool NumberAfter(const std::string& line, size_t at, int64_t* value)
{
    // The min keeps the start inside the string, at worst on its terminator, where strtoll finds
    // no digits. From "Track 12: ..." with at = 5 it reads 12 and stops at the colon.
    const char* start = line.c_str() + std::min(at, line.size());
    char* end = nullptr;
    // strtoll sets errno on overflow but does not clear it, so an older ERANGE would look like one
    // from here.
    errno = 0;
    const long long v = std::strtoll(start, &end, 10);
    if (end == start || errno == ERANGE)
        return false;
    *value = v;
    return true;
}

// The text between the first two double quotes; without two quotes the rest of the line after
// the first one (or nothing).
std::string Quoted(const std::string& line)
{
    // For a source row with quotes at 5 and 14, the result is the 8 characters from 6 to 13.
    const size_t a = line.find('"');
    if (a == std::string::npos)
        return {};
    const size_t b = line.find('"', a + 1);
    return line.substr(a + 1, b == std::string::npos ? std::string::npos : b - a - 1);
}

std::vector<std::string> SplitLines(const std::string& text)
{
    // CR is dropped wherever it stands, so CR LF and LF lists give the same lines. Empty lines are
    // kept here and passed over by the callers through Skipped.
    std::vector<std::string> lines;
    std::string line;
    for (char c : text) {
        if (c == '\n') {
            lines.push_back(line);
            line.clear();
        } else if (c != '\r') {
            line.push_back(c);
        }
    }
    if (!line.empty())
        lines.push_back(line);
    return lines;
}

// This also drops the column headings that FormatEDL writes, and keeps blank lines from being
// counted as sources.
bool Skipped(const std::string& line)
{
    return line.empty() || line[0] == '#';
}

// The open wave project that a source line names, opened by its content when it is not open yet.
ProjektInfo* OpenSource(const std::string& path)
{
    // A longer path would be cut when copied into name below and could then name another file.
    if (path.empty() || path.size() >= size_t(kMaxPathChars))
        return nullptr;
    const std::string wanted = FileResolveCase(path.c_str());
    // Both paths are compared, since a list may name a source by its first channel's file or by
    // its project file. A match is reused, not opened a second time.
    for (ProjektInfo* p : ListItems<ProjektInfo>(SysBase->sb_Projekts)) {
        char own[kMaxPathChars];
        GetProjektPath(p, own);
        if (IsWave(p) && (SourcePath(p) == wanted || FileResolveCase(own) == wanted))
            return p;
    }
    // Only plain files: a list may name anything, a device or a pipe among them.
    std::error_code ec;
    if (!std::filesystem::is_regular_file(wanted, ec))
        return nullptr;
    char name[kMaxPathChars];
    CopyText(name, sizeof name, wanted.c_str());
    MMFile* file = OpenMMFile(name, MM_READ, 0);
    if (!file)
        return nullptr;
    // The type found in the file picks the way it is opened. The handle is closed first, as
    // OpenWaveProjekt goes by name; another type leaves kind at 0 and gives null.
    const int32_t type = GetFileType(file, name);
    Close(file);
    int32_t kind = 0;
    if (type == FT_WAV)
        kind = OPEN_WAV_IN_PLACE;
    else if (type == FT_HDPFILE)
        kind = OPEN_HD_PROJEKT;
    else if (type == FT_RAPFILE)
        kind = OPEN_RAM_PROJEKT;
    return kind ? OpenWaveProjekt(name, 1, kind, 1, nullptr) : nullptr;
}

// One object line's six numbers.
struct ObjectLine {
    int64_t source, track, playIn, playOut, recordIn, recordOut;
};

bool ParseObjectLine(const std::string& line, ObjectLine* o)
{
    // This is the order of the columns in a row. Each strtoll starts where the last one ended and
    // skips blanks itself, so column widths do not matter, and text after the sixth number is
    // ignored.
    int64_t* fields[] = {&o->source, &o->track, &o->playIn, &o->playOut, &o->recordIn, &o->recordOut};
    size_t at = 0;
    for (int64_t* f : fields) {
        const char* start = line.c_str() + at;
        char* end = nullptr;
        errno = 0;
        const long long v = std::strtoll(start, &end, 10);
        if (end == start || errno == ERANGE)
            return false;
        *f = v;
        at = size_t(end - line.c_str());
    }
    return true;
}

bool FitsSource(const ObjectLine& o, const ProjektInfo* source)
{
    // Checks in 64 bits what the import then narrows to int32_t. Both stretches must be longer
    // than zero, and Record-Out may equal the source's length: 48000 samples allow 0 to 48000, but
    // not 0 to 48001.
    return o.playIn >= 0 && o.playOut > o.playIn && o.playOut <= INT32_MAX && o.recordIn >= 0 &&
           o.recordOut > o.recordIn && o.recordOut <= source->pi_Length;
}

} // namespace

std::string FormatEDL(ProjektInfo* vip)
{
    std::string out;
    if (!IsVip(vip))
        return out;
    Append(out, "%s %c%c", kHeader, 13, 10);
    Append(out, "Title: \"%s\" %c%c", vip->pi_Name, 13, 10);
    Append(out, "Sample Rate: %ld %c%c", long(vip->pi_SampleRate), 13, 10);
    Append(out, "%s %c%c", "Output Channels: 2", 13, 10);
    Append(out, "%c%c", 13, 10);
    std::vector<ProjektInfo*> sources;
    for (ProjektInfo* p : ListItems<ProjektInfo>(SysBase->sb_Projekts)) {
        // Reset for all projects, not just waves, so that no number of an earlier run survives.
        // The size is taken after the push, which makes the first number 1.
        p->pi_SourceIndex = -1;
        if (IsWave(p) && IsProjektUsedByVip(vip, p)) {
            sources.push_back(p);
            p->pi_SourceIndex = int32_t(sources.size());
        }
    }
    Append(out, "Source Table Entries: %ld %c%c", long(sources.size()), 13, 10);
    for (size_t i = 0; i < sources.size(); ++i) {
        out += "   ";
        Append(out, "%ld", long(i + 1));
        out += " \"" + SourcePath(sources[i]) + "\" \r\n";
    }
    int32_t number = 0;
    for (SampleInfo* track : ListItems<SampleInfo>(vip->pi_Samples)) {
        ++number;
        Append(out, "%c%c", 13, 10);
        Append(out, "Track %ld: \"%s\"%c%c", long(number), track->si_TrackName, 13, 10);
        Append(out, "#Source Track Play-In     Play-Out    Record-In   Record-Out %c%c", 13, 10);
        Append(out, "#------ ----- ----------- ----------- ----------- ----------- %c%c", 13, 10);
        for (PlayListEntry* o : ListItems<PlayListEntry>(track->si_Objects)) {
            // The order of these fields must match the one in ParseObjectLine.
            Field(out, o->pl_Projekt ? o->pl_Projekt->pi_SourceIndex : -1, 7);
            Field(out, number, 6);
            Field(out, o->pl_Pos, 12);
            Field(out, o->pl_PosEnd, 12);
            Field(out, o->pl_From, 12);
            Field(out, o->pl_To, 12);
            out += " \r\n";
        }
    }
    return out;
}

int ExportEDL(ProjektInfo* vip, const char* path)
{
    if (!IsVip(vip) || !path)
        return 0;
    const std::string text = FormatEDL(vip);
    SafeSave save;
    MMFile* file = BeginSafeSave(&save, path, 1);
    if (!file)
        return 0;
    // Line by line, as the list is read: the first short write ends it, and the file that was
    // there stays as it was.
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        // A piece includes its line feed; a last piece without one runs to the end of the text.
        end = end == std::string::npos ? text.size() : end + 1;
        const int32_t n = int32_t(end - at);
        if (WriteFileChecked(file, text.data() + at, n, path, 1) != n) {
            AbortSafeSave(&save);
            return 0;
        }
        at = end;
    }
    return CommitSafeSave(&save, 1) == 1 ? 1 : 0;
}

int ExportEDLCommand(ProjektInfo* vip)
{
    if (!IsVip(vip))
        return 0;
    char folder[kMaxPathChars];
    char name[kMaxPathChars];
    CopyText(folder, sizeof folder, vip->pi_Directory);
    CopyText(name, sizeof name, vip->pi_Name);
    SetExtEDL(name, 1);
    if (!FileDialogById(IdsEdlSaveTitle, folder, name, IdsEdlFilter, FileDialogSave))
        return 0;
    SetExtEDL(name, 1);
    char path[kMaxPathChars];
    if (!MakeFullPathTo(folder, name, path))
        return 0;
    return ExportEDL(vip, path);
}

ProjektInfo* ImportEDLText(const std::string& text, const char* listPath)
{
    if (!SysBase)
        return nullptr;
    const std::vector<std::string> lines = SplitLines(text);
    // First pass: the rate, the track count and the sources.
    for (ProjektInfo* p : ListItems<ProjektInfo>(SysBase->sb_Projekts))
        p->pi_SourceIndex = -1;
    int64_t rate = 0;
    int64_t tracks = 0;
    bool inSources = false;
    int32_t sourceNumber = 0;
    // The keywords are tested before the source case, so a heading is not counted as a source. A
    // Track line ends the source table.
    for (const std::string& line : lines) {
        if (Skipped(line))
            continue;
        int64_t n = 0;
        if (StartsWith(line, "Sample Rate:")) {
            if (NumberAfter(line, std::strlen("Sample Rate:"), &n))
                rate = n;
        } else if (StartsWith(line, "Track")) {
            // The last Track line with a number sets the count; the lines are not counted.
            // Headings 1, 2 and 5 give five tracks.
            if (NumberAfter(line, std::strlen("Track"), &n))
                tracks = n;
            inSources = false;
        } else if (StartsWith(line, "Source Table Entries:")) {
            inSources = true;
        } else if (inSources) {
            // The position in the table is the source's number; the one written in the row is not
            // read. It also goes up when a source does not open: with the second of three missing,
            // the third still gets 3.
            ++sourceNumber;
            if (ProjektInfo* source = OpenSource(Quoted(line)))
                source->pi_SourceIndex = sourceNumber;
        }
    }
    // A rate or a count a VIP cannot have makes no VIP either.
    if (rate <= 0 || rate > 1000000 || tracks < 1 || tracks > kMaxTracks)
        return nullptr;

    char folder[kMaxPathChars];
    char name[kMaxPathChars];
    SplitFolderAndName(listPath ? listPath : "list.EDL", folder, name);
    SetExtVIP(name, 1);
    NewProjektInfo r{};
    // A starting length only; the final one is set once the objects are placed.
    r.np_Length = kMinVipLength;
    r.np_Bits = 16;
    r.np_Flags = MEM_RAM;
    r.np_Count = int32_t(tracks);
    r.np_FirstFlaggedTrack = int32_t(tracks);
    r.np_Name = name;
    r.np_Directory = *folder ? folder : Settings.VipDirectory;
    r.np_Kind = PK_VIP;
    r.np_ShowWindow = 1;
    r.np_SampleRate = int32_t(rate);
    r.np_Template = 9;
    r.np_Tempo = 120.0;
    r.np_PPQ = 384;
    ProjektInfo* vip = ProjektViews().CreateProjektWindow(&r);
    if (!vip)
        return nullptr;
    vip->pi_Displays = 1;
    vip->pi_ActiveDisplay = 0;
    vip->pi_GridShown = 0;
    MarkActiveDisplaySection(vip);
    ResetViewRanges(vip);

    // Second pass: track names and objects.
    bool objects = false;
    int64_t longest = kMinVipLength;
    for (const std::string& line : lines) {
        if (Skipped(line))
            continue;
        int64_t n = 0;
        if (StartsWith(line, "Track")) {
            objects = true;
            // pi_Mode is the VIP's track count here. The test is needed because the last heading,
            // which set that count, need not carry the highest number.
            if (NumberAfter(line, std::strlen("Track"), &n) && n >= 1 && n <= vip->pi_Mode) {
                SampleInfo* track = GetProjektSample(vip, int32_t(n - 1));
                const std::string title = Quoted(line).substr(0, kTrackNameChars);
                CopyText(track->si_TrackName, sizeof track->si_TrackName, title.c_str());
            }
            continue;
        }
        // A Gain line ends the track's objects: rows after it are passed over until the next Track
        // line.
        if (StartsWith(line, "Gain")) {
            objects = false;
            continue;
        }
        ObjectLine o{};
        if (!objects || !ParseObjectLine(line, &o) || o.track < 1 || o.track > vip->pi_Mode)
            continue;
        // The length follows every object line read, also one whose source did not open.
        longest = std::max(longest, o.playOut);
        // The row's own track column picks the track, not the heading above it.
        SampleInfo* track = GetProjektSample(vip, int32_t(o.track - 1));
        for (ProjektInfo* source : ListItems<ProjektInfo>(SysBase->sb_Projekts)) {
            if (source->pi_SourceIndex != o.source || !IsWave(source) || !FitsSource(o, source))
                continue;
            SampleInfo* channel = ListFirst<SampleInfo>(&source->pi_Samples);
            if (!channel)
                continue;
            PlayListEntry* e = CreatePlayListEntry(SourceFileName(__FILE__), __LINE__);
            if (!e)
                continue;
            e->pl_Sample = LockSample(channel);
            e->pl_Projekt = source;
            e->pl_From = int32_t(o.recordIn);
            e->pl_To = int32_t(o.recordOut);
            e->pl_Pos = int32_t(o.playIn);
            e->pl_PosEnd = int32_t(o.playOut);
            e->pl_EffEnd = e->pl_PosEnd;
            InsertObjectByPosition(track, e);
        }
    }
    // The clamp is needed because rows that FitsSource refuses count too: a Play-Out of 3000000000
    // places no object, but raises longest past int32_t, and the length becomes 2147483647.
    vip->pi_Length = int32_t(std::min<int64_t>(longest, INT32_MAX));
    // The earlier reset worked with the starting length, so the ranges are set again before the
    // windows hear of the change.
    ResetViewRanges(vip);
    ProjektViews().ProjektChanged(vip);
    return vip;
}

ProjektInfo* ImportEDL(const char* path)
{
    if (!path || !*path)
        return nullptr;
    char name[kMaxPathChars];
    CopyText(name, sizeof name, FileResolveCase(path).c_str());
    MMFile* file = OpenMMFile(name, MM_READ, 1);
    if (!file)
        return nullptr;
    const int64_t size = MMGetSize(file);
    std::string text;
    // The limit, 67108864 bytes, also lets the size fit the int32_t casts below. An empty file
    // passes, and ImportEDLText then makes no VIP from its empty text.
    bool ok = size >= 0 && size <= kMaxListBytes;
    if (ok && size > 0) {
        text.resize(size_t(size));
        ok = ReadFileChecked(file, text.data(), int32_t(size), name, 1) == int32_t(size);
    }
    Close(file);
    if (!ok) {
        if (size > kMaxListBytes)
            MsgBoxId(61270, MB_OK);  // "Falsches Datei-Format!"
        return nullptr;
    }
    return ImportEDLText(text, name);
}

int ImportEDLCommand()
{
    char folder[kMaxPathChars];
    char name[kMaxPathChars];
    CopyText(folder, sizeof folder, Settings.VipDirectory);
    CopyText(name, sizeof name, "*.edl");
    if (!FileDialogById(IdsEdlLoadTitle, folder, name, IdsEdlFilter, FileDialogOpen))
        return 1;
    SetExtEDL(name, 1);
    char path[kMaxPathChars];
    if (MakeFullPathTo(folder, name, path))
        ImportEDL(path);
    return 1;
}
