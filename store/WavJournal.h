#pragma once
// The journal of the steps that change a user's own audio file in place.
//
// A WAV (or raw) file opened in place is the project's storage: an edit, an undo or a redo
// rewrites it from the first frame the step touches to its end, and its header last. A step
// killed half way would leave a file that is neither the old one nor the new one. So before
// the first byte of such a file changes, BeginWavStep copies what the step may change (the
// header up to the samples, and everything from the step's first frame to the end of the
// file, or, for a step that keeps the length, its stretch and the chunks behind the samples)
// into a journal file beside it ("<file>.zjr"), marks it complete and forces it onto the disk,
// in one sync: its length and sums tell a journal cut short on the disk from a whole one. The steps reach this through WavTransaction (store/WavTransaction.h). EndWavStep writes every page and the header back, forces the file onto
// the disk and deletes the journal. A journal found complete when the file is next opened
// belongs to a step that never ended: RecoverWavJournal puts the saved bytes back and cuts
// the file to its old length, so the file is exactly as before the step, and tells the user
// once. A journal that was never marked complete was written before the file was touched:
// it is simply deleted, as is one marked as the journal of a step that ended (kWavJournalEnded:
// EndWavStep could not delete it). The one exception is a delete whose undo copy holds what it drops
// (version 4, below): stopped once its move has begun, it is finished at the next open instead.
//
// Journaled are the channel files that are audio files of their own (WAV and raw files,
// MEM_WAVEHEADER, MEM_WAVEMONO or MEM_EXTTEXT): a WAV opened in place and the WAV beside an
// HD project that other programs read too.
//
// GUI thread only.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct ProjektInfo;

// The head of a journal file, as it stands at its start (little-endian, as written on the
// machines the program runs on). The saved bytes follow it: the header [0, wj_HeadBytes), the
// stretch the step may overwrite [wj_From, wj_To), and what stands behind the samples
// [wj_TailFrom, wj_FileSize).
//
// Version 2 sums with CRC-32C (store/Crc32c.h) and names the three stretches; version 3 (below)
// adds the record of a move, version 4 the record of how a move's step ends. Version 1 (older
// journals a user may still have on the disk) ended its head at wj_Name (304 bytes), saved the
// header and [wj_From, wj_FileSize) and summed with FNV-1a; it is still put back.
struct WavJournalHead {
    char wj_Magic[8];      // "ZUBJRNL" and a zero
    int32_t wj_Version;    // 2, 3 with a move record, 4 finished forward (1: the older head)
    int32_t wj_Step;       // WJ_EDIT, WJ_UNDO, WJ_REDO: what was under way
    int64_t wj_FileSize;   // the file's length before the step
    int64_t wj_HeadBytes;  // bytes [0, wj_HeadBytes) of the file are saved first
    int64_t wj_From;       // then bytes [wj_From, wj_To)
    uint32_t wj_Sum;       // of every saved byte
    uint32_t wj_Complete;  // kWavJournalComplete once all saved bytes are on the disk
    char wj_Name[256];     // the file's name, without its folder (for the message)
    int64_t wj_To;         // version 2 only (version 1: wj_FileSize)
    int64_t wj_TailFrom;   // then bytes [wj_TailFrom, wj_FileSize); version 1: wj_FileSize
};
static_assert(sizeof(WavJournalHead) == 320, "the journal head is a 320-byte image");
inline constexpr size_t kWavJournalHeadV1 = 304;  // a version 1 head ends at wj_To

// Version 3: the journal of a step whose main write moves the samples behind a point (a delete
// moves them towards the start, an insert towards the end). Its head is followed by this record
// and then by the saved stretches of version 2, which hold only what the step overwrites and
// keeps nowhere else: the header, the samples a delete drops, what stands behind the samples.
// The move itself goes in chunks no longer than the distance it moves, each one forced onto the
// disk before the record names the next: a chunk then never overwrites a byte that is not
// already on the disk at its new place, and the record alone says how to move the bytes back.
struct WavJournalMove {
    int64_t wm_Source;  // the moved bytes stood at [wm_Source, wm_Source + wm_Bytes)
    int64_t wm_Target;  // and go to [wm_Target, wm_Target + wm_Bytes)
    int64_t wm_Bytes;
    int64_t wm_Chunk;   // bytes a chunk moves (the last one may move fewer)
    int64_t wm_Moving;  // the chunk under way: those before it are moved and on the disk, those
                        // behind it untouched; -1 none yet, the chunk count once all are moved
    uint32_t wm_Sum;    // CRC-32C of the four fields before wm_Moving
    uint32_t wm_Reserved;
};
static_assert(sizeof(WavJournalMove) == 48, "the move record is a 48-byte image");

