// The track echo: every mode in 16-bit and float, on pairs and mono lanes, against a plain
// sample-by-sample model of the echo; where an impulse's echo lands, saturation and the
// switched-off echo.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

#include "engine/kernels/Echo.h"
#include "engine/kernels/MixKernels.h"
#include "store/MixTypes.h"

namespace {

constexpr int32_t kHalfDelay = 100;   // frames
constexpr int32_t kFrames = 1000;
constexpr int32_t kDecay = 16384;     // one half
constexpr double kLeft = 10000.0, kRight = -6000.0;
constexpr int32_t kRightFrame = 5;    // the right impulse comes a little later

template <typename Sample>
struct EchoFixture {
    std::vector<Sample> line;
    EchoSection echo{};
    EchoFixture(int32_t mode, int32_t delayLength, int32_t lineSamples)
    {
        echo.es_Delay = 0;
        echo.es_DelayLength = delayLength;
        echo.es_Decay = kDecay;
        echo.es_Feedback = mode;
        line.assign(lineSamples, 0);
        echo.es_LineBytes = static_cast<int32_t>(lineSamples * sizeof(Sample));
        echo.es_Position = 0;
        echo.es_Line = line.data();
    }
    // Runs the buffer through in uneven pieces, so the ring position carries over between calls.
    void Run(std::vector<Sample>& buf, int32_t channels)
    {
        const int32_t frames = static_cast<int32_t>(buf.size() / 2);
        const int32_t pieces[] = {1, 37, 256, 3};
        int32_t done = 0;
        for (int k = 0; done < frames; k = (k + 1) % 4) {
            const int32_t n = std::min(pieces[k], frames - done);
            if constexpr (sizeof(Sample) == 2)
                Echo16(&echo, buf.data() + 2 * done, n, channels);
            else
                EchoFloat(&echo, buf.data() + 2 * done, n, channels);
            done += n;
        }
    }
};

// The echo as its definition gives it, one sample at a time: the read index r, the write index
// r + D' - 1 (16-bit) or r + D' - 2 (float) with D' the delay rounded down to even, and the five
// taps of the multi-tap mode whole frames apart.
template <typename Sample>
struct ReferenceEcho {
    std::vector<double> line;
    int32_t r = 0;
    int32_t mode, delayLength, decay;
    ReferenceEcho(int32_t mode, int32_t delayLength, int32_t lineSamples)
        : line(lineSamples, 0.0), mode(mode), delayLength(delayLength), decay(kDecay)
    {
    }
    static constexpr bool is16 = sizeof(Sample) == 2;
    static double Clip(double v) { return is16 ? std::clamp(v, -32768.0, 32767.0) : v; }
    void Run(std::vector<Sample>& buf, int32_t channels)
    {
        const int32_t L = static_cast<int32_t>(line.size());
        const int32_t evenDelay = delayLength / 2 * 2;
        int32_t w = (r + evenDelay - (is16 ? 1 : 2) + L) % L;
        const int32_t count = channels == 2 ? static_cast<int32_t>(buf.size()) : static_cast<int32_t>(buf.size() / 2);
        const int32_t stride = channels == 2 ? 1 : 2;
        const double level = decay / 32767.0;
        const double spacing[5] = {0.29, 0.15, 0.12, 0.16, 0.27};
        const int32_t gain16[5] = {30000, -25000, 16000, -9000, 7000};
        const double gainFloat[5] = {0.3, -0.25, 0.16, -0.09, 0.07};
        const int32_t t = static_cast<int32_t>(0.4 * decay);
        for (int32_t i = 0; i < count; ++i) {
            const double x = buf[i * stride];
            const double e = is16 ? std::floor(decay * line[r] / 32768.0) : level * line[r];
            double y = mode == 3 ? e : Clip(x + e);
            if (mode == 0 || mode == 3)
                line[w] = x;
            else if (mode == 1)
                line[w] = y;
            else {
                int32_t tap = r;
                for (int k = 0; k < 5; ++k) {
                    tap = (tap + 2 * static_cast<int32_t>(delayLength / 2 * spacing[k])) % L;
                    const double fed = is16 ? std::floor(y * ((t * gain16[k]) >> 15) / 32768.0)
                                            : y * 1.2 * level * gainFloat[k];
                    line[tap] = k < 4 ? Clip(line[tap] + fed) : fed;
                }
            }
            buf[i * stride] = static_cast<Sample>(y);
            r = (r + 1) % L;
            w = (w + 1) % L;
        }
    }
};

// One scale for both formats: 16-bit samples as they are, floats as fractions of 32768.
template <typename Sample>
constexpr double kScale = sizeof(Sample) == 2 ? 1.0 : 1.0 / 32768.0;

// A stereo impulse pair followed by a quiet, uneven signal, so taps and feedback meet real data.
template <typename Sample>
std::vector<Sample> Signal()
{
    std::vector<Sample> buf(2 * kFrames, Sample{0});
    buf[0] = static_cast<Sample>(kLeft * kScale<Sample>);
    buf[2 * kRightFrame + 1] = static_cast<Sample>(kRight * kScale<Sample>);
    for (int32_t i = 2 * kFrames / 2; i < 2 * kFrames; ++i)
        buf[i] = static_cast<Sample>(std::round(3000.0 * std::sin(i * 0.37) * std::cos(i * 0.011)) * kScale<Sample>);
    return buf;
}

template <typename Sample>
void CheckAgainstReference(int32_t mode, int32_t delayLength, int32_t lineSamples, int32_t channels)
{
    SCOPED_TRACE(testing::Message() << "mode " << mode << " delay " << delayLength << " line " << lineSamples
                                    << " channels " << channels << (sizeof(Sample) == 2 ? " 16-bit" : " float"));
    EchoFixture<Sample> fx(mode, delayLength, lineSamples);
    ReferenceEcho<Sample> ref(mode, delayLength, lineSamples);
    std::vector<Sample> got = Signal<Sample>();
    std::vector<Sample> want = got;
    fx.Run(got, channels);
    ref.Run(want, channels);
    const double tolerance = sizeof(Sample) == 2 ? 0.0 : 1e-6;
    for (size_t i = 0; i < got.size(); ++i)
        ASSERT_NEAR(got[i], want[i], tolerance) << "sample " << i;
    EXPECT_EQ(fx.echo.es_Position, ref.r);
}

struct EchoCase {
    int32_t mode;
    int32_t delayLength; // interleaved samples
    int32_t lineSamples;
};

class EchoReferenceTest : public ::testing::TestWithParam<EchoCase> {};

TEST_P(EchoReferenceTest, FollowsTheDefinitionInBothFormatsOnPairsAndLanes)
{
    const EchoCase c = GetParam();
    for (int32_t channels : {2, 1}) {
        CheckAgainstReference<int16_t>(c.mode, c.delayLength, c.lineSamples, channels);
        CheckAgainstReference<float>(c.mode, c.delayLength, c.lineSamples, channels);
    }
}

// The line as long as the delay and longer; an odd delay length counts as the even one below.
INSTANTIATE_TEST_SUITE_P(Modes, EchoReferenceTest,
                         ::testing::Values(EchoCase{0, 200, 200}, EchoCase{1, 200, 200},
                                           EchoCase{2, 200, 200}, EchoCase{3, 200, 200},
                                           EchoCase{0, 201, 264}, EchoCase{1, 200, 264},
                                           EchoCase{2, 201, 333}, EchoCase{3, 201, 202}));

// Where a single impulse's echo is heard (mode 3 keeps only the delayed signal): in 16-bit one
// sample early, so on the other channel; in float one frame early, on its own channel.
TEST(EchoTest, AnImpulseEchoesOneSampleEarlyIn16BitAndOneFrameEarlyInFloat)
{
    const int32_t half = kHalfDelay;
    struct Case {
        int lane;          // of the impulse, at frame 10
        int32_t channels;
        int echoLane;
        int32_t echoFrame;
        int32_t floatEchoFrame;  // on the impulse's own lane
    };
    const Case cases[] = {
        {0, 2, 1, 10 + half - 1, 10 + half - 1},
        {1, 2, 0, 10 + half, 10 + half - 1},
        {0, 1, 0, 10 + 2 * half - 1, 10 + 2 * half - 2},  // a mono lane: twice the delay
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "lane " << c.lane << " channels " << c.channels);
        EchoFixture<int16_t> f16(3, 2 * half, 4 * half);
        std::vector<int16_t> b16(2 * kFrames, 0);
        b16[2 * 10 + c.lane] = 10000;
        f16.Run(b16, c.channels);
        EchoFixture<float> ff(3, 2 * half, 4 * half);
        std::vector<float> bf(2 * kFrames, 0.0f);
        bf[2 * 10 + c.lane] = 0.5f;
        ff.Run(bf, c.channels);
        for (int32_t f = 0; f < kFrames; ++f)
            for (int lane = 0; lane < 2; ++lane) {
                const bool at16 = lane == c.echoLane && f == c.echoFrame;
                ASSERT_EQ(b16[2 * f + lane], at16 ? 5000 : 0) << "16-bit lane " << lane << " frame " << f;
                const bool atFloat = lane == c.lane && f == c.floatEchoFrame;
                ASSERT_NEAR(bf[2 * f + lane], atFloat ? 0.5 * kDecay / 32767.0 : 0.0, 1e-7)
                    << "float lane " << lane << " frame " << f;
            }
    }
}

