// Linked into every test executable: before any test runs, the folders where the program
// keeps settings, desktop entries, internal projects and new projects (the home folder) are
// moved into the build tree, so a
// test run never reads or changes the developer's own; the temporary folder (TMPDIR, which
// std::filesystem::temp_directory_path and Qt follow) moves there too, so the tests leave
// nothing in /tmp.
#include "BuildPaths.h"
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

struct TestHome {
    TestHome()
    {
        const std::string home = ZUB_TEST_HOME;
        for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "TMPDIR", "HOME"}) {
            std::string folder = home + "/" + name;
            std::error_code ignored;
            std::filesystem::create_directories(folder, ignored);
            ::setenv(name, folder.c_str(), 1);
        }
        // Real CD drives stay out of the tests (the drive library is tested through the image
        // recorder; a host's drive or its absence must not change a result).
        ::setenv("ZUB_NO_CD_DRIVES", "1", 1);
    }
} g_testHome;

} // namespace
