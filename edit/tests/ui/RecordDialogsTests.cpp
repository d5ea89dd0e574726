// The range editor and the record dialog offscreen: range fields apply as they are left (an end
// before the start is raised, a length beyond the project cut), a field left unchanged does
// nothing; the record dialog monitors the virtual tone input, records into a new project and
// keeps or discards the take through the record-finished dialog, and continues behind a kept
// take; opened on a wave project it takes that project's format; the auto stop ends a recording
// at its time, a marker set while recording takes the name typed after it, and takes recorded
// without a project go into a new VIP as objects, one after the other, also when the window's
// first tick (which opens the monitor) comes during the question; the record offset is read
// as typed; the multi-device dialog marks its targets and the VIP and renames those marks; the
// multi-card monitor moves the armed tracks' meters until its Stop.
#include "edit/ui/RangeEditDlg.h"
#include "edit/ui/RecordDlg.h"
#include "edit/testing/TestEditWindows.h"

#include "edit/MultiRecord.h"
#include "edit/RecordTakes.h"
#include "engine/EngineState.h"
#include "engine/record/InputUnits.h"
#include "engine/display/PositionText.h"
#include "engine/play/PlayCycle.h"
#include "engine/play/Units.h"
#include "engine/ui/ScopeDialog.h"
#include "platform/Driver.h"
#include "platform/StringTable.h"
#include "platform/VirtualDevices.h"
#include "platform/testing/DriverWait.h"
#include "platform/testing/ui/ModalScript.h"
#include "store/ChangeMarks.h"
#include "store/Export.h"
#include "store/MediaLink.h"
#include "store/PlayList.h"
#include "store/Projekt.h"
#include "store/SampleInfo.h"
#include "store/Settings.h"
#include "store/testing/ChannelValues.h"
#include "store/Paths.h"
#include "store/testing/RecordingViews.h"
#include "store/testing/StoreFixture.h"
#include "edit/testing/InPlaceSong.h"
#include "platform/testing/ShellCommands.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <fstream>
#include <iterator>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

void HandleMessage(const DriverMessage& message, void*)
{
    DispatchInputMessage(message);
}

class RecordDialogsTest : public StoreFixture {
protected:
    void SetUp() override
    {
        StoreFixture::SetUp();
        // The windows that show recordings join the program's stack, as in the program.
        SetRecordWindows(&ProgramRecordWindows());
        checkedMemTypes.clear();
        DriverShutdown();
        ResetVirtualDevices();
        DriverInit(DriverInitVirtualOnly);
        SetDriverMessageHandler(&HandleMessage, nullptr);
        for (int32_t i = 0; i < AIUCount; ++i) {
            AIUTable[i] = RU{};
            AIUTable[i].ru_Unit = i;
        }
        PlaySpeed = 1.0;
        ResumeMonitor = 1;
        Settings.Flags = 0;
        Settings.RecordBuffer = 2205;
        Settings.BufferNumber = 4;
        Settings.RecordDevice = VirtualWaveInDevice(0);
        Settings.RecordSamplingrate = 2;
        Settings.RecordMono = 0;
        Settings.RecordHD = 0;
        VirtualWaveInConfig(0).source = VirtualSource::Tone;
        VirtualWaveInConfig(0).toneLevel = 0.5;
        TimeCodeFps = 25;
        std::snprintf(Settings.VipDirectory, sizeof Settings.VipDirectory, "%s/", folder.c_str());
        std::snprintf(Settings.RamDirectory, sizeof Settings.RamDirectory, "%s/", folder.c_str());
    }
    void TearDown() override
    {
        CloseAllAIU();
        SetDriverMessageHandler(nullptr, nullptr);
        DriverShutdown();
        ResetVirtualDevices();
        SetRecordWindows(nullptr);
        StoreFixture::TearDown();
    }

    ProjektInfo* Wave(const char* name, int32_t length, uint32_t flags = MEM_RAM, int32_t rate = 44100)
    {
        NewProjektInfo r{};
        r.np_Length = length;
        r.np_Bits = 16;
        r.np_Flags = flags;
        r.np_Count = 1;
        r.np_Name = name;
        r.np_Directory = folder.c_str();
        r.np_Kind = PK_WAVE;
        r.np_SampleRate = rate;
        return CreateProjekt(&r);
    }

    // Runs the event loop (and so the driver's messages) until done(), however long a loaded
    // machine keeps the virtual input from its buffers; false only on a hang.
    static bool RunUntil(const std::function<bool()>& done)
    {
        return drivertest::PumpUntil(done, [] { QApplication::processEvents(QEventLoop::AllEvents, 5); });
    }

    static void Type(CDialog& dlg, int id, const char* text)
    {
        qobject_cast<QLineEdit*>(dlg.GetDlgItem(id))->setText(QString::fromUtf8(text));
        dlg.DispatchOwnMap(static_cast<unsigned>(id), EN_CHANGE, nullptr, false);
        dlg.DispatchOwnMap(static_cast<unsigned>(id), EN_KILLFOCUS, nullptr, false);
    }

    // Answers the next record-finished question with button (IDOK keeps, IDCANCEL discards);
    // several calls answer the questions in their order. The watch belongs to the test: an
    // answer whose question never came dies with it instead of answering another test's.
    void AnswerDone(int button)
    {
        answers.push_back(button);
        if (!watching) {
            watching = true;
            QObject::connect(&watch, &QTimer::timeout, [this] {
                auto* dlg = dynamic_cast<CRecordDoneDlg*>(QApplication::activeModalWidget());
                if (!dlg || answers.empty() || dlg->property("answered").toBool())
                    return;
                dlg->setProperty("answered", true);
                const int next = answers.front();
                answers.pop_front();
                QTimer::singleShot(0, qobject_cast<QAbstractButton*>(dlg->GetDlgItem(next)), &QAbstractButton::click);
            });
        }
        watch.start(5);
    }

    QTimer watch;
    bool watching = false;
    std::deque<int> answers;
};

