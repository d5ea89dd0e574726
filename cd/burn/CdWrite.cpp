// The session layout and the write pass of one CD-R.
#include "cd/burn/CdWrite.h"

#include <sys/resource.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "cd/burn/CdrDevice.h"
#include "cd/burn/EngineMessages.h"
#include "cd/toc/TocFile.h"
#include "cd/toc/TocModel.h"
#include "engine/mix/Render.h"
#include "platform/Files.h"
#include "platform/StringTable.h"
#include "platform/UiBridge.h"
#include "store/Settings.h"

// Turns a table of contents into a session layout, has the recorder's engine accept it, and then
// writes the disc entry by entry. CheckCDRCapacity has to succeed first: it builds the layout,
// asks about features the recorder lacks and leaves the accepted record in disc->write, without
// which BurnDisc refuses to start. BurnDisc walks the disc's ring of entries, and their Burn
// methods send audio and gaps through the transfer calls of CdWriteState, which also count the
// bytes that drive the progress bar. With CdOnTheFly set, the audio comes from the render stream
// instead of files, so whatever is skipped on the disc must be skipped in the stream too. Methods
// here return 1 for success and 0 for failure, while the engine's status calls return 0 for
// success.
int32_t CdWriteAgain = 0;

namespace {

// One CD frame is 588 stereo samples of 4 bytes. The entries' positions and lengths are in bytes,
// the session records in frames, so this converts between them.
constexpr int64_t kFrameBytes = 2352;

constexpr int IdsCheckingToc = 8730;
constexpr int IdsWritingLeadIn = 8731;
constexpr int IdsWritingTrack = 8732;
constexpr int IdsWritingLeadOut = 8733;
constexpr int IdsWritingEnded = 8734;
constexpr int IdsTotalTime = 8735;
constexpr int IdsWritingLeadInOut = 8736;
constexpr int IdsSimulatedDone = 8740;
constexpr int IdsWritingDone = 8742;
constexpr int IdsWritingErrors = 8744;
constexpr int IdsTooManyTracks = 8700;
constexpr int IdsTooManySubIndexes = 8702;
constexpr int IdsNoSpace = 8704;
constexpr int IdsTrackEmpty = 8708;
constexpr int IdsTwoSubIndexes = 8710;
constexpr int IdsLayoutAdjusted = 8122;
constexpr int IdsNoSubIndexes = 8156;
constexpr int IdsNoCopyProtection = 8157;
constexpr int IdsNoSecondGeneration = 8158;
constexpr int IdsNoCatalog = 8159;
constexpr int IdsNoIsrc = 8160;
constexpr int IdsCannotOpen = 3022;
constexpr int IdsReadError = 3024;
constexpr int IdsSeekError = 3028;
constexpr int IdsNoSpaceBox = 65300;
// Two seconds at 44100 samples per second, which is 150 frames of 588 samples.
constexpr int32_t kRedBookStartPause = 88200;

void* WindowOf(CdProgress* progress)
{
    return progress ? progress->Window() : nullptr;
}

// A started frame counts whole: 2352 bytes give 1 frame, 2353 give 2.
int64_t FramesUp(int64_t bytes)
{
    return (bytes + kFrameBytes - 1) / kFrameBytes;
}

// The entries from `from` up to (not including) the next track.
template <class F>
void ForEntriesOfTrack(const CTocDisc* disc, const CTocEntry* track, F f)
{
    // Starts behind the track's own entry. The disc itself closes the ring of entries, so reaching
    // it means the last track has ended.
    for (CTocEntry* e = track->next; e != disc && e->kind != CTocEntry::kTrack; e = e->next)
        f(e);
}

// Moves the bar by at most one step per call, so after a long seek it catches up during the
// following transfers. Pump runs each time, step or not, to keep the display alive during the
// pass.
void Progress(CdWriteState* w)
{
    if (w->stepSize > 0 && w->written >= w->nextStep + w->stepSize) {
        w->nextStep += w->stepSize;
        if (w->progress)
            w->progress->Step(static_cast<uint32_t>(w->stepSize / kFrameBytes));
    }
    if (w->progress)
        w->progress->Pump();
}

// Raises the process's priority for the pass where the system lets it.
class HighPriority {
public:
    HighPriority()
    {
        // -1 is a valid priority as well as getpriority's error result, so errno must be cleared
        // first to tell the two apart.
        errno = 0;
        m_old = getpriority(PRIO_PROCESS, 0);
        // A lower number means a higher priority. Where the system refuses, m_raised stays false
        // and the pass runs at the old priority.
        if (errno == 0 && setpriority(PRIO_PROCESS, 0, m_old - 10) == 0)
            m_raised = true;
    }
    ~HighPriority()
    {
        if (m_raised)
            setpriority(PRIO_PROCESS, 0, m_old);
    }

private:
    int m_old = 0;
    bool m_raised = false;
};

} // namespace

