// The "Master-Filter" dialog of a VIP's master section (IDD 307): the master dehisser's filter
// curve, drawn with the mouse over frequency, and its output gain. It edits the dehisser's
// working values (engine/master/MasterFilter.h); OK commits them into the master record and the curve
// into the project, Abbruch puts both back as they were.
//
// GUI thread only, modal.
#pragma once

#include "engine/display/GraphScale.h"
#include "platform/ui/Dialog.h"

#include <QWidget>

struct MixMaster;

inline constexpr unsigned IDD_MASTERFILTER = 307;
inline constexpr int IDC_MF_GRAPH = 509;
inline constexpr int IDC_MF_GAIN = 341;
inline constexpr int IDC_MF_GAIN_EDIT = 468;
inline constexpr int IDC_MF_RESET = 352;
inline constexpr int IDC_MF_TEST = 195;
inline constexpr int IDC_MF_SAVE_PRESET = 507;
inline constexpr int IDC_MF_LOAD_PRESET = 508;

// The master filter's scale (its set-up always uses these).
inline constexpr int32_t kMasterFilterFft = 2048;
inline constexpr int32_t kMasterFilterMaxRange = 32;
inline constexpr int32_t kMasterFilterMinRange = -91;
inline constexpr float kMasterFilterZoomyFilter = 500.0f;
inline constexpr int kMasterFilterFreqDivisions = 9;

// The curve's graph on the master filter's scale: the 1024 bins of a 2048-point transform over
// a logarithmic frequency axis (zoomed and scrolled by the Range setting: "Full", "Bass",
// "Without Bass"), the gains on the filter dB scale of Max_Range 32 and Min_Range -91 dB with
// Zoomy_Filter 500. A stroke with the left button sets the bins under each column it passes to
// the gain at the pointer's height; points on or outside the plotting area's border are ignored.
class MasterCurveGraph : public QWidget {
public:
    explicit MasterCurveGraph(QWidget* parent);
    // The plotting area inside a widget of this size (room for the labels around it).
    static GraphRect PlotRect(int width, int height);
    // The scales of a widget of this size with a Range setting.
    static FreqAxis AxisFor(int width, int height, int32_t range);
    static FilterScale ScaleFor(int width, int height);
    // The gain in dB a height stands for, and the bin a column shows, with the current Range.
    float LevelAt(int y) const;
    int32_t BinAt(double x) const;

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool Inside(QPoint at) const;
    void StrokeTo(QPoint at);
    void WriteColumns(int x0, double y0, int x1, double y1);
    bool m_drawing = false;
    bool m_hasLast = false;
    QPoint m_last;
};

class CMasterFilterDialog : public CDialog {
public:
    explicit CMasterFilterDialog(CWnd* parent = nullptr);
    bool OnInitDialog() override;
    void OnVScroll(int code, int pos, QAbstractSlider* bar) override;
    void ResetFilter();
    // "&Lade Setup..." / "&Speich. Setup..." (*.dhf with the curve file beside it); a damaged
    // preset is refused whole with the program's message.
    void LoadPreset();
    void SavePreset();
    MasterCurveGraph* Graph() const { return m_graph; }

private:
    void ShowGain();
    MasterCurveGraph* m_graph = nullptr;
};

// The dialog run on the master's settings and the current project's curve (refused with
// messages 349 / 347 for a StudioBuffer that does not fit). 1 on OK.
int RunMasterFilterDialog(MixMaster* master, CWnd* parent = nullptr);
