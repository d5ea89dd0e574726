// CD markers and the project's video link, as the store needs them.

#include "cd/CDMarkers.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "store/RecordCopy.h"
#include "edit/VipRangeEdits.h"
#include "edit/WaveEdits.h"
#include "engine/play/OutputUnits.h"
#include "engine/play/PlayControl.h"
#include "engine/display/TimeConvert.h"
#include "platform/StringTable.h"
#include "store/Messages.h"
#include "store/PlayList.h"
#include "store/Projekt.h"
#include "store/ProjektParticipants.h"
#include "store/ProjektViews.h"
#include "store/SampleInfo.h"
#include "store/Settings.h"

// Set only around the cut and paste in EndCDTrackDrag, which must clear it again on every way out.
int32_t CDTrackMoving = 0;

namespace {

// RemoveAllCDMarkers tests these bits, so ordinary markers without any of them survive it.
constexpr uint32_t kCDBits = CURSOR_CDTRACK | CURSOR_CDSUBINDEX | CURSOR_CDPAUSE;
constexpr int IdsTrackSpacing = 185;
constexpr int IdsTrackTooNear = 628;
constexpr int IdsSubTooNear = 629;
constexpr int IdsSetAutoTrackMarkers = 540;
constexpr int IdsDeleteMarker = 573;
constexpr int IdsCreateMarker = 574;

int32_t RateOf(const ProjektInfo* project)
{
    // The fallback also covers a null project and a rate of 0, so SnapToCDFrame can divide by the
    // result.
    return project && project->pi_SampleRate > 0 ? project->pi_SampleRate : 44100;
}

// The windows redraw what the markers touch: the marker bar and, when the cursor moved to a
// new marker, the range.
void RedrawMarkerBar(ProjektInfo* project)
{
    ProjektViews().MarkersChanged(project);
}

// The first CD marker or the last one gone changes the window's layout.
void RedrawWindow(ProjektInfo* project)
{
    ProjektViews().ProjektChanged(project);
}

// A VIP takes a snapshot after every change; a wave project's marker edits carry no undo.
void TakeUndoStep(ProjektInfo* project, int textId)
{
    // Callers can call this for either kind of project, after the change is complete, so that the
    // snapshot contains it.
    if (project->pi_Kind == PK_VIP)
        CreateUndoProjekt(project, textId);
}

// Frees the marker, so a caller walking the list must fetch the next node first. The
// current-marker pointer is cleared beforehand, or it would point to freed memory, and the count
// is kept in step with the list.
void UnlinkMarker(ProjektInfo* project, PlayListEntry* marker)
{
    if (project->pi_CurrentMarker == marker)
        project->pi_CurrentMarker = nullptr;
    RemoveNode(&marker->pl_Node);
    --project->pi_MarkerCount;
    FreePlayListEntry(marker);
}

// The end of the last CD track: the VIP end plus the configured pause.
int32_t LastTrackEnd(ProjektInfo* project)
{
    const int32_t end = project->pi_Kind == PK_VIP ? GetVipEnd(project) : project->pi_Length;
    return end + Settings.CDPauseInSamples;
}

// One drag at a time: BeginCDTrackDrag fills this and EndCDTrackDrag consumes it. The end is
// inclusive, so a track from 100 to 199 is 100 samples long.
struct DragState {
    ProjektInfo* project = nullptr;
    int32_t start = 0;
    int32_t end = 0;
    bool active = false;
};
DragState gDrag;

} // namespace

// One pass in list order, so the numbers are right only while the list is sorted by position. A
// subindex, a track, two subindexes and a track get 0/1, 1, 1/1, 1/2 and 2. Ordinary and pause
// markers are counted in the result but keep their fields.
int32_t RenumberCDMarkers(ProjektInfo* project)
{
    if (!project)
        return 0;
    int32_t markers = 0;
    int32_t track = 0;
    int32_t subIndex = 1;
    for (PlayListEntry* m : ListItems<PlayListEntry>(project->pi_Markers)) {
        ++markers;
        if (IsCDTrackMarker(m)) {
            m->pl_Top = ++track;
            subIndex = 1;
        } else if (IsCDSubIndexMarker(m)) {
            m->pl_Top = track;
            m->pl_Bottom = subIndex++;
        }
    }
    return markers;
}

