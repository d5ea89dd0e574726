#pragma once
// Offline plug-in processing: effect code 38 applies the offline chain (built in the chain
// dialog, effects/ui/PlugInDialog.h) to a range of a wave project, or to the sources of the
// selected VIP objects, block by block; the dialog's test plays the range through the chain
// (unit mode 37), its preview renders through the launcher.
//
// The offline chain lives in DxOfflineChain (engine/plugins/PlugInChain.h) from one opening of the
// dialog to the next, or to shut-down; the last chain the dialog was left with is kept as a
// snapshot (DxHost.LastOffline) that the next opening restores. GUI thread only.

#include <cstdint>

struct DxSnapshot;
struct EffectRun;
struct PU;
struct ProjektInfo;
struct PlayListEntry;

inline constexpr int32_t kDxBlockFrames = 8192;
inline constexpr uint32_t kDxCopyBit = 0x200000;
inline constexpr int IdsDxLongName = 524;    // "Plug-In (DirectX)"
inline constexpr int IdsDxProgress = 619;    // "Beim DirectX Plug-In berechnen..."

extern int32_t DxDialogResult;

// The dialog's first and last steps around its modal run (the dialog itself is effects/ui's):
// BeginOfflineEdit logs, destroys an earlier offline chain and creates the new one (mode 2,
// owner kind 4); EndOfflineEdit logs the way the dialog ended and gives the runner's result
// (1 when OK left plug-ins in the chain).
void BeginOfflineEdit(ProjektInfo* project);
int EndOfflineEdit(ProjektInfo* project, int ok);
// OK and Abbruch of the offline dialog (the chain's side).
void OfflineDialogOk();
void OfflineDialogCancel();

// 1 when the offline chain's sample width and channels equal those of the object's source.
int DxFormatMatchesProject(const PlayListEntry* object);
// The dispatcher's engine for code 38.
int DxApplyEngine(const EffectRun& run);
int DxApplyToProject(ProjektInfo* project, int32_t start, int32_t length, int32_t writePosition);
// Drives the chain over [start, end) of the project, writing at writePosition. 1, or 0 without
// an offline chain.
int DxProcessRange(ProjektInfo* project, int32_t start, int32_t end, int32_t writePosition);

// The test: positions set by the dialog before it starts playback (unit mode 37).
void DxStartTest(ProjektInfo* project, int32_t start, int32_t end);
void DxTestBuffer(PU* unit);
void FreeDxWorkBuffer();
