/*
 * Checks how the store is brought up by InitPrim and taken down by ExitPrim, and what state lies
 * between them. The fixture notes the bytes held per memory type before each of its tests and
 * compares them again after ExitPrim, so a leak fails the test that caused it. SysBase is the
 * shared sign of an open store: null before InitPrim and after ExitPrim, and dereferenced only in
 * between. The settings reader is run after InitPrim, because it replaces some start values and
 * keeps the rest. The folder helpers are tested without opening the store.
 */
#include "BuildPaths.h"
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/testing/TestFolders.h"
#include "platform/testing/TestUiBridge.h"
#include "store/AppProfile.h"
#include "store/Settings.h"
#include "store/Alloc.h"
#include "store/PageCache.h"
#include "store/Prim.h"
#include "store/SystemBase.h"

namespace {

// Counts by following ln_Succ. The node whose own ln_Succ is null is the end marker and is not
// counted, so an empty list gives 0 and a list with two pages gives 2.
int CountNodes(const ListHeader& list)
{
    int n = 0;
    for (Node* node = ListHead(&list); node->ln_Succ; node = node->ln_Succ)
        ++n;
    return n;
}

class PrimTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The byte counts taken next are a fair baseline only while the store is closed.
        ASSERT_EQ(SysBase, nullptr) << "a previous test left the store open";
        for (int32_t t = 0; t < MemTypeCount; ++t)
            before[t] = GetMemTypeBytes(t);
    }
    void TearDown() override
    {
        // Runs even when the test has already called ExitPrim or stopped at a failed ASSERT, so a
        // failing test does not leave the store open for the next one.
        ExitPrim();
        EXPECT_EQ(SysBase, nullptr);
        // Everything InitPrim took went back.
        for (int32_t t = 0; t < MemTypeCount; ++t)
            EXPECT_EQ(GetMemTypeBytes(t), before[t]) << "type " << t;
    }

    // Must stay declared before use, which is built from it: members are constructed in
    // declaration order and destroyed in reverse.
    TestUiBridge ui;
    ScopedUiBridge use{ui};
    // Bytes per memory type at SetUp, indexed by type. Tests compare against these figures because
    // the absolute counts need not start at 0.
    int64_t before[MemTypeCount];
};

TEST_F(PrimTest, RootRecordStartsEmptyWithItsStartValues)
{
    // The store starts on its own: the engine's start values are the program's business
    // (set right after this call), not a hook of the store's.
    const int started = InitPrim();
    ASSERT_EQ(started, 1);
    SystemBase* sb = SysBase;
    ASSERT_NE(sb, nullptr);
    EXPECT_TRUE(ui.Events().empty()) << ui.LastText();
    // The growth must equal one SystemBase exactly. The cast keeps the comparison signed, as the
    // difference is.
    EXPECT_EQ(GetMemTypeBytes(MT_SystemBase) - before[MT_SystemBase],
              static_cast<int64_t>(sizeof(SystemBase)));

    // sb_Pages is left out because InitPrim already puts pages into it.
    const std::pair<const char*, ListHeader*> lists[] = {
        {"sb_BEPools", &sb->sb_BEPools},
        {"sb_FreeBlockEntries", &sb->sb_FreeBlockEntries},
        {"sb_PLPools", &sb->sb_PLPools},
        {"sb_FreePlayListEntries", &sb->sb_FreePlayListEntries},
        {"sb_Projekts", &sb->sb_Projekts},
        {"sb_PLProjekts", &sb->sb_PLProjekts},
        {"sb_CursorEvents", &sb->sb_CursorEvents},
        {"sb_PeakEvents", &sb->sb_PeakEvents},
    };
    for (auto [name, list] : lists) {
        EXPECT_TRUE(IsListEmpty(list)) << name;
        // In an empty list the backward link leads to the header itself. Checking it as well
        // catches a list that is only half set up, which would look empty from the front.
        EXPECT_EQ(ListTailPred(list), ListAsNode(list)) << name;
    }
    EXPECT_EQ(sb->sb_BEPoolCount, 0);
    EXPECT_EQ(sb->sb_FreeBlockEntryCount, 0);
    EXPECT_EQ(sb->sb_PLPoolCount, 0);
    EXPECT_EQ(sb->sb_FreePlayListEntryCount, 0);
    EXPECT_EQ(sb->sb_ProjektCount, 0);
    EXPECT_EQ(sb->sb_PLProjektCount, 0);
    EXPECT_EQ(sb->sb_CursorEventCount, 0);
    EXPECT_EQ(sb->sb_PeakEventCount, 0);
    EXPECT_EQ(sb->sb_ActiveProjekt, nullptr);
    EXPECT_EQ(sb->sb_LanguageDll, nullptr);
    EXPECT_EQ(sb->sb_DefaultResources, nullptr);

    // Holds only until LoadSettings runs, which raises it to 15 even with an empty file.
    EXPECT_EQ(sb->sb_MaxPages, 8);
    EXPECT_EQ(sb->sb_PageClock, 0);
    EXPECT_EQ(sb->sb_Tiled, 0);
    EXPECT_EQ(sb->sb_StripHeight, 15);
    // The number of audio devices depends on the machine, so only a negative count is wrong.
    EXPECT_GE(sb->sb_WaveInDevs, 0);
    EXPECT_GE(sb->sb_WaveOutDevs, 0);
}

