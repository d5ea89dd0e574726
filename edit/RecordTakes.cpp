/*
 * Turns a finished or punched-out recording into named takes: a marker and a range in each target
 * wave project and, with the VIP option on, objects on the VIP's tracks. CreateRecordFiles comes
 * first: it checks or creates the targets, sets the start position and saves the lengths to go
 * back to. MakeTakes inserts a take at a punch-out, and FinishRecording either restores the saved
 * lengths or closes the files and places the take, unless the punch-out already did. Both share
 * the path through TakeRange, CutObjectsForTake and InsertTake, in that order, because the
 * insertion places the range that TakeRange made current. The record unit (RU) carries the state
 * between the calls, while the global Settings flags choose the branches and are read again at
 * each step.
 */
#include "edit/RecordTakes.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>

#include "edit/EditHooks.h"
#include "edit/ObjectOps.h"
#include "edit/ObjectPlacement.h"
#include "edit/TrackObjects.h"
#include "edit/WriteChecks.h"
#include "engine/EngineState.h"
#include "engine/record/InputUnits.h"
#include "engine/record/RecordWrite.h"
#include "engine/play/Units.h"
#include "store/ChangeMarks.h"
#include "store/Export.h"
#include "store/Internal.h"
#include "store/Lists.h"
#include "store/MediaLink.h"
#include "store/Messages.h"
#include "platform/StringTable.h"
#include "store/Overview.h"
#include "store/PlayList.h"
#include "store/Projekt.h"
#include "store/ProjektOps.h"
#include "store/ProjektViews.h"
#include "store/RecordCopy.h"
#include "store/ChannelFiles.h"
#include "store/SampleBlocks.h"
#include "store/SampleFile.h"
#include "store/SampleFileNames.h"
#include "store/SampleInfo.h"
#include "store/Settings.h"
#include "store/SystemBase.h"
#include "store/TrackView.h"
#include "store/VipChunks.h"

// Name for the VIP that CreateRecordVip makes; while it is empty, that function uses "NEW.VIP"
// instead.
char RecordVipName[kMaxPathChars] = "NEW.VIP";

