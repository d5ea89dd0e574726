/*
 * Runs the modal noise reduction dialog: it builds the template in code, lets the user pick a wave
 * project as the noise sample, and keeps the reduction settings in the shared DenoiseSettings
 * record. The constructor wires the controls to handlers that write straight into that record and
 * then refresh the preset buttons, the relearn flag or the attenuation, whichever the change
 * affects. Opening closes a leftover preview and drops the learned profile before the list and
 * controls are filled. Preview and OK both resolve the chosen entry to a project through
 * SelectedNoise, and the runner reports success only if OK was pressed and a project was found.
 */
#include "spectral/ui/NoiseReductionDlg.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <strings.h>

#include <QAbstractSlider>
#include <QComboBox>
#include <QFileInfo>
#include <QScrollBar>

#include "effects/ui/EffectPresetFiles.h"
#include "effects/DynamicsPreset.h"
#include "effects/EffectLauncher.h"
#include "effects/EffectPreview.h"
#include "engine/play/PlayControl.h"
#include "engine/play/PlayCycle.h"
#include "platform/UiBridge.h"
#include "spectral/noise/NoiseReduction.h"
#include "store/FilePrim.h"
#include "store/Lists.h"
#include "store/Lookup.h"
#include "store/Messages.h"
#include "store/Paths.h"
#include "store/Projekt.h"
#include "store/ProjektClose.h"
#include "store/SystemBase.h"

