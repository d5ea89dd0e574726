// The play-parameter window: one at a time, its fields follow the pitch slider and the typed
// fields, the device list stores PlayDevice at once, varipitch off disables its fields and keeps
// normal speed; the capabilities' format bits come from what the device accepts.
#include "engine/ui/PlayParamDlg.h"

#include "engine/play/PlayControl.h"
#include "engine/play/PlayCycle.h"
#include "platform/Driver.h"
#include "platform/VirtualDevices.h"
#include "store/Settings.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>

#include <gtest/gtest.h>

namespace {

// Each test starts with fresh virtual devices, no current project, normal speed, varipitch on and
// play device 0. PlaySpeed, the window pointer and the settings are globals, so TearDown has to
// bring them back as well.
class PlayParamDlgTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved = Settings;
        DriverShutdown();
        ResetVirtualDevices();
        DriverInit(DriverInitVirtualOnly);
        CurrentProjekt = nullptr;
        PlaySpeed = 1.0;
        Settings.Flags |= FLAG_VARIPITCH;
        Settings.PlayDevice = 0;
    }
    void TearDown() override
    {
        // The command is a toggle, so it may be sent only while a window is open; otherwise it
        // would open one.
        if (PlayParamDlg)
            TogglePlayParamDialog();
        // Objects given to deleteLater wait for an event loop, and none runs here, so their
        // deletion is forced before settings and devices are reset.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        Settings = saved;
        PlaySpeed = 1.0;
        DriverShutdown();
        ResetVirtualDevices();
    }
    SettingsBlock saved;
};

TEST_F(PlayParamDlgTest, OpensOnceAndClosesOnTheSecondCommand)
{
    EXPECT_FALSE(IsPlayParamDialogOpen());
    TogglePlayParamDialog();
    ASSERT_TRUE(IsPlayParamDialogOpen());
    // The window is not modal: the toggle returns while it is open, and the test can work on it
    // directly.
    CPlayParamDlg* first = PlayParamDlg;
    EXPECT_TRUE(first->isVisible());
    // Without a project the window shows 22050 Hz.
    EXPECT_EQ(first->GetDlgItemText(158), QStringLiteral("22050"));
    EXPECT_EQ(first->IsDlgButtonChecked(152), 1);
    TogglePlayParamDialog();
    EXPECT_FALSE(IsPlayParamDialogOpen());
}

TEST_F(PlayParamDlgTest, PitchSliderFillsTheFields)
{
    TogglePlayParamDialog();
    ASSERT_NE(PlayParamDlg, nullptr);
    CPlayParamDlg* dlg = PlayParamDlg;
    // The base rate is 44100 Hz. Slider position 750 stands for a factor of 1.002, so the rate
    // field shows 44100 * 1.002 = 44188.2 as 44188, and the 0.03 semitones of that factor show as
    // 0.
    dlg->ShowRate(44100);
    auto* slider = qobject_cast<QAbstractSlider*>(dlg->GetDlgItem(141));
    ASSERT_NE(slider, nullptr);
    slider->setSliderPosition(750);
    dlg->OnVScroll(SB_THUMBTRACK, 750, slider);
    EXPECT_EQ(dlg->GetDlgItemText(303), QStringLiteral("44188"));
    EXPECT_EQ(dlg->GetDlgItemText(302), QStringLiteral("0"));
    EXPECT_EQ(dlg->GetDlgItemText(301), QStringLiteral("1.002000"));
    EXPECT_NEAR(PlaySpeed, 1.002, 1e-12);
    // Typed semitones, taken when the field is left.
    dlg->SetDlgItemText(302, QStringLiteral("-12"));
    // Setting the text alone is not leaving the field, so the notification is sent by hand. -12
    // semitones are one octave down: 2^(-12/12) = 0.5.
    dlg->OnCmdMsg(302, EN_KILLFOCUS, nullptr);
    EXPECT_NEAR(dlg->State().pp_Pitch, 0.5, 1e-6);
    // Varipitch off: fields disabled, normal speed.
    qobject_cast<QAbstractButton*>(dlg->GetDlgItem(166))->click();
    // SetUp switched varipitch on, so this one click switches it off.
    EXPECT_FALSE(dlg->GetDlgItem(301)->isEnabled());
    EXPECT_DOUBLE_EQ(PlaySpeed, 1.0);
    EXPECT_EQ(Settings.Flags & FLAG_VARIPITCH, 0u);
}

TEST_F(PlayParamDlgTest, DeviceListStoresPlayDeviceAndTypedRateClearsTheRadios)
{
    TogglePlayParamDialog();
    ASSERT_NE(PlayParamDlg, nullptr);
    CPlayParamDlg* dlg = PlayParamDlg;
    QComboBox* box = dlg->GetComboBox(157);
    ASSERT_NE(box, nullptr);
    // The list has one row per output device, so row 1 is stored as device number 1.
    ASSERT_EQ(box->count(), static_cast<int>(waveOutGetNumDevs()));
    ASSERT_GE(box->count(), 2);
    // As the user chooses and types: the controls' own signals.
    box->setCurrentIndex(1);
    emit box->activated(1);
    EXPECT_EQ(Settings.PlayDevice, 1);
    auto* rate = qobject_cast<QLineEdit*>(dlg->GetDlgItem(158));
    ASSERT_NE(rate, nullptr);
    rate->setText(QStringLiteral("50000"));
    // Qt emits textEdited for typing but not for setText, so the test emits it itself.
    emit rate->textEdited(rate->text());
    EXPECT_EQ(dlg->State().pp_Rate, 50000);
    for (int id : {149, 150, 151, 152, 153, 154, 155})
        EXPECT_EQ(dlg->IsDlgButtonChecked(id), 0) << id;
    // A rate above the upper limit is replaced in the field as well as in the state, here 999999
    // by 192000.
    rate->setText(QStringLiteral("999999"));
    emit rate->textEdited(rate->text());
    EXPECT_EQ(rate->text(), QStringLiteral("192000"));
    EXPECT_EQ(dlg->State().pp_Rate, 192000);
}

TEST_F(PlayParamDlgTest, FormatBitsFollowWhatTheDeviceTakes)
{
    const uint32_t device = static_cast<uint32_t>(VirtualWaveOutDevice(0));
    // The twelve bits are the standard wave formats, in groups of four per sample rate: 8-bit
    // mono, 8-bit stereo, 16-bit mono, 16-bit stereo. Refusing 8 bits clears the lower two of each
    // group, which turns 0xfff into 0xccc.
    EXPECT_EQ(PlayDeviceFormatBits(device), 0xfffu);
    VirtualWaveOutConfig(0).refusedBits = {8};
    EXPECT_EQ(PlayDeviceFormatBits(device), 0xcccu);
    VirtualWaveOutConfig(0).refuseAllFormats = true;
    EXPECT_EQ(PlayDeviceFormatBits(device), 0u);
}

} // namespace
