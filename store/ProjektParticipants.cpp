/*
 * Keeps the one list of registered participants and passes each project event on to it. Every
 * Notify function wraps its arguments in a lambda for Tell, which calls the participants in
 * registration order; CollectChainRecord takes the same walk but brings an answer back. The list
 * holds plain pointers and owns none of them, so a participant has to unregister before it is
 * destroyed.
 */
#include "store/ProjektParticipants.h"

#include <algorithm>
#include <vector>

namespace {

// The list is built at the first call, so even a registration made while static objects are being
// constructed finds it ready.
std::vector<ProjektParticipant*>& Participants()
{
    static std::vector<ProjektParticipant*> list;
    return list;
}

// Calls f on every participant. A participant may unregister itself (or another) while it is
// told, so the walk runs over a copy.
template <class F>
void Tell(F f)
{
    // A participant removed during the walk is still called in this round, so it must stay alive
    // until the walk ends. One added during it first hears the next event.
    const std::vector<ProjektParticipant*> now = Participants();
    for (ProjektParticipant* p : now)
        f(*p);
}

} // namespace

void RegisterProjektParticipant(ProjektParticipant* participant)
{
    auto& list = Participants();
    // A second entry for the same participant would make it hear every event twice.
    if (participant && std::find(list.begin(), list.end(), participant) == list.end())
        list.push_back(participant);
}

void UnregisterProjektParticipant(ProjektParticipant* participant)
{
    auto& list = Participants();
    // The others keep their order; a pointer that is not registered changes nothing.
    list.erase(std::remove(list.begin(), list.end(), participant), list.end());
}

int ProjektParticipantCount()
{
    return static_cast<int>(Participants().size());
}

const ProjektParticipant* GetProjektParticipant(int index)
{
    const auto& list = Participants();
    return index >= 0 && index < static_cast<int>(list.size()) ? list[static_cast<size_t>(index)] : nullptr;
}

void NotifyProjektCreated(ProjektInfo* project)
{
    Tell([&](ProjektParticipant& p) { p.ProjektCreated(project); });
}

void NotifyTrackAdded(ProjektInfo* vip, SampleInfo* track)
{
    Tell([&](ProjektParticipant& p) { p.TrackAdded(vip, track); });
}

void NotifyTrackRemoving(ProjektInfo* vip, SampleInfo* track)
{
    Tell([&](ProjektParticipant& p) { p.TrackRemoving(vip, track); });
}

void NotifyProjektDeleting(ProjektInfo* project)
{
    Tell([&](ProjektParticipant& p) { p.ProjektDeleting(project); });
}

void NotifyUndoRestored(ProjektInfo* project)
{
    Tell([&](ProjektParticipant& p) { p.UndoRestored(project); });
}

void NotifyTrackMixRestored(ProjektInfo* vip)
{
    Tell([&](ProjektParticipant& p) { p.TrackMixRestored(vip); });
}

void NotifyRateChanged(ProjektInfo* project, int32_t rate)
{
    Tell([&](ProjektParticipant& p) { p.RateChanged(project, rate); });
}

void NotifyMarkersChanged(ProjektInfo* project)
{
    Tell([&](ProjektParticipant& p) { p.MarkersChanged(project); });
}

void NotifyMixRecordsRead(ProjektInfo* vip)
{
    Tell([&](ProjektParticipant& p) { p.MixRecordsRead(vip); });
}

void NotifyProjektOpened(ProjektInfo* project)
{
    Tell([&](ProjektParticipant& p) { p.ProjektOpened(project); });
}

void NotifyChainRecordRead(ProjektInfo* vip, SampleInfo* track, int which, const uint8_t* bytes, size_t size)
{
    Tell([&](ProjektParticipant& p) { p.ChainRecordRead(vip, track, which, bytes, size); });
}

bool CollectChainRecord(ProjektInfo* vip, SampleInfo* track, int which, std::vector<uint8_t>& out)
{
    bool found = false;
    // Tell cannot stop early, so the flag skips the participants after the first that answers
    // true, and its bytes in `out` are not overwritten.
    Tell([&](ProjektParticipant& p) {
        if (!found)
            found = p.ChainRecordToWrite(vip, track, which, out);
    });
    return found;
}

void NotifyProjektFileRead(ProjektInfo* project)
{
    Tell([&](ProjektParticipant& p) { p.ProjektFileRead(project); });
}

void NotifyHdProjektSaved(ProjektInfo* project, const char* path)
{
    Tell([&](ProjektParticipant& p) { p.HdProjektSaved(project, path); });
}
