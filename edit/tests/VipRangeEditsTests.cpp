// Range and clipboard edits of a VIP: the clipboard's contents, what moves and what stays on
// the tracks, the track commands and the refusals.
#include <string>

#include "edit/RangesMarkers.h"
#include "edit/VipRangeEdits.h"
#include "edit/testing/VipFixture.h"
#include "platform/StringTable.h"
#include "store/Lookup.h"
#include "store/SampleOps.h"

namespace {

// Runs range and clipboard edits on a VIP of four mono tracks and compares the tracks afterwards
// as strings of object edges. SetRange gives each edit its stretch and its first and last track;
// the same pi_RangeInfo also places markers and is changed by some edits, so it is set anew before
// the next step. The clip is found through FindClipProjekt and not passed along, so a paste
// depends on the copy or cut before it.
class VipRangeEditsTest : public VipFixture {
protected:
    void SetUp() override
    {
        VipFixture::SetUp();
        RegisterString(338, "Komplette Spuren können nicht gelöscht oder ausgeschnitten werden!");
        RegisterString(61268, "Es ist kein Clip vorhanden!");
        RegisterString(61246, "Clip into clip");
        RegisterString(IdsUndoPasteObjects, "Objekte einf\xC3\xBCgen");
        // Automatic fades would lengthen the objects at each cut by half a crossfade, and the
        // exact edges expected below would shift. The silence test turns them on again for itself.
        vip->pi_AutoFades = 0;
    }
    ProjektInfo* Clip() { return FindClipProjekt(PK_VIP); }
    static std::string Starts(SampleInfo* t)
    {
        // Each object adds "start-end" and a space, so expected strings end in a space and an
        // empty track gives an empty string.
        std::string s;
        for (PlayListEntry* o : ListItems<PlayListEntry>(t->si_Objects))
            s += std::to_string(o->pl_Start) + "-" + std::to_string(o->pl_End) + " ";
        return s;
    }
    int32_t Tracks(ProjektInfo* p)
    {
        // Counts the nodes of the list instead of reading pi_Mode, so a track missing from the
        // list is noticed.
        int32_t n = 0;
        for (SampleInfo* t : ListItems<SampleInfo>(p->pi_Samples)) {
            (void)t;
            ++n;
        }
        return n;
    }
};

TEST_F(VipRangeEditsTest, CopyCutsObjectsAtTheRangeEdgesWithTheirSourcePositions)
{
    PlayListEntry* o = Object(Track(0), 1000, 3000, 5000);
    o->pl_FadeIn = 1500;
    o->pl_FadeOut = 400;
    o->pl_OrigPos = 1000;
    Object(Track(1), 1800, 2200, 100);
    Object(Track(2), 4000, 5000);  // outside the range
    SetRange(vip, 1500, 2500, 0, 3);
    ASSERT_EQ(CopyVipRangeToClip(vip, 0), 1);
    ProjektInfo* clip = Clip();
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(clip->pi_Length, 1000);
    PlayListEntry* c = ListFirst<PlayListEntry>(&GetProjektSample(clip, 0)->si_Objects);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->pl_Start, 0);
    EXPECT_EQ(c->pl_End, 1000);
    // The range starts 500 frames into the object, so source start and recorded position both move
    // on by 500: 5000 to 5500 and 1000 to 1500.
    EXPECT_EQ(c->pl_SrcStart, 5500);
    EXPECT_EQ(c->pl_SrcEnd, 6500);
    EXPECT_EQ(c->pl_OrigPos, 1500);
    EXPECT_EQ(c->pl_FadeIn, 1000) << "the fade-in is cut to the new length";
    // The object's own end at 3000 lies beyond the range, so its fade-out is not part of the copy.
    EXPECT_EQ(c->pl_FadeOut, 0);
    EXPECT_EQ(Starts(GetProjektSample(clip, 1)), "300-700 ");
    EXPECT_EQ(GetProjektSample(clip, 2)->si_ObjectCount, 0);
    EXPECT_EQ(Track(0)->si_ObjectCount, 1) << "a copy leaves the VIP alone";
    EXPECT_EQ(CheckVipInvariants(), "");
}

