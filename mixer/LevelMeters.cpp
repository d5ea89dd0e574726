/*
 * Runs the level meters of a VIP project: a pair in each track's header, a pair in each track's
 * mixer strip and a pair for the master. Incoming peaks only raise a level; separate update calls
 * let it fall by a factor and, for the mixer, repaint the segments that changed. The held peak is
 * always one of the segment thresholds, which is how drawing finds its segment. A meter needs its
 * Init function for thresholds and places and its Reset function for the decay factor before
 * feeding and falling give sensible results.
 */
#include "mixer/LevelMeters.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "engine/play/OutputUnits.h"
#include "engine/mix/VipMix.h"
#include "mixer/StripControls.h"
#include "mixer/VipMixer.h"
#include "store/Lists.h"
#include "store/Projekt.h"
#include "store/SampleInfo.h"

namespace {

// Tracks whose header meters show their input: armed (0x100) or armed for the record dialog
// (0x10000000).
constexpr uint32_t kRecordMeterTrack = 0x100 | 0x10000000;
// With this record input both bars of a stereo track show the louder of the two channels, see
// RecordMeterInput.
constexpr int32_t kMonoSumInput = 8;

// The level from which each segment lights, lowest first. A level of 5000 reaches segment 10
// (3276) but not 11 (5827). The last value lies above 32767, the 16-bit maximum, so the top
// segment shows only levels beyond full scale.
constexpr int32_t kMixerThresholds[kMixerSegments] = {0,     10,    32,    58,    103,   184,   327,
                                                      582,   1036,  1842,  3276,  5827,  10362, 13045,
                                                      16422, 19518, 23197, 27570, 32767, 33000};
// Must stay ascending and hold kLedSegments values, since InitLedMeter sets colours and labels by
// index.
constexpr int32_t kHeaderThresholds[kLedSegments] = {
    0,     412,   462,   582,   823,   923,   1036,  1162,  1304,  1463,  1642,  1842,  2067,  2319,  2602,  2920,
    3276,  3676,  4125,  4628,  5193,  5827,  6538,  7335,  8230,  9235,  10362, 10976, 11626, 12315, 13045, 13818,
    14636, 15504, 16422, 17396, 18426, 19518, 20675, 21900, 23197, 24572, 26028, 27570, 29204, 30230, 32730, 32767};

constexpr uint32_t kGreen = SkinRgb(0, 255, 0), kYellow = SkinRgb(255, 255, 0), kOrange = SkinRgb(255, 128, 0),
                   kRed = SkinRgb(255, 0, 0), kFloat = SkinRgb(200, 0, 100), kDark = SkinRgb(64, 64, 64),
                   kDarkYellow = SkinRgb(128, 128, 128);

// A segment is lit up to the level, and also where the peak is held. With level 200 and peak hold
// 3276, mixer segments 0 to 5 are lit and segment 10 stands alone above them.
bool CountsLit(const LedMeter* m, const LedSegment& s)
{
    return m->lm_Level >= s.ls_Threshold || s.ls_Threshold == m->lm_PeakHold;
}

void FillSegment(SkinCanvas* canvas, const LedSegment& s, uint32_t colour)
{
    FillCanvasRect(canvas, s.ls_Left, s.ls_Top, s.ls_Right, s.ls_Bottom, colour);
}

// Null while the mixer has no window, which callers take as nothing to paint.
SkinCanvas* MixerCanvasOf(ProjektInfo* project)
{
    MixerRoot* root = GetMixerRoot(project);
    return root && root->mr_Window ? root->mr_Canvas : nullptr;
}

// A track whose strip is shown in the mixer.
bool StripShown(ProjektInfo* project, int32_t i)
{
    // Only the upper bound is checked, so i must not be negative. The size test has to come before
    // the element is read.
    VipMixerState* vm = GetVipMixer(project);
    return vm && i < int32_t(vm->vm_Tracks.size()) && vm->vm_Tracks[i]->tm_Built &&
           vm->vm_Tracks[i]->tm_Group.sc_Visible;
}

// The rectangle starts 3 pixels above the meter because InitMixerMeter puts the top segment at y -
// 3.
void FlushMeter(ProjektInfo* project, const LedMeter& m)
{
    MixerRoot* root = GetMixerRoot(project);
    if (root && root->mr_Window)
        root->mr_Window->Flush({m.lm_X, m.lm_Y - 3, m.lm_X + m.lm_Width, m.lm_Y + m.lm_Height + 3});
}

} // namespace

