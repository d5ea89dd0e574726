/*
 * Edits the samples of a wave project straight from pen positions, with one file-level stroke
 * carrying the state between mouse events. The press checks project, zoom and channel layout,
 * opens a WavTransaction, secures the visible samples and fills the stroke. Each move joins the
 * previous pen point to the new one with a straight ramp, so a fast mouse leaves no gaps. The
 * release may put the backup back, then finishes the transaction and clears the stroke; without an
 * active stroke, moves and releases do nothing.
 */
#include "shell/Pencil.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "edit/WriteChecks.h"
#include "shell/ProjektLayout.h"
#include "shell/ViewHitTest.h"
#include "shell/ViewMouse.h"
#include "store/Messages.h"
#include "store/Overview.h"
#include "store/Projekt.h"
#include "store/ProjektViews.h"
#include "store/SampleInfo.h"
#include "store/ScopedVPointer.h"
#include "store/TrackView.h"
#include "store/VPointer.h"
#include "store/WavTransaction.h"
#include "store/WaveUndo.h"

namespace {

constexpr int32_t kWaveDrawing = 8;
constexpr int32_t kReadOnly = 0x10;
constexpr int32_t kSamplesPerPixel = 4;

struct Stroke {
    int32_t active = 0;
    ProjektInfo* project = nullptr;
    TrackSectionView* view = nullptr;
    int32_t track = -1;
    // The pen point where the previous segment ended; the next move starts its ramp here.
    int32_t last = 0;
    int32_t lastValue = 0;
    int32_t lowest = 0, highest = 0;
    // The visible stretch as it was at the press (elements), for the question at the release.
    std::vector<float> backup;
    // Bounds of the secured stretch in samples, end exclusive; backup holds (end - first) times
    // the channel count elements, interleaved.
    int32_t first = 0, end = 0;
};
Stroke stroke;
// A stroke is one step on the project's files, from the press to the release.
std::unique_ptr<WavTransaction> strokeStep;

// Any mode other than 8 counts as volume drawing here.
bool WaveDrawing() { return WaveMouseMode == kWaveDrawing; }

// A pen value as the record stores it: integers as they are, float data on its ±2^23 scale.
float Stored(const SampleInfo* s, int32_t value)
{
    // Four bytes per sample means float data: a pen value of 4194304 is stored as 0.5, while a
    // 16-bit record takes the number unchanged.
    return s->si_BytesPerSample == 4 ? float(value) * float(1.0 / 8388608.0) : float(value);
}

void Redraw(ProjektInfo* p, SampleInfo* s, int32_t a, int32_t b)
{
    ProjektViews().SamplesChanged(p, s, std::max(a, 0), std::min(b, p->pi_Length));
}

// The track is looked up by its index at each event instead of keeping a SampleInfo pointer in the
// stroke, so callers must handle null.
SampleInfo* StrokeTrack()
{
    return stroke.project ? GetProjektSample(stroke.project, stroke.track) : nullptr;
}

} // namespace

int DrawSamplesWithMouse(ProjektInfo* p, int32_t x, int32_t y)
{
    // Cleared before the checks, so a refused press leaves no stroke for later moves to continue.
    stroke.active = 0;
    if (!IsWave(p))
        return 0;
    if (p->pi_ProjektFlags & kReadOnly) {
        MsgBoxId(IdsReadOnlyProjekt, MB_OK);
        return 0;
    }
    const TrackViewHit hit = TrackViewAt(p, x, y);
    if (!hit.th_View || !hit.th_Track)
        return 0;
    TrackSectionView* view = hit.th_View;
    SampleInfo* s = hit.th_Track;
    const int64_t shown = int64_t(view->tsv_LastSample) - view->tsv_FirstSample;
    // More than four samples per pixel is too coarse to draw: a view 800 pixels wide may show at
    // most 3200 samples. The 64-bit arithmetic keeps the product from overflowing.
    if (int64_t(view->tsv_Width) * kSamplesPerPixel < shown) {
        MsgBoxId(IdsZoomTooCoarse, MB_OK);
        return 0;
    }
    stroke.backup.clear();
    const int32_t n = RecordChannels(s);
    if (n == 2 && (ProjektObjectDef(p) & OD_STEREOINTWO)) {
        MsgBoxId(IdsStereoInTwo, MB_OK);
        return 0;
    }
    const int32_t first = std::max(view->tsv_FirstSample, 0);
    const int32_t end = std::min(view->tsv_LastSample, p->pi_Length);
    const int32_t code = WaveDrawing() ? kPencilWaveCode : kPencilVolumeCode;
    // Opened before the undo save and the first write, and held outside the function because it
    // must last until the release. The failure paths below reset it, so no step stays open without
    // a stroke.
    strokeStep = std::make_unique<WavTransaction>(p, first, WJ_EDIT, WavTransaction::Keeps::FilesOnly);
    if (!strokeStep->Ok()) {
        strokeStep.reset();
        return 0;
    }
    SaveUndoRange(p, first, end, first, end, 1, code);
    // With the history off for this code, nothing else could bring the old samples back, so the
    // press fails if they cannot be read.
    if (!IsPhysicalUndoOn(p, code)) {
        // The visible stretch, for the question at the release.
        ScopedVPointer r(CreateSamplePointer(s, first * n, VP_READ, VP_HERE, 0));
        if (!r) {
            strokeStep.reset();
            return 0;
        }
        stroke.backup.resize(size_t(std::max(end - first, 0)) * size_t(n));
        for (float& e : stroke.backup) {
            e = PeekSample(r);
            vp_detail::Forward(r);
        }
    }
    stroke.first = first;
    stroke.end = end;
    const int32_t pos = std::min(PixelToSample(view, x), p->pi_Length - 1);
    const float v = PixelToValue(view, y);
    // Only wave drawing changes a sample at the press; volume drawing just notes the starting
    // point and scales from the first move on.
    if (WaveDrawing()) {
        if (ScopedVPointer w(CreateSamplePointer(s, pos * n, VP_WRITE | VP_REBUILD, VP_HERE, 0)); w)
            vp_detail::Store(w, Stored(s, int32_t(v)));
    }
    const int32_t k = PixelsToSamples(view, 3);
    Redraw(p, s, pos - k, pos + k + 1);
    // The new value is built completely before it is assigned, so the backup moves through the
    // temporary and survives.
    stroke = Stroke{1, p, view, hit.th_Index, pos, int32_t(v), pos, pos, std::move(stroke.backup), first, end};
    return 1;
}

