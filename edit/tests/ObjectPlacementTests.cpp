// Placing the current wave project into a VIP, the shifted duplicate and the auto-crossfade
// switch.

#include <gtest/gtest.h>

#include "edit/ObjectPlacement.h"
#include "edit/ObjectOps.h"
#include "edit/testing/VipFixture.h"
#include "platform/StringTable.h"
#include "store/Alloc.h"
#include "store/Internal.h"
#include "store/Lookup.h"

namespace {

// Adds the refusal texts and a stereo source to the shared fixture. The texts must be registered
// before a test looks for them among the shown messages.
class ObjectPlacementTest : public VipFixture {
protected:
    void SetUp() override
    {
        VipFixture::SetUp();
        RegisterString(IdsOnlyForVip, "Diese Funktion ist nur bei virtuellen Projekten verfügbar !");
        RegisterString(IdsNoActiveProjekt, "Kein aktives Projekt!");
        RegisterString(IdsClipNotIntoVip, "Die können das Clip nicht in ein VIP einfügen!");
    }
    void TearDown() override
    {
        // Ends a forced allocation failure even when an ASSERT left the test early, before the
        // base class tears the project down.
        AllocFailType(-1);
        VipFixture::TearDown();
    }

    // Two channels, so that one insertion gives two objects. The sample rate is the one the VIP is
    // later checked to have taken over.
    ProjektInfo* MakeStereo(const char* name, int32_t length)
    {
        NewProjektInfo r{};
        r.np_Length = length;
        r.np_Bits = 16;
        r.np_Flags = MEM_RAM;
        r.np_Count = 2;
        r.np_Name = name;
        r.np_Directory = "/tmp";
        r.np_Kind = PK_WAVE;
        r.np_SampleRate = 48000;
        return CreateProjekt(&r);
    }
    static int32_t Count(SampleInfo* track) { return track->si_ObjectCount; }
};

TEST_F(ObjectPlacementTest, RefusalsNameTheirReason)
{
    EXPECT_EQ(InsertClipIntoVIP(nullptr, 0, 0, 0, 0, 0, "", 1), nullptr);
    // The target is a wave project here, which is refused before the active project matters.
    EXPECT_EQ(InsertClipIntoVIP(wave, 0, 0, 0, 0, 0, "", 1), nullptr);
    EXPECT_TRUE(ui.ShownContaining("nur bei virtuellen Projekten"));
    SysBase->sb_ActiveProjekt = nullptr;
    EXPECT_EQ(InsertClipIntoVIP(vip, 0, 0, 0, 0, 0, "", 1), nullptr);
    EXPECT_TRUE(ui.Shown("Kein aktives Projekt!"));

    // The wave clipboard itself cannot become an object: its contents change with every copy.
    ProjektInfo* clip = CreateClipProjekt(wave, 1000, 0);
    ASSERT_NE(clip, nullptr);
    // The refusal below depends on this project being the registered wave clipboard, so that is
    // checked first.
    ASSERT_EQ(FindClipProjekt(PK_WAVE), clip);
    SysBase->sb_ActiveProjekt = clip;
    EXPECT_EQ(InsertClipIntoVIP(vip, 0, 0, 0, 0, 0, "", 1), nullptr);
    EXPECT_TRUE(ui.ShownContaining("Clip nicht in ein VIP"));
    // None of the refused calls may have left an object on a track.
    for (int t = 0; t < 4; ++t)
        EXPECT_EQ(Count(Track(t)), 0);
}

TEST_F(ObjectPlacementTest, ChannelsGoOnConsecutiveTracksAsOneGroup)
{
    ProjektInfo* song = MakeStereo("Song.hdp", 90000);
    ASSERT_NE(song, nullptr);
    // The stretch is given backwards, from 60000 to 10000. The insertion has to sort the two ends
    // before it uses them.
    song->pi_RangeInfo = {60000, 10000, 20000, -20000, {}, -1, -1};
    SysBase->sb_ActiveProjekt = song;

    // Channel 0 goes on track 1 and channel 1 on track 2. The object returned is that of the last
    // channel placed.
    PlayListEntry* last = InsertClipIntoVIP(vip, 5000, 1, 0xB49373, 0x800080, 0x40, "", 1);
    ASSERT_NE(last, nullptr);
    ASSERT_EQ(Count(Track(1)), 1);
    ASSERT_EQ(Count(Track(2)), 1);
    PlayListEntry* left = At(Track(1), 0);
    EXPECT_EQ(last, At(Track(2), 0));
    EXPECT_EQ(left->pl_Sample, GetProjektSample(song, 0));
    EXPECT_EQ(last->pl_Sample, GetProjektSample(song, 1));
    // The one object placed from this channel holds one use of its sample.
    EXPECT_EQ(GetProjektSample(song, 0)->si_Users, 1);
    // The range is taken in order, its value band halved.
    EXPECT_EQ(left->pl_SrcStart, 10000);
    EXPECT_EQ(left->pl_SrcEnd, 60000);
    EXPECT_EQ(left->pl_Pos, 5000);
    // The position plus the sorted stretch: 5000 + 50000.
    EXPECT_EQ(left->pl_PosEnd, 55000);
    EXPECT_EQ(left->pl_High, 10000);
    EXPECT_EQ(left->pl_Low, -10000);
    EXPECT_STREQ(left->pl_Name, "Song.hdp");
    EXPECT_EQ(left->pl_Colour, 0xB49373u);
    EXPECT_EQ(left->pl_ForeColor, 0x800080);
    EXPECT_EQ(left->pl_ObjFlags, 0x40u);
    EXPECT_NE(left->pl_Group, 0);
    // The group ties the channels together; the check above makes sure that they do not merely
    // share 0, the value for no group.
    EXPECT_EQ(left->pl_Group, last->pl_Group);
    EXPECT_EQ(vip->pi_SampleRate, 48000);

    // From the last track only one channel finds a track.
    last = InsertClipIntoVIP(vip, 0, 3, 0, 0, 0, "Take", 0);
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(Count(Track(3)), 1);
    EXPECT_STREQ(last->pl_Name, "Take");
    EXPECT_EQ(CheckVipInvariants(), "");
}

TEST_F(ObjectPlacementTest, ANamedRangeGivesStretchAndNameAndAMonoSourceNoGroup)
{
    RangeEntryDesc desc{};
    desc.rd_Left = 300;
    desc.rd_Right = 1300;
    desc.rd_Top = 8000;
    desc.rd_Bottom = -6000;
    desc.rd_Name = "Refrain";
    PlayListEntry* range = NewRangeEntry(wave, &desc);
    ASSERT_NE(range, nullptr);
    // A current range takes precedence over the plain range of the project and over the name
    // passed in. Its 1000 frames placed at 100 end at 1100, and its value band is halved, 8000 to
    // 4000.
    wave->pi_CurrentRange = range;
    SysBase->sb_ActiveProjekt = wave;
    PlayListEntry* o = InsertClipIntoVIP(vip, 100, 0, 0, 0, 0, "ignored", 1);
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->pl_SrcStart, 300);
    EXPECT_EQ(o->pl_SrcEnd, 1300);
    EXPECT_EQ(o->pl_PosEnd, 1100);
    EXPECT_EQ(o->pl_High, 4000);
    EXPECT_EQ(o->pl_Low, -3000);
    EXPECT_STREQ(o->pl_Name, "Refrain");
    EXPECT_EQ(o->pl_Group, 0);
}

