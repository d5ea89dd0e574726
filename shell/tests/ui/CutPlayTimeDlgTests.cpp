// The pre-roll dialog of the play-to/from-cut commands: milliseconds in, samples kept.
#include "shell/ui/dialogs/CutPlayTimeDlg.h"

#include "platform/testing/ui/ModalScript.h"
#include "store/Settings.h"
#include "store/Projekt.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// Reads the field into shown before overwriting it, so shown holds what the dialog itself filled
// in. The pointer is kept by the returned step and must stay valid until that step has run.
std::function<bool(QWidget*)> Enter(const QString& text, int button, QString* shown = nullptr)
{
    return [text, button, shown](QWidget* w) {
        auto* dlg = dynamic_cast<CCutPlayTimeDlg*>(w);
        if (!dlg)
            return false;
        auto* edit = qobject_cast<QLineEdit*>(dlg->GetDlgItem(IDC_CUTPLAYTIME_MS));
        if (shown)
            *shown = edit->text();
        // A null QString leaves the field as it is, while an empty one would clear it.
        if (!text.isNull())
            edit->setText(text);
        // Clicked from the loop, not from inside this step: OK may open a nested message box.
        QTimer::singleShot(0, qobject_cast<QAbstractButton*>(dlg->GetDlgItem(button)),
                           &QAbstractButton::click);
        return true;
    };
}

// Copies the text before accept is queued, while the box is still open.
std::function<bool(QWidget*)> DismissMessage(QString* text)
{
    return [text](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        if (!box)
            return false;
        *text = box->text();
        QTimer::singleShot(0, box, &QDialog::accept);
        return true;
    };
}

// The pre-roll is a global setting, so its value is saved before each test and put back
// afterwards.
class CutPlayTimeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_project = std::make_unique<ProjektInfo>();
        m_project->pi_SampleRate = 44100;
        m_saved = Settings.PreRollSamples;
        // At 44100 Hz this is 88200 / 44100 = 2 s, which the dialog shows as 2000.
        Settings.PreRollSamples = 88200;
    }
    void TearDown() override { Settings.PreRollSamples = m_saved; }
    std::unique_ptr<ProjektInfo> m_project;
    int32_t m_saved = 0;
};

TEST_F(CutPlayTimeTest, ShowsMillisecondsAndStoresSamples)
{
    QString shown;
    Script({Enter("100000", IDOK, &shown)});
    EXPECT_EQ(RunCutPlayPreRollDialog(m_project.get()), IDOK);
    EXPECT_EQ(shown, "2000");
    // 100000 ms * 44100 / 1000 = 4410000 samples; the product before the division is 4.41e9, more
    // than 32 bits hold.
    EXPECT_EQ(Settings.PreRollSamples, 4410000);
}

TEST_F(CutPlayTimeTest, EntryAboveTheLimitIsRefusedWithTheRangeMessage)
{
    QString message;
    // The refused OK leaves the dialog open, so a third step has to close it; Cancel then keeps
    // the old 88200.
    Script({Enter("100001", IDOK), DismissMessage(&message), Enter(QString(), IDCANCEL)});
    EXPECT_EQ(RunCutPlayPreRollDialog(m_project.get()), IDCANCEL);
    EXPECT_EQ(message, QString::fromUtf8("Geben Sie bitte eine ganze Zahl zwischen 0 und 100000 ein."));
    EXPECT_EQ(Settings.PreRollSamples, 88200);
}

TEST_F(CutPlayTimeTest, NotANumberIsRefused)
{
    QString message;
    // After the refusal the same dialog takes 0, the lowest value allowed.
    Script({Enter("12a", IDOK), DismissMessage(&message), Enter("0", IDOK)});
    EXPECT_EQ(RunCutPlayPreRollDialog(m_project.get()), IDOK);
    EXPECT_EQ(message, QString::fromUtf8("Geben Sie bitte eine ganze Zahl ein."));
    EXPECT_EQ(Settings.PreRollSamples, 0);
}

TEST_F(CutPlayTimeTest, CancelChangesNothing)
{
    Script({Enter("5", IDCANCEL)});
    EXPECT_EQ(RunCutPlayPreRollDialog(m_project.get()), IDCANCEL);
    EXPECT_EQ(Settings.PreRollSamples, 88200);
    // Without a project the result is 0, neither IDOK nor IDCANCEL, and no step is scripted for a
    // dialog.
    EXPECT_EQ(RunCutPlayPreRollDialog(nullptr), 0);
}

} // namespace
