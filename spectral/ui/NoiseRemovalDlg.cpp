/*
 * Edits the noise removal's global settings in place: the handlers write straight to NoiseState,
 * NoiseParams and NoiseRemovalSpectralParams, and SyncControls carries the values back to the
 * controls. A changed combo runs ApplyNoisePreset, then TakeNoiseSample, then SyncControls, so the
 * sample is judged by the new settings and the controls show them last. m_syncing and signal
 * blockers keep this write-back from being taken for input. The tests either play the range
 * through the effect or render a preview, while OK ends the test state, stores the copy option and
 * closes. RunNoiseRemovalDlg wraps the modal loop and raises the real-time buffer size while it
 * lasts.
 */
#include "spectral/ui/NoiseRemovalDlg.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <strings.h>

#include <QAbstractSlider>
#include <QComboBox>
#include <QFileInfo>
#include <QScrollBar>

#include "edit/ObjectPositions.h"
#include "effects/ui/EffectDialogHelp.h"
#include "effects/ui/EffectPresetFiles.h"
#include "effects/DynamicsPreset.h"
#include "effects/EffectLauncher.h"
#include "effects/EffectPreview.h"
#include "spectral/ui/SpectralSettingsDlg.h"
#include "engine/play/PlayControl.h"
#include "engine/play/PlayCycle.h"
#include "engine/play/PlayParams.h"
#include "engine/play/Units.h"
#include "platform/UiBridge.h"
#include "spectral/fft/FftFilter.h"
#include "spectral/noise/NoiseRemoval.h"
#include "spectral/RealTimeTest.h"
#include "spectral/SpectralParams.h"
#include "store/FilePrim.h"
#include "store/Lists.h"
#include "store/Lookup.h"
#include "store/Messages.h"
#include "store/Paths.h"
#include "store/PlayList.h"
#include "store/Projekt.h"
#include "store/ProjektClose.h"
#include "store/SampleInfo.h"
#include "store/Settings.h"
#include "store/SystemBase.h"

// Drops to 0 in the first OnInitDialog. Two separate checks there read it, one for the defaults
// and one for the preset, so it must not be cleared between them.
int16_t NoiseRemovalFirstOpen = 1;

