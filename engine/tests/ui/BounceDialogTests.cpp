// The track bounce dialog shows the settings word's bounce bits, offers two mono files only for
// the stereo-pair templates (elsewhere the stored choice stays), hides the 24-bit choice in
// 16-bit mixing, and OK stores what it shows.
#include "engine/ui/BounceDialog.h"

#include "engine/play/OutputUnits.h"
#include "platform/testing/ui/DialogDriving.h"
#include "store/Projekt.h"
#include "store/Settings.h"

#include <QAbstractButton>
#include <QApplication>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// The dialog reads and writes the globals Settings and OutputResolution, so the fixture copies
// both before each test and puts them back afterwards; otherwise the flipped bits would leak into
// later tests.
class BounceDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved = Settings;
        savedResolution = OutputResolution;
        project = std::make_unique<ProjektInfo>();
        project->pi_Kind = PK_VIP;
        project->pi_Length = 1000;
    }
    void TearDown() override
    {
        Settings = saved;
        OutputResolution = savedResolution;
    }
    SettingsBlock saved;
    int32_t savedResolution = 1;
    std::unique_ptr<ProjektInfo> project;
};

// Control states captured while the dialog is open, so they can be compared once DoModal has
// returned.
struct Shown {
    bool whole, maxLevel, twoMono, twoMonoEnabled, bits24Visible;
};

TEST_F(BounceDialogTest, ShowsAndStoresTheBounceBits)
{
    struct Case {
        int32_t templateNumber;
        int resolution;
        uint32_t flags;
        Shown shown;
    };
    // The second row is the subtle one: the two-mono bit is stored, but template 0 does not offer
    // the choice, so the box must show unchecked and disabled while the bit survives OK.
    const Case cases[] = {
        {1, 1, FlagBounceWhole | FlagBounceTwoMono, {true, false, true, true, false}},
        {0, 2, FlagBounceMaxLevel | FlagBounceTwoMono, {false, true, false, false, true}},
        {8, 2, 0, {false, false, false, true, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.templateNumber);
        project->pi_Template = c.templateNumber;
        OutputResolution = c.resolution;
        // Clears the three bounce bits first, because OK in the previous case left flipped values
        // behind; all other flags keep their value.
        Settings.Flags = (Settings.Flags & ~(FlagBounceWhole | FlagBounceMaxLevel | FlagBounceTwoMono)) | c.flags;
        Shown seen{};
        // Must be set up before DoModal, which blocks until the dialog closes.
        WhenShown<CTrackBounceDialog>([&](CTrackBounceDialog* dlg) {
            seen.whole = dlg->GetCheckedRadioButton(IDC_BOUNCE_RANGE, IDC_BOUNCE_WHOLE) == IDC_BOUNCE_WHOLE;
            seen.maxLevel = dlg->IsDlgButtonChecked(IDC_BOUNCE_MAXLEVEL) != 0;
            seen.twoMono = dlg->IsDlgButtonChecked(IDC_BOUNCE_TWOMONO) != 0;
            seen.twoMonoEnabled = dlg->GetDlgItem(IDC_BOUNCE_TWOMONO)->isEnabled();
            // isHidden reports the control's own hidden state, whereas isVisible would also depend
            // on its parents being on screen.
            seen.bits24Visible = !dlg->GetDlgItem(IDC_BOUNCE_24BIT)->isHidden();
            // Flip the range choice and the maximum level; OK.
            dlg->CheckRadioButton(IDC_BOUNCE_RANGE, IDC_BOUNCE_WHOLE, seen.whole ? IDC_BOUNCE_RANGE : IDC_BOUNCE_WHOLE);
            dlg->CheckDlgButton(IDC_BOUNCE_MAXLEVEL, seen.maxLevel ? 0 : 1);
            // The zero timer delays the click until control is back in the event loop, so this
            // callback finishes before OK closes the dialog.
            QTimer::singleShot(0, qobject_cast<QAbstractButton*>(dlg->GetDlgItem(IDOK)), &QAbstractButton::click);
        });
        CTrackBounceDialog dlg(project.get());
        ASSERT_EQ(dlg.DoModal(), IDOK);
        EXPECT_EQ(seen.whole, c.shown.whole);
        EXPECT_EQ(seen.maxLevel, c.shown.maxLevel);
        EXPECT_EQ(seen.twoMono, c.shown.twoMono);
        EXPECT_EQ(seen.twoMonoEnabled, c.shown.twoMonoEnabled);
        EXPECT_EQ(seen.bits24Visible, c.shown.bits24Visible);
        // Expectations are inverted because the callback flipped both controls: the first case
        // shows whole as set, so OK must clear FlagBounceWhole and set FlagBounceMaxLevel.
        EXPECT_EQ((Settings.Flags & FlagBounceWhole) != 0, !c.shown.whole);
        EXPECT_EQ((Settings.Flags & FlagBounceMaxLevel) != 0, !c.shown.maxLevel);
        // Where two mono files are not offered the stored choice stays as it was.
        EXPECT_EQ(Settings.Flags & FlagBounceTwoMono, c.flags & FlagBounceTwoMono);
        EXPECT_EQ(dlg.Whole(), !c.shown.whole);
    }
}

} // namespace
