/*
 * Turns the text of a TOC, or a CUE sheet rewritten as TOC text, into a VIP project: the first
 * audio file becomes a clip, and the index, pause and subindex lines become CD markers. An import
 * gets the text first, creates the VIP and then fills it, so input that cannot be read leaves no
 * empty window behind. The text is read twice, once for the plain file and marker lines that are
 * copied into projects and once by the CD writer's parser, which serves only as a check. Markers
 * are set at their disc positions first and then moved back together by the start pause. The wave
 * used last is remembered for callers.
 */
#include "cd/toc/TocImport.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "cd/CDMarkers.h"
#include "cd/burn/EngineMessages.h"
#include "cd/toc/TocFile.h"
#include "cd/toc/TocModel.h"
#include "cd/toc/TocWriters.h"
#include "edit/ObjectPlacement.h"
#include "platform/Files.h"
#include "platform/Riff.h"
#include "store/FilePrim.h"
#include "store/FileType.h"
#include "store/Messages.h"
#include "store/OpenFiles.h"
#include "store/Paths.h"
#include "store/PlayList.h"
#include "store/Projekt.h"
#include "store/ProjektViews.h"
#include "store/RecordCopy.h"
#include "store/SampleInfo.h"
#include "store/SampleOps.h"
#include "store/Settings.h"
#include "store/SystemBase.h"

namespace {

constexpr int64_t kFrameBytes = 2352;
// A CD frame is 588 stereo samples of 16 bits: 588 x 4 bytes = 2352, and at 44100 Hz 75 frames
// make one second.
constexpr int64_t kSamplesPerFrame = 588;
constexpr uint32_t kTocObjectColour = 0xB4A473;
constexpr uint32_t kTocObjectValue = 0x800080;
constexpr size_t kCueLineChars = 511;

// Set to null at the start of every BuildVipFromToc, so a TOC refused before its audio is opened
// leaves null here and not the wave of an earlier import.
ProjektInfo* g_lastWave = nullptr;

// The sizes are compared first because std::equal reads as many characters of b as a has.
bool EqualNoCase(const std::string& a, const std::string& b)
{
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return std::tolower(x) == std::tolower(y); });
}

// Opens the first audio file of the TOC: a WAV in place, a headerless file (a BIN image) in
// place as 16-bit stereo.
ProjektInfo* OpenTocAudio(const std::string& path)
{
    char name[kMaxPathChars];
    std::snprintf(name, sizeof name, "%s", path.c_str());
    MMFile* file = OpenMMFile(name, MM_READWRITE, 1);
    if (!file)
        return nullptr;
    const FileTypeInfo info = DetectFileType(file, name);
    if (info.ft_Type == FT_RAW) {
        // The length field of the header is 32 bits wide, so a larger file is described as
        // INT32_MAX bytes long; 3000000000 bytes are given as 2147483647.
        const int64_t size = MMGetSize(file);
        FileTypeInfo raw = info;
        raw.ft_Header = {FT_RAW, 16, 1, 2, int32_t(size > INT32_MAX ? INT32_MAX : size), 44100, 0};
        return LoadOldWaveProjekt(file, raw, 1, kLoadRawInPlace, name);
    }
    return OpenDetectedProjekt(file, info, name, 1, OPEN_WAV_IN_PLACE, nullptr);
}

// The wave project that has the file open already, if any.
ProjektInfo* OpenProjektOf(const std::string& path)
{
    // The lookup is by project name and folder, not by the audio path: the file name gets its
    // extension through SetExtHDP, and the folder is passed with a closing slash, as "/music/" for
    // "/music/mix.wav".
    const std::filesystem::path p(path);
    char name[kMaxPathChars];
    std::snprintf(name, sizeof name, "%s", p.filename().c_str());
    SetExtHDP(name, 1);
    const std::string folder = p.parent_path().string() + "/";
    NewProjektInfo lookup {};
    lookup.np_Name = name;
    lookup.np_Directory = folder.c_str();
    lookup.np_Kind = PK_WAVE;
    return FindWaveProjekt(&lookup);
}