namespace {

// One shade counter per track index 0 to 15; NextTakeShade clamps, so every index from 16 up
// shares the last counter.
constexpr int32_t ShadeTracks = 17;
int32_t gShades[ShadeTracks] = {};
// Tested in the VIP's pi_ProjektFlags by InsertTake, which then inserts the take as a locked
// object.
constexpr uint32_t VipLocksNewObjects = 0x80;
// Object flags, not project flags: TrimStart sets this one with the fade-in it gives, and sets or
// clears the two curve bits below from the crossfade settings.
constexpr uint32_t AutoXfadeFlag = 0x100;
constexpr uint32_t XfadeInCurveFlag = 0x2000000;
constexpr uint32_t XfadeOutCurveFlag = 0x4000000;

// Follows the recording setting, not a target's format; CheckExistingTarget compares the two, and
// there a 32-bit target counts as fitting too.
bool Deep()
{
    return (Settings.Flags & RECFLAG_24BIT) != 0;
}

// Crossfade length in samples, from a time in milliseconds: 44100 Hz and 10 ms give 441. Zero
// means no crossfade at all, and the callers then cut at the exact take edges.
int32_t CrossfadeOf(const RU* unit)
{
    const ProjektInfo* vip = unit->ru_Vip;
    if (!(Settings.Flags & RECFLAG_VIP_OBJECTS) || !vip || !vip->pi_AutoFades)
        return 0;
    return static_cast<int32_t>(vip->pi_SampleRate * Settings.CrossFadeTime * 0.001);
}

bool PunchMode()
{
    return (Settings.Flags & RECFLAG_PUNCH_IN) != 0;
}

// GetTakeNumber reads this form back, so a change to the prefix here needs the same change there,
// or the numbering starts again at 1.
void TakeName(const RU* unit, char* out, size_t size)
{
    std::snprintf(out, size, "Take%ld", static_cast<long>(unit->ru_Take));
}

// Both targets and the VIP share one number, so that the parts of a stereo or two-target take can
// be matched by name. With Take3 as the highest in a target and Take5 in the VIP, the next is 6.
int32_t NextTakeNumber(RU* unit)
{
    int32_t highest = 0;
    for (int t = 0; t < 2; ++t)
        if (unit->ru_TargetOn[t] && unit->ru_Target[t])
            highest = std::max(highest, HighestTakeNumber(unit->ru_Target[t]));
    if ((Settings.Flags & RECFLAG_VIP_OBJECTS) && unit->ru_Vip)
        highest = std::max(highest, HighestTakeNumber(unit->ru_Vip));
    return highest + 1;
}

// A marker has no extent, so both edges get the same position.
void Marker(ProjektInfo* project, int32_t position, const char* name)
{
    RangeEntryDesc d{};
    d.rd_Left = position;
    d.rd_Right = position;
    d.rd_Name = name;
    NewCursorEntry(project, &d);
}

// The take range of target t from left to right; it becomes the project's current range, which
// the clip insertion then places.
PlayListEntry* TakeRange(RU* unit, int t, int32_t left, int32_t right, const char* name, int32_t c)
{
    ProjektInfo* p = unit->ru_Target[t];
    RangeEntryDesc d{};
    d.rd_Left = left;
    d.rd_Right = right;
    d.rd_Bottom = 0;
    // The value band of a take covers all its channels, counted from 0: a stereo take gets 0 to 1.
    d.rd_Top = RecordChannels(unit->ru_Sample[t]) - 1;
    d.rd_Name = name;
    PlayListEntry* range = NewRangeEntry(p, &d);
    if (!range)
        return nullptr;
    // RANGE_TAKE is what RemoveStaleTakeRanges looks for, so ranges made without a VIP are left
    // alone by it. The original track, time and position let the range be matched with the place
    // it was recorded for.
    if ((Settings.Flags & RECFLAG_VIP_OBJECTS) && unit->ru_Vip) {
        range->pl_Flags |= RANGE_TAKE;
        range->pl_OrigTrack = unit->ru_Track[t];
        range->pl_KeptWord = static_cast<int32_t>(std::time(nullptr));
        range->pl_OrigPos = unit->ru_StartPos - c / 2;
    }
    // InsertTake depends on this: the clip insertion takes the source stretch from the project's
    // current range.
    p->pi_CurrentRange = range;
    // FinishRecording reads these edges back for cutting and for the take's length. They stay at
    // the -1 set by CreateRecordFiles when no range could be made.
    unit->ru_Takes[t][0] = left;
    unit->ru_Takes[t][1] = right;
    unit->ru_Takes[t][2] = 0;
    unit->ru_Takes[t][3] = d.rd_Top;
    return range;
}

// Inserts target t as an object at position on its track: the target is the current wave
// project for the clip insertion, which places its current range.
PlayListEntry* InsertTake(RU* unit, int t, int32_t position, uint32_t foreColour)
{
    ProjektInfo* vip = unit->ru_Vip;
    // The active project is swapped only for the insertion and put back right after it, whether or
    // not an object came back, so the user's active project does not change.
    ProjektInfo* before = SysBase->sb_ActiveProjekt;
    SysBase->sb_ActiveProjekt = unit->ru_Target[t];
    const uint32_t flags = (vip->pi_ProjektFlags & VipLocksNewObjects) ? static_cast<uint32_t>(OBJ_LOCKED) : 0u;
    PlayListEntry* o = InsertClipIntoVIP(vip, position, unit->ru_Track[t], TakeObjectColour,
                                         static_cast<int32_t>(foreColour), flags, nullptr, 1);
    SysBase->sb_ActiveProjekt = before;
    if (o) {
        // The same three fields TakeRange fills in the range, here with the position at which the
        // object was really inserted.
        o->pl_OrigTrack = unit->ru_Track[t];
        o->pl_KeptWord = static_cast<int32_t>(std::time(nullptr));
        o->pl_OrigPos = position;
    }
    return o;
}

// Moves the object's start to `to` (its source and original position with it); with a
// crossfade the object gets an automatic crossfade's fade-in.
void TrimStart(PlayListEntry* o, int32_t to, int32_t c)
{
    // Start and source start move by the same amount, so the audio that remains stays at its place
    // in time. An object at 1000 with source start 200, moved to 1500, gets source start 700. The
    // shift is negative when `to` lies before the start, and the object then grows to the left.
    const int32_t shift = to - o->pl_Start;
    o->pl_SrcStart += shift;
    ShiftOriginalPosition(o, shift);
    o->pl_Start = to;
    // With c at 0 the object keeps its own fade-in and its crossfade flags.
    if (c > 0) {
        o->pl_FadeIn = c;
        o->pl_XfadeWord = 0;
        o->pl_Flags |= AutoXfadeFlag;
        o->pl_Flags = (Settings.CrossFadeInFlags & 1) ? (o->pl_Flags | XfadeInCurveFlag) : (o->pl_Flags & ~XfadeInCurveFlag);
        o->pl_Flags = (Settings.CrossFadeOutFlags & 1) ? (o->pl_Flags | XfadeOutCurveFlag) : (o->pl_Flags & ~XfadeOutCurveFlag);
    }
    // Needed with c at 0 too, since the object's length has changed under its existing fades.
    CutObjectFades(o);
}

// Picks the message by what differs, with a channel difference winning over a storage one. The
// answer to the question is not used: CheckExistingTarget refuses the target whichever button is
// pressed.
void ReportModeMismatch(ProjektInfo* p, uint32_t diff, bool fromDialog)
{
    const uint32_t channelBits = fromDialog ? 0x2C0 : 0xC0;
    if (diff & (channelBits | 0x3)) {
        char text[600];
        const int id = (diff & channelBits) ? IdsModeMismatchChannels : IdsModeMismatchStorage;
        std::snprintf(text, sizeof text, GetStringById(id), ProjektWavName(p).c_str());
        AskUserText(text, IdsNewProjektButton, IdsAbbruch2);
    } else if (diff & MEM_WAVEHEADER) {
        MsgBoxText("Warnung Modus geändert, anderes Wave");
    } else {
        MsgBoxText("Modus geändert, unbekannt");
    }
}

// Each failing check tells the user and returns before the project is marked, except the first,
// which leaves any message to CheckProjektWritable. The mark set at the end is what makes the
// second target's check fail when both targets name the same project.
bool CheckExistingTarget(RU* unit, ProjektInfo* p)
{
    if (!CheckProjektWritable(p))
        return false;
    if (p->pi_ProjektFlags & PF_RECORDTARGET) {
        MsgBoxId(IdsRecordTargetTwice, MB_OK);
        return false;
    }
    const SampleInfo* s = ListFirst<SampleInfo>(&p->pi_Samples);
    // A project without a sample record is treated as 16-bit, so it is refused for a 24-bit
    // recording.
    const int32_t bits = s ? s->si_Bits : 16;
    if (Deep() && bits != 24 && bits != 32) {
        MsgBoxId(IdsTargetNot24Bit, MB_OK);
        return false;
    }
    if (!Deep() && bits >= 24) {
        MsgBoxId(IdsTargetNot16Bit, MB_OK);
        return false;
    }
    // The exclusive or leaves just the mode bits in which project and recording differ; the mono
    // bit is masked out, so a difference in it alone does not refuse the target.
    const uint32_t diff = (p->pi_StorageFlags ^ unit->ru_Flags) & ~static_cast<uint32_t>(MEM_MONO);
    if (diff) {
        ReportModeMismatch(p, diff, unit->ru_Unit == 0);
        return false;
    }
    p->pi_ProjektFlags |= PF_RECORDTARGET;
    return true;
}

// Whether a file of the project's name, or a channel file of it, is in the folder already.
bool NameTaken(const std::filesystem::path& folder, const std::string& stem, const std::string& ext)
{
    // The error code overloads keep a failed lookup from throwing out of the record start.
    std::error_code ignored;
    if (std::filesystem::exists(folder / (stem + ext), ignored))
        return true;
    // These are tried whatever the wanted extension is, since a project and its sample files share
    // the stem: an existing Bass.wav makes Bass.HDP taken.
    for (const char* other : {".WAV", ".wav", ".H0", ".h0", ".R0", ".r0"})
        if (std::filesystem::exists(folder / (stem + other), ignored))
            return true;
    return false;
}

// A new record project's name made free (RecordNameTaken).
void MakeNameFree(const char* folder, char* name, size_t size)
{
    // Changes `name` in place and only when it is taken. The extension is split at the last dot so
    // that the number goes before it.
    const std::filesystem::path dir(folder);
    const std::string full(name);
    const size_t dot = full.rfind('.');
    const std::string stem = dot == std::string::npos ? full : full.substr(0, dot);
    const std::string ext = dot == std::string::npos ? std::string() : full.substr(dot);
    if (!NameTaken(dir, stem, ext))
        return;
    // Counting starts at 2, the existing file being the first: Track1.HDP becomes Track1_2.HDP,
    // then Track1_3.HDP.
    for (int n = 2; n < 10000; ++n) {
        const std::string candidate = stem + "_" + std::to_string(n);
        if (!NameTaken(dir, candidate, ext)) {
            std::snprintf(name, size, "%s%s", candidate.c_str(), ext.c_str());
            return;
        }
    }
}

// Makes the wave project for target t and marks it as a record target, or returns null after a
// message. `project` is the one the recording was started from and may be null.
ProjektInfo* CreateTarget(RU* unit, int t, ProjektInfo* project)
{
    char name[kMaxPathChars];
    std::snprintf(name, sizeof name, "%s", unit->ru_FileName[t]);
    // A file name given by the user wins; only an empty one is derived from the VIP's track.
    if (IsVip(project) && (Settings.Flags & RECFLAG_VIP_OBJECTS) && !name[0])
        MakeTrackRecordName(project, name, unit->ru_Track[t], unit->ru_Flags, (unit->ru_Flags & MEM_STEREO) != 0);
    const char* folder = (unit->ru_Flags & MEM_HD) ? Settings.HDDirectory : Settings.RamDirectory;
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
    // Must come before the request is filled and the take's paths are built, as all of them use
    // the final name.
    MakeNameFree(folder, name, sizeof name);
    NewProjektInfo r{};
    r.np_Kind = PK_WAVE;
    r.np_Count = 1;
    // The project starts empty and grows with the recording; FinishRecording sets the real length.
    r.np_Length = 0;
    r.np_Name = name;
    r.np_Directory = folder;
    r.np_Bits = Deep() ? 24 : unit->ru_Bits;
    r.np_SampleRate = (Settings.Flags & RECFLAG_TO_44100) ? 44100 : unit->ru_Rate;
    r.np_Flags = unit->ru_Flags;
    r.np_ShowWindow = 1;
    // The take's files are noted before they are made: a program killed before the first
    // samples reach the disk leaves a header stub under the take's name, which the next start
    // removes (a take with samples stays).
    char channelPath[kMaxPathChars] = "";
    if (unit->ru_Flags & MEM_HD) {
        char overviewPath[kMaxPathChars];
        MakeSampleFileName(folder, name, 0, channelPath, r.np_Flags, 1, "");
        MakeSubSampleFileName(folder, name, 0, overviewPath);
        NoteNewTake(channelPath, (r.np_Flags & MEM_WAVEHEADER) != 0,
                    {(std::filesystem::path(folder) / name).string(), overviewPath});
    }
    ProjektInfo* p = ProjektViews().CreateProjektWindow(&r);
    if (!p) {
        // No project came of it, so the note made above must not stay behind.
        ForgetNewTake(channelPath);
        MsgBoxId(IdsNoNewProjekt, MB_OK);
        return nullptr;
    }
    p->pi_ProjektFlags |= PF_RECORDTARGET;
    MarkActiveDisplaySection(p);
    ResetViewRanges(p);
    TimeCodeFps = 25;
    // The new window opened in front; the project the user started from goes back on top.
    if (project && project != p)
        ProjektViews().BringToTop(project);
    return p;
}

// The VIP a recording without one creates for its takes: one track per target channel (two for
// a single mono target, so a second recording in stereo fits), at the recording's rate.
ProjektInfo* CreateRecordVip(RU* unit)
{
    const bool oneStereoTarget = unit->ru_Targets == 1 && (unit->ru_Flags & MEM_STEREO);
    // One stereo target gives 1 track, one mono target 2, and two targets 2. The lower bound keeps
    // the count at 1 or more.
    const int32_t tracks = unit->ru_Targets == 1 && !oneStereoTarget ? 2 : std::max<int32_t>(unit->ru_Targets, 1);
    std::error_code ignored;
    std::filesystem::create_directories(Settings.VipDirectory, ignored);
    char name[kMaxPathChars];
    std::snprintf(name, sizeof name, "%s", RecordVipName[0] ? RecordVipName : "NEW.VIP");
    NewProjektInfo r{};
    r.np_Kind = PK_VIP;
    r.np_Count = tracks;
    r.np_Length = 0;
    r.np_Bits = 16;
    r.np_Flags = MEM_RAM;
    r.np_Name = name;
    r.np_Directory = Settings.VipDirectory;
    r.np_SampleRate = (Settings.Flags & RECFLAG_TO_44100) ? 44100 : unit->ru_Rate;
    r.np_FirstFlaggedTrack = unit->ru_Targets;
    r.np_Template = 9;
    r.np_ShowWindow = 1;
    ProjektInfo* vip = ProjektViews().CreateProjektWindow(&r);
    if (!vip) {
        MsgBoxId(IdsNoNewProjekt, MB_OK);
        return nullptr;
    }
    // The first inserted take gives the VIP its own rate later.
    vip->pi_SampleRate = unit->ru_Rate;
    if (SampleInfo* first = GetProjektSample(vip, 0))
        first->si_TrackFlags |= 0x100;
    MarkActiveDisplaySection(vip);
    ResetViewRanges(vip);
    return vip;
}

// Markers are ordered by position, so with several punch-in markers the earliest counts. Without
// one, the left edge of the VIP's range is used.
int32_t PunchMarkerPos(ProjektInfo* vip)
{
    for (PlayListEntry* m : ListItems<PlayListEntry>(vip->pi_Markers))
        if (m->pl_Flags & CURSOR_PUNCHIN)
            return m->pl_Left;
    return vip->pi_RangeInfo.ri_Left;
}

} // namespace

