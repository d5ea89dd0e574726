// Named ranges and markers of a project.

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "edit/EditHooks.h"
#include "engine/play/PlayControl.h"
#include "store/ProjektParticipants.h"
#include "store/ProjektViews.h"
#include "store/RecordCopy.h"
#include "platform/StringTable.h"
#include "edit/RangesMarkers.h"
#include "edit/SaveAs.h"
#include "engine/play/OutputUnits.h"
#include "engine/play/PlayCycle.h"
#include "engine/play/PlayLayouts.h"
#include "engine/play/Units.h"
#include "store/PlayList.h"
#include "store/Projekt.h"
#include "store/SystemBase.h"

// Finding, copying, deleting ----------------------------------------------------------------

void ChangeProjektRange(ProjektInfo* project, const RangeInfo& range, int withTimeDisplay)
{
    if (!project)
        return;
    // The old range is saved before the assignment because the views are told both states: the new
    // one through the project, the old one through this copy.
    const RangeInfo before = project->pi_RangeInfo;
    project->pi_RangeInfo = range;
    // This has to follow the assignment, so that the undo state is refreshed while the project
    // already holds the new range.
    RefreshCurrentUndoProjekt(project);
    ProjektViews().RangeChanged(project, before, withTimeDisplay);
}

namespace {

// The comparison is exact and case-sensitive, and the first match in list order wins when several
// entries share a name. The result is the list's own entry, so it is valid only until that entry
// is freed.
PlayListEntry* FindByName(ListHeader& list, const char* name)
{
    if (!name)
        return nullptr;
    for (PlayListEntry* e : ListItems<PlayListEntry>(list))
        if (std::strcmp(e->pl_Name, name) == 0)
            return e;
    return nullptr;
}

// The whole-band value range of the project's first track, for the vertical lock.
void FirstTrackBand(ProjektInfo* project, int32_t* bottom, int32_t* top)
{
    // Without a track the band is the full signed 16-bit extent.
    const SampleInfo* first = ListFirst<SampleInfo>(&project->pi_Samples);
    *bottom = first ? first->si_MinValue : -32768;
    *top = first ? first->si_MaxValue : 32767;
}

// The range to make current: [left, right] on the current tracks, the value band given or
// the first track's with the vertical lock.
RangeInfo RangeFor(ProjektInfo* project, int32_t left, int32_t right, int32_t bottom, int32_t top)
{
    // Starting from a copy keeps the channels of the current range. The project itself is not
    // touched; the callers hand the result to ChangeProjektRange.
    RangeInfo r = project->pi_RangeInfo;
    r.ri_Left = left;
    r.ri_Right = right;
    if (project->pi_VerticalLock)
        FirstTrackBand(project, &bottom, &top);
    r.ri_Bottom = bottom;
    r.ri_Top = top;
    return r;
}

// Folds a source position beyond the loop start into the loop.
int32_t FoldIntoLoop(const PlayListEntry* o, int32_t v)
{
    // With a loop from 100 to 150, position 270 becomes 100 + 170 % 50 = 120, and the loop end 150
    // becomes 100. The test for an empty loop also keeps the remainder from dividing by zero.
    const int32_t loop = o->pl_LoopEnd - o->pl_LoopStart;
    if (loop <= 0 || v <= o->pl_LoopStart)
        return v;
    return o->pl_LoopStart + (v - o->pl_LoopStart) % loop;
}

void MakeCurrentProject(ProjektInfo* project)
{
    if (SysBase)
        SysBase->sb_ActiveProjekt = project;
}

// The position is written first because the sorted insertion needs the new value. The same entry
// goes back into the list, so pointers to it, such as pi_CurrentMarker, stay valid, and the count
// ends where it began.
void ReinsertMarker(ProjektInfo* project, PlayListEntry* marker, int32_t position)
{
    marker->pl_Left = position;
    marker->pl_Right = position;
    RemoveNode(ToNode(marker));
    --project->pi_MarkerCount;
    InsertCursorSorted(project, marker);
    ++project->pi_MarkerCount;
}

// The marker named `name` moved to the position, or made there.
PlayListEntry* PutMarker(ProjektInfo* project, const char* name, int32_t position)
{
    // An existing marker of that name is moved and made current, so storing the same number twice
    // leaves one marker. If several share the name, the first in the list moves.
    PlayListEntry* marker = FindCursorByName(project, name);
    if (marker) {
        project->pi_CurrentMarker = marker;
        ReinsertMarker(project, marker, position);
        return marker;
    }
    const RangeEntryDesc desc{position, position, 0, 0, name};
    return NewCursorEntry(project, &desc);
}

} // namespace

