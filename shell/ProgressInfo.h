// The record through which a background job's worker thread and its progress dialog talk.
//
// A long job (copying, converting or writing an audio file) runs on a worker thread while the
// GUI thread shows the modal progress dialog (shell/ui/dialogs/ProgressDlg.h). They share one
// ProgressInfo and no lock: every field is an atomic 32-bit word (the job pointer an atomic
// pointer), written with release and read with acquire ordering. Each field has one writer:
// the worker writes the range, position, percentage, ProgressChanged = 1, the result and
// ProgressDone; the dialog writes ProgressCancelled and clears ProgressChanged. Two orders
// matter and hold by that ordering: the percentage is stored before ProgressChanged is set, and
// ProgressResult before ProgressDone, so a dialog that sees the flag sees the value behind it.
//
// The worker: reads its job with ProgressGetJob, sets the range, then advances the position,
// polls ProgressIsCancelled between steps (stopping early when it is set), and always ends with
// ProgressSetDone(result).
#pragma once

#include <atomic>
#include <cstdint>

// Lock-free words, so neither side can ever wait on the other.
static_assert(std::atomic<uint32_t>::is_always_lock_free);
static_assert(std::atomic<int32_t>::is_always_lock_free);
static_assert(std::atomic<void*>::is_always_lock_free);

struct ProgressInfo {
    std::atomic<uint32_t> ProgressChanged{0}; // the percentage moved since the dialog took it
    std::atomic<uint32_t> ProgressPercent{0}; // 0..100
    std::atomic<uint32_t> ProgressLow{0};
    std::atomic<uint32_t> ProgressHigh{100};
    std::atomic<uint32_t> ProgressPos{0};
    std::atomic<void*> ProgressJob{nullptr};  // the caller's job description, not owned
    std::atomic<uint32_t> ProgressCancelled{0};
    std::atomic<uint32_t> ProgressDone{0};
    std::atomic<int32_t> ProgressResult{0};

    // Worker side.
    // Sets the range (low < high); the percentage is not recomputed.
    void ProgressSetRange(uint32_t low, uint32_t high);
    // Moves to pos; a position outside the range changes nothing. Sets ProgressChanged only
    // when the whole percentage changed.
    void ProgressSetPos(uint32_t pos);
    void ProgressAdvance(uint32_t delta);
    // Stores the result, then marks the job done.
    void ProgressSetDone(int32_t result);
    uint32_t ProgressIsCancelled() const;
    void* ProgressGetJob() const;

    // Dialog side.
    void ProgressCancel();
    void ProgressSetJob(void* job);
    uint32_t ProgressIsChanged() const;
    // The percentage; clears ProgressChanged.
    uint32_t ProgressTakePercent();
    uint32_t ProgressIsDone() const;
    // The worker's result once it is done, else 0.
    int32_t ProgressGetResult() const;
};

// The percentage of pos within [low, high], rounded down, without overflow for any 32-bit
// values (0 for an empty or reversed range).
uint32_t ProgressPercentOf(uint32_t low, uint32_t high, uint32_t pos);
