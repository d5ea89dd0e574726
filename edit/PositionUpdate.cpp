// Positions after an edit of a project's timeline.

#include "edit/PositionUpdate.h"

#include <algorithm>

#include "edit/Curves.h"
#include "edit/RangesMarkers.h"
#include "store/PlayList.h"
#include "store/Projekt.h"
#include "store/ProjektParticipants.h"
#include "store/ProjektViews.h"
#include "store/SampleInfo.h"

namespace {

// The product is cut toward zero, not rounded: 7 scaled by 0.5 gives 3. It has to fit in 32 bits,
// as nothing is clamped here.
int32_t Scaled(int32_t v, double factor) { return int32_t(double(v) * factor); }

// A display section's first and last visible frame (f, l).
void UpdateSection(int32_t* f, int32_t* l, int32_t length, int32_t oldLength, int32_t a, int32_t b,
                   int32_t kind, double factor)
{
    auto reset = [&] {
        *f = 0;
        *l = length;
    };
    switch (kind) {
    case EDIT_DELETE: {
        if (oldLength == 0) {
            reset();
            break;
        }
        // Each end past a moves down by the whole deleted length and stops at 0; an end inside the
        // deletion is not pulled to a, as UpdateRange does. Deleting 200 to 300 turns a section
        // 250 to 280 into 150 to 180.
        const int32_t d = b - a;
        if (*l > a)
            *l = std::max(*l - d, 0);
        if (*f > a)
            *f = std::max(*f - d, 0);
        // Both ends can stop at 0, as when 0 to 300 is deleted under a section 250 to 280. An
        // empty section could show nothing, so it goes back to the whole project.
        if (*l <= *f)
            reset();
        break;
    }
    case EDIT_INSERT:
        // Only a section as wide as the old project is stretched to the new length. A zoomed one
        // keeps its frame numbers, even if the insertion lies before it.
        if (*l - *f == oldLength)
            *l = length;
        break;
    case EDIT_KEEP:
        reset();
        break;
    case EDIT_HALVE:
        *f /= 2;
        *l /= 2;
        break;
    case EDIT_DOUBLE:
        *f *= 2;
        *l *= 2;
        break;
    case EDIT_SCALE:
        *f = Scaled(*f, factor);
        *l = Scaled(*l, factor);
        break;
    default:
        break;
    }
}

// A named range's [left, right] by the range rules.
void UpdateRange(int32_t* left, int32_t* right, int32_t length, int32_t oldLength, int32_t a,
                 int32_t b, int32_t kind, double factor)
{
    auto reset = [&] {
        *left = 0;
        *right = length;
    };
    const int32_t d = b - a;
    switch (kind) {
    case EDIT_DELETE:
        if (oldLength == 0) {
            reset();
            break;
        }
        // An end beyond b moves down with the material, and an end inside the deletion lands on a.
        // Deleting 200 to 300 makes 100 to 250 into 100 to 200, and 150 to 400 into 150 to 300.
        for (int32_t* v : {right, left}) {
            if (*v > b)
                *v -= d;
            else if (*v > a)
                *v = a;
        }
        // A range lying wholly inside the deletion has both ends on a by now. It becomes the whole
        // project instead of staying empty.
        if (*right <= *left)
            reset();
        break;
    case EDIT_INSERT:
        // A range as long as the old project stood for all of it, so it is made to cover the new
        // length too.
        if (*right - *left == oldLength) {
            reset();
            break;
        }
        // Both comparisons include a. With 50 frames inserted, a range 100 to 200 becomes 150 to
        // 250 for an insertion at 100, and grows to 100 to 250 for one at 200.
        if (*left >= a)
            *left += d;
        if (*right >= a)
            *right += d;
        break;
    case EDIT_KEEP:
        // The cases are tried in order: range inside the kept stretch, around it, over its left
        // edge, over its right edge, and apart from it. Keeping 100 to 300 turns 150 to 200 into
        // 50 to 100, 50 to 200 into 0 to 100, and 200 to 400 into 100 to the new length.
        if (*left >= a && *right <= b) {
            *left -= a;
            *right -= a;
        } else if (*left <= a && *right >= b) {
            reset();
        } else if (*left <= a && a < *right && *right < b) {
            *right -= a;
            *left = 0;
        } else if (a <= *left && *left <= b && b < *right) {
            *left -= a;
            *right = length;
        } else {
            reset();
        }
        break;
    case EDIT_HALVE:
        *left /= 2;
        *right /= 2;
        break;
    case EDIT_DOUBLE:
        *left *= 2;
        *right *= 2;
        break;
    case EDIT_SCALE:
        *left = Scaled(*left, factor);
        *right = Scaled(*right, factor);
        break;
    default:
        break;
    }
}

// A marker's position; false when the marker goes.
bool UpdateMarker(int32_t* p, int32_t oldLength, int32_t a, int32_t b, int32_t kind, double factor)
{
    switch (kind) {
    case EDIT_DELETE:
        if (oldLength == 0) {
            *p = 0;
            return true;
        }
        // A marker exactly at b survives and lands on a. Deleting 200 to 300 moves 300 to 200,
        // drops 250 and leaves 199 alone.
        if (*p >= b) {
            *p -= b - a;
            return true;
        }
        return *p < a;
    case EDIT_INSERT:
        // A marker is a range of no length: it moves with the insertion, and a whole-project
        // "range" only exists in an empty project, where the marker stays at 0.
        if (oldLength == 0)
            *p = 0;
        else if (*p >= a)
            *p += b - a;
        return true;
    case EDIT_KEEP:
        // Markers outside the kept stretch have nothing left to mark.
        if (*p < a || *p > b)
            return false;
        *p -= a;
        return true;
    case EDIT_HALVE:
        *p /= 2;
        return true;
    case EDIT_DOUBLE:
        *p *= 2;
        return true;
    case EDIT_SCALE:
        *p = Scaled(*p, factor);
        return true;
    default:
        return true;
    }
}

} // namespace

