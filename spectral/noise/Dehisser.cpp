// The offline dehisser.

#include "spectral/noise/Dehisser.h"

#include <algorithm>
#include <cmath>

#include "effects/EffectLauncher.h"
#include "engine/kernels/DehissKernel.h"
#include "engine/master/MasterFilter.h"
#include "spectral/fft/FftFilter.h"
#include "spectral/fft/FftFilterApply.h"
#include "spectral/fft/FftFilterEffect.h"
#include "spectral/SpectralParams.h"
#include "store/Lists.h"
#include "store/Overview.h"
#include "store/Projekt.h"
#include "store/ProjektViews.h"
#include "store/SampleInfo.h"

// Runs the dehiss rule as a per-frame stage of the shared spectral engine and manages the settings
// and curves its dialog works with. Opening the dialog loads the stored settings into
// WorkingSpectralParams and builds fresh curves; the analysis then fills the three SpectrumCurves,
// from which the display curves are derived. An offline run goes through ApplyFftFilter, which
// needs the stage installed beforehand and takes its settings from the same working set. Because
// the master filter uses that state too, the mode switch and the held gain factor live outside it.
int32_t DehisserModeSwitch = 0;
float DehissDisplayOffset = 0.0f;
float DehissCurveVol2old = 1.0f;

namespace {

// True until the first opening has put its defaults in place; later openings start from the stored
// settings instead.
bool gFirstOpen = true;

// Walks the sample list to the record at `index`, counted from 0; null when the list is shorter.
// The project itself must not be null.
SampleInfo* ChannelRecord(const ProjektInfo* project, int index)
{
    int i = 0;
    for (SampleInfo* s : ListItems<SampleInfo>(project->pi_Samples))
        if (i++ == index)
            return s;
    return nullptr;
}

} // namespace

void DehissStage(float* frame, int32_t n, int32_t, float* scratch1, float*)
{
    const SpectralParams& w = WorkingSpectralParams;
    DehissParams p;
    p.dp_Absorption = w.p.Vol;
    p.dp_Mix = w.p.Mix;
    p.dp_BypDehiss = w.p.BypDehiss;
    p.dp_BypFilter = w.p.BypFilter;
    p.dp_Inverse = w.p.Invert;
    // Set from the switch first and taken back to 0 below when no curve of matching size exists,
    // so master mode is never passed on without its curve.
    p.dp_MasterMode = static_cast<int16_t>(DehisserModeSwitch);
    // The master filter's curve covers exactly the n/2 bins only at the resolution it was made for.
    if (DehisserModeSwitch && w.s.CurvesValid && w.s.ResolutionInUse == n)
        p.dp_Curve = w.s.Curves[kCurveStatic].FilterCurve;
    else
        p.dp_MasterMode = 0;
    DehissSpectrum(frame, n, p, scratch1);
}

void InstallDehissStage()
{
    SetSpectralStage(kFxDehisser, &DehissStage);
}

void BeginDehisserSettings()
{
    DehisserModeSwitch = 0;
    if (MasterFilterHoldsEngine)
        FreeFftFilterRt();
    if (gFirstOpen)
        SetDehisserDefaults(&DehisserSpectralParams);
    LoadWorkingParams(&DehisserSpectralParams);
    SpectralParams& w = WorkingSpectralParams;
    if (gFirstOpen) {
        SpectralFilterParams& p = w.p;
        p.Resolution = 2048;
        w.s.ResolutionInUse = w.s.DisplayedResolution = 2048;
        p.Channels = 3;
        p.Number_Figures = 3;
        p.Filter_Precision = 3;
        p.Filter_Precision_Realtime = 3;
        p.Drawmode = 1;
        p.Freq_lin_vs_log = 1;
        p.dB_lin_vs_log = 2;
        p.Notes_vs_kHz = 1;
        p.Threshold = -120;
        p.Edit_Mode = 2;
        p.Max_Range = 30;
        p.Min_Range = -114;
        p.Gitter = 2;
        p.Analyse_Accuracy = 2;
        p.Analyse_Precision = 1;
        p.Morph_Mode = 2;
        p.Anal_Frames = 1;
        p.Zoomx = 0;
        p.Scrollx = 1.0f;
        p.Scrolly = 500.0f;
        p.Zoomy = 500;
        p.Zoomy_Filter = 500.0f;
        p.Vol = 10.0f;
        p.Mix = 15.0f;
        gFirstOpen = false;
    }
    // Comes after the load, so an inverse flag in the loaded settings cannot survive into this
    // opening.
    SetDehissInverse(0);
    w.p.Mode = 1;
    w.s.DisplayedResolution = w.p.Resolution;
    // Fresh curves for this opening: the next resize allocates them flat.
    FreeFilterCurves();
    w.s.FirstUse = 1;
    ResizeFilterCurves();
}

void EndDehisserSettings()
{
    SaveDehisserParams();
}

void SetDehissInverse(int on)
{
    // The offline stage reads the first copy and the master chain has the second, so both must
    // change together.
    WorkingSpectralParams.p.Invert = on ? 1 : 0;
    DehisserWork.dw_Inverse = on ? 1 : 0;
}

