/*
 * Holds the installed views and decides who receives a notification. ProjektViews prefers an open
 * change batch and otherwise falls back to DirectProjektViews, which gives the installed views or
 * the silent default object. The default methods create and delete project records without a
 * window and ignore everything else.
 */
#include "store/ProjektViews.h"

#include "store/Projekt.h"
#include "store/ProjektChangeBatch.h"

namespace {

// The views in use while none are installed: projects without windows.
class NoProjektViews final : public IProjektViews {};

NoProjektViews g_noViews;
// Null means none installed; g_noViews is never stored here, so HasProjektViews can tell the two
// cases apart.
IProjektViews* g_views = nullptr;

} // namespace

// A pure virtual destructor still needs a body, because every derived destructor calls it.
IProjektViews::~IProjektViews() = default;

ProjektInfo* IProjektViews::CreateProjektWindow(NewProjektInfo* request)
{
    GlobalNewProjekt = request;
    ProjektInfo* project = CreateProjekt(request);
    // The request belongs to the caller, so the global pointer to it is cleared once creation is
    // over, whether or not a project came of it.
    GlobalNewProjekt = nullptr;
    return project;
}

void IProjektViews::CloseProjekt(ProjektInfo* project)
{
    if (project)
        DeleteProjekt(project);
}

void IProjektViews::ShowProjektWindow(ProjektInfo*) {}
void IProjektViews::BringToTop(ProjektInfo*) {}
void IProjektViews::MinimizeProjektWindow(ProjektInfo*) {}
void IProjektViews::AddToRecentFileList(const char*) {}
void IProjektViews::ShowWholeProjekt(ProjektInfo*) {}
void IProjektViews::ProjektChanged(ProjektInfo*) {}
void IProjektViews::SamplesChanged(ProjektInfo*, SampleInfo*, int32_t, int32_t) {}
void IProjektViews::TrackChanged(ProjektInfo*, SampleInfo*) {}
void IProjektViews::TrackMixChanged(ProjektInfo*, SampleInfo*) {}
void IProjektViews::RangeChanged(ProjektInfo*, const RangeInfo&, int) {}
void IProjektViews::MarkersChanged(ProjektInfo*) {}
void IProjektViews::TitleChanged(ProjektInfo*) {}
void IProjektViews::ObjectsChanged(ProjektInfo*) {}
void IProjektViews::CurvesChanged(ProjektInfo*, SampleInfo*) {}


IProjektViews* SetProjektViews(IProjektViews* views)
{
    IProjektViews* previous = g_views;
    g_views = views;
    return previous;
}

IProjektViews& ProjektViews()
{
    if (IProjektViews* batch = ChangeBatchViews())
        return *batch;
    return DirectProjektViews();
}

IProjektViews& DirectProjektViews()
{
    return g_views ? *g_views : g_noViews;
}

bool HasProjektViews()
{
    return g_views != nullptr;
}

IProjektViews* InstalledProjektViews()
{
    return g_views;
}
