// Keyboard shortcut entries: the built-in table, key names, shortcut texts and the INI form of
// the settings file and of shortcut files, which are outside input.

#include "platform/Files.h"
#include "platform/Profile.h"
#include "shell/Accel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Tests shortcut entries in three forms: the built-in table, one entry as hex text, and a whole
// table in a profile file. The file tests take a path from TempFile, fill it through WriteText or
// SaveAccelTable and read it back with ReadAccelEntries. That reader returns the entry count the
// file declares, within bounds, which can be larger than the number of entries it keeps. One test
// installs a fault hook for file operations and has to remove it again at its end.
std::string TempFile(const char* name)
{
    const std::filesystem::path folder = std::filesystem::path(::testing::TempDir()) / "accel_tests";
    std::filesystem::create_directories(folder);
    const auto path = folder / name;
    // Saving keeps foreign content of an existing file, so a leftover of an earlier run would leak
    // into the test.
    std::filesystem::remove(path);
    return path.string();
}

void WriteText(const std::string& path, const std::string& text)
{
    // The temporary stream is closed at the end of this statement, so the text is in the file when
    // the function returns.
    std::ofstream(path, std::ios::binary) << text;
}

} // namespace

TEST(AccelTable, BuiltInTableHasItsOrderAndFlags)
{
    EXPECT_EQ(DefaultAccelTable.size(), 139u);
    int characterEntries = 0;
    for (const AccelEntry& e : DefaultAccelTable) {
        EXPECT_TRUE(e.fVirt & FNOINVERT);
        // Without FVIRTKEY the key field holds a character instead of a virtual key code.
        if (!(e.fVirt & FVIRTKEY))
            ++characterEntries;
    }
    EXPECT_EQ(characterEntries, 2);
    EXPECT_EQ(AccelShortcutText(DefaultAccelTable.front()), "#");
    EXPECT_EQ(DefaultAccelTable.front().cmd, 32882);
    EXPECT_EQ(AccelShortcutText(DefaultAccelTable.back()), "Ctrl+Z");
    // The three shortcuts of Copy, in table order.
    std::vector<std::string> copy;
    for (const AccelEntry& e : DefaultAccelTable)
        if (e.cmd == 57634)
            copy.push_back(AccelShortcutText(e));
    EXPECT_EQ(copy, (std::vector<std::string>{"C", "Ctrl+C", "Ctrl+Insert"}));
    // The unreachable second binding of 33299 is not in the table at all; 33015 keeps its key.
    for (const AccelEntry& e : DefaultAccelTable)
        EXPECT_NE(e.cmd, 33299);
}

TEST(AccelTable, StoredValuesAreLowerCaseHexWithoutPrefix)
{
    // All three fields are written in hex: flags 3, key 25, and command 32784 = 0x8010.
    EXPECT_EQ(FormatAccelValue({3, 0x25, 32784}), "3 25 8010");
    EXPECT_EQ(FormatAccelValue({0xb, 0x25, 32772}), "b 25 8004");
    AccelEntry e;
    ASSERT_TRUE(ParseAccelValue("b 25 8004", e));
    EXPECT_EQ(e, (AccelEntry{0xb, 0x25, 32772}));
}

struct KeyNameCase {
    // Wider than a byte, because the cases include 0x1BF.
    uint16_t key;
    const char* name;
};

class KeyNames : public ::testing::TestWithParam<KeyNameCase> {};

TEST_P(KeyNames, NameOfVirtualKey)
{
    EXPECT_EQ(GetKeyName(GetParam().key), GetParam().name);
}

// The cases sit at the ends of the named ranges: 0x60 and 0x69 for the numeric pad, 0x70 and 0x7B
// for F 1 to F 12. The code right after them, 0x7C, already has no name.
INSTANTIATE_TEST_SUITE_P(
    AccelTable, KeyNames,
    ::testing::Values(KeyNameCase{'A', "A"}, KeyNameCase{'7', "7"}, KeyNameCase{0x25, "Cursor Left"},
                      KeyNameCase{0x0C, "Clear"}, KeyNameCase{0x21, "Page Up"}, KeyNameCase{0x60, "Numeric Pad 0"},
                      KeyNameCase{0x69, "Numeric Pad 9"}, KeyNameCase{0x6A, "'*'"}, KeyNameCase{0x6D, "'-'"},
                      KeyNameCase{0x70, "F 1"}, KeyNameCase{0x7B, "F 12"}, KeyNameCase{0xBD, "-"},
                      KeyNameCase{0xBE, "."}, KeyNameCase{0x1BF, "?"}, KeyNameCase{0xFF, "Unknown"},
                      KeyNameCase{0x7C, "Unknown"}));

