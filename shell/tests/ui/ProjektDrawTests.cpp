// Drawing project windows: a generated wave project is drawn column by column as its samples
// say (at an overview zoom and at a sample zoom), inverting twice restores every pixel, the
// primitives keep their pixel rules, and pictures of a wave window and a VIP window with
// objects, fades and a crossfade are saved into the test home for a look.
#include "BuildPaths.h"
#include "shell/ui/draw/ProjektDraw.h"

#include "edit/Curves.h"
#include "edit/EditHooks.h"
#include "edit/MultiRecord.h"
#include "edit/ObjectPlacement.h"
#include "engine/record/RecordWrite.h"
#include "store/ObjectOverlaps.h"
#include "store/RecordCopy.h"
#include "engine/play/PlayControl.h"
#include "engine/display/PositionText.h"
#include "platform/StringTable.h"
#include "platform/ui/Resources.h"
#include "platform/testing/TestUiBridge.h"
#include "platform/testing/ShellCommands.h"
#include "store/Export.h"
#include "store/FileType.h"
#include "store/OpenFiles.h"
#include "store/ProjektFile.h"
#include "shell/OpenByType.h"
#include "store/testing/WavTestFiles.h"
#include "shell/ProjektDoc.h"
#include "shell/tests/ui/ProjektWindowFixture.h"
#include "shell/tests/ui/ProjektWindowTesting.h"
#include "shell/ProjektLayout.h"
#include "shell/ViewWindow.h"
#include "store/ProjektViews.h"
#include "store/Settings.h"
#include "shell/ViewHitTest.h"
#include "shell/ViewMouse.h"
#include "shell/WindowButtons.h"
#include "shell/Zoom.h"
#include "shell/ui/App.h"
#include "shell/ui/draw/CurveDraw.h"
#include "shell/ui/draw/ViewDraw.h"
#include "shell/ui/Zub4Doc.h"
#include "shell/ui/Zub4View.h"
#include "shell/RangeInfo.h"
#include "shell/Ruler.h"
#include "shell/SectionRulers.h"
#include "shell/ViewDrop.h"
#include "store/Internal.h"
#include "store/Overview.h"
#include "store/PlayList.h"
#include "store/Projekt.h"
#include "store/SampleInfo.h"
#include "store/SampleOps.h"
#include "store/SystemBase.h"
#include "store/TrackView.h"
#include "store/VPointer.h"

#include <QApplication>
#include <QDropEvent>
#include <QFontMetrics>
#include <QFocusEvent>
#include <QMimeData>
#include <QUrl>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int32_t kLength = 600000;  // samples of the generated project
constexpr double kPeriod = 48000.0;  // of its sine

// The generated signal: silence in the left half, a full-scale sine in the right half.
int16_t Signal(int64_t s)
{
    if (s < kLength / 2)
        return 0;
    return static_cast<int16_t>(std::lround(32767.0 * std::sin(2 * M_PI * (s - kLength / 2) / kPeriod)));
}

fs::path PictureFolder()
{
    return fs::path(ZUB_TEST_HOME) / "pictures";
}

class ProjektDrawTest : public ProjektWindowFixture {
protected:
    void ChooseSettings() override { UseDrawingTestSettings(); }

    ProjektInfo* NewWindow(const char* name, int32_t kind, int32_t length, int32_t count)
    {
        return OpenTestWindow(folder, name, kind, length, count, MEM_RAM, false);
    }

    // The generated wave project in a window filling the frame's client area.
    ProjektInfo* GeneratedWave()
    {
        ProjektInfo* p = NewWindow("sine.hdp", PK_WAVE, kLength, 1);
        if (!p)
            return nullptr;
        SampleInfo* channel = ListFirst<SampleInfo>(&p->pi_Samples);
        VPointer* w = CreateShortPointer(channel, 0, VP_WRITE, VP_HERE, 0);
        for (int32_t s = 0; s < kLength; ++s)
            PutNextSample(w, Signal(s));
        FreeVPointer(w, VP_HERE);
        BuildSubSamplesForRange(p, 0, kLength);
        p->pi_RangeInfo.ri_Left = -1; // no cursor line over the waveform
        Maximize(p);
        return p;
    }

    void Maximize(ProjektInfo* p)
    {
        auto* child = dynamic_cast<QMdiSubWindow*>(static_cast<CFrameWnd*>(p->pi_Window));
        ASSERT_NE(child, nullptr);
        child->showMaximized();
        QApplication::processEvents();
        RedrawProjektWindow(p);
    }


    void SavePicture(const char* name)
    {
        fs::create_directories(PictureFolder());
        QApplication::processEvents();
        const QImage shot = frame->grab().toImage();
        ASSERT_TRUE(shot.save(QString::fromStdString((PictureFolder() / name).string())));
    }
};

const QImage& Buffer(ProjektInfo* p)
{
    return GetProjektView(p)->BackBuffer();
}

// Rows of column x inside the view that are not background (white).
std::pair<int, int> DrawnRows(const QImage& image, const TrackSectionView& v, int x)
{
    int top = -1, bottom = -1;
    for (int y = v.tsv_Top; y < v.tsv_Top + v.tsv_Height; ++y) {
        if ((image.pixel(x, y) & 0xFFFFFF) != 0xFFFFFF) {
            if (top < 0)
                top = y;
            bottom = y;
        }
    }
    return {top, bottom};
}

// The peak values of the signal over [a, b) (0 included, as the drawing's scan starts there).
std::pair<double, double> Peaks(int64_t a, int64_t b)
{
    double lo = 0, hi = 0;
    for (int64_t s = std::max<int64_t>(a, 0); s < std::min<int64_t>(b, kLength); ++s) {
        lo = std::min<double>(lo, Signal(s));
        hi = std::max<double>(hi, Signal(s));
    }
    return {lo, hi};
}

// Column by column the drawn extent lies between the extents of a narrow and a wide window
// of samples around the column, computed from the signal itself; silent columns stay empty.
void CheckColumns(ProjektInfo* p, const TrackSectionView& v, int64_t unit, int margin)
{
    const QImage& image = Buffer(p);
    const double range = double(v.tsv_TopValue) - v.tsv_BottomValue;
    const double ppu = v.tsv_Height / range;
    const int zero = v.tsv_Top + v.tsv_Height / 2;
    auto y = [&](double value) { return zero - static_cast<int>(value * ppu); };
    const double span = double(v.tsv_LastSample) - v.tsv_FirstSample;
    const double step = span / unit / (v.tsv_Width + 1);
    int checked = 0, silent = 0;
    for (int i = 1; i < v.tsv_Width - 1; ++i) {
        const int x = v.tsv_Left + i;
        const int64_t first = v.tsv_FirstSample / unit;
        const int64_t a = first + static_cast<int64_t>(i * step);
        const int64_t b = first + static_cast<int64_t>((i + 1) * step);
        const auto [narrowLo, narrowHi] = Peaks((a + margin) * unit, (b - margin) * unit);
        const auto [wideLo, wideHi] = Peaks((a - margin) * unit, (b + margin + 1) * unit);
        const auto [top, bottom] = DrawnRows(image, v, x);
        const bool overview = unit > 1;
        const double hiNarrow = overview ? std::max(narrowHi, -narrowLo) : narrowHi;
        const double hiWide = overview ? std::max(wideHi, -wideLo) : wideHi;
        const double loNarrow = overview ? -hiNarrow : narrowLo;
        const double loWide = overview ? -hiWide : wideLo;
        // A line from a row to the same row lights nothing.
        if (y(hiWide) == y(loWide)) {
            EXPECT_EQ(top, -1) << "column " << i << " of silence is drawn";
            ++silent;
            continue;
        }
        if (y(hiNarrow) == y(loNarrow))
            continue;
        ASSERT_GE(top, 0) << "column " << i;
        EXPECT_GE(top, y(hiWide) + 1 - 1) << "column " << i;
        EXPECT_LE(top, y(hiNarrow) + 1 + 1) << "column " << i;
        EXPECT_LE(bottom, std::min(y(loWide), v.tsv_Top + v.tsv_Height) + 1) << "column " << i;
        EXPECT_GE(bottom, std::min(y(loNarrow), v.tsv_Top + v.tsv_Height) - 1) << "column " << i;
        ++checked;
    }
    EXPECT_GT(checked, v.tsv_Width / 4);
    if (v.tsv_FirstSample < kLength / 2) {
        EXPECT_GT(silent, v.tsv_Width / 4);
    }
}

TEST_F(ProjektDrawTest, WaveformMatchesThePeaksAtAnOverviewZoom)
{
    ProjektInfo* p = GeneratedWave();
    ASSERT_NE(p, nullptr);
    SampleInfo* channel = ListFirst<SampleInfo>(&p->pi_Samples);
    const TrackSectionView v = channel->si_DisplayViews[0];
    ASSERT_GT(v.tsv_Width, 500);
    ASSERT_GT(int64_t(v.tsv_LastSample) - v.tsv_FirstSample, int64_t(v.tsv_Width) * kOverviewRatio);
    CheckColumns(p, v, kOverviewRatio, 1);
    fs::create_directories(PictureFolder());
    Buffer(p).save(QString::fromStdString((PictureFolder() / "wave-overview-view.png").string()));
}

TEST_F(ProjektDrawTest, WaveformMatchesTheSamplesAtASampleZoom)
{
    ProjektInfo* p = GeneratedWave();
    ASSERT_NE(p, nullptr);
    SampleInfo* channel = ListFirst<SampleInfo>(&p->pi_Samples);
    TrackSectionView& view = channel->si_DisplayViews[0];
    // About eight samples per pixel over the edge between silence and sine.
    view.tsv_FirstSample = kLength / 2 - 4 * view.tsv_Width;
    view.tsv_LastSample = kLength / 2 + 4 * view.tsv_Width;
    RedrawProjektWindow(p);
    CheckColumns(p, view, 1, 2);
}

