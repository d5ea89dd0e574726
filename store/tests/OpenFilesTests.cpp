// Opening WAV files in place and importing WAV, AIFF, raw and legacy files: a table of
// generated files in every layout, checked sample by sample, and the broken files that
// must fail with their message and leave the file as it was.

#include "store/testing/WavTestFiles.h"

#include "store/RecordCopy.h"
#include "store/Overview.h"
#include "store/PlayList.h"
#include "store/SampleFile.h"
#include "store/testing/RecordingViews.h"

#include <algorithm>
#include <map>
#include <cctype>
#include <strings.h>

using namespace wavtest;

namespace {

enum class Box { Wav, Aiff, AifcNone, AifcSowt };

struct FormatCase {
    const char* name;
    Box box;
    Fmt fmt;
    int channels;
    bool extensible = false;
    int quirks = 0;         // 1: odd unknown chunk first, data before fmt / COMM, chunks after data;
                            // 2: odd unknown chunks before and after fmt, metadata after data
    uint32_t ssndOffset = 0;
};

constexpr int kFrames = 20001; // several pages, and odd (8-bit mono data gets a pad byte)
constexpr int kRate = 48000;

Bytes BuildFile(const FormatCase& c)
{
    const int container = ContainerBytes(c.fmt);
    if (c.box == Box::Wav) {
        const int tag = c.fmt == Fmt::F32 ? 3 : 1;
        const int bits = c.fmt == Fmt::U8 ? 8 : container * 8;
        const Bytes fmt = Chunk("fmt ", FmtBody(tag, c.channels, kRate, bits, container, c.extensible));
        const Bytes data = Chunk("data", Samples(c.fmt, c.channels, kFrames));
        Bytes body;
        if (c.quirks == 2) {
            body.Raw(Chunk("odd!", Bytes().U8(7).U8(7).U8(7)).b).Raw(fmt.b)
                .Raw(Chunk("junk", Bytes().U8(1)).b).Raw(data.b)
                .Raw(List("INFO", Chunk("ISFT", Bytes().Text("another program"))).b);
        } else if (c.quirks) {
            body.Raw(Chunk("odd!", Bytes().U8(7).U8(7).U8(7)).b).Raw(data.b).Raw(fmt.b)
                .Raw(Chunk("plst", Bytes().Le32(1).Le32(0).Le32(0).Le32(0)).b)
                .Raw(List("INFO", Chunk("ISFT", Bytes().Text("another program"))).b);
        } else {
            body.Raw(fmt.b).Raw(data.b);
        }
        return Riff("WAVE", body);
    }
    const bool aifc = c.box != Box::Aiff;
    const int bits = container * 8;
    Bytes comm;
    comm.Be16(c.channels).Be32(kFrames).Be16(bits).Raw(Extended(kRate).b);
    if (aifc)
        comm.Tag(c.box == Box::AifcSowt ? "sowt" : "NONE").U8(4).Text("none", false).U8(0);
    Bytes ssnd;
    ssnd.Be32(c.ssndOffset).Be32(0);
    for (uint32_t i = 0; i < c.ssndOffset; ++i)
        ssnd.U8(0x55);
    ssnd.Raw(Samples(c.fmt, c.channels, kFrames, c.box != Box::AifcSowt).b);
    Bytes body;
    if (aifc)
        body.Raw(AiffChunk("FVER", Bytes().Be32(0xA2805140)).b);
    if (c.quirks)
        body.Raw(AiffChunk("ANNO", Bytes().Text("odd", false)).b).Raw(AiffChunk("SSND", ssnd).b).Raw(AiffChunk("COMM", comm).b);
    else
        body.Raw(AiffChunk("COMM", comm).b).Raw(AiffChunk("SSND", ssnd).b);
    return Form(aifc ? "AIFC" : "AIFF", body);
}

const std::vector<FormatCase>& FormatCases()
{
    static const std::vector<FormatCase> cases = {
        {"wav u8 mono", Box::Wav, Fmt::U8, 1},
        {"wav u8 stereo", Box::Wav, Fmt::U8, 2},
        {"wav s16 mono", Box::Wav, Fmt::S16, 1},
        {"wav s16 stereo", Box::Wav, Fmt::S16, 2},
        {"wav s24 mono", Box::Wav, Fmt::S24, 1},
        {"wav s24 stereo", Box::Wav, Fmt::S24, 2},
        {"wav f32 mono", Box::Wav, Fmt::F32, 1},
        {"wav f32 stereo", Box::Wav, Fmt::F32, 2},
        {"wav s16 stereo extensible", Box::Wav, Fmt::S16, 2, true},
        {"wav s24 mono extensible", Box::Wav, Fmt::S24, 1, true},
        {"wav f32 stereo extensible", Box::Wav, Fmt::F32, 2, true},
        {"wav s16 stereo, chunks in any order", Box::Wav, Fmt::S16, 2, false, 1},
        {"wav u8 mono, chunks in any order", Box::Wav, Fmt::U8, 1, false, 1},
        {"wav s24 stereo, odd chunks around", Box::Wav, Fmt::S24, 2, false, 2},
        {"wav u8 mono, odd chunks around", Box::Wav, Fmt::U8, 1, false, 2},
        {"wav s32 integer stereo", Box::Wav, Fmt::S32, 2},
        {"aiff s8 mono", Box::Aiff, Fmt::S8, 1},
        {"aiff s16 mono", Box::Aiff, Fmt::S16, 1},
        {"aiff s16 stereo", Box::Aiff, Fmt::S16, 2},
        {"aiff s24 stereo", Box::Aiff, Fmt::S24, 2},
        {"aiff s16 stereo, chunks in any order", Box::Aiff, Fmt::S16, 2, false, 1},
        {"aifc none s16 stereo", Box::AifcNone, Fmt::S16, 2},
        {"aifc sowt s16 stereo with offset", Box::AifcSowt, Fmt::S16, 2, false, 0, 4},
        {"aifc sowt s16 mono", Box::AifcSowt, Fmt::S16, 1, false, 0, 0},
    };
    return cases;
}

void ExpectSamples(ProjektInfo* project, const FormatCase& c)
{
    ASSERT_NE(project, nullptr);
    EXPECT_EQ(project->pi_Length, kFrames);
    EXPECT_EQ(project->pi_SampleRate, kRate);
    EXPECT_EQ(project->pi_Mode, 1);
    SampleInfo* record = GetProjektSample(project, 0);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ((record->si_Flags & MEM_STEREO) != 0, c.channels == 2);
    const int wantBits = c.fmt == Fmt::U8 || c.fmt == Fmt::S8 ? 8 : c.fmt == Fmt::S16 ? 16 : c.fmt == Fmt::S24 ? 24 : 32;
    EXPECT_EQ(record->si_Bits, wantBits);
    const std::vector<float> values = RecordValues(record);
    ASSERT_EQ(values.size(), size_t(kFrames) * c.channels);
    int wrong = 0;
    for (int64_t i = 0; i < kFrames; ++i)
        for (int ch = 0; ch < c.channels; ++ch)
            if (values[size_t(i * c.channels + ch)] != MemoryValue(c.fmt, i, ch) && wrong++ < 3)
                ADD_FAILURE() << "frame " << i << " channel " << ch << ": " << values[size_t(i * c.channels + ch)]
                              << " instead of " << MemoryValue(c.fmt, i, ch);
    EXPECT_EQ(wrong, 0);
}

// The store's readers keep the markers and ranges they find through the editing services.
class OpenFilesTest : public StoreFixture {
protected:
    void SetUp() override
    {
        StoreFixture::SetUp();
    }
};

// Cases print by their names in the test log.
void PrintTo(const FormatCase& c, std::ostream* out)
{
    *out << c.name;
}

// One case per layout: every format, width, channel count and chunk order of the table.
class OpenFilesFormatTest : public OpenFilesTest, public ::testing::WithParamInterface<FormatCase> {};

std::string CaseName(const ::testing::TestParamInfo<FormatCase>& info)
{
    std::string name;
    for (const char* c = info.param.name; *c; ++c)
        if (std::isalnum(static_cast<unsigned char>(*c)))
            name += *c;
        else if (!name.empty() && name.back() != '_')
            name += '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Layouts, OpenFilesFormatTest, ::testing::ValuesIn(FormatCases()), CaseName);

// The in-place record is the file itself: every WAV layout that a channel file has (32-bit
// integers are not one), in any chunk order, plain or extensible.
std::vector<FormatCase> InPlaceCases()
{
    std::vector<FormatCase> cases;
    for (const FormatCase& c : FormatCases())
        if (c.box == Box::Wav && c.fmt != Fmt::S32)
            cases.push_back(c);
    return cases;
}

class InPlaceFormatTest : public OpenFilesFormatTest {};

INSTANTIATE_TEST_SUITE_P(Layouts, InPlaceFormatTest, ::testing::ValuesIn(InPlaceCases()), CaseName);

TEST_P(OpenFilesFormatTest, ImportReadsTheLayoutExactly)
{
    const FormatCase& c = GetParam();
    const std::string path = Put(c.box == Box::Wav ? "in.wav" : "in.aif", BuildFile(c));
    EXPECT_EQ(TypeOf(path), c.box == Box::Wav ? FT_WAV : FT_AIFF);
    ProjektInfo* p = ImportAudioFile(path.c_str(), 0, 0, 1, 1);
    ExpectSamples(p, c);
    if (p) {
        // A quiet import: a RAM project named like its source, saved as a WAV file.
        EXPECT_STREQ(p->pi_Name, c.box == Box::Wav ? "in.wav" : "in.aif");
        EXPECT_TRUE(p->pi_StorageFlags & MEM_RAM);
        EXPECT_TRUE(p->pi_ProjektFlags & PF_WAVEINPLACE);
        EXPECT_EQ(p->pi_Changes, 0);
        DeleteProjekt(p);
    }
    EXPECT_TRUE(ui.BoxTexts().empty());
}

TEST_P(InPlaceFormatTest, WavOpensInPlaceWithItsSamplesAndStaysUnchanged)
{
    const FormatCase& c = GetParam();
    const std::string path = Put("song.wav", BuildFile(c));
    const std::vector<uint8_t> before = ReadFile(path);
    ProjektInfo* p = OpenWaveProjekt(path.c_str(), 1, OPEN_WAV_IN_PLACE, 1, nullptr);
    ExpectSamples(p, c);
    ASSERT_NE(p, nullptr);
    EXPECT_STREQ(p->pi_Name, "song.HDP");
    SampleInfo* record = GetProjektSample(p, 0);
    EXPECT_TRUE(record->si_Flags & MEM_WAVEHEADER);
    EXPECT_FALSE(p->pi_ProjektFlags & PF_READONLY);
    ASSERT_NE(record->si_Extension, nullptr);
    EXPECT_EQ(strcasecmp(fs::path(record->si_Extension->sf_Path).filename().c_str(), "song.wav"), 0);
    DeleteProjekt(p);
    // Closing finishes the header; a file whose header was right stays as it was, with every
    // chunk before and behind the samples.
    EXPECT_EQ(ReadFile(path), before);
    EXPECT_TRUE(ui.BoxTexts().empty());
}

TEST_F(OpenFilesTest, ReadOnlyWavOpensReadOnlyAndIsNeverWritten)
{
    const FormatCase c{"s16 stereo", Box::Wav, Fmt::S16, 2};
    const std::string path = Put("locked.wav", BuildFile(c));
    fs::permissions(path, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    const std::vector<uint8_t> before = ReadFile(path);
    ProjektInfo* p = OpenWaveProjekt(path.c_str(), 1, OPEN_WAV_IN_PLACE, 1, nullptr);
    ExpectSamples(p, c);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->pi_ProjektFlags & (PF_READONLY | PF_READONLY2), PF_READONLY | PF_READONLY2);
    EXPECT_TRUE(GetProjektSample(p, 0)->si_TrackFlags & TF_READONLY);
    DeleteProjekt(p);
    EXPECT_EQ(ReadFile(path), before);
}

TEST_F(OpenFilesTest, BrokenFilesFailCleanlyAndStayUnchanged)
{
    const Bytes fmt16 = Chunk("fmt ", FmtBody(1, 1, 44100, 16, 2, false));
    const Bytes data = Chunk("data", Samples(Fmt::S16, 1, 16));
    struct Broken {
        const char* name;
        Bytes bytes;
        const char* message; // the last box of the in-place open (after the detection's own)
    };
    std::vector<Broken> cases = {
        {"empty", Bytes(), "Falsches Datei-Format!"},
        {"no fmt", Riff("WAVE", data), "Das ist keine gültige WAV-Datei!"},
        {"no data", Riff("WAVE", fmt16), "WAV-Datei hat keinen Data-Chunk !"},
        {"fmt short", Riff("WAVE", Bytes().Raw(Chunk("fmt ", Bytes().Le16(1)).b).Raw(data.b)),
         "Fehler beim Lesen des  Format-Chunk!"},
        {"12-bit samples", Riff("WAVE", Bytes().Raw(Chunk("fmt ", FmtBody(1, 1, 44100, 12, 2, false)).b).Raw(data.b)),
         "Falsches Datei-Format!"},
        {"three channels", Riff("WAVE", Bytes().Raw(Chunk("fmt ", FmtBody(1, 3, 44100, 16, 2, false)).b).Raw(data.b)),
         "Falsches Datei-Format!"},
        {"no channels", Riff("WAVE", Bytes().Raw(Chunk("fmt ", FmtBody(1, 0, 44100, 16, 2, false)).b).Raw(data.b)),
         "Falsches Datei-Format!"},
        {"rate zero", Riff("WAVE", Bytes().Raw(Chunk("fmt ", FmtBody(1, 1, 0, 16, 2, false)).b).Raw(data.b)),
         "Falsches Datei-Format!"},
        {"float of 64 bits", Riff("WAVE", Bytes().Raw(Chunk("fmt ", FmtBody(3, 1, 44100, 64, 8, false)).b).Raw(data.b)),
         "Falsches Datei-Format!"},
        {"truncated in the header", Bytes().Tag("RIFF").Le32(1000).Tag("WAVE").Tag("fmt "),
         "Das ist keine gültige WAV-Datei!"},
        {"legacy ram project promising too much",
         Bytes().Tag("ZELN").Tag("ZUBR").Le32(0).Le32(16).Le32(2).Le32(1).Le32(0x7FFFFFF0).Le32(44100).Le32(0),
         nullptr},
    };
    for (Broken& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = Put("broken.wav", c.bytes);
        ui.ClearEvents();
        EXPECT_EQ(OpenWaveProjekt(path.c_str(), 1, OPEN_WAV_IN_PLACE, 1, nullptr), nullptr);
        if (c.message) {
            EXPECT_EQ(ui.LastText(), c.message);
            // The file is detected once: no message comes twice.
            std::vector<std::string> boxes = ui.BoxTexts();
            std::sort(boxes.begin(), boxes.end());
            EXPECT_EQ(std::adjacent_find(boxes.begin(), boxes.end()), boxes.end());
        }
        EXPECT_EQ(ImportAudioFile(path.c_str(), 0, 0, 1, 1), nullptr);
        EXPECT_EQ(OpenWaveProjekt(path.c_str(), 1, OPEN_RAM_PROJEKT, 1, nullptr), nullptr);
        EXPECT_EQ(SysBase->sb_ProjektCount, 0);
        EXPECT_EQ(ReadFile(path), c.bytes.b);
    }
}

TEST_F(OpenFilesTest, EmptyDataChunkKeepsTheChunksBehindIt)
{
    const Bytes wav = Riff("WAVE", Bytes().Raw(Chunk("fmt ", FmtBody(1, 2, 44100, 16, 2, false)).b)
                                       .Raw(Chunk("data", Bytes()).b)
                                       .Raw(List("INFO", Chunk("INAM", Bytes().Text("Titel"))).b));
    const std::string path = Put("empty.wav", wav);
    ProjektInfo* p = ImportAudioFile(path.c_str(), 0, 0, 1, 1);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->pi_Length, 0);
    ASSERT_NE(p->pi_InfoTexts[0], nullptr);
    EXPECT_STREQ(p->pi_InfoTexts[0], "Titel");
    EXPECT_TRUE(ui.Shown("Die Datei enthält keine Sample Daten!"));
    DeleteProjekt(p);

    ui.ClearEvents();
    p = OpenWaveProjekt(path.c_str(), 1, OPEN_WAV_IN_PLACE, 1, nullptr);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->pi_Length, 0);
    ASSERT_NE(p->pi_InfoTexts[0], nullptr);
    EXPECT_STREQ(p->pi_InfoTexts[0], "Titel");
    // Detection and the channel file's open look at the same file: one message.
    EXPECT_EQ(ui.BoxTexts(), std::vector<std::string>{"Die Datei enthält keine Sample Daten!"});
    DeleteProjekt(p);
    // The empty file keeps its chunks when it is closed.
    EXPECT_EQ(ReadFile(path), wav.b);
}

