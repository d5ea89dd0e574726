/*
 * Edits one object of a VIP in place: the controls write straight into its record and tell the
 * project views, so the project window follows while the panel is open. Typed text waits under its
 * id in m_typed until the field loses the focus or OK takes it, and ShowAll reads the record back
 * into the controls without touching such fields. m_setting marks fills done by the program,
 * m_closing stops fields that lose the focus during closing. OK carries the differences on to the
 * selected objects and makes one undo step; Cancel copies back the records saved by the
 * constructor.
 */
#include "mixer/ui/ObjectPanelDlg.h"

#include "edit/EditHooks.h"
#include "edit/ObjectNudge.h"
#include "edit/ObjectOps.h"
#include "edit/ObjectPanel.h"
#include "effects/EqEffect.h"
#include "effects/Normalize.h"
#include "effects/SliderLaws.h"
#include "effects/ui/DynamicsDlg.h"
#include "effects/ui/ParaEqDlg.h"
#include "engine/kernels/Dynamics.h"
#include "engine/play/OutputUnits.h"
#include "engine/play/PlayControl.h"
#include "store/Projekt.h"
#include "store/ProjektViews.h"
#include "store/SampleInfo.h"
#include "store/Settings.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include <QAbstractSlider>
#include <QDial>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QSignalBlocker>

// The knobs look here at each event; while it is null their turns and double clicks do nothing.
CObjectPanelDlg* ObjectPanelDialog = nullptr;

namespace {

// One button that sets a complete curve. Kind runs from -100 to 100 with 0 as linear, and cosine
// picks the cosine family, so "Exp." and "Cosinus" share kind 100 and differ in cosine alone.
struct ShapeButton {
    int id;
    const char* text;
    bool fadeIn;
    int32_t kind;
    int cosine;
};
// The order matters: the template places a button by its index modulo 5, so the five fade-in
// shapes must stay together before the five fade-out shapes.
constexpr ShapeButton kShapes[] = {
    {IDC_OP_IN_EXP, "Exp.", true, 100, 0},       {IDC_OP_IN_LINEAR, "Linear", true, 0, 0},
    {IDC_OP_IN_LOG, "Log.", true, -100, 0},      {IDC_OP_IN_COSINE, "Cosinus", true, 100, 1},
    {IDC_OP_IN_SINCOS, "Sin/Cos", true, -100, 1}, {IDC_OP_OUT_EXP, "Exp.", false, 100, 0},
    {IDC_OP_OUT_LINEAR, "Linear", false, 0, 0},  {IDC_OP_OUT_LOG, "Log.", false, -100, 0},
    {IDC_OP_OUT_COSINE, "Cosinus", false, 100, 1}, {IDC_OP_OUT_SINCOS, "Sin/Cos", false, -100, 1},
};

// A check box that stands for one bit of pl_ObjFlags; the constructor, the template and ShowAll
// walk the same table, so a new switch needs just a row here and an id.
struct FlagSwitch {
    int id;
    const char* text;
    uint32_t bit;
};
// Laid out in two columns, row by row, so neighbours in this table stand side by side in the
// dialog.
constexpr FlagSwitch kFlags[] = {
    {IDC_OP_RAW, "Ohne Bearbeitung", OBJ_RAW},   {IDC_OP_SWAP, "L/R tauschen", OBJ_SWAP},
    {IDC_OP_INVERT_LEFT, "Phase L", OBJ_INVERTLEFT}, {IDC_OP_INVERT_RIGHT, "Phase R", OBJ_INVERTRIGHT},
    {IDC_OP_MUTE_LEFT, "Mute L", OBJ_MUTELEFT},  {IDC_OP_MUTE_RIGHT, "Mute R", OBJ_MUTERIGHT},
};

struct KnobPlace {
    int id;
    int captionId;  // -1: a caption without id
    const char* caption;
    int maximum;
    int x, y;       // the caption's place; the knob is under it
};
constexpr int kKnobSize = 26;
// Maximum is the dial's top position with 0 as the lowest. The pan and EQ knobs have 200 steps,
// while the volume knob's 110 is also the upper clamp in ShowVolume.
constexpr KnobPlace kKnobs[] = {
    {IDC_OP_KNOB_VOLUME, -1, "Volumen", 110, 216, 12},
    {IDC_OP_KNOB_BALANCE, IDC_OP_BALANCE_CAPTION, "Balance", 200, 252, 12},
    {IDC_OP_KNOB_WIDTH, IDC_OP_WIDTH_CAPTION, "Breite", 200, 288, 12},
    {IDC_OP_KNOB_EQ1, -1, "Lo", 200, 216, 90},
    {IDC_OP_KNOB_EQ2, -1, "Mi", 200, 252, 90},
    {IDC_OP_KNOB_EQ3, -1, "Hi", 200, 288, 90},
    {IDC_OP_KNOB_RATIO, -1, "Ratio", kDynRatioSliderMax, 216, 130},
    {IDC_OP_KNOB_THRESHOLD, -1, "Thres.", kDynThresholdSliderMax, 252, 130},
};

// Needs the three EQ knob ids to be consecutive and in band order, as ShowAll does when it adds
// the band to IDC_OP_KNOB_EQ1. It checks nothing itself, so ask IsEqKnob first.
int EqBandOfKnob(int id) { return id - IDC_OP_KNOB_EQ1; }
bool IsEqKnob(int id) { return id >= IDC_OP_KNOB_EQ1 && id <= IDC_OP_KNOB_EQ3; }
bool IsDynamicsKnob(int id) { return id == IDC_OP_KNOB_RATIO || id == IDC_OP_KNOB_THRESHOLD; }

int32_t Rate(const ProjektInfo* vip)
{
    // The fallback keeps the divisions by the rate below from dividing by zero when there is no
    // project or it has no rate yet.
    return vip && vip->pi_SampleRate > 0 ? vip->pi_SampleRate : 44100;
}

// The leading number of a field's text, as the fields of this program read them.
double FieldNumber(const QString& text)
{
    // atof stops at the first character that does not fit, so "12 ms" gives 12, and an empty field
    // or plain words give 0 instead of an error.
    return std::atof(text.trimmed().toUtf8().constData());
}

int32_t MsToFrames(const ProjektInfo* vip, double ms)
{
    // Negative times become 0 and huge ones stop at INT32_MAX, so the conversion cannot overflow.
    // At 44100 Hz, 10 ms give 441 frames.
    return int32_t(std::clamp(ms * Rate(vip) / 1000.0, 0.0, double(INT32_MAX)));
}

QString FramesAsMs(const ProjektInfo* vip, int32_t frames)
{
    // The 64-bit product is needed: in 32 bits, frames times 1000 would overflow after about 48
    // seconds at 44100 Hz. The division rounds down, so 1000 frames show as 22 ms, and 22 ms read
    // back would be 970 frames.
    return QString::number(int64_t(frames) * 1000 / Rate(vip));
}

// A dial that reports through the program-wide pointer, never to its dialog directly.
class PanelKnob : public QDial {
public:
    PanelKnob(QWidget* parent, int id, int maximum) : QDial(parent), m_id(id)
    {
        // The range is set before the connection below, so setting it up reports nothing to the
        // panel.
        setRange(0, maximum);
        // Notches only where they can be told apart.
        setNotchesVisible(maximum <= 200);
        connect(this, &QDial::valueChanged, this, [this](int v) {
            if (ObjectPanelDialog)
                ObjectPanelDialog->OnKnob(m_id, v);
        });
    }

protected:
    // QWidget's own handler would treat the second press like a first one and let the dial turn
    // towards the pointer; this one opens the editor instead.
    void mouseDoubleClickEvent(QMouseEvent* event) override
    {
        event->accept();
        if (ObjectPanelDialog)
            ObjectPanelDialog->OnKnobDoubleClick(m_id);
    }

private:
    int m_id;
};

// The two fade curves of the panel: the fade-in over 170 columns from x = 10, the fade-out over
// 190 columns from x = 180, green on black.
class FadePreview : public QWidget {
public:
    // Keeps a pointer to the dialog's curves and reads them at each paint, so after a change an
    // update() is enough.
    FadePreview(QWidget* parent, const CrossfadeCurves* curves) : QWidget(parent), m_curves(curves) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), Qt::black);
        painter.setPen(QPen(Qt::green));
        // The lowest pixel row: with a height of 150, gain 0 is drawn at y = 149 and gain 1 at y =
        // 0.
        const int h = height() - 1;
        auto curve = [&](int fadeIn, int from, int columns) {
            const int32_t kind = fadeIn ? m_curves->inKind : m_curves->outKind;
            const int cosine = fadeIn ? m_curves->inCosine : m_curves->outCosine;
            QPolygon line;
            for (int x = 0; x < columns; ++x) {
                // Dividing by columns - 1 makes the first column exactly 0 and the last exactly 1,
                // so both ends of the fade are drawn.
                const double g = FadeGain(kind, cosine, fadeIn, double(x) / (columns - 1));
                line << QPoint(from + x, h - int(std::lround(std::clamp(g, 0.0, 1.0) * h)));
            }
            painter.drawPolyline(line);
        };
        // The box begins at x = 10 of the dialog.
        curve(1, 0, 170);
        curve(0, 170, 190);
    }

