// The program's windows as the edit operations see them (edit/EditHooks.h): the colour, name and
// record-finished dialogs of edit/ui and the main window's palette. app/Wiring.cpp installs them
// once at start-up.
//
// GUI thread only.
#pragma once

class IEditWindows;

IEditWindows& ProgramEditWindows();
