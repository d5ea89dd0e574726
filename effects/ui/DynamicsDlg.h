// "Kompressor / Gate / Distortion" (IDD 169): the dialog of the dynamics processor. It edits
// the program's one DynamicsParams record (gDynamicsParams): threshold, ratio, attack, release,
// gate and distortion, each an edit box beside an inverted slider, with "Bypass" and a
// real-time "Test" (unit mode 7). Hidden type buttons set whole parameter sets; "*.dyn" presets
// in the fx-preset folder are listed, loaded, saved and deleted.
//
// Offline (the launcher's effect type 4) OK leaves the record set for the run. On a mixer
// track's dynamics section every change goes into the section (and its linked partner's) at
// once, so a playing VIP follows. GUI thread only.
#pragma once

#include "effects/DynamicsParams.h"
#include "platform/ui/Dialog.h"

#include <QString>

#include <cstdint>
#include <string>

struct DynamicsSection;
struct PlayListEntry;
struct ProjektInfo;

constexpr unsigned IDD_DYNAMICS = 169;
constexpr int IDC_DYN_RATIO = 274, IDC_DYN_RATIO_BAR = 273;
constexpr int IDC_DYN_THRESHOLD = 271, IDC_DYN_THRESHOLD_BAR = 272;
constexpr int IDC_DYN_LINEAR = 142;
constexpr int IDC_DYN_ATTACK = 283, IDC_DYN_ATTACK_BAR = 282;
constexpr int IDC_DYN_RELEASE = 286, IDC_DYN_RELEASE_BAR = 285;
constexpr int IDC_DYN_GATE = 277, IDC_DYN_GATE_BAR = 276;
constexpr int IDC_DYN_DIST = 498, IDC_DYN_DIST_BAR = 279;
constexpr int IDC_DYN_DIST_THRESHOLD = 281;
constexpr int IDC_DYN_DIST_RESET = 308;
constexpr int IDC_DYN_BYPASS = 301;
constexpr int IDC_DYN_TEST = 189;
constexpr int IDC_DYN_HELP = 57670;
constexpr int IDC_DYN_COPY = 302;
constexpr int IDC_DYN_LOAD = 190, IDC_DYN_SAVE = 191, IDC_DYN_PRESETS = 504, IDC_DYN_DELETE = 194;
constexpr int IDC_DYN_GRAPH_RESET = 236;
// The three level displays beside the (hidden) graph group: input peak, output peak and mean
// gain of the last test buffer, or the gain the mixer's section applied while a VIP plays.
constexpr int IDC_DYN_LEVEL_IN = 1681, IDC_DYN_LEVEL_OUT = 1682, IDC_DYN_LEVEL_GAIN = 1683;
// The type buttons, by type 1..7.
constexpr int kDynTypeButtons[8] = {0, 265, 268, 266, 446, 267, 284, 287};

DialogTemplate DynamicsDlgTemplate();

class CCompressorDialog : public CDialog {
public:
    // section null: offline; else the mixer section edited, with its linked partner or null.
    CCompressorDialog(ProjektInfo* project, DynamicsSection* section, DynamicsSection* partner,
                      CWnd* parent = nullptr);
    ~CCompressorDialog() override;

    bool OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    void OnVScroll(int code, int pos, QAbstractSlider* bar) override;

    // Enables threshold and ratio by type, builds a missing distortion table, and in section
    // mode copies the values into the section and its partner and recomputes them.
    void UpdateDynamicsControls();
    // Takes the mixer's reading for the edited section (section mode) and writes the three
    // displays' levels into their texts; runs on a timer while the dialog is open.
    void UpdateLevelDisplays();
    void OnTimer(unsigned id) override;

    int32_t m_MakeCopy = 0;
    // The sections' meter flags before the dialog switched the feed on (given back at the end).
    int32_t m_MeterFlagBefore[2] = {0, 0};

    // Program-wide state of the dialog.
    static DynamicsParams s_LastOk;       // the values of the last offline OK
    static DynamicsParams s_SectionValues; // the values a section had when the dialog opened
    static DynamicsParams s_LastLoaded;   // the values last read from a preset
    static bool s_FirstTime;
    static bool s_Unsaved;
    static int s_PresetIndex;
    static std::string s_OtherPresetPath;  // a preset taken from another folder
    static int32_t s_DialogOpen;           // the mixer feeds the level displays while set
    static CCompressorDialog* s_DisplayOwner;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void ShowAll();
    void EditDone(int id);
    void SetType(int type);
    void CheckTypeButton();
    void Test();
    void FillPresetList();
    void ApplyPreset();
    void LoadPresetButton();
    void SavePresetButton();
    void DeletePreset();
    ProjektInfo* TestProjekt() const;

    ProjektInfo* m_pProjekt;
    DynamicsSection* m_pSection;
    DynamicsSection* m_pPartner;
};

// The runner of effect type 4: 1 after OK (the record is set for the run: reset set, bypass
// off), 0 otherwise.
int RunDynamicsDialog(ProjektInfo* project, PlayListEntry* object);

// The mixer's dynamics editor: opens the dialog on a track's (or the master's) dynamics section,
// with its stereo-linked partner section or null. Every change goes into the section(s) at once
// while the VIP plays; OK keeps the values (copied into the partner), Cancel puts both sections
// back. 1 after OK, 0 after Cancel.
int EditMixerDynamics(ProjektInfo* vip, DynamicsSection* section, DynamicsSection* partner, CWnd* parent = nullptr);

// Preset list entries that are not files.
inline const QString kDynUnsavedEntry = QString::fromUtf8("Ungespeicherte Parameter  (Offline Editing) ");
inline const QString kDynMixerEntry = QString::fromUtf8("Parameter vom Mixer oder vom Objekt-Editor ");
