// Status texts and the inverting progress bar of the main frame's status bar.
#include "shell/ui/StatusBar.h"
#include "shell/ui/UiBridgeQt.h"

#include "platform/StringTable.h"
#include "store/SampleInfo.h"
#include "store/VPointer.h"

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

namespace {

const QRgb kGrey = qRgb(192, 192, 192);

class StatusBarTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        RegisterString(61357, "WWWWWWWWWWW");
        RegisterString(61400, "Stereo-Objekte können nicht in VIPs mit Mono-Spuren integriert "
                              "werden!");
        RegisterString(4711, "Normalisieren...");
        m_bar = new CZubStatusBar;
        const unsigned panes[] = {0, 61357, 61357};
        m_bar->SetIndicators(panes, 3);
        m_bar->resize(700, 26);
        m_bar->show();
        QApplication::processEvents();
        SetProgramStatusBar(m_bar);
        StereoWarningShown = 0;
    }
    void TearDown() override
    {
        SetProgramStatusBar(nullptr);
        delete m_bar;
    }
    QRect Pane(int i) const { return m_bar->GetItemRect(i); }
    QRgb Pixel(int x, int y) const { return m_bar->Surface().pixel(x, y) & 0xFFFFFF; }
    int MidY() const { return Pane(0).center().y(); }
    // Columns of pane 0 at row y whose colour differs from the cleared grey.
    int InvertedColumns(int y) const
    {
        int n = 0;
        for (int x = Pane(0).left() + 1; x < Pane(0).right(); ++x)
            n += Pixel(x, y) != (kGrey & 0xFFFFFF);
        return n;
    }

    CZubStatusBar* m_bar = nullptr;
};

TEST_F(StatusBarTest, PanesOneAndTwoAreAsWideAsTheirText)
{
    EXPECT_EQ(m_bar->GetCount(), 3);
    EXPECT_GT(Pane(0).width(), Pane(1).width());
    EXPECT_EQ(Pane(1).width(), Pane(2).width());
    EXPECT_LT(Pane(0).right(), Pane(1).left());
    EXPECT_LT(Pane(1).right(), Pane(2).left());
}

TEST_F(StatusBarTest, TextInPaneZeroRestartsTheProgress)
{
    ProgressX = Pane(0).left() + 300;
    EXPECT_EQ(SetStatusText("Hallo", 0), 1);
    EXPECT_EQ(ProgressX, Pane(0).left() + 1);
    // A text in another pane leaves the progress bar's start alone.
    ProgressX = Pane(0).left() + 40;
    SetStatusText("CPU 12%", 2);
    EXPECT_EQ(ProgressX, Pane(0).left() + 40);
    SetStatusMessage("Nachricht");
    EXPECT_EQ(ProgressX, Pane(0).left() + 1);
}

TEST_F(StatusBarTest, ProgressInvertsColumnsAndDrawingTwiceErases)
{
    ClearStatusProgress();
    const int left = Pane(0).left();
    const int y = MidY();
    EXPECT_EQ(InvertedColumns(y), 0);
    DrawStatusProgressTo(left + 51); // columns left+2 .. left+51
    EXPECT_EQ(InvertedColumns(y), 50);
    EXPECT_EQ(ProgressX, left + 51);
    DrawStatusProgressTo(left + 51); // same end: nothing drawn
    EXPECT_EQ(InvertedColumns(y), 50);
    DrawStatusProgressTo(left + 52); // one step: the single column
    EXPECT_EQ(InvertedColumns(y), 51);
    // A step back flips only the column at the new end: that column is erased.
    DrawStatusProgressTo(left + 52 - 1);
    EXPECT_EQ(InvertedColumns(y), 50);
    // The first and last row of the pane are left alone.
    EXPECT_EQ(Pixel(left + 10, Pane(0).top()), m_bar->Surface().pixel(left + 300, Pane(0).top()) & 0xFFFFFF);
}

TEST_F(StatusBarTest, FractionsMapOntoPaneZero)
{
    const QRect r = Pane(0);
    EXPECT_EQ(StatusProgressPixel(0.0), r.left() + 1);
    EXPECT_EQ(StatusProgressPixel(-1.0), r.left() + 1);
    EXPECT_EQ(StatusProgressPixel(2.0), r.right() + 1 - 2);
    EXPECT_EQ(StatusProgressPixel(0.5), r.left() + 1 + (r.width() - 2) / 2);

    // The bridge draws the store's progress the same way.
    QtUiBridge bridge;
    ClearStatusProgress();
    bridge.SetStatusProgress(0.5);
    EXPECT_EQ(ProgressX, StatusProgressPixel(0.5));
    EXPECT_EQ(InvertedColumns(MidY()), StatusProgressPixel(0.5) - (r.left() + 1));
    bridge.ClearStatusProgress();
    EXPECT_EQ(InvertedColumns(MidY()), 0);
}

