// The spectral settings, the four instances and the curve store of the working set.

#include "spectral/SpectralParams.h"
#include "effects/DynamicsPreset.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "platform/FileReplacement.h"
#include "platform/Files.h"
#include "platform/Profile.h"
#include "platform/Fft.h"
#include "spectral/fft/FftFilterEffect.h"
#include "spectral/fft/SpectralCurves.h"
#include "store/FileErrors.h"
#include "store/FilePrim.h"
#include "store/Messages.h"
#include "store/Internal.h"
#include "store/Paths.h"

// Holds the spectral effects' settings and moves them between memory, setup files and presets. The
// curve functions below work only on the curves of WorkingSpectralParams; the other instances
// exchange plain settings with it through CopySpectralParams, which hands over no curve pointer.
// ResizeFilterCurves has to run after Resolution changes and before anything reads the curves, and
// CurvesValid tells whether they may be read. Setups (.fff) are read into and written from the
// working set, while presets (.eff) take their settings from NoiseRemovalSpectralParams and their
// curves from the working set.
SpectralParams WorkingSpectralParams;
SpectralParams FftFilterSpectralParams;
SpectralParams DehisserSpectralParams;
SpectralParams NoiseRemovalSpectralParams;

namespace {

constexpr const char* kSection = "Spektral-Filter-Parameter";
constexpr int32_t kRtBufferFloats = 131072;
// Allocated by ResizeFilterCurves on a first use, and only where the slot is still null, so
// buffers that outlive the curves are used again.
float* gRtBuffers[2] = {nullptr, nullptr};

// Gives the address of the pointer, not the pointer, so a caller can free the array and null the
// slot, or put a new array in. Any `which` other than 0 or 1 means the target curve.
float** CurveArray(SpectralState& s, int set, int which)
{
    CurveSet& c = s.Curves[set];
    return which == 0 ? &c.SpectrumCurve : which == 1 ? &c.FilterCurve : &c.TargetCurve;
}

// Sets only the fields named here; LevelFigure, Mix, Range and the bypass switches keep what they
// had. The effects' own defaults are laid over these, so this must run first.
void CommonDefaults(SpectralFilterParams& p)
{
    p.Resolution = 2048;
    p.Analyse_Precision = 0;
    p.Drawmode = 1;
    p.Freq_lin_vs_log = 2;
    p.dB_lin_vs_log = 2;
    p.Scrollx = 1.0f;
    p.Scrolly = 600.0f;
    p.Zoomy_Filter = 500.0f;
    p.Zoomx = 0;
    p.Zoomy = 600;
    p.Notes_vs_kHz = 1;
    p.Threshold = -120;
    p.Edit_Mode = 2;
    p.Max_Range = 30;
    p.Min_Range = -114;
    p.Channels = 3;
    p.Gitter = 2;
    p.Number_Figures = 2;
    p.Filter_Precision = 3;
    p.Filter_Precision_Realtime = 3;
    p.Analyse_Accuracy = 1;
    p.Anal_Frames = 1;
    p.Mode = 1;
    p.Morph_Mode = 2;
    p.Vol = 0.0f;
}

} // namespace

namespace {

// The member's name is also the key written to the file, so renaming a member changes the file
// format. The kind must match the member's type: 0 for int16_t, 1 for int32_t, 2 for float;
// otherwise GetSetupKey and SetSetupKey copy the wrong number of bytes.
#define ZUB_KEY(field, kind) SpectralSetupKey{#field, kind, offsetof(SpectralFilterParams, field)}
// Both the setup and the preset code loop over this table, so a field added here goes into both
// formats. Vol and Volold are not in it; SaveFftFilterSetupTo writes them itself.
const SpectralSetupKey kSetupKeys[] = {
    ZUB_KEY(Resolution, 1),        ZUB_KEY(Mode, 0),           ZUB_KEY(Analyse_Precision, 0),
    ZUB_KEY(Morph_Mode, 0),        ZUB_KEY(Drawmode, 0),       ZUB_KEY(Notes_vs_kHz, 0),
    ZUB_KEY(Threshold, 0),         ZUB_KEY(Freq_lin_vs_log, 0), ZUB_KEY(dB_lin_vs_log, 0),
    ZUB_KEY(Edit_Mode, 0),         ZUB_KEY(Max_Range, 0),      ZUB_KEY(Min_Range, 0),
    ZUB_KEY(Channels, 0),          ZUB_KEY(Gitter, 0),         ZUB_KEY(Number_Figures, 0),
    ZUB_KEY(Filter_Precision, 1),  ZUB_KEY(Filter_Precision_Realtime, 1),
    ZUB_KEY(Analyse_Accuracy, 0),  ZUB_KEY(Scrollx, 2),        ZUB_KEY(Scrolly, 2),
    ZUB_KEY(Zoomx, 0),             ZUB_KEY(Zoomy, 0),          ZUB_KEY(Zoomy_Filter, 2),
    ZUB_KEY(Anal_Frames, 0),
};
#undef ZUB_KEY

} // namespace

