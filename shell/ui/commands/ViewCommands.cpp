/*
 * Registers the commands that a project view answers itself, and holds the colour and font choices
 * behind them. Each handler keeps the view pointer and asks for the project only when it runs, so
 * it meets the current project and has to cope with none. Changes to one project redraw that
 * project's window; changes to shared colours or the font go through the system's project lists to
 * the windows concerned.
 */
#include "shell/ui/commands/ViewCommands.h"

#include "edit/ui/ColorDialog.h"
#include "platform/ui/CmdTarget.h"
#include "platform/ui/WinApp.h"
#include "shell/RangeInfo.h"
#include "shell/ui/App.h"
#include "shell/ui/Zub4View.h"
#include "store/Projekt.h"
#include "store/Settings.h"
#include "store/SystemBase.h"

#include <QFontDialog>

#include <algorithm>
#include <cstdio>

namespace {

// The largest program font the font dialog lets through, in points.
constexpr int kLargestFontPoints = 11;

// Visits both project lists of the system, one after the other; does nothing as long as there is
// no SysBase.
template <typename F>
void ForEachProjekt(F f)
{
    if (!SysBase)
        return;
    for (ListHeader* list : {&SysBase->sb_Projekts, &SysBase->sb_PLProjekts})
        for (ProjektInfo* p : ListItems<ProjektInfo>(*list))
            f(p);
}

// Opens the colour dialog on one of the colour settings; 1 when the user chose another colour.
bool ChooseSettingColour(int32_t* setting)
{
    // Only the low three bytes are colour. Masking both sides keeps a set top byte from counting
    // as a change: 0x01000080 and 0x00000080 are the same colour here.
    uint32_t colour = static_cast<uint32_t>(*setting) & 0xFFFFFF;
    if (!ChooseColorDialog(&colour) || colour == (static_cast<uint32_t>(*setting) & 0xFFFFFF))
        return false;
    *setting = static_cast<int32_t>(colour);
    // Reached only for a different colour; after a cancel or the same choice the setting is
    // untouched and callers skip the redraw.
    return true;
}

// Turns the chosen Qt font into the LogFont form in which the program font is kept, then has the
// application build it anew.
void ChooseProgramFont()
{
    QFont initial = ProgramFontObject ? *ProgramFontObject : QFont();
    bool ok = false;
    QFont font = QFontDialog::getFont(&ok, initial, nullptr, QString(), QFontDialog::DontUseNativeDialog);
    if (!ok)
        return;
    // A choice of 14 points becomes 11 without a message.
    if (font.pointSize() > kLargestFontPoints)
        font.setPointSize(kLargestFontPoints);
    LogFont chosen;
    // A font sized in points reports -1 as its pixel size; QFontInfo then gives the size it really
    // gets on the screen.
    const int pixels = font.pixelSize() > 0 ? font.pixelSize() : QFontInfo(font).pixelSize();
    // A negative height in a LogFont means the height of the characters, not of the whole line
    // cell: 15 pixels are stored as -15.
    chosen.lfHeight = -pixels;
    chosen.lfWeight = font.bold() ? 700 : 400;
    chosen.lfItalic = font.italic() ? 1 : 0;
    chosen.lfUnderline = font.underline() ? 1 : 0;
    // A family name too long for the field is cut, and the text stays terminated.
    std::snprintf(chosen.lfFaceName, sizeof chosen.lfFaceName, "%s", font.family().toUtf8().constData());
    ProgramFont = chosen;
    // ProgramFont is set before this call, which takes no font of its own. With another kind of
    // application object only the stored description changes.
    if (auto* app = dynamic_cast<CZub4App*>(AfxGetApp()))
        app->CreateProgramFont();
    RedrawAllProjektWindows();
}

} // namespace

void RedrawAllProjektWindows()
{
    ForEachProjekt([](ProjektInfo* p) { RedrawProjektWindow(p); });
}

