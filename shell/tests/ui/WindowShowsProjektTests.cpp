// A project window shows what the project holds after each road a user takes to change it: the
// markers the silence scan sets, the range whichever command or drag made it, the cursor a key
// moves, and the info line while a VIP plays. Each road runs as the user runs it (a command of
// the window's document, a key, a press on the view) and the view's back buffer is then held
// against a whole redraw of the same project and against the pixels the project's marks and
// range give.
#include "BuildPaths.h"

#include "edit/ui/SilenceDlg.h"
#include "effects/ui/NormalizeDlg.h"
#include "engine/play/PlayControl.h"
#include "platform/testing/TestUiBridge.h"
#include "platform/testing/ui/ModalScript.h"
#include "platform/ui/Dialog.h"
#include "shell/ProjektDoc.h"
#include "shell/RangeInfo.h"
#include "shell/ViewMouse.h"
#include "shell/tests/ui/ProjektWindowFixture.h"
#include "shell/tests/ui/ProjektWindowTesting.h"
#include "shell/tests/ui/WholeRedrawCompare.h"
#include "shell/ui/Zub4Doc.h"
#include "shell/ui/Zub4View.h"
#include "shell/ui/commands/WaveEditCommands.h"
#include "shell/ui/draw/ViewDraw.h"
#include "store/Overview.h"
#include "store/PlayList.h"
#include "store/Projekt.h"
#include "store/ProjektChangeBatch.h"
#include "store/RecordCopy.h"
#include "store/SampleInfo.h"
#include "store/SampleOps.h"
#include "store/Settings.h"
#include "store/SystemBase.h"
#include "store/TrackView.h"
#include "store/VPointer.h"
#include "store/WaveUndo.h"

#include <QApplication>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

constexpr unsigned kShowsRangeOverAll = 32781;      // "Bereich über alles", A
constexpr unsigned kShowsCursorToEnd = 32783;       // "zum Ende", End
constexpr unsigned kShowsMarkersAfterSilence = 33070;
constexpr unsigned kShowsNormaliseFile = 32873;  // "Normalisiere Datei (phys.)", Shift+N

uint32_t ShowsNow = 0;
uint32_t ShowsClock() { return ShowsNow; }

class WindowShowsTest : public ProjektWindowFixture {
protected:
    void ChooseSettings() override
    {
        Settings.ObjectDef1 = 0x1653;
        Settings.ObjectDef2 = 0x1002;
        Settings.MouseModeOld = 0;
        Settings.MouseMode = 1; // ranges in VIPs too
        Settings.UndoFlags = kUndoFlagWave;
    }
    void ResetState() override { ClearMouseState(); }
    void SetUp() override
    {
        ProjektWindowFixture::SetUp();
        ViewMouseClock = ShowsClock;
        ShowsNow = 5000;
    }

