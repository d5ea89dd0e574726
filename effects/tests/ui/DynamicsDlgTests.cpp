// The dynamics dialog driven through the scripted modal steps: typed values limited as the
// boxes limit them, the sliders' laws, the type buttons, a preset picked from the list, the
// menu's road through the launcher with its undo, and the section mode editing a mixer section
// and its partner while Cancel puts both back.
#include "effects/ui/DynamicsDlg.h"

#include "effects/DynamicsEffect.h"
#include "effects/DynamicsPreset.h"
#include "effects/DynamicsProcess.h"
#include "effects/EffectLauncher.h"
#include "effects/SliderLaws.h"
#include "effects/tests/EffectFixture.h"
#include "effects/ui/EffectCommands.h"
#include "engine/mix/LevelFeed.h"
#include "engine/mix/MixRecords.h"
#include "platform/Files.h"
#include "platform/StringTable.h"
#include "platform/ui/Help.h"
#include "platform/ui/HelpWindow.h"
#include "platform/ui/Resources.h"
#include "platform/testing/ui/DialogDriving.h"
#include "platform/testing/ui/ModalScript.h"
#include "store/MixTypes.h"
#include "store/PlayList.h"
#include "store/WaveUndo.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QScrollBar>
#include <QTextBrowser>
#include <QTimer>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>

