#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

#include "effects/PlugInChains.h"
#include "engine/mix/MixRecords.h"
#include "engine/play/PlayControl.h"
#include "engine/mix/VipMix.h"
#include "mixer/MixSetup.h"
#include "mixer/MixerLayout.h"
#include "mixer/StripControls.h"
#include "mixer/VipMixer.h"
#include "mixer/testing/MixerFixture.h"
#include "platform/Files.h"
#include "platform/Profile.h"
#include "store/PlayList.h"
#include "store/Projekt.h"
#include "store/ProjektFile.h"
#include "store/ProjektParticipants.h"
#include "store/RecordCopy.h"
#include "store/SampleOps.h"
#include "store/Settings.h"

namespace {

class VipMixerTest : public MixerStoreFixture {
protected:
    SCtrl* Find(ProjektInfo* vip, int32_t id, int32_t index, int32_t sub)
    {
        MakeMixerCurrent(vip);
        return FindSCtrl(&GetMixerRoot(vip)->mr_Ctrl, id, index, sub);
    }
    // A change made as the mouse makes it: the value, then the change notice.
    void Turn(ProjektInfo* vip, int32_t id, int32_t index, int32_t sub, double value, int32_t keys = 0)
    {
        SCtrl* c = Find(vip, id, index, sub);
        ASSERT_NE(c, nullptr);
        GetMixerRoot(vip)->mr_KeyState = keys;
        if (c->sc_Type == SC_SWITCH)
            c->sc_State = value > 0.5 ? 1 : 0;
        else
            c->sc_Value = value;
        SCtrlChanged(c);
        GetMixerRoot(vip)->mr_KeyState = 0;
    }
    MixTrack* Mix(ProjektInfo* vip, int32_t i) { return GetVipTrack(vip, i)->si_MixTrack; }
};

TEST_F(VipMixerTest, ProjectsGetAndLoseTheirMixerThroughTheStore)
{
    ScopedProjektParticipant effects{&EffectsProjektParticipant()};
    ProjektInfo* vip = MakeVip(2);
    ASSERT_NE(vip, nullptr);
    EXPECT_EQ(HasVipMixer(vip), 1);
    DeleteProjekt(vip);
    EXPECT_EQ(HasVipMixer(vip), 0);
}

struct LayoutCase {
    int32_t tracks;
    int32_t visible;
    int32_t windowWidth;
    int32_t masterX;
    bool scroller;
};
class MixerLayoutTest : public VipMixerTest, public ::testing::WithParamInterface<LayoutCase> {};

TEST_P(MixerLayoutTest, FewTracksNarrowTheWindow)
{
    const LayoutCase& c = GetParam();
    ProjektInfo* vip = MakeVip(c.tracks);
    ASSERT_NE(vip, nullptr);
    vip->pi_OutputMode = 1;
    ShowMixerMasterSection(vip);
    VipMixerState* vm = GetVipMixer(vip);
    EXPECT_EQ(vm->vm_Root.mr_VisibleStrips, c.visible);
    EXPECT_EQ(vm->vm_Root.mr_WindowWidth, c.windowWidth);
    EXPECT_EQ(vm->vm_Master.sc_Left, c.masterX);
    MakeMixerCurrent(vip);
    EXPECT_EQ(FindSCtrlScrollBar()->sc_Visible, c.scroller ? 1 : 0);
    // Tracks beyond the visible strips wait hidden.
    for (int32_t i = 0; i < c.tracks; ++i)
        EXPECT_EQ(vm->vm_Tracks[size_t(i)]->tm_Group.sc_Visible, i < c.visible ? 1 : 0) << i;
}

INSTANTIATE_TEST_SUITE_P(Tracks, MixerLayoutTest,
                         ::testing::Values(LayoutCase{2, 2, 337, 150, false}, LayoutCase{3, 4, 447, 260, false},
                                           LayoutCase{6, 6, 557, 370, false}, LayoutCase{8, 8, 667, 480, false},
                                           LayoutCase{9, 8, 667, 480, true}));

TEST_F(VipMixerTest, ScrollRightMovesTheFirstStripByACell)
{
    ProjektInfo* vip = MakeVip(9);
    VipMixerState* vm = GetVipMixer(vip);
    Turn(vip, ID_SCROLL_RIGHT, kLeftPanelIndex, 0, 0.0);
    EXPECT_EQ(vm->vm_Root.mr_FirstStrip, 2);
    // Tracks 2 .. 8 now fill the four cells: track 8 sits in the last cell.
    EXPECT_EQ(vm->vm_Tracks[0]->tm_Group.sc_Visible, 0);
    EXPECT_EQ(vm->vm_Tracks[8]->tm_Group.sc_Visible, 1);
    EXPECT_EQ(vm->vm_Tracks[8]->tm_Group.sc_Left, 40 + 3 * 110);
    EXPECT_EQ(vm->vm_Tracks[2]->tm_Group.sc_Left, 40);
    Turn(vip, ID_SCROLL_RIGHT, kLeftPanelIndex, 0, 0.0);
    EXPECT_EQ(vm->vm_Root.mr_FirstStrip, 2);  // the last cell is reached
    Turn(vip, ID_SCROLL_LEFT, kLeftPanelIndex, 0, 0.0);
    EXPECT_EQ(vm->vm_Root.mr_FirstStrip, 0);
    EXPECT_EQ(vm->vm_Tracks[0]->tm_Group.sc_Left, 40);
    EXPECT_EQ(vm->vm_Tracks[7]->tm_Group.sc_Left, 40 + 3 * 110);
    EXPECT_EQ(vm->vm_Tracks[8]->tm_Group.sc_Visible, 0);
}

TEST_F(VipMixerTest, MasterSectionHidesOnceForAnotherOutputMode)
{
    ProjektInfo* vip = MakeVip(8);
    vip->pi_OutputMode = 1;
    ShowMixerMasterSection(vip);
    const int32_t width = GetMixerRoot(vip)->mr_WindowWidth;
    vip->pi_OutputMode = 2;
    ShowMixerMasterSection(vip);
    ShowMixerMasterSection(vip);
    EXPECT_EQ(GetMixerRoot(vip)->mr_WindowWidth, width - 111);
    EXPECT_EQ(GetVipMixer(vip)->vm_Master.sc_Visible, 0);
}

TEST_F(VipMixerTest, WaveProjectsGetARootButNoPanels)
{
    NewProjektInfo r{};
    r.np_Length = 1000;
    r.np_Bits = 16;
    r.np_Flags = MEM_RAM;
    r.np_Count = 1;
    r.np_Name = "W";
    r.np_Directory = folder.c_str();
    r.np_Kind = PK_WAVE;
    r.np_SampleRate = 44100;
    ProjektInfo* wave = CreateProjekt(&r);
    ASSERT_NE(wave, nullptr);
    MixerRoot* root = GetMixerRoot(wave);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->mr_Ctrl.sc_Type, SC_ROOT);
    EXPECT_EQ(root->mr_Ctrl.sc_ChildCount, 0);
}

