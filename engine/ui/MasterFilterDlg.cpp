#include "engine/ui/MasterFilterDlg.h"

#include <algorithm>
#include <cmath>

#include <QAbstractSlider>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include "store/MixTypes.h"

namespace {

constexpr float kTopDb = 20.0f;
constexpr float kBottomDb = -40.0f;

DialogTemplate MasterFilterTemplate()
{
    DialogTemplate t;
    t.id = IDD_MASTERFILTER;
    t.caption = QString::fromUtf8("Master-Filter");
    t.cx = 330;
    t.cy = 170;
    t.style = DLG_SYSMENU | DLG_CENTER;
    t.items = {
        {DlgControl::Custom, IDC_MF_GRAPH, QString(), 8, 8, 250, 140, 0},
        {DlgControl::LabelCenter, -1, QString::fromUtf8("kHz"), 118, 150, 30, 8, 0},
        {DlgControl::GroupBox, -1, QString::fromUtf8("Volumen"), 266, 4, 56, 86, 0},
        {DlgControl::SliderVert, IDC_MF_GAIN, QString(), 274, 16, 16, 60, 0},
        {DlgControl::Edit, IDC_MF_GAIN_EDIT, QString(), 292, 40, 22, 12, DS_DISABLED},
        {DlgControl::Label, -1, QString::fromUtf8("dB"), 296, 56, 16, 8, 0},
        {DlgControl::PushButton, IDC_MF_RESET, QString::fromUtf8("Reset Filter"), 266, 94, 56, 14, 0},
        {DlgControl::GroupBox, -1, QString::fromUtf8("Aktion"), 266, 110, 56, 26, 0},
        {DlgControl::PushButton, IDC_MF_TEST, QString::fromUtf8("Test "), 272, 120, 44, 12, 0},
        {DlgControl::DefPushButton, IDOK, QString::fromUtf8("OK"), 266, 140, 26, 14, DS_GROUP},
        {DlgControl::PushButton, IDCANCEL, QString::fromUtf8("Abbruch"), 294, 140, 28, 14, 0},
        {DlgControl::PushButton, 57670, QString::fromUtf8("Hilfe"), 266, 156, 56, 12, 0},
    };
    return t;
}

float FactorDb(float v)
{
    return v > 0.0f ? 20.0f * std::log10(v) : kBottomDb;
}

} // namespace

MasterCurveGraph::MasterCurveGraph(QWidget* parent) : QWidget(parent)
{
    setMouseTracking(false);
}

float MasterCurveGraph::LevelAt(int y, int height)
{
    const float h = static_cast<float>(std::max(height - 1, 1));
    const float t = std::clamp(static_cast<float>(y) / h, 0.0f, 1.0f);
    return kTopDb + t * (kBottomDb - kTopDb);
}

int32_t MasterCurveGraph::BinAt(int x, int width)
{
    const int32_t w = std::max(width, 1);
    return std::clamp(static_cast<int32_t>(int64_t{x} * kMasterCurvePoints / w), 0, kMasterCurvePoints - 1);
}

void MasterCurveGraph::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), Qt::black);
    const int w = width(), h = height();
    // 0 dB and every 10 dB.
    for (float db = kBottomDb + 10.0f; db < kTopDb; db += 10.0f) {
        const int y = static_cast<int>(std::lround((kTopDb - db) / (kTopDb - kBottomDb) * (h - 1)));
        p.setPen(QPen(db == 0.0f ? QColor(90, 90, 90) : QColor(45, 45, 45)));
        p.drawLine(0, y, w, y);
    }
    QPainterPath path;
    for (int x = 0; x < w; ++x) {
        const float db = std::clamp(FactorDb(DehisserWork.dw_Curve[BinAt(x, w)]), kBottomDb, kTopDb);
        const double y = (kTopDb - db) / (kTopDb - kBottomDb) * (h - 1);
        if (x == 0)
            path.moveTo(x, y);
        else
            path.lineTo(x, y);
    }
    p.setPen(QPen(QColor(0, 220, 0)));
    p.drawPath(path);
}

void MasterCurveGraph::StrokeTo(QPoint at)
{
    // Every bin between the last point and this one takes the level along the line between them.
    const int w = width(), h = height();
    const int32_t a = BinAt(m_last.x(), w), b = BinAt(at.x(), w);
    const float la = LevelAt(m_last.y(), h), lb = LevelAt(at.y(), h);
    const int32_t from = std::min(a, b), to = std::max(a, b);
    for (int32_t k = from; k <= to; ++k) {
        const float t = a == b ? 1.0f : static_cast<float>(k - a) / static_cast<float>(b - a);
        const float db = la + t * (lb - la);
        DehisserWork.dw_Curve[k] = std::pow(10.0f, db / 20.0f);
    }
    DehisserWork.dw_SettingsChanged = 1;
    m_last = at;
    update();
}

void MasterCurveGraph::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !DehisserWork.dw_CurveEdit)
        return;
    m_drawing = true;
    m_last = event->pos();
    StrokeTo(event->pos());
}

void MasterCurveGraph::mouseMoveEvent(QMouseEvent* event)
{
    if (m_drawing)
        StrokeTo(event->pos());
}

void MasterCurveGraph::mouseReleaseEvent(QMouseEvent* event)
{
    if (!m_drawing || event->button() != Qt::LeftButton)
        return;
    StrokeTo(event->pos());
    m_drawing = false;
}

CMasterFilterDialog::CMasterFilterDialog(CWnd* parent) : CDialog(MasterFilterTemplate(), parent)
{
    AddCommand(IDC_MF_RESET, [this] { ResetFilter(); });
    AddCommand(IDC_MF_TEST, [] { TestMasterFilter(); });
    AddEmptyCommand(57670);  // no help system to open
}

bool CMasterFilterDialog::OnInitDialog()
{
    CDialog::OnInitDialog();
    if (QWidget* area = GetDlgItem(IDC_MF_GRAPH)) {
        m_graph = new MasterCurveGraph(area);
        m_graph->setGeometry(area->rect());
        m_graph->show();
    }
    if (auto* s = dynamic_cast<QAbstractSlider*>(GetDlgItem(IDC_MF_GAIN)))
        s->setRange(0, 40);
    ShowGain();
    return true;
}

void CMasterFilterDialog::ShowGain()
{
    const int level = static_cast<int>(DehisserWork.dw_LevelFigure);
    if (auto* s = dynamic_cast<QAbstractSlider*>(GetDlgItem(IDC_MF_GAIN))) {
        const QSignalBlocker quiet(s);
        s->setValue(std::clamp(level + 20, 0, 40));
    }
    SetDlgItemInt(IDC_MF_GAIN_EDIT, level);
    if (m_graph)
        m_graph->update();
}

void CMasterFilterDialog::OnVScroll(int, int pos, QAbstractSlider* bar)
{
    if (bar != GetDlgItem(IDC_MF_GAIN))
        return;
    SetDehisserGain(static_cast<float>(std::clamp(pos, 0, 40) - 20));
    ShowGain();
}

void CMasterFilterDialog::ResetFilter()
{
    ResetDehisserCurve();
    ShowGain();
}

int RunMasterFilterDialog(MixMaster* master, CWnd* parent)
{
    MasterFilterEdit edit;
    if (!BeginMasterFilterEdit(master, &edit))
        return 0;
    CMasterFilterDialog dlg(parent);
    const int ok = dlg.DoModal() == IDOK ? 1 : 0;
    EndMasterFilterEdit(&edit, ok);
    return ok;
}
