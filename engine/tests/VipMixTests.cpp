// VIP mixing and rendering: VIPs built from generated WAV files are rendered without a device
// and compared with a mix computed here from the mixing rules (object volume, fades, track
// volume and volume curve, pan, mute and solo, linked mono pairs), sample for sample in 16-bit
// mixing and within 1e-6 of full scale in float mixing; playing on the capturing virtual device
// gives what rendering gives; the small rules (pan law, fade curves, loops, the master volume,
// the master chain's buffer layout, the converters).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine/mix/Bounce.h"
#include "engine/EngineParticipant.h"
#include "engine/kernels/EqBands.h"
#include "engine/play/FillBuffers.h"
#include "engine/master/MasterSection.h"
#include "engine/kernels/MixKernels.h"
#include "engine/mix/MixRecords.h"
#include "engine/play/OutputUnits.h"
#include "engine/play/PlayClock.h"
#include "engine/play/PlayControl.h"
#include "engine/play/PlayCycle.h"
#include "engine/play/PlayLayouts.h"
#include "engine/kernels/RateConvert.h"
#include "store/RecordCopy.h"
#include "engine/plugins/PlugInChain.h"
#include "engine/mix/Render.h"
#include "platform/Lv2Host.h"
#include "engine/mix/TrackMix.h"
#include "engine/play/Units.h"
#include "engine/mix/VipMix.h"
#include "platform/Driver.h"
#include "platform/Files.h"
#include "platform/VirtualDevices.h"
#include "store/Dither.h"
#include "store/FilePrim.h"
#include "store/Internal.h"
#include "store/OpenFiles.h"
#include "store/PlayList.h"
#include "store/ProjektParticipants.h"
#include "store/VipTemplates.h"
#include "store/SampleFile.h"
#include "store/SystemBase.h"
#include "store/testing/ChannelValues.h"
#include "store/testing/WavTestFiles.h"
#include "store/SampleOps.h"
#include "engine/testing/PlaybackTesting.h"

namespace {

using namespace wavtest;

constexpr int32_t Buffer = 1000;
constexpr int32_t Length = 9000;

std::vector<int16_t> Noise(int32_t n, int seed, int amplitude)
{
    std::vector<int16_t> v(static_cast<size_t>(n));
    uint32_t x = 2463534242u + static_cast<uint32_t>(seed) * 7919u;
    for (auto& s : v) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        s = static_cast<int16_t>(static_cast<int32_t>(x % (2u * amplitude + 1u)) - amplitude);
    }
    return v;
}

// One object of the reference: what it plays and how.
struct RefObject {
    int track;
    int32_t start, end, srcStart, fadeIn, fadeOut;
    int32_t volume;
    uint32_t flags;
    int8_t fadeInKind, fadeOutKind;
};

struct RefTrack {
    int channels;      // 1: one lane of a linked pair
    uint32_t link;     // MEM_LEFT / MEM_RIGHT for a pair
    int32_t volume, pan;
    uint32_t trackFlags;
    std::vector<std::pair<int32_t, int32_t>> curve; // volume curve points
    const std::vector<int16_t>* left;
    const std::vector<int16_t>* right;
};

class VipMixTest : public StoreFixture {
protected:
    void SetUp() override
    {
        DriverShutdown();
        ResetVirtualDevices();
        DriverInit(DriverInitVirtualOnly);
        StoreFixture::SetUp();
        RegisterProjektParticipant(&EngineProjektParticipant());
        SetDriverMessageHandler(&Handle, nullptr);
        enginetest::ResetPlaybackState();
        Settings.BufferNumber = 4;
        Settings.StudioBuffer = Buffer;
        Settings.PlayDevice = 0;
        Settings.DitherFlags = DITHER_NONE;
        Settings.Flags &= ~(FLAG_PROFILING | FLAG_UNBUFFERED_PLAYBACK | FLAG_LIVE_INPUT | 0x3u);
        VirtualWaveOutConfig(0).pace = VirtualPace::Fast;
        VirtualWaveOutConfig(0).capture = true;
    }

    void TearDown() override
    {
        SetPlayActive(0);
        CloseAllAOU();
        ClearPlayEvents();
        CurrentProjekt = nullptr;
        CurrentMixMaster = &NoProjectMixMaster;
        PlaySpeed = 1.0;
        OutputResolution = 1;
        UnregisterProjektParticipant(&EngineProjektParticipant());
        StoreFixture::TearDown();
        DriverShutdown();
        PumpDriverMessages();
        SetDriverMessageHandler(nullptr, nullptr);
        ResetVirtualDevices();
    }

    static void Handle(const DriverMessage& m, void*) { DispatchOutputMessage(m); }

    bool PumpUntil(const std::function<bool()>& done, int timeoutMs = 20000)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            PumpDriverMessages();
            if (done())
                return true;
            if (std::chrono::steady_clock::now() > end)
                return false;
            WaitDriverMessages(2);
        }
    }

    ProjektInfo* OpenSource(const std::string& name, const std::vector<int16_t>& left, const std::vector<int16_t>* right)
    {
        Bytes data;
        for (size_t i = 0; i < left.size(); ++i) {
            data.Le16(static_cast<uint16_t>(left[i]));
            if (right)
                data.Le16(static_cast<uint16_t>((*right)[i]));
        }
        const std::string path = Put(name, PcmWav(right ? 2 : 1, 44100, 16, data));
        return OpenWaveProjekt(path.c_str(), 0, 32, 1, nullptr);
    }

    ProjektInfo* MakeVip(int32_t tracks)
    {
        NewProjektInfo r{};
        r.np_Length = Length;
        r.np_Bits = 16;
        r.np_Flags = MEM_RAM | MEM_STEREO;
        r.np_Count = tracks;
        r.np_Name = "Mix.VIP";
        r.np_Directory = folder.c_str();
        r.np_Kind = PK_VIP;
        r.np_SampleRate = 44100;
        r.np_Template = 9;  // stereo tracks, pan 0
        r.np_FirstFlaggedTrack = 1000;
        ProjektInfo* vip = CreateProjekt(&r);
        if (vip) {
            vip->pi_Length = Length;
            LoadProjectMixer(vip);
            CurrentMixMaster->mm_Flags &= ~(MM_LIMITER | MM_MULTIBAND | MM_ENHANCER | MM_DEHISSER);
        }
        return vip;
    }

    static PlayListEntry* AddObject(SampleInfo* track, ProjektInfo* source, const RefObject& o)
    {
        PlayListEntry* e = CreatePlayListEntry(__FILE__, __LINE__);
        e->pl_Sample = LockSample(GetProjektSample(source, 0));
        e->pl_Projekt = source;
        e->pl_SrcStart = o.srcStart;
        e->pl_SrcEnd = o.srcStart + (o.end - o.start);
        e->pl_Start = o.start;
        e->pl_End = o.end;
        e->pl_FadeIn = o.fadeIn;
        e->pl_FadeOut = o.fadeOut;
        e->pl_Volume = o.volume;
        e->pl_ObjFlags = o.flags;
        e->pl_FadeInKind = o.fadeInKind;
        e->pl_FadeOutKind = o.fadeOutKind;
        AddTail(&track->si_Objects, ToNode(e));
        ++track->si_ObjectCount;
        return e;
    }

    static void AddCurvePoint(SampleInfo* track, int32_t position, int32_t value)
    {
        PlayListEntry* p = CreatePlayListEntry(__FILE__, __LINE__);
        p->pl_Left = p->pl_Right = position;
        p->pl_Value = value;
        AddTail(&track->si_VolumeCurve, ToNode(p));
        ++track->si_VolumeCurveCount;
    }

    // Renders the VIP's first `frames` frames into a WAV file and returns its 16-bit samples.
    std::vector<int16_t> Render(ProjektInfo* vip, int32_t frames)
    {
        const std::string path = (dir / "bounce.wav").string();
        EXPECT_EQ(WriteProjectAsWave(vip, path.c_str(), frames), 1);
        const std::vector<uint8_t> bytes = ReadFile(path);
        std::vector<int16_t> out;
        if (bytes.size() < 44)
            return out;
        out.resize((bytes.size() - 44) / 2);
        std::memcpy(out.data(), bytes.data() + 44, out.size() * 2);
        return out;
    }

    // The VIP of the render tests: six tracks built from three generated WAV files.
    ProjektInfo* BuildScene()
    {
            ProjektInfo* stereo = OpenSource("stereo.wav", l0, &r0);
        ProjektInfo* monoA = OpenSource("monoa.wav", m0, nullptr);
        ProjektInfo* monoB = OpenSource("monob.wav", m1, nullptr);
        if (!stereo || !monoA || !monoB)
            return nullptr;
        ProjektInfo* vip = MakeVip(6);
        if (!vip)
            return nullptr;

        tracks = {
            {2, 0, 0, 0, 0x3000, {}, &l0, &r0},
            {2, 0, 20000, -16384, 0x3000 | 0x4000, {{2500, -8000}, {6000, 30000}}, &l0, &r0},
            {1, MEM_LEFT, 32767, -32768, 0x3000, {}, &m0, nullptr},
            {1, MEM_RIGHT, 10000, 32767, 0x3000, {}, &m1, nullptr},
            {2, 0, 32767, 0, 0x3000 | 0x1, {}, &l0, &r0},
            {2, 0, 32767, 5000, 0x2000 | 0x1 | 0x4, {}, &l0, &r0}, // fade-outs off
        };
        objects = {
            {0, 100, 3500, 0, 700, 900, 40000, 0, 0, 0},
            {0, 4000, 8700, 5000, 1500, 1200, 65535, 0, 30, -40},
            {1, 0, 7000, 2000, 1000, 2000, 50000, OBJ_COSFADEIN | OBJ_COSFADEOUT, 100, 0},
            {2, 500, 8000, 100, 300, 300, 65535, 0, 0, 0},
            {3, 1500, 6500, 4000, 0, 0, 30000, 0, 0, 0},
            {4, 0, 9000, 0, 0, 0, 65535, 0, 0, 0},
            {5, 2000, 5000, 300, 100, 100, 20000, OBJ_COSFADEOUT, 0, 50},
        };
        int i = 0;
        for (SampleInfo* t : ListItems<SampleInfo>(vip->pi_Samples)) {
            const RefTrack& r = tracks[size_t(i)];
            t->si_Channels = r.channels;
            t->si_Flags = (t->si_Flags & ~(MEM_LEFT | MEM_RIGHT | MEM_STEREO)) | r.link | (r.channels == 2 ? uint32_t(MEM_STEREO) : 0u);
            t->si_Volume = r.volume;
            t->si_Pan = r.pan;
            t->si_TrackFlags = r.trackFlags;
            for (auto [pos, value] : r.curve)
                AddCurvePoint(t, pos, value);
            if (MixTrack* mt = GetMixTrackPtr(t))
                mt->mt_Flags |= MT_AUDIBLE;
            ++i;
        }
        for (const RefObject& o : objects) {
            SampleInfo* t = GetProjektSample(vip, o.track);
            ProjektInfo* src = tracks[size_t(o.track)].channels == 2 ? stereo : (o.track == 2 ? monoA : monoB);
            AddObject(t, src, o);
        }
        return vip;
    }

    const std::vector<int16_t> l0 = Noise(20000, 1, 20000), r0 = Noise(20000, 2, 20000);
    const std::vector<int16_t> m0 = Noise(20000, 3, 12000), m1 = Noise(20000, 4, 12000);
    std::vector<RefTrack> tracks;
    std::vector<RefObject> objects;

    // Renders without a device by hand and returns the finished mix buffers as they come (after
    // a fill, the unit's current mix buffer holds the mix whose master stage has just run).
    std::vector<double> RenderMix(ProjektInfo* vip, int32_t frames)
    {
        std::vector<double> out;
        vip->pi_RangeInfo.ri_Left = 0;
        vip->pi_RangeInfo.ri_Right = frames;
        vip->pi_PlayMode = PM_ONCE;
        if (!BeginRender(vip))
            return out;
        PU* unit = GetActiveAOU(vip);
        unit->pu_Current = 0;
        unit->pu_Position = 0;
        EXPECT_EQ(FillOutputBuffer(unit, 1, -1, 0), 1);
        while (int32_t(out.size()) < 2 * frames) {
            EXPECT_EQ(FillOutputBuffer(unit, 1, -1, 0), 1);
            for (int32_t j = 0; j < 2 * unit->pu_Frames; ++j) {
                if (OutputResolution == 2)
                    out.push_back(unit->pu_MixBuffer[j]);
                else
                    out.push_back(reinterpret_cast<const int16_t*>(unit->pu_MixBuffer)[j]);
            }
        }
        EndRender(vip);
        out.resize(size_t(2 * frames));
        return out;
    }
};

