#pragma once
// Internal projects and the removal of hard-disk project files.
//
// The internal projects "Clip", "VirtClip", "Preview" and "NoiseSample" are ordinary
// projects in the store's lists with the temporary flag (pi_TempFlags TMP_TEMPORARY),
// so closing all projects leaves them alone and deleting one removes its files. Only
// one project of each name exists at a time: every creator closes the old one first.
//
// They never live beside the user's files. A wave project opened in place from a WAV
// file has that file's folder as its own; an internal project made "with the source's
// folder" would put "Clip.WAV" or "Preview.WAV" next to the user's WAV, overwrite a
// file of that name and delete it again when the clip goes. So every internal project
// that keeps files keeps them in the program's private folder
// (GetInternalProjektFolder), one per running program.
//
// The store makes the clipboards and the preview itself, without a window: no window shows
// them, and nobody is told of their changes (store/ProjektChangeBatch.h). The noise sample,
// which the user picks among the open projects, is made with its window through the project
// views (store/ProjektViews.h). All of them are closed through the project views.
// GUI thread only.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct NewProjektInfo;
struct ProjektInfo;

// Where the wave clip is kept: 0 like the source's first channel (RAM or hard disk),
// 1 on hard disk, 2 in RAM. 0 at start.
extern int32_t ClipboardStorage;

// Message ids.
inline constexpr int IdsOldClipNotClosed = 61398;  // "Altes Clip kann nicht geschlossen werden!"
inline constexpr int IdsNotHdProjekt = 61259;      // "Das ist kein HD-Wave-Projekt!"

// The private folder of this running program for the files of internal projects:
// $XDG_CACHE_HOME/zubrano/internal/<process id>/ (default ~/.cache/...), ending in '/'.
// Created on demand; the folders of programs that no longer run are removed the first
// time it is asked for. Empty when it cannot be created.
std::string GetInternalProjektFolder();

// Files this program makes beside the user's files and removes itself when all goes well
// (the temporary file of a replacing save, the files of an undo copy): noted in the scratch
// list of this program's private folder (FileReplacement.h), so that a program killed before it removed them
// does not leave them there for good. A file by its path; the files of a project by its
// folder and name (every "<stem>.<extension>" of that folder).
void NoteScratchFile(const char* path);
// The noted file is gone the ordinary way (renamed or removed): its line leaves the list, and
// a list that names nothing more is removed, so a private folder that is otherwise empty
// stays empty.
void ForgetScratchFile(const char* path);
void NoteScratchStem(const char* folder, const char* name);
// Removes the files of a project of that name noted as above whose creation failed half-way
// (every "<stem>.<extension>" of the folder), as the next start would.
void RemoveTemporaryProjektFiles(const char* folder, const char* name);
// A new take's files, noted before they are made: its channel file (with a WAV header or raw)
// and the files made with it (its project file, its overview). A program killed before the
// take's first samples reached the disk leaves a stub of a header under the take's name; the
// next start (and a clean exit) removes the take's files while its channel file holds no
// samples (missing, or no longer than its header), never a take that holds any. Forgotten once
// the recording has ended with samples in the take.
void NoteNewTake(const char* channelPath, bool waveHeader, const std::vector<std::string>& with);
void ForgetNewTake(const char* channelPath);
// The WAV takes with samples that programs killed while recording left, found by this start's
// clean-up: each take's project file, which the clean-up gave the length of every whole frame
// its channel file holds (it was written with none when the recording began), or the channel
// file itself when the project file could not be read. Handed out once, for the start to name
// and open them.
std::vector<std::string> TakeRecoveredTakes();
// Whether a file name (without its folder) is one of these files of the program's own: the
// temporary file of a replacing save (".~sav<pid>-<n>_<name>", FileReplacement.h), the journal of a step on a WAV opened in
// place ("<name>.zjr"), and the files of undo copies and of saves and conversions under way
// (".~..."). The file dialogs do not offer them.
bool IsProgramScratchName(std::string_view name);
// The name a new project is made under beside the files of the name `name` it is to take (the
// one temporary spelling, FileReplacement.h: each of its files is then the temporary name of the
// file of `name` it replaces), and whether a path's file name is a temporary name.
std::string TemporaryProjektName(const char* name);
bool IsTemporaryProjektFileName(const char* path);
// The placement: every step that puts new files in the place of a set of the user's files (a
// new project onto the files of its name, an import, a copy or a conversion onto an existing
// name, an AVI's audio, a CD track with the files of its old name) does it through
// PlaceAsOneStep. The new files are each whole and on the disk under a temporary name beside
// their targets (FileReplacement's, or a temporary project's, store/OpenFiles.h), then renamed
// over the files of the name the user chose. The renames are no single step, so before the
// first of them the plan (every "from" and "to", and the old set's files that must go) is
// written whole into the program's folder of plans, with a closing line that proves it whole, and forced
// onto the disk; a program killed among the renames leaves it there, and the next start (or
// this program's clean exit) makes the renames the plan still names before the clean-up
// removes what is left under temporary names: the set is then the new project, and a kill
// before the plan was on the disk leaves the old one. A start that cannot finish a plan (the
// user's folder read-only) keeps it with the files it needs and finishes it at a later start;
// a plan that is cut or names files that are not its own set's is not carried out. Either is
// told once (TakeUnfinishedPlacements, TakeRejectedPlans).
//
// WritePlacementPlan writes a plan: 1 with the plan's path, 0 when it could not be written (the
// state folder full, not writable or not to be made): no plan, no placement. `removals` are
// files of the old set the new one has none for (the project file and overview beside a WAV
// that is replaced, only files of the kinds a project is made of): the plan names them after
// the moves, and they go once every move is done. A path with a line end in it is written
// escaped (platform/FileReplacement.h ListLine).
int WritePlacementPlan(const std::vector<std::pair<std::string, std::string>>& moves, std::string* plan,
                       const std::vector<std::string>& removals = {});