// Shifts what was placed at disc positions to the left and stops at 0. With a start pause of 88200
// samples a marker at 100000 goes to 11800, and a pause marker at 0 stays at 0. Objects are
// shifted only in a VIP and only on its first track, the one the import places its clip on; in a
// wave project just the markers move.
void MoveBack(ProjektInfo* project, int32_t by)
{
    if (!project || by == 0)
        return;
    for (PlayListEntry* m : ListItems<PlayListEntry>(project->pi_Markers)) {
        m->pl_Left = std::max(0, m->pl_Left - by);
        m->pl_Right = std::max(0, m->pl_Right - by);
    }
    if (project->pi_Kind == PK_VIP)
        if (SampleInfo* track = GetProjektSample(project, 0))
            for (PlayListEntry* o : ListItems<PlayListEntry>(track->si_Objects)) {
                o->pl_Pos = std::max(0, o->pl_Pos - by);
                o->pl_PosEnd = std::max(0, o->pl_PosEnd - by);
            }
}

// Puts the marker lines in at their disc positions, without regard to the start pause; MoveBack
// has to follow. A null project is let through because BuildVipFromToc may have no wave.
void AddMarkers(ProjektInfo* project, const TocContents& toc)
{
    if (!project)
        return;
    for (const TocMarkerLine& m : toc.markers) {
        const int64_t pos = m.frames * kSamplesPerFrame;
        // Project positions are 32-bit samples. Frame 3652183 is the last that fits (2147483604
        // samples); later markers are left out while the rest are still set.
        if (pos > INT32_MAX)
            continue;
        // Left and right are the same, which makes the entry a point and not a range.
        RangeEntryDesc desc {static_cast<int32_t>(pos), static_cast<int32_t>(pos), 0, 0, ""};
        PlayListEntry* e = NewCursorEntry(project, &desc);
        if (!e)
            break;
        if (m.kind == TocMarkerLine::Track) {
            // The attributes of a track line are already CURSOR_ bits, so they are ORed in
            // unchanged.
            e->pl_Flags |= CURSOR_CDTRACK | m.attributes;
            // snprintf cuts an ISRC or name that is too long for its field and still ends it with
            // a NUL.
            std::snprintf(e->pl_ISRC, sizeof e->pl_ISRC, "%s", m.isrc.c_str());
            std::snprintf(e->pl_Name, sizeof e->pl_Name, "%s", m.name.c_str());
        } else if (m.kind == TocMarkerLine::SubIndex) {
            e->pl_Flags |= CURSOR_CDSUBINDEX;
            std::snprintf(e->pl_Name, sizeof e->pl_Name, "%s", m.name.c_str());
        } else {
            e->pl_Flags |= CURSOR_CDPAUSE;
        }
    }
}

void CopyDiscFields(ProjektInfo* project, const TocContents& toc)
{
    if (!project)
        return;
    // The whole option field is replaced by the start index; nothing of its earlier value is kept.
    // Renumbering comes last, when markers and disc fields are in place.
    project->pi_CDOptions = static_cast<int32_t>(toc.startIndex);
    std::snprintf(project->pi_CDCatalog, sizeof project->pi_CDCatalog, "%s", toc.catalog.c_str());
    std::snprintf(project->pi_CDTitle, sizeof project->pi_CDTitle, "%s", toc.title.c_str());
    RenumberCDMarkers(project);
}

// The import's own reason, then the notice every refused TOC ends with (an engine-format text:
// it goes through the engine's formatter, as the parser's does).
int Refuse(const char* text)
{
    // The constant 0 lets a caller report and fail in one step, as in ok = Refuse(...).
    MsgBoxText(text);
    EngineMessageBox(nullptr, MB_ICONINFORMATION, IdsEngineNotice, IdsTocNotValid, 2);
    return 0;
}

} // namespace

// The wave of the last BuildVipFromToc, whether opened by it or found open. Null when that call
// ended before a wave was available. It may be set although the call returned 0, since inserting
// the clip can still fail.
ProjektInfo* LastTocImportWave()
{
    return g_lastWave;
}