// When this is 1, the top segment lights in kFloat instead of kRed; mixer meters also need
// LM_FLOATTOP for it. The colour is chosen when a meter is initialised, not when it is drawn.
int MetersFloatPrecision()
{
    return OutputResolution == 2 ? 1 : 0;
}

// Rises at once and falls by the decay factor, but not below the new level. From 1000 with a decay
// of 0.95, an input of 900 gives 950 and an input of 990 gives 990. The peak search runs from the
// top, so the first threshold reached is the highest one and the lower ones no longer pass.
int32_t SetMeterLevel(LedMeter* m, int32_t level)
{
    if (level > m->lm_Level) {
        m->lm_Level = level;
    } else {
        const int32_t fallen = int32_t(m->lm_Level * m->lm_Decay);
        m->lm_Level = fallen > level ? fallen : level;
    }
    for (int k = kMixerSegments - 1; k >= 0; --k) {
        const int32_t t = m->lm_Segments[k].ls_Threshold;
        if (t <= m->lm_Level && t > m->lm_PeakHold)
            m->lm_PeakHold = t;
    }
    return m->lm_Level;
}

// Walks upwards and ends on the highest threshold the level has reached: level 5000 holds 3276. It
// never lowers the peak; that takes a reset with clearPeak.
void RaiseMeterPeak(LedMeter* m)
{
    for (int k = 0; k < kMixerSegments; ++k) {
        const int32_t t = m->lm_Segments[k].ls_Threshold;
        if (t <= m->lm_Level && t > m->lm_PeakHold)
            m->lm_PeakHold = t;
    }
}

// One pass over segments first to end - 1, which either darkens or lights. Only segments whose
// ls_State disagrees with the level are painted, so the state must match what is on the canvas;
// DrawMixerMeter establishes that.
void DrawMeterSegments(LedMeter* m, SkinCanvas* canvas, int32_t first, int32_t end, int turnOff, uint32_t colour)
{
    for (int32_t k = first; k < end; ++k) {
        LedSegment& s = m->lm_Segments[k];
        const bool lit = CountsLit(m, s);
        if (turnOff && (s.ls_State & LS_LIT) && !lit) {
            FillSegment(canvas, s, colour);
            s.ls_State = LS_DARK;
        } else if (!turnOff && (s.ls_State & LS_DARK) && lit) {
            FillSegment(canvas, s, colour);
            s.ls_State = LS_LIT;
        }
    }
}

