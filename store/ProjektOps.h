// Operations on whole projects: renaming a hard-disk wave project with its files, and the
// renaming of a new VIP's wave projects after the VIP's first real name.
//
// GUI thread only.
#pragma once

#include <string>
#include <vector>

struct ProjektInfo;
struct SampleInfo;

// Renames the wave projects of a new VIP (one still named "NEW.VIP" or "NEW_LR.VIP") after the
// VIP's new name: every open wave project the VIP uses whose name starts with the VIP's stem
// takes the new stem instead, with its channel, overview, project and comment files. Any other
// VIP gives 1 at once. A name already taken on disk is asked about first ("Überschreiben" /
// "Abbruch"); then all of them take their new names as one placement (PlaceProjekte). 0 when
// the user stops or nothing could be placed: every wave project keeps its old name and files.
// Each track's record file name follows the new VIP name.
int RenameVipWaveProjekte(ProjektInfo* vip, const char* newPath);
// Whether a VIP's name is that of a new VIP: "NEW.VIP" or "NEW_LR.VIP", also with "_<n>" after
// the stem (the new VIP made while a project of the plain name was open), letter case ignored.
bool IsNewVipName(const char* name);

// Renames a wave project and its files to newPath (its channel and level-1 overview files
// follow the new name; a hard-disk project writes its project file under the new name and the
// old one goes). A target that exists is asked about with message conflictId. 1 or 0; on 0 the
// project keeps its name and every file it had. A VIP renames the wave projects of a new VIP
// (RenameVipWaveProjekte) and takes the new name; its own file follows at its next save.
int RenameProjektTo(ProjektInfo* project, const char* newPath, int conflictId);

// Several wave projects take the files of new names as one placement (store/Internal.h
// PlaceAsOneStep): each one's channel, overview and comment files get a second name (or a copy)
// beside the file of the project file name `path` they go to, a hard-disk project's project file
// is written there, and then all of them take their names while the files of the old names go.
// A kill at any moment leaves every project under its old names or, once the plan is on the
// disk, every one under its new ones. `targetFiles`: the files of the new name's old project go
// too (asked about first with message conflictId when `ask`); `extra`: further files of the
// project's own name that go (a layout it no longer has); `fresh`: the project has no project
// file of its own yet (a split's new half), so a file under its name is a target's; `before`: files of other names the
// step leaves nothing of (a joined project's project file), removed before the old names of the
// moved files, whose second names prove them the step's own to a start that finishes it. A
// channel or overview file the step made itself, whole under a temporary name beside the file
// it goes to (BeginReplacementName), goes there as it is, with no second name. 1 with
// the projects under their new names; 0 when the user stopped or nothing could be placed (one
// box; every project under its old names with every file it had).
struct ProjektFilePlace {
    ProjektInfo* project = nullptr;
    std::string path;
    bool targetFiles = true;
    bool fresh = false;
    std::vector<std::string> extra;
    std::vector<std::string> before;
};
int PlaceProjekte(const std::vector<ProjektFilePlace>& places, int conflictId, bool ask);

// After a change of a hard-disk wave project's channel layout: its channel and overview files
// take the names the layout gives them, its project file is written anew, and `removals` (the
// files of a channel it no longer has) go, all as one placement (store/Internal.h
// PlaceAsOneStep): a kill at any moment leaves the files of the old layout or, once the plan is
// on the disk, those of the new one. 1; 0 after one box when nothing could be placed (the files
// as they were, the project under its old file names).
int PlaceProjektFiles(ProjektInfo* project, const std::vector<std::string>& removals);

// The files of a hard-disk wave project of the project file `path` that stand on the disk: the
// project file, and, when it is there, the channel and overview files its name gives in any
// layout. For a step that puts something else in the project's place and removes them as one
// placement.
std::vector<std::string> HdProjektFilesOf(const char* path);
// Those of them that none of the files `placed` takes the place of (names found without case):
// what a new project of that name in another layout would leave of the old one, for its
// placement to remove.
std::vector<std::string> HdProjektFilesBeside(const char* path, const std::vector<std::string>& placed);

// A project made in memory under the name of a hard-disk project whose files the user agreed to
// replace (a RAM copy onto its name): those `files` stay until the project is first saved under
// the name it has now, and go in the same placement that puts its project file there
// (SaveProjektFile), so a kill leaves the old project or the saved one. Closed unsaved, or saved
// under another name first, it leaves them for good; so does a save while an open project uses
// them or after one of them was changed or replaced.
void ReplaceAtFirstSave(ProjektInfo* project, const std::vector<std::string>& files);
// For a save of the project to `path`: the files that go with it (none for a save to another
// path, which leaves them pending). ForgetReplacedAtSave once they are gone (or never will be).
std::vector<std::string> FilesReplacedBySave(ProjektInfo* project, const char* path);
void ForgetReplacedAtSave(ProjektInfo* project);

// Moves a record's file to `to` and reopens it there; on failure the file is reopened under its
// old name. A record without a file, or a file already there, gives 1 at once. 1 or 0.
int MoveRecordFileTo(SampleInfo* record, const char* to);

// Gives `to` (a temporary name the caller began) the bytes of `from`, forced onto the disk; a
// copy of its own, never a second name of the same file. False when it could not be made.
bool CopyFileWhole(const char* from, const char* to);

inline constexpr int IdsRenameConflict = 334;
inline constexpr int IdsRenameConflictVip = 335;
inline constexpr int IdsRenameNotDeleted = 336;

// The name a wave project of the hard disk goes by where it is shown to the user: its project
// file's name ending in ".WAV" instead of ".HDP", or, for a WAV file used where it lies, that
// file's name. Any other project's own name. Titles, questions and boxes that name a wave
// project by its file use it.
std::string ProjektWavName(const ProjektInfo* project);