ProjektInfo* CreateTocVip(const std::string& folder, const std::string& name)
{
    char vipName[kMaxPathChars];
    std::snprintf(vipName, sizeof vipName, "%s", name.c_str());
    SetExtVIP(vipName, 1);
    NewProjektInfo r {};
    r.np_Length = 100;
    r.np_Bits = 16;
    r.np_Flags = MEM_RAM | MEM_STEREO;
    r.np_Count = 1;
    // The request only points into vipName and folder, so both have to live until
    // CreateProjektWindow has returned.
    r.np_Name = vipName;
    r.np_Directory = folder.c_str();
    r.np_Kind = PK_VIP;
    r.np_ShowWindow = 1;
    r.np_SampleRate = 44100;
    r.np_FirstFlaggedTrack = 1000;
    r.np_Template = 9;
    r.np_Tempo = 120;
    r.np_PPQ = 384;
    ProjektInfo* vip = ProjektViews().CreateProjektWindow(&r);
    if (!vip)
        return nullptr;
    // The VIP starts without a selected range: no current range entry, and both edges at 0.
    vip->pi_CurrentRange = nullptr;
    vip->pi_RangeInfo.ri_Left = vip->pi_RangeInfo.ri_Right = 0;
    return vip;
}

// Checks the text, then fills the VIP and the wave from it. Returns 1 when the clip and markers
// were put in, otherwise 0. A TOC that names the on-the-fly file returns before the VIP is
// changed; every later failure still runs through the closing steps, which give the VIP the disc
// fields and report its markers as changed.
int BuildVipFromToc(const std::string& text, bool headerRequired, ProjektInfo* vip)
{
    g_lastWave = nullptr;
    if (!vip)
        return 0;
    const TocContents toc = ReadTocContents(text);
    for (const TocFileLine& f : toc.files)
        if (EqualNoCase(f.path, kOnTheFlyFileName)) {
            MsgBoxId(IdsTocOnTheFly, MB_OK | MB_ICONEXCLAMATION);
            return 0;
        }

    // The model the CD writer would build checks the text: the files exist and are CD audio,
    // the addresses and attributes are sound. It shows its own messages.
    KeyedStringList lines;
    // The parser consumes the lines it is given, so it works on a list of its own and leaves the
    // contents read above untouched.
    ReadTocText(text, &lines);
    // CdOnTheFly is global. It is cleared for the check and put back right after; a return added
    // between these lines would leave it cleared for the rest of the program.
    const int32_t onTheFly = CdOnTheFly;
    CdOnTheFly = 0;
    CTocDisc disc;
    int ok = ParseToc(&disc, &lines, headerRequired);
    CdOnTheFly = onTheFly;
    // Asked only after a successful parse, so that a text the parser has already complained about
    // brings no second message.
    if (ok && toc.files.empty())
        ok = Refuse("Die TOC nennt keine Audiodatei.");
    // A track, pause or subindex behind the last sample of the disc has nothing to mark.
    if (ok)
        for (const TocMarkerLine& m : toc.markers)
            if (m.frames * kFrameBytes > disc.EndBytes()) {
                char line[160];
                std::snprintf(line, sizeof line, "Die TOC setzt einen CD-Marker bei %s, hinter das Ende der Audiodaten.",
                              FramesToMsf(m.frames).c_str());
                ok = Refuse(line);
                break;
            }

    ProjektInfo* wave = nullptr;
    bool waveWasOpen = false;
    int32_t startPause = 0;
    if (ok) {
        // The first file line is the one that gets a project and a clip. The list cannot be empty
        // here, as that case has set ok to 0 above.
        const TocFileLine& f = toc.files.front();
        // A file open already (the mixdown a TOC was just written for) is taken as it is, with
        // the markers it has.
        wave = OpenProjektOf(f.path);
        waveWasOpen = wave != nullptr;
        if (!wave)
            wave = OpenTocAudio(f.path);
        g_lastWave = wave;
        if (!wave) {
            ok = 0;
        } else {
            // InsertClipIntoVIP is not handed the wave. It is made the active project, with a
            // range over its full length, before that call; keep this order.
            if (SysBase)
                SysBase->sb_ActiveProjekt = wave;
            wave->pi_CurrentMarker = nullptr;
            wave->pi_CurrentRange = nullptr;
            wave->pi_RangeInfo.ri_Left = 0;
            wave->pi_RangeInfo.ri_Right = wave->pi_Length;
            // A negative position counts as 0, and one beyond 32 bits is held at INT32_MAX.
            const int64_t at = f.at >= 0 ? f.at : 0;
            if (!InsertClipIntoVIP(vip, static_cast<int32_t>(std::min<int64_t>(at, INT32_MAX)), 0, kTocObjectColour,
                                   static_cast<int32_t>(kTocObjectValue), 0, "", 1))
                ok = 0;
        }
    }
    if (ok) {
        // The start pause is the distance from the disc's beginning to the earliest track marker,
        // whatever the order of the lines. A first track at 00:02:00 is frame 150, so the pause is
        // 150 x 588 = 88200 samples. With no track marker, or one at frame 0, it stays 0.
        int64_t first = -1;
        for (const TocMarkerLine& m : toc.markers)
            if (m.kind == TocMarkerLine::Track && (first < 0 || m.frames < first))
                first = m.frames;
        if (first > 0)
            startPause = static_cast<int32_t>(std::min<int64_t>(first * kSamplesPerFrame, INT32_MAX));
        AddMarkers(vip, toc);
        // A wave that was open before has markers of its own, and a second set is not added to
        // them. The same test further down keeps its positions and disc fields as they were.
        if (!waveWasOpen)
            AddMarkers(wave, toc);
        // Written on success only, and then also when it is 0, so that the pause of an earlier
        // import does not remain.
        Settings.StartPauseSamples = startPause;
    }
    // Whatever was built moves back by the start pause and takes the disc's fields.
    MoveBack(vip, startPause);
    // Reached after a failure too. The start pause is then 0 and MoveBack does nothing, but the
    // disc fields are copied all the same. The wave may be null below; both helpers return at once
    // for that.
    CopyDiscFields(vip, toc);
    if (!waveWasOpen) {
        MoveBack(wave, startPause);
        CopyDiscFields(wave, toc);
    }
    ProjektViews().MarkersChanged(vip);
    if (wave)
        ProjektViews().MarkersChanged(wave);
    return ok ? 1 : 0;
}

