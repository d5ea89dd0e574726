// Peak meters of VIP tracks: two 48-segment LED meters in each track header of the project
// window and two 20-segment meters in each strip of the mixer window, plus two for the master.
//
// The engine's peak events raise the levels (SetTrackPeak); the 30 ms timer (DrawTrackMeters)
// paints only the segments whose look changed and lets the levels fall by their decay. Levels
// are peak magnitudes in 16-bit full-scale units (32767); float mixing can deliver more, which
// the top mixer segment (33000) shows as an over.
//
// The meters of a track live in the mixer's state of its VIP (mixer/VipMixer.h). The mixer
// meters paint into the mixer window's surface; the header meters are painted by the project
// window, which asks here for their layout and state.
//
// GUI thread only.
#pragma once

#include <cstdint>

#include "mixer/SkinBitmap.h"

struct ProjektInfo;
struct SampleInfo;
struct SCtrl;

struct LedSegment {
    int32_t ls_Left, ls_Top, ls_Right, ls_Bottom;
    uint32_t ls_Lit, ls_Dark;  // 0xAARRGGBB
    uint32_t ls_State;         // 4 shown lit, 8 shown dark
    int32_t ls_Threshold;
    char ls_Label[20];
};
static_assert(sizeof(LedSegment) == 52);

inline constexpr int kLedSegments = 48;
inline constexpr int kMixerSegments = 20;

struct LedMeter {
    LedSegment lm_Segments[kLedSegments];
    int32_t lm_X, lm_Width, lm_Y, lm_Height;
    uint32_t lm_Flags;  // 1 scale, 2 shown, 0x10 the top segment may take the float colour
    int32_t lm_PeakHold;
    int32_t lm_Level;
    double lm_Decay;
};

inline constexpr uint32_t LM_SCALE = 0x1;
inline constexpr uint32_t LM_SHOWN = 0x2;
inline constexpr uint32_t LM_FLOATTOP = 0x10;
inline constexpr uint32_t LS_LIT = 0x4;
inline constexpr uint32_t LS_DARK = 0x8;

// Mixer meter helpers -------------------------------------------------------------------------
// A falling signal sinks by the decay per call, never below the new level; the peak mark rises
// to every segment threshold reached. The new level.
int32_t SetMeterLevel(LedMeter* meter, int32_t level);
void RaiseMeterPeak(LedMeter* meter);
// Repaints the segments [first, end) whose look changes: with turnOff, lit ones that no longer
// count as lit, in colour; else dark ones that now count as lit.
void DrawMeterSegments(LedMeter* meter, SkinCanvas* canvas, int32_t first, int32_t end, int turnOff, uint32_t colour);

// 1 while the mix runs in float precision (the over colour of the top segments).
int MetersFloatPrecision();

void InitMixerMeter(LedMeter* meter, int32_t x, int32_t y, int32_t width, int32_t height, uint32_t flags);
void DrawMixerMeter(LedMeter* meter, SkinCanvas* canvas);
void ResetMixerMeter(LedMeter* meter, int clearPeak, SkinCanvas* canvas);
void ResetMixerMeters(ProjektInfo* project, int clearPeak);
void FeedMixerMeters(ProjektInfo* project, int32_t index, int32_t left, int32_t right);
// The mixer meters fall, the changed segments are painted, the peak readings rewritten.
void UpdateMixerMeters(ProjektInfo* project);
// Paints a meter control of the mixer (called by the control drawing).
void DrawMeterControl(SCtrl* control);

// Header meters -------------------------------------------------------------------------------
// Lays out a header meter in (x, y, width, height); vertical: the project window draws tracks
// vertically (the segments run the other way).
void InitLedMeter(LedMeter* meter, int32_t x, int32_t y, int32_t width, int32_t height, uint32_t flags, int vertical);
void ResetLedMeter(LedMeter* meter, int clearPeak);
// The two header meters of the track at position index (created on first use); null for a
// project that is not a VIP.
LedMeter* HeaderMeters(ProjektInfo* project, int32_t index);

// Engine peaks and the timer ------------------------------------------------------------------
// One track's peaks (index -1: the master): the mixer meters and the header meters rise.
void SetTrackPeak(ProjektInfo* project, int32_t index, int32_t left, int32_t right);
// The mixer part of the timer tick (when the window is open), then the header meters' peak
// holds rise; the header levels fall in FallHeaderMeters after the project window painted.
void DrawTrackMeters(ProjektInfo* project);
void FallHeaderMeters(ProjektInfo* project);
// The recorder's input peaks on the armed tracks' header meters: c is each meter's input value.
void FeedRecordMeter(LedMeter* meter, int32_t c);
// The input value header meter j of an armed track shows: a stereo track its left or right
// input peak (the louder one in the mono-sum input mode 8); a mono track the peak of its own
// input (the right one for the right half of a linked pair).
int32_t RecordMeterInput(SampleInfo* track, int32_t j);
// Every armed track's header meters take their input values (the recorder's part of the
// meters, DrawRecordMeters; the project window then paints the changed segments).
void FeedRecordMeters(ProjektInfo* project);
// Which segments of a header meter the band passes repaint, in the order the painter runs
// them: the dark passes first, then the lit ones; calls paint(segment, colour) for each segment
// whose look changes and marks it.
template <class Paint>
void UpdateLedMeterSegments(LedMeter* meter, Paint&& paint)
{
    if (!(meter->lm_Flags & LM_SHOWN))
        return;
    for (int k = 0; k < kLedSegments; ++k) {
        LedSegment& s = meter->lm_Segments[k];
        if ((s.ls_State & LS_LIT) && s.ls_Threshold > meter->lm_Level && s.ls_Threshold != meter->lm_PeakHold) {
            paint(s, s.ls_Dark);
            s.ls_State = LS_DARK;
        }
    }
    for (int k = 0; k < kLedSegments; ++k) {
        LedSegment& s = meter->lm_Segments[k];
        if ((s.ls_State & LS_DARK) && (s.ls_Threshold <= meter->lm_Level || s.ls_Threshold == meter->lm_PeakHold)) {
            paint(s, s.ls_Lit);
            s.ls_State = LS_LIT;
        }
    }
}
// Resets the header and mixer meters of every track (opening and stopping units).
void ResetLevelMetersOf(ProjektInfo* project, int clearPeak);
