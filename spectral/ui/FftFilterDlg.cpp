/*
 * Runs the modal dialog in which a filter curve is drawn over the analysed spectrum, heard and
 * handed on. The handlers write straight into the one working spectral state, which the graph,
 * preview and real-time test also use, and then ask for a redraw if a drawn setting changed.
 * Opening has a fixed order: begin the settings, analyse the range, bring back the saved state,
 * compute the curve products, then fill the controls. m_syncing keeps the scroll handlers quiet
 * while the program moves the controls, and m_curveChanged tells the preview that its rendered
 * sound is out of date. OK and Cancel both save the state, but only OK saves the parameters and
 * the copy choice.
 */
#include "spectral/ui/FftFilterDlg.h"

#include <algorithm>
#include <cmath>

#include <QAbstractSlider>
#include <QScrollBar>

#include "effects/EffectLauncher.h"
#include "effects/EffectPreview.h"
#include "engine/play/PlayControl.h"
#include "engine/play/PlayCycle.h"
#include "engine/play/PlayParams.h"
#include "engine/play/Units.h"
#include "platform/UiBridge.h"
#include "spectral/fft/CurveEdit.h"
#include "spectral/noise/Dehisser.h"
#include "spectral/fft/FftFilter.h"
#include "spectral/fft/FftFilterEffect.h"
#include "spectral/fft/SpectralCurves.h"
#include "spectral/RealTimeTest.h"
#include "spectral/SpectralParams.h"
#include "spectral/ui/SpectralAxisChoice.h"
#include "spectral/ui/SpectralGraph.h"
#include "spectral/ui/SpectralSettingsDlg.h"
#include "store/Lists.h"
#include "store/Lookup.h"
#include "store/PlayList.h"
#include "store/Projekt.h"
#include "store/SampleInfo.h"
#include "store/Settings.h"
#include "store/VPointer.h"