// The span views a static array, so it stays valid for the whole run.
std::span<const SpectralSetupKey> SpectralSetupKeys()
{
    return kSetupKeys;
}

// Reads the member through its byte offset, with memcpy so that no pointer of another type is
// dereferenced. Float members lose their fraction: a Scrollx of 12.7 is given, and saved, as 12.
long GetSetupKey(const SpectralFilterParams& p, const SpectralSetupKey& k)
{
    const char* base = reinterpret_cast<const char*>(&p) + k.offset;
    int16_t s;
    int32_t i;
    float f;
    switch (k.kind) {
    case 0: std::memcpy(&s, base, sizeof s); return s;
    case 1: std::memcpy(&i, base, sizeof i); return i;
    default: std::memcpy(&f, base, sizeof f); return static_cast<long>(f);  // toward zero
    }
}

// The counterpart of GetSetupKey, without a range check. Kind 0 keeps the low 16 bits, so 70000 is
// stored as 4464; a caller with limits on a value checks it afterwards, as
// LoadSpectralSettingsFrom does with Resolution.
void SetSetupKey(SpectralFilterParams& p, const SpectralSetupKey& k, long v)
{
    char* base = reinterpret_cast<char*>(&p) + k.offset;
    if (k.kind == 0) {
        const auto s = static_cast<int16_t>(v);
        std::memcpy(base, &s, sizeof s);
    } else if (k.kind == 1) {
        const auto i = static_cast<int32_t>(v);
        std::memcpy(base, &i, sizeof i);
    } else {
        const auto f = static_cast<float>(v);
        std::memcpy(base, &f, sizeof f);
    }
}


void SetFftFilterDefaults(SpectralParams* params)
{
    CommonDefaults(params->p);
}

void SetDehisserDefaults(SpectralParams* params)
{
    CommonDefaults(params->p);
    params->p.Freq_lin_vs_log = 1;
    params->p.Number_Figures = 3;
    params->p.Analyse_Accuracy = 2;
    params->p.Analyse_Precision = 1;
    params->p.Scrolly = 500.0f;
    params->p.Zoomy = 500;
    params->p.Vol = 10.0f;
}

// Unlike the other two defaults this one also sets ResolutionInUse, to the same 4096 as
// Resolution; the two numbers have to be changed together.
void SetNoiseRemovalDefaults(SpectralParams* params)
{
    SpectralFilterParams& p = params->p;
    CommonDefaults(p);
    p.Resolution = 4096;
    p.Freq_lin_vs_log = 1;
    p.Scrolly = 50.0f;
    p.Zoomy_Filter = 0.0f;
    p.Zoomy = 50;
    p.Edit_Mode = 3;
    p.Max_Range = 6;
    p.Min_Range = -152;
    p.Number_Figures = 3;
    p.Filter_Precision_Realtime = 8;
    p.NoiseSwitch = 1;
    params->s.ResolutionInUse = 4096;
}

// Copies the settings as a whole and then puts back the fields that belong to the target alone.
// Curve pointers, CurvesValid and FirstUse are not touched, so no array ever gets two owners. A
// null pointer or a copy onto itself does nothing.
void CopySpectralParams(const SpectralParams* from, SpectralParams* to)
{
    if (!from || !to || from == to)
        return;
    // Taken before the assignment below overwrites the target. A new field that each instance
    // should keep for itself needs a line in the list that follows.
    SpectralFilterParams keep = to->p;
    to->p = from->p;
    to->p.Mode = keep.Mode;
    to->p.LevelFigure = keep.LevelFigure;
    to->p.Mix = keep.Mix;
    to->p.BypDehiss = keep.BypDehiss;
    to->p.BypFilter = keep.BypFilter;
    to->p.Invert = keep.Invert;
    to->p.Range = keep.Range;
    to->p.NoiseSwitch = keep.NoiseSwitch;
    // Of the state only these four values travel; a new state member stays behind unless it is
    // added here.
    to->s.ResolutionInUse = from->s.ResolutionInUse;
    to->s.DisplayedResolution = from->s.DisplayedResolution;
    to->s.ResolutionIndex = from->s.ResolutionIndex;
    to->s.Volold = from->s.Volold;
}

// The working set keeps its own Mode, Mix, Range and the other fields CopySpectralParams
// preserves, even after another instance is loaded.
void LoadWorkingParams(const SpectralParams* instance)
{
    CopySpectralParams(instance, &WorkingSpectralParams);
}

// Hands back values only: edited curves remain in the working set, and the instance keeps its own
// Mode and bypass switches.
void SaveFftFilterParams()
{
    CopySpectralParams(&WorkingSpectralParams, &FftFilterSpectralParams);
}

void SaveDehisserParams()
{
    CopySpectralParams(&WorkingSpectralParams, &DehisserSpectralParams);
}

