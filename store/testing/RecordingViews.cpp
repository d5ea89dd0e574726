/*
 * Appends each notification to one log, events, which tests then query by kind and project.
 * Creating and closing are noted first and then passed to the test's callback, or to the base
 * class when none is set. Arguments with no field of their own are put into from and to, or into
 * the side lists recentFiles and handleViews. Clear empties only events, so the side lists keep
 * growing across it.
 */
#include "store/testing/RecordingViews.h"

#include "store/PlayList.h"
#include "store/Projekt.h"

void RecordingProjektViews::Note(const char* kind, ProjektInfo* project, SampleInfo* track, int32_t from,
                                 int32_t to)
{
    // value is not given here and stays 0; CurvePointInfoChanged fills it in afterwards.
    events.push_back({kind, project, track, from, to});
}

int RecordingProjektViews::Count(const std::string& kind, const ProjektInfo* project) const
{
    int n = 0;
    for (const Event& e : events)
        if (e.kind == kind && (!project || e.project == project))
            ++n;
    return n;
}

std::vector<ProjektInfo*> RecordingProjektViews::ProjectsOf(const std::string& kind) const
{
    std::vector<ProjektInfo*> out;
    for (const Event& e : events)
        if (e.kind == kind)
            out.push_back(e.project);
    return out;
}

const RecordingProjektViews::Event* RecordingProjektViews::Last(const std::string& kind) const
{
    // Searches from the back, so the newest match wins. The pointer refers into events and can
    // dangle once another event is noted.
    for (auto it = events.rbegin(); it != events.rend(); ++it)
        if (it->kind == kind)
            return &*it;
    return nullptr;
}

ProjektInfo* RecordingProjektViews::CreateProjektWindow(NewProjektInfo* request)
{
    // No project exists yet, so the event carries null and a Count filtered by project does not
    // find it.
    Note("CreateProjektWindow", nullptr);
    return onCreate ? onCreate(request) : IProjektViews::CreateProjektWindow(request);
}

void RecordingProjektViews::CloseProjekt(ProjektInfo* project)
{
    // Noted before the project may be deleted; afterwards the logged pointer is good for comparing
    // only.
    Note("CloseProjekt", project);
    if (onClose)
        onClose(project);
    else
        IProjektViews::CloseProjekt(project);
}

void RecordingProjektViews::AddToRecentFileList(const char* path)
{
    Note("AddToRecentFileList", nullptr);
    // A std::string must not be built from null, so a null path is kept as an empty entry.
    recentFiles.emplace_back(path ? path : "");
}

void RecordingProjektViews::RangeChanged(ProjektInfo* project, const RangeInfo&, int withTimeDisplay)
{
    // The withTimeDisplay argument is stored in from.
    Note("RangeChanged", project, nullptr, withTimeDisplay, 0);
}

int RecordingProjektViews::XorCurve(ProjektInfo* project, SampleInfo* track, int curve, TrackSectionView*)
{
    Note("XorCurve", project, track, curve, 0);
    return 0; // as the windowless default: nothing was drawn
}

void RecordingProjektViews::XorCurvePointHandle(ProjektInfo* project, PlayListEntry*, TrackSectionView* view,
                                                int curve)
{
    Note("XorCurvePointHandle", project, nullptr, curve, 0);
    // One view per event, null included, so both sequences line up until Clear.
    handleViews.push_back(view);
}

void RecordingProjektViews::XorSelectedCurvePoints(ProjektInfo* project, int curve)
{
    Note("XorSelectedCurvePoints", project, nullptr, curve, 0);
}

void RecordingProjektViews::CurvePointInfoChanged(ProjektInfo* project, PlayListEntry* point, int curve)
{
    // A point at 480 on curve 1 gives from 1 and to 480; a null point leaves to and value at 0.
    Note("CurvePointInfoChanged", project, nullptr, curve, point ? point->pl_Left : 0);
    if (point)
        events.back().value = point->pl_Value;
}
