// The TOC writers and the reader of their disc and track lines.

#include "cd/toc/TocWriters.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "cd/CDMarkers.h"
#include "cd/toc/TocFile.h"
#include "engine/mix/Bounce.h"
#include "store/RecordCopy.h"
#include "platform/Files.h"
#include "platform/StringTable.h"
#include "store/Settings.h"
#include "store/Messages.h"
#include "store/Paths.h"
#include "store/PlayList.h"
#include "store/Projekt.h"
#include "store/SampleInfo.h"

namespace {

// SaveToc writes these two header lines, but ReadTocContents matches its own literal copies of
// them. Change both places together, or the reader passes over the new text and no longer sets its
// header flag.
constexpr const char* kHeader1 = "TABLE OF CONTENTS (TOC) FILE";
constexpr const char* kHeader2 = "COPYRIGHT POINT SOFTWARE & SYSTEMS GMBH";
constexpr const char* kOnTheFlyName = "Zubrano CD On The Fly";
constexpr uint32_t kObjCrossfade = 0x100;
constexpr int32_t kNeutralObjectVolume = 65535;
constexpr int32_t kNeutralTrackVolume = 32767;

constexpr int IdsNoObjects = 193;
constexpr int IdsTrackEmpty = 194;
constexpr int IdsTrackFades = 195;
constexpr int IdsTrackOverlaps = 196;
constexpr int IdsTrackCrossfades = 197;
constexpr int IdsWideObjects = 291;
constexpr int IdsMixChanges = 295;
constexpr int IdsNotDirect = 323;
constexpr int IdsNoTrackMarker = 61434;
constexpr int IdsContinue = 61247;
constexpr int IdsAbort = 61368;

// The writers add this pause to the AT positions and ApplyTocMarkers subtracts it again. With a
// pause of 88200 samples, a marker at project position 0 goes out as position 88200.
int32_t StartPause()
{
    return Settings.StartPauseSamples;
}

// A missing or negative rate counts as 44100, which also keeps the division by the rate in
// WriteTocFileTo from dividing by zero.
int32_t Rate(const ProjektInfo* p)
{
    return p->pi_SampleRate > 0 ? p->pi_SampleRate : 44100;
}

bool PutLine(TocSink& sink, const std::string& line)
{
    return sink.Put(line) && sink.Put("\r\n");
}

// ParseFileLine chooses between a quoted and a bare path by the first character, so a bare path
// must not start with a quote. An empty path has to become a pair of quotes, or the word AT would
// stand where the path is expected.
std::string PathText(std::string_view path, TocForm form)
{
    if (form == TocForm::Unicode || path.find(' ') != std::string_view::npos || path.find('"') == 0 ||
        path.empty())
        return QuoteTocText(path);
    return std::string(path);
}

// AT is the place on the disc, while FROM and TO mark the part taken from the file. Keep this
// order, because ParseFileLine tries the keywords once each in a fixed sequence.
std::string FileLine(std::string_view path, TocForm form, int64_t at, int64_t from, int64_t to)
{
    return "FILE " + PathText(path, form) + " AT " + std::to_string(at) + " FROM " + std::to_string(from) +
           " TO " + std::to_string(to);
}

// The ".WAV" file of a wave project (its folder and name), spelled as on the disk: the store
// finds "take.wav" under "take.WAV", but whoever reads the TOC may not.
std::string WaveFileOf(const ProjektInfo* p)
{
    char path[kMaxPathChars] = "";
    if (!MakeFullPathTo(p->pi_Directory, p->pi_Name, path))
        return {};
    SetExtWAV(path, 1);
    return FileResolveCase(path);
}

bool HasTrackMarker(const ProjektInfo* p)
{
    for (PlayListEntry* m : ListItems<PlayListEntry>(p->pi_Markers))
        if (IsCDTrackMarker(m))
            return true;
    return false;
}

std::vector<SampleInfo*> Tracks(const ProjektInfo* p)
{
    std::vector<SampleInfo*> out;
    for (SampleInfo* t : ListItems<SampleInfo>(p->pi_Samples))
        out.push_back(t);
    return out;
}

// The objects of the first two tracks by position; at equal positions the second track's first.
std::vector<PlayListEntry*> MergedObjects(const ProjektInfo* p)
{
    std::vector<SampleInfo*> tracks = Tracks(p);
    std::vector<std::pair<PlayListEntry*, int>> all;
    for (size_t t = 0; t < tracks.size() && t < 2; ++t)
        for (PlayListEntry* o : ListItems<PlayListEntry>(tracks[t]->si_Objects))
            all.emplace_back(o, static_cast<int>(t));
    // Objects of one track with equal starts compare as equal here, so only a stable sort keeps
    // them in list order.
    std::stable_sort(all.begin(), all.end(), [](const auto& a, const auto& b) {
        if (a.first->pl_Start != b.first->pl_Start)
            return a.first->pl_Start < b.first->pl_Start;
        return a.second > b.second;
    });
    std::vector<PlayListEntry*> out;
    for (auto& [o, t] : all)
        out.push_back(o);
    return out;
}

// Writes one FILE line per object and passes over objects without a wave project, which have no
// file to name. The lines carry positions only: volume, pan and fades do not reach the text, which
// is why CheckOriginalFiles looks for them first.
bool ObjectFileLines(const ProjektInfo* p, TocForm form, TocSink& sink)
{
    for (PlayListEntry* o : MergedObjects(p)) {
        if (!o->pl_Projekt)
            continue;
        if (!PutLine(sink, FileLine(WaveFileOf(o->pl_Projekt), form, static_cast<int64_t>(o->pl_Start) + StartPause(),
                                    o->pl_SrcStart, o->pl_SrcEnd)))
            return false;
    }
    return true;
}

// The string behind the id serves as the printf format, so it must hold exactly one placeholder
// that fits a long. The text is cut at 511 characters.
void ShowWithNumber(int id, long n)
{
    char text[512];
    std::snprintf(text, sizeof text, GetStringById(id), n);
    MsgBoxText(text);
}

// The CD track check over the first two tracks; 0 after its message.
int CheckCdTracks(ProjektInfo* p)
{
    std::vector<SampleInfo*> tracks = Tracks(p);
    tracks.resize(std::min<size_t>(tracks.size(), 2));
    std::vector<PlayListEntry*> trackMarkers;
    for (PlayListEntry* m : ListItems<PlayListEntry>(p->pi_Markers))
        if (IsCDTrackMarker(m))
            trackMarkers.push_back(m);
    const int32_t vipEnd = GetVipEnd(p);
    for (size_t i = 0; i < trackMarkers.size(); ++i) {
        const long n = static_cast<long>(i) + 1;
        // CD track n runs from its marker up to the next one, the last track up to the VIP end.
        // With markers at 0 and 441000 and a VIP end of 882000, the spans are 0 to 441000 and
        // 441000 to 882000. This relies on the marker list being in position order. Audio before
        // the first marker is not checked.
        const int32_t a = trackMarkers[i]->pl_Left;
        const int32_t b = i + 1 < trackMarkers.size() ? trackMarkers[i + 1]->pl_Left : vipEnd;
        // An object counts for each CD track it reaches into. For the span 441000 to 882000, an
        // object from 400000 to 500000 is inside, but one that ends exactly at 441000 is not.
        std::vector<std::vector<PlayListEntry*>> inside(tracks.size());
        bool any = false;
        for (size_t t = 0; t < tracks.size(); ++t)
            for (PlayListEntry* o : ListItems<PlayListEntry>(tracks[t]->si_Objects))
                if (o->pl_Start < b && o->pl_End > a) {
                    inside[t].push_back(o);
                    any = true;
                }
        if (!any) {
            ShowWithNumber(IdsTrackEmpty, n);
            return 0;
        }
        for (auto& list : inside)
            for (PlayListEntry* o : list) {
                // A fade counts only where the fade itself touches this CD track. An object from 0
                // to 1000000 with a fade-in of 5000 fails the track starting at 0, but its fade-in
                // does not concern a track starting at 441000.
                const bool fadeIn = o->pl_FadeIn > 0 && o->pl_Start < b && o->pl_Start + o->pl_FadeIn > a;
                const bool fadeOut = o->pl_FadeOut > 0 && o->pl_End - o->pl_FadeOut < b && o->pl_End > a;
                if (o->pl_Volume != kNeutralObjectVolume || fadeIn || fadeOut) {
                    ShowWithNumber(IdsTrackFades, n);
                    return 0;
                }
            }
        if (inside.size() == 2)
            for (PlayListEntry* x : inside[0])
                for (PlayListEntry* y : inside[1]) {
                    // The part shared by both objects and this CD track. Objects that only touch
                    // pass: 0 to 1000 and 1000 to 2000 give lo = hi = 1000.
                    const int32_t lo = std::max({x->pl_Start, y->pl_Start, a});
                    const int32_t hi = std::min({x->pl_End, y->pl_End, b});
                    if (lo < hi) {
                        ShowWithNumber(IdsTrackOverlaps, n);
                        return 0;
                    }
                }
        // Within one track, an overlap is refused only if the later object carries the crossfade
        // flag. Each object is compared just with its predecessor in the list.
        for (auto& list : inside)
            for (size_t k = 1; k < list.size(); ++k)
                if ((list[k]->pl_Flags & kObjCrossfade) && list[k]->pl_Start < list[k - 1]->pl_End) {
                    ShowWithNumber(IdsTrackCrossfades, n);
                    return 0;
                }
    }
    return 1;
}

// A file sink: the Unicode form through the sealed stream, the ASCII form as plain bytes. The
// text is collected and replaces the file whole at the end, so a kill or a failed write never
// leaves a cut TOC.
class FileSink : public TocSink {
public:
    FileSink(const std::string& path, TocForm form) : m_form(form), m_path(path)
    {
        // The ASCII form touches no file here and fails only on an empty path, which is what
        // TocPathOf gives when it cannot build one. Errors in writing show up in Finish.
        if (form == TocForm::Unicode)
            m_ok = m_stream.Attach(path, true);
        else
            m_ok = !path.empty();
    }
    bool Open() const { return m_ok; }
    bool Put(std::string_view text) override
    {
        if (m_form == TocForm::Unicode)
            return m_stream.Write(text) == text.size();
        m_text.append(text);
        return true;
    }
    // Writes the file when the text is whole; otherwise the old file stays.
    bool Finish(bool whole)
    {
        if (m_form == TocForm::Unicode) {
            if (whole)
                return m_stream.Detach();
            m_stream.Abandon();
            return false;
        }
        return whole && WriteTocFileWhole(m_path, m_text.data(), m_text.size());
    }

private:
    // The form decides which members do the work: m_stream for Unicode, m_text and m_path for
    // ASCII. It must not change during the sink's life.
    TocForm m_form;
    std::string m_path;
    TocArchiveStream m_stream;
    std::string m_text;
    bool m_ok = false;
};

// Runs a writer body on the project's TOC file; 0 when the file cannot be created or the text
// could not be written whole.
template <class Body>
int WriteToFile(ProjektInfo* project, TocForm form, Body body)
{
    FileSink sink(TocPathOf(project, form), form);
    if (!sink.Open())
        return 0;
    const bool whole = body(sink);
    // Finish has to run after a failed body too, since that is where the Unicode stream is
    // abandoned. Success needs both the whole text and a completed file.
    const bool finished = sink.Finish(whole);
    return whole && finished ? 1 : 0;
}

} // namespace

