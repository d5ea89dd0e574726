// The equaliser over channel records: in place on a 16-bit record against the kernel on the
// same values, a volume change without sections, nothing written without either, the test
// buffer, and an interleaved pair.
#include "effects/EqRange.h"

#include "effects/EqKernel.h"
#include "store/SampleInfo.h"
#include "store/VPointer.h"
#include "effects/tests/ValueRecords.h"
#include "store/testing/StoreFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace {

// Each test writes a float vector into a fresh record, runs EqProcessRange with that record as
// source and destination, and reads it back for comparison. Expected values come from
// EqProcessValues on a separate kernel or from plain arithmetic. A result of 1 means success, and
// the data is only compared after that check.
class EqRangeTest : public StoreFixture {
protected:
    SampleInfo* Record(const std::vector<float>& values, bool stereo)
    {
        return MakeValueRecord(folder, "Eq.RAP", values, 16, stereo);
    }
    static std::vector<float> Read(SampleInfo* record) { return ReadValueRecord(record); }
    // Values are rounded to whole numbers so that a 16-bit record holds them exactly; that is what
    // lets untouched samples be compared with ASSERT_EQ.
    static std::vector<float> Sine(int n, double f, double amp)
    {
        std::vector<float> v(n);
        for (int i = 0; i < n; ++i)
            v[i] = static_cast<float>(std::round(amp * std::sin(2.0 * std::numbers::pi * f * i / 44100.0)));
        return v;
    }
};

TEST_F(EqRangeTest, InPlaceMatchesTheKernel)
{
    const auto in = Sine(10000, 1000.0, 4000.0);
    SampleInfo* s = Record(in, false);
    ASSERT_NE(s, nullptr);
    EqParams p;
    // A 12 dB boost at the sine's own frequency lifts 4000 to about 15900, which still fits 16
    // bits, so clamping plays no part in the comparison.
    AddEqSection(p, 1000.0f, 1.0f, 12.0f);
    ComputeEqResponse(p, 44100);
    EqKernel k;
    ContinueFlag = 1;
    ASSERT_EQ(EqProcessRange(p, k, s, s, 100, 9000, 100, nullptr, true), 1);
    EqKernel ref;
    EqFilter(p, ref, true);
    // The reference starts cold at sample 100, so the range must not be influenced by samples 0 to
    // 99. It holds 8900 values, and expect[0] belongs to out[100].
    std::vector<float> expect(in.begin() + 100, in.begin() + 9000);
    EqProcessValues(p, ref, expect, expect, 1);
    const auto out = Read(s);
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(out[i], in[i]) << i;
    for (int i = 100; i < 9000; ++i)
        ASSERT_NEAR(out[i], expect[i - 100], 1.0) << i;
    // The range end is exclusive: sample 8999 is filtered, sample 9000 must come back bit for bit.
    for (int i = 9000; i < 10000; ++i)
        ASSERT_EQ(out[i], in[i]) << i;
}

TEST_F(EqRangeTest, VolumeAloneIsAppliedAndNothingElseWritesNothing)
{
    const auto in = Sine(2000, 300.0, 10000.0);
    SampleInfo* s = Record(in, false);
    ASSERT_NE(s, nullptr);
    EqParams p; // three gains at 0 dB: no sections
    EqKernel k;
    ContinueFlag = 1;
    ASSERT_EQ(EqProcessRange(p, k, s, s, 0, 2000, 0, nullptr, true), 1);
    // Exact equality, not a tolerance: even a rewrite that moved a value by one step would fail
    // here.
    EXPECT_EQ(Read(s), in);
    p.ep_Volume = 0.5f;
    ASSERT_EQ(EqProcessRange(p, k, s, s, 0, 2000, 0, nullptr, true), 1);
    const auto out = Read(s);
    for (int i = 0; i < 2000; ++i)
        ASSERT_NEAR(out[i], in[i] * 0.5f, 1.0) << i;
}

TEST_F(EqRangeTest, TestBufferLeavesTheRecordAlone)
{
    const auto in = Sine(1000, 5000.0, 20000.0);
    SampleInfo* s = Record(in, false);
    ASSERT_NE(s, nullptr);
    EqParams p;
    p.ep_Volume = 2.0f;
    EqKernel k;
    // The buffer has room for exactly 700 - 200 samples, and its index 0 takes record sample 200.
    std::vector<int16_t> buffer(500, 7);
    ASSERT_EQ(EqProcessRange(p, k, s, s, 200, 700, 0, buffer.data(), false), 1);
    // Doubling 20000 gives 40000, so the peaks reach the clamp, which is symmetric at -32767
    // rather than -32768. Doubled whole numbers need no rounding, hence the exact comparison.
    for (int i = 0; i < 500; ++i)
        ASSERT_EQ(buffer[i], static_cast<int16_t>(std::clamp(in[200 + i] * 2.0f, -32767.0f, 32767.0f))) << i;
    EXPECT_EQ(Read(s), in);
}

TEST_F(EqRangeTest, InterleavedPairFiltersEachChannelInItself)
{
    const auto l = Sine(3000, 800.0, 5000.0);
    const auto r = Sine(3000, 6000.0, 3000.0);
    std::vector<float> both(6000);
    for (int i = 0; i < 3000; ++i) {
        both[2 * i] = l[i];
        both[2 * i + 1] = r[i];
    }
    SampleInfo* s = Record(both, true);
    ASSERT_NE(s, nullptr);
    EqParams p;
    // The cut sits on the left channel's 800 Hz, taking 5000 down to about 1600, while the right
    // channel's 6000 Hz is hardly touched. A mix-up of the channels would therefore be far outside
    // the tolerance.
    AddEqSection(p, 800.0f, 1.5f, -10.0f);
    ComputeEqResponse(p, 44100);
    EqKernel k;
    ContinueFlag = 1;
    // The range counts single values, not pairs: 3000 pairs are 6000 values.
    ASSERT_EQ(EqProcessRange(p, k, s, s, 0, 6000, 0, nullptr, true), 1);
    std::vector<float> el = l, er = r;
    EqKernel ref;
    EqFilter(p, ref, true);
    EqProcessValues(p, ref, el, el, 1);
    // The kernel is used a second time, so it is set up again first; otherwise the left channel's
    // history would run into the right channel's reference.
    EqFilter(p, ref, true);
    EqProcessValues(p, ref, er, er, 1);
    const auto out = Read(s);
    for (int i = 0; i < 3000; ++i) {
        ASSERT_NEAR(out[2 * i], el[i], 1.0) << i;
        ASSERT_NEAR(out[2 * i + 1], er[i], 1.0) << i;
    }
}

} // namespace
