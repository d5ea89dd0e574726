/*
 * Makes new VIP projects, either the start-up one from a template or one from the dialog's
 * choices, and turns the settings word NewVipFlags into project, track and device state. Both ways
 * run through CreateVipProjekt and FinishNewVip and take the undo snapshot last, so that it holds
 * the project as set up. Only the dialog way calls ApplyNewVipFlags in between; the start-up way
 * reads NewVipFlags just to arm a second track. The object display boxes at the end work on a
 * plain settings word and need no project.
 */
#include "shell/NewVip.h"
#include "shell/TrackHeaders.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

#include "mixer/MixerLayout.h"
#include "platform/Driver.h"
#include "shell/ProjektTitle.h"
#include "store/ProjektViews.h"
#include "store/Settings.h"
#include "store/Internal.h"
#include "store/Lists.h"
#include "store/Lookup.h"
#include "store/Messages.h"
#include "store/MixTypes.h"
#include "store/Paths.h"
#include "store/Projekt.h"
#include "store/SampleInfo.h"
#include "store/TrackView.h"
#include "store/VipChunks.h"
#include "store/VipTemplates.h"
#include "shell/ViewWindow.h"


namespace {

// Ten seconds at kStartRate. NewVipLengthForChoice also falls back to this sample count, whatever
// the rate.
constexpr int32_t kStartLength = 441000;
constexpr int32_t kStartRate = 44100;
constexpr double kStartTempo = 120.0;
constexpr int32_t kStartPPQ = 384;

// Shared by both ways of making a VIP; callers differ only in template, track count, length, rate
// and name. np_Name points at the caller's local buffer, so the request must not be kept beyond
// the caller.
ProjektInfo* CreateVipProjekt(int32_t templateNumber, int32_t tracks, int32_t length, int32_t rate,
                              const char* name)
{
    NewProjektInfo r{};
    r.np_Length = length;
    r.np_Bits = 16;
    r.np_Flags = MEM_RAM;
    r.np_Count = tracks;
    r.np_FirstFlaggedTrack = tracks;
    r.np_Name = name;
    r.np_Directory = Settings.VipDirectory;
    r.np_Kind = PK_VIP;
    r.np_ShowWindow = 1;
    r.np_SampleRate = rate;
    r.np_Template = templateNumber;
    r.np_Tempo = kStartTempo;
    r.np_PPQ = kStartPPQ;
    return ProjektViews().CreateProjektWindow(&r);
}

// One display section, not saved, the first track(s) armed, the section marks and views reset.
void FinishNewVip(ProjektInfo* vip)
{
    vip->pi_Displays = 1;
    vip->pi_ActiveDisplay = 0;
    vip->pi_Saved = 0;
    SetNewVipTrackFlags(vip);
    MarkActiveDisplaySection(vip);
    ResetViewRanges(vip);
    // The window was drawn when it was made, before the armed switch and the views were set.
    ProjektViews().ProjektChanged(vip);
}

void ArmTrack(SampleInfo* track)
{
    // Callers pass the result of GetProjektSample unchecked, so a missing track ends here.
    if (!track)
        return;
    // The flag goes in first, as PressSwitchesOfFlags gets only the track and can learn of the
    // arming from nothing else.
    track->si_TrackFlags |= kTrackArmed;
    PressSwitchesOfFlags(track);
}

// A run of devices with names of equal length is taken as one card with several outputs (or
// inputs): the first device of the run and its length, or {-1, 0} when there is none.
struct DeviceRun {
    int32_t first = -1;
    int32_t count = 0;
};

// Compares only neighbouring name lengths and stops at the end of the first run, even if a longer
// one follows. Lengths 8, 12, 12, 12, 9 give first 1 and count 3; a single device gives no run.
template <class NameOf>
DeviceRun FindDeviceRun(int32_t devices, NameOf nameOf)
{
    DeviceRun run;
    size_t previous = 0;
    for (int32_t d = 0; d < devices; ++d) {
        const size_t length = nameOf(d).size();
        if (d > 0 && length == previous) {
            if (run.first < 0) {
                // The match is noticed at the second device, so the run starts one back and
                // already counts two.
                run.first = d - 1;
                run.count = 2;
            } else {
                ++run.count;
            }
        } else if (run.first >= 0) {
            break;
        }
        previous = length;
    }
    return run;
}

std::string OutputName(int32_t d)
{
    // Zeroed, so that a query that fills in nothing still yields a terminated name.
    WAVEOUTCAPS caps{};
    waveOutGetDevCaps(uint32_t(d), &caps);
    return caps.szPname;
}

std::string InputName(int32_t d)
{
    WAVEINCAPS caps{};
    waveInGetDevCaps(uint32_t(d), &caps);
    return caps.szPname;
}

} // namespace

