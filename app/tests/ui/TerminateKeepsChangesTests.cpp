// The real program on a display of its own: a RAM wave project changed with the user's keys and
// then ended from outside (a logout's SIGTERM) keeps the user's file byte for byte, holds the
// change in a copy beside it, and the next start opens that copy. A recording that a stop signal
// ends (one or several, SIGHUP as well) is kept and placed in its VIP, and nothing waits for an
// answer.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <strings.h>
#include <vector>

#include "HeldStopSignals.h"
#include "OwnDisplay.h"
#include "ProgramPath.h"
#include "shell/OpenByType.h"
#include "store/Lists.h"
#include "store/PlayList.h"
#include "store/Projekt.h"
#include "store/ProjektFile.h"
#include "store/SystemBase.h"
#include "store/SampleInfo.h"
#include "store/testing/ChannelValues.h"
#include "store/testing/StoreFixture.h"

namespace {

namespace fs = std::filesystem;

std::string FileBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class TerminateKeepsChanges : public StoreFixture {
protected:
    void SetUp() override
    {
        StoreFixture::SetUp();
        if (QStandardPaths::findExecutable("Xvfb").isEmpty() || QStandardPaths::findExecutable("xdotool").isEmpty())
            GTEST_SKIP() << "needs Xvfb and xdotool (scripts/setup installs them)";
        ASSERT_TRUE(config.isValid());
        // The settings' flags as a new user has them, less the new VIP with its record dialog
        // that a start without files opens half a second after start-up: it would take the main
        // window's title from the project the session opened.
        ASSERT_TRUE(QDir(config.path()).mkpath("zubrano"));
        QFile ini(config.path() + "/zubrano/zubrano.ini");
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write(QByteArray("[Factors]\nFlags=") + QByteArray::number(0x2400AC00 & ~0x2000) + "\n");
    }

    void Start(QProcess& program, const OwnDisplay& display, const QStringList& args)
    {
        Start(program, display, args, config.path());
    }

    void Start(QProcess& program, const OwnDisplay& display, const QStringList& args, const QString& configHome)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "xcb");
        env.insert("DISPLAY", display.Name());
        env.insert("XDG_CONFIG_HOME", configHome);
        env.remove("DBUS_SESSION_BUS_ADDRESS");
        program.setProcessEnvironment(env);
        program.setProcessChannelMode(QProcess::ForwardedChannels);
        HoldStopSignalsInChild(program);
        program.start(ZUB_PROGRAM_PATH, args);
    }

    // SIGTERM, as a logout sends it: the program ends by itself and well.
    static void Terminate(QProcess& program)
    {
        ASSERT_TRUE(TerminateAndWait(program)) << "still running after the stop signal";
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.exitCode(), 0);
    }

    // The start-up session the last exit wrote.
    std::string Session() const { return FileBytes(config.path().toStdString() + "/zubrano/STARTUP.ZUB"); }

    QTemporaryDir config;
};