TEST_F(RecordDialogsTest, RangeEditorAppliesFieldsAsTheyAreLeft)
{
    ProjektInfo* p = Wave("Range.RAP", 441000);
    p->pi_RangeInfo.ri_Left = 44100;
    p->pi_RangeInfo.ri_Right = 88200;
    CRangeEditDlg dlg(p);
    ASSERT_TRUE(dlg.Create());
    EXPECT_EQ(dlg.GetDlgItemText(205), QStringLiteral("44.100"));
    EXPECT_EQ(dlg.GetDlgItemText(214), QStringLiteral("1.000 ms"));
    EXPECT_EQ(dlg.GetDlgItemText(217), QStringLiteral("88.200"));
    // An end before the start is raised to the start.
    Type(dlg, 217, "1000");
    EXPECT_EQ(p->pi_RangeInfo.ri_Right, 44100);
    EXPECT_EQ(dlg.GetDlgItemText(213), QStringLiteral("0"));
    // A length in milliseconds; beyond the project it is cut at the project's end.
    Type(dlg, 214, "500");
    EXPECT_EQ(p->pi_RangeInfo.ri_Right, 44100 + 22050);
    Type(dlg, 214, "99999");
    EXPECT_EQ(p->pi_RangeInfo.ri_Right, 441000);
    EXPECT_EQ(dlg.GetDlgItemText(217), QStringLiteral("441.000"));
    // A start in time code beyond the project stops at its end.
    Type(dlg, 207, "00:20:00");
    EXPECT_EQ(p->pi_RangeInfo.ri_Left, 441000);
    // A start typed behind the end takes the end along: from a cursor at 0, start 3000 ms and
    // length 2000 ms give 3 s to 5 s; a range of 1 s moved to start at 8 s keeps its length.
    p->pi_RangeInfo.ri_Left = p->pi_RangeInfo.ri_Right = 0;
    Type(dlg, 206, "3000");
    EXPECT_EQ(p->pi_RangeInfo.ri_Left, 132300);
    EXPECT_EQ(p->pi_RangeInfo.ri_Right, 132300);
    Type(dlg, 214, "2000");
    EXPECT_EQ(p->pi_RangeInfo.ri_Left, 132300);
    EXPECT_EQ(p->pi_RangeInfo.ri_Right, 220500);
    p->pi_RangeInfo.ri_Left = 0;
    p->pi_RangeInfo.ri_Right = 44100;
    Type(dlg, 206, "8000");
    EXPECT_EQ(p->pi_RangeInfo.ri_Left, 352800);
    EXPECT_EQ(p->pi_RangeInfo.ri_Right, 396900);
    EXPECT_EQ(dlg.GetDlgItemText(217), QStringLiteral("396.900"));
    // A field left without typing changes nothing.
    p->pi_RangeInfo.ri_Left = 100;
    dlg.DispatchOwnMap(205, EN_KILLFOCUS, nullptr, false);
    EXPECT_EQ(p->pi_RangeInfo.ri_Left, 100);
    dlg.DestroyWindow();
}

TEST(RecordMeterScale, SegmentsFollowTheThresholds)
{
    EXPECT_EQ(MeterSegments(0), 0);
    EXPECT_EQ(MeterSegments(1), 1);
    EXPECT_EQ(MeterSegments(11), 2);     // -70 dB
    EXPECT_EQ(MeterSegments(32767), 20);
    EXPECT_EQ(MeterSegments(32760), 19);
    EXPECT_EQ(MeterSegments(16384), 14); // a hair below -6 dB
    EXPECT_EQ(MeterSegments(16500), 15);
}

// Monitor, record about a second of the tone into a new RAM project, keep it; record again and
// discard: the project keeps the first take only. The time shows what was recorded.
TEST_F(RecordDialogsTest, RecordsATakeAndContinuesBehindIt)
{
    CRecordDlg dlg(nullptr);
    ASSERT_TRUE(dlg.Create());
    EXPECT_TRUE(RunUntil([] { return MonitorActive != 0; }));
    EXPECT_TRUE(RunUntil([&] { return dlg.Meter(0)->LitSegments() >= 14; }));

    dlg.StartRecording();
    ASSERT_EQ(RecordActive, 1);
    EXPECT_EQ(MonitorActive, 0);
    EXPECT_TRUE(RunUntil([] { return AIUTable[0].ru_ProjektPos[0] >= 44100; }));
    EXPECT_GE(dlg.RecordedMs(), 900);
    AnswerDone(IDOK);
    dlg.StopButton();
    EXPECT_EQ(RecordActive, 0);
    ProjektInfo* take = dlg.LastTarget();
    ASSERT_NE(take, nullptr);
    const int32_t first = take->pi_Length;
    EXPECT_GE(first, 44100);
    EXPECT_EQ(take->pi_RangeCount, 1);
    EXPECT_EQ(MonitorActive, 1) << "the monitor comes back after Stop";

    dlg.StartRecording();
    EXPECT_TRUE(RunUntil([&] { return AIUTable[0].ru_ProjektPos[0] >= first + 10000; }));
    AnswerDone(IDCANCEL);
    dlg.StopButton();
    EXPECT_EQ(take->pi_Length, first);
    EXPECT_EQ(ListFirst<SampleInfo>(&take->pi_Samples)->si_Length, first);

    dlg.OnCancel();
    EXPECT_EQ(MonitorActive, 0);
}

TEST_F(RecordDialogsTest, OnAWaveProjectTheFormatIsTheProjects)
{
    ProjektInfo* p = Wave("Fixed.RAP", 100, MEM_RAM, 48000);
    CRecordDlg dlg(p);
    ASSERT_TRUE(dlg.Create());
    EXPECT_EQ(dlg.Rate(), 48000);
    EXPECT_TRUE(dlg.IsDlgButtonChecked(IDC_REC_RATE48));
    EXPECT_FALSE(dlg.GetDlgItem(IDC_REC_RATE44)->isEnabled());
    EXPECT_TRUE(dlg.GetDlgItem(IDC_REC_RATE48)->isEnabled());
    EXPECT_TRUE(dlg.IsDlgButtonChecked(IDC_REC_RAM));
    // The rate field keeps to 5,000..192,000.
    Type(dlg, IDC_REC_RATEFIELD, "500000");
    EXPECT_EQ(dlg.Rate(), 192000);
    Type(dlg, IDC_REC_RATEFIELD, "10");
    EXPECT_EQ(dlg.Rate(), 5000);
    dlg.OnCancel();
}

