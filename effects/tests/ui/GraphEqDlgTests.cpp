// The graphic equaliser dialog driven for real: typed values limited as the boxes limit them,
// a typed gain kept in tenths while its slider shows whole decibels, all gains at 0 closing
// like Cancel, the menu's road through the launcher with its undo, and the presets: saved into
// the preset folder, listed and chosen on the next opening, a damaged one refused whole.
#include "effects/ui/GraphEqDlg.h"

#include "effects/DynamicsPreset.h"
#include "effects/EffectLauncher.h"
#include "effects/EqEffect.h"
#include "effects/tests/EffectFixture.h"
#include "effects/ui/EffectCommands.h"
#include "effects/ui/EffectDialogHelp.h"
#include "engine/play/PlayControl.h"
#include "engine/play/PlayCycle.h"
#include "platform/StringTable.h"
#include "platform/testing/ui/DialogDriving.h"
#include "platform/testing/ui/ModalScript.h"
#include "store/OpenFiles.h"
#include "store/WaveUndo.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <numbers>

namespace {

// Each test builds a sine project, queues the steps that will operate the dialog, and then opens
// it either directly or through the launcher. The dialog returns 1 when there is something to
// filter and 0 otherwise, and leaves the equaliser's sections in a global. Values and the last
// preset are remembered in globals and static members between openings, so tests that open the
// dialog repeatedly depend on the order of their runs. The fixture clears that memory and the
// preset folder before each test.
class GraphEqDlgTest : public EffectFixture {
protected:
    void SetUp() override
    {
        EffectFixture::SetUp();
        saved = gEqParams;
        gEqParams = EqParams{};
        CGraphEqDialog::s_Opened = false;
        CGraphEqDialog::s_Presets = EqPresetMemory{};
        CGraphEqDialog::s_LastLoaded = EqPreset{};
        CGraphEqDialog::s_LastLoaded.ep_Bands = 5;
        EffectCopyOptions = 0;
        RegisterString(149, "Preset aus einem anderen Verzeichnis  (nicht aus dem \"FX\" Directory)");
        RegisterString(221, "Parameter vom Mixer oder vom Objekt-Editor ");
        // The preset list shows this text as its entry for unsaved values, and the preset test
        // compares against it.
        RegisterString(222, "Ungespeicherte Parameter");
        std::error_code ec;
        // A preset left by an earlier test would add an entry to the list and shift the indices.
        // With the error code, a folder that does not exist gives an empty loop instead of an
        // exception.
        for (const auto& e : std::filesystem::directory_iterator(EffectPresetFolder(), ec))
            std::filesystem::remove(e.path(), ec);
    }
    void TearDown() override
    {
        // Playback still running is stopped before the base fixture is torn down.
        if (EnginePlaying)
            StopPreviewPlay();
        PlayToggleState = 0;
        QApplication::processEvents();
        gEqParams = saved;
        EffectFixture::TearDown();
    }
    ProjektInfo* Sine(double f)
    {
        ProjektInfo* p = Make("Sine.RAP", Layout::Mono, 20000, 16);
        Channel c(20000);
        // A peak of 4000 leaves room for the largest boost used on it: +12 dB is a factor of about
        // 3.98, giving some 15900, well inside 16 bits.
        for (int i = 0; i < 20000; ++i)
            c[i] = static_cast<float>(std::round(4000.0 * std::sin(2.0 * std::numbers::pi * f * i / 44100.0)));
        Write(p, {c});
        SetRange(p, 0, 20000);
        return p;
    }
    EqParams saved;
};

TEST_F(GraphEqDlgTest, TypedValuesAreLimitedAndOkSetsUpTheEqualiser)
{
    ProjektInfo* p = Sine(1000.0);
    ASSERT_NE(p, nullptr);
    QString q1, freq2, gain3;
    int bar3 = -1;
    Script({[&](QWidget* w) {
        CGraphEqDialog* dlg = Shown<CGraphEqDialog>(w);
        if (!dlg)
            return false;
        // Zero is below the smallest Q and becomes 0.10; the 30000 typed next is above the highest
        // frequency and becomes 25000.0.
        Type(dlg, kGeqQEdit[0], "0");
        q1 = dlg->GetDlgItemText(kGeqQEdit[0]);
        Type(dlg, kGeqFreqEdit[1], "30000");
        freq2 = dlg->GetDlgItemText(kGeqFreqEdit[1]);
        Type(dlg, kGeqFreqEdit[2], "1234.5");
        Type(dlg, kGeqGainEdit[2], "3.7");
        gain3 = dlg->GetDlgItemText(kGeqGainEdit[2]);
        // The slider has 0 dB at 20, so 23 means +3 dB: the 3.7 is cut to whole decibels, not
        // rounded to 4. It is read here because the control exists only while the dialog is open.
        bar3 = InvertedSliderValue(kGeqGainSliderMax, dlg->GetScrollBar(kGeqGainBar[2])->value());
        Type(dlg, kGeqGainEdit[4], "-30");
        // The first band's slider two steps up: +2 dB.
        QScrollBar* bar = dlg->GetScrollBar(kGeqGainBar[0]);
        // The slider is inverted, with higher gains at lower raw values, so a subtracting step
        // raises the gain by 1 dB.
        bar->triggerAction(QAbstractSlider::SliderSingleStepSub);
        bar->triggerAction(QAbstractSlider::SliderSingleStepSub);
        Click(dlg, IDOK);
        return true;
    }});
    EXPECT_EQ(RunGraphEqDialog(p, nullptr), 1);
    EXPECT_EQ(q1, "0.10");
    EXPECT_EQ(freq2, "25000.0");
    EXPECT_EQ(gain3, "3.7");
    EXPECT_EQ(bar3, 23);
    // Only bands with a gain other than 0 become sections. Bands 1, 3 and 5 remain, so section 1
    // is the third band and section 2 the fifth; the second band's changed frequency has no effect
    // at 0 dB.
    ASSERT_EQ(gEqParams.ep_Count, 3);
    EXPECT_FLOAT_EQ(gEqParams.ep_Sections[0].es_Gain, 2.0f);
    EXPECT_FLOAT_EQ(gEqParams.ep_Sections[0].es_Width, 1000.0f);  // Q 0.1
    EXPECT_FLOAT_EQ(gEqParams.ep_Sections[1].es_Frequency, 1234.5f);
    EXPECT_FLOAT_EQ(gEqParams.ep_Sections[1].es_Gain, 3.7f);
    // The typed -30 was limited to -20, the lower end of the gain range.
    EXPECT_FLOAT_EQ(gEqParams.ep_Sections[2].es_Gain, -20.0f);
    EXPECT_FLOAT_EQ(gEqParams.ep_Sections[2].es_Width, 20000.0f);  // a cut is twice as wide

    // The next opening brings the values back (frequencies at whole hertz).
    QString again;
    Script({[&](QWidget* w) {
        CGraphEqDialog* dlg = Shown<CGraphEqDialog>(w);
        if (!dlg)
            return false;
        again = dlg->GetDlgItemText(kGeqGainEdit[2]) + " " + dlg->GetDlgItemText(kGeqFreqEdit[2]);
        Click(dlg, IDCANCEL);
        return true;
    }});
    EXPECT_EQ(RunGraphEqDialog(p, nullptr), 0);
    // The gain still has its tenth although the slider stood at 3 dB, so the remembered value does
    // not come from the slider. The frequency has lost its half hertz.
    EXPECT_EQ(again, "3.7 1234.0");
}

TEST_F(GraphEqDlgTest, AllGainsAtZeroCloseLikeCancel)
{
    ProjektInfo* p = Sine(1000.0);
    Script({[&](QWidget* w) {
        CGraphEqDialog* dlg = Shown<CGraphEqDialog>(w);
        if (!dlg)
            return false;
        Click(dlg, IDOK);
        return true;
    }});
    // The fixture's fresh parameters leave every gain at 0, so OK without typing returns the same
    // 0 as Cancel and the caller has nothing to apply.
    EXPECT_EQ(RunGraphEqDialog(p, nullptr), 0);
}

TEST_F(GraphEqDlgTest, TheMenuRoadFiltersTheRangeAndUndoTakesItBack)
{
    ProjektInfo* p = Sine(1000.0);
    const Model before = Read(p);
    Script({[&](QWidget* w) {
        CGraphEqDialog* dlg = Shown<CGraphEqDialog>(w);
        if (!dlg)
            return false;
        // Only the third band is raised. The full 12 dB are reached at a band's centre, so the
        // check relies on this band's initial frequency matching the 1000 Hz sine.
        Type(dlg, kGeqGainEdit[2], "12");
        Click(dlg, IDOK);
        return true;
    }});
    ASSERT_EQ(ApplyFunction(p, EFFECT_GRAPH_EQ), 1);
    const Model after = Read(p);
    double peak = 0.0;
    // Only the second half is measured, after the filter has settled. It still holds over 200
    // periods of about 44 samples, so the peak is well caught.
    for (int i = 10000; i < 20000; ++i)
        peak = std::max(peak, std::fabs(static_cast<double>(after[0][i])));
    // A quarter of a decibel either way allows peaks from about 15470 to 16390.
    EXPECT_NEAR(20.0 * std::log10(peak / 4000.0), 12.0, 0.25);
    ASSERT_EQ(UndoLastEdit(p), 1);
    // Exact equality demands the original samples back; filtering with the opposite gain would
    // leave rounding differences.
    EXPECT_EQ(Read(p), before);
}

TEST_F(GraphEqDlgTest, APresetSavedInThePresetFolderIsListedAndChosenNextTime)
{
    ProjektInfo* p = Sine(1000.0);
    // The name has no extension; the file checked after the dialog shows that saving adds .geq.
    const std::string path = EffectPresetFolder() + "bright";
    ui.QueueFileAnswer(path);
    Script({[&](QWidget* w) {
        CGraphEqDialog* dlg = Shown<CGraphEqDialog>(w);
        if (!dlg)
            return false;
        Type(dlg, kGeqGainEdit[4], "6");
        qobject_cast<QAbstractButton*>(dlg->GetDlgItem(IDC_GEQ_SAVE))->click();
        // Going back to 0 after saving makes the values differ from the preset, so this run ends
        // with 0 and the next opening starts on the unsaved entry instead of the preset.
        Type(dlg, kGeqGainEdit[4], "0");
        Click(dlg, IDOK);
        return true;
    }});
    EXPECT_EQ(RunGraphEqDialog(p, nullptr), 0);
    ASSERT_TRUE(std::filesystem::exists(path + ".geq"));

    // The list: the unsaved entry (the values of the last OK), then the preset; choosing it
    // loads its values and allows "Löschen".
    QStringList entries;
    QString gain5;
    bool deleteOn = false;
    Script({[&](QWidget* w) {
        CGraphEqDialog* dlg = Shown<CGraphEqDialog>(w);
        if (!dlg)
            return false;
        QComboBox* list = dlg->GetComboBox(IDC_GEQ_PRESETS);
        for (int i = 0; i < list->count(); ++i)
            entries << list->itemText(i);
        list->setCurrentIndex(1);
        // Setting the index from code does not emit activated, which Qt keeps for a user's choice,
        // so the test emits it to make the dialog load the preset. Index 1 is the preset, behind
        // the unsaved entry.
        emit list->activated(1);
        gain5 = dlg->GetDlgItemText(kGeqGainEdit[4]);
        deleteOn = dlg->GetDlgItem(IDC_GEQ_DELETE)->isEnabled();
        // With the preset's 6 dB in the fifth band there is now a gain to apply, so OK gives 1.
        Click(dlg, IDOK);
        return true;
    }});
    EXPECT_EQ(RunGraphEqDialog(p, nullptr), 1);
    EXPECT_EQ(entries, (QStringList{QString::fromUtf8("Ungespeicherte Parameter"), "bright"}));
    EXPECT_EQ(gain5, "6.0");
    EXPECT_TRUE(deleteOn);

    // Unchanged since it was loaded: the next opening applies the preset again.
    QString current, gainAgain;
    Script({[&](QWidget* w) {
        CGraphEqDialog* dlg = Shown<CGraphEqDialog>(w);
        if (!dlg)
            return false;
        // Both values are read before any control is touched, so they show what the opening itself
        // restored.
        current = dlg->GetComboBox(IDC_GEQ_PRESETS)->currentText();
        gainAgain = dlg->GetDlgItemText(kGeqGainEdit[4]);
        Click(dlg, IDCANCEL);
        return true;
    }});
    EXPECT_EQ(RunGraphEqDialog(p, nullptr), 0);
    EXPECT_EQ(current, "bright");
    EXPECT_EQ(gainAgain, "6.0");
}

TEST_F(GraphEqDlgTest, ADamagedPresetFromAnotherFolderIsRefusedWhole)
{
    ProjektInfo* p = Sine(1000.0);
    const std::string bad = folder + "bad.geq";
    // The first level is valid, but 99999 lies far above the 25000 Hz limit. The temporary stream
    // closes at the end of this statement, so the file is complete before the dialog reads it.
    std::ofstream(bad) << "[Graf-EQ]\nLevel_1=6\nFreq_2=99999\n";
    ui.QueueFileAnswer(bad);
    QString gain1;
    Script({[&](QWidget* w) {
        CGraphEqDialog* dlg = Shown<CGraphEqDialog>(w);
        if (!dlg)
            return false;
        qobject_cast<QAbstractButton*>(dlg->GetDlgItem(IDC_GEQ_LOAD))->click();
        gain1 = dlg->GetDlgItemText(kGeqGainEdit[0]);
        Click(dlg, IDCANCEL);
        return true;
    }});
    EXPECT_EQ(RunGraphEqDialog(p, nullptr), 0);
    // The valid 6 dB must not have reached the box: one bad value rejects the entire file, so no
    // mixture of old and loaded values remains.
    EXPECT_EQ(gain1, "0.0");
    EXPECT_TRUE(ui.Shown("Falsches Datei-Format!"));
}

} // namespace
