// The "Multiband-Stereo-Enhancer" dialog on a VIP's master record, driven offscreen: a right click
// on the mixer's enhancer knob asks for it; typed widths, slid pans and crossovers and the chosen
// separation go into the master record at once and clear the chain's ready mark; Cancel puts
// back what the dialog found; a preset saved from the dialog loads back, and a damaged one is
// refused with a box and changes nothing; "Erz. Kopie" keeps the copy bit on OK; "Vorschau" stops
// a running playback and renders nothing.
#include "mixer/ui/EnhancerDlg.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

#include "effects/EffectLauncher.h"
#include "engine/mix/MixRecords.h"
#include "engine/play/OutputUnits.h"
#include "engine/play/PlayClock.h"
#include "engine/play/PlayControl.h"
#include "engine/play/PlayCycle.h"
#include "engine/play/Units.h"
#include "engine/testing/PlaybackTesting.h"
#include "platform/Driver.h"
#include "platform/VirtualDevices.h"
#include "store/Lookup.h"
#include "store/Settings.h"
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

// "Setup A" to "Setup C": a click keeps the values in the set-up being left and recalls the one
// clicked; an empty set-up starts from the values of the moment; the set-ups outlive the dialog,
// and the mixer knob's width is not part of them.
TEST_F(EnhancerDlgTest, TheSetupsStoreAndRecallTheirValues)
{
    for (int i = 0; i < 3; ++i)
        CEnhancerDlg::s_SetupUsed[i] = false;
    CEnhancerDlg::s_CurrentSetup = 0;
    EnhancerSettings& s = vip->pi_MixMaster->mm_Enhancer;
    s.en_Width = 120;
    Script({[&](QWidget* w) {
        auto* dlg = dynamic_cast<CEnhancerDlg*>(w);
        if (!dlg || !dlg->isVisible())
            return false;
        EXPECT_TRUE(dlg->GetDlgItem(IDC_EN_SETUP_A)->isEnabled());
        Type(dlg->GetDlgItem(IDC_EN_WIDTH1), "40");           // A: bass width 40
        Click(dlg->GetDlgItem(IDC_EN_SETUP_B));              // B starts as A is now
        EXPECT_EQ(s.en_Stereo1, 40.0f);
        Type(dlg->GetDlgItem(IDC_EN_WIDTH1), "180");          // B: 180, quality 3
        Click(dlg->GetDlgItem(IDC_EN_QUALITY3));
        s.en_Width = 60;                                      // the knob turned meanwhile
        MasterMarks.EnhancerReady = 1;
        Click(dlg->GetDlgItem(IDC_EN_SETUP_A));
        EXPECT_EQ(s.en_Stereo1, 40.0f);
        EXPECT_EQ(s.en_Quality, 1);
        EXPECT_EQ(s.en_Width, 60) << "the knob's width stays";
        EXPECT_EQ(dlg->GetDlgItemText(IDC_EN_WIDTH1), "40");
        EXPECT_TRUE(dlg->IsDlgButtonChecked(IDC_EN_QUALITY1));
        EXPECT_EQ(MasterMarks.EnhancerReady, 0) << "the chain designs again";
        Click(dlg->GetDlgItem(IDC_EN_SETUP_B));
        EXPECT_EQ(s.en_Stereo1, 180.0f);
        EXPECT_EQ(s.en_Quality, 3);
        Click(dlg->GetDlgItem(IDOK));
        return true;
    }});
    EXPECT_EQ(RunEnhancerDialog(vip, vip->pi_MixMaster), 1);
    EXPECT_EQ(s.en_Stereo1, 180.0f);
    // The next opening finds the set-ups as they were left.
    Script({[&](QWidget* w) {
        auto* dlg = dynamic_cast<CEnhancerDlg*>(w);
        if (!dlg || !dlg->isVisible())
            return false;
        Click(dlg->GetDlgItem(IDC_EN_SETUP_A));
        EXPECT_EQ(s.en_Stereo1, 40.0f);
        Click(dlg->GetDlgItem(IDC_EN_SETUP_C));              // C was empty: A's values
        EXPECT_EQ(s.en_Stereo1, 40.0f);
        Click(dlg->GetDlgItem(IDCANCEL));
        return true;
    }});
    EXPECT_EQ(RunEnhancerDialog(vip, vip->pi_MixMaster), 0);
    EXPECT_EQ(s.en_Stereo1, 180.0f) << "Cancel puts back what the dialog found";
}

// "Erz. Kopie" shows the enhancer's bit of the copy options when the dialog opens; OK writes a
// click on it back, Cancel does not.
TEST_F(EnhancerDlgTest, TheCopyBoxKeepsTheEnhancersCopyBitOnOk)
{
    const uint32_t saved = EffectCopyOptions;
    EffectCopyOptions = kEnhancerCopyBit | 0x4000;
    struct Case {
        int button;
        uint32_t after;
    };
    bool shownChecked = false;
    for (const Case& c : {Case{IDCANCEL, kEnhancerCopyBit | 0x4000}, Case{IDOK, 0x4000}}) {
        Script({[&](QWidget* w) {
            auto* dlg = dynamic_cast<CEnhancerDlg*>(w);
            if (!dlg || !dlg->isVisible())
                return false;
            auto* box = qobject_cast<QAbstractButton*>(dlg->GetDlgItem(IDC_EN_COPY));
            shownChecked = box && box->isEnabled() && box->isVisible() && box->isChecked();
            Click(box);
            Click(dlg->GetDlgItem(c.button));
            return true;
        }});
        RunEnhancerDialog(vip, vip->pi_MixMaster);
        EXPECT_TRUE(shownChecked) << c.button;
        EXPECT_EQ(EffectCopyOptions, c.after) << c.button;
    }
    EffectCopyOptions = saved;
}

