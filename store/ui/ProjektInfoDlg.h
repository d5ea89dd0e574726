// The project information of command 33019: the nine RIFF INFO texts of a project with a few
// facts and switches, in dialog 1673 for a wave project and 1542 for a VIP. "Hole Global" and
// "Setze Global" exchange the texts with the defaults in section "Infos" of the settings.
// GUI thread only.
#pragma once

#include "platform/ui/Dialog.h"

#include <array>
#include <cstdint>
#include <string>

struct ProjektInfo;

constexpr unsigned IDD_WAVE_INFO = 1673;
constexpr unsigned IDD_VIP_INFO = 1542;
constexpr int IDC_INFO_NAME = 252;
constexpr int IDC_INFO_FOLDER = 253;
constexpr int IDC_INFO_RANGES = 254;
constexpr int IDC_INFO_MARKERS = 255;
constexpr int IDC_INFO_CREATED = 256;
constexpr int IDC_INFO_CHANGED = 257;
constexpr int IDC_INFO_LENGTH = 258;  // the VIP's object count
constexpr int IDC_INFO_SIZE = 259;
constexpr int IDC_INFO_SOURCES = 260;
constexpr int IDC_INFO_PROTECT = 262;
constexpr int IDC_INFO_MONO = 280;
constexpr int IDC_INFO_FIX_RECORDED = 284;
constexpr int IDC_INFO_GET_GLOBAL = 270;
constexpr int IDC_INFO_SET_GLOBAL = 271;
constexpr int IDC_INFO_ATTENUATION = 290;  // 290..293: 0, -6, -12, -18 dB

// pi_ProjektFlags bits the dialogs show.
constexpr uint32_t kInfoUserProtected = 0x10;
constexpr uint32_t kInfoCannotWrite = 0x20;
constexpr uint32_t kInfoVipMono = 0x40;
constexpr uint32_t kInfoFixRecorded = 0x80;

// The edit control of each INFO slot (pi_InfoTexts order: INAM ICMT ISBJ IKEY ISFT IENG ITCH
// ICOP IART).
inline constexpr std::array<int, 9> kInfoEditIds = {308, 304, 305, 311, 312, 307, 310, 313, 306};

// "1.234.567": groups of three digits separated by points.
std::string FormatGroupedCount(int64_t n);
// The bytes a WAV file of the project's samples takes: header and every channel's data.
int64_t EstimatedWaveFileBytes(const ProjektInfo* project);

class CProjektInfoDlg : public CDialog {
public:
    CProjektInfoDlg(ProjektInfo* project, CWnd* parent = nullptr);
    bool OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    std::array<QString, 9> m_Texts;

private:
    void ShowTexts();
    void TakeTexts();
    void GetGlobal();
    void SetGlobal();
    void StoreVip();
    ProjektInfo* m_project;
    bool m_vip;
};
DialogTemplate WaveInfoTemplate();
DialogTemplate VipInfoTemplate();

// Command 33019 on a wave project (dialog 1673) and on a VIP (dialog 1542); the dialog's result.
int WaveProjektInfoCommand(ProjektInfo* project, CWnd* parent = nullptr);
int VipInfoCommand(ProjektInfo* project, CWnd* parent = nullptr);