TEST_F(ProjektDrawTest, WideSamplesAreBarsWithGaps)
{
    ProjektInfo* p = GeneratedWave();
    ASSERT_NE(p, nullptr);
    SampleInfo* channel = ListFirst<SampleInfo>(&p->pi_Samples);
    TrackSectionView& view = channel->si_DisplayViews[0];
    view.tsv_FirstSample = kLength / 2 + 12000 - 50;   // around the sine's peak
    view.tsv_LastSample = view.tsv_FirstSample + view.tsv_Width / 4;
    RedrawProjektWindow(p);
    const QImage& image = Buffer(p);
    int gaps = 0, bars = 0;
    for (int x = view.tsv_Left + 1; x < view.tsv_Left + view.tsv_Width - 1; ++x) {
        const auto [top, bottom] = DrawnRows(image, view, x);
        (top < 0 ? gaps : bars) += 1;
    }
    // Four pixels per sample: a one-pixel gap before each bar.
    EXPECT_NEAR(double(gaps) / (gaps + bars), 0.25, 0.05);
}

TEST_F(ProjektDrawTest, InvertingTwiceRestoresEveryPixel)
{
    ProjektInfo* p = GeneratedWave();
    ASSERT_NE(p, nullptr);
    SampleInfo* channel = ListFirst<SampleInfo>(&p->pi_Samples);
    TrackSectionView* view = &channel->si_DisplayViews[0];
    const QImage before = Buffer(p).copy();
    RangeInfo range = p->pi_RangeInfo;
    range.ri_Left = kLength / 4;
    range.ri_Right = kLength / 2 + kLength / 8;
    range.ri_Top = 20000;
    range.ri_Bottom = -10000;
    DrawRangeRect(p, 0, view, &range);
    EXPECT_NE(Buffer(p), before);
    const int x = SampleToPixel(view, kLength / 3);
    const int y = ValueToPixel(view, 0);
    EXPECT_EQ(Buffer(p).pixel(x, y) & 0xFFFFFF, ~before.pixel(x, y) & 0xFFFFFF);
    DrawRangeRect(p, 0, view, &range);
    EXPECT_EQ(Buffer(p), before);
    XorPlayCursor(p, kLength / 3);
    EXPECT_NE(Buffer(p), before);
    XorPlayCursor(p, kLength / 3);
    EXPECT_EQ(Buffer(p), before);
    XorMarkerFlagsAt(p, 1000, kLength / 2);
    XorMarkerFlagsAt(p, 1000, kLength / 2);
    EXPECT_EQ(Buffer(p), before);
    // Moving a range by its difference ends where drawing the new range whole ends.
    RangeInfo moved = range;
    moved.ri_Right = kLength - kLength / 8;
    DrawRangeRect(p, 0, view, &range);
    const int32_t t = ValueToPixel(view, 20000), b = ValueToPixel(view, -10000);
    InvertRangeDelta(p, SampleToPixel(view, range.ri_Left), t, SampleToPixel(view, range.ri_Right), b,
                     SampleToPixel(view, moved.ri_Left), t, SampleToPixel(view, moved.ri_Right), b);
    const QImage delta = Buffer(p).copy();
    DrawRangeRect(p, 0, view, &moved);
    EXPECT_EQ(Buffer(p), before);
    DrawRangeRect(p, 0, view, &moved);
    EXPECT_EQ(Buffer(p), delta);
}


// An idle window's picture is packed and its memory given back; whatever comes next (a paint of
// the window, an inverted mark drawn again to erase it) finds every pixel where it was, the
// inverted ones included.
TEST_F(ProjektDrawTest, AnIdlePictureIsPackedAndComesBackPixelForPixel)
{
    ProjektInfo* p = GeneratedWave();
    ASSERT_NE(p, nullptr);
    SampleInfo* channel = ListFirst<SampleInfo>(&p->pi_Samples);
    TrackSectionView* track = &channel->si_DisplayViews[0];
    CZub4View* window = GetProjektView(p);
    const QImage plain = Buffer(p).copy();
    RangeInfo range = p->pi_RangeInfo;
    range.ri_Left = kLength / 4;
    range.ri_Right = kLength / 2 + kLength / 8;
    range.ri_Top = 20000;
    range.ri_Bottom = -10000;
    DrawRangeRect(p, 0, track, &range);
    XorPlayCursor(p, kLength / 3);
    const QImage marked = Buffer(p).copy();
    ASSERT_NE(marked, plain);

    // Left alone, the window packs its picture by itself.
    for (int i = 0; i < 600 && !window->IsBackBufferPacked(); ++i)
        QTest::qWait(50);
    ASSERT_TRUE(window->IsBackBufferPacked());
    // Shown again, it shows what it held.
    const QImage shown = window->grab().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(shown, marked);

    // The inverted marks drawn again over a packed picture erase themselves exactly.
    ASSERT_TRUE(window->PackBackBuffer());
    XorPlayCursor(p, kLength / 3);
    ASSERT_TRUE(window->PackBackBuffer());
    DrawRangeRect(p, 0, track, &range);
    EXPECT_FALSE(window->IsBackBufferPacked());
    EXPECT_EQ(Buffer(p), plain);

    // Not while a painter draws on it, nor while a mouse button holds a drag.
    {
        ViewDC dc(p);
        EXPECT_FALSE(window->PackBackBuffer());
    }
    QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, QPoint(track->tsv_Left + 5, track->tsv_Top + 5));
    EXPECT_FALSE(window->PackBackBuffer());
    QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, QPoint(track->tsv_Left + 5, track->tsv_Top + 5));
}
TEST_F(ProjektDrawTest, RedrawingAStretchDrawsWhatAWholeRedrawDraws)
{
    ProjektInfo* p = GeneratedWave();
    ASSERT_NE(p, nullptr);
    SampleInfo* channel = ListFirst<SampleInfo>(&p->pi_Samples);
    TrackSectionView& view = channel->si_DisplayViews[0];
    view.tsv_FirstSample = kLength / 2 + 1000;
    view.tsv_LastSample = view.tsv_FirstSample + 3 * view.tsv_Width;
    p->pi_RangeInfo.ri_Left = view.tsv_FirstSample + 100;
    p->pi_RangeInfo.ri_Right = view.tsv_FirstSample + 300;
    p->pi_RangeInfo.ri_Top = 30000;
    p->pi_RangeInfo.ri_Bottom = -30000;
    RedrawProjektWindow(p);
    // The pencil's kind of change: a stretch of samples rewritten, then only it redrawn.
    const int32_t from = view.tsv_FirstSample + 600, to = view.tsv_FirstSample + 1200;
    VPointer* w = CreateShortPointer(channel, from, VP_WRITE, VP_HERE, 0);
    for (int32_t s = from; s < to; ++s)
        PutNextSample(w, static_cast<float>((s - from) * 30 - 9000));
    FreeVPointer(w, VP_HERE);
    RedrawInterval(p, from, to);
    const QImage partial = Buffer(p).copy();
    RedrawProjektWindow(p);
    // The narrowed view spreads its samples over its own columns, so a column may take a
    // sample more or less than the whole view's: on a slow ramp the extents agree within a
    // pixel or two.
    const int32_t x1 = SampleToPixel(&view, from) + 1, x2 = SampleToPixel(&view, to) - 1;
    const int step = 2;
    for (int x = x1; x < x2; ++x) {
        const auto [pt, pb] = DrawnRows(partial, view, x);
        const auto [ft, fb] = DrawnRows(Buffer(p), view, x);
        if (pt < 0 || ft < 0) {
            // Where the ramp crosses zero one of them may light nothing, the other a pixel or two.
            EXPECT_LE(std::max(pb - pt, fb - ft), step) << x;
            continue;
        }
        EXPECT_NEAR(pt, ft, step) << x;
        EXPECT_NEAR(pb, fb, step) << x;
    }
    // Outside the stretch nothing changed.
    for (int x = view.tsv_Left; x < x1 - 2; ++x)
        for (int y = view.tsv_Top; y < view.tsv_Top + view.tsv_Height; ++y)
            ASSERT_EQ(partial.pixel(x, y), Buffer(p).pixel(x, y)) << x << "," << y;
}

TEST_F(ProjektDrawTest, ZoomAndScrollCommandsRedrawTheTracksAsAWholeRedrawWould)
{
    ProjektInfo* p = GeneratedWave();
    ASSERT_NE(p, nullptr);
    CZub4Doc* doc = GetProjektDocument(p);
    ASSERT_NE(doc, nullptr);
    SampleInfo* channel = ListFirst<SampleInfo>(&p->pi_Samples);
    const TrackSectionView& view = channel->si_DisplayViews[0];
    const QRect rect(view.tsv_Left, view.tsv_Top, view.tsv_Width, view.tsv_Height);
    const int32_t before = view.tsv_LastSample - view.tsv_FirstSample;
    // Zoom in (around the middle: no cursor in the view), then a twelfth step right without
    // moving the range.
    ASSERT_TRUE(doc->DispatchOwnMap(32772, CN_COMMAND, nullptr, false));
    EXPECT_EQ(view.tsv_LastSample - view.tsv_FirstSample, before - 2 * (before / 4));
    ScrollViewStepRight(p, 0);
    const QImage partial = Buffer(p).copy(rect);
    EXPECT_EQ(view.tsv_Drawn.FirstSample, view.tsv_FirstSample);
    RedrawProjektWindow(p);
    EXPECT_EQ(partial, Buffer(p).copy(rect));
    // The vertical commands and the jumps to object edges are mapped too.
    for (unsigned id : {32790u, 32797u, 33181u, 33148u, 32976u})
        EXPECT_TRUE(doc->DispatchOwnMap(id, CN_COMMAND, nullptr, true)) << id;
}