// The reference mix ------------------------------------------------------------------------

int16_t Sat(int64_t v)
{
    return static_cast<int16_t>(std::clamp<int64_t>(v, -32768, 32767));
}

// A fade or ramp gain on a 16-bit value: 16.16, rounded.
double Gain1616(double v, double g)
{
    return double(Sat((int64_t(v) * std::llrint(g * 65536.0) + 0x8000) >> 16));
}

double CosIn(int32_t f, int32_t F, int k)
{
    const double pi = 3.1415925f;
    return 0.005 * k * (1 - std::cos(pi * f / F)) + (1 - 0.01 * k) * f / F;
}
double CosOut(int32_t f, int32_t F, int k)
{
    const double pi = 3.1415925f;
    return 0.005 * k * (1 + std::cos(pi * f / F)) + (1 - 0.01 * k) * double(F - f) / F;
}
// The shaped ramp from A to B with curve k' (units of 1/65535).
double Shaped(int32_t f, int32_t F, int k, double A, double B)
{
    const double m = (B - A) / F;
    const double s0 = m * (100 + k) / 100;
    const double d = 2 * (m - s0) / F;
    return A + s0 * f + d * f * f / 2;
}

// The mix of the tracks, stretch by stretch as the mixer takes them (curves ramp per stretch).
// Float mixing gives full-scale 1.0 values; 16-bit mixing the saturated 16-bit values.
std::vector<double> ReferenceMix(const std::vector<RefTrack>& tracks, const std::vector<RefObject>& objects,
                                 int32_t frames, bool isFloat)
{
    std::vector<double> mix(static_cast<size_t>(2 * frames), 0.0);
    std::vector<double> tb(static_cast<size_t>(2 * Buffer));
    for (int32_t s0 = 0; s0 < frames; s0 += Buffer) {
        const int32_t n = std::min(Buffer, frames - s0);
        for (size_t t = 0; t < tracks.size(); ++t) {
            const RefTrack& tr = tracks[t];
            const bool silenced = (tr.trackFlags & 0x10) || ((tr.trackFlags & 0x1) && !(tr.trackFlags & 0x4));
            const int lane = tr.link == MEM_LEFT ? 0 : 1;
            if (tr.channels == 2 || tr.link == MEM_LEFT)
                std::fill(tb.begin(), tb.end(), 0.0);
            if (silenced) {
                if (tr.channels == 1)
                    for (int32_t j = 0; j < n; ++j)
                        tb[2 * j + lane] = 0;
            }
            for (const RefObject& o : objects) {
                if (o.track != int(t) || silenced)
                    continue;
                const int32_t u = o.volume;
                const int32_t vx = tr.volume + 32768;
                // The curve value at a frame and the gain ramp of a stretch piece.
                auto curveAt = [&](int32_t x) {
                    std::vector<std::pair<int32_t, int32_t>> pts{{0, tr.volume}};
                    pts.insert(pts.end(), tr.curve.begin(), tr.curve.end());
                    pts.push_back({Length, tr.volume});
                    for (size_t i = 0; i + 1 < pts.size(); ++i)
                        if (x >= pts[i].first && x < pts[i + 1].first)
                            return std::make_tuple(pts[i].first, pts[i + 1].first, pts[i].second, pts[i + 1].second);
                    return std::make_tuple(0, 0, 0, 0);
                };
                auto interp = [](int32_t x0, int32_t x1, int32_t y0, int32_t y1, int32_t x) {
                    return y0 + int32_t(int64_t(y1 - y0) * (x - x0) / (x1 - x0));
                };
                auto applyVolume = [&](double v, int32_t x, int32_t p0, int32_t p1, int32_t level) -> double {
                    if (!(tr.trackFlags & 0x4000)) {
                        const int64_t k = int64_t(vx) * level / 65535;
                        if (k == 65535)
                            return v;
                        return isFloat ? v * (double(k) / 65535.0) : double(Sat((int64_t(v) * k) >> 16));
                    }
                    auto [x0, x1, y0, y1] = curveAt(x);
                    const int32_t a = std::max(x0, p0), b = std::min(x1, p1);
                    const int32_t g1 = (interp(x0, x1, y0, y1, a) + 32768) / 4;
                    const int32_t g2 = (interp(x0, x1, y0, y1, b - 1) + 32768) / 4;
                    if (g1 == g2) {
                        const int64_t k = int64_t(g1) * level / 16384;
                        if (k == 65535)
                            return v;
                        return isFloat ? v * (double(k) / 65535.0) : double(Sat((int64_t(v) * k) >> 16));
                    }
                    const double from = g1 / 16384.0 * level / 65536.0, to = g2 / 16384.0 * level / 65536.0;
                    if (isFloat)
                        return double(float(v) * float(from + (to - from) / (b - a) * (x - a)));
                    // 16-bit: a 16.16 ramp stepped in 32.32.
                    const int64_t a16 = std::llrint(from * 65536.0), z16 = std::llrint(to * 65536.0);
                    const int64_t step = (z16 - a16) * (int64_t(1) << 32) / (b - a);
                    const int64_t gi = (a16 * (int64_t(1) << 32) + step * (x - a)) >> 32;
                    return double(Sat((int64_t(v) * gi + 0x8000) >> 16));
                };
                for (int32_t x = std::max(s0, o.start); x < std::min(s0 + n, o.end); ++x) {
                    const int32_t src = o.srcStart + (x - o.start);
                    double in[2] = {double((*tr.left)[size_t(src)]), double((tr.right ? *tr.right : *tr.left)[size_t(src)])};
                    // The part and its clipped stretch.
                    int32_t p0, p1;
                    int part;
                    if (x < o.start + o.fadeIn)
                        part = 0, p0 = o.start, p1 = o.start + o.fadeIn;
                    else if (x < o.end - o.fadeOut)
                        part = 1, p0 = o.start + o.fadeIn, p1 = o.end - o.fadeOut;
                    else
                        part = 2, p0 = o.end - o.fadeOut, p1 = o.end;
                    p0 = std::max(p0, s0);
                    p1 = std::min(p1, s0 + n);
                    double out[2];
                    for (int c = 0; c < 2; ++c) {
                        double v = isFloat ? float(in[c] / 32768.0) : in[c];
                        // With fade-outs off (track flag 0x1000 clear) the fade-out part plays
                        // at the body's level.
                        if (part == 2 && !(tr.trackFlags & 0x1000))
                            part = 1;
                        if (part == 0 || part == 2) {
                            const bool cosine = o.flags & (part == 0 ? OBJ_COSFADEIN : OBJ_COSFADEOUT);
                            const int32_t F = part == 0 ? o.fadeIn : o.fadeOut;
                            const int32_t f = part == 0 ? x - o.start : x - (o.end - o.fadeOut);
                            double g;
                            if (cosine)
                                g = u * (part == 0 ? CosIn(f, F, o.fadeInKind) : CosOut(f, F, o.fadeOutKind)) / 65535.0;
                            else
                                g = (part == 0 ? Shaped(f, F, o.fadeInKind, 0, u) : Shaped(f, F, -o.fadeOutKind, u, 0)) / 65535.0;
                            v = isFloat ? double(float(v) * float(g)) : Gain1616(v, g);
                            v = applyVolume(v, x, p0, p1, 65535);
                        } else {
                            v = applyVolume(v, x, p0, p1, u);
                        }
                        out[c] = v;
                    }
                    const int32_t j = x - s0;
                    if (tr.channels == 1) {
                        tb[2 * j + lane] = isFloat ? tb[2 * j + lane] + out[0] : Sat(int64_t(tb[2 * j + lane]) + int64_t(out[0]));
                        continue;
                    }
                    const int32_t p = tr.pan;
                    const int32_t lf = p > 0 ? 32768 - p : 32768, rf = p < 0 ? p + 32768 : 32768;
                    if (isFloat) {
                        tb[2 * j] += out[0] * (lf / 32768.0);
                        tb[2 * j + 1] += out[1] * (rf / 32768.0);
                    } else {
                        tb[2 * j] = Sat(int64_t(tb[2 * j]) + ((int64_t(out[0]) * lf) >> 15));
                        tb[2 * j + 1] = Sat(int64_t(tb[2 * j + 1]) + ((int64_t(out[1]) * rf) >> 15));
                    }
                }
            }
            // Into the mix: a stereo track, or a pair once its right track is done.
            const bool audible = !silenced || (tr.channels == 1 && tr.link == MEM_RIGHT &&
                                               !((tracks[t - 1].trackFlags & 0x1) && !(tracks[t - 1].trackFlags & 0x4)));
            if (tr.channels == 1 && tr.link == MEM_LEFT)
                continue;
            if (!audible)
                continue;
            for (int32_t j = 0; j < 2 * n; ++j) {
                double& m = mix[size_t(2 * s0 + j)];
                m = isFloat ? m + tb[size_t(j)] : Sat(int64_t(m) + int64_t(tb[size_t(j)]));
            }
        }
    }
    return mix;
}