TEST(AccelTable, ShortcutTextPutsCtrlAltShiftInThatOrder)
{
    EXPECT_EQ(AccelShortcutText({FVIRTKEY | FSHIFT | FCONTROL | FALT, 0x25, 1}), "Ctrl+Alt+Shft+Cursor Left");
    // A character entry without modifiers is shown as the character itself.
    EXPECT_EQ(AccelShortcutText({FNOINVERT, '?', 1}), "?");
}

TEST(AccelTable, AssignableCommandsLeaveOutFileAndWindowLists)
{
    // The first and last IDs of the three excluded blocks, 57616 to 57624, 57648 to 57663 and
    // 65280 to 65535. The accepted IDs below are their direct neighbours, plus one ordinary
    // command.
    for (unsigned id : {57616u, 57624u, 57648u, 57663u, 65280u, 65535u})
        EXPECT_FALSE(IsAssignableCommand(id)) << id;
    for (unsigned id : {32772u, 57615u, 57625u, 57647u, 57664u, 65279u})
        EXPECT_TRUE(IsAssignableCommand(id)) << id;
}

TEST(AccelFile, SavedTableLoadsBackAndAShorterOneLeavesStaleKeys)
{
    const std::string path = TempFile("roundtrip.ssc");
    // Other content of a chosen file stays.
    WriteText(path, "[Other]\nkeep=1\n");
    ASSERT_EQ(SaveAccelTable(DefaultAccelTable.data(), kDefaultAccelCount, path.c_str()), 1);
    std::vector<AccelEntry> read;
    int skipped = -1;
    ASSERT_EQ(ReadAccelEntries(path.c_str(), read, nullptr, &skipped), kDefaultAccelCount);
    EXPECT_EQ(skipped, 0);
    // With four iterators std::equal compares the lengths as well.
    EXPECT_TRUE(std::equal(read.begin(), read.end(), DefaultAccelTable.begin(), DefaultAccelTable.end()));
    EXPECT_EQ(ProfileGetString("Other", "keep", "", path.c_str()), "1");

    // Writes only the first 120 entries over the file that already holds all of them.
    ASSERT_EQ(SaveAccelTable(DefaultAccelTable.data(), 120, path.c_str()), 1);
    // The shorter save lowers the count but does not delete higher keys, so the last entry of the
    // longer table is still in the file.
    EXPECT_EQ(ProfileGetString("Accelerators", "Acc138", "", path.c_str()),
              FormatAccelValue(DefaultAccelTable[138]));
    // The reader goes by the stored count and so ignores the stale keys. The vector still holds
    // the longer table here and must be replaced, not appended to.
    ASSERT_EQ(ReadAccelEntries(path.c_str(), read, nullptr, &skipped), 120);
    EXPECT_EQ(read.size(), 120u);
}