private:
    const CrossfadeCurves* m_curves;
};

} // namespace

// Fixed controls are listed one by one, the repeated ones are added from the tables above. The
// knobs are mere placeholders here, and the preview is missing from the template because
// OnInitDialog adds it in pixels.
DialogTemplate ObjectPanelDlgTemplate()
{
    DialogTemplate t;
    t.id = IDD_OBJECT_PANEL;
    t.caption = QString::fromUtf8("Objekt-Editor");
    t.cx = 330;
    t.cy = 236;
    t.style = DLG_SYSMENU | DLG_CENTER;
    const TimeFieldIds& s = TimeFieldsFirst;
    const TimeFieldIds& l = TimeFieldsSecond;
    t.items = {
        {DlgControl::GroupBox, -1, QString::fromUtf8("Position"), 4, 2, 204, 62, 0},
        {DlgControl::Label, -1, QString::fromUtf8("Start:"), 10, 16, 28, 8, 0},
        {DlgControl::Edit, s.samples, QString(), 40, 14, 62, 12, DS_GROUP},
        {DlgControl::Edit, s.timeCode, QString(), 106, 14, 52, 12, 0},
        {DlgControl::Edit, s.bars, QString(), 162, 14, 40, 12, DS_READONLY},
        {DlgControl::Label, -1, QString::fromUtf8("Länge:"), 10, 32, 28, 8, 0},
        {DlgControl::Edit, l.samples, QString(), 40, 30, 62, 12, 0},
        {DlgControl::Edit, l.timeCode, QString(), 106, 30, 52, 12, 0},
        {DlgControl::Edit, l.bars, QString(), 162, 30, 40, 12, DS_READONLY},
        {DlgControl::Label, -1, QString::fromUtf8("Name:"), 10, 48, 28, 8, 0},
        {DlgControl::Edit, IDC_OP_NAME, QString(), 40, 46, 162, 12, 0},

        {DlgControl::GroupBox, -1, QString::fromUtf8("Fades"), 4, 66, 204, 110, 0},
        {DlgControl::Label, -1, QString::fromUtf8("Fade In (ms):"), 10, 80, 48, 8, 0},
        {DlgControl::Edit, IDC_OP_FADEIN, QString(), 60, 78, 30, 12, DS_GROUP},
        {DlgControl::PushButton, IDC_OP_FADEIN_ZERO, QString::fromUtf8("0"), 92, 78, 14, 12, 0},
        {DlgControl::Label, -1, QString::fromUtf8("Fade Out (ms):"), 112, 80, 52, 8, 0},
        {DlgControl::Edit, IDC_OP_FADEOUT, QString(), 164, 78, 24, 12, 0},
        {DlgControl::PushButton, IDC_OP_FADEOUT_ZERO, QString::fromUtf8("0"), 190, 78, 14, 12, 0},
        {DlgControl::Label, -1, QString::fromUtf8("In:"), 10, 96, 14, 8, 0},
        {DlgControl::Edit, IDC_OP_IN_KIND, QString(), 26, 94, 26, 12, 0},
        {DlgControl::SliderHorz, IDC_OP_IN_SLIDER, QString(), 56, 94, 146, 12, 0},
        {DlgControl::Label, -1, QString::fromUtf8("Out:"), 10, 130, 14, 8, 0},
        {DlgControl::Edit, IDC_OP_OUT_KIND, QString(), 26, 128, 26, 12, 0},
        {DlgControl::SliderHorz, IDC_OP_OUT_SLIDER, QString(), 56, 128, 146, 12, 0},
        {DlgControl::PushButton, IDC_OP_DEFAULTS_GET, QString::fromUtf8("Holen"), 10, 160, 40, 12, 0},
        {DlgControl::PushButton, IDC_OP_DEFAULTS_SET, QString::fromUtf8("Setzen"), 54, 160, 40, 12, 0},

        {DlgControl::GroupBox, -1, QString::fromUtf8("Mix"), 212, 2, 114, 174, 0},
        {DlgControl::Edit, IDC_OP_VOLUME, QString(), 216, 50, 30, 12, 0},
        {DlgControl::PushButton, IDC_OP_VOLUME_ZERO, QString::fromUtf8("0 dB"), 216, 64, 30, 12, 0},
        {DlgControl::LabelCenter, IDC_OP_BALANCE_TEXT, QString(), 250, 50, 32, 8, 0},
        {DlgControl::LabelCenter, IDC_OP_WIDTH_TEXT, QString(), 286, 50, 32, 8, 0},
        {DlgControl::RadioButton, IDC_OP_LAW_BALANCE, QString::fromUtf8("Balance"), 252, 60, 70, 8, DS_GROUP},
        {DlgControl::RadioButton, IDC_OP_LAW_TWOPAN, QString::fromUtf8("Pan l / Pan r"), 252, 69, 70, 8, 0},
        {DlgControl::RadioButton, IDC_OP_LAW_PANLAW, QString::fromUtf8("Pan-Gesetz"), 252, 78, 70, 8, 0},

        {DlgControl::GroupBox, -1, QString::fromUtf8("Schalter"), 212, 178, 114, 36, 0},
        {DlgControl::PushButton, IDC_OP_FORECOLOR, QString::fromUtf8("Vordergrund..."), 4, 180, 60, 14, 0},
        {DlgControl::PushButton, IDC_OP_BACKCOLOR, QString::fromUtf8("Hintergrund..."), 68, 180, 60, 14, 0},
        {DlgControl::PushButton, IDC_OP_NORMALIZE, QString::fromUtf8("Normalisieren"), 132, 180, 60, 14, 0},
        {DlgControl::PushButton, IDC_OP_PLAY, QString::fromUtf8("Play / Stop"), 4, 198, 56, 14, 0},
        {DlgControl::DefPushButton, IDOK, QString::fromUtf8("OK"), 216, 218, 50, 14, DS_GROUP},
        {DlgControl::PushButton, IDCANCEL, QString::fromUtf8("Abbruch"), 272, 218, 50, 14, 0},
    };
    int i = 0;
    for (const ShapeButton& b : kShapes) {
        // Index 7, the fade-out "Log.", lands in column 2 at x = 26 + 72 = 98, y = 144.
        t.items.push_back({DlgControl::PushButton, b.id, QString::fromUtf8(b.text), 26 + (i % 5) * 36,
                           b.fadeIn ? 110 : 144, 34, 12, 0});
        ++i;
    }
    i = 0;
    for (const FlagSwitch& f : kFlags) {
        // Index 3, "Phase R", lands in column 1 and row 1: x = 216 + 54 = 270, y = 188 + 8 = 196.
        t.items.push_back({DlgControl::CheckBox, f.id, QString::fromUtf8(f.text), 216 + (i % 2) * 54,
                           188 + (i / 2) * 8, 52, 8, 0});
        ++i;
    }
    for (const KnobPlace& k : kKnobs) {
        // The caption is 4 units wider than the knob and starts 2 to its left, which keeps both on
        // the same centre line.
        t.items.push_back({DlgControl::LabelCenter, k.captionId, QString::fromUtf8(k.caption), k.x - 2, k.y,
                           kKnobSize + 4, 8, 0});
        t.items.push_back({DlgControl::Custom, k.id, QString(), k.x, k.y + 9, kKnobSize, kKnobSize, 0});
    }
    return t;
}

