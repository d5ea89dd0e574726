/*
 * Runs the modal dialogs that fade, echo or filter the marked range of a wave project, and the
 * echo dialog that edits a mixer section while it is open. The range functions refuse a project
 * without a marked range, fill a dialog from Settings, and after OK hand its values to the
 * function that changes the samples. Inside a dialog the members hold the values, while edits and
 * sliders are two views of them: a typed text updates member and slider, and a moved slider goes
 * through the edit text (fade, filter) or through a repaint (echo). Limits on fade and echo values
 * are checked when the fields are read back at OK, so members can be out of range until then. The
 * echo dialog also writes into its mixer sections at each repaint, which is why cancelling it has
 * to put old values back.
 */
#include "effects/ui/ClassicRangeDlgs.h"

#include "edit/SaveAs.h"
#include "effects/ClassicRange.h"
#include "effects/Filters.h"
#include "effects/ui/EffectDialogHelp.h"
#include "engine/kernels/MixKernels.h"
#include "engine/mix/MixRecords.h"
#include "engine/play/PlayControl.h"
#include "store/MixTypes.h"
#include "store/Projekt.h"
#include "store/Settings.h"
#include "store/VPointer.h"

#include <QAbstractSlider>
#include <QLineEdit>

#include <algorithm>
#include <cmath>

namespace {

// These are slider ranges, not limits for typed values: the echo fields accept a delay up to 10000
// and a decay up to 200, beyond what their sliders can show.
constexpr int kLevelMax = 200;
constexpr int kDelayMax = 2000;
constexpr int kDecayMax = 100;
constexpr int kFilterMax = 20000;

QString Num(long v)
{
    return QString::asprintf("%ld", v);
}

// The whole number an edit shows; 0 for text that is not one.
int EditInt(const CDialog* dlg, int id)
{
    // Cuts towards zero, so "12.9" gives 12 and "-0.5" gives 0.
    return static_cast<int>(std::trunc(ReadEditNumber(dlg, id, 32)));
}

// Equal left and right marks mean an empty range, and the user is told so before any dialog opens.
// The project is dereferenced here, so callers test for null first.
bool HasRange(ProjektInfo* project)
{
    if (!IsWave(project))
        return false;
    if (project->pi_RangeInfo.ri_Left == project->pi_RangeInfo.ri_Right) {
        MsgNeedRange();
        return false;
    }
    return true;
}

} // namespace

// Fade ------------------------------------------------------------------------------------------

