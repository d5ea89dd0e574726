// The track echo: a stereo impulse through every mode, in 16-bit and float, checked for where
// and on which channel each echo lands; mono lanes, saturation and the switched-off echo.
#include <gtest/gtest.h>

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

// One scale for both formats: 16-bit samples as they are, floats as fractions of 32768.
template <typename Sample>
constexpr double kScale = sizeof(Sample) == 2 ? 1.0 : 1.0 / 32768.0;

// Echoes expected from the impulse on one channel: frame -> value (in 16-bit units).
using Echoes = std::map<int32_t, double>;

template <typename Sample>
double Level()
{
    return sizeof(Sample) == 2 ? kDecay / 32768.0 : kDecay / 32767.0;
}

template <typename Sample>
Echoes Expected(int32_t mode, double impulse, int32_t at)
{
    Echoes e;
    const double g = Level<Sample>();
    auto scaled = [](double v, double gain) {
        // The 16-bit kernel multiplies and shifts (rounding toward minus infinity).
        return sizeof(Sample) == 2 ? std::floor(v * gain) : v * gain;
    };
    switch (mode) {
    case 0:
        e[at] = impulse;
        e[at + kHalfDelay] = scaled(impulse, g);
        break;
    case 1: {
        double v = impulse;
        for (int32_t f = at; f < kFrames; f += kHalfDelay) {
            e[f] = v;
            v = scaled(v, g);
        }
        break;
    }
    case 3:
        e[at + kHalfDelay] = scaled(impulse, g);
        break;
    default:
        break;
    }
    return e;
}

template <typename Sample>
void CheckChannel(const std::vector<Sample>& buf, int lane, const Echoes& expected)
{
    const double tolerance = sizeof(Sample) == 2 ? 0.0 : 1e-3;
    for (int32_t f = 0; f < kFrames; ++f) {
        const auto it = expected.find(f);
        const double want = it == expected.end() ? 0.0 : it->second;
        ASSERT_NEAR(buf[2 * f + lane] / kScale<Sample>, want, tolerance)
            << (lane ? "right" : "left") << " frame " << f;
    }
}

template <typename Sample>
std::vector<Sample> Impulses(bool left, bool right)
{
    std::vector<Sample> buf(2 * kFrames, Sample{0});
    if (left)
        buf[0] = static_cast<Sample>(kLeft * kScale<Sample>);
    if (right)
        buf[2 * kRightFrame + 1] = static_cast<Sample>(kRight * kScale<Sample>);
    return buf;
}

