// The real program on a display of its own: a RAM wave project changed with the user's keys and
// then ended from outside (a logout's SIGTERM) keeps the user's file byte for byte, holds the
// change in a copy beside it, and the next start opens that copy.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "HeldStopSignals.h"
#include "OwnDisplay.h"
#include "ProgramPath.h"
#include "shell/OpenByType.h"
#include "store/ProjektFile.h"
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
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "xcb");
        env.insert("DISPLAY", display.Name());
        env.insert("XDG_CONFIG_HOME", config.path());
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

} // namespace
