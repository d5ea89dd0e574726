/*
 * Checks the marker numbering on one VIP with track, subindex, pause and plain markers, first by a
 * direct call and then through the CD participant that the store notifies. One table holds both
 * the markers to make and the numbers expected. The results are compared with it in list order, so
 * its rows must stay in the order of the list.
 */
#include <gtest/gtest.h>

#include "cd/CDMarkers.h"
#include "store/RecordCopy.h"
#include "store/PlayList.h"
#include "store/Projekt.h"
#include "store/ProjektParticipants.h"
#include "store/testing/StoreFixture.h"

namespace {

class CDMarkerTest : public StoreFixture {};

TEST_F(CDMarkerTest, TracksAndSubindicesAreNumberedInListOrder)
{
    NewProjektInfo r{};
    r.np_Length = 1000;
    r.np_Bits = 16;
    r.np_Flags = MEM_RAM;
    r.np_Count = 1;
    r.np_Name = "CD.VIP";
    r.np_Directory = folder.c_str();
    r.np_Kind = PK_VIP;
    r.np_SampleRate = 44100;
    ProjektInfo* vip = CreateProjekt(&r);
    ASSERT_NE(vip, nullptr);
    struct M { int32_t pos; uint32_t flags; int32_t track, sub; };
    // Other markers keep the entry defaults (-30000 and 30000) in these fields.
    const M marks[] = {{0, CURSOR_CDTRACK, 1, -30000},   {10, CURSOR_CDSUBINDEX, 1, 1},
                       {20, CURSOR_CDSUBINDEX, 1, 2},    {30, 0, 30000, -30000},
                       {40, CURSOR_CDPAUSE, 30000, -30000}, {50, CURSOR_CDTRACK, 2, -30000},
                       {60, CURSOR_CDSUBINDEX, 2, 1}};
    for (const M& m : marks) {
        RangeEntryDesc d{m.pos, m.pos, 0, 0, "m"};
        // The kind is set only after the entry exists, so the numbers have to come from the
        // RenumberCDMarkers call below.
        NewCursorEntry(vip, &d)->pl_Flags = m.flags;
    }
    EXPECT_EQ(CountCDMarkers(vip), 6);
    // 7 is the whole list; CountCDMarkers leaves out the plain marker at 30 and gets 6.
    EXPECT_EQ(RenumberCDMarkers(vip), 7);
    int i = 0;
    for (PlayListEntry* m : ListItems<PlayListEntry>(vip->pi_Markers)) {
        EXPECT_EQ(m->pl_Top, marks[i].track) << i;
        EXPECT_EQ(m->pl_Bottom, marks[i].sub) << i;
        ++i;
    }
    EXPECT_EQ(IsCDTrackMarker(nullptr), 0);
    EXPECT_EQ(IsCDPauseMarker(ListFirst<PlayListEntry>(&vip->pi_Markers)), 0);

    // The video link: closing clears the open mark.
    vip->pi_VideoFlags |= kVideoOpen;
    CloseProjectVideo(vip);
    EXPECT_EQ(vip->pi_VideoFlags & kVideoOpen, 0u);
    EXPECT_EQ(vip->pi_VideoFlags, 24u);
    // Through the CD participant the store's marker changes renumber, and a deleted project's
    // video is closed.
    for (PlayListEntry* m : ListItems<PlayListEntry>(vip->pi_Markers))
        if (IsCDTrackMarker(m) || IsCDSubIndexMarker(m))
            m->pl_Top = -7;
    vip->pi_VideoFlags |= kVideoOpen;
    {
        // The -7 written above is in no row of the table, so the comparison below passes only if
        // the notification renumbered the markers. NotifyProjektDeleting only announces the
        // deletion; the project stays, and its list is still read afterwards.
        ScopedProjektParticipant cd{&CdProjektParticipant()};
        NotifyMarkersChanged(vip);
        NotifyProjektDeleting(vip);
    }
    i = 0;
    for (PlayListEntry* m : ListItems<PlayListEntry>(vip->pi_Markers)) {
        EXPECT_EQ(m->pl_Top, marks[i].track) << i;
        EXPECT_EQ(m->pl_Bottom, marks[i].sub) << i;
        ++i;
    }
    EXPECT_EQ(vip->pi_VideoFlags & kVideoOpen, 0u);
}

} // namespace