class VipRenderTest : public VipMixTest, public ::testing::WithParamInterface<int> {};

// Six tracks: two stereo tracks with shaped and cosine fades, object and track volumes, pans and
// a volume curve; a linked mono pair panned hard left and right; a muted track; a muted solo
// track (solo beats its own mute).
TEST_P(VipRenderTest, RenderEqualsTheMixOfTheRules)
{
    OutputResolution = GetParam();
    ProjektInfo* vip = BuildScene();
    ASSERT_NE(vip, nullptr);
    const std::vector<double> expected = ReferenceMix(tracks, objects, Length, OutputResolution == 2);
    const std::vector<double> mixed = RenderMix(vip, Length);
    ASSERT_EQ(mixed.size(), expected.size());
    const std::vector<int16_t> rendered = Render(vip, Length);
    ASSERT_EQ(rendered.size(), size_t(2 * Length));
    int32_t bad = 0;
    double loudest = 0;
    for (size_t k = 0; k < expected.size(); ++k) {
        loudest = std::max(loudest, std::fabs(expected[k]));
        if (OutputResolution == 1) {
            if ((mixed[k] != expected[k] || rendered[k] != int16_t(expected[k])) && bad++ < 5)
                ADD_FAILURE() << "sample " << k << ": " << mixed[k] << " / " << rendered[k] << " for " << expected[k];
        } else {
            // The file holds the float mix converted to 16 bits (no dither): +-128 then >> 8.
            const int64_t n = std::lrint(expected[k] * 8388607.0);
            const int16_t w = Sat((n > 0 ? n + 128 : n - 128) >> 8);
            if ((std::fabs(mixed[k] - expected[k]) > 1e-6 || std::abs(rendered[k] - w) > 1) && bad++ < 5)
                ADD_FAILURE() << "sample " << k << ": " << mixed[k] << " / " << rendered[k] << " for " << expected[k];
        }
    }
    EXPECT_EQ(bad, 0);
    EXPECT_GT(loudest, OutputResolution == 1 ? 1000.0 : 0.03);
}

INSTANTIATE_TEST_SUITE_P(Modes, VipRenderTest, ::testing::Values(1, 2));

} // namespace