    ProjektInfo* NewWindow(const char* name, int32_t kind, int32_t length, int32_t count)
    {
        ProjektInfo* p = OpenTestWindow(folder, name, kind, length, count, MEM_RAM, true);
        if (p)
            RedrawProjektWindow(p);
        QApplication::processEvents();
        return p;
    }
    // A mono wave project: silence up to `loudFrom`, a loud 441 Hz sine after it.
    ProjektInfo* SilenceThenTone(int32_t length, int32_t loudFrom)
    {
        ProjektInfo* p = NewWindow("silence.rap", PK_WAVE, length, 1);
        if (!p)
            return nullptr;
        VPointer* vp = CreateSamplePointer(GetProjektSample(p, 0), 0, VP_WRITE, VP_HERE, 0);
        for (int32_t i = 0; i < length; ++i)
            PutNextSample(vp, i < loudFrom ? 0.0f : float(20000.0 * std::sin(2.0 * M_PI * 441.0 * i / 44100.0)));
        FreeVPointer(vp, VP_HERE);
        BuildSubSamplesForRange(p, 0, length);
        RedrawProjektWindow(p);
        return p;
    }
    static bool Command(ProjektInfo* p, unsigned id) { return RunDocumentCommand(p, id); }
    static TrackSectionView* View(ProjektInfo* p, int track) { return &GetProjektSample(p, track)->si_DisplayViews[0]; }
    static QPoint At(ProjektInfo* p, int track, double fx, double fy)
    {
        const TrackSectionView* v = View(p, track);
        return {v->tsv_Left + int(fx * v->tsv_Width), v->tsv_Top + int(fy * v->tsv_Height)};
    }
    // A range dragged over a track with the mouse, from one point to another.
    void DragRange(ProjektInfo* p, QPoint from, QPoint to)
    {
        CZub4View* view = GetProjektView(p);
        QTest::mousePress(view, Qt::LeftButton, Qt::NoModifier, from);
        for (int k = 1; k <= 4; ++k) {
            ShowsNow += 10;
            QTest::mouseMove(view, from + (to - from) * k / 4);
        }
        ShowsNow += 300;
        QTest::mouseRelease(view, Qt::LeftButton, Qt::NoModifier, to);
        QApplication::processEvents();
    }
    // The range's rectangle in a track's view, as the window draws it: inverted against the
    // picture without it. Checks the middle column of the rectangle from the top of the view
    // to its bottom: inside the rectangle the pixel is the inverse of the unmarked picture's,
    // outside it the same.
    static std::string RangeColumnAsRecord(ProjektInfo* p, int track, const QImage& with, const QImage& without)
    {
        PixelRect r;
        const TrackSectionView* v = View(p, track);
        if (!RangeViewRect(p, track, v, &p->pi_RangeInfo, &r))
            return "the range is not in the view";
        const int x = (r.x1 + r.x2) / 2;
        for (int y = v->tsv_Top + 1; y < v->tsv_Top + v->tsv_Height; ++y) {
            const bool inside = y >= r.y1 && y <= r.y2;
            const QRgb a = with.pixel(x, y) & 0xFFFFFF, b = without.pixel(x, y) & 0xFFFFFF;
            if (inside ? a != (~b & 0xFFFFFF) : a != b)
                return "row " + std::to_string(y) + (inside ? " inside" : " outside") + " the range's rows "
                       + std::to_string(r.y1) + ".." + std::to_string(r.y2) + " is drawn wrong";
        }
        return {};
    }
    // The picture of the project with its range taken away for a moment.
    static QImage WithoutRange(ProjektInfo* p)
    {
        const RangeInfo kept = p->pi_RangeInfo;
        p->pi_RangeInfo.ri_Left = -1;
        RedrawProjektWindow(p);
        QImage without = GetProjektView(p)->BackBuffer().convertToFormat(QImage::Format_RGB32);
        p->pi_RangeInfo = kept;
        RedrawProjektWindow(p);
        return without;
    }
};

// "Marker nach Stille..." on a file that is silent up to 2.00 s: the marker the scan sets is in
// the marker bar at once, where a whole redraw draws it.
TEST_F(WindowShowsTest, TheSilenceScansMarkerIsDrawnAtOnce)
{
    ProjektInfo* p = SilenceThenTone(132300, 88200);
    ASSERT_NE(p, nullptr);
    ASSERT_TRUE(Command(p, kShowsRangeOverAll));
    CZub4View* view = GetProjektView(p);
    EXPECT_EQ(DifferenceFromWholeRedraw(p, view), "") << "after A";
    const QImage before = view->BackBuffer().convertToFormat(QImage::Format_RGB32);

    Script({[](QWidget* w) {
        auto* dlg = dynamic_cast<CSilenceDlg*>(w);
        if (!dlg)
            return false;
        QTest::mouseClick(static_cast<QPushButton*>(dlg->GetDlgItem(IDOK)), Qt::LeftButton);
        return true;
    }});
    ASSERT_TRUE(Command(p, kShowsMarkersAfterSilence));
    ASSERT_EQ(p->pi_MarkerCount, 1);
    const PlayListEntry* marker = ListFirst<PlayListEntry>(&p->pi_Markers);
    EXPECT_NEAR(marker->pl_Left, 88200, 128);

    QImage drawn, whole;
    EXPECT_EQ(DifferenceFromWholeRedraw(p, view, &drawn, &whole), "");
    // The flag stands in the bar above the track at the marker's place: the column there
    // changed from before the scan.
    const TrackSectionView* v = View(p, 0);
    const int x = SampleToPixel(v, marker->pl_Left);
    int changed = 0;
    for (int y = std::max(0, v->tsv_Top - 12); y < v->tsv_Top; ++y)
        changed += drawn.pixel(x, y) != before.pixel(x, y);
    EXPECT_GT(changed, 0) << "no flag at x " << x;
}