// Version 4: the journal of a delete whose dropped frames the program keeps elsewhere while it
// runs (the step's undo copy). It holds no samples at all: a step stopped once its move has begun
// is finished at the next open instead of taken back, so it needs what the file looks like after
// the step, which this record (behind the move record) says. The finished file is the old header
// with the sizes below, the moved samples, a zero pad byte behind an odd number of sample bytes,
// and the saved chunks that stood behind the samples. A step stopped before its first chunk is
// put back as in version 3 (only the header and the chunks behind the samples were saved). While
// the program runs, a step taken back after its move began puts the dropped frames back from
// where they are kept (KeepDroppedFrames).
struct WavJournalFinish {
    int64_t wf_DataSizeAt;  // where the data chunk's size field stands (inside the saved header)
    int64_t wf_DataBytes;   // the samples' bytes after the step
    int64_t wf_TailAt;      // where the chunks behind the samples go (behind the pad byte)
    int64_t wf_FileSize;    // the file's length after the step
    int64_t wf_FactAt;      // the fact chunk's frame count (inside the saved header), or 0
    uint32_t wf_Frames;     // the frame count it then holds
    uint32_t wf_Sum;        // CRC-32C of the fields before it
};
static_assert(sizeof(WavJournalFinish) == 48, "the finish record is a 48-byte image");

// The move of a step: the frames [from, from + frames) go to `to`.
struct WavMove {
    int32_t from = 0;
    int32_t to = 0;
    int32_t frames = 0;
};

// The longest chunk of a move (shorter when the move's distance is); tests shorten it to make
// more chunks. A move that would take more than kWavMoveMaxChunks chunks (a short distance
// before a long stretch) journals everything from its first frame on instead.
inline int64_t WavMoveChunkBytes = int64_t(256) << 20;
inline constexpr int64_t kWavMoveMaxChunks = 128;

inline constexpr uint32_t kWavJournalComplete = 0x45544F44u;  // "DOTE"
// wj_Complete of the journal of a step that ended but whose journal could not be removed: read
// as a journal never completed, it is deleted at the next open and nothing is put back.
inline constexpr uint32_t kWavJournalEnded = 0x454E4F44u;     // "DONE"
inline constexpr int IdsJournalRecovered = 61991;  // "... wurde auf den Stand davor zurückgesetzt."
inline constexpr int IdsJournalFailed = 61992;     // the journal could not be written: not done
inline constexpr int IdsJournalFolderLocked = 63500;  // ... its folder takes no new file: not done
inline constexpr int IdsJournalFolderNoPermission = 65751; // ... the user may not write in its folder
inline constexpr int IdsJournalNotApplied = 61993; // a journal found but not applicable
inline constexpr int IdsJournalFinished = 61997;   // "... wurde beim Öffnen zu Ende geführt."

enum : int32_t {
    WJ_EDIT = 1,
    WJ_UNDO = 2,
    WJ_REDO = 3,
};

// The journal's path for a file: the file's path as spelled on disk, and ".zjr".
std::string WavJournalPath(const char* file);
// 1 when a journal stands beside the file that is not marked as ended (the next open would put
// the file back from it, or delete one never completed), else 0.
int WavJournalStands(const char* file);

// Checks a journal's head against the journal's length: 1 when it is complete and its
// sizes agree with each other and with the journal (the sum is checked while the bytes are
// put back). Reads at most sizeof(WavJournalHead) bytes of data; a version 1 head needs
// kWavJournalHeadV1 of them and comes back with wj_To and wj_TailFrom at wj_FileSize.
int ParseWavJournalHead(const uint8_t* data, size_t size, int64_t journalBytes, WavJournalHead* out);

