// The three small name dialogs: the name of a marker (IDD 119) or a range (IDD 120) stored by
// name, and the name of the selected objects (IDD 121). Each has one edit of at most 29
// characters that has the focus when it shows, "OK" and "Abbruch" (the object dialog also
// "&Hilfe").
//
// GUI thread only.
#pragma once

#include "platform/ui/Dialog.h"

constexpr unsigned IDD_MARKERNAME = 119;
constexpr unsigned IDD_RANGENAME = 120;
constexpr unsigned IDD_OBJECTNAME = 121;
constexpr int IDC_ENTRYNAME = 101;
// Characters a name may have.
constexpr int kEntryNameChars = 29;

// The template of dialog 119, 120 or 121 (any other id gives 121's).
DialogTemplate EntryNameDlgTemplate(unsigned id);

class CEntryNameDlg : public CDialog {
public:
    explicit CEntryNameDlg(unsigned id, CWnd* parent = nullptr);
    bool OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;

    QString m_Name;
};

// Opens dialog 119, 120 or 121 with text as its preset; on OK the entered name goes into text
// (cut to whole characters within size - 1 bytes) and 1 is returned, on Cancel 0 and text is
// left alone. For the edit windows' AskName (edit/EditHooks.h).
int AskNameDialog(int dialog, char* text, int size);
