// A VIP written on the fly to the image recorder: the BIN holds the VIP's own render at the
// offsets its cue sheet gives, with silence in the pauses.
#include "cd/tests/CdVipFixture.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace wavtest;

using CdOnTheFly = CdVipFixture;

// Three tracks: 0-5 s, 5-13 s with a subindex at 9 s, a pause of 1 s, 14-20 s; an ISRC and a
// catalog number.
void MarkThreeTracks(ProjektInfo* vip)
{
    ASSERT_NE(SetCDMarker(vip, kCDTrack, "One", 0, 1), nullptr);
    ASSERT_NE(SetCDMarker(vip, kCDTrack, "Two", 5 * kRate, 1), nullptr);
    ASSERT_NE(SetCDMarker(vip, kCDSubIndex, "", 9 * kRate, 1), nullptr);
    ASSERT_NE(SetCDMarker(vip, kCDPause, "", 13 * kRate, 1), nullptr);
    ASSERT_NE(SetCDMarker(vip, kCDTrack, "Three", 14 * kRate, 1), nullptr);
    std::snprintf(FindMarkerAt(vip, 0)->pl_ISRC, sizeof FindMarkerAt(vip, 0)->pl_ISRC, "DEABC1234567");
    std::snprintf(vip->pi_CDCatalog, sizeof vip->pi_CDCatalog, "4006381333931");
}

TEST_F(CdOnTheFly, TheBinHoldsTheRenderOfEachTrackAtTheCueOffsets)
{
    ProjektInfo* vip = BuildVip();
    ASSERT_NE(vip, nullptr);
    MarkThreeTracks(vip);
    const std::vector<uint8_t> rendered = Render(vip);
    ASSERT_EQ(rendered.size(), size_t(kLength) * 4);

    ASSERT_EQ(WriteTocFile(vip, 1, TocForm::Unicode), 1) << ::testing::PrintToString(ui.Texts());
    ::CdOnTheFly = 1;
    ASSERT_EQ(CreateCDFromVip(vip, TocPathOf(vip, TocForm::Unicode)), 1) << ::testing::PrintToString(ui.Texts());
    EXPECT_TRUE(ui.ShownContaining("CDR Schreib- oder Testvorgang beendet!"));
    EXPECT_TRUE(script.ResultsContain("Writing of TOC has successfully been completed."));
    // The closing box says where the image went.
    EXPECT_TRUE(ui.ShownContaining("Das CD-Image wurde geschrieben:\n" + (dir / "vip.bin").string() + "\n" +
                                   (dir / "vip.cue").string()))
        << ::testing::PrintToString(ui.Texts());

    const std::vector<uint8_t> bin = ReadBytes((dir / "vip.bin").string());
    const std::vector<uint8_t> cueBytes = ReadBytes((dir / "vip.cue").string());
    const std::string cue(cueBytes.begin(), cueBytes.end());
    // Disc: 2 s start pause, track 1 (0-5 s), track 2 (5-13 s, subindex at 9 s), a pause of
    // 1 s, track 3 (14-20 s).
    EXPECT_NE(cue.find("CATALOG 4006381333931"), std::string::npos);
    EXPECT_NE(cue.find("ISRC DEABC1234567"), std::string::npos);
    EXPECT_NE(cue.find("TRACK 02 AUDIO\r\n    TITLE \"Two\"\r\n    FLAGS DCP\r\n    INDEX 01 00:07:00\r\n    INDEX 02 00:11:00"),
              std::string::npos)
        << cue;
    EXPECT_NE(cue.find("INDEX 00 00:15:00\r\n    INDEX 01 00:16:00"), std::string::npos) << cue;
    const size_t frame = 2352, second = 75 * frame;
    ASSERT_EQ(bin.size(), 2 * second + 13 * second + 1 * second + 6 * second);
    auto zero = [&](size_t from, size_t to) { return std::all_of(bin.begin() + from, bin.begin() + to, [](uint8_t v) { return v == 0; }); };
    auto same = [&](size_t at, size_t from, size_t to) {
        return std::memcmp(bin.data() + at, rendered.data() + from * 4 * kRate, (to - from) * 4 * kRate) == 0;
    };
    EXPECT_TRUE(zero(0, 2 * second));
    EXPECT_TRUE(same(2 * second, 0, 13));
    EXPECT_TRUE(zero(15 * second, 16 * second));
    EXPECT_TRUE(same(16 * second, 14, 20));
}

