// A VIP window under real mouse events (offscreen): an object dragged to another track and back
// lands there and the window shows what a whole redraw shows; while it is dragged, and while a
// lasso is drawn, the picture stays as it was but for inverted outlines; a volume curve is
// drawn freehand; the track headers' mute and solo buttons switch their tracks, their sliders
// are dragged, the "?" button opens the track dialog and the device buttons their menus.
#include "BuildPaths.h"

#include "effects/PlugInChains.h"
#include "effects/ui/PlugInDialog.h"
#include "engine/EngineParticipant.h"
#include "engine/play/PlayControl.h"
#include "engine/plugins/PlugInChain.h"
#include "platform/Driver.h"
#include "platform/testing/ui/ModalScript.h"
#include "platform/ui/Resources.h"
#include "shell/ObjectMouse.h"
#include "shell/ProjektDoc.h"
#include "shell/tests/ui/ProjektWindowFixture.h"
#include "shell/tests/ui/ProjektWindowTesting.h"
#include "shell/SectionRulers.h"
#include "shell/TrackHeaders.h"
#include "shell/ViewMouse.h"
#include "shell/WindowButtons.h"
#include "shell/Zoom.h"
#include "shell/ui/commands/WaveEditCommands.h"
#include "shell/ui/dialogs/TrackSettingsDlg.h"
#include "shell/ui/UiBridgeQt.h"
#include "shell/ui/draw/ViewDraw.h"
#include "shell/ui/ViewMouseQt.h"
#include "shell/ui/Zub4Doc.h"
#include "shell/ui/Zub4View.h"
#include "store/Internal.h"
#include "store/PlayList.h"
#include "store/ProjektFile.h"
#include "store/ProjektParticipants.h"
#include "store/Projekt.h"
#include "shell/ViewWindow.h"
#include "store/ProjektViews.h"
#include "store/RecordCopy.h"
#include "store/SampleInfo.h"
#include "store/SampleOps.h"
#include "store/Settings.h"
#include "store/SystemBase.h"
#include "store/TrackView.h"
#include "store/VPointer.h"
#include "store/VipUndoBase.h"

#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTimer>
#include <QMdiSubWindow>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <tuple>
#include <vector>
#include <memory>
#include <string>

namespace fs = std::filesystem;

namespace {

// Each test gets a wave project as the source of its objects and a VIP with two tracks to edit;
// view is the VIP's view and receives the mouse events. The tests set up objects, call
// ShowWholeVip and only then turn sample positions into pixels, because the pixel positions depend
// on the section shown.
class VipEditWindowTest : public ProjektWindowFixture {
protected:
    ProjektInfo* wave = nullptr;
    ProjektInfo* vip = nullptr;
    CZub4View* view = nullptr;

    // Fixed settings give every test the same mouse mode and no undo. A test that needs something
    // else changes it in its own body: the undo tests add kUndoFlagVip, the track header tests add
    // the 0x40 bit to ObjectDef1.
    void ChooseSettings() override
    {
        Settings.ObjectDef1 = 0x1653;
        Settings.ObjectDef2 = 0x1002;
        Settings.MouseModeOld = 0;
        Settings.MouseMode = 2;
        Settings.UndoFlags = 0;
    }
    void ResetState() override { ClearMouseState(); }

    void SetUp() override
    {
        ProjektWindowFixture::SetUp();
        // A fatal assertion in the base SetUp leaves only that function, so it has to be asked for
        // here before windows are opened on a half-built fixture.
        if (HasFatalFailure())
            return;
        wave = NewWindow("source.rap", PK_WAVE, 200000, 1);
        ASSERT_NE(wave, nullptr);
        vip = NewWindow("edit.vip", PK_VIP, 400000, 2);
        ASSERT_NE(vip, nullptr);
        view = GetProjektView(vip);
        ASSERT_NE(view, nullptr);
    }

    ProjektInfo* NewWindow(const char* name, int32_t kind, int32_t length, int32_t count)
    {
        return OpenTestWindow(folder, name, kind, length, count, MEM_RAM, true);
    }
    // Every track of the VIP shows the whole VIP and the whole value band.
    void ShowWholeVip()
    {
        // The view fields are written directly, which draws nothing by itself; the redraw and the
        // event processing that follow bring the picture up to date before a test reads it. With
        // the VIP's 400000 samples shown, sample 100000 lies a quarter of the way across the
        // track.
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
    // Puts a piece of the wave on a track of the VIP. AddObject(0, 100000, 100000) plays source
    // samples 1000 to 101000 and lies at 100000 to 200000 on the first track. The insert keeps the
    // track's object list sorted, and the returned pointer lets a test check that a drag moved
    // this very entry.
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
    // Points into the track itself, so what is read through it follows later layout changes; only
    // the first section of a track is used.
    TrackSectionView* View(int track) { return &GetProjektSample(vip, track)->si_DisplayViews[0]; }
    // A row in the lower quarter of a track's view: below the volume line, above the handles.
    int Row(int track) { return View(track)->tsv_Top + View(track)->tsv_Height * 3 / 4; }
    // Sends a whole left-button drag with one step halfway, so the drag code sees a move before
    // the one that reaches the target. The events are processed at the end, so callers can compare
    // the back buffer straight away.
    void Drag(QPoint from, QPoint to)
    {
        QTest::mousePress(view, Qt::LeftButton, Qt::NoModifier, from);
        QTest::mouseMove(view, QPoint((from.x() + to.x()) / 2, (from.y() + to.y()) / 2));
        QTest::mouseMove(view, to);
        QTest::mouseRelease(view, Qt::LeftButton, Qt::NoModifier, to);
        QApplication::processEvents();
    }
};

// Whether every pixel in which b differs from a is a's pixel inverted (the figures the drags
// draw); the number of such pixels in *count.
bool OnlyInverted(const QImage& a, const QImage& b, int* count)
{
    *count = 0;
    // Pictures of different size have no pixels to pair, so they fail with a count of 0.
    if (a.size() != b.size())
        return false;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            // Inverting changes every colour, so equal pixels are ones the figure did not touch,
            // or touched an even number of times.
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            if (p == q)
                continue;
            // Only the three colour bytes are compared and alpha is ignored: 0x102030 has to have
            // become 0xEFDFCF.
            if ((q & 0xFFFFFFu) != (~p & 0xFFFFFFu))
                return false;
            // The count covers the whole picture only when the function returns true; at the first
            // foreign pixel it stops with what it has so far.
            ++*count;
        }
    return true;
}

} // namespace

