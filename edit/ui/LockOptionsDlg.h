// "Optionen für das Festsetzen von Objekten" (command 33061): which edits locked objects refuse.
// Four check boxes show and set the lock bits of the settings word Flags (edit/ObjectNudge.h);
// the other bits stay. The drag engine and the keyboard nudge read them.
//
// GUI thread only.
#pragma once

#include "platform/ui/Dialog.h"

#include <cstdint>

constexpr unsigned IDD_LOCK_OPTIONS = 170;
constexpr int IDC_LOCK_MOVE = 277;
constexpr int IDC_LOCK_VOLUME = 278;
constexpr int IDC_LOCK_FADES = 280;
constexpr int IDC_LOCK_LENGTH = 281;

DialogTemplate LockOptionsDlgTemplate();

class CLockOptionsDlg : public CDialog {
public:
    explicit CLockOptionsDlg(CWnd* parent = nullptr);
    // The settings word's bits as shown; DoDataExchange keeps them in step with the boxes.
    uint32_t m_Flags = 0;

protected:
    void DoDataExchange(CDataExchange* dx) override;
};

// The dialog on the settings word Flags; IDOK when it set them.
int RunLockOptionsDialog(CWnd* parent);
