/*
 * Lets the user set a compressor, gate and distortion, either for an effect on a wave project or
 * for a mixer section with an optional partner. Both uses work on the one global record
 * gDynamicsParams: buttons, fields, bars and presets change it, ShowAll writes it to the controls,
 * and UpdateDynamicsControls copies it on into the section if there is one. A section therefore
 * follows the changes while the dialog is open, and EditMixerDynamics has to put the old values
 * back on Cancel. The distortion curve is a table derived from level and threshold, so it must be
 * freed or rebuilt when these change. Static members carry accepted values and the preset choice
 * from one opening to the next.
 */
#include "effects/ui/DynamicsDlg.h"

#include "edit/ObjectPositions.h"
#include "effects/Distortion.h"
#include "effects/DynamicsEffect.h"
#include "effects/DynamicsPreset.h"
#include "effects/EffectLauncher.h"
#include "effects/SampleBlocks.h"
#include "effects/SliderLaws.h"
#include "effects/ThresholdLines.h"
#include "effects/ui/EffectDialogHelp.h"
#include "engine/kernels/Dynamics.h"
#include "engine/mix/LevelFeed.h"
#include "engine/play/PlayControl.h"
#include "engine/play/PlayCycle.h"
#include "engine/play/Units.h"
#include "platform/StringTable.h"
#include "platform/UiBridge.h"
#include "store/FileErrors.h"
#include "store/FilePrim.h"
#include "store/Lists.h"
#include "store/MixTypes.h"
#include "store/Paths.h"
#include "store/PlayList.h"
#include "store/Projekt.h"
#include "store/SampleInfo.h"

#include <QAbstractSlider>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>

#include <cmath>
#include <cstdio>
#include <cstring>

// Values of the last OK without a section, or the defaults before that. The unsaved entry of the
// preset list brings them back.
DynamicsParams CCompressorDialog::s_LastOk;
// Values the mixer section had when the dialog opened; the mixer entry of the preset list returns
// to them.
DynamicsParams CCompressorDialog::s_SectionValues;
// What the last preset load gave. OnOK compares the record with it to tell whether the values
// differ from the preset.
DynamicsParams CCompressorDialog::s_LastLoaded;
bool CCompressorDialog::s_FirstTime = true;
// Starts true, so the first showing selects the unsaved entry and keeps the record's values
// instead of loading a preset over them.
bool CCompressorDialog::s_Unsaved = true;
// A position in the preset list, not a name. 0 is the unsaved entry; ApplyPreset also stores 0 for
// the mixer and other-folder entries.
int CCompressorDialog::s_PresetIndex = 0;
std::string CCompressorDialog::s_OtherPresetPath;
int32_t CCompressorDialog::s_DialogOpen = 0;
// The dialog that ran ShowAll last; the destructor clears the open mark only if it is still the
// owner.
CCompressorDialog* CCompressorDialog::s_DisplayOwner = nullptr;

namespace {

constexpr int IdsPresetTitle = 203;       // "Name für Effekt-Setup-Datei..."
constexpr int IdsPresetFilter = 218;      // "Preset für Dynamik-Sektion-Parameter(*.dyn)|..."
constexpr int IdsOtherFolderEntry = 149;  // "Preset aus einem anderen Verzeichnis ..."
constexpr int IdsDeletePreset = 61437;    // "Dieses Preset wird gelöscht. Sind Sie sicher?"
constexpr int IdsUse = 61362;             // "Verwenden"
constexpr int IdsCancel = 61368;          // "Abbruch"
constexpr int IdsUnsavedEntry = 65420;    // "Ungespeicherte Parameter  (Offline Editing) "
constexpr int IdsMixerEntry = 65421;      // "Parameter vom Mixer oder vom Objekt-Editor "
constexpr unsigned kLevelTimer = 1;
constexpr unsigned kLevelTimerMs = 100;

// Returns a reference to the global, so handlers change the record in place and OK has no private
// copy to carry back.
DynamicsParams& P()
{
    return gDynamicsParams;
}

QString Res(int id)
{
    return QString::fromUtf8(GetResString(id));
}

// The whole parameter set each type button sets.
struct TypeSet {
    float threshold, ratio;
    int16_t gate;
    float attack, release;
    int32_t distortion;
};
// Indexed by type 1 to 7; entry 0 only fills the gap. Type 4, for example, sets threshold 0, ratio
// 1, a gate at -40 dB and 50 ms for both attack and release.
constexpr TypeSet kTypeSets[8] = {
    {},
    {-6.0f, 2.0f, -100, 20.0f, 100.0f, 0},
    {-10.0f, 4.0f, -100, 20.0f, 100.0f, 0},
    {-0.2f, 10.0f, -100, 2.0f, 6.0f, 0},
    {0.0f, 1.0f, -40, 50.0f, 50.0f, 0},
    {-12.0f, 100.0f, -100, 20.0f, 100.0f, 0},
    {0.0f, 1.0f, -100, 50.0f, 50.0f, 50},
    {-20.0f, 2.0f, -100, 20.0f, 100.0f, 0},
};

// These are the values of row 1 in kTypeSets plus the distortion threshold of -20 that SetType
// sets, so the two places have to be kept in step.
void FirstTimeDefaults(DynamicsParams& p)
{
    p.dp_Type = DYN_COMP_MAX;
    p.dp_Threshold = -6.0f;
    p.dp_Ratio = 2.0f;
    p.dp_Gate = -100;
    p.dp_Attack = 20.0f;
    p.dp_Release = 100.0f;
    p.dp_DistLevel = 0;
    p.dp_DistThreshold = -20;
}

// Carries plain values only. The curve, the meter flag and the running state are not touched, so
// callers rebuild the curve and call UpdateDynamicsState afterwards.
void ToSection(DynamicsSection& s, const DynamicsParams& p)
{
    s.ds_Attack = p.dp_Attack;
    s.ds_Release = p.dp_Release;
    s.ds_Thres = p.dp_Threshold;
    s.ds_Ratio = p.dp_Ratio;
    s.ds_Gate = static_cast<float>(p.dp_Gate);
    s.ds_Distortion = p.dp_DistLevel;
    s.ds_DistDB = p.dp_DistThreshold;
    s.ds_Typ = p.dp_Type;
}

void FromSection(DynamicsParams& p, const DynamicsSection& s)
{
    p.dp_Threshold = s.ds_Thres;
    p.dp_Ratio = s.ds_Ratio;
    p.dp_Attack = s.ds_Attack;
    p.dp_Release = s.ds_Release;
    // The record holds whole dB, so a section gate of -40.5 arrives as -40 and goes back as -40
    // with the next ToSection.
    p.dp_Gate = static_cast<int16_t>(s.ds_Gate);
    p.dp_DistLevel = s.ds_Distortion;
    p.dp_DistThreshold = s.ds_DistDB;
    p.dp_Type = static_cast<int16_t>(s.ds_Typ);
}

// A section's own curve follows its distortion values; the partner gets its own copy, so two
// sections never share (and free) one curve.
void RebuildSectionCurve(DynamicsSection& s)
{
    // The old curve goes in and the returned pointer replaces it, so a copy of the pointer taken
    // before this call may no longer be valid.
    s.ds_DistCurve = BuildSectionCompressorCurve(s.ds_Distortion, s.ds_DistDB, s.ds_DistCurve);
}

} // namespace