namespace {

// The settings of the last drawing, as SpectralSettingsChanged compares them.
struct DrawnSettings {
    int32_t resolution;
    int16_t analysePrecision;
    int16_t morphMode;
    int16_t drawmode;
    int16_t freqLinVsLog;
    int16_t dbLinVsLog;
    int32_t scrollx;  // whole numbers
    int32_t scrolly;
    int16_t zoomx;
    int16_t zoomy;
    float zoomyFilter;
    int16_t analyseAccuracy;
    int16_t notesVsKhz;
    int16_t threshold;
    int16_t maxRange;
    int16_t minRange;
    int16_t channels;
    int16_t gitter;
    int16_t numberFigures;
    int32_t filterPrecision;
    int16_t analFrames;
    int16_t mode;
    float vol;
    int16_t editMode;
    float levelFigure;
    int32_t range;
};
DrawnSettings gDrawn{};
// False until the first SaveSpectralSettingsCopy, so the first question is answered with "changed"
// whatever gDrawn holds.
bool gDrawnValid = false;

} // namespace

// Compares field by field, so a new setting that affects the drawing has to be added to
// DrawnSettings, here and in SaveSpectralSettingsCopy. Filter_Precision_Realtime, Mix and the
// bypass switches are not compared; changing them alone reports no change.
bool SpectralSettingsChanged()
{
    const SpectralFilterParams& p = WorkingSpectralParams.p;
    const DrawnSettings& d = gDrawn;
    if (!gDrawnValid)
        return true;
    // The scroll values are compared with their truncated copies as floats: 12.5 never equals 12.
    return p.Resolution != d.resolution || p.Analyse_Precision != d.analysePrecision || p.Morph_Mode != d.morphMode ||
           p.Drawmode != d.drawmode || p.Freq_lin_vs_log != d.freqLinVsLog || p.dB_lin_vs_log != d.dbLinVsLog ||
           p.Scrollx != static_cast<float>(d.scrollx) || p.Scrolly != static_cast<float>(d.scrolly) ||
           p.Zoomx != d.zoomx || p.Zoomy != d.zoomy || p.Zoomy_Filter != d.zoomyFilter ||
           p.Analyse_Accuracy != d.analyseAccuracy || p.Notes_vs_kHz != d.notesVsKhz || p.Threshold != d.threshold ||
           p.Max_Range != d.maxRange || p.Min_Range != d.minRange || p.Channels != d.channels ||
           p.Gitter != d.gitter || p.Number_Figures != d.numberFigures || p.Filter_Precision != d.filterPrecision ||
           p.Anal_Frames != d.analFrames || p.Mode != d.mode || p.Vol != d.vol || p.Edit_Mode != d.editMode ||
           p.LevelFigure != d.levelFigure || p.Range != d.range;
}

void SaveSpectralSettingsCopy()
{
    const SpectralFilterParams& p = WorkingSpectralParams.p;
    // A scroll value beyond what an int holds (a damaged setup) is kept as 0: it then counts
    // as changed, which only costs a drawing.
    auto whole = [](float v) {
        // Converting a NaN or a float beyond the int range is undefined in C++; the limit of 2.0e9
        // lies just under the largest int32_t, 2147483647.
        return std::isfinite(v) && std::fabs(v) < 2.0e9f ? static_cast<int32_t>(v) : 0;
    };
    // The values are matched to the members by position alone, so their order must follow the
    // struct's declaration exactly.
    gDrawn = DrawnSettings{p.Resolution,       p.Analyse_Precision, p.Morph_Mode,       p.Drawmode,
                           p.Freq_lin_vs_log,  p.dB_lin_vs_log,     whole(p.Scrollx),   whole(p.Scrolly),
                           p.Zoomx,            p.Zoomy,             p.Zoomy_Filter,     p.Analyse_Accuracy,
                           p.Notes_vs_kHz,     p.Threshold,         p.Max_Range,        p.Min_Range,
                           p.Channels,         p.Gitter,            p.Number_Figures,   p.Filter_Precision,
                           p.Anal_Frames,      p.Mode,              p.Vol,              p.Edit_Mode,
                           p.LevelFigure,      p.Range};
    gDrawnValid = true;
}

// Accepts the ten powers of two from 256 (index 0) to 131072 (index 9): 2048 gives 3, 4096 gives
// 4, and 1000 gives -1.
int32_t ResolutionIndexOf(int32_t n)
{
    for (int32_t i = 0; i <= 9; ++i)
        if (n == (256 << i))
            return i;
    return -1;
}

bool IsSpectralResolution(int32_t n)
{
    return ResolutionIndexOf(n) >= 0;
}

// Null for any index but 0 and 1, and also while ResizeFilterCurves has not yet allocated the
// buffers. The caller only borrows the pointer; FreeSpectralRtBuffers ends its life.
float* SpectralRtBuffer(int which)
{
    return (which == 0 || which == 1) ? gRtBuffers[which] : nullptr;
}

// Nulling each slot keeps a second call from freeing twice and lets the next first use allocate
// again.
void FreeSpectralRtBuffers()
{
    for (float*& b : gRtBuffers) {
        FreeFftBuffer(b);
        b = nullptr;
    }
}

