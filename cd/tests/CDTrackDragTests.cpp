// Dragging a CD track of a VIP moves its objects with its track marker to the drop point: the
// tracks change order, nothing of the moved track stays behind, and the VIP keeps its length.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cd/CDMarkers.h"
#include "cd/tests/CDTestSupport.h"
#include "edit/testing/VipFixture.h"
#include "store/ProjektChangeBatch.h"
#include "store/testing/RecordingViews.h"

namespace {

class CDTrackDrag : public VipFixture {
protected:
    // (start, end, source start) of every object of the first track.
    std::vector<std::vector<int32_t>> Objects()
    {
        std::vector<std::vector<int32_t>> out;
        for (PlayListEntry* o : ListItems<PlayListEntry>(Track(0)->si_Objects))
            out.push_back({o->pl_Start, o->pl_End, o->pl_SrcStart});
        return out;
    }
    std::vector<std::string> TrackMarkers()
    {
        std::vector<std::string> out;
        for (PlayListEntry* m : ListItems<PlayListEntry>(vip->pi_Markers))
            if (m->pl_Flags & CURSOR_CDTRACK)
                out.push_back(std::string(m->pl_Name) + "@" + std::to_string(m->pl_Left));
        return out;
    }
};

TEST_F(CDTrackDrag, TheFirstTrackDroppedAtTheEndOfTheSecondSwapsThem)
{
    Object(Track(0), 0, 30000, 1000);
    Object(Track(0), 30000, 50000, 100000);
    AddMarker(vip, 0, CURSOR_CDTRACK, "A");
    AddMarker(vip, 30000, CURSOR_CDTRACK, "B");
    AddMarker(vip, 50000, CURSOR_CDTRACK, "C");
    ASSERT_EQ(BeginCDTrackDrag(vip, 100), 1);
    {
        // The cut, the paste and the markers put back are one step (the view's mouse release
        // begins it): each kind told once.
        RecordingProjektViews views;
        ScopedProjektViews useViews{views};
        {
            ProjektChangeBatch step;
            ASSERT_EQ(EndCDTrackDrag(vip, 50000), 1);
        }
        EXPECT_EQ(views.Count("MarkersChanged", vip), 1);
        for (const char* kind : {"ProjektChanged", "RangeChanged", "ObjectsChanged", "TitleChanged"})
            EXPECT_LE(views.Count(kind, vip), 1) << kind;
    }
    EXPECT_EQ(Objects(), (std::vector<std::vector<int32_t>>{{0, 20000, 100000}, {20000, 50000, 1000}}));
    EXPECT_EQ(TrackMarkers(), (std::vector<std::string>{"B@0", "A@20000", "C@50000"}));
    EXPECT_EQ(CheckVipInvariants(), "");
}

TEST_F(CDTrackDrag, ALaterTrackDroppedAtTheStartGoesFirst)
{
    Object(Track(0), 0, 30000, 1000);
    Object(Track(0), 30000, 50000, 100000);
    AddMarker(vip, 0, CURSOR_CDTRACK, "A");
    AddMarker(vip, 30000, CURSOR_CDTRACK, "B");
    AddMarker(vip, 50000, CURSOR_CDTRACK, "C");
    ASSERT_EQ(BeginCDTrackDrag(vip, 40000), 1);
    ASSERT_EQ(EndCDTrackDrag(vip, 0), 1);
    EXPECT_EQ(Objects(), (std::vector<std::vector<int32_t>>{{0, 20000, 100000}, {20000, 50000, 1000}}));
    EXPECT_EQ(TrackMarkers(), (std::vector<std::string>{"B@0", "A@20000", "C@50000"}));
    // A drop on the track's own start or inside it moves nothing, and ends the drag.
    ASSERT_EQ(BeginCDTrackDrag(vip, 100), 1);
    EXPECT_EQ(EndCDTrackDrag(vip, 0), 0);
    ASSERT_EQ(BeginCDTrackDrag(vip, 100), 1);
    EXPECT_EQ(EndCDTrackDrag(vip, 5000), 0);
    EXPECT_EQ(EndCDTrackDrag(vip, 50000), 0) << "the drag has ended";
    EXPECT_EQ(Objects(), (std::vector<std::vector<int32_t>>{{0, 20000, 100000}, {20000, 50000, 1000}}));
}

} // namespace
