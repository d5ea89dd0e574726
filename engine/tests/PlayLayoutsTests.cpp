// Which units a play uses: the AUX sends by the master flags and bus chains, the units of a VIP
// whose tracks play on their own devices, and the virtual AUX unit that opens no device.
#include <gtest/gtest.h>

#include <string>

#include "engine/mix/MixRecords.h"
#include "engine/play/OutputUnits.h"
#include "engine/play/PlayControl.h"
#include "engine/play/PlayCycle.h"
#include "engine/play/PlayLayouts.h"
#include "engine/play/Units.h"
#include "platform/Driver.h"
#include "platform/StringTable.h"
#include "platform/testing/TestUiBridge.h"
#include "platform/VirtualDevices.h"
#include "store/testing/StoreFixture.h"
#include "store/Settings.h"
#include "store/Alloc.h"
#include "store/Projekt.h"
#include "store/SystemBase.h"

namespace {

// Gives each test a fresh virtual driver, default units and a zeroed master record, and puts the
// global state back afterwards. The tests pick master flags, bus chains and track devices, then
// ask which units would play, or open them through PreparePlay. The master records are fixture
// members or locals of a test, so a project must lose its pi_MixMaster pointer before the record
// goes out of scope or DeleteProjekt runs.
class PlayLayoutsTest : public StoreFixture {
protected:
    void SetUp() override
    {
        DriverShutdown();
        ResetVirtualDevices();
        DriverInit(DriverInitVirtualOnly);
        StoreFixture::SetUp();
        checkedMemTypes.clear();
        // pu_Unit is set again after the reset, because the tests turn a returned unit pointer
        // back into its index through it.
        for (int32_t i = 0; i < AOUCount; ++i) {
            AOUTable[i] = PU{};
            AOUTable[i].pu_Unit = i;
        }
        master = MixMaster{};
        CurrentMixMaster = &master;
        PlayLayout = LAYOUT_SINGLE;
        SetPlayActive(0);
        Settings.PlayDevice = 0;
        // AUX 1 goes to device 1 and AUX 2 to device 0, which is where the own-device rows of the
        // send table expect them.
        Settings.AuxDevice1 = 1;
        Settings.AuxDevice2 = 0;
        Settings.RamBuffer = 441;
        Settings.StudioBuffer = 441;
        Settings.BufferNumber = 4;
        // Indices from n upward name the virtual AUX units: n for bus 1 and n + 1 for bus 2.
        n = OutputDeviceCount();
    }
    void TearDown() override
    {
        SetPlayActive(0);
        CloseAllAOU();
        // The loop takes the head of the list again on every pass, so it ends only because
        // DeleteProjekt unlinks the project.
        while (ProjektInfo* p = ListFirst<ProjektInfo>(&SysBase->sb_PLProjekts)) {
            p->pi_MixMaster = nullptr;
            DeleteProjekt(p);
        }
        CurrentMixMaster = &NoProjectMixMaster;
        CurrentProjekt = nullptr;
        StoreFixture::TearDown();
        DriverShutdown();
        ResetVirtualDevices();
    }

    ProjektInfo* MakeVip(int32_t tracks)
    {
        NewProjektInfo r{};
        r.np_Length = 100000;
        r.np_Bits = 16;
        r.np_Flags = MEM_RAM;
        r.np_Count = tracks;
        r.np_Name = "Layout.VIP";
        r.np_Directory = folder.c_str();
        r.np_Kind = PK_VIP;
        r.np_SampleRate = 44100;
        r.np_Template = 1;
        return CreateProjekt(&r);
    }

