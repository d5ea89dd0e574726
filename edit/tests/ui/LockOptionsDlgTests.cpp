// The lock options dialog: its boxes show the lock bits of the settings word Flags, OK sets them
// and keeps the other bits, Cancel changes nothing.
#include "edit/ui/LockOptionsDlg.h"

#include "edit/ObjectNudge.h"
#include "platform/testing/ui/ModalScript.h"
#include "store/Settings.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// Once the dialog is up: notes the boxes' states, flips the box `flip` and clicks `button`.
void Answer(int flip, int button, bool* moveShown)
{
    Script({[=](QWidget* w) {
        auto* dlg = dynamic_cast<CLockOptionsDlg*>(w);
        if (!dlg)
            return false;
        *moveShown = qobject_cast<QAbstractButton*>(dlg->GetDlgItem(IDC_LOCK_MOVE))->isChecked();
        qobject_cast<QAbstractButton*>(dlg->GetDlgItem(flip))->click();
        QTimer::singleShot(0, qobject_cast<QAbstractButton*>(dlg->GetDlgItem(button)), &QAbstractButton::click);
        return true;
    }});
}

TEST(LockOptionsDlg, OkSetsTheLockBitsAndKeepsTheOthers)
{
    const SettingsBlock saved = Settings;
    Settings.Flags = int32_t(0x80 | kLockNoMove);
    bool moveShown = false;
    Answer(IDC_LOCK_VOLUME, IDOK, &moveShown);
    EXPECT_EQ(RunLockOptionsDialog(nullptr), IDOK);
    EXPECT_TRUE(moveShown);
    EXPECT_EQ(uint32_t(Settings.Flags), 0x80u | kLockNoMove | kLockNoVolume);
    Answer(IDC_LOCK_MOVE, IDCANCEL, &moveShown);
    EXPECT_EQ(RunLockOptionsDialog(nullptr), IDCANCEL);
    EXPECT_EQ(uint32_t(Settings.Flags), 0x80u | kLockNoMove | kLockNoVolume);
    Settings = saved;
}

} // namespace
