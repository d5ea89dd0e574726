/*
 * Answers the CD and project-information commands of a project window by taking the project from
 * the document and passing it to the functions that do the work. Three of the handlers choose the
 * marker kind, the dialog or the bounce variant from the command id, so one function serves
 * several menu entries. Nothing is stored here; where the window has to follow a change, the
 * handler tells ProjektViews or the mixer afterwards.
 */
#include "shell/ui/commands/CdDocCommands.h"

#include "cd/CDMarkers.h"
#include "cd/burn/CdModes.h"
#include "cd/toc/TocWriters.h"
#include "cd/burn/CdDoc.h"
#include "cd/ui/CDDialogs.h"
#include "cd/ui/CdReadDialogs.h"
#include "cd/ui/CdWriteDialogs.h"
#include "edit/ui/ObjectPositionDlgs.h"
#include "shell/DocCommands.h"
#include "shell/ui/Zub4Doc.h"
#include "store/Projekt.h"
#include "store/ProjektViews.h"
#include "store/ui/CommentDlg.h"
#include "store/ui/ProjektInfoDlg.h"

void SetCDMarkerCommand(CZub4Doc& doc, unsigned id)
{
    ProjektInfo* project = doc.GetProjekt();
    if (!project)
        return;
    // Only two ids are tested, so any other one becomes a pause; the command map sends 33160 here
    // for that.
    const int kind = id == 33150 ? kCDTrack : id == 33151 ? kCDSubIndex : kCDPause;
    SetCDMarker(project, kind, "", project->pi_RangeInfo.ri_Left, 0);
}

void CdMarkerCommand(CZub4Doc& doc, unsigned id)
{
    ProjektInfo* project = doc.GetProjekt();
    if (!project)
        return;
    switch (id) {
    case 33000: EditProjektComment(project); break;
    case 33155: DeleteCDMarker(project); break;
    case 33156: SetTrackMarkersAtObjects(project); break;
    case 33157: RemoveAllCDMarkers(project); break;
    case 33174: EditStartPause(); break;
    case 33381: EditCDDiskOptions(project); break;
    case 33159: PauseLengthDialog(project); break;
    case 33171: WriteOriginalFilesToc(project, CurrentTocForm()); break;
    case 33153: WriteMixdownTocFile(project, CurrentTocForm()); break;
    case 33154: ShowTocDialog(project); break;
    case 33183: CreateCDCommand(project); break;
    case 33377: ShowCDRDiskInfo(); break;
    case 33378: ShowCDRDriveInfo(); break;
    default: break;
    }
}

void CdPrepareCommand(CZub4Doc& doc, unsigned id)
{
    ProjektInfo* project = doc.GetProjekt();
    if (!project)
        return;
    // This branch returns before the bounce, so the window is not brought to the top here.
    if (id == 33173) {
        PrepareOriginalFilesCD(project);
        return;
    }
    // The bounce onto a track (16 bit) refuses a wave project with its message; the 24-bit one
    // is reached from VIPs only.
    if (id == 33172 && !RequireVip(project))
        return;
    // 33267 passes 1 for 24 bits, 33172 passes 0 for 16 bits.
    BounceRangeToTrack(project, id == 33267 ? 1 : 0);
    ProjektViews().BringToTop(project);
}

void LoadCDTracksCommand(CZub4Doc& doc, unsigned)
{
    LoadCDTracks(doc.GetProjekt());
}

// mixer/StripControls.h: its control ids share names with the program's command ids seen here.
void UpdateMixerSwitches(ProjektInfo* project);

void ProjektInfoDocCommand(CZub4Doc& doc, unsigned)
{
    ProjektInfo* project = doc.GetProjekt();
    if (!project)
        return;
    // The mixer switches are updated whatever VipInfoCommand did, while a wave project's title
    // changes only after OK.
    if (project->pi_Kind == PK_VIP) {
        VipInfoCommand(project);
        UpdateMixerSwitches(project);
    } else if (WaveProjektInfoCommand(project) == IDOK) {
        ProjektViews().TitleChanged(project);
    }
}
