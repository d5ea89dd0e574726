// The layout dialog of a raw import: what it shows for a word and the word its buttons give.
#include "platform/testing/ui/DialogDriving.h"
#include "store/ui/RawImportDlg.h"

#include "platform/testing/ui/ModalScript.h"
#include "store/OpenFiles.h"

#include <QAbstractButton>
#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Reads which buttons the dialog shows checked, clicks `clicks` as a user would, then `finish`.
ModalStep ClickThrough(std::vector<int> clicks, int finish, std::vector<int>* checked)
{
    return [clicks, finish, checked](QWidget* w) {
        auto* dlg = dynamic_cast<CRawImportDialog*>(w);
        if (!dlg)
            return false;
        if (checked)
            for (int id : {IDC_RAW_FORMATS[0], IDC_RAW_FORMATS[1], IDC_RAW_FORMATS[2], IDC_RAW_FORMATS[3],
                           IDC_RAW_FORMATS[4], IDC_RAW_MONO, IDC_RAW_STEREO, IDC_RAW_HD, IDC_RAW_RAM})
                if (Button(dlg, id)->isChecked())
                    checked->push_back(id);
        for (int id : clicks)
            QTest::mouseClick(Button(dlg, id), Qt::LeftButton);
        QTimer::singleShot(0, Button(dlg, finish), &QAbstractButton::click);
        return true;
    };
}

TEST(RawImportDialog, ShowsTheLastLayoutAndGivesTheClickedOne)
{
    std::vector<int> shown;
    Script({ClickThrough({IDC_RAW_FORMATS[1], IDC_RAW_STEREO, IDC_RAW_RAM}, IDOK, &shown)});
    EXPECT_EQ(RunRawImportDialog(0), RAW_RAM | RAW_STEREO | 1);
    EXPECT_EQ(shown, (std::vector<int>{IDC_RAW_FORMATS[0], IDC_RAW_MONO, IDC_RAW_HD}));

    shown.clear();
    Script({ClickThrough({IDC_RAW_FORMATS[4], IDC_RAW_MONO}, IDOK, &shown)});
    EXPECT_EQ(RunRawImportDialog(RAW_RAM | RAW_STEREO | 3), RAW_RAM | 4);
    EXPECT_EQ(shown, (std::vector<int>{IDC_RAW_FORMATS[3], IDC_RAW_STEREO, IDC_RAW_RAM}));

    // Cancel gives -1 whatever was clicked.
    Script({ClickThrough({IDC_RAW_FORMATS[2]}, IDCANCEL, nullptr)});
    EXPECT_EQ(RunRawImportDialog(RAW_STEREO), -1);
}

} // namespace