namespace {

constexpr int IdsOldClip = 61398;          // "Altes Clip kann nicht geschlossen werden!"
constexpr int IdsPresetFilter = 204;       // "Effekt Dateien (*.eff)|*.eff|Alle Dateien (*.*)|*.*||"
constexpr int IdsNoNoiseSample = 207;      // "Es ist keine Rauschprobe selektiert!"
constexpr int IdsWrongFileFormat = 61270;  // "Falsches Datei-Format!"

// The captions contain umlauts, so the literals are decoded explicitly as UTF-8.
QString U(const char* s)
{
    return QString::fromUtf8(s);
}

// DS_GROUP starts a new group, and the items after it with flag 0 belong to it. The first radio
// button of resolution, precision, strength and presets must therefore keep the flag, or choosing
// in one set would clear a button in the set before it. The copy box carries it too, which ends
// the preset group.
DialogTemplate NoiseReductionTemplate()
{
    DialogTemplate t;
    t.id = IDD_NOISE_REDUCTION;
    t.caption = U("Noise Reduction");
    t.cx = 290;
    t.cy = 176;
    t.style = DLG_SYSMENU | DLG_CENTER;
    t.items = {
        {DlgControl::Label, -1, U("Noisesample:"), 6, 6, 60, 8, 0},
        {DlgControl::ComboDropList, IDC_DN_NOISE, QString(), 6, 16, 130, 80, DS_GROUP},
        {DlgControl::GroupBox, -1, U("Auflösung:"), 6, 34, 64, 48, 0},
        {DlgControl::RadioButton, IDC_DN_RES_LOW, U("Niedrig"), 12, 44, 54, 10, DS_GROUP},
        {DlgControl::RadioButton, IDC_DN_RES_MID, U("Mittel"), 12, 56, 54, 10, 0},
        {DlgControl::RadioButton, IDC_DN_RES_HIGH, U("Hoch"), 12, 68, 54, 10, 0},
        {DlgControl::GroupBox, -1, U("Präzision:"), 74, 34, 64, 48, 0},
        {DlgControl::RadioButton, IDC_DN_PREC_TEST, U("Test"), 80, 44, 54, 10, DS_GROUP},
        {DlgControl::RadioButton, IDC_DN_PREC_NORMAL, U("Normal"), 80, 56, 54, 10, 0},
        {DlgControl::RadioButton, IDC_DN_PREC_HIGH, U("Hoch"), 80, 68, 54, 10, 0},
        {DlgControl::GroupBox, -1, U("Ein- und Ausblenden:"), 6, 86, 132, 22, 0},
        {DlgControl::CheckBox, IDC_DN_FADE, U("Aktiv"), 12, 95, 60, 10, DS_GROUP},
        {DlgControl::GroupBox, -1, U("Dämpfung"), 144, 4, 80, 104, 0},
        {DlgControl::Edit, IDC_DN_ATTEN_EDIT, QString(), 150, 16, 44, 12, DS_GROUP},
        {DlgControl::Label, -1, U("Fein"), 198, 16, 20, 8, 0},
        {DlgControl::ScrollBarVert, IDC_DN_FINE, QString(), 202, 28, 10, 74, 0},
        {DlgControl::RadioButton, IDC_DN_STREN_LOW, U("Niedrig"), 150, 36, 48, 10, DS_GROUP},
        {DlgControl::RadioButton, IDC_DN_STREN_MID, U("Mittel"), 150, 48, 48, 10, 0},
        {DlgControl::RadioButton, IDC_DN_STREN_HIGH, U("Hoch"), 150, 60, 48, 10, 0},
        {DlgControl::GroupBox, -1, U("Presets"), 6, 112, 218, 58, 0},
        {DlgControl::RadioButton, IDC_DN_PRESET_TEST, U("Test"), 12, 122, 200, 10, DS_GROUP},
        {DlgControl::RadioButton, IDC_DN_PRESET_TONES, U("Störtöne"), 12, 134, 200, 10, 0},
        {DlgControl::RadioButton, IDC_DN_PRESET_WEAK, U("schwaches Breitbandrauschen"), 12, 146, 200, 10, 0},
        {DlgControl::RadioButton, IDC_DN_PRESET_MEDIUM, U("mittleres Breitbandrauschen"), 12, 158, 200, 10, 0},
        {DlgControl::CheckBox, IDC_DN_COPY, U("Kopie anleg."), 150, 84, 70, 10, DS_GROUP},
        {DlgControl::DefPushButton, IDOK, U("OK"), 230, 6, 54, 14, DS_GROUP},
        {DlgControl::PushButton, IDCANCEL, U("Abbruch"), 230, 24, 54, 14, 0},
        {DlgControl::PushButton, IDC_DN_PREVIEW, U("Vorschau"), 230, 48, 54, 14, 0},
        {DlgControl::PushButton, IDC_DN_LOAD, U("&Lade Setup..."), 230, 72, 54, 14, 0},
        {DlgControl::PushButton, IDC_DN_SAVE, U("&Speichere Setup..."), 230, 90, 54, 14, 0},
        {DlgControl::PushButton, 57670, U("&Hilfe"), 230, 156, 54, 14, 0},
        // The template carries these but never shows them.
        {DlgControl::Label, -1, U("NewLearn:"), 150, 98, 40, 8, DS_HIDDEN},
        {DlgControl::CheckBox, IDC_DN_RELEARN, U("On"), 190, 98, 30, 10, DS_HIDDEN},
    };
    return t;
}

bool AskPresetPath(std::string* path, FileDialogKind kind)
{
    return AskEffectPresetPath(path, kind, "*.eff", IdsPresetFilter);
}

// Maps the strength button to the strength value: 1 gives 2, 3 gives 9, and 2 or anything else
// gives 4. SyncControls treats unexpected values the same way and shows them as the middle button.
int16_t StrengthOf(int stren)
{
    return stren == 1 ? 2 : stren == 3 ? 9 : 4;
}

} // namespace

