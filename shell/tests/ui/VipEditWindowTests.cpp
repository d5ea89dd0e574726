// A VIP window under real mouse events (offscreen): an object dragged to another track and back
// lands there and the window shows what a whole redraw shows; a volume curve is drawn freehand;
// the track headers' mute and solo buttons switch their tracks.
#include "BuildPaths.h"

#include "engine/PlayControl.h"
#include "platform/testing/TestFolders.h"
#include "platform/testing/TestUiBridge.h"
#include "platform/ui/Framework.h"
#include "shell/ObjectMouse.h"
#include "shell/ProjektDoc.h"
#include "shell/SectionRulers.h"
#include "shell/TrackHeaders.h"
#include "shell/ViewMouse.h"
#include "shell/Zoom.h"
#include "shell/ui/ChildFrame.h"
#include "shell/ui/DocTemplate.h"
#include "shell/ui/ViewDraw.h"
#include "shell/ui/ViewMouseQt.h"
#include "shell/ui/Zub4Doc.h"
#include "shell/ui/Zub4View.h"
#include "store/Internal.h"
#include "store/PlayList.h"
#include "store/Prim.h"
#include "store/Projekt.h"
#include "shell/ViewWindow.h"
#include "store/ProjektViews.h"
#include "store/RecordCopy.h"
#include "store/SampleInfo.h"
#include "store/Settings.h"
#include "store/StoreHooks.h"
#include "store/SystemBase.h"
#include "store/TrackView.h"
#include "store/VPointer.h"

#include <QApplication>
#include <QMdiSubWindow>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

namespace fs = std::filesystem;

namespace {

struct TestApp : CWinApp {};

class VipEditWindowTest : public ::testing::Test {
protected:
    TestUiBridge ui;
    ScopedUiBridge use{ui};
    std::unique_ptr<TestApp> app;
    CMDIFrameWnd* frame = nullptr;
    CZubMultiDocTemplate* tmpl = nullptr;
    fs::path dir;
    std::string folder;
    StoreHooks savedStoreHooks;
    IProjektViews* savedViews = nullptr;
    IViewWindow* savedWindow = InstalledViewWindow();
    SettingsBlock savedSettings = Settings;
    ProjektInfo* wave = nullptr;
    ProjektInfo* vip = nullptr;
    CZub4View* view = nullptr;

    void SetUp() override
    {
        ASSERT_EQ(InitPrim(), 1);
        savedStoreHooks = gStoreHooks;
        savedViews = SetProjektViews(nullptr);
        SetProjektViews(savedViews);
        dir = MakeTestFolder("vip-edit-window_");
        ASSERT_FALSE(dir.empty());
        folder = dir.string() + "/";
        Settings.ObjectDef1 = 0x1653;
        Settings.ObjectDef2 = 0x1002;
        Settings.MouseModeOld = 0;
        Settings.MouseMode = 2;
        Settings.UndoFlags = 0;
        app = std::make_unique<TestApp>();
        frame = new CMDIFrameWnd;
        AfxSetMainWnd(frame);
        app->m_pMainWnd = frame;
        ASSERT_TRUE(frame->LoadFrame(0));
        frame->resize(1100, 560);
        frame->show();
        tmpl = new CZubMultiDocTemplate(
            IDR_WAVE_PROJEKT, [] { return new CZub4Doc; }, [] { return CZubMDIChildWnd::CreateObject(); },
            [] { return new CZub4View; });
        app->AddDocTemplate(tmpl);
        InstallProjektDocument();
        ContinueFlag = 1;
        EnginePlaying = 0;
        MousePress = MousePressRecord{};
        RangeDrag = RangeDragState{};
        RangeDragRunning = 0;
        QApplication::processEvents();
        wave = NewWindow("source.rap", PK_WAVE, 200000, 1);
        ASSERT_NE(wave, nullptr);
        vip = NewWindow("edit.vip", PK_VIP, 400000, 2);
        ASSERT_NE(vip, nullptr);
        view = GetProjektView(vip);
        ASSERT_NE(view, nullptr);
    }

