// The dehisser dialog driven offscreen as a user would: the correction and attenuation typed
// into their edits, the resolution chosen and OK pressed with the mouse; the effect launcher
// then processes the range, and undo gives the range back to the byte.
#include "spectral/ui/DehisserDlg.h"

#include "effects/EffectLauncher.h"
#include "effects/ui/EffectCommands.h"
#include "platform/testing/ui/ModalScript.h"
#include "spectral/Dehisser.h"
#include "spectral/FftFilter.h"
#include "spectral/SpectralParams.h"
#include "spectral/tests/SpectralTestSupport.h"
#include "spectral/ui/SpectralEffects.h"
#include "store/Settings.h"
#include "store/WaveUndo.h"
#include "store/testing/StoreFixture.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr int32_t kFrames = 44100;

class DehisserDlgTest : public StoreFixture {
protected:
    void SetUp() override
    {
        StoreFixture::SetUp();
        Settings.UndoFlags = 3;
        Settings.PhysicalUndoLevels = 100;
        FftEngine() = FftEngineControl{};
        RegisterSpectralEffects();
    }
    void TearDown() override
    {
        FreeFftFilterRt();
        EffectCopyOptions = 0;
        StoreFixture::TearDown();
    }
};

void Type(QWidget* edit, const char* text)
{
    auto* line = static_cast<QLineEdit*>(edit);
    line->setFocus();
    line->selectAll();
    QTest::keyClicks(line, QString::fromLatin1(text));
}

void Click(QWidget* w)
{
    QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
}

TEST_F(DehisserDlgTest, TypedSettingsAndOkProcessTheRangeWithUndo)
{
    ASSERT_TRUE(IsEffectAvailable(EFFECT_DEHISSER));
    ASSERT_EQ(FindEffectTypeByCommand(33322)->et_Code, EFFECT_DEHISSER);
    // Left: a 1 kHz tone over noise; right: the noise alone.
    ProjektInfo* p = MakeWave(kFrames, 2, [](int32_t i, int ch) {
        const double tone = ch == 0 ? 12000.0 * std::sin(2.0 * M_PI * 1000.0 * i / 44100.0) : 0.0;
        const uint32_t x = static_cast<uint32_t>(i) * 2654435761u + static_cast<uint32_t>(ch) * 97u;
        return static_cast<float>(std::lround(tone + static_cast<double>((x >> 16) % 81) - 40.0));
    });
    ASSERT_NE(p, nullptr);
    p->pi_RangeInfo.ri_Left = 0;
    p->pi_RangeInfo.ri_Right = kFrames;
    const std::vector<float> before = ReadSamples(ListFirst<SampleInfo>(&p->pi_Samples));

    int32_t peakBin = -1;
    int sliderAfterTyping = -1;
    Script({[&](QWidget* w) {
        auto* dlg = dynamic_cast<CDehisserDialog*>(w);
        if (!dlg || !dlg->isVisible() || !dlg->Graph())
            return false;
        Type(dlg->GetDlgItem(IDC_DH_ABSORPTION_EDIT), "100");
        sliderAfterTyping = static_cast<QAbstractSlider*>(dlg->GetDlgItem(IDC_DH_ABSORPTION))->value();
        Type(dlg->GetDlgItem(IDC_DH_MIX_EDIT), "12");
        Click(dlg->GetDlgItem(IDC_DH_RES_HIGH));
        // The range was analysed again at 4096 points: the spectrum peaks at the tone's bin.
        const SpectralParams& sp = WorkingSpectralParams;
        if (sp.s.CurvesValid && sp.s.ResolutionInUse == 4096) {
            const float* c = sp.s.Curves[kCurveStatic].SpectrumCurve;
            peakBin = static_cast<int32_t>(std::max_element(c + 1, c + 2048) - c);
        }
        dlg->Graph()->repaint();
        Click(dlg->GetDlgItem(IDOK));
        return true;
    }});
    ASSERT_EQ(ApplyFunction(p, EFFECT_DEHISSER), 1);

    EXPECT_EQ(sliderAfterTyping, 100);
    EXPECT_NEAR(peakBin, 1000.0 * 4096 / 44100, 1.0);
    EXPECT_EQ(DehisserSpectralParams.p.Vol, 100.0f);
    EXPECT_EQ(DehisserSpectralParams.p.Resolution, 4096);
    EXPECT_EQ(WorkingSpectralParams.p.Mix, 12.0f);
    // The noise alone came down by about the attenuation (12 dB: a factor of 0.25).
    const std::vector<float> after = ReadSamples(ListFirst<SampleInfo>(&p->pi_Samples));
    double in = 0, out = 0;
    for (int32_t i = 8192; i < kFrames - 8192; ++i) {
        in += double(before[static_cast<size_t>(2 * i + 1)]) * before[static_cast<size_t>(2 * i + 1)];
        out += double(after[static_cast<size_t>(2 * i + 1)]) * after[static_cast<size_t>(2 * i + 1)];
    }
    EXPECT_NEAR(std::sqrt(out / in), 0.25, 0.07);

    ASSERT_EQ(UndoLastEdit(p), 1);
    EXPECT_EQ(ReadSamples(ListFirst<SampleInfo>(&p->pi_Samples)), before);
}

TEST_F(DehisserDlgTest, CancelLeavesTheProjectAndKeepsTheSettings)
{
    ProjektInfo* p = MakeWave(kFrames, 1, [](int32_t i, int) { return static_cast<float>((i * 37) % 201 - 100); });
    ASSERT_NE(p, nullptr);
    p->pi_RangeInfo.ri_Left = 0;
    p->pi_RangeInfo.ri_Right = kFrames;
    const std::vector<float> before = ReadSamples(ListFirst<SampleInfo>(&p->pi_Samples));
    Script({[&](QWidget* w) {
        auto* dlg = dynamic_cast<CDehisserDialog*>(w);
        if (!dlg || !dlg->isVisible())
            return false;
        dlg->OnVScroll(SB_THUMBPOSITION, 42, static_cast<QAbstractSlider*>(dlg->GetDlgItem(IDC_DH_ABSORPTION)));
        EXPECT_EQ(dlg->GetDlgItemText(IDC_DH_ABSORPTION_EDIT), "42");
        Click(dlg->GetDlgItem(IDCANCEL));
        return true;
    }});
    EXPECT_EQ(ApplyFunction(p, EFFECT_DEHISSER), 0);
    EXPECT_EQ(ReadSamples(ListFirst<SampleInfo>(&p->pi_Samples)), before);
    EXPECT_EQ(DehisserSpectralParams.p.Vol, 42.0f);
}

} // namespace
