// The record dialog under a sync input, driven through the virtual MIDI loop-back: "Aufnahme"
// only waits (the time reads "Waiting for Sync", nothing opens); the master's start arms the unit,
// which records once the pre-roll has passed, and the master's stop ends the recording with the
// record-finished question. Stopped while it waits, the dialog records nothing and asks nothing,
// and a master's start under the open dialog that waits for nothing starts no playback.
#include "edit/ui/RecordDlg.h"

#include "edit/MultiRecord.h"
#include "engine/EngineState.h"
#include "engine/record/InputUnits.h"
#include "engine/play/OutputUnits.h"
#include "engine/play/PlayControl.h"
#include "engine/play/PlayCycle.h"
#include "engine/play/PlayParticipants.h"
#include "engine/sync/Sync.h"
#include "engine/play/Units.h"
#include "platform/Driver.h"
#include "platform/VirtualDevices.h"
#include "platform/testing/DriverWait.h"
#include "store/PlayList.h"
#include "store/Projekt.h"
#include "store/SampleInfo.h"
#include "store/Settings.h"
#include "store/testing/StoreFixture.h"

#include <QAbstractButton>
#include <QApplication>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace {

// The global link hears a waiting recording's cue, and starts with the chase.
struct GlobalLinkEvents final : PlayParticipant {
    const char* ParticipantName() const override { return "record sync test"; }
    void RecordCued(int32_t rate, int32_t position) override { cued.emplace_back(rate, position); }
    void ChaseStarted(ProjektInfo* project) override { started.push_back(project); }
    std::vector<std::pair<int32_t, int32_t>> cued;
    std::vector<ProjektInfo*> started;
};

int timeCodesSeen = 0;

void HandleSyncMessage(const DriverMessage& message, void*)
{
    // The main frame's routing: the sync input's clock messages go to the chase.
    if (message.dm_Message == MM_MIM_DATA) {
        OnMidiInData(static_cast<uint32_t>(message.dm_WParam), message.dm_LParam, message.dm_Value);
        return;
    }
    if (message.dm_Message == MM_SMPTE_TIME) {
        ++timeCodesSeen;
        OnSmpteTime(static_cast<int32_t>(message.dm_WParam), static_cast<int32_t>(message.dm_LParam));
        return;
    }
    if (message.dm_Message == MM_SMPTE_STOPPED) {
        OnSmpteStopped();
        return;
    }
    if (!DispatchInputMessage(message))
        DispatchOutputMessage(message);
}

void SendClock(std::initializer_list<uint8_t> bytes)
{
    uint8_t m[4] = {};
    std::copy(bytes.begin(), bytes.end(), m);
    ASSERT_EQ(DLLMidiOutSend(m, MidiPortClock), MMSYSERR_NOERROR);
}

// One time as eight MTC quarter frames at 25 frames/s, on the loop-back's clock port.
void SendTimeCode(int ss, int ff)
{
    const int v[8] = {ff & 0xF, ff >> 4, ss & 0xF, ss >> 4, 0, 0, 0, 1 << 1};
    for (int piece = 0; piece < 8; ++piece)
        SendClock({0xF1, static_cast<uint8_t>((piece << 4) | v[piece])});
}

class RecordDialogSyncTest : public StoreFixture {
protected:
    void SetUp() override
    {
        StoreFixture::SetUp();
        // The windows that show recordings join the program's stack, as in the program.
        SetRecordWindows(&ProgramRecordWindows());
        DriverShutdown();
        ResetVirtualDevices();
        DriverInit(DriverInitVirtualOnly);
        SetDriverMessageHandler(&HandleSyncMessage, nullptr);
        for (int32_t i = 0; i < AIUCount; ++i) {
            AIUTable[i] = RU{};
            AIUTable[i].ru_Unit = i;
        }
        savedSync = SyncSettings;
        SyncSettings = SyncSettingsRecord{0, 0, 0, 0, 0, 0, 4, 120, 120, 0, 0, 1.0, 0.0, 1, 100, nullptr};
        SyncChase = {};
        PlaySpeed = 1.0;
        ResumeMonitor = 1;
        Settings.Flags = 0;
        Settings.RecordBuffer = 2205;
        Settings.StudioBuffer = 2205;
        Settings.RamBuffer = 2205;
        Settings.BufferNumber = 4;
        Settings.PlayDevice = VirtualWaveOutDevice(0);
        Settings.RecordDevice = VirtualWaveInDevice(0);
        Settings.RecordSamplingrate = 2;
        Settings.RecordMono = 0;
        Settings.RecordHD = 1;
        VirtualWaveInConfig(0).source = VirtualSource::Tone;
        VirtualWaveInConfig(0).toneLevel = 0.5;
        VirtualWaveInConfig(0).pace = VirtualPace::Fast;
        TimeCodeFps = 25;
        timeCodesSeen = 0;
        std::snprintf(Settings.VipDirectory, sizeof Settings.VipDirectory, "%s/", folder.c_str());
        std::snprintf(Settings.RamDirectory, sizeof Settings.RamDirectory, "%s/", folder.c_str());
    }
    void TearDown() override
    {
        StopPlay();
        CloseAllAOU();
        CloseAllAIU();
        CloseSyncDevices();
        CurrentProjekt = nullptr;
        RecordActive = 0;
        WaitingForSync = 0;
        SyncSettings = savedSync;
        SyncChase = {};
        SetTimeCodeTimeout(0);
        SetDriverMessageHandler(nullptr, nullptr);
        DriverShutdown();
        ResetVirtualDevices();
        SetRecordWindows(nullptr);
        StoreFixture::TearDown();
    }

