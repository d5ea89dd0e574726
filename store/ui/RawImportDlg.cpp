/*
 * Turns a raw import layout word into three groups of radio buttons and back. The constructor
 * splits the word into format, channels and storage, DoDataExchange moves these between members
 * and buttons, and Word joins them again once the dialog has closed with OK.
 */
#include "store/ui/RawImportDlg.h"

#include "store/OpenFiles.h"

namespace {

QString U(const char* text) { return QString::fromUtf8(text); }

} // namespace

DialogTemplate RawImportDialogTemplate()
{
    using C = DlgControl;
    DialogTemplate t;
    t.id = IDD_RAW_IMPORT;
    t.caption = U("Import-Format");
    t.cx = 232;
    t.cy = 124;
    t.style = DLG_SYSMENU | DLG_CENTER;
    t.items = {
        {C::GroupBox, -1, U("Format"), 7, 5, 150, 88, 0},
        {C::RadioButton, IDC_RAW_FORMATS[0], U("16 Bit  Little Endian ( PC )"), 13, 18, 140, 10, DS_GROUP},
        {C::RadioButton, IDC_RAW_FORMATS[1], U("16 Bit  Big Endian ( Amiga, Mac, Atari )"), 13, 32, 140, 10, 0},
        {C::RadioButton, IDC_RAW_FORMATS[2], U("8 Bit  ( 0...255 )"), 13, 46, 140, 10, 0},
        {C::RadioButton, IDC_RAW_FORMATS[3], U("8 Bit  ( -128...127 )"), 13, 60, 140, 10, 0},
        {C::RadioButton, IDC_RAW_FORMATS[4], U("IEEE Floating Point Format"), 13, 74, 140, 10, 0},
        {C::GroupBox, -1, QString(), 164, 5, 61, 40, 0},
        {C::RadioButton, IDC_RAW_MONO, U("Mono"), 170, 16, 50, 10, DS_GROUP},
        {C::RadioButton, IDC_RAW_STEREO, U("Stereo"), 170, 30, 50, 10, 0},
        {C::GroupBox, -1, QString(), 164, 50, 61, 43, 0},
        {C::RadioButton, IDC_RAW_HD, U("HD"), 170, 62, 50, 10, DS_GROUP},
        {C::RadioButton, IDC_RAW_RAM, U("RAM"), 170, 76, 50, 10, 0},
        {C::DefPushButton, IDOK, U("OK"), 7, 102, 55, 14, DS_GROUP},
        {C::PushButton, IDCANCEL, U("Abbruch"), 72, 102, 55, 14, 0},
    };
    return t;
}

CRawImportDialog::CRawImportDialog(int32_t word, CWnd* parent) : CDialog(RawImportDialogTemplate(), parent)
{
    // A negative word selects the first button of each group. The sign has to be tested before the
    // bits: -1 has all of them set and would otherwise select stereo and RAM.
    const int32_t format = word < 0 ? 0 : word & RAW_FORMAT_MASK;
    m_Format = format <= 4 ? format : 0;
    m_Channels = word >= 0 && (word & RAW_STEREO) ? 1 : 0;
    m_Storage = word >= 0 && (word & RAW_RAM) ? 1 : 0;
}

void CRawImportDialog::DoDataExchange(CDataExchange* dx)
{
    CDialog::DoDataExchange(dx);
    DDX_Radio(dx, IDC_RAW_FORMATS[0], m_Format);
    DDX_Radio(dx, IDC_RAW_MONO, m_Channels);
    DDX_Radio(dx, IDC_RAW_HD, m_Storage);
}

// Starts from the format number and adds a flag for each second choice. An index outside 0..4,
// such as -1 for no button, counts as format 0.
int32_t CRawImportDialog::Word() const
{
    int32_t word = m_Format >= 0 && m_Format <= 4 ? m_Format : 0;
    if (m_Channels == 1)
        word |= RAW_STEREO;
    if (m_Storage == 1)
        word |= RAW_RAM;
    return word;
}

// The -1 of a cancelled run may be passed in again as preselect; it then shows the defaults.
int32_t RunRawImportDialog(int32_t preselect, CWnd* parent)
{
    CRawImportDialog dlg(preselect, parent);
    if (dlg.DoModal() != IDOK)
        return -1;
    return dlg.Word();
}
