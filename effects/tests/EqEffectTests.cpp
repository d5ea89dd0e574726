// The equaliser as an effect: the offline run over a project's range measured on sines against
// the sections' analytic gain, a volume change alone, the refusal of a read-only project, the
// test filler against the offline kernel (and its last buffer), and the mixer's coefficient
// blocks run through the mixer's own band kernel.
#include "effects/EqEffect.h"

#include "effects/tests/EffectFixture.h"
#include "engine/kernels/EqBands.h"
#include "engine/play/Units.h"
#include "store/MixTypes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace {

// Checks the offline run, the test-buffer filler and the mixer's blocks against results worked out
// separately. The first two take their settings from the global gEqParams: a test adds its
// sections, calls ComputeEqResponse, and only then filters. What lands in the project or the
// buffers is compared with a decibel figure or with a fresh EqKernel run over the same input. The
// mixer tests fill a strip or master record instead, and send a sine through copies of the
// computed blocks.
constexpr double kEqRate = 44100.0;

// Values are rounded to whole numbers, so storing them in a 16-bit project adds no further error
// to the measured gain.
Channel Sine(int32_t n, double f, double amp)
{
    Channel v(n);
    for (int32_t i = 0; i < n; ++i)
        v[i] = static_cast<float>(std::round(amp * std::sin(2.0 * std::numbers::pi * f * i / kEqRate)));
    return v;
}

// Peak of the second half, where the filter has settled.
double SettledPeak(const Channel& v)
{
    double peak = 0.0;
    for (size_t i = v.size() / 2; i < v.size(); ++i)
        peak = std::max(peak, std::fabs(static_cast<double>(v[i])));
    return peak;
}

double Db(double ratio)
{
    return 20.0 * std::log10(ratio);
}

// Sections and volume live in a global, so each test starts from default parameters and the
// earlier ones are put back before the base fixture is torn down. Without this, a section added by
// one test would also filter the next.
class EqEffectTest : public EffectFixture {
protected:
    void SetUp() override
    {
        EffectFixture::SetUp();
        saved = gEqParams;
        gEqParams = EqParams{};
        ContinueFlag = 1;
    }
    void TearDown() override
    {
        gEqParams = saved;
        EffectFixture::TearDown();
    }
    EqParams saved;
};

TEST_F(EqEffectTest, APlusTwelveDbSectionLiftsItsCentreAndLeavesTheTop)
{
    AddEqSection(gEqParams, 1000.0f, 1.0f, 12.0f);
    ComputeEqResponse(gEqParams, 44100);
    // An amplitude of 4000 leaves headroom: +12 dB is a factor of about 3.98, giving a peak near
    // 15900, well inside 16 bits, so clipping cannot distort the measurement.
    for (const auto& [f, wantDb] : {std::pair{1000.0, 12.0}, std::pair{20000.0, 0.0}}) {
        ProjektInfo* p = Make("Sine.RAP", Layout::Mono, 20000, 16);
        ASSERT_NE(p, nullptr);
        Write(p, {Sine(20000, f, 4000.0)});
        ASSERT_EQ(ApplyEqToProjekt(p, p, 0, 20000, 0), 1);
        EXPECT_NEAR(Db(SettledPeak(Read(p)[0]) / 4000.0), wantDb, 0.25) << f << " Hz";
    }
}

TEST_F(EqEffectTest, WritesOnlyTheRangeAndOntoATargetPosition)
{
    AddEqSection(gEqParams, 1000.0f, 1.0f, -12.0f);
    ComputeEqResponse(gEqParams, 44100);
    ProjektInfo* p = Make("Range.RAP", Layout::Interleaved, 30000, 16);
    ASSERT_NE(p, nullptr);
    // Source and target are the same project, so the original values have to be kept here for the
    // later comparisons.
    const Model before = Pattern(p);
    Write(p, before);
    // Frames [1000, 9000) filtered onto frames [20000, 28000).
    ASSERT_EQ(ApplyEqToProjekt(p, p, 1000, 9000, 20000), 1);
    const Model after = Read(p);
    // Indices count values, not frames: an interleaved frame holds two, so target frame 20000
    // begins at value 40000 and frame 28000 at 56000. The source range lies below 40000 and must
    // also be unchanged.
    for (int32_t i = 0; i < 40000; ++i)
        ASSERT_EQ(after[0][i], before[0][i]) << i;
    for (int32_t i = 56000; i < 60000; ++i)
        ASSERT_EQ(after[0][i], before[0][i]) << i;
    // Left and right keep their own run states: the reference filters each lane on its own.
    for (int lane = 0; lane < 2; ++lane) {
        EqKernel k;
        // Passing true clears the run state, so each lane's reference starts from silence, as the
        // offline run is expected to.
        EqFilter(gEqParams, k, true);
        std::vector<float> in, out;
        for (int32_t i = 1000; i < 9000; ++i)
            in.push_back(before[0][2 * i + lane]);
        out.resize(in.size());
        EqProcessValues(gEqParams, k, in, out, 1);
        // The project holds 16-bit samples, hence the clamp and a tolerance of one step for the
        // lost fraction.
        for (size_t i = 0; i < out.size(); ++i)
            ASSERT_NEAR(after[0][2 * (20000 + i) + lane], std::clamp(out[i], -32768.0f, 32767.0f), 1.0f) << i;
    }
}

