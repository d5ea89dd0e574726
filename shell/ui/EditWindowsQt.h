// The program's windows as the edit operations see them (edit/EditHooks.h): the colour, name and
// record-finished dialogs of edit/ui, the main window's palette, and the feedback of the object
// and curve drags drawn on the project windows. app/Wiring.cpp installs them once at start-up.
//
// GUI thread only.
#pragma once

class IEditWindows;

IEditWindows& ProgramEditWindows();
