/*
 * Runs two variants of one settings dialog, built from a shared template and shared helpers that
 * fill and sync the controls. The FFT variant writes each choice straight into
 * WorkingSpectralParams and then, where the setting calls for it, asks its owner to analyse again
 * or redraw. The noise variant writes into NoiseRemovalSpectralParams and only stores values,
 * copying the two filter precisions into the working set as well. Neither has an apply step, so
 * closing keeps what was chosen. Both raise m_syncing while they load controls, so that handlers
 * fired by those writes store nothing back.
 */
#include "spectral/ui/SpectralSettingsDlg.h"

#include <algorithm>

#include <QComboBox>

#include "engine/play/PlayCycle.h"
#include "spectral/fft/FftFilter.h"
#include "spectral/SpectralParams.h"
#include "spectral/ui/FftFilterDlg.h"
#include "store/Lists.h"
#include "store/Projekt.h"
#include "store/SampleInfo.h"

namespace {

// The captions contain umlauts, so the literals have to be decoded as UTF-8.
QString U(const char* s)
{
    return QString::fromUtf8(s);
}

// Both dialogs use this one layout, so a control added here appears in both and needs its handler
// registered in each constructor.
DialogTemplate SettingsTemplate()
{
    DialogTemplate t;
    t.id = IDD_SPECTRAL_SETTINGS;
    t.caption = U("Erweiterte Einstellungen FFT-Filter/ Spektralanalyse");
    t.cx = 330;
    t.cy = 186;
    t.style = DLG_SYSMENU | DLG_VISIBLE;
    // The four numbers after the caption are x, y, width and height: the right-hand group starts
    // at 164 and is 162 wide, ending at 326 of the 330 units. The hidden Test button and Niedrig
    // share the position 170, 26, so showing both would make them overlap.
    t.items = {
        {DlgControl::GroupBox, -1, U("Analyse-Parameter"), 4, 4, 156, 98, 0},
        {DlgControl::Label, -1, U("Auflösung"), 10, 16, 40, 8, 0},
        {DlgControl::ComboDropList, IDC_SS_RESOLUTION, QString(), 56, 14, 50, 80, 0},
        {DlgControl::Label, -1, U("Analyse- zeit (s)"), 10, 32, 56, 8, 0},
        {DlgControl::ComboDropList, IDC_SS_ANAL_TIME, QString(), 72, 30, 34, 80, 0},
        {DlgControl::Label, -1, U("Analyse Präzision"), 10, 48, 66, 8, 0},
        {DlgControl::RadioButton, IDC_SS_ANALYSE_NORMAL, U("Normal"), 10, 58, 40, 10, DS_GROUP},
        {DlgControl::RadioButton, IDC_SS_ANALYSE_HIGH, U("Hoch"), 52, 58, 30, 10, 0},
        {DlgControl::Label, -1, U("Analyse Genauigk."), 86, 48, 70, 8, 0},
        {DlgControl::RadioButton, IDC_SS_NOISE, U("Rausch."), 86, 58, 36, 10, DS_GROUP},
        {DlgControl::RadioButton, IDC_SS_TONES, U("Töne"), 124, 58, 30, 10, 0},
        {DlgControl::Label, -1, U("Kanäle"), 10, 74, 40, 8, 0},
        {DlgControl::RadioButton, IDC_SS_LEFT, U("Links"), 10, 84, 36, 10, DS_GROUP},
        {DlgControl::RadioButton, IDC_SS_RIGHT, U("Rechts"), 48, 84, 38, 10, 0},
        {DlgControl::RadioButton, IDC_SS_BOTH, U("Beide"), 88, 84, 36, 10, 0},
        {DlgControl::GroupBox, -1, U("Filter-Parameter"), 164, 4, 162, 98, 0},
        {DlgControl::Label, -1, U("Präzision"), 170, 16, 60, 8, 0},
        {DlgControl::RadioButton, IDC_SS_PREC_TEST, U("Test"), 170, 26, 30, 10, DS_GROUP | DS_HIDDEN},
        {DlgControl::RadioButton, IDC_SS_PREC_LOW, U("Niedrig"), 170, 26, 40, 10, DS_GROUP},
        {DlgControl::RadioButton, IDC_SS_PREC_NORMAL, U("Normal"), 212, 26, 40, 10, 0},
        {DlgControl::RadioButton, IDC_SS_PREC_HIGH, U("Hoch"), 254, 26, 34, 10, 0},
        {DlgControl::Label, -1, U("Präzision Echtzeit"), 170, 40, 80, 8, 0},
        {DlgControl::RadioButton, IDC_SS_RT_TEST, U("Test"), 170, 50, 28, 10, DS_GROUP},
        {DlgControl::RadioButton, IDC_SS_RT_LOW, U("Niedrig"), 200, 50, 38, 10, 0},
        {DlgControl::RadioButton, IDC_SS_RT_NORMAL, U("Normal"), 240, 50, 38, 10, 0},
        {DlgControl::RadioButton, IDC_SS_RT_HIGH, U("Hoch"), 280, 50, 30, 10, 0},
        {DlgControl::RadioButton, IDC_SS_RT_TEST1, U("Test1"), 280, 60, 30, 10, DS_HIDDEN},
        {DlgControl::Label, -1, U("Schwellwert (dB)"), 170, 68, 64, 8, 0},
        {DlgControl::Edit, IDC_SS_THRESHOLD, QString(), 238, 66, 34, 12, 0},
        {DlgControl::Label, -1, U("Bereich max. (dB)"), 170, 82, 64, 8, 0},
        {DlgControl::Edit, IDC_SS_MAX_RANGE, QString(), 238, 80, 34, 12, 0},
        {DlgControl::Label, -1, U("Bereich min. (dB)"), 276, 68, 46, 8, 0},
        {DlgControl::Edit, IDC_SS_MIN_RANGE, QString(), 280, 80, 34, 12, 0},
        {DlgControl::GroupBox, -1, U("Filter-Überblendung"), 4, 106, 156, 44, 0},
        {DlgControl::RadioButton, IDC_SS_MORPH_1, U("1 Direkt"), 10, 118, 70, 10, DS_GROUP},
        {DlgControl::RadioButton, IDC_SS_MORPH_2, U("2 Verschieben /Direkt"), 10, 130, 90, 10, 0},
        {DlgControl::RadioButton, IDC_SS_MORPH_3, U("3 Verschieben"), 100, 118, 56, 10, 0},
        {DlgControl::RadioButton, IDC_SS_MORPH_4, U("4"), 100, 130, 30, 10, DS_HIDDEN},
        {DlgControl::GroupBox, -1, U("Darstellung"), 164, 106, 162, 44, 0},
        {DlgControl::Label, -1, U(" Gitter"), 170, 118, 30, 8, 0},
        {DlgControl::RadioButton, IDC_SS_GRID_OFF, U("Aus"), 170, 128, 30, 10, DS_GROUP},
        {DlgControl::RadioButton, IDC_SS_GRID_ON, U("An"), 202, 128, 30, 10, 0},
        {DlgControl::Label, -1, U("Anzahl Kurven"), 240, 118, 60, 8, 0},
        {DlgControl::RadioButton, IDC_SS_FIGURES_1, U("1"), 240, 128, 24, 10, DS_GROUP},
        {DlgControl::RadioButton, IDC_SS_FIGURES_2, U("2"), 266, 128, 24, 10, 0},
        {DlgControl::RadioButton, IDC_SS_FIGURES_3, U("3"), 292, 128, 24, 10, 0},
        {DlgControl::PushButton, IDC_SS_LOAD, U("&Lade Setup..."), 4, 158, 76, 14, DS_GROUP},
        {DlgControl::PushButton, IDC_SS_SAVE, U("&Speich. Setup..."), 84, 158, 76, 14, 0},
        {DlgControl::Edit, IDC_SS_PRECISION_TYPED, QString(), 170, 158, 20, 12, DS_HIDDEN | DS_DISABLED},
        {DlgControl::Edit, IDC_SS_FRAMES_TYPED, QString(), 194, 158, 20, 12, DS_HIDDEN | DS_DISABLED},
        {DlgControl::PushButton, IDC_SS_ACTUALIZE, U("Actualize"), 218, 158, 40, 12, DS_HIDDEN | DS_DISABLED},
        {DlgControl::DefPushButton, IDOK, U("OK"), 262, 158, 30, 14, DS_HIDDEN},
        {DlgControl::PushButton, IDCANCEL, U("Abbruch"), 294, 158, 30, 14, DS_HIDDEN},
    };
    return t;
}

// Gives direct access to the live settings. A write through it counts at once, and there is no
// copy that could be discarded later.
SpectralFilterParams& P()
{
    return WorkingSpectralParams.p;
}

// The resolutions (256 to 32768 points) and analysis times (1 to 60 frames) both variants offer.
void FillChoiceLists(CDialog& d)
{
    // The entry's position is the exponent: entry 0 is 256 and entry 7 is 256 << 7 = 32768. The
    // selection handlers compute the size from the index in the same way, so the order here must
    // not change on its own.
    if (QComboBox* c = d.GetComboBox(IDC_SS_RESOLUTION))
        for (int i = 0; i < 8; ++i)
            c->addItem(QString::number(256 << i));
    // Entry 0 stands for 1, so the handlers store index + 1 and SyncAnalysisControls selects the
    // stored value - 1.
    if (QComboBox* c = d.GetComboBox(IDC_SS_ANAL_TIME))
        for (int i = 1; i <= 60; ++i)
            c->addItem(QString::number(i));
}

// The analysis values both variants show alike: threshold, ranges, frames, resolution, analysis
// time, precision, accuracy and channels.
void SyncAnalysisControls(CDialog& d, const SpectralFilterParams& p)
{
    // The callers must have raised m_syncing before this runs, because filling the controls can
    // fire the same handlers as user input. It only reads p.
    d.SetDlgItemInt(IDC_SS_THRESHOLD, p.Threshold);
    d.SetDlgItemInt(IDC_SS_MAX_RANGE, p.Max_Range);
    d.SetDlgItemInt(IDC_SS_MIN_RANGE, p.Min_Range);
    d.SetDlgItemInt(IDC_SS_FRAMES_TYPED, p.Anal_Frames);
    // An index of -1 leaves the box without a selection, and the selection handlers ignore
    // negative indices.
    if (QComboBox* c = d.GetComboBox(IDC_SS_RESOLUTION))
        c->setCurrentIndex(std::clamp(ResolutionIndexOf(p.Resolution), -1, 7));
    // The clamp affects only the display: a stored 0 shows the first entry and a stored 75 the
    // last one, while Anal_Frames itself stays as it is.
    if (QComboBox* c = d.GetComboBox(IDC_SS_ANAL_TIME))
        c->setCurrentIndex(std::clamp(p.Anal_Frames - 1, 0, 59));
    // Only the value 1 shows as Hoch; everything else falls back to Normal.
    d.CheckRadioButton(IDC_SS_ANALYSE_NORMAL, IDC_SS_ANALYSE_HIGH,
                       p.Analyse_Precision == 1 ? IDC_SS_ANALYSE_HIGH : IDC_SS_ANALYSE_NORMAL);
    d.CheckRadioButton(IDC_SS_NOISE, IDC_SS_TONES, p.Analyse_Accuracy == 2 ? IDC_SS_TONES : IDC_SS_NOISE);
    // 1 is left and 2 is right; any other value shows as both.
    d.CheckRadioButton(IDC_SS_LEFT, IDC_SS_BOTH,
                       p.Channels == 1 ? IDC_SS_LEFT : p.Channels == 2 ? IDC_SS_RIGHT : IDC_SS_BOTH);
}

} // namespace

