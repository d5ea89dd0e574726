// The "Multiband-Stereo-Enhancer" dialog on a VIP's master record, driven offscreen: a right click
// on the mixer's enhancer knob asks for it; typed widths, slid pans and crossovers and the chosen
// separation go into the master record at once and clear the chain's ready mark; Cancel puts
// back what the dialog found; a preset saved from the dialog loads back, and a damaged one is
// refused with a box and changes nothing.
#include "mixer/ui/EnhancerDlg.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include <fstream>

#include "engine/MixRecords.h"
#include "mixer/EnhancerPreset.h"
#include "mixer/SCtrl.h"
#include "mixer/StripControls.h"
#include "mixer/VipMixer.h"
#include "mixer/testing/MixerFixture.h"
#include "platform/testing/ui/ModalScript.h"

namespace {

void Type(QWidget* edit, const char* text)
{
    auto* line = static_cast<QLineEdit*>(edit);
    line->setFocus();
    line->selectAll();
    QTest::keyClicks(line, QString::fromLatin1(text));
}

void Click(QWidget* w)
{
    QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(6, w->height() / 2));
}

class EnhancerDlgTest : public MixerStoreFixture {
protected:
    void SetUp() override
    {
        MixerStoreFixture::SetUp();
        vip = MakeVip(2);
        ASSERT_NE(vip, nullptr);
        ASSERT_NE(vip->pi_MixMaster, nullptr);
        vip->pi_MixMaster->mm_Enhancer = DefaultEnhancerPreset();
        CEnhancerDlg::PresetFolder() = folder;
    }
    void TearDown() override
    {
        CEnhancerDlg::PresetFolder().clear();
        MixerStoreFixture::TearDown();
    }
    ProjektInfo* vip = nullptr;
};

TEST_F(EnhancerDlgTest, TheControlsWriteTheMasterRecordAndCancelPutsItBack)
{
    EnhancerSettings& s = vip->pi_MixMaster->mm_Enhancer;
    Script({[&](QWidget* w) {
        auto* dlg = dynamic_cast<CEnhancerDlg*>(w);
        if (!dlg || !dlg->isVisible())
            return false;
        EXPECT_EQ(dlg->GetDlgItemText(IDC_EN_FREQ1), "500");
        MasterMarks.EnhancerReady = 1;
        Type(dlg->GetDlgItem(IDC_EN_WIDTH1), "0");
        EXPECT_EQ(s.en_Stereo1, 0.0f);
        EXPECT_EQ(dlg->GetScrollBar(IDC_EN_WIDTH1_BAR)->sliderPosition(), 200);  // bottom: 0
        EXPECT_EQ(MasterMarks.EnhancerReady, 0);
        QScrollBar* pan = dlg->GetScrollBar(IDC_EN_PAN3_BAR);
        pan->setSliderPosition(200);
        dlg->OnHScroll(SB_THUMBPOSITION, 200, pan);
        EXPECT_EQ(s.en_Pan3, 200.0f);
        QScrollBar* freq = dlg->GetScrollBar(IDC_EN_FREQ2_BAR);
        freq->setSliderPosition(1000);
        dlg->OnHScroll(SB_THUMBPOSITION, 1000, freq);
        EXPECT_EQ(s.en_Freq2, 18000);
        EXPECT_EQ(dlg->GetDlgItemText(IDC_EN_FREQ2), "18000");
        Click(dlg->GetDlgItem(IDC_EN_QUALITY4));
        EXPECT_EQ(s.en_Quality, 4);
        Click(dlg->GetDlgItem(IDC_EN_SOLO_MODE));
        Click(dlg->GetDlgItem(IDC_EN_SOLO2));
        EXPECT_EQ(s.en_MuteFlag, 1);
        EXPECT_EQ(s.en_MuteChannel, 2);
        Click(dlg->GetDlgItem(IDCANCEL));
        return true;
    }});
    EXPECT_EQ(RunEnhancerDialog(vip, vip->pi_MixMaster), 0);
    const EnhancerSettings d = DefaultEnhancerPreset();
    EXPECT_EQ(s.en_Stereo1, d.en_Stereo1);
    EXPECT_EQ(s.en_Pan3, d.en_Pan3);
    EXPECT_EQ(s.en_Quality, 1);
    EXPECT_EQ(s.en_MuteFlag, 0);
}

TEST_F(EnhancerDlgTest, PresetsSaveLoadAndRefuseDamagedFiles)
{
    EnhancerSettings& s = vip->pi_MixMaster->mm_Enhancer;
    std::ofstream(folder + "kaputt.ste") << "[StereoEnhancer]\nQuality=9\nStereo1=0\n";
    std::vector<std::string> listed;
    Script({[&](QWidget* w) {
        auto* dlg = dynamic_cast<CEnhancerDlg*>(w);
        if (!dlg || !dlg->isVisible())
            return false;
        QComboBox* list = dlg->GetComboBox(IDC_EN_PRESETS);
        for (int i = 0; i < list->count(); ++i)
            listed.push_back(list->itemText(i).toStdString());
        Type(dlg->GetDlgItem(IDC_EN_WIDTH3), "150");
        list->setEditText("breit");
        Click(dlg->GetDlgItem(IDC_EN_SAVE));
        Type(dlg->GetDlgItem(IDC_EN_WIDTH3), "20");
        list->setEditText("breit");
        Click(dlg->GetDlgItem(IDC_EN_LOAD));
        EXPECT_EQ(s.en_Stereo3, 150.0f);
        EXPECT_EQ(dlg->GetDlgItemText(IDC_EN_WIDTH3), "150");
        list->setEditText("kaputt");
        Click(dlg->GetDlgItem(IDC_EN_LOAD));
        EXPECT_EQ(ui.LastText(), "Falsches Datei-Format!");
        EXPECT_EQ(s.en_Quality, 1);
        EXPECT_EQ(s.en_Stereo1, 100.0f);
        Click(dlg->GetDlgItem(IDOK));
        return true;
    }});
    EXPECT_EQ(RunEnhancerDialog(vip, vip->pi_MixMaster), 1);
    EXPECT_EQ(listed, std::vector<std::string>{"kaputt"});
    EXPECT_EQ(s.en_Stereo3, 150.0f);
    EnhancerSettings back{};
    ASSERT_TRUE(ReadEnhancerPreset((folder + "breit.ste").c_str(), DefaultEnhancerPreset(), &back));
    EXPECT_EQ(back.en_Stereo3, 150.0f);
}

TEST_F(EnhancerDlgTest, ARightClickOnTheEnhancerKnobAsksForTheDialog)
{
    MakeMixerCurrent(vip);
    SCtrl* knob = FindSCtrl(&GetMixerRoot(vip)->mr_Ctrl, ID_ENH_KNOB, kMasterIndex, 1);
    ASSERT_NE(knob, nullptr);
    ASSERT_NE(knob->sc_RightCb, nullptr);
    CountingWindow window;
    MixerWindowOps* const before = GetMixerRoot(vip)->mr_Window;
    GetMixerRoot(vip)->mr_Window = &window;
    knob->sc_RightCb(vip, nullptr, kMasterIndex, 0, 0.0f);
    GetMixerRoot(vip)->mr_Window = before;
    EXPECT_EQ(window.sectionDialogs, std::vector<int32_t>{6});
}

} // namespace
