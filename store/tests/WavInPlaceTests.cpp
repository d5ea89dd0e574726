// WAV and raw files opened in place, edited and closed: the file stays a file that
// other programs read, with every chunk this program does not know kept, and the
// header describing exactly what the record holds.

#include "store/testing/WavTestFiles.h"

#include <algorithm>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
}

#include "store/Conv.h"
#include "store/FileType.h"
#include "store/Internal.h"
#include "store/OpenFiles.h"
#include "store/ProjektViews.h"
#include "store/TrackView.h"
#include "store/WavTransaction.h"
#include "store/Overview.h"
#include "store/SampleFile.h"
#include "store/SampleBlocks.h"

using namespace wavtest;

namespace {

struct RiffPiece {
    std::string id;
    std::vector<uint8_t> body;
};

// The chunks of a RIFF WAVE file in order, walked to the end of the file; the form's
// declared size beside them.
std::vector<RiffPiece> ChunksOf(const std::vector<uint8_t>& f, uint32_t* formSize = nullptr)
{
    std::vector<RiffPiece> out;
    auto le32 = [&](size_t at) {
        return uint32_t(f[at]) | uint32_t(f[at + 1]) << 8 | uint32_t(f[at + 2]) << 16 | uint32_t(f[at + 3]) << 24;
    };
    if (f.size() < 12)
        return out;
    if (formSize)
        *formSize = le32(4);
    size_t at = 12;
    while (at + 8 <= f.size()) {
        const uint32_t size = le32(at + 4);
        const size_t end = std::min(f.size(), at + 8 + size);
        out.push_back({std::string(f.begin() + long(at), f.begin() + long(at) + 4),
                       std::vector<uint8_t>(f.begin() + long(at) + 8, f.begin() + long(end))});
        at = at + 8 + size + (size & 1);
    }
    return out;
}

const RiffPiece* Find(const std::vector<RiffPiece>& chunks, const std::string& id)
{
    for (const RiffPiece& c : chunks)
        if (c.id == id)
            return &c;
    return nullptr;
}

// What an independent reader makes of a file: its stream and every sample byte.
struct ReadBack {
    bool opened = false;
    AVCodecID codec = AV_CODEC_ID_NONE;
    int channels = 0;
    int rate = 0;
    std::string title;
    std::vector<uint8_t> data;
};

ReadBack ReadWithFfmpeg(const std::string& path)
{
    ReadBack r;
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) != 0)
        return r;
    if (avformat_find_stream_info(format, nullptr) >= 0 && format->nb_streams == 1) {
        r.opened = true;
        const AVCodecParameters* par = format->streams[0]->codecpar;
        r.codec = par->codec_id;
        r.channels = par->ch_layout.nb_channels;
        r.rate = par->sample_rate;
        if (const AVDictionaryEntry* e = av_dict_get(format->metadata, "title", nullptr, 0))
            r.title = e->value;
        AVPacket* packet = av_packet_alloc();
        while (av_read_frame(format, packet) >= 0) {
            r.data.insert(r.data.end(), packet->data, packet->data + packet->size);
            av_packet_unref(packet);
        }
        av_packet_free(&packet);
    }
    avformat_close_input(&format);
    return r;
}

// The bytes the data chunk must hold for a record's values.
std::vector<uint8_t> FileBytes(const std::vector<float>& values, int32_t bits)
{
    Bytes b;
    for (float v : values) {
        if (bits == 8)
            b.U8(uint32_t(int32_t(v) + 128));
        else if (bits == 16)
            b.Le16(uint32_t(int32_t(v)));
        else if (bits == 24)
            b.Le24(uint32_t(FloatToInt24(v)));
        else {
            uint32_t word;
            std::memcpy(&word, &v, 4);
            b.Le32(word);
        }
    }
    return b.b;
}

class WavInPlaceTest : public StoreFixture {};

