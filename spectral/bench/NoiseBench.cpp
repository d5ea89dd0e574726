// The noise removal and the FFT noise reduction beside sox's noisered, over ten minutes of
// 16-bit interleaved stereo at 44.1 kHz (tones and a pulsed chord plus white noise 30 dB below,
// the same noise alone as the two-second noise sample), at their defaults:
//
//  - NoiseRemoval: 4096 points, analysis precision 3 ("Rauschen (mittel)", "Musik").
//  - NoiseReduction: "Normal", 8192 points, "Mittel".
//  - SoxNoisered: `sox in.wav out.wav noisered profile 0.21` on the same signal written to a
//    WAV file, the profile learned first with `sox noise.wav -n noiseprof profile` (not timed);
//    sox runs on one core.
//
// Each reports "x_realtime" (seconds of audio per second of processing), "snr_gain_db" (the
// signal-to-noise ratio after minus before, against the clean signal, over the middle of the
// run) and "si_snr_gain_db" (the same with the clean signal taken at the level the result holds
// it, so that a small change of level is no noise). The two of this program run on one core too.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

#include "spectral/fft/FftFilter.h"
#include "spectral/noise/NoiseReduction.h"
#include "spectral/noise/NoiseRemoval.h"
#include "spectral/SpectralParams.h"
#include "store/Prim.h"
#include "store/Projekt.h"
#include "store/SampleInfo.h"
#include "store/VPointer.h"