TEST_F(ObjectPlacementTest, AVipGrowsToFiveQuartersOfTheNewEnd)
{
    ProjektInfo* longWave = MakeWave("Long", 900000);
    longWave->pi_RangeInfo.ri_Left = 0;
    longWave->pi_RangeInfo.ri_Right = 800000;
    SysBase->sb_ActiveProjekt = longWave;
    // The new object ends at 800000, past this length. Five quarters of that end make 1000000,
    // which leaves room behind the object.
    vip->pi_Length = 500000;
    ASSERT_NE(InsertClipIntoVIP(vip, 0, 0, 0, 0, 0, "", 1), nullptr);
    EXPECT_EQ(vip->pi_Length, 1000000);
    // An object inside the VIP leaves its length alone.
    ASSERT_NE(InsertClipIntoVIP(vip, 0, 1, 0, 0, 0, "", 1), nullptr);
    EXPECT_EQ(vip->pi_Length, 1000000);
}

TEST_F(ObjectPlacementTest, AutoCrossfadeGivesDefaultFades)
{
    // Taken as milliseconds at the VIP's rate: 35 x 44100 / 1000 is 1543.5, cut to 1543 frames.
    Settings.CrossFadeTime = 35;
    Settings.CrossFadeLinLogIn = 2;
    Settings.CrossFadeLinLogOut = 3;
    Settings.CrossFadeInFlags = 1;
    Settings.CrossFadeOutFlags = 0;
    wave->pi_RangeInfo.ri_Left = 0;
    wave->pi_RangeInfo.ri_Right = 44100;
    SysBase->sb_ActiveProjekt = wave;
    SetAutoCrossfade(vip, 1);
    // The caller asks for a cosine fade-out, but the settings decide while auto-crossfade is on:
    // the fade-out bit is cleared, the fade-in bit set, and the crossfade bit added.
    PlayListEntry* o = InsertClipIntoVIP(vip, 0, 0, 0, 0, OBJ_COSFADEOUT, "", 1);
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(vip->pi_SampleRate, 44100);
    EXPECT_EQ(o->pl_FadeIn, 1543);
    EXPECT_EQ(o->pl_FadeOut, 1543);
    EXPECT_EQ(o->pl_FadeInKind, 2);
    EXPECT_EQ(o->pl_FadeOutKind, 3);
    EXPECT_EQ(o->pl_ObjFlags, uint32_t(OBJ_XFADEIN | OBJ_COSFADEIN));

    SetAutoCrossfade(vip, 0);
    o = InsertClipIntoVIP(vip, 0, 1, 0, 0, 0, "", 1);
    EXPECT_EQ(o->pl_FadeIn, 0);
    // -1 switches over from the current state, 0 to 1 and back again; 0 and 1 set it directly.
    SetAutoCrossfade(vip, -1);
    EXPECT_EQ(vip->pi_AutoFades, 1);
    SetAutoCrossfade(vip, -1);
    EXPECT_EQ(vip->pi_AutoFades, 0);
}

