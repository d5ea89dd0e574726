// A box range dragged with the mouse over a project window (offscreen, real mouse events) is
// drawn step by step by inverting only what changed on the view's back buffer. After every step
// and after the release the buffer must hold exactly what a whole redraw of the same range
// draws: a pixel inverted once too often or once too few shows as a notch in the range's edges.
// The paths leave the tracks above and below, turn back across the press point in time and in
// value, span several VIP tracks and both channels of a stereo wave project, snap to a grid,
// take sixty quick one- and two-pixel steps, and run over a zoomed and scrolled view.
#include "BuildPaths.h"

#include "engine/play/PlayControl.h"
#include "platform/testing/TestUiBridge.h"
#include "shell/ProjektDoc.h"
#include "shell/tests/ui/ProjektWindowFixture.h"
#include "shell/tests/ui/ProjektWindowTesting.h"
#include "shell/tests/ui/WholeRedrawCompare.h"
#include "shell/ProjektLayout.h"
#include "shell/ViewMouse.h"
#include "shell/ViewWindow.h"
#include "shell/Zoom.h"
#include "shell/ui/MainFrame.h"
#include "shell/ui/draw/ViewDraw.h"
#include "shell/ui/ViewMouseQt.h"
#include "shell/ui/Zub4Doc.h"
#include "shell/ui/Zub4View.h"
#include "store/Internal.h"
#include "store/PlayList.h"
#include "store/Projekt.h"
#include "store/ProjektViews.h"
#include "store/RecordCopy.h"
#include "store/SampleInfo.h"
#include "store/SampleOps.h"
#include "store/Settings.h"
#include "store/SystemBase.h"
#include "store/TrackView.h"

#include <QApplication>
#include <QMdiSubWindow>
#include <QPainter>
#include <QTest>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The clock the mouse code reads during these tests. The test moves it by hand, so the times
// between press, steps and release are the same on a slow machine and a fast one.
uint32_t Now = 0;
uint32_t TestClock() { return Now; }

// Declared ahead because the two types need each other: a path's function takes the test object,
// and the test class takes DragPath as its parameter type.
class RangeDragDrawTest;

// One drag and the window it runs over. The table below fills this aggregate by position, so a new
// field belongs at the end with a default; one put in the middle would shift the values of the
// entries that set later fields.
struct DragPath {
    const char* name;
    int32_t kind = PK_VIP;
    bool grid = false;
    // Shows samples 123457..181000 and values 12000..-9000 instead of the whole project.
    bool zoomed = false;
    // The press point first, then the pointer's positions.
    std::function<std::vector<QPoint>(RangeDragDrawTest&)> points;
    // The program's default tool (objects, ranges pressed in a track's upper half) instead of
    // the range tool, and the time ruler over the tracks.
    bool objectTool = false;
    bool ruler = false;
    // The tracks' volume curves shown (drawn under the range).
    bool curves = false;
    // Tracks running down the window (the path is in the window's logical x along the time).
    bool vertical = false;
    // Copied to pi_Displays. The points are still worked out from section 0 of a track, whatever
    // the count.
    int displays = 1;
    // A box range over tracks 0 and 1 around the press point first: the drag starts inside it.
    bool insideRange = false;
};

// Runs once per path. SetUp builds the windows the path asks for, the path turns the finished
// layout into pixel positions, and the test body drags through them.
class RangeDragDrawTest : public ProjektWindowFixture, public ::testing::WithParamInterface<DragPath> {
protected:
    // The wave project whose first sample the VIP's objects play. It is opened first, so closing
    // newest first takes the VIP away before it.
    ProjektInfo* source = nullptr;
    // The project dragged over: a VIP of four tracks, or a wave project of two channels.
    ProjektInfo* project = nullptr;
    CZub4View* view = nullptr;

    // SetUp builds on these values: a path with the object tool replaces MouseMode, and one with
    // vertical tracks adds 0x80 to ObjectDef1, which makes 0x1653 into 0x16D3.
    void ChooseSettings() override
    {
        Settings.ObjectDef1 = 0x1653;
        Settings.ObjectDef2 = 0x1002;
        Settings.MouseModeOld = 0;
        Settings.MouseMode = 1; // ranges in VIPs too
        Settings.UndoFlags = 0;
    }
    void ResetState() override { ClearMouseState(); }
    void SetUp() override;

