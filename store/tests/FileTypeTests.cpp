// File type detection: every kind of file by its content, and broken headers that must
// be reported once and rejected without touching the file.

#include "store/testing/WavTestFiles.h"

#include <utility>

using namespace wavtest;

namespace {

// Builds small audio files in memory, stores them through the fixture and checks what type
// detection answers. TypeOf gives the bare code, while InfoOf gives the whole record with header
// fields and the place of the sample data. A table walks through the kinds of file and the message
// boxes they may raise. The tests after it look closely at WAV and AIFF data ranges, at the order
// in which the replaceable hook CanImportMediaFile is asked, and at the 80-bit rate format of
// AIFF. Expected message boxes depend on the recorded events, so these are cleared before a file
// whose messages count.
Bytes PcmWav(int frames = 10, int channels = 1)
{
    // The fifth FmtBody argument is the bytes of one channel's sample, not of a whole frame: the
    // stereo 16-bit files below also pass 2, and the stereo 24-bit one passes 3.
    return Riff("WAVE", Bytes().Raw(Chunk("fmt ", FmtBody(1, channels, 44100, 16, 2, false)).b)
                            .Raw(Chunk("data", Samples(Fmt::S16, channels, frames)).b));
}

// Makes a file of the older layout: two four-letter tags, then the given number of 32-bit words.
// Seven words give 8 + 28 = 36 bytes, which the table accepts as a project, while six give 32
// bytes and must come out as unknown. With 0 words the two tags alone have to decide.
Bytes Legacy(const char* kind, int words)
{
    Bytes b;
    b.Tag("ZELN").Tag(kind);
    // The words count up from 1, so no field is zero and each one differs from its neighbours.
    for (int i = 0; i < words; ++i)
        b.Le32(uint32_t(i + 1));
    return b;
}

// One row of the table. The bytes stay in the row after the file is written, because the loop
// compares the file with them once detection has run.
struct TypeCase {
    const char* name;
    Bytes bytes;
    int32_t type;
    const char* message; // the one message box expected, or null for none
};

class FileTypeTest : public StoreFixture {};

TEST_F(FileTypeTest, TableOfFilesGivesTheirCodes)
{
    const Bytes fmt16 = Chunk("fmt ", FmtBody(1, 1, 44100, 16, 2, false));
    const Bytes data = Chunk("data", Samples(Fmt::S16, 1, 8));
    Bytes zelnHd;
    // The RIFF size 20 is written by hand and must match what follows: 4 bytes for the form tag, 8
    // for the chunk header and 8 for its two words. A change to the SHDP body needs a new number
    // here.
    zelnHd.Tag("RIFF").Le32(20).Tag("ZELN").Raw(Chunk("SHDP", Bytes().Le32(1).Le32(2)).b);
    // A wrong size has different results depending on where it stands. The junk chunk claiming
    // 0x7FFFFFF0 bytes hides the real fmt and data chunks behind it, so that row ends like a WAV
    // without fmt. A RIFF size of 0 or 0xFFFFFFF0 still has to give FT_WAV. The ADPCM row is
    // rejected without any box, unlike the broken headers around it.
    std::vector<TypeCase> cases = {
        {"empty file", Bytes(), FT_UNKNOWN, nullptr},
        {"three bytes", Bytes().U8('R').U8('I').U8('F'), FT_UNKNOWN, nullptr},
        {"pcm wav", PcmWav(), FT_WAV, nullptr},
        {"float wav", Riff("WAVE", Bytes().Raw(Chunk("fmt ", FmtBody(3, 2, 48000, 32, 4, false)).b)
                                       .Raw(Chunk("data", Samples(Fmt::F32, 2, 4)).b)), FT_WAV, nullptr},
        {"extensible 24-bit", Riff("WAVE", Bytes().Raw(Chunk("fmt ", FmtBody(1, 2, 96000, 24, 3, true)).b)
                                              .Raw(Chunk("data", Samples(Fmt::S24, 2, 4)).b)), FT_WAV, nullptr},
        {"data before fmt", Riff("WAVE", Bytes().Raw(data.b).Raw(fmt16.b)), FT_WAV, nullptr},
        {"mpeg in wav", Riff("WAVE", Bytes().Raw(Chunk("fmt ", FmtBody(0x50, 2, 44100, 0, 1, false)).b).Raw(data.b)),
         FT_MPEG, nullptr},
        {"mpeg layer II frame", Bytes().U8(0xFF).U8(0xFD).U8(0x90).U8(0x00).Text("rest", false), FT_MPEG, nullptr},
        {"hd project file", zelnHd, FT_HDPFILE, nullptr},
        {"legacy hd project", Legacy("ZUBH", 7), FT_OLDHDWAVE, nullptr},
        {"legacy ram project", Legacy("ZUBR", 7), FT_OLDRAMWAVE, nullptr},
        {"legacy header short", Legacy("ZUBH", 6), FT_UNKNOWN, nullptr},
        {"legacy play list", Legacy("PLAY", 0), FT_OLDPLAYLIST, nullptr},
        {"old vip", Legacy("VIP ", 0), FT_OLDVIP, nullptr},
        {"old vip 2", Legacy("VIP2", 0), FT_OLDVIP2, nullptr},
        {"old vip 3", Legacy("VIP3", 0), FT_OLDVIP3, nullptr},
        {"zeln of another kind", Legacy("ABCD", 0), FT_UNKNOWN, nullptr},
        {"plain text is raw data", Bytes().Text("just some bytes of text", false), FT_RAW, nullptr},
        // Broken WAV headers: one message, then type 0 (never raw data).
        {"wav without fmt", Riff("WAVE", data), FT_UNKNOWN, "Das ist keine gültige WAV-Datei!"},
        {"wav without chunks", Riff("WAVE", Bytes()), FT_UNKNOWN, "Das ist keine gültige WAV-Datei!"},
        {"fmt cut by the end of file", Bytes().Tag("RIFF").Le32(40).Tag("WAVE").Tag("fmt ").Le32(16).Le16(1).Le16(1),
         FT_UNKNOWN, "Fehler beim Lesen des  Format-Chunk!"},
        {"fmt shorter than its fields", Riff("WAVE", Bytes().Raw(Chunk("fmt ", Bytes().Le16(1).Le16(1).Le32(8000)).b)
                                                        .Raw(data.b)),
         FT_UNKNOWN, "Fehler beim Lesen des  Format-Chunk!"},
        {"wav without data", Riff("WAVE", fmt16), FT_UNKNOWN, "WAV-Datei hat keinen Data-Chunk !"},
        {"adpcm wav without a media framework", Riff("WAVE", Bytes().Raw(Chunk("fmt ", FmtBody(2, 1, 8000, 4, 1, false)).b)
                                                                  .Raw(data.b)),
         FT_UNKNOWN, nullptr},
        {"chunk that swallows the file", Riff("WAVE", Bytes().Raw(Chunk("junk", Bytes().Le32(0), 0x7FFFFFF0).b)
                                                          .Raw(fmt16.b).Raw(data.b)),
         FT_UNKNOWN, "Das ist keine gültige WAV-Datei!"},
        {"riff size larger than file", Riff("WAVE", Bytes().Raw(fmt16.b).Raw(data.b), 0xFFFFFFF0), FT_WAV, nullptr},
        {"riff size zero", Riff("WAVE", Bytes().Raw(fmt16.b).Raw(data.b), 0), FT_WAV, nullptr},
    };
    for (TypeCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this the boxes of earlier rows would still be counted, and the check for exactly
        // one message would fail on the second broken file.
        ui.ClearEvents();
        // All rows share one neutral file name, so the type has to come from the content and not
        // from an extension.
        const std::string path = Put("case.bin", c.bytes);
        EXPECT_EQ(TypeOf(path), c.type);
        const std::vector<std::string> boxes = ui.BoxTexts();
        if (c.message) {
            // This has to be an ASSERT, since the next line reads boxes[0]. When it fails, the
            // whole test ends and the remaining rows are not run.
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_EQ(boxes[0], c.message);
        } else {
            EXPECT_TRUE(boxes.empty());
        }
        // Reads the file back to show that detection wrote nothing, not even a corrected size in a
        // broken header.
        EXPECT_EQ(ReadFile(path), c.bytes.b);
    }
}

TEST_F(FileTypeTest, WavHeaderRecordAndDataFacts)
{
    // An odd-sized unknown chunk with its pad byte before "fmt ", and a LIST behind.
    const Bytes body = Bytes()
                           .Raw(Chunk("abcd", Bytes().U8(1).U8(2).U8(3)).b)
                           .Raw(Chunk("fmt ", FmtBody(1, 2, 22050, 16, 2, false)).b)
                           .Raw(Chunk("data", Samples(Fmt::S16, 2, 5)).b)
                           .Raw(List("INFO", Chunk("INAM", Bytes().Text("x"))).b);
    const std::string path = Put("stereo.wav", Riff("WAVE", body));
    const FileTypeInfo info = InfoOf(path);
    ASSERT_EQ(info.ft_Type, FT_WAV);
    // Compared for equality, so neither the unknown chunk nor the LIST may leave a bit of its own.
    EXPECT_EQ(info.ft_Chunks, uint32_t(FTC_FMT | FTC_DATA));
    EXPECT_EQ(info.ft_Report, 0);
    EXPECT_EQ(info.ft_Header.ow_Format, 40);
    EXPECT_EQ(info.ft_Header.ow_Bits, 16);
    EXPECT_EQ(info.ft_Header.ow_Channels, 2);
    // For this WAV the length equals the bytes of sample data, 5 frames * 2 channels * 2 bytes =
    // 20. The AIFF test below expects a frame count in the same field.
    EXPECT_EQ(info.ft_Header.ow_Length, 20);
    EXPECT_EQ(info.ft_Header.ow_SampleRate, 22050);
    EXPECT_EQ(info.ft_Header.ow_Flags, 0xA0);
    // The 12 bytes of RIFF header, 8 + 3 + 1 pad byte for the unknown chunk, 8 + 16 for fmt and 8
    // for the data header make 56. A reader that forgets the pad byte would lose its place before
    // fmt.
    EXPECT_EQ(info.ft_Data.ad_Offset, 12 + 12 + 24 + 8);
    EXPECT_EQ(info.ft_Data.ad_Bytes, 20);
}

TEST_F(FileTypeTest, DataChunkSizesAreCutToTheFile)
{
    const Bytes fmt = Chunk("fmt ", FmtBody(1, 2, 44100, 16, 2, false));
    // Declared far beyond the end, with a half frame at the end: whole frames only.
    Bytes lying = Riff("WAVE", Bytes().Raw(fmt.b).Raw(Chunk("data", Samples(Fmt::S16, 2, 7).U8(1), 0x7FFFFFFF, false).b));
    FileTypeInfo info = InfoOf(Put("lying.wav", lying));
    ASSERT_EQ(info.ft_Type, FT_WAV);
    // The chunk really holds 7 * 4 + 1 = 29 bytes. Cutting it to the file leaves 29, and rounding
    // down to 4-byte frames leaves 28.
    EXPECT_EQ(info.ft_Data.ad_Bytes, 7 * 4);

    // Size 0 with samples behind it: a recorder that never fixed its sizes. The
    // samples run to the end of the file, and finding them is no "no samples" case.
    ui.ClearEvents();
    Bytes open = Riff("WAVE", Bytes().Raw(fmt.b).Raw(Chunk("data", Samples(Fmt::S16, 2, 6), 0).b), 0);
    info = InfoOf(Put("open.wav", open));
    ASSERT_EQ(info.ft_Type, FT_WAV);
    EXPECT_EQ(info.ft_Report, 0);
    EXPECT_FALSE(ui.Shown("Die Datei enthält keine Sample Daten!"));
    EXPECT_EQ(info.ft_Data.ad_Bytes, 6 * 4);

    // Size 0 followed by metadata chunks: no audio, and the chunks stay metadata.
    ui.ClearEvents();
    // The data size is 0 here as in the file before, but the RIFF size is true and real chunks
    // follow instead of samples.
    Bytes empty = Riff("WAVE", Bytes().Raw(fmt.b).Raw(Chunk("data", Bytes()).b)
                                   .Raw(List("INFO", Chunk("ICMT", Bytes().Text("a comment"))).b)
                                   .Raw(Chunk("cue ", Bytes().Le32(0)).b));
    info = InfoOf(Put("empty.wav", empty));
    // A WAV without audio is still a WAV: the user gets a message, but the type stays and the data
    // length is 0.
    ASSERT_EQ(info.ft_Type, FT_WAV);
    EXPECT_TRUE(ui.Shown("Die Datei enthält keine Sample Daten!"));
    EXPECT_EQ(info.ft_Data.ad_Bytes, 0);
}

TEST_F(FileTypeTest, AiffHeadersAndTheirLimits)
{
    // Makes a COMM chunk with an 18-byte body: channels, frames, bits and the 10-byte rate. With a
    // compression tag it grows to 24 bytes, as AIFF-C adds the tag and a name, here an empty one
    // with its pad byte.
    auto comm = [](int channels, uint32_t frames, int bits, const char* compression) {
        Bytes c;
        c.Be16(channels).Be32(frames).Be16(bits).Raw(Extended(44100.0).b);
        if (compression)
            c.Tag(compression).U8(0).U8(0);
        return AiffChunk("COMM", c);
    };
    // Makes an SSND chunk whose offset word is matched by that many filler bytes. The filler is
    // 0xEE, so it cannot pass for silence.
    auto ssnd = [](uint32_t offset, const Bytes& samples) {
        Bytes s;
        s.Be32(offset).Be32(0);
        for (uint32_t i = 0; i < offset; ++i)
            s.U8(0xEE);
        return AiffChunk("SSND", s.Raw(samples.b));
    };
    const Bytes good = Form("AIFF", Bytes().Raw(comm(2, 4, 16, nullptr).b).Raw(ssnd(0, Samples(Fmt::S16, 2, 4, true)).b));
    FileTypeInfo info = InfoOf(Put("a.aif", good));
    ASSERT_EQ(info.ft_Type, FT_AIFF);
    EXPECT_EQ(info.ft_Chunks, uint32_t(FTC_COMM | FTC_SSND));
    EXPECT_EQ(info.ft_Header.ow_Channels, 2);
    EXPECT_EQ(info.ft_Header.ow_Length, 4);
    EXPECT_EQ(info.ft_Header.ow_SampleRate, 44100);
    EXPECT_EQ(info.ft_Header.ow_Flags, 0x80);

    // The offset word moves the first frame; frames beyond the chunk are cut.
    const Bytes offset = Form("AIFC", Bytes().Raw(comm(1, 99, 16, "sowt").b).Raw(ssnd(6, Samples(Fmt::S16, 1, 5)).b));
    info = InfoOf(Put("b.aifc", offset));
    ASSERT_EQ(info.ft_Type, FT_AIFF);
    // The "sowt" tag marks little-endian samples, although the rest of an AIFF-C file is
    // big-endian.
    EXPECT_EQ(info.ft_Data.ad_BigEndian, 0);
    // COMM claims 99 frames, but behind the filler lie only 10 bytes, which is 5 frames of mono
    // 16-bit.
    EXPECT_EQ(info.ft_Header.ow_Length, 5);
    // Adds up the FORM header (12), the COMM chunk (8 + 24), the SSND header (8), its offset and
    // block size words (8) and the 6 filler bytes, 66 in all.
    EXPECT_EQ(info.ft_Data.ad_Offset, 12 + 8 + 24 + 8 + 8 + 6);

    // Broken or foreign AIFF files are no raw data, and the media probe is asked only
    // about a compressed AIFF-C.
    int asked = 0;
    static int* gAsked = nullptr;
    // The hook's lambda captures nothing, so it reaches the local counter through this static
    // pointer, which must be set before the hook can run.
    gAsked = &asked;
    CanImportMediaFile = [](const char*) { ++*gAsked; return 0; };
    // The two bytes after the rate make this COMM body 20 bytes long. The same fields in 18 bytes
    // are accepted in the media probe test below.
    const Bytes badComm = Form("AIFF", Bytes().Raw(AiffChunk("COMM", Bytes().Be16(1).Be32(1).Be16(16).Raw(Extended(8000).b).Be16(0)).b)
                                            .Raw(ssnd(0, Samples(Fmt::S16, 1, 1, true)).b));
    EXPECT_EQ(TypeOf(Put("c.aif", badComm)), FT_UNKNOWN);
    EXPECT_EQ(asked, 0);
    const Bytes ulaw = Form("AIFC", Bytes().Raw(comm(1, 4, 8, "ulaw").b).Raw(ssnd(0, Samples(Fmt::S8, 1, 4)).b));
    EXPECT_EQ(TypeOf(Put("d.aifc", ulaw)), FT_UNKNOWN);
    // The counter stood at 0 after the broken plain AIFF, so this one call belongs to the "ulaw"
    // file. The probe answers 0, which leaves the type unknown.
    EXPECT_EQ(asked, 1);
    // The offset of 1000 points far past the 8 bytes of samples, so no first frame exists.
    const Bytes offsetTooBig = Form("AIFF", Bytes().Raw(comm(1, 4, 16, nullptr).b)
                                                .Raw(AiffChunk("SSND", Bytes().Be32(1000).Be32(0).Raw(Samples(Fmt::S16, 1, 4, true).b)).b));
    EXPECT_EQ(TypeOf(Put("e.aif", offsetTooBig)), FT_UNKNOWN);
    // Found by fuzzing: no sample width, or no channels, leaves no frames to count.
    for (auto [ch, bits] : {std::pair{1, 0}, std::pair{0, 16}, std::pair{-2, 16}}) {
        // The probe set above still answers 0, so a file refused by the AIFF reader cannot come
        // back as media here.
        const Bytes none = Form("AIFC", Bytes().Raw(comm(ch, 8, bits, "sowt").b).Raw(ssnd(0, Samples(Fmt::S16, 1, 8)).b));
        EXPECT_EQ(TypeOf(Put("f.aifc", none)), FT_UNKNOWN);
    }
}

TEST_F(FileTypeTest, MediaProbeNeverSeesOurOwnKinds)
{
    // A probe that would claim anything: our own readers must answer first.
    CanImportMediaFile = [](const char*) { return 1; };
    EXPECT_EQ(TypeOf(Put("p.wav", PcmWav())), FT_WAV);
    EXPECT_EQ(TypeOf(Put("p.zub", Legacy("ZUBH", 7))), FT_OLDHDWAVE);
    // A broken WAV stays rejected even though the probe would claim it; being refused by our own
    // reader does not hand it on.
    EXPECT_EQ(TypeOf(Put("broken.wav", Riff("WAVE", Bytes()))), FT_UNKNOWN);
    const Bytes aiff = Form("AIFF", Bytes().Raw(AiffChunk("COMM", Bytes().Be16(1).Be32(1).Be16(16).Raw(Extended(8000).b)).b)
                                        .Raw(AiffChunk("SSND", Bytes().Be32(0).Be32(0).Be16(5)).b));
    EXPECT_EQ(TypeOf(Put("p.aif", aiff)), FT_AIFF);
    // The program's own raw dumps are raw data, whatever a probe would say.
    EXPECT_EQ(TypeOf(Put("Take.DMP", Samples(Fmt::S16, 1, 400))), FT_RAW);
    // The same samples under a lower-case name: the extension counts in either case. A file called
    // just "dmp", without a dot, goes to the probe below.
    EXPECT_EQ(TypeOf(Put("take.dmp", Samples(Fmt::S16, 1, 400))), FT_RAW);
    // What none of our readers knows goes to the media framework, whatever its name.
    EXPECT_EQ(TypeOf(Put("p.mp4", Bytes().Text("....ftypisom", false))), FT_MEDIA);
    EXPECT_EQ(TypeOf(Put("take.raw", Samples(Fmt::S16, 1, 400))), FT_MEDIA);
    EXPECT_EQ(TypeOf(Put("dmp", Samples(Fmt::S16, 1, 400))), FT_MEDIA);
    // Has the same format tag 2 as the ADPCM row of the table, which ended as unknown. The
    // difference is the probe, which says yes here.
    EXPECT_EQ(TypeOf(Put("adpcm.wav", Riff("WAVE", Bytes().Raw(Chunk("fmt ", FmtBody(2, 1, 8000, 4, 1, false)).b)
                                                       .Raw(Chunk("data", Bytes().Le32(0)).b)))),
              FT_MEDIA);
}

TEST_F(FileTypeTest, ExtendedRateConversion)
{
    for (double rate : {8000.0, 11025.0, 22050.0, 44100.0, 48000.0, 96000.0, 192000.0}) {
        const Bytes b = Extended(rate);
        // Exact comparison is right here: these rates are whole numbers that a double holds
        // without rounding.
        EXPECT_EQ(ExtendedToDouble(b.b.data()), rate);
    }
    uint8_t zero[10] = {};
    EXPECT_EQ(ExtendedToDouble(zero), 0.0);
    // An exponent of all ones with an empty fraction is infinity in this format. It must come back
    // as 0.0, so callers get a finite rate.
    uint8_t inf[10] = {0x7F, 0xFF, 0x80};
    EXPECT_EQ(ExtendedToDouble(inf), 0.0);
    Bytes neg = Extended(44100.0);
    // The top bit of the first byte is the sign, so setting it changes nothing but the sign of the
    // result.
    neg.b[0] |= 0x80;
    EXPECT_EQ(ExtendedToDouble(neg.b.data()), -44100.0);
}

} // namespace
