/*
 * Runs the modeless play-parameter window and the modal list of a device's capabilities. The
 * window keeps its values in m_state: a control's handler passes the input to an engine function
 * that updates the state, and the Show methods then write the state back into the controls. Those
 * writes would trigger the same handlers again, so m_quiet is raised around them. The window is
 * tracked by the global PlayParamDlg and deletes itself after closing, so other code reaches it
 * through the toggle, query and update functions, which test that pointer.
 */
#include "engine/ui/PlayParamDlg.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QButtonGroup>
#include <QComboBox>
#include <QSignalBlocker>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "engine/play/PlayControl.h"
#include "engine/play/PlayCycle.h"
#include "engine/ui/PlayDialogs.h"
#include "platform/Driver.h"
#include "store/Projekt.h"
#include "store/Settings.h"

// Null whenever no window is open. TogglePlayParamDialog sets it; PostNcDestroy and the destructor
// clear it.
CPlayParamDlg* PlayParamDlg = nullptr;

namespace {

constexpr int IDC_PLAY_ONCE = 102;
constexpr int IDC_PLAY_LOOP = 32772;
constexpr int IDC_PLAY_STOP = 32773;
constexpr int IDC_RATE_EDIT = 158;
constexpr int IDC_RATE_SLIDER = 140;
constexpr int IDC_PITCH_SLIDER = 141;
constexpr int IDC_DEVICE = 157;
constexpr int IDC_CAPS = 212;
constexpr int IDC_AUTOSCROLL = 163;
constexpr int IDC_SMOOTH = 164;
constexpr int IDC_PAGE = 165;
constexpr int IDC_SCRUB_RELATIVE = 299;
constexpr int IDC_SCRUB_ABSOLUTE = 300;
constexpr int IDC_PITCH = 301;
constexpr int IDC_SEMITONES = 302;
constexpr int IDC_EFFECTIVE_RATE = 303;
constexpr int IDC_BASE_TEMPO = 304;
constexpr int IDC_OUTPUT_TEMPO = 305;
constexpr int IDC_VARIPITCH = 166;
// The radios in the order of kPlayParamRates.
constexpr int kRateRadios[7] = {153, 152, 151, 150, 149, 155, 154};

// The seven rates, the two scroll styles and the two scrubbing modes are separate choices; the
// first radio of each carries DS_GROUP and the others follow it directly.
DialogTemplate PlayParamTemplate()
{
    auto u = [](const char* s) { return QString::fromUtf8(s); };
    DialogTemplate t;
    t.id = IDD_PLAYPARAM;
    t.caption = u("Abspiel-Parameter");
    t.cx = 262;
    t.cy = 206;
    t.style = DLG_SYSMENU | DLG_TOOLWINDOW;
    t.items = {
        {DlgControl::PushButton, IDC_PLAY_ONCE, u("Play "), 7, 7, 56, 14, DS_GROUP},
        {DlgControl::DefPushButton, IDC_PLAY_LOOP, u("Play Loop"), 68, 7, 56, 14, 0},
        {DlgControl::PushButton, IDC_PLAY_STOP, u("Stop"), 129, 7, 56, 14, 0},
        {DlgControl::PushButton, 57670, u("Hilfe..."), 199, 7, 56, 14, 0},
        {DlgControl::GroupBox, -1, u("Samplerate"), 7, 26, 110, 104, 0},
        {DlgControl::RadioButton, 153, u("11025"), 13, 38, 44, 10, DS_GROUP},
        {DlgControl::RadioButton, 152, u("22050"), 13, 50, 44, 10, 0},
        {DlgControl::RadioButton, 151, u("32000"), 13, 62, 44, 10, 0},
        {DlgControl::RadioButton, 150, u("44100"), 13, 74, 44, 10, 0},
        {DlgControl::RadioButton, 149, u("48000"), 13, 86, 44, 10, 0},
        {DlgControl::RadioButton, 155, u("88200"), 13, 98, 44, 10, 0},
        {DlgControl::RadioButton, 154, u("96000"), 13, 110, 44, 10, 0},
        {DlgControl::Edit, IDC_RATE_EDIT, QString(), 60, 38, 34, 12, DS_GROUP | DS_NUMBER},
        {DlgControl::SliderVert, IDC_RATE_SLIDER, QString(), 98, 36, 14, 88, 0},
        {DlgControl::GroupBox, -1, u("Autoscroll"), 7, 134, 110, 28, 0},
        {DlgControl::CheckBox, IDC_AUTOSCROLL, u("aktiv"), 12, 146, 30, 10, DS_GROUP},
        {DlgControl::RadioButton, IDC_SMOOTH, u("weich"), 44, 146, 34, 10, DS_GROUP},
        {DlgControl::RadioButton, IDC_PAGE, u("Seite"), 80, 146, 34, 10, 0},
        {DlgControl::GroupBox, -1, u("Scrubbing  (numerik 0)"), 7, 166, 110, 28, 0},
        {DlgControl::RadioButton, IDC_SCRUB_RELATIVE, u("Relativ"), 12, 178, 44, 10, DS_GROUP},
        {DlgControl::RadioButton, IDC_SCRUB_ABSOLUTE, u("Absolut"), 60, 178, 44, 10, 0},
        {DlgControl::Label, -1, u("Device:"), 124, 28, 30, 8, 0},
        {DlgControl::ComboDropList, IDC_DEVICE, QString(), 124, 38, 112, 100, DS_GROUP},
        {DlgControl::PushButton, IDC_CAPS, u("?"), 240, 38, 15, 12, 0},
        {DlgControl::GroupBox, -1, u("Varipitch"), 124, 56, 131, 138, 0},
        {DlgControl::Label, -1, u("Pitch "), 130, 70, 40, 8, 0},
        {DlgControl::Edit, IDC_PITCH, QString(), 172, 68, 56, 12, DS_GROUP},
        {DlgControl::Label, -1, u("Halbtöne"), 130, 86, 40, 8, 0},
        {DlgControl::Edit, IDC_SEMITONES, QString(), 172, 84, 56, 12, 0},
        {DlgControl::Label, -1, u("Int. Rate "), 130, 102, 40, 8, 0},
        {DlgControl::Edit, IDC_EFFECTIVE_RATE, QString(), 172, 100, 56, 12, 0},
        {DlgControl::Label, -1, u("BPM Orig"), 130, 118, 40, 8, 0},
        {DlgControl::Edit, IDC_BASE_TEMPO, QString(), 172, 116, 56, 12, 0},
        {DlgControl::Label, -1, u("BPM Out"), 130, 134, 40, 8, 0},
        {DlgControl::Edit, IDC_OUTPUT_TEMPO, QString(), 172, 132, 56, 12, 0},
        {DlgControl::CheckBox, IDC_VARIPITCH, u("aktiv"), 130, 176, 40, 10, DS_GROUP},
        {DlgControl::SliderVert, IDC_PITCH_SLIDER, QString(), 234, 66, 14, 122, 0},
    };
    return t;
}

// The check boxes are disabled because they only report what the device can do. The ids of the
// 44.1 kHz block are not consecutive, so the dialog below reaches the format boxes through a
// table.
DialogTemplate PlayCapsTemplate()
{
    auto u = [](const char* s) { return QString::fromUtf8(s); };
    DialogTemplate t;
    t.id = IDD_PLAYCAPS;
    t.caption = u("Möglichkeiten Wiedergabe");
    t.cx = 250;
    t.cy = 176;
    t.style = DLG_SYSMENU | DLG_CENTER;
    t.items = {
        {DlgControl::Label, -1, u("Name:"), 7, 9, 50, 8, 0},
        {DlgControl::Label, 209, QString(), 60, 9, 183, 8, 0},
        {DlgControl::Label, -1, u("Treiber-Version:"), 7, 21, 50, 8, 0},
        {DlgControl::Label, 210, QString(), 60, 21, 60, 8, 0},
        {DlgControl::Label, -1, u("Hersteller:"), 7, 33, 50, 8, 0},
        {DlgControl::Label, 213, QString(), 60, 33, 40, 8, 0},
        {DlgControl::Label, -1, u("Produkt:"), 120, 33, 40, 8, 0},
        {DlgControl::Label, 215, QString(), 160, 33, 40, 8, 0},
        {DlgControl::GroupBox, -1, u("11.025 kHz"), 7, 46, 76, 62, 0},
        {DlgControl::CheckBox, 125, u("8 Bit Mono"), 12, 58, 68, 10, DS_DISABLED},
        {DlgControl::CheckBox, 126, u("8 Bit Stereo"), 12, 70, 68, 10, DS_DISABLED},
        {DlgControl::CheckBox, 127, u("16 Bit Mono"), 12, 82, 68, 10, DS_DISABLED},
        {DlgControl::CheckBox, 128, u("16 Bit Stereo"), 12, 94, 68, 10, DS_DISABLED},
        {DlgControl::GroupBox, -1, u("22.05 kHz"), 87, 46, 76, 62, 0},
        {DlgControl::CheckBox, 129, u("8 Bit Mono"), 92, 58, 68, 10, DS_DISABLED},
        {DlgControl::CheckBox, 130, u("8 Bit Stereo"), 92, 70, 68, 10, DS_DISABLED},
        {DlgControl::CheckBox, 131, u("16 Bit Mono"), 92, 82, 68, 10, DS_DISABLED},
        {DlgControl::CheckBox, 132, u("16 Bit Stereo"), 92, 94, 68, 10, DS_DISABLED},
        {DlgControl::GroupBox, -1, u("44.1 kHz"), 167, 46, 76, 62, 0},
        {DlgControl::CheckBox, 148, u("8 Bit Mono"), 172, 58, 68, 10, DS_DISABLED},
        {DlgControl::CheckBox, 149, u("8 Bit Stereo"), 172, 70, 68, 10, DS_DISABLED},
        {DlgControl::CheckBox, 135, u("16 Bit Mono"), 172, 82, 68, 10, DS_DISABLED},
        {DlgControl::CheckBox, 136, u("16 Bit Stereo"), 172, 94, 68, 10, DS_DISABLED},
        {DlgControl::CheckBox, 214, u("Pitch Control"), 7, 114, 76, 10, DS_DISABLED},
        {DlgControl::CheckBox, 216, u("Playback rate"), 87, 114, 76, 10, DS_DISABLED},
        {DlgControl::CheckBox, 217, u("Synchron"), 167, 114, 76, 10, DS_DISABLED},
        {DlgControl::CheckBox, 218, u("Volume Control"), 7, 128, 76, 10, DS_DISABLED},
        {DlgControl::CheckBox, 219, u("L/R Volume Control"), 87, 128, 90, 10, DS_DISABLED},
        {DlgControl::DefPushButton, IDOK, u("OK"), 100, 152, 50, 14, DS_GROUP},
    };
    return t;
}

// Gives null when the control is missing or is not a slider, so callers test the result before
// using it.
QAbstractSlider* SliderOf(const CDialog* dlg, int id)
{
    return qobject_cast<QAbstractSlider*>(dlg->GetDlgItem(id));
}

// Marks the radio of a rate, or none: an exclusive group lets no button be unchecked, so the
// group lets go while the marks change.
void MarkRateRadio(CDialog* dlg, int32_t index)
{
    QButtonGroup* group = nullptr;
    if (auto* b = qobject_cast<QAbstractButton*>(dlg->GetDlgItem(kRateRadios[0])))
        group = b->group();
    // The former mode is remembered and put back, so the group ends up as it was found.
    const bool exclusive = group && group->exclusive();
    if (group)
        group->setExclusive(false);
    // An index outside 0 to 6, such as -1, matches no radio and clears them all, which is how a
    // rate that is not in the list is shown.
    for (int i = 0; i < 7; ++i)
        dlg->CheckDlgButton(kRateRadios[i], i == index ? 1 : 0);
    if (group)
        group->setExclusive(exclusive);
}

QString Number(const char* format, double value)
{
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return QString::fromUtf8(text);
}

QString Number(const char* format, long value)
{
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return QString::fromUtf8(text);
}

} // namespace

