// The range manager "Bereichs-Manager" (command 32924) and the marker manager "Marker Manager"
// (commands 32923 and 33382): the named ranges or markers of a project in a list. Choosing a
// line makes its range (or the cursor at its marker) the project's, typing renames it, and the
// buttons delete one or all, store a new one under a name and play. The marker manager also keeps
// the CD attributes and the ISRC of the chosen marker; its template hides those controls.
//
// GUI thread only.
#pragma once

#include "platform/ui/Dialog.h"

#include <cstdint>
#include <functional>

struct PlayListEntry;
struct ProjektInfo;

inline constexpr unsigned IDD_RANGE_MANAGER = 112;
inline constexpr unsigned IDD_MARKER_MANAGER = 131;
inline constexpr int IDC_EM_LIST = 112;
inline constexpr int IDC_EM_NAME = 101;
inline constexpr int IDC_EM_DELETE = 166;
inline constexpr int IDC_EM_NEW = 168;
inline constexpr int IDC_RM_PLAY = 102;
inline constexpr int IDC_RM_PLAYLOOP = 103;
inline constexpr int IDC_MM_DELETE_ALL = 167;
inline constexpr int IDC_MM_COPYPROT = 484;
inline constexpr int IDC_MM_PREEMPHASIS = 485;
inline constexpr int IDC_MM_COPYGEN = 486;
inline constexpr int IDC_MM_ISRC = 104;
inline constexpr int IDC_MM_SET_ALL = 169;

DialogTemplate RangeManagerDlgTemplate();
DialogTemplate MarkerManagerDlgTemplate();

class CRangeManagerDlg : public CDialog {
public:
    explicit CRangeManagerDlg(ProjektInfo* project, CWnd* parent = nullptr);

protected:
    bool OnInitDialog() override;

private:
    void Fill();
    void SelectionChanged();
    void Renamed();
    void DeleteRange();
    void NewRange();
    void Play(int32_t mode);

    ProjektInfo* m_pProjekt;
    bool m_bSetting = false;
};

class CMarkerManagerDlg : public CDialog {
public:
    // centre: puts the active display section's centre on a position (the shell's views).
    CMarkerManagerDlg(ProjektInfo* project, std::function<void(ProjektInfo*, int32_t)> centre,
                      CWnd* parent = nullptr);

protected:
    bool OnInitDialog() override;

private:
    void Fill();
    void ShowMarker(PlayListEntry* marker);
    void SelectionChanged();
    void Renamed();
    void DeleteMarker();
    void NewMarker();
    void DeleteAll();
    void AttributeChanged();
    void SetAll();
    void IsrcDone();
    PlayListEntry* MarkerAt(int row) const;

    ProjektInfo* m_pProjekt;
    std::function<void(ProjektInfo*, int32_t)> m_centre;
    bool m_bSetting = false;
};

// The commands: "Kein aktives Projekt!" without a project, else the dialog. The marker
// manager's closing takes an unnamed undo snapshot of a VIP. Return the dialog's result (0
// without a project).
int RangeManagerDialog(ProjektInfo* project, CWnd* parent = nullptr);
int MarkerManagerDialog(ProjektInfo* project, std::function<void(ProjektInfo*, int32_t)> centre,
                        CWnd* parent = nullptr);
