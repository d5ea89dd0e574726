#include "shell/RangeMoves.h"

#include "edit/EditHooks.h"
#include "edit/ObjectEdges.h"
#include "engine/Partners.h"
#include "engine/PlayControl.h"
#include "shell/DocCommands.h"
#include "shell/Zoom.h"
#include "store/Lists.h"
#include "store/Projekt.h"
#include "store/SampleInfo.h"

#include <algorithm>
#include <utility>

int32_t RangeDragRunning = 0;

namespace {

int32_t Clamp(int64_t v, int64_t lo, int64_t hi)
{
    return static_cast<int32_t>(std::clamp(v, lo, hi));
}

// The new range of a move toward the start; false for a kind that changes nothing.
bool TowardStart(RangeInfo& r, int kind, int64_t a)
{
    const int64_t L = r.ri_Left, R = r.ri_Right;
    auto low = [](int64_t v) { return Clamp(v, 0, INT32_MAX); };
    switch (kind) {
    case 0:
        r.ri_Left = low(L + a);
        r.ri_Right = low(R + a);
        return true;
    case 1:
        r.ri_Left = low(L + a);
        return true;
    case 2:
        r.ri_Right = low(R + a);
        if (r.ri_Right < r.ri_Left)
            r.ri_Left = r.ri_Right;
        return true;
    case 3:
        r.ri_Right = r.ri_Left;
        return true;
    case 4:
        r.ri_Left = 0;
        return true;
    case 5:
        // Only a range that fits before its own start flips over it.
        if (2 * L - R >= 0) {
            r.ri_Left = low(2 * L - R);
            r.ri_Right = low(L);
        }
        return true;
    case 6:
        r.ri_Left = r.ri_Right = 0;
        return true;
    case 8:
        r.ri_Left = r.ri_Right = low(L + a);
        return true;
    case 9:
        r.ri_Left = r.ri_Right = low(a);
        return true;
    default:
        return false;
    }
}

bool TowardEnd(const ProjektInfo* project, RangeInfo& r, int kind, int64_t a)
{
    const int64_t L = r.ri_Left, R = r.ri_Right, len = project->pi_Length;
    auto high = [len](int64_t v) { return Clamp(v, INT32_MIN, len); };
    switch (kind) {
    case 0:
        r.ri_Left = high(L + a);
        r.ri_Right = high(R + a);
        return true;
    case 1:
        r.ri_Left = high(L + a);
        if (r.ri_Right < r.ri_Left)
            r.ri_Right = r.ri_Left;
        return true;
    case 2:
        r.ri_Right = high(R + a);
        return true;
    case 3:
        r.ri_Left = r.ri_Right;
        return true;
    case 4:
        r.ri_Right = high(len);
        return true;
    case 5:
        // An end exactly at the project's length still fits.
        if (2 * R - L <= len) {
            r.ri_Left = high(R);
            r.ri_Right = high(2 * R - L);
        }
        return true;
    case 6:
        r.ri_Left = r.ri_Right = high(len);
        return true;
    case 7: {
        r.ri_Left = 0;
        r.ri_Right = high(len);
        if (const SampleInfo* first = ListFirst<SampleInfo>(&project->pi_Samples)) {
            r.ri_Top = first->si_MaxValue / 2;
            r.ri_Bottom = first->si_MinValue / 2;
        }
        return true;
    }
    case 8:
        r.ri_Left = r.ri_Right = high(L + a);
        return true;
    default:
        return false;
    }
}

// What every move does after its table: the partner hears of it, a range naming no tracks gets
// all of them, the window shows it, playback restarts from it, and it becomes the previous range.
void FinishMove(ProjektInfo* project, RangeInfo r)
{
    NotifyPartnersRangeStart(project);
    if (r.ri_StartChannel == -1 && r.ri_EndChannel == -1) {
        r.ri_StartChannel = 0;
        r.ri_EndChannel = project->pi_Mode - 1;
    }
    EditSetRangeInfo(project, r, 1);
    // After the range is set, so that a running playback restarts from the new range.
    RestartPlay(project);
    project->pi_PrevRangeInfo = project->pi_RangeInfo;
}

template <class Table>
void Move(ProjektInfo* project, Table table)
{
    if (!project || project->pi_Length <= 0)
        return;
    if (RangeDragRunning) {
        project->pi_PrevRangeInfo = project->pi_RangeInfo;
        return;
    }
    RangeInfo r = project->pi_RangeInfo;
    table(r);
    FinishMove(project, r);
}

// Centres the active section's view on its middle moved by `offset`.
void CentreOnMiddle(ProjektInfo* project, int32_t (*distance)(const ProjektInfo*, int32_t), int sign)
{
    TrackSectionView* v = ActiveSectionView(project);
    if (!v)
        return;
    const int32_t mid = v->tsv_FirstSample + (v->tsv_LastSample - v->tsv_FirstSample) / 2;
    const int64_t target = int64_t(mid) + int64_t(sign) * distance(project, mid);
    CenterViewOn(project, v, Clamp(target, INT32_MIN, INT32_MAX));
}

} // namespace

