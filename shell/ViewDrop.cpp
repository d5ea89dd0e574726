#include "shell/ViewDrop.h"

#include "cd/CDMarkers.h"
#include "shell/OpenByType.h"
#include "shell/RangeInfo.h"
#include "shell/ViewHitTest.h"
#include "store/FilePrim.h"
#include "store/FileType.h"
#include "store/Messages.h"
#include "store/OpenFiles.h"
#include "store/PlayList.h"
#include "store/Projekt.h"
#include "store/ProjektFile.h"
#include "store/ProjektViews.h"
#include "store/SampleInfo.h"
#include "store/Settings.h"
#include "store/SystemBase.h"
#include "store/TrackView.h"

#include <cstdio>

namespace {

// Object colours of a dropped file, as COLORREF values.
constexpr uint32_t kDropForeColour = 0xB49373;
constexpr uint32_t kDropBackColour = 0x800080;

bool IsStereo(ProjektInfo* project)
{
    SampleInfo* first = project ? GetProjektSample(project, 0) : nullptr;
    return first && (first->si_Flags & MEM_STEREO);
}

// The end of the object that starts at position on the track, or position when none does.
int32_t EndOfObjectAt(ProjektInfo* vip, int32_t track, int32_t position)
{
    SampleInfo* t = GetProjektSample(vip, track);
    if (!t)
        return position;
    for (PlayListEntry* o : ListItems<PlayListEntry>(t->si_Objects))
        if (o->pl_Pos == position)
            return o->pl_PosEnd;
    return position;
}

// After a placement on a one-track CD layout the next file keeps the CD start pause.
int32_t NextPosition(ProjektInfo* vip, int32_t track, int32_t position)
{
    int32_t next = EndOfObjectAt(vip, track, position);
    if (IsCDTocVip(vip))
        next += Settings.StartPauseSamples;
    return next;
}

// A wave project opened by a drop on a VIP track becomes an object there.
int PlaceOnTrack(ProjektInfo* vip, ProjektInfo* opened, int32_t track, int32_t* position)
{
    if (IsStereo(opened) && !IsStereo(vip)) {
        // The program's own text says why; the VIP's window comes back to normal size.
        MsgBoxId(kIdStereoOnMonoTrack, MB_OK | MB_ICONEXCLAMATION);
        ProjektViews().ShowProjektWindow(vip);
        return 0;
    }
    if (!gOpenFileHooks.InsertClipIntoVIP) {
        // Without the editing service that places objects the dropped project only gets its
        // own window.
        ProjektViews().ShowProjektWindow(opened);
        return 0;
    }
    SysBase->sb_ActiveProjekt = opened;
    opened->pi_CurrentRange = nullptr;
    opened->pi_RangeInfo.ri_Left = 0;
    opened->pi_RangeInfo.ri_Right = opened->pi_Length;
    if (!gOpenFileHooks.InsertClipIntoVIP(vip, *position, track, kDropForeColour, kDropBackColour))
        return 0;
    *position = NextPosition(vip, track, *position);
    CreateUndoProjekt(vip, kIdExternalDropUndo);
    ProjektViews().BringToTop(vip);
    return 1;
}

// Reads an object file into the VIP with its objects starting at the drop point.
int PasteObjectFile(ProjektInfo* vip, const char* path, int32_t track, int32_t* position)
{
    char file[kMaxPathChars];
    std::snprintf(file, sizeof file, "%s", path);
    // The object file's objects land at the range start on the range's first track: on a
    // track the range moves to the drop point first.
    if (track >= 0) {
        RangeInfo at = vip->pi_RangeInfo;
        at.ri_Left = at.ri_Right = *position;
        at.ri_StartChannel = at.ri_EndChannel = track;
        SetRangeInfo(vip, &vip->pi_RangeInfo, &at, 1);
    }
    MMFile* handle = OpenMMFile(file, MM_READ | MM_DENYNONE, 1);
    if (!handle)
        return 0;
    ProjektInfo* done = LoadProjektFile(file, handle, 1, vip);
    Close(handle);
    if (!done)
        return 0;
    if (track >= 0)
        *position = NextPosition(vip, track, *position);
    return 1;
}

} // namespace

int DropFilesOnView(ProjektInfo* project, const std::vector<std::string>& paths, int32_t x, int32_t y,
                    std::vector<std::string>* others)
{
    if (!project)
        return 0;
    const bool vip = project->pi_Kind == PK_VIP;
    const TrackViewHit hit = vip ? TrackViewAt(project, x, y) : TrackViewHit{};
    const bool onTrack = hit.th_View != nullptr;
    int32_t position = onTrack ? PixelToSample(hit.th_View, x) : 0;
    int done = 0;
    for (const std::string& path : paths) {
        const int32_t type = GetFileTypeOfPath(path.c_str());
        switch (type) {
        case FT_HDPFILE:
        case FT_RAPFILE:
        case FT_OLDHDWAVE:
        case FT_OLDRAMWAVE:
        case FT_WAV: {
            ProjektInfo* opened = OpenFileByType(path.c_str(), onTrack ? 0 : 1, 1);
            if (!opened)
                break;
            ++done;
            if (onTrack && opened != project)
                PlaceOnTrack(project, opened, hit.th_Index, &position);
            break;
        }
        case FT_VIPFILE:
        case FT_OLDPLAYLIST:
        case FT_OLDVIP:
        case FT_OLDVIP2:
        case FT_OLDVIP3:
            // Every VIP version opens as a project (or is refused with the reader's message).
            if (OpenFileByType(path.c_str(), 1, 1))
                ++done;
            break;
        case FT_OBJFILE:
            if (vip && PasteObjectFile(project, path.c_str(), onTrack ? hit.th_Index : -1, &position))
                ++done;
            break;
        default:
            // No project: the window offers it to the plug-in registration, which takes LV2
            // bundles and lets anything else be.
            if (others)
                others->push_back(path);
            break;
        }
    }
    return done;
}
