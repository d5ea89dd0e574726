// The record dialog "Aufnahme-Parameter" (command 32903), the record-finished dialog
// "Aufnahme beendet" and the device-capabilities dialog "Möglichkeiten Aufnahme".
//
// The record dialog chooses rate, channels, storage, width, input device and the names of the
// target wave project and VIP; it monitors the input with two level meters while idle, records
// on input unit 0 (engine/record/InputUnits.h) into the targets prepared by CreateRecordFiles
// (edit/RecordTakes.h), shows the recorded time and the remaining capacity, and after each
// recording asks in the record-finished dialog whether to keep it. A kept take makes the next
// recording continue behind it. With "Play" the project plays along (the input starts with its
// output); a checked auto stop ends the recording at its time; "Oszi/Korrel" shows the input in
// the scope; with "Erzeuge VIP Objekt" and no VIP the takes go into a new VIP of the dialog's VIP
// name.
//
// While it is open the dialog is the recorder's RecordWindows: every recorded or monitored
// buffer moves its meters and its time, and a stop key or a failed write ends the recording.
//
// GUI thread only.
#pragma once

#include <QWidget>

#include <cstdint>
#include <initializer_list>
#include <utility>
#include <vector>

#include "engine/record/InputUnits.h"
#include "engine/ui/TimeFieldGroup.h"
#include "platform/ui/Dialog.h"

class QTimer;
struct PlayListEntry;
struct ProjektInfo;
struct RU;

inline constexpr unsigned IDD_RECORD = 2102;
inline constexpr unsigned IDD_RECORDDONE = 198;
inline constexpr unsigned IDD_RECORDCAPS = 145;
inline constexpr unsigned ID_RECORD_COMMAND = 32903;

// Controls of the record dialog.
enum : int {
    IDC_REC_RECORD = 3,
    IDC_REC_STOP = 4,
    IDC_REC_MONITOR_BUTTON = 5,
    IDC_REC_MONO = 108,
    IDC_REC_RATE48 = 110,
    IDC_REC_RATE44 = 111,
    IDC_REC_RATE32 = 112,
    IDC_REC_RATE22 = 113,
    IDC_REC_RATE16 = 114,
    IDC_REC_RATE11 = 115,
    IDC_REC_RAM = 117,
    IDC_REC_STEREO = 118,
    IDC_REC_HD = 120,
    IDC_REC_RATE88 = 121,
    IDC_REC_RATE96 = 122,
    IDC_REC_WAVFORMAT = 125,
    IDC_REC_PRELOAD = 126,
    IDC_REC_MARKER = 144,
    IDC_REC_TIME = 146,
    IDC_REC_DEVICE = 159,
    IDC_REC_MEDIA = 185,
    IDC_REC_CAPS = 208,
    IDC_REC_FREE = 225,
    IDC_REC_PLAYALONG = 227,
    IDC_REC_VIPOBJECTS = 228,
    IDC_REC_VIPPATH = 229,
    IDC_REC_VIPNAME = 230,
    IDC_REC_WAVEPATH = 232,
    IDC_REC_WAVENAME = 233,
    IDC_REC_OSCI = 235,
    IDC_REC_RESETPEAKS = 236,
    IDC_REC_OFFSET = 247,
    IDC_REC_MARKERTEXT = 248,
    IDC_REC_STEREO2 = 251,
    IDC_REC_RATEFIELD = 285,
    IDC_REC_TO44100 = 319,
    IDC_REC_MONITOR = 324,
    IDC_REC_16BIT = 325,
    IDC_REC_24BIT = 327,
    IDC_REC_METER_LEFT = 442,
    IDC_REC_METER_RIGHT = 443,
    IDC_REC_AUTOSTOP = 546,
    IDC_REC_AUTOSTOPTIME = 547,
};

// One 20-segment level meter: lit segments up to the level, a peak-hold segment, and a fall
// per update so a level sinks smoothly after a loud buffer.
class RecordMeter : public QWidget {
public:
    explicit RecordMeter(QWidget* parent);
    // A new level on the 16-bit scale (0..32767).
    void SetLevel(int32_t level);
    // Level 0 (and the peak too when asked); the fall per update becomes 0.8^(frames / 1024).
    void Reset(bool peaks, int32_t frames);
    // Lit segments now, and the peak-hold segment.
    int LitSegments() const { return m_lit; }
    int PeakSegment() const { return m_peak; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    double m_level = 0.0;
    double m_fall = 0.8;
    int m_lit = 0;
    int m_peak = 0;
};

// The segments lit by a level on the 16-bit scale (0..20).
int MeterSegments(int32_t level);

class CRecordDlg : public CDialog, public RecordWindows {
public:
    CRecordDlg(ProjektInfo* project, CWnd* parent = nullptr);
    ~CRecordDlg() override;
    bool OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;

