// The normalize dialog driven for real: typed percent and dB values with the texts that follow
// them, OK keeping the value, and a preview followed by Cancel, which renders the first
// seconds of the range into "Preview" while the source, its range, its undo history and the
// kept percent stay as they were.
#include "effects/ui/NormalizeDlg.h"

#include "effects/Normalize.h"
#include "effects/tests/EffectFixture.h"
#include "engine/sync/Partners.h"
#include "engine/play/PlayControl.h"
#include "platform/testing/ui/ModalScript.h"
#include "store/Lookup.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cmath>

namespace {

class NormalizeDlgTest : public EffectFixture {
protected:
    void SetUp() override
    {
        EffectFixture::SetUp();
        checkedMemTypes.clear();
        Settings.PreViewTime = 1;
        NormalizePercent = 100.0f;
    }
    void TearDown() override
    {
        if (EnginePlaying)
            StopPlay();
        QApplication::processEvents();
        NormalizePercent = 100.0f;
        EffectFixture::TearDown();
    }
    // A 16-bit mono project of 100000 frames whose range [1000, 99000) peaks at `peak`.
    ProjektInfo* Loud(int32_t peak)
    {
        ProjektInfo* p = Make("Loud.RAP", Layout::Mono, 100000, 16);
        Model m{Channel(100000)};
        for (int32_t i = 0; i < 100000; ++i)
            m[0][i] = static_cast<float>((i * 7919) % 2001 - 1000);
        m[0][50000] = static_cast<float>(peak);
        Write(p, m);
        SetRange(p, 1000, 99000);
        return p;
    }
};

// Types into an edit of the dialog as a user does: focus, select all, keys, then Tab away.
void Type(CNormalizeDlg* dlg, int id, const QString& text)
{
    // Focus moves only inside the active window.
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

QString Text(CNormalizeDlg* dlg, int id)
{
    return dlg->GetDlgItemText(id);
}

void Click(CNormalizeDlg* dlg, int id)
{
    QTimer::singleShot(0, qobject_cast<QAbstractButton*>(dlg->GetDlgItem(id)), &QAbstractButton::click);
}

TEST_F(NormalizeDlgTest, TypedPercentAndDbDriveTheTextsAndOkKeepsTheValue)
{
    ProjektInfo* p = Loud(32767);
    ASSERT_NE(p, nullptr);
    QString db50, diff50, percentFromDb, diffOff, dbOff;
    Script({[&](QWidget* w) {
        auto* dlg = dynamic_cast<CNormalizeDlg*>(w);
        if (!dlg || !dlg->isVisible())
            return false;
        Type(dlg, IDC_NORMALIZE_PERCENT, "50");
        db50 = Text(dlg, IDC_NORMALIZE_DB);
        diff50 = Text(dlg, IDC_NORMALIZE_DIFFERENCE);
        Type(dlg, IDC_NORMALIZE_DB, "-12");
        percentFromDb = Text(dlg, IDC_NORMALIZE_PERCENT);
        dlg->OnVScroll(0, 400, dlg->GetScrollBar(IDC_NORMALIZE_BAR));
        diffOff = Text(dlg, IDC_NORMALIZE_DIFFERENCE);
        dbOff = Text(dlg, IDC_NORMALIZE_DB);
        Type(dlg, IDC_NORMALIZE_PERCENT, "75");
        Click(dlg, IDOK);
        return true;
    }});
    EXPECT_EQ(NormalizeDialog(p, nullptr), 1);
    EXPECT_EQ(NormalizePeak, 32767);
    EXPECT_EQ(db50, "-6.02");
    EXPECT_EQ(diff50, "-6.021 dB");
    EXPECT_EQ(percentFromDb, "25.12");
    EXPECT_EQ(diffOff, "-90 dB");
    EXPECT_EQ(dbOff, "off");
    EXPECT_FLOAT_EQ(NormalizePercent, 75.0f);
}

// The percent is a whole number 0..400: 500 %, a dB value above +12.04 dB (50 dB is 31,622 %)
// and a negative percent are refused with the exchange's range message, the dialog stays open,
// and a value in range then closes it; 400.5 is 400 as a whole number and is kept at 400.
TEST_F(NormalizeDlgTest, PercentOutsideZeroToFourHundredIsRefusedTypedAsPercentOrDb)
{
    struct Case {
        int field;
        const char* typed;
    };
    for (const Case& c : {Case{IDC_NORMALIZE_PERCENT, "500"}, Case{IDC_NORMALIZE_DB, "50"},
                          Case{IDC_NORMALIZE_PERCENT, "-5"}, Case{IDC_NORMALIZE_PERCENT, "400.5"}}) {
        SCOPED_TRACE(c.typed);
        ProjektInfo* p = Loud(32767);
        ASSERT_NE(p, nullptr);
        ui.ClearEvents();
        bool stayedOpen = false;
        const bool accepted = std::string(c.typed) == "400.5";
        std::vector<ModalStep> steps{[&](QWidget* w) {
            auto* dlg = dynamic_cast<CNormalizeDlg*>(w);
            if (!dlg || !dlg->isVisible())
                return false;
            Type(dlg, c.field, c.typed);
            Click(dlg, IDOK);
            return true;
        }};
        if (!accepted)
            steps.push_back([&](QWidget* w) {
                auto* dlg = dynamic_cast<CNormalizeDlg*>(w);
                if (!dlg)
                    return false;
                stayedOpen = dlg->isVisible();
                Type(dlg, IDC_NORMALIZE_PERCENT, "50");
                Click(dlg, IDOK);
                return true;
            });
        Script(std::move(steps));
        EXPECT_EQ(NormalizeDialog(p, nullptr), 1);
        if (accepted) {
            EXPECT_FALSE(ui.ShownContaining("zwischen"));
            EXPECT_FLOAT_EQ(NormalizePercent, 400.0f);
        } else {
            EXPECT_TRUE(stayedOpen);
            EXPECT_TRUE(ui.ShownContaining("zwischen 0 und 400")) << ui.LastText();
            EXPECT_FLOAT_EQ(NormalizePercent, 50.0f);
        }
        NormalizePercent = 100.0f;
    }
}

TEST_F(NormalizeDlgTest, PreviewRendersTheFirstSecondsAndCancelKeepsThePercentAndTheSource)
{
    ProjektInfo* p = Loud(16384);
    ASSERT_NE(p, nullptr);
    const Model before = Read(p);
    const int32_t undoBefore = p->pi_UndoHistoryCount;
    PartnerLinkBusy = 1;
    Script({[&](QWidget* w) {
        auto* dlg = dynamic_cast<CNormalizeDlg*>(w);
        if (!dlg || !dlg->isVisible())
            return false;
        Type(dlg, IDC_NORMALIZE_PERCENT, "50");
        qobject_cast<QAbstractButton*>(dlg->GetDlgItem(IDC_NORMALIZE_PREVIEW))->click();
        Click(dlg, IDCANCEL);
        return true;
    }});
    EXPECT_EQ(NormalizeDialog(p, nullptr), 0);
    EXPECT_FLOAT_EQ(NormalizePercent, 100.0f);
    EXPECT_EQ(PartnerLinkBusy, 0) << "the preview's start is the user's own: the partners hear of it";

    ProjektInfo* preview = FindPreviewProjekt();
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(preview->pi_Length, 44100);  // PreViewTime seconds, shorter than the range
    const Model rendered = Read(preview);
    for (int32_t i = 0; i < 44100; i += 997) {
        const float want = before[0][1000 + i] * (32767.0f * 0.5f / 16384.0f);
        ASSERT_NEAR(rendered[0][i], want, 1.0f) << i;
    }
    EXPECT_EQ(Read(p), before);
    EXPECT_EQ(p->pi_RangeInfo.ri_Left, 1000);
    EXPECT_EQ(p->pi_RangeInfo.ri_Right, 99000);
    EXPECT_EQ(p->pi_UndoHistoryCount, undoBefore);
}

TEST_F(NormalizeDlgTest, ASilentRangeEndsBeforeTheDialog)
{
    ProjektInfo* p = Make("Quiet.RAP", Layout::Mono, 1000, 16);
    ASSERT_NE(p, nullptr);
    SetRange(p, 10, 900);
    RegisterString(IdsOnlyZeros, "Der markierte Bereich enthält nur Nullen!");
    EXPECT_EQ(NormalizeDialog(p, nullptr), 0);
    EXPECT_TRUE(ui.ShownContaining("nur Nullen"));
}

} // namespace
