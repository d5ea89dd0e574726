// The changed mark's cost in the running program (store/ChangeMarks.h): started as it starts
// (wired, with its main frame, offscreen), a VIP of 64 tracks and 16,000 objects open in its
// window and shown as read from its file.
//
//   BM_IdleWithALargeVipOpen/c  the program left alone for ten seconds: core_percent is the CPU
//                             the whole process took in that time, in percent of one core, with
//                             the comparison (c = 1) and without it (c = 0).
//   BM_FaderMoveAtALargeVip   one mouse move of a fader in the mixer window, dragged as the user
//                             drags it (the press and the release outside the timing).
//   BM_FaderMoveDrawnAtALargeVip  the same move with what the windows draw of it: the mixer
//                             window's fader and the project window's track header, both
//                             painted before the next move.
//   BM_HeaderSliderMove/n     one mouse move of the volume slider in a track's header of a VIP of
//                             64 tracks and n objects (256 or 16,000), dragged as the user drags
//                             it, with the window's drawing of it before the next move. The
//                             256-object VIP runs before any larger one is open.
//   BM_MousePassingOverALargeVip/c  one move of the mouse over the VIP's window with no button
//                             held, with the comparison (c = 1) and without it (c = 0).
//   BM_ObjectMoveAtAVip/c     one object of a VIP of 64 tracks and 2,000 objects dragged by the
//                             mouse in the VIP's window (press, two moves, release) and the
//                             window's drawing of it, with the comparison (c = 1) and without it
//                             (c = 0). Runs first, while no other VIP is open: an input step
//                             compares every open project.
//
//   app_bench_ChangeMarksUi (Release or RelWithDebInfo build)

#include "BuildPaths.h"
#include "app/bench/BenchProgram.h"
#include "mixer/SCtrl.h"
#include "mixer/StripControls.h"
#include "mixer/VipMixer.h"
#include "mixer/ui/MixerWindow.h"
#include "shell/ProjektDoc.h"
#include "shell/Zoom.h"
#include "shell/ui/Zub4View.h"
#include "shell/ui/draw/ViewDraw.h"
#include "store/ChangeMarks.h"
#include "store/PlayList.h"
#include "store/Projekt.h"
#include "store/SampleInfo.h"
#include "store/RecordCopy.h"
#include "store/SampleOps.h"
#include "store/ProjektViews.h"
#include "store/TrackView.h"

#include <QApplication>
#include <QEventLoop>
#include <QMouseEvent>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

fs::path gFolder;
ProjektInfo* gVip = nullptr;
ProjektInfo* gMediumVip = nullptr;

constexpr int32_t kTracks = 64;
constexpr int32_t kObjects = 16000;
constexpr int32_t kMediumObjects = 2000;
constexpr int32_t kStep = 5000;

double ProcessSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

void RunEventsFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

ProjektInfo* MakeProject(const char* name, int32_t kind, int32_t length, int32_t count)
{
    const std::string folder = gFolder.string() + "/";
    NewProjektInfo r{};
    r.np_Length = length;
    r.np_Bits = 16;
    r.np_Flags = MEM_RAM;
    r.np_Count = count;
    r.np_Name = name;
    r.np_Directory = folder.c_str();
    r.np_Kind = kind;
    r.np_ShowWindow = 1;
    r.np_SampleRate = 44100;
    r.np_FirstFlaggedTrack = 1000;
    r.np_PPQ = 384;
    return CreateProjektWithWindow(&r);
}

