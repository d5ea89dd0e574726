// The queue that carries device notifications to the GUI thread: no message lost or
// reordered with several producers, one wake-up per batch, nested pumps keep the order.
#include "platform/Driver.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

struct Received {
    std::vector<DriverMessage> messages;
    int nestedPumps = 0;
};

void Collect(const DriverMessage& m, void* context)
{
    static_cast<Received*>(context)->messages.push_back(m);
}

class DriverMessagesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetDriverMessageHandler(&Collect, &got);
        PumpDriverMessages();
        got.messages.clear();
    }
    void TearDown() override
    {
        SetDriverWakeHook(nullptr, nullptr);
        PumpDriverMessages();
        SetDriverMessageHandler(nullptr, nullptr);
    }
    Received got;
};

TEST_F(DriverMessagesTest, ManyProducersLoseNothingAndKeepEachProducersOrder)
{
    constexpr int Producers = 4;
    constexpr int PerProducer = 20000; // more than the queue holds: producers must wait for room
    std::vector<std::thread> threads;
    for (int p = 0; p < Producers; ++p)
        threads.emplace_back([p] {
            for (int i = 0; i < PerProducer; ++i) {
                DriverMessage m;
                m.dm_Message = MM_WOM_DONE;
                m.dm_WParam = static_cast<uintptr_t>(p);
                m.dm_LParam = i;
                ASSERT_EQ(PostDriverMessage(m), 1);
            }
        });
    std::atomic<bool> done{false};
    std::thread joiner([&] {
        for (auto& t : threads)
            t.join();
        done = true;
    });
    while (!done || PumpDriverMessages() > 0)
        if (PumpDriverMessages() == 0)
            WaitDriverMessages(1);
    joiner.join();
    PumpDriverMessages();
    ASSERT_EQ(got.messages.size(), static_cast<size_t>(Producers * PerProducer));
    std::vector<intptr_t> next(Producers, 0);
    for (const DriverMessage& m : got.messages) {
        ASSERT_EQ(m.dm_LParam, next[m.dm_WParam]) << "producer " << m.dm_WParam;
        ++next[m.dm_WParam];
    }
}

TEST_F(DriverMessagesTest, WakeHookRunsOncePerBatchAndNestedPumpsKeepOrder)
{
    static std::atomic<int> wakes{0};
    wakes = 0;
    SetDriverWakeHook([](void*) { ++wakes; }, nullptr);
    for (int i = 0; i < 5; ++i) {
        DriverMessage m;
        m.dm_Message = MM_WIM_DATA;
        m.dm_LParam = i;
        PostDriverMessage(m);
    }
    EXPECT_EQ(wakes.load(), 1);
    EXPECT_EQ(WaitDriverMessages(0), 1);
    // The handler of the first message pumps again (as the engine's waits do): the rest
    // arrive inside it, still in order, and the outer pump finds nothing left.
    struct Nested {
        std::vector<intptr_t> order;
    } nested;
    SetDriverMessageHandler(
        [](const DriverMessage& m, void* c) {
            auto* n = static_cast<Nested*>(c);
            n->order.push_back(m.dm_LParam);
            if (m.dm_LParam == 0)
                PumpDriverMessages();
        },
        &nested);
    EXPECT_EQ(PumpDriverMessages(), 1);
    EXPECT_EQ(nested.order, (std::vector<intptr_t>{0, 1, 2, 3, 4}));
    DriverMessage m;
    PostDriverMessage(m);
    EXPECT_EQ(wakes.load(), 2);
    PumpDriverMessages();
    EXPECT_EQ(WaitDriverMessages(10), 0);
}

