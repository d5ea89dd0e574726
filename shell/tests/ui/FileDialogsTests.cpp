// The program's file dialog and folder chooser on Qt's dialogs, answered by test hooks.
#include "shell/ui/dialogs/FileDialogs.h"

#include "cd/ui/MediaPlayer.h"
#include "platform/Driver.h"
#include "platform/UiBridge.h"
#include "platform/VirtualDevices.h"
#include "platform/testing/ShellCommands.h"
#include "platform/testing/ui/ModalScript.h"
#include "platform/ui/Resources.h"
#include "shell/ui/UiBridgeQt.h"
#include "store/Internal.h"
#include "store/Paths.h"
#include "store/Projekt.h"
#include "store/WavJournal.h"
#include "store/WaveUndo.h"

#include <QDir>
#include <QFile>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>

#include <gtest/gtest.h>

#include <memory>

namespace {

TEST(FileDialogs, FilterTextBecomesNameFilters)
{
    EXPECT_EQ(FilterTextToNameFilters("HD-Wave-Projekte (*.hdp)|*.hdp|Alle Dateien (*.*)|*.*||"),
              (QStringList{"HD-Wave-Projekte (*.hdp)", "Alle Dateien (*.*)"}));
    // Brackets that name other patterns than the filter's own are kept, and the real ones follow.
    EXPECT_EQ(FilterTextToNameFilters("Wave (*.wav)|*.wav;*.w64||"), (QStringList{"Wave (*.wav) (*.wav *.w64)"}));
    EXPECT_EQ(FilterTextToNameFilters("WAV, AIFF,MPEG(*.wav;*.aif;*.mpg)|*.wav;*.aif;*.mpg||"),
              (QStringList{"WAV, AIFF,MPEG(*.wav;*.aif;*.mpg) (*.wav *.aif *.mpg)"}));
    EXPECT_TRUE(FilterTextToNameFilters("").isEmpty());
}

QString g_seenTitle, g_seenAccept, g_seenFilter, g_choose;

bool Answer(QFileDialog& dlg)
{
    g_seenTitle = dlg.windowTitle();
    g_seenAccept = dlg.labelText(QFileDialog::Accept);
    g_seenFilter = dlg.selectedNameFilter();
    if (g_choose.isEmpty())
        return false;
    dlg.selectFile(g_choose);
    dlg.selectNameFilter(dlg.nameFilters().last());
    return true;
}

TEST(FileDialogs, RunsWithTitleFilterIndexAndAnswers)
{
    QTemporaryDir dir;
    QFile f(dir.path() + "/song.hdp");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    CZubFileDialog::SetTestAnswer(&Answer);
    FileDialogRequest req;
    req.title = "Welches HD-Wave-Projekt soll gelöscht werden?";
    req.filter = "HD-Wave-Projekte (*.hdp)|*.hdp|Alle Dateien (*.*)|*.*||";
    req.filterIndex = 1;
    req.folder = dir.path().toStdString();
    g_choose = dir.path() + "/song.hdp";
    ASSERT_TRUE(RunProgramFileDialog(req, FileDialogDeleteTitleId));
    EXPECT_EQ(g_seenTitle.toStdString(), req.title);
    EXPECT_EQ(g_seenAccept, "Delete");
    EXPECT_TRUE(g_seenFilter.startsWith("HD-Wave-Projekte"));
    EXPECT_EQ(QDir::cleanPath(QString::fromStdString(req.fileName)), QDir::cleanPath(g_choose));
    EXPECT_EQ(req.filterIndex, 2) << "the chosen filter comes back";

    FileDialogRequest open;
    open.filter = req.filter;
    open.filterIndex = 2;
    ASSERT_TRUE(RunProgramFileDialog(open, 61272));
    EXPECT_EQ(g_seenAccept, "OK");
    EXPECT_TRUE(g_seenFilter.startsWith("Alle Dateien")) << "the last filter index is preselected";

    g_choose.clear();
    FileDialogRequest cancelled;
    cancelled.fileName = "keep.wav";
    EXPECT_FALSE(RunProgramFileDialog(cancelled));
    EXPECT_EQ(cancelled.fileName, "keep.wav");
    CZubFileDialog::SetTestAnswer(nullptr);
}

bool AnswerFolder(QFileDialog& dlg)
{
    // The user browses into a sub-folder and presses OK without picking an entry.
    dlg.setDirectory(dlg.directory().absolutePath() + "/inner");
    return true;
}

TEST(FileDialogs, FolderChooserReturnsTheFolderShown)
{
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkdir("inner"));
    CDirectoryDialog::SetTestAnswer(&AnswerFolder);
    std::string folder = dir.path().toStdString();
    ASSERT_TRUE(RunProgramFolderDialog("Projekt speichern als...", folder));
    EXPECT_EQ(QString::fromStdString(folder), QDir::cleanPath(dir.path()) + "/inner/");
    EXPECT_STREQ(DirectoryDialogPath, folder.c_str());
    CDirectoryDialog::SetTestAnswer(nullptr);
}