// Returns 1 as soon as the VIP exists. The result of BuildVipFromToc is not passed on, so a
// refused TOC also gives 1 and leaves its VIP open, with the messages already shown.
int ImportTocFileAsVip(const std::string& path)
{
    const std::filesystem::path p(path);
    std::string text;
    std::string ext = p.extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    if (ext == ".cue") {
        std::string cue;
        if (!FileReadWhole(path.c_str(), cue)) {
            ShowFileMessage(IdsFileOpenFailed, path.c_str());
            return 0;
        }
        // The sheet's own folder goes along because the file names in a CUE sheet may be relative
        // to it.
        std::string error;
        if (!CueToToc(cue, p.parent_path().string(), &text, &error)) {
            MsgBoxText(("Die CUE-Datei wird nicht geladen:\n" + error).c_str());
            return 0;
        }
    } else if (!FileIsPlain(path.c_str())) {
        // Whatever does not open as a file (a FIFO, a device) is told as a file that does not open.
        ShowFileMessage(IdsFileOpenFailed, path.c_str());
        return 0;
    } else if (!LoadTocText(path, &text)) {
        return 0;
    }
    std::string folder = p.parent_path().string();
    // A path without a folder keeps the empty string; adding a slash there would turn it into the
    // root folder.
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    ProjektInfo* vip = CreateTocVip(folder, p.stem().string());
    if (!vip)
        return 0;
    // A TOC without its header line is accepted on this way in.
    BuildVipFromToc(text, false, vip);
    ProjektViews().ProjektChanged(vip);
    ProjektViews().BringToTop(vip);
    return 1;
}

int ImportTocAsVip()
{
    char folder[kMaxPathChars];
    char name[kMaxPathChars] = "";
    std::snprintf(folder, sizeof folder, "%s", Settings.VipDirectory);
    // The chosen path arrives in the global PathBuffer; a cancelled dialog or an empty path gives
    // 0.
    if (!FileDialogById(IdsTocImportTitle, folder, name, IdsTocFilter) || !PathBuffer[0])
        return 0;
    // The call makes a std::string of PathBuffer first, so later use of that shared buffer cannot
    // change the path during the import.
    return ImportTocFileAsVip(PathBuffer);
}

