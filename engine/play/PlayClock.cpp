/*
 * Turns the master unit's output-frame count into moving cursors and meters. Records go into two
 * queues stamped with the output frame at which they will sound; ProcessTimedPlayEvents compares
 * the stamps with PlayClock, takes what is due and passes the newest position to UpdatePlayCursor.
 * The cursor is drawn by inversion, so Drawn must match the screen exactly: erasing, drawing,
 * forgetting and restoring all go through its flags. The queues and their counts are touched only
 * under PlayEventLock, which is released before the cursor is drawn.
 */
#include "engine/play/PlayClock.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "engine/EngineWindows.h"
#include "engine/play/PlayCycle.h"
#include "engine/play/PlayLayouts.h"
#include "engine/sync/Sync.h"
#include "engine/play/ToolWindows.h"
#include "engine/play/Units.h"
#include "platform/Driver.h"
#include "store/Settings.h"
#include "store/PlayList.h"
#include "store/Projekt.h"
#include "store/SystemBase.h"

std::mutex PlayEventLock;

namespace {

constexpr uint32_t FlagFollow = 0x1;
// Has an effect only together with FlagFollow; with FlagFollow alone the view stays centred on the
// cursor.
constexpr uint32_t FlagFollowByPage = 0x2;

// The queue records' fields: a cursor record is {stamp, position}, a peak record {stamp, left,
// right, track}.
inline uint32_t& Stamp(PlayListEntry* e) { return reinterpret_cast<uint32_t&>(e->pl_From); }

// Which track views show the drawn cursor: one flag per track and display section of the
// project whose cursor was drawn last.
struct DrawnCursors {
    ProjektInfo* project = nullptr;
    std::vector<uint8_t> flags;
    uint8_t& At(int32_t track, int32_t display)
    {
        // Three slots per track, one for each possible display section: track 2, section 1 is slot
        // 7. The vector grows on demand, so a reference returned earlier may dangle after the next
        // call.
        const size_t i = static_cast<size_t>(track) * 3 + static_cast<size_t>(display);
        if (i >= flags.size())
            flags.resize(i + 1, 0);
        return flags[i];
    }
};
DrawnCursors Drawn;

bool Visible(const ProjektInfo* p, int32_t track, int32_t display)
{
    // The start channel is inclusive and the end channel exclusive: 2 and 5 show tracks 2, 3 and
    // 4.
    return track >= p->pi_VisibleStartChannels[display] && track < p->pi_VisibleEndChannels[display];
}

void Invert(ProjektInfo* p, int32_t track, int32_t display, int32_t position, int rangeForm)
{
    EngineWindows().InvertPlayCursor(p, track, display, position, rangeForm);
}

void Redraw(ProjektInfo* p)
{
    EngineWindows().RedrawChangedViews(p);
}

void FreeQueue(ListHeader* list, int32_t& count)
{
    // The count is reset along with the list, so the caller must hold PlayEventLock for both.
    while (auto* e = static_cast<PlayListEntry*>(static_cast<void*>(RemHead(list))))
        FreePlayListEntry(e);
    count = 0;
}

} // namespace

uint32_t PlayClock()
{
    if (!SysBase || SysBase->sb_ClockRate == 0)
        return 1;
    // The unsigned subtraction survives a wrap of timeGetTime. With a base of 1500 ms taken 500 ms
    // ago and a rate of 44100, the result is 2000 ms, or 88200 frames.
    const int64_t ms = static_cast<int32_t>(timeGetTime() - static_cast<uint32_t>(SysBase->sb_ClockTime)) +
                       int64_t{SysBase->sb_ClockMs};
    return static_cast<uint32_t>(std::llround(static_cast<double>(SysBase->sb_ClockRate) * static_cast<double>(ms) / 1000.0));
}

void QueueCursorPosition(int32_t position)
{
    if (!SysBase)
        return;
    std::lock_guard<std::mutex> lock(PlayEventLock);
    PlayListEntry* e = CreatePlayListEntry(__FILE__, __LINE__);
    if (!e)
        return;
    // The stamp is the frame count at this moment, so sb_SentFrames must already be advanced to
    // the time at which the position sounds.
    Stamp(e) = static_cast<uint32_t>(SysBase->sb_SentFrames);
    e->pl_To = position;
    AddTail(&SysBase->sb_CursorEvents, &e->pl_Node);
    ++SysBase->sb_CursorEventCount;
}

void QueueScrubPositions(PU* unit, int32_t position, int32_t frames)
{
    if (!unit || !SysBase || !unit->pu_Master || unit->pu_Device == -1 || frames <= 4 || PlaySpeed == 0.0)
        return;
    // 1600 frames become 16 steps of 100, while 60 frames stay one step of 60. The cursor then
    // glides through a long buffer instead of jumping once per buffer.
    const int32_t steps = frames > 99 ? 16 : 1;
    const int32_t step = frames > 99 ? frames / 16 : frames;
    const double speed = std::fabs(PlaySpeed);
    for (int32_t i = 0; i < steps; ++i) {
        position += PlaySpeed > 0 ? step : -step;
        // A step of 100 source frames at speed 2.0 takes 50 output frames. The fraction is cut off
        // here, but for the master unit SendOneBuffer later sets the count to its exact value.
        SysBase->sb_SentFrames += static_cast<int64_t>(step / speed);
        QueueCursorPosition(position);
    }
}

