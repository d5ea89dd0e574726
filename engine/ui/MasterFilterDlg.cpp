/*
 * Runs the modal editor for the master filter's curve and gain. The shared working values in
 * DehisserWork are the only model: mouse strokes write gains straight into its curve array, the
 * slider and the presets go through the engine's functions, and the display is refreshed from it
 * afterwards. RunMasterFilterDialog brackets the dialog with a begin and an end call, and the end
 * call learns whether OK was pressed. Painting and drawing derive their scales from the same
 * widget size and range, which keeps the curve under the pointer.
 */
#include "engine/ui/MasterFilterDlg.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>

#include <QFileInfo>

#include <QAbstractSlider>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include "engine/master/MasterFilter.h"
#include "engine/master/MasterFilterPreset.h"
#include "engine/play/PlayControl.h"
#include "platform/Files.h"
#include "store/FilePrim.h"
#include "store/Messages.h"
#include "store/OpenFiles.h"
#include "store/Paths.h"
#include "engine/ui/GraphFrame.h"
#include "store/MixTypes.h"
#include "store/Projekt.h"

namespace {

constexpr int IdsMasterPresetTitle = 203;  // "Name für Effekt-Setup-Datei..."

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
        // The preset buttons: present, hidden and disabled, as the template has them.
        {DlgControl::PushButton, IDC_MF_SAVE_PRESET, QString::fromUtf8("&Speich. Setup..."), 266, 60, 56, 12,
         DS_HIDDEN | DS_DISABLED},
        {DlgControl::PushButton, IDC_MF_LOAD_PRESET, QString::fromUtf8("&Lade Setup..."), 266, 74, 56, 12,
         DS_HIDDEN | DS_DISABLED},
    };
    return t;
}

// Values outside 1 to 3 count as 1, so a 0 or a 7 in the working values still gives a usable view.
int32_t CurrentRange()
{
    const int32_t r = static_cast<int32_t>(DehisserWork.dw_Range);
    return r >= 1 && r <= 3 ? r : 1;
}

// The preset file through the program's file dialog on the effect preset folder.
bool AskPresetPath(std::string* path, FileDialogKind kind)
{
    char folder[kMaxPathChars];
    // The name buffer goes in holding the file pattern; the chosen path is read from PathBuffer
    // afterwards, not from here.
    char name[kMaxPathChars] = "*.dhf";
    const std::string presets = ProgramConfigFolder() + "/fx-preset/";
    std::error_code ec;
    // The error_code form does not throw: if the folder can't be created, the file dialog is still
    // opened.
    std::filesystem::create_directories(presets, ec);
    std::snprintf(folder, sizeof folder, "%s", presets.c_str());
    if (!FileDialogById(IdsMasterPresetTitle, folder, name, IdsMasterFilterPresetFilter, kind))
        return false;
    *path = PathBuffer;
    // An empty path counts as a cancelled dialog, so callers need to test only the result.
    return !path->empty();
}

// Used for the kHz labels only; without a project, or with a rate of zero or less, they are
// computed for 44100 Hz.
int32_t LabelRate()
{
    return CurrentProjekt && CurrentProjekt->pi_SampleRate > 0 ? CurrentProjekt->pi_SampleRate : 44100;
}

} // namespace

MasterCurveGraph::MasterCurveGraph(QWidget* parent) : QWidget(parent)
{
    setMouseTracking(false);
}

// Leaves 34 pixels on the left for level labels and 20 on top for kHz labels. A 400 x 200 widget
// gives 34 to 394 across and 20 to 196 down. The max calls keep the area at least one pixel wide
// and high, so a tiny widget never yields an empty or reversed rectangle.
GraphRect MasterCurveGraph::PlotRect(int width, int height)
{
    GraphRect r;
    r.left = 34;
    r.top = 20;
    r.right = std::max(r.left + 1, width - 6);
    r.bottom = std::max(r.top + 1, height - 4);
    return r;
}

// Computed afresh on each call instead of being cached, so a resize or a new range takes effect at
// the next paint or stroke without any update step.
FreqAxis MasterCurveGraph::AxisFor(int width, int height, int32_t range)
{
    const RangeView view = RangeToView(range);
    FreqAxisSettings s;
    s.n = kMasterFilterFft;
    s.freqLinVsLog = 2;
    s.zoomx = view.zoomx;
    s.scrollx = view.scrollx;
    return ComputeGraphScale(s, PlotRect(width, height));
}

