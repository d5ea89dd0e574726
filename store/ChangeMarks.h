#pragma once
// The changed mark of a project: changed means different from its file.
//
// The store keeps, for every project a user may save, a check sum of what its file would store
// now, built from the very records the writers put into the file (store/StoredRecords.h): the
// header with the length, the file list of a VIP (folder and name of every wave project its
// objects play), the tracks with their mix settings and plug-in chains, curves, objects, the
// master, named ranges, markers, the project record without its view fields, the INFO texts and,
// for a wave project, a generation of its samples that every sample write renews (NoteSampleWrite:
// the store's transaction and the wave undo copy) and an undo or a redo gives back. Not the
// view: zoom, sections, grid, selection.
//
// The sum is noted when the project is read and when it is saved (NoteSavedState). A project is
// marked (pi_Changes nonzero: the title's " *", the close question, the stop signal's copies)
// exactly when its present sum differs from the noted one, whatever road changed it: an undo
// that gives back the saved state unmarks, a change no undo snapshot holds stays marked. A
// project that was never saved in the form it has (a copy made in memory) is marked until it is
// (MarkUnsaved); one met for the first time with its counter raised counts as such.
//
// The comparison runs where a change may have happened: when a change batch that saw input,
// a command, a partner's request or a dialog's work opens, flushes and ends
// (store/ProjektChangeBatch.h), when a window of the batch was told of a change, after a sample
// write, and before an undo snapshot. A batch that only ticks (the main window's timer, a played
// buffer) costs nothing while nothing changed. The counter still counts: each check that finds
// the sum moved while the project differs from its file raises it by one.
//
// Temporary projects (undo copies, the clip, the preview) are never marked.
//
// GUI thread only.

#include <cstdint>

struct ProjektInfo;
struct SampleInfo;

// Compares every open project that may have changed with its file's sum and sets its mark.
void MarkStoredChanges();
// The same for one project, whether or not it was said to have changed.
void MarkStoredChanges(ProjektInfo* project);
// Something may have changed: the next MarkStoredChanges() compares (a project, or all; with
// `objects` false only its settings may have, and the sums of its objects and curves stand).
void NoteMaybeChanged(ProjektInfo* project = nullptr, bool objects = true);
// One track's settings may have changed (a header slider's move), and with `objects` its objects
// and curves: the next MarkStoredChanges() compares the project and sums the objects and curves
// of no other track again.
void NoteTrackMaybeChanged(ProjektInfo* project, const SampleInfo* track, bool objects);
// The project is as its file has it (it was read, or saved): its sum is noted and it is unmarked.
void NoteSavedState(ProjektInfo* project);
// A project was read whole: as NoteSavedState, unless the reading marked it (a file taken in
// that the project keeps in another form until it is saved): then as MarkUnsaved.
void NoteReadState(ProjektInfo* project);
// The project has no file with what it holds (a copy made in memory): marked until saved.
void MarkUnsaved(ProjektInfo* project);
// The project's samples were written (or are about to be): they get a generation no state of
// them had before, and the project is marked. A step taken back gives the generation noted
// before it back (SampleGeneration); an undo or a redo gives the one its undo entry noted for
// the state it leaves (store/WaveUndo.h), so a step back to the saved samples unmarks.
void NoteSampleWrite(ProjektInfo* project);
uint32_t SampleGeneration(const ProjektInfo* project);
void SetSampleGeneration(ProjektInfo* project, uint32_t generation);
// The sum of what the project's file would store now (for tests and benchmarks).
uint32_t StoredStateSum(ProjektInfo* project);
// How many object entries the comparisons read since the program started (tests count them).
int64_t StoredObjectsRead();
// The benchmarks' seam: with the comparison off, MarkStoredChanges() compares nothing, so a step's
// cost can be measured with and without it. On unless a benchmark turns it off.
void SetStoredChangeComparison(bool on);
// A write of the project's file after a step failed and was told (store/Export.h): the sum of
// what the file would have stored is noted, until the project is next saved (NoteSavedState).
// FailedWriteTold: whether such a failure is noted, and (unchanged) whether the project would
// still store what it would have then.
void NoteFailedWrite(ProjektInfo* project);
bool FailedWriteTold(const ProjektInfo* project, bool* unchanged);
// Forgets what was noted of a project (it is deleted).
void ForgetStoredState(const ProjektInfo* project);
