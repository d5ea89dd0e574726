// The overview builder: group peaks, both levels after short and unaligned edits,
// interleaved stereo, and overview files beside hard-disk projects.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "store/Overview.h"
#include "store/testing/ConvTestSupport.h"
#include "store/ChannelFiles.h"
#include "store/SampleFileNames.h"
#include "store/SampleOps.h"

namespace {

class OverviewTest : public StoreTempTest {
protected:
    void SetUp() override
    {
        StoreTempTest::SetUp();
    }

    // The overview of `values` (interleaved when channels is 2): one value per whole
    // group of 128 frames and channel, left first.
    static std::vector<float> Reference(const std::vector<float>& values, int channels, float maxValue,
                                        bool isFloat)
    {
        std::vector<float> out;
        const size_t group = size_t(kOverviewRatio) * channels;
        for (size_t g = 0; g + group <= values.size(); g += group)
            for (int c = 0; c < channels; ++c) {
                float hi = 0, lo = 0;
                for (size_t i = g + c; i < g + group; i += channels) {
                    hi = std::max(hi, values[i]);
                    lo = std::min(lo, values[i]);
                }
                out.push_back(std::max(hi, isFloat ? -lo : std::min(-lo, maxValue)));
            }
        return out;
    }

    static std::vector<float> Noise(size_t n, float scale, uint32_t seed, bool integral)
    {
        std::vector<float> v(n);
        for (float& x : v) {
            seed = seed * 1664525u + 1013904223u;
            const float r = float(double(seed) / 4294967296.0 * 2.0 - 1.0) * scale;
            // Floats on the 24-bit grid: a channel file keeps them exactly.
            x = integral ? std::trunc(r) : std::nearbyint(r * 8388608.0f) / 8388608.0f;
        }
        return v;
    }

