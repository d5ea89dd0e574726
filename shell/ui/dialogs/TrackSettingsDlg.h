// "Spur-Einstellungen": one VIP track's name, its play and record devices, its record channels,
// RAM or hard-disk recording with the record folder, surround mode and the two global recording
// switches (play while recording, 24 bit). Opened from the track header's "?" button, the
// mixer's track name button and command 33352 of the track popup.
//
// The device lists, "Alle Spuren", "RAM-Aufnahme", the record file name and the record folder
// act at once (Cancel gives back only the record folders); everything else is written on OK.
//
// The record file name (a name and extension, no folder) is the base of the projects a
// recording into the track makes (MakeTrackRecordName, edit/RecordTakes.h); its extension
// follows the RAM switch.
//
// GUI thread only.
#pragma once

#include "platform/ui/Dialog.h"

#include <cstdint>
#include <string>

struct ProjektInfo;
struct SampleInfo;

inline constexpr unsigned IDD_TRACKSETTINGS = 155;
inline constexpr unsigned ID_TRACK_SETTINGS = 33352;

enum : int {
    IDC_TRK_FILENAME = 123,
    IDC_TRK_FOLDER = 124,
    IDC_TRK_PLAYWHILE = 227,
    IDC_TRK_NAME = 243,
    IDC_TRK_LINKED = 248,
    IDC_TRK_SURROUND = 249,
    IDC_TRK_MONO = 251,
    IDC_TRK_RAM = 252,
    IDC_TRK_LEFT = 253,
    IDC_TRK_RIGHT = 254,
    IDC_TRK_STEREO = 255,
    IDC_TRK_16BIT = 325,
    IDC_TRK_24BIT = 327,
    IDC_TRK_PLAYDEVICE = 446,
    IDC_TRK_RECDEVICE = 447,
    IDC_TRK_FILEASK = 448,
    IDC_TRK_FOLDERASK = 449,
    IDC_TRK_PLAYALL = 462,
    IDC_TRK_RECALL = 463,
};

// Track flags the dialog edits (the header's 0x8000 and the recording flags).
inline constexpr uint32_t kTrackSurround = 0x10000;
inline constexpr uint32_t kTrackRamRecord = 0x20000000;
// "Flags" bits: play while recording, record 24-bit.
inline constexpr uint32_t kFlagPlayWhileRecording = 0x200;
inline constexpr uint32_t kFlag24BitRecording = 0x1000000;

DialogTemplate TrackSettingsDlgTemplate();

class CTrackSettingsDlg : public CDialog {
public:
    CTrackSettingsDlg(ProjektInfo* project, SampleInfo* track, CWnd* parent = nullptr);
    bool OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;

private:
    void FillDevices();
    void OnPlayDevice();
    void OnRecordDevice();
    void OnAllTracks(bool play);
    void OnRamSwitch();
    void OnFolderLeft();
    void OnChooseFolder();
    void ShowFolder();
    void ShowFileName();
    void OnFileNameLeft();
    void OnChooseFile();
    void SetRecordName(const std::string& text);

    ProjektInfo* m_project;
    SampleInfo* m_track;
    bool m_filling = false;
    std::string m_keptHd, m_keptRam;
};

// The dialog for the track; IDOK when it wrote the track. On OK an armed track disarms the other
// tracks recording from its device with conflicting channels, and the project window is redrawn.
int TrackSettingsDialog(ProjektInfo* project, SampleInfo* track, CWnd* parent = nullptr);

// What the file name field makes of a typed name: its first 19 characters with the extension
// of the kind (".RAP" for RAM recording, ".HDP" for hard disk), name and extension only.
std::string TrackRecordFileName(const std::string& typed, bool ram);

class CZub4Doc;
// Command 33352 of the track popup: the dialog for the track the popup was opened on.
void TrackSettingsCommand(CZub4Doc& doc, unsigned id);
