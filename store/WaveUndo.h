#pragma once
// The undo history of wave projects.
//
// Before a destructive edit changes [start, end) of a wave project, the editing
// code calls SaveUndoRange: the range of every channel goes into a new hidden
// wave project (an undo project, TMP_TEMPORARY) whose entry is put at the head of
// the project's pi_UndoHistory. Undo and redo exchange the project's stretch with
// the undo project's contents, so one undo project serves both directions.
//
// An entry is a PlayListEntry: pl_Sample/pl_Projekt the undo project, pl_From 0
// and pl_To its length, pl_Pos/pl_PosEnd the edited stretch of the wave project.
// pi_UndoHistoryPos counts how far back from the head the current state lies;
// pi_LastUndoAction says what happened last (UA_EDIT, UA_UNDO, UA_REDO).
//
// GUI thread only.

#include <cstdint>

struct ProjektInfo;
struct SampleInfo;

// The edit kinds an undo project records (pi_UndoKind).
enum : int32_t {
    UNDO_REPLACE = 1,  // the stretch was overwritten in place (its length may change)
    UNDO_DELETE = 2,   // the stretch was removed
    UNDO_INSERT = 4,   // the stretch was inserted
};

// pi_LastUndoAction
enum : int32_t {
    UA_UNDO = 1,
    UA_REDO = 2,
    UA_EDIT = 4,
};

// Bits of the UndoFlags setting for wave undo.
inline constexpr int32_t kUndoFlagWave = 0x2;
inline constexpr int32_t kUndoFlagWaveToHd = 0x10;

int IsPhysicalUndoOn(const ProjektInfo* project, int32_t editCode);
// The undo project, or null (not a wave project, wave undo off, or it could not be
// made: the edit then goes on without undo).
ProjektInfo* SaveUndoRange(ProjektInfo* project, int32_t start, int32_t end, int32_t entryStart,
                           int32_t entryEnd, int32_t editKind, int32_t editCode);
// One step back / forward; 1 when a step was made, 0 after the message.
int UndoLastEdit(ProjektInfo* project);
int RedoLastEdit(ProjektInfo* project);
// Closes every undo project of the history; 1.
int FreeUndoHistory(ProjektInfo* project);
// Undo and redo move the objects of open VIPs that play the project with its samples: by
// default those behind the entry's stretch, by the change of its length. An edit that moves
// them otherwise (an extract moves what it keeps to the start) says so for its newest entry:
// after the edit, the objects from `from` on stand `by` frames from where they stood before.
// (The entry keeps it in pl_EditMark, pl_LoopStart and pl_LoopEnd.)
void SetNewestUndoObjectMove(ProjektInfo* project, int32_t from, int32_t by);
// While an edit of the project may still be taken back whole, the entries its undo copy puts
// out of the history (the redo entries, the oldest beyond the levels) are set aside rather than
// closed: Keep... begins that, Close... closes them once the edit stands, PutBack... returns
// them to their places once the edit's own entry is gone again (DropNewestUndoStep); the caller
// restores pi_UndoHistoryPos and pi_LastUndoAction. FreeUndoHistory closes them too.
void KeepDroppedUndoEntries(ProjektInfo* project);
void CloseDroppedUndoEntries(ProjektInfo* project);
void PutBackDroppedUndoEntries(ProjektInfo* project);
// Takes the newest entry out of the history again, for an edit that was taken back whole after
// its undo copy was made: the project gets back the views, ranges and markers the copy kept from
// before the edit, and the copy is closed. 1, or 0 with an empty history.
int DropNewestUndoStep(ProjektInfo* project);
// The undo project's name for the given clock values (".~und_", the file title of the
// project, then _MM_DD_YY_HH_MM_SS_ and the milliseconds in three digits), with its extension.
// The milliseconds are padded with zeros, not blanks, so that no name of a copy holds a space;
// copies named with blanks by earlier versions are still the program's (their names are only
// read back as they were written). The leading ".~" keeps the copy's files, which lie beside
// the project's, out of file lists (IsProgramScratchName).
void MakeUndoProjektName(const ProjektInfo* project, int month, int day, int year, int hour,
                         int minute, int second, long millis, bool hd, char* out, int size);

// Sets every channel of a wave project to `frames` frames and the project's length with them;
// all or nothing: when one channel cannot take the length, every channel gets its old length
// back and the result is 0.
int ResizeProjektChannels(ProjektInfo* project, int32_t frames);
// The one call through which ResizeProjektChannels resizes a channel (SetSampleSize); tests
// put one in that fails for a chosen channel.
extern int (*ChannelSizeSetter)(SampleInfo* sample, int32_t newLength);
