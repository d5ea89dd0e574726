// "Erstelle CD..." in the program's windows: the dialog, the write settings, the progress,
// the image written on the fly and the results window left open for the user.
#include "cd/tests/CdVipFixture.h"
#include "cd/ui/CdWriteDialogs.h"
#include "platform/testing/ui/ModalScript.h"

#include <QAbstractButton>
#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QWindow>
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
    EXPECT_TRUE(ui.ShownContaining("CDR Schreib- oder Testvorgang beendet!"));
    EXPECT_EQ(std::filesystem::file_size(dir / "vip.bin"), size_t(2 + 20) * 75 * 2352);
    CResultsDlg* results = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* r = dynamic_cast<CResultsDlg*>(w); r && r->isVisible())
            results = r;
    ASSERT_NE(results, nullptr);
    EXPECT_TRUE(results->Text().contains("Writing of TOC has successfully been completed."));
    results->close();
}

// A click into another window of the program while the write runs, as a user's click on the
// play button would come: it must not reach that window, whose command would close the output
// units the render stream is reading from.
TEST_F(CreateCdCommand, AClickElsewhereDuringTheWriteDoesNotReachItsWindow)
{
    ProjektInfo* vip = BuildVip();
    ASSERT_NE(vip, nullptr);
    ASSERT_NE(SetCDMarker(vip, kCDTrack, "One", 0, 1), nullptr);
    SetCdWriteUi(&TheQtCdWriteUi());
    LastCDMode = 0;
    LastCDExternal = 0;
    QPushButton play(QStringLiteral("Play"));
    int clicks = 0;
    QObject::connect(&play, &QPushButton::clicked, [&] {
        ++clicks;
        CloseAllAOU();
    });
    play.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&play));
    auto clickPlay = [&] { QTest::mouseClick(play.windowHandle(), Qt::LeftButton, {}, play.rect().center()); };
    Script({Press([](QWidget* w) -> CDialog* { return dynamic_cast<CCreateCDDlg*>(w); }, IDOK),
            Press([](QWidget* w) -> CDialog* { return dynamic_cast<CCdrWriteDlg*>(w); }, IDOK,
                  [&](CDialog* d) {
                      d->CheckDlgButton(4023, 0);
                      // Comes after the write has started, from the writing loop's pump.
                      QTimer::singleShot(0, [&] { QTimer::singleShot(0, clickPlay); });
                  })});
    EXPECT_EQ(CreateCDCommand(vip), -1);
    EXPECT_EQ(clicks, 0);
    EXPECT_TRUE(ui.ShownContaining("1 CDs successfully completed."));
    EXPECT_EQ(std::filesystem::file_size(dir / "vip.bin"), size_t(2 + 20) * 75 * 2352);
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* r = dynamic_cast<CResultsDlg*>(w); r && r->isVisible())
            r->close();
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