void InitMixerMeter(LedMeter* m, int32_t x, int32_t y, int32_t width, int32_t height, uint32_t flags)
{
    m->lm_X = x;
    m->lm_Y = y;
    m->lm_Width = width;
    m->lm_Height = height;
    m->lm_Flags = flags;
    // The step is one more than the segment height, leaving a one-pixel gap: height 200 gives
    // segments of 10 pixels every 11.
    const int32_t s = height / kMixerSegments + 1;
    for (int k = 0; k < kMixerSegments; ++k) {
        // Index 0 is the quietest segment and belongs at the bottom, while k counts down from the
        // top.
        LedSegment& seg = m->lm_Segments[kMixerSegments - 1 - k];
        seg.ls_Top = y - 3 + k * s;
        seg.ls_Bottom = seg.ls_Top + height / kMixerSegments;
        seg.ls_Left = x + 1;
        seg.ls_Right = x + width - 1;
    }
    for (int k = 0; k < kMixerSegments; ++k) {
        LedSegment& seg = m->lm_Segments[k];
        seg.ls_Threshold = kMixerThresholds[k];
        seg.ls_Label[0] = 0;
        // Green reaches threshold 3276, yellow 27570, orange is 32767 alone, and the last branch
        // is the segment above full scale.
        if (k <= 10) {
            seg.ls_Lit = kGreen;
            seg.ls_Dark = kDark;
        } else if (k <= 17) {
            seg.ls_Lit = kYellow;
            seg.ls_Dark = kDarkYellow;
        } else if (k == 18) {
            seg.ls_Lit = kOrange;
            seg.ls_Dark = kDark;
        } else {
            seg.ls_Lit = (MetersFloatPrecision() && (flags & LM_FLOATTOP)) ? kFloat : kRed;
            seg.ls_Dark = kDark;
        }
    }
}

// Paints every segment whatever its earlier state, and records the state the later passes rely on.
// Only the held peak is lit here; the segments up to the level follow with the next
// UpdateMixerMeters.
void DrawMixerMeter(LedMeter* m, SkinCanvas* canvas)
{
    if (!(m->lm_Flags & LM_SHOWN))
        return;
    for (int k = 0; k < kMixerSegments; ++k) {
        LedSegment& s = m->lm_Segments[k];
        const bool lit = s.ls_Threshold == m->lm_PeakHold;
        FillSegment(canvas, s, lit ? s.ls_Lit : s.ls_Dark);
        s.ls_State = lit ? LS_LIT : LS_DARK;
    }
}

// Also sets the factor by which SetMeterLevel and UpdateMixerMeters let the level fall. A null
// canvas resets the values without painting.
void ResetMixerMeter(LedMeter* m, int clearPeak, SkinCanvas* canvas)
{
    m->lm_Decay = 0.95;
    if (clearPeak)
        m->lm_PeakHold = 0;
    m->lm_Level = 0;
    if (canvas)
        DrawMixerMeter(m, canvas);
}

// Lays the meter out anew from the control's rectangle at each draw, so it follows a moved or
// resized control. Level and held peak survive, as InitMixerMeter does not touch them.
void DrawMeterControl(SCtrl* c)
{
    MixerRoot* root = SCtrlRoot;
    if (!root || !root->mr_Project)
        return;
    LedMeter* m = nullptr;
    if (c->sc_Type == SC_TRACKMETER) {
        // The & 1 keeps the sub-index within the pair of meters, 0 for left and 1 for right.
        TrackMixerState* t = GetTrackMixer(root->mr_Project, c->sc_Index);
        m = t ? &t->tm_MixerMeters[c->sc_SubIndex & 1] : nullptr;
    } else if (VipMixerState* vm = GetVipMixer(root->mr_Project)) {
        m = &vm->vm_MasterMeters[c->sc_SubIndex & 1];
    }
    if (!m)
        return;
    // LM_SHOWN has to be set before the next line, which paints nothing without it;
    // UpdateMixerMeters skips such meters too.
    InitMixerMeter(m, c->sc_Left, c->sc_Top, c->sc_Width, c->sc_Height, LM_SHOWN | LM_FLOATTOP);
    DrawMixerMeter(m, root->mr_Canvas);
}

void ResetMixerMeters(ProjektInfo* project, int clearPeak)
{
    VipMixerState* vm = GetVipMixer(project);
    if (!vm || !vm->vm_Root.mr_Window)
        return;
    SkinCanvas* canvas = vm->vm_Root.mr_Canvas;
    for (auto& t : vm->vm_Tracks)
        for (LedMeter& m : t->tm_MixerMeters) {
            ResetMixerMeter(&m, clearPeak, canvas);
            FlushMeter(project, m);
        }
    // The master pair is left as it is when the project does not play through the master.
    if (PlaysThroughMaster(project))
        for (LedMeter& m : vm->vm_MasterMeters) {
            ResetMixerMeter(&m, clearPeak, canvas);
            FlushMeter(project, m);
        }
}