TEST_F(VipEditWindowTest, ADraggedObjectShowsAsInvertedOutlinesOverTheUnchangedPicture)
{
    // The object covers samples 100000 to 200000, so the press at 150000 takes it in the middle,
    // well away from its edges.
    AddObject(0, 100000, 100000);
    ShowWholeVip();
    const int x = SampleToPixel(View(0), 150000);
    // Selected first, so that the press changes no selection marks.
    QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, QPoint(x, Row(0)));
    QApplication::processEvents();
    // A deep copy, so that later drawing into the back buffer cannot change the picture compared
    // against.
    const QImage before = view->BackBuffer().copy();

    QTest::mousePress(view, Qt::LeftButton, Qt::NoModifier, QPoint(x, Row(0)));
    QTest::mouseMove(view, QPoint(x + 30, Row(0)));
    QTest::mouseMove(view, QPoint(x + 60, Row(1)));
    QApplication::processEvents();
    // The list is changed while the button is still down: the object already belongs to the second
    // track, although the picture still shows it on the first with an outline over it.
    ASSERT_EQ(GetProjektSample(vip, 1)->si_ObjectCount, 1) << "the object moved with the steps";
    int inverted = 0;
    // The info line at the top shows the dragged object; below it only inversions.
    const QRect tracks(0, View(0)->tsv_Top, before.width(), before.height() - View(0)->tsv_Top);
    EXPECT_TRUE(OnlyInverted(before.copy(tracks), view->BackBuffer().copy(tracks), &inverted))
        << "a track was drawn anew during the drag";
    // A loose lower bound. It only has to rule out a drag that shows nothing, which OnlyInverted
    // alone would accept.
    EXPECT_GT(inverted, 100) << "the outline shows";
    QTest::mouseRelease(view, Qt::LeftButton, Qt::NoModifier, QPoint(x + 60, Row(1)));
    QApplication::processEvents();

    // Taken before the full redraw, so a leftover outline pixel or a track not drawn after the
    // move shows up as a difference.
    const QImage released = view->BackBuffer().copy();
    RedrawProjektWindow(vip);
    QApplication::processEvents();
    EXPECT_TRUE(released == view->BackBuffer()) << "the release left no outline and drew the tracks";
}

TEST_F(VipEditWindowTest, ALassoIsAnInvertedRectangleThatLeavesNothingBehind)
{
    ShowWholeVip();
    const QImage before = view->BackBuffer().copy();
    // The VIP has no objects in this test, so the press hits empty track and starts a lasso
    // instead of a drag. The rectangle reaches from the first track into the second and so crosses
    // the border between them.
    const QPoint from(SampleToPixel(View(0), 50000), Row(0));
    const QPoint to(SampleToPixel(View(1), 250000), Row(1));
    QTest::mousePress(view, Qt::LeftButton, Qt::NoModifier, from);
    QTest::mouseMove(view, (from + to) / 2);
    QTest::mouseMove(view, to);
    QApplication::processEvents();
    int inverted = 0;
    EXPECT_TRUE(OnlyInverted(before, view->BackBuffer(), &inverted));
    // The outline of the rectangle, each of its pixels once.
    const int w = to.x() - from.x() + 1, h = to.y() - from.y() + 1;
    // The two horizontal edges have w pixels each and the vertical ones h - 2, as the corners are
    // already counted: 10 by 5 gives 20 + 6 = 26. A corner inverted twice would look untouched and
    // make the count too small, as would an outline of an earlier step left half erased.
    EXPECT_EQ(inverted, 2 * w + 2 * (h - 2));
    QTest::mouseRelease(view, Qt::LeftButton, Qt::NoModifier, to);
    QApplication::processEvents();
    // The lasso caught nothing, so after the release the whole picture, info line included, must
    // be as it was before the press.
    EXPECT_TRUE(before == view->BackBuffer());
}

