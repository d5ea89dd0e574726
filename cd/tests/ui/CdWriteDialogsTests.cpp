// The windows of CD-R writing: the write settings' speeds, the message bar's progress, the
// results window and the TOC view.
#include "cd/ui/CdWriteDialogs.h"

#include "cd/burn/CdEngine.h"
#include "cd/toc/TocWriters.h"
#include "cd/tests/CDTestSupport.h"
#include "cd/tests/CdWriteSupport.h"
#include "engine/play/PlayCycle.h"
#include "platform/testing/ui/ModalScript.h"
#include "store/Prim.h"
#include "store/Settings.h"

#include <QAbstractButton>
#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QTimer>

#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

namespace {

// Checks the windows of CD writing, using image recorders in temporary folders as the drives. For
// the write settings a case gives the recorder's speeds, highest first, its capabilities and the
// playback load, then what the dialog must preselect, show and enable. Modal windows are read by a
// scripted step that also posts the closing click, while the message bar and the results window
// are driven directly. Recorders, device list, playback load and Settings outlive a single test,
// so a test that changes them clears or restores them at its end.
struct SpeedCase {
    std::vector<int32_t> speeds;
    uint32_t capabilities;
    float load;
    uint16_t chosen;        // the preselected speed
    bool fourthVisible;
    bool fourthEnabled;
    bool oneXEnabled;
};

class WriteSettingsSpeeds : public ::testing::TestWithParam<SpeedCase> {
protected:
    void SetUp() override
    {
        // The process id keeps test programs that run at the same time out of each other's
        // folders.
        folder = (std::filesystem::temp_directory_path() / ("zub_cdui_" + std::to_string(::getpid()))).string();
        std::filesystem::create_directories(folder);
    }
    void TearDown() override
    {
        // The recorders go first, so that the refreshed device list no longer holds them when the
        // engine shuts down. The load is reset because the next case would otherwise start with
        // this one's.
        RemoveImageRecorders();
        RefreshDeviceList();
        ShutDownCdEngine();
        LastLoad = 0;
        // With an error code remove_all reports a failure instead of throwing, so a folder that
        // cannot be removed does not fail the test.
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }
    std::string folder;
};

TEST_P(WriteSettingsSpeeds, FollowTheRecorderAndThePlaybackLoad)
{
    const SpeedCase& c = GetParam();
    ImageRecorderConfig config;
    config.folder = folder;
    config.writeSpeeds = c.speeds;
    config.capabilities = c.capabilities;
    const std::string id = AddImageRecorder(config);
    // The refresh stands between adding the recorder and looking it up by its id, as the lookup
    // needs a device list that already has it.
    RefreshDeviceList();
    CdDeviceEntry entry;
    ASSERT_TRUE(FindDeviceEntry(nullptr, id, &entry));
    CCDRDevice device(nullptr, entry);
    ASSERT_TRUE(device.IsOpen());
    // The image recorder starts on its first (highest) speed; 0 asks for the highest offered.
    ASSERT_TRUE(device.SetSpeed(nullptr, 0, 0));
    // Must be set before the dialog is made, since the preselected speed depends on it.
    LastLoad = c.load;
    CCdrWriteDlg* seen = nullptr;
    bool fourthVisible = false, fourthEnabled = false, oneX = false, simulate = false;
    Script({[&](QWidget* w) {
        auto* dlg = dynamic_cast<CCdrWriteDlg*>(w);
        if (!dlg)
            return false;
        seen = dlg;
        // isHidden tells the state of the control itself; isVisible would also depend on whether
        // its parents are on screen.
        fourthVisible = !dlg->GetDlgItem(4022)->isHidden();
        fourthEnabled = dlg->GetDlgItem(4022)->isEnabled();
        oneX = dlg->GetDlgItem(4019)->isEnabled();
        simulate = dlg->IsDlgButtonChecked(4023);
        // The click is posted and runs after this step has returned, so the dialog does not end
        // while the step is still using it.
        QTimer::singleShot(0, qobject_cast<QAbstractButton*>(dlg->GetDlgItem(IDCANCEL)), &QAbstractButton::click);
        return true;
    }});
    CCdrWriteDlg dlg(nullptr, 0xFFFF, &device);
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    ASSERT_NE(seen, nullptr);
    // The dialog was cancelled without a speed being touched, so m_Speed is the preselection.
    EXPECT_EQ(dlg.m_Speed, c.chosen);
    EXPECT_EQ(fourthVisible, c.fourthVisible);
    if (c.fourthVisible)
        EXPECT_EQ(fourthEnabled, c.fourthEnabled);
    EXPECT_EQ(oneX, c.oneXEnabled);
    // Both capability sets contain CDCAP_SIMULATE, so simulation is expected to be switched on in
    // all the cases.
    EXPECT_TRUE(simulate);
}

constexpr uint32_t kChoose = CDCAP_WRITE_CDR | CDCAP_SAO | CDCAP_SIMULATE | CDCAP_CHOOSE_SPEED;
// Without CDCAP_CHOOSE_SPEED the speed controls are greyed and the highest speed stays chosen, as
// the last case expects.
constexpr uint32_t kFixed = CDCAP_WRITE_CDR | CDCAP_SAO | CDCAP_SIMULATE;

// The load picks the speed by the limits the dialog prints, 90, 45, 20 and 15 percent for 1x, 2x,
// 4x and 8x. A load of 30 is over 20 but under 45, so 2x is chosen; 50 is over 45 and leaves 1x.
// With three speeds the fourth control is hidden, and its enabled state is not compared.
INSTANTIATE_TEST_SUITE_P(Recorders, WriteSettingsSpeeds,
                         ::testing::Values(SpeedCase{{8, 4, 2, 1}, kChoose, 0, 8, true, true, true},
                                           SpeedCase{{4, 2, 1}, kChoose, 0, 4, false, false, true},
                                           SpeedCase{{8, 4, 2, 1}, kChoose, 30, 2, true, true, true},
                                           SpeedCase{{8, 4, 2, 1}, kChoose, 50, 1, true, true, true},
                                           SpeedCase{{8, 4, 2, 1}, kFixed, 0, 8, true, false, false}));

// The write settings at the dialog font and at one a quarter larger: no two controls share a
// pixel, every control lies inside the dialog, each wrapped text has the lines it needs, and
// each load limit stands on the row of its speed.
class WriteSettingsLayout : public ::testing::TestWithParam<int> {};

TEST_P(WriteSettingsLayout, NoControlOverlapsAnother)
{
    // The font size is changed in a local copy before the dialog is made from it. The same copy
    // serves below for counting the items.
    DialogTemplate t = CdrWriteDlgTemplate();
    t.pointSize = GetParam();
    CDialog dlg(t);
    dlg.Create(nullptr);
    std::vector<QWidget*> controls;
    // Just the direct children are taken, because a combined control has inner widgets lying on
    // top of it. Group boxes are left out since they frame other controls and would count as
    // overlapping them.
    for (QWidget* w : dlg.findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (!w->isHidden() && !qobject_cast<QGroupBox*>(w))
            controls.push_back(w);
    size_t shown = 0;
    for (const DlgItem& item : t.items)
        shown += item.kind != DlgControl::GroupBox && !(item.style & DS_HIDDEN);
    // Guards the loops below: if a control were missing, they would pass without having looked at
    // it.
    ASSERT_EQ(controls.size(), shown);
    auto name = [](QWidget* w) {
        if (auto* l = qobject_cast<QLabel*>(w))
            return l->text().left(24).toStdString();
        if (auto* b = qobject_cast<QAbstractButton*>(w))
            return b->text().toStdString();
        return std::string(w->metaObject()->className());
    };
    for (size_t i = 0; i < controls.size(); ++i) {
        EXPECT_TRUE(dlg.rect().contains(controls[i]->geometry())) << name(controls[i]);
        // Starting at i + 1 compares each pair once and no control with itself.
        for (size_t j = i + 1; j < controls.size(); ++j)
            EXPECT_FALSE(controls[i]->geometry().intersects(controls[j]->geometry()))
                << name(controls[i]) << " overlaps " << name(controls[j]);
        // A label that needs more height for its width than it has would cut off its last lines.
        if (auto* l = qobject_cast<QLabel*>(controls[i]); l && l->wordWrap())
            EXPECT_LE(l->heightForWidth(l->width()), l->height()) << name(l);
    }
    const char* const limits[] = {"90%", "45%", "20%", "15%"};
    for (int k = 0; k < 4; ++k) {
        QLabel* limit = nullptr;
        for (QWidget* w : controls)
            if (auto* l = qobject_cast<QLabel*>(w); l && l->text() == limits[k])
                limit = l;
        ASSERT_NE(limit, nullptr) << limits[k];
        // The limits are in the order of the controls, so 90% belongs to 4019 and 15% to 4022. The
        // label must start to the right of its speed and have its middle within that row; equal
        // heights are not required.
        const QRect speed = dlg.GetDlgItem(4019 + k)->geometry();
        EXPECT_GT(limit->geometry().left(), speed.right()) << limits[k];
        EXPECT_TRUE(speed.top() <= limit->geometry().center().y() && limit->geometry().center().y() <= speed.bottom())
            << limits[k];
    }
}

INSTANTIATE_TEST_SUITE_P(Fonts, WriteSettingsLayout, ::testing::Values(8, 10));

TEST(MessageBar, ProgressIsClampedAndCancelIsAsked)
{
    // The bar is up while the write pumps the event queue: the other windows take no input.
    QWidget other;
    other.show();
    CMsgBarWnd bar(nullptr, true);
    // The bar is modal as soon as it is constructed, without a DoModal that would block the write.
    EXPECT_EQ(QApplication::activeModalWidget(), &bar);
    bar.SetRange(100);
    bar.SetPos(250);
    EXPECT_EQ(bar.Value(), 100u);
    bar.SetRange(1000);
    bar.Step(400);
    // 400 and 700 make 1100 even when counted from zero, so the second step has to stop at the
    // range of 1000.
    bar.Step(700);
    EXPECT_EQ(bar.Value(), 1000u);
    EXPECT_EQ(bar.GetProgressBar(IDC_MSGBAR_PROGRESS)->value(), 1000);
    bar.MsgBarWndSetText(8902);
    EXPECT_FALSE(bar.Cancelled());
    qobject_cast<QAbstractButton*>(bar.GetDlgItem(IDCANCEL))->click();
    EXPECT_TRUE(bar.Cancelled());
    // Enabling the button again also clears an earlier cancel, so a new stage does not start as
    // cancelled.
    bar.EnableCancel(true);
    EXPECT_FALSE(bar.Cancelled());
}

TEST(ResultsWindow, ShowsTheRunsLines)
{
    CResultsDlg results;
    // With no lines there is nothing to clear, so the button starts disabled. It must be enabled
    // by the time of the click below, because click() does nothing on a disabled button.
    EXPECT_FALSE(results.GetDlgItem(5005)->isEnabled());
    results.AddResultLine(0, "Writing of TOC has successfully been completed.");
    // Kind 2 puts "ERROR: " before the line, kind 0 adds nothing. The carriage return and line
    // feed inside the text become a single line break.
    results.AddResultLine(2, "Write error\r\non the recorder.");
    EXPECT_TRUE(results.isVisible());
    EXPECT_EQ(results.Text(), QStringLiteral("Writing of TOC has successfully been completed.\nERROR: Write error\non the recorder."));
    qobject_cast<QAbstractButton*>(results.GetDlgItem(5005))->click();
    EXPECT_TRUE(results.Text().isEmpty());
}

TEST(TocView, ShowsTheTextAndEscapeDoesNotClose)
{
    QString shown;
    bool stillOpen = false;
    Script({[&](QWidget* w) {
        auto* dlg = dynamic_cast<CTocDlg*>(w);
        if (!dlg)
            return false;
        shown = qobject_cast<QPlainTextEdit*>(dlg->GetDlgItem(101))->toPlainText();
        // reject() is what Escape calls in a Qt dialog. The window must still be visible
        // afterwards, and OK is then used to close it.
        dlg->reject();
        stillOpen = dlg->isVisible();
        QTimer::singleShot(0, qobject_cast<QAbstractButton*>(dlg->GetDlgItem(IDOK)), &QAbstractButton::click);
        return true;
    }});
    // The zero byte is inside the string, so its length covers "hidden" too. The view has to stop
    // at the zero and not go by the length.
    CTocDlg dlg(std::string("INDEX AT 00:02:00\r\n") + '\0' + "hidden");
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_TRUE(stillOpen);
    EXPECT_TRUE(shown.startsWith("INDEX AT 00:02:00"));
    EXPECT_FALSE(shown.contains("hidden"));
}

// "TOC anzeigen" on a VIP shows the TOC its next write gives, also before any TOC file was
// written (the file's place holds none).
TEST(TocView, AVipShowsTheTocItsWriteGivesWithoutAFile)
{
    ASSERT_EQ(InitPrim(), 1);
    const auto saved = Settings;
    // 88200 samples at 44100 Hz are 2 seconds, which the marker at position 0 turns into INDEX AT
    // 00:02:00.
    Settings.StartPauseSamples = 88200;
    Settings.CDPauseInSamples = 0;
    Settings.Flags |= FLAG_UNICODE_TOC;
    const std::string folder = (std::filesystem::temp_directory_path() / ("zub_tocview_" + std::to_string(::getpid()))).string();
    ProjektInfo* vip = MakeCdProject(PK_VIP, 44100, 44100 * 60, 2, MEM_RAM, folder);
    ASSERT_NE(vip, nullptr);
    AddMarker(vip, 0, CURSOR_CDTRACK);
    // Makes sure that the text shown later cannot have been read from a file.
    ASSERT_FALSE(std::filesystem::exists(TocPathOf(vip, TocForm::Unicode)));
    QString shown;
    Script({[&](QWidget* w) {
        auto* dlg = dynamic_cast<CTocDlg*>(w);
        if (!dlg)
            return false;
        shown = qobject_cast<QPlainTextEdit*>(dlg->GetDlgItem(101))->toPlainText();
        QTimer::singleShot(0, qobject_cast<QAbstractButton*>(dlg->GetDlgItem(IDOK)), &QAbstractButton::click);
        return true;
    }});
    EXPECT_EQ(ShowTocDialog(vip), IDOK);
    EXPECT_TRUE(shown.contains(QStringLiteral("FILE \"Zubrano CD On The Fly\""))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("INDEX AT 00:02:00"))) << shown.toStdString();
    EXPECT_FALSE(std::filesystem::exists(TocPathOf(vip, TocForm::Unicode))) << "showing writes nothing";
    // The project is deleted before ExitPrim ends what InitPrim set up.
    DeleteProjekt(vip);
    Settings = saved;
    ExitPrim();
}

// The disc and recorder information: the drive by its path, the sessions of the disc and the
// recorder's cache, for a blank image and for the image after one closed session.
TEST(DiscInformation, NamesTheDriveAndCountsTheSessions)
{
    LoadProgramStrings();
    const std::string folder = (std::filesystem::temp_directory_path() / ("zub_cdinfo_" + std::to_string(::getpid()))).string();
    std::filesystem::create_directories(folder);
    ImageRecorderConfig config;
    config.folder = folder;
    // 2 * 1024 * 1024 is 2097152, the number the recorder dialog must show in bytes.
    config.cacheBytes = 2 * 1024 * 1024;
    const std::string id = AddImageRecorder(config);
    RefreshDeviceList();
    CdDeviceEntry entry;
    ASSERT_TRUE(FindDeviceEntry(nullptr, id, &entry));
    struct Shown {
        QString drive, tracks, sessions, status;
    };
    // Runs the disc dialog once for the given device and returns its texts. It is used before and
    // after the session is written, so both readings come from a newly made dialog.
    auto show = [&](CCDRDevice& device) {
        Shown shown;
        Script({[&](QWidget* w) {
            auto* dlg = dynamic_cast<CCDRDiscInfoDialog*>(w);
            if (!dlg)
                return false;
            // The ids must stand in the order of the fields of Shown; 1740 is not read.
            shown = {dlg->GetDlgItemText(1737), dlg->GetDlgItemText(1738), dlg->GetDlgItemText(1739), dlg->GetDlgItemText(1741)};
            QTimer::singleShot(0, qobject_cast<QAbstractButton*>(dlg->GetDlgItem(IDOK)), &QAbstractButton::click);
            return true;
        }});
        CCDRDiscInfoDialog dlg(&device, 0);
        dlg.DoModal();
        return shown;
    };
    {
        // The block closes the device before the recorders are removed and the engine is shut
        // down.
        CCDRDevice device(nullptr, entry);
        ASSERT_TRUE(device.IsOpen());
        const Shown blank = show(device);
        EXPECT_EQ(blank.drive.toStdString(), "Information about compact disc in drive '" + id + ":'");
        EXPECT_EQ(blank.tracks, "0");
        // The open, empty session is not counted: the number is 0 here and becomes 1 when the
        // session has been finalised.
        EXPECT_EQ(blank.sessions, "0");
        EXPECT_TRUE(blank.status.contains("session 1 open and empty")) << blank.status.toStdString();

        QString cache;
        Script({[&](QWidget* w) {
            auto* dlg = dynamic_cast<CCDRRecorderInfoDialog*>(w);
            if (!dlg)
                return false;
            cache = dlg->GetDlgItemText(1725);
            QTimer::singleShot(0, qobject_cast<QAbstractButton*>(dlg->GetDlgItem(IDOK)), &QAbstractButton::click);
            return true;
        }});
        CCDRRecorderInfoDialog info(&device);
        info.DoModal();
        EXPECT_EQ(cache, "2097152 Bytes");

        // Two tracks of 300 frames, the first with a pause of 150 frames. The writes below deliver
        // 300 frames for either track, so the caller does not send the pause.
        CdSessionLayout layout;
        layout.tracks.resize(2);
        for (auto& t : layout.tracks)
            t.frames = 300;
        layout.tracks[0].pauseFrames = 150;
        ASSERT_EQ(DevSetSession(nullptr, device.Handle(), layout, 0), 0);
        const std::vector<uint8_t> silence(300 * 2352, 0);
        for (int t = 0; t < 2; ++t) {
            // DevWrite returns the number of bytes it took, here 300 * 2352 = 705600. The track is
            // closed before the next one is written, and the session is finalised after the last.
            ASSERT_EQ(DevWrite(nullptr, device.Handle(), silence.data(), int64_t(silence.size())), int64_t(silence.size()));
            ASSERT_EQ(DevCloseTrack(nullptr, device.Handle(), 1), 0);
        }
        ASSERT_EQ(DevFinalise(nullptr, device.Handle(), 0, 0), 0);
        const Shown closed = show(device);
        EXPECT_EQ(closed.tracks, "2");
        EXPECT_EQ(closed.sessions, "1");
        EXPECT_TRUE(closed.status.contains("not writable")) << closed.status.toStdString();
    }
    RemoveImageRecorders();
    RefreshDeviceList();
    ShutDownCdEngine();
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
}

} // namespace
