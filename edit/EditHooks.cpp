// The edit operations' dialogs and the feedback of their drags.

#include "edit/EditHooks.h"

namespace {

// The windows in use while none are installed: every dialog is cancelled, a recording is kept.
class NoEditWindows final : public IEditWindows {};

// EditWindows() hands this object out while g_windows is null, so callers can call through the
// reference without testing for null.
NoEditWindows g_noWindows;
IEditWindows* g_windows = nullptr;

} // namespace

// The destructor is pure virtual but still needs a body, because the destructor of each derived
// class calls it.
IEditWindows::~IEditWindows() = default;

int IEditWindows::EditMediaLink(int32_t)
{
    return -1;
}

int IEditWindows::ChooseColor(uint32_t*)
{
    return 0;
}

int IEditWindows::AskName(int, char*, int)
{
    return 0;
}

// The default answer is 1, so a take that ends while no windows are installed is kept rather than
// thrown away unasked.
int IEditWindows::AskKeepRecording(ProjektInfo*)
{
    return 1;
}

uint32_t IEditWindows::PaletteEntry(int)
{
    return 0;
}

int IEditWindows::XorCurve(ProjektInfo*, SampleInfo*, int, TrackSectionView*)
{
    return 0;
}

void IEditWindows::XorCurvePointHandle(ProjektInfo*, PlayListEntry*, TrackSectionView*, int) {}
void IEditWindows::XorSelectedCurvePoints(ProjektInfo*, int) {}
void IEditWindows::XorObjectOutlines(ProjektInfo*) {}
void IEditWindows::XorLassoRect(ProjektInfo*, int32_t, int32_t, int32_t, int32_t) {}
void IEditWindows::ObjectInfoChanged(ProjektInfo*, PlayListEntry*, int) {}
void IEditWindows::CurvePointInfoChanged(ProjektInfo*, PlayListEntry*, int) {}

// The old pointer is returned so that ScopedEditWindows can put it back, which lets scopes nest.
IEditWindows* SetEditWindows(IEditWindows* windows)
{
    IEditWindows* previous = g_windows;
    g_windows = windows;
    return previous;
}

IEditWindows& EditWindows()
{
    return g_windows ? *g_windows : g_noWindows;
}

bool HasEditWindows()
{
    return g_windows != nullptr;
}

IEditWindows* InstalledEditWindows()
{
    return g_windows;
}
