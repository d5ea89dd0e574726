// "Faltung" (IDD 1558): the impulse-response project chosen from the open wave projects, the
// result gain (-40..20 dB) and the share of the original (0..100 %) in edits with inverted
// sliders, "Erzeuge Kopie", "*.cvl" presets, "Vorschau" (the launcher's preview) and OK.
//
// The list holds the project last chosen first (or " " when it is not open), then the other
// wave projects except the target. OK on " " shows message 210 and does nothing. The dialog
// keeps names, not projects: OK and "Vorschau" look the chosen name up, so a project closed
// while the dialog is open is never used. GUI thread only.
#pragma once

#include "platform/ui/Dialog.h"

#include <cstdint>
#include <string>
#include <vector>

struct PlayListEntry;
struct ProjektInfo;

inline constexpr unsigned IDD_CONVOLUTION = 1558;
inline constexpr int IDC_CV_LIST = 319;
inline constexpr int IDC_CV_GAIN = 248;
inline constexpr int IDC_CV_GAIN_BAR = 249;
inline constexpr int IDC_CV_SHARE = 302;
inline constexpr int IDC_CV_SHARE_BAR = 250;
inline constexpr int IDC_CV_COPY = 306;
inline constexpr int IDC_CV_LOAD = 190;
inline constexpr int IDC_CV_SAVE = 191;
inline constexpr int IDC_CV_PREVIEW = 3;
inline constexpr int IDC_CV_HELP = 57670;
inline constexpr uint32_t kConvolutionCopyBit = 0x8000;

DialogTemplate ConvolutionDlgTemplate();

class CConvolutionDlg : public CDialog {
public:
    explicit CConvolutionDlg(ProjektInfo* target, CWnd* parent = nullptr);

    bool OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    void DoDataExchange(CDataExchange* dx) override;
    void OnVScroll(int code, int pos, QAbstractSlider* bar) override;

    // The names the list shows, in order.
    std::vector<std::string> ListedNames() const;

private:
    void FillList();
    void ShowValues();
    void GainTyped();
    void ShareTyped();
    // The selected entry's name; message 210 and empty for " ".
    std::string SelectedName();
    void Preview();
    void LoadPreset();
    void SavePreset();

    ProjektInfo* m_pTarget;
    int m_Gain = 0;
    int m_Share = 0;
    bool m_Syncing = false;
};

// The dialog runner of effect type 31: 1 on OK with an impulse project chosen.
int RunConvolutionDlg(ProjektInfo* project, PlayListEntry* object);
