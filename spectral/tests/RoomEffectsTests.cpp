// The convolution and the reverb over wave projects: results against a direct convolution
// computed here, for every channel layout of target and impulse response, the reverb's
// envelope, dampings, half-rate interpolation and float scaling, the presets and room types,
// and an impulse project that has gone away.
#include "effects/EffectLauncher.h"
#include "platform/StringTable.h"
#include "spectral/room/Convolution.h"
#include "spectral/room/Reverb.h"
#include "spectral/tests/SpectralTestSupport.h"
#include "store/Lists.h"
#include "store/OpenFiles.h"
#include "store/Settings.h"
#include "store/WaveUndo.h"
#include "store/testing/StoreFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace {

enum class Layout { Mono, TwoRecords, Interleaved };

float Noise(int32_t i, int ch, float amp)
{
    uint32_t x = static_cast<uint32_t>(i) * 2654435761u + static_cast<uint32_t>(ch) * 40503u + 977u;
    x ^= x >> 13;
    x *= 0x5bd1e995u;
    x ^= x >> 15;
    return amp * (static_cast<float>(x & 0xffff) / 32767.5f - 1.0f);
}

class RoomEffectsTest : public StoreFixture {
protected:
    void SetUp() override
    {
        StoreFixture::SetUp();
        Settings.UndoFlags = 3;
        Settings.PhysicalUndoLevels = 100;
        RegisterString(IdsNoImpulseChosen, "Keine Impulsantwort ausgewählt!");
        RegisterString(IdsNoImpulseSelected, "Es ist keine Impulsantwort selektiert!");
        Convolution = ConvolutionSettings{};
        Reverb = ReverbSettings{};
    }

    // A wave project in the layout; bits 16 or 32 (float, values then divided by 32768).
    ProjektInfo* Make(const char* name, Layout layout, int32_t frames, int bits,
                      const std::function<float(int32_t, int)>& value)
    {
        NewProjektInfo r{};
        r.np_Length = frames;
        r.np_Bits = bits;
        r.np_Flags = layout == Layout::Interleaved ? (MEM_RAM | MEM_STEREO) : static_cast<uint32_t>(MEM_RAM);
        r.np_Count = layout == Layout::TwoRecords ? 2 : 1;
        r.np_Name = name;
        r.np_Directory = folder.c_str();
        r.np_Kind = PK_WAVE;
        r.np_SampleRate = 44100;
        r.np_Tempo = 120.0;
        r.np_PPQ = 384;
        ProjektInfo* p = bits == 32 ? CreateProjektForFile(&r) : CreateProjekt(&r);
        if (!p)
            return nullptr;
        const float scale = bits == 32 ? 1.0f / 32768.0f : 1.0f;
        int record = 0;
        for (SampleInfo* s : ListItems<SampleInfo>(p->pi_Samples)) {
            const int c = s->si_Channels == 2 ? 2 : 1;
            VPointer* vp = CreateSamplePointer(s, 0, VP_READ | VP_WRITE, VP_HERE, 0);
            for (int32_t i = 0; i < s->si_Length; ++i) {
                const float v = value(i / c, c == 2 ? i % 2 : record) * scale;
                if (i + 1 < s->si_Length)
                    PutNextSample(vp, v);
                else
                    PokeSample(vp, v);
            }
            FreeVPointer(vp, VP_HERE);
            ++record;
        }
        return p;
    }
    // Channel ch of the project in the 16-bit range.
    static std::vector<double> Channel(ProjektInfo* p, int ch)
    {
        std::vector<SampleInfo*> records;
        for (SampleInfo* s : ListItems<SampleInfo>(p->pi_Samples))
            records.push_back(s);
        SampleInfo* s = records.size() >= 2 ? records[static_cast<size_t>(ch)] : records[0];
        const int c = s->si_Channels == 2 ? 2 : 1;
        const int offset = c == 2 ? ch : 0;
        const double scale = s->si_BytesPerSample == 4 ? 32768.0 : 1.0;
        const std::vector<float> all = ReadSamples(s);
        std::vector<double> out;
        for (size_t i = static_cast<size_t>(offset); i < all.size(); i += static_cast<size_t>(c))
            out.push_back(all[i] * scale);
        return out;
    }
};