PlayListEntry* FindRangeByName(ProjektInfo* project, const char* name)
{
    return project ? FindByName(project->pi_Ranges, name) : nullptr;
}

PlayListEntry* FindCursorByName(ProjektInfo* project, const char* name)
{
    return project ? FindByName(project->pi_Markers, name) : nullptr;
}

void CopyCursorEntriesAt(ProjektInfo* from, ProjektInfo* to, int32_t at, int32_t b, int32_t c)
{
    if (!from || !to)
        return;
    CopyMarkersAt(from, to, at, b, c);
    NotifyMarkersChanged(to);
    ProjektViews().MarkersChanged(to);
}

// The marker must be in this project's list, since the count goes down without a check. The
// current-marker pointer is cleared before the entry is freed so that it cannot dangle. Views and
// undo are left to the caller, which lets loops delete many markers and report once.
void DeleteCursorEntry(ProjektInfo* project, PlayListEntry* marker)
{
    if (!project || !marker)
        return;
    if (project->pi_CurrentMarker == marker)
        project->pi_CurrentMarker = nullptr;
    RemoveNode(ToNode(marker));
    FreePlayListEntry(marker);
    --project->pi_MarkerCount;
}

// Works like DeleteCursorEntry, with the range list, its count and the current-range pointer.
void DeleteRangeEntry(ProjektInfo* project, PlayListEntry* range)
{
    if (!project || !range)
        return;
    if (project->pi_CurrentRange == range)
        project->pi_CurrentRange = nullptr;
    RemoveNode(ToNode(range));
    FreePlayListEntry(range);
    --project->pi_RangeCount;
}

void DeleteMarkersInRange(ProjektInfo* project, int32_t a, int32_t b, const char* text)
{
    if (!project)
        return;
    // Both edges count, so a marker exactly at b goes too, unlike in UpdateMarker. The text may
    // stand anywhere in the name: "1" also matches "10". A null text takes every marker in the
    // stretch.
    for (PlayListEntry* m : ListItems<PlayListEntry>(project->pi_Markers))
        if (m->pl_Left >= a && m->pl_Left <= b && (!text || std::strstr(m->pl_Name, text)))
            DeleteCursorEntry(project, m);
    ProjektViews().MarkersChanged(project);
}

// Making an entry the range ----------------------------------------------------------------

void SetRangeFromEntry(ProjektInfo* project, PlayListEntry* entry)
{
    if (!project || !entry)
        return;
    int32_t left = entry->pl_Left;
    int32_t right = entry->pl_Right;
    // Only a looped entry with a sample is folded; other entries give their ends unchanged.
    if (entry->pl_Sample && (entry->pl_ObjFlags & OBJ_LOOP)) {
        left = FoldIntoLoop(entry, left);
        right = FoldIntoLoop(entry, right);
        // Folding can turn the ends around. With a loop from 100 to 150, 140 stays and 210 becomes
        // 110, so the range is 110 to 140 after the swap.
        if (right < left)
            std::swap(left, right);
    }
    const RangeInfo r = RangeFor(project, left, right, entry->pl_Bottom, entry->pl_Top);
    ChangeProjektRange(project, r, 0);
    // A running playback plays on from the recalled range.
    RestartPlay(project);
    MakeCurrentProject(project);
    // This is a plain pointer to the entry, not a copy. DeleteRangeEntry clears it for a named
    // range; a caller passing any other kind of entry has to reset it, as EditObjectSource does.
    project->pi_CurrentRange = entry;
}

void SetRangeFromObject(ProjektInfo* project, PlayListEntry* object)
{
    if (!project || !object)
        return;
    // Takes the object's place on the timeline, not its source positions, so no loop folding is
    // needed. Playback, the active project and the current range entry stay as they are.
    const RangeInfo r = RangeFor(project, object->pl_Start, object->pl_End, object->pl_Bottom, object->pl_Top);
    ChangeProjektRange(project, r, 0);
}

void SetRangeFromMarker(ProjektInfo* project, PlayListEntry* marker)
{
    if (!project || !marker)
        return;
    // The left position serves as both ends, which makes an empty range at the marker. The
    // marker's band never reaches the project: RangeFor replaces it under the vertical lock, and
    // the branch below does so otherwise.
    RangeInfo r = RangeFor(project, marker->pl_Left, marker->pl_Left, marker->pl_Bottom, marker->pl_Top);
    // The pair -1 and -1 names no track. ApplyRangeLength widens such a range to all tracks when a
    // length is recalled at the marker.
    r.ri_StartChannel = -1;
    r.ri_EndChannel = -1;
    if (!project->pi_VerticalLock) {
        // A marker has no value band of its own: the range keeps the project's.
        r.ri_Bottom = project->pi_RangeInfo.ri_Bottom;
        r.ri_Top = project->pi_RangeInfo.ri_Top;
    }
    ChangeProjektRange(project, r, 1);
    RestartPlay(project);
    MakeCurrentProject(project);
    project->pi_CurrentMarker = marker;
}

