// Input units and the record writer on the virtual input device fed by a WAV file: what is
// recorded is exactly the file's samples in every target format, a rate conversion loses and
// repeats no frame at buffer seams, a stereo input splits into two mono targets, and the unit's
// life cycle (format choice, preload, start, stop, close) behaves at its edges.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "engine/record/InputUnits.h"
#include "engine/kernels/Kernels.h"
#include "engine/play/PlayCycle.h"
#include "engine/record/RecordWrite.h"
#include "engine/play/Units.h"
#include "platform/StringTable.h"
#include "platform/Driver.h"
#include "platform/VirtualDevices.h"
#include "platform/testing/DriverWait.h"
#include "store/OpenFiles.h"
#include "store/Overview.h"
#include "store/Projekt.h"
#include "store/SampleFile.h"
#include "store/ChannelFiles.h"
#include "store/SampleBlocks.h"
#include "store/SampleInfo.h"
#include "store/Settings.h"
#include "store/testing/ChannelValues.h"
#include "store/testing/RecordingViews.h"
#include "store/testing/StoreFixture.h"
#include "store/testing/WavTestFiles.h"

namespace {

constexpr int32_t Frames = 1000; // per buffer
constexpr int32_t Count = 4;

// A deterministic signal with both extremes of the width in it.
std::vector<int32_t> Signal(int channels, int frames, int bits)
{
    const int32_t top = (1 << (bits - 1)) - 1;
    std::vector<int32_t> v(static_cast<size_t>(channels) * frames);
    for (int f = 0; f < frames; ++f)
        for (int c = 0; c < channels; ++c) {
            int32_t s = static_cast<int32_t>(std::lround(std::sin(f * 0.013 * (c + 1)) * top * 0.9)) + f * 7 % 13 - c * 5;
            if (f == 3)
                s = c ? -top - 1 : top;
            v[static_cast<size_t>(f) * channels + c] = s;
        }
    return v;
}

wavtest::Bytes WavOf(const std::vector<int32_t>& v, int channels, int rate, int bits)
{
    wavtest::Bytes data;
    for (int32_t s : v)
        bits == 16 ? data.Le16(static_cast<uint32_t>(s)) : data.Le24(static_cast<uint32_t>(s));
    return wavtest::PcmWav(channels, rate, bits, data);
}

// Whether every target the unit records to holds at least `frames` frames.
bool Reached(const RU* u, int32_t frames)
{
    for (int t = 0; t < 2; ++t)
        if (u->ru_TargetOn[t] && u->ru_ProjektPos[t] < frames)
            return false;
    return true;
}

// Where a test ends its recording: the buffer that brings every target of the unit to the
// frames is the last one written, however many more the device has filled meanwhile.
RU* g_StopUnit = nullptr;
int32_t g_StopFrames = 0;

void HandleMessage(const DriverMessage& message, void*)
{
    DispatchInputMessage(message);
    if (g_StopUnit && RecordActive && Reached(g_StopUnit, g_StopFrames))
        RecordActive = 0;
}

class RecordTest : public StoreFixture {
protected:
    void KillTakeAt(int32_t killAt, VirtualPace pace);
    void SetUp() override
    {
        StoreFixture::SetUp();
        FreshDevices();
    }

    // Units and the virtual input as a test starts with them (also between takes of one test).
    void FreshDevices()
    {
        DriverShutdown();
        ResetVirtualDevices();
        DriverInit(DriverInitVirtualOnly);
        SetDriverMessageHandler(&HandleMessage, nullptr);
        for (int32_t i = 0; i < AIUCount; ++i) {
            AIUTable[i] = RU{};
            AIUTable[i].ru_Unit = i;
        }
        RecordActive = 0;
        g_StopUnit = nullptr;
        MonitorActive = 0;
        PlaySpeed = 1.0;
        Settings.Flags = 0;
        Settings.RecordBuffer = Frames;
        Settings.StudioBuffer = Frames;
        VirtualWaveInConfig(0).pace = VirtualPace::Fast;
        device = VirtualWaveInDevice(0);
    }

    void TearDown() override
    {
        CloseAllAIU();
        RecordActive = 0;
        g_StopUnit = nullptr;
        SetDriverMessageHandler(nullptr, nullptr);
        DriverShutdown();
        ResetVirtualDevices();
        StoreFixture::TearDown();
    }

    void UseWav(const std::vector<int32_t>& v, int channels, int rate, int bits)
    {
        VirtualWaveInConfig(0).source = VirtualSource::WavFile;
        VirtualWaveInConfig(0).wavPath = Put("input.wav", WavOf(v, channels, rate, bits));
    }

    ProjektInfo* NewTarget(const char* name, uint32_t flags, int32_t bits, int32_t rate = 44100)
    {
        NewProjektInfo r{};
        r.np_Kind = PK_WAVE;
        r.np_Bits = bits;
        r.np_Flags = flags;
        r.np_Count = 1;
        r.np_SampleRate = rate;
        r.np_Name = name;
        r.np_Directory = folder.c_str();
        return CreateProjekt(&r);
    }

    static void Attach(RU* u, int t, ProjektInfo* p)
    {
        u->ru_Target[t] = p;
        u->ru_TargetOn[t] = 1;
        u->ru_Sample[t] = ListFirst<SampleInfo>(&p->pi_Samples);
    }

    // Ends the unit's recording with the buffer that brings every target to `frames` frames.
    static void StopAt(RU* u, int32_t frames)
    {
        g_StopUnit = u;
        g_StopFrames = frames;
    }