// A recorder that updates its sizes while it writes and is killed in between leaves samples
// behind the size it declared: they open with the file and its close writes the sizes for all
// of them. Chunks behind a data chunk stay chunks, and such a file stays as it was.
TEST_F(OpenFilesTest, SamplesBehindAShortDataSizeOpenAndTheSizesAreRepaired)
{
    const Bytes fmt = Chunk("fmt ", FmtBody(1, 2, 44100, 16, 2, false));
    const Bytes samples = Samples(Fmt::S16, 2, 6);
    const Bytes declared = Bytes().Raw(fmt.b).Raw(Chunk("data", Bytes(), 2 * 4).b);
    // The header says two frames and a form that ends with them; six frames follow.
    Bytes killed = Riff("WAVE", declared, int64_t(4 + declared.b.size() + 2 * 4));
    killed.Raw(samples.b);
    const Bytes listed = Riff("WAVE", Bytes().Raw(fmt.b).Raw(Chunk("data", Samples(Fmt::S16, 2, 2)).b)
                                          .Raw(List("INFO", Chunk("INAM", Bytes().Text("Titel"))).b));
    struct Case {
        const char* name;
        Bytes file;
        int32_t frames;
        bool repaired;
    } cases[] = {{"samples behind the declared size", killed, 6, true},
                 {"chunks behind the samples", listed, 2, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = Put("take.wav", c.file);
        ui.ClearEvents();
        ProjektInfo* p = OpenWaveProjekt(path.c_str(), 1, OPEN_WAV_IN_PLACE, 1, nullptr);
        ASSERT_NE(p, nullptr);
        EXPECT_TRUE(ui.BoxTexts().empty());
        EXPECT_EQ(p->pi_Length, c.frames);
        DeleteProjekt(p);
        const std::vector<uint8_t> after = ReadFile(path);
        if (!c.repaired) {
            EXPECT_EQ(after, c.file.b);
            continue;
        }
        Bytes whole = Riff("WAVE", Bytes().Raw(fmt.b).Raw(Chunk("data", samples).b));
        EXPECT_EQ(after, whole.b);
    }
}

// A recorder writes its header (form 36, data 0) before its first samples and fixes the
// sizes now and then: a take killed in between has samples behind sizes that are short of
// the file, or say nothing at all. Every whole frame the file holds opens, without a "no
// sample data" box, and closing writes sizes that the next open takes as they are.
TEST_F(OpenFilesTest, TakesKilledBeforeTheirSizesCaughtUpOpenWithEverySampleWritten)
{
    constexpr int kChannels = 2;
    constexpr int kBlockAlign = kChannels * 2;
    const Bytes fmt = Chunk("fmt ", FmtBody(1, kChannels, 44100, 16, 2, false));
    const Bytes samples = Samples(Fmt::S16, kChannels, 4410);
    auto take = [&](int64_t riffSize, int64_t dataSize, int extraBytes) {
        Bytes b;
        b.Tag("RIFF").Le32(uint32_t(riffSize)).Tag("WAVE").Raw(fmt.b).Tag("data").Le32(uint32_t(dataSize));
        b.Raw(samples.b);
        for (int i = 0; i < extraBytes; ++i)
            b.U8(0x5A);
        return b;
    };
    const int64_t all = int64_t(samples.size());
    struct Case {
        const char* name;
        Bytes file;
    } cases[] = {
        {"header of a take that never updated it", take(36, 0, 0)},
        {"form short of the file, data size whole", take(36 + 400, all, 0)},
        {"form and data short of the file", take(36 + 400, 400, 0)},
        {"sizes that fit", take(36 + all, all, 0)},
        {"never updated, a byte of a sample behind", take(36, 0, 1)},
        {"never updated, three bytes of a frame behind", take(36, 0, 3)},
    };
    const Bytes whole = Riff("WAVE", Bytes().Raw(fmt.b).Raw(Chunk("data", samples).b));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // What the test wrote behind the 44-byte header, in whole frames.
        const int32_t frames = int32_t((int64_t(c.file.size()) - 44) / kBlockAlign);
        const std::string path = Put("take.wav", c.file);
        for (int open = 0; open < 2; ++open) {
            SCOPED_TRACE(open ? "opened again" : "first open");
            ui.ClearEvents();
            ProjektInfo* p = OpenWaveProjekt(path.c_str(), 1, OPEN_WAV_IN_PLACE, 1, nullptr);
            ASSERT_NE(p, nullptr);
            EXPECT_EQ(ui.BoxTexts(), std::vector<std::string>{});
            EXPECT_EQ(p->pi_Length, frames);
            const std::vector<float> v = RecordValues(GetProjektSample(p, 0));
            EXPECT_EQ(v.size(), size_t(frames) * kChannels);
            if (v.size() == size_t(frames) * kChannels) {
                EXPECT_EQ(v.back(), MemoryValue(Fmt::S16, frames - 1, kChannels - 1));
            }
            DeleteProjekt(p);
        }
        // The sizes now cover the samples; a part of a frame behind them is no sample.
        const std::vector<uint8_t> after = ReadFile(path);
        EXPECT_GE(after.size(), whole.size());
        if (after.size() >= whole.size()) {
            EXPECT_EQ(std::vector<uint8_t>(after.begin(), after.begin() + std::ptrdiff_t(whole.size())), whole.b);
        }
    }
}

