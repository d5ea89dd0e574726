/*
 * Finds recordings that could stand in for what a VIP object plays, swaps one in, and can lay them
 * all out side by side. Control starts with the rows ListTakes collects; one row goes to
 * ReplaceObjectByTake, the whole list to LayOutTakes. A caller that wants to go back must call
 * KeepObjectMaterial before the replacement and hand the result to RestoreObjectMaterial. Both
 * directions end in the same helpers, so the source lock and the range shown in the source project
 * follow the object. Nothing is remembered here between calls, and the rows hold plain pointers,
 * so they are valid only while their projects and ranges exist.
 */
#include "edit/TakeManager.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "edit/ObjectPlacement.h"
#include "edit/RangesMarkers.h"
#include "platform/StringTable.h"
#include "store/Lists.h"
#include "store/Messages.h"
#include "store/PlayList.h"
#include "store/Projekt.h"
#include "store/ProjektViews.h"
#include "store/RecordCopy.h"
#include "store/SampleInfo.h"
#include "store/SampleOps.h"
#include "store/Settings.h"
#include "store/SystemBase.h"

namespace {

// Widened to 64 bits before the subtraction, because callers add the result to the 64-bit
// pl_OrigPos.
int64_t TakeLength(const PlayListEntry* take) { return int64_t(take->pl_Right) - take->pl_Left; }

// The 32-bit timeline position a take was recorded at; positions beyond 32 bits have none.
bool TakePosition(const PlayListEntry* take, int32_t* p)
{
    if (take->pl_OrigPos < INT32_MIN || take->pl_OrigPos > INT32_MAX)
        return false;
    *p = int32_t(take->pl_OrigPos);
    return true;
}

// Whether a sorts before b by the sort column.
bool SortsBefore(const TakeRow& a, const TakeRow& b, int32_t column)
{
    // The column bits are tested in this order, so the name wins if several are set. Names compare
    // with <=, which keeps equal names in the order they were listed; the < of the position and
    // pl_KeptWord puts a later equal row ahead of the earlier one.
    if (column & TAKE_SORT_NAME)
        return strcasecmp(a.take->pl_Name, b.take->pl_Name) <= 0;
    if (column & TAKE_SORT_POSITION)
        return a.take->pl_OrigPos < b.take->pl_OrigPos;
    if (column & TAKE_SORT_FILE)
        return strcasecmp(a.project->pi_Name, b.project->pi_Name) <= 0;
    return a.take->pl_KeptWord < b.take->pl_KeptWord;
}

// The object plays `project`'s first channel from now on, with its one lock moved there.
void SetObjectSource(PlayListEntry* object, ProjektInfo* project)
{
    // An object that already plays this project keeps its channel and its lock untouched.
    if (object->pl_Projekt == project)
        return;
    SampleInfo* channel = ListFirst<SampleInfo>(&project->pi_Samples);
    if (!channel)
        return;
    UnLockSample(object->pl_Sample);
    object->pl_Sample = LockSample(channel);
    object->pl_Projekt = project;
}

void ShowSourceExtent(PlayListEntry* object)
{
    ProjektInfo* source = object->pl_Projekt;
    if (!source)
        return;
    SetRangeFromEntry(source, object);
    // The current range of a project is one of its own named ranges.
    source->pi_CurrentRange = nullptr;
}

} // namespace

bool TakeCoversObject(const PlayListEntry* take, const PlayListEntry* object)
{
    // The end is inclusive: a take recorded at 1000 with length 500 covers an object at [1200,
    // 1500], but not one that ends at 1501.
    return object->pl_Start >= take->pl_OrigPos && object->pl_End <= take->pl_OrigPos + TakeLength(take);
}

std::vector<TakeRow> ListTakes(const PlayListEntry* object, int32_t flags)
{
    std::vector<TakeRow> rows;
    if (!object)
        return rows;
    const int32_t column = flags & TAKE_SORT_MASK;
    for (ProjektInfo* p : ListItems<ProjektInfo>(SysBase->sb_Projekts)) {
        if ((flags & TAKE_SAME_FILE) && p != object->pl_Projekt)
            continue;
        for (PlayListEntry* r : ListItems<PlayListEntry>(p->pi_Ranges)) {
            // An object whose pl_OrigTrack is -1 has no recording track to compare, so this filter
            // then lets no take through.
            if ((flags & TAKE_SAME_TRACK) && (object->pl_OrigTrack == -1 || object->pl_OrigTrack != r->pl_OrigTrack))
                continue;
            if ((flags & TAKE_SAME_TIME) && !TakeCoversObject(r, object))
                continue;
            const TakeRow row{p, r};
            if (!column) {
                rows.push_back(row);
                continue;
            }
            // After the last row that sorts before the new one, else first.
            size_t at = rows.size();
            // Insertion sort from the back: with positions 100 and 300 listed, a new 200 steps
            // over 300, stops behind 100 and goes in at index 1.
            while (at > 0 && !SortsBefore(rows[at - 1], row, column))
                --at;
            rows.insert(rows.begin() + std::ptrdiff_t(at), row);
        }
    }
    return rows;
}

// Needs a non-null object and must run before ReplaceObjectByTake, which overwrites these four
// values.
TakeReplaceUndo KeepObjectMaterial(const PlayListEntry* object)
{
    TakeReplaceUndo k{};
    k.srcStart = object->pl_SrcStart;
    k.srcEnd = object->pl_SrcEnd;
    std::memcpy(k.name, object->pl_Name, sizeof k.name);
    k.project = object->pl_Projekt;
    return k;
}