TEST_F(ProjektDrawTest, ASoftScrollStepShiftsThePictureAndDrawsOnlyTheUncoveredStrip)
{
    Settings.Flags = (Settings.Flags | FLAG_PLAYPARAM_1) & ~uint32_t(FLAG_PLAYPARAM_2);
    ProjektInfo* p = GeneratedWave();
    ASSERT_NE(p, nullptr);
    SampleInfo* channel = ListFirst<SampleInfo>(&p->pi_Samples);
    TrackSectionView& view = channel->si_DisplayViews[0];
    // Two samples a pixel over the sine, a range across the view.
    view.tsv_FirstSample = kLength / 2 + 1000;
    view.tsv_LastSample = view.tsv_FirstSample + 2 * view.tsv_Width;
    p->pi_RangeInfo.ri_Left = view.tsv_FirstSample + 300;
    p->pi_RangeInfo.ri_Right = view.tsv_FirstSample + 3 * view.tsv_Width;
    p->pi_RangeInfo.ri_Top = 20000;
    p->pi_RangeInfo.ri_Bottom = -20000;
    RedrawProjektWindow(p);
    const QRect rect(view.tsv_Left, view.tsv_Top, view.tsv_Width + 1, view.tsv_Height + 2);
    // A pixel only a shift can move: it is in the buffer, not in the project.
    QImage* buffer = GetProjektView(p)->PrepareBackBuffer();
    const QPoint mark(view.tsv_Left + 300, view.tsv_Top + 1);
    const QRgb old = buffer->pixel(mark);
    buffer->setPixel(mark, 0xFF123456);
    const int32_t first = view.tsv_FirstSample;
    for (int step = 0; step < 2; ++step) {
        ScrollViewStepRight(p, 0);
        // Both directions: right, then back left.
    }
    ScrollViewStepLeft(p, 0);
    const int32_t moved = view.tsv_FirstSample - first;
    ASSERT_GT(moved, 0);
    EXPECT_EQ(moved % 2, 0);  // whole pixels of two samples
    const QPoint shifted(mark.x() - moved / 2, mark.y());
    EXPECT_EQ(Buffer(p).pixel(shifted), 0xFF123456u);
    EXPECT_EQ(view.tsv_Drawn.FirstSample, view.tsv_FirstSample);
    buffer->setPixel(shifted, old);
    const QImage partial = Buffer(p).copy(rect);
    RedrawProjektWindow(p);
    // The column walk spreads a view's samples over its width + 1 columns, so a column of the
    // moved picture may take a sample more or less than the same column drawn afresh: only
    // single pixels at the waveform's edges may differ, never the range or the background.
    const QImage full = Buffer(p).copy(rect);
    int differing = 0;
    for (int y = 0; y < full.height(); ++y)
        for (int x = 0; x < full.width(); ++x)
            if (full.pixel(x, y) != partial.pixel(x, y)) {
                ++differing;
                const int x0 = std::max(x - 1, 0), x1 = std::min(x + 1, full.width() - 1);
                bool nearWave = false;
                for (int n = x0; n <= x1; ++n)
                    nearWave = nearWave || full.pixel(n, y) != partial.pixel(x, y) || partial.pixel(n, y) != full.pixel(x, y);
                EXPECT_TRUE(nearWave) << x << "," << y;
            }
    EXPECT_LT(differing, view.tsv_Width / 20);

    // Without soft autoscroll the view is drawn whole: the planted pixel is gone.
    Settings.Flags &= ~uint32_t(FLAG_PLAYPARAM_1);
    buffer = GetProjektView(p)->PrepareBackBuffer();
    buffer->setPixel(mark, 0xFF123456);
    ScrollViewStepRight(p, 0);
    for (int x = view.tsv_Left; x <= view.tsv_Left + view.tsv_Width; ++x)
        ASSERT_NE(Buffer(p).pixel(x, mark.y()), 0xFF123456u) << x;
}

TEST_F(ProjektDrawTest, TheLayoutExampleHoldsInAViewOf800By600)
{
    ProjektInfo* p = NewWindow("two.rap", PK_WAVE, 44100, 2);
    ASSERT_NE(p, nullptr);
    CZub4View* view = GetProjektView(p);
    ASSERT_NE(view, nullptr);
    auto* child = dynamic_cast<QMdiSubWindow*>(static_cast<CFrameWnd*>(p->pi_Window));
    ASSERT_NE(child, nullptr);
    child->resize(child->size() + (QSize(800, 600) - view->size()));
    QApplication::processEvents();
    ASSERT_EQ(view->size(), QSize(800, 600));
    RedrawProjektWindow(p);
    const TrackSectionView& a = GetProjektSample(p, 0)->si_DisplayViews[0];
    const TrackSectionView& b = GetProjektSample(p, 1)->si_DisplayViews[0];
    EXPECT_EQ(a.tsv_Left, 4);
    EXPECT_EQ(a.tsv_Width, 770);
    EXPECT_EQ(a.tsv_Top, 32);
    EXPECT_EQ(b.tsv_Top, 32 + 273);
    EXPECT_EQ(a.tsv_Height, 267);
    EXPECT_EQ(p->pi_ValueRulers[0].tsv_Left, 783);
    EXPECT_EQ(p->pi_TimeRulers[0].tsv_Top, 584);
    EXPECT_EQ(p->pi_WindowButtons[2].wb_X, 748);
    EXPECT_EQ(p->pi_WindowButtons[3].wb_X, 765);
    EXPECT_EQ(p->pi_WindowButtons[1].wb_Y, 566);
    EXPECT_EQ(p->pi_MarkerLockButton.wb_Y, 14);
    // The window shows the background tile outside the tracks and the waveform's background
    // inside them.
    EXPECT_EQ(Buffer(p).pixel(a.tsv_Left + 10, a.tsv_Top + 10) & 0xFFFFFF, 0xFFFFFFu);
}

TEST_F(ProjektDrawTest, TheViewsOwnCommandsShowSectionsGridAndRangeEnds)
{
    // As the program wires it: range changes of the libraries below come back to SetRangeInfo.
    ProjektInfo* p = GeneratedWave();
    ASSERT_NE(p, nullptr);
    CZub4View* view = GetProjektView(p);
    p->pi_RangeInfo.ri_Left = p->pi_RangeInfo.ri_Right = 1000;
    RedrawProjektWindow(p);
    ASSERT_TRUE(view->DispatchOwnMap(32789, CN_COMMAND, nullptr, false));
    EXPECT_EQ(p->pi_Displays, 3);
    const TrackSectionView& s2 = ListFirst<SampleInfo>(&p->pi_Samples)->si_DisplayViews[2];
    EXPECT_GT(s2.tsv_Width, 0);
    EXPECT_EQ(s2.tsv_LastSample, ListFirst<SampleInfo>(&p->pi_Samples)->si_DisplayViews[0].tsv_LastSample);
    ASSERT_TRUE(view->DispatchOwnMap(32787, CN_COMMAND, nullptr, false));
    EXPECT_EQ(p->pi_Displays, 1);
    ASSERT_TRUE(view->DispatchOwnMap(32882, CN_COMMAND, nullptr, false));
    EXPECT_EQ(p->pi_GridShown, 1);
    ASSERT_TRUE(view->DispatchOwnMap(32882, CN_COMMAND, nullptr, false));
    EXPECT_EQ(p->pi_GridShown, 0);
    // Range to the end: drawn by its difference, so the picture equals a whole redraw.
    ASSERT_TRUE(view->DispatchOwnMap(32875, CN_COMMAND, nullptr, false));
    EXPECT_EQ(p->pi_RangeInfo.ri_Left, 1000);
    EXPECT_EQ(p->pi_RangeInfo.ri_Right, kLength);
    const QImage moved = Buffer(p).copy();
    RedrawProjektWindow(p);
    EXPECT_EQ(moved, Buffer(p));
    ASSERT_TRUE(view->DispatchOwnMap(32874, CN_COMMAND, nullptr, false));
    EXPECT_EQ(p->pi_RangeInfo.ri_Left, 0);
    ASSERT_TRUE(view->DispatchOwnMap(32946, CN_COMMAND, nullptr, false));
    EXPECT_EQ(p->pi_ObjectView, 0);
    ASSERT_TRUE(view->DispatchOwnMap(32949, CN_COMMAND, nullptr, false));
    EXPECT_EQ(p->pi_ObjectView, 1);
}

TEST_F(ProjektDrawTest, FilesDroppedOnTheViewAreHandledByTheirType)
{
    ProjektInfo* p = GeneratedWave();
    ASSERT_NE(p, nullptr);
    CZub4View* view = GetProjektView(p);
    ASSERT_TRUE(view->acceptDrops());
    // An older VIP kind: the VIP reader takes it (and says it cannot read it).
    const fs::path old = dir / "old.vip";
    {
        std::FILE* f = std::fopen(old.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        const char head[] = "ZELNVIP2";
        std::fwrite(head, 1, 8, f);
        const std::vector<char> zeros(64, 0);
        std::fwrite(zeros.data(), 1, zeros.size(), f);
        std::fclose(f);
    }
    std::snprintf(Settings.VipDirectory, sizeof Settings.VipDirectory, "%s", "/nowhere/");
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(QString::fromStdString(old.string()))});
    QDragEnterEvent enter(QPoint(50, 50), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(50, 50), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view, &drop);
    EXPECT_TRUE(drop.isAccepted());
    EXPECT_EQ(std::string(Settings.VipDirectory), folder);
    EXPECT_FALSE(ui.BoxTexts().empty());
}

