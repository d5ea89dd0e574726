// The guards, selection queries and enabling rules that the project document's commands share,
// the lasso request, the Abort command and the colour of objects named after files.

#include "platform/StringTable.h"
#include "platform/testing/TestUiBridge.h"
#include "shell/DocCommands.h"
#include "store/Settings.h"
#include "store/Lists.h"
#include "store/PlayList.h"
#include "store/Projekt.h"
#include "store/VPointer.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// Packs red into the lowest byte, green into the next and blue into the third, so Rgb(50, 58, 50)
// is 0x323A32. The parts are not masked: each must be 0 to 255, or its upper bits run into the
// next colour.
uint32_t Rgb(int r, int g, int b)
{
    return static_cast<uint32_t>(r) | (static_cast<uint32_t>(g) << 8) | (static_cast<uint32_t>(b) << 16);
}

// Hand-built records: a wave project, a VIP with one track and two objects, and the source
// project of the objects.
class DocRulesTest : public ::testing::Test {
protected:
    // Links the records by hand in the order the lists need: each list is set up with NewList
    // before AddTail puts a node into it.
    void SetUp() override
    {
        // The guards' messages are registered here so that the tests can look for their exact
        // wording among the boxes shown.
        RegisterString(61254, "Diese Operation ist nur bei Wave-Projekten möglich!");
        RegisterString(61255, "Diese Operation ist nur bei virtuellen Projekten möglich!");
        RegisterString(605, "Dieses VIP enthält selektierte Objekte, deren zugehörige Wave-Projekte schreibgeschützt sind!");
        RegisterString(61369, "Die ist ein Read-Only Projekt!");
        // The settings are global, so the old flags are kept for TearDown. The enabling switch is
        // then turned on, whatever the flags held before.
        savedFlags = Settings.Flags;
        Settings.Flags |= kFlagEnablingRules;
        LassoState = 0;

        // The second number goes into pi_Mode, the channel or track count. The wave project counts
        // two channels although a single channel record is linked.
        Init(*wave, PK_WAVE, 2);
        wave->pi_Length = 1000;
        NewList(&waveChannel->si_Objects);
        AddTail(&wave->pi_Samples, &waveChannel->si_Node);
        waveChannel->si_Bits = 16;

        Init(*source, PK_WAVE, 1);
        NewList(&sourceChannel->si_Objects);
        // The stereo mark sits on the channel record, while the source's pi_Mode stays 1. The
        // stereo count in SelectionQueries follows this flag.
        sourceChannel->si_Flags = MEM_STEREO;
        AddTail(&source->pi_Samples, &sourceChannel->si_Node);

        Init(*vip, PK_VIP, 1);
        vip->pi_Length = 5000;
        NewList(&track->si_Objects);
        AddTail(&vip->pi_Samples, &track->si_Node);
        // Both objects play from the same source, so one change to the source or its channel
        // affects the two together.
        for (PlayListEntry* o : {first.get(), second.get()}) {
            o->pl_Projekt = source.get();
            AddTail(&track->si_Objects, &o->pl_Node);
        }
    }
    // Puts back the globals that the tests change, since a pending lasso or a cleared ContinueFlag
    // would otherwise carry over into the next test. NewObjectMenuPoint is not among them; the
    // test that sets it clears it itself.
    void TearDown() override
    {
        Settings.Flags = savedFlags;
        LassoState = 0;
        AbortCheckOn = 0;
        ContinueFlag = 1;
    }

    // Gives a record empty lists, its kind and its count. Both range channels become -1, meaning
    // no particular tracks, because 0 is already a valid track number.
    static void Init(ProjektInfo& p, int32_t kind, int32_t mode)
    {
        NewList(&p.pi_Samples);
        NewList(&p.pi_Markers);
        p.pi_Kind = kind;
        p.pi_Mode = mode;
        p.pi_RangeInfo.ri_StartChannel = -1;
        p.pi_RangeInfo.ri_EndChannel = -1;
    }

