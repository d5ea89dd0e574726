/*
 * Creates objects on the tracks of a VIP, either from the channels of the active wave project or
 * as shifted copies of the selected objects. The insert entry points end in InsertClipIntoVIP,
 * which finds its source in SysBase->sb_ActiveProjekt and not in a parameter, so a caller with its
 * own source must set that first. It fills one record per channel, links it into the track and
 * then lengthens the VIP if an object ends beyond it. Duplicating marks its copies as new, and
 * that mark drives the final selection and the group renumbering before the undo step is taken.
 */
#include "edit/ObjectPlacement.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "store/ProjektViews.h"
#include "store/RecordCopy.h"
#include "edit/ObjectOps.h"
#include "edit/PositionUpdate.h"
#include "edit/TrackObjects.h"
#include "platform/Text.h"
#include "store/Settings.h"
#include "store/Lookup.h"
#include "store/Messages.h"
#include "store/PlayList.h"
#include "store/Projekt.h"
#include "store/SampleInfo.h"
#include "store/SampleOps.h"
#include "store/SystemBase.h"

namespace {

// An object name holds at most 29 characters of a file name.
constexpr size_t kObjectNameFromFile = 29;

// The stretch of the source that a new object plays, with its value band and name.
struct SourceStretch {
    // Source positions; right - left becomes the object's length on the timeline.
    int32_t left;
    int32_t right;
    // Half the range's own top and bottom values; they end up in pl_High and pl_Low.
    int32_t top;
    int32_t bottom;
    char name[kPlNameChars];
};

SourceStretch StretchOf(const ProjektInfo* source, const char* name)
{
    SourceStretch s{};
    // A current named range wins over both the plain range and the name passed in.
    if (const PlayListEntry* range = source->pi_CurrentRange) {
        s.left = range->pl_Left;
        s.right = range->pl_Right;
        s.top = range->pl_Top / 2;
        s.bottom = range->pl_Bottom / 2;
        CopyText(s.name, sizeof s.name, range->pl_Name);
        return s;
    }
    const RangeInfo& r = source->pi_RangeInfo;
    // The plain range may be stored with its ends swapped: 900 and 200 become 200 to 900.
    s.left = std::min(r.ri_Left, r.ri_Right);
    s.right = std::max(r.ri_Left, r.ri_Right);
    s.top = r.ri_Top / 2;
    s.bottom = r.ri_Bottom / 2;
    if (name && *name) {
        CopyText(s.name, sizeof s.name, name);
    } else {
        // The detour through this buffer cuts only a file name to 29 characters; a name passed in
        // is copied straight to the field.
        char cut[kObjectNameFromFile + 1];
        CopyText(cut, sizeof cut, source->pi_Name);
        CopyText(s.name, sizeof s.name, cut);
    }
    return s;
}

// The fades every new object gets while the VIP's auto-crossfade is on.
void GiveDefaultFades(const ProjektInfo* vip, PlayListEntry* o)
{
    const int32_t length = DefaultCrossfadeLength(vip);
    o->pl_FadeIn = length;
    o->pl_FadeOut = length;
    o->pl_FadeInKind = int8_t(Settings.CrossFadeLinLogIn & 0xFF);
    o->pl_FadeOutKind = int8_t(Settings.CrossFadeLinLogOut & 0xFF);
    o->pl_ObjFlags |= OBJ_XFADEIN;
    // Must run after pl_ObjFlags has its starting value, which would otherwise overwrite these
    // bits. The cosine bits are cleared first, so the settings decide them and not the flags the
    // caller passed.
    o->pl_ObjFlags = (o->pl_ObjFlags & ~(OBJ_COSFADEIN | OBJ_COSFADEOUT)) |
                     ((Settings.CrossFadeInFlags & 1) ? OBJ_COSFADEIN : 0u) |
                     ((Settings.CrossFadeOutFlags & 1) ? OBJ_COSFADEOUT : 0u);
}

bool AnySelected(ProjektInfo* vip)
{
    for (SampleInfo* track : ListItems<SampleInfo>(vip->pi_Samples))
        for (PlayListEntry* o : ListItems<PlayListEntry>(track->si_Objects))
            if (o->pl_ObjFlags & OBJ_SELECTED)
                return true;
    return false;
}

} // namespace