TocForm CurrentTocForm()
{
    return (Settings.Flags & FLAG_UNICODE_TOC) ? TocForm::Unicode : TocForm::Ascii;
}

std::string TocPathOf(const ProjektInfo* project, TocForm form)
{
    char path[kMaxPathChars] = "";
    if (!project || !MakeFullPathTo(project->pi_Directory, project->pi_Name, path))
        return {};
    if (form == TocForm::Unicode)
        SetExtTCX(path, 1);
    else
        SetExtTOC(path, 1);
    return path;
}

// Inner quotes are doubled and no other character is changed: say "hi" becomes "say ""hi""".
std::string QuoteTocText(std::string_view text)
{
    std::string out = "\"";
    for (char c : text) {
        if (c == '"')
            out += '"';
        out += c;
    }
    out += '"';
    return out;
}

bool WriteTocTracks(ProjektInfo* project, TocSink& sink)
{
    // Held in 64 bits so that adding it to a marker near the top of the 32-bit range does not
    // wrap.
    const int64_t p = StartPause();
    const int32_t rate = Rate(project);
    // Three passes over the same list put all tracks first, then the subindexes, then the pauses,
    // so the lines as a whole are not in time order. ReadTocContents keeps the order of the text.
    for (PlayListEntry* m : ListItems<PlayListEntry>(project->pi_Markers)) {
        if (!IsCDTrackMarker(m))
            continue;
        std::string line = "INDEX AT " + CdTimeAtRate(m->pl_Left + p, rate);
        if (m->pl_Flags & CURSOR_COPYPROT)
            line += " COPYPROT";
        if (m->pl_Flags & CURSOR_COPYGEN)
            line += " COPYGEN";
        if (m->pl_Flags & CURSOR_PREEMPHASIS)
            line += " PREEMPHASIS";
        // The length is bounded because a full array may have no terminating zero. The same holds
        // for the names below and for the catalog and title in WriteTocHeader.
        const std::string isrc(m->pl_ISRC, strnlen(m->pl_ISRC, sizeof m->pl_ISRC));
        if (!isrc.empty())
            line += " ISRC " + isrc;
        const std::string name(m->pl_Name, strnlen(m->pl_Name, sizeof m->pl_Name));
        if (!name.empty())
            line += " " + QuoteTocText(name);
        if (!PutLine(sink, line))
            return false;
    }
    for (PlayListEntry* m : ListItems<PlayListEntry>(project->pi_Markers)) {
        if (!IsCDSubIndexMarker(m))
            continue;
        std::string line = "SUBINDEX AT " + CdTimeAtRate(m->pl_Left + p, rate);
        const std::string name(m->pl_Name, strnlen(m->pl_Name, sizeof m->pl_Name));
        if (!name.empty())
            line += " " + QuoteTocText(name);
        if (!PutLine(sink, line))
            return false;
    }
    for (PlayListEntry* m : ListItems<PlayListEntry>(project->pi_Markers))
        if (IsCDPauseMarker(m) && !PutLine(sink, "PAUSE AT " + CdTimeAtRate(m->pl_Left + p, rate)))
            return false;
    return true;
}

