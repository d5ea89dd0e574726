// "5 Band Equalizer" (template 1538): the graphic equaliser, five peaking bands each with a
// gain slider and editable frequency and Q, and an output volume. It is the dialog of effect
// type 3: every change sets up the program's equaliser (gEqParams), OK leaves it set up for the
// offline run, "Test" plays the range through it in real time (unit mode 5) and "Bypass" lets
// the input through. The preset combo with "&Laden", "&Speich." and "Löschen" keeps "*.geq"
// presets and brings back the values of the last OK each time the dialog opens. GUI thread
// only.
#pragma once

#include "effects/ui/EqDialog.h"

#include <cstdint>

struct PlayListEntry;
struct ProjektInfo;

constexpr unsigned IDD_GRAPH_EQ = 1538;
// Per band: gain edit, gain slider, frequency edit, Q edit.
constexpr int kGeqGainEdit[5] = {1011, 1000, 1001, 1002, 1005};
constexpr int kGeqGainBar[5] = {254, 255, 256, 257, 258};
constexpr int kGeqFreqEdit[5] = {302, 303, 304, 305, 306};
constexpr int kGeqQEdit[5] = {1012, 1013, 1018, 1020, 1022};
constexpr int IDC_GEQ_VOLUME = 1010, IDC_GEQ_VOLUME_BAR = 253;
constexpr int IDC_GEQ_TEST = 189, IDC_GEQ_HELP = 57670, IDC_GEQ_BYPASS = 301, IDC_GEQ_COPY = 308;
constexpr int IDC_GEQ_FILTER = 1009, IDC_GEQ_FFT = 1016, IDC_GEQ_FFT3D = 1017;
constexpr int IDC_GEQ_LOAD = 190, IDC_GEQ_SAVE = 191, IDC_GEQ_PRESETS = 503, IDC_GEQ_DELETE = 194;
constexpr int IDC_GEQ_RESET = 236;
constexpr int kGeqGainSliderMax = 40;

DialogTemplate GraphEqDlgTemplate();

// The values of the last OK, kept for the program run: per band a whole-Hz frequency, Q and
// gain, then the volume.
#pragma pack(push, 1)
struct GraphEqParamRecord {
    struct Band {
        uint16_t gb_Frequency;
        float gb_Q;
        float gb_Gain;
    } gr_Bands[5];
    int16_t gr_Volume;
};
#pragma pack(pop)
static_assert(sizeof(GraphEqParamRecord) == 5 * 10 + 2);

class CGraphEqDialog : public CEqDialog {
public:
    explicit CGraphEqDialog(ProjektInfo* project, CWnd* parent = nullptr);

    bool OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    void OnVScroll(int code, int pos, QAbstractSlider* bar) override;
    void DoDataExchange(CDataExchange* dx) override;

    void Recompute() override;
    EqPreset Values() const override;
    void TakeValues(const EqPreset& preset) override;

    float m_Gain[5] = {};
    int32_t m_Volume = 0;
    float m_Freq[5] = {100.0f, 300.0f, 1000.0f, 3000.0f, 10000.0f};
    float m_Q[5] = {1.0f, 1.0f, 1.0f, 1.0f, 1.0f};

    // Process-wide: the values of the last OK, the preset list's memory and the last preset
    // loaded.
    static GraphEqParamRecord s_Unsaved;
    static bool s_Opened;
    static EqPresetMemory s_Presets;
    static EqPreset s_LastLoaded;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void ShowAll();
    void EditDone(int id);
    void StoreUnsaved();
    void TakeUnsaved();

    bool m_Painting = false;
};

// The runner of effect type 3: 1 after OK (the equaliser is set up), 0 after Cancel.
int RunGraphEqDialog(ProjektInfo* project, PlayListEntry* object);
