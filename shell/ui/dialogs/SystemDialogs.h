// The settings dialogs of the program and the project window: "System" (folders, buffers,
// preview time, three Flags switches, the SIMD switch, the WAV files of the virtual inputs), "Takt-Einstellungen" (tempo, time
// signature, PPQ), "Raster-Einstellungen" (the project's snap grid), "Warnung !" (before an
// operation that changes every wave project), the folder chooser they share, and the about box.
//
// The rules behind the buttons are shell/SystemSettings.h; these classes show and read them.
//
// GUI thread only.
#pragma once

#include "platform/ui/Dialog.h"

#include <cstdint>

struct ProjektInfo;

inline constexpr unsigned IDD_SYSTEM = 1546;
inline constexpr unsigned IDD_BAR_SETTINGS = 130;
inline constexpr unsigned IDD_GRID_SETTINGS = 132;
inline constexpr unsigned IDD_ALL_PROJEKTE_WARNING = 167;
inline constexpr unsigned IDD_ABOUT = 1549;
inline constexpr unsigned ID_GRID_SETTINGS = 32966;
inline constexpr unsigned ID_BAR_SETTINGS = 32961;
// The System dialog's rows for the virtual inputs' WAV files (each edit's "?" button is id + 1).
inline constexpr int IDC_VIRTUAL_INPUT_FILE1 = 1600;
inline constexpr int IDC_VIRTUAL_INPUT_FILE2 = 1602;

// Picks a folder; titleId and filterId are string ids (the filter names the files the folder
// is for). On OK the folder, with its trailing '/', is in folder (at most size - 1 bytes) and
// true is returned; otherwise folder keeps its value. A non-empty start folder loses its
// trailing '/' first.
bool ChooseDirectory(int titleId, char* folder, int size, int filterId);

class CSystemSettingsDialog : public CDialog {
public:
    explicit CSystemSettingsDialog(CWnd* parent = nullptr);
    bool OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    void OnOK() override;

private:
    void ChooseFolder(int edit, char* setting, int titleId, int filterId);
    void ChooseInputFile(int edit);
    void StepBuffer(int button, int edit);
};

class CGridSettingsDialog;

class CBarSettingsDialog : public CDialog {
public:
    CBarSettingsDialog(ProjektInfo* project, CGridSettingsDialog* grid, CWnd* parent = nullptr);
    void DoDataExchange(CDataExchange* dx) override;
    void OnOK() override;

    int m_beatsPerBar = 4;
    int m_beatUnit = 4;
    double m_tempo = 120.0;
    int m_ppq = 384;

private:
    ProjektInfo* m_project;
    CGridSettingsDialog* m_grid;
};

class CGridSettingsDialog : public CDialog {
public:
    explicit CGridSettingsDialog(ProjektInfo* project, CWnd* parent = nullptr);
    bool OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    void OnOK() override;     // "Raster ein"
    void OnCancel() override; // "Raster aus"
    void ShowTempo(double tempo);

    int m_kind = 0;  // pi_GridMode - 1
    int m_beats = 4; // 1..32 on OK
    double m_bpm = 120.0;

private:
    void OnKind(int id);
    void OnBpmTyped();
    void EnableRangeKinds();
    void Finish();

    ProjektInfo* m_project;
    double m_acceptedTempo;
    bool m_quiet = false;
};

// Command 32808.
void SystemSettingsCommand();
// Command 32966 of the view, and 32961 (the bar settings alone).
void GridSettingsCommand(ProjektInfo* project);
void BarSettingsCommand(ProjektInfo* project);
// IDOK (1) for "Fortsetzen", IDCANCEL (2) for "Abbruch".
int ShowAllProjekteWarning();
// The application's about command.
void RunAboutDialog();
