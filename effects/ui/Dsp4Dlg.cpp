/*
 * Calculates one stretch factor from whichever quantity the user knows and then resamples,
 * pitch-shifts or time-stretches a wave project with it. The factor field is the hub: halftones,
 * new length, rate, duration and new BPM are each converted to a factor and written there, and its
 * change notification makes FactorChanged refill the dependent fields. m_Writing stops the
 * dialog's own writes from starting further calculations. OnOK checks the fields and stores the
 * results in globals, which RunDsp4Dlg then hands to ResamplePitchProject.
 */
#include "effects/ui/Dsp4Dlg.h"

#include "effects/Dsp4Resample.h"
#include "effects/EffectLauncher.h"
#include "effects/ResampleKernels.h"
#include "engine/play/OutputUnits.h"
#include "store/Projekt.h"

#include <QLineEdit>

#include <algorithm>

namespace {

QString Long(int64_t v)
{
    return QString::number(static_cast<qlonglong>(v));
}

} // namespace

DialogTemplate Dsp4DlgTemplate()
{
    DialogTemplate t;
    t.id = IDD_DSP4;
    t.caption = QStringLiteral("DSP 4");
    t.cx = 260;
    t.cy = 180;
    t.style = DLG_SYSMENU | DLG_CENTER;
    auto s = [](const char* text) { return QString::fromLatin1(text); };
    t.items = {
        {DlgControl::Label, -1, s("Factor:"), 8, 10, 60, 8, 0},
        {DlgControl::Edit, IDC_D4_FACTOR, QString(), 70, 8, 56, 12, DS_GROUP},
        {DlgControl::Label, -1, s("Halftones:"), 8, 26, 60, 8, 0},
        {DlgControl::Edit, IDC_D4_HALFTONES, QString(), 70, 24, 56, 12, DS_GROUP},
        {DlgControl::Label, -1, s("Length old / new:"), 8, 46, 60, 8, 0},
        {DlgControl::Edit, IDC_D4_LENGTH_OLD, QString(), 70, 44, 56, 12, DS_GROUP | DS_READONLY},
        {DlgControl::Edit, IDC_D4_LENGTH_NEW, QString(), 130, 44, 56, 12, DS_GROUP},
        {DlgControl::Label, -1, s("Sample Rate:"), 8, 62, 60, 8, 0},
        {DlgControl::Edit, IDC_D4_RATE_OLD, QString(), 70, 60, 56, 12, DS_GROUP | DS_READONLY},
        {DlgControl::Edit, IDC_D4_RATE_NEW, QString(), 130, 60, 56, 12, DS_GROUP},
        {DlgControl::Label, -1, s("Duration (ms):"), 8, 78, 60, 8, 0},
        {DlgControl::Edit, IDC_D4_DURATION_OLD, QString(), 70, 76, 56, 12, DS_GROUP | DS_READONLY},
        {DlgControl::Edit, IDC_D4_DURATION_NEW, QString(), 130, 76, 56, 12, DS_GROUP},
        {DlgControl::Label, -1, s("BPM:"), 8, 94, 60, 8, 0},
        {DlgControl::Edit, IDC_D4_BPM_OLD, QString(), 70, 92, 56, 12, DS_GROUP},
        {DlgControl::Edit, IDC_D4_BPM_NEW, QString(), 130, 92, 56, 12, DS_GROUP},
        {DlgControl::Label, -1, s("Internal Block Size (1-5)"), 8, 110, 90, 8, 0},
        {DlgControl::Edit, IDC_D4_BLOCK, QString(), 100, 108, 26, 12, DS_GROUP},
        {DlgControl::RadioButton, IDC_D4_ALGORITHM, s("Resampling 1"), 8, 126, 80, 10, DS_GROUP},
        {DlgControl::RadioButton, IDC_D4_ALGORITHM + 1, s("Resampling 2"), 8, 138, 80, 10, 0},
        {DlgControl::RadioButton, IDC_D4_ALGORITHM + 2, s("Pitch Shifting"), 8, 150, 80, 10, 0},
        {DlgControl::RadioButton, IDC_D4_ALGORITHM + 3, s("Time Stretching"), 8, 162, 80, 10, 0},
        {DlgControl::DefPushButton, IDOK, s("OK"), 196, 8, 56, 14, DS_GROUP},
        {DlgControl::PushButton, IDCANCEL, s("Cancel"), 196, 26, 56, 14, 0},
    };
    return t;
}

