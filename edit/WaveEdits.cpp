// Destructive edits of a wave project's range, and the wave clip.

#include "edit/WaveEdits.h"

#include <algorithm>
#include <optional>
#include <cstdio>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "store/FileErrors.h"
#include "store/RecordCopy.h"
#include "edit/PositionUpdate.h"
#include "edit/RangesMarkers.h"
#include "edit/SaveAs.h"
#include "store/SampleRuns.h"
#include "platform/StringTable.h"
#include "store/Export.h"
#include "store/Internal.h"
#include "store/Lookup.h"
#include "store/Messages.h"
#include "store/Overview.h"
#include "store/PageCache.h"
#include "store/PlayList.h"
#include "store/Projekt.h"
#include "store/ProjektClose.h"
#include "store/ProjektOps.h"
#include "store/ProjektParticipants.h"
#include "store/ProjektViews.h"
#include "store/SampleBlocks.h"
#include "store/SampleInfo.h"
#include "store/SampleOps.h"
#include "store/SystemBase.h"
#include "store/TrackView.h"
#include "store/VPointer.h"
#include "store/WavJournal.h"
#include "store/WavTransaction.h"
#include "store/FilePrim.h"
#include "store/WaveUndo.h"


namespace {

constexpr int IdsCutting = 61303;          // "Beim Schneiden"
constexpr int IdsInsertMove = 61374;       // "Beim Einfügen (Daten werden zum Ende kopiert)..."
constexpr int IdsInsertCopy = 61375;       // "Beim Einfügen (Clip wird ins Projekt kopiert)..."
constexpr int IdsCopyToClip = 61376;       // "Daten werden ins Clip kopiert..."
constexpr int IdsExtracting = 61377;       // "Beim Extrahieren..."
constexpr int IdsCutCopy = 61379;          // "Beim Ausschneiden (Daten werden ins Clip kopiert)..."
constexpr int IdsCutMove = 61380;          // "Beim Ausschneiden (Daten werden vom Ende kopiert)..."
constexpr int IdsUndoDeleteRange = 545;    // "Lösche Bereich"
constexpr int IdsUndoExtract = 558;        // "Extrahieren"

std::vector<SampleInfo*> Channels(const ProjektInfo* project)
{
    std::vector<SampleInfo*> out;
    for (SampleInfo* s : ListItems<SampleInfo>(project->pi_Samples))
        out.push_back(s);
    return out;
}

int32_t Width(const SampleInfo* s)
{
    return RecordChannels(s);
}

// The abort switches of one edit: on for its sample walks, back to rest on every way out.
class AbortSwitches {
public:
    AbortSwitches() = default;
    AbortSwitches(const AbortSwitches&) = delete;
    AbortSwitches& operator=(const AbortSwitches&) = delete;
    ~AbortSwitches()
    {
        AbortCheckOn = 0;
        ContinueFlag = 1;
        AbortWarningKind = 0;
    }
    // On for a channel's walk; kind 1 warns that samples move in time.
    void On(int32_t kind) const
    {
        AbortCheckOn = 1;
        ContinueFlag = 1;
        AbortWarningKind = kind;
    }
};

// The moves that must not stop half way: when the user aborts, the rest of the run goes on
// with the abort check off (the abort is noted for the message at the end).
class WholeMoves {
public:
    bool aborted = false;
    bool failed = false;