// Only registers the handlers; the controls get their contents in OnInitDialog. The owner may be
// null, in which case settings are still stored but nothing is analysed or redrawn.
FftSpectralSettingsDlg::FftSpectralSettingsDlg(FftFilterDlg* owner) : CDialog(SettingsTemplate(), owner), m_owner(owner)
{
    AddNotify(IDC_SS_RESOLUTION, CBN_SELCHANGE, [this] {
        const int i = GetComboBox(IDC_SS_RESOLUTION)->currentIndex();
        if (m_syncing || i < 0)
            return;
        // The size and its index are stored as a pair and must stay in step: entry 3 gives 256 <<
        // 3 = 2048 points and ResolutionIndex 3. Both have to be in place before Reanalyse is
        // called.
        P().Resolution = 256 << i;
        WorkingSpectralParams.s.ResolutionIndex = static_cast<int16_t>(i);
        // A running test sets its engine up afresh for the new frame length.
        if (FftEngine().realTime)
            FftEngine().restartState = kRestartWanted;
        Reanalyse();
    });
    AddNotify(IDC_SS_ANAL_TIME, CBN_SELCHANGE, [this] {
        const int i = GetComboBox(IDC_SS_ANAL_TIME)->currentIndex();
        if (m_syncing || i < 0)
            return;
        P().Anal_Frames = static_cast<int16_t>(i + 1);
        Reanalyse();
    });
    // One row ties a button to a setting and the value it stores, so a single handler body serves
    // all the radio buttons.
    struct Radio {
        int id;
        int what;  // which setting
        int value;
    };
    // SyncControls maps these values back to buttons, so a change here needs the matching change
    // there. The filter precision codes do not rise with quality: Niedrig is 8, Normal 3 and Hoch
    // 4. Test and Test1 of the realtime group both store 10, which SyncControls shows as Test.
    static constexpr Radio kRadios[] = {
        {IDC_SS_ANALYSE_NORMAL, 0, 0}, {IDC_SS_ANALYSE_HIGH, 0, 1}, {IDC_SS_NOISE, 1, 1},  {IDC_SS_TONES, 1, 2},
        {IDC_SS_LEFT, 2, 1},           {IDC_SS_RIGHT, 2, 2},        {IDC_SS_BOTH, 2, 3},   {IDC_SS_PREC_TEST, 3, 10},
        {IDC_SS_PREC_LOW, 3, 8},       {IDC_SS_PREC_NORMAL, 3, 3},  {IDC_SS_PREC_HIGH, 3, 4}, {IDC_SS_RT_TEST, 4, 10},
        {IDC_SS_RT_LOW, 4, 8},         {IDC_SS_RT_NORMAL, 4, 3},    {IDC_SS_RT_HIGH, 4, 4}, {IDC_SS_RT_TEST1, 4, 10},
        {IDC_SS_MORPH_1, 5, 1},        {IDC_SS_MORPH_2, 5, 2},      {IDC_SS_MORPH_3, 5, 3}, {IDC_SS_MORPH_4, 5, 4},
        {IDC_SS_GRID_OFF, 6, 1},       {IDC_SS_GRID_ON, 6, 2},      {IDC_SS_FIGURES_1, 7, 1}, {IDC_SS_FIGURES_2, 7, 2},
        {IDC_SS_FIGURES_3, 7, 3},
    };
    for (const Radio& r : kRadios)
        AddCommand(r.id, [this, r] {
            SpectralFilterParams& p = P();
            // The analysis settings (0 to 2) ask for a new analysis, the filter settings (3 to 5)
            // are only stored, and the display settings (6 and up) need no more than a redraw.
            switch (r.what) {
            case 0: p.Analyse_Precision = static_cast<int16_t>(r.value); Reanalyse(); break;
            case 1: p.Analyse_Accuracy = static_cast<int16_t>(r.value); Reanalyse(); break;
            case 2: p.Channels = static_cast<int16_t>(r.value); Reanalyse(); break;
            case 3: p.Filter_Precision = r.value; break;
            case 4: p.Filter_Precision_Realtime = r.value; break;
            case 5: p.Morph_Mode = static_cast<int16_t>(r.value); break;
            case 6: p.Gitter = static_cast<int16_t>(r.value); RedrawOwner(); break;
            default: p.Number_Figures = static_cast<int16_t>(r.value); RedrawOwner(); break;
            }
        });
    // Each field has its own limits. The threshold is stored without a redraw, while the two
    // ranges also ask the owner to redraw. Typing 300 as the maximum range stores 200 and puts 200
    // into the box.
    AddNotify(IDC_SS_THRESHOLD, EN_CHANGE, [this] { ClampedTyped(IDC_SS_THRESHOLD, &P().Threshold, -200, 100, false); });
    AddNotify(IDC_SS_MAX_RANGE, EN_CHANGE, [this] { ClampedTyped(IDC_SS_MAX_RANGE, &P().Max_Range, -50, 200, true); });
    AddNotify(IDC_SS_MIN_RANGE, EN_CHANGE, [this] { ClampedTyped(IDC_SS_MIN_RANGE, &P().Min_Range, -200, 0, true); });
    // Stores the typed precision limited to 0 to 2, without starting an analysis. Input that is
    // not a number leaves the old value.
    AddNotify(IDC_SS_PRECISION_TYPED, EN_CHANGE, [this] {
        bool ok = false;
        const int v = GetDlgItemInt(IDC_SS_PRECISION_TYPED, &ok);
        if (!m_syncing && ok)
            P().Analyse_Precision = static_cast<int16_t>(std::clamp(v, 0, 2));
    });
    AddNotify(IDC_SS_FRAMES_TYPED, EN_CHANGE, [this] {
        bool ok = false;
        const int v = GetDlgItemInt(IDC_SS_FRAMES_TYPED, &ok);
        if (m_syncing || !ok)
            return;
        // Same limits as the drop-down list. A typed 75 stores 60, but the box keeps showing 75.
        P().Anal_Frames = static_cast<int16_t>(std::clamp(v, 1, 60));
        Reanalyse();
    });
    AddCommand(IDC_SS_LOAD, [this] { LoadSetup(); });
    AddCommand(IDC_SS_SAVE, [this] { SaveSetup(); });
    AddEmptyCommand(IDC_SS_ACTUALIZE);
}