namespace {

DialogTemplate FadeTemplate()
{
    DialogTemplate t;
    t.id = IDD_FADE;
    t.caption = QString::fromUtf8("Fade-In/Out");
    t.cx = 250;
    t.cy = 160;
    t.style = DLG_SYSMENU | DLG_CENTER;
    // Builds one column: frame, edit, vertical slider and three preset buttons. The columns are 78
    // wide and start at 4, 86 and 168, which leaves gaps of 4 between them.
    auto group = [&t](int x, const char* title, int edit, int bar, int b1, const char* t1, int b2, const char* t2,
                      int b3, const char* t3) {
        t.items.push_back({DlgControl::GroupBox, -1, QString::fromUtf8(title), x, 4, 78, 126, 0});
        t.items.push_back({DlgControl::Edit, edit, QString(), x + 6, 16, 34, 12, DS_GROUP});
        t.items.push_back({DlgControl::ScrollBarVert, bar, QString(), x + 16, 32, 10, 92, 0});
        t.items.push_back({DlgControl::PushButton, b1, QString::fromUtf8(t1), x + 44, 32, 30, 14, 0});
        t.items.push_back({DlgControl::PushButton, b2, QString::fromUtf8(t2), x + 44, 50, 30, 14, 0});
        t.items.push_back({DlgControl::PushButton, b3, QString::fromUtf8(t3), x + 44, 68, 30, 14, 0});
    };
    group(4, "Fade-Start in %", IDC_FADE_START, IDC_FADE_START_BAR, IDC_FADE_START_100, "100", IDC_FADE_START_50,
          "50", IDC_FADE_START_0, "0");
    group(86, "Fade-Ende in %", IDC_FADE_END, IDC_FADE_END_BAR, IDC_FADE_END_100, "100", IDC_FADE_END_50, "50",
          IDC_FADE_END_0, "0");
    group(168, "Fade-Charakteristik", IDC_FADE_CURVE, IDC_FADE_CURVE_BAR, IDC_FADE_EXP, "Exp.", IDC_FADE_LINEAR,
          "Linear", IDC_FADE_LOG, "Log.");
    t.items.insert(t.items.end(), {
        {DlgControl::PushButton, IDC_FADE_IN, QString::fromUtf8("Fade-&In"), 4, 138, 44, 14, DS_GROUP},
        {DlgControl::PushButton, IDC_FADE_OUT, QString::fromUtf8("Fade-&Out"), 52, 138, 44, 14, 0},
        {DlgControl::DefPushButton, IDOK, QString::fromUtf8("OK"), 104, 138, 44, 14, 0},
        {DlgControl::PushButton, IDCANCEL, QString::fromUtf8("Abbruch"), 152, 138, 44, 14, 0},
        {DlgControl::PushButton, IDC_RANGE_DLG_HELP, QString::fromUtf8("&Hilfe"), 200, 138, 44, 14, DS_DISABLED},
    });
    return t;
}

DialogTemplate EchoTemplate()
{
    DialogTemplate t;
    t.id = IDD_ECHO;
    t.caption = QString::fromUtf8("Echo / Delay Effekt");
    t.cx = 250;
    t.cy = 160;
    t.style = DLG_SYSMENU | DLG_CENTER;
    // The radio buttons are one group that starts at the one with DS_GROUP. Their order is also
    // the order of the mode numbers, which OnInitDialog adds to the first button's ID.
    t.items = {
        {DlgControl::GroupBox, -1, QString::fromUtf8("Echo Delay"), 4, 4, 100, 130, 0},
        {DlgControl::Label, -1, QString::fromUtf8("BPM:"), 10, 16, 36, 8, 0},
        {DlgControl::Edit, IDC_ECHO_BPM, QString(), 50, 14, 48, 12, DS_GROUP},
        {DlgControl::Label, -1, QString::fromUtf8("Millisek.:"), 10, 32, 36, 8, 0},
        {DlgControl::Edit, IDC_ECHO_DELAY, QString(), 50, 30, 48, 12, DS_GROUP},
        {DlgControl::ScrollBarVert, IDC_ECHO_DELAY_BAR, QString(), 20, 46, 10, 82, 0},
        {DlgControl::PushButton, IDC_ECHO_1000, QString::fromUtf8("1000 ms"), 50, 50, 48, 14, 0},
        {DlgControl::PushButton, IDC_ECHO_500, QString::fromUtf8("500 ms"), 50, 68, 48, 14, 0},
        {DlgControl::PushButton, IDC_ECHO_200, QString::fromUtf8("200 ms"), 50, 86, 48, 14, 0},
        {DlgControl::GroupBox, -1, QString::fromUtf8("Echo Decay in %"), 108, 4, 70, 130, 0},
        {DlgControl::Edit, IDC_ECHO_DECAY, QString(), 114, 14, 34, 12, DS_GROUP},
        {DlgControl::ScrollBarVert, IDC_ECHO_DECAY_BAR, QString(), 124, 30, 10, 98, 0},
        {DlgControl::PushButton, IDC_ECHO_95, QString::fromUtf8("95 %"), 142, 50, 30, 14, 0},
        {DlgControl::PushButton, IDC_ECHO_80, QString::fromUtf8("80 %"), 142, 68, 30, 14, 0},
        {DlgControl::PushButton, IDC_ECHO_50, QString::fromUtf8("50 %"), 142, 86, 30, 14, 0},
        {DlgControl::GroupBox, -1, QString::fromUtf8("Echo Modus"), 182, 4, 64, 70, 0},
        {DlgControl::RadioButton, IDC_ECHO_SINGLE, QString::fromUtf8("1 Delay"), 188, 16, 54, 10, DS_GROUP},
        {DlgControl::RadioButton, IDC_ECHO_FEEDBACK, QString::fromUtf8("Feedback"), 188, 30, 54, 10, 0},
        {DlgControl::RadioButton, IDC_ECHO_MULTITAP, QString::fromUtf8("Multi Tap"), 188, 44, 54, 10, 0},
        {DlgControl::RadioButton, IDC_ECHO_TRACK, QString::fromUtf8("Track Delay"), 188, 58, 54, 10, 0},
        {DlgControl::PushButton, IDC_ECHO_TEST, QString::fromUtf8("&Test"), 4, 140, 44, 14, DS_GROUP},
        {DlgControl::DefPushButton, IDOK, QString::fromUtf8("OK"), 104, 140, 44, 14, 0},
        {DlgControl::PushButton, IDCANCEL, QString::fromUtf8("Abbruch"), 152, 140, 44, 14, 0},
        {DlgControl::PushButton, IDC_RANGE_DLG_HELP, QString::fromUtf8("&Hilfe"), 200, 140, 44, 14, DS_DISABLED},
        {DlgControl::PushButton, 190, QString::fromUtf8("Lade Setup..."), 188, 80, 54, 14, DS_HIDDEN},
        {DlgControl::PushButton, 191, QString::fromUtf8("Speich. Setup..."), 188, 98, 54, 14, DS_HIDDEN},
    };
    return t;
}

DialogTemplate FilterTemplate()
{
    DialogTemplate t;
    t.id = IDD_FILTER;
    t.caption = QString::fromUtf8("Filter");
    t.cx = 250;
    t.cy = 160;
    t.style = DLG_SYSMENU | DLG_CENTER;
    // Builds one filter column. The band column gets its width field separately below, at x = 122,
    // to the right of its slider, which spans 102 to 112.
    auto group = [&t](int x, const char* title, int edit, int bar, int check) {
        t.items.push_back({DlgControl::GroupBox, -1, QString::fromUtf8(title), x, 4, 78, 130, 0});
        t.items.push_back({DlgControl::Label, -1, QString::fromUtf8("Freq. in Hz"), x + 6, 14, 60, 8, 0});
        t.items.push_back({DlgControl::Edit, edit, QString(), x + 6, 24, 40, 12, DS_GROUP});
        t.items.push_back({DlgControl::ScrollBarVert, bar, QString(), x + 16, 40, 10, 76, 0});
        t.items.push_back({DlgControl::CheckBox, check, QString::fromUtf8("aktiv"), x + 6, 120, 40, 10, 0});
    };
    group(4, "Hochpaß", IDC_FILTER_HIGH, IDC_FILTER_HIGH_BAR, IDC_FILTER_HIGH_ON);
    group(86, "Bandpaß", IDC_FILTER_BAND, IDC_FILTER_BAND_BAR, IDC_FILTER_BAND_ON);
    t.items.push_back({DlgControl::Label, -1, QString::fromUtf8("Bandbreite"), 122, 56, 40, 8, 0});
    t.items.push_back({DlgControl::Edit, IDC_FILTER_WIDTH, QString(), 122, 66, 38, 12, DS_GROUP});
    group(168, "Tiefpaß", IDC_FILTER_LOW, IDC_FILTER_LOW_BAR, IDC_FILTER_LOW_ON);
    t.items.insert(t.items.end(), {
        {DlgControl::DefPushButton, IDOK, QString::fromUtf8("OK"), 104, 140, 44, 14, DS_GROUP},
        {DlgControl::PushButton, IDCANCEL, QString::fromUtf8("Abbruch"), 152, 140, 44, 14, 0},
        {DlgControl::PushButton, IDC_RANGE_DLG_HELP, QString::fromUtf8("&Hilfe"), 200, 140, 44, 14, DS_DISABLED},
    });
    return t;
}

} // namespace