// Controls marked DS_HIDDEN are not visible but have to stay in the list, because CheckTypeButton,
// FillPresetList and OnOK still address them by id.
DialogTemplate DynamicsDlgTemplate()
{
    DialogTemplate t;
    t.id = IDD_DYNAMICS;
    t.caption = QString::fromUtf8("Kompressor / Gate / Distortion");
    t.cx = 330;
    t.cy = 200;
    t.style = DLG_SYSMENU | DLG_CENTER;
    // One column is a caption, an edit field and a vertical bar. The bar is 10 wide and starts at
    // x + 12, which centres it under the 34 units of the field.
    auto column = [&t](int x, const char* label, int edit, int bar) {
        t.items.push_back({DlgControl::LabelCenter, -1, QString::fromUtf8(label), x, 14, 34, 8, 0});
        t.items.push_back({DlgControl::Edit, edit, QString(), x, 24, 34, 12, DS_GROUP});
        t.items.push_back({DlgControl::ScrollBarVert, bar, QString(), x + 12, 40, 10, 110, 0});
    };
    t.items.push_back({DlgControl::GroupBox, 275, QString::fromUtf8("Kompressor / Expander"), 4, 2, 84, 180, 0});
    column(8, "Ratio", IDC_DYN_RATIO, IDC_DYN_RATIO_BAR);
    column(48, "Thresh. dB", IDC_DYN_THRESHOLD, IDC_DYN_THRESHOLD_BAR);
    t.items.push_back({DlgControl::PushButton, IDC_DYN_LINEAR, QString::fromUtf8("Linear"), 8, 156, 34, 13, 0});
    t.items.push_back({DlgControl::GroupBox, 270, QString::fromUtf8("Hüllkurve"), 92, 2, 84, 180, 0});
    column(96, "Attack ms", IDC_DYN_ATTACK, IDC_DYN_ATTACK_BAR);
    column(136, "Release ms", IDC_DYN_RELEASE, IDC_DYN_RELEASE_BAR);
    t.items.push_back({DlgControl::GroupBox, 278, QString::fromUtf8("Gate"), 180, 2, 44, 180, 0});
    column(184, "Level dB", IDC_DYN_GATE, IDC_DYN_GATE_BAR);
    t.items.push_back({DlgControl::GroupBox, -1, QString::fromUtf8("Distortion"), 228, 2, 44, 180, 0});
    column(232, "Level %", IDC_DYN_DIST, IDC_DYN_DIST_BAR);
    t.items.insert(t.items.end(), {
        {DlgControl::Label, -1, QString::fromUtf8("Thres."), 232, 154, 34, 8, 0},
        {DlgControl::Edit, IDC_DYN_DIST_THRESHOLD, QString(), 232, 164, 34, 12, DS_GROUP},
        {DlgControl::PushButton, IDC_DYN_DIST_RESET, QString::fromUtf8("Reset"), 232, 184, 34, 13, 0},
        {DlgControl::DefPushButton, IDOK, QString::fromUtf8("OK"), 278, 6, 48, 14, DS_GROUP},
        {DlgControl::PushButton, IDCANCEL, QString::fromUtf8("Abbruch"), 278, 24, 48, 14, 0},
        {DlgControl::PushButton, IDC_DYN_TEST, QString::fromUtf8("&Test"), 278, 42, 48, 14, 0},
        {DlgControl::CheckBox, IDC_DYN_BYPASS, QString::fromUtf8("Bypass"), 278, 62, 48, 10, 0},
        {DlgControl::PushButton, IDC_DYN_HELP, QString::fromUtf8("&Hilfe"), 278, 168, 48, 14, DS_DISABLED},
        {DlgControl::CheckBox, IDC_DYN_COPY, QString::fromUtf8("Erz. Kopie"), 278, 76, 48, 10, DS_HIDDEN},
        {DlgControl::GroupBox, -1, QString::fromUtf8("Modus"), 278, 90, 48, 10, DS_HIDDEN},
        {DlgControl::RadioButton, kDynTypeButtons[1], QString::fromUtf8("&Comp. Max."), 278, 90, 48, 8, DS_HIDDEN | DS_GROUP},
        {DlgControl::RadioButton, kDynTypeButtons[2], QString::fromUtf8("&Expander"), 278, 90, 48, 8, DS_HIDDEN},
        {DlgControl::RadioButton, kDynTypeButtons[3], QString::fromUtf8("&Limiter"), 278, 90, 48, 8, DS_HIDDEN},
        {DlgControl::RadioButton, kDynTypeButtons[4], QString::fromUtf8("&Gate"), 278, 90, 48, 8, DS_HIDDEN},
        {DlgControl::RadioButton, kDynTypeButtons[5], QString::fromUtf8("&Limiter 100"), 278, 90, 48, 8, DS_HIDDEN},
        {DlgControl::RadioButton, kDynTypeButtons[6], QString::fromUtf8("&Distortion"), 278, 90, 48, 8, DS_HIDDEN},
        {DlgControl::RadioButton, kDynTypeButtons[7], QString::fromUtf8("&Compressor"), 278, 90, 48, 8, DS_HIDDEN},
        {DlgControl::PushButton, IDC_DYN_LOAD, QString::fromUtf8("&Laden"), 278, 100, 48, 8, DS_HIDDEN},
        {DlgControl::PushButton, IDC_DYN_SAVE, QString::fromUtf8("&Speich."), 278, 100, 48, 8, DS_HIDDEN},
        {DlgControl::ComboDropList, IDC_DYN_PRESETS, QString(), 278, 100, 48, 60, DS_HIDDEN},
        {DlgControl::PushButton, IDC_DYN_DELETE, QString::fromUtf8("Löschen"), 278, 100, 48, 8, DS_HIDDEN},
        {DlgControl::GroupBox, 508, QString::fromUtf8("Compressor Graph (dB In/ dB Out)"), 278, 100, 48, 8, DS_HIDDEN},
        {DlgControl::PushButton, IDC_DYN_GRAPH_RESET, QString::fromUtf8("Reset"), 278, 100, 48, 8, DS_HIDDEN},
        {DlgControl::Label, -1, QString::fromUtf8("In"), 278, 112, 20, 8, 0},
        {DlgControl::Label, IDC_DYN_LEVEL_IN, QString(), 292, 112, 36, 8, 0},
        {DlgControl::Label, -1, QString::fromUtf8("Out"), 278, 124, 20, 8, 0},
        {DlgControl::Label, IDC_DYN_LEVEL_OUT, QString(), 292, 124, 36, 8, 0},
        {DlgControl::Label, -1, QString::fromUtf8("Gain"), 278, 136, 20, 8, 0},
        {DlgControl::Label, IDC_DYN_LEVEL_GAIN, QString(), 292, 136, 36, 8, 0},
    });
    return t;
}