int PencilMove(ProjektInfo* p, int32_t x, int32_t y)
{
    if (!stroke.active || p != stroke.project)
        return 0;
    TrackSectionView* view = stroke.view;
    SampleInfo* s = StrokeTrack();
    // Outside the pressed view the stroke stays alive but its last point does not move; on return
    // the ramp starts from the last point drawn inside.
    if (!s || FindTrackViewAt(p, x, y) != view)
        return 1;
    const int32_t n = RecordChannels(s);
    const int32_t c = std::min(PixelToSample(view, x), p->pi_Length - 1);
    const int32_t d = int32_t(PixelToValue(view, y));
    const int32_t u = stroke.last, w = stroke.lastValue;
    const int32_t k = PixelsToSamples(view, 3);
    const int32_t from = std::min(c, u);
    if (c == u) {
        if (WaveDrawing()) {
            if (ScopedVPointer wp(CreateSamplePointer(s, c * n, VP_WRITE | VP_REBUILD, VP_HERE, 0)); wp)
                vp_detail::Store(wp, Stored(s, d));
        }
        Redraw(p, s, c - k, c + k + 1);
    } else {
        stroke.lowest = std::min(stroke.lowest, c);
        stroke.highest = std::max(stroke.highest, c);
        // Wave drawing includes both end points. Volume drawing leaves out the upper one, because
        // scaling multiplies: moving from 100 to 104 scales 100 to 103, and the next move begins
        // at 104, so no sample on the way is scaled twice.
        const int32_t to = std::max(c, u) + (WaveDrawing() ? 1 : 0);
        const int64_t count = int64_t(to - from) * n;
        // The slope is per element and the loop runs from the left end whichever way the pen
        // moved. From 100 (value 0) to 104 (value 400) in mono it is 100, giving 0, 100, 200, 300,
        // 400; drawn right to left, both differences change sign and start takes the new value,
        // with the same result.
        const double slope = double(d - w) / (double(c - u) * n);
        const int32_t start = u < c ? w : d;
        const double scale = 2.0 / (double(view->tsv_TopValue) - view->tsv_BottomValue);
        if (ScopedVPointer wp(CreateSamplePointer(s, from * n, VP_WRITE | VP_REBUILD, VP_HERE, 0)); wp) {
            for (int64_t i = 0; i < count; ++i) {
                const int32_t value = start + int32_t(std::trunc(double(i) * slope));
                if (WaveDrawing()) {
                    vp_detail::Store(wp, Stored(s, value));
                } else {
                    // With the view from -1000 to 1000 the scale is 0.001, so a pen at 500 gives
                    // (500 + 1000) * 0.001 = 1.5 times the amplitude. Integer results are cut to
                    // the record's range, since a factor up to 2 can exceed it; float data is not
                    // clamped.
                    const double factor = (value - view->tsv_BottomValue) * scale;
                    const double scaled = PeekSample(wp) * factor;
                    vp_detail::Store(wp, float(s->si_BytesPerSample == 4
                                                   ? scaled
                                                   : std::clamp(std::trunc(scaled), double(s->si_MinValue),
                                                                double(s->si_MaxValue))));
                }
                vp_detail::Forward(wp);
            }
        }
        BuildSubSample(s, from * n, int32_t(count), 0);
        Redraw(p, s, from - k, to + k);
    }
    stroke.last = c;
    stroke.lastValue = d;
    return 1;
}

void PencilUp(ProjektInfo* p)
{
    if (!stroke.active)
        return;
    ProjektInfo* project = stroke.project;
    SampleInfo* s = StrokeTrack();
    const int32_t code = WaveDrawing() ? kPencilWaveCode : kPencilVolumeCode;
    // Any answer but 1 writes the backup over the whole secured stretch. This happens before the
    // transaction finishes, so the restored samples belong to the same step.
    if (s && !IsPhysicalUndoOn(project, code) && !stroke.backup.empty() &&
        AskUserId(IdsKeepDrawing, IdsKeep, IdsUndoDrawing) != 1) {
        const int32_t n = RecordChannels(s);
        if (ScopedVPointer w(CreateSamplePointer(s, stroke.first * n, VP_WRITE, VP_HERE, 0)); w) {
            for (float e : stroke.backup) {
                vp_detail::Store(w, e);
                vp_detail::Forward(w);
            }
        }
        BuildSubSamplesForRange(project, stroke.first, stroke.end - stroke.first);
    }
    (void)p;
    if (strokeStep)
        strokeStep->Finish(1);
    strokeStep.reset();
    ProjektViews().ProjektChanged(project);
    // Drops the project and view pointers and the backup, so nothing of this stroke reaches the
    // next one.
    stroke = Stroke{};
}