TEST_F(OpenFilesTest, AiffIsNotOpenedInPlace)
{
    const std::string path = Put("x.aif", BuildFile({"aiff", Box::Aiff, Fmt::S16, 1}));
    EXPECT_EQ(OpenWaveProjekt(path.c_str(), 1, OPEN_WAV_IN_PLACE, 1, nullptr), nullptr);
    EXPECT_EQ(ui.BoxTexts().size(), 1u);
    EXPECT_EQ(SysBase->sb_ProjektCount, 0);
}

// Legacy projects -----------------------------------------------------------------------

Bytes LegacyHeader(const char* kind, int bits, int channels, int length, int flags)
{
    Bytes b;
    b.Tag("ZELN").Tag(kind).Le32(2).Le32(bits).Le32(bits / 8).Le32(channels).Le32(length).Le32(32000).Le32(flags);
    return b;
}
// The 9476-byte information record that ends a legacy file: project flags at 200, the
// creation and last-edit times at 348 and 352; the rest does not matter to a wave project.
void LegacyInfo(Bytes& b, uint32_t flags, uint32_t created, uint32_t edited)
{
    std::vector<uint8_t> r(9476, 0);
    auto put = [&r](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            r[at + size_t(i)] = uint8_t(v >> (8 * i));
    };
    put(200, flags);
    put(348, created);
    put(352, edited);
    b.Raw(r);
}