CObjectPanelDlg::CObjectPanelDlg(ProjektInfo* vip, PlayListEntry* object, CWnd* parent)
    : CDialog(ObjectPanelDlgTemplate(), parent), m_vip(vip), m_vipConst(vip), m_object(object)
{
    // Two copies with different lives: m_opening stays as it is and names the undo step in OnOK,
    // while m_copied moves forward with each copy to the selected objects.
    std::memcpy(static_cast<void*>(&m_opening), object, sizeof(PlayListEntry));
    std::memcpy(static_cast<void*>(&m_copied), object, sizeof(PlayListEntry));
    // Saves the edited object even when it is not selected, along with the objects selected at
    // this moment; these are the records OnCancel can bring back.
    for (SampleInfo* track : ListItems<SampleInfo>(vip->pi_Samples))
        for (PlayListEntry* o : ListItems<PlayListEntry>(track->si_Objects))
            if (o == object || (o->pl_ObjFlags & OBJ_SELECTED)) {
                m_saved.emplace_back(o, PlayListEntry{});
                std::memcpy(static_cast<void*>(&m_saved.back().second), o, sizeof(PlayListEntry));
            }
    // Must come before the dialog is shown, since ShowAll and the preview read m_curves and not
    // the object's fade fields.
    TakeCurves();

    m_start.Connect(*this, &m_vipConst, [this] { StartApplied(); });
    m_length.Connect(*this, &m_vipConst, [this] { LengthApplied(); });
    for (int id : {IDC_OP_FADEIN, IDC_OP_FADEOUT, IDC_OP_NAME, IDC_OP_VOLUME}) {
        AddNotify(unsigned(id), EN_CHANGE, [this, id] { FieldChanged(id); });
        AddNotify(unsigned(id), EN_KILLFOCUS, [this, id] { FieldLeft(id); });
    }
    AddCommand(IDC_OP_FADEIN_ZERO, [this] {
        // Without dropping the typed id, ShowAll would leave the old text standing and OK would
        // later apply it over the 0.
        m_typed.erase(IDC_OP_FADEIN);
        SetObjectFadeIn(m_object, 0);
        Changed();
    });
    AddCommand(IDC_OP_FADEOUT_ZERO, [this] {
        m_typed.erase(IDC_OP_FADEOUT);
        SetObjectFadeOut(m_object, 0);
        Changed();
    });
    AddCommand(IDC_OP_VOLUME_ZERO, [this] {
        m_typed.erase(IDC_OP_VOLUME);
        m_object->pl_Volume = 0xFFFF;
        Changed();
    });
    for (const FlagSwitch& f : kFlags)
        AddCommand(unsigned(f.id), [this, f] { Flag(f.id, f.bit); });
    AddCommand(IDC_OP_LAW_BALANCE, [this] { BalanceLaw(0); });
    AddCommand(IDC_OP_LAW_TWOPAN, [this] { BalanceLaw(OBJ_TWOPAN); });
    AddCommand(IDC_OP_LAW_PANLAW, [this] { BalanceLaw(OBJ_PANLAW); });
    AddCommand(IDC_OP_FORECOLOR, [this] { Colour(false); });
    AddCommand(IDC_OP_BACKCOLOR, [this] { Colour(true); });
    AddCommand(IDC_OP_NORMALIZE, [this] {
        NormalizeObjects(m_vip);
        m_modified = true;
        ShowVolume();
    });
    for (const ShapeButton& b : kShapes)
        AddCommand(unsigned(b.id), [this, b] {
            Shape(b.fadeIn, b.kind, b.cosine);
            // The fade-in's cosine buttons hand the curve to the other selected objects at once.
            if (b.fadeIn && b.cosine)
                CopyToSelected();
        });
    AddNotify(IDC_OP_IN_KIND, EN_CHANGE, [this] { KindTyped(true); });
    AddNotify(IDC_OP_OUT_KIND, EN_CHANGE, [this] { KindTyped(false); });
    AddCommand(IDC_OP_DEFAULTS_GET, [this] { DefaultsFromSettings(); });
    AddCommand(IDC_OP_DEFAULTS_SET, [this] { DefaultsToSettings(); });
    AddCommand(IDC_OP_PLAY, [this] { TogglePlay(m_vip, 0); });
}

