// Output units on the virtual output devices: the ring plays every buffer once and in order,
// a preloaded unit holds its buffers until the start, a pause holds them and a restart plays on,
// a reset returns them all, positions only move forward, and every failed open or preload
// reports the driver's text and leaves the unit closed with nothing allocated.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <unistd.h>

#include "engine/EngineHooks.h"
#include "engine/play/FillBuffers.h"
#include "engine/mix/MixRecords.h"
#include "engine/play/OutputUnits.h"
#include "engine/play/PlayControl.h"
#include "engine/play/PlayCycle.h"
#include "engine/play/PlayLayouts.h"
#include "engine/play/Units.h"
#include "platform/Driver.h"
#include "platform/testing/TestUiBridge.h"
#include "platform/VirtualDevices.h"
#include "store/Settings.h"
#include "store/Alloc.h"
#include "store/FilePrim.h"
#include "store/Prim.h"
#include "store/Projekt.h"
#include "store/SystemBase.h"
#include "engine/testing/PlaybackTesting.h"

namespace {

constexpr int32_t Frames = 441;
constexpr int32_t Count = 4;

class OutputUnitsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        DriverShutdown();
        ResetVirtualDevices();
        DriverInit(DriverInitVirtualOnly);
        ASSERT_EQ(InitPrim(), 1);
        savedSettings = Settings;
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir = std::filesystem::temp_directory_path() /
              ("zub_h11_" + std::to_string(::getpid()) + "_" + info->name());
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        folder = dir.string() + "/";
        SetDriverMessageHandler(&Handle, this);

        enginetest::ResetPlaybackState();
        Settings.BufferNumber = Count;
        Settings.RamBuffer = Frames;
        Settings.TestBuffer = Frames;
        Settings.PlayDevice = 0;
        VirtualWaveOutConfig(0).pace = VirtualPace::Fast;
        VirtualWaveOutConfig(0).capture = true;
        VirtualWaveOutConfig(1).pace = VirtualPace::Fast;
        for (int32_t t = 0; t < MemTypeCount; ++t)
            before[t] = GetMemTypeBytes(t);
        openFilesBefore = OpenFileCount;
    }

    void TearDown() override
    {
        VirtualWaveOutConfig(0).close = {};
        SetPlayActive(0);
        CloseAllAOU();
        for (const PU& u : AOUTable) {
            EXPECT_EQ(u.pu_State, AOU_CLOSED) << "unit " << u.pu_Unit;
            EXPECT_EQ(u.pu_Handle, nullptr) << "unit " << u.pu_Unit;
        }
        for (int32_t t : {MT_WorkBuffer, MT_AudioBuffer, MT_WaveHeader})
            EXPECT_EQ(GetMemTypeBytes(t), before[t]) << "memory type " << t;
        EXPECT_EQ(OpenFileCount, openFilesBefore);
        while (ProjektInfo* p = ListFirst<ProjektInfo>(&SysBase->sb_Projekts))
            DeleteProjekt(p);
        CurrentProjekt = nullptr;
        Settings = savedSettings;
        ExitPrim();
        DriverShutdown();
        PumpDriverMessages();
        SetDriverMessageHandler(nullptr, nullptr);
        ResetVirtualDevices();
        std::filesystem::remove_all(dir);
    }

    static void Handle(const DriverMessage& m, void* self)
    {
        if (m.dm_Message == MM_WOM_DONE)
            static_cast<OutputUnitsTest*>(self)->returned.push_back(reinterpret_cast<WAVEHDR*>(m.dm_LParam));
        DispatchOutputMessage(m);
    }

    // Pumps the driver's messages until done() holds or the time is up; each pump also runs
    // watch(), so a test can follow values while the ring turns.
    bool PumpUntil(const std::function<bool()>& done, int timeoutMs = 5000,
                   const std::function<void()>& watch = {})
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            PumpDriverMessages();
            if (watch)
                watch();
            if (done())
                return true;
            if (std::chrono::steady_clock::now() > end)
                return false;
            WaitDriverMessages(2);
        }
    }
    void PumpFor(int ms) { PumpUntil([] { return false; }, ms); }

    ProjektInfo* MakeWave(int32_t frames, int32_t playMode)
    {
        NewProjektInfo r{};
        r.np_Length = frames;
        r.np_Bits = 16;
        r.np_Flags = MEM_RAM;
        r.np_Count = 1;
        r.np_Name = "Test.RAP";
        r.np_Directory = folder.c_str();
        r.np_Kind = PK_WAVE;
        r.np_SampleRate = 44100;
        ProjektInfo* p = CreateProjekt(&r);
        if (p)
            p->pi_PlayMode = playMode;
        return p;
    }

    // No memory, no device, no header left behind by the unit.
    static void ExpectClosedAndEmpty(const PU& u)
    {
        EXPECT_EQ(u.pu_State, AOU_CLOSED);
        EXPECT_EQ(u.pu_Handle, nullptr);
        for (int32_t i = 0; i < MaxUnitBuffers; ++i) {
            EXPECT_EQ(u.pu_Headers[i], nullptr);
            EXPECT_EQ(u.pu_Instances[i], nullptr);
            EXPECT_EQ(u.pu_Data[i], nullptr);
        }
        EXPECT_EQ(u.pu_WorkBuffer, nullptr);
        EXPECT_EQ(u.pu_SpeedBuffer, nullptr);
        EXPECT_EQ(u.pu_Scratch, nullptr);
    }

    void ExpectMemoryAsBefore()
    {
        for (int32_t t : {MT_WorkBuffer, MT_AudioBuffer, MT_WaveHeader})
            EXPECT_EQ(GetMemTypeBytes(t), before[t]) << "memory type " << t;
    }

    std::string BadDeviceText(const char* device, MMRESULT result, bool format)
    {
        return std::string("Das Waveform-Device '") + device +
               (format ? "' kann dieses Format nicht wiedergeben! \nGrund:\n"
                       : "' kann nicht für die Wiedergabe geöffnet werden!\nGrund:\n") +
               DriverErrorText(result);
    }

    TestUiBridge ui;
    ScopedUiBridge use{ui};
    std::filesystem::path dir;
    std::string folder;
    SettingsBlock savedSettings;
    int64_t before[MemTypeCount] = {};
    int32_t openFilesBefore = 0;
    int window = 0;
    std::vector<WAVEHDR*> returned;
};

