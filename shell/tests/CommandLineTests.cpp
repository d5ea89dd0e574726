// The command line: files to open and "/REGION:" ranges applied to the project opened last.
#include "platform/testing/TestFolders.h"
#include "shell/CommandLine.h"

#include "store/Projekt.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

// Files the fake opener knows, by their last path component, with their project lengths.
std::map<std::string, std::unique_ptr<ProjektInfo>> g_projects;
// The fakes log their calls here in call order, for the tests to compare with what they expect.
std::vector<std::string> g_opened;
std::vector<std::pair<int32_t, int32_t>> g_shown;

// The opener is handed absolute paths while g_projects is keyed by bare file names. A path without
// a slash comes back whole.
std::string BaseName(const std::string& path)
{
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Logs the path before the lookup, so failed attempts show up in g_opened too. A name not in
// g_projects gives null, which stands for a file that does not open; a project found stays owned
// by the map.
ProjektInfo* FakeOpen(const char* path)
{
    g_opened.push_back(path);
    auto it = g_projects.find(BaseName(path));
    return it == g_projects.end() ? nullptr : it->second.get();
}

void FakeShow(ProjektInfo*, int32_t left, int32_t right)
{
    g_shown.emplace_back(left, right);
}

class CommandLineTest : public ::testing::Test {
protected:
    // The fakes are free functions that work on globals, so each test has to begin by emptying
    // what the previous one left.
    void SetUp() override
    {
        g_projects.clear();
        g_opened.clear();
        g_shown.clear();
        Add("a.hdp", 1000);
        Add("b.wav", 50000);
        m_actions.OpenFile = FakeOpen;
        m_actions.ShowRange = FakeShow;
    }
    // The map owns the project. Adding the same name again destroys the earlier one, and pointers
    // to it become invalid.
    ProjektInfo* Add(const std::string& name, int32_t length)
    {
        auto p = std::make_unique<ProjektInfo>();
        p->pi_Length = length;
        ProjektInfo* raw = p.get();
        g_projects[name] = std::move(p);
        return raw;
    }
    // Use only names that were added: operator[] inserts an empty entry for an unknown name and
    // the result is null.
    ProjektInfo* P(const std::string& name) { return g_projects[name].get(); }
    CommandLineActions m_actions;
};

// The slash, the word and the colon are all required, but case does not matter and blanks around
// the numbers are accepted. A number too large for 64 bits stops at INT64_MAX instead of wrapping.
TEST(CommandLineParse, RegionArguments)
{
    struct Case {
        const char* arg;
        bool isRegion;
        int64_t start;
        int64_t length;
    } cases[] = {
        {"/REGION:500,0", true, 500, 0},
        {"/region:12,34", true, 12, 34},
        {"/ReGiOn: 7 , 8", true, 7, 8},
        {"/REGION:100", true, 100, 0},   // no comma: to the end
        {"/REGION:x,5", true, 0, 5},     // nothing readable: 0
        {"/REGION:-3,-4", true, -3, -4},
        {"/REGION:99999999999999999999999,1", true, INT64_MAX, 1},
        {"/REGION", false, 0, 0},
        {"REGION:1,2", false, 0, 0},
        {"/REGIO:1,2", false, 0, 0},
        {"song.wav", false, 0, 0},
    };
    for (const Case& c : cases) {
        // No case expects -99, so an output that was not written is noticed. For arguments that
        // are no region the outputs are not checked.
        int64_t start = -99;
        int64_t length = -99;
        EXPECT_EQ(ParseRegionArgument(c.arg, &start, &length), c.isRegion) << c.arg;
        if (c.isRegion) {
            EXPECT_EQ(start, c.start) << c.arg;
            EXPECT_EQ(length, c.length) << c.arg;
        }
    }
}

// The region comes in as 64-bit start and length and leaves as 32-bit borders inside the project.
// With length 1000, a start of 5000 falls back to 0 and a length of 0 then reaches to 1000.
// INT64_MAX for both must give the whole project, although their sum does not fit 64 bits.
TEST(CommandLineParse, RegionFitsTheProjekt)
{
    struct Case {
        int32_t projectLength;
        int64_t start, length;
        int32_t left, right;
    } cases[] = {
        {1000, 500, 0, 500, 1000},      // length 0: to the end
        {1000, 100, 200, 100, 300},
        {1000, 1000, 10, 0, 10},        // start at the end: from 0
        {1000, 5000, 0, 0, 1000},
        {1000, 100, 5000, 100, 1000},   // too long: to the end
        {1000, 0, -5, 0, 1000},         // negative length: to the end
        {1000, -50, 20, 0, 20},         // negative start: from 0
        {1000, INT64_MAX, INT64_MAX, 0, 1000},
        {0, 10, 10, 0, 0},
    };
    for (const Case& c : cases) {
        // Not a border that any case expects, so an output left unwritten fails the test.
        int32_t left = -1;
        int32_t right = -1;
        FitRegionToProjekt(c.projectLength, c.start, c.length, &left, &right);
        EXPECT_EQ(left, c.left) << c.projectLength << " " << c.start << " " << c.length;
        EXPECT_EQ(right, c.right) << c.projectLength << " " << c.start << " " << c.length;
    }
}

TEST(CommandLineParse, OpenNothingSwitch)
{
    EXPECT_TRUE(CommandLineOpensNothing({}));
    EXPECT_TRUE(CommandLineOpensNothing({"-e"}));
    // After a dash a longer word beginning with E counts as well, which is not so after a slash.
    EXPECT_TRUE(CommandLineOpensNothing({"-Embedding", "a.hdp"}));
    EXPECT_TRUE(CommandLineOpensNothing({"/E"}));
    EXPECT_TRUE(CommandLineOpensNothing({"/e", "a.hdp"}));
    EXPECT_FALSE(CommandLineOpensNothing({"a.hdp"}));
    EXPECT_FALSE(CommandLineOpensNothing({"-x"}));
    EXPECT_FALSE(CommandLineOpensNothing({"e"}));
    // Absolute paths begin with '/' here: a path is never the switch.
    EXPECT_FALSE(CommandLineOpensNothing({"/etc/zub/a.hdp"}));
    // Begins with "/e" like the switch, so looking at the first two characters alone would wrongly
    // refuse this file.
    EXPECT_FALSE(CommandLineOpensNothing({"/export/b.wav"}));
}

TEST(CommandLineParse, LongFileNameIsAbsoluteAndNormal)
{
    // The path does not have to exist: "x/.." cancels out and "." is dropped.
    EXPECT_EQ(ExpandLongFileName("/data/x/../y/./z.wav"), "/data/y/z.wav");
    std::string rel = ExpandLongFileName("song.wav");
    ASSERT_FALSE(rel.empty());
    EXPECT_EQ(rel.front(), '/');
    EXPECT_EQ(rel.substr(rel.size() - 9), "/song.wav");

    const std::string tmplFolder = MakeTestFolder("zub_cmdline_");
    ASSERT_FALSE(tmplFolder.empty());
    const char* tmpl = tmplFolder.c_str();
    const std::string dir = tmpl;
    std::filesystem::create_directories(dir + "/Takes");
    // Created in mixed case, so the lower-case requests below match only if case is ignored, and
    // must come back in the spelling on disk.
    std::ofstream(dir + "/Takes/Song.WAV") << "x";
    EXPECT_EQ(ExpandLongFileName(dir + "/takes/./song.wav"), dir + "/Takes/Song.WAV");
    // The file does not exist, so its name stays as typed while the existing folder still gets its
    // real spelling.
    EXPECT_EQ(ExpandLongFileName(dir + "/takes/new.wav"), dir + "/Takes/new.wav");
    std::filesystem::remove_all(dir);
}

TEST_F(CommandLineTest, RegionAppliesToTheProjektOpenedBeforeIt)
{
    // The result counts opened projects, so the region argument does not add to it.
    EXPECT_EQ(ProcessCommandLine({"a.hdp", "/REGION:500,0"}, m_actions), 1);
    EXPECT_EQ(P("a.hdp")->pi_RangeInfo.ri_Left, 500);
    EXPECT_EQ(P("a.hdp")->pi_RangeInfo.ri_Right, 1000);
    EXPECT_EQ(P("a.hdp")->pi_TempFlags & TMP_FROMOUTSIDE, uint32_t(TMP_FROMOUTSIDE));
    ASSERT_EQ(g_shown.size(), 1u);
    // The range shown is the fitted one: length 0 from 500 reaches the project's end at 1000.
    EXPECT_EQ(g_shown[0], std::make_pair(500, 1000));
    ASSERT_EQ(g_opened.size(), 1u);
    EXPECT_EQ(g_opened[0].front(), '/'); // opened by its long, absolute path
}

TEST_F(CommandLineTest, TwoFilesRegionGoesToTheSecond)
{
    EXPECT_EQ(ProcessCommandLine({"a.hdp", "b.wav", "/REGION:100,200"}, m_actions), 2);
    // The first project keeps the zero range it was created with.
    EXPECT_EQ(P("a.hdp")->pi_RangeInfo.ri_Left, 0);
    EXPECT_EQ(P("a.hdp")->pi_RangeInfo.ri_Right, 0);
    EXPECT_EQ(P("b.wav")->pi_RangeInfo.ri_Left, 100);
    // Start 100 plus length 200.
    EXPECT_EQ(P("b.wav")->pi_RangeInfo.ri_Right, 300);
}

TEST_F(CommandLineTest, RegionWithoutProjektIsAFileThatFailsToOpen)
{
    // No project is open when the region comes, so it goes to the opener as a path and fails. The
    // second argument is still processed and makes the count 1.
    EXPECT_EQ(ProcessCommandLine({"/REGION:1,2", "a.hdp"}, m_actions), 1);
    ASSERT_EQ(g_opened.size(), 2u);
    // The leading slash makes the argument an absolute path already, and BaseName takes that slash
    // off.
    EXPECT_EQ(BaseName(g_opened[0]), "REGION:1,2");
    EXPECT_TRUE(g_shown.empty());
}

TEST_F(CommandLineTest, FailedFileDropsTheCurrentProjekt)
{
    // The region after a file that did not open is itself taken as a file.
    EXPECT_EQ(ProcessCommandLine({"a.hdp", "missing.wav", "/REGION:1,2"}, m_actions), 1);
    // All three arguments reached the opener, the region included.
    EXPECT_EQ(g_opened.size(), 3u);
    EXPECT_EQ(P("a.hdp")->pi_RangeInfo.ri_Right, 0);
}

TEST_F(CommandLineTest, OpenNothingSwitchOpensNothing)
{
    EXPECT_EQ(ProcessCommandLine({"-e", "a.hdp"}, m_actions), 0);
    // The file after the switch is not even tried.
    EXPECT_TRUE(g_opened.empty());
    EXPECT_EQ(ProcessCommandLine({}, m_actions), 0);
}

} // namespace
