// The dither dialog stores what OK reads (clamped to 0..16 bits) and rebuilds the table; Cancel
// changes nothing. The AUX devices dialog stores a selection at once, so Cancel keeps it.
#include "engine/ui/PlayDialogs.h"

#include "platform/testing/ui/DialogDriving.h"
#include "store/Dither.h"
#include "platform/Driver.h"
#include "store/Settings.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// Both dialogs write straight into the global Settings, so the fixture copies the whole block
// before a test and puts it back afterwards.
class PlayDialogsTest : public ::testing::Test {
protected:
    void SetUp() override { saved = Settings; }
    void TearDown() override
    {
        // The settings go back first, so that the table is rebuilt for the restored depth and mode
        // and not for those the test left behind.
        Settings = saved;
        BuildDitherTable();
    }
    SettingsBlock saved;
};

TEST_F(PlayDialogsTest, DitherDepthIsClampedAndTheModeStored)
{
    struct Case {
        const char* typed;
        int radio;
        float depth;
        int32_t mode;
    };
    // 20 lies above the range and comes back as 16, -3 lies below it and comes back as 0, text
    // that is no number counts as 0, and 1.25 passes unchanged.
    const Case cases[] = {
        {"20", IDC_DITHER_RECT, 16.0f, DITHER_RECTANGULAR},
        {"-3", IDC_DITHER_NONE, 0.0f, DITHER_NONE},
        {"abc", IDC_DITHER_TRI, 0.0f, DITHER_TRIANGULAR},
        {"1.25", IDC_DITHER_TRI, 1.25f, DITHER_TRIANGULAR},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        // Every case starts from the same stored values, so none can pass on what the one before
        // it left; the 0.5 must appear in the field as "0.50".
        Settings.DitherBits = 0.5f;
        Settings.DitherFlags = DITHER_TRIANGULAR;
        QString shown;
        // The steps are handed over before the dialog runs, because RunDitherDialog returns only
        // once it has been closed.
        WhenShown<CDitherDialog>([&](CDitherDialog* dlg) {
            auto* edit = qobject_cast<QLineEdit*>(dlg->GetDlgItem(IDC_DITHER_BITS));
            shown = edit->text();
            edit->setText(QString::fromUtf8(c.typed));
            qobject_cast<QRadioButton*>(dlg->GetDlgItem(c.radio))->setChecked(true);
            Click(dlg, IDOK);
        });
        EXPECT_EQ(RunDitherDialog(nullptr), IDOK);
        EXPECT_EQ(shown, QString("0.50"));
        EXPECT_FLOAT_EQ(Settings.DitherBits, c.depth);
        EXPECT_EQ(Settings.DitherFlags, c.mode);
    }
}

TEST_F(PlayDialogsTest, DitherCancelChangesNothing)
{
    Settings.DitherBits = 2.0f;
    Settings.DitherFlags = DITHER_RECTANGULAR;
    WhenShown<CDitherDialog>([](CDitherDialog* dlg) {
        qobject_cast<QLineEdit*>(dlg->GetDlgItem(IDC_DITHER_BITS))->setText("9");
        Click(dlg, IDCANCEL);
    });
    EXPECT_EQ(RunDitherDialog(nullptr), IDCANCEL);
    EXPECT_FLOAT_EQ(Settings.DitherBits, 2.0f);
    EXPECT_EQ(Settings.DitherFlags, DITHER_RECTANGULAR);
}

TEST_F(PlayDialogsTest, AuxDeviceSelectionSurvivesCancel)
{
    // Restarting the driver with virtual devices alone keeps the list independent of the machine's
    // sound hardware; two are needed because index 1 gets chosen below.
    DriverShutdown();
    DriverInit(DriverInitVirtualOnly);
    ASSERT_GE(waveOutGetNumDevs(), 2u);
    Settings.AuxDevice1 = 0;
    Settings.AuxDevice2 = 0;
    int listed = 0;
    WhenShown<CAuxDevicesDialog>([&](CAuxDevicesDialog* dlg) {
        listed = dlg->GetComboBox(IDC_AUX_DEVICE1)->count();
        QComboBox* box = dlg->GetComboBox(IDC_AUX_DEVICE2);
        box->setCurrentIndex(1);
        // In Qt setCurrentIndex does not emit activated, so the signal is sent by hand.
        emit box->activated(1); // as the user's choice does
        Click(dlg, IDCANCEL);
    });
    EXPECT_EQ(OpenAuxDevicesDialog(nullptr), IDCANCEL);
    EXPECT_EQ(listed, static_cast<int>(waveOutGetNumDevs()));
    EXPECT_EQ(Settings.AuxDevice2, 1);
    // The first device still being 0 shows that a choice in the second list writes its own setting
    // only.
    EXPECT_EQ(Settings.AuxDevice1, 0);
    DriverShutdown();
}

} // namespace
