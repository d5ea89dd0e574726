// "Explorer mit HDP-Verzeichnis" / "Explorer mit RAP-Verzeichnis": the folder goes to the
// desktop's opener (xdg-open, a stand-in on PATH here), the main frame moves beside it with its
// frame inside the screen's work area, and a folder no file manager could show is told.
#include "platform/ui/Resources.h"
#include "shell/tests/ui/ProjektWindowFixture.h"
#include "shell/ui/MainFrame.h"
#include "shell/tests/ui/ProjektWindowTesting.h"
#include "shell/ui/Zub4Doc.h"
#include "shell/ui/commands/PlaybackDocCommands.h"
#include "store/Projekt.h"
#include "store/Settings.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QScreen>
#include <QThread>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

struct QuietMainFrame final : CMainFrame {
protected:
    void StartServices() override {}
    void StopServices() override {}
    void CloseIdleOutputUnits() override {}
    void SaveFramePlacement() override {}
    void LoadBarState(const char*) override {}
    void SaveBarState(const char*) override {}
};

class FolderCommandTest : public ProjektWindowFixture {
protected:
    CMDIFrameWnd* MakeFrame(unsigned* resource) override
    {
        *resource = IDR_MAINFRAME;
        return new QuietMainFrame;
    }
    void ChooseSettings() override { ASSERT_TRUE(InitResources()); }
    void SetUp() override
    {
        ProjektWindowFixture::SetUp();
        savedPath = std::getenv("PATH") ? std::getenv("PATH") : "";
        bin = dir / "bin";
        fs::create_directories(bin);
        ::setenv("PATH", bin.c_str(), 1);
        std::snprintf(Settings.HDDirectory, sizeof Settings.HDDirectory, "%s", (dir / "HD Projekte/").c_str());
        fs::create_directories(dir / "HD Projekte");
    }
    void TearDown() override
    {
        ::setenv("PATH", savedPath.c_str(), 1);
        ProjektWindowFixture::TearDown();
    }
    // The stand-in opener: notes its process id and argument, and ends with the code.
    void Opener(int code)
    {
        const fs::path script = bin / "xdg-open";
        std::ofstream(script) << "#!/bin/sh\nprintf '%s\\n%s\\n' \"$$\" \"$1\" > '" << (dir / "note.tmp").string()
                              << "'\n/bin/mv '" << (dir / "note.tmp").string() << "' '" << (dir / "note").string()
                              << "'\nexit " << code << "\n";
        fs::permissions(script, fs::perms::owner_all);
    }
    // Runs the command through the project window's document and waits until the opener has
    // ended and the program has its answer. Returns the folder the opener got ("" without one).
    std::string RunCommand()
    {
        fs::remove(dir / "note");
        ProjektInfo* p = OpenTestWindow(folder, "Ordner.RAP", PK_WAVE, 1000, 1);
        EXPECT_NE(p, nullptr);
        EXPECT_TRUE(RunDocumentCommand(p, 33375));
        QElapsedTimer t;
        t.start();
        auto wait = [&](auto done) {
            while (!done() && t.elapsed() < 20000) {
                QApplication::processEvents();
                QThread::msleep(2);
            }
        };
        std::string pid, opened;
        if (fs::exists(bin / "xdg-open")) {
            wait([&] { return fs::exists(dir / "note"); });
            std::ifstream note(dir / "note");
            std::getline(note, pid);
            std::getline(note, opened);
            // Gone from /proc once the program collected its end (and heard its code).
            wait([&] { return pid.empty() || !fs::exists("/proc/" + pid); });
        }
        QApplication::processEvents();
        while (!tmpl->GetDocuments().empty())
            tmpl->GetDocuments().back()->OnCloseDocument();
        QApplication::processEvents();
        return opened;
    }
    std::string savedPath;
    fs::path bin;
};

// The frame is the left four fifths of the work area whatever margins the window manager puts
// around the client: its title bar never lies above the area.
TEST(FolderCommandPlace, TheFrameWithItsTitleBarLiesInTheWorkArea)
{
    struct Case {
        QRect available;
        QMargins frame;
    };
    for (const Case& c : {Case{{0, 0, 1920, 1080}, {}}, Case{{0, 0, 1920, 1080}, {4, 24, 4, 4}},
                          Case{{0, 30, 1280, 994}, {1, 22, 1, 1}}, Case{{1920, 0, 1600, 900}, {8, 31, 8, 8}}}) {
        const QRect frame = MainFrameBesideFileManager(c.available, c.frame).marginsAdded(c.frame);
        EXPECT_EQ(frame, QRect(c.available.left(), c.available.top(), c.available.width() * 4 / 5, c.available.height()))
            << c.frame.top();
    }
}

TEST_F(FolderCommandTest, TheFolderOpensAndTheFrameMovesBesideItInsideTheWorkArea)
{
    Opener(0);
    EXPECT_EQ(RunCommand(), (dir / "HD Projekte/").string());
    EXPECT_TRUE(ui.BoxTexts().empty()) << ::testing::PrintToString(ui.BoxTexts());
    ASSERT_NE(MainFrame, nullptr);
    const QRect available = MainFrame->screen()->availableGeometry();
    EXPECT_TRUE(available.contains(MainFrame->frameGeometry())) << "the frame lies in the work area";
    EXPECT_EQ(MainFrame->frameGeometry().width(), available.width() * 4 / 5);
}

// No opener on PATH, or one that finds no file manager (xdg-open's 3) or fails (4): one box says
// so, naming the folder.
TEST_F(FolderCommandTest, AFolderNoFileManagerCouldShowIsTold)
{
    for (const int code : {-1, 3, 4}) {
        SCOPED_TRACE(code);
        fs::remove(bin / "xdg-open");
        if (code >= 0)
            Opener(code);
        ui.ClearEvents();
        RunCommand();
        ASSERT_EQ(ui.BoxTexts().size(), 1u) << ::testing::PrintToString(ui.Texts());
        EXPECT_NE(ui.BoxTexts()[0].find("kein Dateimanager"), std::string::npos) << ui.BoxTexts()[0];
        EXPECT_NE(ui.BoxTexts()[0].find(dir / "HD Projekte/"), std::string::npos) << ui.BoxTexts()[0];
    }
}

} // namespace