TEST_F(OutputUnitsTest, FileDataPlaysEveryBufferOnceInOrder)
{
    // 10.45 buffers of a 16-bit stereo ramp: the last buffer is partly silence.
    const int32_t frames = Frames * 10 + 200;
    std::vector<int16_t> samples(static_cast<size_t>(frames) * 2);
    for (size_t k = 0; k < samples.size(); ++k)
        samples[k] = static_cast<int16_t>(k * 7);
    const std::string path = folder + "ramp.raw";
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(samples.data()), static_cast<std::streamsize>(samples.size() * 2));
    char name[kMaxPathChars];
    std::snprintf(name, sizeof name, "%s", path.c_str());
    MMFile* file = OpenMMFile(name, MM_READ, 1);
    ASSERT_NE(file, nullptr);

    PU* unit = &AOUTable[0];
    const int64_t bytes = static_cast<int64_t>(samples.size()) * 2;
    ASSERT_EQ(OpenAOUForFileData(unit, VirtualWaveOutDevice(0), &window, 2, Count, Frames, 44100,
                                 UNIT_FILEDATA, 16, file, bytes), 1);
    EXPECT_EQ(unit->pu_State, AOU_OPENED);
    EXPECT_EQ(unit->pu_Bytes, Frames * 4);
    ASSERT_EQ(PreLoadAOU(unit), 1);
    EXPECT_EQ(unit->pu_State, AOU_PRELOADED);
    // Every buffer but the last is in the paused device, the last one waits filled.
    EXPECT_EQ(unit->pu_InFlight, Count - 1);
    PumpFor(30);
    EXPECT_TRUE(returned.empty()) << "a preloaded unit holds its buffers until the start";
    EXPECT_TRUE(VirtualWaveOutCapture(0).empty());

    ASSERT_EQ(StartAOU(unit), 1);
    EXPECT_EQ(unit->pu_State, AOU_RUNNING);
    ASSERT_TRUE(PumpUntil([] { return !PlayActive && AllAOUBuffersBack(); }));

    std::vector<uint8_t> expected(reinterpret_cast<const uint8_t*>(samples.data()),
                                  reinterpret_cast<const uint8_t*>(samples.data()) + bytes);
    const size_t buffers = (expected.size() + unit->pu_Bytes - 1) / unit->pu_Bytes;
    expected.resize(buffers * unit->pu_Bytes, 0);
    EXPECT_EQ(VirtualWaveOutCapture(0), expected) << "all of the file, once, in order";
    ASSERT_EQ(returned.size(), buffers);
    for (size_t k = 0; k < returned.size(); ++k)
        EXPECT_EQ(returned[k], unit->pu_Headers[k % Count]) << "return " << k;
    EXPECT_EQ(unit->pu_InFlight, 0);

    // Nothing stopped the unit: it waits for the next close, which also gives back the file.
    EXPECT_EQ(AllAOUIdle(), 0);
    CloseAllAOU();
    ExpectClosedAndEmpty(*unit);
    EXPECT_EQ(OpenFileCount, openFilesBefore);
}

