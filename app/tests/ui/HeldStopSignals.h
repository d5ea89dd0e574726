// Starting the program as a child with SIGTERM, SIGINT and SIGHUP held back from its first instruction,
// as the program's own main holds them until its handler exists: a stop request that comes while
// the dynamic loader is still at work (a loaded machine) then waits for the handler instead of
// killing the process before it has a chance to close cleanly.
#pragma once

#include <QProcess>

#include <csignal>

inline void HoldStopSignalsInChild(QProcess& proc)
{
    proc.setChildProcessModifier([] {
        sigset_t held;
        sigemptyset(&held);
        sigaddset(&held, SIGTERM);
        sigaddset(&held, SIGINT);
        sigaddset(&held, SIGHUP);
        sigprocmask(SIG_BLOCK, &held, nullptr);
    });
}
