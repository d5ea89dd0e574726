/*
 * Checks the allocator's byte counters per memory type and the message boxes it raises on bad
 * arguments. The tests snapshot the counters, make their calls and compare against the snapshot,
 * so they do not depend on the counters starting at zero. Boxes land in the fixture's UI bridge,
 * which the loops clear before a call whose single box they count.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstring>

#include "platform/testing/TestUiBridge.h"
#include "store/Alloc.h"

namespace {

// Returns a copy of the counters as a std::array, so a whole snapshot can be compared with one ==.
std::array<int64_t, MemTypeCount> Counters()
{
    std::array<int64_t, MemTypeCount> c{};
    for (int32_t t = 0; t < MemTypeCount; ++t)
        c[t] = GetMemTypeBytes(t);
    return c;
}

// ui is declared before use because members are built in order and destroyed in reverse: the
// bridge outlives the scope that refers to it. Each test gets a new fixture object and so starts
// with an empty event log.
class AllocTest : public ::testing::Test {
protected:
    TestUiBridge ui;
    ScopedUiBridge use{ui};
};

TEST_F(AllocTest, NonPositiveSizeIsRefusedWithoutTouchingCounters)
{
    // Covers zero, an ordinary negative and the lowest int32_t, whose negation does not fit the
    // type.
    for (int32_t bytes : {0, -5, INT32_MIN}) {
        for (int32_t type : {0, 8, 11, 12, 18}) {
            auto before = Counters();
            ui.ClearEvents();
            EXPECT_EQ(MyAllocGlobalPtr(bytes, type), nullptr) << bytes << " type " << type;
            EXPECT_EQ(Counters(), before);
            // An ASSERT, because the next line indexes the first box.
            ASSERT_EQ(ui.BoxTexts().size(), 1u);
            EXPECT_NE(ui.BoxTexts()[0].find("Negative memory allocation!"), std::string::npos);
        }
    }
}

TEST_F(AllocTest, CountersFollowAllocAndFreeOfEveryType)
{
    for (int32_t type = 0; type < MemTypeCount; ++type) {
        auto before = Counters();
        void* p = MyAllocGlobalPtr(100, type);
        ASSERT_NE(p, nullptr);
        auto during = Counters();
        // Compares all counters, not just the one used: for type 3, counter 3 must be up by 100
        // and the others unchanged, so bytes booked under a wrong type show up.
        for (int32_t t = 0; t < MemTypeCount; ++t)
            EXPECT_EQ(during[t], before[t] + (t == type ? 100 : 0)) << "type " << type;
        MyFreeGlobalPtr(p, 100, type);
        EXPECT_EQ(Counters(), before) << "type " << type;
    }
    EXPECT_TRUE(ui.Events().empty());
}

TEST_F(AllocTest, FreeingWithAnotherTypeMovesBothCountersApart)
{
    auto before = Counters();
    void* p = MyAllocGlobalPtr(100, MT_WorkBuffer);
    ASSERT_NE(p, nullptr);
    // The free books by the type it is passed, not by the one the block was allocated with:
    // MT_WorkBuffer stays 100 too high and MT_SampleMemory drops 100 too low.
    MyFreeGlobalPtr(p, 100, MT_SampleMemory);
    auto after = Counters();
    EXPECT_EQ(after[MT_WorkBuffer] - before[MT_WorkBuffer], 100);
    EXPECT_EQ(after[MT_SampleMemory] - before[MT_SampleMemory], -100);
    // The total must equal the sum over the types, in which the +100 and -100 cancel out.
    EXPECT_EQ(GetMemTotalBytes(), [&] {
        int64_t s = 0;
        for (int64_t v : after)
            s += v;
        return s;
    }());
    // The mistake the test made on purpose is undone by its mirror image, so the
    // counters that later tests (and their leak checks) start from stay true.
    void* q = MyAllocGlobalPtr(100, MT_SampleMemory);
    ASSERT_NE(q, nullptr);
    MyFreeGlobalPtr(q, 100, MT_WorkBuffer);
    EXPECT_EQ(Counters(), before);
}

TEST_F(AllocTest, ZeroFilledTypesReadAsZeros)
{
    // Make it likely that the heap hands back dirty memory: fill and free blocks first.
    constexpr int32_t size = 4096;
    // The dirtying is repeated for each type, since the previous round's block may have been
    // reused. It makes a missing zero fill likely to show, but cannot guarantee it.
    for (int32_t type = 0; type < MemTypeCount; ++type) {
        void* dirty = MyAllocGlobalPtr(size, MT_SampleMemory);
        ASSERT_NE(dirty, nullptr);
        std::memset(dirty, 0xA5, size);
        MyFreeGlobalPtr(dirty, size, MT_SampleMemory);

        auto* p = static_cast<unsigned char*>(MyAllocGlobalPtr(size, type));
        ASSERT_NE(p, nullptr);
        // Types outside the zeroed set promise nothing about their contents, so only size and
        // alignment are checked for them.
        if (MemTypeIsZeroed(type)) {
            for (int32_t i = 0; i < size; ++i)
                ASSERT_EQ(p[i], 0) << "type " << type << " byte " << i;
        }
        // Every block is writable over its whole size and aligned for SIMD sample data.
        std::memset(p, 0x5A, size);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u);
        MyFreeGlobalPtr(p, size, type);
    }
}

TEST(AllocZeroRule, ZeroedTypesAreExactlyTheListedOnes)
{
    const std::array<int32_t, 8> zeroed = {0, 5, 7, 8, 9, 10, 12, 13};
    // Runs one step past both ends, so -1 and MemTypeCount must also answer that they are not
    // zeroed.
    for (int32_t t = -1; t <= MemTypeCount; ++t) {
        bool listed = std::find(zeroed.begin(), zeroed.end(), t) != zeroed.end();
        EXPECT_EQ(MemTypeIsZeroed(t), listed) << t;
    }
}

TEST_F(AllocTest, BadTypeStillGivesTheBlockButCountsNothing)
{
    // One below the range, the first value above it, and one far outside.
    for (int32_t type : {-1, MemTypeCount, 1000}) {
        auto before = Counters();
        ui.ClearEvents();
        void* p = MyAllocGlobalPtr(64, type);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(Counters(), before);
        ASSERT_EQ(ui.BoxTexts().size(), 1u);
        EXPECT_NE(ui.BoxTexts()[0].find("Bad MemType"), std::string::npos);

        ui.ClearEvents();
        // Freed with the same bad type, so neither call is counted and the counters still match
        // the snapshot.
        MyFreeGlobalPtr(p, 64, type);
        EXPECT_EQ(Counters(), before);
        ASSERT_EQ(ui.BoxTexts().size(), 1u);
        EXPECT_NE(ui.BoxTexts()[0].find("Bad MemType"), std::string::npos);
    }
}

TEST_F(AllocTest, NegativeFreeIsRefusedAndFreesNothing)
{
    auto before = Counters();
    void* p = MyAllocGlobalPtr(32, MT_WorkBuffer);
    ASSERT_NE(p, nullptr);
    // The refused call must leave the counter at +32; booking the negative size would have moved
    // it to +64.
    MyFreeGlobalPtr(p, -32, MT_WorkBuffer);
    EXPECT_TRUE(ui.ShownContaining("Negative memory free!"));
    EXPECT_EQ(GetMemTypeBytes(MT_WorkBuffer), before[MT_WorkBuffer] + 32);
    // Still a live block: the real free works and balances the counter.
    static_cast<char*>(p)[31] = 1;
    MyFreeGlobalPtr(p, 32, MT_WorkBuffer);
    EXPECT_EQ(Counters(), before);
}

TEST_F(AllocTest, FreeingNullReportsAndLeavesTheCounterAlone)
{
    auto before = Counters();
    // The size is valid and only the pointer is null; had the free been booked, MT_SampleInfo
    // would have dropped by 100.
    MyFreeGlobalPtr(nullptr, 100, MT_SampleInfo);
    EXPECT_EQ(Counters(), before);
    ASSERT_EQ(ui.BoxTexts().size(), 1u);
    EXPECT_NE(ui.BoxTexts()[0].find("Negative memory deallocation!"), std::string::npos);
    // The mask strips the button bits from the style, leaving just the icon to compare.
    EXPECT_EQ(ui.Events()[0].style & MB_ICONMASK, MB_ICONERROR);
}

} // namespace
