#include "engine/ui/ScopeDialog.h"

#include <QImage>
#include <QPainter>
#include <QPointer>
#include <QResizeEvent>

#include <algorithm>
#include <vector>

#include "engine/InputUnits.h"
#include "engine/OutputUnits.h"
#include "engine/Scope.h"
#include "engine/ToolWindows.h"
#include "engine/Units.h"
#include "platform/ui/CmdTarget.h"
#include "platform/ui/Dialog.h"
#include "store/Settings.h"

namespace {

constexpr int32_t MaxPairs = 2048;

QColor FromColorRef(int32_t c)
{
    return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
}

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
    CScopeDlg(int mode) : CDialog(ScopeTemplate(), nullptr), m_mode(mode)
    {
        AddNotify(IDC_SCOPE_GRID, BN_CLICKED, [this] { Switch(m_grid); });
        AddNotify(IDC_SCOPE_BOLD, BN_CLICKED, [this] {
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

    void OnCancel() override { CloseScopeDialog(); }
    void PostNcDestroy() override { deleteLater(); }

    void Draw(PU* unit, const void* data, int32_t frames) { DrawBits(unit ? unit->pu_Bits : 16, data, frames); }

    void DrawBits(int32_t bits, const void* data, int32_t frames)
    {
        if (m_image.isNull())
            return;
        const int32_t n = ScopeBufferValues(data, frames, bits, m_mode == 2, m_values.data());
        if (n <= 0)
            return;
        QPainter p(&m_image);
        const QColor background = FromColorRef(0);
        const QColor trace = FromColorRef(Settings.OsciWaveColor);
        int32_t start = 0;
        bool triggered = true;
        if (!m_correlator) {
            start = FindScopeTrigger(m_values.data(), 2 * n);
            triggered = start >= 0;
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
            const int32_t columns = std::min<int32_t>(m_geometry.Right - m_geometry.Left, 2 * n - start);
            m_wave.assign(static_cast<size_t>(std::max(columns, 0)), 0);
            for (int32_t c = 0; c < columns; ++c)
                m_wave[static_cast<size_t>(c)] = ScopeWaveY(m_geometry, m_values[static_cast<size_t>(start + c)]);
            DrawWave(p, trace);
        } else {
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
                    p.drawPoint(m_points[static_cast<size_t>(i)]);
                    p.setPen(QColor(255, 0, 0));
                    p.drawPoint(x, y);
                }
                m_points[static_cast<size_t>(i)] = QPoint(x, y);
            }
        }
        if (m_grid)
            DrawGrid(p);
        m_drawn = (!triggered || m_correlator) ? 2 : 1;
        update();
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        CDialog::resizeEvent(event);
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
        m_grid = false;
        CheckDlgButton(IDC_SCOPE_GRID, 0);
        CheckDlgButton(IDC_SCOPE_BOLD, 0);
    }

    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), palette().window());
        if (!m_image.isNull())
            p.drawImage(PlotRect(), m_image, PlotRect());
    }

private:
    QRect PlotRect() const
    {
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
        p.fillRect(PlotRect(), FromColorRef(0));
        if (m_grid)
            DrawGrid(p);
        m_drawn = 0;
        m_wave.clear();
        update();
    }

    void DrawGrid(QPainter& p)
    {
        const ScopeGeometry& g = m_geometry;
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
        for (size_t c = 1; c < m_wave.size(); ++c)
            p.drawLine(m_geometry.Left + static_cast<int>(c) - 1, m_wave[c - 1], m_geometry.Left + static_cast<int>(c),
                       m_wave[c]);
    }

    int m_mode;
    bool m_correlator = true;
    bool m_grid = false;
    bool m_lines = false;
    int m_width = 1;
    int m_drawn = 0;
    ScopeGeometry m_geometry;
    QImage m_image;
    std::vector<int16_t> m_values = std::vector<int16_t>(ScopeMaxValues);
    std::vector<int32_t> m_wave;
    std::vector<QPoint> m_points;
};