void UpdatePositionsAfterEdit(ProjektInfo* project, int32_t oldLength, int32_t a, int32_t b,
                              int32_t kind, double factor, int curves)
{
    if (!project)
        return;
    const int32_t length = project->pi_Length;
    // The count is forced into 1 to 3, so the first section is updated even when the project
    // stores 0, and s never passes 2.
    const int sections = std::clamp(project->pi_Displays, 1, 3);
    for (SampleInfo* track : ListItems<SampleInfo>(project->pi_Samples))
        for (int s = 0; s < sections; ++s) {
            TrackSectionView& v = track->si_DisplayViews[s];
            UpdateSection(&v.tsv_FirstSample, &v.tsv_LastSample, length, oldLength, a, b, kind, factor);
            // The drawn pair follows the live pair, so the two agree after the edit.
            v.tsv_Drawn.FirstSample = v.tsv_FirstSample;
            v.tsv_Drawn.LastSample = v.tsv_LastSample;
        }

    for (PlayListEntry* r : ListItems<PlayListEntry>(project->pi_Ranges))
        UpdateRange(&r->pl_Left, &r->pl_Right, length, oldLength, a, b, kind, factor);

    for (PlayListEntry* m : ListItems<PlayListEntry>(project->pi_Markers)) {
        int32_t p = m->pl_Left;
        // UpdateMarker works on the copy p. On false the entry under the loop is freed, so
        // ListItems must have read the next one before the body runs.
        if (!UpdateMarker(&p, oldLength, a, b, kind, factor)) {
            DeleteCursorEntry(project, m);
            continue;
        }
        m->pl_Left = p;
        m->pl_Right = p;
    }

    if (curves)
        ShiftTrackCurvesAfterEdit(project, a, b, kind);
    // DeleteCursorEntry sends no notice itself, so this one goes out after the last marker has
    // settled.
    NotifyMarkersChanged(project);
    ProjektViews().TitleChanged(project);
}