// The auto-stop time keeps to one second at least; a checked auto stop ends the recording at
// it (the record-finished question comes as with OK). A marker set while recording is renamed by
// the text typed after it.
TEST_F(RecordDialogsTest, AutoStopEndsTheRecordingAndAMarkerTakesItsTypedName)
{
    CRecordDlg dlg(nullptr);
    ASSERT_TRUE(dlg.Create());
    Type(dlg, IDC_REC_AUTOSTOPTIME, "00:00:05");
    EXPECT_EQ(RecordAutoStopMs(), 1000);
    EXPECT_EQ(dlg.GetDlgItemText(IDC_REC_AUTOSTOPTIME), QStringLiteral("00:01:00"));
    dlg.CheckDlgButton(IDC_REC_AUTOSTOP, 1);

    dlg.StartRecording();
    ASSERT_EQ(RecordActive, 1);
    ASSERT_TRUE(RunUntil([] { return AIUTable[0].ru_ProjektPos[0] >= 4410; }));
    qobject_cast<QAbstractButton*>(dlg.GetDlgItem(IDC_REC_MARKER))->click();
    Type(dlg, IDC_REC_MARKERTEXT, "Refrain");
    AnswerDone(IDOK);
    EXPECT_TRUE(RunUntil([] { return RecordActive == 0; }));
    ProjektInfo* take = dlg.LastTarget();
    ASSERT_NE(take, nullptr);
    // It stops with the buffer that reaches one second (20 buffers of 2,205 frames).
    EXPECT_EQ(take->pi_Length, 44100);
    bool renamed = false;
    for (PlayListEntry* m : ListItems<PlayListEntry>(take->pi_Markers))
        renamed = renamed || (std::string(m->pl_Name) == "Refrain" && m->pl_Left >= 4410);
    EXPECT_TRUE(renamed);
    RecordAutoStopMs() = 3600000;
    dlg.OnCancel();
}

// An input that hands over its buffers as fast as they are queued leaves several waiting behind
// the one that reaches the auto-stop time, as a busy machine does: the take still ends with that
// buffer.
TEST_F(RecordDialogsTest, AutoStopEndsTheTakeAtItsTimeHoweverManyBuffersWait)
{
    VirtualWaveInConfig(0).pace = VirtualPace::Fast;
    Settings.BufferNumber = MaxUnitBuffers;
    CRecordDlg dlg(nullptr);
    ASSERT_TRUE(dlg.Create());
    Type(dlg, IDC_REC_AUTOSTOPTIME, "00:00:05");
    dlg.CheckDlgButton(IDC_REC_AUTOSTOP, 1);
    AnswerDone(IDOK);
    dlg.StartRecording();
    ASSERT_EQ(RecordActive, 1);
    ASSERT_TRUE(RunUntil([] { return RecordActive == 0; }));
    ProjektInfo* take = dlg.LastTarget();
    ASSERT_NE(take, nullptr);
    EXPECT_EQ(take->pi_Length, 44100);
    RecordAutoStopMs() = 3600000;
    dlg.OnCancel();
}

// With "Erzeuge VIP Objekt" and no project the first recording creates the VIP under the dialog's
// VIP name; each kept take becomes an object on its first track, the second behind the first.
TEST_F(RecordDialogsTest, TakesWithoutAProjectGoIntoANewVip)
{
    Settings.Flags |= RECFLAG_VIP_OBJECTS;
    CRecordDlg dlg(nullptr);
    ASSERT_TRUE(dlg.Create());
    EXPECT_TRUE(dlg.GetDlgItem(IDC_REC_VIPNAME)->isEnabled());
    EXPECT_TRUE(dlg.GetDlgItemText(IDC_REC_VIPPATH).endsWith(QStringLiteral("NEW.VIP")));
    for (int take = 0; take < 2; ++take) {
        dlg.StartRecording();
        ASSERT_EQ(RecordActive, 1);
        const int32_t before = AIUTable[0].ru_SavedProjektLength[0];
        ASSERT_TRUE(RunUntil([&] { return AIUTable[0].ru_ProjektPos[0] >= before + 4410; }));
        AnswerDone(IDOK);
        dlg.StopButton();
        ASSERT_EQ(RecordActive, 0);
        // Each kept take is in the VIP before the next starts.
        ASSERT_NE(AIUTable[0].ru_Vip, nullptr);
        ASSERT_EQ(ListFirst<SampleInfo>(&AIUTable[0].ru_Vip->pi_Samples)->si_ObjectCount, take + 1)
            << "take " << take + 1 << " of " << AIUTable[0].ru_ProjektPos[0] - before << " frames";
    }
    ProjektInfo* vip = AIUTable[0].ru_Vip;
    ASSERT_NE(vip, nullptr);
    EXPECT_EQ(vip->pi_Kind, PK_VIP);
    EXPECT_STREQ(vip->pi_Name, "NEW.VIP");
    SampleInfo* track = ListFirst<SampleInfo>(&vip->pi_Samples);
    ASSERT_NE(track, nullptr);
    ASSERT_EQ(track->si_ObjectCount, 2);
    PlayListEntry* first = ListFirst<PlayListEntry>(&track->si_Objects);
    PlayListEntry* second = ListNext(first);
    EXPECT_EQ(first->pl_Projekt, dlg.LastTarget());
    EXPECT_EQ(first->pl_Start, 0);
    EXPECT_EQ(second->pl_Start, first->pl_End);
    EXPECT_EQ(second->pl_End, dlg.LastTarget()->pi_Length);
    dlg.OnCancel();
}

