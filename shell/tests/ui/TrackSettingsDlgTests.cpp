// The track settings dialog, driven with typed text and clicks as a user would.
#include "platform/testing/ui/DialogDriving.h"
#include "shell/ui/dialogs/TrackSettingsDlg.h"

#include "edit/RecordTakes.h"
#include "edit/TrackObjects.h"
#include "shell/TrackHeaders.h"
#include "store/Projekt.h"
#include "store/SampleInfo.h"
#include "store/Settings.h"
#include "store/VipChunks.h"
#include "store/testing/StoreFixture.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

#include <filesystem>
#include <functional>

namespace {

// Opens the modal track settings dialog on a small in-memory project, plays the user inside it,
// then checks what reached the track and the global settings. Each dialog test first registers its
// script with WhenShown, because TrackSettingsDialog returns only once the script has clicked OK
// or Cancel; the checks after it see the final state. Scripts reach controls by id through small
// helpers, whose failed ASSERT leaves just the helper, not the script. The file name rule is also
// tested alone, without a dialog.
void ClickButton(CDialog* dlg, int id)
{
    auto* b = qobject_cast<QAbstractButton*>(dlg->GetDlgItem(id));
    ASSERT_NE(b, nullptr) << id;
    // Clicks near the left edge, at half height, where a check box or radio button has its
    // indicator; the centre of a wide control could miss the clickable part.
    QTest::mouseClick(b, Qt::LeftButton, Qt::NoModifier, QPoint(4, b->height() / 2));
}

void TypeInto(CDialog* dlg, int id, const QString& text)
{
    auto* edit = qobject_cast<QLineEdit*>(dlg->GetDlgItem(id));
    ASSERT_NE(edit, nullptr) << id;
    edit->setFocus();
    // With everything selected, the first key replaces the old text; without this the typed text
    // would be added to it.
    edit->selectAll();
    QTest::keyClicks(edit, text);
}

// The edit loses the focus (what a click elsewhere does on a desktop).
void LeaveField(CDialog* dlg, int id)
{
    auto* edit = qobject_cast<QLineEdit*>(dlg->GetDlgItem(id));
    ASSERT_NE(edit, nullptr) << id;
    // Raises the signal directly, so the dialog's handler runs without depending on real focus
    // changes.
    Q_EMIT edit->editingFinished();
}

class TrackSettingsDlgTest : public StoreFixture {
protected:
    ProjektInfo* vip = nullptr;
    std::string recordFolder;

