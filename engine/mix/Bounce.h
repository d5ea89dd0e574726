// The track bounce: a VIP, or a range of it, mixed down without a device into a new hard-disk
// wave project (the internal mixdown of command 32960, the CD functions' mixdown to one file and
// their range bounce onto a track).
//
// Kinds: 0 the VIP up to the end of its last object, 1 the range (the whole project when it is
// empty), 2 the CD mixdown (like 0, at normal speed, at 44.1 kHz). "whole" covers the project's
// whole length whatever the kind. The target takes its storage and channel count from the VIP's
// template; stereo templates write one interleaved file, or two mono files when asked.
//
// GUI thread only, modal; Escape (with a window of the program in front) asks whether to stop.
#pragma once

#include <cstdint>

struct ProjektInfo;

// The new wave project, or null (cancelled, refused, or failed before any rendering).
ProjektInfo* TrackBounce(ProjektInfo* project, int whole, int twoMono, int kind, int recordFlag, int bits24);
ProjektInfo* DoTrackBounce(ProjektInfo* project, int whole, int twoMono, int kind, int recordFlag, int bits24);

// 1 when an object overlapping [from, to) plays 24- or 32-bit data.
int HasWideObjectsInRange(ProjektInfo* project, int32_t from, int32_t to);

// The path of the channel file of the last bounce (its name with ".WAV" in its folder).
extern char LastBounceFile[260];

// The running peak of 16-bit samples: the larger of the maximum and the negated minimum, both
// starting at the previous peak.
int32_t PeakOfSamples16(const int16_t* samples, int32_t count, int32_t previous);
// Templates whose bounce may be written as two mono files (left and right).
bool TemplateOffersTwoMono(int32_t templateNumber);

// Asks whether to go on when the drive of `folder` has less room than `bytes` + 1000 (question
// 61407, "Fortfahren" / "Abbruch"). 1 to go on (also when the drive does not answer), 0 refused.
int CheckDiskSpaceForProject(const char* folder, int64_t bytes);

inline constexpr int IdsDiskSpaceWarning = 61407;
inline constexpr int IdsDiskSpaceGoOn = 61247;
inline constexpr int IdsDiskSpaceStop = 61368;
inline constexpr int IdsBounceName = 61271;
inline constexpr int IdsBounceFilter = 61262;
inline constexpr int IdsMaxLevel = 61347;
inline constexpr int IdsAskStopBounce = 181;
inline constexpr int IdsStopBounce = 180;
inline constexpr int IdsGoOnBounce = 182;
