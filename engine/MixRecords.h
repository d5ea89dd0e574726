// The VIP master mix record, as far as the output units and the play layouts read it.
//
// Every VIP owns a master record (pi_MixMaster, made through the store's InitProjectMixer hook);
// CurrentMixMaster points at the one the mixer made current, or at NoProjectMixMaster when no
// VIP's master is current. The flag word says which AUX sends run and where they play, the
// chain pointers say which effect buses carry a plug-in chain (the plug-in host owns them).
//
// The track and master parameters proper, their defaults and the running state of the real-time
// mixer come with the mixer itself; until then a master record is its flags and chains.
//
// GUI thread only.
#pragma once

#include <cstdint>

struct DxChain;
struct ProjektInfo;

// Bits of mm_Flags read by the play layouts and the output units.
enum : uint32_t {
    MM_AUX1_ON = 0x200,
    MM_AUX2_ON = 0x400,
    MM_AUX1_OWNDEVICE = 0x4000,
    MM_AUX2_OWNDEVICE = 0x8000,
    MM_NO_MIXFILE = 0x10000, // the master mix is never written to a file
};

struct MixMaster {
    uint32_t mm_Flags;
    DxChain* mm_MasterChain;
    DxChain* mm_BusChain1; // AUX 1 return
    DxChain* mm_BusChain2; // AUX 2 return
};

extern MixMaster NoProjectMixMaster;
extern MixMaster* CurrentMixMaster; // never null

// Bit of pi_ProjektFlags: the VIP's "Mix in Datei" switch.
inline constexpr uint32_t PF_MIXTOFILE = 0x800;
// The VIP's "Mix in Datei" switch; 0 for a null project or a wave project.
int IsMixToFileOn(const ProjektInfo* project);

// Makes the VIP's mixer the current one (the project becomes current; its master record, when it
// has one, becomes CurrentMixMaster); a wave project or null keeps the master record.
void LoadProjectMixer(ProjektInfo* project);

// Before a VIP is freed: a master record about to go stops being the current one.
void FreeProjectMixer(ProjektInfo* project);

// Registers the engine's services the store calls through its hooks (LoadProjectMixer,
// FreeProjectMixer); start-up calls it once.
void InstallEngineStoreHooks();

// Clears the real-time mixer's per-play state before the first buffer of a play is filled.
// There is no running mixer state yet, so there is nothing to clear.
void ResetMixerRuntime();
