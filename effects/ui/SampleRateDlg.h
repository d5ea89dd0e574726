// "Samplerate anpassen" (IDD 1563): the new sample rate of a 16-bit wave project, typed or
// chosen from the listed rates, converted into a new project whose file name the user chooses.
//
// Quality 3 (64 taps per phase of the polyphase converter) is used whenever the rates keep L and
// M at most 1280; otherwise the 32-tap interpolating kernel (quality 2) does the work. The
// quality buttons are hidden, so in use it is 3 or 2. The rate and the remembered quality
// persist between openings. GUI thread only.
#pragma once

#include "platform/ui/Dialog.h"

#include <cstdint>

struct ProjektInfo;

constexpr unsigned IDD_SAMPLE_RATE = 1563;
constexpr int IDC_SR_RATE = 475;
constexpr int IDC_SR_96K = 476;  // hidden
constexpr int IDC_SR_48K = 477, IDC_SR_44K = 478, IDC_SR_32K = 479, IDC_SR_22K = 480;
constexpr int IDC_SR_QUALITY1 = 471, IDC_SR_QUALITY2 = 472, IDC_SR_QUALITY3 = 473;  // hidden
constexpr int IDC_SR_HELP = 9;

DialogTemplate SampleRateDlgTemplate();

// The rate dialog's globals: the new rate (44100 after the first opening), its index 1..5 among
// 96000, 48000, 44100, 32000, 22050 Hz (-3 for another rate), the quality 1..5 and the quality
// the user chose last.
extern int32_t SampleRateNew;
extern int32_t SampleRateIndex;
extern int32_t SampleRateQuality;
extern int32_t SampleRateRememberedQuality;

// Taps by quality: 1 -> 0, 2 -> 32, 3 -> 64, 4 -> 256, 5 -> 1024.
int32_t TapsForQuality(int32_t quality);
// Whether the polyphase converter may take the pair of rates (L and M at most 1280).
bool PolyphaseFits(int32_t oldRate, int32_t newRate);

class CSampleRateDlg : public CDialog {
public:
    CSampleRateDlg(int32_t oldRate, CWnd* parent = nullptr);

    bool OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    void DoDataExchange(CDataExchange* dx) override;

    int m_Rate = 44100;

private:
    void RateTyped();
    void RateButton(int32_t rate, int32_t index);
    void SetRateButtons();
    void QualityButton(int32_t quality);

    int32_t m_OldRate;
    bool m_Writing = false;
};

// The command: refuses all but 16-bit and wider wave projects, runs the dialog and the file
// dialog and converts. The new project, or null when refused, cancelled, failed or aborted.
ProjektInfo* ResampleProjektCommand(ProjektInfo* project);
