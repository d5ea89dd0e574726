/*
 * Adapts the edit operations' window interface to free functions of the dialogs and the
 * project-window drawing. ProgramEditWindows hands out one shared adapter that keeps no state of
 * its own: each override forwards its arguments, adding or converting one where the target needs
 * it. Results go back to the caller unchanged, apart from the palette lookup, which reads
 * AppPalette directly.
 */
#include "shell/ui/EditWindowsQt.h"

#include "cd/ui/AviLinkDlg.h"
#include "edit/EditHooks.h"
#include "edit/ui/ColorDialog.h"
#include "edit/ui/NameDialogs.h"
#include "edit/ui/RecordDlg.h"
#include "shell/ui/draw/CurveDraw.h"
#include "shell/ui/MainFrame.h"
#include "shell/ui/draw/ProjektDraw.h"

namespace {

class ProgramWindows final : public IEditWindows {
public:
    int ChooseColor(uint32_t* colour) override { return ChooseColorDialog(colour); }
    int AskName(int dialog, char* text, int size) override { return AskNameDialog(dialog, text, size); }
    int AskKeepRecording(ProjektInfo* vip) override { return AskKeepArmedTake(vip); }
    int EditMediaLink(int32_t rate) override { return EditVideoLink(nullptr, AfxGetMainWnd(), rate); }
    uint32_t PaletteEntry(int index) override
    {
        // An index outside the table gives 0, the same value as a black entry: 255 is read, while
        // 256 and -1 return 0.
        return index >= 0 && index < int(AppPalette.size()) ? AppPalette[static_cast<size_t>(index)] : 0;
    }

    int XorCurve(ProjektInfo* project, SampleInfo* track, int curve, TrackSectionView* view) override
    {
        return XorDrawRubberBands(project, track, curve, view);
    }

    void XorCurvePointHandle(ProjektInfo* project, PlayListEntry* point, TrackSectionView* view,
                             int curve) override
    {
        ::XorCurvePointHandle(project, point, view, curve);
    }

    // Without the leading :: the name would find this member first and call itself without end.
    void XorSelectedCurvePoints(ProjektInfo* project, int curve) override
    {
        ::XorSelectedCurvePoints(project, curve);
    }

    void ObjectInfoChanged(ProjektInfo* project, PlayListEntry* object, int kind) override
    {
        DrawObjectInfo(project, object, kind);
    }

    void CurvePointInfoChanged(ProjektInfo* project, PlayListEntry* point, int curve) override
    {
        // The flag is true for curve 1 alone; 0, 2 and other numbers pass false.
        DrawVolumePanInfo(project, point, curve == 1);
    }

    void XorObjectOutlines(ProjektInfo* project) override { XorSelectedObjectOutlines(project); }

    void XorLassoRect(ProjektInfo* project, int32_t x1, int32_t y1, int32_t x2, int32_t y2) override
    {
        ::XorLassoRect(project, x1, y1, x2, y2);
    }
};

} // namespace

IEditWindows& ProgramEditWindows()
{
    // Built on the first call and kept until the program ends, so a stored reference stays valid.
    static ProgramWindows windows;
    return windows;
}