// The window's first tick opens the monitor. On a busy machine it may come only while the
// question about a stopped take is open: the take is still kept whole (its object in the new
// VIP, its length), and the monitor comes back once the question is answered.
TEST_F(RecordDialogsTest, AFirstTickDuringTheQuestionLeavesTheKeptTakeWhole)
{
    Settings.Flags |= RECFLAG_VIP_OBJECTS;
    CRecordDlg dlg(nullptr);
    ASSERT_TRUE(dlg.Create());
    // The tick is held back and let go only inside the question, so it is the first.
    QTimer* tick = nullptr;
    for (QTimer* t : dlg.findChildren<QTimer*>(QString(), Qt::FindDirectChildrenOnly))
        if (t->interval() == 500)
            tick = t;
    ASSERT_NE(tick, nullptr);
    tick->stop();
    int ticks = 0;
    QObject::connect(tick, &QTimer::timeout, [&] { ++ticks; });

    dlg.StartRecording();
    ASSERT_EQ(RecordActive, 1);
    ASSERT_TRUE(RunUntil([] { return AIUTable[0].ru_ProjektPos[0] >= 4410; }));
    bool asked = false;
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        auto* question = dynamic_cast<CRecordDoneDlg*>(QApplication::activeModalWidget());
        if (!question)
            return;
        if (!asked) {
            asked = true;
            tick->start(0);
        } else if (ticks > 0 && !question->property("answered").toBool()) {
            question->setProperty("answered", true);
            QTimer::singleShot(0, qobject_cast<QAbstractButton*>(question->GetDlgItem(IDOK)), &QAbstractButton::click);
        }
    });
    answer.start(5);
    dlg.StopButton();
    answer.stop();
    EXPECT_TRUE(asked);
    EXPECT_GT(ticks, 0);

    ProjektInfo* take = dlg.LastTarget();
    ASSERT_NE(take, nullptr);
    EXPECT_GE(take->pi_Length, 4410);
    ProjektInfo* vip = AIUTable[0].ru_Vip;
    ASSERT_NE(vip, nullptr);
    SampleInfo* track = ListFirst<SampleInfo>(&vip->pi_Samples);
    ASSERT_NE(track, nullptr);
    ASSERT_EQ(track->si_ObjectCount, 1);
    const PlayListEntry* object = ListFirst<PlayListEntry>(&track->si_Objects);
    EXPECT_EQ(object->pl_Projekt, take);
    EXPECT_EQ(object->pl_End - object->pl_Start, take->pi_Length);
    EXPECT_EQ(take->pi_ProjektFlags & PF_RECORDTARGET, 0u);
    // The monitor runs on the unit again, with a device under it.
    EXPECT_EQ(MonitorActive, 1);
    EXPECT_NE(AIUTable[0].ru_hWaveIn, nullptr);
    dlg.OnCancel();
}

// A count as the dialogs show it: digits grouped by points.
std::string Grouped(int64_t n)
{
    std::string digits = std::to_string(n);
    for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3)
        digits.insert(static_cast<size_t>(at), ".");
    return digits;
}

// The top-level chunks of a RIFF file: ids and bodies.
std::vector<std::pair<std::string, std::string>> Chunks(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::pair<std::string, std::string>> chunks;
    for (size_t at = 12; at + 8 <= bytes.size();) {
        uint32_t size = 0;
        std::memcpy(&size, bytes.data() + at + 4, 4);
        chunks.push_back({bytes.substr(at, 4), bytes.substr(at + 8, size)});
        at += 8 + size + (size & 1);
    }
    return chunks;
}

// A hard-disk take is drawn while it records: its record grows with every buffer (a window that
// finds it empty shows "LEER") and holds the tone recorded so far. "Aufnahme beendet" says how
// much was recorded, in samples and as time code, beside the take's position (0 without a VIP).
TEST_F(RecordDialogsTest, AHardDiskTakeGrowsWhileItRecordsAndTheQuestionSaysHowLongItIs)
{
    RegisterString(IdsRecordedLength, "Aufgenommen: %s Samples (%s)");
    CRecordDlg dlg(nullptr);
    ASSERT_TRUE(dlg.Create());
    dlg.StartRecording();
    ASSERT_EQ(RecordActive, 1);
    RU& u = AIUTable[0];
    ASSERT_TRUE(u.ru_Flags & MEM_HD);
    ASSERT_TRUE(RunUntil([&] { return u.ru_ProjektPos[0] >= 22050; }));
    ProjektInfo* take = u.ru_Target[0];
    ASSERT_NE(take, nullptr);
    SampleInfo* record = ListFirst<SampleInfo>(&take->pi_Samples);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->si_Length, u.ru_SampleLength[0]);
    EXPECT_EQ(take->pi_Length, u.ru_ProjektPos[0]);
    ASSERT_NE(record->si_SubSample, nullptr);
    EXPECT_EQ(record->si_SubSample->si_Length, record->si_Length / 128);
    // The tone at half of full scale, read back from the record as a window draws it.
    const ChannelValues values = ReadChannel(record);
    int32_t peak = 0;
    for (int32_t v : values)
        peak = std::max(peak, std::abs(v));
    EXPECT_NEAR(peak, 16384, 400);

    QString said;
    Script({[&](QWidget* w) {
        auto* done = dynamic_cast<CRecordDoneDlg*>(w);
        if (!done)
            return false;
        said = done->GetDlgItemText(IDC_RECDONE_LENGTH);
        QTimer::singleShot(0, qobject_cast<QAbstractButton*>(done->GetDlgItem(IDOK)), &QAbstractButton::click);
        return true;
    }});
    dlg.StopButton();
    ASSERT_EQ(RecordActive, 0);
    char time[kPositionTextChars];
    FormatTimeCode(take, take->pi_Length, time);
    EXPECT_EQ(said.toStdString(), "Aufgenommen: " + Grouped(take->pi_Length) + " Samples (" + time + ")");
    EXPECT_GE(take->pi_Length, 22050);
    dlg.OnCancel();
}

// A write that fails (a full disk) ends the recording as "Stop" would: the record-finished
// question still comes, the kept take holds what reached the disk, and the input is closed.
TEST_F(RecordDialogsTest, AFailedWriteEndsTheTakeWithTheQuestionAndKeepsWhatWasWritten)
{
    CRecordDlg dlg(nullptr);
    ASSERT_TRUE(dlg.Create());
    dlg.StartRecording();
    ASSERT_EQ(RecordActive, 1);
    RU& u = AIUTable[0];
    ASSERT_TRUE(u.ru_Flags & MEM_HD);
    ASSERT_TRUE(RunUntil([&] { return u.ru_ProjektPos[0] >= 22050; }));
    ProjektInfo* take = u.ru_Target[0];
    ASSERT_NE(take, nullptr);

    bool asked = false;
    Script({[&](QWidget* w) {
        auto* done = dynamic_cast<CRecordDoneDlg*>(w);
        if (!done)
            return false;
        asked = true;
        // The disk has room again for what finishing the take writes.
        SetFileFaultHook(nullptr);
        QTimer::singleShot(0, qobject_cast<QAbstractButton*>(done->GetDlgItem(IDOK)), &QAbstractButton::click);
        return true;
    }});
    SetFileFaultHook([](const char* op, const char*) { return std::string(op) == "write" ? 1 : 0; });
    const bool ended = RunUntil([&] { return asked && !u.ru_hWaveIn; });
    SetFileFaultHook(nullptr);
    ASSERT_TRUE(ended) << "asked " << asked << ", recording " << RecordActive;
    EXPECT_EQ(RecordActive, 0);
    EXPECT_GE(take->pi_Length, 22050);
    EXPECT_EQ(ListFirst<PlayListEntry>(&take->pi_Ranges)->pl_Right, take->pi_Length) << "the take's range";
    EXPECT_EQ(take->pi_ProjektFlags & PF_RECORDTARGET, 0u);
    dlg.OnCancel();
}

