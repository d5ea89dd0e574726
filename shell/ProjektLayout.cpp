/*
 * Works out where everything in a project window lies and stores the rectangles in the project and
 * its track records; it draws nothing. LayoutProjektView starts from the window size, takes off
 * the borders and the video strip, splits the rest into one to three sections and then places
 * tracks, rulers and buttons in each. Header controls exist for the first section alone and are
 * placed once its track pitch is known. PlaceCDCaptions reads a track position stored by that
 * layout, so it has to run after it.
 */
#include "shell/ProjektLayout.h"

#include "cd/CDMarkers.h"
#include "platform/StringTable.h"
#include "store/Settings.h"
#include "shell/WindowButtons.h"
#include "store/Projekt.h"
#include "store/SampleInfo.h"

#include <algorithm>
#include <span>
#include <cstdio>
#include <cstring>

namespace {

constexpr int IdsMultiCardMode = 63400;

// The arguments go x, width, y, height, not x, y, width, height. A height of 0 leaves a control
// without any area, which is how callers take away one that does not fit or apply.
void SetButton(WindowButton* b, int32_t x, int32_t width, int32_t y, int32_t height)
{
    b->wb_X = x;
    b->wb_Width = width;
    b->wb_Y = y;
    b->wb_Height = height;
}

// The pressed colour comes before the raised one. A label too long for wb_Label is cut and still
// terminated.
void SetFace(WindowButton* b, uint32_t pressed, uint32_t raised, const char* label)
{
    b->wb_PressedColour = pressed;
    b->wb_Colour = raised;
    std::snprintf(b->wb_Label, sizeof b->wb_Label, "%s", label);
}

void SetSlider(WindowButton* s, int32_t min, int32_t def, int32_t max, int32_t step, int32_t value)
{
    s->wb_Min = min;
    s->wb_Default = def;
    s->wb_Max = max;
    s->wb_Step = step;
    s->wb_KnobWidth = 10;
    s->wb_Value = value;
}

// Inner height of a framed track (or header row) of pitch p.
int32_t FramedHeight(int32_t p)
{
    // The gap taken off grows with the pitch: 21 gives 15, 20 gives 16, 8 gives 5. The last case
    // never goes below 1, even for a zero or negative pitch.
    if (p > 20)
        return p - 6;
    if (p >= 9)
        return p - 4;
    return std::max(1, p - 3);
}

void LayoutHeaders(ProjektInfo* project, const ViewRect& r, int32_t s, int32_t top0, int32_t pitch)
{
    const int32_t first = project->pi_VisibleStartChannels[0];
    const int32_t end = project->pi_VisibleEndChannels[0];
    const int32_t h = FramedHeight(pitch);
    int32_t index = 0;
    for (SampleInfo* t : ListItems<SampleInfo>(project->pi_Samples)) {
        const int32_t k = index++ - first;
        // Reset for each track in the list, including those scrolled out of view, so it stands
        // before the range test.
        t->si_MeterState[0] = t->si_MeterState[1] = 0;
        if (k < 0 || index - 1 >= end)
            continue;
        // One pixel below the track's own top, which LayoutProjektView puts at 3 instead of 4.
        // Both must use the same pitch, or the controls drift away from their tracks.
        const int32_t y = k * pitch + s + top0 + 4;
        const bool stereo = (t->si_Flags & MEM_STEREO) != 0;
        const int32_t m = r.vr_Left + (stereo ? 36 : 58);
        const int32_t bh = std::min(h + 1, 16);
        WindowButton* e = t->si_HeaderElements;
        SetButton(&e[0], r.vr_Left + 18, 15, y, bh);
        SetFace(&e[0], 0xC0C0C0, 0xC0C0C0, "?");
        SetButton(&e[1], r.vr_Left + 38, 15, y, bh);
        SetFace(&e[1], 0x808080, 0xC0C0C0, "=");
        SetButton(&e[2], m, 27, y, bh);
        char mute[16];
        // si_OutputDevice counts from 0: device 0 reads " M1" and device 8 " M9". From device 9 on
        // the M is dropped, giving " 10".
        if (t->si_OutputDevice < 9)
            std::snprintf(mute, sizeof mute, " %s%ld", "M", static_cast<long>(t->si_OutputDevice + 1));
        else
            std::snprintf(mute, sizeof mute, " %ld", static_cast<long>(t->si_OutputDevice + 1));
        SetFace(&e[2], 0x80, 0xC0C0C0, mute);
        SetButton(&e[3], m + 30, 15, y, bh);
        SetFace(&e[3], 0xFF00, 0xC0C0C0, "S");
        SetButton(&e[4], m + 48, 15, y, bh);
        SetFace(&e[4], 0x808080, 0xC0C0C0, "L");
        SetButton(&e[5], m + 66, 15, y, bh);
        SetFace(&e[5], 0x808080, 0xC0C0C0, "V");
        SetButton(&e[6], m + 84, 15, y, stereo ? bh : 0);
        SetFace(&e[6], 0x808080, 0xC0C0C0, "P");
        // Without the P button of a stereo track, R1 moves up into its place at m + 84.
        SetButton(&e[7], stereo ? m + 102 : m + 84, 27, y, bh);
        SetFace(&e[7], 0xFF, 0xC0C0C0, " R1");
        // The pressed states follow the track's flags.
        const uint32_t f = t->si_TrackFlags;
        e[1].wb_State = (f & 0x8000) ? 1 : 0;
        e[2].wb_State = (f & 0x1) ? 1 : 0;
        e[3].wb_State = (f & 0x4) ? 1 : 0;
        e[4].wb_State = (f & 0x40) ? 1 : 0;
        e[5].wb_State = (f & 0x4000) ? 1 : 0;
        e[6].wb_State = (f & 0x40000) ? 1 : 0;
        e[7].wb_State = (f & 0x100) ? 1 : 0;
        // The sliders appear only on tracks tall enough: volume from a pitch of 57 (57 - 6 = 51),
        // pan from 77. At pitch 60 h is 54, so volume gets height 10 and pan 0.
        SetButton(&t->si_VolumeSlider, r.vr_Left + 2, 160, y + 45, h >= 51 ? 10 : 0);
        // The default lies midway: 32767 is 65535 above the minimum and 65536 below the maximum.
        SetSlider(&t->si_VolumeSlider, -32768, 32767, 98303, 1000, t->si_Volume);
        SetButton(&t->si_PanSlider, r.vr_Left + 2, 160, y + 65, h >= 71 ? 10 : 0);
        SetSlider(&t->si_PanSlider, -32768, 0, 32767, 1000, t->si_Pan);
        FormatTrackVolumeLabel(project, t);
        FormatTrackPanLabel(project, t);
    }
}

} // namespace

