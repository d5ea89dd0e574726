// The program's wiring: after InstallProgramHooks every service a built feature calls through
// a hook is set, every library that takes part in a project's life is registered (in the order
// the deletion needs), and the project windows are the store's views.
#include "app/Wiring.h"

#include "edit/EditHooks.h"
#include "engine/EngineHooks.h"
#include "engine/RecordWrite.h"
#include "edit/RecordTakes.h"
#include "engine/MixRecords.h"
#include "engine/PlayClock.h"
#include "engine/PlayControl.h"
#include "engine/ToolWindows.h"
#include "mixer/VipMixer.h"
#include "platform/testing/TestUiBridge.h"
#include "shell/NewVip.h"
#include "shell/RangeInfo.h"
#include "shell/SectionRulers.h"
#include "shell/Session.h"
#include "shell/ViewKeys.h"
#include "shell/ViewMouse.h"
#include "shell/Zoom.h"
#include "shell/ui/MainFrame.h"
#include "store/OpenFiles.h"
#include "store/Prim.h"
#include "store/Projekt.h"
#include "store/ProjektFile.h"
#include "store/ProjektParticipants.h"
#include "store/ProjektViews.h"
#include "store/SampleInfo.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> ParticipantNames()
{
    std::vector<std::string> names;
    for (int i = 0; i < ProjektParticipantCount(); ++i)
        names.emplace_back(GetProjektParticipant(i)->ParticipantName());
    return names;
}

class WiringTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { InstallProgramHooks(); }
};

TEST_F(WiringTest, EveryLibraryThatKeepsProjectStateTakesPartInTheOrderDeletingNeeds)
{
    // The plug-in chains go before the engine frees the master that holds the buses' chains;
    // the engine's mix records exist before the mixer window's state is made.
    EXPECT_EQ(ParticipantNames(), (std::vector<std::string>{"effects", "engine", "mixer", "cd"}));
    EXPECT_TRUE(HasProjektViews()) << "the project windows are the store's views";
}

