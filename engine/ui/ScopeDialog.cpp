/*
 * Paints incoming sample buffers into an off-screen image, and paintEvent only copies the plot
 * part of that image to the screen. A buffer comes in through DrawScopeBuffer for the modeless
 * window, or through InputScopeFeed for the modal input scope, and both end in DrawBits. DrawBits
 * erases the last trace or points by drawing them again before it adds the new ones, so a change
 * of size, pen width or display has to go through Repaint, which starts a blank plot. ScopeWindow
 * holds the modeless window alone; the modal one lives on the stack of RunInputScope.
 */
#include "engine/ui/ScopeDialog.h"

#include <QImage>
#include <QPainter>
#include <QPointer>
#include <QResizeEvent>

#include <algorithm>
#include <vector>

#include "engine/record/InputUnits.h"
#include "engine/play/OutputUnits.h"
#include "engine/display/Scope.h"
#include "engine/play/ToolWindows.h"
#include "engine/play/Units.h"
#include "platform/ui/CmdTarget.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/ToolPlacement.h"
#include "store/SampleInfo.h"
#include "store/Settings.h"

int32_t OsciBackgroundColor = 0;

namespace {

// Upper limit of correlator points drawn for one buffer; further pairs are left out.
constexpr int32_t MaxPairs = 2048;

// The lowest byte is red: 0x00FF8000 gives red 0, green 128, blue 255.
QColor FromColorRef(int32_t c)
{
    return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
}

// cx and cy are dialog units; Open and RunInputScope map the same 197 by 158 to pixels when they
// size the window.
DialogTemplate ScopeTemplate()
{
    auto u = [](const char* s) { return QString::fromUtf8(s); };
    DialogTemplate t;
    t.id = IDD_SCOPE;
    t.caption = u("Oszillograph / Phasenkorrelator");
    t.cx = 197;
    t.cy = 158;
    t.style = DLG_SYSMENU | DLG_RESIZABLE | DLG_TOOLWINDOW;
    t.items = {
        {DlgControl::CheckBox, IDC_SCOPE_GRID, u("Gitter"), 7, 7, 40, 10, DS_GROUP},
        {DlgControl::CheckBox, IDC_SCOPE_BOLD, u("Fett"), 50, 7, 35, 10, 0},
        {DlgControl::CheckBox, IDC_SCOPE_CORRELATOR, u("Phasenkorrel."), 88, 7, 60, 10, 0},
        {DlgControl::CheckBox, IDC_SCOPE_LINES, u("Linien"), 150, 7, 40, 10, DS_HIDDEN},
    };
    return t;
}

class CScopeDlg : public CDialog {
public:
    CScopeDlg(int mode, CWnd* parent = nullptr) : CDialog(ScopeTemplate(), parent), m_mode(mode)
    {
        AddNotify(IDC_SCOPE_GRID, BN_CLICKED, [this] { Switch(m_grid); });
        AddNotify(IDC_SCOPE_BOLD, BN_CLICKED, [this] {
            // Repaint has to follow, because a trace drawn 2 wide is not fully erased by a pen 1
            // wide.
            m_width = m_width == 1 ? 2 : 1;
            Repaint();
        });
        AddNotify(IDC_SCOPE_LINES, BN_CLICKED, [this] { Switch(m_lines); });
        AddNotify(IDC_SCOPE_CORRELATOR, BN_CLICKED, [this] {
            m_correlator = IsDlgButtonChecked(IDC_SCOPE_CORRELATOR) != 0;
            Repaint();
        });
    }

    void SetMode(int mode)
    {
        m_mode = mode;
        m_correlator = true;
        CheckDlgButton(IDC_SCOPE_CORRELATOR, 1);
        Repaint();
    }

    bool OnInitDialog() override
    {
        CDialog::OnInitDialog();
        CheckDlgButton(IDC_SCOPE_CORRELATOR, m_correlator);
        return true;
    }

    void OnCancel() override
    {
        // Mode 0 is the modal run, which must end its DoModal loop. The modeless window goes
        // through CloseScopeDialog so that ScopeWindow is cleared as well.
        if (m_mode == 0)
            EndDialog(IDCANCEL);
        else
            CloseScopeDialog();
    }
    void OnOK() override
    {
        if (m_mode == 0)
            EndDialog(IDOK);
    }
    // deleteLater waits for the event loop, so a handler of this object that is still on the stack
    // can return first.
    void PostNcDestroy() override { deleteLater(); }

    // Without a unit the data counts as 16-bit, the format RunInputScope opens its input with.
    void Draw(PU* unit, const void* data, int32_t frames) { DrawBits(unit ? unit->pu_Bits : 16, data, frames); }