TEST_F(EqEffectTest, AVolumeChangeWithoutBandsIsApplied)
{
    // No section is added, so the volume factor alone must trigger the work: -6 dB is 10^(-6/20) =
    // 10^-0.3, about 0.501, turning 10000 into roughly 5012.
    gEqParams.ep_Volume = EqVolumeFactor(-6.0f);
    ProjektInfo* p = Make("Vol.RAP", Layout::TwoRecords, 1000, 16);
    ASSERT_NE(p, nullptr);
    Write(p, {Channel(1000, 10000.0f), Channel(1000, -8000.0f)});
    ASSERT_EQ(ApplyEqToProjekt(p, p, 0, 1000, 0), 1);
    const Model m = Read(p);
    EXPECT_NEAR(m[0][500], 10000.0 * std::pow(10.0, -0.3), 1.0);
    EXPECT_NEAR(m[1][500], -8000.0 * std::pow(10.0, -0.3), 1.0);
}

TEST_F(EqEffectTest, AReadOnlyProjectIsRefused)
{
    AddEqSection(gEqParams, 1000.0f, 1.0f, 12.0f);
    ComputeEqResponse(gEqParams, 44100);
    ProjektInfo* p = Make("Ro.RAP", Layout::Mono, 1000, 16);
    ASSERT_NE(p, nullptr);
    const Model before = Pattern(p);
    Write(p, before);
    // The flag is raised only once the pattern is stored. A return of 0 together with unchanged
    // contents shows that the refusal came without any sample being altered.
    p->pi_ProjektFlags |= PF_READONLY;
    EXPECT_EQ(ApplyEqToProjekt(p, p, 0, 1000, 0), 0);
    p->pi_ProjektFlags &= ~PF_READONLY;
    EXPECT_EQ(Read(p), before);
}

// A unit of `count` buffers of `frames` frames, as an opened test unit has it.
struct TestUnit {
    PU unit{};
    // Owns the sample memory that pu_Data points into. Growing the outer vector moves the inner
    // ones without relocating their samples, so the pointers stay valid; a copied TestUnit,
    // however, would still point into the buffers of the first.
    std::vector<std::vector<int16_t>> buffers;
    TestUnit(ProjektInfo* p, int32_t channels, int32_t frames, int32_t count)
    {
        unit.pu_Projekt = p;
        unit.pu_Count = count;
        unit.pu_Frames = frames;
        unit.pu_Channels = channels;
        unit.pu_Bytes = frames * channels * 2;
        // Starts on the last buffer, so a step forward that wraps round reaches buffer 0 first.
        unit.pu_Current = count - 1;
        for (int32_t i = 0; i < count; ++i) {
            // The 777 filler is not silence, so zeros found after the record's end must have been
            // written by the filler under test.
            buffers.emplace_back(frames * channels, int16_t(777));
            unit.pu_Data[i] = reinterpret_cast<uint8_t*>(buffers.back().data());
        }
    }
};

TEST_F(EqEffectTest, TestBuffersCarryTheStateAndStopAtTheRecordsEnd)
{
    AddEqSection(gEqParams, 500.0f, 2.0f, 9.0f);
    gEqParams.ep_Volume = 1.0f;
    ComputeEqResponse(gEqParams, 44100);
    ProjektInfo* p = Make("Test.RAP", Layout::Interleaved, 2500, 16);
    ASSERT_NE(p, nullptr);
    const Model in = Pattern(p);
    Write(p, in);
    // EqTestBuffer is given only the unit, so the global kernel has to be loaded and cleared
    // before the first call.
    EqFilter(gEqParams, gEqKernel, true);
    TestUnit t(p, 2, 1000, 2);
    // Three buffers: 1000, 1000, and the last 500 frames followed by silence.
    std::vector<int16_t> played;
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(EqTestBuffer(&t.unit), 1);
        const auto& b = t.buffers[t.unit.pu_Current];
        played.insert(played.end(), b.begin(), b.end());
    }
    // The position advances by whole buffers, to 3000, although the record ends at frame 2500.
    EXPECT_EQ(t.unit.pu_Position, 3000);
    EqKernel k;
    EqFilter(gEqParams, k, true);
    std::vector<float> expect(in[0].size());
    // One uninterrupted run over all 5000 values is the reference. Exact equality with the three
    // buffers holds only if the filter state survives the breaks at frames 1000 and 2000.
    EqProcessValues(gEqParams, k, in[0], expect, 2);
    for (size_t i = 0; i < expect.size(); ++i)
        ASSERT_EQ(played[i], static_cast<int16_t>(std::clamp(std::trunc(expect[i]), -32767.0f, 32767.0f))) << i;
    for (size_t i = expect.size(); i < played.size(); ++i)
        ASSERT_EQ(played[i], 0) << i;

    PU none{};
    EXPECT_EQ(EqTestBuffer(&none), 0);
}