// With an empty entry list, SaveToc writes the disc lines alone. pi_CDOptions supplies the start
// index here, and ApplyTocMarkers stores it back into the same field.
bool WriteTocHeader(ProjektInfo* project, TocSink& sink)
{
    TocDiscRecord disc;
    disc.startIndex = static_cast<uint32_t>(project->pi_CDOptions);
    disc.catalog.assign(project->pi_CDCatalog, strnlen(project->pi_CDCatalog, sizeof project->pi_CDCatalog));
    disc.title.assign(project->pi_CDTitle, strnlen(project->pi_CDTitle, sizeof project->pi_CDTitle));
    return SaveToc(disc, {}, sink, true);
}

// Start index 1 and empty fields are left out. A null entry ends the run like a failed write, and
// lines already put stay in the sink, so the caller must discard the text on false.
bool SaveToc(const TocDiscRecord& disc, const std::vector<const TocEntry*>& entries, TocSink& sink, bool header)
{
    if (header && !(PutLine(sink, kHeader1) && PutLine(sink, kHeader2)))
        return false;
    if (disc.startIndex != 1 && !PutLine(sink, "STARTINDEX " + std::to_string(disc.startIndex)))
        return false;
    if (!disc.catalog.empty() && !PutLine(sink, "CATALOG " + disc.catalog))
        return false;
    if (!disc.title.empty() && !PutLine(sink, "TITLE " + QuoteTocText(disc.title)))
        return false;
    for (const TocEntry* e : entries)
        if (!e || !e->WriteLine(sink))
            return false;
    return true;
}