    void Forward(SampleInfo* from, SampleInfo* to, int32_t fromPos, int32_t toPos, int32_t count, int textId)
    {
        count = Clip(from, to, fromPos, toPos, count);
        int32_t done = 0;
        while (!failed && done < count) {
            const SampleRunResult r = CopySampleRun(from, to, fromPos + done, toPos + done, count - done, textId);
            done += r.done;
            failed = r.failed || (r.done == 0 && done < count);
            if (done < count)
                Continue();
        }
    }
    // Runs from the top down: what is left is always the bottom of the run.
    void Backward(SampleInfo* from, SampleInfo* to, int32_t fromPos, int32_t toPos, int32_t count, int textId)
    {
        count = Clip(from, to, fromPos, toPos, count);
        while (!failed && count > 0) {
            const SampleRunResult r = CopySampleRunBackward(from, to, fromPos, toPos, count, textId);
            count -= r.done;
            failed = r.failed || (r.done == 0 && count > 0);
            if (count > 0)
                Continue();
        }
    }
    void Zero(SampleInfo* channel, int32_t position, int32_t count, int32_t index, int32_t channels)
    {
        count = std::max(0, std::min(count, channel->si_Length - position));
        int32_t done = 0;
        while (!failed && done < count) {
            const SampleRunResult r = ZeroSampleRun(channel, position + done, count - done, index, channels);
            done += r.done;
            failed = r.failed || (r.done == 0 && done < count);
            if (done < count)
                Continue();
        }
    }
    void Convert(SampleInfo* source, SampleInfo* target, int32_t targetPos, int32_t count, int32_t index,
                 int32_t channels)
    {
        // The conversion reads the source from its start, so a stopped one starts again.
        for (int tries = 0; !failed && tries < 2; ++tries) {
            const int32_t want = std::max(0, std::min({count, source->si_Length, target->si_Length - targetPos}));
            const SampleRunResult r = ConvertSampleRun(source, target, targetPos, count, index, channels);
            failed = r.failed;
            if (r.done >= want)
                return;
            Continue();
        }
    }
    // Tells the user that the abort finished the edit instead of stopping it.
    void Report() const
    {
        if (aborted)
            MsgBoxId(IdsAbortFinished, MB_OK);
    }

private:
    static int32_t Clip(const SampleInfo* from, const SampleInfo* to, int32_t fromPos, int32_t toPos, int32_t count)
    {
        return std::max(0, std::min({count, from->si_Length - fromPos, to->si_Length - toPos}));
    }
    void Continue()
    {
        aborted = true;
        AbortCheckOn = 0;
        ContinueFlag = 1;
    }
};

void Redraw(ProjektInfo* project)
{
    ProjektViews().ProjektChanged(project);
}

void Save(ProjektInfo* project)
{
    if (IsWave(project))
        SaveWaveProjekt(project);
}

void SaveIfHd(ProjektInfo* project)
{
    if (project && (project->pi_StorageFlags & MEM_HD))
        Save(project);
}

void Activate(ProjektInfo* project)
{
    ProjektViews().BringToTop(project);
}

void ResetViews(ProjektInfo* project)
{
    ResetViewRanges(project);
}

// The clip checks shared by the edits that read the clip: the clip, or null after the message.
ProjektInfo* UsableClip(ProjektInfo* project, int selfMessage)
{
    ProjektInfo* clip = FindClipProjekt(PK_WAVE);
    if (!clip) {
        MsgNoClip();
        return nullptr;
    }
    if (clip == project) {
        MsgBoxId(selfMessage, MB_OK);
        return nullptr;
    }
    if (clip->pi_Length <= 0) {
        MsgClipEmpty();
        return nullptr;
    }
    return clip;
}

// A stretch used by VIP objects may not move.
bool RefuseUsed(const ProjektInfo* project, int32_t a, int32_t b, int message = IdsRangeUsedByObjects)
{
    if (IsWave(project) && IsProjektRangeUsed(project, a, b)) {
        MsgBoxId(message, MB_OK);
        return true;
    }
    return false;
}

// What a wave edit asks of its project before it touches anything. Each command makes one
// RangeEditAllowed call, so the checks run in one order and say why in one message.
struct EditNeeds {
    bool range = true;       // a marked range (l != r)
    bool changes = true;     // changes the samples: a read-only project refuses
    int clipSelf = 0;        // the message when the project is the clip itself; 0: allowed
    // The stretch that moves, which VIP objects must not play: none, the range, the point
    // at its start (clamped to the project), or everything outside the range.
    enum class Moves { None, Range, Point, Outside } moves = Moves::None;
};

bool RangeEditAllowed(const ProjektInfo* project, const EditNeeds& needs)
{
    if (!project)
        return false;
    if (needs.range && project->pi_RangeInfo.ri_Left == project->pi_RangeInfo.ri_Right) {
        MsgNeedRange();
        return false;
    }
    if (needs.changes && (project->pi_ProjektFlags & PF_READONLY)) {
        MsgBoxId(IdsReadOnlyProjekt, MB_OK);
        return false;
    }
    const int32_t l = project->pi_RangeInfo.ri_Left, r = project->pi_RangeInfo.ri_Right;
    const int32_t point = std::clamp(l, 0, std::max(0, project->pi_Length));
    switch (needs.moves) {
    case EditNeeds::Moves::None:
        break;
    case EditNeeds::Moves::Range:
        if (RefuseUsed(project, l, r))
            return false;
        break;
    case EditNeeds::Moves::Point:
        if (RefuseUsed(project, point, point))
            return false;
        break;
    case EditNeeds::Moves::Outside:
        if (RefuseUsed(project, 0, l, IdsUsedBeforeRange) ||
            RefuseUsed(project, r, project->pi_Length, IdsUsedAfterRange))
            return false;
        break;
    }
    if (needs.clipSelf && project == FindClipProjekt(PK_WAVE)) {
        MsgBoxId(needs.clipSelf, MB_OK);
        return false;
    }
    if (!IsWave(project)) {
        // The VIP branches (moving, deleting and pasting track objects) are the VIP edits' own.
        MsgBoxId(IdsWaveOnly, MB_OK);
        return false;
    }
    return true;
}

// What the moves put down goes to the file before the file shrinks: cut short first, a kill
// in between would leave the frames beyond the new end nowhere on the disk.
void WriteBeforeShrinking(ProjektInfo* project)
{
    if (project->pi_StorageFlags & MEM_HD)
        WriteAllPagesForProjekt(project);
}

// Copies the range of every channel into a new clip; the clip, or null (the clip closed again
// after a failed copy).
// A cut turns the abort check on for each channel (sw); a copy runs under its command's switches.
ProjektInfo* FillClip(ProjektInfo* project, int32_t l, int32_t r, int textId, const AbortSwitches* sw)
{
    ProjektInfo* clip = CreateClipProjekt(project, r - l, 0);
    if (!clip)
        return nullptr;
    const std::vector<SampleInfo*> from = Channels(project), to = Channels(clip);
    bool ok = from.size() == to.size();
    for (size_t i = 0; ok && i < from.size() && ContinueFlag; ++i) {
        if (sw)
            sw->On(1);
        const int32_t c = Width(from[i]);
        const SampleRunResult run = CopySampleRun(from[i], to[i], l * c, 0, (r - l) * c, textId);
        ok = !run.failed;
    }
    if (!ok) {
        CloseAndDeleteProjekt(clip);
        return nullptr;
    }
    clip->pi_RangeInfo.ri_Left = clip->pi_RangeInfo.ri_Right = 0;
    ResetViews(clip);
    CopyRangeEntries(project, clip, l, r);
    CopyCursorEntries(project, clip, l, r);
    return clip;
}

// Opens a gap of n frames at l in every channel (already grown to L0 + n).
void OpenGap(ProjektInfo* project, int32_t l, int32_t n, int32_t L0, int textId, const AbortSwitches& sw,
             WholeMoves& moves)
{
    const int32_t L1 = L0 + n;
    // A file opened in place moves what stands behind l up in the file itself; a move that
    // failed stands back where it was.
    const int inFile = MoveJournaledFrames(project, l, l + n, L0 - l);
    moves.failed = moves.failed || inFile == 0;
    for (SampleInfo* ch : Channels(project)) {
        if (inFile >= 0)
            break;
        sw.On(1);
        if (moves.aborted) {
            AbortCheckOn = 0;
        }
        const int32_t c = Width(ch);
        MarkBlocksDirty(ch, L0 * c, L1 * c);
        moves.Backward(ch, ch, l * c, (l + n) * c, (L0 - l) * c, textId);
    }
}

bool SameInterleaving(const SampleInfo* a, const SampleInfo* b)
{
    return ((a->si_Flags ^ b->si_Flags) & MEM_STEREO) == 0;
}

} // namespace

