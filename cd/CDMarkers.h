#pragma once
// CD markers and the project's video link, as the store needs them.
//
// CD markers are ordinary markers (the marker role of PlayListEntry in a
// project's pi_Markers, sorted by position) whose flags carry the CD bits: a CD
// track start (0x200), a subindex (0x400) or a pause (0x800). Their CD track
// number lives in pl_Top and a subindex marker's running subindex in pl_Bottom;
// only RenumberCDMarkers writes them. GUI thread only.

#include <cstdint>

// The flag tests and the count of CD markers (IsCDTrackMarker, CountCDMarkers, ...) are the
// store's (store/PlayList.h), and so is IsCDTocVip (store/Projekt.h).
#include "store/PlayList.h"
#include "store/Projekt.h"

struct PlayListEntry;
struct ProjektInfo;
// Numbers the CD track markers 1, 2, ... in list order and gives each subindex
// marker its track's number and a subindex counting from 1 within the track
// (subindex markers before the first track get track 0). Pause markers are not
// numbered. Returns the number of markers.
int32_t RenumberCDMarkers(ProjektInfo* project);

// pi_VideoFlags bit: the linked video is open.
inline constexpr uint32_t kVideoOpen = 0x4;
// Closes the project's linked video when it is open and clears the bit.
void CloseProjectVideo(ProjektInfo* project);

// The CD library's part in a project's life: renumbering after marker changes, closing the
// video of a deleted project. app/ registers it (RegisterProjektParticipant).
class ProjektParticipant;
ProjektParticipant& CdProjektParticipant();

// The marker operations of the "CD" menu ------------------------------------------------------
// Kinds of SetCDMarker.
enum : int { kCDTrack = 0, kCDSubIndex = 1, kCDPause = 2 };
// The attribute bits of a CD track marker (CURSOR_COPYPROT, ...) are the store's (PlayList.h).

// The operations tell the project's windows what changed (store/ProjektViews.h): the markers,
// the range when the cursor moved to a new marker, the whole window when the first CD marker
// came or the last one went.

// The whole number of CD frames (75 a second) below the position at the project's rate, back
// in samples; never below 0.
int32_t SnapToCDFrame(const ProjektInfo* project, int32_t position);
// The first marker at exactly that position; null for a null project.
PlayListEntry* FindMarkerAt(const ProjektInfo* project, int32_t position);
// Sets a CD track (kCDTrack), subindex or pause marker at the position (snapped; while the
// project plays, at the snapped play position). A track marker within 3999 ms of the start
// goes to 0; a later one first gets a track marker at 0 unless a marker stands there.
// Returns the name, or null when nothing was set (refusals show no message of their own;
// the 4-second rule tells the user unless `internal`).
const char* SetCDMarker(ProjektInfo* project, int kind, const char* name, int32_t position, int internal);
// Removes the CD marker at the cursor; 1 when one was removed.
int DeleteCDMarker(ProjektInfo* project);
// Removes every CD marker (no undo step). The number removed.
int RemoveAllCDMarkers(ProjektInfo* project);
// A track marker at the start of every object of the first track unless one stands there.
int SetTrackMarkersAtObjects(ProjektInfo* project);
// 1 when `position` keeps more than 4 s from every track marker but `except`; otherwise
// 0, with string 185 when `tell`.
int CheckTrackMarkerSpacing(ProjektInfo* project, const PlayListEntry* except, int32_t position, int tell);
// 1 when every track and subindex marker lies at least 4 s after the previous one; otherwise
// 0 after message 628 or 629 for the first that does not.
int CheckCDMarkerDistance(ProjektInfo* project);

// Dragging a whole CD track in a one-track stereo VIP.
int BeginCDTrackDrag(ProjektInfo* project, int32_t position);
int32_t DistanceToCDTrackMarker(ProjektInfo* project, int32_t position);
int EndCDTrackDrag(ProjektInfo* project, int32_t drop);
// Where the clip of [start, end] lands when dropped at `drop`: drop less the stretch's length
// when it lies after the start. -1 when the drop changes nothing.
int32_t CDTrackDropPoint(int32_t start, int32_t end, int32_t drop);
// 1 while a CD track is being moved (the edit operations read it).
extern int32_t CDTrackMoving;
// A catalog text the reader accepts: empty, or 1 to 13 digits.
bool IsValidCatalog(const char* text);
