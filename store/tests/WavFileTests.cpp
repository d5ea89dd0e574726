// The WAV writer and the metadata chunks: round trips through our own reader, files
// checked by an independent reader (libavformat), and files made by libavformat read by
// ours.

#include "store/testing/WavTestFiles.h"

extern "C" {
#include <cctype>
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
}

#include "store/RecordCopy.h"
#include "store/PlayList.h"
#include "store/RiffWalk.h"
#include "store/WavFile.h"
#include "store/WavMeta.h"

using namespace wavtest;

namespace {

// libavformat --------------------------------------------------------------------------------

bool MuxPcm(const std::string& path, const char* format, AVCodecID codec, int channels, int rate,
            const std::vector<uint8_t>& data)
{
    // The context is owned here until avformat_free_context below. A failure before this point
    // leaves nothing to release, while one after it still runs the cleanup at the end.
    AVFormatContext* oc = nullptr;
    if (avformat_alloc_output_context2(&oc, nullptr, format, path.c_str()) < 0 || !oc)
        return false;
    AVStream* st = avformat_new_stream(oc, nullptr);
    const int bits = av_get_bits_per_sample(codec);
    st->codecpar->codec_type = AVMEDIA_TYPE_AUDIO;
    st->codecpar->codec_id = codec;
    st->codecpar->sample_rate = rate;
    av_channel_layout_default(&st->codecpar->ch_layout, channels);
    st->codecpar->bits_per_coded_sample = bits;
    // Bytes per frame over all channels: 24-bit stereo gives 2 * 24 / 8 = 6. The packet duration
    // below divides by the same amount, so 74070 bytes become 12345 frames.
    st->codecpar->block_align = channels * bits / 8;
    st->time_base = AVRational{1, rate};
    // The header is only tried once the file is open, and packets are only written once the header
    // has succeeded.
    bool ok = avio_open(&oc->pb, path.c_str(), AVIO_FLAG_WRITE) >= 0 && avformat_write_header(oc, nullptr) >= 0;
    if (ok) {
        AVPacket* pkt = av_packet_alloc();
        // All samples travel in one packet with its own copy of the data, so the caller's vector
        // is not tied to the packet's lifetime.
        av_new_packet(pkt, int(data.size()));
        std::memcpy(pkt->data, data.data(), data.size());
        pkt->stream_index = 0;
        pkt->pts = pkt->dts = 0;
        pkt->duration = int64_t(data.size()) / (channels * bits / 8);
        // The trailer has to come before the file is closed: that is when the muxer goes back and
        // fills in the sizes that were unknown when the header was written.
        ok = av_write_frame(oc, pkt) >= 0 && av_write_trailer(oc) >= 0;
        av_packet_free(&pkt);
    }
    avio_closep(&oc->pb);
    avformat_free_context(oc);
    return ok;
}

// What libavformat found in a file: the stream's format and the payload of its packets joined in
// order, so it can be compared byte for byte with the expected samples.
struct Demuxed {
    AVCodecID codec = AV_CODEC_ID_NONE;
    int channels = 0;
    int rate = 0;
    std::vector<uint8_t> data;
};

// Returns false if the file cannot be opened or does not hold exactly one stream; out is then left
// as it was.
bool Demux(const std::string& path, Demuxed& out)
{
    AVFormatContext* ic = nullptr;
    if (avformat_open_input(&ic, path.c_str(), nullptr, nullptr) < 0)
        return false;
    bool ok = avformat_find_stream_info(ic, nullptr) >= 0 && ic->nb_streams == 1;
    if (ok) {
        const AVCodecParameters* par = ic->streams[0]->codecpar;
        out.codec = par->codec_id;
        out.channels = par->ch_layout.nb_channels;
        out.rate = par->sample_rate;
        AVPacket* pkt = av_packet_alloc();
        // The loop ends at the end of the file and also on a read error, so a file that breaks off
        // shows up as too little data in the caller's comparison, not as a false result.
        while (av_read_frame(ic, pkt) >= 0) {
            out.data.insert(out.data.end(), pkt->data, pkt->data + pkt->size);
            // The packet is reused, so its buffer is released before the next read fills it.
            av_packet_unref(pkt);
        }
        av_packet_free(&pkt);
    }
    avformat_close_input(&ic);
    return ok;
}

// Projects -------------------------------------------------------------------------------------

// Fills a record with the test signal of a format (its memory values).
void FillRecord(SampleInfo* record, Fmt fmt, int channels, int channelOffset = 0)
{
    VPointer* vp = CreateSamplePointer(record, 0, VP_WRITE, VP_HERE, 0);
    ASSERT_NE(vp, nullptr);
    // si_Length counts the samples of all channels, so a stereo record of 5000 frames holds 10000.
    // Samples are put in frame order, with the channels of a frame side by side.
    const int64_t frames = record->si_Length / channels;
    for (int64_t i = 0; i < frames; ++i)
        for (int ch = 0; ch < channels; ++ch)
            PutNextSample(vp, MemoryValue(fmt, i, ch + channelOffset));
    FreeVPointer(vp, VP_HERE);
}

// Makes a project in memory that the caller must delete. With stereo set, a record holds both
// channels interleaved; two channels can also be had as two mono records with stereo off. The
// length is in frames either way.
ProjektInfo* NewRamProjekt(const char* name, int bits, int records, bool stereo, int frames)
{
    NewProjektInfo r{};
    r.np_Length = frames;
    r.np_Bits = bits;
    r.np_Flags = MEM_RAM | (stereo ? MEM_STEREO | MEM_WAVEHEADER : 0u);
    r.np_Count = records;
    r.np_Name = name;
    r.np_Directory = "";
    r.np_Kind = PK_WAVE;
    r.np_SampleRate = 44100;
    r.np_Tempo = 120.0;
    r.np_PPQ = 384;
    return CreateProjektForFile(&r);
}

PlayListEntry* AddMarker(ProjektInfo* p, int32_t position, const char* name)
{
    RangeEntryDesc d{};
    // A marker is a range entry without width: both edges lie on the same position.
    d.rd_Left = d.rd_Right = position;
    d.rd_Name = name;
    return NewCursorEntry(p, &d);
}

// The chunks at the top level of a RIFF file, by id, in order.
std::vector<std::string> TopChunks(const std::string& path)
{
    std::vector<std::string> ids;
    MMFile* f = MMOpen(path.c_str(), MM_READ);
    // The walk starts at 12, behind the RIFF tag, the size and the form type, and is bounded by
    // the real file size, not by the size in the header. Lists appear as plain "LIST", whatever
    // type they hold.
    RiffWalker walk{f, 12, MMGetSize(f), false};
    RiffChunkPos c;
    while (NextRiffChunk(walk, c))
        ids.push_back(FourCCText(c.rc_Id));
    MMClose(f);
    return ids;
}

// One project layout and what libavformat must report for it. Two records with stereo off still
// have to become one file of two interleaved channels.
struct WriterCase {
    const char* name;
    Fmt fmt;
    int bits;
    int records;
    bool stereo; // one interleaved record
    AVCodecID codec;
};

class WavFileTest : public StoreFixture {
protected:
    void SetUp() override
    {
        StoreFixture::SetUp();
        av_log_set_level(AV_LOG_ERROR);
    }
};

// Cases print by their names in the test log.
void PrintTo(const WriterCase& c, std::ostream* out)
{
    *out << c.name;
}

// Test names may hold only letters, digits and underscores, so each run of other characters
// becomes one underscore and leading ones are dropped: "s16 two records" gives "s16_two_records".
// Two cases must not end up with the same name.
std::string CaseName(const char* text)
{
    std::string name;
    for (const char* c = text; *c; ++c)
        if (std::isalnum(static_cast<unsigned char>(*c)))
            name += *c;
        else if (!name.empty() && name.back() != '_')
            name += '_';
    return name;
}

// The writer over every width and channel layout.
class WavWriterTest : public WavFileTest, public ::testing::WithParamInterface<WriterCase> {};

INSTANTIATE_TEST_SUITE_P(
    Layouts, WavWriterTest,
    ::testing::Values(WriterCase{"u8 mono", Fmt::U8, 8, 1, false, AV_CODEC_ID_PCM_U8},
                      WriterCase{"s16 interleaved stereo", Fmt::S16, 16, 1, true, AV_CODEC_ID_PCM_S16LE},
                      WriterCase{"s16 two records", Fmt::S16, 16, 2, false, AV_CODEC_ID_PCM_S16LE},
                      WriterCase{"s24 interleaved stereo", Fmt::S24, 24, 1, true, AV_CODEC_ID_PCM_S24LE},
                      WriterCase{"s24 two records", Fmt::S24, 24, 2, false, AV_CODEC_ID_PCM_S24LE},
                      WriterCase{"f32 mono", Fmt::F32, 32, 1, false, AV_CODEC_ID_PCM_F32LE},
                      WriterCase{"f32 two records", Fmt::F32, 32, 2, false, AV_CODEC_ID_PCM_F32LE}),
    [](const ::testing::TestParamInfo<WriterCase>& info) { return CaseName(info.param.name); });

TEST_P(WavWriterTest, WrittenFilesReadTheSameInLibavformat)
{
    const WriterCase& c = GetParam();
    // The odd count makes the 8-bit mono data chunk 30001 bytes long. RIFF wants a pad byte after
    // it, and the chunk list checked at the end depends on that.
    constexpr int frames = 30001;
    ProjektInfo* p = NewRamProjekt("w.RAP", c.bits, c.records, c.stereo, frames);
    ASSERT_NE(p, nullptr);
    const int channels = c.records == 2 || c.stereo ? 2 : 1;
    if (c.records == 2) {
        FillRecord(GetProjektSample(p, 0), c.fmt, 1, 0);
        // The second record gets channel 1's signal, so the expected bytes are the same as for one
        // interleaved record.
        FillRecord(GetProjektSample(p, 1), c.fmt, 1, 1);
    } else {
        FillRecord(GetProjektSample(p, 0), c.fmt, channels);
    }
    AddMarker(p, 100, "eins");
    const std::string out = (dir / "out.wav").string();
    ASSERT_EQ(ExportWaveFile(out.c_str(), p), 1);
    // The project is gone before the file is read, so what is checked is what the export itself
    // left on disk.
    DeleteProjekt(p);

    Demuxed d;
    ASSERT_TRUE(Demux(out, d));
    EXPECT_EQ(d.codec, c.codec);
    EXPECT_EQ(d.channels, channels);
    EXPECT_EQ(d.rate, 44100);
    // Compared inside EXPECT_TRUE so that a mismatch does not print the whole sample data.
    EXPECT_TRUE(d.data == Samples(c.fmt, channels, frames).b);

    // The fmt chunk as the format asks: tag 3 and 4-byte blocks for float.
    const std::vector<uint8_t> bytes = ReadFile(out);
    // With fmt as the first chunk its body starts at 12 + 8 = 20, where the tag stands. The block
    // size is 12 bytes further on, at 32; for 24-bit stereo it is 2 * 3 = 6.
    EXPECT_EQ(Le16(bytes.data() + 20), c.bits == 32 ? 3 : 1);
    EXPECT_EQ(Le16(bytes.data() + 32), channels * ContainerBytes(c.fmt));
    // The first LIST is the adtl list that belongs to the cue points, the second the INFO list,
    // which is expected although this test sets no info text.
    EXPECT_EQ(TopChunks(out), (std::vector<std::string>{"fmt ", "data", "smpl", "cue ", "LIST", "LIST", "lpkt"}));
}

TEST_F(WavFileTest, FilesMadeByLibavformatOpenExactly)
{
    struct MuxCase {
        const char* name;
        const char* format;
        AVCodecID codec;
        Fmt fmt;
        int channels;
        bool bigEndian;
    } cases[] = {
        {"wav u8 stereo", "wav", AV_CODEC_ID_PCM_U8, Fmt::U8, 2, false},
        {"wav s16 mono", "wav", AV_CODEC_ID_PCM_S16LE, Fmt::S16, 1, false},
        {"wav s24 stereo", "wav", AV_CODEC_ID_PCM_S24LE, Fmt::S24, 2, false},
        {"wav f32 stereo", "wav", AV_CODEC_ID_PCM_F32LE, Fmt::F32, 2, false},
        {"aiff s16 stereo", "aiff", AV_CODEC_ID_PCM_S16BE, Fmt::S16, 2, true},
        {"aiff s24 mono", "aiff", AV_CODEC_ID_PCM_S24BE, Fmt::S24, 1, true},
        {"aiff s8 mono", "aiff", AV_CODEC_ID_PCM_S8, Fmt::S8, 1, true},
    };
    // Odd again: the 8-bit and 24-bit mono AIFF cases get sound data of odd length, 12345 and
    // 37035 bytes.
    constexpr int frames = 12345;
    for (const MuxCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = (dir / (std::string("ff.") + c.format)).string();
        // The sample bytes are made in the byte order of the container. The values checked further
        // down do not depend on it, so a reader that forgot to swap AIFF samples would fail there.
        ASSERT_TRUE(MuxPcm(path, c.format, c.codec, c.channels, 32000, Samples(c.fmt, c.channels, frames, c.bigEndian).b));
        ProjektInfo* p = ImportAudioFile(path.c_str(), 0, 0, 1, 1);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->pi_Length, frames);
        EXPECT_EQ(p->pi_SampleRate, 32000);
        const std::vector<float> v = RecordValues(GetProjektSample(p, 0));
        ASSERT_EQ(v.size(), size_t(frames) * c.channels);
        // Mismatches are counted and checked once; a check per sample could log up to 24690
        // failures for one stereo file.
        int wrong = 0;
        for (int i = 0; i < frames; ++i)
            for (int ch = 0; ch < c.channels; ++ch)
                wrong += v[size_t(i * c.channels + ch)] != MemoryValue(c.fmt, i, ch);
        EXPECT_EQ(wrong, 0);
        DeleteProjekt(p);
        if (std::string(c.format) == "wav") {
            // The same file opened in place reads the same samples from the file.
            p = OpenWaveProjekt(path.c_str(), 1, OPEN_WAV_IN_PLACE, 1, nullptr);
            if (c.fmt == Fmt::S24 || c.fmt == Fmt::F32) {
                // libavformat writes these with an extensible header, which the
                // channel-file reader does not take yet.
                if (p)
                    DeleteProjekt(p);
                continue;
            }
            ASSERT_NE(p, nullptr);
            EXPECT_TRUE(RecordValues(GetProjektSample(p, 0)) == v);
            DeleteProjekt(p);
        }
    }
}