namespace {

// Test playback runs the engine on buffers of at least this size.
constexpr int32_t kTestBufferFrames = 8192;

QString U(const char* s)
{
    return QString::fromUtf8(s);
}

// DS_GROUP opens a new group at each first radio button, so choosing a drawing mode leaves the
// filter mode alone. The "Analyse" button is hidden and disabled and has the same position as
// "Filter", which opens its own group; showing it would need a new layout.
DialogTemplate FftFilterTemplate()
{
    DialogTemplate t;
    t.id = IDD_FFTFILTER;
    t.caption = U("FFT-Filter/ Spektralanalyse");
    t.cx = 452;
    t.cy = 250;
    t.style = DLG_SYSMENU | DLG_CENTER;
    t.items = {
        {DlgControl::Custom, IDC_FF_GRAPH, QString(), 14, 6, 300, 164, 0},
        {DlgControl::ScrollBarVert, IDC_FF_ZOOMY, QString(), 4, 6, 8, 164, 0},
        {DlgControl::ScrollBarVert, IDC_FF_ZOOMY_FILTER, QString(), 316, 6, 8, 164, 0},
        {DlgControl::ScrollBarHorz, IDC_FF_SCROLLX, QString(), 14, 172, 300, 8, 0},
        {DlgControl::PushButton, IDC_FF_ZOOM_IN, U("+"), 14, 184, 18, 12, DS_GROUP},
        {DlgControl::PushButton, IDC_FF_ZOOM_OUT, U("-"), 34, 184, 18, 12, 0},
        {DlgControl::PushButton, IDC_FF_ZOOM_ALL, U("All"), 54, 184, 24, 12, 0},
        {DlgControl::PushButton, IDC_FF_ZOOM_MAX, U("Max"), 80, 184, 24, 12, 0},
        {DlgControl::GroupBox, -1, U("Volumen"), 326, 4, 32, 128, 0},
        {DlgControl::ScrollBarVert, IDC_FF_VOLUME, QString(), 336, 16, 10, 110, 0},
        {DlgControl::GroupBox, -1, U("Filtermodus"), 362, 4, 84, 48, 0},
        {DlgControl::RadioButton, IDC_FF_STATIC, U("Statisch"), 368, 14, 74, 10, DS_GROUP},
        {DlgControl::RadioButton, IDC_FF_FADE_START, U("Blende Start"), 368, 26, 74, 10, 0},
        {DlgControl::RadioButton, IDC_FF_FADE_END, U("Blende Ende"), 368, 38, 74, 10, 0},
        {DlgControl::GroupBox, -1, U("Zeichenmodus"), 362, 54, 84, 38, 0},
        {DlgControl::RadioButton, IDC_FF_EDIT_ANALYSIS, U("Analyse"), 368, 64, 74, 10,
         DS_GROUP | DS_HIDDEN | DS_DISABLED},
        {DlgControl::RadioButton, IDC_FF_EDIT_FILTER, U("Filter"), 368, 64, 74, 10, DS_GROUP},
        {DlgControl::RadioButton, IDC_FF_EDIT_DIRECT, U("Direkt (Frequenzg.)"), 368, 76, 76, 10, 0},
        {DlgControl::PushButton, IDC_FF_ANALYSE_ALL, U("Analysiere Alles"), 362, 96, 84, 13, 0},
        {DlgControl::PushButton, IDC_FF_ANALYSIS_TO_FILTER, U("Analyse->Filter"), 362, 111, 84, 13, 0},
        {DlgControl::PushButton, IDC_FF_INVERT, U("Invertiere Filter"), 362, 126, 84, 13, 0},
        {DlgControl::PushButton, IDC_FF_PREVENT_CLIP, U("Verhind. Clipping"), 362, 141, 84, 13, 0},
        {DlgControl::PushButton, IDC_FF_RESET, U("Reset"), 326, 136, 32, 13, 0},
        {DlgControl::Label, -1, U("Darstellungsmodus"), 112, 184, 64, 8, 0},
        {DlgControl::RadioButton, IDC_FF_DRAW_LINES, U("Linien"), 112, 194, 40, 10, DS_GROUP},
        {DlgControl::RadioButton, IDC_FF_DRAW_BARS, U("Balken"), 112, 205, 40, 10, 0},
        {DlgControl::Label, -1, U("Freq lin/ log"), 178, 184, 46, 8, 0},
        {DlgControl::RadioButton, IDC_FF_FREQ_LIN, U("lin"), 178, 194, 30, 10, DS_GROUP},
        {DlgControl::RadioButton, IDC_FF_FREQ_LOG, U("log"), 178, 205, 30, 10, 0},
        {DlgControl::Label, -1, U("Hz / Noten"), 226, 184, 42, 8, 0},
        {DlgControl::RadioButton, IDC_FF_HZ, U("Hz"), 226, 194, 34, 10, DS_GROUP},
        {DlgControl::RadioButton, IDC_FF_NOTES, U("Noten"), 226, 205, 40, 10, 0},
        {DlgControl::Label, -1, U("dB lin/ log"), 270, 184, 44, 8, 0},
        {DlgControl::RadioButton, IDC_FF_DB_LIN, U("lin"), 270, 194, 30, 10, DS_GROUP},
        {DlgControl::RadioButton, IDC_FF_DB_LOG, U("log"), 270, 205, 30, 10, 0},
        {DlgControl::CheckBox, IDC_FF_COPY, U("Kopie anlegen"), 14, 200, 90, 10, DS_GROUP},
        {DlgControl::PushButton, IDC_FF_PREVIEW, U("Vorschau"), 14, 222, 52, 14, DS_GROUP},
        {DlgControl::PushButton, IDC_FF_PLAY_ORIG, U("Play Orig."), 68, 222, 52, 14, 0},
        {DlgControl::PushButton, IDC_FF_TEST_LEFT, U("Links"), 126, 222, 44, 14, 0},
        {DlgControl::PushButton, IDC_FF_TEST_RIGHT, U("Rechts"), 172, 222, 44, 14, 0},
        {DlgControl::PushButton, IDC_FF_TEST_MONO, U("Test Mono"), 218, 222, 48, 14, 0},
        {DlgControl::PushButton, IDC_FF_TEST_STEREO, U("Test Stereo"), 268, 222, 48, 14, 0},
        {DlgControl::PushButton, IDC_FF_SETTINGS, U(" Einstellungen..."), 362, 160, 84, 14, 0},
        {DlgControl::DefPushButton, IDOK, U("OK"), 362, 182, 84, 14, DS_GROUP},
        {DlgControl::PushButton, IDCANCEL, U("Abbruch"), 362, 200, 84, 14, 0},
        {DlgControl::PushButton, 57670, U("Hilfe..."), 362, 218, 84, 14, DS_DISABLED},
    };
    return t;
}

// Gives a reference to the live settings, not a copy. A write through it takes effect at once, and
// a caller that wants to compare before and after must copy the struct first, as OnInitDialog
// does.
SpectralFilterParams& P()
{
    return WorkingSpectralParams.p;
}

// Signals are blocked so that moving a bar from code does not come back as a scroll by the user.
// The range is set before the value because the slider limits a value to its current range. An id
// without a slider is passed over.
void SetBar(const CDialog* dlg, int id, int maximum, int value)
{
    if (auto* s = dynamic_cast<QAbstractSlider*>(dlg->GetDlgItem(id))) {
        const QSignalBlocker quiet(s);
        s->setRange(0, maximum);
        s->setValue(std::clamp(value, 0, maximum));
    }
}


} // namespace

