#pragma once
// The metadata that travels with a wave project in RIFF files.
//
// Markers become cue points ("cue ") with labels ("labl" in LIST "adtl"), labelled
// text entries ("ltxt") become named ranges when read, the current range is the
// loop of a sampler chunk ("smpl"), the nine project texts are RIFF INFO texts, and
// a 124-byte block "lpkt" carries the time signature. The WAV writer appends all of
// it behind the samples; the project-file writers append only INFO and "lpkt".
//
// Reading never reports: unknown chunks and tags are skipped, sizes are cut to the
// file, texts are read as UTF-8 when they are valid UTF-8 and as Windows-1252 when
// not. GUI thread only.

#include <cstdint>

#include "platform/Riff.h"

struct ProjektInfo;
struct PlayListEntry;

// The INFO tags of pi_InfoTexts, in slot order.
inline constexpr const char* kInfoTags[9] = {"INAM", "ICMT", "ISBJ", "IKEY", "ISFT",
                                             "IENG", "ITCH", "ICOP", "IART"};
// The longest INFO text or label read from a file, in bytes.
inline constexpr int32_t kMaxMetaTextBytes = 400;
inline constexpr int32_t kLpktBytes = 124;

// Appends the metadata chunks at the current position of an open RIFF form.
// withMarkers 1 writes "smpl", "cue " and LIST "adtl" first. 1, or 0 after the
// error's message.
int WriteWaveInfoChunks(ProjektInfo* project, MMFile* file, const char* path, int withMarkers);
// Rewinds and reads every known chunk of the file's RIFF WAVE form into the project.
// 0 when the file is no RIFF WAVE form (the project is left alone), else 1.
int ReadWaveInfoChunks(ProjektInfo* project, MMFile* file, const char* path);

// The current byte position of a file.
int64_t GetFilePos(MMFile* file);
// Fixes the size of a chunk created with its size open and ascends out of it
// (padding to even). The ascend result.
int32_t AscendChunk(MMFile* file, ChunkInfo* chunk, uint32_t flags);

// The project's INFO texts (slot 0..8). Setting null or "" deletes the text.
int SetInfoText(ProjektInfo* project, int index, const char* text);
void DeleteInfoText(ProjektInfo* project, int index);
void FreeInfoTexts(ProjektInfo* project);
// Writes one text as a sub-chunk: 0 and nothing for an absent or empty text, 1 when
// written, -1 on a write error (shown).
int WriteInfoSubChunk(MMFile* file, const char* text, FOURCC id);

PlayListEntry* FindCursorEntryByCueId(ProjektInfo* project, int32_t id);
PlayListEntry* FindRangeEntryByCueId(ProjektInfo* project, int32_t id);

// File bytes as UTF-8 text: kept when they are valid UTF-8, else read as
// Windows-1252. Stops at the first zero byte; out (size bytes) is always terminated
// and never ends in a cut character.
void FileTextToUtf8(const uint8_t* bytes, int32_t count, char* out, int32_t size);
