// A stream sample-rate converter for 16-bit frames: band-limited interpolation with a
// windowed-sinc kernel, one precomputed phase per distinct output position between two input
// frames (output rate / gcd of the rates), so any pair of integer rates converts exactly in
// step and the stream can be fed in buffers of any size.
//
// The CD mixdown of a VIP at another rate than 44.1 kHz runs its mix through one of these.
// Not thread-safe; one converter per stream.
#pragma once

#include <cstdint>
#include <vector>

class StreamRateConverter {
public:
    StreamRateConverter(int32_t inRate, int32_t outRate, int channels);

    // Appends input frames (interleaved).
    void Push(const int16_t* frames, int32_t count);
    // After the last Push: the stream's end is silence, so the last frames come out.
    void Finish();
    // Converted frames that the input so far allows, at most maxFrames; the number given.
    int32_t Pull(int16_t* out, int32_t maxFrames);
    // The output frames of a stream of n input frames.
    static int64_t OutputFrames(int64_t n, int32_t inRate, int32_t outRate);

    static constexpr int kHalfTaps = 32;

private:
    double Sample(int64_t index, int channel) const;
    int64_t m_in, m_out;        // the rates divided by their gcd
    int m_channels;
    std::vector<double> m_kernel;       // m_out phases of 2 * kHalfTaps taps
    std::vector<int16_t> m_buffer;      // input frames from m_first on
    int64_t m_first = 0;                // stream index of m_buffer's first frame
    int64_t m_pushed = 0;               // input frames received
    int64_t m_next = 0;                 // the next output frame
    bool m_finished = false;
};
