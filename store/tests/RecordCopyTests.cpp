// The editing operations the store uses for channel copies and VIP snapshots.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "store/RecordCopy.h"
#include "platform/testing/TestUiBridge.h"
#include "store/PlayList.h"
#include "store/Projekt.h"
#include "store/SampleInfo.h"
#include "store/SampleOps.h"
#include "store/SystemBase.h"
#include "store/testing/StoreFixture.h"

namespace {

// Two projects for every test: a VIP with two tracks to edit, and a wave project with one channel
// whose sample the objects play.
class EditServicesTest : public StoreFixture {
protected:
    ProjektInfo* vip = nullptr;
    ProjektInfo* wave = nullptr;

    void SetUp() override
    {
        StoreFixture::SetUp();
        NewProjektInfo r{};
        r.np_Length = 100000;
        r.np_Bits = 16;
        r.np_Flags = MEM_RAM;
        r.np_Count = 2;
        r.np_Name = "Mix.VIP";
        r.np_Directory = folder.c_str();
        r.np_Kind = PK_VIP;
        r.np_SampleRate = 44100;
        r.np_FirstFlaggedTrack = 100;
        r.np_Template = 11; // tracks without flags, in the centre
        vip = CreateProjekt(&r);
        // The same request is used again with only name, kind and count changed, so length, bits,
        // rate and the other settings are equal in both projects.
        r.np_Name = "Src";
        r.np_Kind = PK_WAVE;
        r.np_Count = 1;
        wave = CreateProjekt(&r);
        ASSERT_NE(vip, nullptr);
        ASSERT_NE(wave, nullptr);
    }
    void TearDown() override
    {
        // The VIP goes first because its objects point to the sample of the wave project.
        DeleteProjekt(vip);
        DeleteProjekt(wave);
        StoreFixture::TearDown();
    }
    // Puts an object on a track that plays the wave sample from 1000 on, with a source range as
    // long as its track range: 150 to 400 plays 1000 to 1250. Each call locks the sample once
    // more, and the positions are filled in before the sorted insert.
    PlayListEntry* Object(SampleInfo* track, int32_t start, int32_t end, int32_t fadeIn, int32_t fadeOut)
    {
        PlayListEntry* o = CreatePlayListEntry(__FILE__, __LINE__);
        o->pl_Sample = LockSample(GetProjektSample(wave, 0));
        o->pl_SrcStart = 1000;
        o->pl_SrcEnd = 1000 + (end - start);
        o->pl_Start = start;
        o->pl_End = end;
        o->pl_FadeIn = fadeIn;
        o->pl_FadeOut = fadeOut;
        InsertObjectSorted(o, track);
        return o;
    }
};

TEST_F(EditServicesTest, CopiedObjectsAreClippedToTheWindowAndLockTheirSource)
{
    SampleInfo* from = GetProjektSample(vip, 0);
    SampleInfo* to = GetProjektSample(vip, 1);
    Object(from, 0, 100, 0, 0);        // before the window
    Object(from, 150, 400, 200, 40);   // starts before the window
    Object(from, 300, 350, 10, 10);    // inside
    Object(from, 450, 700, 10, 200);   // ends after the window
    Object(from, 600, 700, 0, 0);      // after the window
    SampleInfo* source = GetProjektSample(wave, 0);
    // One lock for each of the five objects above.
    EXPECT_EQ(source->si_Users, 5);

    // The window is 200 to 500, and positions in the target track count from its start. Three of
    // the five objects touch it, so the locks rise from 5 to 8.
    ASSERT_EQ(CopyTrackObjects(from, to, 200, 500), 1);
    EXPECT_EQ(to->si_ObjectCount, 3);
    EXPECT_EQ(source->si_Users, 8);
    struct Want { int32_t start, end, srcStart, srcEnd, fadeIn, fadeOut; };
    // First row: 150 to 400 loses 50 at the front, so the source starts at 1050 and 200 remain;
    // the fade-in of 200 fills them and leaves 0 for the fade-out. Last row: 450 to 700 is cut to
    // 50, the fade-in keeps 10 and the fade-out shrinks from 200 to the remaining 40.
    const Want want[] = {{0, 200, 1050, 1250, 200, 0}, {100, 150, 1000, 1050, 10, 10},
                         {250, 300, 1000, 1050, 10, 40}};
    int i = 0;
    for (PlayListEntry* o : ListItems<PlayListEntry>(to->si_Objects)) {
        SCOPED_TRACE(i);
        EXPECT_EQ(o->pl_Start, want[i].start);
        EXPECT_EQ(o->pl_End, want[i].end);
        EXPECT_EQ(o->pl_SrcStart, want[i].srcStart);
        EXPECT_EQ(o->pl_SrcEnd, want[i].srcEnd);
        EXPECT_EQ(o->pl_FadeIn, want[i].fadeIn);
        EXPECT_EQ(o->pl_FadeOut, want[i].fadeOut);
        // Clipping must shorten both ranges by the same amount, or the object would no longer
        // match its source.
        EXPECT_EQ(o->pl_End - o->pl_Start, o->pl_SrcEnd - o->pl_SrcStart);
        ++i;
    }
    // The first copy lost 50 at its front, 200 - 150, and that is the value kept here.
    EXPECT_EQ(ListFirst<PlayListEntry>(&to->si_Objects)->pl_OrigPos, 50);
}

TEST_F(EditServicesTest, MarkersStaySortedAndRangesCopyWithoutAll)
{
    // A marker is described as a range without length: left and right are the same position.
    auto marker = [&](int32_t pos, const char* name) {
        RangeEntryDesc d{pos, pos, 0, 0, name};
        return NewCursorEntry(vip, &d);
    };
    marker(500, "c");
    marker(100, "a");
    marker(500, "b"); // goes in front of the marker already at 500
    marker(900, "d");
    std::string order;
    for (PlayListEntry* m : ListItems<PlayListEntry>(vip->pi_Markers))
        order += m->pl_Name;
    EXPECT_EQ(order, "abcd");
    EXPECT_EQ(vip->pi_MarkerCount, 4);
    // The current marker is the one made last.
    EXPECT_STREQ(vip->pi_CurrentMarker->pl_Name, "d");

    RangeEntryDesc all{0, 100000, -30000, 30000, "All"};
    RangeEntryDesc verse{200, 400, -10, 10, "Strophe mit einem viel zu langen Namen"};
    NewRangeEntry(vip, &all);
    NewRangeEntry(vip, &verse);
    // The name given has 38 characters and is cut to 29.
    EXPECT_EQ(std::string(vip->pi_CurrentRange->pl_Name).size(), 29u);

    // The copied range moves by the window start: 200 to 400 becomes 100 to 300, while its lower
    // and upper bounds stay as they are.
    CopyRangeEntries(vip, wave, 100, 1000);
    // The markers at 100 and 500 are taken, the one at 900 lies on the open end and is not. The
    // first arrives at 100 - 100 = 0.
    CopyCursorEntries(vip, wave, 100, 900);
    ASSERT_EQ(wave->pi_RangeCount, 1);
    PlayListEntry* r = ListFirst<PlayListEntry>(&wave->pi_Ranges);
    EXPECT_EQ(r->pl_Left, 100);
    EXPECT_EQ(r->pl_Right, 300);
    EXPECT_EQ(r->pl_Bottom, -10);
    EXPECT_EQ(r->pl_Projekt, wave);
    EXPECT_EQ(wave->pi_MarkerCount, 3) << "a <= position < b";
    EXPECT_EQ(ListFirst<PlayListEntry>(&wave->pi_Markers)->pl_Left, 0);

    // Only projects of the two kinds own ranges and markers.
    ProjektInfo other{};
    other.pi_Kind = 5;
    RangeEntryDesc d{0, 0, 0, 0, "x"};
    // A refused kind gives back null and shows a message that contains the name of the function,
    // which is what the next check looks for.
    EXPECT_EQ(NewRangeEntry(&other, &d), nullptr);
    EXPECT_TRUE(ui.ShownContaining("NewRangeEntry"));
    EXPECT_EQ(NewCursorEntry(&other, &d), nullptr);
    EXPECT_TRUE(ui.ShownContaining("NewCursorEntry"));
}

TEST_F(EditServicesTest, CurvePointsCopyWithTheTrackSettings)
{
    SampleInfo* from = GetProjektSample(vip, 0);
    EXPECT_EQ(InsertRubberBandPoint(from, 10, 0, 0, 0, 0), nullptr) << "volume curve off";
    // The fifth argument picks the curve, 0 for volume and 1 for pan. A 2 is refused even with the
    // last argument at 1.
    EXPECT_EQ(InsertRubberBandPoint(from, 10, 0, 0, 2, 1), nullptr) << "no third curve";
    from->si_TrackFlags |= TF_VOLUMECURVE;
    from->si_Volume = 0;
    // Inserted out of order on purpose: the point at 100 must still come first in the list.
    InsertRubberBandPoint(from, 300, 100, 1, 0, 0);
    InsertRubberBandPoint(from, 100, -100, 0, 0, 0);
    // With 1 as the last argument the pan point is accepted, although the test has switched on
    // only the volume curve.
    PlayListEntry* pan = InsertRubberBandPoint(from, 200, 500, 0, 1, 1);
    from->si_Pan = 77;
    // A pan point keeps its value as the factor, while a volume point is scaled so that 0 gives
    // 1.0; -100 gives about 0.99695.
    EXPECT_DOUBLE_EQ(pan->pl_Factor, 500.0);
    EXPECT_NEAR(ListFirst<PlayListEntry>(&from->si_VolumeCurve)->pl_Factor, (-100 + 32768.1) / 32768.1, 1e-12);
    EXPECT_EQ(ListFirst<PlayListEntry>(&from->si_VolumeCurve)->pl_Left, 100);

    // Copies from track 0 to track 1 inside one project. The volume point at 100 lies before the
    // window and is dropped; the one at 300 lands at 300 - 150 = 150 and keeps its flag.
    CopyRubberBandsInRange(vip, vip, 150, 1000, 0, 1, 1);
    SampleInfo* to = GetProjektSample(vip, 1);
    EXPECT_EQ(to->si_VolumeCurveCount, 1);
    EXPECT_EQ(to->si_PanCurveCount, 1);
    EXPECT_EQ(ListFirst<PlayListEntry>(&to->si_VolumeCurve)->pl_Left, 150);
    EXPECT_EQ(ListFirst<PlayListEntry>(&to->si_VolumeCurve)->pl_Flags, 1u);
    EXPECT_EQ(to->si_TrackFlags, from->si_TrackFlags);
    EXPECT_EQ(to->si_Pan, 77);
}

// The CD marker flags are read off the marker records; markers copied into a VIP at a position
// keep their flags and ISRC but not their CD numbers, which the CD library gives anew.
TEST_F(EditServicesTest, CdMarkersAreCountedAndCopiedAtAPosition)
{
    const struct {
        int32_t at;
        uint32_t flags;
    } marks[] = {{100, CURSOR_CDTRACK}, {200, CURSOR_CDSUBINDEX}, {300, CURSOR_CDPAUSE}, {400, 0}};
    // The descriptor carries no flags, so they are written into the record afterwards. The 9 in
    // pl_Top stands for a CD number that must not turn up in the copy.
    for (const auto& m : marks) {
        const RangeEntryDesc desc{m.at, m.at, 0, 0, "m"};
        PlayListEntry* e = NewCursorEntry(wave, &desc);
        ASSERT_NE(e, nullptr);
        e->pl_Flags = m.flags;
        e->pl_Top = 9;
    }
    // The fourth marker has no CD flag and is not counted.
    EXPECT_EQ(CountCDMarkers(wave), 3);
    EXPECT_EQ(CountCDMarkers(nullptr), 0);
    PlayListEntry* first = ListFirst<PlayListEntry>(&wave->pi_Markers);
    EXPECT_EQ(IsCDTrackMarker(first), 1);
    EXPECT_EQ(IsCDSubIndexMarker(first), 0);
    EXPECT_EQ(IsCDPauseMarker(nullptr), 0);

    // Takes the markers from 150 to 350 and sets them down from 5000 on: 200 becomes 5000 + 50.
    // Those at 100 and 400 stay behind.
    CopyMarkersAt(wave, vip, 5000, 150, 350);
    ASSERT_EQ(vip->pi_MarkerCount, 2);
    PlayListEntry* sub = ListFirst<PlayListEntry>(&vip->pi_Markers);
    EXPECT_EQ(sub->pl_Left, 5050);
    EXPECT_EQ(IsCDSubIndexMarker(sub), 1);
    EXPECT_NE(sub->pl_Top, 9) << "CD numbers are not copied";
    EXPECT_EQ(IsCDPauseMarker(ListNext(sub)), 1);
    // The end of a VIP comes from its objects, so the markers just copied to 5050 and beyond do
    // not move it.
    EXPECT_EQ(GetVipEnd(vip), 0) << "no objects yet";
}

// A VIP is laid out for a CD when it has one track of two channels.
TEST_F(EditServicesTest, ACdVipHasOneStereoTrack)
{
    EXPECT_FALSE(IsCDTocVip(vip)) << "two tracks";
    EXPECT_FALSE(IsCDTocVip(wave));
    EXPECT_FALSE(IsCDTocVip(nullptr));
    NewProjektInfo r{};
    r.np_Length = 1000;
    r.np_Bits = 16;
    r.np_Flags = MEM_RAM;
    r.np_Count = 1;
    r.np_Name = "Disc.VIP";
    r.np_Directory = folder.c_str();
    r.np_Kind = PK_VIP;
    r.np_SampleRate = 44100;
    r.np_Template = 4; // one stereo track
    ProjektInfo* disc = CreateProjekt(&r);
    ASSERT_NE(disc, nullptr);
    EXPECT_TRUE(IsCDTocVip(disc));
    DeleteProjekt(disc);
}

} // namespace
