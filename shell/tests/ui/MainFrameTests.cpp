// The main frame: bars, status bar, images, palette, timer, dropped files, closing, tiling and
// the language switch; and a picture of the frame with two tiled project windows.
#include "platform/CommandIds.h"
#include "platform/StringTable.h"
#include "platform/testing/TestUiBridge.h"
#include "platform/ui/Frame.h"
#include "platform/ui/Gdi.h"
#include "platform/ui/Help.h"
#include "platform/ui/HelpWindow.h"
#include "platform/ui/WinApp.h"
#include "store/Settings.h"
#include "shell/Session.h"
#include "shell/ui/draw/Dib.h"
#include "shell/ui/DocTemplate.h"
#include "shell/ui/draw/Images.h"
#include "shell/ui/MainFrame.h"
#include "shell/ui/StatusBar.h"
#include "store/Prim.h"
#include "store/Projekt.h"
#include "store/testing/HdProjekt.h"

#include <cstdio>
#include <filesystem>
#include <fstream>

#include <QApplication>
#include <QFile>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

// A project window stand-in: a document and a view that draws a waveform.
struct WaveView : CView {
    void OnDraw(CDC* dc) override
    {
        const QRect r = rect();
        dc->FillSolidRect(r, RGB(20, 30, 50));
        CPen pen(PS_SOLID, 1, RGB(120, 230, 140));
        dc->SelectObject(&pen);
        const int mid = r.height() / 2;
        dc->MoveTo(0, mid);
        for (int x = 1; x < r.width(); ++x)
            dc->LineTo(x, mid - static_cast<int>(std::sin(x / 9.0) * std::sin(x / 97.0) * mid * 0.8));
    }
};

struct App : CWinApp {};

std::vector<std::string> g_calls;

std::string FileName(const char* path)
{
    const std::string p(path);
    return p.substr(p.rfind('/') + 1);
}

// The frame with the engine, the plug-in host, the file types and the projects left out: each
// step it takes there is noted in g_calls (or counted), and a test gives the answers.
struct TestFrame final : CMainFrame {
    int idleCloses = 0;
    int closeAnswer = 1;
    bool dropOnVip = false;
    int (*fileType)(const char* path) = nullptr;

    void SaveBarState(const char* name) override
    {
        CDockState state;
        GetDockState(state);
        g_calls.push_back(std::string("bars ") + name + " " + std::to_string(state.m_arrBarInfo.size()));
    }

protected:
    void StartServices() override {}
    void StopServices() override { g_calls.push_back("stop host"); }
    void CloseIdleOutputUnits() override { ++idleCloses; }
    void SaveFramePlacement() override { g_calls.push_back("placement Main"); }
    int CloseProjekte() override
    {
        g_calls.push_back("close all");
        return closeAnswer;
    }
    int FileTypeOf(const char* path) override { return fileType ? fileType(path) : 0; }
    ProjektInfo* OpenDroppedFile(const char* path) override
    {
        g_calls.push_back("open " + FileName(path));
        return nullptr;
    }
    void RegisterDroppedPlugIn(const char* path, int unregister) override
    {
        g_calls.push_back(std::string(unregister ? "unregister " : "register ") + FileName(path));
    }
    bool IsVipWindow(QWidget* widget) const override { return dropOnVip || CMainFrame::IsVipWindow(widget); }
};

class MainFrameTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(InitResources());
        // The program's pictures, as the program hands them to the framework before start-up.
        SetToolBarImageProvider(&DrawToolBarIcon);
        SetWindowIconProvider(&ProgramWindowIcon);
        SetBitmapResourceLoader(&DrawProgramBitmap);
        g_calls.clear();
        app = std::make_unique<App>();
        frame = new TestFrame;
        AfxSetMainWnd(frame);
        app->m_pMainWnd = frame;
        ASSERT_TRUE(frame->LoadFrame(IDR_MAINFRAME));
        frame->resize(1000, 700);
        frame->show();
        tmpl = new CZubMultiDocTemplate(IDR_WAVE_PROJEKT, [] { return new CDocument; },
                                        [] { return new CMDIChildWnd; }, [] { return new WaveView; });
        app->AddDocTemplate(tmpl);
        QApplication::processEvents();
    }
    void TearDown() override
    {
        // Documents still open close first, newest first, as at the program's end (closing one
        // destroys its frames); the template does not own them.
        while (!tmpl->GetDocuments().empty())
            tmpl->GetDocuments().back()->OnCloseDocument();
        delete frame;
        delete tmpl;
        app.reset();
        AfxSetMainWnd(nullptr);
        GlobalNewProjekt = nullptr;
    }
    CDocument* NewWindow(int kind = 1, int show = 1)
    {
        NewProjektInfo req{};
        req.np_Kind = kind;
        req.np_ShowWindow = show;
        GlobalNewProjekt = &req;
        CDocument* d = app->OnFileNew();
        GlobalNewProjekt = nullptr;
        return d;
    }
    std::unique_ptr<App> app;
    TestFrame* frame = nullptr;
    CZubMultiDocTemplate* tmpl = nullptr;
};