QPointer<CScopeDlg> ScopeWindow;

// Source mode 0: a modal window on its own input unit (unit 0), drawing every buffer it
// records.
class CInputScopeDlg : public CScopeDlg, public RecordWindows {
public:
    CInputScopeDlg(int32_t rate, CWnd* parent) : CScopeDlg(0), m_rate(rate)
    {
        if (parent)
            setParent(parent->GetSafeHwnd(), windowFlags());
    }
    ~CInputScopeDlg() override { Stop(); }

    bool OnInitDialog() override
    {
        CScopeDlg::OnInitDialog();
        resize(MapDialogRect(QRect(0, 0, 197, 158)).size());
        m_previous = SetRecordWindows(this);
        CloseAllAOU();
        RU* u = &AIUTable[0];
        // The unit monitors: every buffer comes back to this window and goes out again.
        if (OpenAIU(u, m_rate, 16, 0, 2, Settings.RecordDevice, nullptr, ScopeInputFrames, 2) &&
            PreloadAIU(u, INPUT_MONITOR)) {
            MonitorActive = 1;
            StartAIU(u, 1);
            m_running = true;
        }
        return true;
    }
    void OnOK() override
    {
        Stop();
        EndDialog(IDOK);
    }
    void OnCancel() override
    {
        Stop();
        EndDialog(IDCANCEL);
    }
    void MonitorData(RU*, const uint8_t* data, int32_t bytes) override
    {
        const int32_t bits = RecordFormat == RECFORMAT_24 ? 24 : RecordFormat == RECFORMAT_32 ? 32 : 16;
        const int32_t frameBytes = 2 * bits / 8;
        // The first 1024 pairs of the buffer.
        DrawBits(bits, data, std::min(bytes / std::max(frameBytes, 1), 1024) * 2);
        ++m_buffers;
    }
    int32_t Buffers() const { return m_buffers; }

private:
    void Stop()
    {
        if (m_running) {
            m_running = false;
            MonitorActive = 0;
            StopAIU(&AIUTable[0]);
            CloseAIU(&AIUTable[0]);
        }
        if (m_registered) {
            SetRecordWindows(m_previous);
            m_registered = false;
        }
    }

    static constexpr int32_t ScopeInputFrames = 4096;
    int32_t m_rate;
    RecordWindows* m_previous = nullptr;
    bool m_running = false;
    bool m_registered = true;
    int32_t m_buffers = 0;
};

int32_t gLastInputScopeBuffers = 0;

void Open(int mode, CWnd* parent)
{
    if (ScopeWindow) {
        ScopeWindow->SetMode(mode);
        ScopeWindow->raise();
        return;
    }
    ScopeWindow = new CScopeDlg(mode);
    ScopeWindow->Create(parent);
    // Whenever it is shown it stays on top, where it was.
    ScopeWindow->setWindowFlag(Qt::WindowStaysOnTopHint, true);
    ScopeWindow->resize(ScopeWindow->MapDialogRect(QRect(0, 0, 197, 158)).size());
    ScopeWindow->show();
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

bool IsScopeDialogOpen()
{
    return ScopeWindow != nullptr;
}

void CloseScopeDialog()
{
    if (!ScopeWindow)
        return;
    CScopeDlg* dlg = ScopeWindow.data();
    ScopeWindow = nullptr;
    dlg->DestroyWindow();
}

void DrawScopeBuffer(PU* unit, const void* data, int32_t frames)
{
    if (ScopeWindow && ScopeWindow->isVisible())
        ScopeWindow->Draw(unit, data, frames);
}

int RunInputScope(int32_t rate, CWnd* parent)
{
    CInputScopeDlg dlg(rate, parent);
    dlg.DoModal();
    gLastInputScopeBuffers = dlg.Buffers();
    return gLastInputScopeBuffers;
}

void InstallScopeHook()
{
    gToolWindowHooks.DrawScopeBuffer = &DrawScopeBuffer;
}
