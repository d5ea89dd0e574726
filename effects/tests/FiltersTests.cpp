// The filter command's three filters: the fixed sequences of the low- and high-pass on a
// constant input, their steady states against the closed forms, the band-pass against its
// analytic response, clamping, 8-bit data and interleaved channels.
#include "effects/Filters.h"

#include "store/SampleInfo.h"
#include "store/VPointer.h"
#include "effects/tests/ValueRecords.h"
#include "store/testing/StoreFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

namespace {

// The tests run the filters at one rate, first on plain vectors and then on records. A setup call
// puts the coefficients into a FilterState, and the filter then carries its history in that same
// state, so a fresh run needs a fresh state. FilterValues16 takes settings instead of states and
// applies the selected filters. The record tests use it as their reference for FilterRecord.
constexpr double kRate = 44100.0;

std::vector<int16_t> Constant(size_t n, int16_t v)
{
    return std::vector<int16_t>(n, v);
}

TEST(Filters, LowPassOnConstantRisesToItsClosedForm)
{
    // One state per channel; with a channel count of 1 only the first is set up and used.
    FilterState st[2]{};
    LowPassSetup(st[0], kRate, 4000.0);
    auto v = Constant(4000, 1000);
    LowPass16(st, v, 1, -32768, 32767);
    EXPECT_EQ(v[0], 455);
    // The outputs are cut to integers but the history keeps its fraction: 455.92 + 0.8 * 455.92 =
    // 820.66. Feeding back the stored 455 would give 819.
    EXPECT_EQ(v[1], 820);
    EXPECT_EQ(v[2], 1112);
    const double w = 2.0 * std::numbers::pi * 4000.0 / kRate;
    const double a = std::exp(w / kRate);
    // The fixed point of y = 0.8 w x + 0.8 a y. Since a is barely above 1, the gain is close to 4
    // w, about 2.28.
    const double settled = 0.8 * w / (1.0 - 0.8 * a) * 1000.0;
    EXPECT_EQ(v.back(), static_cast<int16_t>(std::trunc(settled)));
    EXPECT_EQ(v.back(), 2279);
}

TEST(Filters, HighPassOnConstantDecaysByItsFactor)
{
    FilterState st[2]{};
    HighPassSetup(st[0], kRate, 1000.0);
    auto v = Constant(200, 1000);
    HighPass16(st, v, 1, -32768, 32767);
    const std::vector<int16_t> head(v.begin(), v.begin() + 4);
    // The first output is 1000 k with k just under 0.8, so 799.997 is stored as 799. After that
    // the constant input adds nothing and each output is the unrounded one before it times k.
    EXPECT_EQ(head, (std::vector<int16_t>{799, 639, 511, 409}));
    const double k = 0.8 * std::exp(-2.0 * std::numbers::pi * 1000.0 / kRate / kRate);
    double y = 1000.0 * k;
    for (size_t i = 1; i < v.size(); ++i)
        y *= k;
    EXPECT_EQ(v.back(), static_cast<int16_t>(std::trunc(y)));
    EXPECT_EQ(v.back(), 0);
}

TEST(Filters, LowPassClampsInsteadOfWrapping)
{
    FilterState st[2]{};
    LowPassSetup(st[0], kRate, 4000.0);
    // 20000 would settle near 45600. The sixth output is the first beyond the limit, at about
    // 33640; a wrapped value would be negative, which the loop below catches.
    auto v = Constant(100, 20000);
    LowPass16(st, v, 1, -32768, 32767);
    EXPECT_EQ(v.back(), 32767);
    for (int16_t x : v)
        EXPECT_GT(x, 0);

    std::vector<int8_t> b(100, 100);
    // The 8-bit run gets its own states, because st still holds the history of the loud run above.
    FilterState s8[2]{};
    LowPassSetup(s8[0], kRate, 4000.0);
    LowPass8(s8, b, 1, -128, 127);
    EXPECT_EQ(b[0], 45); // trunc(0.8 * w * 100)
    EXPECT_EQ(b.back(), 127);
}

// Steady-state amplitude of a sine through the band-pass against |a0 / (1 + b1 z^-1 + R z^-2)|.
class BandPassResponse : public testing::TestWithParam<double> {};

TEST_P(BandPassResponse, MatchesTheResonatorsResponse)
{
    const double f = GetParam();
    const double centre = 2000.0, width = 1000.0;
    FilterState st[2]{};
    BandPassSetup(st[0], kRate, centre, width);

    const double pi = 3.141592654;
    const double r = std::exp(-2.0 * pi * width / kRate);
    const double w0 = 2.0 * pi * centre / kRate;
    const double b1 = -4.0 * r * std::cos(w0) / (1.0 + r);
    // Recomputed here from centre and width, so the test also checks the coefficients that
    // BandPassSetup stores.
    const double a0 = std::sqrt((1.0 - r) * ((1.0 + r) * (1.0 + r) - b1 * b1) / (1.0 + r));
    const std::complex<double> z1 = std::polar(1.0, -2.0 * std::numbers::pi * f / kRate);
    const double gain = a0 / std::abs(1.0 + b1 * z1 + r * z1 * z1);

    const int n = 8820;
    // At the centre the gain is about 3.85, so an amplitude of 5000 peaks near 19300 and the clamp
    // does not disturb the measurement.
    std::vector<int16_t> v(n);
    for (int i = 0; i < n; ++i)
        v[i] = static_cast<int16_t>(std::lround(5000.0 * std::sin(2.0 * std::numbers::pi * f * i / kRate)));
    BandPass16(st, v, 1, -32768, 32767);
    int peak = 0;
    // Only the second half is searched, when the onset has died away. The tolerance of 1 percent
    // covers peaks that fall between samples, the extra 2 the rounding.
    for (int i = n / 2; i < n; ++i)
        peak = std::max(peak, std::abs(int(v[i])));
    EXPECT_NEAR(peak, 5000.0 * gain, 5000.0 * gain * 0.01 + 2.0) << f;
}

TEST(Filters, BandPassClampsInsteadOfWrapping)
{
    // The resonator's gain at its centre is almost 4: a 10000 sine would reach about 38500. The
    // history keeps the unclamped outputs; only the stored values are clamped.
    FilterState st[2]{};
    BandPassSetup(st[0], kRate, 2000.0, 1000.0);
    // Copied before the filter runs; only the coefficients are needed, as the loop below keeps its
    // own history.
    const FilterState c = st[0];
    std::vector<int16_t> v(4410);
    for (size_t i = 0; i < v.size(); ++i)
        v[i] = static_cast<int16_t>(std::lround(10000.0 * std::sin(2.0 * std::numbers::pi * 2000.0 * i / kRate)));
    const auto in = v;
    BandPass16(st, v, 1, -32768, 32767);
    double y1 = 0.0, y2 = 0.0;
    int clamped = 0;
    for (size_t i = 0; i < v.size(); ++i) {
        // The same recursion in unclamped doubles. y2 must take the old y1 before y1 is
        // overwritten, and clamping comes last so that it never enters the history.
        const double y = c.fs_A0 * in[i] - c.fs_B1 * y1 - c.fs_R * y2;
        y2 = y1;
        y1 = y;
        const double expect = std::clamp(std::trunc(y), -32768.0, 32767.0);
        clamped += expect != std::trunc(y);
        ASSERT_EQ(v[i], expect) << i;
    }
    // Makes sure that the clamp was really exercised; without this the test would also pass on a
    // quiet signal.
    EXPECT_GT(clamped, 100);
}

// The centre itself, two frequencies below it and two above.
INSTANTIATE_TEST_SUITE_P(Frequencies, BandPassResponse,
                         testing::Values(300.0, 1000.0, 2000.0, 4000.0, 12000.0));

TEST(Filters, InterleavedChannelsAreFilteredIndependently)
{
    FilterSettings s;
    s.fi_PassSelect = kPassLow | kPassBand | kPassHigh;
    std::vector<int16_t> left(500), right(500), both(1000);
    for (int i = 0; i < 500; ++i) {
        // The left channel jumps about between -10000 and 9999 while the right is a smooth sine,
        // so any crosstalk would break the exact comparison.
        left[i] = static_cast<int16_t>((i * 7919) % 20000 - 10000);
        right[i] = static_cast<int16_t>(3000 * std::sin(i * 0.3));
        both[2 * i] = left[i];
        both[2 * i + 1] = right[i];
    }
    // No state is passed in, so the three calls start without history and can be compared with
    // each other.
    FilterValues16(s, kRate, left, 1, -32768, 32767);
    FilterValues16(s, kRate, right, 1, -32768, 32767);
    FilterValues16(s, kRate, both, 2, -32768, 32767);
    for (int i = 0; i < 500; ++i) {
        ASSERT_EQ(both[2 * i], left[i]) << i;
        ASSERT_EQ(both[2 * i + 1], right[i]) << i;
    }
}

TEST(Filters, NoFilterSelectedLeavesTheDataAlone)
{
    auto v = Constant(10, 1234);
    // A constant would show any of the filters: the low-pass raises it and the high-pass lets it
    // decay.
    FilterValues16(FilterSettings{}, kRate, v, 1, -32768, 32767);
    EXPECT_EQ(v, Constant(10, 1234));
}

} // namespace