TEST_F(StatusBarTest, BackwardWalkFillsFromTheLeft)
{
    ClearStatusProgress();
    const QRect r = Pane(0);
    const int w = r.width() - 2;
    VPointer vp{};
    vp.vp_ProgressFrom = 1000;
    vp.vp_ProgressTo = 0;
    vp.vp_HasProgress = 1;
    BlockEntry block{};
    ProgressActive = 1;
    block.be_End = 800; // a fifth of the walk done
    UpdateSampleProgress(&vp, &block);
    EXPECT_EQ(ProgressX, r.left() + 1 + w / 5);
    EXPECT_EQ(InvertedColumns(MidY()), w / 5);
    block.be_End = 0; // the whole walk: the bar ends before the pane's border
    UpdateSampleProgress(&vp, &block);
    EXPECT_EQ(ProgressX, r.right() + 1 - 2);
    // The inverted columns are the leftmost ones.
    EXPECT_NE(Pixel(r.left() + 2, MidY()), kGrey & 0xFFFFFF);
    // Without the store's progress running nothing moves.
    ProgressActive = 0;
    block.be_End = 900;
    UpdateSampleProgress(&vp, &block);
    EXPECT_EQ(ProgressX, r.right() + 1 - 2);
}

TEST_F(StatusBarTest, CountedProgressStopsAtThePaneEnd)
{
    ClearStatusProgress();
    const QRect r = Pane(0);
    const int w = r.width() - 2;
    SharedProgressPointer.vp_ProgressFrom = 0;
    SharedProgressPointer.vp_ProgressTo = 400;
    UpdateProgress(100);
    EXPECT_EQ(ProgressX, r.left() + 1 + w / 4);
    EXPECT_EQ(InvertedColumns(MidY()), w / 4);
    UpdateProgress(1000000); // far beyond the range: the bar ends before the pane's border
    EXPECT_EQ(ProgressX, r.right() + 1 - 2);
    EXPECT_EQ(InvertedColumns(MidY()), r.right() + 1 - 2 - (r.left() + 1));
}

TEST_F(StatusBarTest, StartStatusProgressShowsTheStringText)
{
    ProgressX = 99;
    StartStatusProgress(4711);
    EXPECT_EQ(ProgressX, Pane(0).left() + 1);
    // The text drew dark pixels into the pane.
    int dark = 0;
    for (int x = Pane(0).left(); x < Pane(0).left() + 150; ++x)
        for (int y = Pane(0).top() + 2; y < Pane(0).bottom() - 1; ++y)
            dark += qGray(Pixel(x, y)) < 100;
    EXPECT_GT(dark, 10);
}

TEST_F(StatusBarTest, StereoWarningIsDrawnOnceAndClearedOnce)
{
    ClearStereoObjectWarning(); // not shown: nothing happens
    EXPECT_EQ(StereoWarningShown, 0);
    ShowStereoObjectWarning();
    EXPECT_EQ(StereoWarningShown, 1);
    const QImage first = m_bar->Surface().copy();
    // Something else draws over pane 0; a second warning call does not draw again.
    DrawStatusProgressTo(Pane(0).left() + 20);
    const QImage withProgress = m_bar->Surface().copy();
    ShowStereoObjectWarning();
    EXPECT_EQ(m_bar->Surface(), withProgress);
    EXPECT_NE(first, withProgress);
    ClearStereoObjectWarning();
    EXPECT_EQ(StereoWarningShown, 0);
    EXPECT_EQ(Pixel(Pane(0).left() + 50, MidY()), kGrey & 0xFFFFFF);
}

TEST_F(StatusBarTest, ResizeErasesTextsAndProgress)
{
    SetStatusText("Hallo", 0);
    DrawStatusProgressTo(Pane(0).left() + 100);
    EXPECT_GT(InvertedColumns(MidY()), 0);
    m_bar->resize(800, 26);
    QApplication::processEvents();
    EXPECT_EQ(m_bar->Surface().width(), 800);
    EXPECT_EQ(ProgressX, Pane(0).left() + 1);
    // The fresh surface shows no grey pane and no inverted columns from before.
    int grey = 0;
    for (int x = Pane(0).left() + 1; x < Pane(0).right(); ++x)
        grey += Pixel(x, MidY()) == (kGrey & 0xFFFFFF);
    EXPECT_EQ(grey, 0);
}

TEST_F(StatusBarTest, AnIdleSurfaceIsPackedAndComesBackPixelForPixel)
{
    SetStatusText("Hallo", 0);
    SetStatusText("CPU 12%", 2);
    DrawStatusProgressTo(Pane(0).left() + 120);
    const QImage drawn = m_bar->Surface().copy();

    // Left alone, the bar packs its surface by itself.
    for (int i = 0; i < 300 && !m_bar->SurfacePacked(); ++i)
        QTest::qWait(50);
    ASSERT_TRUE(m_bar->SurfacePacked());
    // Shown again, it shows what it held.
    const QImage shown = m_bar->grab().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_FALSE(m_bar->SurfacePacked());
    EXPECT_EQ(shown.copy(Pane(0)), drawn.copy(Pane(0)));
    EXPECT_EQ(m_bar->Surface(), drawn);

    // A column inverted over a packed surface, packed again and inverted again, is gone exactly.
    const int x = Pane(0).left() + 200;
    for (int round = 0; round < 2; ++round) {
        for (int i = 0; i < 300 && !m_bar->SurfacePacked(); ++i)
            QTest::qWait(50);
        ASSERT_TRUE(m_bar->SurfacePacked());
        m_bar->InvertColumn(x);
        EXPECT_EQ(m_bar->Surface() == drawn, round == 1);
    }
}

} // namespace