void AddViewCommands(CZub4View* view)
{
    // Display sections: "&1", "&2", "&3".
    for (int n = 1; n <= 3; ++n)
        view->AddCommand(32786 + n, [view, n] {
            if (ProjektInfo* p = view->GetProjekt()) {
                // The project is pointed at this view first, so that the sections are set up for
                // the view that got the command.
                p->pi_View = view;
                ShowDisplaySections(p, n);
            }
        });
    // The range to the end, to the start; the range before the last change.
    view->AddCommand(32875, [view] { MoveRangeTowardEnd(view->GetProjekt(), 4, 0); });
    view->AddCommand(32874, [view] { MoveRangeTowardStart(view->GetProjekt(), 4, 0); });
    view->AddCommand(32876, [view] {
        if (ProjektInfo* p = view->GetProjekt()) {
            // Copied out first, so that the source stays unchanged even if setting the range
            // updates the project's previous range.
            const RangeInfo previous = p->pi_PrevRangeInfo;
            SetRangeInfo(p, &p->pi_RangeInfo, &previous, 1);
        }
    });
    // One range edge by two pixels' worth (the document's '/', '*', '-' and '+' of the number
    // pad; the view answers them for it).
    for (int kind = 0; kind < 4; ++kind)
        view->AddCommand(33176 + unsigned(kind), [view, kind] { ZoomRangeStep(view->GetProjekt(), kind); });
    // "Zeige Gitter".
    view->AddCommand(32882, [view] {
        ProjektInfo* p = view->GetProjekt();
        // Projects of other kinds keep their grid state.
        if (!p || (p->pi_Kind != PK_WAVE && p->pi_Kind != PK_VIP))
            return;
        p->pi_GridShown = p->pi_GridShown ? 0 : 1;
        RedrawProjektWindow(p);
    });
    view->AddUpdate(32882, [view](CCmdUI* ui) {
        ProjektInfo* p = view->GetProjekt();
        ui->SetCheck(p && p->pi_GridShown ? 1 : 0);
    });
    // Drawing modes: "Modus 1", "Modus 2", "Modus umschalten".
    auto mode = [view](int which) {
        ProjektInfo* p = view->GetProjekt();
        if (!p)
            return;
        // 0 and 1 choose a mode directly, a negative value switches: any mode other than 0 goes to
        // 0, and 0 goes to 1.
        p->pi_ObjectView = which < 0 ? (p->pi_ObjectView ? 0 : 1) : which;
        RedrawProjektWindow(p);
    };
    view->AddCommand(32946, [mode] { mode(0); });
    view->AddCommand(32947, [mode] { mode(1); });
    view->AddCommand(32949, [mode] { mode(-1); });
    // Colours: sample background, sample foreground, grid.
    view->AddCommand(32931, [] {
        if (ChooseSettingColour(&Settings.BackGround))
            RedrawAllProjektWindows();
    });
    view->AddCommand(32930, [] {
        if (ChooseSettingColour(&Settings.ForeGround))
            ForEachProjekt([](ProjektInfo* p) {
                // The foreground colour redraws wave projects only, while the background above
                // redraws all windows.
                if (p->pi_Kind == PK_WAVE)
                    RedrawProjektWindow(p);
            });
    });
    view->AddCommand(32965, [] {
        if (ChooseSettingColour(&Settings.Grid))
            ForEachProjekt([](ProjektInfo* p) {
                // VIPs are redrawn whether or not their grid is shown, wave projects only with a
                // visible grid.
                if (p->pi_Kind == PK_VIP || (p->pi_Kind == PK_WAVE && p->pi_GridShown))
                    RedrawProjektWindow(p);
            });
    });
    // The font has no condition here: ChooseProgramFont itself returns early on a cancel and
    // otherwise redraws everything.
    view->AddCommand(32950, [] { ChooseProgramFont(); });
    // Menu entries of the view that do nothing.
    for (unsigned id : {32865u, 32905u, 32906u, 32917u, 32932u, 32959u, 32971u, 32982u})
        view->AddCommand(id, [] {});
}