CObjectPanelDlg::~CObjectPanelDlg()
{
    // Hidden while its members live: the field that loses the focus then reports to a whole
    // dialog (which takes nothing over any more).
    m_closing = true;
    hide();
}

// The base class comes first because the code after it looks the controls up by id. ShowAll comes
// last, when dials, slider ranges and preview are ready to take values.
bool CObjectPanelDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    for (const KnobPlace& k : kKnobs) {
        QWidget* place = GetDlgItem(k.id);
        if (!place)
            continue;
        // The dial becomes a child of the placeholder and fills it; Knob() relies on this when it
        // searches the placeholder's children.
        auto* knob = new PanelKnob(place, k.id, k.maximum);
        knob->setGeometry(place->rect());
        knob->show();
    }
    for (const auto& [id, fadeIn] : {std::pair{IDC_OP_IN_SLIDER, true}, std::pair{IDC_OP_OUT_SLIDER, false}}) {
        auto* slider = qobject_cast<QAbstractSlider*>(GetDlgItem(id));
        if (!slider)
            continue;
        // Kind + 100.
        slider->setRange(0, 200);
        slider->setSingleStep(1);
        slider->setPageStep(10);
        // Connected after the range is set. The capture gives fadeIn a name of its own because a
        // structured binding cannot be captured directly before C++20.
        QObject::connect(slider, &QAbstractSlider::valueChanged, this,
                         [this, fadeIn = fadeIn](int v) { SliderMoved(fadeIn, v); });
    }
    // Limits characters, while the record holds UTF-8 bytes; an umlaut takes two of them, so
    // ApplyField limits the length again in bytes.
    if (auto* name = qobject_cast<QLineEdit*>(GetDlgItem(IDC_OP_NAME)))
        name->setMaxLength(kPlNameChars - 3);
    // The preview's room under the controls: a black box 150 pixels high from x = 10.
    setFixedSize(std::max(width(), 390), height() + 180);
    m_preview = new FadePreview(this, &m_curves);
    m_preview->setGeometry(PreviewRect());
    m_preview->show();
    ShowAll();
    return true;
}