TEST_F(WavFileTest, MetadataRoundTrip)
{
    ProjektInfo* p = NewRamProjekt("meta.RAP", 16, 1, true, 5000);
    ASSERT_NE(p, nullptr);
    FillRecord(GetProjektSample(p, 0), Fmt::S16, 2);
    // Added out of order, since the reader below must deliver them sorted by position. The empty
    // name has to come back empty and not be replaced by a cue number.
    AddMarker(p, 4000, "Schluss");
    AddMarker(p, 10, "Größe");
    AddMarker(p, 2000, "");
    p->pi_RangeInfo.ri_Left = 123;
    p->pi_RangeInfo.ri_Right = 4567;
    // Longer than the 400 characters that survive the round trip. The differing last character
    // would show if the end of the text were kept instead of its start.
    std::string longText(450, 'x');
    longText[449] = 'y';
    SetInfoText(p, 0, "Titel");
    SetInfoText(p, 1, longText.c_str());
    SetInfoText(p, 8, "Künstlerin");
    p->pi_BeatsPerBar = 3;
    p->pi_BeatUnit = 8;
    // A pattern without zeros at the start tells bytes that were kept from bytes that were
    // overwritten: byte 0 must still be 1 afterwards, while the fields from byte 20 on must not
    // show the pattern.
    for (int i = 0; i < kLpktBytes; ++i)
        p->pi_WaveLpkt[i] = uint8_t(i + 1);
    const std::string out = (dir / "meta.wav").string();
    ASSERT_EQ(ExportWaveFile(out.c_str(), p), 1);
    const std::vector<float> original = RecordValues(GetProjektSample(p, 0));
    DeleteProjekt(p);

    // Filled by the import pass and compared in the in-place pass, so the import pass has to run
    // first. The two rewrites are compared with each other, not with meta.wav.
    std::vector<uint8_t> firstRewrite;
    for (int inPlace = 0; inPlace < 2; ++inPlace) {
        SCOPED_TRACE(inPlace ? "in place" : "imported");
        ProjektInfo* q = inPlace ? OpenWaveProjekt(out.c_str(), 1, OPEN_WAV_IN_PLACE, 1, nullptr)
                                 : ImportAudioFile(out.c_str(), 0, 0, 1, 1);
        ASSERT_NE(q, nullptr);
        EXPECT_TRUE(RecordValues(GetProjektSample(q, 0)) == original);
        // This must stop the test on failure, because the loop below indexes arrays of three with
        // the list's entries.
        ASSERT_EQ(q->pi_MarkerCount, 3);
        const char* names[3] = {"Größe", "", "Schluss"};
        const int32_t positions[3] = {10, 2000, 4000};
        int i = 0;
        for (PlayListEntry* m : ListItems<PlayListEntry>(q->pi_Markers)) {
            EXPECT_EQ(m->pl_Left, positions[i]);
            EXPECT_STREQ(m->pl_Name, names[i]);
            ++i;
        }
        EXPECT_EQ(q->pi_RangeInfo.ri_Left, 123);
        EXPECT_EQ(q->pi_RangeInfo.ri_Right, 4567);
        EXPECT_STREQ(q->pi_InfoTexts[0], "Titel");
        EXPECT_EQ(std::string(q->pi_InfoTexts[1]), longText.substr(0, 400));
        EXPECT_STREQ(q->pi_InfoTexts[8], "Künstlerin");
        // A text that was not set stays null; it does not become an empty string.
        EXPECT_EQ(q->pi_InfoTexts[2], nullptr);
        // The bar of 3/8 set on the project replaces the pattern in these two fields, and the
        // field at 20 is written as 0 where the pattern had 21 to 24.
        EXPECT_EQ(Le32(q->pi_WaveLpkt + 24), 3u);
        EXPECT_EQ(Le32(q->pi_WaveLpkt + 28), 8u);
        EXPECT_EQ(Le32(q->pi_WaveLpkt + 20), 0u);
        EXPECT_EQ(q->pi_WaveLpkt[0], 1);

        // Written again, imported or in place, it is the same file.
        const std::string again = (dir / "again.wav").string();
        ASSERT_EQ(ExportWaveFile(again.c_str(), q), 1);
        if (inPlace)
            EXPECT_TRUE(ReadFile(again) == firstRewrite);
        else
            firstRewrite = ReadFile(again);
        DeleteProjekt(q);
        // Opening in place leaves this side file next to the WAV file. It is removed so that
        // nothing from one pass reaches the next; if there is none, the call does nothing.
        fs::remove(dir / "meta.H0");
    }
}