// The undo copy an edit takes before it changes samples. With wave undo on, an edit whose
// copy cannot be made (a full disk, a read-only folder) is not done: without the copy the user could not take it
// back, and an undo that later re-grows the file on the same full disk would fill it with
// silence. True when the edit may go on.
bool TakeUndoCopy(ProjektInfo* project, int32_t start, int32_t end, int32_t entryStart, int32_t entryEnd,
                  int32_t kind, int32_t editCode)
{
    // The copy's own file errors are held: the one box below tells the user what happened,
    // instead of a box per failed write in the terms of the file layer.
    FileErrorHold hold;
    if (SaveUndoRange(project, start, end, entryStart, entryEnd, kind, editCode))
        return true;
    if (!IsPhysicalUndoOn(project, editCode)) {
        hold.Show();
        return true;
    }
    // A folder that takes no files, or a full cache folder, is no full disk: the box names it.
    const std::string cause = UndoCopyNotWrittenText(hold.Path());
    if (!cause.empty())
        MsgBoxText(cause.c_str());
    else
        MsgBoxId(IdsUndoCopyFailed, MB_OK);
    return false;
}

// Helpers ----------------------------------------------------------------------------------------

void MsgCannotOpenProject()
{
    MsgBoxId(IdsCannotOpenProject, MB_OK);
}

void MsgNoClip()
{
    MsgBoxId(IdsNoClip, MB_OK);
}

void MsgClipEmpty()
{
    MsgBoxId(IdsClipEmpty, MB_OK);
}

void MsgTrackLimit()
{
    MsgBoxId(IdsTrackLimit, MB_OK);
}

bool IsChannelRangeUsed(const SampleInfo* channel, int32_t a, int32_t b)
{
    if (!channel || !SysBase)
        return false;
    for (ProjektInfo* vip : ListItems<ProjektInfo>(SysBase->sb_PLProjekts))
        for (SampleInfo* track : ListItems<SampleInfo>(vip->pi_Samples))
            for (PlayListEntry* o : ListItems<PlayListEntry>(track->si_Objects))
                if (o->pl_Sample == channel && o->pl_SrcStart < b && o->pl_SrcEnd > a)
                    return true;
    return false;
}

bool IsProjektRangeUsed(const ProjektInfo* project, int32_t a, int32_t b)
{
    if (!project)
        return false;
    for (SampleInfo* ch : ListItems<SampleInfo>(project->pi_Samples))
        if (ch->si_Users > 0 && IsChannelRangeUsed(ch, a, b))
            return true;
    return false;
}

void ShiftObjectsOfChannel(const SampleInfo* channel, int32_t a, int32_t b, int deleted)
{
    if (!channel || !SysBase)
        return;
    const int32_t d = b - a;
    for (ProjektInfo* vip : ListItems<ProjektInfo>(SysBase->sb_PLProjekts)) {
        bool changed = false;
        for (SampleInfo* track : ListItems<SampleInfo>(vip->pi_Samples)) {
            for (PlayListEntry* o : ListItems<PlayListEntry>(track->si_Objects)) {
                if (o->pl_Sample != channel)
                    continue;
                // An object moves whole with the data when its source starts at or after
                // the edge; one that ends there stays (no object straddles the edge: the
                // edits refuse stretches that objects use).
                if (o->pl_SrcStart >= (deleted ? b : a)) {
                    o->pl_SrcStart += deleted ? -d : d;
                    o->pl_SrcEnd += deleted ? -d : d;
                    changed = true;
                }
            }
        }
        // The snapshots hold the old source positions (gone once the step under way stands).
        if (changed && WavTransaction::Current())
            WavTransaction::Current()->ObjectsShifted(vip);
        else if (changed)
            DeleteAllUndoProjekte(vip);
    }
}