NoiseReductionDlg::NoiseReductionDlg(ProjektInfo* project, CWnd* parent)
    : CDialog(NoiseReductionTemplate(), parent), m_project(project)
{
    // Names the shared record, not a local copy, so the handlers that capture it by reference stay
    // valid after the constructor returns.
    DenoiseSettingsRecord& d = DenoiseSettings;
    AddNotify(IDC_DN_NOISE, CBN_SELCHANGE, [this] {
        QComboBox* list = GetComboBox(IDC_DN_NOISE);
        DenoiseSettings.Selection = list ? list->currentIndex() : 0;
        // The flag is only raised here. Going back to the earlier entry does not lower it; that
        // happens after a newly computed preview or at the next opening.
        if (DenoiseSettings.Selection != DenoiseSettings.LastSelection)
            DenoiseSettings.SelectionChanged = 1;
        UpdateRelearnCheck();
    });
    const int resIds[3] = {IDC_DN_RES_LOW, IDC_DN_RES_MID, IDC_DN_RES_HIGH};
    for (int i = 0; i < 3; ++i)
        AddCommand(resIds[i], [this, i, &d] {
            // Resolution counts from 1 (1 low, 2 middle, 3 high) while precision below counts from
            // 0. The size N depends on the resolution and must be set together with it.
            d.Res = static_cast<int16_t>(i + 1);
            d.N = DenoiseSizeOfRes(i + 1);
            UpdatePresetState();
            UpdateRelearnCheck();
        });
    const int precIds[3] = {IDC_DN_PREC_TEST, IDC_DN_PREC_NORMAL, IDC_DN_PREC_HIGH};
    for (int i = 0; i < 3; ++i)
        AddCommand(precIds[i], [this, i, &d] {
            d.Precision = static_cast<int16_t>(i);
            UpdatePresetState();
            UpdateRelearnCheck();
        });
    AddCommand(IDC_DN_FADE, [this, &d] {
        d.FadeIn = IsDlgButtonChecked(IDC_DN_FADE) ? 1 : 0;
        UpdatePresetState();
        UpdateRelearnCheck();
    });
    const int strenIds[3] = {IDC_DN_STREN_LOW, IDC_DN_STREN_MID, IDC_DN_STREN_HIGH};
    for (int i = 0; i < 3; ++i)
        AddCommand(strenIds[i], [this, i, &d] {
            // Stren is the button and Strength the value derived from it, so both change together:
            // the third button stores 3 and 9. Unlike resolution, precision and fade, a change
            // here does not refresh the relearn flag.
            d.Stren = static_cast<int16_t>(i + 1);
            d.Strength = StrengthOf(i + 1);
            UpdatePresetState();
            ShowAttenuation();
        });
    // Relies on the four preset ids being consecutive and in button order: button 3 is
    // IDC_DN_PRESET_TEST + 2.
    for (int b = 1; b <= 4; ++b)
        AddCommand(IDC_DN_PRESET_TEST + b - 1, [this, b] { PresetButton(b); });
    AddCommand(IDC_DN_RELEARN, [this, &d] {
        d.Relearn = IsDlgButtonChecked(IDC_DN_RELEARN) ? 1 : 0;
        UpdateRelearnCheck();
    });
    AddNotify(IDC_DN_ATTEN_EDIT, EN_CHANGE, [this] {
        // ShowAttenuation writes to this field itself; without the guard its own text would be
        // handled as typing.
        if (m_syncing)
            return;
        // Text that is not a number, such as an empty field during editing, leaves the last good
        // value in m_typed.
        bool ok = false;
        const double v = GetDlgItemText(IDC_DN_ATTEN_EDIT).left(10).toDouble(&ok);
        if (ok)
            m_typed = v;
        if (QScrollBar* s = GetScrollBar(IDC_DN_FINE)) {
            // The signal blocker keeps this programmatic move from being reported as a scroll by
            // the user.
            const QSignalBlocker quiet(s);
            s->setValue(40 - std::clamp(static_cast<int>(m_fine) + 20, 0, 40));
        }
        UpdatePresetState();
    });
    AddCommand(IDC_DN_PREVIEW, [this] { Preview(); });
    AddCommand(IDC_DN_LOAD, [this] {
        std::string path;
        if (AskPresetPath(&path, FileDialogOpen))
            LoadPreset(path.c_str());
    });
    AddCommand(IDC_DN_SAVE, [this] {
        std::string path;
        if (AskPresetPath(&path, FileDialogSave))
            SavePreset(path.c_str());
    });
    AddEmptyCommand(57670);  // no help system to open
}

