// "Waveform Generator" (IDD 240): waveform, frequency, level, length (as samples, milliseconds
// and time code), channels, storage, resolution and rate of a new project, or the format of
// the active wave project taken over. GeneratorCommand (command 33279 "Wellenform-Generator...")
// runs it, asks for the new project's name and fills the project. GUI thread only.
#pragma once

#include "platform/ui/Dialog.h"

#include <cstdint>

struct ProjektInfo;

constexpr unsigned IDD_GENERATOR = 240;
constexpr int IDC_GEN_SQUARE = 150;  // 150..155: square, triangle, sine, saw up, saw down, noise
constexpr int IDC_GEN_NOISE = 155;
constexpr int IDC_GEN_SAMPLES = 205, IDC_GEN_MS = 206, IDC_GEN_SMPTE = 207;
constexpr int IDC_GEN_FREQ = 445, IDC_GEN_LEVEL = 447;
constexpr int IDC_GEN_TAKEOVER = 518;
constexpr int IDC_GEN_MONO = 519, IDC_GEN_STEREO = 523;
constexpr int IDC_GEN_RAM = 520, IDC_GEN_HD = 524;
constexpr int IDC_GEN_16BIT = 521, IDC_GEN_FLOAT = 525;
constexpr int IDC_GEN_44K = 522, IDC_GEN_48K = 526, IDC_GEN_96K = 527;

DialogTemplate GeneratorDlgTemplate();

class CGeneratorDialog : public CDialog {
public:
    // active: the application's current project (the take-over source when a wave project).
    explicit CGeneratorDialog(ProjektInfo* active, CWnd* parent = nullptr);

    bool OnInitDialog() override;
    void OnOK() override;
    void DoDataExchange(CDataExchange* dx) override;

    ProjektInfo* m_pActive;
    static bool s_Opened;

private:
    void Repaint();
    void ShowLength();
    void LengthDone(int id);
    int32_t DisplayRate() const;
    bool CanTakeOver() const;

    bool m_Painting = false;
};

// Command 33279 with the active project (may be null): the dialog, the file dialog for the new
// project's name, the new project filled with the waveform. The new project, or null when the
// user cancelled, it could not be made (message 61240) or the user stopped the filling.
ProjektInfo* GeneratorCommand(ProjektInfo* active);
