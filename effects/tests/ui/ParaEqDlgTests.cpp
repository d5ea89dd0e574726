// The parametric equaliser dialog driven for real: typed values limited as the boxes limit
// them, OK setting up the equaliser and the set-up slot bringing the values back, all gains at
// 0 closing like Cancel, the menu's road through the launcher with its undo, a real-time test
// whose buffers come from the equaliser, and the mixer mode editing a track and its partner.
#include "effects/ui/ParaEqDlg.h"

#include "edit/WaveEdits.h"
#include "effects/Distortion.h"
#include "effects/EffectLauncher.h"
#include "effects/EqEffect.h"
#include "effects/tests/EffectFixture.h"
#include "effects/ui/EffectCommands.h"
#include "effects/RealTimeTest.h"
#include "engine/EngineHooks.h"
#include "engine/kernels/EqBands.h"
#include "engine/mix/LevelFeed.h"
#include "engine/mix/MixRecords.h"
#include "engine/play/OutputUnits.h"
#include "engine/play/PlayControl.h"
#include "engine/play/PlayCycle.h"
#include "engine/play/Units.h"
#include "platform/Driver.h"
#include "platform/testing/ui/DialogDriving.h"
#include "platform/testing/ui/ModalScript.h"
#include "store/MixTypes.h"
#include "store/WaveUndo.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

// Runs each test from known equaliser state. OK in the dialog writes globals and static set-up
// slots that outlive the window, so without this reset one test's values would turn up in the next
// test's dialog.
class ParaEqDlgTest : public EffectFixture {
protected:
    void SetUp() override
    {
        EffectFixture::SetUp();
        // The parameters found here are kept and given back in TearDown. The slots below are only
        // cleared, never restored, so whatever a test leaves in them lasts until the next SetUp.
        saved = gEqParams;
        gEqParams = EqParams{};
        for (EqSetupSlot& s : CParaEqDialog::s_Slots)
            s = EqSetupSlot{};
        CParaEqDialog::s_CurrentSlot = 0;
        EffectCopyOptions = 0;
    }
    // Also runs after a test that left early through a failed ASSERT, so it cannot assume that
    // play was stopped. Play ends and queued Qt events are handled before the base fixture is torn
    // down.
    void TearDown() override
    {
        if (EnginePlaying)
            StopPreviewPlay();
        PlayToggleState = 0;
        QApplication::processEvents();
        gEqParams = saved;
        EffectFixture::TearDown();
    }
    // Makes a 16-bit mono project with a sine of peak 4000 and selects all 20000 frames. The low
    // level leaves headroom: a 12 dB boost multiplies it by about 3.98, to some 15900, still below
    // 32767. Samples are rounded to whole numbers, so a 16-bit record can hold them exactly and
    // Read can be compared with ==.
    ProjektInfo* Sine(double f)
    {
        ProjektInfo* p = Make("Sine.RAP", Layout::Mono, 20000, 16);
        Channel c(20000);
        for (int i = 0; i < 20000; ++i)
            c[i] = static_cast<float>(std::round(4000.0 * std::sin(2.0 * std::numbers::pi * f * i / 44100.0)));
        Write(p, {c});
        SetRange(p, 0, 20000);
        return p;
    }
    EqParams saved;
};