// The copy box is exchanged in both directions, the attenuation only when reading the dialog,
// because ShowAttenuation fills that field. A value outside 0 to 40 makes UpdateData fail, and
// OnOK then leaves the dialog open.
void NoiseReductionDlg::DoDataExchange(CDataExchange* dx)
{
    DDX_Check(dx, IDC_DN_COPY, m_copy);
    if (dx->m_bSaveAndValidate) {
        DDX_Text(dx, IDC_DN_ATTEN_EDIT, m_typed);
        DDV_MinMaxDouble(dx, m_typed, 0.0, 40.0);
    }
}

bool NoiseReductionDlg::OnInitDialog()
{
    // Must come before the base class call, whose initial data exchange puts m_copy into the check
    // box.
    m_copy = (EffectCopyOptions & kNoiseReductionCopyBit) ? 1 : 0;
    CDialog::OnInitDialog();
    if (QScrollBar* s = GetScrollBar(IDC_DN_FINE)) {
        s->setRange(0, 40);
        s->setSingleStep(1);
        s->setPageStep(10);
    }
    if (ProjektInfo* preview = FindPreviewProjekt()) {
        CloseProjekt(preview);
        // The second lookup tells whether closing worked. If the preview is still there, the
        // dialog opens with the list and controls filled, but the defaults and the resets below
        // are skipped.
        if (FindPreviewProjekt()) {
            MsgBoxId(IdsOldClip, MB_OK);
            FillNoiseList();
            SyncControls();
            return true;
        }
    }
    DenoiseSettingsRecord& d = DenoiseSettings;
    if (d.FirstUse)
        SetDenoiseFirstUseDefaults();
    // These resets precede UpdateRelearnCheck so that the relearn flag is worked out from the
    // cleared state, with no profile, an empty last name and -1 as the last size.
    d.SelectionChanged = 0;
    d.OkFlag = 0;
    FreeReductionProfile();
    d.LastName[0] = '\0';
    d.LastN = -1;
    UpdateRelearnCheck();
    d.FirstUse = 0;
    FillNoiseList();
    SyncControls();
    return true;
}

// Entry 0 is the sample chosen last time, or a single blank if it is gone or is the project being
// edited. The other wave projects follow, leaving out the edited one and the one already on top.
// Signals are blocked, so refilling does not count as a change of selection.
void NoiseReductionDlg::FillNoiseList()
{
    QComboBox* list = GetComboBox(IDC_DN_NOISE);
    if (!list)
        return;
    const QSignalBlocker quiet(list);
    list->clear();
    ProjektInfo* pre = FindProjektByName(DenoiseSettings.PreselectedName, LOOKUP_WAVE);
    if (pre == m_project)
        pre = nullptr;
    list->addItem(pre ? QString::fromUtf8(pre->pi_Name) : U(" "));
    if (SysBase)
        for (ProjektInfo* p : ListItems<ProjektInfo>(SysBase->sb_Projekts))
            if (IsWave(p) && p != m_project && p != pre)
                list->addItem(QString::fromUtf8(p->pi_Name));
    list->setCurrentIndex(0);
    DenoiseSettings.Selection = 0;
}

// Writes the current attenuation into the field with m_syncing set, so that the change handler
// ignores it. m_typed takes the value directly rather than the text rounded to six decimals.
void NoiseReductionDlg::ShowAttenuation()
{
    m_syncing = true;
    SetDlgItemText(IDC_DN_ATTEN_EDIT, QString::asprintf("%f", static_cast<double>(DenoiseAttenuation())));
    m_syncing = false;
    m_typed = DenoiseAttenuation();
}

// Looks for the preset that equals the current settings including the fine value. States 1 to 4
// light the matching button; any other result clears all four, which is how individual settings
// appear.
void NoiseReductionDlg::UpdatePresetState()
{
    DenoiseSettings.PresetState = MatchingDenoisePreset(m_fine);
    const int ids[4] = {IDC_DN_PRESET_TEST, IDC_DN_PRESET_TONES, IDC_DN_PRESET_WEAK, IDC_DN_PRESET_MEDIUM};
    for (int i = 0; i < 4; ++i)
        CheckDlgButton(ids[i], DenoiseSettings.PresetState == i + 1 ? 1 : 0);
}

