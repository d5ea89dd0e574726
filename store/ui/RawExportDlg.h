// The byte layout of a headerless export ("Exportformat"): little- or big-endian words for a
// 16-bit project (CRawExportDialog), unsigned or signed bytes for an 8-bit project
// (CRawExport8Dialog). Each answers the index of the chosen button.
//
// GUI thread only.
#pragma once

#include "platform/ui/Dialog.h"

#include <cstdint>

constexpr unsigned IDD_RAW_EXPORT = 157;
constexpr unsigned IDD_RAW_EXPORT8 = 1537;
// The two buttons of either dialog, in the order of the answer.
constexpr int IDC_RAW_EXPORT_CHOICES[2] = {1010, 1011};

class CRawExportDialog : public CDialog {
public:
    explicit CRawExportDialog(CWnd* parent = nullptr);
    void DoDataExchange(CDataExchange* dx) override;
    int m_Choice = 0;

protected:
    CRawExportDialog(const DialogTemplate& t, CWnd* parent);
};

class CRawExport8Dialog : public CRawExportDialog {
public:
    explicit CRawExport8Dialog(CWnd* parent = nullptr);
};

DialogTemplate RawExportDialogTemplate();
DialogTemplate RawExport8DialogTemplate();

// Runs the dialog for a project of `bits` bits (8: the byte dialog, else the word dialog); the
// chosen index, or -1 when cancelled.
int32_t RunRawExportDialog(int32_t bits, CWnd* parent = nullptr);
// RunRawExportDialog over the program's main window: the store's layout question
// (AskRawExportLayout, store/ExportCommands.h).
int32_t AskRawExportLayoutOfProgram(int32_t bits);
