/*
 * Stores dock layouts in settings sections and reads them back, and carries window placements
 * between frames and a session. Saving gives section numbers only to bars that need a record, then
 * writes their count to the summary; loading reads that count first, rebuilds each bar and
 * rescales the result to the present screen. Both directions share one contract: a key the writer
 * leaves out must have the same default in the reader. The session members at the end forward to
 * the helpers at the top, which copy between the two placement types.
 */
#include "shell/ui/WindowPlacement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/ui/Frame.h"
#include "platform/ui/Wnd.h"
#include "store/AppProfile.h"
#include "shell/ProjektDoc.h"
#include "shell/Session.h"
#include "shell/ui/MainFrame.h"
#include "shell/ui/ViewWindowQt.h"
#include "store/Projekt.h"

namespace {

// The layout name must leave room for the suffix within 300 bytes, because snprintf cuts off what
// does not fit. Layout "Main" with index 2 gives "Main-Bar2".
std::string BarSection(const char* layout, int index)
{
    char text[300];
    std::snprintf(text, sizeof text, "%s-Bar%d", layout, index);
    return text;
}

QSize ScreenSize()
{
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        return screen->size();
    // Without a primary screen this size stands in, so that scaling still has a target with an
    // area.
    return QSize(1024, 768);
}

SessionPlacement ToSession(const WindowPlacement& p)
{
    // The initialiser is positional, so this list must follow the member order of
    // SessionPlacement: left, right, top, bottom, not the common left, top, right, bottom.
    return SessionPlacement{p.minX, p.minY, p.maxX, p.maxY, p.left, p.right, p.top, p.bottom, p.flags, p.showCmd};
}

WindowPlacement FromSession(const SessionPlacement& s)
{
    WindowPlacement p;
    p.minX = s.sp_MinX;
    p.minY = s.sp_MinY;
    p.maxX = s.sp_MaxX;
    p.maxY = s.sp_MaxY;
    p.left = s.sp_Left;
    p.right = s.sp_Right;
    p.top = s.sp_Top;
    p.bottom = s.sp_Bottom;
    p.flags = s.sp_Flags;
    p.showCmd = s.sp_ShowCmd;
    return p;
}

CWnd* ProjektWindow(ProjektInfo* project)
{
    // pi_Window is set from a CFrameWnd pointer, so the cast goes back to that type first and only
    // then up to CWnd; the second step can then adjust the address if the base needs it.
    return project && project->pi_Window ? static_cast<CWnd*>(static_cast<CFrameWnd*>(project->pi_Window))
                                         : nullptr;
}

// Returns 0 and leaves *out untouched when there is no main window or its placement cannot be
// read.
int MainPlacement(SessionPlacement* out)
{
    CWnd* frame = AfxGetMainWnd();
    WindowPlacement p;
    if (!frame || !frame->GetWindowPlacement(p))
        return 0;
    *out = ToSession(p);
    return 1;
}

void PlaceMain(const SessionPlacement& s)
{
    CWnd* frame = AfxGetMainWnd();
    if (!frame)
        return;
    const WindowPlacement p = FromSession(s);
    // The placement goes in before the window is shown, so it appears at its restored position.
    // PlaceProjekt sets the placement alone, with no separate show or update.
    frame->SetWindowPlacement(p);
    frame->ShowWindow(p.showCmd);
    frame->UpdateWindow();
}

int ProjektPlacement(ProjektInfo* project, SessionPlacement* out)
{
    CWnd* window = ProjektWindow(project);
    WindowPlacement p;
    if (!window || !window->GetWindowPlacement(p))
        return 0;
    *out = ToSession(p);
    return 1;
}

void PlaceProjekt(ProjektInfo* project, const SessionPlacement& s)
{
    if (CWnd* window = ProjektWindow(project))
        window->SetWindowPlacement(FromSession(s));
}

} // namespace

