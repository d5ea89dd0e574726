// The advanced settings window of the FFT filter (template 222, "Erweiterte Einstellungen
// FFT-Filter/ Spektralanalyse"): resolution, analysis, filter precision, cross-fade manner and
// display settings that the FFT filter dialog does not show itself, and the setup files
// ("&Lade Setup...", "&Speich. Setup..."). It is modeless beside the dialog and every change
// applies at once; OK and Abbruch only close it. While it is open the dialog's OK and
// " Einstellungen..." are disabled.
//
// GUI thread only.
#pragma once

#include "platform/ui/Dialog.h"

#include <functional>

class FftFilterDlg;

inline constexpr unsigned IDD_SPECTRAL_SETTINGS = 222;
inline constexpr int IDC_SS_RESOLUTION = 350;
inline constexpr int IDC_SS_ANALYSE_NORMAL = 160;
inline constexpr int IDC_SS_ANALYSE_HIGH = 161;
inline constexpr int IDC_SS_NOISE = 326;
inline constexpr int IDC_SS_TONES = 327;
inline constexpr int IDC_SS_LEFT = 353;
inline constexpr int IDC_SS_RIGHT = 354;
inline constexpr int IDC_SS_BOTH = 355;
inline constexpr int IDC_SS_ANAL_TIME = 351;
inline constexpr int IDC_SS_THRESHOLD = 337;
inline constexpr int IDC_SS_MAX_RANGE = 346;
inline constexpr int IDC_SS_MIN_RANGE = 347;
inline constexpr int IDC_SS_PREC_TEST = 362;
inline constexpr int IDC_SS_PREC_LOW = 363;
inline constexpr int IDC_SS_PREC_NORMAL = 374;
inline constexpr int IDC_SS_PREC_HIGH = 373;
inline constexpr int IDC_SS_RT_TEST = 400;
inline constexpr int IDC_SS_RT_LOW = 401;
inline constexpr int IDC_SS_RT_NORMAL = 402;
inline constexpr int IDC_SS_RT_HIGH = 403;
inline constexpr int IDC_SS_RT_TEST1 = 379;
inline constexpr int IDC_SS_MORPH_1 = 375;
inline constexpr int IDC_SS_MORPH_2 = 376;
inline constexpr int IDC_SS_MORPH_3 = 377;
inline constexpr int IDC_SS_MORPH_4 = 378;
inline constexpr int IDC_SS_GRID_OFF = 358;
inline constexpr int IDC_SS_GRID_ON = 359;
inline constexpr int IDC_SS_FIGURES_1 = 360;
inline constexpr int IDC_SS_FIGURES_2 = 361;
inline constexpr int IDC_SS_FIGURES_3 = 159;
inline constexpr int IDC_SS_LOAD = 190;
inline constexpr int IDC_SS_SAVE = 191;
inline constexpr int IDC_SS_PRECISION_TYPED = 336;
inline constexpr int IDC_SS_FRAMES_TYPED = 365;
inline constexpr int IDC_SS_ACTUALIZE = 364;

class FftSpectralSettingsDlg : public CDialog {
public:
    explicit FftSpectralSettingsDlg(FftFilterDlg* owner);
    bool OnInitDialog() override;
    // Ignored while playback runs; otherwise the engine leaves real time and the window closes.
    void OnOK() override;
    void OnCancel() override;
    // Closes the window as Abbruch does (the owner closing).
    void CloseWindow();
    // Every control from the settings, as a repaint does.
    void SyncControls();

protected:
    void PostNcDestroy() override;

private:
    void Reanalyse();
    void RedrawOwner();
    void ClampedTyped(int id, int16_t* field, int lo, int hi, bool redraw);
    void LoadSetup();
    void SaveSetup();
    FftFilterDlg* m_owner;
    bool m_syncing = false;
    bool m_closed = false;
};

// The same window on the noise removal's settings (NoiseRemovalSpectralParams), which that
// dialog opens for its command 1009 (its template carries no control with that id). Threshold
// and the ranges are taken as typed; the two precision groups set the noise removal's precisions
// crosswise as its template has always done ("Präzision Echtzeit" 400 and 401 Filter_Precision
// 8, 402 3, 403 4; "Präzision" 362, 363, 374, 373 Filter_Precision_Realtime 10, 3, 4, 8), each
// into the working set as well; the setup buttons do nothing. Nothing is analysed again. OK
// and Abbruch close it and call `closed`, with which the owner enables its OK again.
class NoiseSpectralSettingsDlg : public CDialog {
public:
    NoiseSpectralSettingsDlg(CDialog* owner, std::function<void()> closed);
    bool OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    void SyncControls();

protected:
    void PostNcDestroy() override;

private:
    void Typed(int id, int16_t* field);
    std::function<void()> m_closed;
    bool m_syncing = false;
    bool m_done = false;
};