CDsp4Dlg::CDsp4Dlg(ProjektInfo* project, CWnd* parent) : CDialog(Dsp4DlgTemplate(), parent), m_pProjekt(project)
{
    AddNotify(IDC_D4_FACTOR, EN_CHANGE, [this] { FactorChanged(); });
    AddNotify(IDC_D4_HALFTONES, EN_KILLFOCUS, [this] { FromHalftones(); });
    AddNotify(IDC_D4_LENGTH_NEW, EN_KILLFOCUS, [this] { FromRatio(IDC_D4_LENGTH_NEW, m_OldLength); });
    AddNotify(IDC_D4_RATE_NEW, EN_KILLFOCUS, [this] { FromRatio(IDC_D4_RATE_NEW, m_OldRate); });
    AddNotify(IDC_D4_DURATION_NEW, EN_KILLFOCUS, [this] { FromRatio(IDC_D4_DURATION_NEW, m_OldDuration); });
    AddNotify(IDC_D4_BPM_OLD, EN_CHANGE, [this] { BpmOldChanged(); });
    AddNotify(IDC_D4_BPM_NEW, EN_KILLFOCUS, [this] { FromBpm(); });
    // Only a whole number from 1 to 5 reaches the global, so an empty field or a 9 while typing
    // leaves the previous choice in place. DoDataExchange checks the field again at OK.
    AddNotify(IDC_D4_BLOCK, EN_CHANGE, [this] {
        bool ok = false;
        const int b = GetDlgItemText(IDC_D4_BLOCK).trimmed().toInt(&ok);
        if (ok && b >= 1 && b <= 5)
            Dsp4BlockChoice = b;
    });
    // The radio button IDs are consecutive, and the offset from IDC_D4_ALGORITHM is the algorithm
    // number itself, 0 to 3. FactorChanged and FromHalftones test these numbers, so the order of
    // the buttons must not change alone.
    for (int a = 0; a < 4; ++a)
        AddCommand(IDC_D4_ALGORITHM + a, [this, a] { SetAlgorithm(a); });
}

bool CDsp4Dlg::OnInitDialog()
{
    m_OldLength = m_pProjekt->pi_Length;
    m_OldRate = GetProjectRate(m_pProjekt);
    // Milliseconds: 441000 samples at 44100 Hz give 10000. The product is formed in 64 bits
    // because 32 bits would overflow beyond about 2.1 million samples. Without a valid rate the
    // duration is 0, and FromRatio then ignores entries in the duration field.
    m_OldDuration = m_OldRate > 0 ? static_cast<int32_t>(int64_t{m_OldLength} * 1000 / m_OldRate) : 0;
    m_Factor = StretchFactor;
    // Keeps the number within the four radio buttons, whatever the global holds.
    m_Algorithm = std::clamp(ResampleActionGlobal, 0, 3);
    m_Block = Dsp4BlockChoice;
    m_Writing = true;
    SetDlgItemText(IDC_D4_LENGTH_OLD, Long(m_OldLength));
    SetDlgItemText(IDC_D4_RATE_OLD, Long(m_OldRate));
    SetDlgItemText(IDC_D4_DURATION_OLD, Long(m_OldDuration));
    SetDlgItemText(IDC_D4_BPM_OLD, QString::asprintf("%f", m_BpmOld));
    SetDlgItemText(IDC_D4_HALFTONES, QStringLiteral("0"));
    SetDlgItemText(IDC_D4_BLOCK, Long(m_Block));
    // Must be cleared before WriteFactor below, since it is FactorChanged that fills the new
    // length, rate, duration and BPM. The old values and m_Algorithm have to be set by then too.
    m_Writing = false;
    CheckRadioButton(IDC_D4_ALGORITHM, IDC_D4_ALGORITHM + 3, IDC_D4_ALGORITHM + m_Algorithm);
    WriteFactor(m_Factor);
    return true;
}

// Deliberately leaves m_Writing alone, so that the change of text reaches FactorChanged. The
// factor travels as text with six decimals; one third arrives as 0.333333.
void CDsp4Dlg::WriteFactor(double x)
{
    SetDlgItemText(IDC_D4_FACTOR, QString::asprintf("%f", x));
}

void CDsp4Dlg::FactorChanged()
{
    if (m_Writing)
        return;
    bool ok = false;
    const double x = GetDlgItemText(IDC_D4_FACTOR).trimmed().toDouble(&ok);
    // A field that is empty or still at "0." while typing is skipped; the last usable factor
    // stays, and the BPM division below never sees zero.
    if (!ok || x == 0.0)
        return;
    m_Factor = x;
    // What follows the factor depends on the algorithm. With factor 2, 44100 samples at 44100 Hz
    // and 1000 ms become 88200 samples at 88200 Hz and 1000 ms for algorithm 0. Algorithms 1 and 3
    // give 88200 samples at 44100 Hz and 2000 ms, while algorithm 2 keeps all three values.
    int64_t length = static_cast<int64_t>(x * m_OldLength), rate = m_OldRate, duration = m_OldDuration;
    if (m_Algorithm == 0)
        rate = static_cast<int64_t>(x * m_OldRate);
    else if (m_Algorithm == 2)
        length = m_OldLength;
    else
        duration = static_cast<int64_t>(x * m_OldDuration);
    m_BpmNew = m_BpmOld / x;
    m_Writing = true;
    SetDlgItemText(IDC_D4_LENGTH_NEW, Long(length));
    SetDlgItemText(IDC_D4_RATE_NEW, Long(rate));
    SetDlgItemText(IDC_D4_DURATION_NEW, Long(duration));
    SetDlgItemText(IDC_D4_BPM_NEW, QString::asprintf("%3.3f", m_BpmNew));
    m_Writing = false;
}