// y = 2e-6 g (x * h) + share x over [start, end), x taken from the range only.
std::vector<double> DirectConvolution(const std::vector<double>& x, const std::vector<double>& h, int32_t start,
                                      int32_t end, int gain, int share)
{
    std::vector<double> y = x;
    const double g = static_cast<float>(std::pow(10.0, gain * 0.05));
    for (int32_t i = start; i < end; ++i) {
        double sum = 0.0;
        for (int32_t j = 0; j < static_cast<int32_t>(h.size()) && i - j >= start; ++j)
            sum += h[static_cast<size_t>(j)] * x[static_cast<size_t>(i - j)];
        y[static_cast<size_t>(i)] = 2e-6 * g * sum + share * 0.01 * x[static_cast<size_t>(i)];
    }
    return y;
}

double MaxDifference(const std::vector<double>& a, const std::vector<double>& b)
{
    double worst = 0.0;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        worst = std::max(worst, std::fabs(a[i] - b[i]));
    return a.size() == b.size() ? worst : 1e9;
}

// The result equals a direct convolution within 1e-4 of full scale, whatever the layouts; the
// samples outside the range stay as they were.
// The spectrum product with AVX2/FMA equals the complex products of the formula (computed in
// double here) as closely as the SSE2 path does: within 4e-7 of the largest term that enters a
// value, for counts of bins that leave a tail of every length behind the four-bin steps.
TEST(ConvolutionSpectra, BothPathsGiveTheComplexProductsWithinRounding)
{
    for (int32_t bins : {0, 1, 2, 3, 4, 7, 1024, 4099}) {
        SCOPED_TRACE(bins);
        std::vector<float> x(2 * size_t(bins) + 2), h(x.size());
        uint32_t r = 5 + uint32_t(bins);
        auto next = [&] {
            r = r * 1664525u + 1013904223u;
            return float(int32_t(r >> 8) - (1 << 23)) / float(1 << 12);
        };
        for (size_t i = 0; i < x.size(); ++i) {
            x[i] = next();
            h[i] = next();
        }
        constexpr float kScale = 0.000002f;
        for (bool avx2 : {false, true}) {
            std::vector<float> y = x;
            MultiplySpectra(y.data(), h.data(), bins, kScale, avx2);
            for (int32_t k = 0; k <= bins; ++k) {
                const double xr = x[2 * size_t(k)], xi = x[2 * size_t(k) + 1];
                const double hr = h[2 * size_t(k)], hi = h[2 * size_t(k) + 1];
                const double largest = std::max({std::fabs(xr * hr), std::fabs(xi * hi), std::fabs(xr * hi),
                                                 std::fabs(xi * hr)}) * kScale;
                ASSERT_NEAR(y[2 * size_t(k)], (xr * hr - xi * hi) * kScale, 4e-7 * largest) << "bin " << k << avx2;
                ASSERT_NEAR(y[2 * size_t(k) + 1], (xr * hi + xi * hr) * kScale, 4e-7 * largest) << "bin " << k << avx2;
            }
        }
    }
}