FilterScale MasterCurveGraph::ScaleFor(int width, int height)
{
    return ComputeFilterScale(kMasterFilterMaxRange, kMasterFilterMinRange, kMasterFilterZoomyFilter,
                              PlotRect(width, height));
}

float MasterCurveGraph::LevelAt(int y) const
{
    return static_cast<float>(ScaleFor(width(), height()).DbAtY(y));
}

// The cast drops the fraction: a position 12.8 bins along belongs to bin 12, the same rule
// WriteColumns uses when it stores gains.
int32_t MasterCurveGraph::BinAt(double x) const
{
    return static_cast<int32_t>(AxisFor(width(), height(), CurrentRange()).BinAtX(x));
}

void MasterCurveGraph::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const FreqAxis axis = AxisFor(width(), height(), CurrentRange());
    const FilterScale scale = ScaleFor(width(), height());
    const GraphRect& r = axis.rect;
    DrawGraphBackground(p, r, width(), height());
    DrawFrequencyGrid(p, axis, LabelRate(), kMasterFilterFft, kMasterFilterFreqDivisions, false);
    DrawFilterLevelAxis(p, scale);
    // The curve over the visible bins; a point past the right edge stays on it.
    p.setClipRect(r.left, r.top, r.Width() + 1, r.Height() + 1);
    p.setPen(QPen(QColor(255, 0, 0)));
    QPainterPath path;
    // Starts at bin 1 because bin 0 has no finite place on a logarithmic axis.
    const int32_t first = std::max<int32_t>(static_cast<int32_t>(axis.F0), 1);
    // Goes up to three bins past the right end so that the line reaches the edge; an F1 of 200.7
    // gives 203. The second limit keeps the index inside the curve array.
    const int32_t last = std::min<int32_t>(static_cast<int32_t>(axis.F1) + 3, kMasterCurvePoints - 1);
    bool started = false;
    for (int32_t b = first; b <= last; ++b) {
        const double x = std::clamp(axis.XOfBin(b), static_cast<double>(r.left), static_cast<double>(r.right));
        const double y = scale.YOfGain(DehisserWork.dw_Curve[b]);
        if (!started)
            path.moveTo(x, y);
        else
            path.lineTo(x, y);
        started = true;
    }
    p.drawPath(path);
}

bool MasterCurveGraph::Inside(QPoint at) const
{
    const GraphRect r = PlotRect(width(), height());
    return at.x() > r.left && at.x() < r.right && at.y() > r.top && at.y() < r.bottom;
}

void MasterCurveGraph::WriteColumns(int x0, double y0, int x1, double y1)
{
    // Each column between the two points takes the height on the line between them; each bin
    // the column covers (sub-steps of a fifth of a bin) takes the gain of that height.
    const FreqAxis axis = AxisFor(width(), height(), CurrentRange());
    const FilterScale scale = ScaleFor(width(), height());
    // Sorted so that strokes to the left fill their columns too; the slope keeps its sign, as it
    // is measured from x0 in either direction. From (10, 50) to (14, 70) it is 5, which puts
    // column 12 at height 60.
    const int from = std::min(x0, x1), to = std::max(x0, x1);
    const double slope = x1 != x0 ? (y1 - y0) / (x1 - x0) : 0.0;
    for (int c = from; c <= to; ++c) {
        const double yc = y0 + slope * (c - x0);
        // The last column is held flat, so the curve does not run on past the height of the
        // stroke's end.
        const double h = c < to ? slope : 0.0;
        const double d = axis.BinAtX(c + 1) - axis.BinAtX(c);
        // The step shrinks as a column covers more bins, so none is skipped: with 4 bins in a
        // column it is 0.05, or about 20 samples. With a tenth of a bin per column it is 2, so the
        // column is sampled once. The 0.4 keeps the loop moving where the axis does not advance.
        const double dt = d > 0.0 ? 0.2 / d : 0.4;
        for (double t = c; t < c + 1; t += dt) {
            const auto a = static_cast<int32_t>(axis.BinAtX(t));
            // The axis can map a column to a bin outside the curve; this test guards the array
            // write below.
            if (a < 0 || a >= kMasterCurvePoints)
                continue;
            DehisserWork.dw_Curve[a] = static_cast<float>(scale.GainAtY(yc + (t - c) * h));
        }
    }
    DehisserWork.dw_SettingsChanged = 1;
}