// A pump of the played buffers alone (a step waiting for the disk feeds playback) delivers them
// and keeps every other message: the next whole pump delivers the kept ones first, in the order
// they came, before what was queued meanwhile; a waiter sees the kept ones as pending, and the
// GUI is woken for them even when the pump that owned their wake-up is the one it ran inside.
TEST_F(DriverMessagesTest, APumpOfPlayedBuffersKeepsEverythingElseInItsOrder)
{
    static std::atomic<int> wakes{0};
    wakes = 0;
    SetDriverWakeHook([](void*) { ++wakes; }, nullptr);
    auto post = [](uint32_t kind, intptr_t n) {
        DriverMessage m;
        m.dm_Message = kind;
        m.dm_LParam = n;
        PostDriverMessage(m);
    };
    post(MM_WIM_DATA, 0);
    post(MM_WOM_DONE, 1);
    post(MM_MIM_DATA, 2);
    post(MM_WOM_DONE, 3);
    post(MM_WIM_DATA, 4);
    const int before = wakes.load();
    EXPECT_EQ(PumpDriverMessagesOf(MM_WOM_DONE), 2);
    ASSERT_EQ(got.messages.size(), 2u);
    EXPECT_EQ(got.messages[0].dm_LParam, 1);
    EXPECT_EQ(got.messages[1].dm_LParam, 3);
    EXPECT_EQ(WaitDriverMessages(0), 1) << "the kept ones are pending";
    EXPECT_GE(wakes.load(), before) << "woken for the kept ones";
    post(MM_WOM_DONE, 5);
    post(MM_WIM_DATA, 6);
    EXPECT_EQ(PumpDriverMessagesOf(MM_WOM_DONE), 1);
    got.messages.clear();
    EXPECT_EQ(PumpDriverMessages(), 4);
    std::vector<intptr_t> order;
    for (const DriverMessage& m : got.messages)
        order.push_back(m.dm_LParam);
    EXPECT_EQ(order, (std::vector<intptr_t>{0, 2, 4, 6}));
    EXPECT_EQ(WaitDriverMessages(0), 0);

    // Kept inside a whole pump's handler, after that pump took its wake-up: woken again.
    post(MM_WIM_DATA, 7);
    post(MM_WIM_DATA, 8);
    SetDriverMessageHandler(
        [](const DriverMessage& m, void* c) {
            static_cast<Received*>(c)->messages.push_back(m);
            if (m.dm_LParam == 7)
                PumpDriverMessagesOf(MM_WOM_DONE);
        },
        &got);
    got.messages.clear();
    const int inside = wakes.load();
    EXPECT_EQ(PumpDriverMessages(), 1);
    EXPECT_EQ(wakes.load(), inside + 1);
    EXPECT_EQ(PumpDriverMessages(), 1);
    ASSERT_EQ(got.messages.size(), 2u);
    EXPECT_EQ(got.messages[1].dm_LParam, 8);
}

// A device that keeps up refills each buffer the moment its handler queues it again, so a
// message arrives for each one handed out. A pump delivers only what was queued when it began
// and returns: the GUI's loop is never held by the device. The rest comes with the next pumps,
// in order. (The handler stops refilling after a while, so a pump that does not return on its
// own still ends.)
TEST_F(DriverMessagesTest, APumpReturnsWhileTheDeviceKeepsUp)
{
    struct Device {
        std::vector<intptr_t> order;
        intptr_t next = 3;
    } device;
    SetDriverMessageHandler(
        [](const DriverMessage& m, void* c) {
            auto* d = static_cast<Device*>(c);
            d->order.push_back(m.dm_LParam);
            if (d->next < 20000) {
                DriverMessage refilled;
                refilled.dm_Message = MM_WIM_DATA;
                refilled.dm_LParam = d->next++;
                PostDriverMessage(refilled);
            }
        },
        &device);
    for (intptr_t i = 0; i < 3; ++i) {
        DriverMessage m;
        m.dm_Message = MM_WIM_DATA;
        m.dm_LParam = i;
        PostDriverMessage(m);
    }
    EXPECT_EQ(PumpDriverMessages(), 3);
    EXPECT_EQ(device.order, (std::vector<intptr_t>{0, 1, 2}));
    EXPECT_EQ(WaitDriverMessages(0), 1) << "the refills wait for the next pump";
    EXPECT_EQ(PumpDriverMessages(), 3);
    EXPECT_EQ(device.order, (std::vector<intptr_t>{0, 1, 2, 3, 4, 5}));
    SetDriverMessageHandler(&Collect, &got);
}

TEST_F(DriverMessagesTest, MidiFloodLeavesRoomForBufferNotifications)
{
    DriverMessage midi;
    midi.dm_Message = MM_MIM_DATA;
    midi.dm_WParam = 0xF8;
    int accepted = 0;
    for (int i = 0; i < 10000; ++i)
        accepted += PostDriverMessage(midi);
    EXPECT_LT(accepted, 10000); // dropped, not blocking
    DriverMessage done;
    done.dm_Message = MM_WOM_DONE;
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(PostDriverMessage(done), 1);
    PumpDriverMessages();
    EXPECT_EQ(got.messages.size(), static_cast<size_t>(accepted + 100));
}

} // namespace
