// The project files older versions wrote before the RIFF form: play lists ("ZELN" "PLAY") and
// three generations of VIP files ("ZELN" "VIP ", "VIP2", "VIP3"), and the 9476-byte project
// information record that ends them (and a legacy wave project). They are only read, never
// written: each opens as a new VIP whose objects play the wave projects the file names.
//
// The files are outside input: every count is checked against what a VIP can hold, the rate
// against what a file holds (1000 to 384000 Hz), and every record's size and count against the
// file's size before anything opens; a damaged file is refused whole with "Falsches
// Datei-Format!". A read that still fails half-way (the disk) closes the VIP made so far and the
// sources it opened: a refused file leaves no project behind. Little-endian throughout. GUI
// thread only.
#pragma once

#include <cstdint>

#include "platform/Riff.h"

struct ProjektInfo;

inline constexpr int32_t kOldProjectInfoBytes = 9476;
inline constexpr int32_t kPlayListObjectBytes = 344;
inline constexpr int32_t kOldVipHeaderBytes = 36;
inline constexpr int32_t kOldVipObjectBytes = 106;

// Reads the old project information record at the file's position. With a target only its
// project flags and its two times go into the target; without one the record is applied to the
// project (metre, tempo, grid, views, flags, video link, times, the VIP's output count; the video
// factor becomes 1.0; the mixer's layout does not change). 1, or 0 after a short read.
int ReadProjectInfo(ProjektInfo* project, MMFile* file, const char* path, ProjektInfo* target);

// The readers, called with the file just behind its eight tag bytes. The new VIP or null.
ProjektInfo* ReadOldPlayList(const char* path, MMFile* file, int showWindow);
ProjektInfo* ReadOldVip(const char* path, MMFile* file, int showWindow);

// The VIP template a play list of `tracks` tracks opens with (1 -> 0, 2 -> 1, 4 -> 2, 8 -> 3;
// another count: template 9, which takes any count).
int32_t PlayListTemplate(int32_t tracks);