TEST_F(VipMixerTest, StripControlsWriteTheTrackRecords)
{
    ProjektInfo* vip = MakeVip(2);
    SampleInfo* t0 = GetVipTrack(vip, 0);
    Turn(vip, ID_FADER, 0, 0, 1.0);
    EXPECT_EQ(Mix(vip, 0)->mt_FaderPos, 110.0f);
    EXPECT_NEAR(Mix(vip, 0)->mt_Gain, 1.99526, 1e-4);
    EXPECT_EQ(t0->si_Volume, 97991);
    Turn(vip, ID_PAN, 0, 0, 0.25);
    EXPECT_EQ(t0->si_Pan, int32_t(0.25f * 65535.0 - 32768.0));
    Turn(vip, ID_EQ, 0, 2, 0.75);
    EXPECT_FLOAT_EQ(Mix(vip, 0)->mt_Eq.eq_Band[2].eb_Level, 10.0f);
    EXPECT_NE(Mix(vip, 0)->mt_EqFilters[2][0].ef_Gain, 0.0f);
    Turn(vip, ID_AUX, 0, 1, 0.5);
    EXPECT_FLOAT_EQ(Mix(vip, 0)->mt_Aux2Send, 1.0f);
    Turn(vip, ID_ECHO, 0, 0, 0.5);
    EXPECT_EQ(Mix(vip, 0)->mt_Echo.es_Decay, 32767);
    EXPECT_NE(Mix(vip, 0)->mt_Echo.es_Line, nullptr);
    Turn(vip, ID_DYN, 0, 0, 0.1);
    EXPECT_FLOAT_EQ(Mix(vip, 0)->mt_Dynamics.ds_Ratio, 2.0f);
    // The fader shows the volume word back as its step (the two laws meet within two steps).
    RefreshVipMixer(vip);
    EXPECT_NEAR(Find(vip, ID_FADER, 0, 0)->sc_Value, 1.0, 2.5 / 110.0);
}

TEST_F(VipMixerTest, HeldTracksIgnoreFaderPanAndEqWhilePlaying)
{
    ProjektInfo* vip = MakeVip(2);
    Mix(vip, 0)->mt_Flags |= MT_HOLD;
    const int32_t volume = GetVipTrack(vip, 0)->si_Volume;
    EnginePlaying = 1;
    Turn(vip, ID_FADER, 0, 0, 0.2);
    Turn(vip, ID_AUX, 0, 0, 0.5);
    EnginePlaying = 0;
    EXPECT_EQ(GetVipTrack(vip, 0)->si_Volume, volume);
    EXPECT_FLOAT_EQ(Mix(vip, 0)->mt_Aux1Send, 1.0f);
}

