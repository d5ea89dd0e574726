// The transport's model and the MIDI remote: winding grows its step by 1.1 every tick and the
// display follows the cursor, buttons latch so that only one is down, a release with nothing
// playing shows stop, the remote's wind and release, the shuttle's speed table, and what the
// record button and the remote's record key start.
#include "shell/Transport.h"

#include "engine/play/PlayControl.h"
#include "engine/play/PlayCycle.h"
#include "platform/StringTable.h"
#include "platform/testing/TestUiBridge.h"
#include "store/Projekt.h"
#include "store/SampleInfo.h"
#include "store/Settings.h"

#include <gtest/gtest.h>

#include <deque>
#include <memory>

namespace {

struct Wound {
    std::unique_ptr<ProjektInfo> project = std::make_unique<ProjektInfo>();
    std::deque<SampleInfo> tracks;
    SettingsBlock saved = Settings;
    TestUiBridge ui;
    ScopedUiBridge use{ui};
    explicit Wound(int32_t length)
    {
        NewList(&project->pi_Samples);
        NewList(&project->pi_Markers);
        NewList(&project->pi_UndoProjekts);
        for (int i = 0; i < 2; ++i) {
            SampleInfo& s = tracks.emplace_back();
            s = SampleInfo{};
            s.si_MaxValue = 32767;
            s.si_MinValue = -32768;
            s.si_BytesPerSample = 2;
            for (TrackSectionView& v : s.si_DisplayViews) {
                v.tsv_Width = 500;
                v.tsv_Height = 100;
                v.tsv_FirstSample = 40000;
                v.tsv_LastSample = 50000; // 20 samples a pixel: a step of 40
            }
            AddTail(&project->pi_Samples, ToNode(&s));
        }
        project->pi_Mode = 2;
        project->pi_Kind = PK_WAVE;
        project->pi_Length = length;
        project->pi_SampleRate = 44100;
        project->pi_Displays = 1;
        project->pi_RangeInfo.ri_Left = project->pi_RangeInfo.ri_Right = 45000;
        project->pi_RangeInfo.ri_StartChannel = 0;
        project->pi_RangeInfo.ri_EndChannel = 1;
        for (int i = 0; i < 3; ++i)
            project->pi_VisibleEndChannels[i] = 2;
        Settings.UndoFlags = 0;
        CurrentProjekt = project.get();
        Transport = TransportModel{{0, 0, 0, 1, 0, 0, 0}, -1, 1.0, 0, 0, -1, 0, 1.0};
        PlaySpeed = 1.0;
        ChaseHalt = 0;
        RegisterString(IdsRemoteSpeed, "Speed: %g   ");
    }
    ~Wound()
    {
        CurrentProjekt = nullptr;
        Settings = saved;
        PlaySpeed = 1.0;
        ChaseHalt = 0;
    }
    int32_t Cursor() const { return project->pi_RangeInfo.ri_Left; }
    const TrackSectionView& View(int track = 0) const { return tracks[track].si_DisplayViews[0]; }
};

std::vector<int> DownButtons()
{
    std::vector<int> down;
    for (int b = 0; b < TransportButtonCount; ++b)
        if (Transport.Down[b] & 1)
            down.push_back(b);
    return down;
}

TEST(Transport, RewindWhileStoppedStepsAtOnceThenGrowsByATenthEveryTick)
{
    Wound w(200000);
    TransportPress(TB_REWIND);
    EXPECT_DOUBLE_EQ(Transport.WindStep, 40.0);
    EXPECT_TRUE(TransportWinding());
    int32_t expected = 45000 - 40;
    EXPECT_EQ(w.Cursor(), expected);
    double step = 40.0;
    for (int tick = 0; tick < 30; ++tick) {
        TransportTimerTick();
        step *= 1.1;
        expected -= static_cast<int32_t>(step);
        ASSERT_EQ(w.Cursor(), expected) << "tick " << tick;
    }
    // The cursor left the visible stretch at the start: the stretch ends at the cursor, on every
    // track alike.
    EXPECT_EQ(w.View().tsv_LastSample - w.View().tsv_FirstSample, 10000);
    EXPECT_LE(w.View().tsv_FirstSample, w.Cursor());
    EXPECT_GE(w.View().tsv_LastSample, w.Cursor());
    EXPECT_EQ(w.View(1).tsv_FirstSample, w.View().tsv_FirstSample);
    TransportRelease();
    EXPECT_FALSE(TransportWinding());
    EXPECT_FALSE(PlayActive);
    const int32_t stopped = w.Cursor();
    TransportTimerTick();
    EXPECT_EQ(w.Cursor(), stopped);
    EXPECT_EQ(DownButtons(), std::vector<int>{TB_STOP});
}

TEST(Transport, ForwardWindingStopsAtTheEndAndTheDisplayStaysInside)
{
    Wound w(46000);
    for (SampleInfo& s : w.tracks) {
        s.si_DisplayViews[0].tsv_FirstSample = 30000;
        s.si_DisplayViews[0].tsv_LastSample = 40000;
    }
    TransportPress(TB_FORWARD);
    for (int tick = 0; tick < 60; ++tick)
        TransportTimerTick();
    EXPECT_EQ(w.Cursor(), 46000);
    EXPECT_EQ(w.View().tsv_LastSample, 46000);
    EXPECT_EQ(w.View().tsv_FirstSample, 36000);
    TransportRelease();
}

TEST(Transport, ButtonsLatchSoThatOnlyOneIsDown)
{
    Wound w(100000);
    CurrentProjekt = nullptr; // without a project the buttons only change their look
    TransportPress(TB_PLAY);
    EXPECT_EQ(DownButtons(), std::vector<int>{TB_PLAY});
    TransportPress(TB_BACKWARD);
    EXPECT_EQ(DownButtons(), std::vector<int>{TB_BACKWARD});
    const uint32_t generation = Transport.Generation;
    TransportPress(TB_BACKWARD); // down already: nothing changes
    EXPECT_EQ(Transport.Generation, generation);
    TransportRelease();
    // Nothing plays: only stop is shown down.
    EXPECT_EQ(DownButtons(), std::vector<int>{TB_STOP});
    TransportPress(TB_RECORD);
    EXPECT_EQ(DownButtons(), std::vector<int>{TB_RECORD});
    TakeRecordDialogRequest();
    TransportRelease();
    EXPECT_EQ(DownButtons(), std::vector<int>{TB_STOP});
    EXPECT_EQ(w.Cursor(), 45000);
    // Playback's own start and stop latch too.
    CurrentProjekt = w.project.get();
    w.project->pi_PlayMode |= 0x10;
    UpdateTransportButtons();
    EXPECT_EQ(DownButtons(), std::vector<int>{TB_BACKWARD});
    LatchTransportStop();
    EXPECT_EQ(DownButtons(), std::vector<int>{TB_STOP});
}

TEST(Transport, ToStartMovesTheCursorToZero)
{
    Wound w(100000);
    TransportPress(TB_TO_START);
    EXPECT_EQ(w.Cursor(), 0);
    TransportRelease();
    EXPECT_EQ(DownButtons(), std::vector<int>{TB_STOP});
}

// The record button and the remote's record key ask once per press for the record dialog (the
// window that took the press opens it). On a VIP in punch-in mode they record its armed tracks as
// its play key would, so no dialog is asked for; here no track is armed and the recorder refuses
// with its one message.
TEST(Transport, TheRecordKeysAskForTheRecordDialogOrRecordTheArmedTracks)
{
    Wound w(100000);
    TakeRecordDialogRequest();
    TransportPress(TB_RECORD);
    EXPECT_TRUE(TakeRecordDialogRequest());
    EXPECT_FALSE(TakeRecordDialogRequest()) << "reading clears the request";
    TransportRelease();
    OnRemoteKeyDown(24);
    EXPECT_TRUE(TakeRecordDialogRequest());
    OnRemoteKeyUp(25);

    w.project->pi_Kind = PK_VIP;
    Settings.Flags |= FLAG_PUNCH_IN;
    TransportPress(TB_RECORD);
    TransportRelease();
    EXPECT_FALSE(TakeRecordDialogRequest());
    EXPECT_EQ(w.ui.BoxTexts().size(), 1u);
    EXPECT_EQ(PlayActive, 0);
}

TEST(Remote, WindKeysStepRepeatAndReleaseWithoutPlaying)
{
    Wound w(200000);
    EXPECT_EQ(OnRemoteKeyUp(17), 1); // a release without a press does nothing
    EXPECT_EQ(w.Cursor(), 45000);
    OnRemoteKeyDown(16);
    EXPECT_EQ(w.Cursor(), 45000 - 40);
    EXPECT_TRUE(RemoteWinding());
    RemoteTimerTick();
    RemoteTimerTick();
    EXPECT_EQ(w.Cursor(), 45000 - 40 - 44 - 48);
    OnRemoteKeyUp(17);
    EXPECT_FALSE(RemoteWinding());
    EXPECT_EQ(Transport.RemoteKey, -1);
    EXPECT_FALSE(PlayActive);
    OnRemoteKeyDown(18);
    EXPECT_EQ(w.Cursor(), 45000 - 40 - 44 - 48 + 40);
    OnRemoteKeyUp(19);
}

struct ShuttleCase {
    int type;
    int32_t value;
    double speed;
};

class Shuttle : public ::testing::TestWithParam<ShuttleCase> {};

TEST_P(Shuttle, WheelValuesSnapToTheSpeedTable)
{
    Wound w(1000);
    const ShuttleCase c = GetParam();
    PlaySpeed = 0.25;
    EXPECT_EQ(OnRemoteShuttle(c.type, c.value), 1);
    EXPECT_DOUBLE_EQ(PlaySpeed, c.speed);
    EXPECT_EQ(ChaseHalt, 1);
}

INSTANTIATE_TEST_SUITE_P(Remote, Shuttle,
                         ::testing::Values(ShuttleCase{30, 0, 2.0}, ShuttleCase{30, 4, 2.0}, ShuttleCase{30, 5, 1.0},
                                           ShuttleCase{30, 14, 10.0 / 15}, ShuttleCase{31, 5, -1.0},
                                           ShuttleCase{31, 0, -2.0}, ShuttleCase{31, 99, -0.1},
                                           // beyond the wheel's range, or a halt: the speed stays
                                           ShuttleCase{30, 999, 0.25}, ShuttleCase{32, 3, 0.25},
                                           // a value that would divide by zero
                                           ShuttleCase{30, -1, 0.25}));

TEST(Remote, ShuttleShowsItsSpeed)
{
    Wound w(1000);
    OnRemoteShuttle(30, 14);
    EXPECT_EQ(w.ui.StatusText(2), "Speed: 0.666667   ");
}

} // namespace
