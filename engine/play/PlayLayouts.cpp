/*
 * Picks the output units a play runs on and brings them up in order. SelectPlayMode sets
 * PlayLayout from the project, and the device tests, GetActiveAOU and StartUnitsPerTrack read it
 * afterwards, so it has to run first. The AUX tests take their flags and bus chains from
 * CurrentMixMaster, and the devices from Settings. OpenUnitsPerTrack or PrepareAuxPlay then marks
 * a master, opens the units and preloads them, and StartUnitsPerTrack starts the same set.
 */
#include "engine/play/PlayLayouts.h"

#include <algorithm>

#include "engine/mix/MixRecords.h"
#include "engine/play/OutputUnits.h"
#include "engine/play/PlayControl.h"
#include "engine/play/Units.h"
#include "store/Settings.h"
#include "store/Messages.h"
#include "store/Projekt.h"
#include "store/SystemBase.h"

int32_t PlayLayout = LAYOUT_SINGLE;

namespace {
uint32_t MasterFlags()
{
    // Without a mixer master no flag reads as set, so the tests for AUX on and for own devices
    // fail.
    return CurrentMixMaster ? CurrentMixMaster->mm_Flags : 0;
}
bool BusHasChain(int which)
{
    if (!CurrentMixMaster)
        return false;
    return (which == 1 ? CurrentMixMaster->mm_BusChain1 : CurrentMixMaster->mm_BusChain2) != nullptr;
}
} // namespace

int32_t OutputDeviceCount()
{
    const int32_t n = SysBase ? SysBase->sb_WaveOutDevs : 0;
    // Two table entries stay free for the virtual units n and n+1, however many devices there are.
    return std::clamp(n, 0, AOUCount - 2);
}

int32_t ProjektOutputRouting(const ProjektInfo* project)
{
    return project ? project->pi_OutputCount : 1;
}

void SelectPlayMode(ProjektInfo* project)
{
    if (!project)
        return;
    // Only a VIP can use more than one unit. For a VIP, routing is looked at before the mixer, so
    // per-track routing wins over AUX sends.
    if (project->pi_Kind != PK_VIP) {
        PlayLayout = LAYOUT_SINGLE;
        return;
    }
    if (ProjektOutputRouting(project) != 1) {
        PlayLayout = LAYOUT_PER_TRACK;
        return;
    }
    const MixMaster* own = project->pi_MixMaster;
    if (own && ((own->mm_Flags & (MM_AUX1_ON | MM_AUX2_ON)) || own->mm_BusChain1 || own->mm_BusChain2))
        PlayLayout = LAYOUT_AUX;
    else
        PlayLayout = LAYOUT_SINGLE;
}

int ProjectUsesDevice(ProjektInfo* project, int32_t device)
{
    if (!project)
        return 0;
    // Routing 2 asks the tracks themselves. Otherwise one device carries the whole mix: the
    // PlayDevice setting in the AUX layout, else entry 0.
    if (ProjektOutputRouting(project) == 2) {
        for (SampleInfo* track : ListItems<SampleInfo>(project->pi_Samples))
            if (track->si_OutputDevice == device)
                return 1;
    } else if (PlayLayout == LAYOUT_AUX ? device == Settings.PlayDevice : device == 0) {
        return 1;
    }
    // A device of a switched-on AUX counts as used even when no track is routed to it.
    const uint32_t f = MasterFlags();
    if ((device == Settings.AuxDevice1 && (f & MM_AUX1_ON)) ||
        (device == Settings.AuxDevice2 && (f & MM_AUX2_ON)))
        return 1;
    return 0;
}

// Gives 1, 2 or 0 for no send. A send with its own device needs its on flag; a virtual one needs a
// chain on its bus instead. With 3 devices, index 3 is virtual AUX 1 and index 4 is virtual AUX 2.
// AUX 1 is tested first and wins a device set for both.
int AuxSendOfDevice(int32_t device)
{
    const uint32_t f = MasterFlags();
    const int32_t n = OutputDeviceCount();
    if (((f & MM_AUX1_ON) && (f & MM_AUX1_OWNDEVICE) && device == Settings.AuxDevice1) ||
        (BusHasChain(1) && !(f & MM_AUX1_OWNDEVICE) && device == n))
        return 1;
    if (((f & MM_AUX2_ON) && (f & MM_AUX2_OWNDEVICE) && device == Settings.AuxDevice2) ||
        (BusHasChain(2) && !(f & MM_AUX2_OWNDEVICE) && device == n + 1))
        return 2;
    return 0;
}

int DeviceInUse(int32_t device)
{
    return device == Settings.PlayDevice || AuxSendOfDevice(device) > 0 ? 1 : 0;
}

int IsVirtualAuxDevice(int32_t device)
{
    const uint32_t f = MasterFlags();
    const int32_t n = OutputDeviceCount();
    return (!(f & MM_AUX1_OWNDEVICE) && device == n && BusHasChain(1)) ||
                   (!(f & MM_AUX2_OWNDEVICE) && device == n + 1 && BusHasChain(2))
               ? 1
               : 0;
}

int IsVirtualAuxUnit(const PU* unit)
{
    return unit && unit->pu_Device >= 0 ? IsVirtualAuxDevice(unit->pu_Device) : 0;
}