    // Marks the source that both objects share, so every object of the VIP then belongs to a
    // read-only HD project. The flags are assigned and not added, which drops any set earlier.
    void MakeSourceReadOnlyHD()
    {
        source->pi_StorageFlags = MEM_HD;
        source->pi_ProjektFlags = PF_READONLY | PF_READONLY2;
    }

    uint32_t savedFlags = 0;
    // The fixture owns all records through these pointers. The lists and pl_Projekt merely link to
    // them, so a record must not be replaced while it is linked.
    std::unique_ptr<ProjektInfo> wave = std::make_unique<ProjektInfo>();
    std::unique_ptr<ProjektInfo> vip = std::make_unique<ProjektInfo>();
    std::unique_ptr<ProjektInfo> source = std::make_unique<ProjektInfo>();
    std::unique_ptr<SampleInfo> waveChannel = std::make_unique<SampleInfo>();
    std::unique_ptr<SampleInfo> sourceChannel = std::make_unique<SampleInfo>();
    std::unique_ptr<SampleInfo> track = std::make_unique<SampleInfo>();
    std::unique_ptr<PlayListEntry> first = std::make_unique<PlayListEntry>();
    std::unique_ptr<PlayListEntry> second = std::make_unique<PlayListEntry>();
};

} // namespace

TEST(ObjectColor, WeightsByNameLengthAndSaturates)
{
    // "ab": weight 8, red 50 + 0, green 50 + 8, blue 50.
    EXPECT_EQ(ObjectColorFromName("C:\\Takes\\ab.wav"), Rgb(50, 58, 50));
    // The folder does not count with either kind of slash, and a missing extension changes
    // nothing.
    EXPECT_EQ(ObjectColorFromName("/home/u/ab"), Rgb(50, 58, 50));
    // Four to six characters weigh 6: a b c d -> red 0 + 3, green 1, blue 2.
    EXPECT_EQ(ObjectColorFromName("abcd.aif"), Rgb(50 + 18, 56, 62));
    // Digits count as their code minus 21; upper case as lower case.
    EXPECT_EQ(ObjectColorFromName("/x/AAAA0.wav"), Rgb(50, 50 + 27 * 6, 50));
    // The digit 1 is 49 - 21 = 28; at weight 8 green would be 50 + 224 = 274, so it stops at 255.
    EXPECT_EQ(ObjectColorFromName("/x/A1.wav"), Rgb(50, 255, 50));
    // Nine or more characters weigh 8 and saturate.
    EXPECT_EQ(ObjectColorFromName("/x/zzzzzzzzzz.wav"), Rgb(255, 255, 255));
    // Without any characters nothing is added and the base of 50 remains in each part. The same
    // holds for a name that is only an extension.
    EXPECT_EQ(ObjectColorFromName(""), Rgb(50, 50, 50));
    EXPECT_EQ(ObjectColorFromName("/folder/.wav"), Rgb(50, 50, 50));
}

