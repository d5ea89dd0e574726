// Edit-decision lists: the text a VIP is written as, reading it back, and lists from elsewhere
// (numbered tracks with gaps, missing sources, lines and numbers that do not fit).

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/Files.h"
#include "platform/Text.h"
#include "store/Edl.h"
#include "store/OpenFiles.h"
#include "store/PlayList.h"
#include "store/Projekt.h"
#include "store/SampleInfo.h"
#include "store/SampleOps.h"
#include "store/SystemBase.h"
#include "store/VipChunks.h"
#include "store/testing/StoreFixture.h"
#include "store/testing/WavTestFiles.h"

namespace fs = std::filesystem;

namespace {

// Builds VIPs from wave files written into the test folder and reduces a VIP to a list of plain
// values, so that what was exported can be compared with what an import makes of it.
class EdlTest : public StoreFixture {
protected:
    ProjektInfo* MakeVip(const char* name, int32_t tracks)
    {
        NewProjektInfo r{};
        r.np_Length = 500000;
        r.np_Bits = 16;
        r.np_Flags = MEM_RAM;
        r.np_Count = tracks;
        r.np_Name = name;
        r.np_Directory = folder.c_str();
        r.np_Kind = PK_VIP;
        r.np_SampleRate = 48000;
        r.np_FirstFlaggedTrack = 1000;
        return CreateProjekt(&r);
    }
    ProjektInfo* OpenWav(const char* name, int64_t frames)
    {
        // The file is written first and then opened where it lies. It has two channels, which lets
        // the tests see that objects take the first one.
        wavtest::WriteFile(dir / name, wavtest::TestWav(2, 48000, frames).b);
        return OpenWaveProjekt((dir / name).c_str(), 1, OPEN_WAV_IN_PLACE, 1, nullptr);
    }
    static PlayListEntry* Object(ProjektInfo* vip, int32_t track, ProjektInfo* source, int32_t pos, int32_t from,
                                 int32_t to)
    {
        PlayListEntry* o = CreatePlayListEntry(__FILE__, __LINE__);
        // The object holds a lock on the first record of the source; pl_Projekt beside it is a
        // plain pointer, so the source has to stay open as long as the VIP.
        o->pl_Sample = LockSample(ListFirst<SampleInfo>(&source->pi_Samples));
        o->pl_Projekt = source;
        o->pl_From = from;
        o->pl_To = to;
        o->pl_Pos = pos;
        // The length on the track follows from the source range: position 100 with 10 to 1010 ends
        // at 1100.
        o->pl_PosEnd = pos + (to - from);
        o->pl_EffEnd = o->pl_PosEnd;
        InsertObjectByPosition(GetProjektSample(vip, track), o);
        return o;
    }
    // Holds copies, the source name included, so a list taken from a VIP can still be compared
    // after that VIP is deleted.
    struct Placed {
        int32_t track, pos, end, from, to;
        std::string source;
        bool operator==(const Placed&) const = default;
    };
    static std::vector<Placed> Objects(ProjektInfo* vip)
    {
        std::vector<Placed> out;
        int32_t t = 0;
        for (SampleInfo* track : ListItems<SampleInfo>(vip->pi_Samples)) {
            for (PlayListEntry* o : ListItems<PlayListEntry>(track->si_Objects))
                out.push_back({t, o->pl_Pos, o->pl_PosEnd, o->pl_From, o->pl_To, o->pl_Projekt->pi_Name});
            // Counts empty tracks too, so an object that slipped into a neighbouring track on
            // import would be noticed.
            ++t;
        }
        return out;
    }
};

TEST_F(EdlTest, WritesTheListLayoutWithAnEmptyTrackAndLongNumbers)
{
    ProjektInfo* vip = MakeVip("Mix.VIP", 2);
    ProjektInfo* a = OpenWav("a.wav", 2000);
    ASSERT_TRUE(vip && a);
    // Sets the name outright, so the expected text does not depend on the name a new track gets.
    CopyText(GetProjektSample(vip, 0)->si_TrackName, kMaxPathChars, "");
    CopyText(GetProjektSample(vip, 1)->si_TrackName, kMaxPathChars, "Bass");
    Object(vip, 1, a, 100, 10, 1010);
    // A position wider than its field is written in full.
    Object(vip, 1, a, 1234567890, 0, 500);
    const std::string text = FormatEDL(vip);
    // Play-In and Play-Out are the place on the track, pl_Pos and pl_PosEnd; Record-In and
    // Record-Out are the range in the source, pl_From and pl_To. The first object thus reads 100,
    // 1100, 10, 1010. Both objects share one source and so one table entry, which names the wave
    // file and not the project. The ten digits of 1234567890 fill their column without being cut.
    const std::string want =
        "D-Vision Audio Project File Format Version 1.0 \r\n"
        "Title: \"Mix.VIP\" \r\n"
        "Sample Rate: 48000 \r\n"
        "Output Channels: 2 \r\n"
        "\r\n"
        "Source Table Entries: 1 \r\n"
        "   1 \"" + (dir / "a.wav").string() + "\" \r\n"
        "\r\n"
        "Track 1: \"\"\r\n"
        "#Source Track Play-In     Play-Out    Record-In   Record-Out \r\n"
        "#------ ----- ----------- ----------- ----------- ----------- \r\n"
        "\r\n"
        "Track 2: \"Bass\"\r\n"
        "#Source Track Play-In     Play-Out    Record-In   Record-Out \r\n"
        "#------ ----- ----------- ----------- ----------- ----------- \r\n"
        "      1     2         100        1100          10        1010 \r\n"
        "      1     2  1234567890  1234568390           0         500 \r\n";
    EXPECT_EQ(text, want);
}

TEST_F(EdlTest, ARoundTripPlacesTheSameObjects)
{
    ProjektInfo* vip = MakeVip("Song.VIP", 3);
    ProjektInfo* a = OpenWav("a.wav", 30000);
    ProjektInfo* b = OpenWav("b.wav", 30000);
    ASSERT_TRUE(vip && a && b);
    Object(vip, 0, a, 0, 0, 20000);
    Object(vip, 0, b, 25000, 100, 5100);
    // Track 2 stays empty between two filled ones, so its place must survive the trip as well.
    Object(vip, 2, a, 40000, 5000, 6000);
    const std::vector<Placed> before = Objects(vip);
    const std::string path = folder + "Song.EDL";
    ASSERT_EQ(ExportEDL(vip, path.c_str()), 1);
    // The original is closed before the import, so the objects found afterwards can only come from
    // the file.
    DeleteProjekt(vip);
    ProjektInfo* back = ImportEDL(path.c_str());
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->pi_Mode, 3);
    EXPECT_EQ(back->pi_SampleRate, 48000);
    // The end of the last object, 40000 + (6000 - 5000), and not the 500000 that the original VIP
    // was made with.
    EXPECT_EQ(back->pi_Length, 41000);
    EXPECT_STRCASEEQ(back->pi_Name, "Song.VIP");
    EXPECT_EQ(Objects(back), before);
    // Every object plays the first channel of its source.
    for (SampleInfo* t : ListItems<SampleInfo>(back->pi_Samples))
        for (PlayListEntry* o : ListItems<PlayListEntry>(t->si_Objects))
            EXPECT_EQ(o->pl_Sample, ListFirst<SampleInfo>(&o->pl_Projekt->pi_Samples));
}