// Fills the state, then attaches the handlers. The project passed in is used only for the initial
// state; the handlers read CurrentProjekt when they run, so they follow a change of project while
// the window is open.
CPlayParamDlg::CPlayParamDlg(ProjektInfo* project) : CDialog(PlayParamTemplate(), nullptr)
{
    BuildPlayParamState(&m_state, project);
    AddCommand(IDC_PLAY_ONCE, [] { PlayParamPlayOnce(CurrentProjekt); });
    AddCommand(IDC_PLAY_LOOP, [] { PlayParamPlayLoop(CurrentProjekt); });
    AddCommand(IDC_PLAY_STOP, [] { PlayParamStop(); });
    AddCommand(IDC_CAPS, [this] { RunPlayCapsDialog(this); });
    // Each radio gets its own copy of its id, and one method serves all seven.
    for (int id : kRateRadios)
        AddCommand(static_cast<unsigned>(id), [this, id] { OnRateRadio(id); });
    // This notification also comes when the program sets the text, so without the flag a refresh
    // would be treated as typing.
    AddNotify(IDC_RATE_EDIT, EN_CHANGE, [this] {
        if (!m_quiet)
            OnRateEdit();
    });
    // These fields act when the focus leaves them, not on each key, so a half-typed number is not
    // applied and then reformatted under the cursor.
    for (int id : {IDC_PITCH, IDC_SEMITONES, IDC_EFFECTIVE_RATE, IDC_BASE_TEMPO, IDC_OUTPUT_TEMPO})
        AddNotify(static_cast<unsigned>(id), EN_KILLFOCUS, [this, id] {
            if (!m_quiet)
                OnFieldLeft(id);
        });
    // The check box has already changed when this runs, so its new state is passed on and then
    // decides which fields can be used.
    AddCommand(IDC_VARIPITCH, [this] {
        PlayParamSetVaripitch(&m_state, IsDlgButtonChecked(IDC_VARIPITCH));
        EnableVaripitch();
    });
    AddCommand(IDC_AUTOSCROLL, [this] {
        if (IsDlgButtonChecked(IDC_AUTOSCROLL))
            Settings.Flags |= FLAG_AUTOSCROLL;
        else
            Settings.Flags &= ~FLAG_AUTOSCROLL;
        if (QWidget* loop = GetDlgItem(IDC_PLAY_LOOP))
            loop->setFocus();
    });
    // One flag bit holds the scroll style: clear means smooth, set means by page. It is
    // independent of the bit that turns scrolling on.
    AddCommand(IDC_SMOOTH, [] { Settings.Flags &= ~FLAG_AUTOSCROLL_PAGE; });
    AddCommand(IDC_PAGE, [] { Settings.Flags |= FLAG_AUTOSCROLL_PAGE; });
    // The mode goes into both the settings and the window's state, since the state is a copy made
    // when the window was built.
    AddCommand(IDC_SCRUB_RELATIVE, [this] { Settings.ScrubbingMode = m_state.pp_Scrubbing = 0; });
    AddCommand(IDC_SCRUB_ABSOLUTE, [this] { Settings.ScrubbingMode = m_state.pp_Scrubbing = 1; });
    AddNotify(IDC_DEVICE, CBN_SELCHANGE, [this] {
        if (QComboBox* box = GetComboBox(IDC_DEVICE); box && box->currentIndex() >= 0 && !m_quiet)
            Settings.PlayDevice = m_state.pp_Device = box->currentIndex();
    });
}

