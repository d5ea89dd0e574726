// Reading audio CDs: the drive list ("SCSI CD-ROM Laufwerksliste") with its configuration
// dialog, the track list of one drive ("CD-Track-Liste") with its 500 ms poll, the drive's
// audio play and the copy of the selected tracks, and the copy's progress dialog.
//
// GUI thread only.
#pragma once

#include "cd/read/CdExtract.h"
#include "platform/ui/Dialog.h"

#include <memory>
#include <string>

struct ProjektInfo;

constexpr unsigned IDD_COPYAUDIO = 1669;
constexpr unsigned IDD_SCSICONFIG = 1670;
constexpr unsigned IDD_SCSIDRIVES = 1671;
constexpr unsigned IDD_CDTRACKLIST = 1672;

// The drive list.
constexpr int IDC_DRIVELIST = 1001;
constexpr int IDC_TRACKLIST_BUTTON = 1002;
constexpr int IDC_CONFIGURE = 1007;
constexpr int IDC_SAVE_SETUP = 1008;
constexpr int IDC_RESET_DRIVES = 1019;
constexpr int IDC_ADD_DRIVE = 1023;
constexpr int IDC_DELETE_DRIVE = 1024;
constexpr int IDC_LOAD_SETUP = 1025;
// The configuration.
constexpr int IDC_DRIVENAME = 1009;
constexpr int IDC_HOSTADAPTER = 1010;
constexpr int IDC_SCSIID = 1011;
constexpr int IDC_SCSILUN = 1012;
constexpr int IDC_DRIVETYPE = 1013;
constexpr int IDC_MODE_NORMAL = 1014;
constexpr int IDC_MODE_SYNC = 1015;
constexpr int IDC_MODE_BURST = 1016;
constexpr int IDC_SECTORS = 1017;
constexpr int IDC_SYNCSECTORS = 1018;
// The device node or image the record reads, and its browse button.
constexpr int IDC_DRIVESOURCE = 1040;
constexpr int IDC_BROWSE_IMAGE = 1041;
// The track list.
constexpr int IDC_TRACKS = 1003;
constexpr int IDC_DISCSTATUS = 1022;
constexpr int IDC_STATISTICS = 321;
constexpr int IDC_PLAY = 1026;
constexpr int IDC_STOP = 1027;
constexpr int IDC_PAUSE = 1028;
constexpr int IDC_RESUME = 1029;
constexpr int IDC_COPYTRACKS = 1030;
constexpr int IDC_EJECT = 1031;
constexpr int IDC_CLOSETRAY = 1032;
constexpr int IDC_SELECTALL = 1033;
constexpr int IDC_DESELECTALL = 1034;
// The copy's progress.
constexpr int IDC_COPY_READ = 1034;
constexpr int IDC_COPY_WRITE = 1035;
constexpr int IDC_COPY_SYNC = 1036;
constexpr int IDC_COPY_PROGRESS = 1033;
constexpr int IDC_COPY_LOG = 1037;
constexpr int IDC_COPY_PERCENT = 1038;

inline constexpr unsigned kTrackListTimer = 16962;
inline constexpr unsigned kTrackListPollMs = 500;
// The filter of the drive set-up files.
inline constexpr const char* kDriveSetupFilter = "CD-Konfiguration (*.cfg)|*.cfg|Alle Dateien (*.*)|*.*||";

DialogTemplate ScsiDriveConfigTemplate();
DialogTemplate ScsiDriveListTemplate();
DialogTemplate CDTrackListTemplate();
DialogTemplate CopyAudioTemplate();

class CScsiDriveConfigDialog : public CDialog {
public:
    CScsiDriveConfigDialog(TDriveInfo& info, std::string& source, CWnd* parent = nullptr);
    bool OnInitDialog() override;
    void OnOK() override;
    void DoDataExchange(CDataExchange* dx) override;

    QString m_Name;
    int m_HostAdapter = 0;
    int m_ScsiId = 0;
    int m_Lun = 0;
    int m_Sectors = kDefaultSectorsPerCycle;
    int m_SyncSectors = 3;
    // Whether the last OK wrote the record (message 252 leaves it as it was).
    bool m_Written = false;

private:
    void BrowseImage();
    TDriveInfo& m_info;
    std::string& m_source;
};

class CScsiDriveListDialog : public CDialog {
public:
    // current: the project the copy places its tracks into (a VIP), or null.
    explicit CScsiDriveListDialog(ProjektInfo* current, CWnd* parent = nullptr);
    bool OnInitDialog() override;
    CMapDrive& Map() { return m_map; }
    void FillList();
    int SelectedIndex() const;

    void OnTrackList();
    void OnConfigure();
    void OnAdd();
    void OnDelete();
    void OnReset();
    void OnSaveSetup();
    void OnLoadSetup();

private:
    CMapDrive m_map;
    ProjektInfo* m_current;
};

class CCopyAudioDialog : public CDialog {
public:
    explicit CCopyAudioDialog(CWnd* parent = nullptr);
    void OnCancel() override;
    bool m_Cancel = false;
};

// The copy job of one track with its progress dialog.
class CCDCopyJob : public CDAC {
public:
    CCDCopyJob(CSCSICD& cd, CHDSave& wave, int32_t start, int32_t frames, const QString& caption, CWnd* parent);
    ~CCDCopyJob() override;
    CCopyAudioDialog& Dialog() { return *m_dialog; }

    void OnCopyStart() override;
    void OnCopyProgress(float percent) override;
    void OnReadOn() override;
    void OnReadOff() override;
    void OnSyncOn() override;
    void OnSyncOff() override;
    void OnWriteOn() override;
    void OnWriteOff() override;
    void OnSyncError() override;
    void OnReread(int32_t first, int32_t count) override;
    void OnSkip(int32_t first, int32_t count) override;
    void OnCopyEnd() override;

private:
    void Check(int id, bool on);
    void PumpCopyMessages();
    std::unique_ptr<CCopyAudioDialog> m_dialog;
    QString m_caption;
    qint64 m_lastPump = 0;
};

class CCDTrackListDlg : public CDialog {
public:
    CCDTrackListDlg(const CdDriveEntry& drive, ProjektInfo* current, CWnd* parent = nullptr);
    ~CCDTrackListDlg() override;
    bool OnInitDialog() override;
    void OnTimer(unsigned id) override;
    void OnOK() override;
    void OnCancel() override;

    void FillList();
    void Poll();
    // Returns the bytes the selected audio tracks need.
    int64_t UpdateTrackStatistics();
    void OnPlay();
    void OnStop();
    void OnPause();
    void OnResume();
    void OnEject();
    void OnCloseTray();
    void OnSelectAll(bool select);
    void CopyTracks();

    CSCSICD& Cd() { return *m_cd; }
    bool Busy() const { return m_busy; }
    std::vector<int> SelectedLines() const;

private:
    void StopIfPlaying();
    std::unique_ptr<CSCSICD> m_cd;
    ProjektInfo* m_current;
    bool m_busy = true;
};

// Command 33236: the drive list, on the current project (the VIP copies land in).
void LoadCDTracks(ProjektInfo* current, CWnd* parent = nullptr);
// The message box of a copy error code; nothing for a code without one.
void ShowDacError(int code);
