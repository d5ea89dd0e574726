// One scroll step of a 1600-pixel track view against a full redraw of the same view.
//
//   shell_bench_ViewScrollUi (Release or RelWithDebInfo build)
//
// A one-minute mono 16-bit wave project (a sine under a slow swell) in a window whose track
// view is 1600 pixels wide, showing 8 samples a pixel. The step is what a twelfth-of-a-view
// scroll does with soft autoscroll on: the range is taken off, the view's pixels are shifted
// in the back buffer and only the uncovered strip (plus 16 pixels) is drawn, then the range
// goes back on. The full redraw draws the same view whole (waveform, range, frame). Both run
// through the window's own calls into the back buffer; nothing is shown on screen.
#include "platform/ui/WinApp.h"
#include "shell/ProjektDoc.h"
#include "store/Settings.h"
#include "shell/Zoom.h"
#include "shell/ui/ChildFrame.h"
#include "shell/ui/DocTemplate.h"
#include "shell/ui/draw/ProjektDraw.h"
#include "shell/ui/draw/ViewDraw.h"
#include "shell/ui/Zub4Doc.h"
#include "shell/ui/ProjektWindows.h"
#include "shell/ui/ViewWindowQt.h"
#include "store/ProjektViews.h"
#include "shell/ViewWindow.h"
#include "shell/ui/Zub4View.h"
#include "store/Overview.h"
#include "store/Prim.h"
#include "store/Projekt.h"
#include "store/SampleInfo.h"
#include "store/VPointer.h"

#include <QApplication>
#include <QMdiSubWindow>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

struct BenchApp : CWinApp {};

constexpr int32_t kRate = 44100;
constexpr int32_t kLength = 60 * kRate;
constexpr int32_t kPerPixel = 8;

ProjektInfo* gProjekt = nullptr;

SampleInfo* Track()
{
    return ListFirst<SampleInfo>(&gProjekt->pi_Samples);
}

void BM_ScrollStep(benchmark::State& state)
{
    TrackSectionView& v = Track()->si_DisplayViews[0];
    const int32_t width = v.tsv_Width * kPerPixel;
    v.tsv_FirstSample = 0;
    v.tsv_LastSample = width;
    RedrawProjektWindow(gProjekt);
    int64_t shifted = 0;
    for (auto _ : state) {
        if (v.tsv_LastSample + width / 12 > kLength) {
            state.PauseTiming();
            v.tsv_FirstSample = 0;
            v.tsv_LastSample = width;
            RedrawChangedViews(gProjekt, 0);
            state.ResumeTiming();
        }
        const int32_t before = v.tsv_FirstSample;
        v.tsv_FirstSample += width / 12;
        v.tsv_LastSample += width / 12;
        RedrawChangedViews(gProjekt, 0);
        shifted += v.tsv_FirstSample - before;
    }
    state.counters["view_px"] = v.tsv_Width;
    state.counters["step_px"] = static_cast<double>(v.tsv_Width / 12);
    benchmark::DoNotOptimize(shifted);
}
BENCHMARK(BM_ScrollStep)->Unit(benchmark::kMicrosecond);

void BM_FullViewRedraw(benchmark::State& state)
{
    SampleInfo* track = Track();
    TrackSectionView& v = track->si_DisplayViews[0];
    v.tsv_FirstSample = kLength / 3;
    v.tsv_LastSample = v.tsv_FirstSample + v.tsv_Width * kPerPixel;
    RedrawProjektWindow(gProjekt);
    for (auto _ : state) {
        // What a changed view gets when it cannot be shifted: drawn whole, range and frame.
        DrawTrackView(gProjekt, track, &v, 1, 0, 0xFFFFFF, 1, 1, 1.0);
        DrawRangeRect(gProjekt, 0, &v, &gProjekt->pi_RangeInfo);
        DrawTrackFrame(gProjekt, &v);
    }
    state.counters["view_px"] = v.tsv_Width;
}
BENCHMARK(BM_FullViewRedraw)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    const std::string home = (std::filesystem::temp_directory_path() / "zub_bench_view_scroll").string();
    std::filesystem::create_directories(home);
    ::setenv("XDG_CONFIG_HOME", home.c_str(), 1);
    QApplication qapp(argc, argv);
    if (!InitResources() || !InitPrim())
        return 1;
    // Soft autoscroll, no grid: the conditions of the pixel shift.
    Settings.Flags = (Settings.Flags | FLAG_PLAYPARAM_1) & ~uint32_t(FLAG_PLAYPARAM_2);
    Settings.ObjectDef1 = 0x1653;
    Settings.ForeGround = 0;
    Settings.BackGround = 0xFFFFFF;
    BenchApp app;
    auto* frame = new CMDIFrameWnd;
    AfxSetMainWnd(frame);
    app.m_pMainWnd = frame;
    if (!frame->LoadFrame(0))
        return 1;
    // A client area that leaves the track view 1600 pixels wide (the layout takes 30).
    frame->resize(1600 + 30 + 40, 500);
    frame->show();
    app.AddDocTemplate(new CZubMultiDocTemplate(
        IDR_WAVE_PROJEKT, [] { return new CZub4Doc; }, [] { return CZubMDIChildWnd::CreateObject(); },
        [] { return new CZub4View; }));
    SetProjektViews(&ProjektWindows());
    SetViewWindow(&ProjektViewWindow());
    NewProjektInfo r{};
    r.np_Length = kLength;
    r.np_Bits = 16;
    r.np_Flags = MEM_RAM;
    r.np_Count = 1;
    r.np_Name = "Scroll.rap";
    r.np_Directory = home.c_str();
    r.np_Kind = PK_WAVE;
    r.np_ShowWindow = 1;
    r.np_SampleRate = kRate;
    r.np_FirstFlaggedTrack = 100;
    r.np_PPQ = 384;
    gProjekt = CreateProjektWithWindow(&r);
    if (!gProjekt)
        return 1;
    VPointer* w = CreateShortPointer(Track(), 0, VP_WRITE, VP_HERE, 0);
    for (int32_t i = 0; i < kLength; ++i)
        PutNextSample(w, static_cast<float>(32000.0 * std::sin(i * 0.01) * (0.5 + 0.5 * std::sin(i * 0.00003))));
    FreeVPointer(w, VP_HERE);
    BuildSubSamplesForRange(gProjekt, 0, kLength);
    if (auto* child = dynamic_cast<QMdiSubWindow*>(static_cast<CFrameWnd*>(gProjekt->pi_Window)))
        child->showMaximized();
    QApplication::processEvents();
    // Make the view exactly 1600 pixels wide whatever the frame's decorations took.
    RedrawProjektWindow(gProjekt);
    CZub4View* view = GetProjektView(gProjekt);
    const int32_t missing = 1600 - Track()->si_DisplayViews[0].tsv_Width;
    frame->resize(frame->width() + missing, frame->height());
    QApplication::processEvents();
    if (view)
        view->RedrawAll();
    gProjekt->pi_RangeInfo.ri_Left = kLength / 2;
    gProjekt->pi_RangeInfo.ri_Right = kLength / 2 + 1000;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    ContinueFlag = 0;
    AfxSetMainWnd(nullptr);
    delete frame;
    return 0;
}
