// The windows around CD-R writing: the message bars (progress and plain), recorder selection,
// write settings, recorder and disc information, the results window, the TOC text view, the
// "Erstelle CD" dialog with its command and the launcher of the external CD program.
//
// QtCdWriteUi is what the CD writing core asks through CdWriteUi; the program installs it.
// GUI thread only.
#pragma once

#include "cd/burn/CdDoc.h"
#include "cd/burn/CdrDevice.h"
#include "platform/ui/Dialog.h"

#include <cstdint>
#include <string>
#include <vector>

struct ProjektInfo;
class QPlainTextEdit;

constexpr unsigned IDD_MSGBAR_PROGRESS = 105;
constexpr unsigned IDD_MSGBAR_TEXT = 106;
constexpr int IDC_MSGBAR_TEXT = 3718;
constexpr int IDC_MSGBAR_SUBTEXT = 3719;
constexpr int IDC_MSGBAR_PROGRESS = 2004;

// A message bar: modeless, with a status line, the progress variant's second line and bar,
// and a Cancel button the writing loop asks about while it pumps.
class CMsgBarWnd : public CDialog, public CdProgress {
public:
    CMsgBarWnd(CWnd* owner, bool withProgress);
    ~CMsgBarWnd() override;
    void* Window() override { return static_cast<CWnd*>(this); }
    void SetText(const std::string& text) override;
    void SetSubText(const std::string& text) override;
    void SetRange(uint32_t maximum) override;
    void SetPos(uint32_t value) override;
    void Step(uint32_t step) override;
    void Pump() override;
    bool Cancelled() override { return m_cancelled; }
    void EnableCancel(bool enable) override;
    void PlayAnimation() override;
    void StopAnimation() override;
    void OnCancel() override;
    uint32_t Maximum() const { return m_maximum; }
    uint32_t Value() const { return m_value; }

private:
    void Paint();
    bool m_progress;
    bool m_cancelled = false;
    uint32_t m_maximum = 1;
    uint32_t m_value = 0;
};
DialogTemplate MsgBarTemplate(bool withProgress);

// IDD 109: one recorder of several.
class CCDRDriveDlg : public CDialog {
public:
    CCDRDriveDlg(const std::vector<CdDeviceEntry>& list, CWnd* parent = nullptr);
    bool OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    int m_Chosen = -1;

private:
    std::vector<CdDeviceEntry> m_list;
};
DialogTemplate CDRDriveDlgTemplate();

// IDD 107: speed, simulation and copies.
class CCdrWriteDlg : public CDialog {
public:
    CCdrWriteDlg(CWnd* parent, uint16_t allowedMask, CCDRDevice* device);
    bool OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    int m_Simulate = 1;
    int m_Copies = 1;
    uint16_t m_Speed = 0;
    uint16_t m_Highest = 0;
    uint16_t m_Mask = 0;

private:
    void ShowSpeed();
    uint16_t m_allowed;
    CCDRDevice* m_device;
    const CdRecorderConf* m_conf = nullptr;
};
DialogTemplate CdrWriteDlgTemplate();
// The speeds a recorder offers as the mask of the dialog: bit n - 1 for n X (n up to 16).
uint16_t SpeedMask(const std::vector<int32_t>& speeds);

// IDD 1020: what the recorder can do.
class CCDRRecorderInfoDialog : public CDialog {
public:
    CCDRRecorderInfoDialog(CCDRDevice* device, CWnd* parent = nullptr);
    bool OnInitDialog() override;

private:
    CCDRDevice* m_device;
};
DialogTemplate CDRRecorderInfoTemplate();

// IDD 1019: the disc in the recorder.
class CCDRDiscInfoDialog : public CDialog {
public:
    CCDRDiscInfoDialog(CCDRDevice* device, int64_t projectFrames, CWnd* parent = nullptr);
    bool OnInitDialog() override;

private:
    CCDRDevice* m_device;
    int64_t m_projectFrames;
};
DialogTemplate CDRDiscInfoTemplate();

// Dialog 104: the engine's messages of a CD creation run. It stays open after the run until
// the user closes it.
class CResultsDlg : public CDialog, public EngineResultsSink {
public:
    explicit CResultsDlg(CWnd* owner = nullptr);
    void AddResultLine(int type, const std::string& text) override;
    QString Text() const;
    void OnCancel() override;

private:
    QPlainTextEdit* m_text = nullptr;
};
DialogTemplate ResultsDlgTemplate();

// Dialog 1553: the project's TOC as text (read only; the file is never written back).
class CTocDlg : public CDialog {
public:
    CTocDlg(const std::string& text, CWnd* parent = nullptr);
    bool OnInitDialog() override;
    // Escape cuts, as the cut button has the cancel command's id: only OK closes.
    void OnCancel() override;

private:
    std::string m_text;
};
DialogTemplate TocDlgTemplate();
// Shows the TOC of the project in the form the settings choose: for a VIP the TOC that
// writing it on the fly gives now (0 without a dialog when its checks refuse), for a wave
// project its TOC file (a missing file shows an empty text).
int ShowTocDialog(ProjektInfo* project, CWnd* parent = nullptr);

// Dialog 199: the CD mode, the external program switch and the TOC form.
class CCreateCDDlg : public CDialog {
public:
    CCreateCDDlg(ProjektInfo* project, CWnd* parent = nullptr);
    bool OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    void OnOK() override;
    int m_Mode = 0;
    int m_External = 0;

private:
    void ShowToc();
    void PrintToc();
    ProjektInfo* m_project;
};
DialogTemplate CreateCDDlgTemplate();

// Dialog 1674: the path of the external CD program.
class CCdAudioLaunchDlg : public CDialog {
public:
    explicit CCdAudioLaunchDlg(CWnd* parent = nullptr);
    void DoDataExchange(CDataExchange* dx) override;
    QString m_Path;

private:
    void Browse();
};
DialogTemplate CdAudioLaunchTemplate();

// Command 33183 "Erstelle CD...": -1 after the dialog, 0 when refused.
int CreateCDCommand(ProjektInfo* project);
// The external program with the project's TOC file, after all projects are closed.
int LaunchExternalCdProgram(ProjektInfo* project);
// The last mode and switch of the dialog (process lifetime).
extern int32_t LastCDMode;
extern int32_t LastCDExternal;

// The CD writing core's windows.
class QtCdWriteUi : public CdWriteUi {
public:
    std::unique_ptr<CdProgress> CreateProgress(bool withProgress) override;
    int ChooseRecorder(const std::vector<CdDeviceEntry>& list) override;
    bool WriteSettings(CCDRDevice& device, int32_t* speed, int32_t* copies, int32_t* simulate) override;
    void ShowDiscInfo(CCDRDevice& device, int64_t projectFrames) override;
    void ShowRecorderInfo(CCDRDevice& device) override;
    void SetStatusText(const std::string& text) override;
    std::unique_ptr<EngineResultsSink> CreateResultsWindow() override;
};
QtCdWriteUi& TheQtCdWriteUi();
// The program's image recorder: BIN/CUE pairs in $XDG_DATA_HOME/zubrano/cd-images (a CD can
// be written without a drive and burnt later with any program). Makes the folder; the program
// adds the recorder (AddImageRecorder).
ImageRecorderConfig ProgramImageRecorder();
