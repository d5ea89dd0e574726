/*
 * Carries a view's print job from the choice of printer to the finished output. A page setup
 * accepted in the dialog is kept in gSetup, and the CPrintInfo constructor applies it to the fresh
 * printer of each job. OnFilePrint and PrintToPdf both end in RunPrintJob, which prepares the
 * printer, then calls OnBeginPrinting, OnPrint once per page, and OnEndPrinting. Output to a file
 * goes through a FileReplacement, committed after the painter has ended.
 */
#include "platform/ui/Print.h"

#include "platform/ui/DocView.h"
#include "platform/ui/Gdi.h"
#include "platform/FileReplacement.h"

#include <QFile>
#include <QPageSetupDialog>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>

#include <cstdio>
#include <optional>

namespace {

// An empty printer name means that the setup was accepted with a non-native output such as PDF;
// ApplySetup then leaves the printer's own choice alone and sets just the layout.
struct PrintSetup {
    QString printer;
    QPageLayout layout;
};
std::optional<PrintSetup> gSetup;

void ApplySetup(QPrinter& printer)
{
    if (!gSetup)
        return;
    if (!gSetup->printer.isEmpty())
        printer.setPrinterName(gSetup->printer);
    printer.setPageLayout(gSetup->layout);
}

} // namespace

CPrintInfo::CPrintInfo() : m_pPrinter(std::make_unique<QPrinter>(QPrinter::ScreenResolution))
{
    ApplySetup(*m_pPrinter);
}

bool RunPrintSetupDialog(QWidget* parent)
{
    QPrinter printer(QPrinter::ScreenResolution);
    ApplySetup(printer);
    QPageSetupDialog dlg(&printer, parent);
    if (dlg.exec() != QDialog::Accepted)
        return false;
    gSetup = PrintSetup{printer.outputFormat() == QPrinter::NativeFormat ? printer.printerName() : QString(),
                        printer.pageLayout()};
    return true;
}

QPageLayout PrintSetupPageLayout()
{
    return gSetup ? gSetup->layout : QPrinter(QPrinter::ScreenResolution).pageLayout();
}

QString PrintSetupPrinterName()
{
    return gSetup ? gSetup->printer : QString();
}

// Defined here because the header only forward-declares QPrinter, and unique_ptr needs the
// complete type to delete it.
CPrintInfo::~CPrintInfo() = default;

bool CView::OnPreparePrinting(CPrintInfo* info)
{
    return DoPreparePrinting(info);
}

void CView::OnBeginPrinting(CDC*, CPrintInfo*) {}

void CView::OnEndPrinting(CDC*, CPrintInfo*) {}

// The page number is ignored here, so a job of several pages gets the same OnDraw picture on each
// of them.
void CView::OnPrint(CDC* dc, CPrintInfo*)
{
    OnDraw(dc);
}

bool CView::DoPreparePrinting(CPrintInfo* info)
{
    if (!info || !info->m_pPrinter)
        return false;
    // PrintToPdf sets this flag after choosing format and file itself, so no dialog may change
    // them.
    if (info->m_bDirect)
        return true;
    QPrintDialog dlg(info->m_pPrinter.get(), window());
    dlg.setMinMax(static_cast<int>(info->m_nMinPage), static_cast<int>(info->m_nMaxPage));
    return dlg.exec() == QDialog::Accepted;
}

bool CView::RunPrintJob(CPrintInfo& info)
{
    if (!OnPreparePrinting(&info))
        return false;
    QPrinter& printer = *info.m_pPrinter;
    // A print into a file writes a temporary file beside it that replaces the file only when
    // the whole job is done: a failed job leaves an older file of that name as it was.
    const QString target = printer.outputFileName();
    FileReplacement replacement;
    if (!target.isEmpty()) {
        if (!replacement.Begin(QFile::encodeName(target).constData())) {
            MessageBox(QString::fromUtf8(kPrintFailedText), QString(), MB_OK | MB_ICONEXCLAMATION);
            return false;
        }
        printer.setOutputFileName(QFile::decodeName(replacement.TempPath().c_str()));
    }
    auto failed = [&] {
        replacement.Abort();
        MessageBox(QString::fromUtf8(kPrintFailedText), QString(), MB_OK | MB_ICONEXCLAMATION);
        return false;
    };
    QPainter painter;
    if (!painter.begin(&printer))
        return failed();
    CDC dc(&painter);
    OnBeginPrinting(&dc, &info);
    for (unsigned page = info.m_nMinPage; page <= info.m_nMaxPage; ++page) {
        // Beginning the painter already opens the first page, so a job of 3 pages needs 2 calls.
        if (page != info.m_nMinPage)
            printer.newPage();
        info.m_nCurPage = page;
        info.m_rectDraw = QRect(QPoint(0, 0), printer.pageRect(QPrinter::DevicePixel).size().toSize());
        // Keeps pen, clipping or transformation changes made by one page from reaching the next.
        painter.save();
        OnPrint(&dc, &info);
        painter.restore();
    }
    OnEndPrinting(&dc, &info);
    // Ending the painter completes the output, so it has to happen before the temporary file takes
    // the target's place.
    if (!painter.end())
        return failed();
    if (!target.isEmpty()) {
        printer.setOutputFileName(target);
        if (!replacement.Commit())
            return failed();
    }
    return true;
}

bool CView::OnFilePrint()
{
    CPrintInfo info;
    return RunPrintJob(info);
}

bool CView::PrintToPdf(const QString& path)
{
    CPrintInfo info;
    info.m_bDirect = true;
    info.m_pPrinter->setOutputFormat(QPrinter::PdfFormat);
    info.m_pPrinter->setOutputFileName(path);
    return RunPrintJob(info);
}
