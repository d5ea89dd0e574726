// The main frame's help entries: "&Hilfethemen" (57666) and the framework's help commands
// 57668-57671 (help on the help window, context help with Shift+F1, F1, the default help),
// all through WinHelp (platform/ui/Help.h). GUI thread only.
#pragma once

class CMDIFrameWnd;

void AddHelpCommands(CMDIFrameWnd& frame);