namespace {

// What the capturing virtual device consumed of a play equals the render: the first buffer
// written is already the finished mix of the first buffer, and the look-ahead adds no delay.
TEST_F(VipMixTest, PlayingOnTheDeviceGivesTheRenderedSamples)
{
    ProjektInfo* vip = BuildScene();
    ASSERT_NE(vip, nullptr);
    const std::vector<int16_t> rendered = Render(vip, Length);
    ASSERT_EQ(rendered.size(), size_t(2 * Length));

    vip->pi_RangeInfo.ri_Left = 0;
    vip->pi_RangeInfo.ri_Right = Length;
    vip->pi_PlayMode = PM_ONCE;
    ClearVirtualWaveOutCapture(0);
    ASSERT_EQ(TogglePlay(vip, 0), 1);
    // While it plays every track keeps its peaks per ring buffer for the meters; a linked mono
    // pair is metered on its right track.
    std::vector<int32_t> loudest(tracks.size(), 0);
    ASSERT_TRUE(PumpUntil([&] {
        for (size_t t = 0; t < loudest.size(); ++t)
            for (int32_t i = 0; i < kMaxPeakUnits; ++i)
                loudest[t] = std::max({loudest[t], TrackPeaks[t].tp_L[i], TrackPeaks[t].tp_R[i]});
        return !PlayActive && AllAOUBuffersBack();
    }));
    for (size_t t : {0, 1, 3}) {
        EXPECT_GT(loudest[t], 0) << "track " << t;
        EXPECT_LE(loudest[t], kClippedPeak) << "track " << t;
    }
    EXPECT_EQ(loudest[2], 0);
    const std::vector<uint8_t> bytes = VirtualWaveOutCapture(0);
    ASSERT_GE(bytes.size(), rendered.size() * 2);
    std::vector<int16_t> played(rendered.size());
    std::memcpy(played.data(), bytes.data(), played.size() * 2);
    EXPECT_EQ(played, rendered);
    // Past the range the play is silence.
    for (size_t k = played.size() * 2; k + 1 < bytes.size(); k += 2)
        ASSERT_EQ(bytes[k] | bytes[k + 1], 0) << "byte " << k;
}

// The meters' events carry the output time their block plays at: from the unit's frames less the
// backdate, a block apart at the play speed; each carries the running maximum of the buffer.
TEST_F(VipMixTest, PeakEventsAreStampedWithTheirBlocksPlayTime)
{
    struct Case {
        double speed;
        int32_t frames, backdate;
        std::vector<uint32_t> stamps;
    };
    const Case cases[] = {
        {1.0, 1600, 1000, {4100, 4200, 4300, 4400, 4500, 4600, 4700, 4800, 4900, 5000, 5100, 5200, 5300, 5400, 5500, 5600}},
        {-2.0, 1600, 0, {5050, 5100, 5150, 5200, 5250, 5300, 5350, 5400, 5450, 5500, 5550, 5600, 5650, 5700, 5750, 5800}},
        {1.0, 60, 0, {5060}},  // below 100 frames: one block
        {0.0, 1600, 0, {}},    // a standing play queues nothing
        {1.0, 4, 0, {}},       // below 5 frames: nothing
    };
    for (const Case& c : cases) {
        ClearPlayEvents();
        PlaySpeed = c.speed;
        PU unit{};
        unit.pu_TotalFrames = 5000;
        std::vector<int16_t> buffer(2 * static_cast<size_t>(c.frames), 0);
        for (int32_t j = 0; j < c.frames; ++j)
            buffer[2 * static_cast<size_t>(j)] = static_cast<int16_t>(j == 150 ? -9000 : j % 100);
        int32_t holdL = 0, holdR = 0;
        QueueBufferPeaks(PeakRequest{&unit, buffer.data(), c.frames, &holdL, &holdR, 3, c.backdate});
        std::vector<uint32_t> stamps;
        std::vector<int32_t> lefts;
        for (PlayListEntry* e = ListFirst<PlayListEntry>(&SysBase->sb_PeakEvents); e; e = ListNext(e)) {
            stamps.push_back(static_cast<uint32_t>(e->pl_From));
            lefts.push_back(e->pl_To);
            EXPECT_EQ(e->pl_PosEnd, 3);
        }
        EXPECT_EQ(stamps, c.stamps) << "speed " << c.speed << ", " << c.frames << " frames";
        // The running maximum: the loud sample sits in the second block of a long buffer.
        if (c.stamps.size() == 16) {
            EXPECT_EQ(lefts[0], 99);
            EXPECT_EQ(lefts[1], 9000);
            EXPECT_EQ(lefts[15], 9000);
        }
    }
    ClearPlayEvents();
}

// A plug-in on a track: the render hears it from the first buffer on (the chains start with the
// render), and the capturing device gets the same samples as the render.
TEST_F(VipMixTest, APlugInOnATrackPlaysAsItRenders)
{
    StartPlugInHost();
    int32_t amp = 0;
    for (int32_t n = 1; n < GetPlugInCount(); ++n)
        if (GetPlugInUri(n) == "http://plugin.org.uk/swh-plugins/amp")
            amp = n;
    if (amp == 0) {
        StopPlugInHost();
        GTEST_SKIP() << "the swh LV2 set is not installed";
    }
    ProjektInfo* vip = BuildScene();
    ASSERT_NE(vip, nullptr);
    const std::vector<int16_t> dry = Render(vip, Length);
    MixTrack* mt = GetMixTrackPtr(GetProjektSample(vip, 0));
    ASSERT_NE(mt, nullptr);
    CreateEffectChain(&mt->mt_Chain, vip, DX_REALTIME, DX_OWNER_TRACK);
    ASSERT_EQ(InsertPlugIn(mt->mt_Chain, -1, amp - 1), 0);
    for (int k = 0; k < ChainPlugIn(mt->mt_Chain, 0)->cf_Instances; ++k)
        Lv2ControlValues(ChainPlugIn(mt->mt_Chain, 0)->cf_Instance[k])[0] = -12.0f;
    mt->mt_Flags |= MT_CHAIN_ON;
    const std::vector<int16_t> rendered = Render(vip, Length);
    ASSERT_EQ(rendered.size(), dry.size());
    EXPECT_NE(rendered, dry);
    EXPECT_EQ(mt->mt_Chain->dc_Running, 0) << "the render's end stops the chains";

    vip->pi_RangeInfo.ri_Left = 0;
    vip->pi_RangeInfo.ri_Right = Length;
    vip->pi_PlayMode = PM_ONCE;
    ClearVirtualWaveOutCapture(0);
    ASSERT_EQ(TogglePlay(vip, 0), 1);
    // While it plays every track keeps its peaks per ring buffer for the meters; a linked mono
    // pair is metered on its right track.
    std::vector<int32_t> loudest(tracks.size(), 0);
    ASSERT_TRUE(PumpUntil([&] {
        for (size_t t = 0; t < loudest.size(); ++t)
            for (int32_t i = 0; i < kMaxPeakUnits; ++i)
                loudest[t] = std::max({loudest[t], TrackPeaks[t].tp_L[i], TrackPeaks[t].tp_R[i]});
        return !PlayActive && AllAOUBuffersBack();
    }));
    for (size_t t : {0, 1, 3}) {
        EXPECT_GT(loudest[t], 0) << "track " << t;
        EXPECT_LE(loudest[t], kClippedPeak) << "track " << t;
    }
    EXPECT_EQ(loudest[2], 0);
    const std::vector<uint8_t> bytes = VirtualWaveOutCapture(0);
    ASSERT_GE(bytes.size(), rendered.size() * 2);
    std::vector<int16_t> played(rendered.size());
    std::memcpy(played.data(), bytes.data(), played.size() * 2);
    EXPECT_EQ(played, rendered);
    DestroyProjectChains(vip);
    StopPlugInHost();
}

// The rules' own examples.
TEST(VipMixRules, PanLawAndFadeCurves)
{
    EXPECT_DOUBLE_EQ(PanLawLeft(0.0), 0.6);
    EXPECT_DOUBLE_EQ(PanLawRight(0.0), 0.6);
    EXPECT_DOUBLE_EQ(PanLawLeft(-1.0), 1.0);
    EXPECT_DOUBLE_EQ(PanLawRight(-1.0), 0.0);
    EXPECT_DOUBLE_EQ(PanLawLeft(1.0), 0.0);
    EXPECT_DOUBLE_EQ(PanLawRight(1.0), 1.0);
    const double pi = 3.1415925f;
    for (int32_t f : {0, 25, 50, 99}) {
        // k = 100: a raised cosine; k = 0: a straight line.
        EXPECT_NEAR(CosineFadeIn(f, 100, 100), 0.5 * (1 - std::cos(pi * f / 100)), 1e-12);
        EXPECT_NEAR(CosineFadeOut(f, 100, 100), 0.5 * (1 + std::cos(pi * f / 100)), 1e-12);
        EXPECT_NEAR(CosineFadeIn(f, 100, 0), f / 100.0, 1e-12);
        EXPECT_NEAR(CosineFadeOut(f, 100, 0), (100 - f) / 100.0, 1e-12);
    }
}

TEST(VipMixRules, NormalSpeedAndSourceFrames)
{
    EXPECT_TRUE(IsNormalSpeed(1.0));
    EXPECT_TRUE(IsNormalSpeed(0.99999));
    EXPECT_TRUE(IsNormalSpeed(1.00001));
    EXPECT_TRUE(IsNormalSpeed(-1.0));
    EXPECT_FALSE(IsNormalSpeed(0.9999));
    // Half speed over 1001 frames carries the half frame into the next buffer.
    double fraction = 0;
    EXPECT_EQ(CountSourceFrames(1001, &fraction, 0.5), 500);
    EXPECT_EQ(fraction, 32768.0);
    EXPECT_EQ(CountSourceFrames(1001, &fraction, 0.5), 501);
    EXPECT_EQ(fraction, 0.0);
}

TEST(VipMixRules, MasterChainLayoutByBufferSize)
{
    const MasterFxLayout l8000 = MasterFxLayoutFor(8000);
    EXPECT_EQ(l8000.MultibandBlock, 1000);
    EXPECT_EQ(l8000.EnhancerBlock, 200);
    EXPECT_EQ(l8000.DehisserLead, 12192);
    EXPECT_EQ(l8000.WorkFrames, 16000);
    EXPECT_EQ(MasterFxLayoutFor(16000).DehisserLead, 14192);
    EXPECT_EQ(MasterFxLayoutFor(32000).DehisserLead, 20192);
    EXPECT_EQ(MasterFxLayoutFor(32000).MultibandBlock, 8000);
    EXPECT_EQ(MasterFxLayoutFor(32000).EnhancerBlock, 800);
    EXPECT_EQ(MasterFxLayoutFor(4000).DehisserLead, 0);
    EXPECT_EQ(MasterFxLayoutFor(4000).MultibandBlock, 2000);
    EXPECT_TRUE(MultibandBufferFits(4000));
    EXPECT_FALSE(DehisserBufferFits(4000));
    EXPECT_FALSE(MultibandBufferFits(8010 + 1));
    EXPECT_TRUE(DehisserBufferFits(8000));
    EXPECT_FALSE(DehisserBufferFits(8005));
}

// A master volume of exactly 1.0 leaves the buffer untouched; "Mute FX" leaves the volume.
TEST_F(VipMixTest, MasterVolumeOfOneLeavesSamplesAlone)
{
    ProjektInfo* vip = MakeVip(2);
    ASSERT_NE(vip, nullptr);
    for (int resolution : {1, 2}) {
        OutputResolution = resolution;
        MixMaster* m = CurrentMixMaster;
        m->mm_VolumeL = m->mm_VolumeR = 1.0f;
        const auto noise = Noise(2000, 9, 32767);
        std::vector<int16_t> b16(noise.begin(), noise.end());
        std::vector<float> bf(noise.size());
        for (size_t i = 0; i < noise.size(); ++i)
            bf[i] = noise[i] / 32768.0f;
        const auto keep16 = b16;
        const auto keepF = bf;
        if (resolution == 1)
            ProcessMasterSection16(vip, b16.data(), nullptr, 1000, -1, 1.0);
        else
            ProcessMasterSectionFloat(vip, bf.data(), nullptr, 1000, -1, 1.0);
        EXPECT_EQ(b16, keep16);
        EXPECT_EQ(bf, keepF);
        m->mm_VolumeL = 0.5f;
        m->mm_Flags |= MM_MUTE_FX;
        ProcessMasterSection16(vip, b16.data(), nullptr, 1000, -1, 1.0);
        EXPECT_EQ(b16[0], int16_t((int64_t(keep16[0]) * 32768) >> 16));
        EXPECT_EQ(b16[1], keep16[1]);
        m->mm_Flags &= ~MM_MUTE_FX;
    }
}

// A loop shorter than a buffer repeats sample for sample; a looped object longer than its loop
// fills exactly the frames asked for.
TEST_F(VipMixTest, LoopsRepeatExactly)
{
    const auto l = Noise(5000, 11, 20000), r = Noise(5000, 12, 20000);
    ProjektInfo* src = OpenSource("loop.wav", l, &r);
    ASSERT_NE(src, nullptr);
    ProjektInfo* vip = MakeVip(1);
    ASSERT_NE(vip, nullptr);
    SampleInfo* t = GetProjektSample(vip, 0);
    t->si_Volume = 32767;
    // An object playing source 1000.. with a loop over source [1200, 1500).
    PlayListEntry* o = AddObject(t, src, {0, 0, 4000, 1000, 0, 0, 65535, OBJ_LOOP, 0, 0});
    o->pl_LoopStart = 1200;
    o->pl_LoopEnd = 1500;
    const std::vector<double> mixed = RenderMix(vip, 4000);
    ASSERT_EQ(mixed.size(), 8000u);
    for (int32_t x = 0; x < 4000; ++x) {
        const int32_t s = 1000 + x < 1200 ? 1000 + x : 1200 + (1000 + x - 1200) % 300;
        ASSERT_EQ(mixed[size_t(2 * x)], l[size_t(s)]) << x;
        ASSERT_EQ(mixed[size_t(2 * x + 1)], r[size_t(s)]) << x;
    }

    // The play range as a loop of 300 frames, shorter than the 1000-frame buffer.
    std::vector<double> out;
    vip->pi_RangeInfo.ri_Left = 500;
    vip->pi_RangeInfo.ri_Right = 800;
    vip->pi_PlayMode = 0;
    ASSERT_EQ(BeginRender(vip), 1);
    PU* unit = GetActiveAOU(vip);
    unit->pu_Current = 0;
    unit->pu_Position = 500;
    for (int k = 0; k < 4; ++k) {
        ASSERT_EQ(FillOutputBuffer(unit, 1, -1, 0), 1);
        if (k > 0)
            for (int32_t j = 0; j < 2 * Buffer; ++j)
                out.push_back(reinterpret_cast<const int16_t*>(unit->pu_MixBuffer)[j]);
    }
    EndRender(vip);
    for (size_t j = 0; j < out.size() / 2; ++j) {
        const int32_t x = 500 + int32_t(j % 300);
        const int32_t s = 1000 + x < 1200 ? 1000 + x : 1200 + (1000 + x - 1200) % 300;
        ASSERT_EQ(out[2 * j], l[size_t(s)]) << j;
    }
}

// An object read that fails plays silence for that stretch and says so once; the play goes on.
TEST_F(VipMixTest, FailedObjectReadIsSilenceAndReportedOnce)
{
    const auto l = Noise(5000, 13, 20000), r = Noise(5000, 14, 20000);
    ProjektInfo* src = OpenSource("gone.wav", l, &r);
    ASSERT_NE(src, nullptr);
    ProjektInfo* vip = MakeVip(1);
    ASSERT_NE(vip, nullptr);
    SampleInfo* t = GetProjektSample(vip, 0);
    t->si_Volume = 32767;
    // The object reads past the source's end: every read of it fails.
    AddObject(t, src, {0, 0, 3000, 4500, 0, 0, 65535, 0, 0, 0});
    const std::vector<double> mixed = RenderMix(vip, 3000);
    ASSERT_EQ(mixed.size(), 6000u);
    for (double v : mixed)
        ASSERT_EQ(v, 0.0);
    int reports = 0;
    for (const std::string& text : ui.Texts())
        reports += text.find("Lese-Fehler") != std::string::npos;
    EXPECT_EQ(reports, 1);
}

// A short write leaves the target as it was and the render fails.
TEST_F(VipMixTest, WavBounceNeverPresentsAPartialFile)
{
    ProjektInfo* vip = BuildScene();
    ASSERT_NE(vip, nullptr);
    const std::string path = (dir / "keep.wav").string();
    Put("keep.wav", std::vector<uint8_t>{1, 2, 3});
    // A folder as the target: the temporary file beside it cannot replace it.
    const std::string folderTarget = (dir / "sub").string();
    std::filesystem::create_directory(folderTarget);
    EXPECT_EQ(WriteProjectAsWave(vip, folderTarget.c_str(), Length), 0);
    EXPECT_TRUE(std::filesystem::is_directory(folderTarget));
    EXPECT_EQ(WriteProjectAsWave(vip, path.c_str(), Length), 1);
    EXPECT_EQ(std::filesystem::file_size(path), 44u + 4u * Length);
    for (const auto& e : std::filesystem::directory_iterator(dir))
        EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << e.path();
}

} // namespace

