// The project windows' side of the shell's view logic (shell/ViewWindow.h): the one
// IViewWindow the program installs (SetViewWindow), with the
// project windows as the store's project views.
//
// Each part is defined beside the drawing it uses: range inversion and window buttons in
// RangeDrawing.cpp, the pointer, cursor, marker line and drop feedback in ViewMouseQt.cpp, the
// frame placements in WindowPlacement.cpp and NewVipDlg.cpp, the redraws of changed views and
// scroll bars and the header sliders in ViewWindowQt.cpp.
//
// GUI thread only.
#pragma once

#include "shell/ViewWindow.h"

class CProjektViewWindow final : public IViewWindow {
public:
    void InvertRect(ProjektInfo* project, int32_t x1, int32_t y1, int32_t x2, int32_t y2) override;
    void DrawRangeInfo(ProjektInfo* project, int timeDisplay) override;
    void BeginDrawing(ProjektInfo* project) override;
    void EndDrawing(ProjektInfo* project) override;

    void RedrawChangedViews(ProjektInfo* project) override;
    void DrawSectionScrollBar(ProjektInfo* project, int section) override;
    void RedrawWindowButton(ProjektInfo* project, WindowButton* button) override;
    int DragHeaderSlider(ProjektInfo* project, int32_t x) override;
    void EndHeaderSliderDrag(ProjektInfo* project) override;

    int PointerInView(ProjektInfo* project, int32_t* x, int32_t* y) override;
    int WarpPointer(ProjektInfo* project, int32_t x, int32_t y) override;
    void SetArrowCursor(ProjektInfo* project) override;
    int PointerInWindow(void* window, int32_t* x, int32_t* y) override;
    int CtrlHeldNow() override;
    void MoveMarkerLine(ProjektInfo* project, int32_t from, int32_t to) override;
    void DrawDropOutline(ProjektInfo* vip, int32_t firstTrack, int32_t count, int32_t position,
                         int32_t end) override;
    void SetDropFeedback(int refused) override;
    void ActivateProjektWindow(ProjektInfo* project) override;
    void ShowPointerTrack(ProjektInfo* project, int32_t track, int32_t sample) override;

    void PlaceVipWindow(ProjektInfo* vip) override;
    int GetMainPlacement(SessionPlacement* out) override;
    void SetMainPlacement(const SessionPlacement& placement) override;
    int GetProjektPlacement(ProjektInfo* project, SessionPlacement* out) override;
    void SetProjektPlacement(ProjektInfo* project, const SessionPlacement& placement) override;
};

// The program's one instance.
CProjektViewWindow& ProjektViewWindow();