namespace {

constexpr int IdsOldClip = 61398;        // "Altes Clip kann nicht geschlossen werden!"
constexpr int IdsNoiseTooShortLower = 200;  // "... oder \nwählen Sie eine niedrigere Auflösung!"
constexpr int IdsNoiseTooShort = 201;    // "Die Rauschprobe ist nicht lang genug. ..."
constexpr int IdsNoNoiseSelected = 207;  // "Es ist keine Rauschprobe selektiert!"
constexpr int IdsWrongFileFormat = 61270;  // "Falsches Datei-Format!"
// The floor RunNoiseRemovalDlg puts under Settings.RealTimeBufferSize: a setting of 4096 becomes
// 8192 while the dialog is open, one of 16384 stays.
constexpr int32_t kTestBufferFrames = 8192;
constexpr const char* kPresetFilter = "(*.nrd)|*.nrd|(*.*)|*.*||";

QString U(const char* s)
{
    return QString::fromUtf8(s);
}

// Both edits are disabled, so their texts come from SetDlgItemText and not from typing;
// StrengthTyped and MixTyped still take the value from the text.
DialogTemplate NoiseRemovalTemplate()
{
    DialogTemplate t;
    t.id = IDD_NOISE_REMOVAL;
    t.caption = U("Störgeräuschbefreiung");
    t.cx = 300;
    t.cy = 170;
    t.style = DLG_SYSMENU | DLG_CENTER;
    t.items = {
        {DlgControl::RadioButton, IDC_NR_WITH, U("Mit Noise-Sample"), 8, 8, 170, 10, DS_GROUP},
        {DlgControl::RadioButton, IDC_NR_WITHOUT, U("Ohne Noise-Sample (nur Rauschentfernung)"), 8, 20, 170, 10, 0},
        {DlgControl::Label, -1, U("Typ Störgeräusch:"), 8, 38, 80, 8, 0},
        {DlgControl::ComboDropList, IDC_NR_NOISE_TYPE, QString(), 8, 48, 120, 80, DS_GROUP},
        {DlgControl::Label, -1, U("Typ Aufnahme:"), 8, 66, 80, 8, 0},
        {DlgControl::ComboDropList, IDC_NR_RECORDING, QString(), 8, 76, 120, 40, 0},
        {DlgControl::GroupBox, -1, U("Korrektur"), 186, 4, 50, 112, 0},
        {DlgControl::SliderVert, IDC_NR_STRENGTH, QString(), 200, 16, 20, 72, 0},
        {DlgControl::Edit, IDC_NR_STRENGTH_EDIT, QString(), 190, 94, 42, 12, DS_DISABLED},
        {DlgControl::GroupBox, -1, U("Dämpfung "), 242, 4, 50, 112, 0},
        {DlgControl::SliderVert, IDC_NR_MIX, QString(), 256, 16, 20, 72, 0},
        {DlgControl::Edit, IDC_NR_MIX_EDIT, QString(), 246, 94, 42, 12, DS_DISABLED},
        {DlgControl::CheckBox, IDC_NR_COPY, U("Kopie anleg."), 8, 96, 80, 10, 0},
        {DlgControl::PushButton, IDC_NR_TEST_RT, U("Test Echtzeit"), 8, 126, 64, 14, DS_GROUP},
        {DlgControl::PushButton, IDC_NR_TEST_OFFLINE, U("Test Offline"), 78, 126, 64, 14, 0},
        {DlgControl::DefPushButton, IDOK, U("OK"), 150, 150, 44, 14, DS_GROUP},
        {DlgControl::PushButton, IDCANCEL, U("Abbruch"), 200, 150, 44, 14, 0},
        {DlgControl::PushButton, 57670, U("Hilfe..."), 250, 150, 44, 14, 0},
        // The template carries these but never shows them.
        {DlgControl::ComboDropList, IDC_NR_NOISE_LIST, QString(), 8, 150, 100, 60, DS_HIDDEN},
        {DlgControl::PushButton, IDC_NR_LOAD, U("Lade Setup"), 150, 126, 44, 14, DS_HIDDEN},
        {DlgControl::PushButton, IDC_NR_SAVE, U("Speich. Setup"), 200, 126, 44, 14, DS_HIDDEN},
        {DlgControl::PushButton, IDC_NR_TEST_MONO, U("Test Mono"), 8, 110, 44, 12, DS_HIDDEN},
        {DlgControl::PushButton, IDC_NR_TEST_LEFT, U("Links"), 54, 110, 30, 12, DS_HIDDEN},
        {DlgControl::PushButton, IDC_NR_TEST_RIGHT, U("Rechts"), 86, 110, 30, 12, DS_HIDDEN},
        {DlgControl::PushButton, IDC_NR_PLAY_NOISE, U("Play"), 118, 110, 30, 12, DS_HIDDEN},
        {DlgControl::PushButton, IDC_NR_PLAY_ORIG, U("Play Orig."), 150, 110, 40, 12, DS_HIDDEN},
        {DlgControl::PushButton, IDC_NR_ZOOM_OUT, U("Out"), 8, 150, 24, 12, DS_HIDDEN},
        {DlgControl::PushButton, IDC_NR_ZOOM_IN, U("In"), 34, 150, 24, 12, DS_HIDDEN},
        {DlgControl::PushButton, IDC_NR_ZOOM_MAX, U("Max"), 60, 150, 24, 12, DS_HIDDEN},
        {DlgControl::PushButton, IDC_NR_ZOOM_ALL, U("All"), 86, 150, 24, 12, DS_HIDDEN},
    };
    return t;
}

bool AskPresetPath(std::string* path, FileDialogKind kind)
{
    return AskEffectPresetPath(path, kind, "*.nrd", kPresetFilter);
}

} // namespace