CFadeDlg::CFadeDlg(CWnd* parent) : CDialog(FadeTemplate(), parent)
{
    // The id is captured by value, because the handlers run long after the loop variable is gone.
    for (int id : {IDC_FADE_START, IDC_FADE_END, IDC_FADE_CURVE})
        AddNotify(id, EN_CHANGE, [this, id] { Typed(id); });
    // Set writes all three values, so a preset passes the current members for those it does not
    // change.
    AddCommand(IDC_FADE_START_100, [this] { Set(100, m_End, m_Characteristic); });
    AddCommand(IDC_FADE_START_50, [this] { Set(50, m_End, m_Characteristic); });
    AddCommand(IDC_FADE_START_0, [this] { Set(0, m_End, m_Characteristic); });
    AddCommand(IDC_FADE_END_100, [this] { Set(m_Start, 100, m_Characteristic); });
    AddCommand(IDC_FADE_END_50, [this] { Set(m_Start, 50, m_Characteristic); });
    AddCommand(IDC_FADE_END_0, [this] { Set(m_Start, 0, m_Characteristic); });
    AddCommand(IDC_FADE_EXP, [this] { Set(m_Start, m_End, 100); });
    AddCommand(IDC_FADE_LINEAR, [this] { Set(m_Start, m_End, 0); });
    AddCommand(IDC_FADE_LOG, [this] { Set(m_Start, m_End, -100); });
    AddCommand(IDC_FADE_IN, [this] { Set(0, 100, m_Characteristic); });
    AddCommand(IDC_FADE_OUT, [this] { Set(100, 0, m_Characteristic); });
}