// Edited in place: samples changed, the record cut and grown again (the chunks behind
// the data move both ways, odd sizes get their pad byte), then closed.
TEST_F(WavInPlaceTest, EditedFilesKeepEveryChunkAndStayReadable)
{
    const Bytes info = List("INFO", Chunk("INAM", Bytes().Text("Titel")));
    const Bytes cue = Chunk("cue ", Bytes().Le32(1).Le32(7).Le32(3).Tag("data").Le32(0).Le32(0).Le32(3));
    const Bytes junk = Chunk("junk", Bytes().U8(1).U8(2).U8(3)); // odd: a pad byte follows
    struct Case {
        const char* name;
        Fmt fmt;
        int channels;
        Bytes file;
        AVCodecID codec;
    };
    auto build = [&](Fmt fmt, int channels, int frames, int layout) {
        const int container = ContainerBytes(fmt);
        const int bits = fmt == Fmt::U8 ? 8 : container * 8;
        const Bytes fmtChunk = Chunk("fmt ", FmtBody(1, channels, 48000, bits, container, layout == 0));
        const Bytes data = Chunk("data", Samples(fmt, channels, frames));
        Bytes body;
        if (layout == 0) // as FFmpeg writes it: extensible, its own INFO before the data
            body.Raw(fmtChunk.b).Raw(List("INFO", Chunk("ISFT", Bytes().Text("Lavf59.27.100"))).b).Raw(data.b)
                .Raw(info.b).Raw(cue.b).Raw(junk.b);
        else if (layout == 1) // data before fmt, chunks on both sides
            body.Raw(junk.b).Raw(data.b).Raw(fmtChunk.b).Raw(info.b);
        else if (layout == 2) // a recorder that never wrote the form's size
            body.Raw(fmtChunk.b).Raw(data.b).Raw(cue.b).Raw(info.b);
        else // float with the frame count other programs keep in "fact"
            body.Raw(Chunk("fmt ", FmtBody(3, channels, 48000, 32, 4, true)).b)
                .Raw(Chunk("fact", Bytes().Le32(uint32_t(frames))).b).Raw(data.b).Raw(info.b);
        return Riff("WAVE", body, layout == 2 ? 0 : -1);
    };
    std::vector<Case> cases;
    cases.push_back({"24-bit stereo extensible", Fmt::S24, 2, build(Fmt::S24, 2, 20001, 0), AV_CODEC_ID_PCM_S24LE});
    cases.push_back({"8-bit mono, data before fmt", Fmt::U8, 1, build(Fmt::U8, 1, 40001, 1), AV_CODEC_ID_PCM_U8});
    cases.push_back({"16-bit stereo, form size 0", Fmt::S16, 2, build(Fmt::S16, 2, 30000, 2), AV_CODEC_ID_PCM_S16LE});
    cases.push_back({"float stereo extensible with fact", Fmt::F32, 2, build(Fmt::F32, 2, 9000, 3), AV_CODEC_ID_PCM_F32LE});

    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = Put("edit.wav", c.file);
        const std::vector<RiffPiece> before = ChunksOf(c.file.b);
        ProjektInfo* p = OpenWaveProjekt(path.c_str(), 1, OPEN_WAV_IN_PLACE, 1, nullptr);
        ASSERT_NE(p, nullptr) << ui.LastText();
        SampleInfo* record = GetProjektSample(p, 0);
        const int32_t bits = record->si_Bits;
        const int32_t perPage = kPageSize / record->si_BytesPerSample;
        const float unit = bits > 16 ? 1.0f / 8388608.0f : 1.0f;

        // Change a stretch across a page boundary, cut the record inside its second
        // page (odd for the 8-bit file), grow it past its old end and write there.
        WavTransaction step(p, 0, WJ_EDIT, WavTransaction::Keeps::FilesOnly);
        ASSERT_TRUE(step.Ok()) << ui.LastText();
        VPointer* vp = CreateSamplePointer(record, 100, VP_READ | VP_WRITE, VP_HERE, 0);
        ASSERT_NE(vp, nullptr);
        for (int32_t i = 100; i < perPage + 100; ++i)
            PutNextSample(vp, float((i % 101) - 50) * unit);
        FreeVPointer(vp, VP_HERE);
        const int32_t oldLength = record->si_Length;
        const int32_t cut = perPage + 2 * 333 + (bits == 8 ? 1 : 0);
        ASSERT_EQ(SetSampleSize(record, cut), 1) << ui.LastText();
        const int32_t grown = oldLength + 3 * perPage + 2 * 17;
        ASSERT_EQ(SetSampleSize(record, grown), 1) << ui.LastText();
        vp = CreateSamplePointer(record, grown - 10, VP_WRITE, VP_HERE, 0);
        for (int i = 0; i < 10; ++i)
            PutNextSample(vp, float(i + 1) * unit);
        FreeVPointer(vp, VP_HERE);
        p->pi_Length = grown / record->si_Channels;
        ASSERT_EQ(step.Finish(1), 1) << ui.LastText();
        const std::vector<float> values = RecordValues(record);
        ASSERT_EQ(values.size(), size_t(grown));
        // What grew in is silence (0x80 in an 8-bit file), not the bytes of the chunks
        // that stood there.
        for (int32_t i = cut; i < grown - 10; ++i)
            ASSERT_EQ(values[size_t(i)], 0.0f) << i;
        DeleteProjekt(p);
        EXPECT_TRUE(ui.BoxTexts().empty()) << ui.LastText();

        const std::vector<uint8_t> after = ReadFile(path);
        uint32_t formSize = 0;
        const std::vector<RiffPiece> chunks = ChunksOf(after, &formSize);
        EXPECT_EQ(formSize, after.size() - 8) << "the form covers the whole file";
        // Every chunk but the samples is there, in its order, byte for byte.
        ASSERT_EQ(chunks.size(), before.size());
        for (size_t i = 0; i < chunks.size(); ++i) {
            EXPECT_EQ(chunks[i].id, before[i].id) << i;
            if (chunks[i].id == "fact") {
                EXPECT_EQ(chunks[i].body, Bytes().Le32(uint32_t(grown / c.channels)).b) << "frames";
            } else if (chunks[i].id != "data") {
                EXPECT_EQ(chunks[i].body, before[i].body) << chunks[i].id;
            }
        }
        const std::vector<uint8_t> expected = FileBytes(values, bits);
        ASSERT_NE(Find(chunks, "data"), nullptr);
        EXPECT_TRUE(Find(chunks, "data")->body == expected);

        const ReadBack r = ReadWithFfmpeg(path);
        ASSERT_TRUE(r.opened);
        EXPECT_EQ(r.codec, c.codec);
        EXPECT_EQ(r.channels, c.channels);
        EXPECT_EQ(r.rate, 48000);
        EXPECT_EQ(r.title, "Titel") << "the INFO chunk behind the samples";
        EXPECT_TRUE(r.data == expected) << r.data.size() << " bytes instead of " << expected.size();
        fs::remove(dir / "edit.H0");
    }
}