namespace {

constexpr int32_t kRate = 44100;
constexpr int32_t kFrames = 10 * 60 * kRate;
constexpr int32_t kNoiseFrames = 2 * kRate;

struct Store {
    bool up = InitPrim() != 0;
    ~Store()
    {
        if (up)
            ExitPrim();
    }
};

struct Signal {
    std::vector<int16_t> clean, noisy, noise;  // interleaved stereo
};

const Signal& TestSignal()
{
    static Signal s = [] {
        Signal out;
        out.clean.resize(size_t(2) * kFrames);
        out.noisy.resize(size_t(2) * kFrames);
        out.noise.resize(size_t(2) * kNoiseFrames);
        double power = 0;
        std::vector<float> c(size_t(2) * kFrames);
        for (int32_t i = 0; i < kFrames; ++i) {
            const double t = double(i) / kRate;
            const double env = 0.5 + 0.5 * std::sin(2 * M_PI * 3.0 * t);
            const double tones = 3000 * std::sin(2 * M_PI * 440 * t) + 2000 * std::sin(2 * M_PI * 1250 * t);
            const double speech = env * (2500 * std::sin(2 * M_PI * 180 * t) + 1200 * std::sin(2 * M_PI * 720 * t) +
                                         600 * std::sin(2 * M_PI * 2300 * t));
            c[size_t(2 * i)] = float(tones + speech);
            c[size_t(2 * i + 1)] = float(0.8 * tones + speech);
        }
        for (float v : c)
            power += double(v) * v;
        const double rms = std::sqrt(power / c.size()) * std::pow(10.0, -30.0 / 20.0);
        std::mt19937 rng(1);
        std::normal_distribution<double> g(0.0, rms);
        for (size_t i = 0; i < c.size(); ++i) {
            out.clean[i] = int16_t(std::lround(c[i]));
            out.noisy[i] = int16_t(std::lround(c[i] + g(rng)));
        }
        for (int16_t& v : out.noise)
            v = int16_t(std::lround(g(rng)));
        return out;
    }();
    return s;
}

ProjektInfo* MakeProject(const std::vector<int16_t>& values, const char* name)
{
    NewProjektInfo r{};
    r.np_Length = int32_t(values.size() / 2);
    r.np_Bits = 16;
    r.np_Flags = MEM_RAM | MEM_STEREO;
    r.np_Count = 1;
    r.np_Name = name;
    r.np_Directory = "/tmp";
    r.np_Kind = PK_WAVE;
    r.np_SampleRate = kRate;
    ProjektInfo* p = CreateProjekt(&r);
    if (!p)
        return nullptr;
    SampleInfo* s = ListFirst<SampleInfo>(&p->pi_Samples);
    VPointer* vp = CreateSamplePointer(s, 0, VP_READ | VP_WRITE, VP_HERE, 0);
    for (int32_t i = 0; i + 1 < s->si_Length; ++i)
        PutNextSample(vp, values[size_t(i)]);
    PokeSample(vp, values.back());
    FreeVPointer(vp, VP_HERE);
    return p;
}

std::vector<int16_t> ReadProject(ProjektInfo* p)
{
    SampleInfo* s = ListFirst<SampleInfo>(&p->pi_Samples);
    std::vector<int16_t> out(size_t(s->si_Length));
    VPointer* vp = CreateSamplePointer(s, 0, VP_READ, VP_HERE, 0);
    for (int32_t i = 0; i < s->si_Length; ++i)
        out[size_t(i)] = int16_t(i + 1 < s->si_Length ? GetNextSample(vp) : PeekSample(vp));
    FreeVPointer(vp, VP_HERE);
    return out;
}

// The signal-to-noise ratio against the clean signal; scaleInvariant takes the clean signal at
// the level `v` holds it (a small change of level then counts as no noise).
double Snr(const std::vector<int16_t>& v, bool scaleInvariant)
{
    const Signal& s = TestSignal();
    const size_t from = size_t(2) * kRate, to = s.clean.size() - size_t(2) * kRate;
    double cc = 0, cv = 0;
    for (size_t i = from; i < to; ++i) {
        cc += double(s.clean[i]) * s.clean[i];
        cv += double(s.clean[i]) * v[i];
    }
    const double a = scaleInvariant ? cv / cc : 1.0;
    double e = 0;
    for (size_t i = from; i < to; ++i)
        e += (v[i] - a * s.clean[i]) * (v[i] - a * s.clean[i]);
    return 10 * std::log10(a * a * cc / e);
}

void ReportGain(benchmark::State& state, const std::vector<int16_t>& out)
{
    const Signal& s = TestSignal();
    state.counters["snr_gain_db"] = Snr(out, false) - Snr(s.noisy, false);
    state.counters["si_snr_gain_db"] = Snr(out, true) - Snr(s.noisy, true);
}

void NoiseRemoval(benchmark::State& state)
{
    static Store store;
    const Signal& sig = TestSignal();
    ProjektInfo* noise = MakeProject(sig.noise, "NoiseSample");
    std::vector<int16_t> out;
    for (auto _ : state) {
        state.PauseTiming();
        ProjektInfo* target = MakeProject(sig.noisy, "Bench.RAP");
        WorkingSpectralParams = {};
        SetNoiseRemovalDefaults(&WorkingSpectralParams);
        WorkingSpectralParams.s.FirstUse = 1;
        SetNoiseRemovalFirstOpenDefaults();
        NoiseState.Presnoise = 3;
        NoiseState.Presaudio = 1;
        ApplyNoisePreset();
        SetStrengthFromFine();
        NoiseRemovalMode = 1;
        NoiseState.ProfileDirty = 1;
        NoiseState.LearnedResolution = -100;
        state.ResumeTiming();
        ApplyNoiseRemoval(target, noise, 0, kFrames);
        state.PauseTiming();
        out = ReadProject(target);
        FreeNoiseRtBuffers();
        FreeFftFilterRt();
        DeleteProjekt(target);
        state.ResumeTiming();
    }
    state.counters["x_realtime"] =
        benchmark::Counter(double(kFrames) / kRate * double(state.iterations()), benchmark::Counter::kIsRate);
    ReportGain(state, out);
    DeleteProjekt(noise);
}
BENCHMARK(NoiseRemoval)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

void NoiseReduction(benchmark::State& state)
{
    static Store store;
    const Signal& sig = TestSignal();
    ProjektInfo* noise = MakeProject(sig.noise, "NoiseSample");
    std::vector<int16_t> out;
    for (auto _ : state) {
        state.PauseTiming();
        ProjektInfo* target = MakeProject(sig.noisy, "Bench.RAP");
        ResetDenoiseSettings();
        SetDenoiseFirstUseDefaults();
        DenoiseSettings.Precision = static_cast<int16_t>(state.range(0));
        state.ResumeTiming();
        ApplyNoiseReduction(target, noise, 0, kFrames);
        state.PauseTiming();
        out = ReadProject(target);
        DeleteProjekt(target);
        state.ResumeTiming();
    }
    state.counters["x_realtime"] =
        benchmark::Counter(double(kFrames) / kRate * double(state.iterations()), benchmark::Counter::kIsRate);
    ReportGain(state, out);
    DeleteProjekt(noise);
}
BENCHMARK(NoiseReduction)->Arg(1)->Arg(0)->Arg(2)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

void WriteWav(const std::string& path, const std::vector<int16_t>& v)
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return;
    const uint32_t data = uint32_t(v.size() * 2);
    auto u32 = [&](uint32_t x) { std::fwrite(&x, 4, 1, f); };
    auto u16 = [&](uint16_t x) { std::fwrite(&x, 2, 1, f); };
    std::fwrite("RIFF", 1, 4, f);
    u32(36 + data);
    std::fwrite("WAVEfmt ", 1, 8, f);
    u32(16);
    u16(1);
    u16(2);
    u32(kRate);
    u32(kRate * 4);
    u16(4);
    u16(16);
    std::fwrite("data", 1, 4, f);
    u32(data);
    std::fwrite(v.data(), 2, v.size(), f);
    std::fclose(f);
}

