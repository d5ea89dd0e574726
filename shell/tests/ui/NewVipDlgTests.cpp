// The new-VIP dialog and the object display dialog, driven as a user would.
#include "platform/testing/ui/DialogDriving.h"
#include "shell/ui/dialogs/NewVipDlg.h"

#include "shell/NewVip.h"
#include "store/Projekt.h"
#include "store/testing/StoreFixture.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QTimer>

#include <functional>
#include <memory>

namespace {

// Runs the two dialog commands from start to end. WhenShown is given a handler before the command
// is called; the handler works the dialog through its controls and closes it, after which the
// command returns and the test looks at the project and at Settings. SetUp gives the new-VIP
// settings fixed start values, because the dialog both starts from them and writes them back.
class NewVipDlgTest : public StoreFixture {
protected:
    void SetUp() override
    {
        // The base comes first, as folder is used right after it.
        StoreFixture::SetUp();
        std::snprintf(Settings.VipDirectory, SettingsPathMax, "%s", folder.c_str());
        Settings.NewVipFlags = NVF_UNIT_SAMPLES | NVF_FLAG_1000;
        Settings.Spurenzahl = 1;
        Settings.NewVipSampleRateNumber = 2;
    }
};

TEST_F(NewVipDlgTest, EightStereoTracksWithTheGrid)
{
    QString shownName;
    WhenShown<CNewVipDlg>([&](CNewVipDlg* dlg) {
        shownName = dlg->GetDlgItemText(IDC_NEWVIP_NAME);
        // click() acts as a user's press, so the dialog's own handlers run. Entry 3 of the track
        // buttons leads to template 7 with 8 tracks and is remembered as Spurenzahl 3.
        qobject_cast<QAbstractButton*>(dlg->GetDlgItem(IDC_NEWVIP_TRACKS[3]))->click();
        qobject_cast<QAbstractButton*>(dlg->GetDlgItem(IDC_NEWVIP_GRID))->click();
        qobject_cast<QAbstractButton*>(dlg->GetDlgItem(IDC_NEWVIP_UNITS[1]))->click();
        Click(dlg, IDOK);
    });
    ProjektInfo* vip = NewVipCommand();
    ASSERT_NE(vip, nullptr) << ui.LastText();
    EXPECT_EQ(shownName, QStringLiteral("NEW.VIP")); // "2 Spuren " is a stereo layout
    EXPECT_EQ(vip->pi_Template, 7);
    EXPECT_EQ(vip->pi_Mode, 8);
    EXPECT_EQ(vip->pi_GridShown, 1);
    EXPECT_EQ(vip->pi_TimeUnit, 2);
    EXPECT_EQ(Settings.Spurenzahl, 3);
    // From the start flags the samples unit gave way to milliseconds and the grid was added, while
    // NVF_FLAG_1000, which no click touched, is kept.
    EXPECT_EQ(Settings.NewVipFlags, NVF_UNIT_MS | NVF_GRID | NVF_FLAG_1000);
}

TEST_F(NewVipDlgTest, TypingACountChoosesOtherAndCancelMakesNothing)
{
    WhenShown<CNewVipDlg>([&](CNewVipDlg* dlg) {
        auto* edit = qobject_cast<QLineEdit*>(dlg->GetDlgItem(IDC_NEWVIP_OTHER));
        edit->setText(QStringLiteral("12"));
        // QLineEdit does not send editingFinished on setText, so the test sends it to stand for
        // leaving the field.
        emit edit->editingFinished();
        Click(dlg, IDOK);
    });
    ProjektInfo* vip = NewVipCommand();
    ASSERT_NE(vip, nullptr);
    EXPECT_EQ(vip->pi_Template, 9);
    EXPECT_EQ(vip->pi_Mode, 12);

    // Counted after the first VIP was made, so the cancelled dialog is measured against a list
    // that is not empty.
    const int32_t vips = SysBase->sb_PLProjektCount;
    WhenShown<CNewVipDlg>([&](CNewVipDlg* dlg) { Click(dlg, IDCANCEL); });
    EXPECT_EQ(NewVipCommand(), nullptr);
    EXPECT_EQ(SysBase->sb_PLProjektCount, vips);
}

TEST_F(NewVipDlgTest, DisplayDialogSetsBothDefinitionsAndTheActiveOne)
{
    Settings.ObjectDef1 = 0x1653;
    Settings.ObjectDef2 = 0x1002;
    // Zeroed and not made through the store, so pi_ObjectView starts at 0 and the 1 at the end
    // comes from the command.
    ProjektInfo project{};
    WhenShown<CVipDisplayDlg>([&](CVipDisplayDlg* dlg) {
        // "VIP-Kanten-Scroll." of the first column unchecked, "Sample" of the second checked.
        auto* edge = qobject_cast<QAbstractButton*>(dlg->GetDlgItem(IDC_VIPDISPLAY_FIRST + 14));
        // Checked while bit 0x8000 of 0x1653 is clear: this button shows the bit inverted, and
        // unchecking it sets the bit, giving 0x9653.
        EXPECT_TRUE(edge->isChecked());
        edge->click();
        qobject_cast<QAbstractButton*>(dlg->GetDlgItem(IDC_VIPDISPLAY_FIRST + 20))->click();
        qobject_cast<QAbstractButton*>(dlg->GetDlgItem(IDC_VIPDISPLAY_ACTIVE + 1))->click();
        Click(dlg, IDOK);
    });
    EXPECT_EQ(DefineVipDisplayCommand(&project), 1);
    EXPECT_EQ(Settings.ObjectDef1, 0x1653 | 0x8000);
    // The "Sample" button works the direct way: checking it sets bit 0, so 0x1002 becomes 0x1003.
    EXPECT_EQ(Settings.ObjectDef2, 0x1003);
    EXPECT_EQ(project.pi_ObjectView, 1);
}

} // namespace
