// The rate converters and the time stretches on 10 minutes of 16-bit stereo at 44.1 kHz, file to
// file, beside sox (and rubberband, where installed) on the same file.
//
//   effects_bench_TimePitch (Release or RelWithDebInfo build)
//
// The source is one hard-disk wave project (an interleaved stereo WAV channel file, 106 MB)
// written once with a sine sweep and noise. A conversion makes a new hard-disk project and ends
// with every page written back; the sox run reads the same samples from a WAV and writes one.
// The stretches write 1.25 x 10 minutes into a hard-disk project. An hour-long source measures
// the peak resident memory of a block-wise conversion. The pitch shift by +3 semitones runs as
// the effect does, into a hard-disk project with its scratch room.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>
#include <sys/resource.h>
#include <unistd.h>

#include "platform/QuietUiBridge.h"
#include "effects/EffectLauncher.h"
#include "effects/PhaseVocoder.h"
#include "effects/PolyphaseResample.h"
#include "effects/ResampleKernels.h"
#include "effects/TimeStretch.h"
#include "engine/kernels/CpuInfo.h"
#include "platform/UiBridge.h"
#include "store/Internal.h"
#include "store/PageCache.h"
#include "store/Prim.h"
#include "store/Projekt.h"
#include "store/SampleInfo.h"
#include "store/Settings.h"
#include "store/VPointer.h"

namespace fs = std::filesystem;