// The radio commands store values counted from 1, the same numbers SyncControls turns back into
// checked buttons; a new choice has to be added in both places.
FftFilterDlg::FftFilterDlg(ProjektInfo* project, ProjektInfo* analysed, CWnd* parent)
    : CDialog(FftFilterTemplate(), parent), m_project(project), m_analysed(analysed)
{
    AddCommand(IDC_FF_STATIC, [this] { ChooseMode(1); });
    AddCommand(IDC_FF_FADE_START, [this] { ChooseMode(2); });
    AddCommand(IDC_FF_FADE_END, [this] { ChooseMode(3); });
    AddCommand(IDC_FF_EDIT_ANALYSIS, [this] { P().Edit_Mode = 1; RedrawIfChanged(); });
    AddCommand(IDC_FF_EDIT_FILTER, [this] { P().Edit_Mode = 2; RedrawIfChanged(); });
    AddCommand(IDC_FF_EDIT_DIRECT, [this] { P().Edit_Mode = 3; RedrawIfChanged(); });
    AddCommand(IDC_FF_DRAW_LINES, [this] { P().Drawmode = 1; RedrawIfChanged(); });
    AddCommand(IDC_FF_DRAW_BARS, [this] { P().Drawmode = 2; RedrawIfChanged(); });
    AddCommand(IDC_FF_HZ, [this] { ChooseLabels(1); });
    AddCommand(IDC_FF_NOTES, [this] { ChooseLabels(2); });
    AddCommand(IDC_FF_FREQ_LIN, [this] { ChooseFreqAxis(1); });
    AddCommand(IDC_FF_FREQ_LOG, [this] { ChooseFreqAxis(2); });
    AddCommand(IDC_FF_DB_LIN, [this] { P().dB_lin_vs_log = 1; RedrawIfChanged(); });
    AddCommand(IDC_FF_DB_LOG, [this] { P().dB_lin_vs_log = 2; RedrawIfChanged(); });
    // The id is captured by value because the loop variable is gone by the time a button is
    // pressed.
    for (int id : {IDC_FF_ZOOM_IN, IDC_FF_ZOOM_OUT, IDC_FF_ZOOM_ALL, IDC_FF_ZOOM_MAX})
        AddCommand(id, [this, id] { ZoomStep(id); });
    AddCommand(IDC_FF_ANALYSE_ALL, [this] { AnalyseAll(); });
    AddCommand(IDC_FF_RESET, [this] { ResetCurves(); });
    AddCommand(IDC_FF_ANALYSIS_TO_FILTER, [this] { AnalysisToFilterPressed(); });
    AddCommand(IDC_FF_INVERT, [this] { Invert(); });
    AddCommand(IDC_FF_PREVENT_CLIP, [this] { PreventClippingPressed(); });
    AddCommand(IDC_FF_PREVIEW, [this] { Preview(); });
    AddCommand(IDC_FF_PLAY_ORIG, [this] { PlayOriginal(); });
    for (int id : {IDC_FF_TEST_STEREO, IDC_FF_TEST_LEFT, IDC_FF_TEST_RIGHT, IDC_FF_TEST_MONO})
        AddCommand(id, [this, id] { RealTimeTest(id); });
    AddCommand(IDC_FF_SETTINGS, [this] { OpenSettings(); });
}

// The settings window is modeless and can still be open when the dialog goes, so it is closed here
// while the members it may report to still exist.
FftFilterDlg::~FftFilterDlg()
{
    if (m_settings)
        m_settings->CloseWindow();
}