int SaveBarInfoToIni(const CControlBarInfo& info, const char* layout, int index)
{
    const std::string section = BarSection(layout, index);
    // A null key drops the whole section, as in the Windows profile calls. It must come before the
    // early return and the writes: an omitted key means its default, so a value left from an
    // earlier save would be read as current.
    WriteIniString(section.c_str(), nullptr, nullptr);
    // The docking history plays no part in this test, so it is not kept for a bar that passes.
    // QPoint(-1, -1) stands for no stored position.
    const bool defaultPlace = info.m_bVisible && !info.m_bFloating && info.m_pointPos == QPoint(-1, -1) &&
                              info.m_arrBarID.size() <= 1;
    if (defaultPlace)
        return 0;
    const char* s = section.c_str();
    WriteIniInt(s, "BarID", int32_t(info.m_nBarID));
    if (!info.m_bVisible)
        WriteIniInt(s, "Visible", 0);
    if (info.m_bFloating) {
        WriteIniInt(s, "Horz", info.m_bHorz ? 1 : 0);
        WriteIniInt(s, "Floating", 1);
    }
    // Each coordinate is left out on its own: a position of (-1, 40) writes only YPos, and the
    // loader fills in -1 for XPos.
    if (info.m_pointPos.x() != -1)
        WriteIniInt(s, "XPos", info.m_pointPos.x());
    if (info.m_pointPos.y() != -1)
        WriteIniInt(s, "YPos", info.m_pointPos.y());
    if (info.m_nMRUWidth != 32767)
        WriteIniInt(s, "MRUWidth", info.m_nMRUWidth);
    if (info.m_bDocking) {
        WriteIniInt(s, "Docking", 1);
        WriteIniInt(s, "MRUDockID", int32_t(info.m_uMRUDockID));
        WriteIniInt(s, "MRUDockLeftPos", info.m_rectMRUDockPos.left());
        WriteIniInt(s, "MRUDockTopPos", info.m_rectMRUDockPos.top());
        WriteIniInt(s, "MRUDockRightPos", info.m_rectMRUDockPos.right());
        WriteIniInt(s, "MRUDockBottomPos", info.m_rectMRUDockPos.bottom());
        WriteIniInt(s, "MRUFloatStyle", int32_t(info.m_dwMRUFloatStyle));
        WriteIniInt(s, "MRUFloatXPos", info.m_ptMRUFloatPos.x());
        WriteIniInt(s, "MRUFloatYPos", info.m_ptMRUFloatPos.y());
    }
    // A list of one entry is not written and loads as an empty list.
    if (info.m_arrBarID.size() > 1) {
        WriteIniInt(s, "Bars", int32_t(info.m_arrBarID.size()));
        for (size_t i = 0; i < info.m_arrBarID.size(); ++i) {
            char key[32];
            std::snprintf(key, sizeof key, "Bar#%d", int(i));
            WriteIniInt(s, key, int32_t(info.m_arrBarID[i]));
        }
    }
    return 1;
}

void SaveDockStateToIni(const CDockState& state, const char* layout)
{
    int written = 0;
    // The index is the count written so far, so a skipped bar leaves no gap. With three bars and
    // the second in its default place, the first takes Bar0, the second clears Bar1 and returns 0,
    // the third fills Bar1, and the summary says 2.
    for (const CControlBarInfo& info : state.m_arrBarInfo)
        written += SaveBarInfoToIni(info, layout, written);
    const std::string summary = std::string(layout) + "-Summary";
    WriteIniInt(summary.c_str(), "Bars", written);
    WriteIniInt(summary.c_str(), "ScreenCX", state.m_screenSize.width());
    WriteIniInt(summary.c_str(), "ScreenCY", state.m_screenSize.height());
}

