/*
 * Turns the document's effect command ids into calls of the effect, edit and store code. The usual
 * path takes the project from the document, stops if it is missing or fails its editable check,
 * runs the operation and in many handlers brings a project window to the front. Where an operation
 * makes a new project, that one is activated instead. The two update functions decide whether
 * their menu entries are enabled. Fetching the noise sample also drives the global abort flags,
 * which it has to put back before it ends.
 */
#include "shell/ui/commands/EffectDocCommands.h"

#include "effects/EffectLauncher.h"
#include "effects/Normalize.h"
#include "effects/RangeOps.h"
#include "effects/ui/ClassicRangeDlgs.h"
#include "effects/ui/EffectCommands.h"
#include "effects/ui/Dsp4Dlg.h"
#include "effects/ui/Dsp7Dlg.h"
#include "effects/ui/GeneratorDlg.h"
#include "effects/ui/SilenceDlg.h"
#include "effects/ui/SampleRateDlg.h"
#include "engine/play/OutputUnits.h"
#include "platform/ui/CmdTarget.h"
#include "shell/DocCommands.h"
#include "shell/ui/commands/WaveEditCommands.h"
#include "shell/ui/Zub4Doc.h"
#include "edit/ObjectPositions.h"
#include "store/Internal.h"
#include "store/Messages.h"
#include "store/PlayList.h"
#include "store/ProjektViews.h"
#include "store/TrackView.h"
#include "store/VPointer.h"
#include "store/Projekt.h"
#include "store/SampleInfo.h"
#include "store/SampleOps.h"

namespace {

constexpr int IdsUsedByVipNoShrink = 61257;
constexpr int IdsNoObjectsSelected = 61250;   // "Es sind keine Objekte selektiert!"
constexpr int IdsRangeOutsideObject = 262;
constexpr int IdsFetchingNoise = IdsDataToClip;  // "Daten werden ins Clip kopiert..."


} // namespace

// The effect type comes from the table row found for the id, so an id without a row does nothing.
void EffectCommand(CZub4Doc& doc, unsigned id)
{
    const EffectTypeInfo* info = FindEffectTypeByCommand(id);
    ProjektInfo* p = doc.GetProjekt();
    if (!info || !p)
        return;
    ApplyFunction(p, info->et_Code);
    ActivateProjektWindow(p);
}

void NormalizeObjectsCommand(CZub4Doc& doc, unsigned)
{
    ProjektInfo* p = doc.GetProjekt();
    if (!p)
        return;
    // A VIP ends here without activating a window; a wave project takes the same path as
    // EffectCommand, with a fixed effect type.
    if (IsVip(p)) {
        NormalizeObjects(p);
        return;
    }
    ApplyFunction(p, EFFECT_NORMALIZE);
    ActivateProjektWindow(p);
}

void FloatScalingDocCommand(CZub4Doc& doc, unsigned)
{
    FloatScalingCommand(doc.GetProjekt());
}

void RangeOperationCommand(CZub4Doc& doc, unsigned id)
{
    ProjektInfo* p = doc.GetProjekt();
    // 32952 is settled ahead of the common check below, as it has a path of its own for a VIP and
    // its own two checks for a wave project.
    if (id == 32952 && IsVip(p)) {
        HalveVipSampleCount(p);
        return;
    }
    if (id == 32952) {
        // Halving a wave project shortens it: a project that VIP objects play is left alone.
        if (!CheckProjektWritable(p, 1))
            return;
        if (IsProjektSampleUsed(p)) {
            MsgBoxId(IdsUsedByVipNoShrink, MB_OK);
            return;
        }
        HalveSampleCount(p);
        return;
    }
    if (!CheckWaveProjektEditable(p))
        return;
    switch (id) {
    case 32868: ScaleAmplitude2(p, -1); break;
    case 32869: ScaleAmplitude2(p, +1); break;
    case 32870: InvertPhase(p, 3); break;
    case 33264: InvertPhase(p, 1); break;
    case 33265: InvertPhase(p, 2); break;
    case 32871: ReverseRange(p); break;
    case 33238: DifferentiateRange(p); break;
    case 32951: DoubleSampleCount(p); break;
    // An id not listed leaves before the activation below.
    default: return;
    }
    // Only the phase and reverse ids activate the window. A new case above stays without it unless
    // its id is added here too.
    if (id == 32870 || id == 33264 || id == 33265 || id == 32871)
        ActivateProjektWindow(p);
}

void ClassicRangeCommand(CZub4Doc& doc, unsigned id)
{
    ProjektInfo* p = doc.GetProjekt();
    if (!CheckWaveProjektEditable(p))
        return;
    switch (id) {
    case 32872: FadeRange(p); break;
    case 32919: EchoRange(p); break;
    case 32936: FilterRange(p); break;
    default: return;
    }
    ActivateProjektWindow(p);
}