TEST_F(MainFrameTest, CreatesFiveTitledBarsDockedAsTheFrameSays)
{
    struct Bar {
        unsigned id;
        const char* title;
        Qt::ToolBarArea area;
    };
    const Bar bars[] = {
        {59392, "Werkzeuge", Qt::TopToolBarArea},       {59394, "Positionierung", Qt::BottomToolBarArea},
        {59398, "Bereich", Qt::BottomToolBarArea},      {59397, "Abspielen/Punch", Qt::TopToolBarArea},
        {59399, "Maus Modi", Qt::TopToolBarArea},
    };
    for (const Bar& b : bars) {
        CToolBar* bar = frame->GetToolBar(b.id);
        ASSERT_NE(bar, nullptr) << b.id;
        EXPECT_EQ(bar->windowTitle(), b.title);
        EXPECT_EQ(frame->toolBarArea(bar), b.area) << b.id;
        EXPECT_EQ(bar->allowedAreas(), Qt::AllToolBarAreas);
        EXPECT_FALSE(bar->GetButtons().empty());
    }
    // Rows: Werkzeuge, then Abspielen/Punch, then Maus Modi on the top row.
    const int y = frame->GetToolBar(59392)->y();
    EXPECT_EQ(frame->GetToolBar(59397)->y(), y);
    EXPECT_EQ(frame->GetToolBar(59399)->y(), y);
    EXPECT_LT(frame->GetToolBar(59392)->x(), frame->GetToolBar(59397)->x());
    EXPECT_LT(frame->GetToolBar(59397)->x(), frame->GetToolBar(59399)->x());
    EXPECT_LT(frame->GetToolBar(59394)->x(), frame->GetToolBar(59398)->x());
    // Status bar: three panes, the last two as wide as string 61357.
    ASSERT_NE(frame->GetZubStatusBar(), nullptr);
    EXPECT_EQ(frame->GetZubStatusBar()->GetCount(), 3);
    EXPECT_EQ(frame->GetZubStatusBar()->GetItemRect(1).width(), frame->GetZubStatusBar()->GetItemRect(2).width());
    // The bar commands hide and show bars with a check mark.
    EXPECT_TRUE(frame->SendCommand(ID_BAR_RANGE));
    EXPECT_TRUE(frame->GetToolBar(59398)->isHidden());
    CCmdUI ui;
    ui.m_nID = 59398;
    ui.DoUpdate(frame, true);
    EXPECT_EQ(ui.m_nCheck, 0);
    frame->SendCommand(ID_BAR_RANGE);
    EXPECT_FALSE(frame->GetToolBar(59398)->isHidden());
}

