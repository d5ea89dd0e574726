// The write of a hard-disk project's file after a step of input, in project windows: a take
// being recorded keeps the project file its recording began with until the recording ends, so a
// take killed after a key press comes back whole at the next start; a write that fails on a full
// disk is told once and tried again only when what the file stores changes; and steps during
// playback, each waiting for a slow disk, leave the output without a drop-out.
#include "edit/RecordTakes.h"
#include "engine/mix/MixRecords.h"
#include "engine/play/OutputUnits.h"
#include "engine/play/PlayControl.h"
#include "engine/play/PlayCycle.h"
#include "engine/play/Units.h"
#include "engine/record/InputUnits.h"
#include "platform/Driver.h"
#include "platform/Files.h"
#include "platform/Riff.h"
#include "platform/VirtualDevices.h"
#include "platform/testing/DriverWait.h"
#include "shell/tests/ui/ProjektWindowFixture.h"
#include "shell/tests/ui/ProjektWindowTesting.h"
#include "shell/ui/DriverPump.h"
#include "shell/ui/Zub4View.h"
#include "shell/ui/draw/ViewDraw.h"
#include "store/ChangeMarks.h"
#include "store/Internal.h"
#include "store/ProjektFile.h"
#include "store/SampleInfo.h"
#include "store/testing/WavTestFiles.h"

#include <QApplication>
#include <QTest>

#include <csignal>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// "Marke n setzen": marker n at the range's start, or where it plays while it plays.
constexpr unsigned kStoreMarker1 = 32843;

class HardDiskStepWriteTest : public ProjektWindowFixture {
protected:
    void SetUp() override
    {
        ProjektWindowFixture::SetUp();
        if (HasFatalFailure())
            return;
        DriverShutdown();
        ResetVirtualDevices();
        DriverInit(DriverInitVirtualOnly);
        // The program's own delivery of the devices' messages.
        SetDriverMessageHandler(&DeliverDriverMessage, nullptr);
        for (int32_t i = 0; i < AOUCount; ++i) {
            AOUTable[i] = PU{};
            AOUTable[i].pu_Unit = i;
        }
        for (int32_t i = 0; i < AIUCount; ++i) {
            AIUTable[i] = RU{};
            AIUTable[i].ru_Unit = i;
        }
        RecordActive = 0;
        KeptTakes = 0;
        PlaySpeed = 1.0;
        CurrentMixMaster = &NoProjectMixMaster;
        OutputResolution = 1;
        Settings.Flags = 0;
        Settings.CrossFadeTime = 0;
        ResetTakeShades();
    }
    void TearDown() override
    {
        SetFileFaultHook(nullptr);
        FileSimulateSlowDisk(nullptr, 0);
        StopPlay();
        CloseAllAOU();
        CloseAllAIU();
        RecordActive = 0;
        SetDriverMessageHandler(nullptr, nullptr);
        DriverShutdown();
        ResetVirtualDevices();
        ProjektWindowFixture::TearDown();
    }

    // A key the user presses in a project's view: one step of input that changes nothing of
    // what its file stores (the cursor moves).
    static void PressKey(ProjektInfo* p)
    {
        QTest::keyClick(GetProjektView(p), Qt::Key_Right);
        QApplication::processEvents();
    }

    // "Marke n setzen" with the range starting at `at`: one step that changes the project file.
    static bool StoreMarker(ProjektInfo* p, int n, int32_t at)
    {
        p->pi_RangeInfo.ri_Left = p->pi_RangeInfo.ri_Right = at;
        return RunDocumentCommand(p, kStoreMarker1 + unsigned(n - 1));
    }

    // Closes the project's window the way its close box does.
    static void CloseWindow(ProjektInfo* p)
    {
        auto* child = dynamic_cast<CMDIChildWnd*>(static_cast<CFrameWnd*>(p->pi_Window));
        ASSERT_NE(child, nullptr);
        child->close();
        QApplication::processEvents();
    }

    // The project file as the next open reads it (in a window of its own, which the fixture
    // closes).
    ProjektInfo* Reopened(const std::filesystem::path& path)
    {
        MMFile* file = MMOpen(path.c_str(), MM_READ);
        if (!file)
            return nullptr;
        ProjektInfo* p = LoadProjektFile(path.c_str(), file, 0, nullptr);
        MMClose(file);
        return p;
    }
};