// One visit covers both halves of the contract: out-of-range entries are replaced in the box
// itself, and OK turns the bands into gEqParams. Results are copied into locals inside the step,
// because the dialog's fields can be read only while it runs, and are checked after it closes.
TEST_F(ParaEqDlgTest, TypedValuesAreLimitedAndOkSetsUpTheEqualiser)
{
    ProjektInfo* p = Sine(1000.0);
    ASSERT_NE(p, nullptr);
    QString freq1, freq2, q1, gainBar;
    Script({[&](QWidget* w) {
        CParaEqDialog* dlg = Shown<CParaEqDialog>(w);
        if (!dlg)
            return false;
        // Each text is read back straight after typing, so it shows the limited value and not the
        // typed one: 5 becomes 10.0, 30000 becomes 25000.0 and a Q of 0 becomes 0.10.
        Type(dlg, PeqFreqEdit(0), "5");
        freq1 = dlg->GetDlgItemText(PeqFreqEdit(0));
        Type(dlg, PeqFreqEdit(1), "30000");
        freq2 = dlg->GetDlgItemText(PeqFreqEdit(1));
        Type(dlg, PeqQEdit(0), "0");
        q1 = dlg->GetDlgItemText(PeqQEdit(0));
        // Replaces the limited values of the first band with usable ones. The half hertz is
        // deliberate: it shows below that the fraction is dropped, not rounded up.
        Type(dlg, PeqFreqEdit(0), "1234.5");
        Type(dlg, PeqQEdit(0), "2");
        Type(dlg, PeqGainEdit(0), "-6");
        // The third band's gain slider one step above the middle: +0.1 dB.
        QScrollBar* bar = dlg->GetScrollBar(PeqGainBar(2));
        // The Sub step lowers the scroll position, and a lower position means more gain, so this
        // raises the band.
        bar->triggerAction(QAbstractSlider::SliderSingleStepSub);
        gainBar = dlg->GetDlgItemText(PeqGainEdit(2));
        Click(dlg, IDOK);
        return true;
    }});
    EXPECT_EQ(RunParaEqDialog(p, nullptr), 1);
    EXPECT_EQ(freq1, "10.0");
    EXPECT_EQ(freq2, "25000.0");
    EXPECT_EQ(q1, "0.10");
    EXPECT_EQ(gainBar, "0.1");
    // Only bands with a gain become sections. The second band has a limited frequency but its gain
    // stays 0, so it is left out and the third band moves up to section index 1.
    ASSERT_EQ(gEqParams.ep_Count, 2);
    // The filter runs at the whole hertz; a cut is twice as wide.
    EXPECT_FLOAT_EQ(gEqParams.ep_Sections[0].es_Frequency, 1234.0f);
    // The width comes from frequency and Q: 1234 / 2 = 617 Hz, doubled for a cut to 1234 Hz. That
    // it equals the frequency is due to Q being 2.
    EXPECT_FLOAT_EQ(gEqParams.ep_Sections[0].es_Width, 1234.0f);
    EXPECT_FLOAT_EQ(gEqParams.ep_Sections[0].es_Gain, -6.0f);
    EXPECT_NEAR(gEqParams.ep_Sections[1].es_Gain, 0.1f, 1e-6f);
    // The frequency of the third band was never typed, so this is the value the dialog gives it
    // from a cleared slot.
    EXPECT_FLOAT_EQ(gEqParams.ep_Sections[1].es_Frequency, 16000.0f);

    // The next opening shows the slot: whole hertz, the same gains.
    QString again, gainAgain;
    // This second visit relies on the OK above having stored the slot. It leaves by Cancel, so the
    // dialog returns 0.
    Script({[&](QWidget* w) {
        CParaEqDialog* dlg = Shown<CParaEqDialog>(w);
        if (!dlg)
            return false;
        again = dlg->GetDlgItemText(PeqFreqEdit(0));
        gainAgain = dlg->GetDlgItemText(PeqGainEdit(0));
        Click(dlg, IDCANCEL);
        return true;
    }});
    EXPECT_EQ(RunParaEqDialog(p, nullptr), 0);
    EXPECT_EQ(again, "1234.0");
    EXPECT_EQ(gainAgain, "-6.0");
}

// Return value 1 tells the caller there is something to apply. With every gain at 0 that depends
// on the volume alone, so the same untouched bands are confirmed twice, first without and then
// with a volume change.
TEST_F(ParaEqDlgTest, AllGainsAtZeroCloseLikeCancelUnlessTheVolumeChanged)
{
    ProjektInfo* p = Sine(1000.0);
    ASSERT_NE(p, nullptr);
    Script({[&](QWidget* w) {
        CParaEqDialog* dlg = Shown<CParaEqDialog>(w);
        if (!dlg)
            return false;
        Click(dlg, IDOK);
        return true;
    }});
    EXPECT_EQ(RunParaEqDialog(p, nullptr), 0);

    Script({[&](QWidget* w) {
        CParaEqDialog* dlg = Shown<CParaEqDialog>(w);
        if (!dlg)
            return false;
        Type(dlg, IDC_PEQ_VOLUME, "-6");
        Click(dlg, IDOK);
        return true;
    }});
    EXPECT_EQ(RunParaEqDialog(p, nullptr), 1);
    // No band has a gain, so there are no sections and only the volume is left. It is kept as a
    // factor, not in dB: -6 dB is 10^(-6/20) = 10^-0.3, about 0.501.
    EXPECT_EQ(gEqParams.ep_Count, 0);
    EXPECT_NEAR(gEqParams.ep_Volume, std::pow(10.0, -0.3), 1e-6);
}

