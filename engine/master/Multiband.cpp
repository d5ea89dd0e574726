/*
 * Splits each stereo block into bands with FIR low-passes and their complements, runs a dynamics
 * section on every band and adds the bands up again. Control runs in a fixed order: settings and
 * band sections are copied into gMultiband, the buffers are allocated, InitMultibandState turns
 * the settings into taps, delays and detector scales, and ProcessMultiband uses these block by
 * block. Allocation belongs before the design, because the detector scales are measured in the
 * allocated response buffers and keep their old values without them. The split of one call is kept
 * as the previous split of the next, which is how the bands get their look-ahead.
 */
#include "engine/master/Multiband.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/kernels/Dynamics.h"
#include "engine/kernels/FirDesign.h"
#include "platform/Fft.h"
#include "engine/master/WorkBlocks.h"
#include "store/Alloc.h"

MultibandState gMultiband;

namespace {

// The level every band response is normalised to, and the taps' scale in the measurement.
constexpr double kResponseTarget = 920000.0;
constexpr double kResponseScale = 2.0e9;
// Brings the product of two magnitudes back to about the range of a single one; without it a band
// formed from two responses would get a detector scale about a million times too small.
constexpr double kProductScale = 1.0 / 1048576.0;  // 2^-20

struct QualitySpec {
    double ripple;  // pass band, dB
    double stop;    // stop band, dB
};
// Indexed by quality minus 1. A smaller ripple and a deeper stop band both raise the tap count,
// and with it the delay of the split.
constexpr QualitySpec kQualities[4] = {{0.2, -30.0}, {0.1, -35.0}, {0.1, -45.0}, {0.05, -75.0}};

// The delay of filter k in frames: its centre tap. The complement subtracts the low band from
// the input delayed by exactly this, so low + high is the delayed input and high is the true
// complement of the low-pass (for an even count the centre lies half a frame later).
int32_t FilterDelay(const MultibandState& m, int k)
{
    return m.mb_TapCount[k] / 2;
}

// The split blocks each band position processes, and its dynamics section (1-based).
struct BandLayout {
    int32_t count;
    int32_t block[4];    // index into the split blocks
    int32_t section[4];
};
// Blocks are numbered low 1, high 1, low 2, high 2, low 3, high 3. A high block that is split
// further is left out: layout 3 takes 0, 2, 4 and 5, since high 1 and high 2 already live on in
// the later bands. Layout 4 has no split and is handled before this is called.
BandLayout LayoutOf(int32_t layout)
{
    switch (layout) {
    case 1: return {2, {0, 1, 0, 0}, {1, 4, 0, 0}};
    case 2: return {3, {0, 2, 3, 0}, {1, 2, 4, 0}};
    case 3: return {4, {0, 2, 4, 5}, {1, 2, 3, 4}};
    default: return {0, {}, {}};
    }
}

// Splits one block into the six split blocks for the layout, then delays the low bands so that
// every band has come the same way.
void SplitBlock(MultibandState& m, int32_t frames, const float* source, float* const* split)
{
    float* a = m.mb_Scratch[0];
    float* b = m.mb_Scratch[1];
    FirFilterBandBlock(frames, source, split[0], a, b, &m.mb_Filters[0], 1.0f);
    // The complement needs low 1 as the filter made it, so the alignment delays, which work in
    // place, have to stay at the end of the function.
    ComplementBandBlock(frames, source, split[0], split[1], FilterDelay(m, 0),
                        m.mb_ComplementRing[0], 1.0f);
    if (m.mb_Layout >= 2) {
        FirFilterBandBlock(frames, split[1], split[2], a, b, &m.mb_Filters[1], 1.0f);
        ComplementBandBlock(frames, split[1], split[2], split[3], FilterDelay(m, 1),
                            m.mb_ComplementRing[1], 1.0f);
    }
    if (m.mb_Layout == 3) {
        FirFilterBandBlock(frames, split[3], split[4], a, b, &m.mb_Filters[2], 1.0f);
        ComplementBandBlock(frames, split[3], split[4], split[5], FilterDelay(m, 2),
                            m.mb_ComplementRing[2], 1.0f);
        // Low 1 skipped two later splits and low 2 one. With 301 and 151 taps in filters 2 and 3,
        // low 1 waits 150 + 75 = 225 frames and low 2 waits 75; low 3 and high 3 are already the
        // latest and need no delay.
        DelayFloatBlock(frames, split[0], FilterDelay(m, 1) + FilterDelay(m, 2), m.mb_AlignRing[0],
                        1.0f);
        DelayFloatBlock(frames, split[2], FilterDelay(m, 2), m.mb_AlignRing[1], 1.0f);
    } else if (m.mb_Layout == 2) {
        DelayFloatBlock(frames, split[0], FilterDelay(m, 1), m.mb_AlignRing[0], 1.0f);
    }
}

void ReadBuffer(float* block, const void* buffer, int32_t frames, int32_t floatFormat)
{
    ReadFloatBlock(block, nullptr, nullptr, 0, buffer, 1, floatFormat, 0, frames, 0, 0, 0);
}

// The frame counts of the blocks the buffers hold, as the allocation laid them out.
constexpr int32_t kBlocks = 3 + 6 + 6 + 4 + 2 + 3;

} // namespace

