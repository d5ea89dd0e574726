// The tip of the day: the tips come from the lines of "tips.txt" in turn, the place survives the
// dialog and a changed file, "Schließen" stores the start-up box, and tutorials are offered only
// where they exist.
#include "platform/testing/ui/DialogDriving.h"
#include "shell/ui/dialogs/TipDlg.h"

#include "platform/StringTable.h"
#include "platform/testing/ui/ModalScript.h"
#include "store/AppProfile.h"

#include <QAbstractButton>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// A settings file of its own, whatever file an earlier test left in use, and a tips file.
struct TipFiles {
    TipFiles()
    {
        const char* tmp = std::getenv("TMPDIR");
        folder = std::string(tmp ? tmp : "/tmp");
        settings = folder + "/tip-dialog-test.ini";
        tips = folder + "/tip-dialog-test-tips.txt";
        std::remove(settings.c_str());
        before = GetSettingsPath();
        SetSettingsPath(settings.c_str());
    }
    ~TipFiles()
    {
        SetSettingsPath(before.c_str());
        std::remove(settings.c_str());
        std::remove(tips.c_str());
    }
    void Write(const std::string& text) const
    {
        FILE* f = std::fopen(tips.c_str(), "wb");
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
    }
    std::string folder, settings, tips, before;
};

// Tips are the lines of the file that do not start with a blank, a tab or ';', in turn and
// round again; the place is kept by byte position, and "Schließen" stores the start-up box.
TEST(TipDlgTest, TipsInTurnAndTheirPlaceIsKept)
{
    TipFiles files;
    const std::string text = "; comment\nErster Tip\n  eingerückt\n\tTab\n\nZweiter Tip\nDritter Tip\n";
    files.Write(text);
    WriteIniString("Tip", "TimeStamp", TipsFileStamp(files.tips).c_str());
    const auto second = static_cast<int32_t>(text.find("Zweiter"));
    WriteIniInt("Tip", "FilePos", second);
    WriteIniInt("Tip", "StartUp", 0);
    std::vector<std::string> shown;
    Script({[&](QWidget* w) {
        auto* dlg = dynamic_cast<CTipDlg*>(w);
        if (!dlg)
            return false;
        EXPECT_EQ(dlg->IsDlgButtonChecked(1005), 1);
        for (int i = 0; i < 4; ++i) {
            shown.push_back(dlg->GetDlgItemText(1004).toStdString());
            ClickNow(dlg, 1002);
        }
        // No tutorial files beside the test program.
        EXPECT_FALSE(dlg->GetDlgItem(544)->isEnabled());
        EXPECT_FALSE(dlg->GetDlgItem(543)->isEnabled());
        dlg->CheckDlgButton(1005, 0);
        ClickNow(dlg, IDOK);
        return true;
    }});
    {
        CTipDlg dlg(nullptr, files.tips);
        dlg.DoModal();
        EXPECT_EQ(dlg.m_choice, TIP_CLOSED);
    }
    EXPECT_EQ(shown, (std::vector<std::string>{"Zweiter Tip\n", "Dritter Tip\n", "Erster Tip\n", "Zweiter Tip\n"}));
    EXPECT_EQ(GetIniInt("Tip", "StartUp", -1), 1);
    // Four steps on, "Dritter Tip" is shown: the next read starts behind it, at the file's end.
    EXPECT_EQ(GetIniInt("Tip", "FilePos", -1), static_cast<int32_t>(text.size()));
}

// A tips file whose time stamp differs from the stored one starts at its first tip and stores
// its stamp; a missing file says so and offers no next tip.
TEST(TipDlgTest, AChangedFileStartsAtItsFirstTipAndAMissingOneIsTold)
{
    TipFiles files;
    RegisterString(107, "Die Datei \"tips.txt\" befindet sich nicht im aktuellen Verzeichnis!");
    files.Write("Erster Tip\nZweiter Tip\n");
    WriteIniString("Tip", "TimeStamp", "Mon Jan  1 00:00:00 2001");
    WriteIniInt("Tip", "FilePos", 11);
    {
        CTipDlg dlg(nullptr, files.tips);
        EXPECT_EQ(dlg.m_tip, "Erster Tip\n");
    }
    EXPECT_EQ(GetIniString("Tip", "TimeStamp", ""), TipsFileStamp(files.tips));
    EXPECT_EQ(TipsFileStamp(files.tips).size(), 24u);
    EXPECT_EQ(GetIniInt("Tip", "FilePos", -1), 11);
    std::remove(files.tips.c_str());
    bool nextEnabled = true;
    std::string text;
    Script({[&](QWidget* w) {
        auto* dlg = dynamic_cast<CTipDlg*>(w);
        if (!dlg)
            return false;
        nextEnabled = dlg->GetDlgItem(1002)->isEnabled();
        text = dlg->GetDlgItemText(1004).toStdString();
        ClickNow(dlg, IDOK);
        return true;
    }});
    {
        CTipDlg dlg(nullptr, files.tips);
        dlg.DoModal();
    }
    EXPECT_FALSE(nextEnabled);
    EXPECT_NE(text.find("tips.txt"), std::string::npos);
}

// The program's own tips file is there and holds tips.
TEST(TipDlgTest, TheProgramsTipsFileHoldsTips)
{
    TipFiles files;
    CTipDlg dlg(nullptr);
    EXPECT_FALSE(dlg.m_tip.empty());
    EXPECT_EQ(dlg.m_tip.find("tips.txt"), std::string::npos) << dlg.m_tip;
    EXPECT_NE(dlg.m_tip[0], ';');
}

} // namespace