// Leaves ResolutionInUse and FirstUse as they are. ResizeFilterCurves later sees the null filter
// curve and starts over with default curves instead of copying from freed ones.
void FreeFilterCurves()
{
    SpectralState& s = WorkingSpectralParams.s;
    for (int set = 0; set < 3; ++set)
        for (int which = 0; which < 3; ++which) {
            float** a = CurveArray(s, set, which);
            FreeFftBuffer(*a);
            *a = nullptr;
        }
    s.CurvesValid = 0;
}

// Carries a curve of m / 2 values over to n / 2 values. Growing repeats values: from 2048 to 4096,
// to[0] and to[1] both get from[0]. Shrinking averages: from 4096 to 1024, to[0] is the mean of
// from[0] to from[3]. Both sizes must be above 0 and the larger a multiple of the smaller, as all
// supported resolutions are.
void ResampleCurve(const float* from, int32_t m, float* to, int32_t n)
{
    const int32_t oldHalf = m / 2;
    const int32_t newHalf = n / 2;
    if (n >= m) {
        const int32_t r = n / m;
        for (int32_t k = 0; k < newHalf; ++k)
            to[k] = from[k / r];
    } else {
        const int32_t g = m / n;
        // The second condition keeps the start of each group inside the old curve. From 4096 to
        // 1024 the last group starts at 511 x 4 = 2044 and ends at 2047, the old curve's last
        // value.
        for (int32_t k = 0; k < newHalf && k * g < oldHalf; ++k) {
            float sum = 0.0f;
            for (int32_t j = 0; j < g; ++j)
                sum += from[k * g + j];
            to[k] = sum / static_cast<float>(g);
        }
    }
}

// Brings the working curves to the size p.Resolution asks for: keep copies of the old filter and
// target curves, free, allocate, then fill with defaults on a first use or with the resampled
// copies. An unsupported resolution changes nothing. Pointers to the curves fetched earlier are
// invalid after a resize. There is no return value, so callers test CurvesValid.
void ResizeFilterCurves()
{
    SpectralParams& w = WorkingSpectralParams;
    SpectralState& s = w.s;
    const int32_t n = w.p.Resolution;
    if (!IsSpectralResolution(n))
        return;
    int32_t m = s.ResolutionInUse;
    // Worked out before a size of 0 is replaced below, so a store that never had a size counts as
    // changed.
    s.ResolutionChanged = (m != n) ? 1 : 0;
    if (m == 0)
        m = n;
    // A store already freed (FreeFftFilterRt) counts as a first use: nothing to keep.
    if (!s.FirstUse && !s.Curves[0].FilterCurve)
        s.FirstUse = 1;
    const bool first = s.FirstUse != 0;
    // Nothing to do when size and curves already fit; this keeps edited curves unaltered when the
    // function is called again.
    if (!first && m == n && s.CurvesValid)
        return;
    // Slots 0 to 2 hold the filter curves and 3 to 5 the target curves, m / 2 values each. They
    // must be copies, since FreeFilterCurves below releases the arrays they come from.
    std::vector<float> kept[6];
    if (!first) {
        for (int set = 0; set < 3; ++set) {
            kept[set].assign(s.Curves[set].FilterCurve, s.Curves[set].FilterCurve + m / 2);
            kept[3 + set].assign(s.Curves[set].TargetCurve, s.Curves[set].TargetCurve + m / 2);
        }
    }
    // Also sets CurvesValid to 0, which it stays until all nine new arrays exist.
    FreeFilterCurves();
    if (first) {
        for (float*& b : gRtBuffers)
            if (!b)
                b = AllocFftBuffer(kRtBufferFloats);
    }
    for (int set = 0; set < 3; ++set)
        for (int which = 0; which < 3; ++which) {
            float* a = AllocFftBuffer(n);
            if (!a)
                return;  // CurvesValid stays 0
            *CurveArray(s, set, which) = a;
        }
    s.CurvesValid = 1;
    // A filter of 1 lets everything through, and with an empty spectrum the target, being their
    // product, is 0 too.
    if (first) {
        for (int set = 0; set < 3; ++set)
            for (int32_t k = 0; k < n / 2; ++k) {
                s.Curves[set].FilterCurve[k] = 1.0f;
                s.Curves[set].SpectrumCurve[k] = 0.0f;
                s.Curves[set].TargetCurve[k] = 0.0f;
            }
    } else {
        // Mind the argument order: the target copy comes before the filter copy, but the filter
        // output comes before the target output.
        for (int set = 0; set < 3; ++set)
            ResampleCurvePair(kept[3 + set].data(), kept[set].data(), s.Curves[set].FilterCurve,
                              s.Curves[set].TargetCurve, m, n);
    }
    // Set only here, after every allocation succeeded, because the other functions take their loop
    // bounds from it.
    s.ResolutionInUse = n;
    s.FirstUse = 0;
}