// Splits the name just as MakeNameFree does, so a name reported free here is one that a new target
// can keep unchanged.
bool RecordNameTaken(const char* folder, const char* name)
{
    const std::string full(name);
    const size_t dot = full.rfind('.');
    return NameTaken(std::filesystem::path(folder), dot == std::string::npos ? full : full.substr(0, dot),
                     dot == std::string::npos ? std::string() : full.substr(dot));
}

// Reads the number from names such as "Take12", in upper or lower case; text after the digits is
// ignored, so "take12 b" gives 12. Any other name, and a null entry, gives 0, which never raises a
// maximum.
int32_t GetTakeNumber(const PlayListEntry* entry)
{
    if (!entry)
        return 0;
    const char* n = entry->pl_Name;
    // A name shorter than four characters differs at its terminator at the latest, so the loop
    // stops before reading past it.
    for (int i = 0; i < 4; ++i)
        if (std::tolower(static_cast<unsigned char>(n[i])) != "take"[i])
            return 0;
    return static_cast<int32_t>(std::strtol(n + 4, nullptr, 10));
}

// Looks at ranges and markers of any project and, in a VIP, at the objects of all tracks too. A
// take therefore keeps its number in use as long as one of these still carries its name.
int32_t HighestTakeNumber(ProjektInfo* project)
{
    if (!project)
        return 0;
    int32_t highest = 0;
    for (PlayListEntry* r : ListItems<PlayListEntry>(project->pi_Ranges))
        highest = std::max(highest, GetTakeNumber(r));
    for (PlayListEntry* m : ListItems<PlayListEntry>(project->pi_Markers))
        highest = std::max(highest, GetTakeNumber(m));
    if (IsVip(project))
        for (SampleInfo* track : ListItems<SampleInfo>(project->pi_Samples))
            for (PlayListEntry* o : ListItems<PlayListEntry>(track->si_Objects))
                highest = std::max(highest, GetTakeNumber(o));
    return highest;
}