std::string FreeNewVipName()
{
    // The session may have reopened a VIP saved as "NEW.VIP" in the VIP folder: a second project
    // of that name would be the same file to every save and every lookup by name.
    std::string name = "NEW.VIP";
    // Wave projects count as well as VIPs, since lookups by name cover both. With NEW.VIP and
    // NEW_2.VIP open the result is NEW_3.VIP.
    for (int n = 2; FindProjektByName(name.c_str(), LOOKUP_WAVE | LOOKUP_VIP); ++n)
        name = "NEW_" + std::to_string(n) + ".VIP";
    return name;
}

ProjektInfo* CreateNewVIP(int32_t templateNumber)
{
    const VipTemplate* t = GetVipTemplate(templateNumber);
    const std::string name = FreeNewVipName();
    // An unknown template gives a VIP of no tracks rather than a failure here.
    ProjektInfo* vip = CreateVipProjekt(templateNumber, t ? t->vt_Tracks : 0, kStartLength, kStartRate, name.c_str());
    if (!vip)
        return nullptr;
    FinishNewVip(vip);
    // As the new VIP of the dialog: without a first snapshot the user's first change in the
    // start-up VIP (a fader, an object) could not be undone.
    CreateUndoProjekt(vip, IdsNewVipUndo);
    return vip;
}

void SetNewVipTrackFlags(ProjektInfo* vip)
{
    if (!vip || vip->pi_Kind != PK_VIP)
        return;
    ArmTrack(GetProjektSample(vip, 0));
    if ((Settings.NewVipFlags & NVF_MONO_TAKES) && vip->pi_Mode >= 2)
        ArmTrack(GetProjektSample(vip, 1));
}

// Deals the tracks out over the devices of one card and, for mono takes, makes left and right
// channels of track pairs. Outputs and inputs are searched separately, so one can be set up while
// the other finds no run and keeps its values.
void SetupNewVipDevices(ProjektInfo* vip)
{
    if (!vip || vip->pi_Kind != PK_VIP)
        return;
    const int32_t flags = Settings.NewVipFlags;
    const bool monoTakes = flags & NVF_MONO_TAKES;
    if (flags & NVF_MULTI_CARD) {
        const DeviceRun out = FindDeviceRun(int32_t(waveOutGetNumDevs()), OutputName);
        if (out.first >= 0) {
            int32_t c = out.first;
            for (SampleInfo* track : ListItems<SampleInfo>(vip->pi_Samples)) {
                // The remainder wraps round within the run: with first 1 and count 3, a counter
                // going 1, 2, 3, 4 gives devices 1, 2, 3, 1.
                track->si_OutputDevice = out.first + (c - out.first) % out.count;
                if (track->si_Flags & MEM_RIGHT)
                    ++c;
                // With mono takes the counter moves on after an odd si_LabelIndex, so labels 0 and
                // 1 share a device and 2 and 3 take the next.
                if (monoTakes ? (track->si_LabelIndex & 1) : (track->si_Flags & MEM_STEREO))
                    ++c;
            }
            // As the pressed "Multi Card Mode" switch: the tracks bypass the master section.
            vip->pi_OutputCount = 2;
            vip->pi_OutputMode = 2;
            vip->pi_MultiCardSwitch.wb_State |= 1;
            if (vip->pi_MixMaster)
                vip->pi_MixMaster->mm_Flags =
                    (vip->pi_MixMaster->mm_Flags & ~uint32_t(MM_AUX1_ON | MM_AUX2_ON)) | MM_BYPASS_MASTER;
        }
        const DeviceRun in = FindDeviceRun(int32_t(waveInGetNumDevs()), InputName);
        if (in.first >= 0) {
            int32_t c = in.first;
            for (SampleInfo* track : ListItems<SampleInfo>(vip->pi_Samples)) {
                track->si_RecordDevice = in.first + (c - in.first) % in.count;
                if (monoTakes ? (track->si_LabelIndex & 1) : (track->si_Flags & MEM_STEREO))
                    ++c;
                if (monoTakes)
                    track->si_RecordInput = (track->si_LabelIndex & 1) ? 2 : 1;
            }
        }
    }
    // Also done without several cards: even labels go hard left on input 1, odd ones hard right on
    // input 2.
    if (monoTakes) {
        for (SampleInfo* track : ListItems<SampleInfo>(vip->pi_Samples)) {
            const bool right = track->si_LabelIndex & 1;
            track->si_Pan = right ? 32767 : -32768;
            track->si_RecordInput = right ? 2 : 1;
        }
    }
    // With more than one output the mixer lays itself out without its master section.
    ShowMixerMasterSection(vip);
}

