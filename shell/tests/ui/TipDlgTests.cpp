// The tip of the day: the tips come from the string table in turn, the place survives the
// dialog, "Schließen" stores the start-up box, and tutorials are offered only where they exist.
#include "shell/ui/TipDlg.h"

#include "platform/StringTable.h"
#include "platform/testing/ui/ModalScript.h"
#include "store/AppProfile.h"

#include <QAbstractButton>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

void Click(CDialog* dlg, int id)
{
    auto* button = qobject_cast<QAbstractButton*>(dlg->GetDlgItem(id));
    ASSERT_NE(button, nullptr) << id;
    button->click();
}

TEST(TipDlgTest, TipsInTurnAndTheirPlaceIsKept)
{
    // The tips the table holds for this test (the program's own ones may follow).
    RegisterString(kFirstTipId, "Erster Tip");
    RegisterString(kFirstTipId + 1, "Zweiter Tip");
    RegisterString(kFirstTipId + 2, "Dritter Tip");
    const int n = CountTips();
    ASSERT_GE(n, 3); // more when another test loaded the program's own table
    EXPECT_EQ(TipAt(n), TipAt(0)); // positions wrap
    EXPECT_EQ(TipAt(-1), TipAt(n - 1));
    // A settings file of its own, whatever file an earlier test left in use.
    const std::string before = GetSettingsPath();
    const char* tmp = std::getenv("TMPDIR");
    const std::string file = std::string(tmp ? tmp : "/tmp") + "/tip-dialog-test.ini";
    std::remove(file.c_str());
    SetSettingsPath(file.c_str());
    WriteIniInt("Tip", "FilePos", n - 1);
    WriteIniInt("Tip", "StartUp", 0);
    Script({[n](QWidget* w) {
        auto* dlg = dynamic_cast<CTipDlg*>(w);
        if (!dlg)
            return false;
        EXPECT_EQ(dlg->GetDlgItemText(1004).toStdString(), TipAt(n - 1));
        EXPECT_EQ(dlg->IsDlgButtonChecked(1005), 1);
        Click(dlg, 1002);
        EXPECT_EQ(dlg->GetDlgItemText(1004).toStdString(), TipAt(0));
        // No tutorial files beside the test program.
        EXPECT_FALSE(dlg->GetDlgItem(544)->isEnabled());
        EXPECT_FALSE(dlg->GetDlgItem(543)->isEnabled());
        dlg->CheckDlgButton(1005, 0);
        Click(dlg, IDOK);
        return true;
    }});
    {
        CTipDlg dlg;
        dlg.DoModal();
        EXPECT_EQ(dlg.m_choice, TIP_CLOSED);
    }
    EXPECT_EQ(GetIniInt("Tip", "StartUp", -1), 1);
    EXPECT_EQ(GetIniInt("Tip", "FilePos", -1), 1);
    SetSettingsPath(before.c_str());
    std::remove(file.c_str());
}

} // namespace
