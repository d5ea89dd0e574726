// One update pass over every menu item of the project window's menu and every tool-bar button
// with a VIP window active: the pass the frame runs every 250 ms and after every command.

#include "platform/ui/WinApp.h"
#include "shell/ProjektDoc.h"
#include "store/Settings.h"
#include "shell/ui/DocTemplate.h"
#include "shell/ui/MainFrame.h"
#include "shell/ui/Zub4Doc.h"
#include "shell/ui/ProjektWindows.h"
#include "shell/ui/ViewWindowQt.h"
#include "store/ProjektViews.h"
#include "shell/ViewWindow.h"
#include "shell/ui/Zub4View.h"
#include "shell/ui/ChildFrame.h"
#include "store/Prim.h"
#include "store/Projekt.h"
#include "store/SampleInfo.h"
#include "store/VPointer.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// The main function starts Qt without a screen, builds the main frame, opens a one-minute project
// in its own window and then runs the registered benchmark. The benchmark function can take no
// window as an argument, so it reaches the frame through gFrame, which main must set before the
// benchmarks run. The menu actions are gathered once ahead of the timed loop, so an iteration
// holds nothing but update calls.
struct BenchApp : CWinApp {};

// Walks the menu tree with a stack instead of recursion and returns its leaves. Separators and
// actions whose data is 0 have no command ID to update, so they are left out. The result is not in
// menu order, because the menu pushed last is taken first.
std::vector<QAction*> MenuItems(QMenuBar* bar)
{
    std::vector<QAction*> items;
    std::vector<QMenu*> todo;
    for (QAction* a : bar->actions())
        if (a->menu())
            todo.push_back(a->menu());
    while (!todo.empty()) {
        QMenu* m = todo.back();
        todo.pop_back();
        for (QAction* a : m->actions()) {
            if (a->menu())
                todo.push_back(a->menu());
            else if (!a->isSeparator() && a->data().toUInt() != 0)
                items.push_back(a);
        }
    }
    return items;
}

CMainFrame* gFrame = nullptr;

void BM_UpdatePassVipWindow(benchmark::State& state)
{
    // Must come before MenuItems, which sees only the actions present during its walk and keeps
    // raw pointers to them.
    gFrame->FillAllMenus();
    const std::vector<QAction*> items = MenuItems(gFrame->menuBar());
    int enabled = 0;
    for (auto _ : state) {
        gFrame->UpdateCmdUI(); // every tool-bar button
        for (QAction* a : items) {
            // A fresh object per item, so no state of the previous item carries over.
            CCmdUI ui;
            ui.m_nID = a->data().toUInt();
            ui.DoUpdate(gFrame, true);
            enabled += ui.m_bEnabled;
        }
    }
    // Gives the summed results a use, so the compiler cannot drop the work that produced them.
    benchmark::DoNotOptimize(enabled);
    size_t buttons = 0;
    for (CToolBar* bar : gFrame->GetToolBars())
        buttons += bar->GetButtons().size();
    state.counters["menu_items"] = static_cast<double>(items.size());
    state.counters["buttons"] = static_cast<double>(buttons);
}
BENCHMARK(BM_UpdatePassVipWindow)->Unit(benchmark::kMicrosecond);

} // namespace

// The environment is set before QApplication is constructed, since Qt picks its platform there.
// The last argument 0 keeps a platform the caller has chosen, while 1 always redirects the
// configuration folder.
int main(int argc, char** argv)
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    const std::string home = (std::filesystem::temp_directory_path() / "zub_bench_update_pass").string();
    std::filesystem::create_directories(home);
    ::setenv("XDG_CONFIG_HOME", home.c_str(), 1);
    QApplication qapp(argc, argv);
    if (!InitResources() || !InitPrim())
        return 1;
    Settings.Flags |= 0x80;
    BenchApp app;
    auto* frame = new CMainFrame;
    AfxSetMainWnd(frame);
    app.m_pMainWnd = frame;
    if (!frame->LoadFrame(IDR_MAINFRAME))
        return 1;
    frame->resize(1000, 700);
    frame->show();
    app.AddDocTemplate(new CZubMultiDocTemplate(
        IDR_WAVE_PROJEKT, [] { return new CZub4Doc; }, [] { return CZubMDIChildWnd::CreateObject(); },
        [] { return new CZub4View; }));
    SetProjektViews(&ProjektWindows());
    SetViewWindow(&ProjektViewWindow());
    NewProjektInfo r{};
    r.np_Length = 44100 * 60;
    r.np_Bits = 16;
    r.np_Flags = MEM_RAM;
    r.np_Count = 8;
    r.np_Name = "Bench.vip";
    r.np_Directory = home.c_str();
    r.np_Kind = PK_VIP;
    r.np_ShowWindow = 1;
    r.np_SampleRate = 44100;
    r.np_FirstFlaggedTrack = 100;
    r.np_PPQ = 384;
    if (!CreateProjektWithWindow(&r))
        return 1;
    // Handles the events pending from showing the windows now, so they do not fall into the
    // timing.
    QApplication::processEvents();
    gFrame = frame;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    ContinueFlag = 0;
    // Cleared before the frame is deleted, so the main window pointer does not outlive it.
    AfxSetMainWnd(nullptr);
    delete frame;
    return 0;
}