void ApplyNewVipFlags(ProjektInfo* vip)
{
    if (!vip || vip->pi_Kind != PK_VIP)
        return;
    const int32_t flags = Settings.NewVipFlags;
    // The switches are cleared as well as set, so the outcome does not hang on what the project
    // held before. pi_GridMode is the exception and stays when snapping is off.
    vip->pi_GridShown = (flags & NVF_GRID) ? 1 : 0;
    vip->pi_ProjektFlags = (flags & NVF_MONO_OUTPUT) ? vip->pi_ProjektFlags | PF_MONO_OUTPUT
                                                     : vip->pi_ProjektFlags & ~uint32_t(PF_MONO_OUTPUT);
    vip->pi_VerticalLock = (flags & NVF_VERTICAL_LOCK) ? 1 : 0;
    if (flags & NVF_SNAP_OBJECTS) {
        vip->pi_GridOn = 1;
        vip->pi_GridMode = 1;
    } else {
        vip->pi_GridOn = 0;
    }
    vip->pi_ProjektFlags = (flags & NVF_FIX_OBJECTS) ? vip->pi_ProjektFlags | kVipFixedObjects
                                                     : vip->pi_ProjektFlags & ~kVipFixedObjects;
    // The bit changes place: 0x4000 in the settings becomes 0x1000 in the project, while 0x1000 in
    // the settings means several cards.
    vip->pi_ProjektFlags = (flags & NVF_FLAG_1000) ? vip->pi_ProjektFlags | kVipFlag1000
                                                   : vip->pi_ProjektFlags & ~kVipFlag1000;
    const int32_t unit = NewVipUnitChoice(flags);
    // Choices 0 to 5 become units 1 to 6, and no bit gives 7. Bit 0x8 is choice 3, so unit 4.
    vip->pi_TimeUnit = unit >= 0 ? unit + 1 : 7;
    SetupNewVipDevices(vip);
    ViewWindow().PlaceVipWindow(vip);
}

int32_t NewVipTemplateForChoice(int32_t trackChoice)
{
    switch (trackChoice) {
    case 0:
        return 4;
    case 1:
        return 5;
    case 2:
        return 6;
    case 3:
        return 7;
    case 4:
        // MakeNewVipFromChoice tests for this number to take the count from otherTracks instead of
        // the template.
        return 9;
    default:
        return 0;
    }
}

int32_t NewVipRateForChoice(int32_t rateChoice)
{
    static constexpr int32_t kRates[] = {22050, 32000, 44100, 48000, 88200, 96000};
    return rateChoice >= 0 && rateChoice < 6 ? kRates[rateChoice] : 44100;
}

int32_t NewVipLengthForChoice(int32_t lengthChoice, int32_t rate)
{
    switch (lengthChoice) {
    case 0:
        return rate * 60;
    case 1:
        return rate * 600;
    case 2:
        // The largest product, 96000 * 3600 = 345600000, still fits in 32 bits.
        return rate * 3600;
    default:
        return kStartLength;
    }
}