// Files dropped on a VIP track through its view, each already open: the wave project (its
// .HDP) and the WAV file opened in place are each their open project, which is placed as an
// object at the drop point; neither is opened a second time.
TEST_F(ProjektDrawTest, TwoOpenFilesDroppedOnAVipTrackArePlacedAsTheyAre)
{
    // The program's texts, for the store's refusal.
    ASSERT_TRUE(InitResources());
    gOpenFileHooks.InsertClipIntoVIP = &InsertClipIntoVIPHook;
    ProjektInfo* vip = NewWindow("drop.vip", PK_VIP, 44100 * 10, 2);
    ASSERT_NE(vip, nullptr);
    for (SampleInfo* t : ListItems<SampleInfo>(vip->pi_Samples))
        t->si_Flags &= ~MEM_STEREO;
    ProjektInfo* hdp = OpenTestWindow(folder, "song.HDP", PK_WAVE, 3000, 1, MEM_HD);
    ASSERT_NE(hdp, nullptr);
    ASSERT_TRUE(SaveProjekt(hdp, 1));
    const std::string hdpPath = folder + "song.HDP";
    ASSERT_EQ(GetFileTypeOfPath(hdpPath.c_str()), FT_HDPFILE);
    const std::string wavPath = folder + "take.wav";
    {
        const wavtest::Bytes wav = wavtest::TestWav(1, 44100, 2000);
        std::FILE* f = std::fopen(wavPath.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(wav.b.data(), 1, wav.b.size(), f);
        std::fclose(f);
    }
    ProjektInfo* take = OpenFileByType(wavPath.c_str(), 1, 1);
    ASSERT_NE(take, nullptr);
    EXPECT_STRCASEEQ(take->pi_Name, "take.HDP");

    CZub4View* view = GetProjektView(vip);
    ASSERT_NE(view, nullptr);
    const TrackSectionView& track = GetProjektSample(vip, 1)->si_DisplayViews[0];
    const QPoint at(track.tsv_Left + track.tsv_Width / 4, track.tsv_Top + track.tsv_Height / 2);
    const int32_t position = PixelToSample(&track, at.x());
    auto dropOnTrack = [&](const std::string& path) {
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(QString::fromStdString(path))});
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view, &enter);
        EXPECT_TRUE(enter.isAccepted());
        QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view, &drop);
        QApplication::processEvents();
    };
    auto objects = [&] {
        std::vector<PlayListEntry*> all;
        for (PlayListEntry* o : ListItems<PlayListEntry>(GetProjektSample(vip, 1)->si_Objects))
            all.push_back(o);
        return all;
    };

    auto countProjects = [] {
        int n = 0;
        for (ProjektInfo* p : ListItems<ProjektInfo>(SysBase->sb_Projekts))
            n += p != nullptr;
        return n;
    };
    const int projects = countProjects();
    for (const auto& [path, project, length] :
         {std::tuple{wavPath, take, 2000}, std::tuple{hdpPath, hdp, 3000}}) {
        SCOPED_TRACE(path);
        ui.ClearEvents();
        dropOnTrack(path);
        PlayListEntry* placed = nullptr;
        for (PlayListEntry* o : objects())
            if (o->pl_Projekt == project)
                placed = o;
        ASSERT_NE(placed, nullptr) << "the open project was not placed";
        EXPECT_EQ(placed->pl_Pos, position);
        EXPECT_EQ(placed->pl_PosEnd - placed->pl_Pos, length);
        EXPECT_TRUE(ui.BoxTexts().empty()) << ui.LastText();
        EXPECT_EQ(countProjects(), projects);
    }
}

// A WAV file dropped through the view on a track of a saved VIP, within its length: the object
// lands and the title shows at once what the VIP became, its new length (where its last object
// ends) and the changed mark (both waited for a later click into the VIP).
TEST_F(ProjektDrawTest, ADropOnAVipTrackShowsTheNewLengthAndTheMarkInTheTitleAsItLands)
{
    ASSERT_TRUE(InitResources());
    gOpenFileHooks.InsertClipIntoVIP = &InsertClipIntoVIPHook;
    const int32_t undoFlags = Settings.UndoFlags;
    for (const bool undo : {false, true}) {
        SCOPED_TRACE(undo ? "with VIP undo" : "without VIP undo");
        Settings.UndoFlags = undo ? (undoFlags | kUndoFlagVip) : (undoFlags & ~kUndoFlagVip);
        const std::string name = undo ? "land-undo" : "land";
        ProjektInfo* vip = NewWindow((name + ".vip").c_str(), PK_VIP, 44100 * 10, 2);
        ASSERT_NE(vip, nullptr);
        for (SampleInfo* t : ListItems<SampleInfo>(vip->pi_Samples))
            t->si_Flags &= ~MEM_STEREO;
        ASSERT_EQ(SaveProjektFile(vip, (folder + name + ".vip").c_str(), 0, 1), 1);
        RedrawProjektWindow(vip);
        QApplication::processEvents();
        CZub4View* view = GetProjektView(vip);
        ASSERT_NE(view, nullptr);
        const CZub4Doc* doc = GetProjektDocument(vip);
        ASSERT_NE(doc, nullptr);
        const std::string before = vip->pi_Title;
        ASSERT_EQ(before.find(" *"), std::string::npos) << before;

        const std::string wavPath = folder + name + ".wav";
        {
            const wavtest::Bytes wav = wavtest::TestWav(1, 44100, 44100 * 3);
            std::FILE* f = std::fopen(wavPath.c_str(), "wb");
            ASSERT_NE(f, nullptr);
            std::fwrite(wav.b.data(), 1, wav.b.size(), f);
            std::fclose(f);
        }
        const TrackSectionView& track = GetProjektSample(vip, 1)->si_DisplayViews[0];
        const QPoint at(track.tsv_Left + track.tsv_Width / 4, track.tsv_Top + track.tsv_Height / 2);
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(QString::fromStdString(wavPath))});
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view, &enter);
        ASSERT_TRUE(enter.isAccepted());
        QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view, &drop);
        QApplication::processEvents();

        const PlayListEntry* placed = ListFirst<PlayListEntry>(&GetProjektSample(vip, 1)->si_Objects);
        ASSERT_NE(placed, nullptr) << "nothing was placed";
        EXPECT_EQ(placed->pl_PosEnd - placed->pl_Pos, 44100 * 3);
        ASSERT_LT(placed->pl_PosEnd, vip->pi_Length) << "the drop lengthened the VIP";
        char length[kPositionTextChars];
        FormatTimeCode(vip, placed->pl_PosEnd, length);
        for (const std::string& shown : {std::string(vip->pi_Title), doc->GetTitle().toStdString()}) {
            EXPECT_NE(shown.find(std::string("L: ") + length), std::string::npos) << shown << " before: " << before;
            EXPECT_NE(shown.find(" *"), std::string::npos) << shown;
        }
    }
    Settings.UndoFlags = undoFlags;
}

TEST_F(ProjektDrawTest, AViewGettingTheFocusMakesItsProjectCurrent)
{
    ProjektInfo* a = NewWindow("a.rap", PK_WAVE, 1000, 1);
    ProjektInfo* b = NewWindow("b.vip", PK_VIP, 1000, 2);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    CurrentProjekt = nullptr;
    SysBase->sb_ActiveProjekt = nullptr;
    QFocusEvent in(QEvent::FocusIn, Qt::MouseFocusReason);
    QApplication::sendEvent(GetProjektView(a), &in);
    EXPECT_EQ(CurrentProjekt, a);
    EXPECT_EQ(SysBase->sb_ActiveProjekt, a);
    // A VIP becomes current but is no clip source.
    QApplication::sendEvent(GetProjektView(b), &in);
    EXPECT_EQ(CurrentProjekt, b);
    EXPECT_EQ(SysBase->sb_ActiveProjekt, a);
    CurrentProjekt = nullptr;
}

TEST_F(ProjektDrawTest, AWindowButtonZoomsItsSectionAndEndsRaised)
{
    ProjektInfo* p = GeneratedWave();
    ASSERT_NE(p, nullptr);
    const TrackSectionView& v = ListFirst<SampleInfo>(&p->pi_Samples)->si_DisplayViews[0];
    const int32_t before = v.tsv_LastSample - v.tsv_FirstSample;
    const WindowButton& b2 = p->pi_WindowButtons[2];
    EXPECT_EQ(WindowButtonClick(p, b2.wb_X + 2, b2.wb_Y + 2), 1);
    EXPECT_EQ(v.tsv_LastSample - v.tsv_FirstSample, before - 2 * (before / 4));
    EXPECT_EQ(b2.wb_State & 1, 0);
    const QImage after = Buffer(p).copy();
    RedrawProjektWindow(p);
    // The button raised again, the zoomed tracks, rulers and marker bar as a whole redraw has them.
    EXPECT_EQ(after, Buffer(p));
}

TEST_F(ProjektDrawTest, TheTimeScrollKnobKeepsEightPixelsOnALongProject)
{
    ProjektInfo* p = GeneratedWave();
    ASSERT_NE(p, nullptr);
    SampleInfo* channel = ListFirst<SampleInfo>(&p->pi_Samples);
    channel->si_DisplayViews[0].tsv_FirstSample = kLength / 2;
    channel->si_DisplayViews[0].tsv_LastSample = kLength / 2 + 100;
    RedrawProjektWindow(p);
    const TrackSectionView& bar = p->pi_TimeRulers[0];
    const QImage& image = Buffer(p);
    int teal = 0;
    for (int x = bar.tsv_Left; x < bar.tsv_Left + bar.tsv_Width; ++x)
        teal += (image.pixel(x, bar.tsv_Top + bar.tsv_Height / 2) & 0xFFFFFF) == 0x008080;
    // The knob's face between its 3-D edges.
    EXPECT_GE(teal, 4);
    EXPECT_LE(teal, 8);
}

