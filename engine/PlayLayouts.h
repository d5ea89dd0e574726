// Play layouts: which units of AOUTable a play uses and which of them is the master (the unit
// that carries the play clock and the cursor).
//
// Layout 0 plays through unit 0 alone (on the device of the setting PlayDevice); layout 1 gives
// every output device that a VIP's tracks are routed to a unit of its own; layout 2 plays a
// master unit plus AUX-send units. Units 0..n-1 belong to the n output devices; unit n is the
// virtual unit of AUX 1 and unit n+1 that of AUX 2: they have no device, and their buffers carry
// an AUX send into an effect bus.
//
// Opening, preloading and starting the units of layouts 1 and 2 and the AUX devices dialog come
// with the multi-unit playback; what is here are the tests that tie units to devices.
//
// GUI thread only.
#pragma once

#include <cstdint>

struct ProjektInfo;
struct PU;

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
