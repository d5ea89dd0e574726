// The master effects chain with its stages together: each stage must hear the one before it
// for the whole buffer and the chain must add no delay. So the chain with multiband dynamics and
// enhancer gives what the enhancer alone gives on the multiband's output, and a flat dehisser
// added behind them changes nothing, in every buffer size the dehisser takes and in both mix
// formats.
#include "engine/kernels/Dynamics.h"
#include "engine/master/MasterDehisser.h"
#include "engine/master/MasterSection.h"
#include "engine/mix/MixRecords.h"
#include "engine/master/Multiband.h"
#include "engine/play/PlayControl.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <ostream>
#include <type_traits>
#include <vector>

#include "engine/master/MasterFilter.h"
#include "engine/testing/MasterChainTesting.h"
#include "store/testing/StoreFixture.h"

namespace {

using enginetest::BufferCase;
using enginetest::NeutralDynamics;

class MasterChainTest : public StoreFixture, public ::testing::WithParamInterface<BufferCase> {
public:
    void SetUp() override
    {
        StoreFixture::SetUp();
        savedCurrent = CurrentProjekt;
        project = std::make_unique<ProjektInfo>();
        project->pi_SampleRate = 44100;
        for (float& v : project->pi_MasterFilterCurve)
            v = 1.0f;
        CurrentProjekt = project.get();
    }
    void TearDown() override
    {
        FreeMasterFxBuffers();
        FreeMultibandBuffers();
        CurrentProjekt = savedCurrent;
        StoreFixture::TearDown();
    }

    // A master record with a compressing bass band, an enhancer that narrows the bass, makes the
    // middle mono (the knob at 0) and widens the treble, and a flat dehisser.
    static std::unique_ptr<MixMaster> Master(uint32_t flags)
    {
        auto m = std::make_unique<MixMaster>(MakeDefaultMixMaster());
        m->mm_Flags = flags;
        for (DynamicsSection& band : m->mm_Bands)
            band = NeutralDynamics();
        m->mm_Bands[0] = enginetest::Compressor(8.0f);
        m->mm_Multiband.mb_Filtertype = 3;
        m->mm_Multiband.mb_Quality = 2;
        m->mm_Multiband.mb_Freq1 = 700;
        m->mm_Multiband.mb_Freq2 = 3000;
        m->mm_Multiband.mb_Freq3 = 10000;
        m->mm_Enhancer.en_TwoChannelFlag = 1;
        m->mm_Enhancer.en_Freq1 = 200;
        m->mm_Enhancer.en_Freq2 = 8000;
        m->mm_Enhancer.en_Stereo1 = 50.0f;
        m->mm_Enhancer.en_Stereo3 = 150.0f;
        m->mm_Enhancer.en_Width = 0;
        m->mm_Dehisser.dh_Absorption = 0;
        m->mm_Dehisser.dh_Mix = 0;
        m->mm_Dehisser.dh_BypFilter = 0;
        // A curve that already holds the 0 dB factor plays at unity.
        m->mm_Dehisser.dh_Vol2old = DehisserGainFactor(0.0f);
        return m;
    }

    // The chain from a clean start over the signal, buffer by buffer, each buffer with the next
    // as look-ahead; the last buffer only serves as look-ahead.
    template <typename S>
    std::vector<S> Run(uint32_t flags, const std::vector<S>& in, int32_t frames)
    {
        FreeMasterFxBuffers();
        FreeMultibandBuffers();
        gMultiband = MultibandState{};
        Settings.StudioBuffer = frames;
        const std::unique_ptr<MixMaster> master = Master(flags);
        return enginetest::RunMasterFx(master.get(), in, frames);
    }

