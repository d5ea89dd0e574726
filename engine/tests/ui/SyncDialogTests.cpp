// The synchronisation dialog: its four "Aktiv" boxes exclude each other, a typed tempo of 0 is
// not taken, the time-code offset converts both ways, OK stores the choices and opens the chosen
// loop-back device, and showing it closes every sync device (so Cancel leaves them closed).
#include "engine/ui/SyncDialog.h"

#include "engine/EngineState.h"
#include "engine/sync/Sync.h"
#include "platform/Driver.h"
#include "platform/VirtualDevices.h"
#include "platform/testing/TestUiBridge.h"
#include "platform/testing/ui/DialogDriving.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace {

QLineEdit* Edit(CDialog* dlg, int id)
{
    return qobject_cast<QLineEdit*>(dlg->GetDlgItem(id));
}

// Types into a field, as the user does (a typed change, not a set text).
void Type(CSyncDlg* dlg, int id, const char* text)
{
    QLineEdit* edit = Edit(dlg, id);
    edit->setText(QString::fromUtf8(text));
    emit edit->textEdited(edit->text());
}

// Types into a field and leaves it.
void TypeAndLeave(CSyncDlg* dlg, int id, const char* text)
{
    Type(dlg, id, text);
    dlg->OnCmdMsg(static_cast<unsigned>(id), EN_KILLFOCUS, nullptr);
}

class SyncDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved = SyncSettings;
        SyncSettings = SyncSettingsRecord{0, 0, 0, 0, 0, 0, 4, 120, 120, 0, 0, 1.0, 0.0, 1, 100, nullptr};
        DriverShutdown();
        DriverInit(DriverInitVirtualOnly);
        TimeCodeFps = 25;
    }
    void TearDown() override
    {
        CloseSyncDevices();
        SyncSettings = saved;
        DriverShutdown();
        TimeCodeFps = 25;
    }
    SyncSettingsRecord saved{};
    TestUiBridge ui;
    ScopedUiBridge use{ui};
};

TEST_F(SyncDialogTest, ActiveBoxesExcludeEachOtherAndOkOpensTheChosenDevice)
{
    SyncSettings.SyncFlags = SYNC_CLOCK_OUT | SYNC_CHASE_LOCK;
    const int loop = VirtualMidiInDevice();
    WhenShown<CSyncDlg>([&](CSyncDlg* dlg) {
        EXPECT_TRUE(dlg->IsDlgButtonChecked(IDC_SYNC_CLOCK_OUT_ACTIVE));
        EXPECT_EQ(Edit(dlg, IDC_SYNC_IN_BPM)->text(), QString("120"));
        EXPECT_EQ(Edit(dlg, IDC_SYNC_FX)->text(), QString("1.000000"));
        qobject_cast<QAbstractButton*>(dlg->GetDlgItem(IDC_SYNC_CLOCK_IN_ACTIVE))->click();
        EXPECT_TRUE(dlg->IsDlgButtonChecked(IDC_SYNC_CLOCK_IN_ACTIVE));
        EXPECT_FALSE(dlg->IsDlgButtonChecked(IDC_SYNC_CLOCK_OUT_ACTIVE));
        qobject_cast<QAbstractButton*>(dlg->GetDlgItem(IDC_SYNC_SMPTE_IN_ACTIVE))->click();
        EXPECT_FALSE(dlg->IsDlgButtonChecked(IDC_SYNC_CLOCK_IN_ACTIVE));
        dlg->GetComboBox(IDC_SYNC_SMPTE_IN_LIST)->setCurrentIndex(loop);
        // A tempo of 0 is not taken; leaving the field shows the stored tempo again.
        Type(dlg, IDC_SYNC_IN_BPM, "0");
        EXPECT_EQ(SyncSettings.SyncBPM, 120);
        Type(dlg, IDC_SYNC_IN_BPM, "96");
        EXPECT_EQ(SyncSettings.SyncBPM, 96);
        TypeAndLeave(dlg, IDC_SYNC_FX, "0");
        EXPECT_EQ(Edit(dlg, IDC_SYNC_FX)->text(), QString("1.000000"));
        TypeAndLeave(dlg, IDC_SYNC_OFFSET_MS, "2000");
        EXPECT_EQ(Edit(dlg, IDC_SYNC_OFFSET_SMPTE)->text(), QString("00:02:00"));
        qobject_cast<QAbstractButton*>(dlg->GetDlgItem(IDC_SYNC_24))->click();
        TypeAndLeave(dlg, IDC_SYNC_OFFSET_SMPTE, "00:01:12");
        EXPECT_EQ(SyncSettings.SyncSMPTEOffset, 1500);
        EXPECT_EQ(Edit(dlg, IDC_SYNC_OFFSET_MS)->text(), QString("1500"));
        Type(dlg, IDC_SYNC_PREROLL, "3");
        QTimer::singleShot(0, qobject_cast<QAbstractButton*>(dlg->GetDlgItem(IDOK)), &QAbstractButton::click);
    });
    EXPECT_EQ(RunSyncDialog(nullptr), IDOK);
    EXPECT_EQ(SyncSettings.SyncFlags & (SYNC_SMPTE_IN | SYNC_CLOCK_IN | SYNC_CLOCK_OUT | SYNC_MTC_OUT), SYNC_SMPTE_IN);
    EXPECT_NE(SyncSettings.SyncFlags & SYNC_CHASE_LOCK, 0);
    EXPECT_EQ(SyncSettings.SyncSMPTEIn, loop);
    EXPECT_EQ(SyncSettings.SyncSMPTEType, 5);
    EXPECT_EQ(SyncSettings.SyncPreRollFrames, 3);
    EXPECT_EQ(TimeCodeFps, 24);
    EXPECT_TRUE(ui.BoxTexts().empty());
    // The time-code input is open: a second open of its slot is refused.
    EXPECT_EQ(DLLMidiInOpen(static_cast<uint32_t>(loop), nullptr, 2, nullptr, nullptr), MMSYSERR_ALLOCATED);

    // Showing the dialog again closes it; Cancel leaves it closed.
    WhenShown<CSyncDlg>([](CSyncDlg* dlg) {
        QTimer::singleShot(0, qobject_cast<QAbstractButton*>(dlg->GetDlgItem(IDCANCEL)), &QAbstractButton::click);
    });
    EXPECT_EQ(RunSyncDialog(nullptr), IDCANCEL);
    EXPECT_EQ(DLLMidiInOpen(static_cast<uint32_t>(loop), nullptr, 2, nullptr, nullptr), MMSYSERR_NOERROR);
    DLLMidiInClose(static_cast<uint32_t>(loop), 2);
}

} // namespace