// A kill or a full disk at any replace of the file during a save leaves the old table or the
// new one, whole: a table of old and new shortcuts would bind keys nobody chose.
TEST(AccelFile, EveryFailedReplaceLeavesTheOldOrTheNewTableWhole)
{
    // Static, so the hook's lambda can use both counters without a capture.
    static int replaces = 0;
    static int failAt = 0;
    SetFileFaultHook([](const char* operation, const char*) {
        // Only replace operations are counted, because && stops at the name comparison. The
        // counter is at least 1 when compared, so failAt = 0 never makes one fail.
        return std::strcmp(operation, "replace") == 0 && ++replaces == failAt ? 1 : 0;
    });
    const std::string path = TempFile("killed.ssc");
    std::vector<AccelEntry> other(DefaultAccelTable.begin(), DefaultAccelTable.end());
    // Same length but a different order, so the table read back shows which of the two saves it
    // came from.
    std::reverse(other.begin(), other.end());
    for (failAt = 1; failAt <= 3; ++failAt) {
        SCOPED_TRACE(failAt);
        const int at = failAt;
        // Faults are off while the old table is put in place, then armed again for the save under
        // test.
        failAt = 0;
        ASSERT_EQ(SaveAccelTable(DefaultAccelTable.data(), kDefaultAccelCount, path.c_str()), 1);
        failAt = at;
        replaces = 0;
        const int result = SaveAccelTable(other.data(), kDefaultAccelCount, path.c_str());
        // A save may need fewer replaces than failAt. With a single replace, failAt 1 must give 0,
        // while 2 and 3 never strike and must give 1.
        EXPECT_EQ(result, failAt <= replaces ? 0 : 1);
        std::vector<AccelEntry> read;
        ASSERT_EQ(ReadAccelEntries(path.c_str(), read, nullptr, nullptr), kDefaultAccelCount);
        const bool isOld = std::equal(read.begin(), read.end(), DefaultAccelTable.begin());
        const bool isNew = std::equal(read.begin(), read.end(), other.begin());
        EXPECT_TRUE(result ? isNew : isOld);
    }
    // The hook stays installed beyond this test unless it is reset, and would see the file
    // operations of later ones.
    SetFileFaultHook(nullptr);
}

TEST(AccelFile, MissingOrZeroCountKeepsTheTable)
{
    const std::string path = TempFile("empty.ssc");
    // Starts with one entry, so the check for an empty vector below shows that the reader clears
    // it.
    std::vector<AccelEntry> read{{3, 0x25, 1}};
    int skipped = -1;
    EXPECT_EQ(ReadAccelEntries(path.c_str(), read, nullptr, &skipped), 0);
    WriteText(path, "[Accelerators]\nAccelNumbers=0\nAcc000=3 25 8010\n");
    // Acc000 is a valid entry, yet a count of 0 means that no key is read.
    EXPECT_EQ(ReadAccelEntries(path.c_str(), read, nullptr, &skipped), 0);
    EXPECT_TRUE(read.empty());
    WriteText(path, "[Accelerators]\nAccelNumbers=-5\n");
    EXPECT_EQ(ReadAccelEntries(path.c_str(), read, nullptr, &skipped), 0);
}

class BadAccelValues : public ::testing::TestWithParam<const char*> {};

TEST_P(BadAccelValues, AreRefused)
{
    AccelEntry e;
    EXPECT_FALSE(ParseAccelValue(GetParam(), e)) << GetParam();
}

// Covers missing and surplus fields, text that is not hex, minus signs, and values out of range: a
// key or command of 10000 needs 17 bits, and command 0 is refused too.
INSTANTIATE_TEST_SUITE_P(AccelFile, BadAccelValues,
                         ::testing::Values("", "3 25", "x 25 8010", "20 25 8010", "3 10000 8010", "3 25 0",
                                           "3 25 10000", "3 25 8010 9", "-3 25 8010", "3 -25 8010",
                                           "3 25 ffffffffffffffffffffffff"));

TEST(AccelFile, OutsideInputIsBoundedAndUnknownCommandsAreSkipped)
{
    const std::string path = TempFile("bad.ssc");
    // Acc001 parses, but its command 0x1234 = 4660 fails the filter below, which wants at least
    // 32768. Acc002 does not parse, and the keys after Acc003 do not exist.
    WriteText(path, "[Accelerators]\nAccelNumbers=99999999\nAcc000=3 25 8010\nAcc001=3 26 1234\n"
                    "Acc002=garbage\nAcc003=b 25 8004\n");
    std::vector<AccelEntry> read;
    int skipped = 0;
    const int count = ReadAccelEntries(path.c_str(), read, [](unsigned id) { return id >= 32768; }, &skipped);
    // The declared 99999999 is cut to the limit, and the limit is what is returned, not the two
    // entries kept.
    EXPECT_EQ(count, kMaxAccelEntries);
    ASSERT_EQ(read.size(), 2u);
    EXPECT_EQ(read[0], (AccelEntry{3, 0x25, 32784}));
    // Kept entries move up without gaps, so Acc003 ends at index 1.
    EXPECT_EQ(read[1], (AccelEntry{0xb, 0x25, 32772}));
    // Absent keys count as skipped, just like refused ones.
    EXPECT_EQ(skipped, kMaxAccelEntries - 2);
}
