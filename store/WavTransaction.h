#pragma once
// One change of a project's own files as a whole step.
//
// Every code that changes the samples of a project the user opened (an edit, an effect, an
// offline plug-in run, a channel conversion, the CD modes' fades) does it inside one
// WavTransaction: made before the undo copy and the first sample that changes, it journals
// what the step will overwrite (store/WavJournal.h) and remembers what the step changes beside
// the files (undo history, markers, named ranges, the visible stretches, the objects of open
// VIPs that play the project). Commit writes every page and the header back, forces the files
// onto the disk and drops the journal, so the file is the project as shown as soon as the step
// returns; a kill before that leaves a journal that the next open puts back. A write that fails
// on the way (a full disk) takes the whole step back at once: the files from the journal, the
// project's length, undo history, markers, range and the VIP objects as they were, and one box
// names the file. A scope left without Finish ends the step as Finish(0) does.
//
// A transaction made while another one of the same project is open joins it: it does nothing
// of its own, and the outer one commits or takes back the whole step (an effect that runs an
// edit's helpers, a launcher run of an effect that opens its own step).
//
// The file layer's fault hook (platform/Files.h, SetFileFaultHook) is the seam through which
// tests fail or stop the n-th write of a step.
//
// GUI thread only.

#include <cstdint>
#include <memory>

#include "store/WavJournal.h"

struct ProjektInfo;

inline constexpr int IdsInPlaceNote = 61995;    // the first edit of a user's audio file in place
inline constexpr int IdsDontShowAgain = 61996;  // "Nicht mehr anzeigen"

class WavTransaction {
public:
    // What a step taken back puts back beside the files: everything (edits and effects), or
    // the files alone (undo and redo, which take their exchange back themselves).
    enum class Keeps { Everything, FilesOnly };

    // Begins the step on the project's files from frame `fromFrame` on; Ok() says whether it
    // may go on (false after one message: the journal could not be written, nothing changed).
    // A step that keeps the project's length and writes only frames before `toFrame` says so
    // (toFrame >= 0): its journal then holds that stretch, not everything up to the end.
    // `source` is the other project whose objects the step may point at this one (a paste's
    // clip, an appended project); none means the wave clip.
    // A step whose main write moves the frames behind a point names the move (`move`, see
    // BeginWavStep): it then moves them with MoveJournaledFrames, and its journal holds only
    // what the move drops.
    WavTransaction(ProjektInfo* project, int32_t fromFrame, int32_t kind = WJ_EDIT,
                   Keeps keeps = Keeps::Everything, int32_t toFrame = -1,
                   ProjektInfo* source = nullptr, const WavMove* move = nullptr);
    WavTransaction(const WavTransaction&) = delete;
    WavTransaction& operator=(const WavTransaction&) = delete;
    ~WavTransaction();

    bool Ok() const;
    // Commits when the files reached the disk whole and returns `result`, or takes the step
    // back and returns 0.
    int Finish(int result);
    // The two halves of Finish, for a caller that puts something back itself between them:
    // Commit is true when the step stands; after a false one the step is still open and
    // RollBack takes it back (the destructor does too).
    bool Commit();
    void RollBack();

    // Objects of the VIP were shifted with the project's data: its undo snapshots hold the old
    // source positions, which are right again should the step be taken back, so they go only
    // once the step stands.
    void ObjectsShifted(ProjektInfo* vip);

    // The outermost step under way, or null.
    static WavTransaction* Current();
    // Whether a step of the project is under way.
    static bool IsOpen(const ProjektInfo* project);
    // The generation (store/ChangeMarks.h) of the samples as they stand before the write about to
    // come: while a step of the project is under way and nothing in it noted a write beside its
    // own opening, the one from before the step; else the present one. An undo copy notes it as
    // the state its undo gives back.
    static uint32_t SampleGenerationBeforeWrite(const ProjektInfo* project);

private:
    struct State;
    std::unique_ptr<State> m_state;
};

// The first step on a user's own audio file in a session says that the file itself changes
// (once a file; never again once the user asked not to be told).
void NoteInPlaceEdit(const ProjektInfo* project);