std::vector<int16_t> ReadWav(const std::string& path)
{
    std::vector<int16_t> out;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return out;
    // The chunks up to "data" (sox may write others before it).
    char id[4];
    uint32_t size = 0;
    std::fseek(f, 12, SEEK_SET);
    while (std::fread(id, 1, 4, f) == 4 && std::fread(&size, 4, 1, f) == 1) {
        if (std::memcmp(id, "data", 4) == 0)
            break;
        std::fseek(f, size + (size & 1), SEEK_CUR);
    }
    out.resize(size_t(2) * kFrames);
    const size_t got = std::fread(out.data(), 2, out.size(), f);
    out.resize(got);
    std::fclose(f);
    return out;
}

void SoxNoisered(benchmark::State& state)
{
    const Signal& sig = TestSignal();
    const char* tmp = std::getenv("TMPDIR");
    const std::string dir = std::string(tmp && *tmp ? tmp : "/tmp") + "/zub_noisebench_" + std::to_string(getpid());
    std::system(("mkdir -p '" + dir + "'").c_str());
    WriteWav(dir + "/in.wav", sig.noisy);
    WriteWav(dir + "/noise.wav", sig.noise);
    if (std::system(("sox '" + dir + "/noise.wav' -n noiseprof '" + dir + "/profile'").c_str()) != 0) {
        state.SkipWithError("sox is missing");
        return;
    }
    std::vector<int16_t> out;
    for (auto _ : state) {
        const int rc = std::system(("sox '" + dir + "/in.wav' '" + dir + "/out.wav' noisered '" + dir +
                                    "/profile' 0.21").c_str());
        state.PauseTiming();
        if (rc != 0)
            state.SkipWithError("sox failed");
        out = ReadWav(dir + "/out.wav");
        state.ResumeTiming();
    }
    state.counters["x_realtime"] =
        benchmark::Counter(double(kFrames) / kRate * double(state.iterations()), benchmark::Counter::kIsRate);
    if (out.size() == sig.noisy.size())
        ReportGain(state, out);
    std::system(("rm -rf '" + dir + "'").c_str());
}
BENCHMARK(SoxNoisered)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