// Only ever raises levels, so of several feeds between two updates the loudest remains; the fall
// is left to UpdateMixerMeters. Index -1 means the master.
void FeedMixerMeters(ProjektInfo* project, int32_t index, int32_t left, int32_t right)
{
    if (!IsVip(project))
        return;
    VipMixerState* vm = GetVipMixer(project);
    if (!vm)
        return;
    if (index == -1) {
        if (!PlaysThroughMaster(project))
            return;
        vm->vm_MasterMeters[0].lm_Level = std::max(vm->vm_MasterMeters[0].lm_Level, left);
        RaiseMeterPeak(&vm->vm_MasterMeters[0]);
        vm->vm_MasterMeters[1].lm_Level = std::max(vm->vm_MasterMeters[1].lm_Level, right);
        RaiseMeterPeak(&vm->vm_MasterMeters[1]);
        return;
    }
    SampleInfo* track = GetVipTrack(project, index);
    if (!track || !StripShown(project, index) || IsRecordingSkipped(project, track))
        return;
    TrackMixerState* t = GetTrackMixer(project, index);
    const bool rightHalf = IsRightHalfOfPair(track);
    const bool stereo = track->si_Channels == 2;
    // With left 300 and right 800, a stereo track shows 300 and 800, a mono track 300 in both
    // bars, and the right half of a pair 800 in both.
    const int32_t v0 = rightHalf ? right : left;
    const int32_t v1 = (stereo || rightHalf) ? right : left;
    t->tm_MixerMeters[0].lm_Level = std::max(t->tm_MixerMeters[0].lm_Level, v0);
    RaiseMeterPeak(&t->tm_MixerMeters[0]);
    t->tm_MixerMeters[1].lm_Level = std::max(t->tm_MixerMeters[1].lm_Level, v1);
    RaiseMeterPeak(&t->tm_MixerMeters[1]);
}

void UpdateMixerMeters(ProjektInfo* project)
{
    VipMixerState* vm = GetVipMixer(project);
    SkinCanvas* canvas = MixerCanvasOf(project);
    if (!vm || !canvas)
        return;
    // Levels fall for all meters first and painting follows, so only meters collected here, those
    // of visible strips and the master in use, are redrawn.
    std::vector<LedMeter*> meters;
    for (int32_t i = 0; i < int32_t(vm->vm_Tracks.size()); ++i) {
        SampleInfo* track = GetVipTrack(project, i);
        if (!track || !StripShown(project, i) || IsRecordingSkipped(project, track))
            continue;
        for (LedMeter& m : vm->vm_Tracks[i]->tm_MixerMeters) {
            // Truncating to an integer brings the level down to 0 in the end: 10 becomes 9, and 1
            // becomes 0.
            m.lm_Level = int32_t(m.lm_Level * m.lm_Decay);
            meters.push_back(&m);
        }
    }
    if (PlaysThroughMaster(project))
        for (LedMeter& m : vm->vm_MasterMeters) {
            // The master falls faster than a track: 10000 goes to 7000 and 4900, where a decay of
            // 0.95 gives 9500 and 9025.
            m.lm_Level = int32_t(m.lm_Level * 0.7);
            meters.push_back(&m);
        }
    for (LedMeter* m : meters) {
        if (!(m->lm_Flags & LM_SHOWN))
            continue;
        // The dark passes, then the lit ones, band by band: each segment with its own colours.
        for (int k = 0; k < kMixerSegments; ++k)
            DrawMeterSegments(m, canvas, k, k + 1, 1, m->lm_Segments[k].ls_Dark);
        for (int k = 0; k < kMixerSegments; ++k)
            DrawMeterSegments(m, canvas, k, k + 1, 0, m->lm_Segments[k].ls_Lit);
        FlushMeter(project, *m);
    }
    UpdatePeakReadings(project);
}