namespace {

// Exercises the dynamics dialog in its two modes. For a range it edits the global gDynamicsParams,
// which the effect then uses; for a mixer it writes straight into a section and its partner. A
// test queues its steps first, then calls the blocking function that opens the dialog: 1 comes
// back for OK, 0 for Cancel. Values that change again before the dialog closes are copied into
// captured locals on the way. Parameters, the dialog's static members and the preset folder
// outlive a dialog, so the fixture resets them for each test.
class DynamicsDlgTest : public EffectFixture {
protected:
    void SetUp() override
    {
        EffectFixture::SetUp();
        saved = gDynamicsParams;
        gDynamicsParams = DynamicsParams{};
        // Static members last as long as the process; without these resets the list entry chosen
        // in one test would be carried into the next.
        CCompressorDialog::s_FirstTime = true;
        CCompressorDialog::s_Unsaved = true;
        CCompressorDialog::s_PresetIndex = 0;
        // A preset folder of this test's own: tests in other processes use theirs.
        const char* xdg = std::getenv("XDG_CONFIG_HOME");
        // The value is copied into a string, because the pointer from getenv may no longer be
        // valid after setenv. The flag beside it tells an unset variable from one that is set but
        // empty.
        savedConfigHome = xdg ? xdg : "";
        hadConfigHome = xdg != nullptr;
        // Has to follow the base SetUp, which provides the folder, and come before
        // EffectPresetFolder is asked for its path.
        setenv("XDG_CONFIG_HOME", (folder + "/config").c_str(), 1);
        std::error_code ec;
        std::filesystem::remove_all(EffectPresetFolder(), ec);
        RegisterString(65420, "Ungespeicherte Parameter  (Offline Editing) ");
        RegisterString(65421, "Parameter vom Mixer oder vom Objekt-Editor ");
    }
    void TearDown() override
    {
        std::error_code ec;
        // Must run before the variable is restored: afterwards the path could lead to the user's
        // own presets, and those would be deleted. The error code keeps a missing folder from
        // throwing.
        std::filesystem::remove_all(EffectPresetFolder(), ec);
        if (hadConfigHome)
            setenv("XDG_CONFIG_HOME", savedConfigHome.c_str(), 1);
        else
            unsetenv("XDG_CONFIG_HOME");
        gDynamicsParams = saved;
        EffectFixture::TearDown();
    }
    DynamicsParams saved;
    std::string savedConfigHome;
    bool hadConfigHome = false;
};

TEST_F(DynamicsDlgTest, TypedValuesAndSlidersFollowTheirLimitsAndLaws)
{
    ProjektInfo* p = Make("Dyn.RAP", Layout::Mono, 1000, 16);
    ASSERT_NE(p, nullptr);
    SetRange(p, 0, 1000);
    float negative = 0, small = 0, top = 0, limiterRatioTop = 0;
    QString attackText;
    bool ratioOffForLimiter = false;
    Script({[&](QWidget* w) {
        CCompressorDialog* dlg = Shown<CCompressorDialog>(w);
        if (!dlg)
            return false;
        // A ratio of -5 is kept as typed, while 0.5 is raised to 1, so the lower limit does not
        // apply to negative ratios.
        Enter(dlg, IDC_DYN_RATIO, "-5");
        negative = gDynamicsParams.dp_Ratio;
        Enter(dlg, IDC_DYN_RATIO, "0.5");
        small = gDynamicsParams.dp_Ratio;
        // The threshold slider is inverted: its minimum position is the top end and stands for 0
        // dB.
        dlg->GetScrollBar(IDC_DYN_THRESHOLD_BAR)->triggerAction(QAbstractSlider::SliderToMinimum);
        top = gDynamicsParams.dp_Threshold;
        // The position is set first and the move triggered after it, so the handler finds the new
        // place. 200 steps short of the maximum read as 10.0 ms.
        dlg->GetScrollBar(IDC_DYN_ATTACK_BAR)->setSliderPosition(kDynTimeSliderMax - 200);
        dlg->GetScrollBar(IDC_DYN_ATTACK_BAR)->triggerAction(QAbstractSlider::SliderMove);
        // Taken before the limiter button is pressed, since that button sets an attack of its own.
        attackText = dlg->GetDlgItemText(IDC_DYN_ATTACK);
        qobject_cast<QAbstractButton*>(dlg->GetDlgItem(kDynTypeButtons[DYN_LIMITER]))->click();
        ratioOffForLimiter = !dlg->GetDlgItem(IDC_DYN_RATIO)->isEnabled();
        // The ratio box is disabled for the limiter, yet the slider still sets the value: its top
        // end gives 19.
        dlg->GetScrollBar(IDC_DYN_RATIO_BAR)->triggerAction(QAbstractSlider::SliderToMinimum);
        limiterRatioTop = gDynamicsParams.dp_Ratio;
        // Above the limit, so it is cut to 10000 ms.
        Enter(dlg, IDC_DYN_RELEASE, "20000");
        Click(dlg, IDOK);
        return true;
    }});
    EXPECT_EQ(RunDynamicsDialog(p, nullptr), 1);
    EXPECT_FLOAT_EQ(negative, -5.0f);
    EXPECT_FLOAT_EQ(small, 1.0f);
    EXPECT_FLOAT_EQ(top, 0.0f);
    EXPECT_EQ(attackText, "10.0");
    EXPECT_TRUE(ratioOffForLimiter);
    EXPECT_NEAR(limiterRatioTop, 19.0f, 1e-4f);
    EXPECT_EQ(gDynamicsParams.dp_Type, DYN_LIMITER);
    EXPECT_FLOAT_EQ(gDynamicsParams.dp_Release, 10000.0f);
    EXPECT_EQ(gDynamicsParams.dp_Reset, 1);
    EXPECT_EQ(gDynamicsParams.dp_Bypass, 0);
    // The limiter button's set: attack 2 ms, threshold -0.2 dB until the slider moved it.
    EXPECT_FLOAT_EQ(gDynamicsParams.dp_Attack, 2.0f);
}

// The distortion group's "Reset" shows inside the dialog, clear of the other controls, and
// takes the distortion back to level 0 at -20 dB.
TEST_F(DynamicsDlgTest, TheDistortionResetIsShownAndResets)
{
    ProjektInfo* p = Make("Dist.RAP", Layout::Mono, 1000, 16);
    ASSERT_NE(p, nullptr);
    SetRange(p, 0, 1000);
    // The flag for overlaps starts true because the loop joins its results with "and"; the other
    // two start false, so they fail if the step never runs.
    bool visible = false, clear = true, inside = false;
    float level = -1, threshold = 0;
    Script({[&](QWidget* w) {
        CCompressorDialog* dlg = Shown<CCompressorDialog>(w);
        if (!dlg)
            return false;
        // Moves both values away from 0 and -20, so the reset has something to change.
        Enter(dlg, IDC_DYN_DIST, "40");
        Enter(dlg, IDC_DYN_DIST_THRESHOLD, "-6");
        QWidget* reset = dlg->GetDlgItem(IDC_DYN_DIST_RESET);
        visible = reset->isVisible();
        // A widget's geometry is given in its parent's coordinates, which is what makes it
        // comparable with the dialog's own rectangle and with the neighbouring controls.
        inside = dlg->rect().contains(reset->geometry());
        for (int id : {IDC_DYN_DIST, IDC_DYN_DIST_BAR, IDC_DYN_DIST_THRESHOLD})
            clear = clear && !reset->geometry().intersects(dlg->GetDlgItem(id)->geometry());
        qobject_cast<QAbstractButton*>(reset)->click();
        // The button must act on the live parameters at once, so they are read before the dialog
        // closes.
        level = gDynamicsParams.dp_DistLevel;
        threshold = gDynamicsParams.dp_DistThreshold;
        Click(dlg, IDCANCEL);
        return true;
    }});
    RunDynamicsDialog(p, nullptr);
    EXPECT_TRUE(visible);
    EXPECT_TRUE(inside);
    EXPECT_TRUE(clear);
    EXPECT_EQ(level, 0);
    EXPECT_EQ(threshold, -20);
}

// The dialog offers only the type that lifts quiet passages; its "Hilfe" says so and what to set
// instead, on the page the button opens.
TEST_F(DynamicsDlgTest, TheHelpButtonOpensThePageThatSaysWhatTheCompressorDoesAndWhatToSet)
{
    // The page comes from the application's resources, so these must be loaded before the dialog
    // opens. Without a help page the test stops here.
    ASSERT_TRUE(InitResources());
    ASSERT_TRUE(HelpAvailable());
    ProjektInfo* p = Make("Help.RAP", Layout::Mono, 1000, 16);
    ASSERT_NE(p, nullptr);
    SetRange(p, 0, 1000);
    QString topic, text;
    // Two steps: the first presses the button and returns with the dialog still open, the second
    // finds the help window beside it, reads the page and then cancels the dialog.
    Script({[&](QWidget* w) {
                CCompressorDialog* dlg = Shown<CCompressorDialog>(w);
                if (!dlg)
                    return false;
                QWidget* help = dlg->GetDlgItem(IDC_DYN_HELP);
                if (!help || !help->isEnabled())
                    return false;
                qobject_cast<QAbstractButton*>(help)->click();
                return true;
            },
            [&](QWidget* w) {
                CHelpWindow* help = GetHelpWindow();
                if (!help || !help->isVisible())
                    return false;
                topic = help->CurrentTopic();
                text = help->Browser()->toPlainText();
                Click(static_cast<CDialog*>(w), IDCANCEL);
                return true;
            }});
    RunDynamicsDialog(p, nullptr);
    // The help window does not close with the dialog. Deleting it here keeps it out of later
    // tests, and deleting a null pointer does nothing.
    delete GetHelpWindow();
    EXPECT_EQ(topic.toStdString(), "dlg-effekte.html#dynamik");
    for (const char* says : {"Comp. Max.", "Der Kompressor hebt an, er senkt nicht ab.", "„Normalisiere Datei“",
                             "„Linear“", "um 3,5 dB lauter"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(says))) << says;
    EXPECT_FALSE(text.contains(QString::fromUtf8("*.dyn"))) << "the template hides the preset controls";
}

TEST_F(DynamicsDlgTest, APresetPickedFromTheListSetsTheValues)
{
    DynamicsParams preset;
    preset.dp_Type = DYN_COMPRESSOR;
    preset.dp_Threshold = -18.5f;
    preset.dp_Ratio = 3.0f;
    preset.dp_Attack = 5.0f;
    preset.dp_Release = 250.0f;
    preset.dp_Gate = -60;
    preset.dp_DistLevel = 0;
    preset.dp_DistThreshold = -30;
    // Written before the dialog opens, so that its list can contain the preset. SetUp removed the
    // folder, and the save must succeed all the same.
    ASSERT_EQ(SaveDynamicsPreset((EffectPresetFolder() + "Soft.dyn").c_str(), preset), 1);
    ProjektInfo* p = Make("Dyn.RAP", Layout::Mono, 1000, 16);
    ASSERT_NE(p, nullptr);
    QStringList entries;
    QString threshold;
    Script({[&](QWidget* w) {
        CCompressorDialog* dlg = Shown<CCompressorDialog>(w);
        if (!dlg)
            return false;
        QComboBox* list = dlg->GetComboBox(IDC_DYN_PRESETS);
        for (int i = 0; i < list->count(); ++i)
            entries << list->itemText(i);
        list->setCurrentIndex(list->findText("Soft"));
        // Qt emits activated for a choice made by the user, not for setCurrentIndex, so the test
        // emits it by hand to reach the dialog's handler.
        emit list->activated(list->currentIndex());
        threshold = dlg->GetDlgItemText(IDC_DYN_THRESHOLD);
        Click(dlg, IDOK);
        return true;
    }});
    EXPECT_EQ(RunDynamicsDialog(p, nullptr), 1);
    // Other tests running beside this one may have put presets of their own in the folder.
    ASSERT_GE(entries.size(), 2);
    // The first entry stands for unsaved parameters, so the presets follow from index 1 and at
    // least two entries are needed.
    EXPECT_EQ(entries[0], QString::fromUtf8("Ungespeicherte Parameter  (Offline Editing) "));
    EXPECT_TRUE(entries.contains("Soft"));
    EXPECT_EQ(threshold, "-18.5");
    // Compares the whole parameter set, so a field the dialog failed to take over from the preset
    // shows up even though only the threshold text was read.
    EXPECT_FALSE(DynamicsParamsChanged(gDynamicsParams, preset));
}

TEST_F(DynamicsDlgTest, SavedAndLoadedPresetsRoundTripAlsoFromAnotherFolder)
{
    RegisterString(149, "Preset aus einem anderen Verzeichnis  (nicht aus dem \"FX\" Directory)");
    ProjektInfo* p = Make("Dyn.RAP", Layout::Mono, 1000, 16);
    ASSERT_NE(p, nullptr);
    const std::string inFolder = EffectPresetFolder() + "Hard.dyn";
    const std::string elsewhere = folder + "/Other.txt";  // the extension becomes .dyn
    // The file dialogs take these answers in the order of the clicks: save inside the folder, save
    // elsewhere, load from the folder.
    ui.QueueFileAnswer(inFolder);
    ui.QueueFileAnswer(elsewhere);
    ui.QueueFileAnswer(inFolder);
    QString afterSave, afterOther, afterLoad;
    float loadedRatio = 0;
    Script({[&](QWidget* w) {
        CCompressorDialog* dlg = Shown<CCompressorDialog>(w);
        if (!dlg)
            return false;
        QComboBox* list = dlg->GetComboBox(IDC_DYN_PRESETS);
        // The expander with its gate at -55 goes into the first file. The next type button then
        // overwrites the live values, so finding the expander again proves that the load brought
        // them back.
        qobject_cast<QAbstractButton*>(dlg->GetDlgItem(kDynTypeButtons[DYN_EXPANDER]))->click();
        Enter(dlg, IDC_DYN_GATE, "-55");
        qobject_cast<QAbstractButton*>(dlg->GetDlgItem(IDC_DYN_SAVE))->click();
        afterSave = list->currentText();
        qobject_cast<QAbstractButton*>(dlg->GetDlgItem(kDynTypeButtons[DYN_COMP_MAX]))->click();
        qobject_cast<QAbstractButton*>(dlg->GetDlgItem(IDC_DYN_SAVE))->click();
        // A preset saved outside the folder has no entry under its own name, so the list shows the
        // general text for such files.
        afterOther = list->currentText();
        qobject_cast<QAbstractButton*>(dlg->GetDlgItem(IDC_DYN_LOAD))->click();
        afterLoad = list->currentText();
        loadedRatio = gDynamicsParams.dp_Ratio;
        Click(dlg, IDCANCEL);
        return true;
    }});
    EXPECT_EQ(RunDynamicsDialog(p, nullptr), 0);
    EXPECT_EQ(afterSave, "Hard");
    EXPECT_TRUE(afterOther.startsWith("Preset aus einem anderen Verzeichnis"));
    EXPECT_EQ(afterLoad, "Hard");
    // The ratio of 4 was never typed: it came with the expander button, went into the file and was
    // read back after the other type had replaced it.
    EXPECT_FLOAT_EQ(loadedRatio, 4.0f);
    EXPECT_EQ(gDynamicsParams.dp_Type, DYN_EXPANDER);
    EXPECT_EQ(gDynamicsParams.dp_Gate, -55);
    EXPECT_TRUE(std::filesystem::exists(folder + "/Other.dyn"));
    // Cancel kept the values for the next opening and freed the table.
    EXPECT_EQ(gDynamicsParams.dp_DistTable, nullptr);
}

// A preset that could not be written (a read-only disk) is told once and does not appear in
// the list as if it were there.
TEST_F(DynamicsDlgTest, APresetThatCouldNotBeWrittenIsToldAndNotListed)
{
    RegisterString(65720, "Die Datei\n%s\nkonnte nicht geschrieben werden (ist die Festplatte voll?).");
    ProjektInfo* p = Make("Dyn.RAP", Layout::Mono, 1000, 16);
    ASSERT_NE(p, nullptr);
    // SetUp removed the folder. It is made again, so that the save fails because of the read-only
    // mount and not because the folder is missing.
    std::filesystem::create_directories(EffectPresetFolder());
    std::string mount = EffectPresetFolder();
    // Cuts trailing slashes from the path: "/a/FX/" becomes "/a/FX".
    mount = mount.substr(0, mount.find_last_not_of('/') + 1);
    ui.QueueFileAnswer(EffectPresetFolder() + "Full.dyn");
    // findText gives -1 for a missing entry, so the start value of -2 shows that the step really
    // looked.
    int listed = -2;
    size_t boxesBefore = ui.BoxTexts().size();
    Script({[&](QWidget* w) {
        CCompressorDialog* dlg = Shown<CCompressorDialog>(w);
        if (!dlg)
            return false;
        // The mount is read-only just for this one click and is released before the step goes on,
        // so that nothing later is refused.
        FileSimulateReadOnlyMount(mount.c_str());
        qobject_cast<QAbstractButton*>(dlg->GetDlgItem(IDC_DYN_SAVE))->click();
        FileSimulateReadOnlyMount(nullptr);
        listed = dlg->GetComboBox(IDC_DYN_PRESETS)->findText("Full");
        Click(dlg, IDCANCEL);
        return true;
    }});
    EXPECT_EQ(RunDynamicsDialog(p, nullptr), 0);
    EXPECT_EQ(listed, -1);
    const auto boxes = ui.BoxTexts();
    // Exactly one box more than before: the failure is told, and told once.
    ASSERT_EQ(boxes.size(), boxesBefore + 1);
    EXPECT_NE(boxes.back().find("Full.dyn"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(EffectPresetFolder() + "Full.dyn"));
}

TEST_F(DynamicsDlgTest, TheMenuRoadCompressesTheRangeAndUndoTakesItBack)
{
    ProjektInfo* p = Make("Loud.RAP", Layout::Mono, 20000, 16);
    ASSERT_NE(p, nullptr);
    Write(p, {Channel(20000, 30000.0f)});
    SetRange(p, 0, 20000);
    const Model before = Read(p);
    Script({[&](QWidget* w) {
        CCompressorDialog* dlg = Shown<CCompressorDialog>(w);
        if (!dlg)
            return false;
        // The type button comes first because it sets a threshold of its own, which the typed -12
        // then replaces.
        qobject_cast<QAbstractButton*>(dlg->GetDlgItem(kDynTypeButtons[DYN_LIMITER]))->click();
        Enter(dlg, IDC_DYN_THRESHOLD, "-12");
        Click(dlg, IDOK);
        return true;
    }});
    ASSERT_EQ(ApplyFunction(p, EFFECT_DYNAMICS), 1);
    const Model after = Read(p);
    // Constant full-scale-ish material through a limiter sits at the threshold.
    EXPECT_NEAR(after[0][15000], 32767.0 * std::pow(10.0, -0.6), 40.0);
    ASSERT_EQ(UndoLastEdit(p), 1);
    EXPECT_EQ(Read(p), before);
}

TEST_F(DynamicsDlgTest, TheSectionModeEditsTheSectionAndItsPartnerAndCancelPutsThemBack)
{
    ProjektInfo* p = Make("Vip.RAP", Layout::Mono, 1000, 16);
    ASSERT_NE(p, nullptr);
    DynamicsSection section = DefaultObjectDynamics();
    DynamicsSection partner = DefaultObjectDynamics();
    // A plain copy to compare with later; a curve pointer in it would be shared, so it is never
    // freed.
    const DynamicsSection before = section;
    float during = 0, partnerDuring = 0;
    int32_t distDuring = 0;
    bool curveDuring = false, partnerOwnCurve = false, bypassOff = false;
    Script({[&](QWidget* w) {
        CCompressorDialog* dlg = Shown<CCompressorDialog>(w);
        if (!dlg)
            return false;
        // Bypass belongs to the range mode and is switched off for a section.
        bypassOff = !dlg->GetDlgItem(IDC_DYN_BYPASS)->isEnabled();
        Enter(dlg, IDC_DYN_THRESHOLD, "-30");
        // The mixer reads the sections while the dialog is open, so a typed value has to be in
        // both before the next step.
        during = section.ds_Thres;
        partnerDuring = partner.ds_Thres;
        Enter(dlg, IDC_DYN_DIST, "40");
        distDuring = partner.ds_Distortion;
        curveDuring = section.ds_DistCurve != nullptr;
        // Each section needs a curve of its own: with one shared between them, freeing the second
        // would release the same memory again.
        partnerOwnCurve = partner.ds_DistCurve && partner.ds_DistCurve != section.ds_DistCurve;
        Click(dlg, IDCANCEL);
        return true;
    }});
    EXPECT_EQ(EditMixerDynamics(p, &section, &partner), 0);
    EXPECT_TRUE(bypassOff);
    EXPECT_FLOAT_EQ(during, -30.0f);
    EXPECT_FLOAT_EQ(partnerDuring, -30.0f);
    EXPECT_EQ(distDuring, 40);
    EXPECT_TRUE(curveDuring);
    EXPECT_TRUE(partnerOwnCurve);
    EXPECT_FLOAT_EQ(section.ds_Thres, before.ds_Thres);
    EXPECT_FLOAT_EQ(partner.ds_Thres, before.ds_Thres);
    EXPECT_EQ(section.ds_Distortion, before.ds_Distortion);
    // Cancel restores the old values and also releases the curves made while editing.
    EXPECT_EQ(section.ds_DistCurve, nullptr);
    EXPECT_EQ(partner.ds_DistCurve, nullptr);
    // The checks above do not end the test when they fail, so these calls still run and release a
    // curve that Cancel left behind.
    FreeDistortionCurve(&section);
    FreeDistortionCurve(&partner);
}

// The three level displays during a test: a steady signal through the test's processing
// (linear ratio) reads its level in the input display (the record's values over 32768, float
// values as they are), the 16-bit output's level in the output display, and a gain of 0 dB.
TEST_F(DynamicsDlgTest, TheLevelDisplaysShowTheTestBuffersLevels)
{
    struct Case {
        int bits;
        float value;
        const char* in;
        const char* out;
    };
    // Levels are 20 * log10 of the share of full scale: 16384 / 32768 = 0.5 gives -6.0 dB and 328
    // / 32768, about 0.01, gives -40.0 dB. Silence has no logarithm and is shown as -100 dB.
    const Case cases[] = {
        {16, 0.0f, "-100.0 dB", "-100.0 dB"},
        {16, 32767.0f, "0.0 dB", "0.0 dB"},
        {16, -32768.0f, "0.0 dB", "0.0 dB"}, // the output clamps to -32767
        {16, 16384.0f, "-6.0 dB", "-6.0 dB"},
        {16, 328.0f, "-40.0 dB", "-40.0 dB"},
        {32, 0.0f, "-100.0 dB", "-100.0 dB"},
        {32, 1.0f, "0.0 dB", "0.0 dB"},
        {32, -0.5f, "-6.0 dB", "-6.0 dB"},
        {32, 0.001f, "-60.0 dB", "-60.2 dB"}, // 32.767 leaves the test as 32
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bits << " bits, " << c.value);
        ProjektInfo* p = Make(c.bits == 32 ? "Lvl32.RAP" : "Lvl16.RAP", Layout::Mono, 4000, c.bits);
        ASSERT_NE(p, nullptr);
        Write(p, Model{Channel(4000, c.value)});
        QString before, in, out, gain;
        // Declared inside the loop, so a step that fails leaves empty texts and not those of the
        // previous case.
        Script({[&](QWidget* w) {
            CCompressorDialog* dlg = Shown<CCompressorDialog>(w);
            if (!dlg)
                return false;
            before = dlg->GetDlgItemText(IDC_DYN_LEVEL_IN);
            // With the linear type the output follows the input, which is why the gain is expected
            // at 0 dB.
            qobject_cast<QAbstractButton*>(dlg->GetDlgItem(IDC_DYN_LINEAR))->click();
            // One test buffer, as the test's fill hook hands it over.
            gDynamicsParams.dp_Reset = 1;
            // 2048 of the record's 4000 frames, so the read stays inside it and the buffer is
            // filled with signal throughout.
            std::vector<int16_t> buffer(2048);
            DynamicsProcess(gDynamicsParams, Chans(p)[0], nullptr, 0, 2048, 0, buffer.data(), 44100.0);
            // Called directly after the buffer was processed, so the texts show its levels without
            // waiting for a refresh.
            dlg->UpdateLevelDisplays();
            in = dlg->GetDlgItemText(IDC_DYN_LEVEL_IN);
            out = dlg->GetDlgItemText(IDC_DYN_LEVEL_OUT);
            gain = dlg->GetDlgItemText(IDC_DYN_LEVEL_GAIN);
            Click(dlg, IDCANCEL);
            return true;
        }});
        EXPECT_EQ(RunDynamicsDialog(p, nullptr), 0);
        EXPECT_EQ(before, "-100.0 dB") << "the displays open at -100 dB";
        EXPECT_EQ(in, c.in);
        EXPECT_EQ(out, c.out);
        EXPECT_EQ(gain, "0.0 dB");
        // The loop makes a new project for each case, and names repeat for the same bit width, so
        // the old one is removed first.
        DeleteProjekt(p);
    }
}

// In section mode the dialog switches the section's meter on, shows the gain the mixer's
// kernel applied, and gives the flag back at the end.
TEST_F(DynamicsDlgTest, TheSectionModeShowsTheMixersGain)
{
    ProjektInfo* p = Make("Vip.RAP", Layout::Mono, 1000, 16);
    ASSERT_NE(p, nullptr);
    DynamicsSection section = DefaultObjectDynamics();
    DynamicsSection partner = DefaultObjectDynamics();
    int32_t flagDuring = 0;
    QString gain;
    Script({[&](QWidget* w) {
        CCompressorDialog* dlg = Shown<CCompressorDialog>(w);
        if (!dlg)
            return false;
        // The flag asks the mixer to measure this section. It has to be on while the dialog is
        // open and is read here because closing clears it.
        flagDuring = section.ds_MeterFlag;
        // What the section's kernel leaves after a mix buffer: its mean gain.
        MixLevelFeed.lf_DynamicsSection = &section;
        // The feed names the section its gain belongs to, set just above. A factor of 0.5 is 20 *
        // log10(0.5), so the display must read -6.0 dB.
        MixLevelFeed.lf_DynamicsGain = 0.5;
        dlg->UpdateLevelDisplays();
        gain = dlg->GetDlgItemText(IDC_DYN_LEVEL_GAIN);
        Click(dlg, IDOK);
        return true;
    }});
    // Closed with OK this time: the edited values stay, but the meter flags must go back to 0 all
    // the same.
    EXPECT_EQ(EditMixerDynamics(p, &section, &partner), 1);
    EXPECT_EQ(flagDuring, 1);
    EXPECT_EQ(gain, "-6.0 dB");
    EXPECT_EQ(section.ds_MeterFlag, 0);
    EXPECT_EQ(partner.ds_MeterFlag, 0);
    FreeDistortionCurve(&section);
    FreeDistortionCurve(&partner);
}

} // namespace
