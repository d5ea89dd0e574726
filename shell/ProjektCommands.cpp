/*
 * Guards the commands that change a whole project and passes them on to the functions that do the
 * work. Rename and the channel-layout commands finish in one call. Join and append need two
 * projects, so each takes two calls that meet in a global pointer: the request stores its project
 * there and shows a prompt, and the run, called for the project activated next, picks it up. The
 * stored project may be closed between the two calls, so it is looked up among the open ones
 * before it is used.
 */
#include "shell/ProjektCommands.h"

#include "edit/ChannelOps.h"
#include "edit/SaveAs.h"
#include "edit/WriteChecks.h"
#include "platform/StringTable.h"
#include "platform/Text.h"
#include "platform/UiBridge.h"
#include "shell/DocCommands.h"
#include "shell/ProjektTitle.h"
#include "shell/ViewMouse.h"
#include "store/Lookup.h"
#include "store/Messages.h"
#include "store/Paths.h"
#include "store/Projekt.h"
#include "store/ProjektClose.h"
#include "store/ProjektOps.h"
#include "store/SampleInfo.h"
#include "store/WaveUndo.h"

namespace {

constexpr int IdsPartnerShared = 116;
constexpr int IdsActivateSecondWindow = 319;  // "Aktivieren Sie jetzt das 2. Projektfenster!"

// A two-project operation waits for the user's click on the other window: the status bar says so.
void AskForSecondWindow()
{
    GetUiBridge().SetStatusText(0, GetResString(IdsActivateSecondWindow));
}

// The request was answered (or dropped): the prompt goes.
void ClearSecondWindowPrompt()
{
    GetUiBridge().SetStatusText(0, "");
}

bool IsHd(const ProjektInfo* p)
{
    return p->pi_StorageFlags & MEM_HD;
}

// A project the partner program opened too keeps its layout: the partner reads its files.
bool SharedWithPartner(const ProjektInfo* p)
{
    // Shows the message itself, so callers just return 0. It reads the project without a null test
    // of its own.
    if (!(p->pi_TempFlags & TMP_FROMOUTSIDE))
        return false;
    MsgBoxId(IdsPartnerShared, MB_OK);
    return true;
}

} // namespace

int RenameProjekt(ProjektInfo* project)
{
    if (!project || (project->pi_Kind != PK_WAVE && project->pi_Kind != PK_VIP))
        return 0;
    // The dialog works on copies, so cancelling it leaves the project's own folder and name as
    // they were.
    char folder[kMaxPathChars];
    char name[kMaxPathChars];
    CopyText(folder, sizeof folder, project->pi_Directory);
    CopyText(name, sizeof name, project->pi_Name);
    const int filter = project->pi_Kind == PK_VIP ? IdsFilterVips : IsHd(project) ? IdsFilterHdProjects
                                                                                   : IdsFilterRamProjects;
    if (!FileDialogById(IdsRenameTitle, folder, name, filter, FileDialogSave))
        return 1;
    char path[kMaxPathChars];
    CopyText(path, sizeof path, PathBuffer);
    if (project->pi_Kind == PK_VIP)
        SetExtVIP(path, 1);
    else if (IsHd(project))
        SetExtHDP(path, 1);
    else
        SetExtRAP(path, 1);
    if (!RenameProjektTo(project, path, IdsRenameConflict))
        return 0;
    if (project->pi_Kind == PK_WAVE)
        RedrawVipsUsingProjekt(project, 0);
    UpdateProjektTitle(project);
    return 1;
}

bool CanSplitOrMix(const ProjektInfo* p)
{
    return p && p->pi_Kind == PK_WAVE && p->pi_Length > 0 && p->pi_Mode == 2 && !IsReadOnlyHDProjekt(p);
}

bool CanMakeStereo(const ProjektInfo* p)
{
    if (!p || p->pi_Kind != PK_WAVE || p->pi_Length <= 0 || p->pi_Mode != 1 || IsReadOnlyHDProjekt(p))
        return false;
    // One channel record can itself hold interleaved stereo, so a pi_Mode of 1 does not yet mean
    // mono; the record's flag decides.
    const SampleInfo* first = ListFirst<SampleInfo>(&p->pi_Samples);
    return first && !(first->si_Flags & MEM_STEREO);
}

int SplitLRWaveCommand(ProjektInfo* project)
{
    if (!project || SharedWithPartner(project))
        return 0;
    if (!CheckProjektWritable(project))
        return 0;
    // A VIP branches off before the wave-only check below, having passed the partner and write
    // checks like a wave project.
    if (project->pi_Kind == PK_VIP)
        return SplitLRWaveInVip(project);
    if (!CheckWaveProjektEditable(project))
        return 0;
    return SplitLRWave(project) ? 1 : 0;
}

int LRWaveToMonoCommand(ProjektInfo* project)
{
    if (!CheckWaveProjektEditable(project) || SharedWithPartner(project))
        return 0;
    const int done = LRWaveToMono(project);
    // Redrawn whatever the conversion returned.
    RedrawProjekt(project);
    return done;
}

int MonoToLRWaveCommand(ProjektInfo* project)
{
    if (!CheckWaveProjektEditable(project))
        return 0;
    const int done = MonoToLRWave(project);
    RedrawProjekt(project);
    return done;
}

ProjektInfo* MonoJoinRequester = nullptr;

int RequestMonoJoin(ProjektInfo* project)
{
    if (!CheckWaveProjektEditable(project) || SharedWithPartner(project))
        return 0;
    // One request is held at a time: asking again from another project replaces it.
    MonoJoinRequester = project;
    AskForSecondWindow();
    return 1;
}

int RunPendingMonoJoin(ProjektInfo* project)
{
    ProjektInfo* other = MonoJoinRequester;
    if (!project || !other || other == project)
        return 0;
    // Cleared before the join runs, so an activation during the join finds nothing pending, and a
    // closed requester is not tried again. Nothing here reads through other until the lookup below
    // succeeds, since it may point to a deleted project.
    MonoJoinRequester = nullptr;
    ClearSecondWindowPrompt();
    // The requesting project may have been closed meanwhile.
    if (!IsWaveProjektOpen(other) || project->pi_Kind != PK_WAVE)
        return 0;
    FreeUndoHistory(project);
    FreeUndoHistory(other);
    const int done = JoinProjekte(project, other);
    IgnoreNextPress = 1;
    RedrawProjekt(project);
    return done;
}

ProjektInfo* AppendRequester = nullptr;

int RequestAppend(ProjektInfo* project)
{
    if (!project || !CheckProjektWritable(project))
        return 0;
    AppendRequester = project;
    AskForSecondWindow();
    return 1;
}

int RunPendingAppend(ProjektInfo* project)
{
    ProjektInfo* other = AppendRequester;
    if (!project || !other || other == project)
        return 0;
    // The requesting project may have been closed meanwhile.
    const bool open = IsWaveProjektOpen(other) || IsVipOpen(other);
    if (!open) {
        AppendRequester = nullptr;
        ClearSecondWindowPrompt();
        return 0;
    }
    // A target that fails the write check leaves the request and its prompt standing. With A
    // requesting and B not writable, activating B returns 0 and AppendRequester is still A, so
    // activating C next appends A to C.
    if (!CheckProjektWritable(project, 1))
        return 0;
    AppendRequester = nullptr;
    ClearSecondWindowPrompt();
    const int done = AppendProjekt(project, other);
    IgnoreNextPress = 1;
    RedrawProjekt(project);
    return done;
}