// The flag is recomputed first and shown afterwards, so the box reflects the result and not merely
// the last click.
void NoiseReductionDlg::UpdateRelearnCheck()
{
    UpdateRelearnFlag();
    CheckDlgButton(IDC_DN_RELEARN, DenoiseSettings.Relearn ? 1 : 0);
}

// Brings the controls in line with the record and m_fine. Whoever changes several settings at
// once, as the presets do, must call it afterwards; m_fine has to be up to date by then, since the
// bar and the preset match both use it.
void NoiseReductionDlg::SyncControls()
{
    const DenoiseSettingsRecord& d = DenoiseSettings;
    if (QScrollBar* s = GetScrollBar(IDC_DN_FINE)) {
        const QSignalBlocker quiet(s);
        // The bar is inverted: the top is 40.
        s->setValue(40 - std::clamp(static_cast<int>(m_fine) + 20, 0, 40));
    }
    CheckDlgButton(IDC_DN_FADE, d.FadeIn ? 1 : 0);
    // The precision's ids are not in one run: each button is set on its own.
    CheckDlgButton(IDC_DN_PREC_TEST, d.Precision == 0 ? 1 : 0);
    CheckDlgButton(IDC_DN_PREC_NORMAL, d.Precision == 1 ? 1 : 0);
    CheckDlgButton(IDC_DN_PREC_HIGH, d.Precision == 2 ? 1 : 0);
    UpdatePresetState();
    CheckDlgButton(IDC_DN_RES_LOW, d.Res == 1 ? 1 : 0);
    CheckDlgButton(IDC_DN_RES_MID, d.Res == 2 ? 1 : 0);
    CheckDlgButton(IDC_DN_RES_HIGH, d.Res == 3 ? 1 : 0);
    CheckRadioButton(IDC_DN_STREN_LOW, IDC_DN_STREN_HIGH,
                     d.Stren == 1 ? IDC_DN_STREN_LOW : d.Stren == 3 ? IDC_DN_STREN_HIGH : IDC_DN_STREN_MID);
    UpdateRelearnCheck();
    ShowAttenuation();
}

// Turns a scroll of the fine bar into a fine value from -20 to 20; other bars are ignored. With
// the bar at 10, one line up gives 9, position 31 and a fine value of 11, so moving up raises it.
void NoiseReductionDlg::OnVScroll(int code, int pos, QAbstractSlider* bar)
{
    QScrollBar* s = GetScrollBar(IDC_DN_FINE);
    if (!s || bar != static_cast<QAbstractSlider*>(s))
        return;
    int v = s->value();
    switch (code) {
    case SB_LINEUP: v -= 1; break;
    case SB_LINEDOWN: v += 1; break;
    case SB_PAGEUP: v -= 10; break;
    case SB_PAGEDOWN: v += 10; break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK: v = pos; break;
    default: break;
    }
    v = std::clamp(v, 0, 40);
    {
        const QSignalBlocker quiet(s);
        s->setValue(v);
    }
    // Inverted: the position counts from the bottom.
    const int position = 40 - v;
    m_fine = position - 20;
    DenoiseSettings.StrengthFine = static_cast<int16_t>(m_fine);
    ShowAttenuation();
    UpdatePresetState();
}

// A preset button implies a fine value of 0, which puts the bar in the middle at 20. It is cleared
// before the controls are synchronised, or the old offset would enter the preset match.
void NoiseReductionDlg::PresetButton(int button)
{
    ApplyDenoisePresetButton(button);
    m_fine = 0.0;
    ShowAttenuation();
    SyncControls();
}

