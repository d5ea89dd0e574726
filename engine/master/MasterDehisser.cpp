// The master chain's real-time dehisser: filter bank, dehiss rule and the block entries.

#include "engine/master/MasterDehisser.h"


#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>

#include "engine/kernels/DehissKernel.h"
#include "engine/master/MasterFilter.h"
#include "engine/master/MasterSection.h"
#include "engine/mix/MixRecords.h"
#include "engine/play/PlayControl.h"
#include "platform/Fft.h"
#include "store/Settings.h"

namespace {

constexpr int32_t N = kDehissFft;
constexpr int32_t E = kDehissHalfWindow;
constexpr int32_t H = kDehissHop;
constexpr int32_t kRing = 4 * N;          // input and overlap-add cells per channel
constexpr int32_t kOutFrames = 65536;     // the output ring holds a buffer and its lead
constexpr float kScale = 32768.0f;

struct Bank {
    float* Memory = nullptr;
    float* In[2] = {};
    float* Ola[2] = {};
    float* Frame = nullptr;
    float* Magnitudes = nullptr;
    float* Analysis = nullptr;   // 2E taps, index j for the tap j - E
    float* Synthesis = nullptr;
    float* Norm = nullptr;       // H sums of the window products, by (position + E) mod H
    float* Out = nullptr;        // interleaved, by stream position mod kOutFrames
    int64_t InPos = 0;           // next stream frame the input rings take
    int64_t Centre = 0;          // centre of the next frame
    int64_t OutPos = 0;          // next stream frame to release
    int64_t BlockPos = 0;        // stream frame of the next block's first frame
    int32_t Frames = 0;          // the buffer size the bank runs for
};
Bank gBank;

DehissBinRule gRule;

inline int32_t Cell(int64_t p, int32_t size)
{
    const int64_t m = p % size;
    return static_cast<int32_t>(m < 0 ? m + size : m);
}

// Hamming times N sin(iπ/N)/(iπ), scaled to sum to 2; the synthesis window with H in the sinc
// factor, times half the analysis window's unscaled sum. π is taken as 3.14159, as the offline
// bank takes it, so both banks measure the same magnitudes.
void MakeWindows(Bank& b)
{
    constexpr double pi = 3.14159;
    const double hb = 4.0 * std::atan(1.0) / E;
    double ana[2 * E + 1], syn[2 * E + 1];
    double sum = 0.0;
    for (int32_t i = -E; i <= E; ++i) {
        const double hamming = static_cast<float>(0.54 + 0.46 * std::cos(i * hb));
        double a = hamming, s = hamming;
        if (i != 0) {
            const int32_t k = i < 0 ? -i : i;
            a *= N * std::sin(k * pi / N) / (k * pi);
            s *= H * std::sin(k * pi / H) / (k * pi);
        }
        ana[i + E] = static_cast<float>(a);
        syn[i + E] = static_cast<float>(s);
        sum += ana[i + E];
    }
    for (int32_t j = 0; j < 2 * E; ++j) {
        b.Analysis[j] = static_cast<float>(ana[j] * (2.0 / sum));
        b.Synthesis[j] = static_cast<float>(syn[j] * (sum / 2.0));
    }
    std::fill(b.Norm, b.Norm + H, 0.0f);
    double norm[H] = {};
    // Tap j of a frame centred at c lands on position c - E + j, whose phase (p + E) mod H is
    // (j - E) mod H, since every centre is -E plus a multiple of H.
    for (int32_t j = 0; j < 2 * E; ++j)
        norm[Cell(j - E, H)] += double{b.Analysis[j]} * b.Synthesis[j];
    for (int32_t r = 0; r < H; ++r)
        b.Norm[r] = static_cast<float>(norm[r]);
}

bool AllocBank(Bank& b)
{
    if (b.Memory)
        return true;
    const int64_t floats = 4LL * kRing + (N + 2) + N / 2 + 4LL * E + H + 2LL * kOutFrames;
    b.Memory = AllocFftBuffer(floats);
    if (!b.Memory)
        return false;
    float* p = b.Memory;
    for (int ch = 0; ch < 2; ++ch) {
        b.In[ch] = p;
        p += kRing;
        b.Ola[ch] = p;
        p += kRing;
    }
    b.Frame = p;
    p += N + 2;
    b.Magnitudes = p;
    p += N / 2;
    b.Analysis = p;
    p += 2 * E;
    b.Synthesis = p;
    p += 2 * E;
    b.Norm = p;
    p += H;
    b.Out = p;
    MakeWindows(b);
    return true;
}

void ClearBank(Bank& b)
{
    for (int ch = 0; ch < 2; ++ch) {
        std::fill(b.In[ch], b.In[ch] + kRing, 0.0f);
        std::fill(b.Ola[ch], b.Ola[ch] + kRing, 0.0f);
    }
    std::fill(b.Out, b.Out + 2 * kOutFrames, 0.0f);
    b.InPos = 0;
    b.Centre = -E;
    b.OutPos = -2 * E;
    b.BlockPos = 0;
}

// One frame per channel at the current centre, then the values it finished.
void RunFrame(Bank& b)
{
    const int64_t first = b.Centre - E;
    for (int ch = 0; ch < 2; ++ch) {
        float* fr = b.Frame;
        const float* in = b.In[ch];
        int32_t c = Cell(first, kRing);
        for (int32_t j = 0; j < 2 * E; ++j) {
            fr[j] = in[c] * b.Analysis[j];
            if (++c == kRing)
                c = 0;
        }
        std::fill(fr + 2 * E, fr + N + 2, 0.0f);
        RealFftForward(fr, N);
        DehissBins(fr, N, gRule, DehisserWork.dw_Curve, b.Magnitudes);
        CcsFftInverse(fr, N);
        float* ola = b.Ola[ch];
        c = Cell(first, kRing);
        for (int32_t j = 0; j < 2 * E; ++j) {
            ola[c] += fr[j] * b.Synthesis[j];
            if (++c == kRing)
                c = 0;
        }
    }
    // Frames centred later start at Centre + H - E: everything before is complete.
    const int64_t done = b.Centre + H - E;
    for (int64_t p = b.OutPos; p < done; ++p) {
        const int32_t c = Cell(p, kRing);
        const float norm = b.Norm[Cell(p + E, H)];
        for (int ch = 0; ch < 2; ++ch) {
            const float v = b.Ola[ch][c] / norm;
            b.Ola[ch][c] = 0.0f;
            if (p >= 0)
                b.Out[2 * Cell(p, kOutFrames) + ch] = v;
        }
    }
    b.OutPos = done;
    b.Centre += H;
}

template <typename S>
void Feed(Bank& b, const S* src, int32_t frames)
{
    const float scale = std::is_same_v<S, float> ? kScale : 1.0f;
    while (frames > 0) {
        // The next frame still needs the cells from its first input on.
        const int64_t room = b.Centre - E + kRing - b.InPos;
        const int32_t n = static_cast<int32_t>(std::min<int64_t>(frames, room));
        for (int32_t i = 0; i < n; ++i) {
            const int32_t c = Cell(b.InPos + i, kRing);
            b.In[0][c] = static_cast<float>(src[2 * i]) * scale;
            b.In[1][c] = static_cast<float>(src[2 * i + 1]) * scale;
        }
        b.InPos += n;
        src += 2 * n;
        frames -= n;
        while (b.Centre + E <= b.InPos)
            RunFrame(b);
    }
}

template <typename S>
void TakeOutput(const Bank& b, S* block, int32_t frames)
{
    for (int32_t i = 0; i < frames; ++i) {
        const float* v = b.Out + 2 * Cell(b.BlockPos + i, kOutFrames);
        for (int ch = 0; ch < 2; ++ch) {
            if constexpr (std::is_same_v<S, float>)
                block[2 * i + ch] = v[ch] / kScale;
            else
                block[2 * i + ch] = static_cast<int16_t>(std::lrint(std::clamp(v[ch], -32767.0f, 32767.0f)));
        }
    }
}

template <typename S>
void DehisserBlock(MixMaster* master, S* block, const S* lookahead, int32_t frames, int32_t mix)
{
    if (!master || !block || !lookahead || (frames != 8000 && frames != 16000 && frames != 32000) ||
        !DehisserBufferFits(Settings.StudioBuffer))
        return;
    Bank& b = gBank;
    const int32_t lead = MasterFxLayoutFor(frames).DehisserLead / 2;
    const bool restart = MasterMarks.DehisserRestart || !b.Memory || b.Frames != frames;
    if (restart) {
        if (!AllocBank(b))
            return;
        ClearBank(b);
        b.Frames = frames;
        // The dialog, while it is open, owns the working values and the chain plays its edits;
        // otherwise a restart takes what the master record and the project hold.
        // Vol2old is the gain the stored curve holds; the record's gain may have moved since.
        if (!DehisserWork.dw_DialogOpen) {
            LoadDehisserWork(master->mm_Dehisser);
            LoadDehisserCurve(CurrentProjekt);
            SetDehisserGain(DehisserWork.dw_LevelFigure);
        }
    }
    // The mixer's dehisser knob sets the output gain in the master record while playback runs:
    // the working curve follows it (the project's curve keeps the gain it was stored with).
    const float level = static_cast<float>(std::clamp(master->mm_Dehisser.dh_LevelFigure, -40, 20));
    if (!DehisserWork.dw_DialogOpen && level != DehisserWork.dw_LevelFigure)
        SetDehisserGain(level);
    gRule.Absorption = DehisserWork.dw_Absorption;
    gRule.Mix = static_cast<float>(std::max(mix, 0));
    gRule.BypDehiss = DehisserWork.dw_BypDehiss != 0.0f;
    gRule.BypFilter = DehisserWork.dw_BypFilter != 0.0f;
    gRule.Inverse = DehisserWork.dw_Inverse != 0;
    DehisserWork.dw_SettingsChanged = 0;
    // A restart primes the bank with the block's first lead frames, under the rule just taken;
    // otherwise they went in with the previous buffer, as its look-ahead.
    if (restart)
        Feed(b, block, lead);
    Feed(b, block + 2 * lead, frames - lead);
    Feed(b, lookahead, lead);
    TakeOutput(b, block, frames);
    b.BlockPos += frames;
    MasterMarks.DehisserRestart = 0;
}

} // namespace