    // Opens the window maximised, because the picture itself is compared. The result can be null,
    // so SetUp asserts it before going on.
    ProjektInfo* NewWindow(const char* name, int32_t kind, int32_t length, int32_t count)
    {
        return OpenTestWindow(folder, name, kind, length, count, MEM_RAM, true);
    }
    // Puts an object on a track that plays the source from sample 1000 on. AddObject(0, 50000,
    // 150000) plays source samples 1000..151000 at 50000..200000 of the project. With a source of
    // 200000 samples, a length above 199000 would run past its end.
    void AddObject(int track, int32_t start, int32_t length)
    {
        PlayListEntry* o = CreatePlayListEntry(__FILE__, __LINE__);
        o->pl_Sample = LockSample(GetProjektSample(source, 0));
        o->pl_Projekt = source;
        o->pl_SrcStart = 1000;
        o->pl_SrcEnd = 1000 + length;
        o->pl_Start = start;
        o->pl_End = start + length;
        o->pl_OrigPos = start;
        InsertObjectSorted(o, GetProjektSample(project, track));
    }
    // Every track shows first..last in time and top..bottom in value.
    void Show(int32_t first, int32_t last, int32_t top, int32_t bottom)
    {
        // Sets each display section and not just the first, so pi_Displays has to be set before
        // this is called.
        for (SampleInfo* t : ListItems<SampleInfo>(project->pi_Samples))
            for (TrackSectionView& v : t->si_DisplayViews) {
                v.tsv_FirstSample = first;
                v.tsv_LastSample = last;
                v.tsv_TopValue = static_cast<float>(top);
                v.tsv_BottomValue = static_cast<float>(bottom);
            }
        RedrawProjektWindow(project);
        QApplication::processEvents();
    }

public:
    // Public, like Tracks and At, because the path lambdas call them from outside the class.
    TrackSectionView* View(int track) { return &GetProjektSample(project, track)->si_DisplayViews[0]; }
    // pi_Mode serves as the number of tracks here: the paths loop below it and take one less as
    // the index of the last track.
    int Tracks() const { return project->pi_Mode; }
    // A point at fractions of a track's view (0 = its left or top edge, 1 = its right or bottom).
    QPoint At(int track, double fx, double fy)
    {
        // Fractions of a pixel are cut off: with a left edge at 10 and a width of 800, fx 0.25
        // gives x 210. A fraction of 1 gives left plus width or top plus height, which is one
        // pixel past the view's last column or row.
        const TrackSectionView* v = View(track);
        return {v->tsv_Left + int(fx * v->tsv_Width), v->tsv_Top + int(fy * v->tsv_Height)};
    }

protected:
    // Compares the back buffer with a whole redraw of the same range, then puts the dragged
    // picture back, so that the drag goes on from what its own steps drew.
    void ExpectAsWholeRedraw(const std::string& when)
    {
        // A real copy is needed, as the redraw on the next line draws over the same buffer.
        const QImage dragged = view->BackBuffer().copy();
        // Draws from pi_RangeInfo as the last mouse event left it, so both pictures show the same
        // range and differ only in how they were drawn.
        RedrawProjektWindow(project);
        const QImage whole = view->BackBuffer().copy();
        {
            // The block ends the drawing context before the comparison and before the next mouse
            // event draws. A failed assertion here leaves only this helper; the drag in the test
            // body goes on.
            ViewDC dc(project);
            ASSERT_TRUE(dc);
            QPainter* p = dc->GetPainter();
            p->save();
            // Source mode replaces the pixels instead of blending them, so the buffer gets back
            // exactly what the drag had drawn. Without this, each step would start from a fresh
            // redraw and errors could not add up over the drag.
            p->setCompositionMode(QPainter::CompositionMode_Source);
            p->drawImage(0, 0, dragged);
            p->restore();
        }
        QPoint first;
        QRect box;
        // The whole view, the info line at the top included: from the press on it reports the
        // range being dragged, with tracks running down the window too.
        const int top = 0;
        // Both pictures are cut to the same rectangle. The found positions are then moved back by
        // top, so that the message gives buffer coordinates even if top is raised to leave rows
        // out.
        const QRect below(0, top, dragged.width(), dragged.height() - top);
        const int count = DifferingPixels(dragged.copy(below), whole.copy(below), &first, &box);
        first.ry() += top;
        box.translate(0, top);
        const RangeInfo& r = project->pi_RangeInfo;
        // An expectation rather than an assertion, so one run reports each step that differs.
        EXPECT_EQ(count, 0) << when << ": " << count << " pixels differ, the first at " << first.x() << ","
                            << first.y() << " within " << box.x() << "," << box.y() << " " << box.width() << "x" << box.height() << "; range " << r.ri_Left << ".." << r.ri_Right << " value " << r.ri_Top
                            << ".." << r.ri_Bottom << " tracks " << r.ri_StartChannel << ".." << r.ri_EndChannel;
    }
};

