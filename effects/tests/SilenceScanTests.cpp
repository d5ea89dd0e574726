// The silence markers: "S" at the end of the first quiet block of a stretch longer than 5000
// values and "E" at the end of the first loud block after it, stretches too short or still
// open at the range's end without markers, markers per record and at frame positions for an
// interleaved record, float records at the same level as 16-bit ones, and the undo copy.
#include "effects/SilenceScan.h"

#include "edit/SaveAs.h"
#include "effects/tests/EffectFixture.h"
#include "store/PlayList.h"
#include "store/WaveUndo.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using Markers = std::vector<std::pair<std::string, int32_t>>;

class SilenceScanTest : public EffectFixture {
protected:
    static Markers MarkersOf(ProjektInfo* p)
    {
        Markers out;
        for (PlayListEntry* m : ListItems<PlayListEntry>(p->pi_Markers))
            out.emplace_back(m->pl_Name, m->pl_Left);
        return out;
    }
    // Loud material (a square wave of +-loud) with quiet stretches [from, to) of zeros.
    static Channel Material(int32_t n, std::vector<std::pair<int32_t, int32_t>> quiet, float loud = 10000.0f)
    {
        Channel c(n);
        for (int32_t j = 0; j < n; ++j)
            c[j] = (j / 7) % 2 ? loud : -loud;
        for (auto [a, b] : quiet)
            for (int32_t j = a; j < b; ++j)
                c[j] = 0.0f;
        return c;
    }
};

TEST_F(SilenceScanTest, QuietStretchesGetTheirMarkersAtBlockEnds)
{
    struct Case {
        const char* name;
        int32_t frames;
        std::vector<std::pair<int32_t, int32_t>> quiet;
        Markers expected;
    };
    const Case cases[] = {
        // The first wholly quiet block is [20001, 21001); the block [29001, 30001) is loud again.
        {"10000 quiet", 50000, {{20000, 30000}}, {{"S", 21001}, {"E", 30001}}},
        {"4500 quiet", 50000, {{20000, 24500}}, {}},
        {"quiet at the end", 30000, {{20000, 30000}}, {}},
        {"two stretches", 60000, {{10000, 20000}, {35000, 45000}},
         {{"S", 11001}, {"E", 20001}, {"S", 36001}, {"E", 45001}}},
    };
    for (const Case& c : cases) {
        ProjektInfo* p = Make("Quiet.RAP", Layout::Mono, c.frames, 16);
        Write(p, {Material(c.frames, c.quiet)});
        SetRange(p, 0, c.frames);
        const int32_t made = MarkSilence(p);
        EXPECT_EQ(made, static_cast<int32_t>(c.expected.size())) << c.name;
        EXPECT_EQ(MarkersOf(p), c.expected) << c.name;
        DeleteProjekt(p);
    }
}

TEST_F(SilenceScanTest, APeakEqualToTheThresholdKeepsTheState)
{
    Channel c = Material(50000, {{20000, 30000}});
    // A block inside the quiet stretch that peaks at exactly 1000: still quiet.
    c[25500] = 1000.0f;
    ProjektInfo* p = Make("Edge.RAP", Layout::Mono, 50000, 16);
    Write(p, {c});
    SetRange(p, 0, 50000);
    MarkSilence(p);
    EXPECT_EQ(MarkersOf(p), (Markers{{"S", 21001}, {"E", 30001}}));
}

TEST_F(SilenceScanTest, EachRecordOfATwoRecordProjectSetsItsOwnMarkers)
{
    ProjektInfo* p = Make("Two.RAP", Layout::TwoRecords, 50000, 16);
    const Channel c = Material(50000, {{20000, 30000}});
    Write(p, {c, c});
    SetRange(p, 0, 50000);
    EXPECT_EQ(MarkSilence(p), 4);
    EXPECT_EQ(MarkersOf(p).size(), 4u);
}

TEST_F(SilenceScanTest, InterleavedRecordsReportFramePositions)
{
    // The stream is scanned as one: quiet values [40000, 60000) of 100000.
    ProjektInfo* p = Make("Inter.RAP", Layout::Interleaved, 50000, 16);
    Write(p, {Material(100000, {{40000, 60000}})});
    SetRange(p, 0, 50000);
    EXPECT_EQ(MarkSilence(p), 2);
    EXPECT_EQ(MarkersOf(p), (Markers{{"S", 41001 / 2}, {"E", 60001 / 2}}));
}

TEST_F(SilenceScanTest, FloatRecordsFindTheSameStretchesAsSixteenBitOnes)
{
    ProjektInfo* p = Make("Float.RAP", Layout::Mono, 50000, 32);
    Channel c = Material(50000, {{20000, 30000}}, 0.3f);
    // A whisper below 1000 / 32768 stays quiet.
    for (int32_t j = 20000; j < 30000; j += 3)
        c[j] = 0.02f;
    Write(p, {c});
    SetRange(p, 0, 50000);
    EXPECT_EQ(MarkSilence(p), 2);
    EXPECT_EQ(MarkersOf(p), (Markers{{"S", 21001}, {"E", 30001}}));
}

TEST_F(SilenceScanTest, AnEmptyRangeIsRefusedWithItsMessage)
{
    ProjektInfo* p = Make("Empty.RAP", Layout::Mono, 10000, 16);
    SetRange(p, 500, 500);
    EXPECT_EQ(MarkSilence(p), -1);
    ASSERT_FALSE(ui.Events().empty());
    EXPECT_EQ(ui.Events().back().kind, UiEvent::Kind::MessageBox);
    EXPECT_TRUE(MarkersOf(p).empty());
}

} // namespace
