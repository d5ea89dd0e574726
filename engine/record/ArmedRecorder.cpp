/*
 * Keeps one pointer to the object that records armed tracks and passes a play command on to it;
 * with none registered, the caller gets a status text and 0.
 */
#include "engine/record/ArmedRecorder.h"

#include "platform/StringTable.h"
#include "platform/UiBridge.h"

namespace {
ArmedTrackRecorder* gRecorder = nullptr;
}

ArmedTrackRecorder* SetArmedTrackRecorder(ArmedTrackRecorder* recorder)
{
    ArmedTrackRecorder* before = gRecorder;
    gRecorder = recorder;
    return before;
}

ArmedTrackRecorder* GetArmedTrackRecorder()
{
    return gRecorder;
}

int RecordArmedTracksFromPlay(ProjektInfo* vip)
{
    if (gRecorder)
        return gRecorder->RecordWhilePlaying(vip);
    GetUiBridge().SetStatusText(0, GetStringById(IdsMultiRecordNotBuilt));
    return 0;
}
