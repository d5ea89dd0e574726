#pragma once
// The files of one hard-disk wave project, taken as a set: a step that replaces a project (an
// import or a Save As onto its name) must leave, after a kill and the next start's clean-up,
// every file of the set the old project's or every one the new project's, never a mix, and
// nothing else beside them. The project file carries the time it was written, so it is known
// by its size and the length it declares; the channel and overview files by their bytes.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <utility>
#include <string>
#include <vector>

#include "platform/testing/KillPoints.h"
#include "platform/testing/TestUiBridge.h"
#include "store/Internal.h"
#include "store/Lookup.h"
#include "store/Projekt.h"
#include "store/SystemBase.h"
#include <algorithm>

namespace projektset {

using Files = std::vector<std::vector<uint8_t>>;

// The files of `names` in `dir` (a missing one empty).
inline Files Read(const std::filesystem::path& dir, const std::vector<std::string>& names)
{
    Files now;
    for (const std::string& n : names) {
        std::ifstream in(dir / n, std::ios::binary);
        now.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return now;
}

// The length a project file declares in its wave header chunk; -1 when it has none.
inline int64_t DeclaredLength(const std::vector<uint8_t>& hdp)
{
    for (size_t i = 12; i + 16 <= hdp.size(); ++i)
        if (std::memcmp(hdp.data() + i, "SHDP", 4) == 0) {
            int64_t v = 0;
            std::memcpy(&v, hdp.data() + i + 8, 8);
            return v;
        }
    return -1;
}

inline bool IsProjektFile(const std::string& name)
{
    const std::string ext = std::filesystem::path(name).extension().string();
    return ext.size() == 4 && (ext[1] | 0x20) == 'h' && (ext[2] | 0x20) == 'd' && (ext[3] | 0x20) == 'p';
}

inline bool Same(const std::string& name, const std::vector<uint8_t>& a, const std::vector<uint8_t>& b)
{
    if (IsProjektFile(name))
        return a.size() == b.size() && DeclaredLength(a) == DeclaredLength(b);
    return a == b;
}

// 0 when the set is the old one, 1 when it is the new one, -1 for a mix (or neither).
inline int Which(const std::vector<std::string>& names, const Files& now, const Files& old, const Files& fresh)
{
    bool isOld = true, isNew = true;
    for (size_t i = 0; i < names.size(); ++i) {
        isOld = isOld && Same(names[i], now[i], old[i]);
        isNew = isNew && Same(names[i], now[i], fresh[i]);
    }
    return isOld ? 0 : isNew ? 1 : -1;
}

// The names in `dir` other than `keep`: what a step left that nobody removes.
inline std::vector<std::string> Others(const std::filesystem::path& dir, const std::vector<std::string>& keep)
{
    std::vector<std::string> found;
    for (const auto& e : std::filesystem::directory_iterator(dir)) {
        const std::string name = e.path().filename().string();
        bool kept = false;
        for (const std::string& k : keep)
            kept = kept || k == name;
        if (!kept)
            found.push_back(name);
    }
    return found;
}

// The bytes a WAV file's "data" chunk declares and the bytes the file holds behind its head:
// a header may never declare more than that.
inline bool WavDeclaresNoMoreThanItHolds(const std::vector<uint8_t>& wav)
{
    for (size_t i = 12; i + 8 <= wav.size();) {
        uint32_t size = 0;
        std::memcpy(&size, wav.data() + i + 4, 4);
        if (std::memcmp(wav.data() + i, "data", 4) == 0)
            return i + 8 + size <= wav.size();
        i += 8 + size + (size & 1);
    }
    return false;
}

// A step that puts a new project in the place of the files of a set, as a test drives it.
struct Replacement {
    std::filesystem::path dir;
    std::vector<std::string> names; // the files of the set
    std::vector<std::string> keep;  // every name that may stand in `dir` after the step (the set's too)
    Files old;                      // the set before the step
    std::function<void()> prepare;  // puts `dir` back as it was before the step
    // The step with its failAt-th write failing (0: none): true when the new project took the
    // place of the old one.
    std::function<bool(int64_t failAt)> step;
    std::function<void()> restart;        // what the next start does first (its clean-up)
    std::function<void()> close;          // closes what the step left open (no part of the step)
    std::function<void(int which)> opens; // opens the set as it stands (0 the old, 1 the new)
};

// The set the step leaves when it ends, run in a child (which closes nothing, as a killed one)
// and read after the restart. The test fails when it is not the new set or looks like the old.
inline Files NewSet(const Replacement& r)
{
    r.prepare();
    EXPECT_FALSE(killpoints::RunKilledAt(1 << 30, [&] { r.step(0); })) << "the step did not end";
    r.restart();
    const Files fresh = Read(r.dir, r.names);
    EXPECT_EQ(Which(r.names, fresh, r.old, fresh), 1);
    EXPECT_EQ(Which(r.names, r.old, r.old, fresh), 0) << "the old and the new set look alike";
    return fresh;
}

// Kills the step before each of its file changes in turn and restarts: every file of the set is
// the old one's or every one the new one's, nothing else stands beside them, and the set opens
// as what it is. Both ends occur among the kill points. The number of kill points.
inline int KillAtEveryChange(const Replacement& r, const Files& fresh)
{
    int olds = 0, news = 0;
    const int points = ForEachKillPoint(r.prepare, [&] { r.step(0); }, [&](int n) {
        SCOPED_TRACE("killed before change " + std::to_string(n));
        r.restart();
        const int which = Which(r.names, Read(r.dir, r.names), r.old, fresh);
        EXPECT_NE(which, -1) << "a mix of the old and the new project";
        (which == 1 ? news : olds) += 1;
        EXPECT_EQ(Others(r.dir, r.keep), std::vector<std::string>{});
        r.opens(which);
    });
    EXPECT_GT(points, 10);
    EXPECT_GT(olds, 0);
    EXPECT_GT(news, 0);
    return points;
}

// Fails each of the `writes` writes of the step in turn (a full disk): the set is the new one
// when the step says it placed it, else the old one; nothing else stands beside it; a failure
// is told in one box that names `userFile` and says it could not be written, and no text names a
// temporary file or an internal error code; a step that placed its project shows no box. The
// failures.
inline int FailEveryWrite(const Replacement& r, const Files& fresh, int64_t writes, TestUiBridge& ui,
                          const std::string& userFile)
{
    EXPECT_GT(writes, 5);
    int failures = 0;
    for (int64_t n = 1; n <= writes; ++n) {
        SCOPED_TRACE("write " + std::to_string(n) + " of " + std::to_string(writes) + " fails");
        r.prepare();
        ui.ClearEvents();
        const bool ok = r.step(n);
        FileFailNthWrite(0);
        const int which = Which(r.names, Read(r.dir, r.names), r.old, fresh);
        r.close();
        EXPECT_EQ(which, ok ? 1 : 0);
        EXPECT_EQ(Others(r.dir, r.keep), std::vector<std::string>{});
        const std::vector<std::string> boxes = ui.BoxTexts();
        if (ok) {
            EXPECT_EQ(boxes, std::vector<std::string>{});
        } else {
            ++failures;
            EXPECT_EQ(boxes.size(), 1u) << ::testing::PrintToString(boxes);
            for (const std::string& box : boxes) {
                EXPECT_NE(box.find(userFile), std::string::npos) << box;
                EXPECT_NE(box.find("nicht geschrieben"), std::string::npos) << box;
                EXPECT_EQ(box.find("MIOERROR"), std::string::npos) << box;
            }
        }
        EXPECT_FALSE(ui.ShownContaining(".~")) << ::testing::PrintToString(ui.Texts());
        r.opens(which);
    }
    return failures;
}

// Kills `step` before each of its file changes in turn and runs the next start's clean-up: the
// files `names` in `dir` are all the old set's or all the new one's (`mix` says what a mix would
// be), nothing else stands beside them, and both ends occur. The kill points.
inline int KillPointsLeaveOldOrNew(const std::function<void()>& prepare, const std::function<void()>& step,
                                   const std::filesystem::path& dir, const std::vector<std::string>& names,
                                   const Files& old, const Files& fresh, const char* mix)
{
    int olds = 0, news = 0;
    const int points = ForEachKillPoint(prepare, step, [&](int k) {
        SCOPED_TRACE("killed before change " + std::to_string(k));
        CleanUpAfterCrash(nullptr);
        const int which = Which(names, Read(dir, names), old, fresh);
        EXPECT_NE(which, -1) << mix;
        (which == 1 ? news : olds) += 1;
        EXPECT_EQ(Others(dir, names), std::vector<std::string>{});
    });
    EXPECT_GT(olds, 0);
    EXPECT_GT(news, 0);
    return points;
}

// The names in `dir`, sorted.
inline std::vector<std::string> NamesIn(const std::filesystem::path& dir)
{
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// A step that changes the files of several projects (their names, their channel layout), as
// the user starts it: `state` says what the folder holds (0 the old projects, 1 the new, -1
// anything else), each project opened and checked.
// The files of a folder by name, and the bytes of each, sorted by name.
using FolderFiles = std::vector<std::pair<std::string, std::vector<char>>>;

inline FolderFiles ReadFolder(const std::filesystem::path& dir)
{
    FolderFiles files;
    for (const auto& e : std::filesystem::directory_iterator(dir)) {
        std::ifstream in(e.path(), std::ios::binary);
        files.emplace_back(e.path().filename().string(),
                           std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
    }
    std::sort(files.begin(), files.end());
    return files;
}

// The folder holds these files alone.
inline void PutFolder(const std::filesystem::path& dir, const FolderFiles& files)
{
    for (const auto& e : std::filesystem::directory_iterator(dir))
        std::filesystem::remove_all(e.path());
    for (const auto& [name, bytes] : files)
        std::ofstream(dir / name, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
}

// Every project deleted, VIPs first, as the program's end leaves them.
inline void DeleteEveryProjekt()
{
    for (ListHeader* list : {&SysBase->sb_PLProjekts, &SysBase->sb_Projekts})
        while (ProjektInfo* q = ListFirst<ProjektInfo>(list))
            DeleteProjekt(q);
}

struct NamedStep {
    std::function<void()> prepare;  // the old files, nothing open
    std::function<bool()> step;     // opens the projects and takes the step: true when done
    std::function<int()> state;
    std::function<void()> closeAll; // closes every project
};

// A step over the projects of a folder: each run starts from the folder's files as they are now,
// with every project closed. The caller sets `step` and `state`.
inline NamedStep StepOverFolder(const std::filesystem::path& dir)
{
    NamedStep c;
    c.closeAll = DeleteEveryProjekt;
    c.prepare = [dir, original = ReadFolder(dir)] {
        DeleteEveryProjekt();
        PutFolder(dir, original);
    };
    return c;
}

// Fails each change of a file the step makes in turn, the program's exit run after each: the
// folder holds the old projects or the new ones, a step that says it is done left the new ones,
// and some failure leaves the old. The failures, for the record.
inline int FailAtEveryChange(const NamedStep& c)
{
    c.prepare();
    GetInternalProjektFolder();
    const size_t changes = RecordFileChanges([&] { EXPECT_TRUE(c.step()); }).size();
    c.closeAll();
    int failures = 0;
    for (size_t k = 1; k <= changes; ++k) {
        SCOPED_TRACE("change " + std::to_string(k) + " of " + std::to_string(changes) + " fails");
        c.prepare();
        GetInternalProjektFolder();
        bool done = false;
        RunFailingAt(int(k), [&] { done = c.step(); });
        c.closeAll();
        RemoveInternalProjektFolder(); // the exit finishes a step begun
        GetInternalProjektFolder();
        const int s = c.state();
        EXPECT_NE(s, -1);
        if (done)
            EXPECT_EQ(s, 1);
        else
            ++failures;
    }
    EXPECT_GT(failures, 0);
    return failures;
}

// Kills the step before each change of a file (the next start's clean-up run after each) and
// fails each change in turn (FailAtEveryChange): the folder holds the old projects or the new
// ones, both ends occur among the kill points, a step that says it is done left the new ones,
// and some failure leaves the old. The kill points and the failures, for the record.
inline std::pair<int, int> KillAndFailAtEveryChange(const NamedStep& c)
{
    int seen[2] = {0, 0};
    const int points = ForEachKillPoint(c.prepare, [&] {
        GetInternalProjektFolder(); // as at the program's start
        c.step();
    }, [&](int k) {
        SCOPED_TRACE("killed before change " + std::to_string(k));
        CleanUpAfterCrash(nullptr); // the next start
        const int s = c.state();
        EXPECT_NE(s, -1);
        if (s >= 0)
            ++seen[s];
    });
    EXPECT_GT(seen[0], 0);
    EXPECT_GT(seen[1], 1); // killed among the renames, and the run that ended
    return {points, FailAtEveryChange(c)};
}

} // namespace projektset