void MoveRangeTowardStart(ProjektInfo* project, int kind, int32_t amount)
{
    Move(project, [&](RangeInfo& r) { TowardStart(r, kind, amount); });
}

void MoveRangeTowardEnd(ProjektInfo* project, int kind, int32_t amount)
{
    Move(project, [&](RangeInfo& r) { TowardEnd(project, r, kind, amount); });
}

void ZoomRangeStep(ProjektInfo* project, int kind)
{
    if (!project)
        return;
    // The step follows the zoom of the section that is active in the project playback follows.
    const ProjektInfo* active = CurrentProjekt ? CurrentProjekt : project;
    const SampleInfo* first = ListFirst<SampleInfo>(&project->pi_Samples);
    if (!first)
        return;
    const TrackSectionView& v = first->si_DisplayViews[std::clamp(active->pi_ActiveDisplay, 0, 2)];
    int64_t d = 1;
    if (v.tsv_Width > 0)
        d = std::max<int64_t>(1, 2 * ((int64_t(v.tsv_LastSample) - v.tsv_FirstSample) / v.tsv_Width));
    RangeInfo r = project->pi_RangeInfo;
    int64_t lo = std::min(r.ri_Left, r.ri_Right);
    int64_t hi = std::max(r.ri_Left, r.ri_Right);
    switch (kind) {
    case 0: lo -= d; break;
    case 1: lo += d; break;
    case 2: hi -= d; break;
    case 3: hi += d; break;
    default: break;
    }
    const int64_t len = std::max<int64_t>(0, project->pi_Length);
    lo = std::clamp<int64_t>(lo, 0, len);
    hi = std::clamp<int64_t>(hi, 0, len);
    if (hi < lo)
        std::swap(lo, hi);
    r.ri_Left = static_cast<int32_t>(lo);
    r.ri_Right = static_cast<int32_t>(hi);
    EditSetRangeInfo(project, r, 1);
}

void SetRangeLengthInBeats(ProjektInfo* project, int beats)
{
    RangeInfo r{};
    if (BeatRangeFor(project, beats, &r))
        EditSetRangeInfo(project, r, 1);
}

bool RangeIsWholeProjekt(const ProjektInfo* project)
{
    if (!project)
        return false;
    const RangeInfo& r = project->pi_RangeInfo;
    return std::min(r.ri_Left, r.ri_Right) == 0 && std::max(r.ri_Left, r.ri_Right) == project->pi_Length;
}

bool RangeIsCursorAtStart(const ProjektInfo* project)
{
    return project && project->pi_RangeInfo.ri_Left == 0 && project->pi_RangeInfo.ri_Right == 0;
}

bool RangeIsCursorAtEnd(const ProjektInfo* project)
{
    return project && project->pi_RangeInfo.ri_Left == project->pi_Length &&
           project->pi_RangeInfo.ri_Right == project->pi_Length;
}

void ViewPrevObjectEdge(ProjektInfo* project)
{
    CentreOnMiddle(project, DistanceToPrevObjectEdge, -1);
}

void ViewNextObjectEdge(ProjektInfo* project)
{
    CentreOnMiddle(project, DistanceToNextObjectEdge, 1);
}

void ViewPrevMarker(ProjektInfo* project)
{
    CentreOnMiddle(project, DistanceToPrevMarker, -1);
}

void ViewNextMarker(ProjektInfo* project)
{
    CentreOnMiddle(project, DistanceToNextMarker, 1);
}