TEST_F(MainFrameTest, ImagesBitmapsAndPalette)
{
    for (unsigned id : FrameImageIds)
        EXPECT_NE(frame->GetImage(id), nullptr) << id;
    EXPECT_EQ(frame->GetImage(343)->Width(), 98);
    EXPECT_EQ(frame->GetImage(339)->Width(), 28);
    EXPECT_EQ(frame->GetBitmap(254).size(), QSize(100, 100));
    EXPECT_EQ(frame->GetBitmap(227).size(), QSize(27, 149));
    // Palette without a BMP read before: the static colours and the ramps.
    const RgbQuad* saved = CustomPaletteColours;
    CustomPaletteColours = nullptr;
    CreateAppPalette();
    auto rgb = [](int i) { return AppPalette[static_cast<size_t>(i)]; };
    EXPECT_EQ(rgb(0), 0x000000u);
    EXPECT_EQ(rgb(8), 0xC0DCC0u);
    EXPECT_EQ(rgb(19), 0xFFFFFFu);
    EXPECT_EQ(rgb(20), 0xFF0000u);
    EXPECT_EQ(rgb(35), 0x0F7878u);   // 255-240, 120, 120
    EXPECT_EQ(rgb(51), 0x78780Fu);
    EXPECT_EQ(rgb(67), 0x267826u);   // 128-90, 120, 128-90
    EXPECT_EQ(rgb(85), 0x848484u);   // step (200-128)/16 = 4
    EXPECT_EQ(rgb(115), 0x080808u);  // 128 - 15*8
    EXPECT_EQ(rgb(117), 0x38304Au);  // 49+7, 41+7, 66+8
    EXPECT_EQ(rgb(163), 0xEE8345u);  // 148+15*6, 41+15*6, 24+15*3
    CustomPaletteColours = saved;
}

TEST_F(MainFrameTest, TimerRunsEvery30Milliseconds)
{
    // The frame runs one 30 ms timer; how many ticks a stretch of time holds depends on the
    // machine's load, so the test waits for ticks instead of timing them.
    bool thirtyMs = false;
    for (QTimer* timer : frame->findChildren<QTimer*>())
        thirtyMs = thirtyMs || (timer->isActive() && timer->interval() == 30);
    EXPECT_TRUE(thirtyMs);
    const int start = frame->m_nTimerTicks;
    const int closedBefore = frame->idleCloses;
    for (int i = 0; i < 1000 && frame->m_nTimerTicks - start < 3; ++i)
        QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    EXPECT_GE(frame->m_nTimerTicks - start, 3);
    EXPECT_EQ(frame->idleCloses - closedBefore, frame->m_nTimerTicks - start) << "idle units are closed every tick";
}

TEST_F(MainFrameTest, DroppedFilesOpenByTypeInOrderOthersGoToPlugInRegistration)
{
    QTemporaryDir dir;
    const QStringList names = {"a.wav", "b.obj", "c.aif", "d.vip", "e.mpg"};
    for (const QString& n : names) {
        QFile f(dir.path() + "/" + n);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
    }
    frame->fileType = [](const char* path) {
        const std::string p(path);
        if (p.ends_with(".wav")) return 40;
        if (p.ends_with(".obj")) return 103;
        if (p.ends_with(".aif")) return 43;
        if (p.ends_with(".vip")) return 100;
        return 44;
    };
    QStringList files;
    for (const QString& n : names)
        files << dir.path() + "/" + n;
    files << dir.path() + "/missing.wav";
    frame->OnDropFiles(files, QPoint(300, 300), Qt::NoModifier);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"open a.wav", "register c.aif", "open d.vip", "register e.mpg",
                                                  "register missing.wav"}));
    g_calls.clear();
    frame->OnDropFiles({dir.path() + "/c.aif"}, QPoint(300, 300), Qt::ShiftModifier);
    EXPECT_EQ(g_calls, std::vector<std::string>{"unregister c.aif"});
    // A drop on a VIP's window is left to that window.
    g_calls.clear();
    frame->dropOnVip = true;
    frame->OnDropFiles(files, QPoint(300, 300), Qt::NoModifier);
    EXPECT_TRUE(g_calls.empty());
}

TEST_F(MainFrameTest, ADropOnTheWindowOfAnOpenVipIsLeftToThatWindow)
{
    ASSERT_EQ(InitPrim(), 1);
    NewProjektInfo r{};
    r.np_Length = 1000;
    r.np_Bits = 16;
    r.np_Flags = MEM_RAM;
    r.np_Count = 2;
    r.np_Name = "Drop.VIP";
    r.np_Directory = "";
    r.np_Kind = PK_VIP;
    r.np_SampleRate = 44100;
    ProjektInfo* vip = CreateProjekt(&r);
    ASSERT_NE(vip, nullptr);
    CDocument* doc = NewWindow(2, 1);
    ASSERT_NE(doc, nullptr);
    auto* child = dynamic_cast<CMDIChildWnd*>(doc->GetDocumentFrame());
    ASSERT_NE(child, nullptr);
    child->showNormal();
    QApplication::processEvents();
    QTemporaryDir dir;
    const QString wav = dir.path() + "/take.wav";
    {
        QFile f(wav);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
    }
    frame->fileType = [](const char*) { return 40; };
    const QPoint inside = child->mapTo(frame, child->rect().center());
    vip->pi_Window = static_cast<CFrameWnd*>(child);
    frame->OnDropFiles({wav}, inside, Qt::NoModifier);
    EXPECT_TRUE(g_calls.empty()) << "the VIP's window takes the drop";
    // The same window without a VIP behind it: the frame opens the file.
    vip->pi_Window = nullptr;
    frame->OnDropFiles({wav}, inside, Qt::NoModifier);
    EXPECT_EQ(g_calls, std::vector<std::string>{"open take.wav"});
    DeleteProjekt(vip);
    ExitPrim();
}

