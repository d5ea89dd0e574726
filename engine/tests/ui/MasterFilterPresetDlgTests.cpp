// The Master-Filter dialog's "*.dhf" preset buttons: present, hidden and disabled as its template
// has them; their handlers save the settings and the drawn curve, load them back into the open
// dialog, and refuse a damaged preset with the program's message, leaving curve and gain alone.
#include "engine/master/MasterFilter.h"
#include "engine/ui/MasterFilterDlg.h"

#include "engine/mix/MixRecords.h"
#include "engine/play/PlayControl.h"
#include "engine/play/PlayCycle.h"
#include "platform/StringTable.h"
#include "platform/testing/ui/ModalScript.h"
#include "store/Settings.h"
#include "store/testing/StoreFixture.h"

#include <QAbstractSlider>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

class MasterFilterPresetDlgTest : public StoreFixture {
protected:
    void SetUp() override
    {
        StoreFixture::SetUp();
        savedWork = DehisserWork;
        savedCurrent = CurrentProjekt;
        Settings.StudioBuffer = 8000;
        project = std::make_unique<ProjektInfo>();
        for (float& v : project->pi_MasterFilterCurve)
            v = 1.0f;
        CurrentProjekt = project.get();
        master = MakeDefaultMixMaster();
        RegisterString(63441, "(*.dhf)|*.dhf|(*.*)|*.*||");
        RegisterString(203, "Name für Effekt-Setup-Datei...");
    }
    void TearDown() override
    {
        CurrentProjekt = savedCurrent;
        DehisserWork = savedWork;
        StoreFixture::TearDown();
    }
    DehisserWorkState savedWork{};
    ProjektInfo* savedCurrent = nullptr;
    std::unique_ptr<ProjektInfo> project;
    MixMaster master{};
};

TEST_F(MasterFilterPresetDlgTest, SavedPresetsLoadBackAndDamagedOnesChangeNothing)
{
    const std::string path = folder + "warm";
    const std::string bad = Put("bad.dhf", std::vector<uint8_t>{'[', 'D', 'e', 'h', 'i', 's', 's', 'e', 'r', ']', '\n',
                                                                 'M', 'i', 'x', '=', '9', '9', '\n'});
    bool hidden = false, disabled = false;
    float savedGain = 0.0f, changedGain = 0.0f, loadedGain = 0.0f, afterBadGain = 0.0f;
    std::vector<float> savedCurve, loadedCurve, afterBadCurve;
    QString loadedEdit;
    Script({[&](QWidget* w) {
        auto* dlg = dynamic_cast<CMasterFilterDialog*>(w);
        if (!dlg || !dlg->isVisible())
            return false;
        for (int id : {IDC_MF_SAVE_PRESET, IDC_MF_LOAD_PRESET}) {
            QWidget* b = dlg->GetDlgItem(id);
            hidden = b && !b->isVisible();
            disabled = b && !b->isEnabled();
        }
        // A curve and a gain of -6 dB, saved.
        for (int k = 100; k < 300; ++k)
            DehisserWork.dw_Curve[k] = 0.25f;
        dlg->OnVScroll(SB_THUMBPOSITION, 14, static_cast<QAbstractSlider*>(dlg->GetDlgItem(IDC_MF_GAIN)));
        savedGain = DehisserWork.dw_LevelFigure;
        savedCurve.assign(DehisserWork.dw_Curve, DehisserWork.dw_Curve + kMasterCurvePoints);
        ui.QueueFileAnswer(path);
        dlg->SavePreset();
        // Reset, then the preset loaded again.
        dlg->ResetFilter();
        changedGain = DehisserWork.dw_LevelFigure;
        ui.QueueFileAnswer(path + ".dhf");
        dlg->LoadPreset();
        loadedGain = DehisserWork.dw_LevelFigure;
        loadedCurve.assign(DehisserWork.dw_Curve, DehisserWork.dw_Curve + kMasterCurvePoints);
        loadedEdit = dlg->GetDlgItemText(IDC_MF_GAIN_EDIT);
        // A damaged preset: refused, nothing changes; a cancelled file dialog changes nothing.
        ui.QueueFileAnswer(bad);
        dlg->LoadPreset();
        dlg->LoadPreset();
        afterBadGain = DehisserWork.dw_LevelFigure;
        afterBadCurve.assign(DehisserWork.dw_Curve, DehisserWork.dw_Curve + kMasterCurvePoints);
        dlg->EndDialog(IDCANCEL);
        return true;
    }});
    EXPECT_EQ(RunMasterFilterDialog(&master), 0);
    EXPECT_TRUE(hidden);
    EXPECT_TRUE(disabled);
    EXPECT_EQ(savedGain, -6.0f);
    EXPECT_EQ(changedGain, 0.0f);
    EXPECT_TRUE(std::filesystem::exists(path + ".dhf"));
    EXPECT_EQ(std::filesystem::file_size(path + ".dhfx"), 4096u);
    EXPECT_EQ(loadedGain, -6.0f);
    EXPECT_EQ(loadedEdit, "-6");
    EXPECT_EQ(loadedCurve, savedCurve);
    EXPECT_TRUE(ui.Shown("Falsches Datei-Format!")) << ::testing::PrintToString(ui.Texts());
    EXPECT_EQ(afterBadGain, -6.0f);
    EXPECT_EQ(afterBadCurve, savedCurve);
}

// A preset whose curve was saved at unity gain and whose level is +6 dB: once loaded the open
// dialog shows +6 dB on its slider and edit, and the curve it draws and plays holds that gain.
TEST_F(MasterFilterPresetDlgTest, ALoadedPresetShowsItsGainInTheCurve)
{
    const std::string path = Put("bright.dhf", std::vector<uint8_t>{});
    {
        const std::string keys = "[Dehisser]\nLevelFigure=6.000000\nVol2old=1.000000\nRange=2\n";
        std::ofstream(path, std::ios::binary) << keys;
        std::vector<float> curve(kMasterCurvePoints, 1.0f);
        std::ofstream(path + "x", std::ios::binary).write(reinterpret_cast<const char*>(curve.data()), 4096);
    }
    int slider = -1;
    QString edit;
    float curve = 0.0f, range = 0.0f;
    Script({[&](QWidget* w) {
        auto* dlg = dynamic_cast<CMasterFilterDialog*>(w);
        if (!dlg || !dlg->isVisible())
            return false;
        ui.QueueFileAnswer(path);
        dlg->LoadPreset();
        slider = static_cast<QAbstractSlider*>(dlg->GetDlgItem(IDC_MF_GAIN))->value();
        edit = dlg->GetDlgItemText(IDC_MF_GAIN_EDIT);
        curve = DehisserWork.dw_Curve[500];
        range = DehisserWork.dw_Range;
        dlg->EndDialog(IDOK);
        return true;
    }});
    EXPECT_EQ(RunMasterFilterDialog(&master), 1);
    EXPECT_EQ(slider, 26);
    EXPECT_EQ(edit, "6");
    EXPECT_EQ(range, 2.0f);
    EXPECT_NEAR(curve, DehisserGainFactor(6.0f), 1e-5f);
    // OK commits the level and the curve at that level.
    EXPECT_EQ(master.mm_Dehisser.dh_LevelFigure, 6);
    EXPECT_NEAR(project->pi_MasterFilterCurve[500], DehisserGainFactor(6.0f), 1e-5f);
}

} // namespace
