// How late the virtual output gives buffers back in real-time pace: a ring of four 10 ms
// buffers kept full the way the engine keeps it (each returned buffer is written again at
// once), 1000 returns; a buffer's lateness is the moment its MM_WOM_DONE reaches the pumping
// thread minus the moment its last frame was due (start + n x 10 ms). Reported as counters
// median_ms, p99_ms and worst_ms.
//
// The second benchmark measures the round trip of one buffer in fast pace (write, consume,
// notify, pump): the driver's own overhead per buffer.
#include "platform/Driver.h"
#include "platform/VirtualDevices.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Ring {
    HWAVEOUT handle = nullptr;
    std::vector<std::vector<char>> data;
    std::vector<std::unique_ptr<WAVEHDR>> headers;
    std::vector<Clock::time_point> returns;
    int target = 0;
    int written = 0;
};

void OnMessage(const DriverMessage& m, void* context)
{
    auto* ring = static_cast<Ring*>(context);
    if (m.dm_Message != MM_WOM_DONE)
        return;
    ring->returns.push_back(Clock::now());
    if (ring->written < ring->target) {
        DLLwaveOutWrite(nullptr, ring->handle, reinterpret_cast<WAVEHDR*>(m.dm_LParam), sizeof(WAVEHDR));
        ++ring->written;
    }
}

Ring OpenRing(VirtualPace pace, int buffers, uint32_t frames, uint32_t rate)
{
    DriverShutdown();
    ResetVirtualDevices();
    DriverInit(DriverInitVirtualOnly);
    VirtualWaveOutConfig(0).pace = pace;
    WAVEFORMATEX format = MakePcmFormat(2, rate, 16);
    Ring ring;
    DLLwaveOutOpen(nullptr, &ring.handle, static_cast<uint32_t>(VirtualWaveOutDevice(0)), &format, nullptr, 0,
                   CALLBACK_WINDOW);
    for (int i = 0; i < buffers; ++i) {
        ring.data.emplace_back(frames * 4, 0);
        auto h = std::make_unique<WAVEHDR>();
        h->lpData = ring.data.back().data();
        h->dwBufferLength = frames * 4;
        DLLwaveOutPrepareHeader(nullptr, ring.handle, h.get(), sizeof(WAVEHDR));
        ring.headers.push_back(std::move(h));
    }
    return ring;
}

void CloseRing(Ring& ring)
{
    DLLwaveOutReset(nullptr, ring.handle);
    while (PumpDriverMessages() > 0) {
    }
    DLLwaveOutClose(nullptr, ring.handle);
    SetDriverMessageHandler(nullptr, nullptr);
    DriverShutdown();
}

void BM_VirtualOutputLateness(benchmark::State& state)
{
    constexpr int Returns = 1000;
    constexpr uint32_t Rate = 44100;
    constexpr uint32_t Frames = Rate / 100; // 10 ms
    for (auto _ : state) {
        Ring ring = OpenRing(VirtualPace::RealTime, 4, Frames, Rate);
        ring.target = Returns;
        SetDriverMessageHandler(&OnMessage, &ring);
        DLLwaveOutPause(nullptr, ring.handle);
        for (auto& h : ring.headers) {
            DLLwaveOutWrite(nullptr, ring.handle, h.get(), sizeof(WAVEHDR));
            ++ring.written;
        }
        Clock::time_point start = Clock::now();
        DLLwaveOutRestart(nullptr, ring.handle);
        while (ring.returns.size() < static_cast<size_t>(Returns)) {
            WaitDriverMessages(50);
            PumpDriverMessages();
        }
        std::vector<double> late;
        for (int i = 0; i < Returns; ++i) {
            auto due = start + std::chrono::microseconds(static_cast<int64_t>(i + 1) * Frames * 1000000 / Rate);
            late.push_back(std::chrono::duration<double, std::milli>(ring.returns[i] - due).count());
        }
        CloseRing(ring);
        std::sort(late.begin(), late.end());
        state.counters["median_ms"] = late[late.size() / 2];
        state.counters["p99_ms"] = late[late.size() * 99 / 100];
        state.counters["worst_ms"] = late.back();
        state.counters["earliest_ms"] = late.front();
    }
}
BENCHMARK(BM_VirtualOutputLateness)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_VirtualOutputFastRoundTrip(benchmark::State& state)
{
    Ring ring = OpenRing(VirtualPace::Fast, 1, 441, 44100);
    ring.target = 0;
    SetDriverMessageHandler(&OnMessage, &ring);
    for (auto _ : state) {
        size_t before = ring.returns.size();
        DLLwaveOutWrite(nullptr, ring.handle, ring.headers[0].get(), sizeof(WAVEHDR));
        while (ring.returns.size() == before) {
            WaitDriverMessages(50);
            PumpDriverMessages();
        }
    }
    CloseRing(ring);
}
BENCHMARK(BM_VirtualOutputFastRoundTrip)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