    void TearDown() override
    {
        MousePress = MousePressRecord{};
        RangeDrag = RangeDragState{};
        RangeDragRunning = 0;
        ContinueFlag = 0;
        while (!tmpl->GetDocuments().empty())
            tmpl->GetDocuments().back()->OnCloseDocument();
        QApplication::processEvents();
        ContinueFlag = 1;
        while (ProjektInfo* p = ListFirst<ProjektInfo>(&SysBase->sb_PLProjekts))
            DeleteProjekt(p);
        while (ProjektInfo* p = ListFirst<ProjektInfo>(&SysBase->sb_Projekts))
            DeleteProjekt(p);
        AfxSetMainWnd(nullptr);
        delete frame;
        app->DeleteDocTemplates();
        app.reset();
        gStoreHooks = savedStoreHooks;
        SetProjektViews(savedViews);
        SetViewWindow(savedWindow);
        Settings = savedSettings;
        ExitPrim();
        std::error_code ec;
        fs::remove_all(dir, ec);
    }

    ProjektInfo* NewWindow(const char* name, int32_t kind, int32_t length, int32_t count)
    {
        NewProjektInfo r{};
        r.np_Length = length;
        r.np_Bits = 16;
        r.np_Flags = MEM_RAM;
        r.np_Count = count;
        r.np_Name = name;
        r.np_Directory = folder.c_str();
        r.np_Kind = kind;
        r.np_ShowWindow = 1;
        r.np_SampleRate = 44100;
        r.np_FirstFlaggedTrack = 100;
        r.np_PPQ = 384;
        ProjektInfo* p = CreateProjektWithWindow(&r);
        QApplication::processEvents();
        if (!p)
            return nullptr;
        if (auto* child = dynamic_cast<QMdiSubWindow*>(static_cast<CFrameWnd*>(p->pi_Window)))
            child->showMaximized();
        QApplication::processEvents();
        return p;
    }
    // Every track of the VIP shows the whole VIP and the whole value band.
    void ShowWholeVip()
    {
        for (SampleInfo* t : ListItems<SampleInfo>(vip->pi_Samples))
            for (TrackSectionView& v : t->si_DisplayViews) {
                v.tsv_FirstSample = 0;
                v.tsv_LastSample = vip->pi_Length;
                v.tsv_TopValue = 32767;
                v.tsv_BottomValue = -32768;
            }
        RedrawProjektWindow(vip);
        QApplication::processEvents();
    }
    PlayListEntry* AddObject(int track, int32_t start, int32_t length)
    {
        PlayListEntry* o = CreatePlayListEntry(__FILE__, __LINE__);
        o->pl_Sample = LockSample(GetProjektSample(wave, 0));
        o->pl_Projekt = wave;
        o->pl_SrcStart = 1000;
        o->pl_SrcEnd = 1000 + length;
        o->pl_Start = start;
        o->pl_End = start + length;
        o->pl_OrigPos = start;
        InsertObjectSorted(o, GetProjektSample(vip, track));
        return o;
    }
    TrackSectionView* View(int track) { return &GetProjektSample(vip, track)->si_DisplayViews[0]; }
    // A row in the lower quarter of a track's view: below the volume line, above the handles.
    int Row(int track) { return View(track)->tsv_Top + View(track)->tsv_Height * 3 / 4; }
    void Drag(QPoint from, QPoint to)
    {
        QTest::mousePress(view, Qt::LeftButton, Qt::NoModifier, from);
        QTest::mouseMove(view, QPoint((from.x() + to.x()) / 2, (from.y() + to.y()) / 2));
        QTest::mouseMove(view, to);
        QTest::mouseRelease(view, Qt::LeftButton, Qt::NoModifier, to);
        QApplication::processEvents();
    }
};

} // namespace

