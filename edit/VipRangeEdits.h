#pragma once
// Range and clipboard edits of a VIP: copy, cut, delete, silence, paste and overwrite of a time
// range (or of whole tracks) through the VIP clipboard "VirtClip", the object menu's copy, cut
// and paste of the selected objects, the insertion of empty, copied and stereo tracks, and the
// per-track helpers that split, move, clip, shift and delete the objects of a stretch.
//
// What moves are objects, never samples. The clipboard is an ordinary VIP of the store's VIP
// list (FindClipProjekt(PK_VIP)); its tracks hold the copied objects at positions relative to
// the copied stretch, plus ranges, markers, track curves and (for track copies) mixer settings.
//
// A command that changed the VIP takes one undo snapshot after its change, so undo and redo
// land exactly on the states before and after it. Objects split at a range edge get group
// numbers of their own before the command ends. GUI thread only.

#include <cstdint>

struct PlayListEntry;
struct ProjektInfo;
struct SampleInfo;

// Per-track helpers ---------------------------------------------------------------------------
// As CopyTrackObjects (store/RecordCopy.h), for the selected objects only. 1, or 0 when the
// pool fails.
int CopySelectedObjects(SampleInfo* fromTrack, SampleInfo* toTrack, int32_t a, int32_t b);
// Every selected object leaves the source for the end of the target, moved by -a; its lock
// goes with it.
void MoveSelectedObjects(SampleInfo* fromTrack, SampleInfo* toTrack, int32_t a);
// A copy of the object linked after `after` (null: at the head), moved by +a, with its own
// lock. Null when the pool fails.
PlayListEntry* CopyObjectShifted(SampleInfo* track, const PlayListEntry* object, PlayListEntry* after, int32_t a);
// A copy moved by +a, inserted before the track's objects with the same or a later start.
PlayListEntry* PasteObjectShiftedSorted(SampleInfo* track, const PlayListEntry* object, int32_t a);
// PasteObjectShiftedSorted for every object of the clip track. 1, or 0 when the pool fails.
int PasteTrackObjects(SampleInfo* clipTrack, SampleInfo* track, int32_t a);
// Copies of all clip objects moved by +a, as one block after the last object whose start is
// smaller than b. 1, or 0 when the pool fails.
int PasteTrackObjectsShifted(SampleInfo* clipTrack, SampleInfo* track, int32_t a, int32_t b);
// Splits at a, then every object from a on moves by b - a.
int ShiftObjectsAfterInsert(ProjektInfo* vip, SampleInfo* track, int32_t a, int32_t b);
// Splits at a and b and removes the objects that start in [a, b); with closeGap the objects
// from b on move left by b - a.
int DeleteObjectsInRange(ProjektInfo* vip, SampleInfo* track, int32_t a, int32_t b, int closeGap);
// Splits at a and b, removes every object outside [a, b) and moves the rest by -a.
int KeepObjectsInRange(ProjektInfo* vip, SampleInfo* track, int32_t a, int32_t b);
// Splits at a and b; the objects that start in [a, b) go to the end of the clip track, moved
// by -a.
int MoveObjectsInRange(ProjektInfo* vip, SampleInfo* track, SampleInfo* clipTrack, int32_t a, int32_t b);
// Mono-track VIPs use their tracks in pairs (an odd count gets one more track; even tracks
// carry MEM_LEFT, odd ones MEM_RIGHT); every track not soloed is marked muted by solo (0x10)
// while any track is soloed (0x4).
void UpdateTrackPairsAndSolo(ProjektInfo* vip);

// Commands ------------------------------------------------------------------------------------
// Each does nothing for a null project and refuses a project that is not a VIP. The int results
// are 1 when the command did its work, 0 when it refused or failed (after its message).

// The selected objects (object menu) into the clipboard, at positions relative to the
// smallest selected start; no undo step.
int CopyObjectsToClip(ProjektInfo* vip);
// As the copy, but the objects move into the clipboard; undo step 557.
int CutObjectsToClip(ProjektInfo* vip);
// The clipboard's objects at the range start, clipboard track j into track j (the last
// clipboard track repeats into further tracks); the VIP grows to cover them; undo step.
int PasteObjects(ProjektInfo* vip);

// The range (or with wholeTracks the range's tracks over the whole length) into the clipboard.
int CopyVipRangeToClip(ProjektInfo* vip, int wholeTracks);
// Deletes the range on its tracks (closeGap: later objects move left; on every track the VIP
// shortens), or with wholeTracks the range's tracks themselves; undo step 501.
int DeleteVipRange(ProjektInfo* vip, int wholeTracks, int closeGap);
// CopyVipRangeToClip, then DeleteVipRange.
int CutVipRangeToClip(ProjektInfo* vip, int wholeTracks, int closeGap);
// The clipboard at the range start on the range's tracks: inserted (later objects move right)
// or overwriting; with wholeTracks as new tracks above the range's first track. Undo step 502.
int PasteVipClip(ProjektInfo* vip, int wholeTracks, int insert);
// The objects of the VIP `appended` after the end of the VIP (its length LP): objects from LP on
// move right by the appended length, the appended VIP's groups become unique, and its track j
// lays its objects into track j (as many tracks as both have) at LP. The VIP's length grows by
// the appended length and its range covers the appended stretch; no undo step (the caller
// takes it). 1, or 0 when the object pool failed (what was pasted stays).
int AppendVipObjects(ProjektInfo* vip, ProjektInfo* appended);
// New tracks below the range's tracks (empty, or with copy a copy of their objects and
// curves), or with stereo one stereo track (two mono tracks) at the end. Undo step 503.
int InsertTracks(ProjektInfo* vip, int copy, int stereo);

// String ids.
inline constexpr int IdsVipOperationOnly = 61255;   // "Diese Operation ist nur bei virtuellen Projekten möglich!"
inline constexpr int IdsWholeTracksRefused = 338;  // "Komplette Spuren können nicht ... werden!"
inline constexpr int IdsUndoDeleteObjectsPaste = 500;
inline constexpr int IdsUndoRangeDelete = 501;     // "Löschen"
inline constexpr int IdsUndoPaste = 502;           // "Einfügen"
inline constexpr int IdsUndoInsertTracks = 503;    // "Spuren addieren/kopieren"
inline constexpr int IdsUndoCutObjects = 557;      // "Objekte ausschneiden"
inline constexpr int IdsUndoPasteObjects = 65120;  // "Objekte einfügen"
