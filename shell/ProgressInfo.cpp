/*
 * Carries progress, cancellation and the result of a job between threads through atomics, without
 * a lock. The working side sets a range, reports positions and finally marks itself done; the
 * watching side polls for changes, takes the percentage and may ask for cancellation. Values are
 * stored before the flags that announce them, so a reader that sees a flag also sees its value.
 */
#include "shell/ProgressInfo.h"

namespace {
constexpr auto kRelease = std::memory_order_release;
constexpr auto kAcquire = std::memory_order_acquire;
} // namespace

uint32_t ProgressPercentOf(uint32_t low, uint32_t high, uint32_t pos)
{
    // An empty or reversed range gives 0, which also avoids dividing by zero. For low 100, high
    // 300 and pos 150 the result is 50 * 100 / 200 = 25.
    if (high <= low || pos < low)
        return 0;
    // 64-bit so that (pos - low) * 100 cannot overflow for any 32-bit position.
    return static_cast<uint32_t>(uint64_t(pos - low) * 100u / uint64_t(high - low));
}

void ProgressInfo::ProgressSetRange(uint32_t low, uint32_t high)
{
    ProgressLow.store(low, kRelease);
    ProgressHigh.store(high, kRelease);
}

void ProgressInfo::ProgressSetPos(uint32_t pos)
{
    const uint32_t low = ProgressLow.load(kAcquire);
    const uint32_t high = ProgressHigh.load(kAcquire);
    // A position outside the range is ignored, not clamped; the last valid one stays.
    if (pos < low || pos > high)
        return;
    ProgressPos.store(pos, kRelease);
    const uint32_t percent = ProgressPercentOf(low, high, pos);
    // The change flag rises only when the whole percentage differs, so many small steps cause few
    // updates.
    if (percent != ProgressPercent.load(kAcquire)) {
        ProgressPercent.store(percent, kRelease);
        ProgressChanged.store(1, kRelease);
    }
}

void ProgressInfo::ProgressAdvance(uint32_t delta)
{
    ProgressSetPos(ProgressPos.load(kAcquire) + delta);
}

void ProgressInfo::ProgressSetDone(int32_t result)
{
    ProgressResult.store(result, kRelease);
    ProgressDone.store(1, kRelease);
}

uint32_t ProgressInfo::ProgressIsCancelled() const
{
    return ProgressCancelled.load(kAcquire);
}

void* ProgressInfo::ProgressGetJob() const
{
    return ProgressJob.load(kAcquire);
}

void ProgressInfo::ProgressCancel()
{
    // This only records the request; the job has to poll ProgressIsCancelled and stop itself.
    ProgressCancelled.store(1, kRelease);
}

void ProgressInfo::ProgressSetJob(void* job)
{
    ProgressJob.store(job, kRelease);
}

uint32_t ProgressInfo::ProgressIsChanged() const
{
    return ProgressChanged.load(kAcquire);
}

uint32_t ProgressInfo::ProgressTakePercent()
{
    const uint32_t percent = ProgressPercent.load(kAcquire);
    ProgressChanged.store(0, kRelease);
    return percent;
}

uint32_t ProgressInfo::ProgressIsDone() const
{
    return ProgressDone.load(kAcquire);
}

int32_t ProgressInfo::ProgressGetResult() const
{
    // Done is read first: the result was stored before it.
    if (!ProgressDone.load(kAcquire))
        return 0;
    return ProgressResult.load(kAcquire);
}
