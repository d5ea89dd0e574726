/*
 * Connects the engine's window interface to the functions that draw the views, meters, time
 * display and scope. Most overrides only forward; the play cursor is the exception, since it is
 * turned from a track and display number into a view and then drawn in one of two forms. The
 * adapter has no fields, so what it shows comes from its arguments and the functions it calls.
 */
#include "shell/ui/EngineWindowsQt.h"

#include "engine/EngineWindows.h"
#include "engine/ui/PlayDialogs.h"
#include "engine/ui/ScopeDialog.h"
#include "mixer/LevelMeters.h"
#include "mixer/VipMixer.h"
#include "platform/ui/Gdi.h"
#include "shell/Transport.h"
#include "shell/ui/draw/HeaderMeters.h"
#include "shell/ui/draw/ProjektDraw.h"
#include "shell/ui/ToolWindows.h"
#include "shell/ui/draw/ViewDraw.h"
#include "shell/ui/ViewMouseQt.h"
#include "shell/ui/Zub4View.h"
#include "store/Projekt.h"

namespace {

// The unnamed namespace keeps this class apart from the ProgramWindows in EditWindowsQt.cpp;
// without it two different classes would share one name across the program.
class ProgramWindows final : public IEngineWindows {
public:
    void InvertPlayCursor(ProjektInfo* project, int32_t track, int32_t display, int32_t position,
                          int rangeForm) override
    {
        SampleInfo* record = GetProjektSample(project, track);
        // Checked before display indexes si_DisplayViews: a missing track record, or a display
        // such as 3 or -1, draws nothing.
        if (!record || display < 0 || display > 2)
            return;
        TrackSectionView* view = &record->si_DisplayViews[display];
        if (rangeForm) {
            // A range of no width stands for the cursor: position 48000 gives left and right both
            // 48000, with the other fields zero.
            RangeInfo cursor{};
            cursor.ri_Left = cursor.ri_Right = position;
            DrawRangeRect(project, track, view, &cursor);
            return;
        }
        ViewDC dc(project);
        if (!dc)
            return;
        // R2_NOT inverts the pixels below, so a second call with the same position takes the line
        // away again. The mode must be set before the line is drawn.
        dc->SetROP2(R2_NOT);
        DrawCursorLine(project, view, position, dc.get());
    }

    // The views that follow the cursor moved (the cursor is off meanwhile): only the views whose
    // interval changed are drawn, shifted by whole pixels where they can be.
    void RedrawChangedViews(ProjektInfo* project) override { ::RedrawChangedViews(project, 1); }

    void SetTrackPeak(ProjektInfo* project, int32_t track, int32_t left, int32_t right) override
    {
        ::SetTrackPeak(project, track, left, right);
    }
    void DrawTrackMeters(ProjektInfo* project) override { DrawHeaderAndMixerMeters(project); }
    void ResetLevelMeters(ProjektInfo* project, int clearPeak) override { ResetLevelMetersOf(project, clearPeak); }
    void DrawRecordMeters(ProjektInfo* project) override { DrawHeaderRecordMeters(project); }

    // As in the other overrides that share a name with their target, :: is what keeps the call
    // from recursing.
    void CreateTimeDisplay() override { ::CreateTimeDisplay(); }
    // The result of the placement function stands for the window's existence, reduced to 1 or 0.
    int TimeDisplayExists() override { return SaveTimeDisplayPlacement(false) ? 1 : 0; }
    void UpdateTimeDisplay(ProjektInfo* project, int32_t position, int line) override
    {
        ::UpdateTimeDisplay(project, position, line);
    }
    void UpdateTransportButtons() override { ::UpdateTransportButtons(); }
    void LatchTransportStop() override { ::LatchTransportStop(); }
    void DrawScopeBuffer(PU* unit, const void* data, int32_t frames) override { ::DrawScopeBuffer(unit, data, frames); }

    void RunPreloadDialog() override { RunPreloadDialogQt(); }
    int ScrubPointer(ProjektInfo* project, int32_t cursor, int32_t* pointerX, int32_t* cursorX,
                     int32_t* pointerSample) override
    {
        return ViewScrubPointer(project, cursor, pointerX, cursorX, pointerSample);
    }

    void AttachMixerWindow(ProjektInfo* project) override { ::AttachMixerWindow(project); }
};

} // namespace

IEngineWindows& ProgramEngineWindows()
{
    static ProgramWindows windows;
    return windows;
}