// Translates the record into the engine's form. RecordFromLayout takes the answer back the other
// way, so a change in how the pause is composed must be made in both.
CdSessionLayout LayoutFromRecord(const CdrSessionRecord& record, const CTocDisc& disc)
{
    CdSessionLayout layout;
    layout.catalog = record.catalog;
    layout.title = disc.title;
    const CTocTrack* t = disc.firstTrackEntry;
    for (int i = 0; i < record.trackCount; ++i) {
        const CdrTrackRecord& r = record.tracks[i];
        CdSessionLayout::Track track;
        // The engine knows one pause per track, while the record splits it in two;
        // RecordFromLayout subtracts framesBefore again.
        track.pauseFrames = r.pauseFrames + r.framesBefore;
        track.frames = r.frames;
        track.postGapFrames = r.postGapFrames;
        // CheckCDRCapacity stores the number of sub-indexes in bits 8 to 15 of the flags.
        const int subs = static_cast<int>((r.flags >> 8) & 0xFF);
        for (int k = 0; k < subs && k < 98; ++k)
            track.indexOffsets.push_back(r.subIndex[k]);
        // The meaning is inverted: the record flags protection, the engine flags permission.
        if (!(r.flags & kCdrTrackCopyProtection))
            track.flags |= CDTRACK_COPY_PERMITTED;
        if (r.flags & kCdrTrackPreEmphasis)
            track.flags |= CDTRACK_PREEMPHASIS;
        // The field may be filled without a closing zero, so the length is bounded by its size.
        track.isrc = std::string(r.isrc, strnlen(r.isrc, sizeof r.isrc));
        // Titles are not in the record; they come from the disc's tracks, walked in step with the
        // records.
        if (t) {
            track.title = t->title;
            t = t->nextTrack;
        }
        layout.tracks.push_back(std::move(track));
    }
    return layout;
}

// Overwrites just what the engine reports, so the record must already hold the layout that was
// sent: framesBefore and the flags are not part of the answer read here.
void RecordFromLayout(const CdSessionLayout& layout, CdrSessionRecord* record)
{
    record->leadInFrames = static_cast<int32_t>(layout.leadInFrames);
    record->leadOutFrames = static_cast<int32_t>(layout.leadOutFrames);
    record->neededFrames = static_cast<int32_t>(layout.neededFrames);
    record->freeFrames = static_cast<int32_t>(layout.freeFrames);
    for (size_t i = 0; i < layout.tracks.size() && i < 99 && i < record->trackCount; ++i) {
        CdrTrackRecord& r = record->tracks[i];
        const CdSessionLayout::Track& t = layout.tracks[i];
        r.changes = t.changes;
        r.number = static_cast<uint8_t>(t.number);
        // Pause and length are taken over only when their change bits are set; otherwise the
        // record keeps its own values. With framesBefore 0, a changed pause of 150 frames is
        // stored as 150.
        if (t.changes & 0x06)
            r.pauseFrames = static_cast<int32_t>(t.pauseFrames - r.framesBefore);
        if (t.changes & 0x09)
            r.frames = static_cast<int32_t>(t.frames);
    }
}

// Shifts the entry and all that follow it by delta bytes. Gaps among the moved entries stay as
// they are; only the gap in front of the first one changes. A null entry or the disc itself moves
// nothing.
void MoveEntriesFrom(CTocDisc* disc, CTocEntry* entry, int64_t delta)
{
    for (CTocEntry* e = entry; e && e != disc; e = e->next)
        e->start += delta;
}

