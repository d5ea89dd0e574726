// Frames per second of a real-time plug-in chain on the mix buffer (ProcessChainBuffer): a
// stereo master chain of the swh amplifier (two instances, one per lane) and the swh
// Butterworth low-pass, on float and 16-bit stereo buffers of 1024 and 8000 frames. The path
// converts the buffer into the chain's float planes, runs the plug-ins and converts back; it
// allocates nothing. xRealTime is frames per second over 44100: how many such chains one core
// keeps up with at 44.1 kHz. Skipped (an error state) when the swh set is not installed.
#include <benchmark/benchmark.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/play/OutputUnits.h"
#include "engine/plugins/PlugInChain.h"
#include "store/Settings.h"

namespace {

int32_t NumberOf(const char* uri)
{
    for (int32_t n = 1; n < GetPlugInCount(); ++n)
        if (GetPlugInUri(n) == uri)
            return n;
    return 0;
}

template <typename S>
void RunChain(benchmark::State& state, int32_t resolution)
{
    StartPlugInHost();
    const int32_t amp = NumberOf("http://plugin.org.uk/swh-plugins/amp");
    const int32_t lowPass = NumberOf("http://plugin.org.uk/swh-plugins/buttlow_iir");
    if (!amp || !lowPass) {
        state.SkipWithError("the swh LV2 set is not installed");
        StopPlugInHost();
        return;
    }
    const int32_t saved = OutputResolution;
    OutputResolution = resolution;
    Settings.StudioBuffer = 8000;
    const int32_t frames = static_cast<int32_t>(state.range(0));
    DxChain* chain = nullptr;
    CreateEffectChain(&chain, nullptr, DX_REALTIME, DX_OWNER_MASTER);
    InsertPlugIn(chain, -1, amp - 1);
    InsertPlugIn(chain, 0, lowPass - 1);
    std::vector<S> buffer(static_cast<size_t>(2 * frames));
    for (size_t i = 0; i < buffer.size(); ++i)
        buffer[i] = static_cast<S>((resolution == 2 ? 0.5 : 16000.0) * std::sin(0.01 * static_cast<double>(i)));
    const int32_t bytes = static_cast<int32_t>(buffer.size() * sizeof(S));
    ProcessChainBuffer(buffer.data(), bytes, chain);  // starts the chain; passes unprocessed
    for (auto _ : state) {
        ProcessChainBuffer(buffer.data(), bytes, chain);
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetItemsProcessed(state.iterations() * frames);
    state.counters["xRealTime"] =
        benchmark::Counter(static_cast<double>(frames) / 44100.0, benchmark::Counter::kIsIterationInvariantRate);
    DestroyEffectChain(&chain, 0);
    OutputResolution = saved;
    StopPlugInHost();
}

void ChainFloat(benchmark::State& state)
{
    RunChain<float>(state, 2);
}
void Chain16(benchmark::State& state)
{
    RunChain<int16_t>(state, 1);
}

BENCHMARK(ChainFloat)->Arg(1024)->Arg(8000);
BENCHMARK(Chain16)->Arg(1024)->Arg(8000);

} // namespace

BENCHMARK_MAIN();
