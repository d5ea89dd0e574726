// The step-width dialog: OK stores both widths, Cancel keeps them.
#include "edit/ui/StepWidthDlg.h"

#include "platform/testing/ui/ModalScript.h"
#include "store/Settings.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

void Answer(const QString& first, const QString& second, int button)
{
    Script({[=](QWidget* w) {
        auto* dlg = dynamic_cast<CStepWidthDlg*>(w);
        if (!dlg)
            return false;
        qobject_cast<QLineEdit*>(dlg->GetDlgItem(IDC_STEP1_SAMPLES))->setText(first);
        qobject_cast<QLineEdit*>(dlg->GetDlgItem(IDC_STEP2_SAMPLES))->setText(second);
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

} // namespace