void QueuePeakEvent(int64_t time, int32_t left, int32_t right, int32_t track)
{
    if (!SysBase)
        return;
    std::lock_guard<std::mutex> lock(PlayEventLock);
    PlayListEntry* e = CreatePlayListEntry(__FILE__, __LINE__);
    if (!e)
        return;
    Stamp(e) = static_cast<uint32_t>(time);
    e->pl_To = left;
    e->pl_Pos = right;
    e->pl_PosEnd = track;
    AddTail(&SysBase->sb_PeakEvents, &e->pl_Node);
    ++SysBase->sb_PeakEventCount;
}

void ClearPlayEvents()
{
    if (!SysBase)
        return;
    // One lock covers both queues, so no consumer sees one emptied and the other still full.
    std::lock_guard<std::mutex> lock(PlayEventLock);
    FreeQueue(&SysBase->sb_CursorEvents, SysBase->sb_CursorEventCount);
    FreeQueue(&SysBase->sb_PeakEvents, SysBase->sb_PeakEventCount);
}

void ProcessTimedPlayEvents(PU* unit)
{
    if (!PlayActive || !SysBase || !unit)
        return;
    ProjektInfo* project = unit->pu_Projekt;
    const uint32_t clock = PlayClock();
    bool taken = false;
    uint32_t best = 0;
    int32_t position = 0;
    {
        std::lock_guard<std::mutex> lock(PlayEventLock);
        auto* e = ListFirst<PlayListEntry>(&SysBase->sb_CursorEvents);
        while (e) {
            // The successor is fetched first because the record may go back to the pool below.
            auto* next = ListNext(e);
            if (StampBefore(Stamp(e), clock)) {
                // All due records are removed, but only the latest position counts. At clock 1000,
                // stamps 400 and 900 are taken and 900 wins, while 1200 stays queued. On equal
                // stamps the one later in the queue wins.
                if (!taken || !StampBefore(Stamp(e), best)) {
                    best = Stamp(e);
                    position = e->pl_To;
                }
                taken = true;
                RemoveNode(&e->pl_Node);
                --SysBase->sb_CursorEventCount;
                FreePlayListEntry(e);
            }
            e = next;
        }
    }
    PU* active = GetActiveAOU(project);
    // Due records are used up even when the project has no active unit; the cursor then simply
    // stays where it is.
    if (taken && active) {
        SysBase->sb_CursorPos = position;
        const int32_t rate = std::max(SysBase->sb_ClockRate, 1);
        // The product needs 64 bits: in 32 bits it would overflow beyond 2147483 frames, about 48
        // seconds at 44100.
        SysBase->sb_CursorMs = static_cast<int32_t>(int64_t{position} * 1000 / rate);
        active->pu_Cursor = position;
        UpdatePlayCursor(active);
    }
    bool peaks = false;
    {
        std::lock_guard<std::mutex> lock(PlayEventLock);
        auto* e = ListFirst<PlayListEntry>(&SysBase->sb_PeakEvents);
        while (e) {
            auto* next = ListNext(e);
            if (StampBefore(Stamp(e), clock)) {
                // This call runs with PlayEventLock held, and std::mutex is not recursive, so the
                // window's handler must not queue or clear play events.
                EngineWindows().SetTrackPeak(project, e->pl_PosEnd, e->pl_To, e->pl_Pos);
                peaks = true;
                RemoveNode(&e->pl_Node);
                --SysBase->sb_PeakEventCount;
                FreePlayListEntry(e);
            }
            e = next;
        }
    }
    if (peaks && active)
        EngineWindows().DrawTrackMeters(project);
}

