// Dialogs laid out from dialog templates in dialog units, with data exchange.
//
// A DialogTemplate lists the dialog's size and controls as the program's resources give them:
// positions and sizes in dialog units. Dialog units map to pixels through the base units of the
// dialog font: x pixels = x * baseX / 4, y pixels = y * baseY / 8, where baseX is the average
// width of the letters A-Z and a-z and baseY the font's line height, as the platform the
// program was written for computed them. The dialog font is the application font (the
// template's point size); its metrics decide, so texts always fit the boxes they were sized for.
//
// CDialog creates one Qt widget per control (labels, buttons, check boxes, radio buttons, group
// frames, edits, combo and list boxes, scroll bars, sliders, progress bars, custom areas) at the
// mapped rectangle. Control notifications become map entries with the control id and code
// (BN_CLICKED, EN_CHANGE, LBN_SELCHANGE, ...). Buttons IDOK and IDCANCEL end the dialog through
// the virtuals OnOK and OnCancel; Escape and the close box are IDCANCEL. Scroll bars and
// sliders report to OnHScroll / OnVScroll with the Windows scroll codes.
//
// Data exchange: DoDataExchange moves member values to the controls (UpdateData(false), at
// OnInitDialog) and back with validation (UpdateData(true), at OnOK). A value that does not
// parse or lies outside its range shows the framework's German message, gives the control the
// focus and leaves the dialog open.
//
// GUI thread only.
#pragma once

#include "platform/ui/CmdTarget.h"
#include "platform/ui/Wnd.h"

#include <QDialog>
#include <QString>

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

class QAbstractSlider;
class QButtonGroup;
class QComboBox;
class QListWidget;
class QProgressBar;
class QScrollBar;
class QWidget;
class CDataExchange;

// Kinds of template controls.
enum class DlgControl {
    Label,        // left-aligned static text
    LabelCenter,  // centred static text
    LabelRight,   // right-aligned static text
    Frame,        // a sunken static frame or picture area (custom drawing)
    PushButton,
    DefPushButton,
    CheckBox,     // automatic check box
    RadioButton,  // automatic radio button; the group starts at a control with DS_GROUP
    GroupBox,
    Edit,
    EditMultiLine,
    ComboDropDown, // editable
    ComboDropList, // selection only
    ListBox,
    ScrollBarVert,
    ScrollBarHorz,
    SliderVert,    // track bar
    SliderHorz,
    Progress,
    Custom,        // a plain child widget the dialog fills itself
};

// Control style bits of templates.
constexpr uint32_t DS_GROUP = 0x0001;      // starts a new radio/tab group
constexpr uint32_t DS_DISABLED = 0x0002;
constexpr uint32_t DS_HIDDEN = 0x0004;
constexpr uint32_t DS_READONLY = 0x0008;   // edits
constexpr uint32_t DS_NUMBER = 0x0010;     // edits accept digits only
constexpr uint32_t DS_PASSWORD = 0x0020;
constexpr uint32_t DS_SORT = 0x0040;       // list and combo boxes
constexpr uint32_t DS_MULTISEL = 0x0080;   // list boxes: extended selection
constexpr uint32_t DS_NOTIFY = 0x0100;
constexpr uint32_t DS_SUNKEN = 0x0200;

struct DlgItem {
    DlgControl kind = DlgControl::Label;
    int id = -1;            // -1: a static without id
    QString text;
    int x = 0, y = 0, cx = 0, cy = 0; // dialog units
    uint32_t style = 0;
};

// Dialog-wide style bits.
constexpr uint32_t DLG_SYSMENU = 0x01;
constexpr uint32_t DLG_RESIZABLE = 0x02;
constexpr uint32_t DLG_CENTER = 0x04;    // centred over the owner (every modal dialog is)
constexpr uint32_t DLG_VISIBLE = 0x08;  // modeless: shown by Create
constexpr uint32_t DLG_TOOLWINDOW = 0x10;