// Both divisions round toward zero. At 44100 a frame is 588 samples, so position 1000 gives 75000
// / 44100 = 1 frame and returns 588.
int32_t SnapToCDFrame(const ProjektInfo* project, int32_t position)
{
    const int64_t rate = RateOf(project);
    // Widened before multiplying: in 32 bits, position * 75 would overflow above 28633115 samples,
    // which is under eleven minutes at 44100.
    const int64_t frames = static_cast<int64_t>(position) * 75 / rate;
    const int64_t snapped = rate * frames / 75;
    return snapped < 0 ? 0 : static_cast<int32_t>(snapped);
}

PlayListEntry* FindMarkerAt(const ProjektInfo* project, int32_t position)
{
    if (!project)
        return nullptr;
    for (PlayListEntry* m : ListItems<PlayListEntry>(project->pi_Markers))
        if (m->pl_Left == position)
            return m;
    return nullptr;
}

// Looks in both directions from the position, so it works before the marker is in the list.
// Exactly four seconds is still refused: at 44100 the limit is 176400, and a distance of 176401 is
// the first to pass.
int CheckTrackMarkerSpacing(ProjektInfo* project, const PlayListEntry* except, int32_t position, int tell)
{
    if (!project)
        return 0;
    const int64_t limit = 4LL * RateOf(project);
    for (PlayListEntry* m : ListItems<PlayListEntry>(project->pi_Markers)) {
        if (m == except || !IsCDTrackMarker(m))
            continue;
        if (std::llabs(static_cast<int64_t>(position) - m->pl_Left) <= limit) {
            if (tell)
                MsgBoxId(IdsTrackSpacing, MB_OK | MB_ICONEXCLAMATION);
            return 0;
        }
    }
    return 1;
}

// Compares neighbours in list order, with tracks and subindexes in one chain; pause and ordinary
// markers are skipped and do not break it. Exactly four seconds passes here, unlike in
// CheckTrackMarkerSpacing. The message quotes pl_Top and pl_Bottom, so the numbering must be
// current.
int CheckCDMarkerDistance(ProjektInfo* project)
{
    if (!project)
        return 0;
    const int64_t limit = 4LL * RateOf(project);
    const PlayListEntry* last = nullptr;
    for (PlayListEntry* m : ListItems<PlayListEntry>(project->pi_Markers)) {
        if (!IsCDTrackMarker(m) && !IsCDSubIndexMarker(m))
            continue;
        if (last && static_cast<int64_t>(m->pl_Left) - last->pl_Left < limit) {
            char text[512];
            if (IsCDTrackMarker(m))
                std::snprintf(text, sizeof text, GetStringById(IdsTrackTooNear), static_cast<long>(m->pl_Top));
            else
                std::snprintf(text, sizeof text, GetStringById(IdsSubTooNear), static_cast<long>(m->pl_Top),
                              static_cast<long>(m->pl_Bottom));
            MsgBoxText(text);
            return 0;
        }
        last = m;
    }
    return 1;
}

