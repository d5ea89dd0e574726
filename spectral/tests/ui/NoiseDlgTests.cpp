// The noise removal and noise reduction dialogs driven offscreen as a user would: a noise
// sample named "NoiseSample" taken (or none), the settings chosen with the mouse and the
// keyboard, OK pressed; the launcher then processes the range, and undo gives it back to the
// byte. The noise reduction's blank entry refuses with its message and runs nothing; a preset
// with "Res" 1 checks "Niedrig"; the 8-bit refusal comes from the launcher.
#include "spectral/ui/NoiseReductionDlg.h"
#include "spectral/ui/NoiseRemovalDlg.h"

#include "effects/EffectLauncher.h"
#include "effects/ui/EffectCommands.h"
#include "platform/StringTable.h"
#include "platform/testing/ui/ModalScript.h"
#include "spectral/fft/FftFilter.h"
#include "spectral/noise/NoiseReduction.h"
#include "spectral/noise/NoiseRemoval.h"
#include "spectral/tests/SpectralTestSupport.h"
#include "spectral/tests/ui/DialogInput.h"
#include "spectral/ui/SpectralEffects.h"
#include "store/Lookup.h"
#include "store/Settings.h"
#include "store/WaveUndo.h"
#include "store/testing/StoreFixture.h"

#include <QAbstractSlider>
#include <QComboBox>
#include <QScrollBar>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