void RangeDragDrawTest::SetUp()
{
    ProjektWindowFixture::SetUp();
    // An assertion that fails in the base SetUp only returns from that function, so the failure
    // has to be asked for here before the windows are used.
    if (HasFatalFailure())
        return;
    // Installed before the first mouse event. Now is global and still holds the previous path's
    // time, so it starts again at 5000.
    ViewMouseClock = TestClock;
    Now = 5000;
    source = NewWindow("source.rap", PK_WAVE, 200000, 1);
    ASSERT_NE(source, nullptr);
    const DragPath& path = GetParam();
    if (path.kind == PK_VIP) {
        // Track 2 stays empty, so paths down the window cross tracks with and without an object.
        project = NewWindow("ranges.vip", PK_VIP, 400000, 4);
        ASSERT_NE(project, nullptr);
        AddObject(0, 50000, 150000);
        AddObject(1, 120000, 100000);
        AddObject(3, 0, 180000);
    } else {
        project = NewWindow("ranges.rap", PK_WAVE, 400000, 2);
        ASSERT_NE(project, nullptr);
    }
    view = GetProjektView(project);
    ASSERT_NE(view, nullptr);
    if (path.objectTool)
        Settings.MouseMode = 2054;
    if (path.vertical)
        Settings.ObjectDef1 |= 0x80;
    // These fields are set before Show at the end, which fills all the sections and redraws with
    // everything chosen here.
    project->pi_Displays = path.displays;
    if (path.curves)
        for (SampleInfo* t : ListItems<SampleInfo>(project->pi_Samples))
            t->si_TrackFlags |= 0x4000;
    project->pi_GridShown = path.ruler ? 1 : 0;
    project->pi_FullHeightRanges = 0;
    // Only the switch depends on the path; type, spacing and offset are the same for all paths.
    project->pi_GridOn = path.grid ? 1 : 0;
    project->pi_GridType = 2;
    project->pi_GridSpacing = 1000.0;
    project->pi_GridOffset = 0;
    // The zoomed view begins at an uneven sample, spans 57543 samples and has its middle at value
    // 1500, so neither time nor value starts at a round position. The other view shows the full
    // length and the full 16-bit range.
    if (path.zoomed)
        Show(123457, 181000, 12000, -9000);
    else
        Show(0, project->pi_Length, 32767, -32768);
}

} // namespace

