// What the project document's command handlers share: the guards that refuse a command with a
// message, the selection queries, the enabling rules of menu items and tool-bar buttons, the
// lasso request state, the Abort command and the colour of an object named after a file.
//
// The enabling rules apply only while bit 0x80 of the settings word Flags is set (the System
// dialog's switch); while it is clear an update handler decides nothing and an item is enabled
// exactly when a handler exists. The lasso rule holds whatever the bit.
//
// GUI thread only.
#pragma once

#include <cstdint>

#include "edit/ObjectPlacement.h"  // ObjectColorFromName
#include "edit/WriteChecks.h"  // CheckProjektWritable, IsReadOnlyHDProjekt

struct ProjektInfo;
struct PlayListEntry;
struct RangeInfo;

// Bit of Flags that switches the enabling rules on.
constexpr uint32_t kFlagEnablingRules = 0x80;

// Guards: 1 to go on, 0 after telling the user why.
int CheckWaveProjektEditable(const ProjektInfo* project);
int RequireWaveProjekt(const ProjektInfo* project);
int RequireVip(const ProjektInfo* project);
// The halving command's check: any object (selected or not) from a read-only HD project refuses.
int CheckVipSourcesWritable(const ProjektInfo* project);

// The first selected object in track order, then list order (any project kind); null when none.
PlayListEntry* GetFirstSelectedObject(const ProjektInfo* project);
// Selected objects over all tracks of a VIP; 0 for any other project.
int CountSelectedObjects(const ProjektInfo* project);
// As CountSelectedObjects, but 0 as soon as a selected object comes from a read-only HD project.
int CountWritableSelectedObjects(const ProjektInfo* project);
// As the writable count, and also 0 as soon as a selected object's source project has a channel
// record that is not an interleaved stereo record.
int CountStereoSelectedObjects(const ProjektInfo* project);

enum class DocRule {
    None,
    WaveEdit,
    Renamable,
    Wave,
    Effect,
    StereoEffect,
    Vip,
    VipRange,
    VipSelection,
    Range,
    WritableRange,
    FloatWave,
    HasMarkers,  // the project has markers
    Lasso,  // VIP while no lasso request is pending; holds whatever the switch
};

// Whether the rule enables its command for the project (the switch is not looked at).
bool DocRuleEnabled(const ProjektInfo* project, DocRule rule);
// Whether the rules apply now (Flags bit 0x80), or the rule holds whatever the switch.
bool DocRuleApplies(DocRule rule);

// The lasso request: 0 none, 1 requested (the next left drag draws a lasso), 2 being drawn.
extern int32_t LassoState;
// "Objekt Lasso": on a VIP requests the lasso; nothing on a wave project.
void RequestObjectLasso(const ProjektInfo* project);

// The Abort command: while a long operation lets Escape interrupt it, asks "Abort?"; "Abbruch"
// clears ContinueFlag. Otherwise nothing.
void AbortCommand();

// Where the track menu of a VIP was opened, while that menu is shown (project null otherwise):
// "Neues Objekt" chosen from it belongs on that track at that position.
struct TrackMenuPoint {
    ProjektInfo* tm_Project = nullptr;
    int32_t tm_Track = -1;
    int32_t tm_Position = 0;
};
extern TrackMenuPoint NewObjectMenuPoint;
// Where "Neues Objekt" puts the clip's first channel: from the track menu, the track and sample
// it was opened on; otherwise the range's start on its first track (track 0 for a cursor).
void NewObjectPlace(const ProjektInfo* vip, int32_t* track, int32_t* position);

// The range "beats" beats long from the current range's start, limited to the project's length,
// over all channels or tracks when the range names none. 0 (and out untouched) when the project
// is empty.
int BeatRangeFor(const ProjektInfo* project, int beats, RangeInfo* out);