TEST_F(VipMixerTest, ShiftSoloIsExclusiveAndLinkedPairsSoloTogether)
{
    ProjektInfo* vip = MakeVip(4);
    Turn(vip, ID_SOLO, 1, 0, 1.0);
    Turn(vip, ID_SOLO, 3, 0, 1.0, SCK_SHIFT);
    EXPECT_FALSE(Mix(vip, 1)->mt_Flags & MT_SOLO);
    EXPECT_TRUE(Mix(vip, 3)->mt_Flags & MT_SOLO);
    EXPECT_EQ(Find(vip, ID_SOLO, 1, 0)->sc_State, 0);
    EXPECT_TRUE(Mix(vip, 3)->mt_Flags & MT_AUDIBLE);
    EXPECT_FALSE(Mix(vip, 0)->mt_Flags & MT_AUDIBLE);
    Turn(vip, ID_SOLO, 3, 0, 0.0);
    Turn(vip, ID_LINK, 3, 0, 1.0);
    Turn(vip, ID_SOLO, 3, 0, 1.0);
    EXPECT_TRUE(Mix(vip, 2)->mt_Flags & MT_SOLO);
    EXPECT_EQ(Find(vip, ID_SOLO, 2, 0)->sc_State, 1);
}

TEST_F(VipMixerTest, SoloBeatsMuteForTheAudibleFlags)
{
    ProjektInfo* vip = MakeVip(4);
    Mix(vip, 1)->mt_Flags |= MT_SOLO;
    Mix(vip, 3)->mt_Flags |= MT_SOLO;
    Mix(vip, 2)->mt_Flags |= MT_MUTE;
    UpdateMixerSwitches(vip);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ((Mix(vip, i)->mt_Flags & MT_AUDIBLE) != 0, i == 1 || i == 3) << i;
    Mix(vip, 1)->mt_Flags &= ~MT_SOLO;
    Mix(vip, 3)->mt_Flags &= ~MT_SOLO;
    UpdateMixerSwitches(vip);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ((Mix(vip, i)->mt_Flags & MT_AUDIBLE) != 0, i != 2) << i;
}

TEST_F(VipMixerTest, LinkedPansMoveInOppositeDirections)
{
    ProjektInfo* vip = MakeVip(4);
    RefreshVipMixer(vip);
    Turn(vip, ID_LINK, 3, 0, 1.0);
    SCtrl* pan3 = Find(vip, ID_PAN, 3, 0);
    SCtrl* pan2 = Find(vip, ID_PAN, 2, 0);
    const double before2 = pan2->sc_Value, before3 = pan3->sc_Value;
    pan3->sc_Value = before3 + 0.2;
    SCtrlChanged(pan3);
    EXPECT_NEAR(pan2->sc_Value, std::max(0.0, before2 - 0.2), 1e-9);
}

TEST_F(VipMixerTest, AttenuationRadiosShowTheVipsChoice)
{
    ProjektInfo* vip = MakeVip(2);
    Turn(vip, ID_ATTENUATION, kRightPanelIndex, 2, 1.0);
    EXPECT_EQ(vip->pi_MixAttenuation, 2);
    vip->pi_MixAttenuation = 3;
    UpdateMixerSwitches(vip);
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(Find(vip, ID_ATTENUATION, kRightPanelIndex, k)->sc_State, 0);
}

TEST_F(VipMixerTest, ResetForMonoPairsPansApartAndLinks)
{
    ProjektInfo* vip = MakeVip(4, 1);
    Turn(vip, ID_RESET_MONO, kRightPanelIndex, 0, 0.0);
    const int32_t pans[] = {-32768, 32767, -32768, 32767};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(GetVipTrack(vip, i)->si_Pan, pans[i]) << i;
        EXPECT_EQ(GetVipTrack(vip, i)->si_Volume, 32767);
        EXPECT_TRUE(Mix(vip, i)->mt_Flags & MT_LINKED) << i;
    }
    EXPECT_TRUE(vip->pi_MixMaster->mm_Flags & MM_LINKED);
    Turn(vip, ID_RESET_STEREO, kRightPanelIndex, 0, 0.0);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(GetVipTrack(vip, i)->si_Pan, 0) << i;
        EXPECT_FALSE(Mix(vip, i)->mt_Flags & MT_LINKED) << i;
    }
    EXPECT_FALSE(vip->pi_MixMaster->mm_Flags & MM_LINKED);
}

TEST_F(VipMixerTest, AutoLevelBringsTheLoudestPeakToNinetyNinePercent)
{
    ProjektInfo* vip = MakeVip(2);
    MixMaster* mm = vip->pi_MixMaster;
    mm->mm_VolumeL = mm->mm_VolumeR = 1.0f;
    mm->mm_Flags |= MM_LINKED;
    MasterPeakHoldDb[0] = -6.0f;
    MasterPeakHoldDb[1] = -3.0f;
    AutoLevelMaster(vip);
    EXPECT_NEAR(mm->mm_VolumeL, 0.99 * std::pow(10.0, 3.0 / 20.0), 1e-5);
    EXPECT_NEAR(mm->mm_VolumeR, 0.99 * std::pow(10.0, 3.0 / 20.0), 1e-5);
    EXPECT_EQ(MasterPeakHoldDb[0], -100.0f);
    MasterPeakHoldDb[0] = -6.0f;
    const float before = mm->mm_VolumeL;
    AutoLevelMaster(vip);  // the right side measured nothing
    EXPECT_EQ(mm->mm_VolumeL, before);
}

