#pragma once
// Destructive edits of a wave project's range, and the wave clip.
//
// The clip is the wave project named "Clip" (store/Lookup.h, store/Internal.h). Every edit runs
// over all channel records of the project, moves data with the page-wise sample runs
// (store/SampleRuns.h), saves an undo copy of what it overwrites or removes first (SaveUndoRange),
// keeps the VIP objects that play from the project on the same sound, puts ranges and markers
// onto the new timeline (UpdatePositionsAfterEdit), redraws and writes a hard-disk project back.
// A stretch that VIP objects play is never moved: the edits that would move it refuse.
//
// Positions and lengths are frames; the sample runs count values (frames times the record's
// channel count, 2 for an interleaved stereo record).
//
// Abort: the edits that move samples in time (cut, delete, paste, insert silence, extract) let
// Escape ask whether to stop. Stopping one channel half way would leave the channels of a
// project of different lengths or shifted against each other, so once samples move an abort
// finishes the edit on every channel and says so (message 61975); the undo copy takes it back.
// Every edit puts the abort switches back when it ends (AbortCheckOn 0, ContinueFlag 1,
// AbortWarningKind 0).
//
// The edits save a hard-disk project themselves (store/Export.h) and tell its windows what
// changed through the project views (store/ProjektViews.h). GUI thread only.

#include <cstdint>
#include "edit/WriteChecks.h"
#include "store/WavTransaction.h"

struct ProjektInfo;
struct SampleInfo;

// Message ids of the edits.
inline constexpr int IdsLengthTooLarge = 183;       // "Die Projektlänge ist zu groß!"
inline constexpr int IdsSharedFile = 116;           // "... auch im Tarvo Loopkit verwendet wird"
inline constexpr int IdsCannotOpenProject = 61240;  // "Es kann kein neues Projekt geöffnet werden!"
inline constexpr int IdsClipTooLarge = 61241;       // "Clip zu groß!"
inline constexpr int IdsClipIntoClip = 61244;       // copy within the clip
inline constexpr int IdsCutClipIntoClip = 61245;
inline constexpr int IdsPasteClipIntoClip = 61246;
inline constexpr int IdsOverwriteClipWithClip = 61249;
inline constexpr int IdsMixClipWithClip = 61251;
inline constexpr int IdsBitsDiffer = 61252;         // "Projekt und Clip haben unterschiedliche ..."
inline constexpr int IdsCrossfadeClipWithClip = 61253;
inline constexpr int IdsWaveOnly = 61254;           // "Diese Operation ist nur bei Wave-Projekten möglich!"
inline constexpr int IdsNeedRange = 61266;          // "Diese Funktion benötigt einen markierten Bereich!"
inline constexpr int IdsNoClip = 61268;             // "Es ist kein Clip vorhanden!"
inline constexpr int IdsClipEmpty = 61269;          // "Das Clip ist leer!"
inline constexpr int IdsUsedAfterRange = 61394;
inline constexpr int IdsUsedBeforeRange = 61395;
inline constexpr int IdsRangeUsedByObjects = 61396;
inline constexpr int IdsMonoStereoConflict = 61402; // "Mono<->Stereo Konflikt zwischen Projekt und Clip!"
inline constexpr int IdsRetargetQuestion = 61410;   // "Das Projekt '%s' wird ... umgesetzt werden?"
inline constexpr int IdsRetargetChange = 61411;     // "Ändern"
inline constexpr int IdsRetargetKeep = 61412;       // "Nicht ändern"
inline constexpr int IdsNeed16Bit = 61417;
inline constexpr int IdsTrackLimit = 61428;
inline constexpr int IdsAbortFinished = 61975;      // the edit was finished despite the abort
// IdsReadOnlyProjekt (61369, "Die ist ein Read-Only Projekt! ...") comes with the write checks.
inline constexpr int IdsUndoCopyFailed = 61990;     // the undo copy could not be made: nothing done

// The largest length a paste may make (2^30 frames).
inline constexpr int64_t kMaxProjektLength = int64_t(1) << 30;

// Edits --------------------------------------------------------------------------------------
// Each returns 1 when it did its work and 0 when it refused or failed (after its message).
int CopyWaveRangeToClip(ProjektInfo* project);
int CutWaveRangeToClip(ProjektInfo* project);
int DeleteWaveRange(ProjektInfo* project, int textId);
int InsertClipIntoWave(ProjektInfo* project, int32_t count);
// The paste of InsertClipIntoWave with another wave project in the clip's place, inserted once
// at frame `at`; the objects that played from `source` play the inserted copy afterwards.
int InsertProjektIntoWave(ProjektInfo* project, ProjektInfo* source, int32_t at);
int OverwriteWithClip(ProjektInfo* project);
int MixClipIntoWave(ProjektInfo* project);
// The clip is crossfaded into the stretch of its length that ends at the range's start; the
// undo copy remembers the range a..b.
int CrossfadeClipAtRange(ProjektInfo* project, int32_t a, int32_t b);
int InsertSilence(ProjektInfo* project);
// Keeps only the range.
int ExtractRange(ProjektInfo* project);
// Zeroes the range in place.
int SilenceRange(ProjektInfo* project);
// The undo copy an edit or effect takes before it changes samples (SaveUndoRange). With wave
// undo on, a copy that cannot be made (a full disk) stops the change: one box says so and the
// result is false. True when the change may go on.
bool TakeUndoCopy(ProjektInfo* project, int32_t start, int32_t end, int32_t entryStart, int32_t entryEnd,
                  int32_t kind, int32_t editCode = 0);

// Helpers ------------------------------------------------------------------------------------
// Whether an object of an open VIP plays [a, b) of the channel (pl_SrcStart < b and
// pl_SrcEnd > a); with a = b whether a source stretch strictly contains a.
bool IsChannelRangeUsed(const SampleInfo* channel, int32_t a, int32_t b);
// The same for every channel with users; false for a null project.
bool IsProjektRangeUsed(const ProjektInfo* project, int32_t a, int32_t b);
// Moves the source positions of the objects that play the channel: deleted, b - a frames went
// at a (positions >= b move down); else b - a frames came in at a (positions >= a move up).
// Every VIP whose objects moved loses its undo snapshots.
void ShiftObjectsOfChannel(const SampleInfo* channel, int32_t a, int32_t b, int deleted);
void ShiftObjectsOfProjekt(const ProjektInfo* project, int32_t a, int32_t b, int deleted);
// Points every object that plays from `from` at the channel of `to` with the same index, its
// source positions moved by shift. With ask the user may decline (question 61410).
void RetargetObjects(ProjektInfo* from, ProjektInfo* to, int32_t shift, int ask);
// The clip channel paired with project channel i: the clip's channels again from the first
// after min(clip channels, project channels) pairs.
SampleInfo* PairedClipChannel(ProjektInfo* clip, int32_t projectChannels, int32_t i);
// 1 when every pair agrees in interleaved stereo; else message 61402 and 0.
int CheckMonoStereoMatch(ProjektInfo* project, ProjektInfo* clip);
// 1 when the first channel has more than 8 bits; else message 61417 (and 0 for null).
int Check16BitProject(const ProjektInfo* project);
// Every channel to n frames; the project counts as changed.
void SetProjektSampleCount(ProjektInfo* project, int32_t n);
// Every channel to n frames, the added stretch zeroed; all or nothing. 1 / 0.
int ResizeWaveProjekt(ProjektInfo* project, int32_t n);

// The messages several commands share (MsgNeedRange: edit/SaveAs.h).
void MsgCannotOpenProject();
void MsgNoClip();
void MsgClipEmpty();
void MsgTrackLimit();