    ProjektInfo* savedCurrent = nullptr;
    std::unique_ptr<ProjektInfo> project;
};

// Bass loud enough for the compressor, a middle and a treble tone, each channel its own.
template <typename S>
std::vector<S> Program(int64_t frames)
{
    std::vector<S> v(2 * static_cast<size_t>(frames));
    for (int64_t i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / 44100.0;
        const double bass = 0.45 * std::sin(2 * std::numbers::pi * 110.0 * t) * (1.0 + 0.5 * std::sin(2 * std::numbers::pi * 1.3 * t));
        const double mid = 0.15 * std::sin(2 * std::numbers::pi * 1500.0 * t);
        const double treble = 0.05 * std::sin(2 * std::numbers::pi * 12000.0 * t);
        const double l = 0.6 * (bass + mid + treble), r = 0.6 * (bass - mid + 0.3 * treble);
        if constexpr (std::is_same_v<S, float>) {
            v[2 * i] = static_cast<float>(l);
            v[2 * i + 1] = static_cast<float>(r);
        } else {
            v[2 * i] = static_cast<int16_t>(std::lrint(l * 32767.0));
            v[2 * i + 1] = static_cast<int16_t>(std::lrint(r * 32767.0));
        }
    }
    return v;
}

template <typename S>
double MaxDifference(const std::vector<S>& a, const std::vector<S>& b, size_t count)
{
    double worst = 0.0;
    for (size_t k = 0; k < count; ++k)
        worst = std::max(worst, std::abs(double(a[k]) - double(b[k])));
    return worst;
}

template <typename S>
void ExpectStagesCompose(MasterChainTest& t, int32_t frames)
{
    const std::vector<S> in = Program<S>(7LL * frames);
    const std::vector<S> bands = t.Run(MM_MULTIBAND, in, frames);
    const std::vector<S> widened = t.Run(MM_ENHANCER, bands, frames);
    const std::vector<S> both = t.Run(MM_MULTIBAND | MM_ENHANCER, in, frames);
    ASSERT_EQ(widened.size(), both.size() - 2 * static_cast<size_t>(frames));
    // The stages changed the sound, and in the chain they are exactly the two stages in a row.
    EXPECT_GT(MaxDifference(in, both, both.size()), (std::is_same_v<S, float> ? 0.01 : 300.0));
    EXPECT_EQ(MaxDifference(widened, both, widened.size()), 0.0);
    // A flat dehisser behind them hears their output from the first frame of every buffer on.
    const std::vector<S> all = t.Run(MM_MULTIBAND | MM_ENHANCER | MM_DEHISSER, in, frames);
    EXPECT_LE(MaxDifference(both, all, all.size()), (std::is_same_v<S, float> ? 2e-6 : 1.0));
    EXPECT_EQ(MasterDehisserRunning(), 1);
}

TEST_P(MasterChainTest, StagesHearEachOtherAndAddNoDelay)
{
    enginetest::ForSampleType(GetParam(), [this]<typename S>() { ExpectStagesCompose<S>(*this, GetParam().frames); });
}

INSTANTIATE_TEST_SUITE_P(Sizes, MasterChainTest,
                         ::testing::Values(BufferCase{8000, false}, BufferCase{8000, true}, BufferCase{16000, true},
                                           BufferCase{32000, false}, BufferCase{64000, true}));

TEST_F(MasterChainTest, WithoutALookAheadBufferTheStagesReadAheadIntoSilence)
{
    // The last buffer of a run may come without a current one after it.
    constexpr int32_t frames = 8000;
    Settings.StudioBuffer = frames;
    const std::unique_ptr<MixMaster> master = Master(MM_MULTIBAND | MM_ENHANCER | MM_DEHISSER);
    std::vector<int16_t> buffer = Program<int16_t>(frames);
    MasterFxBlock16(master.get(), buffer.data(), nullptr, frames, 2);
    MasterFxBlock16(master.get(), buffer.data(), nullptr, frames, 2);
    EXPECT_EQ(MasterDehisserRunning(), 1);
    EXPECT_NE(std::count(buffer.begin(), buffer.end(), int16_t{0}), static_cast<std::ptrdiff_t>(buffer.size()));
}

} // namespace