struct DialogTemplate {
    unsigned id = 0;
    QString caption;
    int cx = 0, cy = 0;   // dialog units
    std::vector<DlgItem> items;
    uint32_t style = DLG_SYSMENU;
    int pointSize = 8;    // the dialog font's size
};

// Dialog base units of a font (pixels per 4 horizontal and 8 vertical dialog units).
QSize DialogBaseUnits(const QFont& font);
// Maps a rectangle in dialog units to pixels with the given base units.
QRect MapDialogRect(const QRect& dlgUnits, const QSize& baseUnits);
// Widens (or, without room, shrinks the font of) buttons, check boxes and one-line labels whose
// text does not fit the size their template gives; returns the dialog width that shows them all.
int FitControlTexts(const std::vector<std::pair<DlgControl, QWidget*>>& controls, int dialogWidth);

class CDialog : public QDialog, public CWnd {
public:
    explicit CDialog(const DialogTemplate& tmpl, CWnd* parent = nullptr);
    ~CDialog() override;

    // Modal: builds the controls, OnInitDialog, runs until EndDialog. Returns the result.
    virtual int DoModal();
    // Modeless: builds the controls and OnInitDialog; shown when the template says so.
    virtual bool Create(CWnd* parent = nullptr);
    void EndDialog(int result);
    void DestroyWindow() override;
    // Modeless dialogs: called after DestroyWindow (a dialog that owns itself deletes itself
    // later with deleteLater()).
    virtual void PostNcDestroy() {}

    // Base: UpdateData(false). Returns true to let the framework set the focus.
    virtual bool OnInitDialog();
    // Base: UpdateData(true), then EndDialog(IDOK) when that succeeded.
    virtual void OnOK();
    // Base: EndDialog(IDCANCEL).
    virtual void OnCancel();
    virtual void DoDataExchange(CDataExchange* dx);
    // "&Hilfe" (57670) and F1: the help window at the dialog's page (platform/ui/Help.h).
    virtual void OnHelp();
    bool UpdateData(bool saveAndValidate = true);

    // Scroll bars and sliders: Windows scroll codes (SB_*), the thumb position and the control.
    virtual void OnVScroll(int code, int pos, QAbstractSlider* bar);
    virtual void OnHScroll(int code, int pos, QAbstractSlider* bar);

    // Controls by id.
    QWidget* GetDlgItem(int id) const;
    void SetDlgItemText(int id, const QString& text);
    QString GetDlgItemText(int id) const;
    void SetDlgItemInt(int id, int value, bool isSigned = true);
    int GetDlgItemInt(int id, bool* ok = nullptr, bool isSigned = true) const;
    void CheckDlgButton(int id, int check);
    int IsDlgButtonChecked(int id) const;
    void CheckRadioButton(int firstId, int lastId, int checkId);
    int GetCheckedRadioButton(int firstId, int lastId) const;
    void EnableDlgItem(int id, bool enable);
    void ShowDlgItem(int id, bool show);
    QComboBox* GetComboBox(int id) const;
    QListWidget* GetListBox(int id) const;
    QScrollBar* GetScrollBar(int id) const;
    QProgressBar* GetProgressBar(int id) const;

    const DialogTemplate& GetTemplate() const { return m_template; }
    QSize GetBaseUnits() const { return m_baseUnits; }
    // Dialog units to pixels with this dialog's font.
    QRect MapDialogRect(const QRect& dlgUnits) const;

    // Own map, then the application.
    bool OnCmdMsg(unsigned id, int code, CCmdUI* ui, bool probeOnly = false) override;

    int m_nModalResult = 0;

    void reject() override;   // Escape and the close box: OnCancel
    void accept() override;   // never used by the template buttons; routes to OnOK

protected:
    bool m_bCreated = false;

private:
    void BuildControls();
    void OnControl(int id, int code);
    void OnScrollAction(QAbstractSlider* bar, int action, bool vertical);

