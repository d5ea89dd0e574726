/*
 * Edits a three-band parametric equaliser with the same controls for two uses. Edits and sliders
 * change m_Freq, m_Q, m_Gain and m_Volume, and Recompute carries these on: for the effect into
 * gEqParams, for the mixer straight into the record of an object, the master or a strip and its
 * partner. EditMixerEq and EditObjectEq therefore set the target pointer and the values before
 * DoModal, and put their saved copy back on Cancel. For the effect the values outlive the dialog
 * in static slots and in s_Unsaved, whose frequencies are whole hertz.
 */
#include "effects/ui/ParaEqDlg.h"

#include "effects/EqEffect.h"
#include "effects/SliderLaws.h"
#include "effects/ui/EffectDialogHelp.h"
#include "engine/play/OutputUnits.h"
#include "engine/play/PlayControl.h"
#include "engine/play/PlayCycle.h"
#include "engine/play/Units.h"
#include "store/MixTypes.h"
#include "store/PlayList.h"
#include "store/Projekt.h"

#include <QAbstractSlider>

#include <cmath>
#include <cstring>

// A frequency of 0 in band 1 marks a slot as never filled, which is how all three start.
EqSetupSlot CParaEqDialog::s_Slots[3] = {};
int CParaEqDialog::s_CurrentSlot = 0;
EqPresetMemory CParaEqDialog::s_Presets;
EqSetupSlot CParaEqDialog::s_Unsaved = {{{100, 1.0f, 0.0f}, {300, 1.0f, 0.0f}, {1000, 1.0f, 0.0f}}, 0};
EqSetupSlot CParaEqDialog::s_MixerValues = {};
EqPreset CParaEqDialog::s_LastLoaded = {};

namespace {

constexpr int kMaxRead = 9;  // characters of an edit's text that count

QString Text1(double v)
{
    return QString::asprintf("%.1f", v);
}

QString Text2(double v)
{
    return QString::asprintf("%.2f", v);
}

} // namespace