// Only copies. ProcessMultiband reads the layout directly, so it counts from the next block on,
// while quality and frequencies have no effect until InitMultibandState has run.
void SetMultibandSettings(const MultibandSettings* settings)
{
    gMultiband.mb_Layout = settings->mb_Filtertype;
    gMultiband.mb_Quality = settings->mb_Quality;
    gMultiband.mb_Freq[0] = settings->mb_Freq1;
    gMultiband.mb_Freq[1] = settings->mb_Freq2;
    gMultiband.mb_Freq[2] = settings->mb_Freq3;
}

void SetMultibandBands(const DynamicsSection* bands)
{
    std::copy(bands, bands + 4, gMultiband.mb_Bands);
}

int AllocMultibandBuffers(int32_t blockFrames)
{
    MultibandState& m = gMultiband;
    // The block length is in floats, two per frame: the default 8000 frames need 16000, so the
    // minimum of 16384 applies. Buffers that are already longer are kept.
    const int32_t length = std::max(16384, 2 * std::max(blockFrames, 0));
    if (m.mb_Allocated && m.mb_BlockLength >= length)
        return 1;
    FreeMultibandBuffers();
    m.mb_Primed = 0;
    // This sum has to match the Take calls below: 24 plain blocks, two scratch blocks with room
    // for a filter's length more, and twelve response buffers. A new buffer must be added in both
    // places. The arithmetic is 64-bit so that a large block length cannot overflow it.
    const int64_t floats = int64_t{kBlocks} * length + 2 * (int64_t{length} + kBandFilterFloats) +
                           12 * int64_t{kMultibandResponseFloats};
    WorkBlocks w = AllocWorkBlocks(floats);
    if (!w.wb_Memory)
        return 0;
    m.mb_BlockLength = length;
    m.mb_Input = w.Take(length);
    m.mb_Priming = w.Take(length);
    m.mb_Output = w.Take(length);
    for (float*& block : m.mb_Current)
        block = w.Take(length);
    for (float*& block : m.mb_Previous)
        block = w.Take(length);
    for (float*& block : m.mb_Lookahead)
        block = w.Take(length);
    for (float*& block : m.mb_AlignRing)
        block = w.Take(length);
    for (float*& block : m.mb_ComplementRing)
        block = w.Take(length);
    for (float*& block : m.mb_Scratch)
        block = w.Take(length + kBandFilterFloats);
    for (float*& block : m.mb_Response)
        block = w.Take(kMultibandResponseFloats);
    m.mb_Memory = w.wb_Memory;
    m.mb_MemoryBytes = w.wb_Bytes;
    m.mb_Allocated = 1;
    return 1;
}