// A range over the whole file, made by a drag across it, by A, and by A followed by an effect
// and its undo: each shows exactly its record's rectangle, as a whole redraw shows it.
TEST_F(WindowShowsTest, AWholeFileRangeShowsItsRectangleByEveryRoad)
{
    ProjektInfo* p = NewWindow("whole.rap", PK_WAVE, 300000, 1);
    ASSERT_NE(p, nullptr);
    CZub4View* view = GetProjektView(p);
    const TrackSectionView* v = View(p, 0);
    auto expectShown = [&](const char* when) {
        QImage drawn;
        EXPECT_EQ(DifferenceFromWholeRedraw(p, view, &drawn), "") << when;
        EXPECT_EQ(RangeColumnAsRecord(p, 0, drawn, WithoutRange(p)), "") << when;
    };

    DragRange(p, QPoint(v->tsv_Left, At(p, 0, 0, 0.5).y()), QPoint(v->tsv_Left + v->tsv_Width, At(p, 0, 0, 0.5).y()));
    EXPECT_EQ(p->pi_RangeInfo.ri_Left, 0);
    EXPECT_EQ(p->pi_RangeInfo.ri_Right, p->pi_Length);
    expectShown("after the drag");

    ASSERT_TRUE(Command(p, kShowsRangeOverAll));
    expectShown("after A");
    ASSERT_TRUE(Command(p, kShowsRangeOverAll));
    expectShown("after A again");

    // Normalised and undone, the range is the one A made, drawn alike.
    const RangeInfo before = p->pi_RangeInfo;
    Script({[](QWidget* w) {
        auto* dlg = dynamic_cast<CDialog*>(w);
        if (!dlg || dlg->GetTemplate().id != IDD_NORMALIZE)
            return false;
        QTest::mouseClick(static_cast<QPushButton*>(dlg->GetDlgItem(IDOK)), Qt::LeftButton);
        return true;
    }});
    ASSERT_TRUE(Command(p, kShowsNormaliseFile));
    expectShown("after normalising");
    ASSERT_TRUE(Command(p, ID_UNDO));
    expectShown("after the undo");
    EXPECT_EQ(p->pi_RangeInfo.ri_Top, before.ri_Top);
    EXPECT_EQ(p->pi_RangeInfo.ri_Bottom, before.ri_Bottom);
}

// End in a VIP with a range on its first track: the range goes, the cursor stands at the VIP's
// end, and nothing else is inverted.
TEST_F(WindowShowsTest, EndInAVipWithARangeLeavesOnlyTheCursor)
{
    ProjektInfo* p = NewWindow("end.vip", PK_VIP, 400000, 3);
    ASSERT_NE(p, nullptr);
    CZub4View* view = GetProjektView(p);
    DragRange(p, At(p, 0, 0.2, 0.5), At(p, 0, 0.6, 0.5));
    ASSERT_NE(p->pi_RangeInfo.ri_Left, p->pi_RangeInfo.ri_Right);
    EXPECT_EQ(DifferenceFromWholeRedraw(p, view), "") << "after the drag";
    ASSERT_TRUE(Command(p, kShowsCursorToEnd));
    EXPECT_EQ(p->pi_RangeInfo.ri_Left, p->pi_Length);
    EXPECT_EQ(p->pi_RangeInfo.ri_Right, p->pi_Length);
    EXPECT_EQ(DifferenceFromWholeRedraw(p, view), "") << "after End";
}

} // namespace
