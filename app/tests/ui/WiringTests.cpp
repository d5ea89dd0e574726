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
#include "effects/Dsp7.h"
#include "effects/DynamicsEffect.h"
#include "effects/EqEffect.h"
#include "effects/EqKernel.h"
#include "effects/PlugInOffline.h"
#include "effects/RealTimeTest.h"
#include "engine/play/Units.h"
#include "engine/record/InputUnits.h"
#include "platform/StringTable.h"
#include "platform/UiBridge.h"
#include "spectral/RealTimeTest.h"
#include "spectral/SpectralParams.h"
#include "spectral/fft/FftFilter.h"
#include "spectral/noise/Dehisser.h"
#include "spectral/noise/NoiseRemoval.h"
#include "store/SampleOps.h"
#include "store/ScopedVPointer.h"
#include "store/testing/StoreFixture.h"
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
#include <cmath>
#include <functional>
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
        RecordWindows window;
        RecordWindows* const program = SetRecordWindows(&window);
        EXPECT_EQ(failing(), std::vector<std::string>{"record windows"});
        SetRecordWindows(program);
    }
    {
        TestUiBridge bridge;
        ScopedUiBridge standIn{bridge};
        EXPECT_EQ(failing(), std::vector<std::string>{"UI bridge"});
    }
    {
        const StringLookup program = SetStringLookup(nullptr);
        EXPECT_EQ(failing(), std::vector<std::string>{"string table"});
        SetStringLookup(program);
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

// The effect dialogs' test fillers are told apart by what they play, not by their addresses: a
// record that named the dynamics' filler for the equaliser's would play the wrong processing
// under a dialog's Test button and still hold "the one installed".
class FillerProbe : public StoreFixture {
protected:
    static constexpr int32_t kFrames = 44100;
    static constexpr int32_t kBuffer = 8192;

    void SetUp() override
    {
        StoreFixture::SetUp();
        // Without windows: the probe looks at the buffers only.
        windows = SetProjektViews(nullptr);
        // A tone at 441 Hz with a quiet hiss over it, left and right alike.
        uint32_t seed = 1;
        project = MakeWave([&](int32_t i) {
            seed = seed * 1664525u + 1013904223u;
            const double hiss = (static_cast<int32_t>(seed >> 16) - 32768) / 32768.0 * 600.0;
            return static_cast<float>(std::lround(8000.0 * std::sin(2.0 * M_PI * 441.0 * i / 44100.0) + hiss));
        });
        ASSERT_NE(project, nullptr);
        project->pi_RangeInfo.ri_Left = 0;
        project->pi_RangeInfo.ri_Right = kFrames;
    }
    void TearDown() override
    {
        FreeFftFilterRt();
        FreeNoiseRtBuffers();
        FftEngine() = FftEngineControl{};
        StoreFixture::TearDown();
        SetProjektViews(windows);
    }
    ProjektInfo* MakeWave(const std::function<float(int32_t)>& value)
    {
        NewProjektInfo r{};
        r.np_Length = kFrames;
        r.np_Bits = 16;
        r.np_Flags = MEM_RAM | MEM_STEREO;
        r.np_Count = 1;
        r.np_Name = "Probe.RAP";
        r.np_Directory = "/tmp";
        r.np_Kind = PK_WAVE;
        r.np_SampleRate = 44100;
        ProjektInfo* p = CreateProjekt(&r);
        if (!p)
            return nullptr;
        SampleInfo* s = ListFirst<SampleInfo>(&p->pi_Samples);
        ScopedVPointer vp(CreateSamplePointer(s, 0, VP_READ | VP_WRITE, VP_HERE, 0));
        for (int32_t i = 0; i < s->si_Length; ++i) {
            const float v = value(i / 2);
            if (i + 1 < s->si_Length)
                PutNextSample(vp, v);
            else
                PokeSample(vp, v);
        }
        return p;
    }
    // What every dialog's Test button leaves behind at once, each effect set so that it changes
    // the tone in its own way: the equaliser lifts it by 12 dB, the limiter holds it at -20 dB,
    // the FFT filter and the dehisser run their engine over the range.
    void ArmEveryEffect()
    {
        gEqParams = EqParams{};
        AddEqSection(gEqParams, 441.0f, 1.0f, 12.0f);
        gEqParams.ep_Volume = 1.0f;
        ComputeEqResponse(gEqParams, 44100);
        EqFilter(gEqParams, gEqKernel, true);
        DynamicsParams d;
        d.dp_Type = DYN_LIMITER;
        d.dp_Threshold = -20.0f;
        d.dp_Ratio = 10.0f;
        d.dp_Attack = d.dp_Release = 1.0f;
        d.dp_Reset = 1;
        gDynamicsParams = d;
        gDsp7Settings = Dsp7Settings{};

        FreeFftFilterRt();
        FreeNoiseRtBuffers();
        WorkingSpectralParams = {};
        SetDehisserDefaults(&WorkingSpectralParams);
        // The dehisser takes 20 dB off what it counts as hiss; the FFT filter's curves stay flat.
        WorkingSpectralParams.p.Vol = 50.0f;
        WorkingSpectralParams.p.Mix = 20.0f;
        WorkingSpectralParams.p.Resolution = 2048;
        WorkingSpectralParams.p.Filter_Precision_Realtime = 3;
        WorkingSpectralParams.s.FirstUse = 1;
        WorkingSpectralParams.s.Volold = 1.0f;
        InstallDehissStage();
        ResizeFilterCurves();
        FftEngine() = FftEngineControl{};
        ArmSpectralTest(project, 2, 0, true);
    }
    // Three buffers of the filler from an armed start.
    std::vector<int16_t> Play(void (*filler)(PU*))
    {
        ArmEveryEffect();
        std::vector<std::vector<int16_t>> buffers(2, std::vector<int16_t>(kBuffer * 2, int16_t(777)));
        PU unit{};
        unit.pu_Projekt = project;
        unit.pu_Count = 2;
        unit.pu_Frames = kBuffer;
        unit.pu_Channels = 2;
        unit.pu_Bytes = kBuffer * 4;
        unit.pu_Current = 1;
        unit.pu_Data[0] = reinterpret_cast<uint8_t*>(buffers[0].data());
        unit.pu_Data[1] = reinterpret_cast<uint8_t*>(buffers[1].data());
        std::vector<int16_t> played;
        for (int b = 0; b < 3; ++b) {
            filler(&unit);
            const auto& out = buffers[static_cast<size_t>(unit.pu_Current)];
            played.insert(played.end(), out.begin(), out.end());
        }
        return played;
    }
    ProjektInfo* project = nullptr;
    IProjektViews* windows = nullptr;
};

TEST_F(FillerProbe, EachDialogsTestPlaysItsOwnEffect)
{
    // The record as the program makes it; whether the libraries hold it is the walk's concern.
    const EngineHooks record = MakeProgramServices().ps_EngineHooks;
    struct Filler {
        const char* name;
        void (*installed)(PU*);
        void (*own)(PU*);
    };
    const Filler fillers[] = {
        {"equaliser", record.EqTestBuffer, [](PU* u) { EqTestBuffer(u); }},
        {"dynamics", record.DynamicsTestBuffer, [](PU* u) { DynamicsTestBuffer(u); }},
        {"FFT filter", record.FftFilterTestBuffer, &FftFilterTestBuffer},
        {"noise removal", record.NoiseRemovalTestBuffer, &NoiseRemovalTestBuffer},
        {"dehisser", record.DehisserTestBuffer, &DehisserTestBuffer},
        {"plug-in chain", record.DxTestBuffer, &DxTestBuffer},
        {"DSP 7", record.Dsp7TestBuffer, &Dsp7TestBuffer},
    };
    std::vector<std::vector<int16_t>> signatures;
    for (const Filler& f : fillers) {
        ASSERT_NE(f.installed, nullptr) << f.name;
        signatures.push_back(Play(f.own));
        EXPECT_EQ(Play(f.installed), signatures.back()) << "the " << f.name << " test plays another effect";
    }
    // The probe tells every filler from every other one, so a swap of any two fails above.
    for (size_t a = 0; a < signatures.size(); ++a)
        for (size_t b = a + 1; b < signatures.size(); ++b)
            EXPECT_NE(signatures[a], signatures[b]) << fillers[a].name << " and " << fillers[b].name << " play alike";
}

} // namespace