// Restores the rule that target = spectrum x filter in every bin, so it has to follow any change
// to a filter curve. A spectrum of 4 with a filter of 0.5 gives 2. Does nothing without valid
// curves.
void RecomputeTargetCurves()
{
    SpectralState& s = WorkingSpectralParams.s;
    if (!s.CurvesValid)
        return;
    const int32_t half = s.ResolutionInUse / 2;
    for (CurveSet& c : s.Curves)
        for (int32_t k = 0; k < half; ++k)
            c.TargetCurve[k] = c.SpectrumCurve[k] * c.FilterCurve[k];
}

// Volume is built into the filter curves, so the previous gain is divided out before the new one
// goes in; otherwise repeated calls would add up. Going from 20 dB (gain 10) to 0 dB (gain 1)
// turns a filter value of 10 back into 1.
void ApplyVolumeToCurves(float volDb)
{
    SpectralParams& w = WorkingSpectralParams;
    w.p.Vol = volDb;
    const float g = std::pow(10.0f, volDb * 0.05f);
    // A Volold of 0 or less means no gain has been applied yet; taking 1 also avoids a division by
    // zero.
    const float old = w.s.Volold > 0.0f ? w.s.Volold : 1.0f;
    // The same gain again leaves the curves alone: dividing and multiplying by one factor
    // would not give every value back bit for bit.
    if (w.s.CurvesValid && g != old) {
        const int32_t half = w.s.ResolutionInUse / 2;
        for (CurveSet& c : w.s.Curves)
            for (int32_t k = 0; k < half; ++k)
                c.FilterCurve[k] = c.FilterCurve[k] / old * g;
    }
    w.s.Volold = g;
    RecomputeTargetCurves();
}

// `centre` points to the middle of an array with n values on either side, 2n + 1 in all, since the
// negative indices are written too. The window falls from 1 in the middle through 0.54 halfway to
// 0.08 at both ends. With n of 0 only the middle is set.
void MakeHammingWindow(float* centre, int32_t n)
{
    centre[0] = 1.0f;
    if (n <= 0)
        return;
    // 4 x atan(1) is pi, so i x b runs from 0 to pi over the half window.
    const float b = static_cast<float>(4.0 * std::atan(1.0) / n);
    for (int32_t i = 1; i <= n; ++i) {
        const float v = static_cast<float>(0.54 + 0.46 * std::cos(static_cast<double>(i) * b));
        centre[i] = v;
        centre[-i] = v;
    }
}

// The transform overwrites `buffer`, and the result is read as pairs of real and imaginary part up
// to and including bin n / 2. For n = 2048 that takes 2050 floats in `buffer` and 1025 in `power`.
// The values are squared magnitudes, no root taken. On failure `power` is not written.
bool FftPowerSpectrum(float* buffer, int32_t n, float* power)
{
    if (!RealFftForward(buffer, n))
        return false;
    for (int32_t k = 0; k <= n / 2; ++k) {
        const float re = buffer[2 * k];
        const float im = buffer[2 * k + 1];
        power[k] = im * im + re * re;
    }
    return true;
}

namespace {
constexpr const char* kCurveFileKey = "Curve_File";

// The two names a setup's curve file takes in turn: a save writes the one the setup file on
// disk does not use, and the setup file, replaced last, names the one it belongs to. Until the
// setup file is in place it still names its old curves, untouched; after that the new ones,
// complete. The usual name (the setup path plus "x") needs no key, so a setup saved once, or
// copied with its curve file, reads as before.
std::string UsualCurvePath(const std::string& setup)
{
    return setup + "x";
}
// For Hall.fff the two names are Hall.fffx and Hall.fffx2.
std::string OtherCurvePath(const std::string& setup)
{
    return setup + "x2";
}
} // namespace

// Asks the setup file itself which curve file belongs to it, so saving and loading agree on the
// name. An empty or null path gives an empty string; a missing key gives the usual name.
std::string FftSetupCurvePath(const char* setupPath)
{
    if (!setupPath || !*setupPath)
        return std::string();
    const std::string setup = setupPath;
    const std::string named = ProfileGetString(kSection, kCurveFileKey, "", setupPath);
    // Only a plain name of a file beside the setup: the key never sends the reader elsewhere.
    if (named.empty() || named.find('/') != std::string::npos || named == "." || named == "..")
        return UsualCurvePath(setup);
    const std::filesystem::path folder = std::filesystem::path(setup).parent_path();
    return (folder / named).string();
}

