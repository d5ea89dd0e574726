// Starts the real program the way a user does and closes it again.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "HeldStopSignals.h"
#include "OwnDisplay.h"
#include "ProgramPath.h"

namespace {

// Starts the program with the stop signals held until its handler exists, on display when one
// is given and offscreen otherwise.
void StartProgram(QProcess& proc, const QTemporaryDir& config, const OwnDisplay* display = nullptr)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (display) {
        env.insert("QT_QPA_PLATFORM", "xcb");
        env.insert("DISPLAY", display->Name());
        env.remove("DBUS_SESSION_BUS_ADDRESS");
    } else {
        env.insert("QT_QPA_PLATFORM", "offscreen");
    }
    env.insert("XDG_CONFIG_HOME", config.path());
    proc.setProcessEnvironment(env);
    proc.setProcessChannelMode(QProcess::ForwardedChannels);
    HoldStopSignalsInChild(proc);
    proc.start(ZUB_PROGRAM_PATH, {});
}

// The settings a new user has, less the new VIP with its record dialog that a start without
// files opens on a screen: these tests are about starting and ending. extra is more of the file.
void WriteSettings(const QTemporaryDir& config, const QByteArray& extra = {})
{
    ASSERT_TRUE(QDir(config.path()).mkpath("zubrano"));
    QFile ini(config.path() + "/zubrano/zubrano.ini");
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write("[Factors]\nFlags=" + QByteArray::number(0x2400AC00 & ~0x2000) + "\n" + extra);
}

bool HasOwnDisplayTools()
{
    return !QStandardPaths::findExecutable("Xvfb").isEmpty() && !QStandardPaths::findExecutable("xdotool").isEmpty();
}

} // namespace

TEST(ZubranoSmoke, StartsShowsMainWindowAndClosesCleanly)
{
    if (!HasOwnDisplayTools())
        GTEST_SKIP() << "needs Xvfb and xdotool (scripts/setup installs them)";
    QTemporaryDir config;
    ASSERT_TRUE(config.isValid());
    WriteSettings(config);
    OwnDisplay display;
    ASSERT_FALSE(display.Name().isEmpty()) << "Xvfb gave no display";
    ProgramProcess proc;
    StartProgram(proc, config, &display);
    ASSERT_TRUE(proc.waitForStarted(kProgramHangBoundMs));
    // The main window comes up: the start did not fail and quit on its own.
    ASSERT_FALSE(display.WaitForWindow("^Zubrano", proc).isEmpty()) << "no main window";
    ASSERT_TRUE(TerminateAndWait(proc)) << "still running after the stop signal";
    EXPECT_EQ(proc.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(proc.exitCode(), 0);
}

// A stop request that comes while the program is still starting waits for its handler and then
// closes the program the normal way.
TEST(ZubranoSmoke, TerminateDuringStartUpClosesCleanlyOnceStarted)
{
    QTemporaryDir config;
    ASSERT_TRUE(config.isValid());
    ProgramProcess proc;
    StartProgram(proc, config);
    ASSERT_TRUE(proc.waitForStarted(kProgramHangBoundMs));
    ASSERT_TRUE(TerminateAndWait(proc)) << "still running after the stop signal";
    EXPECT_EQ(proc.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(proc.exitCode(), 0);
}

// A folder setting that names no folder is replaced by the default when read, and the stop
// signal of a logout ends the program even while a box is open (here the start's notice of the
// replaced setting): it never waits on an answer nobody can give.
TEST(ZubranoSmoke, TerminateEndsTheProgramWhateverTheSessionFolderSetting)
{
    if (!HasOwnDisplayTools())
        GTEST_SKIP() << "needs Xvfb and xdotool (scripts/setup installs them)";
    OwnDisplay display;
    ASSERT_FALSE(display.Name().isEmpty()) << "Xvfb gave no display";
    for (const char* value : {"garbage", "0", "-1"}) {
        SCOPED_TRACE(value);
        QTemporaryDir config;
        ASSERT_TRUE(config.isValid());
        WriteSettings(config, QByteArray("[Paths]\nSessionDirectory=") + value + "\n");
        ProgramProcess proc;
        StartProgram(proc, config, &display);
        ASSERT_TRUE(proc.waitForStarted(kProgramHangBoundMs));
        // The notice is a box of the program's title beside the main window.
        ASSERT_EQ(display.WaitForWindows("^Zubrano", proc, 2).size(), 2) << "no main window and notice";
        ASSERT_TRUE(TerminateAndWait(proc)) << "still waiting after the stop signal";
        EXPECT_EQ(proc.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(proc.exitCode(), 0);
        // The exit's session went to the default folder.
        EXPECT_TRUE(QFile::exists(config.path() + "/zubrano/STARTUP.ZUB"));
    }
}
