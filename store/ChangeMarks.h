#pragma once
// The changed mark of a project, whatever road its change came by.
//
// pi_Changes counts a project's changes since it was read or saved; the title's " *", the close
// question and the stop signal's copies read it. A change reaches a project by many roads (a
// command, a drag, a key, a dialog and its buttons, a manager, a mixer control, a partner's
// request), and a road that forgot to raise the counter lost the user's work without a word.
// So the counter does not depend on the roads: the store keeps a check sum of everything the
// project's file stores of it (objects, curves, the tracks' volume, pan, switches and mix
// settings, named ranges, markers with their CD attributes, INFO texts, the master, the plug-in
// chains as their records are written (asked of the participants) and the project's settings; not the view: zoom, sections, grid, selection) and compares it where
// every step passes: when a change batch opens, flushes and ends (store/ProjektChangeBatch.h)
// and before an undo snapshot copies the counter. A project whose sum moved while its counter
// did not is raised by one and its title told. A counter that moved by itself is taken as it
// is: a save cleared it, an undo step gave back the one of its snapshot; when it moved between
// zero and nonzero, the title is told, whoever moved it.
//
// A project's first sum is taken when a check first meets it, or when its file has been read
// whole (NoteStoredState), so reading a file never marks it. Temporary projects (undo copies,
// the clip, the preview) are never marked.
//
// GUI thread only.

struct ProjektInfo;

// Compares every open project's sum with the one last noted and marks those that changed.
void MarkStoredChanges();
// The same for one project.
void MarkStoredChanges(ProjektInfo* project);
// Notes the project's sum and counter as they are now, without marking (its file was read).
void NoteStoredState(ProjektInfo* project);
// Forgets what was noted of a project (it is deleted).
void ForgetStoredState(const ProjektInfo* project);