// Finds the snapped position, refuses a marker of the same kind there or a track too near another,
// then creates, flags and numbers the entry and tells the views. With `internal` set, neither the
// spacing message nor an undo step appears.
const char* SetCDMarker(ProjektInfo* project, int kind, const char* name, int32_t position, int internal)
{
    if (!project || kind < kCDTrack || kind > kCDPause)
        return nullptr;
    const bool playing = EnginePlaying != 0 && CurrentProjekt == project;
    int32_t at;
    if (playing) {
        // During playback the passed position is ignored, and the rules for a track near or after
        // the start do not apply.
        at = SnapToCDFrame(project, GetPlayPosition(project));
    } else {
        at = SnapToCDFrame(project, position);
        if (kind == kCDTrack) {
            if (SamplesToMs(project, position) <= 3999)
                at = 0;
            else if (!FindMarkerAt(project, 0))
                SetCDMarker(project, kCDTrack, "", 0, 0);
        }
    }
    // Counted after the possible marker at 0, so when that one was the first, its own call has
    // already redrawn the window and this one does not.
    const int32_t before = CountCDMarkers(project);
    PlayListEntry* there = FindMarkerAt(project, at);
    // Only a marker of the same kind at the position blocks (the first one found there).
    bool sameKindThere = false;
    // Markers of different kinds may share a position, so every marker there is looked at instead
    // of just the first.
    for (PlayListEntry* m : ListItems<PlayListEntry>(project->pi_Markers))
        if (m->pl_Left == at && ((kind == kCDTrack && IsCDTrackMarker(m)) ||
                                 (kind == kCDSubIndex && IsCDSubIndexMarker(m)) ||
                                 (kind == kCDPause && IsCDPauseMarker(m))))
            sameKindThere = true;
    (void)there;
    if (sameKindThere)
        return nullptr;
    if (kind == kCDTrack && !CheckTrackMarkerSpacing(project, nullptr, at, !internal))
        return nullptr;
    RangeEntryDesc desc{at, at, 0, 0, name ? name : ""};
    PlayListEntry* marker = NewCursorEntry(project, &desc);
    if (!marker)
        return nullptr;
    // Until this line the entry is an ordinary marker. The numbering must come afterwards, since
    // it goes by these flags.
    marker->pl_Flags |= kind == kCDTrack ? CURSOR_CDTRACK : kind == kCDSubIndex ? CURSOR_CDSUBINDEX : CURSOR_CDPAUSE;
    RenumberCDMarkers(project);
    if (!playing) {
        // The old range is saved first because RangeChanged is given it along with the new one.
        // While playing, the cursor stays where the user left it.
        project->pi_PrevRangeInfo = project->pi_RangeInfo;
        project->pi_RangeInfo.ri_Left = project->pi_RangeInfo.ri_Right = at;
        ProjektViews().RangeChanged(project, project->pi_PrevRangeInfo, 1);
    }
    RedrawMarkerBar(project);
    if (!internal)
        TakeUndoStep(project, IdsCreateMarker);
    if (before == 0)
        RedrawWindow(project);
    // Null is kept for "nothing set", so a null name comes back as "". Otherwise this is the
    // caller's own pointer, not a copy.
    return name ? name : "";
}

int DeleteCDMarker(ProjektInfo* project)
{
    if (!project)
        return 0;
    // Only an exact match counts: a cursor one sample beside the marker deletes nothing and
    // returns 0.
    const int32_t cursor = project->pi_RangeInfo.ri_Left;
    PlayListEntry* victim = nullptr;
    for (PlayListEntry* m : ListItems<PlayListEntry>(project->pi_Markers))
        if (m->pl_Left == cursor) {
            victim = m;
            break;
        }
    if (!victim)
        return 0;
    UnlinkMarker(project, victim);
    // The markers behind the deleted one move up: of tracks 1, 2 and 3, removing the second turns
    // 3 into 2.
    RenumberCDMarkers(project);
    TakeUndoStep(project, IdsDeleteMarker);
    RedrawMarkerBar(project);
    if (CountCDMarkers(project) == 0)
        RedrawWindow(project);
    return 1;
}

int RemoveAllCDMarkers(ProjektInfo* project)
{
    if (!project)
        return 0;
    int removed = 0;
    PlayListEntry* m = ListFirst<PlayListEntry>(&project->pi_Markers);
    while (m) {
        // Fetched before UnlinkMarker, which frees the node.
        PlayListEntry* next = ListNext(m);
        if (m->pl_Flags & kCDBits) {
            UnlinkMarker(project, m);
            ++removed;
        }
        m = next;
    }
    RenumberCDMarkers(project);
    RedrawMarkerBar(project);
    RedrawWindow(project);
    return removed;
}

