/*
 * Asks for the byte layout of a headerless export with one of two dialogs that differ in template
 * and button texts. Both templates come from TwoChoices with the same button ids, so a single
 * DoDataExchange serves both classes. RunRawExportDialog picks the class by bit depth and turns
 * the button into the answer.
 */
#include "store/ui/RawExportDlg.h"

#include "platform/ui/Wnd.h"

namespace {

QString U(const char* text) { return QString::fromUtf8(text); }

DialogTemplate TwoChoices(unsigned id, const char* first, const char* second)
{
    using C = DlgControl;
    DialogTemplate t;
    t.id = id;
    t.caption = U("Exportformat");
    t.cx = 186;
    t.cy = 76;
    t.style = DLG_SYSMENU | DLG_CENTER;
    t.items = {
        {C::GroupBox, -1, U("Format"), 7, 5, 172, 42, 0},
        {C::RadioButton, IDC_RAW_EXPORT_CHOICES[0], U(first), 13, 17, 160, 10, DS_GROUP},
        {C::RadioButton, IDC_RAW_EXPORT_CHOICES[1], U(second), 13, 31, 160, 10, 0},
        {C::DefPushButton, IDOK, U("OK"), 7, 55, 55, 14, DS_GROUP},
        {C::PushButton, IDCANCEL, U("Abbruch"), 72, 55, 55, 14, 0},
    };
    return t;
}

} // namespace

DialogTemplate RawExportDialogTemplate()
{
    return TwoChoices(IDD_RAW_EXPORT, "Little Endian ( PC )", "Big Endian ( Amiga, Mac, Atari )");
}

DialogTemplate RawExport8DialogTemplate()
{
    return TwoChoices(IDD_RAW_EXPORT8, "0...255", "-128...127");
}

CRawExportDialog::CRawExportDialog(CWnd* parent) : CDialog(RawExportDialogTemplate(), parent) {}

// Lets the derived 8-bit dialog bring its own template and keep the data exchange.
CRawExportDialog::CRawExportDialog(const DialogTemplate& t, CWnd* parent) : CDialog(t, parent) {}

CRawExport8Dialog::CRawExport8Dialog(CWnd* parent) : CRawExportDialog(RawExport8DialogTemplate(), parent) {}

void CRawExportDialog::DoDataExchange(CDataExchange* dx)
{
    CDialog::DoDataExchange(dx);
    // The index counts from the first button, so the template order fixes the answer: the second
    // button gives 1.
    DDX_Radio(dx, IDC_RAW_EXPORT_CHOICES[0], m_Choice);
}

int32_t RunRawExportDialog(int32_t bits, CWnd* parent)
{
    auto run = [](CRawExportDialog& dlg) -> int32_t {
        if (dlg.DoModal() != IDOK)
            return -1;
        // Anything but 1 becomes 0, which keeps -1 free to mean cancelled.
        return dlg.m_Choice == 1 ? 1 : 0;
    };
    if (bits == 8) {
        CRawExport8Dialog dlg(parent);
        return run(dlg);
    }
    CRawExportDialog dlg(parent);
    return run(dlg);
}

int32_t AskRawExportLayoutOfProgram(int32_t bits)
{
    return RunRawExportDialog(bits, AfxGetMainWnd());
}
