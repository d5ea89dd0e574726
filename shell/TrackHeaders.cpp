/*
 * Handles presses and double clicks on the track headers of a VIP and keeps the track flags, the
 * pressed state of the header buttons and the mixer's track records in step. TrackHeaderPress
 * tries the memory buttons first, then the project-wide switches, then the visible tracks one by
 * one. Mute and solo travel from the header to the mixer through SyncMixer and come back through
 * ApplyMixerMuteSolo. A press on the settings button is only noted here, and
 * TakeTrackSettingsRequest hands it over once. Many changes to one track of a linked pair are
 * carried over to its partner.
 */
#include "shell/TrackHeaders.h"

#include <cstdio>

#include "edit/Curves.h"
#include "edit/EditHooks.h"
#include "edit/TrackObjects.h"
#include "engine/play/PlayControl.h"
#include "mixer/MixerLayout.h"
#include "shell/ProjektLayout.h"
#include "shell/RangeInfo.h"
#include "shell/SectionRulers.h"
#include "shell/ViewHitTest.h"
#include "shell/WindowButtons.h"
#include "store/Messages.h"
#include "store/MixTypes.h"
#include "store/Projekt.h"
#include "store/ProjektViews.h"
#include "store/SampleInfo.h"
#include "store/SystemBase.h"
#include "store/WindowButton.h"
#include "shell/ViewWindow.h"

