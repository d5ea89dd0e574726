// Shared fixture of the driver tests: a driver with only the virtual devices, a message
// handler that records what arrives, and buffers with their headers.
#pragma once

#include "platform/Driver.h"
#include "platform/VirtualDevices.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

class DriverFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        DriverShutdown();
        ResetVirtualDevices();
        DriverInit(DriverInitVirtualOnly);
        SetDriverMessageHandler(&Record, this);
        PumpDriverMessages();
        received.clear();
    }

    void TearDown() override
    {
        DriverShutdown();
        PumpDriverMessages();
        SetDriverMessageHandler(nullptr, nullptr);
        ResetVirtualDevices();
    }

    static void Record(const DriverMessage& m, void* self)
    {
        auto* me = static_cast<DriverFixture*>(self);
        me->received.push_back(m);
        if (m.dm_Message == MM_MIM_DATA && m.dm_WParam == MidiTypeSpeedReport)
            me->speeds.push_back(m.dm_Value);
    }

    // Pumps until the condition holds or the time is up; returns the condition.
    bool PumpUntil(const std::function<bool()>& done, int timeoutMs = 5000)
    {
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            PumpDriverMessages();
            if (done())
                return true;
            if (std::chrono::steady_clock::now() > end)
                return false;
            WaitDriverMessages(5);
        }
    }

    // Pumps for a while, for checks that something does NOT arrive.
    void PumpFor(int ms)
    {
        PumpUntil([] { return false; }, ms);
    }

    size_t Count(uint32_t message) const
    {
        size_t n = 0;
        for (const DriverMessage& m : received)
            n += m.dm_Message == message;
        return n;
    }

    std::vector<WAVEHDR*> Headers(uint32_t message) const
    {
        std::vector<WAVEHDR*> list;
        for (const DriverMessage& m : received)
            if (m.dm_Message == message)
                list.push_back(reinterpret_cast<WAVEHDR*>(m.dm_LParam));
        return list;
    }

    std::vector<DriverMessage> received;
    std::vector<double> speeds;
    int window = 0; // its address is the window the devices report to
};

// A ring of buffers with headers, like an engine unit keeps.
struct TestBuffers {
    TestBuffers(int count, uint32_t bytes) : data(count), headers(count)
    {
        for (int i = 0; i < count; ++i) {
            data[i].assign(bytes, 0);
            headers[i] = std::make_unique<WAVEHDR>();
            headers[i]->lpData = reinterpret_cast<char*>(data[i].data());
            headers[i]->dwBufferLength = bytes;
            headers[i]->dwUser = static_cast<uintptr_t>(i);
        }
    }
    // Fills buffer i with a pattern that names it (16-bit samples).
    void Stamp(int i)
    {
        auto* s = reinterpret_cast<int16_t*>(data[i].data());
        for (size_t k = 0; k < data[i].size() / 2; ++k)
            s[k] = static_cast<int16_t>(i * 1000 + static_cast<int>(k % 1000));
    }
    WAVEHDR* operator[](int i) { return headers[i].get(); }
    int size() const { return static_cast<int>(headers.size()); }

    std::vector<std::vector<uint8_t>> data;
    std::vector<std::unique_ptr<WAVEHDR>> headers;
};
