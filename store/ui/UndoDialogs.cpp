/*
 * Runs two dialogs about undo. The options dialog works on copies of the undo settings, which
 * UndoOptionsCommand fills beforehand and writes back only after OK. The history dialog acts at
 * once: choosing a row sets the VIP's undo position and restores that snapshot, OK leaves the
 * result standing, and cancel returns to the position held at opening. Rows of its list equal
 * positions in pi_UndoProjekts, so that list must keep its order while the dialog is open.
 */
#include "store/ui/UndoDialogs.h"

#include "store/Settings.h"
#include "store/Lists.h"
#include "store/Projekt.h"
#include "store/WaveUndo.h"

#include <QListWidget>

#include <algorithm>

namespace {

constexpr int IdHelp = 57670;
constexpr int32_t kVipUndoOn = 0x1;
constexpr int kMinLevels = 1;
constexpr int kMaxLevels = 100;

// A snapshot's name is the command's text, a tab and the time; the list shows the time in a
// column of its own.
QString SnapshotText(const ProjektInfo* snapshot)
{
    const QString name = QString::fromUtf8(snapshot->pi_UndoName);
    const int tab = name.indexOf('\t');
    if (tab < 0)
        return name;
    // Names are padded to 28 characters, so with a fixed-width font the times line up: "Cut", a
    // tab and "12:30" puts the time at column 29, counted from 0. A longer name isn't cut and
    // pushes its time to the right.
    return name.left(tab).leftJustified(28, ' ') + ' ' + name.mid(tab + 1);
}

} // namespace

DialogTemplate UndoOptionsDlgTemplate()
{
    DialogTemplate t;
    t.id = IDD_UNDO_OPTIONS;
    t.caption = QString::fromUtf8("Undo Optionen");
    t.cx = 200;
    t.cy = 122;
    t.style = DLG_SYSMENU | DLG_CENTER;
    t.items = {
        {DlgControl::GroupBox, -1, QString::fromUtf8("Virtuell"), 7, 5, 186, 34, 0},
        {DlgControl::Label, -1, QString::fromUtf8("Undo Tiefe:"), 15, 20, 45, 8, 0},
        {DlgControl::Edit, IDC_UNDO_VIP_LEVELS, QString(), 62, 18, 30, 12, DS_GROUP | DS_NUMBER},
        {DlgControl::CheckBox, IDC_UNDO_VIP_ON, QString::fromUtf8("Undo aktiviert"), 105, 20, 80, 10, DS_GROUP},
        {DlgControl::GroupBox, -1, QString::fromUtf8("Wave (destruktiv)"), 7, 43, 186, 52, 0},
        {DlgControl::Label, -1, QString::fromUtf8("Undo Tiefe:"), 15, 58, 45, 8, 0},
        {DlgControl::Edit, IDC_UNDO_WAVE_LEVELS, QString(), 62, 56, 30, 12, DS_GROUP | DS_NUMBER},
        {DlgControl::CheckBox, IDC_UNDO_WAVE_ON, QString::fromUtf8("Undo aktiviert"), 105, 58, 80, 10, DS_GROUP},
        {DlgControl::CheckBox, IDC_UNDO_WAVE_TO_HD, QString::fromUtf8("Undo RAPs auf HD"), 105, 74, 80, 10, 0},
        {DlgControl::DefPushButton, IDOK, QString::fromUtf8("OK"), 7, 102, 55, 14, DS_GROUP},
        {DlgControl::PushButton, IDCANCEL, QString::fromUtf8("Abbruch"), 72, 102, 55, 14, 0},
        {DlgControl::PushButton, IdHelp, QString::fromUtf8("&Hilfe"), 138, 102, 55, 14, 0},
    };
    return t;
}

CUndoOptionsDlg::CUndoOptionsDlg(CWnd* parent) : CDialog(UndoOptionsDlgTemplate(), parent)
{
}

void CUndoOptionsDlg::DoDataExchange(CDataExchange* dx)
{
    CDialog::DoDataExchange(dx);
    // The depths go through locals so that the members change only when both have passed their
    // range check. If the wave depth is refused, the VIP depth typed beside it isn't kept either.
    int vipLevels = m_VipLevels, waveLevels = m_WaveLevels;
    DDX_Text(dx, IDC_UNDO_VIP_LEVELS, vipLevels);
    DDV_MinMaxInt(dx, vipLevels, kMinLevels, kMaxLevels);
    // Stops at the first failure, so the user deals with one wrong field at a time.
    if (dx->m_bFailed)
        return;
    DDX_Text(dx, IDC_UNDO_WAVE_LEVELS, waveLevels);
    DDV_MinMaxInt(dx, waveLevels, kMinLevels, kMaxLevels);
    if (dx->m_bFailed)
        return;
    DDX_Check(dx, IDC_UNDO_VIP_ON, m_VipOn);
    DDX_Check(dx, IDC_UNDO_WAVE_ON, m_WaveOn);
    DDX_Check(dx, IDC_UNDO_WAVE_TO_HD, m_WaveToHd);
    m_VipLevels = vipLevels;
    m_WaveLevels = waveLevels;
}

