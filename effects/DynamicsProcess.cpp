#include "effects/DynamicsProcess.h"

#include "effects/Distortion.h"

#include "store/SampleInfo.h"
#include "store/ScopedVPointer.h"
#include "store/VPointer.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// The make-up gain of type 5.
double LimiterMakeUp(const DynamicsParams& p)
{
    return 1.0 / std::pow(10.0, (p.dp_Threshold + 2.0) * 0.05);
}

double Peak(std::span<const float> v)
{
    double peak = 0.0;
    for (float x : v)
        peak = std::max(peak, static_cast<double>(std::fabs(x)));
    return peak;
}

float Distort(const int16_t* table, float x, double fs)
{
    double y = std::clamp(static_cast<double>(x), -fs, fs);
    const bool isFloat = fs == 1.0;
    if (isFloat)
        y *= 32767.0;
    const int32_t index = std::min(static_cast<int32_t>(std::fabs(y)), 32767);
    y = y >= 0.0 ? table[index] : -table[index];
    if (isFloat)
        y /= 32767.0;
    return static_cast<float>(y);
}

} // namespace

double DynamicsFullScale(int32_t maxValue)
{
    return maxValue > 32768 ? 1.0 : 32767.0;
}

double DynamicsThreshold(const DynamicsParams& p)
{
    if (p.dp_Type == DYN_LIMITER && p.dp_Threshold == 0.0f)
        return std::pow(10.0, -0.05);
    return std::pow(10.0, p.dp_Threshold * 0.05);
}

double DynamicsTypeGain(const DynamicsParams& p, double peak, double fullScale)
{
    const double v = peak / fullScale;
    const double t = DynamicsThreshold(p);
    const double ratio = p.dp_Ratio;
    double knee = t, x = t;
    switch (p.dp_Type) {
    case DYN_COMP_MAX: knee = t / ratio; break;
    case DYN_EXPANDER: x = t / ratio; break;
    case DYN_GATE:
    case DYN_DISTORTION: knee = 1.0; x = 1.0; break;
    default: break;
    }
    // 1.00001 keeps the slope finite when the knee sits at full scale.
    const double k = (1.0 - x) / (1.00001 - knee);
    switch (p.dp_Type) {
    case DYN_COMP_MAX: return v <= knee ? ratio : (k * v + 1.0 - k) / v;
    case DYN_EXPANDER: return v <= knee ? 1.0 / ratio : (k * v + 1.0 - k) / v;
    case DYN_LIMITER: return v <= knee ? 1.0 : knee / v;
    case DYN_GATE: return v <= knee ? 1.0 : (k * v + 1.0 - k) / v;
    case DYN_LIMITER100: return v <= knee ? LimiterMakeUp(p) : LimiterMakeUp(p) * knee / v;
    case DYN_DISTORTION: return v <= knee ? 1.0 : 1.0 / v;
    case DYN_COMPRESSOR: return v <= knee ? 1.0 : (knee + (v - knee) / ((1.0 - knee) * ratio)) / v;
    default: return 1.0;
    }
}

double DynamicsTargetGain(const DynamicsParams& p, double peak, double fullScale)
{
    if (p.dp_Gate > -100 && peak < std::pow(10.0, p.dp_Gate * 0.05) * fullScale)
        return 0.0;
    return DynamicsTypeGain(p, peak, fullScale);
}

DynamicsTimes DynamicsBlockTimes(const DynamicsParams& p, int32_t channels, double rate)
{
    DynamicsTimes t;
    t.dt_Attack = static_cast<float>(channels * rate * p.dp_Attack * 0.001);
    t.dt_Release = static_cast<float>(channels * rate * p.dp_Release * 0.001);
    // Times shorter than one value (0.1 ms at a low rate) would make empty blocks that never
    // advance; a block and a ramp take at least one value.
    t.dt_Block = std::max(1, static_cast<int32_t>(std::min(t.dt_Attack, t.dt_Release)));
    t.dt_Attack = std::max(t.dt_Attack, 1.0f);
    t.dt_Release = std::max(t.dt_Release, 1.0f);
    return t;
}