void ShiftObjectsOfProjekt(const ProjektInfo* project, int32_t a, int32_t b, int deleted)
{
    if (!IsWave(project))
        return;
    for (SampleInfo* ch : ListItems<SampleInfo>(project->pi_Samples))
        if (ch->si_Users > 0)
            ShiftObjectsOfChannel(ch, a, b, deleted);
}

void RetargetObjects(ProjektInfo* from, ProjektInfo* to, int32_t shift, int ask)
{
    if (!from || !to || !SysBase || !IsProjektSampleUsed(from))
        return;
    if (ask) {
        char text[512];
        std::snprintf(text, sizeof text, GetResString(IdsRetargetQuestion), ProjektWavName(from).c_str());
        if (!AskUserText(text, IdsRetargetChange, IdsRetargetKeep))
            return;
    }
    const std::vector<SampleInfo*> fromChannels = Channels(from);
    for (ProjektInfo* vip : ListItems<ProjektInfo>(SysBase->sb_PLProjekts)) {
        bool changed = false;
        for (SampleInfo* track : ListItems<SampleInfo>(vip->pi_Samples)) {
            for (PlayListEntry* o : ListItems<PlayListEntry>(track->si_Objects)) {
                if (o->pl_Projekt != from)
                    continue;
                const auto at = std::find(fromChannels.begin(), fromChannels.end(), o->pl_Sample);
                SampleInfo* target = at == fromChannels.end()
                                         ? nullptr
                                         : GetProjektSample(to, int32_t(at - fromChannels.begin()));
                if (!target) {
                    MsgBoxText("Trouble while Changing Objects");
                    continue;
                }
                o->pl_Projekt = to;
                o->pl_SrcStart += shift;
                o->pl_SrcEnd += shift;
                o->pl_LoopStart += shift;
                o->pl_LoopEnd += shift;
                o->pl_OrigPos += shift;
                UnLockSample(o->pl_Sample);
                o->pl_Sample = LockSample(target);
                changed = true;
            }
        }
        if (changed)
            ++vip->pi_Changes;
    }
}

SampleInfo* PairedClipChannel(ProjektInfo* clip, int32_t projectChannels, int32_t i)
{
    const int32_t pairs = std::min(clip->pi_Mode, projectChannels);
    return pairs > 0 ? GetProjektSample(clip, i % pairs) : nullptr;
}

int CheckMonoStereoMatch(ProjektInfo* project, ProjektInfo* clip)
{
    if (!project || !clip)
        return 0;
    const std::vector<SampleInfo*> ch = Channels(project);
    for (size_t i = 0; i < ch.size(); ++i) {
        const SampleInfo* c = PairedClipChannel(clip, int32_t(ch.size()), int32_t(i));
        if (c && !SameInterleaving(ch[i], c)) {
            MsgBoxId(IdsMonoStereoConflict, MB_OK);
            return 0;
        }
    }
    return 1;
}

int Check16BitProject(const ProjektInfo* project)
{
    if (!project)
        return 0;
    const SampleInfo* first = ListFirst<SampleInfo>(&project->pi_Samples);
    if (first && first->si_Bits > 8)
        return 1;
    MsgBoxId(IdsNeed16Bit, MB_OK);
    return 0;
}

void SetProjektSampleCount(ProjektInfo* project, int32_t n)
{
    if (!project)
        return;
    for (SampleInfo* ch : Channels(project))
        SetSampleSize(ch, n * Width(ch));
    project->pi_Length = n;
    ++project->pi_Changes;
}

int ResizeWaveProjekt(ProjektInfo* project, int32_t n)
{
    if (!IsWave(project) || n < 0)
        return 0;
    const int32_t old = project->pi_Length;
    if (!ResizeProjektChannels(project, n))
        return 0;
    if (n > old)
        for (SampleInfo* ch : Channels(project)) {
            const int32_t c = Width(ch);
            ZeroSampleRange(ch, old * c, (n - old) * c, 0, 1);
        }
    ++project->pi_Changes;
    return 1;
}

// Takes an insert of [l, f) back out of every channel (the project had L0 frames before it):
// the tail moves down again, the channels get their old length, and the objects their old
// positions.
static void TakeBackInsert(ProjektInfo* project, int32_t l, int32_t f, int32_t L0)
{
    WholeMoves moves;
    AbortCheckOn = 0;
    const int32_t L1 = L0 + (f - l);
    // A file opened in place moves back with its journal's record.
    const int inFile = MoveJournaledFrames(project, f, l, L1 - f);
    for (SampleInfo* c : Channels(project)) {
        if (inFile >= 0)
            break;
        const int32_t w = Width(c);
        moves.Forward(c, c, f * w, l * w, (L1 - f) * w, IdsCutMove);
    }
    SetProjektSampleCount(project, L0);
    ShiftObjectsOfProjekt(project, l, f, 1);
    Redraw(project);
}