TEST_F(RoomEffectsTest, ConvolutionEqualsADirectConvolutionInEveryLayout)
{
    struct Case {
        Layout target;
        Layout impulse;
        int32_t impulseLength;
        int gain;
        int share;
        int bits;
    };
    const Case cases[] = {
        {Layout::Mono, Layout::Mono, 1, 0, 0, 16},
        {Layout::Mono, Layout::Mono, 1000, -10, 0, 16},
        {Layout::Mono, Layout::Mono, 1000, -40, 100, 16},
        {Layout::TwoRecords, Layout::Mono, 300, 0, 30, 16},
        {Layout::Interleaved, Layout::Interleaved, 700, -6, 0, 16},
        {Layout::Interleaved, Layout::Mono, 257, 0, 50, 32},
        {Layout::TwoRecords, Layout::Interleaved, 129, 6, 0, 16},
        {Layout::Interleaved, Layout::TwoRecords, 64, 0, 0, 32},
        {Layout::Mono, Layout::Interleaved, 90, 0, 0, 16},
        {Layout::Mono, Layout::TwoRecords, 90, 0, 10, 32},
    };
    const int32_t frames = 6000, start = 500, end = 5200;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "impulse " << c.impulseLength << " gain " << c.gain << " share "
                                        << c.share << " bits " << c.bits);
        ProjektInfo* t = Make("target.wav", c.target, frames, c.bits,
                              [](int32_t i, int ch) { return std::round(Noise(i, ch, 8000.0f)); });
        // The impulse's channels differ, so a channel taken from the wrong side shows.
        ProjektInfo* h = Make("impulse.wav", c.impulse, c.impulseLength, 16, [](int32_t i, int ch) {
            return std::round(Noise(i + 7, ch + 3, 20000.0f) * std::exp(-i / 200.0f));
        });
        ASSERT_NE(t, nullptr);
        ASSERT_NE(h, nullptr);
        const bool stereo = c.target != Layout::Mono;
        std::vector<std::vector<double>> expect;
        for (int ch = 0; ch < (stereo ? 2 : 1); ++ch) {
            const int hc = c.impulse == Layout::Mono ? 0 : ch;
            expect.push_back(DirectConvolution(Channel(t, ch), Channel(h, hc), start, end, c.gain, c.share));
        }
        Convolution.cv_Gain = static_cast<int16_t>(c.gain);
        Convolution.cv_Share = c.share;
        ASSERT_EQ(ApplyConvolution(t, h, start, end), 1);
        for (int ch = 0; ch < (stereo ? 2 : 1); ++ch)
            EXPECT_LT(MaxDifference(Channel(t, ch), expect[static_cast<size_t>(ch)]), 32768.0 * 1e-4)
                << "channel " << ch;
        DeleteProjekt(t);
        DeleteProjekt(h);
    }
}

// A one-sample impulse of value v scales the range by 2e-6 g v, plus the dry share.
TEST_F(RoomEffectsTest, AOneSampleImpulseScalesTheRange)
{
    ProjektInfo* t = Make("t.wav", Layout::Mono, 1000, 16, [](int32_t i, int) { return float(i * 7 % 2001 - 1000); });
    ProjektInfo* h = Make("h.wav", Layout::Mono, 1, 16, [](int32_t, int) { return 25000.0f; });
    Convolution.cv_Gain = 0;
    Convolution.cv_Share = 100;
    ASSERT_EQ(ApplyConvolution(t, h, 0, 1000), 1);
    const std::vector<double> y = Channel(t, 0);
    for (int32_t i = 0; i < 1000; i += 37) {
        const double x = i * 7 % 2001 - 1000;
        EXPECT_NEAR(y[static_cast<size_t>(i)], x * (2e-6 * 25000.0 + 1.0), 1.5) << i;
    }
}

// The engine takes the impulse by the name the dialog remembered: a project closed meanwhile
// gives message 210 and leaves the range alone.
TEST_F(RoomEffectsTest, AClosedImpulseProjectIsNotUsed)
{
    ProjektInfo* t = Make("t.wav", Layout::Mono, 2000, 16, [](int32_t i, int) { return float(i % 300); });
    ProjektInfo* h = Make("gone.wav", Layout::Mono, 100, 16, [](int32_t, int) { return 20000.0f; });
    Convolution.cv_ImpulseName = "gone.wav";
    DeleteProjekt(h);
    const std::vector<double> before = Channel(t, 0);
    double factor = 1.0;
    EffectRun run{t, t, nullptr, nullptr, EFFECT_CONVOLUTION, 0, 2000, 0, 0, &factor, RUN_WAVE_IN_PLACE};
    EXPECT_EQ(ConvolutionEngine(run), 0);
    EXPECT_EQ(ui.LastText(), "Keine Impulsantwort ausgewählt!");
    EXPECT_EQ(Channel(t, 0), before);
    Reverb.rs_ImpulseName = "gone.wav";
    EXPECT_EQ(ReverbEngine(run), 0);
    EXPECT_EQ(ui.LastText(), "Es ist keine Impulsantwort selektiert!");
    EXPECT_EQ(Channel(t, 0), before);
}