void LegacyLists(Bytes& b)
{
    b.Le32(1); // one range
    b.Le32(10).Le32(50).Le32(uint32_t(-100)).Le32(100);
    for (int i = 0; i < 16; ++i)
        b.U8(0);
    Bytes name;
    name.Text("Refrain", false);
    name.b.resize(30, 0);
    b.Raw(name.b);
    b.Le32(2); // two records to skip
    for (int i = 0; i < 128; ++i)
        b.U8(0xAB);
    b.Le32(2); // two markers; the second name in Windows-1252
    const char* names[2] = {"Anfang", "Br\xFC""cke"};
    for (int m = 0; m < 2; ++m) {
        b.Le32(uint32_t(5 + 20 * m)).Le32(m ? 0x200 : 0);
        for (int i = 0; i < 12; ++i)
            b.U8(0);
        Bytes n;
        n.Text(names[m], false);
        n.b.resize(30, 0);
        b.Raw(n.b);
    }
    LegacyInfo(b, 0, 0, 0);
}

TEST_F(OpenFilesTest, LegacyRamProjectReadsSamplesRangesAndMarkers)
{
    Bytes file = LegacyHeader("ZUBR", 16, 1, 100, 0);
    for (int i = 0; i < 100; ++i)
        file.Le16(uint32_t(i * 300 - 15000));
    LegacyLists(file);
    const std::string path = Put("old.rap", file);
    ProjektInfo* p = OpenWaveProjekt(path.c_str(), 1, OPEN_RAM_PROJEKT, 1, nullptr);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->pi_Length, 100);
    EXPECT_EQ(p->pi_SampleRate, 32000);
    const std::vector<float> v = RecordValues(GetProjektSample(p, 0));
    ASSERT_EQ(v.size(), 100u);
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(v[size_t(i)], float(i * 300 - 15000));
    ASSERT_EQ(p->pi_RangeCount, 1);
    PlayListEntry* range = ListFirst<PlayListEntry>(&p->pi_Ranges);
    EXPECT_EQ(range->pl_Left, 10);
    EXPECT_EQ(range->pl_Right, 50);
    EXPECT_STREQ(range->pl_Name, "Refrain");
    ASSERT_EQ(p->pi_MarkerCount, 2);
    PlayListEntry* second = ListNext(ListFirst<PlayListEntry>(&p->pi_Markers));
    EXPECT_EQ(second->pl_Left, 25);
    EXPECT_EQ(second->pl_Flags, 0x200u);
    EXPECT_STREQ(second->pl_Name, "Brücke");
}

