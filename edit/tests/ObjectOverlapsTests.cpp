// How overlapping objects of a track share time: cuts, crossfades and the effective fades
// that drawing and playback both read.
#include "store/ObjectOverlaps.h"

#include "store/PlayList.h"
#include "store/SampleInfo.h"

#include <gtest/gtest.h>

#include <deque>

namespace {

// A bare track with no project behind it. The list links point straight into the objects, so they
// are held in a deque, whose elements keep their addresses while it grows at the end; a vector
// would move them and break the list.
struct Track {
    SampleInfo track{};
    std::deque<PlayListEntry> objects;
    Track() { NewList(&track.si_Objects); }
    // Objects go to the tail in call order, without sorting, so the tests below add them by rising
    // start.
    PlayListEntry* Add(int32_t pos, int32_t end, int32_t fadeIn, int32_t fadeOut, uint32_t flags = 0)
    {
        PlayListEntry& o = objects.emplace_back();
        o = PlayListEntry{};
        o.pl_Pos = pos;
        o.pl_PosEnd = end;
        o.pl_FadeIn = fadeIn;
        o.pl_FadeOut = fadeOut;
        o.pl_ObjFlags = flags;
        AddTail(&track.si_Objects, ToNode(&o));
        return &o;
    }
};

TEST(ObjectOverlaps, SeparateObjectsKeepTheirOwnEndAndFades)
{
    Track t;
    PlayListEntry* a = t.Add(0, 1000, 100, 200);
    // Starts on the very frame where the first one ends. The end is exclusive, so touching objects
    // do not count as overlapping.
    PlayListEntry* b = t.Add(1000, 2000, 50, 60);
    ComputeObjectOverlaps(nullptr, &t.track);
    EXPECT_EQ(a->pl_EffEnd, 1000);
    EXPECT_EQ(a->pl_EffFadeIn, 100);
    EXPECT_EQ(a->pl_EffFadeOut, 200);
    EXPECT_EQ(b->pl_EffEnd, 2000);
    EXPECT_EQ(b->pl_EffFadeIn, 50);
    EXPECT_EQ(b->pl_EffFadeOut, 60);
}

TEST(ObjectOverlaps, WithoutCrossfadeTheFirstIsCutAndItsFadeOutShortened)
{
    Track t;
    PlayListEntry* a = t.Add(0, 1000, 0, 300);
    t.Add(800, 2000, 0, 0);
    ComputeObjectOverlaps(nullptr, &t.track);
    EXPECT_EQ(a->pl_EffEnd, 800);
    EXPECT_EQ(a->pl_EffFadeOut, 100); // 300 minus the 200 cut off

    Track u;
    // The cut takes 300 frames, more than the whole 150-frame fade-out, so the result stops at 0
    // instead of going to -150.
    PlayListEntry* c = u.Add(0, 1000, 0, 150);
    u.Add(700, 2000, 0, 0);
    ComputeObjectOverlaps(nullptr, &u.track);
    EXPECT_EQ(c->pl_EffEnd, 700);
    EXPECT_EQ(c->pl_EffFadeOut, 0);   // cut off entirely
}

TEST(ObjectOverlaps, AFadeInShorterThanTheOverlapKeepsItsLengthAndEndsThePreviousObject)
{
    Track t;
    PlayListEntry* a = t.Add(0, 1000, 0, 0);
    PlayListEntry* b = t.Add(600, 2000, 100, 0, OBJ_XFADEIN);
    ComputeObjectOverlaps(nullptr, &t.track);
    EXPECT_EQ(b->pl_EffFadeIn, 100);
    EXPECT_EQ(a->pl_EffFadeOut, 100);
    EXPECT_EQ(a->pl_EffEnd, 700);     // the crossfade ends where the fade-in ends
}

TEST(ObjectOverlaps, AFadeInLongerThanTheOverlapIsHeldToIt)
{
    Track t;
    PlayListEntry* a = t.Add(0, 1000, 0, 0);
    // The overlap runs from 600 to 1000. The fade-in of 900 is reduced to those 400 frames, and
    // 600 + 400 leaves the previous end where it was.
    PlayListEntry* b = t.Add(600, 2000, 900, 0, OBJ_XFADEIN);
    ComputeObjectOverlaps(nullptr, &t.track);
    EXPECT_EQ(b->pl_EffFadeIn, 400);
    EXPECT_EQ(a->pl_EffFadeOut, 400);
    EXPECT_EQ(a->pl_EffEnd, 1000);
}

TEST(ObjectOverlaps, FadeInLeavesRoomForTheFadeOut)
{
    Track t;
    // 800 + 500 frames of fades do not fit into 1000. The fade-out keeps its 500 and the fade-in
    // gets the rest.
    PlayListEntry* a = t.Add(0, 1000, 800, 500);
    ComputeObjectOverlaps(nullptr, &t.track);
    EXPECT_EQ(a->pl_EffFadeIn, 500);
    EXPECT_EQ(a->pl_EffFadeOut, 500);
}

TEST(ObjectOverlaps, ChainsOfCrossfadesAreResolvedFromTheBack)
{
    Track t;
    PlayListEntry* a = t.Add(0, 1000, 0, 0);
    PlayListEntry* b = t.Add(900, 2000, 50, 0, OBJ_XFADEIN);
    // The last pair overlaps by 200 frames, which limits this fade-in and becomes the middle
    // object's fade-out. The middle fade-in of 50 fits its own overlap of 100, so the first object
    // ends at 900 + 50.
    PlayListEntry* c = t.Add(1800, 3000, 500, 0, OBJ_XFADEIN);
    ComputeObjectOverlaps(nullptr, &t.track);
    EXPECT_EQ(c->pl_EffFadeIn, 200);
    EXPECT_EQ(b->pl_EffEnd, 2000);
    EXPECT_EQ(b->pl_EffFadeOut, 200);
    EXPECT_EQ(b->pl_EffFadeIn, 50);
    EXPECT_EQ(a->pl_EffEnd, 950);
    EXPECT_EQ(a->pl_EffFadeOut, 50);
}

TEST(ObjectOverlaps, EmptyAndMissingTracksAreLeftAlone)
{
    Track t;
    ComputeObjectOverlaps(nullptr, &t.track);
    ComputeObjectOverlaps(nullptr, nullptr);
    SUCCEED();
}

} // namespace