    MixMaster master{};
    int32_t n = 0;
    int chain1 = 0, chain2 = 0; // their addresses stand for plug-in chains
};

TEST_F(PlayLayoutsTest, AuxSendsFollowTheMasterFlagsAndBusChains)
{
    ASSERT_EQ(n, 2) << "the virtual outputs only";
    // These point at plain ints, so the functions called here may compare them with null but must
    // not look inside a chain.
    auto* bus1 = reinterpret_cast<DxChain*>(&chain1);
    auto* bus2 = reinterpret_cast<DxChain*>(&chain2);
    struct Case {
        const char* what;
        uint32_t flags;
        DxChain* bus1;
        DxChain* bus2;
        int send[4];    // AuxSendOfDevice(0..3)
        int virt[4];    // IsVirtualAuxDevice(0..3)
        int aux1, aux2; // GetAuxAOU(0 / 1) as a unit index, -1 for null
    };
    // The last row shows the precedence: with MM_AUX2_OWNDEVICE set, send 2 goes to
    // Settings.AuxDevice2, device 0, and device 3 is no virtual unit although the bus 2 chain is
    // there. An AUX that is switched on with neither an own device nor a chain gets no unit at
    // all.
    const Case cases[] = {
        {"nothing", 0, nullptr, nullptr, {0, 0, 0, 0}, {0, 0, 0, 0}, -1, -1},
        {"AUX 1 on, no own device, no bus chain", MM_AUX1_ON, nullptr, nullptr, {0, 0, 0, 0}, {0, 0, 0, 0}, -1, -1},
        {"AUX 1 on its own device", MM_AUX1_ON | MM_AUX1_OWNDEVICE, nullptr, nullptr, {0, 1, 0, 0}, {0, 0, 0, 0}, 1, -1},
        {"bus 1 chain", MM_AUX1_ON, bus1, nullptr, {0, 0, 1, 0}, {0, 0, 1, 0}, 2, -1},
        {"bus 2 chain", MM_AUX2_ON, nullptr, bus2, {0, 0, 0, 2}, {0, 0, 0, 1}, -1, 3},
        {"AUX 2 on its own device", MM_AUX2_ON | MM_AUX2_OWNDEVICE, nullptr, bus2, {2, 0, 0, 0}, {0, 0, 0, 0}, -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        master.mm_Flags = c.flags;
        master.mm_BusChain1 = c.bus1;
        master.mm_BusChain2 = c.bus2;
        for (int32_t d = 0; d < 4; ++d) {
            EXPECT_EQ(AuxSendOfDevice(d), c.send[d]) << "device " << d;
            EXPECT_EQ(IsVirtualAuxDevice(d), c.virt[d]) << "device " << d;
        }
        PU* a1 = GetAuxAOU(0);
        PU* a2 = GetAuxAOU(1);
        EXPECT_EQ(a1 ? a1->pu_Unit : -1, c.aux1);
        EXPECT_EQ(a2 ? a2->pu_Unit : -1, c.aux2);
    }
}

TEST_F(PlayLayoutsTest, LayoutChoiceAndTheUnitsOfAVip)
{
    ProjektInfo* vip = MakeVip(3);
    ASSERT_NE(vip, nullptr);
    // A record separate from the fixture's shows that the layout follows the project's own master:
    // the fixture's flags stay 0 while this one's change. It is a local, hence the detaching at
    // the end.
    MixMaster own{};
    vip->pi_MixMaster = &own;
    SelectPlayMode(vip);
    EXPECT_EQ(PlayLayout, LAYOUT_SINGLE);
    EXPECT_EQ(GetActiveAOU(vip), &AOUTable[0]);

    own.mm_Flags = MM_AUX1_ON;
    SelectPlayMode(vip);
    EXPECT_EQ(PlayLayout, LAYOUT_AUX) << "AUX 1 on selects the AUX layout even without a unit for it";
    EXPECT_EQ(GetActiveAOU(vip), nullptr) << "no unit is the master yet";
    own.mm_Flags = 0;

    // Tracks on devices 1, 0, 1 of the two outputs: both units play, the virtual AUX units not.
    vip->pi_OutputCount = 2;
    const int32_t devices[] = {1, 0, 1};
    for (int32_t i = 0; i < 3; ++i)
        GetProjektSample(vip, i)->si_OutputDevice = devices[i];
    SelectPlayMode(vip);
    EXPECT_EQ(PlayLayout, LAYOUT_PER_TRACK);
    EXPECT_EQ(ProjectUsesDevice(vip, 0), 1);
    EXPECT_EQ(ProjectUsesDevice(vip, 1), 1);
    EXPECT_EQ(ProjectUsesDevice(vip, 2), 0);
    // ProjectUsesDevice answers from the tracks as they stand, with no new SelectPlayMode: moving
    // the only track on device 0 away frees that device at once.
    GetProjektSample(vip, 1)->si_OutputDevice = 1;
    EXPECT_EQ(ProjectUsesDevice(vip, 0), 0);
    // No unit was opened, so the master mark is set by hand; outside the single layout
    // GetActiveAOU finds the unit by it.
    AOUTable[1].pu_Master = 1;
    EXPECT_EQ(GetActiveAOU(vip), &AOUTable[1]);
    vip->pi_MixMaster = nullptr;
}

TEST_F(PlayLayoutsTest, VirtualAuxUnitOpensNoDevice)
{
    ProjektInfo* vip = MakeVip(2);
    ASSERT_NE(vip, nullptr);
    // mm_Flags stays 0 here: the chain alone is enough to make index n a virtual AUX device.
    master.mm_BusChain1 = reinterpret_cast<DxChain*>(&chain1);
    // The count taken before the open shows that the unit allocates no wave headers, while its
    // data buffers are allocated as usual.
    const int64_t headersBefore = GetMemTypeBytes(MT_WaveHeader);
    PU* aux = &AOUTable[n];
    ASSERT_EQ(IsVirtualAuxDevice(n), 1);
    int window = 0;
    ASSERT_EQ(OpenAOUForProject(aux, vip, n, &window), 1);
    EXPECT_EQ(aux->pu_Handle, nullptr);
    EXPECT_EQ(IsVirtualAuxUnit(aux), 1);
    EXPECT_FALSE(ui.ShownContaining("Bit Playback!"));
    EXPECT_EQ(GetMemTypeBytes(MT_WaveHeader), headersBefore) << "no headers, no instances";
    EXPECT_NE(aux->pu_Data[0], nullptr);
    ASSERT_EQ(PreLoadAOU(aux), 1);
    EXPECT_EQ(aux->pu_InFlight, 0);
    ASSERT_EQ(StartAOU(aux), 1);
    EXPECT_EQ(aux->pu_State, AOU_RUNNING);
    SetPlayActive(0);
    CloseAOU(aux);
    EXPECT_EQ(aux->pu_State, AOU_CLOSED);
    EXPECT_EQ(aux->pu_Data[0], nullptr);
}

TEST_F(PlayLayoutsTest, TracksOnTheirOwnDevicesPlayTogether)
{
    VirtualWaveOutConfig(0).pace = VirtualPace::Fast;
    VirtualWaveOutConfig(1).pace = VirtualPace::Fast;
    ProjektInfo* vip = MakeVip(3);
    ASSERT_NE(vip, nullptr);
    vip->pi_MixMaster = &master;
    vip->pi_OutputCount = 2;
    const int32_t devices[] = {1, 0, 1};
    for (int32_t i = 0; i < 3; ++i)
        GetProjektSample(vip, i)->si_OutputDevice = devices[i];
    // PreparePlay chooses the layout, opens the units and preloads them, but starts none. Unit 0
    // becomes master although the first track is on device 1: the order of the units decides, not
    // that of the tracks.
    ASSERT_EQ(PreparePlay(vip), 1);
    EXPECT_EQ(PlayLayout, LAYOUT_PER_TRACK);
    EXPECT_EQ(AOUTable[0].pu_State, AOU_PRELOADED);
    EXPECT_EQ(AOUTable[1].pu_State, AOU_PRELOADED);
    EXPECT_EQ(AOUTable[0].pu_Master, 1);
    EXPECT_EQ(AOUTable[1].pu_Master, 0);
    EXPECT_EQ(TrackPlaysOnUnit(vip, GetProjektSample(vip, 1), 0), 1);
    EXPECT_EQ(TrackPlaysOnUnit(vip, GetProjektSample(vip, 1), 1), 0);
    SetDriverMessageHandler([](const DriverMessage& m, void*) { DispatchOutputMessage(m); }, nullptr);
    ASSERT_EQ(StartPlay(vip), 1);
    EXPECT_EQ(AOUTable[0].pu_State, AOU_RUNNING);
    EXPECT_EQ(AOUTable[1].pu_State, AOU_RUNNING);
    // Both rings turn: each unit's buffers come back and are refilled.
    const uint32_t until = timeGetTime() + 10000;
    // Four buffers of 441 frames make a ring of 1764, so a total above 3528 on a unit cannot come
    // from the preload alone.
    while ((AOUTable[0].pu_TotalFrames <= 441 * 8 || AOUTable[1].pu_TotalFrames <= 441 * 8) &&
           static_cast<int32_t>(until - timeGetTime()) > 0) {
        PumpDriverMessages();
        WaitDriverMessages(2);
    }
    EXPECT_GT(AOUTable[0].pu_TotalFrames, 441 * 8);
    EXPECT_GT(AOUTable[1].pu_TotalFrames, 441 * 8);
    StopPlay();
    EXPECT_FALSE(PlayActive);
    CloseAllAOU();
    SetDriverMessageHandler(nullptr, nullptr);
    vip->pi_MixMaster = nullptr;
}

TEST_F(PlayLayoutsTest, AFailedOpenClosesTheUnitsOpenedBefore)
{
    ProjektInfo* vip = MakeVip(2);
    ASSERT_NE(vip, nullptr);
    vip->pi_MixMaster = &master;
    vip->pi_OutputCount = 2;
    GetProjektSample(vip, 0)->si_OutputDevice = 0;
    GetProjektSample(vip, 1)->si_OutputDevice = 1;
    // Unit 0 can still open and unit 1 fails with MMSYSERR_ALLOCATED, so a PreparePlay that merely
    // returned would leave unit 0 open.
    VirtualWaveOutConfig(1).open = {MMSYSERR_ALLOCATED, 0, -1};
    EXPECT_EQ(PreparePlay(vip), 0);
    for (const PU& u : AOUTable)
        EXPECT_EQ(u.pu_State, AOU_CLOSED) << "unit " << u.pu_Unit;
    EXPECT_TRUE(ui.ShownContaining("kann nicht für die Wiedergabe geöffnet werden"));
    vip->pi_MixMaster = nullptr;
}

TEST_F(PlayLayoutsTest, AuxLayoutMasterAndDeviceClash)
{
    ProjektInfo* vip = MakeVip(2);
    ASSERT_NE(vip, nullptr);
    vip->pi_MixMaster = &master;
    master.mm_Flags = MM_AUX1_ON | MM_AUX1_OWNDEVICE;
    // The master plays on device 1, AUX 1 on device 0: the first non-AUX unit is the master.
    Settings.PlayDevice = 1;
    // The roles are swapped against SetUp, so the AUX unit has the lower index and the master
    // cannot be found by taking unit 0.
    Settings.AuxDevice1 = 0;
    ASSERT_EQ(PreparePlay(vip), 1);
    EXPECT_EQ(PlayLayout, LAYOUT_AUX);
    EXPECT_EQ(AOUTable[0].pu_State, AOU_PRELOADED);
    EXPECT_EQ(AOUTable[1].pu_State, AOU_PRELOADED);
    EXPECT_EQ(AOUTable[0].pu_Master, 0);
    EXPECT_EQ(AOUTable[1].pu_Master, 1);
    EXPECT_EQ(GetActiveAOU(vip), &AOUTable[1]);
    CloseAllAOU();

    // Master and AUX 1 on the same device refuse to play.
    Settings.AuxDevice1 = 1;
    RegisterString(IdsAuxDeviceClash, "Bitte benutzen Sie verschiedene Ausgabe Devices für Master-Playback und AUX Sends!");
    EXPECT_EQ(PreparePlay(vip), 0);
    EXPECT_TRUE(ui.ShownContaining("verschiedene Ausgabe Devices"));
    for (const PU& u : AOUTable)
        EXPECT_EQ(u.pu_State, AOU_CLOSED);
    vip->pi_MixMaster = nullptr;
}

} // namespace
