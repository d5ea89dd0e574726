// The progress record shared by a background job's worker and its dialog.
#include "shell/ProgressInfo.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

// Checks the record through which a worker reports progress and a dialog polls it. The worker sets
// a range, advances the position and finally stores a result with done; the dialog looks at the
// changed flag, takes the percentage, which clears the flag, and reads the result once done is
// set.
TEST(ProgressInfo, InitialState)
{
    ProgressInfo p;
    EXPECT_EQ(p.ProgressLow.load(), 0u);
    EXPECT_EQ(p.ProgressHigh.load(), 100u);
    EXPECT_EQ(p.ProgressIsChanged(), 0u);
    EXPECT_EQ(p.ProgressIsDone(), 0u);
    EXPECT_EQ(p.ProgressIsCancelled(), 0u);
    EXPECT_EQ(p.ProgressGetJob(), nullptr);
}

TEST(ProgressInfo, PercentOfLargeRangesDoesNotOverflow)
{
    ProgressInfo p;
    p.ProgressSetRange(0, 1000000000);
    // The position times 100 is 50,000,000,000, more than 32 bits can hold.
    p.ProgressSetPos(500000000);
    EXPECT_EQ(p.ProgressTakePercent(), 50u);
    EXPECT_EQ(ProgressPercentOf(0, 0xFFFFFFFFu, 0xFFFFFFFEu), 99u);
    EXPECT_EQ(ProgressPercentOf(0, 0xFFFFFFFFu, 0xFFFFFFFFu), 100u);
    EXPECT_EQ(ProgressPercentOf(10, 20, 15), 50u);
    // An empty range gives 0 instead of dividing by its width of 0.
    EXPECT_EQ(ProgressPercentOf(10, 10, 10), 0u);
}

TEST(ProgressInfo, PositionsOutsideTheRangeAreIgnored)
{
    ProgressInfo p;
    p.ProgressSetRange(100, 200);
    p.ProgressSetPos(150);
    EXPECT_EQ(p.ProgressTakePercent(), 50u);
    // 99 and 201 lie just outside the two ends; the largest value must not wrap into the range.
    for (uint32_t pos : {0u, 99u, 201u, 0xFFFFFFFFu}) {
        p.ProgressSetPos(pos);
        EXPECT_EQ(p.ProgressPos.load(), 150u) << pos;
        EXPECT_EQ(p.ProgressIsChanged(), 0u) << pos;
        EXPECT_EQ(p.ProgressPercent.load(), 50u) << pos;
    }
}

TEST(ProgressInfo, ChangedOnlyWhenTheWholePercentMoves)
{
    ProgressInfo p;
    p.ProgressSetRange(0, 1000);
    p.ProgressAdvance(5); // 0.5 %
    EXPECT_EQ(p.ProgressIsChanged(), 0u);
    EXPECT_EQ(p.ProgressPos.load(), 5u);
    p.ProgressAdvance(5); // 1 %
    EXPECT_EQ(p.ProgressIsChanged(), 1u);
    EXPECT_EQ(p.ProgressTakePercent(), 1u);
    EXPECT_EQ(p.ProgressIsChanged(), 0u);
    // 19 of 1000 is still 1 whole percent, so the flag stays clear.
    p.ProgressAdvance(9); // 1.9 %
    EXPECT_EQ(p.ProgressIsChanged(), 0u);
}

TEST(ProgressInfo, ResultOnlyOnceDone)
{
    ProgressInfo p;
    p.ProgressResult.store(7); // a result stored without done is not yet the job's
    EXPECT_EQ(p.ProgressGetResult(), 0);
    p.ProgressSetDone(-3);
    EXPECT_EQ(p.ProgressIsDone(), 1u);
    EXPECT_EQ(p.ProgressGetResult(), -3);
}

// A worker on another thread: the dialog side sees every percentage it takes in order, and the
// result that the worker stored before it said done.
TEST(ProgressInfo, WorkerAndDialogThreads)
{
    ProgressInfo p;
    int job = 42;
    p.ProgressSetJob(&job);
    std::thread worker([&p] {
        int* j = static_cast<int*>(p.ProgressGetJob());
        p.ProgressSetRange(0, 100000);
        for (uint32_t i = 0; i < 100000 && !p.ProgressIsCancelled(); ++i)
            p.ProgressAdvance(1);
        p.ProgressSetDone(*j);
    });
    uint32_t last = 0;
    while (!p.ProgressIsDone()) {
        if (p.ProgressIsChanged()) {
            uint32_t percent = p.ProgressTakePercent();
            // Percentages may be skipped when the worker is faster, but must not go back.
            EXPECT_GE(percent, last);
            EXPECT_LE(percent, 100u);
            last = percent;
        }
        std::this_thread::yield();
    }
    // Read before the join on purpose: seeing done must be enough to see the result.
    EXPECT_EQ(p.ProgressGetResult(), 42);
    worker.join();
    EXPECT_EQ(p.ProgressPercent.load(), 100u);
}

} // namespace
