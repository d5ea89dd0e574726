// The FFT filter effect: its settings around the dialog, the range analysis, the state files
// and the launcher's engine.

#include "spectral/fft/FftFilterEffect.h"

#include "effects/DynamicsPreset.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "effects/EffectLauncher.h"
#include "platform/FileReplacement.h"
#include "platform/Files.h"
#include "platform/Profile.h"
#include "spectral/noise/Dehisser.h"
#include "spectral/fft/FftFilter.h"
#include "spectral/fft/FftFilterApply.h"
#include "platform/ProfileNumbers.h"
#include "spectral/fft/SpectralCurves.h"
#include "store/FilePrim.h"
#include "store/Lists.h"
#include "store/Messages.h"
#include "store/Projekt.h"
#include "store/SampleInfo.h"

FftFilterSnapshot LastAppliedFftFilter;

namespace {

constexpr const char* kSection = "Spektral-Filter-Parameter";
constexpr int IdsWrongFileFormat = 61270;  // "Falsches Datei-Format!"
bool gFirstOpening = true;

SampleInfo* Record(const ProjektInfo* project, int index)
{
    int i = 0;
    for (SampleInfo* s : ListItems<SampleInfo>(project->pi_Samples))
        if (i++ == index)
            return s;
    return nullptr;
}

bool Within(long v, long lo, long hi)
{
    return v >= lo && v <= hi;
}

bool KnownPrecision(long code)
{
    // Codes 0 to 2 run the short-overlap engine, offline and in real time.
    static const long kCodes[] = {0, 1, 2, 3, 4, 5, 7, 8, 10};
    for (long c : kCodes)
        if (c == code)
            return true;
    return false;
}

// Whether every setting lies where the dialog, the graph and the engine can take it.
bool SettingsUsable(const SpectralFilterParams& p, float volold)
{
    return IsSpectralResolution(p.Resolution) && Within(p.Mode, 1, 3) && Within(p.Analyse_Precision, 0, 2) &&
           Within(p.Morph_Mode, 1, 4) && Within(p.Drawmode, 1, 2) && Within(p.Notes_vs_kHz, 1, 2) &&
           Within(p.Threshold, -200, 100) && Within(p.Freq_lin_vs_log, 1, 2) && Within(p.dB_lin_vs_log, 1, 2) &&
           Within(p.Edit_Mode, 1, 3) && Within(p.Max_Range, -50, 200) && Within(p.Min_Range, -200, 0) &&
           p.Max_Range > p.Min_Range && Within(p.Channels, 1, 3) && Within(p.Gitter, 1, 2) &&
           Within(p.Number_Figures, 1, 3) && KnownPrecision(p.Filter_Precision) &&
           KnownPrecision(p.Filter_Precision_Realtime) && Within(p.Analyse_Accuracy, 1, 2) &&
           p.Scrollx >= 0.0f && p.Scrollx <= 1000.0f && p.Scrolly >= 0.0f && p.Scrolly <= 1000.0f &&
           Within(p.Zoomx, 0, 1000) && Within(p.Zoomy, 0, 1000) && p.Zoomy_Filter >= 0.0f &&
           p.Zoomy_Filter <= 1000.0f && Within(p.Anal_Frames, 1, 60) && std::isfinite(p.Vol) && p.Vol >= -40.0f &&
           p.Vol <= 20.0f && std::isfinite(volold) && volold > 0.0f && volold <= 100.0f;
}

void ShowReadShort(const char* path, long wanted, long got)
{
    char text[1200];
    std::snprintf(text, sizeof text, GetFileMessageText(IdsFileReadFailed), path, wanted, got);
    MsgBoxText(text);
}

} // namespace

bool FftFilterFirstOpening()
{
    return gFirstOpening;
}

void BeginFftFilterSettings()
{
    if (MasterFilterHoldsEngine)
        FreeFftFilterRt();
    DehisserModeSwitch = 0;
    LoadWorkingParams(&FftFilterSpectralParams);
    SpectralParams& w = WorkingSpectralParams;
    if (gFirstOpening) {
        SpectralParams defaults{};
        SetFftFilterDefaults(&defaults);
        defaults.s.Volold = 1.0f;
        defaults.s.ResolutionInUse = defaults.s.DisplayedResolution = 2048;
        defaults.s.ResolutionIndex = 3;
        LoadWorkingParams(&defaults);
        w.p.Vol = 0.0f;
        // A store left by another effect is of its own size; this opening starts afresh.
        w.s.ResolutionInUse = 0;
    }
    FftEngineControl& ctl = FftEngine();
    ctl.realTime = 0;
    ctl.restartState = kRestartIdle;
    ctl.testLayout = 2;
    ctl.testChannel = 0;
    w.s.MaxLevel = 0.0f;
    w.p.Mode = 1;
    w.s.SettingsWindowOpen = 0;
    if (w.s.DisplayedResolution <= 0)
        w.s.DisplayedResolution = w.p.Resolution;
    // Fresh curves for this opening: the next resize allocates them flat. The curves of the last
    // closing come back only through the state files, and with them the gain they carry; flat
    // curves carry none.
    FreeFilterCurves();
    w.s.FirstUse = 1;
    w.s.ResolutionInUse = 0;
    ResizeFilterCurves();
    w.s.Volold = 1.0f;
    w.p.Vol = 0.0f;
}