TEST_F(TerminateKeepsChanges, ADeletedRangeEndedByTheStopSignalIsKeptAsACopyTheNextStartOpens)
{
    constexpr int32_t kLength = 88200;
    constexpr int32_t kCut = 22050;
    NewProjektInfo r{};
    r.np_Length = kLength;
    r.np_Bits = 16;
    r.np_Flags = MEM_RAM;
    r.np_Count = 1;
    r.np_Name = "Song.RAP";
    r.np_Directory = folder.c_str();
    r.np_Kind = PK_WAVE;
    r.np_SampleRate = 44100;
    ProjektInfo* song = CreateProjekt(&r);
    ASSERT_NE(song, nullptr);
    const ChannelValues ramp = TestRamp(kLength, 7, 0);
    WriteChannel(ListFirst<SampleInfo>(&song->pi_Samples), ramp);
    const std::string path = folder + "Song.RAP";
    ASSERT_EQ(SaveProjektFile(song, path.c_str(), 0, 1), 1) << ui.LastText();
    DeleteProjekt(song);
    const std::string original = FileBytes(path);

    OwnDisplay display;
    ASSERT_FALSE(display.Name().isEmpty()) << "Xvfb gave no display";
    {
        // The range comes with the command line; the Delete key removes it.
        ProgramProcess program;
        Start(program, display, {QString::fromStdString(path), QString("/REGION:0,%1").arg(kCut)});
        ASSERT_TRUE(program.waitForStarted(kProgramHangBoundMs));
        const QString main = display.WaitForWindow("^Zubrano - Song\\.RAP", program);
        ASSERT_FALSE(main.isEmpty()) << "the project's window never came";
        display.Xdo({"windowfocus", "--sync", main});
        display.Xdo({"key", "--window", main, "Delete"});
        // The title marks a changed project.
        ASSERT_TRUE(display.WaitForTitle(main, " \\*$")) << display.Xdo({"getwindowname", main}).toStdString();
        Terminate(program);
    }

    EXPECT_EQ(FileBytes(path), original) << "the user's own file is as it was";
    const std::string copy = folder + "Song_2.RAP";
    ASSERT_TRUE(fs::exists(copy));
    ProjektInfo* kept = OpenFileByType(copy.c_str(), 0, 1);
    ASSERT_NE(kept, nullptr) << ui.LastText();
    ASSERT_EQ(kept->pi_Length, kLength - kCut);
    const ChannelValues rest = ReadChannel(ListFirst<SampleInfo>(&kept->pi_Samples));
    ASSERT_EQ(rest.size(), static_cast<size_t>(kLength - kCut));
    EXPECT_TRUE(std::equal(rest.begin(), rest.end(), ramp.begin() + kCut)) << "the copy holds what the cut left";
    DeleteProjekt(kept);
    // The session of that exit names the copy in the project's place, and the original only as
    // what the copy stands for, so the next start can say so.
    EXPECT_NE(Session().find("\n\"" + copy + "\""), std::string::npos) << Session();
    EXPECT_EQ(Session().find("\n\"" + path + "\""), std::string::npos) << Session();
    EXPECT_NE(Session().find("KeptCopy \"" + copy + "\" \"" + path + "\""), std::string::npos) << Session();

    {
        // The next start opens the copy by itself; nothing changed, nothing more is kept.
        ProgramProcess program;
        Start(program, display, {});
        ASSERT_TRUE(program.waitForStarted(kProgramHangBoundMs));
        ASSERT_FALSE(display.WaitForWindow("^Zubrano - Song_2\\.RAP", program).isEmpty())
            << "the next start did not open the copy";
        Terminate(program);
    }
    EXPECT_NE(Session().find("\"" + copy + "\""), std::string::npos) << Session();
    EXPECT_EQ(FileBytes(path), original);
    EXPECT_FALSE(fs::exists(folder + "Song_3.RAP"));
}


// The size of every file of a folder together.
uintmax_t FolderBytes(const fs::path& folder)
{
    uintmax_t bytes = 0;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec))
        if (entry.is_regular_file(ec))
            bytes += entry.file_size(ec);
    return bytes;
}