// Edits ------------------------------------------------------------------------------------------

int CopyWaveRangeToClip(ProjektInfo* project)
{
    EditNeeds needs;
    needs.changes = false;
    needs.clipSelf = IdsClipIntoClip;
    if (!RangeEditAllowed(project, needs))
        return 0;
    const int32_t l = project->pi_RangeInfo.ri_Left, r = project->pi_RangeInfo.ri_Right;
    ProjektInfo* clip = FillClip(project, l, r, IdsCopyToClip, nullptr);
    if (!clip) {
        MsgNoClip();
        return 0;
    }
    SaveIfHd(clip);
    Activate(project);
    // An aborted copy leaves no half-filled clip behind.
    if (!ContinueFlag)
        CloseAndDeleteProjekt(clip);
    return 1;
}

int CutWaveRangeToClip(ProjektInfo* project)
{
    EditNeeds needs;
    needs.moves = EditNeeds::Moves::Range;
    needs.clipSelf = IdsCutClipIntoClip;
    if (!RangeEditAllowed(project, needs))
        return 0;
    AbortSwitches sw;
    const int32_t l = project->pi_RangeInfo.ri_Left, r = project->pi_RangeInfo.ri_Right;
    ProjektInfo* clip = FillClip(project, l, r, IdsCutCopy, &sw);
    if (!clip)
        return 0;
    ++project->pi_Changes;
    SaveIfHd(clip);
    int result = 1;
    if (ContinueFlag)
        result = DeleteWaveRange(project, IdsCutMove);
    Activate(project);
    if (!ContinueFlag)
        CloseAndDeleteProjekt(clip);
    return result;
}

int DeleteWaveRange(ProjektInfo* project, int textId)
{
    EditNeeds needs;
    needs.moves = EditNeeds::Moves::Range;
    if (!RangeEditAllowed(project, needs))
        return 0;
    AbortSwitches sw;
    const int32_t l = project->pi_RangeInfo.ri_Left, r = project->pi_RangeInfo.ri_Right;
    const int32_t L0 = project->pi_Length;
    if ((project->pi_TempFlags & TMP_FROMOUTSIDE) && r - l >= L0) {
        MsgBoxId(IdsSharedFile, MB_OK);
        return 0;
    }
    if (l < 0 || r < l || r > L0)
        return 0;
    // What stands behind the range moves down over it: a file opened in place moves it in the
    // file itself, with the journal's progress record instead of a copy of everything behind.
    const WavMove move{r, l, L0 - r};
    WavTransaction step(project, l, WJ_EDIT, WavTransaction::Keeps::Everything, -1, nullptr, &move);
    // The undo copy is made whole: an abort counts only once samples move.
    AbortCheckOn = 0;
    if (!step.Ok() || !TakeUndoCopy(project, l, r, l, l, UNDO_DELETE))
        return 0;
    WholeMoves moves;
    const std::vector<SampleInfo*> ch = Channels(project);
    const int inFile = MoveJournaledFrames(project, r, l, L0 - r);
    // A move that failed stands back where it was; nothing is cut.
    if (inFile == 0)
        return step.Finish(0);
    for (SampleInfo* c : ch) {
        if (inFile > 0)
            break;
        sw.On(1);
        if (moves.aborted)
            AbortCheckOn = 0;
        const int32_t w = Width(c);
        MarkBlocksDirty(c, l * w, r * w);
        moves.Forward(c, c, r * w, l * w, (L0 - r) * w, textId);
    }
    WriteBeforeShrinking(project);
    // The lengths follow whatever the moves achieved, so the channels stay of one length.
    for (SampleInfo* c : ch) {
        if (!SetSampleSize(c, (L0 - (r - l)) * Width(c)))
        {
            // A file that could not take its new length is taken back with the whole step.
            moves.failed = true;
            if (!QuietFileWriteErrors::On())
                INTERNAL_ERROR("Channel not shortened in DeleteWaveRange");
        }
        ShiftObjectsOfChannel(c, l, r, 1);
    }
    project->pi_Length = L0 - (r - l);
    UpdatePositionsAfterEdit(project, L0, l, r, EDIT_DELETE, 1.0, 1);
    project->pi_RangeInfo.ri_Right = l;
    CreateUndoProjekt(project, IdsUndoDeleteRange);
    Redraw(project);
    Save(project);
    moves.Report();
    return step.Finish(moves.failed ? 0 : 1);
}

namespace {
int InsertProjektAt(ProjektInfo* project, ProjektInfo* clip, int32_t l, int32_t count);
} // namespace

