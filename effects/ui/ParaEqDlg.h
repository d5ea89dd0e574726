// "Parametrischer Equalizer" (IDD 153): three peaking bands with frequency, Q and gain, and an
// output volume, each an edit box beside an inverted slider. It is the dialog of the
// parametric EQ effect (type 2): every change sets up the program's equaliser (gEqParams), OK
// leaves it set up for the offline run, "Test" plays the range through it in real time (unit
// mode 3) and "Bypass" lets the input through. Three set-up slots keep the values across
// openings.
//
// Opened with a mixer record (a VIP track's strip, with its linked partner, or the master) or a
// VIP object, it edits that record's EQ bands instead: every change goes into the record and its
// coefficient blocks at once, so a playing VIP follows; volume, bypass and the hidden extras are
// disabled.
// GUI thread only.
#pragma once

#include "effects/ui/EqDialog.h"

#include <cstdint>

struct MixMaster;
struct MixTrack;
struct PlayListEntry;
struct ProjektInfo;

constexpr unsigned IDD_PARA_EQ = 153;
constexpr int IDC_PEQ_FREQ1 = 1000, IDC_PEQ_Q1 = 1001, IDC_PEQ_GAIN1 = 1002;
constexpr int IDC_PEQ_FREQ2 = 1003, IDC_PEQ_Q2 = 1004, IDC_PEQ_GAIN2 = 1005;
constexpr int IDC_PEQ_FREQ3 = 1006, IDC_PEQ_Q3 = 1007, IDC_PEQ_GAIN3 = 1008;
constexpr int IDC_PEQ_VOLUME = 1010;
constexpr int IDC_PEQ_FREQ_BAR1 = 244, IDC_PEQ_Q_BAR1 = 245, IDC_PEQ_GAIN_BAR1 = 246;
constexpr int IDC_PEQ_VOLUME_BAR = 253;
constexpr int IDC_PEQ_TEST = 189;
constexpr int IDC_PEQ_HELP = 57670;
constexpr int IDC_PEQ_BYPASS = 310;
constexpr int IDC_PEQ_COPY = 302;
constexpr int IDC_PEQ_FILTER = 1009;
constexpr int IDC_PEQ_FFT = 1011, IDC_PEQ_FFT3D = 1012;
constexpr int IDC_PEQ_SETUP1 = 265, IDC_PEQ_SETUP2 = 266, IDC_PEQ_SETUP3 = 267;
constexpr int IDC_PEQ_RESET = 236;
constexpr int IDC_PEQ_LOAD = 190, IDC_PEQ_SAVE = 191, IDC_PEQ_PRESETS = 502, IDC_PEQ_DELETE = 194;

// Band b (0..2): edits 1000 + 3b (frequency), 1001 + 3b (Q), 1002 + 3b (gain); sliders
// 244 + 3b, 245 + 3b, 246 + 3b in the same order.
constexpr int PeqFreqEdit(int b) { return IDC_PEQ_FREQ1 + 3 * b; }
constexpr int PeqQEdit(int b) { return IDC_PEQ_Q1 + 3 * b; }
constexpr int PeqGainEdit(int b) { return IDC_PEQ_GAIN1 + 3 * b; }
constexpr int PeqFreqBar(int b) { return IDC_PEQ_FREQ_BAR1 + 3 * b; }
constexpr int PeqQBar(int b) { return IDC_PEQ_Q_BAR1 + 3 * b; }
constexpr int PeqGainBar(int b) { return IDC_PEQ_GAIN_BAR1 + 3 * b; }

DialogTemplate ParaEqDlgTemplate();

// One set-up slot: per band a whole-Hz frequency, Q and gain, then the volume. A slot whose
// first frequency is 0 is empty.
#pragma pack(push, 1)
struct EqSetupSlot {
    struct Band {
        uint16_t sb_Frequency;
        float sb_Q;
        float sb_Gain;
    } ss_Bands[3];
    int16_t ss_Volume;
};
#pragma pack(pop)
static_assert(sizeof(EqSetupSlot) == 3 * 10 + 2);

class CParaEqDialog : public CEqDialog {
public:
    explicit CParaEqDialog(ProjektInfo* project, CWnd* parent = nullptr);

    bool OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    void OnVScroll(int code, int pos, QAbstractSlider* bar) override;

    // Whether the dialog edits a mixer record (or an object's EQ, which it treats the same way).
    bool FromMixer() const { return m_pMaster || m_pStrip || m_pObject; }
    // Sets up the equaliser (or the mixer record) from the members.
    void Recompute() override;

    MixMaster* m_pMaster = nullptr;
    MixTrack* m_pStrip = nullptr;
    MixTrack* m_pPartner = nullptr;
    PlayListEntry* m_pObject = nullptr;
    float m_Gain[3] = {0.0f, 0.0f, 0.0f};
    float m_Freq[3] = {100.0f, 1000.0f, 16000.0f};
    int32_t m_Volume = 0;
    float m_Q[3] = {1.0f, 1.0f, 1.0f};

    // Process-wide: the three set-up slots and the current one.
    static EqSetupSlot s_Slots[3];
    static int s_CurrentSlot;
    // Process-wide: the preset list's memory, the values of the last OK (not from the mixer),
    // the mixer's values at the last opening from the mixer, and the last preset loaded.
    static EqPresetMemory s_Presets;
    static EqSetupSlot s_Unsaved;
    static EqSetupSlot s_MixerValues;
    static EqPreset s_LastLoaded;

    EqPreset Values() const override;
    void TakeValues(const EqPreset& preset) override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void Refresh();
    void ShowAll();
    void EditDone(int id);
    void StoreSlot();
    void LoadSlot(int index);
    void SwitchSlot(int index);
    void Test();

    void TakeRecord(const EqSetupSlot& record);
    void StoreRecord(EqSetupSlot& record) const;

    bool m_RefreshLock = false;
};

// The runner of effect type 2: 1 after OK (the equaliser is set up), 0 after Cancel.
int RunParaEqDialog(ProjektInfo* project, PlayListEntry* object);

// The mixer's EQ editor: opens the dialog on a VIP's master section (master) or on a track's
// strip (strip, with its stereo-linked partner or null) with the record's band values. Every
// change goes into the record(s) and their coefficient blocks while the VIP plays. OK keeps the
// values; Cancel puts the record(s) back as they were. 1 after OK, 0 after Cancel.
int EditMixerEq(ProjektInfo* vip, MixMaster* master, MixTrack* strip, MixTrack* partner, CWnd* parent = nullptr);
// The same on a VIP object's three EQ bands (pl_EQ) and their filters (pl_EqFilters). 1 after
// OK, 0 after Cancel (the object's bands and filters as they were).
int EditObjectEq(ProjektInfo* vip, PlayListEntry* object, CWnd* parent = nullptr);