// Object starts are used as they are, without snapping or the spacing check; CheckCDMarkerDistance
// can find those that lie too close. The result is 0 both when there is no track and when every
// object already has its marker.
int SetTrackMarkersAtObjects(ProjektInfo* project)
{
    if (!project)
        return 0;
    SampleInfo* first = ListFirst<SampleInfo>(&project->pi_Samples);
    if (!first)
        return 0;
    int set = 0;
    for (PlayListEntry* o : ListItems<PlayListEntry>(first->si_Objects)) {
        bool have = false;
        // Only a track marker counts as present; a subindex or pause at the same start does not
        // stop a new one.
        for (PlayListEntry* m : ListItems<PlayListEntry>(project->pi_Markers))
            if (m->pl_Left == o->pl_Start && IsCDTrackMarker(m))
                have = true;
        if (have)
            continue;
        RangeEntryDesc desc{o->pl_Start, o->pl_Start, 0, 0, ""};
        if (PlayListEntry* marker = NewCursorEntry(project, &desc)) {
            marker->pl_Flags |= CURSOR_CDTRACK;
            ++set;
        }
    }
    RenumberCDMarkers(project);
    RedrawMarkerBar(project);
    RedrawWindow(project);
    TakeUndoStep(project, IdsSetAutoTrackMarkers);
    return set;
}

// Picks the track under the position, selects it as the range and remembers it for EndCDTrackDrag.
// With track markers at 0, 441000 and 882000, position 500000 selects 441000 to 881999.
int BeginCDTrackDrag(ProjektInfo* project, int32_t position)
{
    // Cleared first, so a failed start leaves no earlier drag for EndCDTrackDrag to finish.
    gDrag = DragState{};
    if (!project)
        return 0;
    PlayListEntry* from = nullptr;
    // Walks backwards, so the first hit is the nearest track start before the position. The
    // comparison is strict: a position exactly on a marker belongs to the track before it. The
    // loop stops at the list head, whose ln_Pred is null.
    for (Node* n = ListTailPred(&project->pi_Markers); n && n->ln_Pred; n = n->ln_Pred) {
        auto* m = FromNode<PlayListEntry>(n);
        if (IsCDTrackMarker(m) && m->pl_Left < position) {
            from = m;
            break;
        }
    }
    if (!from)
        return 0;
    int32_t end = LastTrackEnd(project);
    for (PlayListEntry* m = ListNext(from); m; m = ListNext(m))
        if (IsCDTrackMarker(m)) {
            end = m->pl_Left - 1;
            break;
        }
    project->pi_PrevRangeInfo = project->pi_RangeInfo;
    project->pi_RangeInfo.ri_Left = from->pl_Left;
    project->pi_RangeInfo.ri_Right = end;
    project->pi_RangeInfo.ri_StartChannel = 0;
    project->pi_RangeInfo.ri_EndChannel = std::max(project->pi_Mode - 1, 0);
    gDrag = DragState{project, from->pl_Left, end, true};
    return 1;
}

// The result is signed: positive when the nearest boundary lies after the position, negative when
// before. With a length of 1000000 and track markers at 0 and 441000, position 400000 gives 41000.
int32_t DistanceToCDTrackMarker(ProjektInfo* project, int32_t position)
{
    if (!project)
        return 0;
    // The project length is the starting bound, so it is also the result when no marker and not
    // even the last track's end is nearer.
    int64_t best = project->pi_Length;
    int64_t signedBest = best;
    for (PlayListEntry* m : ListItems<PlayListEntry>(project->pi_Markers)) {
        if (!IsCDTrackMarker(m))
            continue;
        const int64_t d = static_cast<int64_t>(m->pl_Left) - position;
        if (std::llabs(d) < best) {
            best = std::llabs(d);
            signedBest = d;
        }
    }
    const int64_t toEnd = static_cast<int64_t>(LastTrackEnd(project)) - position;
    if (std::llabs(toEnd) < best)
        signedBest = toEnd;
    return static_cast<int32_t>(signedBest);
}

int32_t CDTrackDropPoint(int32_t start, int32_t end, int32_t drop)
{
    // Both places leave the track where it is: for 100 to 199 these are 100 and 200.
    if (drop == start || drop == end + 1)
        return -1;
    return drop > start ? drop - (end - start) : drop;
}