// The envelope: late decay and early level 100 keep the response, early level 0 rises from 0
// to 1 over the first tenth, the late part falls to ((0.85 late + 15) / 100)^6; length 50 keeps
// the early part a tenth of the whole response (a twentieth at half rate).
TEST_F(RoomEffectsTest, ReverbEnvelope)
{
    const int32_t c = 10000;
    for (int32_t k : {0, 500, 999, 1000, 5000, 9999})
        EXPECT_FLOAT_EQ(ReverbEnvelope(c, c, c, k, 100, 100), 1.0f) << k;
    EXPECT_FLOAT_EQ(ReverbEnvelope(c, c, c, 0, 0, 100), 0.0f);
    EXPECT_FLOAT_EQ(ReverbEnvelope(c, c, c, 1000, 0, 100), 1.0f);
    EXPECT_NEAR(ReverbEnvelope(c, c, c, 0, 50, 100), std::pow(0.5, 6.0), 1e-6);
    EXPECT_NEAR(ReverbEnvelope(c, c, c, 500, 50, 100), std::pow(0.5, 3.0), 1e-6);
    // Late decay 0: the end at 0.15^6.
    EXPECT_NEAR(ReverbEnvelope(c, c, c, c, 100, 0), std::pow(0.15, 6.0), 1e-9);
    EXPECT_NEAR(ReverbEnvelope(c, c, c, 5500, 100, 0), std::pow(0.15, 3.0), 1e-6);
    // Length 50 at full rate: n = np = 5000, the rise still ends at 1000.
    EXPECT_LT(ReverbEnvelope(c, 5000, 5000, 999, 0, 100), 0.01f);
    EXPECT_FLOAT_EQ(ReverbEnvelope(c, 5000, 5000, 1000, 0, 100), 1.0f);
    // At half rate np = 2500: the rise ends at 500 processing samples.
    EXPECT_FLOAT_EQ(ReverbEnvelope(c, 5000, 2500, 500, 0, 100), 1.0f);
    EXPECT_LT(ReverbEnvelope(c, 5000, 2500, 499, 0, 100), 0.01f);
}

TEST_F(RoomEffectsTest, ReverbDampingWeights)
{
    EXPECT_TRUE(ReverbDampingWeights(1024, 100, 100).empty());
    const std::vector<float> high = ReverbDampingWeights(1024, 100, 0);
    ASSERT_EQ(high.size(), 513u);
    EXPECT_FLOAT_EQ(high[0], 1.0f);
    EXPECT_NEAR(high[512], std::pow(0.75, 16.0), 1e-6);
    const std::vector<float> low = ReverbDampingWeights(1024, 0, 100);
    EXPECT_NEAR(low[0], std::pow(1.0 - 0.25 * (100.0 - 2900.0 * 0.033333335) * 0.01, 450.0), 1e-4);
    EXPECT_FLOAT_EQ(low[512], 1.0f);
}

