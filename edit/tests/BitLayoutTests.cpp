// A hard-disk project changed between 24 bits and the 32-bit float format in place: its channel
// files go from packed three-byte integers to floats and back, with the chunks behind the
// samples, in one step that undo and redo take back and make again, that a failed write takes
// back at once and that a kill at any write leaves as the old or the new file.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <strings.h>
#include <vector>

#include "edit/Convert.h"
#include "edit/testing/InPlaceSong.h"
#include "platform/Files.h"
#include "store/Export.h"
#include "store/OpenFiles.h"
#include "store/PageCache.h"
#include "store/Paths.h"
#include "store/Projekt.h"
#include "store/ProjektClose.h"
#include "store/RecordFileBits.h"
#include "store/SampleFile.h"
#include "store/SampleInfo.h"
#include "store/VPointer.h"
#include "store/WavJournal.h"
#include "store/WaveUndo.h"
#include "store/testing/KillPoints.h"
#include "store/testing/WavTestFiles.h"

using namespace wavtest;

namespace {

constexpr int kRate = 44100;
constexpr int32_t kFrames = 40000;  // stereo: 80000 values, more than one run of the rewrite

// The values at the start of the 24-bit test file: full scale, negative full scale, half,
// negative half, zero, one step; the rest a pattern over the whole band.
int32_t Int24At(int64_t i)
{
    static const int32_t head[] = {8388607, -8388608, 4194304, -4194304, 0, 1};
    if (i < 6)
        return head[i];
    return int32_t((i * 104729) % 16777216) - 8388608;
}
// Floats beyond full scale at the start of the float test file.
float FloatAt(int64_t i)
{
    static const float head[] = {1.5f, -2.0f, 1.0f, -1.0f, 0.5f, -0.25f};
    if (i < 6)
        return head[i];
    return float((i * 37) % 2001 - 1000) / 1000.5f;
}

Bytes TailChunk()
{
    return List("INFO", Chunk("ISFT", Bytes().Text("another program")));
}

// A WAV of `values` interleaved values (24-bit or float) with a chunk of another program behind
// the samples.
std::vector<uint8_t> Wav(bool isFloat, int channels, int64_t values)
{
    Bytes data;
    for (int64_t i = 0; i < values; ++i) {
        if (isFloat) {
            const float v = FloatAt(i);
            uint32_t bits;
            std::memcpy(&bits, &v, 4);
            data.Le32(bits);
        } else {
            data.Le24(uint32_t(Int24At(i)));
        }
    }
    Bytes body;
    body.Raw(Chunk("fmt ", FmtBody(isFloat ? 3 : 1, channels, kRate, isFloat ? 32 : 24, isFloat ? 4 : 3, false)).b)
        .Raw(Chunk("data", data).b)
        .Raw(TailChunk().b);
    return Riff("WAVE", body).b;
}

// What a WAV file says: its format, its data chunk, and the chunks behind it.
struct WavView {
    int tag = 0, channels = 0, bits = 0;
    std::vector<uint8_t> data;
    std::vector<uint8_t> behind;
};

WavView Parse(const std::vector<uint8_t>& all)
{
    WavView v;
    auto le16 = [&](size_t at) { return int(all[at] | all[at + 1] << 8); };
    for (size_t at = 12; at + 8 <= all.size();) {
        uint32_t size = 0;
        std::memcpy(&size, all.data() + at + 4, 4);
        const size_t next = at + 8 + size + (size & 1);
        if (std::memcmp(all.data() + at, "fmt ", 4) == 0 && at + 24 <= all.size()) {
            v.tag = le16(at + 8);
            v.channels = le16(at + 10);
            v.bits = le16(at + 22);
        } else if (std::memcmp(all.data() + at, "data", 4) == 0 && at + 8 + size <= all.size()) {
            v.data.assign(all.begin() + long(at + 8), all.begin() + long(at + 8 + size));
            v.behind.assign(all.begin() + long(std::min(next, all.size())), all.end());
        }
        at = next;
    }
    return v;
}

std::vector<int32_t> Packed24(const std::vector<uint8_t>& data)
{
    std::vector<int32_t> out;
    for (size_t i = 0; i + 3 <= data.size(); i += 3)
        out.push_back(int32_t(uint32_t(data[i]) << 8 | uint32_t(data[i + 1]) << 16 | uint32_t(data[i + 2]) << 24) >> 8);
    return out;
}

std::vector<float> Floats(const std::vector<uint8_t>& data)
{
    std::vector<float> out(data.size() / 4);
    std::memcpy(out.data(), data.data(), out.size() * 4);
    return out;
}

class BitLayoutTest : public inplacesong::InPlaceSongFixture {
protected:
    void TearDown() override
    {
        FileFailNthWrite(0);
        inplacesong::InPlaceSongFixture::TearDown();
    }
    ProjektInfo* Open(const std::string& file)
    {
        return OpenWaveProjekt(file.c_str(), 0, OPEN_WAV_IN_PLACE, 1, nullptr);
    }
    ProjektInfo* MakeHd(const char* name, uint32_t flags, int32_t frames)
    {
        NewProjektInfo r{};
        r.np_Length = frames;
        r.np_Bits = 24;
        r.np_Flags = flags;
        r.np_Count = 2;
        r.np_Name = name;
        r.np_Directory = folder.c_str();
        r.np_Kind = PK_WAVE;
        r.np_SampleRate = kRate;
        r.np_Tempo = 120.0;
        r.np_PPQ = 384;
        return CreateProjekt(&r);
    }
    static void Put(SampleInfo* s, const std::vector<float>& values)
    {
        VPointer* vp = CreateSamplePointer(s, 0, VP_WRITE | VP_REBUILD, VP_HERE, 0);
        for (float v : values)
            PutNextSample(vp, v);
        FreeVPointer(vp, VP_HERE);
    }
    static std::string PathOf(ProjektInfo* p)
    {
        char out[kMaxPathChars];
        GetProjektPath(p, out);
        return out;
    }
};

// 24 bits to the float format: full scale, negative full scale and half become the floats of
// the 24-bit values, in the file and in the project; the chunk behind the samples moves with
// their end; the file opens again as the same floats.
TEST_F(BitLayoutTest, TwentyFourBitsBecomeFloatsInTheFile)
{
    const int64_t values = int64_t(kFrames) * 2;
    WriteFile(path, Wav(false, 2, values));
    ProjektInfo* p = Open(path);
    ASSERT_NE(p, nullptr) << ui.LastText();
    ASSERT_EQ(GetProjektSample(p, 0)->si_Bits, 24);
    ASSERT_EQ(ConvertProjektBitsQuick(p, 1), p) << ui.LastText();
    SampleInfo* s = GetProjektSample(p, 0);
    EXPECT_EQ(s->si_Bits, 32);
    EXPECT_EQ(s->si_FileBytesPerSample, 4);
    EXPECT_EQ(s->si_MaxValue, 8388607);
    EXPECT_FALSE(fs::exists(WavJournalPath(path.c_str())));
    EXPECT_EQ(p->pi_UndoHistoryCount, 1);

    const WavView file = Parse(ReadFile(path));
    EXPECT_EQ(file.tag, 3);
    EXPECT_EQ(file.bits, 32);
    EXPECT_EQ(file.channels, 2);
    EXPECT_EQ(file.behind, TailChunk().b);
    const std::vector<float> floats = Floats(file.data);
    ASSERT_EQ(floats.size(), size_t(values));
    struct Case {
        int64_t at;
        float value;
    };
    for (const Case& c : {Case{0, 8388607.0f / 8388608.0f}, Case{1, -1.0f}, Case{2, 0.5f}, Case{3, -0.5f},
                          Case{4, 0.0f}, Case{5, 1.0f / 8388608.0f}})
        EXPECT_EQ(floats[size_t(c.at)], c.value) << c.at;
    std::vector<float> want;
    for (int64_t i = 0; i < values; ++i)
        want.push_back(float(Int24At(i)) / 8388608.0f);
    EXPECT_EQ(floats, want);
    EXPECT_EQ(RecordValues(s), want);

    DeleteProjekt(p);
    p = Open(path);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(GetProjektSample(p, 0)->si_Bits, 32);
    EXPECT_EQ(RecordValues(GetProjektSample(p, 0)), want);
    DeleteProjekt(p);
}

// The float format to 24 bits through "Bitauflösung ändern...": values beyond full scale are
// limited to it in the file and in the project. Undo brings the float file back byte for byte,
// redo the 24-bit one.
TEST_F(BitLayoutTest, FloatsBeyondFullScaleAreLimitedAndUndoBringsThemBack)
{
    const int64_t values = int64_t(kFrames) * 2;
    const std::vector<uint8_t> original = Wav(true, 2, values);
    WriteFile(path, original);
    ProjektInfo* p = Open(path);
    ASSERT_NE(p, nullptr) << ui.LastText();
    ASSERT_EQ(GetProjektSample(p, 0)->si_Bits, 32);
    ASSERT_EQ(ChangeBitResolutionTo(p, 24), p) << ui.LastText();
    EXPECT_EQ(GetProjektSample(p, 0)->si_Bits, 24);
    EXPECT_EQ(GetProjektSample(p, 0)->si_FileBytesPerSample, 3);
    const std::vector<uint8_t> narrow = ReadFile(path);
    const WavView file = Parse(narrow);
    EXPECT_EQ(file.tag, 1);
    EXPECT_EQ(file.bits, 24);
    EXPECT_EQ(file.behind, TailChunk().b);
    const std::vector<int32_t> ints = Packed24(file.data);
    ASSERT_EQ(ints.size(), size_t(values));
    EXPECT_EQ(std::vector<int32_t>(ints.begin(), ints.begin() + 6),
              (std::vector<int32_t>{8388607, -8388608, 8388607, -8388608, 4194304, -2097152}));
    std::vector<float> shown;
    for (int32_t v : ints)
        shown.push_back(float(v) / 8388608.0f);
    EXPECT_EQ(RecordValues(GetProjektSample(p, 0)), shown) << "the project shows what the file holds";

    ASSERT_EQ(UndoLastEdit(p), 1) << ui.LastText();
    EXPECT_EQ(GetProjektSample(p, 0)->si_Bits, 32);
    EXPECT_EQ(ReadFile(path), original);
    const std::vector<float> floats = RecordValues(GetProjektSample(p, 0));
    ASSERT_EQ(floats.size(), size_t(values));
    EXPECT_EQ(floats[0], 1.5f);
    EXPECT_EQ(floats[1], -2.0f);
    EXPECT_FALSE(fs::exists(WavJournalPath(path.c_str())));

    ASSERT_EQ(RedoLastEdit(p), 1) << ui.LastText();
    EXPECT_EQ(GetProjektSample(p, 0)->si_Bits, 24);
    EXPECT_EQ(ReadFile(path), narrow);
    EXPECT_EQ(RecordValues(GetProjektSample(p, 0)), shown);
    DeleteProjekt(p);
}

// "auf 24 Bit" on a hard-disk project can be taken back: undo gives the 24-bit file back byte
// for byte, redo the float file.
TEST_F(BitLayoutTest, QuickFloatUndoAndRedoRoundTrip)
{
    const std::vector<uint8_t> original = Wav(false, 2, int64_t(kFrames) * 2);
    WriteFile(path, original);
    ProjektInfo* p = Open(path);
    ASSERT_NE(p, nullptr);
    const std::vector<float> before = RecordValues(GetProjektSample(p, 0));
    ASSERT_EQ(ConvertProjektBitsQuick(p, 1), p);
    const std::vector<uint8_t> wide = ReadFile(path);
    for (int round = 0; round < 2; ++round) {
        ASSERT_EQ(UndoLastEdit(p), 1) << round << ui.LastText();
        EXPECT_EQ(GetProjektSample(p, 0)->si_Bits, 24) << round;
        EXPECT_EQ(ReadFile(path), original) << round;
        EXPECT_EQ(RecordValues(GetProjektSample(p, 0)), before) << round;
        ASSERT_EQ(RedoLastEdit(p), 1) << round << ui.LastText();
        EXPECT_EQ(GetProjektSample(p, 0)->si_Bits, 32) << round;
        EXPECT_EQ(ReadFile(path), wide) << round;
        EXPECT_EQ(RecordValues(GetProjektSample(p, 0)), before) << round;
    }
    DeleteProjekt(p);
}

// A RAM project has no channel file: both changes keep every value in memory, a value beyond
// full scale too, and no file appears.
TEST_F(BitLayoutTest, RamProjectKeepsItsValuesAndWritesNoFile)
{
    NewProjektInfo r{};
    r.np_Length = 1000;
    r.np_Bits = 24;
    r.np_Flags = MEM_RAM;
    r.np_Count = 1;
    r.np_Name = "ram.rap";
    r.np_Directory = folder.c_str();
    r.np_Kind = PK_WAVE;
    r.np_SampleRate = kRate;
    ProjektInfo* p = CreateProjekt(&r);
    ASSERT_NE(p, nullptr);
    Put(GetProjektSample(p, 0), {1.5f, -0.5f});
    const size_t files = size_t(std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
    ASSERT_EQ(ConvertProjektBitsQuick(p, 1), p);
    EXPECT_EQ(GetProjektSample(p, 0)->si_Bits, 32);
    EXPECT_EQ(p->pi_UndoHistoryCount, 0);
    ASSERT_EQ(ChangeBitResolutionTo(p, 24), p);
    EXPECT_EQ(GetProjektSample(p, 0)->si_Bits, 24);
    const std::vector<float> now = RecordValues(GetProjektSample(p, 0));
    EXPECT_EQ(now[0], 1.5f);
    EXPECT_EQ(now[1], -0.5f);
    ASSERT_EQ(UndoLastEdit(p), 1);
    EXPECT_EQ(GetProjektSample(p, 0)->si_Bits, 32);
    EXPECT_EQ(RecordValues(GetProjektSample(p, 0))[0], 1.5f);
    EXPECT_EQ(size_t(std::distance(fs::directory_iterator(dir), fs::directory_iterator())), files);
    DeleteProjekt(p);
}

// A project file with its own channel files, raw or WAV: they change their layout, the project
// file follows, and the project opens again as floats. A project file written before the change
// (a program killed between the channel files and the project file) opens as floats too: the
// channel files say what they hold.
TEST_F(BitLayoutTest, ProjectFileAndItsChannelFilesOpenAsFloats)
{
    for (uint32_t flags : {uint32_t(MEM_HD), uint32_t(MEM_HD | MEM_WAVEHEADER)}) {
        SCOPED_TRACE(flags);
        ProjektInfo* p = MakeHd(flags & MEM_WAVEHEADER ? "wavs.hdp" : "raws.hdp", flags, 3000);
        ASSERT_NE(p, nullptr) << ui.LastText();
        std::vector<float> left, right;
        for (int i = 0; i < 3000; ++i) {
            left.push_back(float(Int24At(i)) / 8388608.0f);
            right.push_back(float(Int24At(i + 7)) / 8388608.0f);
        }
        Put(GetProjektSample(p, 0), left);
        Put(GetProjektSample(p, 1), right);
        ASSERT_EQ(SaveWaveProjekt(p), 1);
        const std::string hdp = PathOf(p);
        const std::vector<uint8_t> oldProjectFile = ReadFile(hdp);
        const std::string channel = GetProjektSample(p, 0)->si_Extension->sf_Path;
        ASSERT_EQ(ConvertProjektBitsQuick(p, 1), p) << ui.LastText();
        EXPECT_EQ(GetProjektSample(p, 1)->si_Bits, 32);
        if (!(flags & MEM_WAVEHEADER))
            EXPECT_EQ(fs::file_size(channel), 3000u * 4);
        else
            EXPECT_EQ(Parse(ReadFile(channel)).tag, 3);
        EXPECT_FALSE(fs::exists(WavJournalPath(channel.c_str())));
        DeleteProjekt(p);
        for (bool stale : {false, true}) {
            if (stale)
                WriteFile(hdp, oldProjectFile);
            p = OpenWaveProjekt(hdp.c_str(), 0, OPEN_HD_PROJEKT, 1, nullptr);
            ASSERT_NE(p, nullptr) << stale << ui.LastText();
            EXPECT_EQ(GetProjektSample(p, 0)->si_Bits, 32) << stale;
            EXPECT_EQ(RecordValues(GetProjektSample(p, 0)), left) << stale;
            EXPECT_EQ(RecordValues(GetProjektSample(p, 1)), right) << stale;
            DeleteProjekt(p);
        }
    }
}

// A write that fails half way (a full disk) takes the whole change back at once: the file byte
// for byte, the bits, the values and the undo history as before.
TEST_F(BitLayoutTest, AWriteThatFailsTakesTheChangeBack)
{
    struct Case {
        const char* name;
        bool fromFloat;
        std::function<ProjektInfo*(ProjektInfo*)> step;
    };
    const Case cases[] = {{"auf 24 Bit", false, [](ProjektInfo* p) { return ConvertProjektBitsQuick(p, 1); }},
                          {"24 Bit", true, [](ProjektInfo* p) { return ChangeBitResolutionTo(p, 24); }}};
    for (const Case& c : cases) {
        for (int64_t failAt : {1, 3, 6, 12, 40}) {
            SCOPED_TRACE(std::string(c.name) + ", write " + std::to_string(failAt));
            const std::vector<uint8_t> original = Wav(c.fromFloat, 2, int64_t(kFrames) * 2);
            WriteFile(path, original);
            ProjektInfo* p = Open(path);
            ASSERT_NE(p, nullptr);
            const int32_t bits = GetProjektSample(p, 0)->si_Bits;
            const std::vector<float> before = RecordValues(GetProjektSample(p, 0));
            ASSERT_EQ(WriteAllPagesForProjekt(p), 1);
            ui.ClearEvents();
            FileFailNthWrite(failAt);
            ProjektInfo* done = c.step(p);
            const int64_t writes = FileWriteCallCount();
            FileFailNthWrite(0);
            if (writes < failAt) {
                EXPECT_EQ(done, p);
                DeleteProjekt(p);
                continue;
            }
            EXPECT_EQ(done, nullptr);
            EXPECT_EQ(GetProjektSample(p, 0)->si_Bits, bits);
            EXPECT_EQ(GetProjektSample(p, 0)->si_FileBytesPerSample, bits == 24 ? 3 : 4);
            EXPECT_EQ(p->pi_UndoHistoryCount, 0);
            EXPECT_EQ(RecordValues(GetProjektSample(p, 0)), before);
            EXPECT_FALSE(ui.BoxTexts().empty());
            EXPECT_EQ(ReadFile(path), original);
            EXPECT_FALSE(fs::exists(WavJournalPath(path.c_str())));
            DeleteProjekt(p);
        }
    }
}

// Killed at every write of the change, of its undo and of its redo: the next open finds the
// old file or the new one, byte for byte, and opens it with every value.
struct KillCase {
    const char* name;
    bool fromFloat;
    std::function<void(ProjektInfo*)> prepare;
    std::function<int(ProjektInfo*)> step;
};

void PrintTo(const KillCase& c, std::ostream* out)
{
    *out << c.name;
}

class BitLayoutKillTest : public BitLayoutTest, public ::testing::WithParamInterface<KillCase> {};

TEST_P(BitLayoutKillTest, KillAtEveryWriteLeavesTheOldOrTheNewFile)
{
    const KillCase& c = GetParam();
    const std::vector<uint8_t> original = Wav(c.fromFloat, 2, 20000);
    const std::string song = path;
    const killpoints::ChildSteps steps{[song] { return OpenWaveProjekt(song.c_str(), 0, OPEN_WAV_IN_PLACE, 1, nullptr); },
                                       c.prepare, c.step};
    // The file before and after the step, and the values each opens with.
    WriteFile(path, original);
    ASSERT_EQ(killpoints::RunInChild(steps, 0, false), 0);
    const std::vector<uint8_t> before = ReadFile(path);
    WriteFile(path, original);
    const int64_t changes = killpoints::RunInChild(steps, 0);
    ASSERT_GT(changes, 0);
    const std::vector<uint8_t> after = ReadFile(path);
    ASSERT_NE(before, after);
    auto opened = [&](const std::vector<uint8_t>& bytes) {
        const std::string other = folder + "reference.wav";
        WriteFile(other, bytes);
        ProjektInfo* p = Open(other);
        std::vector<float> v = p ? RecordValues(GetProjektSample(p, 0)) : std::vector<float>{};
        if (p)
            DeleteProjekt(p);
        return v;
    };
    const std::vector<float> oldValues = opened(before), newValues = opened(after);
    ASSERT_FALSE(oldValues.empty());

    int oldFiles = 0, newFiles = 0;
    for (int64_t n = 1; n <= changes; ++n) {
        WriteFile(path, original);
        ASSERT_EQ(killpoints::RunInChild(steps, n), -1) << "the child was to stop at change " << n;
        ui.ClearEvents();
        ProjektInfo* p = Open(path);
        ASSERT_NE(p, nullptr) << n << ": " << ui.LastText();
        const std::vector<float> values = RecordValues(GetProjektSample(p, 0));
        DeleteProjekt(p);
        const std::vector<uint8_t> now = ReadFile(path);
        const bool isOld = now == before, isNew = now == after;
        EXPECT_TRUE(isOld || isNew) << "killed at change " << n << " of " << changes;
        EXPECT_EQ(values, isNew ? newValues : oldValues) << n;
        EXPECT_FALSE(fs::exists(WavJournalPath(path.c_str()))) << n;
        oldFiles += isOld;
        newFiles += isNew;
    }
    EXPECT_GT(oldFiles, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Steps, BitLayoutKillTest,
    ::testing::Values(KillCase{"QuickFloat", false, nullptr, [](ProjektInfo* p) { return ConvertProjektBitsQuick(p, 1) ? 1 : 0; }},
                      KillCase{"TwentyFour", true, nullptr, [](ProjektInfo* p) { return ChangeBitResolutionTo(p, 24) ? 1 : 0; }},
                      KillCase{"UndoOfQuickFloat", false, [](ProjektInfo* p) { ConvertProjektBitsQuick(p, 1); },
                               UndoLastEdit},
                      KillCase{"RedoOfTwentyFour", true,
                               [](ProjektInfo* p) {
                                   ChangeBitResolutionTo(p, 24);
                                   UndoLastEdit(p);
                               },
                               RedoLastEdit}),
    [](const ::testing::TestParamInfo<KillCase>& info) { return std::string(info.param.name); });

// A project file with raw channel files, killed at every write of "auf 24 Bit": each channel
// file is its old or its new self, and the project opens with every value (24 bits and the
// float format hold the same ones).
TEST_F(BitLayoutTest, KillAtEveryWriteOfAProjectWithRawChannelFiles)
{
    std::vector<float> left;
    for (int i = 0; i < 20000; ++i)
        left.push_back(float(Int24At(i)) / 8388608.0f);
    std::string hdp, channel;
    auto fresh = [&] {
        for (const auto& e : fs::directory_iterator(dir))
            fs::remove_all(e.path());
        ProjektInfo* p = MakeHd("raws.hdp", MEM_HD, 20000);
        Put(GetProjektSample(p, 0), left);
        Put(GetProjektSample(p, 1), left);
        SaveWaveProjekt(p);
        hdp = PathOf(p);
        channel = GetProjektSample(p, 0)->si_Extension->sf_Path;
        DeleteProjekt(p);
    };
    const killpoints::ChildSteps steps{
        [&hdp] { return OpenWaveProjekt(hdp.c_str(), 0, OPEN_HD_PROJEKT, 1, nullptr); }, nullptr,
        [](ProjektInfo* p) { return ConvertProjektBitsQuick(p, 1) ? 1 : 0; }};
    fresh();
    const std::vector<uint8_t> before = ReadFile(channel);
    const int64_t changes = killpoints::RunInChild(steps, 0);
    ASSERT_GT(changes, 0);
    const std::vector<uint8_t> after = ReadFile(channel);
    ASSERT_EQ(after.size(), before.size() / 3 * 4);
    int oldFiles = 0, newFiles = 0;
    for (int64_t n = 1; n <= changes; ++n) {
        fresh();
        ASSERT_EQ(killpoints::RunInChild(steps, n), -1) << n;
        ProjektInfo* p = OpenWaveProjekt(hdp.c_str(), 0, OPEN_HD_PROJEKT, 1, nullptr);
        ASSERT_NE(p, nullptr) << n << ": " << ui.LastText();
        EXPECT_EQ(RecordValues(GetProjektSample(p, 0)), left) << n;
        EXPECT_EQ(RecordValues(GetProjektSample(p, 1)), left) << n;
        DeleteProjekt(p);
        const std::vector<uint8_t> now = ReadFile(channel);
        EXPECT_TRUE(now == before || now == after) << "killed at change " << n << " of " << changes;
        oldFiles += now == before;
        newFiles += now == after;
    }
    EXPECT_GT(oldFiles, 0);
    EXPECT_GT(newFiles, 0);
}

} // namespace