    void DrawBits(int32_t bits, const void* data, int32_t frames)
    {
        if (m_image.isNull())
            return;
        // n counts pairs: pair i lies at m_values[2 * i] and [2 * i + 1], so 2 * n values are
        // filled.
        const int32_t n = ScopeBufferValues(data, frames, bits, m_mode == 2, m_values.data());
        if (n <= 0)
            return;
        QPainter p(&m_image);
        const QColor background = FromColorRef(OsciBackgroundColor);
        const QColor trace = FromColorRef(Settings.OsciWaveColor);
        int32_t start = 0;
        bool triggered = true;
        if (!m_correlator) {
            start = FindScopeTrigger(m_values.data(), 2 * n);
            triggered = start >= 0;
            // A buffer without a trigger leaves the old picture standing. A trigger at value 100
            // or later is taken only directly after a drawn trace: with m_drawn 1 a start of 150
            // is drawn, but after a skipped buffer (m_drawn 2) 150 is skipped too, until a start
            // such as 40 comes.
            if (!triggered || (start >= 100 && m_drawn != 1)) {
                m_drawn = 2;
                update();
                return;
            }
        }
        if (!m_correlator) {
            // The previous trace goes first, drawn over in the background colour.
            if (m_drawn != 0)
                DrawWave(p, background);
            // One value per pixel column. With n = 1024 and start = 50 there are 1998 values left,
            // so a plot 180 pixels wide shows the first 180 of them.
            const int32_t columns = std::min<int32_t>(m_geometry.Right - m_geometry.Left, 2 * n - start);
            m_wave.assign(static_cast<size_t>(std::max(columns, 0)), 0);
            for (int32_t c = 0; c < columns; ++c)
                m_wave[static_cast<size_t>(c)] = ScopeWaveY(m_geometry, m_values[static_cast<size_t>(start + c)]);
            DrawWave(p, trace);
        } else {
            // With lines the whole plot is cleared for each buffer; single points are instead
            // erased one by one through m_points.
            if (m_lines)
                p.fillRect(PlotRect(), background);
            QPoint last;
            m_points.resize(static_cast<size_t>(std::min(n, MaxPairs)));
            for (int32_t i = 0; i < static_cast<int32_t>(m_points.size()); ++i) {
                int32_t x = 0, y = 0;
                ScopeCorrelatorPoint(m_geometry, m_values[static_cast<size_t>(2 * i)],
                                     m_values[static_cast<size_t>(2 * i + 1)], &x, &y);
                if (m_lines) {
                    p.setPen(QPen(trace, m_width));
                    if (i > 0)
                        p.drawLine(last, QPoint(x, y));
                    last = QPoint(x, y);
                } else {
                    p.setPen(Qt::black);
                    // The point that pair i had in the previous buffer is painted over before the
                    // new one is set.
                    p.drawPoint(m_points[static_cast<size_t>(i)]);
                    p.setPen(QColor(255, 0, 0));
                    p.drawPoint(x, y);
                }
                m_points[static_cast<size_t>(i)] = QPoint(x, y);
            }
        }
        // Erasing the old trace also cuts through the grid lines, so the grid is drawn again after
        // each buffer.
        if (m_grid)
            DrawGrid(p);
        m_drawn = (!triggered || m_correlator) ? 2 : 1;
        update();
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        CDialog::resizeEvent(event);
        // The geometry comes before Repaint, which fills PlotRect. The stored points and columns
        // belong to the old size and are dropped.
        ComputeScopeGeometry(m_geometry, width(), height());
        m_image = QImage(size(), QImage::Format_RGB32);
        m_points.clear();
        m_wave.clear();
        Repaint();
    }

    void showEvent(QShowEvent* event) override
    {
        CDialog::showEvent(event);
        // Every showing starts thin and without the grid.
        m_width = 1;
        // A click only flips m_grid and m_width without reading the box, so flag and box must be
        // reset together or they would run opposite to each other.
        m_grid = false;
        CheckDlgButton(IDC_SCOPE_GRID, 0);
        CheckDlgButton(IDC_SCOPE_BOLD, 0);
    }

    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), palette().window());
        // A new QImage has undefined pixels and Repaint fills only PlotRect, so nothing outside it
        // may be copied.
        if (!m_image.isNull())
            p.drawImage(PlotRect(), m_image, PlotRect());
    }