bool FftFilterDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    ContinueFlag = 1;
    // Asked before the settings are begun and the opening is finished, so the answer cannot depend
    // on what those two calls change.
    const bool first = FftFilterFirstOpening();
    BeginFftFilterSettings();
    // Starts true so that the first press of "Vorschau" renders the range instead of replaying a
    // preview left from before.
    m_curveChanged = true;
    m_wholeAnalysed = false;
    m_notesWanted = false;
    m_zoom = ZoomStepState{};
    if (QWidget* area = GetDlgItem(IDC_FF_GRAPH)) {
        // The graph is a child of the template's placeholder, so Qt deletes it with the dialog.
        // Without an analysed project the axis falls back to 44100 Hz.
        m_graph = new SpectralGraph(area, m_analysed ? m_analysed->pi_SampleRate : 44100);
        m_graph->setGeometry(area->rect());
        m_graph->onCurveChanged = [this] { CurveChanged(); };
        m_graph->show();
    }
    if (auto* v = dynamic_cast<QScrollBar*>(GetDlgItem(IDC_FF_VOLUME)))
        v->setInvertedAppearance(true);  // top is the loudest
    ClearCurveEdit();
    CurveEdit.ce_ButtonDown = CurveEdit.ce_HasPrevious = false;
    CheckDlgButton(IDC_FF_COPY, (EffectCopyOptions & kFftFilterCopyBit) ? 1 : 0);
    AnalyseAllSections(m_analysed);
    // The curves of the last closing come back from the second opening on. A state that asks
    // for another analysis than the one just made gets it.
    if (!first) {
        // Must be a copy: loading the state overwrites the settings behind P(), and a reference
        // would compare the new values with themselves. If the loaded state has, say, another
        // Resolution, the curves from the analysis above no longer fit it, so the analysis is
        // repeated and the target curves follow.
        const SpectralFilterParams was = P();
        if (LoadFftFilterState() == kSetupRead) {
            const SpectralFilterParams& now = P();
            if (now.Resolution != was.Resolution || now.Analyse_Precision != was.Analyse_Precision ||
                now.Analyse_Accuracy != was.Analyse_Accuracy || now.Channels != was.Channels ||
                now.Anal_Frames != was.Anal_Frames) {
                AnalyseAllSections(m_analysed);
                RecomputeTargetCurves();
            }
        }
    }
    // Runs after both possible analyses and the loaded state, since the products depend on the
    // final curves; computed earlier they would belong to the replaced ones.
    RecomputeCurveProducts();
    DehisserModeSwitch = 0;
    FinishFftFilterOpening();
    SyncControls();
    return true;
}

// Fills the controls from the settings and redraws without the change test. The vertical zoom bars
// run the opposite way to their settings, so Zoomy 300 puts the bar at 700. The volume bar is
// shifted by 40: Vol -40 is position 0, Vol 0 is 40 and Vol 20 is 60.
void FftFilterDlg::SyncControls()
{
    SpectralFilterParams& p = P();
    m_syncing = true;
    SetBar(this, IDC_FF_ZOOMY, 1000, 1000 - p.Zoomy);
    SetBar(this, IDC_FF_ZOOMY_FILTER, 1000, 1000 - static_cast<int>(p.Zoomy_Filter));
    SetScrollBarFromScrollx();
    SetBar(this, IDC_FF_VOLUME, 60, static_cast<int>(p.Vol) + 40);
    // Mode is added to the first button's id, so the three ids must follow one another in this
    // order: mode 2 selects the id one above IDC_FF_STATIC. The clamp keeps a stored value outside
    // 1 to 3 from addressing some other control.
    CheckRadioButton(IDC_FF_STATIC, IDC_FF_FADE_END, IDC_FF_STATIC + std::clamp<int>(p.Mode, 1, 3) - 1);
    CheckRadioButton(IDC_FF_DRAW_LINES, IDC_FF_DRAW_BARS, p.Drawmode == 2 ? IDC_FF_DRAW_BARS : IDC_FF_DRAW_LINES);
    CheckRadioButton(IDC_FF_FREQ_LIN, IDC_FF_FREQ_LOG, p.Freq_lin_vs_log == 2 ? IDC_FF_FREQ_LOG : IDC_FF_FREQ_LIN);
    CheckRadioButton(IDC_FF_DB_LIN, IDC_FF_DB_LOG, p.dB_lin_vs_log == 1 ? IDC_FF_DB_LIN : IDC_FF_DB_LOG);
    // Edit_Mode 1 also shows as "Filter", because its own button is hidden.
    CheckRadioButton(IDC_FF_EDIT_FILTER, IDC_FF_EDIT_DIRECT, p.Edit_Mode == 3 ? IDC_FF_EDIT_DIRECT : IDC_FF_EDIT_FILTER);
    // Note names only label the logarithmic axis.
    if (p.Freq_lin_vs_log != 2) {
        p.Notes_vs_kHz = 1;
        EnableDlgItem(IDC_FF_NOTES, false);
    } else {
        EnableDlgItem(IDC_FF_NOTES, true);
    }
    CheckRadioButton(IDC_FF_HZ, IDC_FF_NOTES, p.Notes_vs_kHz == 2 ? IDC_FF_NOTES : IDC_FF_HZ);
    EnableDlgItem(IDC_FF_ANALYSE_ALL, p.Mode == 1 && !m_wholeAnalysed);
    m_syncing = false;
    Redraw();
}