TEST_F(VipMixerTest, DehisserStaysOffWithSmallBuffers)
{
    ProjektInfo* vip = MakeVip(2);
    Settings.StudioBuffer = 4000;
    Turn(vip, ID_DEHISS_KNOB, kMasterIndex, 1, 0.75);
    EXPECT_FALSE(vip->pi_MixMaster->mm_Flags & MM_DEHISSER);
    EXPECT_EQ(vip->pi_MixMaster->mm_Dehisser.dh_LevelFigure, 10);
    EXPECT_EQ(Find(vip, ID_DEHISS, kMasterIndex, 0)->sc_State, 0);
}

TEST_F(VipMixerTest, BusOutputTakesOverFromItsPlugInSwitchOnly)
{
    ProjektInfo* vip = MakeVip(2);
    MixMaster* mm = vip->pi_MixMaster;
    vip->pi_OutputMode = 1;
    mm->mm_Flags |= MM_AUX1_RETURN | MM_AUX1_ON | MM_AUX2_RETURN;
    UpdateMixerSwitches(vip);
    Turn(vip, ID_BUS_OUT, kMasterIndex, 0, 1.0);
    EXPECT_TRUE(mm->mm_Flags & MM_AUX1_OWNDEVICE);
    EXPECT_TRUE(mm->mm_Flags & MM_AUX1_ON);
    EXPECT_FALSE(mm->mm_Flags & MM_AUX1_RETURN);
    EXPECT_EQ(Find(vip, ID_BUS_PLUGIN, kMasterIndex, 0)->sc_State, 0);
    EXPECT_TRUE(mm->mm_Flags & MM_AUX2_RETURN);
}

class MixSetupTest : public VipMixerTest {
protected:
    std::string file;
    void SetUp() override
    {
        VipMixerTest::SetUp();
        file = folder + "live.mix";
    }
};

TEST_F(MixSetupTest, UnityAndCentreAreWrittenAsStepsAndPercent)
{
    ProjektInfo* vip = MakeVip(2);
    vip->pi_MixMaster->mm_VolumeL = vip->pi_MixMaster->mm_VolumeR = 1.0f;
    GetVipTrack(vip, 0)->si_Pan = 0;
    GetVipTrack(vip, 1)->si_Pan = -16384;
    ASSERT_EQ(SaveVipMixFileTo(vip, file.c_str()), 2);
    EXPECT_EQ(ProfileGetInt("MIXER", "MASTER_VOL_L", -1, file.c_str()), 90);
    EXPECT_EQ(ProfileGetInt("MIX_TRACK_1", "VOL", -1, file.c_str()), 90);
    EXPECT_EQ(ProfileGetInt("MIX_TRACK_1", "PAN", -1, file.c_str()), 100);
    EXPECT_EQ(ProfileGetInt("MIX_TRACK_2", "PAN", -1, file.c_str()), 50);
    // The first line says what the integer fields keep.
    std::ifstream in(file);
    std::string first;
    std::getline(in, first);
    EXPECT_EQ(first.rfind(";", 0), 0u);

    GetVipTrack(vip, 1)->si_Pan = 0;
    vip->pi_MixMaster->mm_VolumeL = 0.5f;
    ASSERT_EQ(LoadVipMixFileFrom(vip, file.c_str()), 1);
    EXPECT_EQ(GetVipTrack(vip, 1)->si_Pan, -16384);
    EXPECT_EQ(GetVipTrack(vip, 0)->si_Volume, 32767);
    EXPECT_FLOAT_EQ(vip->pi_MixMaster->mm_VolumeL, 1.0f);
}