TEST_F(WiringTest, EveryHookOfABuiltFeatureIsSet)
{
    // The dialogs of the edit operations.
    EXPECT_TRUE(gEditHooks.ChooseColor && gEditHooks.AskName && gEditHooks.AskKeepRecording);
    // The effect dialogs' real-time test fillers and the master dynamics.
    EXPECT_TRUE(gEngineHooks.EqTestBuffer && gEngineHooks.DynamicsTestBuffer && gEngineHooks.Dsp7TestBuffer &&
                gEngineHooks.DxTestBuffer && gEngineHooks.FftFilterTestBuffer &&
                gEngineHooks.NoiseRemovalTestBuffer && gEngineHooks.DehisserTestBuffer);
    EXPECT_TRUE(gMixRecordHooks.UpdateDynamicsState && gMixRecordHooks.SetupMasterDynamics);
    // Playback's cursor, preload dialog and scrubbing.
    EXPECT_TRUE(gPlayCursorHooks.InvertPlayCursor && gPlayCursorHooks.RedrawChangedViews);
    EXPECT_TRUE(gPlayCursorHooks.SetTrackPeak && gPlayCursorHooks.DrawTrackMeters && gPlayCursorHooks.ResetLevelMeters &&
                gPlayCursorHooks.DrawRecordMeters);
    EXPECT_TRUE(gPlayControlHooks.RunPreloadDialog && gPlayControlHooks.ScrubPointer);
    // The tool windows that playback and synchronisation feed.
    EXPECT_TRUE(gToolWindowHooks.CreateTimeDisplay && gToolWindowHooks.TimeDisplayExists &&
                gToolWindowHooks.UpdateTimeDisplay && gToolWindowHooks.UpdateTransportButtons &&
                gToolWindowHooks.LatchTransportStop && gToolWindowHooks.DrawScopeBuffer);
    // The store's readers: a file onto a VIP track, read-only drives, the mixer
    // state of a loaded VIP.
    EXPECT_TRUE(gOpenFileHooks.InsertClipIntoVIP);
    EXPECT_TRUE(gRecordTakeHooks.MakeTakes && gTakePalette.Entry);
    EXPECT_TRUE(gProjektFileHooks.IsCDRomPath && gProjektFileHooks.ResetProjectMixerState);
    // The main frame.
    EXPECT_TRUE(gMainFrameHooks.AllAOUIdle && gMainFrameHooks.CloseAllAOU && gMainFrameHooks.InitMixerChannels &&
                gMainFrameHooks.ProcessTimedPlayEvents && gMainFrameHooks.SaveWindowPlacement &&
                gMainFrameHooks.CloseAllProjekte && gMainFrameHooks.SaveDockState && gMainFrameHooks.LoadDockState &&
                gMainFrameHooks.GetFileTypeOfPath && gMainFrameHooks.OpenFileByType &&
                gMainFrameHooks.OpenProjektCommand && gMainFrameHooks.LoadSessionCommand &&
                gMainFrameHooks.SaveSessionCommand && gMainFrameHooks.SystemInfoCommand);
    EXPECT_TRUE(gMainFrameHooks.StartPlugInHost && gMainFrameHooks.StopPlugInHost &&
                gMainFrameHooks.RegisterDroppedPlugIn);
    // The project view: range drawing, rulers and window buttons, zoom, keys, mouse, sessions,
    // new VIPs.
    EXPECT_TRUE(gRangeHooks.InvertRect && gRangeHooks.DrawRangeInfo && gRangeHooks.BeginDrawing &&
                gRangeHooks.EndDrawing);
    EXPECT_TRUE(gSectionRulerHooks.RedrawWindowButton);
    EXPECT_TRUE(gZoomHooks.RedrawChangedViews && gZoomHooks.DrawSectionScrollBar);
    EXPECT_TRUE(gViewKeyHooks.PointerInView && gViewKeyHooks.WarpPointer && gViewKeyHooks.SetArrowCursor);
    EXPECT_TRUE(gViewMouseHooks.MoveMarkerLine && gViewMouseHooks.HeaderAndRulerMouseDown &&
                gViewMouseHooks.RulerDrag && gViewMouseHooks.ResetRulerDrag && gViewMouseHooks.RulerDoubleClick &&
                gViewMouseHooks.RulerRightButtonDown && gViewMouseHooks.DrawDropOutline &&
                gViewMouseHooks.SetDropFeedback && gViewMouseHooks.ActivateProjektWindow &&
                gViewMouseHooks.PointerInWindow && gViewMouseHooks.CtrlHeldNow &&
                gViewMouseHooks.ReportVisibleRange && gViewMouseHooks.ShowPointerTrack);
    // The VIP's hand edits: the object engine, the header double clicks, the pencil and the drop
    // of a wave range onto a track.
    EXPECT_TRUE(gViewMouseHooks.BeginObjectDrag && gViewMouseHooks.DragObjects && gViewMouseHooks.EndObjectDrag &&
                gViewMouseHooks.BringObjectWindowToTop && gViewMouseHooks.ObjectLassoActive &&
                gViewMouseHooks.HeaderSliderDoubleClick && gViewMouseHooks.PencilDown &&
                gViewMouseHooks.PencilMove && gViewMouseHooks.PencilUp && gViewMouseHooks.InsertRangeIntoVip);
    EXPECT_TRUE(gSessionHooks.GetMainPlacement && gSessionHooks.SetMainPlacement &&
                gSessionHooks.GetProjektPlacement && gSessionHooks.SetProjektPlacement && gSessionHooks.SaveProjekt);
    EXPECT_TRUE(gNewVipHooks.PlaceVipWindow);
}

TEST_F(WiringTest, AVipMadeByTheStoreGetsAndLosesWhatTheLibrariesAboveKeep)
{
    TestUiBridge ui;
    ScopedUiBridge use{ui};
    // Without windows: this test looks at the records only.
    IProjektViews* windows = SetProjektViews(nullptr);
    ASSERT_EQ(InitPrim(), 1);
    NewProjektInfo r{};
    r.np_Length = 1000;
    r.np_Bits = 16;
    r.np_Flags = MEM_RAM;
    r.np_Count = 2;
    r.np_Name = "Wired.VIP";
    r.np_Directory = "";
    r.np_Kind = PK_VIP;
    r.np_SampleRate = 44100;
    ProjektInfo* vip = CreateProjekt(&r);
    ASSERT_NE(vip, nullptr);
    EXPECT_NE(vip->pi_MixMaster, nullptr) << "the engine made the master's mix record";
    for (SampleInfo* t : ListItems<SampleInfo>(vip->pi_Samples))
        EXPECT_NE(t->si_MixTrack, nullptr) << "the engine made each track's mix record";
    EXPECT_EQ(HasVipMixer(vip), 1) << "the mixer window's state exists";
    DeleteProjekt(vip);
    EXPECT_EQ(HasVipMixer(vip), 0);
    ExitPrim();
    SetProjektViews(windows);
}

} // namespace