TEST_F(EdlTest, ReadsListsFromElsewhere)
{
    OpenWav("one.wav", 10000);
    // Only written, not opened: the import has to open this source itself, while one.wav is
    // already there as a project.
    wavtest::WriteFile(dir / "three.wav", wavtest::TestWav(1, 48000, 10000).b);
    // The key in small letters must be found too. 44100 differs from the 48000 of the wave files,
    // so the check of pi_SampleRate shows that the list decides.
    const std::string head = "D-Vision Audio Project File Format Version 1.0\r\nsample rate: 44100\r\n"
                             "Source Table Entries: 3\r\n";
    // The third row carries the number 9, yet the objects call it 3: sources are found by their
    // place in the table. The missing file in row 2 still takes up its place, or 3 would point to
    // nothing.
    const std::string sources = "   1 \"" + folder + "one.wav\"\r\n   2 \"" + folder + "missing.wav\"\r\n   9 \"" +
                                folder + "three.wav\"\r\n";
    struct Case {
        const char* what;
        std::string text;
        int32_t tracks;  // 0: no VIP
        std::vector<Placed> objects;
        int32_t length = 10000;  // the largest Play-Out read, at least 10000
    };
    // In the first case the object of source 2 is dropped, but its Play-Out of 90000 still counts
    // for the length. Track 3 becomes index 2 with an empty track before it. In the case of
    // objects outside their source, 99999 lies past the 10000 frames and -5 before the start, and
    // only the last line is kept.
    const Case cases[] = {
        {"tracks 1 and 3 make three tracks; source 2 is missing, 3 keeps its number, the missing one's end "
         "still sets the length",
         head + sources + "Track 1: \"Lead\"\n      1     1   0   100   0   100\n      2     1   0 90000   0   100\n"
                          "Track 3: \"Back\"\n      3     3 200 300 10 110\n",
         3,
         {{0, 0, 100, 0, 100, "one.HDP"}, {2, 200, 300, 10, 110, "three.HDP"}},
         90000},
        {"no sample rate", "Source Table Entries: 1\n   1 \"" + folder + "one.wav\"\nTrack 1: \"x\"\n", 0, {}},
        {"no track line", head + sources, 0, {}},
        {"a track count no VIP can have", head + sources + "Track 100000000000: \"x\"\n", 0, {}},
        {"objects after Gain are not read, a track past the last is ignored",
         head + sources + "Track 1: \"a\"\n 1 1 0 10 0 10\nGain 1 2 3\n 1 1 50 60 0 10\n 1 7 0 10 0 10\n", 1,
         {{0, 0, 10, 0, 10, "one.HDP"}}},
        {"objects outside their source, short lines and huge numbers are left out",
         head + sources +
             "Track 1: \"a\"\n 1 1 0 10 0 99999\n 1 1 0 10 -5 5\n 1 1 5\n 1 1 0 99999999999999999999 0 10\n"
             " 1 1 0 10 0 10\n",
         1,
         {{0, 0, 10, 0, 10, "one.HDP"}}},
        {"quotes missing and a long name", head + "   1 \"" + folder + "one.wav\n" + "Track 1: \"" +
                                               std::string(300, 'n') + "\"\nTrack 2: no quotes\n 1 1 0 10 0 10\n",
         2,
         {{0, 0, 10, 0, 10, "one.HDP"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case writes over the same list.edl, so no text of an earlier one remains.
        const std::string path = Put("list.edl", std::vector<uint8_t>(c.text.begin(), c.text.end()));
        ProjektInfo* vip = ImportEDL(path.c_str());
        if (c.tracks == 0) {
            EXPECT_EQ(vip, nullptr);
            continue;
        }
        ASSERT_NE(vip, nullptr);
        // pi_Mode of a VIP made by the import is its number of tracks.
        EXPECT_EQ(vip->pi_Mode, c.tracks);
        EXPECT_EQ(vip->pi_SampleRate, 44100);
        EXPECT_EQ(vip->pi_Length, c.length);
        EXPECT_EQ(Objects(vip), c.objects);
        // Track names are cut to 31 characters; the case with 300 letters relies on it.
        for (SampleInfo* t : ListItems<SampleInfo>(vip->pi_Samples))
            EXPECT_LE(std::strlen(t->si_TrackName), 31u);
        DeleteProjekt(vip);
    }
}

TEST_F(EdlTest, AnExportIntoAReadOnlyOrFullFolderLeavesTheFileThere)
{
    ProjektInfo* vip = MakeVip("Mix.VIP", 1);
    const fs::path locked = dir / "locked";
    fs::create_directory(locked);
    const std::vector<uint8_t> old{'o', 'l', 'd'};
    wavtest::WriteFile(locked / "Mix.EDL", old);
    // The switch is global and would hit later writes as well, so it is taken back before anything
    // else is checked. EXPECT, which goes on after a failure, makes sure the reset is reached.
    FileSimulateReadOnlyMount(locked.c_str());
    EXPECT_EQ(ExportEDL(vip, (locked / "Mix.EDL").c_str()), 0);
    FileSimulateReadOnlyMount(nullptr);
    EXPECT_EQ(wavtest::ReadFile(locked / "Mix.EDL"), old);
    EXPECT_FALSE(ui.BoxTexts().empty());
    // Makes the first write fail, as on a full disk, and 0 switches that off again. The old
    // content must still be there, so the export may not empty the target before the new text is
    // written.
    FileFailNthWrite(1);
    EXPECT_EQ(ExportEDL(vip, (locked / "Mix.EDL").c_str()), 0);
    FileFailNthWrite(0);
    EXPECT_EQ(wavtest::ReadFile(locked / "Mix.EDL"), old);
}

TEST_F(EdlTest, TheCommandAsksForTheFileAndGivesItTheExtension)
{
    ProjektInfo* vip = MakeVip("Mix.VIP", 1);
    // No answer stands for a cancelled dialog: the command gives 0 without exporting.
    ui.QueueFileAnswer(std::nullopt);
    EXPECT_EQ(ExportEDLCommand(vip), 0);
    ui.QueueFileAnswer(folder + "out");
    EXPECT_EQ(ExportEDLCommand(vip), 1);
    // The answer had no extension, and the file must appear with .EDL added.
    EXPECT_TRUE(fs::exists(dir / "out.EDL"));
}

// The fuzz target's seeds: lists as the writer makes them and lists from elsewhere. Written into
// $ZUB_FUZZ_SEEDS/edl when that is set; read back here either way.
TEST_F(EdlTest, Seeds)
{
    ProjektInfo* vip = MakeVip("Seed.VIP", 2);
    ProjektInfo* a = OpenWav("src.wav", 5000);
    ASSERT_TRUE(vip && a);
    Object(vip, 0, a, 0, 0, 1000);
    Object(vip, 1, a, 2000, 1000, 4000);
    // The second list leaves out tracks 2 and 3, names a missing source and has a line after Gain;
    // the third has no quotes at all and starts with track 2.
    std::vector<std::pair<std::string, std::string>> seeds = {
        {"written.edl", FormatEDL(vip)},
        {"gaps.edl", "Sample Rate: 22050\nSource Table Entries: 2\n   1 \"src.RAP\"\n   2 \"missing.wav\"\n"
                     "Track 1: \"a\"\n 1 1 0 100 0 100\nTrack 4: \"d\"\n 2 4 0 10 0 10\nGain\n 1 1 0 1 0 1\n"},
        {"unquoted.edl", "sample rate: 44100\r\nsource table entries: 1\r\n 1 src.RAP\r\ntrack 2: b\r\n 1 2 5 9 0 4\r\n"},
    };
    const char* out = std::getenv("ZUB_FUZZ_SEEDS");
    // A variable that is set but empty counts as not set.
    if (out && *out)
        fs::create_directories(fs::path(out) / "edl");
    for (const auto& [name, text] : seeds) {
        if (out && *out)
            wavtest::WriteFile(fs::path(out) / "edl" / name, std::vector<uint8_t>(text.begin(), text.end()));
        // The text is parsed from memory, and no file is written under the path that goes with it.
        // The check asks only for a VIP, so a source that cannot be found is no failure here.
        ProjektInfo* read = ImportEDLText(text, (folder + name).c_str());
        ASSERT_NE(read, nullptr) << name;
        DeleteProjekt(read);
    }
}

} // namespace