// Goes through ApplyFunction instead of opening the dialog directly, so the values confirmed in
// the dialog must reach the filter and the edit must be undoable.
TEST_F(ParaEqDlgTest, TheMenuRoadFiltersTheRangeAndUndoTakesItBack)
{
    ProjektInfo* p = Sine(1000.0);
    ASSERT_NE(p, nullptr);
    const Model before = Read(p);
    Script({[&](QWidget* w) {
        CParaEqDialog* dlg = Shown<CParaEqDialog>(w);
        if (!dlg)
            return false;
        // The band is centred on the tone itself, where the full gain applies; off centre the
        // measured rise would be smaller than 12 dB.
        Type(dlg, PeqFreqEdit(1), "1000");
        Type(dlg, PeqGainEdit(1), "12");
        Click(dlg, IDOK);
        return true;
    }});
    ASSERT_EQ(ApplyFunction(p, EFFECT_PARA_EQ), 1);
    const Model after = Read(p);
    double peak = 0.0;
    // Only the second half is measured, after the filter has settled from its start. At 1000 Hz
    // the 10000 frames hold over 200 cycles, sampled at many phases, so the largest sample lies
    // close to the true peak.
    for (int i = 10000; i < 20000; ++i)
        peak = std::max(peak, std::fabs(static_cast<double>(after[0][i])));
    EXPECT_NEAR(20.0 * std::log10(peak / 4000.0), 12.0, 0.25);
    ASSERT_EQ(UndoLastEdit(p), 1);
    // Exact equality: undo must bring back the old samples, and filtering with the opposite gain
    // would not do.
    EXPECT_EQ(Read(p), before);
}

TEST_F(ParaEqDlgTest, TestPlaysTheRangeThroughTheEqualiser)
{
    ProjektInfo* p = Sine(1000.0);
    ASSERT_NE(p, nullptr);
    // Hands returned output buffers to the engine while this test pumps driver messages. Both this
    // handler and the hook below are process-wide, so they are put back once the dialog has
    // closed.
    SetDriverMessageHandler([](const DriverMessage& m, void*) { DispatchOutputMessage(m); }, nullptr);
    const EngineHooks savedHooks = gEngineHooks;
    gEngineHooks.EqTestBuffer = [](PU* unit) { EqTestBuffer(unit); };
    bool started = false;
    int32_t position = 0;
    Script({[&](QWidget* w) {
        CParaEqDialog* dlg = Shown<CParaEqDialog>(w);
        if (!dlg)
            return false;
        Type(dlg, PeqGainEdit(0), "6");
        qobject_cast<QAbstractButton*>(dlg->GetDlgItem(IDC_PEQ_TEST))->click();
        // Read at once, because the second click on the same button ends the test play and sets
        // the state back to 0.
        started = PlayToggleState == 1 && EnginePlaying;
        // Buffers come back from the device and are refilled through the equaliser.
        const int32_t preloaded = AOUTable[0].pu_Position;
        // Starting play may already have moved the position by the buffers filled in advance, so
        // only an advance beyond that proves a refill. The round limit lets the test fail instead
        // of hanging when no buffer comes back.
        for (int i = 0; i < 2500 && AOUTable[0].pu_Position <= preloaded; ++i) {
            PumpDriverMessages();
            WaitDriverMessages(2);
        }
        position = AOUTable[0].pu_Position - preloaded;
        qobject_cast<QAbstractButton*>(dlg->GetDlgItem(IDC_PEQ_TEST))->click();
        Click(dlg, IDCANCEL);
        return true;
    }});
    EXPECT_EQ(RunParaEqDialog(p, nullptr), 0);
    SetDriverMessageHandler(nullptr, nullptr);
    gEngineHooks = savedHooks;
    EXPECT_TRUE(started);
    EXPECT_GT(position, 0);
    EXPECT_EQ(PlayToggleState, 0);
}

