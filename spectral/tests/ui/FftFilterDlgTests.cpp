// The FFT filter dialog driven offscreen as a user would: a curve drawn with the mouse on the
// graph, the advanced settings window opened and typed into, OK pressed; the launcher filters the
// range and undo gives it back. The next opening brings the drawn curve back from the state
// files, a damaged state file is refused with a box, and the zoom buttons and axis choices
// keep to their rules.
#include "spectral/ui/FftFilterDlg.h"

#include "effects/EffectLauncher.h"
#include "effects/ui/EffectCommands.h"
#include "platform/testing/ui/ModalScript.h"
#include "spectral/fft/FftFilter.h"
#include "spectral/fft/FftFilterEffect.h"
#include "spectral/SpectralParams.h"
#include "spectral/tests/SpectralTestSupport.h"
#include "spectral/tests/ui/DialogInput.h"
#include "spectral/ui/SpectralEffects.h"
#include "spectral/ui/SpectralGraph.h"
#include "spectral/ui/SpectralSettingsDlg.h"
#include "store/Settings.h"
#include "store/WaveUndo.h"
#include "store/testing/StoreFixture.h"

#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <vector>

namespace {

// 3 * 44100 is 132300 frames, three seconds at 44.1 kHz.
constexpr int32_t kFilterFrames = 3 * 44100;

// The effect settings, the working curves and the state files outlive a single dialog, so each
// test clears them before and after itself. Without that, a curve drawn in one test would turn up
// in the first opening of the next, where the defaults are expected.
class FftFilterDlgTest : public StoreFixture {
protected:
    void SetUp() override
    {
        // The base fixture comes first here and last in TearDown, so the store is there while the
        // settings are changed and while the filter's buffers are given back.
        StoreFixture::SetUp();
        Settings.UndoFlags = 3;
        Settings.PhysicalUndoLevels = 100;
        FftEngine() = FftEngineControl{};
        for (const EffectRegistration& effect : SpectralEffects())
            RegisterEffect(effect);
        // The remembered openings and the files on disk go together: both have to be gone for the
        // next opening to start from defaults and flat curves.
        ForgetFftFilterOpenings();
        RemoveState();
    }
    void TearDown() override
    {
        FreeFftFilterRt();
        EffectCopyOptions = 0;
        RemoveState();
        StoreFixture::TearDown();
    }
    static void RemoveState()
    {
        // The overloads with an error_code report a missing file through ec instead of throwing,
        // so this also works when no dialog has written anything yet. The state is a pair of
        // files, the path itself and the same path with "x" added.
        std::error_code ec;
        std::filesystem::remove(FftFilterStatePath(), ec);
        std::filesystem::remove(FftFilterStatePath() + "x", ec);
    }
    static ProjektInfo* Noise()
    {
        ProjektInfo* p = MakeWave(kFilterFrames, 2, [](int32_t i, int ch) {
            // A multiplicative hash stands in for a random generator, so every run gets the same
            // samples. The unsigned product wraps by rule; the shifted value modulo 8001 is 0 to
            // 8000, and less 4000 it is -4000 to 4000. Frame 0 gives -4000 on channel 0 and, from
            // 40503 >> 12 = 9, -3991 on channel 1; frame 1 gives 3975 on channel 0.
            const uint32_t x = static_cast<uint32_t>(i) * 2654435761u + static_cast<uint32_t>(ch) * 40503u;
            return static_cast<float>(static_cast<int32_t>((x >> 12) % 8001) - 4000);
        });
        // The range covers the whole wave, so the filter has every frame to work on.
        p->pi_RangeInfo.ri_Left = 0;
        p->pi_RangeInfo.ri_Right = kFilterFrames;
        return p;
    }
};


void Mouse(QWidget* w, QEvent::Type type, QPoint at, Qt::MouseButtons held)
{
    // `held` is the button state after the event: left for a press or a move, none for the
    // release. sendEvent delivers before it returns, so a caller can read the graph's curve
    // straight afterwards without running an event loop.
    QMouseEvent e(type, QPointF(at), w->mapToGlobal(QPointF(at)), Qt::LeftButton, held, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

// A stroke with the left button held from the first point to the last.
void Drag(QWidget* w, const std::vector<QPoint>& points)
{
    // `points` must not be empty, as front() and back() are taken unchecked. A single point gives
    // a press and a release with no move between them.
    Mouse(w, QEvent::MouseButtonPress, points.front(), Qt::LeftButton);
    for (size_t i = 1; i < points.size(); ++i)
        Mouse(w, QEvent::MouseMove, points[i], Qt::LeftButton);
    Mouse(w, QEvent::MouseButtonRelease, points.back(), Qt::NoButton);
}

int32_t BinUnder(const SpectralGraph* g, int x)
{
    // The cast drops the fraction, so an x between two bins gives the lower one. The answer
    // belongs to the view of this moment; after a zoom or a change of resolution the same x can
    // mean another bin.
    return static_cast<int32_t>(SpectralGraphAxis(g->View()).BinAtX(x));
}

TEST_F(FftFilterDlgTest, DrawnCurveTypedSettingsOkUndoAndTheNextOpening)
{
    ASSERT_TRUE(IsEffectAvailable(EFFECT_FFT_FILTER));
    ASSERT_EQ(FindEffectTypeByCommand(226)->et_Code, EFFECT_FFT_FILTER);
    ProjektInfo* p = Noise();
    ASSERT_NE(p, nullptr);
    const std::vector<float> before = ReadSamples(ListFirst<SampleInfo>(&p->pi_Samples));

    // These are filled inside the script and compared after ApplyFunction has returned, when the
    // dialog is closed. strokeBin serves again in the second opening, to look at the same place of
    // the curve.
    int32_t strokeBin = -1;
    float drawnGain = 0.0f;
    int stripWidth = -1;
    Script({[&](QWidget* w) {
        auto* dlg = dynamic_cast<FftFilterDlg*>(w);
        if (!dlg || !dlg->isVisible() || !dlg->Graph())
            return false;
        // A reference, not a copy: later reads through sp see what the strokes and the settings
        // window have changed meanwhile.
        const SpectralParams& sp = WorkingSpectralParams;
        // First opening: the defaults and flat curves.
        EXPECT_EQ(sp.p.Resolution, 2048);
        EXPECT_EQ(sp.p.Freq_lin_vs_log, 2);
        EXPECT_EQ(sp.p.dB_lin_vs_log, 2);
        EXPECT_EQ(sp.p.Notes_vs_kHz, 1);
        EXPECT_EQ(sp.p.Edit_Mode, 2);
        EXPECT_EQ(sp.s.CurvesValid, 1);
        EXPECT_EQ(sp.s.Curves[0].FilterCurve[100], 1.0f);
        EXPECT_GT(sp.s.Curves[0].SpectrumCurve[100], 1.0f);  // analysed
        // A stroke across the middle of the graph, at the height of -12 dB.
        SpectralGraph* g = dlg->Graph();
        const FilterScale f = SpectralGraphFilterScale(g->View());
        // Rows count downwards, so a negative level adds pixels: at 2 pixels per dB, -12 dB lies
        // 24 rows below the 0 dB row. Rounding to a whole row moves the drawn level slightly,
        // which the tolerance in the check after the run allows for.
        const int y = static_cast<int>(std::lround(f.y0 + 12.0 * f.pixelsPerDb));
        const GraphRect r = g->View().gv_Rect;
        const int x0 = r.left + r.Width() / 2, x1 = x0 + 60;
        // The moves jump from x0 + 1 to x0 + 30 and on to x0 + 60. The bin checked below lies
        // under x0 + 15, where no event landed, so its gain shows that the graph fills in the
        // stroke between two mouse positions.
        Drag(g, {{x0, y}, {x0 + 1, y}, {x0 + 30, y}, {x1, y}});
        stripWidth = g->LastStripWidth();
        strokeBin = BinUnder(g, x0 + 15);
        drawnGain = sp.s.Curves[0].FilterCurve[strokeBin];
        // The advanced settings: typed limits and a new resolution, analysed again.
        Click(dlg->GetDlgItem(IDC_FF_SETTINGS));
        FftSpectralSettingsDlg* s = dlg->SettingsWindow();
        EXPECT_NE(s, nullptr);
        // The ASSERT macros return without a value and so cannot stand in a lambda that returns
        // bool; the null case needs its own way out before s is used.
        if (!s)
            return true;
        // OK stays disabled while the settings window is open and comes back once Escape has
        // closed it, so the dialog cannot be confirmed in between.
        EXPECT_FALSE(dlg->GetDlgItem(IDOK)->isEnabled());
        // Type sends the digits one by one, and the field is read after the last key: 250 has
        // become 200 by then, and likewise -300 becomes -200 below.
        Type(s->GetDlgItem(IDC_SS_MAX_RANGE), "250");
        EXPECT_EQ(s->GetDlgItemText(IDC_SS_MAX_RANGE), "200");
        Type(s->GetDlgItem(IDC_SS_THRESHOLD), "-300");
        EXPECT_EQ(s->GetDlgItemText(IDC_SS_THRESHOLD), "-200");
        QComboBox* res = s->GetComboBox(IDC_SS_RESOLUTION);
        res->setCurrentIndex(5);
        // Qt emits activated() for a choice by the user and not for setCurrentIndex(), so the test
        // has to emit it for a handler on that signal to run.
        emit res->activated(5);
        EXPECT_EQ(sp.p.Resolution, 8192);
        EXPECT_EQ(sp.s.ResolutionInUse, 8192);
        EXPECT_GT(sp.s.Curves[2].SpectrumCurve[400], 1.0f);  // the end set analysed anew
        Click(s->GetDlgItem(IDC_SS_NOISE));  // nothing changed: no new analysis needed
        // The resolution is set back before OK because strokeBin was taken at the earlier one. At
        // another resolution the same bin number would mean another frequency, and the comparison
        // in the second opening would look at the wrong place.
        res->setCurrentIndex(3);
        emit res->activated(3);
        QTest::keyClick(s, Qt::Key_Escape);
        // From here on s must not be used, as the window it pointed to is closed and the dialog no
        // longer holds it.
        EXPECT_EQ(dlg->SettingsWindow(), nullptr);
        EXPECT_TRUE(dlg->GetDlgItem(IDOK)->isEnabled());
        Click(dlg->GetDlgItem(IDOK));
        return true;
    }});
    ASSERT_EQ(ApplyFunction(p, EFFECT_FFT_FILTER), 1);
    // -12 dB is a gain of about 0.251; half a decibel either way accepts roughly 0.237 to 0.266.
    EXPECT_NEAR(20.0 * std::log10(drawnGain), -12.0, 0.5);
    EXPECT_GT(stripWidth, 0);
    // The limits typed into the window are looked up in the effect's own parameters, not in the
    // working set, so this shows that they were carried over.
    EXPECT_EQ(FftFilterSpectralParams.p.Max_Range, 200);
    EXPECT_EQ(FftFilterSpectralParams.p.Threshold, -200);
    const std::vector<float> after = ReadSamples(ListFirst<SampleInfo>(&p->pi_Samples));
    EXPECT_NE(after, before);
    ASSERT_EQ(UndoLastEdit(p), 1);
    // The samples are compared for exact equality, so undo has to bring back the old data and not
    // an approximation of it.
    EXPECT_EQ(ReadSamples(ListFirst<SampleInfo>(&p->pi_Samples)), before);

    // The second opening reads the state files: the drawn curve is back; Abbruch leaves the range.
    float back = 0.0f;
    Script({[&](QWidget* w) {
        auto* dlg = dynamic_cast<FftFilterDlg*>(w);
        if (!dlg || !dlg->isVisible())
            return false;
        // Read while the dialog is open, since the working parameters are what it has just loaded.
        // Cancelling then makes ApplyFunction return 0, against 1 for a run.
        back = WorkingSpectralParams.s.Curves[0].FilterCurve[strokeBin];
        Click(dlg->GetDlgItem(IDCANCEL));
        return true;
    }});
    EXPECT_EQ(ApplyFunction(p, EFFECT_FFT_FILTER), 0);
    EXPECT_FLOAT_EQ(back, drawnGain);
    EXPECT_EQ(ReadSamples(ListFirst<SampleInfo>(&p->pi_Samples)), before);
}

TEST_F(FftFilterDlgTest, DamagedStateFileIsRefusedWithABox)
{
    ProjektInfo* p = Noise();
    // The first opening writes the state files at its close.
    Script({[&](QWidget* w) {
        auto* dlg = dynamic_cast<FftFilterDlg*>(w);
        if (!dlg || !dlg->isVisible())
            return false;
        Click(dlg->GetDlgItem(IDCANCEL));
        return true;
    }});
    EXPECT_EQ(ApplyFunction(p, EFFECT_FFT_FILTER), 0);
    // resize_file throws on a missing file, so its existence is asserted first.
    ASSERT_TRUE(std::filesystem::exists(FftFilterStatePath() + "x"));
    // Cutting the file to 100 bytes leaves it in place but too short, which is a different case
    // from no file at all.
    std::filesystem::resize_file(FftFilterStatePath() + "x", 100);
    // Counted after the first opening, so that a higher number later can come only from the second
    // one.
    const size_t events = ui.Events().size();
    float gain = 0.0f;
    Script({[&](QWidget* w) {
        auto* dlg = dynamic_cast<FftFilterDlg*>(w);
        if (!dlg || !dlg->isVisible())
            return false;
        gain = WorkingSpectralParams.s.Curves[0].FilterCurve[50];
        Click(dlg->GetDlgItem(IDCANCEL));
        return true;
    }});
    EXPECT_EQ(ApplyFunction(p, EFFECT_FFT_FILTER), 0);
    EXPECT_GT(ui.Events().size(), events);
    // Gain 1.0 is the flat curve: nothing of the cut file has reached the filter. The variable
    // started at 0, so a script that did not run would fail here too.
    EXPECT_EQ(gain, 1.0f);
}

TEST_F(FftFilterDlgTest, ZoomStepsAxesAndWhatIsDrawn)
{
    ProjektInfo* p = Noise();
    Script({[&](QWidget* w) {
        auto* dlg = dynamic_cast<FftFilterDlg*>(w);
        if (!dlg || !dlg->isVisible() || !dlg->Graph())
            return false;
        SpectralFilterParams& sp = WorkingSpectralParams.p;
        dlg->Graph()->repaint();
        // Eleven clicks raise the step from 0 to 11 with Zoomx at 1000, and one click more brings
        // it to 10, not 12. The fourteen clicks outwards are more than the ten steps left, which
        // shows that the step stops at 0.
        for (int i = 0; i < 11; ++i)
            Click(dlg->GetDlgItem(IDC_FF_ZOOM_IN));
        EXPECT_EQ(dlg->Zoom().zs_Step, 11.0f);
        EXPECT_EQ(sp.Zoomx, 1000);
        Click(dlg->GetDlgItem(IDC_FF_ZOOM_IN));
        EXPECT_EQ(dlg->Zoom().zs_Step, 10.0f);
        for (int i = 0; i < 14; ++i)
            Click(dlg->GetDlgItem(IDC_FF_ZOOM_OUT));
        EXPECT_EQ(dlg->Zoom().zs_Step, 0.0f);
        EXPECT_EQ(sp.Zoomx, 0);
        Click(dlg->GetDlgItem(IDC_FF_ZOOM_IN));
        Click(dlg->GetDlgItem(IDC_FF_ZOOM_IN));
        // The maximum button works as a toggle. From step 2 the first press goes to 10 and keeps
        // the 2, and the second press returns to it.
        Click(dlg->GetDlgItem(IDC_FF_ZOOM_MAX));
        EXPECT_EQ(dlg->Zoom().zs_Step, 10.0f);
        Click(dlg->GetDlgItem(IDC_FF_ZOOM_MAX));
        EXPECT_EQ(dlg->Zoom().zs_Step, 2.0f);
        Click(dlg->GetDlgItem(IDC_FF_ZOOM_MAX));
        Click(dlg->GetDlgItem(IDC_FF_ZOOM_ALL));  // restores the saved step, not zoom out
        EXPECT_EQ(dlg->Zoom().zs_Step, 2.0f);
        // Notes only on the logarithmic axis; back there they return as chosen.
        Click(dlg->GetDlgItem(IDC_FF_NOTES));
        EXPECT_EQ(sp.Notes_vs_kHz, 2);
        Click(dlg->GetDlgItem(IDC_FF_FREQ_LIN));
        // The linear axis forces the value to 1 and disables the notes button, yet the choice of 2
        // is remembered and returns with the logarithmic axis.
        EXPECT_EQ(sp.Notes_vs_kHz, 1);
        EXPECT_FALSE(dlg->GetDlgItem(IDC_FF_NOTES)->isEnabled());
        Click(dlg->GetDlgItem(IDC_FF_FREQ_LOG));
        EXPECT_EQ(sp.Notes_vs_kHz, 2);
        EXPECT_TRUE(dlg->GetDlgItem(IDC_FF_NOTES)->isEnabled());
        // One curve in filter mode: only the red filter curve inside the plotting area.
        sp.Number_Figures = 1;
        for (int id : {IDC_FF_ZOOM_OUT, IDC_FF_ZOOM_OUT, IDC_FF_ZOOM_OUT})
            Click(dlg->GetDlgItem(id));
        // grab() has the widget paint itself into a pixmap, so no visible screen is needed. The
        // rectangle is in widget coordinates and is used on the image as it is, which fits at a
        // device pixel ratio of 1.
        const QImage shot = dlg->Graph()->grab().toImage();
        const GraphRect r = dlg->Graph()->View().gv_Rect;
        int red = 0, yellow = 0, cyan = 0;
        // Starting one pixel inside and stopping before the far edge keeps the border of the
        // plotting area out of the count.
        for (int y = r.top + 1; y < r.bottom; ++y)
            for (int x = r.left + 1; x < r.right; ++x) {
                const QColor c = shot.pixelColor(x, y);
                // Each comparison adds 0 or 1. Only pure colours match, so a pixel blended with
                // the background is not counted.
                red += c == QColor(255, 0, 0);
                yellow += c == QColor(255, 255, 0);
                cyan += c == QColor(0, 255, 255);
            }
        EXPECT_GT(red, 0);
        EXPECT_EQ(yellow, 0);
        EXPECT_EQ(cyan, 0);
        Click(dlg->GetDlgItem(IDCANCEL));
        return true;
    }});
    EXPECT_EQ(ApplyFunction(p, EFFECT_FFT_FILTER), 0);
}

} // namespace