TEST_F(MainFrameTest, RefusedCloseKeepsEverythingButSavesLayout)
{
    // The start-up session of the next run is written only by a close that went through.
    QTemporaryDir sessions;
    const SettingsBlock savedSettings = Settings;
    std::snprintf(Settings.SessionDirectory, sizeof Settings.SessionDirectory, "%s/",
                  sessions.path().toUtf8().constData());
    const QString startup = sessions.path() + "/" + StartupSessionName;
    frame->closeAnswer = 0;
    frame->close();
    EXPECT_TRUE(frame->isVisible());
    EXPECT_EQ(g_calls, (std::vector<std::string>{"placement Main", "bars General 7", "close all"}));
    EXPECT_FALSE(QFile::exists(startup));
    const int ticks = frame->m_nTimerTicks;
    for (int i = 0; i < 1000 && frame->m_nTimerTicks == ticks; ++i)
        QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    EXPECT_GT(frame->m_nTimerTicks, ticks) << "the timer keeps running";
    g_calls.clear();
    // "Alle Fenster schließen" closes the projects and keeps the program.
    g_calls.clear();
    EXPECT_TRUE(frame->SendCommand(ID_CLOSE_ALL_WINDOWS));
    EXPECT_EQ(g_calls, (std::vector<std::string>{"close all"}));
    EXPECT_TRUE(frame->isVisible());
    EXPECT_FALSE(QFile::exists(startup));
    frame->closeAnswer = 1;
    frame->close();
    EXPECT_FALSE(frame->isVisible());
    EXPECT_EQ(g_calls.back(), "stop host");
    EXPECT_TRUE(QFile::exists(startup));
    Settings = savedSettings;
}

TEST_F(MainFrameTest, DockStateRoundTripsRowsSidesAndVisibility)
{
    CDockState state;
    frame->GetDockState(state);
    // Move the range bar to the left side and hide the mouse bar, then restore the saved state.
    frame->addToolBar(Qt::LeftToolBarArea, frame->GetToolBar(59398));
    frame->GetToolBar(59399)->hide();
    CDockState changed;
    frame->GetDockState(changed);
    frame->SetDockState(state);
    QApplication::processEvents();
    EXPECT_EQ(frame->toolBarArea(frame->GetToolBar(59398)), Qt::BottomToolBarArea);
    EXPECT_FALSE(frame->GetToolBar(59399)->isHidden());
    frame->SetDockState(changed);
    QApplication::processEvents();
    EXPECT_EQ(frame->toolBarArea(frame->GetToolBar(59398)), Qt::LeftToolBarArea);
    EXPECT_TRUE(frame->GetToolBar(59399)->isHidden());
}

