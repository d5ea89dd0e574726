// Opens a project of plain 16-bit tracks in a window of the main frame, as the window tests
// need it: RAM storage unless told otherwise, the VIP templates' first flagged track out of
// reach, and the child window maximised where a test looks at the view's pixels.
#pragma once

#include "platform/testing/TestUiBridge.h"
#include "platform/ui/Framework.h"
#include "shell/ProjektDoc.h"
#include "shell/ui/Zub4Doc.h"
#include "store/Projekt.h"
#include "store/ProjektChangeBatch.h"
#include "store/Settings.h"

#include <QApplication>
#include <QMdiSubWindow>

#include <string>
#include <utility>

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

// A command of the project's document as the main frame routes it: one step. Whether the
// document took it.
inline bool RunDocumentCommand(ProjektInfo* p, unsigned id)
{
    bool done = false;
    {
        ProjektChangeBatch step;
        CZub4Doc* doc = GetProjektDocument(p);
        done = doc && doc->DispatchOwnMap(id, CN_COMMAND, nullptr, false);
    }
    QApplication::processEvents();
    return done;
}

// The settings the drawing tests' pictures are worked out for: black waveforms on white, the
// grid and window colours, the objects' default look and the range mouse mode.
inline void UseDrawingTestSettings()
{
    Settings.ObjectDef1 = 0x1653;
    Settings.ObjectDef2 = 0x1002;
    Settings.ForeGround = 0;
    Settings.BackGround = 0xFFFFFF;
    Settings.Grid = 8421504;
    Settings.Window = 12632256;
    Settings.MouseMode = 0;
}

// What the title says of a project and what closing it would do: whether the title shows the
// changed mark " *", and whether a close asks "wurde geändert" (the question of three answers).
// The close is only asked for; the project stays open.
inline std::pair<bool, bool> MarkAndCloseQuestion(ProjektInfo* p, TestUiBridge& ui)
{
    const bool shown = std::string(p->pi_Title).find(" *") != std::string::npos;
    ui.ClearEvents();
    CanCloseProjekt(p);
    bool asked = false;
    for (const UiEvent& e : ui.Events())
        asked |= e.kind == UiEvent::Kind::Question3;
    ui.ClearEvents();
    return {shown, asked};
}
