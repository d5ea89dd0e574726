#pragma once
// The plug-in host: installed LV2 plug-ins, effect chains of them, and their stored forms.
//
// DxHost is the one host record of the program run: the installed list (DxPlugInInfo records,
// plug-ins addressed everywhere by their 1-based number), the registry of live chains, the
// snapshots in memory and the two snapshot slots (slot 1 the chain copied in a chain window,
// slot 2 the working copy used to copy a chain into another slot and to rebuild a chain for a
// new format), the slot the plug-in menu was last opened for, and the log switches.
//
// A DxChain (the effect chain) is an ordered row of plug-ins between our own source and our own
// renderer: the source converts the caller's samples (16-bit or float, interleaved) into float
// planes, each playing plug-in processes them in chain order, and the renderer converts the
// result back (clipping to 16 bits). Chains live in owner slots: a VIP track's MixTrack
// (mt_Chain), the master and the two FX buses in the VIP's MixMaster, and the offline dialog's
// slot. Mono plug-ins run on stereo chains as two instances; a plug-in whose channels fit the
// chain neither way is removed with the type-conflict message.
//
// Everything runs on the GUI thread. ProcessChainBuffer is the real-time path: it neither
// allocates nor locks; instances and work buffers are made when a plug-in is inserted or the
// chain's format is computed.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct DxChain;
struct MixTrack;
struct Lv2Instance;
struct MixMaster;
struct ProjektInfo;
struct SampleInfo;
using DxEffectChain = DxChain;

// One installed plug-in. The id is derived from the plug-in's URI; it stands where a chain
// record keeps the plug-in's class identifier.
struct DxPlugInInfo {
    char pi_Name[128];
    uint8_t pi_Clsid[16];
    int32_t pi_Number;
};
static_assert(sizeof(DxPlugInInfo) == 148);

// What a chain window and a property window do when the host changes something under them;
// the windows (effects/ui) implement it, the chain only holds the pointer.
class DxChainWindow {
public:
    virtual ~DxChainWindow() = default;
    virtual void RefillInstalledList() = 0;
    virtual void EnablePaste(bool on) = 0;
    // The chain goes: the window must let go of it and close.
    virtual void ChainDestroyed() = 0;
};

class DxPropertyWindow {
public:
    virtual ~DxPropertyWindow() = default;
    // The window's placement (11 32-bit fields, a window placement's shape) and closing it.
    virtual std::array<int32_t, 11> Placement() const = 0;
    virtual void Close() = 0;
};

struct DxSnapshot {
    ProjektInfo* sn_Project;
    std::vector<uint8_t> sn_Memory;  // the snapshot's bytes (CLSID, placement, play state, S, state)...
};

struct DxHostRecord {
    int32_t PlugInCount;                   // N + 1; 0 before the first list
    std::vector<DxPlugInInfo> List;
    std::vector<std::string> Uris;         // beside List
    std::vector<DxSnapshot*> Snapshots;
    std::vector<DxChain*> Chains;
    DxChain** MenuSlot;
    int32_t MenuOwnerKind;
    DxSnapshot* Slot1;
    DxSnapshot* Slot2;
    DxSnapshot* LastOffline;               // the offline dialog's chain as it was left last
    char LogPath[260];
    int32_t Logging;
    int32_t ImmObjectStart;
};
extern DxHostRecord DxHost;

// Chain modes and owner kinds.
enum : int32_t { DX_REALTIME = 1, DX_OFFLINE = 2, DX_OFFLINE_TEST = 3 };
enum : int32_t { DX_OWNER_TRACK = 1, DX_OWNER_MASTER = 2, DX_OWNER_BUS = 3, DX_OWNER_OFFLINE = 4 };
// Play states of a plug-in.
enum : int32_t { DX_PLAYING = 1, DX_SOLO = 2, DX_MUTED = 3 };

struct DxChainFilter {
    char cf_Name[128];
    uint8_t cf_Clsid[16];
    int32_t cf_Position;
    uint64_t cf_StateSize;           // the state's size when the plug-in entered the chain
    int32_t cf_PageCount;            // pages of its property window, 1 initially
    int32_t cf_CurrentPage;
    DxChain* cf_Owner;
    int32_t cf_PlayState;
    bool cf_HasPlacement;
    std::array<int32_t, 11> cf_Placement;
    DxPropertyWindow* cf_PropertyWindow;
    Lv2Instance* cf_Instance[2];     // two for a mono plug-in on a stereo chain
    int32_t cf_Instances;
    int32_t cf_Ins, cf_Outs;         // its audio ports
    bool cf_Connected;               // part of the running row (playing or solo)
};