TEST_F(DocRulesTest, GuardsRefuseTheWrongKindWithTheirMessage)
{
    TestUiBridge ui;
    ScopedUiBridge use(ui);
    EXPECT_EQ(RequireVip(wave.get()), 0);
    EXPECT_TRUE(ui.Shown("Diese Operation ist nur bei virtuellen Projekten möglich!"));
    EXPECT_EQ(RequireWaveProjekt(vip.get()), 0);
    EXPECT_EQ(CheckWaveProjektEditable(vip.get()), 0);
    // One box for each of the three refusals above. The count is still three at the second check,
    // so neither the passing guards nor the null project opened a box.
    EXPECT_EQ(ui.BoxTexts().size(), 3u);
    EXPECT_EQ(RequireVip(vip.get()), 1);
    EXPECT_EQ(RequireWaveProjekt(wave.get()), 1);
    EXPECT_EQ(CheckWaveProjektEditable(wave.get()), 1);
    EXPECT_EQ(CheckProjektWritable(nullptr), 0);
    EXPECT_EQ(ui.BoxTexts().size(), 3u);

    // The read-only flag alone is enough for both guards here; the wave project has not been given
    // MEM_HD.
    wave->pi_ProjektFlags = PF_READONLY;
    EXPECT_EQ(CheckWaveProjektEditable(wave.get()), 0);
    EXPECT_EQ(CheckProjektWritable(wave.get()), 0);
    EXPECT_TRUE(ui.Shown("Die ist ein Read-Only Projekt!"));

    // A VIP refuses only for selected objects of read-only HD projects.
    MakeSourceReadOnlyHD();
    EXPECT_EQ(CheckProjektWritable(vip.get()), 1);
    // This check refuses although no object is selected yet, unlike CheckProjektWritable just
    // above, which lets the VIP pass until the second object is selected.
    EXPECT_EQ(CheckVipSourcesWritable(vip.get()), 0);
    second->pl_ObjFlags = 1;
    EXPECT_EQ(CheckProjektWritable(vip.get()), 0);
    EXPECT_TRUE(ui.ShownContaining("schreibgeschützt"));
}

TEST_F(DocRulesTest, SelectionQueries)
{
    EXPECT_EQ(GetFirstSelectedObject(wave.get()), nullptr);
    EXPECT_EQ(GetFirstSelectedObject(vip.get()), nullptr);
    second->pl_ObjFlags = 1;
    // Only bit 0 means selected. The first object carries another bit and stands earlier in the
    // track, so finding the second one shows that the search tests the bit and not the whole word.
    first->pl_ObjFlags = 0x100;
    EXPECT_EQ(GetFirstSelectedObject(vip.get()), second.get());
    EXPECT_EQ(CountSelectedObjects(vip.get()), 1);
    EXPECT_EQ(CountSelectedObjects(wave.get()), 0);
    first->pl_ObjFlags = 1;
    EXPECT_EQ(CountWritableSelectedObjects(vip.get()), 2);
    EXPECT_EQ(CountStereoSelectedObjects(vip.get()), 2);
    // Clearing the one shared channel's flag takes both objects out of the stereo count, from 2 to
    // 0.
    sourceChannel->si_Flags = 0;
    EXPECT_EQ(CountStereoSelectedObjects(vip.get()), 0);
    MakeSourceReadOnlyHD();
    EXPECT_EQ(CountWritableSelectedObjects(vip.get()), 0);
    // Read-only sources lower the writable count, while the plain count still sees both selected
    // objects.
    EXPECT_EQ(CountSelectedObjects(vip.get()), 2);
}