TEST_F(WavFileTest, ExportNeverEmptiesTheFileItReadsFrom)
{
    const Bytes wav = Riff("WAVE", Bytes().Raw(Chunk("fmt ", FmtBody(1, 1, 8000, 16, 2, false)).b)
                                       .Raw(Chunk("data", Samples(Fmt::S16, 1, 300)).b));
    const std::string path = Put("self.wav", wav);
    ProjektInfo* p = OpenWaveProjekt(path.c_str(), 1, OPEN_WAV_IN_PLACE, 1, nullptr);
    ASSERT_NE(p, nullptr);
    // The name differs only in case and must still count as the project's own file, even where the
    // file system would treat it as another one.
    const std::string sameWithOtherCase = (dir / "SELF.WAV").string();
    EXPECT_EQ(ExportWaveFile(sameWithOtherCase.c_str(), p), 0);
    EXPECT_TRUE(ui.Shown("WAV-Dateien können nicht unter dem gleichen Namen als HD-Wave-Projekt importiert werden!"));
    // Read while the project is still open, so the check covers the refused export alone and not
    // anything done on closing.
    EXPECT_EQ(ReadFile(path), wav.b);
    DeleteProjekt(p);
}

TEST_F(WavFileTest, ProjectFileModeWritesOnlyInfoAndLpkt)
{
    ProjektInfo* p = NewRamProjekt("pf.RAP", 16, 1, false, 100);
    ASSERT_NE(p, nullptr);
    AddMarker(p, 5, "m");
    SetInfoText(p, 4, "Zubrano");
    const std::string path = (dir / "form.bin").string();
    char name[kMaxPathChars];
    std::snprintf(name, sizeof name, "%s", path.c_str());
    MMFile* f = MMOpen(name, MM_CREATE | MM_READWRITE);
    ChunkInfo riff{};
    riff.ck_Type = FourCC("WAVE");
    ASSERT_EQ(MMCreateChunk(f, &riff, MM_CREATERIFF), 0);
    // With 0 as the last argument the marker added above leaves no trace: no smpl, cue or adtl
    // chunk is written.
    ASSERT_EQ(WriteWaveInfoChunks(p, f, name, 0), 1);
    ASSERT_EQ(MMAscend(f, &riff), 0);
    MMClose(f);
    EXPECT_EQ(TopChunks(path), (std::vector<std::string>{"LIST", "lpkt"}));

    // Without markers: a cue chunk with count 0 and an empty adtl list.
    FreePlayListCounted(&p->pi_Markers, &p->pi_MarkerCount);
    const std::string wav = (dir / "nomarks.wav").string();
    ASSERT_EQ(ExportWaveFile(wav.c_str(), p), 1);
    const std::vector<uint8_t> bytes = ReadFile(wav);
    // The offset of the cue chunk: RIFF header 12, fmt 8 + 16, data header 8, 100 mono 16-bit
    // frames 200, smpl header 8 and its body 60 (36 fixed bytes and one loop of 24). That makes
    // 312.
    const size_t cue = 12 + 24 + 8 + 200 + 8 + 60;
    // The checks below read up to byte cue + 23.
    ASSERT_GT(bytes.size(), cue + 24);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&bytes[cue]), 4), "cue ");
    // Only the count is left in the body. The chunk is 8 + 4 bytes long, so the list header
    // follows at cue + 12, and its size of 4 covers just the type "adtl".
    EXPECT_EQ(Le32(&bytes[cue + 4]), 4u);
    EXPECT_EQ(Le32(&bytes[cue + 8]), 0u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&bytes[cue + 12]), 4), "LIST");
    EXPECT_EQ(Le32(&bytes[cue + 16]), 4u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&bytes[cue + 20]), 4), "adtl");
}