void AnalyseDehisserRange(ProjektInfo* project)
{
    SpectralParams& w = WorkingSpectralParams;
    if (!project || !w.s.CurvesValid)
        return;
    SampleInfo* first = ChannelRecord(project, 0);
    if (!first)
        return;
    const int32_t left = project->pi_RangeInfo.ri_Left;
    // A right edge before the left one gives an empty range; every section then has length 0 and
    // the curves stay as they are.
    const int32_t right = std::max(left, project->pi_RangeInfo.ri_Right);
    const int32_t rate = project->pi_SampleRate > 0 ? project->pi_SampleRate : 44100;
    const int32_t stride = first->si_Channels == 2 ? 2 : 1;
    const int32_t channels = first->si_Channels == 2 ? 2 : 1;
    struct Section {
        int16_t mode;
        int32_t from;
        int32_t length;
    };
    const int32_t whole = std::min(right - left, std::max<int32_t>(1, w.p.Anal_Frames) * rate);
    // Sections may overlap. At 44100 Hz with Anal_Frames 1, a range of 0 to 100000 gives static 0
    // to 44100, start 0 to 22050 and end 77950 to 100000; a range shorter than half a second is
    // analysed whole three times.
    const int32_t half = std::min(right - left, rate / 2);
    const Section sections[] = {{1, left, whole}, {2, left, half}, {3, right - half, half}};
    w.s.MaxLevel = 0.0f;
    for (const Section& s : sections) {
        // Mode selects the curve set the analysis fills: 1 static, 2 start, 3 end.
        w.p.Mode = s.mode;
        if (s.length > 0)
            FftFilterRange(0, first, nullptr, s.from, s.length, 0, channels, stride, stride == 2 ? 2 : 1, 0, 0);
    }
    w.p.Mode = 1;
}

void UpdateDehissDisplayCurves()
{
    SpectralParams& w = WorkingSpectralParams;
    if (!w.s.CurvesValid)
        return;
    // Absorption 10 gives 10^0.2 - 1, about 0.585: a bin of 2.0 leaves about 1.415, a bin of 0.5
    // falls to the floor. The display offset moves only the line, not the residual.
    const float d = std::pow(10.0f, w.p.Vol * 0.02f) - 1.0f;
    const int32_t half = std::min(w.p.Resolution, w.s.ResolutionInUse) / 2;
    const float* spectrum = w.s.Curves[kCurveStatic].SpectrumCurve;
    float* residual = w.s.Curves[kCurveStatic].TargetCurve;
    float* line = w.s.Curves[kCurveStart].FilterCurve;
    for (int32_t k = 0; k < half; ++k) {
        line[k] = d + DehissDisplayOffset;
        const float r = spectrum[k] - d;
        // The small positive floor keeps the residual above zero, so its logarithm stays finite.
        residual[k] = r > 0.0f ? r : 0.0001f;
    }
}

void ApplyDehisserGain()
{
    SpectralParams& w = WorkingSpectralParams;
    const float level = std::isfinite(w.p.LevelFigure) ? std::clamp(w.p.LevelFigure, -40.0f, 20.0f) : 0.0f;
    w.p.LevelFigure = level;
    // LevelFigure is already updated here but the held factor is not, so a later call with curves
    // still applies the whole change.
    if (!w.s.CurvesValid || w.s.ResolutionInUse <= 0)
        return;
    const float factor = DehisserGainFactor(level);
    // A held factor of zero or worse would turn the curve into infinities: it counts as 1.
    const float old = std::isfinite(DehissCurveVol2old) && DehissCurveVol2old > 0.0f ? DehissCurveVol2old : 1.0f;
    DehissCurveVol2old = old;
    if (factor == old)
        return;
    const float undo = 1.0f / old;
    float* curve = w.s.Curves[kCurveStatic].FilterCurve;
    // Takes the old factor out and puts the new one in: a value of 0.8 holding factor 2 becomes
    // 0.2 at factor 0.5. Gains therefore replace each other instead of piling up.
    for (int32_t k = 0; k < w.s.ResolutionInUse / 2; ++k)
        curve[k] = curve[k] * undo * factor;
    DehissCurveVol2old = factor;
}

void SetDehisserResolution(int32_t n)
{
    SpectralParams& w = WorkingSpectralParams;
    if (n != 1024 && n != 2048 && n != 4096)
        return;
    w.p.Resolution = n;
    w.s.DisplayedResolution = n;
    ResizeFilterCurves();
}

DehissCurvesShown DehissCurvesFor(int16_t numberFigures, int16_t editMode)
{
    // Analysis only: the spectrum alone, whatever the count.
    if (editMode == 1)
        return {numberFigures >= 1 && numberFigures <= 3, false, false};
    switch (numberFigures) {
    case 3: return {true, true, true};
    // With fewer than three curves, Edit_Mode 2 keeps the threshold line to the last, while other
    // modes keep the residual.
    case 2: return editMode == 2 ? DehissCurvesShown{false, true, true} : DehissCurvesShown{true, true, false};
    case 1: return editMode == 2 ? DehissCurvesShown{false, false, true} : DehissCurvesShown{false, true, false};
    default: return {false, false, false};
    }
}

int DehisserEngine(const EffectRun& run)
{
    ProjektInfo* p = run.er_OnCopy ? run.er_Dst : run.er_Src;
    // The same project is source and destination, so the range is processed in place, on the copy
    // when the run asks for one.
    const int ok = ApplyFftFilter(p, p, run.er_Left, run.er_Right, kFxDehisser);
    // A preview runs while the dialog still shows its analysed curves; the launcher's end of
    // the effect command releases the engine after a real run.
    const bool preview = run.er_Mode >= RUN_PREVIEW_COPY && run.er_Mode <= RUN_VIP_PREVIEW_RENDER;
    if (!preview)
        FreeFftFilterRt();
    return ok;
}
