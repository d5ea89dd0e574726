// Kill points: a step run in a child process that is killed (SIGKILL, as by a power cut or the
// system's out-of-memory killer) just before its n-th change of a file through the file layer
// (create, write, size change, sync, replace, rename, delete). A test kills the step at each
// of its changes in turn and looks at what a restarted program would find.
#pragma once

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/FileReplacement.h"
#include "platform/Files.h"

#include <filesystem>

namespace killpoints {

// Named apart from the store's kill fixture (store/testing/KillPoints.h, which ends its child
// with an exit status): a test binary that links both must not take one's hook for the other's.
inline int gSignalKillAt = 0;
inline int gSignalChanges = 0;

inline int SignalKillHook(const char*, const char*)
{
    if (++gSignalChanges == gSignalKillAt)
        ::raise(SIGKILL);
    return 0;
}

// Runs `step` in a child killed before its `n`-th change (n >= 1). True when the child was
// killed there, false when it ended first (the step makes fewer than n changes).
inline bool RunKilledAt(int n, const std::function<void()>& step)
{
    const pid_t pid = ::fork();
    if (pid == 0) {
        gSignalKillAt = n;
        gSignalChanges = 0;
        SetFileFaultHook(SignalKillHook);
        step();
        ::_exit(0);
    }
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid)
        return false;
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

inline std::vector<std::string>* gRecord = nullptr;

inline int RecordHook(const char* op, const char* path)
{
    if (gRecord)
        gRecord->push_back(std::string(op) + " " + path);
    return 0;
}

inline int gFailAt = 0;
inline int gFailSeen = 0;

inline int FailNthHook(const char*, const char*)
{
    return ++gFailSeen == gFailAt ? 1 : 0;
}

} // namespace killpoints

// Runs `step` with its `n`-th change of a file failing (n >= 1), as a full disk or a protected
// folder fails it; every other change goes through. The failure hook is off again afterwards.
inline void RunFailingAt(int n, const std::function<void()>& step)
{
    killpoints::gFailAt = n;
    killpoints::gFailSeen = 0;
    SetFileFaultHook(killpoints::FailNthHook);
    step();
    SetFileFaultHook(nullptr);
}

// The changes of files `step` makes through the file layer, in order: "<operation> <path>".
inline std::vector<std::string> RecordFileChanges(const std::function<void()>& step)
{
    std::vector<std::string> changes;
    killpoints::gRecord = &changes;
    SetFileFaultHook(killpoints::RecordHook);
    step();
    SetFileFaultHook(nullptr);
    killpoints::gRecord = nullptr;
    return changes;
}

// Whether every file put in another's place ("replace <target>") was forced onto the disk
// ("sync") after its last write: a replacement that skips the sync can put an empty file in
// the target's place after a power cut. The temporary files of a target are those beside it
// whose names are temporary names for it.
inline bool SyncedBeforeReplaced(const std::vector<std::string>& changes)
{
    std::vector<std::string> unsynced; // paths written since their last sync
    auto drop = [&](const std::string& path) {
        for (size_t i = 0; i < unsynced.size(); ++i)
            if (unsynced[i] == path)
                unsynced.erase(unsynced.begin() + long(i--));
    };
    for (const std::string& c : changes) {
        const size_t space = c.find(' ');
        const std::string op = c.substr(0, space), path = c.substr(space + 1);
        if (op == "write" || op == "create" || op == "setsize")
            unsynced.push_back(path);
        else if (op == "sync")
            drop(path);
        else if (op == "replace")
            for (const std::string& u : unsynced) {
                const std::filesystem::path temp(u), target(path);
                if (temp.parent_path() == target.parent_path() &&
                    IsReplacementTempNameOf(temp.filename().string(), target.filename().string()))
                    return false; // a temporary file of this target, written and not synced
            }
    }
    return true;
}

// The temporary files of replacements in `folder` (not below it): none is left after a
// replacement that ended, however it ended.
inline std::vector<std::string> TemporaryFilesIn(const std::string& folder)
{
    std::vector<std::string> found;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(folder, ec))
        if (IsReplacementTempName(e.path().filename().string()))
            found.push_back(e.path().filename().string());
    return found;
}

// Kills `step` at each of its changes in turn and once lets it end, calling `check(n)` after
// each run (n the change it was killed before, 0 for the run that ended). `prepare` puts the
// files back before each run. Returns the number of kill points (at least 1 for a step that
// changes any file).
inline int ForEachKillPoint(const std::function<void()>& prepare, const std::function<void()>& step,
                            const std::function<void(int)>& check)
{
    int n = 1;
    for (;; ++n) {
        prepare();
        if (!killpoints::RunKilledAt(n, step))
            break;
        check(n);
    }
    check(0);
    return n - 1;
}