namespace {

// The "?" press waiting for the window to open the track's settings dialog.
ProjektInfo* SettingsRequestProjekt = nullptr;
// Set and cleared together with SettingsRequestProjekt; -1 means that no request waits. A second
// press before the request is fetched replaces the first.
int32_t SettingsRequestTrack = -1;

constexpr uint32_t kHeadersBit = 0x40;  // ObjectDef: the headers are shown
int32_t TrackDialogRequest = -1;
// Indices into si_HeaderElements, so the values must match that array's layout. Two buttons do
// double duty: kMute also carries the output device's label and kRecord the record device's.
enum Element { kSettings = 0, kLink = 1, kMute = 2, kSolo = 3, kLane = 4, kVolume = 5, kPan = 6, kRecord = 7 };

void Redraw(ProjektInfo* p, WindowButton* b)
{
    ViewWindow().RedrawWindowButton(p, b);
}

// Bit 0 of wb_State is the pressed state; the other bits are kept. Callers pass redraw = false for
// tracks out of view or when the whole project is refreshed afterwards.
void SetPressed(ProjektInfo* p, WindowButton* b, bool pressed, bool redraw = true)
{
    b->wb_State = pressed ? (b->wb_State | 1) : (b->wb_State & ~1);
    if (redraw)
        Redraw(p, b);
}

bool HeadersShown(const ProjektInfo* p)
{
    return IsVip(p) && (ProjektObjectDef(p) & kHeadersBit);
}

// The end is exclusive: start 4 and end 8 show the tracks 4 to 7.
bool Visible(const ProjektInfo* p, int32_t index)
{
    return index >= p->pi_VisibleStartChannels[0] && index < p->pi_VisibleEndChannels[0];
}

// The second track of a linked pair: its buttons do not react.
bool SecondOfLinkedPair(const SampleInfo* t)
{
    return (t->si_Flags & MEM_RIGHT) && (t->si_TrackFlags & kHeaderLinked);
}

// Null when the pair is not linked, so callers can use it as the test for whether a change must be
// carried over. Code that needs the partner regardless of the link calls GetLinkedTrack itself.
SampleInfo* LinkedPartner(SampleInfo* t)
{
    return (t->si_TrackFlags & kHeaderLinked) ? GetLinkedTrack(t) : nullptr;
}

void SetFlag(SampleInfo* t, uint32_t flag, bool on)
{
    t->si_TrackFlags = on ? (t->si_TrackFlags | flag) : (t->si_TrackFlags & ~flag);
}

// The mixer's records follow the header's mute and solo.
void SyncMixer(ProjektInfo* p)
{
    for (SampleInfo* t : ListItems<SampleInfo>(p->pi_Samples)) {
        // A track without a mixer record keeps its header flags and is passed over.
        MixTrack* m = t->si_MixTrack;
        if (!m)
            continue;
        m->mt_Flags = (t->si_TrackFlags & kHeaderMute) ? (m->mt_Flags | MT_MUTE) : (m->mt_Flags & ~MT_MUTE);
        m->mt_Flags = (t->si_TrackFlags & kHeaderSolo) ? (m->mt_Flags | MT_SOLO) : (m->mt_Flags & ~MT_SOLO);
        // Either reason is enough to silence a track, so one that is both muted and soloed stays
        // inaudible.
        const bool audible = !(t->si_TrackFlags & (kHeaderMute | kHeaderMutedBySolo));
        m->mt_Flags = audible ? (m->mt_Flags | MT_AUDIBLE) : (m->mt_Flags & ~MT_AUDIBLE);
    }
}

// Recomputes the mark for the whole project from the solo flags: with tracks 1 to 3 and solo on 2
// alone, 1 and 3 are marked; once no solo is left, all marks go. It must run after the solo flags
// are final and before SyncMixer, which reads the mark.
void MarkMutedBySolo(ProjektInfo* p)
{
    int32_t solo = 0;
    for (SampleInfo* t : ListItems<SampleInfo>(p->pi_Samples))
        solo += (t->si_TrackFlags & kHeaderSolo) ? 1 : 0;
    for (SampleInfo* t : ListItems<SampleInfo>(p->pi_Samples))
        SetFlag(t, kHeaderMutedBySolo, solo > 0 && !(t->si_TrackFlags & kHeaderSolo));
}

// Left and right of one device can be recorded by two tracks at once. Every other combination, the
// same side twice included, competes for the input.
bool Conflict(int32_t a, int32_t b)
{
    return !((a == kInputLeft && b == kInputRight) || (a == kInputRight && b == kInputLeft));
}

// Counts the tracks with no flag set at all, so a track that is armed or shows a curve is left out
// just like a muted one.
int32_t ZeroFlagTracks(ProjektInfo* p)
{
    int32_t n = 0;
    for (SampleInfo* t : ListItems<SampleInfo>(p->pi_Samples))
        n += t->si_TrackFlags == 0 ? 1 : 0;
    return n;
}

void PressMute(ProjektInfo* p, SampleInfo* t, uint32_t flags)
{
    WindowButton* b = &t->si_HeaderElements[kMute];
    const bool muted = (t->si_TrackFlags & kHeaderMute) != 0;
    // Muting always works; unmuting needs the count of flagless tracks to be below
    // pi_FirstFlaggedTrack. With a value of 8 and 8 such tracks already there, the mute stays and
    // the message appears.
    if (ZeroFlagTracks(p) < p->pi_FirstFlaggedTrack || !muted) {
        SetFlag(t, kHeaderMute, !muted);
        SetPressed(p, b, !muted);
        if (SampleInfo* partner = LinkedPartner(t))
            SetFlag(partner, kHeaderMute, !muted);
    } else {
        MsgBoxText(kTooManyPlayChannels);
    }
    // Shift clears the mute of the other muted tracks, whatever became of the clicked one. The
    // linked partner is spared because it has just been given the clicked track's state.
    if (flags & MOUSE_SHIFT) {
        SampleInfo* partner = LinkedPartner(t);
        for (SampleInfo* o : ListItems<SampleInfo>(p->pi_Samples)) {
            if (o == t || o == partner || !(o->si_TrackFlags & kHeaderMute))
                continue;
            SetFlag(o, kHeaderMute, false);
            SetPressed(p, &o->si_HeaderElements[kMute], false);
        }
    }
    // Needed last, as the loops above change only header flags. The solo marks need no new count,
    // since no solo flag was touched.
    SyncMixer(p);
}

// Toggles a curve switch; a linked partner follows.
void PressCurveSwitch(ProjektInfo* p, SampleInfo* t, int element, uint32_t flag)
{
    // The new state comes from the clicked track alone, so both tracks of a pair end up equal even
    // if they differed before.
    const bool on = !(t->si_TrackFlags & flag);
    for (SampleInfo* s : {t, LinkedPartner(t)}) {
        if (!s)
            continue;
        SetFlag(s, flag, on);
        SetPressed(p, &s->si_HeaderElements[element], on);
        if (on)
            ProjektViews().CurvesChanged(p, s);
        else
            ProjektViews().TrackChanged(p, s);
    }
}

// The switches whose pressed state is a track flag.
constexpr struct {
    // An Element value, used as the index into si_HeaderElements.
    int element;
    uint32_t flag;
} kFollow[] = {{kLink, kHeaderLinked}, {kVolume, kHeaderVolumeCurve}, {kPan, kHeaderPanCurve},
               {kRecord, kHeaderArmed}, {kLane, kHeaderLane}, {kMute, kHeaderMute}};

void PressLink(ProjektInfo* p, SampleInfo* t)
{
    SampleInfo* partner = GetLinkedTrack(t);
    if (!partner)
        return;
    // The flag is flipped before the copy below, so the partner receives the new link state
    // together with the other track flags, and its own earlier flags are replaced.
    SetFlag(t, kHeaderLinked, !(t->si_TrackFlags & kHeaderLinked));
    partner->si_TrackFlags = t->si_TrackFlags;
    for (const auto& f : kFollow) {
        // Not redrawn one by one, because ProjektChanged at the end reports the change for the
        // whole project.
        SetPressed(p, &t->si_HeaderElements[f.element], (t->si_TrackFlags & f.flag) != 0, false);
        SetPressed(p, &partner->si_HeaderElements[f.element], (partner->si_TrackFlags & f.flag) != 0, false);
    }
    ProjektViews().ProjektChanged(p);
}

void PressLane(ProjektInfo* p, SampleInfo* t, uint32_t flags)
{
    // The lane switch takes its state from the button, not from the track flag, and then writes
    // both.
    const bool on = !(t->si_HeaderElements[kLane].wb_State & 1);
    if (flags & MOUSE_SHIFT) {
        int32_t i = 0;
        for (SampleInfo* s : ListItems<SampleInfo>(p->pi_Samples)) {
            // With Shift each track flips its own state, so a mixed set stays mixed: on, off, on
            // becomes off, on, off. Tracks out of view change as well but are not redrawn.
            const bool flip = !(s->si_HeaderElements[kLane].wb_State & 1);
            SetPressed(p, &s->si_HeaderElements[kLane], flip, Visible(p, i++));
            SetFlag(s, kHeaderLane, flip);
        }
        return;
    }
    SetPressed(p, &t->si_HeaderElements[kLane], on);
    SetFlag(t, kHeaderLane, on);
    if (SampleInfo* partner = LinkedPartner(t))
        SetFlag(partner, kHeaderLane, on);
}

// A click on a header slider: a step beside the knob (the curve follows), or a drag start.
int PressSlider(ProjektInfo* p, SampleInfo* t, bool pan, int32_t x, int32_t y)
{
    WindowButton* s = pan ? &t->si_PanSlider : &t->si_VolumeSlider;
    // Kept before the track's value is overwritten; LinkedTrackVolume needs both ends of the move
    // to work out the partner's volume.
    const int32_t old = pan ? t->si_Pan : t->si_Volume;
    // 0 is a miss and leaves the press to the other elements, 3 is the knob; any other result is a
    // step whose new value is read from wb_Value.
    const int hit = SliderHitTest(p, t, s, x, y);
    if (!hit)
        return 0;
    if (hit == 3) {
        // The knob: the slider drag runs (SliderDrag). Its curve (and a linked partner's volume
        // curve) is inverted while it follows the knob; each step inverts it out and in again.
        EditWindows().XorCurve(p, t, pan ? 1 : 0, nullptr);
        if (!pan)
            if (SampleInfo* partner = LinkedPartner(t))
                EditWindows().XorCurve(p, partner, 0, nullptr);
        return 1;
    }
    const int32_t value = s->wb_Value;
    if (pan) {
        t->si_Pan = value;
        RescaleVolumeCurve(t, value, 1);
        FormatTrackPanLabel(p, t);
    } else {
        t->si_Volume = value;
        RescaleVolumeCurve(t, value, 0);
        FormatTrackVolumeLabel(p, t);
        // The partner follows only when the clicked track is not the right one, so the right
        // track's slider can be moved alone to change the balance of the pair.
        if (SampleInfo* partner = LinkedPartner(t); partner && !(t->si_Flags & MEM_RIGHT)) {
            // The partner's own slider limits bound its new volume. A maximum that is not above
            // the minimum is replaced by 98303.
            partner->si_Volume = LinkedTrackVolume(old, value, partner->si_Volume, partner->si_VolumeSlider.wb_Min,
                                                   partner->si_VolumeSlider.wb_Max > partner->si_VolumeSlider.wb_Min
                                                       ? partner->si_VolumeSlider.wb_Max
                                                       : 98303);
            RescaleVolumeCurve(partner, partner->si_Volume, 0);
            PlaceSliderKnob(&partner->si_VolumeSlider, partner->si_Volume);
            FormatTrackVolumeLabel(p, partner);
            Redraw(p, &partner->si_VolumeSlider);
            ProjektViews().TrackChanged(p, partner);
        }
    }
    Redraw(p, s);
    ProjektViews().TrackChanged(p, t);
    return 1;
}

// The memory buttons come in groups of four that act as radio buttons. Button 6 is in group 1,
// slot 2: buttons 4 to 7 are released except 6, then zoom memory 2 is recalled, or stored with
// Shift. Group 0 works the same way on the track memories.
int PressMemories(ProjektInfo* p, int32_t x, int32_t y, uint32_t flags)
{
    for (int k = 0; k < kMemoryButtons; ++k) {
        WindowButton* b = &p->pi_MemoryButtons[k];
        // A button without height is not laid out and must not catch a press.
        if (b->wb_Height <= 0 || !PtInWindowButton(b, x, y))
            continue;
        const int group = k / 4;
        for (int j = group * 4; j < group * 4 + 4; ++j)
            SetPressed(p, &p->pi_MemoryButtons[j], j == k);
        const int slot = k % 4;
        if (group == 0) {
            if (flags & MOUSE_SHIFT)
                StoreTrackMemory(p, slot);
            else
                RecallTrackMemory(p, slot);
        } else if (flags & MOUSE_SHIFT) {
            StoreZoomMemory(p, slot);
        } else {
            RecallZoomMemory(p, slot);
        }
        return 1;
    }
    return 0;
}

} // namespace