// A changed format is written into an extensible header in its own form; an
// unchanged one is left alone (covered by the files that stay byte for byte above).
TEST_F(WavInPlaceTest, ExtensibleHeaderFollowsAChangedFormat)
{
    const Bytes fmt = Chunk("fmt ", FmtBody(1, 2, 48000, 24, 3, true));
    const std::string path =
        Put("rate.wav", Riff("WAVE", Bytes().Raw(fmt.b).Raw(Chunk("data", Samples(Fmt::S24, 2, 5000)).b)));
    ProjektInfo* p = OpenWaveProjekt(path.c_str(), 1, OPEN_WAV_IN_PLACE, 1, nullptr);
    ASSERT_NE(p, nullptr) << ui.LastText();
    p->pi_SampleRate = 44100;
    GetProjektSample(p, 0)->si_SampleRate = 44100;
    DeleteProjekt(p);

    const std::vector<RiffPiece> chunks = ChunksOf(ReadFile(path));
    const RiffPiece* f = Find(chunks, "fmt ");
    ASSERT_NE(f, nullptr);
    Bytes want = FmtBody(1, 2, 44100, 24, 3, true);
    EXPECT_TRUE(f->body == want.b) << "tag, rate, bytes per second, cbSize, valid bits, mask and GUID";
    const ReadBack r = ReadWithFfmpeg(path);
    ASSERT_TRUE(r.opened);
    EXPECT_EQ(r.codec, AV_CODEC_ID_PCM_S24LE);
    EXPECT_EQ(r.rate, 44100);
    EXPECT_EQ(r.data.size(), size_t(5000) * 6);
}

