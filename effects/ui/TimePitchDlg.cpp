/*
 * Reduces a wanted change of length, pitch, rate or tempo to one factor and passes it to the
 * effect code in globals. The halftone, length, duration and BPM fields are turned into the factor
 * when they lose focus; Recalculate goes the other way and derives those fields from the factor
 * field, so the factor must be written there first. Store publishes the settings in
 * CurrentResampleParams and its companions, both for Test, which plays a preview, and for OK.
 * RunTimePitchDlg then returns the effect code that belongs to the action.
 */
#include "effects/ui/TimePitchDlg.h"

#include "effects/EffectLauncher.h"
#include "effects/EffectPreview.h"
#include "effects/ResampleKernels.h"
#include "store/Lookup.h"

#include <QComboBox>

#include <cmath>

namespace {

// 1 until the dialog has opened once in the program's run.
bool gFirstOpening = true;

QString Text(const char* format, double v)
{
    return QString::asprintf(format, v);
}

QString Long(int64_t v)
{
    return QString::number(static_cast<qlonglong>(v));
}

} // namespace

// Depends on the numeric order of the actions: those up to RESAMPLE_LENGTH ignore the method. For
// the others the method decides, so a stretch by 4 is allowed with method 2 but cut to 2 with
// method 1.
void TimePitchLimits(int32_t action, int32_t method, double* low, double* high)
{
    if (action <= RESAMPLE_LENGTH) {
        *low = 0.1;
        *high = 10.0;
    } else if (method == 2) {
        *low = 0.2;
        *high = 50.0;
    } else {
        *low = 0.5;
        *high = 2.0;
    }
}

int32_t TimePitchEffectType(int32_t action)
{
    switch (action) {
    case RESAMPLE_PITCH: return EFFECT_PITCH_SHIFT;
    case RESAMPLE_STRETCH: return EFFECT_TIME_STRETCH;
    default: return EFFECT_RESAMPLE;
    }
}

