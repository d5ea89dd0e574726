// The step-width dialog: OK stores both widths, typed in any unit of the project, Cancel keeps
// them.
#include "edit/ui/StepWidthDlg.h"

#include "platform/testing/ui/ModalScript.h"
#include "store/Projekt.h"
#include "store/Settings.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// As typed: the field reports its change, and is not left.
void SetEdited(CDialog* dlg, int id, const QString& text)
{
    auto* e = qobject_cast<QLineEdit*>(dlg->GetDlgItem(id));
    e->setText(text);
    emit e->textEdited(text);
}

void Answer(const QString& first, const QString& second, int button, int firstField = IDC_STEP1_SAMPLES,
            int secondField = IDC_STEP2_SAMPLES)
{
    Script({[=](QWidget* w) {
        auto* dlg = dynamic_cast<CStepWidthDlg*>(w);
        if (!dlg)
            return false;
        SetEdited(dlg, firstField, first);
        SetEdited(dlg, secondField, second);
        QTimer::singleShot(0, qobject_cast<QAbstractButton*>(dlg->GetDlgItem(button)), &QAbstractButton::click);
        return true;
    }});
}

TEST(StepWidthDlg, OkStoresBothWidthsCancelKeepsThem)
{
    const SettingsBlock saved = Settings;
    Settings.ssb_ObjectMoveTimeInSamples0 = 4410;
    Settings.ssb_ObjectMoveTimeInSamples1 = 8820;
    Answer(QStringLiteral("100"), QStringLiteral("2000"), IDOK);
    EXPECT_EQ(OpenStepWidthDialog(nullptr), IDOK);
    EXPECT_EQ(Settings.ssb_ObjectMoveTimeInSamples0, 100);
    EXPECT_EQ(Settings.ssb_ObjectMoveTimeInSamples1, 2000);
    Answer(QStringLiteral("7"), QStringLiteral("8"), IDCANCEL);
    EXPECT_EQ(OpenStepWidthDialog(nullptr), IDCANCEL);
    EXPECT_EQ(Settings.ssb_ObjectMoveTimeInSamples0, 100);
    Settings = saved;
}

// With a project the other units read in its rate and tempo: 100 ms and one beat at 120 BPM.
TEST(StepWidthDlg, WidthsInMillisecondsAndBars)
{
    const SettingsBlock saved = Settings;
    ProjektInfo project{};
    project.pi_SampleRate = 44100;
    project.pi_Tempo = 120.0;
    project.pi_PPQ = 384;
    project.pi_BeatsPerBar = 4;
    project.pi_BeatUnit = 4;
    Answer(QStringLiteral("100 ms"), QStringLiteral("000:01:000"), IDOK, TimeFieldsFirst.milliseconds,
           TimeFieldsStep2.bars);
    EXPECT_EQ(OpenStepWidthDialog(nullptr, &project), IDOK);
    EXPECT_EQ(Settings.ssb_ObjectMoveTimeInSamples0, 4410);
    EXPECT_EQ(Settings.ssb_ObjectMoveTimeInSamples1, 22050);
    Settings = saved;
}

} // namespace
