// The recording of a VIP's armed tracks makes takes and objects, so it lives above the engine
// (edit/MultiRecord.h). The engine's play commands (the play toggle, the play-once button) and
// the synchronised start still have to begin it: they reach it through the one recorder
// registered here (app/ registers the edit library's; a test registers what it needs). Without
// one, those starts say that multitrack recording is not built.
//
// GUI thread only.
#pragma once

#include <cstdint>

struct ProjektInfo;

class ArmedTrackRecorder {
public:
    virtual ~ArmedTrackRecorder() = default;
    // A play command on a VIP in punch-in or live-input mode: the armed tracks record while the
    // VIP plays. 1 when the recording runs.
    virtual int RecordWhilePlaying(ProjektInfo* vip) = 0;
    // The sync source started while a recording of the armed tracks waits for it: its units are
    // prepared, preloaded and armed, and the driver starts them at the chase target. 1 when that
    // happened (or the recording runs already), 0 when none waits or the preparation failed.
    virtual int StartWaitingRecording() = 0;
    // The sync source started on a VIP in punch-in or live-input mode: its armed tracks record
    // while it plays. The input units are preloaded and armed and the VIP's playback prepared;
    // the driver starts both at the chase target. 1 when they are ready.
    virtual int RecordFromSyncStart(ProjektInfo* vip) = 0;
    // The sync source stopped or jumped: a running recording of the armed tracks ends as its
    // dialog's Stop would end it.
    virtual void EndSyncedRecording() {}
};

// Registers the recorder (null: none); returns the one before.
ArmedTrackRecorder* SetArmedTrackRecorder(ArmedTrackRecorder* recorder);
ArmedTrackRecorder* GetArmedTrackRecorder();

// The engine's start of the armed tracks' recording from a play command: the registered
// recorder's, else the status text of the missing feature and 0.
int RecordArmedTracksFromPlay(ProjektInfo* vip);

inline constexpr int IdsMultiRecordNotBuilt = 63160;
