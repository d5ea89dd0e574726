// The media module: the media layer's FFmpeg side (decoding, encoding, video frames and the
// AVI remux) built as a module of its own, lib/zubrano/zubrano-ffmpeg.so, and loaded on first
// use. FFmpeg's libraries bring about a hundred shared libraries with them, whose relocated
// pages cost every running copy megabytes of memory; a session that only edits WAV files
// never loads them.
//
// The program calls the module through one table of entry points, built from these headers by
// the same build: MediaDecoder::Open, MediaEncoder::Create, VideoFrameReader::Open and the
// free functions of MediaDecoder.h and MediaEncoder.h forward to it. When the module (or an
// FFmpeg library it needs) cannot be loaded, they fail as they fail for an unreadable file
// (a null object, an empty list, -1), with the reason in their error text, and the user is
// told once (message 65003); WAV, AIFF and raw files never need the module.
//
// A loaded module stays loaded for the life of the process: the objects it made may outlive
// any caller. The loading itself is safe from any thread; the message goes through the UI
// bridge, so the first use should come from the GUI thread, as every caller's does.
#pragma once

#include "platform/MediaDecoder.h"
#include "platform/MediaEncoder.h"
#include "platform/VideoFrames.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

inline constexpr int IdsMediaModuleMissing = 65003; // "Die FFmpeg-Bibliothek ... lässt sich nicht laden"

// The module's file name, in lib/zubrano of an installation or of the build tree.
inline constexpr const char* MediaModuleFileName = "zubrano-ffmpeg.so";
// The symbol the module exports: ZubranoMediaModule below.
inline constexpr const char* MediaModuleEntryName = "ZubranoMediaModule";
// Raised whenever the table or the interfaces above change, so a module left over from another
// build is refused instead of called.
inline constexpr uint32_t MediaModuleVersion = 1;

struct MediaModuleTable {
    uint32_t mt_Size = sizeof(MediaModuleTable); // as the module was built
    uint32_t mt_Version = MediaModuleVersion;    // as the module was built
    std::unique_ptr<MediaDecoder> (*mt_OpenDecoder)(const std::string& path, std::string* error, bool wholeFile) = nullptr;
    std::unique_ptr<MediaEncoder> (*mt_CreateEncoder)(const std::string& path, const std::string& encoder,
                                                      const MediaEncoderFormat& output, int32_t channels,
                                                      int32_t rate, int32_t bits, std::string* error) = nullptr;
    std::unique_ptr<VideoFrameReader> (*mt_OpenVideo)(const std::string& path, std::string* error) = nullptr;
    std::vector<MediaEncoderEntry> (*mt_ListAudioEncoders)() = nullptr;
    std::vector<MediaEncoderFormat> (*mt_EncoderFormats)(const std::string& encoder, int32_t rate,
                                                         int32_t channels) = nullptr;
    std::string (*mt_EncoderFileExtension)(const std::string& encoder) = nullptr;
    int64_t (*mt_VideoLengthMs)(const std::string& path) = nullptr;
    std::string (*mt_RemuxVideoWithSound)(const std::string& videoPath, const std::string& wavPath,
                                          const std::string& outPath) = nullptr;
    int32_t (*mt_StreamCount)(const std::string& path) = nullptr;
};

// The module's entry point: its table (a static record, never freed). A program that links the
// module's code in (the fuzz targets) calls it directly and hands the table to UseMediaModule.
extern "C" const MediaModuleTable* ZubranoMediaModule();

// The module file that belongs to the program at `executable`: <prefix>/lib/zubrano beside
// <prefix>/bin, or lib/zubrano in the program's own folder (the build tree, whose test programs
// lie one folder below the program). "" when neither holds it.
std::string MediaModuleOf(const std::string& executable);

// Loads the module file at path and returns its table; null with the reason in *error when the
// file, an FFmpeg library it needs or its entry point is missing, or it is of another build.
const MediaModuleTable* LoadMediaModule(const std::string& path, std::string* error = nullptr);

// Whether the module is there: loads it when no load was tried yet, and tells the user nothing
// of a failure (the next media function that needs the module does). For a caller that asks
// about a file that may well need no module at all.
bool MediaModuleLoads();

// From now on the media functions call `table`. With null they load the module again on their
// next call: from `path` when one is given, else from beside the running program (else from the
// folder this build installs to); a failure is told anew.
// For a program that links the module in, and for tests.
void UseMediaModule(const MediaModuleTable* table, const std::string& path = {});
