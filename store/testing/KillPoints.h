#pragma once
// Killing a step at its n-th file change. The step runs in a forked child with the file layer's
// fault hook armed: just before the child's n-th change of any file it ends at once (_exit, as
// a kill would: no clean-up, no destructors, nothing written back). The parent then finds the
// file as the kill left it and runs the next open's recovery on it.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/Files.h"
#include "store/PageCache.h"

struct ProjektInfo;

namespace killpoints {

inline int64_t gKillAt = 0;
inline int64_t gChanges = 0;
constexpr int kKilledStatus = 42;

inline int KillHook(const char*, const char*)
{
    if (++gChanges == gKillAt)
        _exit(kKilledStatus);
    return 0;
}

// What the child runs: the open, an unarmed preparation (a delete before its undo), the step.
struct ChildSteps {
    std::function<ProjektInfo*()> open;
    std::function<void(ProjektInfo*)> prepare;
    std::function<int(ProjektInfo*)> step;
};

// Runs the child: killAt 0 lets the step run to its end and returns the number of file changes
// it made; killAt n returns -1 when the child stopped at its n-th change. withStep false only
// opens, prepares and writes every page back (the file as it is before the step). Below -1:
// the child failed (-3 no project, -4 the step returned 0).
inline int64_t RunInChild(const ChildSteps& c, int64_t killAt, bool withStep = true)
{
    int fds[2];
    if (pipe(fds) != 0)
        return -2;
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        alarm(60);
        int64_t changes = -3;
        if (ProjektInfo* p = c.open()) {
            if (c.prepare)
                c.prepare(p);
            if (withStep) {
                gChanges = 0;
                gKillAt = killAt;
                SetFileFaultHook(&KillHook);
                const int done = c.step(p);
                SetFileFaultHook(nullptr);
                changes = done ? gChanges : -4;
            } else {
                WriteAllPagesForProjekt(p);
                changes = 0;
            }
        }
        (void)!write(fds[1], &changes, sizeof changes);
        _exit(0);
    }
    close(fds[1]);
    int64_t changes = -1;
    if (read(fds[0], &changes, sizeof changes) != sizeof changes)
        changes = -1;
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (killAt > 0 && WIFEXITED(status) && WEXITSTATUS(status) == kKilledStatus)
        return -1;
    return changes;
}

}  // namespace killpoints