// The user picks a folder of the list, or types a path, and presses the dialog's accept button.
QString g_folderTyped;
bool PickOrTypeFolder(QFileDialog& dlg)
{
    dlg.show();
    QTest::qWaitForWindowExposed(&dlg);
    auto* edit = dlg.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    auto* box = dlg.findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
    if (!edit || !box)
        return false;
    // The folder list fills in the background; picking waits for it.
    QTest::qWait(50);
    edit->clear();
    QTest::keyClicks(edit, g_folderTyped);
    QTest::keyClick(edit, Qt::Key_Return);
    if (dlg.isVisible())
        QTest::mouseClick(box->buttons().front(), Qt::LeftButton);
    return dlg.result() == QDialog::Accepted;
}

TEST(FileDialogs, FolderChooserReturnsThePickedOrTypedFolder)
{
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkdir("picked"));
    const QString base = QDir::cleanPath(dir.path());
    CDirectoryDialog::SetTestAnswer(&PickOrTypeFolder);
    const struct {
        QString typed;
        QString expected;
    } cases[] = {
        {"picked", base + "/picked/"},               // a folder of the list, not entered
        {base + "/picked", base + "/picked/"},       // its whole path
        {"neu/unten", base + "/neu/unten/"},         // not there yet: the caller offers to create it
    };
    for (const auto& c : cases) {
        g_folderTyped = c.typed;
        std::string folder = dir.path().toStdString();
        ASSERT_TRUE(RunProgramFolderDialog("Projekt speichern als...", folder)) << c.typed.toStdString();
        EXPECT_EQ(QString::fromStdString(folder), c.expected) << c.typed.toStdString();
    }
    EXPECT_FALSE(QDir(base + "/neu").exists());
    CDirectoryDialog::SetTestAnswer(nullptr);
}

// What the user saw in the real dialog before pressing its accept or cancel button.
struct Seen {
    bool acceptEnabled = false;
    bool columnsFit = false;
};

// Types name into the file-name field as a user would, notes whether the accept button took it,
// and presses that button when it is enabled, else the cancel button.
ModalStep TypeName(const QString& name, Seen* seen)
{
    return [name, seen](QWidget* w) {
        auto* dlg = qobject_cast<QFileDialog*>(w);
        if (!dlg)
            return false;
        auto* edit = dlg->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        auto* box = dlg->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
        auto* details = dlg->findChild<QTreeView*>(QStringLiteral("treeView"));
        if (!edit || !box || !details) {
            dlg->reject();
            return true;
        }
        seen->columnsFit = details->header()->sectionResizeMode(0) == QHeaderView::ResizeToContents &&
                           details->header()->sectionResizeMode(3) == QHeaderView::ResizeToContents;
        QTest::keyClicks(edit, name);
        QPushButton* accept = nullptr;
        QPushButton* cancel = nullptr;
        for (QAbstractButton* b : box->buttons()) {
            if (box->buttonRole(b) == QDialogButtonBox::AcceptRole)
                accept = qobject_cast<QPushButton*>(b);
            else if (box->buttonRole(b) == QDialogButtonBox::RejectRole)
                cancel = qobject_cast<QPushButton*>(b);
        }
        seen->acceptEnabled = accept && accept->isEnabled();
        if (seen->acceptEnabled)
            QTest::mouseClick(accept, Qt::LeftButton);
        else if (cancel)
            QTest::mouseClick(cancel, Qt::LeftButton);
        else
            dlg->reject();
        return true;
    };
}

// The program's file dialog through the store and the Qt bridge, the way every command reaches
// it: a save dialog takes a name that does not exist yet; an open dialog takes a file that
// exists and will not take one that does not.
TEST(FileDialogs, TheRealDialogTakesATypedName)
{
    QTemporaryDir dir;
    QFile existing(dir.path() + "/song.wav");
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.close();
    QtUiBridge bridge;
    ScopedUiBridge use(bridge);
    CZubFileDialog::SetTestAnswer(nullptr);
    const std::string folder = QDir::cleanPath(dir.path()).toStdString() + "/";
    const char* const filter = "Sessions (*.zub)|*.zub|Alle Dateien (*.*)|*.*||";

    struct Case {
        const char* what;
        FileDialogKind kind;
        const char* typed;
        bool chosen;
    } cases[] = {
        {"save under a new name", FileDialogSave, "Neu.zub", true},
        {"open a file that exists", FileDialogOpen, "song.wav", true},
        {"open a name that does not exist", FileDialogOpen, "fehlt.wav", false},
    };
    for (const Case& c : cases) {
        char dialogFolder[kMaxPathChars];
        char name[kMaxPathChars] = "";
        std::snprintf(dialogFolder, sizeof dialogFolder, "%s", folder.c_str());
        Seen seen;
        Script({TypeName(c.typed, &seen)});
        EXPECT_EQ(FileDialogByText(0, dialogFolder, name, filter, c.kind), c.chosen ? 1 : 0) << c.what;
        EXPECT_EQ(seen.acceptEnabled, c.chosen) << c.what;
        EXPECT_TRUE(seen.columnsFit) << c.what;
        if (c.chosen) {
            EXPECT_EQ(std::string(PathBuffer), folder + c.typed) << c.what;
            EXPECT_STREQ(name, c.typed) << c.what;
        }
    }
}