// Each replace of a file during the save may be the one a kill or a full disk stops: the
// set-up on disk is then the old one or the new one, never a new master over old tracks. A
// save that could not write says so.
TEST_F(MixSetupTest, EveryFailedReplaceLeavesTheOldOrTheNewSetUpWhole)
{
    static int replaces = 0;
    static int failAt = 0;
    SetFileFaultHook([](const char* operation, const char*) {
        return std::strcmp(operation, "replace") == 0 && ++replaces == failAt ? 1 : 0;
    });
    ProjektInfo* vip = MakeVip(2);
    auto setUp = [&](float master, int16_t pan) {
        vip->pi_MixMaster->mm_VolumeL = vip->pi_MixMaster->mm_VolumeR = master;
        GetVipTrack(vip, 0)->si_Pan = GetVipTrack(vip, 1)->si_Pan = pan;
    };
    for (failAt = 1; failAt <= 4; ++failAt) {
        SCOPED_TRACE(failAt);
        std::filesystem::remove(file);
        setUp(1.0f, 0);
        const int before = failAt;
        failAt = 0;
        ASSERT_EQ(SaveVipMixFileTo(vip, file.c_str()), 2);
        failAt = before;
        replaces = 0;
        setUp(0.5f, -16384);
        const int result = SaveVipMixFileTo(vip, file.c_str());
        const long master = ProfileGetInt("MIXER", "MASTER_VOL_L", -1, file.c_str());
        const long pan1 = ProfileGetInt("MIX_TRACK_1", "PAN", -1, file.c_str());
        const long pan2 = ProfileGetInt("MIX_TRACK_2", "PAN", -1, file.c_str());
        const bool isOld = master == 90 && pan1 == 100 && pan2 == 100;
        const bool isNew = master != 90 && pan1 == 50 && pan2 == 50;
        EXPECT_TRUE(isOld || isNew) << master << " " << pan1 << " " << pan2;
        if (failAt <= replaces)
            EXPECT_EQ(result, -1);
        else
            EXPECT_EQ(result, 2);
    }
    SetFileFaultHook(nullptr);

    const std::string mount = folder.substr(0, folder.find_last_not_of('/') + 1);
    FileSimulateReadOnlyMount(mount.c_str());
    EXPECT_EQ(SaveVipMixFileTo(vip, (folder + "other.mix").c_str()), -1);
    FileSimulateReadOnlyMount(nullptr);
    EXPECT_FALSE(std::filesystem::exists(folder + "other.mix"));
}

TEST_F(MixSetupTest, FlagsSevenOnTheSecondTrackMuteSoloAndLinkIt)
{
    ProjektInfo* vip = MakeVip(2);
    ProfileWriteInt("MIX_TRACK_2", "FLAGS", 7, file.c_str());
    ASSERT_EQ(LoadVipMixFileFrom(vip, file.c_str()), 1);
    const uint32_t f = Mix(vip, 1)->mt_Flags;
    EXPECT_TRUE(f & MT_MUTE);
    EXPECT_TRUE(f & MT_SOLO);
    EXPECT_TRUE(f & MT_LINKED);
    EXPECT_TRUE(Mix(vip, 0)->mt_Flags & MT_LINKED);
    EXPECT_EQ(Find(vip, ID_LINK, 1, 0)->sc_State, 1);
    EXPECT_EQ(Find(vip, ID_PAN, 1, 0)->sc_LinkGroup, 1 * 64 + 9);
    // Missing sections give the defaults: the track dynamics and the master limiter's.
    EXPECT_FLOAT_EQ(Mix(vip, 0)->mt_Dynamics.ds_Ratio, 1.0f);
    EXPECT_EQ(Mix(vip, 0)->mt_Dynamics.ds_Typ, 1);
    EXPECT_FLOAT_EQ(vip->pi_MixMaster->mm_Dynamics.ds_Ratio, 10.0f);
    EXPECT_FLOAT_EQ(vip->pi_MixMaster->mm_Dynamics.ds_Thres, -0.2f);
    EXPECT_EQ(vip->pi_MixMaster->mm_Dynamics.ds_Typ, 2);
}

TEST_F(MixSetupTest, EchoDelayFromAFileIsBounded)
{
    ProjektInfo* vip = MakeVip(2);
    ProfileWriteInt("ECHO_TRACK_1", "Delay", 2000000000, file.c_str());
    ProfileWriteInt("ECHO_TRACK_1", "Decay", 32767, file.c_str());
    ASSERT_EQ(LoadVipMixFileFrom(vip, file.c_str()), 1);
    EXPECT_EQ(Mix(vip, 0)->mt_Echo.es_Delay, 10000);
    EXPECT_EQ(Mix(vip, 0)->mt_Echo.es_Decay, 32766);
    EXPECT_EQ(Mix(vip, 0)->mt_Echo.es_DelayLength, 10000 * 44100 * 2 / 1000);
}

} // namespace

namespace {

// A right click on a strip's EQ, echo or dynamics knob, on the master EQ or on the dehisser knob
// asks the window for the dialog that edits that section.
TEST_F(VipMixerTest, RightClicksOpenTheSectionDialogs)
{
    ProjektInfo* vip = MakeVip(2);
    ASSERT_NE(vip, nullptr);
    CountingWindow window;
    struct Case {
        int32_t id, index, sub;
    };
    for (const Case& c : {Case{ID_EQ, 0, 0}, Case{ID_ECHO, 0, 0}, Case{ID_DYN, 0, 0}, Case{ID_MASTER_EQ, kMasterIndex, 0},
                          Case{ID_DEHISS_KNOB, kMasterIndex, 1}}) {
        SCtrl* control = Find(vip, c.id, c.index, c.sub);
        ASSERT_NE(control, nullptr) << c.id;
        ASSERT_NE(control->sc_RightCb, nullptr) << c.id;
        MixerWindowOps* const before = GetMixerRoot(vip)->mr_Window;
        GetMixerRoot(vip)->mr_Window = &window;
        control->sc_RightCb(vip, GetVipTrack(vip, 0), c.index, 0, 0.0f);
        GetMixerRoot(vip)->mr_Window = before;
    }
    EXPECT_EQ(window.sectionDialogs, (std::vector<int32_t>{1, 2, 3, 4, 5}));
}

} // namespace