// On channel records: the same results as the value kernels, 4-byte records untouched.

namespace {

class FilterRecordTest : public StoreFixture {
protected:
    SampleInfo* Record(const std::vector<float>& values, int bits, bool stereo)
    {
        return MakeValueRecord(folder, "Filter.RAP", values, bits, stereo);
    }
    static std::vector<float> Read(SampleInfo* record) { return ReadValueRecord(record); }
};

TEST_F(FilterRecordTest, StereoRecordMatchesTheValueKernels)
{
    std::vector<float> in(12000);
    // Odd and even positions get different frequencies, which gives the two channels of the pair
    // different signals.
    for (size_t i = 0; i < in.size(); ++i)
        in[i] = static_cast<float>(std::round(9000.0 * std::sin(i * (i % 2 ? 0.11 : 0.02))));
    SampleInfo* s = Record(in, 16, true);
    ASSERT_NE(s, nullptr);
    FilterSettings f;
    f.fi_PassSelect = kPassBand | kPassLow | kPassHigh;
    ContinueFlag = 1;
    // Start and end count single values, and 200 is even, so the range begins on a left value.
    // Values outside it stay in expect as they were and are compared too.
    FilterRecord(f, kRate, s, 200, 11000);
    std::vector<int16_t> expect(in.begin(), in.end());
    FilterValues16(f, kRate, std::span<int16_t>(expect.data() + 200, 11000 - 200), 2, -32768, 32767);
    const auto out = Read(s);
    for (size_t i = 0; i < in.size(); ++i)
        ASSERT_EQ(out[i], expect[i]) << i;
}

TEST_F(FilterRecordTest, FloatRecordsAreLeftAlone)
{
    // The fractions are exact in binary, so the values can be compared for equality.
    const std::vector<float> in{5000.5f, -2500.25f, 125.0f, 0.0f};
    SampleInfo* s = Record(in, 24, false); // held as floats in memory
    ASSERT_NE(s, nullptr);
    // The width is what this test depends on: were the record held as 16-bit integers, it would be
    // filtered.
    ASSERT_EQ(s->si_BytesPerSample, 4);
    FilterSettings f;
    f.fi_PassSelect = kPassBand | kPassLow | kPassHigh;
    FilterRecord(f, kRate, s, 0, 4);
    EXPECT_EQ(Read(s), in);
}

} // namespace
