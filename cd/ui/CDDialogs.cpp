/*
 * Runs two modal dialogs that edit CD settings on copies and store them only after OK. The start
 * pause is shown in CD frames but kept in samples in the global settings, so it is converted on
 * the way in and out. The disc options belong to a project; their fields are checked when the
 * focus leaves them and once more on OK, where a refused catalog number keeps the dialog open.
 */
#include "cd/ui/CDDialogs.h"

#include <QLineEdit>

#include <cstdio>
#include <cstring>

#include "cd/CDMarkers.h"
#include "store/Settings.h"
#include "store/Messages.h"
#include "store/Projekt.h"

namespace {
// A CD plays 75 frames a second, and 44100 / 75 = 588 samples.
constexpr int32_t kSamplesPerFrame = 588;
// 3000 frames are 40 seconds, or 1764000 samples.
constexpr int kMaxStartPauseFrames = 3000;
constexpr int IdsBadCatalog = 61952;
constexpr int kHelp = 57670;
} // namespace

DialogTemplate StartPauseDlgTemplate()
{
    DialogTemplate t;
    t.id = IDD_STARTPAUSE;
    t.caption = QString::fromUtf8("Länge des Startoffsets");
    t.cx = 186;
    t.cy = 62;
    t.style = DLG_SYSMENU | DLG_CENTER;
    t.items = {
        {DlgControl::Label, -1, QString::fromUtf8("MSF Frames:"), 7, 12, 60, 8, 0},
        {DlgControl::Edit, IDC_STARTPAUSE_FRAMES, QString(), 70, 10, 60, 12, DS_GROUP},
        {DlgControl::DefPushButton, IDOK, QString::fromUtf8("OK"), 7, 40, 50, 14, DS_GROUP},
        {DlgControl::PushButton, IDCANCEL, QString::fromUtf8("Abbruch"), 68, 40, 50, 14, 0},
        {DlgControl::PushButton, kHelp, QString::fromUtf8("&Hilfe"), 129, 40, 50, 14, 0},
    };
    return t;
}

CStartPauseDlg::CStartPauseDlg(CWnd* parent) : CDialog(StartPauseDlgTemplate(), parent)
{
}

void CStartPauseDlg::DoDataExchange(CDataExchange* dx)
{
    CDialog::DoDataExchange(dx);
    // The exchange works on a local value, so an entry that fails the range check leaves m_Frames
    // as it was.
    int value = m_Frames;
    DDX_Text(dx, IDC_STARTPAUSE_FRAMES, value);
    DDV_MinMaxInt(dx, value, 0, kMaxStartPauseFrames);
    if (!dx->m_bFailed)
        m_Frames = value;
}

int EditStartPause(CWnd* parent)
{
    CStartPauseDlg dlg(parent);
    // The factor is that of 44.1 kHz whatever the project's rate: a CD frame.
    dlg.m_Frames = Settings.StartPauseSamples / kSamplesPerFrame;
    const int result = dlg.DoModal();
    if (result == IDOK)
        Settings.StartPauseSamples = dlg.m_Frames * kSamplesPerFrame;
    return result;
}

DialogTemplate CDDiskOptionsDlgTemplate()
{
    DialogTemplate t;
    t.id = IDD_CDDISKOPTIONS;
    t.caption = QString::fromUtf8("CDR Disk Eigenschaften");
    t.cx = 240;
    t.cy = 110;
    t.style = DLG_SYSMENU | DLG_CENTER;
    t.items = {
        {DlgControl::Label, -1, QString::fromUtf8("CD Titel"), 7, 10, 100, 8, 0},
        {DlgControl::Edit, IDC_CDTITLE, QString(), 110, 8, 123, 12, DS_GROUP},
        {DlgControl::Label, -1, QString::fromUtf8("UPC/EAN Code"), 7, 30, 100, 8, 0},
        {DlgControl::Edit, IDC_CDCATALOG, QString(), 110, 28, 80, 12, DS_GROUP},
        {DlgControl::Label, -1, QString::fromUtf8("Nummer des ersten CD Tracks"), 7, 50, 100, 8, 0},
        {DlgControl::Edit, IDC_CDFIRSTTRACK, QString(), 110, 48, 30, 12, DS_GROUP | DS_NUMBER},
        {DlgControl::DefPushButton, IDOK, QString::fromUtf8("OK"), 60, 88, 50, 14, DS_GROUP},
        {DlgControl::PushButton, IDCANCEL, QString::fromUtf8("Abbruch"), 130, 88, 50, 14, 0},
    };
    return t;
}