TEST_F(OpenFilesTest, LegacyHdProjectAsksAndKeepsTheOldFileUnwritten)
{
    Bytes file = LegacyHeader("ZUBH", 16, 1, 64, 0);
    LegacyLists(file);
    const std::string path = Put("old.HDP", file);
    Bytes channel;
    for (int i = 0; i < 64; ++i)
        channel.Le16(uint32_t(i * 7));
    Put("old.S0", channel);

    ui.QueueAnswer(IDOK); // "Öffnen": the old file is renamed, the project saved anew later
    ProjektInfo* p = OpenWaveProjekt(path.c_str(), 1, OPEN_HD_PROJEKT, 1, nullptr);
    ASSERT_NE(p, nullptr);
    EXPECT_FALSE(p->pi_ProjektFlags & PF_READONLY);
    const std::vector<float> v = RecordValues(GetProjektSample(p, 0));
    ASSERT_EQ(v.size(), 64u);
    EXPECT_EQ(v[63], 63.0f * 7);
    EXPECT_EQ(p->pi_MarkerCount, 2);
    EXPECT_FALSE(fs::exists(dir / "old.HDP"));
    // The write test wrote nothing: the old file is byte for byte what it was.
    EXPECT_EQ(ReadFile(dir / "old.HDO"), file.b);
    DeleteProjekt(p);

    // Read-only: no question, a read-only project.
    const std::string again = Put("ro.HDP", file);
    Put("ro.S0", channel);
    fs::permissions(again, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    ui.ClearEvents();
    p = OpenWaveProjekt(again.c_str(), 1, OPEN_HD_PROJEKT, 1, nullptr);
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(p->pi_ProjektFlags & PF_READONLY);
    EXPECT_TRUE(ui.Events().empty());
    EXPECT_EQ(ReadFile(again), file.b);
    DeleteProjekt(p);

    // "Öffnen mit Schreibschutz" opens it read-only and leaves the file; "Abbruch", which
    // Escape answers too, closes the project again.
    const std::string third = Put("ab.HDP", file);
    Put("ab.S0", channel);
    ui.ClearEvents();
    ui.QueueAnswer(IDIGNORE);
    p = OpenWaveProjekt(third.c_str(), 1, OPEN_HD_PROJEKT, 1, nullptr);
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(p->pi_ProjektFlags & PF_READONLY);
    const std::vector<UiEvent> asked = ui.Events();
    ASSERT_FALSE(asked.empty());
    EXPECT_EQ(asked.back().buttons, (std::vector<std::string>{"Öffnen", "Öffnen mit Schreibschutz", "Abbruch"}));
    DeleteProjekt(p);
    EXPECT_EQ(ReadFile(third), file.b);
    for (int answer : {IDCANCEL, 0}) {
        SCOPED_TRACE(answer == 0 ? "Escape" : "Abbruch");
        if (answer)
            ui.QueueAnswer(answer);
        EXPECT_EQ(OpenWaveProjekt(third.c_str(), 1, OPEN_HD_PROJEKT, 1, nullptr), nullptr);
        EXPECT_EQ(SysBase->sb_ProjektCount, 0);
        EXPECT_EQ(ReadFile(third), file.b);
    }
}

TEST_F(OpenFilesTest, LegacyProjectTakesFlagsAndTimesFromItsInformationRecord)
{
    constexpr uint32_t kCreated = 812345678, kEdited = 912345678;
    Bytes channel;
    for (int i = 0; i < 64; ++i)
        channel.Le16(uint32_t(i));
    // A file opened as a legacy project, and the same file imported: both carry the flags
    // (mono output, written read-only) and the times the old program stored.
    struct Case { const char* name; bool import; };
    for (const Case& c : {Case{"open", false}, Case{"import", true}}) {
        SCOPED_TRACE(c.name);
        Bytes file = LegacyHeader("ZUBH", 16, 1, 64, 0);
        LegacyLists(file);
        file.b.resize(file.b.size() - 9476);
        LegacyInfo(file, PF_MONO_OUTPUT | PF_READONLY | PF_READONLY2, kCreated, kEdited);
        const std::string base = std::string("info") + c.name;
        const std::string path = Put(base + ".HDP", file);
        Put(base + ".S0", channel);
        ui.ClearEvents();
        if (!c.import)
            ui.QueueAnswer(IDOK); // "Öffnen": read-only comes from the record, not the answer
        ProjektInfo* p = c.import ? ImportAudioFile(path.c_str(), 0, 0, 1, 1)
                                  : OpenWaveProjekt(path.c_str(), 1, OPEN_HD_PROJEKT, 1, nullptr);
        ASSERT_NE(p, nullptr);
        EXPECT_TRUE(p->pi_ProjektFlags & PF_MONO_OUTPUT);
        EXPECT_TRUE(p->pi_ProjektFlags & PF_READONLY);
        EXPECT_TRUE(GetProjektSample(p, 0)->si_TrackFlags & TF_READONLY);
        EXPECT_EQ(uint32_t(p->pi_Created[0]), kCreated);
        EXPECT_EQ(uint32_t(p->pi_Created[1]), kEdited);
        EXPECT_EQ(p->pi_MarkerCount, 2);
        DeleteProjekt(p);
    }

    // A record cut short is told and changes nothing: the project opens with the flags it was
    // created with and its own times.
    Bytes cut = LegacyHeader("ZUBR", 16, 1, 4, 0);
    for (int i = 0; i < 4; ++i)
        cut.Le16(uint32_t(i));
    LegacyLists(cut);
    cut.b.resize(cut.b.size() - 9000);
    const std::string path = Put("cut.rap", cut);
    ui.ClearEvents();
    ProjektInfo* p = OpenWaveProjekt(path.c_str(), 1, OPEN_RAM_PROJEKT, 1, nullptr);
    ASSERT_NE(p, nullptr);
    EXPECT_NE(uint32_t(p->pi_Created[0]), 0u);
    EXPECT_FALSE(p->pi_ProjektFlags & PF_READONLY);
    bool told = false;
    for (const UiEvent& e : ui.Events())
        told = told || e.text.find("Lese-Fehler") != std::string::npos;
    EXPECT_TRUE(told);
}

// Raw data and the storage question ---------------------------------------------------------

TEST_F(OpenFilesTest, RawImportFollowsTheChosenLayout)
{
    const struct {
        int32_t word;
        Fmt fmt;
        bool bigEndian;
        int channels;
    } cases[] = {
        {0x4000 | 0x8000 | 1, Fmt::S16, true, 2},  // 16-bit big-endian stereo
        {0x4000 | 0x8000 | 3, Fmt::S8, false, 2},  // 8-bit signed stereo: one interleaved record
        {0x4000 | 2, Fmt::U8, false, 1},           // 8-bit unsigned mono
        {0x4000 | 4, Fmt::F32, false, 1},          // float mono
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.word);
        const int32_t preselect = RawImportLastChoice;
        ui.ClearEvents();
        ui.QueueRawImportLayout(c.word);
        const std::string path = Put("dump.raw", Samples(c.fmt, c.channels, 500, c.bigEndian));
        ProjektInfo* p = ImportAudioFile(path.c_str(), 0, 1, 1, 0);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->pi_Length, 500);
        const std::vector<float> v = RecordValues(GetProjektSample(p, 0));
        ASSERT_EQ(v.size(), size_t(500 * c.channels));
        for (int i = 0; i < 500; ++i)
            for (int ch = 0; ch < c.channels; ++ch)
                ASSERT_EQ(v[size_t(i * c.channels + ch)], MemoryValue(c.fmt, i, ch)) << i;
        EXPECT_EQ(RawImportLastChoice, c.word);
        // The question showed the layout confirmed last.
        ASSERT_FALSE(ui.Events().empty());
        EXPECT_EQ(ui.Events()[0].kind, UiEvent::Kind::RawImportLayout);
        EXPECT_EQ(ui.Events()[0].style, preselect);
        DeleteProjekt(p);
    }
    ui.QueueRawImportLayout(-1); // cancelled
    EXPECT_EQ(ImportAudioFile((dir / "dump.raw").c_str(), 0, 1, 1, 0), nullptr);
    EXPECT_EQ(RawImportLastChoice, 0x4000 | 4);
}