// Recording into a WAV opened in place appends behind its samples, in the file's own form
// whatever the last recording's "Wave Format" was: the chunk another program keeps behind them
// (a LIST chunk) moves behind the take whole instead of being written over, and sox reads the
// song and the take.
TEST_F(RecordDialogsTest, ATakeAppendedToAnOpenWavKeepsTheChunkBehindItsSamples)
{
    const std::string path = folder + "song.wav";
    inplacesong::PutSong(path);
    ProjektInfo* song = inplacesong::OpenSong(path, 0, 0);
    ASSERT_NE(song, nullptr);
    // The last recording was not in WAV form: the box follows the open file.
    Settings.Flags &= ~RECFLAG_WAV;
    CRecordDlg dlg(song);
    ASSERT_TRUE(dlg.Create());
    EXPECT_TRUE(dlg.IsDlgButtonChecked(IDC_REC_STEREO));
    EXPECT_TRUE(dlg.IsDlgButtonChecked(IDC_REC_WAVFORMAT));
    dlg.StartRecording();
    ASSERT_EQ(RecordActive, 1) << (ui.BoxTexts().empty() ? std::string() : ui.BoxTexts().front());
    ASSERT_TRUE(RunUntil([] { return AIUTable[0].ru_ProjektPos[0] >= inplacesong::kFrames + 22050; }));
    AnswerDone(IDOK);
    dlg.StopButton();
    ASSERT_EQ(RecordActive, 0);
    dlg.OnCancel();
    const int32_t frames = song->pi_Length;
    EXPECT_GE(frames, inplacesong::kFrames + 22050);
    const auto chunks = Chunks(path);
    ASSERT_EQ(chunks.size(), 3u);
    EXPECT_EQ(chunks[0].first, "fmt ");
    EXPECT_EQ(chunks[1].first, "data");
    EXPECT_EQ(chunks[1].second.size(), static_cast<size_t>(frames) * 4);
    EXPECT_EQ(chunks[2].first, "LIST");
    EXPECT_NE(chunks[2].second.find("another program"), std::string::npos);
    EXPECT_EQ(Output("soxi -s '" + path + "'"), std::to_string(frames) + "\n");
}

// The VIP that collects the takes of a recording made for no VIP gets each take when it is kept:
// while a take records, the project it grows in is in front (the new VIP made by the first one
// and the VIP the kept take went to come after it), and the VIP comes to the front with it.
TEST_F(RecordDialogsTest, TheProjectATakeGrowsInIsInFrontOfTheVipThatCollectsTheTakes)
{
    RecordingProjektViews views;
    ScopedProjektViews use(views);
    Settings.Flags |= RECFLAG_VIP_OBJECTS;
    CRecordDlg dlg(nullptr);
    ASSERT_TRUE(dlg.Create());
    for (int take = 0; take < 2; ++take) {
        views.Clear();
        dlg.StartRecording();
        ASSERT_EQ(RecordActive, 1);
        ProjektInfo* target = AIUTable[0].ru_Target[0];
        ASSERT_NE(target, nullptr);
        ProjektInfo* vip = AIUTable[0].ru_Vip;
        ASSERT_NE(vip, nullptr);
        const RecordingProjektViews::Event* front = views.Last("BringToTop");
        ASSERT_NE(front, nullptr) << take;
        EXPECT_EQ(front->project, target) << take;
        const int32_t before = AIUTable[0].ru_SavedProjektLength[0];
        ASSERT_TRUE(RunUntil([&] { return AIUTable[0].ru_ProjektPos[0] >= before + 4410; }));
        AnswerDone(IDOK);
        dlg.StopButton();
        ASSERT_EQ(RecordActive, 0);
        front = views.Last("BringToTop");
        ASSERT_NE(front, nullptr) << take;
        EXPECT_EQ(front->project, vip) << take;
    }
    dlg.OnCancel();
}

// A record name that files of an earlier session carry (a VIP's armed track's, or "NEW1" without
// a project) is not proposed, nor the project of the track's last take: the dialog shows the
// free name the take will go to.
TEST_F(RecordDialogsTest, TheProposedRecordNameIsOneNoFileHas)
{
    NewProjektInfo r{};
    r.np_Kind = PK_VIP;
    r.np_Count = 2;
    r.np_Length = 44100;
    r.np_Bits = 16;
    r.np_Flags = MEM_RAM;
    r.np_SampleRate = 44100;
    r.np_Name = "Song.VIP";
    r.np_Directory = folder.c_str();
    ProjektInfo* vip = CreateProjekt(&r);
    ASSERT_NE(vip, nullptr);
    SampleInfo* track = ListFirst<SampleInfo>(&vip->pi_Samples);
    track->si_TrackFlags |= 0x100;
    char name[kMaxPathChars];
    MakeTrackRecordName(vip, name, 0, MEM_HD, 0);
    const std::string stem = std::string(name).substr(0, std::string(name).rfind('.'));
    for (const std::string& taken : {std::string(name), stem + "_2.WAV"})
        std::ofstream(folder + taken) << "an earlier take";
    CRecordDlg dlg(vip);
    ASSERT_TRUE(dlg.Create());
    EXPECT_EQ(dlg.GetDlgItemText(IDC_REC_WAVEPATH).toStdString(), folder + stem + "_3.HDP");
    dlg.OnCancel();

    // The last take's project, open with its file: the next take is not proposed into it.
    NewProjektInfo t{};
    t.np_Kind = PK_WAVE;
    t.np_Count = 1;
    t.np_Length = 0;
    t.np_Bits = 16;
    t.np_Flags = MEM_HD | MEM_MONO;
    t.np_SampleRate = 44100;
    const std::string last = stem + "_3.HDP";
    t.np_Name = last.c_str();
    t.np_Directory = folder.c_str();
    ProjektInfo* lastTake = CreateProjekt(&t);
    ASSERT_NE(lastTake, nullptr);
    ASSERT_TRUE(RecordNameTaken(folder.c_str(), last.c_str()));
    CRecordDlg next(vip);
    ASSERT_TRUE(next.Create());
    EXPECT_EQ(next.GetDlgItemText(IDC_REC_WAVEPATH).toStdString(), folder + stem + "_4.HDP");
    EXPECT_EQ(AIUTable[0].ru_Target[0], nullptr) << "the take goes into a new project";
    next.OnCancel();
    DeleteProjekt(lastTake);

    // Without a project the first free "NEW<n>": a data file left of NEW1 takes its name too.
    std::ofstream(folder + "NEW1.WAV") << "an earlier take";
    CRecordDlg fresh(nullptr);
    ASSERT_TRUE(fresh.Create());
    EXPECT_EQ(fresh.GetDlgItemText(IDC_REC_WAVEPATH).toStdString(), folder + "NEW2.HDP");
    fresh.OnCancel();
}

