// The message queue between device threads and the GUI thread.
//
// Any thread posts (several device threads at once), one thread pumps. A bounded ring after
// Vyukov's MPMC queue: every slot carries a sequence number, producers claim a slot with one
// compare-and-swap on the tail, nobody takes a lock and nothing is allocated, so the audio
// callbacks can post safely. The GUI learns of new messages through the wake hook, which runs
// only when the queue turns from "nothing pending" to "something pending".
#include "platform/Driver.h"

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace {

constexpr size_t QueueSize = 8192; // power of two
// MIDI input may only fill the queue up to here, so a flood of controller data never takes
// the room that buffer notifications need.
constexpr size_t MidiHeadroom = QueueSize * 3 / 4;

struct Slot {
    std::atomic<size_t> sequence;
    DriverMessage message;
};

struct Queue {
    std::array<Slot, QueueSize> slots;
    alignas(64) std::atomic<size_t> tail{0};
    alignas(64) std::atomic<size_t> head{0};
    Queue()
    {
        for (size_t i = 0; i < QueueSize; ++i)
            slots[i].sequence.store(i, std::memory_order_relaxed);
    }
};

Queue& TheQueue()
{
    static Queue queue;
    return queue;
}

std::atomic<bool> g_WakePending{false};

// Handler and hook: installed on the GUI thread, read by posting threads (hook) and the pump.
std::mutex g_HookMutex;
DriverMessageHandler g_Handler = nullptr;
void* g_HandlerContext = nullptr;
std::atomic<DriverWakeHook> g_WakeHook{nullptr};
std::atomic<void*> g_WakeContext{nullptr};

// Wakes WaitDriverMessages (tests and benchmarks wait without a GUI loop). Posters touch the
// mutex only while someone waits, so with a GUI loop an audio callback never takes it.
std::mutex g_WaitMutex;
std::condition_variable g_WaitSignal;
std::atomic<int> g_Waiters{0};

bool TryPush(const DriverMessage& message, size_t limit)
{
    Queue& q = TheQueue();
    size_t pos = q.tail.load(std::memory_order_relaxed);
    for (;;) {
        if (pos - q.head.load(std::memory_order_acquire) >= limit)
            return false;
        Slot& slot = q.slots[pos & (QueueSize - 1)];
        size_t seq = slot.sequence.load(std::memory_order_acquire);
        intptr_t diff = static_cast<intptr_t>(seq) - static_cast<intptr_t>(pos);
        if (diff == 0) {
            if (q.tail.compare_exchange_weak(pos, pos + 1, std::memory_order_relaxed)) {
                slot.message = message;
                slot.sequence.store(pos + 1, std::memory_order_release);
                return true;
            }
        } else if (diff < 0) {
            return false; // full
        } else {
            pos = q.tail.load(std::memory_order_relaxed);
        }
    }
}

bool TryPop(DriverMessage& message)
{
    Queue& q = TheQueue();
    size_t pos = q.head.load(std::memory_order_relaxed);
    Slot& slot = q.slots[pos & (QueueSize - 1)];
    size_t seq = slot.sequence.load(std::memory_order_acquire);
    if (static_cast<intptr_t>(seq) - static_cast<intptr_t>(pos + 1) < 0)
        return false; // empty (or the producer of this slot has not finished writing)
    message = slot.message;
    slot.sequence.store(pos + QueueSize, std::memory_order_release);
    q.head.store(pos + 1, std::memory_order_release);
    return true;
}

void Wake()
{
    // The GUI hears once per batch: its pump clears the flag before draining.
    if (!g_WakePending.exchange(true, std::memory_order_acq_rel))
        if (DriverWakeHook hook = g_WakeHook.load(std::memory_order_acquire))
            hook(g_WakeContext.load(std::memory_order_acquire));
    // Pairs with the fence in WaitDriverMessages: either the waiter sees the message or we
    // see the waiter.
    std::atomic_thread_fence(std::memory_order_seq_cst);
    if (g_Waiters.load(std::memory_order_relaxed) > 0) {
        {
            std::lock_guard<std::mutex> lock(g_WaitMutex);
        }
        g_WaitSignal.notify_all();
    }
}

// The messages a pump of one kind took out of the queue and kept for the next whole pump, in
// their order; only the pumping thread touches them, the count is read by waiters.
std::deque<DriverMessage> g_Kept;
std::atomic<size_t> g_KeptCount{0};

bool QueueEmpty()
{
    Queue& q = TheQueue();
    return g_KeptCount.load(std::memory_order_acquire) == 0 &&
           q.head.load(std::memory_order_acquire) == q.tail.load(std::memory_order_acquire);
}

void Deliver(const DriverMessage& message)
{
    DriverMessageHandler handler;
    void* context;
    {
        std::lock_guard<std::mutex> lock(g_HookMutex);
        handler = g_Handler;
        context = g_HandlerContext;
    }
    if (handler)
        handler(message, context);
}

} // namespace

