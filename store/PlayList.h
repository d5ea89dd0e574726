#pragma once
// The pooled play-list entry.
//
// One record serves several roles, told apart by the list that holds it: a VIP
// object (in a track's si_Objects), a named range (pi_Ranges), a marker
// (pi_Markers), a curve point (si_VolumeCurve, si_PanCurve), a usage mark
// (si_UsageMarks), an undo entry, and an entry of the engine's timed event
// queues. Some fields are known by two or three names, one per role (the source
// start of an object is the left edge of a named range and the position of a
// marker); those names share one slot through anonymous unions of the same type.
//
// Entries come from pools of 50 records hanging off SystemBase and return to a
// free list, never to the system. Memory only: no byte image of this record is
// ever written to a file (the project-file writers write the fields one by one).

#include <cstdint>

#include "store/Lists.h"
#include "store/MixTypes.h"

struct SampleInfo;
struct ProjektInfo;

inline constexpr int32_t kPoolEntries = 50;

// Marker flags (pl_ObjFlags / pl_Flags of a marker).
enum : uint32_t {
    CURSOR_CDTRACK = 0x200,
    CURSOR_CDSUBINDEX = 0x400,
    CURSOR_CDPAUSE = 0x800,
    CURSOR_PUNCHIN = 0x2000,
    CURSOR_PUNCHOUT = 0x4000,
};

// Object flags (pl_ObjFlags / pl_Flags of a VIP object).
enum : uint32_t {
    OBJ_SELECTED = 0x1,
    OBJ_SELECTDRAWN = 0x2,      // the selection mark as last drawn
    OBJ_LOCKED = 0x4,           // locked against moving and trimming
    OBJ_LOCKDRAWN = 0x8,        // the lock mark as last drawn
    OBJ_NEW = 0x10,             // split part or duplicate without a group number of its own yet
    OBJ_LOOP = 0x40,            // source frames from pl_LoopStart on repeat [pl_LoopStart, pl_LoopEnd)
    OBJ_MUTERIGHT = 0x80,
    OBJ_XFADEIN = 0x100,        // the fade-in is a crossfade with the previous object
    OBJ_RAW = 0x20000,          // mixed as read, without the per-object processing
    OBJ_SWAP = 0x40000,
    OBJ_INVERTLEFT = 0x80000,
    OBJ_INVERTRIGHT = 0x100000,
    OBJ_MUTELEFT = 0x200000,
    OBJ_COSFADEIN = 0x2000000,  // the fade-in uses the cosine blend with pl_FadeInKind
    OBJ_COSFADEOUT = 0x4000000,
    OBJ_PANLAW = 0x8000000,     // pan-law mode of the balance
    OBJ_TWOPAN = 0x10000000,    // pl_Balance pans the left input, pl_Width the right input
};
// Flag of a named range made by a recording (a take).
inline constexpr uint32_t RANGE_TAKE = 0x10000;
// Marker flags for CD attributes besides the track, subindex and pause bits.
enum : uint32_t {
    CURSOR_COPYPROT = 0x800000,
    CURSOR_PREEMPHASIS = 0x1000000,
    CURSOR_COPYGEN = 0x40000000,
};

inline constexpr int kPlNameChars = 32;
inline constexpr int kIsrcChars = 16;

