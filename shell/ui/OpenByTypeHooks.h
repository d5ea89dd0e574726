// Connects opening files by type to the main frame.
//
// The frame opens dropped files, the recent-file list and the command line through
// gMainFrameHooks.OpenFileByType, classifies drops through GetFileTypeOfPath, and passes its
// open commands (32897-32899, 32983, 33528) to OpenProjektCommand; all three live in the
// Qt-free shell/OpenByType.h. Start-up calls InstallOpenByType once; a hook that is already
// set is kept, so a test or a tool that supplies its own opener before start-up keeps it.
//
// GUI thread only.
#pragma once

void InstallOpenByType();