// Any zoom step other than 0 counts as zoomed. update() only queues the painting, so the graph
// shows the settings as they stand when the paint event arrives, and several calls in a row can
// end in one drawing.
void FftFilterDlg::Redraw()
{
    if (m_graph) {
        m_graph->SetZoomed(m_zoom.zs_Step != 0.0f);
        m_graph->update();
    }
}

// Pressing a radio button that is already chosen costs no drawing. The caller has stored its
// setting beforehand, so the value is kept even when there are no valid curves to show.
void FftFilterDlg::RedrawIfChanged()
{
    if (WorkingSpectralParams.s.CurvesValid && SpectralSettingsChanged())
        Redraw();
}

// The analysis by sections replaces one of the whole range, so m_wholeAnalysed is cleared and
// "Analysiere Alles" is offered again in mode 1. DisplayedResolution must follow the new curves,
// because the zoom code uses it to work out the left edge.
void FftFilterDlg::Reanalyse()
{
    AnalyseAllSections(m_analysed);
    m_wholeAnalysed = false;
    if (P().Mode == 1)
        EnableDlgItem(IDC_FF_ANALYSE_ALL, true);
    RecomputeCurveProducts();
    WorkingSpectralParams.s.DisplayedResolution = P().Resolution;
    if (WorkingSpectralParams.s.CurvesValid)
        Redraw();
}

void FftFilterDlg::ChooseMode(int16_t mode)
{
    P().Mode = mode;
    // Only the static set is analysed over the whole range.
    EnableDlgItem(IDC_FF_ANALYSE_ALL, mode == 1 && !m_wholeAnalysed);
    RedrawIfChanged();
}

// The order matters: the axis is switched first because the zoom step converts to a different
// Zoomx on each axis, then Scrollx is worked out from that new Zoomx, and the bar is set last from
// Scrollx. A negative left edge bin leaves Scrollx as it was.
void FftFilterDlg::ChooseFreqAxis(int16_t linVsLog)
{
    SpectralFilterParams& p = P();
    m_syncing = true;
    ChooseSpectralFreqAxis(this, p, linVsLog, m_notesWanted, {IDC_FF_HZ, IDC_FF_NOTES});
    m_syncing = false;
    // The zoom step means another Zoomx on the other axis; the left edge stays where it was.
    p.Zoomx = ZoomxOfStep(m_zoom.zs_Step, p.Freq_lin_vs_log);
    if (m_graph && m_graph->LeftEdgeBin() >= 0.0) {
        const FreqAxis axis = SpectralGraphAxis(m_graph->View());
        p.Scrollx = ScrollToKeepLeftEdge(axis, m_graph->LeftEdgeBin(), WorkingSpectralParams.s.DisplayedResolution,
                                         p.Zoomx);
    }
    SetScrollBarFromScrollx();
    RedrawIfChanged();
}

void FftFilterDlg::ChooseLabels(int16_t notesVsKhz)
{
    if (ChooseSpectralLabels(P(), notesVsKhz, &m_notesWanted))
        RedrawIfChanged();
}