    // Records until every target holds at least `frames` frames, then stops and closes the unit
    // and gives each target record the length written.
    void Record(RU* u, int32_t frames)
    {
        StopAt(u, frames);
        RecordActive = 1;
        ASSERT_EQ(PreloadAIU(u, INPUT_RECORD), 1);
        ASSERT_EQ(StartAIU(u, 1), 1);
        PumpUntil(u, frames);
        RecordActive = 0;
        StopAIU(u);
        ASSERT_TRUE(drivertest::PumpUntil([] { return AllInputUnitsIdle() != 0; }));
        EXPECT_EQ(CloseAIU(u), 1);
        for (int t = 0; t < 2; ++t) {
            if (!u->ru_TargetOn[t])
                continue;
            ASSERT_EQ(SetSampleSize(u->ru_Sample[t], u->ru_SampleLength[t]), 1);
            u->ru_Target[t]->pi_Length = u->ru_ProjektPos[t];
        }
    }

    // Hands the recorded buffers to the writer until every target holds at least `frames` frames.
    static void PumpUntil(RU* u, int32_t frames)
    {
        const bool reached = drivertest::PumpUntil([u, frames] { return !RecordActive || Reached(u, frames); });
        EXPECT_TRUE(reached) << "the recording never reached " << frames << " frames";
    }

