// A TOC or CUE sheet opened as a new VIP: the first audio file as an object, the CD markers
// with their attributes back where the writer found them, and damaged sheets refused with
// their reason.
#include "cd/toc/TocImport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <set>

#include "cd/tests/CdVipFixture.h"
#include "platform/testing/CdImages.h"
#include "store/Export.h"
#include "store/ProjektFile.h"
#include "store/testing/KillPoints.h"

namespace {

using namespace wavtest;

// Gives the import tests a compact view of a VIP: its CD markers and the objects of its first
// track as plain values. A test writes a sheet, imports it with ImportTocFileAsVip, takes the
// result from NewestVip and compares these values, so a failure shows the whole list and not one
// field.
class TocImport : public CdVipFixture {
protected:
    // What has to survive the way through a sheet: place, kind with attributes, and ISRC. The
    // names of the markers are not compared.
    struct Marker {
        int32_t pos;
        uint32_t kind;
        std::string isrc;
        bool operator==(const Marker&) const = default;
    };
    // Takes only markers with a track, subindex or pause flag, in list order. The other flag bits
    // are masked out of `kind`, so that a difference outside the CD attributes does not spoil a
    // comparison between two projects.
    static std::vector<Marker> CdMarkers(ProjektInfo* p)
    {
        std::vector<Marker> out;
        for (PlayListEntry* m : ListItems<PlayListEntry>(p->pi_Markers))
            if (m->pl_Flags & (CURSOR_CDTRACK | CURSOR_CDSUBINDEX | CURSOR_CDPAUSE))
                out.push_back({m->pl_Left,
                               m->pl_Flags & (CURSOR_CDTRACK | CURSOR_CDSUBINDEX | CURSOR_CDPAUSE | CURSOR_COPYPROT |
                                              CURSOR_COPYGEN | CURSOR_PREEMPHASIS),
                               m->pl_ISRC});
        return out;
    }
    // Returns start and end of the objects on track 0 and does not look at other tracks. An object
    // of 6 seconds at the beginning gives {0, 6 * kRate}.
    static std::vector<std::pair<int32_t, int32_t>> Objects(ProjektInfo* vip)
    {
        std::vector<std::pair<int32_t, int32_t>> out;
        for (PlayListEntry* o : ListItems<PlayListEntry>(GetProjektSample(vip, 0)->si_Objects))
            out.push_back({o->pl_Pos, o->pl_PosEnd});
        return out;
    }
    // The VIP the last import made (the newest VIP).
    ProjektInfo* NewestVip()
    {
        // Runs to the end of the list, where a new VIP is added. The result is null when no VIP is
        // open.
        ProjektInfo* last = nullptr;
        for (ProjektInfo* p : ListItems<ProjektInfo>(SysBase->sb_PLProjekts))
            last = p;
        return last;
    }
    // Writes the characters byte for byte, so the \r\n line ends of a sheet reach the importer as
    // they stand here. Returns what Put returns, which the tests pass on as the path of the sheet.
    std::string Write(const std::string& name, const std::string& text)
    {
        return Put(name, std::vector<uint8_t>(text.begin(), text.end()));
    }
};

TEST_F(TocImport, AMixdownTocComesBackAsOneObjectWithItsMarkers)
{
    ProjektInfo* vip = BuildVip();
    ASSERT_NE(vip, nullptr);
    // Three tracks, a subindex and a pause make the five markers expected below. The pause at 13
    // seconds lies between the second track and the third.
    ASSERT_NE(SetCDMarker(vip, kCDTrack, "One", 0, 1), nullptr);
    ASSERT_NE(SetCDMarker(vip, kCDTrack, "Two", 5 * kRate, 1), nullptr);
    ASSERT_NE(SetCDMarker(vip, kCDSubIndex, "", 9 * kRate, 1), nullptr);
    ASSERT_NE(SetCDMarker(vip, kCDPause, "", 13 * kRate, 1), nullptr);
    ASSERT_NE(SetCDMarker(vip, kCDTrack, "Three", 14 * kRate, 1), nullptr);
    // Flags, ISRC, catalog and title are written straight into the records, and this must be done
    // before `before` is taken, or the comparison after the import would lack them.
    FindMarkerAt(vip, 5 * kRate)->pl_Flags |= CURSOR_COPYPROT | CURSOR_PREEMPHASIS;
    std::snprintf(FindMarkerAt(vip, 0)->pl_ISRC, sizeof FindMarkerAt(vip, 0)->pl_ISRC, "DEABC1234567");
    std::snprintf(vip->pi_CDCatalog, sizeof vip->pi_CDCatalog, "4006381333931");
    std::snprintf(vip->pi_CDTitle, sizeof vip->pi_CDTitle, "Zurück");
    const std::vector<Marker> before = CdMarkers(vip);
    ASSERT_EQ(before.size(), 5u);

    // The answer for the file dialog has to be waiting before the call that asks for the name of
    // the mixdown.
    ui.QueueFileAnswer(folder + "mix.hdp");
    ASSERT_EQ(WriteMixdownTocFile(vip, TocForm::Unicode), 1) << ::testing::PrintToString(ui.Texts());
    ASSERT_NE(LastMixdownProjekt, nullptr);
    const std::string toc = TocPathOf(LastMixdownProjekt, TocForm::Unicode);
    // Set to 0 first, so that the 88200 found afterwards can only come from the import. It is 2
    // seconds at 44100 samples a second.
    Settings.StartPauseSamples = 0;
    ASSERT_EQ(ImportTocFileAsVip(toc), 1) << ::testing::PrintToString(ui.Texts());
    ProjektInfo* made = NewestVip();
    ASSERT_NE(made, vip);
    EXPECT_EQ(Objects(made), (std::vector<std::pair<int32_t, int32_t>> {{0, kLength}})) << ::testing::PrintToString(ui.Texts());
    EXPECT_EQ(CdMarkers(made), before);
    EXPECT_STREQ(made->pi_CDCatalog, "4006381333931");
    EXPECT_STREQ(made->pi_CDTitle, "Zurück");
    // The start pause is the first index's place on the disc.
    EXPECT_EQ(Settings.StartPauseSamples, 88200);
    // The mixdown is open already: the import takes it as it is.
    EXPECT_EQ(LastTocImportWave(), LastMixdownProjekt);
    EXPECT_EQ(CdMarkers(LastMixdownProjekt), before);
}

TEST_F(TocImport, OfSeveralFilesOnlyTheFirstBecomesAnObject)
{
    const std::string a = Put("a.wav", PcmWav(2, kRate, 16, Samples(Fmt::S16, 2, 6 * kRate)));
    const std::string b = Put("b.wav", PcmWav(2, kRate, 16, Samples(Fmt::S16, 2, 5 * kRate)));
    // The times in the sheet count from the start of the disc, and the audio starts at 88200,
    // which is 2 seconds. The index at 00:08:00 therefore lies 6 seconds into the project, where
    // the second file begins, and the subindex at 00:10:00 lies at 8.
    const std::string text = "TABLE OF CONTENTS (TOC) FILE\r\n"
                             "FILE \"" + a + "\" AT 88200 FROM 0 TO " + std::to_string(6 * kRate) + "\r\n"
                             "FILE \"" + b + "\" AT " + std::to_string(88200 + 6 * kRate) + "\r\n"
                             "INDEX AT 00:02:00\r\n"
                             "INDEX AT 00:08:00 COPYGEN\r\n"
                             "SUBINDEX AT 00:10:00\r\n";
    Settings.StartPauseSamples = 0;
    ASSERT_EQ(ImportTocFileAsVip(Write("two.toc", text)), 1) << ::testing::PrintToString(ui.Texts());
    ProjektInfo* made = NewestVip();
    EXPECT_EQ(Objects(made), (std::vector<std::pair<int32_t, int32_t>> {{0, 6 * kRate}}));
    // The second file gives no object, but the markers in its range are kept. The importer checks
    // them against the audio of both files, 11 seconds, and not against the object of 6.
    EXPECT_EQ(CdMarkers(made), (std::vector<Marker> {{0, CURSOR_CDTRACK, ""},
                                                     {6 * kRate, CURSOR_CDTRACK | CURSOR_COPYGEN, ""},
                                                     {8 * kRate, CURSOR_CDSUBINDEX, ""}}));
    EXPECT_EQ(Settings.StartPauseSamples, 88200);
    // The VIP is named after the sheet and not after the audio file.
    EXPECT_STREQ(made->pi_Name, "two.VIP");
}

TEST_F(TocImport, DamagedTocsAreRefusedWithTheirReason)
{
    const std::string wav = Put("s.wav", PcmWav(2, kRate, 16, Samples(Fmt::S16, 2, 5 * kRate)));
    // A valid line for a file of 5 seconds at place 0, so sheet times and file times are the same.
    // The index at 9 seconds and the subindex at 7 both lie past its end.
    const std::string file = "FILE \"" + wav + "\" AT 0\r\n";
    struct Case {
        const char* what;
        std::string text;
        const char* says;  // part of a text shown
        bool notice;       // ends with the notice that the TOC is not valid
    };
    // Each entry has a single fault, so the expected text belongs to that fault. The render
    // stream's file is refused with its own message and without the closing notice.
    const Case cases[] = {
        {"a missing file", "FILE \"" + folder + "gone.wav\" AT 0\r\nINDEX AT 00:00:00\r\n", "kann nicht geöffnet werden", true},
        {"an index past the end", file + "INDEX AT 00:00:00\r\nINDEX AT 00:09:00\r\n", "hinter das Ende der Audiodaten", true},
        {"a subindex past the end", file + "INDEX AT 00:00:00\r\nSUBINDEX AT 00:07:00\r\n", "hinter das Ende der Audiodaten",
         true},
        {"a line of 10,000 characters", file + "INDEX AT 00:00:00 \"" + std::string(10000, 'x') + "\"\r\n",
         "not a valid TOC", true},
        {"a bad ISRC", file + "INDEX AT 00:00:00 ISRC DE12\r\n", "ISRC", true},
        {"the render stream's file", "FILE \"Zubrano CD On The Fly\" AT 0 FROM 0 TO 44100\r\nINDEX AT 00:00:00\r\n",
         "beim Schreiben berechnet", false},
        {"no file at all", "INDEX AT 00:00:00\r\n", "keine Audiodatei", true},
        {"a header alone", "TABLE OF CONTENTS (TOC) FILE\r\n", "keine Audiodatei", true},
    };
    for (const Case& c : cases) {
        ui.ClearEvents();
        // The result is not checked here. What counts is the text shown and a VIP without objects,
        // unlike a damaged CUE sheet, which makes the command return 0.
        ImportTocFileAsVip(Write("bad.toc", c.text));
        ProjektInfo* made = NewestVip();
        ASSERT_NE(made, nullptr) << c.what;
        const std::vector<std::string> texts = ui.Texts();
        EXPECT_TRUE(ui.ShownContaining(c.says)) << c.what << ": " << ::testing::PrintToString(texts);
        // Counts the notice and does not merely look for it: a sheet with one fault must not bring
        // it up twice, and the render stream's file not at all.
        EXPECT_EQ(std::count_if(texts.begin(), texts.end(),
                                [](const std::string& t) { return t.find("This is not a valid TOC version.") != std::string::npos; }),
                  c.notice ? 1 : 0)
            << c.what << ": " << ::testing::PrintToString(texts);
        // The program's words only: no format codes of the string table.
        for (const std::string& t : texts)
            for (size_t at = t.find('%'); at != std::string::npos; at = t.find('%', at + 1))
                EXPECT_FALSE(at + 1 < t.size() && std::isalnum(static_cast<unsigned char>(t[at + 1])))
                    << c.what << ": " << t;
        // The refused audio must not leave an object behind, whatever was read before the fault
        // was found.
        EXPECT_TRUE(Objects(made).empty()) << c.what;
    }
}

TEST_F(TocImport, ACueSheetOfTheImageRecorderOpensWithItsBin)
{
    // The numbers are sectors for each track, 75 to a second: 300 + 450 + 225 = 975 sectors, or 13
    // seconds. The times in the sheet below have to fit this length.
    const cdimage::Image image = cdimage::MakeImage(dir.string(), {300, 450, 225});
    // Track 2 has a one-second pause before it and a subindex; the catalog and flags as the
    // image recorder writes them.
    const std::string cue = "CATALOG 4006381333931\r\n"
                            "TITLE \"Platte\"\r\n"
                            "FILE \"disc.bin\" BINARY\r\n"
                            "  TRACK 01 AUDIO\r\n"
                            "    ISRC DEABC1234567\r\n"
                            "    INDEX 01 00:00:00\r\n"
                            "  TRACK 02 AUDIO\r\n"
                            "    TITLE \"Two\"\r\n"
                            "    FLAGS DCP PRE\r\n"
                            "    INDEX 00 00:04:00\r\n"
                            "    INDEX 01 00:05:00\r\n"
                            "    INDEX 02 00:07:00\r\n"
                            "  TRACK 03 AUDIO\r\n"
                            "    INDEX 01 00:10:00\r\n";
    // Replaces the sheet MakeImage wrote and leaves the BIN alone. The temporary stream closes at
    // the end of the statement, so the file is complete before the import reads it.
    std::ofstream(image.cue, std::ios::binary) << cue;
    Settings.StartPauseSamples = 0;
    ASSERT_EQ(ImportTocFileAsVip(image.cue), 1) << ::testing::PrintToString(ui.Texts());
    ProjektInfo* made = NewestVip();
    EXPECT_EQ(Objects(made), (std::vector<std::pair<int32_t, int32_t>> {{0, 13 * kRate}}));
    // INDEX 00 becomes a pause marker, INDEX 01 the track and INDEX 02 a subindex. PRE sets the
    // pre-emphasis flag, while DCP, which permits copying, sets none. The audio starts at the
    // first sample, so the times are used without an offset.
    EXPECT_EQ(CdMarkers(made), (std::vector<Marker> {{0, CURSOR_CDTRACK, "DEABC1234567"},
                                                     {4 * kRate, CURSOR_CDPAUSE, ""},
                                                     {5 * kRate, CURSOR_CDTRACK | CURSOR_PREEMPHASIS, ""},
                                                     {7 * kRate, CURSOR_CDSUBINDEX, ""},
                                                     {10 * kRate, CURSOR_CDTRACK, ""}}));
    EXPECT_STREQ(made->pi_CDCatalog, "4006381333931");
    // The title comes from the TITLE line before the first track. The one inside track 2 does not
    // replace it.
    EXPECT_STREQ(made->pi_CDTitle, "Platte");
    // The object plays the BIN's samples as they lie in it.
    ProjektInfo* wave = LastTocImportWave();
    ASSERT_NE(wave, nullptr);
    EXPECT_EQ(wave->pi_Length, 13 * kRate);
    // One record holds both channels, as left and right alternate in the BIN.
    EXPECT_EQ(GetProjektSample(wave, 0)->si_Channels, 2);
}

// The BIN is the project's channel file where it lies: closing writes its project file, and the
// saved VIP opens again on the same samples, in a fresh start with nothing open.
TEST_F(TocImport, AVipOfACueSheetOpensAgainOnItsBinAfterEverythingWasClosed)
{
    const cdimage::Image image = cdimage::MakeImage(dir.string(), {300, 450});
    Settings.StartPauseSamples = 0;
    ASSERT_EQ(ImportTocFileAsVip(image.cue), 1) << ::testing::PrintToString(ui.Texts());
    ProjektInfo* vip = NewestVip();
    ProjektInfo* wave = LastTocImportWave();
    ASSERT_NE(wave, nullptr);
    // Read while the first import is still open, for comparison with what the saved project gives
    // after everything was closed.
    const std::vector<float> values = RecordValues(GetProjektSample(wave, 0));
    // Each value takes 2 bytes: 750 sectors of 2352 bytes are 1764000 bytes, or 882000 values.
    ASSERT_EQ(values.size(), image.bytes.size() / 2);
    // What closing the windows does: the wave project's file is written, the VIP saved.
    ASSERT_EQ(SaveProjektByKind(wave, 0, 0, 0), 1) << ::testing::PrintToString(ui.Texts());
    ASSERT_EQ(SaveVIPChecked(vip, 1), 1) << ::testing::PrintToString(ui.Texts());
    char vipPath[kMaxPathChars];
    // The path is fetched into a local buffer here, as the VIP record is deleted a few lines
    // further on.
    GetProjektPath(vip, vipPath);
    // The VIP goes first, since its object holds a lock on the wave project's sample. With both
    // lists empty, the opening below has only the files to go by.
    while (ProjektInfo* p = ListFirst<ProjektInfo>(&SysBase->sb_PLProjekts))
        DeleteProjekt(p);
    while (ProjektInfo* p = ListFirst<ProjektInfo>(&SysBase->sb_Projekts))
        DeleteProjekt(p);
    ui.ClearEvents();

    ProjektInfo* again = OpenProjektFile(vipPath, 1);
    ASSERT_NE(again, nullptr) << ::testing::PrintToString(ui.Texts());
    // No box means that the VIP found its wave project by itself and did not have to ask for a
    // file.
    EXPECT_TRUE(ui.BoxTexts().empty()) << ::testing::PrintToString(ui.BoxTexts());
    // A sector holds 588 stereo samples, so 750 sectors give 441000, which is 10 seconds.
    EXPECT_EQ(Objects(again), (std::vector<std::pair<int32_t, int32_t>> {{0, 750 * 588}}));
    const PlayListEntry* o = ListFirst<PlayListEntry>(&GetProjektSample(again, 0)->si_Objects);
    ASSERT_NE(o, nullptr);
    ASSERT_NE(o->pl_Projekt, nullptr);
    EXPECT_EQ(RecordValues(o->pl_Sample), values);
    // The channel file is the BIN itself. The check after it makes sure that no copy named disc.S0
    // was made beside it.
    EXPECT_EQ(std::string(GetProjektSample(o->pl_Projekt, 0)->si_Extension->sf_Path), image.bin);
    EXPECT_FALSE(std::filesystem::exists(dir / "disc.S0"));
    // The BIN itself is as the image recorder wrote it.
    std::ifstream in(image.bin, std::ios::binary);
    EXPECT_EQ(std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {}), image.bytes);
}