// Devices count from 0 but are shown from 1. The "M" is dropped once the number has two digits:
// device 0 gives " M1", device 9 gives " 10".
void SetOutputButtonText(SampleInfo* t)
{
    if (!t)
        return;
    char text[16];
    const long device = long(t->si_OutputDevice) + 1;
    if (t->si_OutputDevice < 9)
        std::snprintf(text, sizeof text, " %s%ld", "M", device);
    else
        std::snprintf(text, sizeof text, " %ld", device);
    std::snprintf(t->si_HeaderElements[kMute].wb_Label, sizeof t->si_HeaderElements[kMute].wb_Label, "%s", text);
}

// Stereo input shows the prefix "R", the others a suffix instead: device 0 gives " R1" for stereo
// and " 1L" for the left side. From device 9 on stereo shows the bare number, such as " 10".
void SetRecordButtonText(SampleInfo* t)
{
    if (!t)
        return;
    const char* suffix = t->si_RecordInput == kInputLeft    ? "L"
                         : t->si_RecordInput == kInputRight ? "R"
                         : t->si_RecordInput == kInputMono  ? "M"
                                                            : "";
    char text[24];
    const long device = long(t->si_RecordDevice) + 1;
    if (t->si_RecordInput == kInputStereo && t->si_RecordDevice < 9)
        std::snprintf(text, sizeof text, " %s%ld%s", "R", device, suffix);
    else
        std::snprintf(text, sizeof text, " %ld%s", device, suffix);
    std::snprintf(t->si_HeaderElements[kRecord].wb_Label, sizeof t->si_HeaderElements[kRecord].wb_Label, "%s", text);
}

