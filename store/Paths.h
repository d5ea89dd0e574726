#pragma once
// Paths, extensions and the program's file dialogs.
//
// Every file operation of the program builds its names with these helpers: joining
// a folder and a name, splitting a path into folder and name, and giving a name one
// of the program's extensions. Paths are '/'-separated and there are no drives (the
// drive part of a split is always empty). The program writes its extensions in
// upper case (".HDP", ".WAV"); files that already exist are found without regard
// to case by the platform's file functions (platform/Files.h), so "song.wav" on
// disk is found as "song.WAV".
//
// Buffers: every path buffer holds kMaxPathChars characters with the terminator.
// A result that would not fit is not written: the helper returns 0 and leaves its
// output as it was.
//
// The file dialogs ask through the UI bridge (platform/UiBridge.h); the chosen
// path lands in PathBuffer, where callers read it right after the call. All of it
// runs on the GUI thread; the dialogs are modal.

#include <cstdint>

#include "store/SampleInfo.h"

// The shared path buffer: the file dialogs and MakeFullPath write their result here.
extern char PathBuffer[kMaxPathChars];
// The filter index (1-based) chosen in the last file dialog; every dialog opens with it.
extern int32_t LastFilterIndex;

// Path helpers -----------------------------------------------------------------
// PathBuffer = folder, a '/' unless the folder ends with one, name. An empty folder
// gives "/" followed by the name. 1, or 0 when the result is too long.
int MakeFullPath(const char* folder, const char* name);
// The same into out.
int MakeFullPathTo(const char* folder, const char* name, char* out);
// Splits a folder into drive (always empty here) and directory, the directory
// ending in '/'. Either output may be null.
int SplitFolder(const char* folder, char* drive, char* directory);
// The folder part of path with its trailing '/' ("" for a bare name).
int GetDirPart(const char* path, char* out);
// The name and extension of path.
int GetFileNamePart(const char* path, char* out);
// Splits path into its folder (ending in '/', "" for a bare name) and its file name with
// extension. Either output (kMaxPathChars characters) may be null.
void SplitFolderAndName(const char* path, char* folder, char* name);
// Rebuilds path in place: force set gives it the extension (with its dot, ".HDP");
// force clear gives it the extension only when it has none. A leading dot of a name
// (".config") starts no extension.
int ChangeFileExt(char* path, const char* extension, int force);

int SetExtHDP(char* path, int force);  // hard-disk wave projects
int SetExtRAP(char* path, int force);  // RAM wave projects
int SetExtWAV(char* path, int force);  // WAV files
int SetExtVIP(char* path, int force);  // VIPs
int SetExtASC(char* path, int force);  // project comments
int SetExtZUB(char* path, int force);  // sessions
int SetExtDMP(char* path, int force);  // raw sample dumps
int SetExtTCX(char* path, int force);  // Unicode TOC files
int SetExtTOC(char* path, int force);  // TOC files
int SetExtAVI(char* path, int force);  // AVI videos
int SetExtOBJ(char* path, int force);  // object files
int SetExtEDL(char* path, int force);  // edit-decision lists

// Whether the name of path ends in the extension of an audio file: one a project's channel or
// overview files take (".WAV", ".WA0".."WAF", ".S0".."SF", ".H0".."HF") or an AIFF file's, in
// any case. A project record is never written under such a name: the platform finds names
// without case, so "x.wav" would be the project's own channel file "x.WAV".
bool HasAudioFileExtension(const char* path);
// A project's name as the user typed it, made the name of its project file: the extension
// becomes projectExt (".HDP", ".RAP", ".VIP"), whatever it was (the project's extension in the
// user's spelling stays), so "bounce2.wav" names the project bounce2 (its audio in "bounce2.WAV", its record in "bounce2.HDP"). 1, or 0 when the
// result would not fit.
int TakeProjektName(char* path, const char* projectExt);

// File dialogs -----------------------------------------------------------------
// Each returns 1 when the user chose a file and 0 when he cancelled. folder and
// name (or file) are the caller's buffers of kMaxPathChars characters; either may
// be null when the caller does not want it back.

// Whether a file dialog asks for a file to read or a name to write. A save dialog accepts a
// name that does not exist yet; it asks nothing about an existing one (the callers ask their
// own questions before they write over a file).
enum FileDialogKind { FileDialogOpen = 0, FileDialogSave = 1 };

// The program's file dialog with title and filter from the string table, opening in
// folder with name proposed. On OK: LastFilterIndex, name = the chosen name,
// folder = its folder (ending in '/'), PathBuffer = the full path. A trailing '/' of
// folder is removed from the caller's buffer before the dialog opens.
int FileDialogById(int titleId, char* folder, char* name, int filterId,
                   FileDialogKind kind = FileDialogOpen);
// The same with the filter given as text ("Description|*.ext|...||").
int FileDialogByText(int titleId, char* folder, char* name, const char* filterText,
                     FileDialogKind kind = FileDialogOpen);
// The save dialog of every command that names a new or renamed project: FileDialogById as a
// save dialog, then the chosen name (in name and PathBuffer) made the project file's name
// with TakeProjektName.
int ProjektNameDialog(int titleId, char* folder, char* name, int filterId, const char* projectExt);
// The same with the filter given as text.
int ProjektNameDialogByText(int titleId, char* folder, char* name, const char* filterText,
                            const char* projectExt);
// The open dialog with preview: closes the output devices first; default extension
// "AVI". On OK: LastFilterIndex, PathBuffer = the path, folder = the chosen folder,
// file = the chosen name.
int FileOpenPreviewDialog(int titleId, char* folder, char* file, int filterId);
// The same with the filter given as text.
int FileOpenPreviewDialogByText(int titleId, char* folder, char* file, const char* filterText);
// Asks for hard-disk wave projects (several may be chosen) and deletes their files;
// a project that is open stops the command with message 61384 and 0.
int DeleteHDProjektCommand(int titleId, char* folder, int filterId);

// Message ids of the command.
inline constexpr int IdsProjektStillOpen = 61384;  // "Das Projekt ist noch geöffnet ..."
