/*
 * Multiplies values by a gain that follows a parabola, computed by two running additions per
 * value: the slope is added to the gain, then a constant to the slope. FadeSetup turns percentages
 * into a FadeCurve, and a ramp type for each sample width turns that curve and the number of
 * values into its starting gain, slope and slope change. The span functions run a ramp once over
 * all their values. FadeRecord picks the ramp for the record's width, lets FadeLevel carry it
 * through the record in pieces, then calls itself for the overview level below.
 */
#include "effects/Fade.h"

#include "store/SampleInfo.h"
#include "store/ScopedVPointer.h"
#include "store/VPointer.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// 100 % becomes 134217700, 28 short of 2^27. The largest documented level, 200 %, is 268435400 and
// fits an int32_t.
constexpr int32_t kPercentUnit = 1342177; // 2^27 / 100, truncated
constexpr double kUnit = 1.0 / 134217728.0; // 2^-27

// The curve's running state, so a long range can be faded piece by piece. Each width keeps the
// precision its kernel always had: double for 16-bit, single for float, fixed point for 8-bit.
struct Ramp16 {
    // Gain, slope per value and change of the slope per value. Run leaves them ready for the value
    // after the span, so consecutive calls continue one curve.
    double g, s, a;
    Ramp16(const FadeCurve& c, int64_t n)
    {
        const double s0 = (static_cast<double>(c.fc_End) - c.fc_Start) * kUnit / double(n);
        s = s0 * (c.fc_Characteristic + 100) / 100.0;
        // Chosen so that the average slope over n values stays about s0 whatever the
        // characteristic. With a rise from 0 to 1, n = 100 and characteristic 100, s0 is 0.01, s
        // is 0.02 and a is -0.0002, so the slope has dropped to 0 after 100 values.
        a = 2.0 * (s0 - s) / double(n);
        g = c.fc_Start * kUnit;
    }
    void Run(std::span<int16_t> values, int32_t lo, int32_t hi)
    {
        for (int16_t& x : values) {
            // Clamping happens before the cast because a gain above 1 can leave the 16-bit range:
            // 20000 at nearly 200 % gives 39999, which becomes 32767 with the full limits.
            x = static_cast<int16_t>(std::clamp(std::trunc(x * g), double(lo), double(hi)));
            // The gain moves after it is used, so the first value gets exactly the start level. A
            // straight fade from 0 to 1 over four values applies 0, 0.25, 0.5 and 0.75; the end
            // level would belong to the value after the last.
            g += s;
            s += a;
        }
    }
};

struct RampFloat {
    float g, s, a;
    RampFloat(const FadeCurve& c, int64_t n)
    {
        const float s0 = (static_cast<float>(c.fc_End) - static_cast<float>(c.fc_Start))
                         * static_cast<float>(kUnit) / static_cast<float>(n);
        s = s0 * static_cast<float>(c.fc_Characteristic + 100) / 100.0f;
        a = 2.0f * (s0 - s) / static_cast<float>(n);
        g = static_cast<float>(c.fc_Start) * static_cast<float>(kUnit);
    }
    void Run(std::span<float> values)
    {
        for (float& x : values) {
            x *= g;
            g += s;
            s += a;
        }
    }
};

struct Ramp8 {
    // g is in units of 2^-27, while s1 and a carry b extra fraction bits so that small slopes
    // survive integer arithmetic.
    int64_t g, s1, a;
    int b = 0;
    Ramp8(const FadeCurve& c, int64_t n)
    {
        // Finds the smallest b with 2^b above n: 100 values give b = 7, 128 values give b = 8. The
        // scaled slope then keeps at least the magnitude of the whole level difference, apart from
        // truncation.
        while ((int64_t{1} << b) <= n)
            ++b;
        const int64_t span = int64_t{c.fc_End} - c.fc_Start;
        const int64_t slope = static_cast<int64_t>(static_cast<double>(span) / double(n)
                                                   * double(int64_t{1} << b));
        s1 = static_cast<int64_t>((c.fc_Characteristic + 100) * 0.01 * double(slope));
        a = (2 * (slope - s1)) / n;
        g = c.fc_Start;
    }
    void Run(std::span<int8_t> values, int32_t lo, int32_t hi)
    {
        for (int8_t& x : values) {
            // The two shifts together remove the 27 fraction bits. They round down, not toward
            // zero: at 50 % g >> 16 is 1023, so 100 becomes 49 and -100 becomes -50.
            const int64_t y = ((g >> 16) * x) >> 11;
            x = static_cast<int8_t>(std::clamp<int64_t>(y, lo, hi));
            g += s1 >> b;
            s1 += a;
        }
    }
};

constexpr int32_t kChunk = 4096;