struct DxWaveFormat {
    int16_t wf_Tag;                  // 1 PCM, 3 IEEE float
    int16_t wf_Channels;
    int32_t wf_Rate;
    int32_t wf_AvgBytes;
    int16_t wf_BlockAlign;
    int16_t wf_Bits;
    int16_t wf_Extra;
};

struct DxChain {
    std::vector<DxChainFilter*> dc_PlugIns;
    int32_t dc_Mode;
    int32_t dc_BufferSeen;           // "StudioBuffer" when the format was computed
    int32_t dc_BufferBytes;
    int32_t dc_PrecisionSeen;        // 1 16-bit, 2 float
    int32_t dc_OwnerKind;
    ProjektInfo* dc_Project;
    DxWaveFormat dc_Format;
    int16_t dc_SourceBits;
    int32_t dc_MenuValue;            // 1: "No Effect"
    int32_t dc_Paused;
    int32_t dc_SoloMode;             // 2 while one plug-in is solo
    DxChain** dc_Slot;
    int32_t dc_Convert;
    int32_t dc_Expected, dc_Sync;
    bool dc_HasPlacement;
    std::array<int32_t, 11> dc_Placement;
    DxSnapshot* dc_Snapshot;
    DxChainWindow* dc_Window;
    uint64_t dc_StateTotal;          // 128 + Σ (state size + 200)
    int32_t dc_Running;
    bool dc_Primed;                  // the priming buffer has passed since the last run
    int32_t dc_WorkFrames;           // frames per plane of the work buffers
    std::vector<float> dc_Work;      // 2 × 2 planes of dc_WorkFrames floats
};

// Host --------------------------------------------------------------------------------------

// Start-up and shut-down with the main frame: the switches from section "DirectX", the lilv
// world and the installed list; at shut-down the switches are written back and the snapshots
// and the offline chain freed. The lilv world and the installed list are made when a plug-in
// is first asked for (the list's accessors below), not at start-up.
void StartPlugInHost();
// Scans the installed plug-ins now when StartPlugInHost left it for later (before a bundle is
// added to the world).
void EnsurePlugInList();
// Whether the installed plug-ins have been scanned (test seam for the deferred scan).
bool PlugInListScanned();
void StopPlugInHost();
// Frees what StopPlugInHost frees when the offline chain exists (set by the offline editor).
extern DxChain* DxOfflineChain;

int32_t GetPlugInCount();
int GetPlugInName(int32_t n, char* buffer, size_t size);
int GetPlugInClsid(int32_t n, uint8_t clsid[16]);
const std::string& GetPlugInUri(int32_t n);
// 1 for the null id, n + 1 for plug-in n; 0 for an id that is not listed.
int32_t FindPlugInByClsid(const uint8_t clsid[16]);
void BuildPlugInList();
void FreePlugInList();
void RebuildPlugInList();
// Rebuilds the list and lets every chain window refill its installed list.
void RefreshPlugInLists();

void DxLog(const char* text);
void DxLogResult(int ok);
void DxLogCode(int ok, unsigned long number);
void SetLogging(int on);
void DxError(const char* text);

// Chains ------------------------------------------------------------------------------------

DxChain* CreateEffectChain(DxChain** slot, ProjektInfo* project, int32_t mode, int32_t ownerKind);
void DestroyEffectChain(DxChain** slot, int closeWindow);
// 0 on success; nonzero when it failed or a plug-in was removed for a type conflict.
int InsertPlugIn(DxChain* chain, int32_t after, int32_t index);
int RemovePlugIn(DxChain* chain, int32_t position, int reconnect);
void RemoveAllPlugIns(DxChain* chain);
int ReconnectChain(DxChain* chain);
void SoloPlugIn(DxChain* chain, int32_t position);
void MutePlugIn(DxChain* chain, int32_t position);
void SetPlugInPlayState(DxChain* chain, int32_t position, int32_t state);
int RunEffectChain(DxChain* chain);
void StopEffectChain(DxChain* chain);
int PauseEffectChain(DxChain* chain);
void ResumeEffectChain(DxChain* chain);
void ComputeChainFormat(DxChain* chain);
void RefreshChainFormat(DxChain* chain);
int CopyEffectChain(ProjektInfo* project, DxChain* source, DxChain** target);
void DeleteTrackChain(SampleInfo* track);
DxChainFilter* ChainPlugIn(DxChain* chain, int32_t position);
int32_t ChainPlugInCount(const DxChain* chain);

