// The FFT filter dialog (template 226, "FFT-Filter/ Spektralanalyse"): the spectrum of the
// range in the spectral graph, a filter or target curve drawn over it with the mouse, static or
// cross-fading from a start to an end curve over the range ("Filtermodus"), tested in real time
// and previewed; OK hands the curves to the effect launcher, which filters the range with undo.
// OK and Abbruch both keep the curves and settings in the state files for the next opening.
//
// GUI thread only, modal; its advanced settings window (SpectralSettingsDlg.h) may stay open
// beside it.
#pragma once

#include <cstdint>

#include "platform/ui/Dialog.h"
#include "spectral/fft/GraphAxis.h"

struct PlayListEntry;
struct ProjektInfo;
class SpectralGraph;
class FftSpectralSettingsDlg;

inline constexpr unsigned IDD_FFTFILTER = 226;
inline constexpr int IDC_FF_GRAPH = 507;
inline constexpr int IDC_FF_SETTINGS = 1009;
inline constexpr int IDC_FF_PREVIEW = 189;
inline constexpr int IDC_FF_PLAY_ORIG = 351;
inline constexpr int IDC_FF_TEST_STEREO = 195;
inline constexpr int IDC_FF_TEST_LEFT = 192;
inline constexpr int IDC_FF_TEST_RIGHT = 194;
inline constexpr int IDC_FF_TEST_MONO = 193;
inline constexpr int IDC_FF_ANALYSE_ALL = 362;
inline constexpr int IDC_FF_RESET = 352;
inline constexpr int IDC_FF_ANALYSIS_TO_FILTER = 353;
inline constexpr int IDC_FF_INVERT = 374;
inline constexpr int IDC_FF_PREVENT_CLIP = 373;
inline constexpr int IDC_FF_STATIC = 369;
inline constexpr int IDC_FF_FADE_START = 370;
inline constexpr int IDC_FF_FADE_END = 371;
inline constexpr int IDC_FF_EDIT_ANALYSIS = 343;
inline constexpr int IDC_FF_EDIT_FILTER = 344;
inline constexpr int IDC_FF_EDIT_DIRECT = 345;
inline constexpr int IDC_FF_DRAW_LINES = 315;
inline constexpr int IDC_FF_DRAW_BARS = 316;
inline constexpr int IDC_FF_HZ = 324;
inline constexpr int IDC_FF_NOTES = 325;
inline constexpr int IDC_FF_FREQ_LIN = 312;
inline constexpr int IDC_FF_FREQ_LOG = 313;
inline constexpr int IDC_FF_DB_LIN = 311;
inline constexpr int IDC_FF_DB_LOG = 309;
inline constexpr int IDC_FF_COPY = 302;
inline constexpr int IDC_FF_ZOOM_IN = 333;
inline constexpr int IDC_FF_ZOOM_OUT = 334;
inline constexpr int IDC_FF_ZOOM_ALL = 349;
inline constexpr int IDC_FF_ZOOM_MAX = 348;
inline constexpr int IDC_FF_SCROLLX = 323;
inline constexpr int IDC_FF_ZOOMY = 338;
inline constexpr int IDC_FF_ZOOMY_FILTER = 339;
inline constexpr int IDC_FF_VOLUME = 340;

class FftFilterDlg : public CDialog {
public:
    // project: what the effect runs on (a VIP for its objects); analysed: the wave project whose
    // range the dialog shows, tests and plays (on a VIP the first selected object's source).
    FftFilterDlg(ProjektInfo* project, ProjektInfo* analysed, CWnd* parent = nullptr);
    ~FftFilterDlg() override;
    bool OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    void OnVScroll(int code, int pos, QAbstractSlider* bar) override;
    void OnHScroll(int code, int pos, QAbstractSlider* bar) override;
    SpectralGraph* Graph() const { return m_graph; }
    FftSpectralSettingsDlg* SettingsWindow() const { return m_settings; }
    ProjektInfo* Analysed() const { return m_analysed; }
    const ZoomStepState& Zoom() const { return m_zoom; }

    // Every control from the settings, as a paint does; the graph redrawn.
    void SyncControls();
    void Redraw();
    // Only when the curves exist and a drawn setting changed since the graph was last drawn.
    void RedrawIfChanged();
    // The three analyses again, the products recomputed and the graph redrawn (the settings
    // window's changes of the analysis).
    void Reanalyse();
    // The settings window closed.
    void SettingsClosed();

private:
    void ChooseMode(int16_t mode);
    void ChooseFreqAxis(int16_t linVsLog);
    void ChooseLabels(int16_t notesVsKhz);
    void ZoomStep(int button);
    void SetScrollBarFromScrollx();
    void AnalyseAll();
    void ResetCurves();
    void AnalysisToFilterPressed();
    void Invert();
    void PreventClippingPressed();
    void Preview();
    void PlayOriginal();
    void RealTimeTest(int button);
    void OpenSettings();
    void CurveChanged() { m_curveChanged = true; }
    ProjektInfo* m_project;
    ProjektInfo* m_analysed;
    SpectralGraph* m_graph = nullptr;
    FftSpectralSettingsDlg* m_settings = nullptr;
    ZoomStepState m_zoom;
    bool m_syncing = false;
    bool m_curveChanged = true;
    bool m_wholeAnalysed = false;
    bool m_notesWanted = false;
};

// The launcher's dialog runner of type 32; nonzero on OK.
int RunFftFilterDlg(ProjektInfo* project, PlayListEntry* object);