int LoadDockStateFromIni(CDockState& state, const char* layout)
{
    const std::string summary = std::string(layout) + "-Summary";
    // A layout has a handful of bars, and its positions lie on a desktop: values beyond were
    // not written by this program (a hand edit, a damaged file) and give the defaults.
    constexpr int32_t kLimit = 32767;
    const int32_t bars = GetIniIntInRange(summary.c_str(), "Bars", 0, 0, 256);
    state.m_screenSize = QSize(GetIniIntInRange(summary.c_str(), "ScreenCX", 0, 0, kLimit),
                               GetIniIntInRange(summary.c_str(), "ScreenCY", 0, 0, kLimit));
    auto coordinate = [](const char* s, const char* key, int32_t def) {
        return GetIniIntInRange(s, key, def, -kLimit, kLimit);
    };
    // Records are appended: bars already in the state stay there and count towards the result.
    for (int n = 0; n < bars; ++n) {
        const std::string section = BarSection(layout, n);
        const char* s = section.c_str();
        CControlBarInfo info;
        // The ID was stored as a signed number; the cast restores the same 32 bits, so no range
        // check applies. MRUFloatStyle works the same way.
        info.m_nBarID = unsigned(GetIniInt(s, "BarID", 0));
        info.m_bVisible = GetIniInt(s, "Visible", 1) != 0;
        info.m_bHorz = GetIniInt(s, "Horz", 1) != 0;
        info.m_bFloating = GetIniInt(s, "Floating", 0) != 0;
        info.m_pointPos = QPoint(coordinate(s, "XPos", -1), coordinate(s, "YPos", -1));
        info.m_nMRUWidth = GetIniIntInRange(s, "MRUWidth", 32767, 0, kLimit);
        info.m_bDocking = GetIniInt(s, "Docking", 0) != 0;
        if (info.m_bDocking) {
            info.m_uMRUDockID = unsigned(GetIniInt(s, "MRUDockID", 0));
            // QRect takes its corners as inclusive, matching the right() and bottom() that were
            // saved: left 10 and width 100 store 109 and give width 100 again.
            info.m_rectMRUDockPos = QRect(QPoint(coordinate(s, "MRUDockLeftPos", 0), coordinate(s, "MRUDockTopPos", 0)),
                                          QPoint(coordinate(s, "MRUDockRightPos", 0), coordinate(s, "MRUDockBottomPos", 0)));
            info.m_dwMRUFloatStyle = uint32_t(GetIniInt(s, "MRUFloatStyle", 0));
            info.m_ptMRUFloatPos = QPoint(coordinate(s, "MRUFloatXPos", 0), coordinate(s, "MRUFloatYPos", 0));
        }
        const int32_t ids = GetIniIntInRange(s, "Bars", 0, 0, 256);
        for (int i = 0; i < ids; ++i) {
            char key[32];
            std::snprintf(key, sizeof key, "Bar#%d", i);
            info.m_arrBarID.push_back(unsigned(GetIniInt(s, key, 0)));
        }
        // A missing section yields ID 0 and adds no bar.
        if (info.m_nBarID != 0)
            state.m_arrBarInfo.push_back(info);
    }
    // Without a saved screen size there is no ratio to scale by, so the positions stay as read.
    if (state.m_screenSize.width() > 0 && state.m_screenSize.height() > 0)
        state.ScaleToScreen(ScreenSize());
    return state.m_arrBarInfo.empty() ? 0 : 1;
}

// The frame placements of a session (shell/Session.h).

int CProjektViewWindow::GetMainPlacement(SessionPlacement* out)
{
    return MainPlacement(out);
}

void CProjektViewWindow::SetMainPlacement(const SessionPlacement& placement)
{
    PlaceMain(placement);
}

int CProjektViewWindow::GetProjektPlacement(ProjektInfo* project, SessionPlacement* out)
{
    return ProjektPlacement(project, out);
}

void CProjektViewWindow::SetProjektPlacement(ProjektInfo* project, const SessionPlacement& placement)
{
    PlaceProjekt(project, placement);
}