TEST_F(VipEditWindowTest, AHeaderSliderIsDraggedByItsKnob)
{
    // The bit is set before ShowWholeVip, so that its redraw already works with it when the
    // header's positions are read below.
    Settings.ObjectDef1 |= 0x40;
    ShowWholeVip();
    SampleInfo* track = GetProjektSample(vip, 0);
    WindowButton* slider = &track->si_VolumeSlider;
    ASSERT_GT(slider->wb_Height, 0) << "the window is too low for the volume slider";
    const int32_t old = track->si_Volume;
    // The knob's left edge can move only by the slider's width less the knob's own width, so this
    // distance stands for the whole value range.
    const int32_t travel = slider->wb_Width - slider->wb_KnobWidth;
    const QPoint grab((slider->wb_KnobLeft + slider->wb_KnobRight) / 2, slider->wb_Y + slider->wb_Height / 2);
    QTest::mousePress(view, Qt::LeftButton, Qt::NoModifier, grab);
    // The knob goes right by an eighth of its travel and then left past the grab point to a
    // quarter on the other side, so the second move covers an eighth plus a quarter.
    QTest::mouseMove(view, grab + QPoint(travel / 8, 0));
    QTest::mouseMove(view, grab - QPoint(travel / 4, 0));
    QTest::mouseRelease(view, Qt::LeftButton, Qt::NoModifier, grab - QPoint(travel / 4, 0));
    QApplication::processEvents();
    const int64_t range = int64_t(slider->wb_Max) - slider->wb_Min;
    // Each mouse move is turned into a value change and rounded on its own, so the expected value
    // is built from the same two divisions. With a range of 100 and a travel of 55 the moves give
    // +10 and -34, together -24, where a single division for the net 13 pixels would give -23.
    const int32_t expected = int32_t(old + range * (travel / 8) / travel - range * (travel / 8 + travel / 4) / travel);
    EXPECT_EQ(track->si_Volume, expected);
    EXPECT_EQ(SliderDrag.sd_Slider, nullptr) << "the release ended the drag";
    EXPECT_EQ(RangeDragRunning, 0) << "the slider's press began no range";

    const QImage released = view->BackBuffer().copy();
    RedrawProjektWindow(vip);
    QApplication::processEvents();
    // Grows to the bounding box of all differing pixels, so a failure tells where the picture is
    // wrong and not only that it is.
    QRect diff;
    for (int y = 0; y < released.height(); ++y)
        for (int x = 0; x < released.width(); ++x)
            if (released.pixel(x, y) != view->BackBuffer().pixel(x, y))
                diff |= QRect(x, y, 1, 1);
    EXPECT_TRUE(diff.isEmpty()) << "differs in " << diff.x() << "," << diff.y() << " " << diff.width() << "x"
                                << diff.height();
}

TEST_F(VipEditWindowTest, TheQuestionButtonOpensTheTrackDialog)
{
    Settings.ObjectDef1 |= 0x40;
    ShowWholeVip();
    SampleInfo* track = GetProjektSample(vip, 1);
    const WindowButton& ask = track->si_HeaderElements[0];
    ASSERT_GT(ask.wb_Height, 0);
    bool shown = false;
    // Set up before the click, since the dialog is modal and the click does not return until it is
    // closed. Widgets of another class are turned down with false; the dialog itself gets a name
    // and its OK button.
    Script({[&](QWidget* w) {
        auto* dlg = dynamic_cast<CTrackSettingsDlg*>(w);
        if (!dlg)
            return false;
        shown = true;
        static_cast<QLineEdit*>(dlg->GetDlgItem(IDC_TRK_NAME))->setText("Bass");
        static_cast<QPushButton*>(dlg->GetDlgItem(IDOK))->click();
        return true;
    }});
    QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier,
                      QPoint(ask.wb_X + ask.wb_Width / 2, ask.wb_Y + ask.wb_Height / 2));
    QApplication::processEvents();
    EXPECT_TRUE(shown);
    EXPECT_STREQ(track->si_TrackName, "Bass");
}

TEST_F(VipEditWindowTest, TheDeviceButtonsOpenTheirMenus)
{
    // Only virtual devices are started, so the menus do not depend on the sound hardware of the
    // machine.
    DriverInit(DriverInitVirtualOnly);
    Settings.ObjectDef1 |= 0x40;
    ShowWholeVip();
    SampleInfo* track = GetProjektSample(vip, 1);
    // Right-clicks the middle of a button and returns the command ids of the menu that opens,
    // without separators. The menu runs its own event loop inside the mouse event, so the reading
    // is done by a timer that fires in that loop and closes the menu, which lets the mouse event
    // return. If no menu opens, the list stays empty and the size check of the caller fails.
    auto menuAt = [&](const WindowButton& b) {
        QList<unsigned> ids;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&ids, &poll] {
            if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
                for (QAction* a : menu->actions())
                    if (!a->isSeparator())
                        ids << a->data().toUInt();
                // Stopped before the close, so no further tick can read a menu that is on its way
                // out and add its ids twice.
                poll.stop();
                menu->close();
            }
        });
        poll.start(5);
        const QPoint at(b.wb_X + b.wb_Width / 2, b.wb_Y + b.wb_Height / 2);
        QTest::mousePress(view, Qt::RightButton, Qt::NoModifier, at);
        QTest::mouseRelease(view, Qt::RightButton, Qt::NoModifier, at);
        poll.stop();
        return ids;
    };
    // This is the same header element that TheHeaderButtonsSwitchMuteAndSolo clicks with the left
    // button for mute; the right button opens the output menu. The track the menu was opened for
    // is kept in the project as its index, here 1.
    const QList<unsigned> outputs = menuAt(track->si_HeaderElements[2]);
    EXPECT_EQ(vip->pi_OutputMenuTrack, 1);
    ASSERT_EQ(outputs.size(), qsizetype(waveOutGetNumDevs()));
    // The output entries are numbered without gaps in device order, so the third device has id
    // 34002.
    for (qsizetype i = 0; i < outputs.size(); ++i)
        EXPECT_EQ(outputs[i], 34000u + unsigned(i));
    const QList<unsigned> inputs = menuAt(track->si_HeaderElements[7]);
    EXPECT_EQ(vip->pi_InputMenuTrack, 1);
    // The input menu lists the devices first and ends with four fixed entries in this order. With
    // two devices it has six entries, and the last four begin at index 2.
    ASSERT_EQ(inputs.size(), qsizetype(waveInGetNumDevs()) + 4);
    EXPECT_EQ(inputs.mid(inputs.size() - 4), (QList<unsigned>{33370, 33369, 33371, 33372}));
    DriverShutdown();
}