    // The time-code input on the loop-back, its master's port open for sending.
    void OpenTimeCodeInput(ProjektInfo* p)
    {
        SyncSettings.SyncFlags = SYNC_SMPTE_IN;
        SyncSettings.SyncSMPTEIn = static_cast<int16_t>(VirtualMidiInDevice());
        SyncSettings.SyncSMPTEType = 4;
        ASSERT_EQ(OpenSyncDevices(p, nullptr), 1);
        ASSERT_EQ(DLLMidiOutOpen(static_cast<uint32_t>(VirtualMidiOutDevice()), MidiPortClock, nullptr, nullptr),
                  MMSYSERR_NOERROR);
    }

    ProjektInfo* Wave(const char* name, int32_t length)
    {
        NewProjektInfo r{};
        r.np_Length = length;
        r.np_Bits = 16;
        r.np_Flags = MEM_RAM | MEM_MONO | MEM_WAVEMONO;
        r.np_Count = 1;
        r.np_Name = name;
        r.np_Directory = folder.c_str();
        r.np_Kind = PK_WAVE;
        r.np_SampleRate = 44100;
        return CreateProjekt(&r);
    }

    // Runs the dialog's events and the driver's messages until done() holds. The loop-back's
    // time code and the recording's buffers come from threads of their own, which a loaded
    // machine may hold back for any number of turns.
    static bool RunUntil(const std::function<bool()>& done)
    {
        return drivertest::PumpUntil(done, [] { QApplication::processEvents(QEventLoop::AllEvents, 5); });
    }

    // Answers every record-finished question with button and counts them. The watch belongs to
    // the test, so it ends with it and never answers another test's question.
    void AnswerDone(int button)
    {
        QObject::connect(&watch, &QTimer::timeout, [this, button] {
            auto* dlg = dynamic_cast<CRecordDoneDlg*>(QApplication::activeModalWidget());
            if (!dlg || dlg == answered)
                return;
            answered = dlg;
            ++asked;
            QTimer::singleShot(0, qobject_cast<QAbstractButton*>(dlg->GetDlgItem(button)), &QAbstractButton::click);
        });
        watch.start(5);
    }

    QTimer watch;
    CRecordDoneDlg* answered = nullptr;
    SyncSettingsRecord savedSync{};
    int asked = 0;
};