// A recording from the virtual input into the VIP a start without files opens with its record
// dialog, ended by stop signals: by one, by a second that follows at once (it once answered the
// question after the recording with "Löschen"), by SIGHUP (a closed terminal), and while the
// question after the user's own Stop waits. Each time the program ends by itself, the take is
// kept whole, and the VIP is kept with the take on its track.
TEST_F(TerminateKeepsChanges, ARecordingEndedByStopSignalsIsKeptInItsVip)
{
    struct Case {
        const char* name;
        int signal;
        int times;
        bool stoppedFirst; // the user pressed Stop: the question is open when the signal comes
    };
    const Case cases[] = {
        {"one SIGTERM", SIGTERM, 1, false},
        {"two SIGTERMs", SIGTERM, 2, false},
        {"SIGHUP", SIGHUP, 1, false},
        {"SIGTERM at the question", SIGTERM, 1, true},
    };
    OwnDisplay display;
    ASSERT_FALSE(display.Name().isEmpty()) << "Xvfb gave no display";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A folder and settings of its own per run: the VIP and the record dialog at start, the
        // takes and the VIP in that folder.
        const fs::path runFolder = dir / c.name;
        ASSERT_TRUE(fs::create_directories(runFolder / "config/zubrano"));
        const std::string takes = runFolder.string() + "/";
        {
            std::ofstream ini(runFolder / "config/zubrano/zubrano.ini");
            ini << "[Factors]\nFlags=" << 0x2400AC00 << "\n[Paths]\nHDDirectory=" << takes << "\nVipDirectory=" << takes
                << "\nRamDirectory=" << takes << "\n";
        }
        ProgramProcess program;
        Start(program, display, {}, QString::fromStdString((runFolder / "config").string()));
        ASSERT_TRUE(program.waitForStarted(kProgramHangBoundMs));
        const QString dialog = display.WaitForWindow("^Aufnahme-Parameter$", program);
        ASSERT_FALSE(dialog.isEmpty()) << "the record dialog never came";
        display.Xdo({"windowfocus", "--sync", dialog});
        display.Xdo({"key", "--window", dialog, "alt+a"});
        // Recording: the take grows on the disk.
        for (int i = 0; i < kProgramHangBoundMs / 50 && FolderBytes(runFolder) < 200000; ++i)
            ASSERT_FALSE(program.waitForFinished(50));
        ASSERT_GE(FolderBytes(runFolder), 200000u) << "nothing was recorded";
        if (c.stoppedFirst) {
            display.Xdo({"key", "--window", dialog, "alt+s"});
            ASSERT_FALSE(display.WaitForWindow("^Aufnahme beendet$", program).isEmpty());
        }
        ::kill(pid_t(program.processId()), c.signal);
        if (c.times > 1) {
            // The second comes while the first is being answered: here, once the question after
            // the recording shows, or the program has ended.
            display.WaitForWindow("^Aufnahme beendet$", program);
            if (program.state() == QProcess::Running)
                ::kill(pid_t(program.processId()), c.signal);
        }
        // (A wait above may have seen the end already.)
        ASSERT_TRUE(program.state() == QProcess::NotRunning || program.waitForFinished(kProgramHangBoundMs))
            << "still running after the stop signal";
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.exitCode(), 0);

        // The take: its project file opens with every frame its channel file holds.
        std::vector<fs::path> projects, vips;
        for (const auto& entry : fs::directory_iterator(runFolder)) {
            const std::string ext = entry.path().extension().string();
            if (strcasecmp(ext.c_str(), ".hdp") == 0)
                projects.push_back(entry.path());
            if (strcasecmp(ext.c_str(), ".vip") == 0)
                vips.push_back(entry.path());
        }
        ASSERT_EQ(projects.size(), 1u) << "one take";
        // The VIP the session names holds the take as an object, and the take's project file
        // opens with what was recorded.
        const std::string session = FileBytes(runFolder / "config/zubrano/STARTUP.ZUB");
        ASSERT_EQ(vips.size(), 1u) << session;
        EXPECT_NE(session.find("\"" + vips.front().string() + "\""), std::string::npos) << session;
        ProjektInfo* vip = OpenFileByType(vips.front().c_str(), 0, 1);
        ASSERT_NE(vip, nullptr) << ui.LastText();
        std::vector<PlayListEntry*> objects;
        for (SampleInfo* track : ListItems<SampleInfo>(vip->pi_Samples))
            for (PlayListEntry* o : ListItems<PlayListEntry>(track->si_Objects))
                objects.push_back(o);
        ASSERT_EQ(objects.size(), 1u) << "the take is on the VIP's track";
        const ProjektInfo* take = objects.front()->pl_Projekt;
        ASSERT_NE(take, nullptr);
        EXPECT_EQ(strcasecmp(take->pi_Name, projects.front().filename().c_str()), 0) << take->pi_Name;
        EXPECT_GT(take->pi_Length, 44100 / 10) << "the take holds what was recorded";
        EXPECT_EQ(objects.front()->pl_End - objects.front()->pl_Start, take->pi_Length);
        for (ListHeader* list : {&SysBase->sb_PLProjekts, &SysBase->sb_Projekts})
            while (ProjektInfo* open = ListFirst<ProjektInfo>(list))
                DeleteProjekt(open);
    }
}

} // namespace