void SampleRateCommand(CZub4Doc& doc, unsigned id)
{
    ProjektInfo* p = doc.GetProjekt();
    if (!CheckWaveProjektEditable(p))
        return;
    // Null means there is no new project, so nothing is copied back or activated.
    ProjektInfo* made = ResampleProjektCommand(p);
    if (!made)
        return;
    // A temporary source (an internal project) takes the converted samples itself.
    if (id == 33310 && (p->pi_TempFlags & TMP_TEMPORARY) && SetProjektLength(p, made->pi_Length)) {
        // The condition has already set the length of p to that of the result. If p held 44100
        // samples and the result holds 48000, p now has 48000 and the copy of 0 to 48000 fits
        // exactly.
        CopyProjektRange(made, p, 0, made->pi_Length, 0, IdsDataToClip);
        // The rate must follow the samples, or the converted data would play at the wrong speed
        // and pitch.
        SetProjectRate(p, GetProjectRate(made));
    }
    ActivateProjektWindow(made);
}

void Dsp4Command(CZub4Doc& doc, unsigned)
{
    ProjektInfo* p = doc.GetProjekt();
    if (!CheckWaveProjektEditable(p))
        return;
    RunDsp4Dlg(p);
}

void GeneratorDocCommand(CZub4Doc& doc, unsigned)
{
    if (ProjektInfo* made = GeneratorCommand(doc.GetProjekt()))
        ActivateProjektWindow(made);
}

void RemoveSilenceCommand(CZub4Doc& doc, unsigned)
{
    ProjektInfo* p = doc.GetProjekt();
    if (!CheckWaveProjektEditable(p))
        return;
    RemoveSilence(p);
}

void Dsp7Command(CZub4Doc& doc, unsigned)
{
    ProjektInfo* p = doc.GetProjekt();
    if (!CheckWaveProjektEditable(p))
        return;
    // The window comes forward only when the run reports success.
    if (RunDsp7(p))
        ActivateProjektWindow(p);
}

// VipSelection is asked only whether the rules apply at all; if not, the entry is left untouched.
// A VIP of length 1000 with no selected object is disabled, while a wave project follows the
// Effect rule.
void UpdateNormalizeObjects(CZub4Doc& doc, CCmdUI* ui)
{
    const ProjektInfo* p = doc.GetProjekt();
    if (!DocRuleApplies(DocRule::VipSelection))
        return;
    if (IsVip(p))
        ui->Enable(p->pi_Length > 0 && CountSelectedObjects(p) > 0);
    else
        ui->Enable(DocRuleEnabled(p, DocRule::Effect));
}

// The VIP case does not depend on DocRuleApplies, and its length must exceed 1, since half of 1 is
// 0 in whole samples.
void UpdateHalveSampleCount(CZub4Doc& doc, CCmdUI* ui)
{
    const ProjektInfo* p = doc.GetProjekt();
    if (IsVip(p)) {
        // A VIP halves every wave project it plays with it.
        ui->Enable(p->pi_Length > 1);
        return;
    }
    if (DocRuleApplies(DocRule::WaveEdit))
        ui->Enable(DocRuleEnabled(p, DocRule::WaveEdit));
}

void FetchNoiseSampleCommand(CZub4Doc& doc, unsigned)
{
    ProjektInfo* p = doc.GetProjekt();
    if (!p)
        return;
    // From here on every path must reach the resets at the end. That is why failures clear go
    // instead of returning: an early return would leave AbortWarningOff at 1.
    AbortWarningOff = 1;
    const int32_t left = p->pi_RangeInfo.ri_Left, right = p->pi_RangeInfo.ri_Right;
    const int32_t n = right - left;
    ProjektInfo* source = p;
    int32_t from = left;
    // An empty range skips all the work without a message.
    bool go = n > 0;
    if (go && IsVip(p)) {
        PlayListEntry* object = FirstSelectedObject(p);
        if (!object || !object->pl_Projekt) {
            MsgBoxId(IdsNoObjectsSelected, MB_OK);
            go = false;
        } else if (left < object->pl_Pos || object->pl_PosEnd < right) {
            MsgBoxId(IdsRangeOutsideObject, MB_OK);
            go = false;
        } else {
            source = object->pl_Projekt;
            // Turns the project position into one in the object's source. With pl_Pos 1000,
            // pl_PosEnd 5000, pl_From 200 and a range of 1500 to 2500, from is 200 + 1500 - 1000 =
            // 700 and n is 1000.
            from = object->pl_From + left - object->pl_Pos;
        }
    }
    if (go) {
        ProjektInfo* noise = CreateNoiseSampleProjekt(source, n);
        if (noise) {
            CopyProjektRange(source, noise, from, n, 0, IdsFetchingNoise);
            // ContinueFlag has to be read before the reset below; zero means the copy was stopped,
            // so the partly filled project is deleted.
            if (!ContinueFlag) {
                CloseAndDeleteProjekt(noise);
            } else {
                ResetViewRanges(noise);
                ProjektViews().ProjektChanged(noise);
                ActivateProjektWindow(p);
            }
        }
    }
    // Set back to 1 so that a stopped run does not look like a stop to the next code that reads
    // the flag.
    ContinueFlag = 1;
    AbortCheckOn = 0;
    AbortWarningOff = 0;
}