    // Button 3: opens unit 0, prepares the targets and starts recording. With a sync input (and
    // a project) it only waits for the sync source's start instead (WaitingForSync).
    void StartRecording();
    // The sync source started while the dialog waits: unit 0 is opened, its targets prepared and
    // it is preloaded and armed for the driver to start at the chase target. 1 when that
    // happened or a recording runs already; 0 when nothing waits or the unit could not be
    // prepared (the dialog then stops waiting).
    int StartRecordFromSync();
    bool WaitsForSync() const { return m_waitingForSync; }
    // Button 4: ends the recording (or the monitor); the monitor comes back when it ran before.
    void StopButton();
    // Ends a running recording: asks whether to keep it and finishes it. Also ends a monitor.
    void EndRecordDialogRecording();
    void ResumeMonitoring();
    void PauseMonitoring();
    void ToggleMonitor();
    void UpdateFreeSpace();
    void UpdateRecordTime();
    void SetRate(int32_t rate);
    // Control 248 left: the marker just set takes the text as its name.
    void RenameLastMarker();
    // Control 547 left: the auto-stop time read as time code in milliseconds, at least 1 s.
    void ReadAutoStopTime();
    // Button 230: the VIP's name and folder (a VIP project is renamed on disk).
    void ChooseVipName();

    int32_t Rate() const { return m_rate; }
    int32_t RecordedMs() const { return m_recordedMs; }
    ProjektInfo* Projekt() const { return m_project; }
    // The wave project the last recording went into (null before the first).
    ProjektInfo* LastTarget() const;
    RecordMeter* Meter(int i) const { return m_meters[i]; }
    const char* VipName() const { return m_vipName; }
    // Whether the running recording plays its project along.
    bool PlaysAlong() const { return m_playsAlong; }

    // RecordWindows
    void RecordBuffer(RU* unit) override;
    void MonitorBuffer(RU* unit) override;
    void RecordEnded(RU* unit, RecordEnd why) override;
    void RecordErrors(RU* unit, const char* title) override;
    int StartWaitingRecording() override { return StartRecordFromSync(); }

private:
    // Steps shared by both starts: the monitor closes, unit 0 opens, its targets are made and
    // it is preloaded. false (with the unit closed) when any of them fails.
    bool PrepareRecordUnit();
    void ShowFormat();
    void CheckRadioIn(std::initializer_list<int> ids, int checkId);
    void ShowProjectFormat(ProjektInfo* project);
    void ShowPaths();
    void EnableFormat(bool enable);
    void ResetMeters(bool peaks, int32_t frames);
    void SetMeters(const RU* unit);
    bool OpenMonitor();
    void CloseMonitor();
    void PickWaveName();
    // Radios 108 / 118 and 120 / 117; on a VIP its armed tracks follow them.
    void SetChannelMode(int32_t mode);
    void SetStorage(int32_t storage);
    void RefindRecordProject();
    void SetMarker();
    uint32_t StorageFlags() const;

    void PlaceMarker(ProjektInfo* project, int32_t position, const char* name, int slot);

