// The two dialogs that place the selected objects of a VIP by typed times: "Objekte verschieben
// nach..." (command 33144, one new start position) and "Objekte mehrfach kopieren" (command
// 33023, a count, a time difference and the duration they span). Both show their times in
// time-field groups (engine/ui/TimeFieldGroup.h) and act on OK (edit/ObjectPositions.h).
//
// GUI thread only.
#pragma once

#include "engine/ui/TimeFieldGroup.h"
#include "platform/ui/Dialog.h"

#include <cstdint>

struct ProjektInfo;

inline constexpr unsigned IDD_MOVE_OBJECTS = 1552;
inline constexpr unsigned IDD_MULTI_COPY = 162;
inline constexpr unsigned IDD_PAUSE_LENGTH = 1555;
inline constexpr int IDC_MULTI_COUNT = 263;
inline constexpr int IDC_MULTI_GROUP = 264;

DialogTemplate MoveObjectsDlgTemplate();
DialogTemplate MultiCopyDlgTemplate();
DialogTemplate PauseLengthDlgTemplate();

class CMoveObjectsDlg : public CDialog {
public:
    CMoveObjectsDlg(const ProjektInfo* vip, int32_t start, CWnd* parent = nullptr);
    int32_t Position() const { return m_position.Value(); }

protected:
    CMoveObjectsDlg(const DialogTemplate& t, const ProjektInfo* project, int32_t value, CWnd* parent);
    bool OnInitDialog() override;
    void OnOK() override;

private:
    const ProjektInfo* m_vip;
    TimeFieldGroup m_position{TimeFieldsFirst, 0};
};

// "Länge der Pausen setzen...": the same single time group as the move dialog, so its bars
// field shows the pause length as a position (counted from 1).
class CPauseLengthDlg : public CMoveObjectsDlg {
public:
    CPauseLengthDlg(const ProjektInfo* project, int32_t length, CWnd* parent = nullptr);
    int32_t Length() const { return Position(); }
};

class CMultiCopyDlg : public CDialog {
public:
    CMultiCopyDlg(const ProjektInfo* vip, int32_t difference, CWnd* parent = nullptr);
    int32_t Count() const { return m_count; }
    int32_t Difference() const { return m_difference.Value(); }
    int32_t Duration() const { return m_duration.Value(); }

protected:
    bool OnInitDialog() override;
    void OnOK() override;

private:
    void DifferenceApplied();
    void DurationApplied();
    void CountLeft();

    const ProjektInfo* m_vip;
    int32_t m_count = 10;
    TimeFieldGroup m_difference{TimeFieldsFirst, 1};
    TimeFieldGroup m_duration{TimeFieldsSecond, 1};
};

// Command 33144: nothing without a selected object; the dialog starts at the first selected
// object's start, OK moves. 1 when it moved.
int MoveObjectsToPosition(ProjektInfo* vip, CWnd* parent = nullptr);
// Command 33023: the dialog starts with 10 copies at the selected objects' extent; OK copies.
// 1 when it copied.
int MultiCopyObjects(ProjektInfo* vip, CWnd* parent = nullptr);
// Command 33159: edits the default CD pause length (setting CDPauseInSamples) in the project's
// time units; OK stores it. 1 when stored.
int PauseLengthDialog(ProjektInfo* project, CWnd* parent = nullptr);