QRect CObjectPanelDlg::PreviewRect() const
{
    const int bottom = height();
    // QRect built from two points includes both corners: x from 10 to 369 gives 360 columns, the
    // 170 + 190 of the two curves, and the height is 150. With the 180 pixels added at opening, 10
    // stay free above and 20 below.
    return QRect(QPoint(10, bottom - 170), QPoint(369, bottom - 21));
}

void CObjectPanelDlg::resizeEvent(QResizeEvent* event)
{
    CDialog::resizeEvent(event);
    // setFixedSize in OnInitDialog can bring a resize before the preview has been created.
    if (m_preview)
        m_preview->setGeometry(PreviewRect());
}

QDial* CObjectPanelDlg::Knob(int id) const
{
    QWidget* place = GetDlgItem(id);
    return place ? place->findChild<QDial*>() : nullptr;
}

// The blocked signals keep a value that is merely shown from coming back through OnKnob, which
// would write the knob's coarser step over the exact value in the record.
void CObjectPanelDlg::SetKnobPos(int id, int position)
{
    if (QDial* knob = Knob(id)) {
        const QSignalBlocker quiet(knob);
        knob->setValue(position);
    }
}

// Brings the controls in line with the record and m_curves. While m_setting is up, the sliders'
// and kind fields' own notices are ignored by SliderMoved and KindTyped. Fields listed in m_typed
// keep their text, so a change elsewhere in the panel does not wipe out half-typed input.
void CObjectPanelDlg::ShowAll()
{
    m_setting = true;
    const PlayListEntry& o = *m_object;
    m_start.Fill(*this, m_vip, o.pl_Start);
    m_length.Fill(*this, m_vip, o.pl_End - o.pl_Start);
    // strnlen bounds the read, so a name that fills the whole array without a final zero does not
    // run on into the next member.
    if (!m_typed.count(IDC_OP_NAME))
        SetDlgItemText(IDC_OP_NAME, QString::fromUtf8(o.pl_Name, int(strnlen(o.pl_Name, kPlNameChars))));
    if (!m_typed.count(IDC_OP_FADEIN))
        SetDlgItemText(IDC_OP_FADEIN, FramesAsMs(m_vip, o.pl_FadeIn));
    if (!m_typed.count(IDC_OP_FADEOUT))
        SetDlgItemText(IDC_OP_FADEOUT, FramesAsMs(m_vip, o.pl_FadeOut));
    ShowVolume();
    SetKnobPos(IDC_OP_KNOB_BALANCE, KnobOfPan(o.pl_Balance));
    SetKnobPos(IDC_OP_KNOB_WIDTH, KnobOfPan(o.pl_Width));
    ShowPanLabels();
    // OBJ_PANLAW is asked first and so wins if an object carries both bits; BalanceLaw itself
    // leaves at most one of them set.
    CheckRadioButton(IDC_OP_LAW_BALANCE, IDC_OP_LAW_TWOPAN,
                     (o.pl_ObjFlags & OBJ_PANLAW)  ? IDC_OP_LAW_PANLAW
                     : (o.pl_ObjFlags & OBJ_TWOPAN) ? IDC_OP_LAW_TWOPAN
                                                    : IDC_OP_LAW_BALANCE);
    for (int b = 0; b < 3; ++b)
        SetKnobPos(IDC_OP_KNOB_EQ1 + b, KnobOfEqGain(o.pl_EQ.eq_Band[b].eb_Level));
    SetKnobPos(IDC_OP_KNOB_RATIO, DynRatioSliderValue(o.pl_Dynamics.ds_Ratio, o.pl_Dynamics.ds_Typ));
    SetKnobPos(IDC_OP_KNOB_THRESHOLD, DynThresholdSliderValue(o.pl_Dynamics.ds_Thres));
    for (const FlagSwitch& f : kFlags)
        CheckDlgButton(f.id, (o.pl_ObjFlags & f.bit) ? 1 : 0);
    SetDlgItemInt(IDC_OP_IN_KIND, CrossfadeKind(m_curves.inKind));
    SetDlgItemInt(IDC_OP_OUT_KIND, CrossfadeKind(m_curves.outKind));
    if (auto* s = qobject_cast<QAbstractSlider*>(GetDlgItem(IDC_OP_IN_SLIDER)))
        s->setValue(CrossfadeKind(m_curves.inKind) + 100);
    if (auto* s = qobject_cast<QAbstractSlider*>(GetDlgItem(IDC_OP_OUT_SLIDER)))
        s->setValue(CrossfadeKind(m_curves.outKind) + 100);
    m_setting = false;
    if (m_preview)
        m_preview->update();
}

// The field shows the volume's real dB value, while the knob stops at the ends of its 0 to 110
// scale, so the two may differ for very quiet or very loud objects.
void CObjectPanelDlg::ShowVolume()
{
    const double db = ObjectVolumeDb(m_object->pl_Volume);
    if (!m_typed.count(IDC_OP_VOLUME)) {
        // Called from ShowAll with m_setting already up and from the normalize button with it
        // down, so the earlier state is put back instead of simply clearing it.
        const bool setting = m_setting;
        m_setting = true;
        SetDlgItemText(IDC_OP_VOLUME, QString::asprintf("%.1f", db));
        m_setting = setting;
    }
    SetKnobPos(IDC_OP_KNOB_VOLUME, int(std::lround(std::clamp(VolumeKnobOfDb(db), 0.0, 110.0))));
}