DialogTemplate TimePitchDlgTemplate()
{
    DialogTemplate t;
    t.id = IDD_TIME_PITCH;
    t.caption = QString::fromUtf8("Resampling / Time Stretching / Pitch Shifting");
    t.cx = 330;
    t.cy = 226;
    t.style = DLG_SYSMENU | DLG_CENTER;
    auto u8 = [](const char* s) { return QString::fromUtf8(s); };
    // Hidden controls still take part: Store reads the segment length and the anti-aliasing box
    // from them, and the hidden first action button is checked when RESAMPLE_RATE is set.
    t.items = {
        {DlgControl::Label, -1, u8("Faktor:"), 8, 10, 62, 8, 0},
        {DlgControl::Edit, IDC_TP_FACTOR, QString(), 72, 8, 56, 12, DS_GROUP},
        {DlgControl::Label, -1, u8("Diff. Halbtöne:"), 8, 26, 62, 8, 0},
        {DlgControl::Edit, IDC_TP_HALFTONES, QString(), 72, 24, 56, 12, DS_GROUP},
        {DlgControl::Label, -1, u8("Länge alt:"), 8, 46, 62, 8, 0},
        {DlgControl::Edit, IDC_TP_LENGTH_OLD, QString(), 72, 44, 56, 12, DS_GROUP | DS_READONLY},
        {DlgControl::Label, -1, u8("Länge neu:"), 136, 46, 50, 8, 0},
        {DlgControl::Edit, IDC_TP_LENGTH_NEW, QString(), 188, 44, 56, 12, DS_GROUP},
        {DlgControl::Label, -1, u8("Samplerate alt:"), 8, 62, 62, 8, 0},
        {DlgControl::Edit, IDC_TP_RATE_OLD, QString(), 72, 60, 56, 12, DS_GROUP | DS_READONLY},
        {DlgControl::Label, -1, u8("Samplerate neu:"), 136, 62, 50, 8, 0},
        {DlgControl::Edit, IDC_TP_RATE_NEW, QString(), 188, 60, 56, 12, DS_GROUP | DS_DISABLED},
        {DlgControl::Label, -1, u8("Dauer alt:"), 8, 78, 62, 8, 0},
        {DlgControl::Edit, IDC_TP_DURATION_OLD, QString(), 72, 76, 56, 12, DS_GROUP | DS_READONLY},
        {DlgControl::Label, -1, u8("Dauer neu:"), 136, 78, 50, 8, 0},
        {DlgControl::Edit, IDC_TP_DURATION_NEW, QString(), 188, 76, 56, 12, DS_GROUP},
        {DlgControl::Label, -1, u8("BPM alt:"), 8, 94, 62, 8, 0},
        {DlgControl::Edit, IDC_TP_BPM_OLD, QString(), 72, 92, 56, 12, DS_GROUP},
        {DlgControl::Label, -1, u8("BPM neu:"), 136, 94, 50, 8, 0},
        {DlgControl::Edit, IDC_TP_BPM_NEW, QString(), 188, 92, 56, 12, DS_GROUP},
        {DlgControl::RadioButton, IDC_TP_ACTION0, u8("Resampling 1:    Verändert Samplerate"), 8, 112, 180, 10,
         DS_GROUP | DS_HIDDEN},
        {DlgControl::RadioButton, IDC_TP_RESAMPLE, u8("Resampling:       Verändert Länge und Tonhöhe"), 8, 112,
         200, 10, 0},
        {DlgControl::RadioButton, IDC_TP_PITCH, u8("Pitch Shifting:     Verändert nur Tonhöhe"), 8, 124, 200, 10, 0},
        {DlgControl::RadioButton, IDC_TP_STRETCH, u8("Time Stretching: Verändert nur Länge"), 8, 136, 200, 10, 0},
        {DlgControl::GroupBox, -1, u8("Rechenmethode für Pitch Shifting / Time Stretching"), 8, 152, 236, 50, 0},
        {DlgControl::RadioButton, IDC_TP_SPLICE, u8("Loops/ Songs "), 16, 164, 200, 10, DS_GROUP},
        {DlgControl::RadioButton, IDC_TP_SMOOTH, u8("Loops/ Songs/ Sprache (geglättet)"), 16, 176, 200, 10, 0},
        {DlgControl::RadioButton, IDC_TP_SOLO, u8("Solo-Instrumente (geglättet)"), 16, 188, 200, 10, 0},
        {DlgControl::ComboDropList, IDC_TP_BLOCKS, QString(), 188, 206, 56, 60, DS_GROUP | DS_HIDDEN},
        {DlgControl::Edit, IDC_TP_SEGMENT, QString(), 72, 206, 56, 12, DS_GROUP | DS_HIDDEN},
        {DlgControl::PushButton, IDC_TP_GET_LENGTH, u8("Hole Länge"), 8, 206, 56, 14, DS_HIDDEN},
        {DlgControl::CheckBox, IDC_TP_ANTIALIAS, u8("Anti-Aliasing Filter aktiv"), 136, 112, 110, 10, DS_HIDDEN},
        {DlgControl::PushButton, IDC_TP_PLAY_ORIG, u8("Play Orig."), 260, 120, 62, 14, DS_HIDDEN},
        {DlgControl::DefPushButton, IDOK, u8("OK"), 260, 8, 62, 14, DS_GROUP},
        {DlgControl::PushButton, IDCANCEL, u8("Abbruch"), 260, 26, 62, 14, 0},
        {DlgControl::PushButton, IDC_TP_TEST, u8("&Test"), 260, 44, 62, 14, 0},
        {DlgControl::PushButton, IDC_TP_CALCULATE, u8("Berechne Werte"), 260, 70, 62, 14, 0},
        {DlgControl::PushButton, IDC_TP_RESET, u8("Reset"), 260, 88, 62, 14, 0},
        {DlgControl::PushButton, IDC_TP_HELP, u8("&Hilfe"), 260, 204, 62, 14, DS_DISABLED},
    };
    return t;
}

