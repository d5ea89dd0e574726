// The fade, echo and filter dialogs with their range commands, driven through the scripted
// modal steps: the buttons and typed values set what the command then does to the range
// (checked against the worked values and formulas computed here), the settings keep the values,
// a range not longer than the delay is refused, and the echo dialog as the mixer's live editor
// changes a section and its partner at once while Cancel puts them back.
#include "effects/ui/ClassicRangeDlgs.h"

#include "effects/tests/EffectFixture.h"
#include "engine/mix/MixRecords.h"
#include "platform/StringTable.h"
#include "platform/testing/ui/DialogDriving.h"
#include "platform/testing/ui/ModalScript.h"
#include "store/MixTypes.h"
#include "store/WaveUndo.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QScrollBar>
#include <QTimer>

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Drives range commands and the mixer's echo editor from start to finish. A test queues a step
// with Script before it calls the command, because the command opens its dialog and returns only
// once that is closed. The step presses buttons, enters values and copies what it sees into locals
// captured by reference, and the test checks those afterwards with the return value, the samples
// and Settings. A step gives false when the window shown is not the dialog it expects. Settings is
// shared by the dialogs and the tests, so the fixture sets its fade and echo values before a test
// and puts the whole block back after it.
void Press(CDialog* dlg, int id)
{
    qobject_cast<QAbstractButton*>(dlg->GetDlgItem(id))->click();
}

class ClassicRangeDlgTest : public EffectFixture {
protected:
    void SetUp() override
    {
        EffectFixture::SetUp();
        // The whole block is copied before any field changes, so TearDown also takes back what a
        // dialog stored while the test ran.
        saved = Settings;
        Settings.FadeStartFaktor = Settings.FadeEndFaktor = 100;
        Settings.EchoDelay = 300;
        Settings.EchoDecay = 80;
        RegisterString(61353, "Der markierte Bereich ist kürzer als das Delay!");
    }
    void TearDown() override
    {
        Settings = saved;
        EffectFixture::TearDown();
    }
    // Makes a 16-bit mono project with the same value in each frame and the range over its full
    // length, so whatever differs afterwards comes from the command.
    ProjektInfo* Constant(int32_t frames, float value)
    {
        ProjektInfo* p = Make("C.RAP", Layout::Mono, frames, 16);
        Write(p, {Channel(frames, value)});
        SetRange(p, 0, frames);
        return p;
    }
    SettingsBlock saved;
};

TEST_F(ClassicRangeDlgTest, FadeInLinearGivesTheWorkedValuesAndKeepsTheLevels)
{
    ProjektInfo* p = Constant(4, 10000.0f);
    ASSERT_NE(p, nullptr);
    // No slider position is expected at -1, so a step that never reaches the slider fails the
    // comparison with 200.
    int startBar = -1;
    Script({[&](QWidget* w) {
        auto* dlg = Shown<CFadeDlg>(w);
        if (!dlg)
            return false;
        // The exponential curve is chosen first and the linear one last; the evenly spaced samples
        // expected below show that the later press counts.
        Press(dlg, IDC_FADE_EXP);
        Press(dlg, IDC_FADE_IN);
        Press(dlg, IDC_FADE_LINEAR);
        startBar = dlg->GetScrollBar(IDC_FADE_START_BAR)->sliderPosition();
        Click(dlg, IDOK);
        return true;
    }});
    ASSERT_EQ(FadeRange(p), 1);
    EXPECT_EQ(startBar, 200);  // an inverted slider: 0 % at the bottom
    // Over 4 frames the ramp rises by a quarter of 10000 a frame: 0, 2500, 5000, 7500. The values
    // after the first are expected one lower, which pins the exact integer result.
    EXPECT_EQ(Read(p)[0], (Channel{0.0f, 2499.0f, 4999.0f, 7499.0f}));
    EXPECT_EQ(Settings.FadeStartFaktor, 0);
    EXPECT_EQ(Settings.FadeEndFaktor, 100);
    ASSERT_EQ(UndoLastEdit(p), 1);
    EXPECT_EQ(Read(p)[0], Channel(4, 10000.0f));
}

