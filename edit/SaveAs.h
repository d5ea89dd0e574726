// Copies of a wave project in new project files, and appending one project to another.
//
// A save-as of a hard-disk wave project and the copy of a range ("Kopieren nach...") make a
// new project through the project views and copy the samples into it. The new project's files
// are written under a temporary name in the target folder and take their final name only when
// they are complete, so a crash or a failed copy never leaves a half-written project under the
// name the user chose, nor touches a file already there before the user agreed.
//
// GUI thread only.
#pragma once

#include <cstdint>

struct NewProjektInfo;
struct ProjektInfo;

// Message ids.
inline constexpr int IdsAppendQuestion = 61413;  // "Soll das Projekt '%s' \nan das Ende von Projekt  '%s'\n..."
inline constexpr int IdsAppendButton = 61416;    // "Anhängen"

// Bytes the project's files take on disk, estimated: the samples, with the overview files of a
// hard-disk project (1/128 of the samples), 64 bytes per named range, 52 per marker, 9916 for
// the project file and 40 per channel for WAV channel headers.
int64_t GetProjectFileSize(const ProjektInfo* project);
// The estimate for a project about to be made from the request (with the ranges and markers
// of `project`, which may be null), checked against the free bytes of the request's folder:
// with too little room the user is asked (61407, "Weiter" / "Abbruch"). 1 go on, 0 cancel.
int CheckDiskSpaceForProject(const ProjektInfo* project, const NewProjektInfo* request);
int64_t GetRequestFileSize(const ProjektInfo* project, const NewProjektInfo* request);

// Makes a new HD wave project at path with the samples, named ranges and markers of the HD wave
// project, points the VIP objects that played from it at the copy (ask: the user may decline)
// and closes the old project. checkSpace: ask first when the drive is short of space. Saving
// over the project's own path is a plain save. 1 or 0; on 0 the old project stays as it was
// and no new file is left behind.
int SaveWaveProjectAs(ProjektInfo* project, const char* path, int checkSpace, int ask, int unused = 0);
// While set, the copies a save-as makes open their windows minimised: gathering a VIP's sources
// into a folder replaces each source by its copy without putting a window in front of the user.
void SetSaveAsCopiesMinimised(bool minimised);

// Writes the current range of a wave project into a new wave project at path (a hard-disk
// project is saved; a RAM project only counts as changed). The project itself is not touched.
// 1 or 0.
int SaveRangeAsProject(ProjektInfo* project, const char* path);

// Copies the project's comment file (its path with ".ASC") beside path, replacing the one there
// whole (CopyCommentFileTo). 1 when a comment was copied, 0 when there is none or the copy failed.
int CopyCommentFile(const ProjektInfo* project, const char* path);
// Copies the comment file `from` to `to` in one replacement (platform/FileReplacement.h): the
// copy is made whole beside `to` and takes its name only then, so `to` holds the old comment or
// the new one, also after a kill or on a full disk. 1 when copied; 0 when `from` is missing or
// is `to`, or the copy failed (`to` as it was).
int CopyCommentFileTo(const char* from, const char* to);

// Appends the whole project `appended` to the end of `target` after the user agreed
// (61413): the appended stretch becomes the range and a named range with the appended
// project's name, and the objects that played from `appended` play the appended copy. 1 when
// appended or when there is no target, 0 when cancelled or refused.
int AppendProjekt(ProjektInfo* target, ProjektInfo* appended);

// Message 61266 "Diese Funktion benötigt einen markierten Bereich!".
void MsgNeedRange();