namespace {

std::vector<int16_t> SoxSamples(const std::string& path)
{
    const std::string raw = path + ".raw";
    const std::string command = "sox \"" + path + "\" -t raw -e signed-integer -b 16 -L \"" + raw + "\" 2>/dev/null";
    if (std::system(command.c_str()) != 0)
        return {};
    const std::vector<uint8_t> bytes = ReadFile(raw);
    std::vector<int16_t> out(bytes.size() / 2);
    std::memcpy(out.data(), bytes.data(), out.size() * 2);
    return out;
}

// The track bounce of a stereo template writes the rendered samples into one interleaved WAV
// channel file of a new hard-disk wave project, which sox reads back as rendered; a WAV bounce
// reads back the same. A CD mixdown leaves the play speed as it was.
// A bounce target larger than the drive's room is asked about before anything is created.
TEST_F(VipMixTest, DiskSpaceCheckAsksOnlyWhenTheDriveIsTooSmall)
{
    ui.ClearEvents();
    EXPECT_EQ(CheckDiskSpaceForProject(folder.c_str(), 4000), 1);
    EXPECT_TRUE(ui.Events().empty());
    const int64_t huge = int64_t{1} << 62;
    ui.QueueAnswer(2);
    EXPECT_EQ(CheckDiskSpaceForProject(folder.c_str(), huge), 0);
    ASSERT_EQ(ui.Events().size(), 1u);
    EXPECT_EQ(ui.Events()[0].kind, UiEvent::Kind::Question2);
    ui.QueueAnswer(1);
    EXPECT_EQ(CheckDiskSpaceForProject(folder.c_str(), huge), 1);
}

TEST_F(VipMixTest, BounceWritesTheRenderedSamples)
{
    InitVipTemplates();
    ProjektInfo* vip = BuildScene();
    ASSERT_NE(vip, nullptr);
    const std::vector<int16_t> rendered = Render(vip, Length);
    ASSERT_EQ(rendered.size(), size_t(2 * Length));
    if (std::system("sox --version >/dev/null 2>&1") == 0)
        EXPECT_EQ(SoxSamples((dir / "bounce.wav").string()), rendered);

    CurrentMixMaster->mm_Flags |= MM_AUX1_OWNDEVICE;
    const uint32_t flags = CurrentMixMaster->mm_Flags;
    ui.QueueFileAnswer((dir / "Mixdown.hdp").string());
    PlaySpeed = 0.5;
    ProjektInfo* target = TrackBounce(vip, 0, 0, 2, 1, 0);
    ASSERT_NE(target, nullptr);
    EXPECT_EQ(PlaySpeed, 0.5);
    EXPECT_EQ(CurrentMixMaster->mm_Flags, flags);
    EXPECT_EQ(target->pi_Length, Length);
    const std::string wav = LastBounceFile;
    ASSERT_FALSE(wav.empty());
    SampleInfo* record = GetProjektSample(target, 0);
    ASSERT_NE(record, nullptr);
    ASSERT_NE(record->si_Extension, nullptr);
    const std::string channelFile = record->si_Extension->sf_Path;
    PlaySpeed = 1.0;
    const std::vector<uint8_t> bytes = ReadFile(channelFile);
    ASSERT_GE(bytes.size(), 44u + rendered.size() * 2);
    std::vector<int16_t> data(rendered.size());
    std::memcpy(data.data(), bytes.data() + record->si_Extension->sf_DataOffset, data.size() * 2);
    EXPECT_EQ(data, rendered);
    if (std::system("sox --version >/dev/null 2>&1") == 0)
        EXPECT_EQ(SoxSamples(channelFile), rendered);

    // The window draws the bounce from the record's pages and its overview: both hold the mix.
    const ChannelValues values = ReadChannel(record);
    ASSERT_EQ(values.size(), rendered.size());
    int32_t peak = 0;
    for (size_t i = 0; i < values.size(); ++i) {
        ASSERT_EQ(values[i], rendered[i]) << "value " << i;
        peak = std::max(peak, std::abs(values[i]));
    }
    ASSERT_GT(peak, 1000);
    ASSERT_NE(record->si_SubSample, nullptr);
    int32_t drawn = 0;
    for (int32_t v : ReadChannel(record->si_SubSample))
        drawn = std::max(drawn, std::abs(v));
    EXPECT_NEAR(drawn, peak, 1) << "the overview shows the mix";
}

// A bounce named with an audio extension names the project: the mix in "bounce2.WAV", the
// record in "bounce2.HDP", neither in place of the other.
TEST_F(VipMixTest, BounceNamedLikeItsWavKeepsTheMix)
{
    InitVipTemplates();
    ProjektInfo* vip = BuildScene();
    ASSERT_NE(vip, nullptr);
    const std::vector<int16_t> rendered = Render(vip, Length);
    ui.QueueFileAnswer((dir / "bounce2.wav").string());
    ProjektInfo* target = TrackBounce(vip, 0, 0, 2, 1, 0);
    ASSERT_NE(target, nullptr) << ui.LastText();
    EXPECT_STREQ(target->pi_Name, "bounce2.HDP");
    EXPECT_EQ(std::string(LastBounceFile), (dir / "bounce2.WAV").string());
    ASSERT_TRUE(fs::exists(dir / "bounce2.HDP"));
    ASSERT_TRUE(fs::exists(dir / "bounce2.WAV"));
    EXPECT_FALSE(fs::exists(dir / "bounce2.wav"));
    EXPECT_GE(fs::file_size(dir / "bounce2.WAV"), 44u + rendered.size() * 2);
    if (std::system("sox --version >/dev/null 2>&1") == 0)
        EXPECT_EQ(SoxSamples((dir / "bounce2.WAV").string()), rendered);
}

// The 24-bit mixdown of a float-mixing VIP packs its mix as trunc(x x 8388607) limited to the
// 24-bit range, so it stays within one step of the device's 24-bit play, round(x x 8388607).
TEST_F(VipMixTest, ATwentyFourBitBounceTruncatesTheFloatMixOnTheDevicesScale)
{
    InitVipTemplates();
    OutputResolution = 2;
    ProjektInfo* vip = BuildScene();
    ASSERT_NE(vip, nullptr);
    const std::vector<double> mixed = RenderMix(vip, Length);
    ui.QueueFileAnswer((dir / "Mixdown24.hdp").string());
    ProjektInfo* target = TrackBounce(vip, 0, 0, 2, 1, 1);
    ASSERT_NE(target, nullptr);
    SampleInfo* record = GetProjektSample(target, 0);
    ASSERT_TRUE(record && record->si_Extension);
    EXPECT_EQ(record->si_Bits, 24);
    const std::vector<uint8_t> bytes = ReadFile(record->si_Extension->sf_Path);
    const size_t at = size_t(record->si_Extension->sf_DataOffset);
    ASSERT_GE(bytes.size(), at + 3 * mixed.size());
    int32_t bad = 0, fine = 0;
    for (size_t k = 0; k < mixed.size(); ++k) {
        const uint8_t* p = bytes.data() + at + 3 * k;
        const int32_t got = int32_t(uint32_t(p[0]) << 8 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 24) >> 8;
        const double scaled = mixed[k] * 8388607.0;
        const auto want = static_cast<int32_t>(std::clamp(std::trunc(scaled), -8388608.0, 8388607.0));
        const auto played = static_cast<int32_t>(std::clamp(std::nearbyint(scaled), -8388608.0, 8388352.0));
        if ((got != want || std::abs(got - played) > 1) && bad++ < 5)
            ADD_FAILURE() << "sample " << k << ": " << got << " for " << scaled;
        fine += got % 256 != 0;
    }
    EXPECT_EQ(bad, 0);
    EXPECT_GT(fine, 1000) << "the float mix's bits below 16 reach the file";
    CloseAndDeleteProjekt(target);
}

// A bounce through plug-ins that report a delay lies on the VIP's time: the delay is dropped at
// the start and mixed on at the end, and tracks whose chains are less late wait for the latest.
// The swh "Offset" plug-in in its automatable mode delays by exactly the 24,000 frames it
// reports, so the compensated bounce is the bounce without it, sample for sample: with it on one
// track of six, on the master, and on both.
TEST_F(VipMixTest, ABounceThroughPlugInsThatReportADelayLiesOnTheVipsTime)
{
    StartPlugInHost();
    int32_t offset = 0;
    for (int32_t n = 1; n < GetPlugInCount(); ++n)
        if (GetPlugInUri(n) == "http://plugin.org.uk/swh-plugins/offset")
            offset = n;
    if (offset == 0) {
        StopPlugInHost();
        GTEST_SKIP() << "the swh LV2 set is not installed";
    }
    InitVipTemplates();
    ProjektInfo* vip = BuildScene();
    ASSERT_NE(vip, nullptr);
    int bounces = 0;
    auto bounce = [&] {
        ui.QueueFileAnswer((dir / ("Bounce" + std::to_string(++bounces) + ".hdp")).string());
        ProjektInfo* target = TrackBounce(vip, 0, 0, 2, 1, 0);
        std::vector<int16_t> data;
        if (!target)
            return data;
        const ChannelValues values = ReadChannel(GetProjektSample(target, 0));
        data.assign(values.begin(), values.end());
        return data;
    };
    const RangeInfo range = vip->pi_RangeInfo;
    const std::vector<int16_t> dry = bounce();
    ASSERT_EQ(dry.size(), size_t(2 * Length));
    MixTrack* mt = GetMixTrackPtr(GetProjektSample(vip, 0));
    ASSERT_NE(mt, nullptr);
    // A chain of the delay plug-in in the slot, switched on.
    auto addDelay = [&](DxChain** slot, int32_t owner) {
        CreateEffectChain(slot, vip, DX_REALTIME, owner);
        ASSERT_EQ(InsertPlugIn(*slot, -1, offset - 1), 0);
        DxChainFilter* f = ChainPlugIn(*slot, 0);
        for (int k = 0; k < f->cf_Instances; ++k) {
            Lv2ControlValues(f->cf_Instance[k])[0] = 0.0f;  // no offset
            Lv2ControlValues(f->cf_Instance[k])[1] = 1.0f;  // automatable: delayed by 24,000
        }
    };
    struct Case {
        const char* what;
        bool track;
        bool master;
        int32_t latency;
    };
    for (const Case c : {Case{"track", true, false, 24000}, Case{"master", false, true, 24000},
                         Case{"track and master", true, true, 48000}}) {
        SCOPED_TRACE(c.what);
        if (c.track) {
            addDelay(&mt->mt_Chain, DX_OWNER_TRACK);
            mt->mt_Flags |= MT_CHAIN_ON;
        }
        if (c.master) {
            addDelay(&vip->pi_MixMaster->mm_MasterChain, DX_OWNER_MASTER);
            vip->pi_MixMaster->mm_Flags |= MM_CHAIN_ON;
        }
        const std::vector<int16_t> wet = bounce();
        int32_t reported = 0;
        for (DxChain* chain : {mt->mt_Chain, vip->pi_MixMaster->mm_MasterChain})
            reported += chain ? ChainLatency(chain) : 0;
        EXPECT_EQ(reported, c.latency);
        ASSERT_EQ(wet.size(), dry.size());
        for (size_t i = 0; i < dry.size(); ++i)
            ASSERT_EQ(wet[i], dry[i]) << "value " << i;
        EXPECT_EQ(vip->pi_RangeInfo.ri_Left, range.ri_Left);
        EXPECT_EQ(vip->pi_RangeInfo.ri_Right, range.ri_Right);
        DestroyProjectChains(vip);
        mt->mt_Flags &= ~MT_CHAIN_ON;
        vip->pi_MixMaster->mm_Flags &= ~MM_CHAIN_ON;
    }
    // The delays go with the bounce: a later one without plug-ins is the dry one again.
    EXPECT_FALSE(TrackDelaysActive());
    EXPECT_EQ(bounce(), dry);
    StopPlugInHost();
}

// A disk that fills up during the bounce: one box says so, and the half-written project goes
// with its files, instead of a WAV whose header gives the whole length over a part of it.
TEST_F(VipMixTest, ABounceOnAFullDiskLeavesNoFileAndOneBox)
{
    InitVipTemplates();
    ProjektInfo* vip = BuildScene();
    ASSERT_NE(vip, nullptr);
    // A first bounce counts the writes of the target's files; the second fails the last but
    // one of them, once the target exists and its samples are being written.
    static int writes = 0;
    static int failAt = 0;
    SetFileFaultHook([](const char* operation, const char* path) {
        const bool data = std::strcmp(operation, "write") == 0 || std::strcmp(operation, "setsize") == 0;
        return data && std::strstr(path, "/Full") && ++writes == failAt ? 1 : 0;
    });
    writes = 0;
    failAt = 0;
    ui.QueueFileAnswer((dir / "Full.hdp").string());
    ProjektInfo* counted = TrackBounce(vip, 0, 0, 2, 1, 0);
    ASSERT_NE(counted, nullptr);
    const int total = writes;
    ASSERT_GE(total, 3);
    ASSERT_EQ(CloseAndDeleteProjekt(counted), 1);
    writes = 0;
    failAt = total - 1;
    ui.QueueFileAnswer((dir / "Full.hdp").string());
    ui.ClearEvents();
    ProjektInfo* target = TrackBounce(vip, 0, 0, 2, 1, 0);
    SetFileFaultHook(nullptr);
    EXPECT_EQ(target, nullptr);
    for (const auto& e : std::filesystem::directory_iterator(dir))
        EXPECT_NE(e.path().filename().string().rfind("Full", 0), 0u) << e.path();
    EXPECT_EQ(ui.BoxTexts().size(), 1u);
}

// The CD mixdown of a VIP at 48 kHz: mixed at its own rate, converted to 44.1 kHz on its way
// into the file, its markers at the same times.
TEST_F(VipMixTest, CdMixdownConvertsToTheCdRate)
{
    InitVipTemplates();
    ProjektInfo* vip = BuildScene();
    ASSERT_NE(vip, nullptr);
    vip->pi_SampleRate = 48000;
    const std::vector<int16_t> rendered = Render(vip, Length);
    ASSERT_EQ(rendered.size(), size_t(2 * Length));
    RangeEntryDesc d{4800, 4800, 0, 0, "m"};
    ASSERT_NE(NewCursorEntry(vip, &d), nullptr);
    ui.QueueFileAnswer((dir / "Cd.hdp").string());
    ProjektInfo* target = TrackBounce(vip, 0, 0, 2, 1, 0);
    ASSERT_NE(target, nullptr);
    EXPECT_EQ(target->pi_SampleRate, 44100);
    const int64_t frames = StreamRateConverter::OutputFrames(Length, 48000, 44100);
    EXPECT_EQ(target->pi_Length, frames);
    PlayListEntry* marker = ListFirst<PlayListEntry>(&target->pi_Markers);
    ASSERT_NE(marker, nullptr);
    EXPECT_EQ(marker->pl_Left, 4410);
    StreamRateConverter converter(48000, 44100, 2);
    converter.Push(rendered.data(), Length);
    converter.Finish();
    std::vector<int16_t> expected(size_t(frames) * 2);
    ASSERT_EQ(converter.Pull(expected.data(), int32_t(frames)), frames);
    SampleInfo* record = GetProjektSample(target, 0);
    ASSERT_NE(record, nullptr);
    const std::vector<uint8_t> bytes = ReadFile(record->si_Extension->sf_Path);
    ASSERT_GE(bytes.size(), record->si_Extension->sf_DataOffset + expected.size() * 2);
    std::vector<int16_t> data(expected.size());
    std::memcpy(data.data(), bytes.data() + record->si_Extension->sf_DataOffset, data.size() * 2);
    EXPECT_EQ(data, expected);
}

TEST(VipMixRules, PeakOfSamplesKeepsTheRunningExtremes)
{
    const int16_t a[] = {5, -7, 3};
    EXPECT_EQ(PeakOfSamples16(a, 3, 0), 7);
    EXPECT_EQ(PeakOfSamples16(a, 3, 9), 9);
    const int16_t b[] = {-32768, 100};
    EXPECT_EQ(PeakOfSamples16(b, 2, 0), 32768);
    EXPECT_TRUE(TemplateOffersTwoMono(1));
    EXPECT_FALSE(TemplateOffersTwoMono(0));
    EXPECT_FALSE(TemplateOffersTwoMono(10));
}

} // namespace