// A partner without a section is dropped, so a set m_pPartner means that m_pSection is set too.
CCompressorDialog::CCompressorDialog(ProjektInfo* project, DynamicsSection* section, DynamicsSection* partner,
                                     CWnd* parent)
    : CDialog(DynamicsDlgTemplate(), parent), m_pProjekt(project), m_pSection(section),
      m_pPartner(section ? partner : nullptr)
{
    // A field is taken over when it loses the focus, not at each key, so a half-typed number is
    // not clamped while the user is still typing.
    for (int id : {IDC_DYN_THRESHOLD, IDC_DYN_RATIO, IDC_DYN_GATE, IDC_DYN_ATTACK, IDC_DYN_RELEASE, IDC_DYN_DIST,
                   IDC_DYN_DIST_THRESHOLD})
        AddNotify(id, EN_KILLFOCUS, [this, id] { EditDone(id); });
    for (int type = 1; type <= 7; ++type)
        AddCommand(kDynTypeButtons[type], [this, type] { SetType(type); });
    AddCommand(IDC_DYN_LINEAR, [this] {
        P().dp_Ratio = 1.0f;
        ShowAll();
    });
    // With the level at 0, the ShowAll at the end builds no new table, so the record is left
    // without a curve.
    AddCommand(IDC_DYN_DIST_RESET, [this] {
        P().dp_DistLevel = 0;
        P().dp_DistThreshold = -20;
        FreeCompressorCurve(&P());
        ShowAll();
    });
    AddCommand(IDC_DYN_BYPASS, [this] { P().dp_Bypass = IsDlgButtonChecked(IDC_DYN_BYPASS) ? 1 : 0; });
    // Puts the input and output readings back to the -100 that OnInitDialog starts with; the gain
    // reading stays.
    AddCommand(IDC_DYN_GRAPH_RESET, [this] {
        P().dp_InputDisplay.ld_Level = -100.0f;
        P().dp_OutputDisplay.ld_Level = -100.0f;
        UpdateLevelDisplays();
    });
    AddCommand(IDC_DYN_TEST, [this] { Test(); });
    AddNotify(IDC_DYN_PRESETS, CBN_SELCHANGE, [this] { ApplyPreset(); });
    AddCommand(IDC_DYN_LOAD, [this] { LoadPresetButton(); });
    AddCommand(IDC_DYN_SAVE, [this] { SavePresetButton(); });
    AddCommand(IDC_DYN_DELETE, [this] { DeletePreset(); });
}

CCompressorDialog::~CCompressorDialog()
{
    // The mixer stops measuring for the section once nobody shows it.
    if (m_pSection)
        m_pSection->ds_MeterFlag = m_MeterFlagBefore[0];
    if (m_pPartner)
        m_pPartner->ds_MeterFlag = m_MeterFlagBefore[1];
    // The feed names its section by pointer. Both slots are emptied so that a later dialog on the
    // same section does not take an old report for a new one.
    if (MixLevelFeed.lf_DynamicsSection == m_pSection || MixLevelFeed.lf_LookaheadSection == m_pSection) {
        MixLevelFeed.lf_DynamicsSection = nullptr;
        MixLevelFeed.lf_LookaheadSection = nullptr;
    }
    // If another dialog has run ShowAll since, the marks belong to that one and must stay.
    if (s_DisplayOwner == this) {
        s_DisplayOwner = nullptr;
        s_DialogOpen = 0;
    }
}

