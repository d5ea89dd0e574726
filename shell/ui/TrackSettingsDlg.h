// The track dialog of a VIP track ("Spur-Einstellungen", the header's "?" button): its name,
// play and record devices, record file and folder, channel mode and the recording switches.
//
// The device lists, "Alle Spuren", the RAM switch and the record folder act at once (the
// folder settings get their old text back on "Abbruch"); the name, channel mode, surround and
// link switches and the two recording bits of the settings word are written on "OK".
//
// GUI thread only.
#pragma once

#include "platform/ui/Dialog.h"

#include <cstdint>
#include <string>

struct ProjektInfo;
struct SampleInfo;

constexpr unsigned IDD_TRACK_SETTINGS = 155;
enum : int {
    IDC_TS_NAME = 243,
    IDC_TS_PLAY_DEVICE = 446,
    IDC_TS_RECORD_DEVICE = 447,
    IDC_TS_FILE_ASK = 448,
    IDC_TS_FOLDER_ASK = 449,
    IDC_TS_PLAY_ALL = 462,
    IDC_TS_RECORD_ALL = 463,
    IDC_TS_FILE = 123,
    IDC_TS_FOLDER = 124,
    IDC_TS_RAM = 252,
    IDC_TS_MONO = 251,
    IDC_TS_LEFT = 253,
    IDC_TS_RIGHT = 254,
    IDC_TS_STEREO = 255,
    IDC_TS_SURROUND = 249,
    IDC_TS_PLAY_WHILE_RECORDING = 227,
    IDC_TS_16BIT = 325,
    IDC_TS_24BIT = 327,
    IDC_TS_LINKED = 248,
};

// Track flags the dialog switches.
inline constexpr uint32_t kTrackSurround = 0x10000;
inline constexpr uint32_t kTrackRecordToRam = 0x20000000;
// Bits of the settings word Flags it switches.
inline constexpr uint32_t kFlagPlayWhileRecording = 0x200;
inline constexpr uint32_t kFlagRecord24Bit = 0x1000000;

DialogTemplate TrackSettingsDlgTemplate();

class CTrackSettingsDlg : public CDialog {
public:
    CTrackSettingsDlg(ProjektInfo* project, SampleInfo* track, CWnd* parent = nullptr);

    bool OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;

private:
    void FillDevices(int id, bool input, int32_t selected);
    void ShowFolder();
    // The record file name: its first 19 characters, name and extension only, with the
    // extension of the recording kind.
    void FixFileName();
    void FolderLeft();

    ProjektInfo* m_project;
    SampleInfo* m_track;
    std::string m_keptHD, m_keptRam;
};

// Runs the dialog for a track of the VIP; its result (IDOK, IDCANCEL), 0 without a track.
int TrackSettingsDialog(ProjektInfo* project, SampleInfo* track);
// The record file name as the dialog leaves it: name and extension (no folder), at most 19
// characters of the name, the extension ".RAP" for RAM recording and ".HDP" otherwise.
std::string TrackRecordFileName(const std::string& text, bool ram);