int EndCDTrackDrag(ProjektInfo* project, int32_t drop)
{
    // Copied and cleared before any check, so every call ends the drag, also one that moves
    // nothing.
    const DragState drag = gDrag;
    gDrag = DragState{};
    if (!drag.active || drag.project != project)
        return 0;
    if (CDTrackDropPoint(drag.start, drag.end, drop) < 0)
        return 0;
    // The track is [start, end] with its last sample: all of it moves, so the next track keeps
    // no sliver of it. A drop inside the track itself moves nothing.
    const int32_t length = drag.end + 1 - drag.start;
    if (drop > drag.start && drop <= drag.end)
        return 0;
    // The drop point was measured with the track still in place; behind the track it shifts back
    // by the length once the cut is made. For 100 to 199 dropped at 300 this gives 200.
    const int32_t at = drop > drag.start ? drop - length : drop;
    // The audio goes through the clipboard: cut where it was, pasted at the drop point on the
    // timeline without it. The markers are held aside meanwhile (a cut would drop the track's
    // own ones) and put where their audio went: the track's with it, the others closing the gap
    // and making room at the drop point.
    std::vector<PlayListEntry*> markers;
    // Empties the list without freeing the nodes. Until they are inserted again the vector alone
    // holds them, so no return may come between here and the loop that puts them back.
    while (PlayListEntry* m = ListFirst<PlayListEntry>(&project->pi_Markers)) {
        RemoveNode(ToNode(m));
        markers.push_back(m);
    }
    project->pi_MarkerCount = 0;
    // Maps an old position to its new one. With the track 100 to 199 and `at` 200, 150 goes to 250
    // with the track, 250 closes the gap to 150, and 350 drops to 250, then rises back to 350.
    auto place = [&](int32_t p) {
        if (p >= drag.start && p < drag.start + length)
            return at + (p - drag.start);
        const int32_t q = p < drag.start ? p : p - length;
        return q >= at ? q + length : q;
    };
    CDTrackMoving = 1;
    RangeInfo& r = project->pi_RangeInfo;
    r.ri_Left = drag.start;
    r.ri_Right = drag.start + length;
    int moved = 0;
    if (IsVip(project)) {
        r.ri_StartChannel = r.ri_EndChannel = -1;
        moved = CutVipRangeToClip(project, 0, 1);
        r.ri_Left = r.ri_Right = at;
        // The paste is tried only after a successful cut, as it needs the clip that the cut made.
        moved = moved && PasteVipClip(project, 0, 1);
    } else {
        moved = CutWaveRangeToClip(project);
        r.ri_Left = r.ri_Right = at;
        moved = moved && InsertClipIntoWave(project, 1);
    }
    CDTrackMoving = 0;
    for (PlayListEntry* m : markers) {
        if (moved) {
            const int32_t width = m->pl_Right - m->pl_Left;
            m->pl_Left = place(m->pl_Left);
            m->pl_Right = m->pl_Left + width;
        }
        // Inserted one by one by position, because the move changes the order in which the vector
        // holds them.
        InsertCursorSorted(project, m);
        ++project->pi_MarkerCount;
    }
    ProjektViews().MarkersChanged(project);
    return moved;
}

// Null passes like an empty text, and fewer than 13 digits are accepted too. Spaces and hyphens
// are refused.
bool IsValidCatalog(const char* text)
{
    if (!text)
        return true;
    const size_t n = std::strlen(text);
    if (n > 13)
        return false;
    for (size_t i = 0; i < n; ++i)
        if (text[i] < '0' || text[i] > '9')
            return false;
    return true;
}

void CloseProjectVideo(ProjektInfo* project)
{
    // The mark only: the player itself is closed by the linked media's own participant
    // (cd/ui/MediaPlayer.h), which the store tells after this one.
    if (project && (project->pi_VideoFlags & kVideoOpen))
        project->pi_VideoFlags &= ~kVideoOpen;
}

namespace {

// The CD numbering follows every marker change; a deleted project's video is closed.
class CdParticipant final : public ProjektParticipant {
public:
    const char* ParticipantName() const override { return "cd"; }
    // RenumberCDMarkers sends no change notice itself; if it did, this hook could end up calling
    // itself again.
    void MarkersChanged(ProjektInfo* project) override { RenumberCDMarkers(project); }
    void ProjektDeleting(ProjektInfo* project) override { CloseProjectVideo(project); }
};

} // namespace

ProjektParticipant& CdProjektParticipant()
{
    // Created at the first call and kept until the program ends, so whoever registers it can hold
    // on to the reference.
    static CdParticipant participant;
    return participant;
}