// CUE sheets -------------------------------------------------------------------------------------

namespace {

// One TRACK of the sheet. Positions are counted from the start of the disc, not of the file they
// stand in, and -1 means that the index has not been seen.
struct CueTrack {
    int number = 0;
    std::string title;
    std::string isrc;
    uint32_t attributes = 0;
    int64_t pause = -1;            // INDEX 00, disc frames
    int64_t start = -1;            // INDEX 01
    // INDEX 02 to 99, ascending, because CueToToc refuses an index that is not behind the last
    // one.
    std::vector<int64_t> subIndexes;
};

// Turns m:s:f into frames, with 75 frames to the second and 4500 to the minute: "03:15:40" gives
// 13500 + 1125 + 40 = 14665. Minutes have no upper limit here. On failure *frames is not written.
bool Msf(std::string_view text, int64_t* frames)
{
    int m = 0, s = 0, f = 0;
    char tail = 0;
    const std::string t(text);
    // The fourth conversion catches trailing text: "03:15:40x" converts four items and is refused,
    // so exactly three means that the line ended after the frames.
    if (std::sscanf(t.c_str(), "%d:%d:%d%c", &m, &s, &f, &tail) != 3 || m < 0 || s < 0 || s > 59 || f < 0 || f > 74)
        return false;
    *frames = static_cast<int64_t>(m) * 4500 + s * 75 + f;
    return true;
}

// The words of a line; a quoted word keeps its blanks.
std::vector<std::string> Words(const std::string& line)
{
    std::vector<std::string> words;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i])))
            ++i;
        if (i >= line.size())
            break;
        std::string w;
        // An empty pair of quotes gives an empty word, so callers check words for content where it
        // matters. A missing closing quote lets the word run to the end of the line; the index
        // then passes the size by one, which the loop test handles.
        if (line[i] == '"') {
            ++i;
            while (i < line.size() && line[i] != '"')
                w += line[i++];
            ++i;
        } else {
            while (i < line.size() && !std::isspace(static_cast<unsigned char>(line[i])))
                w += line[i++];
        }
        words.push_back(w);
    }
    return words;
}

std::string Upper(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::toupper(c); });
    return s;
}

} // namespace