CTimePitchDlg::CTimePitchDlg(ProjektInfo* project, CWnd* parent)
    : CDialog(TimePitchDlgTemplate(), parent), m_pProjekt(project)
{
    // The fields react when the focus leaves them, not on each change, so a half-typed number is
    // not limited or converted. Values written by the dialog itself do not start these handlers
    // either.
    AddNotify(IDC_TP_FACTOR, EN_KILLFOCUS, [this] { Recalculate(); });
    AddNotify(IDC_TP_HALFTONES, EN_KILLFOCUS, [this] { FactorFromHalftones(); });
    AddNotify(IDC_TP_LENGTH_NEW, EN_KILLFOCUS, [this] { FactorFromLength(); });
    AddNotify(IDC_TP_DURATION_NEW, EN_KILLFOCUS, [this] { FactorFromDuration(); });
    AddNotify(IDC_TP_BPM_NEW, EN_KILLFOCUS, [this] { FactorFromBpm(); });
    AddCommand(IDC_TP_CALCULATE, [this] { Recalculate(); });
    AddCommand(IDC_TP_RESET, [this] { Reset(); });
    AddCommand(IDC_TP_RESAMPLE, [this] { SetAction(RESAMPLE_LENGTH); });
    AddCommand(IDC_TP_PITCH, [this] { SetAction(RESAMPLE_PITCH); });
    AddCommand(IDC_TP_STRETCH, [this] { SetAction(RESAMPLE_STRETCH); });
    // The first method keeps the block index as it stands. The two smoothed choices are both
    // method 2 and differ in the index, 1 or 3, by which ShowMethod tells them apart.
    AddCommand(IDC_TP_SPLICE, [this] { SetMethod(1, m_BlockIndex); });
    AddCommand(IDC_TP_SMOOTH, [this] { SetMethod(2, 1); });
    AddCommand(IDC_TP_SOLO, [this] { SetMethod(2, 3); });
    AddCommand(IDC_TP_TEST, [this] { Test(); });
}

bool CTimePitchDlg::OnInitDialog()
{
    if (gFirstOpening) {
        gFirstOpening = false;
        CurrentResampleParams.rp_Method = 1;
        CurrentResampleParams.rp_BlockIndex = 2;
        CurrentResampleParams.rp_Factor = 1.1f;
        CurrentResampleParams.rp_Action = RESAMPLE_PITCH;
        CurrentResampleParams.rp_Taps = 0;
    }
    m_Factor = CurrentResampleParams.rp_Factor;
    m_Action = CurrentResampleParams.rp_Action;
    m_Method = CurrentResampleParams.rp_Method == 2 ? 2 : 1;
    m_BlockIndex = CurrentResampleParams.rp_BlockIndex;
    m_OldLength = GetEffectRangeLength(m_pProjekt);
    m_OldRate = GetEffectSourceRate(m_pProjekt);
    // The product is formed in 64 bits: a length of 26460000 times 1000 exceeds 32 bits, while the
    // result at 44100, 600000, fits again. A rate of 0 gives the duration 0.
    m_OldDuration = m_OldRate > 0 ? static_cast<int32_t>(int64_t{m_OldLength} * 1000 / m_OldRate) : 0;
    m_BpmOld = 120.0;
    m_Segment = SpliceSegmentLength == 0 ? 1000 : SpliceSegmentLength;
    // The first Test renders a new preview whatever was rendered before.
    SavedResampleParams.rp_Action = 1000;

    if (QComboBox* blocks = GetComboBox(IDC_TP_BLOCKS)) {
        for (const char* s : {"Sehr niedrig", "Niedrig", "Normal", "Hoch", "Sehr hoch"})
            blocks->addItem(QString::fromUtf8(s));
        blocks->setCurrentIndex(m_BlockIndex);
    }
    SetDlgItemText(IDC_TP_SEGMENT, Long(m_Segment));
    CheckDlgButton(IDC_TP_ANTIALIAS, CurrentResampleParams.rp_Taps ? 1 : 0);
    SetDlgItemText(IDC_TP_LENGTH_OLD, Long(m_OldLength));
    SetDlgItemText(IDC_TP_RATE_OLD, Long(m_OldRate));
    SetDlgItemText(IDC_TP_DURATION_OLD, Long(m_OldDuration));
    SetDlgItemText(IDC_TP_BPM_OLD, Text("%#.4f", m_BpmOld));
    const int actionButton = m_Action == RESAMPLE_PITCH    ? IDC_TP_PITCH
                             : m_Action == RESAMPLE_STRETCH ? IDC_TP_STRETCH
                             : m_Action == RESAMPLE_RATE    ? IDC_TP_ACTION0
                                                            : IDC_TP_RESAMPLE;
    CheckRadioButton(IDC_TP_ACTION0, IDC_TP_STRETCH, actionButton);
    ShowMethod();
    EnableByAction();
    // Must come before Recalculate, which reads the factor back from the field and so also rounds
    // m_Factor to the four decimals shown.
    WriteFactor(m_Factor);
    Recalculate();
    return true;
}

