// The program's file dialog and folder chooser on Qt's dialogs, answered by test hooks.
#include "shell/ui/FileDialogs.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

TEST(FileDialogs, FilterTextBecomesNameFilters)
{
    EXPECT_EQ(FilterTextToNameFilters("HD-Wave-Projekte (*.hdp)|*.hdp|Alle Dateien (*.*)|*.*||"),
              (QStringList{"HD-Wave-Projekte (*.hdp) (*.hdp)", "Alle Dateien (*.*) (*.*)"}));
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

} // namespace
