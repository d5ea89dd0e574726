// How long the waveform of one stereo track view of 1600 pixels takes, by project length.
//
//   shell_bench_TrackRedraw (Release or RelWithDebInfo build)
//
// The view shows the whole project, so the drawing reads the overview level that holds about
// one peak per pixel (descending while more than 128 elements fall on a pixel): the time should
// hardly grow from one minute to twelve hours. A stereo project of twelve hours at 44.1 kHz
// has more values than a 32-bit position can count when interleaved, so the stereo track here
// is an L & R pair: two mono channel records, both drawn per iteration.
//
// Only the level the drawing reads holds data; the levels above it are declared with their
// lengths (the drawing never touches them at this zoom, and twelve hours of samples would not
// fit in memory). The zoomed-in cases (1 and 8 samples per pixel) read the samples of a real
// one-minute channel.
//
// What is measured is the column walk (ChooseWaveLevel and ComputeWaveColumns): reading the
// data through pointers and working out each column's line. Painting the 1600 lines into the
// back buffer is the same for every length.
#include <benchmark/benchmark.h>

#include "shell/WaveColumns.h"
#include "store/Prim.h"
#include "store/Projekt.h"
#include "store/SampleInfo.h"
#include "store/SampleOps.h"
#include "store/VPointer.h"

#include <cmath>
#include <memory>
#include <vector>

namespace {

constexpr int32_t kRate = 44100;
constexpr int32_t kWidth = 1600;

struct Store {
    bool up = InitPrim() != 0;
    ~Store()
    {
        if (up)
            ExitPrim();
    }
};

SampleInfo* RealRecord(int32_t length, int32_t level)
{
    static Store store;
    if (!store.up)
        return nullptr;
    NewProjektInfo r{};
    r.np_Length = length;
    r.np_Bits = 16;
    r.np_Flags = MEM_RAM;
    r.np_Count = 1;
    r.np_SampleRate = kRate;
    SampleInfo* s = CreateSample(&r, "", 0);
    if (!s)
        return nullptr;
    s->si_SubLevel = level;
    VPointer* p = CreateSamplePointer(s, 0, VP_WRITE, VP_HERE, 0);
    for (int32_t i = 0; i < length; ++i) {
        const double v = 32767.0 * std::sin(i * 0.001) * (0.5 + 0.5 * std::sin(i * 0.00001));
        PutNextSample(p, static_cast<float>(level > 0 ? std::fabs(v) : v));
    }
    FreeVPointer(p, VP_HERE);
    return s;
}

// One channel of `length` samples whose overview chain holds data only where a whole-project
// view of kWidth pixels reads.
struct Channel {
    std::vector<std::unique_ptr<SampleInfo>> declared;
    SampleInfo* top = nullptr;
    SampleInfo* real = nullptr;

    // zoomedIn: the samples themselves hold data (a short channel).
    explicit Channel(int64_t length, bool zoomedIn = false)
    {
        if (zoomedIn) {
            real = top = RealRecord(static_cast<int32_t>(length), 0);
            return;
        }
        int level = 0;
        int64_t n = length;
        while (n > int64_t(kWidth) * kOverviewRatio) {
            n /= kOverviewRatio;
            ++level;
        }
        real = RealRecord(static_cast<int32_t>(n), level);
        SampleInfo* below = real;
        for (int l = level - 1; l >= 0; --l) {
            auto s = std::make_unique<SampleInfo>();
            int64_t len = length;
            for (int k = 0; k < l; ++k)
                len /= kOverviewRatio;
            s->si_Length = static_cast<int32_t>(len);
            s->si_BytesPerSample = 2;
            s->si_Channels = 1;
            s->si_SubLevel = l;
            s->si_SubSample = below;
            below = s.get();
            declared.push_back(std::move(s));
        }
        top = below;
    }
    ~Channel()
    {
        if (real)
            DeleteSample(nullptr, real);
    }
};

TrackSectionView ViewOf(int32_t first, int32_t last)
{
    TrackSectionView v{};
    v.tsv_Left = 20;
    v.tsv_Top = 40;
    v.tsv_Width = kWidth;
    v.tsv_Height = 200;
    v.tsv_TopValue = 32767;
    v.tsv_BottomValue = -32768;
    v.tsv_FirstSample = first;
    v.tsv_LastSample = last;
    return v;
}

void DrawPair(benchmark::State& state, Channel& left, Channel& right, const TrackSectionView& view)
{
    if (!left.real || !right.real) {
        state.SkipWithError("no store");
        return;
    }
    const WaveBand band = ComputeWaveBand(&view, 0x1653);
    std::vector<WaveColumn> columns;
    columns.reserve(2 * (kWidth + 1));
    for (auto _ : state) {
        columns.clear();
        for (Channel* c : {&left, &right}) {
            TrackSectionView level;
            SampleInfo* record = ChooseWaveLevel(c->top, &view, &level);
            ComputeWaveColumns(record, &level, band, 1, 0, 0, 1.0, &columns);
        }
        benchmark::DoNotOptimize(columns.data());
    }
    state.counters["columns"] = static_cast<double>(columns.size());
}

void WholeProject(benchmark::State& state)
{
    const int64_t length = int64_t(state.range(0)) * kRate;
    Channel left(length), right(length);
    DrawPair(state, left, right, ViewOf(0, static_cast<int32_t>(length)));
}
BENCHMARK(WholeProject)->Name("WholeProject/seconds")->Arg(60)->Arg(2 * 3600)->Arg(12 * 3600)
    ->Unit(benchmark::kMicrosecond);

void ZoomedIn(benchmark::State& state)
{
    static Channel left(int64_t(60) * kRate, true), right(int64_t(60) * kRate, true);
    const int32_t first = 30 * kRate;
    DrawPair(state, left, right, ViewOf(first, first + kWidth * static_cast<int32_t>(state.range(0))));
}
BENCHMARK(ZoomedIn)->Name("ZoomedIn/samples_per_pixel")->Arg(1)->Arg(8)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
