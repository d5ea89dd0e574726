// Rendering without a device: the same units and the same buffer filler as playback, driven
// buffer after buffer by a render loop instead of the device, writing the result somewhere else:
// a WAV file, another project's sample record, or a pull stream of 16-bit stereo frames.
//
// BeginRender routes every track through the master, keeps the AUX sends off devices of their
// own and opens the units without devices; EndRender closes them and restores what BeginRender
// changed (the routing and the whole master flag word, so the AUX-send bits come back too).
//
// Renders into a file never present a partial result as the bounce: a short write ends the loop
// with failure, and the file is written under a temporary name that only replaces the target
// once everything was written.
//
// GUI thread only, modal: no device messages arrive meanwhile.
#pragma once

#include <cstdint>

struct MMFile;
struct ProjektInfo;

int BeginRender(ProjektInfo* project);
void EndRender(ProjektInfo* project);

// Renders the project's first `frames` frames (at most its length) as 16-bit frames into the
// open file at its position. 1, or 0 when a fill or a write failed.
int RenderProjectToFile(ProjektInfo* project, MMFile* file, const char* path, int32_t frames);
// A 16-bit PCM WAV file of the project's first `frames` frames (mono for a project of one
// channel or track record, else stereo). 1, or 0 after a file error or a failed render; path
// then keeps what it held before.
int WriteProjectAsWave(ProjektInfo* project, const char* path, int32_t frames);

// Renders the source VIP's range as 16-bit stereo frames into the target's first sample record
// (an interleaved stereo record) at frame `position`. 1 / 0 (an empty range: 0 and the
// range-needed message).
int RenderRangeToProject(ProjektInfo* source, ProjektInfo* target, int32_t position);

// The pull stream of a whole project for CD writing: 16-bit stereo frames in buffers of
// kRenderStreamFrames frames.
inline constexpr int32_t kRenderStreamFrames = 64000;
inline constexpr int32_t kRenderStreamBytes = kRenderStreamFrames * 4;
int BeginRenderStream(ProjektInfo* project);
// Copies `bytes` bytes of the stream into target, or skips them with a null target (the first
// skip after BeginRenderStream skips nothing). The bytes, or 0 after a failed fill.
int32_t ReadRenderStream(void* target, int32_t bytes);
int EndRenderStream();

inline constexpr int IdsBouncing = 61301;