uint32_t GetPaletteColor(int32_t group, int32_t shade)
{
    // Four groups of 16 shades from entry 20 on, as FinishRecording uses it: group 3 with shade 15
    // is entry 83. An index outside the 256 entries gives colour 0.
    const int index = 20 + 16 * group + shade;
    if (index < 0 || index > 255)
        return 0;
    return EditWindows().PaletteEntry(index);
}

// Returns the current shade and moves the counter on, so successive takes on a track differ in
// colour; after 16 takes the shades repeat.
int32_t NextTakeShade(int32_t track)
{
    int32_t& counter = gShades[std::clamp(track, 0, ShadeTracks - 1)];
    const int32_t shade = counter;
    counter = (counter + 1) % 16;
    return shade;
}

void ResetTakeShades()
{
    std::fill(std::begin(gShades), std::end(gShades), 0);
}

// Takes the record mark off every open project. A mark left behind would make CheckExistingTarget
// refuse that project for the next recording.
void ClearRecordTargetFlags()
{
    if (!SysBase)
        return;
    for (ProjektInfo* p : ListItems<ProjektInfo>(SysBase->sb_Projekts))
        p->pi_ProjektFlags &= ~PF_RECORDTARGET;
}

// Works by the current project length, so the length must have been set back first, as the discard
// path of FinishRecording does. With a length of 1000, a take range 1000 to 1500 goes and one from
// 400 to 999 stays.
void RemoveStaleTakeRanges()
{
    if (!SysBase)
        return;
    for (ProjektInfo* p : ListItems<ProjektInfo>(SysBase->sb_Projekts)) {
        PlayListEntry* r = ListFirst<PlayListEntry>(&p->pi_Ranges);
        bool removed = false;
        while (r) {
            // Fetched before the entry may be freed below.
            PlayListEntry* next = ListNext(r);
            if ((r->pl_Flags & RANGE_TAKE) && (r->pl_Left >= p->pi_Length || r->pl_Right >= p->pi_Length)) {
                // The current range is a weak pointer and would dangle once the entry is freed.
                if (p->pi_CurrentRange == r)
                    p->pi_CurrentRange = nullptr;
                RemoveNode(ToNode(r));
                --p->pi_RangeCount;
                FreePlayListEntry(r);
                removed = true;
            }
            r = next;
        }
        if (removed)
            ProjektViews().MarkersChanged(p);
    }
}

