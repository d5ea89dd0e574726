// "Hall" (IDD 1560): the room type chosen from the program's "*.rms" files (at most three),
// "Volume Hall" (-40..20 dB) and "Hall- anteil (%)" (the dry share) on inverted sliders with
// their displays, "Test" (the launcher's preview, played again while nothing changed) and OK.
//
// Choosing a room type loads its shaping values and its impulse response: the open project of
// that file's name, or the file beside the room types opened as a new wave project (a missing
// one asks 304 whether another file should be loaded). The dialog keeps the names of the
// projects it opened; after it, all of them are closed except the impulse response in use. The
// impulse list (a hidden control, as in the template) holds the room type's project, the one
// last used, the open "rev_" projects and then the other wave projects, never the target.
// GUI thread only.
#pragma once

#include "platform/ui/Dialog.h"
#include "spectral/Reverb.h"

#include <cstdint>
#include <string>
#include <vector>

struct PlayListEntry;
struct ProjektInfo;

inline constexpr unsigned IDD_REVERB = 1560;
inline constexpr int IDC_RV_ROOMS = 483;
inline constexpr int IDC_RV_IMPULSES = 319;
inline constexpr int IDC_RV_VOLUME_BAR = 249;
inline constexpr int IDC_RV_VOLUME = 248;
inline constexpr int IDC_RV_DRY_BAR = 250;
inline constexpr int IDC_RV_DRY = 302;
inline constexpr int IDC_RV_TEST = 3;
inline constexpr int IDC_RV_HELP = 57670;
inline constexpr uint32_t kReverbCopyBit = 0x4000;

DialogTemplate ReverbDlgTemplate();

class CReverbDlg : public CDialog {
public:
    explicit CReverbDlg(ProjektInfo* target, CWnd* parent = nullptr);

    bool OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    void DoDataExchange(CDataExchange* dx) override;
    void OnVScroll(int code, int pos, QAbstractSlider* bar) override;

    std::vector<std::string> RoomTypes() const;
    std::vector<std::string> ImpulseNames() const;
    const ReverbParams& Params() const { return m_Params; }
    // The names of the projects this dialog opened (still open or not).
    const std::vector<std::string>& Loaded() const { return m_Loaded; }
    // The folder the room types are read from (the program folder unless a test set another).
    static std::string& RoomFolder();

private:
    void LoadRoomType(int index);
    void FillImpulses(const std::string& roomImpulse);
    void ShowValues();
    std::string SelectedImpulse();
    void Test();

    ProjektInfo* m_pTarget;
    ReverbParams m_Params;
    std::vector<std::string> m_Rooms;
    std::vector<std::string> m_Loaded;
};

// The dialog runner of effect type 30: 1 on OK with an impulse project chosen. The projects the
// dialog opened are closed after it, except the impulse response in use.
int RunReverbDlg(ProjektInfo* project, PlayListEntry* object);