DialogTemplate ParaEqDlgTemplate()
{
    DialogTemplate t;
    t.id = IDD_PARA_EQ;
    t.caption = QString::fromUtf8("Parametrischer Equalizer");
    t.cx = 340;
    t.cy = 206;
    t.style = DLG_SYSMENU | DLG_CENTER;
    const char* heads[3] = {"Hz", "Q", "Dezibel"};
    for (int b = 0; b < 3; ++b) {
        const int x0 = 7 + b * 98;
        t.items.push_back({DlgControl::GroupBox, -1, QString::fromUtf8("Band %1").arg(b + 1), x0 - 3, 2, 94, 148, 0});
        const int edits[3] = {PeqFreqEdit(b), PeqQEdit(b), PeqGainEdit(b)};
        const int bars[3] = {PeqFreqBar(b), PeqQBar(b), PeqGainBar(b)};
        for (int k = 0; k < 3; ++k) {
            const int x = x0 + k * 30;
            t.items.push_back({DlgControl::LabelCenter, -1, QString::fromUtf8(heads[k]), x, 12, 29, 8, 0});
            t.items.push_back({DlgControl::Edit, edits[k], QString(), x, 22, 29, 12, DS_GROUP});
            t.items.push_back({DlgControl::ScrollBarVert, bars[k], QString(), x + 9, 38, 10, 106, 0});
        }
    }
    t.items.insert(t.items.end(), {
        {DlgControl::LabelCenter, -1, QString::fromUtf8("Volumen"), 300, 2, 34, 8, 0},
        {DlgControl::Edit, IDC_PEQ_VOLUME, QString(), 304, 22, 26, 12, DS_GROUP},
        {DlgControl::LabelCenter, -1, QString::fromUtf8("Dezibel"), 300, 12, 34, 8, 0},
        {DlgControl::ScrollBarVert, IDC_PEQ_VOLUME_BAR, QString(), 312, 38, 10, 106, 0},
        {DlgControl::DefPushButton, IDOK, QString::fromUtf8("OK"), 7, 156, 50, 14, DS_GROUP},
        {DlgControl::PushButton, IDCANCEL, QString::fromUtf8("Abbruch"), 62, 156, 50, 14, 0},
        {DlgControl::PushButton, IDC_PEQ_TEST, QString::fromUtf8("&Test"), 117, 156, 50, 14, 0},
        {DlgControl::CheckBox, IDC_PEQ_BYPASS, QString::fromUtf8("Bypass"), 175, 158, 50, 10, 0},
        {DlgControl::PushButton, IDC_PEQ_HELP, QString::fromUtf8("&Hilfe"), 283, 156, 50, 14, DS_DISABLED},
        {DlgControl::CheckBox, IDC_PEQ_COPY, QString::fromUtf8("Erz. Kopie"), 230, 158, 30, 10, DS_HIDDEN},
        {DlgControl::PushButton, IDC_PEQ_FILTER, QString::fromUtf8("Filter"), 280, 150, 30, 4, DS_HIDDEN},
        {DlgControl::PushButton, IDC_PEQ_FFT, QString::fromUtf8("FFT"), 280, 150, 30, 4, DS_HIDDEN},
        {DlgControl::PushButton, IDC_PEQ_FFT3D, QString::fromUtf8("&FFT-3D"), 280, 150, 30, 4, DS_HIDDEN},
        {DlgControl::RadioButton, IDC_PEQ_SETUP1, QString::fromUtf8("Setup &1"), 280, 150, 30, 4, DS_HIDDEN | DS_GROUP},
        {DlgControl::RadioButton, IDC_PEQ_SETUP2, QString::fromUtf8("Setup &2"), 280, 150, 30, 4, DS_HIDDEN},
        {DlgControl::RadioButton, IDC_PEQ_SETUP3, QString::fromUtf8("Setup &3"), 280, 150, 30, 4, DS_HIDDEN},
        {DlgControl::PushButton, IDC_PEQ_RESET, QString::fromUtf8("Reset"), 280, 150, 30, 4, DS_HIDDEN},
        // The presets: shown here, so that a user can keep and choose them.
        {DlgControl::ComboDropList, IDC_PEQ_PRESETS, QString(), 7, 175, 160, 80, DS_GROUP},
        {DlgControl::PushButton, IDC_PEQ_LOAD, QString::fromUtf8("&Laden"), 175, 174, 50, 14, 0},
        {DlgControl::PushButton, IDC_PEQ_SAVE, QString::fromUtf8("&Speich."), 229, 174, 50, 14, 0},
        {DlgControl::PushButton, IDC_PEQ_DELETE, QString::fromUtf8("Löschen"), 283, 174, 50, 14, 0},
    });
    AddEqLevelItems(t, 7, 193);
    return t;
}

CParaEqDialog::CParaEqDialog(ProjektInfo* project, CWnd* parent)
    : CEqDialog(ParaEqDlgTemplate(), project, parent)
{
    for (int b = 0; b < 3; ++b)
        for (int id : {PeqFreqEdit(b), PeqQEdit(b), PeqGainEdit(b)})
            AddNotify(id, EN_KILLFOCUS, [this, id] { EditDone(id); });
    AddNotify(IDC_PEQ_VOLUME, EN_KILLFOCUS, [this] { EditDone(IDC_PEQ_VOLUME); });
    AddCommand(IDC_PEQ_TEST, [this] { Test(); });
    SetUpBypass(IDC_PEQ_BYPASS);
    AddCommand(IDC_PEQ_FILTER, [this] { Recompute(); });
    AddCommand(IDC_PEQ_SETUP1, [this] { SwitchSlot(0); });
    AddCommand(IDC_PEQ_SETUP2, [this] { SwitchSlot(1); });
    AddCommand(IDC_PEQ_SETUP3, [this] { SwitchSlot(2); });
    AddNotify(IDC_PEQ_SETUP1, BN_DOUBLECLICKED, [this] { Refresh(); });
    static const EqPresetKind kind{kParaEqExt, 3, 216, 220, IDC_PEQ_PRESETS, IDC_PEQ_LOAD, IDC_PEQ_SAVE,
                                   IDC_PEQ_DELETE};
    SetUpPresets(kind, s_Presets, s_LastLoaded);
    m_Presets->TakeRecord = [this](bool mixer) { TakeRecord(mixer ? s_MixerValues : s_Unsaved); };
    m_Presets->Refresh = [this] { Refresh(); };
}

EqPreset CParaEqDialog::Values() const
{
    return EqPresetOfBands(m_Freq, m_Q, m_Gain, m_Volume);
}