// By number -------------------------------------------------------------------------------------

namespace {

// The name an entry is stored under: the prefix and the number for 1..10, else what the name
// dialog returns (false on Cancel, or when there is no dialog).
bool EntryName(int32_t n, const char* prefix, int dialog, int presetId, char (&name)[kPlNameChars])
{
    if (n >= 1 && n <= 10) {
        // Number 3 gives "F3" for a range and "3" for a marker. RecallRange and GotoMarker build
        // the same text to find the entry again, so the formats must stay alike.
        std::snprintf(name, sizeof name, "%s%d", prefix, int(n));
        return true;
    }
    if (n < 1)
        return false;
    // The buffer carries the preset into the dialog and the chosen name back out, so it is filled
    // before the call.
    std::snprintf(name, sizeof name, "%s", GetResString(presetId));
    return EditWindows().AskName(dialog, name, int(sizeof name)) != 0;
}

} // namespace

PlayListEntry* StoreRange(ProjektInfo* project, int32_t n)
{
    if (!project)
        return nullptr;
    const RangeInfo& r = project->pi_RangeInfo;
    if (r.ri_Left == r.ri_Right) {
        MsgNeedRange();
        return nullptr;
    }
    char name[kPlNameChars];
    if (!EntryName(n, "F", kRangeNameDialog, IDS_RANGE_NAME_PRESET, name))
        return nullptr;
    // An entry of that name is overwritten where it stands: its list position and the range count
    // do not change. Only an unknown name makes a new entry.
    PlayListEntry* entry = FindRangeByName(project, name);
    if (entry) {
        entry->pl_Left = r.ri_Left;
        entry->pl_Right = r.ri_Right;
        entry->pl_Bottom = r.ri_Bottom;
        entry->pl_Top = r.ri_Top;
        project->pi_CurrentRange = entry;
    } else {
        const RangeEntryDesc desc{r.ri_Left, r.ri_Right, r.ri_Bottom, r.ri_Top, name};
        entry = NewRangeEntry(project, &desc);
    }
    // The undo step is made after the entry has its new values.
    CreateUndoProjekt(project, IDS_UNDO_DEFINE_RANGE);
    return entry;
}

void RecallRange(ProjektInfo* project, int32_t n)
{
    if (!project)
        return;
    char name[16];
    std::snprintf(name, sizeof name, "F%d", int(n));
    // A number with no stored range changes nothing, and playback goes on undisturbed.
    if (PlayListEntry* entry = FindRangeByName(project, name))
        SetRangeFromEntry(project, entry);
}

PlayListEntry* StoreMarker(ProjektInfo* project, int32_t n, int atPlay)
{
    if (!project)
        return nullptr;
    // While nothing plays there is no play position: the marker goes to the range start.
    const bool playing = atPlay && PlayActive;
    const int32_t position = playing ? GetPlayPosition(project) : project->pi_RangeInfo.ri_Left;
    char name[kPlNameChars];
    if (!EntryName(n, "", kMarkerNameDialog, IDS_MARKER_NAME_PRESET, name))
        return nullptr;
    PlayListEntry* marker = PutMarker(project, name, position);
    // During playback the marker is shown at once, but this path makes no undo step and sends no
    // range notice.
    if (playing) {
        ProjektViews().MarkersChanged(project);
        return marker;
    }
    // The range has not changed, so the present one is passed as the old one too. The call only
    // makes the views take up the range again, with the time display.
    ProjektViews().RangeChanged(project, project->pi_RangeInfo, 1);
    ProjektViews().MarkersChanged(project);
    CreateUndoProjekt(project, IDS_UNDO_DEFINE_MARKER);
    return marker;
}

void GotoMarker(ProjektInfo* project, int32_t n)
{
    if (!project)
        return;
    char name[16];
    std::snprintf(name, sizeof name, "%d", int(n));
    if (PlayListEntry* marker = FindCursorByName(project, name))
        SetRangeFromMarker(project, marker);
}

int SetMarkerAtPlayPosition(ProjektInfo* project)
{
    if (!project || !PlayActive || !GetActiveAOU(project))
        return 0;
    const int32_t position = GetPlayPosition(project);
    // A position of -1 means there is none to mark, so no entry is made.
    if (position == -1)
        return 0;
    // The entry is made directly, not through PutMarker. Each call therefore adds another marker
    // named "J" instead of moving the last one.
    const RangeEntryDesc desc{position, position, 0, 0, "J"};
    if (!NewCursorEntry(project, &desc))
        return 0;
    ProjektViews().MarkersChanged(project);
    return 1;
}

