/*
 * Asks for a name in a small modal dialog whose caption depends on the id. AskNameDialog presets
 * m_Name from the caller's buffer, DDX_Text exchanges it with the edit, and on OK the result is
 * cut to fit and copied back.
 */
#include "edit/ui/NameDialogs.h"

#include <QLineEdit>

#include <cstring>

DialogTemplate EntryNameDlgTemplate(unsigned id)
{
    DialogTemplate t;
    // An unknown id becomes IDD_OBJECTNAME here, so the switch and the test for the help button
    // below see one of three values.
    t.id = id == IDD_MARKERNAME || id == IDD_RANGENAME ? id : IDD_OBJECTNAME;
    t.style = DLG_SYSMENU | DLG_CENTER;
    t.cx = 186;
    t.cy = 62;
    switch (t.id) {
    case IDD_MARKERNAME:
        t.caption = QString::fromUtf8("Name für Marker...");
        break;
    case IDD_RANGENAME:
        t.caption = QString::fromUtf8("Name für Bereich...");
        break;
    default:
        t.caption = QString::fromUtf8("Name für Objekt(e)...");
        break;
    }
    t.items = {
        {DlgControl::Edit, IDC_ENTRYNAME, QString(), 7, 10, 172, 12, DS_GROUP},
        {DlgControl::DefPushButton, IDOK, QString::fromUtf8("OK"), 7, 40, 50, 14, DS_GROUP},
        {DlgControl::PushButton, IDCANCEL, QString::fromUtf8("Abbruch"), 68, 40, 50, 14, 0},
    };
    if (t.id == IDD_OBJECTNAME)
        t.items.push_back({DlgControl::PushButton, 57670, QString::fromUtf8("&Hilfe"), 129, 40, 50, 14, 0});
    return t;
}

CEntryNameDlg::CEntryNameDlg(unsigned id, CWnd* parent) : CDialog(EntryNameDlgTemplate(id), parent)
{
}

bool CEntryNameDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    if (auto* edit = qobject_cast<QLineEdit*>(GetDlgItem(IDC_ENTRYNAME))) {
        edit->setMaxLength(kEntryNameChars);
        edit->selectAll();
        edit->setFocus();
    }
    // The focus is set here.
    return false;
}

void CEntryNameDlg::DoDataExchange(CDataExchange* dx)
{
    CDialog::DoDataExchange(dx);
    DDX_Text(dx, IDC_ENTRYNAME, m_Name);
}

int AskNameDialog(int dialog, char* text, int size)
{
    // A size of 0 has no room even for the terminator.
    if (!text || size <= 0)
        return 0;
    CEntryNameDlg dlg(static_cast<unsigned>(dialog), AfxGetMainWnd());
    dlg.m_Name = QString::fromUtf8(text).left(kEntryNameChars);
    if (dlg.DoModal() != IDOK)
        return 0;
    // Whole characters only: a name never ends in half a UTF-8 sequence.
    QString name = dlg.m_Name.left(kEntryNameChars);
    QByteArray bytes = name.toUtf8();
    // The limit is in bytes and one goes to the terminator: with size 30, 29 times "ä" is 58 bytes
    // and shrinks to 14 characters, 28 bytes. With size 1 the name ends up empty.
    while (bytes.size() > size - 1) {
        name.chop(1);
        bytes = name.toUtf8();
    }
    std::memcpy(text, bytes.constData(), size_t(bytes.size()));
    text[bytes.size()] = '\0';
    return 1;
}