bool CCompressorDialog::OnInitDialog()
{
    P().dp_InputDisplay = {1, 1, -100.0f};
    P().dp_OutputDisplay = {2, 1, -100.0f};
    P().dp_GainDisplay = {3, 1, -100.0f};
    // Runs once per program run. With a section the record already holds the section's values from
    // EditMixerDynamics, so the defaults go only to s_LastOk.
    if (s_FirstTime) {
        FirstTimeDefaults(s_LastOk);
        if (!m_pSection)
            FirstTimeDefaults(P());
        s_FirstTime = false;
    }
    // Taken before any control or preset can change the record, because the mixer entry has to
    // return to exactly these values.
    if (m_pSection)
        CopyDynamicsValues(s_SectionValues, P());
    CheckDlgButton(IDC_DYN_COPY, m_MakeCopy ? 1 : 0);
    CheckDlgButton(IDC_DYN_BYPASS, P().dp_Bypass ? 1 : 0);
    CheckTypeButton();
    if (m_pSection) {
        // The section's kernel leaves the gain it applied for this dialog (engine/mix/LevelFeed.h).
        m_MeterFlagBefore[0] = m_pSection->ds_MeterFlag;
        m_MeterFlagBefore[1] = m_pPartner ? m_pPartner->ds_MeterFlag : 0;
        // Set only after both old flags are saved, since the destructor puts the saved ones back.
        m_pSection->ds_MeterFlag = 1;
        // A report left from before the dialog would show as a current gain, so both slots start
        // empty.
        MixLevelFeed.lf_DynamicsSection = nullptr;
        MixLevelFeed.lf_LookaheadSection = nullptr;
    }
    // With a section this already writes to the mixer: through UpdateDynamicsControls the partner
    // takes over the section's values as soon as the dialog opens.
    ShowAll();
    SetTimer(kLevelTimer, kLevelTimerMs);
    return true;
}

void CCompressorDialog::OnTimer(unsigned id)
{
    if (id == kLevelTimer)
        UpdateLevelDisplays();
    else
        CDialog::OnTimer(id);
}

void CCompressorDialog::UpdateLevelDisplays()
{
    if (m_pSection) {
        // A look-ahead kernel (limiter, multiband band) reports over its look-ahead stretch,
        // the others over their detection blocks; the later report wins.
        if (MixLevelFeed.lf_LookaheadSection == m_pSection) {
            SetLevelDisplay(&P().dp_GainDisplay, PeakDb(MixLevelFeed.lf_LookaheadGain, 1.0));
            // Clearing the pointer marks the report as read, so a timer tick without a new report
            // does not set the gain again.
            MixLevelFeed.lf_LookaheadSection = nullptr;
        }
        if (MixLevelFeed.lf_DynamicsSection == m_pSection) {
            SetLevelDisplay(&P().dp_GainDisplay, PeakDb(MixLevelFeed.lf_DynamicsGain, 1.0));
            MixLevelFeed.lf_DynamicsSection = nullptr;
        }
    }
    const std::pair<int, const LevelDisplay*> displays[] = {
        {IDC_DYN_LEVEL_IN, &P().dp_InputDisplay},
        {IDC_DYN_LEVEL_OUT, &P().dp_OutputDisplay},
        {IDC_DYN_LEVEL_GAIN, &P().dp_GainDisplay},
    };
    for (const auto& [id, display] : displays)
        SetDlgItemText(id, QString::fromStdString(LevelDisplayText(display->ld_Level)));
}

// FillPresetList has to run while s_Unsaved still has its old value, because it decides by it
// whether to load the remembered preset. The flag is cleared afterwards and only OnOK computes it
// anew, so after a Cancel the next showing may apply the remembered entry again.
void CCompressorDialog::showEvent(QShowEvent* event)
{
    CDialog::showEvent(event);
    FillPresetList();
    QComboBox* list = GetComboBox(IDC_DYN_PRESETS);
    if (s_Unsaved && list) {
        list->setCurrentIndex(0);
        EnableDlgItem(IDC_DYN_DELETE, false);
    }
    s_Unsaved = false;
    if (m_pSection) {
        if (list) {
            // FillPresetList has just cleared the list, so the entry is there once, at the end.
            list->addItem(Res(IdsMixerEntry));
            list->setCurrentIndex(list->count() - 1);
        }
        // This holds for the start only: ApplyPreset switches the delete button on again when the
        // user picks a preset file.
        for (int id : {IDC_DYN_DELETE, IDC_DYN_BYPASS, IDC_DYN_COPY})
            EnableDlgItem(id, false);
    }
}

void CCompressorDialog::CheckTypeButton()
{
    // A type outside the range, such as 0, checks the nearest button instead of reading beside the
    // table. dp_Type itself is not corrected.
    const int type = std::clamp<int>(P().dp_Type, 1, 7);
    CheckRadioButton(kDynTypeButtons[1], kDynTypeButtons[7], kDynTypeButtons[type]);
}

void CCompressorDialog::UpdateDynamicsControls()
{
    // Types 3 and 5 do not let the ratio be edited, and type 4 uses neither field. Type 6 has no
    // case, so the fields keep the state the type before it left.
    switch (P().dp_Type) {
    case 1: case 2: case 7:
        EnableDlgItem(IDC_DYN_THRESHOLD, true), EnableDlgItem(IDC_DYN_THRESHOLD_BAR, true);
        EnableDlgItem(IDC_DYN_RATIO, true), EnableDlgItem(IDC_DYN_RATIO_BAR, true);
        break;
    case 3: case 5:
        EnableDlgItem(IDC_DYN_THRESHOLD, true), EnableDlgItem(IDC_DYN_THRESHOLD_BAR, true);
        EnableDlgItem(IDC_DYN_RATIO, false), EnableDlgItem(IDC_DYN_RATIO_BAR, false);
        break;
    case 4:
        EnableDlgItem(IDC_DYN_THRESHOLD, false), EnableDlgItem(IDC_DYN_THRESHOLD_BAR, false);
        EnableDlgItem(IDC_DYN_RATIO, false), EnableDlgItem(IDC_DYN_RATIO_BAR, false);
        break;
    default:
        break;
    }
    // Only a missing table is built. Code that changes the distortion level or threshold must free
    // or rebuild the table first, or the old curve stays in use.
    if (P().dp_DistLevel != 0 && !P().dp_DistTable)
        BuildCompressorCurve(&P());
    if (!m_pSection)
        return;
    // From here on the values reach the mixer's own section, so this method must be called only
    // when the record is complete.
    ToSection(*m_pSection, P());
    m_pSection->ds_MeterFlag = 1;
    RebuildSectionCurve(*m_pSection);
    UpdateDynamicsState(m_pSection);
    if (m_pPartner) {
        // The assignment would replace the partner's curve pointer with the section's. The pointer
        // is put aside and set back before the partner's curve is rebuilt.
        int16_t* own = m_pPartner->ds_DistCurve;
        *m_pPartner = *m_pSection;
        m_pPartner->ds_DistCurve = own;
        RebuildSectionCurve(*m_pPartner);
        UpdateDynamicsState(m_pPartner);
    }
}