// The mixer's band kernel over a sine, with the blocks the EQ engine computed.
double MixerBandGainDb(EqBandFilter* bands, double f)
{
    std::vector<float> v(8000);
    for (size_t i = 0; i < v.size(); ++i)
        v[i] = static_cast<float>(std::sin(2.0 * std::numbers::pi * f * i / kEqRate));
    for (int b = 0; b < 3; ++b)
        EqBandFloat(&bands[b], v.data(), static_cast<int32_t>(v.size()), 1, 1);
    double peak = 0.0;
    for (size_t i = 4000; i < v.size(); ++i)
        peak = std::max(peak, std::fabs(static_cast<double>(v[i])));
    return Db(peak);
}

TEST_F(EqEffectTest, StripBlocksComeOutEqualAndRunInTheMixersKernel)
{
    MixTrack track{};
    // Band values are given as gain, frequency, Q, whereas AddEqSection takes frequency, Q, gain.
    track.mt_Eq.eq_Band[0] = {-6.0f, 1000.0f, 2.0f};
    track.mt_Eq.eq_Band[1] = {0.0f, 3000.0f, 1.0f};
    track.mt_Eq.eq_Band[2] = {6.0f, 8000.0f, 2.0f};
    for (int b = 0; b < 3; ++b) {
        track.mt_EqFilters[b][0].ef_LeftY1 = 0.25f * (b + 1);  // running state travels through
        track.mt_EqFilters[b][0].ef_MeterFlag = 1;
        track.mt_EqFilters[b][1].ef_MeterFlag = 0;
    }
    ComputeStripEqCurve(&track, 44100);
    for (int b = 0; b < 3; ++b) {
        EXPECT_FLOAT_EQ(track.mt_EqFilters[b][0].ef_LeftY1, 0.25f * (b + 1));
        // The two blocks of a band must match up to ef_MeterFlag; the comparison stops there
        // because the flags were deliberately set to 1 and 0.
        EXPECT_EQ(std::memcmp(&track.mt_EqFilters[b][0], &track.mt_EqFilters[b][1], offsetof(EqBandFilter, ef_MeterFlag)), 0);
    }
    EXPECT_EQ(track.mt_EqFilters[0][0].ef_MeterFlag, 1);
    // A cut is twice as wide as a boost of the same Q: -6 dB, Q 2 at 1000 Hz has width 1000 Hz.
    EXPECT_FLOAT_EQ(track.mt_EqFilters[0][0].ef_K2, static_cast<float>(std::exp(-6.28318 * 1000.0 / kEqRate)));
    // A boost has width frequency / Q, here 8000 / 2 = 4000 Hz, which makes the coefficient about
    // 0.566.
    EXPECT_FLOAT_EQ(track.mt_EqFilters[2][0].ef_K2, static_cast<float>(std::exp(-6.28318 * 4000.0 / kEqRate)));
    // The 0 dB band is a section of unity response.
    EXPECT_NEAR(track.mt_EqFilters[1][0].ef_Gain, 1.0f, 1e-3f);

    // Measuring on copies keeps the track's own blocks unchanged. Their history is cleared first
    // because the 0.25, 0.5 and 0.75 planted above would otherwise leak into the output.
    EqBandFilter bands[3] = {track.mt_EqFilters[0][0], track.mt_EqFilters[1][0], track.mt_EqFilters[2][0]};
    for (EqBandFilter& b : bands)
        ClearEqBandHistory(b);
    EXPECT_NEAR(MixerBandGainDb(bands, 1000.0), -6.0, 0.3);
    for (EqBandFilter& b : bands)
        ClearEqBandHistory(b);
    EXPECT_NEAR(MixerBandGainDb(bands, 8000.0), 6.0, 0.3);
}

TEST_F(EqEffectTest, MasterBlocksAndNoRateLeaveTheRecordAlone)
{
    MixMaster master{};
    master.mm_Eq.eq_Band[0] = {12.0f, 1000.0f, 1.0f};
    master.mm_Eq.eq_Band[1] = {0.0f, 1000.0f, 1.0f};
    master.mm_Eq.eq_Band[2] = {0.0f, 16000.0f, 1.0f};
    const MixMaster before = master;
    // A rate of 0 gives nothing to compute coefficients from, so the blocks must stay byte for
    // byte as they were.
    ComputeChannelEqCurve(&master, 0);
    EXPECT_EQ(std::memcmp(&master.mm_EqFilters, &before.mm_EqFilters, sizeof master.mm_EqFilters), 0);
    ComputeChannelEqCurve(&master, 44100);
    EqBandFilter bands[3] = {master.mm_EqFilters[0], master.mm_EqFilters[1], master.mm_EqFilters[2]};
    EXPECT_NEAR(MixerBandGainDb(bands, 1000.0), 12.0, 0.3);
    for (EqBandFilter& b : bands)
        ClearEqBandHistory(b);
    EXPECT_NEAR(MixerBandGainDb(bands, 20000.0), 0.0, 0.3);
}

} // namespace
