#pragma once
// CD markers and the project's video link, as the store needs them.
//
// CD markers are ordinary markers (the marker role of PlayListEntry in a
// project's pi_Markers, sorted by position) whose flags carry the CD bits: a CD
// track start (0x200), a subindex (0x400) or a pause (0x800). Their CD track
// number lives in pl_Top and a subindex marker's running subindex in pl_Bottom;
// only RenumberCDMarkers writes them. GUI thread only.

#include <cstdint>

struct PlayListEntry;
struct ProjektInfo;

// 1 when the marker's flags have the bit; 0 for a null marker.
int IsCDTrackMarker(const PlayListEntry* marker);
int IsCDSubIndexMarker(const PlayListEntry* marker);
int IsCDPauseMarker(const PlayListEntry* marker);
// The markers that are CD track, subindex or pause markers.
int32_t CountCDMarkers(const ProjektInfo* project);
// Numbers the CD track markers 1, 2, ... in list order and gives each subindex
// marker its track's number and a subindex counting from 1 within the track.
// Returns the number of markers.
int32_t RenumberCDMarkers(ProjektInfo* project);

// pi_VideoFlags bit: the linked video is open.
inline constexpr uint32_t kVideoOpen = 0x4;
// Closes the project's linked video when it is open and clears the bit.
void CloseProjectVideo(ProjektInfo* project);

// pi_VideoFlags bit: close the linked video when playback stops.
inline constexpr uint32_t kVideoCloseAfterPlay = 0x2;
// Stop / close the project's linked video device (null: the program's global linked video);
// nothing when no device is open. No video device is ever opened by this build.
void MCIStopVideo(ProjektInfo* project);
void MCICloseVideo(ProjektInfo* project);

// Registers the CD and media services the store calls through its hooks.
void InstallCdStoreHooks();
