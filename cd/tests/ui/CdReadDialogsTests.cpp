// The CD reading dialogs, run modally and driven as a user would: the drive configuration with
// typed values, the drive list with its set-up files, and the track list of a disc image with
// its poll, play, statistics and copy.
#include "cd/tests/CdVipFixture.h"
#include "cd/ui/CdReadDialogs.h"
#include "platform/testing/CdImages.h"
#include "platform/testing/ui/DialogDriving.h"
#include "platform/testing/ui/ModalScript.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>
#include <QTimer>

#include <chrono>
#include <cstring>
#include <filesystem>

namespace {

using cdimage::Image;
using cdimage::MakeImage;

// Runs the CD reading dialogs with DoModal while a script of steps, set up beforehand, plays the
// user. On and When turn an action into such a step, and the action types, clicks, reads controls
// or calls the dialog's handlers. What a step sees goes mostly into locals of the test, which are
// compared after DoModal has returned. The script and its queued file and message answers must be
// in place before the dialog starts, because the test body stands still until the dialog ends. The
// drives are disc images in the test's folder.
class CdReadDialogs : public CdVipFixture {
protected:
    CdDriveEntry ImageDrive(const Image& image)
    {
        // Builds the entry without the configuration dialog: a new record, the adapter number used
        // for images, and the cue path as the source. Since the source is a path, moving the cue
        // file away later acts like taking the disc out.
        CdDriveEntry drive;
        drive.info = NewDriveRecord();
        drive.info.di_HostAdapter = kImageHostAdapter;
        drive.source = image.cue;
        return drive;
    }
};

// Types into an edit as a user would: the old text selected and replaced.
void Retype(CDialog* dlg, int id, const QString& text)
{
    // A control that is no line edit gives null here. The assertion then leaves only Retype, so
    // the calling step goes on with the field as it was.
    auto* edit = qobject_cast<QLineEdit*>(dlg->GetDlgItem(id));
    ASSERT_NE(edit, nullptr) << id;
    edit->setFocus();
    edit->selectAll();
    // Delete removes the selected text first, so an empty new text leaves the field empty. Key
    // events go through the edit's validator, which setText would pass by.
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClicks(edit, text);
}

QString Text(CDialog* dlg, int id)
{
    return dlg->GetDlgItemText(id);
}

// Makes a step for one dialog class. For another window it returns false and leaves the action
// undone; once the action has run it returns true. The action is copied into the step, but locals
// it captures by reference must live until the dialog has ended.
template <class Dlg>
ModalStep On(std::function<void(Dlg*)> act)
{
    return [act](QWidget* w) {
        auto* dlg = dynamic_cast<Dlg*>(w);
        if (!dlg)
            return false;
        act(dlg);
        return true;
    };
}

// A step that waits until the condition holds (the poll runs meanwhile), up to a few seconds.
template <class Dlg>
ModalStep When(std::function<bool(Dlg*)> condition, std::function<void(Dlg*)> act)
{
    // The step is called repeatedly, and its copies must agree on one start time, so the time sits
    // behind a shared pointer. The lambda is const and could not change a time point captured by
    // value.
    auto since = std::make_shared<std::chrono::steady_clock::time_point>();
    return [=](QWidget* w) {
        auto* dlg = dynamic_cast<Dlg*>(w);
        if (!dlg)
            return false;
        const auto now = std::chrono::steady_clock::now();
        // A default time point means not started. The clock starts when the wanted dialog is first
        // seen, not when the script is built, so earlier steps do not use up the five seconds.
        if (*since == std::chrono::steady_clock::time_point {})
            *since = now;
        // After five seconds the action runs although the condition failed. The script then goes
        // on, and the test fails in its expectations instead of waiting in DoModal for good.
        if (!condition(dlg) && now - *since < std::chrono::seconds(5))
            return false;
        act(dlg);
        return true;
    };
}

TEST_F(CdReadDialogs, TheConfigurationTakesTypedValuesAndRefusesTooFewReadSectors)
{
    TDriveInfo info = NewDriveRecord();
    // With zero read sectors in the record the dialog shows 27 in the field, while the record
    // keeps its zero as long as no entry is accepted.
    info.di_SectorsPerCycle = 0;
    std::string source = "/dev/sr7";
    QString shownSectors;
    // 10 sectors with 9 sync sectors: accepted by the fields, refused by message 252.
    Script({On<CScsiDriveConfigDialog>([&](CScsiDriveConfigDialog* d) {
        shownSectors = Text(d, IDC_SECTORS);
        Retype(d, IDC_DRIVENAME, "Brenner");
        Retype(d, IDC_SECTORS, "10");
        Retype(d, IDC_SYNCSECTORS, "9");
        Click(d, IDOK);
    })});
    {
        CScsiDriveConfigDialog dlg(info, source);
        // A refused pair still ends the dialog with IDOK: 10 is less than 2 * 9 = 18, so nothing
        // is written, and m_Written is what tells this from an accepted entry. A caller that looks
        // at the result alone would take the record as changed.
        EXPECT_EQ(dlg.DoModal(), IDOK);
        EXPECT_FALSE(dlg.m_Written);
    }
    EXPECT_EQ(shownSectors, "27");
    EXPECT_TRUE(ui.Shown("Die Anzahl der Lese-Sektoren muß doppelt so groß sein wie die Anzahl der Sync-Sektoren!"));
    EXPECT_STREQ(info.di_Name, "<New Drive>");
    EXPECT_EQ(info.di_SectorsPerCycle, 0);

    // 27 with 9 is enough; the mode, the type and the image as the drive's source go in too.
    const Image image = MakeImage(dir.string(), {150});
    Script({On<CScsiDriveConfigDialog>([&](CScsiDriveConfigDialog* d) {
        Retype(d, IDC_DRIVENAME, "Brenner");
        Retype(d, IDC_SECTORS, "27");
        Retype(d, IDC_SYNCSECTORS, "9");
        // Sync mode comes back as di_CopyMode 1. The row of the type list is stored unchanged, so
        // row 4 becomes di_Type 4.
        d->CheckRadioButton(IDC_MODE_NORMAL, IDC_MODE_BURST, IDC_MODE_SYNC);
        d->GetComboBox(IDC_DRIVETYPE)->setCurrentIndex(4);
        // A cue path as the source also gives the record the host adapter for images, which is
        // checked below although no step enters it.
        d->GetComboBox(IDC_DRIVESOURCE)->setCurrentText(QString::fromStdString(image.cue));
        Click(d, IDOK);
    })});
    {
        CScsiDriveConfigDialog dlg(info, source);
        EXPECT_EQ(dlg.DoModal(), IDOK);
        EXPECT_TRUE(dlg.m_Written);
    }
    EXPECT_STREQ(info.di_Name, "Brenner");
    EXPECT_EQ(info.di_SectorsPerCycle, 27);
    EXPECT_EQ(info.di_SyncSectors, 9);
    EXPECT_EQ(info.di_CopyMode, 1);
    EXPECT_EQ(info.di_Type, 4);
    EXPECT_EQ(info.di_HostAdapter, kImageHostAdapter);
    EXPECT_EQ(source, image.cue);

    // A value outside its field's range keeps the dialog open; Cancel then changes nothing.
    Script({On<CScsiDriveConfigDialog>([&](CScsiDriveConfigDialog* d) {
                // 27 read sectors would allow 10 sync sectors, since 2 * 10 = 20, so it is the
                // field's range that refuses here and not the rule between the two fields. The 27
                // and the 9 checked at the end come from the run before.
                Retype(d, IDC_SYNCSECTORS, "10");
                Click(d, IDOK);
            }),
            On<CScsiDriveConfigDialog>([&](CScsiDriveConfigDialog* d) { Click(d, IDCANCEL); })});
    ui.QueueAnswer(IDOK);
    {
        CScsiDriveConfigDialog dlg(info, source);
        EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    }
    EXPECT_EQ(info.di_SyncSectors, 9);
}

TEST_F(CdReadDialogs, TheDriveListAddsDeletesSavesAndLoadsDrives)
{
    const Image image = MakeImage(dir.string(), {150});
    CScsiDriveListDialog* list = nullptr;
    // Reads through the list pointer, so a step has to set it to the open dialog first.
    auto lines = [&] {
        std::vector<std::string> out;
        QListWidget* box = list->GetListBox(IDC_DRIVELIST);
        for (int i = 0; i < box->count(); ++i)
            out.push_back(box->item(i)->text().toStdString());
        return out;
    };
    const std::string setup = folder + "drives";
    ui.QueueFileAnswer(setup);          // save: the extension comes on
    // File answers are used in the order they are queued: the save takes the bare name, the load
    // the full name that the save must have produced.
    ui.QueueFileAnswer(folder + "drives.cfg");
    std::vector<std::string> afterAdd, afterRefusedAdd, afterDelete, afterLoad;
    Script({
        On<CScsiDriveListDialog>([&](CScsiDriveListDialog* d) {
            list = d;
            EXPECT_EQ(d->Map().GetMaxDrives(), 0);
            Click(d, IDC_ADD_DRIVE);
        }),
        On<CScsiDriveConfigDialog>([&](CScsiDriveConfigDialog* d) {
            Retype(d, IDC_DRIVENAME, "Image");
            d->GetComboBox(IDC_DRIVESOURCE)->setCurrentText(QString::fromStdString(image.cue));
            Click(d, IDOK);
        }),
        // A nested dialog's end returns to the list before its caller refills it: each step waits
        // for the list it expects.
        When<CScsiDriveListDialog>([](CScsiDriveListDialog* d) { return d->GetListBox(IDC_DRIVELIST)->count() == 1; }, [&](CScsiDriveListDialog* d) {
            afterAdd = lines();
            Click(d, IDC_ADD_DRIVE);
        }),
        // A refused edit still adds the default record.
        On<CScsiDriveConfigDialog>([&](CScsiDriveConfigDialog* d) {
            // 5 is less than 2 * 3 = 6, so this pair breaks the sector rule.
            Retype(d, IDC_SECTORS, "5");
            Retype(d, IDC_SYNCSECTORS, "3");
            Click(d, IDOK);
        }),
        When<CScsiDriveListDialog>([](CScsiDriveListDialog* d) { return d->GetListBox(IDC_DRIVELIST)->count() == 2; }, [&](CScsiDriveListDialog* d) {
            afterRefusedAdd = lines();
            // Saved while both drives are listed, and only then is the first one deleted. The load
            // thus meets a list of one and must end with two; if it added to the list instead of
            // replacing it, there would be three.
            d->OnSaveSetup();
            d->GetListBox(IDC_DRIVELIST)->setCurrentRow(0);
            Click(d, IDC_DELETE_DRIVE);
        }),
        When<CScsiDriveListDialog>([](CScsiDriveListDialog* d) { return d->GetListBox(IDC_DRIVELIST)->count() == 1; }, [&](CScsiDriveListDialog* d) {
            afterDelete = lines();
            Click(d, IDC_LOAD_SETUP);
        }),
        When<CScsiDriveListDialog>([](CScsiDriveListDialog* d) { return d->GetListBox(IDC_DRIVELIST)->count() == 2; }, [&](CScsiDriveListDialog* d) {
            afterLoad = lines();
            Click(d, IDOK);
        }),
    });
    CScsiDriveListDialog dlg(nullptr);
    EXPECT_EQ(dlg.DoModal(), IDOK);
    // The tab-separated line names an image drive by the file name of its cue; the default record
    // has three numbers in that place.
    EXPECT_EQ(afterAdd, (std::vector<std::string> {"Image\tLaufwerk disc.cue:\tStandard MMC"}));
    EXPECT_EQ(afterRefusedAdd, (std::vector<std::string> {"Image\tLaufwerk disc.cue:\tStandard MMC",
                                                           "<New Drive>\t00\t00\t00\tStandard MMC"}));
    EXPECT_TRUE(ui.Shown("Die Anzahl der Lese-Sektoren muß doppelt so groß sein wie die Anzahl der Sync-Sektoren!"));
    EXPECT_TRUE(std::filesystem::exists(folder + "drives.cfg"));
    EXPECT_EQ(afterDelete, (std::vector<std::string> {"<New Drive>\t00\t00\t00\tStandard MMC"}));
    EXPECT_EQ(afterLoad, afterRefusedAdd) << ::testing::PrintToString(ui.Texts());

    // Checked before the damaged file is loaded, so that the message found at the end can come
    // from that file alone.
    EXPECT_FALSE(ui.Shown("Beim Lesen der Daten ist ein Fehler aufgetreten!"));
    // A damaged set-up file: message 251, the list as it was.
    Put("bad.cfg", std::vector<uint8_t>(20, 7));
    ui.QueueFileAnswer(folder + "bad.cfg");
    Script({On<CScsiDriveListDialog>([&](CScsiDriveListDialog* d) {
                // Points lines() at the new dialog. The first one is still in scope, and lines()
                // would go on reading its list.
                list = d;
                Click(d, IDC_LOAD_SETUP);
            }),
            On<CScsiDriveListDialog>([&](CScsiDriveListDialog* d) {
                // The list is to stay empty, so there is no count to wait for. afterLoad still
                // holds two lines from the first dialog, so finding it empty also proves that this
                // step ran.
                afterLoad = lines();
                Click(d, IDOK);
            })});
    CScsiDriveListDialog again(nullptr);
    again.DoModal();
    EXPECT_TRUE(ui.Shown("Beim Lesen der Daten ist ein Fehler aufgetreten!"));
    EXPECT_TRUE(afterLoad.empty());
}

TEST_F(CdReadDialogs, TheTrackListFollowsTheDiscAndSumsTheSelection)
{
    // Lengths are in frames, 75 to the second, and a negative one makes a data track: 40 s, 25 s
    // and 300 / 75 = 4 s of data. The starts in the list add up from these to 00:00, 00:40 and
    // 01:05.
    const Image image = MakeImage(dir.string(), {40 * 75, 25 * 75, -300});
    std::vector<std::string> first, emptied, refilled;
    QString statistics, oneTrack, noDisc, discBack;
    auto tracks = [](CCDTrackListDlg* d) {
        std::vector<std::string> out;
        QListWidget* box = d->GetListBox(IDC_TRACKS);
        for (int i = 0; i < box->count(); ++i)
            out.push_back(box->item(i)->text().toStdString());
        return out;
    };
    Script({
        On<CCDTrackListDlg>([&](CCDTrackListDlg* d) {
            first = tracks(d);
            EXPECT_EQ(Text(d, IDC_DISCSTATUS), "CD eingelegt");
            Click(d, IDC_SELECTALL);
        }),
        On<CCDTrackListDlg>([&](CCDTrackListDlg* d) {
            statistics = Text(d, IDC_STATISTICS);
            // The user takes the second track out of the selection with Ctrl and a click.
            QListWidget* box = d->GetListBox(IDC_TRACKS);
            // NoUpdate moves the current row and leaves the selection alone. A plain call could
            // select this row by itself, and the Ctrl click would then leave nothing selected.
            box->setCurrentRow(1, QItemSelectionModel::NoUpdate);
            QTest::mouseClick(box->viewport(), Qt::LeftButton, Qt::ControlModifier,
                              box->visualItemRect(box->item(1)).center());
            oneTrack = Text(d, IDC_STATISTICS);
            // With the cue file gone the drive has no disc. No call tells the dialog, so its poll
            // has to notice, and the next two steps wait for the track count instead of acting at
            // once.
            std::filesystem::rename(image.cue, image.cue + ".out");
        }),
        When<CCDTrackListDlg>([](CCDTrackListDlg* d) { return d->GetListBox(IDC_TRACKS)->count() == 0; },
                              [&](CCDTrackListDlg* d) {
                                  emptied = tracks(d);
                                  noDisc = Text(d, IDC_DISCSTATUS);
                                  std::filesystem::rename(image.cue + ".out", image.cue);
                              }),
        When<CCDTrackListDlg>([](CCDTrackListDlg* d) { return d->GetListBox(IDC_TRACKS)->count() == 3; },
                              [&](CCDTrackListDlg* d) {
                                  refilled = tracks(d);
                                  discBack = Text(d, IDC_DISCSTATUS);
                                  Click(d, IDOK);
                              }),
    });
    CCDTrackListDlg dlg(ImageDrive(image), nullptr);
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(first, (std::vector<std::string> {"01\t 00:00 \t00:40 \tAudio\tYes\t", "02\t 00:40 \t00:25 \tAudio\tYes\t",
                                                "03\t 01:05 \t00:04 \tData\tNo\t"}));
    // 40 s and 25 s make 65 s, printed as one minute and three digits of seconds. The data track
    // is not counted although the button for selecting all was pressed.
    EXPECT_EQ(statistics, "Selektierte CD-Tracks: 2\nGesamtdauer:  1:005\nSpeicherbedarf: 11.555.578 Bytes");
    EXPECT_TRUE(oneTrack.startsWith("Selektierte CD-Tracks: 1\n")) << oneTrack.toStdString();
    EXPECT_TRUE(emptied.empty());
    EXPECT_EQ(noDisc, "Keine CD eingelegt");
    EXPECT_EQ(refilled, first);
    EXPECT_EQ(discBack, "CD eingelegt");
}

TEST_F(CdReadDialogs, AnImageTrackPlaysThroughTheOutputUnits)
{
    const Image image = MakeImage(dir.string(), {10 * 75, -300});
    CCDTrackListDlg dlg(ImageDrive(image), nullptr);
    int32_t audio[7];
    Script({On<CCDTrackListDlg>([&](CCDTrackListDlg* d) {
        // Nothing selected.
        d->OnPlay();
        // The data track.
        d->GetListBox(IDC_TRACKS)->item(1)->setSelected(true);
        d->OnPlay();
        // The data track has to leave the selection first, because selecting row 0 from code adds
        // to what is already selected.
        d->GetListBox(IDC_TRACKS)->item(1)->setSelected(false);
        d->GetListBox(IDC_TRACKS)->item(0)->setSelected(true);
        d->OnPlay();
        // Playing sets entry 1. Pause clears it and sets entry 0, resume sets entry 1 again, and
        // after a stop the two add up to 0. The calls build on each other and must keep this
        // order.
        d->Cd().GetAudioStatus(audio);
        EXPECT_EQ(audio[1], 1);
        d->OnPause();
        d->Cd().GetAudioStatus(audio);
        EXPECT_EQ(audio[0], 1);
        EXPECT_EQ(audio[1], 0);
        d->OnResume();
        d->Cd().GetAudioStatus(audio);
        EXPECT_EQ(audio[1], 1);
        d->OnStop();
        d->Cd().GetAudioStatus(audio);
        EXPECT_EQ(audio[0] + audio[1], 0);
        Click(d, IDOK);
    })});
    dlg.DoModal();
    EXPECT_TRUE(ui.Shown("Es ist kein CD-Track selektiert!"));
    EXPECT_TRUE(ui.Shown("Dieser CD-Track ist ein Daten-Track!"));
    EXPECT_FALSE(ui.Shown("Beim Abspielen der CD ist ein Fehler aufgetreten!"));
}

TEST_F(CdReadDialogs, TheCopyRunsBehindItsProgressDialogAndItsCancelLeavesNoFile)
{
    const Image image = MakeImage(dir.string(), {3 * 75, 4 * 75, 60 * 75});
    ProjektInfo* vip = EmptyVip(1, 9);
    ASSERT_NE(vip, nullptr);
    // The pause becomes the gap between the copied tracks in the project: the first covers 0 to 3
    // s, the second starts at 3 + 2 = 5 s and ends at 5 + 4 = 9 s.
    Settings.CDPauseInSamples = 2 * kRate;
    CCDTrackListDlg dlg(ImageDrive(image), vip);
    ui.QueueFileAnswer(folder + "two.wav");
    ui.QueueFileAnswer(folder + "long.wav");
    bool sawProgress = false;
    Script({On<CCDTrackListDlg>([&](CCDTrackListDlg* d) {
        d->GetListBox(IDC_TRACKS)->item(0)->setSelected(true);
        d->GetListBox(IDC_TRACKS)->item(1)->setSelected(true);
        d->CopyTracks();
        EXPECT_FALSE(d->Busy());
        // The long track, cancelled from its progress dialog while it copies.
        d->GetListBox(IDC_TRACKS)->clearSelection();
        d->GetListBox(IDC_TRACKS)->item(2)->setSelected(true);
        // CopyTracks returns when the copy has ended, so the cancel has to come from a timer that
        // fires while the copy lets events run.
        QTimer* watch = new QTimer(d);
        QObject::connect(watch, &QTimer::timeout, [&, watch] {
            // The list of top-level windows holds hidden ones too, hence the check for visibility
            // before the click.
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* progress = dynamic_cast<CCopyAudioDialog*>(w); progress && progress->isVisible()) {
                    // Row 2 is track 3 in the title. The flag takes the result of the comparison,
                    // so a window with a wrong number fails the test as well.
                    sawProgress = progress->windowTitle() == "Kopiere CD-Track Nr. 3";
                    Click(progress, IDCANCEL);
                    watch->stop();
                }
        });
        watch->start(1);
        d->CopyTracks();
        // Needed when the copy ended before a progress window was seen: the timer would otherwise
        // go on firing.
        watch->stop();
        Click(d, IDOK);
    })});
    dlg.DoModal();
    std::vector<std::pair<int32_t, int32_t>> objects;
    // The list is read after both copies, so exactly two objects also mean that the cancelled
    // track left none.
    for (PlayListEntry* o : ListItems<PlayListEntry>(GetProjektSample(vip, 0)->si_Objects))
        objects.push_back({o->pl_Pos, o->pl_PosEnd});
    EXPECT_EQ(objects, (std::vector<std::pair<int32_t, int32_t>> {{0, 3 * kRate}, {5 * kRate, 9 * kRate}}));
    // Seven seconds at 4 bytes per sample frame follow a 44-byte header: the pause lies in the
    // project and not in the file. The name was given as two.wav, but the file carries its
    // extension in capitals.
    EXPECT_EQ(ReadBytes(folder + "two.WAV").size(), 44u + 7u * kRate * 4);
    EXPECT_TRUE(sawProgress);
    EXPECT_TRUE(ui.Shown("Die Aktion wurde durch den Nutzer abgebrochen!"));
    EXPECT_FALSE(std::filesystem::exists(folder + "long.WAV"));
}

} // namespace