// Binds the handlers of the shown and the hidden controls alike. The lambdas look their controls
// up when they run, not here, and cope with a combo box that is missing.
CNoiseRemovalDialog::CNoiseRemovalDialog(ProjektInfo* project, CWnd* parent)
    : CDialog(NoiseRemovalTemplate(), parent), m_project(project)
{
    // The mode and Drawmode get the same number here, 1 with the noise sample and 2 without. The
    // choice of mode lasts until the next SyncControls, which decides it again from the noise
    // list.
    AddCommand(IDC_NR_WITH, [] { NoiseRemovalMode = 1; NoiseRemovalSpectralParams.p.Drawmode = 1; });
    AddCommand(IDC_NR_WITHOUT, [] { NoiseRemovalMode = 2; NoiseRemovalSpectralParams.p.Drawmode = 2; });
    AddNotify(IDC_NR_NOISE_TYPE, CBN_SELCHANGE, [this] { ComboChanged(IDC_NR_NOISE_TYPE); });
    AddNotify(IDC_NR_RECORDING, CBN_SELCHANGE, [this] { ComboChanged(IDC_NR_RECORDING); });
    AddNotify(IDC_NR_NOISE_LIST, CBN_SELCHANGE, [this] {
        if (QComboBox* list = GetComboBox(IDC_NR_NOISE_LIST))
            NoiseState.NoiseIndex = list->currentIndex();
        TakeNoiseSample();
    });
    AddNotify(IDC_NR_STRENGTH_EDIT, EN_CHANGE, [this] { StrengthTyped(); });
    AddNotify(IDC_NR_MIX_EDIT, EN_CHANGE, [this] { MixTyped(); });
    AddCommand(IDC_NR_TEST_RT, [this] { TestRealTime(); });
    AddCommand(IDC_NR_TEST_OFFLINE, [this] { TestOffline(); });
    AddCommand(IDC_NR_LOAD, [this] {
        std::string path;
        if (AskPresetPath(&path, FileDialogOpen))
            LoadPreset(path.c_str());
    });
    AddCommand(IDC_NR_SAVE, [this] {
        std::string path;
        if (AskPresetPath(&path, FileDialogSave))
            SavePreset(path.c_str());
    });
    AddEmptyCommand(57670);  // no help system to open
    AddCommand(IDC_NR_SETTINGS, [this] { OpenSettings(); });
    AddCommand(IDC_NR_TEST_MONO, [this] { TestOneChannel(1, 1); });
    AddCommand(IDC_NR_TEST_LEFT, [this] { TestOneChannel(0, 1); });
    AddCommand(IDC_NR_TEST_RIGHT, [this] { TestOneChannel(0, 0); });
    // The blank entry " " stands for no sample, so it and an empty text give a null project and
    // nothing plays.
    AddCommand(IDC_NR_PLAY_NOISE, [this] {
        QComboBox* list = GetComboBox(IDC_NR_NOISE_LIST);
        const std::string text = list ? list->currentText().toStdString() : std::string();
        if (ProjektInfo* noise = text == " " || text.empty() ? nullptr : FindProjektByName(text.c_str(), LOOKUP_WAVE))
            PlaySelectionOnce(noise, 0);
    });
    AddCommand(IDC_NR_PLAY_ORIG, [this] {
        ProjektInfo* project = m_project;
        // A VIP has no samples of its own to play here, so the wave project behind its first
        // selected object is taken; without a selection nothing plays.
        if (project && IsVip(project)) {
            PlayListEntry* object = FirstSelectedObject(project);
            project = object ? object->pl_Projekt : nullptr;
        }
        if (project)
            PlaySelectionOnce(project, 0);
    });
    for (int id : {IDC_NR_ZOOM_OUT, IDC_NR_ZOOM_IN, IDC_NR_ZOOM_MAX, IDC_NR_ZOOM_ALL})
        AddCommand(id, [this, id] { Zoom(id); });
}

