#pragma once
// The take manager's work on a VIP object: which takes (named ranges of the open wave projects
// that a recording left, with where in the VIP and when they were recorded) are listed for it,
// in which order, replacing the material the object plays by another take recorded at the same
// time and taking that back, and laying the listed takes out in a new VIP to compare them.
//
// A take covers an object when its recorded extent [pl_OrigPos, pl_OrigPos + length] holds the
// object's [pl_Start, pl_End]. GUI thread only.

#include <cstdint>
#include <vector>

struct PlayListEntry;
struct ProjektInfo;
struct SampleInfo;

// The bits of the setting "ObjectReplaceFlags": one sort column and three filters.
enum : int32_t {
    TAKE_SORT_NAME = 0x1,
    TAKE_SORT_POSITION = 0x2,
    TAKE_SORT_FILE = 0x4,
    TAKE_SORT_TIME = 0x8,
    TAKE_SORT_MASK = 0xF,
    TAKE_SAME_FILE = 0x10,
    TAKE_SAME_TRACK = 0x20,
    TAKE_SAME_TIME = 0x40,
};

struct TakeRow {
    ProjektInfo* project;  // the wave project that holds the take
    PlayListEntry* take;   // one of its named ranges
};

bool TakeCoversObject(const PlayListEntry* take, const PlayListEntry* object);
// The rows for the object under the filters of flags, sorted by its sort column (none: in the
// order of the projects and their ranges).
std::vector<TakeRow> ListTakes(const PlayListEntry* object, int32_t flags);

// What "Abbruch" needs to put the object back.
struct TakeReplaceUndo {
    int32_t srcStart;
    int32_t srcEnd;
    char name[32];
    ProjektInfo* project;
};
TakeReplaceUndo KeepObjectMaterial(const PlayListEntry* object);

// "Ersetzen !": the object keeps its place and length and plays the take's material recorded at
// that time; its source becomes the take's project, its name the take's when it is called
// "take..."; the source extent is shown as the source's range. Without a take the message
// "No Selected Region!", for a take that does not cover it "Selected Region does not match".
// 1 when replaced.
int ReplaceObjectByTake(ProjektInfo* vip, SampleInfo* track, PlayListEntry* object, const TakeRow* row);
// "Abbruch": the object as KeepObjectMaterial saw it.
void RestoreObjectMaterial(ProjektInfo* vip, SampleInfo* track, PlayListEntry* object, const TakeReplaceUndo& kept);

// "Statistik": a new VIP "Statistic.VIP" as long as vip with every row's take as an object at its
// recorded position: one track per row (shortForm 0), or rows sharing a track until one overlaps
// the row before it (shortForm 1). Only for 1 to 998 rows; the new VIP or null.
ProjektInfo* LayOutTakes(ProjektInfo* vip, const std::vector<TakeRow>& rows, int shortForm);
// The track of each row in the short form.
std::vector<int32_t> ShortFormTracks(const std::vector<TakeRow>& rows);

inline constexpr int IdsNoSelectedRegion = 65560;   // "No Selected Region!"
inline constexpr int IdsRegionDoesNotMatch = 65561; // "Selected Region does not match"
inline constexpr int IdsStatisticVipName = 65562;   // "Statistic.VIP"
inline constexpr uint32_t kTakeObjectColour = 0xB49373;