// The reference of one channel: the impulse's processing samples shaped by the envelope, then
// at full rate a plain convolution, at half rate the pairs' means convolved and interpolated
// back with gain 2; the last value of an odd range stays.
std::vector<double> ReverbReference(const std::vector<double>& x, const std::vector<double>& h, int32_t start,
                                    int32_t end, const ReverbParams& p)
{
    const int r = p.rv_Quality == 1 ? 2 : 1;
    const int32_t c = static_cast<int32_t>(h.size());
    const int32_t n = p.rv_Length * c / 100, np = n / r;
    const double g = static_cast<float>(std::pow(10.0, p.rv_Volume * 0.05));
    std::vector<double> m(static_cast<size_t>(np));
    for (int32_t i = 0; i < np; ++i) {
        const double v = r == 2 ? (h[2 * i] + h[2 * i + 1]) * 0.5 : h[i];
        m[static_cast<size_t>(i)] = g * v * ReverbEnvelope(c, n, np, i, p.rv_EarlyLevel, p.rv_LateDecay);
    }
    const int32_t count = (end - start) / r;
    std::vector<double> xp(static_cast<size_t>(count)), yp(static_cast<size_t>(count));
    for (int32_t k = 0; k < count; ++k)
        xp[static_cast<size_t>(k)] = r == 2 ? (x[start + 2 * k] + x[start + 2 * k + 1]) * 0.5 : x[start + k];
    for (int32_t k = 0; k < count; ++k) {
        double s = 0.0;
        for (int32_t j = 0; j < np && j <= k; ++j)
            s += m[static_cast<size_t>(j)] * xp[static_cast<size_t>(k - j)];
        yp[static_cast<size_t>(k)] = 2e-6 * s;
    }
    std::vector<double> y = x;
    const double u = p.rv_Dry * 0.01;
    for (int32_t k = 0; k < count; ++k) {
        if (r == 2) {
            const double prev = k ? yp[static_cast<size_t>(k - 1)] : 0.0;
            y[start + 2 * k] = u * x[start + 2 * k] + prev + yp[static_cast<size_t>(k)];
            y[start + 2 * k + 1] = u * x[start + 2 * k + 1] + 2.0 * yp[static_cast<size_t>(k)];
        } else {
            y[start + k] = u * x[start + k] + yp[static_cast<size_t>(k)];
        }
    }
    return y;
}

TEST_F(RoomEffectsTest, ReverbMatchesItsReferenceAtBothQualities)
{
    struct Case {
        int quality;
        int32_t length, early, late;
        int volume, dry;
        int32_t impulse;
        int32_t end;  // odd ranges at half rate leave their last sample
        Layout layout;
    };
    const Case cases[] = {
        {2, 100, 100, 100, 0, 50, 600, 4000, Layout::Mono},
        {1, 100, 100, 100, 0, 50, 600, 4000, Layout::Mono},
        {1, 50, 0, 30, -6, 0, 1500, 3999, Layout::Interleaved},
        {2, 70, 40, 0, 6, 100, 900, 3001, Layout::TwoRecords},
        {1, 100, 100, 100, 0, 20, 3000, 5001, Layout::TwoRecords},
    };
    const int32_t frames = 6000, start = 100;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "quality " << c.quality << " length " << c.length << " end " << c.end);
        ProjektInfo* t = Make("t.wav", c.layout, frames, 16,
                              [](int32_t i, int ch) { return std::round(Noise(i, ch, 6000.0f)); });
        ProjektInfo* h = Make("rev_test.wav", Layout::Mono, c.impulse, 16, [](int32_t i, int) {
            return std::round(Noise(i + 11, 5, 20000.0f) * std::exp(-i / 300.0f));
        });
        ReverbParams& p = Reverb.rs_Params;
        p = ReverbParams{};
        p.rv_Quality = c.quality;
        p.rv_Length = c.length;
        p.rv_EarlyLevel = c.early;
        p.rv_LateDecay = c.late;
        p.rv_Volume = static_cast<int16_t>(c.volume);
        p.rv_Dry = c.dry;
        const bool stereo = c.layout != Layout::Mono;
        std::vector<std::vector<double>> expect;
        for (int ch = 0; ch < (stereo ? 2 : 1); ++ch)
            expect.push_back(ReverbReference(Channel(t, ch), Channel(h, 0), start, c.end, p));
        ASSERT_EQ(ApplyReverb(t, h, start, c.end), 1);
        for (int ch = 0; ch < (stereo ? 2 : 1); ++ch) {
            const std::vector<double> got = Channel(t, ch);
            EXPECT_LT(MaxDifference(got, expect[static_cast<size_t>(ch)]), 3.3) << "channel " << ch;
            if ((c.end - start) % 2 && c.quality == 1) {
                EXPECT_EQ(got[static_cast<size_t>(c.end - 1)], expect[static_cast<size_t>(ch)][c.end - 1]);
            }
        }
        DeleteProjekt(t);
        DeleteProjekt(h);
    }
}