struct PlayListEntry {
    Node pl_Node;  // in the owner's list, or the free list
    SampleInfo* pl_Sample;    // source record of an object
    ProjektInfo* pl_Projekt;  // source project of an object, owner of a range
    union { int32_t pl_From; int32_t pl_SrcStart; int32_t pl_Left; };  // marker: position
    union { int32_t pl_To; int32_t pl_SrcEnd; int32_t pl_Right; };
    union { int32_t pl_Pos; int32_t pl_Start; int32_t pl_Value; };     // curve point: value
    union { int32_t pl_PosEnd; int32_t pl_End; };
    int32_t pl_EffEnd;        // effective end after the overlap with the next object
    int32_t pl_EffFadeOut;
    int32_t pl_EffFadeIn;
    int32_t pl_CrossPoint;
    union { int32_t pl_Low; int32_t pl_Bottom; };   // marker: CD subindex number
    union { int32_t pl_High; int32_t pl_Top; };     // marker: CD track number
    int32_t pl_Hotspot;
    char pl_Name[kPlNameChars];
    int32_t pl_ForeColor;     // a value given when an object is placed
    union { uint32_t pl_Colour; uint32_t pl_BackColor; };
    uint32_t pl_WaveColour;
    union { uint32_t pl_ObjFlags; uint32_t pl_Flags; };
    uint16_t pl_Group;
    uint16_t pl_SavedGroup;
    int32_t pl_FadeIn;
    int32_t pl_FadeOut;
    int32_t pl_Volume;        // 0..65535, 65535 unchanged
    int32_t pl_KeptWord;
    int32_t pl_LoopStart;
    int32_t pl_LoopEnd;
    int32_t pl_XfadeWord;
    union { int8_t pl_FadeInCurve; int8_t pl_FadeInKind; };
    union { int8_t pl_FadeOutCurve; int8_t pl_FadeOutKind; };
    int32_t pl_DragStart;     // drag origin: start, effective end and track
    int32_t pl_DragEffEnd;
    int32_t pl_DragTrack;
    int32_t pl_OrigTrack;     // -1
    union { MixEqBands pl_EQ; MixEqBands pl_Eq; };
    DynamicsSection pl_Dynamics;
    EqBandFilter pl_EqFilters[3];
    float pl_Balance;
    float pl_Width;
    char pl_ISRC[kIsrcChars];
    int64_t pl_OrigPos;
    double pl_Factor;         // curve point: value relative to the track's volume or pan
    int32_t pl_EditMark;
    int32_t pl_CueId;         // marker, range: ties it to a cue point and label of a WAV file
    // Object: the two words of its real-time effect stage as the project file carries them
    // (a setting word and a 32-bit float), kept unchanged for that stage.
    uint32_t pl_EffectWords[2];
};

// The defaults every new entry gets (also the neutral object EQ and dynamics), which the mix
// records of tracks and the master start from too: the EQ's three flat bands at 100 Hz, 1 kHz
// and 10 kHz; dynamics with attack 50 ms, release 150 ms, threshold -10 dB, ratio 1, no gate,
// no distortion (threshold -20 dB), type 1 (DYN_COMP_MAX); derived and running fields zero.
MixEqBands DefaultObjectEq();
DynamicsSection DefaultObjectDynamics();

// CreatePlayListEntry names its caller for the error box.
PlayListEntry* CreatePlayListEntry(const char* sourceFile, long line);
// Gives the pools of block entries and play-list entries back to the system at shut-down,
// when no record taken from them is in use any more.
void FreeAllPools();
void FreePlayListEntry(PlayListEntry* entry);
void FreePlayList(ListHeader* list);
// Empties an owner's list and zeroes its count; the entries' sources are unlocked.
void FreePlayListCounted(ListHeader* list, int32_t* count);

// CD markers ---------------------------------------------------------------------------------
// CD markers are ordinary markers whose flags carry a CD bit: a CD track start, a subindex or
// a pause. 1 when the marker's flags have the bit; 0 for a null marker.
int IsCDTrackMarker(const PlayListEntry* marker);
int IsCDSubIndexMarker(const PlayListEntry* marker);
int IsCDPauseMarker(const PlayListEntry* marker);
// The markers of the project that are CD track, subindex or pause markers; 0 for null.
int32_t CountCDMarkers(const ProjektInfo* project);

// The parameter record of the functions that make a named range or a marker
// (NewRangeEntry, NewCursorEntry in store/RecordCopy.h).
struct RangeEntryDesc {
    int32_t rd_Left;    // start (a marker's position)
    int32_t rd_Right;
    int32_t rd_Bottom;  // lower value bound
    int32_t rd_Top;     // upper value bound
    const char* rd_Name;
};
