/*
 * Resamples, mixes and edits integer PCM in place or between buffers, in 16-bit, packed 24-bit and
 * 32-bit layouts, with one float mixer besides. The resamplers carry a fractional phase and the
 * last consumed frame from call to call, so consecutive blocks join without a seam as long as the
 * caller advances its source by the returned frame count. The 16-bit track mixers share the flag
 * TrackBufferCovered, which decides between storing into the accumulator and adding to it. The
 * unit functions at the end find a unit's buffers, scale frame positions by channel count and
 * sample size, and pass them to byte-level helpers. Lengths are frames in some functions and
 * samples in others, so check the loop bound before calling.
 */
#include "engine/kernels/Kernels.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "store/Projekt.h"

// Zero makes the 16-bit track mixers add to the accumulator with clipping; nonzero makes them
// overwrite it, ignoring its old content. The code here only reads it, so it must be right before
// a mixer is called.
int32_t TrackBufferCovered = 0;

namespace {

constexpr int32_t Min16 = -32768;
constexpr int32_t Max16 = 32767;

// The 64-bit overload serves gain products that may exceed 32 bits; narrowing such a value before
// the clamp would wrap it.
inline int16_t Clip16(int64_t v)
{
    return static_cast<int16_t>(v > Max16 ? Max16 : v < Min16 ? Min16 : v);
}

inline int16_t Clip16(int32_t v)
{
    return static_cast<int16_t>(v > Max16 ? Max16 : v < Min16 ? Min16 : v);
}

inline int32_t Clip24(int64_t v)
{
    return static_cast<int32_t>(std::clamp<int64_t>(v, -8388608, 8388607));
}

inline int32_t Clip32(int64_t v)
{
    return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

// Reads a little-endian packed sample. The three bytes go into the upper 24 bits first, so that
// the arithmetic shift back by 8 extends the sign: FF FF FF becomes 0xFFFFFF00 and then -1.
inline int32_t Load24(const uint8_t* p)
{
    return static_cast<int32_t>(static_cast<uint32_t>(p[0]) << 8 | static_cast<uint32_t>(p[1]) << 16 |
                                static_cast<uint32_t>(p[2]) << 24) >> 8;
}

// Keeps only the low 24 bits and does not clamp, so the value must already be in 24-bit range.
// Interpolated values are, because they lie between two loaded samples; sums go through Clip24
// first.
inline void Store24(uint8_t* p, int32_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
}

// Turns a speed into a 16.16 source step per output frame: 1.5 gives 98304. The sign is dropped,
// so a negative speed still reads the source forwards; reversing is separate work.
inline uint32_t StepOf(double speed)
{
    const double s = speed < 0 ? -speed : speed;
    return static_cast<uint32_t>(s * 65536.0);
}

// prev + ((next - prev) x phase) >> 16, the difference wide enough for any layout.
inline int32_t Lerp(int32_t prev, int32_t next, uint32_t phase)
{
    // With the phase below 65536 the result lies between prev and next, so it needs no clamp: 100
    // to 200 at phase 32768 gives 100 + (100 * 32768 >> 16) = 150.
    return static_cast<int32_t>(prev + ((static_cast<int64_t>(next) - prev) * phase >> 16));
}

// The track mixer's store or add.
inline int16_t Put(int16_t acc, int32_t value)
{
    return TrackBufferCovered ? Clip16(value) : Clip16(int32_t{acc} + value);
}

// A factor of 32768 is unity. The shift rounds towards minus infinity, so a small negative product
// becomes -1, not 0.
inline int32_t ScaleQ15(int32_t sample, int32_t factor)
{
    return static_cast<int32_t>((int64_t{sample} * factor) >> 15);
}

// Histories of the block resamplers, which have no unit to keep them in. The 24-bit and 32-bit
// versions share BlockState24, so going from one to the other needs ResetBlockResamplers, or the
// first output starts from a sample of the wrong scale.
Resample16State BlockState16{};
Resample24State BlockState24{};

} // namespace

// ---- Resamplers -------------------------------------------------------------------------------

void ResampleStereo16(Resample16State& st, int32_t count, uint32_t step)
{
    // The count is in samples, two per frame. The state is copied to locals for the loop and
    // written back at the end, so that the next call goes on at the same fractional position.
    const int16_t* src = st.rs_Source;
    int16_t* out = st.rs_Target;
    uint32_t phase = st.rs_Phase;
    // The previous frame is packed with left in the low and right in the high 16 bits; the casts
    // to int16_t restore the signs.
    int32_t pl = static_cast<int16_t>(st.rs_PrevFrame & 0xFFFF);
    int32_t pr = static_cast<int16_t>(st.rs_PrevFrame >> 16);
    for (int32_t i = 0; i < count / 2; ++i) {
        // The phase moves before the output is made. From a cleared state at speed 1.5 (step
        // 98304), the first pass consumes frame 0 and gives the midpoint of frames 0 and 1; the
        // second reaches 131072, consumes frames 1 and 2 and gives frame 2 exactly.
        phase += step;
        while (phase >= 65536) {
            phase -= 65536;
            pl = src[0];
            pr = src[1];
            // The source now points at the frame to interpolate towards. It is read even when the
            // phase is 0, so one frame past the last consumed one must be readable.
            src += 2;
        }
        *out++ = static_cast<int16_t>(Lerp(pl, src[0], phase));
        *out++ = static_cast<int16_t>(Lerp(pr, src[1], phase));
    }
    st.rs_Source = src;
    st.rs_Target = out;
    st.rs_Phase = phase;
    st.rs_PrevFrame = static_cast<uint16_t>(pl) | static_cast<uint32_t>(static_cast<uint16_t>(pr)) << 16;
}

void ResampleMono16(Resample16State& st, int32_t count, uint32_t step)
{
    const int16_t* src = st.rs_Source;
    int16_t* out = st.rs_Target;
    uint32_t phase = st.rs_Phase;
    int32_t p = static_cast<int16_t>(st.rs_PrevFrame & 0xFFFF);
    // Here the count is the number of output samples, so callers holding a count of two per frame
    // halve it first. The 24-bit and 32-bit mono versions halve it themselves.
    for (int32_t i = 0; i < count; ++i) {
        phase += step;
        while (phase >= 65536) {
            phase -= 65536;
            p = *src++;
        }
        *out++ = static_cast<int16_t>(Lerp(p, src[0], phase));
    }
    st.rs_Source = src;
    st.rs_Target = out;
    st.rs_Phase = phase;
    st.rs_PrevFrame = static_cast<uint16_t>(p);
}

void ResampleStereo24(Resample24State& st, int32_t count, uint32_t step)
{
    const uint8_t* src = st.rs_Source;
    uint8_t* out = st.rs_Target;
    uint32_t phase = st.rs_Phase;
    int32_t pl = st.rs_PrevLeft, pr = st.rs_PrevRight;
    // The same phase walk as in ResampleStereo16, with six bytes per frame. The history is held as
    // two sign-extended integers instead of one packed word.
    for (int32_t i = 0; i < count / 2; ++i) {
        phase += step;
        while (phase >= 65536) {
            phase -= 65536;
            pl = Load24(src);
            pr = Load24(src + 3);
            src += 6;
        }
        Store24(out, Lerp(pl, Load24(src), phase));
        Store24(out + 3, Lerp(pr, Load24(src + 3), phase));
        out += 6;
    }
    st.rs_Source = src;
    st.rs_Target = out;
    st.rs_Phase = phase;
    st.rs_PrevLeft = pl;
    st.rs_PrevRight = pr;
}

void ResampleMono24(Resample24State& st, int32_t count, uint32_t step)
{
    const uint8_t* src = st.rs_Source;
    uint8_t* out = st.rs_Target;
    uint32_t phase = st.rs_Phase;
    int32_t p = st.rs_PrevLeft;
    // Halved for mono as well: the count is twice the number of output frames whatever the channel
    // count, which is why the callers pass it on unchanged.
    for (int32_t i = 0; i < count / 2; ++i) {
        phase += step;
        while (phase >= 65536) {
            phase -= 65536;
            p = Load24(src);
            src += 3;
        }
        Store24(out, Lerp(p, Load24(src), phase));
        out += 3;
    }
    st.rs_Source = src;
    st.rs_Target = out;
    st.rs_Phase = phase;
    st.rs_PrevLeft = p;
}

void ResampleStereo32(Resample24State& st, int32_t count, uint32_t step)
{
    auto* src = reinterpret_cast<const int32_t*>(st.rs_Source);
    auto* out = reinterpret_cast<int32_t*>(st.rs_Target);
    uint32_t phase = st.rs_Phase;
    int32_t pl = st.rs_PrevLeft, pr = st.rs_PrevRight;
    // Full-scale 32-bit neighbours can differ by more than 32 bits hold; Lerp takes the difference
    // in 64 bits for this reason.
    for (int32_t i = 0; i < count / 2; ++i) {
        phase += step;
        while (phase >= 65536) {
            phase -= 65536;
            pl = src[0];
            pr = src[1];
            src += 2;
        }
        *out++ = Lerp(pl, src[0], phase);
        *out++ = Lerp(pr, src[1], phase);
    }
    st.rs_Source = reinterpret_cast<const uint8_t*>(src);
    st.rs_Target = reinterpret_cast<uint8_t*>(out);
    st.rs_Phase = phase;
    st.rs_PrevLeft = pl;
    st.rs_PrevRight = pr;
}

void ResampleMono32(Resample24State& st, int32_t count, uint32_t step)
{
    auto* src = reinterpret_cast<const int32_t*>(st.rs_Source);
    auto* out = reinterpret_cast<int32_t*>(st.rs_Target);
    uint32_t phase = st.rs_Phase;
    int32_t p = st.rs_PrevLeft;
    for (int32_t i = 0; i < count / 2; ++i) {
        phase += step;
        while (phase >= 65536) {
            phase -= 65536;
            p = *src++;
        }
        *out++ = Lerp(p, src[0], phase);
    }
    st.rs_Source = reinterpret_cast<const uint8_t*>(src);
    st.rs_Target = reinterpret_cast<uint8_t*>(out);
    st.rs_Phase = phase;
    st.rs_PrevLeft = p;
}

int32_t ResampleInterp(PU* unit, void* target, const void* source, int32_t count, double speed, int32_t channels)
{
    // The count is twice the number of output frames for mono and stereo alike. Only the source
    // and target pointers are set anew on each call; phase and previous frame stay in the unit, so
    // a jump to another source position goes on from the old frame unless the state is cleared.
    const uint32_t step = StepOf(speed);
    if (unit->pu_Kernel == KERNEL_16) {
        Resample16State& st = unit->pu_Resample16;
        st.rs_Source = static_cast<const int16_t*>(source);
        st.rs_Target = static_cast<int16_t*>(target);
        if (channels == 2)
            ResampleStereo16(st, count, step);
        else
            ResampleMono16(st, count / 2, step);
        // Source frames consumed, by which the caller advances. The frame last interpolated
        // towards is not included, since the next call has to read it again.
        return static_cast<int32_t>((st.rs_Source - static_cast<const int16_t*>(source)) / channels);
    }
    // Both wide layouts use the same state record through byte pointers, so the consumed distance
    // is in bytes and is divided by the sample size as well as the channels.
    if (unit->pu_Kernel == KERNEL_PACKED24 || unit->pu_Kernel == KERNEL_32) {
        Resample24State& st = unit->pu_Resample24;
        st.rs_Source = static_cast<const uint8_t*>(source);
        st.rs_Target = static_cast<uint8_t*>(target);
        const bool packed = unit->pu_Kernel == KERNEL_PACKED24;
        if (channels == 2)
            packed ? ResampleStereo24(st, count, step) : ResampleStereo32(st, count, step);
        else
            packed ? ResampleMono24(st, count, step) : ResampleMono32(st, count, step);
        const int32_t bytes = packed ? 3 : 4;
        return static_cast<int32_t>((st.rs_Source - static_cast<const uint8_t*>(source)) / channels / bytes);
    }
    // For other kernels nothing is resampled: target and state stay untouched and the count comes
    // back as it was given.
    return count;
}

int32_t ResampleBlock16(int16_t* target, const int16_t* source, int32_t count, double speed, int32_t channels)
{
    // Returns before the shared state is touched, so an empty block does not disturb the stream in
    // progress.
    if (count <= 0)
        return 0;
    BlockState16.rs_Source = source;
    BlockState16.rs_Target = target;
    if (channels == 2)
        ResampleStereo16(BlockState16, count, StepOf(speed));
    else
        ResampleMono16(BlockState16, count / 2, StepOf(speed));
    // The lower bound of 1 keeps a channel count of 0, which is handled as mono, from dividing by
    // zero.
    return static_cast<int32_t>((BlockState16.rs_Source - source) / std::max(channels, 1));
}

int32_t ResampleBlock24(uint8_t* target, const uint8_t* source, int32_t count, double speed, int32_t channels)
{
    if (count <= 0)
        return 0;
    BlockState24.rs_Source = source;
    BlockState24.rs_Target = target;
    if (channels == 2)
        ResampleStereo24(BlockState24, count, StepOf(speed));
    else
        ResampleMono24(BlockState24, count, StepOf(speed));
    return static_cast<int32_t>((BlockState24.rs_Source - source) / 3 / std::max(channels, 1));
}

int32_t ResampleBlock32(int32_t* target, const int32_t* source, int32_t count, double speed, int32_t channels)
{
    if (count <= 0)
        return 0;
    BlockState24.rs_Source = reinterpret_cast<const uint8_t*>(source);
    BlockState24.rs_Target = reinterpret_cast<uint8_t*>(target);
    if (channels == 2)
        ResampleStereo32(BlockState24, count, StepOf(speed));
    else
        ResampleMono32(BlockState24, count, StepOf(speed));
    return static_cast<int32_t>((reinterpret_cast<const int32_t*>(BlockState24.rs_Source) - source) /
                                std::max(channels, 1));
}

void ResetBlockResamplers()
{
    // Clears phase and previous frames. Without this, a new stream would begin by interpolating
    // from the last frame of the one before.
    BlockState16 = {};
    BlockState24 = {};
}

// ---- Channel operations -----------------------------------------------------------------------

void InterleaveStereo16(const int16_t* left, const int16_t* right, int16_t* target, int32_t count)
{
    for (int32_t i = 0; i < count / 2; ++i) {
        target[2 * i] = left[i];
        target[2 * i + 1] = right[i];
    }
}

void DeinterleaveStereo16(const int16_t* source, int16_t* left, int16_t* right, int32_t count)
{
    for (int32_t i = 0; i < count / 2; ++i) {
        left[i] = source[2 * i];
        right[i] = source[2 * i + 1];
    }
}

void SplitStereo16(const int16_t* source, int16_t* left, int16_t* right, int32_t count)
{
    DeinterleaveStereo16(source, left, right, count);
}

void SumToMonoShift16(int16_t* buffer, int32_t count, int32_t shift)
{
    // Each side is shifted before the sum, so low bits are lost separately: 3 and 5 with shift 1
    // give 1 + 2 = 3. With shift 1 the sum always fits; with shift 0 the clamp is what limits it.
    for (int32_t i = 0; i < count / 2; ++i) {
        const int16_t m = Clip16((buffer[2 * i] >> shift) + (buffer[2 * i + 1] >> shift));
        buffer[2 * i] = buffer[2 * i + 1] = m;
    }
}

void SumToMono16(int16_t* buffer, int32_t count)
{
    SumToMonoShift16(buffer, count, 1);
}

void InvertPhase16(int16_t* buffer, int32_t frames)
{
    // Only the left lane of the interleaved frames is negated; the right lane stays. The way
    // through uint16_t makes the negation wrap, so -32768 remains -32768.
    for (int32_t i = 0; i < frames; ++i) {
        int16_t& l = buffer[2 * i];
        l = static_cast<int16_t>(-static_cast<uint16_t>(l));
    }
}

void InterleaveStereo24(const uint8_t* left, const uint8_t* right, uint8_t* target, int32_t count)
{
    for (int32_t i = 0; i < count / 2; ++i) {
        std::memcpy(target + 6 * i, left + 3 * i, 3);
        std::memcpy(target + 6 * i + 3, right + 3 * i, 3);
    }
}

void InterleaveStereo32(const int32_t* left, const int32_t* right, int32_t* target, int32_t count)
{
    for (int32_t i = 0; i < count / 2; ++i) {
        target[2 * i] = left[i];
        target[2 * i + 1] = right[i];
    }
}

void SumToMono24(uint8_t* buffer, int32_t frames)
{
    // Takes frames, while the 16-bit version takes samples. Both lanes receive the same half-sum,
    // so the buffer keeps its stereo layout.
    for (int32_t i = 0; i < frames; ++i) {
        uint8_t* f = buffer + 6 * i;
        const int32_t m = Clip24((Load24(f) >> 1) + (Load24(f + 3) >> 1));
        Store24(f, m);
        Store24(f + 3, m);
    }
}

void SumToMono32(int32_t* buffer, int32_t frames)
{
    for (int32_t i = 0; i < frames; ++i) {
        // The first half is widened to 64 bits so that the addition is done there and cannot
        // overflow before the clamp.
        const int32_t m = Clip32(int64_t{buffer[2 * i] >> 1} + (buffer[2 * i + 1] >> 1));
        buffer[2 * i] = buffer[2 * i + 1] = m;
    }
}

// ---- Gains ------------------------------------------------------------------------------------

void ApplyGain16(int16_t* buffer, int32_t n, int32_t gain)
{
    // The gain is 16.16, with 65536 as unity, and n counts samples, so both lanes of a stereo
    // buffer are covered by passing twice the frames.
    for (int32_t i = 0; i < n; ++i)
        buffer[i] = Clip16((int64_t{buffer[i]} * gain) >> 16);
}

void GainRampCore16(int16_t* buffer, int32_t n, int32_t from, int32_t to)
{
    if (n <= 0)
        return;
    // 32.32: the gain's integer part in the high word, its fraction below.
    int64_t gain = static_cast<int64_t>(from) << 32;
    // The ramp starts exactly at `from` and would reach `to` one sample after the end: 0 to 65536
    // over 4 samples uses 0, 16384, 32768 and 49152. A following ramp that starts at `to`
    // therefore joins on without repeating a value. The fraction in the low word keeps slow ramps
    // moving where an integer step would be 0.
    const int64_t increment = ((static_cast<int64_t>(to) - from) << 32) / n;
    // The gain advances per sample, not per frame, so in an interleaved buffer the right sample
    // gets a gain one increment further than the left.
    for (int32_t i = 0; i < n; ++i) {
        buffer[i] = Clip16((int64_t{buffer[i]} * (gain >> 32)) >> 16);
        gain += increment;
    }
}

void GainRamp16(int16_t* buffer, int32_t n, int32_t a, int32_t b, int32_t volume)
{
    // Scales both end gains by the volume, where 16384 is unity, rounding halves away from zero:
    // volume 8192 turns 65536 into 32768, and 1 and -1 stay 1 and -1. The 64-bit product keeps
    // large gains from overflowing.
    auto scaled = [volume](int32_t x) {
        const int64_t p = int64_t{volume} * x;
        return static_cast<int32_t>(p >= 0 ? (p + 8192) / 16384 : (p - 8192) / 16384);
    };
    GainRampCore16(buffer, n, scaled(a), scaled(b));
}

// ---- 16-bit mixing ----------------------------------------------------------------------------

namespace {

// The per-sample loop with the store-or-add choice made once per buffer.
template <bool Covered>
void MixStereoLoop(const int16_t* source, int16_t* acc, int32_t frames, int32_t lf, int32_t rf, int32_t shift)
{
    // The sample is shifted down before the pan factor is applied, and only the finished sum is
    // clipped, so a loud accumulator saturates instead of wrapping.
    for (int32_t i = 0; i < frames; ++i) {
        const int32_t l = ((source[2 * i] >> shift) * lf) >> 15;
        const int32_t r = ((source[2 * i + 1] >> shift) * rf) >> 15;
        acc[2 * i] = Clip16(Covered ? l : acc[2 * i] + l);
        acc[2 * i + 1] = Clip16(Covered ? r : acc[2 * i + 1] + r);
    }
}

} // namespace

void MixStereo16(const int16_t* source, int16_t* acc, int32_t count, int32_t pan, int32_t shift)
{
    // Factors of at most 32768 on 16-bit samples: the products fit in 32 bits.
    const int32_t lf = pan > 0 ? 32768 - pan : 32768;
    // Panning only lowers the opposite side and never raises one: pan 16384 gives left 16384
    // (half) and right 32768 (unity), and at centre both are at unity.
    const int32_t rf = pan < 0 ? pan + 32768 : 32768;
    if (TrackBufferCovered)
        MixStereoLoop<true>(source, acc, count / 2, lf, rf, shift);
    else
        MixStereoLoop<false>(source, acc, count / 2, lf, rf, shift);
}

void MixMono16(const int16_t* source, int16_t* acc, int32_t count, int32_t pan, int32_t shift)
{
    // Full left and full right leave the other channel alone (stored as silence when covering).
    const int32_t lf = pan == 32767 ? 0 : pan > 0 ? 32768 - pan : 32768;
    // Pan 32767 needs its own case above, because the formula would leave a left factor of 1, and
    // a negative sample times 1 shifted right by 15 is -1, not silence. For -32768 the formula
    // reaches 0 by itself.
    const int32_t rf = pan == -32768 ? 0 : pan < 0 ? pan + 32768 : 32768;
    // The source has one sample per frame while the count is that of the stereo accumulator, hence
    // the halving.
    for (int32_t i = 0; i < count / 2; ++i) {
        const int32_t s = source[i] >> shift;
        acc[2 * i] = Put(acc[2 * i], ScaleQ15(s, lf));
        acc[2 * i + 1] = Put(acc[2 * i + 1], ScaleQ15(s, rf));
    }
}

namespace {

// One ramped channel (index 0 left, 1 right) of a stereo or mono source.
template <bool StereoSource, int Ramped>
void MixRamp(const int16_t* source, int16_t* acc, int32_t frames, int32_t a, int32_t b, int32_t shift)
{
    if (frames <= 0)
        return;
    // The Q15 factor gets 16 more fraction bits so that a small slope still builds up over a long
    // buffer. Frame 0 uses a, and b would be reached one frame after the last: 0 to 32768 over 4
    // frames uses 0, 8192, 16384 and 24576.
    int64_t factor = static_cast<int64_t>(a) << 16;
    const int64_t increment = ((static_cast<int64_t>(b) << 16) - (static_cast<int64_t>(a) << 16)) / frames;
    for (int32_t i = 0; i < frames; ++i) {
        const int32_t l = (StereoSource ? source[2 * i] : source[i]) >> shift;
        const int32_t r = (StereoSource ? source[2 * i + 1] : source[i]) >> shift;
        // Doubling and taking the high word equals sample * factor / 32768 on the Q15 scale: a
        // sample of 1000 at 16384 gives 500. The product needs 64 bits.
        const int32_t ramped = static_cast<int32_t>((2 * int64_t{Ramped == 0 ? l : r} * factor) >> 32);
        // The side that is not ramped goes through at full level after the shift, with no pan
        // factor.
        acc[2 * i] = Put(acc[2 * i], Ramped == 0 ? ramped : l);
        acc[2 * i + 1] = Put(acc[2 * i + 1], Ramped == 1 ? ramped : r);
        factor += increment;
    }
}

} // namespace

// The four ramp functions take frames, unlike MixStereo16 and MixMono16, which take two counts per
// frame.
void MixStereo16RampLeft(const int16_t* s, int16_t* acc, int32_t frames, int32_t a, int32_t b, int32_t shift)
{
    MixRamp<true, 0>(s, acc, frames, a, b, shift);
}

void MixStereo16RampRight(const int16_t* s, int16_t* acc, int32_t frames, int32_t a, int32_t b, int32_t shift)
{
    MixRamp<true, 1>(s, acc, frames, a, b, shift);
}

void MixMono16RampLeft(const int16_t* s, int16_t* acc, int32_t frames, int32_t a, int32_t b, int32_t shift)
{
    MixRamp<false, 0>(s, acc, frames, a, b, shift);
}

void MixMono16RampRight(const int16_t* s, int16_t* acc, int32_t frames, int32_t a, int32_t b, int32_t shift)
{
    MixRamp<false, 1>(s, acc, frames, a, b, shift);
}

void MixMonoFloat(const float* source, float* acc, int32_t count, int32_t pan)
{
    // The same pan law as MixMono16 with 1.0 as unity. This mixer always adds, whatever
    // TrackBufferCovered says, and does not clip, so the accumulator must hold valid data
    // beforehand.
    const float lf = pan == 32767 ? 0.0f : pan > 0 ? static_cast<float>(32768 - pan) / 32768.0f : 1.0f;
    const float rf = pan == -32768 ? 0.0f : pan < 0 ? static_cast<float>(pan + 32768) / 32768.0f : 1.0f;
    for (int32_t i = 0; i < count / 2; ++i) {
        acc[2 * i] += source[i] * lf;
        acc[2 * i + 1] += source[i] * rf;
    }
}

// ---- Reverse, silence, shift ------------------------------------------------------------------

namespace {

// Swaps whole frames from both ends towards the middle, so the channel order inside a frame
// survives; with an odd number the middle frame stays where it is.
template <size_t FrameBytes>
void ReverseFrames(uint8_t* buffer, int32_t frames)
{
    if (!buffer || frames <= 1)
        return;
    uint8_t tmp[FrameBytes];
    for (int32_t i = 0, j = frames - 1; i < j; ++i, --j) {
        std::memcpy(tmp, buffer + i * FrameBytes, FrameBytes);
        std::memcpy(buffer + i * FrameBytes, buffer + j * FrameBytes, FrameBytes);
        std::memcpy(buffer + j * FrameBytes, tmp, FrameBytes);
    }
}

// Bytes per sample, not per frame; any kernel other than the two wide ones counts as 16-bit.
int32_t LayoutBytes(const PU* unit)
{
    return unit->pu_Kernel == KERNEL_PACKED24 ? 3 : unit->pu_Kernel == KERNEL_32 ? 4 : 2;
}

// The channel records the unit reads, each with its channel buffer and channel count.
template <typename F>
void ForEachChannelBuffer(PU* unit, F&& f)
{
    ProjektInfo* project = unit->pu_Projekt;
    // Without a project, or with a VIP, the unit has one interleaved stereo buffer, the current
    // one. If its index is out of range or the buffer is null, f is not called at all.
    if (!project || project->pi_Kind == PK_VIP) {
        if (unit->pu_Current >= 0 && unit->pu_Current < MaxUnitBuffers && unit->pu_Data[unit->pu_Current])
            f(unit->pu_Data[unit->pu_Current], 2);
        return;
    }
    int32_t k = 0;
    for (SampleInfo* s : ListItems<SampleInfo>(project->pi_Samples)) {
        // Maps positions in the sample list to the unit's two buffer slots: with first channel 3
        // and end 8, items 3 and 4 use slots 0 and 1 and the rest are passed over. k counts each
        // item, also those without a buffer, so that slots and items stay matched.
        if (k >= unit->pu_FirstChannel && k < unit->pu_EndChannel && k - unit->pu_FirstChannel < 2) {
            uint8_t* buffer = unit->pu_ChannelBuffers[k - unit->pu_FirstChannel];
            if (buffer)
                f(buffer, s->si_Channels > 1 ? 2 : 1);
        }
        ++k;
    }
}

} // namespace

void ReverseSamples16Mono(int16_t* b, int32_t n) { ReverseFrames<2>(reinterpret_cast<uint8_t*>(b), n); }
// The stereo versions take samples and halve them to frames; the frame size in bytes is all that
// separates the layouts, so 16-bit stereo and 32-bit mono share the 4-byte swap.
void ReverseSamples16Stereo(int16_t* b, int32_t n) { ReverseFrames<4>(reinterpret_cast<uint8_t*>(b), n / 2); }
void ReverseSamples24Mono(uint8_t* b, int32_t n) { ReverseFrames<3>(b, n); }
void ReverseSamples24Stereo(uint8_t* b, int32_t n) { ReverseFrames<6>(b, n / 2); }
void ReverseSamples32Mono(int32_t* b, int32_t n) { ReverseFrames<4>(reinterpret_cast<uint8_t*>(b), n); }
void ReverseSamples32Stereo(int32_t* b, int32_t n) { ReverseFrames<8>(reinterpret_cast<uint8_t*>(b), n / 2); }

void ReverseUnitBuffer(const PU* unit, void* buffer, int32_t frames)
{
    const bool stereo = unit->pu_Channels == 2;
    // Doubled for stereo because the stereo functions below halve their count again.
    const int32_t n = stereo ? frames * 2 : frames;
    switch (unit->pu_Kernel) {
    case KERNEL_PACKED24:
        stereo ? ReverseSamples24Stereo(static_cast<uint8_t*>(buffer), n)
               : ReverseSamples24Mono(static_cast<uint8_t*>(buffer), n);
        break;
    case KERNEL_32:
        stereo ? ReverseSamples32Stereo(static_cast<int32_t*>(buffer), n)
               : ReverseSamples32Mono(static_cast<int32_t*>(buffer), n);
        break;
    default:
        stereo ? ReverseSamples16Stereo(static_cast<int16_t*>(buffer), n)
               : ReverseSamples16Mono(static_cast<int16_t*>(buffer), n);
        break;
    }
}

void SilenceFrames(const PU* unit, void* buffer, int32_t n, int32_t index)
{
    if (!buffer || n <= 0)
        return;
    // Both n and index are in samples here, so callers working in frames multiply them by the
    // channel count first. The offset is computed in 64 bits, which keeps a far position from
    // overflowing.
    const int32_t bytes = LayoutBytes(unit);
    std::memset(static_cast<uint8_t*>(buffer) + int64_t{index} * bytes, 0, static_cast<size_t>(n) * bytes);
}

void SilenceUnitFrames(PU* unit, int32_t frames)
{
    if (frames > 0)
        ForEachChannelBuffer(unit, [&](uint8_t* buffer, int32_t c) {
            SilenceFrames(unit, buffer, frames * c, unit->pu_WriteIndex * c);
        });
    // Advances once, after the buffers are done, so that two channel buffers are silenced at the
    // same position. It moves on even when no buffer was found, and a negative count leaves it
    // alone.
    unit->pu_WriteIndex += std::max(frames, 0);
}

void ShiftFramesForward(const PU* unit, void* buffer, int32_t n, int32_t from, int32_t to)
{
    if (!buffer || n <= 0)
        return;
    // All three positions are in samples. With the target above the source and an overlap, the gap
    // is repeated: n 3 from 0 to 1 spreads sample 0 over samples 1 to 3. A memmove would keep the
    // old samples instead.
    const int32_t bytes = LayoutBytes(unit);
    auto* b = static_cast<uint8_t*>(buffer);
    // Byte by byte, lowest first: an overlapping copy repeats the pattern on purpose.
    uint8_t* d = b + int64_t{to} * bytes;
    const uint8_t* s = b + int64_t{from} * bytes;
    for (int64_t i = 0; i < int64_t{n} * bytes; ++i)
        d[i] = s[i];
}

void ShiftUnitFrames(PU* unit, int32_t n, int32_t from, int32_t to)
{
    // Frame values become sample values by the channel count of each buffer, since a mono and a
    // stereo buffer can occur in the same unit.
    ForEachChannelBuffer(unit, [&](uint8_t* buffer, int32_t c) { ShiftFramesForward(unit, buffer, n * c, from * c, to * c); });
}

void ShiftFramesBack16(int16_t* buffer, int32_t n, int32_t from, int32_t to)
{
    if (!buffer)
        return;
    // Here `from` and `to` are the ends of the ranges, exclusive, and copying runs downwards from
    // them. That preserves the data when it moves up over itself: n 3 from 3 to 5 writes 4 from 2,
    // 3 from 1 and 2 from 0.
    for (int32_t i = 0; i < n; ++i)
        buffer[to - 1 - i] = buffer[from - 1 - i];
}

void ShiftUnitFramesBack(PU* unit, int32_t n, int32_t from, int32_t to)
{
    const int32_t bytes = LayoutBytes(unit);
    ForEachChannelBuffer(unit, [&](uint8_t* buffer, int32_t c) {
        // As in ShiftFramesBack16, the positions are exclusive ends, given in frames and turned
        // into byte offsets for the layout.
        const int64_t fb = int64_t{from} * c * bytes, tb = int64_t{to} * c * bytes;
        // Highest byte first, so an overlapping move to a higher position reads each byte before
        // it is overwritten; running upwards would repeat the pattern as ShiftFramesForward does.
        for (int64_t i = 1; i <= int64_t{n} * c * bytes; ++i)
            buffer[tb - i] = buffer[fb - i];
    });
}
