// The FFT noise reduction dialog (IDD 1557, "Noise Reduction"): the noise sample from the open
// wave projects, the resolution, the precision ("Test", "Normal", "Hoch"), the edge fades, the
// attenuation with its fine slider, four presets, "Vorschau" and the "*.eff" setups. The
// handlers change DenoiseSettings at once; OK hands the range to the effect launcher, which
// runs the reduction with undo.
//
// GUI thread only, modal.
#pragma once

#include <cstdint>

#include "platform/ui/Dialog.h"

struct PlayListEntry;
struct ProjektInfo;

inline constexpr unsigned IDD_NOISE_REDUCTION = 1557;
inline constexpr int IDC_DN_NOISE = 251;
inline constexpr int IDC_DN_RES_LOW = 298;
inline constexpr int IDC_DN_RES_MID = 300;
inline constexpr int IDC_DN_RES_HIGH = 301;
inline constexpr int IDC_DN_PREC_TEST = 307;
inline constexpr int IDC_DN_PREC_NORMAL = 308;
inline constexpr int IDC_DN_PREC_HIGH = 317;
inline constexpr int IDC_DN_FADE = 318;
inline constexpr int IDC_DN_ATTEN_EDIT = 248;
inline constexpr int IDC_DN_FINE = 249;
inline constexpr int IDC_DN_STREN_LOW = 309;
inline constexpr int IDC_DN_STREN_MID = 310;
inline constexpr int IDC_DN_STREN_HIGH = 311;
inline constexpr int IDC_DN_PRESET_TEST = 313;
inline constexpr int IDC_DN_PRESET_TONES = 314;
inline constexpr int IDC_DN_PRESET_WEAK = 315;
inline constexpr int IDC_DN_PRESET_MEDIUM = 316;
inline constexpr int IDC_DN_RELEARN = 312;
inline constexpr int IDC_DN_COPY = 302;
inline constexpr int IDC_DN_LOAD = 190;
inline constexpr int IDC_DN_SAVE = 191;
inline constexpr int IDC_DN_PREVIEW = 3;

inline constexpr uint32_t kNoiseReductionCopyBit = 0x40;

class NoiseReductionDlg : public CDialog {
public:
    explicit NoiseReductionDlg(ProjektInfo* project, CWnd* parent = nullptr);
    bool OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    void DoDataExchange(CDataExchange* dx) override;
    void OnVScroll(int code, int pos, QAbstractSlider* bar) override;
    // The controls from DenoiseSettings, as a paint does.
    void SyncControls();
    void Preview();
    void LoadPreset(const char* path);
    void SavePreset(const char* path);
    ProjektInfo* NoiseProject() const { return m_noise; }
    double FineValue() const { return m_fine; }

private:
    void FillNoiseList();
    void UpdatePresetState();
    void UpdateRelearnCheck();
    void ShowAttenuation();
    void PresetButton(int button);
    // The selected entry's project; null (after message 207) for the blank entry.
    ProjektInfo* SelectedNoise(bool message);
    ProjektInfo* m_project;
    ProjektInfo* m_noise = nullptr;
    double m_fine = 0.0;
    double m_typed = 0.0;
    int m_copy = 0;
    bool m_syncing = false;
};

int RunNoiseReductionDlg(ProjektInfo* project, PlayListEntry* object);