// Writes the working set as a setup in a fixed order: new curves under the free name, then the
// setup file, then the old curves deleted. Swapping these steps could leave a setup naming curves
// that are gone or incomplete. False means the setup on disk is still the earlier one.
bool SaveFftFilterSetupTo(const char* path, std::string* savedPath)
{
    if (!path || !*path)
        return false;
    char file[kMaxPathChars];
    std::snprintf(file, sizeof file, "%s", path);
    ChangeFileExt(file, ".fff", 0);
    // Reported before anything can fail, so that an error message can show the name with the .fff
    // ending really used.
    if (savedPath)
        *savedPath = file;
    const SpectralParams& w = WorkingSpectralParams;
    const int32_t n = w.s.ResolutionInUse ? w.s.ResolutionInUse : w.p.Resolution;
    std::vector<float> curves;
    // Edit mode 2 stores the filter curves, mode 3 the target curves, three sets one after the
    // other: at 2048 that is 3 x 1024 floats, 12288 bytes. In other modes the curve file is
    // written empty.
    if ((w.p.Edit_Mode == 2 || w.p.Edit_Mode == 3) && w.s.CurvesValid)
        for (const CurveSet& c : w.s.Curves) {
            const float* a = (w.p.Edit_Mode == 2) ? c.FilterCurve : c.TargetCurve;
            curves.insert(curves.end(), a, a + n / 2);
        }
    const bool hadSetup = FileExists(file);
    const std::string usual = UsualCurvePath(file), other = OtherCurvePath(file);
    const std::string oldCurves = hadSetup ? FftSetupCurvePath(file) : std::string();
    // A new setup gets the usual name. Saving over one that uses the usual name takes the other,
    // and the next save returns to the usual one.
    const std::string newCurves = (hadSetup && oldCurves == usual) ? other : usual;
    // The new curves go where nothing reads them yet; then the setup file, in one replace,
    // takes them up.
    if (!ReplaceFileWhole(newCurves.c_str(), curves.data(), int64_t(curves.size() * sizeof(float))))
        return false;
    ProfileBeginBatch(file);
    for (const SpectralSetupKey& k : kSetupKeys)
        ProfileWriteInt(kSection, k.name, GetSetupKey(w.p, k), file);
    ProfileWriteInt(kSection, "Vol", static_cast<long>(w.p.Vol), file);
    ProfileWriteDouble(kSection, "Volold", w.s.Volold, file);
    const std::string newName = std::filesystem::path(newCurves).filename().string();
    // No name is passed for the usual path, because FftSetupCurvePath falls back to it when the
    // key is absent.
    ProfileWriteString(kSection, kCurveFileKey, newCurves == usual ? nullptr : newName.c_str(), file);
    // The setup file still names its old curves here, so only the new curve file has to go.
    if (!ProfileEndBatch()) {
        FileDelete(newCurves.c_str());
        return false;
    }
    // The curves the old setup used are no one's now (a curve file the user named by hand
    // is left alone).
    if (hadSetup && oldCurves != newCurves && (oldCurves == usual || oldCurves == other) &&
        FileExists(oldCurves.c_str()))
        FileDelete(oldCurves.c_str());
    return true;
}

// Reads everything into an image first and touches the working set only when that succeeded, so a
// bad file leaves the current settings standing. `result` is optional and tells the caller why a
// load failed.
bool LoadFftFilterSetupFrom(const char* path, int* result)
{
    SpectralParams& w = WorkingSpectralParams;
    SpectralSetupImage image;
    const std::string curveFile = FftSetupCurvePath(path);
    const int r = ReadSpectralSetupImage(path, curveFile.c_str(), w, &image);
    if (result)
        *result = r;
    if (r != kSetupRead)
        return false;
    const SpectralFilterParams own = w.p;
    w.p = image.si_Params;
    // The dehisser's and the noise removal's own values are not a setup's to set.
    w.p.LevelFigure = own.LevelFigure;
    w.p.Mix = own.Mix;
    w.p.BypDehiss = own.BypDehiss;
    w.p.BypFilter = own.BypFilter;
    w.p.Invert = own.Invert;
    w.p.Range = own.Range;
    w.p.NoiseSwitch = own.NoiseSwitch;
    // The stored filter curves already contain this gain, so it has to come with them;
    // ApplyVolumeToCurves divides by it at the next volume change.
    w.s.Volold = image.si_Volold;
    w.s.ResolutionIndex = static_cast<int16_t>(ResolutionIndexOf(w.p.Resolution));
    w.s.DisplayedResolution = w.p.Resolution;
    // Must stand after w.p is replaced, as it takes the new size from there, and before the
    // copying below, which needs arrays of that size.
    ResizeFilterCurves();
    // Still a success: the settings were taken over, only the curves could not be allocated.
    if (!w.s.CurvesValid)
        return true;
    const int32_t n = w.s.ResolutionInUse;
    if ((w.p.Edit_Mode == 2 || w.p.Edit_Mode == 3) && !image.si_Curves.empty())
        for (int set = 0; set < 3; ++set)
            std::memcpy(w.s.Curves[set].FilterCurve, image.si_Curves.data() + static_cast<size_t>(set) * (n / 2),
                        static_cast<size_t>(n / 2) * sizeof(float));
    RecomputeTargetCurves();
    // In this mode every filter value is finally scaled to a fifth, so 1.0 becomes 0.2. The
    // targets are computed once before PreventClippingInEverySet and once more after the scaling,
    // since they are products of the filter values.
    if (w.p.Edit_Mode == 3) {
        PreventClippingInEverySet();
        for (CurveSet& c : w.s.Curves)
            for (int32_t k = 0; k < n / 2; ++k)
                c.FilterCurve[k] *= 0.2f;
        RecomputeTargetCurves();
    }
    return true;
}

