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
//
// The template's hidden controls work when they are clicked: room types ("*.rms", 190 load,
// 191 save with the selected impulse project's path, 194 delete the listed one after asking)
// and parameter sets ("*.rsp" in the effect preset folder, list 484 loads the chosen one, 192
// load, 193 save, 195 delete), 334 loads an impulse file into the list, 329 plays the whole selected
// impulse response once and 330 the target's range; "YMIN" and "ymax" are kept for the program
// run and change nothing of the sound. GUI thread only.
#pragma once

#include "platform/ui/Dialog.h"
#include "spectral/room/Reverb.h"
#include "store/Paths.h"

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
// The template's hidden controls (nothing shows them): the parameter-set list, the shaping
// values' sliders (0..100, length 5..100, top = maximum) with their edits, the parameter-set
// buttons, quality and scale buttons, preset file and impulse buttons, and check boxes.
inline constexpr int IDC_RV_SETS = 484;
inline constexpr int IDC_RV_LATE_BAR = 251, IDC_RV_LATE = 305;
inline constexpr int IDC_RV_EARLY_BAR = 253, IDC_RV_EARLY = 303;
inline constexpr int IDC_RV_LENGTH_BAR = 256, IDC_RV_LENGTH = 304;
inline constexpr int IDC_RV_HIGH_BAR = 255, IDC_RV_HIGH = 254;
inline constexpr int IDC_RV_LOW_BAR = 257, IDC_RV_LOW = 258;
inline constexpr int IDC_RV_MEDIUM = 316, IDC_RV_SHORT = 317, IDC_RV_EFFECT = 318, IDC_RV_ORIGINAL = 325;
inline constexpr int IDC_RV_LONG1 = 326, IDC_RV_LONG2 = 327, IDC_RV_LONG3 = 328;
inline constexpr int IDC_RV_NORMAL = 375, IDC_RV_HIGHQ = 376, IDC_RV_LOWQ = 378;
inline constexpr int IDC_RV_DB_LIN = 384, IDC_RV_DB_LOG = 385;
inline constexpr int IDC_RV_COPY = 306, IDC_RV_YMIN = 307, IDC_RV_YMAX = 308;
inline constexpr int IDC_RV_LOAD_ROOM = 190, IDC_RV_SAVE_ROOM = 191;  // "*.rms"
inline constexpr int IDC_RV_LOAD_SET = 192, IDC_RV_SAVE_SET = 193;    // "*.rsp"
inline constexpr int IDC_RV_DELETE_ROOM = 194, IDC_RV_DELETE_SET = 195;
inline constexpr int IDC_RV_LOAD_IMPULSE = 334, IDC_RV_PLAY = 329, IDC_RV_PLAY_ORIGINAL = 330;

// A parameter-set button's values: dry share, late decay, high damping, low damping, length,
// early level, volume.
struct ReverbParameterSet {
    int id;
    int32_t dry, late, high, low, length, early;
    int16_t volume;
};
inline constexpr ReverbParameterSet kReverbParameterSets[] = {
    {IDC_RV_MEDIUM, 50, 40, 100, 100, 40, 80, -5},  {IDC_RV_SHORT, 50, 0, 75, 75, 5, 100, 5},
    {IDC_RV_EFFECT, 0, 40, 75, 75, 90, 70, 15},     {IDC_RV_ORIGINAL, 50, 100, 100, 100, 100, 100, 0},
    {IDC_RV_LONG2, 50, 90, 0, 0, 100, 50, -8},      {IDC_RV_LONG3, 50, 45, 100, 100, 100, 90, -5},
};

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
    // The folder of the parameter sets "*.rsp" (the effect preset folder unless a test set another).
    static std::string& ParameterSetFolder();

private:
    static std::string RoomsFolder();
    static std::string SetsFolder();
    void LoadRoomType(int index);
    void LoadRoomFile(const std::string& path);
    void FillRooms();
    void FillSets();
    bool AskPresetPath(bool room, FileDialogKind kind, std::string* path);
    void LoadRoomPreset();
    void SaveRoomPreset();
    void LoadSetPreset();
    void LoadSetFile(const std::string& path);
    void SaveSetPreset();
    void DeletePreset(bool room);
    void LoadImpulse();
    void PlayImpulse();
    void PlayTarget();
    void FillImpulses(const std::string& roomImpulse);
    void ShowValues();
    std::string SelectedImpulse();
    void Test();
    void TakeParameterSet(const ReverbParameterSet& set);
    void SetQuality(int32_t quality);

    ProjektInfo* m_pTarget;
    ReverbParams m_Params;
    std::vector<std::string> m_Rooms;
    std::vector<std::string> m_Loaded;
};

// The dialog runner of effect type 30: 1 on OK with an impulse project chosen. The projects the
// dialog opened are closed after it, except the impulse response in use.
int RunReverbDlg(ProjektInfo* project, PlayListEntry* object);
