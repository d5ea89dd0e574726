/*
 * Renders a short stretch of a wave project, or of the first selected object of a VIP, through an
 * effect into a separate preview project and plays the result, so the source's samples stay as
 * they are. PreviewFunction picks the stretch, has CreatePreviewClip make the project, runs the
 * engine through RunFunction and hands over to PlayPreviewProjekt. PlayPreview replays the
 * existing preview without rendering again. Both entry points act as a toggle: while the engine
 * plays, a call just stops it.
 */
#include "effects/EffectPreview.h"

#include "store/RecordCopy.h"
#include "effects/EffectLauncher.h"
#include "effects/EffectServices.h"
#include "engine/sync/Partners.h"
#include "engine/play/PlayControl.h"
#include "engine/play/PlayCycle.h"
#include "store/Internal.h"
#include "store/Lookup.h"
#include "store/Messages.h"
#include "store/PlayList.h"
#include "store/Projekt.h"
#include "store/Settings.h"
#include "store/VPointer.h"

#include <algorithm>

namespace {

constexpr int IdsClipIntoClip = 61244;
constexpr int32_t kPlayRangeOnce = 8;

PlayListEntry* FirstSelectedObject(const ProjektInfo* vip)
{
    for (SampleInfo* track : ListItems<SampleInfo>(vip->pi_Samples))
        for (PlayListEntry* object : ListItems<PlayListEntry>(track->si_Objects))
            if (object->pl_ObjFlags & OBJ_SELECTED)
                return object;
    return nullptr;
}

} // namespace

// Frames [from, to) give the preview its length; the samples are copied only when copy is set,
// since otherwise the engine writes them later. Null means nothing was created, so callers must
// check.
ProjektInfo* CreatePreviewClip(ProjektInfo* source, int copy, int32_t from, int32_t to)
{
    if (!source || source->pi_Kind != PK_WAVE)
        return nullptr;
    // The preview cannot be its own source: the clip would be read from the project it is about to
    // fill.
    if (source == FindPreviewProjekt()) {
        MsgBoxId(IdsClipIntoClip, MB_OK);
        return nullptr;
    }
    ProjektInfo* preview = CreatePreviewProjekt(source, to - from);
    if (!preview)
        return nullptr;
    if (copy)
        CopyProjektRange(source, preview, from, to - from, 0, IdsCreatePreview);
    CopyRangeEntries(source, preview, from, to);
    CopyCursorEntries(source, preview, from, to);
    EffectResetViews(preview);
    // The whole range record is taken over first, then its edges are reset, because source
    // positions such as 50000 to 60000 mean nothing in a clip that starts at 0.
    preview->pi_RangeInfo = source->pi_RangeInfo;
    preview->pi_RangeInfo.ri_Left = 0;
    preview->pi_RangeInfo.ri_Right = preview->pi_Length;
    EffectSave(preview);
    return preview;
}

void PlayPreviewProjekt(ProjektInfo* preview)
{
    if (!preview)
        return;
    CurrentProjekt = preview;
    if (PlaySpeed < 0.0)
        PlaySpeed = 1.0;
    // The user started this play, not a partner program: the partners hear of it.
    MarkPlayStartLocal();
    preview->pi_PlayMode = kPlayRangeOnce;
    if (PreparePlay(preview))
        StartPlay(preview);
}

void PreviewFunction(ProjektInfo* project, int32_t type, void* settings)
{
    if (EnginePlaying) {
        StopPlay();
        return;
    }
    const EffectTypeInfo* info = FindEffectType(type);
    if (!project || !info)
        return;
    const int copy = info->et_PreviewCopy ? 1 : 0;
    double factor = EffectLengthFactor(type);
    ProjektInfo* source = project;
    int32_t left = 0, n = 0;
    int32_t copyMode = RUN_PREVIEW_COPY, renderMode = RUN_PREVIEW_RENDER;
    const int32_t seconds = std::max<int32_t>(0, Settings.PreViewTime);
    if (project->pi_Kind == PK_WAVE) {
        left = project->pi_RangeInfo.ri_Left;
        // 64-bit, as rate times seconds can pass the 32-bit limit. At 44100 Hz and 10 seconds the
        // cap is 441000 frames, so a range of 100000 is taken whole.
        const int64_t most = int64_t(project->pi_SampleRate) * seconds;
        n = static_cast<int32_t>(std::min<int64_t>(most, project->pi_RangeInfo.ri_Right - left));
    } else if (project->pi_Kind == PK_VIP) {
        PlayListEntry* object = FirstSelectedObject(project);
        if (!object || !object->pl_Projekt)
            return;
        source = object->pl_Projekt;
        left = object->pl_SrcStart;
        const int64_t most = int64_t(project->pi_SampleRate) * seconds;
        n = static_cast<int32_t>(std::min<int64_t>(most, object->pl_SrcEnd - object->pl_SrcStart));
        copyMode = RUN_VIP_PREVIEW_COPY;
        renderMode = RUN_VIP_PREVIEW_RENDER;
    } else {
        return;
    }
    if (n <= 0)
        return;
    // The plug-ins' factor of 0 says the length stays: a copy preview holds the stretch it
    // processes (with 0 it came out empty, and every block of the run missed its samples).
    const double clipFactor = copy && factor <= 0.0 ? 1.0 : factor;
    ProjektInfo* preview = CreatePreviewClip(source, copy, left, left + static_cast<int32_t>(n * clipFactor));
    if (!preview) {
        ContinueFlag = 1;
        return;
    }
    int ok;
    if (copy) {
        // The engine's own range is the preview's whole length.
        preview->pi_RangeInfo.ri_Left = 0;
        preview->pi_RangeInfo.ri_Right = n;
        // The clip already holds the samples, so the engine works in place on it, with onCopy 0 to
        // keep RunFunction from copying again.
        ok = RunFunction(preview, preview, settings, nullptr, type, 0, n, 0, 0, &factor, copyMode);
    } else {
        ok = RunFunction(preview, source, settings, nullptr, type, left, left + n, 0, 1, &factor, renderMode);
    }
    if (type == EFFECT_PITCH_SHIFT) {
        // PitchShiftEngine trims its scratch room only in the wave and object modes, so previews
        // do it here. With StretchFactor 2 and n 1000, the clip is made 1500 long and cut by 500
        // back to 1000.
        SetProjektLength(preview, preview->pi_Length - static_cast<int32_t>(n / StretchFactor));
        EffectResetViews(preview);
    }
    if (!ok || !ContinueFlag) {
        // An abort leaves the flag at 0, which would stop the next CopyProjektRange before its
        // first channel.
        ContinueFlag = 1;
        return;
    }
    PlayPreviewProjekt(preview);
    ContinueFlag = 1;
}

void PlayPreview()
{
    if (EnginePlaying) {
        StopPlay();
        return;
    }
    ProjektInfo* preview = FindPreviewProjekt();
    if (!preview)
        return;
    if (PlaySpeed < 1.0)
        PlaySpeed = 1.0;
    PlayPreviewProjekt(preview);
}
