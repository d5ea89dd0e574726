// The start pause and disc options dialogs of the "CD" menu.
//
// GUI thread only.
#pragma once

#include "platform/ui/Dialog.h"

#include <cstdint>

struct ProjektInfo;

constexpr unsigned IDD_STARTPAUSE = 1666;
constexpr int IDC_STARTPAUSE_FRAMES = 205;
constexpr unsigned IDD_CDDISKOPTIONS = 301;
constexpr int IDC_CDTITLE = 488;
constexpr int IDC_CDCATALOG = 489;
constexpr int IDC_CDFIRSTTRACK = 490;

// The pause before the first track in CD frames of 588 samples, 0 to 3000.
class CStartPauseDlg : public CDialog {
public:
    explicit CStartPauseDlg(CWnd* parent = nullptr);
    void DoDataExchange(CDataExchange* dx) override;
    int m_Frames = 0;
};
DialogTemplate StartPauseDlgTemplate();
// Shows the setting "StartPauseSamples" / 588; OK stores the entry x 588. The result.
int EditStartPause(CWnd* parent = nullptr);

// Title, UPC/EAN catalog number and first track number of a project's CD.
class CCDDiskOptionsDlg : public CDialog {
public:
    explicit CCDDiskOptionsDlg(CWnd* parent = nullptr);
    bool OnInitDialog() override;
    void OnOK() override;
    char m_Title[128] = "";
    char m_Catalog[16] = "";
    int32_t m_FirstTrack = 1;

private:
    void ReadTitle();
    bool ReadCatalog();
    void ReadFirstTrack();
};
DialogTemplate CDDiskOptionsDlgTemplate();
// OK copies title, catalog and first track number into the project and takes an undo
// snapshot (VIPs); Cancel changes nothing. The result, 0 for a null project.
int EditCDDiskOptions(ProjektInfo* project, CWnd* parent = nullptr);
