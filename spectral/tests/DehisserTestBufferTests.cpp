// The dehisser's real-time test filler (unit mode 34): each buffer carries the engine's output
// for the range the test button set up, as 16-bit words in the order the engine gave them; the
// left, right, mono and stereo layouts play what they name; with no attenuation the test plays
// the range at its own level, and a unit without a project is left alone.
#include "spectral/RealTimeTest.h"

#include "engine/play/Units.h"
#include "spectral/noise/Dehisser.h"
#include "spectral/fft/FftFilter.h"
#include "spectral/fft/FftFilterApply.h"
#include "spectral/SpectralParams.h"
#include "spectral/tests/SpectralTestSupport.h"
#include "store/testing/StoreFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

constexpr int32_t kBufferFrames = 44100;
constexpr int32_t kBuffer = 8192;

// A unit of `count` buffers of kBuffer frames, as an opened test unit has it.
struct TestUnit {
    PU unit{};
    std::vector<std::vector<int16_t>> buffers;
    TestUnit(ProjektInfo* p, int32_t channels, int32_t count)
    {
        unit.pu_Projekt = p;
        unit.pu_Count = count;
        unit.pu_Frames = kBuffer;
        unit.pu_Channels = channels;
        unit.pu_Bytes = kBuffer * channels * 2;
        unit.pu_Current = count - 1;
        for (int32_t i = 0; i < count; ++i) {
            buffers.emplace_back(static_cast<size_t>(kBuffer * channels), int16_t(777));
            unit.pu_Data[i] = reinterpret_cast<uint8_t*>(buffers.back().data());
        }
    }
    // Plays `n` buffers and returns them one after the other.
    std::vector<int16_t> Play(int n)
    {
        std::vector<int16_t> out;
        for (int i = 0; i < n; ++i) {
            EXPECT_EQ(DehisserTestBufferRun(&unit), 1);
            const auto& b = buffers[static_cast<size_t>(unit.pu_Current)];
            out.insert(out.end(), b.begin(), b.end());
        }
        return out;
    }
};

class DehisserTestBufferTest : public StoreFixture {
protected:
    void SetUp() override
    {
        StoreFixture::SetUp();
        WorkingSpectralParams = {};
        SetDehisserDefaults(&WorkingSpectralParams);
        SpectralFilterParams& p = WorkingSpectralParams.p;
        p.Resolution = 2048;
        p.Filter_Precision_Realtime = 3;
        p.Vol = 0.0f;
        p.Mix = 0.0f;
        WorkingSpectralParams.s.FirstUse = 1;
        WorkingSpectralParams.s.Volold = 1.0f;
        DehisserModeSwitch = 0;
        InstallDehissStage();
        ResizeFilterCurves();
        // Left: a tone; right: silence.
        project = MakeWave(kBufferFrames, 2, [](int32_t i, int ch) {
            return ch == 0 ? static_cast<float>(std::lround(8000.0 * std::sin(2.0 * M_PI * 441.0 * i / 44100.0))) : 0.0f;
        });
        ASSERT_NE(project, nullptr);
        project->pi_RangeInfo.ri_Left = 0;
        project->pi_RangeInfo.ri_Right = kBufferFrames;
    }
    void TearDown() override
    {
        FreeFftFilterRt();
        FftEngine() = FftEngineControl{};
        StoreFixture::TearDown();
    }
    // What a test button sets up.
    void Arm(int32_t layout, int32_t channel)
    {
        FftEngineControl& c = FftEngine();
        c = FftEngineControl{};
        c.realTime = 1;
        c.restartState = kRestartWanted;
        c.testLayout = layout;
        c.testChannel = channel;
        c.rangeStart = project->pi_RangeInfo.ri_Left;
        c.rangeLength = project->pi_RangeInfo.ri_Right - project->pi_RangeInfo.ri_Left;
    }
    ProjektInfo* project = nullptr;
};

double Rms(const std::vector<int16_t>& v, size_t from, size_t stride, size_t offset)
{
    double sum = 0;
    size_t n = 0;
    for (size_t i = from + offset; i < v.size(); i += stride, ++n)
        sum += double(v[i]) * v[i];
    return n ? std::sqrt(sum / n) : 0.0;
}

TEST_F(DehisserTestBufferTest, BuffersCarryTheEngineOutputInOrder)
{
    Arm(2, 0);
    TestUnit t(project, 2, 3);
    const std::vector<int16_t> played = t.Play(5);
    EXPECT_EQ(t.unit.pu_Position, 5 * kBuffer);

    // The same engine run by hand, buffer by buffer, each value truncated toward zero.
    Arm(2, 0);
    FftEngine().valuesPerBuffer = kBuffer * 2;
    std::vector<int16_t> expect;
    for (int b = 0; b < 5; ++b) {
        ASSERT_EQ(ApplyFftFilter(project, project, 1, 1, kFxDehisser), 1);
        const float* o = FftRtOutput();
        for (int32_t i = 0; i < kBuffer * 2; ++i)
            expect.push_back(static_cast<int16_t>(std::trunc(o[i])));
    }
    EXPECT_EQ(played, expect);
}

TEST_F(DehisserTestBufferTest, LayoutsPlayWhatTheyNameAtTheRangesLevel)
{
    const double source = 8000.0 / std::sqrt(2.0);
    struct Row {
        const char* button;
        int32_t layout, channel, channels;
        double left, right;  // expected RMS of the unit's channels (right: stereo only)
    };
    const Row rows[] = {
        {"Links", 0, 0, 1, source, 0},
        {"Rechts", 0, 1, 1, 0.0, 0},
        {"Test Mono", 1, 1, 1, source / 2, 0},
        {"Test Stereo", 2, 0, 2, source, 0.0},
    };
    for (const Row& r : rows) {
        Arm(r.layout, r.channel);
        TestUnit t(project, r.channels, 2);
        const std::vector<int16_t> played = t.Play(5);
        // The first buffers carry the engine's latency; the rest is steady.
        const size_t steady = static_cast<size_t>(2 * kBuffer * r.channels);
        EXPECT_NEAR(Rms(played, steady, r.channels, 0), r.left, r.left * 0.02 + 1.0) << r.button;
        if (r.channels == 2) {
            EXPECT_NEAR(Rms(played, steady, 2, 1), r.right, 1.0) << r.button;
        }
    }
}

TEST_F(DehisserTestBufferTest, AUnitWithoutProjectIsLeftAloneAndAnEmptyRangePlaysSilence)
{
    Arm(2, 0);
    TestUnit t(nullptr, 2, 2);
    EXPECT_EQ(DehisserTestBufferRun(&t.unit), 0);
    EXPECT_EQ(t.unit.pu_Position, 0);
    EXPECT_EQ(t.buffers[0][0], 777);
    EXPECT_EQ(t.buffers[1][0], 777);

    // A test of the whole range first leaves sound in the engine's output.
    TestUnit sounding(project, 2, 2);
    sounding.Play(3);
    project->pi_RangeInfo.ri_Right = project->pi_RangeInfo.ri_Left;
    Arm(2, 0);
    TestUnit empty(project, 2, 2);
    const std::vector<int16_t> played = empty.Play(2);
    EXPECT_EQ(played, std::vector<int16_t>(played.size(), 0));
}

} // namespace