TEST_F(ProjektDrawTest, PrimitivesKeepTheirPixelRules)
{
    ProjektInfo* p = NewWindow("small.hdp", PK_WAVE, 1000, 1);
    ASSERT_NE(p, nullptr);
    const QImage& image = Buffer(p);
    {
        ViewDC dc(p);
        ASSERT_TRUE(dc);
        dc->FillSolidRect(QRect(0, 0, 100, 100), RGB(255, 255, 255));
        DrawLine(dc.get(), 10, 10, 10, 10, p);
    }
    int lit = 0;
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 100; ++x)
            lit += (image.pixel(x, y) & 0xFFFFFF) != 0xFFFFFF;
    EXPECT_EQ(lit, 1);
    EXPECT_NE(image.pixel(10, 10) & 0xFFFFFF, 0xFFFFFFu);

    // Vertical tracks: a rectangle (10, 20, 30, 40) lands at x 20..40, y 10..30.
    Settings.ObjectDef1 |= OD_VERTICAL;
    {
        ViewDC dc(p);
        dc->FillSolidRect(QRect(0, 0, 100, 100), RGB(255, 255, 255));
        FillColorRect(p, dc.get(), 10, 20, 30, 40, 0);
    }
    EXPECT_EQ(image.pixel(20, 10) & 0xFFFFFF, 0u);
    EXPECT_EQ(image.pixel(39, 29) & 0xFFFFFF, 0u);
    EXPECT_EQ(image.pixel(40, 30) & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_EQ(image.pixel(15, 25) & 0xFFFFFF, 0xFFFFFFu);
    Settings.ObjectDef1 &= ~OD_VERTICAL;
}

TEST_F(ProjektDrawTest, AnEmptyProjectSaysLeer)
{
    RegisterString(61256, "LEER");
    ProjektInfo* p = NewWindow("empty.hdp", PK_WAVE, 0, 1);
    ASSERT_NE(p, nullptr);
    Maximize(p);
    SampleInfo* channel = ListFirst<SampleInfo>(&p->pi_Samples);
    const TrackSectionView& v = channel->si_DisplayViews[0];
    const QImage& image = Buffer(p);
    int red = 0;
    for (int y = v.tsv_Top; y < v.tsv_Top + v.tsv_Height; ++y)
        for (int x = v.tsv_Left; x < v.tsv_Left + v.tsv_Width; ++x)
            red += qRed(image.pixel(x, y)) > 180 && qGreen(image.pixel(x, y)) < 90 && qBlue(image.pixel(x, y)) < 90;
    EXPECT_GT(red, 10);
}

TEST_F(ProjektDrawTest, PictureOfAWaveProjectWindow)
{
    ProjektInfo* p = GeneratedWave();
    ASSERT_NE(p, nullptr);
    p->pi_GridShown = 1;
    p->pi_RangeInfo.ri_Left = kLength / 2 + kLength / 8;
    p->pi_RangeInfo.ri_Right = kLength / 2 + kLength / 4;
    p->pi_RangeInfo.ri_Top = 16000;
    p->pi_RangeInfo.ri_Bottom = -16000;
    RangeEntryDesc marker{kLength / 2, kLength / 2, 0, 0, "Sinus"};
    ASSERT_NE(NewCursorEntry(p, &marker), nullptr);
    RedrawProjektWindow(p);
    SavePicture("wave-project-window.png");
    EXPECT_TRUE(fs::exists(PictureFolder() / "wave-project-window.png"));
}

TEST_F(ProjektDrawTest, VerticalTracksRunDownTheWindow)
{
    Settings.ObjectDef1 |= OD_VERTICAL;
    ProjektInfo* p = GeneratedWave();
    ASSERT_NE(p, nullptr);
    SampleInfo* channel = ListFirst<SampleInfo>(&p->pi_Samples);
    const TrackSectionView& v = channel->si_DisplayViews[0];
    const QImage& image = Buffer(p);
    // Logical x runs down the window: the silent first half is the upper half of the track.
    auto darkInRow = [&](int32_t sample) {
        const int row = SampleToPixel(&v, sample);
        int dark = 0;
        for (int col = v.tsv_Top; col < v.tsv_Top + v.tsv_Height; ++col)
            dark += qGray(image.pixel(col, row)) < 64;
        return dark;
    };
    EXPECT_EQ(darkInRow(kLength / 4), 0);
    EXPECT_GT(darkInRow(kLength / 2 + static_cast<int32_t>(kPeriod / 4)), v.tsv_Height / 2);
    SavePicture("wave-project-vertical.png");
}

// Punch markers moved past each other are put in order when their marker bar is drawn: the
// earlier one is the punch-in "PI".
TEST_F(ProjektDrawTest, DrawingTheMarkerBarPutsThePunchMarkersInOrder)
{
    ProjektInfo* vip = NewWindow("punch.vip", PK_VIP, 44100 * 2, 2);
    ASSERT_NE(vip, nullptr);
    vip->pi_RangeInfo.ri_Left = 1000;
    vip->pi_RangeInfo.ri_Right = 5000;
    ASSERT_NE(SetPunchMarker(vip, 0), nullptr);
    ASSERT_NE(SetPunchMarker(vip, 1), nullptr);
    FindMarkerByFlags(vip, CURSOR_PUNCHIN)->pl_Left = 9000;
    RedrawMarkerBar(vip);
    const PlayListEntry* in = FindMarkerByFlags(vip, CURSOR_PUNCHIN);
    const PlayListEntry* out = FindMarkerByFlags(vip, CURSOR_PUNCHOUT);
    ASSERT_TRUE(in && out);
    EXPECT_EQ(in->pl_Left, 5000);
    EXPECT_STREQ(in->pl_Name, "PI");
    EXPECT_EQ(out->pl_Left, 9000);
    EXPECT_STREQ(out->pl_Name, "PO");
}

// A fade of a shaped kind is drawn along its curve: the XOR outline of a ramp fade-in of kind
// 100 (2x - x²) crosses the fade's middle column at three quarters of the height, not at half,
// and drawing it twice leaves the window as it was.
TEST_F(ProjektDrawTest, TheOutlineOfAShapedFadeFollowsItsCurve)
{
    ProjektInfo* wave = GeneratedWave();
    ASSERT_NE(wave, nullptr);
    ProjektInfo* vip = NewWindow("curve.vip", PK_VIP, 44100 * 20, 1);
    ASSERT_NE(vip, nullptr);
    SampleInfo* track = ListFirst<SampleInfo>(&vip->pi_Samples);
    PlayListEntry* o = CreatePlayListEntry(__FILE__, __LINE__);
    o->pl_Sample = LockSample(ListFirst<SampleInfo>(&wave->pi_Samples));
    o->pl_Projekt = wave;
    o->pl_From = 0;
    o->pl_To = 400000;
    o->pl_Pos = 0;
    o->pl_PosEnd = 400000;
    o->pl_FadeIn = 200000;
    o->pl_FadeInKind = 100;
    o->pl_Volume = 65535;
    InsertObjectSorted(o, track);
    track->si_TrackFlags |= 0x3000;
    for (TrackSectionView& v : track->si_DisplayViews) {
        v.tsv_FirstSample = 0;
        v.tsv_LastSample = 400000;
        v.tsv_TopValue = 32767;
        v.tsv_BottomValue = -32768;
    }
    Maximize(vip);
    ComputeObjectOverlaps(vip, track);
    TrackSectionView* view = &track->si_DisplayViews[0];
    ASSERT_GT(view->tsv_Height, 40);
    const QImage before = Buffer(vip).copy();
    DrawObjectEnvelopeXor(vip, track, view, o);
    const QImage drawn = Buffer(vip).copy();
    DrawObjectEnvelopeXor(vip, track, view, o);
    EXPECT_EQ(Buffer(vip), before);
    const int32_t x = SampleToPixel(view, 100000);
    const int32_t top = ValueToPixel(view, 32767), bottom = ValueToPixel(view, -32768) + 1;
    auto changed = [&](int32_t y) {
        for (int32_t dy = -1; dy <= 1; ++dy)
            if (drawn.pixel(x, y + dy) != before.pixel(x, y + dy))
                return true;
        return false;
    };
    EXPECT_TRUE(changed(static_cast<int32_t>(bottom - 0.75 * (bottom - top))));
    EXPECT_FALSE(changed(static_cast<int32_t>(bottom - 0.5 * (bottom - top))));
}