void UpdatePlayCursor(PU* unit)
{
    // Only a master unit moves the cursor, and an unchanged position returns before anything is
    // inverted.
    if (!unit || !unit->pu_Projekt || !unit->pu_Master || unit->pu_CursorDrawn == unit->pu_Cursor)
        return;
    ProjektInfo* p = unit->pu_Projekt;
    // The flags describe the views of one project only, so they are dropped when another project's
    // cursor is drawn.
    if (Drawn.project != p) {
        Drawn.project = p;
        Drawn.flags.clear();
    }
    const int32_t oldPos = unit->pu_CursorDrawn;
    const int32_t newPos = unit->pu_Cursor;
    // The time display follows the play position, except while time code drives it.
    if (newPos >= 0 && !(SyncSettings.SyncFlags & SYNC_SMPTE_RUNNING))
        UpdateTimeDisplayLine(p, newPos, 0);
    const int32_t displays = std::clamp(p->pi_Displays, 1, 3);
    const int32_t length = p->pi_Length;
    const uint32_t flags = Settings.Flags;
    // Inverts at the old position only where the flag says a cursor stands; in any other view the
    // inversion would leave a stray line.
    auto eraseOld = [&](int32_t t, int32_t d, int rangeForm) {
        uint8_t& drawn = Drawn.At(t, d);
        if (drawn)
            Invert(p, t, d, oldPos, rangeForm);
        drawn = 0;
    };
    auto drawNew = [&](int32_t t, int32_t d, int rangeForm) {
        if (newPos == -1)
            return;
        Invert(p, t, d, newPos, rangeForm);
        Drawn.At(t, d) = 1;
    };

    // Without following, no view moves, so each view can swap its old cursor for the new one in a
    // single pass.
    if (!(flags & FlagFollow)) {
        int32_t t = 0;
        for (SampleInfo* track : ListItems<SampleInfo>(p->pi_Samples)) {
            (void)track;
            for (int32_t d = 0; d < displays; ++d) {
                if (!Visible(p, t, d))
                    continue;
                eraseOld(t, d, 0);
                drawNew(t, d, 0);
            }
            ++t;
        }
    } else {
        // Following: the old cursor goes before any view moves, so a redraw never meets it.
        int32_t t = 0;
        for (SampleInfo* track : ListItems<SampleInfo>(p->pi_Samples)) {
            (void)track;
            for (int32_t d = 0; d < displays; ++d)
                if (Visible(p, t, d))
                    eraseOld(t, d, 1);
            ++t;
        }
        if (newPos != -1) {
            for (SampleInfo* track : ListItems<SampleInfo>(p->pi_Samples)) {
                // Only the view of section 0 is scrolled; its width w is kept wherever the
                // project's limits allow it.
                TrackSectionView& v = track->si_DisplayViews[0];
                const int32_t w = v.tsv_LastSample - v.tsv_FirstSample;
                if (flags & FlagFollowByPage) {
                    if (newPos < v.tsv_FirstSample) {
                        // Moving left past the view, this mode bit puts the cursor at the right
                        // edge, otherwise it lands at the left edge. For view 3000..4000 and
                        // position 2900 that gives 1900..2900 or 2900..3900.
                        if (p->pi_PlayMode & 0x10) {
                            v.tsv_LastSample = newPos >= length ? length : newPos;
                            v.tsv_FirstSample = std::max(v.tsv_LastSample - w, 0);
                        } else {
                            v.tsv_FirstSample = std::max(newPos, 0);
                            v.tsv_LastSample = std::min(newPos + w, length);
                        }
                    } else if (newPos > v.tsv_LastSample) {
                        // Turning the page puts the cursor at the left edge, except near the end:
                        // with length 5000 and width 1000, position 4500 shows 4000..5000.
                        v.tsv_LastSample = std::min(newPos + w, length);
                        v.tsv_FirstSample = std::max(v.tsv_LastSample - w, 0);
                    }
                } else {
                    // Centred following stops at both ends. With width 1000 and length 5000,
                    // position 2000 shows 1500..2500, while 200 shows 0..1000.
                    const int32_t o = w / 2;
                    if (newPos < o) {
                        v.tsv_FirstSample = 0;
                        v.tsv_LastSample = w;
                    } else if (newPos > length - o) {
                        v.tsv_FirstSample = length - w;
                        v.tsv_LastSample = length;
                    } else {
                        v.tsv_FirstSample = newPos - o;
                        v.tsv_LastSample = newPos + o;
                    }
                }
            }
        }
        Redraw(p);
        t = 0;
        for (SampleInfo* track : ListItems<SampleInfo>(p->pi_Samples)) {
            (void)track;
            for (int32_t d = 0; d < displays; ++d)
                if (Visible(p, t, d))
                    drawNew(t, d, 1);
            ++t;
        }
    }
    // Remembered as the place to erase next time; after a -1 a repeated removal returns at the
    // top.
    unit->pu_CursorDrawn = newPos;
}

void ForgetDrawnPlayCursor(ProjektInfo* project)
{
    // The project stays noted, so RestorePlayCursor still recognises it; with the flags gone, the
    // next move does not invert at the old place.
    if (Drawn.project == project)
        Drawn.flags.clear();
}

void RestorePlayCursor(ProjektInfo* project)
{
    if (!project || Drawn.project != project)
        return;
    // Cleared even when nothing is redrawn below, because the repaint has already removed the
    // cursor from the views.
    Drawn.flags.clear();
    PU* unit = GetActiveAOU(project);
    if (!PlayActive || !unit || unit->pu_Projekt != project || unit->pu_CursorDrawn < 0)
        return;
    const int rangeForm = (Settings.Flags & FlagFollow) ? 1 : 0;
    const int32_t displays = std::clamp(project->pi_Displays, 1, 3);
    int32_t t = 0;
    for (SampleInfo* track : ListItems<SampleInfo>(project->pi_Samples)) {
        (void)track;
        for (int32_t d = 0; d < displays; ++d)
            if (Visible(project, t, d)) {
                // Drawn at pu_CursorDrawn rather than pu_Cursor, since that is where the next
                // UpdatePlayCursor will erase.
                Invert(project, t, d, unit->pu_CursorDrawn, rangeForm);
                Drawn.At(t, d) = 1;
            }
        ++t;
    }
}
