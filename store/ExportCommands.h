// The export commands of a wave project: a WAV file in the project's own format, headerless
// samples ("Dump") in a chosen byte order or sign, and the integer WAV export of float
// projects, which carries an "Afra" chunk.
//
// None of them changes the project. Every export is written into a temporary file beside the
// target and takes the target's name only when it is complete: a full disk or an Escape leaves
// a file that was there before as it was, and no partial file.
//
// GUI thread only.
#pragma once

#include <cstdint>

#include "platform/Riff.h"

struct ProjektInfo;

// Message and dialog ids.
inline constexpr int IdsExportOnly8or16 = 61219;     // "Export nur mit 8- oder 16-Bit-Projekten"
inline constexpr int IdsExportOnlyMonoStereo = 61220; // "Export nur mit Mono- oder Stereo-Projekten"
inline constexpr int IdsExportTitle = 61276;          // "Projekt exportieren..."
inline constexpr int IdsExportFilter = 61265;         // "WAV-Dateien (*.wav)|*.wav|..."
inline constexpr int IdsExportOwnWav = 1564;          // the project's own WAV name
inline constexpr int IdsExportExists = 607;           // "Das Projekt\n%s\nexistiert bereits!..."
inline constexpr int IdsExportOverwrite = 333;        // "Überschreiben"

// Whether a file may be written under `path`: none is there, or the user chose "Überschreiben"
// in the question (607) that names it. Every command that writes a whole file under a name the
// user chose asks through this before it writes.
bool MayReplaceFile(const char* path);

// The "Afra" chunk of the integer export of float projects: 12 bytes, little-endian.
struct AfraChunk {
    uint16_t af_Version;     // 5
    uint8_t af_Kind;         // 6
    uint8_t af_Spare;        // 0
    uint32_t af_DataBytes;   // length x bytes per sample x channels
    uint32_t af_Reserved;    // 0
};
static_assert(sizeof(AfraChunk) == 12, "the Afra chunk is a 12-byte image");

// The layout question of the raw export ("Exportformat"), installed with the program's windows
// (app/Wiring.cpp): for a project of `bits` bits the chosen index (16 bits: 0 little-endian,
// 1 big-endian; 8 bits: 0 "0...255", 1 "-128...127"), or -1 when cancelled. Null: cancelled.
using RawExportLayoutQuestion = int32_t (*)(int32_t bits);
extern RawExportLayoutQuestion AskRawExportLayout;

// 33003: the project as a WAV file in its own format. path null asks for the file. 1 or 0.
int ExportWavCommand(ProjektInfo* project, const char* path);
// 33004: the samples without a header in the layout the user picks ("Exportformat"). path
// null asks for the file. 1 or 0.
int ExportRawCommand(ProjektInfo* project, const char* path);
// 33509, 33510, 33511: a float project as a 16-, 20- or 24-bit integer WAV file with the
// "Afra" chunk. path null asks for the file. 1 or 0.
int ExportFloatWavCommand(ProjektInfo* project, int32_t bits, const char* path = nullptr);

// The raw layout mode (store/Conv.h SLM_*) for the project and the dialog's choice: 16-bit
// projects 0 little-endian, 1 big-endian; 8-bit projects 0 unsigned, 1 signed. -1 when the
// project has other bits.
int32_t RawExportMode(const ProjektInfo* project, int32_t choice);
// Writes back the project's dirty pages and writes all its samples in the layout mode to a
// new file at path. 1, or 0 when the file cannot be made, a write failed or the user stopped.
int WriteRawFile(const char* path, ProjektInfo* project, int32_t mode);
// The RIFF WAVE form of the integer export of a float project into an open, empty file. 1 or 0.
int WriteWaveFileAfra(ProjektInfo* project, MMFile* file, const char* path, int32_t channels, int32_t bits);
// The float samples of the project's first record, converted to bits (16, 20 or 24) in
// bytesPerSample bytes each. 1 or 0 (a user's stop between blocks is no failure).
int WriteFloatSampleData(ProjektInfo* project, MMFile* file, int32_t bits, int32_t bytesPerSample, int32_t channels,
                         const char* path);
// One float sample (full scale 1.0) as the 16-bit export writes it: x x 32767, truncated
// toward zero and limited to the 16-bit range.
int16_t FloatToExport16(float x);
