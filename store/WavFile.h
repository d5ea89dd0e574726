#pragma once
// Writing a wave project as a WAV file.
//
// A wave project opened from a WAV file is saved back as that file, and the export
// commands write projects as WAV files. The writer takes the format from the
// project's first channel record (two mono records are interleaved into one stereo
// file), writes the samples in the channel files' own layout (8-bit unsigned, 16-bit,
// 24-bit packed, 32-bit float) and appends the metadata chunks (markers, loop, INFO
// texts, time signature). GUI thread only.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/Riff.h"

struct ProjektInfo;

// Writes the whole RIFF WAVE form into an open, empty file. 1; 0 after the message of
// a file error or a short write.
int WriteWaveFile(ProjektInfo* project, MMFile* file, const char* path);
// Opens the RIFF form of a new WAV file in `riff` and writes its format chunk; the caller writes
// the rest and ascends out of `riff`. 0 after the program's message for a failed write.
int BeginWaveFile(MMFile* file, const char* path, ChunkInfo* riff, uint16_t formatTag, uint16_t channels,
                  int32_t rate, int32_t bytesPerSample, int32_t bits);
// Writes back the project's dirty pages, creates the file and writes it (WriteFileWhole). 1 or 0.
int ExportWaveFile(const char* path, ProjektInfo* project, bool abortable = false,
                   const std::vector<std::string>& removals = {});
// Creates a file at path through `write` (given the open file and the target's name for its
// messages): written into a temporary file beside the target, which takes the target's name
// only when `write` gave 1 (and, when abortable, the user did not stop it: ContinueFlag 1). On
// 0 the temporary file goes and a file already at path is left as it was. A write the disk
// refuses is told in one box naming path (message 65720). `removals` are files of an old set
// that must not stand beside the new file (the project file of a WAV that is replaced): they go
// in the same step as the new file takes its name (store/Internal.h PlaceAsOneStep). 1 or 0.
int WriteFileWhole(const char* path, const std::function<int(MMFile*, const char*)>& write,
                   bool abortable = false, const std::vector<std::string>& removals = {});
// The last step of such a write: `whole` (the new file, complete and on the disk under a
// temporary name beside `name`) takes the name while `removals` go, as one placement; a failure
// is told in one box naming the user's file (or what the next start still has to put in place).
// 1 or 0.
int PlaceWholeFile(const std::string& whole, const char* name, const std::vector<std::string>& removals);