TEST_F(PrimTest, CacheHoldsExactlyTwoPagesBeforeTheMaximumIsRead)
{
    ASSERT_EQ(InitPrim(), 1);
    // The counter and the links are separate records of the same thing, so both are checked.
    EXPECT_EQ(SysBase->sb_PageCount, 2);
    EXPECT_EQ(CountNodes(SysBase->sb_Pages), 2);
    EXPECT_GT(GetMemTypeBytes(MT_PageEntry), before[MT_PageEntry]);
    EXPECT_GT(GetMemTypeBytes(MT_PageMemory), before[MT_PageMemory]);
}

TEST_F(PrimTest, SettingsGetTheStoreStartValues)
{
    ASSERT_EQ(InitPrim(), 1);
    // A reference to the global block; the table below copies its values, so InitPrim has to run
    // first.
    const SettingsBlock& s = Settings;
    struct Case {
        const char* key;
        int64_t value;
        int64_t start;
    };
    const Case cases[] = {
        {"FadeStartFaktor", s.FadeStartFaktor, 100},
        {"FadeEndFaktor", s.FadeEndFaktor, 100},
        {"ResaAlgorithmus", s.ResaAlgorithmus, 1},
        {"HallAnteil", s.HallAnteil, 80},
        {"HallDecay", s.HallDecay, 100},
        {"HallRaum", s.HallRaum, 100},
        {"EchoDelay", s.EchoDelay, 300},
        {"EchoDecay", s.EchoDecay, 80},
        {"LowPassCenter", s.LowPassCenter, 4000},
        {"HighPassCenter", s.HighPassCenter, 1000},
        {"BandPassCenter", s.BandPassCenter, 2000},
        {"BandPassWidth", s.BandPassWidth, 1000},
        {"ObjectReplaceFlags", s.ObjectReplaceFlags, 64},
        {"NewVipFlags", s.NewVipFlags, 136},
        {"ssb_ObjectMoveTimeInSamples0", s.ssb_ObjectMoveTimeInSamples0, 4410},
        {"ssb_ObjectMoveTimeInSamples1", s.ssb_ObjectMoveTimeInSamples1, 8820},
        {"Spurenzahl", s.Spurenzahl, 2},
        {"ObjectDef1", s.ObjectDef1, 5715},
        {"ObjectDef2", s.ObjectDef2, 4098},
        {"MouseModeOld", s.MouseModeOld, 0},
        {"MouseMode", s.MouseMode, 2054},
        {"Record/Samplingrate", s.RecordSamplingrate, 44100},
        {"Record/8Bit", s.Record8Bit, 0},
        {"SyncSMPTEType", s.SyncSMPTEType, 4},
        {"DitherFlags", s.DitherFlags, 3},
        {"BackGround", s.BackGround, 11834227},
        {"OsciGridColor", s.OsciGridColor, 12632256},
        {"OsciWaveColor", s.OsciWaveColor, 65280},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.value, c.start) << c.key;
    // Kept out of the table, whose int64_t columns cannot hold a fraction.
    EXPECT_FLOAT_EQ(s.DitherBits, 0.5f);

    // Imports start among the program's tutorial projects, or in the user's documents folder
    // when there are none; everything written starts in the user's documents folder, never in
    // the program's own (read-only once installed).
    const std::string tutorial = MakeTutorialFolder(GetProgramFolder());
    // The expected folder follows what is on disk, so the test works with or without the tutorial
    // projects.
    EXPECT_EQ(s.ImportDirectory, std::filesystem::is_directory(tutorial) ? tutorial : GetDocumentsFolder());
    for (const char* folder : {s.HDDirectory, s.AltHDDirectory, s.VipDirectory, s.RamDirectory, s.AltRamDirectory})
        EXPECT_EQ(folder, GetDocumentsFolder());
}

