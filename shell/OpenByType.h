// Opening a file by what it is, and the open commands of the project windows.
//
// Every road by which a user hands the program a file that already exists (the command line,
// a drop on the main frame, the recent-file list, the start-up session, the tutorial of the tip
// dialog) goes through OpenFileByType: the file's content decides whether it is a wave project
// of either kind, a VIP or a WAV file, and the matching open or import operation of the store
// runs. A file that is open already, or whose name an open project carries, is not opened a
// second time: that project's window comes to the front (ReuseOpenProjekt).
//
// Each kind remembers where its last file came from in its folder setting (HDDirectory,
// RamDirectory, VipDirectory, ImportDirectory) and its name in LastFileName, so the next file
// dialog of that kind starts there and the folder is saved at exit.
//
// The open commands ask for a file with the program's dialogs (through the UI bridge) and open
// it the same way the view's menu items do.
//
// GUI thread only.
#pragma once

#include <cstdint>
#include <string>


struct ProjektInfo;

// The file name (no folder) of the last project, wave or session file handled; the session
// dialogs propose it.
extern char LastFileName[260];


// Opens the file at path by its content. showWindow 0 creates a project's window minimised,
// 1 shows it; reportErrors 1 lets the open operations show their messages. Returns the project
// (the open one when this file is open already), or null: the file did not
// open, is of a kind the program cannot open ("Falsches Datei-Format!"), or was imported as a
// copy from a CD-ROM drive (the copy opens in a window of its own).
ProjektInfo* OpenFileByType(const char* path, int showWindow, int reportErrors);

// The open project that stands for the file at path, so that no file is opened twice: the
// project of that very file (FindOpenProjektOfFile), else a project of its file name (letter
// case ignored, any kind), which is another file: a box says so. A shown window (showWindow 1)
// is restored and activated. Null when no open project stands for the file; every open road
// asks this first.
ProjektInfo* ReuseOpenProjekt(const char* path, int showWindow);

// The open project that is the file at path: the project whose own file it is, or the wave
// project made from it when it is a WAV file opened in place (names found without case).
// Null when none is.
ProjektInfo* FindOpenProjektOfFile(const char* path);

// The file type code of the file at path (opened for reading and closed again); 0 when it
// cannot be opened.
int32_t GetFileTypeOfPath(const char* path);

// A dropped name that is neither a file nor a folder (a FIFO, a device, a socket) is told as a
// file that does not open, once; true then. Folders and files go on to their own roads.
bool TellDroppedNoFile(const char* path);

// The filter of an open or import dialog (string table filterId, "Description|patterns|...||")
// with the media layer's formats added: a first entry of everything the dialog's command reads
// (its own first patterns and the media formats), then the media formats alone, then the rest.
std::string FilterWithMediaFormats(int filterId);

// Command ids of the open commands: platform/CommandIds.h.

// Runs one of the open commands above: the file dialog of its kind, then the file is opened.
// vip, when it is a VIP, receives an opened wave project as a new object (the view of a VIP
// passes its project; the main frame passes null). Returns the project, or null when the
// dialog was cancelled or the file did not open.
ProjektInfo* OpenProjektCommand(unsigned commandId, ProjektInfo* vip);