// Lays the segments out along x. A nonzero vertical reverses their order, so that the loudest one
// comes first.
void InitLedMeter(LedMeter* m, int32_t x, int32_t y, int32_t width, int32_t height, uint32_t flags, int vertical)
{
    m->lm_X = x;
    m->lm_Y = y;
    m->lm_Width = width;
    m->lm_Height = height;
    m->lm_Flags = flags;
    // As in the mixer, the step leaves a one-pixel gap: width 480 gives segments of 10 pixels
    // every 11.
    const int32_t s = width / kLedSegments + 1;
    for (int k = 0; k < kLedSegments; ++k) {
        LedSegment& seg = m->lm_Segments[vertical ? kLedSegments - 1 - k : k];
        seg.ls_Left = x - 3 + k * s;
        seg.ls_Right = seg.ls_Left + width / kLedSegments;
        seg.ls_Top = y + 1;
        seg.ls_Bottom = y + height - 1;
        seg.ls_Label[0] = 0;
    }
    for (int k = 0; k < kLedSegments; ++k) {
        LedSegment& seg = m->lm_Segments[k];
        seg.ls_Threshold = kHeaderThresholds[k];
        if (k <= 27) {
            seg.ls_Lit = kGreen;
            seg.ls_Dark = kDark;
        } else if (k <= 46) {
            seg.ls_Lit = kYellow;
            seg.ls_Dark = kDarkYellow;
        } else {
            seg.ls_Lit = MetersFloatPrecision() ? kFloat : kRed;
            seg.ls_Dark = kDark;
        }
    }
    // The marks are decibels below full scale: threshold 16422 of segment 34 is about half of
    // 32767, or -6, and 3276 of segment 16 a tenth, or -20.
    const std::pair<int, const char*> labels[] = {{46, "0"},   {40, "-3"},  {34, "-6"}, {26, "-10"},
                                                  {16, "-20"}, {10, "-26"}, {0, "-40"}};
    for (const auto& [k, text] : labels)
        std::snprintf(m->lm_Segments[k].ls_Label, sizeof m->lm_Segments[k].ls_Label, "%s", text);
}

// Paints nothing, unlike ResetMixerMeter; it changes only the values.
void ResetLedMeter(LedMeter* m, int clearPeak)
{
    m->lm_Decay = 0.95;
    if (clearPeak)
        m->lm_PeakHold = 0;
    m->lm_Level = 0;
}

// Returns the first of two adjacent meters, left then right. Callers must expect null, for a
// project that is not a VIP or a track without mixer state.
LedMeter* HeaderMeters(ProjektInfo* project, int32_t index)
{
    if (!IsVip(project))
        return nullptr;
    TrackMixerState* t = GetTrackMixer(project, index);
    return t ? t->tm_HeaderMeters : nullptr;
}

// Passes the peak to the mixer first, as that step also serves the master at index -1, which has
// no header and ends at the next test.
void SetTrackPeak(ProjektInfo* project, int32_t index, int32_t left, int32_t right)
{
    FeedMixerMeters(project, index, left, right);
    if (index < 0 || !IsVip(project))
        return;
    SampleInfo* track = GetVipTrack(project, index);
    if (!track || IsRecordingSkipped(project, track))
        return;
    LedMeter* m = HeaderMeters(project, index);
    if (!m)
        return;
    int32_t v0 = left, v1 = right;
    // A track that is not stereo shows one channel in both bars, the right one if it is the right
    // half of a pair.
    if (track->si_Channels != 2)
        v0 = v1 = IsRightHalfOfPair(track) ? right : left;
    // The held peak is not raised here but in DrawTrackMeters.
    m[0].lm_Level = std::max(m[0].lm_Level, v0);
    m[1].lm_Level = std::max(m[1].lm_Level, v1);
}