void CNoiseRemovalDialog::TestOneChannel(int32_t layout, int32_t channel)
{
    QComboBox* list = GetComboBox(IDC_NR_NOISE_LIST);
    const std::string text = list ? list->currentText().toStdString() : std::string();
    if (text == " " || text.empty()) {
        MsgBoxId(IdsNoNoiseSelected, MB_OK);
        return;
    }
    // The sample is taken over before any test is armed, so that NoiseSampleProject matches the
    // list entry just checked.
    TakeNoiseSample();
    ProjektInfo* project = m_project;
    if (!project)
        return;
    if (IsVip(project)) {
        PlayListEntry* object = FirstSelectedObject(project);
        if (!object || !object->pl_Projekt)
            return;
        project = object->pl_Projekt;
    }
    // A true result ends the click here. The check stands before ArmSpectralTest, so a click that
    // only ends a test arms no new one.
    if (EffectTestToggledOff())
        return;
    if (ArmSpectralTest(project, layout, channel, false) == 0)
        return;
    // Clears this one bit and leaves the other play mode bits as they are. By now project is the
    // wave project that will play, not the VIP holding it.
    project->pi_PlayMode &= ~0x40;
    StartEffectTest(project, static_cast<CWnd*>(this), UNIT_NOISE_REMOVAL_TEST, 1);
}

// All and Max share m_zoomBefore, so they affect each other. From factor 3, Max stores 3 and goes
// to 10; All then stores 10 and goes to 0; a second All returns to 10, not to 3.
void CNoiseRemovalDialog::Zoom(int button)
{
    switch (button) {
    case IDC_NR_ZOOM_OUT:
        m_zoom = m_zoom - 1 < 0 ? 0 : m_zoom - 1;
        break;
    case IDC_NR_ZOOM_IN:
        m_zoom = m_zoom + 1 >= 11 ? 10 : m_zoom + 1;
        break;
    case IDC_NR_ZOOM_ALL:
        if (m_zoom != 0) {
            m_zoomBefore = m_zoom;
            m_zoom = 0;
        } else {
            m_zoom = m_zoomBefore;
        }
        break;
    default:
        if (m_zoom != 10) {
            m_zoomBefore = m_zoom;
            m_zoom = 10;
        } else {
            m_zoom = m_zoomBefore;
        }
        break;
    }
    m_zoom = std::clamp(m_zoom, 0, 1000);
    SpectralFilterParams& p = NoiseRemovalSpectralParams.p;
    // On the linear axis factor 7 gives 700. On the logarithmic axis 7 gives 128, and 10 gives
    // 1024, which the clamp below cuts to 1000.
    const int32_t zoomx = p.Freq_lin_vs_log == 1 ? m_zoom * 100 : (m_zoom <= 1 ? 0 : (1 << std::min(m_zoom, 10)));
    p.Zoomx = static_cast<decltype(p.Zoomx)>(std::clamp(zoomx, 0, 1000));
}

// At most one settings window exists at a time. The callback passed here drops the pointer and
// enables OK again; it does not delete the window.
void CNoiseRemovalDialog::OpenSettings()
{
    if (m_settings)
        return;
    m_settings = new NoiseSpectralSettingsDlg(this, [this] {
        m_settings = nullptr;
        EnableDlgItem(IDOK, true);
    });
    // After a failed Create the pointer must be null again, or the check at the top would block
    // every later attempt. OK has not been disabled yet at this point.
    if (!m_settings->Create(this)) {
        delete m_settings;
        m_settings = nullptr;
        return;
    }
    NoiseRemovalSpectralParams.s.SettingsWindowOpen = 1;
    EnableDlgItem(IDOK, false);
}