// A WAV take recorded from the virtual input gets a key press a third of the way in, and the
// program is killed later: the take's project file still says what its recording began with,
// so the next start gives the take back with every frame its channel file holds (and sets no
// list aside as naming foreign files).
TEST_F(HardDiskStepWriteTest, AKeyPressDuringARecordingLeavesAKilledTakeWhole)
{
    wavtest::Bytes data;
    for (int i = 0; i < 44100; ++i)
        data.Le16(static_cast<uint32_t>((i * 13) % 30000 - 15000));
    VirtualWaveInConfig(0).source = VirtualSource::WavFile;
    VirtualWaveInConfig(0).wavPath = Put("input.wav", wavtest::PcmWav(1, 44100, 16, data));
    VirtualWaveInConfig(0).pace = VirtualPace::Fast;
    Settings.RecordBuffer = 1000;
    constexpr int32_t kPressAt = 22050, kKillAt = 66150;

    const pid_t pid = ::fork();
    if (pid == 0) {
        RU* u = &AIUTable[0];
        std::snprintf(u->ru_FileName[0], sizeof u->ru_FileName[0], "%s", "Take.HDP");
        if (OpenAIU(u, 44100, 16, MEM_HD | MEM_WAVEHEADER | MEM_MONO | MEM_WAVEMONO, 1, VirtualWaveInDevice(0),
                    nullptr, 1000, 4) != 1)
            ::_exit(2);
        u->ru_TargetOn[0] = 1;
        u->ru_First = 1;
        if (CreateRecordFiles(u, nullptr) != 1)
            ::_exit(3);
        RecordActive = 1;
        if (PreloadAIU(u, INPUT_RECORD) != 1 || StartAIU(u, 1) != 1)
            ::_exit(4);
        auto recordUntil = [u](int32_t frames) {
            for (int i = 0; i < 100000 && u->ru_ProjektPos[0] < frames; ++i) {
                PumpDriverMessages();
                WaitDriverMessages(5);
            }
            return u->ru_ProjektPos[0] >= frames;
        };
        if (!recordUntil(kPressAt))
            ::_exit(5);
        PressKey(u->ru_Target[0]);
        if (!recordUntil(kKillAt))
            ::_exit(6);
        ::raise(SIGKILL);
        ::_exit(7);
    }
    ASSERT_GT(pid, 0);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
        << "the recording stopped early: " << (WIFEXITED(status) ? WEXITSTATUS(status) : -1);

    const std::filesystem::path wav = dir / "Take.WAV", hdp = dir / "Take.HDP";
    std::error_code ec;
    const int64_t frames = int64_t(std::filesystem::file_size(wav, ec) - 44) / 2;
    ASSERT_FALSE(ec);
    ASSERT_GE(frames, kKillAt);

    CleanUpAfterCrash(nullptr);
    EXPECT_EQ(TakeRejectedScratchLists(), std::vector<std::string>{});
    EXPECT_EQ(TakeRecoveredTakes(), std::vector<std::string>{hdp.string()});
    ProjektInfo* take = Reopened(hdp);
    ASSERT_NE(take, nullptr) << ui.LastText();
    EXPECT_EQ(take->pi_Length, frames) << "every frame the channel file holds";
}

// A fault hook for a full disk in the test's folder: nothing can be made, written or synced
// there (renames and removals still work). It counts what the writers tried.
std::string gFullFolder;
int gTried = 0;

int FullDisk(const char* operation, const char* path)
{
    const std::string op = operation;
    if (gFullFolder.empty() || std::string(path).rfind(gFullFolder, 0) != 0 || op == "rename" ||
        op == "replace" || op == "delete")
        return 0;
    ++gTried;
    return 1;
}

