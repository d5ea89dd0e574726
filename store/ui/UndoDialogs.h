// The two dialogs of undo: the undo settings of both kinds of undo (the VIP snapshots and the
// wave undo history), and the list of a VIP's undo snapshots, in which choosing an entry makes
// that state current at once.
//
// GUI thread only.
#pragma once

#include "platform/ui/Dialog.h"

#include <cstdint>

struct ProjektInfo;

constexpr unsigned IDD_UNDO_OPTIONS = 133;
constexpr int IDC_UNDO_VIP_ON = 175;
constexpr int IDC_UNDO_WAVE_ON = 176;
constexpr int IDC_UNDO_VIP_LEVELS = 177;
constexpr int IDC_UNDO_WAVE_LEVELS = 178;
constexpr int IDC_UNDO_WAVE_TO_HD = 179;

constexpr unsigned IDD_UNDO_HISTORY = 302;
constexpr int IDC_UNDO_HISTORY_LIST = 486;

// "Undo Optionen": the depths (1..100, else the framework's range message and the dialog stays
// open) and the three switches of UndoFlags; OK stores them and keeps the other bits.
class CUndoOptionsDlg : public CDialog {
public:
    explicit CUndoOptionsDlg(CWnd* parent = nullptr);
    void DoDataExchange(CDataExchange* dx) override;

    int m_VipLevels = 1;
    int m_WaveLevels = 1;
    int m_VipOn = 0;
    int m_WaveOn = 0;
    int m_WaveToHd = 0;
};
DialogTemplate UndoOptionsDlgTemplate();

// Command 32970: the dialog over the settings UndoLevels, PhysicalUndoLevels and UndoFlags.
// Returns the dialog's result.
int UndoOptionsCommand(CWnd* parent = nullptr);

// How the caller redraws a VIP after a snapshot was restored: the whole window when the restore
// changed the layout (tracks came or went), else the project's views.
using UndoRedrawFunction = void (*)(ProjektInfo* vip, int layoutChanged);

// "Undo History": the snapshot names of the VIP in list order with the current one selected.
// Choosing another entry restores it at once; "Abbruch" after a change restores the state the
// dialog opened with.
class CUndoHistoryDlg : public CDialog {
public:
    CUndoHistoryDlg(ProjektInfo* vip, UndoRedrawFunction redraw, CWnd* parent = nullptr);
    bool OnInitDialog() override;
    void OnCancel() override;

private:
    void Choose();

    ProjektInfo* m_vip;
    UndoRedrawFunction m_redraw;
    int32_t m_openedAt = 0;
    bool m_filling = false;
};
DialogTemplate UndoHistoryDlgTemplate();

// Command 33383 on a VIP (null or another kind: nothing). Returns the dialog's result, 0 when
// none was shown.
int UndoHistoryCommand(ProjektInfo* vip, UndoRedrawFunction redraw, CWnd* parent = nullptr);
