// Record targets and takes: preparing the wave projects a recording writes into, and finishing
// it: a discarded recording gives the targets back their lengths; a kept one becomes a take, a
// marker and a named range "Take%ld" in every target and, when the recording belongs to a VIP,
// objects on the recorded tracks (after cutting away what the take covers of the objects
// already there).
//
// A unit's targets are prepared once per recording, after the unit opened and before its
// buffers are queued; the recording is finished exactly once (FinishRecording clears the
// pending bit first).
//
// GUI thread only.
#pragma once

#include <cstdint>

#include "store/Export.h"

struct PlayListEntry;
struct ProjektInfo;
struct RU;

// A target of the running recording has PF_RECORDTARGET in its pi_ProjektFlags (store/Export.h).
// The background colour of a take object.
inline constexpr uint32_t TakeObjectColour = 0xB49373;

// The name (with extension) of the VIP a recording without a VIP creates for its takes when
// Flags has 0x400; the record dialog keeps it. The VIP goes into the VIP folder.
extern char RecordVipName[260];

// Prepares every target in use: checks an existing one (writable, not used twice, the width the
// 24-bit setting asks for, the storage kind of the unit) or creates a new one under the unit's
// ru_FileName, and positions the writer behind what each holds. project: the project the
// recording was started for (a VIP receives the takes as objects when Flags has 0x400). 1 / 0
// (after the message; nothing is queued then).
int CreateRecordFiles(RU* unit, ProjektInfo* project);
// Ends the unit's recording: keep 1 makes the take, 0 gives the targets their lengths back.
// The number of targets finished, 0 when nothing was pending.
int FinishRecording(RU* unit, int keep);
// The take at a punch-out.
void MakeTakes(RU* unit);
// Cuts the objects of n tracks from track t on out of the stretch a take covers: [a, a + e - b)
// in the VIP, with half a crossfade of overlap on either side when the VIP crossfades
// automatically.
void CutObjectsForTake(ProjektInfo* vip, int32_t t, int32_t n, int32_t a, int32_t b, int32_t e);

// "Take%ld" names: the number after "Take" (any letter case), else 0.
int32_t GetTakeNumber(const PlayListEntry* entry);
// The largest take number of the project's ranges, markers and (a VIP) objects.
int32_t HighestTakeNumber(ProjektInfo* project);
// Palette entry 20 + 16 x group + shade as a COLORREF (0 without a palette).
uint32_t GetPaletteColor(int32_t group, int32_t shade);
// The shade of the next take on a track: 0..15 in turn per track; tracks beyond the table take
// the last counter, so every take gets a valid shade.
int32_t NextTakeShade(int32_t track);
void ResetTakeShades();

void ClearRecordTargetFlags();
// Removes every take range that reaches to or beyond its project's length.
void RemoveStaleTakeRanges();
// The file name of a VIP track's record project: the track's record name with "24" and "M" as
// the 24-bit setting and the channel count ask, and ".HDP" (hard disk) or ".RAP".
void MakeTrackRecordName(ProjektInfo* vip, char* out, int32_t track, uint32_t flags, int stereo);
// Whether a new record project of the name (with extension) would meet files of an earlier one
// in the folder: its project file or a data file of it. A new record project never takes such a
// name; it gets "_2", "_3", ... until the name is free.
bool RecordNameTaken(const char* folder, const char* name);
int32_t CountVipObjects(ProjektInfo* project);

inline constexpr int IdsRecordTargetTwice = 337;
inline constexpr int IdsTargetNot24Bit = 294;
inline constexpr int IdsTargetNot16Bit = 293;
inline constexpr int IdsNoNewProjekt = 61240;
inline constexpr int IdsModeMismatchChannels = 61418;
inline constexpr int IdsModeMismatchStorage = 61420;
inline constexpr int IdsNewProjektButton = 61419;
inline constexpr int IdsRecordUndo = 563;
inline constexpr int IdsPunchUndo = 578;