// The buttons change the abstract step, and Zoomx is derived from it for the current axis. "All"
// toggles to step 0 and "Max" to step 10.
void FftFilterDlg::ZoomStep(int button)
{
    switch (button) {
    case IDC_FF_ZOOM_IN:
        // At the deepest step "+" only comes back to 10 and draws nothing.
        if (m_zoom.zs_Step >= 11.0f) {
            ZoomStepIn(&m_zoom);
            return;
        }
        ZoomStepIn(&m_zoom);
        break;
    case IDC_FF_ZOOM_OUT:
        if (m_zoom.zs_Step < 0.0f) {
            ZoomStepOut(&m_zoom);
            return;
        }
        // Never below 0: the buttons show the whole spectrum at 0.
        m_zoom.zs_Toggled = false;
        // Step 3 becomes 2, while 0 stays 0; in that case Zoomx comes out the same, and the change
        // test below ends the handler without a redraw if nothing else has changed.
        m_zoom.zs_Step = std::max(0.0f, m_zoom.zs_Step - 1.0f);
        break;
    case IDC_FF_ZOOM_ALL: ZoomStepToggle(&m_zoom, 0.0f); break;
    case IDC_FF_ZOOM_MAX: ZoomStepToggle(&m_zoom, 10.0f); break;
    default: return;
    }
    SpectralFilterParams& p = P();
    // Stored before the change test, which compares the settings with those last drawn and would
    // otherwise miss the new zoom. Scrollx and its bar are adjusted only once the test has passed.
    p.Zoomx = ZoomxOfStep(m_zoom.zs_Step, p.Freq_lin_vs_log);
    if (!WorkingSpectralParams.s.CurvesValid || !SpectralSettingsChanged())
        return;
    if (m_graph && m_graph->LeftEdgeBin() >= 0.0) {
        const FreqAxis axis = SpectralGraphAxis(m_graph->View());
        p.Scrollx = ScrollToKeepLeftEdge(axis, m_graph->LeftEdgeBin(), WorkingSpectralParams.s.DisplayedResolution,
                                         p.Zoomx);
    }
    SetScrollBarFromScrollx();
    Redraw();
}

void FftFilterDlg::SetScrollBarFromScrollx()
{
    // Scrollx = 1000 - value / 10.
    SetBar(this, IDC_FF_SCROLLX, 10000, static_cast<int>(std::lround((1000.0 - P().Scrollx) * 10.0)));
}

// Undoes the mappings of SyncControls: a zoom bar at 700 stores 300, the volume bar at 45 stores
// Vol 5. A bar that is none of the three is ignored.
void FftFilterDlg::OnVScroll(int, int pos, QAbstractSlider* bar)
{
    SpectralFilterParams& p = P();
    if (m_syncing)
        return;
    if (bar == GetDlgItem(IDC_FF_ZOOMY)) {
        p.Zoomy = static_cast<int16_t>(1000 - std::clamp(pos, 0, 1000));
    } else if (bar == GetDlgItem(IDC_FF_ZOOMY_FILTER)) {
        p.Zoomy_Filter = static_cast<float>(1000 - std::clamp(pos, 0, 1000));
    } else if (bar == GetDlgItem(IDC_FF_VOLUME)) {
        p.Vol = static_cast<float>(std::clamp(pos, 0, 60) - 40);
    } else {
        return;
    }
    if (WorkingSpectralParams.s.CurvesValid && SpectralSettingsChanged()) {
        // The zoom bars pass through here too, with Vol unchanged. The volume is applied to the
        // curves before the redraw so that the graph shows them with the new gain.
        ApplyVolumeToCurves(p.Vol);
        Redraw();
    }
}

// Position 0 is Scrollx 1000 and position 10000 is Scrollx 0, in steps of a tenth.
void FftFilterDlg::OnHScroll(int, int pos, QAbstractSlider* bar)
{
    if (m_syncing || bar != GetDlgItem(IDC_FF_SCROLLX))
        return;
    P().Scrollx = static_cast<float>(1000.0 - std::clamp(pos, 0, 10000) / 10.0);
    RedrawIfChanged();
}

