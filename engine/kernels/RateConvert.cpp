/*
 * Converts by weighing 64 input frames around each output position with one row of a low-pass
 * kernel table. The constructor computes the rows; Push then appends input, and Pull derives input
 * frame and row from the integer output index, so no rounding error builds up over a long stream.
 * Pull holds back outputs whose kernel reaches beyond the input pushed so far. Callers therefore
 * alternate Push and Pull, then call Finish and pull until nothing more comes.
 */
#include "engine/kernels/RateConvert.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace {

constexpr double kPi = 3.14159265358979323846;

double Sinc(double x)
{
    return x == 0 ? 1.0 : std::sin(kPi * x) / (kPi * x);
}

// Blackman window over [-1, 1].
double Window(double x)
{
    if (x <= -1 || x >= 1)
        return 0;
    // The centre maps to t = 0.5, where the weight is 0.42 + 0.5 + 0.08 = 1.
    const double t = (x + 1) / 2;
    return 0.42 - 0.5 * std::cos(2 * kPi * t) + 0.08 * std::cos(4 * kPi * t);
}

} // namespace

StreamRateConverter::StreamRateConverter(int32_t inRate, int32_t outRate, int channels) : m_channels(channels)
{
    // Both rates must be positive. For 48000 to 44100 the gcd is 300, leaving 160 and 147, so 147
    // rows of 64 taps. Rates without a common factor need as many rows as the output rate.
    const int64_t g = std::gcd<int64_t>(inRate, outRate);
    m_in = inRate / g;
    m_out = outRate / g;
    // Below the lower of the two Nyquist frequencies, with room for the window's transition.
    const double cutoff = std::min(1.0, double(m_out) / double(m_in)) * 0.94;
    const int taps = 2 * kHalfTaps;
    m_kernel.resize(static_cast<size_t>(m_out * taps));
    for (int64_t p = 0; p < m_out; ++p) {
        const double frac = double(p) / double(m_out);
        double sum = 0;
        for (int k = 0; k < taps; ++k) {
            // Tap k weighs input frame i - kHalfTaps + 1 + k for an output at i + frac.
            const double x = frac + kHalfTaps - 1 - k;
            const double h = cutoff * Sinc(cutoff * x) * Window(x / kHalfTaps);
            m_kernel[size_t(p * taps + k)] = h;
            sum += h;
        }
        // Each phase passes a constant unchanged.
        for (int k = 0; k < taps; ++k)
            m_kernel[size_t(p * taps + k)] /= sum;
    }
}

void StreamRateConverter::Push(const int16_t* frames, int32_t count)
{
    if (count <= 0)
        return;
    m_buffer.insert(m_buffer.end(), frames, frames + size_t(count) * m_channels);
    m_pushed += count;
}

void StreamRateConverter::Finish()
{
    m_finished = true;
}

double StreamRateConverter::Sample(int64_t index, int channel) const
{
    // The first output already reaches back to index -31; that and anything past the end after
    // Finish reads as silence.
    if (index < m_first || index >= m_pushed)
        return 0;
    return m_buffer[size_t((index - m_first) * m_channels + channel)];
}

int64_t StreamRateConverter::OutputFrames(int64_t n, int32_t inRate, int32_t outRate)
{
    // Rounds up: 1000 frames from 48000 to 44100 make 918.75, so 919.
    return (n * outRate + inRate - 1) / inRate;
}

int32_t StreamRateConverter::Pull(int16_t* out, int32_t maxFrames)
{
    const int taps = 2 * kHalfTaps;
    const int64_t total = (m_pushed * m_out + m_in - 1) / m_in;
    int32_t made = 0;
    while (made < maxFrames) {
        if (m_finished && m_next >= total)
            break;
        // With 160 and 147, output 1 lies at 160 / 147: input frame 1, row 13.
        const int64_t position = m_next * m_in;
        const int64_t i = position / m_out;
        const int64_t phase = position % m_out;
        // Every input frame the kernel reaches must be there (or the stream ended).
        if (!m_finished && i + kHalfTaps >= m_pushed)
            break;
        const double* h = &m_kernel[size_t(phase * taps)];
        for (int c = 0; c < m_channels; ++c) {
            double acc = 0;
            for (int k = 0; k < taps; ++k)
                acc += h[k] * Sample(i - kHalfTaps + 1 + k, c);
            // The kernel's negative lobes can overshoot on full-scale input, so the sum is clamped
            // before it narrows.
            out[size_t(made) * m_channels + c] = static_cast<int16_t>(std::clamp(std::lrint(acc), -32768L, 32767L));
        }
        ++made;
        ++m_next;
    }
    // Input no later output can reach is dropped.
    const int64_t keepFrom = (m_next * m_in) / m_out - kHalfTaps;
    if (keepFrom > m_first) {
        // At a strong rate reduction one output step can jump past all buffered input, so the drop
        // stops at m_pushed.
        const int64_t drop = std::min<int64_t>(keepFrom - m_first, m_pushed - m_first);
        m_buffer.erase(m_buffer.begin(), m_buffer.begin() + drop * m_channels);
        m_first += drop;
    }
    return made;
}
