// The undo settings dialog and the undo history of a VIP's snapshots.
#include "platform/testing/ui/DialogDriving.h"
#include "store/ui/UndoDialogs.h"

#include "store/Projekt.h"
#include "store/Settings.h"
#include "store/WaveUndo.h"
#include "store/testing/StoreFixture.h"
#include "platform/testing/ui/ModalScript.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace {

class UndoOptionsTest : public StoreFixture {};

TEST_F(UndoOptionsTest, OkStoresTheDepthsAndTheThreeSwitchesAndKeepsOtherBits)
{
    // Starts with the VIP switch on (0x1), the wave switch off, and 0x40 as a bit that the dialog
    // has no switch for and must carry through.
    Settings.UndoLevels = 20;
    Settings.PhysicalUndoLevels = 3;
    Settings.UndoFlags = 0x1 | 0x40;
    QString shownVip, shownWave;
    // Both start as the opposite of what is expected, so a step that never ran would fail the
    // checks.
    bool vipOn = false, waveOn = true;
    Script({[&](QWidget* w) {
        auto* dlg = dynamic_cast<CUndoOptionsDlg*>(w);
        if (!dlg)
            return false;
        auto* vip = qobject_cast<QLineEdit*>(dlg->GetDlgItem(IDC_UNDO_VIP_LEVELS));
        auto* wave = qobject_cast<QLineEdit*>(dlg->GetDlgItem(IDC_UNDO_WAVE_LEVELS));
        shownVip = vip->text();
        shownWave = wave->text();
        vipOn = dlg->IsDlgButtonChecked(IDC_UNDO_VIP_ON) != 0;
        waveOn = dlg->IsDlgButtonChecked(IDC_UNDO_WAVE_ON) != 0;
        vip->setText("7");
        // 100 is the highest depth accepted; the next test enters 101 and is refused.
        wave->setText("100");
        dlg->CheckDlgButton(IDC_UNDO_VIP_ON, 0);
        dlg->CheckDlgButton(IDC_UNDO_WAVE_ON, 1);
        dlg->CheckDlgButton(IDC_UNDO_WAVE_TO_HD, 1);
        Click(dlg, IDOK);
        return true;
    }});
    EXPECT_EQ(UndoOptionsCommand(), IDOK);
    EXPECT_EQ(shownVip, "20");
    EXPECT_EQ(shownWave, "3");
    EXPECT_TRUE(vipOn);
    EXPECT_FALSE(waveOn);
    EXPECT_EQ(Settings.UndoLevels, 7);
    EXPECT_EQ(Settings.PhysicalUndoLevels, 100);
    // Bit 0x1 is gone, the two wave bits have joined, and 0x40 has survived.
    EXPECT_EQ(Settings.UndoFlags, 0x40 | kUndoFlagWave | kUndoFlagWaveToHd);
}

TEST_F(UndoOptionsTest, ADepthOutsideOneToHundredKeepsTheDialogOpen)
{
    Settings.UndoLevels = 20;
    Settings.PhysicalUndoLevels = 3;
    QString message;
    // The first step enters a depth one above the limit and presses OK; the second handles what
    // the dialog makes of it.
    Script({
        [&](QWidget* w) {
            auto* dlg = dynamic_cast<CUndoOptionsDlg*>(w);
            if (!dlg)
                return false;
            qobject_cast<QLineEdit*>(dlg->GetDlgItem(IDC_UNDO_WAVE_LEVELS))->setText("101");
            Click(dlg, IDOK);
            return true;
        },
        // The framework's range message (through the UI bridge), and the dialog stays open.
        [&](QWidget* w) {
            // Both steps look for the same dialog type, so the type alone cannot tell them apart.
            // Waiting for a recorded message box makes sure that OK was handled before Cancel is
            // clicked.
            auto* dlg = dynamic_cast<CUndoOptionsDlg*>(w);
            if (!dlg || ui.BoxTexts().empty())
                return false;
            message = QString::fromStdString(ui.BoxTexts().back());
            Click(dlg, IDCANCEL);
            return true;
        },
    });
    // The answer of Cancel proves that the earlier OK did not end the dialog.
    EXPECT_EQ(UndoOptionsCommand(), IDCANCEL);
    EXPECT_FALSE(message.isEmpty());
    EXPECT_EQ(Settings.PhysicalUndoLevels, 3);
}