bool CNoiseRemovalDialog::OnInitDialog()
{
    CDialog::OnInitDialog();
    if (QComboBox* c = GetComboBox(IDC_NR_NOISE_TYPE)) {
        // The position of an entry is the number stored in NoiseState.Presnoise, so the order must
        // stay. The blank sixth entry is index 5, which SyncControls also selects for any larger
        // value.
        for (const char* s : {"Brummen/ Störtöne (gering)", "Brummen/ Störtöne (stark)", "Rauschen (gering)",
                              "Rauschen (mittel)", "Rauschen (stark)", ""})
            c->addItem(U(s));
    }
    if (QComboBox* c = GetComboBox(IDC_NR_RECORDING)) {
        c->addItem(U("Sprache"));
        c->addItem(U("Musik"));
    }
    if (QAbstractSlider* s = Slider(this, IDC_NR_STRENGTH)) {
        // Position 20 is the neutral middle: StrengthFine runs from -20 to 20 and is shifted by 20
        // for the slider.
        s->setRange(0, 40);
        s->setInvertedAppearance(false);
    }
    if (QAbstractSlider* s = Slider(this, IDC_NR_MIX))
        s->setRange(0, 40);
    CheckDlgButton(IDC_NR_COPY, (EffectCopyOptions & kNoiseRemovalCopyBit) ? 1 : 0);
    if (NoiseRemovalFirstOpen) {
        SetNoiseRemovalFirstOpenDefaults();
        SetNoiseRemovalDefaults(&NoiseRemovalSpectralParams);
    }
    // Every opening learns afresh once and renders its first "Test Offline".
    NoiseRemovalMode = 1;
    NoiseParams.SavedAttack = NoiseParams.SavedRelease = -100;
    NoiseParams.SavedSmooth = NoiseParams.SavedMix = -110;
    LastNoiseRun = NoiseLastRun{};
    NoiseState.LearnedResolution = -100;
    NoiseState.LearnedPrecision = -100;
    NoiseState.ProfileDirty = 1;
    // OnCancel gives these buffers back with FreeNoiseRtBuffers.
    AllocNoiseRtBuffers();
    // The second search tells whether the close worked. If the preview is still there, the user
    // gets a message and the dialog opens all the same.
    if (ProjektInfo* preview = FindPreviewProjekt()) {
        CloseProjekt(preview);
        if (FindPreviewProjekt())
            MsgBoxId(IdsOldClip, MB_OK);
    }
    // What showing the window does.
    FillNoiseList();
    // The preset has to be in force before TakeNoiseSample, which compares the sample's length
    // with NoiseState.Resolution, and before SyncControls, which shows the result.
    if (NoiseRemovalFirstOpen) {
        ApplyNoisePreset();
        NoiseRemovalFirstOpen = 0;
    }
    TakeNoiseSample();
    SyncControls();
    return true;
}

// Puts the remembered noise project first, or a blank entry if it is closed or is the dialog's own
// project, then the other waves. With Hum remembered and Song, Hum and Voice open, a dialog on
// Song lists Hum, Voice. Entry 0 is therefore the selection in either case.
void CNoiseRemovalDialog::FillNoiseList()
{
    QComboBox* list = GetComboBox(IDC_NR_NOISE_LIST);
    if (!list)
        return;
    // Without the blocker, clearing and filling the list would run the selection handler, which
    // would overwrite NoiseName from a half-built list.
    const QSignalBlocker quiet(list);
    list->clear();
    ProjektInfo* named = FindProjektByName(NoiseState.NoiseName, LOOKUP_WAVE);
    if (named == m_project)
        named = nullptr;
    list->addItem(named ? QString::fromUtf8(named->pi_Name) : U(" "));
    if (SysBase)
        for (ProjektInfo* p : ListItems<ProjektInfo>(SysBase->sb_Projekts))
            if (IsWave(p) && p != m_project && p != named)
                list->addItem(QString::fromUtf8(p->pi_Name));
    list->setCurrentIndex(0);
    NoiseState.NoiseIndex = 0;
}

