// The object panel's laws and its copy of the edited object's changes to the other selected
// objects: only fields that differ from the record taken at opening travel, a start difference
// moves, a length difference lengthens or shortens within the source and the fades, and the
// listed flag bits arrive set or cleared as on the edited object.
#include "edit/ObjectPanel.h"

#include "edit/testing/VipFixture.h"
#include "engine/kernels/Dynamics.h"

#include <cmath>
#include <cstring>
#include <functional>
#include <string>

namespace {

// The volume word is 65535 times the linear gain, cut to a whole number: -6 dB gives 32845.
TEST(ObjectPanelLaws, VolumeWordOfDecibels)
{
    EXPECT_EQ(ObjectVolumeOfDb(0.0), 0xFFFF);
    EXPECT_EQ(ObjectVolumeOfDb(-6.0), int32_t(std::pow(10.0, -0.3) * 65535.0));
    EXPECT_EQ(ObjectVolumeOfDb(20.0), 655350);
    // Limited to -200..200 dB, and a word that would not fit is the largest one.
    EXPECT_EQ(ObjectVolumeOfDb(250.0), INT32_MAX);
    // Held to -200 dB, the gain is 10 to the power -10, and the product falls below 1 and is cut
    // to 0.
    EXPECT_EQ(ObjectVolumeOfDb(-250.0), 0);
    EXPECT_NEAR(ObjectVolumeDb(32767), 20.0 * std::log10(32767.0 / 65535.0), 1e-9);
    // The logarithm of 0 has no finite value, so silence reads as the lower limit.
    EXPECT_EQ(ObjectVolumeDb(0), -200.0);
}

// The knob has two slopes: 3.3333 steps per dB around 90 for the upper part, and one step per dB,
// knob minus 70, below it. The two directions switch at different places, so they are not exact
// inverses near the joint: knob 62 gives -8 dB, while -8 dB on the upper slope would be about
// 63.3.
TEST(ObjectPanelLaws, VolumeKnobBothWays)
{
    EXPECT_DOUBLE_EQ(VolumeKnobOfDb(0.0), 90.0);
    EXPECT_DOUBLE_EQ(VolumeKnobOfDb(6.0), 6.0 * 3.3333 + 90.0);
    EXPECT_DOUBLE_EQ(VolumeKnobOfDb(-10.0), 60.0);  // -10 dB is on the lower branch
    EXPECT_DOUBLE_EQ(VolumeKnobOfDb(-9.0), -9.0 * 3.3333 + 90.0);
    EXPECT_DOUBLE_EQ(DbOfVolumeKnob(62.0), -8.0);
    EXPECT_DOUBLE_EQ(DbOfVolumeKnob(63.0), (63.0 - 90.0) / 3.3333);
    EXPECT_DOUBLE_EQ(DbOfVolumeKnob(0.0), -70.0);
    EXPECT_DOUBLE_EQ(DbOfVolumeKnob(110.0), 20.0 / 3.3333);
}

// Both knobs have their centre at 100. Pan divides the distance from it by 100, EQ gain by 5, so
// 125 is 5 dB and 0 is -20 dB.
TEST(ObjectPanelLaws, PanAndEqKnobs)
{
    EXPECT_FLOAT_EQ(PanOfKnob(0), -1.0f);
    EXPECT_FLOAT_EQ(PanOfKnob(100), 0.0f);
    EXPECT_FLOAT_EQ(PanOfKnob(150), 0.5f);
    EXPECT_EQ(KnobOfPan(0.5f), 150);
    EXPECT_FLOAT_EQ(EqGainOfKnob(0), -20.0f);
    EXPECT_FLOAT_EQ(EqGainOfKnob(125), 5.0f);
    EXPECT_EQ(KnobOfEqGain(5.0f), 125);
}

TEST(ObjectPanelLaws, NegativeStartBecomesZero)
{
    PlayListEntry o{};
    o.pl_Start = 100;
    o.pl_End = 300;
    // The start is limited first and the length of 200 kept, so the end follows to 200 instead of
    // staying at 300.
    SetObjectStart(&o, -50);
    EXPECT_EQ(o.pl_Start, 0);
    EXPECT_EQ(o.pl_End, 200);
}

TEST(ObjectPanelLaws, BalanceAndWidthTexts)
{
    // The number is the level left on the weakened side, 1 minus the amount of balance: 0.9 leaves
    // 0.1, which is -20 dB. At full balance nothing is left to take a logarithm of, so the text is
    // "off". A balance of zero counts as "r".
    const struct {
        float balance;
        const char* text;
    } cases[] = {{0.5f, "r:-6.0"}, {-0.5f, "l:-6.0"}, {1.0f, "r:off"}, {-1.0f, "l:off"}, {0.0f, "r:0.0"},
                 {0.9f, "r:-20.0"}};
    for (const auto& c : cases)
        EXPECT_EQ(BalanceText(c.balance), c.text) << c.balance;
    EXPECT_EQ(WidthText(-0.3f), "Mono");
    EXPECT_EQ(WidthText(0.0f), "Stereo");
    EXPECT_EQ(WidthText(0.2f), "Enhan.");
}

// One edited object, two selected ones that should receive its changes, and an unselected one that
// must stay as it is. The selected ones start with other fades, volume, EQ and flags than the
// edited one, so a test can tell a copied change from a copied record.
class ObjectPanelCopy : public VipFixture {
protected:
    PlayListEntry* edited = nullptr;
    PlayListEntry* a = nullptr;       // selected, in the middle of its source
    PlayListEntry* b = nullptr;       // selected, at the end of its source, with the swap bit
    PlayListEntry* other = nullptr;   // not selected
    // The edited object's bytes as they stood at opening. Its list links are copies too, so this
    // record must not be inserted into or removed from a track.
    PlayListEntry before{};