// A float target: a silent input stays silent, and with a silent impulse the dry share alone
// gives the input times the share.
TEST_F(RoomEffectsTest, ReverbScalesFloatData)
{
    ProjektInfo* h = Make("rev_1.wav", Layout::Mono, 500, 16, [](int32_t i, int) { return i < 3 ? 20000.0f : 0.0f; });
    ProjektInfo* silent = Make("s.wav", Layout::Mono, 3000, 32, [](int32_t, int) { return 0.0f; });
    ASSERT_EQ(ApplyReverb(silent, h, 0, 3000), 1);
    for (double v : Channel(silent, 0))
        ASSERT_EQ(v, 0.0);
    ProjektInfo* zero = Make("z.wav", Layout::Mono, 500, 16, [](int32_t, int) { return 0.0f; });
    ProjektInfo* t = Make("f.wav", Layout::Mono, 3000, 32, [](int32_t i, int) { return float(i % 100) * 100.0f; });
    Reverb.rs_Params.rv_Dry = 40;
    for (int quality : {1, 2}) {
        Reverb.rs_Params.rv_Quality = quality;
        const std::vector<double> before = Channel(t, 0);
        ASSERT_EQ(ApplyReverb(t, zero, 0, 3000), 1);
        const std::vector<double> after = Channel(t, 0);
        for (size_t i = 0; i < after.size(); i += 13)
            EXPECT_NEAR(after[i], before[i] * 0.4, 1e-3) << i;
    }
}

TEST_F(RoomEffectsTest, ConvolutionPresets)
{
    auto put = [&](const std::string& name, const std::string& text) {
        std::ofstream(folder + name) << text;
        return folder + name;
    };
    int16_t gain = 3;
    int32_t share = 7;
    ASSERT_TRUE(ReadConvolutionPreset(put("a.cvl", "[Convolution]\ndb=-20\n").c_str(), &gain, &share));
    EXPECT_EQ(gain, -20);
    EXPECT_EQ(share, 50);  // the default of a missing key
    ASSERT_TRUE(ReadConvolutionPreset(put("b.cvl", "[Convolution]\norig=0\n").c_str(), &gain, &share));
    EXPECT_EQ(gain, -10);
    EXPECT_EQ(share, 0);
    for (const char* bad : {"", "[Other]\ndb=1\n", "[Convolution]\ndb=21\n", "[Convolution]\ndb=-41\n",
                            "[Convolution]\norig=101\n", "[Convolution]\norig=x\n", "[Convolution]\ndb=5dB\n"}) {
        gain = 3;
        share = 7;
        EXPECT_FALSE(ReadConvolutionPreset(put("bad.cvl", bad).c_str(), &gain, &share)) << bad;
        EXPECT_EQ(gain, 3);
        EXPECT_EQ(share, 7);
    }
    ASSERT_EQ(WriteConvolutionPreset((folder + "w.cvl").c_str(), -33, 66), 1);
    ASSERT_TRUE(ReadConvolutionPreset((folder + "w.cvl").c_str(), &gain, &share));
    EXPECT_EQ(gain, -33);
    EXPECT_EQ(share, 66);
}