void FinishFftFilterOpening()
{
    gFirstOpening = false;
}

void ForgetFftFilterOpenings()
{
    gFirstOpening = true;
    FftFilterSpectralParams = {};
}

void EndFftFilterSettings()
{
    SaveFftFilterParams();
}

int AnalyseRange(ProjektInfo* project, float seconds)
{
    SpectralParams& w = WorkingSpectralParams;
    if (!project || IsVip(project))
        return 1;
    SampleInfo* first = Record(project, 0);
    if (!first)
        return 1;
    ResizeFilterCurves();
    if (!w.s.CurvesValid)
        return 1;
    const int32_t left = project->pi_RangeInfo.ri_Left;
    const int32_t stretch = std::max(0, project->pi_RangeInfo.ri_Right - left);
    const int32_t rate = project->pi_SampleRate > 0 ? project->pi_SampleRate : 44100;
    const double wanted = static_cast<double>(rate) * seconds;
    int32_t from = left, count = stretch;
    if (w.p.Mode == 1) {
        if (seconds > 0.0f)
            count = static_cast<int32_t>(std::min<double>(wanted, stretch));
    } else {
        const int32_t half = stretch / 2;
        count = seconds > 0.0f ? static_cast<int32_t>(std::min<double>(wanted, half)) : stretch;
        if (w.p.Mode == 3)
            from = left + stretch - count;
    }
    SampleInfo* second = Record(project, 1);
    const bool interleaved = first->si_Channels == 2;
    int result = 1;
    w.s.TwoPassAnalysis = 0;
    if (!interleaved && !second) {
        result = FftFilterRange(0, first, nullptr, from, count, 0, 1, 1, 1, 0, 0);
    } else if (w.p.Channels == 1 || w.p.Channels == 2) {
        const int side = w.p.Channels - 1;
        if (interleaved)
            result = FftFilterRange(0, first, nullptr, from, count, 0, 1, 2, 2, side, side);
        else
            result = FftFilterRange(0, side ? second : first, nullptr, from, count, 0, 1, 1, 1, 0, 0);
    } else {
        // Both channels add into one curve: the left pass leaves the sums as they are, the right
        // pass averages over both.
        w.s.TwoPassAnalysis = 1;
        if (interleaved)
            result = FftFilterRange(0, first, nullptr, from, count, 0, 2, 2, 2, 0, 0);
        else
            result = FftFilterRange(0, first, nullptr, from, count, 0, 2, 1, 1, 0, 0);
        w.s.TwoPassAnalysis = 0;
        if (result) {
            if (interleaved)
                result = FftFilterRange(0, first, nullptr, from, count, 1, 2, 2, 2, 1, 1);
            else
                result = FftFilterRange(0, second, nullptr, from, count, 1, 2, 1, 1, 0, 0);
        }
    }
    return result;
}

void AnalyseAllSections(ProjektInfo* project)
{
    SpectralParams& w = WorkingSpectralParams;
    const int16_t mode = w.p.Mode;
    w.s.MaxLevel = 0.0f;
    w.p.Mode = 1;
    AnalyseRange(project, static_cast<float>(std::max<int16_t>(w.p.Anal_Frames, 1)));
    w.p.Mode = 2;
    AnalyseRange(project, 0.5f);
    w.p.Mode = 3;
    AnalyseRange(project, 0.5f);
    w.p.Mode = mode;
}

void NoteAppliedFftFilter()
{
    const SpectralFilterParams& p = WorkingSpectralParams.p;
    LastAppliedFftFilter = {p.Resolution, p.Morph_Mode, p.Filter_Precision, p.Mode, p.Vol, true};
}