// Processing --------------------------------------------------------------------------------

// The real-time path on `bytes` bytes of the mix format (16-bit or float), interleaved by the
// chain's channels; a mono chain on a lane of a stereo buffer takes every second sample.
void ProcessChainBuffer(void* buffer, int32_t bytes, DxChain* chain);
// Same, for a buffer whose frames are `stride` samples apart (2 for a mono lane of a stereo mix).
void ProcessChainLane(void* buffer, int32_t bytes, int32_t stride, DxChain* chain);
void CheckChainSync(DxChain* chain);
// Runs `frames` interleaved float frames in the plug-ins' scale through the playing plug-ins
// (offline and the tests); no allocation when frames fit the work buffers.
void ProcessChainFloats(DxChain* chain, float* interleaved, int32_t frames);
// The frames by which the chain's output follows its input: the delays its playing plug-ins
// reported at their last run, added up (they run one after the other).
int32_t ChainLatency(const DxChain* chain);
// The same delay asked without running the chain's own instances: each connected plug-in that has
// a latency port gets a throw-away instance with its state, which runs one silent frame and says
// its delay. The chain's instances keep the state they have, so a range run through them next
// starts as a fresh run does.
int32_t ProbeChainLatency(const DxChain* chain);
// Delay compensation for a render of a VIP (its bounce), called once its chains run (their
// plug-ins say how late they are only after a run): every track is delayed by what its chain
// lacks of the latest track chain's latency, so the tracks stay together, and the
// result is how late the whole mix comes out (that latency and the master chain's); the caller
// drops that many frames at the start and mixes as many more at the end. ReleaseChainDelays
// takes the added delays away again.
int32_t AlignProjectChains(ProjektInfo* project);
void ReleaseChainDelays();
// The track strip delays a track's lane (n frames of `channels` values, frames two values apart)
// by what AlignProjectChains gave it, right behind its chain.
bool TrackDelaysActive();
void DelayTrackLane(const MixTrack* track, float* lane, int32_t n, int32_t channels);
void DelayTrackLane(const MixTrack* track, int16_t* lane, int32_t n, int32_t channels);

void StartProjectChains(ProjektInfo* project);
void StopProjectChains(ProjektInfo* project);
// Destroys the chains of every track and of the VIP's own master and buses.
void DestroyProjectChains(ProjektInfo* project);
// After the internal precision was set: one message when any VIP holds a real-time chain.
void WarnPlugInsOnPrecisionChange();
inline constexpr int IdsPlugInPrecisionWarning = 65682;
extern int32_t ChainsStarted;

// Chain records and snapshots ----------------------------------------------------------------

inline constexpr size_t kChainEntryHead = 152;  // name 128, id 16, S 8
inline constexpr char kChainEndText[] = "END_OF_FILTERGRAF";
// The chain record (entries and the end entry) as bytes.
std::vector<uint8_t> SaveEffectChain(DxChain* chain);
// Creates a chain in the slot and fills it from a record. 1 when the end entry was read; 0 when
// the record ended early (the plug-ins read until then stay). A plug-in that is not installed,
// or whose state does not load, is skipped; `skipped` counts them.
int LoadEffectChain(const uint8_t* bytes, size_t size, ProjektInfo* project, DxChain** slot, int32_t mode,
                    int32_t ownerKind, int32_t* skipped);

DxSnapshot* SnapshotChain(DxChain* chain);
void FreeChainSnapshot(DxSnapshot** slot);
void RestoreChainSnapshot(const DxSnapshot* snapshot, DxChain* chain);
void TakeChainSnapshot(DxChain* chain);
void StoreHostSnapshot(DxChain* chain, int which);
void RestoreHostSnapshot(DxChain* chain, int which);

// The windows' side of the host: effects/ui installs it (app/ wires it); without it, as in the
// core tests, a snapshot that says a property window was open opens none.
class DxWindowHost {
public:
    virtual ~DxWindowHost() = default;
    virtual void OpenPropertyWindow(DxChain* chain, int32_t position) = 0;
};
void SetDxWindowHost(DxWindowHost* host);
DxWindowHost* GetDxWindowHost();
