// The project window's conversion and project-file commands: the bit resolution
// ("Bitauflösung ändern...", "auf 16 Bit", "auf 24 Bit") with its dialog, the channel layout and
// storage ("Speichern im Format...") with its dialog, the overview refresh, the multi-card
// playback switch and the output count, the edit-decision-list export and the complete VIP saved
// into a folder.
//
// GUI thread only.
#pragma once

#include "platform/ui/Dialog.h"

#include <cstdint>

struct ProjektInfo;

constexpr unsigned IDD_BIT_RESOLUTION = 125;
constexpr int IDC_BITS_FIRST = 1000;  // the radio buttons "1" .. "16", then "24 Bit"
constexpr unsigned IDD_SAVE_FORMAT = 147;
constexpr int IDC_FORMAT_OLD_LAYOUT = 1100;  // "Jetziges Format": three layouts, then RAM / HD
constexpr int IDC_FORMAT_OLD_STORAGE = 1103;
constexpr int IDC_FORMAT_NEW_LAYOUT = 1110;  // "Neues Format": the same
constexpr int IDC_FORMAT_NEW_STORAGE = 1113;
constexpr int IDC_FORMAT_WAVE = 1120;        // hidden "Wave-Format"

// "Bitauflösung ändern auf...": seventeen choices; m_Choice 0..15 for 1..16 bits, 16 for 24 bits,
// -1 for none (a 32-bit float project), which keeps OK grey until a choice is made.
class CBitResolutionDialog : public CDialog {
public:
    explicit CBitResolutionDialog(CWnd* parent = nullptr);
    bool OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    int m_Choice = -1;
};
DialogTemplate BitResolutionDialogTemplate();

// "Im neuen Format speichern": the current layout and storage shown disabled, the new ones chosen.
class CSaveFormatDialog : public CDialog {
public:
    explicit CSaveFormatDialog(CWnd* parent = nullptr);
    bool OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    int m_OldLayout = 0;
    int m_OldStorage = 0;  // 0 RAM, 1 HD
    int m_NewLayout = 0;
    int m_NewStorage = 0;
    int m_Wave = 0;
};
DialogTemplate SaveFormatDialogTemplate();

// Command 32914: the dialog preselects the project's bit count (none for 24 and 32 bits); OK
// converts. The converted project or null.
ProjektInfo* ChangeBitResolution(ProjektInfo* project, CWnd* parent = nullptr);
// Command 32984: the dialog, then the new project of the chosen layout. The new project or null.
ProjektInfo* SaveInFormat(ProjektInfo* project, CWnd* parent = nullptr);
// Command 33001 on a VIP: multi-card playback on (output count 2, switch pressed, the master
// section bypassed) or off again.
void ToggleMultiCardPlayback(ProjektInfo* project);

class CZub4Doc;
class CCmdUI;
// The document-map handlers (DocCommandMap.cpp).
void ConvertDocCommand(CZub4Doc& doc, unsigned id);
void UpdateConvertDocCommand(CZub4Doc& doc, CCmdUI* ui);
