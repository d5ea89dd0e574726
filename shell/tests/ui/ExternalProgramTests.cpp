// "Externes Programm 1/2...": a WAV file opened in place is closed and handed to another
// program through the real dialog, with its path and range as arguments that no shell sees, and
// each way a start fails is told with its own message.
#include "platform/StringTable.h"
#include "platform/testing/ui/ModalScript.h"
#include "platform/ui/Resources.h"
#include "shell/tests/ui/ProjektWindowFixture.h"
#include "shell/ui/dialogs/ExternalProgramDlg.h"
#include "store/OpenFiles.h"
#include "store/Projekt.h"
#include "store/SystemBase.h"
#include "store/WinExecResult.h"
#include "store/testing/WavTestFiles.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

// Types the program's path into the dialog's field and presses OK.
ModalStep TypeProgram(const QString& path, bool* shown)
{
    // The step answers false until the dialog is visible, so that it is tried again, and true once
    // it has done its work. The path is copied into it, but shown is a pointer and must outlive
    // the modal call.
    return [path, shown](QWidget* w) {
        auto* dlg = dynamic_cast<CSendToProgramDialog*>(w);
        if (!dlg || !dlg->isVisible())
            return false;
        *shown = true;
        auto* edit = qobject_cast<QLineEdit*>(dlg->GetDlgItem(101));
        edit->setFocus();
        // The field can already hold a path from an earlier run. Clearing it first also makes an
        // empty path mean an empty field, since typing nothing would leave the old text.
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Delete);
        QTest::keyClicks(edit, path);
        // The click is queued rather than made here, so the step has returned before OK closes the
        // dialog it is working on.
        QTimer::singleShot(0, qobject_cast<QPushButton*>(dlg->GetDlgItem(IDOK)), &QAbstractButton::click);
        return true;
    };
}

void WriteScript(const fs::path& path, const std::string& text, fs::perms perms)
{
    // The temporary stream is closed at the end of this statement. That matters for scripts
    // started later, as Linux refuses to execute a file that is still open for writing.
    std::ofstream(path) << text;
    fs::permissions(path, perms);
}

class ExternalProgramTest : public ProjektWindowFixture {
protected:
    void SetUp() override
    {
        ProjektWindowFixture::SetUp();
        // The start's messages as the program's string table has them.
        ResourceSet de;
        ASSERT_TRUE(de.LoadFromFolder(GetResourceFolder() + "/de"));
        // Looks with count first, because indexing a missing id would add an empty string and
        // register it.
        for (unsigned id = 150; id <= 175; ++id)
            if (de.m_strings.count(id))
                RegisterString(static_cast<int>(id), de.m_strings[id].toStdString());
    }
    // Writes the WAV file anew and opens it in place. Callers need a fresh project for each start,
    // because sending one closes it.
    ProjektInfo* OpenTake()
    {
        // A name a shell would change: a blank, a '$', quotes.
        wav = dir / "Take $HOME 'x'.wav";
        wavtest::WriteFile(wav, wavtest::TestWav(2, 44100, 5000).b);
        ProjektInfo* p = OpenWaveProjekt(wav.c_str(), 1, OPEN_WAV_IN_PLACE, 1, nullptr);
        QApplication::processEvents();
        return p;
    }
    bool IsOpen(ProjektInfo* p)
    {
        // Compares addresses and never looks into p, so it can be asked about a project that has
        // been closed.
        for (ProjektInfo* q : ListItems<ProjektInfo>(SysBase->sb_Projekts))
            if (q == p)
                return true;
        return false;
    }
    fs::path wav;
    // The setting that SendToExternalProgram is given and that keeps the typed path. It starts
    // empty and carries over from one call to the next within a test.
    char program[SettingsPathMax] = {};
};

TEST_F(ExternalProgramTest, TheProgramGetsThePathAndTheRangeAsTheyAre)
{
    const fs::path script = dir / "mein editor.sh";
    const fs::path out = dir / "args.txt";
    // The script writes one argument per line to a .part file and renames it when finished, so the
    // final name never appears with half its content.
    WriteScript(script, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"" + out.string() + ".part\"\nmv \"" +
                            out.string() + ".part\" \"" + out.string() + "\"\n",
                fs::perms::owner_all);
    ProjektInfo* p = OpenTake();
    ASSERT_NE(p, nullptr) << ui.LastText();
    // The range is handed over as start and length: 1000 to 4000 becomes "/REGION:1000,3000".
    p->pi_RangeInfo.ri_Left = 1000;
    p->pi_RangeInfo.ri_Right = 4000;
    bool shown = false;
    // Has to be set up before the call below, which does not return until its modal dialog has
    // been answered.
    Script({TypeProgram(QString::fromStdString(script.string()), &shown)});
    SendToExternalProgram(p, program);
    EXPECT_TRUE(shown);
    EXPECT_STREQ(program, script.c_str()) << "the typed path is kept in the setting";
    EXPECT_FALSE(IsOpen(p)) << "the project is closed for the other program";
    EXPECT_TRUE(fs::exists(wav)) << "the WAV file stays";
    ASSERT_GT(app->GetRecentFileCount(), 0);
    EXPECT_EQ(app->GetRecentFile(0).toStdString(), wav.string());
    // The program runs on its own; its list of arguments appears when it is done.
    QElapsedTimer waited;
    waited.start();
    // Gives up after 20 seconds; the lines read below are then empty and the comparisons fail,
    // instead of the test hanging.
    while (!fs::exists(out) && waited.elapsed() < 20000) {
        QApplication::processEvents();
        QThread::msleep(10);
    }
    std::ifstream in(out);
    std::string first, second, third;
    std::getline(in, first);
    std::getline(in, second);
    EXPECT_EQ(first, wav.string());
    EXPECT_EQ(second, "/REGION:1000,3000");
    // A third line would mean that the path was split at its blanks or that something else was
    // passed along.
    EXPECT_FALSE(std::getline(in, third)) << third;
    EXPECT_TRUE(ui.BoxTexts().empty()) << ui.LastText();
}

