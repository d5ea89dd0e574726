// The crossfade editor (command 32921 on a VIP): the curve of each fade (the number of its kind,
// -100..100, and the shape buttons "Cosinus", "Exp.", "Linear", "Log.", "Sin/Cos"), the
// crossfade's length in samples with its steps, the cut's position steps, "Crossfade aus", the
// stored defaults ("Holen", "Setzen"), OK and Cancel. Every change shows at once in the project
// window; OK keeps it as one undo step, Cancel puts every object back (edit/CrossfadeEdit.h).
//
// Each fade's kind also has a slider (+100 at the top); the preview below the controls draws both
// curves in green on black; the length is a time-field group (samples, milliseconds, time code,
// bars counted from 0).
//
// GUI thread only.
#pragma once

#include "engine/ui/TimeFieldGroup.h"
#include "platform/ui/Dialog.h"

struct CrossfadeSession;
struct ProjektInfo;

constexpr unsigned IDD_CROSSFADE = 1543;
constexpr int IDC_XF_OUT_KIND = 149;
constexpr int IDC_XF_IN_KIND = 143;
constexpr int IDC_XF_LENGTH = 205;
constexpr int IDC_XF_OUT_SLIDER = 146;
constexpr int IDC_XF_IN_SLIDER = 140;
// The dialog is at least this high, so the preview has its room below the controls.
constexpr int kCrossfadeMinHeight = 466;
// The name its placement is kept under in the settings file; OK stores it.
inline constexpr const char* kCrossfadePlacement = "CrossFade";

class CrossfadePreview;

DialogTemplate CrossfadeDlgTemplate();

class CCrossfadeDlg : public CDialog {
public:
    CCrossfadeDlg(ProjektInfo* vip, CrossfadeSession* session, CWnd* parent = nullptr);

    // The preview's black box in the dialog's client area.
    QRect PreviewRect() const;

protected:
    bool OnInitDialog() override;
    void OnOK() override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void Shape(bool fadeIn, int32_t kind, int cosine);
    void KindTyped(bool fadeIn);
    void SliderMoved(bool fadeIn, int position);
    void ShowValues();
    void LengthApplied();
    void LengthStep(int32_t step);
    void PositionStep(int32_t step);

    ProjektInfo* m_vip;
    const ProjektInfo* m_vipConst;
    CrossfadeSession* m_session;
    TimeFieldGroup m_length{TimeFieldsFirst, 1};
    CrossfadePreview* m_preview = nullptr;
    bool m_setting = false;
};

// The command: finds the pair (message 620 when it cannot crossfade), runs the dialog, and keeps
// or takes back what it did. 1 on OK.
int OpenCrossfadeEditor(ProjektInfo* vip);