namespace {

// The buttons that open other windows ask the mixer window for them when they are released: the
// play parameters, the scope, the AUX devices, the help and a strip's track settings (with the
// strip's track).
TEST_F(VipMixerTest, ReleasedButtonsAskTheWindowForTheirTools)
{
    ProjektInfo* vip = MakeVip(2);
    ASSERT_NE(vip, nullptr);
    CountingWindow window;
    struct Case {
        int32_t id, index, tool, toolIndex;
    };
    const Case cases[] = {{ID_PLAYPARAM, kMasterIndex, MIXER_TOOL_PLAY_PARAMS, -1},
                          {ID_SCOPE, kRightPanelIndex, MIXER_TOOL_SCOPE, -1},
                          {ID_AUX_DEVICES, kMasterIndex, MIXER_TOOL_AUX_DEVICES, -1},
                          {ID_HELP, kRightPanelIndex, MIXER_TOOL_HELP, -1},
                          {ID_NAME, 1, MIXER_TOOL_TRACK_SETTINGS, 1}};
    MixerWindowOps* const before = GetMixerRoot(vip)->mr_Window;
    for (const Case& c : cases) {
        SCtrl* control = Find(vip, c.id, c.index, 0);
        ASSERT_NE(control, nullptr) << c.id;
        ASSERT_NE(control->sc_ValueCb, nullptr) << c.id;
        GetMixerRoot(vip)->mr_Window = &window;
        SampleInfo* track = c.index < kLeftPanelIndex ? GetVipTrack(vip, c.index) : nullptr;
        // The press does nothing yet; the release opens.
        control->sc_ValueCb(vip, track, c.index, 0, 1.0f);
        EXPECT_TRUE(window.tools.empty()) << c.id;
        control->sc_ValueCb(vip, track, c.index, 0, 0.0f);
        GetMixerRoot(vip)->mr_Window = before;
        ASSERT_EQ(window.tools.size(), 1u) << c.id;
        EXPECT_EQ(window.tools[0], std::make_pair(c.tool, c.toolIndex)) << c.id;
        window.tools.clear();
    }
}

// The enhancer knob is the enhancer's width percentage: turning it writes the percentage and
// switches the enhancer on; a refresh sets the knob from the record.
TEST_F(VipMixerTest, EnhancerKnobWritesTheWidthAndFollowsItOnRefresh)
{
    ProjektInfo* vip = MakeVip(2);
    ASSERT_NE(vip, nullptr);
    MixMaster* mm = vip->pi_MixMaster;
    ASSERT_NE(mm, nullptr);
    mm->mm_Flags &= ~MM_ENHANCER;
    mm->mm_Enhancer.en_TwoChannelFlag = 0;
    Turn(vip, ID_ENH_KNOB, kMasterIndex, 1, 0.3);
    EXPECT_EQ(mm->mm_Enhancer.en_Width, 60);
    EXPECT_TRUE(mm->mm_Flags & MM_ENHANCER);
    EXPECT_EQ(Find(vip, ID_ENHANCER, kMasterIndex, 0)->sc_State, 1);

    mm->mm_Enhancer.en_Width = 150;
    RefreshVipMixer(vip);
    EXPECT_DOUBLE_EQ(Find(vip, ID_ENH_KNOB, kMasterIndex, 1)->sc_Value, 0.75);
}

} // namespace

// Undo of mixer steps ------------------------------------------------------------------------------

namespace {

class MixUndoTest : public VipMixerTest {
protected:
    ProjektInfo* wave = nullptr;
    ProjektInfo* vip = nullptr;

    void SetUp() override
    {
        VipMixerTest::SetUp();
        Settings.UndoFlags |= kUndoFlagVip;
        Settings.UndoLevels = 20;
        NewProjektInfo r{};
        r.np_Length = 100000;
        r.np_Bits = 16;
        r.np_Flags = MEM_RAM;
        r.np_Count = 1;
        r.np_Name = "source.rap";
        r.np_Directory = folder.c_str();
        r.np_Kind = PK_WAVE;
        r.np_SampleRate = 44100;
        wave = CreateProjekt(&r);
        ASSERT_NE(wave, nullptr);
        ASSERT_EQ(SaveProjektFile(wave, (folder + "source.rap").c_str(), 0, 1), 1);
        vip = MakeVip(2);
        ASSERT_NE(vip, nullptr);
        CreateUndoProjekt(vip, 0);
    }
    void TearDown() override
    {
        Settings.UndoFlags &= ~kUndoFlagVip;
        VipMixerTest::TearDown();
    }

