// The "Master-Filter" dialog of a VIP's master section (IDD 307): the master dehisser's filter
// curve, drawn with the mouse over frequency, and its output gain. It edits the dehisser's
// working values (engine/MasterFilter.h); OK commits them into the master record and the curve
// into the project, Abbruch puts both back as they were.
//
// GUI thread only, modal.
#pragma once

#include "engine/MasterFilter.h"
#include "platform/ui/Dialog.h"

#include <QWidget>

struct MixMaster;

inline constexpr unsigned IDD_MASTERFILTER = 307;
inline constexpr int IDC_MF_GRAPH = 509;
inline constexpr int IDC_MF_GAIN = 341;
inline constexpr int IDC_MF_GAIN_EDIT = 468;
inline constexpr int IDC_MF_RESET = 352;
inline constexpr int IDC_MF_TEST = 195;

// The curve's graph: 1024 bins from left to right, -40..+20 dB from bottom to top. A stroke
// with the left button sets the bins it passes over to the level under the pointer.
class MasterCurveGraph : public QWidget {
public:
    explicit MasterCurveGraph(QWidget* parent);
    // The level in dB a graph height maps to, and back; the bin of a graph x.
    static float LevelAt(int y, int height);
    static int32_t BinAt(int x, int width);

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void StrokeTo(QPoint at);
    bool m_drawing = false;
    QPoint m_last;
};

class CMasterFilterDialog : public CDialog {
public:
    explicit CMasterFilterDialog(CWnd* parent = nullptr);
    bool OnInitDialog() override;
    void OnVScroll(int code, int pos, QAbstractSlider* bar) override;
    void ResetFilter();
    MasterCurveGraph* Graph() const { return m_graph; }

private:
    void ShowGain();
    MasterCurveGraph* m_graph = nullptr;
};

// The dialog run on the master's settings and the current project's curve (refused with
// messages 349 / 347 for a StudioBuffer that does not fit). 1 on OK.
int RunMasterFilterDialog(MixMaster* master, CWnd* parent = nullptr);