private:
    QRect PlotRect() const
    {
        // Both corners are included: Top 20 and Bottom 120 give rows 20 to 122.
        return QRect(QPoint(m_geometry.Left, m_geometry.Top), QPoint(m_geometry.Right, m_geometry.Bottom + 2));
    }

    void Switch(bool& flag)
    {
        flag = !flag;
        Repaint();
    }

    // The plot afresh: background, grid, nothing drawn.
    void Repaint()
    {
        if (m_image.isNull())
            return;
        QPainter p(&m_image);
        p.fillRect(PlotRect(), FromColorRef(OsciBackgroundColor));
        if (m_grid)
            DrawGrid(p);
        m_drawn = 0;
        m_wave.clear();
        update();
    }

    void DrawGrid(QPainter& p)
    {
        const ScopeGeometry& g = m_geometry;
        // A step of 0 would keep the loops below from ending.
        if (g.GridX <= 0 || g.GridY <= 0)
            return;
        p.setPen(QPen(FromColorRef(Settings.OsciGridColor), m_width));
        for (int32_t x = g.Left; x <= g.Right; x += g.GridX)
            p.drawLine(x, g.Top, x, g.Bottom);
        for (int32_t y = g.Top; y <= g.Bottom; y += g.GridY)
            p.drawLine(g.Left, y, g.Right, y);
    }

    void DrawWave(QPainter& p, const QColor& colour)
    {
        if (m_wave.empty())
            return;
        p.setPen(QPen(colour, m_width));
        // Each segment joins two neighbouring columns, so a single value draws nothing.
        for (size_t c = 1; c < m_wave.size(); ++c)
            p.drawLine(m_geometry.Left + static_cast<int>(c) - 1, m_wave[c - 1], m_geometry.Left + static_cast<int>(c),
                       m_wave[c]);
    }

    int m_mode;
    bool m_correlator = true;
    bool m_grid = false;
    bool m_lines = false;
    int m_width = 1;
    // 0 = blank plot, 1 = a triggered trace was drawn last, 2 = correlator figure or skipped
    // buffer.
    int m_drawn = 0;
    ScopeGeometry m_geometry;
    QImage m_image;
    std::vector<int16_t> m_values = std::vector<int16_t>(ScopeMaxValues);
    // The y of each column of the trace now in the image, kept to erase it.
    std::vector<int32_t> m_wave;
    std::vector<QPoint> m_points;
};

// A QPointer, so it turns null by itself if the window is deleted another way.
QPointer<CScopeDlg> ScopeWindow;

// While the input scope runs it is the recorder's window: every monitored buffer is drawn.
class InputScopeFeed final : public RecordWindows {
public:
    explicit InputScopeFeed(CScopeDlg* dlg) : m_dlg(dlg) {}
    void MonitorData(RU*, const void* data, int32_t bytes) override
    {
        // 16-bit pairs: 1024 pairs are 2048 values, which the drawing takes as frames / 2 pairs.
        if (m_dlg->isVisible())
            m_dlg->Draw(nullptr, data, std::min(bytes / 2, 2 * kInputScopePairs));
    }

private:
    static constexpr int32_t kInputScopePairs = 1024;
    CScopeDlg* m_dlg;
};

constexpr int32_t kInputScopeFrames = 4096;

void Open(int mode, CWnd* parent)
{
    // An open window is reused: it only changes mode, with the correlator switched on again, and
    // parent is not used.
    if (ScopeWindow) {
        ScopeWindow->SetMode(mode);
        ScopeWindow->raise();
        return;
    }
    ScopeWindow = new CScopeDlg(mode);
    ScopeWindow->Create(parent);
    // A tool window of the frame: above the frame, but never above the program's modal boxes
    // (a scope that stayed on top of everything hid them, and the program looked frozen).
    ScopeWindow->resize(ScopeWindow->MapDialogRect(QRect(0, 0, 197, 158)).size());
    ShowToolWindow(ScopeWindow, nullptr);
}

} // namespace

void OpenScopeDialog(CWnd* parent)
{
    Open(1, parent);
}

void OpenScopeDialog16(CWnd* parent)
{
    Open(2, parent);
}

int RunInputScope(int32_t rate, CWnd* parent)
{
    CloseAllAOU();
    RU* unit = &AIUTable[0];
    if (!OpenAIU(unit, rate, 16, MEM_RAM, 2, Settings.RecordDevice, nullptr, kInputScopeFrames, 2))
        return 0;
    CScopeDlg dlg(0, parent);
    InputScopeFeed feed(&dlg);
    // Declared after dlg and feed, so it is destroyed before them.
    ScopedRecordWindow joined(feed);
    const int32_t monitorBefore = MonitorActive;
    int result = 0;
    // When preloading fails no window appears and the result stays 0; the unit is still stopped
    // and closed below.
    if (PreloadAIU(unit, INPUT_MONITOR)) {
        MonitorActive = 1;
        StartAIU(unit, 1);
        dlg.resize(dlg.MapDialogRect(QRect(0, 0, 197, 158)).size());
        result = dlg.DoModal();
    }
    MonitorActive = monitorBefore;
    StopAIU(unit);
    CloseAIU(unit);
    return result;
}

bool IsScopeDialogOpen()
{
    // The modal input scope does not count here, as it never sets ScopeWindow.
    return ScopeWindow != nullptr;
}

void CloseScopeDialog()
{
    if (!ScopeWindow)
        return;
    CScopeDlg* dlg = ScopeWindow.data();
    // Cleared before the window is destroyed, so a nested call returns at once and no further
    // buffer is sent to it.
    ScopeWindow = nullptr;
    dlg->DestroyWindow();
}

void DrawScopeBuffer(PU* unit, const void* data, int32_t frames)
{
    if (ScopeWindow && ScopeWindow->isVisible())
        ScopeWindow->Draw(unit, data, frames);
}