TEST_F(VipEditWindowTest, AnObjectDraggedToAnotherTrackAndBack)
{
    PlayListEntry* o = AddObject(0, 100000, 100000);
    ShowWholeVip();
    const int x = SampleToPixel(View(0), 150000);
    ASSERT_GT(View(1)->tsv_Top, View(0)->tsv_Top);

    Drag(QPoint(x, Row(0)), QPoint(x, Row(1)));
    EXPECT_EQ(GetProjektSample(vip, 0)->si_ObjectCount, 0);
    ASSERT_EQ(GetProjektSample(vip, 1)->si_ObjectCount, 1);
    EXPECT_EQ(ListFirst<PlayListEntry>(&GetProjektSample(vip, 1)->si_Objects), o);
    EXPECT_EQ(o->pl_Start, 100000);

    Drag(QPoint(x, Row(1)), QPoint(x + 40, Row(0)));
    ASSERT_EQ(GetProjektSample(vip, 0)->si_ObjectCount, 1);
    EXPECT_EQ(GetProjektSample(vip, 1)->si_ObjectCount, 0);
    EXPECT_EQ(o->pl_Start, 100000 + PixelToSample(View(0), x + 40) - PixelToSample(View(0), x));

    // What the steps drew is what a whole redraw draws.
    const QImage drawn = view->BackBuffer().copy();
    RedrawProjektWindow(vip);
    QApplication::processEvents();
    EXPECT_TRUE(drawn == view->BackBuffer());
}

TEST_F(VipEditWindowTest, TheHeaderButtonsSwitchMuteAndSolo)
{
    Settings.ObjectDef1 |= 0x40;
    ShowWholeVip();
    SampleInfo* track = GetProjektSample(vip, 1);
    const WindowButton& mute = track->si_HeaderElements[2];
    const WindowButton& solo = track->si_HeaderElements[3];
    ASSERT_GT(mute.wb_Height, 0);
    auto click = [&](const WindowButton& b) {
        QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier,
                          QPoint(b.wb_X + b.wb_Width / 2, b.wb_Y + b.wb_Height / 2));
        QApplication::processEvents();
    };
    click(mute);
    EXPECT_EQ(track->si_TrackFlags & kHeaderMute, kHeaderMute);
    EXPECT_EQ(mute.wb_State & 1, 1);
    click(solo);
    EXPECT_EQ(track->si_TrackFlags & kHeaderSolo, kHeaderSolo);
    EXPECT_EQ(GetProjektSample(vip, 0)->si_TrackFlags & kHeaderMutedBySolo, kHeaderMutedBySolo);
    click(mute);
    click(solo);
    EXPECT_EQ(track->si_TrackFlags & (kHeaderMute | kHeaderSolo), 0u);
    EXPECT_EQ(GetProjektSample(vip, 0)->si_TrackFlags & kHeaderMutedBySolo, 0u);
}

TEST_F(VipEditWindowTest, AVolumeCurveIsDrawnFreehand)
{
    Settings.MouseMode = 0x20;
    SampleInfo* track = GetProjektSample(vip, 0);
    track->si_TrackFlags |= 0x4000;
    ShowWholeVip();
    const int x0 = SampleToPixel(View(0), 100000);
    const int top = View(0)->tsv_Top + 5;
    QTest::mousePress(view, Qt::LeftButton, Qt::NoModifier, QPoint(x0, Row(0)));
    for (int i = 1; i <= 10; ++i)
        QTest::mouseMove(view, QPoint(x0 + 10 * i, top + 2 * i));
    QTest::mouseRelease(view, Qt::LeftButton, Qt::NoModifier, QPoint(x0 + 100, top + 20));
    QApplication::processEvents();
    ASSERT_EQ(track->si_VolumeCurveCount, 10);
    int32_t last = INT32_MIN;
    for (PlayListEntry* point : ListItems<PlayListEntry>(track->si_VolumeCurve)) {
        EXPECT_GT(point->pl_Left, last) << "in position order";
        last = point->pl_Left;
    }
    EXPECT_GT(ListFirst<PlayListEntry>(&track->si_VolumeCurve)->pl_Value, 20000) << "drawn near the top";
}
