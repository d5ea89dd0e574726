// The sample kernels against values worked out by hand or computed independently: resamplers at
// unit and half speed and across calls, saturating mixes with pan, the 32.32 gain ramp, reverse
// and shift routines in every layout, and the output converters' roundings.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "store/Dither.h"
#include "engine/kernels/Kernels.h"
#include "engine/play/Units.h"
#include "store/Settings.h"

namespace {

// Fills interleaved samples with a fixed sawtooth from -30000 to 29999, so neighbours differ
// widely and a kernel that skips, repeats or swaps a sample shows up. Sample 0 is -30000, sample 1
// is -22081, and sample 8 has wrapped: 63352 % 60000 - 30000 = -26648.
std::vector<int16_t> Ramp16(int frames, int channels)
{
    std::vector<int16_t> v(static_cast<size_t>(frames * channels));
    for (size_t i = 0; i < v.size(); ++i)
        v[i] = static_cast<int16_t>((static_cast<int>(i) * 7919) % 60000 - 30000);
    return v;
}

// The 16.16 interpolation of a continuous stream, computed from the stream's index arithmetic
// rather than the kernel's pointer walk; x[-1] is the silence before the start.
int32_t Expected(const std::vector<int32_t>& x, int64_t k, uint32_t step)
{
    // The position is advanced before the frame is computed, hence k + 1. At step 32768, frame 0
    // lies halfway between the silence and x[0], and frame 1 has index 1 with fraction 0, which is
    // x[0] itself. x[idx] is read even when the fraction is 0, so the stream must reach one frame
    // past the last position.
    const uint64_t total = static_cast<uint64_t>(k + 1) * step;
    const int64_t idx = static_cast<int64_t>(total >> 16);
    const int64_t frac = static_cast<int64_t>(total & 0xFFFF);
    const int64_t prev = idx == 0 ? 0 : x[static_cast<size_t>(idx - 1)];
    const int64_t next = x[static_cast<size_t>(idx)];
    const int64_t d = (next - prev) * frac;
    // Rounds towards minus infinity, as an arithmetic shift by 16 would: d = -1 gives -(65536 /
    // 65536) = -1, where plain division would give 0.
    return static_cast<int32_t>(prev + (d >= 0 ? d / 65536 : -((-d + 65535) / 65536)));
}

TEST(Kernels, UnitSpeedReproducesTheSourceFrameForFrame)
{
    const auto src = Ramp16(300, 2);
    std::vector<int16_t> out(600, 0);
    PU unit{};
    unit.pu_Kernel = KERNEL_16;
    // The count passed is twice the number of output frames, for stereo here and for mono in the
    // next test alike, and the return value is the number of source frames consumed.
    EXPECT_EQ(ResampleInterp(&unit, out.data(), src.data(), 200 * 2, 1.0, 2), 200);
    for (int i = 0; i < 400; ++i)
        ASSERT_EQ(out[static_cast<size_t>(i)], src[static_cast<size_t>(i)]) << i;
}

TEST(Kernels, HalfSpeedInterpolatesAcrossCallsLikeOneStream)
{
    for (int kernel : {KERNEL_16, KERNEL_PACKED24, KERNEL_32}) {
        SCOPED_TRACE(kernel);
        const int frames = 500;
        std::vector<int32_t> x(frames);
        for (int i = 0; i < frames; ++i)
            x[static_cast<size_t>(i)] = kernel == KERNEL_16 ? (i * 7919) % 60000 - 30000
                                        : kernel == KERNEL_PACKED24 ? (i * 104729) % 16000000 - 8000000
                                                                    : (i * 104729) % 2000000000 - 1000000000;
        // The memcpy below keeps only the low bytes of each value, which on a little-endian
        // machine is the packed two's complement sample.
        const int bytes = kernel == KERNEL_16 ? 2 : kernel == KERNEL_PACKED24 ? 3 : 4;
        std::vector<uint8_t> src(static_cast<size_t>(frames * bytes));
        for (int i = 0; i < frames; ++i)
            std::memcpy(&src[static_cast<size_t>(i * bytes)], &x[static_cast<size_t>(i)], static_cast<size_t>(bytes));
        PU unit{};
        unit.pu_Kernel = kernel;
        std::vector<uint8_t> out(static_cast<size_t>(400 * bytes));
        // Three buffers of 100, 37 and 263 frames, each starting where the last consumed.
        int64_t produced = 0, consumed = 0;
        // The odd 37 ends the second buffer at source position 68.5. The half frame and the
        // previous source frame have to survive in the unit, because the next call gets a pointer
        // that starts at the frames not yet consumed.
        for (int count : {100, 37, 263}) {
            const int v = ResampleInterp(&unit, out.data() + produced * bytes, src.data() + consumed * bytes, count * 2,
                                         0.5, 1);
            produced += count;
            consumed += v;
        }
        // 400 frames at half speed use 200. If each call dropped its fraction, the sum would be 50
        // + 18 + 131 = 199.
        EXPECT_EQ(consumed, 200);
        for (int64_t k = 0; k < produced; ++k) {
            int32_t got = 0;
            std::memcpy(&got, &out[static_cast<size_t>(k * bytes)], static_cast<size_t>(bytes));
            // Only the low bytes were copied into a zeroed int, so a negative sample has to be
            // sign-extended before it can be compared.
            if (bytes == 2)
                got = static_cast<int16_t>(got);
            else if (bytes == 3)
                got = static_cast<int32_t>(static_cast<uint32_t>(got) << 8) >> 8;
            ASSERT_EQ(got, Expected(x, k, 32768)) << "frame " << k;
        }
    }
}

TEST(Kernels, ResamplerDifferencesSpanTheFullRange)
{
    // Neighbours 65535 apart: a difference formed in 16 bits would wrap.
    const int16_t src[4] = {32767, -32768, 0, 0};
    int16_t out[2] = {};
    Resample16State st{};
    st.rs_Source = src;
    st.rs_Target = out;
    // Stands in for the frame before src[0]. The step to 32767 is 65535, half of it rounds down to
    // 32767, and -32768 + 32767 gives the -1 expected below.
    st.rs_PrevFrame = static_cast<uint16_t>(-32768);
    ResampleMono16(st, 2, 32768);
    EXPECT_EQ(out[0], -1);    // halfway from -32768 to 32767
    EXPECT_EQ(out[1], 32767); // a whole step on: the source frame itself
}

TEST(Kernels, StereoMixSaturatesAndPans)
{
    const int16_t src[4] = {10000, -10000, 10000, 10000};
    int16_t acc[4] = {30000, -30000, 0, 0};
    // With 0 the mix adds to what the buffer holds; the end of the test sets 1, where the source
    // replaces it. The flag is global, so it is put back to 0 for the tests that follow.
    TrackBufferCovered = 0;
    MixStereo16(src, acc, 4, 0, 0);
    EXPECT_EQ(acc[0], 32767);
    EXPECT_EQ(acc[1], -32768);
    EXPECT_EQ(acc[2], 10000);
    EXPECT_EQ(acc[3], 10000);

    int16_t half[4] = {};
    MixStereo16(src, half, 4, -16384, 0); // right at (−16384 + 32768) / 32768 = 0.5
    EXPECT_EQ(half[2], 10000);
    EXPECT_EQ(half[3], 5000);
    int16_t shifted[4] = {};
    // The shift halves both channels and the pan then halves the left again: 10000 becomes 5000 on
    // the right and 2500 on the left.
    MixStereo16(src, shifted, 4, 16384, 1); // shift 1, left at 0.5
    EXPECT_EQ(shifted[2], 2500);
    EXPECT_EQ(shifted[3], 5000);

    TrackBufferCovered = 1;
    // Nonzero contents tell replacing from adding: an adding mix would leave 10001 and -9998.
    int16_t covered[4] = {1, 2, 3, 4};
    MixStereo16(src, covered, 4, 0, 0);
    EXPECT_EQ(covered[0], 10000);
    EXPECT_EQ(covered[1], -10000);
    TrackBufferCovered = 0;
}

TEST(Kernels, MonoMixFullPanWritesOneChannelAndSaturates)
{
    const int16_t src[2] = {20000, -20000};
    int16_t right[4] = {};
    // The count is in output samples, so 4 covers the two mono source frames. At either end of the
    // pan the favoured channel keeps its full level, as both channels do at pan 0.
    MixMono16(src, right, 4, 32767, 0);
    EXPECT_EQ(right[0], 0);
    EXPECT_EQ(right[1], 20000);
    EXPECT_EQ(right[3], -20000);
    int16_t left[4] = {};
    MixMono16(src, left, 4, -32768, 0);
    EXPECT_EQ(left[0], 20000);
    EXPECT_EQ(left[1], 0);
    int16_t full[4] = {20000, 20000, -20000, -20000};
    MixMono16(src, full, 4, 0, 0);
    EXPECT_EQ(full[0], 32767);
    EXPECT_EQ(full[3], -32768);
}

TEST(Kernels, RampedPanRunsFromAToBAndSaturates)
{
    const int16_t src[8] = {16384, 16384, 16384, 16384, 16384, 16384, 16384, 16384};
    int16_t acc[8] = {};
    // The count here is in frames, unlike in MixStereo16. The gain starts at 32768, which is
    // unity, and drops by 32768 / 4 = 8192 per frame, so the last frame plays at a quarter and the
    // end value 0 is not reached. The right channel stays at full level.
    MixStereo16RampLeft(src, acc, 4, 32768, 0, 0);
    EXPECT_EQ(acc[0], 16384);
    EXPECT_EQ(acc[2], 12288);
    EXPECT_EQ(acc[4], 8192);
    EXPECT_EQ(acc[6], 4096);
    for (int i = 1; i < 8; i += 2)
        EXPECT_EQ(acc[i], 16384);
    int16_t loud[4] = {30000, 30000, 30000, 30000};
    const int16_t mono[2] = {10000, 10000};
    MixMono16RampRight(mono, loud, 2, 32768, 32768, 0);
    EXPECT_EQ(loud[1], 32767);
    EXPECT_EQ(loud[0], 32767);
}

TEST(Kernels, GainRampFromOneToZeroOverFourSamples)
{
    int16_t b[4] = {1000, 1000, 1000, 1000};
    // Gains are 16.16 and step by (0 - 65536) / 4 = -16384 per sample. The end gain belongs to the
    // sample after the block, so a following block can start with it without repeating a step.
    GainRampCore16(b, 4, 65536, 0);
    EXPECT_EQ(b[0], 1000);
    EXPECT_EQ(b[1], 750);
    EXPECT_EQ(b[2], 500);
    EXPECT_EQ(b[3], 250);
    int16_t up[2] = {-30000, 30000};
    ApplyGain16(up, 2, 2 * 65536);
    EXPECT_EQ(up[0], -32768);
    EXPECT_EQ(up[1], 32767);
    int16_t g[2] = {1000, 1000};
    // Ramp ends of 32768 mean a gain of two here, whereas the same number is unity for the ramped
    // pan mixes.
    GainRamp16(g, 2, 32768, 32768, 65536); // twice the volume 1.0 (16.16)
    EXPECT_EQ(g[0], 2000);
    EXPECT_EQ(g[1], 2000);
}

TEST(Kernels, ChannelOperations)
{
    int16_t buffer[4] = {-32768, 1000, 3, -3};
    // Only the left sample of each frame is negated. -32768 has no positive counterpart in 16 bits
    // and stays as it is.
    InvertPhase16(buffer, 2);
    EXPECT_EQ(buffer[0], -32768);
    EXPECT_EQ(buffer[1], 1000);
    EXPECT_EQ(buffer[2], -3);
    int16_t mono[4] = {32767, 32767, -32768, -32768};
    // Each side is halved before the addition, so the sum cannot overflow but loses the low bits:
    // 16383 + 16383 = 32766.
    SumToMono16(mono, 4);
    EXPECT_EQ(mono[0], 32766);
    EXPECT_EQ(mono[1], 32766);
    EXPECT_EQ(mono[2], -32768);
    const int16_t l[2] = {1, 2}, r[2] = {3, 4};
    int16_t inter[4] = {};
    InterleaveStereo16(l, r, inter, 4);
    EXPECT_EQ((std::vector<int16_t>(inter, inter + 4)), (std::vector<int16_t>{1, 3, 2, 4}));
    int16_t l2[2], r2[2];
    DeinterleaveStereo16(inter, l2, r2, 4);
    EXPECT_EQ(l2[1], 2);
    EXPECT_EQ(r2[1], 4);
    int32_t wide[4] = {INT32_MAX, INT32_MAX, -4, 2};
    // The count is 2 frames for the same four-value layout that SumToMono16 takes as 4 samples.
    SumToMono32(wide, 2);
    EXPECT_EQ(wide[0], INT32_MAX - 1);
    EXPECT_EQ(wide[2], -1);
}

TEST(Kernels, ReverseAndShiftInEveryLayout)
{
    int16_t s16[6] = {1, 2, 3, 4, 5, 6};
    // Frames change places while left and right keep their order within each frame; likewise the
    // three bytes of a packed sample below stay in order.
    ReverseSamples16Stereo(s16, 6);
    EXPECT_EQ((std::vector<int16_t>(s16, s16 + 6)), (std::vector<int16_t>{5, 6, 3, 4, 1, 2}));
    uint8_t s24[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    ReverseSamples24Mono(s24, 3);
    EXPECT_EQ((std::vector<uint8_t>(s24, s24 + 9)), (std::vector<uint8_t>{7, 8, 9, 4, 5, 6, 1, 2, 3}));
    int32_t s32[4] = {1, 2, 3, 4};
    ReverseSamples32Stereo(s32, 4);
    EXPECT_EQ((std::vector<int32_t>(s32, s32 + 4)), (std::vector<int32_t>{3, 4, 1, 2}));
    ReverseSamples16Mono(nullptr, 4); // nothing happens

    PU unit{};
    unit.pu_Kernel = KERNEL_16;
    int16_t pattern[8] = {1, 2, 3, 0, 0, 0, 0, 0};
    // The ranges overlap and the copy runs upwards, so frames already written are read again and
    // the three-frame pattern repeats. A memmove would leave 0, 0 at the end.
    ShiftFramesForward(&unit, pattern, 5, 0, 3);
    EXPECT_EQ((std::vector<int16_t>(pattern, pattern + 8)), (std::vector<int16_t>{1, 2, 3, 1, 2, 3, 1, 2}));
    int16_t back[8] = {0, 0, 0, 0, 0, 7, 8, 9};
    // The mirror case copies downwards, with 8 and 5 as the ends just past the source and target.
    // Index 4 takes the 9 from index 7, and index 1 later takes that 9 from index 4.
    ShiftFramesBack16(back, 5, 8, 5);
    EXPECT_EQ((std::vector<int16_t>(back, back + 8)), (std::vector<int16_t>{8, 9, 7, 8, 9, 7, 8, 9}));
}

TEST(Kernels, FloatConvertersRoundAndClip)
{
    const int32_t saved = Settings.DitherFlags;
    // Dither would blur the exact roundings checked below.
    Settings.DitherFlags = DITHER_NONE;
    const float in[7] = {0.5f / 32768, -0.5f / 32768, 1.0f, -1.0f, -1.0f / 32768, 12345.0f / 32768, 0.0f};
    int16_t out[7];
    FloatToPcm16(out, in, 7);
    EXPECT_EQ(out[0], 1);
    EXPECT_EQ(out[1], -1);
    EXPECT_EQ(out[2], 32767);
    EXPECT_EQ(out[3], -32768);
    EXPECT_EQ(out[4], -1); // an exact 16-bit value comes back as itself
    EXPECT_EQ(out[5], 12345);
    EXPECT_EQ(out[6], 0);

    // The 16-bit scale is 8388607: a 24-bit value just at a rounding half of its 16-bit step,
    // high in the range, falls to the lower step (x * 8388607 is a quarter below the half).
    const float halves[4] = {6291584.0f / 8388608, -6291584.0f / 8388608, 128.0f / 8388608, -128.0f / 8388608};
    int16_t h[4];
    FloatToPcm16(h, halves, 4);
    // 6291584 is 24576.5 steps of 256, and the scale takes 0.75 off it, enough to fall to 24576.
    // The 128 loses only about 0.000015, still counts as a half and goes away from zero to 1.
    EXPECT_EQ(h[0], 24576);
    EXPECT_EQ(h[1], -24576);
    EXPECT_EQ(h[2], 1);
    EXPECT_EQ(h[3], -1);

    const float wide[3] = {1.0f, -1.0f, 4194303.0f / 8388608.0f};
    uint8_t p24[9];
    FloatToPcm24(p24, wide, 3, false);
    // Places the three little-endian bytes at the top of an int, so that the shift down by 8
    // extends the sign.
    auto load = [&](int i) { return static_cast<int32_t>(p24[3 * i] << 8 | p24[3 * i + 1] << 16 | p24[3 * i + 2] << 24) >> 8; };
    EXPECT_EQ(load(0), 8388607);
    EXPECT_EQ(load(1), -8388608);
    EXPECT_EQ(load(2), 4194303);
    // The 32-bit output is a doubled 31-bit value limited at 0x3FFF8000: full scale stops short
    // of 0x7FFFFFFF.
    const float wider[5] = {1.0f, -1.0f, 4194303.0f / 8388608.0f, 2.0f, -2.0f};
    int32_t p32[5];
    FloatToPcm32(p32, wider, 5, false);
    EXPECT_EQ(p32[0], 0x3FFF8000 * 2);
    // The scale is 8388607 * 128 = 1073741696, so -1.0 ends 256 above INT32_MIN, which the
    // overdriven -2.0 reaches. On the positive side 1.0 already exceeds the limit and gives the
    // same value as 2.0.
    EXPECT_EQ(p32[1], -1073741696 * 2);
    EXPECT_EQ(p32[2], 1073741440);
    EXPECT_EQ(p32[3], 0x7FFF0000);
    EXPECT_EQ(p32[4], INT32_MIN);

    // With dither the error stays within the noise depth.
    Settings.DitherFlags = DITHER_TRIANGULAR;
    const float depth = Settings.DitherBits;
    Settings.DitherBits = 0.5f;
    // Changed dither settings reach the table only when it is rebuilt, so the test rebuilds it
    // here and again after restoring them.
    BuildDitherTable();
    std::vector<float> many(50000, 1000.25f / 32768);
    std::vector<int16_t> dithered(many.size());
    FloatToPcm16(dithered.data(), many.data(), static_cast<int32_t>(many.size()));
    double sum = 0;
    for (int16_t v : dithered) {
        EXPECT_GE(v, 999);
        EXPECT_LE(v, 1002);
        sum += v;
    }
    // Undithered, each sample would come out as 1000; the noise must make the average keep the
    // quarter step.
    EXPECT_NEAR(sum / static_cast<double>(many.size()), 1000.25, 0.05);
    Settings.DitherBits = depth;
    Settings.DitherFlags = saved;
    BuildDitherTable();
}

TEST(Kernels, DitherTableByModeAndDepth)
{
    const int32_t saved = Settings.DitherFlags;
    const float depth = Settings.DitherBits;
    Settings.DitherFlags = DITHER_NONE;
    BuildDitherTable();
    for (float v : DitherTable)
        ASSERT_EQ(v, 0.0f);
    for (int mode : {DITHER_RECTANGULAR, DITHER_TRIANGULAR}) {
        Settings.DitherFlags = mode;
        Settings.DitherBits = 0.0f;
        BuildDitherTable();
        double sum = 0;
        for (float v : DitherTable) {
            ASSERT_GE(v, 0.0f - 1.0f);
            ASSERT_LE(v, 256.0f + 1.0f);
            sum += v;
        }
        // At depth 0 the entries must still average 128, half of the 256 units that make one
        // 16-bit step on the 24-bit scale.
        EXPECT_NEAR(sum / DitherTableSize, 128.0, 0.01);
    }
    Settings.DitherFlags = saved;
    Settings.DitherBits = depth;
    BuildDitherTable();
}

} // namespace