CPlayParamDlg::~CPlayParamDlg()
{
    // The comparison matters because a closed window is deleted later; by then the pointer may
    // belong to a new one, which must not be cleared.
    if (PlayParamDlg == this)
        PlayParamDlg = nullptr;
}

// Fills the controls from state and settings. m_quiet stays up while they are filled, so that
// nothing written here is taken for input.
bool CPlayParamDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    m_quiet = true;
    if (QComboBox* box = GetComboBox(IDC_DEVICE)) {
        const QSignalBlocker quiet(box);
        const uint32_t count = waveOutGetNumDevs();
        for (uint32_t d = 0; d < count; ++d) {
            WAVEOUTCAPS caps;
            waveOutGetDevCaps(d, &caps);
            box->addItem(QString::fromUtf8(caps.szPname));
        }
        // A device number the driver does not list is shown as no selection, while the state keeps
        // it.
        box->setCurrentIndex(m_state.pp_Device >= 0 && m_state.pp_Device < static_cast<int>(count) ? m_state.pp_Device
                                                                                                   : -1);
    }
    if (QAbstractSlider* s = SliderOf(this, IDC_RATE_SLIDER)) {
        // Set before ShowRateControls positions the slider, since Qt clamps the value to the range
        // in force.
        s->setRange(0, kRateSliderRange);
        s->setPageStep(250);
    }
    if (QAbstractSlider* s = SliderOf(this, IDC_PITCH_SLIDER)) {
        s->setRange(0, kPitchSliderRange);
        s->setPageStep(25);
    }
    ShowRateControls();
    if (QAbstractSlider* s = SliderOf(this, IDC_PITCH_SLIDER)) {
        const QSignalBlocker quiet(s);
        s->setValue(750);
    }
    CheckDlgButton(IDC_AUTOSCROLL, (Settings.Flags & FLAG_AUTOSCROLL) ? 1 : 0);
    CheckDlgButton(IDC_SMOOTH, (Settings.Flags & FLAG_AUTOSCROLL_PAGE) ? 0 : 1);
    CheckDlgButton(IDC_PAGE, (Settings.Flags & FLAG_AUTOSCROLL_PAGE) ? 1 : 0);
    CheckDlgButton(m_state.pp_Scrubbing == 1 ? IDC_SCRUB_ABSOLUTE : IDC_SCRUB_RELATIVE, 1);
    CheckDlgButton(IDC_VARIPITCH, m_state.pp_VaripitchOn);
    // Can be lowered here because ShowVaripitch raises the flag itself while it writes.
    m_quiet = false;
    ShowVaripitch();
    EnableVaripitch();
    return true;
}