TEST_F(VipEditWindowTest, AnObjectIsDraggedFromOneVipWindowIntoAnother)
{
    ProjektInfo* other = NewWindow("other.vip", PK_VIP, 400000, 2);
    ASSERT_NE(other, nullptr);
    CZub4View* otherView = GetProjektView(other);
    // The two VIPs side by side (the wave window minimised out of the way).
    for (QMdiSubWindow* sub : frame->GetMDIClient()->subWindowList())
        if (sub->widget() == static_cast<QWidget*>(GetProjektView(wave)) || sub->isAncestorOf(GetProjektView(wave)))
            sub->showMinimized();
    // With the wave window minimised the tiling has just the two VIP windows to place. It comes
    // before any pixel position is computed, as it changes the size of both views.
    ArrangeMdiTiled(frame->GetMDIClient(), false);
    QApplication::processEvents();
    PlayListEntry* o = AddObject(0, 100000, 100000);
    ShowWholeVip();
    // ShowWholeVip sets only the fixture's own VIP, so the second one is given its full length
    // here. Otherwise the same sample need not be within the part it shows.
    for (SampleInfo* t : ListItems<SampleInfo>(other->pi_Samples))
        for (TrackSectionView& v : t->si_DisplayViews) {
            v.tsv_FirstSample = 0;
            v.tsv_LastSample = other->pi_Length;
        }
    RedrawProjektWindow(other);
    QApplication::processEvents();
    const TrackSectionView* there = &GetProjektSample(other, 1)->si_DisplayViews[0];
    ASSERT_GT(there->tsv_Width, 0);
    const QPoint from(SampleToPixel(View(0), 150000), Row(0));
    const QPoint target(SampleToPixel(there, 150000), there->tsv_Top + there->tsv_Height * 3 / 4);
    // The target point in the pressed view's coordinates (the press keeps the mouse).
    const QPoint to = view->mapFromGlobal(otherView->mapToGlobal(target));
    // The drop point has to lie outside the pressed view, or the drag would end in its own window
    // and the test would not cover the crossing.
    ASSERT_FALSE(view->rect().contains(to)) << "the windows overlap";
    QTest::mousePress(view, Qt::LeftButton, Qt::NoModifier, from);
    // A small step inside the window gets the drag going before the pointer leaves it.
    QTest::mouseMove(view, from + QPoint(10, 0));
    QTest::mouseMove(view, to);
    QTest::mouseRelease(view, Qt::LeftButton, Qt::NoModifier, to);
    QApplication::processEvents();
    EXPECT_EQ(GetProjektSample(vip, 0)->si_ObjectCount, 0);
    ASSERT_EQ(GetProjektSample(other, 1)->si_ObjectCount, 1);
    // The same entry has changed projects; it was moved, not copied.
    EXPECT_EQ(ListFirst<PlayListEntry>(&GetProjektSample(other, 1)->si_Objects), o);
    // Both windows show what a whole redraw shows.
    for (ProjektInfo* p : {vip, other}) {
        const QImage drawn = GetProjektView(p)->BackBuffer().copy();
        RedrawProjektWindow(p);
        QApplication::processEvents();
        EXPECT_TRUE(drawn == GetProjektView(p)->BackBuffer()) << p->pi_Name;
    }
}

TEST_F(VipEditWindowTest, AnObjectDraggedToAnotherTrackAndBack)
{
    PlayListEntry* o = AddObject(0, 100000, 100000);
    ShowWholeVip();
    const int x = SampleToPixel(View(0), 150000);
    ASSERT_GT(View(1)->tsv_Top, View(0)->tsv_Top);

    // Both ends have the same x, so the track changes and the start position must not.
    Drag(QPoint(x, Row(0)), QPoint(x, Row(1)));
    EXPECT_EQ(GetProjektSample(vip, 0)->si_ObjectCount, 0);
    ASSERT_EQ(GetProjektSample(vip, 1)->si_ObjectCount, 1);
    EXPECT_EQ(ListFirst<PlayListEntry>(&GetProjektSample(vip, 1)->si_Objects), o);
    EXPECT_EQ(o->pl_Start, 100000);

    Drag(QPoint(x, Row(1)), QPoint(x + 40, Row(0)));
    ASSERT_EQ(GetProjektSample(vip, 0)->si_ObjectCount, 1);
    EXPECT_EQ(GetProjektSample(vip, 1)->si_ObjectCount, 0);
    // The shift is the difference of two pixel conversions, as each one rounds to a whole sample;
    // multiplying 40 by an average width could be off by a little. In a view 800 pixels wide a
    // pixel is 500 samples and the object moves by 20000.
    EXPECT_EQ(o->pl_Start, 100000 + PixelToSample(View(0), x + 40) - PixelToSample(View(0), x));

    // What the steps drew is what a whole redraw draws.
    const QImage drawn = view->BackBuffer().copy();
    RedrawProjektWindow(vip);
    QApplication::processEvents();
    EXPECT_TRUE(drawn == view->BackBuffer());
}

