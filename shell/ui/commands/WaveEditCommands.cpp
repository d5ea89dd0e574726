/*
 * Runs the range, clip, loop and undo commands of wave projects and decides when they are enabled.
 * An edit handler fetches the document's project, tests its kind or whether it may be changed, and
 * then calls an editing routine; BuildLoopCommand is the one that chains several. LongOperation
 * holds the global abort flags for the time of a copy, crossfade or loop. Several updates go
 * through WaveSideRule, so they grey on a VIP whatever the settings say and otherwise touch the
 * command only while its rule applies.
 */
#include "shell/ui/commands/WaveEditCommands.h"

#include <algorithm>

#include "edit/ObjectOps.h"
#include "edit/RangesMarkers.h"
#include "edit/SaveAs.h"
#include "edit/WaveEdits.h"
#include "engine/play/PlayControl.h"
#include "platform/ui/CmdTarget.h"
#include "platform/ui/Frame.h"
#include "shell/DocCommands.h"
#include "shell/ProjektDoc.h"
#include "shell/ProjektTitle.h"
#include "store/Settings.h"
#include "shell/ui/draw/ProjektDraw.h"
#include "shell/ui/Zub4Doc.h"
#include "shell/ui/Zub4View.h"
#include "store/Lookup.h"
#include "store/Messages.h"
#include "store/Projekt.h"
#include "store/ProjektViews.h"
#include "store/PlayList.h"
#include "store/SystemBase.h"
#include "store/VPointer.h"
#include "store/WaveUndo.h"
#include "store/ui/UndoDialogs.h"

namespace {

constexpr int IdsDeleting = 61378; // "Beim Löschen..."

bool HasRange(const ProjektInfo* p)
{
    return p && p->pi_RangeInfo.ri_Left != p->pi_RangeInfo.ri_Right;
}

// Read directly by the two updates whose conditions are written out below and not expressed as a
// DocRule.
bool RulesOn()
{
    return (Settings.Flags & kFlagEnablingRules) != 0;
}

// The abort state of a long operation run by a command, put back on every way out. A harmless
// one (the copy into the clip) asks only the plain question when Escape is pressed.
class LongOperation {
public:
    explicit LongOperation(bool harmless)
    {
        // Set back to 1 first, so that an abort left over from an earlier operation does not count
        // against this one.
        ContinueFlag = 1;
        AbortCheckOn = 1;
        AbortWarningOff = harmless ? 1 : 0;
    }
    // Writes fixed values and does not restore saved ones, so these objects must not be nested:
    // the inner one would switch off the abort check for the rest of the outer operation.
    ~LongOperation()
    {
        ContinueFlag = 1;
        AbortCheckOn = 0;
        AbortWarningOff = 0;
        AbortWarningKind = 0;
    }
    // A copy would reset the flags when it is destroyed, while the operation is still running.
    LongOperation(const LongOperation&) = delete;
    LongOperation& operator=(const LongOperation&) = delete;
};

// An update that greys the command on a VIP (its VIP branch is the VIP side's) and applies the
// rule otherwise.
void WaveSideRule(CZub4Doc& doc, CCmdUI* ui, DocRule rule)
{
    const ProjektInfo* p = doc.GetProjekt();
    if (IsVip(p))
        ui->Enable(false);
    else if (DocRuleApplies(rule))
        ui->Enable(DocRuleEnabled(p, rule));
}

void RedrawAfterUndo(ProjektInfo* p, int result)
{
    // The redraw builds no title: an undo that changed the length tells it.
    if (result) {
        RedrawProjektWindow(p);
        ProjektViews().TitleChanged(p);
    } else {
        RedrawProjekt(p);
    }
}

} // namespace

void WaveCopyCommand(CZub4Doc& doc, unsigned)
{
    ProjektInfo* p = doc.GetProjekt();
    if (!IsWave(p))
        return;
    // Must be a named local: it has to live until the copy has returned.
    LongOperation operation(true);
    CopyWaveRangeToClip(p);
}

void WaveCutCommand(CZub4Doc& doc, unsigned)
{
    ProjektInfo* p = doc.GetProjekt();
    if (IsWave(p) && CheckProjektWritable(p))
        CutWaveRangeToClip(p);
}

void WavePasteCommand(CZub4Doc& doc, unsigned)
{
    ProjektInfo* p = doc.GetProjekt();
    if (IsWave(p) && CheckProjektWritable(p))
        InsertClipIntoWave(p, 1);
}