// The input scope runs on unit 0 of its own: it draws the buffers the device records and frees the
// unit when it closes.
TEST_F(RecordDialogsTest, TheInputScopeDrawsTheInputAndFreesItsUnit)
{
    int ticks = 0;
    Script({[&](QWidget* w) {
        PumpDriverMessages();
        if (++ticks < 60)
            return false;
        QTimer::singleShot(0, w, [w] { static_cast<CDialog*>(w)->OnCancel(); });
        return true;
    }});
    EXPECT_EQ(RunInputScope(44100), IDCANCEL);
    EXPECT_EQ(MonitorActive, 0);
    EXPECT_EQ(AIUTable[0].ru_hWaveIn, nullptr);
}

// The record offset is read from its field whenever a recording would end (here Cancel), as
// digits with the point grouping the dialog shows it in, and shown so on the next opening.
TEST_F(RecordDialogsTest, MediaButtonOpensTheLinkDialogOfTheProgramsWindowsAtTheDialogsRate)
{
    {
        // Without the program's windows there is no link dialog to open.
        CRecordDlg dlg(nullptr);
        ASSERT_TRUE(dlg.Create());
        EXPECT_FALSE(dlg.GetDlgItem(IDC_REC_MEDIA)->isEnabled());
        dlg.OnCancel();
    }
    TestEditWindows windows;
    std::vector<int32_t> asked;
    windows.editMediaLink = [&](int32_t rate) {
        // The monitor pauses while the link dialog runs.
        EXPECT_EQ(MonitorActive, 0);
        asked.push_back(rate);
        return IDOK;
    };
    ScopedEditWindows use{windows};
    CRecordDlg dlg(nullptr);
    ASSERT_TRUE(dlg.Create());
    EXPECT_TRUE(RunUntil([] { return MonitorActive != 0; }));
    auto* button = qobject_cast<QAbstractButton*>(dlg.GetDlgItem(IDC_REC_MEDIA));
    ASSERT_TRUE(button->isEnabled());
    button->click();
    EXPECT_EQ(asked, std::vector<int32_t>{dlg.Rate()});
    EXPECT_EQ(MonitorActive, 1);
    dlg.OnCancel();
}

// The record dialog opened for a project plays along the media linked to the project: the
// project's link becomes the global link the recording cues and plays. Its open mark stays the
// global player's own, kept only while that player still has the same file.
TEST_F(RecordDialogsTest, OpeningForAProjectTakesItsMediaLinkAsTheGlobalLink)
{
    ProjektInfo* p = Wave("Linked", 1000);
    ASSERT_NE(p, nullptr);
    std::snprintf(p->pi_VideoFile, sizeof p->pi_VideoFile, "%s", "/media/clip.avi");
    p->pi_VideoFlags = VL_PLAYALONG | VL_WINDOW | VL_OPEN;
    p->pi_VideoOffset = 4410;
    p->pi_VideoFactor = 2.0;
    const VideoLink before = GlobalVideoLink();
    struct Case { const char* globalFile; uint32_t globalFlags; uint32_t flags; };
    const Case cases[] = {
        {"", 0, VL_PLAYALONG | VL_WINDOW},
        {"/media/other.mid", VL_OPEN | VL_RELOAD, VL_PLAYALONG | VL_WINDOW},
        {"/media/clip.avi", VL_OPEN, VL_PLAYALONG | VL_WINDOW | VL_OPEN},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.globalFile);
        GlobalVideoLink() = VideoLink{c.globalFile, c.globalFlags, 0, 1.0};
        bool shown = false;
        Script({[&](QWidget* w) {
            auto* dlg = dynamic_cast<CRecordDlg*>(w);
            if (!dlg)
                return false;
            shown = true;
            QTimer::singleShot(0, w, [dlg] { dlg->OnCancel(); });
            return true;
        }});
        EXPECT_EQ(OpenRecordDialog(p, nullptr), 1);
        EXPECT_TRUE(shown);
        const VideoLink& link = GlobalVideoLink();
        EXPECT_EQ(link.vl_File, "/media/clip.avi");
        EXPECT_EQ(link.vl_Flags, c.flags);
        EXPECT_EQ(link.vl_Offset, 4410);
        EXPECT_EQ(link.vl_Factor, 2.0);
    }
    GlobalVideoLink() = before;
}

TEST_F(RecordDialogsTest, TheRecordOffsetIsReadAsTyped)
{
    {
        CRecordDlg dlg(nullptr);
        ASSERT_TRUE(dlg.Create());
        Type(dlg, IDC_REC_OFFSET, "1.234");
        dlg.OnCancel();
    }
    EXPECT_EQ(Settings.RecordWhilePlayOffset, 1234);
    CRecordDlg again(nullptr);
    ASSERT_TRUE(again.Create());
    EXPECT_EQ(again.GetDlgItemText(IDC_REC_OFFSET), QStringLiteral("1.234"));
    Type(again, IDC_REC_OFFSET, "");
    again.OnCancel();
    EXPECT_EQ(Settings.RecordWhilePlayOffset, 0);
}