// A VIP read from a file has its first undo snapshot waiting: the mouse press that starts the
// first drag takes it before the drag moves anything, so undo puts the object back.
TEST_F(VipEditWindowTest, TheFirstDragOfAReadVipIsUndoneExactly)
{
    QtUiBridge bridge; // the program's bridge watches every input event
    Settings.UndoFlags |= kUndoFlagVip;
    PlayListEntry* o = AddObject(0, 100000, 100000);
    ShowWholeVip();
    // Puts the VIP into the state of one just read: no snapshot has been taken, but one is due,
    // which is why the undo count is still 0.
    DeferUndoBase(vip, 0);
    ASSERT_EQ(vip->pi_UndoCount, 0);
    const int x = SampleToPixel(View(0), 150000);

    Drag(QPoint(x, Row(0)), QPoint(x + 40, Row(1)));
    ASSERT_EQ(GetProjektSample(vip, 1)->si_ObjectCount, 1);
    const int32_t moved = o->pl_Start;
    EXPECT_NE(moved, 100000);
    EXPECT_FALSE(UndoBaseWaiting(vip));
    // One snapshot is the state before the drag, taken at the press, and the other the state after
    // it. Were the first taken only once the object had moved, undo would have nothing right to go
    // back to.
    EXPECT_EQ(vip->pi_UndoCount, 2);

    UndoProjekt(vip);
    ASSERT_EQ(GetProjektSample(vip, 0)->si_ObjectCount, 1);
    EXPECT_EQ(GetProjektSample(vip, 1)->si_ObjectCount, 0);
    // The entry is looked up in the track again and not reached through o, so the test does not
    // depend on undo keeping the same entry.
    EXPECT_EQ(ListFirst<PlayListEntry>(&GetProjektSample(vip, 0)->si_Objects)->pl_Start, 100000);
    RedoProjekt(vip);
    ASSERT_EQ(GetProjektSample(vip, 1)->si_ObjectCount, 1);
    EXPECT_EQ(ListFirst<PlayListEntry>(&GetProjektSample(vip, 1)->si_Objects)->pl_Start, moved);
}

TEST_F(VipEditWindowTest, TheHeaderButtonsSwitchMuteAndSolo)
{
    Settings.ObjectDef1 |= 0x40;
    ShowWholeVip();
    SampleInfo* track = GetProjektSample(vip, 1);
    // References into the track, so the button state read after a click is the current one.
    const WindowButton& mute = track->si_HeaderElements[2];
    const WindowButton& solo = track->si_HeaderElements[3];
    ASSERT_GT(mute.wb_Height, 0);
    auto click = [&](const WindowButton& b) {
        QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier,
                          QPoint(b.wb_X + b.wb_Width / 2, b.wb_Y + b.wb_Height / 2));
        QApplication::processEvents();
    };
    // A click has to reach both the track's flag and the lowest state bit of the button.
    click(mute);
    EXPECT_EQ(track->si_TrackFlags & kHeaderMute, kHeaderMute);
    EXPECT_EQ(mute.wb_State & 1, 1);
    click(solo);
    EXPECT_EQ(track->si_TrackFlags & kHeaderSolo, kHeaderSolo);
    // Solo on the second track marks the first one as muted by solo, a mark of its own that the
    // user's mute switch does not set.
    EXPECT_EQ(GetProjektSample(vip, 0)->si_TrackFlags & kHeaderMutedBySolo, kHeaderMutedBySolo);
    // Both switches are taken back in the order they were set. The mark on the other track must go
    // with the solo, or it would stay silent with no button showing why.
    click(mute);
    click(solo);
    EXPECT_EQ(track->si_TrackFlags & (kHeaderMute | kHeaderSolo), 0u);
    EXPECT_EQ(GetProjektSample(vip, 0)->si_TrackFlags & kHeaderMutedBySolo, 0u);
}

TEST_F(VipEditWindowTest, AVolumeCurveIsDrawnFreehand)
{
    // The mode and the track flag are both set before the redraw, so the view is in its drawing
    // state when the press arrives.
    Settings.MouseMode = 0x20;
    SampleInfo* track = GetProjektSample(vip, 0);
    track->si_TrackFlags |= 0x4000;
    ShowWholeVip();
    const int x0 = SampleToPixel(View(0), 100000);
    const int top = View(0)->tsv_Top + 5;
    QTest::mousePress(view, Qt::LeftButton, Qt::NoModifier, QPoint(x0, Row(0)));
    // Ten steps of 10 pixels to the right, each 2 rows lower. With top 5 rows below the view's
    // upper edge, the first point is drawn 7 rows and the last 25 rows below it.
    for (int i = 1; i <= 10; ++i)
        QTest::mouseMove(view, QPoint(x0 + 10 * i, top + 2 * i));
    QTest::mouseRelease(view, Qt::LeftButton, Qt::NoModifier, QPoint(x0 + 100, top + 20));
    QApplication::processEvents();
    // One point for each move. The press, in another row, and the release, at the place of the
    // last move, add nothing to the count.
    ASSERT_EQ(track->si_VolumeCurveCount, 10);
    // Starts at the smallest value, so the first point passes whatever its position; after that
    // each position must be strictly greater, which also rules out two points at one place.
    int32_t last = INT32_MIN;
    for (PlayListEntry* point : ListItems<PlayListEntry>(track->si_VolumeCurve)) {
        EXPECT_GT(point->pl_Left, last) << "in position order";
        last = point->pl_Left;
    }
    // A loose bound, since the exact value of a row depends on the height of the view.
    EXPECT_GT(ListFirst<PlayListEntry>(&track->si_VolumeCurve)->pl_Value, 20000) << "drawn near the top";
}

