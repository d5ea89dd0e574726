// Drawing on the spectral graph: a stroke across a logarithmic graph of 4096 bins (N = 8192),
// 600 by 300 pixels, drawn offscreen into an image.
//
//  - StrokeMove: one mouse move of the stroke as the graph's handler runs it: the point into the
//    curve-edit buffer, the segment written into the FilterCurve, and the strips around it drawn
//    anew (CurveEditRedrawStrips).
//  - WholeGraph: one full drawing of the same graph, for comparison.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include "spectral/fft/CurveEdit.h"
#include "spectral/SpectralParams.h"
#include "spectral/ui/SpectralGraph.h"

namespace {

constexpr int kWidth = 700, kHeight = 340;

struct Graph {
    SpectralGraphView view;
    QImage image{kWidth, kHeight, QImage::Format_RGB32};
    Graph()
    {
        WorkingSpectralParams = {};
        SetFftFilterDefaults(&WorkingSpectralParams);
        SpectralParams& w = WorkingSpectralParams;
        w.p.Resolution = 8192;
        w.p.Number_Figures = 3;
        w.s.FirstUse = 1;
        ResizeFilterCurves();
        w.s.DisplayedResolution = 8192;
        for (int set = 0; set < 3; ++set)
            for (int32_t k = 0; k < 4096; ++k)
                w.s.Curves[set].SpectrumCurve[k] = 1000.0f / (1.0f + k * 0.01f) + static_cast<float>(std::rand() % 50);
        RecomputeTargetCurves();
        w.s.MinLevel = 1.0f;
        w.s.MaxLevel = 1100.0f;
        view.gv_Rect = SpectralGraph::PlotRect(kWidth, kHeight);
        view.gv_Width = kWidth;
        view.gv_Height = kHeight;
        QPainter p(&image);
        DrawFilterGraph(p, view, view.gv_Rect.left, view.gv_Rect.right);
    }
};

void StrokeMove(benchmark::State& state)
{
    Graph g;
    const GraphRect r = g.view.gv_Rect;
    const CurveEditScales scales{SpectralGraphAxis(g.view), SpectralGraphFilterScale(g.view), SpectralGraphLevels(g.view)};
    int x = r.left + 1;
    const int y0 = (r.top + r.bottom) / 2;
    GraphMouseDown(r, y0, x);
    GraphMouseMove(r, y0, x);
    int64_t pixels = 0;
    for (auto _ : state) {
        // Three pixels a move, back and forth across the whole width.
        x += 3;
        if (x >= r.right - 1) {
            x = r.left + 1;
            CurveEditEndStroke();
            GraphMouseDown(r, y0, x);
            GraphMouseMove(r, y0, x);
            continue;
        }
        const int y = y0 + static_cast<int>(40.0 * std::sin(x * 0.05));
        GraphMouseMove(r, y, x);
        ApplyCurveEdit(scales);
        ClearCurveEdit();
        QPainter p(&g.image);
        for (const RedrawStrip& s : CurveEditRedrawStrips(scales.ce_Axis, CurveEdit.ce_MarkA, CurveEdit.ce_MarkB)) {
            DrawFilterGraph(p, g.view, s.rs_From, s.rs_To);
            pixels += s.rs_To - s.rs_From + 1;
        }
        GraphMouseMove(r, y, x);
    }
    state.counters["strip_px"] = benchmark::Counter(static_cast<double>(pixels), benchmark::Counter::kAvgIterations);
}
BENCHMARK(StrokeMove)->Unit(benchmark::kMicrosecond);

void WholeGraph(benchmark::State& state)
{
    Graph g;
    for (auto _ : state) {
        QPainter p(&g.image);
        DrawFilterGraph(p, g.view, g.view.gv_Rect.left, g.view.gv_Rect.right);
    }
}
BENCHMARK(WholeGraph)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