void CParaEqDialog::TakeValues(const EqPreset& p)
{
    TakeEqPresetBands(p, m_Freq, m_Q, m_Gain, m_Volume);
}

void CParaEqDialog::TakeRecord(const EqSetupSlot& r)
{
    for (int b = 0; b < 3; ++b) {
        m_Freq[b] = static_cast<float>(r.ss_Bands[b].sb_Frequency);
        m_Q[b] = r.ss_Bands[b].sb_Q;
        m_Gain[b] = r.ss_Bands[b].sb_Gain;
    }
    m_Volume = r.ss_Volume;
}

// Cuts the frequency to whole hertz, so 1000.7 comes back from TakeRecord as 1000; Q and gain are
// kept as they are.
void CParaEqDialog::StoreRecord(EqSetupSlot& r) const
{
    for (int b = 0; b < 3; ++b)
        r.ss_Bands[b] = {static_cast<uint16_t>(m_Freq[b]), m_Q[b], m_Gain[b]};
    r.ss_Volume = static_cast<int16_t>(m_Volume);
}

bool CParaEqDialog::OnInitDialog()
{
    // Only the effect starts from its slot; the mixer's values were set before DoModal and must
    // not be overwritten.
    if (!FromMixer() && s_Slots[s_CurrentSlot].ss_Bands[0].sb_Frequency != 0)
        LoadSlot(s_CurrentSlot);
    // StoreSlot writes to the slot s_CurrentSlot names, so the loop moves that index over the
    // empty slots and the saved value is put back afterwards. When none was filled before, all
    // three slots get the same values.
    const int current = s_CurrentSlot;
    for (int i = 0; i < 3; ++i)
        if (s_Slots[i].ss_Bands[0].sb_Frequency == 0) {
            s_CurrentSlot = i;
            StoreSlot();
        }
    s_CurrentSlot = current;
    CheckDlgButton(IDC_PEQ_COPY, m_MakeCopy ? 1 : 0);
    CheckDlgButton(IDC_PEQ_BYPASS, gEqParams.ep_Bypass ? 1 : 0);
    CheckRadioButton(IDC_PEQ_SETUP1, IDC_PEQ_SETUP3, IDC_PEQ_SETUP1 + s_CurrentSlot);
    // This also runs Recompute, so the target is written as soon as the dialog opens, not at the
    // first change.
    Refresh();
    // From the mixer the record's band 1 feeds the displays while the VIP plays.
    m_Levels.Open(this, m_pMaster  ? &m_pMaster->mm_EqFilters[0]
                        : m_pStrip ? &m_pStrip->mt_EqFilters[0][0]
                        : m_pObject ? &m_pObject->pl_EqFilters[0]
                                    : nullptr);
    return true;
}

void CParaEqDialog::showEvent(QShowEvent* event)
{
    CDialog::showEvent(event);
    // The preset list: a preset file's entry is applied only when the values of the last OK
    // were that preset's; otherwise the values stay the set-up slot's (which the unsaved entry
    // holds after an OK anyway).
    m_Presets->Fill(!FromMixer() && !s_Presets.pm_Differs && s_Presets.pm_Index > 0);
    if (s_Presets.pm_Differs) {
        m_Presets->SelectText(m_Presets->UnsavedText(), false);
        EnableDlgItem(IDC_PEQ_DELETE, false);
    }
    // The flag serves one opening; the next OK of the effect sets it anew.
    s_Presets.pm_Differs = 0;
    if (!FromMixer())
        return;
    // This snapshot is what the mixer entry of the preset list restores after another preset has
    // been tried.
    StoreRecord(s_MixerValues);
    m_Presets->SelectText(EqPresetCombo::MixerText(), true);
    EnableDlgItem(IDC_PEQ_DELETE, false);
    // The mixer record takes only the three bands, so the volume would have no effect there.
    for (int id : {IDC_PEQ_BYPASS, IDC_PEQ_COPY, IDC_PEQ_FFT3D, IDC_PEQ_FFT, IDC_PEQ_FILTER, IDC_PEQ_VOLUME,
                   IDC_PEQ_VOLUME_BAR})
        EnableDlgItem(id, false);
}