TEST_P(RangeDragDrawTest, EveryStepLeavesWhatAWholeRedrawDraws)
{
    // Worked out once, after SetUp has laid out the window; the positions stay fixed pixels during
    // the drag.
    std::vector<QPoint> points = GetParam().points(*this);
    // Swaps x and y: a point 120 along the time and 40 across the tracks becomes x 40, y 120 in
    // the window.
    if (GetParam().vertical)
        for (QPoint& p : points)
            p = p.transposed();
    ASSERT_GE(points.size(), 2u);
    // Builds a range 80 pixels wide and 12000 high in value around the press. A press at value
    // 6500 gives 12500 down to 500. The press's x is read as time, so this fits only paths whose
    // points were not transposed.
    if (GetParam().insideRange) {
        const TrackSectionView* v = View(0);
        const int32_t c = PixelToSample(v, points[0].x());
        const int32_t value = static_cast<int32_t>(PixelToValue(v, points[0].y()));
        RangeInfo& r = project->pi_RangeInfo;
        r.ri_Left = c - PixelsToSamples(v, 40);
        r.ri_Right = c + PixelsToSamples(v, 40);
        r.ri_Top = value + 6000;
        r.ri_Bottom = value - 6000;
        r.ri_StartChannel = 0;
        r.ri_EndChannel = 1;
        // The old range must be in the buffer before the press, because the drag's own drawing
        // starts from what is there.
        RedrawProjektWindow(project);
    }
    QTest::mousePress(view, Qt::LeftButton, Qt::NoModifier, points[0]);
    ExpectAsWholeRedraw("after the press");
    for (size_t i = 1; i < points.size(); ++i) {
        Now += 10;
        QTest::mouseMove(view, points[i]);
        ExpectAsWholeRedraw("step " + std::to_string(i) + " at " + std::to_string(points[i].x()) + ","
                            + std::to_string(points[i].y()));
    }
    Now += 300;
    QTest::mouseRelease(view, Qt::LeftButton, Qt::NoModifier, points.back());
    ExpectAsWholeRedraw("after the release");
    // Guards against an empty success: if the mouse events made no range, both pictures would
    // agree without testing anything.
    const RangeInfo& r = project->pi_RangeInfo;
    EXPECT_NE(r.ri_Left, r.ri_Right) << "the path makes a range";
}

