// The record dialog under a sync input, driven through the virtual MIDI loop-back: "Aufnahme"
// only waits (the time reads "Waiting for Sync", nothing opens); the master's start arms the unit,
// which records once the pre-roll has passed, and the master's stop ends the recording with the
// record-finished question. Stopped while it waits, the dialog records nothing and asks nothing,
// and a master's start under the open dialog that waits for nothing starts no playback.
#include "edit/ui/RecordDlg.h"

#include "edit/MultiRecord.h"
#include "engine/EngineState.h"
#include "engine/InputUnits.h"
#include "engine/OutputUnits.h"
#include "engine/PlayControl.h"
#include "engine/PlayCycle.h"
#include "engine/Sync.h"
#include "engine/Units.h"
#include "platform/Driver.h"
#include "platform/VirtualDevices.h"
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

namespace {

void HandleMessage(const DriverMessage& message, void*)
{
    // The main frame's routing: the sync input's clock messages go to the chase.
    if (message.dm_Message == MM_MIM_DATA) {
        OnMidiInData(static_cast<uint32_t>(message.dm_WParam), message.dm_LParam, message.dm_Value);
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

class RecordDialogSyncTest : public StoreFixture {
protected:
    void SetUp() override
    {
        StoreFixture::SetUp();
        DriverShutdown();
        ResetVirtualDevices();
        DriverInit(DriverInitVirtualOnly);
        SetDriverMessageHandler(&HandleMessage, nullptr);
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
        SetDriverMessageHandler(nullptr, nullptr);
        DriverShutdown();
        ResetVirtualDevices();
        StoreFixture::TearDown();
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

    static bool RunUntil(const std::function<bool()>& done)
    {
        for (int i = 0; i < 400 && !done(); ++i) {
            QApplication::processEvents(QEventLoop::AllEvents, 5);
            PumpDriverMessages();
            WaitDriverMessages(5);
        }
        return done();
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

    for (int32_t i = 0; i <= SyncChase.PreRollClocks; ++i)
        SendClock({0xF8});
    ASSERT_TRUE(RunUntil([&] { return u->ru_ProjektPos[0] >= 10 * 44100 + 22050; }));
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

} // namespace
