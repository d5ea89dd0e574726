#pragma once
// Libraries above the store that keep state of their own per project (the engine's mix records,
// the plug-in chains, the mixer window, CD numbering, video links) take part in a project's life
// by registering a participant here. The store calls every registered participant, in the order
// they registered, at each step below; it never names the library behind one, and there is no
// null to check: an unregistered library simply hears nothing.
//
// Registration happens once at start-up (app/ registers each library's participant; a test
// registers the ones it needs through ScopedProjektParticipant). GUI thread only.

#include <cstddef>
#include <cstdint>
#include <vector>

struct ProjektInfo;
struct SampleInfo;

class ProjektParticipant {
public:
    virtual ~ProjektParticipant() = default;
    // A short name for logs and the wiring test.
    virtual const char* ParticipantName() const = 0;

    // A new project exists with its tracks (a VIP's tracks are linked in). Mix records, mixer
    // state and the like are made here.
    virtual void ProjektCreated(ProjektInfo* /*project*/) {}
    // A track was added to a VIP after its creation (new track, undo step, loaded file).
    virtual void TrackAdded(ProjektInfo* /*vip*/, SampleInfo* /*track*/) {}
    // A track leaves a VIP (deleted, or dropped by an undo step); its record is still intact.
    virtual void TrackRemoving(ProjektInfo* /*vip*/, SampleInfo* /*track*/) {}
    // The project is about to be deleted; every record is still intact. Free what it owns.
    virtual void ProjektDeleting(ProjektInfo* /*project*/) {}
    // An undo or redo step exchanged the project's records and changed its track count (the
    // tracks that went were told by TrackRemoving first): reload what mirrors the track list.
    virtual void UndoRestored(ProjektInfo* /*project*/) {}
    // An undo or redo step gave the tracks back the volume, pan and switches of its snapshot, or
    // a step set them itself (a bounce resets every track's level and pan): what shows or
    // mirrors them (the mixer's controls, its mute and solo) follows.
    virtual void TrackMixRestored(ProjektInfo* /*vip*/) {}
    // The project's sample rate changed (a wave undo step exchanges rates).
    virtual void RateChanged(ProjektInfo* /*project*/, int32_t /*rate*/) {}
    // The project's markers changed in a way that may renumber CD markers.
    virtual void MarkersChanged(ProjektInfo* /*project*/) {}
    // A VIP's mix records were read from its file: what runs from them (echo lines, dynamics,
    // the master's chain slots) is built afresh.
    virtual void MixRecordsRead(ProjektInfo* /*vip*/) {}
    // A project file was opened and its window shown: it may become the program's current
    // project (what plays and what the mixer shows).
    virtual void ProjektOpened(ProjektInfo* /*project*/) {}
    // Plug-in chains in VIP files; `which` is 0 for a track's chain (track set), 1 the master's,
    // 2 FX bus 1's, 3 FX bus 2's. The store hands over the bytes of a chain chunk it read (the
    // host turns them into a chain), and asks for the bytes of a slot's chain when it writes
    // (false: the slot holds no chain, or an empty one, and no chunk is written). The changed
    // mark sums these records too (store/ChangeMarks.h), so they hold what the file keeps.
    virtual void ChainRecordRead(ProjektInfo* /*vip*/, SampleInfo* /*track*/, int /*which*/,
                                 const uint8_t* /*bytes*/, size_t /*size*/) {}
    virtual bool ChainRecordToWrite(ProjektInfo* /*vip*/, SampleInfo* /*track*/, int /*which*/,
                                    std::vector<uint8_t>& /*out*/) { return false; }
    // A project file was read whole: what a participant had to leave out of it can be said once.
    virtual void ProjektFileRead(ProjektInfo* /*project*/) {}
    // A hard-disk wave project's file was written whole under `path` (its own save).
    virtual void HdProjektSaved(ProjektInfo* /*project*/, const char* /*path*/) {}
};

// Adds a participant (ignored when it is registered already) / removes it.
void RegisterProjektParticipant(ProjektParticipant* participant);
void UnregisterProjektParticipant(ProjektParticipant* participant);
// The registered participants, for the wiring test: their count and the one at index i.
int ProjektParticipantCount();
const ProjektParticipant* GetProjektParticipant(int index);

// The store's calls: each one tells every registered participant.
void NotifyProjektCreated(ProjektInfo* project);
void NotifyTrackAdded(ProjektInfo* vip, SampleInfo* track);
void NotifyTrackRemoving(ProjektInfo* vip, SampleInfo* track);
void NotifyProjektDeleting(ProjektInfo* project);
void NotifyUndoRestored(ProjektInfo* project);
void NotifyTrackMixRestored(ProjektInfo* vip);
void NotifyRateChanged(ProjektInfo* project, int32_t rate);
void NotifyMarkersChanged(ProjektInfo* project);
void NotifyMixRecordsRead(ProjektInfo* vip);
void NotifyProjektOpened(ProjektInfo* project);
void NotifyChainRecordRead(ProjektInfo* vip, SampleInfo* track, int which, const uint8_t* bytes, size_t size);
// The chain record of the slot from the first participant that has one; false: none.
bool CollectChainRecord(ProjektInfo* vip, SampleInfo* track, int which, std::vector<uint8_t>& out);
void NotifyProjektFileRead(ProjektInfo* project);
void NotifyHdProjektSaved(ProjektInfo* project, const char* path);

// Registers a participant for a scope (tests).
class ScopedProjektParticipant {
public:
    explicit ScopedProjektParticipant(ProjektParticipant* participant) : m_participant(participant)
    {
        RegisterProjektParticipant(participant);
    }
    ~ScopedProjektParticipant() { UnregisterProjektParticipant(m_participant); }
    ScopedProjektParticipant(const ScopedProjektParticipant&) = delete;
    ScopedProjektParticipant& operator=(const ScopedProjektParticipant&) = delete;

private:
    ProjektParticipant* m_participant;
};