TEST(EchoTest, SaturatesAndCountsOnTheLeftCounter)
{
    ResetOverloadCounters();
    EchoFixture<int16_t> fx(0, 4, 4);
    fx.echo.es_Decay = 32767;
    // Each sample echoes three samples later.
    std::vector<int16_t> buf = {30000, -30000, 0, 30000, -30000, 0};
    Echo16(&fx.echo, buf.data(), 3, 2);
    EXPECT_EQ(buf[3], 32767);
    EXPECT_EQ(buf[4], -32768);
    EXPECT_EQ(OverloadLeft, 2);
    EXPECT_EQ(OverloadRight + OverloadEither, 0);
    ResetOverloadCounters();
}

TEST(EchoTest, WithoutALineNothingChanges)
{
    EchoSection echo{};
    echo.es_DelayLength = 200;
    echo.es_Feedback = 3;
    std::vector<float> buf = {0.5f, -0.5f, 0.25f, 0.125f};
    const std::vector<float> original = buf;
    EchoFloat(&echo, buf.data(), 2, 2);
    EXPECT_EQ(buf, original);
    std::vector<int16_t> line(8);
    echo.es_Line = line.data();
    echo.es_LineBytes = 0;
    std::vector<int16_t> b16 = {1, 2, 3, 4};
    Echo16(&echo, b16.data(), 2, 2);
    EXPECT_EQ(b16, (std::vector<int16_t>{1, 2, 3, 4}));
}

} // namespace