// Takes a decimal comma as well as a point, so "1,5" reads as 1.5. On unreadable, infinite or NaN
// input the value is left untouched, which lets Test preset it with a default.
bool CTimePitchDlg::ReadDouble(int id, double* value) const
{
    bool ok = false;
    const double v = GetDlgItemText(id).trimmed().replace(',', '.').toDouble(&ok);
    if (ok && std::isfinite(v))
        *value = v;
    return ok && std::isfinite(v);
}

void CTimePitchDlg::WriteFactor(double x)
{
    SetDlgItemText(IDC_TP_FACTOR, Text("%#.4f", x));
}

// Cuts x to the range of the current action and method; with text set, a cut also shows the limit
// in the factor field. The comparisons with 0.1, 10.0 and the rest are exact because
// TimePitchLimits assigns the same literals.
double CTimePitchDlg::Limit(double x, bool text)
{
    double low = 0, high = 0;
    TimePitchLimits(m_Action, m_Method, &low, &high);
    const char* lowText = low == 0.1 ? "0.1" : low == 0.2 ? "0.2" : "0.5";
    const char* highText = high == 10.0 ? "10.0" : high == 50.0 ? "50.0" : "2.0";
    if (x > high) {
        if (text)
            SetDlgItemText(IDC_TP_FACTOR, QString::fromUtf8(highText));
        return high;
    }
    if (x < low) {
        if (text)
            SetDlgItemText(IDC_TP_FACTOR, QString::fromUtf8(lowText));
        return low;
    }
    return x;
}

void CTimePitchDlg::Recalculate()
{
    double x = 0.0;
    if (!ReadDouble(IDC_TP_FACTOR, &x))
        return;
    x = Limit(x, true);
    if (x == 0.0)
        return;
    m_Factor = x;
    // Length 441000 at rate 44100, lasting 10000, with factor 1.5: RESAMPLE_RATE gives length
    // 661500 and rate 66150 and keeps the duration; RESAMPLE_PITCH keeps all three; the other
    // actions give length 661500 and duration 15000 at the old rate.
    int64_t newLength = static_cast<int64_t>(m_OldLength * x);
    int64_t newRate = m_OldRate;
    int64_t newDuration = m_OldDuration;
    if (m_Action == RESAMPLE_RATE)
        newRate = static_cast<int64_t>(m_OldRate * x);
    else if (m_Action == RESAMPLE_PITCH)
        newLength = m_OldLength;
    else
        newDuration = static_cast<int64_t>(m_OldDuration * x);
    // "BPM alt:" as the dialog opened it: edits of that field change nothing here.
    m_BpmNew = 120.0 / x;
    // Equals -12 times the base-2 logarithm of x: factor 2 lowers the pitch by 12 halftones, 0.5
    // raises it by 12. Other actions show 0.
    const double halftones = m_Action == RESAMPLE_LENGTH || m_Action == RESAMPLE_PITCH
                                 ? -std::log10(x) / std::log10(std::pow(2.0, 1.0 / 12.0))
                                 : 0.0;
    SetDlgItemText(IDC_TP_BPM_NEW, Text("%3.3f", m_BpmNew));
    SetDlgItemText(IDC_TP_RATE_NEW, Long(newRate));
    SetDlgItemText(IDC_TP_DURATION_NEW, Long(newDuration));
    SetDlgItemText(IDC_TP_LENGTH_NEW, Long(newLength));
    // At factor 1 the negated logarithm is -0.0; adding 0.0 makes it positive, so the field shows
    // "0.00" and not "-0.00".
    SetDlgItemText(IDC_TP_HALFTONES, Text("%#.2f", halftones + 0.0));
}

