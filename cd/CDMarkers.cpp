// CD markers and the project's video link, as the store needs them.

#include "cd/CDMarkers.h"

#include "store/PlayList.h"
#include "store/Projekt.h"
#include "store/StoreHooks.h"

int IsCDTrackMarker(const PlayListEntry* marker)
{
    return marker && (marker->pl_Flags & CURSOR_CDTRACK) ? 1 : 0;
}

int IsCDSubIndexMarker(const PlayListEntry* marker)
{
    return marker && (marker->pl_Flags & CURSOR_CDSUBINDEX) ? 1 : 0;
}

int IsCDPauseMarker(const PlayListEntry* marker)
{
    return marker && (marker->pl_Flags & CURSOR_CDPAUSE) ? 1 : 0;
}

int32_t CountCDMarkers(const ProjektInfo* project)
{
    if (!project)
        return 0;
    int32_t count = 0;
    for (PlayListEntry* m : ListItems<PlayListEntry>(project->pi_Markers))
        if (m->pl_Flags & (CURSOR_CDTRACK | CURSOR_CDSUBINDEX | CURSOR_CDPAUSE))
            ++count;
    return count;
}

int32_t RenumberCDMarkers(ProjektInfo* project)
{
    if (!project)
        return 0;
    int32_t markers = 0;
    int32_t track = 0;
    int32_t subIndex = 0;
    for (PlayListEntry* m : ListItems<PlayListEntry>(project->pi_Markers)) {
        ++markers;
        if (IsCDTrackMarker(m)) {
            m->pl_Top = ++track;
            subIndex = 0;
        } else if (IsCDSubIndexMarker(m)) {
            m->pl_Top = track;
            m->pl_Bottom = ++subIndex;
        }
    }
    return markers;
}

void CloseProjectVideo(ProjektInfo* project)
{
    // No video is ever opened by this build, so closing is clearing the mark.
    if (project && (project->pi_VideoFlags & kVideoOpen))
        project->pi_VideoFlags &= ~kVideoOpen;
}

void MCIStopVideo(ProjektInfo*) {}

void MCICloseVideo(ProjektInfo* project)
{
    CloseProjectVideo(project);
}

void InstallCdStoreHooks()
{
    gStoreHooks.CloseProjectVideo = &CloseProjectVideo;
}