bool CFadeDlg::OnInitDialog()
{
    ContinueFlag = 1;
    // Fills the edits and sliders from the members, which the caller must have set before DoModal.
    Set(m_Start, m_End, m_Characteristic);
    return true;
}

void CFadeDlg::ShowSliders()
{
    SetInvertedSlider(this, IDC_FADE_START_BAR, kLevelMax, m_Start);
    SetInvertedSlider(this, IDC_FADE_END_BAR, kLevelMax, m_End);
    // The curve runs from -100 to 100 but a slider starts at 0, so it is shifted by 100: -100
    // becomes 0, linear 0 becomes 100, and 100 becomes 200.
    SetInvertedSlider(this, IDC_FADE_CURVE_BAR, kLevelMax, m_Characteristic + 100);
}

// Puts all three values into members, edits and sliders. The members come first because the first
// text written already calls Typed, and that redraws all three sliders: with the old end value
// still in m_End, its slider would jump back for a moment.
void CFadeDlg::Set(int start, int end, int c)
{
    m_Start = start;
    m_End = end;
    m_Characteristic = c;
    // Writing the texts calls Typed, which reads back what was written.
    SetDlgItemText(IDC_FADE_START, Num(start));
    SetDlgItemText(IDC_FADE_END, Num(end));
    SetDlgItemText(IDC_FADE_CURVE, QString::asprintf("%d", c));
    ShowSliders();
}

// Follows the typing key by key and takes the number as it stands, so an emptied field counts as 0
// and 999 stays in the member until OK checks it. The edit is not rewritten, which would disturb
// the user's typing.
void CFadeDlg::Typed(int id)
{
    const int v = EditInt(this, id);
    if (id == IDC_FADE_START)
        m_Start = v;
    else if (id == IDC_FADE_END)
        m_End = v;
    else
        m_Characteristic = v;
    ShowSliders();
}

// A range check stands directly behind the transfer of its own field, the order MFC asks for, so
// that a refusal belongs to the field just read.
void CFadeDlg::DoDataExchange(CDataExchange* dx)
{
    DDX_Text(dx, IDC_FADE_START, m_Start);
    DDV_MinMaxInt(dx, m_Start, 0, 200);
    DDX_Text(dx, IDC_FADE_END, m_End);
    DDV_MinMaxInt(dx, m_End, 0, 200);
    DDX_Text(dx, IDC_FADE_CURVE, m_Characteristic);
    DDV_MinMaxInt(dx, m_Characteristic, -100, 100);
}