TEST_F(DocRulesTest, SharedRulesForWaveProjectAndVip)
{
    struct Case {
        DocRule rule;
        bool wave;
        bool vip;
    };
    // Wave: 1000 samples, no range, 16 bits, two channels. VIP: no range, nothing selected.
    const Case before[] = {
        {DocRule::WaveEdit, true, false},  {DocRule::Renamable, true, true}, {DocRule::Wave, true, false},
        {DocRule::Effect, false, false},   {DocRule::StereoEffect, false, false},
        {DocRule::Vip, false, true},       {DocRule::VipRange, false, false},
        {DocRule::VipSelection, false, false}, {DocRule::Range, false, false},
        {DocRule::WritableRange, false, false}, {DocRule::FloatWave, false, false},
        {DocRule::Lasso, false, true},
    };
    // Each rule is asked of both projects, and the rule's number is printed on failure because the
    // loop hides which row was being checked.
    for (const Case& c : before) {
        EXPECT_EQ(DocRuleEnabled(wave.get(), c.rule), c.wave) << static_cast<int>(c.rule);
        EXPECT_EQ(DocRuleEnabled(vip.get(), c.rule), c.vip) << static_cast<int>(c.rule);
    }
    // The range, the selection and the 24 bits are set together, so the second table shows their
    // joint effect and not which of them turned a given rule on.
    wave->pi_RangeInfo.ri_Right = 10;
    vip->pi_RangeInfo.ri_Right = 10;
    first->pl_ObjFlags = 1;
    waveChannel->si_Bits = 24;
    const Case after[] = {
        {DocRule::Effect, true, true},      {DocRule::StereoEffect, true, true},
        {DocRule::VipRange, false, true},   {DocRule::VipSelection, false, true},
        {DocRule::Range, true, true},       {DocRule::WritableRange, true, true},
        {DocRule::FloatWave, true, false},
    };
    for (const Case& c : after) {
        EXPECT_EQ(DocRuleEnabled(wave.get(), c.rule), c.wave) << static_cast<int>(c.rule);
        EXPECT_EQ(DocRuleEnabled(vip.get(), c.rule), c.vip) << static_cast<int>(c.rule);
    }
    // A read-only HD wave project is neither editable nor renamable, and its effects are off.
    wave->pi_StorageFlags = MEM_HD;
    wave->pi_ProjektFlags = PF_READONLY;
    EXPECT_FALSE(DocRuleEnabled(wave.get(), DocRule::WaveEdit));
    EXPECT_FALSE(DocRuleEnabled(wave.get(), DocRule::Renamable));
    EXPECT_FALSE(DocRuleEnabled(wave.get(), DocRule::Effect));
    EXPECT_FALSE(DocRuleEnabled(wave.get(), DocRule::WritableRange));
    // The Wave rule still holds for the read-only project, so a command that changes data needs
    // one of the stricter rules above.
    EXPECT_TRUE(DocRuleEnabled(wave.get(), DocRule::Wave));
}

TEST_F(DocRulesTest, RulesHoldOnlyWhileTheSwitchIsOnExceptTheLasso)
{
    EXPECT_TRUE(DocRuleApplies(DocRule::Wave));
    // Clears just this bit and leaves the other settings alone; TearDown restores the saved word.
    Settings.Flags &= ~kFlagEnablingRules;
    EXPECT_FALSE(DocRuleApplies(DocRule::Wave));
    EXPECT_FALSE(DocRuleApplies(DocRule::VipSelection));
    EXPECT_TRUE(DocRuleApplies(DocRule::Lasso));
}

TEST_F(DocRulesTest, LassoRequestOnlyOnAVipAndOnlyOnce)
{
    RequestObjectLasso(wave.get());
    EXPECT_EQ(LassoState, 0);
    RequestObjectLasso(vip.get());
    EXPECT_EQ(LassoState, 1);
    // The first request sets LassoState to 1, and while it is pending the rule that was true for
    // this VIP in state 0 turns false.
    EXPECT_FALSE(DocRuleEnabled(vip.get(), DocRule::Lasso));
}

TEST_F(DocRulesTest, AbortAsksOnlyDuringALongOperation)
{
    RegisterString(61790, "Abort?");
    RegisterString(61247, "Weiter");
    RegisterString(61248, "Abbruch");
    TestUiBridge ui;
    ScopedUiBridge use(ui);
    AbortCheckOn = 0;
    ContinueFlag = 1;
    AbortCommand();
    EXPECT_TRUE(ui.Events().empty());
    EXPECT_EQ(ContinueFlag, 1);

    AbortCheckOn = 1;
    // The answers are not button positions: 1 stands for the first button and lets the operation
    // go on, 0 for the second and clears ContinueFlag.
    ui.QueueAnswer(1); // "Weiter"
    AbortCommand();
    EXPECT_EQ(ContinueFlag, 1);
    ui.QueueAnswer(0); // "Abbruch"
    AbortCommand();
    EXPECT_EQ(ContinueFlag, 0);
    // Two events for three calls, as the idle one asked nothing. The ASSERT ends the test before
    // the indexing below if an event is missing.
    ASSERT_EQ(ui.Events().size(), 2u);
    EXPECT_EQ(ui.Events()[0].text, "Abort?");
    EXPECT_EQ(ui.Events()[0].buttons, (std::vector<std::string>{"Weiter", "Abbruch"}));
}

