#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/testing/TestFolders.h"
#include "platform/Files.h"
#include "platform/Profile.h"

namespace fs = std::filesystem;

namespace {

class ProfileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = MakeTestFolder("zub-ini-");
        ASSERT_FALSE(dir.empty());
        ini = dir + "/zubrano.ini";
    }
    void TearDown() override
    {
        std::error_code ec;
        fs::permissions(ini, fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(dir, ec);
    }
    void Make(const std::string& content) const { std::ofstream(ini, std::ios::binary) << content; }
    std::string Content() const
    {
        std::ifstream in(ini, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    std::string Get(const char* section, const char* key, const char* def = "<def>") const
    {
        return ProfileGetString(section, key, def, ini.c_str());
    }
    int FilesInDir() const
    {
        int n = 0;
        for ([[maybe_unused]] auto& e : fs::directory_iterator(dir))
            ++n;
        return n;
    }
    std::string dir, ini;
};

TEST_F(ProfileTest, MissingFileSectionOrKeyGivesTheDefault)
{
    EXPECT_EQ(Get("Factors", "HallAnteil"), "<def>");
    EXPECT_EQ(ProfileGetString("Factors", "HallAnteil", nullptr, ini.c_str()), "");
    EXPECT_EQ(ProfileGetInt("Factors", "HallAnteil", 80, ini.c_str()), 80);
    EXPECT_DOUBLE_EQ(ProfileGetDouble("Sync", "DitherBits", 0.5, ini.c_str()), 0.5);
    Make("[Factors]\nEchoDelay=300\n");
    EXPECT_EQ(Get("Paths", "EchoDelay"), "<def>");
    EXPECT_EQ(Get("Factors", "EchoDecay"), "<def>");
    EXPECT_FALSE(fs::exists(dir + "/missing.ini"));
}

TEST_F(ProfileTest, SectionsAndKeysMatchWithoutCaseAndValuesAreTrimmed)
{
    Make("; the program's settings\r\n"
         "[Factors]\r\n"
         "  HallAnteil =  80  \r\n"
         "Name=\"  quoted  \"\r\n"
         "Single='x'\r\n"
         "Half=\"open\r\n"
         "Empty=\r\n"
         "[factors]\r\n"
         "HallAnteil=99\r\n"
         "[ Paths ]\r\n"
         "HDDirectory=/home/u/Audio\r\n");
    EXPECT_EQ(Get("FACTORS", "hallanteil"), "80");
    EXPECT_EQ(Get("Factors", "Name"), "  quoted  ");
    EXPECT_EQ(Get("Factors", "Single"), "x");
    EXPECT_EQ(Get("Factors", "Half"), "\"open");
    EXPECT_EQ(Get("Factors", "Empty"), "");
    EXPECT_EQ(Get("paths", "hddirectory"), "/home/u/Audio");

    char small[6];
    EXPECT_EQ(ProfileGetString("Paths", "HDDirectory", "", small, sizeof small, ini.c_str()), 5);
    EXPECT_STREQ(small, "/home");
}

TEST_F(ProfileTest, IntegerReadsTakeTheLeadingDigits)
{
    const struct {
        const char* value;
        long expected;
    } cases[] = {
        {"123", 123}, {"  42  ", 42}, {"12abc", 12}, {"abc", 0}, {"-7", -7}, {"+5", 5},
        {"0x10", 0},  {"4294967295", -1}, {"", 77},  // an empty value gives the default
    };
    std::string text = "[Test]\n";
    // Keys are appended piece by piece: g++ 12 at -O3 warns wrongly about "literal" + string.
    for (size_t i = 0; i < std::size(cases); ++i)
        text.append("k").append(std::to_string(i)).append("=").append(cases[i].value).append("\n");
    Make(text);
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(ProfileGetInt("Test", std::string("K").append(std::to_string(i)).c_str(), 77, ini.c_str()),
                  cases[i].expected)
            << "value \"" << cases[i].value << "\"";
    EXPECT_EQ(ProfileGetInt("Test", "missing", 77, ini.c_str()), 77);
}

TEST_F(ProfileTest, WritesReplaceInPlaceAndKeepEverythingElse)
{
    Make("; comment stays\n[Factors]\nHallAnteil=80\nEchoDelay=300\n\n[Paths]\nVipDirectory=/v\n");
    ASSERT_EQ(ProfileWriteString("factors", "HALLANTEIL", "70", ini.c_str()), 1);
    ASSERT_EQ(ProfileWriteInt("Factors", "NewKey", 12345678, ini.c_str()), 1);
    ASSERT_EQ(ProfileWriteDouble("Sync", "DitherBits", 1.5, ini.c_str()), 1);
    EXPECT_EQ(Content(), "; comment stays\n[Factors]\nHallAnteil=70\nEchoDelay=300\nNewKey=12345678\n\n"
                         "[Paths]\nVipDirectory=/v\n\n[Sync]\nDitherBits=1.500000\n");
    EXPECT_DOUBLE_EQ(ProfileGetDouble("Sync", "DitherBits", 0, ini.c_str()), 1.5);
    EXPECT_EQ(ProfileGetInt("Factors", "NewKey", 0, ini.c_str()), 12345678);

    // A null value deletes the key, a null key the whole section.
    ASSERT_EQ(ProfileWriteString("Factors", "EchoDelay", nullptr, ini.c_str()), 1);
    ASSERT_EQ(ProfileWriteString("PATHS", nullptr, nullptr, ini.c_str()), 1);
    EXPECT_EQ(Content(), "; comment stays\n[Factors]\nHallAnteil=70\nNewKey=12345678\n\n"
                         "[Sync]\nDitherBits=1.500000\n");
    EXPECT_EQ(Get("Paths", "VipDirectory"), "<def>");
    // Deleting what is not there changes nothing and is no failure.
    ASSERT_EQ(ProfileWriteString("Nothing", nullptr, nullptr, ini.c_str()), 1);
    ASSERT_EQ(ProfileWriteString("Factors", "nothing", nullptr, ini.c_str()), 1);
    ASSERT_EQ(ProfileWriteString("Nothing", nullptr, nullptr, (dir + "/new.ini").c_str()), 1);
    EXPECT_FALSE(fs::exists(dir + "/new.ini"));
    EXPECT_EQ(FilesInDir(), 1) << "no temporary file is left behind";
}

TEST_F(ProfileTest, NewFileIsCreatedAndFoundWithoutCase)
{
    ASSERT_EQ(ProfileWriteString("Tip", "TipPos", "17", ini.c_str()), 1);
    EXPECT_EQ(Content(), "[Tip]\nTipPos=17\n");
    EXPECT_EQ(ProfileGetInt("TIP", "tippos", 0, (dir + "/ZUBRANO.INI").c_str()), 17);
    ASSERT_EQ(ProfileWriteString("Tip", "TipPos", "18", (dir + "/ZUBRANO.INI").c_str()), 1);
    EXPECT_EQ(FilesInDir(), 1);
    EXPECT_EQ(Content(), "[Tip]\nTipPos=18\n");
}

TEST_F(ProfileTest, BytesThatAreNotUtf8AreWindows1252)
{
    Make("[Infos]\nIART=M\xFCller \x80 \x93x\x94\nICMT=Gr\xC3\xBC\xC3\x9F" "e\n[\xC4nderung]\nk=1\n");
    EXPECT_EQ(Get("Infos", "IART"), "Müller € “x”");
    EXPECT_EQ(Get("Infos", "ICMT"), "Grüße");
    EXPECT_EQ(Get("Änderung", "k"), "1");
    // Rewriting the file stores it as UTF-8.
    ASSERT_EQ(ProfileWriteString("Infos", "ICOP", "©", ini.c_str()), 1);
    EXPECT_EQ(Content(), "[Infos]\nIART=Müller € “x”\nICMT=Grüße\nICOP=©\n[Änderung]\nk=1\n");
}

TEST_F(ProfileTest, ValuesCannotBreakTheFileApart)
{
    ASSERT_EQ(ProfileWriteString("Infos", "ICMT", "line1\n[Factors]\nHallAnteil=0", ini.c_str()), 1);
    EXPECT_EQ(Get("Factors", "HallAnteil"), "<def>");
    EXPECT_EQ(Get("Infos", "ICMT"), "line1 [Factors] HallAnteil=0");
    EXPECT_EQ(ProfileWriteString("Infos", "a=b", "x", ini.c_str()), 0);
    EXPECT_EQ(ProfileWriteString("Infos", "a\nb", "x", ini.c_str()), 0);
    EXPECT_EQ(ProfileWriteString(nullptr, "a", "x", ini.c_str()), 0);
}

TEST_F(ProfileTest, ReadOnlyFileIsNotWritten)
{
    Make("[Factors]\nHallAnteil=80\n");
    ASSERT_EQ(FileSetAttributes(ini.c_str(), FileAttrReadOnly), 1);
    EXPECT_EQ(ProfileWriteString("Factors", "HallAnteil", "10", ini.c_str()), 0);
    EXPECT_EQ(Content(), "[Factors]\nHallAnteil=80\n");
    EXPECT_EQ(FilesInDir(), 1);
}

TEST_F(ProfileTest, ChangesByOthersAreSeen)
{
    Make("[A]\nk=1\n");
    EXPECT_EQ(Get("A", "k"), "1");
    Make("[A]\nk=2\n"); // same size, written within the same second
    EXPECT_EQ(Get("A", "k"), "2");
    fs::remove(ini);
    EXPECT_EQ(Get("A", "k"), "<def>");
}

// A write goes to a new file that replaces the old one in one rename: the old file's
// inode is gone, and a link or other process holding the old file sees it whole.
TEST_F(ProfileTest, WriteReplacesTheFileAtomically)
{
    Make("[A]\nk=1\n");
    fs::create_hard_link(ini, dir + "/snapshot");
    ASSERT_EQ(ProfileWriteString("A", "k", "2", ini.c_str()), 1);
    std::ifstream old(dir + "/snapshot");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(old), {}), "[A]\nk=1\n");
    EXPECT_EQ(Content(), "[A]\nk=2\n");
}

