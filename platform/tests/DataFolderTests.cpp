// The data folder is found from the program's own path: an installation's share/zubrano beside
// its bin/, a build tree's share/zubrano beside the program or one folder above a test program.
#include "platform/DataFolder.h"

#include "platform/testing/TestFolders.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

void MakeDataFolder(const fs::path& folder)
{
    fs::create_directories(folder / "de");
    std::ofstream(folder / "de" / "strings.txt") << "10\tWelcher ProjektTyp?\n";
}

} // namespace

TEST(DataFolderTest, FoundBesideTheProgramInAnInstallationOrABuildTree)
{
    const fs::path root = MakeTestFolder("zub_datafolder_");
    ASSERT_FALSE(root.empty());
    MakeDataFolder(root / "prefix" / "share" / "zubrano");
    MakeDataFolder(root / "build" / "share" / "zubrano");
    // A set without its string table is no data folder.
    fs::create_directories(root / "empty" / "share" / "zubrano" / "de");

    struct Case {
        const char* program;
        const char* expected;  // below root; "" none
    };
    const Case cases[] = {
        {"prefix/bin/zubrano", "prefix/share/zubrano"},
        {"build/zubrano", "build/share/zubrano"},
        {"build/shell/shell_ui_tests", "build/share/zubrano"},
        {"empty/bin/zubrano", ""},
        {"elsewhere/bin/zubrano", ""},
    };
    for (const Case& c : cases) {
        const std::string expected = *c.expected ? (root / c.expected).string() : std::string();
        EXPECT_EQ(DataFolderOf((root / c.program).string()), expected) << c.program;
    }
    EXPECT_EQ(DataFolderOf(""), "");
    fs::remove_all(root);
}

// The running test program is in a build tree: its data folder holds the program's own set.
TEST(DataFolderTest, TheRunningProgramFindsTheTreesResources)
{
    const fs::path folder = ProgramDataFolder();
    EXPECT_TRUE(fs::exists(folder / "de" / "strings.txt")) << folder;
    EXPECT_TRUE(fs::exists(folder / "tips.txt")) << folder;
}