// A VIP of 64 tracks with `objects` objects of one wave project, open in its window and shown
// as read from its file.
ProjektInfo* MakeVip(const char* name, const char* waveName, int32_t objects)
{
    const int32_t perTrack = objects / kTracks;
    // The mixer's skins from the sources, before the VIP whose controls point into them.
    InitSkinPath(ZUB_SOURCE_DIR "/resources/bitmaps/");
    ProjektInfo* wave = MakeProject(waveName, PK_WAVE, 44100 * 10, 1);
    ProjektInfo* vip = MakeProject(name, PK_VIP, perTrack * kStep + kStep, kTracks);
    if (!wave || !vip)
        return nullptr;
    SampleInfo* source = GetProjektSample(wave, 0);
    for (SampleInfo* track : ListItems<SampleInfo>(vip->pi_Samples))
        for (int32_t i = 0; i < perTrack; ++i) {
            PlayListEntry* o = CreatePlayListEntry(__FILE__, __LINE__);
            o->pl_Sample = LockSample(source);
            o->pl_Projekt = wave;
            o->pl_Start = i * kStep;
            o->pl_End = o->pl_Start + 4000;
            o->pl_SrcStart = 0;
            o->pl_SrcEnd = 4000;
            InsertObjectSorted(o, track);
        }
    // As when both were read from their files.
    NoteSavedState(wave);
    NoteSavedState(vip);
    RedrawProjektWindow(vip);
    // What the windows do once after a change (their pictures packed) is done before measuring.
    RunEventsFor(3000);
    return vip;
}

void CloseMediumVip()
{
    if (!gMediumVip)
        return;
    // Its moves are dropped, as if answered "no" at the close.
    NoteSavedState(gMediumVip);
    ProjektViews().CloseProjekt(gMediumVip);
    gMediumVip = nullptr;
    RunEventsFor(100);
}

ProjektInfo* LargeVip()
{
    if (!gVip) {
        CloseMediumVip();
        gVip = MakeVip("Large.vip", "Source.rap", kObjects);
    }
    return gVip;
}

void BM_IdleWithALargeVipOpen(benchmark::State& state)
{
    if (!LargeVip()) {
        state.SkipWithError("the VIP could not be made");
        return;
    }
    // Argument 0: the same with the comparison off, for its share.
    SetStoredChangeComparison(state.range(0) != 0);
    double cpu = 0;
    for (auto _ : state) {
        const double before = ProcessSeconds();
        RunEventsFor(10000);
        cpu += ProcessSeconds() - before;
    }
    state.counters["core_percent"] = cpu / (10.0 * double(state.iterations())) * 100.0;
    state.counters["marked"] = gVip->pi_Changes != 0;
    SetStoredChangeComparison(true);
}

