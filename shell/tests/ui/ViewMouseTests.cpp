// The project window under real mouse, wheel and key events (offscreen): a drag makes the
// range snapped to a grid of 100, the short-click rule decides between cursor and range by the
// injected clock, Shift-click extends, a CD marker drags and keeps its spacing, a drag past the
// right edge scrolls at the timer, the wheel's table, the '-' and '.' tool switches, and the
// scrub speed following the pointer.
#include "shell/ui/ViewMouseQt.h"

#include "store/RecordCopy.h"
#include "edit/RangesMarkers.h"
#include "engine/play/OutputUnits.h"
#include "engine/play/PlayControl.h"
#include "engine/play/PlayCycle.h"
#include "engine/play/Units.h"
#include "platform/Driver.h"
#include "platform/VirtualDevices.h"
#include "platform/testing/DriverWait.h"
#include "platform/ui/Resources.h"
#include "shell/ProjektDoc.h"
#include "shell/tests/ui/ProjektWindowFixture.h"
#include "shell/ViewWindow.h"
#include "store/ProjektViews.h"
#include "store/Settings.h"
#include "shell/ViewKeys.h"
#include "shell/RangeInfo.h"
#include "shell/ViewMouse.h"
#include "shell/Zoom.h"
#include "shell/ui/MainFrame.h"
#include "shell/ui/draw/ViewDraw.h"
#include "shell/ui/Zub4Doc.h"
#include "shell/ui/Zub4View.h"
#include "store/Internal.h"
#include "store/Lists.h"
#include "store/PlayList.h"
#include "store/Projekt.h"
#include "store/SampleInfo.h"
#include "store/SystemBase.h"
#include "store/TrackView.h"

#include <QApplication>
#include <QCursor>
#include <QMdiSubWindow>
#include <QMenu>
#include <QTimer>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <functional>

#include <filesystem>
#include <memory>
#include <string>

namespace fs = std::filesystem;

namespace {

uint32_t Now = 0;
uint32_t TestClock() { return Now; }

class ViewMouseWindowTest : public ProjektWindowFixture {
protected:
    ProjektInfo* project = nullptr;
    CZub4View* view = nullptr;

    void ChooseSettings() override
    {
        Settings.ObjectDef1 = 0x1653;
        Settings.ObjectDef2 = 0x1002;
        Settings.MouseModeOld = 0;
        Settings.MouseMode = 1;
        Settings.ScrubbingMode = 1;
        Settings.UndoFlags = 0;
    }
    // A scrub left running by a failed test would play on into the next.
    void ResetState() override
    {
        PlayWhileHeld = 0;
        PlayActive = 0;
        PlaySpeed = 1.0;
        ClearMouseState();
    }

    void SetUp() override
    {
        ProjektWindowFixture::SetUp();
        if (HasFatalFailure())
            return;
        ViewMouseClock = TestClock;
        Now = 5000;
        project = NewWave(400000);
        ASSERT_NE(project, nullptr);
        view = GetProjektView(project);
        ASSERT_NE(view, nullptr);
        // Ten samples a pixel, so that a grid of 100 is ten pixels wide.
        TrackSectionView* v = View();
        v->tsv_FirstSample = 0;
        v->tsv_LastSample = v->tsv_Width * 10;
        CopySectionSettingsToAllTracks(project, 0);
        RedrawProjektWindow(project);
        project->pi_GridOn = 1;
        project->pi_GridType = 2;
        project->pi_GridSpacing = 100.0;
        project->pi_GridOffset = 0;
    }

