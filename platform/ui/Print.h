// Printing of views (the framework's "Drucken", command 57607, Ctrl+P): the printer is asked
// for with Qt's print dialog (a printer, or a PDF file), and each page is drawn by the view's
// OnPrint with a device context on the printer. The page is measured in screen pixels, so a
// view prints its picture at the size it has on the screen.
//
// The framework's print setup (command 57606) chooses the printer, the paper and the
// orientation with Qt's page setup dialog; every later print job of the session starts from
// that choice.
//
// GUI thread only.
#pragma once

#include <QPageLayout>
#include <QRect>
#include <QString>

#include <memory>

class QPrinter;

struct CPrintInfo {
    CPrintInfo();
    ~CPrintInfo();
    CPrintInfo(const CPrintInfo&) = delete;
    CPrintInfo& operator=(const CPrintInfo&) = delete;

    std::unique_ptr<QPrinter> m_pPrinter;
    bool m_bDirect = false;      // no dialog: the printer is set up already
    unsigned m_nMinPage = 1;
    unsigned m_nMaxPage = 1;
    unsigned m_nCurPage = 1;
    QRect m_rectDraw;            // the page's printable area, device pixels
};

class QWidget;

// Command 57606: the page setup dialog over the session's printer choice; true when the user
// took it (OK).
bool RunPrintSetupDialog(QWidget* parent);
// The session's choice: the page layout and printer name every new print job starts from
// (Qt's defaults before the first setup).
QPageLayout PrintSetupPageLayout();
QString PrintSetupPrinterName();

// The framework's text when a print job cannot start (printer or file not writable).
inline constexpr const char* kPrintFailedText = "Der Druckvorgang konnte nicht gestartet werden.";
