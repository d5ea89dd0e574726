// The start pause and disc options dialogs.
#include "cd/ui/CDDialogs.h"

#include "platform/StringTable.h"
#include "platform/testing/ui/ModalScript.h"
#include "platform/testing/TestUiBridge.h"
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

// Builds one step for Script: a callable that returns false for a widget that is not a Dlg, and
// otherwise fills the fields, schedules the button click and returns true. A null QString leaves
// its field as it is, while an empty one would clear it. The ids must name line edits in Dlg, and
// shown must outlive the step.
template <class Dlg>
std::function<bool(QWidget*)> Fill(std::vector<std::pair<int, QString>> fields, int button,
                                   std::vector<QString>* shown = nullptr)
{
    return [fields, button, shown](QWidget* w) {
        auto* dlg = dynamic_cast<Dlg*>(w);
        if (!dlg)
            return false;
        for (auto& [id, text] : fields) {
            auto* edit = qobject_cast<QLineEdit*>(dlg->GetDlgItem(id));
            // Read before setText, so shown holds what the dialog displayed on opening, in the
            // order of fields.
            if (shown)
                shown->push_back(edit->text());
            if (!text.isNull())
                edit->setText(text);
        }
        // The zero timer puts the click off until control is back in the event loop, so the dialog
        // cannot close while this callable is still using it.
        QTimer::singleShot(0, qobject_cast<QAbstractButton*>(dlg->GetDlgItem(button)), &QAbstractButton::click);
        return true;
    };
}

// Counterpart of Fill for message boxes: it copies the text out, then accepts the box from the
// event loop.
std::function<bool(QWidget*)> Dismiss(QString* text)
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

TEST(StartPauseDialog, ShowsFramesAndStoresSamples)
{
    const int32_t saved = Settings.StartPauseSamples;
    // 588 samples make one frame, so 88200 has to show as 150, and 200 typed has to come back as
    // 117600.
    Settings.StartPauseSamples = 88200;
    std::vector<QString> shown;
    Script({Fill<CStartPauseDlg>({{IDC_STARTPAUSE_FRAMES, QStringLiteral("200")}}, IDOK, &shown)});
    EXPECT_EQ(EditStartPause(), IDOK);
    EXPECT_EQ(shown.at(0), QStringLiteral("150"));
    EXPECT_EQ(Settings.StartPauseSamples, 200 * 588);

    // Above 3000 the framework's message keeps the dialog open; Cancel then changes nothing.
    QString message;
    Script({Fill<CStartPauseDlg>({{IDC_STARTPAUSE_FRAMES, QStringLiteral("3001")}}, IDOK), Dismiss(&message),
            Fill<CStartPauseDlg>({}, IDCANCEL)});
    EXPECT_EQ(EditStartPause(), IDCANCEL);
    EXPECT_FALSE(message.isEmpty());
    EXPECT_EQ(Settings.StartPauseSamples, 200 * 588);
    // The setting is global, so the earlier value is put back for other tests.
    Settings.StartPauseSamples = saved;
}

TEST(CDDiskOptionsDialog, CopiesOnOkAndChecksTheCatalog)
{
    RegisterString(61952, "Die UPC/EAN-Nummer darf nur aus höchstens 13 Ziffern bestehen!");
    auto project = std::make_unique<ProjektInfo>();
    project->pi_Kind = PK_WAVE;
    project->pi_CDOptions = 1;
    std::snprintf(project->pi_CDTitle, sizeof project->pi_CDTitle, "%s", "Alt");

    // The core's message goes through the UI bridge, answered here at once.
    TestUiBridge ui;
    // Declared after ui, so it is destroyed first and never outlasts the bridge it refers to.
    ScopedUiBridge use{ui};
    std::vector<QString> shown;
    // The X gets the first OK refused, as six characters are well within 13. The second step
    // corrects only the catalog, so the title typed in the first must survive the refusal.
    Script({Fill<CCDDiskOptionsDlg>({{IDC_CDTITLE, QString::fromUtf8("Neue Lieder")},
                                     {IDC_CDCATALOG, QStringLiteral("12345X")},
                                     {IDC_CDFIRSTTRACK, QStringLiteral("0")}},
                                    IDOK, &shown),
            Fill<CCDDiskOptionsDlg>({{IDC_CDCATALOG, QStringLiteral("400638133393")}}, IDOK)});
    EXPECT_EQ(EditCDDiskOptions(project.get()), IDOK);
    EXPECT_EQ(shown.at(0), QStringLiteral("Alt"));
    EXPECT_TRUE(ui.Shown("Die UPC/EAN-Nummer darf nur aus höchstens 13 Ziffern bestehen!"));
    EXPECT_STREQ(project->pi_CDTitle, "Neue Lieder");
    EXPECT_STREQ(project->pi_CDCatalog, "400638133393");
    EXPECT_EQ(project->pi_CDOptions, 1);  // 0 became 1

    Script({Fill<CCDDiskOptionsDlg>({{IDC_CDTITLE, QStringLiteral("x")}}, IDCANCEL)});
    EXPECT_EQ(EditCDDiskOptions(project.get()), IDCANCEL);
    EXPECT_STREQ(project->pi_CDTitle, "Neue Lieder");
    // Without a project the result is 0, distinct from both IDOK and IDCANCEL, and no step is
    // scripted for it.
    EXPECT_EQ(EditCDDiskOptions(nullptr), 0);
}

} // namespace