// An independent reader of BIN/CUE images splits ours into one WAV per track, each holding the
// VIP's render of that track. bchunk starts a track at its last index line and ends it at the
// next track's first one: track 2 is cut from its subindex (9 s) to the pause before track 3.
TEST_F(CdOnTheFly, BchunkSplitsTheImageIntoTheRenderOfEachTrack)
{
    if (RunProgram({"which", "bchunk"}) != 0)
        GTEST_SKIP() << "bchunk is not installed";
    ProjektInfo* vip = BuildVip();
    ASSERT_NE(vip, nullptr);
    MarkThreeTracks(vip);
    const std::vector<uint8_t> rendered = Render(vip);
    ASSERT_EQ(rendered.size(), size_t(kLength) * 4);
    ASSERT_EQ(WriteTocFile(vip, 1, TocForm::Unicode), 1) << ::testing::PrintToString(ui.Texts());
    ::CdOnTheFly = 1;
    ASSERT_EQ(CreateCDFromVip(vip, TocPathOf(vip, TocForm::Unicode)), 1) << ::testing::PrintToString(ui.Texts());

    ASSERT_EQ(RunProgram({"bchunk", "-w", (dir / "vip.bin").string(), (dir / "vip.cue").string(), (dir / "track").string()}), 0);
    struct Track {
        const char* file;
        int32_t from, to;  // seconds of the render
    };
    for (const Track& t : {Track{"track01.wav", 0, 5}, Track{"track02.wav", 9, 13}, Track{"track03.wav", 14, 20}}) {
        SCOPED_TRACE(t.file);
        const std::vector<uint8_t> wav = ReadBytes((dir / t.file).string());
        ASSERT_GE(wav.size(), 44u);
        ASSERT_EQ(std::memcmp(wav.data(), "RIFF", 4), 0);
        const size_t audio = size_t(t.to - t.from) * 4 * kRate;
        ASSERT_EQ(wav.size() - 44, audio);
        EXPECT_EQ(std::memcmp(wav.data() + 44, rendered.data() + size_t(t.from) * 4 * kRate, audio), 0);
    }
}

// What the writers produce parses, and the model writes itself back to the same model.
TEST_F(CdOnTheFly, TheWritersTocsParseBackToTheSameModel)
{
    ProjektInfo* vip = BuildVip();
    ASSERT_NE(vip, nullptr);
    ASSERT_NE(SetCDMarker(vip, kCDTrack, "One", 0, 1), nullptr);
    ASSERT_NE(SetCDMarker(vip, kCDTrack, "Two \"2\"", 5 * kRate, 1), nullptr);
    ASSERT_NE(SetCDMarker(vip, kCDSubIndex, "", 9 * kRate, 1), nullptr);
    ASSERT_NE(SetCDMarker(vip, kCDPause, "", 13 * kRate, 1), nullptr);
    ASSERT_NE(SetCDMarker(vip, kCDTrack, "Three", 14 * kRate, 1), nullptr);
    std::snprintf(vip->pi_CDCatalog, sizeof vip->pi_CDCatalog, "123");
    std::snprintf(vip->pi_CDTitle, sizeof vip->pi_CDTitle, "Disc");
    ::CdOnTheFly = 1;
    for (TocForm form : {TocForm::Unicode, TocForm::Ascii}) {
        TocStringSink written;
        ASSERT_EQ(WriteTocFileTo(vip, 1, form, written), 1);
        CCDaudioDoc first, second;
        ASSERT_TRUE(first.LoadText(written.Text(), "a")) << written.Text();
        TocStringSink saved;
        ASSERT_TRUE(first.Store(saved));
        ASSERT_TRUE(second.LoadText(saved.Text(), "b")) << saved.Text();
        auto entries = [](const CTocDisc* d) {
            std::vector<std::tuple<int, int64_t, int64_t>> out;
            for (CTocEntry* e = d->First(); e && e != d; e = e->next)
                out.emplace_back(e->kind, e->start, e->length);
            return out;
        };
        EXPECT_EQ(entries(first.Disc()), entries(second.Disc()));
        int tracks = 0;
        for (CTocTrack* t = second.Disc()->firstTrackEntry; t; t = t->nextTrack)
            ++tracks;
        EXPECT_EQ(tracks, 3);
        if (form == TocForm::Unicode) {
            EXPECT_STREQ(second.Disc()->catalog, "0000000000123");
            EXPECT_EQ(second.Disc()->title, "Disc");
            EXPECT_EQ(second.Disc()->firstTrackEntry->nextTrack->title, "Two \"2\"");
        }
    }
}