namespace {

using Path = std::vector<QPoint>;

// From a track's point, the given offsets in pixels.
Path Offsets(QPoint from, std::initializer_list<QPoint> steps)
{
    // Each offset counts from the press point, not from the step before: from (200, 100), the
    // offsets {12, 6} and {30, 14} give (212, 106) and (230, 114).
    Path p{from};
    for (QPoint d : steps)
        p.push_back(from + d);
    return p;
}

// The lambdas run in the test body, when the views have their final sizes. Values after a lambda
// are, in order: objectTool, ruler, curves, vertical, displays, insideRange.
const DragPath kPaths[] = {
    {"DiagonalOverSeveralTracks", PK_VIP, false, false,
     [](RangeDragDrawTest& t) {
         const QPoint a = t.At(0, 0.2, 0.3);
         Path p{a};
         // x keeps growing on the way down: the offsets are 3, 15 and 27 on track 0, then 43, 55
         // and 67 on track 1.
         for (int track = 0; track < t.Tracks(); ++track)
             for (double f : {0.1, 0.5, 0.9})
                 p.push_back({a.x() + 40 * track + int(30 * f), t.At(track, 0, f).y()});
         // and back up to the press track
         p.push_back(t.At(1, 0.45, 0.6));
         p.push_back(t.At(0, 0.5, 0.8));
         return p;
     }},
    {"LeavesAboveTheTracks", PK_VIP, false, false,
     [](RangeDragDrawTest& t) {
         const QPoint a = t.At(0, 0.3, 0.5);
         // top is the track's first row and top - 1 the first row outside, so the steps cross the
         // edge by single pixels in both directions.
         const int top = t.View(0)->tsv_Top;
         return Path{a,
                     {a.x() + 10, a.y() - 10},
                     {a.x() + 20, top + 2},
                     {a.x() + 25, top},
                     {a.x() + 30, top - 1},
                     {a.x() + 35, top - 3},
                     {a.x() + 40, top - 8},
                     {a.x() + 45, top - 2},
                     {a.x() + 50, top + 1},
                     {a.x() + 55, top - 3},
                     {a.x() + 60, a.y() + 5}};
     }},
    {"LeavesBelowTheTracks", PK_VIP, false, false,
     [](RangeDragDrawTest& t) {
         const int last = t.Tracks() - 1;
         const QPoint a = t.At(last, 0.3, 0.5);
         // This is the first row below the last track; bottom - 1 is still inside.
         const int bottom = t.View(last)->tsv_Top + t.View(last)->tsv_Height;
         return Path{a,
                     {a.x() + 10, a.y() + 10},
                     {a.x() + 20, bottom - 2},
                     {a.x() + 25, bottom},
                     {a.x() + 30, bottom + 1},
                     {a.x() + 35, bottom + 3},
                     {a.x() + 40, bottom + 12},
                     {a.x() + 45, bottom + 2},
                     {a.x() + 50, bottom - 1},
                     {a.x() + 55, bottom + 3},
                     {a.x() + 60, a.y() - 5}};
     }},
    {"LeavesBetweenTracks", PK_VIP, false, false,
     [](RangeDragDrawTest& t) {
         const QPoint a = t.At(1, 0.3, 0.4);
         const int bottom = t.View(1)->tsv_Top + t.View(1)->tsv_Height;
         const int next = t.View(2)->tsv_Top;
         return Path{a,
                     {a.x() + 10, bottom - 1},
                     {a.x() + 20, bottom + 1},
                     {a.x() + 30, (bottom + next) / 2},
                     {a.x() + 40, next - 1},
                     {a.x() + 50, next + 1},
                     {a.x() + 60, bottom},
                     {a.x() + 70, t.View(1)->tsv_Top - 1}};
     }},
    {"TurnsBackAcrossThePressInTime", PK_VIP, false, false,
     [](RangeDragDrawTest& t) {
         // The steps at x -1, 0 and 1 test the turn itself; {0, 10} brings the range back to no
         // width at all.
         return Offsets(t.At(1, 0.5, 0.5), {{12, 6}, {30, 14}, {5, 9}, {-1, 3}, {-14, 11}, {-40, 20}, {-3, 8},
                                            {1, 1}, {0, 10}, {25, 30}});
     }},
    {"TurnsBackAcrossThePressInValue", PK_VIP, false, false,
     [](RangeDragDrawTest& t) {
         // x grows with each step, so only the value turns back across the press.
         return Offsets(t.At(1, 0.5, 0.5), {{10, 12}, {20, 25}, {25, 4}, {30, -1}, {35, -15}, {40, -30},
                                            {45, 2}, {50, 0}, {55, 18}, {60, -8}});
     }},
    {"TurnsBackInBothAcrossTracks", PK_VIP, false, false,
     [](RangeDragDrawTest& t) {
         const QPoint a = t.At(1, 0.5, 0.8);
         // The step from track 0 to track 3 swaps the side of press track 1 on which the range
         // lies, in a single move.
         return Path{a, t.At(2, 0.55, 0.3), t.At(2, 0.45, 0.6), t.At(0, 0.4, 0.7), t.At(0, 0.6, 0.2),
                     t.At(3, 0.7, 0.9), t.At(1, 0.52, 0.81), t.At(1, 0.3, 0.1)};
     }},
    {"SnapsToTheGrid", PK_VIP, true, false,
     [](RangeDragDrawTest& t) {
         return Offsets(t.At(0, 0.25, 0.4), {{3, 2}, {7, 5}, {11, 9}, {16, 4}, {23, 15}, {9, 30}, {-6, 12},
                                            {-13, -8}, {31, 60}, {44, 150}, {52, 70}});
     }},
    {"SixtyQuickSmallSteps", PK_VIP, false, false,
     [](RangeDragDrawTest& t) {
         Path p{t.At(0, 0.4, 0.2)};
         for (int i = 1; i <= 60; ++i) {
             // These steps count from the previous point. The first 39 lead to offset (59, 39),
             // the other 21 go back by (10, 31), and the drag ends at (49, 8), still right of and
             // below the press.
             const QPoint d = i < 40 ? QPoint(1 + i % 2, 2 - i % 3) : QPoint(-(i % 2), -1 - i % 2);
             p.push_back(p.back() + d);
         }
         return p;
     }},
    {"OverAZoomedAndScrolledView", PK_VIP, true, true,
     [](RangeDragDrawTest& t) {
         const int top = t.View(0)->tsv_Top;
         return Path{t.At(0, 0.6, 0.5), t.At(0, 0.63, 0.7), t.At(1, 0.7, 0.05), {t.At(0, 0.75, 0).x(), top - 2},
                     t.At(0, 0.5, 0.1), t.At(2, 0.4, 0.95), t.At(3, 0.8, 1.0), t.At(3, 0.9, 0.5)};
     }},
    {"OverBothChannelsOfAWaveProject", PK_WAVE, false, false,
     [](RangeDragDrawTest& t) {
         const int bottom = t.View(1)->tsv_Top + t.View(1)->tsv_Height;
         return Path{t.At(0, 0.3, 0.5), t.At(0, 0.35, 0.9), t.At(1, 0.4, 0.1), t.At(1, 0.45, 0.9),
                     {t.At(1, 0.5, 0).x(), bottom + 2}, t.At(0, 0.25, 0.01), {t.At(0, 0.2, 0).x(), t.View(0)->tsv_Top - 2},
                     t.At(1, 0.6, 0.5)};
     }},
    {"OverAZoomedWaveProject", PK_WAVE, true, true,
     [](RangeDragDrawTest& t) {
         return Offsets(t.At(0, 0.5, 0.5), {{4, 3}, {9, 20}, {15, 90}, {22, 140}, {-10, 190}, {-25, -30},
                                            {-5, -80}, {30, 250}});
     }},
    {"WithTheObjectToolAndTheRuler", PK_VIP, false, false,
     [](RangeDragDrawTest& t) {
         const int top = t.View(0)->tsv_Top;
         // The press is in the upper half of track 1 and clear of its object: 0.7 of 400000
         // samples is 280000, while the object ends at 220000.
         return Path{t.At(1, 0.7, 0.3), t.At(1, 0.72, 0.6), t.At(2, 0.75, 0.3), t.At(3, 0.8, 0.9),
                     t.At(2, 0.78, 0.1), {t.At(0, 0.85, 0).x(), top - 1}, t.At(0, 0.66, 0.02), t.At(3, 0.9, 0.99),
                     t.At(2, 0.69, 0.5), t.At(1, 0.95, 0.45)};
     },
     true, true},
    {"DiagonalWithTheObjectTool", PK_VIP, true, false,
     [](RangeDragDrawTest& t) {
         Path p{t.At(0, 0.62, 0.1)};
         for (int i = 1; i <= 40; ++i)
             p.push_back(p.front() + QPoint(3 * i, 9 * i));
         return p;
     },
     true, false},
    {"OverObjectsWithTheirVolumeCurves", PK_VIP, false, false,
     [](RangeDragDrawTest& t) {
         // The press is at sample 80000, inside track 0's object at 50000..200000, so the drag
         // starts over a curve.
         return Offsets(t.At(0, 0.2, 0.35), {{5, 4}, {20, 30}, {60, 120}, {90, 260}, {70, 200}, {-30, 150},
                                            {-50, -20}, {40, 300}, {120, 90}});
     },
     false, true, true},
    {"DownTracksThatRunVertically", PK_VIP, false, false,
     [](RangeDragDrawTest& t) {
         return Offsets(t.At(0, 0.3, 0.2), {{6, 5}, {25, 30}, {60, 70}, {40, 150}, {-20, 110}, {-40, -10},
                                            {30, 200}});
     },
     false, false, false, true},
    {"OverTwoDisplaySections", PK_VIP, false, false,
     [](RangeDragDrawTest& t) {
         return Offsets(t.At(0, 0.3, 0.2), {{6, 5}, {25, 30}, {60, 70}, {40, 150}, {-20, 110}, {-40, -10},
                                            {30, 200}});
     },
     false, false, false, false, 2},
    {"StartsInsideARangeAndLeavesIt", PK_VIP, false, false,
     [](RangeDragDrawTest& t) {
         // The existing range reaches 40 pixels to each side, so the step at 45 leaves it on the
         // right and the one at -70 on the left.
         return Offsets(t.At(0, 0.4, 0.4), {{3, 2}, {10, 4}, {45, 6}, {60, 12}, {20, 30}, {-70, 25}, {-50, 140},
                                            {10, -30}});
     },
     false, false, false, false, 1, true},
    {"LeavesARangeInValueAcrossTracks", PK_VIP, false, false,
     [](RangeDragDrawTest& t) {
         // x stays within 20 pixels of the press, inside the old range's width; only the value
         // leaves it, downwards first and then upwards.
         return Offsets(t.At(0, 0.4, 0.4), {{2, 3}, {4, 14}, {6, 40}, {8, 130}, {5, 200}, {12, -20}, {20, -40}});
     },
     false, false, false, false, 1, true},
};

} // namespace

// The path's name becomes part of the test's name, so it must be unique and made of letters,
// digits and underscores only.
INSTANTIATE_TEST_SUITE_P(Paths, RangeDragDrawTest, ::testing::ValuesIn(kPaths),
                         [](const ::testing::TestParamInfo<DragPath>& info) { return std::string(info.param.name); });
