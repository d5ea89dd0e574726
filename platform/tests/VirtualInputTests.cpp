// Wave input of the driver library on the virtual input: recorded buffers come back filled,
// with the done bit, from a tone or a WAV file; stop, reset and the armed start.
#include "platform/tests/DriverTestSupport.h"

#include "platform/DriverInternal.h"
#include "platform/VirtualInputWav.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>
#include <unistd.h>

namespace {

class WaveInTest : public DriverFixture {
protected:
    HWAVEIN OpenIn(uint16_t channels, uint32_t rate, uint16_t bits)
    {
        WAVEFORMATEX format = MakePcmFormat(channels, rate, bits);
        HWAVEIN h = nullptr;
        EXPECT_EQ(DLLwaveInOpen(this, &h, VirtualWaveInDevice(0), &format, &window, 0, 0), MMSYSERR_NOERROR);
        return h;
    }

    void Queue(HWAVEIN h, TestBuffers& b)
    {
        for (int i = 0; i < b.size(); ++i) {
            ASSERT_EQ(DLLwaveInPrepareHeader(nullptr, h, b[i], sizeof(WAVEHDR)), MMSYSERR_NOERROR);
            ASSERT_EQ(DLLwaveInAddBuffer(nullptr, h, b[i], sizeof(WAVEHDR)), MMSYSERR_NOERROR);
        }
    }

