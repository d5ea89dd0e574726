// New VIPs: the start-up VIP of a template, the dialog's choices, NewVipFlags and the object
// display definitions.

#include <gtest/gtest.h>

#include "mixer/VipMixer.h"
#include "platform/VirtualDevices.h"
#include "shell/NewVip.h"
#include "store/PlayList.h"
#include "store/ProjektClose.h"
#include "store/ProjektOps.h"
#include "store/ProjektParticipants.h"
#include "store/testing/RecordingViews.h"
#include "store/testing/StoreFixture.h"

namespace {

class NewVipTest : public StoreFixture {
protected:
    void SetUp() override
    {
        StoreFixture::SetUp();
        std::snprintf(Settings.VipDirectory, SettingsPathMax, "%s", folder.c_str());
        Settings.NewVipFlags = 0;
        Settings.UndoFlags |= kUndoFlagVip;
        Settings.UndoLevels = 10;
        RegisterString(IdsTrackLimit, "Diese Version von Zubrano unterstützt nur bis zu\n64 Stereo-Spuren!");
    }
    static std::vector<int32_t> Pans(ProjektInfo* vip)
    {
        std::vector<int32_t> pans;
        for (SampleInfo* t : ListItems<SampleInfo>(vip->pi_Samples))
            pans.push_back(t->si_Pan);
        return pans;
    }
};

TEST_F(NewVipTest, TheStartUpVipOfTemplateOne)
{
    RecordingProjektViews views;
    ScopedProjektViews scoped{views};
    ProjektInfo* vip = CreateNewVIP(1);
    ASSERT_NE(vip, nullptr) << ui.LastText();
    // Its window is drawn again once the tracks are armed: it was made before.
    EXPECT_GE(views.Count("ProjektChanged", vip), 1);
    EXPECT_STREQ(vip->pi_Name, "NEW.VIP");
    EXPECT_EQ(vip->pi_Mode, 2);
    EXPECT_EQ(vip->pi_Length, 441000);
    EXPECT_EQ(vip->pi_SampleRate, 44100);
    EXPECT_EQ(vip->pi_Template, 1);
    EXPECT_EQ(vip->pi_PPQ, 384);
    EXPECT_EQ(vip->pi_Displays, 1);
    EXPECT_EQ(vip->pi_Saved, 0);
    SampleInfo* left = GetProjektSample(vip, 0);
    SampleInfo* right = GetProjektSample(vip, 1);
    EXPECT_EQ(left->si_Flags & 0xFFFF, 0x801u);
    EXPECT_EQ(right->si_Flags & 0xFFFF, 0x1001u);
    EXPECT_EQ(Pans(vip), (std::vector<int32_t>{-32768, 32767}));
    // The first track is armed for recording, the second only for mono takes.
    EXPECT_EQ(left->si_TrackFlags & kTrackArmed, kTrackArmed);
    EXPECT_EQ(right->si_TrackFlags & kTrackArmed, 0u);
    // Its record switch shows it pressed ("R1" red), as an undo back to this state shows it.
    constexpr int kRecordSwitch = 7;
    EXPECT_EQ(left->si_HeaderElements[kRecordSwitch].wb_State & 1, 1);
    EXPECT_EQ(right->si_HeaderElements[kRecordSwitch].wb_State & 1, 0);
}

// The start-up session may have reopened a VIP the user saved as "NEW.VIP" in the VIP folder:
// the start-up VIP then takes a name no open project has, so the two are two files and two
// titles; it is still a new VIP, whose first save names its wave projects after it.
TEST_F(NewVipTest, TheStartUpVipTakesANameNoOpenProjectHas)
{
    ProjektInfo* reopened = CreateNewVIP(1);
    ASSERT_NE(reopened, nullptr);
    ASSERT_STREQ(reopened->pi_Name, "NEW.VIP");
    reopened->pi_Saved = 1;
    ProjektInfo* second = CreateNewVIP(6);
    ASSERT_NE(second, nullptr) << ui.LastText();
    EXPECT_STREQ(second->pi_Name, "NEW_2.VIP");
    ProjektInfo* third = CreateNewVIP(1);
    ASSERT_NE(third, nullptr);
    EXPECT_STREQ(third->pi_Name, "NEW_3.VIP");
    for (const char* name : {"NEW.VIP", "new_lr.vip", "NEW_2.VIP", "NEW_LR_12.VIP"})
        EXPECT_TRUE(IsNewVipName(name)) << name;
    for (const char* name : {"NEW_.VIP", "NEW_2x.VIP", "NEWS.VIP", "NEW_2.HDP", "SONG.VIP"})
        EXPECT_FALSE(IsNewVipName(name)) << name;
    // Once the plain name is free again, the next start-up VIP has it.
    CloseProjekt(reopened);
    ProjektInfo* fourth = CreateNewVIP(1);
    ASSERT_NE(fourth, nullptr);
    EXPECT_STREQ(fourth->pi_Name, "NEW.VIP");
}

// The start-up VIP starts its undo history as the dialog's VIP does: the user's first change in
// it can be undone.
TEST_F(NewVipTest, TheFirstChangeInTheStartUpVipCanBeUndone)
{
    ProjektInfo* vip = CreateNewVIP(6);
    ASSERT_NE(vip, nullptr) << ui.LastText();
    SampleInfo* track = GetProjektSample(vip, 0);
    const int32_t before = track->si_Volume;
    track->si_Volume = before - 20000; // a fader step with automation on
    ASSERT_NE(CreateMixUndoProjekt(vip, 505), nullptr);
    ASSERT_EQ(UndoProjekt(vip), 1) << ui.LastText();
    EXPECT_EQ(GetProjektSample(vip, 0)->si_Volume, before);
    EXPECT_TRUE(ui.BoxTexts().empty()) << ui.LastText();
}

TEST_F(NewVipTest, DialogChoicesMakeTheirTemplates)
{
    NewVipChoice eight;
    eight.trackChoice = 3;
    eight.name = "Band";
    eight.rateChoice = 3;
    eight.lengthChoice = 1;
    ProjektInfo* vip = MakeNewVipFromChoice(eight);
    ASSERT_NE(vip, nullptr) << ui.LastText();
    EXPECT_EQ(vip->pi_Template, 7);
    EXPECT_STREQ(vip->pi_Name, "Band.VIP");
    EXPECT_EQ(vip->pi_SampleRate, 48000);
    EXPECT_EQ(vip->pi_Length, 48000 * 600);
    EXPECT_EQ(vip->pi_Mode, 8);
    for (SampleInfo* t : ListItems<SampleInfo>(vip->pi_Samples)) {
        EXPECT_EQ(t->si_Flags & 0xFFFF, 0x81u);
        EXPECT_EQ(t->si_Pan, 0);
    }
    EXPECT_EQ(vip->pi_UndoCount, 1);
    EXPECT_EQ(vip->pi_TimeUnit, 7); // no unit bit: CD time

    NewVipChoice other;
    other.trackChoice = 4;
    other.otherTracks = 12;
    vip = MakeNewVipFromChoice(other);
    ASSERT_NE(vip, nullptr);
    EXPECT_EQ(vip->pi_Template, 9);
    EXPECT_EQ(vip->pi_Mode, 12);
    EXPECT_STREQ(vip->pi_Name, "NEW.VIP");

    other.otherTracks = 65;
    const int32_t vips = SysBase->sb_PLProjektCount;
    EXPECT_EQ(MakeNewVipFromChoice(other), nullptr);
    EXPECT_TRUE(ui.ShownContaining("64 Stereo-Spuren"));
    EXPECT_EQ(SysBase->sb_PLProjektCount, vips);

    EXPECT_EQ(NewVipTemplateForChoice(7), 0);
    EXPECT_STREQ(NewVipDefaultName(0), "NEW_LR.VIP");
    EXPECT_EQ(NewVipRateForChoice(9), 44100);
    EXPECT_EQ(NewVipLengthForChoice(5, 48000), 441000);
}

TEST_F(NewVipTest, NewVipFlagsApply)
{
    Settings.NewVipFlags = NVF_UNIT_MS | NVF_GRID | NVF_MONO_OUTPUT | NVF_FIX_OBJECTS | NVF_FLAG_1000;
    ProjektInfo* vip = CreateNewVIP(2);
    ASSERT_NE(vip, nullptr);
    ApplyNewVipFlags(vip);
    EXPECT_EQ(vip->pi_GridShown, 1);
    EXPECT_EQ(vip->pi_GridOn, 0); // no object snapping without 0x100
    EXPECT_EQ(vip->pi_VerticalLock, 0);
    EXPECT_EQ(vip->pi_TimeUnit, 2);
    EXPECT_EQ(vip->pi_ProjektFlags & (PF_MONO_OUTPUT | kVipFixedObjects | kVipFlag1000),
              PF_MONO_OUTPUT | kVipFixedObjects | kVipFlag1000);

    Settings.NewVipFlags = NVF_SNAP_OBJECTS | NVF_VERTICAL_LOCK | NVF_UNIT_BARS;
    ApplyNewVipFlags(vip);
    EXPECT_EQ(vip->pi_GridShown, 0);
    EXPECT_EQ(vip->pi_GridOn, 1);
    EXPECT_EQ(vip->pi_GridMode, 1);
    EXPECT_EQ(vip->pi_VerticalLock, 1);
    EXPECT_EQ(vip->pi_TimeUnit, 6);
    EXPECT_EQ(vip->pi_ProjektFlags & (PF_MONO_OUTPUT | kVipFixedObjects), 0u);

    // Mono takes: odd tracks right, even ones left, and the second track armed too.
    Settings.NewVipFlags = NVF_MONO_TAKES;
    ProjektInfo* takes = CreateNewVIP(6);
    ApplyNewVipFlags(takes);
    EXPECT_EQ(Pans(takes), (std::vector<int32_t>{-32768, 32767, -32768, 32767}));
    EXPECT_EQ(GetProjektSample(takes, 1)->si_TrackFlags & kTrackArmed, kTrackArmed);
    EXPECT_EQ(GetProjektSample(takes, 1)->si_RecordInput, 2);
    EXPECT_EQ(GetProjektSample(takes, 2)->si_RecordInput, 1);
}

// Several cards: the virtual outputs ("Virtual Output 1", "Virtual Output 2") have names of one
// length and make a run; each left/right pair plays through one output, the next pair through
// the next.
TEST_F(NewVipTest, MultiCardSetUpGivesEachPairItsOwnOutput)
{
    ASSERT_GE(VirtualWaveOutDevice(1), 0);
    ScopedProjektParticipant mixer{&MixerProjektParticipant()};
    Settings.NewVipFlags = NVF_MULTI_CARD;
    ProjektInfo* vip = CreateNewVIP(2);
    ASSERT_NE(vip, nullptr);
    ApplyNewVipFlags(vip);
    EXPECT_EQ(vip->pi_OutputCount, 2);
    EXPECT_EQ(vip->pi_MultiCardSwitch.wb_State & 1, 1);
    // The mixer lays itself out without the master section, as the pressed switch has it.
    ASSERT_NE(GetVipMixer(vip), nullptr);
    EXPECT_EQ(vip->pi_OutputMode, 2);
    EXPECT_EQ(GetVipMixer(vip)->vm_MasterShown, 0);
    EXPECT_EQ(GetVipMixer(vip)->vm_Master.sc_Visible, 0);
    int32_t out[4];
    for (int32_t i = 0; i < 4; ++i) {
        out[i] = GetProjektSample(vip, i)->si_OutputDevice;
        EXPECT_GE(out[i], 0);
        EXPECT_LT(out[i], int32_t(waveOutGetNumDevs()));
    }
    EXPECT_EQ(out[0], out[1]);
    EXPECT_EQ(out[2], out[3]);
    EXPECT_NE(out[0], out[2]);
}

TEST_F(NewVipTest, ObjectDisplayBoxes)
{
    // Unchecking "VIP-Kanten-Scroll." sets bit 0x8000; "Sample" is set when checked.
    EXPECT_EQ(ObjectDefWithBox(0, 14, false), 0x8000u);
    EXPECT_EQ(ObjectDefWithBox(0x8000, 14, true), 0u);
    EXPECT_EQ(ObjectDefWithBox(0, 0, true), 0x1u);
    EXPECT_TRUE(ObjectDefBoxChecked(0, 13));
    EXPECT_FALSE(ObjectDefBoxChecked(0x4000, 13));
    // Bit 0x100 and the bits above 0x8000 are never touched.
    uint32_t word = 0xFFFF0100;
    for (int i = 0; i < kObjectDefBoxes; ++i)
        word = ObjectDefWithBox(word, i, false);
    EXPECT_EQ(word, 0xFFFF0100u | 0xC000u);
}

} // namespace
