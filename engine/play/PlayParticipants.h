#pragma once
// Libraries above the engine that follow a play as it runs register a participant here, as the
// store's project participants do (store/ProjektParticipants.h): the engine tells every
// registered one, in registration order, and never names the library behind it. An
// unregistered library hears nothing.
//
// Registration happens once at start-up (app/ registers them; a test through
// ScopedPlayParticipant). GUI thread only: the play cycle runs there.

#include <cstdint>

struct ProjektInfo;

class PlayParticipant {
public:
    virtual ~PlayParticipant() = default;
    virtual const char* ParticipantName() const = 0;

    // A play of the range once ended by itself (every unit's last buffer came back; a stop by
    // the user is no end) while the settings word "Flags" asks playback to step through the
    // objects: a list of the objects moves its selection on to the next object.
    virtual void ObjectPlayEnded(ProjektInfo* /*project*/) {}
    // Told right after it, with the position the play's master unit reached: the next object
    // after it becomes the range.
    virtual void MasterObjectPlayEnded(ProjektInfo* /*project*/, int32_t /*cursor*/) {}
    // While playback steps through the objects: a play about to start from a cursor, or a play
    // the user stopped, makes the first object starting after `position` the range.
    virtual void SelectNextObject(ProjektInfo* /*project*/, int32_t /*position*/) {}

    // The media linked to a project plays along: playback of the project is prepared (cue it to
    // the range start), started (play), or stopped by the user or its end (stop; close it when
    // the link asks for a fresh load each time). Recording cues and starts the global link at
    // the position it records from (project null while no project records).
    virtual void PlayPrepared(ProjektInfo* /*project*/) {}
    virtual void PlayStarted(ProjektInfo* /*project*/) {}
    virtual void PlayStopped(ProjektInfo* /*project*/) {}
    virtual void RecordStarted(int32_t /*rate*/, int32_t /*position*/) {}
    // A recording armed for a sync start: the global link is cued to where it will record from
    // (it starts with the chase).
    virtual void RecordCued(int32_t /*rate*/, int32_t /*position*/) {}
    // A MIDI-clock or time-code chase reached its start: the media linked to the project (null:
    // the global link), cued when the run was prepared, starts playing.
    virtual void ChaseStarted(ProjektInfo* /*project*/) {}
};

void RegisterPlayParticipant(PlayParticipant* participant);
void UnregisterPlayParticipant(PlayParticipant* participant);
int PlayParticipantCount();
// The one at index i, null outside the list (the wiring test).
const PlayParticipant* GetPlayParticipant(int index);

void NotifyObjectPlayEnded(ProjektInfo* project);
void NotifyMasterObjectPlayEnded(ProjektInfo* project, int32_t cursor);
void NotifySelectNextObject(ProjektInfo* project, int32_t position);
void NotifyPlayPrepared(ProjektInfo* project);
void NotifyPlayStarted(ProjektInfo* project);
void NotifyPlayStopped(ProjektInfo* project);
void NotifyRecordStarted(int32_t rate, int32_t position);
void NotifyRecordCued(int32_t rate, int32_t position);
void NotifyChaseStarted(ProjektInfo* project);

class ScopedPlayParticipant {
public:
    explicit ScopedPlayParticipant(PlayParticipant* participant) : m_participant(participant)
    {
        RegisterPlayParticipant(participant);
    }
    ~ScopedPlayParticipant() { UnregisterPlayParticipant(m_participant); }
    ScopedPlayParticipant(const ScopedPlayParticipant&) = delete;
    ScopedPlayParticipant& operator=(const ScopedPlayParticipant&) = delete;

private:
    PlayParticipant* m_participant;
};
