// The video or MIDI link of a project: the file that plays along with it, where the video is
// cued when playback starts and sought when the range moves, and the video streams a VIP draws
// frames of along its time axis.
//
// The link lives in the project record (pi_VideoFile, pi_VideoFlags, pi_VideoOffset,
// pi_VideoFactor) and once globally for recording (GlobalVideoLink, store/MediaLink.h). The
// arithmetic of cueing and seeking and the layout of drawn frames are here; the dialog that
// edits a link is cd/ui/AviLinkDlg.h. GUI thread only.
#pragma once

#include <cstdint>
#include <string>

#include "store/MediaLink.h"

struct ProjektInfo;

// True when the name ends in ".AVI" (any case).
bool IsAviFile(const char* name);

// The time in ms a project's link is cued to when playback starts: the smaller range end (0 at or
// beyond the project's end) x factor + offset, in ms at the project's rate, plus 1 (the seek
// lands just inside the frame).
int32_t CueProjectVideoMs(const ProjektInfo* project);
// The time in ms a range change seeks the link to: as the cue, without the factor.
int32_t SeekVideoToRangeMs(const ProjektInfo* project);
// The time a recording cues the global link to.
int32_t CueRecordVideoMs(int32_t rate, int32_t position);

// The width in pixels of one drawn frame: frame width x (height / frame height) + 1, truncated.
int32_t VideoFrameWidth(int32_t frameWidth, int32_t frameHeight, int32_t height);

// The streams of a linked video that the project takes (at most two); "Too many Streams!" when
// the file has more, "LoadError" when it opens with none. The number taken, -1 when the file
// does not open.
int32_t CountProjectVideoStreams(const char* path, bool* tooMany = nullptr);
// Links an AVI to the project: counts its streams (with the messages above) and extends the
// project to the video's length. The number of streams taken.
int32_t OpenProjectVideo(ProjektInfo* project, const char* path);
// A project read from its file links its AVI again when the file can be opened (OpenProjectVideo,
// with its messages and the lengthening); a link to any other file, or to a file that is gone,
// waits for the player. The number of streams taken.
int32_t OpenLinkedVideoOfReadProject(ProjektInfo* project);