TEST_F(VipRangeEditsTest, DeleteOnSomeTracksClosesTheGapThereOnly)
{
    Object(Track(0), 0, 1000);
    Object(Track(0), 5000, 6000);
    Object(Track(2), 5000, 6000);
    StoreMarker(vip, 1, 0);
    // StoreMarker takes the position from the range, so the range is moved to 7000 first.
    vip->pi_RangeInfo.ri_Left = 7000;
    vip->pi_RangeInfo.ri_Right = 7000;
    StoreMarker(vip, 2, 0);
    const int32_t length = vip->pi_Length;
    SetRange(vip, 500, 2500, 0, 1);
    // The second argument chooses whole tracks, here off; the third closes the gap, where 0 would
    // leave silence.
    ASSERT_EQ(DeleteVipRange(vip, 0, 1), 1);
    // 2000 frames go: the first object loses its part from 500 on, and the second moves from 5000
    // to 3000.
    EXPECT_EQ(Starts(Track(0)), "0-500 3000-4000 ");
    EXPECT_EQ(Starts(Track(2)), "5000-6000 ") << "a track outside the span stays";
    // Length and markers belong to the whole VIP, so they stay as long as some track keeps its
    // timing.
    EXPECT_EQ(vip->pi_Length, length);
    ASSERT_EQ(vip->pi_MarkerCount, 2);
    EXPECT_EQ(FromNode<PlayListEntry>(ListTailPred(&vip->pi_Markers))->pl_Left, 7000);
    EXPECT_EQ(vip->pi_RangeInfo.ri_Right, vip->pi_RangeInfo.ri_Left);
    EXPECT_EQ(CheckVipInvariants(), "");
}

TEST_F(VipRangeEditsTest, DeleteOnEveryTrackShortensTheVipAndMovesMarkers)
{
    Object(Track(1), 5000, 6000);
    vip->pi_RangeInfo.ri_Left = vip->pi_RangeInfo.ri_Right = 7000;
    StoreMarker(vip, 2, 0);
    const int32_t length = vip->pi_Length;
    // The span takes in all four tracks, so time itself is removed: the length drops by 2000 and
    // the marker moves from 7000 to 5000.
    SetRange(vip, 1000, 3000, 0, 3);
    ASSERT_EQ(DeleteVipRange(vip, 0, 1), 1);
    EXPECT_EQ(Starts(Track(1)), "3000-4000 ");
    EXPECT_EQ(vip->pi_Length, length - 2000);
    EXPECT_EQ(ListFirst<PlayListEntry>(&vip->pi_Markers)->pl_Left, 5000);
}

TEST_F(VipRangeEditsTest, SilenceCutsBothEdgesAndCrossfadesThem)
{
    vip->pi_AutoFades = 1;
    Settings.CrossFadeTime = 10;  // 441 frames
    Object(Track(0), 0, 10000);
    SetRange(vip, 2000, 4000, 0, 0);
    ASSERT_EQ(DeleteVipRange(vip, 0, 0), 1);
    ASSERT_EQ(Track(0)->si_ObjectCount, 2);
    PlayListEntry* left = At(Track(0), 0);
    PlayListEntry* right = At(Track(0), 1);
    // Each side reaches 441 / 2 = 220 frames into the silenced stretch: the left object ends at
    // 2220 and the right one starts at 3780.
    EXPECT_EQ(left->pl_End, 2000 + 441 / 2);
    EXPECT_EQ(left->pl_FadeOut, 441);
    EXPECT_EQ(right->pl_Start, 4000 - 441 / 2);
    EXPECT_EQ(right->pl_FadeIn, 441);
    EXPECT_EQ(CheckVipInvariants(), "");
}

TEST_F(VipRangeEditsTest, OverwriteReplacesTheStretchOnPairedTracksOnly)
{
    Object(Track(0), 0, 1000, 0);
    // A mono VIP's clip holds a pair of tracks: tracks 0 and 1 go into it.
    SetRange(vip, 0, 1000, 0, 1);
    ASSERT_EQ(CopyVipRangeToClip(vip, 0), 1);
    Object(Track(0), 4000, 8000, 2000);
    Object(Track(1), 4000, 8000, 2000);
    Object(Track(2), 4000, 8000, 2000);
    vip->pi_RangeInfo.ri_Left = vip->pi_RangeInfo.ri_Right = 5000;
    StoreMarker(vip, 1, 0);
    // The range names track 0 alone, but the clip's track count decides how many tracks are
    // written.
    SetRange(vip, 5500, 5500, 0, 0);
    ASSERT_EQ(PasteVipClip(vip, 0, 0), 1);
    // The clip's 1000 frames replace 5500 to 6500, and the object from 4000 to 8000 is split
    // around them.
    EXPECT_EQ(Starts(Track(0)), "0-1000 4000-5500 5500-6500 6500-8000 ");
    EXPECT_EQ(Starts(Track(1)), "4000-5500 6500-8000 ") << "the empty clip track clears the stretch";
    EXPECT_EQ(Starts(Track(2)), "4000-8000 ") << "a track without a clip track stays";
    // Overwriting moves nothing in time, so the marker stays, while the range grows to cover the
    // pasted stretch.
    EXPECT_EQ(ListFirst<PlayListEntry>(&vip->pi_Markers)->pl_Left, 5000);
    EXPECT_EQ(vip->pi_RangeInfo.ri_Right, 6500);
    EXPECT_EQ(CheckVipInvariants(), "");
}