const char* NewVipDefaultName(int32_t templateNumber)
{
    return IsStereoTemplate(templateNumber) ? "NEW.VIP" : "NEW_LR.VIP";
}

int32_t NewVipUnitBit(int32_t unitChoice)
{
    return unitChoice >= 0 && unitChoice < 6 ? 1 << unitChoice : 0;
}

int32_t NewVipUnitChoice(int32_t flags)
{
    // The lowest set bit wins: 0x28 gives 3, not 5.
    for (int32_t i = 0; i < 6; ++i)
        if (flags & (1 << i))
            return i;
    return -1;
}

ProjektInfo* MakeNewVipFromChoice(const NewVipChoice& choice)
{
    const int32_t templateNumber = NewVipTemplateForChoice(choice.trackChoice);
    int32_t tracks;
    if (templateNumber == 9) {
        // Tested before anything is made, so a refusal leaves no project behind. A negative count
        // becomes 0 below.
        if (choice.otherTracks > kMaxNewVipTracks) {
            MsgBoxId(IdsTrackLimit, MB_OK);
            return nullptr;
        }
        tracks = choice.otherTracks < 0 ? 0 : choice.otherTracks;
    } else {
        const VipTemplate* t = GetVipTemplate(templateNumber);
        tracks = t ? t->vt_Tracks : 0;
    }
    char name[kMaxPathChars];
    // Copied because SetExtVIP edits the name in place; a longer name is cut to the buffer.
    std::snprintf(name, sizeof name, "%s", choice.name.empty() ? NewVipDefaultName(templateNumber)
                                                               : choice.name.c_str());
    SetExtVIP(name, 1);
    const int32_t rate = NewVipRateForChoice(choice.rateChoice);
    ProjektInfo* vip =
        CreateVipProjekt(templateNumber, tracks, NewVipLengthForChoice(choice.lengthChoice, rate), rate, name);
    if (!vip)
        return nullptr;
    FinishNewVip(vip);
    ApplyNewVipFlags(vip);
    CreateUndoProjekt(vip, IdsNewVipUndo);
    return vip;
}

// The row is the box number both functions below take, so the order matters, and there must be
// kObjectDefBoxes rows: missing ones would become zero bits without a label.
const ObjectDefBox kObjectDefBits[kObjectDefBoxes] = {
    {0x1, "Sample", false, false},
    {0x2, "Objekt-Name", false, false},
    {0x4, "Projekt-Name", false, false},
    {0x8, "Gruppennummer", false, false},
    {0x10, "Hintergrund", false, false},
    {0x20, "Halbiert", false, false},
    {0x40, "Schalter/Regler", false, false},
    {0x80, "Vertikal", false, true},
    {0x200, "Peakmeter", false, false},
    {0x400, "Maus ändern", false, false},
    {0x800, "Neuer Objektmodus", false, false},
    {0x1000, "Rahmen", false, false},
    {0x2000, "Stereo in 2 ", false, false},
    {0x4000, "Objekt-Eigensch.", true, false},
    {0x8000, "VIP-Kanten-Scroll.", true, false},
};

bool ObjectDefBoxChecked(uint32_t word, int box)
{
    if (box < 0 || box >= kObjectDefBoxes)
        return false;
    const bool set = word & kObjectDefBits[box].bit;
    // With word 0x4001 box 0 is checked and box 13 is not, as its bit counts the other way round.
    return kObjectDefBits[box].setWhenUnchecked ? !set : set;
}

uint32_t ObjectDefWithBox(uint32_t word, int box, bool checked)
{
    if (box < 0 || box >= kObjectDefBoxes)
        return word;
    // The inverse of ObjectDefBoxChecked: unchecking box 13 in 0x1 gives 0x4001, checking it again
    // 0x1.
    const bool set = kObjectDefBits[box].setWhenUnchecked ? !checked : checked;
    return set ? word | kObjectDefBits[box].bit : word & ~kObjectDefBits[box].bit;
}