TEST_F(OutputUnitsTest, PauseHoldsRestartPlaysOnResetReturnsAll)
{
    ProjektInfo* p = MakeWave(100000, 0);
    ASSERT_NE(p, nullptr);
    PU* unit = &AOUTable[0];
    unit->pu_Master = 1;
    ASSERT_EQ(OpenAOUForProject(unit, p, VirtualWaveOutDevice(0), &window), 1);
    EXPECT_EQ(CurrentProjekt, p);
    EXPECT_EQ(ui.StatusText(2), "16 Bit Playback!");
    EXPECT_EQ(unit->pu_Channels, 1);
    EXPECT_EQ(unit->pu_Frames, Frames);
    EXPECT_EQ(unit->pu_Bytes, Frames * 2);
    EXPECT_EQ(unit->pu_Count, Count);
    EXPECT_EQ(unit->pu_BufferMs, 10);
    // The ring: each instance writes the previous buffer's header, buffer 0 the last one's.
    for (int32_t i = 0; i < MaxUnitBuffers; ++i) {
        if (i >= Count) {
            EXPECT_EQ(unit->pu_Headers[i], nullptr);
            continue;
        }
        ASSERT_NE(unit->pu_Instances[i], nullptr);
        EXPECT_EQ(unit->pu_Headers[i]->dwUser, reinterpret_cast<uintptr_t>(unit->pu_Instances[i]));
        EXPECT_EQ(unit->pu_Instances[i]->wi_WriteHeader, unit->pu_Headers[(i + Count - 1) % Count]);
        EXPECT_EQ(unit->pu_PrevData[i], unit->pu_Data[(i + Count - 1) % Count]);
        EXPECT_EQ(unit->pu_Instances[i]->wi_Skip, i == 0 ? 1 : 0);
        EXPECT_TRUE(WaveHeaderFlags(unit->pu_Headers[i]) & WHDR_PREPARED);
    }

    ASSERT_EQ(PreLoadAOU(unit), 1);
    EXPECT_EQ(PlayToggleState, 1);
    PumpFor(30);
    EXPECT_TRUE(returned.empty());
    ASSERT_EQ(StartAOU(unit), 1);
    EXPECT_EQ(PlayActive, 1);

    // Positions only move forward: the device's, the frames sent and the unit's total.
    uint32_t lastDevice = 0;
    int64_t lastSent = 0, lastTotal = 0;
    bool backwards = false;
    auto watch = [&] {
        MMTIME t;
        t.wType = TIME_SAMPLES;
        if (unit->pu_Handle && waveOutGetPosition(unit->pu_Handle, &t, sizeof t) == MMSYSERR_NOERROR) {
            backwards = backwards || t.value < lastDevice;
            lastDevice = t.value;
        }
        backwards = backwards || SysBase->sb_SentFrames < lastSent || unit->pu_TotalFrames < lastTotal;
        lastSent = SysBase->sb_SentFrames;
        lastTotal = unit->pu_TotalFrames;
    };
    ASSERT_TRUE(PumpUntil([&] { return returned.size() >= 12; }, 5000, watch));

    DLLwaveOutPause(unit, unit->pu_Handle);
    PumpFor(50); // a buffer the device was finishing may still come back
    const size_t paused = returned.size();
    PumpFor(60);
    EXPECT_EQ(returned.size(), paused) << "a paused device holds its buffers";
    EXPECT_EQ(unit->pu_InFlight, Count - 1);

    DLLwaveOutRestart(unit, unit->pu_Handle);
    ASSERT_TRUE(PumpUntil([&] { return returned.size() >= paused + 12; }, 5000, watch));
    EXPECT_FALSE(backwards);
    EXPECT_GT(lastDevice, 0u);

    ResetAllAOU(p);
    EXPECT_EQ(unit->pu_State, AOU_RESET);
    EXPECT_EQ(unit->pu_InFlight, 0) << "a reset gives every buffer back";
    EXPECT_EQ(AllAOUIdle(), 1);
    // Every written buffer came back exactly once, in ring order: the sends are the fills, and
    // the first send of buffer 0 wrote nothing.
    const size_t sends = static_cast<size_t>(unit->pu_TotalFrames / Frames);
    EXPECT_EQ(returned.size(), sends - 1);
    for (size_t k = 0; k < returned.size(); ++k)
        ASSERT_EQ(returned[k], unit->pu_Headers[k % Count]) << "return " << k;
    const size_t stillReturned = returned.size();
    PumpFor(30);
    EXPECT_EQ(returned.size(), stillReturned) << "nothing comes back twice";

    CloseAllAOU();
    ExpectClosedAndEmpty(*unit);
    EXPECT_EQ(SysBase->sb_Scratch, nullptr);
}

