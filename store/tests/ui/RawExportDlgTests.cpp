// The raw export's layout dialogs driven for real: the word dialog of 16-bit projects and the
// byte dialog of 8-bit projects show their two choices, answer the clicked one and -1 on cancel.
#include "platform/testing/ui/DialogDriving.h"
#include "store/ui/RawExportDlg.h"

#include "platform/testing/ui/ModalScript.h"

#include <QAbstractButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Notes the dialog's template and the labels of its two choices, clicks `choice` (unless -1) and
// then `finish`.
ModalStep Choose(int choice, int finish, unsigned* shownId, QStringList* labels)
{
    return [=](QWidget* w) {
        auto* dlg = dynamic_cast<CRawExportDialog*>(w);
        if (!dlg || !dlg->isVisible())
            return false;
        *shownId = dynamic_cast<CRawExport8Dialog*>(w) ? IDD_RAW_EXPORT8 : IDD_RAW_EXPORT;
        for (int id : IDC_RAW_EXPORT_CHOICES)
            labels->push_back(Button(dlg, id)->text());
        if (choice >= 0)
            Button(dlg, IDC_RAW_EXPORT_CHOICES[choice])->click();
        QTimer::singleShot(0, Button(dlg, finish), &QAbstractButton::click);
        return true;
    };
}

TEST(RawExportDialog, EachProjectWidthGetsItsChoicesAndTheClickedOneComesBack)
{
    struct Case {
        int bits, click, finish;
        unsigned dialog;
        QStringList labels;
        int answer;
    };
    const Case cases[] = {
        {16, 1, IDOK, IDD_RAW_EXPORT, {"Little Endian ( PC )", "Big Endian ( Amiga, Mac, Atari )"}, 1},
        {16, -1, IDOK, IDD_RAW_EXPORT, {"Little Endian ( PC )", "Big Endian ( Amiga, Mac, Atari )"}, 0},
        {8, 1, IDOK, IDD_RAW_EXPORT8, {"0...255", "-128...127"}, 1},
        {8, 0, IDCANCEL, IDD_RAW_EXPORT8, {"0...255", "-128...127"}, -1},
    };
    for (const Case& c : cases) {
        unsigned shown = 0;
        QStringList labels;
        Script({Choose(c.click, c.finish, &shown, &labels)});
        EXPECT_EQ(RunRawExportDialog(c.bits), c.answer) << c.bits << " " << c.click;
        EXPECT_EQ(shown, c.dialog);
        EXPECT_EQ(labels, c.labels);
    }
}

} // namespace