    // An object edit: one object more on a track, an undo step of its own.
    void AddObject(int track, int32_t start)
    {
        PlayListEntry* o = CreatePlayListEntry(__FILE__, __LINE__);
        o->pl_Sample = LockSample(GetProjektSample(wave, 0));
        o->pl_Projekt = wave;
        o->pl_SrcStart = 0;
        o->pl_SrcEnd = 1000;
        o->pl_Start = start;
        o->pl_End = start + 1000;
        InsertObjectSorted(o, GetVipTrack(vip, track));
        CreateUndoProjekt(vip, 0);
    }
    // A fader drag as the mouse makes it: the press on the fader's middle, a move, the release.
    void DragFader(int track, int32_t dy)
    {
        MixerRoot* root = GetMixerRoot(vip);
        SCtrl* f = Find(vip, ID_FADER, track, 0);
        ASSERT_NE(f, nullptr);
        ASSERT_GT(f->sc_Height, f->sc_CapHeight);
        const int32_t x = (f->sc_Left + f->sc_Right) / 2;
        const int32_t y = int32_t(f->sc_Bottom - f->sc_CapHeight / 2 - f->sc_Value * (f->sc_Height - f->sc_CapHeight));
        for (auto [message, at] : {std::pair{SCM_LBUTTONDOWN, y}, {SCM_MOUSEMOVE, y + dy / 2}, {SCM_MOUSEMOVE, y + dy},
                                   {SCM_LBUTTONUP, y + dy}}) {
            root->mr_Message = message;
            SCtrlMouse(&root->mr_Ctrl, x, at);
        }
        ASSERT_EQ(root->mr_Captured, nullptr);
    }

    struct State {
        std::vector<int32_t> objects;  // per track
        std::vector<int32_t> volume, pan;
        std::vector<uint32_t> mute;
        bool operator==(const State&) const = default;
    };
    State Now()
    {
        State s;
        for (SampleInfo* t : ListItems<SampleInfo>(vip->pi_Samples)) {
            s.objects.push_back(t->si_ObjectCount);
            s.volume.push_back(t->si_Volume);
            s.pan.push_back(t->si_Pan);
            s.mute.push_back(t->si_TrackFlags & 0x1);
        }
        return s;
    }
    // The mixer shows the tracks' records: the fader reads the level the track has, at the step
    // that level is, and mute follows the header's switch.
    void ExpectMixerShowsTheTracks(const char* when)
    {
        int32_t i = 0;
        for (SampleInfo* t : ListItems<SampleInfo>(vip->pi_Samples)) {
            SCtrl* f = Find(vip, ID_FADER, i, 0);
            FormatSCtrlText(f);
            char text[16];
            std::snprintf(text, sizeof text, " %.1f", VolumeWordDb(t->si_Volume));
            EXPECT_STREQ(f->sc_Text, text) << when << ", track " << i;
            // A drag leaves the knob where the mouse let go, within the step it set.
            EXPECT_NEAR(f->sc_Value * 110.0, DbToFaderStep(VolumeWordDb(t->si_Volume)), 1.0) << when << ", track " << i;
            EXPECT_EQ((t->si_MixTrack->mt_Flags & MT_MUTE) != 0, (t->si_TrackFlags & 0x1) != 0) << when << ", track " << i;
            ++i;
        }
    }
};

} // namespace

// Object edits, fader drags with automation (each an undo step "Fader-Automation") and changes of
// the mix without a step (a fader without automation, a pan knob, a mute switch), interleaved:
// every undo and redo gives back the state after its step. A step gives back what it changed,
// the automated fader its level; a change without a step stays through every undo and redo of
// the others. The mixer shows what the tracks hold after each, and a save and reopen keeps it.
TEST_F(MixUndoTest, EveryStepGivesBackWhatItTookAndNothingElse)
{
    SampleInfo* t0 = GetVipTrack(vip, 0);
    t0->si_TrackFlags |= TF_VOLUMECURVE; // fader automation on track 1
    CreateUndoProjekt(vip, 0);
    std::vector<State> afterStep{Now()};
    auto step = [&](auto&& change) {
        const int32_t before = vip->pi_UndoCount;
        change();
        if (vip->pi_UndoCount != before)
            afterStep.push_back(Now());
    };
    step([&] { AddObject(0, 1000); });
    step([&] { DragFader(1, 30); });                 // no automation: no step
    step([&] { DragFader(0, 25); });                 // a step of its own
    step([&] { Turn(vip, ID_PAN, 0, 0, 0.25); });    // no step
    step([&] { AddObject(1, 5000); });
    step([&] { DragFader(0, -12); });                // a step again
    step([&] { Turn(vip, ID_MUTE, 1, 0, 1.0); });    // no step
    step([&] { DragFader(1, -8); });                 // no step
    ASSERT_EQ(afterStep.size(), 5u) << "two object edits and two automated fader drags";
    const State last = Now();
    ASSERT_NE(afterStep[2].volume[0], afterStep[1].volume[0]) << "the automated drag moved track 1";
    ASSERT_NE(last.volume[1], afterStep[0].volume[1]) << "the plain drags moved track 2";

    // What an undo to step k shows: the arrangement and the automated levels of step k, the
    // changes made without a step as they are now.
    auto expected = [&](size_t k) {
        State s = afterStep[k];
        s.volume[1] = last.volume[1];
        s.pan = last.pan;
        s.mute = last.mute;
        return s;
    };
    auto saveAndReopen = [&](const char* when) {
        const std::string path = folder + "Mix.VIP";
        ASSERT_EQ(SaveProjektFile(vip, path.c_str(), 0, 1), 1) << when;
        const State saved = Now();
        DeleteProjekt(vip);
        vip = OpenProjektFile(path.c_str(), 0);
        ASSERT_NE(vip, nullptr) << when;
        EXPECT_EQ(Now().volume, saved.volume) << when;
        EXPECT_EQ(Now().pan, saved.pan) << when;
        ExpectMixerShowsTheTracks(when);
    };
    for (size_t k = afterStep.size() - 1; k-- > 0;) {
        UndoProjekt(vip);
        EXPECT_EQ(Now(), expected(k)) << "undo to step " << k;
        ExpectMixerShowsTheTracks("after an undo");
    }
    for (size_t k = 1; k < afterStep.size(); ++k) {
        RedoProjekt(vip);
        EXPECT_EQ(Now(), expected(k)) << "redo to step " << k;
        ExpectMixerShowsTheTracks("after a redo");
    }
    EXPECT_EQ(Now(), last);
    saveAndReopen("saved after the redos");
}

