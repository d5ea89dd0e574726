#pragma once
// What the object panel does to VIP objects: the laws of its volume, balance, width and EQ knobs
// and value texts, its start and length edits of the one object it shows, and the copy of what
// was changed on that object to every other selected object of the VIP.
//
// The panel edits one object directly and keeps the object's record as it was when the panel
// opened; CopyObjectChanges compares the two field by field and carries only the differences
// over. GUI thread only.

#include <cstdint>
#include <string>

struct PlayListEntry;
struct ProjektInfo;

// Volume: dB (within -200..200) to the volume word 10^(dB x 0.05) x 0xFFFF (at most INT32_MAX),
// and back (-200 dB for a word of 0 or less).
int32_t ObjectVolumeOfDb(double db);
double ObjectVolumeDb(int32_t volume);
// The volume knob's law: dB x 3.3333 + 90 above -10 dB, else dB + 70; and back: position - 70
// below position 63, else (position - 90) / 3.3333.
double VolumeKnobOfDb(double db);
double DbOfVolumeKnob(double position);
// Balance and width knobs: position x 0.01 - 1 (0..200 gives -1..+1), and back.
float PanOfKnob(int32_t position);
int32_t KnobOfPan(float value);
// An EQ knob: (position - 100) x 0.2 dB (0..200 gives -20..+20 dB), and back.
float EqGainOfKnob(int32_t position);
int32_t KnobOfEqGain(float db);
// The balance text: the side leant to and the level left on the other side ("r:-6.0" when the
// left channel plays at half), "r:off" / "l:off" when the other side is silent.
std::string BalanceText(float balance);
// The width text: "Mono" below 0 (each channel takes in the other), "Stereo" at 0, "Enhan."
// above (each channel takes the other away).
std::string WidthText(float width);

// The length of the object's source in frames.
int32_t ObjectSourceLength(const PlayListEntry* object);
// Moves the object on the timeline to start (a negative start becomes 0), its end along; the
// track's order is the caller's.
void SetObjectStart(PlayListEntry* object, int32_t start);
// The object's end at start + length: at least the two fades and one frame, and for an object
// that does not loop no further than its source reaches. The source end follows.
void SetObjectLength(PlayListEntry* object, int32_t length);
// A fade length (negative becomes 0) that still fits beside the other fade.
void SetObjectFadeIn(PlayListEntry* object, int32_t length);
void SetObjectFadeOut(PlayListEntry* object, int32_t length);

// The object flag bits the copy carries over as set or cleared on the edited object.
inline constexpr uint32_t kPanelCopiedFlags = 0x2000000 | 0x4000000 | 0x20000 | 0x40000 | 0x80000 | 0x100000 |
                                              0x200000 | 0x80 | 0x8000000 | 0x10000000;

// Every field in which `edited` differs from `before` (its record when the panel opened) goes
// to every other selected object of the VIP: a changed start moves each by the same amount, a
// changed length lengthens or shortens each by the same amount within its source and its fades,
// and the fade lengths, volume, fade kinds, both colours, name, each changed EQ band with its
// filter, the dynamics section, balance, width and the flag bits of kPanelCopiedFlags are taken
// over. The tracks are sorted again and the VIP redrawn. Returns how many objects took a change.
int32_t CopyObjectChanges(ProjektInfo* vip, const PlayListEntry* edited, const PlayListEntry& before);