void CCompressorDialog::ShowAll()
{
    // The marks are set at each redraw, not just at opening, so the dialog that redraws last owns
    // the display.
    s_DialogOpen = 1;
    s_DisplayOwner = this;
    const DynamicsParams& p = P();
    SetInvertedSlider(this, IDC_DYN_THRESHOLD_BAR, kDynThresholdSliderMax, DynThresholdSliderValue(p.dp_Threshold));
    // The ratio scale also depends on the type, so dp_Type has to be set before ShowAll is called.
    SetInvertedSlider(this, IDC_DYN_RATIO_BAR, kDynRatioSliderMax, DynRatioSliderValue(p.dp_Ratio, p.dp_Type));
    SetInvertedSlider(this, IDC_DYN_GATE_BAR, kDynGateSliderMax, DynGateSliderValue(p.dp_Gate));
    SetInvertedSlider(this, IDC_DYN_ATTACK_BAR, kDynTimeSliderMax, DynTimeSliderValue(p.dp_Attack));
    SetInvertedSlider(this, IDC_DYN_RELEASE_BAR, kDynTimeSliderMax, DynTimeSliderValue(p.dp_Release));
    SetInvertedSlider(this, IDC_DYN_DIST_BAR, kDynDistSliderMax, DynDistSliderValue(p.dp_DistLevel));
    SetDlgItemText(IDC_DYN_THRESHOLD, QString::asprintf("%.1f", p.dp_Threshold));
    SetDlgItemText(IDC_DYN_RATIO, QString::asprintf("%f", p.dp_Ratio));
    SetDlgItemText(IDC_DYN_GATE, QString::asprintf("%d", p.dp_Gate));
    SetDlgItemText(IDC_DYN_ATTACK, QString::asprintf("%.1f", p.dp_Attack));
    SetDlgItemText(IDC_DYN_RELEASE, QString::asprintf("%.1f", p.dp_Release));
    SetDlgItemText(IDC_DYN_DIST, QString::asprintf("%d", p.dp_DistLevel));
    SetDlgItemText(IDC_DYN_DIST_THRESHOLD, QString::asprintf("%d", p.dp_DistThreshold));
    UpdateDynamicsControls();
    UpdateLevelDisplays();
}

void CCompressorDialog::SetType(int type)
{
    // The type is used as an index unchecked; the constructor's button commands pass 1 to 7.
    const TypeSet& s = kTypeSets[type];
    DynamicsParams& p = P();
    p.dp_Type = static_cast<int16_t>(type);
    p.dp_Threshold = s.threshold;
    p.dp_Ratio = s.ratio;
    p.dp_Gate = s.gate;
    p.dp_Attack = s.attack;
    p.dp_Release = s.release;
    p.dp_DistLevel = s.distortion;
    p.dp_DistThreshold = -20;
    // The table belongs to the old values. ShowAll has a new one built when the type brings a
    // distortion level: type 6 sets 50, the other types 0.
    FreeCompressorCurve(&p);
    CheckTypeButton();
    ShowAll();
}

// Reads one field, clamps it into the record and moves its bar. It serves both the loss of focus
// and OnOK, which runs it over all seven fields, so it must also work for fields the user never
// touched.
void CCompressorDialog::EditDone(int id)
{
    DynamicsParams& p = P();
    bool limited = false;
    // Notes whether the typed value had to be changed. Then ShowAll at the end rewrites the texts,
    // so the field shows the number that is really in use.
    auto limit = [&limited](double v, double lo, double hi) {
        if (v < lo || v > hi)
            limited = true;
        return std::clamp(v, lo, hi);
    };
    switch (id) {
    case IDC_DYN_THRESHOLD:
        p.dp_Threshold = static_cast<float>(limit(ReadEditNumber(this, id, 10), -60.0, 0.0));
        SetInvertedSlider(this, IDC_DYN_THRESHOLD_BAR, kDynThresholdSliderMax, DynThresholdSliderValue(p.dp_Threshold));
        break;
    case IDC_DYN_RATIO: {
        // An emptied ratio field keeps the old ratio and leaves before the controls and the
        // section are updated.
        if (EditEmpty(this, id))
            return;
        const double v = ReadEditNumber(this, id, 10);
        const double most = p.dp_Type == DYN_LIMITER ? 20.0 : 10.0;
        // The limits apply to the size without the sign. With a limit of 10, -4 stays -4 and -30
        // becomes -10, but -0.5 becomes plus 1, because below size 1 the sign is dropped.
        const double magnitude = limit(std::fabs(v), 1.0, most);
        // A negative ratio within the limits keeps its sign.
        p.dp_Ratio = static_cast<float>(v < 0.0 && std::fabs(v) >= 1.0 ? -magnitude : magnitude);
        SetInvertedSlider(this, IDC_DYN_RATIO_BAR, kDynRatioSliderMax, DynRatioSliderValue(p.dp_Ratio, p.dp_Type));
        break;
    }
    case IDC_DYN_GATE:
        // trunc cuts toward zero, so -40.7 is stored as -40. Clamping before the cast keeps the
        // number within int16_t.
        p.dp_Gate = static_cast<int16_t>(limit(std::trunc(ReadEditNumber(this, id, 10)), -100.0, 0.0));
        ShowThresholdLines(m_pProjekt, p.dp_Gate);
        SetInvertedSlider(this, IDC_DYN_GATE_BAR, kDynGateSliderMax, DynGateSliderValue(p.dp_Gate));
        break;
    case IDC_DYN_ATTACK:
    case IDC_DYN_RELEASE: {
        // Attack and release share their limits and slider scale, so one reference picks the field
        // to write.
        float& t = id == IDC_DYN_ATTACK ? p.dp_Attack : p.dp_Release;
        t = static_cast<float>(limit(ReadEditNumber(this, id, 19), 0.1, 10000.0));
        SetInvertedSlider(this, id == IDC_DYN_ATTACK ? IDC_DYN_ATTACK_BAR : IDC_DYN_RELEASE_BAR, kDynTimeSliderMax,
                          DynTimeSliderValue(t));
        break;
    }
    case IDC_DYN_DIST:
        p.dp_DistLevel = static_cast<int32_t>(limit(std::trunc(ReadEditNumber(this, id, 10)), -100.0, 100.0));
        SetInvertedSlider(this, IDC_DYN_DIST_BAR, kDynDistSliderMax, DynDistSliderValue(p.dp_DistLevel));
        // Built here because UpdateDynamicsControls leaves an existing table alone and would keep
        // the curve of the old level.
        BuildCompressorCurve(&p);
        break;
    case IDC_DYN_DIST_THRESHOLD:
        p.dp_DistThreshold = static_cast<int32_t>(limit(std::trunc(ReadEditNumber(this, id, 10)), -100.0, 0.0));
        BuildCompressorCurve(&p);
        break;
    default:
        return;
    }
    if (limited)
        ShowAll();
    UpdateDynamicsControls();
}