namespace {
// What an undo step must give back of the arrangement, and what it must leave alone of the mix.
struct ArrangementState {
    // Kept in track order and, within a track, in list order, so two equal arrangements give equal
    // vectors.
    std::vector<std::pair<int, int32_t>> objects; // track and start of each object
    bool operator==(const ArrangementState&) const = default;
};
// The label is the text shown on the volume slider. With it the comparison also catches an undo
// that leaves the value alone but shows an old text.
struct MixState {
    std::vector<std::tuple<int32_t, int32_t, uint32_t, std::string>> tracks; // volume, pan, mute, label
    bool operator==(const MixState&) const = default;
};
} // namespace

// Header changes (volume and pan slider drags, the mute button) interleaved with object drags,
// all through the mouse: every undo and redo gives back the objects of its step and leaves the
// volume, pan, mute switch and header labels as the user last set them (undo and redo are
// routed as their menu commands and keys are).
TEST_F(VipEditWindowTest, UndoOfObjectDragsKeepsTheHeaderSettings)
{
    QtUiBridge bridge;
    Settings.UndoFlags |= kUndoFlagVip;
    Settings.ObjectDef1 |= 0x40;
    AddObject(0, 100000, 50000);
    AddObject(1, 250000, 50000);
    ShowWholeVip();
    // Takes the snapshot of the starting state, so the first object drag has something to be
    // undone to.
    CreateUndoProjekt(vip, 0);

    auto arrangement = [&] {
        ArrangementState s;
        for (int t = 0; t < vip->pi_Mode; ++t)
            for (PlayListEntry* o : ListItems<PlayListEntry>(GetProjektSample(vip, t)->si_Objects))
                s.objects.emplace_back(t, o->pl_Start);
        return s;
    };
    auto mix = [&] {
        MixState s;
        for (SampleInfo* t : ListItems<SampleInfo>(vip->pi_Samples))
            s.tracks.emplace_back(t->si_Volume, t->si_Pan, t->si_TrackFlags & kHeaderMute,
                                  std::string(t->si_VolumeSlider.wb_Label));
        return s;
    };
    // The knob's place is read at each call, because an earlier drag may have moved it. The
    // halfway step is a whole number of pixels: a dx of 15 goes by way of 7.
    auto dragKnob = [&](WindowButton* slider, int dx) {
        const QPoint grab((slider->wb_KnobLeft + slider->wb_KnobRight) / 2, slider->wb_Y + slider->wb_Height / 2);
        QTest::mousePress(view, Qt::LeftButton, Qt::NoModifier, grab);
        QTest::mouseMove(view, grab + QPoint(dx / 2, 0));
        QTest::mouseMove(view, grab + QPoint(dx, 0));
        QTest::mouseRelease(view, Qt::LeftButton, Qt::NoModifier, grab + QPoint(dx, 0));
        QApplication::processEvents();
    };
    // The sample position at is where the mouse presses; it is turned into a pixel at the moment
    // of the call, and the row stays the same, so the object keeps its track.
    auto dragObject = [&](int track, int32_t at, int dx) {
        const int x = SampleToPixel(View(track), at);
        Drag(QPoint(x, Row(track)), QPoint(x + dx, Row(track)));
    };
    SampleInfo* t0 = GetProjektSample(vip, 0);
    SampleInfo* t1 = GetProjektSample(vip, 1);
    ASSERT_GT(t1->si_VolumeSlider.wb_Height, 0);
    // Header changes come before, between and after the object drags, so that the snapshots of the
    // undo steps hold mixes that differ from the final one.
    const std::vector<std::function<void()>> steps = {
        [&] { dragKnob(&t1->si_VolumeSlider, -20); },
        [&] { dragObject(1, 275000, 30); },
        [&] { dragKnob(&t0->si_PanSlider, 15); },
        [&] { dragObject(0, 125000, -25); },
        [&] {
            const WindowButton& mute = t0->si_HeaderElements[2];
            QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier,
                              QPoint(mute.wb_X + mute.wb_Width / 2, mute.wb_Y + mute.wb_Height / 2));
            QApplication::processEvents();
        },
        [&] { dragKnob(&t1->si_VolumeSlider, 8); },
        [&] { dragObject(1, 260000, 12); },
    };
    std::vector<ArrangementState> after{arrangement()}; // after[k]: after the k-th undo step
    for (const auto& step : steps) {
        // Only a step that changes the undo count gets an entry in after. Header changes make no
        // undo step, so the index in after is the number of undo steps taken.
        const int32_t undoBefore = vip->pi_UndoCount;
        step();
        if (vip->pi_UndoCount != undoBefore)
            after.push_back(arrangement());
    }
    ASSERT_EQ(after.size(), 3u) << "two object drags, two undo steps";
    EXPECT_NE(after[1], after[0]);
    EXPECT_NE(after[2], after[1]);
    // The mix after all steps. Every undo and redo below is compared with this one and not with
    // the mix at the time of the snapshot.
    const MixState last = mix();
    // These three checks make sure the header settings have left their starting values; if they
    // had not, keeping them would prove nothing.
    EXPECT_NE(std::get<0>(last.tracks[1]), 32767) << "the volume slider moved";
    EXPECT_NE(std::get<1>(last.tracks[0]), 0) << "the pan slider moved";
    EXPECT_NE(std::get<2>(last.tracks[0]), 0u) << "track 1 is muted";

    // The last entry is the present state, so the way back begins one before it: with three
    // entries k runs 1, 0. The counter is signed because an unsigned one could not fall below 0 to
    // end the loop.
    for (int k = int(after.size()) - 2; k >= 0; --k) {
        ASSERT_TRUE(ExecuteRoutedCommand(frame, ID_UNDO));
        QApplication::processEvents();
        EXPECT_EQ(arrangement(), after[size_t(k)]) << "undo to step " << k;
        EXPECT_EQ(mix(), last) << "undo to step " << k;
    }
    // Goes forward again through the same states, 1 and then 2, up to the arrangement the steps
    // ended with.
    for (size_t k = 1; k < after.size(); ++k) {
        ASSERT_TRUE(ExecuteRoutedCommand(frame, ID_REDO));
        QApplication::processEvents();
        EXPECT_EQ(arrangement(), after[k]) << "redo to step " << k;
        EXPECT_EQ(mix(), last) << "redo to step " << k;
    }
}

