// Making new VIPs: the start-up VIP of a template, the new VIP of the "Einstellungen für neues
// VIP" dialog's choices, and the settings word NewVipFlags applied to every new VIP (grid,
// vertical lock, snapping, mono output, fixed objects, time unit, and the device set-up for
// several sound cards or for mono takes).
//
// The dialog itself lives in shell/ui/NewVipDlg; these functions run without a window too
// (the new-project protocol then creates the VIP directly).
//
// GUI thread only.
#pragma once

#include <cstdint>
#include <string>

struct ProjektInfo;

// NewVipFlags bits.
enum : int32_t {
    NVF_UNIT_SAMPLES = 0x1,
    NVF_UNIT_MS = 0x2,
    NVF_UNIT_SMPTE24 = 0x4,
    NVF_UNIT_SMPTE25 = 0x8,
    NVF_UNIT_SMPTE30 = 0x10,
    NVF_UNIT_BARS = 0x20,
    NVF_UNIT_MASK = 0x3F,
    NVF_GRID = 0x40,
    NVF_VERTICAL_LOCK = 0x80,
    NVF_SNAP_OBJECTS = 0x100,
    NVF_MONO_OUTPUT = 0x200,
    NVF_FIX_OBJECTS = 0x400,
    NVF_MULTI_CARD = 0x1000,
    NVF_MONO_TAKES = 0x2000,
    NVF_FLAG_1000 = 0x4000,
};

// Project flags a new VIP takes from NewVipFlags.
inline constexpr uint32_t kVipFixedObjects = 0x80;
inline constexpr uint32_t kVipFlag1000 = 0x1000;
// Track flag of a track armed for recording.
inline constexpr uint32_t kTrackArmed = 0x100;

inline constexpr int IdsNewVipUndo = 508;     // "Neues VIP"
inline constexpr int IdsTrackLimit = 61428;   // at most 64 stereo tracks
inline constexpr int32_t kMaxNewVipTracks = 64;

// The start-up VIP of template n: 441000 samples at 44100 Hz, 16 bits, "NEW.VIP" (or the name
// FreeNewVipName gives) in the VIP folder, one display section, armed first track(s). Null when
// it cannot be made.
ProjektInfo* CreateNewVIP(int32_t templateNumber);
// "NEW.VIP" while no open project has that name, else the first free "NEW_<n>.VIP" (n from 2).
std::string FreeNewVipName();

// Applies NewVipFlags to a new VIP (also after recording made one).
void ApplyNewVipFlags(ProjektInfo* vip);
// Arms the first track (and with NewVipFlags 0x2000 the second) for recording.
void SetNewVipTrackFlags(ProjektInfo* vip);
// The device set-up part of ApplyNewVipFlags (several cards, mono takes).
void SetupNewVipDevices(ProjektInfo* vip);

// The choices of the new-VIP dialog.
struct NewVipChoice {
    std::string name;        // with or without ".VIP"
    int32_t trackChoice = 0; // 0 "1 Spur (CD TOC)", 1 "2 Spuren ", 2 "4 Spuren", 3 "8 Spuren", 4 "Andere:"
    int32_t otherTracks = 16;
    int32_t rateChoice = 2;  // 22050, 32000, 44100, 48000, 88200, 96000
    int32_t lengthChoice = 0;  // 1, 10, 60 minutes
};
int32_t NewVipTemplateForChoice(int32_t trackChoice);
int32_t NewVipRateForChoice(int32_t rateChoice);
int32_t NewVipLengthForChoice(int32_t lengthChoice, int32_t rate);
// "NEW.VIP" for a stereo template, "NEW_LR.VIP" otherwise.
const char* NewVipDefaultName(int32_t templateNumber);
// The NewVipFlags time-unit bit of a time-unit choice 0..5, and back (-1 when no bit is set).
int32_t NewVipUnitBit(int32_t unitChoice);
int32_t NewVipUnitChoice(int32_t flags);

// Steps after the dialog: more than 64 other tracks give the track-limit message and no VIP;
// otherwise the VIP is made with the choices, NewVipFlags applied and its first undo snapshot
// taken (508). The VIP or null.
ProjektInfo* MakeNewVipFromChoice(const NewVipChoice& choice);

// The two object display definitions (settings ObjectDef1 and ObjectDef2) as the display
// dialog shows them: one check box per bit; the last two bits are set while their box is not
// checked. Bit 0x100 and the bits above 0x8000 are never touched.
struct ObjectDefBox {
    uint32_t bit;
    const char* label;
    bool setWhenUnchecked;
    bool hidden;
};
inline constexpr int kObjectDefBoxes = 15;
extern const ObjectDefBox kObjectDefBits[kObjectDefBoxes];
bool ObjectDefBoxChecked(uint32_t word, int box);
uint32_t ObjectDefWithBox(uint32_t word, int box, bool checked);