TEST_F(ProjektDrawTest, PictureOfAVipWindowWithObjectsFadesAndACrossfade)
{
    ProjektInfo* wave = GeneratedWave();
    ASSERT_NE(wave, nullptr);
    ProjektInfo* vip = NewWindow("mix.vip", PK_VIP, 44100 * 20, 2);
    ASSERT_NE(vip, nullptr);
    SampleInfo* source = ListFirst<SampleInfo>(&wave->pi_Samples);
    SampleInfo* first = ListFirst<SampleInfo>(&vip->pi_Samples);
    SampleInfo* second = ListNext(first);
    auto add = [&](SampleInfo* track, int32_t pos, int32_t length, int32_t fadeIn, int32_t fadeOut,
                   uint32_t flags, int32_t volume, uint32_t colour, const char* name) {
        PlayListEntry* o = CreatePlayListEntry(__FILE__, __LINE__);
        o->pl_Sample = LockSample(source);
        o->pl_Projekt = wave;
        o->pl_From = kLength / 2 - 20000;
        o->pl_To = o->pl_From + length;
        o->pl_Pos = pos;
        o->pl_PosEnd = pos + length;
        o->pl_FadeIn = fadeIn;
        o->pl_FadeOut = fadeOut;
        o->pl_ObjFlags = flags;
        o->pl_Volume = volume;
        o->pl_Colour = colour;
        o->pl_WaveColour = 0x402000;
        std::snprintf(o->pl_Name, sizeof o->pl_Name, "%s", name);
        InsertObjectSorted(o, track);
        return o;
    };
    add(first, 20000, 250000, 40000, 30000, 0, 65535, 0xE0D0B0, "Intro");
    PlayListEntry* b = add(first, 210000, 260000, 60000, 50000, OBJ_XFADEIN | OBJ_SELECTED, 52000,
                           0xB0E0C0, "Chorus");
    b->pl_EQ.eq_Band[1].eb_Level = 3.0f;
    b->pl_ObjFlags |= 0x40000;
    add(first, 520000, 200000, 0, 80000, 0x200000, 40000, 0xC0C0F0, "Outro");
    add(second, 100000, 300000, 20000, 20000, OBJ_SELECTED, 65535, 0xD0E8F8, "Gitarre");
    add(second, 450000, 150000, 0, 0, 0, 30000, 0xF0D0E0, "Leise");
    PlayListEntry* loop = add(second, 620000, 170000, 0, 0, OBJ_LOOP, 65535, 0xE0F0D0, "Schleife");
    loop->pl_LoopStart = kLength / 2 + 6000;
    loop->pl_LoopEnd = loop->pl_LoopStart + 36000;
    first->si_TrackFlags |= 0x3000;
    second->si_TrackFlags |= 0x3000;
    vip->pi_Length = 44100 * 20;
    for (SampleInfo* t : ListItems<SampleInfo>(vip->pi_Samples))
        for (TrackSectionView& v : t->si_DisplayViews) {
            v.tsv_FirstSample = 0;
            v.tsv_LastSample = 800000;
            v.tsv_TopValue = 32767;
            v.tsv_BottomValue = -32768;
        }
    vip->pi_RangeInfo.ri_Left = 300000;
    vip->pi_RangeInfo.ri_Right = 300000;
    Maximize(vip);
    ComputeObjectOverlaps(vip, first);
    EXPECT_EQ(ListFirst<PlayListEntry>(&first->si_Objects)->pl_EffEnd, 210000 + 60000);
    SavePicture("vip-window.png");
    EXPECT_TRUE(fs::exists(PictureFolder() / "vip-window.png"));
    // With the grid: the time ruler, the tracks' level scales and the objects' dB marks.
    vip->pi_GridShown = 1;
    RedrawProjektWindow(vip);
    SavePicture("vip-window-grid.png");
    vip->pi_GridShown = 0;
    RedrawProjektWindow(vip);
    // The selected objects' handles toggle off and on again without a redraw.
    const QImage before = Buffer(vip).copy();
    for (SampleInfo* t : ListItems<SampleInfo>(vip->pi_Samples))
        for (PlayListEntry* o : ListItems<PlayListEntry>(t->si_Objects))
            o->pl_ObjFlags &= ~OBJ_SELECTED;
    UpdateObjectSelectionMarks(vip);
    EXPECT_NE(Buffer(vip), before);
    for (SampleInfo* t : ListItems<SampleInfo>(vip->pi_Samples))
        for (PlayListEntry* o : ListItems<PlayListEntry>(t->si_Objects))
            if (std::string(o->pl_Name) == "Chorus" || std::string(o->pl_Name) == "Gitarre")
                o->pl_ObjFlags |= OBJ_SELECTED;
    UpdateObjectSelectionMarks(vip);
    EXPECT_EQ(Buffer(vip), before);
}

TEST_F(ProjektDrawTest, DraggingALinkedTracksVolumeSliderMovesItsPartner)
{
    ProjektInfo* vip = NewWindow("pair.vip", PK_VIP, 44100 * 10, 2);
    ASSERT_NE(vip, nullptr);
    SampleInfo* first = ListFirst<SampleInfo>(&vip->pi_Samples);
    SampleInfo* second = ListNext(first);
    first->si_Flags |= MEM_LEFT;
    second->si_Flags |= MEM_RIGHT;
    first->si_TrackFlags |= 0x8000;
    second->si_TrackFlags |= 0x8000;
    first->si_Volume = 0;
    second->si_Volume = -16384;
    // Each volume curve has a point at its track's volume: it follows the slider.
    first->si_TrackFlags |= TF_VOLUMECURVE;
    second->si_TrackFlags |= TF_VOLUMECURVE;
    PlayListEntry* p1 = InsertRubberBandPoint(first, 44100, 0, 0, 0, 1);
    PlayListEntry* p2 = InsertRubberBandPoint(second, 44100, -16384, 0, 0, 1);
    Maximize(vip);
    WindowButton* slider = &first->si_VolumeSlider;
    ASSERT_GT(slider->wb_Height, 0) << "the window is too low for the volume slider";
    EXPECT_STREQ(slider->wb_Label, "V -6.0 dB");
    const int32_t grab = (slider->wb_KnobLeft + slider->wb_KnobRight) / 2;
    ASSERT_EQ(SliderHitTest(vip, first, slider, grab, slider->wb_Y + 2), 3);
    // A step to the right by a quarter of the travel: a quarter of the range up.
    const int32_t travel = slider->wb_Width - slider->wb_KnobWidth;
    ASSERT_EQ(DragTrackSlider(vip, grab + travel / 4), 1);
    const int32_t expected = static_cast<int32_t>(int64_t(slider->wb_Max - slider->wb_Min) * (travel / 4) / travel);
    EXPECT_EQ(first->si_Volume, expected);
    // The partner keeps its ratio to full scale: it was at half of this track's level.
    EXPECT_EQ(second->si_Volume, LinkedTrackVolume(0, expected, -16384, -32768, 98303));
    EXPECT_EQ(p1->pl_Value, first->si_Volume);
    EXPECT_EQ(p2->pl_Value, second->si_Volume);
    EXPECT_EQ(EndSliderDrag(vip), 1);
    // The release leaves the tracks as a whole redraw draws them: no inverted curve is left.
    const QImage released = Buffer(vip).copy();
    RedrawProjektWindow(vip);
    for (SampleInfo* t : {first, second}) {
        const TrackSectionView& tv = t->si_DisplayViews[0];
        const QRect r(tv.tsv_Left, tv.tsv_Top, tv.tsv_Width, tv.tsv_Height + 1);
        EXPECT_EQ(released.copy(r), Buffer(vip).copy(r));
    }
    EXPECT_EQ(EndSliderDrag(vip), 0);
    EXPECT_EQ(DragTrackSlider(vip, grab), 0);
}

// The knob of a header slider follows the mouse from the press over the moves to the release.
TEST_F(ProjektDrawTest, TheMouseDragsAHeaderSlidersKnob)
{
    ProjektInfo* vip = NewWindow("knob.vip", PK_VIP, 44100 * 10, 1);
    ASSERT_NE(vip, nullptr);
    SampleInfo* track = ListFirst<SampleInfo>(&vip->pi_Samples);
    track->si_Volume = 0;
    Maximize(vip);
    WindowButton* slider = &track->si_VolumeSlider;
    ASSERT_GT(slider->wb_Height, 0) << "the window is too low for the volume slider";
    const int32_t grab = (slider->wb_KnobLeft + slider->wb_KnobRight) / 2;
    const int32_t y = slider->wb_Y + 2;
    const int32_t travel = slider->wb_Width - slider->wb_KnobWidth;
    const int32_t expected = static_cast<int32_t>(int64_t(slider->wb_Max - slider->wb_Min) * (travel / 4) / travel);
    ViewLeftButtonDown(vip, GetProjektView(vip), grab, y, MOUSE_LBUTTON, 0);
    ASSERT_EQ(SliderDrag.sd_Slider, slider);
    ViewMouseMove(vip, grab + travel / 4, y, MOUSE_LBUTTON);
    EXPECT_EQ(track->si_Volume, expected);
    ViewLeftButtonUp(vip, grab + travel / 4, y, 0);
    EXPECT_EQ(SliderDrag.sd_Slider, nullptr);
    EXPECT_EQ(track->si_Volume, expected);
    MousePress = MousePressRecord{};
    RangeDrag = RangeDragState{};
}

TEST(ObjectTags, ListedInTheirOrder)
{
    PlayListEntry o{};
    o.pl_Dynamics.ds_Ratio = 1.0f;
    o.pl_Dynamics.ds_Gate = -100.0f;
    o.pl_EQ.eq_Band[0].eb_Level = 2.0f;
    o.pl_ObjFlags = 0x200000 | 0x40000;
    char text[64];
    ObjectTagsText(&o, text, sizeof text);
    EXPECT_STREQ(text, "Eqs MuL R-L ");
    o.pl_ObjFlags = 0x10000000;
    o.pl_EQ.eq_Band[0].eb_Level = 0;
    ObjectTagsText(&o, text, sizeof text);
    EXPECT_STREQ(text, "Pan ");
    o.pl_Balance = -1.0f;
    o.pl_Width = 1.0f;
    ObjectTagsText(&o, text, sizeof text);
    EXPECT_STREQ(text, "");
}

} // namespace

