// The band-split block routines: ring delays, the FIR against a direct convolution, the exact
// split (low + complement = delayed input), band alignment, the sums, and the block reader and
// writer in buffer and record modes.
#include "engine/kernels/BandBlocks.h"

#include <gtest/gtest.h>

#include <array>
#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>
#include <vector>

#include "store/testing/StoreFixture.h"
#include "store/SampleOps.h"

namespace {

// Fills with whole numbers, inclusive of both ends, because a float holds integers of this size
// exactly; that lets most tests here compare with EXPECT_EQ. `values` counts floats, so an
// interleaved stereo block needs 2 * frames. A seed repeats its sequence, and different seeds keep
// blocks distinguishable.
std::vector<float> IntegerNoise(int32_t values, uint32_t seed, int32_t amplitude = 30000)
{
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int32_t> dist(-amplitude, amplitude);
    std::vector<float> v(values);
    for (float& x : v)
        x = static_cast<float>(dist(rng));
    return v;
}

// A filter over its own storage.
struct OwnedFilter {
    // Zeroed histories mean that the filter starts as if silence had come before. The arrays are
    // declared ahead of `filter`, which stores their addresses; a copied OwnedFilter would still
    // point into the arrays of the one it was copied from.
    std::array<float, kBandFilterFloats> taps{}, left{}, right{};
    BandFilter filter{taps.data(), 0, {left.data(), right.data()}};
    explicit OwnedFilter(const std::vector<float>& h)
    {
        SetBandFilterTaps(&filter, h.data(), static_cast<int32_t>(h.size()));
    }
};

// A smooth symmetric low-pass of any length (a windowed sinc), enough to exercise the filter.
std::vector<float> SincTaps(int32_t n, double cutoff)
{
    std::vector<float> h(n);
    const double centre = (n - 1) / 2.0;
    for (int32_t k = 0; k < n; ++k) {
        // For odd n the middle tap lands on t == 0, where the quotient would be 0/0 and its limit
        // 2 * cutoff is used; for even n, t is never 0. The window needs the same care at n == 1,
        // where n - 1 would be the divisor.
        const double t = k - centre;
        const double sinc = t == 0.0 ? 2.0 * cutoff : std::sin(2.0 * std::numbers::pi * cutoff * t) / (std::numbers::pi * t);
        const double window = n > 1 ? 0.54 - 0.46 * std::cos(2.0 * std::numbers::pi * k / (n - 1)) : 1.0;
        h[k] = static_cast<float>(sinc * window);
    }
    return h;
}

// Delays count frames while the buffers interleave two channels, so a delay of 3 frames shifts by
// 6 floats.
TEST(BandBlocksTest, DelayCarriesTheLastFramesOfThePreviousBlockIntoTheNext)
{
    constexpr int32_t frames = 16;
    std::vector<float> ring(2 * frames, 0.0f);
    const auto first = IntegerNoise(2 * frames, 1);
    const auto second = IntegerNoise(2 * frames, 2);
    std::vector<float> block = first;
    DelayFloatBlock(frames, block.data(), 3, ring.data(), 1.0f);
    for (int32_t k = 0; k < 6; ++k)
        EXPECT_EQ(block[k], 0.0f) << "the ring starts silent";
    for (int32_t k = 6; k < 2 * frames; ++k)
        EXPECT_EQ(block[k], first[k - 6]);
    // Same ring, no reset: the first 6 outputs must be first[26..31], stored during the previous
    // call. That call ran at gain 1, so the factor 2 on them shows that gain is applied as values
    // leave the ring.
    block = second;
    DelayFloatBlock(frames, block.data(), 3, ring.data(), 2.0f);
    for (int32_t k = 0; k < 6; ++k)
        EXPECT_EQ(block[k], 2.0f * first[2 * frames - 6 + k]) << "last three frames of the block before";
    for (int32_t k = 6; k < 2 * frames; ++k)
        EXPECT_EQ(block[k], 2.0f * second[k - 6]);

    std::vector<float> ring0(2 * frames, 0.0f);
    block = first;
    DelayFloatBlock(frames, block.data(), 0, ring0.data(), 2.0f);
    for (int32_t k = 0; k < 2 * frames; ++k)
        EXPECT_EQ(block[k], 2.0f * first[k]) << "a delay of 0 passes the block, times the gain";
}

// With a silent low band nothing is subtracted, so the output shows the delay and the gain alone.
// The first call only matters for what it leaves in the ring; its output is overwritten. At 5
// frames of delay, out[0] comes from a[30] and out[10] from b[0].
TEST(BandBlocksTest, ComplementOfASilentLowBandIsTheDelayedInput)
{
    constexpr int32_t frames = 20;
    std::vector<float> ring(2 * frames, 0.0f), out(2 * frames);
    const std::vector<float> silent(2 * frames, 0.0f);
    const auto a = IntegerNoise(2 * frames, 3), b = IntegerNoise(2 * frames, 4);
    ComplementBandBlock(frames, a.data(), silent.data(), out.data(), 5, ring.data(), 1.0f);
    ComplementBandBlock(frames, b.data(), silent.data(), out.data(), 5, ring.data(), 2.0f);
    for (int32_t k = 0; k < 2 * frames; ++k) {
        const float delayed = k < 10 ? a[2 * frames - 10 + k] : b[k - 10];
        EXPECT_EQ(out[k], 4.0f * delayed) << "gain 2 scales by its square";
    }
}

class FirKernelTest : public ::testing::TestWithParam<FirKernel> {};

// The filter of several blocks in a row against a direct convolution in double precision: the
// histories must join the blocks seamlessly, in every kernel.
TEST_P(FirKernelTest, FilterMatchesADirectConvolutionAcrossBlocks)
{
    // None of these lengths is a multiple of 4, so a kernel working on 4 or 8 floats at a time
    // always has a remainder. 1 tap needs no history at all, and 301 taps need more history than
    // one block of 203 frames supplies.
    for (const int32_t taps : {1, 2, 7, 25, 113, 301}) {
        const auto h = SincTaps(taps, 0.1);
        OwnedFilter f(h);
        constexpr int32_t frames = 203, blocks = 4;
        const auto signal = IntegerNoise(2 * frames * blocks, 5 + taps);
        std::vector<float> scratchA(frames + kBandFilterFloats), scratchB(frames);
        std::vector<float> out(signal.size());
        for (int32_t b = 0; b < blocks; ++b) {
            // Run the chosen kernel directly on each channel, as FirFilterBandBlock does.
            for (int c = 0; c < 2; ++c) {
                float* history = f.filter.bf_History[c];
                // The kernel reads one continuous line: taps - 1 older inputs, then the new frames
                // of this channel. That is why scratchA needs room beyond `frames`.
                std::copy(history, history + taps - 1, scratchA.begin());
                for (int32_t i = 0; i < frames; ++i)
                    scratchA[taps - 1 + i] = signal[2 * (b * frames + i) + c];
                FilterBandChannel(GetParam(), f.filter.bf_Taps, taps, scratchA.data(),
                                  scratchB.data(), frames);
                // Keeps the last taps - 1 inputs for the next block. With 301 taps the line holds
                // 503 values and 203..502 are kept: 97 come from the old history and 203 from this
                // block, so saving only the new frames would lose input.
                std::copy(scratchA.begin() + frames, scratchA.begin() + frames + taps - 1, history);
                for (int32_t i = 0; i < frames; ++i)
                    out[2 * (b * frames + i) + c] = scratchB[i];
            }
        }
        // Tracks the largest error over both channels, so that a failure is reported once per
        // length. The allowance grows with the number of products summed: 0.021 for 1 tap, 0.321
        // for 301.
        double worst = 0.0;
        for (int32_t n = 0; n < frames * blocks; ++n)
            for (int c = 0; c < 2; ++c) {
                double sum = 0.0;
                // Stopping at k <= n treats input before the first block as zero, matching the
                // zeroed histories. The taps are symmetric, so this comparison cannot tell whether
                // a kernel runs through them forwards or backwards.
                for (int32_t k = 0; k < taps && k <= n; ++k)
                    sum += double{h[k]} * signal[2 * (n - k) + c];
                worst = std::max(worst, std::fabs(sum - out[2 * n + c]));
            }
        // The band grid (1/256 at most) plus float rounding of sums near 30000.
        EXPECT_LT(worst, 0.02 + taps * 1e-3) << taps << " taps";
    }
}

INSTANTIATE_TEST_SUITE_P(Kernels, FirKernelTest,
                         ::testing::Values(FirKernel::Scalar, FirKernel::Sse, FirKernel::Avx2));

// Low-pass plus its complement is the input delayed by the filter's centre, exactly, for any
// taps and across blocks; gains of 2 scale each part by 4.
TEST(BandBlocksTest, LowPassPlusComplementIsTheExactlyDelayedInput)
{
    for (const int32_t taps : {1, 3, 47, 113, 1000}) {
        const auto h = SincTaps(taps, 0.02);
        OwnedFilter f(h);
        // The block is longer than the delay, so a delayed value comes from this block or the one
        // just before, never from further back. For 47 taps, frames is 124 and d is 23.
        const int32_t frames = taps + 77, d = taps / 2;
        std::vector<float> ring(2 * frames, 0.0f), low(2 * frames), high(2 * frames);
        std::vector<float> scratchA(frames + kBandFilterFloats), scratchB(frames);
        // Stands for the block before the first one; its zeros match the ring's silent start.
        std::vector<float> previous(2 * frames, 0.0f);
        for (int b = 0; b < 3; ++b) {
            const auto in = IntegerNoise(2 * frames, 100 * taps + b, 32767);
            FirFilterBandBlock(frames, in.data(), low.data(), scratchA.data(), scratchB.data(),
                               &f.filter, 1.0f);
            ComplementBandBlock(frames, in.data(), low.data(), high.data(), d, ring.data(), 1.0f);
            for (int32_t k = 0; k < 2 * frames; ++k) {
                // With 47 taps the first 46 floats come from previous[202..247], the rest from
                // in[0] onwards.
                const float delayed = k < 2 * d ? previous[2 * frames - 2 * d + k] : in[k - 2 * d];
                // No tolerance is allowed, so neither the subtraction nor this sum may round.
                // ASSERT leaves the test at the first mismatch instead of reporting thousands of
                // values.
                ASSERT_EQ(low[k] + high[k], delayed) << taps << " taps, block " << b << ", value " << k;
            }
            previous = in;
        }
    }
    const std::vector<float> h = {0.25f, 0.5f, 0.25f};
    // Two filters, because each call changes the history: with a shared one, the second run would
    // start from the tail of the first and differ by more than the gain. Multiplying by 4 is exact
    // in float, hence the exact comparison.
    OwnedFilter one(h), two(h);
    constexpr int32_t frames = 8;
    const auto in = IntegerNoise(2 * frames, 9);
    std::vector<float> a(2 * frames), b(2 * frames), sa(frames + kBandFilterFloats), sb(frames);
    FirFilterBandBlock(frames, in.data(), a.data(), sa.data(), sb.data(), &one.filter, 1.0f);
    FirFilterBandBlock(frames, in.data(), b.data(), sa.data(), sb.data(), &two.filter, 2.0f);
    for (int32_t k = 0; k < 2 * frames; ++k)
        EXPECT_EQ(b[k], 4.0f * a[k]);
}

class AlignBandDelaysTest : public ::testing::TestWithParam<int32_t> {};

// Seen as one stretch, previous, current and then silence move forward by o frames. With o = 5,
// previous[0] becomes prevStart[10], previous[14] becomes current[0], and lookahead[14] onwards is
// zero.
TEST_P(AlignBandDelaysTest, PreviousBlockMovesOnAndTheLookaheadGetsTheRest)
{
    constexpr int32_t frames = 12;
    const int32_t o = GetParam();
    const auto prevStart = IntegerNoise(2 * frames, 20), current = IntegerNoise(2 * frames, 21);
    // The 99 fill shows that the end of the look-ahead is really written with zeros and not just
    // left alone.
    std::vector<float> previous = prevStart, lookahead(2 * frames, 99.0f);
    std::vector<float> untouched(2 * frames, 7.0f);
    // Only the second band has all its buffers, and o is its offset. The first has a look-ahead
    // buffer but null previous and current pointers, so that buffer must keep its 7s.
    AlignBandDelays(frames, nullptr, previous.data(), nullptr, nullptr, nullptr, current.data(),
                    nullptr, nullptr, untouched.data(), lookahead.data(), nullptr, nullptr, 3, o, 5, 6);
    for (int32_t j = 0; j < 2 * frames; ++j) {
        const int32_t from = j + 2 * o;
        EXPECT_EQ(previous[j], from < 2 * frames ? prevStart[from] : current[from - 2 * frames]);
        EXPECT_EQ(lookahead[j], from < 2 * frames ? current[from] : 0.0f);
        EXPECT_EQ(untouched[j], 7.0f) << "an absent band is skipped";
    }
    if (o == 0) {
        EXPECT_EQ(previous, prevStart);
        EXPECT_EQ(lookahead, current);
    }
    if (o == frames) {
        EXPECT_EQ(previous, current);
        EXPECT_EQ(lookahead, std::vector<float>(2 * frames, 0.0f));
    }
}

// 12 equals `frames` in the test and is the largest offset the expectation can index; change the
// two together.
INSTANTIATE_TEST_SUITE_P(Offsets, AlignBandDelaysTest, ::testing::Values(0, 1, 5, 12));

TEST(BandBlocksTest, SumsFollowTheLayoutAndTheMonitor)
{
    constexpr int32_t frames = 4;
    // One decimal digit per band, so a sum names the bands in it: 111 is bands 1 to 3.
    const std::vector<float> b1(8, 1.0f), b2(8, 10.0f), b3(8, 100.0f), b4(8, 1000.0f);
    struct Case {
        int32_t layout;
        float expected;
    };
    // Layout n adds n + 1 bands for 1 to 3. Layouts 0 and 4 must leave the output as it was, which
    // the -1 fill reveals.
    for (const Case c : {Case{1, 11.0f}, Case{2, 111.0f}, Case{3, 1111.0f}, Case{0, -1.0f},
                         Case{4, -1.0f}}) {
        std::vector<float> out(8, -1.0f);
        SumMultibandBands(out.data(), b1.data(), b2.data(), b3.data(), b4.data(), frames, c.layout);
        EXPECT_EQ(out, std::vector<float>(8, c.expected)) << "layout " << c.layout;
    }
    std::vector<float> out(8, -1.0f);
    SumBands(out.data(), b1.data(), b2.data(), b3.data(), frames, 1, 0, 0);
    EXPECT_EQ(out, std::vector<float>(8, -1.0f)) << "single channel: untouched";
    SumBands(out.data(), b1.data(), b2.data(), b3.data(), frames, 0, 2, 1);
    EXPECT_EQ(out, b2) << "monitoring band 2";
    // The band number is still 2, but with the last argument 0 it is ignored and all three bands
    // are summed.
    SumBands(out.data(), b1.data(), b2.data(), b3.data(), frames, 0, 2, 0);
    EXPECT_EQ(out, std::vector<float>(8, 111.0f));
    std::vector<float> kept(8, -1.0f);
    SumBands(kept.data(), b1.data(), b2.data(), b3.data(), frames, 0, 4, 1);
    EXPECT_EQ(kept, std::vector<float>(8, -1.0f)) << "no such band to monitor";
}

TEST(BandBlocksTest, BufferModeScalesFloatsAndClipsSixteenBitsSymmetrically)
{
    const std::vector<int16_t> in16 = {-32768, 32767, 5, -7};
    std::vector<float> block(4);
    ReadFloatBlock(block.data(), nullptr, nullptr, 0, in16.data(), 1, 0, 0, 2, 0, 0, 0);
    EXPECT_EQ(block, (std::vector<float>{-32768.0f, 32767.0f, 5.0f, -7.0f}));
    // Float input is scaled by 32768 and not clipped on reading: 1.5 becomes 49152.
    const std::vector<float> inFloat = {0.5f, -1.0f, 1.5f, 0.0f};
    ReadFloatBlock(block.data(), nullptr, nullptr, 0, inFloat.data(), 1, 1, 0, 2, 0, 0, 0);
    EXPECT_EQ(block, (std::vector<float>{16384.0f, -32768.0f, 49152.0f, 0.0f}));

    // Covers both clip limits and the rounding: -32768 becomes -32767 because the range is
    // symmetric, while 1.9 and -1.9 become 1 and -1, truncated toward zero.
    const std::vector<float> source = {40000.0f, -40000.0f, -32768.0f, 32767.9f,
                                       1.9f,     -1.9f,     16384.0f,  65536.0f};
    std::vector<int16_t> out16(8);
    WriteFloatBlock(source.data(), nullptr, nullptr, 0, 0, 0, out16.data(), 1, 0, 0, 4, 0, 0, 0,
                    0.0f, 0);
    EXPECT_EQ(out16, (std::vector<int16_t>{32767, -32767, -32767, 32767, 1, -1, 16384, 32767}));
    std::vector<float> outFloat(8);
    WriteFloatBlock(source.data(), nullptr, nullptr, 0, 0, 0, outFloat.data(), 1, 1, 0, 4, 0, 0, 0,
                    0.0f, 0);
    EXPECT_EQ(outFloat[6], 0.5f);
    EXPECT_EQ(outFloat[7], 2.0f) << "no clipping on float output";
    WriteFloatBlock(source.data(), nullptr, nullptr, 0, 0, 0, out16.data(), 1, 0, 0, 4, 0, 0, 0,
                    -20.0f, 0);
    EXPECT_EQ(out16[6], 1638) << "gain in dB: a tenth of 16384, truncated";
}

class BandBlocksRecordTest : public StoreFixture {
protected:
    std::vector<SampleInfo*> samples;

