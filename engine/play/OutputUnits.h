// Output units: opening a unit of AOUTable for its kind of data, its buffer ring, preloading,
// starting, stopping, resetting, closing, and waiting for the device to give its buffers back.
//
// A unit goes closed -> (open) opened -> (PreLoadAOU) preloaded -> (StartAOU) running ->
// (StopAOU) stopped or (ResetAOU) reset -> (buffers back, CloseAOU) closed. Every open ends with
// OpenAOUDevice and AllocAOUBuffers; a failed open, allocation or preload closes the unit again,
// so a unit is either closed with nothing allocated or open with its whole ring.
//
// The ring: each send fills the buffer that just came back and writes the buffer filled on the
// send before (WaveInstance::wi_WriteHeader); the first send of buffer 0 writes nothing. After
// the preload every buffer but the last is in the paused device and the last one is filled and
// waiting; StartAOU lets the device run and the play cycle (engine/play/PlayCycle.h) keeps it turning.
//
// A unit with device -1 renders: it opens no device and has no headers or instances, but fills
// its data buffers all the same.
//
// Memory: headers and instances are memory type 14, data and work buffers type 13 with 1000
// spare bytes beyond their nominal size (kernels may overrun by a few frames). Data buffers are
// locked in memory while the unit owns them. The shared buffers (sb_Scratch, sb_ChannelBuffers)
// are allocated by the first unit that needs them and freed when no unit uses them any more.
//
// GUI thread only. The waits pump the driver's messages, so buffer-done messages are handled
// inside CloseAllAOU and ResetAllAOU.
#pragma once

#include <cstdint>

#include "platform/Driver.h"

struct MMFile;
struct ProjektInfo;
struct PU;

// 1: 16-bit output only; 2: try 32-bit, then 24-bit output. From bit 0x40 of the settings word
// Flags at start-up (set: 16-bit only).
extern int32_t OutputResolution;
void InitOutputResolution();

// Opens a unit for project playback or rendering (device -1). 1 / 0.
int OpenAOUForProject(PU* unit, ProjektInfo* project, int32_t device, DriverWindow window);
// Opens a 16-bit unit whose buffers an effect's real-time test fills (mode from the caller).
int OpenAOUForData(PU* unit, int32_t device, DriverWindow window, int32_t channels, int32_t count,
                   int32_t frames, int32_t rate, int32_t mode, ProjektInfo* project);
// Opens a unit that plays sample data from an open wave file: bytes of data at bits per sample
// from the file's current position. The unit owns the file from then on and closes it.
int OpenAOUForFileData(PU* unit, int32_t device, DriverWindow window, int32_t channels,
                       int32_t count, int32_t frames, int32_t rate, int32_t mode, int32_t bits,
                       MMFile* file, int64_t bytes);
// The two steps every open ends with.
int OpenAOUDevice(PU* unit);
int AllocAOUBuffers(PU* unit);

int PreLoadAOU(PU* unit);
int StartAOU(PU* unit);
void StopAOU(PU* unit);
void ResetAOU(PU* unit);
void CloseAOU(PU* unit);

// Over every unit the play layout uses.
void StopAllAOU(ProjektInfo* project);
void ResetAllAOU(ProjektInfo* project);
void CloseAllAOU();

// A status text of the running playback, emptied by ClearPlayStatus (which closing the units
// calls) unless another text took its pane.
void ShowPlayStatus(int pane, const char* text);
void ClearPlayStatus();

// 1 when no unit has buffers in its device.
int AllAOUBuffersBack();
// 1 when no unit is opened, preloaded or running and no stopped or reset unit still has buffers
// in its device (the main frame's timer then closes them all).
int AllAOUIdle();

// pu_Cursor of the project's active unit, 0 when none.
int32_t GetPlayPosition(ProjektInfo* project);

// Bytes of one data buffer (doubled for an AUX-send unit when OutputResolution is 2) and of the
// varispeed source buffer (twice pu_Bytes, four times for such an AUX unit).
int32_t AOUDataBytes(const PU* unit);
int32_t AOUWorkBytes(const PU* unit);

// Clears the load measurement; returns the milliseconds one buffer plays.
int32_t ResetAOULoad(PU* unit);

// The project's rate, stored in the project and every channel or track record / read back
// (1 without a project).
void SetProjectRate(ProjektInfo* project, int32_t rate);
int32_t GetProjectRate(const ProjektInfo* project);

// Texts of the units (the string table's German texts where they exist).
inline constexpr int IdsCannotPlayFormat = 61230;
inline constexpr int IdsCannotCloseDevice = 61358;
inline constexpr int IdsCannotOpenDevice = 61359;
inline constexpr int IdsPreloading = 61373;
inline constexpr const char* NotPreloadedText = "StartAOU: Unit is not PreLoaded";