TEST_F(ObjectPlacementTest, ShiftedDuplicateMovesCopiesByAFifthOfTheLongest)
{
    EXPECT_EQ(DuplicateSelectedObjectsShifted(vip), 0); // nothing selected
    PlayListEntry* a = Object(Track(0), 0, 1000, 1000, OBJ_SELECTED | OBJ_SELECTDRAWN);
    PlayListEntry* b = Object(Track(2), 5000, 5400, 1000, OBJ_SELECTED | OBJ_LOCKED);
    // This object is longer than the selected ones but must not count. The shift is a fifth of the
    // longest selected length, 1000 / 5 = 200, and not 600.
    Object(Track(1), 0, 3000);
    CreateUndoProjekt(vip, 0);
    const int32_t undoBefore = vip->pi_UndoCount;

    ASSERT_EQ(DuplicateSelectedObjectsShifted(vip), 1);
    ASSERT_EQ(Count(Track(0)), 2);
    ASSERT_EQ(Count(Track(2)), 2);
    EXPECT_EQ(Count(Track(1)), 1);
    PlayListEntry* copyA = At(Track(0), 1);
    PlayListEntry* copyB = At(Track(2), 1);
    EXPECT_EQ(copyA->pl_Pos, 200);
    EXPECT_EQ(copyA->pl_PosEnd, 1200);
    EXPECT_EQ(copyB->pl_Pos, 5200);
    EXPECT_EQ(copyB->pl_PosEnd, 5600);
    // The selection passes from the originals to the copies, so a following command works on the
    // copies.
    EXPECT_EQ(a->pl_ObjFlags & (OBJ_SELECTED | OBJ_SELECTDRAWN), 0u);
    EXPECT_EQ(b->pl_ObjFlags & OBJ_SELECTED, 0u);
    EXPECT_EQ(copyA->pl_ObjFlags & (OBJ_SELECTED | OBJ_NEW), uint32_t(OBJ_SELECTED));
    // A copy of a locked object comes out unlocked and can be moved.
    EXPECT_EQ(copyB->pl_ObjFlags & OBJ_LOCKED, 0u);
    EXPECT_EQ(vip->pi_UndoCount, undoBefore + 1);
    EXPECT_EQ(CheckVipInvariants(), "");
}

// When the object records run out half-way, the copies made so far go again: no undo step
// would know of them otherwise.
TEST_F(ObjectPlacementTest, ShiftedDuplicateThatRunsOutTakesItsCopiesBack)
{
    std::vector<PlayListEntry*> selected;
    for (int32_t i = 0; i < 3; ++i)
        selected.push_back(Object(Track(i), 1000 * i, 1000 * i + 500, 1000, OBJ_SELECTED | OBJ_SELECTDRAWN));
    CreateUndoProjekt(vip, 0);
    const int32_t undoBefore = vip->pi_UndoCount;
    // Use up the free records down to two, so the third copy finds none.
    std::vector<PlayListEntry*> spare;
    // Must run before the allocation failure is switched on, because it takes records itself. Two
    // are left for three selected objects.
    while (SysBase->sb_FreePlayListEntryCount != 2)
        spare.push_back(CreatePlayListEntry(__FILE__, __LINE__));
    const int32_t users = Source()->si_Users;
    // Without this the store could fetch a new pool when the free records run out, and the third
    // copy would succeed.
    AllocFailType(MT_PLPool);
    EXPECT_EQ(DuplicateSelectedObjectsShifted(vip), 0);
    AllocFailType(-1);

    for (int32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(Count(Track(i)), 1) << i;
        // Compared as whole words, so the originals must have their selection and drawing bits
        // back exactly as before.
        EXPECT_EQ(selected[size_t(i)]->pl_ObjFlags, uint32_t(OBJ_SELECTED | OBJ_SELECTDRAWN)) << i;
    }
    // The copies taken back must also give up their uses of the sample, or it would count as used
    // for ever.
    EXPECT_EQ(Source()->si_Users, users);
    EXPECT_EQ(vip->pi_UndoCount, undoBefore);
    // Both records used by the first two copies are free again.
    EXPECT_EQ(SysBase->sb_FreePlayListEntryCount, 2);
    for (PlayListEntry* e : spare)
        FreePlayListEntry(e);
    EXPECT_EQ(CheckVipInvariants(), "");
}

} // namespace
