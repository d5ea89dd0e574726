// Project files: the RIFF form "ZELN" in its four kinds.
//
// An HD wave project ("SHDP", .HDP) keeps its samples in its channel files and stores only
// its description; a RAM wave project ("SRAP", .RAP) carries its samples in a "data" chunk;
// a VIP ("SVIP", .VIP) carries the list of its source wave projects, its tracks with their
// mix settings, curves and objects, and its master section; an object file ("SOBJ", .OBJ)
// carries the selected objects of a VIP to be pasted into another. All four share the
// named ranges, markers, view and zoom memories, the project record "PROI" and the INFO
// texts. The VIP and object chunks are in store/VipChunks.h.
//
// Saving never destroys the file it replaces: the file is written beside the old one under
// a temporary name, forced to disk and renamed over it (store/FilePrim.h, SafeSave); when
// any step fails the old file stays as it was and the user is told.
//
// Reading trusts no size: every chunk walk is bounded by its parent and the file, a fixed
// record is read as the smaller of chunk and record over its defaults, texts are bounded
// and terminated. A read that fails after it made a project closes that project again, so
// nothing half-read stays open where a later save could write over good files.
//
// GUI thread only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/Riff.h"

struct ProjektInfo;
struct SampleInfo;

// The windows hear of a loaded project through the project views; the CD numbering, the
// current project and the running mixer state of a loaded VIP through the participants. An HD
// project read from a CD-ROM drive is read-only.

// Writes the project to path by its kind (force: write a read-only HD project too; report:
// report a failure to open the file). An HD wave project marked read-only (0x10) is not
// written without force and the result is 1. On success pi_Saved becomes 1.
int SaveProjektFile(ProjektInfo* project, const char* path, int force, int report);

// The writers of one kind into an open file at its current position, in the chunk order
// of the format. 1, or 0 after the failure's message.
int WriteHdpFile(ProjektInfo* project, const char* path, MMFile* file, int force);
int WriteRapFile(ProjektInfo* project, const char* path, MMFile* file);
int WriteVipFile(ProjektInfo* project, const char* path, MMFile* file, int report);
int WriteObjFile(ProjektInfo* vip, const char* path, MMFile* file);

// The chunk writers every kind shares. WritePhysList numbers the wave projects the VIP (or
// only its selected objects) uses and writes one "file" record for each.
int WritePhysList(ProjektInfo* vip, const char* path, MMFile* file, int wholeVip);
int WriteRangeList(ProjektInfo* project, const char* path, MMFile* file);
int WriteMarkerList(ProjektInfo* project, const char* path, MMFile* file);
int WriteViewMemories(ProjektInfo* project, const char* path, MMFile* file);
int WriteProjectRecordChunk(ProjektInfo* project, const char* path, MMFile* file);

// Saves a VIP to its own path after checking that every object's source wave project has
// been saved. A project that is not a VIP is refused ("Nur mit wirklichem Projekt!" when
// report is set); an unsaved source gives "Projekt nicht gespeichert" and nothing is written.
int SaveVIPChecked(ProjektInfo* project, int report);

// Writes the selected objects of the VIP into an object file chosen in a file dialog
// (command 33373). 0 when the dialog was cancelled, else 1.
int SaveObjectFileCommand(ProjektInfo* vip);
// Reads an object file chosen in a file dialog into the VIP (command 33374). Always 1.
int LoadObjectFileCommand(ProjektInfo* vip);

// Reads a project file of any kind from the open file. "SHDP", "SRAP" and "SVIP" make a new
// project (showWindow 0: its window opens minimised); "SOBJ" pastes its objects into
// targetVip. An "SHDP" whose project is already open returns that project. Null on failure.
ProjektInfo* LoadProjektFile(const char* path, MMFile* file, int showWindow, ProjektInfo* targetVip);
// Opens a VIP file of any version by path; the project, or null.
ProjektInfo* OpenProjektFile(const char* path, int showWindow);
// What 1: the channel count of an "SHDP"/"SRAP" header (1 when too short to say) or the track
// count of an "SVIP" (2 when missing); what 2: the storage flags of an "SHDP". 0 otherwise.
int32_t PeekProjectHeader(const char* path, MMFile* file, int32_t what);