// Writes just the edit text; the change notification then brings Typed to update the member and
// the sliders. For the curve the shift of ShowSliders is undone, so a slider value of 150 becomes
// 50.
void CFadeDlg::OnVScroll(int, int pos, QAbstractSlider* bar)
{
    const int v = InvertedSliderValue(kLevelMax, pos);
    if (bar == GetScrollBar(IDC_FADE_START_BAR))
        SetDlgItemText(IDC_FADE_START, Num(v));
    else if (bar == GetScrollBar(IDC_FADE_END_BAR))
        SetDlgItemText(IDC_FADE_END, Num(v));
    else if (bar == GetScrollBar(IDC_FADE_CURVE_BAR))
        SetDlgItemText(IDC_FADE_CURVE, QString::asprintf("%d", v - 100));
}

int FadeRange(ProjektInfo* project)
{
    if (!project || !HasRange(project))
        return 0;
    CFadeDlg dlg;
    dlg.m_Start = Settings.FadeStartFaktor;
    dlg.m_End = Settings.FadeEndFaktor;
    // The curve is not kept in Settings: each fade starts out linear, whatever was chosen last
    // time.
    dlg.m_Characteristic = 0;
    if (dlg.DoModal() != IDOK)
        return 0;
    // Stored only after OK, so a cancelled dialog leaves the values for the next opening as they
    // were.
    Settings.FadeStartFaktor = dlg.m_Start;
    Settings.FadeEndFaktor = dlg.m_End;
    return FadeProjektRange(project, dlg.m_Start, dlg.m_End, dlg.m_Characteristic);
}

// Echo ------------------------------------------------------------------------------------------

CEchoDlg::CEchoDlg(EchoSection* section, EchoSection* partner, CWnd* parent)
    : CDialog(EchoTemplate(), parent), m_pSection(section), m_pPartner(section ? partner : nullptr)
{
    // Delay and decay are followed while typing, but the tempo waits until its field is left.
    // Taking it at each key would turn the "1" of "120" into a delay of 60000 ms, and the repaint
    // would overwrite the text being typed.
    AddNotify(IDC_ECHO_DELAY, EN_CHANGE, [this] { Typed(IDC_ECHO_DELAY); });
    AddNotify(IDC_ECHO_DECAY, EN_CHANGE, [this] { Typed(IDC_ECHO_DECAY); });
    AddNotify(IDC_ECHO_BPM, EN_KILLFOCUS, [this] { BpmDone(); });
    // The presets set the member and leave the rest to Repaint, which brings the fields, the
    // tempo, the sliders and any mixer sections into line.
    AddCommand(IDC_ECHO_1000, [this] { m_Delay = 1000; Repaint(); });
    AddCommand(IDC_ECHO_500, [this] { m_Delay = 500; Repaint(); });
    AddCommand(IDC_ECHO_200, [this] { m_Delay = 200; Repaint(); });
    AddCommand(IDC_ECHO_95, [this] { m_Decay = 95; Repaint(); });
    AddCommand(IDC_ECHO_80, [this] { m_Decay = 80; Repaint(); });
    AddCommand(IDC_ECHO_50, [this] { m_Decay = 50; Repaint(); });
    AddCommand(IDC_ECHO_SINGLE, [this] { SetMode(ECHO_SINGLE); });
    AddCommand(IDC_ECHO_FEEDBACK, [this] { SetMode(ECHO_FEEDBACK); });
    AddCommand(IDC_ECHO_MULTITAP, [this] { SetMode(ECHO_MULTITAP); });
    // A track delay comes with full level, so the decay is set to 100 before SetMode repaints; the
    // user can still change it afterwards.
    AddCommand(IDC_ECHO_TRACK, [this] {
        m_Decay = 100;
        SetMode(ECHO_TRACKDELAY);
    });
    // Needs no values of its own to pass on, since a repaint has already written them into the
    // section. Without a section the command does nothing.
    AddCommand(IDC_ECHO_TEST, [this] {
        if (m_pSection && CurrentProjekt)
            TogglePlay(CurrentProjekt, 0);
    });
}

bool CEchoDlg::OnInitDialog()
{
    ContinueFlag = 1;
    // Overrides whatever mode the caller set, because an echo without a section is computed as
    // feedback.
    if (!m_pSection)
        m_Mode = ECHO_FEEDBACK;
    // The IDs from IDC_ECHO_SINGLE to IDC_ECHO_TRACK must be consecutive and in mode order, or the
    // wrong button is checked. The clamp affects the button alone; m_Mode keeps its value.
    CheckRadioButton(IDC_ECHO_SINGLE, IDC_ECHO_TRACK, IDC_ECHO_SINGLE + std::clamp(m_Mode, 0, 3));
    Repaint();
    return true;
}