bool FftFilterDiffersFromApplied()
{
    const SpectralFilterParams& p = WorkingSpectralParams.p;
    const FftFilterSnapshot& s = LastAppliedFftFilter;
    return !s.fs_Valid || s.fs_Resolution != p.Resolution || s.fs_MorphMode != p.Morph_Mode ||
           s.fs_FilterPrecision != p.Filter_Precision || s.fs_Mode != p.Mode || s.fs_Vol != p.Vol;
}

int ReadSpectralSetupImage(const char* path, const char* curvePath, const SpectralParams& current,
                           SpectralSetupImage* out, long* wanted, long* got)
{
    std::error_code ec;
    if (!path || !out || !std::filesystem::is_regular_file(path, ec))
        return kSetupMissing;
    SpectralSetupImage image;
    image.si_Params = current.p;
    image.si_Volold = current.s.Volold;
    for (const SpectralSetupKey& k : SpectralSetupKeys()) {
        const std::string text = ProfileGetString(kSection, k.name, "", path);
        if (text.empty())
            continue;
        int32_t v = 0;
        if (!ParseWholeValue(text, &v))
            return kSetupBadValues;
        // A value wider than its field would come back as another number.
        if (k.kind == 0 && (v < INT16_MIN || v > INT16_MAX))
            return kSetupBadValues;
        SetSetupKey(image.si_Params, k, v);
    }
    double real = 0.0;
    const std::string vol = ProfileGetString(kSection, "Vol", "0.0", path);
    const std::string volold = ProfileGetString(kSection, "Volold", "1.0", path);
    if (!ParseRealValue(vol.empty() ? "0.0" : vol, &real))
        return kSetupBadValues;
    image.si_Params.Vol = static_cast<float>(real);
    if (!ParseRealValue(volold.empty() ? "1.0" : volold, &real))
        return kSetupBadValues;
    image.si_Volold = static_cast<float>(real);
    if (!SettingsUsable(image.si_Params, image.si_Volold))
        return kSetupBadValues;
    if (curvePath && std::filesystem::is_regular_file(curvePath, ec)) {
        const size_t values = 3 * static_cast<size_t>(image.si_Params.Resolution / 2);
        const uintmax_t size = std::filesystem::file_size(curvePath, ec);
        // A setup saved while only analysing keeps no curves: its curve file is empty.
        if (!ec && size == 0 && image.si_Params.Edit_Mode == 1) {
            *out = std::move(image);
            return kSetupRead;
        }
        if (ec || size != values * sizeof(float)) {
            if (wanted)
                *wanted = static_cast<long>(values * sizeof(float));
            if (got)
                *got = ec ? 0L : static_cast<long>(size);
            return kSetupShortCurves;
        }
        image.si_Curves.resize(values);
        std::ifstream in(curvePath, std::ios::binary);
        if (!in.read(reinterpret_cast<char*>(image.si_Curves.data()), static_cast<std::streamsize>(values * sizeof(float)))) {
            if (wanted)
                *wanted = static_cast<long>(values * sizeof(float));
            if (got)
                *got = static_cast<long>(in.gcount());
            return kSetupShortCurves;
        }
        for (float v : image.si_Curves)
            if (!std::isfinite(v) || v < 0.0f)
                return kSetupBadValues;
    }
    *out = std::move(image);
    return kSetupRead;
}

namespace {

// The bytes of the curve file a save is about to replace; false when there is none (or it
// cannot be read whole, and so cannot be put back either).
bool ReadOldCurves(const std::string& path, std::vector<char>* out)
{
    OsFile* f = FileOpen(path.c_str(), FileAccessRead);
    if (!f)
        return false;
    const int64_t size = FileGetSize(f);
    bool ok = size >= 0;
    if (ok) {
        out->resize(size_t(size));
        ok = size == 0 || FileRead(f, out->data(), size) == size;
    }
    FileClose(f);
    return ok;
}

} // namespace

std::string FftFilterStatePath()
{
    return EffectPresetFolder() + "fftfilt.tfi";
}

