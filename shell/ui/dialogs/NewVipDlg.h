// The new-VIP dialog "Einstellungen für neues VIP (Mehrspur-Projekt)" (command 32907) and the
// dialog "Darstellung von Objekten in virtuellen Projekten" that edits the two object display
// definitions of VIPs (command 32948).
//
// GUI thread only.
#pragma once

#include "platform/ui/Dialog.h"

#include <cstdint>

struct ProjektInfo;

constexpr unsigned IDD_NEWVIP = 127;
constexpr unsigned IDD_VIPDISPLAY = 122;

// New-VIP dialog controls.
constexpr int IDC_NEWVIP_NAME = 252;
constexpr int IDC_NEWVIP_OTHER = 102;
constexpr int IDC_NEWVIP_TRACKS[5] = {150, 155, 156, 157, 166};
constexpr int IDC_NEWVIP_RATES[6] = {167, 168, 169, 149, 170, 171};
constexpr int IDC_NEWVIP_LENGTHS[3] = {173, 174, 175};
constexpr int IDC_NEWVIP_UNITS[6] = {159, 160, 161, 162, 163, 164};
constexpr int IDC_NEWVIP_GRID = 281;
constexpr int IDC_NEWVIP_VLOCK = 282;
constexpr int IDC_NEWVIP_SNAP = 283;
constexpr int IDC_NEWVIP_FIX = 284;
constexpr int IDC_NEWVIP_MULTICARD = 516;
constexpr int IDC_NEWVIP_MONOTAKES = 517;
constexpr int IDC_NEWVIP_MONOOUT = 280;  // hidden

class CNewVipDlg : public CDialog {
public:
    explicit CNewVipDlg(CWnd* parent = nullptr);
    void DoDataExchange(CDataExchange* dx) override;

    QString m_Name;
    int m_TrackChoice = 0;
    int m_OtherTracks = 16;
    int m_RateChoice = 2;
    int m_LengthChoice = 0;
    int m_UnitChoice = 0;
    int m_Grid = 0, m_VerticalLock = 0, m_Snap = 0, m_Fix = 0, m_MultiCard = 0, m_MonoTakes = 0, m_MonoOut = 0;

private:
    void OnTrackChoice();
};

// Object display dialog: the check boxes of column c (0, 1) are IDC_VIPDISPLAY_FIRST + 20 c + i
// for the i-th bit of kObjectDefBits, the "aktiv" radios IDC_VIPDISPLAY_ACTIVE + c.
constexpr int IDC_VIPDISPLAY_FIRST = 1000;
constexpr int IDC_VIPDISPLAY_ACTIVE = 1100;

class CVipDisplayDlg : public CDialog {
public:
    explicit CVipDisplayDlg(CWnd* parent = nullptr);
    void DoDataExchange(CDataExchange* dx) override;

    uint32_t m_Def[2] = {0, 0};
    int m_Active = 0;
};

DialogTemplate NewVipDlgTemplate();
DialogTemplate VipDisplayDlgTemplate();

// Command 32907: runs the dialog from the settings and makes the VIP; the VIP or null.
ProjektInfo* NewVipCommand();
// Command 32948 on a project (or none); 1 on OK.
int DefineVipDisplayCommand(ProjektInfo* project);

// Places a new VIP's window (the view window's PlaceVipWindow).
void PlaceNewVipWindow(ProjektInfo* vip);
