/*
 * Registers the help commands with the frame, with one shared update that enables them while
 * HelpAvailable() holds. The F1 shortcut sends ID_HELP through the frame, so key and command share
 * one handler.
 */
#include "shell/ui/commands/HelpCommands.h"

#include "platform/CommandIds.h"
#include "platform/ui/Frame.h"
#include "platform/ui/Help.h"

#include <QKeySequence>
#include <QShortcut>

void AddHelpCommands(CMDIFrameWnd& frame)
{
    auto enable = [](CCmdUI* ui) { ui->Enable(HelpAvailable()); };
    frame.AddCommand(ID_HELP_INDEX, [] { WinHelp(0, HELP_FINDER); });
    frame.AddCommand(ID_DEFAULT_HELP, [] { WinHelp(0, HELP_CONTENTS); });
    frame.AddCommand(ID_HELP_USING, [] { WinHelp(0, HELP_HELPONHELP); });
    frame.AddCommand(ID_CONTEXT_HELP, [] { EnterContextHelpMode(); });
    // F1: the page of the window in front: a project window's, else the contents.
    frame.AddCommand(ID_HELP, [&frame] {
        const HelpBook* book = CurrentHelpBook();
        if (book && frame.MDIGetActive())
            ShowHelpTopic(book->WindowTopic());
        else
            WinHelp(0, HELP_CONTENTS);
    });
    for (unsigned id : {ID_HELP_INDEX, ID_HELP_USING, ID_CONTEXT_HELP, ID_HELP, ID_DEFAULT_HELP})
        frame.AddUpdate(id, enable);
    // The frame's window is the parent and deletes the shortcut with it. The handlers hold the
    // frame by reference, so it must outlive them.
    auto* f1 = new QShortcut(QKeySequence(Qt::Key_F1), frame.GetSafeHwnd());
    f1->setContext(Qt::WindowShortcut);
    QObject::connect(f1, &QShortcut::activated, f1, [&frame] { frame.SendCommand(ID_HELP); });
}
