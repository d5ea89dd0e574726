// The two- and three-button question dialogs behind the question helpers of the store
// (AskUserId, AskUserText, AskUser3 in store/Messages.h, reached through the UI bridge).
//
// CAskDlg2 shows a centred text with a default first button and a second button side by side;
// DoModal returns IDOK (1) for the first button and IDCANCEL (2) for the second, Escape and the
// close box. CAskDlg3 has, from left to right, the default button 1, button 5 and button 2;
// DoModal returns 1, 5 or 2 (Escape and the close box give 2). The captions replace the
// template's "OK", "Ignorieren" and "Abbruch".
//
// GUI thread only.
#pragma once

#include "platform/ui/Dialog.h"

#include <QString>

constexpr unsigned IDD_ASK2 = 2104;
constexpr unsigned IDD_ASK3 = 1541;
constexpr int IDC_ASK_TEXT = 288;

class CAskDlg2 : public CDialog {
public:
    CAskDlg2(const QString& text, const QString& caption1, const QString& caption2,
             CWnd* parent = nullptr);

    bool OnInitDialog() override;

    QString m_Text;
    QString m_Caption1;
    QString m_Caption2;
};

class CAskDlg3 : public CDialog {
public:
    CAskDlg3(const QString& text, const QString& caption1, const QString& caption2,
             const QString& caption5, CWnd* parent = nullptr);

    bool OnInitDialog() override;

    QString m_Text;
    QString m_Caption1;
    QString m_Caption2;
    QString m_Caption5;
};

// The dialog templates (sizes in dialog units).
DialogTemplate AskDlg2Template();
DialogTemplate AskDlg3Template();