// A VIP of two tracks, the first armed stereo on the tone input (RAM).
ProjektInfo* ArmedVip(const std::string& folder, const char* name, int32_t device, int32_t kind)
{
    NewProjektInfo r{};
    r.np_Kind = PK_VIP;
    r.np_Count = 2;
    r.np_Length = 441000;
    r.np_Bits = 16;
    r.np_Flags = MEM_RAM;
    r.np_SampleRate = 44100;
    r.np_Name = name;
    r.np_Directory = folder.c_str();
    r.np_FirstFlaggedTrack = 1000;
    ProjektInfo* vip = CreateProjekt(&r);
    if (!vip)
        return nullptr;
    SampleInfo* track = ListFirst<SampleInfo>(&vip->pi_Samples);
    track->si_TrackFlags |= TrackArmedFlag | TrackRamFlag;
    track->si_RecordDevice = device;
    track->si_RecordInput = kind;
    return vip;
}

bool HasMarker(ProjektInfo* p, const char* name, int32_t from, int32_t to)
{
    for (PlayListEntry* m : ListItems<PlayListEntry>(p->pi_Markers))
        if (std::string(m->pl_Name) == name && m->pl_Left >= from && m->pl_Left <= to)
            return true;
    return false;
}

// "Marker" in the multi-device dialog marks the recording unit's target at its write position
// and the VIP at the recorded position, numbered on the button; the text typed after it renames
// both marks. Before the recording runs the button does nothing.
TEST_F(RecordDialogsTest, TheMultiDeviceMarkerMarksTargetAndVipAndTakesTheTypedName)
{
    RegisterString(IdsMarkerCaption, "Marker %ld");
    ProjektInfo* vip = ArmedVip(folder, "Marks.VIP", Settings.RecordDevice, INPUT_STEREO);
    ASSERT_NE(vip, nullptr);
    Settings.Flags |= RECFLAG_VIP_OBJECTS;
    ASSERT_EQ(MultiRecordStart(vip, 44100), 1);
    CMultiRecordDlg dlg(vip);
    ASSERT_TRUE(dlg.Create());
    RU* u = &AIUTable[Settings.RecordDevice];
    ASSERT_TRUE(RunUntil([&] { return u->ru_ProjektPos[0] >= 4410; }));
    ProjektInfo* target = u->ru_Target[0];
    ASSERT_NE(target, nullptr);
    const int32_t vipMarkers = vip->pi_MarkerCount;
    const int32_t written = u->ru_ProjektPos[0];
    const int32_t recorded = u->ru_StartPos + u->ru_Recorded;
    qobject_cast<QAbstractButton*>(dlg.GetDlgItem(IDC_REC_MARKER))->click();
    // An overflow of the input (every buffer back before the program took one, as on a loaded
    // machine) sets an error marker in the target that takes a number of the same count.
    EXPECT_EQ(dlg.GetDlgItemText(IDC_REC_MARKER), QStringLiteral("Marker %1").arg(2 + u->ru_Errors));
    EXPECT_EQ(vip->pi_MarkerCount, vipMarkers + 1);
    Type(dlg, IDC_REC_MARKERTEXT, "Chorus");
    EXPECT_TRUE(HasMarker(target, "Chorus", written, written));
    EXPECT_TRUE(HasMarker(vip, "Chorus", recorded, recorded));
    AnswerDone(IDOK);
    dlg.OnOK();
    EXPECT_EQ(RecordActive, 0);
    // Stopped: the button marks nothing more.
    const int32_t after = vip->pi_MarkerCount;
    qobject_cast<QAbstractButton*>(dlg.GetDlgItem(IDC_REC_MARKER))->click();
    EXPECT_EQ(vip->pi_MarkerCount, after);
}

// A take recorded with the dialog into a saved VIP: with "Erzeuge VIP Objekt" the VIP gets the
// take's object and is marked as the take lands (its title, which the "Fenster" list shows, says
// so at once, not first when "Schließen" compares); without it nothing its file stores changed,
// and it is marked neither then nor by a comparison later.
TEST_F(RecordDialogsTest, ATakeIntoASavedVipMarksItExactlyWhenItsFileWouldChange)
{
    // The mark the VIP's title was last built with.
    struct Titles : RecordingProjektViews {
        const ProjektInfo* vip = nullptr;
        int told = 0;
        bool shownMarked = false;
        void TitleChanged(ProjektInfo* p) override
        {
            RecordingProjektViews::TitleChanged(p);
            if (p == vip) {
                ++told;
                shownMarked = p->pi_Changes != 0;
            }
        }
    };
    for (const bool objects : {true, false}) {
        const std::string what = objects ? "with objects" : "without objects";
        Titles titles;
        ScopedProjektViews use(titles);
        const std::string name = objects ? "Objects.VIP" : "Plain.VIP";
        ProjektInfo* vip = ArmedVip(folder, name.c_str(), Settings.RecordDevice, INPUT_LEFT);
        ASSERT_NE(vip, nullptr);
        ASSERT_EQ(SaveProjektByKind(vip, 0, 0, 0), 1) << what;
        MarkStoredChanges();
        ASSERT_EQ(vip->pi_Changes, 0) << what;
        titles.vip = vip;
        CRecordDlg dlg(vip);
        ASSERT_TRUE(dlg.Create());
        // The dialog of a VIP opens with the box ticked; the user unticks it.
        ASSERT_TRUE(dlg.IsDlgButtonChecked(IDC_REC_VIPOBJECTS)) << what;
        if (!objects)
            qobject_cast<QAbstractButton*>(dlg.GetDlgItem(IDC_REC_VIPOBJECTS))->click();
        dlg.StartRecording();
        ASSERT_EQ(RecordActive, 1) << what;
        const int32_t before = AIUTable[0].ru_SavedProjektLength[0];
        ASSERT_TRUE(RunUntil([&] { return AIUTable[0].ru_ProjektPos[0] >= before + 4410; }));
        AnswerDone(IDOK);
        dlg.StopButton();
        ASSERT_EQ(RecordActive, 0) << what;
        EXPECT_EQ(ListFirst<SampleInfo>(&vip->pi_Samples)->si_ObjectCount, objects ? 1 : 0) << what;
        EXPECT_EQ(vip->pi_Changes != 0, objects) << what;
        EXPECT_EQ(titles.shownMarked, objects) << what << ": the title as last built";
        if (objects)
            EXPECT_GT(titles.told, 0) << what;
        dlg.OnCancel();
        // "Schließen" compares with the file.
        MarkStoredChanges(vip);
        EXPECT_EQ(vip->pi_Changes != 0, objects) << what;
        EXPECT_EQ(titles.shownMarked, objects) << what << ": the title after the comparison";
    }
}

