// Linked into every test executable: before any test runs, the folders where the program
// keeps settings, desktop entries, internal projects, placement plans and new projects (the home folder) are
// moved into the build tree, so a test run never reads or changes the developer's own; the
// temporary folder (TMPDIR, which std::filesystem::temp_directory_path, ::testing::TempDir and
// Qt follow) and the runtime folder (XDG_RUNTIME_DIR) move there too, so the tests leave nothing
// in /tmp or the user's runtime folder.
//
// Each test process gets a home of its own (run-<pid>): ctest runs the cases of one executable
// side by side in separate processes, and a shared settings file or scratch file would let one
// case see or undo another's writes. The home goes when the process ends; the pictures the
// drawing tests keep for review stay in the shared test home.
#include "BuildPaths.h"
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

struct TestHome {
    std::filesystem::path folder;
    pid_t owner = 0;

    TestHome()
    {
        owner = ::getpid();
        folder = std::filesystem::path(ZUB_TEST_HOME) / ("run-" + std::to_string(owner));
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);  // left by an earlier process of this id
        for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME", "TMPDIR", "HOME"}) {
            const std::filesystem::path sub = folder / name;
            std::filesystem::create_directories(sub, ignored);
            ::setenv(name, sub.c_str(), 1);
        }
        // The runtime folder too (a session bus puts its service folder there): private to the
        // user, as the desktop's is.
        const std::filesystem::path runtime = folder / "XDG_RUNTIME_DIR";
        std::filesystem::create_directories(runtime, ignored);
        std::filesystem::permissions(runtime, std::filesystem::perms::owner_all, ignored);
        ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
        // Real CD drives stay out of the tests (the drive library is tested through the image
        // recorder; a host's drive or its absence must not change a result).
        ::setenv("ZUB_NO_CD_DRIVES", "1", 1);
    }
    ~TestHome()
    {
        // A forked child that exits normally must not take its parent's home with it.
        if (::getpid() != owner)
            return;
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
} g_testHome;

} // namespace
