// Placing new objects into a VIP: the channels of the current wave project as objects on
// consecutive tracks, and the shifted duplicate of the selected objects.
//
// GUI thread only.
#pragma once

#include <cstdint>

struct PlayListEntry;
struct ProjektInfo;

// Places the channels of the store's current wave project (sb_ActiveProjekt) as objects on
// consecutive tracks of the VIP from firstTrack on, all starting at `position`. Each object
// plays the source's current named range (with its name), or else the source's range (named
// `name`, or the source's file name when that is empty). colour goes into pl_Colour, value
// into pl_ForeColor. New objects get the default fades when the VIP's auto-crossfade is on; a
// VIP whose new objects end beyond it grows to 5/4 of the last end. The last object made, or
// null (messages 61390 not a VIP, 61236 no current wave project, 1601 the clip itself).
PlayListEntry* InsertClipIntoVIP(ProjektInfo* vip, int32_t position, int32_t firstTrack, uint32_t colour,
                                 int32_t value, uint32_t objectFlags, const char* name, int redraw);

// The store's open-into-VIP hook: InsertClipIntoVIP with no flags, no name and a redraw; 1 when
// an object was made.
int InsertClipIntoVIPHook(ProjektInfo* vip, int32_t position, int32_t track, uint32_t colour,
                          uint32_t value);

// The project window's drop of a wave range onto a VIP track: the source becomes the current
// wave project and its range goes in with InsertClipIntoVIP at the drop point, colour and value
// as the drop gives them. 1 when an object was made.
int InsertWaveRangeIntoVip(ProjektInfo* source, ProjektInfo* vip, int32_t position, int32_t track,
                           uint32_t colour, uint32_t value);

// Command 33132 on a VIP: every selected object is copied, the copy moved by a fifth of the
// longest selected object, and only the copies stay selected; one undo step (548). When the
// object records run out the copies made so far are taken out again and the selection is as it
// was. 1 when copies were made, 0 when nothing was selected or the records ran out.
int DuplicateSelectedObjectsShifted(ProjektInfo* vip);

// The colour (red in the low byte, then green and blue) of a new object named after the file.
uint32_t ObjectColorFromName(const char* path);

// Auto-crossfade switch of a VIP (33049 on, 33051 off, 33050 toggles); nothing is redrawn.
void SetAutoCrossfade(ProjektInfo* vip, int32_t mode);

inline constexpr int IdsOnlyForVip = 61390;
inline constexpr int IdsNoActiveProjekt = 61236;
inline constexpr int IdsClipNotIntoVip = 1601;