namespace {

// The AUX sends of a buffer played backwards are turned round with it: the sends of the whole
// range played backwards are the forward ones in reverse frame order.
TEST_F(VipMixTest, ReversePlayTurnsTheAuxSendsRound)
{
    ProjektInfo* vip = BuildScene();
    ASSERT_NE(vip, nullptr);
    for (SampleInfo* t : ListItems<SampleInfo>(vip->pi_Samples))
        if (MixTrack* mt = GetMixTrackPtr(t)) {
            mt->mt_Aux1Send = 0.75f;
            mt->mt_Aux2Send = 0.5f;
        }
    ASSERT_NE(vip->pi_MixMaster, nullptr);
    vip->pi_MixMaster->mm_Flags |= MM_AUX1_ON | MM_AUX2_ON | MM_AUX1_OWNDEVICE | MM_AUX2_OWNDEVICE;
    Settings.AuxDevice1 = 5;
    Settings.AuxDevice2 = 6;
    std::vector<int16_t> bus1(2 * Buffer + 8), bus2(2 * Buffer + 8);
    auto sends = [&](double speed, int32_t from) {
        std::vector<int16_t> got;
        vip->pi_RangeInfo.ri_Left = 0;
        vip->pi_RangeInfo.ri_Right = Length;
        vip->pi_PlayMode = PM_ONCE;
        PlaySpeed = speed;
        EXPECT_EQ(BeginRender(vip), 1);
        // The sends go to the two AUX units' own buffers (the render keeps no AUX device).
        CurrentMixMaster->mm_Flags |= MM_AUX1_OWNDEVICE | MM_AUX2_OWNDEVICE;
        AOUTable[5].pu_Data[0] = reinterpret_cast<uint8_t*>(bus1.data());
        AOUTable[6].pu_Data[0] = reinterpret_cast<uint8_t*>(bus2.data());
        PU* unit = GetActiveAOU(vip);
        unit->pu_Current = 0;
        unit->pu_Position = from;
        while (int32_t(got.size()) < 4 * Length) {
            EXPECT_EQ(FillOutputBuffer(unit, 1, -1, 0), 1);
            for (int32_t j = 0; j < Buffer; ++j)
                got.insert(got.end(), {bus1[size_t(2 * j)], bus1[size_t(2 * j + 1)], bus2[size_t(2 * j)], bus2[size_t(2 * j + 1)]});
        }
        AOUTable[5].pu_Data[0] = AOUTable[6].pu_Data[0] = nullptr;
        EndRender(vip);
        PlaySpeed = 1.0;
        return got;
    };
    const std::vector<int16_t> forward = sends(1.0, 0);
    const std::vector<int16_t> backward = sends(-1.0, Length);
    ASSERT_EQ(forward.size(), backward.size());
    bool heard = false;
    for (int32_t j = 0; j < Length; ++j)
        for (int32_t k = 0; k < 4; ++k) {
            heard = heard || forward[size_t(4 * j + k)] != 0;
            ASSERT_EQ(backward[size_t(4 * j + k)], forward[size_t(4 * (Length - 1 - j) + k)]) << "frame " << j << " lane " << k;
        }
    EXPECT_TRUE(heard);
}

// Backwards at normal speed the buffers hold the forward mix of the range in reverse frame order
// (the tracks are mixed forwards and each buffer is turned round before its master stage).
TEST_F(VipMixTest, ReversePlayTurnsTheMixRound)
{
    ProjektInfo* vip = BuildScene();
    ASSERT_NE(vip, nullptr);
    const std::vector<double> forward = RenderMix(vip, Length);
    ASSERT_EQ(forward.size(), size_t(2 * Length));
    vip->pi_RangeInfo.ri_Left = 0;
    vip->pi_RangeInfo.ri_Right = Length;
    vip->pi_PlayMode = PM_ONCE;
    PlaySpeed = -1.0;
    ASSERT_EQ(BeginRender(vip), 1);
    PU* unit = GetActiveAOU(vip);
    unit->pu_Current = 0;
    unit->pu_Position = Length;
    std::vector<double> backward;
    ASSERT_EQ(FillOutputBuffer(unit, 1, -1, 0), 1);
    while (int32_t(backward.size()) < 2 * Length) {
        ASSERT_EQ(FillOutputBuffer(unit, 1, -1, 0), 1);
        const auto* m = reinterpret_cast<const int16_t*>(unit->pu_MixBuffer);
        backward.insert(backward.end(), m, m + 2 * Buffer);
    }
    EndRender(vip);
    PlaySpeed = 1.0;
    for (int32_t j = 0; j < Length; ++j) {
        const size_t k = size_t(Length - 1 - j);
        ASSERT_EQ(backward[size_t(2 * j)], forward[2 * k]) << j;
        ASSERT_EQ(backward[size_t(2 * j + 1)], forward[2 * k + 1]) << j;
    }
}

// At half speed every buffer mixes half its frames of source (plus one for the interpolation),
// and the device buffers hold the interpolated mix of the buffer before.
TEST_F(VipMixTest, HalfSpeedResamplesTheMix)
{
    ProjektInfo* vip = BuildScene();
    ASSERT_NE(vip, nullptr);
    const std::vector<double> forward = RenderMix(vip, Length);
    vip->pi_RangeInfo.ri_Left = 0;
    vip->pi_RangeInfo.ri_Right = Length;
    vip->pi_PlayMode = PM_ONCE;
    PlaySpeed = 0.5;
    ASSERT_EQ(BeginRender(vip), 1);
    PU* unit = GetActiveAOU(vip);
    unit->pu_Current = 0;
    unit->pu_Position = 0;
    std::vector<int16_t> out;
    for (int k = 0; k < 6; ++k) {
        const int32_t before = unit->pu_Position;
        ASSERT_EQ(FillOutputBuffer(unit, 1, -1, 0), 1);
        EXPECT_EQ(unit->pu_Position - before, Buffer / 2) << k;
        if (k > 0) {
            const auto* d = reinterpret_cast<const int16_t*>(unit->pu_PrevData[unit->pu_Current]);
            out.insert(out.end(), d, d + 2 * Buffer);
        }
    }
    EndRender(vip);
    PlaySpeed = 1.0;
    // Output frame k lies (k - 1) / 2 frames into the mix (the interpolation starts from
    // silence): odd frames are mix frames, even frames lie halfway between two.
    ASSERT_GE(out.size(), size_t(2 * 4 * Buffer));
    for (int32_t m = 1; m < 2 * Buffer - 1; ++m) {
        for (int c = 0; c < 2; ++c) {
            // The volume curve ramps per stretch, and the stretches are shorter here: a few steps.
            ASSERT_NEAR(out[size_t(2 * (2 * m + 1) + c)], forward[size_t(2 * m + c)], 4.0) << m;
            ASSERT_NEAR(out[size_t(2 * (2 * m) + c)], 0.5 * (forward[size_t(2 * (m - 1) + c)] + forward[size_t(2 * m + c)]), 4.0) << m;
        }
    }
}

} // namespace

