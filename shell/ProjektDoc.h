// The project document's life cycle without its window: how a project with a window is made,
// whether its window may close, what closing does to the project, and the save commands.
//
// Every project that gets a window is made through one protocol. The caller fills a
// NewProjektInfo, points GlobalNewProjekt at it and asks the framework for a new document
// (CreateProjektWithWindow does all of it); the document's creation builds the project from
// the record (CreateDocumentProjekt) and leaves it in GlobalCreatedProjekt, which the caller
// reads before both globals are cleared. A null result means no window was made.
//
// The document (shell/ui/Zub4Doc.h) is a thin framework class over these functions; they reach
// the windows only through the project views (store/ProjektViews.h), so that the tests need no
// GUI.
//
// Closing: a hard-disk wave project is saved when its window closes, never asked about (only
// warned that its undo history goes); a RAM wave project or a VIP with unsaved changes asks
// whether to save first. Internal projects ("Preview", "Undo", "Clip", "VirtClip") never ask.
//
// Saving: the save functions return 1 when the project was written and 0 when it was not
// (cancelled or failed); a failed save leaves the project's name, folder, change counter and
// every file as they were.
//
// GUI thread only.
#pragma once

#include <cstdint>

#include "store/Export.h" // SaveProjektByKind, SaveWaveProjekt

struct NewProjektInfo;
struct ProjektInfo;

// The project the last document creation made; null when it failed.
extern ProjektInfo* GlobalCreatedProjekt;

// The whole protocol: GlobalNewProjekt = request, a new document (newDocument asks the framework
// for one, which calls CreateDocumentProjekt), the created project read and both globals
// cleared. The project, or null when no window was made (also for a null newDocument).
ProjektInfo* CreateThroughDocument(NewProjektInfo* request, void (*newDocument)());
// A project with its window, through the project views (store/ProjektViews.h), whose window
// implementation runs CreateThroughDocument.
ProjektInfo* CreateProjektWithWindow(NewProjektInfo* request);

// The document's part of creation: builds the project from GlobalNewProjekt (message "No
// GlobalNewProjekt in OnNewDocument" when there is none), stores it in GlobalCreatedProjekt,
// ties it to frame (pi_Window), marks the active display section, resets the view ranges and
// builds the title. Null on failure (GlobalCreatedProjekt null too).
ProjektInfo* CreateDocumentProjekt(void* frame);

// Whether the window of project may close now; may stop playback, minimise the window or ask
// the user (see the header comment). 1 allows, 0 refuses.
int CanCloseProjekt(ProjektInfo* project);
// Set once the program is being ended from outside (a logout, a shut-down): nobody answers a
// question any more, so closing asks none (see CanCloseProjekt).
extern bool ProgramEnding;

// What the document's destruction does to its project: a hard-disk wave project is saved
// first; playback stops; the project is deleted and the partner programs hear that its file
// closed. When the save fails the user is told, and the project's files all stay on disk.
void CloseDocumentProjekt(ProjektInfo* project);

// Whether name is one of the internal projects that never get a save or undo question
// ("Preview", "Undo", "Clip", "VirtClip", any letter case).
bool IsInternalProjektName(const char* name);

// The save command (57603): under the project's own name when it has a file of its own,
// otherwise Save As.
int SaveProjektCommand(ProjektInfo* project);
// Save As with the file dialog (57604, 33038); a has no effect on the result.
int SaveProjektAs(ProjektInfo* project, int a);
// "Kopieren nach..." (33077): the current range of a wave project into a new project file.
int SaveRangeAsCommand(ProjektInfo* project);

// Texts of the document that are not in the string table.
inline constexpr const char* NoGlobalNewProjektText = "No GlobalNewProjekt in OnNewDocument";
inline constexpr const char* SaveFailedFilesKeptText =
    "Das Projekt\n%s\nkonnte nicht gespeichert werden.\nAlle seine Dateien bleiben erhalten.";

// String ids the document uses.
inline constexpr int IdsNoUndoAfterClose = 117;
inline constexpr int IdsProjektChanged = 61280;
inline constexpr int IdsSaveProjekt = 61281;
inline constexpr int IdsDontSave = 61282;
inline constexpr int IdsProjektExists = 607;
inline constexpr int IdsSaveAsTitle = 61293;
inline constexpr int IdsFilterHdp = 61262;
inline constexpr int IdsFilterRap = 61263;
inline constexpr int IdsFilterVip = 61264;
inline constexpr int IdsFilterWav = 61265;
inline constexpr int IdsFilterVipAll = 61429;