TEST_F(OpenFilesTest, HdImportAsksForTheNameAndRefusesItsOwnSource)
{
    const FormatCase c{"s16 stereo", Box::Wav, Fmt::S16, 2};
    const std::string path = Put("take.wav", BuildFile(c));
    ui.QueueAnswer(1); // "HD-Wave-Projekt"
    ui.QueueFileAnswer((dir / "copy.HDP").string());
    ProjektInfo* p = ImportAudioFile(path.c_str(), 0, 1, 1, 1);
    ExpectSamples(p, c);
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(p->pi_StorageFlags & MEM_HD);
    EXPECT_EQ(p->pi_Saved, 1);
    // Naming the new project asks for a file to write, which need not exist yet.
    for (const UiEvent& e : ui.Events())
        if (e.kind == UiEvent::Kind::FileDialog)
            EXPECT_TRUE(e.save);
    DeleteProjekt(p);
    EXPECT_TRUE(fs::exists(dir / "copy.WAV"));

    ui.QueueAnswer(1);
    ui.QueueFileAnswer((dir / "TAKE.hdp").string());
    const std::vector<uint8_t> before = ReadFile(path);
    EXPECT_EQ(ImportAudioFile(path.c_str(), 0, 1, 1, 1), nullptr);
    EXPECT_TRUE(ui.Shown("WAV-Dateien können nicht unter dem gleichen Namen als HD-Wave-Projekt importiert werden!"));
    EXPECT_EQ(ReadFile(path), before);

    ui.QueueAnswer(0); // "RAM-Wave-Projekt"
    p = ImportAudioFile(path.c_str(), 0, 1, 1, 1);
    ASSERT_NE(p, nullptr);
    EXPECT_STREQ(p->pi_Name, "take.RAP");
    EXPECT_EQ(p->pi_Changes, 1);
}