namespace {

// A linked mono pair goes into the mix by the pans of its two tracks, in 16-bit and (the same
// law) in float mixing; clamped sums are counted.
TEST_F(VipMixTest, LinkedPairFollowsItsPans)
{
    ProjektInfo* vip = MakeVip(2);
    ASSERT_NE(vip, nullptr);
    SampleInfo* left = GetProjektSample(vip, 0);
    SampleInfo* right = GetProjektSample(vip, 1);
    for (SampleInfo* t : {left, right})
        t->si_Channels = 1;
    left->si_Flags = (left->si_Flags & ~MEM_STEREO) | MEM_LEFT;
    right->si_Flags = (right->si_Flags & ~MEM_STEREO) | MEM_RIGHT;
    struct Case {
        int32_t b, c;
        double ll, lr, rl, rr; // left input to left / right output, right input to left / right
    };
    const Case cases[] = {
        {-32768, 32767, 1, 0, 0, 1},
        {0, 0, 1, 1, 1, 1},
        {-16384, 16384, 1, 0.5, 0.5, 1},
        {16384, -32768, 0.5, 1, 1, 0},
    };
    VipPlayFrame f{};
    f.vf_Projekt = vip;
    for (int resolution : {1, 2}) {
        OutputResolution = resolution;
        for (const Case& c : cases) {
            SCOPED_TRACE(c.b);
            left->si_Pan = c.b;
            right->si_Pan = c.c;
            const double L = 1000, R = -3000;
            if (resolution == 1) {
                int16_t track[4] = {int16_t(L), int16_t(R), int16_t(L), int16_t(R)};
                int16_t mix[4] = {100, 100, 32000, -32000};
                OverloadEither = 0;
                AddTrackToMix(&f, right, mix, track, 0, 2);
                EXPECT_EQ(mix[0], int16_t(100 + L * c.ll + R * c.rl));
                EXPECT_EQ(mix[1], int16_t(100 + L * c.lr + R * c.rr));
                EXPECT_EQ(mix[2], int16_t(std::clamp(32000 + L * c.ll + R * c.rl, -32768.0, 32767.0)));
                EXPECT_EQ(mix[3], int16_t(std::clamp(-32000 + L * c.lr + R * c.rr, -32768.0, 32767.0)));
                EXPECT_EQ(OverloadEither, int((32000 + L * c.ll + R * c.rl) > 32767) + int((-32000 + L * c.lr + R * c.rr) < -32768));
            } else {
                float track[2] = {float(L / 32768), float(R / 32768)};
                float mix[2] = {0.25f, 0.25f};
                AddTrackToMix(&f, right, mix, track, 0, 1);
                EXPECT_NEAR(mix[0], 0.25 + (L * c.ll + R * c.rl) / 32768, 1e-6);
                EXPECT_NEAR(mix[1], 0.25 + (L * c.lr + R * c.rr) / 32768, 1e-6);
            }
        }
    }
}

} // namespace

namespace {

// The strip: "Mute FX" skips every stage; an odd mono track's clamps are reported on "right" and
// "left" keeps what the track before counted.
TEST_F(VipMixTest, StripStagesAndOverloadLanes)
{
    ProjektInfo* vip = MakeVip(2);
    ASSERT_NE(vip, nullptr);
    SampleInfo* odd = GetProjektSample(vip, 1);
    MixTrack* mt = GetMixTrackPtr(odd);
    ASSERT_NE(mt, nullptr);
    mt->mt_Eq.eq_Band[0] = {12.0f, 1000.0f, 1.0f};
    SetupTrackEqBands(mt, 44100);
    const auto noise = Noise(400, 21, 30000);
    std::vector<int16_t> buf(noise.begin(), noise.end());
    CurrentMixMaster->mm_Flags |= MM_MUTE_FX;
    ProcessTrackStrip16(vip, odd, 1, 1, buf.data(), 200);
    EXPECT_EQ(buf, std::vector<int16_t>(noise.begin(), noise.end()));
    CurrentMixMaster->mm_Flags &= ~MM_MUTE_FX;
    OverloadLeft = 7;
    OverloadRight = 0;
    ProcessTrackStrip16(vip, odd, 1, 1, buf.data(), 200);
    EXPECT_GT(OverloadRight, 0);  // +12 dB on loud noise clamps
    EXPECT_EQ(OverloadLeft, 7);
    for (size_t i = 0; i < buf.size(); i += 2)
        ASSERT_EQ(buf[i], noise[i]) << i; // the left lane is not this track's
}

} // namespace

