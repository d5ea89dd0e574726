// The stream rate converter against tones computed at the output rate.
#include "engine/kernels/RateConvert.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Feeds generated 16-bit tones through the converter and compares the output with the same tone
// computed directly at the target rate. Convert pushes the input in chunks, pulls after each one
// what is ready, and after Finish pulls the remaining tail. Because both signals start at time
// zero, the samples can be compared index by index, which also shows any delay the converter adds.
constexpr double kPi = 3.14159265358979323846;

// The second channel runs half a radian ahead of the first, so mixed-up channels would not match
// the reference.
std::vector<int16_t> Tone(int32_t rate, double hz, double amplitude, int64_t frames, int channels)
{
    std::vector<int16_t> v(size_t(frames) * channels);
    for (int64_t i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            v[size_t(i * channels + c)] = static_cast<int16_t>(std::lrint(amplitude * std::sin(2 * kPi * hz * double(i) / rate + 0.5 * c)));
    return v;
}

// Converts in chunks of the given sizes (repeated), then the rest.
std::vector<int16_t> Convert(const std::vector<int16_t>& in, int32_t from, int32_t to, int channels,
                             const std::vector<int32_t>& chunks)
{
    StreamRateConverter c(from, to, channels);
    std::vector<int16_t> out, part(size_t(70000) * channels);
    const int64_t frames = int64_t(in.size()) / channels;
    int64_t at = 0;
    size_t k = 0;
    auto drain = [&] {
        // Pull returns frames, not samples, and 0 when nothing more is ready. It is called until
        // then, so output beyond the size of part is not left behind.
        while (int32_t n = c.Pull(part.data(), 70000))
            out.insert(out.end(), part.begin(), part.begin() + size_t(n) * channels);
    };
    while (at < frames) {
        // The chunk sizes are used in turn and start again from the front; the last chunk is cut
        // to the frames that are left.
        const int64_t n = std::min<int64_t>(chunks[k++ % chunks.size()], frames - at);
        c.Push(in.data() + at * channels, int32_t(n));
        at += n;
        drain();
    }
    // Finish tells the converter that no input follows, so the drain after it can collect the last
    // frames. Without it the output would be at risk of falling short of OutputFrames.
    c.Finish();
    drain();
    return out;
}

struct ToneCase {
    int32_t from, to;
    double hz;
    int channels;
};

class RateConvert : public ::testing::TestWithParam<ToneCase> {};

TEST_P(RateConvert, TonesArriveAtTheNewRate)
{
    const ToneCase& c = GetParam();
    const int64_t frames = c.from;  // one second
    const std::vector<int16_t> in = Tone(c.from, c.hz, 16000, frames, c.channels);
    const std::vector<int16_t> out = Convert(in, c.from, c.to, c.channels, {4096});
    const int64_t expected = StreamRateConverter::OutputFrames(frames, c.from, c.to);
    ASSERT_EQ(int64_t(out.size()), expected * c.channels);
    const std::vector<int16_t> reference = Tone(c.to, c.hz, 16000, expected, c.channels);
    int worst = 0;
    // The first and last 100 frames are left out, because there the tone begins and breaks off
    // abruptly and the converter has no full surroundings to work from.
    for (int64_t i = 100; i < expected - 100; ++i)
        for (int ch = 0; ch < c.channels; ++ch)
            worst = std::max(worst, std::abs(out[size_t(i * c.channels + ch)] - reference[size_t(i * c.channels + ch)]));
    EXPECT_LE(worst, 16) << "-60 dB of the tone";
    // Buffers of any size give the same stream.
    EXPECT_EQ(Convert(in, c.from, c.to, c.channels, {1, 37, 1000, 3}), out);
}

// The pairs cover going down and up in rate, a mono stream, a tone of 15000 Hz not far below the
// new limit of 22050 Hz, and two rates that differ by 44 Hz.
INSTANTIATE_TEST_SUITE_P(Rates, RateConvert,
                         ::testing::Values(ToneCase{48000, 44100, 1000, 2}, ToneCase{48000, 44100, 15000, 2},
                                           ToneCase{96000, 44100, 5000, 2}, ToneCase{22050, 44100, 3000, 2},
                                           ToneCase{32000, 44100, 440, 1}, ToneCase{44056, 44100, 2000, 2}));

TEST(RateConvertRules, AboveTheNewNyquistIsRemovedAndConstantsPass)
{
    // A tone of 30000 Hz cannot exist at 44100 Hz and would come back as 44100 - 30000 = 14100 Hz
    // if it were not filtered out. The limit of 160 is a hundredth of the amplitude.
    const std::vector<int16_t> high = Tone(96000, 30000, 16000, 96000, 1);
    const std::vector<int16_t> out = Convert(high, 96000, 44100, 1, {4096});
    int loudest = 0;
    for (size_t i = 100; i + 100 < out.size(); ++i)
        loudest = std::max(loudest, std::abs(int(out[i])));
    EXPECT_LE(loudest, 160) << "at least 40 dB down";
    const std::vector<int16_t> flat(48000 * 2, 1000);
    const std::vector<int16_t> level = Convert(flat, 48000, 44100, 2, {4096});
    // The index counts samples of two channels, so 200 are 100 frames at each end. In between a
    // constant must come through exactly, with no ripple.
    for (size_t i = 200; i + 200 < level.size(); ++i)
        ASSERT_EQ(level[i], 1000) << i;
    EXPECT_EQ(StreamRateConverter::OutputFrames(48000, 48000, 44100), 44100);
    // One input frame is 0.92 output frames, and the count is 1, so a very short stream does not
    // vanish.
    EXPECT_EQ(StreamRateConverter::OutputFrames(1, 48000, 44100), 1);
}

} // namespace
