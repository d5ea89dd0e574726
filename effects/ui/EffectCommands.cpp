/*
 * Turns an effect type code into a run: the code finds a row of the effect table, the row's dialog
 * id finds a runner, and the runner's nonzero answer lets the launcher's core start. Runners come
 * from a fixed table and from a list filled by registration, searched in that order. A row whose
 * dialog has no runner counts as unavailable, so registration has to come before the first command
 * that needs it.
 */
#include "effects/ui/EffectCommands.h"

#include "edit/ObjectPositions.h"
#include "effects/EffectLauncher.h"
#include "effects/EffectServices.h"
#include "effects/ui/DeclipDlg.h"
#include "effects/ui/DynamicsDlg.h"
#include "effects/ui/GraphEqDlg.h"
#include "effects/ui/NormalizeDlg.h"
#include "effects/ui/PlugInDialog.h"
#include "effects/ui/ParaEqDlg.h"
#include "effects/ui/TimePitchDlg.h"
#include "store/Lists.h"
#include "store/PlayList.h"
#include "store/Projekt.h"
#include "store/VPointer.h"

#include <vector>

namespace {

using DialogRunner = EffectDialogRunner;

// The dialogs of the effect table's rows, by dialog id.
struct DialogEntry {
    int32_t dialogId;
    DialogRunner run;
};

constexpr DialogEntry kDialogs[] = {
    {static_cast<int32_t>(IDD_NORMALIZE), NormalizeDialog},
    {static_cast<int32_t>(IDD_DXPLUGIN), DxOfflineEdit},
    {static_cast<int32_t>(IDD_PARA_EQ), RunParaEqDialog},
    {static_cast<int32_t>(IDD_DYNAMICS), RunDynamicsDialog},
    {static_cast<int32_t>(IDD_TIME_PITCH), RunTimePitchDlg},
    {static_cast<int32_t>(IDD_GRAPH_EQ), RunGraphEqDialog},
    {static_cast<int32_t>(IDD_DECLIP), RunDeclipDialog},
};

// The list is built on first use, so a registration made during static initialisation finds it
// ready, whatever the order.
std::vector<DialogEntry>& RegisteredDialogs()
{
    static std::vector<DialogEntry> dialogs;
    return dialogs;
}

DialogRunner FindDialog(int32_t dialogId)
{
    for (const DialogEntry& d : kDialogs)
        if (d.dialogId == dialogId)
            return d.run;
    for (const DialogEntry& d : RegisteredDialogs())
        if (d.dialogId == dialogId)
            return d.run;
    return nullptr;
}

bool NeedsMoreThan8Bits(int32_t type)
{
    switch (type) {
    case 5: case 15: case 16: case 17: case 31: case 32: case 34: case 35:
        return true;
    default:
        return false;
    }
}

} // namespace

// Ignores a null runner and an id that already has one: the first registration wins, and the
// dialogs of the fixed table can't be replaced.
void RegisterEffectDialog(int32_t dialogId, EffectDialogRunner run)
{
    if (run && !FindDialog(dialogId))
        RegisteredDialogs().push_back({dialogId, run});
}

void RegisterEffect(const EffectRegistration& effect)
{
    RegisterEffectType(effect.eg_Type);
    RegisterEffectDialog(effect.eg_Type.et_DialogId, effect.eg_Dialog);
}

bool IsEffectAvailable(int32_t type)
{
    const EffectTypeInfo* info = FindEffectType(type);
    // Dialog id 0 means the effect needs no dialog, so its row alone is enough.
    return info && (info->et_DialogId == 0 || FindDialog(info->et_DialogId));
}

int ApplyFunction(ProjektInfo* project, int32_t type)
{
    if (!project)
        return 0;
    ContinueFlag = 1;
    EffectStopPlay();
    PlayListEntry* object = nullptr;
    if (project->pi_Kind == PK_VIP) {
        object = FirstSelectedObject(project);
        if (!object)
            return 0;
        SelectObjectStretch(object);
    }
    // Checked before the dialog opens, so the user doesn't fill in settings for a run that is then
    // refused.
    if (NeedsMoreThan8Bits(type) && !CheckEffectBitDepth(project))
        return 0;
    const EffectTypeInfo* info = FindEffectType(type);
    if (!info)
        return 0;
    void* dialogResult = nullptr;
    if (info->et_DialogId) {
        const DialogRunner run = FindDialog(info->et_DialogId);
        const int result = run ? run(project, object) : 0;
        // A dialog id without a runner ends here too, just like Cancel.
        if (!result)
            return 0;
        // The time/pitch dialog answers with the type the user chose.
        if (type == EFFECT_RESAMPLE && !(info = FindEffectType(result)))
            return 0;
    }
    return RunEffectSteps(project, *info, dialogResult);
}