void CObjectPanelDlg::ShowPanLabels()
{
    // With OBJ_TWOPAN the two values act as the pans of the left and right input, so the knobs
    // keep their ids and change just their captions.
    const bool twoPan = (m_object->pl_ObjFlags & OBJ_TWOPAN) != 0;
    SetDlgItemText(IDC_OP_BALANCE_CAPTION, QString::fromUtf8(twoPan ? "Pan l" : "Balance"));
    SetDlgItemText(IDC_OP_WIDTH_CAPTION, QString::fromUtf8(twoPan ? "Pan r" : "Breite"));
    SetDlgItemText(IDC_OP_BALANCE_TEXT, QString::fromStdString(BalanceText(m_object->pl_Balance)));
    SetDlgItemText(IDC_OP_WIDTH_TEXT, QString::fromStdString(WidthText(m_object->pl_Width)));
}

// What the object shows changed: the project window draws it anew.
void CObjectPanelDlg::Changed()
{
    m_modified = true;
    ProjektViews().ProjektChanged(m_vip);
    // Reading everything back shows what the object really took, and also refreshes controls that
    // depend on the changed value.
    ShowAll();
}

// A field that was merely passed through is not applied: its text is rounded, and taking it over
// would cut a fade of 1000 frames, shown as 22 ms, to 970.
void CObjectPanelDlg::FieldLeft(int id)
{
    if (!m_closing && m_typed.count(id))
        ApplyField(id);
}

void CObjectPanelDlg::ApplyField(int id)
{
    // Erased before Changed runs, so that ShowAll may replace the typed text with the value as the
    // object now holds it.
    m_typed.erase(id);
    const QString text = GetDlgItemText(id);
    switch (id) {
    case IDC_OP_FADEIN:
        SetObjectFadeIn(m_object, MsToFrames(m_vip, FieldNumber(text)));
        break;
    case IDC_OP_FADEOUT:
        SetObjectFadeOut(m_object, MsToFrames(m_vip, FieldNumber(text)));
        break;
    case IDC_OP_NAME: {
        // At most kPlNameChars - 3 bytes go into an array cleared beforehand, so at least three
        // zero bytes end the name and nothing of a longer old name remains.
        const QByteArray name = text.toUtf8().left(kPlNameChars - 3);
        std::memset(m_object->pl_Name, 0, kPlNameChars);
        std::memcpy(m_object->pl_Name, name.constData(), size_t(name.size()));
        break;
    }
    case IDC_OP_VOLUME:
        // The clamp keeps a mistyped number within 200 dB either way before it is converted to the
        // stored volume.
        m_object->pl_Volume = ObjectVolumeOfDb(std::clamp(FieldNumber(text), -200.0, 200.0));
        break;
    default:
        return;
    }
    Changed();
}

// Takes over what was typed but not yet left, for instance when OK is reached by the Enter key
// with the focus still in a field.
void CObjectPanelDlg::ApplyPendingFields()
{
    if (m_start.ApplyPending(*this, m_vip))
        StartApplied();
    if (m_length.ApplyPending(*this, m_vip))
        LengthApplied();
    // Loops over a copy because ApplyField erases from m_typed, which would invalidate the
    // iterator of a loop over the set itself.
    for (int id : std::set<int>(m_typed))
        ApplyField(id);
}

void CObjectPanelDlg::StartApplied()
{
    if (m_closing)
        return;
    SetObjectStart(m_object, m_start.Value());
    // A new start can move the object past its neighbours, so the tracks are put in order before
    // Changed lets the views draw them.
    for (SampleInfo* track : ListItems<SampleInfo>(m_vip->pi_Samples))
        SortTrackObjects(track);
    Changed();
}

void CObjectPanelDlg::LengthApplied()
{
    if (m_closing)
        return;
    SetObjectLength(m_object, m_length.Value());
    Changed();
}

void CObjectPanelDlg::Flag(int id, uint32_t bit)
{
    if (IsDlgButtonChecked(id))
        m_object->pl_ObjFlags |= bit;
    else
        m_object->pl_ObjFlags &= ~bit;
    Changed();
}

void CObjectPanelDlg::BalanceLaw(uint32_t bits)
{
    // Both law bits are cleared before the new one is set, so the laws exclude each other; bits of
    // 0 means plain balance.
    m_object->pl_ObjFlags = (m_object->pl_ObjFlags & ~(OBJ_PANLAW | OBJ_TWOPAN)) | bits;
    // The knobs start again from where the law plays the object unchanged: centred, or with two
    // pans the left input hard left and the right input hard right.
    const bool twoPan = bits == OBJ_TWOPAN;
    m_object->pl_Balance = twoPan ? -1.0f : 0.0f;
    m_object->pl_Width = twoPan ? 1.0f : 0.0f;
    Changed();
}

void CObjectPanelDlg::Colour(bool back)
{
    // The dialog gets the present colour and overwrites the local copy; when it returns false the
    // object stays untouched and m_modified is not set. The casts are needed because the record
    // keeps the two colours in differently signed types.
    uint32_t colour = back ? m_object->pl_BackColor : uint32_t(m_object->pl_ForeColor);
    if (!EditWindows().ChooseColor(&colour))
        return;
    if (back)
        m_object->pl_BackColor = colour;
    else
        m_object->pl_ForeColor = int32_t(colour);
    Changed();
}

