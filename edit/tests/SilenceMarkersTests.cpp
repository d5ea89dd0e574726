// Markers after silence: a marker where loud sound ends a silent run longer than the minimum,
// none after a short run or a run reaching the range's end; too short a range says so.
#include "edit/SilenceMarkers.h"

#include "edit/testing/VipFixture.h"
#include "store/Overview.h"
#include "store/VPointer.h"

#include <string>
#include <utility>
#include <vector>

namespace {

class SilenceMarkersTest : public VipFixture {
protected:
    // Loud (10000) everywhere except the silent [from, to) stretches; then both overview levels.
    ProjektInfo* Take(int32_t length, std::vector<std::pair<int32_t, int32_t>> silent, int32_t bits = 16)
    {
        NewProjektInfo r{};
        r.np_Length = length;
        r.np_Bits = bits;
        r.np_Flags = MEM_RAM;
        r.np_Count = 1;
        r.np_Name = "Take";
        r.np_Directory = folder.c_str();
        r.np_Kind = PK_WAVE;
        r.np_SampleRate = 44100;
        ProjektInfo* p = CreateProjekt(&r);
        if (!p)
            return nullptr;
        SampleInfo* channel = GetProjektSample(p, 0);
        VPointer* vp = CreateSamplePointer(channel, 0, VP_WRITE, VP_HERE, 0);
        for (int32_t i = 0; i < length; ++i) {
            bool quiet = false;
            for (auto [a, b] : silent)
                quiet = quiet || (i >= a && i < b);
            PutNextSample(vp, quiet ? 0.0f : (bits == 16 ? 10000.0f : 0.3f));
        }
        FreeVPointer(vp, VP_HERE);
        BuildSubSamplesForRange(p, 0, length);
        p->pi_RangeInfo.ri_Left = 0;
        p->pi_RangeInfo.ri_Right = length;
        return p;
    }
    static std::vector<std::pair<std::string, int32_t>> Markers(ProjektInfo* p)
    {
        std::vector<std::pair<std::string, int32_t>> out;
        for (PlayListEntry* m : ListItems<PlayListEntry>(p->pi_Markers))
            out.emplace_back(m->pl_Name, m->pl_Left);
        return out;
    }
};

TEST_F(SilenceMarkersTest, MarkersFollowLongSilencesOnly)
{
    // Long silences end at 30000 and 70000; the one ending at 52000 is shorter than 100 ms
    // (4410 samples); the last runs to the end.
    ProjektInfo* p = Take(88200, {{10000, 30000}, {50000, 52000}, {60000, 70000}, {80000, 88200}});
    ASSERT_NE(p, nullptr);
    SilenceMarkerParams params;
    params.prefix = "Take";
    params.startNumber = 7;
    EXPECT_EQ(SilenceThresholdValue(p, -30), 1036);
    EXPECT_EQ(ScanSilenceForMarkers(p, params), 2);
    // Each marker stands just past the first loud value.
    using M = std::pair<std::string, int32_t>;
    EXPECT_EQ(Markers(p), (std::vector<M>{{"Take7", 30001}, {"Take8", 70001}}));
    EXPECT_TRUE(CheckVipInvariants().empty());

    // A silence must be longer than the minimum: 35 overview values are 4480 samples.
    ProjektInfo* q = Take(20000, {{1280, 1280 + 4480}});
    ASSERT_NE(q, nullptr);
    params.minMs = static_cast<int32_t>(4480 * 1000 / 44100) + 1; // 102 ms: 4498 samples > 4480
    EXPECT_EQ(ScanSilenceForMarkers(q, params), 0);
    params.minMs = 101;  // 4454 samples: the run of 4480 is longer
    EXPECT_EQ(ScanSilenceForMarkers(q, params), 1);
}

TEST_F(SilenceMarkersTest, ShortRangesSaySoOtherWidthsStayQuiet)
{
    ProjektInfo* p = Take(10000, {{0, 5000}});
    ASSERT_NE(p, nullptr);
    p->pi_RangeInfo.ri_Left = 100;
    p->pi_RangeInfo.ri_Right = 200;
    ui.ClearEvents();
    EXPECT_EQ(ScanSilenceForMarkers(p, SilenceMarkerParams{}), 0);
    EXPECT_EQ(ui.Events().size(), 1u);

    // 24-bit data: no markers and no message.
    ProjektInfo* deep = Take(10000, {{0, 5000}}, 24);
    ASSERT_NE(deep, nullptr);
    ui.ClearEvents();
    EXPECT_EQ(ScanSilenceForMarkers(deep, SilenceMarkerParams{}), 0);
    EXPECT_TRUE(ui.Events().empty());
    EXPECT_EQ(ScanSilenceForMarkers(vip, SilenceMarkerParams{}), 0);
}

} // namespace