// One level of a record: the values of [from, to) read, faded and written back piece by piece.
template <typename T, typename Ramp, typename RunFn>
void FadeLevel(SampleInfo* record, int32_t from, int32_t to, Ramp ramp, RunFn run)
{
    // One pointer serves both reading and writing, which is why each piece is read completely
    // before the position is moved back to store it.
    ScopedVPointer vp(CreateSamplePointer(record, from, VP_READ | VP_WRITE, VP_HERE, 0));
    if (!vp)
        return;
    StartProgress(vp, from, to, kIdsFadeProgress);
    std::vector<T> buf(static_cast<size_t>(std::min(to - from, kChunk)));
    // A cancel is noticed between pieces, so a piece that was started is also stored in full and
    // the values after it keep their old level.
    for (int32_t done = from; done < to && ContinueFlag;) {
        const int32_t n = std::min(to - done, kChunk);
        std::span<T> piece(buf.data(), static_cast<size_t>(n));
        for (T& x : piece) {
            x = static_cast<T>(PeekSample(vp));
            SkipSample(vp);
        }
        // The ramp must be the same object for each piece, taken by reference in `run`; a fresh
        // one would restart the curve at the start level.
        run(ramp, piece);
        // Back over the piece and store it: the values are whole numbers already for 8 and
        // 16 bits, so storing does not round them again.
        MovePointer(vp, done);
        for (T x : piece)
            PutNextSample(vp, static_cast<float>(x));
        done += n;
    }
}

} // namespace

FadeCurve FadeSetup(int32_t startPercent, int32_t endPercent, int32_t c)
{
    FadeCurve f;
    f.fc_Start = startPercent * kPercentUnit;
    f.fc_End = endPercent * kPercentUnit;
    // Negating keeps the shape mirrored: a fade from 100 to 0 with c = 100 gets -100, so it starts
    // flat and is steepest at the silent end. With equal levels the slope is 0 and the
    // characteristic has no effect.
    f.fc_Characteristic = endPercent < startPercent ? -c : c;
    return f;
}

void Fade16(const FadeCurve& curve, std::span<int16_t> values, int32_t minValue, int32_t maxValue)
{
    if (!values.empty())
        Ramp16(curve, static_cast<int64_t>(values.size())).Run(values, minValue, maxValue);
}

void FadeFloat(const FadeCurve& curve, std::span<float> values)
{
    if (!values.empty())
        RampFloat(curve, static_cast<int64_t>(values.size())).Run(values);
}

void Fade8(const FadeCurve& curve, std::span<int8_t> values, int32_t minValue, int32_t maxValue)
{
    if (!values.empty())
        Ramp8(curve, static_cast<int64_t>(values.size())).Run(values, minValue, maxValue);
}

void FadeRecord(const FadeCurve& curve, SampleInfo* record, int32_t from, int32_t to)
{
    if (!record)
        return;
    from = std::max(from, 0);
    to = std::min(to, record->si_Length);
    if (to > from) {
        // Taken after the range was cut to the record, so the whole curve is spread over the
        // values that exist.
        const int64_t n = to - from;
        // Limits count only when the maximum lies above the minimum; otherwise the full range of
        // the width applies. This also keeps lo below hi, which std::clamp requires.
        const bool limits = record->si_MaxValue > record->si_MinValue;
        const int32_t wide = record->si_BytesPerSample == 1 ? 128 : 32768;
        const int32_t lo = limits ? record->si_MinValue : -wide;
        const int32_t hi = limits ? record->si_MaxValue : wide - 1;
        switch (record->si_BytesPerSample) {
        case 1:
            FadeLevel<int8_t>(record, from, to, Ramp8(curve, n),
                              [&](Ramp8& r, std::span<int8_t> v) { r.Run(v, lo, hi); });
            break;
        case 2:
            FadeLevel<int16_t>(record, from, to, Ramp16(curve, n),
                               [&](Ramp16& r, std::span<int16_t> v) { r.Run(v, lo, hi); });
            break;
        case 4:
            FadeLevel<float>(record, from, to, RampFloat(curve, n),
                             [](RampFloat& r, std::span<float> v) { r.Run(v); });
            break;
        default:
            break;
        }
    }
    // The overview below gets the same curve, so the display follows without a rebuild; an
    // Escape must not leave it half done.
    if (record->si_SubSample) {
        const int32_t saved = ContinueFlag;
        ContinueFlag = 1;
        // The recursion ends at the level that has no si_SubSample. Each level builds its own ramp
        // from its shorter range: values 1000 to 5000 become 7 to 39 at a ratio of 128.
        FadeRecord(curve, record->si_SubSample, from / kOverviewRatio, to / kOverviewRatio);
        ContinueFlag = saved;
    }
}