TEST_F(OutputUnitsTest, PlayOnceEndsAfterTheLastBufferCameBack)
{
    const int32_t length = Frames * 5 + 100;
    ProjektInfo* p = MakeWave(length, PM_ONCE);
    ASSERT_NE(p, nullptr);
    // At the device's own pace, so the cursor can be watched moving.
    VirtualWaveOutConfig(0).pace = VirtualPace::RealTime;
    PU* unit = &AOUTable[0];
    unit->pu_Master = 1;
    ASSERT_EQ(OpenAOUForProject(unit, p, VirtualWaveOutDevice(0), &window), 1);
    ASSERT_EQ(PreLoadAOU(unit), 1);
    ASSERT_EQ(StartAOU(unit), 1);

    // The unit's cursor takes each returned buffer's position; when the machine is busy and
    // returns are handled late, the clock may already have shown a later one, so only the drawn
    // cursor, which follows the clock, must never step back.
    int32_t lastCursor = 0, lastDrawn = 0;
    bool backwards = false, beyond = false;
    auto watch = [&] {
        if (unit->pu_Cursor >= 0) {
            beyond = beyond || unit->pu_Cursor > length;
            lastCursor = unit->pu_Cursor;
        }
        if (unit->pu_CursorDrawn >= 0) {
            backwards = backwards || unit->pu_CursorDrawn < lastDrawn;
            beyond = beyond || unit->pu_CursorDrawn > length;
            lastDrawn = unit->pu_CursorDrawn;
        }
    };
    ASSERT_TRUE(PumpUntil([] { return !PlayActive; }, 5000, watch));
    EXPECT_FALSE(backwards);
    EXPECT_FALSE(beyond);
    EXPECT_GT(lastCursor, 0);
    EXPECT_GT(lastDrawn, 0);
    EXPECT_EQ(unit->pu_EndState, END_LASTBACK);
    EXPECT_EQ(unit->pu_State, AOU_STOPPED);
    EXPECT_EQ(PlayToggleState, 0);
    EXPECT_GE(VirtualWaveOutCapture(0).size(), static_cast<size_t>(length) * 2);
    // The frame's timer closes the units once the stopped one has all its buffers back.
    ASSERT_TRUE(PumpUntil([] { return AllAOUIdle() == 1; }));
    CloseAllAOU();
    ExpectClosedAndEmpty(*unit);
}