// Reads the whole sheet into tracks and files first and writes the TOC text only when everything
// was accepted. *toc is therefore set on success only and *error on failure only; error may be
// null, toc may not. Times in a CUE sheet count from the start of their file, so they are turned
// into disc frames by adding the lengths of the files before.
bool CueToToc(const std::string& cue, const std::string& folder, std::string* toc, std::string* error)
{
    auto fail = [&](int line, const std::string& why) {
        if (error)
            *error = line > 0 ? "Zeile " + std::to_string(line) + ": " + why : why;
        return false;
    };
    std::string catalog, title;
    std::vector<CueTrack> tracks;
    std::vector<std::pair<std::string, int64_t>> files;  // path and its first disc frame
    // Disc frame at which the current file starts, and its length in frames. Both are 0 until the
    // first FILE line.
    int64_t fileStart = 0, fileFrames = 0;
    bool msbFirst = false;
    int lineNumber = 0;
    size_t pos = 0;
    while (pos < cue.size()) {
        size_t end = cue.find('\n', pos);
        // A last line without LF ends at the end of the text; pos then lies behind it and the loop
        // stops.
        if (end == std::string::npos)
            end = cue.size();
        std::string line = cue.substr(pos, end - pos);
        pos = end + 1;
        ++lineNumber;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.size() > kCueLineChars)
            return fail(lineNumber, "Die Zeile ist länger als 511 Zeichen.");
        // sscanf, atoi and stat work on C strings and would stop at the NUL, taking less than the
        // line holds.
        if (line.find('\0') != std::string::npos)
            return fail(lineNumber, "Die Zeile enthält ein Nullzeichen.");
        const std::vector<std::string> w = Words(line);
        if (w.empty())
            continue;
        const std::string key = Upper(w[0]);
        // Points into the vector and is fetched anew for each line, since push_back can move the
        // elements. Null means that no TRACK has come yet, which is how a TITLE of the disc is
        // told from a TITLE of a track.
        CueTrack* track = tracks.empty() ? nullptr : &tracks.back();
        if (key == "REM" || key == "PERFORMER" || key == "SONGWRITER" || key == "CDTEXTFILE" || key == "POSTGAP") {
            continue;
        } else if (key == "CATALOG") {
            // One to 13 digits; a shorter number is taken as it stands.
            if (w.size() != 2 || w[1].empty() || w[1].size() > 13 ||
                !std::all_of(w[1].begin(), w[1].end(), [](unsigned char c) { return std::isdigit(c); }))
                return fail(lineNumber, "Die Katalognummer ist ungültig.");
            catalog = w[1];
        } else if (key == "TITLE") {
            if (w.size() < 2)
                return fail(lineNumber, "Der Titel fehlt.");
            (track ? track->title : title) = w[1];
        } else if (key == "FILE") {
            if (w.size() < 3)
                return fail(lineNumber, "Der Dateiname oder der Dateityp fehlt.");
            const std::string type = Upper(w[2]);
            if (type != "BINARY" && type != "MOTOROLA" && type != "WAVE")
                return fail(lineNumber, "Dateien vom Typ " + w[2] + " werden nicht gelesen.");
            std::filesystem::path p(w[1]);
            if (p.is_relative())
                p = std::filesystem::path(folder) / p;
            struct stat st {};
            if (::stat(p.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
                return fail(lineNumber, "Die Datei " + p.string() + " fehlt.");
            // Adds the length of the previous file before fileFrames is overwritten below. After a
            // first file of 10000 frames the second starts at disc frame 10000.
            fileStart += fileFrames;
            int64_t bytes = st.st_size;
            if (type == "WAVE") {
                AudioSourceInfo info;
                if (!ProbeAudioSource(p.string(), &info))
                    return fail(lineNumber, "Die Datei " + p.string() + " ist keine CD-Audiodatei.");
                bytes = info.length;
            }
            // Only whole frames count: 23620 bytes are 10 frames, and the remaining 100 bytes are
            // dropped. BINARY and MOTOROLA files count by file size, WAVE files by the probed
            // length.
            fileFrames = bytes / kFrameBytes;
            msbFirst = type == "MOTOROLA";
            if (msbFirst && !files.empty())
                return fail(lineNumber, "Motorola-Dateien werden nur als einzige Datei gelesen.");
            files.push_back({p.string(), fileStart});
        } else if (key == "TRACK") {
            if (files.empty())
                return fail(lineNumber, "Vor dem ersten Track steht keine Datei.");
            if (w.size() != 3)
                return fail(lineNumber, "Die Tracknummer oder die Trackart fehlt.");
            if (Upper(w[2]) != "AUDIO")
                return fail(lineNumber, "Track " + w[1] + " ist kein Audio-Track (" + w[2] + ").");
            // Text that is not a number gives 0 and is refused by the range check. Numbers must
            // rise but may have gaps.
            const int number = std::atoi(w[1].c_str());
            if (number < 1 || number > 99 || (!tracks.empty() && number <= tracks.back().number))
                return fail(lineNumber, "Die Tracknummer " + w[1] + " ist ungültig.");
            // Checks the track before this one while the pointer to it is still valid; the
            // push_back below may invalidate it.
            if (track && track->start < 0)
                return fail(lineNumber, "Track " + std::to_string(track->number) + " hat keinen Index 01.");
            tracks.push_back({});
            tracks.back().number = number;
        } else if (key == "FLAGS") {
            if (!track)
                return fail(lineNumber, "FLAGS steht vor dem ersten Track.");
            for (size_t i = 1; i < w.size(); ++i) {
                const std::string f = Upper(w[i]);
                if (f == "PRE")
                    track->attributes |= CURSOR_PREEMPHASIS;
                else if (f == "SCMS")
                    track->attributes |= CURSOR_COPYGEN;
                else if (f != "DCP" && f != "4CH")
                    return fail(lineNumber, "Unbekanntes Flag " + w[i] + ".");
            }
        } else if (key == "ISRC") {
            if (!track || w.size() != 2 || w[1].size() != 12)
                return fail(lineNumber, "Der ISRC-Code ist ungültig.");
            track->isrc = w[1];
        } else if (key == "PREGAP") {
            return fail(lineNumber, "Pausen, die nicht in der Datei stehen (PREGAP), werden nicht gelesen.");
        } else if (key == "INDEX") {
            int64_t at = 0;
            if (!track || w.size() != 3 || !Msf(w[2], &at))
                return fail(lineNumber, "Die Index-Zeile ist ungültig.");
            const int index = std::atoi(w[1].c_str());
            // Still relative to the current file: one of 1000 frames takes indexes 0 to 999. Only
            // a file without a single whole frame may have an index at 0.
            if (at >= fileFrames && !(at == 0 && fileFrames == 0))
                return fail(lineNumber, "Der Index liegt hinter dem Ende der Datei.");
            // From here on the position counts on the disc: 00:02:00 in a file that starts at
            // frame 10000 becomes 10150.
            at += fileStart;
            // Every index lies behind the one before, over the whole disc.
            int64_t last = -1;
            for (const CueTrack& t : tracks)
                for (int64_t v : {t.pause, t.start})
                    last = std::max(last, v);
            for (const CueTrack& t : tracks)
                for (int64_t v : t.subIndexes)
                    last = std::max(last, v);
            // INDEX 01 may fall on its own track's INDEX 00, a pause of no length; the output
            // below writes no PAUSE line for it.
            if (at <= last && !(index == 1 && at == track->pause))
                return fail(lineNumber, "Die Tracks überlappen sich.");
            // Within a track INDEX 00 may come once and only before INDEX 01, INDEX 01 once, and
            // 02 to 99 only after it. Anything else ends in the error branch.
            if (index == 0 && track->start < 0 && track->pause < 0)
                track->pause = at;
            else if (index == 1 && track->start < 0)
                track->start = at;
            else if (index >= 2 && index <= 99 && track->start >= 0)
                track->subIndexes.push_back(at);
            else
                return fail(lineNumber, "Die Indexnummer " + w[1] + " steht an falscher Stelle.");
        } else {
            return fail(lineNumber, "Unbekanntes Schlüsselwort " + w[0] + ".");
        }
    }
    if (tracks.empty())
        return fail(0, "Die CUE-Datei enthält keinen Track.");
    // The check at each TRACK line covers only the track before it, so the last track is checked
    // here.
    if (tracks.back().start < 0)
        return fail(0, "Track " + std::to_string(tracks.back().number) + " hat keinen Index 01.");

    std::string out = "TABLE OF CONTENTS (TOC) FILE\r\n";
    // The first track number goes into the text only when it is not 1.
    if (tracks.front().number != 1)
        out += "STARTINDEX " + std::to_string(tracks.front().number) + "\r\n";
    if (!catalog.empty())
        out += "CATALOG " + catalog + "\r\n";
    if (!title.empty())
        out += "TITLE " + QuoteTocText(title) + "\r\n";
    // A plain number behind AT counts samples, not frames, so a file that starts at frame 10000 is
    // written as AT 5880000.
    for (const auto& [path, start] : files)
        out += "FILE " + QuoteTocText(path) + " AT " + std::to_string(start * kSamplesPerFrame) +
               (msbFirst ? " MSBFIRST" : "") + "\r\n";
    for (const CueTrack& t : tracks) {
        out += "INDEX AT " + FramesToMsf(t.start);
        if (t.attributes & CURSOR_COPYPROT)
            out += " COPYPROT";
        if (t.attributes & CURSOR_COPYGEN)
            out += " COPYGEN";
        if (t.attributes & CURSOR_PREEMPHASIS)
            out += " PREEMPHASIS";
        if (!t.isrc.empty())
            out += " ISRC " + t.isrc;
        if (!t.title.empty())
            out += " " + QuoteTocText(t.title);
        out += "\r\n";
    }
    // Subindexes and pauses follow in groups of their own, so the marker lines are not sorted by
    // position over the whole text.
    for (const CueTrack& t : tracks)
        for (int64_t s : t.subIndexes)
            out += "SUBINDEX AT " + FramesToMsf(s) + "\r\n";
    for (const CueTrack& t : tracks)
        if (t.pause >= 0 && t.pause < t.start)
            out += "PAUSE AT " + FramesToMsf(t.pause) + "\r\n";
    *toc = out;
    return true;
}
