// "Tip des Tages": one tip at a time from the text file "tips.txt" in the program's folder
// (every line that does not start with a blank, a tab or ';' is a tip). The section "Tip" of
// the settings file remembers the byte position of the next tip in "FilePos", the file's time
// stamp in "TimeStamp" (a changed file starts again at its first tip) and whether the box "Zeige
// Tips beim Start" is ticked in "StartUp". The dialog also offers the tutorial project
// "tutor01.vip" and the two CD-mastering videos of the program's tutorial folder where they
// exist.
//
// GUI thread only.
#pragma once

#include "platform/ui/Dialog.h"

#include <cstdint>
#include <cstdio>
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

// The tips file of the program's folder.
std::string TipsFilePath();
// The file's time stamp as the settings keep it: its status-change time as 24-character date
// text ("Wed Dec 16 05:11:37 2026"); empty when the file is not there.
std::string TipsFileStamp(const std::string& path);

class CTipDlg : public CDialog {
public:
    // tipsFile: the tips to read (the program's "tips.txt" when empty).
    explicit CTipDlg(CWnd* parent = nullptr, const std::string& tipsFile = {});
    ~CTipDlg() override;
    bool OnInitDialog() override;
    void OnOK() override;

    int32_t m_choice = TIP_CLOSED;
    // Byte position in the file of the next tip to read.
    int32_t m_position = 0;
    // The tip shown (with its line end), or the message that the file is missing.
    std::string m_tip;

private:
    void ReadNextTip();
    void ShowNextTip();

    FILE* m_file = nullptr;
};

// The main frame's command 33232.
void TipOfTheDayCommand();