// Keeps an input from being recorded by two tracks: any armed track other than index on the same
// device is disarmed if its input conflicts with the given one.
void DisarmOtherTracks(ProjektInfo* p, int32_t device, int32_t index, int32_t input)
{
    if (!p)
        return;
    int32_t i = 0;
    for (SampleInfo* t : ListItems<SampleInfo>(p->pi_Samples)) {
        // The counter must stay first in the condition, so that it advances for every track and
        // not just for the armed ones.
        if (i++ != index && (t->si_TrackFlags & kHeaderArmed) && t->si_RecordDevice == device &&
            Conflict(t->si_RecordInput, input)) {
            SetFlag(t, kHeaderArmed, false);
            SetPressed(p, &t->si_HeaderElements[kRecord], false);
        }
    }
}

// Returns 1 only when the track is armed afterwards; 0 stands for a disarmed track as well as for
// a refusal, which happens for an unknown track and while a recording runs.
int ToggleTrackRecordArm(ProjektInfo* p, int32_t index)
{
    SampleInfo* t = GetProjektSample(p, index);
    if (!t || EngineRecording)
        return 0;
    const bool armed = !(t->si_TrackFlags & kHeaderArmed);
    SetFlag(t, kHeaderArmed, armed);
    // Arming wins over older claims: the tracks competing for the same input are released, while
    // index protects this one.
    if (armed)
        DisarmOtherTracks(p, t->si_RecordDevice, index, t->si_RecordInput);
    SetPressed(p, &t->si_HeaderElements[kRecord], armed);
    return armed ? 1 : 0;
}