// The program's own files beside a user's WAV (an undo copy's files, a step's journal, a save's
// temporary file) are not listed in the real dialog; the user's files are.
TEST(FileDialogs, TheProgramsOwnFilesAreNotListed)
{
    QTemporaryDir dir;
    const QString folder = QDir::cleanPath(dir.path()) + "/";
    auto song = std::make_unique<ProjektInfo>();
    std::snprintf(song->pi_Name, sizeof song->pi_Name, "%s", "song.wav");
    char undoName[kMaxPathChars];
    MakeUndoProjektName(song.get(), 12, 16, 2026, 11, 5, 1, 512, true, undoName, sizeof undoName);
    const QString undo = QString::fromUtf8(undoName);
    const QString wav = folder + "song.wav";
    const QStringList files = {wav,
                               folder + "Take.HDP",
                               folder + undo,
                               folder + QFileInfo(undo).completeBaseName() + ".H0",
                               QString::fromStdString(WavJournalPath(wav.toStdString().c_str())),
                               wav + "~sav"};
    for (const QString& path : files) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    }
    QtUiBridge bridge;
    ScopedUiBridge use(bridge);
    CZubFileDialog::SetTestAnswer(nullptr);

    for (const FileDialogKind kind : {FileDialogOpen, FileDialogSave}) {
        QStringList listed;
        int looks = 0;
        Script({[&](QWidget* w) {
            auto* dlg = qobject_cast<QFileDialog*>(w);
            auto* list = dlg ? dlg->findChild<QListView*>(QStringLiteral("listView")) : nullptr;
            if (!list)
                return false;
            // The folder is read in the background: look again until the user's two files are
            // there (or give up after many looks, listing what there is).
            listed.clear();
            for (int r = 0; r < list->model()->rowCount(list->rootIndex()); ++r)
                listed << list->model()->index(r, 0, list->rootIndex()).data().toString();
            if (!(listed.contains("song.wav") && listed.contains("Take.HDP")) && ++looks < 2000)
                return false;
            dlg->reject();
            return true;
        }});
        char dialogFolder[kMaxPathChars];
        char name[kMaxPathChars] = "";
        std::snprintf(dialogFolder, sizeof dialogFolder, "%s", folder.toStdString().c_str());
        EXPECT_EQ(FileDialogByText(0, dialogFolder, name, "Alle Dateien (*.*)|*.*||", kind), 0);
        listed.sort();
        EXPECT_EQ(listed, (QStringList{"Take.HDP", "song.wav"})) << listed.join(", ").toStdString();
    }
    for (const QString& path : files)
        EXPECT_EQ(IsProgramScratchName(QFileInfo(path).fileName().toStdString()),
                  !path.endsWith("song.wav") && !path.endsWith("Take.HDP"))
            << path.toStdString();
}

// A proposed name of several patterns (the link dialog's and the AVI copy's "*.mid;*.avi;*.wav")
// lists the files of each pattern in the real dialog, not none.
TEST(FileDialogs, APatternListAsNameListsItsFiles)
{
    QTemporaryDir dir;
    const QString folder = QDir::cleanPath(dir.path()) + "/";
    for (const char* name : {"clip.avi", "mix.wav", "notes.txt"}) {
        QFile f(folder + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << name;
    }
    QtUiBridge bridge;
    ScopedUiBridge use(bridge);
    CZubFileDialog::SetTestAnswer(nullptr);
    QStringList listed;
    int looks = 0;
    Script({[&](QWidget* w) {
        auto* dlg = qobject_cast<QFileDialog*>(w);
        auto* list = dlg ? dlg->findChild<QListView*>(QStringLiteral("listView")) : nullptr;
        if (!list)
            return false;
        listed.clear();
        for (int r = 0; r < list->model()->rowCount(list->rootIndex()); ++r)
            listed << list->model()->index(r, 0, list->rootIndex()).data().toString();
        if (listed.size() < 2 && ++looks < 500)
            return false;
        dlg->reject();
        return true;
    }});
    char dialogFolder[kMaxPathChars];
    char name[kMaxPathChars] = "*.mid;*.avi;*.wav";
    std::snprintf(dialogFolder, sizeof dialogFolder, "%s", folder.toStdString().c_str());
    EXPECT_EQ(FileDialogByText(0, dialogFolder, name, "Video-Dateien (*.avi)|*.avi|All Files (*.*)|*.*||",
                               FileDialogSave),
              0);
    listed.sort();
    EXPECT_EQ(listed, (QStringList{"clip.avi", "mix.wav"})) << listed.join(", ").toStdString();
}

} // namespace

