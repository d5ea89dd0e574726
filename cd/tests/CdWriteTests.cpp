// The engine's message language, the TOC model and the write pass to an image recorder.
#include <gtest/gtest.h>

#include <filesystem>
#include <cstring>
#include <fstream>
#include <functional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "cd/burn/CdWrite.h"
#include "cd/toc/TocFile.h"
#include "cd/tests/CdWriteSupport.h"
#include "platform/Files.h"
#include "platform/testing/NoPlainLog.h"
#include "platform/testing/TestUiBridge.h"
#include "store/Settings.h"
#include "store/testing/WavTestFiles.h"

namespace {

using namespace wavtest;

// Engine texts ---------------------------------------------------------------------------------

class EngineText : public ::testing::Test {
protected:
    void SetUp() override { LoadProgramStrings(); }
    // Removes one registration per call until the engine reports none left, so a callback that a
    // test registered and did not take back cannot receive the messages of the next test.
    void TearDown() override
    {
        while (RegisterEngineMsgCallback(nullptr, nullptr)) {
        }
    }
    TestUiBridge ui;
    // Must stay below ui: members are built in the order of declaration and destroyed in reverse,
    // so the bridge object exists for as long as this one refers to it.
    ScopedUiBridge use{ui};
};

TEST_F(EngineText, HeadersGiveArgumentsAndNeverShow)
{
    EXPECT_EQ(FormatEngineText(8752, 1, {3, "cd.log"}),
              "3 CDs successfully completed. See file cd.log or Results Window for more information.");
    // "%N" takes no slot and expands to nothing.
    EXPECT_EQ(FormatEngineText(8004, 2).rfind(" ran out of memory, execution", 0), 0u);
    // A continued text: its second part refers to the first part's arguments.
    EXPECT_EQ(FormatEngineText(8748, 2, {1, 2, 0}), "Writing CD 1 of 2, 0 errors");
    // The second argument counts how many consecutive texts are joined, starting at the given id.
    // With 2 the whole sentence comes out, with 1 only the text of 8748 itself, and with 0 an
    // empty string even though arguments are passed.
    EXPECT_EQ(FormatEngineText(8748, 1, {1, 2, 0}), "Writing CD");
    EXPECT_EQ(FormatEngineText(8748, 0, {1}), "");
    // No header: the text whole, no arguments.
    EXPECT_EQ(FormatEngineText(3004, 1), "Notice");
    EXPECT_EQ(FormatEngineText(3004, 2), "NoticeWarning");
    // 4500 frames at 75 per second are 60 seconds, hence one minute, no seconds and no frames in
    // the second line.
    EXPECT_EQ(FormatEngineText(3054, 1, {4500, 1, 0, 0}), "4500 audio frames\n01:00:00 MSF");
    char small[8];
    // The limit counts characters without the terminator: 5 characters plus the closing zero take
    // 6 of the 8 bytes. A buffer must therefore be at least one byte larger than the limit passed.
    EXPECT_EQ(FormatEngineMessage(small, 5, 3006, 1, {}), 5);
    EXPECT_STREQ(small, "ERROR");
}

TEST_F(EngineText, PlaceholdersAndBrokenHeaders)
{
    const EngineArg args[] = {EngineArg(7), EngineArg("x")};
    // "%d%s%z" is the header: slot 0 is a number, slot 1 a string, and "%z" ends it. In the body
    // "%1" gives x and each "%0" gives 7, so an argument may be used repeatedly. "%%" becomes one
    // percent sign, "%q" loses its sign and keeps the letter, "%9" has no argument and vanishes
    // (leaving two blanks), and the lone sign at the end is dropped.
    EXPECT_EQ(FormatEngineString("%d%s%z%1-%0-%0 100%% %q %9 end%", args), "x-7-7 100% q  end");
    // "l" before "s" is no valid header: the whole text is the body, without arguments.
    EXPECT_EQ(FormatEngineString("%ls%zA %0", args), "lszA ");
}

TEST_F(EngineText, PathsAreShortenedAtASeparator)
{
    const std::string path = "/home/user/music/projects/album/final/track001.wav";  // 50 characters
    ASSERT_EQ(path.size(), 50u);
    // The limit of 32 includes room for a terminator, so at most 31 characters may come back.
    // Whole folders are dropped from the front: "/..." with the last three parts makes 29
    // characters, and keeping "/projects" as well would make 38.
    const std::string shown = ShortenPathForDisplay(path, 32);
    EXPECT_LE(shown.size(), 31u);
    EXPECT_EQ(shown.rfind("/...", 0), 0u);
    EXPECT_EQ(shown.substr(4, 1), "/");
    EXPECT_EQ(shown, "/.../album/final/track001.wav");
    // Even "/..." with the bare file name needs 17 characters, so nothing fits and the result is
    // empty. The path is not cut in the middle of a name.
    EXPECT_EQ(ShortenPathForDisplay(path, 6), "");
    EXPECT_EQ(ShortenPathForDisplay("/a/b.wav", 32), "/a/b.wav");
    // A path given as a message argument is shortened in the same way, to the same result as the
    // direct call with 32.
    EXPECT_EQ(FormatEngineText(3022, 2, {path}), "Cannot open file " + shown);
}

TEST_F(EngineText, TheLogTakesMessagesWithCarriageReturns)
{
    const std::filesystem::path log = std::filesystem::path(::testing::TempDir()) / "zub_cd_log.txt";
    RecordingLog().LogPath = log.string();
    // The 0 says that no log was open, so the run starts from a known state. The same call further
    // down returns 1 because it really closes one.
    EXPECT_EQ(CloseRecordingLog(0), 0);
    ResultLines lines;
    SetEngineResultsSink(&lines);
    ASSERT_EQ(RegisterEngineMsgCallback(&CResult::MsgCBFunc, "Zubrano"), 1);
    ASSERT_EQ(OpenRecordingLog("Disc.TCX"), 1);
    MsgPrint(0, 0, "a\r\nb");
    MsgPrint(2, 0, "c\nd");
    EXPECT_EQ(CloseRecordingLog(0), 1);
    // The engine holds a plain pointer to the local object lines, so it has to be taken back
    // before that object goes out of scope.
    SetEngineResultsSink(nullptr);
    const std::vector<uint8_t> bytes = ReadBytes(log.string());
    const std::string text(bytes.begin(), bytes.end());
    EXPECT_NE(text.find("File Disc.TCX:\r\nStarting to record CDs"), std::string::npos);
    // The text with "\r\n" reaches the file unchanged, while the bare "\n" of the second message
    // becomes "\r\n" below. An existing carriage return must not be doubled.
    EXPECT_NE(text.find("\r\na\r\nb\r\n"), std::string::npos);
    EXPECT_NE(text.find("ERROR:\r\nc\r\nd\r\n"), std::string::npos);
    ASSERT_EQ(lines.lines.size(), 3u);
    EXPECT_EQ(lines.lines[2].type, 2);
    // Without a log a message is a box.
    MsgPrint(1, 0, "loose");
    EXPECT_TRUE(ui.Shown("loose"));
    std::filesystem::remove(log);
}

TEST_F(EngineText, TheNewestRegistrationIsRemovedFirst)
{
    // The counters are static because the callbacks are plain function pointers, which a lambda
    // can only become when it captures nothing. They are reset by hand since static values survive
    // a repeated run in the same process.
    static int calls[2];
    calls[0] = calls[1] = 0;
    auto first = [](const MsgStruct*) { return ++calls[0], 0; };
    auto second = [](const MsgStruct*) { return ++calls[1], 0; };
    ASSERT_EQ(RegisterEngineMsgCallback(first, "one"), 1);
    ASSERT_EQ(RegisterEngineMsgCallback(second, "two"), 1);
    MsgPrint(0, 0, "x");
    EXPECT_EQ(calls[1], 1);
    ASSERT_EQ(RegisterEngineMsgCallback(nullptr, nullptr), 1);
    MsgPrint(0, 0, "y");
    // Two messages were sent by now and the first callback has seen one, so "x" went to the second
    // callback alone and "y" reached the first only after the second was removed.
    EXPECT_EQ(calls[0], 1);
    EXPECT_EQ(EngineMsgCallbackCount(), 1);
    ASSERT_EQ(RegisterEngineMsgCallback(nullptr, nullptr), 1);
    EXPECT_EQ(RegisterEngineMsgCallback(nullptr, nullptr), 0);
    // The list is empty at this point, as the 0 above proves. Ten registrations fit, even of the
    // same function, and the eleventh is refused with 0. TearDown takes the ten away again.
    for (int i = 0; i < 10; ++i)
        ASSERT_EQ(RegisterEngineMsgCallback(first, "many"), 1);
    EXPECT_EQ(RegisterEngineMsgCallback(first, "eleventh"), 0);
}

// The TOC model --------------------------------------------------------------------------------

class TocModel : public EngineText {
protected:
    void SetUp() override
    {
        EngineText::SetUp();
        // CdOnTheFly is a global that outlives the test, so TearDown has to set it back to 0. The
        // texts parsed with it name files such as "x" that no test here creates.
        CdOnTheFly = 1;
    }
    void TearDown() override
    {
        CdOnTheFly = 0;
        EngineText::TearDown();
    }
    // Returns the parser's own result: 1 for an accepted text, 0 for a refused one. The disc
    // belongs to the caller, who can inspect it afterwards.
    int Parse(const std::string& text, CTocDisc* disc)
    {
        KeyedStringList lines;
        ReadTocText(text, &lines);
        return ParseToc(disc, &lines, false);
    }
    struct E {
        // In the lists expected below, kind 1 is a stretch of silence, 3 is audio from a file and
        // 2 is a subindex mark of length 0.
        int kind;
        // Both are in bytes, while the TOC text counts stereo 16-bit samples: one sample there is
        // 4 bytes here, so AT 88200 becomes a start of 352800.
        int64_t start, length;
        bool operator==(const E&) const = default;
    };
    static std::vector<E> Entries(const CTocDisc& d)
    {
        std::vector<E> out;
        // The entries form a ring that closes at the disc object itself, so reaching &d ends the
        // walk. Without that test the loop would go round again and treat the disc as an entry.
        for (CTocEntry* e = d.First(); e && e != &d; e = e->next)
            out.push_back({e->kind, e->start, e->length});
        return out;
    }
};

TEST_F(TocModel, AFileWithoutIndexGetsATrackAtTheStart)
{
    CTocDisc d;
    ASSERT_EQ(Parse("FILE \"x\" AT 88200 FROM 0 TO 441000\n", &d), 1);
    // The 88200 samples before the file become silence of 352800 bytes, and the 441000 samples of
    // the file follow with 1764000 bytes. A track exists although the text has no INDEX line.
    EXPECT_EQ(Entries(d), (std::vector<E>{{1, 0, 352800}, {3, 352800, 1764000}}));
    ASSERT_NE(d.firstTrackEntry, nullptr);
}

TEST_F(TocModel, IndexesMergeAndPausesReachBack)
{
    CTocDisc d;
    ASSERT_EQ(Parse("FILE \"x\" AT 88200 FROM 0 TO 441000\n"
                    "INDEX AT 00:02:00\nINDEX AT 00:02:00 ISRC DEABC1234567 \"One\"\n"
                    "INDEX AT 00:06:00\nPAUSE AT 00:05:00\nSUBINDEX AT 00:08:00 \"sub\"\n",
                    &d),
              1);
    // One CD frame holds 588 stereo samples of 4 bytes, which is 2352 bytes, and 75 of them make a
    // second. All positions below are multiples of it.
    const int64_t f = 2352;
    // In seconds: silence from 0 to 2, audio from 2 to 5, the pause from 5 to 6, audio from 6 to
    // 8, the subindex mark at 8, and audio from 8 to 12. The PAUSE line comes after the INDEX at 6
    // s in the text, yet it ends at that index and takes its second from the audio before it.
    EXPECT_EQ(Entries(d), (std::vector<E>{{1, 0, 150 * f},
                                          {3, 150 * f, 225 * f},
                                          {1, 375 * f, 75 * f},
                                          {3, 450 * f, 150 * f},
                                          {2, 600 * f, 0},
                                          {3, 600 * f, 300 * f}}));
    EXPECT_STREQ(d.firstTrackEntry->nextTrack->isrc, "");
    // The two INDEX lines at 2 s became one track; one of them carried the ISRC.
    int tracks = 0;
    for (CTocTrack* t = d.firstTrackEntry; t; t = t->nextTrack)
        ++tracks;
    EXPECT_EQ(tracks, 2);
}

TEST_F(TocModel, OverlappingFilesAreCutWithANotice)
{
    CTocDisc d;
    ASSERT_EQ(Parse("FILE \"a\" AT 0 FROM 0 TO 1000\nFILE \"b\" AT 500 FROM 0 TO 1000\n", &d), 1);
    EXPECT_TRUE(ui.ShownContaining("overlaps with existing file"));
    const std::vector<E> e = Entries(d);
    ASSERT_EQ(e.size(), 3u);
    // File b would cover samples 500 to 1500, but a already holds everything up to 1000. So b
    // starts at sample 1000, byte 4000, and keeps 500 samples, which are 2000 bytes. The overlap
    // is only reported; the parse still succeeds.
    EXPECT_EQ(e[2].start, 4000);
    EXPECT_EQ(e[2].length, 2000);
}

struct BadToc {
    const char* text;
    int id;   // the message expected before 8132
};
class TocRefusals : public TocModel, public ::testing::WithParamInterface<BadToc> {};

TEST_P(TocRefusals, FailWithTheirMessage)
{
    CTocDisc d;
    EXPECT_EQ(Parse(GetParam().text, &d), 0);
    EXPECT_TRUE(ui.ShownContaining("This is not a valid TOC version."));
    if (GetParam().id) {
        // The arguments 1 and "AT" fill whatever placeholders the message has. Only up to 30
        // characters after the first blank line are compared, or from the beginning when there is
        // no blank line, so that a heading before it and differing details further on do not
        // matter.
        const std::string text = FormatEngineText(GetParam().id, 1, {1, "AT"});
        const size_t body = text.find("\n\n");
        EXPECT_TRUE(ui.ShownContaining(text.substr(body == std::string::npos ? 0 : body + 2, 30))) << text;
    }
}

// Each text breaks one rule. The catalog number has 14 digits where 13 are the limit, 61 is no
// valid second, a range may not end before it begins, the ISRC starts in lower case, and the last
// text puts a subindex ahead of the first index. The two range errors share message 8112.
INSTANTIATE_TEST_SUITE_P(Lines, TocRefusals,
                         ::testing::Values(BadToc{"CATALOG 12345678901234\n", 8124},
                                           BadToc{"CATALOG 123 x\n", 8104},
                                           BadToc{"INDEX 00:02:00\n", 8118},
                                           BadToc{"INDEX AT 00:61:00\n", 8112},
                                           BadToc{"INDEX AT 0 ISRC de1234567890\n", 8126},
                                           BadToc{"FILE\n", 8114},
                                           BadToc{"FILE \"x\" AT 0 FROM 10 TO 5\n", 8112},
                                           BadToc{"FILE \"x\" AT 0 TO 1000\nPAUSE AT 0:0:10\n", 8120},
                                           BadToc{"FILE \"x\" AT 0 TO 100000\nSUBINDEX AT 10\nINDEX AT 20\n", 8706}));

TEST_F(TocModel, TheModelWritesItselfBackToTheSameModel)
{
    CTocDisc d;
    // A doubled quote inside a quoted title stands for one quote, so this title is A "B". The
    // writer has to double it again, or the second parse would not return the same title.
    ASSERT_EQ(Parse("CATALOG 42\nTITLE \"A \"\"B\"\"\"\nSTARTINDEX 3\n"
                    "FILE \"x y\" AT 88200 FROM 0 TO 1000000\n"
                    "INDEX AT 00:02:00 COPYPROT PREEMPHASIS ISRC DEABC1234567 \"One\"\n"
                    "PAUSE AT 00:08:00\nINDEX AT 00:10:00 COPYGEN\nSUBINDEX AT 00:12:00 \"s\"\n",
                    &d),
              1);
    TocStringSink sink;
    ASSERT_TRUE(SaveTocModel(d, sink, true));
    CTocDisc again;
    KeyedStringList lines;
    ReadTocText(sink.Text(), &lines);
    ASSERT_EQ(ParseToc(&again, &lines, true), 1) << sink.Text();
    // Entries compares only kinds, starts and lengths. Catalog, titles, flags and ISRC are not
    // part of it and need the checks that follow.
    EXPECT_EQ(Entries(again), Entries(d));
    // A short catalog number is filled up with zeros on the left to its 13 digits.
    EXPECT_STREQ(again.catalog, "0000000000042");
    EXPECT_EQ(again.title, "A \"B\"");
    EXPECT_EQ(again.firstTrack, 3);
    EXPECT_TRUE(again.firstTrackEntry->copyProtection && again.firstTrackEntry->preEmphasis);
    EXPECT_STREQ(again.firstTrackEntry->isrc, "DEABC1234567");
    EXPECT_EQ(again.firstTrackEntry->title, "One");
    EXPECT_TRUE(again.firstTrackEntry->nextTrack->secondGeneration);
}

// The audio probe ------------------------------------------------------------------------------

struct ProbeCase {
    const char* name;
    Bytes file;
    ProbeResult result;
    // Where the samples begin and how many bytes they take. Both are compared only for files that
    // are accepted, so the refused cases carry zeros.
    int64_t offset, length;
    bool bigEndian;
};

std::vector<ProbeCase> ProbeCases()
{
    // 100 frames of two 16-bit channels are 400 bytes, the length expected in every accepted case.
    const Bytes data = Samples(Fmt::S16, 2, 100);
    Bytes rifx;
    // The size covers everything after itself: 4 for the WAVE tag, 8 and 16 for the format chunk,
    // 8 and 400 for the data chunk. The samples start at 12 + 24 + 8 = 44.
    rifx.Tag("RIFX").Be32(4 + 8 + 16 + 8 + 400).Tag("WAVE");
    rifx.Tag("fmt ").Be32(16).Be16(1).Be16(2).Be32(44100).Be32(176400).Be16(4).Be16(16);
    rifx.Tag("data").Be32(400).Raw(data.b);
    // The samples start at 54: 12 bytes of FORM header, 26 for the COMM chunk, 8 for the SSND
    // chunk header, and 8 for the offset and block size inside it. Those last 8 bytes must not be
    // counted in the length.
    Bytes aiff = Form("AIFF", Bytes()
                                  .Raw(AiffChunk("COMM", Bytes().Be16(2).Be32(100).Be16(16).Raw(Extended(44100).b)).b)
                                  .Raw(AiffChunk("SSND", Bytes().Be32(0).Be32(0).Raw(data.b)).b));
    // The same chunks as a good file, but the samples come before their format. The probe refuses
    // this order as corrupt.
    Bytes dataFirst = Riff("WAVE", Bytes().Raw(Chunk("data", data).b).Raw(Chunk("fmt ", FmtBody(1, 2, 44100, 16, 2, false)).b));
    // Bytes without any known header are accepted as raw little-endian samples from offset 0.
    Bytes plain = data;
    return {
        {"wav", PcmWav(2, 44100, 16, data), ProbeResult::Ok, 44, 400, false},
        {"rifx", rifx, ProbeResult::Ok, 44, 400, true},
        {"aiff", aiff, ProbeResult::Ok, 54, 400, true},
        {"headerless", plain, ProbeResult::Ok, 0, 400, false},
        {"mono", PcmWav(1, 44100, 16, data), ProbeResult::WrongFormat, 0, 0, false},
        {"rate", PcmWav(2, 48000, 16, data), ProbeResult::WrongFormat, 0, 0, false},
        {"dataFirst", dataFirst, ProbeResult::CorruptRiff, 0, 0, false},
    };
}

class Probe : public ::testing::TestWithParam<ProbeCase> {};

TEST_P(Probe, FindsTheSamples)
{
    const ProbeCase& c = GetParam();
    AudioSourceInfo info;
    ASSERT_EQ(ProbeAudioMemory(c.file.b.data(), c.file.b.size(), &info), c.result);
    if (c.result != ProbeResult::Ok)
        return;
    EXPECT_EQ(info.offset, c.offset);
    EXPECT_EQ(info.length, c.length);
    EXPECT_EQ(info.bigEndian, c.bigEndian);
}

// The case names become part of the test names, where gtest allows only letters, digits and
// underscores. Keep new names free of blanks and hyphens.
INSTANTIATE_TEST_SUITE_P(Files, Probe, ::testing::ValuesIn(ProbeCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// Writing to the image recorder ----------------------------------------------------------------

constexpr int64_t kSecond = 44100;

class CdWriteFiles : public EngineText {
protected:
    void SetUp() override
    {
        EngineText::SetUp();
        // The process id keeps test processes that run at the same time out of each other's
        // folder, which TearDown deletes as a whole.
        dir = std::filesystem::path(::testing::TempDir()) / ("zub_cdw_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        RecordingLog().LogPath = (dir / "cd.log").string();
        RecordingLog().LogName = "cd.log";
        ImageRecorderConfig c;
        c.folder = dir.string();
        c.baseName = "disc";
        config = c;
        // A layout check can lengthen this global setting, so it is saved here and restored in
        // TearDown.
        savedStartPause = Settings.StartPauseSamples;
        SetCdWriteUi(&script);
        RefreshDeviceList();
        CdOnTheFly = 0;
        CdWriteAgain = 0;
    }
    void TearDown() override
    {
        // The script is a member of the fixture and dies with it, so the global pointer to it is
        // cleared first.
        SetCdWriteUi(nullptr);
        RemoveImageRecorders();
        RefreshDeviceList();
        ShutDownCdEngine();
        CdOnTheFly = 0;
        Settings.StartPauseSamples = savedStartPause;
        std::error_code ec;
        // The overload with an error code does not throw, so a folder that cannot be removed does
        // not fail the test.
        std::filesystem::remove_all(dir, ec);
        EngineText::TearDown();
    }
    // SetUp only fills in the config. A test changes its fields first and calls this afterwards,
    // since the recorder is made from the config as it stands now. The refresh brings the device
    // list up to date, and the id is kept for looking the device up.
    std::string AddRecorder()
    {
        id = AddImageRecorder(config);
        RefreshDeviceList();
        return id;
    }
    // Stereo 16-bit samples of a pattern that tells every frame apart.
    static Bytes Pattern(int64_t frames, int seed, bool bigEndian)
    {
        Bytes b;
        for (int64_t i = 0; i < frames; ++i)
            for (int ch = 0; ch < 2; ++ch) {
                // The value wraps at 16 bits: frame 1, channel 1, seed 2 gives 7 + 1000 + 26 =
                // 1033. As 7 is odd, a channel repeats only after 65536 frames, so a smaller shift
                // shows up, as do swapped channels or the wrong file. The byte order changes the
                // bytes but not the values.
                const uint16_t v = static_cast<uint16_t>(i * 7 + ch * 1000 + seed * 13);
                bigEndian ? b.Be16(v) : b.Le16(v);
            }
        return b;
    }
    std::string File(const std::string& name, const Bytes& bytes)
    {
        const std::string path = (dir / name).string();
        WriteFile(path, bytes.b);
        return path;
    }
    std::filesystem::path Bin() const { return dir / "disc.bin"; }

    // Two tracks of 5 s from a WAV and an AIFF file; the second with a pause and a subindex.
    std::string TwoFileToc(const std::string& extra = "")
    {
        a = File("a.wav", PcmWav(2, 44100, 16, Pattern(5 * kSecond, 1, false)));
        const Bytes aiffData = Pattern(5 * kSecond, 2, true);
        b = File("b.aif", Form("AIFF", Bytes()
                                           .Raw(AiffChunk("COMM", Bytes().Be16(2).Be32(5 * kSecond).Be16(16).Raw(Extended(44100).b)).b)
                                           .Raw(AiffChunk("SSND", Bytes().Be32(0).Be32(0).Raw(aiffData.b)).b)));
        // On the time line the first file runs from 2 s to 7 s. The second starts at 88200 +
        // 220500 + 88200 = 396900 samples, which is 9 s, so the pause fills the gap between them.
        // The files are given without a range and are taken whole.
        return "CATALOG 4006381333931\n"
               "FILE \"" + a + "\" AT 88200\n"
               "INDEX AT 00:02:00 ISRC DEABC1234567 \"One\"\n"
               "FILE \"" + b + "\" AT " + std::to_string(88200 + 5 * kSecond + 88200) + "\n"
               "PAUSE AT 00:07:00\nINDEX AT 00:09:00\nSUBINDEX AT 00:10:00\n" + extra;
    }

    ScriptedCdUi script;
    std::filesystem::path dir;
    ImageRecorderConfig config;
    std::string id, a, b;
    int32_t savedStartPause = 0;
};

TEST_F(CdWriteFiles, FilesAreWrittenWithTheirByteOrderAndTheCueNamesTheIndexes)
{
    AddRecorder();
    CCDaudioDoc doc;
    ASSERT_TRUE(doc.LoadText(TwoFileToc(), "Disc.TOC"));
    doc.WriteCD();
    EXPECT_EQ(doc.DiscsDone(), 1);
    const std::vector<uint8_t> bin = ReadBytes(Bin().string());
    const int64_t f = 2352;
    // The silence at the start, the first track, the pause and the second track come to 1050
    // frames, or 2469600 bytes. One track of 5 s is 375 frames.
    ASSERT_EQ(bin.size(), size_t((150 + 375 + 150 + 375) * f));
    const std::vector<uint8_t> first = Pattern(5 * kSecond, 1, false).b;
    const std::vector<uint8_t> second = Pattern(5 * kSecond, 2, false).b;   // little-endian now
    EXPECT_TRUE(std::all_of(bin.begin(), bin.begin() + 150 * f, [](uint8_t v) { return v == 0; }));
    EXPECT_TRUE(std::equal(first.begin(), first.end(), bin.begin() + 150 * f));
    EXPECT_TRUE(std::all_of(bin.begin() + 525 * f, bin.begin() + 675 * f, [](uint8_t v) { return v == 0; }));
    // The AIFF file holds big-endian samples and the image needs little-endian ones, so this
    // comparison fails if the bytes are copied without swapping.
    EXPECT_TRUE(std::equal(second.begin(), second.end(), bin.begin() + 675 * f));
    const std::vector<uint8_t> cueBytes = ReadBytes((dir / "disc.cue").string());
    const std::string cue(cueBytes.begin(), cueBytes.end());
    EXPECT_NE(cue.find("CATALOG 4006381333931"), std::string::npos);
    EXPECT_NE(cue.find("ISRC DEABC1234567"), std::string::npos);
    EXPECT_NE(cue.find("TRACK 02 AUDIO"), std::string::npos);
    // The pause of the second track appears as index 0, its INDEX line as index 1 and its SUBINDEX
    // line as index 2, at the times given in the TOC.
    EXPECT_NE(cue.find("INDEX 00 00:07:00"), std::string::npos);
    EXPECT_NE(cue.find("INDEX 01 00:09:00"), std::string::npos);
    EXPECT_NE(cue.find("INDEX 02 00:10:00"), std::string::npos);
    EXPECT_TRUE(script.results.empty());  // no CreateCDFromVip run: no results window
    EXPECT_TRUE(ui.ShownContaining("1 CDs successfully completed. See file cd.log"));
    // The summary's caption is written in format codes: the box shows the program's title instead.
    for (const UiEvent& e : ui.Events())
        if (e.kind == UiEvent::Kind::MessageBox)
            EXPECT_EQ(e.caption.find('%'), std::string::npos) << e.caption;
}

TEST_F(CdWriteFiles, AnIsrcTheRecorderCannotWriteIsAskedAndCancelWritesNothing)
{
    // Has to happen before AddRecorder, which takes the config. No answer is queued, so the
    // question gets the bridge's default, and that ends the run before a disc is tried.
    config.capabilities &= ~CDCAP_ISRC;
    AddRecorder();
    CCDaudioDoc doc;
    ASSERT_TRUE(doc.LoadText(TwoFileToc(), "Disc.TOC"));
    doc.WriteCD();
    EXPECT_TRUE(ui.ShownContaining("cannot write ISRC codes. Continue without them?"));
    EXPECT_FALSE(std::filesystem::exists(Bin()));
    EXPECT_EQ(doc.DiscsTried(), 0);
}

TEST_F(CdWriteFiles, ThreeCopiesAskBetweenDiscsAndAbbruchStops)
{
    AddRecorder();
    script.copies = 3;
    // Answers are used up in the order they were queued, one for each question between discs. The
    // second one stops the run, so the third copy is never tried.
    ui.QueueAnswer(1);  // "Weiter" after the first disc
    ui.QueueAnswer(0);  // "Abbruch" after the second
    CCDaudioDoc doc;
    ASSERT_TRUE(doc.LoadText(TwoFileToc(), "Disc.TOC"));
    doc.WriteCD();
    EXPECT_TRUE(ui.ShownContaining("Schreibvorgang CD 1 beendet."));
    EXPECT_TRUE(ui.ShownContaining("Schreibvorgang CD 2 beendet."));
    EXPECT_EQ(doc.DiscsTried(), 2);
    EXPECT_EQ(doc.DiscsDone(), 2);
    EXPECT_TRUE(ui.ShownContaining("2 CDs successfully completed."));
    // Stops the test here if no status came, because back() on an empty vector is undefined.
    ASSERT_FALSE(script.statusTexts.empty());
    EXPECT_EQ(script.statusTexts.back(), "Writing completed, 0 errors");
}

TEST_F(CdWriteFiles, AWriteErrorEndsInTheLogAndTheSummary)
{
    // The full image has 2469600 bytes, so the failure comes in the middle of the first track's
    // audio, after the disc was begun.
    config.failWriteAfterBytes = 1000000;
    AddRecorder();
    ASSERT_EQ(RegisterEngineMsgCallback(&CResult::MsgCBFunc, "Zubrano"), 1);
    CCDaudioDoc doc;
    ASSERT_TRUE(doc.LoadText(TwoFileToc(), "Disc.TOC"));
    doc.WriteCD();
    EXPECT_EQ(doc.DiscsDone(), 0);
    EXPECT_TRUE(ui.ShownContaining("1 CDs completed with errors. See file cd.log"));
    const std::vector<uint8_t> bytes = ReadBytes(RecordingLog().LogPath);
    const std::string log(bytes.begin(), bytes.end());
    EXPECT_NE(log.find("ERROR:\r\nWrite error on the recorder."), std::string::npos) << log;
    EXPECT_NE(log.find("Writing of TOC has been completed with errors."), std::string::npos);
}

// The recording log is a plain file of its own name. A FIFO in its place is not waited on or
// written into, a link is not followed (the file it names stays as it was, a link to nothing
// makes no file): the run goes on without a log, and its messages come as boxes.
TEST_F(CdWriteFiles, ALogThatIsNoPlainFileIsLeftAlone)
{
    config.failWriteAfterBytes = 1000000;
    AddRecorder();
    ASSERT_EQ(RegisterEngineMsgCallback(&CResult::MsgCBFunc, "Zubrano"), 1);
    ForEachLogThatIsNoPlainFile(dir / "cd.log", dir / "notes.txt", [&] {
        // The same fixture serves every kind of log path, so the boxes of the previous round must
        // go or they would satisfy the checks of this one.
        ui.ClearEvents();
        {
            CCDaudioDoc doc;
            ASSERT_TRUE(doc.LoadText(TwoFileToc(), "Disc.TOC"));
            doc.WriteCD();
            EXPECT_EQ(doc.DiscsDone(), 0);
        }
        EXPECT_TRUE(ui.ShownContaining("Write error on the recorder.")) << ::testing::PrintToString(ui.Texts());
        // With no log written, the summary must not send the user to one.
        EXPECT_FALSE(ui.ShownContaining("See file cd.log")) << ::testing::PrintToString(ui.Texts());
    });
}

// An image the recorder cannot make or write is told in German with its file and the cause: a
// full disk and a folder it may not write to. The summary stays the engine's own.
TEST_F(CdWriteFiles, AnImageThatCannotBeWrittenNamesItsFileAndTheCause)
{
    // The image gets a folder of its own, so that simulating a read-only folder does not also stop
    // the log, which lies one level above.
    const std::filesystem::path images = dir / "images";
    std::filesystem::create_directories(images);
    config.folder = images.string();
    AddRecorder();
    ASSERT_EQ(RegisterEngineMsgCallback(&CResult::MsgCBFunc, "Zubrano"), 1);
    const std::string bin = (images / "disc.bin").string();
    struct Case {
        const char* what;
        std::function<void()> arm, disarm;
        std::string said;
    } cases[] = {
        {"a full disk",
         [] {
             SetFileFaultHook([](const char* op, const char* path) {
                 return std::strcmp(op, "write") == 0 && std::strstr(path, "disc.bin") ? 1 : 0;
             });
         },
         [] { SetFileFaultHook(nullptr); }, "konnte nicht geschrieben werden. Die Festplatte ist voll."},
        {"a folder it may not write to", [&] { FileSimulateReadOnlyMount(images.c_str()); },
         [] { FileSimulateReadOnlyMount(nullptr); },
         "kann nicht angelegt werden. Der Ordner oder die Datei ist schreibgeschützt."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Log and boxes are emptied for each case, so a message found below can only come from
        // this run.
        std::filesystem::remove(RecordingLog().LogPath);
        ui.ClearEvents();
        c.arm();
        {
            CCDaudioDoc doc;
            ASSERT_TRUE(doc.LoadText(TwoFileToc(), "Disc.TOC"));
            doc.WriteCD();
            EXPECT_EQ(doc.DiscsDone(), 0);
        }
        c.disarm();
        const std::vector<uint8_t> bytes = ReadBytes(RecordingLog().LogPath);
        std::string said(bytes.begin(), bytes.end());
        // A message may end up in the log or in a box, so both are joined and searched as one
        // text.
        for (const std::string& t : ui.Texts())
            said += t;
        EXPECT_NE(said.find("Die Image-Datei"), std::string::npos) << said;
        EXPECT_NE(said.find(bin), std::string::npos) << said;
        EXPECT_NE(said.find(c.said), std::string::npos) << said;
        EXPECT_EQ(said.find("The image file"), std::string::npos) << said;
        // Even when the disk fills up during writing, no partial image may stay behind.
        EXPECT_FALSE(std::filesystem::exists(bin));
    }
}

// The checks of the layout, straight on a device.
class CdLayout : public CdWriteFiles {
protected:
    // Negative results mean the setup failed: -1 for the text, -2 for an unknown device, -3 for a
    // device that does not start writing. A 0 therefore comes from the capacity check itself.
    // AddRecorder must have been called before, as the device is looked up by its id.
    int Check(const std::string& toc)
    {
        CdOnTheFly = 1;
        CTocDisc d;
        KeyedStringList lines;
        ReadTocText(toc, &lines);
        if (!ParseToc(&d, &lines, false))
            return -1;
        CdDeviceEntry entry;
        if (!FindDeviceEntry(nullptr, id, &entry))
            return -2;
        CCDRDevice device(nullptr, entry);
        if (!device.IsOpen() || !device.BeginWriting(nullptr))
            return -3;
        const int r = CheckCDRCapacity(&d, &device, device.GetConf(), nullptr);
        // Read after the check because the check may move entries, and copied into members because
        // the disc is gone once this returns. A value of -1 means there is no such track.
        firstPause = d.firstTrackEntry ? d.firstTrackEntry->length : -1;
        secondStart = d.firstTrackEntry && d.firstTrackEntry->nextTrack ? d.firstTrackEntry->nextTrack->start : -1;
        return r;
    }
    int64_t firstPause = 0, secondStart = 0;
};

TEST_F(CdLayout, AHundredTracksAreTooMany)
{
    AddRecorder();
    std::string toc = "FILE \"Zubrano CD On The Fly\" AT 0 FROM 0 TO 44100000\n";
    for (int i = 0; i < 100; ++i)
        toc += "INDEX AT " + std::to_string(i * 400) + "\n";
    EXPECT_EQ(Check(toc), 0);
    EXPECT_TRUE(ui.ShownContaining("Number of indexes exceeds 99."));
}

TEST_F(CdLayout, NinetyNineSubindexesAreTooMany)
{
    AddRecorder();
    std::string toc = "FILE \"Zubrano CD On The Fly\" AT 0 FROM 0 TO 44100000\nINDEX AT 0\n";
    // Index 1 of the track already takes one of the 99 numbers, which leaves 98 for subindexes;
    // this loop adds one too many.
    for (int i = 1; i <= 99; ++i)
        toc += "SUBINDEX AT " + std::to_string(i * 10) + "\n";
    EXPECT_EQ(Check(toc), 0);
    EXPECT_TRUE(ui.ShownContaining("Number of sub-indexes within track 1 (index no. 1) exceeds 98."));
}

TEST_F(CdLayout, AnAdjustedLayoutIsRefusedOnceAndLengthensTheStartPause)
{
    config.redBookPregap = true;
    AddRecorder();
    Settings.StartPauseSamples = 0;
    // The text starts its first track at 0 and so has no start pause, while the recorder now
    // demands one. The check inserts 2 s, which is 88200 samples or 150 frames, moves the second
    // track from frame 750 to 900, and still returns 0. CdWriteAgain, cleared in SetUp, is what
    // marks the adjustment.
    EXPECT_EQ(Check("FILE \"Zubrano CD On The Fly\" AT 0 FROM 0 TO 882000\nINDEX AT 0\nINDEX AT 00:10:00\n"), 0);
    EXPECT_TRUE(ui.ShownContaining("Modifications had to be applied"));
    EXPECT_EQ(Settings.StartPauseSamples, 88200);
    EXPECT_EQ(CdWriteAgain, 1);
    EXPECT_EQ(firstPause, 150 * 2352);
    EXPECT_EQ(secondStart, (750 + 150) * 2352);
}

TEST_F(CdLayout, WithoutADriveTheWriteCommandSaysSo)
{
    CCDaudioDoc doc;
    CdOnTheFly = 1;
    ASSERT_TRUE(doc.LoadText("FILE \"Zubrano CD On The Fly\" AT 0 FROM 0 TO 441000\nINDEX AT 0\n", "x"));
    doc.WriteCD();
    EXPECT_TRUE(ui.Shown("No CDR Drive found!"));
    // The search for a drive comes before the settings dialog, so the user is not asked for
    // settings that cannot be used.
    EXPECT_EQ(script.settingsAsked, 0);
}

} // namespace