    void TearDown() override
    {
        // The records go before the base class tears down, while the fixture they were created
        // under is still in place.
        for (SampleInfo* s : samples)
            DeleteOneSample(nullptr, s);
        StoreFixture::TearDown();
    }

    SampleInfo* Make(int32_t bits, int32_t frames, bool stereo)
    {
        NewProjektInfo request{};
        // np_Length counts single values, not frames, so a stereo record asks for twice as many.
        request.np_Length = stereo ? 2 * frames : frames;
        request.np_Bits = bits;
        request.np_Flags = MEM_RAM | (stereo ? MEM_STEREO : 0u);
        SampleInfo* s = CreateSample(&request, "", 0);
        // A failed creation is returned as null but not listed, so TearDown deletes only real
        // records; callers must check the result.
        if (s)
            samples.push_back(s);
        return s;
    }

    // `value` gets the index of the single value, so in a stereo record even indices are left and
    // odd ones right. The ASSERT returns from this helper only; the calling test carries on.
    static void Fill(SampleInfo* s, float (*value)(int32_t))
    {
        VPointer* p = CreateSamplePointer(s, 0, VP_WRITE, VP_HERE, 0);
        ASSERT_NE(p, nullptr);
        for (int32_t i = 0; i < s->si_Length; ++i) {
            PokeSample(p, value(i));
            // Steps only while another value follows, so the pointer never moves beyond the end of
            // the record.
            if (i + 1 < s->si_Length)
                GetNextSample(p);
        }
        FreeVPointer(p, VP_HERE);
    }
};

// Starts at 1, so that the first sample cannot be mistaken for silence. The largest value used,
// 200, fits 16 bits.
float Ramp(int32_t i)
{
    return static_cast<float>(i + 1);
}

TEST_F(BandBlocksRecordTest, ReaderGivesSilenceBeforeTheStartAndStopsAtTheLimit)
{
    SampleInfo* s = Make(16, 100, true);
    ASSERT_TRUE(s);
    ASSERT_EQ(s->si_Channels, 2);
    Fill(s, &Ramp);
    std::vector<float> block(60, -5.0f);
    ReadFloatBlock(block.data(), s, nullptr, 100, nullptr, 0, 0, 0, 30, -10, 0, 1);
    for (int32_t k = 0; k < 20; ++k)
        EXPECT_EQ(block[k], 0.0f) << "ten silent frames before the first sample";
    for (int32_t k = 20; k < 60; ++k)
        EXPECT_EQ(block[k], Ramp(k - 20));

    std::vector<float> tail(60, -5.0f);
    // Starting at frame 90 with the limit at 100, only 10 of the 30 frames exist. They are the
    // values from index 180 on, as two values make a frame.
    ReadFloatBlock(tail.data(), s, nullptr, 100, nullptr, 0, 0, 0, 30, 90, 0, 1);
    for (int32_t k = 0; k < 20; ++k)
        EXPECT_EQ(tail[k], Ramp(180 + k));
    for (int32_t k = 20; k < 60; ++k)
        EXPECT_EQ(tail[k], -5.0f) << "frames at the limit leave the destination as it was";

    std::vector<float> withSource(4, -5.0f);
    // Its content is not read here: a non-null pointer with the buffer flag at 0 is enough to make
    // the reader ignore the position of -10.
    const float memory[1] = {0.0f};
    ReadFloatBlock(withSource.data(), s, nullptr, 100, memory, 0, 0, 0, 2, -10, 0, 1);
    EXPECT_EQ(withSource, (std::vector<float>{1.0f, 2.0f, 3.0f, 4.0f}))
        << "with a memory source the record is read from its start at once";
}

TEST_F(BandBlocksRecordTest, WriterSkipsToItsBeginAndRoundTripsFloatRecords)
{
    SampleInfo* left = Make(32, 50, false);
    SampleInfo* right = Make(32, 50, false);
    ASSERT_TRUE(left && right);
    constexpr int32_t frames = 20;
    const auto source = IntegerNoise(2 * frames, 30);
    // Frames 5..9 are skipped, 10..19 written, 20..24 dropped at the write end.
    WriteFloatBlock(source.data(), left, right, 20, 10, 50, nullptr, 0, 0, 0, frames, 5, 0, 0,
                    0.0f, 1);
    std::vector<float> back(2 * 50, -5.0f);
    ReadFloatBlock(back.data(), left, right, 50, nullptr, 0, 0, 0, 50, 0, 0, 1);
    for (int32_t p = 0; p < 50; ++p) {
        // The block starts at record frame 5, so record frame p takes source frame p - 5: frame 10
        // gets source[10] and source[11]. Frames outside 10..19 must still hold the zeros of a new
        // record.
        const bool written = p >= 10 && p < 20;
        EXPECT_EQ(back[2 * p], written ? source[2 * (p - 5)] : 0.0f) << "left at " << p;
        EXPECT_EQ(back[2 * p + 1], written ? source[2 * (p - 5) + 1] : 0.0f) << "right at " << p;
    }

    // With a memory target the samples go there from the first frame on, even though the write
    // range is 0 to 0. The source stays within 30000, so the clamp in the expectation never takes
    // effect.
    std::vector<int16_t> memory(2 * frames);
    WriteFloatBlock(source.data(), left, right, 0, 0, 0, memory.data(), 0, 0, 0, frames, 0, 0, 0,
                    0.0f, 1);
    for (int32_t k = 0; k < 2 * frames; ++k)
        EXPECT_EQ(memory[k], static_cast<int16_t>(std::clamp(source[k], -32768.0f, 32767.0f)));
}

} // namespace
