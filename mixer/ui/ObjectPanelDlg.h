// The object panel: one window on one VIP object — its start and length (samples, time code,
// bars), fades and their curves with a preview, name, colours, volume, balance, width, the
// three EQ gains, the dynamics' ratio and threshold and the flag switches — whose changes go to
// the other selected objects of the VIP as well (edit/ObjectPanel.h).
//
// No command opens the panel, and the program-wide pointer through which its knobs report
// (ObjectPanelDialog) is never set by the program: a knob turned while it is null changes
// nothing. The panel's knobs are its own small dials, not the mixer window's skinned controls.
//
// The panel changes the object as each control is used, and the other selected objects when
// the fade-in's cosine buttons are pressed and at OK; OK ends with one undo step, Cancel puts
// every selected object back as it was at opening.
//
// GUI thread only.
#pragma once

#include "edit/CrossfadeEdit.h"
#include "engine/ui/TimeFieldGroup.h"
#include "platform/ui/Dialog.h"
#include "store/PlayList.h"

#include <cstdint>
#include <set>
#include <utility>
#include <vector>

class QDial;
struct ProjektInfo;

constexpr unsigned IDD_OBJECT_PANEL = 1547;
// Start and length: the time-field groups of every dialog (205 samples, 207 time code, 689 bars;
// 213, 215, 688), without their millisecond fields; the bars fields only show.
constexpr int IDC_OP_FADEIN = 156, IDC_OP_FADEOUT = 154;            // milliseconds
constexpr int IDC_OP_FADEIN_ZERO = 199, IDC_OP_FADEOUT_ZERO = 197;
constexpr int IDC_OP_NAME = 155;
constexpr int IDC_OP_VOLUME = 1010, IDC_OP_VOLUME_ZERO = 200;       // dB
constexpr int IDC_OP_BALANCE_TEXT = 485, IDC_OP_WIDTH_TEXT = 486;
constexpr int IDC_OP_BALANCE_CAPTION = 487, IDC_OP_WIDTH_CAPTION = 488;
constexpr int IDC_OP_RAW = 301, IDC_OP_SWAP = 109, IDC_OP_INVERT_LEFT = 483, IDC_OP_INVERT_RIGHT = 484;
constexpr int IDC_OP_MUTE_LEFT = 302, IDC_OP_MUTE_RIGHT = 331;
constexpr int IDC_OP_LAW_BALANCE = 160, IDC_OP_LAW_TWOPAN = 162, IDC_OP_LAW_PANLAW = 161;
constexpr int IDC_OP_FORECOLOR = 3, IDC_OP_BACKCOLOR = 4;
constexpr int IDC_OP_NORMALIZE = 201;
constexpr int IDC_OP_IN_SLIDER = 140, IDC_OP_IN_KIND = 143, IDC_OP_OUT_SLIDER = 146, IDC_OP_OUT_KIND = 149;
constexpr int IDC_OP_IN_EXP = 141, IDC_OP_IN_LINEAR = 142, IDC_OP_IN_LOG = 145;
constexpr int IDC_OP_OUT_EXP = 147, IDC_OP_OUT_LINEAR = 148, IDC_OP_OUT_LOG = 151;
constexpr int IDC_OP_IN_COSINE = 158, IDC_OP_IN_SINCOS = 157, IDC_OP_OUT_COSINE = 159, IDC_OP_OUT_SINCOS = 153;
constexpr int IDC_OP_DEFAULTS_GET = 270, IDC_OP_DEFAULTS_SET = 271;
constexpr int IDC_OP_PLAY = 101;
// The knobs (their places in the template): volume 0..110, balance and width 0..200, the EQ
// gains 0..200, the dynamics' ratio 0..90 and threshold 0..600 (the compressor dialog's laws).
constexpr int IDC_OP_KNOB_VOLUME = 1020, IDC_OP_KNOB_BALANCE = 1021, IDC_OP_KNOB_WIDTH = 1022;
constexpr int IDC_OP_KNOB_EQ1 = 1023, IDC_OP_KNOB_EQ2 = 1024, IDC_OP_KNOB_EQ3 = 1025;
constexpr int IDC_OP_KNOB_RATIO = 1026, IDC_OP_KNOB_THRESHOLD = 1027;

DialogTemplate ObjectPanelDlgTemplate();

class CObjectPanelDlg : public CDialog {
public:
    CObjectPanelDlg(ProjektInfo* vip, PlayListEntry* object, CWnd* parent = nullptr);
    ~CObjectPanelDlg() override;

    // What a knob reports (through ObjectPanelDialog): its new position, or a double click.
    void OnKnob(int id, int position);
    void OnKnobDoubleClick(int id);

    // The knob of the given id, and its position set without a report.
    QDial* Knob(int id) const;
    void SetKnobPos(int id, int position);
    // The preview's black box in the dialog's client area.
    QRect PreviewRect() const;
    const CrossfadeCurves& Curves() const { return m_curves; }

protected:
    bool OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void ShowAll();
    void ShowVolume();
    void ShowPanLabels();
    void FieldChanged(int id) { m_typed.insert(id); }
    void FieldLeft(int id);
    void ApplyField(int id);
    void ApplyPendingFields();
    void StartApplied();
    void LengthApplied();
    void Flag(int id, uint32_t bit);
    void BalanceLaw(uint32_t bits);
    void Colour(bool back);
    void Shape(bool fadeIn, int32_t kind, int cosine);
    void KindTyped(bool fadeIn);
    void SliderMoved(bool fadeIn, int position);
    void TakeCurves();
    void DefaultsFromSettings();
    void DefaultsToSettings();
    void CopyToSelected();
    void Changed();

    ProjektInfo* m_vip;
    const ProjektInfo* m_vipConst;
    PlayListEntry* m_object;
    // The object as the panel found it, and as it was at the last copy to the other objects.
    PlayListEntry m_opening;
    PlayListEntry m_copied;
    // Every selected object's record at opening, for Cancel.
    std::vector<std::pair<PlayListEntry*, PlayListEntry>> m_saved;
    CrossfadeCurves m_curves;
    TimeFieldGroup m_start{TimeFieldsFirst, 0};
    TimeFieldGroup m_length{TimeFieldsSecond, 1};
    std::set<int> m_typed;  // fields typed into and not taken over yet
    QWidget* m_preview = nullptr;
    bool m_setting = false;
    bool m_modified = false;  // something was changed since opening
    bool m_closing = false;   // OK or Cancel has ended the panel
};

// The pointer the panel's knobs report through. The program never sets it.
extern CObjectPanelDlg* ObjectPanelDialog;

// Runs the panel on the object of the VIP. 1 after OK.
int RunObjectPanel(ProjektInfo* vip, PlayListEntry* object, CWnd* parent = nullptr);
