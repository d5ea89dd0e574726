// Qt's own dialogs and boxes speak German with the rest of the program.
#include "platform/ui/WinApp.h"

#include <QAbstractButton>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>

#include <gtest/gtest.h>

namespace {

// The texts compared here come from Qt's own widgets, so they are German only if the catalogue is
// installed before the widgets are created.
TEST(ToolkitTranslations, QtsOwnTextsAreGerman)
{
    ASSERT_TRUE(InstallToolkitTranslations()) << "the packaged German catalogue of the toolkit";
    EXPECT_TRUE(InstallToolkitTranslations()) << "a second call changes nothing";

    QMessageBox box;
    box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    // The ampersand marks the mnemonic letter and is part of the text, so the comparison covers it
    // too; the German Cancel has none.
    EXPECT_EQ(box.button(QMessageBox::Yes)->text(), "&Ja");
    EXPECT_EQ(box.button(QMessageBox::No)->text(), "&Nein");
    EXPECT_EQ(box.button(QMessageBox::Cancel)->text(), "Abbrechen");

    QFileDialog dialog;
    // Only Qt's own dialog has a lookInLabel child to find; a native one would offer no label to
    // read.
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    auto* lookIn = dialog.findChild<QLabel*>(QStringLiteral("lookInLabel"));
    ASSERT_NE(lookIn, nullptr);
    EXPECT_EQ(lookIn->text(), "Suchen in:");
}

} // namespace
