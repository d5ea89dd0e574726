// "Tip des Tages": one tip at a time from the program's own tips (string table entries
// kFirstTipId onward, read in turn; the section "Tip" of the settings file remembers the next
// one in "FilePos" and whether the box "Zeige Tips beim Start" is ticked in "StartUp"), and the
// tutorial project "tutor01.vip" of the program's tutorial folder where it exists.
//
// GUI thread only.
#pragma once

#include "platform/ui/Dialog.h"

#include <cstdint>
#include <string>

inline constexpr unsigned IDD_TIP = 103;
inline constexpr int kFirstTipId = 65250;
inline constexpr int kMaxTips = 40;

// What the user chose: 0 closed, 2 the tutorial project (the other codes belong to buttons this
// platform does not offer: the CD videos and the help index).
enum TipDialogChoice : int32_t { TIP_CLOSED = 0, TIP_TUTORIAL = 2 };

// How many tips the string table holds (consecutive ids from kFirstTipId).
int CountTips();
// The tip at a stored position (taken modulo the count); empty when there is none.
std::string TipAt(int32_t position);

// The path of a tutorial project in the program's tutorial folder; with testOnly only whether
// it exists, otherwise it is opened. True when it exists / opened.
bool OpenTutorialProjekt(const char* name, bool testOnly);

class CTipDlg : public CDialog {
public:
    explicit CTipDlg(CWnd* parent = nullptr);
    ~CTipDlg() override;
    bool OnInitDialog() override;
    void OnOK() override;

    int32_t m_choice = TIP_CLOSED;
    int32_t m_position = 0;

private:
    void ShowNextTip();
};

// The main frame's command 33232.
void TipOfTheDayCommand();