TEST_F(DocRulesTest, BeatRangeEndsAtTheProjectEndAndCoversAllTracks)
{
    vip->pi_SampleRate = 44100;
    vip->pi_Tempo = 120.0;
    // The last track comes from this count, giving 0 to 3, even though the fixture links one track
    // record.
    vip->pi_Mode = 4;
    vip->pi_RangeInfo.ri_Left = 1000;
    // Longer than the fixture's 5000, so that one beat fits: at 120 beats a minute it lasts half a
    // second, 22050 samples, and ends at 23050.
    vip->pi_Length = 100000;
    RangeInfo r{};
    ASSERT_EQ(BeatRangeFor(vip.get(), 1, &r), 1);
    EXPECT_EQ(r.ri_Left, 1000);
    EXPECT_EQ(r.ri_Right, 1000 + 22050);
    EXPECT_EQ(r.ri_StartChannel, 0);
    EXPECT_EQ(r.ri_EndChannel, 3);
    // Clipped to the length.
    vip->pi_Length = 5000;
    // Sixteen beats would end at 1000 + 352800 = 353800, far beyond the project.
    ASSERT_EQ(BeatRangeFor(vip.get(), 16, &r), 1);
    EXPECT_EQ(r.ri_Right, 5000);
    // A track range stays as it was.
    vip->pi_RangeInfo.ri_StartChannel = 1;
    vip->pi_RangeInfo.ri_EndChannel = 2;
    ASSERT_EQ(BeatRangeFor(vip.get(), 2, &r), 1);
    EXPECT_EQ(r.ri_StartChannel, 1);
    EXPECT_EQ(r.ri_EndChannel, 2);
    // With no length there is no room for a range, and the call returns 0.
    vip->pi_Length = 0;
    EXPECT_EQ(BeatRangeFor(vip.get(), 2, &r), 0);
}

// "Neues Objekt" goes where the track menu was opened; from the main menu, to the range's start
// on its first track, or track 0 for a cursor.
TEST_F(DocRulesTest, NewObjectGoesWhereTheTrackMenuWasOpened)
{
    // Four tracks, numbered 0 to 3, so track 3 in the table is the last valid one and 9 lies
    // outside.
    vip->pi_Mode = 4;
    struct Case {
        TrackMenuPoint menu;
        int32_t left, right, startChannel;
        int32_t track, position;
    };
    ProjektInfo* other = wave.get();
    const Case cases[] = {
        {{vip.get(), 2, 88200}, 0, 0, -1, 2, 88200},    // the track menu of track 3 at 2 s
        {{vip.get(), 3, -5}, 100, 100, -1, 3, 0},       // left of the start
        {{}, 500, 900, 1, 1, 500},                      // main menu, a range on track 2
        {{}, 700, 700, 1, 0, 700},                      // main menu, a cursor
        {{other, 2, 88200}, 300, 300, -1, 0, 300},      // another project's menu
        {{vip.get(), 9, 10}, 300, 300, -1, 0, 300},     // a track the VIP does not have
    };
    // A menu point counts only if its project and track both fit. Otherwise it is dropped whole:
    // with track 9 the position becomes the range's 300, not the menu's 10.
    for (const Case& c : cases) {
        NewObjectMenuPoint = c.menu;
        vip->pi_RangeInfo.ri_Left = c.left;
        vip->pi_RangeInfo.ri_Right = c.right;
        vip->pi_RangeInfo.ri_StartChannel = c.startChannel;
        // Starting from -1, which no case expects, shows an output that was left unwritten.
        int32_t track = -1, position = -1;
        NewObjectPlace(vip.get(), &track, &position);
        EXPECT_EQ(track, c.track) << c.left;
        EXPECT_EQ(position, c.position) << c.left;
    }
    NewObjectMenuPoint = {};
}