int ReplaceObjectByTake(ProjektInfo* vip, SampleInfo* track, PlayListEntry* object, const TakeRow* row)
{
    if (!object)
        return 0;
    if (!row || !row->take) {
        MsgBoxText(GetResString(IdsNoSelectedRegion));
        return 0;
    }
    const PlayListEntry* take = row->take;
    int32_t p = 0;
    if (!TakeCoversObject(take, object) || !TakePosition(take, &p)) {
        MsgBoxText(GetResString(IdsRegionDoesNotMatch));
        return 0;
    }
    // The offset into the take is the object's start minus the recorded position. A take with
    // pl_Left 2000 recorded at 10000, for an object at [10500, 11500], gives a source start of
    // 2500. The next line reads this new start, so the end becomes 3500 and the length stays 1000.
    object->pl_SrcStart = take->pl_Left + object->pl_Start - p;
    object->pl_SrcEnd = object->pl_End + object->pl_SrcStart - object->pl_Start;
    SetObjectSource(object, row->project);
    ShowSourceExtent(object);
    // Only a name that begins with "take" in any case follows the material; any other name stays
    // on the object.
    if (strncasecmp(object->pl_Name, "take", 4) == 0)
        std::snprintf(object->pl_Name, sizeof object->pl_Name, "%s", take->pl_Name);
    // No undo step for the take manager, but the VIP plays other material now: closing asks.
    ++vip->pi_Changes;
    ProjektViews().TrackChanged(vip, track);
    return 1;
}

void RestoreObjectMaterial(ProjektInfo* vip, SampleInfo* track, PlayListEntry* object, const TakeReplaceUndo& kept)
{
    if (!object)
        return;
    object->pl_SrcStart = kept.srcStart;
    object->pl_SrcEnd = kept.srcEnd;
    std::memcpy(object->pl_Name, kept.name, sizeof kept.name);
    // Without a kept project the object stays on its present source, and only the source positions
    // and the name go back.
    if (kept.project)
        SetObjectSource(object, kept.project);
    ShowSourceExtent(object);
    ProjektViews().TrackChanged(vip, track);
}

// Each row is compared only with the row directly before it, and the track number never goes down,
// so the result depends on the row order. Takes at [0, 100], [100, 200] and [150, 250] get tracks
// 0, 0 and 1: touching ends share a track, an overlap opens the next.
std::vector<int32_t> ShortFormTracks(const std::vector<TakeRow>& rows)
{
    std::vector<int32_t> tracks;
    int32_t track = 0;
    for (size_t i = 0; i < rows.size(); ++i) {
        if (i > 0) {
            const PlayListEntry* prev = rows[i - 1].take;
            if (prev->pl_OrigPos + TakeLength(prev) > rows[i].take->pl_OrigPos)
                ++track;
        }
        tracks.push_back(track);
    }
    return tracks;
}

ProjektInfo* LayOutTakes(ProjektInfo* vip, const std::vector<TakeRow>& rows, int shortForm)
{
    if (!vip || rows.empty() || rows.size() > 998)
        return nullptr;
    std::vector<int32_t> tracks;
    if (shortForm) {
        tracks = ShortFormTracks(rows);
    } else {
        for (size_t i = 0; i < rows.size(); ++i)
            tracks.push_back(int32_t(i));
    }
    char name[64];
    std::snprintf(name, sizeof name, "%s", GetResString(IdsStatisticVipName));
    NewProjektInfo r{};
    r.np_Length = vip->pi_Length;
    r.np_Bits = 16;
    r.np_Flags = MEM_RAM;
    // The last row has the highest track number in both forms, and the check for empty rows above
    // guarantees that there is one.
    r.np_Count = tracks.back() + 1;
    r.np_Name = name;
    r.np_Directory = Settings.VipDirectory;
    r.np_Kind = PK_VIP;
    r.np_ShowWindow = 1;
    r.np_SampleRate = vip->pi_SampleRate;
    r.np_FirstFlaggedTrack = 1000;
    r.np_Template = 9;
    r.np_Tempo = vip->pi_Tempo;
    r.np_PPQ = vip->pi_PPQ;
    ProjektInfo* made = ProjektViews().CreateProjektWindow(&r);
    if (!made)
        return nullptr;
    for (size_t i = 0; i < rows.size(); ++i) {
        PlayListEntry* take = rows[i].take;
        int32_t at = 0;
        // A take without a usable position is left out, but its track stays in the new VIP, so the
        // other rows keep their track numbers.
        if (!TakePosition(take, &at) || at < 0)
            continue;
        // The take's project becomes the current one with the take as its range: that is what
        // an inserted clip plays.
        SetRangeFromEntry(rows[i].project, take);
        PlayListEntry* o = InsertClipIntoVIP(made, at, tracks[i], kTakeObjectColour, 0, 0, take->pl_Name, 1);
        if (!o)
            continue;
        // The new object inherits where and when the take was recorded, so ListTakes can filter by
        // track for it just as for the original object.
        o->pl_OrigTrack = take->pl_OrigTrack;
        o->pl_KeptWord = take->pl_KeptWord;
        o->pl_OrigPos = take->pl_OrigPos;
    }
    return made;
}
