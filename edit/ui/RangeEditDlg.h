// The range editor "Bereichs-Editor" (command 32937): the current range's start, length and end
// in three time-field groups. The range changes as a field is left; OK and Cancel only close
// (Cancel does not restore the range) and no undo step is taken.
//
// GUI thread only.
#pragma once

#include "engine/ui/TimeFieldGroup.h"
#include "platform/ui/Dialog.h"

struct ProjektInfo;

inline constexpr unsigned IDD_RANGEEDIT = 113;
inline constexpr unsigned ID_RANGE_EDITOR = 32937;

DialogTemplate RangeEditTemplate();

class CRangeEditDlg : public CDialog {
public:
    CRangeEditDlg(ProjektInfo* project, CWnd* parent = nullptr);
    bool OnInitDialog() override;

    int32_t Start() const { return m_start.Value(); }
    int32_t Length() const { return m_length.Value(); }
    int32_t End() const { return m_end.Value(); }

private:
    void StartApplied();
    void LengthApplied();
    void EndApplied();
    // Sets the project's range to [left, right] and tells its windows.
    void SetRange(int32_t left, int32_t right);
    void FillAll();

    ProjektInfo* m_project;
    const ProjektInfo* m_projectConst;
    TimeFieldGroup m_start{TimeFieldsFirst, 0};
    TimeFieldGroup m_length{TimeFieldsSecond, 1};
    TimeFieldGroup m_end{TimeFieldsThird, 0};
};

// The command: the dialog on the project (a wave project or a VIP).
void RunRangeEditor(ProjektInfo* project, CWnd* parent = nullptr);