int SetMarkersAtRangeEdges(ProjektInfo* project)
{
    if (!project)
        return 0;
    const RangeInfo& r = project->pi_RangeInfo;
    if (r.ri_Left == r.ri_Right) {
        MsgNeedRange();
        return 0;
    }
    // A second call moves the pair rather than adding another one.
    PutMarker(project, "S", r.ri_Left);
    // A range from 100 to 400 ends with "S" at 100 and "E" at 400. Markers the user gave these
    // names are moved as well, since PutMarker goes by name alone.
    PutMarker(project, "E", r.ri_Right);
    ProjektViews().MarkersChanged(project);
    return 1;
}

// The command table ------------------------------------------------------------------------------

namespace {

// The three StoreMarker actions all end in the function StoreMarker and differ only in the atPlay
// value they pass.
enum class Action { None, StoreRange, RecallRange, StoreMarker, StoreMarkerAtPlay, StoreMarkerNamed,
                    GotoMarker, MarkerAtPlay, MarkersAtEdges };

// The number n is counted from 1 and becomes part of the entry's name; actions that need no number
// carry 0.
struct Decoded {
    Action action;
    int32_t n;
};

Decoded Decode(uint32_t id)
{
    // Each block of ids maps onto 1 to 10 in order: 32822 gives 3, so it stores "F3".
    if (id >= 32820 && id <= 32829)
        return {Action::StoreRange, int32_t(id - 32820 + 1)};
    if (id >= 32831 && id <= 32840)
        return {Action::RecallRange, int32_t(id - 32831 + 1)};
    if (id >= 32843 && id <= 32852)
        return {Action::StoreMarker, int32_t(id - 32843 + 1)};
    if (id >= 32853 && id <= 32862)
        return {Action::GotoMarker, int32_t(id - 32853 + 1)};
    // The ten at-play ids do not run in order: 33026 to 33031 are 1 to 6, 33036 is 7, and 33033 to
    // 33035 are 8 to 10. 33032 belongs to none of them.
    if (id >= 33026 && id <= 33031)
        return {Action::StoreMarkerAtPlay, int32_t(id - 33026 + 1)};
    if (id == 33036)
        return {Action::StoreMarkerAtPlay, 7};
    if (id >= 33033 && id <= 33035)
        return {Action::StoreMarkerAtPlay, int32_t(id - 33033 + 8)};
    if (id == 33435)
        return {Action::MarkerAtPlay, 0};
    if (id == 33063)
        return {Action::MarkersAtEdges, 0};
    // 32830 and 32842 store under a typed name: only with the name dialog.
    if (id == 32830 && HasEditWindows())
        return {Action::StoreRange, 12};
    // The 11 here and the 12 above only need to exceed 10, which sends EntryName to the name
    // dialog.
    if (id == 32842 && HasEditWindows())
        return {Action::StoreMarkerNamed, 11};
    // 33161-33170 recall only a range's length, which belongs to the range-length recall.
    return {Action::None, 0};
}

} // namespace

// Uses the same table as RunRangeMarkerCommand, so the two agree on an id. For the two typed-name
// commands the answer depends on whether the edit windows are present at that moment.
int IsRangeMarkerCommand(uint32_t id) { return Decode(id).action != Action::None ? 1 : 0; }

// The result says whether the id belongs to this table, not whether anything changed: a null
// project, an empty range or a cancelled dialog still gives 1.
int RunRangeMarkerCommand(ProjektInfo* project, uint32_t id)
{
    const Decoded d = Decode(id);
    switch (d.action) {
    case Action::None:
        return 0;
    case Action::StoreRange:
        StoreRange(project, d.n);
        break;
    case Action::RecallRange:
        RecallRange(project, d.n);
        break;
    case Action::StoreMarker:
        StoreMarker(project, d.n, PlayActive ? 1 : 0);
        break;
    case Action::StoreMarkerAtPlay:
        // StoreMarker checks PlayActive itself, so with nothing playing this command puts the
        // marker at the range start.
        StoreMarker(project, d.n, 1);
        break;
    case Action::StoreMarkerNamed:
        // A named marker goes to the range start.
        StoreMarker(project, d.n, 0);
        break;
    case Action::GotoMarker:
        GotoMarker(project, d.n);
        break;
    case Action::MarkerAtPlay:
        SetMarkerAtPlayPosition(project);
        break;
    case Action::MarkersAtEdges:
        SetMarkersAtRangeEdges(project);
        break;
    }
    return 1;
}
