// Starts the real program the way a user does and closes it again.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "HeldStopSignals.h"
#include "ProgramPath.h"

namespace {

// Starts the program with the stop signals held until its handler exists.
void StartProgram(QProcess& proc, const QTemporaryDir& config)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("XDG_CONFIG_HOME", config.path());
    proc.setProcessEnvironment(env);
    proc.setProcessChannelMode(QProcess::ForwardedChannels);
    HoldStopSignalsInChild(proc);
    proc.start(ZUB_PROGRAM_PATH, {});
}

} // namespace

TEST(ZubranoSmoke, StartsShowsMainWindowAndClosesCleanly)
{
    QTemporaryDir config;
    ASSERT_TRUE(config.isValid());
    QProcess proc;
    StartProgram(proc, config);
    ASSERT_TRUE(proc.waitForStarted(10000));
    // Still running after start-up: it did not fail and quit on its own.
    EXPECT_FALSE(proc.waitForFinished(2000));
    proc.terminate();
    ASSERT_TRUE(proc.waitForFinished(60000));
    EXPECT_EQ(proc.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(proc.exitCode(), 0);
}

// A stop request that comes while the program is still starting waits for its handler and then
// closes the program the normal way.
TEST(ZubranoSmoke, TerminateDuringStartUpClosesCleanlyOnceStarted)
{
    QTemporaryDir config;
    ASSERT_TRUE(config.isValid());
    QProcess proc;
    StartProgram(proc, config);
    ASSERT_TRUE(proc.waitForStarted(10000));
    proc.terminate();
    ASSERT_TRUE(proc.waitForFinished(60000));
    EXPECT_EQ(proc.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(proc.exitCode(), 0);
}

// A folder setting that names no folder is replaced by the default when read, and the stop
// signal of a logout ends the program even while a box is open (here the start's notice of the
// replaced setting): it never waits on an answer nobody can give.
TEST(ZubranoSmoke, TerminateEndsTheProgramWhateverTheSessionFolderSetting)
{
    for (const char* value : {"garbage", "0", "-1"}) {
        SCOPED_TRACE(value);
        QTemporaryDir config;
        ASSERT_TRUE(config.isValid());
        ASSERT_TRUE(QDir(config.path()).mkpath("zubrano"));
        QFile ini(config.path() + "/zubrano/zubrano.ini");
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write(QByteArray("[Paths]\nSessionDirectory=") + value + "\n");
        ini.close();
        QProcess proc;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("XDG_CONFIG_HOME", config.path());
        proc.setProcessEnvironment(env);
        proc.setProcessChannelMode(QProcess::ForwardedChannels);
        HoldStopSignalsInChild(proc);
        proc.start(ZUB_PROGRAM_PATH, {});
        ASSERT_TRUE(proc.waitForStarted(10000));
        EXPECT_FALSE(proc.waitForFinished(2000));
        proc.terminate();
        const bool ended = proc.waitForFinished(30000);
        if (!ended) {
            proc.kill();
            proc.waitForFinished(10000);
        }
        ASSERT_TRUE(ended) << "still waiting after the stop signal";
        EXPECT_EQ(proc.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(proc.exitCode(), 0);
        // The exit's session went to the default folder.
        EXPECT_TRUE(QFile::exists(config.path() + "/zubrano/STARTUP.ZUB"));
    }
}