struct OpenFailure {
    const char* what;
    std::function<void()> configure;
    int deviceOffset;   // added to the first virtual output's number
    MMRESULT result;    // the driver's result the message quotes
    bool formatMessage; // the format query failed (else the open)
};

TEST_F(OutputUnitsTest, FailedOpensReportTheDriverTextAndLeaveNothingOpen)
{
    const OpenFailure cases[] = {
        {"refused format", [] { VirtualWaveOutConfig(0).refuseAllFormats = true; }, 0, WAVERR_BADFORMAT, true},
        {"failed open", [] { VirtualWaveOutConfig(0).open = {MMSYSERR_ALLOCATED, 0, -1}; }, 0,
         MMSYSERR_ALLOCATED, false},
        {"no such device", [] {}, 7, MMSYSERR_BADDEVICEID, true},
    };
    for (const OpenFailure& c : cases) {
        SCOPED_TRACE(c.what);
        ResetVirtualDevices();
        VirtualWaveOutConfig(0).pace = VirtualPace::Fast;
        c.configure();
        ui.ClearEvents();
        ProjektInfo* p = MakeWave(10000, 0);
        ASSERT_NE(p, nullptr);
        const int32_t device = VirtualWaveOutDevice(0) + c.deviceOffset;
        EXPECT_EQ(OpenAOUForProject(&AOUTable[0], p, device, &window), 0);
        const std::string name = c.deviceOffset ? std::to_string(device) : "Virtual Output 1";
        ASSERT_EQ(ui.BoxTexts().size(), 1u);
        EXPECT_EQ(ui.BoxTexts()[0], BadDeviceText(name.c_str(), c.result, c.formatMessage));
        ExpectClosedAndEmpty(AOUTable[0]);

        // The same for the effect test and file units.
        ui.ClearEvents();
        EXPECT_EQ(OpenAOUForData(&AOUTable[1], device, &window, 2, Count, Frames, 44100, 3, p), 0);
        ExpectClosedAndEmpty(AOUTable[1]);
        EXPECT_EQ(ui.BoxTexts().size(), 1u);

        // A file unit that cannot open gives back the file it was handed.
        ui.ClearEvents();
        const std::string path = folder + "data.raw";
        std::ofstream(path, std::ios::binary) << std::string(4000, '\0');
        char fileName[kMaxPathChars];
        std::snprintf(fileName, sizeof fileName, "%s", path.c_str());
        MMFile* file = OpenMMFile(fileName, MM_READ, 1);
        ASSERT_NE(file, nullptr);
        EXPECT_EQ(OpenAOUForFileData(&AOUTable[2], device, &window, 2, Count, Frames, 44100, UNIT_FILEDATA,
                                     16, file, 4000), 0);
        ExpectClosedAndEmpty(AOUTable[2]);
        EXPECT_EQ(AOUTable[2].pu_File, nullptr);
        EXPECT_EQ(OpenFileCount, openFilesBefore);
        EXPECT_EQ(ui.BoxTexts().size(), 1u);
        ExpectMemoryAsBefore();
        DeleteProjekt(p);
    }
}