void CParaEqDialog::Recompute()
{
    if (FromMixer()) {
        const int32_t rate = MixerEqRate(m_pProjekt);
        auto write = [this](MixEqBands& eq) {
            for (int b = 0; b < 3; ++b)
                eq.eq_Band[b] = MixEqBand{m_Gain[b], m_Freq[b], m_Q[b]};
        };
        if (m_pObject) {
            write(m_pObject->pl_EQ);
            ComputeTrackEqCurve(m_pObject->pl_EQ, m_pObject->pl_EqFilters, rate);
            return;
        }
        if (m_pMaster) {
            write(m_pMaster->mm_Eq);
            ComputeChannelEqCurve(m_pMaster, rate);
            return;
        }
        write(m_pStrip->mt_Eq);
        ComputeStripEqCurve(m_pStrip, rate);
        // The partner gets the same bands as the strip, whatever it held before.
        if (m_pPartner) {
            write(m_pPartner->mt_Eq);
            ComputeStripEqCurve(m_pPartner, rate);
        }
        return;
    }
    // Refresh holds this lock while ShowAll writes to the controls and calls here once afterwards.
    // The mixer branches above do not look at it.
    if (m_RefreshLock)
        return;
    // Sections are added from scratch on each call; without the reset those of the last call would
    // stay in.
    gEqParams.ep_Count = 0;
    // A peaking band at 0 dB changes nothing, so it gets no section and flat settings leave the
    // count at 0.
    for (int b = 0; b < 3; ++b)
        if (m_Gain[b] != 0.0f)
            // The filter runs at the whole hertz the box shows.
            AddEqSection(gEqParams, std::trunc(m_Freq[b]), m_Q[b], m_Gain[b]);
    gEqParams.ep_Volume = EqVolumeFactor(static_cast<float>(m_Volume));
    ComputeEqResponse(gEqParams, m_pProjekt ? GetProjectRate(m_pProjekt) : 44100);
}

void CParaEqDialog::ShowAll()
{
    for (int b = 0; b < 3; ++b) {
        SetInvertedSlider(this, PeqFreqBar(b), kEqFreqSliderMax, EqFreqSliderValue(m_Freq[b]));
        SetInvertedSlider(this, PeqQBar(b), kEqQSliderMax, EqQSliderValue(m_Q[b]));
        SetInvertedSlider(this, PeqGainBar(b), kEqGainSliderMax, EqGainSliderValueOnPaint(m_Gain[b]));
        SetDlgItemText(PeqFreqEdit(b), Text1(m_Freq[b]));
        SetDlgItemText(PeqQEdit(b), Text2(m_Q[b]));
        SetDlgItemText(PeqGainEdit(b), Text1(m_Gain[b]));
    }
    SetInvertedSlider(this, IDC_PEQ_VOLUME_BAR, kEqVolumeSliderMax, EqVolumeSliderValue(m_Volume));
    SetDlgItemText(IDC_PEQ_VOLUME, QString::number(m_Volume));
}

void CParaEqDialog::Refresh()
{
    m_RefreshLock = true;
    ShowAll();
    m_RefreshLock = false;
    Recompute();
}

void CParaEqDialog::EditDone(int id)
{
    const double v = ReadEditNumber(this, id, kMaxRead);
    EqEditLimit limit;
    if (id == IDC_PEQ_VOLUME) {
        // The volume is in whole decibels and loses its fraction toward zero: -3.7 becomes -3.
        m_Volume = static_cast<int32_t>(limit(std::trunc(v), kEqMinVolume, kEqMaxVolume));
        SetInvertedSlider(this, IDC_PEQ_VOLUME_BAR, kEqVolumeSliderMax, EqVolumeSliderValue(m_Volume));
    } else {
        // The ids run frequency, Q, gain for each band from IDC_PEQ_FREQ1 on: an offset of 4 gives
        // 4 / 3 = 1, the second band, and 4 % 3 = 1, its Q. Ids in another order would change the
        // wrong value.
        const int b = (id - IDC_PEQ_FREQ1) / 3;
        switch ((id - IDC_PEQ_FREQ1) % 3) {
        case 0:
            m_Freq[b] = static_cast<float>(limit(v, kEqMinFreq, kEqMaxFreq));
            SetInvertedSlider(this, PeqFreqBar(b), kEqFreqSliderMax, EqFreqSliderValue(m_Freq[b]));
            break;
        case 1:
            m_Q[b] = static_cast<float>(limit(v, kEqMinQ, kEqMaxQ));
            SetInvertedSlider(this, PeqQBar(b), kEqQSliderMax, EqQSliderValue(m_Q[b]));
            break;
        default:
            m_Gain[b] = static_cast<float>(limit(v, kEqMinGain, kEqMaxGain));
            SetInvertedSlider(this, PeqGainBar(b), kEqGainSliderMax, EqGainSliderValue(m_Gain[b]));
            break;
        }
    }
    // A limited value differs from the typed text, so the controls are written again; otherwise
    // the text stays as typed.
    if (limit.el_Limited)
        ShowAll();
    Recompute();
}