// The order matters: the base class call comes first, and the lists must be filled before
// SyncControls can select an entry in them. Without an owner or an analysed project the channel
// buttons stay enabled.
bool FftSpectralSettingsDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    FillChoiceLists(*this);
    // A single mono record has no channels to choose from.
    if (const ProjektInfo* source = m_owner ? m_owner->Analysed() : nullptr) {
        int records = 0;
        const SampleInfo* first = nullptr;
        for (SampleInfo* s : ListItems<SampleInfo>(source->pi_Samples)) {
            if (!first)
                first = s;
            ++records;
        }
        // Two mono records, for example, keep the choice. Disabling the buttons does not touch
        // p.Channels, and SyncControls still marks the stored one.
        if (records == 1 && first && first->si_Channels == 1)
            for (int id : {IDC_SS_LEFT, IDC_SS_RIGHT, IDC_SS_BOTH})
                EnableDlgItem(id, false);
    }
    SyncControls();
    return true;
}

// Loads all controls from the working settings. It runs at the start and again after a setup was
// loaded, and it must keep m_syncing raised throughout, or the writes would be taken for user
// input and could start an analysis halfway.
void FftSpectralSettingsDlg::SyncControls()
{
    const SpectralParams& w = WorkingSpectralParams;
    const SpectralFilterParams& p = w.p;
    m_syncing = true;
    SyncAnalysisControls(*this, p);
    // Inverse of the button table in the constructor; a value it does not know shows as Normal.
    const int prec = p.Filter_Precision == 8 ? IDC_SS_PREC_LOW : p.Filter_Precision == 4 ? IDC_SS_PREC_HIGH
                   : p.Filter_Precision == 10 ? IDC_SS_PREC_TEST : IDC_SS_PREC_NORMAL;
    for (int id : {IDC_SS_PREC_TEST, IDC_SS_PREC_LOW, IDC_SS_PREC_NORMAL, IDC_SS_PREC_HIGH})
        CheckDlgButton(id, id == prec ? 1 : 0);
    const int rt = p.Filter_Precision_Realtime == 8 ? IDC_SS_RT_LOW : p.Filter_Precision_Realtime == 4 ? IDC_SS_RT_HIGH
                 : p.Filter_Precision_Realtime == 10 ? IDC_SS_RT_TEST : IDC_SS_RT_NORMAL;
    // Test1 is in the list only to be cleared, as rt never names it.
    for (int id : {IDC_SS_RT_TEST, IDC_SS_RT_LOW, IDC_SS_RT_NORMAL, IDC_SS_RT_HIGH, IDC_SS_RT_TEST1})
        CheckDlgButton(id, id == rt ? 1 : 0);
    // Relies on the four morph ids being consecutive: mode 3 gives IDC_SS_MORPH_1 + 2. The clamp
    // keeps a stored value outside 1 to 4 from addressing a foreign control.
    CheckRadioButton(IDC_SS_MORPH_1, IDC_SS_MORPH_4, IDC_SS_MORPH_1 + std::clamp<int>(p.Morph_Mode, 1, 4) - 1);
    CheckRadioButton(IDC_SS_GRID_OFF, IDC_SS_GRID_ON, p.Gitter == 2 ? IDC_SS_GRID_ON : IDC_SS_GRID_OFF);
    // All three are cleared first because the line below only sets one. Any count other than 1 or
    // 2 shows as 3.
    for (int id : {IDC_SS_FIGURES_1, IDC_SS_FIGURES_2, IDC_SS_FIGURES_3})
        CheckDlgButton(id, 0);
    CheckDlgButton(p.Number_Figures == 1 ? IDC_SS_FIGURES_1 : p.Number_Figures == 2 ? IDC_SS_FIGURES_2 : IDC_SS_FIGURES_3, 1);
    m_syncing = false;
}

