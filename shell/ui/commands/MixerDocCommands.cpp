/*
 * Passes the document's project and the active Qt window to the mixer toggle; the check mark shows
 * an open mixer window, whichever project the document has.
 */
#include "shell/ui/commands/MixerDocCommands.h"

#include <QApplication>

#include "mixer/ui/MixerWindow.h"
#include "platform/ui/CmdTarget.h"
#include "shell/ui/Zub4Doc.h"
#include "store/Projekt.h"

void ToggleMixerCommand(CZub4Doc& doc, unsigned)
{
    ToggleMixerWindow(doc.GetProjekt(), QApplication::activeWindow());
}

void UpdateToggleMixer(CZub4Doc& doc, CCmdUI* ui)
{
    ui->Enable(IsVip(doc.GetProjekt()));
    ui->SetCheck(OpenMixerWindow() != nullptr ? 1 : 0);
}