void ToggleTrackSolo(ProjektInfo* p, int32_t index, uint32_t flags)
{
    SampleInfo* t = GetProjektSample(p, index);
    if (!t)
        return;
    const bool solo = !(t->si_TrackFlags & kHeaderSolo);
    SetFlag(t, kHeaderSolo, solo);
    SetPressed(p, &t->si_HeaderElements[kSolo], solo);
    SampleInfo* partner = LinkedPartner(t);
    if (partner) {
        SetFlag(partner, kHeaderSolo, solo);
        SetPressed(p, &partner->si_HeaderElements[kSolo], solo);
    }
    // Shift makes the solo exclusive by clearing the others; the pair just handled is left out.
    if (flags & MOUSE_SHIFT)
        for (SampleInfo* o : ListItems<SampleInfo>(p->pi_Samples)) {
            if (o == t || o == partner || !(o->si_TrackFlags & kHeaderSolo))
                continue;
            SetFlag(o, kHeaderSolo, false);
            SetPressed(p, &o->si_HeaderElements[kSolo], false);
        }
    // The marks come first, because SyncMixer works out the audible bit from them.
    MarkMutedBySolo(p);
    SyncMixer(p);
}

// The way back from the mixer: its mute and solo bits overwrite those of the headers. The solos
// are counted in a first pass, since a track's mark depends on tracks that come later in the list.
// Returns the number of tracks.
int32_t ApplyMixerMuteSolo(ProjektInfo* p)
{
    if (!p)
        return 0;
    int32_t solo = 0, count = 0;
    for (SampleInfo* t : ListItems<SampleInfo>(p->pi_Samples))
        solo += (t->si_MixTrack && (t->si_MixTrack->mt_Flags & MT_SOLO)) ? 1 : 0;
    int32_t i = 0;
    for (SampleInfo* t : ListItems<SampleInfo>(p->pi_Samples)) {
        ++count;
        // A track without a mixer record counts as neither muted nor soloed, but is still marked
        // when another track has solo.
        const uint32_t m = t->si_MixTrack ? t->si_MixTrack->mt_Flags : 0;
        SetFlag(t, kHeaderMute, (m & MT_MUTE) != 0);
        if (m & MT_SOLO) {
            SetFlag(t, kHeaderSolo, true);
            SetFlag(t, kHeaderMutedBySolo, false);
        } else {
            SetFlag(t, kHeaderSolo, false);
            SetFlag(t, kHeaderMutedBySolo, solo > 0);
        }
        // Tracks scrolled out of view get their button state too, only without a redraw, so they
        // are right when they come into view.
        const bool shown = Visible(p, i++);
        SetPressed(p, &t->si_HeaderElements[kMute], (t->si_TrackFlags & kHeaderMute) != 0, shown);
        SetPressed(p, &t->si_HeaderElements[kSolo], (t->si_TrackFlags & kHeaderSolo) != 0, shown);
    }
    return count;
}

