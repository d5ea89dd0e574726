// The real program on a display of its own: a RAM wave project changed with the user's keys and
// then ended from outside (a logout's SIGTERM) keeps the user's file byte for byte, holds the
// change in a copy beside it, and the next start opens that copy.
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "HeldStopSignals.h"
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

// An X server of its own (a free display it picks itself), so the program gets its keys the way
// a user's keyboard gives them.
class OwnDisplay {
public:
    OwnDisplay()
    {
        m_server.start("Xvfb", {"-displayfd", "1", "-screen", "0", "1280x1024x24", "-nolisten", "tcp"});
        if (!m_server.waitForStarted(10000))
            return;
        // The server writes its display number once it accepts clients.
        while (!m_server.canReadLine() && m_server.state() == QProcess::Running)
            m_server.waitForReadyRead(1000);
        const QString number = QString::fromLatin1(m_server.readLine()).trimmed();
        if (!number.isEmpty())
            m_name = ":" + number;
    }
    ~OwnDisplay()
    {
        m_server.terminate();
        if (!m_server.waitForFinished(10000)) {
            m_server.kill();
            m_server.waitForFinished(10000);
        }
    }
    const QString& Name() const { return m_name; }

    // What xdotool prints for args on this display; empty when it found nothing.
    QString Xdo(const QStringList& args) const
    {
        QProcess xdo;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("DISPLAY", m_name);
        xdo.setProcessEnvironment(env);
        xdo.start("xdotool", args);
        if (!xdo.waitForFinished(30000)) {
            xdo.kill();
            xdo.waitForFinished(10000);
            return {};
        }
        return QString::fromUtf8(xdo.readAllStandardOutput()).trimmed();
    }

    // The first top-level window whose title matches pattern, once it is there; empty when the
    // program ended or nothing came for a minute (a hang, not a slow machine).
    QString WaitForWindow(const QString& pattern, const QProcess& program) const
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        while (program.state() == QProcess::Running && std::chrono::steady_clock::now() < end) {
            const QString found = Xdo({"search", "--onlyvisible", "--name", pattern}).section('\n', 0, 0);
            if (!found.isEmpty())
                return found;
            QThread::msleep(50);
        }
        return {};
    }

    // Waits until window's title ends with what; false on a hang.
    bool WaitForTitleEnd(const QString& window, const QString& what) const
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        while (std::chrono::steady_clock::now() < end) {
            if (Xdo({"getwindowname", window}).endsWith(what))
                return true;
            QThread::msleep(50);
        }
        return false;
    }

private:
    QProcess m_server;
    QString m_name;
};

// The program under test; whatever a failed check leaves running goes with it.
struct ProgramProcess : QProcess {
    ~ProgramProcess() override
    {
        if (state() != QProcess::NotRunning) {
            kill();
            waitForFinished(10000);
        }
    }
};

class TerminateKeepsChanges : public StoreFixture {
protected:
    void SetUp() override
    {
        StoreFixture::SetUp();
        if (QStandardPaths::findExecutable("Xvfb").isEmpty() || QStandardPaths::findExecutable("xdotool").isEmpty())
            GTEST_SKIP() << "needs Xvfb and xdotool (scripts/setup installs them)";
        ASSERT_TRUE(config.isValid());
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
        program.terminate();
        const bool ended = program.waitForFinished(60000);
        if (!ended) {
            program.kill();
            program.waitForFinished(10000);
        }
        ASSERT_TRUE(ended) << "still running after the stop signal";
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.exitCode(), 0);
    }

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
        ASSERT_TRUE(program.waitForStarted(10000));
        const QString main = display.WaitForWindow("^Zubrano - Song\\.RAP", program);
        ASSERT_FALSE(main.isEmpty()) << "the project's window never came";
        display.Xdo({"windowfocus", "--sync", main});
        display.Xdo({"key", "--window", main, "Delete"});
        // The title marks a changed project.
        ASSERT_TRUE(display.WaitForTitleEnd(main, " *")) << display.Xdo({"getwindowname", main}).toStdString();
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

    {
        // The next start opens the copy by itself; nothing changed, nothing more is kept.
        ProgramProcess program;
        Start(program, display, {});
        ASSERT_TRUE(program.waitForStarted(10000));
        ASSERT_FALSE(display.WaitForWindow("^Zubrano - Song_2\\.RAP", program).isEmpty())
            << "the next start did not open the copy";
        Terminate(program);
    }
    EXPECT_EQ(FileBytes(path), original);
    EXPECT_FALSE(fs::exists(folder + "Song_3.RAP"));
}

} // namespace