// The overview file made when a WAV file opens holds its values at once: a program that
// ends without closing the project must not leave a file of zeros that the next open
// reuses because its size fits.
TEST_F(WavInPlaceTest, ANewOverviewFileHoldsItsValuesBeforeTheProjectCloses)
{
    const std::string path =
        Put("peaks.wav", Riff("WAVE", Bytes().Raw(Chunk("fmt ", FmtBody(1, 1, 44100, 16, 2, false)).b)
                                          .Raw(Chunk("data", Samples(Fmt::S16, 1, 128 * 64)).b)));
    ProjektInfo* p = OpenWaveProjekt(path.c_str(), 1, OPEN_WAV_IN_PLACE, 1, nullptr);
    ASSERT_NE(p, nullptr) << ui.LastText();
    const std::vector<uint8_t> overview = ReadFile((fs::path(path).parent_path() / "peaks.H0").string());
    ASSERT_EQ(overview.size(), size_t(64) * 2);
    EXPECT_TRUE(std::any_of(overview.begin(), overview.end(), [](uint8_t b) { return b != 0; }));
    DeleteProjekt(p);
}

// A recorder that stopped before it wrote any size: the samples run to the end of the
// file. Samples found are not reported as none, and closing writes the real sizes.
TEST_F(WavInPlaceTest, UnfinishedRecordingOpensWithoutAnEmptyReportAndIsFinishedOnClose)
{
    const Bytes samples = Samples(Fmt::S16, 1, 3001);
    Bytes body;
    body.Raw(Chunk("fmt ", FmtBody(1, 1, 44100, 16, 2, false)).b).Tag("data").Le32(0).Raw(samples.b);
    const std::string path = Put("crash.wav", Riff("WAVE", body, 0));
    ProjektInfo* p = OpenWaveProjekt(path.c_str(), 1, OPEN_WAV_IN_PLACE, 1, nullptr);
    ASSERT_NE(p, nullptr) << ui.LastText();
    EXPECT_EQ(p->pi_Length, 3001);
    const std::vector<std::string> boxes = ui.BoxTexts();
    EXPECT_EQ(std::count(boxes.begin(), boxes.end(), "Die Datei enthält keine Sample Daten!"), 0);
    DeleteProjekt(p);

    const std::vector<uint8_t> after = ReadFile(path);
    uint32_t formSize = 0;
    const std::vector<RiffPiece> chunks = ChunksOf(after, &formSize);
    EXPECT_EQ(formSize, after.size() - 8);
    ASSERT_NE(Find(chunks, "data"), nullptr);
    EXPECT_TRUE(Find(chunks, "data")->body == samples.b);
    const ReadBack r = ReadWithFfmpeg(path);
    ASSERT_TRUE(r.opened);
    EXPECT_TRUE(r.data == samples.b);

    // Opened again, the file is complete: nothing to report.
    ui.ClearEvents();
    p = OpenWaveProjekt(path.c_str(), 1, OPEN_WAV_IN_PLACE, 1, nullptr);
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(ui.BoxTexts().empty()) << ui.LastText();
    DeleteProjekt(p);
}

