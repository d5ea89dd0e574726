// The mixer window with real mouse events: fader and knob drags, double clicks, typed values,
// and a window whose pixels after a drag equal a whole redraw.
#include "mixer/ui/MixerWindow.h"

#include <QApplication>
#include <QMenu>
#include <QTimer>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTest>

#include <gtest/gtest.h>

#include "BuildPaths.h"
#include "engine/ui/PlayParamDlg.h"
#include "platform/ui/Help.h"
#include "platform/ui/HelpWindow.h"
#include "engine/ui/ScopeDialog.h"
#include "mixer/MixerTexts.h"
#include "mixer/SCtrl.h"
#include "mixer/StripControls.h"
#include "mixer/testing/MixerFixture.h"

namespace {

// Each test starts with a VIP of two tracks shown in an open mixer window. Both pointers are
// borrowed: the store fixture and the window code own what they point to, and a test that deletes
// the VIP or closes the window must not use the old pointer afterwards.
class MixerWindowTest : public MixerStoreFixture {
protected:
    ProjektInfo* vip = nullptr;
    MixerWindowWidget* window = nullptr;

    // The query and the skin path have to be in place before the window is made. ToggleMixerWindow
    // opens here because no mixer window is open yet.
    void SetUp() override
    {
        MixerStoreFixture::SetUp();
        SetOpenMixerWindowQuery(&ShownMixerWindow); // as the program wires it
        InitSkinPath(ZUB_SOURCE_DIR "/resources/bitmaps/");
        vip = MakeVip(2);
        ASSERT_NE(vip, nullptr);
        AttachMixerWindow(vip);
        ToggleMixerWindow(vip, nullptr);
        window = OpenMixerWindow();
        ASSERT_NE(window, nullptr);
        QApplication::processEvents();
    }
    void TearDown() override
    {
        // Some tests close the window themselves, so this asks for the open one instead of using
        // the stored pointer, which may dangle by now.
        if (OpenMixerWindow())
            OpenMixerWindow()->close();
        QApplication::processEvents();
        // processEvents called outside a running event loop leaves deleteLater requests pending.
        // Sending them by hand destroys the window before the store and the skin bitmaps go.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        MixerStoreFixture::TearDown();
        SetOpenMixerWindowQuery(nullptr);
        FreeSkinBitmaps();
    }
    // Makes the fixture's VIP current first, then looks the control up in its mixer root. It needs
    // a live vip, so it cannot be used after a test has deleted that VIP.
    SCtrl* Find(int32_t id, int32_t index, int32_t sub)
    {
        MakeMixerCurrent(vip);
        return FindSCtrl(&GetMixerRoot(vip)->mr_Ctrl, id, index, sub);
    }
    // Delivers the event at once, without the event queue. As Qt expects, button is the one that
    // caused the event and held is the state after it: a press has left/left, a move none/left, a
    // release left/none.
    void Send(QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons held)
    {
        QMouseEvent e(type, QPointF(at), QPointF(window->mapToGlobal(at)), button, held, Qt::NoModifier);
        QApplication::sendEvent(window, &e);
    }
    void Drag(QPoint from, QPoint to)
    {
        Send(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
        const int steps = 8;
        // Multiplying before dividing makes the last step land exactly on the target. A drag 40
        // pixels up moves in steps of 5; one of 30 pixels has rounded steps but still ends at 30.
        for (int k = 1; k <= steps; ++k)
            Send(QEvent::MouseMove, from + (to - from) * k / steps, Qt::NoButton, Qt::LeftButton);
        Send(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
    }
    // The centre is stored relative to the control, so its corner is added to get window
    // coordinates.
    QPoint Centre(const SCtrl* c) const { return QPoint(c->sc_Left + c->sc_CentreX, c->sc_Top + c->sc_CentreY); }
};

TEST_F(MixerWindowTest, OpensWithTheVipsStripsAtItsSize)
{
    EXPECT_EQ(window->width(), GetMixerRoot(vip)->mr_WindowWidth - 1);
    EXPECT_TRUE(window->isVisible());
    // The strip cell's artwork is there: not the black of an empty surface.
    window->RedrawAll();
    const QImage& s = window->Surface();
    // The mask drops the alpha byte. Without it an opaque black pixel, 0xFF000000, would pass as
    // not black.
    EXPECT_NE(s.pixel(100, 200) & 0xFFFFFF, 0u);
    EXPECT_NE(s.pixel(10, 10) & 0xFFFFFF, 0u);
}

// A label wider than its field at the skin's text size is drawn smaller, whole, not cut at both
// sides: a strip's name field holds seven characters of the track's name.
TEST_F(MixerWindowTest, ALabelWiderThanItsFieldIsDrawnWhole)
{
    SCtrl* name = Find(ID_NAME, 0, 0);
    ASSERT_NE(name, nullptr);
    SetSCtrlText(name, "", -1, -1);
    window->RedrawAll();
    // A copy of the pixels with the field blank, because the next RedrawAll paints over the
    // window's own surface. What differs from it later is the label alone.
    const QImage empty = window->Surface().copy();
    SetSCtrlText(name, "NEW1.HD", -1, -1);
    window->RedrawAll();
    const QImage& shown = window->Surface();
    // The columns are scanned from left to right. The break leaves only the inner loop, so first
    // keeps the leftmost changed column and last ends at the rightmost. An unchanged column must
    // remain at each side, since text that touches the edge may have been cut.
    int first = -1, last = -1;
    for (int x = name->sc_Left; x < name->sc_Right; ++x)
        for (int y = name->sc_Top; y < name->sc_Bottom; ++y)
            if (shown.pixel(x, y) != empty.pixel(x, y)) {
                if (first < 0)
                    first = x;
                last = x;
                break;
            }
    ASSERT_GE(first, 0) << "the label is drawn";
    EXPECT_GT(first, name->sc_Left) << "cut at the left";
    EXPECT_LT(last, name->sc_Right - 1) << "cut at the right";
}

TEST_F(MixerWindowTest, FaderDraggedUpFortyPixelsWithTheMouseAddsHalf)
{
    SCtrl* f = Find(ID_FADER, 0, 0);
    ASSERT_NE(f, nullptr);
    SetSCtrlSize(f, f->sc_Width, 100);
    // A height of 100 less a cap of 20 leaves 80 pixels of travel, so 40 pixels up add 40 / 80 =
    // 0.5 and 0.2 becomes 0.7.
    f->sc_CapHeight = 20;
    SetOneSCtrlValue(f, 0.2, 1);
    const QPoint grip(f->sc_Left + 8, f->sc_Top + 60);
    Drag(grip, grip - QPoint(0, 40));
    EXPECT_NEAR(f->sc_Value, 0.7, 1e-9);
    // The track's volume follows the fader's law.
    EXPECT_EQ(GetVipTrack(vip, 0)->si_Volume, GainToVolumeWord(FaderStepToGain(FaderStepOf(0.7f))));
}

TEST_F(MixerWindowTest, KnobDraggedToTheRightReadsPointEight)
{
    SCtrl* pan = Find(ID_PAN, 0, 0);
    ASSERT_NE(pan, nullptr);
    SetOneSCtrlValue(pan, 0.5, 1);
    const QPoint c = Centre(pan);
    // Thirty pixels to the right add 0.3, a hundredth of the range for each pixel.
    Drag(c, c + QPoint(30, 0));
    EXPECT_NEAR(pan->sc_Value, 0.8, 1e-9);
    // The range 0 .. 1 is spread over a signed 16-bit range: 0.8 * 65535 - 32768 gives 19660.
    EXPECT_EQ(GetVipTrack(vip, 0)->si_Pan, int32_t(0.8f * 65535.0 - 32768.0));
}

TEST_F(MixerWindowTest, DoubleClickTogglesBetweenDefaultAndPrevious)
{
    SCtrl* eq = Find(ID_EQ, 1, 0);
    ASSERT_NE(eq, nullptr);
    SetOneSCtrlValue(eq, 0.75, 1);
    const QPoint c = Centre(eq);
    // The first double click goes to the default and keeps 0.75 as the previous value; the second
    // brings it back. The band level is checked each time too, since the parameter has to move
    // with the knob: 0.5 is level 0, 0.75 is level 10.
    QTest::mouseDClick(window, Qt::LeftButton, Qt::NoModifier, c);
    EXPECT_DOUBLE_EQ(eq->sc_Value, 0.5);
    EXPECT_FLOAT_EQ(GetVipTrack(vip, 1)->si_MixTrack->mt_Eq.eq_Band[0].eb_Level, 0.0f);
    QTest::mouseDClick(window, Qt::LeftButton, Qt::NoModifier, c);
    EXPECT_DOUBLE_EQ(eq->sc_Value, 0.75);
    EXPECT_FLOAT_EQ(GetVipTrack(vip, 1)->si_MixTrack->mt_Eq.eq_Band[0].eb_Level, 10.0f);
}

TEST_F(MixerWindowTest, PixelsAfterADragEqualAWholeRedraw)
{
    // Starts from a painted surface, so that the drags only have to update their own parts of it.
    window->repaint();
    SCtrl* f = Find(ID_FADER, 1, 0);
    SCtrl* knob = Find(ID_AUX, 0, 1);
    ASSERT_NE(f, nullptr);
    ASSERT_NE(knob, nullptr);
    const QPoint grip(f->sc_Left + 8, f->sc_Top + 40);
    Drag(grip, grip + QPoint(0, 30));
    Drag(Centre(knob), Centre(knob) + QPoint(-20, -5));
    // repaint works at once, so whatever the drags left to be drawn is on the surface before it is
    // copied. RedrawAll must come after that copy, or both images would be the whole redraw.
    window->repaint();
    const QImage afterDrag = window->Surface().copy();
    window->RedrawAll();
    const QImage whole = window->Surface().copy();
    ASSERT_EQ(afterDrag.size(), whole.size());
    int differing = 0;
    for (int y = 0; y < whole.height(); ++y)
        for (int x = 0; x < whole.width(); ++x)
            if (afterDrag.pixel(x, y) != whole.pixel(x, y) && ++differing < 5)
                ADD_FAILURE() << x << "," << y << " " << std::hex << afterDrag.pixel(x, y) << " " << whole.pixel(x, y);
    EXPECT_EQ(differing, 0);
}

TEST_F(MixerWindowTest, TypedValueSetsTheControlAndItsParameterAndBadTextIsIgnored)
{
    SCtrl* aux = Find(ID_AUX, 0, 0);
    ASSERT_NE(aux, nullptr);
    // The value box has its own offset inside the control. A double click there opens the edit
    // field, while one on the knob itself switches to the default.
    const QPoint box(aux->sc_Left + aux->sc_BoxX + 10, aux->sc_Top + aux->sc_BoxY + 5);
    QTest::mouseDClick(window, Qt::LeftButton, Qt::NoModifier, box);
    QLineEdit* edit = window->ValueEdit();
    ASSERT_NE(edit, nullptr);
    edit->selectAll();
    // No Enter or Tab follows: the value is taken while it is typed.
    QTest::keyClicks(edit, "0.25");
    EXPECT_DOUBLE_EQ(aux->sc_Value, 0.25);
    EXPECT_FLOAT_EQ(GetVipTrack(vip, 0)->si_MixTrack->mt_Aux1Send, 0.5f);
    // Text that is no number, and numbers outside 0 .. 1, leave the control as it is.
    for (const char* text : {"x", "2"}) {
        // Selecting the old text makes the first key replace it, so "2" is read alone and not
        // appended to the "x" before it.
        edit->selectAll();
        QTest::keyClicks(edit, text);
        EXPECT_DOUBLE_EQ(aux->sc_Value, 0.25) << text;
    }
}

TEST_F(MixerWindowTest, SlotMenuClosedWithoutAChoiceLeavesTheSlotOff)
{
    SCtrl* sw = Find(ID_PLUGIN, 0, 0);
    ASSERT_NE(sw, nullptr);
    // The user opens the plug-in menu and closes it again without choosing.
    bool shown = false;
    // Queued before the click, because the open menu holds mouseClick in its own event loop and
    // the timer fires inside that loop. If no popup appears, shown stays false.
    QTimer::singleShot(0, [&shown] {
        if (QWidget* menu = QApplication::activePopupWidget()) {
            shown = qobject_cast<QMenu*>(menu) != nullptr;
            menu->close();
        }
    });
    QTest::mouseClick(window, Qt::RightButton, Qt::NoModifier, QPoint(sw->sc_Left + 5, sw->sc_Top + 5));
    EXPECT_TRUE(shown);
    QApplication::processEvents();
    EXPECT_EQ(sw->sc_State, 0);
    EXPECT_FALSE(GetVipTrack(vip, 0)->si_MixTrack->mt_Flags & MT_CHAIN_ON);
    EXPECT_EQ(GetVipTrack(vip, 0)->si_MixTrack->mt_Chain, nullptr);
}

TEST_F(MixerWindowTest, FollowsTheCurrentVipAndClosesWithTheLastOne)
{
    ProjektInfo* other = MakeVip(9);
    ASSERT_NE(other, nullptr);
    AttachMixerWindow(other);
    EXPECT_EQ(GetMixerVip(), other);
    // The same window moves over to the other VIP: the old root drops its pointer and the width
    // follows the new root.
    EXPECT_EQ(GetMixerRoot(vip)->mr_Window, nullptr);
    EXPECT_EQ(window->width(), GetMixerRoot(other)->mr_WindowWidth - 1);
    // Deleting a VIP that is not shown leaves the window open.
    DeleteProjekt(vip);
    // The VIP is gone, so the stored pointer is cleared; TearDown does not need it.
    vip = nullptr;
    QApplication::processEvents();
    ASSERT_EQ(OpenMixerWindow(), window);
    DeleteProjekt(other);
    QApplication::processEvents();
    EXPECT_EQ(OpenMixerWindow(), nullptr);
    EXPECT_EQ(GetMixerVip(), nullptr);
}

TEST_F(MixerWindowTest, ClosingRemembersThePlaceAndTheRootForgetsTheWindow)
{
    window->close();
    QApplication::processEvents();
    EXPECT_EQ(OpenMixerWindow(), nullptr);
    EXPECT_EQ(GetMixerRoot(vip)->mr_Window, nullptr);
    // A left edge outside the screen is brought to 0 on opening, while the valid top of 40 is
    // kept.
    Settings.SmallMixerWindowLeft = -30;
    Settings.SmallMixerWindowTop = 40;
    ToggleMixerWindow(vip, nullptr);
    ASSERT_NE(OpenMixerWindow(), nullptr);
    EXPECT_EQ(OpenMixerWindow()->pos(), QPoint(0, 40));
}

} // namespace

namespace {

// The panel's buttons, clicked with the mouse, open the windows they name: the scope, the play
// parameters (a second click closes them) and the mixer's help.
TEST_F(MixerWindowTest, PanelButtonsOpenTheirWindowsWithTheMouse)
{
    RegisterString(kIdsMixerHelp, "Mixer-Hilfe");
    // A failed ASSERT leaves only this lambda, not the test that calls it. Events are processed
    // after the click so that the window it opens can come up.
    auto click = [this](int32_t id, int32_t index) {
        SCtrl* c = Find(id, index, 0);
        ASSERT_NE(c, nullptr) << id;
        QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, QPoint(c->sc_Left + 4, c->sc_Top + 4));
        QApplication::processEvents();
    };
    // The button also closes an open window, as the play parameters show below, so each one must
    // start closed.
    ASSERT_FALSE(IsScopeDialogOpen());
    click(ID_SCOPE, kRightPanelIndex);
    EXPECT_TRUE(IsScopeDialogOpen());
    CloseScopeDialog();

    ASSERT_FALSE(IsPlayParamDialogOpen());
    click(ID_PLAYPARAM, kMasterIndex);
    EXPECT_TRUE(IsPlayParamDialogOpen());
    click(ID_PLAYPARAM, kMasterIndex);
    EXPECT_FALSE(IsPlayParamDialogOpen());

    // The help: the mixer's page of the help window.
    click(ID_HELP, kRightPanelIndex);
    ASSERT_NE(GetHelpWindow(), nullptr);
    EXPECT_EQ(GetHelpWindow()->CurrentTopic(), "dlg-wiedergabe.html#mixer");
    // The help window does not belong to the mixer window, so it is removed here and does not
    // reach the next test.
    delete GetHelpWindow();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace
