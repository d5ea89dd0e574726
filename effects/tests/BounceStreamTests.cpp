// The CD mixdown of a VIP at another rate than 44.1 kHz through the polyphase stream converter:
// a VIP at 48 kHz and one at 22.05 kHz, each playing a stereo tone, bounce into a 44.1 kHz
// project of the converted length whose tone keeps its frequency and level, clean from its
// first frame to its last.
#include "effects/PolyphaseResample.h"

#include "engine/mix/Bounce.h"
#include "engine/EngineHooks.h"
#include "engine/EngineParticipant.h"
#include "engine/mix/MixRecords.h"
#include "engine/play/OutputUnits.h"
#include "engine/testing/PlaybackTesting.h"
#include "platform/Driver.h"
#include "platform/VirtualDevices.h"
#include "store/Dither.h"
#include "store/Internal.h"
#include "store/OpenFiles.h"
#include "store/PlayList.h"
#include "store/ProjektParticipants.h"
#include "store/RecordCopy.h"
#include "store/SampleFile.h"
#include "store/SystemBase.h"
#include "store/VipTemplates.h"
#include "store/testing/StoreFixture.h"
#include "store/testing/WavTestFiles.h"
#include "store/SampleOps.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;

class BounceStreamTest : public StoreFixture {
protected:
    void SetUp() override
    {
        DriverShutdown();
        ResetVirtualDevices();
        DriverInit(DriverInitVirtualOnly);
        StoreFixture::SetUp();
        RegisterProjektParticipant(&EngineProjektParticipant());
        enginetest::ResetPlaybackState();
        Settings.BufferNumber = 4;
        Settings.StudioBuffer = 1000;
        Settings.PlayDevice = 0;
        Settings.DitherFlags = DITHER_NONE;
        Settings.Flags &= ~(FLAG_PROFILING | FLAG_UNBUFFERED_PLAYBACK | FLAG_LIVE_INPUT | 0x3u);
        saved = gEngineHooks;
        gEngineHooks.InitStreamResampler = &InitStreamResampler;
        gEngineHooks.ResampleStreamBlock = &ResampleStreamBlock;
        gEngineHooks.FreeStreamResampler = &FreeStreamResampler;
        gEngineHooks.ResampleStreamBlockFloat = &ResampleStreamBlockFloat;
        savedResolution = OutputResolution;
        InitVipTemplates();
    }
    void TearDown() override
    {
        gEngineHooks = saved;
        OutputResolution = savedResolution;
        CloseAllAOU();
        CurrentProjekt = nullptr;
        CurrentMixMaster = &NoProjectMixMaster;
        PlaySpeed = 1.0;
        UnregisterProjektParticipant(&EngineProjektParticipant());
        StoreFixture::TearDown();
        DriverShutdown();
        ResetVirtualDevices();
    }

    // A VIP at `rate` with one stereo track that plays a tone of hz (amplitude 12000) from 0 to
    // frames.
    ProjektInfo* ToneVip(int32_t rate, double hz, int32_t frames, int32_t tpl = 9)
    {
        wavtest::Bytes data;
        for (int32_t i = 0; i < frames; ++i) {
            const auto v = static_cast<int16_t>(std::lround(12000 * std::sin(2 * kPi * hz * i / rate)));
            data.Le16(static_cast<uint16_t>(v));
            data.Le16(static_cast<uint16_t>(v));
        }
        const std::string path =
            Put("tone" + std::to_string(rate) + "_" + std::to_string(++tones) + ".wav", wavtest::PcmWav(2, rate, 16, data));
        ProjektInfo* source = OpenWaveProjekt(path.c_str(), 0, 32, 1, nullptr);
        if (!source)
            return nullptr;
        NewProjektInfo r{};
        r.np_Length = frames;
        r.np_Bits = 16;
        r.np_Flags = MEM_RAM | MEM_STEREO;
        r.np_Count = 1;
        r.np_Name = "Tone.VIP";
        r.np_Directory = folder.c_str();
        r.np_Kind = PK_VIP;
        r.np_SampleRate = rate;
        r.np_Template = tpl;
        r.np_FirstFlaggedTrack = 1000;
        ProjektInfo* vip = CreateProjekt(&r);
        if (!vip)
            return nullptr;
        vip->pi_Length = frames;
        vip->pi_SampleRate = rate;
        LoadProjectMixer(vip);
        CurrentMixMaster->mm_Flags &= ~(MM_LIMITER | MM_MULTIBAND | MM_ENHANCER | MM_DEHISSER);
        SampleInfo* track = GetProjektSample(vip, 0);
        track->si_Channels = 2;
        track->si_Flags |= MEM_STEREO;
        track->si_Volume = 32767;
        track->si_Pan = 0;
        track->si_TrackFlags = 0x3000;
        if (MixTrack* mt = GetMixTrackPtr(track))
            mt->mt_Flags |= MT_AUDIBLE;
        PlayListEntry* e = CreatePlayListEntry(__FILE__, __LINE__);
        e->pl_Sample = LockSample(GetProjektSample(source, 0));
        e->pl_Projekt = source;
        e->pl_SrcStart = 0;
        e->pl_SrcEnd = frames;
        e->pl_Start = 0;
        e->pl_End = frames;
        e->pl_Volume = 65535;
        AddTail(&track->si_Objects, ToNode(e));
        ++track->si_ObjectCount;
        return vip;
    }

    // The left channel of the bounce's channel file.
    static std::vector<double> Left(ProjektInfo* target) { return Channel(GetProjektSample(target, 0), 2, 2, 0); }

    // One channel of a channel file of `bytes` a sample and `channels` channels, on the 16-bit
    // scale.
    static std::vector<double> Channel(SampleInfo* record, int bytes, int channels, int channel)
    {
        std::ifstream in(record->si_Extension->sf_Path, std::ios::binary);
        const std::vector<char> data{std::istreambuf_iterator<char>(in), {}};
        const size_t offset = record->si_Extension->sf_DataOffset;
        const size_t frame = size_t(bytes) * size_t(channels);
        std::vector<double> out;
        for (size_t at = offset; at + frame <= data.size(); at += frame) {
            const auto* p = reinterpret_cast<const uint8_t*>(data.data() + at + size_t(bytes * channel));
            if (bytes == 2) {
                int16_t v;
                std::memcpy(&v, p, 2);
                out.push_back(v);
            } else {
                const int32_t v = int32_t(uint32_t(p[0]) << 8 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 24) >> 8;
                out.push_back(v / 256.0);
            }
        }
        return out;
    }

    EngineHooks saved;
    int32_t savedResolution = 1;
    int tones = 0;
};

// Least-squares amplitude of a sine of hz over [from, to) and the RMS of the rest, in dB below it.
std::pair<double, double> Fit(const std::vector<double>& v, int32_t from, int32_t to, double hz, double rate)
{
    double ss = 0, sc = 0, cc = 0, ys = 0, yc = 0;
    for (int32_t i = from; i < to; ++i) {
        const double s = std::sin(2 * kPi * hz * i / rate), c = std::cos(2 * kPi * hz * i / rate);
        ss += s * s, sc += s * c, cc += c * c, ys += v[size_t(i)] * s, yc += v[size_t(i)] * c;
    }
    const double det = ss * cc - sc * sc;
    const double a = (ys * cc - yc * sc) / det, b = (yc * ss - ys * sc) / det;
    double e2 = 0;
    for (int32_t i = from; i < to; ++i) {
        const double e = v[size_t(i)] - a * std::sin(2 * kPi * hz * i / rate) - b * std::cos(2 * kPi * hz * i / rate);
        e2 += e * e;
    }
    const double amplitude = std::hypot(a, b);
    return {amplitude, 20 * std::log10(std::max(std::sqrt(e2 / (to - from)), 1e-9) / (amplitude / std::sqrt(2.0)))};
}

TEST_F(BounceStreamTest, AVipAtAnotherRateBouncesToTheCdRateAtItsPitch)
{
    struct Case {
        int32_t rate;
        double hz;
    };
    for (const Case c : {Case{48000, 1000.0}, Case{22050, 997.0}}) {
        SCOPED_TRACE(c.rate);
        const int32_t frames = c.rate; // one second
        ProjektInfo* vip = ToneVip(c.rate, c.hz, frames);
        ASSERT_NE(vip, nullptr);
        RangeEntryDesc d{c.rate / 2, c.rate / 2, 0, 0, "m"};
        ASSERT_NE(NewCursorEntry(vip, &d), nullptr);
        ui.QueueFileAnswer((dir / ("Cd" + std::to_string(c.rate) + ".hdp")).string());
        ProjektInfo* target = DoTrackBounce(vip, 0, 0, 2, 1, 0);
        ASSERT_NE(target, nullptr);
        EXPECT_EQ(GetProjectRate(target), 44100);
        EXPECT_EQ(target->pi_Length, std::llround(frames * 44100.0 / c.rate)) << "the length at the new rate";
        PlayListEntry* marker = ListFirst<PlayListEntry>(&target->pi_Markers);
        ASSERT_NE(marker, nullptr);
        EXPECT_EQ(marker->pl_Left, 22050) << "the marker keeps its time";

        const std::vector<double> left = Left(target);
        ASSERT_EQ(int64_t(left.size()), int64_t{target->pi_Length}) << "the file holds the project's frames";
        // In step from the first frame: the filter's delay was dropped, so the tone's phase at 0
        // is the source's.
        const int32_t edge = 200;
        const auto [amplitude, residualDb] = Fit(left, edge, target->pi_Length - edge, c.hz, 44100.0);
        EXPECT_NEAR(amplitude, 12000 * 0.9999, 15.0);
        EXPECT_LT(residualDb, -70.0);
        // A tone 0.5 Hz off fits visibly worse: the frequency is right to well under that.
        EXPECT_GT(Fit(left, edge, target->pi_Length - edge, c.hz + 0.5, 44100.0).second, residualDb + 20);
        // The first frame is the filter's one-sided start (the stream knows nothing before it),
        // a few hundred off the tone; a frame late it would be off by the tone's step, 1700.
        EXPECT_NEAR(left[0], 0.0, 400.0) << "in step at the start";
        CloseAndDeleteProjekt(target);
    }
}

// The CD mixdown in 24 bits (a template that mixes in float and ones that mix in 16 bits) and
// into two mono files: at another rate each is converted to 44.1 kHz in its own layout, at
// 44.1 kHz written as mixed; every file holds exactly the project's frames in the bits its
// header gives, and the tone keeps its level and frequency.
TEST_F(BounceStreamTest, TheTwentyFourBitAndTwoFileMixdownsConvertToo)
{
    struct Case {
        const char* what;
        int32_t tpl;
        int32_t resolution;  // OutputResolution: 2 float mixing
        int twoMono;
        int bits24;
        bool fine;           // the float mix's bits below the 16 reach the file
    };
    const Case cases[] = {
        {"24 bits from the float mix", 9, 2, 0, 1, true},
        {"24 bits from the 16-bit mix", 9, 1, 0, 1, false},
        {"24 bits from a pair template", 1, 1, 0, 1, false},
        {"two mono files", 1, 1, 1, 0, false},
        {"two mono files in 24 bits", 1, 2, 1, 1, false},
    };
    for (const int32_t rate : {48000, 22050, 44100}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + " at " + std::to_string(rate));
            OutputResolution = c.resolution;
            const double hz = rate == 48000 ? 1000.0 : 997.0;
            ProjektInfo* vip = ToneVip(rate, hz, rate, c.tpl);
            ASSERT_NE(vip, nullptr);
            ui.QueueFileAnswer((dir / ("Cd" + std::to_string(tones) + ".hdp")).string());
            ProjektInfo* target = DoTrackBounce(vip, 0, c.twoMono, 2, 1, c.bits24);
            ASSERT_NE(target, nullptr) << ui.LastText();
            EXPECT_EQ(GetProjectRate(target), 44100);
            EXPECT_EQ(target->pi_Length, std::llround(rate * 44100.0 / rate));
            const int bytes = c.bits24 ? 3 : 2;
            std::vector<std::vector<double>> channels;
            if (c.twoMono) {
                ASSERT_EQ(target->pi_Mode, 2) << "one file a channel";
                for (int k = 0; k < 2; ++k) {
                    SampleInfo* record = GetProjektSample(target, k);
                    EXPECT_EQ(record->si_Bits, bytes * 8);
                    channels.push_back(Channel(record, bytes, 1, 0));
                }
            } else {
                SampleInfo* record = GetProjektSample(target, 0);
                EXPECT_EQ(record->si_Bits, bytes * 8);
                for (int k = 0; k < 2; ++k)
                    channels.push_back(Channel(record, bytes, 2, k));
            }
            for (const std::vector<double>& v : channels) {
                ASSERT_EQ(int64_t(v.size()), int64_t{target->pi_Length}) << "the file holds the project's frames";
                const int32_t edge = 200;
                const auto [amplitude, residualDb] = Fit(v, edge, target->pi_Length - edge, hz, 44100.0);
                EXPECT_NEAR(amplitude, 12000 * 0.9999, 15.0);
                EXPECT_LT(residualDb, -70.0);
                EXPECT_GT(Fit(v, edge, target->pi_Length - edge, hz + 0.5, 44100.0).second, residualDb + 20);
                EXPECT_NEAR(v[0], 0.0, 400.0) << "in step at the start";
                const bool fine = std::any_of(v.begin(), v.end(), [](double x) { return x != std::floor(x); });
                // (Unconverted too: the float mix is packed on 8388607, not 2^23, so even the
                // 16-bit tone mixed at unity has bits below its 16.)
                EXPECT_EQ(fine, c.fine) << "a 16-bit mix is widened, a float one keeps its 24 bits";
            }
            CloseAndDeleteProjekt(target);
            CloseAndDeleteProjekt(vip);
        }
    }
}

} // namespace
