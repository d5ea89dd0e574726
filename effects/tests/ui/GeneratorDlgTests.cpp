// The waveform generator, its silence markers' dialog and the "DSP 7" dialog driven for real:
// the generator's length texts, a frequency above half the rate limited, Cancel in the file
// dialog creating nothing; OK of the silence dialog marking the quiet stretch; "DSP 7" refusing
// settings it cannot run and filtering the range as one undoable step.
#include "effects/ui/GeneratorDlg.h"

#include "effects/Dsp7.h"
#include "effects/Generator.h"
#include "effects/tests/EffectFixture.h"
#include "effects/ui/Dsp7Dlg.h"
#include "effects/ui/SilenceDlg.h"
#include "engine/EngineState.h"
#include "platform/testing/ui/DialogDriving.h"
#include "platform/testing/ui/ModalScript.h"
#include "store/PlayList.h"
#include "store/WaveUndo.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include <cmath>

namespace {

// Each test queues its dialog steps and file answers first and then calls the command, because the
// command blocks while its dialog is open and the queued step has to act from inside. What a step
// reads is copied into locals captured by reference, so it can be checked once the dialog has
// closed. The settings globals, opened flags and frame rate outlive a test, so the fixture resets
// them to keep one test's input from becoming the next one's starting values.
class GeneratorDlgTest : public EffectFixture {
protected:
    void SetUp() override
    {
        EffectFixture::SetUp();
        CGeneratorDialog::s_Opened = false;
        CDsp7Dialog::s_Opened = false;
        savedFps = TimeCodeFps;
        // The typed SMPTE length depends on the frame rate, so it is fixed at 25 here and the
        // saved rate is put back in TearDown.
        TimeCodeFps = 25;
    }
    void TearDown() override
    {
        TimeCodeFps = savedFps;
        gGeneratorSettings = GeneratorSettings{};
        gDsp7Settings = Dsp7Settings{};
        // Pending Qt events are delivered while the base fixture is still set up.
        QApplication::processEvents();
        EffectFixture::TearDown();
    }
    int32_t savedFps = 25;
};

TEST_F(GeneratorDlgTest, ANewProjectHoldsTheLimitedSquareWaveOfTheTypedLength)
{
    QString samples, ms;
    Script({[&](QWidget* w) {
        auto* dlg = Shown<CGeneratorDialog>(w);
        if (!dlg)
            return false;
        // Read before anything is typed, so this is the initial length: 441.000, with the dot
        // grouping thousands, is ten seconds at 44100 Hz.
        samples = dlg->GetDlgItemText(IDC_GEN_SAMPLES);
        // One second and no frames. Reading the milliseconds straight afterwards shows that typing
        // into one length field updates the others: 1.000 ms is a thousand, and the project gets 1
        // * 44100 samples.
        Type(dlg, IDC_GEN_SMPTE, "00:01:00");
        ms = dlg->GetDlgItemText(IDC_GEN_MS);
        qobject_cast<QAbstractButton*>(dlg->GetDlgItem(IDC_GEN_SQUARE))->click();
        qobject_cast<QAbstractButton*>(dlg->GetDlgItem(IDC_GEN_MONO))->click();
        // Half of 44100 is 22050, so 30000 cannot stand and 22049 is used. Level 0 is full scale,
        // hence the samples beyond 32760 expected below.
        Type(dlg, IDC_GEN_FREQ, "30000");
        Type(dlg, IDC_GEN_LEVEL, "0");
        Click(dlg, IDOK);
        return true;
    }});
    ui.QueueFileAnswer(folder + "Tone.rap");
    ProjektInfo* made = GeneratorCommand(nullptr);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(samples, "441.000");
    EXPECT_EQ(ms, "1.000 ms");
    EXPECT_EQ(made->pi_Length, 44100);
    EXPECT_EQ(made->pi_SampleRate, 44100);
    EXPECT_STREQ(made->pi_Name, "Tone.rap");
    // At 22049 Hz the square wave changes sign every sample, starting high.
    const Channel c = Read(made)[0];
    // Odd samples are negated, so one comparison checks both the size and the alternating sign.
    for (int i = 0; i < 100; ++i)
        ASSERT_GT(i % 2 ? -c[i] : c[i], 32760.0f) << i;
    // The window draws a zoomed-out project from its overview: it holds the wave's peaks.
    SampleInfo* overview = GetProjektSample(made, 0)->si_SubSample;
    ASSERT_NE(overview, nullptr);
    const Channel peaks = ReadChannel(overview);
    ASSERT_FALSE(peaks.empty());
    // The minimum is tested because a maximum would pass with a single filled entry; this way a
    // stretch of the overview left at zero fails.
    EXPECT_GT(*std::min_element(peaks.begin(), peaks.end()), 32000.0f);
}

// The format buttons' ids interleave (Mono 519, RAM 520, 16 Bit 521, 44.1 kHz 522, Stereo 523,
// ...): each group shows exactly its own choice, whichever the others are.
TEST_F(GeneratorDlgTest, EachFormatGroupShowsItsChoice)
{
    struct Case {
        int32_t channels, storage, resolution, rate;
        std::vector<int> checked;
    };
    const Case cases[] = {
        {2, 1, 16, 44100, {IDC_GEN_STEREO, IDC_GEN_RAM, IDC_GEN_16BIT, IDC_GEN_44K}},
        {1, 2, 24, 96000, {IDC_GEN_MONO, IDC_GEN_HD, IDC_GEN_FLOAT, IDC_GEN_96K}},
        {2, 2, 16, 48000, {IDC_GEN_STEREO, IDC_GEN_HD, IDC_GEN_16BIT, IDC_GEN_48K}},
    };
    for (const Case& c : cases) {
        // The choices go straight into the settings the dialog opens with, so the test covers only
        // how stored values reach the buttons.
        gGeneratorSettings.gs_Channels = c.channels;
        gGeneratorSettings.gs_Storage = c.storage;
        gGeneratorSettings.gs_Resolution = c.resolution;
        gGeneratorSettings.gs_Rate = c.rate;
        std::vector<int> checked;
        Script({[&](QWidget* w) {
            auto* dlg = Shown<CGeneratorDialog>(w);
            if (!dlg)
                return false;
            // The scan covers the whole id range, not just the expected buttons, so a second
            // button wrongly checked in a group shows up as an extra entry.
            for (int id = IDC_GEN_MONO; id <= IDC_GEN_96K; ++id)
                if (dlg->IsDlgButtonChecked(id))
                    checked.push_back(id);
            Click(dlg, IDCANCEL);
            return true;
        }});
        EXPECT_EQ(GeneratorCommand(nullptr), nullptr);
        // The cases list ids by group while the scan yields them in ascending order. The first
        // case, 523, 520, 521, 522, becomes 520 to 523 before the comparison.
        std::vector<int> wanted = c.checked;
        std::sort(wanted.begin(), wanted.end());
        EXPECT_EQ(checked, wanted) << c.channels << " " << c.storage << " " << c.resolution << " " << c.rate;
    }
}

TEST_F(GeneratorDlgTest, CancelInTheFileDialogCreatesNothing)
{
    Script({[&](QWidget* w) {
        auto* dlg = Shown<CGeneratorDialog>(w);
        if (!dlg)
            return false;
        Click(dlg, IDOK);
        return true;
    }});
    // An empty answer stands for Cancel. The generator dialog itself was left with OK, so the
    // command gets as far as asking for the file.
    ui.QueueFileAnswer(std::nullopt);
    EXPECT_EQ(GeneratorCommand(nullptr), nullptr);
    // The null result alone would not rule out a project already entered in the list, so the list
    // is checked as well.
    EXPECT_EQ(ListFirst<ProjektInfo>(&SysBase->sb_Projekts), nullptr);
}

TEST_F(GeneratorDlgTest, SilenceDialogOkMarksTheQuietStretch)
{
    ProjektInfo* p = Make("Quiet.RAP", Layout::Mono, 50000, 16);
    Channel c(50000);
    // Samples 20000 to 29999 are zero. Outside them every sample has magnitude 9000, so no other
    // stretch can count as quiet.
    for (int32_t j = 0; j < 50000; ++j)
        c[j] = j >= 20000 && j < 30000 ? 0.0f : (j % 2 ? 9000.0f : -9000.0f);
    Write(p, {c});
    SetRange(p, 0, 50000);
    Script({[&](QWidget* w) {
        auto* dlg = Shown<CRemoveSilenceDlg>(w);
        if (!dlg)
            return false;
        Click(dlg, IDOK);
        return true;
    }});
    EXPECT_EQ(RemoveSilence(p), 2);
    std::vector<std::string> names;
    for (PlayListEntry* m : ListItems<PlayListEntry>(p->pi_Markers))
        names.push_back(std::string(m->pl_Name) + "@" + std::to_string(m->pl_Left));
    // The start marker stands 1001 samples after the first zero sample, the end marker one after
    // the first loud sample at 30000. The comparison also fixes their order in the list.
    EXPECT_EQ(names, (std::vector<std::string>{"S@21001", "E@30001"}));
}

TEST_F(GeneratorDlgTest, Dsp7RefusesLinesItCannotRunAndFiltersTheRangeUndoably)
{
    ProjektInfo* p = Make("Dsp7.RAP", Layout::Mono, 5000, 16);
    Channel c(5000, 0.0f);
    // A single impulse inside the range makes the filter's delay and gain readable from one output
    // sample.
    c[1500] = 12000.0f;
    Write(p, {c});
    SetRange(p, 1000, 5000);
    bool stayed = false;
    Script({[&](QWidget* w) {
        auto* dlg = Shown<CDsp7Dialog>(w);
        if (!dlg)
            return false;
        Type(dlg, IDC_D7_LAST, "13");
        qobject_cast<QAbstractButton*>(dlg->GetDlgItem(IDOK))->click();
        // A close still waiting in the event queue would take effect here, so the visibility read
        // next is reliable. The same dialog then accepts 12.
        QApplication::processEvents();
        stayed = dlg->isVisible();
        Type(dlg, IDC_D7_LAST, "12");
        Click(dlg, IDOK);
        return true;
    }});
    ASSERT_EQ(RunDsp7(p), 1);
    EXPECT_TRUE(stayed);
    // The impulse returns 185 samples later at a twelfth of its height: 12000 / 12 = 1000.
    EXPECT_NEAR(Read(p)[0][1500 + 185], 1000.0f, 1.0f);
    ASSERT_EQ(UndoLastEdit(p), 1);
    // The whole channel is compared without tolerance, including the samples before the range.
    EXPECT_EQ(Read(p)[0], c);
}

} // namespace