// The write state's transfer operations ------------------------------------------------------

int CdWriteState::WriteBytes(const void* data, int64_t bytes)
{
    // A short write counts as a failure, and the byte count then stays where it was.
    if (DevWrite(WindowOf(progress), device->Handle(), data, bytes) != bytes)
        return 0;
    written += bytes;
    Progress(this);
    return 1;
}

int CdWriteState::Seek(int64_t bytes)
{
    if (DevLSeek(WindowOf(progress), device->Handle(), bytes, 1) != bytes)
        return 0;
    // Skipped bytes count as written, otherwise the bar would fall behind in discs with long gaps.
    written += bytes;
    Progress(this);
    return 1;
}

int CdWriteState::CloseTrack()
{
    return DevCloseTrack(WindowOf(progress), device->Handle(), 1) == 0 ? 1 : 0;
}

// Ends the writing on the device but leaves the write state alone; BurnDisc frees that once the
// failed Burn has returned.
void CdWriteState::Abort()
{
    device->EndWriting(WindowOf(progress));
}

// The entries' Burn --------------------------------------------------------------------------

int CTocEntry::Burn()
{
    // Writes no audio, just the gap up to the next entry. The last entry has no neighbour to
    // measure against, since the disc closes the ring.
    if (next == disc)
        return 1;
    // An entry at 0 with length 4704, followed by one at 9408, leaves a gap of 4704 bytes, which
    // is two frames. Touching or overlapping entries leave none.
    const int64_t gap = next->start - start - length;
    if (gap <= 0)
        return 1;
    if (!disc->write->Seek(gap))
        return 0;
    // The render stream holds the gap as well. Without passing over the same number of bytes, all
    // later audio would come too early on the disc.
    if (CdOnTheFly)
        ReadRenderStream(nullptr, static_cast<int32_t>(gap));
    return 1;
}

int CTocTrack::Burn()
{
    // A track is closed when the next one begins, so the first has nothing to close and the last
    // is closed by BurnDisc.
    if (previousTrack && !disc->write->CloseTrack())
        return 0;
    if (!CTocEntry::Burn())
        return 0;
    // The pause is written by the recorder as silence; on the fly its audio is passed over.
    if (CdOnTheFly && length > 0)
        ReadRenderStream(nullptr, static_cast<int32_t>(length));
    return 1;
}