// The real-time test through the virtual output: "&Test (Echtzeit)" plays the VIP, whose master
// chain runs the enhancer with the dialog's settings, and a second click stops it.
class EnhancerPlayTest : public EnhancerDlgTest {
protected:
    void SetUp() override
    {
        DriverShutdown();
        ResetVirtualDevices();
        DriverInit(DriverInitVirtualOnly);
        EnhancerDlgTest::SetUp();
        SetDriverMessageHandler(&Handle, nullptr);
        enginetest::ResetPlaybackState();
        Settings.BufferNumber = 4;
        Settings.StudioBuffer = 1000;
        Settings.PlayDevice = 0;
        Settings.Flags &= ~(FLAG_PROFILING | FLAG_UNBUFFERED_PLAYBACK | FLAG_LIVE_INPUT | 0x3u);
        VirtualWaveOutConfig(0).pace = VirtualPace::Fast;
    }
    void TearDown() override
    {
        SetPlayActive(0);
        CloseAllAOU();
        ClearPlayEvents();
        CurrentProjekt = nullptr;
        CurrentMixMaster = &NoProjectMixMaster;
        EnhancerDlgTest::TearDown();
        DriverShutdown();
        PumpDriverMessages();
        SetDriverMessageHandler(nullptr, nullptr);
        ResetVirtualDevices();
    }
    static void Handle(const DriverMessage& m, void*) { DispatchOutputMessage(m); }
};

TEST_F(EnhancerPlayTest, TheRealTimeTestPlaysTheVipThroughTheEnhancer)
{
    vip->pi_Length = 44100;
    vip->pi_MixMaster->mm_Flags |= MM_ENHANCER;
    vip->pi_MixMaster->mm_Enhancer.en_TwoChannelFlag = 1;
    MasterMarks.EnhancerReady = 0;
    // The VIP is the current one, its master the mixer's current master (as when its window is
    // active).
    CurrentProjekt = vip;
    CurrentMixMaster = vip->pi_MixMaster;
    bool enabled = false, playing = false, designed = false, stopped = false;
    Script({[&](QWidget* w) {
        auto* dlg = dynamic_cast<CEnhancerDlg*>(w);
        if (!dlg || !dlg->isVisible())
            return false;
        auto* test = qobject_cast<QAbstractButton*>(dlg->GetDlgItem(IDC_EN_TEST));
        enabled = test && test->isEnabled();
        if (!enabled) {
            Click(dlg->GetDlgItem(IDCANCEL));
            return true;
        }
        test->click();
        playing = EnginePlaying != 0;
        for (int i = 0; i < 2500 && EnginePlaying && !MasterMarks.EnhancerReady; ++i) {
            PumpDriverMessages();
            WaitDriverMessages(2);
        }
        designed = MasterMarks.EnhancerReady != 0;
        test->click();
        stopped = EnginePlaying == 0;
        Click(dlg->GetDlgItem(IDOK));
        return true;
    }});
    EXPECT_EQ(RunEnhancerDialog(vip, vip->pi_MixMaster), 1);
    EXPECT_TRUE(enabled);
    EXPECT_TRUE(playing);
    EXPECT_TRUE(designed) << "the master chain ran the enhancer";
    EXPECT_TRUE(stopped);
}

// "Vorschau" is the launcher's preview of the enhancer's type, which has no offline effect: a
// click while the VIP plays stops it; a click while nothing plays renders nothing, plays
// nothing and changes neither the VIP nor the master record.
TEST_F(EnhancerPlayTest, ThePreviewStopsPlaybackAndRendersNothing)
{
    vip->pi_Length = 44100;
    CurrentProjekt = vip;
    CurrentMixMaster = vip->pi_MixMaster;
    const EnhancerSettings found = vip->pi_MixMaster->mm_Enhancer;
    bool enabled = false, playing = false, stopped = false, stillQuiet = false;
    Script({[&](QWidget* w) {
        auto* dlg = dynamic_cast<CEnhancerDlg*>(w);
        if (!dlg || !dlg->isVisible())
            return false;
        QWidget* preview = dlg->GetDlgItem(IDC_EN_PREVIEW);
        enabled = preview && preview->isEnabled();
        Click(dlg->GetDlgItem(IDC_EN_TEST));
        playing = EnginePlaying != 0;
        Click(preview);
        stopped = EnginePlaying == 0;
        Click(preview);
        stillQuiet = EnginePlaying == 0;
        Click(dlg->GetDlgItem(IDOK));
        return true;
    }});
    EXPECT_EQ(RunEnhancerDialog(vip, vip->pi_MixMaster), 1);
    EXPECT_TRUE(enabled);
    EXPECT_TRUE(playing);
    EXPECT_TRUE(stopped);
    EXPECT_TRUE(stillQuiet);
    EXPECT_EQ(FindPreviewProjekt(), nullptr);
    EXPECT_EQ(vip->pi_Length, 44100);
    EXPECT_EQ(std::memcmp(&vip->pi_MixMaster->mm_Enhancer, &found, sizeof found), 0);
}

} // namespace