TEST_F(OutputUnitsTest, FailedPreloadsCloseTheUnit)
{
    struct Case {
        const char* what;
        std::function<void()> configure;
        const char* message;
    };
    const Case cases[] = {
        {"prepare fails", [] { VirtualWaveOutConfig(0).prepare = {MMSYSERR_NOMEM, 0, -1}; },
         "Cannot Prepare Second DLLwaveOutPrepareHeader Error #: 7"},
        // The first write goes into the paused device and must come back before the close.
        {"second write fails", [] { VirtualWaveOutConfig(0).write = {MMSYSERR_NOMEM, 1, -1}; },
         "Cannot waveOutWrite() Error #: 7"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ResetVirtualDevices();
        VirtualWaveOutConfig(0).pace = VirtualPace::Fast;
        c.configure();
        ui.ClearEvents();
        ProjektInfo* p = MakeWave(10000, 0);
        ASSERT_NE(p, nullptr);
        ASSERT_EQ(OpenAOUForProject(&AOUTable[0], p, VirtualWaveOutDevice(0), &window), 1);
        EXPECT_EQ(PreLoadAOU(&AOUTable[0]), 0);
        EXPECT_TRUE(ui.ShownContaining(c.message)) << ui.LastText();
        ExpectClosedAndEmpty(AOUTable[0]);
        ExpectMemoryAsBefore();
        DeleteProjekt(p);
    }
}

TEST_F(OutputUnitsTest, CloseFailureKeepsTheRingUntilTheDeviceCloses)
{
    ProjektInfo* p = MakeWave(100000, 0);
    ASSERT_NE(p, nullptr);
    PU* unit = &AOUTable[0];
    ASSERT_EQ(OpenAOUForProject(unit, p, VirtualWaveOutDevice(0), &window), 1);
    ASSERT_EQ(PreLoadAOU(unit), 1);
    ASSERT_EQ(unit->pu_InFlight, Count - 1);

    // The close of a unit that still holds paused buffers calls them back instead of waiting for
    // ever; the device then refuses to close and the unit keeps everything the device may use.
    VirtualWaveOutConfig(0).close = {MMSYSERR_ERROR, 0, -1};
    CloseAllAOU();
    EXPECT_EQ(unit->pu_InFlight, 0);
    ASSERT_EQ(ui.BoxTexts().size(), 1u);
    EXPECT_EQ(ui.BoxTexts()[0], std::string("Das Waveform-Device für die Wiedergabe  kann nicht geschlossen "
                                             "werden!\nGrund:\n") + DriverErrorText(MMSYSERR_ERROR));
    EXPECT_NE(unit->pu_Handle, nullptr);
    EXPECT_NE(unit->pu_Headers[0], nullptr);
    EXPECT_NE(unit->pu_Data[0], nullptr);

    VirtualWaveOutConfig(0).close = {};
    CloseAllAOU();
    ExpectClosedAndEmpty(*unit);
    ExpectMemoryAsBefore();
}

// A remote's play and stop a few milliseconds apart: the close finds buffers still queued. It
// takes them back and closes the device instead of leaving it half-closed with a box; a device
// that does refuse to close is told once, however often the close is tried.
TEST_F(OutputUnitsTest, ACloseRightAfterTheStartClosesAndARefusalIsToldOnce)
{
    ProjektInfo* p = MakeWave(100000, 0);
    ASSERT_NE(p, nullptr);
    PU* unit = &AOUTable[0];
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE(round);
        ASSERT_EQ(OpenAOUForProject(unit, p, VirtualWaveOutDevice(0), &window), 1);
        ASSERT_EQ(PreLoadAOU(unit), 1);
        ASSERT_EQ(StartAOU(unit), 1);
        CloseAOU(unit);
        SetPlayActive(0);
        ExpectClosedAndEmpty(*unit);
    }
    EXPECT_TRUE(ui.BoxTexts().empty()) << ::testing::PrintToString(ui.BoxTexts());
    ExpectMemoryAsBefore();

    ASSERT_EQ(OpenAOUForProject(unit, p, VirtualWaveOutDevice(0), &window), 1);
    VirtualWaveOutConfig(0).close = {MMSYSERR_ERROR, 0, -1};
    for (int i = 0; i < 28; ++i)
        CloseAOU(unit);
    EXPECT_EQ(ui.BoxTexts().size(), 1u);
    VirtualWaveOutConfig(0).close = {};
    CloseAOU(unit);
    ExpectClosedAndEmpty(*unit);
    EXPECT_EQ(ui.BoxTexts().size(), 1u);
}

