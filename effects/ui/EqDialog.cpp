/*
 * Holds the parts of an equaliser dialog that don't depend on its bands: preset buttons, bypass,
 * test playback and level timer. The derived dialog supplies the band values through virtual
 * methods, which the preset callbacks and the test call. The equaliser's parameters are
 * program-wide, so a test plays what Recompute last set up.
 */
#include "effects/ui/EqDialog.h"

#include "edit/ObjectPositions.h"
#include "effects/EffectLauncher.h"
#include "effects/EqEffect.h"
#include "effects/SampleBlocks.h"
#include "effects/ui/EffectDialogHelp.h"
#include "engine/play/OutputUnits.h"
#include "engine/play/PlayControl.h"
#include "engine/play/PlayCycle.h"
#include "engine/play/Units.h"
#include "store/Lists.h"
#include "store/PlayList.h"
#include "store/Projekt.h"
#include "store/SampleInfo.h"

#include <algorithm>

CEqDialog::CEqDialog(const DialogTemplate& dialogTemplate, ProjektInfo* project, CWnd* parent)
    : CDialog(dialogTemplate, parent), m_pProjekt(project)
{
}

void CEqDialog::SetUpPresets(const EqPresetKind& kind, EqPresetMemory& memory, EqPreset& lastLoaded)
{
    m_Presets = std::make_unique<EqPresetCombo>(this, kind, memory);
    m_Presets->Current = [this] { return Values(); };
    m_Presets->Take = [this](const EqPreset& p) { TakeValues(p); };
    // Kept by address, so the record must outlive the dialog.
    m_Presets->LastLoaded = &lastLoaded;
    AddCommand(kind.pk_Load, [this] { m_Presets->LoadButton(); });
    AddCommand(kind.pk_Save, [this] { m_Presets->SaveButton(); });
    AddCommand(kind.pk_Delete, [this] { m_Presets->DeleteButton(); });
    AddNotify(kind.pk_Combo, CBN_SELCHANGE, [this] { m_Presets->Select(); });
}

void CEqDialog::SetUpBypass(int id)
{
    AddCommand(id, [this, id] { gEqParams.ep_Bypass = IsDlgButtonChecked(id) ? 1 : 0; });
}

ProjektInfo* CEqDialog::TestProjekt() const
{
    if (!m_pProjekt)
        return nullptr;
    if (!IsVip(m_pProjekt))
        return m_pProjekt;
    // With no object selected there is nothing to play, and the test doesn't start.
    const PlayListEntry* object = FirstSelectedObject(m_pProjekt);
    return object ? object->pl_Projekt : nullptr;
}

void CEqDialog::StartTest(int unitMode)
{
    ProjektInfo* p = TestProjekt();
    // The project is checked first, so a press without one doesn't reach the toggle.
    if (!p || EffectTestToggledOff())
        return;
    p->pi_PlayMode = 0;
    Recompute();
    // The first sample gives the values per frame; a project with an empty sample list starts no
    // test.
    if (const SampleInfo* first = ListFirst<SampleInfo>(&p->pi_Samples))
        StartEffectTest(p, static_cast<CWnd*>(this), unitMode, ValuesPerFrame(first));
}

void CEqDialog::StopTest()
{
    StopPreviewPlay();
    PlayToggleState = 0;
}

void CEqDialog::OnTimer(unsigned id)
{
    if (id == EqLevelDisplays::kTimer)
        m_Levels.Update();
    else
        CDialog::OnTimer(id);
}

// With limits 0 and 10, a typed 12 returns 10 and sets the flag. The flag is not cleared here, so
// one object can collect the result of several boxes.
double EqEditLimit::operator()(double value, double lo, double hi)
{
    if (value < lo || value > hi)
        el_Limited = true;
    return std::clamp(value, lo, hi);
}

int RunEqEffectDialog(CEqDialog& dialog, uint32_t copyBit)
{
    dialog.m_MakeCopy = (EffectCopyOptions & copyBit) ? 1 : 0;
    gEqParams.ep_Bypass = 0;
    if (dialog.DoModal() != IDOK)
        return 0;
    // Written only after OK, so Cancel leaves the stored copy option as it was.
    SetEffectCopyBit(copyBit, dialog.m_MakeCopy != 0);
    return 1;
}