namespace {
constexpr const char* kSetupFilter = "(*.fff)|*.fff|(*.*)|*.*||";
constexpr int IdsSetupTitle = 203;
constexpr int IdsWrongSetupFormat = 61270;  // "Falsches Datei-Format!"

// Gives 1 with the chosen file in `path`, or 0 with `path` untouched when the dialog gives no
// file. The choice is read from the shared PathBuffer, so it is copied at once, before another
// dialog can replace it.
int AskSetupPath(std::string* path, FileDialogKind kind)
{
    char folder[kMaxPathChars];
    char name[kMaxPathChars] = "*.fff";
    std::snprintf(folder, sizeof folder, "%s", EffectPresetFolder().c_str());
    if (!FileDialogByText(IdsSetupTitle, folder, name, kSetupFilter, kind))
        return 0;
    *path = PathBuffer;
    return 1;
}
} // namespace

// Gives 1 only when the setup was written. A closed dialog gives 0 without a message, a failed
// write gives 0 with one.
int SaveFftFilterSetup()
{
    std::string path;
    if (!AskSetupPath(&path, FileDialogSave))
        return 0;
    std::string saved;
    if (SaveFftFilterSetupTo(path.c_str(), &saved))
        return 1;
    // Nothing was changed: the old setup and its curves stand.
    ShowFileMessage(IdsFileNotWritten, saved.empty() ? path.c_str() : saved.c_str());
    return 0;
}

int LoadFftFilterSetup()
{
    std::string path;
    if (!AskSetupPath(&path, FileDialogOpen))
        return 0;
    // Preset so that the test below never reads an unset value.
    int result = kSetupMissing;
    if (LoadFftFilterSetupFrom(path.c_str(), &result))
        return 1;
    // Only a file whose contents do not fit is reported as a wrong format; the other failures
    // return 0 silently.
    if (result == kSetupBadValues || result == kSetupShortCurves)
        MsgBoxId(IdsWrongSetupFormat, MB_OK);
    return 0;
}

namespace {
constexpr const char* kLevelSection = "Spektral-Filter";
constexpr int IdsEffFilter = 204;

int AskEffPath(std::string* path, FileDialogKind kind)
{
    char folder[kMaxPathChars];
    char name[kMaxPathChars] = "*.eff";
    std::snprintf(folder, sizeof folder, "%s", EffectPresetFolder().c_str());
    if (!FileDialogById(IdsSetupTitle, folder, name, IdsEffFilter, kind))
        return 0;
    *path = PathBuffer;
    return 1;
}
} // namespace

// Stores the noise removal's settings together with the working set's curves. Both files are
// prepared under temporary names and placed together at the end, so every early return leaves the
// existing preset and curves in place.
bool SaveSpectralSettingsTo(const char* path)
{
    if (!path || !*path)
        return false;
    const SpectralParams& n = NoiseRemovalSpectralParams;
    const SpectralState& store = WorkingSpectralParams.s;
    const int32_t res = n.p.Resolution;
    std::vector<float> curves;
    // Settings and curves come from different instances, so the curves are taken only if their
    // size matches the noise removal's resolution. Otherwise the curve file is written empty,
    // which the loader treats as having no curves.
    if ((n.p.Edit_Mode == 2 || n.p.Edit_Mode == 3) && store.CurvesValid && store.ResolutionInUse == res)
        for (const CurveSet& c : store.Curves) {
            const float* a = (n.p.Edit_Mode == 2) ? c.FilterCurve : c.TargetCurve;
            curves.insert(curves.end(), a, a + res / 2);
        }
    // The preset and its curves belong together: both are made whole beside their files, and
    // both take their names in one step, so a kill or a full disk never leaves the new keys
    // beside the old curves.
    const std::string curvePath = std::string(path) + "x";
    FileReplacement curveFile;
    FileReplacement preset;
    if (!curveFile.Begin(curvePath.c_str()) || !preset.Begin(path))
        return false;
    OsFile* out = curveFile.Create();
    const int64_t curveBytes = int64_t(curves.size() * sizeof(float));
    if (!out || (curveBytes > 0 && FileWrite(out, curves.data(), curveBytes) != curveBytes))
        return false;
    // The keys are written into a copy of the preset, so the lines of other sections stay.
    std::string before;
    if (FileExists(path)) {
        std::ifstream in(path, std::ios::binary);
        before.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        // A preset that exists but cannot be read stops the save; going on would replace it with
        // one that lacks its other sections.
        if (!in.good() && !in.eof())
            return false;
    }
    OsFile* copy = preset.Create();
    if (!copy || (!before.empty() && FileWrite(copy, before.data(), int64_t(before.size())) != int64_t(before.size())))
        return false;
    // All keys go to the temporary copy; the real preset is not touched before PlaceAsOneStep.
    const char* setup = preset.TempPath().c_str();
    ProfileBeginBatch(setup);
    char text[64];
    std::snprintf(text, sizeof text, "%f", static_cast<double>(n.s.MaxLevel));
    ProfileWriteString(kLevelSection, "Spektr_Max", text, setup);
    std::snprintf(text, sizeof text, "%f", static_cast<double>(n.s.MinLevel));
    ProfileWriteString(kLevelSection, "Spektr_Min", text, setup);
    for (const SpectralSetupKey& k : kSetupKeys)
        ProfileWriteInt(kSection, k.name, GetSetupKey(n.p, k), setup);
    if (!ProfileEndBatch())
        return false;
    const std::string curveTemp = curveFile.HandOver();
    if (curveTemp.empty())
        return false;
    const std::string presetTemp = preset.HandOver();
    if (presetTemp.empty()) {
        // Once handed over, the finished curve file is this function's to clean up, so it has to
        // be dropped explicitly when the preset cannot follow.
        AbandonReplacement(curveTemp.c_str());
        return false;
    }
    // Placed in part, the rest of the step is finished by the exit or the next start.
    std::string failed;
    return PlaceAsOneStep({{curveTemp, curvePath}, {presetTemp, path}}, {}, &failed) != kPlacedNothing;
}

