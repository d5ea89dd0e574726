// The Master-Filter dialog driven offscreen: a stroke with the mouse draws the curve, the gain
// slider rescales it, OK commits curve and settings to the project and its master, Abbruch
// leaves both exactly as they were; "Test " hands the edit to the real-time dehisser (master
// record, project curve, restart) and toggles playback, and Abbruch still undoes it.
#include "engine/master/MasterFilter.h"
#include "engine/ui/MasterFilterDlg.h"

#include "engine/mix/MixRecords.h"
#include "engine/play/PlayControl.h"
#include "engine/play/PlayCycle.h"
#include "platform/testing/ui/ModalScript.h"
#include "store/Projekt.h"
#include "store/Settings.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace {

class MasterFilterDlgTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        savedBuffer = Settings.StudioBuffer;
        savedCurrent = CurrentProjekt;
        Settings.StudioBuffer = 8000;
        project = std::make_unique<ProjektInfo>();
        for (float& v : project->pi_MasterFilterCurve)
            v = 1.0f;
        CurrentProjekt = project.get();
        master = MakeDefaultMixMaster();
    }
    void TearDown() override
    {
        Settings.StudioBuffer = savedBuffer;
        CurrentProjekt = savedCurrent;
    }
    std::vector<float> Curve() const
    {
        return {project->pi_MasterFilterCurve, project->pi_MasterFilterCurve + kMasterCurvePoints};
    }
    int32_t savedBuffer = 0;
    ProjektInfo* savedCurrent = nullptr;
    std::unique_ptr<ProjektInfo> project;
    MixMaster master{};
};

// The columns of the stroke: across the middle of the plotting area.
struct Stroke {
    int from, mid, to, outside;
};
Stroke StrokeColumns(const MasterCurveGraph* g)
{
    const GraphRect r = MasterCurveGraph::PlotRect(g->width(), g->height());
    return {r.left + r.Width() / 3, r.left + r.Width() / 2, r.left + 2 * r.Width() / 3, r.left + r.Width() / 8};
}

// Draws a horizontal stroke over the middle third of the graph at the height of -20 dB on the
// filter scale, sets the gain to +6 dB and ends the dialog with `button`. The bins under the
// stroke and one bin left of it go to `bins`.
void StrokeAndClose(int button, bool* testEnabled, std::vector<int32_t>* bins)
{
    Script({[=](QWidget* w) {
        auto* dlg = dynamic_cast<CMasterFilterDialog*>(w);
        if (!dlg || !dlg->isVisible() || !dlg->Graph())
            return false;
        *testEnabled = dlg->GetDlgItem(IDC_MF_TEST)->isEnabled();
        MasterCurveGraph* g = dlg->Graph();
        const FilterScale scale = MasterCurveGraph::ScaleFor(g->width(), g->height());
        const int y = static_cast<int>(std::lround(scale.YOfGain(0.1)));
        const Stroke s = StrokeColumns(g);
        EXPECT_NEAR(g->LevelAt(y), -20.0, 0.5 / scale.pixelsPerDb);
        QTest::mousePress(g, Qt::LeftButton, {}, QPoint(s.from, y));
        QTest::mouseMove(g, QPoint(s.mid, y));
        QTest::mouseRelease(g, Qt::LeftButton, {}, QPoint(s.to, y));
        *bins = {g->BinAt(s.from + 1), g->BinAt(s.mid), g->BinAt(s.to - 1), g->BinAt(s.outside)};
        auto* gain = dynamic_cast<QAbstractSlider*>(dlg->GetDlgItem(IDC_MF_GAIN));
        dlg->OnVScroll(SB_THUMBPOSITION, 26, gain);
        EXPECT_EQ(dlg->GetDlgItemText(IDC_MF_GAIN_EDIT), "6");
        static_cast<QAbstractButton*>(dlg->GetDlgItem(button))->click();
        return true;
    }});
}