int HeaderDeviceDoubleClick(ProjektInfo* p, int32_t x, int32_t y)
{
    if (!HeadersShown(p) || !SysBase)
        return 0;
    int32_t i = 0;
    for (SampleInfo* t : ListItems<SampleInfo>(p->pi_Samples)) {
        const int32_t index = i++;
        if (!Visible(p, index))
            continue;
        const bool stereo = (t->si_Flags & MEM_STEREO) != 0;
        // Asks for the partner without testing the link flag, so the two tracks of a pair share
        // their devices even when they are not linked. A stereo track has none.
        SampleInfo* partner = stereo ? nullptr : GetLinkedTrack(t);
        WindowButton* record = &t->si_HeaderElements[kRecord];
        if (record->wb_Height > 0 && PtInWindowButton(record, x, y)) {
            // An armed track keeps its device while a recording runs; the click still counts as
            // handled.
            if ((t->si_TrackFlags & kHeaderArmed) && EngineRecording)
                return 1;
            // At least one device is assumed, which avoids a modulo by zero on a machine without
            // inputs. With 3 devices the steps go 0, 1, 2, 0.
            const int32_t devices = std::max(SysBase->sb_WaveInDevs, 1);
            t->si_RecordDevice = (t->si_RecordDevice + 1) % devices;
            if (partner) {
                partner->si_RecordDevice = t->si_RecordDevice;
                SetRecordButtonText(partner);
                Redraw(p, &partner->si_HeaderElements[kRecord]);
            }
            // An armed track takes its claim along to the new device, where the tracks it now
            // conflicts with are disarmed.
            if (t->si_TrackFlags & kHeaderArmed)
                DisarmOtherTracks(p, t->si_RecordDevice, index, t->si_RecordInput);
            SetRecordButtonText(t);
            Redraw(p, record);
            return 1;
        }
        WindowButton* mute = &t->si_HeaderElements[kMute];
        if (mute->wb_Height > 0 && PtInWindowButton(mute, x, y)) {
            const int32_t devices = std::max(SysBase->sb_WaveOutDevs, 1);
            t->si_OutputDevice = (t->si_OutputDevice + 1) % devices;
            if (partner) {
                partner->si_OutputDevice = t->si_OutputDevice;
                SetOutputButtonText(partner);
                Redraw(p, &partner->si_HeaderElements[kMute]);
            }
            SetOutputButtonText(t);
            Redraw(p, mute);
            return 1;
        }
    }
    return 0;
}