// Only the one memory block is released; the pointers carved from it keep their values.
// mb_Allocated is therefore what the other functions must test before they touch a buffer.
void FreeMultibandBuffers()
{
    MultibandState& m = gMultiband;
    if (!m.mb_Allocated)
        return;
    MyFreeGlobalPtr(m.mb_Memory, m.mb_MemoryBytes, MT_WorkBuffer);
    m.mb_Memory = nullptr;
    m.mb_MemoryBytes = 0;
    m.mb_Allocated = 0;
}

// Clears whatever carries signal from one call into the next. The input, priming, output and
// scratch blocks are left out.
void ResetMultibandEnvelopes()
{
    MultibandState& m = gMultiband;
    if (!m.mb_Allocated)
        return;
    const int32_t n = m.mb_BlockLength;
    auto clear = [n](float* block) { std::fill(block, block + n, 0.0f); };
    for (float* block : m.mb_Current)
        clear(block);
    for (float* block : m.mb_Previous)
        clear(block);
    for (float* block : m.mb_Lookahead)
        clear(block);
    for (float* block : m.mb_AlignRing)
        clear(block);
    for (float* block : m.mb_ComplementRing)
        clear(block);
}

void InitMultibandState(int32_t rate)
{
    MultibandState& m = gMultiband;
    if (rate <= 0)
        rate = 44100;
    m.mb_GraphRef[0] = 10000.0f;
    m.mb_GraphRef[1] = static_cast<float>(kResponseTarget);
    for (int k = 0; k < 3; ++k) {
        std::fill(std::begin(m.mb_LowTaps[k]), std::end(m.mb_LowTaps[k]), 0.0f);
        std::fill(std::begin(m.mb_ComplementTaps[k]), std::end(m.mb_ComplementTaps[k]), 0.0f);
    }

    // Frequencies of 0 or less fall back to these, in Hz. From here on a frequency is a fraction
    // of the rate: 200 Hz at 44100 becomes 0.004535, and 0.5 is the upper limit of the spectrum.
    constexpr int32_t kDefaults[3] = {200, 2500, 10000};
    double f[3];
    for (int k = 0; k < 3; ++k)
        f[k] = static_cast<double>(m.mb_Freq[k] > 0 ? m.mb_Freq[k] : kDefaults[k]) / rate;

    const QualitySpec& q = kQualities[std::clamp(m.mb_Quality, 1, 4) - 1];
    m.mb_Flatness = 15.0f;

    // The crossovers must not descend, so a lower one that lies above a higher one is pulled down
    // to it: 3000, 2000, 10000 becomes 2000, 2000, 10000. Only the working copy changes; the
    // frequencies in mb_Freq stay as set.
    if (m.mb_Layout == 3) {
        if (f[0] > f[1] || f[0] > f[2])
            f[0] = f[1] < f[2] ? f[1] : f[2];
        if (f[1] > f[2])
            f[1] = f[2];
        if (f[1] < f[0])
            f[1] = f[0];
        if (f[2] < f[1] || f[2] < f[0])
            f[2] = f[1] > f[0] ? f[1] : f[0];
    } else if (m.mb_Layout == 2) {
        if (f[0] > f[1])
            f[0] = f[1];
    }

    // Turns decibels into linear deviations: at quality 1, 0.2 dB of ripple gives 0.0233 and -30
    // dB gives 0.0316.
    const double deltaPass = std::pow(10.0, q.ripple * 0.05) - 1.0;
    const double deltaStop = std::pow(10.0, q.stop * 0.05);
    const double semitone = std::pow(2.0, 1.0 / 12.0);
    // With flatness 15 the span is 54 semitones, a ratio of 22.63. Centre is then (ratio + 1) / 2
    // = 11.81, which puts the crossover at the arithmetic middle of the two edges: 200 Hz gets a
    // pass edge near 17 Hz and a stop edge near 383 Hz.
    const double span = (m.mb_Flatness * 0.25 + 0.75) * 12.0;
    const double ratio = std::pow(semitone, span);
    const double centre = (ratio - 1.0) * 0.5 + 1.0;
    double pass[3], stop[3];
    for (int k = 0; k < 3; ++k) {
        pass[k] = f[k] / centre;
        stop[k] = ratio * f[k] / centre;
    }
    // Raises a stop edge, never lowers it, until the transition has a minimum width. The tap count
    // grows as that width shrinks, so low crossovers would otherwise ask for very long filters.
    // The calls against a lower filter's pass edge matter when the frequencies were not put in
    // order.
    auto widen = [&](int s, int p, double width) {
        if (stop[s] - pass[p] < width)
            stop[s] = pass[p] + width;
    };
    widen(0, 0, 0.00095);
    widen(1, 1, 0.0095);
    widen(1, 0, 0.0095);
    widen(2, 2, 0.019);
    widen(2, 1, 0.019);
    widen(2, 0, 0.019);
    // Keeps the stop edge below half the rate. At 44100 Hz this limits a crossover above about
    // 10960 Hz.
    for (double& s : stop)
        s = std::min(s, 0.476);
    if (pass[0] <= 1e-8)
        pass[0] = 1e-8;

    // The usual length estimate: two thirds of this logarithm divided by the transition width.
    // Quality 1 gives 2.133; for 200 Hz at 44100 the width is 0.0083, so the result is 171 taps
    // and a delay of 85 frames.
    const double reach = std::log10(1.0 / (10.0 * deltaPass * deltaStop));
    // Each pair is the count from which the cap applies and the count it sets. The longest delays
    // are thus 500, 150 and 75 frames, together 725, and ProcessMultiband refuses split blocks
    // that are not longer than the layout's sum.
    constexpr int32_t kCaps[3][2] = {{1000, 1000}, {300, 301}, {151, 151}};
    for (int k = 0; k < 3; ++k) {
        int32_t n = static_cast<int32_t>(reach / (stop[k] - pass[k]) * 2.0 / 3.0);
        if (n % 2 == 0)
            --n;
        if (n >= kCaps[k][0])
            n = kCaps[k][1];
        m.mb_TapCount[k] = std::max(n, 1);
    }

    for (int k = 0; k < 3; ++k) {
        const int32_t n = m.mb_TapCount[k];
        DesignLowpassFir(m.mb_LowTaps[k], n, static_cast<float>(pass[k]),
                         static_cast<float>(stop[k]));
        if (n == 1)
            m.mb_LowTaps[k][1] = 0.0f;  // the design makes two taps; the filter uses one
        for (int32_t i = 0; i < n; ++i)
            m.mb_ComplementTaps[k][i] = -m.mb_LowTaps[k][i];
        // A unit impulse at the centre tap minus the low-pass is the complement. The index must
        // agree with FilterDelay, or the measured high band would differ from the one SplitBlock
        // makes.
        m.mb_ComplementTaps[k][n / 2] += 1.0f;
    }

    if (m.mb_Allocated) {
        constexpr int32_t kBins = kMultibandFftSize / 2;
        for (int k = 0; k < 6; ++k) {
            float* work = m.mb_Response[k];
            const float* taps = k % 2 == 0 ? m.mb_LowTaps[k / 2] : m.mb_ComplementTaps[k / 2];
            std::fill(work, work + kMultibandResponseFloats, 0.0f);
            // Copies the whole tap array; the zeros written at the start of the design pad it past
            // the tap count.
            for (int32_t i = 0; i < kBandFilterFloats; ++i)
                work[i] = static_cast<float>(taps[i] * kResponseScale);
            RealFftForward(work, kMultibandFftSize);
            float* magnitude = m.mb_Response[6 + k];
            for (int32_t i = 0; i < kBins; ++i)
                magnitude[i] = static_cast<float>(
                    std::hypot(double{work[2 * i]}, double{work[2 * i + 1]}) / kMultibandFftSize);
        }
        const float* l1 = m.mb_Response[6];
        const float* h1 = m.mb_Response[7];
        const float* l2 = m.mb_Response[8];
        const float* h2 = m.mb_Response[9];
        const float* l3 = m.mb_Response[10];
        const float* h3 = m.mb_Response[11];
        // Finds the loudest bin of every band position, in the order in which LayoutOf lists the
        // bands, because mb_Scale is read by position. Filters in series multiply: the top band of
        // layout 3 has passed high 1, high 2 and high 3.
        double peak[4] = {};
        for (int32_t i = 0; i < kBins; ++i) {
            double b[4];
            switch (m.mb_Layout) {
            case 3: {
                const double t = double{h1[i]} * h2[i] * kProductScale;
                b[0] = l1[i];
                b[1] = double{h1[i]} * l2[i] * kProductScale;
                b[2] = t * l3[i] * kProductScale;
                b[3] = t * h3[i] * kProductScale;
                break;
            }
            case 2:
                b[0] = l1[i];
                b[1] = double{h1[i]} * l2[i] * kProductScale;
                b[2] = h2[i];
                b[3] = h3[i];
                break;
            case 4:
                b[0] = l1[i];
                b[1] = kResponseTarget;
                b[2] = l3[i];
                b[3] = h3[i];
                break;
            default:
                b[0] = l1[i];
                b[1] = h1[i];
                b[2] = l3[i];
                b[3] = h3[i];
                break;
            }
            for (int j = 0; j < 4; ++j)
                peak[j] = std::max(peak[j], b[j]);
        }
        for (int j = 0; j < 4; ++j)
            if (peak[j] > 0.0)
                m.mb_Scale[j] = static_cast<float>(kResponseTarget / peak[j]);
    }

    // The filters point into gMultiband's own storage, so they need no buffers. ProcessMultiband
    // takes a non-null bf_Taps as the sign that a design exists.
    for (int k = 0; k < 3; ++k) {
        BandFilter& filter = m.mb_Filters[k];
        filter.bf_Taps = m.mb_FilterTaps[k];
        filter.bf_History[0] = m.mb_FilterHistory[k][0];
        filter.bf_History[1] = m.mb_FilterHistory[k][1];
        SetBandFilterTaps(&filter, m.mb_LowTaps[k], m.mb_TapCount[k]);
    }

    // Stores the settings as they were set, not the ordered or defaulted values, so a corrected
    // frequency does not look like a change on every check. Frequencies are kept in 16 bits, so
    // they compare equal only from 0 to 65535 Hz.
    m.mb_SavedQuality = m.mb_Quality;
    for (int k = 0; k < 3; ++k)
        m.mb_SavedFreq[k] = static_cast<uint16_t>(m.mb_Freq[k]);
    m.mb_SavedFlatness = m.mb_Flatness;
    m.mb_SavedLayout = m.mb_Layout;
    m.mb_SavedFreqAxis = m.mb_FreqAxis;
    m.mb_SavedLevelAxis = m.mb_LevelAxis;
}

