// Codec export ("Wave mit &Codec...", 33518): a wave project's samples streamed as 16-bit (or
// 8-bit) PCM through a compressor the user chooses into a file.
//
// The compressors are the media layer's encoders (platform/MediaEncoder.h). The choice of
// compressor and output format comes from the selection and format dialogs (cd/ui/CodecDialogs.h)
// through a CodecChooser, so the export itself runs without windows in tests. "<None>" (no
// compressor) writes the PCM into a WAV file unchanged.
//
// The samples go out in blocks of 1000 bytes: two channel records interleaved left, right; one
// record's values in order (an interleaved stereo record is already in frame order); float
// records (24 and 32 bits) as value x 32767, truncated and limited to 16 bits; 8-bit records as
// stored value + 128. The file is written under a temporary name beside the target and renamed
// when complete, so an Escape or a failure leaves what was there before. GUI thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/MediaEncoder.h"

struct ProjektInfo;

// The PCM the project is streamed as.
struct CodecExportPcm {
    int32_t cp_Channels = 0;  // 2 for a project of two channel records, else the first record's
    int32_t cp_Bits = 0;      // 8, or 16 (also for 24- and 32-bit records)
    int32_t cp_SampleRate = 0;
    int32_t cp_BlockAlign = 0;
    // The extension (without the dot) of the file the user named: a compressor that writes
    // that kind of file is offered first.
    std::string cp_Extension;
};

// What the user chose: an encoder (empty: "<None>") and its output format.
struct CodecChoice {
    std::string cc_Encoder;
    MediaEncoderFormat cc_Format;
};
// Asks for the compressor and format for the PCM; false ends the export early (nothing written).
using CodecChooser = std::function<bool(const CodecExportPcm& pcm, CodecChoice& choice)>;

// The PCM form of a project's export.
CodecExportPcm CodecExportFormat(ProjektInfo* project);

// The formats of EncoderFormats that the encoder really takes for this PCM: each is tried once
// on a moment of silence in a scratch file (codecs that only take one rate or one channel,
// whatever their format list says, fail there). Empty encoder: none. Remembered per encoder and
// PCM form for the program's run.
std::vector<MediaEncoderFormat> EncodableFormats(const std::string& encoder, const CodecExportPcm& pcm);
// The machine's encoders with at least one encodable format for the PCM.
std::vector<MediaEncoderEntry> EncodableEncoders(const CodecExportPcm& pcm);

// The path the encoder's output is written to: path itself for "<None>" and the codecs a WAV
// file holds, else path with the extension of the codec's own container.
std::string CodecExportPath(const std::string& path, const std::string& encoder);

// Streams the project through the chosen compressor into path (CodecExportPath of it). 1 when the
// export ran (also when Escape stopped it: then nothing is written), 0 when the chooser refused
// or the file could not be written. *pcmBytes (when given) gets the PCM bytes handed to the
// encoder, *written the path of the file written ("" when none). With dropProjektFile a
// hard-disk project file of the written file's stem (a project played from the file that is
// replaced, which no longer fits it) goes in the same step as the new file takes its name.
int ExportToCodecFile(const char* path, ProjektInfo* project, const CodecChooser& choose,
                      int64_t* pcmBytes = nullptr, std::string* written = nullptr, bool dropProjektFile = false);

// The command: checks the project, asks for the file (title 61276, filter 61265, folder
// "ImportDirectory"), refuses the project's own WAV (1564), asks before replacing (607), then
// ExportToCodecFile. 1 after an export attempt or a cancelled file dialog, 0 when refused.
int ExportWithCodec(ProjektInfo* project, const CodecChooser& choose);

// Message ids.
inline constexpr int IdsCodecNotDeleted = 61260;