// The curves of a VIP track: drawn along their segments in their colour with the points'
// squares, inverted figures that vanish when drawn twice, selection marks that come and go
// without a redraw, a point drag's feedback and a new colour.
TEST_F(ProjektDrawTest, TrackCurvesDrawAndTheirInvertedFiguresRestoreEveryPixel)
{
    Settings.RubberBands = 0x0000FF;          // red
    Settings.PanoramaRubberBands = 0x00C000;  // green
    const int32_t length = 44100 * 10;
    ProjektInfo* vip = NewWindow("curves.vip", PK_VIP, length, 2);
    ASSERT_NE(vip, nullptr);
    vip->pi_Length = length;
    vip->pi_RangeInfo.ri_Left = -1;  // no cursor line
    vip->pi_RangeInfo.ri_Right = -1;
    SampleInfo* first = ListFirst<SampleInfo>(&vip->pi_Samples);
    SampleInfo* second = ListNext(first);
    first->si_TrackFlags |= TF_VOLUMECURVE;
    first->si_Volume = 0;
    second->si_TrackFlags |= TF_PANCURVE;
    second->si_Pan = 0;
    for (SampleInfo* t : ListItems<SampleInfo>(vip->pi_Samples))
        for (TrackSectionView& v : t->si_DisplayViews) {
            v.tsv_FirstSample = 0;
            v.tsv_LastSample = length;
            v.tsv_TopValue = 32767;
            v.tsv_BottomValue = -32768;
        }
    PlayListEntry* p1 = InsertRubberBandPoint(first, length / 4, 24000, 0, 0, 1);
    PlayListEntry* p2 = InsertRubberBandPoint(first, length / 2, -24000, 0, 0, 1);
    InsertRubberBandPoint(first, length - length / 4, 32767, 0, 0, 1);
    InsertRubberBandPoint(second, length / 3, 20000, 0, 1, 1);
    Maximize(vip);
    const TrackSectionView& v = first->si_DisplayViews[0];
    ASSERT_GT(v.tsv_Width, 400);
    ASSERT_GT(v.tsv_Height, 60);

    // Along each segment, away from the handles, the column holds the curve's colour at the
    // row of the curve's value (within a pixel).
    auto onCurve = [&](SampleInfo* t, const TrackSectionView& view, int curve, int32_t sample, QRgb colour) {
        const int32_t x = SampleToPixel(&view, sample);
        const int32_t y = RubberBandValueToPixel(&view, CurveValueAtPosition(vip, t, sample, curve), curve);
        for (int dy = -1; dy <= 1; ++dy)
            if ((Buffer(vip).pixel(x, y + dy) & 0xFFFFFF) == (colour & 0xFFFFFF))
                return true;
        return false;
    };
    for (int32_t s : {length / 8, length / 3, length / 2 + length / 8, length - length / 8})
        EXPECT_TRUE(onCurve(first, v, 0, s, qRgb(255, 0, 0))) << s;
    const TrackSectionView& pv = second->si_DisplayViews[0];
    for (int32_t s : {length / 6, length / 2, length - length / 10})
        EXPECT_TRUE(onCurve(second, pv, 1, s, qRgb(0, 192, 0))) << s;
    // The point's 3 x 3 square.
    const int32_t x1 = SampleToPixel(&v, p1->pl_Left);
    const int32_t y1 = RubberBandValueToPixel(&v, p1->pl_Value, 0);
    for (int dx = -1; dx <= 1; ++dx)
        for (int dy = -1; dy <= 1; ++dy)
            EXPECT_EQ(Buffer(vip).pixel(x1 + dx, y1 + dy) & 0xFFFFFF, 0xFF0000u) << dx << "," << dy;
    SavePicture("vip-curves.png");
    // A handle at full scale stays inside its view.
    const int32_t xTop = SampleToPixel(&v, length - length / 4);
    for (int dy : {2, 3})
        EXPECT_EQ(Buffer(vip).pixel(xTop, v.tsv_Top - dy), Buffer(vip).pixel(xTop + 30, v.tsv_Top - dy)) << dy;

    // The whole curve inverted and inverted back.
    const QImage drawn = Buffer(vip).copy();
    ASSERT_EQ(XorDrawRubberBands(vip, first, 0, nullptr), 1);
    EXPECT_NE(Buffer(vip), drawn);
    EXPECT_EQ(XorDrawRubberBands(vip, first, 1, nullptr), 0) << "the pan curve of this track is off";
    XorDrawRubberBands(vip, first, 0, nullptr);
    EXPECT_EQ(Buffer(vip), drawn);

    // Selecting a point inverts its handle; deselecting restores the window.
    p1->pl_Flags |= 1;
    UpdateCurvePointMarks(vip);
    EXPECT_EQ(Buffer(vip).pixel(x1, y1) & 0xFFFFFF, 0x00FFFFu) << "red inverted";
    EXPECT_EQ(p1->pl_Flags & 2, 2u);
    DeselectAllCurvePoints(vip);
    EXPECT_EQ(Buffer(vip), drawn);
    // A redraw with a selected point draws its handle inverted, as the marks would.
    p2->pl_Flags |= 1;
    UpdateCurvePointMarks(vip);
    const QImage selected = Buffer(vip).copy();
    RedrawProjektWindow(vip);
    EXPECT_EQ(Buffer(vip), selected);

    // A point drag: the moving figure goes out and in at every step; moving back restores.
    ASSERT_EQ(MoveSelectedCurvePoints(vip, length / 10, 0), length / 10);
    EXPECT_NE(Buffer(vip), selected);
    ASSERT_EQ(MoveSelectedCurvePoints(vip, -length / 10, 0), -length / 10);
    EXPECT_EQ(Buffer(vip), selected);

    // A new colour: the curves and the V buttons take it.
    Settings.RubberBands = 0xFF0000;  // blue
    RedrawAllTrackCurves(vip);
    EXPECT_TRUE(onCurve(first, v, 0, length / 8, qRgb(0, 0, 255)));
    EXPECT_EQ(first->si_HeaderElements[5].wb_PressedColour, 0xFF0000u);

    // Tracks running down the window: the same curve with x and y swapped, and its inverted
    // figure still restores every pixel.
    Settings.ObjectDef1 |= OD_VERTICAL;
    RedrawProjektWindow(vip);
    {
        const int32_t x = SampleToPixel(&v, length / 8);
        const int32_t y = RubberBandValueToPixel(&v, CurveValueAtPosition(vip, first, length / 8, 0), 0);
        bool found = false;
        for (int dy = -1; dy <= 1; ++dy)
            found |= (Buffer(vip).pixel(y + dy, x) & 0xFFFFFF) == 0x0000FFu;
        EXPECT_TRUE(found);
    }
    const QImage vertical = Buffer(vip).copy();
    DeselectAllCurvePoints(vip);
    EXPECT_NE(Buffer(vip), vertical);
    p2->pl_Flags |= 1;
    UpdateCurvePointMarks(vip);
    XorDrawRubberBands(vip, first, 0, nullptr);
    XorDrawRubberBands(vip, first, 0, nullptr);
    EXPECT_EQ(Buffer(vip), vertical);
    SavePicture("vip-curves-vertical.png");
    Settings.ObjectDef1 &= ~OD_VERTICAL;
}

// A program font of the given pixel size while it lives (a user's large font); the one before
// comes back afterwards.
struct LargeProgramFont {
    explicit LargeProgramFont(int pixels) : before(ProgramFontObject)
    {
        font.setPixelSize(pixels);
        ProgramFontObject = &font;
    }
    ~LargeProgramFont() { ProgramFontObject = before; }
    QFont font;
    QFont* before;
};

// Dark pixels right of x 120 in the first `rows` rows of the info line: after a range line,
// then after the shorter position line drawn over it.
std::pair<int, int> InfoLineInkRight(ProjektInfo* p, int rows)
{
    p->pi_RangeInfo.ri_Left = 1000;
    p->pi_RangeInfo.ri_Right = 30000;
    DrawRangeInfo(p, 0);
    const QImage& image = Buffer(p);
    auto ink = [&] {
        int n = 0;
        for (int y = 0; y < rows; ++y)
            for (int x = 120; x < 400; ++x)
                n += qGray(image.pixel(x, y)) < 70;
        return n;
    };
    const int range = ink();
    p->pi_RangeInfo.ri_Right = p->pi_RangeInfo.ri_Left;
    DrawRangeInfo(p, 0);
    return {range, ink()};
}

// A position line shorter than the range line before it leaves none of the old text behind,
// whatever the height of the view's font.
TEST_F(ProjektDrawTest, AShorterInfoLineCoversTheLongerOne)
{
    LargeProgramFont program(20);
    ProjektInfo* p = GeneratedWave();
    ASSERT_NE(p, nullptr);
    const auto [range, left] = InfoLineInkRight(p, QFontMetrics(program.font).height() + 2);
    ASSERT_GT(range, 20) << "the range line reaches past x 120";
    EXPECT_EQ(left, 0);
}

// With tracks running down the window the info line's text still runs across it, four rows
// lower: a position line there leaves none of the range line before it either.
TEST_F(ProjektDrawTest, AShorterInfoLineCoversTheLongerOneOverVerticalTracks)
{
    LargeProgramFont program(20);
    Settings.ObjectDef1 |= OD_VERTICAL;
    ProjektInfo* p = GeneratedWave();
    ASSERT_NE(p, nullptr);
    const auto [range, left] = InfoLineInkRight(p, 5 + QFontMetrics(program.font).height() + 1);
    ASSERT_GT(range, 20) << "the range line reaches past x 120";
    EXPECT_EQ(left, 0);
}

// With a program font wider than the labels' 50 pixels the level labels start inside the track,
// minus sign included.
TEST_F(ProjektDrawTest, LevelLabelsStayInsideTheTrackWithALargeFont)
{
    LargeProgramFont program(20);
    const QFont& large = program.font;
    ProjektInfo* p = GeneratedWave();
    ASSERT_NE(p, nullptr);
    TrackSectionView& v = ListFirst<SampleInfo>(&p->pi_Samples)->si_DisplayViews[0];
    const QImage was = Buffer(p).copy();
    DrawScale(p, &v, 1, 1);
    const QImage& now = Buffer(p);
    const int rows = QFontMetrics(large).height();
    int labels = 0;
    for (int32_t value : LevelScaleValues(&v)) {
        if (value == 0)
            continue;
        const double top = v.tsv_TopValue, bottom = v.tsv_BottomValue;
        const int y = v.tsv_Top + static_cast<int>((top - value) * v.tsv_Height / (top - bottom));
        if (y - 1 < v.tsv_Top || y + rows >= v.tsv_Top + v.tsv_Height - 8)
            continue;
        int first = -1;
        for (int x = 0; x < v.tsv_Left + 150 && first < 0; ++x)
            for (int r = y - 1; r < y - 1 + rows; ++r)
                if (r != y && now.pixel(x, r) != was.pixel(x, r)) {
                    first = x;
                    break;
                }
        ASSERT_GE(first, 0) << "label of " << value << " is drawn";
        EXPECT_GE(first, v.tsv_Left) << "label of " << value;
        ++labels;
    }
    EXPECT_GT(labels, 1);
}