// Gives each test a VIP with three undo snapshots, of which the newest equals the live project.
class UndoHistoryTest : public StoreFixture {
protected:
    ProjektInfo* vip = nullptr;
    void SetUp() override
    {
        StoreFixture::SetUp();
        // Undo for VIPs is switched on and given room for 20 levels before the snapshots are
        // taken, so that all three of them fit.
        Settings.UndoFlags |= 0x1;
        Settings.UndoLevels = 20;
        NewProjektInfo r{};
        r.np_Length = 1000;
        r.np_Bits = 16;
        r.np_Flags = MEM_RAM;
        r.np_Count = 2;
        r.np_Name = "History.VIP";
        r.np_Directory = folder.c_str();
        r.np_Kind = PK_VIP;
        r.np_SampleRate = 44100;
        r.np_FirstFlaggedTrack = 1000;
        vip = CreateProjekt(&r);
        ASSERT_NE(vip, nullptr);
        // Three states, told apart by their length: 3000 (newest), 2000, 1000.
        for (int32_t length : {1000, 2000, 3000}) {
            vip->pi_Length = length;
            // The length is changed before each snapshot, so positions 0, 1 and 2 stand for 3000,
            // 2000 and 1000.
            ASSERT_NE(CreateUndoProjekt(vip, 0), nullptr);
        }
    }
};

// Counts in a static because Note is passed as a plain function with no object behind it. The
// count lasts beyond one test, so a test that reads it has to reset it first.
struct Redraws {
    static inline int count = 0;
    static void Note(ProjektInfo*, int) { ++count; }
};

TEST_F(UndoHistoryTest, ChoosingAnEntryRestoresItAndCancelGoesBack)
{
    ASSERT_EQ(vip->pi_UndoCount, 3);
    ASSERT_EQ(vip->pi_UndoPos, 0);
    Redraws::count = 0;
    int rows = 0, selected = -1;
    int32_t lengthAfterChoice = 0;
    Script({[&](QWidget* w) {
        auto* dlg = dynamic_cast<CUndoHistoryDlg*>(w);
        if (!dlg)
            return false;
        QListWidget* list = dlg->GetListBox(IDC_UNDO_HISTORY_LIST);
        rows = list->count();
        selected = list->currentRow();
        // Selecting a row applies that state at once, without OK; the length read on the next line
        // already has to be the restored one. Row 2 is the oldest snapshot, with length 1000.
        list->setCurrentRow(2);
        lengthAfterChoice = vip->pi_Length;
        Click(dlg, IDCANCEL);
        return true;
    }});
    EXPECT_EQ(UndoHistoryCommand(vip, &Redraws::Note), IDCANCEL);
    EXPECT_EQ(rows, 3);
    EXPECT_EQ(selected, 0);
    EXPECT_EQ(lengthAfterChoice, 1000);
    EXPECT_EQ(vip->pi_UndoPos, 0);
    EXPECT_EQ(vip->pi_Length, 3000);
    // One redraw for the chosen row and one for going back on Cancel.
    EXPECT_EQ(Redraws::count, 2);
}

TEST_F(UndoHistoryTest, OkKeepsTheChosenState)
{
    Script({[&](QWidget* w) {
        auto* dlg = dynamic_cast<CUndoHistoryDlg*>(w);
        if (!dlg)
            return false;
        // Row 1 is the middle snapshot, so OK must leave the project at position 1 with length
        // 2000.
        dlg->GetListBox(IDC_UNDO_HISTORY_LIST)->setCurrentRow(1);
        Click(dlg, IDOK);
        return true;
    }});
    // The redraw callback may be null.
    EXPECT_EQ(UndoHistoryCommand(vip, nullptr), IDOK);
    EXPECT_EQ(vip->pi_UndoPos, 1);
    EXPECT_EQ(vip->pi_Length, 2000);
}

TEST_F(UndoHistoryTest, NothingForAWaveProject)
{
    // A null project is answered with 0, which is neither IDOK nor IDCANCEL. No script is set,
    // since no dialog is expected to open.
    EXPECT_EQ(UndoHistoryCommand(nullptr, nullptr), 0);
}

} // namespace