TEST_F(VipRangeEditsTest, InsertPasteMovesLaterObjectsRight)
{
    Object(Track(0), 0, 1000, 0);
    Object(Track(1), 200, 300, 0);
    SetRange(vip, 0, 1000, 0, 1);
    ASSERT_EQ(CopyVipRangeToClip(vip, 0), 1);
    SetRange(vip, 500, 500, 0, 3);
    ASSERT_EQ(PasteVipClip(vip, 0, 1), 1);
    // The object is split at 500 and its second half moves right by the clip length, 1000. On
    // track 1 the object ends before 500 and stays, and its copy lands at 500 + 200 = 700.
    EXPECT_EQ(Starts(Track(0)), "0-500 500-1500 1500-2000 ");
    EXPECT_EQ(Starts(Track(1)), "200-300 700-800 ");
    EXPECT_EQ(CheckVipInvariants(), "");
}

TEST_F(VipRangeEditsTest, ATwoTrackClipAtTheLastTrackPastesItsFirstTrackOnly)
{
    Object(Track(0), 0, 1000, 0);
    Object(Track(1), 0, 500, 0);
    SetRange(vip, 0, 1000, 0, 1);
    ASSERT_EQ(CopyVipRangeToClip(vip, 0), 1);
    // Track 3 is the last one, so the clip's second track has no target, and the paste adds no
    // track for it.
    SetRange(vip, 2000, 2000, 3, 3);
    ASSERT_EQ(PasteVipClip(vip, 0, 1), 1);
    EXPECT_EQ(Starts(Track(3)), "2000-3000 ");
    EXPECT_EQ(Tracks(vip), 4);
}

TEST_F(VipRangeEditsTest, ObjectPasteRepeatsTheLastClipTrackAndGrowsTheVip)
{
    Object(Track(0), 100, 300, 0, OBJ_SELECTED);
    vip->pi_Length = 50000;
    ASSERT_EQ(CopyObjectsToClip(vip), 1);
    ProjektInfo* clip = Clip();
    ASSERT_NE(clip, nullptr);
    // Only the first clip track holds anything; drop the rest so that it is the last one.
    while (Tracks(clip) > 1) {
        SampleInfo* t = GetProjektSample(clip, Tracks(clip) - 1);
        // The track is unlinked and pi_Mode lowered before the sample is deleted, so the clip's
        // list and its track count still agree when it is pasted.
        RemoveNode(ToNode(t));
        --clip->pi_Mode;
        DeleteOneSample(clip, t);
    }
    // The object is 200 frames long, so from 49900 it ends at 50100, past the VIP length of 50000.
    SetRange(vip, 49900, 49900, 0, 0);
    ASSERT_EQ(PasteObjects(vip), 1);
    for (int32_t i = 0; i < 4; ++i)
        EXPECT_NE(Starts(Track(i)).find("49900-50100"), std::string::npos) << "track " << i;
    EXPECT_EQ(vip->pi_Length, 50100) << "the VIP covers the pasted objects";
    // The range's right edge stops at 50000, the length from before the paste.
    EXPECT_EQ(vip->pi_RangeInfo.ri_Right, 50000);
    ProjektInfo* snapshot = ListFirst<ProjektInfo>(&vip->pi_UndoProjekts);
    ASSERT_NE(snapshot, nullptr);
    // Only the beginning of the undo name is compared; rfind from position 0 gives 0 just when the
    // name starts with that text.
    EXPECT_EQ(std::string(snapshot->pi_UndoName).rfind("Objekte einf\xC3\xBCgen", 0), 0u) << snapshot->pi_UndoName;
    EXPECT_EQ(CheckVipInvariants(), "");
}

TEST_F(VipRangeEditsTest, CutObjectsMovesThemWithTheirLocks)
{
    Object(Track(0), 100, 300, 0, OBJ_SELECTED);
    Object(Track(1), 200, 900, 0, OBJ_SELECTED);
    Object(Track(1), 1000, 1200, 0);
    // Undo snapshots hold locks of their own; without them the count shows the move.
    Settings.UndoFlags &= ~kUndoFlagVip;
    // Read after the objects exist and before the cut: an equal count afterwards means the locks
    // went along with the objects into the clip.
    const int32_t users = Source()->si_Users;
    ASSERT_EQ(CutObjectsToClip(vip), 1);
    EXPECT_EQ(Source()->si_Users, users);
    EXPECT_EQ(Starts(Track(1)), "1000-1200 ");
    // Clip positions count from the leftmost selected object, at 100, across all tracks, so
    // 200-900 on track 1 becomes 100-800.
    EXPECT_EQ(Starts(GetProjektSample(Clip(), 0)), "0-200 ");
    EXPECT_EQ(Starts(GetProjektSample(Clip(), 1)), "100-800 ");
    EXPECT_EQ(CheckVipInvariants(), "");
}