int CTocFile::Burn()
{
    // An empty file entry opens no file but still has to write the gap behind it.
    if (length == 0)
        return CTocEntry::Burn();
    CdWriteState* w = disc->write;
    // from counts stereo 16-bit samples of 4 bytes, while dataOffset is in bytes.
    const int64_t p = dataOffset + from * 4;
    // Whole kilobytes, so that reads which start on a kilobyte boundary stay on one after each
    // full chunk.
    const int64_t chunkBytes = static_cast<int64_t>(w->buffer.size()) / 1024 * 1024;
    std::unique_ptr<OsFile, int (*)(OsFile*)> in(nullptr, FileClose);
    int64_t lead = 0;
    int64_t at = 0; // where the next read starts
    if (!CdOnTheFly) {
        in.reset(FileOpen(path.c_str(), FileAccessRead));
        if (!in) {
            w->Abort();
            EnginePrint(2, IdsCannotOpen, 2, {path});
            return 0;
        }
        // Reading starts at the kilobyte boundary at or before the audio, and lead is the number
        // of bytes to drop. For p = 4044, lead is 972 and the first read starts at 3072.
        lead = p % 1024;
        at = p - lead;
        if (at < 0) {
            w->Abort();
            EnginePrint(2, IdsSeekError, 2, {path});
            return 0;
        }
    }
    // Swaps only when the file's byte order and the recorder's differ; two big-endian sides need
    // no swap.
    const bool swap = bigEndian != ((w->capabilities & kCdrCapBigEndian) != 0);
    // The dropped lead bytes are read too, so they are part of what remains to be read, though not
    // of what is written.
    int64_t remaining = length + lead;
    while (remaining > 0) {
        const int64_t chunk = std::min(remaining, chunkBytes);
        int64_t got = 0;
        if (CdOnTheFly) {
            got = ReadRenderStream(w->buffer.data(), static_cast<int32_t>(chunk));
        } else {
            // The last short chunk reads on to the next whole kilobyte, as far as the file goes.
            const int64_t ask = std::min<int64_t>((chunk + 1023) / 1024 * 1024, static_cast<int64_t>(w->buffer.size()));
            const int64_t read = FileReadAt(in.get(), at, w->buffer.data(), ask);
            // A read error becomes 0 bytes, and bytes read beyond the chunk are cut off, so got
            // equals chunk exactly when the wanted audio arrived.
            got = std::min<int64_t>(std::max<int64_t>(read, 0), chunk);
            at += std::max<int64_t>(read, 0);
        }
        // Tracks have a fixed length in the accepted layout, so missing audio cannot be left out;
        // the pass stops instead.
        if (got != chunk) {
            w->Abort();
            EnginePrint(2, IdsReadError, 2, {path});
            return 0;
        }
        uint8_t* data = w->buffer.data() + lead;
        const int64_t bytes = chunk - lead;
        if (swap)
            for (int64_t k = 0; k + 1 < bytes; k += 2)
                std::swap(data[k], data[k + 1]);
        if (!w->WriteBytes(data, bytes))
            return 0;
        remaining -= chunk;
        // Only the first chunk begins with bytes to drop.
        lead = 0;
    }
    return CTocEntry::Burn();
}

// The session layout --------------------------------------------------------------------------