// Builds the file name from the track's record name or, without one, from its number counted from
// 1: index 2 gives "Track3". `out` must hold kMaxPathChars characters.
void MakeTrackRecordName(ProjektInfo* vip, char* out, int32_t track, uint32_t flags, int stereo)
{
    const SampleInfo* t = GetVipTrack(vip, track);
    char base[kMaxPathChars] = "Track";
    if (t && TrackRecordName(t)[0])
        std::snprintf(base, sizeof base, "%s", TrackRecordName(t));
    else
        std::snprintf(base, sizeof base, "Track%ld", static_cast<long>(track + 1));
    // The old extension goes first, so that the suffixes land between name and new extension.
    if (char* dot = std::strrchr(base, '.'))
        *dot = 0;
    const char* ext = (flags & MEM_HD) ? ".HDP" : ".RAP";
    // Mono adds "M" and 24-bit adds "24": "Bass" as a 24-bit mono hard-disk take becomes
    // BassM24.HDP, as a 16-bit stereo one Bass.HDP. The suffix keeps different formats of one
    // track from sharing a file name.
    const char* form = Deep() ? (stereo ? "%s24%s" : "%sM24%s") : (stereo ? "%s%s" : "%sM%s");
    std::snprintf(out, kMaxPathChars, form, base, ext);
}

int32_t CountVipObjects(ProjektInfo* project)
{
    if (!IsVip(project))
        return 0;
    int32_t n = 0;
    for (SampleInfo* track : ListItems<SampleInfo>(project->pi_Samples))
        n += track->si_ObjectCount;
    return n;
}

// Prepares everything the recording writes to; returns 0 at the first target or VIP that cannot be
// had. A target already set in the unit is checked and continued at its end, an empty slot gets a
// new project.
int CreateRecordFiles(RU* unit, ProjektInfo* project)
{
    if (!unit)
        return 0;
    unit->ru_StartPos = 0;
    for (int t = 0; t < 2; ++t) {
        if (!unit->ru_TargetOn[t])
            continue;
        // No take range yet for this target.
        unit->ru_Takes[t][0] = -1;
        if (unit->ru_Target[t]) {
            if (!CheckExistingTarget(unit, unit->ru_Target[t]))
                return 0;
        } else {
            unit->ru_Target[t] = CreateTarget(unit, t, project);
            if (!unit->ru_Target[t])
                return 0;
        }
    }
    // Set once all targets exist; FinishRecording does nothing without this bit.
    unit->ru_Status |= 2;

    if ((Settings.Flags & RECFLAG_VIP_OBJECTS) && !IsVip(project) && !unit->ru_Vip) {
        unit->ru_Vip = CreateRecordVip(unit);
        if (!unit->ru_Vip)
            return 0;
    }
    // A VIP that collects the takes of a recording made for no VIP gets the take once it is
    // kept: until then the project that the take grows in is in front, and the VIP comes to the
    // front with the take.
    if ((Settings.Flags & RECFLAG_VIP_OBJECTS) && !IsVip(project) && unit->ru_Vip)
        for (int t = 0; t < 2; ++t)
            if (unit->ru_TargetOn[t] && unit->ru_Target[t])
                ProjektViews().BringToTop(unit->ru_Target[t]);
    // The start position decides where the take lands in the VIP: the left edge of its range, or
    // one pause length for a CD VIP. In punch mode the punch-in position replaces either, and
    // ru_RecordPos keeps the range's left edge.
    if ((Settings.Flags & RECFLAG_VIP_OBJECTS) && IsVip(project)) {
        ProjektInfo* vip = project;
        unit->ru_Vip = vip;
        if (IsCDTocVip(vip))
            unit->ru_StartPos += Settings.CDPauseInSamples;
        else
            unit->ru_StartPos = vip->pi_RangeInfo.ri_Left;
        if (PunchMode()) {
            unit->ru_StartPos = PunchMarkerPos(vip);
            unit->ru_PunchIn = unit->ru_StartPos;
            unit->ru_RecordPos = vip->pi_RangeInfo.ri_Left;
        }
    }

    for (int t = 0; t < 2; ++t) {
        unit->ru_Sample[t] = nullptr;
        unit->ru_PeakSample[t] = nullptr;
        if (!unit->ru_TargetOn[t])
            continue;
        ProjektInfo* p = unit->ru_Target[t];
        SampleInfo* s = ListFirst<SampleInfo>(&p->pi_Samples);
        unit->ru_Sample[t] = s;
        unit->ru_PeakSample[t] = s ? s->si_SubSample : nullptr;
        // Recording continues behind the existing data, so the byte position starts at the
        // project's present length. Widening the first factor keeps the whole product in 64 bits.
        const int64_t bytes = int64_t(RecordTargetBytes(s, unit->ru_Flags)) * p->pi_Length * RecordChannels(s);
        unit->ru_BytesWritten[t] = bytes;
        // The overview position is the data position divided by 128, rounded down to a whole
        // multiple of 4 (24-bit) or 2. For 1000300 bytes that is 7814, which becomes 7812 or stays
        // 7814.
        unit->ru_PeakBytesWritten[t] = bytes / 128 / (Deep() ? 4 : 2) * (Deep() ? 4 : 2);
        // The saved values are never changed while recording: they are what a discarded recording
        // goes back to, and the start of a kept one outside punch mode.
        unit->ru_SavedProjektLength[t] = unit->ru_ProjektPos[t] = p->pi_Length;
        unit->ru_SavedSampleLength[t] = unit->ru_SampleLength[t] = s ? s->si_Length : 0;
    }
    return 1;
}

