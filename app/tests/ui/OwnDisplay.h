// The real program on an X display of its own, for the tests that start it the way a user does:
// each waits on what it can see (a window and its title) rather than for a fixed time, with a
// bound for a hang, not for a slow machine.
#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStringList>
#include <QThread>

#include <chrono>

// How long a test waits for what it expects to see before it calls the program hung: a loaded
// machine can take minutes over a start that takes a second alone.
inline constexpr std::chrono::minutes kProgramHangBound{3};
inline constexpr int kProgramHangBoundMs = 3 * 60 * 1000;

// An X server of its own (a free display it picks itself), so the program gets its keys the way
// a user's keyboard gives them. It keeps running between clients (-noreset): a server that
// resets when its last client leaves refuses the clients that connect meanwhile, and a test
// starts the program and xdotool one after another.
class OwnDisplay {
public:
    OwnDisplay()
    {
        m_server.start("Xvfb", {"-displayfd", "1", "-screen", "0", "1280x1024x24", "-nolisten", "tcp", "-noreset"});
        if (!m_server.waitForStarted(kProgramHangBoundMs))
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
        if (!m_server.waitForFinished(30000)) {
            m_server.kill();
            m_server.waitForFinished(30000);
        }
    }
    OwnDisplay(const OwnDisplay&) = delete;
    OwnDisplay& operator=(const OwnDisplay&) = delete;

    const QString& Name() const { return m_name; }

    // What xdotool prints for args on this display; empty when it found nothing.
    QString Xdo(const QStringList& args) const
    {
        QProcess xdo;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("DISPLAY", m_name);
        xdo.setProcessEnvironment(env);
        xdo.start("xdotool", args);
        if (!xdo.waitForFinished(kProgramHangBoundMs)) {
            xdo.kill();
            xdo.waitForFinished(30000);
            return {};
        }
        return QString::fromUtf8(xdo.readAllStandardOutput()).trimmed();
    }

    // The first visible top-level window whose title matches pattern, once it is there; empty
    // when the program ended or nothing came within the bound.
    QString WaitForWindow(const QString& pattern, QProcess& program) const
    {
        const QStringList found = WaitForWindows(pattern, program, 1);
        return found.isEmpty() ? QString() : found.front();
    }

    // The visible top-level windows whose titles match pattern, once there are at least count of
    // them; fewer when the program ended or they did not come within the bound. The pause between
    // looks waits on the program itself: without an event loop its state only changes there.
    QStringList WaitForWindows(const QString& pattern, QProcess& program, int count) const
    {
        QStringList found;
        const auto end = std::chrono::steady_clock::now() + kProgramHangBound;
        while (program.state() == QProcess::Running && std::chrono::steady_clock::now() < end) {
            found = Xdo({"search", "--onlyvisible", "--name", pattern}).split('\n', Qt::SkipEmptyParts);
            if (found.size() >= count || program.waitForFinished(50))
                break;
        }
        return found;
    }

    // Waits until window's title matches pattern; false when it did not within the bound.
    bool WaitForTitle(const QString& window, const QString& pattern) const
    {
        const QRegularExpression re(pattern);
        const auto end = std::chrono::steady_clock::now() + kProgramHangBound;
        while (std::chrono::steady_clock::now() < end) {
            if (re.match(Xdo({"getwindowname", window})).hasMatch())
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
            waitForFinished(30000);
        }
    }
};

// SIGTERM, as a logout sends it: true when the program ended by itself within the bound (else it
// is killed).
inline bool TerminateAndWait(QProcess& program)
{
    program.terminate();
    if (program.waitForFinished(kProgramHangBoundMs))
        return true;
    program.kill();
    program.waitForFinished(30000);
    return false;
}