int CheckCDRCapacity(CTocDisc* disc, CCDRDevice* device, const CdRecorderConf* conf, CdProgress* progress)
{
    // Leaves the accepted record in disc->write->layout and returns 1, or returns 0 with no layout
    // there. It can move the disc's entries when the engine adjusts the layout.
    if (!disc || !device || !conf)
        return 0;
    if (!disc->write)
        disc->write = new CdWriteState;
    CdWriteState* w = disc->write;
    // Dropping the layout makes BurnDisc refuse. The reference s dangles afterwards, so callers of
    // fail must return at once.
    auto fail = [&]() {
        w->layout.reset();
        return 0;
    };
    if (progress)
        progress->MsgBarWndSetText(IdsCheckingToc);
    void* window = WindowOf(progress);
    w->layout = std::make_unique<CdrSessionRecord>();
    CdrSessionRecord& s = *w->layout;
    std::memset(&s, 0, sizeof s);
    const uint32_t caps = CdrCapabilityWord(*conf);
    const bool dao = caps & kCdrCapDiscAtOnce;
    // BurnDisc recognises disc-at-once by this 255.
    if (dao)
        s.discAtOnce = 255;
    else
        s.trackAtOnce = 2;
    s.firstTrack = static_cast<uint8_t>(disc->firstTrack);
    if (disc->catalog[0])
        std::memcpy(s.catalog, disc->catalog, 13);
    bool usesSubIndexes = false, usesCopyProtection = false, usesSecondGeneration = false, usesIsrc = false;
    int n = 0;
    for (CTocTrack* t = disc->firstTrackEntry; t; t = t->nextTrack, ++n) {
        if (n >= 99) {
            EngineMessageBox(window, MB_ICONSTOP, IdsEngineError, IdsTooManyTracks, 2);
            return fail();
        }
        CdrTrackRecord& r = s.tracks[n];
        r.pauseFrames = static_cast<int32_t>(t->length / kFrameBytes) & 0xFFFF;
        r.flags = kCdrTrackControlAudio | (t->preEmphasis ? kCdrTrackPreEmphasis : 0u);
        if (t->copyProtection) {
            r.flags |= kCdrTrackCopyProtection;
            usesCopyProtection = true;
        }
        if (t->secondGeneration) {
            r.flags |= kCdrTrackSecondGeneration;
            usesSecondGeneration = true;
        }
        if (t->isrc[0]) {
            std::memcpy(r.isrc, t->isrc, 12);
            usesIsrc = true;
        }
        // A track reaches to the start of the next one, or to the end of the disc, so gaps behind
        // its audio belong to it. The end is rounded up to a frame: 10000 bytes with a pause of 2
        // frames give 5 - 2 = 3 audio frames.
        const int64_t extent = t->nextTrack ? t->nextTrack->start - t->start : disc->EndBytes() - t->start;
        r.frames = static_cast<int32_t>(FramesUp(extent) - r.framesBefore - r.pauseFrames);
        // In track-at-once mode a track followed by another gives up two frames, but only if at
        // least two empty frames lie before the next track, so no audio is cut.
        if (!dao && t->nextTrack && r.frames >= 2) {
            const CTocEntry* beforeNext = t->nextTrack->previous;
            if (t->nextTrack->start - beforeNext->End() >= 2 * kFrameBytes) {
                r.frames -= 2;
                r.flags = (r.flags | kCdrTrackTaoShortened) & ~0x200000u;
            }
        }
        bool hasFile = false;
        ForEntriesOfTrack(disc, t, [&](CTocEntry* e) { hasFile |= e->kind == CTocEntry::kFile; });
        // On the fly the sound comes from the mix, so a track needs no file entry of its own.
        if (!CdOnTheFly && (r.frames <= 0 || !hasFile)) {
            EngineMessageBox(window, MB_ICONSTOP, IdsEngineError, IdsTrackEmpty, 2,
                             {static_cast<int>(disc->firstTrack + n), n + 1});
            return fail();
        }
        int subs = 0;
        bool failed = false;
        ForEntriesOfTrack(disc, t, [&](CTocEntry* e) {
            // The walk cannot be broken off from inside, so after a failure the remaining entries
            // are passed over here.
            if (failed || e->kind != CTocEntry::kSubIndex)
                return;
            // Counted from the end of the pause. In a track at 0 with a pause of 352800 bytes, a
            // mark at 705600 gets offset 150.
            const int32_t offset = static_cast<int32_t>((e->start - t->start - t->length) / kFrameBytes);
            if (subs >= 98) {
                EngineMessageBox(window, MB_ICONSTOP, IdsEngineError, IdsTooManySubIndexes, 2,
                                 {static_cast<int>(disc->firstTrack + n), n + 1});
                failed = true;
                return;
            }
            // Two marks in the same frame cannot be told apart on the disc; the later one is
            // dropped with a notice and the check goes on.
            if (subs > 0 && r.subIndex[subs - 1] == offset) {
                EngineMessageBox(window, MB_ICONINFORMATION, IdsEngineNotice, IdsTwoSubIndexes, 2,
                                 {static_cast<int>(disc->firstTrack + n), n + 1, FramesToMsf(e->start / kFrameBytes)});
                return;
            }
            r.subIndex[subs++] = offset;
            usesSubIndexes = true;
        });
        if (failed)
            return fail();
        r.flags |= static_cast<uint32_t>(subs) << 8;
    }
    s.trackCount = static_cast<uint8_t>(n);
    if (n > 0 && (caps & kCdrCapPostGap))
        s.tracks[n - 1].postGapFrames = 150;
    const struct {
        bool used;
        uint32_t cap;
        int id;
    } features[] = {
        {usesSubIndexes, kCdrCapIndices, IdsNoSubIndexes},
        {usesCopyProtection, kCdrCapCopyProtection, IdsNoCopyProtection},
        {usesSecondGeneration, kCdrCapSecondGeneration, IdsNoSecondGeneration},
        {disc->catalog[0] != 0, kCdrCapCatalog, IdsNoCatalog},
        {usesIsrc, kCdrCapIsrc, IdsNoIsrc},
    };
    // OK goes on with the layout unchanged, including the feature the recorder lacks; any other
    // answer ends the check.
    for (const auto& f : features)
        if (f.used && !(caps & f.cap) &&
            EngineMessageBox(window, MB_OKCANCEL | MB_ICONWARNING, IdsEngineWarning, f.id, 2) != IDOK)
            return fail();
    if (progress)
        progress->Pump();
    if (DevSetSession(window, device->Handle(), LayoutFromRecord(s, *disc), 0) != 0)
        return fail();
    const CdSessionLayout* answer = DevGetSession(window, device->Handle());
    if (!answer)
        return fail();
    // The answer goes into a copy, so s keeps the layout that was sent until the answer is
    // accepted as a whole.
    CdrSessionRecord engine = s;
    RecordFromLayout(*answer, &engine);
    if (engine.neededFrames > engine.freeFrames) {
        const std::string need = FramesToMsf(engine.neededFrames), have = FramesToMsf(engine.freeFrames);
        EnginePrint(2, IdsNoSpace, 2, {need, have});
        char text[256];
        std::snprintf(text, sizeof text, GetStringById(IdsNoSpaceBox), need.c_str(), have.c_str());
        GetUiBridge().MessageBox(text, "", MB_ICONSTOP, 0);
        return fail();
    }
    bool changed = false;
    int k = 0;
    for (CTocTrack* t = disc->firstTrackEntry; t && k < engine.trackCount; t = t->nextTrack, ++k) {
        const CdrTrackRecord& r = engine.tracks[k];
        // A changed pause pushes everything behind it. Growing from 0 to 150 frames moves all
        // later entries by 352800 bytes. This comes before the length change, whose calculation
        // uses the new t->length.
        if (r.changes & 0x06) {
            const int64_t pause = static_cast<int64_t>(r.framesBefore + r.pauseFrames) * kFrameBytes;
            const int64_t delta = pause - t->length;
            t->length = pause;
            MoveEntriesFrom(disc, t->next, delta);
            changed = true;
        }
        if (r.changes & 0x09) {
            changed = true;
            if (t->nextTrack) {
                // Bits 21 and 22 tell how many frames a track-at-once track gave up; they are
                // added back so that the next track starts behind them.
                const int64_t extra = (r.flags >> 21) & 0x3;
                const int64_t at = t->start + t->length + (r.frames + extra) * kFrameBytes;
                MoveEntriesFrom(disc, t->nextTrack, at - t->nextTrack->start);
            }
        }
    }
    if (changed) {
        EngineMessageBox(window, MB_ICONINFORMATION, IdsEngineNotice, IdsLayoutAdjusted, 2);
        // The adjusted layout is not written in this call. The start pause becomes two seconds in
        // the settings, and CdWriteAgain tells this 0 apart from a plain failure.
        Settings.StartPauseSamples = kRedBookStartPause;
        CdWriteAgain = 1;
        return fail();
    }
    s = engine;
    return 1;
}