int WriteTocFileTo(ProjektInfo* project, int onTheFly, TocForm form, TocSink& sink)
{
    if (!project || !CheckCDMarkerDistance(project))
        return 0;
    // The ASCII form has no disc lines and ignores onTheFly. It names the objects' files for a
    // VIP, and for other projects the project's own wave file from 0 to its length.
    if (form == TocForm::Ascii) {
        bool ok = project->pi_Kind == PK_VIP
                      ? ObjectFileLines(project, form, sink)
                      : PutLine(sink, FileLine(WaveFileOf(project), form, StartPause(), 0, project->pi_Length));
        return ok && WriteTocTracks(project, sink) ? 1 : 0;
    }
    if (!WriteTocHeader(project, sink))
        return 0;
    const int64_t length = project->pi_Kind == PK_VIP ? GetVipEnd(project) : project->pi_Length;
    // Converts project samples to 44.1 kHz, truncating. 480000 samples at 48000 give 441000; the
    // product exceeds 32 bits, hence the 64-bit length.
    const int64_t l44 = length * 44100 / Rate(project);
    bool ok;
    // The LENGTH line counts CD frames of 588 samples, 75 a second, and adds one so that a partly
    // filled last frame is covered. For 441000 samples and a pause of 88200, 529200 / 588 = 900,
    // so 901 frames are written.
    if (onTheFly)
        ok = PutLine(sink, FileLine(kOnTheFlyName, form, StartPause(), 0, l44));
    else
        ok = PutLine(sink, "LENGTH " + FramesToMsf((l44 + StartPause()) / 588 + 1));
    return ok && WriteTocTracks(project, sink) ? 1 : 0;
}