// Reads settings straight into the noise removal instance and curves into the working set. It
// gives false only if the path is no regular file; missing or unsuitable curves still count as
// success, with the present curves kept.
bool LoadSpectralSettingsFrom(const char* path)
{
    std::error_code ec;
    if (!path || !std::filesystem::is_regular_file(path, ec))
        return false;
    SpectralParams& n = NoiseRemovalSpectralParams;
    const int32_t oldResolution = n.p.Resolution;
    n.s.MaxLevel = static_cast<float>(std::atof(ProfileGetString(kLevelSection, "Spektr_Max", "1.0", path).c_str()));
    n.s.MinLevel = static_cast<float>(std::atof(ProfileGetString(kLevelSection, "Spektr_Min", "1.0", path).c_str()));
    // The current value serves as the default, so a key missing from the preset leaves its setting
    // as it was, apart from the fraction of a float one.
    for (const SpectralSetupKey& k : kSetupKeys)
        SetSetupKey(n.p, k, ProfileGetInt(kSection, k.name, GetSetupKey(n.p, k), path));
    // The curve size and the index below are derived from the resolution, so an unsupported value
    // from the file is replaced by the one in force before.
    if (!IsSpectralResolution(n.p.Resolution))
        n.p.Resolution = oldResolution;
    n.s.ResolutionIndex = static_cast<int16_t>(std::max(0, ResolutionIndexOf(n.p.Resolution)));
    SpectralState& store = WorkingSpectralParams.s;
    const int32_t res = n.p.Resolution;
    if ((n.p.Edit_Mode != 2 && n.p.Edit_Mode != 3) || !store.CurvesValid || store.ResolutionInUse != res)
        return true;
    FILE* f = std::fopen((std::string(path) + "x").c_str(), "rb");
    if (!f)
        return true;
    // Read in full before any curve is changed, so a short file cannot leave some sets new and
    // others old. At 4096 this is 3 x 2048 = 6144 floats.
    std::vector<float> all(static_cast<size_t>(3 * (res / 2)));
    const bool whole = std::fread(all.data(), sizeof(float), all.size(), f) == all.size();
    std::fclose(f);
    if (!whole)
        return true;
    for (int set = 0; set < 3; ++set) {
        CurveSet& c = store.Curves[set];
        const float* from = all.data() + set * (res / 2);
        for (int32_t k = 0; k < res / 2; ++k) {
            // Mode 3 files hold targets, so the filter is found by division: a target of 2 over a
            // spectrum of 4 gives 0.5. A bin without spectrum gets the neutral 1 instead of a
            // division by zero. Otherwise the file holds the filter and the target follows by
            // multiplication.
            if (n.p.Edit_Mode == 3) {
                c.TargetCurve[k] = from[k];
                c.FilterCurve[k] = c.SpectrumCurve[k] > 0.0f ? from[k] / c.SpectrumCurve[k] : 1.0f;
            } else {
                c.FilterCurve[k] = from[k];
                c.TargetCurve[k] = c.SpectrumCurve[k] * from[k];
            }
        }
    }
    return true;
}

// A closed dialog and a failed save both give 0, and no message is shown here.
int SaveSpectralSettings()
{
    std::string path;
    if (!AskEffPath(&path, FileDialogSave))
        return 0;
    return SaveSpectralSettingsTo(path.c_str()) ? 1 : 0;
}

int LoadSpectralSettings()
{
    std::string path;
    if (!AskEffPath(&path, FileDialogOpen))
        return 0;
    return LoadSpectralSettingsFrom(path.c_str()) ? 1 : 0;
}
