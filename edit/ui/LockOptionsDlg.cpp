/*
 * Edits four lock bits of Settings.Flags through a copy. RunLockOptionsDialog loads the word into
 * m_Flags, DoDataExchange moves the bits between that copy and the boxes, and only IDOK merges
 * them back, so Cancel changes nothing.
 */
#include "edit/ui/LockOptionsDlg.h"

#include "edit/ObjectNudge.h"
#include "store/Settings.h"

namespace {

// Ties a check box to its bit. A further lock needs a row in kBoxes, a box in the template and its
// bit in kMask.
struct Box {
    int id;
    uint32_t bit;
};
constexpr Box kBoxes[] = {{IDC_LOCK_MOVE, kLockNoMove},
                          {IDC_LOCK_VOLUME, kLockNoVolume},
                          {IDC_LOCK_FADES, kLockNoFade},
                          {IDC_LOCK_LENGTH, kLockNoLength}};

} // namespace

DialogTemplate LockOptionsDlgTemplate()
{
    DialogTemplate t;
    t.id = IDD_LOCK_OPTIONS;
    t.caption = QString::fromUtf8("Optionen für das Festsetzen von Objekten");
    t.cx = 186;
    t.cy = 96;
    t.style = DLG_SYSMENU | DLG_CENTER;
    t.items = {
        {DlgControl::CheckBox, IDC_LOCK_MOVE, QString::fromUtf8("Sperre Verschieben"), 10, 8, 160, 10, DS_GROUP},
        {DlgControl::CheckBox, IDC_LOCK_VOLUME, QString::fromUtf8("Sperre Lautstärke-Änderung"), 10, 22, 160, 10, 0},
        {DlgControl::CheckBox, IDC_LOCK_FADES, QString::fromUtf8("Sperre Fade-In/Out"), 10, 36, 160, 10, 0},
        {DlgControl::CheckBox, IDC_LOCK_LENGTH, QString::fromUtf8("Sperre Längen-Änderung"), 10, 50, 160, 10, 0},
        {DlgControl::DefPushButton, IDOK, QString::fromUtf8("OK"), 30, 72, 50, 14, DS_GROUP},
        {DlgControl::PushButton, IDCANCEL, QString::fromUtf8("Abbruch"), 100, 72, 50, 14, 0},
    };
    return t;
}

CLockOptionsDlg::CLockOptionsDlg(CWnd* parent) : CDialog(LockOptionsDlgTemplate(), parent) {}

void CLockOptionsDlg::DoDataExchange(CDataExchange* dx)
{
    CDialog::DoDataExchange(dx);
    for (const Box& b : kBoxes) {
        // Serves both directions: on loading, the bit sets the box and is written back unchanged;
        // on saving, DDX_Check replaces checked and the bit follows.
        int checked = (m_Flags & b.bit) ? 1 : 0;
        DDX_Check(dx, b.id, checked);
        m_Flags = checked ? (m_Flags | b.bit) : (m_Flags & ~b.bit);
    }
}

int RunLockOptionsDialog(CWnd* parent)
{
    CLockOptionsDlg dlg(parent);
    dlg.m_Flags = uint32_t(Settings.Flags);
    const int result = dlg.DoModal();
    if (result == IDOK) {
        constexpr uint32_t kMask = kLockNoMove | kLockNoVolume | kLockNoFade | kLockNoLength;
        // Bits outside kMask come from Settings.Flags as it is now, not from the copy.
        Settings.Flags = int32_t((uint32_t(Settings.Flags) & ~kMask) | (dlg.m_Flags & kMask));
    }
    return result;
}