// The samples of a file the user opened change only inside a WavTransaction, which journals them
// and commits or takes back the step whole. The tests check the rule where a page is taken for
// writing (they link the store's page cache compiled with ZUB_CHECKS): a write outside a step stops the program
// there; the same write inside a step, a read, and a write to a file the program made go through.
TEST_F(WavInPlaceTest, APageOfTheUsersFileTakenForWritingOutsideAStepStopsTheTestBuild)
{
    const std::string path =
        Put("take.wav", Riff("WAVE", Bytes()
                                         .Raw(Chunk("fmt ", FmtBody(1, 1, 44100, 16, 2, false)).b)
                                         .Raw(Chunk("data", Samples(Fmt::S16, 1, 5000)).b)));
    ProjektInfo* p = OpenWaveProjekt(path.c_str(), 1, OPEN_WAV_IN_PLACE, 1, nullptr);
    ASSERT_NE(p, nullptr) << ui.LastText();
    auto put = [](SampleInfo* record, uint32_t mode) {
        VPointer* vp = CreateSamplePointer(record, 10, mode, VP_HERE, 0);
        if (mode & VP_WRITE)
            PutNextSample(vp, 1234.0f);
        FreeVPointer(vp, VP_HERE);
    };
    SampleInfo* record = GetProjektSample(p, 0);
    put(record, VP_READ);
    EXPECT_DEATH(put(record, VP_WRITE), "written outside a WavTransaction");
    EXPECT_DEATH(put(record, VP_READ | VP_WRITE), "written outside a WavTransaction");
    {
        WavTransaction step(p, 0, WJ_EDIT, WavTransaction::Keeps::FilesOnly);
        ASSERT_TRUE(step.Ok());
        put(record, VP_WRITE);
        EXPECT_EQ(step.Finish(1), 1);
    }
    EXPECT_EQ(RecordValues(record)[10], 1234.0f);
    DeleteProjekt(p);

    // A hard-disk project the program makes is its own until it is done.
    NewProjektInfo r{};
    r.np_Length = 5000;
    r.np_Bits = 16;
    r.np_Flags = MEM_HD | MEM_WAVEHEADER;
    r.np_Count = 1;
    r.np_Name = "made.hdp";
    r.np_Directory = folder.c_str();
    r.np_Kind = PK_WAVE;
    r.np_SampleRate = 44100;
    r.np_PPQ = 384;
    ProjektInfo* made = CreateProjekt(&r);
    ASSERT_NE(made, nullptr);
    put(GetProjektSample(made, 0), VP_WRITE);
    EXPECT_EQ(RecordValues(GetProjektSample(made, 0))[10], 1234.0f);
    DeleteProjekt(made);
}

// Opening a WAV file in place opens it twice (the detection, which also reads its metadata
// and whether it may be written, and the channel file) and parses its header once; the
// project's view is reset and its window titled once, read-only from the first title on.
TEST_F(WavInPlaceTest, OpeningInPlaceOpensTwiceParsesOnceAndTitlesOnce)
{
    static int resets, titles;
    static bool readOnlyAtTitle;
    // The document creation of the shell: the project, its view reset and its first title.
    struct DocumentViews : IProjektViews {
        ProjektInfo* CreateProjektWindow(NewProjektInfo* request) override
        {
            ProjektInfo* p = CreateProjekt(request);
            if (p) {
                ResetViewRanges(p);
                ++resets;
                TitleChanged(p);
            }
            return p;
        }
        void TitleChanged(ProjektInfo* p) override
        {
            ++titles;
            readOnlyAtTitle = (p->pi_ProjektFlags & PF_READONLY) != 0;
        }
    } views;
    ScopedProjektViews scopedViews(views);

    Bytes cue;
    cue.Le32(1).Le32(1).Le32(250).Tag("data").Le32(0).Le32(0).Le32(250);
    const Bytes body = Bytes()
                           .Raw(Chunk("fmt ", FmtBody(1, 2, 44100, 16, 2, false)).b)
                           .Raw(Chunk("fact", Bytes().Le32(500)).b)
                           .Raw(Chunk("data", Samples(Fmt::S16, 2, 500)).b)
                           .Raw(Chunk("cue ", cue).b);
    const std::string path = Put("once.wav", Riff("WAVE", body));
    for (const bool writable : {true, false}) {
        SCOPED_TRACE(writable ? "writable" : "read-only");
        if (!writable)
            fs::permissions(path, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                            fs::perm_options::remove);
        resets = titles = 0;
        readOnlyAtTitle = !writable;
        ui.ClearEvents();
        const int32_t parsesBefore = WaveHeaderParses;
        ProjektInfo* p = nullptr;
        int32_t opens = 0;
        {
            ScopedOpenCounter counter(path.c_str());
            p = OpenWaveProjekt(path.c_str(), 1, OPEN_WAV_IN_PLACE, 1, nullptr);
            opens = counter.Opens();
        }
        ASSERT_NE(p, nullptr) << ui.LastText();
        EXPECT_LE(opens, 2);
        EXPECT_EQ(WaveHeaderParses - parsesBefore, 1);
        EXPECT_EQ(resets, 1);
        EXPECT_EQ(titles, 1);
        EXPECT_EQ(readOnlyAtTitle, !writable);
        EXPECT_EQ((p->pi_ProjektFlags & PF_READONLY) != 0, !writable);
        EXPECT_EQ(p->pi_Length, 500);
        EXPECT_EQ(p->pi_MarkerCount, 1) << "the metadata is read from the detection's handle";
        EXPECT_EQ(GetProjektSample(p, 0)->si_Extension->sf_FactOffset, 12 + 24 + 8) << "the detection's chunks";
        EXPECT_TRUE(ui.BoxTexts().empty()) << ui.LastText();
        DeleteProjekt(p);
    }
    fs::permissions(path, fs::perms::owner_write, fs::perm_options::add);
}