TEST_F(ClassicRangeDlgTest, EchoFromBpmAndDecayRepeatsTheImpulse)
{
    ProjektInfo* p = Make("Echo.RAP", Layout::Mono, 50000, 16);
    ASSERT_NE(p, nullptr);
    Channel c(50000, 0.0f);
    // A single non-zero frame makes the repeats easy to find: the other frames start at 0, so what
    // stands later in the record is echo.
    c[0] = 10000.0f;
    Write(p, {c});
    SetRange(p, 0, 50000);
    QString delayText;
    bool singleOff = false;
    Script({[&](QWidget* w) {
        auto* dlg = Shown<CEchoDlg>(w);
        if (!dlg)
            return false;
        singleOff = !dlg->GetDlgItem(IDC_ECHO_SINGLE)->isEnabled();
        // One beat at 120 bpm lasts 60000 / 120 = 500 ms, which the delay box must show at once,
        // before OK.
        Enter(dlg, IDC_ECHO_BPM, "120");
        delayText = dlg->GetDlgItemText(IDC_ECHO_DELAY);
        Press(dlg, IDC_ECHO_80);
        Click(dlg, IDOK);
        return true;
    }});
    ASSERT_EQ(EchoRange(p), 1);
    EXPECT_TRUE(singleOff);
    EXPECT_EQ(delayText, "500");
    EXPECT_EQ(Settings.EchoDelay, 500);
    EXPECT_EQ(Settings.EchoDecay, 80);
    const Channel out = Read(p)[0];
    // 500 ms at 44100 Hz are 22050 frames. The first repeat is 10000 * 0.8 = 8000, the second at
    // 44100 is 8000 * 0.8 = 6400, and a third at 66150 would lie behind the 50000 frames.
    EXPECT_EQ(out[22050], 8000.0f);
    EXPECT_EQ(out[44100], 6400.0f);
    EXPECT_EQ(out[22049], 0.0f);

    // A range of exactly the delay is refused and left alone.
    SetRange(p, 0, 22050);
    // Forgets the messages of the first run, so the text looked for below must come from the
    // refusal.
    ui.ClearEvents();
    Script({[&](QWidget* w) {
        auto* dlg = Shown<CEchoDlg>(w);
        if (!dlg)
            return false;
        Click(dlg, IDOK);
        return true;
    }});
    // The step only confirms: the dialog takes the 500 ms kept from the first run, and 22050
    // frames are not longer than that.
    EXPECT_EQ(EchoRange(p), 0);
    EXPECT_TRUE(ui.ShownContaining("kürzer als das Delay"));
    EXPECT_EQ(Read(p)[0], out);
}

TEST_F(ClassicRangeDlgTest, TheLowPassAndHighPassRunAsTheirBoxesSay)
{
    struct Case {
        int check, edit;
        const char* frequency;
        std::vector<float> first;
    };
    // The constant input acts as a step at frame 0. The low pass climbs 455, 820, 1112 and so
    // passes the input's 1000, while the high pass falls by about a fifth a frame: 799, 639, 511,
    // 409.
    for (const Case& k : {Case{IDC_FILTER_LOW_ON, IDC_FILTER_LOW, "4000", {455, 820, 1112}},
                          Case{IDC_FILTER_HIGH_ON, IDC_FILTER_HIGH, "1000", {799, 639, 511, 409}}}) {
        ProjektInfo* p = Constant(100, 1000.0f);
        ASSERT_NE(p, nullptr);
        Script({[&](QWidget* w) {
            auto* dlg = Shown<CFilterDlg>(w);
            if (!dlg)
                return false;
            Press(dlg, k.check);
            Enter(dlg, k.edit, k.frequency);
            Click(dlg, IDOK);
            return true;
        }});
        ASSERT_EQ(FilterRange(p), 1) << k.frequency;
        const Channel out = Read(p)[0];
        for (size_t i = 0; i < k.first.size(); ++i)
            EXPECT_EQ(out[i], k.first[i]) << k.frequency << " at " << i;
        // The settings keep the filter choice for the next opening. Clearing it lets the high-pass
        // case start without the low pass still selected.
        Settings.PassSelect = 0;
    }
    // The two frequencies are checked after the loop: clearing the selection must not lose them.
    EXPECT_EQ(Settings.LowPassCenter, 4000);
    EXPECT_EQ(Settings.HighPassCenter, 1000);
}

TEST_F(ClassicRangeDlgTest, TheMixersEchoEditorChangesBothSectionsAndCancelPutsThemBack)
{
    EchoSection section{}, partner{};
    section.es_Delay = partner.es_Delay = 300;
    SetupEchoBufferLevel(&section, 16383);
    SetupEchoBufferLevel(&partner, 16383);
    int32_t during = 0, partnerDuring = 0, modeDuring = -1;
    Script({[&](QWidget* w) {
        auto* dlg = Shown<CEchoDlg>(w);
        if (!dlg)
            return false;
        Press(dlg, IDC_ECHO_95);
        Press(dlg, IDC_ECHO_MULTITAP);
        // Read while the dialog is still open, since Cancel is about to restore the old values.
        during = section.es_Decay;
        partnerDuring = partner.es_Decay;
        modeDuring = partner.es_Feedback;
        Click(dlg, IDCANCEL);
        return true;
    }});
    EXPECT_EQ(EditMixerEcho(&section, &partner), 0);
    // The decay is held as a share of 32767: 95 % gives 31128 after the integer division, and the
    // 16383 set at the start is 50 %.
    EXPECT_EQ(during, 95 * 32767 / 100);
    EXPECT_EQ(partnerDuring, 95 * 32767 / 100);
    EXPECT_EQ(modeDuring, ECHO_MULTITAP);
    EXPECT_EQ(section.es_Decay, 16383);
    EXPECT_EQ(partner.es_Decay, 16383);
    EXPECT_EQ(section.es_Feedback, 0);
    // The sections are locals of the test, so it must release their echo lines itself before they
    // go out of scope.
    FreeEchoLine(&section);
    FreeEchoLine(&partner);
}

} // namespace