int UndoOptionsCommand(CWnd* parent)
{
    CUndoOptionsDlg dlg(parent);
    // A depth outside the field's range (a hand-edited setting) shows at the nearer end.
    dlg.m_VipLevels = std::clamp<int>(Settings.UndoLevels, kMinLevels, kMaxLevels);
    dlg.m_WaveLevels = std::clamp<int>(Settings.PhysicalUndoLevels, kMinLevels, kMaxLevels);
    dlg.m_VipOn = (Settings.UndoFlags & kVipUndoOn) ? 1 : 0;
    dlg.m_WaveOn = (Settings.UndoFlags & kUndoFlagWave) ? 1 : 0;
    dlg.m_WaveToHd = (Settings.UndoFlags & kUndoFlagWaveToHd) ? 1 : 0;
    const int result = dlg.DoModal();
    if (result == IDOK) {
        Settings.UndoLevels = dlg.m_VipLevels;
        Settings.PhysicalUndoLevels = dlg.m_WaveLevels;
        // Starts from the current flags with the three dialog bits cleared, so other bits in
        // UndoFlags survive.
        int32_t flags = Settings.UndoFlags & ~(kVipUndoOn | kUndoFlagWave | kUndoFlagWaveToHd);
        if (dlg.m_VipOn)
            flags |= kVipUndoOn;
        if (dlg.m_WaveOn)
            flags |= kUndoFlagWave;
        if (dlg.m_WaveToHd)
            flags |= kUndoFlagWaveToHd;
        Settings.UndoFlags = flags;
    }
    return result;
}

DialogTemplate UndoHistoryDlgTemplate()
{
    DialogTemplate t;
    t.id = IDD_UNDO_HISTORY;
    t.caption = QString::fromUtf8("Undo History");
    t.cx = 200;
    t.cy = 160;
    t.style = DLG_SYSMENU | DLG_CENTER;
    t.items = {
        {DlgControl::ListBox, IDC_UNDO_HISTORY_LIST, QString(), 7, 7, 186, 126, DS_GROUP | DS_NOTIFY},
        {DlgControl::DefPushButton, IDOK, QString::fromUtf8("OK"), 40, 140, 55, 14, DS_GROUP},
        {DlgControl::PushButton, IDCANCEL, QString::fromUtf8("Abbruch"), 105, 140, 55, 14, 0},
    };
    return t;
}

// The redraw function may be null; the snapshot is then restored without a redraw. The VIP itself
// must not be null, as the methods use it unchecked; UndoHistoryCommand sees to that.
CUndoHistoryDlg::CUndoHistoryDlg(ProjektInfo* vip, UndoRedrawFunction redraw, CWnd* parent)
    : CDialog(UndoHistoryDlgTemplate(), parent), m_vip(vip), m_redraw(redraw)
{
    AddNotify(IDC_UNDO_HISTORY_LIST, LBN_SELCHANGE, [this] { Choose(); });
}

bool CUndoHistoryDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    // Remembered for OnCancel, since Choose overwrites the position in the project itself.
    m_openedAt = m_vip->pi_UndoPos;
    QListWidget* list = GetListBox(IDC_UNDO_HISTORY_LIST);
    // Selecting a row from code can raise the same notice as a click; the flag makes Choose ignore
    // it while the list is being filled.
    m_filling = true;
    for (ProjektInfo* s : ListItems<ProjektInfo>(m_vip->pi_UndoProjekts))
        list->addItem(SnapshotText(s));
    // A position outside the list leaves no row selected by this code.
    if (m_vip->pi_UndoPos >= 0 && m_vip->pi_UndoPos < list->count())
        list->setCurrentRow(m_vip->pi_UndoPos);
    m_filling = false;
    return true;
}

// Restores the clicked snapshot right away, as a preview behind the open dialog. The current
// position is skipped, so selecting it again costs no restore.
void CUndoHistoryDlg::Choose()
{
    QListWidget* list = GetListBox(IDC_UNDO_HISTORY_LIST);
    const int row = list->currentRow();
    if (m_filling || row < 0 || row == m_vip->pi_UndoPos)
        return;
    // The position must be set before the restore, which is handed only the project and no row.
    // The layout value it returns goes on to the redraw.
    m_vip->pi_UndoPos = row;
    const int layout = RestoreUndoProjekt(m_vip);
    if (m_redraw)
        m_redraw(m_vip, layout);
}

// Goes back only if the position has moved since opening, so a cancel without a choice restores
// and redraws nothing.
void CUndoHistoryDlg::OnCancel()
{
    if (m_vip->pi_UndoPos != m_openedAt) {
        m_vip->pi_UndoPos = m_openedAt;
        const int layout = RestoreUndoProjekt(m_vip);
        if (m_redraw)
            m_redraw(m_vip, layout);
    }
    CDialog::OnCancel();
}

// Gives 0 without a dialog for a null project or one that isn't a VIP.
int UndoHistoryCommand(ProjektInfo* vip, UndoRedrawFunction redraw, CWnd* parent)
{
    if (!vip || vip->pi_Kind != PK_VIP)
        return 0;
    CUndoHistoryDlg dlg(vip, redraw, parent);
    return dlg.DoModal();
}