namespace {
// The counterpart of RaiseMeterPeak for meters with kLedSegments segments.
void RaiseHeaderPeak(LedMeter* m)
{
    for (int k = 0; k < kLedSegments; ++k)
        if (m->lm_Segments[k].ls_Threshold <= m->lm_Level && m->lm_Segments[k].ls_Threshold > m->lm_PeakHold)
            m->lm_PeakHold = m->lm_Segments[k].ls_Threshold;
}
} // namespace

// Call it before FallHeaderMeters: the header peaks are taken from the present levels, and after
// the fall a short peak would be held too low.
void DrawTrackMeters(ProjektInfo* project)
{
    if (!IsVip(project))
        return;
    if (IsMixerShown(project))
        UpdateMixerMeters(project);
    int32_t i = 0;
    for (SampleInfo* track : ListItems<SampleInfo>(project->pi_Samples)) {
        (void)track;
        if (LedMeter* m = HeaderMeters(project, i)) {
            RaiseHeaderPeak(&m[0]);
            RaiseHeaderPeak(&m[1]);
        }
        // Counts every track, with or without meters, so that i stays the track's index.
        ++i;
    }
}

void FallHeaderMeters(ProjektInfo* project)
{
    if (!IsVip(project))
        return;
    int32_t i = 0;
    for (SampleInfo* track : ListItems<SampleInfo>(project->pi_Samples)) {
        (void)track;
        if (LedMeter* m = HeaderMeters(project, i))
            for (int j = 0; j < 2; ++j)
                m[j].lm_Level = int32_t(m[j].lm_Level * m[j].lm_Decay);
        ++i;
    }
}

// Falls no further than the input c: from 2000 with a decay of 0.95, an input of 1500 gives 1900
// and one of 1950 gives 1950. The peak is raised in the same step, so no later call is needed for
// it.
void FeedRecordMeter(LedMeter* m, int32_t c)
{
    if (c > m->lm_Level)
        m->lm_Level = c;
    else
        m->lm_Level = int32_t(std::max(m->lm_Level * m->lm_Decay, double(c)));
    RaiseHeaderPeak(m);
}

// j chooses the bar, 0 for left, and matters only for a stereo track with an input other than
// kMonoSumInput.
int32_t RecordMeterInput(SampleInfo* track, int32_t j)
{
    const int32_t left = track->si_MeterState[0], right = track->si_MeterState[1];
    if (track->si_Channels == 2)
        return track->si_RecordInput == kMonoSumInput ? std::max(left, right) : (j == 0 ? left : right);
    // The recorder leaves a mono track's own input peak in its own words; reading the next
    // track's words, as the old layout did, would show a neighbour's input.
    return IsRightHalfOfPair(track) ? right : left;
}

void FeedRecordMeters(ProjektInfo* project)
{
    if (!IsVip(project))
        return;
    int32_t i = 0;
    for (SampleInfo* track : ListItems<SampleInfo>(project->pi_Samples)) {
        // One of the two bits is enough. Tracks with neither keep their levels.
        if (track->si_TrackFlags & kRecordMeterTrack)
            if (LedMeter* m = HeaderMeters(project, i))
                for (int32_t j = 0; j < 2; ++j)
                    FeedRecordMeter(&m[j], RecordMeterInput(track, j));
        ++i;
    }
}

void ResetLevelMetersOf(ProjektInfo* project, int clearPeak)
{
    if (!IsVip(project))
        return;
    int32_t i = 0;
    for (SampleInfo* track : ListItems<SampleInfo>(project->pi_Samples)) {
        (void)track;
        if (LedMeter* m = HeaderMeters(project, i)) {
            ResetLedMeter(&m[0], clearPeak);
            ResetLedMeter(&m[1], clearPeak);
        }
        ++i;
    }
    // Comes on top of the header reset, which works without a mixer window; this call returns
    // early if there is none.
    ResetMixerMeters(project, clearPeak);
}