int InsertClipIntoWave(ProjektInfo* project, int32_t count)
{
    if (!project)
        return 0;
    ProjektInfo* clip = FindClipProjekt(PK_WAVE);
    if (!clip) {
        MsgNoClip();
        return 0;
    }
    if (clip == project) {
        MsgBoxId(IdsPasteClipIntoClip, MB_OK);
        return 0;
    }
    if (count != 1) {
        MsgBoxText(count > 1 ? "Number >1" : "Number <1");
        // A count below one would take samples away instead of adding them.
        if (count < 1)
            return 0;
    }
    const int32_t n = clip->pi_Length;
    if (n <= 0) {
        MsgClipEmpty();
        return 0;
    }
    const int32_t l = std::clamp(project->pi_RangeInfo.ri_Left, 0, project->pi_Length);
    return InsertProjektAt(project, clip, l, count);
}

namespace {

// Inserts `count` copies of the source project at frame l of the project; the objects that
// played from the source play the inserted copy afterwards. The guard and the undo copy of
// every paste.
int InsertProjektAt(ProjektInfo* project, ProjektInfo* clip, int32_t l, int32_t count)
{
    AbortSwitches sw;
    const int32_t n = clip->pi_Length;
    const int32_t L0 = project->pi_Length;
    const int64_t added = int64_t(count) * n;
    if (L0 + added > kMaxProjektLength) {
        MsgBoxId(IdsLengthTooLarge, MB_OK);
        return 0;
    }
    EditNeeds needs;
    needs.range = false;
    needs.moves = EditNeeds::Moves::Point;
    if (!RangeEditAllowed(project, needs) || !CheckMonoStereoMatch(project, clip))
        return 0;
    const int32_t f = l + int32_t(added);
    const int32_t L1 = L0 + int32_t(added);
    const WavMove move{l, f, L0 - l};
    WavTransaction step(project, l, WJ_EDIT, WavTransaction::Keeps::Everything, -1, clip, &move);
    if (!step.Ok())
        return 0;
    if (!ResizeProjektChannels(project, L1)) {
        SetProjektSampleCount(project, L0);
        return 0;
    }
    WholeMoves moves;
    OpenGap(project, l, int32_t(added), L0, IdsInsertMove, sw, moves);
    // Nothing is written into a gap that did not open: its frames stand nowhere else.
    if (moves.failed)
        return step.Finish(0);
    ShiftObjectsOfProjekt(project, l, f, 0);

    // Pairs: the clip's channels again from its first after min(clip, project) pairs.
    const std::vector<SampleInfo*> ch = Channels(project);
    for (size_t i = 0; i < ch.size(); ++i) {
        SampleInfo* from = PairedClipChannel(clip, int32_t(ch.size()), int32_t(i));
        if (!from)
            continue;
        const int32_t c = Width(ch[i]);
        MarkBlocksDirty(ch[i], l * c, f * c);
        int32_t p = l;
        for (int32_t k = 0; k < count; ++k, p += n) {
            sw.On(1);
            if (moves.aborted)
                AbortCheckOn = 0;
            if (from->si_Bits == ch[i]->si_Bits)
                moves.Forward(from, ch[i], 0, p * c, n * c, IdsInsertCopy);
            else
                moves.Convert(from, ch[i], p * c, n * c, int32_t(i), int32_t(ch.size()));
        }
    }
    // The undo copy is made whole, without an abort question; without it the paste is taken
    // back.
    AbortCheckOn = 0;
    if (!TakeUndoCopy(project, l, f, l, f, UNDO_INSERT)) {
        TakeBackInsert(project, l, f, L0);
        return 0;
    }
    // Objects that played from the clip now play the pasted copy.
    RetargetObjects(clip, project, l, 1);
    project->pi_Length = L1;
    project->pi_RangeInfo.ri_Right = f;
    UpdatePositionsAfterEdit(project, L0, l, f, EDIT_INSERT, 1.0, 1);
    CopyCursorEntriesAt(clip, project, l, 0, n);
    Redraw(project);
    Save(project);
    moves.Report();
    return step.Finish(moves.failed ? 0 : 1);
}

} // namespace

int InsertProjektIntoWave(ProjektInfo* project, ProjektInfo* source, int32_t at)
{
    if (!project || !source || !IsWave(project) || source->pi_Length <= 0)
        return 0;
    return InsertProjektAt(project, source, std::clamp(at, 0, project->pi_Length), 1);
}

int OverwriteWithClip(ProjektInfo* project)
{
    if (!project)
        return 0;
    AbortSwitches sw;
    ProjektInfo* clip = UsableClip(project, IdsOverwriteClipWithClip);
    if (!clip || !CheckMonoStereoMatch(project, clip))
        return 0;
    if (!IsWave(project))
        return 0;  // the VIP clip is pasted by the VIP edits
    const int32_t l = std::clamp(project->pi_RangeInfo.ri_Left, 0, project->pi_Length);
    const int32_t n = std::min(clip->pi_Length, project->pi_Length - l);
    if (n <= 0)
        return 0;
    WavTransaction step(project, l, WJ_EDIT, WavTransaction::Keeps::Everything, l + n);
    if (!step.Ok() || !TakeUndoCopy(project, l, l + n, l, l + n, UNDO_REPLACE))
        return 0;
    bool failed = false;
    const std::vector<SampleInfo*> ch = Channels(project);
    for (size_t i = 0; i < ch.size() && ContinueFlag; ++i) {
        SampleInfo* from = PairedClipChannel(clip, int32_t(ch.size()), int32_t(i));
        if (!from)
            continue;
        sw.On(0);
        const int32_t c = Width(ch[i]);
        const SampleRunResult run = from->si_Bits == ch[i]->si_Bits
                                        ? CopySampleRun(from, ch[i], 0, l * c, n * c, IdsCutting)
                                        : ConvertSampleRun(from, ch[i], l * c, n * c, int32_t(i), int32_t(ch.size()));
        failed = failed || run.failed;
    }
    Redraw(project);
    return step.Finish(failed ? 0 : 1);
}

