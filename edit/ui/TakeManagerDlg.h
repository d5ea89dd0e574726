// The take manager "Take-Manager" (command 33394) for the first selected object of a VIP: the
// takes of the open wave projects, filtered and sorted as "ObjectReplaceFlags" says; a click on a
// row chooses a take and shows it in its project, "Ersetzen !" lets the object play the chosen
// take (edit/TakeManager.h), the two "Statistik" buttons lay the listed takes out in a new VIP,
// "Play" plays or stops the active project. OK keeps the replacement, "Abbruch" puts the object
// back.
//
// GUI thread only.
#pragma once

#include "edit/TakeManager.h"
#include "platform/ui/Dialog.h"

#include <vector>

class QTreeWidget;

inline constexpr unsigned IDD_TAKE_MANAGER = 2107;
inline constexpr int IDC_TAKE_LIST = 496;
inline constexpr int IDC_TAKE_SAME_FILE = 497;
inline constexpr int IDC_TAKE_SAME_TRACK = 498;
inline constexpr int IDC_TAKE_SAME_TIME = 499;
inline constexpr int IDC_TAKE_REPLACE = 3;
inline constexpr int IDC_TAKE_PLAY = 101;
inline constexpr int IDC_TAKE_STAT_LONG = 4;
inline constexpr int IDC_TAKE_STAT_SHORT = 5;

DialogTemplate TakeManagerDlgTemplate();

class CTakeManagerDlg : public CDialog {
public:
    CTakeManagerDlg(ProjektInfo* vip, SampleInfo* track, PlayListEntry* object, CWnd* parent = nullptr);

    QTreeWidget* List() const { return m_list; }
    const std::vector<TakeRow>& Rows() const { return m_rows; }
    int32_t Flags() const { return m_flags; }
    // A click on row `row` (also for tests): the chosen take, shown in its project.
    void ChooseRow(int row);
    // A click on column `column`'s header: sorted by it.
    void SortByColumn(int column);

protected:
    bool OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;

private:
    void Fill();
    void FilterChanged();
    void Replace();
    void Statistics(int shortForm);
    void Close(int result);

    ProjektInfo* m_vip;
    SampleInfo* m_track;
    PlayListEntry* m_object;
    TakeReplaceUndo m_kept;
    int32_t m_flags;
    std::vector<TakeRow> m_rows;
    int m_chosen = -1;
    QTreeWidget* m_list = nullptr;
};

// Command 33394: nothing without a selected object. IDOK or IDCANCEL, 0 when it did not open.
int OpenTakeManager(ProjektInfo* vip, CWnd* parent = nullptr);