// Points outside the plot area are dropped without forgetting the last one inside, so a stroke
// that leaves and comes back is joined by a straight line. The first point of a stroke has no
// predecessor and fills just its own column.
void MasterCurveGraph::StrokeTo(QPoint at)
{
    if (!Inside(at))
        return;
    if (m_hasLast)
        WriteColumns(m_last.x(), m_last.y(), at.x(), at.y());
    else
        WriteColumns(at.x(), at.y(), at.x(), at.y());
    m_last = at;
    m_hasLast = true;
    update();
}

void MasterCurveGraph::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !DehisserWork.dw_CurveEdit)
        return;
    m_drawing = true;
    // Forgetting the last point keeps a new stroke from being joined to the end of the previous
    // one.
    m_hasLast = false;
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
    // The release point is drawn before the state is cleared, since StrokeTo needs the last point
    // to connect it.
    StrokeTo(event->pos());
    m_drawing = false;
    m_hasLast = false;
}

CMasterFilterDialog::CMasterFilterDialog(CWnd* parent) : CDialog(MasterFilterTemplate(), parent)
{
    AddCommand(IDC_MF_RESET, [this] { ResetFilter(); });
    AddCommand(IDC_MF_TEST, [] { TestMasterFilter(); });
    AddCommand(IDC_MF_SAVE_PRESET, [this] { SavePreset(); });
    AddCommand(IDC_MF_LOAD_PRESET, [this] { LoadPreset(); });
}

// The preset is read into a local record and applied only when the reader reports success.
// ShowGain then refreshes the slider, the number and the graph together.
void CMasterFilterDialog::LoadPreset()
{
    std::string path;
    if (!AskPresetPath(&path, FileDialogOpen))
        return;
    MasterFilterPreset preset{};
    switch (ReadMasterFilterPreset(path.c_str(), &preset)) {
    case MasterPresetRead::Read:
        ApplyMasterFilterPreset(preset);
        ShowGain();
        return;
    case MasterPresetRead::CurveShort:  // the reader told the user which file and how short
        return;
    case MasterPresetRead::Damaged:
        MsgBoxId(IdsWrongFileFormat, MB_OK);
        return;
    }
}

void CMasterFilterDialog::SavePreset()
{
    std::string path;
    if (!AskPresetPath(&path, FileDialogSave))
        return;
    // Adds the extension only when none was typed: "bass" becomes "bass.dhf", while "bass.txt"
    // stays as it is.
    if (QFileInfo(QString::fromStdString(path)).suffix().isEmpty())
        path += ".dhf";
    if (!WriteMasterFilterPreset(path.c_str(), CurrentMasterFilterPreset()))
        ShowFileMessage(IdsFileOpenFailed, path.c_str());
}

bool CMasterFilterDialog::OnInitDialog()
{
    CDialog::OnInitDialog();
    if (QWidget* area = GetDlgItem(IDC_MF_GRAPH)) {
        // The graph is a child of the placeholder control, so Qt deletes it along with that
        // control. If the placeholder is missing, m_graph stays null, which ShowGain allows for.
        m_graph = new MasterCurveGraph(area);
        m_graph->setGeometry(area->rect());
        m_graph->show();
    }
    if (auto* s = dynamic_cast<QAbstractSlider*>(GetDlgItem(IDC_MF_GAIN)))
        s->setRange(0, 40);
    ShowGain();
    return true;
}

// Brings the controls in line with the working values. The slider runs from 0 to 40 for -20 to +20
// dB, so -6 dB is position 14; fractions of a dB are cut off, so 3.7 shows as 3.
void CMasterFilterDialog::ShowGain()
{
    const int level = static_cast<int>(DehisserWork.dw_LevelFigure);
    if (auto* s = dynamic_cast<QAbstractSlider*>(GetDlgItem(IDC_MF_GAIN))) {
        // Without the blocker, setting the value would be signalled like a move by the user.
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
    // Undoes the offset of ShowGain: position 26 becomes +6 dB. The controls are then refreshed
    // from the stored value, not from the position.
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
    // A refused start returns 0, the same as a cancelled dialog, and no end call follows because
    // no edit was begun.
    if (!BeginMasterFilterEdit(master, &edit))
        return 0;
    CMasterFilterDialog dlg(parent);
    const int ok = dlg.DoModal() == IDOK ? 1 : 0;
    // Needed after both outcomes: the ok value decides whether the edit is kept or put back.
    EndMasterFilterEdit(&edit, ok);
    return ok;
}