    // Both levels of the channel equal a fresh computation from its samples.
    void ExpectCurrent(SampleInfo* channel)
    {
        const bool isFloat = channel->si_BytesPerSample == 4;
        const int channels = channel->si_Channels == 2 ? 2 : 1;
        const float maxValue = float(channel->si_MaxValue);
        const std::vector<float> level1 = Reference(Values(channel), channels, maxValue, isFloat);
        EXPECT_EQ(Values(channel->si_SubSample), level1);
        EXPECT_EQ(Values(channel->si_SubSample->si_SubSample), Reference(level1, channels, maxValue, isFloat));
    }
};

// Single groups: silence, the most negative value, an 8-bit group whose minimum
// decides, floats without a limit.
TEST_F(OverviewTest, GroupPeaks)
{
    struct Case {
        int32_t bits;
        std::vector<float> group;
        float peak;
    } cases[] = {
        {16, std::vector<float>(128, 0.0f), 0.0f},
        {16, std::vector<float>(128, -32768.0f), 32767.0f},
        {16, {5, -3}, 5.0f},
        {8, {-128, 100}, 127.0f},
        {8, {-50, 100}, 100.0f},
        {24, {-1.5f, 0.25f}, 1.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bits);
        ProjektInfo* p = MakeWave("G.HDP", MEM_RAM, 1, 200, c.bits);
        ASSERT_NE(p, nullptr);
        SampleInfo* channel = GetProjektSample(p, 0);
        std::vector<float> values = c.group;
        values.resize(200, 0.0f);
        Fill(channel, values);
        EXPECT_EQ(BuildSubSample(channel, 0, 200, 0), 1);
        ASSERT_EQ(channel->si_SubSample->si_Length, 1);
        EXPECT_EQ(Values(channel->si_SubSample)[0], c.peak);
        DeleteProjekt(p);
    }
}

TEST_F(OverviewTest, StereoRecordKeepsLeftAndRightApart)
{
    ProjektInfo* p = MakeWave("S.HDP", MEM_RAM | MEM_STEREO, 1, 300, 16);
    SampleInfo* channel = GetProjektSample(p, 0);
    std::vector<float> values(600, 0.0f);
    values[2 * 5] = -700;       // left, first group
    values[2 * 7 + 1] = 300;    // right, first group
    values[2 * 130 + 1] = -9;   // right, second group
    Fill(channel, values);
    EXPECT_EQ(BuildSubSample(channel, 0, channel->si_Length, 0), 1);
    EXPECT_EQ(Values(channel->si_SubSample), (std::vector<float>{700, 300, 0, 9}));
}

TEST_F(OverviewTest, RecordsWithoutOverviewLeaveTheBuilderWithZero)
{
    NewProjektInfo r{};
    r.np_Length = 500;
    r.np_Bits = 16;
    r.np_Flags = MEM_RAM;
    SampleInfo* bare = CreateSample(&r, "", 0);
    ASSERT_NE(bare, nullptr);
    EXPECT_EQ(BuildSubSample(bare, 0, 500, 0), 0);
    EXPECT_EQ(BuildWholeSubSample(bare, 0), 0);
    DeleteSample(nullptr, bare);

    // A channel shorter than one group has an empty overview.
    ProjektInfo* p = MakeWave("Short.HDP", MEM_RAM, 1, 100, 16);
    EXPECT_EQ(BuildSubSample(GetProjektSample(p, 0), 0, 100, 0), 0);
}

// Level 1 and level 2 are current after every edit, however short and wherever it
// lies: inside one group, across a group boundary, across a level-2 boundary.
TEST_F(OverviewTest, BothLevelsFollowShortAndUnalignedEdits)
{
    struct Layout {
        uint32_t flags;
        int32_t bits;
    } layouts[] = {{MEM_RAM, 16}, {MEM_RAM | MEM_STEREO, 16}, {MEM_RAM, 8}, {MEM_RAM, 24},
                   {MEM_HD, 16}, {MEM_HD | MEM_STEREO, 24}};
    const int32_t frames = 3 * 16384 + 1000;
    struct Edit {
        int32_t start;
        int32_t count;
    } edits[] = {{5, 1}, {127, 2}, {16383, 1}, {16380, 300}, {20000, 5000}, {frames - 3, 3}, {0, frames}};
    int index = 0;
    for (const Layout& layout : layouts) {
        SCOPED_TRACE(index);
        const std::string name = "Edit" + std::to_string(index++) + ".HDP";
        ProjektInfo* p = MakeWave(name.c_str(), layout.flags, 1, frames, layout.bits);
        ASSERT_NE(p, nullptr);
        SampleInfo* channel = GetProjektSample(p, 0);
        const int channels = channel->si_Channels;
        const bool integral = layout.bits <= 16;
        const float scale = layout.bits == 8 ? 127.0f : layout.bits == 16 ? 32767.0f : 1.0f;
        std::vector<float> values = Noise(size_t(channel->si_Length), scale * 0.25f, 7, integral);
        Fill(channel, values);
        EXPECT_EQ(BuildSubSamplesForRange(p, 0, frames), 1);
        ExpectCurrent(channel);

        uint32_t seed = 3;
        for (const Edit& e : edits) {
            SCOPED_TRACE(e.start);
            // A loud stretch that moves both levels, written without rebuilding.
            const std::vector<float> loud = Noise(size_t(e.count) * channels, scale, ++seed, integral);
            VPointer* w = CreateSamplePointer(channel, e.start * channels, VP_WRITE, VP_HERE, 0);
            for (size_t i = 0; i < loud.size(); ++i) {
                PokeSample(w, loud[i]);
                if (i + 1 < loud.size())
                    SkipSample(w);
            }
            DeleteVPointer(w, VP_HERE);
            EXPECT_EQ(BuildSubSamplesForRange(p, e.start, e.count), 1);
            ExpectCurrent(channel);
        }
        DeleteProjekt(p);
    }
}

// A writer that streams a stretch's values past (in the pages' format, split anywhere, even
// inside a value) leaves both levels as a fresh build does, once the partial groups at the
// stretch's two ends are built from the record.
TEST_F(OverviewTest, StreamedValuesGiveTheOverviewOfABuild)
{
    const int32_t frames = 50000;
    struct Case {
        uint32_t flags;
        int32_t bits;
        int32_t first, end;  // frames
        size_t split;        // bytes a feed
    } cases[] = {
        {MEM_HD | MEM_STEREO, 16, 301, 40000, 4096},
        {MEM_HD | MEM_STEREO, 16, 0, frames, 7},
        {MEM_RAM, 16, 128, 128 * 300, 256},
        {MEM_HD, 24, 1000, 49001, 4099},
        {MEM_RAM | MEM_STEREO, 24, 77, 20000, 1},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(index);
        const std::string name = "Stream" + std::to_string(index++) + ".HDP";
        ProjektInfo* p = MakeWave(name.c_str(), c.flags, 1, frames, c.bits);
        ASSERT_NE(p, nullptr);
        SampleInfo* channel = GetProjektSample(p, 0);
        const int32_t channels = channel->si_Channels == 2 ? 2 : 1;
        const bool integral = c.bits == 16;
        const float scale = integral ? 32767.0f : 1.0f;
        Fill(channel, Noise(size_t(channel->si_Length), scale * 0.25f, 3, integral));
        ASSERT_EQ(BuildSubSamplesForRange(p, 0, frames), 1);
        // Louder values over the stretch, written without rebuilding and streamed instead.
        const std::vector<float> loud = Noise(size_t(c.end - c.first) * channels, scale, 9, integral);
        VPointer* w = CreateSamplePointer(channel, c.first * channels, VP_WRITE, VP_HERE, 0);
        for (size_t i = 0; i < loud.size(); ++i) {
            PokeSample(w, loud[i]);
            if (i + 1 < loud.size())
                SkipSample(w);
        }
        DeleteVPointer(w, VP_HERE);
        std::vector<uint8_t> bytes(loud.size() * size_t(channel->si_BytesPerSample));
        for (size_t i = 0; i < loud.size(); ++i) {
            if (integral) {
                const int16_t v = int16_t(loud[i]);
                std::memcpy(&bytes[2 * i], &v, 2);
            } else {
                std::memcpy(&bytes[4 * i], &loud[i], 4);
            }
        }
        {
            OverviewStream stream(channel, int64_t(c.first) * channels, int64_t(c.end) * channels);
            ASSERT_TRUE(stream.Usable());
            for (size_t at = 0; at < bytes.size(); at += c.split)
                ASSERT_TRUE(stream.Feed(bytes.data() + at, int64_t(std::min(c.split, bytes.size() - at))));
            EXPECT_TRUE(stream.Complete());
        }
        EXPECT_EQ(BuildSubSample(channel, c.first * channels, 1, 0), 1);
        EXPECT_EQ(BuildSubSample(channel, c.end * channels - 1, 1, 0), 1);
        EXPECT_EQ(BuildWholeSubSample(channel, 0), 1);
        ExpectCurrent(channel);
        DeleteProjekt(p);
    }
    // 8-bit pages hold other values than an 8-bit file: the writer builds from the record.
    ProjektInfo* p = MakeWave("Stream8.HDP", MEM_HD, 1, 1000, 8);
    ASSERT_NE(p, nullptr);
    EXPECT_FALSE(OverviewStream(GetProjektSample(p, 0), 0, 1000).Usable());
    DeleteProjekt(p);
}

// The vector scans give what plain code gives, for every width the machine may pick,
// including 12-bit data whose minimum is limited below 32767.
TEST_F(OverviewTest, EveryScanWidthGivesTheSamePeaks)
{
    const int32_t savedWidth = OverviewScanWidth;
    for (int32_t bits : {16, 12}) {
        for (uint32_t layout : {uint32_t(MEM_RAM), uint32_t(MEM_RAM | MEM_STEREO)}) {
            ProjektInfo* p = MakeWave("W.HDP", layout, 1, 20000, bits);
            SampleInfo* channel = GetProjektSample(p, 0);
            const float full = bits == 16 ? 32768.0f : 2048.0f;
            std::vector<float> values = Noise(size_t(channel->si_Length), full, 17, true);
            for (size_t i = 0; i < values.size(); i += 700)
                values[i] = -full;  // the most negative value now and then
            Fill(channel, values);
            for (int32_t width : {0, 1, 2}) {
                SCOPED_TRACE(width);
                OverviewScanWidth = width;
                Fill(channel->si_SubSample, std::vector<float>(size_t(channel->si_SubSample->si_Length), 0.0f));
                EXPECT_EQ(BuildSubSamplesForRange(p, 0, 20000), 1);
                ExpectCurrent(channel);
            }
            DeleteProjekt(p);
        }
    }
    OverviewScanWidth = savedWidth;
}

TEST_F(OverviewTest, WholeLevelTwoAndAllChannels)
{
    ProjektInfo* p = MakeWave("All.HDP", MEM_RAM, 2, 40000, 16);
    for (int c = 0; c < 2; ++c)
        Fill(GetProjektSample(p, c), Noise(40000, 20000.0f, 11 + c, true), VP_WRITE | VP_REBUILD);
    // The rebuild pointers kept level 1 current; level 2 is still empty.
    EXPECT_EQ(Values(GetProjektSample(p, 0)->si_SubSample->si_SubSample), (std::vector<float>{0, 0}));
    EXPECT_EQ(BuildAllSubSamples(p, 0), 2);
    ExpectCurrent(GetProjektSample(p, 0));
    ExpectCurrent(GetProjektSample(p, 1));
}

TEST_F(OverviewTest, BlockPeakAcrossPages)
{
    ProjektInfo* p = MakeWave("Peak.HDP", MEM_HD, 1, 40000, 16);
    SampleInfo* channel = GetProjektSample(p, 0);
    std::vector<float> values(40000, 1.0f);
    values[16390] = -32768.0f;
    values[16370] = 1234.0f;
    Fill(channel, values);
    VPointer* r = CreateSamplePointer(channel, 16300, VP_READ, VP_HERE, 0);
    EXPECT_EQ(GetBlockPeak16(r, 80), 1234);
    EXPECT_EQ(GetPointerPosition(r), 16380);
    EXPECT_EQ(GetBlockPeak16(r, 100), 32767);
    EXPECT_EQ(GetPointerPosition(r), 16480);
    // Past the end: cut to the record, standing on its last sample.
    EXPECT_EQ(GetBlockPeak16(r, 100000), 1);
    EXPECT_EQ(GetPointerPosition(r), 39999);
    DeleteVPointer(r, VP_HERE);
}

// Overview files: written beside the project, in the file form of their width, and read
// back as they were built; a file that does not fit is rebuilt.
TEST_F(OverviewTest, OverviewFilesMatchAFreshBuild)
{
    struct Layout {
        uint32_t flags;
        int32_t bits;
    } layouts[] = {{MEM_HD | MEM_STEREO, 16}, {MEM_HD, 8}, {MEM_HD, 24}};
    const int32_t frames = 2 * 16384 + 777;
    int index = 0;
    for (const Layout& layout : layouts) {
        SCOPED_TRACE(index);
        const std::string name = "Ov" + std::to_string(index++) + ".HDP";
        ProjektInfo* p = MakeWave(name.c_str(), layout.flags, 1, frames, layout.bits);
        ASSERT_NE(p, nullptr);
        SampleInfo* channel = GetProjektSample(p, 0);
        const float scale = layout.bits == 8 ? 100.0f : layout.bits == 16 ? 30000.0f : 0.9f;
        Fill(channel, Noise(size_t(channel->si_Length), scale, 5, layout.bits <= 16));
        EXPECT_EQ(BuildSubSamplesForRange(p, 0, frames), 1);
        const std::vector<float> level1 = Values(channel->si_SubSample);
        const int32_t fileBytes = channel->si_SubSample->si_FileBytesPerSample;
        DeleteProjekt(p);

        char overview[kMaxPathChars];
        MakeSubSampleFileName(folder.c_str(), name.c_str(), 0, overview);
        const std::vector<uint8_t> bytes = ReadAll(overview);
        // The values, then the seal that lets a later open reuse them.
        ASSERT_EQ(bytes.size(), level1.size() * size_t(fileBytes) + size_t(kOverviewSealBytes));
        if (layout.bits == 8) {
            EXPECT_EQ(bytes[0], uint8_t(int(level1[0]) + 128)); // unsigned, as channel files
        }

        // Opened again, the file is taken as it is and level 2 is made from it.
        for (bool spoil : {false, true}) {
            if (spoil) {
                std::vector<uint8_t> shorter(bytes.begin(), bytes.end() - kOverviewSealBytes - fileBytes);
                WriteAll(overview, shorter);
            }
            ProjektInfo* again = MakeWave(name.c_str(), layout.flags | MEM_EXISTING, 1, frames, layout.bits);
            ASSERT_NE(again, nullptr);
            SampleInfo* reopened = GetProjektSample(again, 0);
            EXPECT_EQ(Values(reopened->si_SubSample), level1) << "spoiled " << spoil;
            ExpectCurrent(reopened);
            DeleteProjekt(again);
        }
        EXPECT_EQ(ReadAll(overview), bytes);
    }
}

} // namespace