TEST_F(WavFileTest, ForeignMetadataIsReadAsFarAsItMakesSense)
{
    Bytes cue;
    cue.Le32(3);
    const uint32_t ids[3] = {7, 9, 11};
    const uint32_t positions[3] = {100, 200, 999999}; // the last beyond the end
    // A cue point is 24 bytes: id, play position, chunk tag, chunk start, block start and sample
    // offset. The position goes into both fields that can carry it, so the test does not depend on
    // which one is read.
    for (int i = 0; i < 3; ++i)
        cue.Le32(ids[i]).Le32(positions[i]).Tag("data").Le32(0).Le32(0).Le32(positions[i]);
    Bytes adtl;
    // Cue 9 gets a label and also an ltxt length of 50, which makes a range from 200 to 250. The
    // label for 42 has no cue point and must be ignored, and the note for 7 must not become its
    // name.
    adtl.Raw(Chunk("labl", Bytes().Le32(9).Text("Br\xFC""cke \x80")).b)                // Windows-1252
        .Raw(Chunk("ltxt", Bytes().Le32(9).Le32(50).Tag("rgn ").Le16(0).Le16(0).Le16(0).Le16(0).Text("x")).b)
        .Raw(Chunk("labl", Bytes().Le32(42).Text("nobody")).b)
        .Raw(Chunk("note", Bytes().Le32(7).Text("skipped")).b);
    Bytes smpl;
    // Seven header fields that do not matter here; then come the loop count of 2 and an empty
    // sampler data size, and after them 24 bytes per loop with start and end as third and fourth
    // values.
    for (int i = 0; i < 7; ++i)
        smpl.Le32(0);
    smpl.Le32(2).Le32(0);
    smpl.Le32(0).Le32(0).Le32(10).Le32(20).Le32(0).Le32(0);
    smpl.Le32(1).Le32(0).Le32(300).Le32(400).Le32(0).Le32(0); // the last loop wins
    const Bytes wav = Riff("WAVE", Bytes()
                                       .Raw(Chunk("fmt ", FmtBody(1, 1, 8000, 16, 2, false)).b)
                                       .Raw(Chunk("data", Samples(Fmt::S16, 1, 1000)).b)
                                       .Raw(Chunk("cue ", cue).b)
                                       .Raw(List("adtl", adtl).b)
                                       .Raw(Chunk("smpl", smpl).b)
                                       .Raw(Chunk("plst", Bytes().Le32(1).Le32(7).Le32(100).Le32(1)).b)
                                       .Raw(Chunk("lpkt", Bytes().Le32(0xDEADBEEF)).b)
                                       .Raw(List("INFO", Bytes()
                                                             .Raw(Chunk("ICOP", Bytes().Text("(c) \xA9 1998")).b)
                                                             .Raw(Chunk("IXYZ", Bytes().Text("unknown tag")).b)
                                                             .Raw(Chunk("INAM", Bytes()).b)).b));
    const std::string path = Put("foreign.wav", wav);
    ProjektInfo* p = ImportAudioFile(path.c_str(), 0, 0, 1, 1);
    ASSERT_NE(p, nullptr);
    // Cue 9 counts as a marker as well as giving a range, so all three cue points appear here.
    ASSERT_EQ(p->pi_MarkerCount, 3);
    PlayListEntry* m = ListFirst<PlayListEntry>(&p->pi_Markers);
    EXPECT_STREQ(m->pl_Name, "7"); // no label: named by its cue id
    m = ListNext(m);
    EXPECT_STREQ(m->pl_Name, "Brücke €");
    EXPECT_EQ(m->pl_CueId, 9);
    m = ListNext(m);
    EXPECT_EQ(m->pl_Left, 1000); // cut to the project's end
    ASSERT_EQ(p->pi_RangeCount, 1);
    PlayListEntry* r = ListFirst<PlayListEntry>(&p->pi_Ranges);
    EXPECT_EQ(r->pl_Left, 200);
    EXPECT_EQ(r->pl_Right, 250);
    // The file gives no vertical limits, so the range spans the full 16-bit amplitude.
    EXPECT_EQ(r->pl_Bottom, -32768);
    EXPECT_EQ(r->pl_Top, 32767);
    EXPECT_STREQ(r->pl_Name, "Brücke €");
    // Markers and ranges are looked up separately, so cue id 9 can name one of each.
    EXPECT_EQ(FindRangeEntryByCueId(p, 9), r);
    EXPECT_EQ(FindCursorEntryByCueId(p, 11), m);
    EXPECT_EQ(p->pi_RangeInfo.ri_Left, 300);
    EXPECT_EQ(p->pi_RangeInfo.ri_Right, 400);
    EXPECT_STREQ(p->pi_InfoTexts[7], "(c) © 1998");
    // An INAM chunk without any text leaves the entry null, as if the chunk were absent.
    EXPECT_EQ(p->pi_InfoTexts[0], nullptr);
    EXPECT_EQ(Le32(p->pi_WaveLpkt), 0xDEADBEEFu);
    EXPECT_EQ(p->pi_WaveLpkt[4], 0); // a short lpkt takes no bytes of the next chunk
}

TEST_F(WavFileTest, TextsFromFilesBecomeUtf8)
{
    char out[16];
    // There is no terminating zero, so the conversion has to stop at the given length.
    const uint8_t utf8[] = {'G', 'r', 0xC3, 0xB6, 0xC3, 0x9F, 'e'};
    FileTextToUtf8(utf8, sizeof utf8, out, sizeof out);
    EXPECT_STREQ(out, "Größe");
    // 0xF6 followed by 0xDF is not valid UTF-8, so the text must be taken as Windows-1252. The
    // zero ends it, and the x behind it must not appear.
    const uint8_t cp1252[] = {'G', 'r', 0xF6, 0xDF, 'e', 0, 'x'};
    FileTextToUtf8(cp1252, sizeof cp1252, out, sizeof out);
    EXPECT_STREQ(out, "Größe");
    // Cutting never splits a character.
    char tiny[4];
    // Four bytes leave room for three and the terminator. After "Gr" one byte is free, but ö needs
    // two, so it is dropped whole.
    FileTextToUtf8(utf8, sizeof utf8, tiny, sizeof tiny);
    EXPECT_STREQ(tiny, "Gr");
}

} // namespace
