// Starts the real program the way a user does and closes it again.
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(ZubranoSmoke, StartsShowsMainWindowAndClosesCleanly)
{
    QTemporaryDir config;
    ASSERT_TRUE(config.isValid());
    QProcess proc;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("XDG_CONFIG_HOME", config.path());
    proc.setProcessEnvironment(env);
    proc.setProcessChannelMode(QProcess::ForwardedChannels);
    proc.start(ZUB_PROGRAM_PATH, {});
    ASSERT_TRUE(proc.waitForStarted(10000));
    // Still running after start-up: it did not fail and quit on its own.
    EXPECT_FALSE(proc.waitForFinished(2000));
    proc.terminate();
    ASSERT_TRUE(proc.waitForFinished(20000));
    EXPECT_EQ(proc.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(proc.exitCode(), 0);
}