TEST_F(ProfileTest, UnreadableFileIsNotReplaced)
{
    // A folder where the file should be: reads give defaults, writes fail and leave it.
    fs::create_directory(ini);
    EXPECT_EQ(Get("A", "k"), "<def>");
    EXPECT_EQ(ProfileWriteString("A", "k", "1", ini.c_str()), 0);
    EXPECT_TRUE(fs::is_directory(ini));
}

// A writer of a whole file may call writers of its parts that batch on their own: the file
// is still replaced once, at the outermost end, and a batch of another file keeps to itself.
TEST_F(ProfileTest, NestedBatchesReplaceEachFileOnceAtTheOutermostEnd)
{
    Make("[A]\nk=1\n");
    const std::string other = dir + "/other.ini";
    const long before = ProfileFilesWritten();
    ProfileBeginBatch(ini.c_str());
    ASSERT_EQ(ProfileWriteString("A", "k", "2", ini.c_str()), 1);
    ProfileBeginBatch(ini.c_str());
    ASSERT_EQ(ProfileWriteString("B", "x", "3", ini.c_str()), 1);
    ProfileBeginBatch(other.c_str());
    ASSERT_EQ(ProfileWriteString("O", "y", "4", other.c_str()), 1);
    EXPECT_EQ(ProfileEndBatch(), 1); // other.ini
    EXPECT_EQ(ProfileEndBatch(), 1); // the inner batch of the settings file
    EXPECT_EQ(ProfileFilesWritten() - before, 1);
    EXPECT_EQ(Content(), "[A]\nk=1\n");
    ASSERT_EQ(ProfileWriteString("C", "z", "5", ini.c_str()), 1);
    EXPECT_EQ(ProfileEndBatch(), 1);
    EXPECT_EQ(ProfileFilesWritten() - before, 2);
    EXPECT_EQ(Content(), "[A]\nk=2\n\n[B]\nx=3\n\n[C]\nz=5\n");
    EXPECT_EQ(ProfileGetString("O", "y", "", other.c_str()), "4");
    EXPECT_EQ(ProfileEndBatch(), 1); // an end without a begin changes nothing
}

