// Printing a view into a PDF file: the job's pages are the view's OnPrint, the file appears
// whole or not at all.
#include "platform/Files.h"
#include "platform/CommandIds.h"
#include "platform/testing/TestFolders.h"
#include "platform/testing/TestUiBridge.h"
#include "platform/ui/CmdTarget.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/DocView.h"
#include "platform/ui/Gdi.h"
#include "platform/ui/Print.h"
#include "platform/ui/Wnd.h"

#include <cstring>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QApplication>
#include <QDialog>
#include <QPainter>
#include <QRadioButton>
#include <QTimer>

#include <gtest/gtest.h>


namespace {

struct PictureView : CView {
    int prints = 0;
    QRect drawRect;
    void OnDraw(CDC* dc) override
    {
        if (QPainter* p = dc->GetPainter())
            p->fillRect(QRect(0, 0, 200, 100), Qt::red);
    }
    void OnPrint(CDC* dc, CPrintInfo* info) override
    {
        ++prints;
        drawRect = info->m_rectDraw;
        CView::OnPrint(dc, info);
    }
};

QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TEST(Print, AViewPrintsIntoAPdfFile)
{
    const QString folder = QString::fromStdString(MakeTestFolder("print"));
    const QString pdf = folder + "/Ansicht mit Leerzeichen.pdf";
    PictureView view;
    view.resize(300, 200);
    ASSERT_TRUE(view.PrintToPdf(pdf));
    EXPECT_EQ(view.prints, 1);
    EXPECT_FALSE(view.drawRect.isEmpty());
    const QByteArray data = ReadAll(pdf);
    EXPECT_TRUE(data.startsWith("%PDF-")) << data.left(16).toStdString();
    EXPECT_TRUE(data.trimmed().endsWith("%%EOF"));
    EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList{QFileInfo(pdf).fileName()}) << "no temporary file is left";
    // The command 57607 runs the same job through the view's route (here without a dialog: a
    // job that cannot be prepared prints nothing).
    EXPECT_TRUE(view.HasCommandHandler(ID_FILE_PRINT));
}

TEST(Print, AJobThatCannotStartSaysSoAndLeavesTheOldFile)
{
    TestUiBridge ui;
    ScopedUiBridge use(ui);
    const QString folder = QString::fromStdString(MakeTestFolder("print-fail"));
    struct Case {
        const char* what;
        QString pdf;
        bool oldFile;
    };
    const Case cases[] = {
        {"a folder that does not exist", folder + "/fehlt/neu.pdf", false},
        // The job's file cannot take the old one's place (here the file layer refuses the
        // replacement, as a full or read-only disk would): the old file stays as it was.
        {"an old file that cannot be replaced", folder + "/alt.pdf", true},
    };
    for (const Case& c : cases) {
        if (c.oldFile) {
            QFile f(c.pdf);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("alter Inhalt");
            f.close();
            SetFileFaultHook([](const char* op, const char*) { return std::strcmp(op, "replace") == 0 ? 1 : 0; });
        }
        PictureView view;
        view.resize(300, 200);
        const size_t before = ui.BoxTexts().size();
        EXPECT_FALSE(view.PrintToPdf(c.pdf)) << c.what;
        ASSERT_EQ(ui.BoxTexts().size(), before + 1) << c.what;
        EXPECT_EQ(ui.BoxTexts().back(), kPrintFailedText) << c.what;
        // A job whose finished file cannot take the old one's place has printed into its
        // temporary file, which goes.
        EXPECT_EQ(view.prints, c.oldFile ? 1 : 0) << c.what;
        EXPECT_EQ(QDir(folder).entryList(QDir::Files), c.oldFile ? QStringList{"alt.pdf"} : QStringList{}) << c.what;
        SetFileFaultHook(nullptr);
        if (c.oldFile)
            EXPECT_EQ(ReadAll(c.pdf), "alter Inhalt") << c.what;
        else
            EXPECT_FALSE(QFileInfo::exists(c.pdf)) << c.what;
    }
}

// The print setup (57606) runs Qt's page setup dialog for real: a landscape page taken with OK
// is where the session's next print jobs start; Cancel keeps the choice before it.
TEST(Print, PrintSetupChoosesThePageOfLaterJobs)
{
    auto answer = [](bool landscape, bool ok) {
        QTimer::singleShot(0, [=] {
            auto* dlg = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dlg, nullptr);
            if (landscape) {
                auto* button = dlg->findChild<QRadioButton*>(QStringLiteral("landscape"));
                ASSERT_NE(button, nullptr);
                button->click();
            }
            ok ? dlg->accept() : dlg->reject();
        });
    };
    answer(true, true);
    EXPECT_TRUE(RunPrintSetupDialog(nullptr));
    EXPECT_EQ(PrintSetupPageLayout().orientation(), QPageLayout::Landscape);
    answer(false, false);
    EXPECT_FALSE(RunPrintSetupDialog(nullptr));
    EXPECT_EQ(PrintSetupPageLayout().orientation(), QPageLayout::Landscape);
    // A job prints on the chosen page: wider than high.
    const QString pdf = QString::fromStdString(MakeTestFolder("print-setup")) + "/quer.pdf";
    PictureView view;
    view.resize(300, 200);
    ASSERT_TRUE(view.PrintToPdf(pdf));
    EXPECT_GT(view.drawRect.width(), view.drawRect.height());
}

} // namespace