// The header's "V" switch takes no step of its own: pressed after the last step, it stays through
// the undo and redo of the automated fader drag it made a step.
TEST_F(MixUndoTest, ACurveSwitchPressedWithoutAStepStaysThroughTheUndoOfTheDragItAutomates)
{
    CreateUndoProjekt(vip, 0);
    SampleInfo* t0 = GetVipTrack(vip, 0);
    const int32_t before = t0->si_Volume;
    t0->si_TrackFlags |= TF_VOLUMECURVE; // the header's "V": no step
    const int32_t steps = vip->pi_UndoCount;
    DragFader(0, 25);
    ASSERT_EQ(vip->pi_UndoCount, steps + 1) << "the automated drag is a step";
    const int32_t dragged = GetVipTrack(vip, 0)->si_Volume;
    ASSERT_NE(dragged, before);
    ASSERT_EQ(UndoProjekt(vip), 1);
    EXPECT_EQ(GetVipTrack(vip, 0)->si_Volume, before);
    EXPECT_TRUE(GetVipTrack(vip, 0)->si_TrackFlags & TF_VOLUMECURVE) << "undo took back the switch";
    ASSERT_EQ(RedoProjekt(vip), 1);
    EXPECT_EQ(GetVipTrack(vip, 0)->si_Volume, dragged);
    EXPECT_TRUE(GetVipTrack(vip, 0)->si_TrackFlags & TF_VOLUMECURVE);
    ExpectMixerShowsTheTracks("after the redo");
}

// A fader dragged between two steps sets the lower step's level, and every place reads that
// level alike: the fader's text, its position after the mixer is shown again, the header's whole
// dB and the file, read back exactly.
TEST_F(MixUndoTest, OneLevelReadsAlikeInTheFaderTheHeaderAndTheFile)
{
    struct Case {
        double position;
        const char* text;
    };
    for (const Case c : {Case{45.9 / 110.0, " -25.0"}, Case{75.5 / 110.0, " -4.5"}, Case{0.9, " 2.4"},
                         Case{62.5 / 110.0, " -8.0"}, Case{63.2 / 110.0, " -8.1"}, Case{1.5 / 110.0, " -69.1"}}) {
        Turn(vip, ID_FADER, 0, 0, c.position);
        SampleInfo* t = GetVipTrack(vip, 0);
        SCtrl* f = Find(vip, ID_FADER, 0, 0);
        FormatSCtrlText(f);
        EXPECT_STREQ(f->sc_Text, c.text) << c.position;
        const int32_t step = FaderStepOf(float(c.position));
        EXPECT_EQ(VolumeToFaderStep(t->si_Volume), step) << c.position;
        const int32_t volume = t->si_Volume;
        RefreshVipMixer(vip);
        FormatSCtrlText(f);
        EXPECT_STREQ(f->sc_Text, c.text) << "shown again, " << c.position;
        EXPECT_EQ(int32_t(std::lround(f->sc_Value * 110.0)), step) << c.position;

        const std::string path = folder + "Mix.VIP";
        ASSERT_EQ(SaveProjektFile(vip, path.c_str(), 0, 1), 1);
        DeleteProjekt(vip);
        vip = OpenProjektFile(path.c_str(), 0);
        ASSERT_NE(vip, nullptr);
        EXPECT_EQ(GetVipTrack(vip, 0)->si_Volume, volume) << "reopened, " << c.position;
        f = Find(vip, ID_FADER, 0, 0);
        FormatSCtrlText(f);
        EXPECT_STREQ(f->sc_Text, c.text) << "reopened, " << c.position;
    }
}