// A bar saved as floating floats again at its place, is reported floating, and a layout saved
// with it docked docks it again.
TEST_F(MainFrameTest, DockStateFloatsAndDocksBars)
{
    CToolBar* range = frame->GetToolBar(59398);
    EXPECT_TRUE(range->isFloatable());
    CDockState docked;
    frame->GetDockState(docked);
    CDockState floating = docked;
    for (CControlBarInfo& info : floating.m_arrBarInfo)
        if (info.m_nBarID == 59398) {
            info.m_bFloating = true;
            info.m_pointPos = QPoint(300, 200);
        }
    frame->SetDockState(floating);
    QApplication::processEvents();
    ASSERT_TRUE(range->isFloating());
    EXPECT_FALSE(range->isHidden());
    EXPECT_EQ(range->pos(), QPoint(300, 200));
    CDockState saved;
    frame->GetDockState(saved);
    bool reported = false;
    for (const CControlBarInfo& info : saved.m_arrBarInfo) {
        if (info.m_nBarID == 59398 && !info.m_bDockBar) {
            reported = info.m_bFloating && info.m_pointPos == QPoint(300, 200);
        } else if (info.m_bDockBar) {
            EXPECT_EQ(std::count(info.m_arrBarID.begin(), info.m_arrBarID.end(), 59398u), 0)
                << "a floating bar is in no dock row";
        }
    }
    EXPECT_TRUE(reported);
    // The frame's other bars keep their sides while one floats.
    EXPECT_EQ(frame->toolBarArea(frame->GetToolBar(59394)), Qt::BottomToolBarArea);
    frame->SetDockState(docked);
    QApplication::processEvents();
    EXPECT_FALSE(range->isFloating());
    EXPECT_EQ(frame->toolBarArea(range), Qt::BottomToolBarArea);
    EXPECT_FALSE(range->isHidden());
}

TEST_F(MainFrameTest, TileAndRestoreGiveEveryWindowItsPlacementBack)
{
    CDocument* a = NewWindow();
    CDocument* b = NewWindow();
    ASSERT_TRUE(a && b);
    auto kids = frame->GetMDIChildren();
    ASSERT_EQ(kids.size(), 2u);
    kids[0]->setGeometry(10, 10, 300, 200);
    kids[1]->setGeometry(50, 60, 250, 150);
    const QRect ra = kids[0]->geometry(), rb = kids[1]->geometry();
    frame->SendCommand(ID_WINDOW_RESTORE);
    EXPECT_EQ(kids[0]->geometry(), ra) << "restore without tile does nothing";
    frame->SendCommand(ID_WINDOW_TILE_HORZ);
    EXPECT_NE(kids[0]->geometry(), ra);
    frame->SendCommand(ID_WINDOW_RESTORE);
    EXPECT_EQ(kids[0]->geometry(), ra);
    EXPECT_EQ(kids[1]->geometry(), rb);
}

TEST_F(MainFrameTest, ProjectWindowsStartMinimisedOrAsVipWindowsOnRequest)
{
    CDocument* wave = NewWindow(1, 1);
    ASSERT_NE(wave, nullptr);
    auto* waveFrame = dynamic_cast<CMDIChildWnd*>(wave->GetDocumentFrame());
    ASSERT_NE(waveFrame, nullptr);
    EXPECT_EQ(tmpl->m_lastStyle, WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE);
    EXPECT_EQ(waveFrame->m_nIDResource, IDR_WAVE_PROJEKT);
    EXPECT_FALSE(waveFrame->isMinimized());

    CDocument* vip = NewWindow(2, 0);
    ASSERT_NE(vip, nullptr);
    auto* vipFrame = dynamic_cast<CMDIChildWnd*>(vip->GetDocumentFrame());
    ASSERT_NE(vipFrame, nullptr);
    EXPECT_EQ(tmpl->m_lastStyle, 0x20CF8000u);
    EXPECT_EQ(vipFrame->m_nIDResource, IDR_VIP);
    EXPECT_TRUE(vipFrame->isMinimized());
    EXPECT_FALSE(vipFrame->windowIcon().isNull());
    // Every project window shows the template's menu.
    frame->MDIActivate(vipFrame);
    EXPECT_EQ(frame->GetShownMenu(), IDR_WAVE_PROJEKT);

    // No frame class: no window, no document.
    CZubMultiDocTemplate broken(IDR_WAVE_PROJEKT, [] { return new CDocument; }, nullptr, [] { return new WaveView; });
    EXPECT_EQ(broken.OpenDocumentFile(QString()), nullptr);
    EXPECT_TRUE(broken.GetDocuments().empty());
    EXPECT_EQ(frame->GetMDIChildren().size(), 2u);
}