int PostDriverMessage(const DriverMessage& message)
{
    bool isMidi = message.dm_Message == MM_MIM_DATA || message.dm_Message == MM_SMPTE_TIME ||
                  message.dm_Message == MM_SMPTE_STOPPED;
    if (isMidi) {
        if (!TryPush(message, MidiHeadroom))
            return 0;
    } else {
        // A buffer notification must never be lost: the engine counts its buffers back. The
        // queue only fills when the GUI stops pumping; wait (briefly) for room then.
        int tries = 0;
        while (!TryPush(message, QueueSize)) {
            Wake();
            if (++tries > 2000)
                return 0;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    Wake();
    return 1;
}

void SetDriverMessageHandler(DriverMessageHandler handler, void* context)
{
    std::lock_guard<std::mutex> lock(g_HookMutex);
    g_Handler = handler;
    g_HandlerContext = context;
}

void SetDriverWakeHook(DriverWakeHook hook, void* context)
{
    g_WakeContext.store(context, std::memory_order_release);
    g_WakeHook.store(hook, std::memory_order_release);
}

DriverMessageHandler InstalledDriverMessageHandler()
{
    std::lock_guard<std::mutex> lock(g_HookMutex);
    return g_Handler;
}

DriverWakeHook InstalledDriverWakeHook()
{
    return g_WakeHook.load(std::memory_order_acquire);
}

int PumpDriverMessages()
{
    // Clear the flag first: a message posted while we drain wakes the GUI once more, so none
    // is left waiting without a wake-up.
    g_WakePending.store(false, std::memory_order_release);
    // Only what was queued when the pump began: a device that refills each buffer the moment
    // its handler queues it again would otherwise hold the pump, and with it the GUI's loop,
    // for as long as it keeps up. What comes meanwhile has woken the GUI for the next pump.
    // A nested pump may take part of this batch; the head then passes the end sooner.
    Queue& q = TheQueue();
    const size_t end = q.tail.load(std::memory_order_acquire);
    int delivered = 0;
    DriverMessage message;
    // What a pump of one kind kept came before anything still queued.
    while (!g_Kept.empty()) {
        message = g_Kept.front();
        g_Kept.pop_front();
        g_KeptCount.store(g_Kept.size(), std::memory_order_release);
        Deliver(message);
        ++delivered;
    }
    while (static_cast<intptr_t>(end - q.head.load(std::memory_order_relaxed)) > 0 && TryPop(message)) {
        Deliver(message);
        ++delivered;
    }
    return delivered;
}

int PumpDriverMessagesOf(uint32_t kind)
{
    Queue& q = TheQueue();
    const size_t end = q.tail.load(std::memory_order_acquire);
    // The kept ones of this kind first, in their place among the kept.
    std::deque<DriverMessage> due;
    for (auto it = g_Kept.begin(); it != g_Kept.end();) {
        if (it->dm_Message == kind) {
            due.push_back(*it);
            it = g_Kept.erase(it);
        } else {
            ++it;
        }
    }
    DriverMessage message;
    while (static_cast<intptr_t>(end - q.head.load(std::memory_order_relaxed)) > 0 && TryPop(message)) {
        if (message.dm_Message == kind)
            due.push_back(message);
        else
            g_Kept.push_back(message);
    }
    g_KeptCount.store(g_Kept.size(), std::memory_order_release);
    // The kept ones wait for the next whole pump: a pump this one is nested in has used the wake
    // of their posting, so the GUI is woken once more.
    if (!g_Kept.empty())
        Wake();
    for (const DriverMessage& m : due)
        Deliver(m);
    return int(due.size());
}

int WaitDriverMessages(uint32_t timeoutMs)
{
    g_Waiters.fetch_add(1, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_seq_cst);
    int result;
    {
        std::unique_lock<std::mutex> lock(g_WaitMutex);
        result = g_WaitSignal.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                       [] { return !QueueEmpty(); })
                     ? 1
                     : 0;
    }
    g_Waiters.fetch_sub(1, std::memory_order_relaxed);
    return result;
}