// Writes the rate from the state to the radios, the slider and the edit field.
void CPlayParamDlg::ShowRateControls()
{
    // Saving the old value makes the call nestable: OnInitDialog calls this with the flag already
    // up, and it must still be up afterwards.
    const bool was = m_quiet;
    m_quiet = true;
    MarkRateRadio(this, m_state.pp_RateIndex);
    if (QAbstractSlider* s = SliderOf(this, IDC_RATE_SLIDER)) {
        const QSignalBlocker quiet(s);
        s->setValue(RateSliderPosition(m_state.pp_Rate));
    }
    SetDlgItemText(IDC_RATE_EDIT, QString::number(m_state.pp_Rate));
    m_quiet = was;
}

// Rewrites all the varipitch fields at once, since a change to one value can alter the others.
void CPlayParamDlg::ShowVaripitch()
{
    const bool was = m_quiet;
    m_quiet = true;
    SetDlgItemText(IDC_PITCH, Number("%f", m_state.pp_Pitch));
    SetDlgItemText(IDC_SEMITONES, QString::number(m_state.pp_Semitones));
    SetDlgItemText(IDC_EFFECTIVE_RATE, Number("%ld", static_cast<long>(m_state.pp_EffectiveRate)));
    SetDlgItemText(IDC_BASE_TEMPO, Number("%f", m_state.pp_BaseTempo));
    SetDlgItemText(IDC_OUTPUT_TEMPO, Number("%f", m_state.pp_OutputTempo));
    if (QAbstractSlider* s = SliderOf(this, IDC_PITCH_SLIDER)) {
        // m_quiet does not cover the sliders, whose handler never looks at it; they need their own
        // blocker.
        const QSignalBlocker quiet(s);
        s->setValue(m_state.pp_PitchSlider);
    }
    m_quiet = was;
}