namespace {

// "Mix in Datei": the finished master mix of every buffer is appended to the target in the
// target's format, 16-bit in 16-bit mixing and 24-bit in float mixing, the same mix either way.
TEST_P(VipRenderTest, MixToFileAppendsTheFinishedMix)
{
    OutputResolution = GetParam();
    std::snprintf(Settings.OutputProjectName, sizeof Settings.OutputProjectName, "%s", "Mixdown.hdp");
    std::snprintf(Settings.OutputDirectoryName, sizeof Settings.OutputDirectoryName, "%s", folder.c_str());
    ProjektInfo* vip = BuildScene();
    ASSERT_NE(vip, nullptr);
    const std::vector<double> plain = RenderMix(vip, Length);
    vip->pi_ProjektFlags |= PF_MIXTOFILE;
    const std::vector<double> mixed = RenderMix(vip, Length);
    EXPECT_EQ(mixed, plain);
    ProjektInfo* target = nullptr;
    for (ProjektInfo* p : ListItems<ProjektInfo>(SysBase->sb_Projekts))
        if (std::string(p->pi_Name) == "Mixdown.hdp")
            target = p;
    ASSERT_NE(target, nullptr);
    const std::vector<float> values = RecordValues(GetProjektSample(target, 0));
    ASSERT_GE(values.size(), mixed.size());
    for (size_t k = 0; k < mixed.size(); ++k) {
        if (OutputResolution == 1)
            ASSERT_EQ(values[k], mixed[k]) << k;
        else
            ASSERT_NEAR(values[k], mixed[k], 1.0 / 8388608) << k;
    }
}

} // namespace

namespace {

// The render stream delivers the rendered frames in order; its first skip skips nothing, later
// skips advance without copying. (Its 64000-frame buffers ramp the volume curve over other
// stretches than the 1000-frame render, so a sample may differ by a step or two.)
TEST_F(VipMixTest, RenderStreamDeliversTheRender)
{
    ProjektInfo* vip = BuildScene();
    ASSERT_NE(vip, nullptr);
    const std::vector<int16_t> rendered = Render(vip, Length);
    ASSERT_EQ(rendered.size(), size_t(2 * Length));
    auto near = [&](const std::vector<int16_t>& got, size_t from) {
        int worst = 0;
        for (size_t k = 0; k < got.size(); ++k)
            worst = std::max(worst, std::abs(got[k] - rendered[from + k]));
        return worst;
    };
    ASSERT_EQ(BeginRenderStream(vip), 1);
    EXPECT_EQ(ReadRenderStream(nullptr, 4000), 4000); // skips nothing
    std::vector<int16_t> got(2000);
    ASSERT_EQ(ReadRenderStream(got.data(), 4000), 4000);
    EXPECT_LE(near(got, 0), 3);
    EXPECT_EQ(ReadRenderStream(nullptr, 4000), 4000); // skips frames 1000..1999
    ASSERT_EQ(ReadRenderStream(got.data(), 4000), 4000);
    EXPECT_LE(near(got, 4000), 3);
    EXPECT_GT(near(got, 2000), 100); // not the skipped frames
    EXPECT_EQ(EndRenderStream(), 1);
    EXPECT_EQ(Settings.StudioBuffer, Buffer);
}

// Units closed under the stream (a play started while a CD is written) fail the next read
// instead of handing out freed buffers; the stream still ends cleanly.
TEST_F(VipMixTest, RenderStreamFailsOnceItsUnitsWereClosed)
{
    ProjektInfo* vip = BuildScene();
    ASSERT_NE(vip, nullptr);
    ASSERT_EQ(BeginRenderStream(vip), 1);
    EXPECT_EQ(ReadRenderStream(nullptr, 4000), 4000); // the first skip, which skips nothing
    std::vector<int16_t> got(2000);
    ASSERT_EQ(ReadRenderStream(got.data(), 4000), 4000);
    CloseAllAOU();
    EXPECT_EQ(ReadRenderStream(got.data(), 4000), 0);
    EXPECT_EQ(ReadRenderStream(nullptr, 4000), 0);
    EXPECT_EQ(EndRenderStream(), 1);
    EXPECT_EQ(Settings.StudioBuffer, Buffer);
}

// A range rendered into another project's interleaved stereo record lands at the position asked
// for; an empty range writes nothing and says a range is needed.
TEST_F(VipMixTest, RangeRendersIntoAnotherProject)
{
    ProjektInfo* vip = BuildScene();
    ASSERT_NE(vip, nullptr);
    const std::vector<int16_t> rendered = Render(vip, Length);
    NewProjektInfo r{};
    r.np_Length = 20000;
    r.np_Bits = 16;
    r.np_Flags = MEM_HD | MEM_WAVEHEADER | MEM_STEREO;
    r.np_Count = 1;
    r.np_Name = "Target.hdp";
    r.np_Directory = folder.c_str();
    r.np_Kind = PK_WAVE;
    r.np_SampleRate = 44100;
    ProjektInfo* target = CreateProjekt(&r);
    ASSERT_NE(target, nullptr);
    vip->pi_RangeInfo.ri_Left = vip->pi_RangeInfo.ri_Right = 500;
    RegisterString(61266, "Bereich fehlt");
    EXPECT_EQ(RenderRangeToProject(vip, target, 100), 0);
    EXPECT_EQ(ui.BoxTexts().back(), "Bereich fehlt");
    vip->pi_RangeInfo.ri_Left = 0;
    vip->pi_RangeInfo.ri_Right = 3000;
    ASSERT_EQ(RenderRangeToProject(vip, target, 100), 1);
    SampleInfo* record = GetProjektSample(target, 0);
    std::vector<int16_t> data(size_t(2 * 3000));
    ASSERT_EQ(ReadPosition(record, data.data(), int32_t(data.size() * 2), int64_t(2 * 100) * 2), 1);
    EXPECT_TRUE(std::equal(data.begin(), data.end(), rendered.begin()));
}

} // namespace

namespace {

// Play mode 0x800 plays the pre-roll up to the range, skips the range and plays the post-roll
// after it (within one buffer), then stops: the rest is silence.
TEST_F(VipMixTest, SkipRangePlaysAroundTheRange)
{
    ProjektInfo* vip = BuildScene();
    ASSERT_NE(vip, nullptr);
    const std::vector<double> forward = RenderMix(vip, Length);
    Settings.PreRollSamples = 700;
    vip->pi_RangeInfo.ri_Left = 3000;
    vip->pi_RangeInfo.ri_Right = 5000;
    vip->pi_PlayMode = PM_SKIP_RANGE;
    ASSERT_EQ(BeginRender(vip), 1);
    PU* unit = GetActiveAOU(vip);
    unit->pu_Current = 0;
    unit->pu_Position = 0;
    std::vector<double> out;
    for (int k = 0; k < 4; ++k) {
        ASSERT_EQ(FillOutputBuffer(unit, 1, -1, 0), 1);
        if (k > 0) {
            const auto* m = reinterpret_cast<const int16_t*>(unit->pu_MixBuffer);
            out.insert(out.end(), m, m + 2 * Buffer);
        }
    }
    EndRender(vip);
    // 700 frames before the range, 700 after it, silence after that (the volume curve ramps
    // over other stretches here: a step or two).
    for (int32_t j = 0; j < 3 * Buffer; ++j) {
        const double want0 = j < 700 ? forward[size_t(2 * (2300 + j))] : j < 1400 ? forward[size_t(2 * (5000 + j - 700))] : 0.0;
        if (j < 1400)
            ASSERT_NEAR(out[size_t(2 * j)], want0, 3.0) << j;
        else
            ASSERT_EQ(out[size_t(2 * j)], 0.0) << j;
    }
}

} // namespace

namespace {

// Rendering (unit index -1): the AUX 1 return adds the bus kept from the cycle before and then
// keeps this cycle's bus, so the return is one buffer late as in playback.
TEST_F(VipMixTest, AuxReturnIsOneBufferLateWhenRendering)
{
    ProjektInfo* vip = MakeVip(1);
    ASSERT_NE(vip, nullptr);
    Settings.AuxDevice1 = 5;
    PU& aux = AOUTable[5];
    std::vector<int16_t> ring0(8, 0), ring1(8, 0);
    aux.pu_Data[0] = reinterpret_cast<uint8_t*>(ring0.data());
    aux.pu_Data[1] = reinterpret_cast<uint8_t*>(ring1.data());
    aux.pu_Count = 2;
    MixMaster* m = CurrentMixMaster;
    m->mm_Flags |= MM_AUX1_RETURN | MM_AUX1_OWNDEVICE;
    m->mm_Aux1Return = 1.0f;
    std::vector<int16_t> mix(8, 10);
    // Cycle 1: its sends are in ring 0; nothing comes back yet.
    std::fill(ring0.begin(), ring0.end(), int16_t(100));
    ProcessMasterSection16(vip, mix.data(), nullptr, 4, -1, 1.0);
    EXPECT_EQ(mix, std::vector<int16_t>(8, 10));
    EXPECT_EQ(ring1, std::vector<int16_t>(8, 100));
    EXPECT_EQ(ring0, std::vector<int16_t>(8, 0));
    // Cycle 2: cycle 1's sends come back.
    std::fill(ring0.begin(), ring0.end(), int16_t(7));
    ProcessMasterSection16(vip, mix.data(), nullptr, 4, -1, 1.0);
    EXPECT_EQ(mix, std::vector<int16_t>(8, 110));
    EXPECT_EQ(ring1, std::vector<int16_t>(8, 7));
    aux.pu_Data[0] = aux.pu_Data[1] = nullptr;
    aux.pu_Count = 0;
}

} // namespace