// Returns the index of the track whose mute or record button lies under the point, or -1. *input
// becomes 1 for the record button and 0 for the mute button, and is not written on a miss.
int32_t HeaderDeviceButtonAt(ProjektInfo* p, int32_t x, int32_t y, int* input)
{
    if (!HeadersShown(p))
        return -1;
    int32_t i = 0;
    for (SampleInfo* t : ListItems<SampleInfo>(p->pi_Samples)) {
        const int32_t index = i++;
        if (!Visible(p, index) || SecondOfLinkedPair(t))
            continue;
        for (const int k : {kMute, kRecord}) {
            const WindowButton& b = t->si_HeaderElements[k];
            if (b.wb_Height > 0 && b.wb_Width > 0 && PtInWindowButton(&b, x, y)) {
                if (input)
                    *input = k == kRecord ? 1 : 0;
                return index;
            }
        }
    }
    return -1;
}

int32_t TakeTrackDialogRequest()
{
    const int32_t track = TrackDialogRequest;
    TrackDialogRequest = -1;
    return track;
}

int HeaderSliderDoubleClick(ProjektInfo* p, int32_t x, int32_t y)
{
    if (!HeadersShown(p))
        return 0;
    for (SampleInfo* t : ListItems<SampleInfo>(p->pi_Samples)) {
        for (bool pan : {false, true}) {
            WindowButton* s = pan ? &t->si_PanSlider : &t->si_VolumeSlider;
            // Read before the reset value is stored, as the partner's volume is worked out from
            // the old and the new one.
            const int32_t old = pan ? t->si_Pan : t->si_Volume;
            if (!SliderResetHitTest(p, t, s, x, y))
                continue;
            if (pan) {
                t->si_Pan = s->wb_Value;
                FormatTrackPanLabel(p, t);
            } else {
                t->si_Volume = s->wb_Value;
                RescaleVolumeCurve(t, t->si_Volume, 0);
                ProjektViews().TrackChanged(p, t);
                FormatTrackVolumeLabel(p, t);
                if (SampleInfo* partner = LinkedPartner(t); partner && !(t->si_Flags & MEM_RIGHT)) {
                    partner->si_Volume = LinkedTrackVolume(old, t->si_Volume, partner->si_Volume, -32768, 98303);
                    RescaleVolumeCurve(partner, partner->si_Volume, 0);
                    PlaceSliderKnob(&partner->si_VolumeSlider, partner->si_Volume);
                    FormatTrackVolumeLabel(p, partner);
                    Redraw(p, &partner->si_VolumeSlider);
                }
            }
            Redraw(p, s);
            return 1;
        }
    }
    return 0;
}

// Only the project that was pressed gets the request, and only once. Another project receives -1
// and leaves it waiting. The null test matters because SettingsRequestProjekt is null too when
// nothing waits.
int32_t TakeTrackSettingsRequest(ProjektInfo* project)
{
    if (project != SettingsRequestProjekt || !project)
        return -1;
    const int32_t track = SettingsRequestTrack;
    SettingsRequestProjekt = nullptr;
    SettingsRequestTrack = -1;
    return track;
}

