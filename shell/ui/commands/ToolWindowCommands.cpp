/*
 * Connects the document's menu commands to the tool windows and the synchronisation dialog. The
 * commands pass straight on to the window functions, and each check is computed afresh from the
 * window's state or the settings.
 */
#include "shell/ui/commands/ToolWindowCommands.h"

#include "engine/ui/ScopeDialog.h"
#include "engine/ui/SyncDialog.h"
#include "platform/ui/CmdTarget.h"
#include "platform/ui/Wnd.h"
#include "shell/ui/ToolWindows.h"
#include "shell/ui/Zub4Doc.h"
#include "store/Settings.h"

void TimeDisplayCommand(CZub4Doc&, unsigned)
{
    CreateTimeDisplay();
}

void UpdateTimeDisplayCommand(CZub4Doc&, CCmdUI* ui)
{
    // The result of SaveTimeDisplayPlacement serves as the check; the transport's entry does the
    // same with its own function.
    ui->SetCheck(SaveTimeDisplayPlacement(false));
}

void TransportCommand(CZub4Doc&, unsigned)
{
    CreateTransport();
}

void UpdateTransportCommand(CZub4Doc&, CCmdUI* ui)
{
    ui->SetCheck(SaveTransportPlacement(false));
}

void ScopeCommand(CZub4Doc&, unsigned)
{
    OpenScopeDialog(AfxGetMainWnd());
}

void UpdateScopeCommand(CZub4Doc&, CCmdUI* ui)
{
    ui->SetCheck(IsScopeDialogOpen());
}

void SyncDialogCommand(CZub4Doc& doc, unsigned)
{
    RunSyncDialog(doc.GetProjekt(), AfxGetMainWnd());
}

void TimeDisplayFontCommand(CZub4Doc& doc, unsigned)
{
    ChooseTimeDisplayFont();
    // Runs after the font dialog has returned, so the display is refreshed with its outcome.
    RefreshTimeDisplay(doc.GetProjekt());
}

void TimeDisplayRowsCommand(CZub4Doc&, unsigned id)
{
    // Rows count from one: the first id gives 1 row, the fourth gives 4.
    SetTimeDisplayRows(static_cast<int>(id - ID_TIME_DISPLAY_ROWS_FIRST) + 1);
}

void UpdateTimeDisplayRows(CZub4Doc&, CCmdUI* ui)
{
    ui->SetCheck(Settings.TimeDisplayRows == static_cast<int32_t>(ui->m_nID - ID_TIME_DISPLAY_ROWS_FIRST) + 1);
}
