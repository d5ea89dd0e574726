// Kept apart from the mixer window: the frame's command ids and the mixer's control ids share
// names.
#include "mixer/ui/MixerWindow.h"

#include "platform/ui/Frame.h"
#include "store/Projekt.h"
#include "store/ProjektViews.h"

namespace {
constexpr unsigned kTrackSettingsCommand = 33352;
} // namespace

void SendTrackSettingsCommand(ProjektInfo* project, int32_t index)
{
    auto* frame = dynamic_cast<CMDIFrameWnd*>(AfxGetMainWnd());
    if (!IsVip(project) || !frame || index < 0)
        return;
    // The command goes to the active project window, which must be this VIP's.
    if (HasProjektViews())
        ProjektViews().BringToTop(project);
    project->pi_TrackMenuTrack = index;
    frame->SendCommand(kTrackSettingsCommand);
    project->pi_TrackMenuTrack = -1;
}
