// A project of plain records laid out as a window would be, for tests of the range, the hit
// tests, the sections and the rulers: no store, no window. Tracks are 16-bit mono; the layout is
// run for a client area of the given size (shell/ProjektLayout.h).
#pragma once

#include "shell/ProjektLayout.h"
#include "shell/ProjektTitle.h"
#include "shell/RangeInfo.h"
#include "store/Settings.h"
#include "shell/ViewWindow.h"
#include "shell/Zoom.h"
#include "store/Lists.h"
#include "store/Projekt.h"
#include "store/SampleInfo.h"

#include <deque>
#include <memory>

struct WindowFixture {
    std::unique_ptr<ProjektInfo> project = std::make_unique<ProjektInfo>();
    std::deque<SampleInfo> tracks;
    SettingsBlock savedSettings = Settings;
    // No window: a test installs its own stand-in (ScopedViewWindow) where it watches one.
    IViewWindow* savedWindow = SetViewWindow(nullptr);
    ViewRect panes[3] = {};

    WindowFixture(int kind, int count, int32_t length, int32_t bits = 16)
    {
        NewList(&project->pi_Samples);
        NewList(&project->pi_Markers);
        NewList(&project->pi_Ranges);
        NewList(&project->pi_UndoProjekts);
        for (int i = 0; i < count; ++i) {
            SampleInfo& s = tracks.emplace_back();
            s = SampleInfo{};
            s.si_Bits = bits;
            s.si_BytesPerSample = bits == 8 ? 1 : bits == 16 ? 2 : 4;
            s.si_MaxValue = bits == 8 ? 127 : bits == 16 ? 32767 : 8388607;
            s.si_MinValue = bits == 8 ? -128 : bits == 16 ? -32768 : -8388608;
            s.si_Length = length;
            s.si_Channels = 1;
            AddTail(&project->pi_Samples, ToNode(&s));
        }
        project->pi_Mode = count;
        project->pi_Kind = kind;
        project->pi_Length = length;
        project->pi_SampleRate = 44100;
        project->pi_Displays = 1;
        for (int i = 0; i < 3; ++i)
            project->pi_VisibleEndChannels[i] = count;
        Settings.UndoFlags = 0;
        Settings.ObjectDef1 = 0;
        Settings.ObjectDef2 = 0;
        MarkActiveDisplaySection(project.get());
        ResetViewRanges(project.get());
        project->pi_RangeInfo.ri_StartChannel = project->pi_RangeInfo.ri_EndChannel = -1;
        project->pi_PrevRangeInfo = project->pi_RangeInfo;
    }
    ~WindowFixture()
    {
        Settings = savedSettings;
        SetViewWindow(savedWindow);
    }
    WindowFixture(const WindowFixture&) = delete;
    WindowFixture& operator=(const WindowFixture&) = delete;

    ProjektInfo* p() { return project.get(); }
    int Layout(int32_t width = 800, int32_t height = 600)
    {
        return LayoutProjektView(project.get(), width, height, 50, panes);
    }
    TrackSectionView& View(int track, int section = 0) { return tracks[size_t(track)].si_DisplayViews[section]; }
    // Every track of a section shows first..last.
    void Show(int32_t first, int32_t last, int section = 0)
    {
        for (SampleInfo& s : tracks) {
            s.si_DisplayViews[section].tsv_FirstSample = first;
            s.si_DisplayViews[section].tsv_LastSample = last;
        }
    }
    void Range(int32_t l, int32_t r)
    {
        project->pi_RangeInfo.ri_Left = l;
        project->pi_RangeInfo.ri_Right = r;
    }
};