TEST_F(PrimTest, ExitPrimFreesEveryPageAndClearsThePointer)
{
    ASSERT_EQ(InitPrim(), 1);
    // More pages than the start: ExitPrim takes them all.
    ASSERT_NE(AllocPageEntry(1), nullptr);
    ASSERT_NE(AllocPageEntry(1), nullptr);
    // Two pages from InitPrim and one from each AllocPageEntry call: 2 + 1 + 1 = 4.
    EXPECT_EQ(CountNodes(SysBase->sb_Pages), 4);
    ExitPrim();
    EXPECT_EQ(SysBase, nullptr);
    // TearDown compares every type again; checking here ties a leak to the first ExitPrim call.
    for (int32_t t : {MT_SystemBase, MT_PageEntry, MT_PageMemory})
        EXPECT_EQ(GetMemTypeBytes(t), before[t]) << "type " << t;
    ExitPrim(); // a second call finds nothing to do
    EXPECT_TRUE(ui.Events().empty()) << ui.LastText();
}

TEST_F(PrimTest, SettingsFileWithoutKeysKeepsTheStartValues)
{
    // The settings reader runs after InitPrim and keeps every start value the file lacks; the
    // page maximum comes from the reader's own default.
    const std::string dirFolder = MakeTestFolder("zub_prim_");
    ASSERT_FALSE(dirFolder.empty());
    const char* dir = dirFolder.c_str();
    const std::string ini = std::string(dir) + "/empty.ini";
    // Opening for writing and closing at once leaves a file of zero bytes, so no key can be found
    // in it.
    std::fclose(std::fopen(ini.c_str(), "w"));
    // The settings path outlives the test, so it is put back before the folder is removed; later
    // tests would otherwise look for a deleted file.
    const std::string previousPath = GetSettingsPath();
    SetSettingsPath(ini.c_str());

    ASSERT_EQ(InitPrim(), 1);
    LogFont font;
    LoadSettings("Font", font, 1024, 768);
    EXPECT_EQ(Settings.HallAnteil, 80);
    EXPECT_EQ(Settings.EchoDelay, 300);
    EXPECT_EQ(Settings.RecordSamplingrate, 44100);
    EXPECT_EQ(SysBase->sb_MaxPages, 15);
    EXPECT_EQ(SysBase->sb_PageCount, 2); // the maximum makes no pages by itself

    SetSettingsPath(previousPath.c_str());
    std::filesystem::remove_all(dir);
}

// A plain TEST, since these helpers need neither the store nor the fixture's byte counts.
TEST(PrimFolders, TutorialAndRapFoldersSitInTheProgramFolder)
{
    EXPECT_EQ(MakeRapFolder("/opt/Tools/"), "/opt/Tools/RAP/");
    EXPECT_EQ(MakeTutorialFolder("/opt/Tools/"), "/opt/Tools/Tutorial/");
    // A missing trailing slash is added and an existing one is not doubled, so "/" gives
    // "/Tutorial/".
    EXPECT_EQ(MakeRapFolder("/opt/Tools"), "/opt/Tools/RAP/");
    EXPECT_EQ(MakeTutorialFolder("/"), "/Tutorial/");

    // The program's folder is the data folder of the build tree or installation it runs from,
    // wherever that lies: it holds the tips and the room types.
    const std::string folder = GetProgramFolder();
    // The file name is appended directly, so this also relies on GetProgramFolder ending in a
    // separator.
    EXPECT_TRUE(std::filesystem::exists(folder + "tips.txt")) << folder;
    EXPECT_TRUE(std::filesystem::exists(folder + "Kirche.rms")) << folder;
}

} // namespace
