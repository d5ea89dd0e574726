#include "engine/kernels/Echo.h"

#include <algorithm>
#include <cmath>

#include "engine/kernels/MixKernels.h"
#include "store/MixTypes.h"

namespace {

// The five taps of the multi-tap mode: spacing as a fraction of half the delay (each after the
// one before, the first after the read position) and gain (of 1.0).
constexpr double kTapSpacing[5] = {0.29, 0.15, 0.12, 0.16, 0.27};
constexpr int32_t kTapGain16[5] = {30000, -25000, 16000, -9000, 7000}; // of 32768
constexpr double kTapGainFloat[5] = {0.3, -0.25, 0.16, -0.09, 0.07};

inline int32_t Saturate16(int32_t v)
{
    if (v > 32767) {
        ++OverloadLeft;
        return 32767;
    }
    if (v < -32768) {
        ++OverloadLeft;
        return -32768;
    }
    return v;
}

// The ring walk shared by both formats; the ring holds samples of the buffer's type.
template <typename Sample>
void RunEcho(EchoSection* echo, Sample* buf, int32_t n, int32_t channels)
{
    if (n <= 0 || !echo->es_Line || echo->es_LineBytes <= 0)
        return;
    constexpr bool is16 = sizeof(Sample) == 2;
    Sample* line = static_cast<Sample*>(echo->es_Line);
    const int32_t length = echo->es_LineBytes / static_cast<int32_t>(sizeof(Sample));
    if (length <= 0)
        return;
    // The write runs one sample short of the even delay in 16-bit, so a sample's echo lands one
    // sample early, on the other channel; floats run one frame short and echo into their own
    // channel. A mono lane fills the ring with its own samples only and so hears its echo after
    // twice the set delay.
    const int32_t halfDelay = std::max(0, echo->es_DelayLength / 2);
    const int64_t evenDelay = int64_t{halfDelay} * 2;
    int32_t r = echo->es_Position % length;
    if (r < 0)
        r += length;
    int32_t w = static_cast<int32_t>((r + evenDelay - (is16 ? 1 : 2)) % length);
    if (w < 0)
        w += length;

    const int32_t decay = echo->es_Decay;
    const double level = decay / 32767.0;
    // A mode a set-up file got wrong plays as the default feedback echo.
    const int32_t mode = echo->es_Feedback >= 0 && echo->es_Feedback <= 3 ? echo->es_Feedback : 1;
    int32_t tapStep[5];
    int32_t tapGain16[5];
    float tapGainFloat[5];
    const int32_t t = static_cast<int32_t>(0.4 * decay);
    for (int k = 0; k < 5; ++k) {
        // Taps are whole frames apart, also on a mono lane.
        tapStep[k] = static_cast<int32_t>((int64_t{static_cast<int32_t>(halfDelay * kTapSpacing[k])} * 2) % length);
        tapGain16[k] = (t * kTapGain16[k]) >> 15;
        tapGainFloat[k] = static_cast<float>(1.2 * level * kTapGainFloat[k]);
    }

    const int32_t count = channels == 2 ? 2 * n : n;
    const int32_t stride = channels == 2 ? 1 : 2;

    // One sample in the mode's way; `read` and `write` are the ring slots of this sample.
    auto one = [&]<int32_t Mode>(Sample* q, Sample* read, Sample* write, int32_t readIndex) {
        const Sample x = *q;
        Sample y;
        if constexpr (is16) {
            const int32_t e = (decay * int32_t{*read}) >> 15;
            if constexpr (Mode == 3) {
                *write = x;
                y = static_cast<int16_t>(e);
            } else {
                y = static_cast<int16_t>(Saturate16(x + e));
                if constexpr (Mode == 0)
                    *write = x;
                else if constexpr (Mode == 1)
                    *write = y;
            }
        } else {
            const float e = static_cast<float>(level) * *read;
            if constexpr (Mode == 3) {
                *write = x;
                y = e;
            } else {
                y = x + e;
                if constexpr (Mode == 0)
                    *write = x;
                else if constexpr (Mode == 1)
                    *write = y;
            }
        }
        if constexpr (Mode == 2) {
            int32_t tap = readIndex;
            for (int k = 0; k < 5; ++k) {
                tap += tapStep[k];
                if (tap >= length)
                    tap -= length;
                if constexpr (is16) {
                    const int32_t fed = (int32_t{y} * tapGain16[k]) >> 15;
                    // The taps saturate too: a wrapped tap would click.
                    line[tap] = static_cast<int16_t>(std::clamp(k < 4 ? line[tap] + fed : fed, -32768, 32767));
                } else {
                    const float fed = y * tapGainFloat[k];
                    line[tap] = k < 4 ? line[tap] + fed : fed;
                }
            }
        }
        *q = y;
    };

    // Runs up to the next wrap of either ring index, so the inner loop has no wrap tests.
    auto walk = [&]<int32_t Mode>() {
        for (int32_t i = 0; i < count;) {
            const int32_t run = std::min({count - i, length - r, length - w});
            Sample* read = line + r;
            Sample* write = line + w;
            for (int32_t j = 0; j < run; ++j, buf += stride)
                one.template operator()<Mode>(buf, read + j, write + j, r + j);
            i += run;
            r += run;
            w += run;
            if (r == length)
                r = 0;
            if (w == length)
                w = 0;
        }
    };
    switch (mode) {
    case 0:
        walk.template operator()<0>();
        break;
    case 1:
        walk.template operator()<1>();
        break;
    case 2:
        walk.template operator()<2>();
        break;
    default:
        walk.template operator()<3>();
        break;
    }
    echo->es_Position = r;
}

} // namespace

void Echo16(EchoSection* echo, int16_t* buf, int32_t n, int32_t channels)
{
    RunEcho(echo, buf, n, channels);
}

void EchoFloat(EchoSection* echo, float* buf, int32_t n, int32_t channels)
{
    RunEcho(echo, buf, n, channels);
}