// The inverse of the halftone formula in Recalculate: 12 gives 0.5, -12 gives 2. The factor is not
// limited here; that happens at the next Recalculate, Test or OK.
void CTimePitchDlg::FactorFromHalftones()
{
    double h = 0.0;
    if (!ReadDouble(IDC_TP_HALFTONES, &h))
        return;
    m_Factor = 1.0 / std::pow(std::pow(2.0, 1.0 / 12.0), h);
    WriteFactor(m_Factor);
}

void CTimePitchDlg::FactorFromLength()
{
    double n = 0.0;
    if (!ReadDouble(IDC_TP_LENGTH_NEW, &n) || m_OldLength <= 0)
        return;
    // A new length of 882000 for an old one of 441000 gives 2. Limit need not write the field, as
    // WriteFactor does so next.
    m_Factor = Limit(n / m_OldLength, false);
    WriteFactor(m_Factor);
}

void CTimePitchDlg::FactorFromDuration()
{
    double n = 0.0;
    if (!ReadDouble(IDC_TP_DURATION_NEW, &n) || m_OldDuration <= 0)
        return;
    m_Factor = Limit(n / m_OldDuration, false);
    WriteFactor(m_Factor);
}

void CTimePitchDlg::FactorFromBpm()
{
    double bpm = 0.0;
    if (!ReadDouble(IDC_TP_BPM_NEW, &bpm))
        return;
    // Tempo and length run opposite ways: 120 to 80 BPM gives 1.5. A tempo of 0 has no factor, so
    // the field returns to the old tempo and the factor stays.
    if (bpm != 0.0) {
        m_Factor = m_BpmOld / bpm;
        WriteFactor(m_Factor);
        return;
    }
    m_BpmNew = m_BpmOld;
    SetDlgItemText(IDC_TP_BPM_NEW, Text("%#.4f", m_BpmNew));
}

// Reads the range and rate afresh, then works through the factor field, from which Recalculate
// takes the 1.
void CTimePitchDlg::Reset()
{
    m_OldLength = GetEffectRangeLength(m_pProjekt);
    m_OldRate = GetEffectSourceRate(m_pProjekt);
    m_OldDuration = m_OldRate > 0 ? static_cast<int32_t>(int64_t{m_OldLength} * 1000 / m_OldRate) : 0;
    SetDlgItemText(IDC_TP_FACTOR, QStringLiteral("1.0000"));
    Recalculate();
    SetDlgItemText(IDC_TP_HALFTONES, QStringLiteral("0.00"));
}

// The action is set first because Limit and Recalculate go by it: a factor of 8 from resampling
// becomes 2 on a change to pitch shifting with method 1.
void CTimePitchDlg::SetAction(int32_t action)
{
    m_Action = action;
    ResampleActionGlobal = action;
    WriteFactor(m_Factor);
    Recalculate();
    EnableByAction();
}

// Leaves the factor alone; the limits of the new method apply from the next Recalculate, Test or
// OK.
void CTimePitchDlg::SetMethod(int32_t method, int32_t block)
{
    m_Method = method;
    m_BlockIndex = block;
    if (QComboBox* blocks = GetComboBox(IDC_TP_BLOCKS))
        blocks->setCurrentIndex(block);
}

void CTimePitchDlg::ShowMethod()
{
    const int id = m_Method == 1 ? IDC_TP_SPLICE : (m_BlockIndex == 3 ? IDC_TP_SOLO : IDC_TP_SMOOTH);
    // Each button is set as a range of its own, so the ids need not follow one another.
    for (int b : {IDC_TP_SPLICE, IDC_TP_SMOOTH, IDC_TP_SOLO})
        CheckRadioButton(b, b, id);
}