    void UnprepareAndClose(HWAVEIN h, TestBuffers& b)
    {
        for (int i = 0; i < b.size(); ++i)
            EXPECT_EQ(DLLwaveInUnprepareHeader(this, h, b[i], sizeof(WAVEHDR)), MMSYSERR_NOERROR);
        EXPECT_EQ(DLLwaveInClose(this, h), MMSYSERR_NOERROR);
    }
};

TEST_F(WaveInTest, RecordedBuffersComeBackFilledFromTheToneWithTheDoneBit)
{
    VirtualWaveInConfig(0).pace = VirtualPace::Fast;
    VirtualWaveInConfig(0).toneHz = 1000.0;
    VirtualWaveInConfig(0).toneLevel = 0.5;
    HWAVEIN h = OpenIn(1, 48000, 16);
    ASSERT_NE(h, nullptr);
    TestBuffers b(4, 480 * 2); // 10 ms: ten periods of the tone
    Queue(h, b);
    PumpFor(50);
    EXPECT_EQ(Count(MM_WIM_DATA), 0u); // nothing before the start
    ASSERT_EQ(DLLwaveInStart(this, h, 1, 0), MMSYSERR_NOERROR);
    ASSERT_TRUE(PumpUntil([&] { return Count(MM_WIM_DATA) == 4; }));
    EXPECT_EQ(Headers(MM_WIM_DATA), (std::vector<WAVEHDR*>{b[0], b[1], b[2], b[3]}));
    for (const DriverMessage& m : received) {
        EXPECT_EQ(m.dm_Window, &window);
        EXPECT_EQ(m.dm_WParam, reinterpret_cast<uintptr_t>(h));
    }
    for (int i = 0; i < b.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(WaveHeaderFlags(b[i]), WHDR_DONE | WHDR_PREPARED);
        EXPECT_EQ(b[i]->dwBytesRecorded, b[i]->dwBufferLength);
        EXPECT_EQ(b[i]->dwUser, static_cast<uintptr_t>(i)); // the user word is left alone
        auto* s = reinterpret_cast<const int16_t*>(b.data[i].data());
        double sum = 0;
        int peak = 0, crossings = 0;
        for (int k = 0; k < 480; ++k) {
            sum += double(s[k]) * s[k];
            peak = std::max(peak, std::abs(int(s[k])));
            if (k > 0 && (s[k - 1] < 0) != (s[k] < 0))
                ++crossings;
        }
        EXPECT_NEAR(std::sqrt(sum / 480) / 32767.0, 0.5 / std::sqrt(2.0), 0.01);
        EXPECT_NEAR(peak, 16384, 200);
        EXPECT_NEAR(crossings, 20, 1); // 1 kHz over 10 ms
    }
    // Requeue one, as the record cycle does, and it comes back again.
    ASSERT_EQ(DLLwaveInUnprepareHeader(this, h, b[0], sizeof(WAVEHDR)), MMSYSERR_NOERROR);
    ASSERT_EQ(DLLwaveInPrepareHeader(nullptr, h, b[0], sizeof(WAVEHDR)), MMSYSERR_NOERROR);
    ASSERT_EQ(DLLwaveInAddBuffer(nullptr, h, b[0], sizeof(WAVEHDR)), MMSYSERR_NOERROR);
    EXPECT_FALSE(WaveHeaderFlags(b[0]) & WHDR_DONE);
    ASSERT_TRUE(PumpUntil([&] { return Count(MM_WIM_DATA) == 5; }));
    EXPECT_EQ(DLLwaveInStop(this, h), MMSYSERR_NOERROR);
    UnprepareAndClose(h, b);
}

TEST_F(WaveInTest, WavFileFeedsTheInputInALoop)
{
    // A 16-bit stereo file of 100 frames whose samples count up.
    // Named for this process: test runs of other builds on the same machine must not rewrite
    // or remove the file while this one reads it.
    auto path = std::filesystem::temp_directory_path() /
                ("zub_virtual_input_" + std::to_string(::getpid()) + ".wav");
    std::vector<int16_t> samples(200);
    for (int i = 0; i < 200; ++i)
        samples[i] = static_cast<int16_t>(i * 100 - 10000);
    {
        std::ofstream f(path, std::ios::binary);
        auto u32 = [&](uint32_t v) { f.write(reinterpret_cast<const char*>(&v), 4); };
        auto u16 = [&](uint16_t v) { f.write(reinterpret_cast<const char*>(&v), 2); };
        f.write("RIFF", 4);
        u32(36 + 400);
        f.write("WAVEfmt ", 8);
        u32(16);
        u16(1);
        u16(2);
        u32(8000);
        u32(32000);
        u16(4);
        u16(16);
        f.write("data", 4);
        u32(400);
        f.write(reinterpret_cast<const char*>(samples.data()), 400);
    }
    VirtualWaveInConfig(0).pace = VirtualPace::Fast;
    VirtualWaveInConfig(0).source = VirtualSource::WavFile;
    VirtualWaveInConfig(0).wavPath = path.string();
    HWAVEIN h = OpenIn(2, 8000, 16);
    ASSERT_NE(h, nullptr);
    TestBuffers b(2, 150 * 4); // 300 frames: the file three times
    Queue(h, b);
    ASSERT_EQ(DLLwaveInStart(this, h, 1, 0), MMSYSERR_NOERROR);
    ASSERT_TRUE(PumpUntil([&] { return Count(MM_WIM_DATA) == 2; }));
    std::vector<int16_t> got(300 * 2);
    std::memcpy(got.data(), b.data[0].data(), 600);
    std::memcpy(got.data() + 300, b.data[1].data(), 600);
    for (size_t i = 0; i < got.size(); ++i)
        ASSERT_NEAR(got[i], samples[i % 200], 1) << i;
    UnprepareAndClose(h, b);
    // A file that is not there fails the open and leaves nothing open.
    VirtualWaveInConfig(0).wavPath = (path.parent_path() / "zub_no_such_file.wav").string();
    WAVEFORMATEX format = MakePcmFormat(2, 8000, 16);
    HWAVEIN none = nullptr;
    EXPECT_NE(DLLwaveInOpen(this, &none, VirtualWaveInDevice(0), &format, &window, 0, 0), MMSYSERR_NOERROR);
    EXPECT_EQ(none, nullptr);
    std::filesystem::remove(path);
}

TEST_F(WaveInTest, StopReturnsThePartBufferResetReturnsAllAndCloseWaitsForThem)
{
    VirtualWaveInConfig(0).pace = VirtualPace::RealTime;
    HWAVEIN h = OpenIn(2, 44100, 24);
    ASSERT_NE(h, nullptr);
    TestBuffers b(3, 44100 * 6 * 20); // twenty seconds each: none fills during the test
    Queue(h, b);
    ASSERT_EQ(DLLwaveInStart(this, h, 1, 0), MMSYSERR_NOERROR);
    // Stop once the device has recorded something, however late its thread gets going on a
    // busy machine (a fixed sleep left the buffer empty, and then nothing comes back).
    ASSERT_TRUE(PumpUntil([&] { return h->position.load(std::memory_order_acquire) > 0; }, 20000));
    EXPECT_EQ(DLLwaveInClose(this, h), WAVERR_STILLPLAYING);
    ASSERT_EQ(DLLwaveInStop(this, h), MMSYSERR_NOERROR);
    ASSERT_TRUE(PumpUntil([&] { return Count(MM_WIM_DATA) == 1; }));
    EXPECT_GT(b[0]->dwBytesRecorded, 0u);
    EXPECT_LT(b[0]->dwBytesRecorded, b[0]->dwBufferLength);
    EXPECT_EQ(b[0]->dwBytesRecorded % 6, 0u); // whole frames
    PumpFor(30);
    EXPECT_EQ(Count(MM_WIM_DATA), 1u); // empty buffers stay queued after a stop
    ASSERT_EQ(DLLwaveInReset(this, h), MMSYSERR_NOERROR);
    ASSERT_TRUE(PumpUntil([&] { return Count(MM_WIM_DATA) == 3; }));
    EXPECT_EQ(Headers(MM_WIM_DATA), (std::vector<WAVEHDR*>{b[0], b[1], b[2]}));
    EXPECT_EQ(b[2]->dwBytesRecorded, 0u);
    EXPECT_TRUE(WaveHeaderFlags(b[2]) & WHDR_DONE);
    UnprepareAndClose(h, b);
}

TEST_F(WaveInTest, ArmedInputStartsWithThePlayback)
{
    VirtualWaveInConfig(0).pace = VirtualPace::Fast;
    VirtualWaveOutConfig(0).pace = VirtualPace::Fast;
    HWAVEIN in = OpenIn(1, 8000, 16);
    TestBuffers b(2, 160);
    Queue(in, b);
    ASSERT_EQ(DLLwaveInStart(this, in, 0, 1), MMSYSERR_NOERROR);
    PumpFor(50);
    EXPECT_EQ(Count(MM_WIM_DATA), 0u);
    WAVEFORMATEX format = MakePcmFormat(2, 8000, 16);
    HWAVEOUT out = nullptr;
    ASSERT_EQ(DLLwaveOutOpen(this, &out, VirtualWaveOutDevice(0), &format, &window, 0, CALLBACK_WINDOW),
              MMSYSERR_NOERROR);
    ASSERT_EQ(DLLwaveOutPause(this, out), MMSYSERR_NOERROR);
    ASSERT_EQ(DLLwaveOutRestart(this, out), MMSYSERR_NOERROR);
    ASSERT_TRUE(PumpUntil([&] { return Count(MM_WIM_DATA) == 2; }));
    EXPECT_EQ(DLLwaveOutClose(this, out), MMSYSERR_NOERROR);
    UnprepareAndClose(in, b);
}

TEST_F(WaveInTest, InputFailuresAndTheCardMessages)
{
    VirtualWaveInConfig(0).open = {MMSYSERR_ALLOCATED, 0, 1};
    VirtualWaveInConfig(0).write = {MMSYSERR_NOMEM, 0, 1};
    WAVEFORMATEX format = MakePcmFormat(1, 44100, 16);
    HWAVEIN h = nullptr;
    EXPECT_EQ(DLLwaveInOpen(this, &h, VirtualWaveInDevice(0), &format, &window, 0, 0), MMSYSERR_ALLOCATED);
    EXPECT_EQ(h, nullptr);
    EXPECT_EQ(DLLwaveInOpen(this, &h, waveInGetNumDevs(), &format, &window, 0, 0), MMSYSERR_BADDEVICEID);
    ASSERT_EQ(DLLwaveInOpen(this, &h, VirtualWaveInDevice(0), &format, &window, 0, 0), MMSYSERR_NOERROR);
    TestBuffers b(1, 100);
    EXPECT_EQ(DLLwaveInAddBuffer(nullptr, h, b[0], sizeof(WAVEHDR)), WAVERR_UNPREPARED);
    ASSERT_EQ(DLLwaveInPrepareHeader(nullptr, h, b[0], sizeof(WAVEHDR)), MMSYSERR_NOERROR);
    EXPECT_EQ(DLLwaveInAddBuffer(nullptr, h, b[0], sizeof(WAVEHDR)), MMSYSERR_NOMEM);
    EXPECT_EQ(waveInMessage(h, 0x4037, 0x10000, 0), MMSYSERR_NOTSUPPORTED);
    EXPECT_EQ(waveInMessage(nullptr, 0x403E, 0, 0), MMSYSERR_INVALHANDLE);
    UnprepareAndClose(h, b);
    EXPECT_EQ(DLLwaveInStart(this, h, 1, 0), MMSYSERR_INVALHANDLE);

    // Swallowed buffers never come back, not even from a reset; the device still closes, so
    // a caller's bounded wait is what ends.
    ResetVirtualDevices();
    VirtualWaveInConfig(0).neverReturn = true;
    VirtualWaveInConfig(0).pace = VirtualPace::Fast;
    ASSERT_EQ(DLLwaveInOpen(this, &h, VirtualWaveInDevice(0), &format, &window, 0, 0), MMSYSERR_NOERROR);
    TestBuffers lost(2, 100);
    for (int i = 0; i < lost.size(); ++i) {
        ASSERT_EQ(DLLwaveInPrepareHeader(nullptr, h, lost[i], sizeof(WAVEHDR)), MMSYSERR_NOERROR);
        ASSERT_EQ(DLLwaveInAddBuffer(nullptr, h, lost[i], sizeof(WAVEHDR)), MMSYSERR_NOERROR);
    }
    ASSERT_EQ(DLLwaveInStart(this, h, 1, 0), MMSYSERR_NOERROR);
    PumpFor(50);
    ASSERT_EQ(DLLwaveInReset(this, h), MMSYSERR_NOERROR);
    PumpFor(30);
    EXPECT_EQ(Count(MM_WIM_DATA), 0u);
    EXPECT_EQ(DLLwaveInClose(this, h), MMSYSERR_NOERROR);
}

} // namespace

