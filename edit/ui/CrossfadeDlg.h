// The crossfade editor (command 32921 on a VIP): the curve of each fade (the number of its kind,
// -100..100, and the shape buttons "Cosinus", "Exp.", "Linear", "Log.", "Sin/Cos"), the
// crossfade's length in samples with its steps, the cut's position steps, "Crossfade aus", the
// stored defaults ("Holen", "Setzen"), OK and Cancel. Every change shows at once in the project
// window; OK keeps it as one undo step, Cancel puts every object back (edit/CrossfadeEdit.h).
//
// Not built yet: the preview of the two curves, the kind sliders and the time-field group of the
// length (milliseconds, SMPTE, bars); the length is entered in samples.
//
// GUI thread only.
#pragma once

#include "platform/ui/Dialog.h"

struct CrossfadeSession;
struct ProjektInfo;

constexpr unsigned IDD_CROSSFADE = 1543;
constexpr int IDC_XF_OUT_KIND = 149;
constexpr int IDC_XF_IN_KIND = 143;
constexpr int IDC_XF_LENGTH = 205;

DialogTemplate CrossfadeDlgTemplate();

class CCrossfadeDlg : public CDialog {
public:
    CCrossfadeDlg(ProjektInfo* vip, CrossfadeSession* session, CWnd* parent = nullptr);

protected:
    bool OnInitDialog() override;

private:
    void Shape(bool fadeIn, int32_t kind, int cosine);
    void ShowValues();
    void LengthStep(int32_t step);
    void PositionStep(int32_t step);

    ProjektInfo* m_vip;
    CrossfadeSession* m_session;
    bool m_setting = false;
};

// The command: finds the pair (message 620 when it cannot crossfade), runs the dialog, and keeps
// or takes back what it did. 1 on OK.
int OpenCrossfadeEditor(ProjektInfo* vip);