// Without a section just Feedback stays available, in line with the mode OnInitDialog forced. Test
// is disabled too, as its command needs a section.
void CEchoDlg::showEvent(QShowEvent* event)
{
    CDialog::showEvent(event);
    if (m_pSection)
        return;
    // The destructive echo always runs as feedback.
    for (int id : {IDC_ECHO_SINGLE, IDC_ECHO_MULTITAP, IDC_ECHO_TRACK, IDC_ECHO_TEST})
        EnableDlgItem(id, false);
}

void CEchoDlg::SetMode(int mode)
{
    m_Mode = mode;
    Repaint();
}

// Brings everything that depends on delay, decay and mode up to date, including the mixer
// sections, so a change takes effect there while the dialog is still open.
void CEchoDlg::Repaint()
{
    // The delay is the divisor of the tempo below, so it must not reach it as 0.
    if (m_Delay < 1)
        m_Delay = 1;
    SetDlgItemText(IDC_ECHO_DELAY, Num(m_Delay));
    SetDlgItemText(IDC_ECHO_DECAY, Num(m_Decay));
    // One beat per delay: 500 ms shows as 120.000 BPM.
    SetDlgItemText(IDC_ECHO_BPM, QString::asprintf("%.3f", 60000.0 / m_Delay));
    SetInvertedSlider(this, IDC_ECHO_DELAY_BAR, kDelayMax, m_Delay);
    SetInvertedSlider(this, IDC_ECHO_DECAY_BAR, kDecayMax, m_Decay);
    // Both pointers are null for the range echo, so the loop then writes nothing. Delay and mode
    // are stored before the setup call, which is given just the section and the level as a
    // fraction, such as 0.8 for 80 %.
    for (EchoSection* s : {m_pSection, m_pPartner}) {
        if (!s)
            continue;
        s->es_Delay = m_Delay;
        s->es_Feedback = m_Mode;
        SetupEchoBuffer(s, static_cast<float>(m_Decay) / 100.0f);
    }
}

// Does not call Repaint, since that would rewrite the edit under the cursor: clearing the delay
// field to type a new number would at once put a 1 into it.
void CEchoDlg::Typed(int id)
{
    const int v = EditInt(this, id);
    if (id == IDC_ECHO_DELAY) {
        m_Delay = v;
        SetInvertedSlider(this, IDC_ECHO_DELAY_BAR, kDelayMax, v);
    } else {
        m_Decay = v;
        SetInvertedSlider(this, IDC_ECHO_DECAY_BAR, kDecayMax, v);
    }
}

void CEchoDlg::BpmDone()
{
    // Text that is no number reads as 0, and the lower bound of 1 keeps that from being a division
    // by zero.
    const double bpm = std::max(1.0, ReadEditNumber(this, IDC_ECHO_BPM, 32));
    // The fraction is dropped: 130 BPM gives 461 ms, and Repaint then shows the tempo of that
    // delay, 130.152. A slow tempo can leave the range OK accepts, as 5 BPM gives 12000 ms.
    m_Delay = static_cast<int>(60000.0 / bpm);
    Repaint();
}

// Sets the member and repaints, unlike the fade sliders, because tempo and mixer sections have to
// follow the movement as well. A delay slider at 0 ends up as 1 through Repaint.
void CEchoDlg::OnVScroll(int, int pos, QAbstractSlider* bar)
{
    if (bar == GetScrollBar(IDC_ECHO_DELAY_BAR))
        m_Delay = InvertedSliderValue(kDelayMax, pos);
    else if (bar == GetScrollBar(IDC_ECHO_DECAY_BAR))
        m_Decay = InvertedSliderValue(kDecayMax, pos);
    else
        return;
    Repaint();
}

