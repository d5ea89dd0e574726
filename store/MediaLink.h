// The media link: a video, MIDI or wave file that plays along with a project, kept in the project
// record (pi_VideoFile, pi_VideoFlags, pi_VideoOffset, pi_VideoFactor), and once globally for
// recording, where it plays along with what is being recorded.
//
// The record here is data only: the players that open, cue and play a link are the CD and media
// library's (cd/media/VideoLink.h, cd/ui/MediaPlayer.h). The record dialog and the takes it keeps
// carry a link between a project and the global link. GUI thread only.
#pragma once

#include <cstdint>
#include <string>

struct ProjektInfo;

// Link flags.
enum : uint32_t {
    VL_PLAYALONG = 0x1,    // "Immer mitspielen"
    VL_RELOAD = 0x2,       // "Immer neu laden"
    VL_OPEN = 0x4,         // the player of the link is open
    VL_WINDOW = 0x8,       // show the video in a window of the program
    VL_NOSOUND = 0x10,     // play the video without its sound
    VL_VIDEOTRACK = 0x20,  // show the video track in the VIP
    VL_EDGEFRAMES = 0x40,  // show the frames at the range edges
};

// The global link (recording).
struct VideoLink {
    std::string vl_File;
    uint32_t vl_Flags = 0;
    int32_t vl_Offset = 0;    // samples
    double vl_Factor = 1.0;
};
VideoLink& GlobalVideoLink();

// Whether the global link plays along with a recording: a file is linked and "Immer mitspielen"
// is on.
bool MediaLinkOn();
// The record dialog opens with the project's link as the global link. The global player stays
// open only while it still plays the same file (a new file opens at the next cue).
void LoadMediaLink(const ProjektInfo* project);
// A kept take keeps the link it was recorded with: the global link's file, flags (without the
// open mark: the open player is the global link's), offset and factor go into the project,
// which then plays its range once.
void StoreMediaLink(ProjektInfo* project);
