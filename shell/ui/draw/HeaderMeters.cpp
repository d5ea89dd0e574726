#include "shell/ui/draw/HeaderMeters.h"

#include "mixer/LevelMeters.h"
#include "shell/ProjektLayout.h"
#include "shell/ui/draw/ViewDraw.h"
#include "store/Projekt.h"
#include "store/SampleInfo.h"


namespace {

// The meters' colours are 0xAARRGGBB; the view's are 0x00BBGGRR.
COLORREF ToColorRef(uint32_t c)
{
    return ((c >> 16) & 0xFF) | (c & 0xFF00) | ((c & 0xFF) << 16);
}

bool ShowsMeters(const ProjektInfo* project)
{
    const uint32_t def = ProjektObjectDef(project);
    return IsVip(project) && (def & OD_HEADERS) && (def & OD_PEAKMETER);
}

void PaintSegment(const ProjektInfo* project, CDC* dc, const LedSegment& s, uint32_t colour)
{
    FillColorRect(project, dc, s.ls_Left, s.ls_Top, s.ls_Right, s.ls_Bottom, ToColorRef(colour));
}

} // namespace

void DrawHeaderMeters(ProjektInfo* project, SampleInfo* track, int32_t index, CDC* dc)
{
    LedMeter* meters = ShowsMeters(project) ? HeaderMeters(project, index) : nullptr;
    if (!meters || !track || !dc)
        return;
    // 48 segments three pixels apart fill 144 pixels right under the header's buttons, in the
    // ten pixels the header keeps free for them.
    const WindowButton& first = track->si_HeaderElements[0];
    const int32_t x = first.wb_X - 15;
    const int32_t y = first.wb_Y + first.wb_Height;
    // The dB scale goes under the upper meter when the header is tall enough to show its
    // volume slider: the labels then sit in the free rows above the slider.
    const bool scale = track->si_VolumeSlider.wb_Height > 0;
    const bool vertical = IsVerticalProjekt(project);
    for (int32_t j = 0; j < 2; ++j) {
        LedMeter* m = &meters[j];
        InitLedMeter(m, x, y + 4 * j, 141, 5, LM_SHOWN | (scale && j == 0 ? LM_SCALE : 0), vertical ? 1 : 0);
        for (LedSegment& s : m->lm_Segments) {
            const bool lit = s.ls_Threshold == m->lm_PeakHold;
            PaintSegment(project, dc, s, lit ? s.ls_Lit : s.ls_Dark);
            s.ls_State = lit ? LS_LIT : LS_DARK;
        }
        if (!(m->lm_Flags & LM_SCALE))
            continue;
        const int32_t top = m->lm_Y - m->lm_Height + (vertical ? 21 : 20);
        // The labels share the rows between the upper meter and the volume slider's frame.
        CFont labels = ProgramFontFitting(track->si_VolumeSlider.wb_Y - 2 - top);
        const CFont* old = dc->SelectObject(&labels);
        dc->SetBkMode(TRANSPARENT);
        for (const LedSegment& s : m->lm_Segments) {
            if (!s.ls_Label[0])
                continue;
            OrientedMoveTo(dc, project, s.ls_Left, s.ls_Bottom);
            OrientedLineTo(dc, project, s.ls_Right, s.ls_Bottom);
            const int32_t at = vertical ? s.ls_Left - 5 : s.ls_Left;
            dc->SetTextColor(RGB(255, 255, 255));
            OrientedTextOut(dc, project, at + 1, top + 1, s.ls_Label, -1);
            dc->SetTextColor(RGB(0, 0, 0));
            OrientedTextOut(dc, project, at, top, s.ls_Label, -1);
        }
        dc->SelectObject(old);
    }
}

namespace {

// The band passes over the visible tracks' header meters: only segments whose look changed.
void PaintChangedSegments(ProjektInfo* project)
{
    ViewDC dc(project);
    if (!dc)
        return;
    const int32_t first = project->pi_VisibleStartChannels[0];
    const int32_t end = project->pi_VisibleEndChannels[0];
    for (int32_t i = first; i < end; ++i) {
        LedMeter* meters = HeaderMeters(project, i);
        if (!meters)
            continue;
        for (int32_t j = 0; j < 2; ++j)
            UpdateLedMeterSegments(&meters[j], [&](const LedSegment& s, uint32_t colour) {
                PaintSegment(project, dc.get(), s, colour);
            });
    }
}

} // namespace

void DrawHeaderAndMixerMeters(ProjektInfo* project)
{
    DrawTrackMeters(project);
    if (!ShowsMeters(project))
        return;
    PaintChangedSegments(project);
    FallHeaderMeters(project);
}

void DrawHeaderRecordMeters(ProjektInfo* project)
{
    if (!ShowsMeters(project))
        return;
    FeedRecordMeters(project);
    PaintChangedSegments(project);
}
