#pragma once
// Opening audio files in place and importing them into new wave projects.
//
// OpenWaveProjekt turns a file into a wave project without copying its samples: a
// project file of the current format, a legacy wave project, or a WAV file whose
// single sample record then reads its data straight from that file (the file is the
// project's channel file and is written back as that WAV file). ImportAudioFile
// copies WAV, AIFF, raw and legacy data into a new RAM or hard-disk project.
//
// Both create their project through the project views (store/ProjektViews.h), which
// the shell's windows implement with its document creation (the project gets a
// window); without them the project is created directly (CreateProjekt), which is what
// tests and headless tools get. gOpenFileHooks holds the VIP editor's placement of an
// opened file on a VIP track; a null hook means that step is left out.
//
// Detection (store/FileType.h) returns what it found; the loaders take that value, so a
// file is opened for its detection, handed on with what was found, and its header is
// parsed once (a WAV opened in place is opened twice: for the detection, which also
// gives its metadata and whether it may be written, and as the project's channel file).
// GUI thread only.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/Riff.h"

struct FileTypeInfo;
struct NewProjektInfo;
struct ProjektInfo;

struct OpenFileHooks {
    // VIP placement of an opened wave project.
    int (*InsertClipIntoVIP)(ProjektInfo* vip, int32_t position, int32_t track, uint32_t foreColor,
                             uint32_t backColor) = nullptr;
};
extern OpenFileHooks gOpenFileHooks;

// Kinds the caller of OpenWaveProjekt expects.
enum : int32_t {
    OPEN_RAM_PROJEKT = 1,
    OPEN_HD_PROJEKT = 2,
    OPEN_WAV_IN_PLACE = 32,
};
// Modes of LoadOldWaveProjekt beside the kinds above.
inline constexpr int32_t kLoadRawInPlace = 0x2000;

// Bits of the raw import layout word.
enum : int32_t {
    RAW_FORMAT_MASK = 0x7,       // 0 16 LE, 1 16 BE, 2 8 unsigned, 3 8 signed, 4 float
    RAW_STEREO = 0x8000,
    RAW_RAM = 0x4000,
};
// The last confirmed raw layout word of this run (preselects the dialog).
extern int32_t RawImportLastChoice;

ProjektInfo* OpenWaveProjekt(const char* path, int showWindow, int32_t kind, int reportOpenErrors,
                             ProjektInfo* vip);
// OpenWaveProjekt for a file already open whose detection found `info` (DetectFileType on
// `file`, not reported yet): shows the detection's message, if any, once, and opens the
// file as `kind` from that handle. Closes the file in every case.
ProjektInfo* OpenDetectedProjekt(MMFile* file, const FileTypeInfo& info, const char* path, int showWindow,
                                 int32_t kind, ProjektInfo* vip);
// Loads a legacy project, a WAV file in place or a raw file in place (mode) as the
// detection `info` found it; closes the file in every case.
ProjektInfo* LoadOldWaveProjekt(MMFile* file, const FileTypeInfo& info, int showWindow, int32_t mode,
                                const char* path);
void ShowOpenedProjekt(ProjektInfo* project, ProjektInfo* vip, int showWindow, int32_t code);
ProjektInfo* ImportAudioFile(const char* path, int keepHdFolder, int askKind, int showWindow,
                             int detectType);
int ReadOldRangeList(ProjektInfo* project, MMFile* file, const char* path);
int ReadOldCursorList(ProjektInfo* project, MMFile* file, const char* path);

// The new-project protocol as the loaders use it (the hook, or CreateProjekt). A
// request for 32-bit float data is made as a 24-bit project whose records are then
// switched to float, since the store creates no wider project directly.
ProjektInfo* CreateProjektForFile(NewProjektInfo* request);

// A new hard-disk wave project that takes the place of the files of a name the user chose (an
// import onto an existing project's name, Save As onto one) is made whole under a temporary
// name beside them first: BeginTemporaryProjekt gives that name for `name` (".~sav<process
// id>-<n>_<name>", the one temporary spelling, platform/FileReplacement.h) and notes it for the
// start-up clean-up before any file is made; the project is created under it in `folder`.
std::string BeginTemporaryProjekt(const char* folder, const char* name);
// Whether a new hard-disk project of `count` channels stored as `flags` says may take the files
// of `name` in `folder`: none of its channel, overview and project files exists, or the user
// chose "Überschreiben" in "Das Projekt ... existiert bereits!". 1 or 0; the files of an open
// project are never given: message 61235 "Kann HD-Wave-Projekt nicht zweimal öffnen".
int MayReplaceProjektFilesOf(const char* folder, const char* name, uint32_t flags, int32_t count);
// The open wave project that holds a file a new hard-disk project named as `path` would make
// (its record, a channel or an overview file of the same folder and stem, found without case);
// null when none.
ProjektInfo* OpenProjektOfName(const char* path);
// The name a command proposes for a new project in `folder`: `name` (kMaxPathChars characters)
// as it is when no open project uses it, else the first "<stem>_<n><extension>" that neither an
// open project nor a file uses.
void ProposeFreeProjektName(const char* folder, char* name);
// Puts such a project in the place of the files of `name` in `folder`: every channel and
// overview file and the project file are written whole and forced onto the disk under the
// temporary name, the plan of the renames is written (store/Internal.h WritePlacementPlan), and
// each file is renamed over the one of its name. A kill at any moment leaves the old project (and
// temporary files the next start removes) or, once the plan is on the disk, the new one: the
// next start finishes the renames. 1 with the project under its new name, saved. 0 after one
// box naming the user's project file: a write failed (the project and its files are gone, the
// old files as they were), a file of the name is protected (the same), or a rename failed (the
// project is closed and the next start finishes the placement). The files of the name's old
// project the new one has none for (those of another channel count or layout beside its project
// file, store/ProjektOps.h HdProjektFilesBeside) go in the same placement once every new file is
// in place.
int PlaceTemporaryProjekt(ProjektInfo* project, const char* folder, const char* name);
// The channel files of a new project about to be written from front to back (an import under
// its temporary name) go onto the disk while they are written (platform/Riff.h MMWriteBehind),
// so that the placement's sync waits only for their last part.
void WriteProjektFilesBehind(ProjektInfo* project);

// Message ids of opening and importing.
inline constexpr int IdsWrongFileFormat = 61270;  // "Falsches Datei-Format!"
inline constexpr int IdsAiffNotInPlace = 627;
inline constexpr int IdsImportOverSource = 1564;
inline constexpr int IdsWhichKind = 10;           // "Welcher ProjektTyp?"
inline constexpr int IdsKindHd = 11;              // "HD-Wave-Projekt"
inline constexpr int IdsKindRam = 12;             // "RAM-Wave-Projekt"
inline constexpr int IdsOldFormat = 601;
inline constexpr int IdsOpen = 602;               // "Öffnen"
inline constexpr int IdsOpenReadOnly = 603;       // "Öffnen mit Schreibschutz"
inline constexpr int IdsOpenTwice = 61235;        // "Kann HD-Wave-Projekt nicht zweimal öffnen"
inline constexpr int IdsNameHdProjekt = 61271;    // "Namen für HD-Wave-Projekt festlegen..."
inline constexpr int IdsLoadIntoVip = 504;        // "Lade Dateien ins VIP"
