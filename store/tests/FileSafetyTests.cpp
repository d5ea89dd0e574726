// The user's files survive: a WAV opened in place and closed without an edit stays
// byte for byte, whatever its writer did; a header repair or an export that meets a
// full disk leaves either the old file or the new one, never a mix.

#include "store/tests/WavTestFiles.h"

#include <algorithm>
#include <functional>

#include "platform/Files.h"
#include "store/FilePrim.h"
#include "store/PageCache.h"
#include "store/SampleFile.h"
#include "store/WavFile.h"
#include "store/WavMeta.h"

using namespace wavtest;

namespace {

// The file of the first report: 801 bytes of samples, no pad byte, then a LIST chunk.
Bytes OddDataWithoutPad(Fmt fmt)
{
    const int container = ContainerBytes(fmt);
    const int bits = fmt == Fmt::U8 ? 8 : container * 8;
    Bytes samples;
    for (int i = 0; i < 801; ++i)
        samples.U8(uint32_t(i * 7 + 3));
    Bytes body;
    body.Raw(Chunk("fmt ", FmtBody(1, 1, 8000, bits, container, false)).b)
        .Raw(Chunk("data", samples, -1, false).b)
        .Raw(List("INFO", Chunk("INAM", Bytes().Text("Title here"))).b);
    return Riff("WAVE", body);
}

class FileSafetyTest : public StoreFixture {
protected:
    void TearDown() override
    {
        FileFailNthWrite(0);
        StoreFixture::TearDown();
    }

    ProjektInfo* OpenInPlace(const std::string& path)
    {
        return OpenWaveProjekt(path.c_str(), 1, OPEN_WAV_IN_PLACE, 1, nullptr);
    }