    int32_t device = 0;
};

int32_t FloatBits(double v)
{
    const float f = static_cast<float>(v);
    int32_t out;
    std::memcpy(&out, &f, 4);
    return out;
}

struct ExactCase {
    const char* name;
    int wavBits;
    uint32_t storage;  // MEM_HD or MEM_RAM
    int32_t bits;      // target record bits
    bool deep;         // the 24-bit recording setting
};

class RecordExact : public RecordTest, public ::testing::WithParamInterface<ExactCase> {};

// Stereo input into one interleaved stereo target: each recorded value is the file's value in
// the target's format (16-bit as is, packed 24-bit as is or 16-bit x 256, floats scaled by the
// device's full scale), in order, the file repeating from its start.
TEST_P(RecordExact, StereoWavIntoOneTargetKeepsEverySample)
{
    const ExactCase& c = GetParam();
    const int fileFrames = 2600;
    const std::vector<int32_t> v = Signal(2, fileFrames, c.wavBits);
    UseWav(v, 2, 44100, c.wavBits);
    if (c.deep) {
        Settings.Flags |= RECFLAG_24BIT;
        VirtualWaveInConfig(0).refusedBits = {32};
    }
    ProjektInfo* p = NewTarget("Rec.HDP", c.storage | MEM_STEREO | MEM_WAVEHEADER, c.bits);
    ASSERT_NE(p, nullptr);
    RU* u = &AIUTable[0];
    ASSERT_EQ(OpenAIU(u, 44100, 16, c.storage | MEM_STEREO, 1, device, nullptr, Frames, Count), 1);
    EXPECT_EQ(u->ru_Bits, c.deep ? 24 : 16);
    Attach(u, 0, p);
    Record(u, 6000);
    const ChannelValues got = ReadChannel(u->ru_Sample[0]);
    ASSERT_GE(got.size(), 12000u);
    const int32_t deviceShift = c.deep ? 0 : (c.wavBits == 24 ? 8 : 0); // a 16-bit device cuts 24-bit input
    for (size_t i = 0; i < got.size(); ++i) {
        const int32_t s = v[i % v.size()] >> deviceShift;
        int32_t want;
        if (u->ru_Sample[0]->si_BytesPerSample == 2)
            want = s;
        else
            want = FloatBits(static_cast<double>(s) / (c.deep ? 8388608.0 : 32768.0));
        ASSERT_EQ(got[i], want) << c.name << " value " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, RecordExact,
                         ::testing::Values(ExactCase{"16 into HD 16", 16, MEM_HD, 16, false},
                                           ExactCase{"16 into RAM 16", 16, MEM_RAM, 16, false},
                                           ExactCase{"24 into HD 24", 24, MEM_HD, 24, true},
                                           ExactCase{"24 into RAM 24 (float)", 24, MEM_RAM, 24, true}),
                         [](const auto& info) { return std::to_string(info.index); });

// The packed 24-bit channel file holds the device's 24-bit values byte for byte.
TEST_F(RecordTest, TwentyFourBitFileHoldsThePackedInput)
{
    const std::vector<int32_t> v = Signal(2, 1500, 24);
    UseWav(v, 2, 44100, 24);
    Settings.Flags |= RECFLAG_24BIT;
    VirtualWaveInConfig(0).refusedBits = {32};
    ProjektInfo* p = NewTarget("Deep.HDP", MEM_HD | MEM_STEREO | MEM_WAVEHEADER, 24);
    ASSERT_NE(p, nullptr);
    RU* u = &AIUTable[0];
    ASSERT_EQ(OpenAIU(u, 44100, 16, MEM_HD | MEM_STEREO, 1, device, nullptr, Frames, Count), 1);
    Attach(u, 0, p);
    Record(u, 3000);
    SampleFile* file = u->ru_Sample[0]->si_Extension;
    ASSERT_NE(file, nullptr);
    const std::string path = file->sf_Path;
    const int32_t offset = file->sf_DataOffset;
    const int32_t values = u->ru_SampleLength[0];
    ASSERT_EQ(FinishWaveHeader(u->ru_Sample[0]), 1);
    DeleteProjekt(p);
    const std::vector<uint8_t> bytes = wavtest::ReadFile(path);
    ASSERT_GE(bytes.size(), static_cast<size_t>(offset) + values * 3);
    for (int32_t i = 0; i < values; ++i) {
        const uint8_t* q = &bytes[static_cast<size_t>(offset) + static_cast<size_t>(i) * 3];
        const int32_t s = static_cast<int32_t>(uint32_t(q[0]) << 8 | uint32_t(q[1]) << 16 | uint32_t(q[2]) << 24) >> 8;
        ASSERT_EQ(s, v[static_cast<size_t>(i) % v.size()]) << "value " << i;
    }
}

// Left goes to the first target, right to the second, each a mono record.
TEST_F(RecordTest, StereoInputSplitsIntoTwoMonoTargets)
{
    const std::vector<int32_t> v = Signal(2, 1700, 16);
    UseWav(v, 2, 44100, 16);
    ProjektInfo* left = NewTarget("Left.HDP", MEM_HD | MEM_WAVEHEADER, 16);
    ProjektInfo* right = NewTarget("Right.RAP", MEM_RAM, 16);
    ASSERT_TRUE(left && right);
    RU* u = &AIUTable[0];
    // Storage flags of the first target decide the writer's path; both are read back the same.
    ASSERT_EQ(OpenAIU(u, 44100, 16, MEM_HD, 2, device, nullptr, Frames, Count), 1);
    EXPECT_EQ(u->ru_DeviceChannels, 2);
    Attach(u, 0, left);
    Attach(u, 1, NewTarget("Right2.HDP", MEM_HD | MEM_WAVEHEADER, 16));
    Record(u, 4000);
    for (int t = 0; t < 2; ++t) {
        const ChannelValues got = ReadChannel(u->ru_Sample[t]);
        ASSERT_GE(got.size(), 4000u);
        for (size_t i = 0; i < got.size(); ++i)
            ASSERT_EQ(got[i], v[(i * 2 + t) % v.size()]) << "target " << t << " frame " << i;
    }
    EXPECT_EQ(u->ru_ProjektPos[0], u->ru_ProjektPos[1]);
    (void)right;
}

// Converting 48 kHz input to 44.1 kHz buffer by buffer gives what one pass of the same
// interpolator over the whole input gives: no frame is lost or repeated at a seam.
TEST_F(RecordTest, RateConversionIsSeamlessAcrossBuffers)
{
    // Long enough that the buffers still in flight when the recording stops never wrap round.
    const int fileFrames = 40000;
    const std::vector<int32_t> v = Signal(2, fileFrames, 16);
    UseWav(v, 2, 48000, 16);
    Settings.Flags |= RECFLAG_TO_44100;
    ProjektInfo* p = NewTarget("Conv.RAP", MEM_RAM | MEM_STEREO, 16);
    ASSERT_NE(p, nullptr);
    RU* u = &AIUTable[0];
    ASSERT_EQ(OpenAIU(u, 48000, 16, MEM_RAM | MEM_STEREO, 1, device, nullptr, 997, Count), 1);
    EXPECT_DOUBLE_EQ(Record441Factor, 48000 * 0.000022675736961451248);
    Attach(u, 0, p);
    Record(u, 15000);
    const ChannelValues got = ReadChannel(u->ru_Sample[0]);
    ASSERT_GE(got.size(), 30000u);

    // The reference: one call over the whole input.
    std::vector<int16_t> in(v.begin(), v.end());
    const size_t compared = 30000;
    std::vector<int16_t> out(compared + 16);
    Resample16State st{};
    st.rs_Source = in.data();
    st.rs_Target = out.data();
    ResampleStereo16(st, static_cast<int32_t>(compared), static_cast<uint32_t>(Record441Factor * 65536.0));
    for (size_t i = 0; i < compared; ++i)
        ASSERT_EQ(got[i], out[i]) << "value " << i;
}

TEST(RecordRateChoice, ConvertsOnlyOutsideTheDeadBand)
{
    EXPECT_FALSE(ConvertsRate(1.0));
    EXPECT_FALSE(ConvertsRate(1.00001));
    EXPECT_FALSE(ConvertsRate(0.99999));
    EXPECT_FALSE(ConvertsRate(0.49999));
    EXPECT_FALSE(ConvertsRate(0.3));
    EXPECT_TRUE(ConvertsRate(1.0884));
    EXPECT_TRUE(ConvertsRate(0.919));
}

// The meters see the true peak of a block whichever way its values run.
TEST(RecordPeaks, ScannersFindTheTruePeak)
{
    uint8_t packed[9];
    const int32_t values[3] = {100 * 256, 90 * 256, 80 * 256};
    for (int i = 0; i < 3; ++i) {
        packed[i * 3] = uint8_t(values[i]);
        packed[i * 3 + 1] = uint8_t(values[i] >> 8);
        packed[i * 3 + 2] = uint8_t(values[i] >> 16);
    }
    EXPECT_EQ(ScanPeak(packed, 3, 3, 1, 0), 100);
    const float floats[3] = {0.5f, -0.75f, 0.25f};
    EXPECT_EQ(ScanPeak(reinterpret_cast<const uint8_t*>(floats), 3, 4, 1, 0), int32_t(0.75f * 32512));
    const int16_t shorts[4] = {-32768, 5, 100, -7};
    EXPECT_EQ(ScanPeak(reinterpret_cast<const uint8_t*>(shorts), 4, 2, 1, 0), 32767);
    EXPECT_EQ(ScanPeak(reinterpret_cast<const uint8_t*>(shorts), 4, 2, 2, 1), 7);
}

// The meters' block peaks of a buffer, one pass for both channels, against the rule applied
// value by value: the largest magnitude per channel and block of 128 frames (-32768 reads as
// 32767, packed 24-bit values / 256, floats x 32512 up to full scale): noise of both signs, the
// negative full scale in the right channel of the first vector, and a block's short tail.
TEST(RecordPeaks, EveryBlockAndChannelGetsItsTruePeak)
{
    struct Case {
        int32_t bytes, channels, frames;
    };
    const Case cases[] = {{2, 2, 1000}, {2, 1, 1000}, {2, 2, 131}, {2, 1, 7}, {2, 2, 3}, {3, 2, 300}, {4, 2, 300}, {4, 1, 129}};
    for (const Case& c : cases) {
        const int32_t values = c.frames * c.channels;
        std::vector<double> v(static_cast<size_t>(values));
        uint32_t x = 99;
        for (int32_t i = 0; i < values; ++i) {
            x = x * 1664525u + 1013904223u;
            v[size_t(i)] = (static_cast<int32_t>(x >> 16) - 32768) / 32768.0 * (i % 5 == 0 ? 1.0 : 0.25);
        }
        v[size_t(values - 1)] = -0.99;
        v[size_t(std::min(values - 1, 2 * c.channels + 1))] = -1.0;
        std::vector<uint8_t> data(static_cast<size_t>(values) * c.bytes + 16);
        std::vector<int32_t> want(static_cast<size_t>(values), 0);
        for (int32_t i = 0; i < values; ++i) {
            uint8_t* p = data.data() + size_t(i) * c.bytes;
            if (c.bytes == 2) {
                const auto s = static_cast<int16_t>(std::clamp(std::lround(v[size_t(i)] * 32768.0), -32768L, 32767L));
                std::memcpy(p, &s, 2);
                want[size_t(i)] = std::min(std::abs(int32_t(s)), 32767);
            } else if (c.bytes == 3) {
                const auto s = static_cast<int32_t>(std::clamp(std::lround(v[size_t(i)] * 8388608.0), -8388608L, 8388607L));
                p[0] = uint8_t(s), p[1] = uint8_t(s >> 8), p[2] = uint8_t(s >> 16);
                want[size_t(i)] = std::min(std::abs(s) / 256, 32767);
            } else {
                const auto f = static_cast<float>(v[size_t(i)]);
                std::memcpy(p, &f, 4);
                want[size_t(i)] = static_cast<int32_t>(std::min(std::fabs(f), 1.0f) * 32512.0f);
            }
        }
        std::vector<int32_t> peaks(size_t(2 * (c.frames / 128 + 1)), -1);
        int32_t level[2] = {-1, -1};
        BufferPeaks(data.data(), values, c.bytes, c.channels, peaks.data(), c.frames / 128 + 1, level);
        const std::string at = std::to_string(c.bytes) + " bytes, " + std::to_string(c.channels) + " channels, " +
                               std::to_string(c.frames) + " frames";
        int32_t largest[2] = {0, 0};
        for (int32_t block = 0; block * 128 < c.frames; ++block)
            for (int32_t ch = 0; ch < c.channels; ++ch) {
                int32_t peak = 0;
                for (int32_t f = block * 128; f < std::min(c.frames, block * 128 + 128); ++f)
                    peak = std::max(peak, want[size_t(f * c.channels + ch)]);
                EXPECT_EQ(peaks[size_t(block * c.channels + ch)], peak) << at << ", block " << block << ", channel " << ch;
                largest[ch] = std::max(largest[ch], peak);
            }
        EXPECT_EQ(level[0], largest[0]) << at;
        EXPECT_EQ(level[1], c.channels == 2 ? largest[1] : largest[0]) << at;
        EXPECT_EQ(std::max(largest[0], largest[1]), c.bytes == 4 ? 32512 : 32767) << at << ": full scale is in";
    }
}

struct ConvCase {
    int32_t format;
    int32_t targetBytes;
    int32_t in;
    int32_t want; // the stored 16/24-bit value, or float bits
};

TEST(RecordConversion, EveryWidthConvertsAsTheTableSays)
{
    auto run = [](int32_t format, int32_t targetBytes, int32_t in) {
        uint8_t src[4];
        std::memcpy(src, &in, 4);
        uint8_t out[4] = {};
        ConvertRecordSamples(src, 1, format, targetBytes, out);
        if (targetBytes == 2) {
            int16_t s;
            std::memcpy(&s, out, 2);
            return int32_t(s);
        }
        if (targetBytes == 3)
            return static_cast<int32_t>(uint32_t(out[0]) << 8 | uint32_t(out[1]) << 16 | uint32_t(out[2]) << 24) >> 8;
        int32_t bits;
        std::memcpy(&bits, out, 4);
        return bits;
    };
    const ConvCase cases[] = {
        {RECFORMAT_16, 2, -32768, -32768},
        {RECFORMAT_16, 3, -32768, -32768 * 256},
        {RECFORMAT_16, 4, 16384, FloatBits(0.5)},
        {RECFORMAT_24, 3, -8388608, -8388608},
        {RECFORMAT_24, 4, -4194304, FloatBits(-0.5)},
        {RECFORMAT_32, 3, -256, -1},
        {RECFORMAT_32, 3, 0x7FFFFF00, 0x7FFFFF},
        {RECFORMAT_32, 4, INT32_MIN, FloatBits(-1.0)},
    };
    for (const ConvCase& c : cases)
        EXPECT_EQ(run(c.format, c.targetBytes, c.in), c.want) << c.format << "/" << c.targetBytes;
}

// A RAM target's first overview level is written as the buffers arrive: after the recording it
// already holds what a full rebuild gives, seams between buffers included.
TEST_F(RecordTest, ARamTargetsOverviewFollowsTheRecording)
{
    const std::vector<int32_t> v = Signal(2, 2600, 16);
    UseWav(v, 2, 44100, 16);
    ProjektInfo* p = NewTarget("Peaks.RAP", MEM_RAM | MEM_STEREO, 16);
    ASSERT_NE(p, nullptr);
    RU* u = &AIUTable[0];
    ASSERT_EQ(OpenAIU(u, 44100, 16, MEM_RAM | MEM_STEREO, 1, device, nullptr, Frames, Count), 1);
    Attach(u, 0, p);
    Record(u, 6000);
    SampleInfo* level1 = u->ru_Sample[0]->si_SubSample;
    ASSERT_NE(level1, nullptr);
    const ChannelValues during = ReadChannel(level1);
    ASSERT_GE(during.size(), size_t(2 * 6000 / 128));
    int32_t nonZero = 0;
    for (int32_t x : during)
        nonZero += x != 0;
    EXPECT_GT(nonZero, int32_t(during.size() / 2));
    ASSERT_EQ(BuildSubSample(u->ru_Sample[0], 0, u->ru_SampleLength[0], 0), 1);
    EXPECT_EQ(ReadChannel(level1), during);
}

// The virtual input's tone as the device delivers it: full-scale integers of `bits`, the phase
// stepped as the device steps it.
std::vector<int32_t> ToneValues(int32_t frames, double hz, double level, int bits)
{
    const double top = bits == 16 ? 32767.0 : 8388607.0;
    const double step = 2.0 * M_PI * hz / 44100.0;
    std::vector<int32_t> out(static_cast<size_t>(frames));
    double phase = 0.0;
    for (int32_t f = 0; f < frames; ++f) {
        out[static_cast<size_t>(f)] = static_cast<int32_t>(std::lround(std::clamp(level * std::sin(phase), -1.0, 1.0) * top));
        phase = std::fmod(phase + step, 2.0 * M_PI);
    }
    return out;
}

// The largest magnitude of each whole group of `per` values, taken from `per` x `channels`
// interleaved values, channels apart.
std::vector<int32_t> GroupMaxima(const std::vector<int32_t>& values, int32_t channels, int32_t per)
{
    std::vector<int32_t> out;
    const size_t group = static_cast<size_t>(per) * channels;
    for (size_t g = 0; (g + 1) * group <= values.size(); ++g)
        for (int32_t c = 0; c < channels; ++c) {
            int32_t m = 0;
            for (size_t i = g * group + c; i < (g + 1) * group; i += channels)
                m = std::max(m, std::abs(values[i]));
            out.push_back(m);
        }
    return out;
}

struct HdOverviewCase {
    const char* name;
    uint32_t layout; // MEM_STEREO or 0
    int32_t bits;    // target record bits; 24 records 24-bit input into packed values
};

void PrintTo(const HdOverviewCase& c, std::ostream* os)
{
    *os << c.name;
}

class RecordHdOverview : public RecordTest, public ::testing::WithParamInterface<HdOverviewCase> {};

// A hard-disk take draws while it is recorded: after each buffer the first overview level holds
// one value per whole group of 128 frames written so far, each the largest magnitude of the
// tone in its group (in the record's own width: 16-bit values, or floats with full scale 1.0 for
// 24 bits), although the channel record itself only takes its length when the recording ends.
// The second level built from it at the end holds the tone's peaks per 128 x 128 frames.
TEST_P(RecordHdOverview, FollowsTheRecordingWithTheTonesPeaks)
{
    const HdOverviewCase& c = GetParam();
    const int32_t channels = c.layout ? 2 : 1;
    VirtualWaveInConfig(0).source = VirtualSource::Tone;
    VirtualWaveInConfig(0).toneHz = 50.0; // peaks differ from group to group
    VirtualWaveInConfig(0).toneLevel = 0.8;
    if (c.bits == 24) {
        Settings.Flags |= RECFLAG_24BIT;
        VirtualWaveInConfig(0).refusedBits = {32};
    }
    ProjektInfo* p = NewTarget("Tone.HDP", MEM_HD | c.layout | MEM_WAVEHEADER, c.bits);
    ASSERT_NE(p, nullptr);
    RU* u = &AIUTable[0];
    ASSERT_EQ(OpenAIU(u, 44100, 16, MEM_HD | c.layout, 1, device, nullptr, Frames, Count), 1);
    Attach(u, 0, p);
    SampleInfo* sample = u->ru_Sample[0];
    SampleInfo* level1 = sample->si_SubSample;
    ASSERT_NE(level1, nullptr);

    const int32_t total = 128 * 128 * 2 + 700;
    const std::vector<int32_t> tone = ToneValues(1 << 19, 50.0, 0.8, c.bits);
    std::vector<int32_t> input;
    for (int32_t v : tone)
        input.insert(input.end(), static_cast<size_t>(channels), v);
    // A level-1 value as the record holds it, from the largest magnitude of its group.
    const auto stored = [&](int32_t m) { return c.bits == 24 ? FloatBits(m / 8388608.0) : m; };
    const std::vector<int32_t> maxima = GroupMaxima(input, channels, 128);

    StopAt(u, total);
    RecordActive = 1;
    ASSERT_EQ(PreloadAIU(u, INPUT_RECORD), 1);
    ASSERT_EQ(StartAIU(u, 1), 1);
    PumpUntil(u, 5300);
    const ChannelValues during = ReadChannel(level1);
    ASSERT_EQ(during.size(), size_t(u->ru_SampleLength[0] / 128));
    ASSERT_GE(during.size(), size_t(5300 / 128 * channels));
    ASSERT_LE(during.size(), maxima.size());
    // Values of whole groups only (a stereo level may end in half a pair, as the store sizes it).
    const auto whole = [&](size_t values) { return values / size_t(channels) * size_t(channels); };
    for (size_t i = 0; i < whole(during.size()); ++i)
        ASSERT_EQ(during[i], stored(maxima[i])) << c.name << " value " << i << " while recording";

    PumpUntil(u, total);
    RecordActive = 0;
    StopAIU(u);
    // Closing gives the device's buffers only a limited time to come back; the recording's end
    // is when they are all back, however long a loaded machine takes.
    ASSERT_TRUE(drivertest::PumpUntil([] { return AllInputUnitsIdle() != 0; }));
    EXPECT_EQ(CloseAIU(u), 1);
    // The recording ended with the buffer that reached the frames asked for.
    ASSERT_GE(u->ru_ProjektPos[0], total);
    ASSERT_LT(u->ru_ProjektPos[0], total + Frames);
    ASSERT_EQ(SetSampleSize(sample, u->ru_SampleLength[0]), 1);
    const ChannelValues after = ReadChannel(level1);
    ASSERT_EQ(after.size(), size_t(u->ru_SampleLength[0] / 128));
    ASSERT_LE(after.size(), maxima.size());
    for (size_t i = 0; i < whole(after.size()); ++i)
        ASSERT_EQ(after[i], stored(maxima[i])) << c.name << " value " << i;

    ASSERT_EQ(BuildWholeSubSample(sample, 0), 1);
    const ChannelValues level2 = ReadChannel(level1->si_SubSample);
    const std::vector<int32_t> maxima2 = GroupMaxima(input, channels, 128 * 128);
    ASSERT_EQ(level2.size(), after.size() / 128);
    ASSERT_GE(level2.size(), size_t(2 * channels));
    for (size_t i = 0; i < whole(level2.size()); ++i)
        EXPECT_EQ(level2[i], stored(maxima2[i])) << c.name << " level 2 value " << i;

    // And what the recording wrote is what a full rebuild of the level gives.
    ASSERT_EQ(BuildSubSample(sample, 0, sample->si_Length, 0), 1);
    EXPECT_EQ(ReadChannel(level1), after);
}

INSTANTIATE_TEST_SUITE_P(Layouts, RecordHdOverview,
                         ::testing::Values(HdOverviewCase{"Mono16", 0, 16},
                                           HdOverviewCase{"Stereo16", MEM_STEREO, 16},
                                           HdOverviewCase{"Stereo24", MEM_STEREO, 24}),
                         [](const auto& info) { return std::string(info.param.name); });

// A stereo take whose channels differ, in buffers that end inside groups: every first-level value
// is its own channel's largest magnitude over its 128 frames (in the record's width), and the meters hold each channel's largest
// magnitude of the last buffer (on the 16-bit scale), the file's full-scale values included.
TEST_F(RecordTest, AStereoTakesOverviewAndMetersKeepTheChannelsApart)
{
    for (const int bits : {16, 24}) {
        FreshDevices();
        const int fileFrames = 2600;
        const std::vector<int32_t> v = Signal(2, fileFrames, bits);
        UseWav(v, 2, 44100, bits);
        if (bits == 24) {
            Settings.Flags |= RECFLAG_24BIT;
            VirtualWaveInConfig(0).refusedBits = {32};
        }
        ProjektInfo* p = NewTarget(bits == 16 ? "Apart16.HDP" : "Apart24.HDP", MEM_HD | MEM_STEREO | MEM_WAVEHEADER, bits);
        ASSERT_NE(p, nullptr);
        RU* u = &AIUTable[0];
        ASSERT_EQ(OpenAIU(u, 44100, 16, MEM_HD | MEM_STEREO, 1, device, nullptr, Frames, Count), 1);
        Attach(u, 0, p);
        Record(u, 7 * Frames + 1);
        const int32_t frames = u->ru_ProjektPos[0];
        ASSERT_EQ(frames % Frames, 0) << "whole buffers only";
        std::vector<int32_t> input;
        for (int32_t i = 0; i < 2 * frames; ++i)
            input.push_back(v[size_t(i) % v.size()]);
        const std::vector<int32_t> maxima = GroupMaxima(input, 2, 128);
        const ChannelValues level1 = ReadChannel(u->ru_Sample[0]->si_SubSample);
        // The level holds one value per 128 values: it may end in half a pair, left unbuilt.
        ASSERT_EQ(level1.size(), size_t(2 * frames / 128));
        for (size_t i = 0; i < level1.size() / 2 * 2; ++i) {
            if (bits == 16) {
                ASSERT_EQ(level1[i], std::min(maxima[i], 32767)) << "16 bits, value " << i;
                continue;
            }
            // A page of the overview file that went to the disk and back holds the record's
            // width: there a negative full scale's magnitude is the largest positive value.
            float got;
            std::memcpy(&got, &level1[i], 4);
            ASSERT_NEAR(got, maxima[i] / 8388608.0, 1.0 / 8388608.0) << "24 bits, value " << i;
        }
        for (int c = 0; c < 2; ++c) {
            int32_t peak = 0;
            for (int32_t f = frames - Frames; f < frames; ++f)
                peak = std::max(peak, std::abs(input[size_t(2 * f + c)]) / (bits == 16 ? 1 : 256));
            EXPECT_EQ(u->ru_Level[c], std::min(peak, 32767)) << bits << " bits, channel " << c;
        }
        CloseAndDeleteProjekt(p);
    }
}

// The window of a hard-disk take follows the recording: after each buffer the project's length
// and its record's are what was written and its window is told, the stretches it is told of joining up from the
// length before the recording. A target that is being played keeps its length and hears nothing.
TEST_F(RecordTest, TheTargetsWindowIsToldOfEveryStretchRecorded)
{
    RecordingProjektViews views;
    ScopedProjektViews installed(views);
    VirtualWaveInConfig(0).source = VirtualSource::Tone;
    ProjektInfo* p = NewTarget("Shown.HDP", MEM_HD | MEM_WAVEHEADER, 16);
    ASSERT_NE(p, nullptr);
    RU* u = &AIUTable[0];
    ASSERT_EQ(OpenAIU(u, 44100, 16, MEM_HD, 1, device, nullptr, Frames, Count), 1);
    Attach(u, 0, p);
    RecordActive = 1;
    ASSERT_EQ(PreloadAIU(u, INPUT_RECORD), 1);
    ASSERT_EQ(StartAIU(u, 1), 1);
    PumpUntil(u, 5 * Frames);
    EXPECT_EQ(p->pi_Length, u->ru_ProjektPos[0]) << "while recording";
    EXPECT_EQ(u->ru_Sample[0]->si_Length, u->ru_SampleLength[0]) << "the record grows with the recording";
    int32_t joined = 0;
    int told = 0;
    for (const RecordingProjektViews::Event& e : views.events) {
        if (e.kind != "SamplesChanged" || e.project != p)
            continue;
        EXPECT_EQ(e.from, joined);
        EXPECT_EQ(e.track, u->ru_Sample[0]);
        joined = e.to;
        ++told;
    }
    EXPECT_GE(told, 5);
    EXPECT_EQ(joined, p->pi_Length);
    EXPECT_GE(views.Count("ShowWholeProjekt", p), told);
    EXPECT_GE(views.Count("TitleChanged", p), told);

    // Played along, the target keeps its length.
    const PU saved = AOUTable[0];
    AOUTable[0].pu_Handle = reinterpret_cast<HWAVEOUT>(&views);
    AOUTable[0].pu_Projekt = p;
    views.Clear();
    const int32_t length = p->pi_Length;
    PumpUntil(u, length + 3 * Frames);
    AOUTable[0] = saved;
    RecordActive = 0;
    StopAIU(u);
    EXPECT_EQ(CloseAIU(u), 1);
    EXPECT_GT(u->ru_ProjektPos[0], length);
    EXPECT_EQ(p->pi_Length, length);
    EXPECT_EQ(views.Count("SamplesChanged", p), 0);
}

TEST_F(RecordTest, StartingAUnitThatIsOnlyOpenedIsRefused)
{
    RU* u = &AIUTable[0];
    ASSERT_EQ(OpenAIU(u, 44100, 16, MEM_RAM, 1, device, nullptr, Frames, Count), 1);
    EXPECT_EQ(StartAIU(u, 1), 0);
    EXPECT_EQ(ui.StatusText(1), InputNotPreloadedText);
    EXPECT_EQ(CloseAIU(u), 1);
    EXPECT_EQ(u->ru_hWaveIn, nullptr);
    EXPECT_EQ(u->ru_Buffers[0], nullptr);
}

struct WidthCase {
    std::vector<int> refused;
    int32_t bits;
    int32_t format;
    const char* status;
};

TEST_F(RecordTest, TheDeepSettingTakesTheWidestFormatTheDeviceRecords)
{
    const WidthCase cases[] = {
        {{}, 32, RECFORMAT_32, "32 Bit Recording!"},
        {{32}, 24, RECFORMAT_24, "24 Bit Recording!"},
        {{32, 24}, 16, RECFORMAT_16, "16 Bit Recording!"},
    };
    Settings.Flags |= RECFLAG_24BIT;
    for (const WidthCase& c : cases) {
        VirtualWaveInConfig(0).refusedBits = c.refused;
        RU* u = &AIUTable[0];
        ASSERT_EQ(OpenAIU(u, 44100, 16, MEM_RAM, 1, device, nullptr, Frames, Count), 1);
        EXPECT_EQ(u->ru_Bits, c.bits);
        EXPECT_EQ(u->ru_Format, c.format);
        EXPECT_EQ(RecordFormat, c.format);
        EXPECT_EQ(u->ru_BufferBytes, c.bits / 8 * Frames);
        EXPECT_EQ(ui.StatusText(2), c.status);
        EXPECT_EQ(CloseAIU(u), 1);
    }
}

TEST_F(RecordTest, RefusedFormatAndFailedOpenReportAndLeaveTheUnitClosed)
{
    RU* u = &AIUTable[0];
    VirtualWaveInConfig(0).refuseAllFormats = true;
    EXPECT_EQ(OpenAIU(u, 44100, 16, MEM_RAM, 1, device, nullptr, Frames, Count), 0);
    EXPECT_EQ(u->ru_hWaveIn, nullptr);
    VirtualWaveInConfig(0).refuseAllFormats = false;
    VirtualWaveInConfig(0).open.result = MMSYSERR_ALLOCATED;
    EXPECT_EQ(OpenAIU(u, 44100, 16, MEM_RAM, 1, device, nullptr, Frames, Count), 0);
    EXPECT_EQ(u->ru_hWaveIn, nullptr);
    EXPECT_EQ(u->ru_Buffers[0], nullptr);
    EXPECT_EQ(ui.BoxTexts().size(), 2u);
}

// Buffers that never come back end the close's wait; buffers returned after a stop are
// dropped, not queued again.
TEST_F(RecordTest, CloseGivesUpOnBuffersThatNeverReturn)
{
    VirtualWaveInConfig(0).neverReturn = true;
    RU* u = &AIUTable[0];
    ASSERT_EQ(OpenAIU(u, 44100, 16, MEM_RAM, 1, device, nullptr, Frames, Count), 1);
    ASSERT_EQ(PreloadAIU(u, INPUT_MONITOR), 1);
    EXPECT_EQ(u->ru_InFlight, Count);
    EXPECT_EQ(AllInputUnitsIdle(), 0);
    ASSERT_EQ(StartAIU(u, 1), 1);
    CloseAIU(u);
    EXPECT_EQ(u->ru_State, AOU_STOPPED);
}

TEST_F(RecordTest, MonitoringMeasuresTheInputAndRequeues)
{
    VirtualWaveInConfig(0).source = VirtualSource::Tone;
    VirtualWaveInConfig(0).toneLevel = 0.5;
    RU* u = &AIUTable[0];
    ASSERT_EQ(OpenAIU(u, 44100, 16, MEM_RAM, 1, device, nullptr, 4410, Count), 1);
    MonitorActive = 1;
    ASSERT_EQ(PreloadAIU(u, INPUT_MONITOR), 1);
    ASSERT_EQ(StartAIU(u, 1), 1);
    ASSERT_TRUE(drivertest::PumpUntil([&] { return u->ru_Level[0] != 0; }));
    EXPECT_NEAR(u->ru_Level[0], 16384, 300);
    EXPECT_EQ(u->ru_Level[1], u->ru_Level[0]);
    MonitorActive = 0;
    StopAIU(u);
    EXPECT_EQ(CloseAIU(u), 1);
}

// A target that has passed the size limit ends the recording: message 623, the recording flag
// cleared, and the record window hears of the failed write.
TEST_F(RecordTest, ATargetPastTheSizeLimitEndsTheRecording)
{
    struct Windows : RecordWindows {
        int ended = 0;
        RecordEnd why = RecordEnd::StopKey;
        void RecordEnded(RU*, RecordEnd w) override
        {
            ++ended;
            why = w;
        }
    } windows;
    RecordWindows* before = SetRecordWindows(&windows);
    const char* text = "Die Größe eines Wave Files darf 2 Gigabyte nicht überschreiten.";
    RegisterString(IdsFileTooLarge, text);
    ProjektInfo* p = NewTarget("Big.RAP", MEM_RAM, 16);
    RU* u = &AIUTable[0];
    ASSERT_EQ(OpenAIU(u, 44100, 16, MEM_RAM, 1, device, nullptr, Frames, Count), 1);
    Attach(u, 0, p);
    u->ru_BytesWritten[0] = MaxRecordFileBytes + 1;
    RecordActive = 1;
    ASSERT_EQ(PreloadAIU(u, INPUT_RECORD), 1);
    ASSERT_EQ(StartAIU(u, 1), 1);
    ASSERT_TRUE(drivertest::PumpUntil([&] { return windows.ended != 0; }));
    EXPECT_EQ(windows.ended, 1);
    EXPECT_EQ(windows.why, RecordEnd::WriteFailed);
    EXPECT_EQ(RecordActive, 0);
    EXPECT_TRUE(ui.Shown(text));
    EXPECT_EQ(u->ru_SampleLength[0], 0);
    StopAIU(u);
    EXPECT_EQ(CloseAIU(u), 1);
    SetRecordWindows(before);
}

// Escape while a window of the program is in front ends the recording; while another program
// is in front it does not.
TEST_F(RecordTest, EscapeStopsOnlyWhileTheProgramHasTheFocus)
{
    struct Windows : RecordWindows {
        int ended = 0;
        int buffers = 0;
        void RecordEnded(RU*, RecordEnd) override { ++ended; }
        void RecordBuffer(RU*) override { ++buffers; }
    } windows;
    RecordWindows* before = SetRecordWindows(&windows);
    ProjektInfo* p = NewTarget("Esc.RAP", MEM_RAM, 16);
    RU* u = &AIUTable[0];
    ASSERT_EQ(OpenAIU(u, 44100, 16, MEM_RAM, 1, device, nullptr, Frames, Count), 1);
    Attach(u, 0, p);
    RecordActive = 1;
    ASSERT_EQ(PreloadAIU(u, INPUT_RECORD), 1);
    ASSERT_EQ(StartAIU(u, 1), 1);
    ui.escapeDown = true;
    ui.programInFront = false;
    ASSERT_TRUE(drivertest::PumpUntil([&] { return windows.buffers >= 3; }));
    EXPECT_GE(windows.buffers, 3);
    EXPECT_EQ(windows.ended, 0);
    ui.programInFront = true;
    ASSERT_TRUE(drivertest::PumpUntil([&] { return windows.ended != 0; }));
    // Every buffer that comes back before the window has ended the recording repeats the notice.
    EXPECT_GE(windows.ended, 1);
    RecordActive = 0;
    StopAIU(u);
    EXPECT_EQ(CloseAIU(u), 1);
    SetRecordWindows(before);
}

} // namespace

// A take killed while it records leaves its file as it is on disk at that moment: the header
// carries the take's real format and sizes from its first buffer on, declares all but the last
// second at most, and the file opens again with every frame that was written, without a word
// about missing samples.
TEST_F(RecordTest, AKilledTakeOpensWithWhatItRecorded)
{
    // Killed within the first second (after two buffers; the input comes at its real pace
    // so that the kill falls there), and after two and a half seconds.
    KillTakeAt(2 * Frames, VirtualPace::RealTime);
    KillTakeAt(32000 * 5 / 2, VirtualPace::Fast);
}

void RecordTest::KillTakeAt(int32_t killAt, VirtualPace pace)
{
    SCOPED_TRACE(killAt);
    FreshDevices();
    VirtualWaveInConfig(0).pace = pace;
    const std::vector<int32_t> v = Signal(2, 1500, 16);
    UseWav(v, 2, 32000, 16);
    ProjektInfo* p = NewTarget("Killed.HDP", MEM_HD | MEM_STEREO | MEM_WAVEHEADER, 16, 32000);
    ASSERT_NE(p, nullptr);
    RU* u = &AIUTable[0];
    ASSERT_EQ(OpenAIU(u, 32000, 16, MEM_HD | MEM_STEREO, 1, device, nullptr, Frames, Count), 1);
    Attach(u, 0, p);
    RecordActive = 1;
    ASSERT_EQ(PreloadAIU(u, INPUT_RECORD), 1);
    ASSERT_EQ(StartAIU(u, 1), 1);
    PumpUntil(u, killAt);
    const std::string path = u->ru_Sample[0]->si_Extension->sf_Path;
    const std::vector<uint8_t> onDisk = wavtest::ReadFile(path);
    const int32_t frames = u->ru_ProjektPos[0];
    RecordActive = 0;
    StopAIU(u);
    EXPECT_EQ(CloseAIU(u), 1);
    ASSERT_GE(frames, killAt);

    ASSERT_GE(onDisk.size(), 44u);
    auto le32 = [&](size_t at) {
        return uint32_t(onDisk[at]) | uint32_t(onDisk[at + 1]) << 8 | uint32_t(onDisk[at + 2]) << 16 |
               uint32_t(onDisk[at + 3]) << 24;
    };
    EXPECT_EQ(le32(24), 32000u) << "the format is the take's, not a placeholder";
    EXPECT_GE(int64_t(le32(40)), int64_t(frames - 32000) * 4);
    EXPECT_GE(int64_t(le32(40)), int64_t(Frames) * 4) << "the first buffer is declared";
    EXPECT_EQ(int64_t(le32(4)), int64_t(le32(40)) + 36);

    DeleteProjekt(p);
    ui.ClearEvents();
    const std::string copy = "crash" + std::to_string(killAt) + ".wav";
    ProjektInfo* q = OpenWaveProjekt(Put(copy.c_str(), onDisk).c_str(), 1, OPEN_WAV_IN_PLACE, 1, nullptr);
    ASSERT_NE(q, nullptr) << ::testing::PrintToString(ui.Texts());
    EXPECT_TRUE(ui.BoxTexts().empty());
    EXPECT_EQ(q->pi_SampleRate, 32000);
    EXPECT_EQ(q->pi_Length, frames);
    const ChannelValues got = ReadChannel(ListFirst<SampleInfo>(&q->pi_Samples));
    ASSERT_EQ(got.size(), size_t(frames) * 2);
    for (size_t i = 0; i < got.size(); ++i)
        ASSERT_EQ(got[i], v[i % v.size()]) << "value " << i;
    DeleteProjekt(q);
}