// Passes the request on only for real user input, with an owner still attached, and when
// SpectralSettingsChanged reports a difference. Handlers can therefore call it after every store.
void FftSpectralSettingsDlg::Reanalyse()
{
    if (!m_syncing && m_owner && SpectralSettingsChanged())
        m_owner->Reanalyse();
}

// Leaves the decision whether anything has to be drawn to the owner's RedrawIfChanged.
void FftSpectralSettingsDlg::RedrawOwner()
{
    if (!m_syncing && m_owner)
        m_owner->RedrawIfChanged();
}

// Stores a typed number limited to lo to hi, and corrects the box when the limit took effect. With
// -200 to 100, a typed 150 stores 100 and the box changes to 100. Input that does not read as a
// number leaves both field and box alone, so the user can go on typing.
void FftSpectralSettingsDlg::ClampedTyped(int id, int16_t* field, int lo, int hi, bool redraw)
{
    if (m_syncing)
        return;
    bool ok = false;
    const int v = GetDlgItemInt(id, &ok);
    if (!ok)
        return;
    const int limited = std::clamp(v, lo, hi);
    *field = static_cast<int16_t>(limited);
    if (limited != v) {
        // Writing the box can fire EN_CHANGE again; the raised flag makes that nested call return
        // at once.
        m_syncing = true;
        SetDlgItemInt(id, limited);
        m_syncing = false;
    }
    if (redraw)
        RedrawOwner();
}