int WriteTocFile(ProjektInfo* project, int onTheFly, TocForm form)
{
    // Checked before WriteToFile attaches anything to the path, so a refused project leaves its
    // TOC file alone.
    if (!project || !CheckCDMarkerDistance(project))
        return 0;
    return WriteToFile(project, form, [&](TocSink& s) { return WriteTocFileTo(project, onTheFly, form, s) == 1; });
}

namespace {

// The checks of the original-files TOC; 1 when it may be written.
int CheckOriginalFiles(ProjektInfo* project)
{
    std::vector<SampleInfo*> tracks = Tracks(project);
    // The test for an empty track list must come before tracks[0] is read. One object without a
    // sample, with its sample in RAM or not in stereo is enough to clear this for the whole
    // project.
    bool direct = project->pi_Kind == PK_VIP && !tracks.empty() && tracks[0]->si_Channels == 2 && project->pi_Mode != 1;
    bool mixChanges = false;
    bool wide = false;
    for (SampleInfo* t : tracks) {
        // A changed volume matters only on a track that holds objects; pan and curves count on an
        // empty track as well.
        if (t->si_Pan != 0 || (t->si_ObjectCount > 0 && t->si_Volume != kNeutralTrackVolume) ||
            t->si_VolumeCurveCount > 0 || t->si_PanCurveCount > 0)
            mixChanges = true;
        for (PlayListEntry* o : ListItems<PlayListEntry>(t->si_Objects)) {
            const SampleInfo* src = o->pl_Sample;
            if (!src || (src->si_Flags & MEM_RAM) || src->si_Channels != 2)
                direct = false;
            if (src && src->si_Bits > 16)
                wide = true;
        }
    }
    if (!direct) {
        MsgBoxId(IdsNotDirect, MB_OK | MB_ICONEXCLAMATION);
        return 0;
    }
    // Mix changes are the one finding the user may accept, and any answer other than 1 stops. The
    // other findings refuse the project outright.
    if (mixChanges && AskUserId(IdsMixChanges, IdsContinue, IdsAbort) != 1)
        return 0;
    if (wide) {
        MsgBoxId(IdsWideObjects, MB_OK | MB_ICONEXCLAMATION);
        return 0;
    }
    if (GetVipEnd(project) <= 0) {
        MsgBoxId(IdsNoObjects, MB_OK | MB_ICONEXCLAMATION);
        return 0;
    }
    // Must come before CheckCdTracks, whose loop runs over the track markers and would return 1 if
    // there were none.
    if (!HasTrackMarker(project)) {
        MsgBoxId(IdsNoTrackMarker, MB_OK | MB_ICONEXCLAMATION);
        return 0;
    }
    return CheckCdTracks(project);
}

} // namespace