int MixClipIntoWave(ProjektInfo* project)
{
    if (!project)
        return 0;
    AbortSwitches sw;
    ProjektInfo* clip = UsableClip(project, IdsMixClipWithClip);
    if (!clip)
        return 0;
    if (!IsWave(project)) {
        MsgBoxId(IdsWaveOnly, MB_OK);
        return 0;
    }
    const int32_t l = std::clamp(project->pi_RangeInfo.ri_Left, 0, project->pi_Length);
    const int32_t n = std::min(clip->pi_Length, project->pi_Length - l);
    const SampleInfo* a = ListFirst<SampleInfo>(&project->pi_Samples);
    const SampleInfo* b = ListFirst<SampleInfo>(&clip->pi_Samples);
    if (!a || !b || a->si_Bits != b->si_Bits) {
        MsgBoxId(IdsBitsDiffer, MB_OK);
        return 0;
    }
    if (!CheckMonoStereoMatch(project, clip) || n <= 0)
        return 0;
    WavTransaction step(project, l, WJ_EDIT, WavTransaction::Keeps::Everything, l + n);
    if (!step.Ok() || !TakeUndoCopy(project, l, l + n, l, l + n, UNDO_REPLACE))
        return 0;
    bool failed = false;
    const std::vector<SampleInfo*> ch = Channels(project);
    for (size_t i = 0; i < ch.size() && ContinueFlag; ++i) {
        SampleInfo* from = PairedClipChannel(clip, int32_t(ch.size()), int32_t(i));
        if (!from)
            continue;
        sw.On(0);
        const int32_t c = Width(ch[i]);
        failed = MixSampleRun(from, ch[i], 0, l * c, n * c).failed || failed;
    }
    BuildAllSubSamples(project, 0);
    Redraw(project);
    Save(project);
    return step.Finish(failed ? 0 : 1);
}

int CrossfadeClipAtRange(ProjektInfo* project, int32_t a, int32_t b)
{
    if (!IsWave(project))
        return 0;
    ProjektInfo* clip = UsableClip(project, IdsCrossfadeClipWithClip);
    if (!clip)
        return 0;
    const int32_t n = clip->pi_Length;
    const int32_t s = project->pi_RangeInfo.ri_Left - n;
    if (s < 0) {
        MsgBoxId(IdsClipTooLarge, MB_OK);
        return 0;
    }
    const SampleInfo* first = ListFirst<SampleInfo>(&project->pi_Samples);
    const SampleInfo* clipFirst = ListFirst<SampleInfo>(&clip->pi_Samples);
    if (!first || !clipFirst || first->si_Bits != clipFirst->si_Bits) {
        MsgBoxId(IdsBitsDiffer, MB_OK);
        return 0;
    }
    if (!CheckMonoStereoMatch(project, clip))
        return 0;
    if (s + n > project->pi_Length)
        return 0;
    WavTransaction step(project, s, WJ_EDIT, WavTransaction::Keeps::Everything, s + n);
    if (!step.Ok())
        return 0;
    // The undo copy keeps the range a..b with it.
    const RangeInfo saved = project->pi_RangeInfo;
    project->pi_RangeInfo.ri_Left = a;
    project->pi_RangeInfo.ri_Right = b;
    const bool copied = TakeUndoCopy(project, s, s + n, s, s + n, UNDO_REPLACE);
    project->pi_RangeInfo = saved;
    if (!copied)
        return 0;
    bool failed = false;
    const std::vector<SampleInfo*> ch = Channels(project);
    for (size_t i = 0; i < ch.size(); ++i) {
        SampleInfo* from = PairedClipChannel(clip, int32_t(ch.size()), int32_t(i));
        if (!from)
            continue;
        const int32_t c = Width(ch[i]);
        failed = CrossfadeSampleRun(from, ch[i], s * c, n * c).failed || failed;
    }
    Redraw(project);
    Save(project);
    return step.Finish(failed ? 0 : 1);
}