// The sample rate is not compared: after a change of rate the caller has to run InitMultibandState
// even when this returns 0.
int MultibandSettingsChanged()
{
    const MultibandState& m = gMultiband;
    for (int k = 0; k < 3; ++k)
        if (m.mb_Freq[k] != static_cast<int32_t>(m.mb_SavedFreq[k]))
            return 1;
    return m.mb_Quality != m.mb_SavedQuality || m.mb_Layout != m.mb_SavedLayout ||
                   m.mb_FreqAxis != m.mb_SavedFreqAxis || m.mb_LevelAxis != m.mb_SavedLevelAxis
               ? 1
               : 0;
}

// For example, 200 and 2500 Hz at 44100 and quality 1 give 171 and 13 taps, so layout 2 returns 85
// + 6 = 91.
int32_t MultibandOffset()
{
    const MultibandState& m = gMultiband;
    switch (m.mb_Layout) {
    case 1: return FilterDelay(m, 0);
    case 2: return FilterDelay(m, 0) + FilterDelay(m, 1);
    case 3: return FilterDelay(m, 0) + FilterDelay(m, 1) + FilterDelay(m, 2);
    default: return 0;
    }
}

void ProcessMultiband(void* output, const void* input, int32_t frames, int32_t floatFormat,
                      int32_t primed)
{
    MultibandState& m = gMultiband;
    const int32_t layout = m.mb_Layout;
    if (layout < 1 || layout > 4 || !m.mb_Allocated || !output || !input || frames <= 0 ||
        2 * int64_t{frames} > m.mb_BlockLength)
        return;
    const int32_t offset = MultibandOffset();
    // Without a design there are no filters to split with.
    if (layout != 4 && (frames <= offset || !m.mb_Filters[0].bf_Taps))
        return;
    // The kept blocks hold the old number of frames and cannot be joined to a block of another
    // length.
    if (primed && frames != m.mb_PrimedFrames)
        primed = 0;

    if (layout == 4) {
        if (!primed) {
            m.mb_PrimedFrames = frames;
            ReadBuffer(m.mb_Previous[0], output, frames, floatFormat);
        }
        ReadBuffer(m.mb_Input, input, frames, floatFormat);
        // The dynamics work in place on the previous block, with the new input as look-ahead. The
        // result must be copied out before the new input replaces it for the next call.
        ProcessDynamicsBlock(&m.mb_Bands[0], m.mb_Previous[0], m.mb_Input, frames, 0, 1.0f, 0, 0,
                             1);
        CopyFloatBlock(frames, m.mb_Previous[0], m.mb_Output);
        CopyFloatBlock(frames, m.mb_Input, m.mb_Previous[0]);
    } else {
        if (!primed) {
            m.mb_PrimedFrames = frames;
            ReadBuffer(m.mb_Priming, output, frames, floatFormat);
            // Splitting the block in output first also fills the filter histories and rings, so
            // the split of the input below continues from it without a gap.
            SplitBlock(m, frames, m.mb_Priming, m.mb_Previous);
        }
        ReadBuffer(m.mb_Input, input, frames, floatFormat);
        SplitBlock(m, frames, m.mb_Input, m.mb_Current);

        const BandLayout bands = LayoutOf(layout);
        // Positions the layout does not use stay null in the calls below.
        float* previous[4] = {};
        const float* current[4] = {};
        for (int32_t j = 0; j < bands.count; ++j) {
            previous[j] = m.mb_Previous[bands.block[j]];
            current[j] = m.mb_Current[bands.block[j]];
        }
        // The split puts input frame 0 at band frame D, the offset. Moving every band D frames on
        // undoes this: with D = 91 the blocks start at frame 91 of the previous split and end with
        // the first 91 frames of the current one.
        AlignBandDelays(frames, previous[0], previous[1], previous[2], previous[3], current[0],
                        current[1], current[2], current[3], m.mb_Lookahead[0], m.mb_Lookahead[1],
                        m.mb_Lookahead[2], m.mb_Lookahead[3], offset, offset, offset, offset);
        for (int32_t j = 0; j < bands.count; ++j) {
            const int32_t section = bands.section[j];
            // Section and scale are indexed differently: in layout 1 the upper band is position 1
            // but runs section 4, so it uses mb_Bands[3] with mb_Scale[1].
            ProcessDynamicsBlock(&m.mb_Bands[section - 1], previous[j], m.mb_Lookahead[j], frames,
                                 0, m.mb_Scale[j], 0, 0, section);
        }
        SumMultibandBands(m.mb_Output, previous[0], previous[1], previous[2], previous[3], frames,
                          layout);
        // Has to follow the sum, since the previous blocks hold the processed bands until then.
        // What is kept is the unprocessed, unshifted split.
        for (int32_t j = 0; j < bands.count; ++j)
            CopyFloatBlock(frames, current[j], previous[j]);
    }
    WriteFloatBlock(m.mb_Output, nullptr, nullptr, 0, 0, 0, output, 1, floatFormat, 0, frames, 0,
                    0, 0, 0.0f, 0);
}