namespace {

constexpr int32_t kRate = 44100;
constexpr int32_t kTenMinutes = kRate * 600;

QuietUiBridge gQuiet;

fs::path Folder()
{
    return fs::temp_directory_path() / ("zub_bench_timepitch_" + std::to_string(::getpid()));
}

std::string FolderText()
{
    return Folder().string() + "/";
}

void StartStore()
{
    static bool started = false;
    if (!started) {
        started = true;
        SetUiBridge(&gQuiet);
        InitPrim();
        fs::create_directories(Folder());
        std::snprintf(Settings.HDDirectory, SettingsPathMax, "%s", FolderText().c_str());
    }
}

// Each benchmark writes what it makes into a folder of its own, emptied as it starts: the store
// takes names without regard to case, so a file an earlier benchmark left (sox's "out.wav")
// would stop a later one's file of the same name (a conversion's "Out.WAV") from being placed.
// The shared folder keeps only the source and sox's copy of it.
std::string OwnFolder(const char* benchmark)
{
    StartStore();
    const fs::path dir = Folder() / benchmark;
    std::error_code ec;
    fs::remove_all(dir, ec);
    fs::create_directories(dir, ec);
    return dir.string() + "/";
}

ProjektInfo* MakeProject(const char* name, int32_t frames, bool fill, const std::string& folder = FolderText())
{
    StartStore();
    NewProjektInfo r{};
    r.np_Length = frames;
    r.np_Bits = 16;
    r.np_Flags = MEM_HD | MEM_STEREO | MEM_WAVEHEADER;
    r.np_Count = 1;
    r.np_Name = name;
    r.np_Directory = folder.c_str();
    r.np_Kind = PK_WAVE;
    r.np_SampleRate = kRate;
    r.np_FirstFlaggedTrack = 100;
    ProjektInfo* p = CreateProjekt(&r);
    if (!p || !fill)
        return p;
    SampleInfo* ch = ListFirst<SampleInfo>(&p->pi_Samples);
    VPointer* w = CreateVPointer(ch, 0, VP_WRITE | VP_REBUILD, 2, VP_HERE, 0);
    uint32_t x = 1;
    double phase = 0;
    for (int32_t i = 0; i < frames; ++i) {
        // A sweep from 20 Hz to 20 kHz every 10 seconds, with a little noise.
        const double t = (i % (10 * kRate)) / double(10 * kRate);
        phase += 2 * 3.14159265358979 * (20.0 * std::pow(1000.0, t)) / kRate;
        x = x * 1664525u + 1013904223u;
        const float v = static_cast<float>(12000 * std::sin(phase) + int16_t(x >> 16) / 64);
        PutNextSample(w, v);
        PutNextSample(w, -v);
    }
    FreeVPointer(w, VP_HERE);
    WriteAllPagesForProjekt(p);
    return p;
}

ProjektInfo* Source()
{
    static ProjektInfo* p = MakeProject("Ten.HDP", kTenMinutes, true);
    return p;
}

double Seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// User and system CPU seconds of this process (RUSAGE_SELF) or of its finished children
// (RUSAGE_CHILDREN): on a loaded machine the wall time of a run says little, so each conversion
// also reports the CPU time it took.
double CpuSeconds(int who)
{
    rusage u{};
    getrusage(who, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + 1e-6 * double(u.ru_utime.tv_usec + u.ru_stime.tv_usec);
}

void Convert(benchmark::State& state, int32_t taps, const std::string& folder)
{
    ProjektInfo* src = Source();
    if (!src) {
        state.SkipWithError("no source");
        return;
    }
    const double cpu0 = CpuSeconds(RUSAGE_SELF);
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        ProjektInfo* q = ResampleToNewProjekt(src, 48000.0 / kRate, "Out.HDP", folder.c_str(), taps, 48000);
        if (!q) {
            state.SkipWithError("conversion failed");
            break;
        }
        WriteAllPagesForProjekt(q);
        state.SetIterationTime(Seconds(t0));
        CloseAndDeleteProjekt(q);
    }
    state.counters["x_realtime"] = benchmark::Counter(600.0 * double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["cpu_s"] = (CpuSeconds(RUSAGE_SELF) - cpu0) / double(std::max<int64_t>(1, state.iterations()));
}

void BM_Polyphase44To48Quality3(benchmark::State& state)
{
    Convert(state, 64, OwnFolder(__func__));
}
BENCHMARK(BM_Polyphase44To48Quality3)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_Polyphase44To48Quality5(benchmark::State& state)
{
    Convert(state, 1024, OwnFolder(__func__));
}
BENCHMARK(BM_Polyphase44To48Quality5)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

// The source's samples as a WAV for sox (made once); empty when sox or the source is missing.
std::string SoxInput()
{
    static std::string made;
    if (!made.empty())
        return made;
    ProjektInfo* src = Source();
    SampleInfo* ch = src ? ListFirst<SampleInfo>(&src->pi_Samples) : nullptr;
    if (!ch || !ch->si_Extension || std::system("sox --version > /dev/null 2>&1") != 0)
        return {};
    const std::string in = FolderText() + "in.wav";
    std::vector<char> data(size_t(kTenMinutes) * 4);
    {
        VPointer* r = CreateVPointer(ch, 0, VP_READ, 2, VP_HERE, 0);
        auto* v = reinterpret_cast<int16_t*>(data.data());
        for (int64_t i = 0; i < int64_t{kTenMinutes} * 2; ++i)
            v[i] = static_cast<int16_t>(i + 1 < int64_t{kTenMinutes} * 2 ? GetNextSample(r) : PeekSample(r));
        FreeVPointer(r, VP_HERE);
        std::ofstream f(FolderText() + "in.raw", std::ios::binary);
        f.write(data.data(), std::streamsize(data.size()));
    }
    const std::string toWav = "sox -t raw -r 44100 -e signed -b 16 -c 2 " + FolderText() + "in.raw " + in;
    if (std::system(toWav.c_str()) != 0)
        return {};
    made = in;
    return made;
}

// sox on the same samples: its input WAV is the source's channel file.
void BM_SoxRateHigh(benchmark::State& state)
{
    const std::string in = SoxInput(), out = OwnFolder(__func__) + "out.wav";
    if (in.empty()) {
        state.SkipWithError("no sox or no source file");
        return;
    }
    const std::string cmd = "sox " + in + " -r 48000 " + out + " rate -h";
    const double cpu0 = CpuSeconds(RUSAGE_CHILDREN);
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        if (std::system(cmd.c_str()) != 0) {
            state.SkipWithError("sox failed");
            break;
        }
        state.SetIterationTime(Seconds(t0));
    }
    state.counters["x_realtime"] = benchmark::Counter(600.0 * double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["cpu_s"] = (CpuSeconds(RUSAGE_CHILDREN) - cpu0) / double(std::max<int64_t>(1, state.iterations()));
}
BENCHMARK(BM_SoxRateHigh)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// Qualities 3 and 5 with the AVX2/FMA kernels (where the processor runs them) and with the SSE2
// baseline, and sox `rate -h`, in turn for three rounds on the same samples. Prints every round's
// processor seconds and reports the medians and the ratios (sox's time / ours: above 1 we are
// faster); the wall clock of a loaded machine says little, so processor time is what counts here.
void BM_RateAgainstSox(benchmark::State& state)
{
    ProjektInfo* src = Source();
    const std::string folder = OwnFolder(__func__);
    const std::string in = SoxInput(), out = folder + "sox_rate.wav";
    if (!src || in.empty()) {
        state.SkipWithError("no sox or no source file");
        return;
    }
    const uint8_t machine = CpuAvx2Fma;
    auto ours = [&](int32_t taps, uint8_t avx2) {
        CpuAvx2Fma = avx2;
        const double c0 = CpuSeconds(RUSAGE_SELF);
        ProjektInfo* q = ResampleToNewProjekt(src, 48000.0 / kRate, "Out.HDP", folder.c_str(), taps, 48000);
        if (q) {
            WriteAllPagesForProjekt(q);
            CloseAndDeleteProjekt(q);
        }
        CpuAvx2Fma = machine;
        return q ? CpuSeconds(RUSAGE_SELF) - c0 : -1.0;
    };
    const std::string cmd = "sox " + in + " -r 48000 " + out + " rate -h";
    for (auto _ : state) {
        std::vector<double> q3, q3Base, q5, q5Base, sox;
        for (int round = 0; round < 3; ++round) {
            q3.push_back(ours(64, machine));
            q3Base.push_back(ours(64, 0));
            q5.push_back(ours(1024, machine));
            q5Base.push_back(ours(1024, 0));
            const double c0 = CpuSeconds(RUSAGE_CHILDREN);
            if (std::system(cmd.c_str()) != 0 || q3.back() < 0 || q5.back() < 0) {
                state.SkipWithError("a conversion failed");
                return;
            }
            sox.push_back(CpuSeconds(RUSAGE_CHILDREN) - c0);
            std::printf("round %d (cpu s): quality 3 %.3f (baseline %.3f), quality 5 %.3f (baseline %.3f), sox -h %.3f; "
                        "ratios q3 %.2f, q5 %.2f\n",
                        round + 1, q3.back(), q3Base.back(), q5.back(), q5Base.back(), sox.back(),
                        sox.back() / q3.back(), sox.back() / q5.back());
        }
        state.SetIterationTime(Median(q5));
        state.counters["avx2_fma"] = machine;
        state.counters["q3_cpu_s"] = Median(q3);
        state.counters["q5_cpu_s"] = Median(q5);
        state.counters["sox_cpu_s"] = Median(sox);
        state.counters["q3_ratio"] = Median(sox) / Median(q3);
        state.counters["q5_ratio"] = Median(sox) / Median(q5);
        state.counters["q3_ratio_baseline"] = Median(sox) / Median(q3Base);
        state.counters["q5_ratio_baseline"] = Median(sox) / Median(q5Base);
    }
}
BENCHMARK(BM_RateAgainstSox)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

// Passband ripple and stopband attenuation on a swept sine, 44.1 -> 48 kHz, in float: qualities
// 2 (filtered kernel, 32 taps), 3, 4 and 5 (polyphase, 64, 256 and 1024 taps per phase) beside
// sox's rate -q, -m, -h and -v on the same samples.
//
// The source is a linear sweep of amplitude 0.5 from 0 to 22.05 kHz over 8 seconds. The output
// is fitted window by window (2048 frames) with the sweep's own phase: the fitted level is the
// gain at the window's frequency, and what the fit leaves is the images of the sweep that the
// low-pass let through (at 44.1 kHz - f, folded to 3.9 kHz + f at 48 kHz). Ripple: max - min of
// the gain over 20 Hz .. 20 kHz. Stopband attenuation: the worst leftover below the sweep's
// level over windows at 100 Hz .. 20 kHz, that is for images at 24.1 .. 44 kHz (and, apart,
// over windows up to 18.1 kHz: images from 26 kHz on, past every filter's transition band).
constexpr int32_t kSweepFrames = 8 * kRate;
constexpr double kSweepTop = 22050.0;

double SweepPhase(double t)
{
    return 2 * 3.14159265358979 * (kSweepTop * t * t / (2.0 * kSweepFrames / kRate));
}

struct SweepFigures {
    double rippleDb = 0;
    double stopbandDb = 0;     // images at 24.1 .. 44 kHz
    double farStopbandDb = 0;  // images at 26 .. 44 kHz
};

SweepFigures MeasureSweep(const std::vector<float>& out, int32_t rate)
{
    const int32_t W = 2048;
    double lo = 1e9, hi = -1e9, worst = -1e9, worstFar = -1e9;
    for (int32_t at = W; at + W < int32_t(out.size()) - W; at += W) {
        double ss = 0, sc = 0, cc = 0, ys = 0, yc = 0;
        for (int32_t i = at; i < at + W; ++i) {
            const double ph = SweepPhase(double(i) / rate);
            const double s = std::sin(ph), c = std::cos(ph), y = out[size_t(i)];
            ss += s * s, sc += s * c, cc += c * c, ys += y * s, yc += y * c;
        }
        const double det = ss * cc - sc * sc;
        const double a = (ys * cc - yc * sc) / det, b = (yc * ss - ys * sc) / det;
        double e2 = 0;
        for (int32_t i = at; i < at + W; ++i) {
            const double ph = SweepPhase(double(i) / rate);
            const double e = out[size_t(i)] - a * std::sin(ph) - b * std::cos(ph);
            e2 += e * e;
        }
        const double f = kSweepTop * (double(at) + W / 2.0) / rate / (double(kSweepFrames) / kRate);
        const double level = std::hypot(a, b);
        const double gainDb = 20 * std::log10(level / 0.5);
        const double leftDb = 20 * std::log10(std::max(std::sqrt(e2 / W), 1e-12) / (0.5 / std::sqrt(2.0)));
        if (f >= 20 && f <= 20000) {
            lo = std::min(lo, gainDb);
            hi = std::max(hi, gainDb);
        }
        if (f >= 100 && f <= 20000)
            worst = std::max(worst, leftDb);
        if (f >= 100 && f <= 18100)
            worstFar = std::max(worstFar, leftDb);
    }
    return {hi - lo, -worst, -worstFar};
}

std::vector<float> SweepSamples()
{
    std::vector<float> v(static_cast<size_t>(kSweepFrames));
    for (int32_t i = 0; i < kSweepFrames; ++i)
        v[size_t(i)] = static_cast<float>(0.5 * std::sin(SweepPhase(double(i) / kRate)));
    return v;
}

void BM_SweepRippleAndStopband(benchmark::State& state)
{
    const std::string folder = OwnFolder(__func__);
    const std::vector<float> sweep = SweepSamples();
    std::vector<std::pair<std::string, SweepFigures>> rows;
    for (auto _ : state) {
        rows.clear();
        NewProjektInfo r{};
        r.np_Length = kSweepFrames;
        r.np_Bits = 24; // float samples in RAM
        r.np_Flags = MEM_RAM;
        r.np_Count = 1;
        r.np_Name = "Sweep.RAP";
        r.np_Directory = folder.c_str();
        r.np_Kind = PK_WAVE;
        r.np_SampleRate = kRate;
        r.np_FirstFlaggedTrack = 100;
        ProjektInfo* p = CreateProjekt(&r);
        if (!p) {
            state.SkipWithError("no sweep project");
            return;
        }
        SampleInfo* ch = ListFirst<SampleInfo>(&p->pi_Samples);
        VPointer* w = CreateSamplePointer(ch, 0, VP_WRITE | VP_REBUILD, VP_HERE, 0);
        for (float v : sweep)
            PutNextSample(w, v);
        FreeVPointer(w, VP_HERE);
        for (int quality = 2; quality <= 5; ++quality) {
            const int32_t taps = quality == 2 ? 32 : quality == 3 ? 64 : quality == 4 ? 256 : 1024;
            ProjektInfo* q = quality == 2
                                 ? InterpolateToNewProjekt(p, 48000.0 / kRate, "SweepOut.RAP", folder.c_str(), taps, 48000)
                                 : ResampleToNewProjekt(p, 48000.0 / kRate, "SweepOut.RAP", folder.c_str(), taps, 48000);
            if (!q) {
                state.SkipWithError("conversion failed");
                return;
            }
            SampleInfo* o = ListFirst<SampleInfo>(&q->pi_Samples);
            std::vector<float> out(size_t(o->si_Length));
            VPointer* rd = CreateSamplePointer(o, 0, VP_READ, VP_HERE, 0);
            for (float& v : out)
                v = GetNextSample(rd);
            FreeVPointer(rd, VP_HERE);
            rows.emplace_back("quality " + std::to_string(quality), MeasureSweep(out, 48000));
            CloseAndDeleteProjekt(q);
        }
        CloseAndDeleteProjekt(p);
        if (std::system("sox --version > /dev/null 2>&1") == 0) {
            const std::string in = folder + "sweep.raw", out = folder + "sweep48.raw";
            {
                std::ofstream f(in, std::ios::binary);
                f.write(reinterpret_cast<const char*>(sweep.data()), std::streamsize(sweep.size() * 4));
            }
            for (const char* setting : {"q", "m", "h", "v"}) {
                const std::string cmd = "sox -D -t raw -r 44100 -e floating-point -b 32 -c 1 " + in +
                                        " -t raw -e floating-point -b 32 " + out + " rate -" + setting + " 48000";
                if (std::system(cmd.c_str()) != 0)
                    continue;
                std::ifstream f(out, std::ios::binary);
                std::vector<float> values;
                float v;
                while (f.read(reinterpret_cast<char*>(&v), 4))
                    values.push_back(v);
                rows.emplace_back(std::string("sox -") + setting, MeasureSweep(values, 48000));
            }
        }
    }
    std::printf("\nSwept sine 44.1 -> 48 kHz, float: passband ripple (20 Hz .. 20 kHz) and stopband attenuation "
                "(images at 24.1 .. 44 kHz, and at 26 .. 44 kHz)\n");
    for (const auto& [name, f] : rows) {
        std::printf("  %-10s ripple %6.3f dB   stopband %6.1f dB, from 26 kHz %6.1f dB\n", name.c_str(), f.rippleDb,
                    f.stopbandDb, f.farStopbandDb);
        std::string key = name;
        for (char& c : key)
            if (c == ' ' || c == '-')
                c = '_';
        state.counters[key + "_ripple_dB"] = f.rippleDb;
        state.counters[key + "_stopband_dB"] = f.stopbandDb;
        state.counters[key + "_stopband26k_dB"] = f.farStopbandDb;
    }
}
BENCHMARK(BM_SweepRippleAndStopband)->Unit(benchmark::kMillisecond)->Iterations(1);

void Stretch(benchmark::State& state, int method, const std::string& folder)
{
    ProjektInfo* src = Source();
    if (!src) {
        state.SkipWithError("no source");
        return;
    }
    const int32_t outFrames = static_cast<int32_t>(kTenMinutes * 1.25);
    ProjektInfo* dst = MakeProject(method == 2 ? "Voc.HDP" : "Splice.HDP", outFrames, false, folder);
    SampleInfo* s = ListFirst<SampleInfo>(&src->pi_Samples);
    SampleInfo* d = ListFirst<SampleInfo>(&dst->pi_Samples);
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        if (method == 2) {
            PhaseVocoderStretch(s, d, 2 * kTenMinutes, 0, 0, 1.25, kRate, 2, 2, 0);
            PhaseVocoderStretch(s, d, 2 * kTenMinutes, 0, 0, 1.25, kRate, 2, 2, 1);
        } else {
            SpliceStretchRange(s, d, 0, kTenMinutes, 0, 1.25, 1000);
        }
        WriteAllPagesForProjekt(dst);
        state.SetIterationTime(Seconds(t0));
    }
    state.counters["x_realtime"] = benchmark::Counter(600.0 * double(state.iterations()), benchmark::Counter::kIsRate);
    CloseAndDeleteProjekt(dst);
}

void BM_PhaseVocoderStretch125(benchmark::State& state)
{
    Stretch(state, 2, OwnFolder(__func__));
}
BENCHMARK(BM_PhaseVocoderStretch125)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

// The vocoder's 125 % stretch beside sox `tempo 0.8` and rubberband `-t 1.25` (the same length
// change; rubberband where installed) on the same samples, in turn for three rounds: processor
// seconds of each, and the ratios (the peer's time / ours: above 1 we are faster).
void BM_VocoderAgainstSoxTempo(benchmark::State& state)
{
    ProjektInfo* src = Source();
    const std::string folder = OwnFolder(__func__);
    const std::string in = SoxInput(), out = folder + "tempo.wav";
    if (!src || in.empty()) {
        state.SkipWithError("no sox or no source file");
        return;
    }
    const int32_t outFrames = static_cast<int32_t>(kTenMinutes * 1.25);
    ProjektInfo* dst = MakeProject("VocTurns.HDP", outFrames, false, folder);
    SampleInfo* s = ListFirst<SampleInfo>(&src->pi_Samples);
    SampleInfo* d = ListFirst<SampleInfo>(&dst->pi_Samples);
    const std::string cmd = "sox " + in + " " + out + " tempo 0.8";
    const bool rubberband = std::system("rubberband --version > /dev/null 2>&1") == 0;
    const std::string rbCmd = "rubberband -q -t 1.25 " + in + " " + folder + "rb.wav > /dev/null 2>&1";
    for (auto _ : state) {
        std::vector<double> ours, sox, rb;
        for (int round = 0; round < 3; ++round) {
            double c0 = CpuSeconds(RUSAGE_SELF);
            PhaseVocoderStretch(s, d, 2 * kTenMinutes, 0, 0, 1.25, kRate, 2, 2, 0);
            PhaseVocoderStretch(s, d, 2 * kTenMinutes, 0, 0, 1.25, kRate, 2, 2, 1);
            WriteAllPagesForProjekt(dst);
            ours.push_back(CpuSeconds(RUSAGE_SELF) - c0);
            c0 = CpuSeconds(RUSAGE_CHILDREN);
            if (std::system(cmd.c_str()) != 0) {
                state.SkipWithError("sox failed");
                break;
            }
            sox.push_back(CpuSeconds(RUSAGE_CHILDREN) - c0);
            std::printf("round %d (cpu s): vocoder 125 %% %.3f, sox tempo 0.8 %.3f, ratio %.2f", round + 1,
                        ours.back(), sox.back(), sox.back() / ours.back());
            if (rubberband) {
                c0 = CpuSeconds(RUSAGE_CHILDREN);
                if (std::system(rbCmd.c_str()) != 0) {
                    state.SkipWithError("rubberband failed");
                    break;
                }
                rb.push_back(CpuSeconds(RUSAGE_CHILDREN) - c0);
                std::printf(", rubberband -t 1.25 %.3f, ratio %.2f", rb.back(), rb.back() / ours.back());
            }
            std::printf("\n");
        }
        state.SetIterationTime(Median(ours));
        state.counters["ours_cpu_s"] = Median(ours);
        state.counters["sox_cpu_s"] = Median(sox);
        state.counters["ratio"] = Median(sox) / Median(ours);
        if (rubberband) {
            state.counters["rubberband_cpu_s"] = Median(rb);
            state.counters["rubberband_ratio"] = Median(rb) / Median(ours);
        }
    }
    CloseAndDeleteProjekt(dst);
}
BENCHMARK(BM_VocoderAgainstSoxTempo)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

// The pitch shift by +3 semitones (the vocoder stretch by 2^(3/12) and the filtered resampling
// back to the range's length, anti-aliasing on) as the effect runs it on a copy, beside
// rubberband `-p 3` on the same samples, in turn for three rounds: processor seconds of each and
// the ratio (rubberband's time / ours: above 1 we are faster).
void BM_PitchAgainstRubberband(benchmark::State& state)
{
    ProjektInfo* src = Source();
    const std::string folder = OwnFolder(__func__);
    const std::string in = SoxInput();
    if (!src || in.empty() || std::system("rubberband --version > /dev/null 2>&1") != 0) {
        state.SkipWithError("no rubberband or no source file");
        return;
    }
    const double x = std::pow(2.0, -3.0 / 12.0);
    // The output at 0 and the stretch's scratch room behind it, as the launcher lays them out.
    ProjektInfo* dst =
        MakeProject("PitchTurns.HDP", kTenMinutes + static_cast<int32_t>(kTenMinutes / x) + 2, false, folder);
    if (!dst) {
        state.SkipWithError("no target");
        return;
    }
    const ResampleParamSet saved = CurrentResampleParams;
    const double savedFactor = StretchFactor;
    CurrentResampleParams.rp_Method = 2;
    CurrentResampleParams.rp_BlockIndex = 2;
    CurrentResampleParams.rp_Taps = 24;
    StretchFactor = x;
    const std::string rbCmd = "rubberband -q -p 3 " + in + " " + folder + "rbp.wav > /dev/null 2>&1";
    for (auto _ : state) {
        std::vector<double> ours, rb;
        for (int round = 0; round < 3; ++round) {
            double c0 = CpuSeconds(RUSAGE_SELF);
            EffectPitchShift(dst, src, 0, kTenMinutes, 0);
            WriteAllPagesForProjekt(dst);
            ours.push_back(CpuSeconds(RUSAGE_SELF) - c0);
            c0 = CpuSeconds(RUSAGE_CHILDREN);
            if (std::system(rbCmd.c_str()) != 0) {
                state.SkipWithError("rubberband failed");
                break;
            }
            rb.push_back(CpuSeconds(RUSAGE_CHILDREN) - c0);
            std::printf("round %d (cpu s): pitch +3 %.3f, rubberband -p 3 %.3f, ratio %.2f\n", round + 1, ours.back(),
                        rb.back(), rb.back() / ours.back());
        }
        if (rb.size() < 3)
            break;
        state.SetIterationTime(Median(ours));
        state.counters["ours_cpu_s"] = Median(ours);
        state.counters["rubberband_cpu_s"] = Median(rb);
        state.counters["rubberband_ratio"] = Median(rb) / Median(ours);
    }
    CurrentResampleParams = saved;
    StretchFactor = savedFactor;
    CloseAndDeleteProjekt(dst);
}
BENCHMARK(BM_PitchAgainstRubberband)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_SpliceStretch125(benchmark::State& state)
{
    Stretch(state, 1, OwnFolder(__func__));
}
BENCHMARK(BM_SpliceStretch125)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);

// An hour of stereo converted block-wise: the peak resident memory of the process after it.
void BM_HourConversionResidentMemory(benchmark::State& state)
{
    const std::string folder = OwnFolder(__func__);
    ProjektInfo* hour = MakeProject("Hour.HDP", kRate * 3600, true, folder);
    if (!hour) {
        state.SkipWithError("no hour");
        return;
    }
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        ProjektInfo* q = ResampleToNewProjekt(hour, 48000.0 / kRate, "HourOut.HDP", folder.c_str(), 64, 48000);
        if (!q) {
            state.SkipWithError("conversion failed");
            break;
        }
        WriteAllPagesForProjekt(q);
        state.SetIterationTime(Seconds(t0));
        CloseAndDeleteProjekt(q);
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["peak_rss_MB"] = double(usage.ru_maxrss) / 1024.0;
    CloseAndDeleteProjekt(hour);
}
BENCHMARK(BM_HourConversionResidentMemory)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ec;
    fs::remove_all(Folder(), ec);
    return 0;
}
