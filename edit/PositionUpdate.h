#pragma once
// Positions after an edit of a project's timeline.
//
// An edit that deletes, inserts, keeps only a range, halves, doubles or rescales the timeline
// leaves positions behind that describe the old one: every track's visible stretch in each
// display section, the named ranges, the markers and, on VIPs, the volume and pan curves.
// UpdatePositionsAfterEdit brings them onto the new timeline. It does not move objects: the
// edits move those themselves. The caller has already stored the new length (pi_Length).
// GUI thread only.

#include <cstdint>

struct ProjektInfo;

enum EditKind : int32_t {
    EDIT_DELETE = 1,  // [a, b) was deleted; later positions moved down by b - a
    EDIT_INSERT = 2,  // b - a frames were inserted at a
    EDIT_KEEP = 3,    // only [a, b) was kept and now starts at 0
    EDIT_HALVE = 4,   // the sample count was halved
    EDIT_DOUBLE = 5,  // the sample count was doubled
    EDIT_SCALE = 6,   // every position scales by factor
};

// oldLength is the length before the edit. With curves, the VIP's curves follow (kinds 1 to
// 3). Then the CD markers are renumbered and the title is updated. Markers inside a deleted
// stretch, and after keeping a range those outside it, are deleted; a marker keeps one
// position.
void UpdatePositionsAfterEdit(ProjektInfo* project, int32_t oldLength, int32_t a, int32_t b,
                              int32_t kind, double factor, int curves);