// A failure is told once, by the detection that found it; an empty data
// chunk is told once although the file is opened twice.
TEST_F(WavInPlaceTest, WhatTheDetectionFindsIsToldOnce)
{
    const std::string noData = Put("nodata.wav", Riff("WAVE", Chunk("fmt ", FmtBody(1, 1, 44100, 16, 2, false))));
    EXPECT_EQ(OpenWaveProjekt(noData.c_str(), 1, OPEN_WAV_IN_PLACE, 1, nullptr), nullptr);
    EXPECT_EQ(ui.BoxTexts(), std::vector<std::string>{"WAV-Datei hat keinen Data-Chunk !"});

    ui.ClearEvents();
    const std::string empty = Put("empty.wav", Riff("WAVE", Bytes()
                                                          .Raw(Chunk("fmt ", FmtBody(1, 1, 44100, 16, 2, false)).b)
                                                          .Raw(Chunk("data", Bytes()).b)
                                                          .Raw(List("INFO", Chunk("ICMT", Bytes().Text("x"))).b)));
    ProjektInfo* p = OpenWaveProjekt(empty.c_str(), 1, OPEN_WAV_IN_PLACE, 1, nullptr);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->pi_Length, 0);
    EXPECT_EQ(ui.BoxTexts(), std::vector<std::string>{"Die Datei enthält keine Sample Daten!"});
    DeleteProjekt(p);
}

// A raw file opened in place is its own channel file, under its own name, with or
// without an extension.
TEST_F(WavInPlaceTest, RawFileOpensInPlaceUnderItsOwnName)
{
    for (const char* name : {"take.raw", "dump"}) {
        SCOPED_TRACE(name);
        const Bytes samples = Samples(Fmt::S16, 1, 1000);
        const std::string path = Put(name, samples);
        ProjektInfo* p = OpenWaveProjekt(path.c_str(), 1, OPEN_WAV_IN_PLACE, 1, nullptr);
        ASSERT_NE(p, nullptr) << ui.LastText();
        SampleInfo* record = GetProjektSample(p, 0);
        ASSERT_NE(record->si_Extension, nullptr);
        EXPECT_EQ(fs::path(record->si_Extension->sf_Path).filename().string(), name);
        EXPECT_EQ(record->si_Extension->sf_DataOffset, 0);
        const std::vector<float> values = RecordValues(record);
        ASSERT_EQ(values.size(), 1000u);
        for (int i = 0; i < 1000; ++i)
            ASSERT_EQ(values[size_t(i)], MemoryValue(Fmt::S16, i, 0)) << i;
        // An edit reaches the file itself.
        {
            WavTransaction step(p, 0, WJ_EDIT, WavTransaction::Keeps::FilesOnly);
            VPointer* vp = CreateSamplePointer(record, 5, VP_WRITE, VP_HERE, 0);
            PokeSample(vp, 1234.0f);
            FreeVPointer(vp, VP_HERE);
            ASSERT_EQ(step.Finish(1), 1);
        }
        DeleteProjekt(p);
        std::vector<uint8_t> want = samples.b;
        want[10] = uint8_t(1234 & 0xFF);
        want[11] = uint8_t(1234 >> 8);
        EXPECT_TRUE(ReadFile(path) == want);
        EXPECT_TRUE(ui.BoxTexts().empty()) << ui.LastText();
    }
}

} // namespace