void CEchoDlg::DoDataExchange(CDataExchange* dx)
{
    DDX_Text(dx, IDC_ECHO_DECAY, m_Decay);
    DDV_MinMaxInt(dx, m_Decay, 0, 200);
    DDX_Text(dx, IDC_ECHO_DELAY, m_Delay);
    DDV_MinMaxInt(dx, m_Delay, 0, 10000);
}

void CEchoDlg::OnOK()
{
    // A field that fails its check keeps the dialog open, and nothing below has been stored by
    // then.
    if (!UpdateData(true))
        return;
    // As every repaint does: a delay of 0 would add each value to itself instead of echoing it.
    m_Delay = std::max(m_Delay, 1);
    // Stored here and not in EchoRange, so an OK in the mixer's echo dialog also sets the values
    // the next range echo starts from.
    Settings.EchoDecay = m_Decay;
    Settings.EchoDelay = m_Delay;
    SetEchoParameters(m_Delay, m_Decay, m_Mode);
    EndDialog(IDOK);
}

int EchoRange(ProjektInfo* project)
{
    if (!project || !HasRange(project))
        return 0;
    // No mode is set here or passed on below, because a dialog without a section fixes it to
    // feedback.
    CEchoDlg dlg(nullptr, nullptr);
    dlg.m_Delay = Settings.EchoDelay;
    dlg.m_Decay = Settings.EchoDecay;
    if (dlg.DoModal() != IDOK)
        return 0;
    // The values come from the dialog after OnOK has raised a delay of 0 to 1.
    return EchoProjektRange(project, dlg.m_Delay, dlg.m_Decay);
}

// Edits a section, and its partner if there is one, in place. Returns 1 after OK with the changes
// kept, and 0 after a cancel with the old values restored or when there is no section.
int EditMixerEcho(EchoSection* section, EchoSection* partner, CWnd* parent)
{
    if (!section)
        return 0;
    // Copied before the dialog exists, since just opening it writes to the sections: OnInitDialog
    // repaints, and that gives the partner the section's values too.
    const int32_t delay = section->es_Delay, decay = section->es_Decay, mode = section->es_Feedback;
    const int32_t partnerDelay = partner ? partner->es_Delay : 0, partnerDecay = partner ? partner->es_Decay : 0,
                  partnerMode = partner ? partner->es_Feedback : 0;
    CEchoDlg dlg(section, partner, parent);
    dlg.m_Delay = section->es_Delay;
    // Turns the stored level, where 32767 is full, into a rounded percentage: 16384 becomes 50.
    dlg.m_Decay = static_cast<int>(std::lround(section->es_Decay * 100.0 / 32767.0));
    dlg.m_Mode = section->es_Feedback;
    if (dlg.DoModal() == IDOK)
        return 1;
    section->es_Delay = delay;
    section->es_Feedback = mode;
    // Restores the saved raw level and not the percentage, which would lose precision: 16500 shows
    // as 50 %, and 50 % is not 16500 again.
    SetupEchoBufferLevel(section, decay);
    if (partner) {
        partner->es_Delay = partnerDelay;
        partner->es_Feedback = partnerMode;
        SetupEchoBufferLevel(partner, partnerDecay);
    }
    return 0;
}

// Filters ---------------------------------------------------------------------------------------

CFilterDlg::CFilterDlg(CWnd* parent) : CDialog(FilterTemplate(), parent)
{
    // The check boxes have no handler; their state is first read in OnOK.
    for (int id : {IDC_FILTER_HIGH, IDC_FILTER_BAND, IDC_FILTER_LOW, IDC_FILTER_WIDTH})
        AddNotify(id, EN_CHANGE, [this, id] { Typed(id); });
}

bool CFilterDlg::OnInitDialog()
{
    // Writing the texts calls Typed for each field, which is harmless in any order because Typed
    // changes no other field's member.
    UpdateData(false);
    ShowSliders();
    return true;
}

void CFilterDlg::ShowSliders()
{
    SetInvertedSlider(this, IDC_FILTER_HIGH_BAR, kFilterMax, m_High);
    SetInvertedSlider(this, IDC_FILTER_BAND_BAR, kFilterMax, m_Band);
    SetInvertedSlider(this, IDC_FILTER_LOW_BAR, kFilterMax, m_Low);
}