    ProjektInfo* NewWave(int32_t length)
    {
        NewProjektInfo r{};
        r.np_Length = length;
        r.np_Bits = 16;
        r.np_Flags = MEM_RAM;
        r.np_Count = 2;
        r.np_Name = "mouse.rap";
        r.np_Directory = folder.c_str();
        r.np_Kind = PK_WAVE;
        r.np_ShowWindow = 1;
        r.np_SampleRate = 44100;
        r.np_PPQ = 384;
        ProjektInfo* p = CreateProjektWithWindow(&r);
        QApplication::processEvents();
        if (!p)
            return nullptr;
        auto* child = dynamic_cast<QMdiSubWindow*>(static_cast<CFrameWnd*>(p->pi_Window));
        if (child)
            child->showMaximized();
        QApplication::processEvents();
        RedrawProjektWindow(p);
        return p;
    }

    TrackSectionView* View(int track = 0)
    {
        return &GetProjektSample(project, track)->si_DisplayViews[0];
    }
    // The pixel of a sample in the first track's view, and a row in the middle of that view.
    int X(int32_t sample) { return SampleToPixel(View(), sample); }
    int Y() { return View()->tsv_Top + View()->tsv_Height / 2; }
    RangeInfo& Range() { return project->pi_RangeInfo; }

