#include "store/ProjektChangeBatch.h"

#include "store/ChangeMarks.h"
#include "store/Export.h"
#include "store/Lists.h"
#include "store/Projekt.h"
#include "store/ProjektViews.h"
#include "store/SampleInfo.h"
#include "store/SystemBase.h"
#include "store/VipUndoBase.h"

#include <algorithm>
#include <vector>

namespace {

// What one project collected. Tracks are kept by pointer and looked up again before they are
// sent: a step may delete a channel after it said the channel changed.
struct PendingChanges {
    ProjektInfo* pc_Project = nullptr;
    bool pc_Whole = false;
    bool pc_Range = false;
    RangeInfo pc_RangeBefore{};
    int pc_RangeTimeDisplay = 0;
    struct Interval {
        SampleInfo* track;
        int32_t from;
        int32_t to;
    };
    std::vector<Interval> pc_Samples;
    std::vector<SampleInfo*> pc_Tracks;
    std::vector<SampleInfo*> pc_MixTracks;
    bool pc_AllCurves = false;
    std::vector<SampleInfo*> pc_CurveTracks;
    bool pc_Objects = false;
    bool pc_Markers = false;
    bool pc_Title = false;
};

int gDepth = 0;
std::vector<PendingChanges> gPending;
// The kinds of the batches of the outermost step so far, and since its last flush.
bool gStepInput = false, gStepMixer = false, gStepDrag = false;
bool gFlushInput = false, gFlushMixer = false;

// What a window was told of a project may have changed its file's content: objects and curves
// (and everything with them), or only the settings a track's header or the marker bar show.
void MaybeChanged(ProjektInfo* project, bool objects)
{
    NoteMaybeChanged(project, objects);
}

PendingChanges& PendingFor(ProjektInfo* project)
{
    for (PendingChanges& p : gPending)
        if (p.pc_Project == project)
            return p;
    PendingChanges& p = gPending.emplace_back();
    p.pc_Project = project;
    return p;
}

void AddOnce(std::vector<SampleInfo*>& list, SampleInfo* track)
{
    if (std::find(list.begin(), list.end(), track) == list.end())
        list.push_back(track);
}

bool HasTrack(ProjektInfo* project, const SampleInfo* track)
{
    for (SampleInfo* t : ListItems<SampleInfo>(project->pi_Samples))
        if (t == track)
            return true;
    return false;
}

// Whether a window may show the project: a temporary project without a window (an undo copy,
// the clip, the preview) is shown by nobody. Asked again at the end, as an internal project is
// marked temporary only after its creation told its first changes.
bool Shown(const ProjektInfo* project)
{
    return !(project->pi_TempFlags & TMP_TEMPORARY) || project->pi_Window;
}

class CollectingViews final : public IProjektViews {
public:
    ProjektInfo* CreateProjektWindow(NewProjektInfo* request) override
    {
        return DirectProjektViews().CreateProjektWindow(request);
    }
    void CloseProjekt(ProjektInfo* project) override { DirectProjektViews().CloseProjekt(project); }
    void ShowProjektWindow(ProjektInfo* project) override { DirectProjektViews().ShowProjektWindow(project); }
    void BringToTop(ProjektInfo* project) override { DirectProjektViews().BringToTop(project); }
    void MinimizeProjektWindow(ProjektInfo* project) override { DirectProjektViews().MinimizeProjektWindow(project); }
    void AddToRecentFileList(const char* path) override { DirectProjektViews().AddToRecentFileList(path); }
    void ShowWholeProjekt(ProjektInfo* project) override { DirectProjektViews().ShowWholeProjekt(project); }

