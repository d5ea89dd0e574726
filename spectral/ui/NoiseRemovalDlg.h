// The noise removal dialog (template 200, "Störgeräuschbefreiung"): with or without the noise
// sample "NoiseSample", the type of noise and of recording (which choose the transform size,
// the analysis precision and the smoothing), the strength correction ("Korrektur") and the
// attenuation of the mix-back ("Dämpfung"), the real-time test ("Test Echtzeit") and the
// rendered preview ("Test Offline"). OK hands the range to the effect launcher, which removes
// the noise with undo.
//
// The template also carries controls it never shows (the noise-sample list, the presets
// "*.nrd"); their handlers work all the same. GUI thread only, modal.
#pragma once

#include <cstdint>

#include "platform/ui/Dialog.h"

struct PlayListEntry;
struct ProjektInfo;

inline constexpr unsigned IDD_NOISE_REMOVAL = 200;
inline constexpr int IDC_NR_WITHOUT = 484;
inline constexpr int IDC_NR_WITH = 485;
inline constexpr int IDC_NR_NOISE_TYPE = 387;
inline constexpr int IDC_NR_RECORDING = 388;
inline constexpr int IDC_NR_STRENGTH = 462;
inline constexpr int IDC_NR_STRENGTH_EDIT = 463;
inline constexpr int IDC_NR_MIX = 254;
inline constexpr int IDC_NR_MIX_EDIT = 255;
inline constexpr int IDC_NR_TEST_RT = 491;
inline constexpr int IDC_NR_TEST_OFFLINE = 189;
inline constexpr int IDC_NR_COPY = 302;
// Hidden.
inline constexpr int IDC_NR_NOISE_LIST = 251;
inline constexpr int IDC_NR_LOAD = 483;
inline constexpr int IDC_NR_SAVE = 389;
// No control carries it: the command of the advanced settings window.
inline constexpr int IDC_NR_SETTINGS = 1009;
// Hidden controls of the template: the one-channel tests, playing the noise sample and the
// original, and the graph's zoom buttons (there is no graph to show).
inline constexpr int IDC_NR_TEST_MONO = 490;
inline constexpr int IDC_NR_TEST_LEFT = 492;
inline constexpr int IDC_NR_TEST_RIGHT = 493;
inline constexpr int IDC_NR_PLAY_NOISE = 326;
inline constexpr int IDC_NR_PLAY_ORIG = 494;
inline constexpr int IDC_NR_ZOOM_OUT = 467;
inline constexpr int IDC_NR_ZOOM_IN = 468;
inline constexpr int IDC_NR_ZOOM_MAX = 469;
inline constexpr int IDC_NR_ZOOM_ALL = 470;

inline constexpr uint32_t kNoiseRemovalCopyBit = 0x2000;

class CNoiseRemovalDialog : public CDialog {
public:
    explicit CNoiseRemovalDialog(ProjektInfo* project, CWnd* parent = nullptr);
    bool OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    void OnVScroll(int code, int pos, QAbstractSlider* bar) override;
    // The noise project the dialog returns (the effect's own project without a noise sample).
    ProjektInfo* NoiseProject() const { return m_noise; }
    // Brings every control in line with the settings and decides the noise-sample mode, as a
    // paint does.
    void SyncControls();
    void TestOffline();
    void TestRealTime();
    void LoadPreset(const char* path);
    void SavePreset(const char* path);
    // Command 1009: the advanced settings window on the noise removal's settings, modeless; OK
    // stays disabled until it closes. Null while none is open.
    void OpenSettings();
    // "Test Mono" (layout 1, channel 1), "Links" (layout 0, channel 1), "Rechts" (layout 0,
    // channel 0): the selected noise sample is taken first (message 207 and nothing else for the
    // blank entry), then the range plays through the noise removal on one channel.
    void TestOneChannel(int32_t layout, int32_t channel);
    // The graph's zoom factor: Out lowers it by one (below 0 back to 0), In raises it (11 or more
    // becomes 10), All toggles between 0 and the factor before, Max between 10 and the factor
    // before; Zoomx follows (linear axis: factor x 100; logarithmic: 2^factor, 1 counting as 0;
    // 0..1000).
    void Zoom(int button);
    int32_t ZoomFactor() const { return m_zoom; }
    class NoiseSpectralSettingsDlg* SettingsWindow() const { return m_settings; }

private:
    void FillNoiseList();
    void TakeNoiseSample();
    void StrengthTyped();
    void MixTyped();
    void ComboChanged(int id);
    ProjektInfo* m_project;
    ProjektInfo* m_noise = nullptr;
    bool m_syncing = false;
    class NoiseSpectralSettingsDlg* m_settings = nullptr;
    int32_t m_zoom = 0;
    int32_t m_zoomBefore = 0;
};

// The launcher's dialog runner of type 34: nonzero on OK.
int RunNoiseRemovalDlg(ProjektInfo* project, PlayListEntry* object);
// Whether the dialog has not been opened yet in this program run (tests set it back).
extern int16_t NoiseRemovalFirstOpen;