// The check box is not in the list, so varipitch can be switched on again after it was switched
// off.
void CPlayParamDlg::EnableVaripitch()
{
    const bool on = m_state.pp_VaripitchOn != 0;
    for (int id : {IDC_PITCH, IDC_SEMITONES, IDC_EFFECTIVE_RATE, IDC_BASE_TEMPO, IDC_OUTPUT_TEMPO, IDC_PITCH_SLIDER})
        EnableDlgItem(id, on);
}

// Finds the radio's position and takes the rate at the same position: id 150 is at index 3 and
// selects kPlayParamRates[3]. Both arrays must therefore keep the same order.
void CPlayParamDlg::OnRateRadio(int id)
{
    for (int i = 0; i < 7; ++i)
        if (kRateRadios[i] == id)
            PlayParamChooseRate(&m_state, CurrentProjekt, kPlayParamRates[i]);
    ShowRateControls();
    ShowVaripitch();
}

// Runs on each keystroke, so typing 44100 passes through 4, 44, 441 and 4410. It updates the
// radios and the slider but leaves the text alone, because setting it would move the cursor while
// the user types.
void CPlayParamDlg::OnRateEdit()
{
    bool ok = false;
    const long typed = GetDlgItemText(IDC_RATE_EDIT).trimmed().toLong(&ok);
    if (!ok || typed <= 0)
        return; // an empty or zero field while typing keeps the rate
    // The limit keeps the cast in range where long has 64 bits: 3000000000 is passed on as
    // 2147483647.
    const int32_t rate = PlayParamTypedRate(&m_state, CurrentProjekt, static_cast<int32_t>(std::min(typed, 2147483647L)));
    // A result of 0 means there is no rate to show, so the controls stay as they are.
    if (rate == 0)
        return;
    const bool was = m_quiet;
    m_quiet = true;
    MarkRateRadio(this, m_state.pp_RateIndex);
    if (QAbstractSlider* s = SliderOf(this, IDC_RATE_SLIDER)) {
        const QSignalBlocker quiet(s);
        s->setValue(RateSliderPosition(rate));
    }
    // The one case in which the text is replaced while typing: above the maximum, the field shows
    // the rate the engine function returned.
    if (typed > kPlayParamMaxRate)
        SetDlgItemText(IDC_RATE_EDIT, QString::number(rate));
    m_quiet = was;
}