// Makes room for a take on n tracks from t on. `a` is the take's start in the VIP, `b` and `e` its
// edges in the source. The callers pull both edges in by half a crossfade, so that the objects
// next to the take can overlap it.
void CutObjectsForTake(ProjektInfo* vip, int32_t t, int32_t n, int32_t a, int32_t b, int32_t e)
{
    if (!vip)
        return;
    const int32_t c = vip->pi_AutoFades && (Settings.Flags & RECFLAG_VIP_OBJECTS)
                          ? static_cast<int32_t>(vip->pi_SampleRate * Settings.CrossFadeTime * 0.001)
                          : 0;
    // The take's end in the VIP: with a 1000, b 200 and e 700 it is 1500.
    const int32_t f = a + e - b;
    for (int32_t i = t; i < t + n; ++i) {
        SampleInfo* track = GetVipTrack(vip, i);
        if (!track)
            continue;
        PlayListEntry* o = ListFirst<PlayListEntry>(&track->si_Objects);
        while (o) {
            // Fetched first, because the object may be removed below.
            PlayListEntry* next = ListNext(o);
            const int32_t p = o->pl_Start;
            const int32_t q = o->pl_End;
            // With c 100, a 1000 and f 1500, an object from 0 to 3000 is split at 1000: the first
            // part is lengthened to 1050 with a fade-out of 100, the second starts at 1450 with a
            // fade-in.
            if (p < a - c) {
                if (f < q && SplitObjectAt(vip, track, o, a, 0)) {
                    // The part before the take, and the part behind it starting at the take's end.
                    PlayListEntry* second = ListNext(o);
                    if (c > 0) {
                        o->pl_SrcEnd += c / 2;
                        o->pl_End += c / 2;
                        o->pl_FadeOut = c;
                        CutObjectFades(o);
                    }
                    if (second) {
                        // The part behind the take is the rest of an old object and must not count
                        // as new.
                        second->pl_ObjFlags &= ~OBJ_NEW;
                        TrimStart(second, c > 0 ? f - c / 2 : f, c);
                        next = ListNext(second);
                    }
                }
            } else if (p >= f + c) {
                // Behind the take: unchanged.
            } else if (f + c >= q) {
                RemoveObject(track, o);
            } else {
                TrimStart(o, c > 0 ? f - c / 2 : f, c);
            }
            o = next;
        }
        ProjektViews().TrackChanged(vip, track);
    }
}

// Makes the take while the targets are still open for recording, so lengths are raised here but
// never cut back. FinishRecording sees ru_PunchState 4 and does not insert such a take a second
// time.
void MakeTakes(RU* unit)
{
    if (!unit)
        return;
    unit->ru_Take = NextTakeNumber(unit);
    const bool objects = (Settings.Flags & RECFLAG_VIP_OBJECTS) && unit->ru_Vip;
    const int32_t c = objects ? CrossfadeOf(unit) : 0;
    // Shifts the take's edges to make up for the offset set for recording during playback; without
    // playback or punch-in there is none.
    const int32_t o = (Settings.Flags & (RECFLAG_PLAY_WHILE_RECORDING | RECFLAG_PUNCH_IN)) ? Settings.RecordWhilePlayOffset : 0;
    char name[32];
    TakeName(unit, name, sizeof name);
    for (int t = 0; t < 2; ++t) {
        if (!unit->ru_TargetOn[t] || !unit->ru_Target[t])
            continue;
        ProjektInfo* p = unit->ru_Target[t];
        // Outside punch mode the take begins at the old project length, so this must be read
        // before pi_Length is raised below.
        const int32_t left = PunchMode() ? o + unit->ru_PunchInPos[t] : o + p->pi_Length;
        const int32_t right = PunchMode() ? o + unit->ru_PunchOutPos[t] : unit->ru_ProjektPos[t];
        Marker(p, left, name);
        TakeRange(unit, t, left, right, name, c);
        ProjektViews().MarkersChanged(p);
        if (objects) {
            // The take's data reaches the record only when the buffer is written: the record must
            // cover the range before an object can play it. It never ends before what is already
            // written, which would cut the overview the recording has built for it.
            SampleInfo* s = unit->ru_Sample[t];
            // The record's length counts the samples of all channels together: 1000 positions in
            // stereo need 2000.
            const int32_t need = right * RecordChannels(s);
            if (s && s->si_Length < need && (unit->ru_Flags & MEM_HD))
                SetSampleSize(s, std::max(need, unit->ru_SampleLength[t]));
            if (p->pi_Length < right)
                p->pi_Length = right;
            // Cutting comes before the insertion, or the new take would be cut as well. With start
            // 5000, take 0 to 2000 and c 100, the stretch passed is 5050 to 6950, half a crossfade
            // inside the take at both ends.
            CutObjectsForTake(unit->ru_Vip, unit->ru_Track[t], RecordChannels(s), c / 2 + unit->ru_StartPos,
                              c / 2 + left, right - c / 2);
            InsertTake(unit, t, unit->ru_StartPos, 0);
            // One undo step for the whole take, depending on ru_First.
            if (unit->ru_First)
                CreateUndoProjekt(unit->ru_Vip, IdsPunchUndo);
        }
    }
}

