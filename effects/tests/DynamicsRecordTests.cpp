// The dynamics processor on channel records: in place and to another position against the
// processor on the same values, a pair of records sharing one gain, and the test output that
// leaves the record alone.
#include "effects/DynamicsProcess.h"

#include "store/SampleInfo.h"
#include "store/VPointer.h"
#include "effects/tests/ValueRecords.h"
#include "store/testing/StoreFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

// Runs DynamicsProcess on stored records and compares the result with DynamicsProcessValues on the
// same numbers held in memory. Each side gets its own parameter struct, because a run changes the
// gain kept there. The tests cover writing in place, writing to another position, two records
// under one gain, and the test output, which must not touch the record.
class DynamicsRecordTest : public StoreFixture {
protected:
    // Gives each record of a test its own file name.
    int made = 0;
    SampleInfo* Record(const std::vector<float>& values)
    {
        return MakeValueRecord(folder, "Dyn" + std::to_string(made++) + ".RAP", values);
    }
    static std::vector<float> Read(SampleInfo* record) { return ReadValueRecord(record); }
    // Stretches of 3000 samples alternate between amplitudes 2000 and 30000, below and above the
    // -20 dB threshold (about 3277), so the gain keeps moving. Whole numbers let an untouched
    // record be compared exactly.
    static std::vector<float> Burst(int n)
    {
        std::vector<float> v(n);
        for (int i = 0; i < n; ++i)
            v[i] = std::round(static_cast<float>((i / 3000 % 2 ? 30000.0 : 2000.0) * std::sin(i * 0.05)));
        return v;
    }
    static DynamicsParams Compressor()
    {
        DynamicsParams p;
        p.dp_Type = DYN_COMPRESSOR;
        p.dp_Threshold = -20.0f;
        p.dp_Ratio = 4.0f;
        p.dp_Attack = 5.0f;
        p.dp_Release = 50.0f;
        return p;
    }
};

TEST_F(DynamicsRecordTest, InPlaceAndElsewhereMatchTheValues)
{
    const auto in = Burst(20000);
    std::vector<float> expect(in.begin() + 1000, in.begin() + 16000);
    DynamicsParams ref = Compressor();
    DynamicsProcessValues(ref, expect, {}, 1, 44100.0, 32767.0);

    SampleInfo* s = Record(in);
    ASSERT_NE(s, nullptr);
    ContinueFlag = 1;
    DynamicsParams p = Compressor();
    ASSERT_EQ(DynamicsProcess(p, s, nullptr, 1000, 15000, 1000, nullptr, 44100.0), 1);
    // Equal final gains show that the record run went through the same blocks as the reference,
    // not just similar samples.
    EXPECT_FLOAT_EQ(p.dp_Gain, ref.dp_Gain);
    auto out = Read(s);
    for (int i = 0; i < 20000; ++i) {
        const double want = i >= 1000 && i < 16000 ? expect[i - 1000] : in[i];
        ASSERT_NEAR(out[i], want, 1.0) << i;
    }

    // To a stretch that does not overlap the source: the source stays as it was.
    SampleInfo* t = Record(in);
    ASSERT_NE(t, nullptr);
    DynamicsParams q = Compressor();
    // Reads 1000 to 5999 and writes 12000 to 16999; the samples on either side must stay exactly
    // as they were.
    ASSERT_EQ(DynamicsProcess(q, t, nullptr, 1000, 5000, 12000, nullptr, 44100.0), 1);
    std::vector<float> part(in.begin() + 1000, in.begin() + 6000);
    DynamicsParams ref2 = Compressor();
    DynamicsProcessValues(ref2, part, {}, 1, 44100.0, 32767.0);
    out = Read(t);
    for (int i = 0; i < 12000; ++i)
        ASSERT_EQ(out[i], in[i]) << i;
    for (int i = 12000; i < 17000; ++i)
        ASSERT_NEAR(out[i], part[i - 12000], 1.0) << i;
    for (int i = 17000; i < 20000; ++i)
        ASSERT_EQ(out[i], in[i]) << i;
}

TEST_F(DynamicsRecordTest, PairSharesTheGainOfBothPeaks)
{
    std::vector<float> quiet(5000, 1000.0f), loud(5000, 1000.0f);
    for (int i = 2000; i < 2200; ++i)
        loud[i] = 32000.0f;
    SampleInfo* a = Record(quiet);
    SampleInfo* b = Record(loud);
    ASSERT_TRUE(a && b);
    DynamicsParams p;
    p.dp_Type = DYN_LIMITER;
    p.dp_Threshold = -12.0f;
    p.dp_Attack = p.dp_Release = 2.0f;
    ContinueFlag = 1;
    ASSERT_EQ(DynamicsProcess(p, a, b, 0, 5000, 0, nullptr, 44100.0), 1);
    const auto oa = Read(a), ob = Read(b);
    // The tolerance allows for rounding: one unit in a sample of 1000 is already 1e-3 of gain.
    for (int i = 0; i < 5000; ++i)
        ASSERT_NEAR(oa[i] / 1000.0, ob[i] / loud[i], 1.5e-3) << i;
    // The limit of -12 dB is about 8231, so the peak of 32000 needs a gain near 0.257, which takes
    // the quiet record to about 257.
    EXPECT_LT(oa[2100], 300.0f);
    EXPECT_NEAR(oa[0], 1000.0f, 1.0f);
}

TEST_F(DynamicsRecordTest, TestOutputOnlyReads)
{
    const auto in = Burst(6000);
    SampleInfo* s = Record(in);
    ASSERT_NE(s, nullptr);
    std::vector<float> values = in;
    std::vector<int16_t> expect(6000), out(6000, 0);
    DynamicsParams ref = Compressor();
    DynamicsProcessValues(ref, values, {}, 1, 44100.0, 32767.0, expect);
    DynamicsParams p = Compressor();
    ASSERT_EQ(DynamicsProcess(p, s, nullptr, 0, 6000, 0, out.data(), 44100.0), 1);
    EXPECT_EQ(out, expect);
    EXPECT_EQ(Read(s), in);
    // A range running past the end is cut there.
    std::vector<int16_t> tail(6000, 7);
    // Only 1000 of the 4000 samples asked for exist, so the buffer's prefilled 7 must survive from
    // index 1000 on, and the call still returns 1.
    DynamicsParams r = Compressor();
    ASSERT_EQ(DynamicsProcess(r, s, nullptr, 5000, 4000, 5000, tail.data(), 44100.0), 1);
    EXPECT_EQ(tail[1000], 7);
}

} // namespace