uint32_t ProjektObjectDef(const ProjektInfo* project)
{
    // A null project gets the first setting.
    return static_cast<uint32_t>(project && project->pi_ObjectView ? Settings.ObjectDef2 : Settings.ObjectDef1);
}

int LayoutProjektView(ProjektInfo* project, int32_t width, int32_t height, int32_t videoHeight,
                      ViewRect panes[3], int32_t infoRows)
{
    if (!project || project->pi_Mode <= 0 || IsListEmpty(&project->pi_Samples))
        return 0;
    const uint32_t def = ProjektObjectDef(project);
    const bool cd = CountCDMarkers(project) > 0;
    ViewRect r = {0, 0, width, height};
    // The vertical layout is computed lying on its side: the window's height becomes the right
    // edge and its width the bottom, so the code below serves both directions.
    if (def & OD_VERTICAL)
        r = {18, cd ? 20 : 2, height, width};
    const int32_t g = cd ? 22 : 2;
    r.vr_Left += 3;
    r.vr_Top += 17;
    r.vr_Right -= 4;
    r.vr_Bottom -= 3;
    const bool vip = project->pi_Kind == PK_VIP;
    // The strip is given up unless more than 100 pixels stay below it. A window height of 400
    // leaves 380 here, so a video height of 200 fits and 280 does not.
    const bool video = vip && (project->pi_VideoFlags & 0x60) && r.vr_Bottom - r.vr_Top > videoHeight + 100;
    if (video) {
        project->pi_VideoStrip = {r.vr_Left, r.vr_Top, r.vr_Right, r.vr_Top + videoHeight};
        r.vr_Top += videoHeight + 5;
    } else {
        // Empty rectangles replace those of an earlier layout that did show video.
        project->pi_VideoStrip = {r.vr_Left, r.vr_Top, r.vr_Left, r.vr_Top};
        project->pi_VideoFrameA = {};
        project->pi_VideoFrameB = {};
    }
    const int32_t displays = std::clamp(project->pi_Displays, 1, 3);
    // For a horizontal 800 by 400 window without video or CD markers, r is 3, 17, 796, 397 and
    // half is 190. Two sections then span 29 to 207 and 221 to 397; with three, the lower one is
    // split into 3 to 399 and 402 to 796.
    const int32_t half = (r.vr_Bottom - r.vr_Top) / 2;
    panes[0] = r;
    panes[1] = panes[2] = r;
    if (displays == 1) {
        panes[0].vr_Top += g + 10;
    } else {
        panes[0].vr_Top += g + 10;
        panes[0].vr_Bottom = r.vr_Top + half;
        panes[1].vr_Top = r.vr_Top + half + g + 12;
        if (displays == 3) {
            const int32_t middle = r.vr_Left + (r.vr_Right - r.vr_Left) / 2;
            panes[1].vr_Right = middle;
            panes[2].vr_Top = panes[1].vr_Top;
            panes[2].vr_Left = middle + 3;
        }
    }
    if (project->pi_GridShown && vip)
        for (ViewRect& p : std::span<ViewRect>(panes, 3))
            p.vr_Left += 30;
    const bool headers = vip && (def & OD_HEADERS);
    // The marker names and the switch above the headers lie just under the info line: a taller
    // info line takes the first section down with them.
    const int32_t lift = !(def & OD_VERTICAL) ? std::max(0, infoRows - kInfoLineRows) : 0;
    // Only the top moves, so the first section pays for the taller info line with its own height.
    panes[0].vr_Top += lift;
    if (headers) {
        panes[0].vr_Left += kHeaderColumnWidth;
        if (video) {
            project->pi_VideoStrip.vr_Left = panes[0].vr_Left;
            ViewRect& s = project->pi_VideoStrip;
            // With headers shown, the video height picks one of three arrangements: two small
            // frames side by side, a single frame, or two frames sharing the full width with the
            // strip shrunk to one pixel.
            if (videoHeight <= 50) {
                project->pi_VideoFrameA = {r.vr_Left, s.vr_Top, 85, s.vr_Bottom};
                project->pi_VideoFrameB = {86, s.vr_Top, 170, s.vr_Bottom};
            } else if (videoHeight >= 200) {
                s.vr_Right = s.vr_Left + 1;
                const int32_t mid = (r.vr_Right - r.vr_Left) / 2;
                project->pi_VideoFrameA = {r.vr_Left, s.vr_Top, mid, s.vr_Bottom};
                project->pi_VideoFrameB = {mid + 1, s.vr_Top, r.vr_Right, s.vr_Bottom};
            } else {
                project->pi_VideoFrameA = {r.vr_Left, s.vr_Top, 170, s.vr_Bottom};
                project->pi_VideoFrameB = {};
            }
        }
    }
    const int32_t s = project->pi_GridShown ? kMarkerBarHeight : 0;
    int32_t pitch0 = 0;
    for (int32_t i = 0; i < displays; ++i) {
        const int32_t start = project->pi_VisibleStartChannels[i];
        const int32_t end = project->pi_VisibleEndChannels[i];
        // Keeps a zero or negative track count out of the division below. It ends the whole
        // layout, not just this section; the panes are already filled in by then.
        if (start >= end)
            return 1;
        const ViewRect& pane = panes[i];
        // The 22 pixels leave room for the time ruler under the tracks. A pane from 29 to 397 with
        // four tracks and no marker bar gives 346 / 4 = 86, the remainder staying unused; tracks
        // start at 32, 118, 204 and 290.
        const int32_t p = (pane.vr_Bottom - pane.vr_Top - s - 22) / (end - start);
        if (i == 0)
            pitch0 = p;
        int32_t h;
        if (def & OD_FRAME)
            h = FramedHeight(p);
        else
            h = std::max(1, p - 2);
        int32_t index = 0;
        for (SampleInfo* t : ListItems<SampleInfo>(project->pi_Samples)) {
            const int32_t k = index++ - start;
            if (k < 0 || k >= end - start)
                continue;
            // A track has one view per section, as the same track may be visible in several.
            // Tracks outside the range keep their earlier values.
            TrackSectionView& v = t->si_DisplayViews[i];
            v.tsv_Left = pane.vr_Left + 1;
            v.tsv_Width = pane.vr_Right - pane.vr_Left - 23;
            v.tsv_Top = pane.vr_Top + s + 3 + k * p;
            v.tsv_Height = h;
        }
        // Gets r rather than the pane because the header column lies left of the pane, whose left
        // edge has already been moved past it.
        if (i == 0 && headers)
            LayoutHeaders(project, r, s, panes[0].vr_Top, pitch0);
        SampleInfo* first = GetProjektSample(project, start);
        // A pane under 28 pixels wide leaves the track fewer than 5, and both rulers then collapse
        // to nothing.
        const bool narrow = !first || first->si_DisplayViews[i].tsv_Width < 5;
        TrackSectionView& vr = project->pi_ValueRulers[i];
        vr.tsv_Left = pane.vr_Right - 13;
        vr.tsv_Top = pane.vr_Top + 6;
        vr.tsv_Width = narrow ? 0 : 10;
        vr.tsv_Height = pane.vr_Bottom - pane.vr_Top - 58;
        TrackSectionView& hr = project->pi_TimeRulers[i];
        hr.tsv_Left = pane.vr_Left + 3;
        hr.tsv_Top = pane.vr_Bottom - 13;
        hr.tsv_Width = pane.vr_Right - pane.vr_Left - 57;
        hr.tsv_Height = narrow ? 0 : 12;
        // Each section owns a block of kSectionWindowButtons entries, so section i starts at i
        // times that count.
        WindowButton* b = &project->pi_WindowButtons[i * kSectionWindowButtons];
        SetButton(&b[0], pane.vr_Right - 15, 15, pane.vr_Bottom - 48, 14);
        SetButton(&b[1], pane.vr_Right - 15, 15, pane.vr_Bottom - 31, 14);
        SetButton(&b[2], pane.vr_Right - 48, 13, pane.vr_Bottom - 15, 14);
        SetButton(&b[3], pane.vr_Right - 31, 13, pane.vr_Bottom - 15, 14);
        for (int k = 0; k < kSectionWindowButtons; ++k)
            SetFace(&b[k], 0x80, 0xC0C0C0, "");
    }
    if (headers) {
        for (int k = 0; k < 4; ++k) {
            SetButton(&project->pi_MemoryButtons[k], r.vr_Left + 20 * k, 15, panes[0].vr_Bottom - 16, 15);
            SetFace(&project->pi_MemoryButtons[k], 0x80, 0xC0C0C0, "S");
            SetButton(&project->pi_MemoryButtons[k + 4], r.vr_Left + 90 + 20 * k, 15, panes[0].vr_Bottom - 16, 15);
            SetFace(&project->pi_MemoryButtons[k + 4], 0x80, 0xC0C0C0, "Z");
        }
        SetButton(&project->pi_MultiCardSwitch, r.vr_Left, 100, (cd ? r.vr_Top : r.vr_Top - 2) + lift, cd ? 16 : 14);
        // The label's leading blanks mark it as the switch's caption.
        char caption[kWindowButtonLabelChars];
        std::snprintf(caption, sizeof caption, "%28s%s", "", GetStringById(IdsMultiCardMode));
        SetFace(&project->pi_MultiCardSwitch, 0xFF00, 0xC0C0C0, caption);
    }
    SetButton(&project->pi_MarkerLockButton, panes[0].vr_Right - 15, 15, panes[0].vr_Top - 15, 14);
    SetFace(&project->pi_MarkerLockButton, 0x80, 0x808080, "L");
    return 1;
}

CDCaptionRows PlaceCDCaptions(const ProjektInfo* project, int32_t infoRows)
{
    const SampleInfo* t = GetProjektSample(const_cast<ProjektInfo*>(project), project->pi_VisibleStartChannels[0]);
    if (!t)
        return {};
    // Taking off the marker bar leaves the first section's top plus 3, so the captions stay put
    // relative to the section whether or not the grid is shown.
    const int32_t y = t->si_DisplayViews[0].tsv_Top - (project->pi_GridShown ? kMarkerBarHeight : 0);
    const int32_t taller = std::max(0, infoRows - kInfoLineRows);
    // The rows are 10 pixels apart plus whatever the info line grew. With y at 52 and no growth
    // they lie at 17 and 27.
    return {y - 35, y - 25 + taller};
}