// Saving the VIP of a CUE import writes the wave project on the BIN (its project file, which
// names the BIN as its channel file) before the VIP that names it. Killed at any file change
// of the saves (the VIP's, then the wave project's at closing), the restart opens the VIP, when
// there is one, on the BIN without a question, and the BIN is as the image recorder wrote it.
TEST_F(TocImport, TheVipOfACueImportIsSavedAfterTheWaveProjectItNames)
{
    const cdimage::Image image = cdimage::MakeImage(dir.string(), {300, 450});
    Settings.StartPauseSamples = 0;
    const std::string vipPath = folder + "disc.VIP", hdpPath = folder + "disc.HDP";
    // The names present before any run, among them the image's own files. Everything else in the
    // folder counts as the product of a run.
    std::set<std::string> initial;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        initial.insert(e.path().filename().string());
    // Brings the folder back to its initial names. The paths are collected first and removed
    // afterwards, because changing a directory during the walk through it leaves open which
    // entries the walk still returns.
    auto restore = [&] {
        std::vector<std::filesystem::path> extra;
        for (const auto& e : std::filesystem::directory_iterator(dir))
            if (!initial.count(e.path().filename().string()))
                extra.push_back(e.path());
        for (const auto& p : extra)
            std::filesystem::remove_all(p);
    };
    // VIPs before wave projects, because of the locks their objects hold.
    auto closeAll = [] {
        while (ProjektInfo* p = ListFirst<ProjektInfo>(&SysBase->sb_PLProjekts))
            DeleteProjekt(p);
        while (ProjektInfo* p = ListFirst<ProjektInfo>(&SysBase->sb_Projekts))
            DeleteProjekt(p);
    };
    killpoints::ChildSteps steps;
    // Runs in the child, so its projects are never opened in this process. A null result stands
    // for a failed import.
    steps.open = [&]() -> ProjektInfo* { return ImportTocFileAsVip(image.cue) ? NewestVip() : nullptr; };
    // What "Speichern" of the VIP and then closing its wave project's window write.
    steps.step = [](ProjektInfo* vip) {
        // The second save runs only when the first succeeded. Saving the VIP already writes the
        // wave project's file first, so a kill can fall before, between or after the two files.
        return SaveProjektByKind(vip, 0, 0, 1) && SaveProjektByKind(LastTocImportWave(), 0, 0, 0) ? 1 : 0;
    };
    restore();
    // With 0 nothing is killed: the run goes to its end and returns how many file changes it made.
    // That number is the upper limit of the loop below.
    const int64_t changes = killpoints::RunInChild(steps, 0);
    // Guards against a loop that proves little because hardly any file change was counted.
    ASSERT_GT(changes, 4);
    ASSERT_TRUE(std::filesystem::exists(vipPath));
    // The size from the complete run is the measure for the killed ones below. It has to be read
    // before the next restore deletes the file.
    const uintmax_t hdpSize = std::filesystem::file_size(hdpPath);
    for (int64_t n = 1; n <= changes; ++n) {
        SCOPED_TRACE("killed before change " + std::to_string(n));
        // Each run starts from the image alone, so a VIP found afterwards comes from this run and
        // not from an earlier one.
        restore();
        // The result -1 says the child was killed at change n. Any other value would mean that
        // this run made fewer changes than the counted one.
        ASSERT_EQ(killpoints::RunInChild(steps, n), -1);
        ui.ClearEvents();
        // An early kill leaves no VIP, which is a permitted outcome. If there is one, it must open
        // completely and its object must play from the BIN.
        const bool hasVip = std::filesystem::exists(vipPath);
        if (hasVip) {
            ProjektInfo* again = OpenProjektFile(vipPath.c_str(), 1);
            ASSERT_NE(again, nullptr) << ::testing::PrintToString(ui.Texts());
            const PlayListEntry* o = ListFirst<PlayListEntry>(&GetProjektSample(again, 0)->si_Objects);
            ASSERT_NE(o, nullptr);
            ASSERT_NE(o->pl_Projekt, nullptr);
            EXPECT_EQ(std::string(GetProjektSample(o->pl_Projekt, 0)->si_Extension->sf_Path), image.bin);
        }
        // The wave project's file, when there is one, is whole (it carries the time it was
        // written, so its size is what is compared).
        if (std::filesystem::exists(hdpPath))
            EXPECT_EQ(std::filesystem::file_size(hdpPath), hdpSize);
        // Checked for every n, with or without a VIP: opening after a kill must neither ask nor
        // warn.
        EXPECT_TRUE(ui.Texts().empty()) << ::testing::PrintToString(ui.Texts());
        // Closed before the BIN is compared, so the check covers closing the projects as well as
        // opening them.
        closeAll();
        std::ifstream in(image.bin, std::ios::binary);
        EXPECT_EQ(std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {}), image.bytes);
    }
    restore();
}