// Goes by the text of the selected entry, not by an index, and stores that text as NoiseName. For
// the blank entry NoiseSampleProject becomes null and no message appears.
void CNoiseRemovalDialog::TakeNoiseSample()
{
    QComboBox* list = GetComboBox(IDC_NR_NOISE_LIST);
    const std::string text = list ? list->currentText().toStdString() : std::string();
    ProjektInfo* p = text == " " || text.empty() ? nullptr : FindProjektByName(text.c_str(), LOOKUP_WAVE);
    NoiseSampleProject = p;
    std::snprintf(NoiseState.NoiseName, sizeof NoiseState.NoiseName, "%s", text.c_str());
    if (!p)
        return;
    if (NoiseBuffersReady) {
        // The spectrum of the first two seconds for the display curves; the analysis tells when
        // the sample is shorter than one transform (and goes on).
        AnalyseNoiseForDisplay(p, 2.0f);
        UpdateNoiseDisplayCurve();
        return;
    }
    // A sample exactly as long as the transform is accepted. With a resolution of 4096 and 3000
    // frames the message suggests a lower resolution; at 2048 with 1500 frames it does not. Either
    // way the sample stays selected.
    const int32_t n = NoiseState.Resolution;
    if (n == 2048 && p->pi_Length < 2048)
        MsgBoxId(IdsNoiseTooShort, MB_OK);
    else if (p->pi_Length < n)
        MsgBoxId(IdsNoiseTooShortLower, MB_OK);
}

// m_syncing holds off the change handlers while sliders, combos and mode are set, and is released
// before the two edits are written, because their handlers are meant to run then.
void CNoiseRemovalDialog::SyncControls()
{
    m_syncing = true;
    NoiseRemovalState& s = NoiseState;
    SetSlider(this, IDC_NR_STRENGTH, std::clamp(s.StrengthFine + 20, 0, 40));
    SetSlider(this, IDC_NR_MIX, std::clamp<int>(NoiseParams.Mix, 0, 40));
    // Has to run before the strength edit is written at the end, so that NoiseStrength agrees with
    // the fine position just shown.
    SetStrengthFromFine();
    if (QComboBox* c = GetComboBox(IDC_NR_NOISE_TYPE)) {
        const QSignalBlocker quiet(c);
        c->setCurrentIndex(std::clamp<int>(s.Presnoise, 0, 5));
    }
    if (QComboBox* c = GetComboBox(IDC_NR_RECORDING)) {
        const QSignalBlocker quiet(c);
        c->setCurrentIndex(std::clamp<int>(s.Presaudio, 0, 1));
    }
    // The noise-sample mode: a list entry named "NoiseSample" (without regard to case).
    ProjektInfo* found = nullptr;
    if (QComboBox* list = GetComboBox(IDC_NR_NOISE_LIST))
        for (int i = 0; i < list->count(); ++i)
            if (strcasecmp(list->itemText(i).toUtf8().constData(), kNoiseSampleName) == 0)
                found = FindProjektByName(list->itemText(i).toUtf8().constData(), LOOKUP_WAVE);
    // The search covers only the noise list, which leaves out the dialog's own project. A project
    // named like the noise sample therefore never serves as its own sample.
    if (found) {
        EnableDlgItem(IDC_NR_WITH, true);
        // The range is given lowest id first, and IDC_NR_WITHOUT (484) lies before IDC_NR_WITH
        // (485).
        CheckRadioButton(IDC_NR_WITHOUT, IDC_NR_WITH, IDC_NR_WITH);
        NoiseRemovalMode = 1;
        m_noise = found;
        NoiseSampleProject = found;
        std::snprintf(s.NoiseName, sizeof s.NoiseName, "%s", found->pi_Name);
    } else {
        // Without such an entry the first radio button is disabled, so the user cannot choose a
        // mode that has no sample, and NoiseProject returns the dialog's own project.
        CheckRadioButton(IDC_NR_WITHOUT, IDC_NR_WITH, IDC_NR_WITHOUT);
        EnableDlgItem(IDC_NR_WITH, false);
        NoiseRemovalMode = 2;
        m_noise = m_project;
    }
    m_syncing = false;
    // The edits report their texts back, as their change handlers do after every paint.
    SetDlgItemText(IDC_NR_MIX_EDIT, NoiseParams.Mix == 40 ? U("100") : QString::number(NoiseParams.Mix));
    SetDlgItemText(IDC_NR_STRENGTH_EDIT, QString::asprintf("%f", static_cast<double>(s.NoiseStrength)));
}

