// One change of a project's own files as a whole step.

#include "store/WavTransaction.h"

#include <algorithm>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/Files.h"
#include "platform/StringTable.h"
#include "store/ChangeMarks.h"
#include "store/AppProfile.h"
#include "store/Export.h"
#include "store/FileErrors.h"
#include "store/FilePrim.h"
#include "store/Lookup.h"
#include "store/Messages.h"
#include "store/PlayList.h"
#include "store/Projekt.h"
#include "store/ProjektClose.h"
#include "store/ProjektParticipants.h"
#include "store/ProjektViews.h"
#include "store/SampleInfo.h"
#include "store/SampleOps.h"
#include "store/SystemBase.h"
#include "store/VPointer.h"
#include "store/WaveUndo.h"

namespace {

constexpr const char* kNoteSection = "Special";
constexpr const char* kNoteKey = "NoInPlaceEditNote";

std::vector<SampleInfo*> Channels(const ProjektInfo* project)
{
    std::vector<SampleInfo*> out;
    for (SampleInfo* s : ListItems<SampleInfo>(project->pi_Samples))
        out.push_back(s);
    return out;
}

// What a step changes beside the project's samples and files that a step taken back must
// give back: the markers and named ranges (whole entries, with their CD and cue attributes),
// the visible stretch of every channel, and the objects of open VIPs that play the project or
// the clip (a delete or insert shifts their source stretch, a paste moves the clip's objects
// onto the pasted copy).
class SideState {
public:
    void Take(ProjektInfo* project, ProjektInfo* clip)
    {
        m_project = project;
        m_markers = Entries(project->pi_Markers);
        m_ranges = Entries(project->pi_Ranges);
        m_markerCount = project->pi_MarkerCount;
        m_rangeCount = project->pi_RangeCount;
        m_currentMarker = IndexOf(project->pi_Markers, project->pi_CurrentMarker);
        m_currentRange = IndexOf(project->pi_Ranges, project->pi_CurrentRange);
        for (SampleInfo* ch : Channels(project))
            for (int d = 0; d < 3; ++d)
                m_views.push_back({ch->si_DisplayViews[d].tsv_FirstSample, ch->si_DisplayViews[d].tsv_LastSample});
        if (!SysBase)
            return;
        for (ProjektInfo* vip : ListItems<ProjektInfo>(SysBase->sb_PLProjekts)) {
            bool plays = false;
            for (SampleInfo* track : ListItems<SampleInfo>(vip->pi_Samples))
                for (PlayListEntry* o : ListItems<PlayListEntry>(track->si_Objects))
                    if (o->pl_Projekt && (o->pl_Projekt == project || o->pl_Projekt == clip)) {
                        m_objects.push_back({o, vip, o->pl_Projekt, o->pl_Sample, o->pl_SrcStart, o->pl_SrcEnd,
                                             o->pl_LoopStart, o->pl_LoopEnd, o->pl_OrigPos});
                        plays = true;
                    }
            if (plays)
                m_vips.push_back(vip);
        }
    }

    // True when an object of the VIP no longer plays what it played when the state was taken.
    bool ObjectsMoved(const ProjektInfo* vip) const
    {
        for (const Place& at : m_objects)
            if (at.vip == vip && Live(at) && !at.Same(*at.object))
                return true;
        return false;
    }

    void GiveBack()
    {
        ProjektInfo* p = m_project;
        FreePlayListCounted(&p->pi_Markers, &p->pi_MarkerCount);
        FreePlayListCounted(&p->pi_Ranges, &p->pi_RangeCount);
        p->pi_CurrentMarker = Restore(&p->pi_Markers, m_markers, m_currentMarker);
        p->pi_CurrentRange = Restore(&p->pi_Ranges, m_ranges, m_currentRange);
        p->pi_MarkerCount = m_markerCount;
        p->pi_RangeCount = m_rangeCount;
        size_t v = 0;
        for (SampleInfo* ch : Channels(p))
            for (int d = 0; d < 3 && v < m_views.size(); ++d, ++v) {
                TrackSectionView& view = ch->si_DisplayViews[d];
                view.tsv_FirstSample = view.tsv_Drawn.FirstSample = m_views[v].first;
                view.tsv_LastSample = view.tsv_Drawn.LastSample = m_views[v].last;
            }
        for (const Place& at : m_objects) {
            if (!Live(at) || at.Same(*at.object))
                continue;
            PlayListEntry* o = at.object;
            if (o->pl_Sample != at.sample) {
                UnLockSample(o->pl_Sample);
                o->pl_Sample = LockSample(at.sample);
            }
            o->pl_Projekt = at.projekt;
            o->pl_SrcStart = at.srcStart;
            o->pl_SrcEnd = at.srcEnd;
            o->pl_LoopStart = at.loopStart;
            o->pl_LoopEnd = at.loopEnd;
            o->pl_OrigPos = at.origPos;
        }
        // Their marks follow what the objects are now (store/ChangeMarks.h).
        for (ProjektInfo* vip : m_vips)
            if (IsVipOpen(vip)) {
                NoteMaybeChanged(vip, true);
                ProjektViews().ObjectsChanged(vip);
            }
        NotifyMarkersChanged(p);
    }

private:
    struct Place {
        PlayListEntry* object;
        ProjektInfo* vip;
        ProjektInfo* projekt;
        SampleInfo* sample;
        int32_t srcStart, srcEnd, loopStart, loopEnd;
        int64_t origPos;
        bool Same(const PlayListEntry& o) const
        {
            return o.pl_Projekt == projekt && o.pl_Sample == sample && o.pl_SrcStart == srcStart &&
                   o.pl_SrcEnd == srcEnd && o.pl_LoopStart == loopStart && o.pl_LoopEnd == loopEnd &&
                   o.pl_OrigPos == origPos;
        }
    };
    struct Stretch {
        int32_t first, last;
    };

