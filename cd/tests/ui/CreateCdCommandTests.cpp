// "Erstelle CD..." in the program's windows: the dialog, the write settings, the progress,
// the image written on the fly and the results window left open for the user.
#include "cd/tests/CdVipFixture.h"
#include "cd/ui/CdWriteDialogs.h"
#include "platform/testing/ui/ModalScript.h"

#include <QAbstractButton>
#include <QApplication>
#include <QTimer>

namespace {

std::function<bool(QWidget*)> Press(std::function<CDialog*(QWidget*)> cast, int button,
                                    std::function<void(CDialog*)> before = nullptr)
{
    return [=](QWidget* w) {
        CDialog* dlg = cast(w);
        if (!dlg)
            return false;
        if (before)
            before(dlg);
        QTimer::singleShot(0, qobject_cast<QAbstractButton*>(dlg->GetDlgItem(button)), &QAbstractButton::click);
        return true;
    };
}

using CreateCdCommand = CdVipFixture;

TEST_F(CreateCdCommand, WritesTheVipToTheImageAndLeavesTheResultsOpen)
{
    ProjektInfo* vip = BuildVip();
    ASSERT_NE(vip, nullptr);
    ASSERT_NE(SetCDMarker(vip, kCDTrack, "One", 0, 1), nullptr);
    ASSERT_NE(SetCDMarker(vip, kCDTrack, "Two", 8 * kRate, 1), nullptr);
    SetCdWriteUi(&TheQtCdWriteUi());
    LastCDMode = 0;
    LastCDExternal = 0;
    Script({Press([](QWidget* w) -> CDialog* { return dynamic_cast<CCreateCDDlg*>(w); }, IDOK),
            Press([](QWidget* w) -> CDialog* { return dynamic_cast<CCdrWriteDlg*>(w); }, IDOK,
                  [](CDialog* d) { d->CheckDlgButton(4023, 0); })});
    EXPECT_EQ(CreateCDCommand(vip), -1);
    EXPECT_TRUE(ui.ShownContaining("1 CDs successfully completed."));
    EXPECT_TRUE(ui.Shown("CDR Schreib- oder Testvorgang beendet!"));
    EXPECT_EQ(std::filesystem::file_size(dir / "vip.bin"), size_t(2 + 20) * 75 * 2352);
    CResultsDlg* results = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* r = dynamic_cast<CResultsDlg*>(w); r && r->isVisible())
            results = r;
    ASSERT_NE(results, nullptr);
    EXPECT_TRUE(results->Text().contains("Writing of TOC has successfully been completed."));
    results->close();
}

TEST_F(CreateCdCommand, AVipAtAnotherRateIsRefusedOnTheFlyAfterItsToc)
{
    ProjektInfo* vip = BuildVip();
    ASSERT_NE(vip, nullptr);
    vip->pi_SampleRate = 48000;
    ASSERT_NE(SetCDMarker(vip, kCDTrack, "One", 0, 1), nullptr);
    SetCdWriteUi(&TheQtCdWriteUi());
    LastCDMode = 0;
    Script({Press([](QWidget* w) -> CDialog* { return dynamic_cast<CCreateCDDlg*>(w); }, IDOK)});
    EXPECT_EQ(CreateCDCommand(vip), -1);
    EXPECT_TRUE(std::filesystem::exists(TocPathOf(vip, TocForm::Unicode)));
    EXPECT_TRUE(ui.ShownContaining("nicht die CD-Samplerate von 44100 Hz"));
    EXPECT_FALSE(std::filesystem::exists(dir / "vip.bin"));
}

} // namespace