namespace {

// One value through the gain and the distortion table; bypass passes it unchanged.
inline float Shape(const DynamicsParams& p, const int16_t* table, float x, double gain, double fs)
{
    if (p.dp_Bypass)
        return x;
    x = static_cast<float>(x * gain);
    return table ? Distort(table, x, fs) : x;
}

inline int16_t TestSample(float x, double fs)
{
    double y = std::clamp(static_cast<double>(x), -fs, fs);
    if (fs == 1.0)
        y *= 32767.0;
    return static_cast<int16_t>(y);
}

// The block scheme over `count` values. Io::ScanPeak(n) scans the next n values ahead and
// gives their peak (record and partner); Io::Block(n, gain, step) outputs the next n values
// with the gain ramp and gives the gain after them.
template <class Io>
void RunBlocks(DynamicsParams& p, const DynamicsTimes& times, int64_t count, double fs, Io& io,
               const int32_t* keepGoing)
{
    const int64_t blockLen = times.dt_Block;
    int64_t f = count;
    int64_t d = f;
    double gain = p.dp_Gain, step = 0.0, prevPeak = p.dp_PrevPeak;

    // A reset start scans the first block before any output, so the scan stays one block
    // ahead and each ramp ends where the block it was measured on begins.
    if (p.dp_Reset) {
        const double peak = io.ScanPeak(static_cast<size_t>(std::min(blockLen, f)));
        gain = DynamicsTypeGain(p, peak, fs);
        prevPeak = peak;
        p.dp_Reset = 0;
        d = f - blockLen;
    }
    while (f > 0 && (!keepGoing || *keepGoing)) {
        if (d > 0) {
            const double peak = io.ScanPeak(static_cast<size_t>(std::min(blockLen, d)));
            const double target = DynamicsTargetGain(p, peak, fs);
            step = (target - gain) / (peak > prevPeak ? times.dt_Attack : times.dt_Release);
            prevPeak = peak;
        }
        gain = io.Block(static_cast<size_t>(std::min(blockLen, f)), gain, step);
        f -= blockLen;
        d -= blockLen;
    }
    p.dp_Gain = static_cast<float>(gain);
    p.dp_PrevPeak = static_cast<float>(prevPeak);
}

struct SpanIo {
    const DynamicsParams& p;
    const int16_t* table;
    double fs;
    std::span<float> values, partner;
    std::span<int16_t> out;
    size_t scan = 0, pos = 0;

    double ScanPeak(size_t n)
    {
        double peak = Peak(values.subspan(scan, n));
        if (!partner.empty())
            peak = std::max(peak, Peak(partner.subspan(scan, n)));
        scan += n;
        return peak;
    }
    double Block(size_t n, double gain, double step)
    {
        double g = gain;
        for (size_t i = 0; i < n; ++i, g += step) {
            const float y = Shape(p, table, values[pos + i], g, fs);
            if (!out.empty())
                out[pos + i] = TestSample(y, fs);
            else
                values[pos + i] = y;
        }
        // The partner follows the same gain curve from the block's start.
        if (!partner.empty() && out.empty()) {
            double h = gain;
            for (size_t i = 0; i < n; ++i, h += step)
                partner[pos + i] = Shape(p, table, partner[pos + i], h, fs);
        }
        pos += n;
        return g;
    }
};

} // namespace

void DynamicsProcessValues(DynamicsParams& p, std::span<float> values, std::span<float> partner,
                           int32_t channels, double rate, double fs, std::span<int16_t> testOutput,
                           const int32_t* keepGoing)
{
    const bool paired = !partner.empty() && partner.size() == values.size();
    SpanIo io{p, p.dp_DistLevel != 0 ? p.dp_DistTable : nullptr, fs, values,
              paired ? partner : std::span<float>{}, testOutput};
    RunBlocks(p, DynamicsBlockTimes(p, channels, rate), static_cast<int64_t>(values.size()), fs, io,
              keepGoing);
}

namespace {

struct RecordIo {
    const DynamicsParams& p;
    const int16_t* table;
    double fs;
    VPointer* scan[2];     // record, partner (null without one)
    VPointer* process[2];  // read and, in place, written back
    VPointer* target[2];   // null unless the results go elsewhere
    int16_t* out;          // test output, else null
    // Test only: the record's input in full scale 1.0 for the input display, and the gains
    // applied (not in bypass) for the gain display.
    std::vector<float>* input = nullptr;
    double inputScale = 1.0;
    double gainSum = 0.0;
    int64_t gainCount = 0;

    double ScanPeak(size_t n)
    {
        double peak = 0.0;
        for (VPointer* s : scan) {
            if (!s)
                continue;
            for (size_t i = 0; i < n; ++i)
                peak = std::max(peak, static_cast<double>(std::fabs(GetNextSample(s))));
        }
        return peak;
    }
    double Block(size_t n, double gain, double step)
    {
        double end = gain;
        for (int c = 0; c < 2; ++c) {
            VPointer* r = process[c];
            if (!r || (c == 1 && out))
                continue;
            double g = gain;
            for (size_t i = 0; i < n; ++i, g += step) {
                const float x = PeekSample(r);
                const float y = Shape(p, table, x, g, fs);
                if (out) {
                    input->push_back(static_cast<float>(x * inputScale));
                    if (!p.dp_Bypass) {
                        gainSum += g;
                        ++gainCount;
                    }
                    *out++ = TestSample(y, fs);
                    SkipSample(r);
                } else if (target[c]) {
                    SkipSample(r);
                    PutNextSampleDithered(target[c], y);
                } else {
                    PutNextSampleDithered(r, y);
                }
            }
            if (c == 0)
                end = g;
        }
        return end;
    }
};

} // namespace

