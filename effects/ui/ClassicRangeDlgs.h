// The dialogs of the three classic range commands and the commands themselves:
//
// - "Fade-In/Out" (IDD 115): start and end level in percent (0..200) and the curve's
//   characteristic between "Log." (-100), "Linear" (0) and "Exp." (+100);
// - "Echo / Delay Effekt" (IDD 111): delay in ms (also as BPM) and decay in percent; the range
//   command always runs the feedback echo. Opened with a mixer track's echo section (and its
//   linked partner's) it is the mixer's live echo editor: every change goes into the sections
//   at once;
// - "Filter" (IDD 118): band-pass, low-pass and high-pass, each switched on by its "aktiv" box.
//
// Every slider is an inverted slider (top is the maximum). The start and end levels, the echo
// values and the filter values are the program's settings. GUI thread only.
#pragma once

#include "platform/ui/Dialog.h"

#include <cstdint>

struct EchoSection;
struct ProjektInfo;

constexpr unsigned IDD_FADE = 115;
constexpr int IDC_FADE_START = 134, IDC_FADE_START_BAR = 137;
constexpr int IDC_FADE_START_100 = 135, IDC_FADE_START_50 = 136, IDC_FADE_START_0 = 138;
constexpr int IDC_FADE_END = 131, IDC_FADE_END_BAR = 128;
constexpr int IDC_FADE_END_100 = 129, IDC_FADE_END_50 = 130, IDC_FADE_END_0 = 139;
constexpr int IDC_FADE_CURVE = 143, IDC_FADE_CURVE_BAR = 140;
constexpr int IDC_FADE_EXP = 141, IDC_FADE_LINEAR = 142, IDC_FADE_LOG = 145;
constexpr int IDC_FADE_IN = 3, IDC_FADE_OUT = 4;

constexpr unsigned IDD_ECHO = 111;
constexpr int IDC_ECHO_BPM = 188, IDC_ECHO_DELAY = 177, IDC_ECHO_DELAY_BAR = 178;
constexpr int IDC_ECHO_1000 = 179, IDC_ECHO_500 = 180, IDC_ECHO_200 = 181;
constexpr int IDC_ECHO_DECAY = 183, IDC_ECHO_DECAY_BAR = 184;
constexpr int IDC_ECHO_95 = 185, IDC_ECHO_80 = 186, IDC_ECHO_50 = 187;
constexpr int IDC_ECHO_SINGLE = 429, IDC_ECHO_FEEDBACK = 430, IDC_ECHO_MULTITAP = 431, IDC_ECHO_TRACK = 432;
constexpr int IDC_ECHO_TEST = 3;

constexpr unsigned IDD_FILTER = 118;
constexpr int IDC_FILTER_HIGH = 210, IDC_FILTER_HIGH_BAR = 207, IDC_FILTER_HIGH_ON = 214;
constexpr int IDC_FILTER_BAND = 211, IDC_FILTER_BAND_BAR = 212, IDC_FILTER_WIDTH = 213, IDC_FILTER_BAND_ON = 215;
constexpr int IDC_FILTER_LOW = 208, IDC_FILTER_LOW_BAR = 209, IDC_FILTER_LOW_ON = 216;

constexpr int IDC_RANGE_DLG_HELP = 57670;

class CFadeDlg : public CDialog {
public:
    explicit CFadeDlg(CWnd* parent = nullptr);
    bool OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    void OnVScroll(int code, int pos, QAbstractSlider* bar) override;

    int m_Start = 100;
    int m_End = 100;
    int m_Characteristic = 0;

private:
    void Set(int start, int end, int c);
    void Typed(int id);
    void ShowSliders();
};

class CEchoDlg : public CDialog {
public:
    // section null: the range command's dialog; else the mixer's live editor of the section
    // (and of the partner's, or null).
    CEchoDlg(EchoSection* section, EchoSection* partner, CWnd* parent = nullptr);
    bool OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    void OnVScroll(int code, int pos, QAbstractSlider* bar) override;
    void OnOK() override;

    int m_Delay = 300;
    int m_Decay = 80;
    int m_Mode = 1;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void Repaint();
    void Typed(int id);
    void BpmDone();
    void SetMode(int mode);

    EchoSection* m_pSection;
    EchoSection* m_pPartner;
};

class CFilterDlg : public CDialog {
public:
    explicit CFilterDlg(CWnd* parent = nullptr);
    bool OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    void OnVScroll(int code, int pos, QAbstractSlider* bar) override;
    void OnOK() override;

    int m_Low = 4000, m_High = 1000, m_Band = 2000, m_Width = 1000;
    int m_PassSelect = 0;

private:
    void Typed(int id);
    void ShowSliders();
};

// The commands: each opens its dialog on an editable wave project with a range and, after OK,
// runs the effect over the range (undo copy, redraw, save). 1 when the range changed.
int FadeRange(ProjektInfo* project);
int EchoRange(ProjektInfo* project);
int FilterRange(ProjektInfo* project);

// The mixer's echo editor: the dialog on a track's echo section (and its stereo-linked
// partner's, or null), the values taken from the section. Every change goes into the
// section(s) at once while the VIP plays; OK keeps them, Cancel puts the sections back.
// 1 after OK, 0 after Cancel.
int EditMixerEcho(EchoSection* section, EchoSection* partner, CWnd* parent = nullptr);