// A full disk (at the write, the sync or the rename) or a read-only mount: the write says
// so and the old file stays whole, with no temporary file left beside it.
TEST_F(ProfileTest, FailedReplaceKeepsTheOldFileAndSaysSo)
{
    static const char* failing = nullptr;
    SetFileFaultHook([](const char* operation, const char*) {
        return failing && std::strcmp(operation, failing) == 0 ? 1 : 0;
    });
    for (const char* operation : {"write", "sync", "replace"}) {
        SCOPED_TRACE(operation);
        Make("[A]\nk=1\n");
        failing = operation;
        EXPECT_EQ(ProfileWriteString("A", "k", "2", ini.c_str()), 0);
        ProfileBeginBatch(ini.c_str());
        ProfileWriteString("A", "k", "3", ini.c_str());
        EXPECT_EQ(ProfileEndBatch(), 0);
        failing = nullptr;
        EXPECT_EQ(Content(), "[A]\nk=1\n");
        EXPECT_EQ(FilesInDir(), 1);
    }
    SetFileFaultHook(nullptr);

    FileFailNthWrite(1);
    EXPECT_EQ(ProfileWriteString("A", "k", "4", ini.c_str()), 0);
    FileFailNthWrite(0);
    EXPECT_EQ(Content(), "[A]\nk=1\n");

    FileSimulateReadOnlyMount(dir.c_str());
    EXPECT_EQ(ProfileWriteString("A", "k", "5", ini.c_str()), 0);
    FileSimulateReadOnlyMount(nullptr);
    EXPECT_EQ(Content(), "[A]\nk=1\n");
    EXPECT_EQ(FilesInDir(), 1);
}

} // namespace
