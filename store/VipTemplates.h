// The twelve built-in VIP templates.
//
// Every new VIP is made from one of them: the template fixes the track count, whether the
// tracks are stereo tracks or left/right pairs of mono tracks, each track's storage flags and
// pan, the number of output channels of playback, and the channel count and storage flags of
// the record files that recording makes for the tracks. The table is built once at start-up
// (InitPrim) and never changes; a project keeps its template number and a pointer to its
// record (pi_Template, pi_TemplateRecord).
//
// GUI thread only (read by playback and recording, written only at start-up).
#pragma once

#include <cstdint>

inline constexpr int32_t kVipTemplateCount = 12;

struct VipTemplate {
    int32_t vt_Number;
    int32_t vt_Tracks;          // template 9: the new-VIP dialog gives its own count
    int32_t vt_OutputChannels;  // playback: 1 mono output, 2 stereo
    int32_t vt_RecordChannels;  // channels of a record file a track's recording makes
    uint32_t vt_RecordFlags;    // storage flags of that record file
};

// Fills the table; 1.
int InitVipTemplates();
// The record of template n, or null outside 0..11.
const VipTemplate* GetVipTemplate(int32_t n);

// Storage flags and pan of track `index` of template n: stereo templates 0x81 and the centre;
// the mono templates 0x801 / -32768 (left) for even and 0x1001 / 32767 (right) for odd tracks;
// template 11 and any other number 0 and 0.
uint32_t TemplateTrackFlags(int32_t n, int32_t index);
int32_t TemplateTrackPan(int32_t n, int32_t index);
// Templates 4, 5, 6, 7 and 9.
bool IsStereoTemplate(int32_t n);

// Both rules in the form of the store's GetTemplateTrack hook (replaces *flags, sets *pan); 1.
int GetTemplateTrack(int32_t n, int32_t index, uint32_t* flags, int32_t* pan);