TEST_F(MasterFilterDlgTest, OkCommitsTheDrawnCurveAndTheGain)
{
    bool enabled = false;
    std::vector<int32_t> bins;
    StrokeAndClose(IDOK, &enabled, &bins);
    EXPECT_EQ(RunMasterFilterDialog(&master), 1);
    EXPECT_TRUE(enabled);
    const float gain = std::pow(10.0f, 6.0f / 20.0f);
    EXPECT_EQ(master.mm_Dehisser.dh_LevelFigure, 6);
    EXPECT_NEAR(master.mm_Dehisser.dh_Vol2old, gain, 1e-5);
    const std::vector<float> curve = Curve();
    // Outside the stroke: flat, times the gain; under it: -20 dB (to a pixel), times the gain.
    auto db = [&](int k) { return 20.0 * std::log10(curve[static_cast<size_t>(k)] / gain); };
    ASSERT_EQ(bins.size(), 4u);
    EXPECT_NEAR(db(bins[3]), 0.0, 1e-4);
    EXPECT_NEAR(db(1023), 0.0, 1e-4);
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(db(bins[static_cast<size_t>(i)]), -20.0, 0.5) << "bin " << bins[static_cast<size_t>(i)];
}

TEST_F(MasterFilterDlgTest, CancelLeavesCurveAndSettingsAsTheyWere)
{
    for (int k = 0; k < kMasterCurvePoints; ++k)
        project->pi_MasterFilterCurve[k] = 0.5f + 0.001f * k;
    master.mm_Dehisser.dh_LevelFigure = -3;
    const std::vector<float> before = Curve();
    const DehisserSettings settings = master.mm_Dehisser;
    bool enabled = false;
    std::vector<int32_t> bins;
    StrokeAndClose(IDCANCEL, &enabled, &bins);
    EXPECT_EQ(RunMasterFilterDialog(&master), 0);
    EXPECT_EQ(Curve(), before);
    EXPECT_EQ(std::memcmp(&master.mm_Dehisser, &settings, sizeof settings), 0);
}

TEST_F(MasterFilterDlgTest, TestHandsTheEditToTheChainAndAbbruchStillUndoesIt)
{
    const std::vector<float> before = Curve();
    const DehisserSettings settings = master.mm_Dehisser;
    const int32_t savedToggle = PlayToggleState;
    // A toggle in state 2 only resets it: the test sees the toggle without starting playback.
    PlayToggleState = 2;
    MasterMarks.DehisserRestart = 0;
    bool sawTest = false;
    Script({[&](QWidget* w) {
        auto* dlg = dynamic_cast<CMasterFilterDialog*>(w);
        if (!dlg || !dlg->isVisible() || !dlg->Graph())
            return false;
        auto* gain = dynamic_cast<QAbstractSlider*>(dlg->GetDlgItem(IDC_MF_GAIN));
        dlg->OnVScroll(SB_THUMBPOSITION, 14, gain);  // -6 dB
        static_cast<QAbstractButton*>(dlg->GetDlgItem(IDC_MF_TEST))->click();
        sawTest = master.mm_Dehisser.dh_LevelFigure == -6 && MasterMarks.DehisserRestart == 1 &&
                  PlayToggleState == 0 &&
                  std::abs(project->pi_MasterFilterCurve[500] - std::pow(10.0f, -7.0f / 20.0f)) < 1e-5f;
        static_cast<QAbstractButton*>(dlg->GetDlgItem(IDCANCEL))->click();
        return true;
    }});
    EXPECT_EQ(RunMasterFilterDialog(&master), 0);
    PlayToggleState = savedToggle;
    EXPECT_TRUE(sawTest);
    EXPECT_EQ(Curve(), before);
    EXPECT_EQ(std::memcmp(&master.mm_Dehisser, &settings, sizeof settings), 0);
    // Without an open dialog the test has nothing to hand over.
    EXPECT_EQ(TestMasterFilter(), 0);
}

} // namespace