namespace {

// One second at 44.1 kHz, the rate that the tone in Noisy and the fit in NoiseLeft both reckon
// with.
constexpr int32_t kNoiseFrames = 44100;

// The dialogs write their choices into global parameters, so the fixture puts back the removal's
// saved values and resets the reduction's settings around each test. Otherwise the order of the
// tests would decide what a dialog shows when it opens.
class NoiseDlgTest : public StoreFixture {
protected:
    void SetUp() override
    {
        StoreFixture::SetUp();
        Settings.UndoFlags = 3;
        Settings.PhysicalUndoLevels = 100;
        FftEngine() = FftEngineControl{};
        for (const EffectRegistration& effect : SpectralEffects())
            RegisterEffect(effect);
        // Copied before anything is changed, so that TearDown can restore the values found here,
        // whatever the dialog and the run have made of them.
        savedParams = NoiseParams;
        savedState = NoiseState;
        NoiseRemovalFirstOpen = 1;
        ResetDenoiseSettings();
        // The text is registered by the test itself, so the check for the refusal message can
        // compare against a known string.
        RegisterString(207, "Es ist keine Rauschprobe selektiert!");
    }
    void TearDown() override
    {
        // The buffers of both effects are released while the store still exists; the base
        // fixture's TearDown comes last.
        FreeNoiseRtBuffers();
        FreeFftFilterRt();
        EffectCopyOptions = 0;
        NoiseParams = savedParams;
        NoiseState = savedState;
        ResetDenoiseSettings();
        StoreFixture::TearDown();
    }
    // A tone over white noise and the noise alone as "NoiseSample".
    ProjektInfo* Noisy(int channels)
    {
        // The fixed seed repeats the same noise on every run. Both waves draw from the one
        // generator, so the noise sample is a later stretch of the same kind of noise and not a
        // copy of what lies under the tone.
        std::mt19937 rng(3);
        std::normal_distribution<float> g(0.0f, 400.0f);
        // The channel number is ignored, but every call draws a new noise value: in stereo both
        // channels carry the same tone under different noise. Rounding keeps the samples whole
        // numbers.
        ProjektInfo* p = MakeWave(kNoiseFrames, channels, [&](int32_t i, int) {
            return std::round(6000.0f * std::sin(2.0f * 3.14159265f * 440.0f * i / 44100.0f) + g(rng));
        });
        // The sample is mono even when the wave to be treated is stereo, so the stereo tests also
        // cover that pairing.
        ProjektInfo* noise = MakeWave(30000, 1, [&](int32_t, int) { return std::round(g(rng)); });
        std::snprintf(noise->pi_Name, sizeof noise->pi_Name, "%s", "NoiseSample");
        // The first and last 1000 frames stay outside the range, which is therefore frames 1000 to
        // 43100.
        p->pi_RangeInfo.ri_Left = 1000;
        p->pi_RangeInfo.ri_Right = kNoiseFrames - 1000;
        return p;
    }
    NoiseRemovalParams savedParams{};
    NoiseRemovalState savedState{};
};

// What is left beside the tone (at the level the samples hold it).
double NoiseLeft(const std::vector<float>& v, int32_t from, int32_t to, int channels = 1)
{
    // A least-squares fit: a = sum(t * v) / sum(t * t) is the level at which the tone is present
    // in v, and the result is the RMS of v less that tone. With the tone at 0.9 of its level and
    // noise of 400, a is about 0.9 and the result about 400, so a slightly quieter tone does not
    // count as noise. A shift in phase does. `from` must lie below `to`.
    double tt = 0, tv = 0;
    for (int32_t i = from; i < to; ++i) {
        const double t = 6000.0 * std::sin(2.0 * M_PI * 440.0 * i / 44100.0);
        tt += t * t;
        // Takes the first channel of interleaved samples. i also sets the phase of the tone, so v
        // has to start at frame 0 of the wave and not at the start of the range.
        tv += t * v[size_t(i * channels)];
    }
    const double a = tv / tt;
    double e = 0;
    for (int32_t i = from; i < to; ++i) {
        const double t = a * 6000.0 * std::sin(2.0 * M_PI * 440.0 * i / 44100.0);
        e += (v[size_t(i * channels)] - t) * (v[size_t(i * channels)] - t);
    }
    return std::sqrt(e / (to - from));
}

TEST_F(NoiseDlgTest, RemovalWithNoiseSampleRemovesNoiseWithUndo)
{
    ASSERT_TRUE(IsEffectAvailable(EFFECT_NOISE_REMOVAL));
    ASSERT_EQ(FindEffectTypeByCommand(33309)->et_Code, EFFECT_NOISE_REMOVAL);
    ProjektInfo* p = Noisy(1);
    const std::vector<float> before = ReadSamples(ListFirst<SampleInfo>(&p->pi_Samples));
    bool withEnabled = false;
    QString strength;
    Script({[&](QWidget* w) {
        auto* dlg = dynamic_cast<CNoiseRemovalDialog*>(w);
        if (!dlg || !dlg->isVisible())
            return false;
        // Both are read before any click, as they show what the dialog chose by itself on finding
        // a project named "NoiseSample".
        withEnabled = dlg->GetDlgItem(IDC_NR_WITH)->isEnabled() && dlg->IsDlgButtonChecked(IDC_NR_WITH);
        // "Korrektur" in the middle: strength 5.
        dlg->OnVScroll(SB_THUMBPOSITION, 20, static_cast<QAbstractSlider*>(dlg->GetDlgItem(IDC_NR_STRENGTH)));
        strength = dlg->GetDlgItemText(IDC_NR_STRENGTH_EDIT);
        // "Rauschen (stark)" for "Musik".
        QComboBox* type = dlg->GetComboBox(IDC_NR_NOISE_TYPE);
        // As setCurrentIndex() does not emit activated(), the signal is sent by hand. Entry 4 is
        // then expected in NoiseState.FilterPrecision after the run.
        type->setCurrentIndex(4);
        emit type->activated(4);
        Click(dlg->GetDlgItem(IDOK));
        return true;
    }});
    ASSERT_EQ(ApplyFunction(p, EFFECT_NOISE_REMOVAL), 1);
    EXPECT_TRUE(withEnabled);
    EXPECT_EQ(strength, "5.000000");
    EXPECT_EQ(NoiseState.FilterPrecision, 4);
    EXPECT_EQ(NoiseParams.Attack, 45);
    // Mode 1 is the run with a noise sample; the test without one expects 2.
    EXPECT_EQ(NoiseRemovalMode, 1);
    EXPECT_EQ(NoiseBuffersReady, 0) << "the run frees the work buffers";
    const std::vector<float> after = ReadSamples(ListFirst<SampleInfo>(&p->pi_Samples));
    // The noise went in with a deviation of 400, so less than about 200 may be left. The window of
    // frames 8000 to 36100 keeps 7000 frames away from either end of the range, where untreated
    // frames or the start of the filter could disturb the measure.
    EXPECT_LT(NoiseLeft(after, 8000, kNoiseFrames - 8000), 0.5 * NoiseLeft(before, 8000, kNoiseFrames - 8000));
    ASSERT_EQ(UndoLastEdit(p), 1);
    EXPECT_EQ(ReadSamples(ListFirst<SampleInfo>(&p->pi_Samples)), before);
}

TEST_F(NoiseDlgTest, RemovalWithoutNoiseSampleUsesTheFixedLevel)
{
    ProjektInfo* p = Noisy(2);
    // No "NoiseSample": the other project has another name.
    ProjektInfo* noise = FindProjektByName("NoiseSample", LOOKUP_WAVE);
    ASSERT_NE(noise, nullptr);
    // Renaming is enough to hide the sample: the project still exists, but a search by name no
    // longer finds it.
    std::snprintf(noise->pi_Name, sizeof noise->pi_Name, "%s", "Something");
    bool withDisabled = false;
    Script({[&](QWidget* w) {
        auto* dlg = dynamic_cast<CNoiseRemovalDialog*>(w);
        if (!dlg || !dlg->isVisible())
            return false;
        withDisabled = !dlg->GetDlgItem(IDC_NR_WITH)->isEnabled() && dlg->IsDlgButtonChecked(IDC_NR_WITHOUT);
        // Without a sample the dialog's noise project is the project being treated.
        EXPECT_EQ(dlg->NoiseProject(), p);
        Click(dlg->GetDlgItem(IDOK));
        return true;
    }});
    ASSERT_EQ(ApplyFunction(p, EFFECT_NOISE_REMOVAL), 1);
    EXPECT_TRUE(withDisabled);
    EXPECT_EQ(NoiseRemovalMode, 2);
    // The same name in capitals is found at the next opening.
    std::snprintf(noise->pi_Name, sizeof noise->pi_Name, "%s", "NOISESAMPLE");
    // The name kept in the state is set along with the project's, so the result does not hang on
    // what the first run left there.
    std::snprintf(NoiseState.NoiseName, sizeof NoiseState.NoiseName, "%s", "NOISESAMPLE");
    Script({[&](QWidget* w) {
        auto* dlg = dynamic_cast<CNoiseRemovalDialog*>(w);
        if (!dlg || !dlg->isVisible())
            return false;
        EXPECT_EQ(dlg->NoiseProject(), noise);
        Click(dlg->GetDlgItem(IDCANCEL));
        return true;
    }});
    EXPECT_EQ(ApplyFunction(p, EFFECT_NOISE_REMOVAL), 0);
    EXPECT_EQ(NoiseBuffersReady, 0) << "cancel frees the work buffers";
}

TEST_F(NoiseDlgTest, RealTimeBufferSizeIsRaisedOnlyWhileTheDialogIsOpen)
{
    ProjektInfo* p = Noisy(1);
    // 4000 lies below the 8192 expected inside, so a raise can be seen at all.
    Settings.RealTimeBufferSize = 4000;
    int32_t inside = 0;
    Script({[&](QWidget* w) {
        auto* dlg = dynamic_cast<CNoiseRemovalDialog*>(w);
        if (!dlg || !dlg->isVisible())
            return false;
        // The value has to be caught while the dialog is open, because closing it puts the 4000
        // back.
        inside = Settings.RealTimeBufferSize;
        Click(dlg->GetDlgItem(IDCANCEL));
        return true;
    }});
    EXPECT_EQ(ApplyFunction(p, EFFECT_NOISE_REMOVAL), 0);
    EXPECT_EQ(inside, 8192);
    EXPECT_EQ(Settings.RealTimeBufferSize, 4000);
}

TEST_F(NoiseDlgTest, ReductionRunsWithUndoAndRefusesTheBlankEntry)
{
    ASSERT_TRUE(IsEffectAvailable(EFFECT_NOISE_REDUCTION));
    ASSERT_EQ(FindEffectTypeByCommand(33241)->et_Code, EFFECT_NOISE_REDUCTION);
    ProjektInfo* p = Noisy(2);
    const std::vector<float> before = ReadSamples(ListFirst<SampleInfo>(&p->pi_Samples));
    QString attenuation;
    int checkedPreset = -1;
    Script({[&](QWidget* w) {
        auto* dlg = dynamic_cast<NoiseReductionDlg*>(w);
        if (!dlg || !dlg->isVisible())
            return false;
        EXPECT_EQ(dlg->GetComboBox(IDC_DN_NOISE)->currentText(), "NoiseSample");
        Click(dlg->GetDlgItem(IDC_DN_PRESET_TEST));
        // Read at once, before the next click changes a setting away from the preset.
        checkedPreset = dlg->IsDlgButtonChecked(IDC_DN_PRESET_TEST);
        Click(dlg->GetDlgItem(IDC_DN_STREN_HIGH));
        // The strength button fills in this field, so the text is taken after that click and
        // before OK closes the dialog.
        attenuation = dlg->GetDlgItemText(IDC_DN_ATTEN_EDIT);
        Click(dlg->GetDlgItem(IDOK));
        return true;
    }});
    ASSERT_EQ(ApplyFunction(p, EFFECT_NOISE_REDUCTION), 1);
    EXPECT_EQ(checkedPreset, 1);
    EXPECT_EQ(attenuation, "9.000000");
    EXPECT_EQ(DenoiseSettings.Precision, 0);
    EXPECT_EQ(DenoiseSettings.N, 2048);
    // The profile belongs to one run and has to be gone after it, so that a later opening does not
    // start with the noise of an earlier sample.
    EXPECT_FALSE(ReductionProfile.present) << "the final run frees the profile";
    const std::vector<float> after = ReadSamples(ListFirst<SampleInfo>(&p->pi_Samples));
    // On a failure the texts the user interface has shown are printed, which tells a refused run
    // from one that changed nothing.
    EXPECT_NE(after, before) << ::testing::PrintToString(ui.Texts());
    ASSERT_EQ(UndoLastEdit(p), 1);
    EXPECT_EQ(ReadSamples(ListFirst<SampleInfo>(&p->pi_Samples)), before);

    // Without a noise sample the list offers only the blank entry: OK runs nothing.
    ProjektInfo* noise = FindProjektByName("NoiseSample", LOOKUP_WAVE);
    // After this `noise` points to a deleted project and must not be used again.
    DeleteProjekt(noise);
    // Clears what the first run has shown, so the message found below belongs to this opening.
    ui.ClearEvents();
    Script({[&](QWidget* w) {
        auto* dlg = dynamic_cast<NoiseReductionDlg*>(w);
        if (!dlg || !dlg->isVisible())
            return false;
        Click(dlg->GetDlgItem(IDOK));
        return true;
    }});
    EXPECT_EQ(ApplyFunction(p, EFFECT_NOISE_REDUCTION), 0);
    EXPECT_TRUE(ui.Shown("Es ist keine Rauschprobe selektiert!")) << ::testing::PrintToString(ui.Texts());
    EXPECT_EQ(ReadSamples(ListFirst<SampleInfo>(&p->pi_Samples)), before);
}

TEST_F(NoiseDlgTest, ReductionPresetWithResOneChecksNiedrig)
{
    ProjektInfo* p = Noisy(1);
    const std::string path = folder + "n.eff";
    std::FILE* f = std::fopen(path.c_str(), "w");
    // Each key has a check below: Res=1 selects the low button, Precision=2 the high precision
    // button, and StrengthFine=5 sets the bar.
    std::fputs("[Denoising]\nRes=1\nPrecision=2\nStren=1\nStrength=2\nStrengthFine=5\n", f);
    std::fclose(f);
    bool low = false, high = false;
    int fine = -1;
    Script({[&](QWidget* w) {
        auto* dlg = dynamic_cast<NoiseReductionDlg*>(w);
        if (!dlg || !dlg->isVisible())
            return false;
        // The widgets are read into locals right after loading, since they cannot be asked once
        // the dialog has closed.
        dlg->LoadPreset(path.c_str());
        low = dlg->IsDlgButtonChecked(IDC_DN_RES_LOW);
        high = dlg->IsDlgButtonChecked(IDC_DN_PREC_HIGH);
        fine = dlg->GetScrollBar(IDC_DN_FINE)->value();
        Click(dlg->GetDlgItem(IDCANCEL));
        return true;
    }});
    EXPECT_EQ(ApplyFunction(p, EFFECT_NOISE_REDUCTION), 0);
    EXPECT_TRUE(low);
    EXPECT_TRUE(high);
    EXPECT_EQ(DenoiseSettings.N, 2048);
    // The centre is 20, so fine 5 counts as 25, and on the inverted bar that is 40 - 25 = 15. Fine
    // 0 would stand at 20.
    EXPECT_EQ(fine, 40 - 25) << "the bar is inverted: fine 5 stands 5 above the centre";
}

TEST_F(NoiseDlgTest, EightBitProjectsAreRefusedBeforeTheDialog)
{
    // The braces set every field to zero, so those not assigned below have a defined value.
    NewProjektInfo r{};
    r.np_Length = 1000;
    r.np_Bits = 8;
    r.np_Flags = MEM_RAM;
    r.np_Count = 1;
    r.np_Name = "Eight.RAP";
    r.np_Directory = "/tmp";
    r.np_Kind = PK_WAVE;
    r.np_SampleRate = 44100;
    ProjektInfo* p = CreateProjekt(&r);
    ASSERT_NE(p, nullptr);
    // Sets an end to the range, so that the 8 bits and not a missing range are the ground for the
    // refusal.
    p->pi_RangeInfo.ri_Right = 500;
    // The refusal is a box of the launcher; a dialog would wait here for a script.
    for (int32_t type : {EFFECT_NOISE_REMOVAL, EFFECT_NOISE_REDUCTION}) {
        // Cleared for each effect; otherwise the box of the first refusal would satisfy the check
        // for the second.
        ui.ClearEvents();
        EXPECT_EQ(ApplyFunction(p, type), 0) << type;
        EXPECT_FALSE(ui.BoxTexts().empty()) << type;
    }
}

} // namespace
