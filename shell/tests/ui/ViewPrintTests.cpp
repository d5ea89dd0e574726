// Ctrl+P in a project window: Qt's print dialog, answered as a user answers it (the PDF entry,
// a typed file name), prints the window's picture into a PDF file.
#include "platform/CommandIds.h"
#include "platform/testing/ui/ModalScript.h"
#include "shell/tests/ui/ProjektWindowFixture.h"
#include "shell/ui/draw/ViewDraw.h"
#include "shell/ui/Zub4View.h"
#include "store/OpenFiles.h"
#include "store/testing/WavTestFiles.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QLineEdit>
#include <QDialog>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;

namespace {

// Chooses the PDF entry of the printer list, types the file name and prints.
ModalStep PrintToPdfFile(const QString& path, bool* answered)
{
    // The returned step answers one widget at a time: true says the dialog was dealt with, false
    // that the widget was not the one meant. The flag behind answered is written through a
    // pointer, so it must outlive the modal call.
    return [path, answered](QWidget* w) {
        // The dialog is matched by its class name, so the print dialog's own header is not needed
        // here.
        auto* dlg = w->inherits("QPrintDialog") ? static_cast<QDialog*>(w) : nullptr;
        if (!dlg || !dlg->isVisible())
            return false;
        *answered = true;
        // These are the object names Qt's own dialog gives its children. If one is not found the
        // dialog is rejected rather than left open, since an unanswered modal dialog would hang
        // the test; answered is then true, but no PDF is written.
        auto* printers = dlg->findChild<QComboBox*>(QStringLiteral("printers"));
        auto* name = dlg->findChild<QLineEdit*>(QStringLiteral("filename"));
        auto* box = dlg->findChild<QDialogButtonBox*>();
        if (!printers || !name || !box) {
            dlg->reject();
            return true;
        }
        // The loop has no break, so the last entry with PDF in its text wins; with no such entry
        // the current printer stays chosen.
        for (int i = 0; i < printers->count(); ++i)
            if (printers->itemText(i).contains(QStringLiteral("PDF")))
                printers->setCurrentIndex(i);
        name->setFocus();
        name->selectAll();
        QTest::keyClick(name, Qt::Key_Delete);
        QTest::keyClicks(name, path);
        for (QAbstractButton* b : box->buttons())
            if (box->buttonRole(b) == QDialogButtonBox::AcceptRole) {
                // The click waits for the next turn of the event loop, so this step has returned
                // before the dialog accepts and closes.
                QTimer::singleShot(0, b, &QAbstractButton::click);
                return true;
            }
        dlg->reject();
        return true;
    };
}

class ViewPrintTest : public ProjektWindowFixture {};

TEST_F(ViewPrintTest, CtrlPPrintsTheWindowIntoAPdfFile)
{
    wavtest::WriteFile(dir / "Take.wav", wavtest::TestWav(2, 44100, 20000).b);
    ProjektInfo* p = OpenWaveProjekt((dir / "Take.wav").c_str(), 1, OPEN_WAV_IN_PLACE, 1, nullptr);
    QApplication::processEvents();
    ASSERT_NE(p, nullptr) << ui.LastText();
    ASSERT_NE(GetProjektView(p), nullptr);
    const fs::path pdf = dir / "Ansicht.pdf";
    bool answered = false;
    // The script has to be in place before the command is sent, because the command returns only
    // after the modal dialog has closed.
    Script({PrintToPdfFile(QString::fromStdString(pdf.string()), &answered)});
    EXPECT_TRUE(frame->SendCommand(ID_FILE_PRINT));
    EXPECT_TRUE(answered);
    QFile f(QString::fromStdString(pdf.string()));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << "the print dialog wrote no PDF";
    const QByteArray data = f.readAll();
    EXPECT_TRUE(data.startsWith("%PDF-"));
    // The window's picture is on the page.
    EXPECT_TRUE(data.contains("/Subtype /Image")) << "no picture in the PDF";
    EXPECT_TRUE(ui.BoxTexts().empty()) << ui.LastText();
}

} // namespace
