#pragma once
// The CD preparations that change the project before its TOC is written.
//
// Original files: the fades and volume changes of the first two tracks of a VIP are rendered
// into the objects' own wave files, the objects and tracks become neutral, and the TOC names
// those files. Everything is rendered into a scratch project first; only when every stretch
// is ready are the source files changed, each as one journaled step, and a file that cannot
// be written puts back every file changed before it. So a failure leaves the VIP and all of
// its files as they were, and running the command again never renders a fade twice.
//
// Range bounce: a range of all tracks is mixed into one new wave project, which replaces the
// objects of the range as one object on the first track.
//
// GUI thread only, modal.

#include <cstdint>

struct ProjektInfo;

// Command 33173 (CD mode 1). 1 when the files were prepared and the TOC written, 0 after a
// refusal or failure (with its message).
int PrepareOriginalFilesCD(ProjektInfo* vip);

// Commands 33172 (16 bit) and 33267 (24 bit). 1 when the range became one object.
int BounceRangeToTrack(ProjektInfo* vip, int bits24);

inline constexpr int IdsUndoTrackBouncing = 575;      // "Trackbouncing"
inline constexpr int IdsOverlappingObjects = 198;
inline constexpr int IdsOnly16BitInRange = 289;
inline constexpr int IdsWideInRange = 290;
