// Range edges onto zero crossings: forward and back, mono and interleaved stereo (where only the
// left channel counts), from zero values, and with no crossing to find.
#include "effects/ZeroCrossings.h"

#include "edit/EditHooks.h"
#include "store/Projekt.h"
#include "store/SampleInfo.h"
#include "store/VPointer.h"
#include "store/testing/StoreFixture.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

using Span = std::pair<int32_t, int32_t>;

class ZeroCrossingTest : public StoreFixture {
protected:
    IEditWindows* savedWindows = nullptr;

    void SetUp() override
    {
        StoreFixture::SetUp();
        savedWindows = InstalledEditWindows();
        SetEditWindows(nullptr);
    }
    void TearDown() override
    {
        SetEditWindows(savedWindows);
        StoreFixture::TearDown();
    }

    // A 16-bit RAM wave project holding `values` (interleaved left/right for stereo).
    ProjektInfo* Wave(const std::vector<int>& values, bool stereo, int32_t kind = PK_WAVE)
    {
        NewProjektInfo r{};
        r.np_Length = static_cast<int32_t>(values.size()) / (stereo ? 2 : 1);
        r.np_Bits = 16;
        r.np_Flags = MEM_RAM | (stereo ? uint32_t(MEM_STEREO) : 0u);
        r.np_Count = 1;
        r.np_Name = "Zero.RAP";
        r.np_Directory = folder.c_str();
        r.np_Kind = kind;
        r.np_SampleRate = 44100;
        r.np_FirstFlaggedTrack = 100;
        ProjektInfo* p = CreateProjekt(&r);
        if (!p || kind != PK_WAVE)
            return p;
        SampleInfo* record = ListFirst<SampleInfo>(&p->pi_Samples);
        VPointer* vp = CreateSamplePointer(record, 0, VP_WRITE, VP_HERE, 0);
        for (int v : values)
            PutNextSample(vp, static_cast<float>(v));
        FreeVPointer(vp, VP_HERE);
        p->pi_RangeInfo.ri_StartChannel = p->pi_RangeInfo.ri_EndChannel = -1;
        return p;
    }
    static Span Run(ProjektInfo* p, Span range, int mode)
    {
        p->pi_RangeInfo.ri_Left = range.first;
        p->pi_RangeInfo.ri_Right = range.second;
        MoveRangeToZeroCrossing(p, mode);
        return {p->pi_RangeInfo.ri_Left, p->pi_RangeInfo.ri_Right};
    }
};

TEST_F(ZeroCrossingTest, EdgesLandOnTheFirstValueOfTheNewSignOrJustAfterTheOldChange)
{
    //                         0   1   2   3  4  5  6   7   8  9
    ProjektInfo* p = Wave({-5, -3, -1, 0, 0, 4, 7, -2, -6, 1}, false);
    ASSERT_NE(p, nullptr);
    const struct {
        int mode;
        Span before;
        Span after;
    } cases[] = {
        // Forward: a negative start moves to the first positive value (zeros do not count).
        {1, {0, 9}, {5, 9}},
        // From a zero value the first non-zero value counts.
        {1, {3, 9}, {5, 9}},
        {0, {0, 5}, {0, 7}},
        // Back: the first value after the sign change seen from the start.
        {3, {8, 9}, {7, 9}},
        {2, {0, 9}, {0, 7}},
        {2, {0, 7}, {0, 3}},
        // An end moved back below the start: the edges are ordered again.
        {2, {6, 7}, {3, 6}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Run(p, c.before, c.mode), c.after) << c.mode << " " << c.before.first << ".." << c.before.second;
}

TEST_F(ZeroCrossingTest, NoCrossingLeavesTheEdgeAtTheEndsOfTheProject)
{
    ProjektInfo* p = Wave({3, 3, 3, 3, 3, 3}, false);
    ASSERT_NE(p, nullptr);
    // Forward without a crossing: the last frame. Back without one: the start.
    EXPECT_EQ(Run(p, {1, 2}, 1), Span(2, 5));
    EXPECT_EQ(Run(p, {1, 4}, 2), Span(0, 1));
    // An end already at the project's end stays; a start at 0 stays.
    EXPECT_EQ(Run(p, {1, 6}, 0), Span(1, 6));
    EXPECT_EQ(Run(p, {0, 4}, 3), Span(0, 4));
}

TEST_F(ZeroCrossingTest, InterleavedStereoFollowsTheLeftChannelInFrames)
{
    // Left: -1 -1 2 2 -3; right always the opposite sign, so a right-channel test would differ.
    ProjektInfo* p = Wave({-1, 9, -1, 9, 2, -9, 2, -9, -3, 9}, true);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(Run(p, {0, 5}, 1), Span(2, 5));
    EXPECT_EQ(Run(p, {0, 2}, 0), Span(0, 4));
    EXPECT_EQ(Run(p, {0, 4}, 2), Span(0, 2));
}

TEST_F(ZeroCrossingTest, OnlyWaveProjectsWithALengthMove)
{
    ProjektInfo* vip = Wave({}, false, PK_VIP);
    ASSERT_NE(vip, nullptr);
    vip->pi_Length = 100;
    EXPECT_EQ(Run(vip, {10, 20}, 1), Span(10, 20));
    MoveRangeToZeroCrossing(nullptr, 1);
}

} // namespace