// Analyses the whole range in one go for the static set, which is why only the static product is
// recomputed.
void FftFilterDlg::AnalyseAll()
{
    SpectralParams& w = WorkingSpectralParams;
    w.s.MaxLevel = 0.0f;
    ContinueFlag = 1;
    const int ok = AnalyseRange(m_analysed, 0.0f);
    // A cleared ContinueFlag means the analysis was broken off, so the button stays usable for
    // another try. The flag is set again afterwards so that the break does not carry over to the
    // next long operation.
    if (ok && ContinueFlag)
        EnableDlgItem(IDC_FF_ANALYSE_ALL, false);
    ContinueFlag = 1;
    m_wholeAnalysed = true;
    RecomputeStaticProduct();
    w.s.DisplayedResolution = w.p.Resolution;
    Redraw();
}

// The volume goes back to neutral even without valid curves; position 40 of the bar stands for Vol
// 0. Only the flattening of the curve and the redraw need the curves, hence the return in between.
void FftFilterDlg::ResetCurves()
{
    SpectralParams& w = WorkingSpectralParams;
    w.s.Volold = 1.0f;
    m_syncing = true;
    SetBar(this, IDC_FF_VOLUME, 60, 40);
    m_syncing = false;
    ApplyVolumeToCurves(0.0f);
    m_curveChanged = true;
    if (!w.s.CurvesValid)
        return;
    ClearCurveEdit();
    ResetCurveToFlat();
    Redraw();
}

// The curve itself is replaced here, so m_curveChanged is set to make the next preview render
// again, and the redraw is asked for directly instead of through the settings test.
void FftFilterDlg::AnalysisToFilterPressed()
{
    AnalysisToFilter();
    m_curveChanged = true;
    Redraw();
}

void FftFilterDlg::Invert()
{
    InvertFilterCurve();
    m_curveChanged = true;
    Redraw();
}

void FftFilterDlg::PreventClippingPressed()
{
    PreventClipping();
    Redraw();
}

// One button starts and stops. The first press renders and plays, a press during that playback
// stops it, and a later press with nothing changed replays the rendered preview. It renders again
// when the curve was edited, the settings differ from the applied ones or the preview project is
// gone.
void FftFilterDlg::Preview()
{
    // Another playback (a test, the project) keeps the button from doing anything.
    if (PlayActive && !SpectralPreviewPlays())
        return;
    if (PlayActive) {
        StopPlay();
        return;
    }
    // A real-time test leaves its channel, layout and restart request in this shared control
    // block, so they are put back to the offline values before the effect runs.
    FftEngineControl& ctl = FftEngine();
    ctl.realTime = 0;
    ctl.testLayout = 2;
    ctl.restartState = kRestartIdle;
    ctl.testChannel = 0;
    if (m_curveChanged || FftFilterDiffersFromApplied() || !FindPreviewProjekt())
        PreviewFunction(m_project, EFFECT_FFT_FILTER, nullptr);
    else
        PlayPreview();
    m_curveChanged = false;
}

// Needs a wave project; with none, or with a VIP, the button does nothing.
void FftFilterDlg::PlayOriginal()
{
    if (!m_analysed || IsVip(m_analysed))
        return;
    PlaySelectionOnce(m_analysed, 0);
}

// The four test buttons share one toggle. With PlayToggleState 0 and nothing playing, a press
// starts the test and sets 1; the next press stops it and sets 0. In state 2 a press only resets
// to 0. A press while something else plays stops that playback and starts nothing.
void FftFilterDlg::RealTimeTest(int button)
{
    ProjektInfo* project = m_analysed;
    if (!project || IsVip(project))
        return;
    int32_t channels = 0;
    switch (button) {
    case IDC_FF_TEST_LEFT: channels = ArmSpectralTest(project, 0, 0, false); break;
    case IDC_FF_TEST_RIGHT: channels = ArmSpectralTest(project, 0, 1, false); break;
    // A mono source has no second channel to mix in, so it is armed with different arguments from
    // a stereo one. ArmSpectralTest returns the channel count for the playback, and 0 ends the
    // handler.
    case IDC_FF_TEST_MONO: channels = ArmSpectralTest(project, IsMonoSource(project) ? 0 : 1, 4, false); break;
    default: channels = ArmSpectralTest(project, 2, 0, true); break;
    }
    if (channels == 0)
        return;
    FftEngineControl& ctl = FftEngine();
    const bool morphDirect = P().Morph_Mode == 1;
    if (PlayToggleState == 1 || (PlayToggleState != 2 && PlayActive)) {
        // With Morph_Mode 1 the whole-range analysis is locked while the test runs; stopping by
        // button unlocks it under the same condition SyncControls uses.
        if (morphDirect)
            EnableDlgItem(IDC_FF_ANALYSE_ALL, P().Mode == 1 && !m_wholeAnalysed);
        ctl.restartState = kRestartStopped;
        StopPreviewPlay();
        if (PlayToggleState == 1)
            PlayToggleState = 0;
        return;
    }
    if (PlayToggleState == 2) {
        PlayToggleState = 0;
        return;
    }
    project->pi_PlayMode &= ~0x40;
    // Requested before playback starts, so the engine finds the request with its first buffer.
    ctl.restartState = kRestartWanted;
    // PlayToggleState becomes 1 only if playback really started; after a failure the next press
    // tries again instead of stopping.
    if (PlayBufferNow(project, static_cast<CWnd*>(this), UNIT_FFT_FILTER_TEST, channels)) {
        PlayToggleState = 1;
        if (morphDirect)
            EnableDlgItem(IDC_FF_ANALYSE_ALL, false);
    }
}

