// "Declipping" (IDD 1561): the clip level of the declipping effect (type 10) with a preview.
// The template hides the minimum run, the steady count, the scaling flag, the copy option, the
// setup files and the level taken from the range's height; they work when shown. Every change
// clears the rendered preview, so "Vorschau" renders again. GUI thread only.
#pragma once

#include "platform/ui/Dialog.h"

#include <cstdint>

struct PlayListEntry;
struct ProjektInfo;

constexpr unsigned IDD_DECLIP = 1561;
constexpr int IDC_DCL_MINRUN = 323, IDC_DCL_LEVEL = 324, IDC_DCL_SCALE = 325, IDC_DCL_STEADY = 326;
constexpr int IDC_DCL_COPY = 302, IDC_DCL_PREVIEW = 3, IDC_DCL_HELP = 57670;
constexpr int IDC_DCL_LOAD = 190, IDC_DCL_SAVE = 191, IDC_DCL_FROM_RANGE = 173;

DialogTemplate DeclipDlgTemplate();

class CDeclipDialog : public CDialog {
public:
    explicit CDeclipDialog(ProjektInfo* project, CWnd* parent = nullptr);

    bool OnInitDialog() override;
    void OnOK() override;

    ProjektInfo* m_pProjekt;
    int32_t m_MakeCopy = 0;
    bool m_PreviewDone = false;

private:
    void Repaint();
    void MinRunChanged();
    void LevelDone();
    void SteadyChanged();
    void Preview();
    void LevelFromRange();
    void LoadSetup();
    void SaveSetup();

    bool m_Painting = false;
};

// The runner of effect type 10: 1 after OK, 0 after Cancel.
int RunDeclipDialog(ProjektInfo* project, PlayListEntry* object);
