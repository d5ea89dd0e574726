#pragma once
// The project windows behind the store's project views (store/ProjektViews.h): a project is
// made through its document, closed through its frame (so the user is asked as when the close
// box is pressed), and each change notification redraws what it touches: the samples of an
// interval, one track, the range difference and info line, the marker bar, the title, the
// object marks, the curves, or the whole window.
//
// GUI thread only.

class IProjektViews;

// The one instance; the program installs it (SetProjektViews).
IProjektViews& ProjektWindows();