// On a full disk the write after a marker step fails: one box, the project stays marked. Five
// key presses that change nothing of its file try nothing and tell nothing; the next marker
// tries again without a box; once the disk has room the next marker writes the file with all
// four markers. A failure after that is told anew, and the close tries once more (its own box).
TEST_F(HardDiskStepWriteTest, AFailedWriteIsToldOnceAndTriedAgainWhenTheFileWouldChange)
{
    ProjektInfo* p = OpenTestWindow(folder, "Full.HDP", PK_WAVE, 44100, 1, MEM_HD);
    ASSERT_NE(p, nullptr) << ui.LastText();
    ASSERT_TRUE(StoreMarker(p, 1, 1000));
    ASSERT_EQ(p->pi_Changes, 0) << "written after the step";
    ui.ClearEvents();

    gFullFolder = folder;
    gTried = 0;
    SetFileFaultHook(&FullDisk);
    ASSERT_TRUE(StoreMarker(p, 2, 2000));
    EXPECT_EQ(ui.BoxTexts().size(), 1u);
    EXPECT_GT(gTried, 0);
    EXPECT_NE(p->pi_Changes, 0) << "the title says the file is behind";

    const int tried = gTried;
    for (int i = 0; i < 5; ++i)
        PressKey(p);
    EXPECT_EQ(ui.BoxTexts().size(), 1u) << "steps that changed nothing";
    EXPECT_EQ(gTried, tried) << "nothing new to write";

    ASSERT_TRUE(StoreMarker(p, 3, 3000));
    EXPECT_GT(gTried, tried) << "the file would change: tried again";
    EXPECT_EQ(ui.BoxTexts().size(), 1u) << "told once";
    EXPECT_NE(p->pi_Changes, 0);

    SetFileFaultHook(nullptr);
    ASSERT_TRUE(StoreMarker(p, 4, 4000));
    EXPECT_EQ(p->pi_Changes, 0);
    EXPECT_EQ(ui.BoxTexts().size(), 1u);
    ProjektInfo* read = Reopened(dir / "Full.HDP");
    ASSERT_NE(read, nullptr) << ui.LastText();
    EXPECT_EQ(read->pi_MarkerCount, 4);

    SetFileFaultHook(&FullDisk);
    ASSERT_TRUE(StoreMarker(p, 5, 5000));
    EXPECT_EQ(ui.BoxTexts().size(), 2u) << "a new failure after a write that succeeded";
    gTried = 0;
    ui.SetDefaultAnswer(IDOK);
    CloseWindow(p);
    EXPECT_GT(gTried, 0) << "the close tries again";
    EXPECT_EQ(ui.BoxTexts().size(), 3u) << "the close's own box";
    SetFileFaultHook(nullptr);
    gFullFolder.clear();
}

// A hard-disk project plays through the real-time virtual output with small buffers while 50
// marker steps change it, each write waiting twice for a slow disk (60 ms a sync, longer than
// the buffers hold): the output never runs dry, and the project file holds the markers.
TEST_F(HardDiskStepWriteTest, StepsThatWriteDuringPlaybackCauseNoDropOut)
{
    ProjektInfo* p = OpenTestWindow(folder, "Play.HDP", PK_WAVE, 44100 * 30, 1, MEM_HD);
    ASSERT_NE(p, nullptr) << ui.LastText();
    ASSERT_TRUE(StoreMarker(p, 1, 0));
    ASSERT_EQ(p->pi_Changes, 0);
    VirtualWaveOutConfig(0).pace = VirtualPace::RealTime;
    Settings.PlayDevice = VirtualWaveOutDevice(0);
    Settings.RamBuffer = Settings.TestBuffer = 882;
    Settings.BufferNumber = 4;
    FileSimulateSlowDisk(folder.c_str(), 60);

    ASSERT_EQ(TogglePlay(p, 0), 1);
    ASSERT_TRUE(drivertest::PumpUntil([p] { return GetPlayPosition(p) > 4410; }));
    for (int i = 0; i < 50; ++i) {
        ASSERT_TRUE(PlayActive);
        ASSERT_TRUE(StoreMarker(p, 1 + i % 10, 0));
        for (int k = 0; k < 5; ++k) {
            PumpDriverMessages();
            WaitDriverMessages(2);
        }
    }
    const int32_t late = AOUTable[0].pu_Underruns;
    StopPlay();
    FileSimulateSlowDisk(nullptr, 0);
    EXPECT_EQ(VirtualWaveOutUnderruns(0), 0);
    EXPECT_EQ(late, 0);
    EXPECT_EQ(p->pi_Changes, 0);
    ProjektInfo* read = Reopened(dir / "Play.HDP");
    ASSERT_NE(read, nullptr) << ui.LastText();
    EXPECT_EQ(read->pi_MarkerCount, 10);
}

} // namespace