    static std::vector<PlayListEntry> Entries(ListHeader& list)
    {
        std::vector<PlayListEntry> out;
        for (PlayListEntry* e : ListItems<PlayListEntry>(list))
            out.push_back(*e);
        return out;
    }
    static int IndexOf(ListHeader& list, const PlayListEntry* entry)
    {
        int i = 0;
        for (PlayListEntry* e : ListItems<PlayListEntry>(list)) {
            if (e == entry)
                return i;
            ++i;
        }
        return -1;
    }
    static PlayListEntry* Restore(ListHeader* list, const std::vector<PlayListEntry>& entries, int current)
    {
        PlayListEntry* chosen = nullptr;
        for (size_t i = 0; i < entries.size(); ++i) {
            PlayListEntry* e = CreatePlayListEntry(VP_HERE);
            if (!e)
                break;
            const Node links = e->pl_Node;
            *e = entries[i];
            e->pl_Node = links;
            AddTail(list, ToNode(e));
            if (int(i) == current)
                chosen = e;
        }
        return chosen;
    }
    // The object is still one of its VIP's (the step deletes no object, but a VIP record is
    // looked at only while it is open).
    static bool Live(const Place& at)
    {
        if (!IsVipOpen(at.vip))
            return false;
        for (SampleInfo* track : ListItems<SampleInfo>(at.vip->pi_Samples))
            for (PlayListEntry* o : ListItems<PlayListEntry>(track->si_Objects))
                if (o == at.object)
                    return true;
        return false;
    }

    ProjektInfo* m_project = nullptr;
    std::vector<PlayListEntry> m_markers, m_ranges;
    int32_t m_markerCount = 0, m_rangeCount = 0;
    int m_currentMarker = -1, m_currentRange = -1;
    std::vector<Stretch> m_views;
    std::vector<Place> m_objects;
    std::vector<ProjektInfo*> m_vips;
};

// The steps under way, outermost first (only owners: a joined transaction is not listed).
std::vector<WavTransaction*>& OpenSteps()
{
    static std::vector<WavTransaction*> steps;
    return steps;
}

}  // namespace

struct WavTransaction::State {
    ProjektInfo* project = nullptr;
    Keeps keeps = Keeps::Everything;
    bool ok = false;
    bool joined = false;
    bool ended = false;
    bool keepsEntries = false;
    PlayListEntry* head = nullptr;
    int32_t count = 0, pos = 0, action = 0;
    int32_t rate = 0;
    uint32_t generation = 0;  // of the samples before the step
    uint32_t opened = 0;      // the one the step's opening gave them
    RangeInfo range{};
    SideState side;
    std::vector<ProjektInfo*> shiftedVips;
    std::optional<QuietFileWriteErrors> quiet;
};

WavTransaction::WavTransaction(ProjektInfo* project, int32_t fromFrame, int32_t kind, Keeps keeps, int32_t toFrame,
                               ProjektInfo* source, const WavMove* move)
    : m_state(std::make_unique<State>())
{
    State& s = *m_state;
    s.project = project;
    s.keeps = keeps;
    if (IsOpen(project)) {
        s.joined = true;
        s.ok = true;
        return;
    }
    s.ok = project && BeginWavStep(project, fromFrame, kind, toFrame, move) != 0;
    if (!s.ok)
        return;
    OpenSteps().push_back(this);
    // Every sample write of a project the user opened passes here: its changed mark follows.
    s.generation = SampleGeneration(project);
    NoteSampleWrite(project);
    s.opened = SampleGeneration(project);
    if (keeps == Keeps::FilesOnly)
        return;
    NoteInPlaceEdit(project);
    s.head = ListFirst<PlayListEntry>(&project->pi_UndoHistory);
    s.count = project->pi_UndoHistoryCount;
    s.pos = project->pi_UndoHistoryPos;
    s.action = project->pi_LastUndoAction;
    s.range = project->pi_RangeInfo;
    s.rate = project->pi_SampleRate;
    s.side.Take(project, source ? source : FindClipProjekt(PK_WAVE));
    // Failed writes of the user's own file are told once, by the step as a whole.
    if (InPlaceFileOf(project)) {
        s.quiet.emplace();
        KeepDroppedUndoEntries(project);
        s.keepsEntries = true;
    }
}