PU* GetAuxAOU(int which)
{
    const uint32_t f = MasterFlags();
    const int32_t n = OutputDeviceCount();
    // The index may come straight from a setting, so one outside the table gives null instead of a
    // stray pointer.
    auto unitOf = [](int32_t index) -> PU* {
        return index >= 0 && index < AOUCount ? &AOUTable[index] : nullptr;
    };
    // Here AUX 2 is number 1, while BusHasChain counts the buses from 1.
    if (which == 1) {
        if (f & MM_AUX2_OWNDEVICE)
            return unitOf(Settings.AuxDevice2);
        return BusHasChain(2) ? unitOf(n + 1) : nullptr;
    }
    if (f & MM_AUX1_OWNDEVICE)
        return unitOf(Settings.AuxDevice1);
    return BusHasChain(1) ? unitOf(n) : nullptr;
}

PU* GetActiveAOU(ProjektInfo* project)
{
    if (!project)
        return nullptr;
    if (PlayLayout == LAYOUT_SINGLE)
        return &AOUTable[0];
    const int32_t n = OutputDeviceCount();
    // Searches the real devices only; the virtual units above n are never returned as master.
    for (int32_t i = 0; i < n; ++i)
        if (AOUTable[i].pu_Master)
            return &AOUTable[i];
    return nullptr;
}

int TrackPlaysOnUnit(ProjektInfo* project, SampleInfo* track, int32_t device)
{
    return ProjektOutputRouting(project) == 1 || (track && track->si_OutputDevice == device) ? 1 : 0;
}

namespace {

int32_t UnitsInUse()
{
    return std::min(OutputDeviceCount() + 2, AOUCount);
}

// A layout whose preparation failed leaves no unit open behind it.
int CloseOpened(const bool* opened)
{
    for (int32_t i = 0; i < UnitsInUse(); ++i)
        if (opened[i])
            CloseAOU(&AOUTable[i]);
    return 0;
}

} // namespace

int OpenUnitsPerTrack(ProjektInfo* project)
{
    bool opened[AOUCount] = {};
    bool used[AOUCount] = {};
    bool master = false;
    // Marks of an earlier play must go, or GetActiveAOU could find a stale master.
    for (PU& u : AOUTable)
        u.pu_Master = 0;
    for (int32_t i = 0; i < UnitsInUse(); ++i) {
        if (!ProjectUsesDevice(project, i))
            continue;
        used[i] = true;
        PU* unit = &AOUTable[i];
        if (!master) {
            unit->pu_Master = 1;
            master = true;
        }
        unit->pu_Cursor = -1;
        unit->pu_CursorDrawn = -1;
        if (!OpenAOUForProject(unit, project, i, MainDriverWindow))
            return CloseOpened(opened);
        // Set only after a successful open, so CloseOpened passes over the unit that failed.
        opened[i] = true;
    }
    // Preloading waits until the last unit is open, so a device that fails to open stops the play
    // before a buffer is filled.
    for (int32_t i = 0; i < UnitsInUse(); ++i)
        if (used[i] && !PreLoadAOU(&AOUTable[i]))
            return CloseOpened(opened);
    return master ? 1 : 0;
}

void StartUnitsPerTrack(ProjektInfo* project)
{
    // The test must match the one used for opening: DeviceInUse for PrepareAuxPlay,
    // ProjectUsesDevice for OpenUnitsPerTrack.
    for (int32_t i = 0; i < UnitsInUse(); ++i)
        if (PlayLayout == LAYOUT_AUX ? DeviceInUse(i) : ProjectUsesDevice(project, i))
            StartAOU(&AOUTable[i]);
}

int PrepareAuxPlay(ProjektInfo* project)
{
    const uint32_t f = MasterFlags();
    // One unit cannot be both master and AUX send. The check comes before the first open, so a
    // refusal has nothing to close.
    if ((Settings.PlayDevice == Settings.AuxDevice1 && (f & MM_AUX1_ON) && (f & MM_AUX1_OWNDEVICE)) ||
        (Settings.PlayDevice == Settings.AuxDevice2 && (f & MM_AUX2_ON) && (f & MM_AUX2_OWNDEVICE))) {
        MsgBoxId(IdsAuxDeviceClash, 0);
        return 0;
    }
    bool opened[AOUCount] = {};
    bool master = false;
    for (PU& u : AOUTable)
        u.pu_Master = 0;
    for (int32_t i = 0; i < UnitsInUse(); ++i) {
        if (!DeviceInUse(i))
            continue;
        PU* unit = &AOUTable[i];
        // The master is the first unit without a send. With PlayDevice 1 and AUX 1 on its own
        // device 0, unit 0 opens first but unit 1 becomes master.
        if (!master && !AuxSendOfDevice(i)) {
            unit->pu_Master = 1;
            master = true;
        }
        unit->pu_Cursor = -1;
        unit->pu_CursorDrawn = -1;
        if (!OpenAOUForProject(unit, project, i, MainDriverWindow))
            return CloseOpened(opened);
        opened[i] = true;
    }
    // Pass 0 takes the units whose send is 0, pass 1 those with an AUX send.
    for (int pass = 0; pass < 2; ++pass)
        for (int32_t i = 0; i < UnitsInUse(); ++i)
            if (opened[i] && (AuxSendOfDevice(i) != 0) == (pass == 1) && !PreLoadAOU(&AOUTable[i]))
                return CloseOpened(opened);
    return 1;
}