// The sender is found by comparing bar pointers. Each branch turns the inverted position back into
// a value, stores it and rewrites only the text beside the bar, so the bar itself stays where the
// user drags it.
void CCompressorDialog::OnVScroll(int, int pos, QAbstractSlider* bar)
{
    DynamicsParams& p = P();
    if (bar == GetScrollBar(IDC_DYN_THRESHOLD_BAR)) {
        p.dp_Threshold = static_cast<float>(DynThresholdFromSlider(InvertedSliderValue(kDynThresholdSliderMax, pos)));
        SetDlgItemText(IDC_DYN_THRESHOLD, QString::asprintf("%.1f", p.dp_Threshold));
        // The lines take whole dB, so a threshold of -6.5 is passed on as -6.
        ShowThresholdLines(m_pProjekt, static_cast<int32_t>(p.dp_Threshold));
    } else if (bar == GetScrollBar(IDC_DYN_RATIO_BAR)) {
        p.dp_Ratio = static_cast<float>(DynRatioFromSlider(InvertedSliderValue(kDynRatioSliderMax, pos), p.dp_Type));
        SetDlgItemText(IDC_DYN_RATIO, QString::asprintf("%f", p.dp_Ratio));
    } else if (bar == GetScrollBar(IDC_DYN_GATE_BAR)) {
        p.dp_Gate = static_cast<int16_t>(DynGateFromSlider(InvertedSliderValue(kDynGateSliderMax, pos)));
        SetDlgItemText(IDC_DYN_GATE, QString::asprintf("%d", p.dp_Gate));
        ShowThresholdLines(m_pProjekt, p.dp_Gate);
    } else if (bar == GetScrollBar(IDC_DYN_ATTACK_BAR)) {
        p.dp_Attack = static_cast<float>(DynTimeFromSlider(InvertedSliderValue(kDynTimeSliderMax, pos)));
        SetDlgItemText(IDC_DYN_ATTACK, QString::asprintf("%.1f", p.dp_Attack));
    } else if (bar == GetScrollBar(IDC_DYN_RELEASE_BAR)) {
        p.dp_Release = static_cast<float>(DynTimeFromSlider(InvertedSliderValue(kDynTimeSliderMax, pos)));
        SetDlgItemText(IDC_DYN_RELEASE, QString::asprintf("%.1f", p.dp_Release));
    } else if (bar == GetScrollBar(IDC_DYN_DIST_BAR)) {
        p.dp_DistLevel = DynDistFromSlider(InvertedSliderValue(kDynDistSliderMax, pos));
        SetDlgItemText(IDC_DYN_DIST, QString::asprintf("%d", p.dp_DistLevel));
        BuildCompressorCurve(&p);
    } else {
        // An unknown bar changes nothing, so the section is not written either.
        return;
    }
    UpdateDynamicsControls();
}

// The test plays a wave project. For a VIP that is the project behind the first selected object,
// and without a selection the result is null.
ProjektInfo* CCompressorDialog::TestProjekt() const
{
    if (!m_pProjekt)
        return nullptr;
    if (!IsVip(m_pProjekt))
        return m_pProjekt;
    const PlayListEntry* object = FirstSelectedObject(m_pProjekt);
    return object ? object->pl_Projekt : nullptr;
}

void CCompressorDialog::Test()
{
    // The section already has the current values, so ordinary playback of the current project
    // serves as the test. Without a current project the effect test below is tried instead.
    if (m_pSection && CurrentProjekt) {
        TogglePlay(CurrentProjekt, 0);
        return;
    }
    ProjektInfo* p = TestProjekt();
    if (!p || EffectTestToggledOff())
        return;
    p->pi_PlayMode &= ~0x40;
    P().dp_Reset = 1;
    // ValuesPerFrame needs the first sample's data, so a project without samples starts no test.
    if (const SampleInfo* first = ListFirst<SampleInfo>(&p->pi_Samples))
        StartEffectTest(p, static_cast<CWnd*>(this), UNIT_DYNAMICS_TEST, ValuesPerFrame(first));
}