int WriteOriginalFilesTocTo(ProjektInfo* project, TocForm form, TocSink& sink)
{
    if (!project || !CheckOriginalFiles(project))
        return 0;
    const bool ok = (form == TocForm::Ascii || WriteTocHeader(project, sink)) &&
                    ObjectFileLines(project, form, sink) && WriteTocTracks(project, sink);
    return ok ? 1 : 0;
}

int WriteOriginalFilesToc(ProjektInfo* project, TocForm form)
{
    if (!project || !CheckOriginalFiles(project))
        return 0;
    // The body repeats the steps of WriteOriginalFilesTocTo instead of calling it, because that
    // would run the checks again and could ask the user about mix changes twice.
    return WriteToFile(project, form, [&](TocSink& s) {
        return (form == TocForm::Ascii || WriteTocHeader(project, s)) && ObjectFileLines(project, form, s) &&
               WriteTocTracks(project, s);
    });
}

int WriteWaveProjectTocTo(ProjektInfo* project, TocForm form, TocSink& sink)
{
    if (!project)
        return 0;
    if (!HasTrackMarker(project)) {
        MsgBoxId(IdsNoTrackMarker, MB_OK | MB_ICONEXCLAMATION);
        return 0;
    }
    const bool ok = (form == TocForm::Ascii || WriteTocHeader(project, sink)) &&
                    PutLine(sink, FileLine(WaveFileOf(project), form, StartPause(), 0, project->pi_Length)) &&
                    WriteTocTracks(project, sink);
    return ok ? 1 : 0;
}

int WriteWaveProjectToc(ProjektInfo* project, TocForm form)
{
    if (!project)
        return 0;
    // Refuses before the file is opened. The same test inside WriteWaveProjectTocTo then passes,
    // so the message appears only once.
    if (!HasTrackMarker(project)) {
        MsgBoxId(IdsNoTrackMarker, MB_OK | MB_ICONEXCLAMATION);
        return 0;
    }
    return WriteToFile(project, form, [&](TocSink& s) { return WriteWaveProjectTocTo(project, form, s) == 1; });
}

// Null after a WriteMixdownTocFile call that stopped before the mixdown existed. It is set before
// the TOC is written, so it can point to a mixdown even when that call returned 0.
ProjektInfo* LastMixdownProjekt = nullptr;

