#include "store/MediaLink.h"

#include <cstdio>

#include "store/Projekt.h"

namespace {

// A project that got a take's link plays its range once: the linked video stops with it.
constexpr int32_t kPlayOnce = 0x8;

} // namespace

VideoLink& GlobalVideoLink()
{
    static VideoLink link;
    return link;
}

bool MediaLinkOn()
{
    const VideoLink& link = GlobalVideoLink();
    return (link.vl_Flags & VL_PLAYALONG) && !link.vl_File.empty();
}

void LoadMediaLink(const ProjektInfo* project)
{
    if (!project)
        return;
    VideoLink& link = GlobalVideoLink();
    const bool sameFile = link.vl_File == project->pi_VideoFile;
    const uint32_t open = sameFile ? link.vl_Flags & VL_OPEN : 0;
    link.vl_File = project->pi_VideoFile;
    link.vl_Flags = (project->pi_VideoFlags & ~uint32_t(VL_OPEN)) | open;
    link.vl_Offset = project->pi_VideoOffset;
    link.vl_Factor = project->pi_VideoFactor;
}

void StoreMediaLink(ProjektInfo* project)
{
    if (!project)
        return;
    const VideoLink& link = GlobalVideoLink();
    // The open mark is the global player's: the project opens its own at its next cue (which
    // closes whatever player it had).
    std::snprintf(project->pi_VideoFile, sizeof project->pi_VideoFile, "%s", link.vl_File.c_str());
    project->pi_VideoFlags = link.vl_Flags & ~uint32_t(VL_OPEN);
    project->pi_VideoOffset = link.vl_Offset;
    project->pi_VideoFactor = link.vl_Factor;
    project->pi_PlayMode = kPlayOnce;
}