// A project named with an audio extension in the naming dialog is that name's project: its
// samples in "impw.WAV", its record in "impw.HDP", the title and the files under that name.
TEST_F(OpenFilesTest, HdImportNamedLikeAWavTakesTheName)
{
    const FormatCase c{"s16 stereo", Box::Wav, Fmt::S16, 2};
    const std::string path = Put("source.wav", BuildFile(c));
    ui.QueueAnswer(1); // "HD-Wave-Projekt"
    ui.QueueFileAnswer((dir / "impw.wav").string());
    ProjektInfo* p = ImportAudioFile(path.c_str(), 0, 1, 1, 1);
    ASSERT_NE(p, nullptr) << ui.LastText();
    ExpectSamples(p, c);
    EXPECT_STREQ(p->pi_Name, "impw.HDP");
    EXPECT_EQ(p->pi_Saved, 1);
    DeleteProjekt(p);
    EXPECT_TRUE(fs::exists(dir / "impw.HDP"));
    EXPECT_TRUE(fs::exists(dir / "impw.WAV"));
    EXPECT_FALSE(fs::exists(dir / "impw.wav"));
    for (const auto& e : fs::directory_iterator(dir))
        EXPECT_EQ(e.path().filename().string().find(".~sav"), std::string::npos) << e.path();
    // Opened again, the project reads its samples.
    ProjektInfo* q = OpenWaveProjekt((dir / "impw.HDP").c_str(), 1, OPEN_HD_PROJEKT, 1, nullptr);
    ASSERT_NE(q, nullptr) << ui.LastText();
    ExpectSamples(q, c);
    DeleteProjekt(q);
}

// An import never takes the files of an open project: not proposed, and refused when given,
// whether the project is a hard-disk project of that name or a WAV of that name opened in place.
TEST_F(OpenFilesTest, HdImportRefusesAnOpenProjectsName)
{
    const FormatCase c{"s16 stereo", Box::Wav, Fmt::S16, 2};
    fs::create_directories(dir / "src");
    const std::string source = (dir / "src" / "music.wav").string();
    WriteFile(source, BuildFile(c).b);
    for (const bool inPlace : {false, true}) {
        SCOPED_TRACE(inPlace ? "WAV in place" : "hard-disk project");
        ProjektInfo* open = nullptr;
        if (inPlace) {
            WriteFile(dir / "music.WAV", BuildFile(c).b);
            open = OpenWaveProjekt((dir / "music.WAV").c_str(), 1, OPEN_WAV_IN_PLACE, 1, nullptr);
        } else {
            ui.QueueAnswer(1); // "HD-Wave-Projekt"
            ui.QueueFileAnswer((dir / "music.HDP").string());
            open = ImportAudioFile(source.c_str(), 0, 1, 1, 1);
        }
        ASSERT_NE(open, nullptr) << ui.LastText();
        std::map<std::string, std::vector<uint8_t>> before;
        for (const auto& e : fs::directory_iterator(dir))
            if (e.is_regular_file())
                before[e.path().filename().string()] = ReadFile(e.path().string());

        ui.ClearEvents();
        ui.QueueAnswer(1);
        ui.QueueFileAnswer((dir / "music.HDP").string());
        EXPECT_EQ(ImportAudioFile(source.c_str(), 0, 1, 1, 1), nullptr);
        EXPECT_TRUE(ui.Shown("Kann HD-Wave-Projekt nicht zweimal öffnen"));
        std::vector<std::string> proposals;
        for (const UiEvent& e : ui.Events())
            if (e.kind == UiEvent::Kind::FileDialog)
                proposals.push_back(e.name);
        ASSERT_FALSE(proposals.empty());
        EXPECT_EQ(proposals.front(), "music_2.HDP");
        for (const auto& [name, bytes] : before)
            EXPECT_EQ(ReadFile((dir / name).string()), bytes) << name;
        EXPECT_EQ(SysBase->sb_ProjektCount, 1);
        DeleteProjekt(open);
        for (const auto& e : fs::directory_iterator(dir))
            if (e.is_regular_file())
                fs::remove(e.path());
    }
}