// When nothing was loaded, everything stays as it was. Otherwise the owner is asked directly
// instead of through this class's Reanalyse, so the analysis request does not depend on
// SpectralSettingsChanged. Both dialogs then reload their controls, since a setup can change
// values shown in either.
void FftSpectralSettingsDlg::LoadSetup()
{
    if (!LoadFftFilterSetup())
        return;
    if (m_owner) {
        m_owner->Reanalyse();
        m_owner->SyncControls();
    }
    SyncControls();
}

void FftSpectralSettingsDlg::SaveSetup()
{
    SaveFftFilterSetup();
}

// While PlayActive is set the dialog stays open and the engine control is left alone. Otherwise it
// takes the engine out of real time, resets the test layout and channel, and closes the same way
// as OnCancel.
void FftSpectralSettingsDlg::OnOK()
{
    if (PlayActive)
        return;
    FftEngineControl& ctl = FftEngine();
    ctl.realTime = 0;
    ctl.testLayout = 2;
    ctl.testChannel = 0;
    OnCancel();
}

// Closes without restoring earlier values, as the handlers have already stored each change. Unlike
// OnOK it leaves the engine control untouched and also works during playback.
void FftSpectralSettingsDlg::OnCancel()
{
    CloseWindow();
}

// Runs its body once, however often closing is requested. m_owner is cleared before the owner is
// told, so calls that come back into this dialog from SettingsClosed no longer reach the owner.
void FftSpectralSettingsDlg::CloseWindow()
{
    if (m_closed)
        return;
    m_closed = true;
    FftFilterDlg* owner = m_owner;
    m_owner = nullptr;
    if (owner)
        owner->SettingsClosed();
    DestroyWindow();
}