CCDDiskOptionsDlg::CCDDiskOptionsDlg(CWnd* parent) : CDialog(CDDiskOptionsDlgTemplate(), parent)
{
    AddNotify(IDC_CDTITLE, EN_KILLFOCUS, [this] { ReadTitle(); });
    AddNotify(IDC_CDCATALOG, EN_KILLFOCUS, [this] { ReadCatalog(); });
    AddNotify(IDC_CDFIRSTTRACK, EN_KILLFOCUS, [this] { ReadFirstTrack(); });
}

bool CCDDiskOptionsDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    // The limits, 127 and 15, count characters of the field, while the buffers count UTF-8 bytes.
    // The snprintf calls that read the fields therefore still bound the copy themselves.
    if (auto* e = qobject_cast<QLineEdit*>(GetDlgItem(IDC_CDTITLE)))
        e->setMaxLength(sizeof m_Title - 1);
    if (auto* e = qobject_cast<QLineEdit*>(GetDlgItem(IDC_CDCATALOG)))
        e->setMaxLength(sizeof m_Catalog - 1);
    SetDlgItemText(IDC_CDTITLE, QString::fromUtf8(m_Title));
    SetDlgItemText(IDC_CDCATALOG, QString::fromUtf8(m_Catalog));
    SetDlgItemInt(IDC_CDFIRSTTRACK, m_FirstTrack);
    return true;
}

void CCDDiskOptionsDlg::ReadTitle()
{
    const QByteArray text = GetDlgItemText(IDC_CDTITLE).toUtf8();
    std::snprintf(m_Title, sizeof m_Title, "%s", text.constData());
}

// Blanks around the number are dropped before the check. A refused entry leaves m_Catalog
// unchanged, returns the focus to the field and gives false, which OnOK uses to stay open.
bool CCDDiskOptionsDlg::ReadCatalog()
{
    const QByteArray text = GetDlgItemText(IDC_CDCATALOG).trimmed().toUtf8();
    // Checked where it is entered: a burner refuses any other catalog when it writes.
    if (!IsValidCatalog(text.constData())) {
        MsgBoxId(IdsBadCatalog, MB_OK | MB_ICONEXCLAMATION);
        if (QWidget* w = GetDlgItem(IDC_CDCATALOG))
            w->setFocus();
        return false;
    }
    std::snprintf(m_Catalog, sizeof m_Catalog, "%s", text.constData());
    return true;
}

void CCDDiskOptionsDlg::ReadFirstTrack()
{
    bool ok = false;
    int value = GetDlgItemInt(IDC_CDFIRSTTRACK, &ok);
    // Valid numbers are 1 to 99. An unreadable entry, 0 or 100 is replaced by 1, in the field as
    // well as in m_FirstTrack.
    if (!ok || value <= 0 || value >= 100) {
        value = 1;
        SetDlgItemText(IDC_CDFIRSTTRACK, QStringLiteral("1"));
    }
    m_FirstTrack = value;
}

void CCDDiskOptionsDlg::OnOK()
{
    // The fields are read again here because Enter can press OK while the focus, and with it an
    // unread entry, is still in a field.
    ReadTitle();
    if (!ReadCatalog())
        return;
    ReadFirstTrack();
    EndDialog(IDOK);
}

int EditCDDiskOptions(ProjektInfo* project, CWnd* parent)
{
    if (!project)
        return 0;
    CCDDiskOptionsDlg dlg(parent);
    std::snprintf(dlg.m_Title, sizeof dlg.m_Title, "%.127s", project->pi_CDTitle);
    std::snprintf(dlg.m_Catalog, sizeof dlg.m_Catalog, "%s", project->pi_CDCatalog);
    // The whole of pi_CDOptions is taken as the first track number. A stored 0 is shown as 0 and
    // becomes 1 on OK.
    dlg.m_FirstTrack = project->pi_CDOptions;
    const int result = dlg.DoModal();
    if (result == IDOK) {
        std::snprintf(project->pi_CDTitle, sizeof project->pi_CDTitle, "%s", dlg.m_Title);
        std::snprintf(project->pi_CDCatalog, sizeof project->pi_CDCatalog, "%s", dlg.m_Catalog);
        project->pi_CDOptions = dlg.m_FirstTrack;
        if (project->pi_Kind == PK_VIP)
            CreateUndoProjekt(project, 0);
    }
    return result;
}