PlayListEntry* InsertClipIntoVIP(ProjektInfo* vip, int32_t position, int32_t firstTrack, uint32_t colour,
                                 int32_t value, uint32_t objectFlags, const char* name, int redraw)
{
    // The objects of one insert share this number, which ties the channels together. It is 0,
    // meaning no group, when every number is in use.
    int32_t group = FindFreeGroupNumber();
    if (!vip)
        return nullptr;
    if (vip->pi_Kind != PK_VIP) {
        MsgBoxId(IdsOnlyForVip, MB_OK);
        return nullptr;
    }
    ProjektInfo* source = SysBase ? SysBase->sb_ActiveProjekt : nullptr;
    if (!source) {
        MsgBoxId(IdsNoActiveProjekt, MB_OK);
        return nullptr;
    }
    if (source == FindClipProjekt(PK_WAVE)) {
        MsgBoxId(IdsClipNotIntoVip, MB_OK);
        ProjektViews().ProjektChanged(vip);
        return nullptr;
    }
    vip->pi_SampleRate = source->pi_SampleRate;
    if (source->pi_Mode == 1)
        group = 0;

    const SourceStretch stretch = StretchOf(source, name);
    // Kept from before the VIP grows, because UpdatePositionsAfterEdit needs the old length beside
    // the new one.
    const int32_t oldLength = vip->pi_Length;
    int32_t farthestEnd = -1;
    bool redrawTracks = false;
    PlayListEntry* last = nullptr;
    SampleInfo* channel = ListFirst<SampleInfo>(&source->pi_Samples);
    SampleInfo* track = GetProjektSample(vip, firstTrack);
    // Stops at whichever runs out first: two channels dropped on the last track make one object.
    for (; channel && track; channel = ListNext(channel), track = ListNext(track)) {
        PlayListEntry* o = CreatePlayListEntry(__FILE__, __LINE__);
        if (!o)
            return nullptr;
        o->pl_SrcStart = stretch.left;
        o->pl_SrcEnd = stretch.right;
        o->pl_High = stretch.top;
        o->pl_Low = stretch.bottom;
        CopyText(o->pl_Name, sizeof o->pl_Name, stretch.name);
        o->pl_Colour = colour;
        o->pl_ForeColor = value;
        o->pl_Pos = position;
        // A stretch of 200 to 900 placed at 1000 ends at 1700.
        o->pl_PosEnd = position + (stretch.right - stretch.left);
        o->pl_OrigPos = position;
        o->pl_Projekt = source;
        o->pl_Sample = LockSample(channel);
        // Group numbers go up to 59999, so they fit in 16 unsigned bits.
        o->pl_Group = uint16_t(group);
        o->pl_ObjFlags = objectFlags;
        if (vip->pi_AutoFades)
            GiveDefaultFades(vip, o);
        InsertObjectSorted(o, track);
        last = o;
        // pi_Length stays unchanged during the loop, so each object is measured against the old
        // length.
        if (o->pl_PosEnd > vip->pi_Length)
            farthestEnd = std::max(farthestEnd, o->pl_PosEnd);
        else
            redrawTracks = true;
    }
    ++vip->pi_Changes;
    if (farthestEnd >= 0) {
        // Leaves a quarter of spare room: a last end of 80000 gives 100000. The product is formed
        // in 64 bits because five times a large position overflows 32.
        vip->pi_Length = int32_t(int64_t(farthestEnd) * 5 / 4);
        UpdatePositionsAfterEdit(vip, oldLength, oldLength, vip->pi_Length, EDIT_INSERT, 1.0, 0);
    }
    if (redraw && (redrawTracks || farthestEnd >= 0))
        ProjektViews().ProjektChanged(vip);
    return last;
}

int InsertClipIntoVIPHook(ProjektInfo* vip, int32_t position, int32_t track, uint32_t colour, uint32_t value)
{
    return InsertClipIntoVIP(vip, position, track, colour, int32_t(value), 0, "", 1) ? 1 : 0;
}