// Every file of the plan is in place: the plan goes (1), or is emptied when it cannot go (0
// when neither could be done).
int ForgetPlacementPlan(const std::string& plan);
// A placement as one step: `moves` are the new files (each whole and on the disk under a
// temporary name beside its target) and their targets, `removals` the files of the old set that
// must not stand beside the new one. The plan is written, each file goes to its place, the
// removals go, each folder is forced onto the disk once, the plan goes: kPlacedWhole. A failure
// before the first rename leaves the old set as it was, the temporary files gone
// (kPlacedNothing); a failure after it leaves the plan and what is not placed yet for the next
// start or the exit to finish (kPlacedInPart), the new set then. `failed` (may be null) names
// the file that could not be moved or removed. One file with nothing to remove needs no plan:
// its rename is the step; nor do removals without a new file, which go in their order.
enum { kPlacedNothing = 0, kPlacedWhole = 1, kPlacedInPart = 2 };
int PlaceAsOneStep(const std::vector<std::pair<std::string, std::string>>& moves,
                   const std::vector<std::string>& removals, std::string* failed);
// What this start's clean-up found, handed out once for the start to tell: the project file
// (or first file) of each placement it could not finish, each plan it did not carry out, and
// each scratch list of a killed program that named files not its own (where they were set
// aside: the state folder's "rejected" folder).
//
// The plans live in the program's state folder, not in its cache, so that a cleaned cache does
// not lose them: $XDG_STATE_HOME/zubrano (default ~/.local/state/zubrano), each running
// program's in plans/<process id>/, those a start could not finish in unfinished/, those it
// did not carry out in rejected/. Plans an earlier version left in the cache are finished (or
// moved there, beside a plan of the same name, never over it) by the next start. A plan is
// removed only once done: one that can neither be carried out nor set aside stays where it is,
// is told, and the next start takes it up again. Two programs starting at once take turns at
// the clean-up (a lock on the state folder), so each plan is carried out by one of them. A
// start opens each folder of a plan once, without following a link, and checks, renames and
// removes in that folder by the exact names the plan gives.
std::vector<std::string> TakeUnfinishedPlacements();
std::vector<std::string> TakeRejectedPlans();
std::vector<std::string> TakeRejectedScratchLists();
// What else this start's clean-up did, handed out once for the same notice: the project file
// (or first file) of each placement a killed program left that it finished, and the temporary
// files that killed programs left beside the user's files, which it removed (their count and
// bytes).
std::vector<std::string> TakeFinishedPlacements();
struct RemovedTemporaries {
    int rt_Files = 0;
    uint64_t rt_Bytes = 0;
};
RemovedTemporaries TakeRemovedTemporaries();
// This running program's folder in the state folder (its folder of plans, held by its owner
// lock), made on demand; ending in '/', empty when it cannot be made.
std::string GetOwnStateFolder();
// Each running program's folder in the state folder and each of a program that no longer runs,
// told apart by the rule the start's clean-up follows (the owner lock); those of running programs
// are visited first. A dead program's folder stays locked by this program while it is visited,
// so that two starts at once never work on the same one; this program's own is not visited.
void VisitProgramStateFolders(const std::function<void(const std::string& folder, bool runs)>& visit);
// The start's readers of these files, reading only (nothing is changed): whether a plan's text is
// one a start carries out, and whether a dead program's scratch list names nothing but its own
// files.
bool IsPlanToCarryOut(std::string_view text);
bool IsScratchListOwn(std::string_view text);
// At start-up: removes the private folders of programs that no longer run with every file
// their scratch lists name, and the temporary files of replacements by programs that no longer
// run in the settings folder (an absolute path; null: none) and the program's cache folder;
// then names this program's own scratch list.
void CleanUpAfterCrash(const char* settingsFolder);
// At a clean exit: this program's private folder goes (the internal clip, what is left of
// internal projects) with the files its scratch list still names, as the next start would
// remove them after a crash.
void RemoveInternalProjektFolder();