TEST_F(CdOnTheFly, ABrokenSealDoesNotLoadAnEmptyDisc)
{
    ProjektInfo* vip = BuildVip();
    ASSERT_NE(vip, nullptr);
    ASSERT_NE(SetCDMarker(vip, kCDTrack, "One", 0, 1), nullptr);
    ASSERT_EQ(WriteTocFile(vip, 1, TocForm::Unicode), 1);
    const std::string path = TocPathOf(vip, TocForm::Unicode);
    std::vector<uint8_t> bytes = ReadBytes(path);
    ASSERT_GT(bytes.size(), 20u);
    bytes[10] ^= 0x40;
    WriteFile(path, bytes);
    ::CdOnTheFly = 1;
    EXPECT_EQ(CreateCDFromVip(vip, path), 0);
    EXPECT_FALSE(ui.Shown("CDR Schreib- oder Testvorgang beendet!"));
    EXPECT_FALSE(std::filesystem::exists(dir / "vip.bin"));
    EXPECT_EQ(script.settingsAsked, 0);
}

// An image the disk has no room for: the engine's summary stays its own, but the program's
// closing box and the status say that the image was not written and why, never that the run
// ended without errors.
TEST_F(CdOnTheFly, AnImageOnAFullDiskIsToldAsNotWritten)
{
    ProjektInfo* vip = BuildVip();
    ASSERT_NE(vip, nullptr);
    MarkThreeTracks(vip);
    ASSERT_EQ(WriteTocFile(vip, 1, TocForm::Unicode), 1) << ::testing::PrintToString(ui.Texts());
    ::CdOnTheFly = 1;
    SetFileFaultHook([](const char* op, const char* path) {
        return std::strcmp(op, "write") == 0 && std::strstr(path, "vip.bin") ? 1 : 0;
    });
    CreateCDFromVip(vip, TocPathOf(vip, TocForm::Unicode));
    SetFileFaultHook(nullptr);
    EXPECT_FALSE(std::filesystem::exists(dir / "vip.bin"));
    EXPECT_FALSE(ui.Shown("CDR Schreib- oder Testvorgang beendet!"));
    EXPECT_TRUE(ui.ShownContaining("Das CD-Image wurde nicht geschrieben:")) << ::testing::PrintToString(ui.Texts());
    EXPECT_TRUE(ui.ShownContaining("Die Festplatte ist voll.")) << ::testing::PrintToString(ui.Texts());
    EXPECT_TRUE(ui.ShownContaining((dir / "vip.bin").string())) << ::testing::PrintToString(ui.Texts());
    EXPECT_FALSE(ui.ShownContaining("Das CD-Image wurde geschrieben:"));
    ASSERT_FALSE(script.statusTexts.empty());
    const std::string status = script.statusTexts.back();
    EXPECT_EQ(status.find("0 errors"), std::string::npos) << status;
    EXPECT_NE(status.find("CD-Image nicht geschrieben"), std::string::npos) << status;
    EXPECT_NE(status.find("Die Festplatte ist voll."), std::string::npos) << status;
}

} // namespace
