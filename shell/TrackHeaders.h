// The track headers of a VIP window: mute, solo, lane lock, record arm, curve and link switches,
// the settings button, the volume and pan sliders, and above them the view-memory buttons, the
// "Multi Card Mode" switch and the marker lock. The view lays the elements out
// (shell/ProjektLayout.cpp) and draws them; this is what a press or a double click on them does,
// and how the track flags (si_TrackFlags: 0x1 muted, 0x4 solo, 0x10 muted by another's solo,
// 0x40 lane locked, 0x100 armed, 0x4000 volume curve, 0x8000 linked pair, 0x40000 pan curve)
// and the mixer's records stay in step.
//
// The elements are redrawn through the view window's RedrawWindowButton, tracks and windows
// through the project views. GUI thread only.
#pragma once

#include <cstdint>

struct ProjektInfo;
struct SampleInfo;

// The header part of a press in the view (after the window buttons): 1 when an element took it.
// flags: the mouse flags (MOUSE_SHIFT for the memories' store and the exclusive solo and mute).
int TrackHeaderPress(ProjektInfo* project, int32_t x, int32_t y, uint32_t flags);
// A press on a header's "?" button asks for the track's settings dialog, which is a window the
// header code cannot open: the view takes the request after the press (the track's position, -1
// when this project has none waiting) and runs the dialog.
int32_t TakeTrackSettingsRequest(ProjektInfo* project);

// Solo on the track (and its linked partner); with Shift every other solo goes (exclusive).
void ToggleTrackSolo(ProjektInfo* project, int32_t index, uint32_t flags);
// Arms or disarms the track; refused (0) while a recording runs. Returns the new armed state.
int ToggleTrackRecordArm(ProjektInfo* project, int32_t index);
// Every other armed track recording from the device with conflicting channels is disarmed
// (left and right do not conflict; everything else does).
void DisarmOtherTracks(ProjektInfo* project, int32_t device, int32_t index, int32_t inputChannels);
// Mute and solo from the mixer's records into the track flags and buttons; the track count.
int32_t ApplyMixerMuteSolo(ProjektInfo* project);
// A double click on a record or mute button advances its device; 1 when it changed one.
int HeaderDeviceDoubleClick(ProjektInfo* project, int32_t x, int32_t y);
// A double click on a header slider: left of the knob its minimum, right its maximum, on it its
// default. 1 when a slider was hit.
int HeaderSliderDoubleClick(ProjektInfo* project, int32_t x, int32_t y);
// The device button under (x, y) of a track visible in section 0 (not the second of a linked
// pair): its track index with *input 0 for the mute button (output device) or 1 for the record
// button (input device); -1 over none.
int32_t HeaderDeviceButtonAt(ProjektInfo* project, int32_t x, int32_t y, int* input);
// The "?" button asks for the track dialog, which the window opens after the press: the track
// whose button was pressed last, taken once (-1 when none).
int32_t TakeTrackDialogRequest();
// Presses (or releases) the switches of a track's header whose state is one of its flags, as a
// track made with them set is shown; nothing is drawn.
void PressSwitchesOfFlags(SampleInfo* track);
// The mute button's text (the output device) and the record button's (input device and channels).
void SetOutputButtonText(SampleInfo* track);
void SetRecordButtonText(SampleInfo* track);

// Track flags of the header.
enum : uint32_t {
    kHeaderMute = 0x1,
    kHeaderSolo = 0x4,
    kHeaderMutedBySolo = 0x10,
    kHeaderLane = 0x40,
    kHeaderArmed = 0x100,
    kHeaderVolumeCurve = 0x4000,
    kHeaderLinked = 0x8000,
    kHeaderPanCurve = 0x40000,
};
// Input channels of si_RecordInput.
enum : int32_t { kInputLeft = 1, kInputRight = 2, kInputStereo = 4, kInputMono = 8 };
// The channel items of the record button's device menu: "Stereo", "Mono", "Left", "Right".
inline constexpr int kIdsInputStereo = 65600;
inline constexpr int kIdsInputMono = 65601;
inline constexpr int kIdsInputLeft = 65602;
inline constexpr int kIdsInputRight = 65603;
// The literal text of the one message of the headers.
inline constexpr const char* kTooManyPlayChannels = "Zuviele PlayKanäle";
