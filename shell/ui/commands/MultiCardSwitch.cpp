// The multi-card playback switch of a VIP (command 33001). Apart from the other commands of its
// family because the mixer's control ids and the program's command ids share names.
#include "shell/ui/commands/ConvertDocCommands.h"

#include "mixer/StripControls.h"
#include "shell/ui/draw/ProjektDraw.h"
#include "store/MixTypes.h"
#include "store/Projekt.h"

void ToggleMultiCardPlayback(ProjektInfo* project)
{
    if (!IsVip(project))
        return;
    if (project->pi_OutputCount == 1) {
        project->pi_OutputCount = 2;
        project->pi_MultiCardSwitch.wb_State |= 1;
        if (project->pi_MixMaster) {
            project->pi_MixMaster->mm_Flags &= ~uint32_t(MM_AUX1_ON | MM_AUX2_ON);
            project->pi_MixMaster->mm_Flags |= MM_BYPASS_MASTER;
        }
        RebuildMixerDialog();
    } else {
        project->pi_OutputCount = 1;
        project->pi_MultiCardSwitch.wb_State &= ~1;
        if (project->pi_MixMaster)
            project->pi_MixMaster->mm_Flags &= ~uint32_t(MM_BYPASS_MASTER);
    }
    RedrawWindowButton(project, &project->pi_MultiCardSwitch);
}