int DynamicsProcess(DynamicsParams& params, SampleInfo* record, SampleInfo* partner, int32_t first,
                    int32_t frames, int32_t destination, int16_t* output, double rate)
{
    if (!record)
        return -1;
    const int32_t channels = record->si_Channels == 2 ? 2 : 1;
    const int32_t e = first * channels;
    int32_t f = frames * channels;
    const int32_t d = destination * channels;
    if (e + f >= record->si_Length)
        f = record->si_Length - e;
    if (f <= 0)
        return 1;
    const bool test = output != nullptr;
    const uint32_t mode = test ? VP_READ : VP_READ | VP_WRITE | VP_REBUILD;
    SampleInfo* records[2] = {record, partner};
    RecordIo io{params, params.dp_DistLevel != 0 ? params.dp_DistTable : nullptr,
                DynamicsFullScale(record->si_MaxValue), {}, {}, {}, output};
    // The pointers of each record, freed in reverse: the partner's first, each record's target,
    // then its processing and its scanning pointer.
    ScopedVPointer owned[2][3];
    bool ok = true;
    for (int c = 0; c < 2 && ok; ++c) {
        if (!records[c])
            continue;
        owned[c][0].Reset(CreateSamplePointer(records[c], e, VP_READ, VP_HERE, 0));
        io.scan[c] = owned[c][0];
        owned[c][1].Reset(io.scan[c] ? CreateSamplePointer(records[c], e, mode, VP_HERE, 0) : nullptr);
        io.process[c] = owned[c][1];
        if (io.process[c] && !test && d != e) {
            owned[c][2].Reset(CreateSamplePointer(records[c], d, VP_WRITE | VP_REBUILD, VP_HERE, 0));
            io.target[c] = owned[c][2];
        }
        ok = io.process[c] && (test || d == e || io.target[c]);
    }
    std::vector<float> input;
    if (test) {
        input.reserve(static_cast<size_t>(f));
        io.input = &input;
        io.inputScale = record->si_BytesPerSample == 4 ? 1.0 : 1.0 / 32768.0;
    }
    if (ok) {
        if (!test)
            StartProgress(io.scan[0], e, e + f, kIdsDynamicsProgress);
        RunBlocks(params, DynamicsBlockTimes(params, channels, rate), f, io.fs, io, &ContinueFlag);
    }
    if (ok && test && !input.empty()) {
        // The three displays of the dialog: mean gain, input peak, output peak.
        if (io.gainCount > 0)
            SetLevelDisplay(&params.dp_GainDisplay,
                            io.gainSum > 0.0 ? 20.0 * std::log10(io.gainSum / io.gainCount) : kLevelFloorDb);
        PeakDbFloat(&params.dp_InputDisplay, input.data(), static_cast<int32_t>(input.size()));
        PeakDb16(&params.dp_OutputDisplay, output, static_cast<int32_t>(input.size()));
    }
    return ok ? 1 : -1;
}

void CheckDynamicsPreset(DynamicsParams& p, int16_t currentType)
{
    if (p.dp_Type < DYN_COMP_MAX || p.dp_Type > DYN_COMPRESSOR)
        p.dp_Type = currentType;
    auto finite = [](float v, float fallback) { return std::isfinite(v) ? v : fallback; };
    p.dp_Threshold = std::clamp(finite(p.dp_Threshold, 0.0f), -60.0f, 0.0f);
    // Type 5 ignores the ratio; its button sets 100, which must survive a round trip.
    const float maxRatio = p.dp_Type == DYN_LIMITER ? 20.0f : p.dp_Type == DYN_LIMITER100 ? 100.0f : 10.0f;
    p.dp_Ratio = std::clamp(std::fabs(finite(p.dp_Ratio, 1.0f)), 1.0f, maxRatio);
    p.dp_Gate = std::clamp<int16_t>(p.dp_Gate, -100, 0);
    p.dp_Attack = std::clamp(finite(p.dp_Attack, 20.0f), 0.1f, 10000.0f);
    p.dp_Release = std::clamp(finite(p.dp_Release, 100.0f), 0.1f, 10000.0f);
    p.dp_DistLevel = std::clamp(p.dp_DistLevel, -100, 100);
    p.dp_DistThreshold = std::clamp(p.dp_DistThreshold, -100, 0);
}