void DeleteRangeOrObjectsCommand(CZub4Doc& doc, unsigned)
{
    ProjektInfo* p = doc.GetProjekt();
    if (IsWave(p))
        DeleteWaveRange(p, IdsDeleting);
    else if (IsVip(p))
        DeleteObjects(p, 1);
}

void ExtractCommand(CZub4Doc& doc, unsigned)
{
    ProjektInfo* p = doc.GetProjekt();
    if (IsWave(p) && CheckProjektWritable(p))
        ExtractRange(p);
}

void InsertSilenceCommand(CZub4Doc& doc, unsigned)
{
    ProjektInfo* p = doc.GetProjekt();
    if (CheckWaveProjektEditable(p))
        InsertSilence(p);
}

void ZeroRangeCommand(CZub4Doc& doc, unsigned)
{
    ProjektInfo* p = doc.GetProjekt();
    if (CheckWaveProjektEditable(p))
        SilenceRange(p);
}

void MixClipCommand(CZub4Doc& doc, unsigned)
{
    ProjektInfo* p = doc.GetProjekt();
    // A VIP gets a message here, where cut and paste ignore it silently.
    if (IsVip(p)) {
        MsgBoxId(IdsWaveOnly, MB_OK);
        return;
    }
    if (CheckWaveProjektEditable(p))
        MixClipIntoWave(p);
}

void OverwriteCommand(CZub4Doc& doc, unsigned)
{
    ProjektInfo* p = doc.GetProjekt();
    if (IsWave(p) && CheckWaveProjektEditable(p))
        OverwriteWithClip(p);
}

void CrossfadeCommand(CZub4Doc& doc, unsigned)
{
    ProjektInfo* p = doc.GetProjekt();
    if (!IsWave(p))
        return;
    LongOperation operation(false);
    if (CheckWaveProjektEditable(p))
        CrossfadeClipAtRange(p, p->pi_RangeInfo.ri_Left, p->pi_RangeInfo.ri_Right);
}

// For 1000 to 1400, n is 400 and the floor 600: of markers at 500, 700, 900 and 1000 it takes 900,
// since 500 lies below the floor and 1000 is not before the range. Without a marker it returns
// 1000 - 200 = 800. Near the beginning the result is held at 0: 100 to 500 would give -100.
int32_t LoopStart(const ProjektInfo* p, int32_t left, int32_t right)
{
    const int32_t n = right - left;
    const int32_t floor = std::max(0, left - n);
    // The latest marker strictly between the floor and the range start, nearer than the range
    // is long; without one the loop starts half a range length before the range.
    int32_t best = -1;
    // The whole list is searched, so the markers need not be sorted. A match is greater than the
    // floor and thus at least 1, which keeps -1 free to mean none.
    for (const PlayListEntry* m : ListItems<PlayListEntry>(p->pi_Markers))
        if (m->pl_Left < left && m->pl_Left > floor && left - m->pl_Left < n && m->pl_Left > best)
            best = m->pl_Left;
    return best >= 0 ? best : std::max(0, left - n / 2);
}

void BuildLoopCommand(CZub4Doc& doc, unsigned)
{
    ProjektInfo* p = doc.GetProjekt();
    if (!IsWave(p))
        return;
    LongOperation operation(false);
    // The call toggles, so it is made only while the engine is playing this very project, and
    // before any samples change.
    if (EnginePlaying && p == CurrentProjekt)
        TogglePlay(p, 0);
    if (!CheckWaveProjektEditable(p))
        return;
    // Kept in locals because the project's own range is overwritten twice below.
    const int32_t left = p->pi_RangeInfo.ri_Left, right = p->pi_RangeInfo.ri_Right;
    // Refused before StoreRange, so that an empty range does not replace the stored one.
    if (right == left) {
        MsgNeedRange();
        return;
    }
    StoreRange(p, 1);
    // The stretch before the range goes to the clip and is crossfaded into the range's end, so
    // that the range's end runs smoothly into its own start again.
    const RangeInfo before = p->pi_RangeInfo;
    // The range is moved because CopyWaveRangeToClip gets no bounds and works on the project's
    // range. For 1000 to 1400 without a marker, 800 to 1000 goes to the clip.
    p->pi_RangeInfo.ri_Left = LoopStart(p, left, right);
    p->pi_RangeInfo.ri_Right = left;
    ProjektViews().RangeChanged(p, before, 0);
    // A failed copy and an abort both end the command here, before the crossfade changes the
    // project.
    if (!CopyWaveRangeToClip(p) || !ContinueFlag)
        return;
    p->pi_RangeInfo.ri_Left = p->pi_RangeInfo.ri_Right = right;
    // The bounds come from the saved locals, as the project's range is empty at this point.
    CrossfadeClipAtRange(p, left, right);
    RecallRange(p, 1);
}