// The multi-card monitor: the armed track's meter follows its device channel while the dialog is
// open; "Stop" ends the monitor, frees the unit and clears the meter.
TEST_F(RecordDialogsTest, TheMultiCardMonitorMovesTheTrackMeterUntilStop)
{
    ProjektInfo* vip = ArmedVip(folder, "Monitor.VIP", Settings.RecordDevice, INPUT_LEFT);
    ASSERT_NE(vip, nullptr);
    SampleInfo* track = ListFirst<SampleInfo>(&vip->pi_Samples);
    ASSERT_EQ(MultiMonitor(vip, 44100), 1);
    CMultiMonitorDlg dlg(vip);
    ASSERT_TRUE(dlg.Create());
    ASSERT_TRUE(RunUntil([&] { return dlg.Buffers() >= 3; }));
    // The tone at half scale.
    EXPECT_GT(track->si_MeterState[0], 12000);
    EXPECT_LE(track->si_MeterState[0], 16500);
    qobject_cast<QAbstractButton*>(dlg.GetDlgItem(IDOK))->click();
    EXPECT_EQ(MonitorActive, 0);
    EXPECT_EQ(AIUTable[Settings.RecordDevice].ru_hWaveIn, nullptr);
    EXPECT_EQ(track->si_MeterState[0], 0);
    EXPECT_EQ(track->si_ObjectCount, 0);
}

// The multi-device dialog's auto stop: at least one second of the VIP; once the elapsed samples
// reach it the dialog stops as with "Stop" and the take holds that second, however many buffers
// the input has waiting behind the one that reached it (it hands them over as fast as they are
// queued).
TEST_F(RecordDialogsTest, TheMultiDeviceAutoStopEndsTheRecordingAtItsTime)
{
    VirtualWaveInConfig(0).pace = VirtualPace::Fast;
    Settings.BufferNumber = MaxUnitBuffers;
    NewProjektInfo r{};
    r.np_Kind = PK_VIP;
    r.np_Count = 2;
    r.np_Length = 441000;
    r.np_Bits = 16;
    r.np_Flags = MEM_RAM;
    r.np_SampleRate = 44100;
    r.np_Name = "Multi.VIP";
    r.np_Directory = folder.c_str();
    r.np_FirstFlaggedTrack = 1000;
    ProjektInfo* vip = CreateProjekt(&r);
    ASSERT_NE(vip, nullptr);
    SampleInfo* track = ListFirst<SampleInfo>(&vip->pi_Samples);
    track->si_TrackFlags |= TrackArmedFlag | TrackRamFlag;
    track->si_RecordDevice = Settings.RecordDevice;
    track->si_RecordInput = INPUT_STEREO;
    Settings.Flags |= RECFLAG_VIP_OBJECTS;
    ASSERT_EQ(MultiRecordStart(vip, 44100), 1);
    CMultiRecordDlg dlg(vip);
    ASSERT_TRUE(dlg.Create());
    Type(dlg, IDC_REC_AUTOSTOPTIME, "00:00:00:05");
    EXPECT_EQ(MultiRecordAutoStop(), 44100);
    EXPECT_EQ(TextSMPTEToSamples(vip, dlg.GetDlgItemText(IDC_REC_AUTOSTOPTIME).toUtf8().constData()), 44100);
    EXPECT_FALSE(dlg.GetDlgItemText(IDC_REC_FREE).isEmpty());
    dlg.CheckDlgButton(IDC_REC_AUTOSTOP, 1);
    AnswerDone(IDOK);
    EXPECT_TRUE(RunUntil([] { return RecordActive == 0; }));
    EXPECT_GE(dlg.Elapsed(), 44100);
    ASSERT_EQ(track->si_ObjectCount, 1);
    const PlayListEntry* take = ListFirst<PlayListEntry>(&track->si_Objects);
    EXPECT_EQ(take->pl_End - take->pl_Start, 44100);
    MultiRecordAutoStop() = 158760000;
}

} // namespace

// The input chosen in the device list with the keys is the one the monitor and the take use:
// the two virtual inputs play tones of different levels, and the kept take holds the second's.
TEST_F(RecordDialogsTest, TheInputChosenInTheListWithTheKeysIsWhatTheTakeRecords)
{
    VirtualWaveInConfig(0).toneLevel = 0.5;
    VirtualWaveInConfig(1).source = VirtualSource::Tone;
    VirtualWaveInConfig(1).toneLevel = 0.1;
    CRecordDlg dlg(nullptr);
    ASSERT_TRUE(dlg.Create());
    dlg.show();
    auto* box = qobject_cast<QComboBox*>(dlg.GetDlgItem(IDC_REC_DEVICE));
    ASSERT_NE(box, nullptr);
    ASSERT_GE(box->count(), 2);
    ASSERT_EQ(box->currentIndex(), VirtualWaveInDevice(0));
    ASSERT_TRUE(RunUntil([] { return MonitorActive != 0; }));
    box->setFocus();
    QTest::keyClick(box, Qt::Key_Down);
    EXPECT_EQ(Settings.RecordDevice, VirtualWaveInDevice(1));
    EXPECT_EQ(AIUTable[0].ru_Device, VirtualWaveInDevice(1)) << "the monitor listens to the new input";
    ASSERT_TRUE(RunUntil([] { return MonitorActive != 0; }));

    dlg.StartRecording();
    ASSERT_EQ(RecordActive, 1);
    ASSERT_TRUE(RunUntil([] { return AIUTable[0].ru_ProjektPos[0] >= 22050; }));
    AnswerDone(IDOK);
    dlg.StopButton();
    ProjektInfo* take = dlg.LastTarget();
    ASSERT_NE(take, nullptr);
    SampleInfo* record = ListFirst<SampleInfo>(&take->pi_Samples);
    ASSERT_NE(record, nullptr);
    int32_t peak = 0;
    for (int32_t v : ReadChannel(record))
        peak = std::max(peak, std::abs(v));
    EXPECT_NEAR(peak, 0.1 * 32768, 400) << "the take holds the second input's tone";
    dlg.OnCancel();
}