TEST_F(OutputUnitsTest, OutputFormatFollowsWhatTheDeviceTakes)
{
    struct Case {
        int32_t resolution;
        std::vector<int> refused;
        int32_t bits, bytes, kernel;
        const char* status;
    };
    const Case cases[] = {
        {2, {}, 32, 4, KERNEL_32, "32 Bit Playback!"},
        {2, {32}, 24, 3, KERNEL_PACKED24, "24 Bit Playback!"},
        {2, {32, 24}, 16, 2, KERNEL_16, "16 Bit Playback!"},
        {1, {}, 16, 2, KERNEL_16, "16 Bit Playback!"},
    };
    ProjektInfo* p = MakeWave(100000, 0);
    ASSERT_NE(p, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.status) + " resolution " + std::to_string(c.resolution));
        OutputResolution = c.resolution;
        VirtualWaveOutConfig(0).refusedBits = c.refused;
        PU* unit = &AOUTable[0];
        ASSERT_EQ(OpenAOUForProject(unit, p, VirtualWaveOutDevice(0), &window), 1);
        EXPECT_EQ(unit->pu_Bits, c.bits);
        EXPECT_EQ(unit->pu_BytesPerSample, c.bytes);
        EXPECT_EQ(unit->pu_Kernel, c.kernel);
        EXPECT_EQ(unit->pu_Bytes, Frames * c.bytes);
        EXPECT_EQ(ui.StatusText(2), c.status);
        CloseAOU(unit);
        ExpectClosedAndEmpty(*unit);
    }
    ExpectMemoryAsBefore();
}

TEST_F(OutputUnitsTest, UnitsWithoutPlayStates)
{
    ProjektInfo* empty = MakeWave(0, 0);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(OpenAOUForProject(&AOUTable[0], empty, VirtualWaveOutDevice(0), &window), 0);
    ExpectClosedAndEmpty(AOUTable[0]);
    EXPECT_TRUE(ui.Events().empty());

    ProjektInfo* p = MakeWave(100000, 0);
    ASSERT_NE(p, nullptr);
    PU* unit = &AOUTable[0];
    ASSERT_EQ(OpenAOUForProject(unit, p, VirtualWaveOutDevice(0), &window), 1);
    EXPECT_EQ(StartAOU(unit), 1);
    EXPECT_EQ(unit->pu_State, AOU_OPENED) << "a start without a preload starts nothing";
    EXPECT_EQ(ui.StatusText(1), NotPreloadedText);
    EXPECT_EQ(PlayActive, 0);
    EXPECT_EQ(StartAOU(nullptr), 0);
    CloseAOU(unit);

    // Rendering: no device, no headers, but the data buffers to fill.
    ui.ClearEvents();
    ASSERT_EQ(OpenAOUForProject(unit, p, -1, nullptr), 1);
    EXPECT_EQ(unit->pu_Handle, nullptr);
    EXPECT_FALSE(ui.ShownContaining("Bit Playback!"));
    for (int32_t i = 0; i < Count; ++i) {
        EXPECT_EQ(unit->pu_Headers[i], nullptr);
        EXPECT_EQ(unit->pu_Instances[i], nullptr);
        EXPECT_NE(unit->pu_Data[i], nullptr);
    }
    ASSERT_EQ(PreLoadAOU(unit), 1);
    ASSERT_EQ(ComputePlayRange(unit), 1);
    EXPECT_EQ(FillOutputBuffer(unit, 1, -1, 0), 1);
    EXPECT_EQ(unit->pu_Current, 0);
    EXPECT_EQ(unit->pu_Position, Frames);
    CloseAOU(unit);
    ExpectClosedAndEmpty(*unit);
    ExpectMemoryAsBefore();
}