void Mouse(QWidget* w, QEvent::Type type, QPoint at)
{
    QMouseEvent e(type, QPointF(at), QPointF(w->mapToGlobal(at)), Qt::LeftButton,
                  type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

// A mouse event as the window system gives it: the button that changed and the buttons held.
void Mouse(QWidget* w, QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons held)
{
    QMouseEvent e(type, QPointF(at), QPointF(w->mapToGlobal(at)), button, held, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

void BM_ObjectMoveAtAVip(benchmark::State& state)
{
    if (gVip) {
        state.SkipWithError("runs before the large VIP is made");
        return;
    }
    if (!gMediumVip)
        gMediumVip = MakeVip("Medium.vip", "MediumSource.rap", kMediumObjects);
    ProjektInfo* vip = gMediumVip;
    CZub4View* view = vip ? GetProjektView(vip) : nullptr;
    if (!view) {
        state.SkipWithError("the VIP could not be made");
        return;
    }
    // The tracks zoomed in as a user does to take an object with the mouse.
    TrackSectionView* section = &GetProjektSample(vip, 1)->si_DisplayViews[0];
    for (int i = 0; i < 8 && section->tsv_Height < 40; ++i) {
        VZoomIn(vip);
        RunEventsFor(50);
    }
    VScrollToTop(vip);
    // And in time, till an object is some 60 pixels wide.
    for (int i = 0; i < 12 && SampleToPixel(section, 4000) - SampleToPixel(section, 0) < 60; ++i) {
        ZoomIn(vip);
        RunEventsFor(50);
    }
    ScrollViewToBegin(vip);
    RunEventsFor(300);
    SetStoredChangeComparison(state.range(0) != 0);
    // The second object of the second track, moved by a few pixels and back: it keeps its place
    // between its neighbours. A move may give the object a new entry, so it is looked up anew.
    int dx = 8;
    int64_t moved = 0;
    for (auto _ : state) {
        PlayListEntry* o = ListNext(ListFirst<PlayListEntry>(&GetProjektSample(vip, 1)->si_Objects));
        const int32_t before = o->pl_Start;
        const int x = SampleToPixel(section, o->pl_Start + 1000);
        const int y = section->tsv_Top + section->tsv_Height * 3 / 4;
        Mouse(view, QEvent::MouseButtonPress, QPoint(x, y), Qt::LeftButton, Qt::LeftButton);
        Mouse(view, QEvent::MouseMove, QPoint(x + dx / 2, y), Qt::NoButton, Qt::LeftButton);
        Mouse(view, QEvent::MouseMove, QPoint(x + dx, y), Qt::NoButton, Qt::LeftButton);
        Mouse(view, QEvent::MouseButtonRelease, QPoint(x + dx, y), Qt::LeftButton, Qt::NoButton);
        // The window draws what changed.
        QApplication::processEvents();
        o = ListNext(ListFirst<PlayListEntry>(&GetProjektSample(vip, 1)->si_Objects));
        moved += o->pl_Start != before;
        dx = -dx;
    }
    state.counters["moved"] = double(moved) / double(state.iterations());
    state.counters["marked"] = vip->pi_Changes != 0;
    SetStoredChangeComparison(true);
}
// The volume slider of the second track's header dragged by one mouse move an iteration, up and
// down over 40 pixels, each move drawn before the next.
void BM_HeaderSliderMove(benchmark::State& state)
{
    const int32_t objects = int32_t(state.range(0));
    ProjektInfo* vip = nullptr;
    if (objects == kObjects) {
        vip = LargeVip();
    } else if (!gVip) {
        CloseMediumVip();
        gMediumVip = MakeVip("Small.vip", "SmallSource.rap", objects);
        vip = gMediumVip;
    }
    CZub4View* view = vip ? GetProjektView(vip) : nullptr;
    if (!view) {
        state.SkipWithError("the VIP could not be made (a small one runs before the large one)");
        return;
    }
    // The tracks zoomed in till the headers show their sliders, as a user sees them.
    SampleInfo* track = GetProjektSample(vip, 1);
    for (int i = 0; i < 8 && track->si_DisplayViews[0].tsv_Height < 60; ++i) {
        VZoomIn(vip);
        RunEventsFor(50);
    }
    VScrollToTop(vip);
    RunEventsFor(300);
    const WindowButton& slider = track->si_VolumeSlider;
    if (slider.wb_Height <= 0) {
        state.SkipWithError("the track header shows no slider");
        return;
    }
    const int y = slider.wb_Y + slider.wb_Height / 2;
    const int x = (slider.wb_KnobLeft + slider.wb_KnobRight) / 2;
    Mouse(view, QEvent::MouseButtonPress, QPoint(x, y), Qt::LeftButton, Qt::LeftButton);
    QApplication::processEvents();
    int k = 0;
    int64_t changedLevels = 0;
    for (auto _ : state) {
        k = (k + 1) % 80;
        const int dx = k < 40 ? k - 20 : 60 - k;
        const int32_t was = track->si_Volume;
        Mouse(view, QEvent::MouseMove, QPoint(x + dx, y), Qt::NoButton, Qt::LeftButton);
        QApplication::processEvents();
        changedLevels += track->si_Volume != was;
    }
    state.counters["changed"] = double(changedLevels) / double(state.iterations());
    Mouse(view, QEvent::MouseMove, QPoint(x, y), Qt::NoButton, Qt::LeftButton);
    Mouse(view, QEvent::MouseButtonRelease, QPoint(x, y), Qt::LeftButton, Qt::NoButton);
    QApplication::processEvents();
    state.counters["marked"] = vip->pi_Changes != 0;
    VZoomAll(vip);
    RunEventsFor(300);
    if (vip == gMediumVip)
        CloseMediumVip();
}

// Registered first: they need the large VIP not yet open.
BENCHMARK(BM_ObjectMoveAtAVip)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HeaderSliderMove)->Arg(256)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_IdleWithALargeVipOpen)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// The mixer window of the large VIP shown, and the fader of its second track; null when there is
// none.
SCtrl* ShownFader(ProjektInfo* vip, MixerWindowWidget** window)
{
    SetOpenMixerWindowQuery(&ShownMixerWindow);
    AttachMixerWindow(vip);
    if (!OpenMixerWindow())
        ToggleMixerWindow(vip, nullptr);
    RunEventsFor(300);
    *window = OpenMixerWindow();
    MakeMixerCurrent(vip);
    return *window ? FindSCtrl(&GetMixerRoot(vip)->mr_Ctrl, ID_FADER, 1, 0) : nullptr;
}

// The fader dragged by one mouse move an iteration, up and down over 40 pixels; `drawn`: the
// windows paint what the move changed before the next one.
void MoveFader(benchmark::State& state, bool drawn)
{
    ProjektInfo* vip = LargeVip();
    if (!vip) {
        state.SkipWithError("the VIP could not be made");
        return;
    }
    MixerWindowWidget* window = nullptr;
    SCtrl* f = ShownFader(vip, &window);
    if (!f) {
        state.SkipWithError("no mixer window or fader");
        return;
    }
    // The tracks zoomed in till the fader's track shows its objects, as a user looks at them.
    const TrackSectionView* section = &GetProjektSample(vip, 1)->si_DisplayViews[0];
    for (int i = 0; i < 8 && section->tsv_Height < 40; ++i) {
        VZoomIn(vip);
        RunEventsFor(50);
    }
    VScrollToTop(vip);
    RunEventsFor(300);
    const int x = (f->sc_Left + f->sc_Right) / 2;
    const int top = int(f->sc_Bottom - f->sc_CapHeight / 2 - f->sc_Value * (f->sc_Height - f->sc_CapHeight));
    QApplication::processEvents();
    Mouse(window, QEvent::MouseButtonPress, QPoint(x, top));
    // Up and down by 20 pixels around where it was taken, and let go there: every run starts
    // from the same level.
    int k = 0;
    int64_t changedLevels = 0;
    for (auto _ : state) {
        k = (k + 1) % 80;
        const int dy = k < 40 ? k - 20 : 60 - k;
        const int32_t was = GetProjektSample(vip, 1)->si_Volume;
        Mouse(window, QEvent::MouseMove, QPoint(x, top + dy));
        if (drawn)
            QApplication::processEvents();
        changedLevels += GetProjektSample(vip, 1)->si_Volume != was;
    }
    state.counters["changed"] = double(changedLevels) / double(state.iterations());
    Mouse(window, QEvent::MouseMove, QPoint(x, top));
    Mouse(window, QEvent::MouseButtonRelease, QPoint(x, top));
    QApplication::processEvents();
    state.counters["marked"] = vip->pi_Changes != 0;
    state.counters["track_height"] = section->tsv_Height;
    VZoomAll(vip);
    RunEventsFor(300);
}

void BM_FaderMoveAtALargeVip(benchmark::State& state)
{
    MoveFader(state, false);
}
BENCHMARK(BM_FaderMoveAtALargeVip)->Unit(benchmark::kMicrosecond);

void BM_FaderMoveDrawnAtALargeVip(benchmark::State& state)
{
    MoveFader(state, true);
}
BENCHMARK(BM_FaderMoveDrawnAtALargeVip)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HeaderSliderMove)->Arg(kObjects)->Unit(benchmark::kMicrosecond);

void BM_MousePassingOverALargeVip(benchmark::State& state)
{
    ProjektInfo* vip = LargeVip();
    CZub4View* view = vip ? GetProjektView(vip) : nullptr;
    if (!view) {
        state.SkipWithError("the VIP could not be made");
        return;
    }
    SetStoredChangeComparison(state.range(0) != 0);
    int x = 0;
    for (auto _ : state) {
        x = (x + 1) % 200;
        Mouse(view, QEvent::MouseMove, QPoint(100 + x, 150), Qt::NoButton, Qt::NoButton);
    }
    SetStoredChangeComparison(true);
}
BENCHMARK(BM_MousePassingOverALargeVip)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    return RunProgramBenchmarks(argc, argv, "zub_bench_changemarks", &gFolder);
}