template <typename Sample>
void CheckMode(int32_t mode, int32_t delayLength, int32_t lineSamples)
{
    SCOPED_TRACE(testing::Message() << "mode " << mode << " delay " << delayLength << " line "
                                    << lineSamples << (sizeof(Sample) == 2 ? " 16-bit" : " float"));
    // Both impulses at once, then each alone: every echo stays on its own channel.
    for (auto [left, right] : {std::pair{true, true}, {true, false}, {false, true}}) {
        EchoFixture<Sample> fx(mode, delayLength, lineSamples);
        std::vector<Sample> buf = Impulses<Sample>(left, right);
        fx.Run(buf, 2);
        if (mode == 2) {
            // Multi-tap: the first taps of each impulse, o1, o1 + o2 and o1 + o2 + o3 frames later;
            // the next generation starts at 2 o1, after them.
            const int32_t o1 = static_cast<int32_t>(kHalfDelay * 0.29);
            const int32_t o2 = static_cast<int32_t>(kHalfDelay * 0.15);
            const int32_t o3 = static_cast<int32_t>(kHalfDelay * 0.12);
            const int32_t t = static_cast<int32_t>(0.4 * kDecay);
            // What a tap holds, heard through the echo level when the read position reaches it.
            auto tap = [&](double v, int32_t gain16, double gainFloat) {
                if constexpr (sizeof(Sample) == 2)
                    return std::floor(std::floor(v * ((t * gain16) >> 15) / 32768.0) * kDecay / 32768.0);
                else
                    return v * 1.2 * Level<Sample>() * gainFloat * Level<Sample>();
            };
            for (int lane = 0; lane < 2; ++lane) {
                const bool on = lane == 0 ? left : right;
                const double impulse = lane == 0 ? kLeft : kRight;
                const int32_t at = lane == 0 ? 0 : kRightFrame;
                Echoes first;
                if (on) {
                    first[at] = impulse;
                    first[at + o1] = tap(impulse, 30000, 0.3);
                    first[at + o1 + o2] = tap(impulse, -25000, -0.25);
                    first[at + o1 + o2 + o3] = tap(impulse, 16000, 0.16);
                }
                for (int32_t f = 0; f < at + 2 * o1; ++f) {
                    const auto it = first.find(f);
                    const double want = it == first.end() ? 0.0 : it->second;
                    ASSERT_NEAR(buf[2 * f + lane] / kScale<Sample>, want, sizeof(Sample) == 2 ? 0 : 1e-3)
                        << "lane " << lane << " frame " << f;
                }
                if (!on) {
                    for (int32_t f = 0; f < kFrames; ++f)
                        ASSERT_EQ(buf[2 * f + lane], Sample{0}) << "lane " << lane << " frame " << f;
                }
            }
            continue;
        }
        CheckChannel(buf, 0, left ? Expected<Sample>(mode, kLeft, 0) : Echoes{});
        CheckChannel(buf, 1, right ? Expected<Sample>(mode, kRight, kRightFrame) : Echoes{});
    }
}

struct EchoCase {
    int32_t mode;
    int32_t delayLength; // interleaved samples
    int32_t lineSamples;
};

class EchoImpulseTest : public ::testing::TestWithParam<EchoCase> {};

TEST_P(EchoImpulseTest, EachEchoLandsOnItsOwnChannelAfterTheSetDelay)
{
    const EchoCase c = GetParam();
    CheckMode<int16_t>(c.mode, c.delayLength, c.lineSamples);
    CheckMode<float>(c.mode, c.delayLength, c.lineSamples);
}

// The line as long as the delay and longer; an odd delay length counts as the even one below.
INSTANTIATE_TEST_SUITE_P(Modes, EchoImpulseTest,
                         ::testing::Values(EchoCase{0, 200, 200}, EchoCase{1, 200, 200},
                                           EchoCase{2, 200, 200}, EchoCase{3, 200, 200},
                                           EchoCase{0, 201, 264}, EchoCase{1, 200, 264},
                                           EchoCase{3, 201, 202}));

TEST(EchoTest, MonoLaneEchoesAfterTheSetDelayAndLeavesTheOtherLane)
{
    EchoFixture<int16_t> fx(0, 2 * kHalfDelay, 2 * kHalfDelay);
    std::vector<int16_t> buf(2 * kFrames, 7);
    buf[0] = 10000;
    fx.Run(buf, 1);
    for (int32_t f = 0; f < kFrames; ++f) {
        ASSERT_EQ(buf[2 * f + 1], 7);
        // The lane's own earlier samples (7) echo as 3 once the line has filled.
        const int16_t want = f == 0 ? 10000 : f < kHalfDelay ? 7 : f == kHalfDelay ? 7 + 5000 : 7 + 3;
        ASSERT_EQ(buf[2 * f], want) << f;
    }
}

TEST(EchoTest, SaturatesAndCountsOnTheLeftCounter)
{
    ResetOverloadCounters();
    EchoFixture<int16_t> fx(0, 4, 4);
    fx.echo.es_Decay = 32767;
    std::vector<int16_t> buf = {30000, -30000, 0, 0, 30000, -30000};
    Echo16(&fx.echo, buf.data(), 3, 2);
    EXPECT_EQ(buf[4], 32767);
    EXPECT_EQ(buf[5], -32768);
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