    void Press(int x, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        QTest::mousePress(view, Qt::LeftButton, mods, QPoint(x, Y()));
    }
    void MoveTo(int x) { QTest::mouseMove(view, QPoint(x, Y())); }
    void ReleaseAfter(uint32_t ms, int x, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        Now += ms;
        QTest::mouseRelease(view, Qt::LeftButton, mods, QPoint(x, Y()));
    }
    void Wheel(int delta, Qt::KeyboardModifiers mods)
    {
        const QPointF at(X(1000), Y());
        QWheelEvent event(at, view->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, mods,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(view, &event);
    }
};

}  // namespace

TEST_F(ViewMouseWindowTest, ADragMakesTheRangeSnappedToTheGrid)
{
    Press(X(0) + 21);  // sample 210: the nearest line is 200
    EXPECT_EQ(Range().ri_Left, 200);
    EXPECT_EQ(Range().ri_Right, 200);
    MoveTo(X(0) + 60);
    MoveTo(X(0) + 126);  // sample 1260 snaps to 1300
    ReleaseAfter(300, X(0) + 126);
    EXPECT_EQ(Range().ri_Left, 200);
    EXPECT_EQ(Range().ri_Right, 1300);
    // Half a spacing rounds down (a press outside the range: one inside the block just drawn
    // would take hold of it).
    project->pi_RangeInfo.ri_Left = project->pi_RangeInfo.ri_Right = 3000;
    Press(X(0) + 55);  // sample 550
    EXPECT_EQ(Range().ri_Left, 500);
    ReleaseAfter(300, X(0) + 55);
}

TEST_F(ViewMouseWindowTest, TheShortClickRuleDecidesByTheInjectedClock)
{
    project->pi_GridOn = 0;
    struct Case {
        uint32_t ms;
        int dx;
        bool cursor;
    };
    for (const Case c : {Case{99, 9, true}, Case{100, 9, false}, Case{99, 10, false}}) {
        Range().ri_Left = Range().ri_Right = 0;
        const int x = X(0) + 200;
        Press(x);
        MoveTo(x + c.dx);
        ReleaseAfter(c.ms, x + c.dx);
        EXPECT_EQ(Range().ri_Left, 2000) << c.ms << " ms, " << c.dx << " px";
        EXPECT_EQ(Range().ri_Right, c.cursor ? 2000 : 2000 + 10 * c.dx) << c.ms << " ms, " << c.dx << " px";
    }
}

TEST_F(ViewMouseWindowTest, ShiftClickBeyondTheEndExtendsTheRange)
{
    Press(X(0) + 100);
    MoveTo(X(0) + 200);
    ReleaseAfter(300, X(0) + 200);
    ASSERT_EQ(Range().ri_Right, 2000);
    Press(X(0) + 450, Qt::ShiftModifier);
    ReleaseAfter(20, X(0) + 450, Qt::ShiftModifier);
    EXPECT_EQ(Range().ri_Left, 1000);
    EXPECT_EQ(Range().ri_Right, 4500);
}

TEST_F(ViewMouseWindowTest, AMarkerDragsAndKeepsItsCdSpacing)
{
    // 1000 samples a pixel: four seconds are about 176 pixels.
    TrackSectionView* v = View();
    v->tsv_FirstSample = 0;
    project->pi_Length = 2000000;
    v->tsv_LastSample = v->tsv_Width * 1000;
    CopySectionSettingsToAllTracks(project, 0);
    RedrawProjektWindow(project);
    project->pi_GridOn = 0;
    RangeEntryDesc desc{0, 0, 0, 0, "1"};
    PlayListEntry* first = NewCursorEntry(project, &desc);
    desc.rd_Left = desc.rd_Right = 300000;
    desc.rd_Name = "2";
    PlayListEntry* second = NewCursorEntry(project, &desc);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    first->pl_ObjFlags |= 0x200;
    second->pl_ObjFlags |= 0x200;
    const int bar = v->tsv_Top - 10;
    QTest::mousePress(view, Qt::LeftButton, Qt::NoModifier, QPoint(SampleToPixel(v, 300000), bar));
    ASSERT_EQ(RangeDrag.rd_Marker, second);
    // Too close to the first track marker: it stays.
    QTest::mouseMove(view, QPoint(SampleToPixel(v, 90000), bar));
    EXPECT_EQ(second->pl_From, 300000);
    QTest::mouseMove(view, QPoint(SampleToPixel(v, 400000), bar));
    const int32_t moved = second->pl_From;
    EXPECT_GT(moved, 390000);
    EXPECT_EQ(moved % 588, 0);  // whole CD frames at 44.1 kHz
    Now += 500;
    QTest::mouseRelease(view, Qt::LeftButton, Qt::NoModifier, QPoint(SampleToPixel(v, 400000), bar));
    EXPECT_EQ(Range().ri_Left, moved);
    EXPECT_EQ(Range().ri_Right, moved);
}

TEST_F(ViewMouseWindowTest, ADragPastTheRightEdgeScrollsOneVisibleWidthPerTick)
{
    project->pi_GridOn = 0;
    TrackSectionView* v = View();
    const int32_t width = v->tsv_LastSample - v->tsv_FirstSample;
    Press(X(0) + 300);
    EXPECT_EQ(DragAutoScrollState[0] & 0xFF, 1u);
    QTest::mouseMove(view, QPoint(v->tsv_Left + v->tsv_Width + v->tsv_Width / 2, Y()));
    ViewAutoScrollTick();  // what the main frame's timer runs while the press is active
    EXPECT_EQ(v->tsv_FirstSample, width);
    EXPECT_EQ(v->tsv_LastSample, 2 * width);
    EXPECT_EQ(View(1)->tsv_FirstSample, width);
    ViewAutoScrollTick();  // what the main frame's timer runs while the press is active
    EXPECT_EQ(v->tsv_FirstSample, 2 * width);
    // The dragged edge moved along with the view.
    EXPECT_EQ(Range().ri_Right, 3000 + 2 * width);
    ReleaseAfter(300, v->tsv_Left + v->tsv_Width + v->tsv_Width / 2);
    EXPECT_EQ(DragAutoScrollState[0] & 0xFF, 0u);
    EXPECT_EQ(Range().ri_Left, 3000);
    EXPECT_EQ(Range().ri_Right, 3000 + 2 * width);
}

TEST_F(ViewMouseWindowTest, TheWheelTable)
{
    TrackSectionView* v = View();
    v->tsv_FirstSample = 100000;
    v->tsv_LastSample = 100000 + v->tsv_Width * 10;
    CopySectionSettingsToAllTracks(project, 0);
    const int32_t width = v->tsv_LastSample - v->tsv_FirstSample;

    Wheel(120, Qt::ControlModifier);  // Ctrl: zoom in
    EXPECT_EQ(v->tsv_LastSample - v->tsv_FirstSample, width / 2);
    Wheel(-120, Qt::ControlModifier);  // and out again
    EXPECT_EQ(v->tsv_LastSample - v->tsv_FirstSample, width);

    const int32_t first = v->tsv_FirstSample;
    Wheel(-120, Qt::NoModifier);  // plain: a step to the right
    EXPECT_GT(v->tsv_FirstSample, first);
    EXPECT_EQ(v->tsv_LastSample - v->tsv_FirstSample, width);
    Wheel(120, Qt::NoModifier);
    EXPECT_EQ(v->tsv_FirstSample, first);

    const float band = v->tsv_TopValue - v->tsv_BottomValue;
    Wheel(120, Qt::ShiftModifier);  // Shift on a wave project: the value band
    EXPECT_LT(v->tsv_TopValue - v->tsv_BottomValue, band);
    const float top = v->tsv_TopValue;
    Wheel(120, Qt::ShiftModifier | Qt::ControlModifier);  // both: half a band up
    EXPECT_GT(v->tsv_TopValue, top);
    Wheel(-120, Qt::ShiftModifier | Qt::ControlModifier);
    EXPECT_FLOAT_EQ(v->tsv_TopValue, top);
}

TEST_F(ViewMouseWindowTest, MinusAndPeriodSwitchTheToolWhileHeld)
{
    view->setFocus();
    QTest::keyPress(view, Qt::Key_Minus);
    EXPECT_EQ(Settings.MouseMode, 4);
    QTest::keyRelease(view, Qt::Key_Minus);
    EXPECT_EQ(Settings.MouseMode, 1);
    QTest::keyPress(view, Qt::Key_Period);
    EXPECT_EQ(Settings.MouseMode, 2);
    // Released during a drag, the switch back waits for the button.
    Press(X(0) + 100);
    QTest::keyRelease(view, Qt::Key_Period);
    EXPECT_EQ(Settings.MouseMode, 2);
    ReleaseAfter(300, X(0) + 100);
    EXPECT_EQ(Settings.MouseMode, 1);
    // From another tool the keys do nothing.
    Settings.MouseMode = 2;
    QTest::keyPress(view, Qt::Key_Minus);
    QTest::keyRelease(view, Qt::Key_Minus);
    EXPECT_EQ(Settings.MouseMode, 2);
}

TEST_F(ViewMouseWindowTest, TheScrubSpeedFollowsThePointerWhilePlayingWithTheHeldKey)
{
    // Playing with the held key (the engine's state set directly: no device is opened here).
    PlayActive = 1;
    PlayWhileHeld = 1;
    TrackSectionView* v = View();
    const int middle = v->tsv_Left + v->tsv_Width / 2;
    const int quarter = v->tsv_Width / 4;
    QTest::mouseMove(view, QPoint(middle + quarter, Y()));
    EXPECT_DOUBLE_EQ(PlaySpeed, 1.0);
    QTest::mouseMove(view, QPoint(middle - quarter / 2, Y()));
    EXPECT_NEAR(PlaySpeed, -0.5, 0.01);
    QTest::mouseMove(view, QPoint(middle, Y()));
    EXPECT_DOUBLE_EQ(PlaySpeed, 0.0);
    QTest::mouseMove(view, QPoint(v->tsv_Left + v->tsv_Width, Y()));
    EXPECT_DOUBLE_EQ(PlaySpeed, 2.0);
    // Not held: the pointer leaves the speed alone.
    PlayWhileHeld = 0;
    QTest::mouseMove(view, QPoint(middle, Y()));
    EXPECT_DOUBLE_EQ(PlaySpeed, 2.0);
}

TEST_F(ViewMouseWindowTest, InsertPlaysWhileHeldAndLeavesACursorWhereItStopped)
{
    DriverShutdown();
    ResetVirtualDevices();
    DriverInit(DriverInitVirtualOnly);
    VirtualWaveOutConfig(0).pace = VirtualPace::Fast;
    SetDriverMessageHandler([](const DriverMessage& m, void*) { DispatchOutputMessage(m); }, nullptr);
    Settings.PlayDevice = 0;
    Settings.RamBuffer = 441;
    Settings.ScrubbingMode = 0;
    for (int32_t i = 0; i < AOUCount; ++i) {
        AOUTable[i] = PU{};
        AOUTable[i].pu_Unit = i;
    }
    Range().ri_Left = Range().ri_Right = 1000;
    // The pointer away from the tracks: over a track it would scrub (and stand still on the
    // cursor it was moved to).
    QCursor::setPos(view->mapToGlobal(QPoint(0, 0)));
    auto key = [this](QEvent::Type type, bool repeat) {
        QKeyEvent event(type, Qt::Key_Insert, Qt::NoModifier, QString(), repeat);
        QApplication::sendEvent(view, &event);
    };
    key(QEvent::KeyPress, false);
    EXPECT_TRUE(PlayActive);
    EXPECT_EQ(PlayWhileHeld, 1);
    // The device plays on its own thread: pump its messages until the cursor has moved.
    EXPECT_TRUE(drivertest::PumpUntil([this] { return GetPlayPosition(project) > 1000; }));
    const int32_t before = GetPlayPosition(project);
    EXPECT_GT(before, 1000);
    // A held key's repeats start nothing anew.
    key(QEvent::KeyPress, true);
    EXPECT_TRUE(PlayActive);
    EXPECT_GE(GetPlayPosition(project), before);
    for (int i = 0; i < 5; ++i)
        PumpDriverMessages();
    const int32_t stop = GetPlayPosition(project);
    key(QEvent::KeyRelease, false);
    EXPECT_FALSE(PlayActive);
    EXPECT_EQ(PlayWhileHeld, 0);
    EXPECT_EQ(Range().ri_Left, stop);
    EXPECT_EQ(Range().ri_Right, stop);
    EXPECT_DOUBLE_EQ(PlaySpeed, 1.0);
    CloseAllAOU();
    SetDriverMessageHandler(nullptr, nullptr);
    DriverShutdown();
    ResetVirtualDevices();
}

// A scroll step that moves the cursor while the project plays plays on from the new cursor: the
// cursor lands behind what plays, so only a restart brings the play position back to it.
TEST_F(ViewMouseWindowTest, AScrollStepThatMovesTheCursorRestartsPlayback)
{
    DriverShutdown();
    ResetVirtualDevices();
    DriverInit(DriverInitVirtualOnly);
    VirtualWaveOutConfig(0).pace = VirtualPace::Fast;
    SetDriverMessageHandler([](const DriverMessage& m, void*) { DispatchOutputMessage(m); }, nullptr);
    Settings.PlayDevice = 0;
    Settings.RamBuffer = 441;
    for (int32_t i = 0; i < AOUCount; ++i) {
        AOUTable[i] = PU{};
        AOUTable[i].pu_Unit = i;
    }
    auto pumpUntil = [this](auto done) {
        EXPECT_TRUE(drivertest::PumpUntil([&] { return done(GetPlayPosition(project)); }));
    };
    Range().ri_Left = Range().ri_Right = 200000;
    CurrentProjekt = project;
    ASSERT_EQ(TogglePlay(project, 0), 1);
    ASSERT_TRUE(PlayActive);
    pumpUntil([](int32_t at) { return at > 200000; });
    const int32_t playing = GetPlayPosition(project);
    ASSERT_GT(playing, 200000);

    TrackSectionView* v = View();
    v->tsv_FirstSample = 12000;
    v->tsv_LastSample = 12000 + v->tsv_Width * 10;
    CopySectionSettingsToAllTracks(project, 0);
    ScrollViewStepLeft(project, 1);
    const int32_t cursor = Range().ri_Left;
    ASSERT_LT(cursor, 100000);
    EXPECT_TRUE(PlayActive);
    pumpUntil([cursor](int32_t at) { return at >= cursor; });
    EXPECT_GE(GetPlayPosition(project), cursor);
    EXPECT_LT(GetPlayPosition(project), playing);

    StopPlay();
    EXPECT_TRUE(drivertest::PumpUntil([] { return AllAOUBuffersBack() != 0; }));
    CurrentProjekt = nullptr;
    CloseAllAOU();
    SetDriverMessageHandler(nullptr, nullptr);
    DriverShutdown();
    ResetVirtualDevices();
}

// A marker or stored range recalled while the project plays: playback goes on from there.
TEST_F(ViewMouseWindowTest, RecallingAMarkerOrRangeWhilePlayingPlaysOnFromIt)
{
    DriverShutdown();
    ResetVirtualDevices();
    DriverInit(DriverInitVirtualOnly);
    VirtualWaveOutConfig(0).pace = VirtualPace::Fast;
    SetDriverMessageHandler([](const DriverMessage& m, void*) { DispatchOutputMessage(m); }, nullptr);
    Settings.PlayDevice = 0;
    Settings.RamBuffer = 441;
    for (int32_t i = 0; i < AOUCount; ++i) {
        AOUTable[i] = PU{};
        AOUTable[i].pu_Unit = i;
    }
    // The output's buffers come back on a thread of its own; on a loaded machine any number of
    // turns may pass before the position moves.
    auto pumpUntil = [this](auto done) {
        return drivertest::PumpUntil([this, &done] { return done(GetPlayPosition(project)); });
    };
    const RangeEntryDesc at{30000, 30000, 0, 0, "1"};
    PlayListEntry* marker = NewCursorEntry(project, &at);
    ASSERT_NE(marker, nullptr);
    const RangeEntryDesc stored{60000, 90000, -32768, 32767, "F1"};
    PlayListEntry* range = NewRangeEntry(project, &stored);
    ASSERT_NE(range, nullptr);
    struct Case {
        PlayListEntry* entry;
        bool marker;
        int32_t from;
    };
    for (const Case c : {Case{marker, true, 30000}, Case{range, false, 60000}}) {
        Range().ri_Left = Range().ri_Right = 200000;
        CurrentProjekt = project;
        ASSERT_EQ(TogglePlay(project, 0), 1);
        ASSERT_TRUE(PlayActive);
        ASSERT_TRUE(pumpUntil([](int32_t p) { return p > 200000; }));
        const int32_t playing = GetPlayPosition(project);
        ASSERT_GT(playing, 200000);
        if (c.marker)
            SetRangeFromMarker(project, c.entry);
        else
            SetRangeFromEntry(project, c.entry);
        EXPECT_TRUE(PlayActive);
        ASSERT_TRUE(pumpUntil([&c](int32_t p) { return p >= c.from; })) << c.marker;
        EXPECT_GE(GetPlayPosition(project), c.from) << c.marker;
        EXPECT_LT(GetPlayPosition(project), playing) << c.marker;
        StopPlay();
        // The next case's play needs the device free: every buffer back.
        ASSERT_TRUE(drivertest::PumpUntil([] { return AllAOUBuffersBack() != 0; })) << c.marker;
    }
    CurrentProjekt = nullptr;
    CloseAllAOU();
    SetDriverMessageHandler(nullptr, nullptr);
    DriverShutdown();
    ResetVirtualDevices();
}

TEST_F(ViewMouseWindowTest, TheRightButtonOpensTheMenuOfWhatLiesUnderIt)
{
    ASSERT_TRUE(InitResources());
    // The menu that pops up is read and closed from a timer (QMenu::exec is modal).
    auto shownMenu = [this](QPoint at) {
        QStringList texts;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&texts, &poll] {
            if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
                // A submenu's commands count as the menu's, behind the submenu's title.
                std::function<void(QMenu*)> collect = [&](QMenu* m) {
                    for (QAction* a : m->actions()) {
                        if (a->menu()) {
                            texts << a->text();
                            collect(a->menu());
                        } else if (!a->isSeparator()) {
                            texts << QString::number(a->data().toUInt());
                        }
                    }
                };
                collect(menu);
                poll.stop();
                menu->close();
            }
        });
        poll.start(5);
        QTest::mousePress(view, Qt::RightButton, Qt::NoModifier, at);
        QTest::mouseRelease(view, Qt::RightButton, Qt::NoModifier, at);
        poll.stop();
        return texts;
    };
    // Over a track of a wave project: the wave project's menu, with the range commands.
    const QStringList track = shownMenu(QPoint(X(0) + 50, Y()));
    EXPECT_TRUE(track.contains("32781")) << track.join(' ').toStdString();
    // Over the marker bar: the marker menu.
    const QStringList bar = shownMenu(QPoint(X(0) + 50, View()->tsv_Top - 10));
    EXPECT_TRUE(bar.contains("32978")) << bar.join(' ').toStdString();
    EXPECT_FALSE(bar.contains("32781"));
    // Over the time ruler of a window that shows its grid: the ruler's time units and grid
    // line styles, each in its submenu.
    project->pi_GridShown = 1;
    const QStringList ruler = shownMenu(QPoint(X(0) + 50, View()->tsv_Top - 8));
    project->pi_GridShown = 0;
    const QStringList units = {"&Maßeinheiten", "32884", "32885", "32886", "32887", "32888", "33505", "32889", "33152"};
    const QStringList styles = {"Gitter&darstellung", "32892", "32893", "32894", "32895", "32896", "33363"};
    EXPECT_EQ(ruler.mid(0, units.size()), units) << ruler.join(' ').toStdString();
    EXPECT_EQ(ruler.mid(units.size(), styles.size()), styles) << ruler.join(' ').toStdString();
    EXPECT_TRUE(ruler.contains("33048"));
}

