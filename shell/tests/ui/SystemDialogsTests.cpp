// The System dialog: "-"/"+" change the setting at once (Cancel keeps it), OK checks the ranges
// and stores the switches; the grid dialog's free bar grid; the warning's two answers.
#include "platform/testing/ui/DialogDriving.h"
#include "shell/ui/dialogs/SystemDialogs.h"

#include "platform/VirtualDevices.h"
#include "platform/testing/ui/ModalScript.h"
#include "store/Projekt.h"
#include "store/Settings.h"
#include "store/VirtualInputFiles.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Settings is one global block that the dialogs write to directly. The fixture copies it before
// each test and writes the copy back afterwards, so a changed buffer size or flag does not reach
// the next test.
class SystemDialogsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved = Settings;
        // Valid starting values for the fields the dialog shows; a test overrides just those it is
        // about.
        Settings.RamBuffer = Settings.TestBuffer = Settings.StudioBuffer = Settings.RecordBuffer = 4000;
        Settings.RealTimeBufferSize = 4096;
        Settings.BufferNumber = 4;
        Settings.PreViewTime = 5;
    }
    void TearDown() override { Settings = saved; }
    SettingsBlock saved;
};

// The script is handed over before DoModal, since DoModal does not return until the dialog is
// closed. The checks after it read the global Settings, not the dialog.
TEST_F(SystemDialogsTest, BufferButtonsActAtOnceAndSurviveCancel)
{
    // One step below the top: the first click on 124 doubles 32768 to 65536, the second leaves it
    // there.
    Settings.RamBuffer = 32768;
    Settings.BufferNumber = 9;
    Script({[](QWidget* w) {
        auto* dlg = dynamic_cast<CSystemSettingsDialog*>(w);
        if (!dlg)
            return false;
        ClickNow(dlg, 124);
        EXPECT_EQ(dlg->GetDlgItemText(114), QStringLiteral("65536"));
        ClickNow(dlg, 124); // at the top: nothing
        ClickNow(dlg, 137);
        ClickNow(dlg, 136);
        ClickNow(dlg, IDCANCEL);
        return true;
    }});
    CSystemSettingsDialog dlg;
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    EXPECT_EQ(Settings.RamBuffer, 65536);
    // The clicks on 137 and 136 together take the number from 9 to 8, and Cancel does not bring
    // the 9 back.
    EXPECT_EQ(Settings.BufferNumber, 8);
}

// Three script steps follow each other: the dialog with a bad value, the message box, then the
// same dialog again with a good value. A step returns false when the widget is not the one it is
// meant for.
TEST_F(SystemDialogsTest, OkChecksRangesAndStoresTheSwitches)
{
    Settings.Flags &= ~FLAG_SPACE_ONLY_IN_FRONT;
    Settings.PreViewTime = 5;
    Script({[](QWidget* w) {
                auto* dlg = dynamic_cast<CSystemSettingsDialog*>(w);
                if (!dlg)
                    return false;
                // The box shows the flag inverted: with the flag clear it is checked, so
                // unchecking it and pressing OK must set the flag.
                EXPECT_EQ(dlg->IsDlgButtonChecked(265), 1);
                dlg->CheckDlgButton(265, 0);
                // 61 is just above the limit of 60 that the message names.
                dlg->SetDlgItemText(146, QStringLiteral("61"));
                // Out of range: the message, which runs inside the click; the script answers it.
                QTimer::singleShot(0, [dlg] { ClickNow(dlg, IDOK); });
                // The step returns before the queued click runs. Clicked directly, OK would block
                // inside this step while the message box waits for the next one.
                return true;
            },
            [](QWidget* w) {
                auto* box = qobject_cast<QMessageBox*>(w);
                if (!box)
                    return false;
                EXPECT_TRUE(box->text().contains(QStringLiteral("60"))) << box->text().toStdString();
                // Closing the box ends the nested loop, and the dialog is still open for the third
                // step.
                box->accept();
                return true;
            },
            [](QWidget* w) {
                auto* dlg = dynamic_cast<CSystemSettingsDialog*>(w);
                if (!dlg)
                    return false;
                EXPECT_EQ(Settings.PreViewTime, 5); // nothing stored yet
                dlg->SetDlgItemText(146, QStringLiteral("12"));
                // 12 is in range, so no message comes up and the click can be made directly.
                ClickNow(dlg, IDOK);
                return true;
            }});
    CSystemSettingsDialog dlg;
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(Settings.PreViewTime, 12);
    EXPECT_NE(Settings.Flags & FLAG_SPACE_ONLY_IN_FRONT, 0u);
}