// The mixer mode edits the caller's strips in place while the dialog is open, so the changes are
// copied out before Cancel and the strips are compared with their old bands afterwards.
TEST_F(ParaEqDlgTest, TheMixerModeEditsTheTrackAndItsPartnerAndCancelPutsThemBack)
{
    ProjektInfo* p = Sine(1000.0);
    ASSERT_NE(p, nullptr);
    MixTrack strip{}, partner{};
    strip.mt_Eq.eq_Band[0] = {3.0f, 200.0f, 1.0f};
    strip.mt_Eq.eq_Band[1] = {0.0f, 1000.0f, 1.0f};
    strip.mt_Eq.eq_Band[2] = {0.0f, 10000.0f, 1.0f};
    // The partner starts with the same bands, so one saved copy serves to check both strips after
    // Cancel.
    partner.mt_Eq = strip.mt_Eq;
    const MixEqBands before = strip.mt_Eq;
    MixEqBand during{}, partnerDuring{};
    float k2During = 0.0f;
    bool volumeOff = false, bypassOff = false;
    Script({[&](QWidget* w) {
        CParaEqDialog* dlg = Shown<CParaEqDialog>(w);
        if (!dlg)
            return false;
        volumeOff = !dlg->GetDlgItem(IDC_PEQ_VOLUME)->isEnabled();
        bypassOff = !dlg->GetDlgItem(IDC_PEQ_BYPASS)->isEnabled();
        Type(dlg, PeqGainEdit(1), "-6");
        Type(dlg, PeqQEdit(1), "2");
        during = strip.mt_Eq.eq_Band[1];
        partnerDuring = partner.mt_Eq.eq_Band[1];
        // Shows that the filter coefficients follow the typed values at once, not just the stored
        // bands. The width is 1000 / 2 = 500 Hz, doubled for a cut, which gives exp(-0.1425),
        // about 0.867.
        k2During = strip.mt_EqFilters[1][0].ef_K2;
        Click(dlg, IDCANCEL);
        return true;
    }});
    EXPECT_EQ(EditMixerEq(p, nullptr, &strip, &partner), 0);
    EXPECT_TRUE(volumeOff);
    EXPECT_TRUE(bypassOff);
    EXPECT_FLOAT_EQ(during.eb_Level, -6.0f);
    EXPECT_FLOAT_EQ(during.eb_Q, 2.0f);
    EXPECT_FLOAT_EQ(partnerDuring.eb_Level, -6.0f);
    // Computed at the project's rate while nothing plays: -6 dB, Q 2 at 1000 Hz is 1000 Hz wide.
    EXPECT_FLOAT_EQ(k2During, static_cast<float>(std::exp(-6.28318 * 1000.0 / 44100.0)));
    EXPECT_EQ(std::memcmp(&strip.mt_Eq, &before, sizeof before), 0);
    EXPECT_EQ(std::memcmp(&partner.mt_Eq, &before, sizeof before), 0);
}