// Ends the recording and returns the number of targets dealt with. Clearing the status bit makes a
// second call return 0, so a take cannot be finished twice.
int FinishRecording(RU* unit, int keep)
{
    if (!unit || !(unit->ru_Status & 2))
        return 0;
    bool any = false;
    for (int t = 0; t < 2; ++t)
        any = any || (unit->ru_TargetOn[t] && unit->ru_Target[t]);
    if (!any)
        return 0;
    unit->ru_Status &= ~2;
    const int32_t c = CrossfadeOf(unit);
    ProjektInfo* vip = unit->ru_Vip;
    const bool objects = (Settings.Flags & RECFLAG_VIP_OBJECTS) && vip;
    int count = 0;

    // Discarding sets lengths back to those saved by CreateRecordFiles and takes off the record
    // mark; the stale ranges can be found only after that, since they are recognised by lying past
    // the length.
    if (!keep) {
        for (int t = 0; t < 2; ++t) {
            if (!unit->ru_TargetOn[t] || !unit->ru_Target[t])
                continue;
            ProjektInfo* p = unit->ru_Target[t];
            if (unit->ru_Sample[t])
                SetSampleSize(unit->ru_Sample[t], unit->ru_SavedSampleLength[t]);
            p->pi_Length = unit->ru_SavedProjektLength[t];
            p->pi_ProjektFlags &= ~PF_RECORDTARGET;
            // The window followed the recording past the length it is back to.
            ResetViewRanges(p);
            ProjektViews().ProjektChanged(p);
            ProjektViews().TitleChanged(p);
            ++count;
        }
        if (objects && PunchMode() && unit->ru_PunchCount > 0)
            RemoveStaleTakeRanges();
        if (vip)
            ProjektViews().BringToTop(vip);
        return count;
    }

    ++KeptTakes;
    unit->ru_Take = NextTakeNumber(unit);
    char name[32];
    TakeName(unit, name, sizeof name);
    // The media that played along stays linked to what was recorded.
    if (MediaLinkOn())
        StoreMediaLink(vip ? vip : unit->ru_Target[unit->ru_TargetOn[0] && unit->ru_Target[0] ? 0 : 1]);
    // The same offset as in MakeTakes, here applied under RECFLAG_POSITIONED.
    const int32_t o = (Settings.Flags & RECFLAG_POSITIONED) ? Settings.RecordWhilePlayOffset : 0;
    const bool takeMadeAtPunchOut = PunchMode() && unit->ru_PunchState == 4;
    // In punch mode no marker and range are added in state 4, where MakeTakes has already made
    // them, nor in state 1.
    const bool entries = !(PunchMode() && (unit->ru_PunchState == 4 || unit->ru_PunchState == 1));
    for (int t = 0; t < 2; ++t) {
        if (!unit->ru_TargetOn[t] || !unit->ru_Target[t])
            continue;
        ProjektInfo* p = unit->ru_Target[t];
        SampleInfo* s = unit->ru_Sample[t];
        const int32_t markerPos = PunchMode() ? o + unit->ru_PunchInPos[t] : o + unit->ru_SavedProjektLength[t];
        // A punch-out position can lie past what was really written, so the range ends at the
        // earlier of the two.
        const int32_t right = PunchMode() ? std::min(o + unit->ru_PunchOutPos[t], unit->ru_ProjektPos[t])
                                          : unit->ru_ProjektPos[t];
        if (entries) {
            Marker(p, markerPos, name);
            TakeRange(unit, t, markerPos, right, name, c);
            ProjektViews().MarkersChanged(p);
        }
        bool finished = false;
        if (s) {
            // The record may have been sized differently while recording; here it gets exactly the
            // samples written, before the header is finished with that length.
            SetSampleSize(s, unit->ru_SampleLength[t]);
            finished = s->si_Extension && FinishWaveHeader(s) && s->si_Length > 0;
        }
        p->pi_Length = unit->ru_ProjektPos[t];
        // A new take's project file was written with no length when the recording began: it is
        // written again with the take's before the take leaves the start-up's care, so a kill
        // later in the session does not leave it opening empty.
        const bool projektFile = (p->pi_StorageFlags & MEM_HD) && !(p->pi_ProjektFlags & PF_WAVEINPLACE);
        // The project file is saved only after a finished header, and the take is forgotten only
        // when both worked; otherwise the note stays for the next start.
        const bool written = finished && (!projektFile || SaveProjekt(p, 0));
        if (written)
            ForgetNewTake(s->si_Extension->sf_Path);
        p->pi_ProjektFlags &= ~PF_RECORDTARGET;
        MarkActiveDisplaySection(p);
        ResetViewRanges(p);
        BuildAllSubSamples(p, 0);
        // A hard-disk take's files were written as the recording ended: the project is as they
        // have it. A take in memory has no file until the user saves it.
        if (written && (p->pi_StorageFlags & MEM_HD))
            NoteSavedState(p);
        else
            MarkUnsaved(p);
        ++count;
    }

    if (objects) {
        // By default the take is appended at the VIP's end, on the first track. A CD VIP adds a
        // pause before it and keeps the take's own track.
        int32_t h = GetVipEnd(vip);
        int32_t track = 0;
        const SampleInfo* first = unit->ru_Sample[unit->ru_TargetOn[0] ? 0 : 1];
        const int32_t channels = RecordChannels(first);
        if (IsCDTocVip(vip)) {
            track = std::max(unit->ru_Track[0], 0);
            // The take goes to the recorded position instead when it was recorded during playback
            // or by punch-in, has fewer channels than pi_Mode, or the sync flag is set. Old
            // objects there are cut first, unless the punch-out did so.
            h += Settings.CDPauseInSamples;
        } else if ((Settings.Flags & (RECFLAG_PLAY_WHILE_RECORDING | RECFLAG_PUNCH_IN)) || channels < vip->pi_Mode ||
                   (Settings.SyncFlags & 0x1)) {
            h = unit->ru_StartPos;
            for (int t = 0; t < 2; ++t) {
                if (!unit->ru_TargetOn[t] || !unit->ru_Target[t])
                    continue;
                if (!takeMadeAtPunchOut)
                    CutObjectsForTake(vip, unit->ru_Track[t], RecordChannels(unit->ru_Sample[t]), h + c / 2,
                                      c / 2 + unit->ru_Takes[t][0], unit->ru_Takes[t][1] - c / 2);
                track = unit->ru_Track[t];
            }
        }
        // Taken once for the whole take, so the objects of both targets get the same colour.
        const int32_t shade = NextTakeShade(track);
        // A stereo take uses one colour group per track, mono takes one per pair: mono tracks 0
        // and 1 share group 0, tracks 2 and 3 group 1.
        const int32_t group = (unit->ru_Flags & MEM_STEREO) ? track % 4 : (track / 2) % 4;
        const uint32_t colour = GetPaletteColor(group, shade);
        int32_t length = 0;
        for (int t = 0; t < 2; ++t) {
            if (!unit->ru_TargetOn[t] || !unit->ru_Target[t])
                continue;
            length = std::max(length, unit->ru_Takes[t][1] - unit->ru_Takes[t][0]);
            // The object is in the VIP already and only needs drawing with its final data.
            if (takeMadeAtPunchOut)
                ProjektViews().TrackChanged(vip, GetVipTrack(vip, unit->ru_Track[t]));
            else
                InsertTake(unit, t, h, colour);
        }
        unit->ru_EndPos = h + length;
        // The take is also marked in the VIP itself. The range's right edge is asked for after the
        // insertion, so it includes the new object.
        if (!(Settings.Flags & (RECFLAG_PLAY_WHILE_RECORDING | RECFLAG_PUNCH_IN)) && channels >= vip->pi_Mode) {
            Marker(vip, h, name);
            RangeEntryDesc d{};
            d.rd_Left = h;
            d.rd_Right = GetVipEnd(vip);
            d.rd_Name = name;
            NewRangeEntry(vip, &d);
            ProjektViews().MarkersChanged(vip);
        }
        ++vip->pi_Changes;
        // A take made at the punch-out took its undo step then; the end of the recording changes
        // nothing more in the VIP, and a second step would make one undo leave the take in place.
        if (!takeMadeAtPunchOut)
            CreateUndoProjekt(vip, IdsRecordUndo);
        for (ProjektInfo* snap : ListItems<ProjektInfo>(vip->pi_UndoProjekts))
            snap->pi_UndoMark = 0;
        // The take lands in the VIP outside a step of input (the record dialog's stop, a buffer):
        // the VIP is compared with its file now, so its title and the window list show the mark
        // as the take appears, not first when a close compares.
        NoteMaybeChanged(vip);
        MarkStoredChanges(vip);
        ProjektViews().ShowProjektWindow(vip);
        ProjektViews().ProjektChanged(vip);
        ProjektViews().BringToTop(vip);
    }
    // Last, after the VIP has its objects: the windows are refreshed, and hard-disk targets are
    // saved with the final lengths, markers and ranges. Without a VIP the wave project itself is
    // what the user is shown.
    for (int t = 0; t < 2; ++t) {
        if (!unit->ru_TargetOn[t] || !unit->ru_Target[t])
            continue;
        ProjektInfo* p = unit->ru_Target[t];
        ProjektViews().ProjektChanged(p);
        if (!objects)
            ProjektViews().ShowProjektWindow(p);
        if (p->pi_StorageFlags & MEM_HD)
            SaveProjektByKind(p, 0, 0, 1);
    }
    return count;
}
