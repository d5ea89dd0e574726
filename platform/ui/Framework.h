// The application framework of the program's windows, on Qt Widgets.
//
// The program's window code is written against a document/view framework: an application
// object, a main MDI frame with tool bars and a status bar, project windows made of a child
// frame, a document and a view, dialogs from templates with data exchange, command maps with
// update handlers, and a resource set with strings, menus, tool bars and accelerators. This
// header brings in all of it:
//   CmdTarget.h  command maps, update handlers, routing
//   Wnd.h        CWnd: timers, message boxes, placements, dropped files
//   DocView.h    CDocument, CView, CDocTemplate, CMultiDocTemplate
//   Frame.h      CFrameWnd, CMDIFrameWnd, CMDIChildWnd, CToolBar, CStatusBar, CDockState
//   Dialog.h     CDialog, dialog units, data exchange and validation
//   Gdi.h        CDC and the drawing objects
//   Resources.h  resource sets: strings, menus, tool bars, accelerators
//   WinApp.h     CWinApp and AfxWinMain
#pragma once

#include "platform/ui/CmdTarget.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/DocView.h"
#include "platform/ui/Frame.h"
#include "platform/ui/Gdi.h"
#include "platform/ui/Resources.h"
#include "platform/ui/WinApp.h"
#include "platform/ui/Wnd.h"