// Finds the bar by comparing it with each control, then writes only the matching edit, since the
// bar already stands where the user put it. A bar that matches nothing changes nothing.
void CParaEqDialog::OnVScroll(int, int pos, QAbstractSlider* bar)
{
    for (int b = 0; b < 3; ++b) {
        if (bar == GetScrollBar(PeqFreqBar(b))) {
            m_Freq[b] = static_cast<float>(EqFreqFromSlider(InvertedSliderValue(kEqFreqSliderMax, pos)));
            SetDlgItemText(PeqFreqEdit(b), Text1(m_Freq[b]));
        } else if (bar == GetScrollBar(PeqQBar(b))) {
            m_Q[b] = static_cast<float>(EqQFromSlider(InvertedSliderValue(kEqQSliderMax, pos)));
            SetDlgItemText(PeqQEdit(b), Text2(m_Q[b]));
        } else if (bar == GetScrollBar(PeqGainBar(b))) {
            m_Gain[b] = static_cast<float>(EqGainFromSlider(InvertedSliderValue(kEqGainSliderMax, pos)));
            SetDlgItemText(PeqGainEdit(b), Text1(m_Gain[b]));
        } else {
            continue;
        }
        Recompute();
        return;
    }
    if (bar == GetScrollBar(IDC_PEQ_VOLUME_BAR)) {
        m_Volume = EqVolumeFromSlider(InvertedSliderValue(kEqVolumeSliderMax, pos));
        SetDlgItemText(IDC_PEQ_VOLUME, QString::number(m_Volume));
        Recompute();
    }
}

// Writes the values to the current slot in the form StoreRecord uses; a band 1 frequency other
// than 0 then marks it as filled.
void CParaEqDialog::StoreSlot()
{
    EqSetupSlot& s = s_Slots[s_CurrentSlot];
    for (int b = 0; b < 3; ++b)
        s.ss_Bands[b] = {static_cast<uint16_t>(m_Freq[b]), m_Q[b], m_Gain[b]};
    s.ss_Volume = static_cast<int16_t>(m_Volume);
}

// Also makes the slot the current one. The controls are left as they are, so a caller has to
// follow with Refresh to show the values.
void CParaEqDialog::LoadSlot(int index)
{
    s_CurrentSlot = index;
    const EqSetupSlot& s = s_Slots[index];
    for (int b = 0; b < 3; ++b) {
        m_Freq[b] = static_cast<float>(s.ss_Bands[b].sb_Frequency);
        m_Q[b] = s.ss_Bands[b].sb_Q;
        m_Gain[b] = s.ss_Bands[b].sb_Gain;
    }
    m_Volume = s.ss_Volume;
}

void CParaEqDialog::SwitchSlot(int index)
{
    // Has to come first: LoadSlot moves s_CurrentSlot and overwrites the members, and the old
    // slot's changes would be lost.
    StoreSlot();
    LoadSlot(index);
    Refresh();
}

void CParaEqDialog::Test()
{
    // While the current project plays, Test in the mixer use toggles that playback instead of
    // starting the test unit.
    if (FromMixer() && PlayActive && CurrentProjekt) {
        TogglePlay(CurrentProjekt, 0);
        return;
    }
    StartTest(UNIT_EQ_TEST);
}