// Reads the text as a number, hands it to the function for that field, and then refreshes them
// all, so the typed text gives way to the value the state now holds.
void CPlayParamDlg::OnFieldLeft(int id)
{
    const QByteArray typed = GetDlgItemText(id).trimmed().toUtf8();
    // Text with no leading number reads as 0, and anything after a number is ignored: "120 bpm"
    // gives 120.
    const double value = std::strtod(typed.constData(), nullptr);
    switch (id) {
    case IDC_PITCH:
        PlayParamTypedPitch(&m_state, value);
        break;
    case IDC_SEMITONES:
        // Parsed separately as a whole number, so "2.7" gives 2 semitones.
        PlayParamTypedSemitones(&m_state, static_cast<int32_t>(std::strtol(typed.constData(), nullptr, 10)));
        break;
    case IDC_EFFECTIVE_RATE:
        PlayParamTypedEffectiveRate(&m_state, value);
        break;
    case IDC_BASE_TEMPO:
        PlayParamTypedBaseTempo(&m_state, value);
        break;
    case IDC_OUTPUT_TEMPO:
        PlayParamTypedOutputTempo(&m_state, value);
        break;
    default:
        // Leaves before the refresh, as an unknown id has changed nothing.
        return;
    }
    ShowVaripitch();
}

// Serves both sliders and tells them apart by pointer. The position is read from the slider
// itself, not from the arguments.
void CPlayParamDlg::OnVScroll(int, int, QAbstractSlider* bar)
{
    if (!bar)
        return;
    if (bar == SliderOf(this, IDC_RATE_SLIDER)) {
        // The radios and the text follow the slider, but the slider is not set back from the rate,
        // which could shift the handle while the user drags it.
        const int32_t rate = RateOfSliderPosition(bar->sliderPosition());
        PlayParamChooseRate(&m_state, CurrentProjekt, rate);
        const bool was = m_quiet;
        m_quiet = true;
        MarkRateRadio(this, m_state.pp_RateIndex);
        SetDlgItemText(IDC_RATE_EDIT, QString::number(rate));
        m_quiet = was;
        ShowVaripitch();
    } else if (bar == SliderOf(this, IDC_PITCH_SLIDER)) {
        PlayParamPitchSlider(&m_state, bar->sliderPosition());
        const int32_t slider = m_state.pp_PitchSlider;
        ShowVaripitch();
        m_state.pp_PitchSlider = slider;
    }
}

// Entry point for a rate that comes from outside the window, through UpdatePlayParamDialog. The
// autoscroll box is refreshed as well, because its value lives in the settings flags and not in
// the state.
void CPlayParamDlg::ShowRate(int32_t rate)
{
    PlayParamProjektRate(&m_state, CurrentProjekt, rate);
    ShowRateControls();
    ShowVaripitch();
    CheckDlgButton(IDC_AUTOSCROLL, (Settings.Flags & FLAG_AUTOSCROLL) ? 1 : 0);
}