    // Runs `step` once to learn how many writes it makes and what the file becomes,
    // then once per write with that write failing. `prepare` gives a fresh open
    // project on a fresh copy of `original` each time; after each failure the file on
    // disk must be the original or the finished one, byte for byte.
    void FailEveryWrite(const std::string& name, const Bytes& original,
                        const std::function<void(ProjektInfo*)>& prepare,
                        const std::function<int(ProjektInfo*)>& step)
    {
        const std::string path = Put(name, original);
        ProjektInfo* p = OpenInPlace(path);
        ASSERT_NE(p, nullptr) << ui.LastText();
        prepare(p);
        const std::vector<uint8_t> before = ReadFile(path);
        FileFailNthWrite(0);
        ASSERT_EQ(step(p), 1) << ui.LastText();
        const int64_t writes = FileWriteCallCount();
        const std::vector<uint8_t> finished = ReadFile(path);
        DeleteProjekt(p);
        ASSERT_GT(writes, 0);
        ASSERT_NE(before, finished);

        for (int64_t n = 1; n <= writes; ++n) {
            SCOPED_TRACE("write " + std::to_string(n) + " of " + std::to_string(writes) + " fails");
            Put(name, original);
            p = OpenInPlace(path);
            ASSERT_NE(p, nullptr) << ui.LastText();
            prepare(p);
            ASSERT_EQ(ReadFile(path), before);
            ui.ClearEvents();
            FileFailNthWrite(n);
            const int ok = step(p);
            FileFailNthWrite(0);
            const std::vector<uint8_t> now = ReadFile(path);
            EXPECT_TRUE(now == before || now == finished) << "a mix of the old and the new file";
            if (now != finished) {
                EXPECT_EQ(ok, 0) << "a failure reported as success";
                EXPECT_FALSE(ui.BoxTexts().empty()) << "the failure is shown";
            }
            // Whatever was left in memory, closing finishes the file or leaves it.
            DeleteProjekt(p);
        }
    }
};

// An unedited file is left exactly as it was, even where its writer broke the rules;
// an edited one keeps the chunk that stood behind the unpadded samples.
TEST_F(FileSafetyTest, OddDataWithoutPadByteKeepsItsListChunk)
{
    for (Fmt fmt : {Fmt::S16, Fmt::U8}) {
        SCOPED_TRACE(fmt == Fmt::U8 ? "8-bit" : "16-bit");
        const Bytes original = OddDataWithoutPad(fmt);
        ASSERT_EQ(original.size(), 877u);
        const std::string path = Put("odd.wav", original);
        ProjektInfo* p = OpenInPlace(path);
        ASSERT_NE(p, nullptr) << ui.LastText();
        EXPECT_STREQ(p->pi_InfoTexts[0], "Title here");
        DeleteProjekt(p);
        EXPECT_TRUE(ReadFile(path) == original.b) << "opened and closed without an edit";

        p = OpenInPlace(path);
        ASSERT_NE(p, nullptr);
        SampleInfo* record = GetProjektSample(p, 0);
        VPointer* vp = CreateSamplePointer(record, 3, VP_WRITE, VP_HERE, 0);
        PokeSample(vp, 17.0f);
        FreeVPointer(vp, VP_HERE);
        DeleteProjekt(p);
        EXPECT_TRUE(ui.BoxTexts().empty()) << ui.LastText();

        const std::vector<uint8_t> after = ReadFile(path);
        const int32_t dataBytes = fmt == Fmt::U8 ? 801 : 800;
        const size_t listAt = 44 + size_t(dataBytes) + (dataBytes & 1);
        ASSERT_EQ(after.size(), listAt + 32);
        EXPECT_EQ(std::string(after.begin() + long(listAt), after.begin() + long(listAt) + 4), "LIST");
        EXPECT_TRUE(std::equal(after.begin() + long(listAt), after.end(), original.b.end() - 32));
        EXPECT_EQ(after[40] | after[41] << 8, dataBytes);
        p = OpenInPlace(path);
        ASSERT_NE(p, nullptr);
        EXPECT_STREQ(p->pi_InfoTexts[0], "Title here");
        DeleteProjekt(p);
    }
}

// Moving the chunks behind the samples, both ways, with each write failing in turn.
TEST_F(FileSafetyTest, TailMoveIsOldOrNewAtEveryFailedWrite)
{
    const Bytes info = List("INFO", Chunk("INAM", Bytes().Text("A title that is long enough to overlap")));
    const Bytes cue = Chunk("cue ", Bytes().Le32(1).Le32(7).Le32(3).Tag("data").Le32(0).Le32(0).Le32(3));
    Bytes body;
    body.Raw(Chunk("fmt ", FmtBody(1, 1, 44100, 16, 2, false)).b)
        .Raw(Chunk("data", Samples(Fmt::S16, 1, 3000)).b)
        .Raw(info.b)
        .Raw(cue.b);
    const Bytes original = Riff("WAVE", body);
    struct Case {
        const char* name;
        int32_t length;
    };
    // Shrinking by less and by more than the chunks' size, growing by less and by
    // more: every overlap of the old and the new place.
    for (const Case c : {Case{"shrink a little", 2990}, Case{"shrink a lot", 100}, Case{"grow a little", 3010},
                         Case{"grow a lot", 9000}}) {
        SCOPED_TRACE(c.name);
        FailEveryWrite("tail.wav", original, [](ProjektInfo*) {},
                       [&](ProjektInfo* p) { return SetSampleSize(GetProjektSample(p, 0), c.length); });
    }
}

// The header repair at close: a data chunk holding part of a frame more than the
// record (its chunks move by a byte), and a recording whose sizes were never written.
TEST_F(FileSafetyTest, HeaderRepairIsOldOrNewAtEveryFailedWrite)
{
    auto changed = [](ProjektInfo* p) { GetProjektSample(p, 0)->si_Extension->sf_Changed = 1; };
    auto finish = [](ProjektInfo* p) { return FinishWaveHeader(GetProjektSample(p, 0)); };
    FailEveryWrite("odd.wav", OddDataWithoutPad(Fmt::S16), changed, finish);

    Bytes body;
    body.Raw(Chunk("fmt ", FmtBody(1, 1, 44100, 16, 2, false)).b).Tag("data").Le32(0).Raw(Samples(Fmt::S16, 1, 3001).b);
    FailEveryWrite("crash.wav", Riff("WAVE", body, 0), [](ProjektInfo*) {}, finish);
}

// An export over an existing file on a disk that fills up: the old file stays, no
// partial file is left beside it.
TEST_F(FileSafetyTest, ExportOverAnExistingFileKeepsItWhenAWriteFails)
{
    Bytes body;
    body.Raw(Chunk("fmt ", FmtBody(1, 2, 44100, 16, 2, false)).b).Raw(Chunk("data", Samples(Fmt::S16, 2, 20000)).b);
    const std::string source = Put("source.wav", Riff("WAVE", body));
    const Bytes old = Riff("WAVE", Bytes().Raw(Chunk("fmt ", FmtBody(1, 1, 8000, 8, 1, false)).b)
                                       .Raw(Chunk("data", Samples(Fmt::U8, 1, 999)).b));
    const std::string target = (dir / "Song.wav").string();
    const std::string asked = (dir / "song.WAV").string(); // found without case
    ProjektInfo* p = OpenInPlace(source);
    ASSERT_NE(p, nullptr) << ui.LastText();
    SetInfoText(p, 0, "Exported");

    Put("Song.wav", old);
    FileFailNthWrite(0);
    ASSERT_EQ(ExportWaveFile(asked.c_str(), p), 1) << ui.LastText();
    const int64_t writes = FileWriteCallCount();
    const std::vector<uint8_t> finished = ReadFile(target);
    ASSERT_GT(writes, 2);
    auto entries = [&] {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    };
    const std::vector<std::string> folder = entries();
    for (const std::string& name : folder)
        EXPECT_EQ(name.find(".part"), std::string::npos) << name;

    for (int64_t n = 1; n <= writes; ++n) {
        SCOPED_TRACE("write " + std::to_string(n) + " of " + std::to_string(writes) + " fails");
        Put("Song.wav", old);
        ui.ClearEvents();
        FileFailNthWrite(n);
        const int ok = ExportWaveFile(asked.c_str(), p);
        FileFailNthWrite(0);
        EXPECT_EQ(ok, 0);
        EXPECT_FALSE(ui.BoxTexts().empty());
        EXPECT_TRUE(ReadFile(target) == old.b) << "the old file is untouched";
        EXPECT_EQ(entries(), folder) << "no partial file is left";
    }
    DeleteProjekt(p);
}

} // namespace
