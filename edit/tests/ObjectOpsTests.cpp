// Object operations on VIP tracks: split, duplicate, crossfades, groups and the commands.
#include <cstdio>
#include <cstring>
#include <string>

#include "edit/ObjectOps.h"
#include "edit/testing/TestEditWindows.h"
#include "edit/testing/VipFixture.h"
#include "platform/StringTable.h"
#include "store/SampleOps.h"

namespace {

// Runs the object operations on a test VIP and checks the records they leave behind: splits,
// automatic fades, groups, trimming, selection, naming and deletion. A typical test places objects
// on tracks, sets a range, flags or Settings where the operation reads them, calls it, and reads
// the track's list back by index. Besides positions, the tests watch state that several operations
// share: the lock count of the source sample, the group numbers of all open VIPs, and the undo and
// change counters. Dialogs are replaced by callbacks, so a test decides what the user enters.
class ObjectOpsTest : public VipFixture {};

TEST_F(ObjectOpsTest, QueriesOverAVipWithoutObjects)
{
    EXPECT_EQ(GetVipEnd(vip), 0);
    // With no object to find, the start queries answer with the project length, not 0, so a caller
    // can take the minimum over several results.
    EXPECT_EQ(GetVipStart(vip), vip->pi_Length);
    EXPECT_EQ(FirstSelectedStart(vip), vip->pi_Length);
    // The extent is widened in place, so the caller seeds lo with the largest value and hi with 0.
    // Without a selected object both seeds come back as they were.
    int32_t lo = vip->pi_Length;
    int32_t hi = 0;
    EXPECT_EQ(SelectedObjectsExtent(Track(0), &lo, &hi), 0);
    EXPECT_EQ(lo, vip->pi_Length);
    EXPECT_EQ(hi, 0);
}

TEST_F(ObjectOpsTest, QueriesOverObjects)
{
    Object(Track(0), 500, 900);
    Object(Track(1), 300, 400, 1000, OBJ_SELECTED);
    Object(Track(1), 700, 1500, 1000, OBJ_SELECTED);
    EXPECT_EQ(GetVipEnd(vip), 1500);
    EXPECT_EQ(GetVipStart(vip), 300);
    EXPECT_EQ(FirstSelectedStart(vip), 300);
    int32_t lo = vip->pi_Length;
    int32_t hi = 0;
    // The result counts the selected objects of this one track, and the extent runs from the first
    // start, 300, to the last end, 1500.
    EXPECT_EQ(SelectedObjectsExtent(Track(1), &lo, &hi), 2);
    EXPECT_EQ(lo, 300);
    EXPECT_EQ(hi, 1500);
}

TEST_F(ObjectOpsTest, AFreshRecordAsAnObjectHasTheNeutralDefaults)
{
    PlayListEntry* o = CreatePlayListEntry(__FILE__, __LINE__);
    // The record is filled with junk and freed first, so that the checks below show what creation
    // resets and not merely what fresh memory holds.
    std::memset(o->pl_Name, 'x', sizeof o->pl_Name);
    o->pl_Group = 77;
    FreePlayListEntry(o);
    PlayListEntry* again = CreatePlayListEntry(__FILE__, __LINE__);
    // This has to be an ASSERT: with a different record the remaining checks would say nothing
    // about reuse.
    ASSERT_EQ(again, o) << "the pool hands the same record out again";
    EXPECT_EQ(again->pl_Volume, 0xFFFF);
    EXPECT_EQ(again->pl_Balance, 0.0f);
    EXPECT_EQ(again->pl_Width, 0.0f);
    EXPECT_EQ(again->pl_BackColor, 0xFFFFFFu);
    EXPECT_EQ(again->pl_ForeColor, 0);
    EXPECT_EQ(again->pl_Group, 0);
    EXPECT_EQ(again->pl_OrigTrack, -1);
    EXPECT_EQ(again->pl_OrigPos, 0);
    EXPECT_EQ(again->pl_Name[0], 0) << "a reused record starts zeroed";
    for (const MixEqBand& band : again->pl_Eq.eq_Band)
        EXPECT_EQ(band.eb_Level, 0.0f);
    EXPECT_EQ(again->pl_Dynamics.ds_Typ, 1);
    FreePlayListEntry(again);
}

TEST_F(ObjectOpsTest, RemovingObjectsGivesTheirLocksBack)
{
    const int32_t before = Source()->si_Users;
    PlayListEntry* a = Object(Track(0), 0, 100);
    Object(Track(0), 100, 200);
    // Each placed object holds one lock on the source sample, and RemoveObject must return exactly
    // that one. A lock left over would keep si_Users above its starting value.
    EXPECT_EQ(Source()->si_Users, before + 2);
    RemoveObject(Track(0), a);
    EXPECT_EQ(Source()->si_Users, before + 1);
    EXPECT_EQ(Track(0)->si_ObjectCount, 1);
    // After the first removal the second object has moved up to index 0.
    RemoveObject(Track(0), At(Track(0), 0));
    EXPECT_EQ(Source()->si_Users, before);
}

TEST_F(ObjectOpsTest, SplitCutsFadesAndKeepsTheSelectionOnTheRightPart)
{
    PlayListEntry* o = Object(Track(0), 1000, 2000, 5000, OBJ_SELECTED | OBJ_SELECTDRAWN);
    o->pl_FadeIn = 700;
    o->pl_FadeOut = 250;
    o->pl_Hotspot = 30;
    o->pl_OrigPos = 1000;
    // The cut lies 400 frames into the object, so the source is divided at 5000 + 400 = 5400 and
    // the original position of the right part becomes 1000 + 400.
    ASSERT_EQ(SplitObjectAt(vip, Track(0), o, 1400, 0), 1);
    PlayListEntry* left = At(Track(0), 0);
    PlayListEntry* right = At(Track(0), 1);
    // The original record stays in the list as the left part; the right part is the new record.
    // Pointers held to the original therefore refer to the left part after a split.
    ASSERT_EQ(left, o);
    EXPECT_EQ(left->pl_End, 1400);
    EXPECT_EQ(left->pl_SrcEnd, 5400);
    EXPECT_EQ(left->pl_FadeIn, 400) << "cut to the left part";
    EXPECT_EQ(left->pl_FadeOut, 0);
    EXPECT_EQ(left->pl_ObjFlags & (OBJ_SELECTED | OBJ_SELECTDRAWN | OBJ_NEW), 0u);
    EXPECT_EQ(right->pl_Start, 1400);
    EXPECT_EQ(right->pl_End, 2000);
    EXPECT_EQ(right->pl_SrcStart, 5400);
    EXPECT_EQ(right->pl_SrcEnd, 6000);
    EXPECT_EQ(right->pl_OrigPos, 1400);
    EXPECT_EQ(right->pl_FadeIn, 0);
    EXPECT_EQ(right->pl_FadeOut, 250);
    // The hotspot is carried over as the same offset, now counted from the right part's own start.
    EXPECT_EQ(right->pl_Hotspot, 30);
    EXPECT_TRUE(right->pl_ObjFlags & OBJ_SELECTED);
    EXPECT_TRUE(right->pl_ObjFlags & OBJ_NEW);
    EXPECT_EQ(Track(0)->si_ObjectCount, 2);

    // Strictly inside only.
    DoTrackObjectOp(vip, Track(0), 1400, 0, OP_SPLIT);
    // 1400 is now the end of one part and the start of the next, and 2000 is the end of the last,
    // so neither position lies inside an object.
    DoTrackObjectOp(vip, Track(0), 2000, 0, OP_SPLIT);
    EXPECT_EQ(Track(0)->si_ObjectCount, 2);
}

TEST_F(ObjectOpsTest, SplitWithAutomaticCrossfadesOverlapsThePartsAroundTheCut)
{
    vip->pi_AutoFades = 1;
    Settings.CrossFadeTime = 35;
    Settings.CrossFadeLinLogIn = 0x120;  // only the low byte is taken
    Settings.CrossFadeLinLogOut = 55;
    Settings.CrossFadeInFlags = 1;
    Settings.CrossFadeOutFlags = 0;
    // 35 ms at 44100 frames per second are 1543.5 frames, truncated to 1543.
    ASSERT_EQ(DefaultCrossfadeLength(vip), 1543);
    PlayListEntry* o = Object(Track(0), 10000, 30000, 50000, OBJ_SELECTED);
    o->pl_FadeOut = 100;
    const int32_t p = 20000;
    ASSERT_EQ(SplitObjectAt(vip, Track(0), o, p, 1), 1);
    PlayListEntry* left = At(Track(0), 0);
    PlayListEntry* right = At(Track(0), 1);
    // Each part reaches 1543 / 2 = 771 frames past the cut. The overlap is therefore 1542 frames,
    // one less than the fade length, because the half is rounded down.
    EXPECT_EQ(left->pl_End, p + 771);
    EXPECT_EQ(left->pl_SrcEnd, 60000 + 771);
    EXPECT_EQ(left->pl_FadeOut, 1543);
    EXPECT_EQ(left->pl_FadeOutKind, 55);
    EXPECT_EQ(right->pl_Start, p - 771);
    EXPECT_EQ(right->pl_SrcStart, 60000 - 771);
    // The original position follows the start that was pulled forward: 20000 - 771 = 19229.
    EXPECT_EQ(right->pl_OrigPos, 10000 + (p - 10000) - 771);
    EXPECT_EQ(right->pl_FadeIn, 1543);
    // The old fade-out of 100 belongs to the end of the object and goes to the right part, while
    // the left part gets the new one of 1543.
    EXPECT_EQ(right->pl_FadeOut, 100);
    EXPECT_TRUE(right->pl_ObjFlags & OBJ_XFADEIN);
    EXPECT_TRUE(right->pl_ObjFlags & OBJ_COSFADEIN);
    EXPECT_FALSE(right->pl_ObjFlags & OBJ_COSFADEOUT);
    EXPECT_EQ(right->pl_FadeInKind, 0x20);
    RenumberNewGroups(vip);
    EXPECT_EQ(CheckVipInvariants(), "");
}

TEST_F(ObjectOpsTest, AutomaticFadesStopAtTheSourceEdges)
{
    // A fade-in needs source frames before the object and a fade-out needs some behind it. Where
    // the source has none, both the edge and the fade stay unchanged.
    vip->pi_AutoFades = 1;
    PlayListEntry* atZero = Object(Track(0), 5000, 6000, 0);
    AddDefaultFadeIn(vip, atZero, 1543);
    EXPECT_EQ(atZero->pl_Start, 5000);
    EXPECT_EQ(atZero->pl_FadeIn, 0);
    PlayListEntry* atEnd = Object(Track(1), 5000, 6000, kWaveLength - 1000);
    AddDefaultFadeOut(vip, atEnd, 1543);
    EXPECT_EQ(atEnd->pl_End, 6000);
    EXPECT_EQ(atEnd->pl_FadeOut, 0);
    // Off: nothing at all.
    vip->pi_AutoFades = 0;
    PlayListEntry* off = Object(Track(2), 5000, 6000, 3000);
    AddDefaultFadeIn(vip, off, 1543);
    EXPECT_EQ(off->pl_Start, 5000);
    // An object near the VIP's start cannot move before it.
    vip->pi_AutoFades = 1;
    // Half the fade would be 771 frames, but only 100 lie before the object. It moves by 100, and
    // the source start follows from 3000 to 2900.
    PlayListEntry* early = Object(Track(3), 100, 6000, 3000);
    AddDefaultFadeIn(vip, early, 1543);
    EXPECT_EQ(early->pl_Start, 0);
    EXPECT_EQ(early->pl_SrcStart, 2900);
    EXPECT_EQ(CheckVipInvariants(), "");
}

TEST_F(ObjectOpsTest, CrossfadesAtAPositionTouchBothNeighbours)
{
    vip->pi_AutoFades = 1;
    Settings.CrossFadeTime = 10;  // 441 frames, half 220
    PlayListEntry* a = Object(Track(0), 1000, 2000, 3000);
    PlayListEntry* b = Object(Track(0), 2000, 3000, 9000);
    // The objects only touch at 2000. Each is extended by 220 frames across that point, giving an
    // overlap from 1780 to 2220.
    ApplyDefaultCrossfadesAt(vip, Track(0), 2000);
    EXPECT_EQ(a->pl_End, 2220);
    EXPECT_EQ(a->pl_FadeOut, 441);
    EXPECT_EQ(b->pl_Start, 1780);
    EXPECT_EQ(b->pl_FadeIn, 441);
}

TEST_F(ObjectOpsTest, DuplicateLiesOnItsOriginalUnlockedAndSelected)
{
    PlayListEntry* o = Object(Track(0), 100, 200, 1000, OBJ_SELECTED | OBJ_LOCKED);
    o->pl_Group = 9;
    const int32_t users = Source()->si_Users;
    DuplicateSelectedObjects(vip);
    ASSERT_EQ(Track(0)->si_ObjectCount, 2);
    PlayListEntry* copy = At(Track(0), 1);
    // Both start at 100, and the copy is placed behind its original in the list.
    EXPECT_EQ(At(Track(0), 0), o);
    EXPECT_FALSE(o->pl_ObjFlags & OBJ_SELECTED);
    EXPECT_TRUE(o->pl_ObjFlags & OBJ_LOCKED);
    EXPECT_TRUE(copy->pl_ObjFlags & OBJ_SELECTED);
    EXPECT_FALSE(copy->pl_ObjFlags & OBJ_LOCKED);
    EXPECT_EQ(copy->pl_Start, 100);
    EXPECT_EQ(Source()->si_Users, users + 1 + 2) << "the copy and the undo snapshot's two";
    EXPECT_EQ(o->pl_Group, 9);
    EXPECT_NE(copy->pl_Group, 9) << "the copy leaves its original's group";
    EXPECT_NE(copy->pl_Group, 0);
    EXPECT_EQ(vip->pi_Changes, 1);
    EXPECT_EQ(CheckVipInvariants(), "");
}

TEST_F(ObjectOpsTest, GroupTwiceUngroupOnceRestoresTheFirstGroup)
{
    RegisterString(IDS_UNDO_UNGROUP, "Gruppe auflösen");
    PlayListEntry* a = Object(Track(0), 0, 100, 1000, OBJ_SELECTED);
    PlayListEntry* b = Object(Track(2), 50, 150, 1000, OBJ_SELECTED);
    ASSERT_EQ(GroupSelectedObjects(vip), 1);
    const uint16_t first = a->pl_Group;
    EXPECT_EQ(first, 1);
    EXPECT_EQ(b->pl_Group, first);
    ASSERT_EQ(GroupSelectedObjects(vip), 1);
    // Grouping again saves the old number in pl_SavedGroup, and a saved number counts as used.
    // Ungrouping moves it back and clears the saved field, so a further ungroup leads to 0.
    EXPECT_EQ(a->pl_Group, 2) << "1 is still held as the saved group";
    UngroupSelectedObjects(vip);
    EXPECT_EQ(a->pl_Group, first);
    EXPECT_EQ(b->pl_Group, first);
    EXPECT_EQ(a->pl_SavedGroup, 0);
    UngroupSelectedObjects(vip);
    EXPECT_EQ(a->pl_Group, 0);
    // The ungroup step has its own name.
    ProjektInfo* head = ListFirst<ProjektInfo>(&vip->pi_UndoProjekts);
    ASSERT_TRUE(head);
    // rfind with position 0 is a prefix test: the name must begin with the registered text and a
    // tab, and whatever follows is left open.
    EXPECT_EQ(std::string(head->pi_UndoName).rfind("Gruppe auflösen\t", 0), 0u) << head->pi_UndoName;
}

TEST_F(ObjectOpsTest, UngroupLeavesLockedTracksAlone)
{
    PlayListEntry* a = Object(Track(0), 0, 100, 1000, OBJ_SELECTED);
    PlayListEntry* b = Object(Track(1), 0, 100, 1000, OBJ_SELECTED);
    GroupSelectedObjects(vip);
    // The track is locked only after grouping, so b already carries number 1 and keeps it although
    // a has left the group.
    Track(1)->si_TrackFlags |= TF_LOCKED;
    UngroupSelectedObjects(vip);
    EXPECT_EQ(a->pl_Group, 0);
    EXPECT_EQ(b->pl_Group, 1);
}

TEST_F(ObjectOpsTest, GroupNumbersAreUniqueOverOpenVips)
{
    ProjektInfo* other = MakeVip("Other.VIP", 1);
    PlayListEntry* foreign = CreatePlayListEntry(__FILE__, __LINE__);
    foreign->pl_Sample = LockSample(Source());
    foreign->pl_Projekt = wave;
    foreign->pl_SrcStart = 0;
    foreign->pl_SrcEnd = 10;
    foreign->pl_End = 10;
    foreign->pl_Group = 1;
    foreign->pl_SavedGroup = 3;
    InsertObjectSorted(foreign, GetProjektSample(other, 0));
    Object(Track(0), 0, 100, 1000, OBJ_SELECTED)->pl_Group = 2;
    // The VIP passed in is left out of the search. Number 3 is held only as a saved group in
    // other, so it counts for vip but not for other itself.
    EXPECT_TRUE(IsGroupNumberUsedElsewhere(vip, 3));
    EXPECT_FALSE(IsGroupNumberUsedElsewhere(other, 3));
    EXPECT_EQ(FindFreeGroupNumber(), 4);
    GroupCounter = 2;
    // The search begins at the counter: 2 is held in vip and 3 is saved in other, so 4 is handed
    // out and the counter moves on to 5.
    EXPECT_EQ(NextFreeGroupNumber(), 4);
    EXPECT_EQ(GroupCounter, 5);

    // A clip whose groups clash with another VIP's is renumbered as a whole.
    ProjektInfo* clip = MakeVip("VirtClip", 1);
    for (int i = 0; i < 3; ++i) {
        PlayListEntry* o = CreatePlayListEntry(__FILE__, __LINE__);
        o->pl_Sample = LockSample(Source());
        o->pl_Projekt = wave;
        o->pl_SrcEnd = 10;
        o->pl_End = 10;
        o->pl_Group = i < 2 ? 1 : 7;  // two objects of group 1 (clashing), one of group 7
        // All three records start at 0, so the list order checked below relies on equal starts
        // keeping their order of insertion.
        InsertObjectSorted(o, GetProjektSample(clip, 0));
    }
    RenumberPastedGroups(clip);
    SampleInfo* clipTrack = GetProjektSample(clip, 0);
    PlayListEntry* c0 = ListFirst<PlayListEntry>(&clipTrack->si_Objects);
    PlayListEntry* c1 = ListNext(c0);
    PlayListEntry* c2 = ListNext(c1);
    EXPECT_EQ(c0->pl_Group, c1->pl_Group) << "one group stays one group";
    // The 4 handed out above was never stored in an object, so it is still free, even though the
    // counter already stands at 5.
    EXPECT_EQ(c0->pl_Group, 4) << "the smallest number no VIP holds";
    EXPECT_EQ(c2->pl_Group, 7) << "no clash, no change";
    EXPECT_EQ(CheckVipInvariants(), "");
}

TEST_F(ObjectOpsTest, GroupingWithEveryNumberUsedSaysSoAndChangesNothing)
{
    // Every number held: 59999 objects would be slow to make, so one object per number is
    // simulated with numbers spread over pl_Group and pl_SavedGroup of fewer objects.
    for (int32_t n = 1; n <= kMaxGroupNumber; n += 2) {
        PlayListEntry* o = CreatePlayListEntry(__FILE__, __LINE__);
        o->pl_Sample = LockSample(Source());
        o->pl_Projekt = wave;
        o->pl_SrcEnd = 10;
        o->pl_End = 10;
        o->pl_Group = uint16_t(n);
        // Each record holds two numbers, 1 and 2, then 3 and 4, and so on. If n is already the
        // maximum, it is stored twice so that no number above the limit appears.
        o->pl_SavedGroup = uint16_t(n + 1 <= kMaxGroupNumber ? n + 1 : n);
        AddTail(&Track(3)->si_Objects, ToNode(o));
        // Linking the record in directly bypasses the insert function, so the object count has to
        // be kept by hand. All starts are 0, so the list remains sorted.
        ++Track(3)->si_ObjectCount;
    }
    PlayListEntry* a = Object(Track(0), 0, 100, 1000, OBJ_SELECTED);
    a->pl_Group = 5;
    EXPECT_EQ(FindFreeGroupNumber(), 0);
    // The failure must come before any object is changed: a keeps group 5, nothing is saved, and
    // one message is shown.
    EXPECT_EQ(GroupSelectedObjects(vip), 0);
    EXPECT_EQ(a->pl_Group, 5);
    EXPECT_EQ(a->pl_SavedGroup, 0);
    EXPECT_EQ(ui.BoxTexts().size(), 1u);
}

TEST_F(ObjectOpsTest, SplitCommandLeavesExactlyTheMiddlePartsSelected)
{
    Object(Track(0), 0, 10000, 1000);
    Object(Track(1), 2000, 8000, 1000);
    Object(Track(2), 0, 10000, 1000);  // outside the range's tracks
    SetRange(vip, 3000, 6000, 0, 1);
    // Nothing is selected beforehand; the range chooses the objects. Both of its edges cut, so
    // track 1 becomes 2000 to 3000, 3000 to 6000 and 6000 to 8000.
    ASSERT_EQ(SplitObjects(vip), 1);
    EXPECT_EQ(Track(0)->si_ObjectCount, 3);
    EXPECT_EQ(Track(1)->si_ObjectCount, 3);
    EXPECT_EQ(Track(2)->si_ObjectCount, 1);
    for (int t = 0; t < 2; ++t)
        for (int i = 0; i < 3; ++i) {
            PlayListEntry* o = At(Track(t), i);
            EXPECT_EQ((o->pl_ObjFlags & OBJ_SELECTED) != 0, i == 1) << t << " " << i;
        }
    EXPECT_EQ(At(Track(0), 1)->pl_Start, 3000);
    EXPECT_EQ(At(Track(0), 1)->pl_End, 6000);
    EXPECT_EQ(CheckVipInvariants(), "");
}

TEST_F(ObjectOpsTest, CommandsMarkTheProjectChangedOnlyWhereTheyShould)
{
    Object(Track(0), 0, 100, 1000, OBJ_SELECTED);
    InvertObjectSelection(vip);
    UnlockSelectedObjects(vip);
    EXPECT_EQ(vip->pi_Changes, 0);
    LockSelectedObjects(vip);
    EXPECT_EQ(vip->pi_Changes, 1);
    // Each of the three commands adds an undo step, including the two that leave pi_Changes at 0.
    EXPECT_EQ(vip->pi_UndoCount, 3);
}

TEST_F(ObjectOpsTest, HotspotTrimDeleteAndColours)
{
    TestEditWindows editWindows;
    ScopedEditWindows useEditWindows{editWindows};
    PlayListEntry* spanning = Object(Track(0), 1000, 5000, 2000, OBJ_SELECTED);
    spanning->pl_FadeIn = 1500;
    spanning->pl_FadeOut = 1500;
    PlayListEntry* inside = Object(Track(1), 2500, 3500, 2000, OBJ_SELECTED);
    PlayListEntry* other = Object(Track(2), 0, 100, 2000);

    SetRange(vip, 7000, 7000);
    ASSERT_EQ(SetHotspot(vip), 1);
    // The hotspot is stored relative to the object's start, 7000 - 1000 = 6000, and may exceed the
    // object's length of 4000.
    EXPECT_EQ(spanning->pl_Hotspot, 6000) << "a cursor outside the object still sets it";
    SetRange(vip, 1000, 1200);
    // Setting a hotspot needs a plain cursor; a range with a length is refused.
    EXPECT_EQ(SetHotspot(vip), 0);

    SetRange(vip, 2000, 3000);
    ASSERT_EQ(TrimObjectsToRange(vip), 1);
    EXPECT_EQ(spanning->pl_Start, 2000);
    EXPECT_EQ(spanning->pl_End, 3000);
    EXPECT_EQ(spanning->pl_SrcStart, 3000);
    EXPECT_EQ(spanning->pl_SrcEnd, 4000);
    // The trimmed object is 1000 frames long. The fade-in of 1500 is cut to that length, which
    // leaves no room for the fade-out.
    EXPECT_EQ(spanning->pl_FadeIn, 1000);
    EXPECT_EQ(spanning->pl_FadeOut, 0);
    EXPECT_EQ(inside->pl_Start, 2500) << "not spanning the range: untouched";
    SetRange(vip, 2000, 2000);
    EXPECT_EQ(TrimObjectsToRange(vip), 0);
    // One box in total: the refused trim reports itself, while the refused hotspot above stays
    // silent.
    EXPECT_EQ(ui.BoxTexts().size(), 1u);

    // A static can be used in the lambda without a capture. It is assigned separately because an
    // initialiser would run only once.
    static uint32_t chosen;
    chosen = 0x123456;
    editWindows.chooseColor = [](uint32_t* c) {
        *c = chosen;
        return 1;
    };
    ASSERT_EQ(SetObjectBackgroundColor(vip), 1);
    EXPECT_EQ(spanning->pl_BackColor, 0x123456u);
    EXPECT_EQ(other->pl_BackColor, 0xFFFFFFu);
    // Returning 0 stands for Cancel, after which the colour must stay as it was.
    editWindows.chooseColor = [](uint32_t*) { return 0; };
    EXPECT_EQ(SetObjectForegroundColor(vip), 0);
    EXPECT_EQ(inside->pl_ForeColor, 0);

    SetSelectedObjectsName(vip, "A name much longer than twenty-nine characters");
    // The stored name is cut after 29 characters.
    EXPECT_EQ(std::string(inside->pl_Name), std::string("A name much longer than twent"));

    // Flag 0 removes every unselected object of every track.
    DeleteObjects(vip, 0);
    EXPECT_EQ(Track(2)->si_ObjectCount, 0);
    EXPECT_EQ(Track(0)->si_ObjectCount, 1);
    // Flag 1 removes the selected objects, which are all that the call with flag 0 left.
    DeleteObjects(vip, 1);
    EXPECT_EQ(GetVipEnd(vip), 0);
    EXPECT_EQ(CheckVipInvariants(), "");
}

TEST_F(ObjectOpsTest, HalvedObjectsKeepBothLengthsEqual)
{
    PlayListEntry* o = Object(Track(0), 1001, 2004, 3001);
    o->pl_FadeIn = 501;
    o->pl_FadeOut = 502;
    HalveObject(o);
    EXPECT_EQ(o->pl_Start, 500);
    EXPECT_EQ(o->pl_SrcStart, 1500);
    // Halving each edge alone can make the lengths differ: 1001 to 2004 gives 502 frames, but a
    // source range from 3000 to 4003 would give 501. The object and its source range must stay
    // equally long.
    EXPECT_EQ(o->pl_End - o->pl_Start, o->pl_SrcEnd - o->pl_SrcStart);
    EXPECT_EQ(CheckVipInvariants(), "");
}

// The object name command: the dialog shows the first selected object's name (or "Objekt");
// OK names every selected object with one undo step, Cancel changes nothing.
std::string gPresetShown;
// A null pointer makes the dialog callback answer as if Cancel had been pressed.
const char* gNameEntered = nullptr;

TEST_F(ObjectOpsTest, RenamingTheSelectedObjectsGoesThroughTheNameDialog)
{
    TestEditWindows editWindows;
    ScopedEditWindows useEditWindows{editWindows};
    PlayListEntry* a = Object(Track(0), 1000, 2000);
    PlayListEntry* b = Object(Track(2), 5000, 6000, 1000, OBJ_SELECTED);
    PlayListEntry* c = Object(Track(3), 500, 900, 1000, OBJ_SELECTED);
    std::snprintf(b->pl_Name, sizeof b->pl_Name, "%s", "Bass");
    std::snprintf(c->pl_Name, sizeof c->pl_Name, "%s", "Gesang");
    EXPECT_EQ(RenameSelectedObjects(vip), 0) << "no name dialog";
    editWindows.askName = [](int dialog, char* text, int size) {
        EXPECT_EQ(dialog, 121);
        gPresetShown = text;
        if (!gNameEntered)
            return 0;
        std::snprintf(text, size_t(size), "%s", gNameEntered);
        return 1;
    };
    gNameEntered = nullptr;
    EXPECT_EQ(RenameSelectedObjects(vip), 0);
    // Track order decides, not time: c starts earlier, at 500, but lies on a later track.
    EXPECT_EQ(gPresetShown, "Bass") << "the first selected object in track order";
    EXPECT_EQ(vip->pi_UndoCount, 0);
    gNameEntered = "Chor";
    const int32_t changes = vip->pi_Changes;
    EXPECT_EQ(RenameSelectedObjects(vip), 1);
    EXPECT_STREQ(b->pl_Name, "Chor");
    EXPECT_STREQ(c->pl_Name, "Chor");
    EXPECT_STREQ(a->pl_Name, "");
    EXPECT_EQ(vip->pi_Changes, changes + 1);
    EXPECT_EQ(vip->pi_UndoCount, 1);
    b->pl_ObjFlags &= ~OBJ_SELECTED;
    c->pl_ObjFlags &= ~OBJ_SELECTED;
    // The dialog still opens without a selection, showing the preset text from the string table.
    RenameSelectedObjects(vip);
    EXPECT_EQ(gPresetShown, GetResString(IDS_OBJECT_NAME_PRESET)) << "none selected";
    EXPECT_EQ(RenameSelectedObjects(wave), 0);
}

} // namespace