void CPlayParamDlg::OnCancel()
{
    // The close box and Escape: the preload dialog opens where this window stood.
    const QPoint at = frameGeometry().topLeft();
    // The position is taken before the window is destroyed. It also counts when no preload dialog
    // has been shown yet, replacing that dialog's default corner.
    SetPreloadPlace(at.x(), at.y());
    // The window is modeless, so it is destroyed here rather than ended with a result.
    DestroyWindow();
}

// Last step of closing. The pointer is cleared at once, because deleteLater frees the object only
// when control returns to the event loop; until then the window must already count as closed, and
// a new one may be opened.
void CPlayParamDlg::PostNcDestroy()
{
    if (PlayParamDlg == this)
        PlayParamDlg = nullptr;
    deleteLater();
}

// Opens the window, or closes it the way its close box does, so that its position is remembered in
// both cases. The object comes from new and is not deleted here, since PostNcDestroy takes care of
// that.
void TogglePlayParamDialog()
{
    if (PlayParamDlg) {
        PlayParamDlg->OnCancel();
        return;
    }
    // The pointer is set before Create, so code that looks for the window while it is being set up
    // finds it.
    PlayParamDlg = new CPlayParamDlg(CurrentProjekt);
    PlayParamDlg->Create(nullptr);
    PlayParamDlg->show();
}

bool IsPlayParamDialogOpen()
{
    return PlayParamDlg != nullptr;
}

// Does nothing when the window is closed, so callers need not ask first; a window opened later
// builds its state from the project.
void UpdatePlayParamDialog(int32_t rate)
{
    if (PlayParamDlg)
        PlayParamDlg->ShowRate(rate);
}

// Asks the driver about twelve PCM formats and returns one bit for each that it accepts. The bit
// number is 4 times the rate's position, plus 2 for 16 bits, plus 1 for stereo: 22050 Hz, 16 bits,
// stereo is 4 + 2 + 1 = bit 7.
uint32_t PlayDeviceFormatBits(uint32_t device)
{
    uint32_t bits = 0;
    int bit = 0;
    for (uint32_t rate : {11025u, 22050u, 44100u})
        for (uint16_t width : {uint16_t{8}, uint16_t{16}})
            for (uint16_t channels : {uint16_t{1}, uint16_t{2}}) {
                const WAVEFORMATEX format = MakePcmFormat(channels, rate, width);
                if (waveOutQueryFormat(device, &format) == MMSYSERR_NOERROR)
                    bits |= 1u << bit;
                // Counts refused formats too, so each bit keeps its meaning whatever the device
                // supports.
                ++bit;
            }
    return bits;
}

namespace {

// Shows the device selected in the settings, queried when the dialog opens. If the driver can't
// describe it, the name stays blank, but the formats are still asked for.
class CPlayCapsDialog : public CDialog {
public:
    explicit CPlayCapsDialog(CWnd* parent) : CDialog(PlayCapsTemplate(), parent) {}
    bool OnInitDialog() override
    {
        CDialog::OnInitDialog();
        const uint32_t device = static_cast<uint32_t>(Settings.PlayDevice);
        WAVEOUTCAPS caps;
        if (waveOutGetDevCaps(device, &caps) == MMSYSERR_NOERROR)
            SetDlgItemText(209, QString::fromUtf8(caps.szPname));
        // The driver layer has no version, maker or product numbers of its own: they read 0.
        SetDlgItemText(210, QString::fromUtf8("0.0"));
        SetDlgItemText(213, QString::fromUtf8("0"));
        SetDlgItemText(215, QString::fromUtf8("0"));
        // Listed in the bit order of PlayDeviceFormatBits, so position i belongs to bit i: bit 8,
        // 44100 Hz with 8 bits mono, is box 148, and bit 10 is box 135. A change to the loops
        // there needs the same change here.
        static constexpr int kFormatBoxes[12] = {125, 126, 127, 128, 129, 130, 131, 132, 148, 149, 135, 136};
        const uint32_t bits = PlayDeviceFormatBits(device);
        for (int i = 0; i < 12; ++i)
            CheckDlgButton(kFormatBoxes[i], (bits >> i) & 1u);
        // Pitch, rate and volume control of the device itself and sample-exact sync are not
        // offered by the driver layer: those boxes stay clear.
        return true;
    }
};

} // namespace

int RunPlayCapsDialog(CWnd* parent)
{
    CPlayCapsDialog dlg(parent);
    return dlg.DoModal();
}