// Reached through the dial's signal, which SetKnobPos blocks for programmed positions. It writes
// the value and refreshes just the texts that belong to it, without the full ShowAll that Changed
// would run during each step of a drag.
void CObjectPanelDlg::OnKnob(int id, int position)
{
    PlayListEntry& o = *m_object;
    switch (id) {
    case IDC_OP_KNOB_VOLUME: {
        o.pl_Volume = ObjectVolumeOfDb(DbOfVolumeKnob(position));
        const bool setting = m_setting;
        m_setting = true;
        // The knob wins over text typed but not yet applied; otherwise that text would overwrite
        // the new volume on OK.
        m_typed.erase(IDC_OP_VOLUME);
        SetDlgItemText(IDC_OP_VOLUME, QString::asprintf("%.1f", ObjectVolumeDb(o.pl_Volume)));
        m_setting = setting;
        break;
    }
    case IDC_OP_KNOB_BALANCE:
        o.pl_Balance = PanOfKnob(position);
        ShowPanLabels();
        break;
    case IDC_OP_KNOB_WIDTH:
        o.pl_Width = PanOfKnob(position);
        ShowPanLabels();
        break;
    case IDC_OP_KNOB_RATIO:
        // The slider law depends on the dynamics type, the same way round as ShowAll computes the
        // position. Each write to ratio or threshold is followed by UpdateDynamicsState, just as a
        // band level is followed by ComputeTrackEqCurve.
        o.pl_Dynamics.ds_Ratio = float(DynRatioFromSlider(position, o.pl_Dynamics.ds_Typ));
        UpdateDynamicsState(&o.pl_Dynamics);
        break;
    case IDC_OP_KNOB_THRESHOLD:
        o.pl_Dynamics.ds_Thres = float(DynThresholdFromSlider(position));
        UpdateDynamicsState(&o.pl_Dynamics);
        break;
    default:
        // Ids that belong to no case leave here, before the project is marked as changed.
        if (!IsEqKnob(id))
            return;
        o.pl_EQ.eq_Band[EqBandOfKnob(id)].eb_Level = EqGainOfKnob(position);
        ComputeTrackEqCurve(o.pl_EQ, o.pl_EqFilters, MixerEqRate(m_vip));
        break;
    }
    m_modified = true;
    ProjektViews().ProjektChanged(m_vip);
}

// Opens the full editor behind an EQ or dynamics knob; Changed afterwards moves the small knobs to
// the values set there. The volume, balance and width knobs have no such editor.
void CObjectPanelDlg::OnKnobDoubleClick(int id)
{
    if (IsEqKnob(id))
        EditObjectEq(m_vip, m_object, this);
    else if (IsDynamicsKnob(id))
        EditMixerDynamics(m_vip, &m_object->pl_Dynamics, nullptr, this);
    else
        return;
    Changed();
}

// Turns the object's flag bits into the 0 or 1 that FadeGain and the settings work with; PutCurves
// is the way back.
void CObjectPanelDlg::TakeCurves()
{
    m_curves.inKind = m_object->pl_FadeInKind;
    m_curves.inCosine = (m_object->pl_ObjFlags & OBJ_COSFADEIN) ? 1 : 0;
    m_curves.outKind = m_object->pl_FadeOutKind;
    m_curves.outCosine = (m_object->pl_ObjFlags & OBJ_COSFADEOUT) ? 1 : 0;
}

// The panel's curves into the object.
static void PutCurves(PlayListEntry* o, const CrossfadeCurves& c)
{
    o->pl_FadeInKind = CrossfadeKind(c.inKind);
    o->pl_FadeOutKind = CrossfadeKind(c.outKind);
    // Clears both cosine bits and sets them again from the curves, so switching from a cosine
    // shape to a plain one takes the bit away while the other flags stay.
    o->pl_ObjFlags = (o->pl_ObjFlags & ~uint32_t(OBJ_COSFADEIN | OBJ_COSFADEOUT)) |
                     (c.inCosine ? uint32_t(OBJ_COSFADEIN) : 0u) | (c.outCosine ? uint32_t(OBJ_COSFADEOUT) : 0u);
}

void CObjectPanelDlg::Shape(bool fadeIn, int32_t kind, int cosine)
{
    (fadeIn ? m_curves.inKind : m_curves.outKind) = kind;
    (fadeIn ? m_curves.inCosine : m_curves.outCosine) = cosine;
    PutCurves(m_object, m_curves);
    Changed();
}

// Runs at each keystroke, so it avoids Changed: ShowAll would rewrite the field under the user's
// cursor. The cosine choice is kept and only the kind changes.
void CObjectPanelDlg::KindTyped(bool fadeIn)
{
    if (m_setting)
        return;
    const int32_t kind = CrossfadeKind(GetDlgItemInt(fadeIn ? IDC_OP_IN_KIND : IDC_OP_OUT_KIND));
    (fadeIn ? m_curves.inKind : m_curves.outKind) = kind;
    PutCurves(m_object, m_curves);
    // Typing 50 moves the slider to 150. Without m_setting that move would come back through
    // SliderMoved and write the number into the field again.
    m_setting = true;
    if (auto* s = qobject_cast<QAbstractSlider*>(GetDlgItem(fadeIn ? IDC_OP_IN_SLIDER : IDC_OP_OUT_SLIDER)))
        s->setValue(kind + 100);
    m_setting = false;
    if (m_preview)
        m_preview->update();
    m_modified = true;
    ProjektViews().ProjektChanged(m_vip);
}