TEST_F(VipRangeEditsTest, WholeTracksCoveringTheVipAreNeverDeleted)
{
    SetRange(vip, 0, 100, 0, 3);
    EXPECT_EQ(DeleteVipRange(vip, 1, 1), 0);
    EXPECT_EQ(CutVipRangeToClip(vip, 1, 1), 0);
    EXPECT_TRUE(ui.Shown("Komplette Spuren können nicht gelöscht oder ausgeschnitten werden!"));
    EXPECT_EQ(Tracks(vip), 4);
}

TEST_F(VipRangeEditsTest, CutAndPasteWholeTracks)
{
    Object(Track(2), 100, 200, 0);
    Object(Track(3), 300, 400, 0);
    // Whole-track edits go by the track span, so an empty time range is enough.
    SetRange(vip, 0, 0, 2, 3);
    ASSERT_EQ(CutVipRangeToClip(vip, 1, 1), 1);
    EXPECT_EQ(Tracks(vip), 2);
    SetRange(vip, 0, 0, 0, 0);
    ASSERT_EQ(PasteVipClip(vip, 1, 1), 1);
    ASSERT_EQ(Tracks(vip), 4);
    EXPECT_EQ(Starts(Track(0)), "100-200 ");
    EXPECT_EQ(Starts(Track(1)), "300-400 ");
    // The former track 0 now stands third, and its label index has to follow its new place.
    EXPECT_EQ(Track(2)->si_LabelIndex, 2);
    EXPECT_EQ(CheckVipInvariants(), "");
}

TEST_F(VipRangeEditsTest, InsertedTracksKeepMonoTracksInPairs)
{
    Object(Track(1), 100, 200, 0);
    SetRange(vip, 0, 0, 1, 1);
    // With 1 as second argument the selected track is copied, objects included; 4 tracks + 1 copy
    // + 1 empty track make 6.
    ASSERT_EQ(InsertTracks(vip, 1, 0), 1);
    // One copy of track 1 below it, and one empty track more to make the count even.
    ASSERT_EQ(Tracks(vip), 6);
    EXPECT_EQ(Starts(Track(2)), "100-200 ");
    // Left and right must alternate from track 0 on, including the tracks pushed down by the
    // insertion.
    for (int32_t i = 0; i < 6; ++i)
        EXPECT_EQ(Track(i)->si_Flags & (MEM_LEFT | MEM_RIGHT), i % 2 ? MEM_RIGHT : MEM_LEFT) << i;
    ASSERT_EQ(InsertTracks(vip, 0, 1), 1);
    EXPECT_EQ(Tracks(vip), 8) << "a stereo track is two mono tracks";
    EXPECT_EQ(CheckVipInvariants(), "");
}

TEST_F(VipRangeEditsTest, SoloMarksTheOtherTracksMuted)
{
    Track(1)->si_TrackFlags |= 0x4;
    Track(2)->si_TrackFlags |= 0x10;
    // The update works out bit 0x10 anew from bit 0x4: while track 1 has 0x4, the others get 0x10.
    // Once no track has 0x4, it is cleared everywhere, even on track 2 where it was set
    // beforehand.
    UpdateTrackPairsAndSolo(vip);
    EXPECT_EQ(Track(0)->si_TrackFlags & 0x10, 0x10u);
    EXPECT_EQ(Track(1)->si_TrackFlags & 0x10, 0u);
    Track(1)->si_TrackFlags &= ~0x4u;
    UpdateTrackPairsAndSolo(vip);
    for (int32_t i = 0; i < 4; ++i)
        EXPECT_EQ(Track(i)->si_TrackFlags & 0x10, 0u);
}

TEST_F(VipRangeEditsTest, PasteRefusesWithoutAClip)
{
    // Nothing has been copied in this test, so both kinds of paste must return 0.
    EXPECT_EQ(PasteVipClip(vip, 0, 1), 0);
    EXPECT_EQ(PasteObjects(vip), 0);
    EXPECT_TRUE(ui.Shown("Es ist kein Clip vorhanden!"));
}

} // namespace
