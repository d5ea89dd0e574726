// The framework's profile (the recent-file list) is written like every settings file: in one
// replacement, so a run killed at any change of the write leaves the old list or the new one,
// and nothing beside the file that the start-up clean-up does not remove.
#include "platform/FileReplacement.h"
#include "platform/testing/KillPoints.h"
#include "platform/testing/TestFolders.h"
#include "platform/ui/WinApp.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Saves the recent-file list through the application object, kills that save at one file change
// after another, and checks what is left on disk. RecentFiles reads the list back as the program
// would, while ReadText gives the raw bytes, used to put the old file back before each round and
// to look for a key outside the list.
std::string ReadText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A new application object loads the list on each call, so the result comes from the file and not
// from what a saving object still holds in memory.
std::vector<std::string> RecentFiles(const std::string& ini)
{
    CWinApp app("zubrano");
    app.SetFrameworkProfilePath(QString::fromStdString(ini));
    app.LoadStdProfileSettings(4);
    std::vector<std::string> files;
    for (int i = 0; i < app.GetRecentFileCount(); ++i)
        files.push_back(app.GetRecentFile(i).toStdString());
    return files;
}

TEST(RecentFileList, IsWrittenInOneReplacementThatAKillAtAnyChangeLeavesWholeAndAlone)
{
    const std::string folder = MakeTestFolder("recent");
    ASSERT_FALSE(folder.empty());
    const std::string ini = folder + "/zubrano-framework.ini";
    // As earlier versions wrote it (the section's blanks escaped).
    std::ofstream(ini) << "[General]\nkept=1\n\n[Recent%20File%20List]\nFile1=/songs/a.hdp\nFile2=/songs/b, live.VIP\n";
    const std::string old = ReadText(ini);
    const std::vector<std::string> oldList = {"/songs/a.hdp", "/songs/b, live.VIP"};
    ASSERT_EQ(RecentFiles(ini), oldList);

    const auto save = [&] {
        CWinApp app("zubrano");
        app.SetFrameworkProfilePath(QString::fromStdString(ini));
        app.LoadStdProfileSettings(4);
        app.AddToRecentFileList("/songs/c.wav");
        app.SaveStdProfileSettings();
    };
    const std::vector<std::string> changes = RecordFileChanges(save);
    bool replaced = false;
    for (const std::string& change : changes)
        replaced = replaced || change == "replace " + ini;
    EXPECT_TRUE(replaced) << "the list is not written through the replacement helper";

    const std::vector<std::string> newList = {"/songs/c.wav", "/songs/a.hdp", "/songs/b, live.VIP"};
    int kills = 0;
    for (int n = 1;; ++n) {
        SCOPED_TRACE(n);
        // An earlier round may have got as far as the new list, so each starts again from the old
        // bytes. The temporary stream closes at the end of the statement, which completes the file
        // before the save runs.
        std::ofstream(ini, std::ios::binary | std::ios::trunc) << old;
        if (!killpoints::RunKilledAt(n, save))
            break;
        // The loop stops only when RunKilledAt returns false; this bound ends the test if that
        // never happens.
        ASSERT_LT(n, 100);
        ++kills;
        RemoveStaleReplacements(folder.c_str());
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder))
            names.push_back(entry.path().filename().string());
        EXPECT_EQ(names, std::vector<std::string>{"zubrano-framework.ini"}) << "a killed write leaves nothing beside it";
        const std::vector<std::string> list = RecentFiles(ini);
        EXPECT_TRUE(list == oldList || list == newList) << list.size();
    }
    // If the very first call returned false, no check in the loop would have run.
    EXPECT_GT(kills, 0);

    // The loop accepts either list, so a save that never changed anything would pass it; an
    // undisturbed save has to give the new one.
    save();
    EXPECT_EQ(RecentFiles(ini), newList);
    EXPECT_NE(ReadText(ini).find("kept=1"), std::string::npos) << "the file's other keys stay";
    fs::remove_all(folder);
}

} // namespace
