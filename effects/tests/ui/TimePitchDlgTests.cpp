// The time/pitch dialog driven for real with typed input: the first opening's values, the limits
// by action and method, the fields that set the factor, a refused factor that changes nothing,
// and OK through the launcher, which stretches the range.
#include "effects/ui/TimePitchDlg.h"

#include "effects/EffectLauncher.h"
#include "effects/ResampleKernels.h"
#include "effects/tests/EffectFixture.h"
#include "effects/ui/EffectCommands.h"
#include "engine/play/PlayControl.h"
#include "platform/testing/ui/ModalScript.h"
#include "store/Lookup.h"
#include "store/WaveUndo.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// Keeps the globals that these tests move from leaking: an accepted dialog leaves StretchFactor at
// the accepted factor, and a pressed Test button can leave playback running.
class TimePitchDlgTest : public EffectFixture {
protected:
    void SetUp() override
    {
        EffectFixture::SetUp();
        // With this setting the whole marked half second fits into the preview, which the replay
        // test relies on when it expects 26460 frames.
        Settings.PreViewTime = 1;
    }
    void TearDown() override
    {
        // Playback ends first and the waiting Qt events run next, while the fixture is still
        // whole; its own teardown comes last.
        if (EnginePlaying)
            StopPlay();
        QApplication::processEvents();
        StretchFactor = 1.0;
        EffectFixture::TearDown();
    }
    // Marks the first half of the project, so with 44100 frames the range is [0, 22050), which the
    // expected lengths below are worked out from.
    ProjektInfo* Project(int32_t frames)
    {
        ProjektInfo* p = Make("Song.RAP", Layout::Interleaved, frames, 16);
        Write(p, Pattern(p));
        SetRange(p, 0, frames / 2);
        return p;
    }
};

// Replaces the text of an edit the way a user does. The selection makes the first key overwrite
// the old text, and the closing Tab moves the focus away, so that handling tied to leaving the
// field has run before the caller reads other fields. The id must name a line edit, as the cast
// result is used unchecked.
void Type(CTimePitchDlg* dlg, int id, const QString& text)
{
    if (!dlg->isActiveWindow()) {
        dlg->activateWindow();
        (void)QTest::qWaitForWindowActive(dlg, 2000);
    }
    auto* edit = qobject_cast<QLineEdit*>(dlg->GetDlgItem(id));
    edit->setFocus();
    edit->selectAll();
    QTest::keyClicks(edit, text);
    QTest::keyClick(edit, Qt::Key_Tab);
}

// Clicks synchronously: the button's handler has finished when this returns, so a step can read
// its results on the next line. A press that closes the dialog is therefore posted through a timer
// by the callers.
void Press(CTimePitchDlg* dlg, int id)
{
    qobject_cast<QAbstractButton*>(dlg->GetDlgItem(id))->click();
}

TEST_F(TimePitchDlgTest, TypedValuesSetTheFactorWithinTheLimitsAndOkStretchesTheRange)
{
    ProjektInfo* p = Project(44100);
    ASSERT_NE(p, nullptr);
    struct Seen {
        QString factor, halftones, clamped, vocoderFactor, fromHalftones, newLength, fromLength, bpm;
        bool splice = false, halftonesOff = false, rateOff = false;
    } seen;
    Script({[&](QWidget* w) {
        // The step turns down any window but the visible time/pitch dialog by returning false.
        auto* dlg = dynamic_cast<CTimePitchDlg*>(w);
        if (!dlg || !dlg->isVisible())
            return false;
        // The first opening of the run: pitch shifting by 1.1 with the splice method.
        seen.factor = dlg->GetDlgItemText(IDC_TP_FACTOR);
        seen.halftones = dlg->GetDlgItemText(IDC_TP_HALFTONES);
        seen.splice = dlg->IsDlgButtonChecked(IDC_TP_SPLICE) && dlg->IsDlgButtonChecked(IDC_TP_PITCH);
        // The same 3 is typed under both methods: the splice method cuts it to 2.0, and after the
        // switch to the smooth method it stays 3.
        Type(dlg, IDC_TP_FACTOR, "3");
        seen.clamped = dlg->GetDlgItemText(IDC_TP_FACTOR);
        Press(dlg, IDC_TP_SMOOTH);
        Type(dlg, IDC_TP_FACTOR, "3");
        seen.vocoderFactor = dlg->GetDlgItemText(IDC_TP_FACTOR);
        // Halftones and factor are tied by factor = 2^(-halftones/12): 12 halftones give 0.5, and
        // the opening factor of 1.1 shows as -12 * log2(1.1) = -1.65.
        Type(dlg, IDC_TP_HALFTONES, "12");
        seen.fromHalftones = dlg->GetDlgItemText(IDC_TP_FACTOR);
        Press(dlg, IDC_TP_STRETCH);
        seen.halftonesOff = !dlg->GetDlgItem(IDC_TP_HALFTONES)->isEnabled();
        seen.rateOff = !dlg->GetDlgItem(IDC_TP_RATE_NEW)->isEnabled();
        // 22050 frames times 1.2 are 26460. At 44100 Hz that is 0.6 s, and one beat in 0.6 s is
        // 100 BPM.
        Type(dlg, IDC_TP_FACTOR, "1.2");
        seen.newLength = dlg->GetDlgItemText(IDC_TP_LENGTH_NEW);
        seen.bpm = dlg->GetDlgItemText(IDC_TP_BPM_NEW);
        // The way back from length to factor: 33075 / 22050 = 1.5. This is the last value typed,
        // so it is the one OK applies.
        Type(dlg, IDC_TP_LENGTH_NEW, "33075");
        seen.fromLength = dlg->GetDlgItemText(IDC_TP_FACTOR);
        // Posted, so that this step returns to the script before the dialog starts to close.
        QTimer::singleShot(0, dlg, [dlg] { Press(dlg, IDOK); });
        return true;
    }});
    EXPECT_EQ(ApplyFunction(p, EFFECT_RESAMPLE), 1);
    EXPECT_EQ(seen.factor, "1.1000");
    EXPECT_EQ(seen.halftones, "-1.65");
    EXPECT_TRUE(seen.splice);
    EXPECT_EQ(seen.clamped, "2.0") << "the splice method stops at 2";
    EXPECT_EQ(seen.vocoderFactor, "3") << "the vocoder takes up to 50";
    EXPECT_EQ(seen.fromHalftones, "0.5000");
    EXPECT_TRUE(seen.halftonesOff);
    EXPECT_TRUE(seen.rateOff);
    EXPECT_EQ(seen.newLength, "26460");
    EXPECT_EQ(seen.bpm, "100.000");
    EXPECT_EQ(seen.fromLength, "1.5000");
    // Time stretching by 1.5 of [0, 22050): the project grew by 11025 frames.
    EXPECT_DOUBLE_EQ(StretchFactor, 1.5);
    EXPECT_EQ(ResampleActionGlobal, RESAMPLE_STRETCH);
    // No step touches the segment length, so this is the value the dialog brought along itself.
    EXPECT_EQ(SpliceSegmentLength, 1000);
    EXPECT_EQ(p->pi_Length, 44100 + 11025);
    EXPECT_EQ(UndoLastEdit(p), 1);
    EXPECT_EQ(p->pi_Length, 44100);
}