    void SetUp() override
    {
        // Must come first: the paths below are built from the base fixture's folder.
        StoreFixture::SetUp();
        recordFolder = folder + "takes/";
        std::filesystem::create_directories(recordFolder);
        std::snprintf(Settings.HDDirectory, SettingsPathMax, "%s", folder.c_str());
        std::snprintf(Settings.RamDirectory, SettingsPathMax, "%s", folder.c_str());
        // Both switches start off, so a single click in a test turns them on.
        Settings.Flags &= ~(kFlagPlayWhileRecording | kFlag24BitRecording);
        vip = MakeVip(3, 2);
        ASSERT_NE(vip, nullptr);
    }
    void TearDown() override
    {
        // Takes the list's head until none is left, which relies on DeleteProjekt unlinking it.
        // This also removes projects that vip no longer points to, as when a test makes a second
        // one.
        while (ProjektInfo* p = ListFirst<ProjektInfo>(&SysBase->sb_PLProjekts))
            DeleteProjekt(p);
        StoreFixture::TearDown();
    }
    ProjektInfo* MakeVip(int32_t tracks, int32_t channels)
    {
        NewProjektInfo r{};
        r.np_Length = 44100;
        r.np_Bits = 16;
        // Only a channel count of exactly 2 gives stereo; any other value makes a mono project.
        r.np_Flags = MEM_RAM | (channels == 2 ? MEM_STEREO : 0);
        r.np_Count = tracks;
        r.np_Name = "Tracks.VIP";
        r.np_Directory = folder.c_str();
        r.np_Kind = PK_VIP;
        r.np_SampleRate = 44100;
        r.np_FirstFlaggedTrack = 1000;
        return CreateProjekt(&r);
    }
    // Looks the track up in the current vip on each call, so after vip is replaced it returns
    // tracks of the new project.
    SampleInfo* Track(int32_t i) { return GetProjektSample(vip, i); }
};

TEST_F(TrackSettingsDlgTest, TypedNameFolderAndChoicesAreWrittenOnOk)
{
    SampleInfo* t = Track(1);
    t->si_Channels = 2;  // a stereo track whatever layout the template chose
    // A start value other than the expected 8, so the check after OK proves that the click on the
    // mono choice was written.
    t->si_RecordInput = 4;
    WhenShown<CTrackSettingsDlg>([&](CTrackSettingsDlg* dlg) {
        EXPECT_FALSE(dlg->GetDlgItem(IDC_TRK_MONO)->isHidden());  // a stereo track may record a mono sum
        TypeInto(dlg, IDC_TRK_NAME, QStringLiteral("Gitarre links"));
        // A typed folder keeps its folder part only.
        TypeInto(dlg, IDC_TRK_FOLDER, QString::fromStdString(recordFolder + "take.hdp"));
        ClickButton(dlg, IDC_TRK_MONO);
        ClickButton(dlg, IDC_TRK_24BIT);
        ClickButton(dlg, IDC_TRK_SURROUND);
        ClickButton(dlg, IDC_TRK_PLAYWHILE);
        ClickButton(dlg, IDOK);
    });
    EXPECT_EQ(TrackSettingsDialog(vip, t), IDOK);
    EXPECT_STREQ(t->si_TrackName, "Gitarre links");
    EXPECT_EQ(t->si_RecordInput, 8);
    EXPECT_TRUE(t->si_TrackFlags & kTrackSurround);
    EXPECT_TRUE(Settings.Flags & kFlag24BitRecording);
    EXPECT_TRUE(Settings.Flags & kFlagPlayWhileRecording);
    EXPECT_EQ(std::string(Settings.HDDirectory), recordFolder);
    // The other tracks are untouched.
    EXPECT_FALSE(Track(0)->si_TrackFlags & kTrackSurround);
}

TEST_F(TrackSettingsDlgTest, CancelGivesTheFolderBackButKeepsTheRamSwitch)
{
    // A copy, since the dialog may change the settings buffer while it is open.
    const std::string before = Settings.RamDirectory;
    SampleInfo* t = Track(0);
    WhenShown<CTrackSettingsDlg>([&](CTrackSettingsDlg* dlg) {
        // Comes before the folder is typed: with RAM recording on, the folder field stands for
        // RamDirectory, the setting compared after Cancel.
        ClickButton(dlg, IDC_TRK_RAM);
        EXPECT_EQ(dlg->GetDlgItemText(IDC_TRK_FILENAME).right(4), QStringLiteral(".RAP"));
        TypeInto(dlg, IDC_TRK_FOLDER, QString::fromStdString(recordFolder));
        TypeInto(dlg, IDC_TRK_NAME, QStringLiteral("weg"));
        ClickButton(dlg, IDCANCEL);
    });
    EXPECT_EQ(TrackSettingsDialog(vip, t), IDCANCEL);
    EXPECT_EQ(std::string(Settings.RamDirectory), before);
    EXPECT_TRUE(t->si_TrackFlags & kTrackRamRecord);
    EXPECT_STRNE(t->si_TrackName, "weg");
}

TEST_F(TrackSettingsDlgTest, AllTracksTakeTheDevicesAndAnArmedTrackDisarmsConflicts)
{
    for (int32_t i = 0; i < 3; ++i) {
        Track(i)->si_OutputDevice = i;
        Track(i)->si_RecordDevice = 0;
        Track(i)->si_RecordInput = 4;
        Track(i)->si_TrackFlags |= kHeaderArmed;
    }
    // Differs from the 0, 1 and 2 set in the loop, so finding 5 on every track can only come from
    // the dialog's copy.
    Track(1)->si_OutputDevice = 5;
    WhenShown<CTrackSettingsDlg>([&](CTrackSettingsDlg* dlg) {
        ClickButton(dlg, IDC_TRK_PLAYALL);
        ClickButton(dlg, IDOK);
    });
    EXPECT_EQ(TrackSettingsDialog(vip, Track(1)), IDOK);
    for (int32_t i = 0; i < 3; ++i)
        EXPECT_EQ(Track(i)->si_OutputDevice, 5) << i;
    // Both inputs of the same device: the other armed tracks give way.
    EXPECT_TRUE(Track(1)->si_TrackFlags & kHeaderArmed);
    EXPECT_FALSE(Track(0)->si_TrackFlags & kHeaderArmed);
    EXPECT_FALSE(Track(2)->si_TrackFlags & kHeaderArmed);
}

TEST_F(TrackSettingsDlgTest, AMonoTrackOffersNoMonoSum)
{
    // The stereo project from SetUp stays in the project list; TearDown deletes both.
    vip = MakeVip(2, 1);
    ASSERT_NE(vip, nullptr);
    WhenShown<CTrackSettingsDlg>([&](CTrackSettingsDlg* dlg) {
        EXPECT_TRUE(dlg->GetDlgItem(IDC_TRK_MONO)->isHidden());
        ClickButton(dlg, IDC_TRK_RIGHT);
        ClickButton(dlg, IDOK);
    });
    EXPECT_EQ(TrackSettingsDialog(vip, Track(0)), IDOK);
    EXPECT_EQ(Track(0)->si_RecordInput, 2);
}

TEST(TrackRecordFileNameTest, KeepsNineteenCharactersNameAndKindExtension)
{
    struct Case {
        const char* typed;
        bool ram;
        const char* name;
    };
    // The cut to 19 characters precedes the removal of folder and extension.
    // "/tmp/aufnahmen/Bass.hdp" is cut right after "Bass", so the name survives, while
    // "/tmp/lange/aufnahmen/Bass" is cut to "/tmp/lange/aufnahme" and leaves "aufnahme". If no
    // name remains, the result is empty, without a lone extension.
    const Case cases[] = {
        {"Gesang", false, "Gesang.HDP"},
        {"Gesang.wav", true, "Gesang.RAP"},
        {"Gesang.RAP", false, "Gesang.HDP"},
        {"ein sehr langer Dateiname", false, "ein sehr langer Dat.HDP"},
        {"/tmp/aufnahmen/Bass.hdp", false, "Bass.HDP"},
        {"/tmp/lange/aufnahmen/Bass", false, "aufnahme.HDP"},  // 19 characters first, then the folder goes
        {"/a/Bass", true, "Bass.RAP"},
        {"", false, ""},
        {"/tmp/", false, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TrackRecordFileName(c.typed, c.ram), c.name) << c.typed;
}

// The record file name is the track's own: typed or chosen, it follows the RAM switch, stays
// when the dialog is cancelled, and names what a recording into the track makes.
TEST_F(TrackSettingsDlgTest, RecordFileNameIsTypedOrChosenAndNamesTheRecording)
{
    SampleInfo* t = Track(2);
    t->si_Channels = 2;
    Settings.Flags &= ~kFlag24BitRecording;
    // Queued before the dialog opens, so the answer is ready when the script clicks the file
    // button.
    ui.QueueFileAnswer(recordFolder + "Chor der Kirchengemeinde.wav");
    WhenShown<CTrackSettingsDlg>([&](CTrackSettingsDlg* dlg) {
        TypeInto(dlg, IDC_TRK_FILENAME, QStringLiteral("Schlagzeug.wav"));
        LeaveField(dlg, IDC_TRK_FILENAME);
        // Typed after the file name to show that a new track name does not replace a record name
        // already given.
        TypeInto(dlg, IDC_TRK_NAME, QStringLiteral("Drums"));
        EXPECT_EQ(dlg->GetDlgItemText(IDC_TRK_FILENAME), QStringLiteral("Schlagzeug.HDP"));
        // The track already has the new name while the dialog is open, which is why Cancel further
        // down does not take it back.
        EXPECT_STREQ(TrackRecordName(t), "Schlagzeug.HDP");
        ClickButton(dlg, IDC_TRK_RAM);
        EXPECT_EQ(dlg->GetDlgItemText(IDC_TRK_FILENAME), QStringLiteral("Schlagzeug.RAP"));
        ClickButton(dlg, IDC_TRK_FILEASK);
        // The chosen name has 24 characters before its extension and is kept whole, unlike a typed
        // one, which is cut at 19. Its .wav becomes .RAP because the RAM switch is on.
        EXPECT_EQ(dlg->GetDlgItemText(IDC_TRK_FILENAME), QStringLiteral("Chor der Kirchengemeinde.RAP"));
        ClickButton(dlg, IDCANCEL);
    });
    EXPECT_EQ(TrackSettingsDialog(vip, t), IDCANCEL);
    EXPECT_STREQ(TrackRecordName(t), "Chor der Kirchengemeinde.RAP");
    EXPECT_STRNE(t->si_TrackName, "Drums");
    char name[kMaxPathChars];
    MakeTrackRecordName(vip, name, 2, 0, 1);
    EXPECT_STREQ(name, "Chor der Kirchengemeinde.RAP");
    // The stored name still ends in .RAP; the extension follows the memory kind passed here, and
    // this call also puts an M before it.
    MakeTrackRecordName(vip, name, 2, MEM_HD, 0);
    EXPECT_STREQ(name, "Chor der KirchengemeindeM.HDP");
    // A track without a record name of its own records under its name.
    SetTrackRecordName(t, "");
    std::snprintf(t->si_TrackName, sizeof t->si_TrackName, "Orgel");
    // The fallback is the bare track name, with no extension added.
    EXPECT_STREQ(TrackRecordName(t), "Orgel");
}

} // namespace