void CCompressorDialog::FillPresetList()
{
    QComboBox* list = GetComboBox(IDC_DYN_PRESETS);
    if (!list)
        return;
    // Clearing, filling and selecting would otherwise send change signals and could run
    // ApplyPreset in the middle of the rebuild.
    const QSignalBlocker quiet(list);
    list->clear();
    // Added before the files, so index 0 stands for "no preset file" in the other methods too.
    list->addItem(Res(IdsUnsavedEntry));
    EnableDlgItem(IDC_DYN_DELETE, false);
    const QDir folder(QString::fromStdString(EffectPresetFolder()));
    const QStringList files = folder.entryList({QStringLiteral("*.dyn")}, QDir::Files, QDir::Name);
    for (const QString& f : files) {
        // completeBaseName drops only the last suffix: a.b.dyn is listed as a.b, and ApplyPreset
        // finds the file again by adding .dyn.
        const QString base = QFileInfo(f).completeBaseName();
        if (list->findText(base) < 0)
            list->addItem(base);
    }
    if (files.isEmpty()) {
        list->setCurrentIndex(0);
    } else {
        // Files may have gone since the index was stored, so it is brought back into the present
        // list.
        s_PresetIndex = std::clamp(s_PresetIndex, 0, list->count() - 1);
        list->setCurrentIndex(s_PresetIndex);
        // Signals are blocked, so the preset has to be applied by hand. It is left out with a
        // section, whose values it would overwrite, and while there are unsaved values to keep.
        if (!m_pSection && !s_Unsaved)
            ApplyPreset();
    }
    EnableDlgItem(IDC_DYN_DELETE, list->count() > 0 && s_PresetIndex > 0);
}

void CCompressorDialog::ApplyPreset()
{
    QComboBox* list = GetComboBox(IDC_DYN_PRESETS);
    if (!list || list->currentIndex() < 0)
        return;
    s_PresetIndex = list->currentIndex();
    const QString entry = list->currentText();
    if (entry == QStringLiteral(" "))
        return;
    // The special entries are recognised by their text, because their positions change with the
    // number of preset files.
    if (entry == Res(IdsOtherFolderEntry)) {
        LoadDynamicsPreset(s_OtherPresetPath.c_str(), P(), &s_LastLoaded);
        EnableDlgItem(IDC_DYN_DELETE, false);
        // This entry is gone after the next FillPresetList, so its position is not worth keeping.
        s_PresetIndex = 0;
    } else if (entry == Res(IdsMixerEntry) || entry == Res(IdsUnsavedEntry)) {
        EnableDlgItem(IDC_DYN_DELETE, false);
        s_PresetIndex = 0;
        // Neither copy touches s_LastLoaded, so OnOK still compares with the last preset that was
        // loaded.
        CopyDynamicsValues(P(), entry == Res(IdsMixerEntry) ? s_SectionValues : s_LastOk);
    } else {
        const std::string path = EffectPresetFolder() + entry.toStdString() + ".dyn";
        LoadDynamicsPreset(path.c_str(), P(), &s_LastLoaded);
        EnableDlgItem(IDC_DYN_DELETE, true);
    }
    // The new values do not fit the old table; once it is gone, ShowAll has a new one built if the
    // level is not 0.
    FreeCompressorCurve(&P());
    CheckTypeButton();
    ShowAll();
}

void CCompressorDialog::LoadPresetButton()
{
    char folder[kMaxPathChars];
    char name[kMaxPathChars];
    std::snprintf(folder, sizeof folder, "%s", EffectPresetFolder().c_str());
    // The buffer takes the file pattern in and brings the chosen name back.
    std::snprintf(name, sizeof name, "*.dyn");
    if (!FileDialogById(IdsPresetTitle, folder, name, IdsPresetFilter, FileDialogOpen))
        return;
    const std::string path = std::string(folder) + name;
    QComboBox* list = GetComboBox(IDC_DYN_PRESETS);
    // The blocker accepts a null list. Without it, the selection below could load a preset through
    // ApplyPreset in addition to the load at the end.
    const QSignalBlocker quiet(list);
    // ApplyPreset looks for listed names in the preset folder only, so a file from elsewhere
    // cannot be listed by its name. It gets one shared entry, and s_OtherPresetPath keeps its
    // path; the next such file replaces it.
    if (QFileInfo(QString::fromStdString(path)).absolutePath() + '/' !=
        QFileInfo(QString::fromStdString(EffectPresetFolder())).absolutePath() + '/') {
        if (list && list->findText(Res(IdsOtherFolderEntry)) < 0)
            list->addItem(Res(IdsOtherFolderEntry));
        if (list)
            list->setCurrentIndex(list->findText(Res(IdsOtherFolderEntry)));
        EnableDlgItem(IDC_DYN_DELETE, false);
        s_OtherPresetPath = path;
        s_PresetIndex = 0;
    } else if (list) {
        // A file that is not in the list, perhaps added since it was filled, leaves the selection
        // as it is; its values are still loaded.
        const int at = list->findText(QFileInfo(QString::fromStdString(path)).completeBaseName());
        if (at >= 0)
            list->setCurrentIndex(at);
    }
    LoadDynamicsPreset(path.c_str(), P(), &s_LastLoaded);
    FreeCompressorCurve(&P());
    CheckTypeButton();
    ShowAll();
}

void CCompressorDialog::SavePresetButton()
{
    char folder[kMaxPathChars];
    char name[kMaxPathChars];
    std::snprintf(folder, sizeof folder, "%s", EffectPresetFolder().c_str());
    std::snprintf(name, sizeof name, "*.dyn");
    if (!FileDialogById(IdsPresetTitle, folder, name, IdsPresetFilter, FileDialogSave))
        return;
    std::string path = std::string(folder) + name;
    const QFileInfo info(QString::fromStdString(path));
    // The suffix is forced, so Soft and Soft.txt both become Soft.dyn. FillPresetList searches for
    // *.dyn and would not find another ending.
    path = (info.absolutePath() + '/' + info.completeBaseName() + QStringLiteral(".dyn")).toStdString();
    // A preset that is not on disk must not appear in the list as if it were.
    if (!SaveDynamicsPreset(path.c_str(), P())) {
        ShowFileMessage(IdsFileNotWritten, path.c_str());
        return;
    }
    QComboBox* list = GetComboBox(IDC_DYN_PRESETS);
    const QSignalBlocker quiet(list);
    if (info.absolutePath() + '/' != QFileInfo(QString::fromStdString(EffectPresetFolder())).absolutePath() + '/') {
        if (list && list->findText(Res(IdsOtherFolderEntry)) < 0)
            list->addItem(Res(IdsOtherFolderEntry));
        if (list)
            list->setCurrentIndex(list->findText(Res(IdsOtherFolderEntry)));
        EnableDlgItem(IDC_DYN_DELETE, false);
        s_OtherPresetPath = path;
        s_PresetIndex = 0;
    } else if (list) {
        const QString base = info.completeBaseName();
        // Saving over a listed preset must not list it twice.
        if (list->findText(base) < 0)
            list->addItem(base);
        list->setCurrentIndex(list->findText(base));
        // Signals are blocked, so ApplyPreset does not store the index here. It need not run
        // either, as the record already holds what was saved.
        s_PresetIndex = list->currentIndex();
    }
}