// The window is modeless, so m_settings doubles as the mark that one is open and a second call
// returns at once. If creation fails the object is deleted and the pointer cleared, leaving the
// dialog as before. OK stays disabled until SettingsClosed, so the filter cannot be launched in
// the middle of a settings change.
void FftFilterDlg::OpenSettings()
{
    if (m_settings)
        return;
    m_settings = new FftSpectralSettingsDlg(this);
    if (!m_settings->Create(this)) {
        delete m_settings;
        m_settings = nullptr;
        return;
    }
    WorkingSpectralParams.s.SettingsWindowOpen = 1;
    EnableDlgItem(IDOK, false);
    EnableDlgItem(IDC_FF_SETTINGS, false);
}

// Counterpart of OpenSettings. It drops the pointer without deleting the window, so the object's
// end must be settled elsewhere.
void FftFilterDlg::SettingsClosed()
{
    m_settings = nullptr;
    WorkingSpectralParams.s.SettingsWindowOpen = 0;
    EnableDlgItem(IDOK, true);
    EnableDlgItem(IDC_FF_SETTINGS, true);
}

// Everything is stored before EndDialog, since DoModal returns to the launcher after it. Unlike
// OnCancel, it does not end the filter settings, so they stay in place for the run that follows.
void FftFilterDlg::OnOK()
{
    // The dialog stays while anything plays: the run would fight the test for the engine.
    if (PlayActive || m_settings)
        return;
    SaveFftFilterState();
    SaveFftFilterParams();
    FftEngineControl& ctl = FftEngine();
    ctl.restartState = kRestartIdle;
    ctl.realTime = 0;
    ctl.testChannel = 0;
    ctl.testLayout = 2;
    SetEffectCopyBit(kFftFilterCopyBit, IsDlgButtonChecked(IDC_FF_COPY) != 0);
    EndDialog(IDOK);
}

// Also refused during playback, so Escape does not close the dialog until the sound has stopped.
// The state is saved even here, so the curves return at the next opening, but neither the
// parameters nor the copy choice are stored. Saving comes before the run-time data is freed and
// the settings are ended.
void FftFilterDlg::OnCancel()
{
    if (PlayActive)
        return;
    if (m_settings)
        m_settings->CloseWindow();
    SaveFftFilterState();
    FreeFftFilterRt();
    EndFftFilterSettings();
    EndDialog(IDCANCEL);
    // The Escape press that cancelled must not read as an abort to the next long operation.
    GetUiBridge().WaitForEscapeRelease();
}

// The object's source project is analysed if there is one, otherwise the project itself. The
// real-time buffer is raised for the life of the dialog only: 4096 becomes 8192, while 16384
// stays. The inner block destroys the dialog before the old size is put back. Returns 1 on OK and
// 0 otherwise.
int RunFftFilterDlg(ProjektInfo* project, PlayListEntry* object)
{
    ProjektInfo* analysed = object && object->pl_Projekt ? object->pl_Projekt : project;
    const int32_t bufferSize = Settings.RealTimeBufferSize;
    Settings.RealTimeBufferSize = std::max(bufferSize, kTestBufferFrames);
    int result = 0;
    {
        FftFilterDlg dlg(project, analysed);
        result = dlg.DoModal() == IDOK ? 1 : 0;
    }
    Settings.RealTimeBufferSize = bufferSize;
    return result;
}