TEST_F(MainFrameTest, LanguageSwitchSwapsMenusAndStrings)
{
    ASSERT_EQ(frame->menuBar()->actions().value(0)->text(), "&Datei");
    EXPECT_EQ(SwitchLanguage(1), 1);
    EXPECT_EQ(frame->menuBar()->actions().value(0)->text(), "&File");
    EXPECT_STREQ(GetStringById(608), "Tools");
    EXPECT_EQ(SwitchLanguage(0), 1);
    EXPECT_EQ(frame->menuBar()->actions().value(0)->text(), "&Datei");
    EXPECT_STREQ(GetStringById(608), "Werkzeuge");

    // Without an English set: the message, and the program's own resources stay.
    QTemporaryDir data;
    ASSERT_TRUE(QDir(data.path()).mkdir("de"));
    qputenv("ZUBRANO_DATA", data.path().toLocal8Bit());
    TestUiBridge ui;
    ScopedUiBridge use(ui);
    EXPECT_EQ(SwitchLanguage(1), 0);
    qunsetenv("ZUBRANO_DATA");
    EXPECT_TRUE(ui.Shown("Language.dll kann nicht geladen werden"));
    EXPECT_STREQ(GetStringById(608), "Werkzeuge");
}

TEST_F(MainFrameTest, CommandsOfFeaturesNotBuiltYetAreGreyed)
{
    // The about box is the application's, which this frame runs without.
    for (unsigned id : {ID_APP_ABOUT}) {
        CCmdUI ui;
        ui.m_nID = id;
        ui.DoUpdate(frame, true);
        EXPECT_FALSE(ui.m_bEnabled) << id;
    }
    // Built ones for contrast: the playback capabilities, the tip of the day, the play-parameter
    // window, a new VIP, tiling the project windows, the TOC and EDL imports, the help.
    for (unsigned id : {ID_PLAY_CAPS, ID_TIP_OF_THE_DAY, 32954u, ID_IMPORT_TOC_VIP, ID_IMPORT_EDL, ID_HELP_INDEX}) {
        CCmdUI ui;
        ui.m_nID = id;
        ui.DoUpdate(frame, true);
        EXPECT_TRUE(ui.m_bEnabled) << id;
    }
    CCmdUI newVip;
    newVip.m_nID = ID_NEW_VIP;
    newVip.DoUpdate(frame, true);
    EXPECT_TRUE(newVip.m_bEnabled);
    CCmdUI tile;
    tile.m_nID = ID_WINDOW_TILE_HORZ;
    tile.DoUpdate(frame, true);
    EXPECT_TRUE(tile.m_bEnabled);
}

// The command asks in the hard-disk project folder which projects go and deletes the chosen ones;
// the folder the dialog ends in is not written back into the setting.
TEST_F(MainFrameTest, DeleteHdProjektAsksInTheHdFolderAndDeletesTheChosenProject)
{
    ASSERT_EQ(InitPrim(), 1);
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "main-frame-delete";
    std::filesystem::create_directories(dir);
    // Two real hard-disk projects: the delete reads the project file to find its channel files.
    const std::string folder = dir.string();
    for (const char* name : {"Gone.HDP", "Kept.HDP"})
        ASSERT_TRUE(WriteHdProjekt(folder, name));
    const SettingsBlock saved = Settings;
    const std::string setting = dir.string() + "/";
    std::snprintf(Settings.HDDirectory, sizeof Settings.HDDirectory, "%s", setting.c_str());
    TestUiBridge ui;
    ScopedUiBridge use(ui);
    ui.QueueFileAnswer((dir / "Gone.HDP").string());

    CCmdUI item;
    item.m_nID = ID_DELETE_HD_PROJEKT;
    item.DoUpdate(frame, true);
    EXPECT_TRUE(item.m_bEnabled);
    frame->SendCommand(ID_DELETE_HD_PROJEKT);

    ASSERT_EQ(ui.Events().size(), 1u);
    EXPECT_EQ(ui.Events()[0].kind, UiEvent::Kind::FileDialog);
    EXPECT_EQ(ui.Events()[0].text, "Welches HD-Wave-Projekt soll gelöscht werden?");
    EXPECT_FALSE(std::filesystem::exists(dir / "Gone.HDP"));
    EXPECT_TRUE(std::filesystem::exists(dir / "Kept.HDP"));
    EXPECT_EQ(std::string(Settings.HDDirectory), setting);
    Settings = saved;
    std::filesystem::remove_all(dir);
    ExitPrim();
}