// Universal mode: the upper half of a track, captioned as the range area, draws a time range over
// an object (shown as a block over the whole value band) and leaves the object where it is; the
// lower half still moves the object.
TEST_F(VipEditWindowTest, TheUpperHalfDrawsATimeRangeOverAnObjectInUniversalMode)
{
    Settings.MouseMode = 0x806;
    PlayListEntry* o = AddObject(0, 100000, 200000);
    ShowWholeVip();
    const int x0 = SampleToPixel(View(0), 150000);
    const int x1 = SampleToPixel(View(0), 220000);
    const int upper = View(0)->tsv_Top + View(0)->tsv_Height / 4;
    // A mouse position is a whole pixel, so a range edge can miss the wanted sample by up to the
    // samples of one pixel, which is the tolerance used below.
    const int32_t perPixel = PixelToSample(View(0), x0 + 1) - PixelToSample(View(0), x0);

    // Both ends lie over the object, which covers 100000 to 300000, and the release is 2 rows off
    // the press, as a hand would do it; that must not narrow the range to a value band.
    Drag(QPoint(x0, upper), QPoint(x1, upper + 2));
    EXPECT_EQ(o->pl_Start, 100000) << "the object stays";
    const RangeInfo& r = vip->pi_RangeInfo;
    EXPECT_NEAR(r.ri_Left, 150000, perPixel);
    EXPECT_NEAR(r.ri_Right, 220000, perPixel);
    EXPECT_GE(r.ri_Top, 32767);
    EXPECT_LE(r.ri_Bottom, -32768);

    // The same x, pressed at three quarters of the height, now takes hold of the object.
    Drag(QPoint(x0, Row(0)), QPoint(x0 + 30, Row(0)));
    EXPECT_EQ(o->pl_Start, 100000 + PixelToSample(View(0), x0 + 30) - PixelToSample(View(0), x0));
}

// In a wave window a horizontal drag marks a time range over the whole value band; a drag that
// leaves the press row by ten pixels or more marks the value band between press and release.
TEST_F(VipEditWindowTest, AHorizontalDragInAWaveWindowMarksABlock)
{
    CZub4View* waveView = GetProjektView(wave);
    ASSERT_NE(waveView, nullptr);
    ASSERT_EQ(wave->pi_VerticalLock, 0);
    TrackSectionView* v = &GetProjektSample(wave, 0)->si_DisplayViews[0];
    const int y = v->tsv_Top + v->tsv_Height / 3;
    const int x = v->tsv_Left + 40;
    // The fixture's Drag sends its events to the VIP's view, so the wave window needs its own.
    auto drag = [&](QPoint from, QPoint to) {
        QTest::mousePress(waveView, Qt::LeftButton, Qt::NoModifier, from);
        QTest::mouseMove(waveView, (from + to) / 2);
        QTest::mouseMove(waveView, to);
        QTest::mouseRelease(waveView, Qt::LeftButton, Qt::NoModifier, to);
        QApplication::processEvents();
    };
    // 3 rows off the press is under the limit of ten, so the range spans the whole value band.
    drag(QPoint(x, y), QPoint(x + 80, y + 3));
    EXPECT_LT(wave->pi_RangeInfo.ri_Left, wave->pi_RangeInfo.ri_Right);
    EXPECT_GE(wave->pi_RangeInfo.ri_Top, 32767);
    EXPECT_LE(wave->pi_RangeInfo.ri_Bottom, -32768);

    // 30 rows off is over the limit. Values fall as rows go down the screen, so the press row
    // gives the top of the band and the release row the bottom.
    drag(QPoint(x, y), QPoint(x + 80, y + 30));
    EXPECT_EQ(wave->pi_RangeInfo.ri_Top, int32_t(PixelToValue(v, y)));
    EXPECT_EQ(wave->pi_RangeInfo.ri_Bottom, int32_t(PixelToValue(v, y + 30)));
}

namespace {

// A right click into a track of the VIP offers that track's plug-in chain ("Effekt-Kette..."):
// its window opens on the track's chain, a plug-in double-clicked in the installed list joins
// the chain, and the chain is saved with the VIP and is there again when the file is opened.
class VipTrackChainTest : public VipEditWindowTest {
protected:
    // The tracks' mix records and their chains come with these; the effects' one first.
    ScopedProjektParticipant effects{&EffectsProjektParticipant()};
    // Members are built in the order they are declared, and before SetUp runs, so both
    // participants are there when the windows are opened. They go in reverse order after TearDown.
    ScopedProjektParticipant engine{&EngineProjektParticipant()};

    // The plug-in host is started once for the whole suite and not for each test.
    static void SetUpTestSuite() { StartPlugInHost(); }
    static void TearDownTestSuite() { StopPlugInHost(); }