// The "In" and "Out" displays while the dialog tests: a steady signal through one test buffer
// of the equaliser reads its level against the record's full scale before, and the level of
// the 16-bit buffer played after.
TEST_F(ParaEqDlgTest, TheLevelDisplaysShowTheTestBuffersLevels)
{
    struct Case {
        int bits;
        float value;
        const char* in;
    };
    // Full scale is 32767 for 16-bit records and 1.0 for 32-bit ones. So -16384 gives
    // 20*log10(16384/32767), about -6.0 dB, with the sign ignored, and 328 gives -40.0. Silence
    // has no logarithm and shows the floor of -100.0.
    const Case cases[] = {
        {16, 0.0f, "-100.0 dB"},
        {16, 32767.0f, "0.0 dB"},
        {16, -16384.0f, "-6.0 dB"},
        {16, 328.0f, "-40.0 dB"},
        {32, 0.0f, "-100.0 dB"},
        {32, 1.0f, "0.0 dB"},
        {32, 0.5f, "-6.0 dB"},
        {32, 0.001f, "-60.0 dB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bits << " bits, " << c.value);
        ProjektInfo* p = Make(c.bits == 32 ? "Lvl32.RAP" : "Lvl16.RAP", Layout::Mono, 4000, c.bits);
        ASSERT_NE(p, nullptr);
        // A constant signal has the same peak in any stretch, so the expected level does not
        // depend on which 1024 frames the buffer takes.
        Write(p, Model{Channel(4000, c.value)});
        SetRange(p, 0, 4000);
        QString before, in, out, expectedOut;
        Script({[&](QWidget* w) {
            CParaEqDialog* dlg = Shown<CParaEqDialog>(w);
            if (!dlg)
                return false;
            before = dlg->GetDlgItemText(IDC_EQ_LEVEL_OUT);
            // One buffer as the test's fill hook gets it from the engine.
            std::vector<int16_t> buffer(1024, 777);
            // The sizes must agree: 1024 frames of one channel at 2 bytes are 2048 bytes. The data
            // pointer refers to the local vector, so the unit is valid only within this step.
            PU unit{};
            unit.pu_Projekt = p;
            unit.pu_Count = 1;
            unit.pu_Frames = 1024;
            unit.pu_Channels = 1;
            unit.pu_Bytes = 2048;
            unit.pu_Data[0] = reinterpret_cast<uint8_t*>(buffer.data());
            EqTestBuffer(&unit);
            expectedOut = QString::fromStdString(LevelDisplayText(PeakDb(PeakAbs16(buffer.data(), 1024), 32767.0)));
            // The display texts are refreshed here by hand, after the buffer has passed through,
            // since they are read right away.
            dlg->Levels().Update();
            in = dlg->GetDlgItemText(IDC_EQ_LEVEL_IN);
            out = dlg->GetDlgItemText(IDC_EQ_LEVEL_OUT);
            Click(dlg, IDCANCEL);
            return true;
        }});
        EXPECT_EQ(RunParaEqDialog(p, nullptr), 0);
        EXPECT_EQ(before, "-100.0 dB");
        EXPECT_EQ(in, c.in);
        EXPECT_EQ(out, expectedOut) << "the output display reads the buffer played";
        // This pointer-like state must be cleared on closing, or a later test buffer would feed a
        // display that is gone.
        EXPECT_EQ(gEqInputDisplay.ld_X, 0) << "closed, the displays are absent and the test feeds nothing";
        DeleteProjekt(p);
    }
}

// From the mixer the displays show the track's mix buffers: band 1 of the strip carries the
// meter flag and the feed is on while the dialog is open, and both are given back at the end.
TEST_F(ParaEqDlgTest, TheMixerModeShowsTheTracksLevels)
{
    ProjektInfo* p = Sine(1000.0);
    ASSERT_NE(p, nullptr);
    // A global that this test changes and puts back itself after the dialog.
    const int32_t savedResolution = OutputResolution;
    OutputResolution = 1;
    MixTrack strip = MakeDefaultMixTrack();
    strip.mt_Eq.eq_Band[0] = {-12.0f, 200.0f, 1.0f};
    strip.mt_Eq.eq_Band[1] = {0.0f, 1000.0f, 1.0f};
    strip.mt_Eq.eq_Band[2] = {0.0f, 10000.0f, 1.0f};
    int32_t flagDuring = 0, feedDuring = 0;
    QString in, out, expectedOut;
    Script({[&](QWidget* w) {
        CParaEqDialog* dlg = Shown<CParaEqDialog>(w);
        if (!dlg)
            return false;
        // The flag and the feed are sampled while the dialog is open, because closing it clears
        // both, even with OK.
        flagDuring = strip.mt_EqFilters[0][0].ef_MeterFlag;
        feedDuring = MixLevelFeed.lf_EqOn;
        // A mix buffer of the track: a 100 Hz tone at half scale, which band 1 cuts.
        std::vector<int16_t> buf(2 * 4410);
        for (size_t i = 0; i < buf.size() / 2; ++i)
            buf[2 * i] = buf[2 * i + 1] =
                static_cast<int16_t>(std::lround(16384.0 * std::sin(2.0 * std::numbers::pi * 100.0 * i / 44100.0)));
        // Filters the buffer in place, so the peak taken next is that of the output. It covers
        // both channels and the filter's start, the same samples the display is expected to
        // measure.
        ApplyTrackEq16(&strip, buf.data(), 4410, 2, 2);
        double peak = 0.0;
        for (int16_t v : buf)
            peak = std::max(peak, std::fabs(double{v}));
        expectedOut = QString::fromStdString(LevelDisplayText(PeakDb(peak, 32767.0)));
        dlg->Levels().Update();
        in = dlg->GetDlgItemText(IDC_EQ_LEVEL_IN);
        out = dlg->GetDlgItemText(IDC_EQ_LEVEL_OUT);
        Click(dlg, IDOK);
        return true;
    }});
    EXPECT_EQ(EditMixerEq(p, nullptr, &strip, nullptr), 1);
    OutputResolution = savedResolution;
    EXPECT_EQ(flagDuring, 1);
    EXPECT_EQ(feedDuring, 1);
    EXPECT_EQ(in, "-6.0 dB");
    EXPECT_EQ(out, expectedOut);
    EXPECT_NE(out, in) << "band 1 cut the tone";
    EXPECT_EQ(strip.mt_EqFilters[0][0].ef_MeterFlag, 0);
    EXPECT_EQ(MixLevelFeed.lf_EqOn, 0);
}

} // namespace