TEST_F(MainFrameTest, V8CommandsSetTheSettingAndItsCheckMark)
{
    frame->SendCommand(ID_V8_ON_CARDD);
    EXPECT_EQ(Settings.V8OnCardD, 1);
    CCmdUI on, off;
    on.m_nID = ID_V8_ON_CARDD;
    off.m_nID = ID_V8_NOT_ON_CARDD;
    on.DoUpdate(frame, true);
    off.DoUpdate(frame, true);
    EXPECT_EQ(on.m_nCheck, 1);
    EXPECT_EQ(off.m_nCheck, 0);
    frame->SendCommand(ID_V8_NOT_ON_CARDD);
    EXPECT_EQ(Settings.V8OnCardD, 0);
}

TEST_F(MainFrameTest, PictureOfTwoTiledProjectWindows)
{
    ASSERT_NE(NewWindow(), nullptr);
    ASSERT_NE(NewWindow(), nullptr);
    frame->SendCommand(ID_WINDOW_TILE_HORZ);
    SetStatusText("Bereit", 0);
    QApplication::processEvents();
    const QImage shot = frame->grab().toImage();
    ASSERT_FALSE(shot.isNull());
    // The picture stays in the test home for a look after the run.
    EXPECT_TRUE(shot.save(QString::fromStdString((std::filesystem::temp_directory_path() / "zubrano-tiled.png").string())));
    // The two windows split the area: one above the other, full width.
    auto kids = frame->GetMDIChildren();
    ASSERT_EQ(kids.size(), 2u);
    EXPECT_EQ(kids[0]->width(), frame->GetMDIClient()->viewport()->width());
    EXPECT_EQ(kids[1]->y(), kids[0]->geometry().bottom() + 1);
}

} // namespace

namespace {

QAction* FindMenuAction(QWidget* frame, unsigned id)
{
    if (auto* mdi = dynamic_cast<CMDIFrameWnd*>(frame))
        mdi->FillAllMenus();
    for (QAction* a : frame->findChildren<QAction*>())
        if (a->data().toUInt() == id && qobject_cast<QMenu*>(a->parent()))
            return a;
    return nullptr;
}

TEST_F(MainFrameTest, HelpEntriesOpenTheHelpWindowAndContextHelpTakesTheNextItem)
{
    struct Case {
        unsigned id;
        const char* topic;
        int tab;
    };
    const Case cases[] = {
        {ID_HELP_INDEX, "start.html", 1},    // "Hilfethemen": the index
        {ID_HELP_USING, "hilfe.html", -1},
        {ID_DEFAULT_HELP, "start.html", 0},
        {ID_HELP, "start.html", -1},         // F1 without a project window: the contents
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(frame->SendCommand(c.id)) << c.id;
        CHelpWindow* help = GetHelpWindow();
        ASSERT_NE(help, nullptr) << c.id;
        EXPECT_TRUE(help->isVisible()) << c.id;
        EXPECT_EQ(help->CurrentTopic().toStdString(), c.topic) << c.id;
        if (c.tab >= 0) {
            EXPECT_EQ(help->Tabs()->currentIndex(), c.tab) << c.id;
        }
    }
    // F1 in front of a project window: the project window's page.
    ASSERT_NE(NewWindow(), nullptr);
    QApplication::processEvents();
    ASSERT_TRUE(frame->SendCommand(ID_HELP));
    EXPECT_EQ(GetHelpWindow()->CurrentTopic(), "projektfenster.html");

    // Shift+F1, then "V8-Kanäle 1 und 2 von der CardD" from the menu: its page instead of the
    // switch.
    QAction* v8 = FindMenuAction(frame, ID_V8_ON_CARDD);
    ASSERT_NE(v8, nullptr);
    const int32_t v8Before = Settings.V8OnCardD;
    Settings.V8OnCardD = 0;
    ASSERT_TRUE(frame->SendCommand(ID_CONTEXT_HELP));
    EXPECT_TRUE(InContextHelpMode());
    v8->trigger();
    EXPECT_FALSE(InContextHelpMode());
    EXPECT_EQ(GetHelpWindow()->CurrentTopic(), "menu-spezial.html");
    EXPECT_EQ(Settings.V8OnCardD, 0) << "the command did not run";
    // Out of the mode the item acts again.
    v8->trigger();
    EXPECT_EQ(Settings.V8OnCardD, 1);
    Settings.V8OnCardD = v8Before;
    delete GetHelpWindow();
}

} // namespace
