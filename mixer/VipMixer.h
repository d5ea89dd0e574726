#pragma once
// The mixer of every VIP: its skinned-control tree (root, panels, one strip group per track)
// and its level meters, built when the VIP is created and freed when it is deleted. The mixer
// window (mixer/ui) shows the tree of one VIP at a time, the mixer VIP. The mixer holds no audio
// state: its controls write the VIP's track and master mix records, which the engine reads.
//
// GUI thread only.

#include <cstdint>
#include <memory>
#include <vector>

#include "mixer/LevelMeters.h"
#include "mixer/SCtrl.h"

struct ProjektInfo;

// What a track adds to its VIP's mixer: its strip group and its four meters.
struct TrackMixerState {
    SCtrl tm_Group;           // type 200
    int32_t tm_Built = 0;     // the group has its strip
    LedMeter tm_HeaderMeters[2];
    LedMeter tm_MixerMeters[2];
};

struct VipMixerState {
    ProjektInfo* vm_Project = nullptr;
    MixerRoot vm_Root{};
    SCtrl vm_LeftPanel{};     // 301
    SCtrl vm_Strips{};        // 300
    SCtrl vm_Master{};        // 303
    SCtrl vm_Right{};         // 302
    std::vector<std::unique_ptr<TrackMixerState>> vm_Tracks;
    std::vector<SCtrl*> vm_TrackGroups;
    LedMeter vm_MasterMeters[2];
    int32_t vm_MasterShown = 1;  // the master section is in the layout
};

// Sets up the mixer of a new project (end of CreateProjekt): an initialised root for every
// project, the whole mixer for a VIP.
void InitVipMixer(ProjektInfo* project);
// Closes the mixer window when it shows this project's mixer and frees the mixer.
void DeleteVipMixer(ProjektInfo* project);
// 1 while the project has a mixer (between the two calls above).
int HasVipMixer(const ProjektInfo* project);
VipMixerState* GetVipMixer(const ProjektInfo* project);
MixerRoot* GetMixerRoot(const ProjektInfo* project);
// The track state of position i, created on first use (tracks added after the mixer was built
// have meters but no strip). Null for a project without a mixer.
TrackMixerState* GetTrackMixer(ProjektInfo* project, int32_t i);

// The mixer window's side of the core: the open window (null when closed) and the VIP whose
// mixer it shows. The window lives in the mixer's ui library, which the program asks through
// the query it installs.
using OpenMixerWindowQuery = MixerWindowOps* (*)();
void SetOpenMixerWindowQuery(OpenMixerWindowQuery query);
OpenMixerWindowQuery InstalledOpenMixerWindowQuery();
MixerWindowOps* OpenMixerWindowOps();
ProjektInfo* GetMixerVip();
void SetMixerVip(ProjektInfo* project);
// 1 when the project's mixer is shown in the open window.
int IsMixerShown(const ProjektInfo* project);
// Sends the window showing the project's mixer away; 0 for a null project, else 1.
int CloseMixerWindow(ProjektInfo* project);
// A project became the current one: the open window shows its mixer (VIPs only).
void AttachMixerWindow(ProjektInfo* project);
// Makes the project's root the current root of the toolkit; its root or null.
MixerRoot* MakeMixerCurrent(ProjektInfo* project);

// The shared skin list of the skin folder, set up at program start.
SkinList& MixerSkins();
// Notes the skin folder (ending in '/') and initialises the shared skin list. Returns 1.
int InitSkinPath(const char* folder);
// Frees every bitmap of the shared skin list. Returns 1.
int FreeSkinBitmaps();

// The mixer's part in a project's life: mixer for a new project, freed with it. app/ registers
// it (store/ProjektParticipants.h).
class ProjektParticipant;
ProjektParticipant& MixerProjektParticipant();