int TrackHeaderPress(ProjektInfo* p, int32_t x, int32_t y, uint32_t flags)
{
    if (!HeadersShown(p))
        return 0;
    if (PressMemories(p, x, y, flags))
        return 1;
    // Locked while the engine plays, because the switch changes the output mode and the routing
    // through the master.
    if (!EnginePlaying && p->pi_MultiCardSwitch.wb_Height > 0 && PtInWindowButton(&p->pi_MultiCardSwitch, x, y)) {
        // Every track pair plays on its own card: the master section is bypassed, with its
        // AUX sends, returns and AUX units off, and the mixer hides it; released, the mix goes
        // through the master again.
        SetPressed(p, &p->pi_MultiCardSwitch, !(p->pi_MultiCardSwitch.wb_State & 1));
        const bool multi = p->pi_MultiCardSwitch.wb_State & 1;
        // Without a mixer master only the switch and the output mode change. Releasing the switch
        // clears just the bypass bit; the AUX bits stay off until they are set elsewhere.
        if (MixMaster* m = p->pi_MixMaster) {
            if (multi)
                m->mm_Flags = (m->mm_Flags & ~uint32_t(MM_AUX1_ON | MM_AUX2_ON | MM_AUX1_RETURN | MM_AUX2_RETURN |
                                                       MM_AUX1_OWNDEVICE | MM_AUX2_OWNDEVICE)) |
                              MM_BYPASS_MASTER;
            else
                m->mm_Flags &= ~uint32_t(MM_BYPASS_MASTER);
        }
        p->pi_OutputMode = multi ? 2 : 1;
        ShowMixerMasterSection(p);
    }
    if (p->pi_MarkerLockButton.wb_Height > 0 && PtInWindowButton(&p->pi_MarkerLockButton, x, y)) {
        const bool locked = !(p->pi_MarkerLockButton.wb_State & 1);
        SetPressed(p, &p->pi_MarkerLockButton, locked);
        p->pi_ProjektFlags = locked ? (p->pi_ProjektFlags | 0x400) : (p->pi_ProjektFlags & ~0x400);
    }
    int32_t i = 0;
    for (SampleInfo* t : ListItems<SampleInfo>(p->pi_Samples)) {
        const int32_t index = i++;
        if (!Visible(p, index))
            continue;
        // The sliders come before the test for the second track of a linked pair, so both tracks
        // keep working sliders while the second one's buttons are dead.
        if (t->si_VolumeSlider.wb_Height > 0 && PressSlider(p, t, false, x, y))
            return 1;
        if (t->si_PanSlider.wb_Height > 0 && PressSlider(p, t, true, x, y))
            return 1;
        if (SecondOfLinkedPair(t))
            continue;
        WindowButton* e = t->si_HeaderElements;
        auto hit = [&](int k) { return e[k].wb_Height > 0 && e[k].wb_Width > 0 && PtInWindowButton(&e[k], x, y); };
        // Only a left or right track has a partner to link with; for others the link button is
        // ignored.
        const bool pair = (t->si_Flags & (MEM_LEFT | MEM_RIGHT)) != 0;
        if (hit(kLane)) {
            PressLane(p, t, flags);
            return 1;
        }
        if (pair && hit(kLink)) {
            PressLink(p, t);
            return 1;
        }
        if (hit(kVolume)) {
            PressCurveSwitch(p, t, kVolume, kHeaderVolumeCurve);
            return 1;
        }
        // The pan curve switch works on stereo tracks only.
        if ((t->si_Flags & MEM_STEREO) && hit(kPan)) {
            PressCurveSwitch(p, t, kPan, kHeaderPanCurve);
            return 1;
        }
        if (hit(kSettings)) {
            SettingsRequestProjekt = p;
            SettingsRequestTrack = index;
            return 1;
        }
        if (hit(kMute)) {
            PressMute(p, t, flags);
            return 1;
        }
        if (hit(kSolo))
            ToggleTrackSolo(p, index, flags);
        else if (hit(kRecord))
            ToggleTrackRecordArm(p, index);
    }
    return 0;
}

// Brings the pressed state of the kFollow switches in line with the track's flags, for flags that
// were set without a press. Nothing is redrawn, so the caller has to see to that.
void PressSwitchesOfFlags(SampleInfo* track)
{
    if (!track)
        return;
    for (const auto& f : kFollow) {
        WindowButton& b = track->si_HeaderElements[f.element];
        b.wb_State = (track->si_TrackFlags & f.flag) ? (b.wb_State | 1) : (b.wb_State & ~1);
    }
}