void UndoCommand(CZub4Doc& doc, unsigned)
{
    if (ProjektInfo* p = doc.GetProjekt())
        RedrawAfterUndo(p, UndoProjekt(p));
}

void RedoCommand(CZub4Doc& doc, unsigned)
{
    if (ProjektInfo* p = doc.GetProjekt())
        RedrawAfterUndo(p, RedoProjekt(p));
}

void UndoSettingsCommand(CZub4Doc&, unsigned)
{
    UndoOptionsCommand();
}

void UndoHistoryListCommand(CZub4Doc& doc, unsigned)
{
    ProjektInfo* p = doc.GetProjekt();
    // The callback lets the history dialog redraw by the same route as a single undo or redo.
    if (RequireVip(p))
        UndoHistoryCommand(p, [](ProjektInfo* vip, int layout) { RedrawAfterUndo(vip, layout); });
}

void UpdateWaveCopy(CZub4Doc& doc, CCmdUI* ui)
{
    WaveSideRule(doc, ui, DocRule::Range);
}

void UpdateWaveCut(CZub4Doc& doc, CCmdUI* ui)
{
    WaveSideRule(doc, ui, DocRule::WritableRange);
}

void UpdateExtract(CZub4Doc& doc, CCmdUI* ui)
{
    WaveSideRule(doc, ui, DocRule::WritableRange);
}

void ExplainRefusedEdit(CZub4Doc& doc, unsigned)
{
    const ProjektInfo* p = doc.GetProjekt();
    // Silent for any other project.
    if (IsWave(p) && IsReadOnlyHDProjekt(p))
        MsgBoxId(IdsReadOnlyProjekt, MB_OK);
}

void UpdateWaveEdit(CZub4Doc& doc, CCmdUI* ui)
{
    WaveSideRule(doc, ui, DocRule::WaveEdit);
}

void UpdateOverwrite(CZub4Doc& doc, CCmdUI* ui)
{
    WaveSideRule(doc, ui, DocRule::WaveEdit);
}

void UpdateWaveOnly(CZub4Doc& doc, CCmdUI* ui)
{
    WaveSideRule(doc, ui, DocRule::None);
}

void UpdateWavePaste(CZub4Doc& doc, CCmdUI* ui)
{
    const ProjektInfo* p = doc.GetProjekt();
    if (IsVip(p)) {
        // A VIP is greyed even with the rules off; for other projects the command then keeps its
        // state.
        ui->Enable(false);
        return;
    }
    if (!RulesOn())
        return;
    const ProjektInfo* clip = FindClipProjekt(PK_WAVE);
    // The clip is tested for null before its length is read, and it must be another project than
    // the target.
    ui->Enable(IsWave(p) && !IsReadOnlyHDProjekt(p) && !(p->pi_ProjektFlags & PF_READONLY) && clip &&
               clip->pi_Length > 0 && clip != p);
}

void UpdateInsertSilence(CZub4Doc& doc, CCmdUI* ui)
{
    const ProjektInfo* p = doc.GetProjekt();
    if (IsVip(p))
        ui->Enable(false);
    else if (RulesOn())
        ui->Enable(IsWave(p) && HasRange(p));
}

void UpdateUndoHistory(CZub4Doc& doc, CCmdUI* ui)
{
    if (DocRuleApplies(DocRule::Vip))
        ui->Enable(DocRuleEnabled(doc.GetProjekt(), DocRule::Vip));
}

void ActivateProjektWindow(ProjektInfo* project)
{
    // Does nothing for a null project, a project without a window or a frame that is not an MDI
    // child. The static_cast takes pi_Window to be a CFrameWnd unchecked; only the step to
    // CMDIChildWnd is tested at run time.
    if (auto* child = dynamic_cast<CMDIChildWnd*>(static_cast<CFrameWnd*>(project ? project->pi_Window : nullptr)))
        child->MDIActivate();
}