// A header button's label stays inside its button under a program font too large for it.
TEST_F(ProjektDrawTest, AButtonLabelStaysInsideItsButton)
{
    LargeProgramFont program(18);
    const QFont& large = program.font;
    ProjektInfo* p = GeneratedWave();
    ASSERT_NE(p, nullptr);
    // A small button, the VIP track headers' device buttons, whose texts start with a blank, and
    // the "Multi Card Mode" switch, whose caption's blanks must not carry it out of its face
    // (into the CD marker bar's labels beside it).
    struct Case {
        const char* label;
        int32_t width;
    };
    int32_t left = 100;
    for (const Case c : {Case{"R1", 16}, Case{" M1", 27}, Case{" R1", 27}, Case{" 10", 27},
                         Case{"                            Multi Card Mode", 100}}) {
        SCOPED_TRACE(c.label);
        WindowButton b{};
        b.wb_X = left; // each case on a part of the view of its own
        left += 80;
        b.wb_Y = 100;
        b.wb_Width = c.width;
        b.wb_Height = 15;
        b.wb_Colour = RGB(192, 192, 192);
        std::snprintf(b.wb_Label, sizeof b.wb_Label, "%s", c.label);
        const QImage was = Buffer(p).copy();
        {
            ViewDC dc(p);
            ASSERT_TRUE(dc);
            DrawWindowButton(&b, dc.get(), p);
        }
        const QImage now = Buffer(p).copy();
        int inside = 0, outside = 0;
        for (int y = b.wb_Y; y <= b.wb_Y + b.wb_Height + 6; ++y)
            for (int x = b.wb_X - 4; x <= b.wb_X + b.wb_Width + 30; ++x) {
                const bool changed = now.pixel(x, y) != was.pixel(x, y);
                const bool in = x <= b.wb_X + b.wb_Width + 1 && y <= b.wb_Y + b.wb_Height + 1 && x >= b.wb_X;
                (in ? inside : outside) += changed;
            }
        EXPECT_GT(inside, 20);
        EXPECT_EQ(outside, 0);
    }
}

// A header slider's label stays inside the slider's frame under a large program font, on either
// side of the knob.
TEST_F(ProjektDrawTest, ASliderLabelStaysInsideItsFrame)
{
    LargeProgramFont program(18);
    ProjektInfo* p = GeneratedWave();
    ASSERT_NE(p, nullptr);
    for (const int32_t value : {0, 1000}) {
        SCOPED_TRACE(value);
        WindowButton s{};
        s.wb_X = 100;
        s.wb_Y = value ? 200 : 100;
        s.wb_Width = 160;
        s.wb_Height = 10;
        s.wb_Min = 0;
        s.wb_Max = 1000;
        s.wb_Value = value;
        std::snprintf(s.wb_Label, sizeof s.wb_Label, "%s", "V 0 dB");
        const QImage was = Buffer(p).copy();
        DrawWindowSlider(p, &s, value, 1);
        const QImage now = Buffer(p).copy();
        int outside = 0;
        for (int y = s.wb_Y - 12; y <= s.wb_Y + s.wb_Height + 14; ++y)
            for (int x = s.wb_X - 8; x <= s.wb_X + s.wb_Width + 8; ++x) {
                const bool in = x >= s.wb_X - 2 && x <= s.wb_X + s.wb_Width + 3 && y >= s.wb_Y - 2
                                && y <= s.wb_Y + s.wb_Height + 2;
                outside += !in && now.pixel(x, y) != was.pixel(x, y);
            }
        EXPECT_EQ(outside, 0);
    }
}

// A subindex marker shows its track number over its subindex number in the marker bar. The two
// are placed by the ink of the font they are drawn in: the standard font keeps them 10 rows
// apart as always, a larger one moves them apart, or is taken down where the bar has no room,
// so that they never touch and stay above the marker's flag, inside the strip the bar clears.
class CDNumberRowsTest : public ProjektDrawTest, public ::testing::WithParamInterface<int> {};

TEST_P(CDNumberRowsTest, TrackAndSubIndexNumbersNeverTouch)
{
    const int pixels = GetParam(); // 0: the standard program font
    std::optional<LargeProgramFont> program;
    if (pixels)
        program.emplace(pixels);
    ProjektInfo* p = GeneratedWave();
    ASSERT_NE(p, nullptr);
    const TrackSectionView& v = ListFirst<SampleInfo>(&p->pi_Samples)->si_DisplayViews[0];
    const int32_t at = (v.tsv_FirstSample + v.tsv_LastSample) / 2;
    RangeEntryDesc desc{at, at, 0, 0, ""};
    PlayListEntry* marker = NewCursorEntry(p, &desc);
    ASSERT_NE(marker, nullptr);
    marker->pl_Flags |= CURSOR_CDSUBINDEX;
    marker->pl_Top = 1;
    marker->pl_Bottom = 1;
    RedrawProjektWindow(p); // CD markers make room for the numbers above the tracks
    const int32_t x = SampleToPixel(&v, at);
    const int32_t line = v.tsv_Top - 2;
    const QImage& image = Buffer(p);
    const QImage& tile = ViewBackgroundTile();
    ASSERT_FALSE(tile.isNull());
    // The flag's two strokes in the marker's own columns.
    auto flag = [&](int px, int py) {
        return (px == x && py >= line - 10) || (px == x - 1 && py >= line - 10 && py <= line - 4);
    };
    // The rows with ink (anything but the background tile) around the numbers, the flag's
    // strokes left out; runs of them are the two numbers.
    std::vector<std::pair<int, int>> runs;
    for (int py = line - 45; py < line; ++py) {
        bool ink = false;
        for (int px = x - 6; px <= x + 12 && !ink; ++px)
            ink = !flag(px, py)
                  && (image.pixel(px, py) & 0xFFFFFF) != (tile.pixel(px % tile.width(), py % tile.height()) & 0xFFFFFF);
        if (!ink)
            continue;
        if (!runs.empty() && runs.back().second == py - 1)
            runs.back().second = py;
        else
            runs.push_back({py, py});
    }
    ASSERT_EQ(runs.size(), 2u) << "the numbers are two apart, neither touching the other nor the flag";
    const auto [track, sub] = std::pair(runs[0], runs[1]);
    EXPECT_GE(track.first, line - 35) << "the track number lies in the strip the bar clears";
    EXPECT_LE(sub.second, line - 11) << "the subindex number ends above the flag";
    EXPECT_GE(sub.first - track.second, 2) << "a clear row between the numbers";
    // The same digit in both: their ink starts the rows apart the numbers are placed.
    if (!pixels) {
        EXPECT_EQ(sub.first - track.first, 10);
        const QFontMetrics fm(ProgramFontForDrawing()->m_font);
        EXPECT_EQ(track.first, line - 35 + fm.ascent() + fm.tightBoundingRect(QStringLiteral("1")).top())
            << "the standard font is drawn as it is, where it always was";
    }
}

INSTANTIATE_TEST_SUITE_P(ProgramFonts, CDNumberRowsTest, ::testing::Values(0, 14, 18, 24, 40),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return info.param ? std::to_string(info.param) + "Pixels" : std::string("Standard");
                         });

// A stereo float WAV as sox writes it from a 16-bit file opens in place and is drawn as the 16-bit file
// is: a float value counts 8388607 units at full scale against the record's band of 24-bit
// units, so each column reaches the rows the 16-bit original's column reaches: in the picture the
// window shows when it opens, at an overview zoom and at a sample zoom.
TEST_F(ProjektDrawTest, AFloatWavIsDrawnAsItsSixteenBitOriginal)
{
    const fs::path wav = fs::path(folder) / "short.wav", flt = fs::path(folder) / "float.wav";
    constexpr int32_t kFrames = 300000;
    wavtest::Bytes data;
    for (int32_t i = 0; i < kFrames; ++i)
        for (int channel = 0; channel < 2; ++channel)
            data.Le16(static_cast<uint16_t>(Signal(int64_t(i) * kLength / kFrames)));
    wavtest::WriteFile(wav, wavtest::PcmWav(2, 44100, 16, data).b);
    ASSERT_TRUE(Shell("sox '" + wav.string() + "' -e floating-point -b 32 '" + flt.string() + "'"));
    ProjektInfo* shortWave = OpenWaveProjekt(wav.c_str(), 1, OPEN_WAV_IN_PLACE, 1, nullptr);
    ProjektInfo* floatWave = OpenWaveProjekt(flt.c_str(), 1, OPEN_WAV_IN_PLACE, 1, nullptr);
    ASSERT_NE(shortWave, nullptr);
    ASSERT_NE(floatWave, nullptr);
    ASSERT_EQ(GetProjektSample(floatWave, 0)->si_Bits, 32);
    QApplication::processEvents();
    for (const int step : {0, 1, 2}) {
        SCOPED_TRACE(step == 0 ? "as opened" : step == 1 ? "overview zoom" : "sample zoom");
        std::vector<std::pair<int, int>> columns[2];
        int drawn = 0;
        for (ProjektInfo* p : {shortWave, floatWave}) {
            TrackSectionView& v = GetProjektSample(p, 0)->si_DisplayViews[0];
            if (step > 0) {
                Maximize(p);
                if (step == 2) {
                    v.tsv_FirstSample = kFrames / 2;
                    v.tsv_LastSample = kFrames / 2 + 4 * v.tsv_Width;
                }
                RedrawProjektWindow(p);
                QApplication::processEvents();
            }
            for (int x = v.tsv_Left + 1; x < v.tsv_Left + v.tsv_Width - 1; ++x)
                columns[p == floatWave].push_back(DrawnRows(Buffer(p), v, x));
        }
        ASSERT_EQ(columns[0].size(), columns[1].size());
        for (size_t i = 0; i < columns[0].size(); ++i) {
            drawn += columns[1][i].first >= 0;
            EXPECT_NEAR(columns[1][i].first, columns[0][i].first, 1) << "column " << i;
            EXPECT_NEAR(columns[1][i].second, columns[0][i].second, 1) << "column " << i;
        }
        EXPECT_GT(drawn, int(columns[1].size()) / 3) << "the float window is drawn";
    }
}
