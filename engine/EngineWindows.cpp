#include "engine/EngineWindows.h"

namespace {

// The windows in use while none are installed: the engine runs and draws nothing.
class NoEngineWindows final : public IEngineWindows {};

NoEngineWindows g_noWindows;
IEngineWindows* g_windows = nullptr;

} // namespace

// A pure virtual destructor still needs a body, because destroying a derived object runs it.
IEngineWindows::~IEngineWindows() = default;

void IEngineWindows::InvertPlayCursor(ProjektInfo*, int32_t, int32_t, int32_t, int) {}
void IEngineWindows::RedrawChangedViews(ProjektInfo*) {}
void IEngineWindows::SetTrackPeak(ProjektInfo*, int32_t, int32_t, int32_t) {}
void IEngineWindows::DrawTrackMeters(ProjektInfo*) {}
void IEngineWindows::ResetLevelMeters(ProjektInfo*, int) {}
void IEngineWindows::DrawRecordMeters(ProjektInfo*) {}
void IEngineWindows::CreateTimeDisplay() {}

int IEngineWindows::TimeDisplayExists()
{
    return 0;
}

void IEngineWindows::UpdateTimeDisplay(ProjektInfo*, int32_t, int) {}
void IEngineWindows::UpdateTransportButtons() {}
void IEngineWindows::LatchTransportStop() {}
void IEngineWindows::DrawScopeBuffer(PU*, const void*, int32_t) {}
void IEngineWindows::RunPreloadDialog() {}

// The three outputs are left unwritten here, so callers must test the result before reading them.
int IEngineWindows::ScrubPointer(ProjektInfo*, int32_t, int32_t*, int32_t*, int32_t*)
{
    return 0;
}

void IEngineWindows::AttachMixerWindow(ProjektInfo*) {}

IEngineWindows* SetEngineWindows(IEngineWindows* windows)
{
    // Handing back the old pointer lets ScopedEngineWindows restore it; nested scopes must
    // therefore end in reverse order.
    IEngineWindows* previous = g_windows;
    g_windows = windows;
    return previous;
}

IEngineWindows& EngineWindows()
{
    return g_windows ? *g_windows : g_noWindows;
}

IEngineWindows* InstalledEngineWindows()
{
    return g_windows;
}