int DuplicateSelectedObjectsShifted(ProjektInfo* vip)
{
    if (!vip || vip->pi_Kind != PK_VIP || !AnySelected(vip))
        return 0;
    int32_t widest = 0;
    for (SampleInfo* track : ListItems<SampleInfo>(vip->pi_Samples))
        for (PlayListEntry* o : ListItems<PlayListEntry>(track->si_Objects))
            if (o->pl_ObjFlags & OBJ_SELECTED)
                widest = std::max(widest, o->pl_PosEnd - o->pl_Pos);
    // One shift for all copies keeps their spacing. Objects 1000 and 4003 long give 800; a longest
    // object under 5 gives 0.
    const int32_t shift = widest / 5;

    // What the way back needs when records run out: RemoveObject wants the track as well as the
    // copy.
    struct Made {
        SampleInfo* track;
        PlayListEntry* copy;
    };
    std::vector<Made> made;
    std::vector<std::pair<PlayListEntry*, uint32_t>> sources;
    bool ranOut = false;
    for (SampleInfo* track : ListItems<SampleInfo>(vip->pi_Samples)) {
        // The copies go into the list walked here: take the originals first.
        std::vector<PlayListEntry*> selected;
        for (PlayListEntry* o : ListItems<PlayListEntry>(track->si_Objects))
            if (o->pl_ObjFlags & OBJ_SELECTED)
                selected.push_back(o);
        for (PlayListEntry* o : selected) {
            PlayListEntry* copy = CreatePlayListEntry(__FILE__, __LINE__);
            if (!copy) {
                ranOut = true;
                break;
            }
            CopyPlayListEntry(copy, o);
            // The copy starts with the original's group numbers; RenumberNewGroups later replaces
            // them with numbers of its own.
            copy->pl_Group = o->pl_Group;
            copy->pl_SavedGroup = o->pl_SavedGroup;
            // The flags are saved before the next line deselects the original, so that a failed
            // run can restore them.
            sources.emplace_back(o, o->pl_ObjFlags);
            o->pl_ObjFlags &= ~(OBJ_SELECTED | OBJ_SELECTDRAWN);
            copy->pl_ObjFlags = (copy->pl_ObjFlags & ~(OBJ_SELECTED | OBJ_LOCKED)) | OBJ_NEW;
            copy->pl_Pos += shift;
            copy->pl_PosEnd += shift;
            LockSample(copy->pl_Sample);
            InsertObjectSorted(copy, track);
            made.push_back({track, copy});
        }
        // The inner break leaves only this track's loop; this one ends the walk over the tracks.
        if (ranOut)
            break;
    }
    if (ranOut) {
        // Half a duplicate would leave copies no undo step knows of: take them out again.
        for (const Made& m : made)
            RemoveObject(m.track, m.copy);
        for (const auto& [o, flags] : sources)
            o->pl_ObjFlags = flags;
        ProjektViews().ProjektChanged(vip);
        return 0;
    }
    // Must come before RenumberNewGroups, which clears the new mark that picks out the copies
    // here.
    for (SampleInfo* track : ListItems<SampleInfo>(vip->pi_Samples))
        for (PlayListEntry* o : ListItems<PlayListEntry>(track->si_Objects))
            if (o->pl_ObjFlags & OBJ_NEW)
                o->pl_ObjFlags |= OBJ_SELECTED;
    ++vip->pi_Changes;
    RenumberNewGroups(vip);
    // Taken last, so the snapshot holds the final selection and group numbers.
    CreateUndoProjekt(vip, IDS_UNDO_DUPLICATE_OBJECTS);
    ProjektViews().ProjektChanged(vip);
    return 1;
}

void SetAutoCrossfade(ProjektInfo* vip, int32_t mode)
{
    if (!vip || vip->pi_Kind != PK_VIP)
        return;
    // A negative mode toggles; otherwise 0 switches off and anything else on.
    if (mode < 0)
        vip->pi_AutoFades = vip->pi_AutoFades ? 0 : 1;
    else
        vip->pi_AutoFades = mode ? 1 : 0;
}

int InsertWaveRangeIntoVip(ProjektInfo* source, ProjektInfo* vip, int32_t position, int32_t track, uint32_t colour,
                           uint32_t value)
{
    if (!source || !vip || !SysBase)
        return 0;
    SysBase->sb_ActiveProjekt = source;
    // Without a current named range, StretchOf falls back to the plain range, and the empty name
    // below makes it use the source's file name.
    source->pi_CurrentRange = nullptr;
    return InsertClipIntoVIP(vip, position, track, colour, int32_t(value), 0, "", 1) ? 1 : 0;
}

uint32_t ObjectColorFromName(const char* path)
{
    // The starting level of each channel, and the whole result for a null path or a name with
    // nothing before its last dot.
    int rgb[3] = {50, 50, 50};
    if (path) {
        const char* name = path;
        for (const char* p = path; *p; ++p)
            if (*p == '/' || *p == '\\' || *p == ':')
                name = p + 1;
        size_t n = std::strlen(name);
        if (const char* dot = std::strrchr(name, '.'))
            n = static_cast<size_t>(dot - name);
        // Names of 4 to 6 characters weigh each one by 6, 7 or 8 characters by 4, and other
        // lengths by 8.
        const int w = (n >= 4 && n <= 6) ? 6 : (n == 7 || n == 8) ? 4 : 8;
        for (size_t i = 0; i < n; ++i) {
            const unsigned char c = static_cast<unsigned char>(name[i]);
            int v = c;
            if (c >= 'a' && c <= 'z')
                v = c - 'a';
            else if (c >= 'A' && c <= 'Z')
                v = c - 'A';
            else if (c >= '0' && c <= '9')
                v = c - 21;
            int& channel = rgb[i % 3];
            // Characters feed red, green and blue in turn, capped at 255. "Kick.wav" has weight 6
            // and values 10, 8, 2, 10: red 50 + 60 + 60 = 170, green 98, blue 62.
            channel = std::min(255, channel + (v & 63) * w);
        }
    }
    return static_cast<uint32_t>(rgb[0]) | (static_cast<uint32_t>(rgb[1]) << 8) | (static_cast<uint32_t>(rgb[2]) << 16);
}