int WriteMixdownTocFile(ProjektInfo* project, TocForm form)
{
    LastMixdownProjekt = nullptr;
    (void)form;
    if (!project || project->pi_Kind != PK_VIP || !CheckCDMarkerDistance(project))
        return 0;
    if (GetVipEnd(project) <= 0) {
        MsgBoxId(IdsNoObjects, MB_OK | MB_ICONEXCLAMATION);
        return 0;
    }
    if (project->pi_MarkerCount == 0 || !HasTrackMarker(project)) {
        MsgBoxId(IdsNoTrackMarker, MB_OK | MB_ICONEXCLAMATION);
        return 0;
    }
    // The CD mixdown (kind 2): the whole VIP at normal speed into a new wave project (which
    // takes the VIP's markers along), whose own file the TOC then names.
    ProjektInfo* mixdown = DoTrackBounce(project, 0, 0, 2, 0, 0);
    if (!mixdown)
        return 0;
    RenumberCDMarkers(mixdown);
    // The TOC header is written from the mixdown, not from the VIP, so catalog and title must be
    // copied before WriteWaveProjectToc runs.
    std::memcpy(mixdown->pi_CDCatalog, project->pi_CDCatalog, sizeof mixdown->pi_CDCatalog);
    std::memcpy(mixdown->pi_CDTitle, project->pi_CDTitle, sizeof mixdown->pi_CDTitle);
    LastMixdownProjekt = mixdown;
    return WriteWaveProjectToc(mixdown, form);
}

// Reading ------------------------------------------------------------------------------------

namespace {

bool ParseIndexLine(TocTokens& t, TocMarkerLine* m)
{
    if (!t.Keyword("AT") || !t.CdAddress(&m->frames))
        return false;
    // The address is required and comes first; attributes, ISRC and name may then follow in any
    // order. An unknown word fails the line, and the caller drops the half-filled marker.
    while (!t.AtEnd()) {
        if (t.Keyword("COPYPROT"))
            m->attributes |= CURSOR_COPYPROT;
        else if (t.Keyword("COPYGEN"))
            m->attributes |= CURSOR_COPYGEN;
        else if (t.Keyword("PREEMPHASIS"))
            m->attributes |= CURSOR_PREEMPHASIS;
        else if (t.Keyword("ISRC")) {
            std::string code;
            if (!t.BareWord(&code) || code.size() != 12)
                return false;
            // Five digits or capital letters, then seven digits, as in AB12C3456789. Lower-case
            // letters fail the line.
            for (size_t i = 0; i < 12; ++i) {
                const char c = code[i];
                const bool ok = i < 5 ? ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z')) : (c >= '0' && c <= '9');
                if (!ok)
                    return false;
            }
            m->isrc = code;
        } else if (!t.rest.empty() && t.rest.front() == '"') {
            if (!t.Quoted(&m->name))
                return false;
        } else {
            return false;
        }
    }
    return true;
}

bool ParseFileLine(TocTokens& t, TocFileLine* f)
{
    t.SkipBlanks();
    if (!t.rest.empty() && t.rest.front() == '"') {
        if (!t.Quoted(&f->path))
            return false;
    } else if (!t.BareWord(&f->path)) {
        return false;
    }
    // Each field may be missing and then keeps its default, but a keyword with a bad value fails
    // the line. Fields out of order fail too: after TO, a FROM is left over and AtEnd is false.
    if (t.Keyword("AT") && !t.SampleAddress(&f->at))
        return false;
    if (t.Keyword("OFFSET") && !t.Number(&f->offset))
        return false;
    if (t.Keyword("FROM") && !t.SampleAddress(&f->from))
        return false;
    if (t.Keyword("TO") && !t.SampleAddress(&f->to))
        return false;
    if (t.Keyword("MSBFIRST"))
        f->msbFirst = true;
    return t.AtEnd();
}

} // namespace