TEST_F(RecordDialogSyncTest, WaitsForTheMidiClockStartAndEndsWithItsStop)
{
    ProjektInfo* p = Wave("Synced.RAP", 10 * 44100);
    CurrentProjekt = p;
    SyncSettings.SyncFlags = SYNC_CLOCK_IN;
    SyncSettings.SyncMidiIn = static_cast<int16_t>(VirtualMidiInDevice());
    ASSERT_EQ(OpenSyncDevices(p, nullptr), 1);
    ASSERT_EQ(DLLMidiOutOpen(static_cast<uint32_t>(VirtualMidiOutDevice()), MidiPortClock, nullptr, nullptr),
              MMSYSERR_NOERROR);
    CRecordDlg dlg(p);
    ASSERT_TRUE(dlg.Create());
    EXPECT_EQ(RecordDialogOpen, 1);
    GlobalLinkEvents link;
    ScopedPlayParticipant hearing(&link);

    dlg.StartRecording();
    EXPECT_TRUE(dlg.WaitsForSync());
    EXPECT_EQ(WaitingForSync, 1);
    EXPECT_EQ(RecordActive, 0);
    EXPECT_EQ(dlg.GetDlgItemText(IDC_REC_TIME), QStringLiteral("Waiting for Sync"));
    EXPECT_EQ(ui.StatusText(0), WaitingForSyncStatus);

    SendClock({0xFA});
    ASSERT_TRUE(RunUntil([] { return RecordActive != 0; }));
    RU* u = &AIUTable[0];
    ASSERT_NE(u->ru_hWaveIn, nullptr);
    EXPECT_EQ(MonitorActive, 0);
    EXPECT_EQ(PlayActive, 0) << "without \"Play\" the project does not play along";
    for (int i = 0; i < 20; ++i) {
        PumpDriverMessages();
        WaitDriverMessages(5);
    }
    EXPECT_EQ(u->ru_Recorded, 0) << "armed, not started, during the pre-roll";
    EXPECT_EQ(dlg.GetDlgItemText(IDC_REC_TIME), QStringLiteral("Waiting for Sync"));
    // Recording alone: the global link is cued to the unit's start and waits for the chase.
    ASSERT_EQ(link.cued.size(), 1u);
    EXPECT_EQ(link.cued[0].first, 44100);
    EXPECT_EQ(link.cued[0].second, u->ru_StartPos);
    EXPECT_TRUE(link.started.empty());

    for (int32_t i = 0; i <= SyncChase.PreRollClocks; ++i)
        SendClock({0xF8});
    ASSERT_TRUE(RunUntil([&] { return u->ru_ProjektPos[0] >= 10 * 44100 + 22050; }));
    // The chase's start starts the global link (the dialog's recording does not play the
    // project along).
    EXPECT_EQ(link.started, std::vector<ProjektInfo*>{nullptr});
    EXPECT_FALSE(dlg.WaitsForSync());
    EXPECT_NE(dlg.GetDlgItemText(IDC_REC_TIME), QStringLiteral("Waiting for Sync"));

    AnswerDone(IDOK);
    SendClock({0xFC});
    ASSERT_TRUE(RunUntil([] { return RecordActive == 0; }));
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(u->ru_hWaveIn, nullptr);
    // The take is appended to the project behind what it held.
    EXPECT_GE(p->pi_Length, 10 * 44100 + 22050);
    PlayListEntry* take = ListFirst<PlayListEntry>(&p->pi_Ranges);
    ASSERT_NE(take, nullptr);
    EXPECT_EQ(take->pl_Left, 10 * 44100);
    dlg.OnCancel();
    EXPECT_EQ(RecordDialogOpen, 0);
}

// Stop while waiting: no question, no take, the time no longer waits. Afterwards a master's
// start under the open dialog is refused: it plays nothing and records nothing.
TEST_F(RecordDialogSyncTest, StoppedWhileWaitingItRecordsNothingAndAsksNothing)
{
    ProjektInfo* p = Wave("Waits.RAP", 44100);
    CurrentProjekt = p;
    SyncSettings.SyncFlags = SYNC_CLOCK_IN;
    CRecordDlg dlg(p);
    ASSERT_TRUE(dlg.Create());
    AnswerDone(IDOK);
    dlg.StartRecording();
    ASSERT_EQ(WaitingForSync, 1);
    qobject_cast<QAbstractButton*>(dlg.GetDlgItem(IDC_REC_STOP))->click();
    for (int i = 0; i < 20; ++i)
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    EXPECT_EQ(asked, 0);
    EXPECT_FALSE(dlg.WaitsForSync());
    EXPECT_EQ(WaitingForSync, 0);
    EXPECT_EQ(RecordActive, 0);
    EXPECT_EQ(p->pi_Length, 44100);
    EXPECT_EQ(p->pi_RangeCount, 0);
    EXPECT_NE(dlg.GetDlgItemText(IDC_REC_TIME), QStringLiteral("Waiting for Sync"));

    EXPECT_EQ(OnMidiInData(0xFA, 0xFA, 0.0), 0);
    EXPECT_EQ(PlayActive, 0);
    EXPECT_EQ(RecordActive, 0);
    dlg.OnCancel();
}

