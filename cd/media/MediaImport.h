// Media import: the sound of any file the media layer decodes (platform/MediaDecoder.h) becomes
// a new hard-disk wave project (file type 104, FT_MEDIA).
//
// The store's detection asks CanImportMedia for a file none of its own readers knows; the
// store's audio import hands such a file to ImportMediaFileEntry. Both reach this library
// through the store's open-file hooks (installed in app/Wiring.cpp).
//
// The project keeps the decoder's own PCM form: 16-bit, or 8-bit (stored signed) for 8-bit
// sources; mono as one channel record, stereo as one interleaved stereo record in a WAV file.
// Its length is what the decoder delivers, whatever the container claimed: a duration is an
// estimate for MP3 and a missing one for streams, so the project grows while the samples come
// and takes the decoded length at the end. Escape (ContinueFlag) stops the import and leaves
// what was read so far. GUI thread only.
#pragma once

#include <cstdint>

struct ProjektInfo;

// 1 when the media layer opens the file and decodes sound from it.
int CanImportMedia(const char* path);
// The name patterns of the compressed sound and video files the media layer reads, for the
// filters of the open and import dialogs: "*.mp3;*.flac;..." (the program's own WAV, AIFF and
// raw readers are not among them).
const char* MediaImportPatterns();
// Asks for the project's name and imports the file into a new hard-disk wave project; the
// project, or null when the file does not decode or the user cancelled.
ProjektInfo* ImportMediaFile(const char* path);
ProjektInfo* ImportMediaFileEntry(const char* path);

// Imports into a hard-disk wave project whose ".HDP" path is given (its WAV file beside it),
// without asking: the project is made under a temporary name and takes the place of the files
// of that name only once it is whole (store/OpenFiles.h PlaceTemporaryProjekt), so a failure or
// a kill leaves the old project there. The project, or null after one box (the file does not
// decode, or a write failed: then naming the project file).
ProjektInfo* ImportMediaFileAs(const char* path, const char* projectPath, int showWindow);

// A project whose samples were just written in: one display showing all of it, the overview
// built for its length.
void ShowImportedWhole(ProjektInfo* project);

// Message ids.
inline constexpr int IdsMediaSameName = 1564;      // "WAV-Dateien können nicht unter dem gleichen Namen ..."
inline constexpr int IdsMediaNameTitle = 61271;    // "Namen für HD-Wave-Projekt festlegen..."
inline constexpr int IdsMediaHdpFilter = 61262;    // "HD-Wave-Projekte (*.hdp)|*.hdp|..."
inline constexpr int IdsMediaExists = 607;         // "Das Projekt\n%s\nexistiert bereits! ..."