    void SetUp() override
    {
        VipFixture::SetUp();
        edited = Object(Track(0), 10000, 30000, 1000, OBJ_SELECTED | OBJ_SWAP);
        a = Object(Track(1), 50000, 70000, 5000, OBJ_SELECTED | OBJ_SWAP);
        a->pl_FadeIn = 2000;
        a->pl_FadeOut = 2000;
        a->pl_Volume = 40000;
        a->pl_EQ.eq_Band[0].eb_Level = 3.0f;
        b = Object(Track(2), 0, 5000, kWaveLength - 5000, OBJ_SELECTED);
        other = Object(Track(1), 100000, 120000, 1000, 0);
        // Taken last, when the edited object is complete and linked. What a test alters afterwards
        // is the difference that Copy finds.
        std::memcpy(static_cast<void*>(&before), edited, sizeof(PlayListEntry));
    }
    // Returns how many other objects took a change, not how many are selected.
    int32_t Copy() { return CopyObjectChanges(vip, edited, before); }
};

TEST_F(ObjectPanelCopy, NothingChangedCopiesNothing)
{
    // This object already differs from the edited one in fades, volume and EQ. Staying equal byte
    // for byte shows that only a change since opening counts, not a difference between the two
    // objects.
    PlayListEntry aBefore;
    std::memcpy(static_cast<void*>(&aBefore), a, sizeof(PlayListEntry));
    EXPECT_EQ(Copy(), 0);
    EXPECT_EQ(std::memcmp(&aBefore, a, sizeof(PlayListEntry)), 0);
    EXPECT_EQ(a->pl_Volume, 40000);
}

// Each case changes the edited object and checks the other selected objects; the unselected
// object never changes.
struct CopyCase {
    const char* name;
    std::function<void(PlayListEntry*)> change;
    std::function<void(const PlayListEntry* a, const PlayListEntry* b)> check;
    int32_t changed = 2;  // objects that took a change
};

TEST_F(ObjectPanelCopy, EachChangedFieldTravelsAlone)
{
    const CopyCase cases[] = {
        {"start later", [](PlayListEntry* e) { SetObjectStart(e, 11000); },
         [](const PlayListEntry* a, const PlayListEntry* b) {
             // The edited object went from 10000 to 11000, so the others move by 1000 from their
             // own starts instead of landing on 11000.
             EXPECT_EQ(a->pl_Start, 51000);
             EXPECT_EQ(a->pl_End, 71000);
             EXPECT_EQ(a->pl_SrcStart, 5000);  // moved on the timeline, not in its source
             EXPECT_EQ(b->pl_Start, 1000);
             EXPECT_EQ(b->pl_End, 6000);
         }},
        {"start earlier, none before 0", [](PlayListEntry* e) { SetObjectStart(e, 0); },
         [](const PlayListEntry* a, const PlayListEntry* b) {
             // The difference is -10000. The object at 0 has no room to move, so it stays and is
             // not counted, which is why this case expects one changed object.
             EXPECT_EQ(a->pl_Start, 40000);
             EXPECT_EQ(a->pl_End, 60000);
             EXPECT_EQ(b->pl_Start, 0);
             EXPECT_EQ(b->pl_End, 5000);
         },
         1},
        {"longer, within the source", [](PlayListEntry* e) { SetObjectLength(e, 23000); },
         [](const PlayListEntry* a, const PlayListEntry* b) {
             // The length grows from 20000 to 23000. The same 3000 frames are added to the end and
             // to the source end, 25000 + 3000. The other object already uses its source's last
             // frame and is not counted.
             EXPECT_EQ(a->pl_Start, 50000);
             EXPECT_EQ(a->pl_End, 73000);
             EXPECT_EQ(a->pl_SrcEnd, 28000);
             EXPECT_EQ(b->pl_End, 5000);  // its source ends there
         },
         1},
        {"shorter, down to the fades", [](PlayListEntry* e) { SetObjectLength(e, 1000); },
         [](const PlayListEntry* a, const PlayListEntry* b) {
             // The difference is -19000, which would leave 1000 of 20000 frames. The two fades of
             // 2000 each need 4000, so shortening stops there.
             EXPECT_EQ(a->pl_End - a->pl_Start, 4000);
             EXPECT_EQ(a->pl_SrcEnd - a->pl_SrcStart, 4000);
             EXPECT_EQ(b->pl_End - b->pl_Start, 1);  // no fades: one frame is left
         }},
        {"fade-in", [](PlayListEntry* e) { e->pl_FadeIn = 500; },
         [](const PlayListEntry* a, const PlayListEntry* b) {
             EXPECT_EQ(a->pl_FadeIn, 500);
             EXPECT_EQ(a->pl_FadeOut, 2000);
             EXPECT_EQ(b->pl_FadeIn, 500);
         }},
        {"fade-out longer than the object", [](PlayListEntry* e) { e->pl_FadeOut = 10000; },
         [](const PlayListEntry* a, const PlayListEntry* b) {
             // Fades travel as values, not as differences. 10000 fits into this object's 20000
             // frames, while the other one is only 5000 long and its fade-out is held to that.
             EXPECT_EQ(a->pl_FadeOut, 10000);
             EXPECT_EQ(b->pl_FadeOut, 5000);
             EXPECT_EQ(a->pl_FadeIn, 2000);
         }},
        {"volume", [](PlayListEntry* e) { e->pl_Volume = 12345; },
         [](const PlayListEntry* a, const PlayListEntry*) {
             EXPECT_EQ(a->pl_Volume, 12345);
             EXPECT_EQ(a->pl_EQ.eq_Band[0].eb_Level, 3.0f);
         }},
        {"name and colours",
         [](PlayListEntry* e) {
             std::strcpy(e->pl_Name, "Gitarre");
             e->pl_ForeColor = 0x112233;
             e->pl_BackColor = 0x445566;
         },
         [](const PlayListEntry* a, const PlayListEntry* b) {
             EXPECT_STREQ(a->pl_Name, "Gitarre");
             EXPECT_STREQ(b->pl_Name, "Gitarre");
             EXPECT_EQ(a->pl_ForeColor, 0x112233);
             EXPECT_EQ(a->pl_BackColor, 0x445566u);
             EXPECT_EQ(a->pl_Volume, 40000);
         }},
        {"fade kinds", [](PlayListEntry* e) { e->pl_FadeInKind = -40; },
         [](const PlayListEntry* a, const PlayListEntry*) {
             EXPECT_EQ(a->pl_FadeInKind, -40);
             EXPECT_EQ(a->pl_FadeOutKind, 0);
         }},
        {"one EQ band with its filter",
         [](PlayListEntry* e) {
             // The filter value is set by hand here, so its arrival shows that the band's filter
             // travels along with its settings.
             e->pl_EQ.eq_Band[1] = MixEqBand{6.0f, 2000.0f, 2.0f};
             e->pl_EqFilters[1].ef_K1 = 0.25f;
         },
         [](const PlayListEntry* a, const PlayListEntry*) {
             EXPECT_EQ(a->pl_EQ.eq_Band[1].eb_Level, 6.0f);
             EXPECT_EQ(a->pl_EQ.eq_Band[1].eb_Freq, 2000.0f);
             EXPECT_EQ(a->pl_EQ.eq_Band[1].eb_Q, 2.0f);
             EXPECT_EQ(a->pl_EqFilters[1].ef_K1, 0.25f);
             EXPECT_EQ(a->pl_EQ.eq_Band[0].eb_Level, 3.0f);  // its own band 0 stays
         }},
        {"dynamics",
         [](PlayListEntry* e) {
             // Only settings are changed; the edited object's own derived state is not
             // recalculated. The copy therefore has to work it out for each receiver, since taking
             // the edited object's state over would bring a stale level.
             e->pl_Dynamics.ds_Ratio = 4.0f;
             e->pl_Dynamics.ds_Thres = -30.0f;
         },
         [](const PlayListEntry* a, const PlayListEntry*) {
             EXPECT_EQ(a->pl_Dynamics.ds_Ratio, 4.0f);
             EXPECT_EQ(a->pl_Dynamics.ds_Thres, -30.0f);
             // Its derived state follows the new settings.
             DynamicsSection expected = a->pl_Dynamics;
             UpdateDynamicsState(&expected);
             EXPECT_EQ(a->pl_Dynamics.ds_ThresLevel, expected.ds_ThresLevel);
             // Without this the comparison above would also pass if neither side had ever
             // calculated a level.
             EXPECT_NE(a->pl_Dynamics.ds_ThresLevel, 0.0f);
         }},
        {"balance and width",
         [](PlayListEntry* e) {
             e->pl_Balance = 0.5f;
             e->pl_Width = -0.25f;
         },
         [](const PlayListEntry* a, const PlayListEntry*) {
             EXPECT_EQ(a->pl_Balance, 0.5f);
             EXPECT_EQ(a->pl_Width, -0.25f);
         }},
        {"flag bits set and cleared, others left",
         [](PlayListEntry* e) {
             // The edited object and one receiver start with this bit set, the other receiver
             // without it. Clearing it must reach the first and leave the second clear, so bits
             // are set to the edited object's state and not toggled.
             e->pl_ObjFlags &= ~OBJ_SWAP;
             e->pl_ObjFlags |= OBJ_MUTELEFT | OBJ_TWOPAN | OBJ_COSFADEOUT | OBJ_LOCKED;
         },
         [](const PlayListEntry* a, const PlayListEntry* b) {
             EXPECT_FALSE(a->pl_ObjFlags & OBJ_SWAP);
             EXPECT_TRUE(a->pl_ObjFlags & OBJ_MUTELEFT);
             EXPECT_TRUE(a->pl_ObjFlags & OBJ_TWOPAN);
             EXPECT_TRUE(a->pl_ObjFlags & OBJ_COSFADEOUT);
             EXPECT_FALSE(a->pl_ObjFlags & OBJ_LOCKED);  // not one the panel copies
             EXPECT_TRUE(a->pl_ObjFlags & OBJ_SELECTED);
             EXPECT_TRUE(b->pl_ObjFlags & OBJ_MUTELEFT);
             EXPECT_FALSE(b->pl_ObjFlags & OBJ_SWAP);
         }},
    };
    for (const CopyCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs a fresh project, or the changes would add up. SetUp assigns the object
        // pointers anew, so everything that uses them, such as the copy of the unselected object,
        // has to come after it. The framework's own SetUp and TearDown still pair up around the
        // loop.
        TearDown();
        SetUp();
        PlayListEntry otherBefore;
        std::memcpy(static_cast<void*>(&otherBefore), other, sizeof(PlayListEntry));
        c.change(edited);
        EXPECT_EQ(Copy(), c.changed);
        c.check(a, b);
        EXPECT_EQ(std::memcmp(&otherBefore, other, sizeof(PlayListEntry)), 0);
        EXPECT_EQ(CheckVipInvariants(), "");
    }
}

// A loop object is not held to its source's end.
TEST_F(ObjectPanelCopy, LoopObjectGrowsPastItsSource)
{
    b->pl_ObjFlags |= OBJ_LOOP;
    b->pl_LoopStart = kWaveLength - 5000;
    b->pl_LoopEnd = kWaveLength;
    // The length grows by 10000, from 20000 to 30000. The looped object goes from 5000 to 15000
    // frames although its source has only 5000 left, and both receivers count as changed.
    SetObjectLength(edited, 30000);
    EXPECT_EQ(Copy(), 2);
    EXPECT_EQ(b->pl_End, 15000);
}

// A moved object keeps its track in start order.
TEST_F(ObjectPanelCopy, MovedObjectsStayInOrder)
{
    SetObjectStart(edited, 70000);  // a moves 60000 on, past the unselected object at 100000
    Copy();
    EXPECT_EQ(a->pl_Start, 110000);
    // The moved object now starts at 110000, behind the one at 100000, so it has to change places
    // in the list and not just get a new start.
    EXPECT_EQ(At(Track(1), 0), other);
    EXPECT_EQ(At(Track(1), 1), a);
    EXPECT_EQ(CheckVipInvariants(), "");
}

} // namespace