void CNoiseRemovalDialog::ComboChanged(int id)
{
    if (m_syncing)
        return;
    QComboBox* c = GetComboBox(id);
    if (!c)
        return;
    if (id == IDC_NR_NOISE_TYPE)
        NoiseState.Presnoise = static_cast<int16_t>(c->currentIndex());
    else
        NoiseState.Presaudio = static_cast<int16_t>(c->currentIndex());
    ApplyNoisePreset();
    // A running test must set its engine up afresh for another frame length.
    if (FftEngine().realTime)
        FftEngine().restartState = kRestartWanted;
    // The preset may have changed the resolution, so the sample is measured against it again
    // before the controls are refreshed.
    TakeNoiseSample();
    SyncControls();
}

// Text that is no number is ignored, and numbers are limited to 0 to 10, so "12" gives 10.
// StrengthFine does not follow the text; the slider is set back to the fine position.
void CNoiseRemovalDialog::StrengthTyped()
{
    if (m_syncing)
        return;
    bool ok = false;
    const double v = GetDlgItemText(IDC_NR_STRENGTH_EDIT).toDouble(&ok);
    if (!ok)
        return;
    NoiseState.NoiseStrength = static_cast<float>(std::clamp(v, 0.0, 10.0));
    SetSlider(this, IDC_NR_STRENGTH, std::clamp(NoiseState.StrengthFine + 20, 0, 40));
}

void CNoiseRemovalDialog::MixTyped()
{
    if (m_syncing)
        return;
    bool ok = false;
    const double v = GetDlgItemText(IDC_NR_MIX_EDIT).toDouble(&ok);
    if (!ok)
        return;
    // Decimals are cut, not rounded: 33.7 becomes 33. Values above 40 are kept up to 100, though
    // the slider then rests at 40.
    NoiseParams.Mix = static_cast<int16_t>(std::clamp(v, 0.0, 100.0));
    SetSlider(this, IDC_NR_MIX, std::clamp<int>(NoiseParams.Mix, 0, 40));
}

void CNoiseRemovalDialog::OnVScroll(int, int pos, QAbstractSlider* bar)
{
    if (bar == GetDlgItem(IDC_NR_STRENGTH)) {
        // Position 0 gives -20, 25 gives 5 and 40 gives 20.
        NoiseState.StrengthFine = static_cast<int16_t>(std::clamp(pos, 0, 40) - 20);
        SetStrengthFromFine();
        // The guard keeps StrengthTyped from reading the text back, which would replace
        // NoiseStrength with its six-decimal form and set the slider again during a drag.
        m_syncing = true;
        SetDlgItemText(IDC_NR_STRENGTH_EDIT, QString::asprintf("%f", static_cast<double>(NoiseState.NoiseStrength)));
        m_syncing = false;
    } else if (bar == GetDlgItem(IDC_NR_MIX)) {
        const int p = std::clamp(pos, 0, 40);
        NoiseParams.Mix = static_cast<int16_t>(p);
        // The edit shows "100" at the top, and its change handler takes that value.
        SetDlgItemText(IDC_NR_MIX_EDIT, p == 40 ? U("100") : QString::number(p));
    }
}

void CNoiseRemovalDialog::TestRealTime()
{
    ProjektInfo* project = m_project;
    if (!project)
        return;
    if (IsVip(project)) {
        PlayListEntry* object = FirstSelectedObject(project);
        if (!object || !object->pl_Projekt)
            return;
        project = object->pl_Projekt;
    }
    if (EffectTestToggledOff())
        return;
    // A mono source asks for layout 1, any other for layout 2. The result is the channel count
    // handed to StartEffectTest, and 0 means that no test starts.
    const int32_t channels = ArmSpectralTest(project, IsMonoSource(project) ? 1 : 2, 0, true);
    if (channels == 0)
        return;
    project->pi_PlayMode &= ~0x40;
    StartEffectTest(project, static_cast<CWnd*>(this), UNIT_NOISE_REMOVAL_TEST, channels);
}