TEST_F(OpenFilesTest, AbortedImportLeavesNoProject)
{
    const std::string path = Put("long.wav", BuildFile({"s16", Box::Wav, Fmt::S16, 2}));
    ContinueFlag = 0;
    EXPECT_EQ(ImportAudioFile(path.c_str(), 0, 0, 1, 1), nullptr);
    EXPECT_EQ(SysBase->sb_ProjektCount, 0);

    // A legacy hard-disk project is used where it lies: an abort must not take the
    // user's channel files with it.
    Bytes file = LegacyHeader("ZUBH", 16, 1, 64, 0);
    LegacyLists(file);
    const std::string legacy = Put("kept.HDP", file);
    Bytes channel;
    for (int i = 0; i < 64; ++i)
        channel.Le16(uint32_t(i * 7));
    Put("kept.S0", channel);
    EXPECT_EQ(ImportAudioFile(legacy.c_str(), 0, 0, 1, 1), nullptr);
    EXPECT_EQ(SysBase->sb_ProjektCount, 0);
    EXPECT_EQ(ReadFile(dir / "kept.S0"), channel.b);
    EXPECT_EQ(ReadFile(legacy), file.b);
    ContinueFlag = 1;
}

// Placement into a VIP ------------------------------------------------------------------------

int gInserts = 0;

TEST_F(OpenFilesTest, OpenedProjektGoesIntoTheVipUnlessStereoMeetsMono)
{
    Settings.UndoFlags = 3;
    Settings.UndoLevels = 10;
    gOpenFileHooks.InsertClipIntoVIP = [](ProjektInfo*, int32_t position, int32_t track, uint32_t fore, uint32_t back) {
        EXPECT_EQ(position, 300);
        EXPECT_EQ(track, 0);
        EXPECT_EQ(fore, 0xB49373u);
        EXPECT_EQ(back, 0x800080u);
        ++gInserts;
        return 1;
    };
    RecordingProjektViews views;
    ScopedProjektViews useViews{views};
    gInserts = 0;
    char vipName[] = "arr.VIP";
    const std::string folder = dir.string() + "/";
    NewProjektInfo r{};
    r.np_Length = 1000;
    r.np_Bits = 16;
    r.np_Flags = MEM_RAM;
    r.np_Count = 2;
    r.np_Name = vipName;
    r.np_Directory = folder.c_str();
    r.np_Kind = PK_VIP;
    r.np_SampleRate = 44100;
    r.np_PPQ = 384;
    r.np_Tempo = 120.0;
    ProjektInfo* vip = CreateProjekt(&r);
    ASSERT_NE(vip, nullptr);
    vip->pi_RangeInfo.ri_Left = vip->pi_RangeInfo.ri_Right = 300;

    const std::string mono = Put("mono.wav", BuildFile({"m", Box::Wav, Fmt::S16, 1}));
    ProjektInfo* p = OpenWaveProjekt(mono.c_str(), 1, OPEN_WAV_IN_PLACE, 1, vip);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(gInserts, 1);
    EXPECT_EQ(SysBase->sb_ActiveProjekt, p);
    EXPECT_EQ(p->pi_RangeInfo.ri_Right, kFrames);
    EXPECT_GE(vip->pi_UndoCount, 1);

    const std::string stereo = Put("stereo.wav", BuildFile({"s", Box::Wav, Fmt::S16, 2}));
    ProjektInfo* q = OpenWaveProjekt(stereo.c_str(), 1, OPEN_WAV_IN_PLACE, 1, vip);
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(gInserts, 1);
    EXPECT_EQ(views.Count("ShowProjektWindow"), 1);
    EXPECT_EQ(views.Count("ShowProjektWindow", q), 1);
}

} // namespace

namespace {

TEST_F(OpenFilesTest, InPlaceOpenBuildsTheOverviewOnceAndReusesItsFile)
{
    const FormatCase c{"s16 stereo", Box::Wav, Fmt::S16, 2};
    const std::string path = Put("ov.wav", BuildFile(c));
    // The peak of each group of 128 frames, per channel.
    std::vector<float> want;
    for (int g = 0; g < kFrames / 128; ++g)
        for (int ch = 0; ch < 2; ++ch) {
            float peak = 0;
            for (int i = g * 128; i < g * 128 + 128; ++i) {
                const float v = MemoryValue(Fmt::S16, i, ch);
                peak = std::max(peak, v < 0 ? std::min(-v, 32767.0f) : v);
            }
            want.push_back(peak);
        }
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass ? "overview file reused" : "overview built");
        ProjektInfo* p = OpenWaveProjekt(path.c_str(), 1, OPEN_WAV_IN_PLACE, 1, nullptr);
        ASSERT_NE(p, nullptr);
        SampleInfo* level1 = GetProjektSample(p, 0)->si_SubSample;
        ASSERT_NE(level1, nullptr);
        EXPECT_TRUE(RecordValues(level1) == want);
        DeleteProjekt(p);
        EXPECT_TRUE(fs::exists(dir / "ov.H0"));
    }
}

} // namespace