void CFilterDlg::Typed(int id)
{
    const int v = EditInt(this, id);
    switch (id) {
    case IDC_FILTER_HIGH: m_High = v; break;
    case IDC_FILTER_BAND: m_Band = v; break;
    case IDC_FILTER_LOW: m_Low = v; break;
    // The bandwidth has no slider, so there is nothing to redraw.
    default: m_Width = v; return;
    }
    ShowSliders();
}

void CFilterDlg::DoDataExchange(CDataExchange* dx)
{
    DDX_Text(dx, IDC_FILTER_WIDTH, m_Width);
    DDX_Text(dx, IDC_FILTER_BAND, m_Band);
    DDX_Text(dx, IDC_FILTER_HIGH, m_High);
    DDX_Text(dx, IDC_FILTER_LOW, m_Low);
    // On the way back from the dialog just the numbers are transferred here; OnOK collects the
    // check boxes itself.
    if (dx->m_bSaveAndValidate)
        return;
    // m_PassSelect holds one bit per filter, so several boxes can be ticked at once.
    CheckDlgButton(IDC_FILTER_BAND_ON, (m_PassSelect & kPassBand) ? 1 : 0);
    CheckDlgButton(IDC_FILTER_HIGH_ON, (m_PassSelect & kPassHigh) ? 1 : 0);
    CheckDlgButton(IDC_FILTER_LOW_ON, (m_PassSelect & kPassLow) ? 1 : 0);
}

// As in the fade dialog, the new text leads to Typed, which updates member and sliders. A scroll
// bar that matches none of the three is ignored.
void CFilterDlg::OnVScroll(int, int pos, QAbstractSlider* bar)
{
    const int v = InvertedSliderValue(kFilterMax, pos);
    if (bar == GetScrollBar(IDC_FILTER_HIGH_BAR))
        SetDlgItemText(IDC_FILTER_HIGH, Num(v));
    else if (bar == GetScrollBar(IDC_FILTER_BAND_BAR))
        SetDlgItemText(IDC_FILTER_BAND, Num(v));
    else if (bar == GetScrollBar(IDC_FILTER_LOW_BAR))
        SetDlgItemText(IDC_FILTER_LOW, Num(v));
}

void CFilterDlg::OnOK()
{
    if (!UpdateData(true))
        return;
    // Builds the mask anew from the boxes, so a filter that was on before and is now unticked
    // drops out. High and low ticked give kPassHigh | kPassLow, and no tick gives 0.
    m_PassSelect = (IsDlgButtonChecked(IDC_FILTER_BAND_ON) ? kPassBand : 0) |
                   (IsDlgButtonChecked(IDC_FILTER_HIGH_ON) ? kPassHigh : 0) |
                   (IsDlgButtonChecked(IDC_FILTER_LOW_ON) ? kPassLow : 0);
    EndDialog(IDOK);
}

int FilterRange(ProjektInfo* project)
{
    if (!project || !HasRange(project))
        return 0;
    CFilterDlg dlg;
    dlg.m_Low = Settings.LowPassCenter;
    dlg.m_High = Settings.HighPassCenter;
    dlg.m_Band = Settings.BandPassCenter;
    dlg.m_Width = Settings.BandPassWidth;
    dlg.m_PassSelect = Settings.PassSelect;
    if (dlg.DoModal() != IDOK)
        return 0;
    // Kept before the filter runs, so the next opening shows these values whatever
    // FilterProjektRange returns.
    Settings.LowPassCenter = dlg.m_Low;
    Settings.HighPassCenter = dlg.m_High;
    Settings.BandPassCenter = dlg.m_Band;
    Settings.BandPassWidth = dlg.m_Width;
    Settings.PassSelect = dlg.m_PassSelect;
    FilterSettings f;
    f.fi_PassSelect = dlg.m_PassSelect;
    f.fi_LowPassCenter = dlg.m_Low;
    f.fi_HighPassCenter = dlg.m_High;
    f.fi_BandPassCenter = dlg.m_Band;
    f.fi_BandPassWidth = dlg.m_Width;
    return FilterProjektRange(project, f);
}