void CDsp4Dlg::FromHalftones()
{
    bool ok = false;
    int n = GetDlgItemText(IDC_D4_HALFTONES).trimmed().toInt(&ok);
    if (!ok)
        return;
    // For algorithms 1 and 3 the direction is reversed: 12 halftones up give a factor of about
    // 0.5, whereas algorithms 0 and 2 give about 2.
    if (m_Algorithm == 1 || m_Algorithm == 3)
        n = -n;
    double x = 1.0;
    // At most one of the two loops runs, depending on the sign of n; the constants are the twelfth
    // root of 2 and its reciprocal. Zero halftones leave the factor at exactly 1.
    for (int i = 0; i < n; ++i)
        x *= 1.0594631;
    for (int i = 0; i < -n; ++i)
        x *= 0.9438743076563968;
    WriteFactor(x);
}

// Shared by length, rate and duration, since each gives the factor as new value over old: 66150
// typed against 44100 gives 1.5. An old value of zero or less is ignored because no ratio exists.
void CDsp4Dlg::FromRatio(int id, int32_t old)
{
    bool ok = false;
    const double v = GetDlgItemText(id).trimmed().toDouble(&ok);
    if (ok && old > 0)
        WriteFactor(v / old);
}

void CDsp4Dlg::BpmOldChanged()
{
    if (m_Writing)
        return;
    bool ok = false;
    const double bpm = GetDlgItemText(IDC_D4_BPM_OLD).trimmed().toDouble(&ok);
    if (!ok || m_Factor == 0.0)
        return;
    m_BpmOld = bpm;
    // A new original tempo keeps the factor and moves only the resulting tempo: 120 BPM at factor
    // 1.5 gives 80.
    m_BpmNew = bpm / m_Factor;
    SetDlgItemText(IDC_D4_BPM_NEW, QString::asprintf("%3.3f", m_BpmNew));
}

void CDsp4Dlg::FromBpm()
{
    bool ok = false;
    const double bpm = GetDlgItemText(IDC_D4_BPM_NEW).trimmed().toDouble(&ok);
    if (!ok)
        return;
    if (bpm != 0.0) {
        // Tempo runs against the factor: from 120 to 100 BPM the audio needs a factor of 1.2. An
        // entry of 0 has no ratio, so the field goes back to the original tempo below.
        WriteFactor(m_BpmOld / bpm);
        return;
    }
    m_BpmNew = m_BpmOld;
    SetDlgItemText(IDC_D4_BPM_NEW, QString::asprintf("%3.3f", m_BpmNew));
}

// The choice goes into the global at once, before OK. m_Algorithm has to be set before the factor
// is written, because FactorChanged reads it to decide which values scale.
void CDsp4Dlg::SetAlgorithm(int algorithm)
{
    m_Algorithm = algorithm;
    ResampleActionGlobal = algorithm;
    WriteFactor(m_Factor);
}

// Each range check directly follows the transfer of its own field, as MFC-style exchange expects,
// so that a failure is tied to the right control. The algorithm is not exchanged here because
// SetAlgorithm keeps it current.
void CDsp4Dlg::DoDataExchange(CDataExchange* dx)
{
    DDX_Text(dx, IDC_D4_FACTOR, m_Factor);
    DDV_MinMaxDouble(dx, m_Factor, 0.125, 8.0);
    DDX_Text(dx, IDC_D4_HALFTONES, m_Halftones);
    DDV_MinMaxInt(dx, m_Halftones, -36, 36);
    DDX_Text(dx, IDC_D4_BPM_OLD, m_BpmOld);
    DDV_MinMaxDouble(dx, m_BpmOld, 1.0, 999.0);
    DDX_Text(dx, IDC_D4_BPM_NEW, m_BpmNew);
    DDV_MinMaxDouble(dx, m_BpmNew, 1.0, 999.0);
    DDX_Text(dx, IDC_D4_BLOCK, m_Block);
    DDV_MinMaxInt(dx, m_Block, 1, 5);
}

void CDsp4Dlg::OnOK()
{
    // A field outside its limits keeps the dialog open, and none of the three globals below is
    // written.
    if (!UpdateData(true))
        return;
    StretchFactor = m_Factor;
    ResampleActionGlobal = m_Algorithm;
    Dsp4BlockChoice = m_Block;
    EndDialog(IDOK);
}

void RunDsp4Dlg(ProjektInfo* project)
{
    // Only wave projects get the dialog. The project must outlive it, as the dialog keeps the bare
    // pointer and reads length and rate from it on opening.
    if (!IsWave(project))
        return;
    CDsp4Dlg dlg(project);
    if (dlg.DoModal() != IDOK)
        return;
    ResamplePitchProject(project, StretchFactor, "RESAMPLE", ResampleActionGlobal);
}
