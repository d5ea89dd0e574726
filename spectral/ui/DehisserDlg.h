// The dehisser dialog (IDD 1564, "Dehisser "): the correction and attenuation of the offline
// dehisser, its resolution and overlap, and a graph of the analysed spectrum of the range
// (yellow), the residual the rule leaves (cyan) and the threshold line (blue). "Vorschau" plays
// the first seconds of the range processed with the current settings, "Play Orig." the range as
// it is, the four test buttons play the range through the dehisser in real time, and the
// presets ("*.deh") keep the settings in files. OK hands the settings to the effect launcher,
// which processes the range with undo.
//
// The template also holds controls it never shows (zoom and scroll of the graph, the note
// labels' choice, the master filter's gain and range); their handlers work all the same.
//
// GUI thread only, modal.
#pragma once

#include <cstdint>

#include <QWidget>

#include "engine/display/GraphScale.h"
#include "platform/ui/Dialog.h"

struct PlayListEntry;
struct ProjektInfo;

inline constexpr unsigned IDD_DEHISSER = 1564;
inline constexpr int IDC_DH_GRAPH = 507;
inline constexpr int IDC_DH_ABSORPTION = 340;
inline constexpr int IDC_DH_ABSORPTION_EDIT = 467;
inline constexpr int IDC_DH_MIX = 499;
inline constexpr int IDC_DH_MIX_EDIT = 498;
inline constexpr int IDC_DH_BYPASS = 500;
inline constexpr int IDC_DH_INVERSE = 502;
inline constexpr int IDC_DH_COPY = 302;
inline constexpr int IDC_DH_OVERLAP_NORMAL = 344;
inline constexpr int IDC_DH_OVERLAP_SMOOTH = 345;
inline constexpr int IDC_DH_RES_LOW = 369;
inline constexpr int IDC_DH_RES_NORMAL = 370;
inline constexpr int IDC_DH_RES_HIGH = 371;
inline constexpr int IDC_DH_DRAW_LINES = 315;
inline constexpr int IDC_DH_DRAW_BARS = 316;
inline constexpr int IDC_DH_FREQ_LIN = 312;
inline constexpr int IDC_DH_FREQ_LOG = 313;
inline constexpr int IDC_DH_DB_LIN = 311;
inline constexpr int IDC_DH_DB_LOG = 309;
inline constexpr int IDC_DH_PREVIEW = 189;
inline constexpr int IDC_DH_PLAY_ORIG = 351;
inline constexpr int IDC_DH_LOAD = 190;
inline constexpr int IDC_DH_SAVE = 191;
inline constexpr int IDC_DH_TEST_LEFT = 192;
inline constexpr int IDC_DH_TEST_MONO = 193;
inline constexpr int IDC_DH_TEST_RIGHT = 194;
inline constexpr int IDC_DH_TEST_STEREO = 195;
// Hidden.
inline constexpr int IDC_DH_SETTINGS = 1009;
inline constexpr int IDC_DH_ZOOMY = 338;
inline constexpr int IDC_DH_ZOOMY_FILTER = 339;
inline constexpr int IDC_DH_SCROLLX = 323;
inline constexpr int IDC_DH_KHZ = 324;
inline constexpr int IDC_DH_NOTES = 325;
inline constexpr int IDC_DH_ZOOM_IN = 333;
inline constexpr int IDC_DH_ZOOM_OUT = 334;
inline constexpr int IDC_DH_ZOOM_MAX = 348;
inline constexpr int IDC_DH_ZOOM_ALL = 349;
inline constexpr int IDC_DH_ANALYSE = 343;
inline constexpr int IDC_DH_RESET = 352;
inline constexpr int IDC_DH_BYPASS_FILTER = 501;
inline constexpr int IDC_DH_GAIN = 341;
inline constexpr int IDC_DH_GAIN_EDIT = 468;
inline constexpr int IDC_DH_RANGE_FULL = 504;
inline constexpr int IDC_DH_RANGE_BASS = 505;
inline constexpr int IDC_DH_RANGE_NO_BASS = 506;

inline constexpr int IdsDehisserPresetFilter = 63440;  // "(*.deh)|*.deh|(*.*)|*.*||"

class QColor;
class QPainter;

// One per-bin curve of the dehisser's graph (spectrum, residual, threshold line) on the level
// scale, as lines or (bars) as bars from the bottom edge; only the segments that end within
// [fromX, toX] are drawn.
void PlotThresholdLine(QPainter& p, const FreqAxis& axis, const LevelScale& levels, const float* values,
                       const QColor& colour, bool bars, int32_t fromX, int32_t toX);

// The graph of the dialog, drawn from the working spectral state.
class DehissGraph : public QWidget {
public:
    DehissGraph(QWidget* parent, int32_t sampleRate);
    static GraphRect PlotRect(int width, int height);
    // The scales the graph draws with, from the working settings.
    FreqAxis Axis() const;
    LevelScale Levels() const;
    // The bin at the left edge when the graph was last drawn zoomed in (-1: not yet).
    double LeftEdgeBin() const { return m_leftBin; }

protected:
    // Every drawing is whole; afterwards the settings it showed are noted for the handlers'
    // change test (SpectralSettingsChanged).
    void paintEvent(QPaintEvent*) override;

private:
    void Draw();
    int32_t m_rate;
    double m_leftBin = -1.0;
};

class CDehisserDialog : public CDialog {
public:
    // project: what the effect runs on (a VIP for its objects); analysed: the wave project whose
    // range the dialog shows, tests and plays (on a VIP the first selected object's source).
    CDehisserDialog(ProjektInfo* project, ProjektInfo* analysed, CWnd* parent = nullptr);
    bool OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    void OnVScroll(int code, int pos, QAbstractSlider* bar) override;
    void OnHScroll(int code, int pos, QAbstractSlider* bar) override;
    DehissGraph* Graph() const { return m_graph; }

private:
    // Every control from the settings, as a paint does, and the output gain applied to the
    // curve; the caller redraws.
    void SyncControls();
    void AbsorptionTyped();
    void MixTyped();
    void GainTyped();
    void SetResolution(int32_t n);
    void Redraw();
    // The handlers' redraw: only when the curves exist and a drawn setting changed since the
    // graph was last drawn.
    void RedrawIfChanged();
    void ResetFilter();
    void Preview();
    void PlayOriginal();
    void RealTimeTest(int button);
    void LoadPreset();
    void SavePreset();
    void ChooseFreqAxis(int16_t linVsLog);
    void ChooseLabels(int16_t notesVsKhz);
    void ZoomStep(int button);
    void SetScrollBarFromScrollx();
    ProjektInfo* m_project;
    ProjektInfo* m_analysed;
    DehissGraph* m_graph = nullptr;
    bool m_syncing = false;
};

// The launcher's dialog runner of type 35: the range of the project (on a VIP, of the object's
// source project) is analysed and shown; nonzero on OK.
int RunDehisserDialog(ProjektInfo* project, PlayListEntry* object);