// Where the overview file of channel `index` of a project in `folder` goes when that
// folder may not be written (a read-only mount, a protected folder):
// $XDG_CACHE_HOME/zubrano/overviews/<folder's hash>-<name>.H<index>. Created on demand;
// empty when it cannot be.
std::string GetOverviewCachePath(const char* folder, const char* name, int32_t index);

// A new empty clipboard of the source's kind and format, `length` long; with
// tracksOfRange (VIP) only as many tracks as the source's current range spans. The
// old clipboard of that kind is closed first. The new project, or null.
ProjektInfo* CreateClipProjekt(ProjektInfo* source, int32_t length, int tracksOfRange);
// New empty "Preview" / "NoiseSample" projects with the source's format.
ProjektInfo* CreatePreviewProjekt(ProjektInfo* source, int32_t length);
ProjektInfo* CreateNoiseSampleProjekt(ProjektInfo* source, int32_t length);

// Closes the project and, for a hard-disk wave project that really closed, deletes its
// files. 1 when closed (and its files removed), 0 when it stayed open or a file could
// not be deleted. While its window closes the project carries TMP_DISCARDED, so the close
// saves nothing of it.
int CloseAndDeleteProjekt(ProjektInfo* project);
// pi_TempFlags: closed to be deleted with its files.
inline constexpr uint32_t TMP_DISCARDED = 0x8;

// Deletes a hard-disk wave project completely by its project file's path: per channel
// its sample file and its overview file, then the project file. 1 on success; 0 when
// the file cannot be opened, is no hard-disk wave project (message 61259) or a
// deletion fails (message 61260). Files that are already gone count as deleted.
int DeleteHdProjektFiles(const char* path);
// The same without the channel files: the overview files and the project file. No
// message for a file that cannot be opened; 1 or 0.
int DeleteProjektAndSubSampleFiles(const char* path);
// Deletes the sample file and the overview file of one channel of a hard-disk wave
// project, without messages. 1 when the project is a hard-disk wave project, else 0.
int DeleteChannelFiles(ProjektInfo* project, int32_t channel);

// Registers DeleteHdProjektFiles as the store's hook for the delete command of the
// file dialogs (start-up calls it once).
