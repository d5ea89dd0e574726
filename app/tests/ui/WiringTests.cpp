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
#include "shell/ViewWindow.h"
#include "shell/ui/ViewWindowQt.h"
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
    EXPECT_EQ(InstalledViewWindow(), &ProjektViewWindow()) << "the project windows draw the shell's view logic";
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
