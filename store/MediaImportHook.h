// The media import's entry as the store reaches it: a file of type 104 (FT_MEDIA, which only the
// media framework reads) becomes a new project through the library above that holds the media
// layer (cd/media/MediaImport.h), installed by the program's wiring (app/Wiring.cpp). Null: no media
// import, and the store says so. GUI thread only.
#pragma once

struct ProjektInfo;

// The file's sound as a new project, or null (the import has said why).
using MediaImportEntry = ProjektInfo* (*)(const char* path);
extern MediaImportEntry ImportMediaFileHook;
