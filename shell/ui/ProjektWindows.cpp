#include "shell/ui/ProjektWindows.h"

#include "platform/ui/Frame.h"
#include "platform/ui/WinApp.h"
#include "shell/ProjektDoc.h"
#include "shell/ProjektTitle.h"
#include "shell/RangeInfo.h"
#include "shell/Zoom.h"
#include "shell/ui/App.h"
#include "shell/ui/draw/CurveDraw.h"
#include "shell/ui/draw/ProjektDraw.h"
#include "shell/ui/Zub4Doc.h"
#include "shell/ui/Zub4View.h"
#include "store/Projekt.h"
#include "store/ProjektViews.h"

#include <QWidget>

#include <cstring>

namespace {

CFrameWnd* FrameOf(const ProjektInfo* project)
{
    return project ? static_cast<CFrameWnd*>(project->pi_Window) : nullptr;
}

// What a window is told may change what the tool bar's buttons offer; the frame looks again
// at its next tick.
void AskForUpdatePass()
{
    if (auto* frame = dynamic_cast<CMDIFrameWnd*>(AfxGetMainWnd()))
        frame->InvalidateCmdUI();
}

void NewDocument()
{
    NewProjektWindow();
}

class ProjektWindowViews final : public IProjektViews {
public:
    ProjektInfo* CreateProjektWindow(NewProjektInfo* request) override
    {
        AskForUpdatePass();
        return CreateThroughDocument(request, &NewDocument);
    }

    // Closing a project from the store goes through its window, so the user is asked as when
    // the window's close box is pressed; a project without a window is deleted at once.
    void CloseProjekt(ProjektInfo* project) override
    {
        AskForUpdatePass();
        if (!project)
            return;
        CZub4Doc* doc = GetProjektDocument(project);
        if (!doc) {
            DeleteProjekt(project);
            return;
        }
        if (auto* child = dynamic_cast<CMDIChildWnd*>(doc->GetFrame()))
            child->OnClose();
        else
            doc->OnFileClose();
    }

    void ShowProjektWindow(ProjektInfo* project) override
    {
        AskForUpdatePass();
        if (auto* child = dynamic_cast<CMDIChildWnd*>(FrameOf(project))) {
            if (child->isMinimized())
                child->MDIRestore();
            child->show();
        }
    }

    void BringToTop(ProjektInfo* project) override
    {
        AskForUpdatePass();
        if (auto* child = dynamic_cast<CMDIChildWnd*>(FrameOf(project)))
            child->MDIActivate();
    }

    void MinimizeProjektWindow(ProjektInfo* project) override
    {
        AskForUpdatePass();
        if (auto* child = dynamic_cast<CMDIChildWnd*>(FrameOf(project)))
            child->MDIMinimize();
        else if (CFrameWnd* frame = FrameOf(project))
            frame->ShowWindow(SW_MINIMIZE);
    }

    void AddToRecentFileList(const char* path) override
    {
        if (CWinApp* app = AfxGetApp(); app && path)
            app->AddToRecentFileList(QString::fromUtf8(path));
    }

    void ProjektChanged(ProjektInfo* project) override
    {
        AskForUpdatePass();
        RedrawProjektWindow(project);
    }

    // The interval is redrawn on every track: a wave edit changes all channels alike.
    void SamplesChanged(ProjektInfo* project, SampleInfo*, int32_t from, int32_t to) override
    {
        AskForUpdatePass();
        RedrawInterval(project, from, to);
    }

    void TrackChanged(ProjektInfo* project, SampleInfo* track) override
    {
        AskForUpdatePass();
        RedrawTrack(project, track);
    }

    void TrackMixChanged(ProjektInfo* project, SampleInfo* track) override
    {
        AskForUpdatePass();
        RedrawTrackMix(project, track);
    }

    // The difference between the ranges is inverted and the info line drawn; with the range
    // unchanged only the info line is.
    void RangeChanged(ProjektInfo* project, const RangeInfo& before, int withTimeDisplay) override
    {
        AskForUpdatePass();
        if (!project)
            return;
        if (std::memcmp(&before, &project->pi_RangeInfo, sizeof before) == 0) {
            DrawRangeInfo(project, withTimeDisplay);
            return;
        }
        RangeInfo drawn = before;
        SetRangeInfo(project, &drawn, &project->pi_RangeInfo, withTimeDisplay);
    }

    void MarkersChanged(ProjektInfo* project) override
    {
        AskForUpdatePass();
        RedrawMarkerBar(project);
    }

    void ShowWholeProjekt(ProjektInfo* project) override
    {
        AskForUpdatePass();
        ViewWholeProjekt(project);
    }

    // The title is built where it is shown: a project no window shows (an undo copy, the
    // clip) gets none.
    void TitleChanged(ProjektInfo* project) override
    {
        AskForUpdatePass();
        if (!project)
            return;
        CZub4Doc* doc = GetProjektDocument(project);
        CFrameWnd* frame = FrameOf(project);
        if (!doc && !frame)
            return;
        BuildProjektTitle(project);
        const QString title = QString::fromUtf8(project->pi_Title);
        if (doc) {
            doc->SetTitle(title);
            doc->m_titleBuiltUnder = CurrentTitleSurroundings(project);
        }
        if (frame)
            frame->SetWindowText(title);
    }

    void ObjectsChanged(ProjektInfo* project) override
    {
        AskForUpdatePass();
        UpdateObjectSelectionMarks(project);
    }

    void CurvesChanged(ProjektInfo* project, SampleInfo* track) override
    {
        AskForUpdatePass();
        if (track)
            DrawTrackCurvesInAllSections(project, track);
        else
            RedrawAllTrackCurves(project);
    }
};

} // namespace

IProjektViews& ProjektWindows()
{
    static ProjektWindowViews views;
    return views;
}
