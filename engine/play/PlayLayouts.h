// Play layouts: which units of AOUTable a play uses and which of them is the master (the unit
// that carries the play clock and the cursor).
//
// Layout 0 plays through unit 0 alone (on the device of the setting PlayDevice); layout 1 gives
// every output device that a VIP's tracks are routed to a unit of its own; layout 2 plays a
// master unit plus AUX-send units. Units 0..n-1 belong to the n output devices; unit n is the
// virtual unit of AUX 1 and unit n+1 that of AUX 2: they have no device, and their buffers carry
// an AUX send into an effect bus.
//
// The tests that tie units to devices and tracks, and opening, preloading and starting the units
// of each layout. The AUX devices dialog that picks AuxDevice1 and AuxDevice2 is in engine/ui.
//
// GUI thread only.
#pragma once

#include <cstdint>

struct ProjektInfo;
struct PU;
struct SampleInfo;

enum : int32_t {
    LAYOUT_SINGLE = 0,
    LAYOUT_PER_TRACK = 1,
    LAYOUT_AUX = 2,
};

extern int32_t PlayLayout;

// The output devices that have a unit of their own: the device count of start-up, at most the
// table's size less the two AUX units.
int32_t OutputDeviceCount();

// A VIP's output routing (pi_OutputCount): 1 every track through the master, 2 every track on
// its own output device.
int32_t ProjektOutputRouting(const ProjektInfo* project);

// Sets PlayLayout for the project (null: unchanged).
void SelectPlayMode(ProjektInfo* project);
int ProjectUsesDevice(ProjektInfo* project, int32_t device);
int AuxSendOfDevice(int32_t device);
int DeviceInUse(int32_t device);
int IsVirtualAuxDevice(int32_t device);
int IsVirtualAuxUnit(const PU* unit);
// The unit that carries AUX 1 (which 0) or AUX 2 (which 1), or null.
PU* GetAuxAOU(int which);
// The master unit of the project's play, or null.
PU* GetActiveAOU(ProjektInfo* project);

// 1 when the track is mixed into the unit of device d (routing 1, or the track's own device).
int TrackPlaysOnUnit(ProjektInfo* project, SampleInfo* track, int32_t device);
// Layout 1: a unit for every device the project uses, the first of them the master; each opened
// and then each preloaded in table order. A failure closes every unit opened so far. 1 / 0.
int OpenUnitsPerTrack(ProjektInfo* project);
// Starts every unit the project uses, in table order (layouts 1 and 2).
void StartUnitsPerTrack(ProjektInfo* project);
// Layout 2: the master unit plus the AUX-send units, opened, then the non-AUX units preloaded and
// then the AUX units. A master device that is also an AUX device refuses (string 315). A failure
// closes every unit opened so far. 1 / 0.
int PrepareAuxPlay(ProjektInfo* project);

inline constexpr int IdsAuxDeviceClash = 315;
