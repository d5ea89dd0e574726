#include "shell/tests/ui/ProjektWindowFixture.h"

#include "engine/play/PlayControl.h"
#include "shell/RangeInfo.h"
#include "shell/ViewMouse.h"
#include "shell/ViewWindow.h"
#include "shell/ui/ChildFrame.h"
#include "shell/ui/MainFrame.h"
#include "shell/ui/Zub4Doc.h"
#include "shell/ui/Zub4View.h"
#include "edit/EditHooks.h"
#include "shell/ui/EditWindowsQt.h"
#include "shell/ui/ProjektWindows.h"
#include "shell/ui/ViewWindowQt.h"
#include "store/ProjektViews.h"

#include <QApplication>

void ProjektWindowFixture::ClearMouseState()
{
    MousePress = MousePressRecord{};
    RangeDrag = RangeDragState{};
    RangeDragRunning = 0;
    DragAutoScrollState[0] = 0;
}

void UseProjektWindows()
{
    SetProjektViews(&ProjektWindows());
    SetViewWindow(&ProjektViewWindow());
}

void ProjektWindowFixture::SetUp()
{
    savedWindow = InstalledViewWindow();
    savedEditWindows = InstalledEditWindows();
    StoreFixture::SetUp();
    if (HasFatalFailure())
        return;
    ChooseSettings();
    app = std::make_unique<App>();
    unsigned resource = 0;
    frame = MakeFrame(&resource);
    AfxSetMainWnd(frame);
    app->m_pMainWnd = frame;
    ASSERT_TRUE(frame->LoadFrame(resource));
    frame->resize(FrameSize());
    frame->show();
    tmpl = new CZubMultiDocTemplate(
        IDR_WAVE_PROJEKT, [] { return new CZub4Doc; }, [] { return CZubMDIChildWnd::CreateObject(); },
        [] { return new CZub4View; });
    app->AddDocTemplate(tmpl);
    UseProjektWindows();
    // The drags' feedback is drawn on the same windows.
    SetEditWindows(&ProgramEditWindows());
    ContinueFlag = 1;
    EnginePlaying = 0;
    ResetState();
    QApplication::processEvents();
}

void ProjektWindowFixture::TearDown()
{
    ResetState();
    // Whatever a test left open closes without questions, newest first: a VIP's objects hold
    // the wave projects opened before it, which may only go once no object uses them.
    ContinueFlag = 0;
    if (tmpl)
        while (!tmpl->GetDocuments().empty())
            tmpl->GetDocuments().back()->OnCloseDocument();
    QApplication::processEvents();
    ContinueFlag = 1;
    if (SysBase) {
        while (ProjektInfo* p = ListFirst<ProjektInfo>(&SysBase->sb_PLProjekts))
            DeleteProjekt(p);
        while (ProjektInfo* p = ListFirst<ProjektInfo>(&SysBase->sb_Projekts))
            DeleteProjekt(p);
    }
    AfxSetMainWnd(nullptr);
    delete frame;
    frame = nullptr;
    if (app)
        app->DeleteDocTemplates(); // the template is the app's: it goes with it
    tmpl = nullptr;
    app.reset();
    SetViewWindow(savedWindow);
    SetEditWindows(savedEditWindows);
    StoreFixture::TearDown();
}