// Four room types list three; a room type's file reads its five shaping values and its
// impulse file name, a damaged one changes nothing.
TEST_F(RoomEffectsTest, RoomTypesAndTheirFiles)
{
    for (const char* name : {"d_room", "a_room", "c_room", "b_room"})
        std::ofstream(folder + name + ".rms") << "[Reverb]\nlenght=50\n";
    std::ofstream(folder + "other.rsp") << "[Reverb]\n";
    EXPECT_EQ(ListRoomTypes(folder), (std::vector<std::string>{"a_room", "b_room", "c_room"}));

    ReverbParams p;
    p.rv_Volume = -7;
    p.rv_Dry = 33;
    p.rv_Quality = 2;
    std::ofstream(folder + "hall.rms") << "[Reverb]\ndiffusdamp=40\nhighfreqdamp=75\nlenght=90\nfrefl=70\n"
                                          "db=15\norig=0\nImpulseResponseFile=C:\\rooms\\rev_2.rap\n";
    std::string file;
    ASSERT_TRUE(ReadReverbPreset((folder + "hall.rms").c_str(), &p, &file));
    EXPECT_EQ(p.rv_LateDecay, 40);
    EXPECT_EQ(p.rv_HighDamping, 75);
    EXPECT_EQ(p.rv_LowDamping, 100);
    EXPECT_EQ(p.rv_Length, 90);
    EXPECT_EQ(p.rv_EarlyLevel, 70);
    // Volume, dry share and quality are not the room type's.
    EXPECT_EQ(p.rv_Volume, -7);
    EXPECT_EQ(p.rv_Dry, 33);
    EXPECT_EQ(p.rv_Quality, 2);
    EXPECT_EQ(file, "rev_2.rap");

    const ReverbParams kept = p;
    for (const char* bad : {"[Reverb]\nlenght=4\n", "[Reverb]\nlenght=101\n", "[Reverb]\nfrefl=-1\n",
                            "[Reverb]\ndiffusdamp=1e3\n", "[Other]\nlenght=50\n", ""}) {
        std::ofstream(folder + "bad.rms") << bad;
        file = "x";
        EXPECT_FALSE(ReadReverbPreset((folder + "bad.rms").c_str(), &p, &file)) << bad;
        EXPECT_EQ(p, kept);
        EXPECT_EQ(file, "x");
    }
    ASSERT_EQ(WriteReverbPreset((folder + "w.rms").c_str(), p, "rev_3.wav"), 1);
    ReverbParams back;
    ASSERT_TRUE(ReadReverbPreset((folder + "w.rms").c_str(), &back, &file));
    EXPECT_EQ(back.rv_Length, 90);
    EXPECT_EQ(file, "rev_3.wav");
}

// A room type's impulse file beside the room types opens as a project; a file of another type
// is refused with message 61270.
TEST_F(RoomEffectsTest, ImpulseFilesOpenByTheirType)
{
    ProjektInfo* made = Make("rev_9.wav", Layout::Mono, 400, 16, [](int32_t i, int) { return float(1000 - i); });
    ASSERT_NE(made, nullptr);
    // A plain WAV of the same samples beside the room types.
    {
        std::vector<uint8_t> wav;
        auto le = [&](uint32_t v, int bytes) {
            for (int i = 0; i < bytes; ++i)
                wav.push_back(static_cast<uint8_t>(v >> (8 * i)));
        };
        wav.insert(wav.end(), {'R', 'I', 'F', 'F'});
        le(36 + 800, 4);
        wav.insert(wav.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
        le(16, 4);
        le(1, 2);
        le(1, 2);
        le(44100, 4);
        le(88200, 4);
        le(2, 2);
        le(16, 2);
        wav.insert(wav.end(), {'d', 'a', 't', 'a'});
        le(800, 4);
        for (int i = 0; i < 400; ++i)
            le(static_cast<uint16_t>(static_cast<int16_t>(1000 - i)), 2);
        Put("rev_8.wav", wav);
    }
    DeleteProjekt(made);
    bool opened = false;
    ProjektInfo* p = FindRoomImpulse(folder, "D:\\somewhere\\rev_8.wav", &opened);
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(opened);
    EXPECT_EQ(p->pi_Length, 400);
    EXPECT_EQ(Channel(p, 0)[5], 995.0);
    // Found again among the open projects.
    EXPECT_EQ(FindRoomImpulse(folder, "rev_8.wav", &opened), p);
    EXPECT_FALSE(opened);
    EXPECT_EQ(FindRoomImpulse(folder, "missing.wav", &opened), nullptr);
    Put("junk.wav", {'n', 'o', 't', ' ', 'a', 'u', 'd', 'i', 'o'});
    EXPECT_EQ(LoadImpulseFile(folder + "junk.wav", &opened), nullptr);
    EXPECT_EQ(ui.LastText(), "Falsches Datei-Format!");
}

} // namespace