int InsertSilence(ProjektInfo* project)
{
    EditNeeds needs;
    needs.moves = EditNeeds::Moves::Point;
    if (!RangeEditAllowed(project, needs))
        return 0;
    AbortSwitches sw;
    const int32_t l = project->pi_RangeInfo.ri_Left, r = project->pi_RangeInfo.ri_Right;
    const int32_t L0 = project->pi_Length;
    if (l < 0 || r < l || l > L0 || int64_t(L0) + (r - l) > kMaxProjektLength) {
        MsgBoxId(IdsLengthTooLarge, MB_OK);
        return 0;
    }
    const int32_t L1 = L0 + (r - l);
    const WavMove move{l, r, L0 - l};
    WavTransaction step(project, l, WJ_EDIT, WavTransaction::Keeps::Everything, -1, nullptr, &move);
    if (!step.Ok())
        return 0;
    if (!ResizeProjektChannels(project, L1)) {
        SetProjektSampleCount(project, L0);
        return 0;
    }
    // Nothing is written into a gap that did not open: its frames stand nowhere else.
    const int inFile = MoveJournaledFrames(project, l, r, L0 - l);
    if (inFile == 0)
        return step.Finish(0);
    ShiftObjectsOfProjekt(project, l, r, 0);
    WholeMoves moves;
    const std::vector<SampleInfo*> ch = Channels(project);
    for (size_t i = 0; i < ch.size(); ++i) {
        sw.On(1);
        if (moves.aborted)
            AbortCheckOn = 0;
        const int32_t c = Width(ch[i]);
        if (inFile < 0) {
            MarkBlocksDirty(ch[i], L0 * c, L1 * c);
            moves.Backward(ch[i], ch[i], l * c, r * c, (L0 - l) * c, IdsCutting);
        } else {
            MarkBlocksDirty(ch[i], l * c, r * c);
        }
        moves.Zero(ch[i], l * c, (r - l) * c, int32_t(i), int32_t(ch.size()));
    }
    AbortCheckOn = 0;
    if (!TakeUndoCopy(project, l, r, l, r, UNDO_INSERT)) {
        TakeBackInsert(project, l, r, L0);
        return 0;
    }
    project->pi_Length = L1;
    UpdatePositionsAfterEdit(project, L0, l, r, EDIT_INSERT, 1.0, 1);
    Redraw(project);
    Save(project);
    moves.Report();
    return step.Finish(moves.failed ? 0 : 1);
}

int ExtractRange(ProjektInfo* project)
{
    EditNeeds needs;
    needs.moves = EditNeeds::Moves::Outside;
    if (!RangeEditAllowed(project, needs))
        return 0;
    AbortSwitches sw;
    const int32_t l = project->pi_RangeInfo.ri_Left, r = project->pi_RangeInfo.ri_Right;
    const int32_t L0 = project->pi_Length;
    if (l < 0 || r < l || r > L0)
        return 0;
    WavTransaction step(project, 0);
    if (!step.Ok() || !TakeUndoCopy(project, 0, L0, 0, r - l, UNDO_REPLACE))
        return 0;
    // What is kept moves to the start, and the objects that play it with it (with wave undo on,
    // the copy just made is the newest entry).
    if (IsPhysicalUndoOn(project, 0))
        SetNewestUndoObjectMove(project, 0, -l);
    WholeMoves moves;
    const std::vector<SampleInfo*> ch = Channels(project);
    for (SampleInfo* c : ch) {
        sw.On(1);
        if (moves.aborted)
            AbortCheckOn = 0;
        const int32_t w = Width(c);
        MarkBlocksDirty(c, 0, l * w);
        moves.Forward(c, c, l * w, 0, (r - l) * w, IdsExtracting);
    }
    WriteBeforeShrinking(project);
    for (SampleInfo* c : ch) {
        if (!SetSampleSize(c, (r - l) * Width(c)))
        {
            // A file that could not take its new length is taken back with the whole step.
            moves.failed = true;
            if (!QuietFileWriteErrors::On())
                INTERNAL_ERROR("Channel not shortened in ExtractRange");
        }
        ShiftObjectsOfChannel(c, 0, l, 1);
    }
    project->pi_Length = r - l;
    UpdatePositionsAfterEdit(project, L0, l, r, EDIT_KEEP, 1.0, 1);
    project->pi_RangeInfo.ri_Left = 0;
    project->pi_RangeInfo.ri_Right = r - l;
    Redraw(project);
    CreateUndoProjekt(project, IdsUndoExtract);
    Save(project);
    moves.Report();
    return step.Finish(moves.failed ? 0 : 1);
}

int SilenceRange(ProjektInfo* project)
{
    if (!RangeEditAllowed(project, EditNeeds{}))
        return 0;
    AbortSwitches sw;
    sw.On(0);
    const int32_t l = project->pi_RangeInfo.ri_Left, r = project->pi_RangeInfo.ri_Right;
    if (l < 0 || r < l || r > project->pi_Length)
        return 0;
    WavTransaction step(project, l, WJ_EDIT, WavTransaction::Keeps::Everything, r);
    if (!step.Ok() || !TakeUndoCopy(project, l, r, l, r, UNDO_REPLACE))
        return 0;
    bool failed = false;
    const std::vector<SampleInfo*> ch = Channels(project);
    for (size_t i = 0; i < ch.size() && ContinueFlag; ++i) {
        const int32_t c = Width(ch[i]);
        failed = ZeroSampleRun(ch[i], l * c, (r - l) * c, int32_t(i), int32_t(ch.size())).failed || failed;
    }
    ProjektViews().SamplesChanged(project, nullptr, l, r);
    RedrawVipsUsingProjekt(project, 0);
    return step.Finish(failed ? 0 : 1);
}