void CCompressorDialog::DeletePreset()
{
    QComboBox* list = GetComboBox(IDC_DYN_PRESETS);
    // Entry 0 is the unsaved one and has no file behind it.
    if (!list || list->currentIndex() <= 0)
        return;
    const QString entry = list->currentText();
    if (entry == QStringLiteral(" "))
        return;
    // Any answer but 1 keeps the file.
    if (GetUiBridge().AskQuestion2(GetResString(IdsDeletePreset), GetResString(IdsUse), GetResString(IdsCancel)) != 1)
        return;
    const std::string path = EffectPresetFolder() + entry.toStdString() + ".dyn";
    std::remove(path.c_str());
    const int at = list->currentIndex();
    {
        const QSignalBlocker quiet(list);
        list->removeItem(at);
        // The entry above takes over: deleting at 3 selects 2, and deleting at 1 falls back to the
        // unsaved entry at 0.
        list->setCurrentIndex(std::max(0, at - 1));
    }
    if (list->count() == 0)
        EnableDlgItem(IDC_DYN_DELETE, false);
    // Loads the values of the new selection, which the blocked signal did not do.
    ApplyPreset();
}

void CCompressorDialog::OnOK()
{
    // The dialog can be confirmed while a field still has the focus, so each field is read again
    // here instead of relying on EN_KILLFOCUS.
    for (int id : {IDC_DYN_THRESHOLD, IDC_DYN_RATIO, IDC_DYN_GATE, IDC_DYN_ATTACK, IDC_DYN_RELEASE, IDC_DYN_DIST,
                   IDC_DYN_DIST_THRESHOLD})
        EditDone(id);
    // Must come after the loop: a clamped field makes EditDone call ShowAll, which sets the mark
    // to 1 again.
    s_DialogOpen = 0;
    if (!m_pSection) {
        // When the values differ from the last loaded preset, the next showing selects the unsaved
        // entry and does not load a preset over them.
        s_Unsaved = DynamicsParamsChanged(P(), s_LastLoaded);
        CopyDynamicsValues(s_LastOk, P());
        StopPreviewPlay();
        PlayToggleState = 0;
    }
    // Stored in the member because RunDynamicsDialog reads it after DoModal has returned.
    m_MakeCopy = IsDlgButtonChecked(IDC_DYN_COPY);
    EndDialog(IDOK);
}

void CCompressorDialog::OnCancel()
{
    // With a section, playback goes on and the rollback is left to EditMixerDynamics. Only the
    // other use stops its test and drops the table here.
    if (!m_pSection) {
        StopPreviewPlay();
        PlayToggleState = 0;
        FreeCompressorCurve(&P());
    }
    s_DialogOpen = 0;
    EndDialog(IDCANCEL);
}

int RunDynamicsDialog(ProjektInfo* project, PlayListEntry*)
{
    CCompressorDialog dlg(project, nullptr, nullptr);
    // Bit 0x20 holds the copy choice of this effect; it is written back only after OK.
    dlg.m_MakeCopy = (EffectCopyOptions & 0x20) ? 1 : 0;
    if (dlg.DoModal() != IDOK)
        return 0;
    SetEffectCopyBit(0x20, dlg.m_MakeCopy != 0);
    gDynamicsParams.dp_Reset = 1;
    // A bypass ticked for listening must not carry over to what the caller does after a result of
    // 1.
    gDynamicsParams.dp_Bypass = 0;
    return 1;
}

int EditMixerDynamics(ProjektInfo* vip, DynamicsSection* section, DynamicsSection* partner, CWnd* parent)
{
    if (!section)
        return 0;
    // The dialog's record takes the section's values; its own table is not the section's.
    FreeCompressorCurve(&gDynamicsParams);
    // Has to be done before DoModal, since OnInitDialog takes s_SectionValues from the record.
    FromSection(gDynamicsParams, *section);
    // Both copies are taken before the dialog runs, because it writes to the sections from its
    // first ShowAll on.
    const DynamicsSection before = *section;
    const DynamicsSection partnerBefore = partner ? *partner : DynamicsSection{};
    CCompressorDialog dlg(vip, section, partner, parent);
    if (dlg.DoModal() == IDOK) {
        // The dialog object still exists here, so the meter flags are still 1. Its destructor puts
        // the saved flags back when this function returns, after the copy to the partner.
        ToSection(*section, gDynamicsParams);
        RebuildSectionCurve(*section);
        UpdateDynamicsState(section);
        if (partner) {
            int16_t* own = partner->ds_DistCurve;
            *partner = *section;
            partner->ds_DistCurve = own;
            RebuildSectionCurve(*partner);
            UpdateDynamicsState(partner);
        }
        return 1;
    }
    // The saved copy contains the curve pointer from before the dialog, and the rebuilds since
    // then may have replaced that curve. The current pointer is therefore kept, and the curve is
    // rebuilt from the old values.
    auto restore = [](DynamicsSection& s, const DynamicsSection& old) {
        int16_t* own = s.ds_DistCurve;
        s = old;
        s.ds_DistCurve = own;
        RebuildSectionCurve(s);
        UpdateDynamicsState(&s);
    };
    restore(*section, before);
    if (partner)
        restore(*partner, partnerBefore);
    return 0;
}