// Pitch shifting keeps length and tempo, so their fields are off; stretching keeps the pitch, so
// the halftones are off. The methods apply to these two actions, not to resampling.
void CTimePitchDlg::EnableByAction()
{
    const bool pitch = m_Action == RESAMPLE_PITCH;
    const bool stretch = m_Action == RESAMPLE_STRETCH;
    const bool resample = !pitch && !stretch;
    EnableDlgItem(IDC_TP_HALFTONES, !stretch);
    for (int id : {IDC_TP_LENGTH_NEW, IDC_TP_DURATION_NEW, IDC_TP_BPM_OLD, IDC_TP_BPM_NEW})
        EnableDlgItem(id, !pitch);
    EnableDlgItem(IDC_TP_RATE_NEW, false);
    for (int id : {IDC_TP_SPLICE, IDC_TP_SMOOTH, IDC_TP_SOLO})
        EnableDlgItem(id, !resample);
}

void CTimePitchDlg::DoDataExchange(CDataExchange* dx)
{
    DDX_Text(dx, IDC_TP_FACTOR, m_Factor);
    // The outermost bounds over all actions; OnOK then applies the narrower ones of the current
    // action. The tempo bound of 1200 matches the smallest factor, 120 / 0.1.
    DDV_MinMaxDouble(dx, m_Factor, 0.1, 50.0);
    DDX_Text(dx, IDC_TP_BPM_OLD, m_BpmOld);
    DDV_MinMaxDouble(dx, m_BpmOld, 1.0, 1200.0);
    DDX_Text(dx, IDC_TP_BPM_NEW, m_BpmNew);
    DDV_MinMaxDouble(dx, m_BpmNew, 1.0, 1200.0);
}

void CTimePitchDlg::Store()
{
    StretchFactor = m_Factor;
    int32_t segment = 0;
    bool ok = false;
    segment = GetDlgItemText(IDC_TP_SEGMENT).trimmed().toInt(&ok);
    // A segment of 0 or less would never splice: the standard length then.
    m_Segment = ok && segment > 0 ? segment : 1000;
    SpliceSegmentLength = m_Segment;
    ResampleActionGlobal = m_Action;
    CurrentResampleParams.rp_Factor = static_cast<float>(m_Factor);
    CurrentResampleParams.rp_Action = m_Action;
    // Pitch shifting passes on the inverse: a factor of 0.5, an octave up, becomes 2.
    CurrentResampleParams.rp_EffectiveFactor =
        m_Action == RESAMPLE_PITCH ? static_cast<float>(1.0 / m_Factor) : static_cast<float>(m_Factor);
    CurrentResampleParams.rp_Method = m_Method;
    CurrentResampleParams.rp_BlockIndex = m_BlockIndex;
    CurrentResampleParams.rp_Taps = IsDlgButtonChecked(IDC_TP_ANTIALIAS) ? 24 : 0;
}

void CTimePitchDlg::OnOK()
{
    if (!UpdateData(true))
        return;
    // Needed after the exchange, which lets through up to 50 whatever the action; the effect reads
    // what Store writes.
    m_Factor = Limit(m_Factor, true);
    Store();
    EndDialog(IDOK);
}

void CTimePitchDlg::Test()
{
    // An unreadable field falls back to the last factor. A value of 0 or less stops here, before
    // anything is stored or rendered.
    double x = m_Factor;
    ReadDouble(IDC_TP_FACTOR, &x);
    if (!(x > 0.0))
        return;
    m_Factor = Limit(x, false);
    Store();
    Recalculate();
    const int32_t type = TimePitchEffectType(m_Action);
    // Store must have run by now, as the comparison concerns the stored settings. If they are
    // unchanged and a preview project exists it is played again, otherwise a new one is rendered.
    if (SameResampleParams() && FindPreviewProjekt())
        PlayPreview();
    else
        PreviewFunction(m_pProjekt, type, nullptr);
}

// Returns 0 on cancel, otherwise the effect code; the settings themselves travel in the globals
// filled by Store.
int RunTimePitchDlg(ProjektInfo* project, PlayListEntry*)
{
    CTimePitchDlg dlg(project);
    if (dlg.DoModal() != IDOK)
        return 0;
    return TimePitchEffectType(dlg.m_Action);
}