// Runs each edit through EditDone, which limits it and recomputes, before anything is stored, so
// that the slot, s_Unsaved and the target come from the same limited values.
void CParaEqDialog::OnOK()
{
    // A value still being typed counts.
    for (int b = 0; b < 3; ++b)
        for (int id : {PeqFreqEdit(b), PeqQEdit(b), PeqGainEdit(b)})
            EditDone(id);
    EditDone(IDC_PEQ_VOLUME);
    // Flat settings end the effect as a Cancel, so the caller sees no OK. The mixer must skip
    // this: there flat bands have to reach the record.
    if (!FromMixer()) {
        StopTest();
        // Nothing to do: no band and no change of volume. (A volume change alone is applied.)
        if (m_Gain[0] == 0.0f && m_Gain[1] == 0.0f && m_Gain[2] == 0.0f && m_Volume == 0) {
            OnCancel();
            return;
        }
    }
    if (!FromMixer()) {
        // Remembered for showEvent at the next opening, where it decides whether the list shows
        // the unsaved entry or may apply a preset.
        s_Presets.pm_Differs = EqDiffersFromPreset(Values(), s_LastLoaded);
        StoreRecord(s_Unsaved);
    }
    m_MakeCopy = IsDlgButtonChecked(IDC_PEQ_COPY);
    Recompute();
    StoreSlot();
    m_Levels.Close();
    EndDialog(IDOK);
}

void CParaEqDialog::OnCancel()
{
    m_Levels.Close();
    if (!FromMixer())
        StopTest();
    // Cancel keeps the slot too, so OnInitDialog loads the values tried when the effect dialog
    // next opens.
    StoreSlot();
    EndDialog(IDCANCEL);
}

int RunParaEqDialog(ProjektInfo* project, PlayListEntry*)
{
    CParaEqDialog dlg(project);
    return RunEqEffectDialog(dlg, 0x2);
}

// Returns 1 after OK and 0 after Cancel or without a target. With both a master and a strip given,
// the master is edited, and strip and partner are left out.
int EditMixerEq(ProjektInfo* vip, MixMaster* master, MixTrack* strip, MixTrack* partner, CWnd* parent)
{
    if (!master && !strip)
        return 0;
    CParaEqDialog dlg(vip, parent);
    dlg.m_pMaster = master;
    dlg.m_pStrip = master ? nullptr : strip;
    dlg.m_pPartner = master ? nullptr : partner;
    // A reference into the live record, which the dialog overwrites from its first Refresh on; the
    // copies below must be taken before DoModal.
    const MixEqBands& eq = master ? master->mm_Eq : strip->mt_Eq;
    for (int b = 0; b < 3; ++b) {
        dlg.m_Gain[b] = eq.eq_Band[b].eb_Level;
        dlg.m_Freq[b] = eq.eq_Band[b].eb_Freq;
        dlg.m_Q[b] = eq.eq_Band[b].eb_Q;
    }
    const MixEqBands before = eq;
    // Saved apart from the strip, since the dialog writes the strip's values into both and the two
    // may have differed.
    const MixEqBands partnerBefore = dlg.m_pPartner ? dlg.m_pPartner->mt_Eq : MixEqBands{};
    if (dlg.DoModal() == IDOK)
        return 1;
    // Putting back the bands is not enough: the filters were worked out from the tried values and
    // have to be recomputed.
    const int32_t rate = MixerEqRate(vip);
    if (master) {
        master->mm_Eq = before;
        ComputeChannelEqCurve(master, rate);
    } else {
        strip->mt_Eq = before;
        ComputeStripEqCurve(strip, rate);
        if (dlg.m_pPartner) {
            dlg.m_pPartner->mt_Eq = partnerBefore;
            ComputeStripEqCurve(dlg.m_pPartner, rate);
        }
    }
    return 0;
}

int EditObjectEq(ProjektInfo* vip, PlayListEntry* object, CWnd* parent)
{
    if (!object)
        return 0;
    CParaEqDialog dlg(vip, parent);
    dlg.m_pObject = object;
    for (int b = 0; b < 3; ++b) {
        dlg.m_Gain[b] = object->pl_EQ.eq_Band[b].eb_Level;
        dlg.m_Freq[b] = object->pl_EQ.eq_Band[b].eb_Freq;
        dlg.m_Q[b] = object->pl_EQ.eq_Band[b].eb_Q;
    }
    const MixEqBands before = object->pl_EQ;
    // The filters are saved along with the bands and copied back as they were, so Cancel needs no
    // recompute as in EditMixerEq.
    EqBandFilter filters[3];
    std::memcpy(filters, object->pl_EqFilters, sizeof filters);
    if (dlg.DoModal() == IDOK)
        return 1;
    object->pl_EQ = before;
    std::memcpy(object->pl_EqFilters, filters, sizeof filters);
    return 0;
}