void DehissBins(float* spectrum, int32_t n, const DehissBinRule& rule, const float* curve, float* magnitudes)
{
    const int32_t half = n / 2;
    const bool useCurve = curve && !rule.BypFilter;
    // The threshold rule left out: the curve alone, on the bins as they are.
    if (rule.BypDehiss) {
        if (useCurve)
            for (int32_t k = 0; k < half; ++k) {
                spectrum[2 * k] *= curve[k];
                spectrum[2 * k + 1] *= curve[k];
            }
        return;
    }
    // Otherwise the offline dehisser's rule, in its master-filter role when the curve joins in.
    DehissParams params;
    params.dp_Absorption = rule.Absorption;
    params.dp_Mix = rule.Mix;
    params.dp_Inverse = rule.Inverse ? 1 : 0;
    params.dp_MasterMode = useCurve ? 1 : 0;
    params.dp_Curve = useCurve ? curve : nullptr;
    ::DehissBins(spectrum, n, params, magnitudes);
}

void DehisserBlock16(MixMaster* master, int16_t* block, const int16_t* lookahead, int32_t frames, int32_t mix)
{
    DehisserBlock(master, block, lookahead, frames, mix);
}

void DehisserBlockFloat(MixMaster* master, float* block, const float* lookahead, int32_t frames, int32_t mix)
{
    DehisserBlock(master, block, lookahead, frames, mix);
}

void StopMasterDehisser()
{
    FreeFftBuffer(gBank.Memory);
    gBank = Bank{};
    MasterMarks.DehisserRestart = 1;
}

void ResetMasterDehisser()
{
    DehisserWork.dw_BlockSize[0] = DehisserWork.dw_BlockSize[1] = DehisserWork.dw_BlockSize[2] = kMasterDehisserBlock;
    DehisserWork.dw_SettingsChanged = 1;
    MasterMarks.DehisserRestart = 1;
}

void StartMasterDehisser()
{
    DehisserWork.dw_SettingsChanged = 1;
    if (!gBank.Memory)
        MasterMarks.DehisserRestart = 1;
}

int MasterDehisserRunning()
{
    return gBank.Memory ? 1 : 0;
}