// Resolves the list's text, not its index, to a wave project. A blank entry returns null, with a
// message if asked for, and leaves the remembered names alone. Otherwise the name is stored, so
// that the next opening offers it first; the lookup uses the full text even if the record had to
// shorten it.
ProjektInfo* NoiseReductionDlg::SelectedNoise(bool message)
{
    QComboBox* list = GetComboBox(IDC_DN_NOISE);
    const std::string text = list ? list->currentText().toStdString() : std::string();
    if (text.empty() || text == " ") {
        if (message)
            MsgBoxId(IdsNoNoiseSample, MB_OK);
        return nullptr;
    }
    DenoiseSettingsRecord& d = DenoiseSettings;
    std::snprintf(d.PreselectedName, sizeof d.PreselectedName, "%s", text.c_str());
    std::snprintf(d.CurrentName, sizeof d.CurrentName, "%s", text.c_str());
    return FindProjektByName(text.c_str(), LOOKUP_WAVE);
}

void NoiseReductionDlg::Preview()
{
    DenoiseSettingsRecord& d = DenoiseSettings;
    // The existing preview is replayed only if all six settings equal those of the last preview,
    // the selection has not changed and the preview project still exists. Moving the fine bar by
    // one step is enough to compute it again.
    const bool same = d.Strength == d.PrevStrength && d.Precision == d.PrevPrecision &&
                      d.StrengthFine == d.PrevStrengthFine && d.Stren == d.PrevStren && d.Res == d.PrevRes &&
                      d.FadeIn == d.PrevFadeIn && !d.SelectionChanged && FindPreviewProjekt();
    if (same) {
        PlayPreview();
    } else {
        ProjektInfo* noise = SelectedNoise(true);
        // Returning here skips the bookkeeping below, so the settings do not count as previewed.
        if (!noise)
            return;
        m_noise = noise;
        PreviewFunction(m_project, EFFECT_NOISE_REDUCTION, nullptr);
        d.SelectionChanged = 0;
        UpdateRelearnCheck();
    }
    d.PrevStrength = d.Strength;
    d.PrevPrecision = d.Precision;
    d.PrevStrengthFine = d.StrengthFine;
    d.PrevStren = d.Stren;
    d.PrevRes = d.Res;
    d.PrevFadeIn = d.FadeIn;
}

void NoiseReductionDlg::LoadPreset(const char* path)
{
    DenoisePreset preset{};
    // A file that cannot be read as a preset leaves settings and controls as they were.
    if (!ReadDenoisePreset(path, &preset)) {
        MsgBoxId(IdsWrongFileFormat, MB_OK);
        return;
    }
    ApplyDenoisePreset(preset);
    // Taken from the record after the preset is applied and before SyncControls, which draws the
    // bar from m_fine.
    m_fine = DenoiseSettings.StrengthFine;
    SyncControls();
}

void NoiseReductionDlg::SavePreset(const char* path)
{
    std::string p = path;
    // The extension is added only when the name has none: "hum" becomes "hum.eff", while "hum.txt"
    // is kept.
    if (QFileInfo(QString::fromStdString(p)).suffix().isEmpty())
        p += ".eff";
    if (!WriteDenoisePreset(p.c_str(), CurrentDenoisePreset()))
        ShowFileMessage(IdsFileOpenFailed, p.c_str());
}

void NoiseReductionDlg::OnOK()
{
    // Validation comes first: on failure nothing below has happened and the dialog stays open.
    if (!UpdateData(true))
        return;
    DenoiseSettings.OkFlag = 1;
    // With the blank entry this shows the message and gives null, yet the dialog still ends with
    // IDOK; the runner turns that into 0.
    m_noise = SelectedNoise(true);
    UpdateRelearnCheck();
    SetEffectCopyBit(kNoiseReductionCopyBit, m_copy != 0);
    EndDialog(IDOK);
}

// Drops the learned profile but does not restore the settings: the handlers have already written
// them to the shared record, where the next opening finds them.
void NoiseReductionDlg::OnCancel()
{
    UpdateRelearnCheck();
    FreeReductionProfile();
    GetUiBridge().WaitForEscapeRelease();
    EndDialog(IDCANCEL);
}

int RunNoiseReductionDlg(ProjektInfo* project, PlayListEntry*)
{
    NoiseReductionDlg dlg(project);
    if (dlg.DoModal() != IDOK)
        return 0;
    // The blank entry leaves no noise project: the launcher does not run the effect.
    return dlg.NoiseProject() ? 1 : 0;
}