TEST_F(TocImport, DamagedCueSheetsAreRefusedWithTheirReason)
{
    // Two tracks of 300 sectors make 8 seconds, so an index at 00:08:00 lies just behind the last
    // sample and is refused.
    const cdimage::Image image = cdimage::MakeImage(dir.string(), {300, 300});
    // A valid first track. Most cases add a faulty second part to it, so the reason given must
    // come from that part. The BIN is named without a folder and is looked up in the one passed to
    // CueToToc.
    const std::string head = "FILE \"disc.bin\" BINARY\r\n  TRACK 01 AUDIO\r\n    INDEX 01 00:00:00\r\n";
    struct Case {
        const char* what;
        std::string cue;
        const char* says;
    };
    // In the overlapping case track 3 starts at 3 seconds, before track 2 at 4. The PREGAP case is
    // refused because that pause is silence the BIN does not contain, unlike a pause given with
    // INDEX 00.
    const Case cases[] = {
        {"a missing file", "FILE \"none.bin\" BINARY\r\n  TRACK 01 AUDIO\r\n    INDEX 01 00:00:00\r\n", "fehlt"},
        {"a data track", head + "  TRACK 02 MODE1/2352\r\n    INDEX 01 00:04:00\r\n", "kein Audio-Track"},
        {"an index past the end", head + "  TRACK 02 AUDIO\r\n    INDEX 01 00:08:00\r\n", "hinter dem Ende"},
        {"overlapping tracks", head + "  TRACK 02 AUDIO\r\n    INDEX 01 00:04:00\r\n  TRACK 03 AUDIO\r\n    INDEX 01 00:03:00\r\n",
         "überlappen"},
        {"a track without its start", head + "  TRACK 02 AUDIO\r\n    INDEX 00 00:04:00\r\n", "keinen Index 01"},
        {"a line of 10,000 characters", head + "REM " + std::string(10000, 'x') + "\r\n", "länger als 511"},
        {"a pause not in the file", head + "  TRACK 02 AUDIO\r\n    PREGAP 00:02:00\r\n    INDEX 01 00:04:00\r\n",
         "PREGAP"},
        {"tracks out of order", head + "  TRACK 01 AUDIO\r\n    INDEX 01 00:04:00\r\n", "Tracknummer"},
        {"no track", "FILE \"disc.bin\" BINARY\r\n", "keinen Track"},
    };
    for (const Case& c : cases) {
        std::string toc, error;
        // The converter is called directly first, which shows that the reason comes from it as a
        // text and needs no message box.
        EXPECT_FALSE(CueToToc(c.cue, dir.string(), &toc, &error)) << c.what;
        EXPECT_NE(error.find(c.says), std::string::npos) << c.what << ": " << error;
        // Through the command: the reason in a box, no VIP.
        ui.ClearEvents();
        // Written into the image's folder, so that "disc.bin" is found and only the intended fault
        // stops the import.
        EXPECT_EQ(ImportTocFileAsVip(Write("bad.cue", c.cue)), 0) << c.what;
        EXPECT_TRUE(ui.ShownContaining(c.says)) << c.what;
    }
}

} // namespace