    void ProjektChanged(ProjektInfo* project) override
    {
        // The whole window's redraw ends with its title.
        MaybeChanged(project, true);
        if (PendingChanges* p = Collect(project))
            p->pc_Whole = p->pc_Title = true;
    }
    void SamplesChanged(ProjektInfo* project, SampleInfo* track, int32_t from, int32_t to) override
    {
        MaybeChanged(project, true);
        PendingChanges* p = Collect(project);
        if (!p)
            return;
        for (PendingChanges::Interval& i : p->pc_Samples)
            if (i.track == track) {
                i.from = std::min(i.from, from);
                i.to = std::max(i.to, to);
                return;
            }
        p->pc_Samples.push_back({track, from, to});
    }
    void TrackChanged(ProjektInfo* project, SampleInfo* track) override
    {
        MaybeChanged(project, false);
        if (PendingChanges* p = Collect(project))
            AddOnce(p->pc_Tracks, track);
    }
    void TrackMixChanged(ProjektInfo* project, SampleInfo* track) override
    {
        MaybeChanged(project, false);
        if (PendingChanges* p = Collect(project))
            AddOnce(p->pc_MixTracks, track);
    }
    void RangeChanged(ProjektInfo* project, const RangeInfo& before, int withTimeDisplay) override
    {
        PendingChanges* p = Collect(project);
        if (!p)
            return;
        // The first before is what the window shows; later ones are steps it never drew.
        if (!p->pc_Range)
            p->pc_RangeBefore = before;
        p->pc_Range = true;
        p->pc_RangeTimeDisplay |= withTimeDisplay;
    }
    void MarkersChanged(ProjektInfo* project) override
    {
        MaybeChanged(project, false);
        if (PendingChanges* p = Collect(project))
            p->pc_Markers = true;
    }
    void TitleChanged(ProjektInfo* project) override
    {
        if (PendingChanges* p = Collect(project))
            p->pc_Title = true;
    }
    void ObjectsChanged(ProjektInfo* project) override
    {
        MaybeChanged(project, true);
        if (PendingChanges* p = Collect(project))
            p->pc_Objects = true;
    }
    void CurvesChanged(ProjektInfo* project, SampleInfo* track) override
    {
        MaybeChanged(project, true);
        PendingChanges* p = Collect(project);
        if (!p)
            return;
        if (track)
            AddOnce(p->pc_CurveTracks, track);
        else
            p->pc_AllCurves = true;
    }

private:
    // What to collect a project's changes in; null for a project no window shows.
    static PendingChanges* Collect(ProjektInfo* project)
    {
        return project && Shown(project) ? &PendingFor(project) : nullptr;
    }
};

CollectingViews gCollecting;

void Send(const PendingChanges& p)
{
    IProjektViews& views = DirectProjektViews();
    ProjektInfo* project = p.pc_Project;
    if (!Shown(project))
        return;
    if (p.pc_Range)
        views.RangeChanged(project, p.pc_RangeBefore, p.pc_RangeTimeDisplay);
    if (p.pc_Whole)
        views.ProjektChanged(project);
    for (SampleInfo* t : p.pc_Tracks)
        if (t && HasTrack(project, t))
            views.TrackChanged(project, t);
    // A track drawn whole, or the whole window, shows its level and pan already.
    if (!p.pc_Whole)
        for (SampleInfo* t : p.pc_MixTracks)
            if (t && HasTrack(project, t) && std::find(p.pc_Tracks.begin(), p.pc_Tracks.end(), t) == p.pc_Tracks.end())
                views.TrackMixChanged(project, t);
    for (const PendingChanges::Interval& i : p.pc_Samples)
        views.SamplesChanged(project, i.track && HasTrack(project, i.track) ? i.track : nullptr, i.from, i.to);
    if (p.pc_AllCurves)
        views.CurvesChanged(project, nullptr);
    else
        for (SampleInfo* t : p.pc_CurveTracks)
            if (HasTrack(project, t))
                views.CurvesChanged(project, t);
    if (p.pc_Objects)
        views.ObjectsChanged(project);
    if (p.pc_Markers)
        views.MarkersChanged(project);
    if (p.pc_Title)
        views.TitleChanged(project);
}

void SendPending()
{
    std::vector<PendingChanges> pending;
    pending.swap(gPending);
    for (const PendingChanges& p : pending)
        Send(p);
}

// Says what the batches of the step so far may have changed.
void NoteStepKinds(bool input, bool mixer)
{
    if (input)
        NoteMaybeChanged(nullptr, true);
    else if (mixer)
        NoteMaybeChanged(nullptr, false);
}

} // namespace

ProjektChangeBatch::ProjektChangeBatch(Kind kind)
{
    // A step begins: a VIP read from a file gets its first undo snapshot before it changes.
    if (gDepth == 0) {
        TakePendingUndoBases();
        // What changed since the last step without one (a sample write, a timer's work that
        // told a window) is marked before this step changes more.
        MarkStoredChanges();
        gStepInput = gStepMixer = gStepDrag = gFlushInput = gFlushMixer = false;
    }
    ++gDepth;
    if (kind == Kind::Input || kind == Kind::Drag)
        gStepInput = gFlushInput = true;
    if (kind == Kind::Drag)
        gStepDrag = true;
    else if (kind == Kind::Mixer)
        gStepMixer = gFlushMixer = true;
}

ProjektChangeBatch::~ProjektChangeBatch()
{
    // The step's changes are marked while the batch still collects: the title joins the rest.
    if (gDepth == 1) {
        NoteStepKinds(gStepInput, gStepMixer);
        MarkStoredChanges();
        if (gStepInput && !gStepDrag && SysBase)
            for (ProjektInfo* p : ListItems<ProjektInfo>(SysBase->sb_Projekts))
                if (p->pi_Changes)
                    SaveWhereFilesDiffer(p);
    }
    if (--gDepth > 0)
        return;
    // What the windows do with a notification may change a project again (and tell it): that
    // goes straight through, as the batch is closed now.
    SendPending();
}

void FlushChangeBatch()
{
    if (gDepth == 0)
        return;
    // A modal loop flushes each time it waits: what its input changed is compared once, and a
    // loop that only ticks compares nothing.
    NoteStepKinds(gFlushInput, gFlushMixer);
    gFlushInput = gFlushMixer = false;
    MarkStoredChanges();
    // What the windows do now is collected again, for the next flush or the batch's end.
    SendPending();
}

bool ChangeBatchOpen()
{
    return gDepth > 0;
}

IProjektViews* ChangeBatchViews()
{
    return gDepth > 0 ? &gCollecting : nullptr;
}

void ForgetBatchedChanges(const ProjektInfo* project)
{
    gPending.erase(std::remove_if(gPending.begin(), gPending.end(),
                                  [&](const PendingChanges& p) { return p.pc_Project == project; }),
                   gPending.end());
}
