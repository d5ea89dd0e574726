/*
 * Checks the real FFT, the vector square root and the FIR filter against values known by hand, a
 * round trip or a direct convolution. The transforms work in place on n + 2 floats, holding n
 * samples on one side and n/2 + 1 pairs of real and imaginary parts on the other. The forward
 * transform is unscaled, so the inverse has to bring in the factor 1/n. FIR channels share one set
 * of taps but own separate delay states. The last test forks processes that run the same
 * transforms and compares their output byte by byte.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <random>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include "platform/Fft.h"

namespace {

TEST(FftTest, UnitImpulseGivesAFlatSpectrum)
{
    const int32_t n = 1024;
    std::vector<float> buf(n + 2, 0.0f);
    buf[0] = 1.0f;
    ASSERT_TRUE(RealFftForward(buf.data(), n));
    // k = n/2 is included: its pair sits at buf[1024] and buf[1025], the two floats beyond the
    // samples.
    for (int32_t k = 0; k <= n / 2; ++k) {
        EXPECT_NEAR(buf[2 * k], 1.0f, 1e-6) << k;
        EXPECT_NEAR(buf[2 * k + 1], 0.0f, 1e-6) << k;
    }
}

TEST(FftTest, CosineLandsInItsBinUnscaled)
{
    const int32_t n = 1024;
    float* buf = AllocFftBuffer(n + 2);
    for (int32_t j = 0; j < n; ++j)
        buf[j] = static_cast<float>(std::cos(2.0 * M_PI * 5.0 * j / 1024.0));
    ASSERT_TRUE(RealFftForward(buf, n));
    // A cosine of amplitude 1 splits evenly between bin 5 and its mirror image, so bin 5 holds n/2
    // = 512.
    for (int32_t k = 0; k <= n / 2; ++k) {
        EXPECT_NEAR(buf[2 * k], k == 5 ? 512.0f : 0.0f, 1e-3) << k;
        EXPECT_NEAR(buf[2 * k + 1], 0.0f, 1e-3) << k;
    }
    // The imaginary parts of the first and last bin must be exactly zero, not just within the
    // tolerance above.
    EXPECT_EQ(buf[1], 0.0f);
    EXPECT_EQ(buf[n + 1], 0.0f);
    FreeFftBuffer(buf);
}

class FftIdentity : public ::testing::TestWithParam<int32_t> {};

TEST_P(FftIdentity, ForwardThenInverseGivesTheInputBack)
{
    const int32_t n = GetParam();
    std::mt19937 rng(n);
    std::uniform_real_distribution<float> d(-32768.0f, 32767.0f);
    // One aligned buffer and one deliberately misaligned view (the copy path).
    float* aligned = AllocFftBuffer(n + 2);
    // One float more than the transform needs, so that the view starting at index 1 still has n +
    // 2.
    std::vector<float> storage(n + 3);
    float* odd = storage.data() + 1;
    std::vector<float> ref(n);
    for (int32_t i = 0; i < n; ++i)
        ref[i] = aligned[i] = odd[i] = d(rng);
    for (float* b : {aligned, odd}) {
        ASSERT_TRUE(RealFftForward(b, n));
        ASSERT_TRUE(CcsFftInverse(b, n));
        double worst = 0.0;
        for (int32_t i = 0; i < n; ++i)
            worst = std::max(worst, std::fabs(static_cast<double>(b[i]) - ref[i]));
        // The bound is absolute, for samples spanning the full 16-bit range.
        EXPECT_LT(worst, 0.05) << n;
    }
    FreeFftBuffer(aligned);
}

INSTANTIATE_TEST_SUITE_P(Sizes, FftIdentity, ::testing::Values(256, 2048, 131072));

TEST(FftTest, SizesOutsideTheRangeAreRefused)
{
    // 128 is too small and 1000 is no power of two. Had either been transformed, buf[0] would hold
    // the sum of the ones instead of 1.
    std::vector<float> buf(1026, 1.0f);
    EXPECT_FALSE(RealFftForward(buf.data(), 128));
    EXPECT_FALSE(RealFftForward(buf.data(), 1000));
    EXPECT_FALSE(CcsFftInverse(nullptr, 1024));
    EXPECT_EQ(buf[0], 1.0f);
    EXPECT_EQ(FftOrder(2048), 11);
    EXPECT_EQ(FftOrder(131072), 17);
    EXPECT_TRUE(IsFftSize(1 << 24));
    EXPECT_FALSE(IsFftSize(1 << 25));
}

TEST(FftTest, VectorSquareRoot)
{
    float v[4] = {4.0f, 0.0f, 2.25f, -1.0f};
    nspsbSqrt1(v, 4);
    EXPECT_FLOAT_EQ(v[0], 2.0f);
    EXPECT_FLOAT_EQ(v[1], 0.0f);
    EXPECT_FLOAT_EQ(v[2], 1.5f);
    // A negative input has to give 0, not NaN.
    EXPECT_FLOAT_EQ(v[3], 0.0f);
}

// Two channels through one filter, each in calls of uneven size, against a direct convolution:
// the delay lines must carry each channel's history across calls and not mix them.
TEST(FftTest, FirKeepsEachChannelsHistoryAcrossCalls)
{
    const float designed[5] = {0.1f, 0.2f, 0.4f, 0.2f, 0.1f};
    float zero[5] = {};
    FirTapState taps;
    FirDelayState left, right;
    nspsFirlInit(zero, 5, &taps);
    nspsFirlInitDlyl(&taps, nullptr, &left);
    nspsFirlInitDlyl(&taps, nullptr, &right);
    // The real taps replace the zeros after the delay states exist; their count stays the 5 given
    // at the start.
    nspsFirlSetTaps(designed, &taps);
    nspsFirlSetDlyl(&taps, nullptr, &left);
    nspsFirlSetDlyl(&taps, nullptr, &right);

    std::vector<float> xl(40), xr(40);
    for (int i = 0; i < 40; ++i) {
        xl[i] = static_cast<float>(i % 7) - 3.0f;
        xr[i] = (i == 0) ? 1.0f : 0.0f;  // the impulse response comes out on the right
    }
    std::vector<float> yl(40), yr(40);
    int done = 0;
    // Calls of 3 and 1 are shorter than the 5 taps, so output 4, the first of the third call,
    // needs inputs from three calls: 0.1 - 0.4 - 0.4 - 0.3 = -1.0 on the left.
    for (int chunk : {3, 1, 10, 26}) {
        nspsbFirl(&taps, &left, xl.data() + done, yl.data() + done, chunk);
        nspsbFirl(&taps, &right, xr.data() + done, yr.data() + done, chunk);
        done += chunk;
    }
    for (int i = 0; i < 40; ++i) {
        float want = 0.0f;
        for (int j = 0; j < 5 && j <= i; ++j)
            want += designed[j] * xl[i - j];
        EXPECT_NEAR(yl[i], want, 1e-5) << i;
        EXPECT_FLOAT_EQ(yr[i], i < 5 ? designed[i] : 0.0f) << i;
    }
}

} // namespace

// The same input gives the same bits in every run of the program: child processes that have
// planned nothing yet (as a fresh start has) each plan the sizes while the others load the
// machine, and all of them agree to the last bit. A plan measured against the clock differs
// between runs and rounds differently: noise removal gave results one step apart.
TEST(FftTest, EveryRunGivesTheSameBits)
{
    const char* tmp = std::getenv("TMPDIR");
    const std::string base = std::string(tmp && *tmp ? tmp : ".") + "/fft-bits-" + std::to_string(::getpid()) + "-";
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> d(-1.0f, 1.0f);
    std::vector<float> input(65536 + 2);
    for (float& v : input)
        v = d(rng);
    const int32_t sizes[] = {1024, 8192, 65536};
    constexpr int kChildren = 6;
    std::vector<pid_t> children;
    for (int c = 0; c < kChildren; ++c) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            std::ofstream out(base + std::to_string(c), std::ios::binary);
            for (const int32_t n : sizes) {
                // The transform overwrites its buffer, so each size starts from a fresh copy of
                // the input.
                std::vector<float> mine(input.begin(), input.begin() + n + 2);
                const bool ok = RealFftForward(mine.data(), n) && CcsFftInverse(mine.data(), n);
                out.write(reinterpret_cast<const char*>(mine.data()), std::streamsize(size_t(n) * sizeof(float)));
                if (!ok)
                    ::_exit(1);
            }
            // _exit runs no destructors, so the buffered bytes must be flushed here; a failed
            // write then shows in the exit status.
            out.close();
            ::_exit(out ? 0 : 1);
        }
        children.push_back(pid);
    }
    std::vector<std::string> results;
    // Waiting starts only after the last fork, which lets the children run side by side.
    for (int c = 0; c < kChildren; ++c) {
        int status = 0;
        ASSERT_EQ(::waitpid(children[size_t(c)], &status, 0), children[size_t(c)]);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        std::ifstream in(base + std::to_string(c), std::ios::binary);
        results.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        std::remove((base + std::to_string(c)).c_str());
    }
    for (int c = 1; c < kChildren; ++c)
        EXPECT_TRUE(results[size_t(c)] == results[0]) << "run " << c << " differs from run 0";
    // Equal but empty or short files would pass the comparison above; the size rules that out.
    EXPECT_EQ(results[0].size(), (1024 + 8192 + 65536) * sizeof(float));
}