    void TearDown() override
    {
        // The chains go while their projects still exist, and for every open project, since the
        // test also opens the saved file as a second one.
        for (ProjektInfo* p : ListItems<ProjektInfo>(SysBase->sb_Projekts))
            DestroyProjectChains(p);
        QApplication::processEvents();
        // Qt does not run deferred deletes from a plain processEvents outside an event loop, so
        // they are sent explicitly; windows closed with deleteLater are then really gone before
        // the base class takes down the rest.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        VipEditWindowTest::TearDown();
    }

    // Plug-in numbers start at 1, which leaves 0 free to say that the plug-in is not there.
    static int32_t NumberOf(const char* uri)
    {
        for (int32_t n = 1; n < GetPlugInCount(); ++n)
            if (GetPlugInUri(n) == uri)
                return n;
        return 0;
    }
};

TEST_F(VipTrackChainTest, TheTrackMenuOpensTheTracksChainWhichIsSavedWithTheVip)
{
    const int32_t amp = NumberOf("http://plugin.org.uk/swh-plugins/amp");
    // Without this plug-in there is nothing to put into the chain, so the test is skipped and not
    // failed.
    if (amp == 0)
        GTEST_SKIP() << "the swh LV2 set is not installed";
    ASSERT_TRUE(InitResources());
    ShowWholeVip();
    SampleInfo* track = GetProjektSample(vip, 1);
    // The chain hangs on the track's mix record, which is dereferenced below, so it must exist
    // first.
    ASSERT_NE(track->si_MixTrack, nullptr);
    const TrackSectionView& v = track->si_DisplayViews[0];
    const QPoint at(v.tsv_Left + v.tsv_Width / 2, v.tsv_Top + v.tsv_Height / 2);

    // The menu is read and its entry chosen with the keyboard from a timer (exec is modal).
    bool offered = false, enabled = false;
    QString text;
    QTimer poll;
    // Fires inside the menu's own event loop while the mouse event is still waiting. It does
    // nothing until a menu is open, and then stops itself so the keys are sent only once.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu)
            return;
        poll.stop();
        for (QAction* a : menu->actions())
            if (a->data().toUInt() == 33437) {
                offered = true;
                enabled = a->isEnabled();
                text = a->text();
                menu->setActiveAction(a);
            }
        // Return runs the entry made active above. Escape closes the menu if the entry is not
        // offered or is disabled, so the mouse event returns and the assertions below can report
        // it.
        QTest::keyClick(menu, offered && enabled ? Qt::Key_Return : Qt::Key_Escape);
    });
    poll.start(5);
    QTest::mousePress(view, Qt::RightButton, Qt::NoModifier, at);
    QTest::mouseRelease(view, Qt::RightButton, Qt::NoModifier, at);
    poll.stop();
    QApplication::processEvents();
    ASSERT_TRUE(offered) << "the track menu has no chain entry";
    ASSERT_TRUE(enabled);
    EXPECT_EQ(text, QString::fromUtf8("&Effekt-Kette..."));

    DxChain* chain = track->si_MixTrack->mt_Chain;
    ASSERT_NE(chain, nullptr) << "the track's chain window did not open";
    // The chain belongs to the clicked track alone; the first track must not have got one.
    EXPECT_EQ(GetProjektSample(vip, 0)->si_MixTrack->mt_Chain, nullptr);
    auto* dlg = dynamic_cast<CDxPlugInDialog*>(chain->dc_Window);
    ASSERT_NE(dlg, nullptr);
    EXPECT_TRUE(dlg->isVisible());
    QListWidget* installed = dlg->GetListBox(IDC_DX_INSTALLED);
    // The list rows start at 0 and the plug-in numbers at 1, so number 5 stands in row 4.
    QListWidgetItem* item = installed->item(amp - 1);
    ASSERT_NE(item, nullptr);
    // The row must be scrolled into sight first, or its rectangle would lie outside the viewport
    // that gets the clicks.
    installed->scrollToItem(item);
    const QPoint row = installed->visualItemRect(item).center();
    // A list receives its mouse events through its viewport. The single click comes first, as it
    // does in a real double click.
    QTest::mouseClick(installed->viewport(), Qt::LeftButton, {}, row);
    QTest::mouseDClick(installed->viewport(), Qt::LeftButton, {}, row);
    ASSERT_EQ(ChainPlugInCount(chain), 1);
    QTest::mouseClick(dlg->GetDlgItem(IDOK), Qt::LeftButton);
    QApplication::processEvents();
    // Closing the window must leave the chain in place, at the same address, because it now holds
    // a plug-in.
    ASSERT_EQ(track->si_MixTrack->mt_Chain, chain) << "a chain with a plug-in stays";

    const std::string path = folder + "chain.vip";
    ASSERT_EQ(SaveProjektFile(vip, path.c_str(), 1, 1), 1);
    ProjektInfo* back = OpenProjektFile(path.c_str(), 0);
    ASSERT_NE(back, nullptr);
    QApplication::processEvents();
    // The empty track comes back without a chain, so the saved chain has returned to its own track
    // and not to both.
    EXPECT_EQ(GetProjektSample(back, 0)->si_MixTrack->mt_Chain, nullptr);
    DxChain* read = GetProjektSample(back, 1)->si_MixTrack->mt_Chain;
    ASSERT_EQ(ChainPlugInCount(read), 1);
    // The file was opened as a second project with a chain object of its own, so the plug-ins are
    // compared by name and not by pointer.
    EXPECT_STREQ(ChainPlugIn(read, 0)->cf_Name, ChainPlugIn(chain, 0)->cf_Name);
}

} // namespace