TEST_F(OutputUnitsTest, EffectTestUnitsTurnUntilStopped)
{
    ProjektInfo* p = MakeWave(100000, 0);
    ASSERT_NE(p, nullptr);
    // Mode 3 has a filler that moves the position on (an effect's, installed by the program;
    // here one that steps the ring as they all do); mode 8 has none and plays what its buffers
    // hold. Both keep the ring turning until the stop.
    const EngineHooks savedHooks = gEngineHooks;
    gEngineHooks.EqTestBuffer = [](PU* u) {
        u->pu_ReadFrames = u->pu_Frames;
        u->pu_WriteIndex = 0;
        if (++u->pu_Current >= u->pu_Count)
            u->pu_Current = 0;
        std::memset(u->pu_Data[u->pu_Current], 0, static_cast<size_t>(u->pu_Bytes));
        u->pu_Position += u->pu_Frames;
    };
    for (int32_t mode : {int32_t(UNIT_EQ_TEST), int32_t(8)}) {
        SCOPED_TRACE("mode " + std::to_string(mode));
        returned.clear();
        PU* unit = &AOUTable[0];
        ASSERT_EQ(OpenAOUForData(unit, VirtualWaveOutDevice(0), &window, 2, Count, Frames, 44100, mode, p), 1);
        EXPECT_EQ(unit->pu_Bytes, Frames * 4);
        ASSERT_EQ(PreLoadAOU(unit), 1);
        ASSERT_EQ(StartAOU(unit), 1);
        ASSERT_TRUE(PumpUntil([&] { return returned.size() >= 10; }));
        EXPECT_EQ(unit->pu_Position, mode == 3 ? static_cast<int32_t>(returned.size() + Count) * Frames : 0);
        for (size_t k = 0; k < returned.size(); ++k)
            ASSERT_EQ(returned[k], unit->pu_Headers[k % Count]) << "return " << k;

        StopPlay();
        EXPECT_EQ(PlayActive, 0);
        EXPECT_EQ(unit->pu_State, AOU_STOPPED);
        EXPECT_EQ(unit->pu_Cursor, -1);
        // The reset's returns are still on their way: not idle until they are all in.
        EXPECT_GT(unit->pu_InFlight, 0);
        EXPECT_EQ(AllAOUIdle(), 0);
        ASSERT_TRUE(PumpUntil([] { return AllAOUIdle() == 1; }));
        EXPECT_EQ(unit->pu_InFlight, 0);
        CloseAllAOU();
        ExpectClosedAndEmpty(*unit);
    }
    gEngineHooks = savedHooks;
    ExpectMemoryAsBefore();
}

TEST_F(OutputUnitsTest, SharedBuffersLiveWhileAnyUnitUsesThem)
{
    ProjektInfo* p = MakeWave(100000, 0);
    ASSERT_NE(p, nullptr);
    PU* first = &AOUTable[0];
    PU* second = &AOUTable[1];
    ASSERT_EQ(OpenAOUForProject(first, p, VirtualWaveOutDevice(0), &window), 1);
    EXPECT_EQ(first->pu_Scratch, SysBase->sb_Scratch);
    EXPECT_EQ(first->pu_ChannelBuffers[0], SysBase->sb_ChannelBuffers[0]);

    // A unit with longer buffers gets larger shared buffers, and the first unit follows them.
    Settings.RamBuffer = Frames * 2;
    ASSERT_EQ(OpenAOUForProject(second, p, VirtualWaveOutDevice(1), &window), 1);
    EXPECT_EQ(second->pu_Scratch, SysBase->sb_Scratch);
    EXPECT_EQ(first->pu_Scratch, SysBase->sb_Scratch);
    EXPECT_EQ(first->pu_ChannelBuffers[0], second->pu_ChannelBuffers[0]);

    CloseAOU(first);
    EXPECT_NE(SysBase->sb_Scratch, nullptr) << "the second unit still uses it";
    EXPECT_NE(SysBase->sb_ChannelBuffers[0], nullptr);
    CloseAOU(second);
    EXPECT_EQ(SysBase->sb_Scratch, nullptr);
    EXPECT_EQ(SysBase->sb_ChannelBuffers[0], nullptr);
    ExpectMemoryAsBefore();
}

} // namespace
