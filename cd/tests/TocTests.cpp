/*
 * Checks how a CD table of contents is read from text, kept in a sealed file and written from a
 * project. The first tests go from the keyed line list through single tokens to whole contents;
 * the next store and damage sealed files; the last write into a string sink, and one of them feeds
 * the result back through the reader. Two fixtures bracket their tests with InitPrim and ExitPrim,
 * work in a temporary folder named after the process and collect message boxes in a TestUiBridge.
 * The writing fixture also changes the global Settings and puts them back.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "cd/toc/TocFile.h"
#include "cd/toc/TocWriters.h"
#include "cd/tests/CDTestSupport.h"
#include "platform/StringTable.h"
#include "platform/testing/TestUiBridge.h"
#include "store/Settings.h"
#include "store/Prim.h"

namespace {

// Put returns 1 only when it adds a node. Key 0 is refused with 0, and a key already present also
// gives 0 but has its text replaced, so "FIVE" takes the place of "five" and the count stays 3.
// The walk comes out in key order, not in the order of insertion.
TEST(KeyedStringList, OrderReplaceRefuseAndRemoveDuringAWalk)
{
    KeyedStringList list;
    EXPECT_EQ(list.Put("five", 5), 1);
    EXPECT_EQ(list.Put("three", 3), 1);
    EXPECT_EQ(list.Put("nine", 9), 1);
    EXPECT_EQ(list.Put("zero", 0), 0);
    EXPECT_EQ(list.Put("FIVE", 5), 0);
    EXPECT_EQ(list.Count(), 3);
    std::vector<std::string> seen;
    for (auto* n = list.First(); n; n = list.Next()) {
        seen.push_back(n->text);
        // Removing the node the walk stands on must not break the walk: the following Next still
        // has to reach "nine".
        if (n->key == 5) {
            EXPECT_EQ(list.Remove(5), 1);
        }
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"three", "FIVE", "nine"}));
    EXPECT_EQ(list.Count(), 2);
    EXPECT_EQ(list.Find(5), nullptr);
    EXPECT_EQ(list.Find(9 + 65536)->text, "nine");  // low 16 bits
    EXPECT_EQ(list.Remove(77), 0);
}

TEST(TocLineReader, FoldingSkippingAndLineNumbers)
{
    const std::string text = "  index\tat   0:2:0  copyprot ;note\r\n\r\n; comment\nTITLE \"x\"\n" +
                             std::string(600, 'a') + "\nlast";
    KeyedStringList list;
    EXPECT_EQ(ReadTocText(text, &list), 4);
    auto* n = list.First();
    EXPECT_EQ(n->key, 1);
    // Leading blanks go and each run of blanks or tabs becomes one space, while a comment behind
    // other text stays in the line for a later stage to skip.
    EXPECT_EQ(n->text, "index at 0:2:0 copyprot ;note");
    n = list.Next();
    EXPECT_EQ(n->key, 4);
    n = list.Next();
    EXPECT_EQ(n->key, 5);
    // The 600 characters are cut to 511, and the rest does not turn into a line of its own, since
    // "last" still gets key 6.
    EXPECT_EQ(n->text.size(), 511u);
    EXPECT_EQ(list.Next()->key, 6);

    // A NUL at the start of a line ends the file there.
    KeyedStringList cut;
    // The explicit length 7 is needed: a string built from the bare literal would end at the NUL,
    // and the test would pass without the reader ever meeting it.
    EXPECT_EQ(ReadTocText(std::string("A\n\0B\nC\n", 7), &cut), 1);
}

TEST(TocTokens, AddressesStringsAndLowerCaseLines)
{
    // Small letters, 0:2:0 and a comment read like the same line in capitals.
    TocContents a = ReadTocContents("index at 0:2:0 copyprot \"N\" ; comment\n");
    TocContents b = ReadTocContents("INDEX AT 00:02:00 COPYPROT \"N\"\n");
    ASSERT_EQ(a.markers.size(), 1u);
    ASSERT_EQ(b.markers.size(), 1u);
    // 0:2:0 is two seconds of 75 frames, so 150.
    EXPECT_EQ(a.markers[0].frames, 150);
    EXPECT_EQ(a.markers[0].frames, b.markers[0].frames);
    EXPECT_EQ(a.markers[0].attributes, b.markers[0].attributes);
    EXPECT_EQ(a.markers[0].name, "N");

    // The reads consume the text from left to right, so their order below must follow it. A
    // doubled quote inside a string stands for one, and blanks around the colons are allowed.
    TocTokens t{"\"a \"\"b\"\" c\" 12 : 3 : 4 1000"};
    std::string s;
    int64_t v = 0;
    ASSERT_TRUE(t.Quoted(&s));
    EXPECT_EQ(s, "a \"b\" c");
    ASSERT_TRUE(t.SampleAddress(&v));
    // 12:03:04 is 4 + 225 + 54000 = 54229 frames, and at 588 samples a frame 31886652 samples.
    EXPECT_EQ(v, (4 + 75 * 3 + 4500 * 12) * 588);
    ASSERT_TRUE(t.CdAddress(&v));
    // A number without colons is taken as it stands, with no conversion from minutes and seconds.
    EXPECT_EQ(v, 1000);
    EXPECT_TRUE(t.AtEnd());
    // Seconds run from 0 to 59, so 60 is refused and not carried into the minutes.
    TocTokens bad{"1:60:0"};
    EXPECT_FALSE(bad.CdAddress(&v));

    // Catalog padding, ignored keywords, FILENAME as FILE, a "+" address refused.
    TocContents c = ReadTocContents("CATALOG 400638133393\nLENGTH 10:00:00\nFILENAME a.wav AT 0 FROM 0 TO 10\n"
                                    "INDEX AT +1:00:00\nINDEX AT 0 \"unescaped \" quote\"\n");
    // The twelve digits given are filled up to thirteen with a leading zero.
    EXPECT_EQ(c.catalog, "0400638133393");
    ASSERT_EQ(c.files.size(), 1u);
    EXPECT_EQ(c.files[0].to, 10);
    EXPECT_EQ(c.markers.size(), 0u);
    // Only the two INDEX lines are reported, by their line numbers, and neither leaves a marker
    // behind. The LENGTH line is passed over without counting as bad.
    EXPECT_EQ(c.badLines, (std::vector<uint16_t>{4, 5}));
    EXPECT_EQ(FramesToMsf(150), "00:02:00");
    // The minutes field stays two characters wide: 123 minutes come out as "+3", the kind of
    // address the reader refused above.
    EXPECT_EQ(FramesToMsf(4500 * 123 + 75 + 1), "+3:01:01");
}

// Each test gets an empty message record and a folder of its own process, so test programs running
// side by side do not overwrite each other's files.
class TcxFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(InitPrim(), 1);
        folder = std::filesystem::temp_directory_path() / ("zub_tcx_" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
    }
    void TearDown() override
    {
        // The error_code form does not throw, so a folder that cannot be removed does not keep
        // ExitPrim from running.
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
        ExitPrim();
    }
    // Seals the text into a file and returns its path. The result of Detach is what tells whether
    // the file was written. The checks are EXPECT because ASSERT cannot be used in a function that
    // returns a value.
    std::string Store(const std::string& name, const std::string& text)
    {
        const std::string path = (folder / name).string();
        TocArchiveStream s;
        EXPECT_TRUE(s.Attach(path, true));
        s.Write(text);
        EXPECT_TRUE(s.Detach());
        return path;
    }
    TestUiBridge ui;
    // Declared after ui because it is built from it; members are destroyed in reverse order, so
    // the bridge is released while ui still exists.
    ScopedUiBridge use{ui};
    std::filesystem::path folder;
};

TEST_F(TcxFile, SizeRoundTripAndEveryFlippedByteIsFound)
{
    const std::string path = Store("a.tcx", "A\r\n");
    ASSERT_EQ(std::filesystem::file_size(path), 22u);
    std::string text;
    ASSERT_TRUE(LoadTocText(path, &text));
    EXPECT_EQ(text, "A\r\n");

    std::vector<char> bytes(22);
    std::ifstream(path, std::ios::binary).read(bytes.data(), 22);
    // One bit is flipped in each of the 22 bytes in turn, so no part of the file may lie outside
    // what the seal covers. Attach still succeeds on a damaged file: the damage shows in
    // LoadResult, and Read then hands out nothing.
    for (size_t i = 0; i < bytes.size(); ++i) {
        std::vector<char> bad = bytes;
        bad[i] ^= 0x01;
        const std::string p = (folder / "bad.tcx").string();
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before Attach opens the same file.
        std::ofstream(p, std::ios::binary).write(bad.data(), static_cast<std::streamsize>(bad.size()));
        TocArchiveStream s;
        ASSERT_TRUE(s.Attach(p, false));
        EXPECT_EQ(s.LoadResult(), TocArchiveStream::Load::BadSeal) << i;
        char c;
        EXPECT_EQ(s.Read(&c, 1), 0u);
    }
    // Loading a damaged file says so.
    std::string none;
    EXPECT_FALSE(LoadTocText((folder / "bad.tcx").string(), &none));
    // One box in all: the 22 damaged streams of the loop stayed silent, and the message comes from
    // LoadTocText. The file it loads is the loop's last, with the final byte changed.
    EXPECT_EQ(ui.BoxTexts().size(), 1u);

    // Umlauts travel through UTF-16 unchanged.
    const std::string umlaut = "TITLE \"Grüße\"\r\n";
    ASSERT_TRUE(LoadTocText(Store("u.tcx", umlaut), &text));
    EXPECT_EQ(text, umlaut);
}

TEST_F(TcxFile, TooLongATextIsRefusedNotCut)
{
    const std::string path = (folder / "long.tcx").string();
    TocArchiveStream s;
    ASSERT_TRUE(s.Attach(path, true));
    // The text holds exactly kTocMaxText characters. After this write one place is left, so of
    // "yz" only the first is accepted.
    EXPECT_EQ(s.Write(std::string(kTocMaxText - 1, 'x')), kTocMaxText - 1);
    EXPECT_EQ(s.Write("yz", 2), 1u);
    EXPECT_TRUE(s.Overflowed());
    // Once a write has overflowed, Detach fails, says so in one box and leaves no file, so a
    // shortened text can never pass for the whole.
    EXPECT_FALSE(s.Detach());
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_EQ(ui.BoxTexts().size(), 1u);
}

// 32767 is 2^15 - 1, the longest cycle a 15-bit linear register can have. The limit of 70000 is
// above the number of 16-bit values, so the loop also ends if the register never comes back to 1.
TEST(TocKeystream, RunsTheFullLengthOfFifteenBits)
{
    uint16_t reg = 1;
    int period = 0;
    do {
        reg = TocKeystreamStep(reg);
        ++period;
    } while (reg != 1 && period < 70000);
    EXPECT_EQ(period, 32767);
}

class TocWriting : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(InitPrim(), 1);
        saved = Settings;
        // Two seconds at 44100 Hz, which is 150 CD frames of 588 samples. The addresses expected
        // in the tests below include this pause.
        Settings.StartPauseSamples = 88200;
        Settings.CDPauseInSamples = 0;
        RegisterString(61434, "In diesem VIP ist kein CD-Track markiert!");
        RegisterString(323, "Die Daten dieses Projekts können nicht direkt an CDaudio übergeben werden.");
        // The inner folder has a blank in its name, so the path in a FILE line has to survive
        // quoting. TearDown removes its parent, which is the folder named after the process.
        folder = (std::filesystem::temp_directory_path() / ("zub_toc_" + std::to_string(::getpid())) / "cd dir").string();
        std::filesystem::create_directories(folder);
    }
    void TearDown() override
    {
        std::error_code ec;
        std::filesystem::remove_all(std::filesystem::path(folder).parent_path(), ec);
        Settings = saved;
        ExitPrim();
    }
    TestUiBridge ui;
    ScopedUiBridge use{ui};
    decltype(Settings) saved;
    std::string folder;
};

TEST_F(TocWriting, TrackAtZeroIsWrittenAfterTheStartPause)
{
    ProjektInfo* p = MakeCdProject(PK_WAVE);
    AddMarker(p, 0, CURSOR_CDTRACK);
    TocStringSink sink;
    ASSERT_TRUE(WriteTocTracks(p, sink));
    EXPECT_EQ(sink.Text(), "INDEX AT 00:02:00\r\n");
    DeleteProjekt(p);
}

// Markers, attributes, ISRC, names with quotes and disc options survive a write and a read,
// in both forms; the Unicode form through a sealed file.
TEST_F(TocWriting, AWaveProjectsTocReadsBackTheSame)
{
    for (TocForm form : {TocForm::Unicode, TocForm::Ascii}) {
        ProjektInfo* p = MakeCdProject(PK_WAVE, 44100, 44100 * 120, 1, MEM_RAM, folder);
        std::snprintf(p->pi_CDCatalog, sizeof p->pi_CDCatalog, "%s", "400638133393");
        std::snprintf(p->pi_CDTitle, sizeof p->pi_CDTitle, "%s", "Die \"beste\" CD");
        p->pi_CDOptions = 3;
        PlayListEntry* t1 = AddMarker(p, 0, CURSOR_CDTRACK | uint32_t{CURSOR_COPYPROT} | uint32_t{CURSOR_PREEMPHASIS}, "Ein \"Lied\"");
        std::snprintf(t1->pl_ISRC, sizeof t1->pl_ISRC, "%s", "DEA120400001");
        AddMarker(p, 588 * 75 * 10, CURSOR_CDSUBINDEX, "sub");
        AddMarker(p, 588 * 75 * 20, CURSOR_CDPAUSE);
        AddMarker(p, 588 * 75 * 22, uint32_t{CURSOR_CDTRACK} | uint32_t{CURSOR_COPYGEN});
        RenumberCDMarkers(p);

        TocStringSink sink;
        ASSERT_EQ(WriteWaveProjectTocTo(p, form, sink), 1);
        std::string text = sink.Text();
        if (form == TocForm::Unicode) {
            // The Unicode form is also written to its file and loaded again. From here on text is
            // what came out of that file, so the checks below cover the sealed path too; the Ascii
            // form is read straight from the sink.
            ASSERT_EQ(WriteWaveProjectToc(p, form), 1);
            ASSERT_TRUE(LoadTocText(TocPathOf(p, form), &text));
            EXPECT_EQ(text, sink.Text());
        }
        TocContents toc = ReadTocContents(text);
        EXPECT_TRUE(toc.badLines.empty()) << text;
        ASSERT_EQ(toc.files.size(), 1u);
        EXPECT_EQ(toc.files[0].path, folder + "/Disc.WAV");
        EXPECT_EQ(toc.files[0].at, 88200);
        EXPECT_EQ(toc.files[0].to, 44100 * 120);

        ProjektInfo* back = MakeCdProject(PK_WAVE, 44100, 44100 * 120);
        // Written addresses include the start pause and reading takes it off again: the sub-index
        // at 441000 samples is written as 00:12:00 and must land at 441000 once more.
        EXPECT_EQ(ApplyTocMarkers(back, toc), 4);
        ASSERT_EQ(back->pi_MarkerCount, p->pi_MarkerCount);
        PlayListEntry* b = ListFirst<PlayListEntry>(&back->pi_Markers);
        // b steps through the second list alongside m; the equal counts asserted above keep it
        // from running off the end.
        for (PlayListEntry* m : ListItems<PlayListEntry>(p->pi_Markers)) {
            EXPECT_EQ(b->pl_Left, m->pl_Left);
            EXPECT_EQ(b->pl_Flags, m->pl_Flags);
            EXPECT_STREQ(b->pl_ISRC, m->pl_ISRC);
            if (!(m->pl_Flags & CURSOR_CDPAUSE)) {
                EXPECT_STREQ(b->pl_Name, m->pl_Name);
            }
            EXPECT_EQ(b->pl_Top, m->pl_Top);
            b = ListNext(b);
        }
        // The disc's options, catalog number and title are compared for the Unicode form only. The
        // catalog number comes back with thirteen digits although twelve were set.
        if (form == TocForm::Unicode) {
            EXPECT_EQ(back->pi_CDOptions, 3);
            EXPECT_STREQ(back->pi_CDCatalog, "0400638133393");
            EXPECT_STREQ(back->pi_CDTitle, "Die \"beste\" CD");
        }
        DeleteProjekt(back);
        DeleteProjekt(p);
    }
}

TEST_F(TocWriting, RefusalsSayWhy)
{
    ProjektInfo* p = MakeCdProject(PK_WAVE);
    TocStringSink sink;
    EXPECT_EQ(WriteWaveProjectTocTo(p, TocForm::Unicode, sink), 0);
    EXPECT_TRUE(ui.Shown("In diesem VIP ist kein CD-Track markiert!"));
    ProjektInfo* vip = MakeCdProject(PK_VIP);
    ui.ClearEvents();
    EXPECT_EQ(WriteOriginalFilesTocTo(vip, TocForm::Unicode, sink), 0);
    EXPECT_TRUE(ui.Shown("Die Daten dieses Projekts können nicht direkt an CDaudio übergeben werden."));
    // Both refusals were given the same sink, so this shows that neither wrote a part of a text
    // before giving up.
    EXPECT_TRUE(sink.Text().empty());
    DeleteProjekt(vip);
    DeleteProjekt(p);
}

// An entry with an empty line reports failure without writing, which lets a test make SaveToc fail
// at a chosen place.
struct LineEntry : TocEntry {
    std::string line;
    bool WriteLine(TocSink& sink) const override { return !line.empty() && sink.Put(line + "\r\n"); }
};

TEST_F(TocWriting, SaveTocWritesDiscLinesThenEntriesAndStopsAtAFailure)
{
    TocDiscRecord disc;
    disc.startIndex = 2;
    disc.title = "T";
    LineEntry a, bad, c;
    a.line = "INDEX AT 00:02:00";
    c.line = "PAUSE AT 00:10:00";
    TocStringSink sink;
    // Writing stops at the failing entry: the lines before it stay in the sink and c is never
    // reached.
    EXPECT_FALSE(SaveToc(disc, {&a, &bad, &c}, sink, false));
    EXPECT_EQ(sink.Text(), "STARTINDEX 2\r\nTITLE \"T\"\r\nINDEX AT 00:02:00\r\n");
    TocStringSink whole;
    // A start index of 1 gets no STARTINDEX line, and the last argument of true puts the two
    // heading lines before the disc's own.
    disc.startIndex = 1;
    EXPECT_TRUE(SaveToc(disc, {&a, &c}, whole, true));
    EXPECT_EQ(whole.Text(), "TABLE OF CONTENTS (TOC) FILE\r\nCOPYRIGHT POINT SOFTWARE & SYSTEMS GMBH\r\n"
                            "TITLE \"T\"\r\nINDEX AT 00:02:00\r\nPAUSE AT 00:10:00\r\n");
}

TEST_F(TocWriting, PrintableAndOnTheFlyForms)
{
    ProjektInfo* p = MakeCdProject(PK_WAVE, 44100, 44100 * 10);
    AddMarker(p, 0, CURSOR_CDTRACK);
    TocStringSink printable, onTheFly;
    ASSERT_EQ(WriteTocFileTo(p, 0, TocForm::Unicode, printable), 1);
    ASSERT_EQ(WriteTocFileTo(p, 1, TocForm::Unicode, onTheFly), 1);
    // Ten seconds of sound and the two-second pause make 900 frames, 00:12:00; the LENGTH line is
    // expected one frame beyond that.
    EXPECT_EQ(printable.Text(), "TABLE OF CONTENTS (TOC) FILE\r\nCOPYRIGHT POINT SOFTWARE & SYSTEMS GMBH\r\n"
                                "LENGTH 00:12:01\r\nINDEX AT 00:02:00\r\n");
    // The on-the-fly form names a fixed text in place of a wave file's path. Its numbers are
    // samples: the sound starts after the pause of 88200 and runs the full 441000.
    EXPECT_NE(onTheFly.Text().find("FILE \"Zubrano CD On The Fly\" AT 88200 FROM 0 TO 441000\r\n"), std::string::npos);
    DeleteProjekt(p);
}

} // namespace
