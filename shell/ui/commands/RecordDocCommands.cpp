#include "shell/ui/commands/RecordDocCommands.h"

#include <QTimer>

#include "edit/MultiRecord.h"
#include "edit/ui/RangeEditDlg.h"
#include "edit/ui/RecordDlg.h"
#include "engine/play/PlayControl.h"
#include "platform/ui/Frame.h"
#include "platform/ui/Wnd.h"
#include "shell/Transport.h"
#include "shell/ui/Zub4Doc.h"

void RecordCommand(CZub4Doc& doc, unsigned)
{
    OpenRecordDialog(doc.GetProjekt(), doc.GetFrame());
}

void RangeEditorCommand(CZub4Doc& doc, unsigned)
{
    RunRangeEditor(doc.GetProjekt(), doc.GetFrame());
}

void PunchMarkerCommand(CZub4Doc& doc, unsigned id)
{
    ProjektInfo* vip = doc.GetProjekt();
    if (id == 33328)
        DeletePunchMarkers(vip);
    else
        SetPunchMarker(vip, id == 33327 ? 1 : 0);
}

void MultiRecordCommand(CZub4Doc& doc, unsigned)
{
    RunMultiRecord(doc.GetProjekt(), doc.GetFrame());
}

void MultiMonitorCommand(CZub4Doc& doc, unsigned)
{
    RunMultiMonitor(doc.GetProjekt(), doc.GetFrame());
}

void PunchInRecordCommand(CZub4Doc& doc, unsigned)
{
    PunchInRecord(doc.GetProjekt());
}

void OpenRequestedRecordDialog()
{
    if (!TakeRecordDialogRequest())
        return;
    // The press that asked for it is still being delivered: the modal dialog opens after it.
    QTimer::singleShot(0, [] {
        OpenRecordDialog(CurrentProjekt, AfxGetMainWnd());
        // The record button pops up again once the dialog is closed, whoever took its release.
        if (Transport.Pressed == TB_RECORD)
            TransportRelease();
    });
}