// The write pass ------------------------------------------------------------------------------

int BurnDisc(CTocDisc* disc, CCDRDevice* device, const CdRecorderConf* conf, CdProgress* progress)
{
    // Needs a layout left by CheckCDRCapacity. A buffer that is already filled means a pass is
    // using this write state, so a second one is refused.
    if (!disc || !disc->write || !disc->write->layout || !disc->write->buffer.empty() || !device || !conf)
        return 0;
    CdWriteState* w = disc->write;
    try {
        w->buffer.assign(kCdTransferBytes, 0);
    } catch (const std::bad_alloc&) {
        EnginePrint(2, IdsEngineNoMemory, 2);
        return 0;
    }
    CdrSessionRecord& s = *w->layout;
    const bool dao = s.discAtOnce == 255;
    const int64_t total = static_cast<int64_t>(s.leadInFrames) + s.leadOutFrames + s.neededFrames;
    // Frames written per second at the current speed, at least 1 so that an unknown speed of 0
    // does not divide by zero.
    const int64_t fps = std::max<int64_t>(1, static_cast<int64_t>(conf->currentSpeed) * kCdFramesPerSecond);
    if (progress) {
        progress->SetRange(static_cast<uint32_t>(std::max<int64_t>(1, total)));
        // Minutes rounded up. At speed 16, 360000 frames take 300 seconds; the sum gives 359
        // seconds and shows 05, while 301 seconds would give 360 and show 06.
        const std::string minutes = FramesToMsf((total + 60 * fps - 1) / fps * kCdFramesPerSecond).substr(0, 2);
        progress->MsgBarWndSetSubText(IdsTotalTime, {minutes});
    }
    const CdrTrackRecord& first = s.tracks[0];
    if (dao) {
        if (progress) {
            progress->MsgBarWndSetText(IdsWritingLeadIn, {static_cast<int>(s.firstTrack)});
            progress->SetPos(static_cast<uint32_t>(s.leadInFrames));
        }
        // The bar position where the first track ends. Disc-at-once counts the lead-in and the
        // pause ahead of it, track-at-once the track's frames alone.
        w->progressTarget = first.frames + first.framesBefore + first.pauseFrames + s.leadInFrames;
    } else {
        if (progress)
            progress->MsgBarWndSetText(IdsWritingTrack, {static_cast<int>(s.firstTrack)});
        w->progressTarget = first.frames;
    }
    w->device = device;
    w->capabilities = CdrCapabilityWord(*conf);
    w->progress = progress;
    // 11760 bytes are five frames, so one step is five seconds of writing. At speed 8 that is 600
    // * 5 = 3000 frames.
    w->stepSize = fps * 11760;
    w->written = w->nextStep = 0;
    w->record = 0;
    int ok = 1;
    {
        // The block ends the raised priority before the closing messages are shown.
        HighPriority priority;
        bool firstTrack = true;
        for (CTocEntry* e = disc->First(); e && e != disc; e = e->next) {
            if (!e->Burn()) {
                ok = 0;
                break;
            }
            if (e->kind != CTocEntry::kTrack)
                continue;
            // The first track's text and target were set before the loop, so its entry changes
            // nothing here.
            if (firstTrack) {
                firstTrack = false;
                continue;
            }
            // This track's Burn has just closed the previous one, so the bar is set to that one's
            // exact end, making up for what the coarse steps left out. Then the target moves on by
            // the new track.
            if (progress)
                progress->SetPos(static_cast<uint32_t>(w->progressTarget));
            ++w->record;
            // The record table has 99 places, so the index is held at 98 at most.
            const CdrTrackRecord& r = s.tracks[std::min(w->record, 98)];
            w->progressTarget += r.frames + r.framesBefore + r.pauseFrames;
            w->written = w->nextStep = 0;
            if (progress)
                progress->MsgBarWndSetText(IdsWritingTrack, {static_cast<int>(s.firstTrack + w->record)});
        }
        if (ok) {
            if (progress)
                progress->SetPos(static_cast<uint32_t>(w->progressTarget));
            if (dao) {
                if (progress)
                    progress->MsgBarWndSetText(IdsWritingLeadOut);
                w->progressTarget += s.leadOutFrames;
            }
            // No further track entry follows to close the last track, so it is closed here, before
            // finalising.
            ok = w->CloseTrack();
            if (progress)
                progress->SetPos(static_cast<uint32_t>(w->progressTarget));
            if (ok && !dao) {
                if (progress)
                    progress->MsgBarWndSetText(IdsWritingLeadInOut);
                w->progressTarget += s.leadOutFrames + s.leadInFrames;
            }
            // Disc-at-once needs the finishing call as well: the engine writes the session's
            // table of contents (an image's cue sheet) only then.
            if (ok)
                ok = DevFinalise(WindowOf(progress), device->Handle(), 0, 0) == 0 ? 1 : 0;
            if (progress)
                progress->SetPos(static_cast<uint32_t>(w->progressTarget));
        }
    }
    if (progress)
        progress->MsgBarWndSetText(IdsWritingEnded);
    if (ok) {
        EnginePrint(0, device->Simulating() ? IdsSimulatedDone : IdsWritingDone, 2);
    } else {
        // The device's own error text goes first, when there is one, then the general message.
        const std::string error = device->LastError();
        if (!error.empty())
            EnginePrint(2, IdsEngineOneText, 1, {error});
        EnginePrint(2, IdsWritingErrors, 2);
    }
    // The layout serves one pass only, successful or not; writing again needs a new
    // CheckCDRCapacity. The references s and w are invalid from here on.
    delete disc->write;
    disc->write = nullptr;
    return ok;
}