// The open dialog with preview, for real: the name typed, the file's sound described, "Play"
// plays it on the linked media's output from its first frame to its last (what ffmpeg decodes),
// and a second play still running when OK is pressed is stopped and closed with the dialog.
TEST(FileDialogs, ThePreviewPlaysTheFileUnderTheCursorAndEndsWithTheDialog)
{
    ASSERT_TRUE(InitResources());
    DriverShutdown();
    ResetVirtualDevices();
    DriverInit(DriverInitVirtualOnly);
    VirtualWaveOutConfig(1).pace = VirtualPace::Fast;
    VirtualWaveOutConfig(1).capture = true;
    LinkedSoundDevice() = VirtualWaveOutDevice(1);
    QTemporaryDir dir;
    const std::string folder = QDir::cleanPath(dir.path()).toStdString() + "/";
    const std::string take = folder + "take.wav";
    ASSERT_TRUE(Shell("ffmpeg -y -v quiet -f lavfi -i \"aevalsrc=0.4*sin(300*2*PI*t*t)|0.3*sin(700*2*PI*t):s=44100:d=1\" "
                      "-c:a pcm_s16le '" + take + "'"));
    const std::vector<uint8_t> decoded = OutputBytes("ffmpeg -v quiet -i '" + take + "' -f s16le -");
    ASSERT_EQ(decoded.size(), 44100u * 4);
    QtUiBridge bridge;
    ScopedUiBridge use(bridge);
    CZubFileDialog::SetTestAnswer(nullptr);

    QString described;
    std::vector<uint8_t> heard;
    bool playingAtOk = false;
    // One step that goes through the stages as the dialog gets there; a stage that waits too
    // long ends the dialog, so a fault fails the test instead of hanging it.
    int stage = 0, looks = 0;
    auto button = [](QWidget* w, const QString& name) { return w->findChild<QPushButton*>(name); };
    Script({[&](QWidget* w) {
        auto* dlg = qobject_cast<QFileDialog*>(w);
        if (!dlg || !dlg->isVisible())
            return false;
        if (++looks > 4000) {
            ADD_FAILURE() << "stuck at stage " << stage;
            dlg->reject();
            return true;
        }
        auto* info = w->findChild<QLabel*>(QStringLiteral("previewInfo"));
        if (stage == 0) {
            auto* edit = w->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            if (!edit)
                return false;
            edit->setFocus();
            QTest::keyClicks(edit, QStringLiteral("take.wav"));
            stage = 1;
        } else if (stage == 1) {
            if (!info || info->text().isEmpty())
                return false;
            described = info->text();
            QTest::mouseClick(button(w, QStringLiteral("previewPlay")), Qt::LeftButton);
            stage = 2;
        } else {
            // Played to its end, the sound is closed, so that "Play" starts it again.
            if (FilePreviewOpen())
                return false;
            heard = VirtualWaveOutCapture(1);
            QTest::mouseClick(button(w, QStringLiteral("previewPlay")), Qt::LeftButton);
            playingAtOk = FilePreviewPlaying();
            for (QPushButton* b : w->findChildren<QPushButton*>())
                if (b->text() == QStringLiteral("OK"))
                    QTest::mouseClick(b, Qt::LeftButton);
            return true;
        }
        return false;
    }});
    char dialogFolder[kMaxPathChars];
    char name[kMaxPathChars] = "";
    std::snprintf(dialogFolder, sizeof dialogFolder, "%s", folder.c_str());
    EXPECT_EQ(FileOpenPreviewDialog(61274, dialogFolder, name, 61265), 1);
    EXPECT_EQ(std::string(PathBuffer), take);
    EXPECT_EQ(described, QStringLiteral("44100 Hz, 16 Bit, Stereo"));
    EXPECT_TRUE(heard == decoded) << heard.size() << " bytes heard of " << decoded.size();
    EXPECT_TRUE(playingAtOk);
    EXPECT_FALSE(FilePreviewOpen());
    // A dialog without a preview leaves nothing open either, and closing twice is harmless.
    CloseFilePreviewDevice();
    EXPECT_FALSE(FilePreviewOpen());
    LinkedSoundDevice() = -1;
    DriverShutdown();
    ResetVirtualDevices();
}