// The project record "PROI" (688 bytes) built from the project, and a read record written
// into the project with the format's rules (defaults for zero tempo and metre, bounded
// view and mixer values, the read-only marks on every record).
void BuildProjectRecord(const ProjektInfo* project, uint8_t out[688]);
void ApplyProjectRecord(ProjektInfo* project, const uint8_t record[688]);
// The view, grid and tempo fields that open the project record (its first 88 bytes), laid out
// alike in the older generations' 9476-byte project information record.
inline constexpr size_t kProjectViewFieldBytes = 88;
// The sample rates a project record may carry; another value keeps the project's rate.
inline constexpr int32_t kLowestFileRate = 1000;
inline constexpr int32_t kHighestFileRate = 384000;
void ApplyProjectViewFields(ProjektInfo* project, const uint8_t* record);

// Finds or opens the wave project a "file" record names and gives it the source index.
// 1, or 0 when the user chose "Abbruch"; *missing grows when the user was asked. The older
// VIP generations ask with "Suchen" and "Überspringen" only (canCancel false): their reader
// cannot stop at a source.
int ResolveSourceFile(ProjektInfo* vip, const uint8_t record[260], const char* path, int32_t index,
                      int32_t* missing, bool canCancel = true);

// Message ids of the project files.
inline constexpr int IdsOnlyRealProjekt = 64140;   // "Nur mit wirklichem Projekt!"
inline constexpr int IdsProjektNotSaved = 64141;   // "Projekt nicht gespeichert"
inline constexpr int IdsSourceMissing = 64142;     // "Eine Audio-Datei (Wave-Projekt) des ..."
inline constexpr int IdsSuchen = 64143;            // "Suchen"
inline constexpr int IdsUeberspringen = 64144;     // "Überspringen"
inline constexpr int IdsObjectTooLong = 64145;     // "Objekt-Eintrag ist länger als das Wave-Projekt!"
inline constexpr int IdsSaveWaveFirst = 64147;     // "Projekt nicht gespeichert: das Wave-Projekt ... zuerst ..."
inline constexpr int IdsFilterObj = 64146;         // "Objekt-Dateien  (*.obj)|*.obj|All Files (*.*)|*.*||"
inline constexpr int IdsDamagedProjektFile = 64160; // "Die Projektdatei\n%s\nist beschädigt: ..."
inline constexpr int IdsPartRanges = 64161;         // "die Bereiche"
inline constexpr int IdsPartMarkers = 64162;        // "die Marker"
inline constexpr int IdsPartViews = 64163;          // "die gespeicherten Ansichten"
inline constexpr int IdsPartTexts = 64164;          // "die Texte"
inline constexpr int IdsPartSettings = 64165;       // "die Projekt-Einstellungen"
inline constexpr int IdsPartOther = 64166;          // "ein Teil der Daten"
inline constexpr int IdsProjektUnderAudioName = 64167; // "Die Projektdatei ... kann nicht geschrieben werden: der Name gehört einer Audio-Datei."
// A damaged project file that a save replaces stays beside it under its name with this added.
inline constexpr char kDamagedFileSuffix[] = ".defekt";
inline constexpr int IdsSaveProjektAs = 61293;     // "Projekt speichern als..."
inline constexpr int IdsVipLaden = 562;            // "VIP laden"
inline constexpr int IdsLoadHdTitle = 61274;       // "HD-Wave-Projekt laden..."
inline constexpr int IdsLoadRamTitle = 61273;      // "RAM-Wave-Projekt laden..."
inline constexpr int IdsFilterHdpFiles = 61262;
inline constexpr int IdsFilterRapFiles = 61263;