    ProjektInfo* m_project;
    // The markers the last "Marker" press made (targets, VIP), for their renaming.
    PlayListEntry* m_lastMarkers[3] = {};
    ProjektInfo* m_lastMarkerProjects[3] = {};
    bool m_playsAlong = false;
    bool m_autoStopPending = false;
    int32_t m_rate = 44100;
    int32_t m_channelMode = 0; // 0 mono, 1 two projects, 2 stereo in one
    int32_t m_storage = 0;     // 0 hard disk, 1 RAM
    int32_t m_recordedMs = 0;
    int m_ticks = 0;
    QTimer* m_timer = nullptr;
    RecordMeter* m_meters[2] = {};
    char m_waveName[260] = "NEW1.HDP";
    char m_vipName[260] = "NEW.VIP";
    bool m_ending = false;
    bool m_waitingForSync = false;
};

// The auto-stop time of the record dialog in milliseconds (kept between dialogs).
int32_t& RecordAutoStopMs();

// Command 32903: the dialog on the project (a wave project, a VIP with an armed track, or none).
// 1 when it ran.
int OpenRecordDialog(ProjektInfo* project, CWnd* parent = nullptr);
// The record dialog while it is open, else null.
CRecordDlg* ActiveRecordDialog();

// "Aufnahme beendet": the start position (samples) in four fields, and above them what was
// recorded: its length in samples and as time code of the project recorded into (the position
// alone, 0 for a take without a VIP, read as if nothing had been recorded). 1 keep ("O.K."), 0
// discard ("Löschen"); a position edited and kept goes back into *startPos.
inline constexpr int IDC_RECDONE_LENGTH = 297;
inline constexpr int IdsRecordedLength = 65725;
class CRecordDoneDlg : public CDialog {
public:
    CRecordDoneDlg(ProjektInfo* project, int32_t startPos, int32_t recorded, const ProjektInfo* recordedInto,
                   CWnd* parent = nullptr);
    bool OnInitDialog() override;
    void OnOK() override;
    int32_t Position() const { return m_group.Value(); }
    bool Edited() const { return m_edited; }

private:
    ProjektInfo* m_project;
    const ProjektInfo* m_projectConst;
    TimeFieldGroup m_group{TimeFieldsFirst, 0};
    bool m_edited = false;
    int32_t m_recorded;
    const ProjektInfo* m_recordedInto;
};
// The question for the recording of `unit` (its first target's frames recorded so far).
int RunRecordDoneDialog(ProjektInfo* project, int32_t* startPos, const RU* unit, CWnd* parent = nullptr);

// "Aufnahme von mehreren Devices" (command 33217): records the VIP's armed tracks from their
// devices until "Stop"; shows the elapsed time of the leading unit. Opens only when the units
// run; a write failure closes it as Stop does.
class CMultiRecordDlg : public CDialog, public RecordWindows {
public:
    explicit CMultiRecordDlg(ProjektInfo* vip, CWnd* parent = nullptr);
    ~CMultiRecordDlg() override;
    bool OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    void RecordBuffer(RU* unit) override;
    void RecordEnded(RU* unit, RecordEnd why) override;
    void RecordErrors(RU* unit, const char* title) override;
    // The VIP played along and its playback ended: the recording ends with it.
    void PlaybackStopped(ProjektInfo* project) override;
    int32_t Elapsed() const { return m_elapsed; }
    // The elapsed time and the capacity left; a checked auto stop closes the dialog as Stop
    // does once the elapsed samples reach the auto-stop time.
    void UpdateMultiRecordTime();
    // Control 547 left: the auto-stop time read as time code of the VIP, at least one second.
    void ReadAutoStopTime();
    // Button 144 while recording: a marker "<number> <text of 248>" in every target of the units
    // recording for the VIP at its write position and one in the VIP at the leading unit's
    // recorded position; the button then names the next number.
    void SetMarker();
    // Control 248 left: the markers the last press made take its text as their name.
    void RenameLastMarker();

private:
    void Stop();
    std::vector<std::pair<PlayListEntry*, ProjektInfo*>> m_lastMarkers;
    bool m_autoStopPending = false;
    ProjektInfo* m_vip;
    int32_t m_elapsed = 0;
    bool m_stopped = false;
};
inline constexpr unsigned IDD_MULTIRECORD = 257;
inline constexpr int IdsMarkerCaption = 61227;
// The auto-stop time of the multi-device dialog in samples (kept between dialogs).
int32_t& MultiRecordAutoStop();
// Command 33217 on a VIP: starts the armed tracks' recording and runs its dialog. 1 when it ran.
int RunMultiRecord(ProjektInfo* vip, CWnd* parent = nullptr);

// The record-finished question for the armed tracks of a VIP (the edit windows' AskKeepRecording): the
// start position of the leading unit in the dialog; an edited one goes back into it.
int AskKeepArmedTake(ProjektInfo* vip);

// "Multi Aufnahme-Monitor " (command 33289): the armed tracks' devices are monitored on the
// tracks' header meters until "Stop".
class CMultiMonitorDlg : public CDialog, public RecordWindows {
public:
    explicit CMultiMonitorDlg(ProjektInfo* vip, CWnd* parent = nullptr);
    ~CMultiMonitorDlg() override;
    bool OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    void MonitorBuffer(RU* unit) override;
    int32_t Buffers() const { return m_buffers; }

private:
    ProjektInfo* m_vip;
    int32_t m_buffers = 0;
    bool m_stopped = false;
};
inline constexpr unsigned IDD_MULTIMONITOR = 1685;
inline constexpr int IdsMultiMonitorText = 65521;
// Command 33289 on a VIP: starts the monitor and runs its dialog. 1 when it ran.
int RunMultiMonitor(ProjektInfo* vip, CWnd* parent = nullptr);

// "Möglichkeiten Aufnahme": the record device's name and the standard formats it records.
class CRecordCapsDlg : public CDialog {
public:
    explicit CRecordCapsDlg(int32_t device, CWnd* parent = nullptr);
    bool OnInitDialog() override;

private:
    int32_t m_device;
};
