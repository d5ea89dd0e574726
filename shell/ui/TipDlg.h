// "Tip des Tages": one tip at a time from the program's own tips (string table entries
// kFirstTipId onward, read in turn; the section "Tip" of the settings file remembers the next
// one in "FilePos" and whether the box "Zeige Tips beim Start" is ticked in "StartUp"), the
// tutorial project "tutor01.vip" and the two CD-mastering videos of the program's tutorial
// folder where they exist.
//
// GUI thread only.
#pragma once

#include "platform/ui/Dialog.h"

#include <cstdint>
#include <string>

inline constexpr unsigned IDD_TIP = 103;
inline constexpr int kFirstTipId = 65250;
inline constexpr int kMaxTips = 40;

// What the user chose: 0 closed, 1 and 4 the first and second CD-mastering video, 2 the tutorial
// project (3, a new VIP at start-up, and 5, the help index, are not offered here).
enum TipDialogChoice : int32_t { TIP_CLOSED = 0, TIP_VIDEO1 = 1, TIP_TUTORIAL = 2, TIP_VIDEO2 = 4 };

// How many tips the string table holds (consecutive ids from kFirstTipId).
int CountTips();
// The tip at a stored position (taken modulo the count); empty when there is none.
std::string TipAt(int32_t position);

// The path of a tutorial project in the program's tutorial folder; with testOnly only whether
// it exists, otherwise it is opened. True when it exists / opened.
bool OpenTutorialProjekt(const char* name, bool testOnly);
// The CD-mastering video 1 or 2 of the tutorial folder ("" when it is not there), and playing it
// with the desktop's player (xdg-open). False when it is gone or cannot be started.
std::string TutorialVideoPath(int which);
bool PlayTutorialVideo(int which);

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
