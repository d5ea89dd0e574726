// "Multiband-Stereo-Enhancer" (IDD 1565): the settings of the master's stereo enhancer, opened
// from a right click on the mixer's enhancer knob. Two crossovers on logarithmic sliders (275 Hz
// to 18 kHz), the width (0 mono, 100 unchanged, 200 widest) and pan (100 centre) of the bass,
// middle and treble band, the separation quality, solo of one band, the multiband and pan modes,
// "*.ste" presets from the "fx-preset" folder (load, save, delete after asking) and the
// oscilloscope ("Phasenkorrelat."), "Vorschau" (the launcher's preview of the enhancer's type,
// which only stops a running playback: there is no offline effect behind it) and "Erz. Kopie"
// (the type's copy option, kept on OK). Every change goes into the VIP's master mix record at once,
// and the playing master chain takes it at its next block; Cancel puts back the settings the
// dialog found. The band graph shows the responses of the three bands over the frequency grid of
// the effect graphs. GUI thread only.
#pragma once

#include "platform/ui/Dialog.h"
#include "store/MixTypes.h"

#include <cstdint>
#include <string>

struct MixMaster;
struct ProjektInfo;

inline constexpr unsigned IDD_ENHANCER = 1565;
inline constexpr int IDC_EN_FREQ1_BAR = 244;
inline constexpr int IDC_EN_FREQ2_BAR = 247;
inline constexpr int IDC_EN_FREQ1 = 1000;
inline constexpr int IDC_EN_FREQ2 = 1003;
inline constexpr int IDC_EN_WIDTH1_BAR = 246;
inline constexpr int IDC_EN_WIDTH2_BAR = 249;
inline constexpr int IDC_EN_WIDTH3_BAR = 252;
inline constexpr int IDC_EN_WIDTH1 = 1002;
inline constexpr int IDC_EN_WIDTH2 = 1005;
inline constexpr int IDC_EN_WIDTH3 = 1008;
inline constexpr int IDC_EN_PAN1_BAR = 510;
inline constexpr int IDC_EN_PAN2_BAR = 511;
inline constexpr int IDC_EN_PAN3_BAR = 512;
inline constexpr int IDC_EN_QUALITY1 = 468;
inline constexpr int IDC_EN_QUALITY2 = 469;
inline constexpr int IDC_EN_QUALITY3 = 470;
inline constexpr int IDC_EN_QUALITY4 = 474;
inline constexpr int IDC_EN_SOLO1 = 472;
inline constexpr int IDC_EN_SOLO2 = 473;
inline constexpr int IDC_EN_SOLO3 = 475;
inline constexpr int IDC_EN_MULTIBAND = 310;
inline constexpr int IDC_EN_SOLO_MODE = 471;
inline constexpr int IDC_EN_PAN_MODE = 479;
inline constexpr int IDC_EN_PRESETS = 500;
inline constexpr int IDC_EN_LOAD = 501;
inline constexpr int IDC_EN_SAVE = 502;
inline constexpr int IDC_EN_DELETE = 503;
inline constexpr int IDC_EN_SCOPE = 504;
inline constexpr int IDC_EN_GRAPH = 507;
inline constexpr int IDC_EN_TEST = 505;
inline constexpr int IDC_EN_SETUP_A = 265, IDC_EN_SETUP_B = 266, IDC_EN_SETUP_C = 267;
inline constexpr int IDC_EN_PREVIEW = 3;
inline constexpr int IDC_EN_COPY = 302;
// The enhancer's bit of the launcher's copy options: the "Erz. Kopie" box shows it when the
// dialog opens and OK writes it back.
inline constexpr uint32_t kEnhancerCopyBit = 0x80000;

// The crossover sliders' scale: position 0..1000 to 275..18000 Hz, logarithmically.
int32_t EnhancerFreqOfPosition(int position);
int EnhancerPositionOfFreq(int32_t hz);

DialogTemplate EnhancerDlgTemplate();

class CEnhancerDlg : public CDialog {
public:
    CEnhancerDlg(ProjektInfo* vip, MixMaster* master, CWnd* parent = nullptr);

    bool OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    void OnVScroll(int code, int pos, QAbstractSlider* bar) override;
    void OnHScroll(int code, int pos, QAbstractSlider* bar) override;

    const EnhancerSettings& Settings() const;
    // The preset folder (the effect preset folder unless a test set another).
    static std::string& PresetFolder();

    // The three comparison set-ups "Setup A" to "Setup C", kept for the program run: a click
    // stores the values into the current set-up and recalls the one clicked (an empty one
    // starts with the values of the moment). The mixer knob's width is the master's own and is
    // not part of a set-up.
    void SwitchSetup(int index);
    static EnhancerSettings s_Setups[3];
    static bool s_SetupUsed[3];
    static int s_CurrentSetup;

private:
    void ShowValues();
    void Changed();
    void FreqTyped(int id);
    void WidthTyped(int id);
    void FillPresets();
    void LoadPreset();
    void SavePreset();
    void DeletePreset();
    std::string PresetPath() const;

    ProjektInfo* m_pVip;
    MixMaster* m_pMaster;
    EnhancerSettings m_Found;
    bool m_Syncing = false;
    QWidget* m_pGraph = nullptr;
};

// Runs the dialog on the VIP's master record: 1 on OK.
int RunEnhancerDialog(ProjektInfo* vip, MixMaster* master);