namespace {

std::vector<uint8_t> WavBytes(uint16_t tag, uint16_t channels, uint16_t bits, std::vector<uint8_t> data,
                              uint32_t fmtSize = 16, int64_t dataSizeField = -1)
{
    std::vector<uint8_t> b;
    auto put = [&](uint32_t v, int n) {
        for (int i = 0; i < n; ++i)
            b.push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    auto tag4 = [&](const char* t) { b.insert(b.end(), t, t + 4); };
    tag4("RIFF");
    put(0, 4);
    tag4("WAVE");
    tag4("fmt ");
    put(fmtSize, 4);
    put(tag, 2);
    put(channels, 2);
    put(44100, 4);
    put(44100u * channels * bits / 8, 4);
    put(channels * bits / 8, 2);
    put(bits, 2);
    for (uint32_t i = 16; i < fmtSize; ++i)
        b.push_back(0);
    tag4("data");
    put(dataSizeField < 0 ? static_cast<uint32_t>(data.size()) : static_cast<uint32_t>(dataSizeField), 4);
    b.insert(b.end(), data.begin(), data.end());
    return b;
}

} // namespace

// The virtual input's file is the user's choice: whole frames of PCM are read with the file's
// bits at the top of each value; a data chunk that claims more than the file holds gives what is
// there; other formats and broken headers are refused.
TEST(VirtualInputWav, ReadsWholeFramesAndRefusesWhatItCannotPlay)
{
    VirtualInputWav wav;
    ASSERT_TRUE(ReadVirtualInputWav(WavBytes(1, 2, 16, {0x34, 0x12, 0xFF, 0xFF, 0x01, 0x00}).data(), 50, wav));
    EXPECT_EQ(wav.channels, 2);
    EXPECT_EQ(wav.samples, (std::vector<int32_t>{0x12340000, -0x10000}));

    const auto claimsMore = WavBytes(1, 1, 24, {1, 2, 3, 4, 5, 6, 7}, 16, 3000);
    ASSERT_TRUE(ReadVirtualInputWav(claimsMore.data(), claimsMore.size(), wav));
    EXPECT_EQ(wav.samples, (std::vector<int32_t>{0x03020100, 0x06050400}));

    struct Refused {
        const char* why;
        std::vector<uint8_t> bytes;
    };
    const Refused refused[] = {
        {"float data", WavBytes(3, 1, 32, {0, 0, 0x80, 0x3F})},
        {"12-bit samples", WavBytes(1, 1, 12, {0, 0})},
        {"no channels", WavBytes(1, 0, 16, {0, 0})},
        {"fmt too short", WavBytes(1, 1, 16, {0, 0}, 14)},
        {"less than a frame", WavBytes(1, 2, 16, {1, 2})},
        {"not RIFF", std::vector<uint8_t>(40, 'x')},
    };
    for (const Refused& r : refused) {
        VirtualInputWav none;
        EXPECT_FALSE(ReadVirtualInputWav(r.bytes.data(), r.bytes.size(), none)) << r.why;
        EXPECT_TRUE(none.samples.empty()) << r.why;
    }
}

// A file of any width and channel count is recorded as its values' top bits in the device's
// width (8-bit files are unsigned), frame after frame from its start again at its end; a mono
// file feeds every channel of the device, a mono device takes a stereo file's left channel.
TEST_F(WaveInTest, EveryFileWidthIsRecordedInTheDevicesWidth)
{
    struct Case {
        uint16_t fileBits, fileChannels, deviceBits, deviceChannels;
    };
    const Case cases[] = {{16, 2, 16, 2}, {16, 1, 16, 2}, {16, 2, 16, 1}, {8, 2, 16, 2},
                          {24, 2, 16, 2}, {24, 1, 24, 2}, {32, 2, 24, 2}, {16, 2, 24, 2}};
    const auto path = std::filesystem::temp_directory_path() /
                      ("zub_virtual_widths_" + std::to_string(::getpid()) + ".wav");
    constexpr int fileFrames = 7, bufferFrames = 20;
    for (const Case& c : cases) {
        // Values with every byte in use and both signs; the file's own 32-bit reading of each.
        std::vector<uint8_t> data;
        std::vector<int32_t> top;
        for (int i = 0; i < fileFrames * c.fileChannels; ++i) {
            const uint32_t v = (0x9E3779B9u * uint32_t(i + 1)) ^ (i % 2 ? 0x80000000u : 0u);
            const int bytes = c.fileBits / 8;
            for (int k = 0; k < bytes; ++k)
                data.push_back(static_cast<uint8_t>(v >> (32 - 8 * bytes + 8 * k)));
            const uint32_t kept = v & (0xFFFFFFFFu << (32 - c.fileBits));
            top.push_back(static_cast<int32_t>(c.fileBits == 8 ? kept ^ 0x80000000u : kept));
        }
        const std::vector<uint8_t> file = WavBytes(1, c.fileChannels, c.fileBits, data);
        {
            std::ofstream f(path, std::ios::binary);
            f.write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
        }
        VirtualWaveInConfig(0).pace = VirtualPace::Fast;
        VirtualWaveInConfig(0).source = VirtualSource::WavFile;
        VirtualWaveInConfig(0).wavPath = path.string();
        const std::string at = std::to_string(c.fileBits) + "-bit file of " + std::to_string(c.fileChannels) +
                               " channels into " + std::to_string(c.deviceBits) + " bits, " +
                               std::to_string(c.deviceChannels) + " channels";
        HWAVEIN h = OpenIn(c.deviceChannels, 8000, c.deviceBits);
        ASSERT_NE(h, nullptr) << at;
        const int width = c.deviceBits / 8;
        TestBuffers b(1, bufferFrames * c.deviceChannels * width);
        Queue(h, b);
        ASSERT_EQ(DLLwaveInStart(this, h, 1, 0), MMSYSERR_NOERROR);
        ASSERT_TRUE(PumpUntil([&] { return Count(MM_WIM_DATA) == 1; })) << at;
        for (int f = 0; f < bufferFrames; ++f)
            for (int ch = 0; ch < c.deviceChannels; ++ch) {
                const uint8_t* p = b.data[0].data() + (f * c.deviceChannels + ch) * width;
                const int32_t got = width == 2 ? int32_t(int16_t(p[0] | p[1] << 8))
                                               : int32_t(uint32_t(p[0]) << 8 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 24) >> 8;
                const int32_t want = top[size_t((f % fileFrames) * c.fileChannels + std::min<int>(ch, c.fileChannels - 1))] >>
                                     (32 - c.deviceBits);
                ASSERT_EQ(got, want) << at << ", frame " << f << ", channel " << ch;
            }
        UnprepareAndClose(h, b);
        received.clear();
    }
    std::filesystem::remove(path);
}