// The dialog frees itself, so it must be created with new and nobody may delete it or use its
// pointer after closing. deleteLater waits for the event loop, which lets a handler that is still
// running finish.
void FftSpectralSettingsDlg::PostNcDestroy()
{
    deleteLater();
}

namespace {

// The noise removal's own settings, kept apart from the working set that P() returns.
SpectralFilterParams& NoiseP()
{
    return NoiseRemovalSpectralParams.p;
}

} // namespace

// Registers handlers that store values and trigger neither analysis nor redraw. Mind the names:
// m_closed is the callback here and may be empty, while m_done is the flag that makes closing
// happen once.
NoiseSpectralSettingsDlg::NoiseSpectralSettingsDlg(CDialog* owner, std::function<void()> closed)
    : CDialog(SettingsTemplate(), owner), m_closed(std::move(closed))
{
    AddNotify(IDC_SS_RESOLUTION, CBN_SELCHANGE, [this] {
        const int i = GetComboBox(IDC_SS_RESOLUTION)->currentIndex();
        if (m_syncing || i < 0)
            return;
        // Size and index are written together here too, so that they cannot drift apart.
        NoiseP().Resolution = 256 << i;
        NoiseRemovalSpectralParams.s.ResolutionIndex = static_cast<int16_t>(i);
    });
    AddNotify(IDC_SS_ANAL_TIME, CBN_SELCHANGE, [this] {
        const int i = GetComboBox(IDC_SS_ANAL_TIME)->currentIndex();
        if (!m_syncing && i >= 0)
            NoiseP().Anal_Frames = static_cast<int16_t>(i + 1);
    });
    struct Radio {
        int id;
        int what;
        int value;
    };
    // Fields and values differ from the other dialog's table, so rows cannot be copied between
    // them. Here the IDC_SS_RT buttons go to case 3 and the IDC_SS_PREC buttons to case 4, and
    // this class's SyncControls reverses exactly this mapping.
    static constexpr Radio kRadios[] = {
        {IDC_SS_ANALYSE_NORMAL, 0, 0}, {IDC_SS_ANALYSE_HIGH, 0, 1}, {IDC_SS_NOISE, 1, 1},     {IDC_SS_TONES, 1, 2},
        {IDC_SS_LEFT, 2, 1},           {IDC_SS_RIGHT, 2, 2},        {IDC_SS_BOTH, 2, 3},      {IDC_SS_RT_TEST, 3, 8},
        {IDC_SS_RT_LOW, 3, 8},         {IDC_SS_RT_NORMAL, 3, 3},    {IDC_SS_RT_HIGH, 3, 4},   {IDC_SS_PREC_TEST, 4, 10},
        {IDC_SS_PREC_LOW, 4, 3},       {IDC_SS_PREC_NORMAL, 4, 4},  {IDC_SS_PREC_HIGH, 4, 8}, {IDC_SS_MORPH_1, 5, 1},
        {IDC_SS_MORPH_2, 5, 2},        {IDC_SS_MORPH_3, 5, 3},      {IDC_SS_MORPH_4, 5, 4},   {IDC_SS_GRID_OFF, 6, 1},
        {IDC_SS_GRID_ON, 6, 2},        {IDC_SS_FIGURES_1, 7, 1},    {IDC_SS_FIGURES_2, 7, 2}, {IDC_SS_FIGURES_3, 7, 3},
    };
    for (const Radio& r : kRadios)
        AddCommand(r.id, [r] {
            SpectralFilterParams& p = NoiseP();
            switch (r.what) {
            case 0: p.Analyse_Precision = static_cast<int16_t>(r.value); break;
            case 1: p.Analyse_Accuracy = static_cast<int16_t>(r.value); break;
            case 2: p.Channels = static_cast<int16_t>(r.value); break;
            case 3:
                p.Filter_Precision = r.value;
                // The two filter precisions are also written to the working set, so a choice made
                // here changes the FFT filter's settings too. All the other cases stay within the
                // noise set.
                WorkingSpectralParams.p.Filter_Precision = r.value;
                break;
            case 4:
                p.Filter_Precision_Realtime = r.value;
                WorkingSpectralParams.p.Filter_Precision_Realtime = r.value;
                break;
            case 5: p.Morph_Mode = static_cast<int16_t>(r.value); break;
            case 6: p.Gitter = static_cast<int16_t>(r.value); break;
            default: p.Number_Figures = static_cast<int16_t>(r.value); break;
            }
        });
    // These three go through Typed, which applies no limits beyond those of the field's type.
    AddNotify(IDC_SS_THRESHOLD, EN_CHANGE, [this] { Typed(IDC_SS_THRESHOLD, &NoiseP().Threshold); });
    AddNotify(IDC_SS_MAX_RANGE, EN_CHANGE, [this] { Typed(IDC_SS_MAX_RANGE, &NoiseP().Max_Range); });
    AddNotify(IDC_SS_MIN_RANGE, EN_CHANGE, [this] { Typed(IDC_SS_MIN_RANGE, &NoiseP().Min_Range); });
    AddEmptyCommand(IDC_SS_LOAD);
    AddEmptyCommand(IDC_SS_SAVE);
    AddEmptyCommand(IDC_SS_ACTUALIZE);
}

