// The declipping dialog driven for real: the hidden boxes keep their values within range as
// they are typed, the clip level out of range falls back, and the menu's road repairs a
// clipped range, reports the count in the status bar and is undone.
#include "effects/ui/DeclipDlg.h"

#include "effects/Declip.h"
#include "effects/EffectLauncher.h"
#include "effects/tests/EffectFixture.h"
#include "effects/ui/EffectCommands.h"
#include "platform/testing/ui/DialogDriving.h"
#include "platform/testing/ui/ModalScript.h"
#include "store/WaveUndo.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

// Runs the declipping dialog once directly and once through the menu's launcher. Both ways work on
// the global gDeclipSettings, which the dialog fills from its boxes and which keeps its values
// after the dialog closes, even on Cancel. The fixture therefore sets it to defaults before and
// after a test. As the dialog is modal, the step that operates it is queued before the call, and
// the results are checked once the call returns.
class DeclipDlgTest : public EffectFixture {
protected:
    void SetUp() override
    {
        EffectFixture::SetUp();
        gDeclipSettings = DeclipSettings{};
        EffectCopyOptions = 0;
    }
    void TearDown() override
    {
        gDeclipSettings = DeclipSettings{};
        // Lets Qt deliver events still waiting from the closed dialog while the fixture's projects
        // exist.
        QApplication::processEvents();
        EffectFixture::TearDown();
    }
};

TEST_F(DeclipDlgTest, TypedValuesOutOfRangeFallBack)
{
    ProjektInfo* p = Make("Clip.RAP", Layout::Mono, 1000, 16);
    SetRange(p, 0, 1000);
    QString steady, minRun, level;
    Script({[&](QWidget* w) {
        CDeclipDialog* dlg = Shown<CDeclipDialog>(w);
        if (!dlg)
            return false;
        // These two boxes are hidden in normal use; they are shown first so that typing can reach
        // them.
        for (int id : {IDC_DCL_STEADY, IDC_DCL_MINRUN})
            dlg->ShowDlgItem(id, true);
        Type(dlg, IDC_DCL_STEADY, "19");
        steady = dlg->GetDlgItemText(IDC_DCL_STEADY);
        Type(dlg, IDC_DCL_MINRUN, "35");
        minRun = dlg->GetDlgItemText(IDC_DCL_MINRUN);
        Type(dlg, IDC_DCL_LEVEL, "-300");
        level = dlg->GetDlgItemText(IDC_DCL_LEVEL);
        // A valid level is typed last, so the checks after Cancel find -0.5 and not the fallback
        // of -0.1.
        Type(dlg, IDC_DCL_LEVEL, "-0.5");
        Click(dlg, IDCANCEL);
        return true;
    }});
    EXPECT_EQ(RunDeclipDialog(p, nullptr), 0);
    EXPECT_EQ(steady, "1");
    EXPECT_EQ(minRun, "2");
    EXPECT_EQ(level, "-0.100000");
    EXPECT_EQ(gDeclipSettings.ds_Steady, 1);
    EXPECT_EQ(gDeclipSettings.ds_MinRun, 2);
    EXPECT_DOUBLE_EQ(gDeclipSettings.ds_ClipLevel, -0.5);
    // The level is shown as the range's upper and lower line.
    EXPECT_EQ(p->pi_RangeInfo.ri_Top, static_cast<int32_t>(std::pow(10.0, -0.025) * 32767));
}

TEST_F(DeclipDlgTest, TheMenuRoadRepairsAClippedRangeAndUndoTakesItBack)
{
    const int32_t n = 400;
    ProjektInfo* p = Make("Clip.RAP", Layout::Mono, n, 16);
    Channel c(n, 0.0f);
    // A parabola with its peak of 34000 at frame 200, cut at 32767. Frames 198 to 202 are cut
    // (32800 at 198), frame 197 with 31300 is not, and from 11 frames off the peak the value is 0.
    for (int32_t j = 0; j < n; ++j)
        c[j] = static_cast<float>(std::min(32767.0, std::max(0.0, 34000.0 - 300.0 * (j - 200) * (j - 200))));
    Write(p, {c});
    SetRange(p, 0, n);
    Script({[&](QWidget* w) {
        CDeclipDialog* dlg = Shown<CDeclipDialog>(w);
        if (!dlg)
            return false;
        Click(dlg, IDOK);
        return true;
    }});
    ASSERT_EQ(ApplyFunction(p, EFFECT_DECLIP), 1);
    const Channel out = Read(p)[0];
    // The rebuilt peak no longer fits 16 bits, so the result is scaled by 32767 / 34000 * 0.999:
    // 34000 becomes about 32734 and the 32800 at frame 198 about 31579.
    EXPECT_NEAR(out[200], 34000.0 * 32767.0 / 34000.0 * 0.999, 2.01);
    EXPECT_NEAR(out[198], 32800.0 * 32767.0 / 34000.0 * 0.999, 2.01);
    // The five cut frames are adjacent and count as one clipping.
    EXPECT_EQ(ui.StatusText(2), "Clippings: 1");
    ASSERT_EQ(UndoLastEdit(p), 1);
    EXPECT_EQ(Read(p)[0], c);
}

} // namespace