TEST_F(TimePitchDlgTest, AFactorThatIsNoNumberIsRefusedAndCancelChangesNothing)
{
    ProjektInfo* p = Project(8000);
    // The samples are compared as well as the length, since an edit can change a range without
    // changing how long the project is.
    const Model before = Read(p);
    bool stillOpen = false;
    Script({[&](QWidget* w) {
                auto* dlg = dynamic_cast<CTimePitchDlg*>(w);
                if (!dlg || !dlg->isVisible())
                    return false;
                // Set without the Tab that Type sends, so the bad text is still in the field when
                // OK judges it.
                qobject_cast<QLineEdit*>(dlg->GetDlgItem(IDC_TP_FACTOR))->setText("zwei");
                QTimer::singleShot(0, dlg, [dlg] { Press(dlg, IDOK); });
                return true;
            },
            [&](QWidget* w) {
                auto* dlg = dynamic_cast<CTimePitchDlg*>(w);
                if (!dlg || !dlg->isVisible())
                    return false;
                // Reached only if the refused OK left a visible dialog behind for the second step.
                stillOpen = true;
                QTimer::singleShot(0, dlg, [dlg] { Press(dlg, IDCANCEL); });
                return true;
            }});
    EXPECT_EQ(ApplyFunction(p, EFFECT_RESAMPLE), 0);
    EXPECT_TRUE(ui.Shown("Geben Sie bitte eine Zahl ein."));
    EXPECT_TRUE(stillOpen);
    EXPECT_EQ(p->pi_Length, 8000);
    EXPECT_EQ(Read(p), before);
}

TEST_F(TimePitchDlgTest, TestRendersAPreviewOnceAndReplaysItUnchanged)
{
    ProjektInfo* p = Project(44100);
    int32_t firstLength = 0;
    ProjektInfo* firstPreview = nullptr;
    bool replayed = false;
    Script({[&](QWidget* w) {
        auto* dlg = dynamic_cast<CTimePitchDlg*>(w);
        if (!dlg || !dlg->isVisible())
            return false;
        Press(dlg, IDC_TP_STRETCH);
        Type(dlg, IDC_TP_FACTOR, "1.2");
        Press(dlg, IDC_TP_TEST);
        firstPreview = FindPreviewProjekt();
        firstLength = firstPreview ? firstPreview->pi_Length : 0;
        if (EnginePlaying)
            StopPlay();
        Press(dlg, IDC_TP_TEST);
        // The same project pointer after the second press shows that no new preview replaced the
        // first. Two null pointers would also compare equal, but then firstLength is 0 and its own
        // check fails.
        replayed = FindPreviewProjekt() == firstPreview;
        if (EnginePlaying)
            StopPlay();
        QTimer::singleShot(0, dlg, [dlg] { Press(dlg, IDCANCEL); });
        return true;
    }});
    EXPECT_EQ(RunTimePitchDlg(p, nullptr), 0);
    EXPECT_EQ(firstLength, static_cast<int32_t>(22050 * 1.2)) << "the half-second range stretched by 1.2";
    EXPECT_TRUE(replayed);
    EXPECT_EQ(p->pi_Length, 44100);
}

} // namespace
