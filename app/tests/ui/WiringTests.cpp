// The program's wiring: after InstallProgramHooks every service a built feature calls through
// a hook is set, every library that takes part in a project's life is registered (in the order
// the deletion needs), and the project windows are the store's views.
#include "app/Wiring.h"

#include "edit/EditHooks.h"
#include "engine/EngineHooks.h"
#include "engine/EngineWindows.h"
#include "engine/record/RecordWrite.h"
#include "edit/RecordTakes.h"
#include "effects/Distortion.h"
#include "engine/kernels/Dynamics.h"
#include "engine/mix/MixRecords.h"
#include "engine/play/PlayControl.h"
#include "mixer/VipMixer.h"
#include "platform/Driver.h"
#include "platform/testing/TestUiBridge.h"
#include "shell/ViewWindow.h"
#include "shell/ui/EditWindowsQt.h"
#include "shell/ui/EngineWindowsQt.h"
#include "shell/ui/ViewWindowQt.h"
#include "store/OpenFiles.h"
#include "store/Prim.h"
#include "store/PlayList.h"
#include "store/Projekt.h"
#include "store/ProjektFile.h"
#include "store/ProjektParticipants.h"
#include "store/ProjektViews.h"
#include "store/SampleInfo.h"

#include "store/ExportCommands.h"

#include <gtest/gtest.h>

#include <algorithm>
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

TEST_F(WiringTest, EveryServiceOfTheRecordIsSetAndIsTheOneInstalled)
{
    const std::vector<ServiceCheck> checks = CheckProgramServices(InstalledProgramServices());
    ASSERT_FALSE(checks.empty());
    for (const ServiceCheck& c : checks) {
        EXPECT_TRUE(c.sc_Set) << c.sc_Name << ": the program has none";
        EXPECT_TRUE(c.sc_Installed) << c.sc_Name << ": the library holds another one, or none";
    }
}

TEST_F(WiringTest, EveryLibraryThatKeepsProjectStateTakesPartInTheOrderDeletingNeeds)
{
    // The plug-in chains go before the engine frees the master that holds the buses' chains;
    // the engine's mix records exist before the mixer window's state is made; a deleted
    // project's linked media player closes last.
    EXPECT_EQ(ParticipantNames(), (std::vector<std::string>{"effects", "engine", "mixer", "cd", "linked media"}));
    EXPECT_EQ(InstalledViewWindow(), &ProjektViewWindow()) << "the project windows draw the shell's view logic";
    EXPECT_EQ(InstalledEngineWindows(), &ProgramEngineWindows())
        << "playback's cursor, meters, tool windows, preload dialog, scrubbing and mixer window";
    EXPECT_EQ(InstalledEditWindows(), &ProgramEditWindows()) << "the edit operations' dialogs and palette";
}

// The walk tells a stand-in, a missing service and a second participant from the program's own:
// the wiring test would otherwise pass over a statement that installs nothing.
TEST_F(WiringTest, TheCheckSeesAStandInInsteadOfTheProgramsService)
{
    struct Views : IProjektViews {} views;
    struct Windows : IEngineWindows {} engineWindows;
    struct Participant : ProjektParticipant {
        const char* ParticipantName() const override { return "stand-in"; }
    } participant;
    auto failing = [] {
        std::vector<std::string> names;
        for (const ServiceCheck& c : CheckProgramServices(InstalledProgramServices()))
            if (!c.sc_Set || !c.sc_Installed)
                names.push_back(c.sc_Name);
        return names;
    };
    EXPECT_TRUE(failing().empty());
    {
        ScopedProjektViews standIn{views};
        EXPECT_EQ(failing(), std::vector<std::string>{"project views"});
    }
    {
        ScopedEngineWindows standIn{engineWindows};
        EXPECT_EQ(failing(), std::vector<std::string>{"engine windows"});
    }
    {
        ScopedProjektParticipant extra{&participant};
        EXPECT_EQ(failing(), std::vector<std::string>{"project participants"});
    }
    {
        const EngineHooks saved = gEngineHooks;
        gEngineHooks.DehisserTestBuffer = nullptr;
        EXPECT_EQ(failing(), std::vector<std::string>{"dehisser test filler"});
        gEngineHooks = saved;
    }
    {
        const DriverWakeHook saved = InstalledDriverWakeHook();
        SetDriverWakeHook(nullptr, nullptr);
        EXPECT_EQ(failing(), std::vector<std::string>{"driver wake"});
        SetDriverWakeHook(saved, nullptr);
    }
    {
        ProgramServices missing = InstalledProgramServices();
        missing.ps_Bitmaps = nullptr;
        bool seen = false;
        for (const ServiceCheck& c : CheckProgramServices(missing))
            if (c.sc_Name == "bitmap resources")
                seen = !c.sc_Set && !c.sc_Installed;
        EXPECT_TRUE(seen) << "an unset field fails although the library holds a loader";
    }
    EXPECT_TRUE(failing().empty());
}

TEST_F(WiringTest, AMixerSectionWithDistortionGetsTheEffectsCurve)
{
    ASSERT_EQ(InitPrim(), 1);
    DynamicsSection section = DefaultObjectDynamics();
    section.ds_Distortion = 40;
    section.ds_DistDB = -12;
    UpdateDynamicsStateFor(&section, 44100.0, 32767.0, false);
    ASSERT_NE(section.ds_DistCurve, nullptr);
    std::vector<int16_t> expected(kDistortionTableSize);
    FillDistortionTable(expected.data(), 40, -12);
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), section.ds_DistCurve));
    section.ds_DistCurve = BuildSectionCompressorCurve(0, 0, section.ds_DistCurve);
    EXPECT_EQ(section.ds_DistCurve, nullptr);
    ExitPrim();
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
    CurrentProjekt = vip;
    DeleteProjekt(vip);
    EXPECT_EQ(HasVipMixer(vip), 0);
    EXPECT_EQ(CurrentProjekt, nullptr) << "the engine no longer points at the deleted project";
    ExitPrim();
    SetProjektViews(windows);
}

} // namespace