TEST_F(ExternalProgramTest, EachFailedStartIsToldAndAnEmptyPathStartsNothing)
{
    const fs::path textFile = dir / "nur text";
    // Readable but not executable, which gives the same message as naming a folder.
    WriteScript(textFile, "hallo", fs::perms::owner_read | fs::perms::owner_write);
    const fs::path junk = dir / "kaputt";
    // The literal is split because E is a hex digit and would otherwise belong to the \x escape.
    // The 11 bytes are 0x7f and the ten characters after it: an executable file with an ELF start
    // and no valid content.
    WriteScript(junk, std::string("\x7f" "ELF kaputt", 11), fs::perms::owner_all);
    struct Case {
        std::string program;
        const char* message; // "" for none
    };
    // A missing file in an existing folder and a file in a missing folder have different messages,
    // so both are listed.
    const Case cases[] = {
        {"", ""},
        {(dir / "fehlt").string(), "Datei nicht gefunden"},
        {(dir / "kein Ordner" / "prog").string(), "Pfad nicht gefunden"},
        {textFile.string(), "Attempt was made to dynamically link to a task, or there was a sharing or network-protection error."},
        {dir.string(), "Attempt was made to dynamically link to a task, or there was a sharing or network-protection error."},
        {junk.string(), "Executable file was invalid. Either it was not a Windows application or there was an error in the .EXE image."},
    };
    for (const Case& c : cases) {
        // Opened again for each case, since even the empty path leaves the project closed.
        ProjektInfo* p = OpenTake();
        ASSERT_NE(p, nullptr) << ui.LastText();
        const size_t before = ui.BoxTexts().size();
        bool shown = false;
        Script({TypeProgram(QString::fromStdString(c.program), &shown)});
        SendToExternalProgram(p, program);
        EXPECT_TRUE(shown) << c.program;
        EXPECT_FALSE(IsOpen(p)) << c.program << ": closed before the start";
        EXPECT_TRUE(fs::exists(wav)) << c.program;
        // An empty message stands for a silent case, where the number of boxes must not change.
        if (*c.message) {
            ASSERT_EQ(ui.BoxTexts().size(), before + 1) << c.program;
            EXPECT_EQ(ui.BoxTexts().back(), c.message) << c.program;
        } else {
            EXPECT_EQ(ui.BoxTexts().size(), before) << c.program;
        }
    }
}

TEST_F(ExternalProgramTest, AProjectThatDoesNotQualifyStaysOpen)
{
    ProjektInfo* p = OpenTake();
    ASSERT_NE(p, nullptr) << ui.LastText();
    const int32_t mode = p->pi_Mode;
    // Changed only for the call and put back right after it, so that the fixture's cleanup meets
    // the project as it was opened.
    p->pi_Mode = 2; // two channel records
    // A dialog that must not come is closed at once if it does.
    bool shown = false;
    // The timer fires as soon as an event loop runs, which would be the dialog's own loop if one
    // opened. Otherwise it stays pending until events are processed.
    QTimer::singleShot(0, [&shown] {
        if (QWidget* w = QApplication::activeModalWidget()) {
            shown = true;
            static_cast<QDialog*>(w)->reject();
        }
    });
    SendToExternalProgram(p, program);
    p->pi_Mode = mode;
    EXPECT_FALSE(shown) << "no dialog";
    EXPECT_TRUE(IsOpen(p));
    ASSERT_EQ(ui.BoxTexts().size(), 1u);
    EXPECT_EQ(ui.BoxTexts()[0], "Sie können nur HD-Projekte im Wave-Format mit einem Mono- oder Stereo-Sample an ein "
                                "externes Programm übergeben!\n");
    // Lets the pending timer run while shown, which it holds by reference, still exists.
    QApplication::processEvents();
}

TEST(WinExecResult, EveryResultHasItsText)
{
    struct Case {
        int result;
        int stringId;
    };
    // 32 and above count as started and have no text, so 31 and 32 mark the border. Results
    // without a text of their own, here 0, 1 and 31, fall back to string 150.
    const Case cases[] = {{33, 0}, {32, 0}, {2, 151}, {3, 152}, {5, 153}, {11, 157}, {13, 159}, {21, 165}, {0, 150},
                          {1, 150}, {31, 150}};
    for (const Case& c : cases)
        EXPECT_EQ(WinExecErrorStringId(c.result), c.stringId) << c.result;
}

} // namespace