// The virtual inputs' rows: a WAV file typed for the second input is kept in the settings and
// makes that input play the file from its next open, the first keeps its tone; emptying the row
// gives the tone back; Cancel changes nothing.
TEST_F(SystemDialogsTest, TheVirtualInputsPlayTheWavFileChosenForThem)
{
    // Both inputs start without a file, so the tone expected below does not depend on an earlier
    // test.
    ResetVirtualDevices();
    SetVirtualInputFile(0, "");
    SetVirtualInputFile(1, "");
    // One round through the dialog: type the text into the second input's row, press the button
    // and return what DoModal gave. The captures are copies, as the script step runs later, from
    // within DoModal.
    auto run = [](const QString& second, int button) {
        Script({[second, button](QWidget* w) {
            auto* dlg = dynamic_cast<CSystemSettingsDialog*>(w);
            if (!dlg)
                return false;
            dlg->SetDlgItemText(IDC_VIRTUAL_INPUT_FILE2, second);
            ClickNow(dlg, button);
            return true;
        }});
        CSystemSettingsDialog dlg;
        return dlg.DoModal();
    };
    EXPECT_EQ(run(QStringLiteral("/tmp/zub voice.wav"), IDOK), IDOK);
    EXPECT_EQ(VirtualInputFile(1), "/tmp/zub voice.wav");
    EXPECT_EQ(VirtualWaveInConfig(1).source, VirtualSource::WavFile);
    EXPECT_EQ(VirtualWaveInConfig(1).wavPath, "/tmp/zub voice.wav");
    EXPECT_EQ(VirtualWaveInConfig(0).source, VirtualSource::Tone);

    // A different path from the stored one, so a Cancel that stored it anyway would show up.
    EXPECT_EQ(run(QStringLiteral("/tmp/other.wav"), IDCANCEL), IDCANCEL);
    EXPECT_EQ(VirtualInputFile(1), "/tmp/zub voice.wav");
    EXPECT_EQ(VirtualWaveInConfig(1).wavPath, "/tmp/zub voice.wav");

    EXPECT_EQ(run(QString(), IDOK), IDOK);
    EXPECT_EQ(VirtualInputFile(1), "");
    EXPECT_EQ(VirtualWaveInConfig(1).source, VirtualSource::Tone);
    // Puts the device configuration back, which the fixture does not do; it restores only
    // Settings.
    ResetVirtualDevices();
}

// The button with the IDCANCEL id is not a plain cancel here: it clears pi_GridOn in the project,
// while mode 3 and tempo 100 stay as they were.
TEST_F(SystemDialogsTest, GridDialogOffSwitchesTheGridOffAndKeepsTheTempo)
{
    auto project = std::make_unique<ProjektInfo>();
    project->pi_Kind = PK_WAVE;
    project->pi_SampleRate = 44100;
    project->pi_Tempo = 100.0;
    project->pi_GridMode = 3;
    project->pi_GridOn = 1;
    Script({[](QWidget* w) {
        auto* dlg = dynamic_cast<CGridSettingsDialog*>(w);
        if (!dlg)
            return false;
        EXPECT_FALSE(dlg->GetDlgItem(151)->isEnabled()); // no grid defined yet
        EXPECT_FALSE(dlg->GetDlgItem(150)->isEnabled()); // not a VIP
        dlg->SetDlgItemText(160, QStringLiteral("0.5")); // refused: the tempo stays
        ClickNow(dlg, IDCANCEL);    // "Raster aus"
        return true;
    }});
    // The dialog works on the project through a raw pointer. The project is declared first and
    // therefore outlives it.
    CGridSettingsDialog dlg(project.get());
    dlg.DoModal();
    EXPECT_EQ(project->pi_GridOn, 0);
    EXPECT_DOUBLE_EQ(project->pi_Tempo, 100.0);
    EXPECT_EQ(project->pi_GridMode, 3);
}

// Each pass opens the warning anew and expects the id of the pressed button as the return value.
TEST_F(SystemDialogsTest, WarningAnswers)
{
    for (int answer : {IDOK, IDCANCEL}) {
        Script({[answer](QWidget* w) {
            // Recognised by its template id, because the cast to the base class CDialog would
            // accept other dialogs too.
            auto* dlg = dynamic_cast<CDialog*>(w);
            if (!dlg || dlg->GetTemplate().id != IDD_ALL_PROJEKTE_WARNING)
                return false;
            ClickNow(dlg, answer);
            return true;
        }});
        EXPECT_EQ(ShowAllProjekteWarning(), answer);
    }
}

} // namespace