// Before a step changes the project's own files from frame `fromFrame` on: every page goes
// back first (so the journal saves the state the user had), then the journal of every file
// the project found on disk. A step that keeps the length and writes only [fromFrame,
// toFrame) says so with toFrame >= 0: its journal saves that stretch and the chunks behind the
// samples instead of everything to the end of the file. 1 when the step may go on (also when
// nothing is journaled); 0 after one message when a journal could not be written (the files
// are untouched).
// A step whose main write is a move says so with `move` (its frames in the project's terms): the
// journal then holds the progress record of the move instead of the stretch the move rewrites,
// and the step moves the samples with MoveJournaledFrames.
int BeginWavStep(ProjektInfo* project, int32_t fromFrame, int32_t step, int32_t toFrame = -1,
                 const WavMove* move = nullptr);
// Moves the frames [from, from + frames) of every channel file of the project to `to`, straight
// in the files, chunk by chunk with the journal's progress record; the records forget their
// pages and get their overview rebuilt for the moved stretch. 1 moved; 0 a write failed (the
// files are moved back as far as they were moved; the step is to be taken back); -1 not for
// this step (no move journal, or another move than the one the step began with): the caller
// moves through the pages. The move exactly opposite to the one done moves the files back.
int MoveJournaledFrames(ProjektInfo* project, int32_t from, int32_t to, int32_t frames);
// A step whose move drops the frames [from, to) (a delete, the redo of one) says where else they
// are kept from frame 0 on while the program runs: in `copy` (its undo copy, of the same format).
// Its journal then need not hold them (version 4): a step taken back puts them back from the copy,
// and one stopped by a kill is finished at the next open. Without this word before the move, the
// move saves them in the journal first. Said for another stretch, or for a step without such a
// journal, it does nothing.
void KeepDroppedFrames(ProjektInfo* project, ProjektInfo* copy, int32_t from, int32_t to);
// After the step: pages and header written back and forced to the disk, the journals
// deleted (a journal that cannot be deleted is marked kWavJournalEnded and forced onto the
// disk, so the next open keeps the step). 1, or 0 when a write failed (the journal stays, so
// the next open goes back to the state before the step; also when the first journal could
// neither be deleted nor marked).
// A write of the step that failed anywhere on the way (a page written back in passing, the
// header) counts too: the file is then not what the project shows.
int EndWavStep(ProjektInfo* project);
// After an EndWavStep that failed, while the program runs: the project's journaled files get
// their bytes back from the journals, its records forget their pages and take the lengths and
// chunk places they had when the step began, the overviews are built again, and one box names
// the file (a second one only when a journal could not be applied: it then stays for the next
// open). The caller puts back what the step changed beside the files (undo history, markers,
// range). 1 when every file is as before the step, 0 otherwise (also when no step was begun).
int RollBackWavStep(ProjektInfo* project);

// Benchmarks set this to measure a step without its journal (the plain moves): BeginWavStep
// then journals nothing. Never set by the program.
inline bool WavJournalsOffForMeasuring = false;

// The first journaled file of the project (the user's own audio file it edits in place), or
// null when it has none.
const char* InPlaceFileOf(const ProjektInfo* project);

// Every file a step is journaled for is named first in this program's list of edited files
// (in its folder of the state folder, store/Internal.h), once a run, so that a start after a
// kill finds the journals beside the user's files without reading any folder of theirs.
// Names with a line break are not listed (their journals are put back at the next open only).
// False when the list could not be written (a full or unwritable state folder): BeginWavStep
// then does not begin the step, as it does when the journal cannot be written.
bool NoteJournaledFile(const char* file);
// At start-up, before anything else: every file that a program no longer running listed and
// that has a journal beside it is put back (or its step finished) as its next open would, in
// silence; a file that a running program lists is its own and stays as it is (its step may be
// under way). The outcomes are kept for the start's one notice (TakeWavsPutBackAtStart).
void PutBackInterruptedWavEdits();
// The files a list of edited files names (its whole lines "J <absolute path>"); reads only.
std::vector<std::string> ParseEditedFilesList(std::string_view text);
// The files the start put back: each with RecoverWavJournal's result (1 put back, 2 finished,
// -1 could not be applied). Handed out once.
std::vector<std::pair<std::string, int>> TakeWavsPutBackAtStart();

// At the next open of a file: 0 no journal (or one never completed, now deleted), 1 the
// file was put back as before the interrupted step and the user was told, 2 the interrupted
// step was finished (a delete whose move had begun, version 4) and the user was told, -1 a
// journal that could not be applied (told; journal and file stay for the user).
int RecoverWavJournal(const char* file);
// The same without telling anyone (the start tells all it did in one notice).
int RecoverWavJournalQuietly(const char* file);
