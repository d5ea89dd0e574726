/*
 * Keeps one list of participant pointers and passes play and record events to its entries in
 * registration order. The register functions edit the list; each Notify function copies it, then
 * calls the matching virtual method on every entry. The list owns nothing, so a participant must
 * be unregistered before it is destroyed.
 */
#include "engine/play/PlayParticipants.h"

#include <algorithm>
#include <vector>

namespace {

// Built on the first call, so a registration made during static initialisation already finds a
// constructed list.
std::vector<PlayParticipant*>& Participants()
{
    static std::vector<PlayParticipant*> list;
    return list;
}

} // namespace

void RegisterPlayParticipant(PlayParticipant* participant)
{
    auto& list = Participants();
    // Refusing null lets the walks call through each pointer unchecked; refusing duplicates keeps
    // a participant from hearing one event twice.
    if (participant && std::find(list.begin(), list.end(), participant) == list.end())
        list.push_back(participant);
}

void UnregisterPlayParticipant(PlayParticipant* participant)
{
    auto& list = Participants();
    // Order of the remaining entries is kept; an unknown pointer changes nothing.
    list.erase(std::remove(list.begin(), list.end(), participant), list.end());
}

int PlayParticipantCount()
{
    return static_cast<int>(Participants().size());
}

const PlayParticipant* GetPlayParticipant(int index)
{
    const auto& list = Participants();
    // With two entries, 0 and 1 give a participant, while -1 and 2 give null.
    return index >= 0 && index < static_cast<int>(list.size()) ? list[static_cast<size_t>(index)] : nullptr;
}

void NotifyObjectPlayEnded(ProjektInfo* project)
{
    // A participant may unregister while it is told: the walk runs over a copy.
    const std::vector<PlayParticipant*> now = Participants();
    // One unregistered during the walk is still called if its turn is yet to come, so it must
    // outlive the walk; one registered meanwhile first hears the next event.
    for (PlayParticipant* p : now)
        p->ObjectPlayEnded(project);
}

void NotifyMasterObjectPlayEnded(ProjektInfo* project, int32_t cursor)
{
    const std::vector<PlayParticipant*> now = Participants();
    for (PlayParticipant* p : now)
        p->MasterObjectPlayEnded(project, cursor);
}

void NotifySelectNextObject(ProjektInfo* project, int32_t position)
{
    const std::vector<PlayParticipant*> now = Participants();
    for (PlayParticipant* p : now)
        p->SelectNextObject(project, position);
}

void NotifyPlayPrepared(ProjektInfo* project)
{
    const std::vector<PlayParticipant*> now = Participants();
    for (PlayParticipant* p : now)
        p->PlayPrepared(project);
}

void NotifyPlayStarted(ProjektInfo* project)
{
    const std::vector<PlayParticipant*> now = Participants();
    for (PlayParticipant* p : now)
        p->PlayStarted(project);
}

void NotifyPlayStopped(ProjektInfo* project)
{
    const std::vector<PlayParticipant*> now = Participants();
    for (PlayParticipant* p : now)
        p->PlayStopped(project);
}

void NotifyRecordStarted(int32_t rate, int32_t position)
{
    const std::vector<PlayParticipant*> now = Participants();
    for (PlayParticipant* p : now)
        p->RecordStarted(rate, position);
}

void NotifyRecordCued(int32_t rate, int32_t position)
{
    const std::vector<PlayParticipant*> now = Participants();
    for (PlayParticipant* p : now)
        p->RecordCued(rate, position);
}

void NotifyChaseStarted(ProjektInfo* project)
{
    const std::vector<PlayParticipant*> now = Participants();
    for (PlayParticipant* p : now)
        p->ChaseStarted(project);
}