// A range dragged diagonally (its time and value edges moving at every step, growing and
// shrinking) leaves on the back buffer exactly what a whole redraw draws: no pixel of the
// rectangle inverted once too often at its corners.
TEST_F(ViewMouseWindowTest, ADiagonalDragLeavesTheRangeAsAWholeRedrawDrawsIt)
{
    project->pi_GridOn = 0;
    project->pi_FullHeightRanges = 0;
    const int x0 = X(0) + 100, y0 = View()->tsv_Top + 10;
    QTest::mousePress(view, Qt::LeftButton, Qt::NoModifier, QPoint(x0, y0));
    const QPoint steps[] = {{x0 + 7, y0 + 5},   {x0 + 20, y0 + 12}, {x0 + 33, y0 + 31}, {x0 + 25, y0 + 22},
                            {x0 + 41, y0 + 18}, {x0 + 41, y0 + 40}, {x0 + 12, y0 + 3},  {x0 + 60, y0 + 37}};
    for (const QPoint& p : steps)
        QTest::mouseMove(view, p);
    Now += 300;
    QTest::mouseRelease(view, Qt::LeftButton, Qt::NoModifier, steps[std::size(steps) - 1]);
    ASSERT_NE(Range().ri_Left, Range().ri_Right);
    ASSERT_NE(Range().ri_Top, Range().ri_Bottom);
    const QImage dragged = view->BackBuffer().copy();
    RedrawProjektWindow(project);
    const QImage whole = view->BackBuffer();
    ASSERT_EQ(dragged.size(), whole.size());
    int differing = 0;
    QPoint first(-1, -1);
    for (int y = 0; y < whole.height(); ++y)
        for (int x = 0; x < whole.width(); ++x)
            if (dragged.pixel(x, y) != whole.pixel(x, y)) {
                if (!differing)
                    first = QPoint(x, y);
                ++differing;
            }
    EXPECT_EQ(differing, 0) << "first at " << first.x() << "," << first.y();
}