// The lists are filled before SyncControls selects from them. No record is looked at here, so the
// channel buttons stay enabled.
bool NoiseSpectralSettingsDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    FillChoiceLists(*this);
    SyncControls();
    return true;
}

// Loads the controls from the noise set alone, with m_syncing raised for the same reason as in the
// FFT variant.
void NoiseSpectralSettingsDlg::SyncControls()
{
    const SpectralFilterParams& p = NoiseP();
    m_syncing = true;
    SyncAnalysisControls(*this, p);
    // Each group shows the button that sets the value it holds.
    const int rt = p.Filter_Precision == 3 ? IDC_SS_RT_NORMAL : p.Filter_Precision == 4 ? IDC_SS_RT_HIGH : IDC_SS_RT_LOW;
    for (int id : {IDC_SS_RT_TEST, IDC_SS_RT_LOW, IDC_SS_RT_NORMAL, IDC_SS_RT_HIGH, IDC_SS_RT_TEST1})
        CheckDlgButton(id, id == rt ? 1 : 0);
    const int v = p.Filter_Precision_Realtime;
    // Reverses case 4: a stored 8 marks High and 4 marks Normal. Low takes 3 and any unknown
    // value.
    const int prec = v == 10 ? IDC_SS_PREC_TEST : v == 4 ? IDC_SS_PREC_NORMAL : v == 8 ? IDC_SS_PREC_HIGH : IDC_SS_PREC_LOW;
    for (int id : {IDC_SS_PREC_TEST, IDC_SS_PREC_LOW, IDC_SS_PREC_NORMAL, IDC_SS_PREC_HIGH})
        CheckDlgButton(id, id == prec ? 1 : 0);
    CheckRadioButton(IDC_SS_MORPH_1, IDC_SS_MORPH_4, IDC_SS_MORPH_1 + std::clamp<int>(p.Morph_Mode, 1, 4) - 1);
    CheckRadioButton(IDC_SS_GRID_OFF, IDC_SS_GRID_ON, p.Gitter == 2 ? IDC_SS_GRID_ON : IDC_SS_GRID_OFF);
    for (int id : {IDC_SS_FIGURES_1, IDC_SS_FIGURES_2, IDC_SS_FIGURES_3})
        CheckDlgButton(id, 0);
    CheckDlgButton(p.Number_Figures == 1 ? IDC_SS_FIGURES_1 : p.Number_Figures == 2 ? IDC_SS_FIGURES_2 : IDC_SS_FIGURES_3, 1);
    m_syncing = false;
}

// Stores a typed number limited to what int16_t can hold, so the cast cannot wrap: 40000 stores
// 32767. The box is not corrected, and input that is not a number leaves the field unchanged.
void NoiseSpectralSettingsDlg::Typed(int id, int16_t* field)
{
    if (m_syncing)
        return;
    bool ok = false;
    const int v = GetDlgItemInt(id, &ok);
    if (ok)
        *field = static_cast<int16_t>(std::clamp(v, -32768, 32767));
}

// Same as cancelling, because the handlers have already stored every change.
void NoiseSpectralSettingsDlg::OnOK()
{
    OnCancel();
}

// Ends the dialog once. SettingsWindowOpen is cleared before the callback runs, so the callback
// already finds the window marked as closed; destroying the window comes last.
void NoiseSpectralSettingsDlg::OnCancel()
{
    if (m_done)
        return;
    m_done = true;
    NoiseRemovalSpectralParams.s.SettingsWindowOpen = 0;
    if (m_closed)
        m_closed();
    DestroyWindow();
}

// Frees the dialog through the event loop, so this one too must be created with new and not be
// deleted by its creator after closing.
void NoiseSpectralSettingsDlg::PostNcDestroy()
{
    deleteLater();
}