    DialogTemplate m_template;
    CWnd* m_pParentWnd = nullptr;
    QSize m_baseUnits;
    std::map<int, QWidget*> m_controls;
    std::vector<QButtonGroup*> m_radioGroups;
};

// Windows scroll codes.
constexpr int SB_LINEUP = 0;
constexpr int SB_LINELEFT = 0;
constexpr int SB_LINEDOWN = 1;
constexpr int SB_LINERIGHT = 1;
constexpr int SB_PAGEUP = 2;
constexpr int SB_PAGELEFT = 2;
constexpr int SB_PAGEDOWN = 3;
constexpr int SB_PAGERIGHT = 3;
constexpr int SB_THUMBPOSITION = 4;
constexpr int SB_THUMBTRACK = 5;
constexpr int SB_TOP = 6;
constexpr int SB_LEFT = 6;
constexpr int SB_BOTTOM = 7;
constexpr int SB_RIGHT = 7;
constexpr int SB_ENDSCROLL = 8;

// The framework's validation messages (German), by their string ids.
constexpr unsigned AFX_IDP_PARSE_INT = 0xF110;
constexpr unsigned AFX_IDP_PARSE_REAL = 0xF111;
constexpr unsigned AFX_IDP_PARSE_INT_RANGE = 0xF112;
constexpr unsigned AFX_IDP_PARSE_REAL_RANGE = 0xF113;
constexpr unsigned AFX_IDP_PARSE_STRING_SIZE = 0xF114;

class CDataExchange {
public:
    CDataExchange(CDialog* dlg, bool saveAndValidate)
        : m_bSaveAndValidate(saveAndValidate), m_pDlgWnd(dlg) {}
    // Marks the exchange failed: the message was shown, the control of the last exchange gets
    // the focus; further exchanges of this pass do nothing.
    void Fail();
    // Records the control the next DDV check refers to.
    QWidget* PrepareCtrl(int id);

    bool m_bSaveAndValidate;
    CDialog* m_pDlgWnd;
    bool m_bFailed = false;
    int m_idLastControl = 0;
};

// Data exchange with controls. All do nothing once the exchange failed.
void DDX_Text(CDataExchange* dx, int id, int& value);
void DDX_Text(CDataExchange* dx, int id, long& value);
void DDX_Text(CDataExchange* dx, int id, unsigned& value);
void DDX_Text(CDataExchange* dx, int id, double& value);
void DDX_Text(CDataExchange* dx, int id, float& value);
void DDX_Text(CDataExchange* dx, int id, QString& value);
// A char buffer of size bytes (UTF-8, always terminated).
void DDX_Text(CDataExchange* dx, int id, char* buffer, int size);
void DDX_Check(CDataExchange* dx, int id, int& value);
// The index of the checked button of the radio group that starts at id (-1: none).
void DDX_Radio(CDataExchange* dx, int id, int& value);
void DDX_CBIndex(CDataExchange* dx, int id, int& index);
void DDX_CBString(CDataExchange* dx, int id, QString& value);
void DDX_LBIndex(CDataExchange* dx, int id, int& index);
void DDX_Scroll(CDataExchange* dx, int id, int& value);
void DDX_Slider(CDataExchange* dx, int id, int& value);

// Validation (only while saving). Messages: AFX_IDP_PARSE_*_RANGE with %1 and %2.
void DDV_MinMaxInt(CDataExchange* dx, int value, int minVal, int maxVal);
void DDV_MinMaxLong(CDataExchange* dx, long value, long minVal, long maxVal);
void DDV_MinMaxUInt(CDataExchange* dx, unsigned value, unsigned minVal, unsigned maxVal);
void DDV_MinMaxDouble(CDataExchange* dx, double value, double minVal, double maxVal);
void DDV_MinMaxFloat(CDataExchange* dx, float value, float minVal, float maxVal);
void DDV_MaxChars(CDataExchange* dx, const QString& value, int maxChars);