// The time code's chase start is the waiting recording's start: the unit is armed when the chase
// arms (the preload of 200 ms rounds to 2 s, so 00:00:01:00 aims at 00:00:03:00), records nothing
// on the frames before it, and the time code that stops arriving ends the recording with the
// record-finished question.
TEST_F(RecordDialogSyncTest, WaitingRecordingStartsAtTheTimeCodeStartAndEndsWhenItStops)
{
    ProjektInfo* p = Wave("TimeCoded.RAP", 10 * 44100);
    CurrentProjekt = p;
    OpenTimeCodeInput(p);
    CRecordDlg dlg(p);
    ASSERT_TRUE(dlg.Create());
    dlg.StartRecording();
    ASSERT_EQ(WaitingForSync, 1);
    AnswerDone(IDOK);
    // However slow the machine, the time code does not count as gone between two frames.
    SetTimeCodeTimeout(3600 * 1000);

    SendTimeCode(1, 0);
    ASSERT_TRUE(RunUntil([] { return RecordActive != 0; }));
    EXPECT_EQ(SyncChase.TargetTimeCode, 3 << 8);
    RU* u = &AIUTable[0];
    ASSERT_NE(u->ru_hWaveIn, nullptr);
    // Frames short of the start.
    for (const auto& [ss, ff] : {std::pair{1, 10}, {1, 20}, {2, 5}, {2, 15}, {2, 24}}) {
        SendTimeCode(ss, ff);
        const int seen = timeCodesSeen;
        ASSERT_TRUE(RunUntil([seen] { return timeCodesSeen > seen; }));
    }
    EXPECT_EQ(u->ru_Recorded, 0) << "armed, not started, before the start frame";
    EXPECT_TRUE(dlg.WaitsForSync());
    EXPECT_EQ(SyncSettings.SyncFlags & SYNC_SMPTE_RUNNING, 0);

    SendTimeCode(3, 0);
    ASSERT_TRUE(RunUntil([] { return (SyncSettings.SyncFlags & SYNC_SMPTE_RUNNING) != 0; }))
        << "flags " << SyncSettings.SyncFlags << ", target " << SyncChase.TargetTimeCode << ", last "
        << SyncChase.LastTimeCodeMs << ", time codes " << timeCodesSeen;
    // Some input reaches the take before the time code stops: on a loaded machine the stop could
    // otherwise come before the first buffer and leave nothing recorded.
    ASSERT_TRUE(RunUntil([u] { return u->ru_Recorded > 0; }));
    // No more time code: the driver reports it stopped, which ends the recording.
    SetTimeCodeTimeout(1);
    ASSERT_TRUE(RunUntil([] { return RecordActive == 0; }));
    EXPECT_EQ(asked, 1);
    EXPECT_FALSE(dlg.WaitsForSync());
    EXPECT_EQ(u->ru_hWaveIn, nullptr);
    EXPECT_GT(p->pi_Length, 10 * 44100);
    PlayListEntry* take = ListFirst<PlayListEntry>(&p->pi_Ranges);
    ASSERT_NE(take, nullptr);
    EXPECT_EQ(take->pl_Left, 10 * 44100);
    dlg.OnCancel();
}

// Under the open dialog that waits for nothing the time code starts nothing. Without punch-in or
// live input it does not even arm; with punch-in it arms, but the start frame is not the start.
struct RefusedCase {
    const char* name;
    int32_t flags;
    bool arms;
};

class RecordDialogTimeCodeRefusedTest : public RecordDialogSyncTest,
                                        public testing::WithParamInterface<RefusedCase> {};

TEST_P(RecordDialogTimeCodeRefusedTest, TimeCodeStartsNothingWhileTheDialogDoesNotWait)
{
    const RefusedCase& c = GetParam();
    ProjektInfo* p = Wave("Refused.RAP", 10 * 44100);
    CurrentProjekt = p;
    OpenTimeCodeInput(p);
    CRecordDlg dlg(p);
    ASSERT_TRUE(dlg.Create());
    Settings.Flags = c.flags;

    SendTimeCode(1, 0);
    ASSERT_TRUE(RunUntil([] { return timeCodesSeen == 1; }));
    EXPECT_EQ((SyncSettings.SyncFlags & SYNC_SMPTE_ARMED) != 0, c.arms);
    EXPECT_EQ(SyncChase.TargetTimeCode, c.arms ? 3 << 8 : 0);

    SendTimeCode(2, 0);
    SendTimeCode(3, 0);
    ASSERT_TRUE(RunUntil([] { return timeCodesSeen == 3; }));
    EXPECT_EQ(SyncSettings.SyncFlags & SYNC_SMPTE_RUNNING, 0);
    EXPECT_EQ((SyncSettings.SyncFlags & SYNC_SMPTE_ARMED) != 0, c.arms);
    EXPECT_EQ(PlayActive, 0);
    EXPECT_EQ(RecordActive, 0);
    EXPECT_EQ(AIUTable[0].ru_hWaveIn, nullptr);
    // Past the start by more than two frames, the armed chase gives up its start.
    SendTimeCode(3, 3);
    ASSERT_TRUE(RunUntil([] { return timeCodesSeen == 4; }));
    EXPECT_EQ(SyncSettings.SyncFlags & (SYNC_SMPTE_RUNNING | SYNC_SMPTE_ARMED), 0);
    EXPECT_EQ(p->pi_Length, 10 * 44100);
    EXPECT_EQ(p->pi_RangeCount, 0);
    dlg.OnCancel();
}

INSTANTIATE_TEST_SUITE_P(Flags, RecordDialogTimeCodeRefusedTest,
                         testing::Values(RefusedCase{"Plain", 0, false}, RefusedCase{"PunchIn", FLAG_PUNCH_IN, true}),
                         [](const testing::TestParamInfo<RefusedCase>& info) { return std::string(info.param.name); });

} // namespace
