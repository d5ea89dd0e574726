// Opens a project of plain 16-bit tracks in a window of the main frame, as the window tests
// need it: RAM storage unless told otherwise, the VIP templates' first flagged track out of
// reach, and the child window maximised where a test looks at the view's pixels.
#pragma once

#include "platform/ui/Framework.h"
#include "shell/ProjektDoc.h"
#include "store/Projekt.h"

#include <QApplication>
#include <QMdiSubWindow>

#include <string>

inline ProjektInfo* OpenTestWindow(const std::string& folder, const char* name, int32_t kind,
                                   int32_t length, int32_t count, uint32_t flags = MEM_RAM,
                                   bool maximize = false)
{
    NewProjektInfo r{};
    r.np_Length = length;
    r.np_Bits = 16;
    r.np_Flags = flags;
    r.np_Count = count;
    r.np_Name = name;
    r.np_Directory = folder.c_str();
    r.np_Kind = kind;
    r.np_ShowWindow = 1;
    r.np_SampleRate = 44100;
    r.np_FirstFlaggedTrack = 100;
    r.np_PPQ = 384;
    ProjektInfo* p = CreateProjektWithWindow(&r);
    QApplication::processEvents();
    if (!p || !maximize)
        return p;
    if (auto* child = dynamic_cast<QMdiSubWindow*>(static_cast<CFrameWnd*>(p->pi_Window)))
        child->showMaximized();
    QApplication::processEvents();
    return p;
}