int WriteFftFilterState(const char* tfiPath)
{
    if (!tfiPath || !*tfiPath)
        return 0;
    const SpectralParams& w = WorkingSpectralParams;
    const int32_t n = w.p.Resolution;
    // The curves of the store, at the resolution the settings name (the store follows it).
    std::vector<float> curves;
    if (w.s.CurvesValid && w.s.ResolutionInUse == n) {
        for (const CurveSet& c : w.s.Curves)
            curves.insert(curves.end(), c.FilterCurve, c.FilterCurve + n / 2);
    }
    std::string text = std::string("[") + kSection + "]\n";
    char line[128];
    for (const SpectralSetupKey& k : SpectralSetupKeys()) {
        std::snprintf(line, sizeof line, "%s=%ld\n", k.name, GetSetupKey(w.p, k));
        text += line;
    }
    std::snprintf(line, sizeof line, "Vol=%ld\nVolold=%lf\n", static_cast<long>(w.p.Vol), static_cast<double>(w.s.Volold));
    text += line;
    const std::string curvePath = std::string(tfiPath) + "x";
    // Both files are written whole and forced onto the disk before either is put in place: a
    // full disk leaves the old pair. The curves go in first, so a state file never names a
    // resolution its curves were not written at unless a kill came between the two renames,
    // and then the reader refuses the pair. A state file that cannot be put in place after
    // the curves were takes the old curves back with it.
    FileReplacement curveFile, stateFile;
    auto ready = [](FileReplacement& r, const std::string& path, const void* bytes, size_t size) {
        OsFile* f = r.Begin(path.c_str()) ? r.Create() : nullptr;
        return f && (size == 0 || FileWrite(f, bytes, int64_t(size)) == int64_t(size)) && r.Ready();
    };
    if (!curves.empty() && !ready(curveFile, curvePath, curves.data(), curves.size() * sizeof(float)))
        return 0;
    if (!ready(stateFile, tfiPath, text.data(), text.size()))
        return 0;
    std::vector<char> oldCurves;
    const bool hadCurves = !curves.empty() && ReadOldCurves(curvePath, &oldCurves);
    if (!curves.empty() && !curveFile.Commit())
        return 0;
    if (stateFile.Commit())
        return 1;
    if (hadCurves)
        ReplaceFileWhole(curvePath.c_str(), oldCurves.data(), int64_t(oldCurves.size()));
    else if (!curves.empty())
        FileDelete(curvePath.c_str());
    return 0;
}

int LoadFftFilterStateFrom(const char* tfiPath)
{
    if (!tfiPath)
        return kSetupMissing;
    SpectralSetupImage image;
    long wanted = 0, got = 0;
    const std::string curvePath = std::string(tfiPath) + "x";
    const int r = ReadSpectralSetupImage(tfiPath, curvePath.c_str(), WorkingSpectralParams, &image, &wanted, &got);
    if (r == kSetupBadValues) {
        MsgBoxId(IdsWrongFileFormat, MB_OK);
        return r;
    }
    if (r == kSetupShortCurves) {
        ShowReadShort(curvePath.c_str(), wanted, got);
        return r;
    }
    if (r != kSetupRead)
        return r;
    SpectralParams& w = WorkingSpectralParams;
    w.p = [&] {
        SpectralFilterParams p = image.si_Params;
        // The dehisser's and the noise removal's own values are not the FFT filter's to set.
        p.LevelFigure = w.p.LevelFigure;
        p.Mix = w.p.Mix;
        p.BypDehiss = w.p.BypDehiss;
        p.BypFilter = w.p.BypFilter;
        p.Invert = w.p.Invert;
        p.Range = w.p.Range;
        p.NoiseSwitch = w.p.NoiseSwitch;
        return p;
    }();
    w.s.Volold = image.si_Volold;
    w.s.ResolutionIndex = static_cast<int16_t>(ResolutionIndexOf(w.p.Resolution));
    w.s.DisplayedResolution = w.p.Resolution;
    ResizeFilterCurves();
    if (!w.s.CurvesValid || w.s.ResolutionInUse != w.p.Resolution)
        return r;
    const int32_t half = w.p.Resolution / 2;
    if (!image.si_Curves.empty())
        for (int set = 0; set < 3; ++set)
            std::memcpy(w.s.Curves[set].FilterCurve, image.si_Curves.data() + static_cast<size_t>(set) * half,
                        static_cast<size_t>(half) * sizeof(float));
    RecomputeTargetCurves();
    if (w.p.Edit_Mode == 3) {
        PreventClippingInEverySet();
    }
    return r;
}

int SaveFftFilterState()
{
    return WriteFftFilterState(FftFilterStatePath().c_str());
}

int LoadFftFilterState()
{
    return LoadFftFilterStateFrom(FftFilterStatePath().c_str());
}

int FftFilterEngine(const EffectRun& run)
{
    ProjektInfo* p = run.er_OnCopy ? run.er_Dst : run.er_Src;
    const int ok = ApplyFftFilter(p, p, run.er_Left, run.er_Right, kFxFftFilter);
    const bool preview = run.er_Mode >= RUN_PREVIEW_COPY && run.er_Mode <= RUN_VIP_PREVIEW_RENDER;
    if (!preview)
        FreeFftFilterRt();
    return ok;
}