TocContents ReadTocContents(std::string_view text)
{
    TocContents toc;
    KeyedStringList lines;
    ReadTocText(text, &lines);
    // A bad line is noted by its key and reading goes on. A line that matches no branch, such as
    // the LENGTH line of WriteTocFileTo, is neither kept nor reported.
    for (KeyedStringList::Node* n = lines.First(); n; n = lines.Next()) {
        TocTokens t{n->text};
        bool ok = true;
        if (t.Keyword("TABLE OF CONTENTS (TOC) FILE") || t.Keyword("COPYRIGHT POINT SOFTWARE & SYSTEMS GMBH")) {
            toc.header = true;
        } else if (t.Keyword("STARTINDEX")) {
            int64_t v = 0;
            ok = t.Number(&v) && v >= 1 && v <= 99 && t.AtEnd();
            if (ok)
                toc.startIndex = static_cast<uint32_t>(v);
        } else if (t.Keyword("CATALOG")) {
            std::string digits;
            // Up to 13 digits are accepted, and shorter numbers are filled with zeros in front:
            // 4012345 becomes 0000004012345.
            ok = t.BareWord(&digits) && !digits.empty() && digits.size() <= 13 && IsValidCatalog(digits.c_str()) && t.AtEnd();
            if (ok)
                toc.catalog = std::string(13 - digits.size(), '0') + digits;
        } else if (t.Keyword("TITLE")) {
            ok = t.Quoted(&toc.title) && t.AtEnd();
        } else if (t.Keyword("FILENAME") || t.Keyword("FILE")) {
            TocFileLine f;
            ok = ParseFileLine(t, &f);
            if (ok)
                toc.files.push_back(f);
        } else if (t.Keyword("INDEX")) {
            TocMarkerLine m;
            m.kind = TocMarkerLine::Track;
            ok = ParseIndexLine(t, &m);
            if (ok)
                toc.markers.push_back(m);
        } else if (t.Keyword("PAUSE")) {
            TocMarkerLine m;
            m.kind = TocMarkerLine::Pause;
            ok = t.Keyword("AT") && t.CdAddress(&m.frames) && t.AtEnd();
            if (ok)
                toc.markers.push_back(m);
        } else if (t.Keyword("SUBINDEX") || t.Keyword("SUB-INDEX")) {
            TocMarkerLine m;
            m.kind = TocMarkerLine::SubIndex;
            ok = t.Keyword("AT") && t.CdAddress(&m.frames);
            if (ok && !t.AtEnd())
                ok = t.Quoted(&m.name) && t.AtEnd();
            if (ok)
                toc.markers.push_back(m);
        }
        if (!ok)
            toc.badLines.push_back(n->key);
    }
    return toc;
}

int ApplyTocMarkers(ProjektInfo* project, const TocContents& toc)
{
    if (!project)
        return 0;
    const int64_t rate = Rate(project);
    const int64_t pause = StartPause();
    int set = 0;
    for (const TocMarkerLine& m : toc.markers) {
        // Turns CD frames, 75 a second, into project samples and takes off the start pause. Frame
        // 900 at 44100 Hz is 529200, less a pause of 88200 gives 441000. Markers that fall inside
        // the pause have no place in the project and are skipped.
        const int64_t pos = m.frames * rate / 75 - pause;
        if (pos < 0)
            continue;
        RangeEntryDesc desc{static_cast<int32_t>(pos), static_cast<int32_t>(pos), 0, 0, m.name.c_str()};
        // If no entry can be made, the loop ends, but the markers set so far stay and the disc
        // data below is still applied. The result counts the markers set.
        PlayListEntry* e = NewCursorEntry(project, &desc);
        if (!e)
            break;
        e->pl_Flags |= m.kind == TocMarkerLine::Track ? CURSOR_CDTRACK
                       : m.kind == TocMarkerLine::SubIndex ? CURSOR_CDSUBINDEX : CURSOR_CDPAUSE;
        e->pl_Flags |= m.attributes;
        std::snprintf(e->pl_ISRC, sizeof e->pl_ISRC, "%s", m.isrc.c_str());
        ++set;
    }
    // Runs once, after the loop has given the new entries their kind flags. The disc fields are
    // then overwritten even if the TOC had no such lines, so an empty catalog or title clears the
    // project's own.
    RenumberCDMarkers(project);
    project->pi_CDOptions = static_cast<int32_t>(toc.startIndex);
    std::snprintf(project->pi_CDCatalog, sizeof project->pi_CDCatalog, "%s", toc.catalog.c_str());
    std::snprintf(project->pi_CDTitle, sizeof project->pi_CDTitle, "%s", toc.title.c_str());
    return set;
}