void CNoiseRemovalDialog::TestOffline()
{
    // Playback that is not the preview's own is left alone; only a running preview may be stopped
    // from here.
    if (PlayActive && !SpectralPreviewPlays())
        return;
    FftEngineControl& ctl = FftEngine();
    ctl.realTime = 0;
    ctl.testLayout = 2;
    // With the settings unchanged and the preview still present the button toggles between playing
    // and stopping, without rendering. In any other case a running preview is stopped first and a
    // new one rendered.
    if (NoiseRunMatchesLast() && FindPreviewProjekt()) {
        if (PlayActive)
            StopPlay();
        else
            PlayPreview();
        return;
    }
    if (PlayActive)
        StopPlay();
    PreviewFunction(m_project, EFFECT_NOISE_REMOVAL, nullptr);
}

void CNoiseRemovalDialog::LoadPreset(const char* path)
{
    // The file is read into a local preset, so a wrong format leaves the current settings
    // untouched. After that the steps are those of ComboChanged.
    NoiseRemovalPreset preset{};
    if (!ReadNoiseRemovalPreset(path, &preset)) {
        MsgBoxId(IdsWrongFileFormat, MB_OK);
        return;
    }
    ApplyNoiseRemovalPreset(preset);
    if (FftEngine().realTime)
        FftEngine().restartState = kRestartWanted;
    TakeNoiseSample();
    SyncControls();
}

void CNoiseRemovalDialog::SavePreset(const char* path)
{
    // A name without an extension gets one, so "hum" is saved as "hum.nrd", while "hum.old" stays
    // as typed.
    std::string p = path;
    if (QFileInfo(QString::fromStdString(p)).suffix().isEmpty())
        p += ".nrd";
    if (!WriteNoiseRemovalPreset(p.c_str(), CurrentNoiseRemovalPreset()))
        ShowFileMessage(IdsFileOpenFailed, p.c_str());
}

// Ignored while anything plays. The engine control is taken out of its test state before the
// dialog ends, so that a one-channel or real-time test does not carry over into the run that
// follows.
void CNoiseRemovalDialog::OnOK()
{
    if (PlayActive)
        return;
    FftEngineControl& ctl = FftEngine();
    ctl.realTime = 0;
    ctl.testLayout = 2;
    ctl.testChannel = 0;
    // The check box counts only here; after Cancel the stored copy option is unchanged.
    SetEffectCopyBit(kNoiseRemovalCopyBit, IsDlgButtonChecked(IDC_NR_COPY) != 0);
    EndDialog(IDOK);
}

// Settings already changed in the globals stay changed, as nothing is restored here. The settings
// window is closed first, since its callback refers to this dialog.
void CNoiseRemovalDialog::OnCancel()
{
    if (PlayActive)
        return;
    if (m_settings)
        m_settings->OnCancel();
    FreeFftFilterRt();
    FreeNoiseRtBuffers();
    GetUiBridge().WaitForEscapeRelease();
    EndDialog(IDCANCEL);
}

// The second parameter goes unused because the tests look up the selected object themselves.
int RunNoiseRemovalDlg(ProjektInfo* project, PlayListEntry*)
{
    // Frees the engine the master filter holds before the dialog and its tests use it.
    if (MasterFilterHoldsEngine)
        FreeFftFilterRt();
    const int32_t bufferSize = Settings.RealTimeBufferSize;
    Settings.RealTimeBufferSize = std::max(bufferSize, kTestBufferFrames);
    CNoiseRemovalDialog dlg(project);
    const int result = dlg.DoModal() == IDOK ? 1 : 0;
    // Puts back the value read before the dialog, after OK as well as Cancel, so the larger buffer
    // does not outlast the tests.
    Settings.RealTimeBufferSize = bufferSize;
    return result;
}