// The counterpart of KindTyped: slider position 30 means kind -70, which is written into the field
// with m_setting up so that KindTyped ignores it.
void CObjectPanelDlg::SliderMoved(bool fadeIn, int position)
{
    if (m_setting)
        return;
    (fadeIn ? m_curves.inKind : m_curves.outKind) = CrossfadeKind(position - 100);
    PutCurves(m_object, m_curves);
    m_setting = true;
    SetDlgItemInt(fadeIn ? IDC_OP_IN_KIND : IDC_OP_OUT_KIND, position - 100);
    m_setting = false;
    if (m_preview)
        m_preview->update();
    m_modified = true;
    ProjektViews().ProjektChanged(m_vip);
}

void CObjectPanelDlg::DefaultsFromSettings()
{
    // Only bit 0 of the flags says cosine; DefaultsToSettings keeps the other bits.
    m_curves.inKind = Settings.CrossFadeLinLogIn;
    m_curves.inCosine = Settings.CrossFadeInFlags & 1;
    m_curves.outKind = Settings.CrossFadeLinLogOut;
    m_curves.outCosine = Settings.CrossFadeOutFlags & 1;
    PutCurves(m_object, m_curves);
    // The setting is in milliseconds: 10 at 44100 Hz gives 441 frames.
    const int32_t length = int32_t(double(Rate(m_vip)) * Settings.CrossFadeTime * 0.001);
    // Typed fade times are dropped, or they would hide the defaults now and replace them on OK.
    m_typed.erase(IDC_OP_FADEIN);
    m_typed.erase(IDC_OP_FADEOUT);
    // Both fades take the default length as far as the object holds them, the fade-in first.
    m_object->pl_FadeOut = 0;
    SetObjectFadeIn(m_object, length);
    SetObjectFadeOut(m_object, length);
    Changed();
}

// Writes to the program's settings and not to the object, so OnCancel does not take it back.
void CObjectPanelDlg::DefaultsToSettings()
{
    Settings.CrossFadeLinLogIn = int16_t(CrossfadeKind(m_curves.inKind));
    Settings.CrossFadeInFlags = (Settings.CrossFadeInFlags & ~1) | (m_curves.inCosine ? 1 : 0);
    Settings.CrossFadeLinLogOut = int16_t(CrossfadeKind(m_curves.outKind));
    Settings.CrossFadeOutFlags = (Settings.CrossFadeOutFlags & ~1) | (m_curves.outCosine ? 1 : 0);
    // There is one length for both fades and it is taken from the fade-in; the fade-out's length
    // is not stored. Fractions are cut, so 1000 frames at 44100 Hz become 22 ms.
    Settings.CrossFadeTime = int32_t(double(m_object->pl_FadeIn) * 1000.0 / Rate(m_vip));
}

void CObjectPanelDlg::CopyToSelected()
{
    // Carries over the differences between the object and m_copied. If the start went from 1000 to
    // 1500 and was copied once, the next call finds no start difference left.
    if (CopyObjectChanges(m_vip, m_object, m_copied))
        m_modified = true;
    // What was carried over once is not carried again: a second copy of a start difference
    // would move the objects twice.
    std::memcpy(static_cast<void*>(&m_copied), m_object, sizeof(PlayListEntry));
}

// The order matters: pending text goes into the object first, so that the copy to the selected
// objects includes it, and the undo step comes last, when everything is in place.
void CObjectPanelDlg::OnOK()
{
    ApplyPendingFields();
    CopyToSelected();
    const PlayListEntry& o = *m_object;
    const PlayListEntry& was = m_opening;
    if (m_modified) {
        // The first difference from the opening record names the undo step. Moving the object and
        // making it longer counts as a start change; when none of the five values differs, as
        // after a flag or knob change, the general text is used.
        const int32_t undo = o.pl_Start != was.pl_Start                                   ? IdsUndoObjectStart
                             : o.pl_End - o.pl_Start != was.pl_End - was.pl_Start ? IdsUndoObjectEnd
                             : o.pl_Volume != was.pl_Volume                        ? IdsUndoObjectVolume
                             : o.pl_FadeIn != was.pl_FadeIn                        ? IdsUndoObjectFadeIn
                             : o.pl_FadeOut != was.pl_FadeOut                      ? IdsUndoObjectFadeOut
                                                                                   : int32_t(IDS_OBJECT_NAME_PRESET);
        ++m_vip->pi_Changes;
        ProjektViews().ProjektChanged(m_vip);
        CreateUndoProjekt(m_vip, undo);
    }
    // The field with the focus loses it as the window closes: what it held was taken above.
    m_closing = true;
    EndDialog(IDOK);
}

void CObjectPanelDlg::OnCancel()
{
    // The panel moves no object between tracks and makes or frees none, so the records come back
    // whole.
    for (auto& [object, record] : m_saved) {
        // StartApplied may have sorted the lists since the records were saved, so the saved links
        // could point to the wrong neighbours. The present links are kept, and the sort below
        // restores the order from the old starts.
        const Node links = object->pl_Node;
        std::memcpy(static_cast<void*>(object), &record, sizeof(PlayListEntry));
        object->pl_Node = links;
    }
    for (SampleInfo* track : ListItems<SampleInfo>(m_vip->pi_Samples))
        SortTrackObjects(track);
    ProjektViews().ProjektChanged(m_vip);
    // A field typed into and left by the closing takes nothing over.
    m_closing = true;
    EndDialog(IDCANCEL);
}

// Blocks until the panel is closed. Returns 1 for OK, even if nothing was changed, and 0 for
// Cancel or a missing project or object.
int RunObjectPanel(ProjektInfo* vip, PlayListEntry* object, CWnd* parent)
{
    if (!vip || !object)
        return 0;
    CObjectPanelDlg dlg(vip, object, parent);
    return dlg.DoModal() == IDOK ? 1 : 0;
}