WavTransaction::~WavTransaction()
{
    Finish(0);
}

bool WavTransaction::Ok() const
{
    return m_state->ok;
}

int WavTransaction::Finish(int result)
{
    State& s = *m_state;
    if (!s.ok || s.joined || s.ended)
        return result;
    if (Commit())
        return result;
    RollBack();
    return 0;
}

bool WavTransaction::Commit()
{
    State& s = *m_state;
    if (!s.ok || s.joined)
        return s.ok;
    if (s.ended)
        return true;
    const bool whole = EndWavStep(s.project) != 0;
    if (!whole)
        return false;
    s.ended = true;
    std::erase(OpenSteps(), this);
    s.quiet.reset();
    if (s.keepsEntries)
        CloseDroppedUndoEntries(s.project);
    for (ProjektInfo* vip : s.shiftedVips)
        if (IsVipOpen(vip) && (s.keeps == Keeps::FilesOnly || s.side.ObjectsMoved(vip)))
            DeleteAllUndoProjekte(vip);
    return true;
}

void WavTransaction::RollBack()
{
    State& s = *m_state;
    if (!s.ok || s.joined || s.ended)
        return;
    s.ended = true;
    std::erase(OpenSteps(), this);
    s.quiet.reset();
    ProjektInfo* p = s.project;
    // The samples are as they were, and so is their generation: the mark follows.
    SetSampleGeneration(p, s.generation);
    if (s.keeps == Keeps::FilesOnly) {
        RollBackWavStep(p);
        ProjektViews().SamplesChanged(p, nullptr, 0, p->pi_Length);
        return;
    }
    // The files first: a delete's undo copy may be what holds the frames its move wrote over.
    RollBackWavStep(p);
    if (ListFirst<PlayListEntry>(&p->pi_UndoHistory) != s.head && p->pi_UndoHistoryCount > 0)
        DropNewestUndoStep(p);
    if (s.keepsEntries)
        PutBackDroppedUndoEntries(p);
    if (p->pi_UndoHistoryCount == s.count && ListFirst<PlayListEntry>(&p->pi_UndoHistory) == s.head) {
        p->pi_UndoHistoryPos = s.pos;
        p->pi_LastUndoAction = s.action;
    } else {
        p->pi_UndoHistoryPos = 0;
        p->pi_LastUndoAction = UA_EDIT;
    }
    p->pi_RangeInfo = s.range;
    // Halving and doubling change the rate with the samples.
    p->pi_SampleRate = s.rate;
    for (SampleInfo* ch : Channels(p))
        ch->si_SampleRate = s.rate;
    s.side.GiveBack();
    if (IsWave(p) && (p->pi_StorageFlags & MEM_HD))
        SaveWaveProjekt(p);
    ProjektViews().SamplesChanged(p, nullptr, 0, p->pi_Length);
    ProjektViews().ProjektChanged(p);
}

void WavTransaction::ObjectsShifted(ProjektInfo* vip)
{
    std::vector<ProjektInfo*>& v = m_state->shiftedVips;
    if (std::find(v.begin(), v.end(), vip) == v.end())
        v.push_back(vip);
}

WavTransaction* WavTransaction::Current()
{
    return OpenSteps().empty() ? nullptr : OpenSteps().front();
}

bool WavTransaction::IsOpen(const ProjektInfo* project)
{
    for (const WavTransaction* t : OpenSteps())
        if (t->m_state->project == project)
            return true;
    return false;
}

uint32_t WavTransaction::SampleGenerationBeforeWrite(const ProjektInfo* project)
{
    const uint32_t now = SampleGeneration(project);
    for (const WavTransaction* t : OpenSteps())
        if (t->m_state->project == project)
            return now == t->m_state->opened ? t->m_state->generation : now;
    return now;
}

void NoteInPlaceEdit(const ProjektInfo* project)
{
    static std::set<std::string> told;
    const char* file = InPlaceFileOf(project);
    if (!file || GetIniInt(kNoteSection, kNoteKey, 0) || !told.insert(file).second)
        return;
    const char* format = GetStringById(IdsInPlaceNote);
    std::string text = format && *format ? format : "";
    // The project reaches its WAV by a name of its own case: the note names the file as it
    // lies on the disk, by the name the user gave it.
    const size_t at = text.find("%s");
    if (at != std::string::npos)
        text.replace(at, 2, FileResolveCase(file));
    if (AskUserText(text.c_str(), IdsDontShowAgain, IdsWeiter))
        WriteIniInt(kNoteSection, kNoteKey, 1);
}
